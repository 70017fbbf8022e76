/*
 * Runs the status bar and remembers which bars the user wants to see. The message pane works in
 * layers: an ordinary text, a held text that covers it, and a pointer text, which is a held text
 * that can be taken back. m_strCurrent, m_strBeforeHeld and m_strDefault keep what to return to,
 * while m_bHeld and m_bPointerText tell which layer shows. CToolBarMgr creates the bars, switches
 * them by command and carries the choices from one run to the next through the profile.
 */
#include "app/shell/frames/StatusBar.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/TunewrightApp.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QToolBar>

#include <cstdio>

namespace {

struct PaneSpec {
    UINT nID;
    int nChars; // width in average character widths
};

// The panes after the message pane, in their order.
constexpr PaneSpec kPanes[] = {
    {ID_INDICATOR_QUICK_COMMAND, 4}, {ID_INDICATOR_STAFF, 12},    {ID_INDICATOR_POSITION, 8},
    {ID_INDICATOR_PREVIOUS_PAGE, 2}, {ID_INDICATOR_NEXT_PAGE, 2}, {ID_INDICATOR_PAGE, 19},
};

// Removes blanks only; tabs and line ends stay.
std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

// nPage counts from 0 and nFirstPage is the number printed on the first page. Page index 2 of 10
// gives "page 3 of 10" when the first page is 1, and "page 7 of 5 to 14" when it is 5. A count
// below 1 shows as "...", and without a score view the pane gets a single blank.
std::string FormatPageIndicator(bool bScoreView, int nPage, int nPageCount, int nFirstPage) {
    if (!bScoreView)
        return " ";
    char text[96];
    if (nPageCount < 1) {
        std::snprintf(text, sizeof text, "page %i of ...", nFirstPage + nPage);
    } else if (nFirstPage == 1) {
        std::snprintf(text, sizeof text, "page %i of %i", nPage + 1, nPageCount);
    } else {
        std::snprintf(text, sizeof text, "page %i of %i to %i", nFirstPage + nPage, nFirstPage,
                      nFirstPage + nPageCount - 1);
    }
    return text;
}

CCustomStatusBar::CCustomStatusBar(CMainFrame* pFrame) : QStatusBar(pFrame), m_pFrame(pFrame) {
    setObjectName(QStringLiteral("StatusBar%1").arg(AFX_IDW_STATUS_BAR));
}

BOOL CCustomStatusBar::Create() {
    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName(QStringLiteral("pane0"));
    // The stretch of 1 gives the message pane all the width the fixed panes leave.
    addWidget(m_pMessage, 1);
    int average = QFontMetrics(font()).averageCharWidth();
    for (std::size_t i = 0; i < std::size(kPanes); ++i) {
        auto* pane = new QLabel(this);
        pane->setObjectName(QStringLiteral("pane%1").arg(kPanes[i].nID));
        // A fixed width keeps the panes from moving as their texts change. With an average
        // character of 6 pixels and no margin, the page pane is 19 * 6 + 4 = 118 pixels wide.
        pane->setFixedWidth(kPanes[i].nChars * average + 2 * pane->margin() + 4);
        pane->setAlignment(kPanes[i].nID == ID_INDICATOR_PREVIOUS_PAGE ||
                                   kPanes[i].nID == ID_INDICATOR_NEXT_PAGE
                               ? Qt::AlignCenter
                               : Qt::AlignLeft | Qt::AlignVCenter);
        if (kPanes[i].nID == ID_INDICATOR_PREVIOUS_PAGE)
            pane->setToolTip(QStringLiteral("Go to previous page"));
        if (kPanes[i].nID == ID_INDICATOR_NEXT_PAGE)
            pane->setToolTip(QStringLiteral("Go to next page"));
        addPermanentWidget(pane);
        // The index is the same as in kPanes; GetPane relies on that to go from id to label.
        m_panes[i] = pane;
    }
    return TRUE;
}

// Id 0 means the message pane. An unknown id gives null, which callers must check.
QLabel* CCustomStatusBar::GetPane(UINT nID) const {
    if (nID == 0)
        return m_pMessage;
    for (std::size_t i = 0; i < std::size(kPanes); ++i) {
        if (kPanes[i].nID == nID)
            return m_panes[i];
    }
    return nullptr;
}

std::string CCustomStatusBar::GetPaneText(UINT nID) const {
    QLabel* pane = GetPane(nID);
    return pane == nullptr ? std::string() : pane->text().toStdString();
}

std::string CCustomStatusBar::GetMessageText() const {
    return GetPaneText(0);
}

void CCustomStatusBar::ShowMessage(const std::string& text) {
    if (m_pMessage != nullptr)
        m_pMessage->setText(QString::fromStdString(text));
}

// Shows an ordinary text and ends a hold, with one exception. If "Ready" was showing before a held
// message, setting "Ready" again leaves the held message up; any other text replaces it.
void CCustomStatusBar::SetStatusText(const std::string& text) {
    if (m_bHeld) {
        // Restoring what was there before the held message keeps the held message.
        if (text == m_strBeforeHeld)
            return;
        m_bHeld = FALSE;
    }
    m_bPointerText = FALSE;
    ShowMessage(text);
    m_strCurrent = text;
}

void CCustomStatusBar::ShowHeldText(const std::string& text) {
    // A pointer text that follows another must not save the first as the text to return to. With
    // "Ready" showing, pointer texts "A" and then "B" still leave "Ready" saved.
    if (!m_bPointerText || !m_bHeld)
        m_strBeforeHeld = m_strCurrent;
    m_bPointerText = FALSE;
    ShowMessage(text);
    m_bHeld = TRUE;
    m_strCurrent = text;
}

void CCustomStatusBar::ShowPointerText(const std::string& text) {
    ShowHeldText(text);
    // Must follow ShowHeldText, which clears this flag.
    m_bPointerText = TRUE;
}

void CCustomStatusBar::ClearPointerText() {
    if (!m_bPointerText)
        return;
    m_bPointerText = FALSE;
    // The old text comes back only while the pane still shows the pointer text.
    if (!m_bHeld || GetMessageText() != m_strCurrent)
        return;
    // What showed before the refusal comes back.
    m_bHeld = FALSE;
    m_strCurrent = m_strBeforeHeld;
    ShowMessage(m_strCurrent);
}

// Ends any hold unconditionally, unlike SetStatusText.
void CCustomStatusBar::ShowDefaultText() {
    m_bHeld = FALSE;
    m_bPointerText = FALSE;
    m_strCurrent = m_strDefault;
    ShowMessage(m_strCurrent);
}

// The default is stored even when SetStatusText keeps a held message on show.
void CCustomStatusBar::SetDefaultText(const std::string& text) {
    SetStatusText(text);
    m_strDefault = text;
}

// Forgets the default too, so a later ShowDefaultText shows an empty pane. A held message stays.
void CCustomStatusBar::ClearStatusText() {
    if (m_bHeld)
        return;
    ShowMessage(std::string());
    m_strCurrent.clear();
    m_strDefault.clear();
}

// An empty pane counts as ready, and so does "Ready" followed by blanks.
BOOL CCustomStatusBar::IsReadyText() const {
    std::string text = TrimRight(GetMessageText());
    return text.empty() || text == "Ready" ? TRUE : FALSE;
}

// Leaves m_strCurrent alone, so a held text shown over a prompt later gives way to the text from
// before the prompt. Returns FALSE while a text is held.
BOOL CCustomStatusBar::SetPromptText(const std::string& text) {
    if (m_bHeld)
        return FALSE;
    ShowMessage(text);
    return TRUE;
}

// Takes no id: the text goes to the quick command pane, where the frame shows what is being typed.
void CCustomStatusBar::SetPaneTextById(const std::string& text) {
    if (QLabel* pane = GetPane(ID_INDICATOR_QUICK_COMMAND))
        pane->setText(QString::fromStdString(text));
}

void CCustomStatusBar::ClearPageIndicator() {
    if (QLabel* pane = GetPane(ID_INDICATOR_PAGE))
        pane->clear();
}

void CCustomStatusBar::UpdatePageIndicator(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    int nPage = -1;
    int nCount = -1;
    int nFirst = 1;
    // The three values are passed by reference for the frame to fill in; without a frame or a
    // score view the pane shows a blank.
    bool bView = m_pFrame != nullptr && m_pFrame->GetScorePageStatus(nPage, nCount, nFirst);
    pCmdUI->SetText(FormatPageIndicator(bView, nPage, nCount, nFirst));
}

void CCustomStatusBar::ShowPageButtons(BOOL bScoreViewActive) {
    QLabel* previous = GetPane(ID_INDICATOR_PREVIOUS_PAGE);
    QLabel* next = GetPane(ID_INDICATOR_NEXT_PAGE);
    if (previous == nullptr || next == nullptr)
        return;
    QString p = bScoreViewActive ? QStringLiteral("<<") : QStringLiteral(" ");
    QString n = bScoreViewActive ? QStringLiteral(">>") : QStringLiteral(" ");
    // Plain text: "<<" is not markup.
    previous->setTextFormat(Qt::PlainText);
    next->setTextFormat(Qt::PlainText);
    if (previous->text() != p)
        previous->setText(p);
    if (next->text() != n)
        next->setText(n);
}

// The point is in the bar's coordinates, as are the labels' geometries. The active view is tested
// here because the panes can still be clicked when their arrows are blank.
void CCustomStatusBar::OnPageButtonClick(UINT, QPoint point) {
    if (m_pFrame == nullptr || m_pFrame->GetActiveScoreView() == nullptr)
        return;
    QLabel* previous = GetPane(ID_INDICATOR_PREVIOUS_PAGE);
    QLabel* next = GetPane(ID_INDICATOR_NEXT_PAGE);
    if (previous != nullptr && previous->geometry().contains(point))
        m_pFrame->GoToAdjacentPage(FALSE);
    else if (next != nullptr && next->geometry().contains(point))
        m_pFrame->GoToAdjacentPage(TRUE);
}

void CCustomStatusBar::OnPageButtonDoubleClick(UINT nFlags, QPoint point) {
    OnPageButtonClick(nFlags, point);
}

void CCustomStatusBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnPageButtonClick(0, event->position().toPoint());
    QStatusBar::mousePressEvent(event);
}

void CCustomStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnPageButtonDoubleClick(0, event->position().toPoint());
    QStatusBar::mouseDoubleClickEvent(event);
}

CToolBarMgr::CToolBarMgr(CMainFrame* pFrame) : m_pFrame(pFrame) {
    if (CTunewrightApp* app = GetTheApp()) {
        // A bar with no stored choice is shown, since the default is 1.
        m_bShowMainToolBar = app->GetProfileInt("ShowHide", "PlayToolBar", 1);
        m_bShowStatusBar = app->GetProfileInt("ShowHide", "StatusBar", 1);
        m_bShowDetailPalette = app->GetProfileInt("ShowHide", "DetailPalette", 1);
    }
    OnCommand(ID_VIEW_MAIN_TOOLBAR, [this] {
        m_bShowMainToolBar = !m_bShowMainToolBar;
        if (QToolBar* pBar = m_mainToolBar.GetBar())
            pBar->setVisible(m_bShowMainToolBar != FALSE);
    });
    OnUpdateCommandUI(ID_VIEW_MAIN_TOOLBAR, [this](CCmdUI* ui) {
        ui->SetCheck(m_bShowMainToolBar ? 1 : 0);
        ui->Enable(m_mainToolBar.GetBar() != nullptr);
    });
    OnCommand(ID_VIEW_STATUS_BAR, [this] {
        m_bShowStatusBar = !m_bShowStatusBar;
        if (m_pStatusBar != nullptr)
            m_pStatusBar->setVisible(m_bShowStatusBar != FALSE);
    });
    OnUpdateCommandUI(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) {
        ui->SetCheck(m_bShowStatusBar ? 1 : 0);
        ui->Enable(m_pStatusBar != nullptr);
    });
    OnCommand(CMainToolBar::ID_TEMPO_DIALOG, [this] { m_mainToolBar.OpenTempoPanel(); });
    OnUpdateCommandUI(CMainToolBar::ID_TEMPO_DIALOG,
                      [this](CCmdUI* ui) { ui->Enable(m_mainToolBar.CanOpenTempoPanel()); });
    OnCommand(ID_VIEW_PALETTE, [this] { TogglePalette(); });
    OnUpdateCommandUI(ID_VIEW_PALETTE, [this](CCmdUI* ui) {
        ui->SetCheck(m_bShowDetailPalette ? 1 : 0);
        ui->Enable(FALSE);
    });
}

// Stores the user's choices, not what is visible at the moment: a main toolbar hidden by
// ShowControlBars is not stored as switched off.
CToolBarMgr::~CToolBarMgr() {
    if (CTunewrightApp* app = GetTheApp()) {
        app->WriteProfileInt("ShowHide", "PlayToolBar", m_bShowMainToolBar);
        app->WriteProfileInt("ShowHide", "StatusBar", m_bShowStatusBar);
        app->WriteProfileInt("ShowHide", "DetailPalette", m_bShowDetailPalette);
    }
}

BOOL CToolBarMgr::CreateBars() {
    m_pStatusBar = new CCustomStatusBar(m_pFrame);
    if (!m_pStatusBar->Create())
        return FALSE;
    // The frame takes ownership of the status bar here.
    m_pFrame->setStatusBar(m_pStatusBar);
    if (!m_mainToolBar.Create())
        return FALSE;
    return TRUE;
}

// Modes 0 and 1 show the main toolbar if the user wants it; any other mode hides it without
// touching the flag, so going back to 0 restores it. The status bar follows its flag in every
// mode.
void CToolBarMgr::ShowControlBars(int nMode) {
    if (QToolBar* pBar = m_mainToolBar.GetBar())
        pBar->setVisible((nMode == 0 || nMode == 1) && m_bShowMainToolBar);
    if (m_pStatusBar != nullptr)
        m_pStatusBar->setVisible(m_bShowStatusBar != FALSE);
}

void CToolBarMgr::TogglePalette() {
    // The palette bar comes with the tools; until then only its flag changes.
    m_bShowDetailPalette = !m_bShowDetailPalette;
}
