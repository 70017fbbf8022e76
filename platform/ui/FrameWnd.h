// Frames of the framework: the main frame (a QMainWindow whose central widget holds the MDI
// area) and the MDI child frames, each holding one view of a document. The main frame owns
// the command router; a command goes to the active child frame (its view, then the view's
// document), then to the main frame, then to the application.
#pragma once

#include "platform/ui/Wnd.h"

#include <QMainWindow>
#include <QMdiSubWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CCommandRouter;
class CDocument;
class CMDIChildWnd;
class CView;
class QMdiArea;
class QMenu;
class QStackedWidget;

class CMDIFrameWnd : public QMainWindow, public CWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    QMdiArea* GetMdiArea() const { return m_pMdiArea; }
    // The central stack: the MDI area, and pages that cover it while no child is open.
    QStackedWidget* GetClientStack() const { return m_pStack; }
    CCommandRouter& GetRouter() const { return *m_router; }

    // MDI children.
    CMDIChildWnd* MDIGetActive() const;
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    void AddChildFrame(CMDIChildWnd* pChild);
    // The size of a new child shown for the first time.
    void GiveDefaultSize(CMDIChildWnd* pChild);
    void MDIActivate(CMDIChildWnd* pChild);
    void MDIMaximize(CMDIChildWnd* pChild);
    void MDINext();
    // MDITILE_VERTICAL: children side by side; MDITILE_HORIZONTAL: one above another.
    void MDITile(int nHow);
    void MDICascade();
    CView* GetActiveView() const;
    CDocument* GetActiveDocument() const;

    // The top-level menus of each menu id (the frame owns them); the active child's
    // template chooses its set, the frame's default set shows while no child is active.
    // Each menu's items are updated by the router when it opens.
    void SetMenusForId(UINT nMenuId, std::vector<QMenu*> menus);
    const std::vector<QMenu*>* GetMenusForId(UINT nMenuId) const;
    void SetDefaultMenuId(UINT nMenuId) { m_nDefaultMenuId = nMenuId; }
    // The menu id shown now.
    UINT GetShownMenuId() const { return m_nShownMenuId; }

    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;

    // Hooks.
    // The idle pass's update of the bars: the base updates the router's toolbar buttons
    // and status panes.
    virtual void OnIdleUpdate();
    virtual void OnActiveChildChanged(CMDIChildWnd* pChild);
    // Files dropped on the window (UTF-8 paths, in the order given).
    virtual void OnDropFiles(const std::vector<std::string>& paths);
    // The close button: the base asks to save the documents, closes them and the frame.
    virtual void OnClose();
    // A menu or toolbar prompt for the status bar; the base shows nothing.
    virtual void OnStatusTip(const std::string& text);
    // Closes the frame without asking (the frame is deleted).
    void DestroyWindow();
    // Sets the caption: the application's name, and the active document's title.
    virtual void OnUpdateFrameTitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ShowMenuFor(CMDIChildWnd* pChild);
    QStackedWidget* m_pStack;
    QMdiArea* m_pMdiArea;
    std::unique_ptr<CCommandRouter> m_router;
    std::map<UINT, std::vector<QMenu*>> m_menus;
    UINT m_nDefaultMenuId = 128;
    UINT m_nShownMenuId = 0;
    bool m_bClosing = false;
    // Set while the close event asks OnClose: a DestroyWindow then closes through that
    // event (Qt ignores a close() made while the window's own close is being handled).
    bool m_bInCloseEvent = false;
};

class CMDIChildWnd : public QMdiSubWindow, public CWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // The view becomes the frame's widget (owned by it).
    void SetView(CView* pView);
    CView* GetActiveView() const { return m_pView; }
    CDocument* GetActiveDocument() const;
    CMDIFrameWnd* GetMDIFrame() const;

    void MDIActivate();
    void MDIMaximize();
    // Closes the frame at once without asking (the frame is deleted).
    void DestroyWindow();

    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;

    // The close button: the base asks the document (CanCloseFrame), then closes. Answer
    // FALSE to keep the window.
    virtual BOOL OnClose();
    // The frame is being destroyed: the window still exists.
    virtual void OnDestroy();
    // The caption: the document's title.
    virtual void OnUpdateFrameTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CView* m_pView = nullptr;
    bool m_bDestroying = false;
};
