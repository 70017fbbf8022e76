#include "engine/layout/Stckhorz.h"

#include "engine/notation/System.h"
#include "engine/notation/Vertmeas.h"

namespace QV {

int CVerticalMeasure::StackHorizontally(CDurevaDC* pDC, int nPercent, int nMinNumerator,
                                        int nMinDenominator) {
    (void)pDC;
    (void)nPercent;
    (void)nMinNumerator;
    (void)nMinDenominator;
    return m_nNaturalWidth;
}

void CSystem::JustifyHorizontally(CDurevaDC* pDC, int nWidth, BOOL bLast, int nStretchNumerator,
                                  int nStretchDenominator) {
    (void)pDC;
    (void)nWidth;
    (void)bLast;
    (void)nStretchNumerator;
    (void)nStretchDenominator;
}

void CSystem::NumberStaves() {}

void CollectStaffExtents(CSystem* pSystem, CDurevaDC* pDC) {
    (void)pSystem;
    (void)pDC;
}

void StackStaffRows(CSystem* pSystem, CDurevaDC* pDC, int nStaffLayout) {
    (void)pSystem;
    (void)pDC;
    (void)nStaffLayout;
}

void StackCellRows(CStaff* pStaff, CDurevaDC* pDC, int nWidth, int nStaffHeight,
                   int nStaffLayout, int nMode) {
    (void)pStaff;
    (void)pDC;
    (void)nWidth;
    (void)nStaffHeight;
    (void)nStaffLayout;
    (void)nMode;
}

void CollectMeasureExtents(CMeasure* pMeasure, CDurevaDC* pDC, CBlockRegion& above,
                           CBlockRegion& below, BOOL bFirstStaff) {
    (void)pMeasure;
    (void)pDC;
    (void)above;
    (void)below;
    (void)bFirstStaff;
}

} // namespace QV
