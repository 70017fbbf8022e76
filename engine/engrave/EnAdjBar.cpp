/*
 * Keeps the barlines that stand inside a conductor measure, chained by time. Both constructors
 * hand the new barline to the measure and then invalidate its layout. The setters only record the
 * undo state and assign, so they request no new layout themselves.
 */
#include "engine/engrave/EnAdjBar.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "platform/core/Archive.h"

namespace QV {

// ---- CEngraveAdjustmentBarline

IMPLEMENT_SERIAL(CEngraveAdjustmentBarline, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveAdjustmentBarline::CEngraveAdjustmentBarline(CUndoManager* pUndo,
                                                     CConductorMeasure* pMeasure,
                                                     const TIMEVALUE& time)
    : CEngrave(pUndo), CEngraveAdjustmentBarlineUndoState{.m_time = time} {
    m_pOwner = pMeasure;
    // The measure links the barline by its time, which is why m_time is already set in the
    // initializer list.
    pMeasure->AddEngraving(pUndo, this);
    pMeasure->InvalidateLayout(pUndo);
}

CEngraveAdjustmentBarline::CEngraveAdjustmentBarline(CUndoManager* pUndo,
                                                     const CEngraveAdjustmentBarline& source,
                                                     CConductorMeasure* pMeasure)
    : CEngrave(pUndo),
      CEngraveAdjustmentBarlineUndoState{.m_time = source.m_time,
                                         .m_firstMeter = source.m_firstMeter,
                                         .m_secondMeter = source.m_secondMeter} {
    // m_pNext is not copied, since it belongs to the source measure's chain; AddEngraving links
    // the copy into its new one.
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
    pMeasure->InvalidateLayout(pUndo);
}

void CEngraveAdjustmentBarline::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_time;
        // The link is stored between time and meters, and reading must follow the same order.
        ar << m_pNext;
        WriteMeter(ar, m_firstMeter);
        WriteMeter(ar, m_secondMeter);
        return;
    }
    ar >> m_time;
    ar >> m_pNext;
    ReadMeter(ar, m_firstMeter);
    ReadMeter(ar, m_secondMeter);
}

void CEngraveAdjustmentBarline::SetNext(CUndoManager* pUndo, CEngraveAdjustmentBarline* pNext) {
    SaveUndoState(pUndo);
    m_pNext = pNext;
}

void CEngraveAdjustmentBarline::SetMeters(CUndoManager* pUndo, const METER& first,
                                          const METER& second) {
    // One recording covers both meters, taken before either is overwritten.
    SaveUndoState(pUndo);
    m_firstMeter = first;
    m_secondMeter = second;
}

IMPLEMENT_UNDO_STATE(CEngraveAdjustmentBarline, CEngrave, CEngraveAdjustmentBarlineUndoSnapshot)

} // namespace QV
