/*
 * Supplies the default behaviour of track events and the undoable changes to their time, stream
 * and engraving chain. Many queries simply answer no or nothing here, and derived classes override
 * the ones that apply to them. Setters call SaveUndoState before they store, since the snapshot
 * has to hold the old values. A text typed into the event list goes from SetFromListText to
 * SetBaseFromListText, which checks it, opens a song transaction and then moves the event or
 * changes its type. A move that would break the tick order takes the event out of its CEventStream
 * and inserts it again near a hint.
 */
#include "engine/song/events/Event.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/SmallBlocks.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <cstdint>
#include <cstdio>

namespace QV {

// ---------------------------------------------------------------------------------------
// CEvent

IMPLEMENT_SERIAL(CEvent, CObject, 513 | VERSIONABLE_SCHEMA)

CEvent::CEvent() = default;

// The stream and both links start as null, so the event stands alone until a stream takes it in.
CEvent::CEvent(CUndoManager* pUndo, int nTime)
    : CUndoObj(pUndo), CEventUndoState{.m_nTime = nTime} {}

CEvent::~CEvent() = default;

// Derived classes inherit this operator, so nSize is the size of the class being created and may
// be larger than CEvent.
void* CEvent::operator new(std::size_t nSize) {
    return AllocateFromStore(EventBlockStore(), nSize);
}

// The destructor is virtual, so nSize is the size of the real class even when the event is deleted
// through a CEvent pointer. The block therefore goes back under the size it was allocated with.
void CEvent::operator delete(void* p, std::size_t nSize) noexcept {
    FreeToStore(EventBlockStore(), p, nSize);
}

// The time goes through a 32-bit integer in both directions, which fixes its width in the file.
// The links to the neighbours are not part of this record.
void CEvent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pStream;
        ar << static_cast<std::int32_t>(m_nTime);
    } else {
        ar >> m_pStream;
        std::int32_t nTime = 0;
        ar >> nTime;
        m_nTime = nTime;
    }
}

bool CEvent::IsSameAs(const CEvent*) const {
    return false;
}

// A class whose events can be copied must override this; the base has no content of its own to
// copy.
CEvent* CEvent::Clone(CUndoManager*, CEventStream*, int) const {
    QV_ASSERT(false);
    return nullptr;
}

// The notification goes out first, while the event still has its stream and track for a listener
// to look up. Only then is it unlinked and handed to the undo system.
void CEvent::Delete(CUndoManager* pUndo) {
    CallAppNotify(kAppNotifyEventDeleted, this, 0);
    if (m_pStream != nullptr) {
        m_pStream->Remove(pUndo, this);
    }
    UndoableDelete(pUndo);
}

void CEvent::SetDefaultValue(CUndoManager*) {}

int CEvent::GetTime() const {
    return m_nTime;
}

bool CEvent::IsStateEvent() const {
    return false;
}

bool CEvent::IsSameStateAs(const CEvent*) const {
    return false;
}

bool CEvent::IsNote() const {
    return false;
}

bool CEvent::IsListedSeparately() const {
    return true;
}

// True with an empty text, as for column 2, means the cell exists but is blank; false means there
// is no text at all. Columns 1 and 3 need a track, so they return false for an event outside a
// stream.
bool CEvent::GetListText(int nColumn, bool, int, int, int, std::string& text, COLORREF*) const {
    switch (nColumn) {
    case 1: {
        const CTrack* pTrack = GetTrack();
        if (pTrack == nullptr) {
            return false;
        }
        text = pTrack->IsConductor() ? "Conductor" : pTrack->GetName();
        return true;
    }
    case 2:
        text.clear();
        return true;
    case 3: {
        const CTrack* pTrack = GetTrack();
        const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
        if (pConductor == nullptr) {
            return false;
        }
        CLocation location;
        pConductor->TicksToLocation(m_nTime, location);
        pConductor->FormatLocation(text, location, "%i / %i / %i");
        return true;
    }
    // The name comes from the run-time class, so a derived class shows its own name without
    // overriding this column.
    case 4:
        text = GetRuntimeClass()->m_lpszClassName;
        return true;
    default:
        return false;
    }
}

bool CEvent::HasChoiceList() const {
    return false;
}

bool CEvent::GetChoiceList(int, int, std::string&) const {
    return false;
}

int CEvent::GetDisplayOffset(int, int) const {
    return 0;
}

bool CEvent::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int, int,
                             const char* text, std::string& error) {
    return SetBaseFromListText(pSong, pUndo, nColumn, text, error);
}

bool CEvent::ParseListLocation(const CSong* pSong, const char* text, int& nTicks,
                               std::string& error) const {
    const CTrack* pTrack = GetTrack();
    const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr || pSong == nullptr) {
        return false;
    }
    CLocation location;
    if (!pConductor->ParseLocation(text, location, error)) {
        return false;
    }
    CLocation end;
    pConductor->GetEndLocation(end);
    if (location >= end) {
        error = "Cannot move event past end of song.";
        return false;
    }
    nTicks = pConductor->GetAbsoluteTicks(location);
    return true;
}

bool CEvent::SetBaseFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, const char* text,
                                 std::string& error) {
    // ParseListLocation also refuses a null song, so pSong can be used without another test below.
    // All checks come before BeginTransaction, so a refused text leaves no transaction behind.
    if (nColumn == 3) {
        int nTicks = 0;
        if (!ParseListLocation(pSong, text, nTicks, error)) {
            return false;
        }
        // The cast relies on IsNoteOn being true only for CEventNoteOn and classes derived from
        // it. The start must stay strictly before the release: with a release at tick 960, 959 is
        // accepted and 960 is refused.
        if (IsNoteOn()) {
            const auto* pNoteOn = static_cast<const CEventNoteOn*>(this);
            if (nTicks >= pNoteOn->GetReleaseTime()) {
                error = "Cannot move start of note past end of note.";
                return false;
            }
        }
        pSong->BeginTransaction("Move Event", 0);
        SetTime(pUndo, nTicks, true);
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    if (nColumn == 4) {
        if (text == nullptr || *text == '\0') {
            return false;
        }
        if (pSong == nullptr) {
            return false;
        }
        const std::string name = std::string("Change Type to ") + text;
        pSong->BeginTransaction(name.c_str(), 0);
        // The result is kept and tested only after EndTransaction, so the transaction is closed
        // whether or not the type change succeeded.
        CEvent* pNew = ChangeEventTypeFromText(pUndo, this, text, true, error);
        pSong->EndTransaction(0, TRUE);
        return pNew != nullptr;
    }
    return false;
}

CNotation* CEvent::GetNotationObject() const {
    return nullptr;
}

CTrack* CEvent::GetTrack() const {
    return m_pStream != nullptr ? m_pStream->GetTrack() : nullptr;
}

// The state is saved while m_pStream is still set, so that undo can give the event its stream
// back.
void CEvent::RemoveFromStream(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    m_pStream = nullptr;
    UndoableDelete(pUndo);
}

void CEvent::DetachEngravings(CUndoManager*) {}

bool CEvent::IsChasedOnPlay(CPlaybackQueue*) const {
    return false;
}

bool CEvent::IsInMeasure(int) const {
    return false;
}

void CEvent::AddToPlaybackQueue(CTrack*, int, CPlaybackQueue*, int) {}

bool CEvent::IsNotePairPart() const {
    return false;
}

bool CEvent::IsInstrumentSoundChange() const {
    return false;
}

// Each class that can reach a MIDI file must override this, even if it writes nothing; chord names
// and comments do so with empty bodies.
void CEvent::WriteMidi(CMidiFile*, int) const {
    QV_ASSERT(false);
}

bool CEvent::IsBefore(const CEvent* pOther) const {
    if (m_nTime != pOther->m_nTime) {
        return m_nTime < pOther->m_nTime;
    }
    // At equal times the order in the stream decides. The walk goes forward and stops at the first
    // event of another tick, so false can also mean that pOther is this event or belongs to
    // another stream.
    for (const CEvent* p = m_pNext; p != nullptr && p->m_nTime == m_nTime; p = p->m_pNext) {
        if (p == pOther) {
            return true;
        }
    }
    return false;
}

// The kind tests below answer no in the base, and a concrete class overrides its own, as
// CEventChordName does with IsChordName.
bool CEvent::IsNoteOn() const {
    return false;
}
bool CEvent::IsNoteOff() const {
    return false;
}
bool CEvent::IsTempo() const {
    return false;
}
bool CEvent::IsLyric() const {
    return false;
}
bool CEvent::IsChordName() const {
    return false;
}
bool CEvent::IsMarker() const {
    return false;
}
bool CEvent::IsControlChange() const {
    return false;
}
bool CEvent::IsPassThrough() const {
    return false;
}
bool CEvent::IsShownByFilter(const CEventListFilter&) const {
    return false;
}

// The division drops the fraction: tick 961 stretched from 1920 to 960 becomes 480. nOldLength
// must not be zero. The event keeps its place in the stream, so the caller must stretch the
// neighbours consistently to preserve the order.
void CEvent::StretchTime(CUndoManager* pUndo, int nOldLength, int nNewLength) {
    SaveUndoState(pUndo);
    // A 64-bit product: long songs overflow 32 bits here.
    m_nTime = static_cast<int>(static_cast<std::int64_t>(m_nTime) * nNewLength / nOldLength);
}

bool CEvent::MatchesGraphKind(const CGraphKind&) const {
    return false;
}

IMPLEMENT_UNDO_STATE_ROOT(CEvent, CEventUndoSnapshot)

void CEvent::OnUndoKindChanged(int nKind) {
    // Undoing a deletion counts as a creation, and undoing a creation or redoing a deletion counts
    // as a deletion, so listeners need to handle just two notifications.
    switch (nKind) {
    case CUndoAtom::kindCreated:
    case CUndoAtom::kindDeletionUndone:
        CallAppNotify(kAppNotifyEventCreated, this, 0);
        break;
    case CUndoAtom::kindDeleted:
    case CUndoAtom::kindCreationUndone:
    case CUndoAtom::kindDeletedAgain:
        CallAppNotify(kAppNotifyEventDeleted, this, 0);
        break;
    default:
        break;
    }
}

void CEvent::SetTime(CUndoManager* pUndo, int nNewTime, bool bReorder) {
    SaveUndoState(pUndo);
    m_nTime = nNewTime;
    // Without reordering the new time is stored even if it breaks the tick order; the caller then
    // answers for the order.
    if (!bReorder) {
        return;
    }
    QV_ASSERT(m_pStream != nullptr);
    // The comparisons are strict, so a tie with a neighbour does not move the event. Between
    // neighbours at 480 and 960, a new time of 960 stays in place, while 1000 leads to a removal
    // and a new insertion.
    if ((m_pPrev != nullptr && m_pPrev->m_nTime > nNewTime) ||
        (m_pNext != nullptr && m_pNext->m_nTime < nNewTime)) {
        CEventStream* pStream = m_pStream;
        CEvent* pHint = m_pNext;
        pStream->Remove(pUndo, this);
        pStream->InsertNear(pUndo, this, pHint);
    }
}

void CEvent::Reposition(CUndoManager* pUndo, int nNewTime) {
    RepositionNear(pUndo, nNewTime, m_pNext);
}

void CEvent::RepositionNear(CUndoManager* pUndo, int nNewTime, CEvent* pHint) {
    SaveUndoState(pUndo);
    QV_ASSERT(m_pStream != nullptr);
    // The event is about to leave the stream, so it cannot serve as its own starting point; its
    // successor takes that role.
    if (pHint == this) {
        pHint = m_pNext;
    }
    // Stream and hint are held in locals so that they do not depend on the event's own fields once
    // Remove has run. The new time is stored before InsertNear, which needs it to find the place.
    CEventStream* pStream = m_pStream;
    pStream->Remove(pUndo, this);
    m_nTime = nNewTime;
    pStream->InsertNear(pUndo, this, pHint);
}

// The search starts at the neighbour, so the event itself is never returned; null means that no
// match follows.
CEvent* CEvent::FindNextEventOfClass(const CRuntimeClass* pClass) const {
    for (CEvent* p = m_pNext; p != nullptr; p = p->m_pNext) {
        if (p->IsKindOf(pClass)) {
            return p;
        }
    }
    return nullptr;
}

CEvent* CEvent::FindPrevEventOfClass(const CRuntimeClass* pClass) const {
    for (CEvent* p = m_pPrev; p != nullptr; p = p->m_pPrev) {
        if (p->IsKindOf(pClass)) {
            return p;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// CEventOneToManyEngrave

IMPLEMENT_SERIAL(CEventOneToManyEngrave, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventOneToManyEngrave::CEventOneToManyEngrave() = default;

CEventOneToManyEngrave::CEventOneToManyEngrave(CUndoManager* pUndo, int nTime,
                                               CEngraveManyToOneEvent* pEngrave)
    : CEvent(pUndo, nTime) {
    // The engraving's state is saved before its back link changes, so undo can free it from this
    // event again. A null engraving leaves the chain empty.
    if (pEngrave != nullptr) {
        QV_ASSERT(pEngrave->GetEvent() == nullptr);
        pEngrave->SaveUndoState(pUndo);
        pEngrave->m_pEvent = this;
        m_pFirstEngrave = pEngrave;
    }
}

// The time follows the base record a second time. Reading must consume both copies to stay aligned
// with the file, and the second one is kept.
void CEventOneToManyEngrave::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(m_nTime);
        ar << m_pFirstEngrave;
    } else {
        std::int32_t nTime = 0;
        ar >> nTime;
        m_nTime = nTime;
        ar >> m_pFirstEngrave;
    }
}

void CEventOneToManyEngrave::Delete(CUndoManager* pUndo) {
    CEngraveManyToOneEvent* pEngrave = m_pFirstEngrave;
    while (pEngrave != nullptr) {
        // The successor is fetched first, because the engraving is detached and deleted before the
        // loop moves on.
        CEngraveManyToOneEvent* pNext = pEngrave->GetNextEngrave();
        pEngrave->DetachFromEvent(pUndo, false);
        pEngrave->Delete(pUndo, true);
        pEngrave = pNext;
    }
    CEvent::Delete(pUndo);
}

// Unlike Delete, this leaves the engravings alive. Each one is saved before its links are cleared,
// and its successor is read beforehand, since clearing m_pNextEngrave would otherwise end the loop
// after one piece.
void CEventOneToManyEngrave::DetachEngravings(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    for (CEngraveManyToOneEvent* pEngrave = m_pFirstEngrave; pEngrave != nullptr;) {
        CEngraveManyToOneEvent* pNext = pEngrave->GetNextEngrave();
        pEngrave->SaveUndoState(pUndo);
        pEngrave->m_pEvent = nullptr;
        pEngrave->m_pNextEngrave = nullptr;
        pEngrave->m_pPrevEngrave = nullptr;
        pEngrave = pNext;
    }
    m_pFirstEngrave = nullptr;
}

bool CEventOneToManyEngrave::IsNotePairPart() const {
    return true;
}

// Only the head pointer changes here; the back link and neighbour links of the engravings are the
// caller's task.
void CEventOneToManyEngrave::SetFirstEngrave(CUndoManager* pUndo,
                                             CEngraveManyToOneEvent* pEngrave) {
    SaveUndoState(pUndo);
    m_pFirstEngrave = pEngrave;
}

IMPLEMENT_UNDO_STATE(CEventOneToManyEngrave, CEvent, CEventOneToManyEngraveUndoSnapshot)

} // namespace QV
