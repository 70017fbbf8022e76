// A cell: a vertical object kept in one of the seventeen rows of a staff measure, which
// fixes its vertical place on the staff.
#pragma once

#include "engine/notation/Vertobj.h"

namespace QV {

class CMeasure;
class CStaff;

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
