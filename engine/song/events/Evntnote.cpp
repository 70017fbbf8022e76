/*
 * Represents a note as two linked events: a note-on with pitch and velocity, and a note-off that
 * marks the release and takes its pitch from the note-on. PairWith and the note-off constructor
 * make the links, and the Delete methods undo them. In playback the note-on also queues its
 * release, unless the notation head holds it; a tick kept per pitch in the track's play state
 * stops the note-off from queueing it again. Event-list edits run inside song transactions. Work
 * notes are scratch objects for times in milliseconds, made on demand and owned by their note-on.
 */
#include "engine/song/events/Evntnote.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/runtime/SmallBlocks.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdio>
#include <string>

namespace QV {

namespace {

// Whether the head that shows a note sends the note's release itself; without the
// notation tree there is no head, and the note sends its own.
bool HeadHoldsRelease(const CNotation* pHead) {
    const auto holdsRelease = GetEngineHooks().noteHeadHoldsRelease;
    return pHead != nullptr && holdsRelease != nullptr && holdsRelease(pHead);
}

std::string Format2(const char* format, int a, int b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

constexpr const char* kVelocityMessage =
    "Execting: 'velocity,velocity' for the note-on and note-off velocities (loudness), "
    "separate by a comma.  The velocity values must be between 0 and 127.";

// Two velocities separated by a comma: hexadecimal (every 'h' and 'H' removed first) in
// display mode 1, decimal otherwise; each 0 to 127.
bool ParseVelocities(const char* text, int nDisplayMode, int& nOn, int& nOff) {
    std::string s = text != nullptr ? text : "";
    int n = 0;
    if (nDisplayMode == 1) {
        std::string stripped;
        // Dropping the suffix letters leaves plain hexadecimal: "40h,7Fh" becomes "40,7F" and
        // gives 64 and 127. The outputs are written after both range checks pass, so a failure
        // leaves them alone.
        for (char c : s) {
            if (c != 'h' && c != 'H') {
                stripped += c;
            }
        }
        int a = 0;
        int b = 0;
        n = ScanListNumbers(stripped.c_str(), ',', true, a, b);
        if (n != 2 || a < 0 || a > 127 || b < 0 || b > 127) {
            return false;
        }
        nOn = a;
        nOff = b;
        return true;
    }
    int a = -1;
    int b = -1;
    const char* p = ReadNumber(s.c_str(), NumberSyntax::decimal, a);
    // Counts the numbers found: 0 when the first is missing, 1 when no comma and second number
    // follow it directly, 2 when both are there. "80,64" counts 2, "80" counts 1 and is refused.
    n = p == nullptr ? 0 : *p == ',' && ReadNumber(p + 1, NumberSyntax::decimal, b) ? 2 : 1;
    if (n != 2 || a < 0 || a > 127 || b < 0 || b > 127) {
        return false;
    }
    nOn = a;
    nOff = b;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CEventNoteOn

IMPLEMENT_SERIAL(CEventNoteOn, CEventOneToManyEngrave, 513 | VERSIONABLE_SCHEMA)

CEventNoteOn::CEventNoteOn() = default;

// Pitch and velocity are cut to a byte unchecked, so 300 would be kept as 44; callers have to hold
// the range. No note-off is linked here. One must be, through PairWith or the CEventNoteOff
// constructor, before GetDuration, SetReleaseTime or playback, which assert it.
CEventNoteOn::CEventNoteOn(CUndoManager* pUndo, CEventStream* pStream,
                           CEngraveManyToOneEvent* pEngrave, CTrack* pTrack, int nPitch, int nTime,
                           int nVelocity, bool bAppend)
    : CEventOneToManyEngrave(pUndo, nTime, pEngrave), CEventNoteOnUndoState{
                                                          .m_pTrack = pTrack,
                                                          .m_nPitch = static_cast<BYTE>(nPitch),
                                                          .m_nVelocity =
                                                              static_cast<BYTE>(nVelocity)} {
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

CEventNoteOn::~CEventNoteOn() {
    // The work note's destructor writes back to m_pWorkNote, which still exists while this body
    // runs.
    delete m_pWorkNote;
}

void CEventNoteOn::Serialize(CArchive& ar) {
    // Taken before the base class and the pointers below are read, so that it is the schema of
    // this object and not of one loaded on the way.
    const UINT nSchema = ar.GetObjectSchema();
    CEventOneToManyEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pTrack;
        ar << m_pNoteOff;
        ar << m_nPitch;
        ar << m_nVelocity;
        return;
    }
    ar >> m_pTrack;
    ar >> m_pNoteOff;
    ar >> m_nPitch;
    // Older objects hold two more bytes between pitch and velocity. Without this read the velocity
    // would take the first of them and the rest of the archive would be out of step.
    if (nSchema < 453) {
        BYTE skipped[2];
        ar.Read(skipped, 2);
    }
    ar >> m_nVelocity;
}

bool CEventNoteOn::IsSameAs(const CEvent* pOther) const {
    // Pitch alone decides; time, velocity and track do not count. CEventNoteOff::IsSameAs rests on
    // this test too.
    return pOther->IsNoteOn() && static_cast<const CEventNoteOn*>(pOther)->m_nPitch == m_nPitch;
}

CEvent* CEventNoteOn::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    // The copy belongs to the track of the stream it goes into, not to the source's track. It has
    // neither engraving nor note-off, and a cloned note-off comes without a note-on, so whoever
    // clones both must pair them.
    CTrack* pTrack = pStream != nullptr ? pStream->GetTrack() : nullptr;
    auto* pCopy = new CEventNoteOn(pUndo, pStream, nullptr, pTrack, m_nPitch, m_nTime + nTickOffset,
                                   m_nVelocity, true);
    // In a drum track of this staff type the copied pitch gives way to the track's display pitch,
    // whatever the source note had.
    if (pTrack != nullptr && pTrack->IsDrum() && pTrack->GetStaffType() == 1) {
        pCopy->SetPitch(pUndo, pTrack->GetDisplayPitch());
    }
    return pCopy;
}

void CEventNoteOn::Delete(CUndoManager* pUndo) {
    // The note-off goes first. Its Delete saves this event's undo state and clears m_pNoteOff, so
    // no link to a deleted event is left when the base class takes over.
    if (m_pNoteOff != nullptr) {
        m_pNoteOff->Delete(pUndo);
    }
    CEventOneToManyEngrave::Delete(pUndo);
}

void CEventNoteOn::RemoveFromStream(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    // Only this side of the link is cut; the note-off still points here. CEventNoteOff::Delete
    // allows for that by checking that the link runs both ways.
    m_pNoteOff = nullptr;
    CEvent::RemoveFromStream(pUndo);
}

CEngraveNote* CEventNoteOn::GetEngraveNote() const {
    if (m_pFirstEngrave == nullptr) {
        return nullptr;
    }
    QV_ASSERT(m_pFirstEngrave->IsNote());
    return static_cast<CEngraveNote*>(m_pFirstEngrave);
}

CNotation* CEventNoteOn::GetNotationObject() const {
    const CEngraveNote* pNote = GetEngraveNote();
    return pNote != nullptr ? pNote->GetNotationObject() : nullptr;
}

bool CEventNoteOn::IsInMeasure(int nMeasure) const {
    const CEngraveNote* pNote = GetEngraveNote();
    // A note without engraving is in no measure, even when its tick falls inside one.
    return pNote != nullptr && pNote->GetLocation().m_nMeasure == nMeasure;
}

void CEventNoteOn::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                      int nChannel) {
    // MIDI reads a note-on of velocity 0 as a release, so such a note is silent. The note-off
    // makes the same test and queues nothing either.
    if (m_nVelocity == 0) {
        return;
    }
    const CEngraveNote* pNote = GetEngraveNote();
    const DWORD dwExtra = pNote != nullptr ? pNote->GetPlaybackWord() : 0;
    // The status byte joins 0x90 with the low four bits of the channel: channel 2 gives 0x92.
    pContext->AddMidiEvent(pTrack, m_nTime + nTickOffset, this,
                           PackMidiMessage(0x90 | (nChannel & 15), m_nPitch, m_nVelocity), dwExtra);
    // The release is queued here and not left to the note-off's own turn, because
    // CEventNoteOff::AddToPlaybackQueue returns early for a note without engraving. For an
    // engraved note the second attempt is dropped in QueueRelease.
    if (!HeadHoldsRelease(GetNotationObject())) {
        QV_ASSERT(m_pNoteOff != nullptr);
        m_pNoteOff->QueueRelease(pTrack, nTickOffset, pContext, nChannel);
    }
    // The sound is queued by now; what follows concerns highlighting alone, so leaving early does
    // not silence the note.
    if (pTrack == nullptr || !pTrack->IsHighlighting() || pNote == nullptr) {
        return;
    }
    // Without the notation tree there are no heads to light.
    CNoteHead* pNoteHead = pNote->GetNoteHead();
    const EngineHooks& hooks = GetEngineHooks();
    int nStart = m_nTime;
    int nEnd = GetReleaseTime();
    if (pNoteHead == nullptr || hooks.noteHeadHighlightRange == nullptr ||
        !hooks.noteHeadHighlightRange(pNoteHead, nStart, nEnd)) {
        return;
    }
    CNotation* pHead = hooks.notationFromNoteHead(pNoteHead);
    // The offset is added after the hook has seen the times, so the hook works with ticks as the
    // events store them.
    pContext->AddHighlight(nStart + nTickOffset, pTrack, pHead, true);
    pContext->AddHighlight(nEnd + nTickOffset, pTrack, pHead, false);
}

void CEventNoteOn::WriteMidi(CMidiFile* pFile, int nChannel) const {
    pFile->WriteNoteOn(m_nTime, nChannel, m_nPitch, m_nVelocity);
}

bool CEventNoteOn::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kNotes);
}

bool CEventNoteOn::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                               int nCallerWord2, std::string& text, COLORREF* pBackground) const {
    // Column 0 keeps the background the caller had.
    if (nColumn != 0 && pBackground != nullptr) {
        *pBackground = bHighlight ? RGB(196, 218, 255) : RGB(224, 248, 255);
    }
    const bool bHex = nDisplayMode == 1;
    char buffer[96];
    switch (nColumn) {
    case 4:
        text = "Note";
        return true;
    case 5:
        text = bHex ? "Pitch (mid-C=3Ch)" : "Pitch (mid-C=60) ";
        return true;
    case 6:
        std::snprintf(buffer, sizeof buffer, bHex ? "%Xh (%s)" : "%i (%s)", m_nPitch,
                      GetPitchName(m_nPitch, false).c_str());
        text = buffer;
        return true;
    case 7:
        text = bHex ? "Vel On,Off (0-7Fh) " : "Vel On,Off (0-127) ";
        return true;
    case 8:
        // Velocities 100 and 64 show as "100, 64" in decimal and "64h, 40h" in hexadecimal. A note
        // without a note-off shows 64 for its release.
        text = Format2(bHex ? "%Xh, %Xh" : "%i, %i", m_nVelocity, GetReleaseVelocity());
        return true;
    case 9:
        text = "Note Off ";
        return true;
    case 10: {
        const CTrack* pTrack = GetTrack();
        const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
        if (pConductor == nullptr) {
            return false;
        }
        CLocation location;
        pConductor->TicksToLocation(GetReleaseTime(), location);
        pConductor->FormatLocation(text, location, "%i / %i / %i");
        return true;
    }
    default:
        return CEventOneToManyEngrave::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1,
                                                   nCallerWord2, text, pBackground);
    }
}

bool CEventNoteOn::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                                   int nCallerWord, const char* text, std::string& error) {
    switch (nColumn) {
    case 4:
        // Leaving the field empty counts as no change, not as an error.
        if (text == nullptr || *text == '\0') {
            return true;
        }
        error = "The event type of a note cannot be changed.  You can insert a new event at the "
                "same location as the note by clicking the Ins button.";
        return false;
    case 6: {
        int nPitch = m_nPitch;
        if (!ParsePitchInput(nPitch, m_nPitch, nDisplayMode == 1 ? 1 : 0, text, error)) {
            return false;
        }
        // A MIDI pitch is 7 bits: a larger number would be stored cut to a byte.
        if (nPitch > 127) {
            error = "The pitch must be between 0 and 127.";
            return false;
        }
        if (pSong == nullptr) {
            return false;
        }
        pSong->BeginTransaction("Set Pitch", 0);
        // An engraved note has its pitch changed through the engraving, and this method does not
        // set m_nPitch itself in that case.
        if (CEngraveNote* pNote = GetEngraveNote()) {
            pNote->SetPitch(pUndo, nPitch);
        } else {
            // A note without engraving takes the pitch itself.
            SetPitch(pUndo, nPitch);
        }
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    case 8: {
        int nOn = 0;
        int nOff = 0;
        if (!ParseVelocities(text, nDisplayMode, nOn, nOff) || pSong == nullptr) {
            error = kVelocityMessage;
            return false;
        }
        pSong->BeginTransaction("Set Note Velocity", 0);
        SetVelocity(pUndo, nOn);
        SetReleaseVelocity(pUndo, nOff);
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    case 10: {
        int nTick = 0;
        if (!ParseListLocation(pSong, text, nTick, error)) {
            return false;
        }
        // A note has to last at least one tick: for a start at 480, a release at 480 is refused
        // and 481 is accepted.
        if (nTick <= m_nTime) {
            error = "Cannot move end of note before beginning of note.";
            return false;
        }
        pSong->BeginTransaction("Move Note-Off", 0);
        // Asks for reordering, since the new tick can carry the note-off past other events in the
        // stream.
        SetReleaseTime(pUndo, nTick, true);
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    default:
        return CEventOneToManyEngrave::SetFromListText(pSong, pUndo, nColumn, nDisplayMode,
                                                       nCallerWord, text, error);
    }
}

IMPLEMENT_UNDO_STATE(CEventNoteOn, CEventOneToManyEngrave, CEventNoteOnUndoSnapshot)

CWorkNote* CEventNoteOn::GetWorkNote() {
    if (m_pWorkNote == nullptr) {
        // The result is not lost: the CWorkNote constructor stores itself in m_pWorkNote, which is
        // returned below.
        new CWorkNote(this);
    }
    return m_pWorkNote;
}

void CEventNoteOn::DeleteWorkNote() {
    // The pointer needs no reset here because the work note's destructor clears it. A second call
    // deletes null, which does nothing, and the next GetWorkNote makes a new object.
    delete m_pWorkNote;
}

int CEventNoteOn::GetWorkStartMs() {
    // Even this getter makes a work note when there is none, so merely asking for a time allocates
    // one.
    return GetWorkNote()->m_nFirstMs;
}
void CEventNoteOn::SetWorkStartMs(int nMs) {
    GetWorkNote()->m_nFirstMs = nMs;
}
int CEventNoteOn::GetWorkEndMs() {
    return GetWorkNote()->m_nSecondMs;
}
// Sets the end time despite its general name: GetWorkEndMs returns this value.
void CEventNoteOn::SetTimeMs(int nMs) {
    GetWorkNote()->m_nSecondMs = nMs;
}

void CEventNoteOn::SetPitch(CUndoManager* pUndo, int nPitch) {
    SaveUndoState(pUndo);
    m_nPitch = static_cast<BYTE>(nPitch);
}

void CEventNoteOn::SetVelocity(CUndoManager* pUndo, int nVelocity) {
    SaveUndoState(pUndo);
    m_nVelocity = static_cast<BYTE>(nVelocity);
}

// With bReposition the event is moved through Reposition. Without it the tick is set with no
// reordering asked for, and the caller answers for the order of the stream.
void CEventNoteOn::SetStartTime(CUndoManager* pUndo, int nTick, bool bReposition) {
    if (bReposition) {
        Reposition(pUndo, nTick);
    } else {
        SetTime(pUndo, nTick, false);
    }
}

// Needs a paired note-off, as do GetNoteOffTime, GetDuration and SetReleaseVelocity. For a note
// that may be unpaired, GetReleaseTime, GetDurationOrZero and GetReleaseVelocity supply a
// substitute value.
void CEventNoteOn::SetReleaseTime(CUndoManager* pUndo, int nTick, bool bReorder) {
    QV_ASSERT(m_pNoteOff != nullptr);
    m_pNoteOff->SetTime(pUndo, nTick, bReorder);
}

int CEventNoteOn::GetReleaseTime() const {
    // An unpaired note counts as one tick long here, so a start at 480 gives 481, whereas
    // GetDurationOrZero reports 0 for the same note.
    return m_pNoteOff != nullptr ? m_pNoteOff->m_nTime : m_nTime + 1;
}

int CEventNoteOn::GetNoteOffTime() const {
    QV_ASSERT(m_pNoteOff != nullptr);
    return m_pNoteOff->m_nTime;
}

int CEventNoteOn::GetDuration() const {
    QV_ASSERT(m_pNoteOff != nullptr);
    return m_pNoteOff->m_nTime - m_nTime;
}

int CEventNoteOn::GetDurationOrZero() const {
    return m_pNoteOff != nullptr ? m_pNoteOff->m_nTime - m_nTime : 0;
}

void CEventNoteOn::SetReleaseVelocity(CUndoManager* pUndo, int nVelocity) {
    QV_ASSERT(m_pNoteOff != nullptr);
    m_pNoteOff->SetVelocity(pUndo, nVelocity);
}

int CEventNoteOn::GetReleaseVelocity() const {
    return m_pNoteOff != nullptr ? m_pNoteOff->m_nVelocity : 64;
}

// Sets both directions of the link but saves no undo state, and earlier partners of either event
// keep their old pointers. It therefore suits events that are not yet paired, such as fresh
// clones.
void CEventNoteOn::PairWith(CEventNoteOff* pNoteOff) {
    m_pNoteOff = pNoteOff;
    pNoteOff->m_pNoteOn = this;
}

// ---------------------------------------------------------------------------------------
// CEventNoteOff

IMPLEMENT_SERIAL(CEventNoteOff, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventNoteOff::CEventNoteOff() = default;

CEventNoteOff::CEventNoteOff(CUndoManager* pUndo, CEventNoteOn* pNoteOn, CEventStream* pStream,
                             int nTime, bool bAppend, int nVelocity)
    : CEvent(pUndo, nTime), CEventNoteOffUndoState{.m_pNoteOn = pNoteOn,
                                                   .m_nVelocity = static_cast<BYTE>(nVelocity)} {
    // The note-on is linked before the insertion, so a listener to the notification finds the pair
    // complete. No undo state is saved for the note-on.
    if (pNoteOn != nullptr) {
        pNoteOn->m_pNoteOff = this;
    }
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventNoteOff::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pNoteOn;
        ar << m_nVelocity;
    } else {
        ar >> m_pNoteOn;
        ar >> m_nVelocity;
    }
}

void CEventNoteOff::Delete(CUndoManager* pUndo) {
    // The note-on may have let go of this event or been given another note-off, and that newer
    // link must stay. Undo state is saved before the cut so that undo can restore the pair.
    if (m_pNoteOn != nullptr && m_pNoteOn->m_pNoteOff == this) {
        m_pNoteOn->SaveUndoState(pUndo);
        m_pNoteOn->m_pNoteOff = nullptr;
    }
    CEvent::Delete(pUndo);
}

bool CEventNoteOff::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsNoteOff()) {
        return false;
    }
    const auto* pOff = static_cast<const CEventNoteOff*>(pOther);
    // Two note-offs match when their note-ons have the same pitch. One without a note-on matches
    // nothing, not even itself.
    return m_pNoteOn != nullptr && pOff->m_pNoteOn != nullptr &&
           m_pNoteOn->IsSameAs(pOff->m_pNoteOn);
}

CEvent* CEventNoteOff::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    // Passing the original's note-on would make the constructor redirect its link to the copy, so
    // the copy starts unpaired.
    return new CEventNoteOff(pUndo, nullptr, pStream, m_nTime + nTickOffset, true, m_nVelocity);
}

void CEventNoteOff::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                       int nChannel) {
    if (m_pNoteOn == nullptr || m_pNoteOn->GetVelocity() == 0) {
        return;
    }
    const CEngraveNote* pNote = m_pNoteOn->GetEngraveNote();
    if (pNote == nullptr) {
        return;
    }
    if (HeadHoldsRelease(pNote->GetNotationObject())) {
        return;
    }
    QueueRelease(pTrack, nTickOffset, pContext, nChannel);
}

void CEventNoteOff::QueueRelease(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                 int nChannel) {
    // Without a note-on there is no pitch to release.
    if (m_pNoteOn == nullptr) {
        return;
    }
    const int nPitch = m_pNoteOn->GetPitch();
    // The pitch is a byte and could be as high as 255; anything from 128 up shares slot 0, so the
    // index stays below 128.
    const int nIndex = nPitch < 128 ? nPitch : 0;
    const int nTick = m_nTime + nTickOffset;
    // The play state keeps the tick of the pitch's last queued release (not the queue
    // entry, which the playback thread may already have sent and freed).
    int& nLastTick = pTrack->GetPlayState().noteOffTick[nIndex];
    // A negative tick means that no release is recorded for this pitch. With a release of pitch 60
    // queued at 960, another at 960 or 900 is dropped, while one at 1000 goes out and becomes the
    // new mark.
    if (nLastTick >= 0 && nLastTick >= nTick) {
        return;
    }
    pContext->AddMidiEvent(pTrack, nTick, this,
                           PackMidiMessage(0x80 | (nChannel & 15), nPitch, m_nVelocity), 3);
    nLastTick = nTick;
}

void CEventNoteOff::WriteMidi(CMidiFile* pFile, int nChannel) const {
    if (m_pNoteOn == nullptr) {
        return;
    }
    pFile->WriteNoteOff(m_nTime, nChannel, m_pNoteOn->GetPitch(), m_nVelocity);
}

bool CEventNoteOff::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kNotes);
}

void CEventNoteOff::SetVelocity(CUndoManager* pUndo, int nVelocity) {
    SaveUndoState(pUndo);
    m_nVelocity = static_cast<BYTE>(nVelocity);
}

IMPLEMENT_UNDO_STATE(CEventNoteOff, CEvent, CEventNoteOffUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CWorkNote

IMPLEMENT_DYNAMIC(CWorkNote, CObject)

CWorkNote::CWorkNote(CEventNoteOn* pNoteOn) : m_pNoteOn(pNoteOn) {
    if (pNoteOn != nullptr) {
        pNoteOn->m_pWorkNote = this;
    }
}

// Work notes come from a block store, and operator delete returns them to that same store with
// their size. The two operators must be changed together.
void* CWorkNote::operator new(std::size_t nSize) {
    return AllocateFromStore(WorkNoteBlockStore(), nSize);
}

void CWorkNote::operator delete(void* p, std::size_t nSize) noexcept {
    FreeToStore(WorkNoteBlockStore(), p, nSize);
}

CWorkNote::~CWorkNote() {
    // Clears the link if it still leads here. Should another work note have taken its place,
    // deleting this one must not unhook the newer.
    if (m_pNoteOn != nullptr && m_pNoteOn->m_pWorkNote == this) {
        m_pNoteOn->m_pWorkNote = nullptr;
    }
}

} // namespace QV
