// TEMPORARY until the page navigation is merged.
#include "app/view/QLView.h"
#include "engine/notation/AppDC.h"
#include "engine/notation/Page.h"
#include "engine/notation/Score.h"
using namespace QV;
BOOL CQLView::GoToPage(int nPage, BOOL bTop, BOOL) {
    // With no pages, m_nCurrentPage becomes -1.
    if (!m_pScore || m_pScore->GetPageCount() == 0) { m_nCurrentPage = -1; return FALSE; }
    // Only the upper end is clamped: with 10 pages, 12 becomes 9. Callers pass an index from 0.
    nPage = std::min(nPage, m_pScore->GetPageCount() - 1);
    CPage* p = m_pScore->GetPage(nPage);
    // Despite its name, the field holds the page's first measure, not the page index.
    m_nCurrentPage = p->GetFirstMeasure();
    CDurevaDC* dc = CreateDurevaDC();
    POINT pos = GetScrollPositions();
    // Without bTop the present scroll position is kept, converted to the units of dc.
    SetupScrollBars(dc, p, bTop ? 0 : dc->UnscaleX(pos.x), bTop ? 0 : dc->UnscaleY(pos.y));
    DeleteDurevaDC(dc);
    InvalidateScore(TRUE);
    return TRUE;
}
void CQLView::NextPage() {
    CPage* p = GetCurrentPage();
    if (p && p->GetIndex() + 1 < m_pScore->GetPageCount()) GoToPage(p->GetIndex() + 1, TRUE, FALSE);
}
void CQLView::PreviousPage() {
    CPage* p = GetCurrentPage();
    if (p && p->GetIndex() > 0) GoToPage(p->GetIndex() - 1, TRUE, FALSE);
}
