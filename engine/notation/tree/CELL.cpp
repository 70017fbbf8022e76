/*
 * Binds a vertical object to the two things that place it: its slice, which gives time and x, and
 * its staff measure, whose row gives y. A cell enters its row's chain through JoinRow and leaves
 * it in Delete, and ancestor searches split between measure and slice in the same way. The last
 * methods turn a cell's extents into outlines for stacking rows and spacing slices, shifted into a
 * number band for each staff and row so that unrelated cells do not collide.
 */
#include "engine/notation/tree/CELL.h"

#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CCell, CVerticalObject)

CCell::CCell(CSystem* pSystem, int nMeasure, const TIMEVALUE& time, CMeasure* pMeasure)
    : CVerticalObject(pSystem, nMeasure, time), m_pMeasure(pMeasure) {}

namespace {

CTrack* TrackOrFirstStaff(CScore* pScore, CTrack* pTrack) {
    if (pTrack != nullptr) {
        return pTrack;
    }
    CStaffArrangement* pArrangement =
        pScore->GetSong() != nullptr ? pScore->GetSong()->GetStaffArrangement() : nullptr;
    // A null track needs a song whose arrangement holds at least one staff; both asserts guard
    // that.
    QV_ASSERT(pArrangement != nullptr);
    POSITION pos = nullptr;
    CStaffDescription* pFirst = pArrangement->GetFirstStaff(pos);
    QV_ASSERT(pFirst != nullptr);
    return pFirst->GetTrack();
}

} // namespace

CCell::CCell(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time)
    : CVerticalObject(pScore, nMeasure, time) {
    // The staff is required by the call but not kept, since GetStaff reaches it through the
    // measure.
    CStaff* pStaff = nullptr;
    pScore->FindStaffAndMeasure(TrackOrFirstStaff(pScore, pTrack), nMeasure, &pStaff,
                                &m_pMeasure);
}

// AddCell asks the virtual GetRow, which inside CCell's own constructor would still be the
// asserting base version; hence the call from the leaf constructors.
void CCell::JoinRow() {
    if (m_pMeasure != nullptr) {
        m_pMeasure->AddCell(this);
    }
}

void CCell::Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    // RemoveCell reads the cell's row and link, so the cell leaves its chain before the base class
    // handles the deletion.
    if (bDetach && m_pMeasure != nullptr) {
        m_pMeasure->RemoveCell(this);
        m_pMeasure = nullptr;
    }
    CVerticalObject::Delete(bDetach, bDeleteChildren, bKeepReused, bNotify);
}

int CCell::GetRow() const {
    QV_ASSERT(false);
    return 10;
}

CStaff* CCell::GetStaff() const {
    return m_pMeasure != nullptr ? m_pMeasure->GetStaff() : nullptr;
}

CTrack* CCell::GetStaffContext() const {
    CStaff* pStaff = GetStaff();
    return pStaff != nullptr ? pStaff->GetTrack() : nullptr;
}

POINT CCell::GetOffset() const {
    CStaff* pStaff = GetStaff();
    if (pStaff == nullptr) {
        return POINT{0, 0};
    }
    return POINT{0, pStaff->GetTop() + pStaff->GetRowOffset(GetRow())};
}

CNotation* CCell::FindAncestor(const CRuntimeClass* pClass) const {
    if (IsExactly(pClass)) {
        return const_cast<CCell*>(this);
    }
    if (pClass == RUNTIME_CLASS(CMeasure) || pClass == RUNTIME_CLASS(CStaff)) {
        return m_pMeasure != nullptr ? m_pMeasure->FindAncestor(pClass) : nullptr;
    }
    return m_pSlice != nullptr ? m_pSlice->FindAncestor(pClass) : nullptr;
}

// The chain is linked forward, so the walk starts at the row's head. The first cell gets null.
CCell* CCell::GetPreviousInRow() const {
    if (m_pMeasure == nullptr) {
        return nullptr;
    }
    CCell* pPrev = nullptr;
    for (CCell* p = m_pMeasure->GetFirstCell(GetRow()); p != nullptr && p != this;
         p = p->m_pNextInRow) {
        pPrev = p;
    }
    return pPrev;
}

// ---- Outlines for stacking and spacing

namespace {

// Seventeen rows of 100,000 stay below one staff step of 10,000,000, so rows of neighbouring
// staves keep apart: staff 2, row 10 gives 21,000,000.
constexpr int kStaffBandStep = 10000000;
constexpr int kRowBandStep = 100000;

} // namespace

int CCell::GetBandBase() const {
    int nStaff = 0;
    CStaff* pStaff = GetStaff();
    CSystem* pSystem = GetSystem();
    if (pStaff != nullptr && pSystem != nullptr) {
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            if (pSystem->GetStaff(i) == pStaff) {
                nStaff = i;
                break;
            }
        }
    }
    return nStaff * kStaffBandStep + GetRow() * kRowBandStep;
}

// Either outline pointer may be null, and that side is then skipped.
void CCell::AccumulateRowOutline(CDurevaDC* pDC, CCellRowOutlines* pRows) {
    const int nRow = GetRow();
    QV_ASSERT(pRows != nullptr && nRow >= 0 && nRow < kCellRowCount);
    CBlockRegion top;
    CBlockRegion bottom;
    const int x = m_pSlice != nullptr ? m_pSlice->GetXInSystem() : 0;
    GetDescendentsVerticalExtent(pDC, &top, &bottom, x, 0);
    if (pRows[nRow].pTop != nullptr) {
        pRows[nRow].pTop->UnionWith(&top);
    }
    if (pRows[nRow].pBottom != nullptr) {
        pRows[nRow].pBottom->UnionWith(&bottom);
    }
}

int CCell::GetRequiredX(CDurevaDC* pDC, const CBlockRegion& profile) const {
    CBlockRegion left;
    int nExtent = 0;
    const_cast<CCell*>(this)->GetDescendentsLeft(pDC, &nExtent, &left, 0, GetBandBase());
    return profile.GetStackedHeight(&left);
}

void CCell::AddRightReach(CDurevaDC* pDC, CBlockRegion& profile) const {
    CBlockRegion right;
    int nExtent = 0;
    const_cast<CCell*>(this)->GetDescendentsRight(pDC, &nExtent, &right, 0, GetBandBase());
    // The outline was taken from x 0, so the slice's x must already be set when it is raised into
    // the profile.
    profile.UnionWithRaised(&right, GetSliceX());
}

} // namespace QV
