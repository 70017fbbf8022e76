// The main frame's status bar: the message pane with its held-message state, the typed
// quick-command pane, the pointer panes, the two page buttons and the page indicator; and
// the toolbar manager that creates it, shows it and keeps the bars' show flags.
#pragma once

#include "app/shell/frames/MainToolBar.h"
#include "platform/ui/CmdTarget.h"

#include <QStatusBar>

#include <string>

class CMainFrame;
class CCmdUI;
class QLabel;

// Status-bar pane ids.
constexpr UINT ID_INDICATOR_QUICK_COMMAND = 212;
constexpr UINT ID_INDICATOR_STAFF = 200;
constexpr UINT ID_INDICATOR_POSITION = 201;
constexpr UINT ID_INDICATOR_PREVIOUS_PAGE = 214;
constexpr UINT ID_INDICATOR_NEXT_PAGE = 215;
constexpr UINT ID_INDICATOR_PAGE = 210;
constexpr UINT AFX_IDW_STATUS_BAR = 59393;

// The page indicator's text: a single blank without a score view; else from the current
// page index (from 0, -1 for none), the page count (-1 while pages are being made) and the
// first page number (the page layout's in page view, 1 in window view).
std::string FormatPageIndicator(bool bScoreView, int nPage, int nPageCount, int nFirstPage);

class CCustomStatusBar : public QStatusBar {
public:
    explicit CCustomStatusBar(CMainFrame* pFrame);

    // Creates the panes, sized in average character widths of the bar's font.
    BOOL Create();

    void SetStatusText(const std::string& text);
    void ShowHeldText(const std::string& text);
    // A held text about the place under the pointer (a tool's refusal of a click there): it
    // goes when the pointer leaves the score or the tool changes (ClearPointerText).
    void ShowPointerText(const std::string& text);
    void ClearPointerText();
    void ShowDefaultText();
    void SetDefaultText(const std::string& text);
    void ClearStatusText();
    BOOL IsReadyText() const;
    // A menu or toolbar prompt, or the idle message: refused while a message is held.
    BOOL SetPromptText(const std::string& text);
    // The typed quick command's pane (212).
    void SetPaneTextById(const std::string& text);
    void ClearPageIndicator();
    void UpdatePageIndicator(CCmdUI* pCmdUI);
    void ShowPageButtons(BOOL bScoreViewActive);

    // Texts for tests and the frame.
    std::string GetMessageText() const;
    std::string GetPaneText(UINT nID) const;
    QLabel* GetPane(UINT nID) const;
    BOOL IsHeld() const { return m_bHeld; }
    const std::string& GetCurrentText() const { return m_strCurrent; }

    // The page buttons: a click on pane 214 goes to the previous page, on 215 to the next.
    virtual void OnPageButtonClick(UINT nFlags, QPoint point);
    virtual void OnPageButtonDoubleClick(UINT nFlags, QPoint point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowMessage(const std::string& text);
    CMainFrame* m_pFrame;
    std::string m_strCurrent;
    std::string m_strDefault;
    BOOL m_bHeld = FALSE;
    BOOL m_bPointerText = FALSE;
    std::string m_strBeforeHeld;
    QLabel* m_pMessage = nullptr;
    QLabel* m_panes[6] = {};
};

// The control bars of the main frame as a set. The main toolbar and the palette manager
// belong to later parts of the program; their show flags are kept here already.
class CToolBarMgr : public CCmdTarget {
public:
    explicit CToolBarMgr(CMainFrame* pFrame);
    ~CToolBarMgr() override;

    BOOL CreateBars();
    // 1: a score is shown; 0 or 1 show the main toolbar by its flag, others hide it. The
    // status bar follows its flag.
    void ShowControlBars(int nMode);
    void TogglePalette();
    CCustomStatusBar* GetStatusBar() const { return m_pStatusBar; }
    CMainToolBar& GetMainToolBar() { return m_mainToolBar; }

    BOOL m_bShowMainToolBar = TRUE;
    BOOL m_bShowStatusBar = TRUE;
    BOOL m_bShowDetailPalette = TRUE;

private:
    CMainFrame* m_pFrame;
    CCustomStatusBar* m_pStatusBar = nullptr;
    CMainToolBar m_mainToolBar{m_pFrame};
};

// Command ids of the bars.
constexpr UINT ID_VIEW_MAIN_TOOLBAR = 32775;
constexpr UINT ID_VIEW_STATUS_BAR = 42277;
constexpr UINT ID_VIEW_PALETTE = 36065;
