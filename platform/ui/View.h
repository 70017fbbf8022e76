// Views of the framework: a widget that shows a document in an MDI child frame, with the
// document's update notices and its place in command routing (the view, then its
// document).
#pragma once

#include "platform/ui/Wnd.h"

#include <QWidget>

class CDocument;
class CMDIChildWnd;
class CObject;

class CView : public QWidget, public CWnd {
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CMDIChildWnd* GetParentFrame() const;

    // The first update after the frame was made; the base calls OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    // The document changed (UpdateAllViews); the base repaints the view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // The frame became active (bActivate) or inactive.
    virtual void OnActivateView(BOOL bActivate);
    // The frame is being destroyed while the document is still there; the view itself goes
    // later, with the frame.
    virtual void OnDestroy();

    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;

protected:
    // Every event of the view (mouse, keys, paint, focus) runs guarded: an exception that
    // a handler lets out goes to the application's barrier (UiException.h).
    bool event(QEvent* pEvent) override;

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};
