// The score view's pages: which page is current and how it changes.
#include "app/view/QLView.h"

#include "engine/notation/Page.h"
#include "engine/notation/Score.h"

#include <algorithm>

using namespace QV;

BOOL CQLView::GoToPage(int nPage, BOOL bScrollToTop, BOOL bDeferred) {
    if (!m_pScore)
        return FALSE;
    if (bDeferred) {
        m_pScore->WaitForRepaginationPause();
        PostMessage(WM_DEFERRED_GO_TO_PAGE, static_cast<WPARAM>(nPage),
                    static_cast<LPARAM>(bScrollToTop));
        return TRUE;
    }
    m_pScore->ClearSelection(FALSE);
    const int nCount = m_pScore->GetPageCount();
    if (nCount == 0) {
        m_nCurrentPage = -1;
        return FALSE;
    }
    CPage* pPage = m_pScore->GetPage(std::clamp(nPage, 0, nCount - 1));
    if (pPage == nullptr || pPage->IsNew())
        return FALSE;
    m_nCurrentPage = pPage->GetFirstMeasure();
    if (bScrollToTop)
        ScrollToLogical(0, 0, nullptr);
    else
        ShowMeasure(-1);
    InvalidateScore(TRUE);
    return TRUE;
}

void CQLView::NextPage() {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || pPage->GetIndex() + 1 >= m_pScore->GetPageCount())
        return;
    if (GoToPage(pPage->GetIndex() + 1, TRUE, FALSE))
        PauseFollowing();
}

void CQLView::PreviousPage() {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || pPage->GetIndex() < 1)
        return;
    if (GoToPage(pPage->GetIndex() - 1, TRUE, FALSE))
        PauseFollowing();
}

void CQLView::ShowPageOfMeasure(int nMeasure) {
    if (!m_pScore || m_pScore->GetPageCount() == 0)
        return;
    nMeasure = std::min(nMeasure, m_pScore->GetLastLaidOutMeasure());
    CPage* pPage = m_pScore->FindPageForMeasure(nMeasure);
    if (pPage == nullptr)
        return;
    m_nCurrentPage = pPage->GetFirstMeasure();
    ShowMeasure(-1);
}

// Playback following lives with the playback in the view.
void CQLView::PauseFollowing() {}
