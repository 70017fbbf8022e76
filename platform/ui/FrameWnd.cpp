/*
 * Implements the main MDI window and its child windows on top of Qt. The main frame swaps the menu
 * bar and title as the active child changes, and passes commands from the child to itself and then
 * to the application. Closing is split in both classes: closeEvent asks through OnClose, and
 * DestroyWindow does the work without asking. A child detaches its view from the document, which
 * may delete the document, and is itself deleted later from the event loop.
 */
#include "platform/ui/FrameWnd.h"

#include "platform/ui/UiException.h"

#include "platform/ui/CommandRouter.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QUrl>

#include <algorithm>

CMDIFrameWnd::CMDIFrameWnd()
    : m_pStack(new QStackedWidget(this)), m_pMdiArea(new QMdiArea(m_pStack)),
      m_router(std::make_unique<CCommandRouter>(this)) {
    AttachWidget(this);
    // Qt deletes the window once a close is accepted, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    m_pStack->addWidget(m_pMdiArea);
    setCentralWidget(m_pStack);
    // The signal also comes with null when no child is active; the menu then falls back to the
    // default and the title to the application name.
    QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, m_pMdiArea,
                     [this](QMdiSubWindow* sub) {
                         auto* child = dynamic_cast<CMDIChildWnd*>(sub);
                         ShowMenuFor(child);
                         OnActiveChildChanged(child);
                         OnUpdateFrameTitle();
                     });
}

CMDIFrameWnd::~CMDIFrameWnd() {
    ReleaseHandle();
    if (CWinApp* app = CWinApp::Current()) {
        if (app->m_pMainWnd == this)
            app->m_pMainWnd = nullptr;
    }
    // The area is a child widget and is destroyed after this destructor body. Without the
    // disconnect, a late activation signal would run the lambda on a frame whose members are gone.
    QObject::disconnect(m_pMdiArea, nullptr, m_pMdiArea, nullptr);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
    auto* child = dynamic_cast<CMDIChildWnd*>(m_pMdiArea->activeSubWindow());
    if (child == nullptr) {
        // The area forgets its active window while the application is not active.
        child = dynamic_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
    }
    return child;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const {
    std::vector<CMDIChildWnd*> frames;
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* child = dynamic_cast<CMDIChildWnd*>(sub))
            frames.push_back(child);
    }
    return frames;
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd* pChild) {
    m_pMdiArea->addSubWindow(pChild);
}

void CMDIFrameWnd::GiveDefaultSize(CMDIChildWnd* pChild) {
    // Three quarters of the frame unless the view asks for a size of its own.
    QSize hint = pChild->widget() != nullptr ? pChild->widget()->sizeHint() : QSize();
    if (hint.isValid() || pChild->isMaximized() || pChild->isMinimized())
        return;
    // Multiplied before dividing, as 3 / 4 alone is 0 in integers: a 1200 by 800 frame gives 900
    // by 600.
    pChild->resize(width() * 3 / 4, height() * 3 / 4);
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* pChild) {
    if (pChild == nullptr)
        return;
    if (!pChild->isVisible())
        pChild->show();
    m_pMdiArea->setActiveSubWindow(pChild);
}

void CMDIFrameWnd::MDIMaximize(CMDIChildWnd* pChild) {
    if (pChild != nullptr)
        pChild->showMaximized();
}

void CMDIFrameWnd::MDINext() {
    m_pMdiArea->activateNextSubWindow();
}

// Hidden and minimized children are left out. Each edge is computed from the whole size, so
// rounding leaves no gap: a height of 100 for three children gives edges 0, 33, 66 and 100, and
// the last strip is 34 high.
void CMDIFrameWnd::MDITile(int nHow) {
    std::vector<CMDIChildWnd*> frames;
    for (CMDIChildWnd* child : GetChildFrames()) {
        if (child->isVisible() && !child->isMinimized())
            frames.push_back(child);
    }
    if (frames.empty())
        return;
    QRect area = m_pMdiArea->viewport()->rect();
    int n = static_cast<int>(frames.size());
    for (int i = 0; i < n; ++i) {
        CMDIChildWnd* child = frames[static_cast<std::size_t>(i)];
        if (child->isMaximized())
            child->showNormal();
        QRect r;
        if (nHow == MDITILE_HORIZONTAL) {
            int top = area.height() * i / n;
            int bottom = area.height() * (i + 1) / n;
            r = QRect(0, top, area.width(), bottom - top);
        } else {
            int left = area.width() * i / n;
            int right = area.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, area.height());
        }
        child->setGeometry(r);
    }
}

void CMDIFrameWnd::MDICascade() {
    m_pMdiArea->cascadeSubWindows();
}

CView* CMDIFrameWnd::GetActiveView() const {
    CMDIChildWnd* child = MDIGetActive();
    return child == nullptr ? nullptr : child->GetActiveView();
}

CDocument* CMDIFrameWnd::GetActiveDocument() const {
    CMDIChildWnd* child = MDIGetActive();
    return child == nullptr ? nullptr : child->GetActiveDocument();
}

void CMDIFrameWnd::SetMenusForId(UINT nMenuId, std::vector<QMenu*> menus) {
    for (QMenu* menu : menus) {
        // The flags are passed on because setParent without them resets the window type, and the
        // menu would stop being a popup.
        if (menu->parent() == nullptr)
            menu->setParent(this, menu->windowFlags());
        m_router->WatchMenu(menu);
    }
    m_menus[nMenuId] = std::move(menus);
    // An id of 0 stands for no menu shown. Resetting to it forces a rebuild, since ShowMenuFor
    // returns early when the id is unchanged and the bar would keep the replaced menus.
    if (nMenuId == m_nShownMenuId || m_nShownMenuId == 0) {
        m_nShownMenuId = 0;
        ShowMenuFor(MDIGetActive());
    }
}

const std::vector<QMenu*>* CMDIFrameWnd::GetMenusForId(UINT nMenuId) const {
    auto it = m_menus.find(nMenuId);
    return it == m_menus.end() ? nullptr : &it->second;
}

// Takes the menu id from the child's document template, else the default, also when no menus are
// registered for the template's id. If the default has none either, the bar stays as it is.
// Clearing the bar removes only its entries; the QMenu objects stay in m_menus for the next
// switch.
void CMDIFrameWnd::ShowMenuFor(CMDIChildWnd* pChild) {
    UINT nMenuId = m_nDefaultMenuId;
    if (pChild != nullptr) {
        CDocument* pDoc = pChild->GetActiveDocument();
        if (pDoc != nullptr && pDoc->GetDocTemplate() != nullptr)
            nMenuId = pDoc->GetDocTemplate()->GetMenuId();
    }
    if (m_menus.find(nMenuId) == m_menus.end())
        nMenuId = m_nDefaultMenuId;
    if (nMenuId == m_nShownMenuId)
        return;
    auto it = m_menus.find(nMenuId);
    if (it == m_menus.end())
        return;
    m_nShownMenuId = nMenuId;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (QMenu* menu : it->second)
        bar->addMenu(menu);
}

// The first target that returns TRUE ends the search, so a child's handler takes precedence over
// one of the frame or application for the same id.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    if (CMDIChildWnd* child = MDIGetActive()) {
        if (child->OnCmdMsg(nID, code, pCmdUI))
            return TRUE;
    }
    if (DispatchOwnCommand(nID, code, pCmdUI))
        return TRUE;
    if (CWinApp* app = CWinApp::Current())
        return app->OnCmdMsg(nID, code, pCmdUI);
    return FALSE;
}

void CMDIFrameWnd::OnIdleUpdate() {
    m_router->UpdateIdleItems();
}

// Hook for derived frames; pChild is null when no child is left active.
void CMDIFrameWnd::OnActiveChildChanged(CMDIChildWnd*) {}

// Only the first dropped path is opened. It is empty when the dropped URL is not a local file, and
// the drop is then ignored.
void CMDIFrameWnd::OnDropFiles(const std::vector<std::string>& paths) {
    if (paths.empty() || paths.front().empty())
        return;
    if (CWinApp* app = CWinApp::Current())
        app->OpenDocumentFile(paths.front());
}

// A refused save returns before DestroyWindow sets m_bClosing, and so the window stays open.
// Documents close while the frame still exists, because their child windows need it to leave the
// MDI area.
void CMDIFrameWnd::OnClose() {
    CWinApp* app = CWinApp::Current();
    CDocManager* manager = app == nullptr ? nullptr : app->GetDocManager();
    if (manager != nullptr) {
        if (!manager->SaveAllModified())
            return;
        manager->CloseAllDocuments(FALSE);
    }
    DestroyWindow();
}

void CMDIFrameWnd::OnStatusTip(const std::string&) {}

// Inside a close event it only sets the flag, and closeEvent accepts once OnClose returns.
// Elsewhere close() sends a new event, which the flag lets through without asking.
void CMDIFrameWnd::DestroyWindow() {
    m_bClosing = true;
    if (!m_bInCloseEvent)
        close();
}

void CMDIFrameWnd::OnUpdateFrameTitle() {
    std::string title;
    if (CWinApp* app = CWinApp::Current())
        title = app->m_strAppName;
    if (CDocument* doc = GetActiveDocument()) {
        title = title.empty() ? doc->GetTitle() : title + " - " + doc->GetTitle();
    }
    setWindowTitle(QString::fromStdString(title));
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
    if (m_bClosing) {
        ReleaseHandle();
        event->accept();
        return;
    }
    // Ignored until OnClose decides, so a cancelled save prompt leaves the window open.
    event->ignore();
    m_bInCloseEvent = true;
    OnClose();
    m_bInCloseEvent = false;
    // OnClose chose to close (DestroyWindow): the event that asked closes the window.
    if (m_bClosing) {
        ReleaseHandle();
        event->accept();
    }
}

// Qt delivers no drop to a widget that has not accepted the drag on entry.
void CMDIFrameWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMDIFrameWnd::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    OnDropFiles(paths);
}

// Status tips go to OnStatusTip instead of QMainWindow, which would write them to its status bar.
// bHandled starts true, so they count as handled.
bool CMDIFrameWnd::event(QEvent* event) {
    bool bHandled = true;
    RunGuarded(this, event, [&] {
        if (event->type() == QEvent::StatusTip) {
            OnStatusTip(static_cast<QStatusTipEvent*>(event)->tip().toStdString());
            return;
        }
        bHandled = QMainWindow::event(event);
    });
    return bHandled;
}

CMDIChildWnd::CMDIChildWnd() {
    AttachWidget(this);
}

// Covers a child deleted without DestroyWindow. After DestroyWindow the view has no document any
// more and nothing happens here.
CMDIChildWnd::~CMDIChildWnd() {
    ReleaseHandle();
    if (m_pView != nullptr && m_pView->GetDocument() != nullptr)
        m_pView->GetDocument()->RemoveView(m_pView);
}

void CMDIChildWnd::SetView(CView* pView) {
    m_pView = pView;
    setWidget(pView);
}

CDocument* CMDIChildWnd::GetActiveDocument() const {
    return m_pView == nullptr ? nullptr : m_pView->GetDocument();
}

// Finds the frame through the parent chain, so it returns null until AddChildFrame has put the
// child into the area.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<CMDIFrameWnd*>(w))
            return frame;
    }
    return nullptr;
}

void CMDIChildWnd::MDIActivate() {
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
    showMaximized();
}

// Does not ask about unsaved changes. m_bDestroying makes a second call harmless, such as one from
// OnCloseDocument when the document closes as its last view goes.
void CMDIChildWnd::DestroyWindow() {
    if (m_bDestroying)
        return;
    m_bDestroying = true;
    OnDestroy();
    if (m_pView != nullptr)
        m_pView->OnDestroy();
    ReleaseHandle();
    if (m_pView != nullptr)
        m_pView->ReleaseHandle();
    // Fetched before the child leaves the area, since removal breaks the parent chain that leads
    // to the frame.
    CMDIFrameWnd* frame = GetMDIFrame();
    // Out of the area now; deleted once the event being handled is done (a command of this
    // window may be running).
    hide();
    if (frame != nullptr) {
        frame->GetMdiArea()->removeSubWindow(this);
        // removeSubWindow leaves the child without a parent. The stack becomes its owner, so it is
        // still deleted with the main frame if the deferred deletion never gets to run.
        setParent(frame->GetClientStack());
        hide();
    }
    CDocument* pDoc = GetActiveDocument();
    // May delete the document, so pDoc is not used after this.
    if (pDoc != nullptr && m_pView != nullptr)
        pDoc->RemoveView(m_pView);
    deleteLater();
    if (frame != nullptr && frame->MDIGetActive() == nullptr)
        frame->OnActiveChildChanged(nullptr);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    // A child being destroyed handles nothing; the command goes on to the main frame and the
    // application.
    if (m_bDestroying)
        return FALSE;
    if (m_pView != nullptr && m_pView->OnCmdMsg(nID, code, pCmdUI))
        return TRUE;
    return DispatchOwnCommand(nID, code, pCmdUI);
}

BOOL CMDIChildWnd::OnClose() {
    CDocument* pDoc = GetActiveDocument();
    return pDoc == nullptr || pDoc->CanCloseFrame(this) ? TRUE : FALSE;
}

void CMDIChildWnd::OnDestroy() {}

void CMDIChildWnd::OnUpdateFrameTitle() {
    if (CDocument* pDoc = GetActiveDocument())
        setWindowTitle(QString::fromStdString(pDoc->GetTitle()));
}

// The event is ignored even when the child does close, because DestroyWindow hides, detaches and
// deletes it by its own steps. A cancelled prompt in OnClose leaves the child untouched.
void CMDIChildWnd::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_bDestroying || !OnClose())
        return;
    DestroyWindow();
}
