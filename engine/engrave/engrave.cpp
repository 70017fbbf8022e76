/*
 * Implements what all engraving records share: ownership by a track position, undoable changes,
 * release of the notation objects that show a record, and the doubly linked chain that joins
 * several engravings to one event. State is saved to the undo step before a field is overwritten,
 * and a changed or deleted record marks its owner's track measure. Undo and redo only raise a
 * pending flag, which the later flush turns into that mark. Deleting a chained engraving first
 * unlinks it from its event, then runs the base deletion. A font index translation for copies
 * between songs and the filter of an engraving run complete the code.
 */
#include "engine/engrave/engrave.h"

#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/events/Event.h"
#include "engine/song/measures/TRACKPOS.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/fonts/Songfont.h"
#include "platform/core/Archive.h"
#include "engine/song/runtime/SmallBlocks.h"

namespace QV {

int GetEngraveRecordSchema(const CArchive& ar) {
    return static_cast<int>(ar.GetObjectSchema());
}

// ---------------------------------------------------------------------------------------
// CEngrave

IMPLEMENT_SERIAL(CEngrave, CObject, 513 | VERSIONABLE_SCHEMA)

CEngrave::CEngrave() = default;

CEngrave::CEngrave(CUndoManager* pUndo) : CUndoObj(pUndo) {}

// Derived records inherit this pair, so nSize is the size of the class being created, not of
// CEngrave; the matching delete hands the size back to the same store.
void* CEngrave::operator new(std::size_t nSize) {
    return AllocateFromStore(EngraveBlockStore(), nSize);
}

void CEngrave::operator delete(void* p, std::size_t nSize) noexcept {
    FreeToStore(EngraveBlockStore(), p, nSize);
}

void CEngrave::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pOwner;
    } else {
        ar >> m_pOwner;
    }
}

// LetShownObjectsGo calls this once GetNotationObject has answered an object, so a class that
// overrides the getter must override this setter too.
void CEngrave::SetNotationObject(CNotation*) {
    QV_ASSERT(false);
}

CNotation* CEngrave::GetNotationObject() const {
    return nullptr;
}

// The old owner is left while m_pOwner still names it; SetOwner comes last and saves the old value
// for undo. The new owner must not be null.
void CEngrave::MoveToOwner(CUndoManager* pUndo, CTrackPosition* pNewOwner) {
    if (m_pOwner != nullptr) {
        m_pOwner->RemoveEngraving(pUndo, this);
    }
    pNewOwner->AddEngraving(pUndo, this);
    SetOwner(pUndo, pNewOwner);
}

void CEngrave::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    // The measure is found through m_pOwner, so the mark is made before the record leaves its
    // owner.
    SetNeedsEngraving();
    // Every notation object that shows the record lets go of it: the record stands deleted
    // in the undo step now, and that step may free it (a record made and deleted in one
    // step is freed as the step closes) while the objects stay on the page until the next
    // engraving of their measure.
    LetShownObjectsGo();
    if (bRemoveFromOwner && m_pOwner != nullptr) {
        m_pOwner->RemoveEngraving(pUndo, this);
    }
    UndoableDelete(pUndo);
}

CTrackMeasure* CEngrave::GetTrackMeasure() const {
    QV_ASSERT(m_pOwner != nullptr);
    return m_pOwner->GetTrackMeasure();
}

// Call this before writing any field: the saved state has to hold the old values, or undo would
// restore the new ones.
void CEngrave::PrepareChange(CUndoManager* pUndo) {
    SetNeedsEngraving();
    SaveUndoState(pUndo);
}

// Overrides take the divisor before the multiplier: 2, 3 stretches a time by 3/2.
void CEngrave::ScaleTime(CUndoManager*, int, int) {}

void CEngrave::FlushPendingEngraving(CTrackMeasure* pMeasure) {
    if (m_bPendingEngraving != 0 && pMeasure != nullptr) {
        pMeasure->SetNeedsEngraving(true, true);
    }
    // Cleared even when the measure is null, so a walk without a measure uses up the request.
    m_bPendingEngraving = 0;
}

IMPLEMENT_UNDO_STATE_ROOT(CEngrave, CEngraveUndoSnapshot)

void CEngrave::OnUndoKindChanged(int) {
    // m_pOwner is itself undoable and may change in the same step, so the mark waits for
    // FlushPendingEngraving, which is handed its measure.
    m_bPendingEngraving = 1;
}

namespace {
// One hook serves all records. While it is null, only the record's own link is cleared.
CEngrave::LeftWhileShownHook g_leftWhileShown = nullptr;
} // namespace

void CEngrave::SetLeftWhileShownHook(LeftWhileShownHook hook) {
    g_leftWhileShown = hook;
}

// The hook runs while the record's link still stands, then the link is cleared. A later call finds
// a null link and does nothing, so both Delete and DeleteSelf can call this.
void CEngrave::LetShownObjectsGo() {
    if (CNotation* pShown = GetNotationObject()) {
        if (g_leftWhileShown != nullptr) {
            g_leftWhileShown(pShown, this);
        }
        SetNotationObject(nullptr);
    }
}

void CEngrave::DeleteSelf() {
    // Must happen before destruction: here the virtual getter and setter still reach the derived
    // class, whereas in CEngrave's destructor they would resolve to the base versions.
    LetShownObjectsGo();
    CUndoObj::DeleteSelf();
}

// Changes the field alone: no owner's list is touched and no measure is marked. MoveToOwner does
// the full move.
void CEngrave::SetOwner(CUndoManager* pUndo, CTrackPosition* pOwner) {
    SaveUndoState(pUndo);
    m_pOwner = pOwner;
}

void CEngrave::SetNeedsEngraving() {
    // GetTrackMeasure asserts an owner, so this check comes first; a record not yet owned marks
    // nothing.
    if (m_pOwner != nullptr) {
        if (CTrackMeasure* pMeasure = GetTrackMeasure()) {
            pMeasure->SetNeedsEngraving(true, true);
        }
    }
}

CTrack* CEngrave::GetTrack() const {
    if (m_pOwner == nullptr) {
        return nullptr;
    }
    CTrackMeasure* pMeasure = GetTrackMeasure();
    return pMeasure != nullptr ? pMeasure->GetTrack() : nullptr;
}

CSong* CEngrave::GetSong() const {
    CTrack* pTrack = GetTrack();
    return pTrack != nullptr ? pTrack->GetSong() : nullptr;
}

CConductor* CEngrave::GetConductor() const {
    CTrack* pTrack = GetTrack();
    return pTrack != nullptr ? pTrack->GetConductor() : nullptr;
}

int CEngrave::TranslateFontIndex(CUndoManager* pUndo, const CEngrave* pSource,
                                 int nFontIndex) const {
    return TranslateFontIndexBetweenSongs(
        pUndo, GetSong(), pSource != nullptr ? pSource->GetSong() : nullptr, nFontIndex);
}

// Translates by way of the font's description: index 7 in the source may come back as 3 in the
// target. Two null songs count as the same song and keep the index. A missing song or font table,
// or an index without a description, gives 0.
int TranslateFontIndexBetweenSongs(CUndoManager* pUndo, CSong* pTargetSong,
                                   const CSong* pSourceSong, int nFontIndex) {
    if (nFontIndex == 0 || pTargetSong == pSourceSong) {
        return nFontIndex;
    }
    const CFontDescription* pDescription =
        pSourceSong != nullptr && pSourceSong->GetFontManager() != nullptr
            ? pSourceSong->GetFontManager()->GetFontDescription(nFontIndex)
            : nullptr;
    if (pDescription == nullptr || pTargetSong == nullptr ||
        pTargetSong->GetFontManager() == nullptr) {
        return 0;
    }
    return pTargetSong->GetFontManager()->FindOrAddFont(*pDescription, TRUE, pUndo);
}

// ---------------------------------------------------------------------------------------
// CEngraveManyToOneEvent

IMPLEMENT_SERIAL(CEngraveManyToOneEvent, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveManyToOneEvent::CEngraveManyToOneEvent() = default;

CEngraveManyToOneEvent::CEngraveManyToOneEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent)
    : CEngrave(pUndo) {
    if (pEvent != nullptr) {
        // Called during construction, so this runs the SetEvent of this class, never an override
        // in a derived one.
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
        // The links are restored as stored, in the order written, without SetEvent and so without
        // undo records.
        ar >> m_pEvent;
        ar >> m_pNextEngrave;
        ar >> m_pPrevEngrave;
    }
}

void CEngraveManyToOneEvent::SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) {
    SaveUndoState(pUndo);
    QV_ASSERT(m_pEvent == nullptr);
    m_pEvent = pEvent;
    // The old head is read before SetFirstEngrave replaces it. With a chain A, B, adding C gives
    // C, A, B, and A's previous link becomes C.
    CEngraveManyToOneEvent* pOldFirst = pEvent->GetFirstEngrave();
    m_pNextEngrave = pOldFirst;
    m_pPrevEngrave = nullptr;
    pEvent->SetFirstEngrave(pUndo, this);
    if (pOldFirst != nullptr) {
        pOldFirst->SaveUndoState(pUndo);
        pOldFirst->m_pPrevEngrave = this;
    }
}

void CEngraveManyToOneEvent::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    // Passing true means that deleting an event's only engraving deletes the event too.
    DetachFromEvent(pUndo, true);
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

// Each neighbour saves its state before its link changes, so undo restores the whole chain. Taking
// B out of A, B, C links A to C both ways; taking out A makes B the head. Without an event, the
// call changes no link.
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
        if (m_pNextEngrave == nullptr && bDeleteEventIfLast) {
            CEventOneToManyEngrave* pEvent = m_pEvent;
            // The event's head and this record's event link are cleared before the event is
            // deleted, so its Delete finds an empty chain. Both neighbour links are already null
            // in this branch.
            pEvent->SetFirstEngrave(pUndo, nullptr);
            m_pEvent = nullptr;
            pEvent->Delete(pUndo);
            return;
        }
        // With a sole engraving and bDeleteEventIfLast false, this stores a null head and the
        // event lives on without engravings.
        m_pEvent->SetFirstEngrave(pUndo, m_pNextEngrave);
    }
    if (m_pNextEngrave != nullptr) {
        m_pNextEngrave->SaveUndoState(pUndo);
        m_pNextEngrave->m_pPrevEngrave = m_pPrevEngrave;
    }
    m_pEvent = nullptr;
    m_pNextEngrave = nullptr;
    m_pPrevEngrave = nullptr;
}

IMPLEMENT_UNDO_STATE(CEngraveManyToOneEvent, CEngrave, CEngraveManyToOneEventUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CTrackMeasureSliceEngrave

IMPLEMENT_SERIAL(CTrackMeasureSliceEngrave, CEngrave, 513 | VERSIONABLE_SCHEMA)

CTrackMeasureSliceEngrave* CTrackMeasureSliceEngrave::Clone(CUndoManager*,
                                                            CTrackMeasureSlice*) const {
    QV_ASSERT(false);
    return nullptr;
}

bool CTrackMeasureSliceEngrave::IsHiddenBy(const CStaffDescription*,
                                           const CEngravingFilter*) const {
    return false;
}

void CTrackMeasureSliceEngrave::CreateNotationObject(CUndoManager*, CScore*, CTrack*, int,
                                                     const TIMEVALUE&) {
    QV_ASSERT(false);
}

CTrackMeasureSlice* CTrackMeasureSliceEngrave::GetTrackMeasureSlice() const {
    // The static_cast checks nothing itself, so the kind is asserted first; m_pOwner may be
    // another sort of track position.
    QV_ASSERT(m_pOwner != nullptr && m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice)));
    return static_cast<CTrackMeasureSlice*>(m_pOwner);
}

// ---------------------------------------------------------------------------------------
// CEngravingFilter

IMPLEMENT_DYNAMIC(CEngravingFilter, CObject)

CEngravingFilter::CEngravingFilter() {
    m_secondTime.SetUndefined();
    m_endTime.SetUndefined();
}

void CEngravingFilter::SetFromHiddenTypes(const CHideTypesOfObjects& hiddenTypes) {
    m_bHideLyrics = hiddenTypes.m_nHide[CHideTypesOfObjects::kLyrics];
    m_bHideChordNames = hiddenTypes.m_nHide[CHideTypesOfObjects::kChordNames];
    m_bHideRehearsalMarks = hiddenTypes.m_nHide[CHideTypesOfObjects::kRehearsalMarks];
    m_bHideSoundChanges = hiddenTypes.m_nHide[CHideTypesOfObjects::kSoundChanges];
    // The one inverted field: any nonzero hide value gives 0 and a zero gives 1, while the others
    // are copied unchanged.
    m_bShowOrnaments = hiddenTypes.m_nHide[CHideTypesOfObjects::kOrnaments] != 0 ? 0 : 1;
    m_nSeventhHiddenWord = hiddenTypes.m_nHide[CHideTypesOfObjects::kSeventh];
}

} // namespace QV
