/*
 * Owns the staves of one line and the measure columns that run across them, and finds a staff
 * measure by track and number. Columns are numbered as they are appended, so a column's index is
 * its number minus the first measure. The staves keep their own lists of measures, which adding a
 * column here does not extend.
 */
#include "engine/notation/System.h"

#include "engine/notation/Measure.h"
#include "engine/notation/Page.h"
#include "engine/notation/Staff.h"
#include "engine/notation/Vertmeas.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CSystem, CNotation)

CSystem::CSystem(CPage* pPage, int nFirstMeasure) : m_pPage(pPage), m_nFirstMeasure(nFirstMeasure) {}

CSystem::~CSystem() {
    // The columns first: their cells leave the staff measures' rows.
    for (CVerticalMeasure* p : m_columns) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
    for (CStaff* p : m_staves) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

CNotation* CSystem::GetParent() const {
    return m_pPage;
}

RECT CSystem::GetLocalRect(CDurevaDC*, BOOL) const {
    // The origin lies m_nTopHeight below the upper edge: a top height of 40 and a height of 300
    // give a rectangle from -40 to 260.
    return RECT{0, -m_nTopHeight, m_size.cx, m_size.cy - m_nTopHeight};
}

BOOL CSystem::ListDescendents(CListDescendentInfo* pInfo) {
    // Columns come before the staves and keep their order in both directions; m_bForward turns
    // only the staves around.
    for (CVerticalMeasure* p : m_columns) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    const int n = GetStaffCount();
    for (int i = 0; i < n; ++i) {
        if (!pInfo->Visit(m_staves[static_cast<size_t>(pInfo->m_bForward ? i : n - 1 - i)])) {
            return FALSE;
        }
    }
    return TRUE;
}

void CSystem::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL, BOOL) {
    (void)bRemoveFromParent;
    if (!bDeleteChildren) {
        ClearChildLinks();
    }
    delete this;
}

void CSystem::ClearChildLinks() {
    // Only the pointers are dropped; the staves and columns themselves live on.
    m_staves.clear();
    m_columns.clear();
}

void CSystem::AddStaff(CStaff* pStaff) {
    m_staves.push_back(pStaff);
}

void CSystem::RemoveStaff(CStaff* pStaff) {
    auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    if (it != m_staves.end()) {
        // Taken off the list before it is deleted, so the list never holds a dead staff. A staff
        // that is not in this system is not deleted.
        m_staves.erase(it);
        pStaff->Delete(FALSE, TRUE, FALSE, TRUE);
    }
}

CStaff* CSystem::FindStaffForTrack(CTrack* pTrack) const {
    for (CStaff* p : m_staves) {
        // The first match wins if several staves show the same track.
        if (p->GetTrack() == pTrack) {
            return p;
        }
    }
    return nullptr;
}

CVerticalMeasure* CSystem::AddVerticalMeasure() {
    // The count is read before the append: with first measure 5 and two columns, the new one is
    // number 7.
    auto* p = new CVerticalMeasure(this, m_nFirstMeasure + GetMeasureCount());
    m_columns.push_back(p);
    return p;
}

CVerticalMeasure* CSystem::GetVerticalMeasure(int nMeasure) const {
    if (!HoldsMeasure(nMeasure)) {
        return nullptr;
    }
    return m_columns[static_cast<size_t>(nMeasure - m_nFirstMeasure)];
}

CMeasure* CSystem::GetStaffMeasure(CTrack* pTrack, int nMeasure) const {
    CStaff* pStaff = FindStaffForTrack(pTrack);
    return pStaff != nullptr ? pStaff->GetMeasure(nMeasure) : nullptr;
}

} // namespace QV
