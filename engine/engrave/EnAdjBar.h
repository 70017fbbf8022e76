#pragma once

#include "engine/engrave/engrave.h"
#include "engine/song/music/Notedefs.h"

namespace QV {

class CConductorMeasure;

class CEngraveAdjustmentBarline;

// The undoable fields of CEngraveAdjustmentBarline.
struct CEngraveAdjustmentBarlineUndoState {
    TIMEVALUE m_time;
    CEngraveAdjustmentBarline* m_pNext = nullptr;
    METER m_firstMeter{};
    METER m_secondMeter{};
};
using CEngraveAdjustmentBarlineUndoSnapshot =
    CUndoStateSnapshot<CEngraveAdjustmentBarlineUndoState, CEngraveUndoSnapshot>;

// A barline inside a conductor measure, where the notation shows a change of meter: its
// time in the measure, the next one of the measure's chain and the meters before and
// after it.
class CEngraveAdjustmentBarline : public CEngrave, public CEngraveAdjustmentBarlineUndoState {
    DECLARE_SERIAL(CEngraveAdjustmentBarline)
public:
    CEngraveAdjustmentBarline() = default;
    // Owned by the measure, which links it into its list by time.
    CEngraveAdjustmentBarline(CUndoManager* pUndo, CConductorMeasure* pMeasure,
                              const TIMEVALUE& time);
    // A copy of the time and both meters for another measure.
    CEngraveAdjustmentBarline(CUndoManager* pUndo, const CEngraveAdjustmentBarline& source,
                              CConductorMeasure* pMeasure);

    // The engraving record, the time, the next one (a reference) and the two meters.
    void Serialize(CArchive& ar) override;

    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }

    const TIMEVALUE& GetTime() const { return m_time; }
    CEngraveAdjustmentBarline* GetNext() const { return m_pNext; }
    void SetNext(CUndoManager* pUndo, CEngraveAdjustmentBarline* pNext);
    void SetMeters(CUndoManager* pUndo, const METER& first, const METER& second);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

} // namespace QV
