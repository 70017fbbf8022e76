/*
 * Links engravings to the track position that owns them and to the event they show, and marks
 * measures whose engraving is out of date. The engravings of one event form a doubly linked chain
 * whose head the event holds, so attaching or detaching one also changes its neighbours or the
 * event, and each changed engraving is recorded for undo first. Change marks travel from the
 * engraving through its owner to the track measure. EngraveSong later clears those marks for the
 * whole song.
 */
#include "engine/song/EngraveServices.h"

#include "engine/song/Conductr.h"
#include "engine/song/Engine.h"
#include "engine/song/Event.h"
#include "engine/song/Evntnote.h"
#include "engine/song/NotationServices.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/Trckmeas.h"
#include "platform/core/Archive.h"

namespace QV {

// ---------------------------------------------------------------------------------------
// CEngrave

IMPLEMENT_SERIAL(CEngrave, CObject, 513 | VERSIONABLE_SCHEMA)

CEngrave::CEngrave() = default;

CEngrave::CEngrave(CUndoManager* pUndo) : CUndoObj(pUndo) {}

void CEngrave::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pOwner;
    } else {
        ar >> m_pOwner;
    }
}

// The base class has no place for a notation object, so a derived class that shows one must
// override both this and GetNotationObject.
void CEngrave::SetNotationObject(CNotation*) {
    QV_ASSERT(false);
}

CNotation* CEngrave::GetNotationObject() const {
    return nullptr;
}

void CEngrave::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    // The measure is marked first, while m_pOwner still leads to it.
    SetNeedsEngraving();
    if (GetNotationObject() != nullptr) {
        SetNotationObject(nullptr);
    }
    if (bRemoveFromOwner && m_pOwner != nullptr) {
        m_pOwner->RemoveEngraving(pUndo, this);
    }
    UndoableDelete(pUndo);
}

CTrackMeasure* CEngrave::GetTrackMeasure() const {
    QV_ASSERT(m_pOwner != nullptr);
    return m_pOwner->GetTrackMeasure();
}

// To be called before the change itself, since the recorded state is what undo returns to.
void CEngrave::PrepareChange(CUndoManager* pUndo) {
    SetNeedsEngraving();
    SaveUndoState(pUndo);
}

bool CEngrave::IsNote() const {
    return false;
}

CUndoSnapshot* CEngrave::CreateUndoSnapshot() {
    return new CEngraveUndoSnapshot;
}

// The snapshot must be the type made by the matching CreateUndoSnapshot, because the cast is
// unchecked. Each derived class overrides the two together and calls its base here first.
void CEngrave::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CEngraveUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pOwner = m_pOwner;
    } else {
        m_pOwner = p->m_pOwner;
    }
}

void CEngrave::OnUndoKindChanged(int) {
    // This flag is not part of the snapshot, so exchanging undo data does not overwrite it.
    m_bPendingEngraving = 1;
}

// Marks neither the old nor the new measure; a caller that needs a mark must call
// SetNeedsEngraving while the relevant owner is set.
void CEngrave::SetOwner(CUndoManager* pUndo, CTrackPosition* pOwner) {
    SaveUndoState(pUndo);
    m_pOwner = pOwner;
}

void CEngrave::SetNeedsEngraving() {
    if (m_pOwner != nullptr) {
        m_pOwner->GetTrackMeasure()->SetNeedsEngraving(true, true);
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveManyToOneEvent

IMPLEMENT_SERIAL(CEngraveManyToOneEvent, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveManyToOneEvent::CEngraveManyToOneEvent() = default;

CEngraveManyToOneEvent::CEngraveManyToOneEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent)
    : CEngrave(pUndo) {
    if (pEvent != nullptr) {
        // During construction this call reaches this class's SetEvent, even when the object being
        // built is of a derived class.
        SetEvent(pUndo, pEvent);
    }
}

void CEngraveManyToOneEvent::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pEvent;
        ar << m_pNextEngrave;
        ar << m_pPrevEngrave;
    } else {
        // The read order must match the write order above, as the record carries no field names.
        ar >> m_pEvent;
        ar >> m_pNextEngrave;
        ar >> m_pPrevEngrave;
    }
}

// Puts this engraving at the head, so the chain runs from the newest to the oldest. If the event's
// head is A and B is attached, then B's next is A, A's previous is B and the event's head is B.
// The engraving must not already belong to an event, and pEvent must not be null.
void CEngraveManyToOneEvent::SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) {
    SaveUndoState(pUndo);
    QV_ASSERT(m_pEvent == nullptr);
    m_pEvent = pEvent;
    CEngraveManyToOneEvent* pOldFirst = pEvent->GetFirstEngrave();
    m_pNextEngrave = pOldFirst;
    m_pPrevEngrave = nullptr;
    pEvent->SetFirstEngrave(pUndo, this);
    if (pOldFirst != nullptr) {
        // The old head changes too, so it needs its own undo record before its back link is set.
        pOldFirst->SaveUndoState(pUndo);
        pOldFirst->m_pPrevEngrave = this;
    }
}

// Detaching comes first and may delete the event as well, when this was its last engraving.
void CEngraveManyToOneEvent::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DetachFromEvent(pUndo, true);
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

// Joins the two neighbours around this engraving, or moves the event's head when there is no
// previous one. With A, B, C in the chain, detaching B links A to C; detaching A makes B the head.
// Without an event it returns after recording the state.
void CEngraveManyToOneEvent::DetachFromEvent(CUndoManager* pUndo, bool bDeleteEventIfLast) {
    SaveUndoState(pUndo);
    if (m_pEvent == nullptr) {
        return;
    }
    if (m_pPrevEngrave != nullptr) {
        m_pPrevEngrave->SaveUndoState(pUndo);
        m_pPrevEngrave->m_pNextEngrave = m_pNextEngrave;
    } else {
        QV_ASSERT(m_pEvent->GetFirstEngrave() == this);
        // No previous and no next engraving means this is the only one left in the chain.
        if (m_pNextEngrave == nullptr && bDeleteEventIfLast) {
            CEventOneToManyEngrave* pEvent = m_pEvent;
            // Both directions of the link are cut before the event is deleted, so its deletion
            // finds no chain leading back to this engraving.
            pEvent->SetFirstEngrave(pUndo, nullptr);
            m_pEvent = nullptr;
            pEvent->Delete(pUndo);
            return;
        }
        m_pEvent->SetFirstEngrave(pUndo, m_pNextEngrave);
    }
    if (m_pNextEngrave != nullptr) {
        m_pNextEngrave->SaveUndoState(pUndo);
        m_pNextEngrave->m_pPrevEngrave = m_pPrevEngrave;
    }
    // All three links are cleared so that SetEvent can attach the engraving again.
    m_pEvent = nullptr;
    m_pNextEngrave = nullptr;
    m_pPrevEngrave = nullptr;
}

CUndoSnapshot* CEngraveManyToOneEvent::CreateUndoSnapshot() {
    return new CEngraveManyToOneEventUndoSnapshot;
}

void CEngraveManyToOneEvent::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveManyToOneEventUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pEvent = m_pEvent;
        p->m_pNextEngrave = m_pNextEngrave;
        p->m_pPrevEngrave = m_pPrevEngrave;
    } else {
        m_pEvent = p->m_pEvent;
        m_pNextEngrave = p->m_pNextEngrave;
        m_pPrevEngrave = p->m_pPrevEngrave;
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveNote

IMPLEMENT_SERIAL(CEngraveNote, CEngraveManyToOneEvent, 513 | VERSIONABLE_SCHEMA)

CEngraveNote::CEngraveNote() = default;

// The base constructor links the engraving into the event's chain before m_location receives its
// value.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent,
                           const CLocation& location)
    : CEngraveManyToOneEvent(pUndo, pEvent), m_location(location) {}

void CEngraveNote::Serialize(CArchive& ar) {
    CEngraveManyToOneEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_location;
    } else {
        ar >> m_location;
    }
}

// The object must be a CNoteHead, since the cast is unchecked; null clears the link. No undo state
// is recorded, and the snapshot does not hold the note head.
void CEngraveNote::SetNotationObject(CNotation* pNotation) {
    m_pNoteHead = static_cast<CNoteHead*>(pNotation);
}

CNotation* CEngraveNote::GetNotationObject() const {
    return m_pNoteHead;
}

// The pitch belongs to the note-on, not to the engraving, so the other engravings in the event's
// chain share the new value. The event must be a note-on for the cast to hold.
void CEngraveNote::SetPitch(CUndoManager* pUndo, int nPitch) {
    SetNeedsEngraving();
    QV_ASSERT(m_pEvent != nullptr && m_pEvent->IsNoteOn());
    static_cast<CEventNoteOn*>(m_pEvent)->SetPitch(pUndo, nPitch);
}

CUndoSnapshot* CEngraveNote::CreateUndoSnapshot() {
    return new CEngraveNoteUndoSnapshot;
}

void CEngraveNote::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngraveManyToOneEvent::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveNoteUndoSnapshot*>(pData);
    if (bSave) {
        p->m_location = m_location;
    } else {
        m_location = p->m_location;
    }
}

// ---------------------------------------------------------------------------------------

IMPLEMENT_SERIAL(CEngravePageTextList, CUndoableObList, 513 | VERSIONABLE_SCHEMA)

BOOL EngraveSong(CUndoManager*, BOOL, CScore*, CSong* pSong, CConductor* pConductor,
                 CMidiDeviceConfig*, CDurevaDC*, void*, int* pnLayoutCount, int, int,
                 CEngravingFilter*) {
    // Without a visible staff of a non-conductor track the run stops here, leaving the measure
    // marks and the caller's layout count unchanged.
    const CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    if (pArrangement == nullptr || !pArrangement->HasVisibleNonConductorStaff()) {
        return FALSE;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        for (int i = 0; i < p->GetMeasureCount(); ++i) {
            // Passing false for creation keeps this walk from adding measures; missing ones are
            // skipped.
            if (CTrackMeasure* pMeasure = p->GetMeasure(i, nullptr, false)) {
                pMeasure->SetNeedsEngraving(false, false);
            }
        }
    }
    // The count pointer is optional; the layout has to reach as many measures as the conductor
    // has.
    if (pnLayoutCount != nullptr) {
        *pnLayoutCount = pConductor->GetMeasureCount();
    }
    return TRUE;
}

} // namespace QV
