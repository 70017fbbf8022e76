// Conductor measures: the song's measures with their meters, kept by the conductor.
//
// The least form the song model needs: each measure has a meter (4/4 unless given) and a
// layout mark; the array converts between ticks and locations, with measures of the last
// measure's length after the last one (1920 ticks when there is none). Barlines,
// repeats, endings, brackets, branch chains and layout records join it with the
// conductor's own code.
#pragma once

#include "engine/song/Location.h"
#include "engine/song/Notedefs.h"
#include "engine/song/Trckmeas.h"

namespace QV {

inline constexpr METER g_meter4over4 = METER::FromGroups(4, 0, 0, 0, 4);

class CConductorMeasure : public CTrackMeasure {
    DECLARE_SERIAL(CConductorMeasure)
public:
    CConductorMeasure();
    CConductorMeasure(CUndoManager* pUndo, int nIndex, CTrackMeasureArray* pArray,
                      const METER& meter);

    // The track measure's record, then the meter (seven bytes).
    void Serialize(CArchive& ar) override;

    const METER& GetMeter() const { return m_meter; }
    int GetLengthTicks() const { return m_meter.GetLengthTicks(); }
    bool NeedsLayout() const { return m_nLayoutState != 0; }
    // Marks the measure for layout (recording its state first).
    void InvalidateLayout(CUndoManager* pUndo);
    void ClearLayoutMark() { m_nLayoutState = 0; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    METER m_meter = g_meter4over4;
    int m_nLayoutState = 1;
};

class CConductorMeasureUndoSnapshot : public CTrackMeasureUndoSnapshot {
public:
    METER m_meter;
    int m_nLayoutState = 0;
};

class CConductorMeasureArray : public CTrackMeasureArray {
    DECLARE_SERIAL(CConductorMeasureArray)
public:
    CConductorMeasureArray() = default;
    CConductorMeasureArray(CUndoManager* pUndo, CTrack* pConductor);

    CConductorMeasure* GetConductorMeasure(int nIndex) const;
    // Appends nCount measures of the meter (the last measure's meter when null, else 4/4).
    void AppendMeasures(CUndoManager* pUndo, int nCount, const METER* pMeter);

    // The start tick of a measure index; past the end, measures of the last length follow.
    int GetStartTick(int nMeasure) const;
    // The length of the measure of an index (the last measure's past the end).
    int GetMeasureLengthTicks(int nMeasure) const;
    const METER& GetMeterAt(int nMeasure) const;
    void TicksToLocation(int nTick, CLocation& location) const;

protected:
    CTrackMeasure* CreateMeasure(CUndoManager* pUndo, int nIndex) override;
};

} // namespace QV
