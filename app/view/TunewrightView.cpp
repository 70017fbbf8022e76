#include "app/view/TunewrightView.h"

#include "app/shell/frames/ChildFrm.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/events/EventPressure.h"

using namespace QV;

void CTunewrightView::GetGraphOverlay(const CRuntimeClass*& pClass, int& nKey,
                                      int& nPitch) const {
    pClass = nullptr;
    nKey = 0;
    nPitch = 0;
    CViewToolHooks& tools = ViewToolHooks();
    if (!tools.shownGraph ||
        !tools.shownGraph(const_cast<CTunewrightView*>(this), pClass, nKey) || pClass == nullptr) {
        pClass = nullptr;
        nKey = 0;
        return;
    }
    // Key pressure is one note's: the first selected note head's; with none selected no
    // key's pressure shows.
    if (pClass == RUNTIME_CLASS(CEventPressure) && nKey == CEventPressure::kKeyPressure) {
        nPitch = -1;
        CSelectedNotationList* pSelection = m_pScore ? m_pScore->GetSelection() : nullptr;
        CSelectedNotationList::Position pos;
        if (pSelection != nullptr) {
            if (CNotation* p = pSelection->GetFirstNotationOfClass(pos, RUNTIME_CLASS(CNoteHead)))
                nPitch = static_cast<CNoteHead*>(p)->GetPitch();
        }
    }
}

void CTunewrightView::DrawPage(CPage* pPage, CDurevaDC* pDC, const RECT* pClip, int) {
    // In the graph mode every staff shows the graph of the frame's kind in a band of its
    // own; otherwise the overlay parameters are all zero.
    const CRuntimeClass* pClass = nullptr;
    int nKey = 0;
    int nPitch = 0;
    GetGraphOverlay(pClass, nKey, nPitch);
    pPage->DrawObjectAndDescendents(pDC, pClip, pClip != nullptr, pClass, nKey, nPitch,
                                    kSentinelOrigin.x, kSentinelOrigin.y);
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
