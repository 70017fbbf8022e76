/*
 * Runs the program's main window: its menus, command handlers, window placement, start page, and
 * the hand-over of file names and engine messages to the user interface. CMainFrame holds what
 * does not depend on the editing tools, and CTunewrightMainFrame adds the mouse modes, recording
 * with one or two hands and the tools object. Construction registers handlers and makes the
 * toolbar manager; Create must follow, since it makes the bars and menus. Commands pass through
 * OnCmdMsg, from the mouse modes to the frame, the toolbars and last the tools. Much of the code
 * asks GetActiveScoreView what to act on and must cope with null.
 */
#include "app/shell/frames/MainFrm.h"

#include "app/shell/documents/SongViewSource.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/bookmarks/BookmarkMenus.h"
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/frames/ChildFrm.h"
#include "app/shell/frames/DialogMenus.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/QuickCommands.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/AppServices.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/help/FrameHelp.h"
#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWebPages.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/program/TunewrightApp.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Codec.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QToolBar>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The engine error code that ReportEngineError answers with a message box instead of a line in the
// status bar.
constexpr int kMusicFontError = 17298;

// The stand-in of the global atom table: names handed over, taken back once.
struct HandOverNames {
    // Guards both the map and the counter. AddHandOverName and TakeHandOverName hold it for their
    // whole body, so a name may be added on one thread and taken on another.
    std::mutex mutex;
    std::map<UINT, std::string> names;
    UINT next = 0xC000;
};

// The store is made on first use, so it is ready even if a name is handed over before a frame
// exists.
HandOverNames& Names() {
    static HandOverNames names;
    return names;
}

// The frame is the parent and so deletes the menu with itself; callers keep plain pointers and
// delete nothing.
QMenu* MakeMenu(CMDIFrameWnd* frame, const char* title) {
    auto* menu = new QMenu(QString::fromUtf8(title), frame);
    return menu;
}

} // namespace

// Stores the name under a fresh number, which the receiver passes to TakeHandOverName. The first
// number is 0xC000, the next 0xC001. When the counter wraps to 0 it restarts at 0xC000, so 0 is
// not handed out. A name that is not taken stays in the map.
UINT AddHandOverName(const std::string& name) {
    HandOverNames& n = Names();
    std::lock_guard lock(n.mutex);
    UINT atom = n.next++;
    if (n.next == 0)
        n.next = 0xC000;
    // Assignment and not insert: after a wrap, an old name still stored under this number is
    // replaced by the new one.
    n.names[atom] = name;
    return atom;
}

// Finds the name and removes it in one locked step, so a number works once. A second call with it,
// or a call with an unknown number, returns an empty string, which OnOpenFileFromInstance takes as
// nothing to open.
std::string TakeHandOverName(UINT nAtom) {
    HandOverNames& n = Names();
    std::lock_guard lock(n.mutex);
    auto it = n.names.find(nAtom);
    if (it == n.names.end())
        return std::string();
    // Moved out before the erase, which destroys the map's entry and the string in it.
    std::string name = std::move(it->second);
    n.names.erase(it);
    // The whole name: a path here may be longer than the 511 characters the name buffer
    // held, and a cut path would name another file.
    return name;
}

// Writes ten numbers separated by commas, in the order in which Parse reads them; a change to one
// needs the same change to the other. With 32-bit values the longest text is 2 numbers of 10
// characters, 8 of 11 and 9 commas, 117 in total, which fits the buffer with its closing null.
std::string CWindowPlacementText::Format() const {
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, showCmd, minX, minY,
                  maxX, maxY, left, top, right, bottom);
    return text;
}

// Reads into a local copy and assigns it only when the ten numbers were found, so a broken text
// leaves the object as it was. For example "0,1,5" yields 3 conversions and FALSE. The %n at the
// end does not count as a conversion, so a full text gives 10.
BOOL CWindowPlacementText::Parse(const std::string& text) {
    CWindowPlacementText p;
    int consumed = 0;
    int n =
        std::sscanf(text.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%n", &p.flags, &p.showCmd, &p.minX,
                    &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom, &consumed);
    if (n != 10)
        return FALSE;
    *this = p;
    return TRUE;
}

// Makes the parts that the handlers use and then registers the handlers. The bars themselves do
// not exist until Create, which is why handlers that write to the status bar test GetStatusBar for
// null. Without an application object the two options keep the values they had before the settings
// are read.
CMainFrame::CMainFrame() {
    setObjectName(QStringLiteral("QuilloraTunewrightWndClass"));
    if (CTunewrightApp* app = GetTheApp()) {
        m_bShowKaraokeLineBreaks = app->ReadSetting("SetupOptions", "ShowKaraokeLineBreaks");
        m_bHearMetronomeDuringPlayback =
            app->ReadSetting("SetupOptions", "HearMetronomeDuringPlayback");
    }
    // Held by a plain pointer and deleted in the destructor.
    m_pToolBarMgr = new CToolBarMgr(this);
    // The start page: its commands go through the frame like the menus'.
    m_pStartPage = new CFrontPanelWnd(GetMdiArea(), [this](UINT nID) {
        SendMessage(WM_COMMAND, nID, 0);
    });
    m_pStartPage->CreateControl();
    ShowStartPage(true);

    OnMessage(WM_OPEN_FILE_FROM_INSTANCE,
              [this](WPARAM, LPARAM l) { return OnOpenFileFromInstance(l); });
    // RestoreWindowPlacement posts this message, so maximising happens when the message is handled
    // and not in the middle of Create.
    OnMessage(WM_MAXIMIZE_FRAME, [this](WPARAM, LPARAM) {
        showMaximized();
        return LRESULT(0);
    });
    OnMessage(WM_REPAGINATION_DONE, [this](WPARAM, LPARAM) { return OnRepaginationDone(); });
    OnMessage(WM_REPAGINATION_ERROR, [this](WPARAM, LPARAM) {
        if (CCustomStatusBar* bar = GetStatusBar())
            bar->SetStatusText("Error repaginating score.");
        return LRESULT(0);
    });
    OnMessage(WM_NO_FREE_MIDI_CHANNEL, [this](WPARAM, LPARAM) {
        if (CCustomStatusBar* bar = GetStatusBar())
            bar->SetStatusText("No MIDI channels are available for an auto-channel track.");
        return LRESULT(0);
    });

    // The play-along sound, refused while playback runs.
    OnCommand(ID_SELECT_PLAY_ALONG_SOUND, [this] {
        if (IsPlaybackActive())
            return;
        // The function that opens the window may be unset. The command then does nothing, and the
        // update handler below grays its item by the same test.
        if (const auto& open = GetMidiSetupWindows().playAlongSound)
            open();
    });
    OnUpdateCommandUI(ID_SELECT_PLAY_ALONG_SOUND, [](CCmdUI* ui) {
        ui->Enable(GetMidiSetupWindows().playAlongSound ? TRUE : FALSE);
    });
    OnCommand(ID_WINDOW_NEXT, [this] { MDINext(); });
    OnCommand(ID_WINDOW_TILE_HORIZONTALLY, [this] { MDITile(MDITILE_VERTICAL); });
    OnCommand(ID_WINDOW_TILE_VERTICALLY, [this] { MDITile(MDITILE_HORIZONTAL); });
    OnCommand(ID_WINDOW_MAXIMIZE, [this] {
        if (CMDIChildWnd* child = MDIGetActive())
            MDIMaximize(child);
    });
    // Ctrl+F6: only while the active score view has the keyboard focus.
    OnCommand(ID_WINDOW_NEXT_SONG, [this] {
        CView* view = GetActiveScoreView();
        if (view != nullptr && view->hasFocus())
            MDINext();
    });
    OnCommand(ID_VIEW_KARAOKE_LINE_BREAKS, [this] {
        // The new value lives in the member and is written to the settings in the destructor. The
        // redraw is needed because a change to the flag alone does not repaint the score.
        m_bShowKaraokeLineBreaks = !m_bShowKaraokeLineBreaks;
        InvalidateActiveScore();
    });
    OnUpdateCommandUI(ID_VIEW_KARAOKE_LINE_BREAKS, [this](CCmdUI* ui) {
        ui->SetCheck(m_bShowKaraokeLineBreaks ? 1 : 0);
        ui->Enable(!m_bPlaying);
    });
    // The window commands need a child window to act on.
    for (UINT nID : {ID_WINDOW_NEXT, ID_WINDOW_NEXT_SONG, ID_WINDOW_TILE_HORIZONTALLY, ID_WINDOW_TILE_VERTICALLY,
                     ID_WINDOW_MAXIMIZE}) {
        // One handler per id in the list. A window command added to the list gets the same rule:
        // grayed while MDIGetActive returns null.
        OnUpdateCommandUI(nID, [this](CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); });
    }
    // The check mark follows m_bPlaying, so it is right only if SetPlaybackActive is called at
    // both the start and the end of playback.
    OnUpdateCommandUI(ID_PLAY_START_END, [this](CCmdUI* ui) {
        ui->SetCheck(m_bPlaying ? 1 : 0);
        ui->Enable(GetActiveScoreView() != nullptr);
    });
    // Disabled while playing, and until a handler of the printing takes it.
    OnUpdateCommandUI(ID_FILE_PRINT_SETUP, [this](CCmdUI* ui) {
        ui->Enable(!m_bPlaying && GetRouter().HasHandler(ID_FILE_PRINT_SETUP));
    });
    OnUpdateCommandUI(ID_INDICATOR_PAGE, [this](CCmdUI* ui) {
        if (CCustomStatusBar* bar = GetStatusBar())
            bar->UpdatePageIndicator(ui);
    });
}

// Saves the option that the View menu toggles, then frees the toolbar manager that the constructor
// made.
CMainFrame::~CMainFrame() {
    if (CTunewrightApp* app = GetTheApp()) {
        app->WriteSetting("SetupOptions", "ShowKaraokeLineBreaks", m_bShowKaraokeLineBreaks);
    }
    delete m_pToolBarMgr;
    // GetStatusBar, ShowScoreControls, OnCmdMsg and others test this pointer before they use the
    // bars, so it must not keep the address of a deleted object.
    m_pToolBarMgr = nullptr;
}

namespace {

// The first window of a profile, with no placement saved yet: most of the screen's free
// area, centred, so that the score's systems have the room of the screen.
void FitFirstWindowToScreen(QWidget* pWindow) {
    // Without a primary screen the window keeps the geometry it has.
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return;
    const QRect area = pScreen->availableGeometry();
    const int nWidth = area.width() * 7 / 8;
    const int nHeight = area.height() * 7 / 8;
    // The area's own left and top are added because the free area need not start at 0,0, for
    // instance beside a taskbar. With a free area of 1920 by 1040 at 0,0 the window becomes 1680
    // by 910, placed at 120,65.
    pWindow->setGeometry(area.left() + (area.width() - nWidth) / 2,
                         area.top() + (area.height() - nHeight) / 2, nWidth, nHeight);
}

} // namespace

// Second half of the construction. The bars come before the code that looks up status panes, as
// GetStatusBar has nothing to give until then. If the bars cannot be made it returns FALSE with no
// menus built, and the caller has to give up on the frame.
BOOL CMainFrame::Create() {
    if (!RestoreWindowPlacement("WindowPos"))
        FitFirstWindowToScreen(this);
    if (!m_pToolBarMgr->CreateBars())
        return FALSE;
    BuildMenus();
    InstallFrameHelp(this);
    InstallQuickCommandFilter(this);
    if (CCustomStatusBar* bar = GetStatusBar()) {
        GetRouter().AddStatusPane(ID_INDICATOR_PAGE, bar->GetPane(ID_INDICATOR_PAGE));
        // The active score view fills the pointer's staff and position.
        for (const UINT nID : {ID_INDICATOR_STAFF, ID_INDICATOR_POSITION})
            GetRouter().AddStatusPane(nID, bar->GetPane(nID));
        bar->SetDefaultText(GetMessageString(AFX_IDS_IDLEMESSAGE));
    }
    // No document window is open yet, so the bars start in the state that OnChildClosed restores
    // when the last one goes.
    ShowScoreControls(FALSE);
    return TRUE;
}

// Follows GetActiveScoreView, forced view included, and so returns null when there is no view.
CDocument* CMainFrame::GetActiveScoreDoc() const {
    CView* view = GetActiveScoreView();
    return view == nullptr ? nullptr : view->GetDocument();
}

// A forced view takes precedence over the active MDI child's view. Since the page commands, the
// undo menu and the redraws ask here, they act on the forced view for as long as it is set.
CView* CMainFrame::GetActiveScoreView() const {
    if (m_pForcedView != nullptr)
        return m_pForcedView;
    return GetActiveView();
}

void CMainFrame::ShowScoreControls(BOOL bScoreShown) {
    // FALSE: no window; TRUE: a score; other values name the window kind (3: web view).
    if (m_pToolBarMgr != nullptr)
        m_pToolBarMgr->ShowControlBars(static_cast<int>(bScoreShown));
}

// Queues the step and then tries the queue at once, so with no engraving owed the step has run
// before this returns. Otherwise it waits for the next repagination that ends or child window that
// closes. Whatever the step captures must therefore live that long.
void CMainFrame::RunOnceNothingIsOwed(std::function<void()> step) {
    m_stepsOnceNothingOwed.push_back(std::move(step));
    RunStepsOwedNothing();
}

// Runs the queued steps in the order they were added, provided no score owes engraving. The test
// is made once for the whole batch and not again between steps.
void CMainFrame::RunStepsOwedNothing() {
    if (m_stepsOnceNothingOwed.empty() || QV::AnyScoreOwesEngraving())
        return;
    std::vector<std::function<void()>> steps;
    // The queue is emptied before the steps run, since a step may call RunOnceNothingIsOwed
    // itself. That call would otherwise grow the vector being walked and run the same steps a
    // second time. With the swap, a step queued during the batch goes into the empty member.
    steps.swap(m_stepsOnceNothingOwed);
    for (const std::function<void()>& step : steps)
        step();
}

// Steps are tried first, even if other windows remain, because the closed score may have been the
// one that owed engraving. The controls and the page indicator are reset only when no child is
// active.
void CMainFrame::OnChildClosed() {
    RunStepsOwedNothing();
    if (MDIGetActive() != nullptr)
        return;
    ShowScoreControls(FALSE);
    ClearPageIndicator();
}

// Shows the engine's last error as a held text, or goes back to the default text when there is
// none. Unlike ReportEngineError it looks at the text and not at the code.
void CMainFrame::ShowEngineError() {
    CCustomStatusBar* bar = GetStatusBar();
    if (bar == nullptr)
        return;
    std::string text;
    QV::GetLastError(&text);
    if (text.empty())
        bar->ShowDefaultText();
    else
        bar->ShowHeldText(text);
}

// Picks one of three outcomes from the engine's last error. A code of 0 or less means the engine
// has nothing to report, and the caller's defaultText is shown. The music font code opens a
// message box. Any other code shows the engine's own text in the status bar.
void CMainFrame::ReportEngineError(const std::string& defaultText) {
    std::string text;
    int code = QV::GetLastError(&text);
    CCustomStatusBar* bar = GetStatusBar();
    if (code <= 0) {
        if (bar != nullptr)
            bar->SetStatusText(defaultText);
        return;
    }
    if (code == kMusicFontError) {
        // Once per run, however often the engine reports it.
        if (m_bFontMessageShown)
            return;
        // Set before the box opens, so a further report that arrives while it is on screen does
        // not open a second one.
        m_bFontMessageShown = true;
        if (CTunewrightApp* app = GetTheApp()) {
            app->MessageBox(
                "The music font cannot be loaded. If this is the first run after installing the "
                "program, restart the system and start the program again.\n\nMusic cannot be "
                "displayed or printed until the font problem is corrected. The frequently asked "
                "questions on the program's web site explain what else can be done.",
                MB_OK | MB_ICONEXCLAMATION);
        }
        return;
    }
    if (bar != nullptr)
        bar->SetStatusText(text);
}

// Records the state that the update handlers and BuildUndoMenu read to gray their items. The
// warning about silent playback is shown on the start only; playback goes on regardless.
void CMainFrame::SetPlaybackActive(BOOL bPlaying) {
    m_bPlaying = bPlaying;
    if (bPlaying && SoftSynthHasNoSoundOutput()) {
        if (CCustomStatusBar* bar = GetStatusBar())
            bar->SetStatusText("No sound device was found: playback is silent.");
    }
}

// For playback the user's option decides. For anything else this base version says TRUE, and
// CTunewrightMainFrame overrides it with the recording option.
BOOL CMainFrame::IsMetronomeAudibleFor(BOOL bPlayback) const {
    return bPlayback ? m_bHearMetronomeDuringPlayback : TRUE;
}

// Brings three places into line: the flag, the toolbar's button and, if something is playing, the
// running controller. Without the last step the change would not reach the playback in progress.
void CMainFrame::SetHearMetronome(BOOL bOn) {
    m_bHearMetronomeDuringPlayback = bOn;
    if (m_pToolBarMgr != nullptr)
        m_pToolBarMgr->GetMainToolBar().SetMetronomeState(m_bHearMetronomeDuringPlayback);
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    // The MIDI system or its controller may be absent; then only the flag and the button change.
    QV::CRecordPlayback* pController = pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
    if (pController != nullptr && pController->IsPlaying())
        pController->SetMetronomeAudible(m_bHearMetronomeDuringPlayback != FALSE);
}

CCustomStatusBar* CMainFrame::GetStatusBar() const {
    return m_pToolBarMgr == nullptr ? nullptr : m_pToolBarMgr->GetStatusBar();
}

void CMainFrame::ClearPageIndicator() {
    if (CCustomStatusBar* bar = GetStatusBar())
        bar->ClearPageIndicator();
}

// Tells which edge of the frame a toolbar is docked to, as one of the AFX_IDW_DOCKBAR ids. It
// gives 0 for null, for a hidden bar and for any area other than the four edges, so callers must
// treat 0 as not docked.
int CMainFrame::GetDockBarId(const QWidget* pBar) const {
    if (pBar == nullptr || !pBar->isVisible())
        return 0;
    switch (toolBarArea(const_cast<QToolBar*>(qobject_cast<const QToolBar*>(pBar)))) {
    case Qt::TopToolBarArea:
        return AFX_IDW_DOCKBAR_TOP;
    case Qt::LeftToolBarArea:
        return AFX_IDW_DOCKBAR_LEFT;
    case Qt::RightToolBarArea:
        return AFX_IDW_DOCKBAR_RIGHT;
    case Qt::BottomToolBarArea:
        return AFX_IDW_DOCKBAR_BOTTOM;
    default:
        return 0;
    }
}

// The base class is asked first and the toolbar manager only for what it left unhandled, so a
// frame handler wins over a toolbar handler for the same id.
BOOL CMainFrame::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    if (CMDIFrameWnd::OnCmdMsg(nID, code, pCmdUI))
        return TRUE;
    return m_pToolBarMgr != nullptr && m_pToolBarMgr->OnCmdMsg(nID, code, pCmdUI);
}

namespace {

// Marks the separator above the redo items, so that the next BuildUndoMenu can tell it from the
// menu's fixed separators and remove it.
const char* const kUndoSeparatorName = "undoListSeparator";

// The description of a transaction, Windows-1252 as the song keeps its texts.
std::string DescriptionOf(const CUndoTransaction* pTransaction) {
    // Zeroed, so the result is an empty string if nothing is written. The pointer passed in must
    // not be null; BuildUndoMenu calls this only inside loops that have tested it.
    char text[256] = {};
    pTransaction->GetDescription(text, sizeof text);
    return text;
}

} // namespace

// Rebuilds the undo and redo items each time the Edit menu opens: the items of the last opening
// are removed, then those that fit the active document are added at the end. A menu is recognised
// by its first item, whose text must begin with "&Toggle Add". If BuildMenus changes that label,
// this test must change too, or the list stops being filled.
void CMainFrame::BuildUndoMenu(QMenu* pEditMenu) {
    if (pEditMenu == nullptr || pEditMenu->actions().isEmpty() ||
        !pEditMenu->actions().front()->text().startsWith(QStringLiteral("&Toggle Add")))
        return;
    auto* pDoc = dynamic_cast<CQLDoc*>(GetActiveScoreDoc());
    if (pDoc == nullptr)
        return;
    CCommandRouter& router = GetRouter();
    // Looks up an item of this menu by its command id, null if it is not there.
    auto present = [pEditMenu](UINT nID) {
        for (QAction* action : pEditMenu->actions())
            if (CCommandRouter::CommandIdOf(action) == nID)
                return action;
        return static_cast<QAction*>(nullptr);
    };
    // Items are added with consecutive ids, so the first gap ends the run. After a menu with 3
    // undo items, the first three ids are removed and the fourth is not found. The actions are
    // only taken out of the menu, not deleted, because the router hands out the action for the
    // same id again below.
    auto removeRun = [&](UINT nFirst) {
        for (UINT nID = nFirst; nID < nFirst + kUndoMenuItems; ++nID) {
            QAction* action = present(nID);
            if (action == nullptr)
                break;
            pEditMenu->removeAction(action);
        }
    };
    if (QAction* placeholder = present(ID_EDIT_UNDO_PLACEHOLDER))
        pEditMenu->removeAction(placeholder);
    removeRun(ID_EDIT_UNDO_FIRST);
    removeRun(ID_EDIT_REDO_FIRST);
    // actions() returns a copy of the list, so removing items inside the loop does not disturb it.
    // Unlike the router's actions, a separator is made anew by each build, so the old one is
    // deleted here.
    for (QAction* action : pEditMenu->actions()) {
        if (action->objectName() == QLatin1String(kUndoSeparatorName)) {
            pEditMenu->removeAction(action);
            delete action;
        }
    }

    // One flag for both lists: during playback the items are still listed, but grayed.
    const bool bEnabled = !m_bPlaying && pDoc->CanUndoOrRedo();
    auto addItem = [&](UINT nID, const std::string& text) {
        QAction* action = router.Action(nID);
        // The song's texts are Windows-1252 while Qt takes UTF-8 here; without the conversion
        // accented letters in a description would come out wrong.
        action->setText(QString::fromStdString(Cp1252ToUtf8(text)));
        action->setEnabled(bEnabled);
        pEditMenu->addAction(action);
    };
    CUndoManager& undo = pDoc->GetUndoManager();
    CUndoTransaction* pRedo = undo.GetRedoTransaction();
    // The redo transaction marks the place in the history: what is older can be undone, and it and
    // what is newer can be redone. If A, B and C were made in that order and B is the redo
    // transaction, the undo list starts at A and the redo list reads B, C. With nothing to redo,
    // the undo list starts at the newest.
    CUndoTransaction* pNewest = pRedo != nullptr ? pRedo->GetOlder() : undo.GetNewestTransaction();
    // A transaction still open is no undo step yet.
    if (pNewest != nullptr && pNewest == undo.GetOpenTransaction())
        pNewest = pNewest->GetOlder();
    int nItems = 0;
    // Walks from the newest step back, at most kUndoMenuItems of them. The offset from the first
    // id is the position in the list, so the third item down has ID_EDIT_UNDO_FIRST + 2. Only the
    // first shows Ctrl + Z, the key that the accelerator table ties to that first id.
    for (CUndoTransaction* p = pNewest; p != nullptr && nItems < kUndoMenuItems;
         p = p->GetOlder(), ++nItems) {
        addItem(ID_EDIT_UNDO_FIRST + static_cast<UINT>(nItems),
                "Undo " + DescriptionOf(p) + (nItems == 0 ? "\tCtrl + Z" : ""));
    }
    if (nItems == 0) {
        // Grayed: it has nothing to undo.
        addItem(ID_EDIT_UNDO_FIRST, "(No transactions ready to be undone)");
        // addItem has just enabled it according to bEnabled, which can be true when there are only
        // steps to redo, so the item is grayed afterwards.
        router.Action(ID_EDIT_UNDO_FIRST)->setEnabled(false);
    }
    if (pRedo != nullptr) {
        QAction* separator = pEditMenu->addSeparator();
        separator->setObjectName(QLatin1String(kUndoSeparatorName));
        nItems = 0;
        // Walks the other way, towards the newer transactions, so the step to be redone first
        // stands at the top.
        for (CUndoTransaction* p = pRedo; p != nullptr && nItems < kUndoMenuItems;
             p = p->GetNewer(), ++nItems) {
            addItem(ID_EDIT_REDO_FIRST + static_cast<UINT>(nItems),
                    "Redo " + DescriptionOf(p) + (nItems == 0 ? "\tCtrl + Y" : ""));
        }
    }
}

// Succeeds only if the active view has score pages. On FALSE the three output arguments are left
// untouched, so callers must test the result before they read them.
BOOL CMainFrame::GetScorePageStatus(int& nPage, int& nPageCount, int& nFirstPage) const {
    auto* pPages = dynamic_cast<CScoreViewPages*>(GetActiveScoreView());
    if (pPages == nullptr)
        return FALSE;
    pPages->GetPageStatus(nPage, nPageCount);
    nFirstPage = pPages->GetFirstPageNumber();
    return TRUE;
}

// A view without score pages, or no view, makes this do nothing.
void CMainFrame::GoToAdjacentPage(BOOL bNext) {
    if (auto* pPages = dynamic_cast<CScoreViewPages*>(GetActiveScoreView())) {
        if (bNext)
            pPages->NextPage();
        else
            pPages->PreviousPage();
    }
}

void CMainFrame::InvalidateActiveScore() {
    CView* view = GetActiveScoreView();
    // A view with score pages is told that its score is out of date; for other views, such as a
    // web page, an ordinary repaint is asked for.
    if (auto* pPages = dynamic_cast<CScoreViewPages*>(view))
        pPages->InvalidateScore(TRUE);
    else if (view != nullptr)
        view->update();
}

// The idle text is fixed here; other ids are looked up in the engine's string table.
std::string CMainFrame::GetMessageString(UINT nID) const {
    if (nID == AFX_IDS_IDLEMESSAGE)
        return "Ready";
    std::string text;
    QV::EngineLoadString(nID, text);
    return text;
}

void CMainFrame::SaveWindowPlacement(const char* key) {
    if (GetTheApp() != nullptr)
        CQLApp::SaveWindowPlacement(this, key);
}

// Returns FALSE when there is no application object or no usable saved placement; Create then
// sizes the window itself.
BOOL CMainFrame::RestoreWindowPlacement(const char* key) {
    CTunewrightApp* app = GetTheApp();
    BOOL bMaximized = FALSE;
    if (app == nullptr || !CQLApp::RestoreWindowPlacement(this, key, &bMaximized))
        return FALSE;
    // Shown normally first; a window saved maximised is maximised once it exists.
    if (bMaximized)
        PostMessage(WM_MAXIMIZE_FRAME);
    return TRUE;
}

// Called when the program is idle, to keep the page buttons and the main toolbar in step with the
// active view.
void CMainFrame::OnIdleUpdate() {
    CMDIFrameWnd::OnIdleUpdate();
    if (CCustomStatusBar* bar = GetStatusBar())
        bar->ShowPageButtons(GetActiveScoreView() != nullptr);
    if (m_pToolBarMgr != nullptr)
        m_pToolBarMgr->GetMainToolBar().OnIdleUpdate();
}

// A null child means that none is active any more, which is handled like the closing of the last
// window.
void CMainFrame::OnActiveChildChanged(CMDIChildWnd* pChild) {
    if (pChild != nullptr)
        ShowScoreControls(TRUE);
    else
        OnChildClosed();
    // Both tests are needed: the MDI area can have no active child while windows are still open,
    // and the start page must not cover them.
    ShowStartPage(MDIGetActive() == nullptr && GetMdiArea()->subWindowList().isEmpty());
}

void CMainFrame::ShowStartPage(bool bShow) {
    if (m_pStartPage == nullptr)
        return;
    // Shown again with the recent files as they are now (once hidden: the page made with
    // the frame, before the frame shows, is already up to date).
    if (bShow && m_pStartPage->isHidden())
        m_pStartPage->Reload();
    m_pStartPage->setVisible(bShow);
    if (bShow)
        m_pStartPage->raise();
}

// An empty tip means that the pointer has left the item, so the prompt goes back to "Ready".
void CMainFrame::OnStatusTip(const std::string& text) {
    CCustomStatusBar* bar = GetStatusBar();
    if (bar == nullptr)
        return;
    bar->SetPromptText(text.empty() ? GetMessageString(AFX_IDS_IDLEMESSAGE) : text);
}

void CMainFrame::OnClose() {
    // The placement is read before the base class gets the chance to close the window.
    SaveWindowPlacement("WindowPos");
    CMDIFrameWnd::OnClose();
}

// Takes over a file from a second start of the program. lParam is the number that AddHandOverName
// gave out. The name is taken first, which frees its entry, and the window comes to the front even
// when the name turns out empty, as when the user started the program without a file.
LRESULT CMainFrame::OnOpenFileFromInstance(LPARAM lParam) {
    std::string name = TakeHandOverName(static_cast<UINT>(lParam));
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (!name.empty()) {
        if (CTunewrightApp* app = GetTheApp())
            app->OpenDocumentFile(name);
    }
    return 0;
}

// Runs the waiting steps before it looks at the view, because they must not wait for a score to be
// active. After that it redraws the active score unless one redraw was to be skipped.
LRESULT CMainFrame::OnRepaginationDone() {
    RunStepsOwedNothing();
    if (GetActiveScoreView() == nullptr)
        return 0;
    // The worker tells the window just before it ends: the paint this asks for finds it
    // ended.
    if (auto* pPages = dynamic_cast<CScoreViewPages*>(GetActiveScoreView())) {
        if (QV::CScore* pScore = pPages->GetScore())
            pScore->WaitForRepaginationPause();
    }
    // The flag holds for one message: it is cleared here, and the next repagination redraws as
    // usual.
    if (m_bSkipNextRepaginationRedraw)
        m_bSkipNextRepaginationRedraw = FALSE;
    else
        InvalidateActiveScore();
    return 0;
}

namespace {

// The score view's pages, page view and zoom in the View menu.
void AddScoreViewMenuItems(CCommandRouter& router, QMenu* view) {
    view->addSeparator();
    router.AddMenuItem(view, ID_VIEW_PAGE_VIEW, "&Page view\tqpv");
    router.AddMenuItem(view, ID_VIEW_WINDOW_VIEW, "&Window view\tqwv");
    view->addSeparator();
    router.AddMenuItem(view, ID_VIEW_NEXT_PAGE, "&Next page\tPage Down");
    router.AddMenuItem(view, ID_VIEW_PREVIOUS_PAGE, "P&revious page\tPage Up");
    router.AddMenuItem(view, ID_VIEW_GO_TO_PAGE, "&Go to page number...\tqgp");
    router.AddMenuItem(view, ID_VIEW_GO_TO_MEASURE, "&Go to measure number...\tqgm");
    router.AddMenuItem(view, ID_VIEW_GO_TO_REHEARSAL_MARK, "Go to rehearsal mark...\tqgr");
    view->addSeparator();
    router.AddMenuItem(view, ID_VIEW_ZOOM_IN, "Zoom &in\tz + Down Arrow");
    router.AddMenuItem(view, ID_VIEW_ZOOM_OUT, "Zoom &out\tz + Up Arrow");
    router.AddMenuItem(view, ID_VIEW_NO_ZOOM, "&No zoom\tz + Enter");
    router.AddMenuItem(view, ID_VIEW_ZOOM_PERCENTAGE, "&Zoom percentage...\tqz%, or qzp");
    view->addSeparator();
    router.AddMenuItem(view, ID_RULER_SPACING_INCREASE,
                       "Increase spacing between ruler marks\ts + Right Arrow");
    router.AddMenuItem(view, ID_RULER_SPACING_DECREASE,
                       "Decrease spacing between ruler marks\ts + Left Arrow");
    router.AddMenuItem(view, ID_RULER_SPACING_DEFAULT,
                       "Default spacing between ruler marks\ts + Enter");
    router.AddMenuItem(view, ID_RULER_SPACING_SPECIFY, "Specify spacing between ruler marks...");
}

} // namespace

// Builds four complete menu sets, one per window kind, as separate QMenu objects, and registers
// each under its id. The flags score and web choose what a set contains. Commands go through the
// router, so the same id may appear in several sets. For keys that MainFrameAccelerators lists,
// such as Ctrl + N, the label here and the table must be changed together.
void CMainFrame::BuildMenus() {
    CCommandRouter& router = GetRouter();
    for (UINT nMenuId : {IDR_MAINFRAME, IDR_SCORE_MENU, IDR_BOOKMARKS_WINDOW, IDR_WEB_WINDOW}) {
        bool score = nMenuId == IDR_SCORE_MENU;
        QMenu* file = MakeMenu(this, "&File");
        router.AddMenuItem(file, ID_FILE_NEW, "&New...\tCtrl + N");
        router.AddMenuItem(file, ID_FILE_NEW_FROM_CLIPBOARD, "New from &clipboard");
        router.AddMenuItem(file, ID_FILE_OPEN, "&Open...\tCtrl + O");
        if (score) {
            router.AddMenuItem(file, ID_FILE_CLOSE, "&Close");
            router.AddMenuItem(file, ID_FILE_SAVE, "&Save\tCtrl + S");
            router.AddMenuItem(file, ID_FILE_SAVE_AS, "Save &As...");
            file->addSeparator();
            router.AddMenuItem(file, ID_FILE_PAGE_SETUP, "Page &setup...\tqpgs");
            router.AddMenuItem(file, ID_FILE_PRINT_SETUP, "P&rint setup...\tqps");
            router.AddMenuItem(file, ID_FILE_PRINT_PREVIEW, "Print Pre&view");
            router.AddMenuItem(file, ID_FILE_PRINT, "&Print...\tCtrl + P");
            router.AddMenuItem(file, ID_PRINT_PARTS, "Print parts...\tqprnp");
        }
        // The web view prints its page and copies or pastes its location.
        const bool web = nMenuId == IDR_WEB_WINDOW;
        if (web)
            router.AddMenuItem(file, ID_FILE_PRINT, "&Print...\tCtrl + P");
        // The backups of auto-save, and how often they are made (the program's and the
        // score window's menus).
        if (score || nMenuId == IDR_MAINFRAME) {
            file->addSeparator();
            router.AddMenuItem(file, ID_RECOVER_AUTO_SAVED, "&Recover auto-saved file...\tqrec");
            router.AddMenuItem(file, ID_AUTO_SAVE_FREQUENCY, "Set auto-save frequency...\tqafr");
        }
        // The name marks where the recent files go. FillRecentFiles finds this separator and
        // inserts before the one that follows it.
        file->addSeparator()->setObjectName(QStringLiteral("recentFiles"));
        file->addSeparator();
        router.AddMenuItem(file, ID_APP_EXIT, "E&xit");
        // Filled on each opening, because the list changes while the program runs. With the menu
        // as context object, the connection ends when the menu is deleted.
        QObject::connect(file, &QMenu::aboutToShow, file, [this, file] { FillRecentFiles(file); });

        QMenu* edit = nullptr;
        if (score) {
            edit = MakeMenu(this, "&Edit");
            router.AddMenuItem(edit, ID_TOGGLE_MOUSE_MODE,
                               "&Toggle Add/Select Mode\tEnter, Esc, or Right-Click");
            edit->addSeparator();
            AddScoreEditMenuItems(router, edit);
            AddScoreSongDialogMenuItems(router, edit);
            edit->addSeparator();
            router.AddMenuItem(edit, ID_EDIT_CLEAR_UNDO_HISTORY, "C&lear Undo History");
            edit->addSeparator();
            // Holds the place of the undo list until the menu is first opened for a score, when
            // BuildUndoMenu takes it out.
            router.AddMenuItem(edit, ID_EDIT_UNDO_PLACEHOLDER, "---");
            m_pScoreEditMenu = edit;
        }

        QMenu* view = MakeMenu(this, "&View");
        router.AddMenuItem(view, ID_VIEW_MAIN_TOOLBAR, "Show &toolbar\tqstb");
        router.AddMenuItem(view, ID_VIEW_STATUS_BAR, "Show &status bar\tqssb");
        if (score) {
            router.AddMenuItem(view, ID_VIEW_RULER, "Show or hide ruler\tqsru, or qhru");
            router.AddMenuItem(view, ID_VIEW_KARAOKE_LINE_BREAKS, "Show Karaoke line breaks\tqsk");
            router.AddMenuItem(view, ID_SHOW_PLAYBACK_POSITION, "Show playback position\tqspp");
            AddScoreViewMenuItems(router, view);
            AddScoreStaffDisplayItems(router, view);
            AddScoreDisplayOptionItems(router, view);
        }
        // The order of this vector is the order handed to SetMenusForId, so the pushes below also
        // decide where a menu stands.
        std::vector<QMenu*> menus{file};
        if (web) {
            QMenu* webEdit = MakeMenu(this, "&Edit");
            router.AddMenuItem(webEdit, ID_EDIT_COPY, "&Copy\tCtrl + C");
            router.AddMenuItem(webEdit, ID_EDIT_PASTE, "&Paste\tCtrl + V");
            menus.push_back(webEdit);
        }
        if (edit != nullptr)
            menus.push_back(edit);
        menus.push_back(view);
        if (score) {
            QMenu* play = MakeMenu(this, "&Playback");
            router.AddMenuItem(play, ID_PLAY_START_END, "Start or end &playback\tSpace");
            router.AddMenuItem(play, ID_PLAY_FROM_SELECTION,
                               "Start playback at current selection\tShift + Space");
            router.AddMenuItem(play, ID_RECORD_START_END,
                               "Start or end &recording\tCtrl + Space");
            play->addSeparator();
            router.AddMenuItem(play, ID_VIEW_FIRST_PAGE, "&First page\tCtrl + Home");
            router.AddMenuItem(play, ID_VIEW_LAST_PAGE, "&Last page\tCtrl + End");
            router.AddMenuItem(play, ID_SET_PLAYBACK_POSITION,
                               "Set playback p&osition\tp + Left Click");
            play->addSeparator();
            router.AddMenuItem(play, ID_TEMPO_UP, "&Increase tempo\tt + Up Arrow");
            router.AddMenuItem(play, ID_TEMPO_DOWN, "&Decrease tempo\tt + Down Arrow");
            router.AddMenuItem(play, ID_TEMPO_RESET, "Reset &tempo\tt + Enter");
            router.AddMenuItem(play, ID_VOLUME_UP, "&Increase Volume\tv + Up Arrow");
            router.AddMenuItem(play, ID_VOLUME_DOWN, "&Decrease Volume\tv + Down Arrow");
            router.AddMenuItem(play, ID_VOLUME_RESET, "Reset &Volume\tv + Enter");
            play->addSeparator();
            router.AddMenuItem(play, ID_HEAR_METRONOME, "Hear &metronome\tCtrl + M");
            play->addSeparator();
            router.AddMenuItem(play, ID_PRACTICE_SETUP, "&Practice setup...\tqpra");
            router.AddMenuItem(play, ID_PRACTICE_START, "Start practice\tAlt + Space");
            router.AddMenuItem(play, ID_LOOP_AT_PREVIOUS_MARK,
                               "Set practice loop at previous rehearsal mark\tqppr");
            router.AddMenuItem(play, ID_LOOP_AT_NEXT_MARK,
                               "Set practice loop at next rehearsal mark\tqpnr");
            router.AddMenuItem(play, ID_ANTICIPATE_PAGE_TURNS, "Anticipate page turns...");
            menus.push_back(play);
        }
        QMenu* settings = MakeMenu(this, "&Settings");
        router.AddMenuItem(settings, ID_MIDI_DEVICE_CONFIGURATION,
                           "&MIDI device configuration (setup)...\tqdc");
        router.AddMenuItem(settings, ID_MIDI_QUICK_SETUP, "&Quick MIDI device setup...\tqqds");
        router.AddMenuItem(settings, ID_TURN_OFF_STUCK_NOTES,
                           "&Turn off stuck notes\tCtrl + Shift + S");
        settings->addSeparator();
        router.AddMenuItem(settings, ID_MIDI_IGNORE_REPEATS, "&Ignore repeats and endings");
        router.AddMenuItem(settings, ID_MIDI_PITCH_TO_COMMAND, "Enable pitch-to-command\tqpc");
        router.AddMenuItem(settings, ID_MIDI_PITCH_TO_COMMAND_SETUP, "Set up pitch-to-command...");
        router.AddMenuItem(settings, ID_MIDI_HIGHLIGHTING_OPTIONS,
                           "Playback &highlighting options...");
        router.AddMenuItem(settings, ID_MIDI_TRANSCRIPTION_OPTIONS, "&Transcription Options\tqto");
        router.AddMenuItem(settings, ID_SELECT_PLAY_ALONG_SOUND, "Select play-along sound...");
        router.AddMenuItem(settings, ID_METRONOME_SETUP, "M&etronome setup...");
        router.AddMenuItem(settings, ID_TOGGLE_DRAG_NOTE_PITCHES,
                           "Enable dragging of note pitches");
        menus.push_back(settings);
        if (score) {
            QMenu* staff = MakeMenu(this, "&Staff");
            AddScoreStaffMenuItems(router, staff);
            AddScoreSplitMenuItems(router, staff);
            menus.push_back(staff);
            QMenu* part = MakeMenu(this, "P&art");
            AddScorePartMenuItems(router, part);
            AddScorePitchMenuItems(router, part);
            menus.push_back(part);
            QMenu* region = MakeMenu(this, "&Region");
            AddScoreRegionMenuItems(router, region);
            menus.push_back(region);
            QMenu* cleanup = MakeMenu(this, "Clea&n up");
            AddScoreCleanupMenuItems(router, cleanup);
            menus.push_back(cleanup);
            // Adds to four menus at once, so it has to come after they have all been made.
            AddScoreDialogMenuItems(router, view, settings, staff, part);
        }
        if (score) {
            QMenu* window = MakeMenu(this, "&Window");
            router.AddMenuItem(window, ID_WINDOW_TILE_HORIZONTALLY, "Tile &horizontally");
            router.AddMenuItem(window, ID_WINDOW_TILE_VERTICALLY, "Tile &vertically");
            router.AddMenuItem(window, ID_WINDOW_MAXIMIZE, "&Maximize");
            router.AddMenuItem(window, ID_WINDOW_NEXT_SONG, "Show &next song or window\tCtrl + F6");
            router.AddMenuItem(window, ID_WINDOW_CLOSE, "&Close window\tCtrl + F4");
            // After its own items, the open windows as they are when the menu opens.
            QObject::connect(window, &QMenu::aboutToShow, window,
                             [this, window] { FillWindowList(window); });
            menus.push_back(window);
        }
        // The bookmarks of the web view: their window and their links come with the web
        // view; until then the menu holds its editing item, grayed.
        QMenu* bookmarks = MakeMenu(this, "&Bookmarks");
        router.AddMenuItem(bookmarks, ID_EDIT_BOOKMARKS, "&Edit bookmarks...");
        menus.push_back(bookmarks);
        // After its own item, the bookmarks as they are when the menu opens.
        QObject::connect(bookmarks, &QMenu::aboutToShow, bookmarks,
                         [this, bookmarks] { FillBookmarksMenu(GetRouter(), bookmarks, 1); });
        QMenu* help = MakeMenu(this, "&Help");
        router.AddMenuItem(help, ID_HELP_USERS_GUIDE, "&User's Guide (documentation)");
        router.AddMenuItem(help, ID_HELP_QUICK_TUTORIAL, "&Quick Start Tutorial");
        router.AddMenuItem(help, ID_HELP_KEYBOARD_SHORTCUTS, "&Keyboard Shortcuts");
        router.AddMenuItem(help, ID_HELP_FIND_MIDI_FILES, "Find &MIDI Files");
        router.AddMenuItem(help, ID_HELP_TECHNICAL_SUPPORT, "&Technical support");
        router.AddMenuItem(help, ID_HELP_VISIT_WEB_SITE, "&Visit our web site");
        router.AddMenuItem(help, ID_HELP_SURVEY, "&Survey");
        router.AddMenuItem(help, ID_CHECK_FOR_UPDATE, "Check for latest software &update");
        router.AddMenuItem(help, ID_USE_BUILT_IN_BROWSER,
                           "Use Quillora's built-in Internet browser...");
        router.AddMenuItem(help, ID_ASSOCIATE_FILES,
                           "&Associate Quillora with .MID and .VQS files...");
        help->addSeparator();
        router.AddMenuItem(help, ID_APP_ABOUT, "&About Quillora");
        // Help must be the last one pushed, since the window's own menu goes in one place before
        // the end. For the web view the list is File, Edit, View, Settings, Bookmarks, Help, and
        // Browse lands between Bookmarks and Help.
        menus.push_back(help);
        // The bookmarks window's and the web view's own commands, before the Help menu.
        if (QMenu* own = MakeWindowMenu(nMenuId))
            menus.insert(menus.end() - 1, own);
        SetMenusForId(nMenuId, std::move(menus));
        // After the router's update of the items when the menu opens.
        if (edit != nullptr)
            QObject::connect(edit, &QMenu::aboutToShow, edit, [this, edit] { BuildUndoMenu(edit); });
    }
    // Installed once for the frame and not once per menu set, as the keys do not depend on which
    // menus are shown.
    m_accelerators.Install(this, router, MainFrameAccelerators());
}

// Makes the extra menu of the bookmarks window or the web view. The other two ids give null, and
// BuildMenus then inserts nothing.
QMenu* CMainFrame::MakeWindowMenu(UINT nMenuId) {
    CCommandRouter& router = GetRouter();
    if (nMenuId == IDR_BOOKMARKS_WINDOW) {
        QMenu* organize = MakeMenu(this, "&Organize");
        router.AddMenuItem(organize, ID_BOOKMARK_NEW_FOLDER, "New &Folder...");
        router.AddMenuItem(organize, ID_BOOKMARK_NEW_LINK, "New &Bookmark...");
        router.AddMenuItem(organize, ID_BOOKMARK_FOLDER_NAME, "&Folder Name...");
        router.AddMenuItem(organize, ID_BOOKMARK_INFO, "&Bookmark Info...");
        router.AddMenuItem(organize, ID_BOOKMARK_DELETE_FOLDER, "Delete &Folder...\tDel");
        router.AddMenuItem(organize, ID_BOOKMARK_DELETE_LINK, "Delete &Bookmark\tDel");
        return organize;
    }
    if (nMenuId == IDR_WEB_WINDOW) {
        QMenu* browse = MakeMenu(this, "&Browse");
        router.AddMenuItem(browse, ID_WEB_SAVE_BOOKMARK, "Save page in &bookmarks...");
        QMenu* folders = browse->addMenu(QStringLiteral("Save page in bookmark &folder"));
        // The folders are read when the submenu opens, so folders made since then are included.
        QObject::connect(folders, &QMenu::aboutToShow, folders,
                         [this, folders] { FillBookmarkFolderChooser(GetRouter(), folders); });
        router.AddMenuItem(browse, ID_WEB_INITIAL_PAGE, "&Initial web page...");
        return browse;
    }
    return nullptr;
}

// Replaces the list of open windows at the end of the menu. Items added here carry the
// quilloraWindowList property, by which the next opening finds them again; the menu's fixed items
// lack it and stay.
void CMainFrame::FillWindowList(QMenu* pWindowMenu) {
    for (QAction* action : pWindowMenu->actions()) {
        if (action->property("quilloraWindowList").toBool()) {
            pWindowMenu->removeAction(action);
            // Deleted later and not at once, so that an action still in use by an event in
            // progress is not destroyed under it.
            action->deleteLater();
        }
    }
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    // Left before the separator is added, so a menu without windows does not end in an empty
    // section.
    if (children.empty())
        return;
    CMDIChildWnd* active = MDIGetActive();
    auto mark = [](QAction* action) {
        action->setProperty("quilloraWindowList", true);
        return action;
    };
    mark(pWindowMenu->addSeparator());
    // Numbered 1 to 9, in the order the windows were opened; the active one checked. A
    // click makes that window the active one.
    int nNumber = 0;
    for (CMDIChildWnd* child : children) {
        if (++nNumber > 9)
            break;
        QString title = child->windowTitle();
        title.remove(QStringLiteral("[*]"));
        // Qt's [*] marks where a changed document shows its star and has no place in a menu. A
        // single & would turn the next letter into the access key, so it is doubled: "Duo &
        // Trio[*]" as second window becomes "&2 Duo && Trio".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = mark(pWindowMenu->addAction(QStringLiteral("&%1 %2").arg(nNumber).arg(title)));
        action->setCheckable(true);
        action->setChecked(child == active);
        // The window may be gone by the time the item is clicked. QPointer then becomes null,
        // where a plain pointer would still hold the old address.
        QPointer<CMDIChildWnd> target(child);
        QObject::connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                MDIActivate(target);
        });
    }
}

// Renews the recent files between their two separators. The actions belong to the router and are
// reused, so old ones are only removed from the menu.
void CMainFrame::FillRecentFiles(QMenu* pFileMenu) {
    CCommandRouter& router = GetRouter();
    QAction* mark = nullptr;
    for (QAction* action : pFileMenu->actions()) {
        UINT id = CCommandRouter::CommandIdOf(action);
        // Covers the 16 ids from ID_FILE_MRU_FILE1 on, so entries of an earlier, longer list
        // disappear too.
        if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16)
            pFileMenu->removeAction(action);
        if (action->objectName() == QStringLiteral("recentFiles"))
            mark = action;
    }
    CTunewrightApp* app = GetTheApp();
    CRecentFileList* list = app == nullptr ? nullptr : app->GetRecentFileList();
    if (mark == nullptr || list == nullptr)
        return;
    // Read again after the removals, because the positions have changed since the loop above.
    QList<QAction*> actions = pFileMenu->actions();
    int at = static_cast<int>(actions.indexOf(mark));
    // With the old entries gone, the action after the mark is the closing separator. Inserting
    // each file before this same action keeps their order: 1, then 2 below it, then 3. If nothing
    // followed, null would make Qt append at the end.
    QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
        QAction* action = router.Action(ID_FILE_MRU_FILE1 + static_cast<UINT>(i));
        action->setText(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString((*list)[i])));
        pFileMenu->insertAction(before, action);
    }
}

// The function that makes the tools object. It must be set before the frame is constructed,
// because the constructor looks at it once; left empty, the frame runs without tools.
std::function<std::unique_ptr<CCmdTarget>(CTunewrightMainFrame*)>
    CTunewrightMainFrame::s_makeTools;

CTunewrightMainFrame::CTunewrightMainFrame() {
    if (CTunewrightApp* app = GetTheApp()) {
        m_bHearMetronomeDuringRecording =
            app->ReadSetting("SetupOptions", "HearMetronomeDuringRecording");
    }
    // The tools get the frame while its constructor is still running: the base part is complete,
    // but the handlers registered below are not there yet.
    if (s_makeTools)
        m_pTools = s_makeTools(this);
    // Recording with one or two hands: the menu item and the toolbar's button. The active
    // view chooses the staves; the button then shows whether they are two.
    for (UINT nID : {ID_RECORD_TWO_HANDS, static_cast<UINT>(CMainToolBar::IDC_TWO_HANDS)}) {
        OnCommand(nID, [this] { ToggleRecordHands(); });
        // Uses the same condition that ToggleRecordHands tests, so the item is grayed when the
        // command would be refused for playback.
        OnUpdateCommandUI(nID, [this](CCmdUI* ui) { ui->Enable(!IsPlaybackActive()); });
    }
    // Step-time entry: the toolbar's step-time button, "qstr" and Ctrl+Enter put the frame
    // in the second add mode, in which the keys played on the MIDI input become notes where
    // the mouse pointer is.
    for (UINT nID : {static_cast<UINT>(CMainToolBar::IDC_STEP_TIME), ID_STEP_TIME_QUICK,
                     ID_STEP_TIME_MODE})
        OnCommand(nID, [this] { EnterStepTimeMode(); });
    OnCommand(CMainToolBar::IDC_SELECT_MODE,
              [this] { EnterMouseMode(CMouseModeMgr::kSelectMode); });
    OnCommand(CMainToolBar::IDC_ADD_MODE, [this] { EnterMouseMode(CMouseModeMgr::kAddMode); });
}

// Without a score it shows a message and leaves the mode unchanged. Select mode has its own entry
// point in the mode manager, while other modes are set directly.
void CTunewrightMainFrame::EnterMouseMode(int nMode) {
    CView* pView = GetActiveScoreView();
    if (pView == nullptr) {
        if (CTunewrightApp* app = GetTheApp())
            app->MessageBox(kNoScoreOpenMessage);
        return;
    }
    if (nMode == CMouseModeMgr::kSelectMode)
        m_mouseModeMgr.OnSelectMode();
    else
        m_mouseModeMgr.SetMode(nMode);
    // A click on a toolbar button can leave the keyboard focus outside the score, so it is handed
    // to the view, which gets the next keys.
    pView->setFocus(Qt::OtherFocusReason);
}

void CTunewrightMainFrame::EnterStepTimeMode() {
    CView* pView = GetActiveScoreView();
    if (pView == nullptr) {
        if (CTunewrightApp* app = GetTheApp())
            app->MessageBox(kNoScoreOpenMessage);
        return;
    }
    // The second add mode also counts as an add mode in IsAddMode; IsAddMode2 tells the two apart.
    m_mouseModeMgr.SetMode(CMouseModeMgr::kAddMode2);
    pView->setFocus(Qt::OtherFocusReason);
}

// Switches the active score view between recording one hand and two. It does nothing without score
// pages or while playback runs. The engine's controller is asked as well as the frame's flag,
// since it can be playing on its own account.
void CTunewrightMainFrame::ToggleRecordHands() {
    auto* pPages = dynamic_cast<CScoreViewPages*>(GetActiveScoreView());
    if (pPages == nullptr || IsPlaybackActive())
        return;
    // Comes before the second test, so the focus moves to the frame even if the controller turns
    // out to be playing.
    setFocus(Qt::OtherFocusReason);
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CRecordPlayback* pController = pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
    if (pController != nullptr && pController->IsPlaying())
        return;
    pPages->ToggleRecordHands();
    // Refreshed after the toggle, so that the toolbar reads the new state.
    if (CToolBarMgr* pBars = GetToolBarMgr())
        pBars->GetMainToolBar().UpdatePositionDisplay();
}

// Splits the question in two: playback keeps the base class's option, recording has one of its
// own, read in the constructor.
BOOL CTunewrightMainFrame::IsMetronomeAudibleFor(BOOL bPlayback) const {
    return bPlayback ? CMainFrame::IsMetronomeAudibleFor(TRUE) : m_bHearMetronomeDuringRecording;
}

CTunewrightMainFrame::~CTunewrightMainFrame() {
    // Released in the destructor body, while this class's other members and the base part with its
    // toolbars still exist, as the tools were made with a pointer to this frame.
    m_pTools.reset();
}

void CTunewrightMainFrame::ShowScoreControls(BOOL bScoreShown) {
    CMainFrame::ShowScoreControls(bScoreShown);
    // The palette and the tools only for a score.
    if (m_showToolControls)
        m_showToolControls(bScoreShown == TRUE ? TRUE : FALSE);
}

BOOL CTunewrightMainFrame::IsSelectMode() const {
    return m_mouseModeMgr.GetMode() == CMouseModeMgr::kSelectMode ? TRUE : FALSE;
}

BOOL CTunewrightMainFrame::IsAddMode() const {
    const int nMode = m_mouseModeMgr.GetMode();
    return nMode == CMouseModeMgr::kAddMode || nMode == CMouseModeMgr::kAddMode2 ? TRUE : FALSE;
}

BOOL CTunewrightMainFrame::IsAddMode2() const {
    return m_mouseModeMgr.GetMode() == CMouseModeMgr::kAddMode2 ? TRUE : FALSE;
}

// Offers the command to the mouse modes, the base frame with its toolbars, and finally the tools,
// and stops at the first that takes it.
BOOL CTunewrightMainFrame::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    // Called for real commands only, not for the frequent queries about an item's state. It runs
    // before a handler is sought, so it is also called for a command that nobody takes.
    if (code == CmdCode::Command && m_beforeCommand)
        m_beforeCommand();
    if (m_mouseModeMgr.OnCmdMsg(nID, code, pCmdUI))
        return TRUE;
    if (CMainFrame::OnCmdMsg(nID, code, pCmdUI))
        return TRUE;
    return m_pTools != nullptr && m_pTools->OnCmdMsg(nID, code, pCmdUI);
}
