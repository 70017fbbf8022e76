/*
 * Passes a view's events through the exception guard into QWidget, offers commands to the view's
 * own handlers before its document, and answers document updates with a repaint.
 */
#include "platform/ui/View.h"

#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiException.h"

#include <QEvent>

CView::CView() {
    AttachWidget(this);
}

CView::~CView() {
    ReleaseHandle();
    // Without this the document would keep a pointer to a destroyed view.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

CMDIChildWnd* CView::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(w))
            return frame;
    }
    return nullptr;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    update();
}

void CView::OnActivateView(BOOL) {}

BOOL CView::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    if (DispatchOwnCommand(nID, code, pCmdUI))
        return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, code, pCmdUI);
}

void CView::OnDestroy() {}

bool CView::event(QEvent* pEvent) {
    // Stays true when a handler throws, so Qt takes the event as handled.
    bool bHandled = true;
    RunGuarded(this, pEvent, [&] { bHandled = QWidget::event(pEvent); });
    return bHandled;
}
