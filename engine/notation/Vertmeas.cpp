/*
 * Keeps one measure's time slices sorted for a system and owns them. FindOrCreateSlice is the way
 * in and RemoveSlice the way out, and the neighbour lookups read the order these two keep.
 * Deleting the column deletes its slices too, unless Delete is told to spare them.
 */
#include "engine/notation/Vertmeas.h"

#include "engine/notation/Staff.h"
#include "engine/notation/System.h"
#include "engine/notation/Measure.h"
#include "engine/notation/Vertslic.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CVerticalMeasure, CNotation)

CVerticalMeasure::CVerticalMeasure(CSystem* pSystem, int nMeasure)
    : m_pSystem(pSystem), m_nMeasure(nMeasure) {}

CVerticalMeasure::~CVerticalMeasure() {
    // Each Delete must take its slice off m_slices, or this loop would not end.
    while (!m_slices.empty()) {
        m_slices.back()->Delete(TRUE, TRUE, FALSE, FALSE);
    }
}

CNotation* CVerticalMeasure::GetParent() const {
    return m_pSystem;
}

RECT CVerticalMeasure::GetLocalRect(CDurevaDC*, BOOL) const {
    // A top height of 100 and a height of 500 give -100 to 400; without a system the rectangle has
    // no height.
    const int top = m_pSystem != nullptr ? m_pSystem->GetTopHeight() : 0;
    const int height = m_pSystem != nullptr ? m_pSystem->GetHeight() : 0;
    return RECT{0, -top, m_nWidth, height - top};
}

BOOL CVerticalMeasure::ListDescendents(CListDescendentInfo* pInfo) {
    if (!pInfo->m_bThroughSlices) {
        return TRUE;
    }
    if (!m_bLayoutDone && pInfo->m_nKind == CListDescendentInfo::kDraw) {
        return FALSE;
    }
    // The walk runs over a copy, so a visit that changes m_slices does not upset the iteration.
    const std::vector<CVerticalSlice*> slices = m_slices;
    for (CVerticalSlice* p : slices) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    return TRUE;
}

void CVerticalMeasure::Delete(BOOL, BOOL bDeleteChildren, BOOL, BOOL) {
    if (!bDeleteChildren) {
        // With the links cleared first, the destructor finds no slices and leaves them alive.
        ClearChildLinks();
    }
    delete this;
}

CVerticalSlice* CVerticalMeasure::FindSlice(const TIMEVALUE& time) const {
    for (CVerticalSlice* p : m_slices) {
        if (p->GetTime() == time) {
            return p;
        }
    }
    return nullptr;
}

CVerticalSlice* CVerticalMeasure::FindOrCreateSlice(const TIMEVALUE& time) {
    if (CVerticalSlice* p = FindSlice(time)) {
        return p;
    }
    // Inserting before the first later slice keeps the order; with none later, the end iterator
    // appends.
    auto it = std::find_if(m_slices.begin(), m_slices.end(),
                           [&](const CVerticalSlice* p) { return time < p->GetTime(); });
    auto* pSlice = new CVerticalSlice(time, this);
    m_slices.insert(it, pSlice);
    return pSlice;
}

void CVerticalMeasure::RemoveSlice(CVerticalSlice* pSlice) {
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    if (it != m_slices.end()) {
        // Only the pointer goes; the slice itself is not deleted.
        m_slices.erase(it);
    }
}

CVerticalSlice* CVerticalMeasure::GetSliceBefore(const CVerticalSlice* pSlice) const {
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    return it == m_slices.end() || it == m_slices.begin() ? nullptr : *(it - 1);
}

CVerticalSlice* CVerticalMeasure::GetSliceAfter(const CVerticalSlice* pSlice) const {
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    return it == m_slices.end() || it + 1 == m_slices.end() ? nullptr : *(it + 1);
}

void CVerticalMeasure::SetMultiMeasureRest(int nCount, int nStart) {
    m_nRestCount = nCount;
    m_nRestStart = nStart;
    if (m_pSystem == nullptr) {
        return;
    }
    for (int i = 0; i < m_pSystem->GetStaffCount(); ++i) {
        // A staff without this measure is skipped.
        if (CMeasure* p = m_pSystem->GetStaff(i)->GetMeasure(m_nMeasure)) {
            p->m_nMultiRestCount = nCount;
            p->m_nMultiRestStart = nStart;
        }
    }
}

} // namespace QV
