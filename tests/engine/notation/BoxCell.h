// A cell of a chosen row with a fixed rectangle around its origin, for the tests of row
// stacking and spacing.
#pragma once

#include "engine/notation/tree/CELL.h"

namespace QV::test {

class CBoxCell : public CCell {
public:
    CBoxCell(CSystem* pSystem, int nMeasure, const TIMEVALUE& time, CMeasure* pMeasure, int nRow,
             RECT r)
        : CCell(pSystem, nMeasure, time, pMeasure), m_nRow(nRow) {
        m_rect = r;
        JoinRow();
    }
    int GetRow() const override { return m_nRow; }
    int m_nRow;
};

} // namespace QV::test
