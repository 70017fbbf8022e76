/*
 * Owns the systems of one page and answers measure questions from them. The measure count is
 * worked out from the last system alone, so systems have to be added in measure order. Destroying
 * the page deletes its systems, unless Delete was told to spare the children and emptied the list
 * first.
 */
#include "engine/notation/Page.h"

#include "engine/notation/Score.h"
#include "engine/notation/System.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CPage, CNotation)

CPage::CPage(CScore* pScore, int nFirstMeasure) : m_pScore(pScore), m_nFirstMeasure(nFirstMeasure) {}

CPage::~CPage() {
    for (CSystem* p : m_systems) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

CNotation* CPage::GetParent() const {
    return m_pScore;
}

RECT CPage::GetLocalRect(CDurevaDC*, BOOL) const {
    return RECT{0, 0, m_pScore != nullptr ? m_pScore->GetPageWidth() : 0,
                m_pScore != nullptr ? m_pScore->GetPageHeight() : 0};
}

BOOL CPage::ListDescendents(CListDescendentInfo* pInfo) {
    const int n = GetSystemCount();
    for (int i = 0; i < n; ++i) {
        // Backward, three systems are visited as 2, 1, 0. The count is taken once, so a visitor
        // must not shorten the list.
        if (!pInfo->Visit(m_systems[static_cast<size_t>(pInfo->m_bForward ? i : n - 1 - i)])) {
            return FALSE;
        }
    }
    return TRUE;
}

void CPage::Delete(BOOL, BOOL bDeleteChildren, BOOL, BOOL) {
    if (!bDeleteChildren) {
        ClearChildLinks();
    }
    delete this;
}

CSystem* CPage::GetSystem(int i) const {
    return i >= 0 && i < GetSystemCount() ? m_systems[static_cast<size_t>(i)] : nullptr;
}

void CPage::AddSystem(CSystem* pSystem) {
    pSystem->SetPage(this);
    m_systems.push_back(pSystem);
}

int CPage::GetMeasureCount() const {
    if (m_systems.empty()) {
        return m_nMeasureCount;
    }
    const CSystem* pLast = m_systems.back();
    // For a page starting at measure 5 whose last system starts at 9 and has 4 columns, this gives
    // 9 + 4 - 5 = 8.
    return pLast->GetFirstMeasure() + pLast->GetMeasureCount() - m_nFirstMeasure;
}

CMeasure* CPage::GetStaffMeasure(CTrack* pTrack, int nMeasure) const {
    for (CSystem* p : m_systems) {
        // The first system holding the measure settles the answer, which is null when that system
        // has no staff for the track.
        if (p->HoldsMeasure(nMeasure)) {
            return p->GetStaffMeasure(pTrack, nMeasure);
        }
    }
    return nullptr;
}

void CPage::SetLocked(BOOL bLocked) {
    if (m_pScore == nullptr) {
        m_bLocked = bLocked;
        return;
    }
    // Page mark and score state change under one lock, so a thread that takes the lock sees both
    // or neither.
    m_pScore->Lock();
    m_bLocked = bLocked;
    m_pScore->SetDrawing(bLocked);
    m_pScore->Unlock();
}

void CPage::SetPrintSelection(BOOL bOn) {
    ModifyFlags(kNotationPrintSelection, !bOn);
}

} // namespace QV
