#include "app/shell/frames/ChildFrm.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/TunewrightApp.h"

CChildFrame::CChildFrame() {
    setObjectName(QStringLiteral("QuilloraTunewrightWndClass"));
    // Ctrl+F4 and the menu's item: closed at once, without the printing question.
    OnCommand(ID_WINDOW_CLOSE, [this] { DestroyWindow(); });
}

std::function<BOOL(CView* pView)> CChildFrame::s_isViewPrinting;

BOOL CChildFrame::IsViewPrinting() const {
    CView* pView = GetActiveView();
    return pView != nullptr && s_isViewPrinting ? s_isViewPrinting(pView) : FALSE;
}

BOOL CChildFrame::OnClose() {
    if (IsViewPrinting()) {
        CTunewrightApp* app = GetTheApp();
        if (app != nullptr &&
            app->MessageBox("Printing is progress for this score.\nClosing this window may cause "
                            "the printing to fail.\n\nDo you still wish to close this window? (Not "
                            "recommended.)",
                            MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) {
            return FALSE;
        }
    }
    return CMDIChildWnd::OnClose();
}

int CChildFrame::DockBarIdToStore(int nDockBarId, int nFallback) {
    return nDockBarId >= AFX_IDW_DOCKBAR_TOP && nDockBarId <= AFX_IDW_DOCKBAR_BOTTOM ? nDockBarId
                                                                                     : nFallback;
}

void CChildFrame::OnDestroy() {
    CMainFrame* frame = dynamic_cast<CMainFrame*>(GetMDIFrame());
    if (CTunewrightApp* app = GetTheApp()) {
        // The main toolbar and the palette are not made yet: they hold no dock bar.
        int toolbar = frame == nullptr ? 0 : frame->GetDockBarId(nullptr);
        int palette = frame == nullptr ? 0 : frame->GetDockBarId(nullptr);
        app->WriteSetting("ControlBarDockPosition", "MainToolBar",
                          DockBarIdToStore(toolbar, AFX_IDW_DOCKBAR_TOP));
        app->WriteSetting("ControlBarDockPosition", "MainPalette",
                          DockBarIdToStore(palette, AFX_IDW_DOCKBAR_RIGHT));
    }
    CMDIChildWnd::OnDestroy();
    // The main frame hears of it once the window is out of the MDI area (DestroyWindow).
}
