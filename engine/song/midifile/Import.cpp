// Reading a Standard MIDI File into a song.
#include "engine/song/midifile/Import.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/EventPassThrough.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Codec.h"
#include "platform/core/File.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QV {

const char* const g_szImportLyricsTrackName = "Lyrics";

namespace {

constexpr int kImportTicksPerQuarter = 480;
// A measure of this many song ticks or more is taken as 4/4.
constexpr int kMaxMeasureTicks = 30000;
// Measure indices are stored in 16 bits: a song never gets more measures.
constexpr int kMaxMeasures = 32767;
// The largest power of two a meter's denominator byte holds with a whole tick per unit.
constexpr int kMaxDenominatorPower = 7;

constexpr int kTextEvent = 1;
constexpr int kCopyright = 2;
constexpr int kTrackName = 3;
constexpr int kInstrumentName = 4;
constexpr int kLyric = 5;
constexpr int kMarker = 6;

const char* const kKaraokeMarker = "@KMIDI KARAOKE FILE";

const METER kMeter4p4 = METER::FromGroups(4, 0, 0, 0, 4);

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::string Trimmed(const char* text) {
    std::string s(text);
    const char* const blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Field n (from 1) of the colon-separated fields after the text's first field.
std::string ColonField(const char* text, int n) {
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        p = std::strchr(p, ':');
        if (p == nullptr) {
            return std::string();
        }
        ++p;
    }
    const char* end = std::strchr(p, ':');
    return end ? std::string(p, end) : std::string(p);
}

// The time of the stream's last event that the import keeps (every event but a note-on
// that never ended), INT_MIN when none.
int LastKeptEventTime(const CEventStream* pStream) {
    if (pStream == nullptr) {
        return INT_MIN;
    }
    for (const CEvent* p = pStream->GetLast(); p != nullptr; p = p->GetPrev()) {
        if (!p->IsNoteOn() || static_cast<const CEventNoteOn*>(p)->GetNoteOff() != nullptr) {
            return p->GetTime();
        }
    }
    return INT_MIN;
}

} // namespace

std::string FormatXFChordName(int rootByte, int typeByte) {
    static const char* const kAccidentals[] = {"bbb", "bb", "b", "", "#", "x", "###"};
    static const char* const kTypes[] = {
        "",      "6",       "Maj7",  "Maj7(#11)", "9",     "Maj7(9)", "6(9)",  "aug",      "m",
        "m6",    "m7",      "m7b5",  "m9",        "m7(9)", "m7(11)",  "mMaj7", "mMaj7(9)", "dim",
        "dim7",  "7",       "7sus4", "7b5",       "7(9)",  "7(#11)",  "7(13)", "7(b9)",    "7(b13)",
        "7(#9)", "Maj7aug", "7aug",  "1+8",       "1+5",   "sus4",    "1+2+5", "N.C."};
    constexpr int kTypeCount = static_cast<int>(sizeof kTypes / sizeof kTypes[0]);
    constexpr int kNoChord = 34;

    const int type = typeByte >= 0 && typeByte < kTypeCount ? typeByte : 0;
    if (type == kNoChord) {
        return "(N.C.)";
    }
    std::string text(1, " CDEFGAB"[rootByte & 7]);
    const int accidental = (rootByte >> 4) & 0x0F;
    if (accidental < 7) {
        text += kAccidentals[accidental];
    }
    text += kTypes[type];
    return text;
}

// ---------------------------------------------------------------- construction

CImportMidiFile::CImportMidiFile(CFile* pFile, CTrackList* pTrackList, CPendingNotes* pPending,
                                 BOOL bImportMeters, BOOL bKaraoke)
    : m_pFile(pFile), m_pTrackList(pTrackList), m_bImportMeters(bImportMeters),
      m_currentMeter(kMeter4p4), m_pPending(pPending), m_bKaraoke(bKaraoke) {
    QV_ASSERT(pTrackList != nullptr && pTrackList->GetConductor() != nullptr);
    m_pSong = pTrackList->GetSong();
    m_pConductor = pTrackList->GetConductor();
    m_pConductor->Reset(Undo(), true, true);
    m_pConductorStream = m_pConductor->GetEventStream();
    m_currentGrouping = m_currentMeter.GetBeamGrouping();
    m_pCurrentTrack = m_pConductor;

    // The reader takes its bytes from memory: one read of the file, no call per byte.
    if (pFile != nullptr) {
        const ULONGLONG length = pFile->GetLength();
        const ULONGLONG position = pFile->GetPosition();
        if (length > position) {
            m_input.reserve(static_cast<size_t>(length - position));
        }
        BYTE block[65536];
        for (UINT n; (n = pFile->Read(block, sizeof block)) > 0;) {
            m_input.insert(m_input.end(), block, block + n);
        }
    }
    SetInputBuffer(m_input.data(), m_input.size());
}

CImportMidiFile::~CImportMidiFile() = default;

CUndoManager* CImportMidiFile::Undo() const {
    return m_pSong != nullptr ? m_pSong->GetRecordingManager() : nullptr;
}

int CImportMidiFile::GetChar() {
    BYTE c = 0;
    if (m_pFile == nullptr || m_pFile->Read(&c, 1) < 1) {
        return -1;
    }
    return c;
}

int CImportMidiFile::PutChar(int c) {
    if (m_pFile != nullptr) {
        const BYTE b = static_cast<BYTE>(c);
        m_pFile->Write(&b, 1);
    }
    return 0;
}

// ---------------------------------------------------------------- tracks and inserters

CTrack* CImportMidiFile::AddImportTrack(CRecordEventInserter** ppInserter) {
    CUndoManager* pUndo = Undo();
    CTrack* pTrack = m_pTrackList->AddTrack(pUndo, true, nullptr, false);
    if (pTrack == nullptr) {
        ThrowNotationException();
    }
    pTrack->SetName(pUndo, std::string());
    m_programJoined[pTrack] = m_nProgramSerial;
    auto pInserter = std::make_unique<CRecordEventInserter>(pTrack->GetEventStream(), FALSE);
    pInserter->SetAnchorSlot(&m_pAnchor);
    *ppInserter = pInserter.get();
    m_inserters[pTrack] = std::move(pInserter);
    return pTrack;
}

CRecordEventInserter* CImportMidiFile::InserterOf(CTrack* pTrack) const {
    const auto it = m_inserters.find(pTrack);
    return it != m_inserters.end() ? it->second.get() : nullptr;
}

CRecordEventInserter* CImportMidiFile::ChannelInserter(int channel) {
    CRecordEventInserter*& pInserter = m_pChannelInserters[channel & 15];
    if (pInserter == nullptr) {
        CTrack* pTrack = AddImportTrack(&pInserter);
        MoveTrackToChannel(pTrack, channel & 15);
    }
    return pInserter;
}

CRecordEventInserter* CImportMidiFile::InserterForChannel(int channel) {
    if (m_nFormat == 0) {
        return ChannelInserter(channel);
    }
    if (m_pCurrentInserter != nullptr && m_pCurrentTrack->GetChannel() != channel) {
        MoveTrackToChannel(m_pCurrentTrack, channel);
    }
    return m_pCurrentInserter;
}

void CImportMidiFile::MoveTrackToChannel(CTrack* pTrack, int channel) {
    SettleProgram(pTrack);
    pTrack->SetChannel(Undo(), channel);
}

void CImportMidiFile::SettleProgram(CTrack* pTrack) {
    if (pTrack->IsConductor()) {
        return;
    }
    int& joined = m_programJoined[pTrack];
    const int channel = pTrack->GetChannel();
    if (channel >= 0 && channel < 16 && m_channelProgramSerial[channel] > joined) {
        const int program = m_channelProgram[channel];
        if (pTrack->GetProgram() != program) {
            pTrack->SetProgram(Undo(), nullptr, pTrack->GetBank(), program, false);
        }
    }
    joined = m_nProgramSerial;
}

// ---------------------------------------------------------------- header and tracks

void CImportMidiFile::Header(int format, int /*nTracks*/, int division) {
    m_nFormat = format;
    if (format == 0) {
        // Every lyric of a single-track file goes to a track of its own (which goes again
        // when the file holds none).
        m_pLyricsTrack = AddImportTrack(&m_pLyricsInserter);
        m_pLyricsTrack->SetName(Undo(), g_szImportLyricsTrackName);
        m_pLyricsTrack->SetShortName(Undo(), g_szImportLyricsTrackName);
        m_pLyricsStream = m_pLyricsTrack->GetEventStream();
    }
    m_nDivision = division;
}

// A file timed in frames is read at 480 ticks per quarter note; its tracks are made as
// for any other file of its format.
void CImportMidiFile::HeaderSMPTE(int format, int nTracks, int, int) {
    Header(format, nTracks, kImportTicksPerQuarter);
}

void CImportMidiFile::TrackStart() {
    SettleHeaderCandidates(false);
    m_pTempoContext = std::make_unique<CTempoContext>(m_pConductor);
    // Every chunk of a file other than format 0 is a track of its own.
    if (m_nFormat != 0) {
        m_pCurrentTrack = AddImportTrack(&m_pCurrentInserter);
    }
    m_pAnchor = nullptr;
}

void CImportMidiFile::TrackEnd() {
    SettleHeaderCandidates(false);
}

void CImportMidiFile::AddLyric(int tick, const char* text) {
    CRecordEventInserter* pInserter = m_nFormat == 0 ? m_pLyricsInserter : m_pCurrentInserter;
    if (pInserter != nullptr) {
        if (CEventLyric* pLyric = pInserter->Lyric(tick, text, m_pAnchor)) {
            m_pAnchor = pLyric;
        }
    }
}

void CImportMidiFile::KeepText(int tick, int type, const std::string& text) {
    if (m_nFormat == 0) {
        m_heldTexts.push_back({tick, text, type});
        return;
    }
    const int length = static_cast<int>(text.size());
    if (m_pCurrentTrack != nullptr && length <= CEventPassThrough::kMaxLength) {
        new CEventPassThrough(Undo(), m_pCurrentTrack->GetEventStream(), tick, type,
                              reinterpret_cast<const BYTE*>(text.data()), length, true);
    }
}

void CImportMidiFile::SettleHeaderCandidates(bool bHeader) {
    for (const SHeldText& held : m_headerCandidates) {
        if (bHeader) {
            KeepText(held.tick, held.type, held.text);
        } else {
            AddLyric(held.tick, held.text.c_str());
        }
    }
    m_headerCandidates.clear();
    m_bAfterHeaderLine = false;
}

// ---------------------------------------------------------------- channel messages

void CImportMidiFile::ChannelMessage(int status, int data1, int data2) {
    const int channel = status & 15;
    const int kind = status & 0xF0;
    if (kind == 0xA0 || kind == 0xD0) {
        return; // key and channel pressure are not kept
    }
    CRecordEventInserter* pInserter = InserterForChannel(channel);
    if (pInserter == nullptr) {
        return;
    }
    switch (kind) {
    case 0x90:
        if (CEventNoteOn* pNoteOn = pInserter->NoteOn(m_nTick, data1, data2)) {
            m_pAnchor = pNoteOn;
        }
        break;
    case 0x80:
        pInserter->NoteOff(m_nTick, data1, data2);
        break;
    case 0xB0:
        pInserter->ControlChange(m_nTick, data1, data2);
        break;
    case 0xE0:
        pInserter->PitchBend(m_nTick, data1, data2);
        break;
    case 0xC0:
        // Every track on the channel takes the program (the one receiving it too).
        pInserter->ProgramChange(m_nTick, data1);
        m_channelProgram[channel] = data1;
        m_channelProgramSerial[channel] = ++m_nProgramSerial;
        break;
    default:
        QV_ASSERT(false);
    }
}

void CImportMidiFile::SysEx(int length, const BYTE* data, int* pValue) {
    if (pValue != nullptr) {
        *pValue = 0;
    }
    CRecordEventInserter* pInserter = m_nFormat == 0 ? ChannelInserter(0) : m_pCurrentInserter;
    if (pInserter != nullptr) {
        pInserter->SysEx(m_nTick, length, data);
    }
}

// ---------------------------------------------------------------- meta events

void CImportMidiFile::SequencerSpecific(int length, const BYTE* data, BOOL* pPassOn, int* pValue) {
    if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0x6A) {
        *pPassOn = TRUE;
        *pValue = 1; // kept by the conductor
    } else if (length == 7 && data[0] == 0x43 && data[1] == 0x7B && data[2] == 0x01) {
        *pPassOn = TRUE;
        *pValue = 0; // an XF chord: kept by the track, named in the conductor
        AddChordName(data[3], data[4]);
    }
}

void CImportMidiFile::AddChordName(int rootByte, int typeByte) {
    new CEventChordName(Undo(), m_pConductorStream, m_nTick, FormatXFChordName(rootByte, typeByte),
                        true);
}

void CImportMidiFile::AddPassThrough(CTrack* pTrack, int type, const BYTE* data, int length) {
    // The event's record holds its length in 16 bits.
    if (pTrack == nullptr || length < 0 || length > CEventPassThrough::kMaxLength) {
        return;
    }
    new CEventPassThrough(Undo(), pTrack->GetEventStream(), m_nTick, type, data, length, true);
}

void CImportMidiFile::TakeXFInfo(const char* text, bool bHeader) {
    if (m_pSong == nullptr) {
        return;
    }
    if (bHeader) {
        m_pSong->SetImportedInfo3(ColonField(text, 3));
        m_pSong->SetImportedInfo4(ColonField(text, 4));
    } else {
        m_pSong->SetImportedInfo1(ColonField(text, 2));
        m_pSong->SetImportedInfo2(ColonField(text, 6));
    }
}

void CImportMidiFile::Text(int type, const char* text) {
    CUndoManager* pUndo = Undo();
    switch (type) {
    case kTextEvent:
    case kLyric: {
        if (m_nTick == 0) {
            const bool bHeader = StartsWith(text, "XFhd");
            if (bHeader || StartsWith(text, "XFln")) {
                // Kept with its terminating zero, as the XF texts are written.
                AddPassThrough(m_pCurrentTrack, type, reinterpret_cast<const BYTE*>(text),
                               static_cast<int>(std::strlen(text)) + 1);
                TakeXFInfo(text, bHeader);
                return;
            }
            if (std::strcmp(text, kKaraokeMarker) == 0) {
                m_bKaraoke = TRUE;
            }
        }
        if (m_bKaraoke && text[0] == '@') {
            // The karaoke file's own information; the plain texts just before it at the
            // time of the line before them belong to it.
            SettleHeaderCandidates(true);
            m_bAfterHeaderLine = true;
            m_nHeaderLineTick = m_nTick;
            return;
        }
        if (type == kTextEvent && !m_bKaraoke) {
            // Outside a karaoke file a text event is a title, a remark or a direction, not
            // a syllable: it is kept as it came, and written back, but shows as no lyric.
            KeepText(m_nTick, type, text);
            return;
        }
        if (m_bKaraoke && m_bAfterHeaderLine && m_nTick == m_nHeaderLineTick) {
            m_headerCandidates.push_back({m_nTick, text, type});
            return;
        }
        SettleHeaderCandidates(false);
        AddLyric(m_nTick, text);
        break;
    }
    case kCopyright:
        // The texts of many files write their signs as HTML does ("&copy;").
        if (m_pSong != nullptr) {
            m_pSong->SetCopyright(pUndo, DecodeCharacterReferences(text));
        }
        break;
    case kTrackName:
    case kInstrumentName: {
        // The shorter of the names wins; a blank text names nothing.
        const std::string name = Trimmed(text);
        const std::string& current = m_pCurrentTrack->GetName();
        if (!name.empty() && (current.empty() || current.size() > name.size())) {
            m_pCurrentTrack->SetName(pUndo, name);
        }
        break;
    }
    case kMarker:
        new CEventMarker(pUndo, m_pConductorStream, m_nTick, text, true);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- measures

void CImportMidiFile::AppendMeasures(int count) {
    if (count > kMaxMeasures - m_nConductorMeasureCount) {
        count = kMaxMeasures - m_nConductorMeasureCount;
    }
    if (count <= 0) {
        return;
    }
    m_pConductor->AddMeasures(Undo(), m_currentMeter, m_currentGrouping,
                              m_nConductorMeasureCount + count, false);
    m_nConductorMeasureCount += count;
    const LONGLONG end = static_cast<LONGLONG>(m_nConductorEndTick) +
                         static_cast<LONGLONG>(count) * m_currentMeter.GetLengthTicks();
    m_nConductorEndTick = end > INT_MAX ? INT_MAX : static_cast<int>(end);
}

void CImportMidiFile::AppendMeasuresUpTo(int tick) {
    const int length = m_currentMeter.GetLengthTicks();
    if (tick > m_nConductorEndTick && length > 0) {
        const LONGLONG n = (static_cast<LONGLONG>(tick) - m_nConductorEndTick) / length;
        AppendMeasures(n > kMaxMeasures ? kMaxMeasures : static_cast<int>(n));
    }
}

void CImportMidiFile::TimeSignature(int numerator, int denominatorPower, int, int) {
    if (!m_bImportMeters) {
        return;
    }
    // A meter without beats, or whose unit is no whole number of ticks, cannot be kept.
    if (numerator <= 0 || numerator > 255 || denominatorPower < 0 ||
        denominatorPower > kMaxDenominatorPower) {
        return;
    }
    METER meter = METER::FromGroups(static_cast<BYTE>(numerator), 0, 0, 0,
                                    static_cast<BYTE>(1 << denominatorPower));
    if (meter.GetLengthTicks() >= kMaxMeasureTicks) {
        meter = kMeter4p4;
    }
    m_meterChanges.push_back({m_nTick, meter});
}

void CImportMidiFile::ApplyMeterChanges(int nLastEventTick) {
    for (const SMeterChange& change : m_meterChanges) {
        if (change.tick > nLastEventTick) {
            continue;
        }
        AppendMeasuresUpTo(change.tick);
        m_currentMeter = change.meter;
        m_currentGrouping = change.meter.GetBeamGrouping();
    }
    m_meterChanges.clear();
}

// ---------------------------------------------------------------- tempo and key

void CImportMidiFile::Tempo(int microsecondsPerQuarter) {
    // A tempo of 0 would stop time; it is passed over.
    if (microsecondsPerQuarter <= 0) {
        return;
    }
    auto* pTempo =
        new CEventTempo(Undo(), m_pConductorStream, m_nTick, microsecondsPerQuarter, true);
    if (m_pTempoContext != nullptr) {
        m_pTempoContext->SetNextTempoEvent(pTempo);
    }
}

void CImportMidiFile::KeySignature(int sharpsFlats, int mode) {
    if (sharpsFlats < -7 || sharpsFlats > 7) {
        return;
    }
    const int count = std::abs(sharpsFlats);
    const int kind = sharpsFlats >= 1 ? ACC_SHARP : ACC_FLAT;
    new CEventKeySig(Undo(), m_pConductorStream, m_nTick, KEYSIG(count, kind), true);
    if (!m_bKeySeen) {
        m_bKeySeen = true;
        if (m_pSong != nullptr) {
            m_pSong->SetImportedKeySignature(count, kind, mode == 0);
        }
        m_pConductor->m_bKeySignatureFromFile = 1;
    }
}

void CImportMidiFile::OtherMeta(int type, int length, const BYTE* data, int value) {
    AddPassThrough(value != 0 ? m_pConductor : m_pCurrentTrack, type, data, length);
}

// ---------------------------------------------------------------- finishing

// The texts of a single-track file join the first track of its music (the conductor's
// own events are not written back), or a channel-0 track when the file has none.
void CImportMidiFile::PlaceHeldTexts() {
    if (m_heldTexts.empty()) {
        return;
    }
    auto findTrack = [this] {
        CTrack* pFirst = nullptr;
        POSITION pos = nullptr;
        for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
             p = m_pTrackList->GetNextTrack(pos)) {
            if (p->IsConductor() || p == m_pLyricsTrack) {
                continue;
            }
            if (p->HasNoteEvents()) {
                return p;
            }
            pFirst = pFirst != nullptr ? pFirst : p;
        }
        return pFirst;
    };
    CTrack* pTrack = findTrack();
    if (pTrack == nullptr) {
        ChannelInserter(0);
        pTrack = findTrack();
    }
    if (pTrack == nullptr) {
        return;
    }
    for (const SHeldText& held : m_heldTexts) {
        const int length = static_cast<int>(held.text.size());
        if (length <= CEventPassThrough::kMaxLength) {
            new CEventPassThrough(Undo(), pTrack->GetEventStream(), held.tick, held.type,
                                  reinterpret_cast<const BYTE*>(held.text.data()), length, true);
        }
    }
    m_heldTexts.clear();
}

void CImportMidiFile::Finish() {
    SettleHeaderCandidates(false);
    PlaceHeldTexts();
    std::vector<CTrack*> tracks;
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            tracks.push_back(p);
        }
    }
    int nLast = INT_MIN;
    for (CTrack* p : tracks) {
        nLast = std::max(nLast, LastKeptEventTime(p->GetEventStream()));
    }
    ApplyMeterChanges(nLast);
    for (CTrack* p : tracks) {
        FinishTrack(p);
    }
}

void CImportMidiFile::FinishTrack(CTrack* pTrack) {
    CUndoManager* pUndo = Undo();
    CEventStream* pStream = pTrack->GetEventStream();
    CRecordEventInserter* pInserter = InserterOf(pTrack);
    SettleProgram(pTrack);

    if (pStream == nullptr || pStream->IsEmpty()) {
        // A track of nothing but its name (the sequence name of a file's first track) is
        // information about the song too: the name stays in the other information.
        if (!pTrack->GetName().empty()) {
            AppendOtherInformation(pUndo, pTrack->GetName());
        }
        // The inserters keep pointers into the track: they go first.
        for (CRecordEventInserter*& p : m_pChannelInserters) {
            if (p == pInserter) {
                p = nullptr;
            }
        }
        if (m_pCurrentInserter == pInserter) {
            m_pCurrentInserter = nullptr;
        }
        if (m_pLyricsInserter == pInserter) {
            m_pLyricsInserter = nullptr;
            m_pLyricsTrack = nullptr;
            m_pLyricsStream = nullptr;
        }
        if (m_pCurrentTrack == pTrack) {
            m_pCurrentTrack = m_pConductor;
        }
        m_pAnchor = nullptr;
        m_inserters.erase(pTrack);
        m_programJoined.erase(pTrack);
        m_pTrackList->DeleteTrack(pUndo, pTrack);
        return;
    }

    // Most syllables of the file end without a blank: the hyphens added for syllables
    // without one go again.
    if (pInserter != nullptr && pInserter->HasFewBlankEndings()) {
        for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsLyric()) {
                auto* pLyric = static_cast<CEventLyric*>(p);
                const std::string& text = pLyric->GetText();
                if (!text.empty() && text.back() == '-') {
                    pLyric->SetText(pUndo, text.substr(0, text.size() - 1));
                }
            }
        }
    }

    // Whole measures of the current meter up to the track's last event (a note that never
    // ended goes below, and makes no measures).
    const int nLast = LastKeptEventTime(pStream);
    const int nLength = m_currentMeter.GetLengthTicks();
    if (nLast > m_nConductorEndTick && nLength > 0) {
        const LONGLONG n = (static_cast<LONGLONG>(nLast) - m_nConductorEndTick - 1) / nLength + 1;
        AppendMeasures(n > kMaxMeasures ? kMaxMeasures : static_cast<int>(n));
    }

    // Notes that never ended are not kept.
    ClearPendingNotes(m_pPending);
    if (pInserter != nullptr) {
        ClearPendingNotes(pInserter->GetPendingNotes());
    }
    std::vector<CEventNoteOn*> unended;
    for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetNoteOff() == nullptr) {
            unended.push_back(static_cast<CEventNoteOn*>(p));
        }
    }
    for (CEventNoteOn* p : unended) {
        if (m_pAnchor == p) {
            m_pAnchor = nullptr;
        }
        p->Delete(pUndo);
    }

    // Names: the General MIDI names of the program when the file gave none.
    const bool bNamedByFile = !pTrack->GetName().empty();
    if (!bNamedByFile) {
        std::string name;
        std::string shortName;
        LoadSplitResourceString(pTrack->GetProgram(), name, shortName);
        pTrack->SetName(pUndo, name);
        pTrack->SetShortName(pUndo, shortName);
    } else {
        pTrack->SetShortName(pUndo, pTrack->GetName());
    }

    // A track without notes is information about the song: its name joins the song's
    // other information. (A track made by the import has no lyric engravings yet, so
    // none stand at the song's start to move along with it.)
    // A name the import gave from the program says nothing of the song.
    if (!pTrack->HasNoteEvents() && bNamedByFile) {
        AppendOtherInformation(pUndo, pTrack->GetName());
    }
}

void CImportMidiFile::AppendOtherInformation(CUndoManager* pUndo, const std::string& line) {
    if (m_pSong == nullptr) {
        return;
    }
    std::string info = m_pSong->GetOtherInformation();
    if (!info.empty()) {
        info += "\r\n";
    }
    info += line;
    m_pSong->SetOtherInformation(pUndo, info);
}

} // namespace QV
