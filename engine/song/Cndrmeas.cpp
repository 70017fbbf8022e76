/*
 * Stores a meter per measure and derives all tick positions from the meters by adding up lengths,
 * with no cached start ticks, so a changed meter counts at once. GetStartTick and TicksToLocation
 * are inverse walks over the same lengths and must treat the space past the last measure alike.
 * Undo snapshots carry the meter and the layout mark together.
 */
#include "engine/song/Cndrmeas.h"

#include "engine/song/Archhelp.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CConductorMeasure, CTrackMeasure, 513 | VERSIONABLE_SCHEMA)

CConductorMeasure::CConductorMeasure() = default;

CConductorMeasure::CConductorMeasure(CUndoManager* pUndo, int nIndex, CTrackMeasureArray* pArray,
                                     const METER& meter)
    : CTrackMeasure(pUndo, nIndex, pArray, nullptr), m_meter(meter) {}

void CConductorMeasure::Serialize(CArchive& ar) {
    CTrackMeasure::Serialize(ar);
    if (ar.IsStoring()) {
        // The layout mark is not stored, so a newly made measure that is read in keeps its initial
        // mark.
        WriteMeter(ar, m_meter);
    } else {
        ReadMeter(ar, m_meter);
    }
}

void CConductorMeasure::InvalidateLayout(CUndoManager* pUndo) {
    // Saved before the change, or undo would bring back the mark just set.
    SaveUndoState(pUndo);
    m_nLayoutState = 1;
}

CUndoSnapshot* CConductorMeasure::CreateUndoSnapshot() {
    return new CConductorMeasureUndoSnapshot;
}

void CConductorMeasure::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackMeasure::ExchangeUndoData(bSave, pData);
    // The cast relies on CreateUndoSnapshot making this snapshot type.
    auto* p = static_cast<CConductorMeasureUndoSnapshot*>(pData);
    if (bSave) {
        p->m_meter = m_meter;
        p->m_nLayoutState = m_nLayoutState;
    } else {
        m_meter = p->m_meter;
        m_nLayoutState = p->m_nLayoutState;
    }
}

IMPLEMENT_SERIAL(CConductorMeasureArray, CTrackMeasureArray, 513 | VERSIONABLE_SCHEMA)

CConductorMeasureArray::CConductorMeasureArray(CUndoManager* pUndo, CTrack* pConductor)
    : CTrackMeasureArray(pUndo, pConductor) {}

CConductorMeasure* CConductorMeasureArray::GetConductorMeasure(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetSize()) {
        return nullptr;
    }
    return static_cast<CConductorMeasure*>(GetAt(nIndex));
}

const METER& CConductorMeasureArray::GetMeterAt(int nMeasure) const {
    if (GetSize() == 0) {
        return g_meter4over4;
    }
    // Clamps to the nearest measure: with 3 measures, -1 gives the first and 7 gives the last.
    const int nIndex = nMeasure < 0 ? 0 : (nMeasure >= GetSize() ? GetSize() - 1 : nMeasure);
    return GetConductorMeasure(nIndex)->GetMeter();
}

int CConductorMeasureArray::GetMeasureLengthTicks(int nMeasure) const {
    if (GetSize() == 0) {
        return 1920;
    }
    return GetMeterAt(nMeasure).GetLengthTicks();
}

void CConductorMeasureArray::AppendMeasures(CUndoManager* pUndo, int nCount, const METER* pMeter) {
    // In an empty array the index is -1, which GetMeterAt answers with 4/4.
    const METER meter = pMeter != nullptr ? *pMeter : GetMeterAt(GetSize() - 1);
    for (int i = 0; i < nCount; ++i) {
        Add(pUndo, new CConductorMeasure(pUndo, GetSize(), this, meter));
    }
}

CTrackMeasure* CConductorMeasureArray::CreateMeasure(CUndoManager* pUndo, int nIndex) {
    // The last measure's meter is used whatever nIndex is.
    return new CConductorMeasure(pUndo, nIndex, this, GetMeterAt(GetSize() - 1));
}

int CConductorMeasureArray::GetStartTick(int nMeasure) const {
    int nTick = 0;
    const int nSize = GetSize();
    const int nInside = nMeasure < nSize ? nMeasure : nSize;
    for (int i = 0; i < nInside; ++i) {
        nTick += GetConductorMeasure(i)->GetLengthTicks();
    }
    // Two measures of 1920 ticks and nMeasure 3 give 3840 + 1920 = 5760. A negative nMeasure gives
    // 0.
    if (nMeasure > nSize) {
        nTick += (nMeasure - nSize) * GetMeasureLengthTicks(nSize - 1);
    }
    return nTick;
}

void CConductorMeasureArray::TicksToLocation(int nTick, CLocation& location) const {
    if (nTick < 0) {
        // Time before the song stays in measure 0 with a negative offset.
        location = CLocation(0, nTick);
        return;
    }
    int nStart = 0;
    const int nSize = GetSize();
    for (int i = 0; i < nSize; ++i) {
        const int nLength = GetConductorMeasure(i)->GetLengthTicks();
        if (nTick < nStart + nLength) {
            location = CLocation(i, nTick - nStart);
            return;
        }
        nStart += nLength;
    }
    // With the same two measures, tick 6000 lies 2160 past the end: one whole measure and 240
    // ticks, so measure 3, offset 240. An empty array divides by 1920.
    const int nLength = GetMeasureLengthTicks(nSize - 1);
    const int nBeyond = nTick - nStart;
    location = CLocation(nSize + nBeyond / nLength, nBeyond % nLength);
}

} // namespace QV
