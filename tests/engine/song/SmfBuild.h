// Test helpers for MIDI files: building files byte by byte, reading them into a song as
// the import entry does, writing a song back, and a song as lines of text that tables of
// cases compare.
#pragma once

#include "engine/song/measures/Conductr.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventPassThrough.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/midifile/Import.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "platform/core/File.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace QV::smf {

using Bytes = std::vector<BYTE>;

// ---------------------------------------------------------------- building files

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    // Joins the parts in the order given; an empty part adds nothing.
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
// Reads exactly four characters and leaves out the terminator, so a shorter id would be read past
// its end.
inline Bytes Id(const char* id) {
    return Bytes(id, id + 4);
}
// Most significant byte first, as MIDI files store their numbers: 6 becomes 00 00 00 06.
inline Bytes Be32(DWORD v) {
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}
// Least significant byte first: 6 becomes 06 00 00 00.
inline Bytes Le32(DWORD v) {
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}
// Only the low 16 bits are kept; 480 becomes 01 E0.
inline Bytes Be16(int v) {
    return {BYTE(v >> 8), BYTE(v)};
}
inline Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Encodes a variable-length quantity, seven bits to a byte. The last byte has its top bit clear
// and the ones put in front of it have it set. For 480 the low seven bits give 60 and the
// remaining 3 gives 83, so the result is 83 60. Zero still yields one byte, 00. The format allows
// four bytes, so v should not exceed 0x0FFFFFFF.
inline Bytes VarLen(DWORD v) {
    Bytes out{BYTE(v & 0x7F)};
    while (v >>= 7) {
        out.insert(out.begin(), BYTE((v & 0x7F) | 0x80));
    }
    return out;
}
// The length is taken from the body, so the two always agree. A chunk with a wrong length has to
// be put together with Cat().
inline Bytes Chunk(const char* id, const Bytes& body) {
    return Cat({Id(id), Be32(DWORD(body.size())), body});
}
// The track count is written as given and not compared with the chunks that follow, so a test can
// declare a count that doesn't match.
inline Bytes MThd(int format, int nTracks, int division) {
    return Chunk("MThd", Cat({Be16(format), Be16(nTracks), Be16(division)}));
}
// Adds no end-of-track event; a body that should have one must end with kEndOfTrack.
inline Bytes MTrk(const Bytes& body) {
    return Chunk("MTrk", body);
}
// A file of the format with one track chunk per body.
inline Bytes Smf(int format, int division, std::initializer_list<Bytes> trackBodies) {
    // Here the header's track count comes from the number of bodies, so it matches the chunks.
    Bytes out = MThd(format, int(trackBodies.size()), division);
    for (const Bytes& body : trackBodies) {
        out = Cat({out, MTrk(body)});
    }
    return out;
}
// A meta event after its delta time.
inline Bytes Meta(DWORD delta, int type, const Bytes& data) {
    return Cat({VarLen(delta), {0xFF, BYTE(type)}, VarLen(DWORD(data.size())), data});
}
inline Bytes MetaText(DWORD delta, int type, const std::string& text) {
    return Meta(delta, type, Str(text));
}
// Three bytes hold the microseconds per quarter note: 500000 becomes 07 A1 20. Anything above
// 0xFFFFFF loses its top bits.
inline Bytes TempoMeta(DWORD delta, DWORD us) {
    return Meta(delta, 0x51, {BYTE(us >> 16), BYTE(us >> 8), BYTE(us)});
}
// The denominator is given as a power of two, so 6/8 is written with 6 and 3. The fixed bytes are
// 24 MIDI clocks per metronome click and 8 thirty-second notes per quarter.
inline Bytes TimeSig(DWORD delta, int numerator, int power) {
    return Meta(delta, 0x58, {BYTE(numerator), BYTE(power), 24, 8});
}
// Flats are negative, so three flats are stored as FD. The mode is 0 for major and 1 for minor.
inline Bytes KeySigMeta(DWORD delta, int sf, int mode) {
    return Meta(delta, 0x59, {BYTE(static_cast<signed char>(sf)), BYTE(mode)});
}
// A channel message after its delta time.
inline Bytes Ev(DWORD delta, std::initializer_list<BYTE> bytes) {
    // The status byte is up to the caller; leaving it out produces running status.
    return Cat({VarLen(delta), Bytes(bytes)});
}
inline const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

// Two digits per byte with blanks between, none at either end: "F0 7E". No bytes give an empty
// text.
inline std::string Hex(const BYTE* data, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        s += i ? " " : "";
        s += buf;
    }
    return s;
}
inline std::string Hex(const Bytes& b) {
    return Hex(b.data(), b.size());
}

// ---------------------------------------------------------------- reading and writing

// What the import entry does: the song's tracks go (the conductor stays), then the file
// is read. Throws the reader's errors.
inline BOOL ImportBytes(CSong& song, const Bytes& file, BOOL bImportMeters = TRUE,
                        BOOL bKaraoke = FALSE) {
    song.GetTrackList()->RemoveAllTracks(song.GetRecordingManager(), true);
    CPendingNotes pending;
    // The importer works on this table through its address, so it is cleared beforehand and has to
    // live until Finish() has run.
    ClearPendingNotes(&pending);
    CMemFile input(file.data(), file.size());
    CImportMidiFile importer(&input, song.GetTrackList(), &pending, bImportMeters, bKaraoke);
    importer.ReadHeader();
    // ReadTrack() does the work and returns 0 when no track is left. The header must be read
    // before the first call, and Finish() comes after the last. If a reader error is thrown on the
    // way, the song's former tracks are already gone.
    while (importer.ReadTrack() != 0) {
    }
    importer.Finish();
    // Asked only after Finish(), once the whole file has been read.
    return importer.IsKaraoke();
}

// A new song without undo history.
inline std::unique_ptr<CSong> NewSong() {
    return std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
}

// The song written through its current arrangement (synchronised with its tracks first).
inline Bytes ExportBytes(CSong& song, bool* pShortage = nullptr) {
    // Saving goes through the staff arrangement and not the track list, so without this step the
    // file could miss changes made to the tracks.
    song.SyncStaffArrangements(song.GetRecordingManager());
    CMemFile out;
    bool bShortage = false;
    SaveMidiFile(song.GetStaffArrangement(), &song, &out, nullptr, &bShortage);
    // The writer reports into a local flag, which lets callers that don't care about a shortage
    // pass no pointer.
    if (pShortage != nullptr) {
        *pShortage = bShortage;
    }
    return out.Detach();
}

// ---------------------------------------------------------------- songs as text

inline std::string EventText(const CEvent* p) {
    // The buffer takes only short formatted numbers. Texts and hex dumps can be of any length and
    // are appended to the string directly.
    char buf[96];
    const int t = p->GetTime();
    std::string s = std::to_string(t) + " ";
    if (p->IsNoteOn()) {
        const auto* n = static_cast<const CEventNoteOn*>(p);
        std::snprintf(buf, sizeof buf, "N%d v%d ", n->GetPitch(), n->GetVelocity());
        s += buf;
        // The number after the dash is the time of the note-off, not a duration: a note from 0 to
        // 480 reads "0 N60 v100 -480 r64". A note that has no note-off ends in "-?".
        if (n->GetNoteOff() != nullptr) {
            std::snprintf(buf, sizeof buf, "-%d r%d", n->GetNoteOff()->GetTime(),
                          n->GetNoteOff()->GetVelocity());
            s += buf;
        } else {
            s += "-?";
        }
    } else if (p->IsNoteOff()) {
        s += "off";
    } else if (p->IsKindOf(RUNTIME_CLASS(CEventRPNorNRPN))) {
        // This test stands before the one for control changes, so an event that answers to both is
        // shown as a parameter with its whole value.
        const auto* r = static_cast<const CEventRPNorNRPN*>(p);
        std::snprintf(buf, sizeof buf, "%s%d=%d", r->IsRpn() ? "RPN" : "NRPN", r->GetParameter(),
                      r->GetParameterValue());
        s += buf;
    } else if (p->IsControlChange()) {
        const auto* c = static_cast<const CEventControlChange*>(p);
        std::snprintf(buf, sizeof buf, "C%d=%d", c->GetController(), c->GetValue());
        s += buf;
    } else if (p->IsKindOf(RUNTIME_CLASS(CEventProgramChange))) {
        s += "P" + std::to_string(static_cast<const CEventProgramChange*>(p)->GetProgram());
    } else if (p->IsKindOf(RUNTIME_CLASS(CEventPitchBend))) {
        const auto* b = static_cast<const CEventPitchBend*>(p);
        // The low part comes first, so a centred bend reads "B0,64".
        s += "B" + std::to_string(b->GetLsb()) + "," + std::to_string(b->GetMsb());
    } else if (p->IsKindOf(RUNTIME_CLASS(CEventSysEx))) {
        const auto* x = static_cast<const CEventSysEx*>(p);
        s += "X " + Hex(x->GetData(), size_t(x->GetLength()));
    } else if (p->IsTempo()) {
        s += "T" + std::to_string(static_cast<const CEventTempo*>(p)->GetMicroseconds());
    } else if (p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
        const KEYSIG& k = static_cast<const CEventKeySig*>(p)->GetKey();
        // Every kind other than ACC_SHARP is shown as "b"; three flats read "K3b".
        s += "K" + std::to_string(k.m_nAccidentals) + (k.m_nKind == ACC_SHARP ? "#" : "b");
    } else if (p->IsLyric()) {
        s += "L'" + static_cast<const CEventLyric*>(p)->GetText() + "'";
    } else if (p->IsMarker()) {
        s += "M'" + static_cast<const CEventMarker*>(p)->GetText() + "'";
    } else if (p->IsChordName()) {
        s += "H'" + static_cast<const CEventChordName*>(p)->GetText() + "'";
    } else if (p->IsKindOf(RUNTIME_CLASS(CEventPassThrough))) {
        const auto* y = static_cast<const CEventPassThrough*>(p);
        // The meta type in hex, then the data: type 7F with bytes 01 02 reads "Y7F:01 02".
        std::snprintf(buf, sizeof buf, "Y%02X:", y->GetType());
        s += buf + Hex(y->GetData(), size_t(y->GetLength()));
    } else {
        // An event of another class appears under its class name, so it can't go unnoticed in a
        // comparison.
        s += p->GetRuntimeClass()->m_lpszClassName;
    }
    return s;
}

// The events of a track, note-offs shown with their note-ons, separated by " | ".
inline std::string TrackEvents(const CTrack* pTrack) {
    std::string s;
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        // Skips only note-offs that have a note-on, as EventText() already shows those with it. A
        // stray one stays visible as "480 off".
        if (p->IsNoteOff() && static_cast<const CEventNoteOff*>(p)->GetNoteOn() != nullptr) {
            continue;
        }
        s += (s.empty() ? "" : " | ") + EventText(p);
    }
    return s;
}

// "4/4*2 3/4*1": the conductor's measures, run by run.
inline std::string Meters(const CConductor* pConductor) {
    std::string s;
    const int n = pConductor->GetMeasureCount();
    // The loop has no step of its own; m jumps to the end of each run. For 4/4, 4/4, 3/4 the first
    // run stops at k = 2 and gives "4/4*2", the second reaches the end and gives "3/4*1". Since k
    // starts at m + 1, each pass moves forward.
    for (int m = 0; m < n;) {
        METER meter;
        pConductor->GetMeter(meter, m);
        int k = m + 1;
        for (METER next; k < n; ++k) {
            pConductor->GetMeter(next, k);
            if (next != meter) {
                break;
            }
        }
        s += (s.empty() ? "" : " ") + meter.FormatNumerator() + "/" +
             std::to_string(meter.m_denominator) + "*" + std::to_string(k - m);
        m = k;
    }
    return s;
}

// Each track as "name [channel, program]: events", the conductor first as "conductor:".
inline std::vector<std::string> SongLines(const CSong& song) {
    std::vector<std::string> lines;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    // The position set by GetFirstTrack() carries the walk, so the same variable must go into each
    // GetNextTrack() call.
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            lines.push_back("conductor: " + TrackEvents(p));
        } else {
            // Channel and program are printed as the getters return them, with nothing added for
            // counting from 1.
            lines.push_back(p->GetName() + " [" + std::to_string(p->GetChannel()) + "," +
                            std::to_string(p->GetProgram()) + "]: " + TrackEvents(p));
        }
    }
    return lines;
}

// Index 0 is the first track of the list, the conductor in SongLines(). An index past the end
// gives null, which the caller has to expect.
inline CTrack* TrackAt(const CSong& song, int index) {
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    CTrack* p = pList->GetFirstTrack(pos);
    for (int i = 0; i < index && p != nullptr; ++i) {
        p = pList->GetNextTrack(pos);
    }
    return p;
}

} // namespace QV::smf
