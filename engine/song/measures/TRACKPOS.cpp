/*
 * Gives the parts of a track measure their link to a parent and the default behaviour built on it.
 * The way up is a climb over m_pParent to the measure, and the track, the conductor and the undo
 * manager are reached from there. Removal runs through the parent's RemoveChild while that link is
 * still set. The undo snapshot carries the link alone; the undo-touched flag stays outside it and
 * waits for FlushEngravings.
 */
#include "engine/song/measures/TRACKPOS.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/core/Archive.h"
#include "engine/song/runtime/SmallBlocks.h"

namespace QV {

IMPLEMENT_SERIAL(CTrackPosition, CObject, 513 | VERSIONABLE_SCHEMA)

CTrackPosition::CTrackPosition() = default;

CTrackPosition::CTrackPosition(CUndoManager* pUndo) : CUndoObj(pUndo) {}

void* CTrackPosition::operator new(std::size_t nSize) {
    return AllocateFromStore(TrackPositionBlockStore(), nSize);
}

void CTrackPosition::operator delete(void* p, std::size_t nSize) noexcept {
    FreeToStore(TrackPositionBlockStore(), p, nSize);
}

void CTrackPosition::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pParent;
    } else {
        ar >> m_pParent;
    }
}

// A parent that takes down its whole list passes false, as CTrackMeasure::DeleteContents does
// after emptying its list heads; unlinking each child there would patch neighbours that are going
// too.
void CTrackPosition::Delete(CUndoManager* pUndo, bool bRemoveFromParent) {
    DeleteContents(pUndo);
    if (bRemoveFromParent && m_pParent != nullptr) {
        m_pParent->RemoveChild(pUndo, this);
    }
    UndoableDelete(pUndo);
}

void CTrackPosition::Detach(CUndoManager* pUndo) {
    if (m_pParent != nullptr) {
        m_pParent->RemoveChild(pUndo, this);
    }
    // Saved before the link is cleared, so that undo brings the parent back.
    SaveUndoState(pUndo);
    m_pParent = nullptr;
}

// A detached slice or zone is its own top and fails the assertion, so GetTrack, GetConductor and
// GetUndoManager need an attached position as well.
CTrackMeasure* CTrackPosition::GetTrackMeasure() {
    CTrackPosition* p = this;
    while (p->m_pParent != nullptr) {
        p = p->m_pParent;
    }
    QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CTrackMeasure)));
    return static_cast<CTrackMeasure*>(p);
}

CTrack* CTrackPosition::GetTrack() {
    return GetTrackMeasure()->GetTrack();
}

CConductor* CTrackPosition::GetConductor() {
    CTrack* pTrack = GetTrack();
    return pTrack != nullptr ? pTrack->GetConductor() : nullptr;
}

void CTrackPosition::ReleaseBeamGroup(CUndoManager*, int) {}

void CTrackPosition::AddChild(CUndoManager*, CTrackPosition*) {
    QV_ASSERT(false);
}

void CTrackPosition::AddEngraving(CUndoManager*, CEngrave*) {
    QV_ASSERT(false);
}

void CTrackPosition::DeleteContents(CUndoManager*) {}

void CTrackPosition::RemoveChild(CUndoManager*, CTrackPosition*) {
    QV_ASSERT(false);
}

BOOL CTrackPosition::RemoveEngraving(CUndoManager*, CEngrave*) {
    QV_ASSERT(false);
    return FALSE;
}

// With bSkip the flag is left set for a later walk.
BOOL CTrackPosition::FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) {
    if (!bSkip) {
        if (m_bUndoTouched != 0 && pMeasure != nullptr) {
            pMeasure->SetNeedsEngraving(true, true);
        }
        m_bUndoTouched = 0;
    }
    return TRUE;
}

void CTrackPosition::ScaleTime(CUndoManager*, int, int) {
    QV_ASSERT(false);
}

CUndoManager* CTrackPosition::GetUndoManager() {
    CTrack* pTrack = GetTrack();
    const CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr;
    return pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
}

CUndoSnapshot* CTrackPosition::CreateUndoSnapshot() {
    return new CTrackPositionUndoSnapshot;
}

void CTrackPosition::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CTrackPositionUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pParent = m_pParent;
    } else {
        m_pParent = p->m_pParent;
    }
}

void CTrackPosition::OnUndoKindChanged(int) {
    m_bUndoTouched = 1;
}

} // namespace QV
