/*
 * Keeps one track of a song: an event stream with what is played, a measure array with what is
 * written, and the settings for names, sound, channels and drums. Setters of the settings save the
 * undo state before they change a field, because the snapshot copies the fields as they stand.
 * Initial volume and pan are not fields but are looked up in the event stream. ResolveDevice turns
 * the stored device name into the device pointer, which program names, drum symbols and bank
 * checks then rely on. Measures hold a concert and a written key, which differ by the track's
 * transposition.
 */
#include "engine/song/tracks/Track.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/music/ArchiveLinks.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

namespace QV {

namespace {

constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
// Initial controllers count when they stand at or before this tick.
constexpr int kInitialControllerLimit = 7680;

} // namespace

// VERSIONABLE_SCHEMA lets the archive accept objects stored with another schema number instead of
// refusing them; Serialize then asks for that number. A change to the stored fields needs a higher
// number here and a matching test when reading.
IMPLEMENT_SERIAL(CTrack, CObject, 513 | VERSIONABLE_SCHEMA)

CTrack::CTrack() = default;

// Reset has to run before the controllers are added, because it creates the event stream they go
// into. Virtual calls made during construction reach CTrack's own versions, not those of a derived
// class.
CTrack::CTrack(CUndoManager* pUndo, CTrackList* pTrackList, bool bAddInitialControllers)
    : CUndoObj(pUndo), m_pTrackList(pTrackList) {
    Reset(pUndo, true, true);
    if (bAddInitialControllers) {
        AddInitialControllerEvents(pUndo);
    }
}

// A track that is still attached removes its contents with a null manager, which means at once and
// without a history. A detached one must not, since its contents are then no longer its own to
// delete.
CTrack::~CTrack() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

// Fields are stored without names, so reading must follow the order and widths of writing exactly.
// The schema tests supply defaults for fields that older files do not have.
void CTrack::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bMuted);
        ar << static_cast<BYTE>(m_bHideWhenEmpty);
        ar << m_strDeviceName;
        WriteInt16(ar, m_nBank);
        WriteInt16(ar, m_nProgram);
        WriteInt16(ar, m_nTransposition);
        ar << m_strName;
        ar << m_strShortName;
        ar << m_strThirdName;
        ar << static_cast<BYTE>(m_bPlayOnly);
        WriteInt16(ar, m_nChannel[0]);
        ar << static_cast<WORD>(m_nChannel[1]);
        ar << static_cast<WORD>(m_nChannel[2]);
        WriteInt16(ar, m_nStaffType);
        ar << m_pEventStream;
        ar << m_pTrackList;
        ar << m_pMeasures;
        ar << static_cast<BYTE>(m_bDrum);
        ar << static_cast<BYTE>(m_bKeepPitches);
        ar << m_nDisplayPitch;
        ar << static_cast<WORD>(m_nDrumSymbol);
        ar << static_cast<BYTE>(m_bUseDeviceDrumMap);
        return;
    }
    const UINT nSchema = ar.GetObjectSchema();
    m_bMuted = nSchema >= 209 ? ReadByte(ar) : 0;
    // Files of these schemas carry one more byte at this place. It has to be read even though its
    // value is not used further here, or all later fields would be read one byte off.
    if (nSchema >= 431 && nSchema <= 456) {
        m_nObsolete = ReadByte(ar);
    }
    m_bHideWhenEmpty = nSchema >= 402 ? ReadByte(ar) : 1;
    ar >> m_strDeviceName;
    m_nBank = ReadInt16(ar);
    m_nProgram = ReadInt16(ar);
    m_nTransposition = ReadInt16(ar);
    ar >> m_strName;
    ar >> m_strShortName;
    if (nSchema >= 504) {
        ar >> m_strThirdName;
    }
    m_bPlayOnly = ReadByte(ar);
    m_nChannel[0] = ReadInt16(ar);
    // Before schema 502 only the first channel was stored, so the other two are set to no channel.
    if (nSchema >= 502) {
        WORD w = 0;
        ar >> w;
        m_nChannel[1] = w;
        ar >> w;
        m_nChannel[2] = w;
    } else {
        m_nChannel[1] = kNoChannel;
        m_nChannel[2] = kNoChannel;
    }
    m_nStaffType = ReadInt16(ar);
    ar >> m_pEventStream;
    ar >> m_pTrackList;
    ar >> m_pMeasures;
    // Checks that the loaded stream names this track as its own, since the back pointer comes from
    // the file separately from the pointer read here. The measure array gets the same check.
    if (m_pEventStream != nullptr) {
        RequireHeldBy(m_pEventStream->GetTrack(), this, "An event stream");
    }
    if (m_pMeasures != nullptr) {
        RequireHeldBy(m_pMeasures->GetTrack(), this, "A measure array");
    }
    // Files without the drum flag take it from the channel: 9, counted from zero, is the
    // percussion channel of General MIDI.
    m_bDrum = nSchema >= 422 ? ReadByte(ar) : (m_nChannel[0] == 9 ? 1 : 0);
    m_bKeepPitches = nSchema >= 503 ? ReadByte(ar) : 0;
    if (nSchema >= 454) {
        m_nDisplayPitch = ReadByte(ar);
        // 128 is "none" (ResetDrumOptions) and reads back as such; other values above 127
        // become 60.
        if (m_nDisplayPitch > kNoDisplayPitch) {
            m_nDisplayPitch = 60;
        }
    } else {
        m_nDisplayPitch = 60;
    }
    if (nSchema >= 455) {
        WORD w = 0;
        ar >> w;
        m_nDrumSymbol = w;
        m_bUseDeviceDrumMap = ReadByte(ar);
    } else {
        m_nDrumSymbol = kDefaultDrumSymbol;
        m_bUseDeviceDrumMap = 1;
    }
    // These schemas hold a byte that is read only to keep the position in the archive right.
    if (nSchema >= 480 && nSchema <= 484) {
        ReadByte(ar);
    }
    if (nSchema < 499 && m_pMeasures != nullptr) {
        // Older files keep no written keys: derive them from the sounding keys.
        for (int i = 0; i < m_pMeasures->GetSize(); ++i) {
            CTrackMeasure* pMeasure = m_pMeasures->GetAt(i);
            if (pMeasure != nullptr) {
                // The written key is the concert key moved against the transposition: a track with
                // -2 that sounds in B flat is written in C. No undo manager is passed, since
                // loading is not an undoable change.
                KEYSIG key = pMeasure->GetConcertKey();
                key.Transpose(-m_nTransposition);
                pMeasure->SetKey(nullptr, key.m_nAccidentals, key.m_nKind, false);
            }
        }
    }
}

// ---- Virtual operations

void CTrack::Reset(CUndoManager* pUndo, bool bNewEventStream, bool bNewMeasureArray) {
    // The state is saved while the old stream and measure array are still in their members, so
    // that undo can put those pointers back.
    SaveUndoState(pUndo);
    if (bNewEventStream) {
        if (m_pEventStream != nullptr) {
            // The member is cleared before the old stream is deleted, so code that runs during the
            // deletion finds no stream rather than one that is going away. The measure array below
            // is treated alike.
            CEventStream* pOld = m_pEventStream;
            m_pEventStream = nullptr;
            pOld->UndoableDelete(pUndo);
        }
        CreateEventStream(pUndo);
    }
    if (bNewMeasureArray) {
        if (m_pMeasures != nullptr) {
            CTrackMeasureArray* pOld = m_pMeasures;
            m_pMeasures = nullptr;
            pOld->UndoableDelete(pUndo);
        }
        CreateMeasureArray(pUndo);
    }
}

void CTrack::CreateEventStream(CUndoManager* pUndo) {
    m_pEventStream = new CEventStream(pUndo, this);
}

void CTrack::CreateMeasureArray(CUndoManager* pUndo) {
    m_pMeasures = new CTrackMeasureArray(pUndo, this);
}

// Moves the notes engraved in the measures nFirst to nLast and the concert keys of those measures.
// Up 2 semitones over measures 2 to 4, a concert C becomes D, and the key flag is set in 2 and in
// 5. nLast + 1 is computed, so INT_MAX cannot be passed as the end.
void CTrack::Transpose(CUndoManager* pUndo, int nSemitones, int nFirst, int nLast) {
    if (!IsConductor() && m_pEventStream != nullptr) {
        for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsNoteOn()) {
                continue;
            }
            auto* pOn = static_cast<CEventNoteOn*>(p);
            // The measure is taken from the engraved note, not from the event's time. A note event
            // without an engraved note is therefore in no range and keeps its pitch.
            const CEngraveNote* pNote = pOn->GetEngraveNote();
            if (pNote != nullptr && pNote->GetLocation().m_nMeasure >= nFirst &&
                pNote->GetLocation().m_nMeasure <= nLast) {
                pOn->SetPitch(pUndo, pOn->GetPitch() + nSemitones);
            }
        }
    }
    const int nCount = GetMeasureCount();
    for (int i = nFirst; i <= nLast && i < nCount; ++i) {
        CTrackMeasure* pMeasure = GetMeasure(i, pUndo, false);
        if (pMeasure == nullptr) {
            continue;
        }
        KEYSIG key = pMeasure->GetConcertKey();
        key.Transpose(nSemitones);
        pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, true);
        if (i == nFirst) {
            pMeasure->SetKeyFlag(pUndo, 1);
        }
        pMeasure->SetNeedsEngraving(true, true);
    }
    // The measure after the range kept its key, which now differs from the one before it, so its
    // flag is set too. It also needs engraving again, hence the nLast + 1 below.
    if (CTrackMeasure* pAfter = GetMeasure(nLast + 1, pUndo, false)) {
        pAfter->SetKeyFlag(pUndo, 1);
    }
    SetMeasuresNeedEngraving(nFirst, nLast + 1);
}

bool CTrack::IsConductor() const {
    return false;
}

// A null event asks for the first one, so a caller can walk the stream starting from null.
CEvent* CTrack::GetNextEvent(CEvent* pEvent) const {
    if (pEvent != nullptr) {
        return pEvent->GetNext();
    }
    return m_pEventStream != nullptr ? m_pEventStream->GetFirst() : nullptr;
}

// With bCreate a missing measure may be made, but the answer is still null for a negative index or
// a track without a measure array. Callers that use the result unchecked must rule out both.
CTrackMeasure* CTrack::GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) {
    if (m_pMeasures == nullptr || nIndex < 0) {
        return nullptr;
    }
    return m_pMeasures->GetMeasure(nIndex, pUndo, bCreate);
}

// ---- Undo

void CTrack::OnUndoableDelete(CUndoManager* pUndo) {
    // The grace-note groups go first, each from its slice.
    for (int i = 0; m_pMeasures != nullptr && i < m_pMeasures->GetSize(); ++i) {
        CTrackMeasure* pMeasure = m_pMeasures->GetAt(i);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            // The group is deleted through its own Delete, and the walk goes on from the slice,
            // which remains.
            if (CEngraveGraceNoteGroup* pGroup = s->GetGraceNoteGroup()) {
                pGroup->Delete(pUndo, true);
            }
        }
    }
    // With a recording manager the stream and the measures live on in the history, and
    // the track keeps pointing to them for undo; otherwise they are gone.
    const bool bRecording = pUndo != nullptr && pUndo->IsRecording();
    if (m_pMeasures != nullptr) {
        // The pointer is copied because the member may be cleared before the deletion that needs
        // it.
        CTrackMeasureArray* pMeasures = m_pMeasures;
        if (!bRecording) {
            m_pMeasures = nullptr;
        }
        pMeasures->UndoableDelete(pUndo);
    }
    if (m_pEventStream != nullptr) {
        CEventStream* pStream = m_pEventStream;
        if (!bRecording) {
            m_pEventStream = nullptr;
        }
        pStream->UndoableDelete(pUndo);
    }
}

CUndoSnapshot* CTrack::CreateUndoSnapshot() {
    return new CTrackUndoSnapshot;
}

// Copies the settings out to the snapshot or back from it. The stream and the measure array are
// exchanged as pointers, not as copies, which works because OnUndoableDelete leaves them to the
// history while recording. A new field belongs in both branches and in the snapshot type. The mute
// flag and the resolved device are not exchanged, so restoring leaves them as they are.
void CTrack::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CTrackUndoSnapshot*>(pData);
    if (bSave) {
        p->m_strName = m_strName;
        p->m_strShortName = m_strShortName;
        p->m_strThirdName = m_strThirdName;
        p->m_nStaffType = m_nStaffType;
        p->m_strDeviceName = m_strDeviceName;
        p->m_nBank = m_nBank;
        p->m_nProgram = m_nProgram;
        std::copy(std::begin(m_nChannel), std::end(m_nChannel), p->m_nChannel);
        p->m_pEventStream = m_pEventStream;
        p->m_pMeasures = m_pMeasures;
        p->m_pTrackList = m_pTrackList;
        p->m_bPlayOnly = m_bPlayOnly;
        p->m_nTransposition = m_nTransposition;
        p->m_bHideWhenEmpty = m_bHideWhenEmpty;
        p->m_bDrum = m_bDrum;
        p->m_bKeepPitches = m_bKeepPitches;
        p->m_nDisplayPitch = m_nDisplayPitch;
        p->m_nDrumSymbol = m_nDrumSymbol;
        p->m_bUseDeviceDrumMap = m_bUseDeviceDrumMap;
    } else {
        m_strName = p->m_strName;
        m_strShortName = p->m_strShortName;
        m_strThirdName = p->m_strThirdName;
        m_nStaffType = p->m_nStaffType;
        m_strDeviceName = p->m_strDeviceName;
        m_nBank = p->m_nBank;
        m_nProgram = p->m_nProgram;
        std::copy(std::begin(p->m_nChannel), std::end(p->m_nChannel), m_nChannel);
        m_pEventStream = p->m_pEventStream;
        m_pMeasures = p->m_pMeasures;
        m_pTrackList = p->m_pTrackList;
        m_bPlayOnly = p->m_bPlayOnly;
        m_nTransposition = p->m_nTransposition;
        m_bHideWhenEmpty = p->m_bHideWhenEmpty;
        m_bDrum = p->m_bDrum;
        m_bKeepPitches = p->m_bKeepPitches;
        m_nDisplayPitch = p->m_nDisplayPitch;
        m_nDrumSymbol = p->m_nDrumSymbol;
        m_bUseDeviceDrumMap = p->m_bUseDeviceDrumMap;
    }
}

// ---- Queries

CConductor* CTrack::GetConductor() const {
    return m_pTrackList != nullptr ? m_pTrackList->GetConductor() : nullptr;
}

CSong* CTrack::GetSong() const {
    return m_pTrackList != nullptr ? m_pTrackList->GetSong() : nullptr;
}

// Answers null for a track without a song; changes made with that result are not recorded.
CUndoManager* CTrack::GetSongUndoManager() const {
    const CSong* pSong = GetSong();
    return pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
}

int CTrack::GetMeasureCount() const {
    return m_pMeasures != nullptr ? m_pMeasures->GetSize() : 0;
}

// The end is the start of the measure after the last one. Indexes count from zero, so 8 measures
// end at measure 8, offset 0.
void CTrack::GetEndLocation(CLocation& location) const {
    location = CLocation(GetMeasureCount(), 0);
}

// Takes the later of the last event and the end of the measures: a last event at 4000 with
// measures ending at 3840 gives 4000. The last event is the latest one because the stream is in
// order of time. Without a conductor the measures cannot be turned into ticks and only the event
// counts.
int CTrack::GetEndTick() const {
    int nTick = 0;
    if (m_pEventStream != nullptr && m_pEventStream->GetLast() != nullptr) {
        nTick = m_pEventStream->GetLast()->GetTime();
    }
    if (const CConductor* pConductor = GetConductor()) {
        CLocation end;
        GetEndLocation(end);
        nTick = std::max(nTick, pConductor->GetAbsoluteTicks(end));
    }
    return nTick;
}

// Converting ticks needs the conductor's meters; without it the location is zero, whatever the
// events say.
void CTrack::GetEndTickLocation(CLocation& location) const {
    if (const CConductor* pConductor = GetConductor()) {
        pConductor->TicksToLocation(GetEndTick(), location);
    } else {
        location.SetZero();
    }
}

bool CTrack::HasNoteEvents() const {
    if (m_pEventStream == nullptr) {
        return false;
    }
    for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            return true;
        }
    }
    return false;
}

// ---- Lyrics: the lyric events of the stream

int CTrack::CountLyrics() const {
    int n = 0;
    if (m_pEventStream != nullptr) {
        for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            n += p->IsLyric() ? 1 : 0;
        }
    }
    return n;
}

bool CTrack::HasLyrics() const {
    return CountLyrics() > 0;
}

// A track without lyrics also answers true, so a caller that needs lyrics has to ask HasLyrics as
// well.
bool CTrack::AreAllLyricsAtStart() const {
    if (m_pEventStream != nullptr) {
        for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsLyric() && p->GetTime() != 0) {
                return false;
            }
        }
    }
    return true;
}

// Moves the lyrics at tick 0 behind the song's other information, each on a new line. "Draft" with
// the lyrics "A" and "B" becomes three lines. Lyrics at later ticks stay in the stream.
void CTrack::MoveLeadingLyricsToSongText(CUndoManager* pUndo) {
    CSong* pSong = GetSong();
    if (pSong == nullptr || m_pEventStream == nullptr) {
        return;
    }
    std::string text = pSong->GetOtherInformation();
    bool bMoved = false;
    for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr && p->GetTime() <= 0;) {
        // The next event is fetched first, because the current one may be deleted below.
        CEvent* pNext = p->GetNext();
        if (p->IsLyric() && p->GetTime() == 0) {
            if (!text.empty()) {
                text += "\r\n";
            }
            text += static_cast<const CEventLyric*>(p)->GetText();
            p->Delete(pUndo);
            bMoved = true;
        }
        p = pNext;
    }
    // The text is written once after the loop, and not at all when nothing moved, so a call
    // without effect does not save the song's state.
    if (bMoved) {
        pSong->SetOtherInformation(pUndo, text);
    }
}

CEngraveNote* CTrack::FindNoteAt(const CLocation& location, int nPitch, int nVoice) {
    const CTrackMeasureSlice* pSlice = GetSlice(location, nullptr, false, false);
    return pSlice != nullptr ? pSlice->FindNote(nPitch, nVoice) : nullptr;
}

// Only the first of the three channels is looked at. On failure nChannel is still written, with
// 200, so callers must go by the result.
bool CTrack::GetCommonNoteChannel(int& nChannel) const {
    if (HasNoteEvents() && m_nChannel[0] != kNoChannel) {
        nChannel = m_nChannel[0];
        return true;
    }
    nChannel = 200;
    return false;
}

// Works only after ResolveDevice has found a device. When the device or the program is missing,
// name keeps its value.
bool CTrack::GetProgramName(std::string& name) const {
    if (m_pDevice == nullptr) {
        return false;
    }
    const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
    const CMidiProgram* pProgram = midi.FindProgram(m_pDevice, m_nBank, m_nProgram);
    if (pProgram == nullptr) {
        return false;
    }
    name = midi.GetProgramName(pProgram);
    return true;
}

// ---- Measures

namespace {

// Where a place held before measure nAt lies once n measures are inserted at nAt (n > 0)
// or -n measures are deleted from it (n < 0). A place up to the start of measure nAt
// stays: it is the barline there. With bWithStart the place stands for what begins
// exactly at that start (the note an ornament takes in at its end), and moves with it on
// an insert. Later places move with their measures; a place inside a deleted block goes
// to the start of what follows the block.
CLocation ShiftedPlace(const CLocation& place, int nAt, int n, bool bWithStart) {
    // Inserting 2 measures at 5 leaves a place at the start of 5 where it is, or moves it to the
    // start of 7 with bWithStart. A place at offset 10 in measure 6 moves to offset 10 in measure
    // 8.
    const CLocation start(nAt, g_tvZero);
    if (place < start || (place == start && !bWithStart)) {
        return place;
    }
    // n is negative here, so nAt - n is the first measure after the deleted block. Deleting 3
    // measures at 5 sends a place inside 5 to 7 to the start of 5, while one in measure 9 goes to
    // 6.
    if (n < 0 && place < CLocation(nAt - n, g_tvZero)) {
        return start;
    }
    return CLocation(place.m_nMeasure + n, place.m_offset);
}

// The releases of the note pieces and the places of the ornaments in the measures nFrom
// to nAt - 1 that reach into the measures that move (a note tied over the barline, say).
// Answers how many measures past its own the farthest of them now reaches.
int ShiftPlacesIntoMovedMeasures(CUndoManager* pUndo, CTrackMeasureArray* pMeasures, int nFrom,
                                 int nAt, int n) {
    const int nEnd = std::min(nAt, pMeasures->GetSize());
    int nFarthest = 0;
    for (int i = nFrom; i < nEnd; ++i) {
        const CTrackMeasure* pMeasure = pMeasures->GetAt(i);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            for (CEngraveNote* p = s->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
                // A release at the barline before the moved measures still ends there, so it is
                // never treated as belonging to what begins at that start.
                p->SetRelease(pUndo, ShiftedPlace(p->m_release, nAt, n, false));
                // The reach is taken after the shift: a note in measure 3 released within measure
                // 5 is released in 7 once 2 measures are inserted at 4, a reach of 4.
                nFarthest = std::max(nFarthest, p->m_release.m_nMeasure - i);
            }
            for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
                 p = p->m_pNextOrnament) {
                // The start of an ornament belongs to the note that begins there and moves with
                // it. The end does so only if the ornament takes in the note at its end.
                p->SetPlaces(pUndo, ShiftedPlace(p->m_start, nAt, n, true),
                             ShiftedPlace(p->m_end, nAt, n, p->IncludesEnd() != FALSE));
                nFarthest = std::max({nFarthest, p->m_start.m_nMeasure - i,
                                      p->m_end.m_nMeasure - i});
            }
        }
    }
    return nFarthest;
}

} // namespace

// Adjusts what begins before measure nAt but reaches into the measures that move. nReach tells how
// many measures back to look: with nAt 10 and nReach 3 the search starts at 7, and a reach of nAt
// or more starts at measure 0. The answer is the farthest reach found after the shift.
int CTrack::ShiftPlacesReachingInto(int nAt, int n, int nReach) {
    if (m_pMeasures == nullptr || nAt <= 0 || n == 0) {
        return 0;
    }
    CUndoManager* pUndo = GetSongUndoManager();
    const int nFrom = nReach >= nAt ? 0 : nAt - nReach;
    int nFarthest = ShiftPlacesIntoMovedMeasures(pUndo, m_pMeasures, nFrom, nAt, n);
    // The spanning objects of earlier measures that reach into the moved ones.
    std::vector<CEngraveSpanningObject*> crossing;
    CollectSpanningObjectsCrossing(this, nAt - 1, crossing, nullptr, nFrom);
    // The objects are gathered before any is shifted, so that moving one does not influence which
    // others are found.
    for (CEngraveSpanningObject* p : crossing) {
        p->ShiftMeasures(pUndo, n, nAt);
        nFarthest = std::max(nFarthest, p->m_end.m_nMeasure - p->GetStartLocation().m_nMeasure);
    }
    return nFarthest;
}

// Adds n to the measure index kept by the nCount measures standing at nAt in the array, and first
// moves the places that reach in from earlier measures. A negative n means that -n measures were
// deleted.
void CTrack::ShiftMeasuresFrom(int nAt, int n, int nCount) {
    // After a deletion the places reaching into the deleted block move even when no
    // measure follows it.
    if (m_pMeasures == nullptr || (nCount <= 0 && n >= 0)) {
        return;
    }
    // INT_MAX as the reach makes the search start at measure 0, since it is not known here how far
    // anything extends.
    ShiftPlacesReachingInto(nAt, n, INT_MAX);
    if (nCount <= 0) {
        return;
    }
    CUndoManager* pUndo = GetSongUndoManager();
    // The block is limited to the array, so a count that goes past its end is harmless.
    const int nEnd = std::min(nAt + nCount, m_pMeasures->GetSize());
    for (int i = std::max(nAt, 0); i < nEnd; ++i) {
        if (CTrackMeasure* pMeasure = m_pMeasures->GetAt(i)) {
            pMeasure->ShiftMeasureIndex(pUndo, n);
        }
    }
}

void CTrack::SetMeasuresModified(int nFirst, int nLast) {
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        if (CTrackMeasure* pMeasure = m_pMeasures->GetAt(i)) {
            pMeasure->SetModified();
        }
    }
}

void CTrack::SetAllMeasuresNeedEngraving() {
    SetMeasuresNeedEngraving(0, GetMeasureCount() - 1);
}

// Both ends are limited to the measures the track has, so INT_MAX can be passed for the end. A
// track without a measure array has count 0, the loop does not run, and the null array is not
// touched.
void CTrack::SetMeasuresNeedEngraving(int nFirst, int nLast) {
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        if (CTrackMeasure* pMeasure = m_pMeasures->GetAt(i)) {
            pMeasure->SetNeedsEngraving(true, true);
        }
    }
}

// The end is not limited here as it is in SetMeasuresNeedEngraving, and missing measures are asked
// for with creation. Callers must pass a real last measure, not INT_MAX.
void CTrack::SetClefRange(CUndoManager* pUndo, int nFirst, int nLast, int nClef) {
    for (int i = std::max(nFirst, 0); i <= nLast; ++i) {
        if (CTrackMeasure* pMeasure = GetMeasure(i, pUndo, true)) {
            pMeasure->SetClef(pUndo, nClef);
        }
    }
}

// Compares only the measures that both tracks have by index; a longer track and gaps on either
// side do not count against it. Both tracks must have a measure array if the counts are above
// zero.
bool CTrack::HasCompatibleMeasures(const CTrack* pSource) const {
    const int nCount = std::min(GetMeasureCount(), pSource->GetMeasureCount());
    for (int i = 0; i < nCount; ++i) {
        const CTrackMeasure* pMine = m_pMeasures->GetAt(i);
        const CTrackMeasure* pTheirs = pSource->m_pMeasures->GetAt(i);
        if (pMine != nullptr && pTheirs != nullptr && !pMine->HasSameMeter(pTheirs)) {
            return false;
        }
    }
    return true;
}

// Limits to the larger of the track's own count and the conductor's, so that a range may go past
// this track's measures while the song still has some. With 4 own measures and 10 in the
// conductor, INT_MAX becomes 9. Without measures the answer is -1, which callers starting at 0 see
// as an empty range.
int CTrack::ClampLastMeasure(int nLast) const {
    int nCount = GetMeasureCount();
    if (const CConductor* pConductor = GetConductor()) {
        nCount = std::max(nCount, pConductor->GetMeasureCount());
    }
    return std::min(nLast, nCount - 1);
}

// ---- Events

CEventNoteOn* CTrack::AddNote(CUndoManager* pUndo, int nTime, int nPitch, int nVelocity,
                              int nOffTime, int nOffVelocity) {
    auto* pOn =
        new CEventNoteOn(pUndo, m_pEventStream, nullptr, this, nPitch, nTime, nVelocity, true);
    new CEventNoteOff(pUndo, pOn, m_pEventStream, nOffTime, true, nOffVelocity);
    return pOn;
}

// Deletes the events of pClass between the two ticks, both included, that have the given sub-kind,
// sparing pExcept. The result tells whether any was deleted. If several continuous events go,
// pValue is left with the value of the last one; if none goes, it is not written.
bool CTrack::DeleteMatchingEvents(CUndoManager* pUndo, const CRuntimeClass* pClass, int nSubKind,
                                  int nFromTick, int nToTick, int* pValue, CEvent* pExcept,
                                  CEvent* pHint) {
    if (m_pEventStream == nullptr) {
        return false;
    }
    bool bDeleted = false;
    CEvent* p = m_pEventStream->FindEventOfClassAtOrAfter(pClass, nFromTick, pHint);
    while (p != nullptr && p->GetTime() <= nToTick) {
        // The successor is looked up before the current event may be deleted.
        CEvent* pNext = p->FindNextEventOfClass(pClass);
        const auto* pContinuous = p->IsKindOf(RUNTIME_CLASS(CEventContinuous))
                                      ? static_cast<const CEventContinuous*>(p)
                                      : nullptr;
        // An event that is not continuous counts as sub-kind 0, so callers pass 0 for such
        // classes.
        const int nKind = pContinuous != nullptr ? pContinuous->GetSubType() : 0;
        if (p != pExcept && nKind == nSubKind) {
            if (pValue != nullptr && pContinuous != nullptr) {
                *pValue = pContinuous->GetValue();
            }
            p->Delete(pUndo);
            bDeleted = true;
        }
        p = pNext;
    }
    return bDeleted;
}

// ---- Setters

void CTrack::SetName(CUndoManager* pUndo, const std::string& name) {
    SaveUndoState(pUndo);
    m_strName = name;
}

void CTrack::SetShortName(CUndoManager* pUndo, const std::string& name) {
    SaveUndoState(pUndo);
    m_strShortName = name;
}

void CTrack::SetThirdName(CUndoManager* pUndo, const std::string& name) {
    SaveUndoState(pUndo);
    m_strThirdName = name;
}

// Sets the first of the three channels only; the other two belong to SetSecondaryChannels.
void CTrack::SetChannel(CUndoManager* pUndo, int nChannel) {
    SaveUndoState(pUndo);
    m_nChannel[0] = nChannel;
}

void CTrack::SetSecondaryChannels(CUndoManager* pUndo, int nSecond, int nThird) {
    SaveUndoState(pUndo);
    m_nChannel[1] = nSecond;
    m_nChannel[2] = nThird;
}

// The resolved device pointer is not touched, so the track goes on with the old device until
// ResolveDevice runs.
void CTrack::SetDeviceName(CUndoManager* pUndo, const std::string& name) {
    SaveUndoState(pUndo);
    m_strDeviceName = name;
}

void CTrack::SetStaffType(CUndoManager* pUndo, int nStaffType) {
    SaveUndoState(pUndo);
    m_nStaffType = nStaffType;
}

void CTrack::SetPlayOnly(CUndoManager* pUndo, bool bPlayOnly) {
    SaveUndoState(pUndo);
    m_bPlayOnly = bPlayOnly ? 1 : 0;
}

void CTrack::SetHideWhenEmpty(CUndoManager* pUndo, bool bHide) {
    SaveUndoState(pUndo);
    m_bHideWhenEmpty = bHide ? 1 : 0;
}

void CTrack::SetDrumSymbol(CUndoManager* pUndo, int nSymbol) {
    SaveUndoState(pUndo);
    m_nDrumSymbol = nSymbol;
}

void CTrack::SetUseDeviceDrumMap(CUndoManager* pUndo, bool bUse) {
    SaveUndoState(pUndo);
    m_bUseDeviceDrumMap = bUse ? 1 : 0;
    // The symbol is updated after the flag is stored, because UpdateDrumSymbol reads it. Switching
    // the flag off keeps the last symbol.
    UpdateDrumSymbol(pUndo);
}

void CTrack::SetMuted(CUndoManager* pUndo, bool bMuted) {
    if (CSong* pSong = GetSong()) {
        pSong->SetModified(true);
    }
    SaveUndoState(pUndo);
    m_bMuted = bMuted ? 1 : 0;
}

// Keeps the concert keys and derives new written keys from them. Going from 0 to -2, a concert C
// is now written in D.
void CTrack::SetTransposition(CUndoManager* pUndo, int nSemitones) {
    if (nSemitones == m_nTransposition) {
        return;
    }
    const int nOld = m_nTransposition;
    SaveUndoState(pUndo);
    m_nTransposition = nSemitones;
    // A change by whole octaves leaves the written key alone: from -2 to -14 the difference is 12,
    // so only the engraving is renewed.
    if ((nOld - nSemitones) % 12 != 0) {
        for (int i = 0; i < GetMeasureCount(); ++i) {
            CTrackMeasure* pMeasure = m_pMeasures->GetAt(i);
            if (pMeasure == nullptr) {
                continue;
            }
            KEYSIG key = pMeasure->GetConcertKey();
            key.Transpose(-nSemitones);
            pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, false);
        }
    }
    SetAllMeasuresNeedEngraving();
    if (CSong* pSong = GetSong()) {
        // The engraving mark goes to the measures of the whole song. The call before it still
        // matters for a track that has no song.
        pSong->InvalidateAllTrackMeasures(true, pUndo);
    }
}

// Stores the track's bank and program and, with bApply, removes sound changes that have become
// redundant. Without bApply the event stream is left as it is.
void CTrack::SetProgram(CUndoManager* pUndo, CMidiDevice* pDevice, int nBank, int nProgram,
                        bool bApply) {
    SaveUndoState(pUndo);
    m_nProgram = nProgram;
    m_nBank = nBank;
    if (!bApply) {
        return;
    }
    // With such a bank on a device that has no bank select, the sound changes are kept even if
    // they match.
    if (nBank >= 128 && pDevice != nullptr &&
        GetMidiRuntimeHooks().GetBankSelectMode(pDevice) == kMidiBankNone) {
        return;
    }
    // The sound changes that would only repeat the track's own sound go, up to the first
    // change to another sound once the music has begun.
    if (m_pEventStream == nullptr) {
        return;
    }
    bool bNoteSeen = false;
    CEvent* pNext = nullptr;
    // With program 5 on the track, the sequence change to 5, note, change to 5, change to 9,
    // change to 5 loses its first two changes. The last one stays, because after the 9 it is
    // needed to return to 5.
    for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = pNext) {
        pNext = p->GetNext();
        if (p->IsNoteOn()) {
            bNoteSeen = true;
            continue;
        }
        if (!p->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
            continue;
        }
        const auto* pChange = static_cast<CEventInstrumentSoundChange*>(p);
        if (pChange->GetKind() == CEventInstrumentSoundChange::kBankProgram &&
            pChange->GetBank() == nBank && pChange->GetProgram() == nProgram) {
            p->Delete(pUndo);
        } else if (bNoteSeen) {
            break;
        }
    }
}

void CTrack::SetPercussionOptions(CUndoManager* pUndo, bool bDrum, int nStaffType,
                                  bool bKeepPitches, int nDisplayPitch) {
    SaveUndoState(pUndo);
    m_bDrum = bDrum ? 1 : 0;
    m_bKeepPitches = bKeepPitches ? 1 : 0;
    // The drum symbol, keys and clefs are renewed only when the display pitch changes. A call that
    // changes just the staff type leaves them as they are.
    if (nDisplayPitch != m_nDisplayPitch) {
        m_nDisplayPitch = static_cast<BYTE>(nDisplayPitch);
        // The drum flag and the display pitch must be stored by now, since the lookup reads both.
        UpdateDrumSymbol(pUndo);
        SetKeySignatureInAllMeasures(pUndo, 0, ACC_NONE, false, true);
        for (int i = 0; i < GetMeasureCount(); ++i) {
            if (CTrackMeasure* pMeasure = m_pMeasures->GetAt(i)) {
                // The clef follows the nStaffType parameter, as the member is not updated until
                // after this block.
                pMeasure->SetClef(pUndo, nStaffType == 1 ? CLEF_PERCUSSION : CLEF_BASS);
            }
        }
    }
    m_nStaffType = nStaffType;
    // On staff type 1 without kept pitches, the notes of the whole stream get the display pitch.
    // Their own pitches are then gone from the track and come back only through undo.
    if (nStaffType == 1 && !bKeepPitches && m_pEventStream != nullptr) {
        for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsNoteOn()) {
                static_cast<CEventNoteOn*>(p)->SetPitch(pUndo, m_nDisplayPitch);
            }
        }
    }
}

// The drum flag is derived from the first channel, as for older files: 9 makes a drum track,
// except on the conductor.
void CTrack::ResetDrumOptions(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    m_bDrum = (m_nChannel[0] == 9 && !IsConductor()) ? 1 : 0;
    m_bKeepPitches = 0;
    m_nDisplayPitch = kNoDisplayPitch;
}

// Looks up the symbol for the display pitch in the device's drum data. It does nothing unless the
// track is a drum track that uses the device's map.
void CTrack::UpdateDrumSymbol(CUndoManager* pUndo) {
    if (!m_bDrum || !m_bUseDeviceDrumMap) {
        return;
    }
    // Starting from the default means that a missing device or program still gives a defined
    // symbol, replacing any earlier one.
    int nSymbol = kDefaultDrumSymbol;
    if (m_pDevice != nullptr) {
        const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
        // The program of the track's bank, else that bank's default patch (128).
        const CMidiProgram* pProgram = midi.FindProgram(m_pDevice, m_nBank, m_nProgram);
        if (pProgram == nullptr) {
            pProgram = midi.FindProgram(m_pDevice, m_nBank, 128);
        }
        if (pProgram != nullptr) {
            midi.FindDrumSymbol(pProgram, m_nDisplayPitch, nSymbol);
        }
    }
    SetDrumSymbol(pUndo, nSymbol);
}

// ---- Settings copies

void CTrack::CopyPlaybackSettingsFrom(CUndoManager* pUndo, const CTrack* pSource,
                                      bool bResetChannels) {
    // The state is saved here for CopySettingsFrom as well, which calls this method before
    // changing anything itself.
    SaveUndoState(pUndo);
    m_strDeviceName = pSource->m_strDeviceName;
    m_nBank = pSource->m_nBank;
    m_nProgram = pSource->m_nProgram;
    for (int i = 0; i < 3; ++i) {
        // kNoChannel leaves the copy without channels, so it does not share those of the source;
        // CSong::ConnectTracksToDevices can then assign a free one.
        m_nChannel[i] = bResetChannels ? kNoChannel : pSource->m_nChannel[i];
    }
    m_bDrum = pSource->m_bDrum;
    m_bKeepPitches = pSource->m_bKeepPitches;
    m_nDisplayPitch = pSource->m_nDisplayPitch;
    m_nDrumSymbol = pSource->m_nDrumSymbol;
    m_bUseDeviceDrumMap = pSource->m_bUseDeviceDrumMap;
}

// Adds names, staff and mute settings to the playback settings. Notes and measures are not copied.
void CTrack::CopySettingsFrom(CUndoManager* pUndo, const CTrack* pSource, bool bResetChannels) {
    CopyPlaybackSettingsFrom(pUndo, pSource, bResetChannels);
    // Only a copy within the same song gets the prefix, which tells it from its source. Two tracks
    // without a song do not count as being in the same one.
    if (GetSong() != nullptr && GetSong() == pSource->GetSong()) {
        m_strName = "Copy of " + pSource->m_strName;
        m_strShortName = "Copy of " + pSource->m_strShortName;
    } else {
        m_strName = pSource->m_strName;
        m_strShortName = pSource->m_strShortName;
    }
    m_strThirdName = pSource->m_strThirdName;
    m_nStaffType = pSource->m_nStaffType;
    m_bHideWhenEmpty = pSource->m_bHideWhenEmpty;
    m_nTransposition = pSource->m_nTransposition;
    m_bPlayOnly = pSource->m_bPlayOnly;
    m_bMuted = pSource->m_bMuted;
}

// Copies settings and music. With differing meters it returns false before anything has changed;
// with a source that has no measures it returns false after the settings have been taken over.
bool CTrack::CopyFrom(const CTrack* pSource) {
    if (!HasCompatibleMeasures(pSource)) {
        return false;
    }
    CUndoManager* pUndo = GetSongUndoManager();
    SaveUndoState(pUndo);
    m_strName = pSource->m_strName;
    m_strShortName = pSource->m_strShortName;
    m_strThirdName = pSource->m_strThirdName;
    m_nStaffType = pSource->m_nStaffType;
    m_nProgram = pSource->m_nProgram;
    std::copy(std::begin(pSource->m_nChannel), std::end(pSource->m_nChannel), m_nChannel);
    m_bPlayOnly = pSource->m_bPlayOnly;
    m_nTransposition = pSource->m_nTransposition;
    m_bDrum = pSource->m_bDrum;
    m_bKeepPitches = pSource->m_bKeepPitches;
    m_nDisplayPitch = pSource->m_nDisplayPitch;
    m_nDrumSymbol = pSource->m_nDrumSymbol;
    m_bUseDeviceDrumMap = pSource->m_bUseDeviceDrumMap;
    if (pSource->GetMeasureCount() == 0) {
        return false;
    }
    CLocation end;
    // The end location is the start of the measure after the last, so the range from the default
    // location to it covers the whole source.
    pSource->GetEndLocation(end);
    // The copy splits the source at the ends of the range and ties it again: the source
    // is left as it was.
    CopyRangeFrom(pUndo, nullptr, const_cast<CTrack*>(pSource), true, true, false, -1, CLocation(),
                  end, CLocation(), 0);
    return true;
}

// ---- Device and playback

bool CTrack::ResolveDevice(CMidiDeviceConfig* pConfig, bool bOpen) {
    if (pConfig == nullptr) {
        m_pDevice = nullptr;
        return false;
    }
    const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
    CMidiDevice* pDevice = midi.FindDevice(pConfig, m_strDeviceName);
    if (pDevice == nullptr) {
        pDevice = midi.GetDefaultOutputDevice(pConfig);
    }
    m_pDevice = pDevice;
    if (pDevice == nullptr) {
        return false;
    }
    if (!bOpen) {
        return true;
    }
    m_nPort = midi.HasPort(pConfig, pDevice) ? 1 : 0;
    m_playState.nDeviceValue = midi.GetPlaybackValue(pDevice);
    // Each channel the track has set is reserved on the device for this track, even when the
    // device has no port.
    for (int nChannel : m_nChannel) {
        if (nChannel != kNoChannel) {
            midi.ReserveChannel(pDevice, this, nChannel);
        }
    }
    return m_nPort != 0;
}

// Replaces the sound settings with the default device's name, first bank and first program. Only
// the name is stored, so ResolveDevice is still needed before the device is used.
void CTrack::AssignDevice(CMidiDeviceConfig* pConfig, bool bResetChannels) {
    SaveUndoState(GetSongUndoManager());
    m_strDeviceName.clear();
    m_nBank = 0;
    m_nProgram = 0;
    if (pConfig == nullptr) {
        // Without a configuration the channels are cleared regardless of bResetChannels.
        std::fill(std::begin(m_nChannel), std::end(m_nChannel), kNoChannel);
        return;
    }
    const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
    const CMidiDevice* pDevice = midi.GetDefaultOutputDevice(pConfig);
    if (bResetChannels) {
        std::fill(std::begin(m_nChannel), std::end(m_nChannel), kNoChannel);
    }
    if (pDevice == nullptr) {
        return;
    }
    m_strDeviceName = midi.GetDeviceName(pDevice);
    // The first bank's value (0, as set above, when the device has no bank) and its first
    // program.
    m_nBank = midi.GetFirstBankValue(pDevice);
    if (const CMidiProgram* pProgram = midi.GetFirstProgram(pDevice)) {
        m_nProgram = midi.GetProgramNumber(pProgram);
        // A name that has already been given is kept; only an unnamed track takes the name of its
        // program.
        if (m_strName.empty()) {
            m_strName = midi.GetProgramName(pProgram);
        }
    }
}

namespace {

// Resets the track's playback state (see CTrack::ResetPlaybackState) and its play state
// for the MIDI runtime.
void ResetTrackPlayback(CTrack* pTrack) {
    // This call comes first and sets the last values sent; the fields set below complete the play
    // state.
    pTrack->ResetPlaybackState();
    CTrackPlayState& state = pTrack->GetPlayState();
    state.nBankToSend = pTrack->GetBank();
    state.nProgramToSend = pTrack->GetProgram();
    state.nKeySwitchNote = 0;
    state.nAllocatedChannel = kNoChannel;
    state.nSoundingNotes = 0;
    std::fill(std::begin(state.controllerSeen), std::end(state.controllerSeen), false);
    std::fill(std::begin(state.controllerValue), std::end(state.controllerValue), 0);
    // Entry 7 is the volume controller. It is marked as seen with the track's initial volume, so
    // playback starts from that value even when the stream has no volume event.
    state.controllerSeen[7] = true;
    state.controllerValue[7] = pTrack->GetInitialVolume(nullptr, nullptr);
    state.chasedParameters.clear();
    state.nPitchBend = 0;
}

} // namespace

bool CTrack::PrepareForPlayback(CUndoManager*, CMidiDeviceConfig* pConfig) {
    // The play state is replaced before the device is resolved, because ResolveDevice stores the
    // device's playback value in it and a later reset would lose that value.
    m_playState = CTrackPlayState();
    ResetTrackPlayback(this);
    if (!ResolveDevice(pConfig, true)) {
        return false;
    }
    // The channel is claimed only once the device has proved to have a port; without one the
    // method has already returned false.
    if (m_nChannel[0] != kNoChannel) {
        GetMidiRuntimeHooks().ClaimTrackChannel(this, m_nChannel[0]);
    }
    return true;
}

void CTrack::EnsureBank(CUndoManager* pUndo, CMidiDeviceConfig* pConfig) {
    const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
    if (!ResolveDevice(pConfig, false)) {
        if (pConfig != nullptr && midi.GetDefaultOutputDevice(pConfig) != nullptr) {
            SetDeviceName(pUndo, midi.GetDeviceName(midi.GetDefaultOutputDevice(pConfig)));
        }
    }
    // If the device lacks the track's bank, the device's first bank is taken and the program
    // number kept. SetProgram with true also removes sound changes that would repeat the new
    // sound.
    if (m_pDevice != nullptr && !midi.HasBank(m_pDevice, m_nBank)) {
        SetProgram(pUndo, m_pDevice, midi.GetFirstBankValue(m_pDevice), m_nProgram, true);
    }
}

void CTrack::UseDrumChannel(CUndoManager* pUndo, CMidiDeviceConfig* pConfig) {
    if (!ResolveDevice(pConfig, false)) {
        EnsureBank(pUndo, pConfig);
    }
    if (m_pDevice == nullptr) {
        return;
    }
    // The runtime is given the current channel along with the device. An unchanged answer is not
    // stored, which avoids an undo state without a change.
    const int nChannel = GetMidiRuntimeHooks().GetDrumChannel(m_pDevice, m_nChannel[0]);
    if (nChannel != m_nChannel[0]) {
        SetChannel(pUndo, nChannel);
    }
}

// Sets the values taken as last sent to the track's own bank and program, and reads the current
// volume from the event stream.
void CTrack::ResetPlaybackState() {
    m_nChannelOverride = -1;
    m_nPlaybackStateA = 0;
    m_playState.nLastBankSent = m_nBank;
    m_playState.nLastProgramSent = m_nProgram;
    m_playState.ClearNoteOffs();
    m_playState.nCurrentVolume = GetInitialVolume(nullptr, nullptr);
}

// ---- Initial controllers

int CTrack::GetInitialController(int nController, int nDefault, bool* pExists,
                                 bool* pConstant) const {
    // Walks the stream for the first event of the controller and then on, to see whether its value
    // ever changes. Volume 100 at tick 0, 100 at 9000 and 80 at 12000 give 100, existing but not
    // constant. If there is no such event, the default is returned and constant stays true.
    int nValue = nDefault;
    bool bExists = false;
    bool bConstant = true;
    if (m_pEventStream != nullptr) {
        for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsExactly(RUNTIME_CLASS(CEventControlChange))) {
                continue;
            }
            const auto* pControl = static_cast<const CEventControlChange*>(p);
            if (pControl->m_nController != nController) {
                continue;
            }
            if (!bExists) {
                // A first event later than the limit is not initial, so the default stands. The
                // limit applies to the first event only; later ones still count for constancy.
                if (p->GetTime() > kInitialControllerLimit) {
                    break;
                }
                bExists = true;
                nValue = pControl->m_nValue;
            } else if (pControl->m_nValue != nValue) {
                bConstant = false;
                break;
            }
        }
    }
    if (pExists != nullptr) {
        *pExists = bExists;
    }
    if (pConstant != nullptr) {
        *pConstant = bConstant;
    }
    return nValue;
}

int CTrack::GetInitialVolume(bool* pExists, bool* pConstant) const {
    return GetInitialController(kVolumeController, 96, pExists, pConstant);
}

int CTrack::GetInitialPan(bool* pExists, bool* pConstant) const {
    return GetInitialController(kPanController, 64, pExists, pConstant);
}

// Leaves exactly one event of the controller at tick 0: the first gets the new value, any others
// there are deleted, and one is added if there was none. Events at later ticks stay, so the value
// holds only until the next of them. The stream must exist.
void CTrack::SetInitialController(CUndoManager* pUndo, int nController, int nValue) {
    CEventControlChange* pFirst = nullptr;
    for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr && p->GetTime() <= 0;) {
        CEvent* pNext = p->GetNext();
        if (p->GetTime() == 0 && p->IsExactly(RUNTIME_CLASS(CEventControlChange)) &&
            static_cast<CEventControlChange*>(p)->m_nController == nController) {
            if (pFirst == nullptr) {
                pFirst = static_cast<CEventControlChange*>(p);
                pFirst->SetValue(pUndo, nValue);
            } else {
                p->Delete(pUndo);
            }
        }
        p = pNext;
    }
    if (pFirst == nullptr) {
        new CEventControlChange(pUndo, m_pEventStream, 0, nController, nValue, false);
    }
}

void CTrack::SetInitialVolume(CUndoManager* pUndo, int nValue) {
    SetInitialController(pUndo, kVolumeController, nValue);
}

void CTrack::SetInitialPan(CUndoManager* pUndo, int nValue) {
    SetInitialController(pUndo, kPanController, nValue);
}

// Makes sure that volume or pan has an event at tick 0; other controllers are ignored. If the
// first event stands later, its value is copied to the start: a first pan of 30 at tick 960 gives
// another 30 at tick 0. Only without any event is the default used.
void CTrack::AddInitialControllerEvent(CUndoManager* pUndo, int nController) {
    int nDefault = 0;
    if (nController == kVolumeController) {
        nDefault = 96;
    } else if (nController == kPanController) {
        nDefault = 63;
    } else {
        return;
    }
    const CEventControlChange* pFound = nullptr;
    for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsExactly(RUNTIME_CLASS(CEventControlChange)) &&
            static_cast<CEventControlChange*>(p)->m_nController == nController) {
            pFound = static_cast<CEventControlChange*>(p);
            break;
        }
    }
    if (pFound != nullptr && pFound->GetTime() == 0) {
        return;
    }
    const int nValue = pFound != nullptr ? pFound->m_nValue : nDefault;
    new CEventControlChange(pUndo, m_pEventStream, 0, nController, nValue, false);
}

void CTrack::AddInitialControllerEvents(CUndoManager* pUndo) {
    AddInitialControllerEvent(pUndo, kPanController);
    AddInitialControllerEvent(pUndo, kVolumeController);
}

// ---- Keys

void CTrack::SetKeySignatureInAllMeasures(CUndoManager* pUndo, int nAccidentals, int nKind,
                                          bool bMarkChanges, bool bConcert) {
    // The given key is a concert key in either case. With bConcert false it is first moved against
    // the transposition and stored as the written key: C on a track with -2 is written as D.
    KEYSIG key(nAccidentals, nKind);
    if (!bConcert) {
        key.Transpose(-m_nTransposition);
    }
    const int nCount = GetMeasureCount();
    for (int i = 0; i < nCount; ++i) {
        CTrackMeasure* pMeasure = GetMeasure(i, pUndo, false);
        QV_ASSERT(pMeasure != nullptr);
        pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, bConcert);
        // The first measure has no key before it to differ from, so its flag is cleared even when
        // changes are marked.
        pMeasure->SetKeyFlag(pUndo, bMarkChanges && i > 0 ? 1 : 0);
    }
    SetAllMeasuresNeedEngraving();
}

// Exchanges one key for another inside the range and leaves measures in other keys alone.
void CTrack::ReplaceKeyInRange(CUndoManager* pUndo, const KEYSIG& oldKey, const KEYSIG& newKey,
                               int nFirst, int nLast, bool bMarkNext) {
    nLast = ClampLastMeasure(nLast);
    if (nFirst > nLast) {
        return;
    }
    if (nFirst > 0) {
        // The result is not used; the call is made so that the measure before the range is created
        // if it is missing.
        GetMeasure(nFirst - 1, pUndo, true);
    }
    const CSong* pSong = GetSong();
    const CStaffArrangement* pArrangement =
        pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    // The comparison uses the key the reader sees: the concert key when the arrangement shows
    // concert pitch, else the written one. The new key is stored on the same side.
    const bool bConcert = pArrangement != nullptr && pArrangement->IsConcertPitch();
    int nLastChanged = -1;
    for (int i = nFirst; i <= nLast; ++i) {
        CTrackMeasure* pMeasure = GetMeasure(i, pUndo, true);
        const KEYSIG& shown = bConcert ? pMeasure->GetConcertKey() : pMeasure->GetWrittenKey();
        if (shown == oldKey) {
            pMeasure->SetKey(pUndo, newKey.m_nAccidentals, newKey.m_nKind, bConcert);
            nLastChanged = i;
        }
    }
    // The first measure's flag is set or cleared whether or not its own key was replaced.
    GetMeasure(nFirst, pUndo, true)->SetKeyFlag(pUndo, bMarkNext ? 1 : 0);
    if (bMarkNext && nLastChanged >= 0) {
        // The second flag follows the last measure that really changed, not the end of the range:
        // if in 2 to 8 only 2 to 5 had the old key, it goes to 6.
        if (CTrackMeasure* pAfter = GetMeasure(nLastChanged + 1, pUndo, false)) {
            pAfter->SetKeyFlag(pUndo, 1);
        }
    }
}

// Stores the key as given, without transposing it, on the side that bConcert names. nFirst must
// not be negative, because the measures are used unchecked; nLast may lie past the end. With
// bMarkChange the range 3 to 6 sets the flag in 3 and, if that measure exists, in 7.
void CTrack::SetKeySignatureRange(int nFirst, int nLast, int nAccidentals, int nKind, bool bConcert,
                                  bool bMarkChange) {
    CUndoManager* pUndo = GetSongUndoManager();
    nLast = ClampLastMeasure(nLast);
    if (nFirst > nLast) {
        return;
    }
    for (int i = nFirst; i <= nLast; ++i) {
        GetMeasure(i, pUndo, true)->SetKey(pUndo, nAccidentals, nKind, bConcert);
    }
    GetMeasure(nFirst, pUndo, true)->SetKeyFlag(pUndo, bMarkChange ? 1 : 0);
    if (bMarkChange) {
        if (CTrackMeasure* pAfter = GetMeasure(nLast + 1, pUndo, false)) {
            pAfter->SetKeyFlag(pUndo, 1);
        }
    }
}

// Finds the value in force at a location: the last event of the class at or before its tick. With
// matching values 40 at tick 0 and 70 at 480, a location at 600 gives 70 and one at 200 gives 40.
// pClass must be a kind of CEventContinuous, since matching events are cast to it.
void CTrack::PrepareEventLane(const CRuntimeClass* pClass, int nKey, const CLocation& location,
                              int nPitch) {
    // The results are cleared first, so an early return or a search without a match does not leave
    // the event of an earlier call behind.
    m_pLaneEvent = nullptr;
    m_nLaneValue = 0;
    CConductor* pConductor = GetConductor();
    if (m_pEventStream == nullptr || pConductor == nullptr) {
        return;
    }
    const int nTick = pConductor->GetAbsoluteTicks(location);
    const bool bTempo = pClass == RUNTIME_CLASS(CEventTempo);
    for (CEvent* e = m_pEventStream->GetFirst(); e != nullptr && e->GetTime() <= nTick;
         e = e->GetNext()) {
        if (e->GetRuntimeClass() != pClass) {
            continue;
        }
        const auto* pEvent = static_cast<const CEventContinuous*>(e);
        // Tempo events are matched by their class alone; the other classes must also fit the key
        // and pitch asked for.
        if (!bTempo && !pEvent->MatchesGraphKind(CGraphKind{pClass, nKey, nPitch})) {
            continue;
        }
        // The search does not stop at a match, because a later event that is still within the tick
        // replaces it.
        m_pLaneEvent = e;
        m_nLaneValue = pEvent->GetValue();
    }
}

} // namespace QV
