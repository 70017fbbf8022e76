// A cell: a vertical object kept in one of the seventeen rows of a staff measure, which
// fixes its vertical place on the staff.
#pragma once

#include "engine/notation/tree/Vertobj.h"

namespace QV {

class CBlockRegion;
class CMeasure;
class CStaff;

// The number of cell rows of a staff measure.
constexpr int kCellRowCount = 17;

// The two outlines of one cell row, for stacking rows: what its cells reach above and
// below the row's line, along x in the system.
struct CCellRowOutlines {
    CBlockRegion* pTop = nullptr;
    CBlockRegion* pBottom = nullptr;
};

class CCell : public CVerticalObject {
    DECLARE_DYNAMIC(CCell)
public:
    CCell() = default;
    CCell(CSystem* pSystem, int nMeasure, const TIMEVALUE& time, CMeasure* pMeasure);
    // The measure of the track (null: the arrangement's first staff) found in the score.
    CCell(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time);

    void Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) override;
    BOOL IsCell() const override { return TRUE; }
    CTrack* GetStaffContext() const override;
    POINT GetOffset() const override;
    CNotation* FindAncestor(const CRuntimeClass* pClass) const override;

    virtual int GetRow() const;
    // Adds the cell's top and bottom outlines, at its slice's x in the system, to those of
    // its row (rows is a table of kCellRowCount pairs).
    virtual void AccumulateRowOutline(CDurevaDC* pDC, CCellRowOutlines* pRows);
    // Horizontal spacing against the cell's own bands: its staff's band base plus its row
    // times 100,000, plus its vertical extent. Required x: the cell's left outline stacked
    // on the profile; reach: its right outline at the slice's x.
    int GetRequiredX(CDurevaDC* pDC, const CBlockRegion& profile) const override;
    void AddRightReach(CDurevaDC* pDC, CBlockRegion& profile) const override;
    // The band base of the cell's row: its staff's (10,000,000 per staff of the system, in
    // order) plus the row times 100,000.
    int GetBandBase() const;

    CMeasure* GetMeasure() const { return m_pMeasure; }
    // The measure is going: the cell no longer names it.
    void ForgetMeasure() { m_pMeasure = nullptr; m_pNextInRow = nullptr; }
    CStaff* GetStaff() const;
    CCell* GetPreviousInRow() const;

    // The row's chain, kept by the measure.
    CCell* m_pNextInRow = nullptr;

protected:
    // Called by the constructors of the leaf classes once their row is known.
    void JoinRow();
    CMeasure* m_pMeasure = nullptr;
};

} // namespace QV
