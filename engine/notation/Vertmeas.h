// A measure column of a system: its time slices in time order, across every staff.
#pragma once

#include "engine/notation/Notation.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

namespace QV {

class CSystem;
class CVerticalSlice;

// The column owns its slices through raw pointers but only points to its system, which may be
// null.
class CVerticalMeasure : public CNotation {
    DECLARE_DYNAMIC(CVerticalMeasure)
public:
    CVerticalMeasure(CSystem* pSystem, int nMeasure);
    ~CVerticalMeasure() override;

    CNotation* GetParent() const override;
    // The offset is in x alone; the local rectangle starts at minus the system's top height
    // instead.
    POINT GetOffset() const override { return POINT{m_nX, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // Through slices, the slices; otherwise nothing. A column whose layout is not finished
    // stops the draw walk.
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    // Ends in delete this, so the column must come from new and is gone on return. Only
    // bDeleteChildren has an effect.
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    // Forgets the slices without deleting them, so another owner must have them by then.
    void ClearChildLinks() override { m_slices.clear(); }
    const char* GetTypeName() const override { return "Measure Column"; }
    int GetMeasureNumber() const override { return m_nMeasure; }

    CSystem* GetSystem() const { return m_pSystem; }
    CVerticalSlice* FindSlice(const TIMEVALUE& time) const;
    CVerticalSlice* FindOrCreateSlice(const TIMEVALUE& time);
    void RemoveSlice(CVerticalSlice* pSlice);
    CVerticalSlice* GetSliceBefore(const CVerticalSlice* pSlice) const;
    CVerticalSlice* GetSliceAfter(const CVerticalSlice* pSlice) const;
    int GetSliceCount() const { return static_cast<int>(m_slices.size()); }
    // i must lie between 0 and GetSliceCount() - 1.
    CVerticalSlice* GetSlice(int i) const { return m_slices[static_cast<size_t>(i)]; }
    int GetLeftX() const { return m_nX; }
    int GetRightX() const { return m_nX + m_nWidth; }

    // Per engraving run.
    void SetMultiMeasureRest(int nCount, int nStart);
    int GetMultiMeasureRestCount() const { return m_nRestCount; }
    int GetMultiMeasureRestStart() const { return m_nRestStart; }

    int m_nX = 0;
    int m_nWidth = 0;
    // True from the start, so a new column can be drawn until something clears it.
    BOOL m_bLayoutDone = TRUE;
    BOOL m_bRunFlag = FALSE;
    METER m_meter;
    METER m_beamGrouping;
    TIMEVALUE m_length;
    int m_breaks[2] = {0, 0};

private:
    CSystem* m_pSystem;
    int m_nMeasure;
    int m_nRestCount = 0;
    int m_nRestStart = 0;
    // Ascending by time with one slice to a time, as long as slices enter through
    // FindOrCreateSlice.
    std::vector<CVerticalSlice*> m_slices;
};

} // namespace QV
