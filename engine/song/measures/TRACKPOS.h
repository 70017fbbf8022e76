// The common base of the objects a track measure is made of: the measure itself, its
// slices and slice voices, its zones and its clef changes.
//
// Every position has a parent (a slice's parent is its measure, a slice voice's its slice,
// a zone's and a clef change's the measure; a measure has none) and one protocol for its
// children and engravings, for undoable deletion and for the way up to the measure, the
// track and the conductor. Classes that hold children or engravings override the add and
// remove operations; the base forms fail with the engine's assertion.
//
// Undo and re-engraving: when undo or redo restores a position it sets its undo-touched
// flag; a later FlushEngravings walk over the measure turns the flag into a request to
// engrave that measure again.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <cstddef>

namespace QV {

class CConductor;
class CEngrave;
class CTrack;
class CTrackMeasure;

class CTrackPosition : public CObject, public CUndoObj {
    DECLARE_SERIAL(CTrackPosition)
public:
    // For the archive (the current undo manager, as every loaded object).
    CTrackPosition();
    // Recorded as created in the open transaction of the manager.
    explicit CTrackPosition(CUndoManager* pUndo);

    // A long song has a slice for every time that holds notes: measures, slices, their
    // voices and zones take their storage from the track positions' store of small blocks
    // (engine/song/runtime/SmallBlocks.h).
    static void* operator new(std::size_t nSize);
    static void operator delete(void* p, std::size_t nSize) noexcept;

    // The parent as an object reference (read back as a track position).
    void Serialize(CArchive& ar) override;

    // ---- Virtual operations
    // DeleteContents, then (when asked and there is a parent) the parent's RemoveChild,
    // then the undoable deletion of the object.
    virtual void Delete(CUndoManager* pUndo, bool bRemoveFromParent);
    // Leaves the parent (its RemoveChild) and forgets it.
    virtual void Detach(CUndoManager* pUndo);
    // The measure at the top of the parent chain (assertion when the top is none).
    virtual CTrackMeasure* GetTrackMeasure();
    virtual CTrack* GetTrack();
    // The track's conductor, null without track.
    virtual CConductor* GetConductor();
    // Does nothing here; a slice voice drops its beam group.
    virtual void ReleaseBeamGroup(CUndoManager* pUndo, int nKind);
    virtual void AddChild(CUndoManager* pUndo, CTrackPosition* pChild);
    virtual void AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave);
    // Does nothing here.
    virtual void DeleteContents(CUndoManager* pUndo);
    virtual void RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild);
    virtual BOOL RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave);
    // Without bSkip: a position touched by undo asks the measure to be engraved again, and
    // the touched flag is cleared. TRUE.
    virtual BOOL FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure);
    // Multiplies the times by multiplier / divisor. Slices, slice voices, zones and measures
    // have it; the base fails with the assertion.
    virtual void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier);

    // The song's undo manager when the track and its song exist and the song records
    // undo, else null. Operations without a manager argument use it.
    CUndoManager* GetUndoManager();
    CTrackPosition* GetParent() const { return m_pParent; }

    // ---- Undo
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Sets the undo-touched flag.
    void OnUndoKindChanged(int nKind) override;

    CTrackPosition* m_pParent = nullptr; // not owning
    int m_bUndoTouched = 0;              // not stored, not undone
};

class CTrackPositionUndoSnapshot : public CUndoSnapshot {
public:
    CTrackPosition* m_pParent = nullptr;
};

} // namespace QV
