// The main frame: the program's one top-level window with the MDI area, the active score
// document and view, the status bar, the hand-over of files from a second start, dropped
// files, the window placement and the messages of the repagination worker.
#pragma once

#include "app/shell/frames/MouseModes.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/FrameWnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCustomStatusBar;
class CToolBarMgr;
struct CQuickCommand;
class QMenu;
class QWidget;

// Private messages of the frame.
constexpr UINT WM_OPEN_FILE_FROM_INSTANCE = 0x474;
constexpr UINT WM_MAXIMIZE_FRAME = 0x499;
constexpr UINT WM_REPAGINATION_DONE = 0x5E3C;
constexpr UINT WM_REPAGINATION_ERROR = 0x5E3D;
constexpr UINT WM_NO_FREE_MIDI_CHANNEL = 0x5E3E;

// Commands of the frame.
constexpr UINT ID_WINDOW_NEXT = 40016;
constexpr UINT ID_WINDOW_TILE_HORIZONTALLY = 34001;
constexpr UINT ID_WINDOW_TILE_VERTICALLY = 34002;
constexpr UINT ID_WINDOW_MAXIMIZE = 42024;
constexpr UINT ID_VIEW_KARAOKE_LINE_BREAKS = 43001;
constexpr UINT ID_PLAY_START_END = 32808;

// The main frame's menu and the score documents' menu.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_SCORE_MENU = 129;
// The menu sets of the bookmarks window and of the web view.
constexpr UINT IDR_BOOKMARKS_WINDOW = 321;
constexpr UINT IDR_WEB_WINDOW = 101;

// The dock bars, as the stored positions name them.
constexpr int AFX_IDW_DOCKBAR_TOP = 59419;
constexpr int AFX_IDW_DOCKBAR_LEFT = 59420;
constexpr int AFX_IDW_DOCKBAR_RIGHT = 59421;
constexpr int AFX_IDW_DOCKBAR_BOTTOM = 59422;

// The ten numbers of a window placement: flags, show command, minimised x and y, maximised
// x and y, normal rectangle left, top, right, bottom.
// The section of the windows' placements.
inline constexpr const char* kWindowPlacementSection = "WindowAndToolBarPositions";

struct CWindowPlacementText {
    unsigned flags = 0;
    unsigned showCmd = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    // "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d".
    std::string Format() const;
    // FALSE unless the text gives exactly ten numbers.
    BOOL Parse(const std::string& text);
};

class CFrontPanelWnd;

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creation: the placement, the bars, no score shown. FALSE when the bars fail.
    virtual BOOL Create();

    // The score document and view of the active child. Every view counts as a score view
    // until the score view's class exists; the forced view wins when set.
    virtual CDocument* GetActiveScoreDoc() const;
    virtual CView* GetActiveScoreView() const;
    void SetForcedView(CView* pView) { m_pForcedView = pView; }
    CView* GetForcedView() const { return m_pForcedView; }
    // The score view that last took the focus from another window; a view that goes
    // away is forgotten.
    CView* GetLastActiveScoreView() const { return m_pLastActiveScoreView; }
    void SetLastActiveScoreView(CView* pView) { m_pLastActiveScoreView = pView; }
    void ForgetScoreView(CView* pView) {
        if (m_pLastActiveScoreView == pView)
            m_pLastActiveScoreView = nullptr;
    }

    // The bars for the active window: FALSE none, TRUE a score, 3 the web view.
    virtual void ShowScoreControls(BOOL bScoreShown);
    void OnChildClosed();
    // Runs the step once no score owes engraving any more: at once, or when a worker that
    // engraved the rest of a long song reports done (or its window closes). The program's
    // start leaves the built-in synthesizer's font to this, so that reading it does not
    // take a core from the worker (a note played before reads it at once).
    void RunOnceNothingIsOwed(std::function<void()> step);
    void ShowEngineError();
    void ReportEngineError(const std::string& defaultText);
    // A start while the built-in synthesizer has no sound output says so in the status bar.
    void SetPlaybackActive(BOOL bPlaying);
    BOOL IsPlaybackActive() const { return m_bPlaying; }
    CCustomStatusBar* GetStatusBar() const;
    CToolBarMgr* GetToolBarMgr() const { return m_pToolBarMgr; }
    void ClearPageIndicator();
    void ClearKaraokeLineBreaks() { m_bShowKaraokeLineBreaks = FALSE; }
    BOOL GetShowKaraokeLineBreaks() const { return m_bShowKaraokeLineBreaks; }
    void SkipNextRepaginationRedraw() { m_bSkipNextRepaginationRedraw = TRUE; }
    BOOL IsMetronomeAudible() const { return m_bHearMetronomeDuringPlayback; }
    // Whether the metronome is heard during playback (TRUE) or during recording (FALSE).
    virtual BOOL IsMetronomeAudibleFor(BOOL bPlayback) const;
    // Whether it is heard during playback; the toolbar's metronome button shows it and a
    // running playback follows it at once.
    void SetHearMetronome(BOOL bOn);
    void ToggleMetronomeDuringPlayback() {
        SetHearMetronome(m_bHearMetronomeDuringPlayback ? FALSE : TRUE);
    }
    // The id of the dock bar holding a bar, or 0 (no docked bars yet).
    int GetDockBarId(const QWidget* pBar) const;

    // What the active score view says of its pages: FALSE without one. The score view
    // answers once it exists; until then there are no pages.
    virtual BOOL GetScorePageStatus(int& nPage, int& nPageCount, int& nFirstPage) const;
    virtual void GoToAdjacentPage(BOOL bNext);
    // Redraws the active score view's score (the repagination worker finished).
    virtual void InvalidateActiveScore();

    // The mouse mode. The base frame has no mouse-mode manager and answers FALSE to each;
    // the edition frame answers from its manager.
    virtual BOOL IsSelectMode() const { return FALSE; }
    virtual BOOL IsAddMode() const { return FALSE; }
    virtual BOOL IsAddMode2() const { return FALSE; }

    // The framework's text for a string id (the idle message "Ready").
    virtual std::string GetMessageString(UINT nID) const;

    // Window placement in the section "WindowAndToolBarPositions".
    void SaveWindowPlacement(const char* key);
    BOOL RestoreWindowPlacement(const char* key);

    // The framework's route (active view, its document, the frame, the application), then
    // the toolbar manager.
    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;

    // Rebuilds the end of the score documents' Edit menu from the active song's undo
    // history: up to 12 undo items, newest first, then, when something was undone, a
    // separator and up to 12 redo items; grayed while playback runs. A menu that does not
    // begin with the mouse-mode toggle is left alone.
    void BuildUndoMenu(QMenu* pEditMenu);
    // The Edit menu of the score documents' menu.
    QMenu* GetScoreEditMenu() const { return m_pScoreEditMenu; }
    const CAcceleratorTable& GetAccelerators() const { return m_accelerators; }

    void OnIdleUpdate() override;
    void OnActiveChildChanged(CMDIChildWnd* pChild) override;
    void OnStatusTip(const std::string& text) override;
    void OnClose() override;

    // ---- Typed quick commands (QuickCommands.cpp)
    // The table of names and commands, ended by a pair whose command is 0.
    virtual const CQuickCommand* GetQuickCommandTable() const;
    // The typed text becomes "q" and the quick-command pane shows it.
    void StartQuickCommand();
    // Appends the character; posts the command when the text spells a whole name. TRUE
    // while the typing goes on or a command was posted.
    BOOL AddQuickCommandChar(char c);
    virtual void CancelQuickCommand();
    BOOL IsTypingQuickCommand() const;
    // The typed text also serves the tools' typed key names: a backspace takes the last
    // character off, any other character is appended; the pane shows the text.
    const std::string& AppendTypedChar(UINT nChar);
    void ClearTypedText();
    const std::string& GetTypedText() const { return m_typedText; }
    // The typing rules for a character typed with the focus on the widget: TRUE when the
    // character was used (the widget does not see it).
    BOOL OnQuickCommandChar(char c, QWidget* pFocus);
    // Whether the current tool edits a text in place (the tools set it).
    std::function<BOOL()> m_isEditingTextInPlace;
    // How a typed command is posted; the frame's router when empty (tests watch it).
    std::function<void(UINT)> m_postQuickCommand;

protected:
    CToolBarMgr* m_pToolBarMgr = nullptr;

private:
    void BuildMenus();
    void FillRecentFiles(QMenu* pFileMenu);
    // The Window menu's list of the open windows, after its own items.
    void FillWindowList(QMenu* pWindowMenu);
    LRESULT OnOpenFileFromInstance(LPARAM lParam);
    LRESULT OnRepaginationDone();
    void RunStepsOwedNothing();
    std::vector<std::function<void()>> m_stepsOnceNothingOwed;
    CView* m_pForcedView = nullptr;
    CView* m_pLastActiveScoreView = nullptr;
    QMenu* m_pScoreEditMenu = nullptr;
    CAcceleratorTable m_accelerators;
    BOOL m_bPlaying = FALSE;
    BOOL m_bShowKaraokeLineBreaks = TRUE;
    BOOL m_bSkipNextRepaginationRedraw = FALSE;
    BOOL m_bHearMetronomeDuringPlayback = TRUE;
    bool m_bFontMessageShown = false;
    void ShowTypedText();
    std::string m_typedText;

public:
    // The start page over the client area, shown while no document window is open.
    CFrontPanelWnd* GetStartPage() const { return m_pStartPage; }

private:
    void ShowStartPage(bool bShow);
    // The own menu of the bookmarks window's or the web view's menu set, or null.
    QMenu* MakeWindowMenu(UINT nMenuId);
    CFrontPanelWnd* m_pStartPage = nullptr;
};

class CTunewrightMainFrame : public CMainFrame {
public:
    CTunewrightMainFrame();
    ~CTunewrightMainFrame() override;

    // Mode 0 select, 1 add, 2 the second add mode.
    BOOL IsSelectMode() const override;
    BOOL IsAddMode() const override;
    BOOL IsAddMode2() const override;
    CMouseModeMgr& GetMouseModeMgr() { return m_mouseModeMgr; }
    // The step-time button, "qstr" and Ctrl+Enter: the second add mode, the focus to the
    // active view; without a song the no-song message.
    void EnterStepTimeMode();
    // The tool bar's select-mode and add-mode buttons: the mode (0 or 1), the focus to the
    // active view; without a song the no-song message.
    void EnterMouseMode(int nMode);
    // The mouse-mode manager's commands first, then the frame's route.
    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;

    BOOL m_bHearMetronomeDuringRecording = TRUE;
    BOOL m_bGraphMode = FALSE;
    BOOL IsMetronomeAudibleFor(BOOL bPlayback) const override;
    void SetHearMetronomeWhileRecording(BOOL bOn) { m_bHearMetronomeDuringRecording = bOn; }

    // The editing tools of the frame (their manager and the palettes), made by the maker
    // the program installs; they come last in the frame's command route.
    static std::function<std::unique_ptr<CCmdTarget>(CTunewrightMainFrame*)> s_makeTools;
    CCmdTarget* GetTools() const { return m_pTools.get(); }
    // The score controls also show or hide the tools' palette (set by the tools).
    void ShowScoreControls(BOOL bScoreShown) override;
    std::function<void(BOOL bScoreShown)> m_showToolControls;
    // Runs before every command the frame routes (set by the tools: the score view's
    // running drag ends before the command acts).
    std::function<void()> m_beforeCommand;
    // "Record with two hands" (menu and toolbar button): refused while playing; the
    // focus goes to the frame, the active view toggles between one and two recording
    // staves and the toolbar's two-hands button follows.
    void ToggleRecordHands();

private:
    CMouseModeMgr m_mouseModeMgr{this};
    std::unique_ptr<CCmdTarget> m_pTools;
};

// The hand-over's names: the receiving side takes the name back once (a stand-in for the
// global atom table, inside this process).
UINT AddHandOverName(const std::string& name);
std::string TakeHandOverName(UINT nAtom);
