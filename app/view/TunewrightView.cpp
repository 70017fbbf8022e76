#include "app/view/TunewrightView.h"

#include "app/shell/frames/ChildFrm.h"
#include "app/shell/program/TunewrightApp.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"

using namespace QV;

void CTunewrightView::DrawPage(CPage* pPage, CDurevaDC* pDC, const RECT* pClip, int) {
    // Outside the graph mode the overlay parameters are all zero.
    pPage->DrawObjectAndDescendents(pDC, pClip, pClip != nullptr, nullptr, 0, 0, kSentinelOrigin.x,
                                    kSentinelOrigin.y);
    // While a take records, its notes stand over the page in red.
    if (IsRecording() && pPage == GetCurrentPage())
        DrawRecordedNotes(pDC);
}

int CTunewrightView::GetSelectionMeasure() const {
    if (!m_pScore)
        return -1;
    CNotation* pFirst = m_pScore->GetFirstSelected();
    return pFirst != nullptr ? pFirst->GetMeasureNumber() : -1;
}

void CTunewrightView::Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition) {
    CQLView::Relayout(nFromMeasure, nFlag, bKeepPosition);
    InvalidateScore(TRUE);
}

void InstallScoreView() {
    DocumentClasses().makeScoreView = [] { return new CTunewrightView; };
    CChildFrame::s_isViewPrinting = [](CView* pView) {
        auto* pScoreView = dynamic_cast<CQLView*>(pView);
        return pScoreView != nullptr ? pScoreView->IsPrinting() : FALSE;
    };
}
