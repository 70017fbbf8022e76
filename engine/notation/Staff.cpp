/*
 * Owns one track's staff measures within a system, numbered without gaps from the system's first
 * measure. That numbering lets a measure be found by subtraction instead of a search. Destroying
 * the staff deletes its measures, unless Delete was told to spare them.
 */
#include "engine/notation/Staff.h"

#include "engine/notation/Measure.h"
#include "engine/notation/System.h"

namespace QV {

IMPLEMENT_DYNAMIC(CStaff, CNotation)

CStaff::CStaff(CSystem* pSystem, CTrack* pTrack, int nMeasures)
    : m_pSystem(pSystem), m_pTrack(pTrack) {
    for (int i = 0; i < nMeasures; ++i) {
        AddMeasure();
    }
}

CStaff::~CStaff() {
    for (CMeasure* p : m_measures) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

CNotation* CStaff::GetParent() const {
    return m_pSystem;
}

RECT CStaff::GetLocalRect(CDurevaDC*, BOOL) const {
    return RECT{0, 0, m_nWidth, 256};
}

BOOL CStaff::ListDescendents(CListDescendentInfo* pInfo) {
    const int n = GetMeasureCount();
    for (int i = 0; i < n; ++i) {
        if (!pInfo->Visit(m_measures[static_cast<size_t>(pInfo->m_bForward ? i : n - 1 - i)])) {
            return FALSE;
        }
    }
    return TRUE;
}

void CStaff::Delete(BOOL, BOOL bDeleteChildren, BOOL, BOOL) {
    if (!bDeleteChildren) {
        ClearChildLinks();
    }
    delete this;
}

CMeasure* CStaff::GetMeasure(int nMeasure) const {
    const int nFirst = m_pSystem != nullptr ? m_pSystem->GetFirstMeasure() : 0;
    // In a system starting at measure 9, measure 11 is at index 2. Without a system the numbers
    // start at 0. Numbers outside the list give null.
    const int i = nMeasure - nFirst;
    return i >= 0 && i < GetMeasureCount() ? m_measures[static_cast<size_t>(i)] : nullptr;
}

void CStaff::AddMeasure() {
    const int nFirst = m_pSystem != nullptr ? m_pSystem->GetFirstMeasure() : 0;
    // The count is read before the append: with first measure 9 and two measures present, the new
    // one is number 11.
    m_measures.push_back(new CMeasure(this, nFirst + GetMeasureCount()));
}

} // namespace QV
