#include "app/tools/PaletteMgr.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/Tool.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Select.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

namespace {

struct CButtonFace {
    UINT command;
    const char* label; // UTF-8
    const char* prompt;
};

// The faces of the palette buttons named so far: a short label and the fly-by prompt.
const CButtonFace kFaces[] = {
    {42210, "Notes", nullptr},
    {42212, "Text", nullptr},
    {42213, "Staff", nullptr},
    {42215, "Expr", nullptr},
    {42271, "Lines", nullptr},
    {42237, "Graph", nullptr},
    {42211, "Layout", nullptr},
    {42243, "\u2669", nullptr},
    {9100, "\u00b7", "stacatto (dot . )"},
    {9101, "v", "light accent ( v )"},
    {9102, "\u2013", "tenuto (dash - )"},
    {9103, ">", "medium accent ( > )"},
    {9104, "^", "strong accent ( ^ )"},
    {9105, "o", "harmonic ( o )"},
    {9106, "+", "snap pizzicato ( + )"},
    {9107, "\u2293", "down bow (db)"},
    {9108, "V", "up bow (ub)"},
    {9109, "\u2322", "fermata (F)"},
    {9110, "[\u2009]", "square fermata ( [ or ] )"},
    {41004, "\u25cf\u02d9", "Place accent at notehead (N)"},
    {41005, "|\u02d9", "Place accent at stem end (S)"},
    {42823, "r.", "Replace note and rest with stacatto note (r.)"},
    // The grace-note and ornament palettes: the typed keys stand for the signs.
    {42874, "orn", nullptr},
    {42862, "\u232b", "Remove the ornament symbol but not the performance of the ornament (Backspace)"},
    {42863, "Del", "Remove the ornament symbol, as well as the performance of the ornament (Del)"},
    {42917, "gr", nullptr},
    {42918, "gsr", nullptr},
    {42920, "gl", nullptr},
    {42921, "gsl", nullptr},
    {43002, "g/", nullptr},
    {43003, "gn/", nullptr},
    {43008, "gsa", nullptr},
    {43006, "gsu", nullptr},
    {43007, "gsd", nullptr},
    {42902, "tr", nullptr},
    {42903, "tr~", nullptr},
    {42911, "tu", nullptr},
    {42912, "ta", nullptr},
    {42905, "md", nullptr},
    {42904, "mu", nullptr},
    {42913, "au", nullptr},
    {42914, "ad", nullptr},
    {42909, "1t", nullptr},
    {42908, "2t", nullptr},
    {42889, "ac", nullptr},
    {10120, "16", nullptr},
    {10060, "32", nullptr},
    {10030, "64", nullptr},
    {34735, "00", nullptr},
    {34733, "3", nullptr},
    {34734, "5", nullptr},
};

const CButtonFace* FindFace(UINT nCommand) {
    for (const CButtonFace& face : kFaces) {
        if (face.command == nCommand)
            return &face;
    }
    return nullptr;
}

} // namespace

CPaletteMgr::CPaletteMgr(CMainFrame* pFrame, CToolMgr* pTools)
    : m_pFrame(pFrame), m_pTools(pTools) {
    OnCommandRange(ID_PALETTE_FIRST, ID_PALETTE_LAST, [this](UINT nID) { OnToolCommand(nID); });
    OnCommandRange(ID_PALETTE_BACK_FIRST, ID_PALETTE_BACK_LAST,
                   [this](UINT nID) { OnPaletteBack(nID); });
    OnCommandRange(ID_PALETTE_HOME_FIRST, ID_PALETTE_HOME_LAST,
                   [this](UINT nID) { OnPaletteHome(nID); });
}

CPaletteMgr::~CPaletteMgr() = default;

// ---- Table lookups

const CPaletteRow* CPaletteMgr::FindRowByToolBar(UINT nToolBar) {
    const int i = FindRowIndexByToolBar(nToolBar);
    return i < 0 ? nullptr : &GetPaletteRows()[i];
}

int CPaletteMgr::FindRowIndexByToolBar(UINT nToolBar) {
    for (int i = 0; i < kPaletteRowCount; ++i) {
        if (GetPaletteRows()[i].toolBar == nToolBar)
            return i;
    }
    return -1;
}

const CPaletteRow* CPaletteMgr::FindRowByCommand(UINT nCommand) {
    for (int i = 0; i < kPaletteRowCount; ++i) {
        if (GetPaletteRows()[i].command == nCommand)
            return &GetPaletteRows()[i];
    }
    return nullptr;
}

UINT CPaletteMgr::CommandFromToolBar(UINT nToolBar) {
    const CPaletteRow* pRow = FindRowByToolBar(nToolBar);
    return pRow == nullptr ? 0 : pRow->command;
}

UINT CPaletteMgr::ToolBarFromCommand(UINT nCommand) {
    const CPaletteRow* pRow = FindRowByCommand(nCommand);
    return pRow == nullptr ? 0 : pRow->toolBar;
}

UINT CPaletteMgr::ParentToolBarFromToolBar(UINT nToolBar) {
    const CPaletteRow* pRow = FindRowByToolBar(nToolBar);
    return pRow == nullptr ? 0 : pRow->parent;
}

BOOL CPaletteMgr::IsMainPaletteToolBar(UINT nToolBar) {
    const CPaletteRow* pRow = FindRowByToolBar(nToolBar);
    return pRow != nullptr && pRow->main != 0 ? TRUE : FALSE;
}

UINT CPaletteMgr::GetCurrentCommand() const {
    return CommandFromToolBar(m_nCurrentToolBar);
}

std::vector<UINT> CPaletteMgr::GetPaletteButtons(UINT nToolBar) {
    switch (nToolBar) {
    case IDR_MAIN_PALETTE:
        return {42210, 42212, 42213, 42215, 42271, 42237, 42211};
    case IDR_NOTES_PALETTE:
        return {42664, 42243, 42855, 42856, 42882, 42703, 42245,
                42246, 42297, 42247, 42248, 42242, 42241};
    case IDR_TEXT_PALETTE:
        return {42648, 42217, 42218, 42220, 42239, 42258, 42259};
    case IDR_STAFF_SYMBOLS_PALETTE:
        return {42647, 42224, 42225, 42226, 42227, 42228, 42297, 42258};
    case IDR_EXPRESSION_PALETTE:
        return {42537, 42232, 42235, 42234, 42288, 42298, 42237};
    case IDR_ACCENT_PALETTE:
        return {42601, 42501, 0,    42243, 0,    9100, 9101,  9102,  9103, 9104, 9105,
                9106,  9107,  9108, 9109,  9110, 0,    41004, 41005, 0,    42823};
    case IDR_GRACE_NOTE_PALETTE:
        return {42630, 42532, 42243, 42874, 42862, 42863, 42917, 42918, 42920, 42921, 43002,
                43003, 43008, 43006, 43007, 10120, 10060, 10030, 34735, 34733, 34734};
    case IDR_ORNAMENT_PALETTE:
        return {42630, 42532, 42243, 42874, 42862, 42863, 42902, 42903, 42911, 42912, 42905,
                42904, 42913, 42914, 42909, 42908, 42889, 10120, 10060, 10030, 34735, 34733,
                34734};
    default:
        // A tool's palette begins with its home and back buttons and the notes button; its
        // own buttons come with the tool.
        return {42600, 42500, 42243};
    }
}

// ---- The bar

void CPaletteMgr::CreatePaletteBar() {
    if (m_pBar != nullptr || m_pFrame == nullptr)
        return;
    m_pBar = new QToolBar(QStringLiteral("Palette"), m_pFrame);
    m_pBar->setObjectName(QStringLiteral("MainPalette"));
    m_pBar->setFloatable(true);
    m_pBar->setMovable(true);
    m_pBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pFrame->addToolBar(Qt::RightToolBarArea, m_pBar);
    FillBar(IDR_MAIN_PALETTE);
    m_pBar->hide();
}

void CPaletteMgr::FillBar(UINT nToolBar) {
    m_nShownToolBar = nToolBar;
    if (m_pBar == nullptr)
        return;
    m_pBar->clear();
    CCommandRouter& router = m_pFrame->GetRouter();
    for (UINT nCommand : GetPaletteButtons(nToolBar)) {
        if (nCommand == 0) {
            m_pBar->addSeparator();
            continue;
        }
        QAction* pAction = router.Action(nCommand);
        const CButtonFace* pFace = FindFace(nCommand);
        const char* pszPrompt = pFace != nullptr && pFace->prompt != nullptr
                                    ? pFace->prompt
                                    : GetPaletteCommandPrompt(nCommand);
        QString prompt;
        if (nCommand >= ID_PALETTE_HOME_FIRST && nCommand <= ID_PALETTE_HOME_LAST)
            prompt = QStringLiteral("Go to main palette (Shift + Z)");
        else if (nCommand >= ID_PALETTE_BACK_FIRST && nCommand <= ID_PALETTE_BACK_LAST)
            prompt = QStringLiteral("Go up to parent palette (Shift + U)");
        else if (pszPrompt != nullptr)
            prompt = QString::fromUtf8(pszPrompt);
        QString label;
        if (pFace != nullptr)
            label = QString::fromUtf8(pFace->label);
        else if (nCommand >= ID_PALETTE_HOME_FIRST && nCommand <= ID_PALETTE_HOME_LAST)
            label = QStringLiteral("\u2302");
        else if (nCommand >= ID_PALETTE_BACK_FIRST && nCommand <= ID_PALETTE_BACK_LAST)
            label = QStringLiteral("\u2191");
        else
            label = QString::number(nCommand);
        pAction->setText(label);
        pAction->setToolTip(prompt);
        pAction->setStatusTip(prompt);
        if ((nCommand >= 9100 && nCommand <= 9110) || nCommand == 41004 || nCommand == 41005)
            pAction->setCheckable(true);
        m_pBar->addAction(pAction);
        router.AddIdleAction(nCommand);
    }
}

void CPaletteMgr::LoadPaletteToolBar(UINT nToolBar) {
    m_nCurrentToolBar = nToolBar;
    const CPaletteRow* pRow = FindRowByToolBar(nToolBar);
    m_nParentToolBar = pRow == nullptr ? 0 : pRow->parent;
    FillBar(nToolBar);
    if (m_pBar != nullptr)
        m_pBar->show();
    if (pRow != nullptr)
        m_nShortcutKey = pRow->key;
}

void CPaletteMgr::ShowPaletteBar(BOOL bShow) {
    if (m_pBar == nullptr || m_pBar->isVisible() == (bShow != FALSE))
        return;
    m_pBar->setVisible(bShow != FALSE);
}

BOOL CPaletteMgr::IsPaletteVisible() const {
    return m_pBar != nullptr && m_pBar->isVisible() ? TRUE : FALSE;
}

BOOL CPaletteMgr::IsPaletteOffFrame() const {
    if (m_pBar == nullptr || m_pFrame == nullptr)
        return FALSE;
    QRect bar(m_pBar->mapToGlobal(QPoint(0, 0)), m_pBar->size());
    const QRect frame(m_pFrame->mapToGlobal(QPoint(0, 0)), m_pFrame->size());
    const int dx = bar.width() / 8;
    const int dy = bar.height() / 8;
    bar.adjust(dx, dy, -dx, -dy);
    return bar.intersects(frame) ? FALSE : TRUE;
}

void CPaletteMgr::ResetPalettePosition() {
    if (m_pBar == nullptr)
        return;
    m_pBar->show();
    m_pFrame->addToolBar(Qt::RightToolBarArea, m_pBar);
}

void CPaletteMgr::RestoreAddModePalette() {
    FillBar(m_nLastAddModeToolBar);
    if (m_pBar != nullptr)
        m_pBar->show();
}

// ---- Commands and keys

void CPaletteMgr::OnToolCommand(UINT nCommand) {
    if (const CPaletteRow* pRow = FindRowByCommand(nCommand))
        SwitchToPalette(pRow->toolBar, 0, 0);
}

void CPaletteMgr::OnPaletteBack(UINT) {
    if (const CPaletteRow* pRow = FindRowByToolBar(m_nCurrentToolBar))
        SwitchToPalette(pRow->parent, 0, 0);
}

void CPaletteMgr::OnPaletteHome(UINT) {
    if (m_nCurrentToolBar == IDR_NOTES_PALETTE && m_pTools != nullptr) {
        if (QV::CSelectedNotationList* pSelection = m_pTools->GetSelection())
            pSelection->RemoveAll(TRUE);
    }
    SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
}

BOOL CPaletteMgr::OnPaletteCtrlKey(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    return bCtrl ? HandleShortcutKey(nChar, nRepCnt, bShift, bCtrl) : FALSE;
}

BOOL CPaletteMgr::OnPaletteChar(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    return bCtrl ? FALSE : HandleShortcutKey(nChar, nRepCnt, bShift, bCtrl);
}

BOOL CPaletteMgr::HandleShortcutKey(UINT nChar, UINT, BOOL bShift, BOOL bCtrl) {
    const UINT nCtrl = bCtrl ? 1 : 0;
    const CPaletteRow* rows = GetPaletteRows();
    auto switchTo = [this](const CPaletteRow& row) {
        return SwitchToPalette(row.toolBar, row.command, row.secondKey);
    };
    // Up to the parent palette, passing the command of the palette being left.
    if (nChar == 'U' && bShift) {
        if (const CPaletteRow* pRow = FindRowByToolBar(m_nCurrentToolBar)) {
            SwitchToPalette(pRow->parent, pRow->command, pRow->secondKey);
            return TRUE;
        }
    }
    // A row under the current palette (the notes palette is reached by its button only).
    for (int i = 0; i < kPaletteRowCount; ++i) {
        const CPaletteRow& row = rows[i];
        if (row.key != nChar || row.ctrl != nCtrl || row.parent != m_nCurrentToolBar)
            continue;
        if (m_nCurrentToolBar == IDR_MAIN_PALETTE && row.toolBar == IDR_NOTES_PALETTE)
            continue;
        return switchTo(row);
    }
    // The current palette's own key again.
    if (nChar == m_nShortcutKey) {
        CTool* pCurrent = m_pTools != nullptr ? m_pTools->GetCurrentTool(0) : nullptr;
        for (int i = 0; i < kPaletteRowCount; ++i) {
            const CPaletteRow& row = rows[i];
            if (row.key != nChar || row.ctrl != nCtrl)
                continue;
            const bool bOwn = m_pTools != nullptr && pCurrent != nullptr &&
                              m_pTools->FindToolByCommand(row.command) == pCurrent;
            if (bOwn) {
                if (row.toolBar != m_nCurrentToolBar && row.reach == kReachAny)
                    return switchTo(row);
                if (row.nextPress != m_nCurrentToolBar) {
                    if (const CPaletteRow* pNext = FindRowByToolBar(row.nextPress))
                        return switchTo(*pNext);
                }
                pCurrent->OnToolBarShortcut(m_nCurrentToolBar);
                return TRUE;
            }
            if (row.reach == kReachAny)
                return switchTo(row);
        }
        return TRUE;
    }
    // Any other key: the first row that works from any palette.
    for (int i = 0; i < kPaletteRowCount; ++i) {
        const CPaletteRow& row = rows[i];
        if (row.key == nChar && row.ctrl == nCtrl && row.reach == kReachAny)
            return switchTo(row);
    }
    return FALSE;
}

BOOL CPaletteMgr::SwitchToPalette(UINT nToolBar, UINT nCommand, UINT nKey) {
    const UINT nOld = m_nCurrentToolBar;
    if (nCommand == 0)
        nCommand = CommandFromToolBar(nToolBar);
    if (m_pTools != nullptr) {
        if (CTool* pCurrent = m_pTools->GetCurrentTool(0)) {
            if (pCurrent->OnPaletteSwitch(nToolBar, nCommand, nKey))
                return TRUE;
        }
    }
    // The tool that owns the command is asked first: the palette changes only when it
    // accepts, so that a refusal leaves the palette as it was.
    CTool* pTool = m_pTools != nullptr ? m_pTools->FindToolByCommand(nCommand) : nullptr;
    if (pTool != nullptr) {
        const UINT nAsked = nCommand;
        if (!pTool->CanSwitchTo(&nCommand, &nToolBar, nOld, nKey))
            return FALSE;
        if (nCommand != nAsked)
            pTool = m_pTools->FindToolByCommand(nCommand);
    }
    if (m_pFrame != nullptr && m_pFrame->IsAddMode())
        m_nLastAddModeToolBar = nToolBar;
    m_nCurrentToolBar = nToolBar;
    m_nLastSwitchCommand = nCommand;
    m_nLastSwitchKey = nKey;
    UpdateViewForToolBar(nToolBar);
    if (pTool != nullptr)
        m_pTools->SetCurrentTool(pTool);
    if (!ActivateAcceptedTool(nCommand))
        return FALSE;
    // The re-synchronisation shows the tool's own palette; the palette the switch chose
    // stays the one shown (Shift+U passes the tool of the palette left).
    if (m_nCurrentToolBar != nToolBar || m_nShownToolBar != nToolBar)
        LoadPaletteToolBar(nToolBar);
    PostPaletteChanged(nOld);
    return TRUE;
}

BOOL CPaletteMgr::ActivateToolForCommand(UINT nCommand, UINT nToolBar, UINT nOldToolBar,
                                         UINT nKey) {
    if (m_pTools == nullptr)
        return FALSE;
    CTool* pTool = m_pTools->FindToolByCommand(nCommand);
    const UINT nAsked = nCommand;
    if (!pTool->CanSwitchTo(&nCommand, &nToolBar, nOldToolBar, nKey))
        return FALSE;
    if (nCommand != nAsked)
        pTool = m_pTools->FindToolByCommand(nCommand);
    m_pTools->SetCurrentTool(pTool);
    return ActivateAcceptedTool(nCommand);
}

BOOL CPaletteMgr::ActivateAcceptedTool(UINT nCommand) {
    if (m_pTools == nullptr || m_pFrame == nullptr)
        return FALSE;
    CTool* pTool = m_pTools->FindToolByCommand(nCommand);
    const bool bSelect = m_pFrame->IsSelectMode() != FALSE;
    if (!bSelect && !m_pFrame->IsAddMode())
        return FALSE;
    if (m_pFrame->IsAddMode2())
        return FALSE;
    QV::CSelectedNotationList* pSelection = m_pTools->GetSelection();
    const bool bFiltered = bSelect && m_pTools->FilterSelectionForCommand(pSelection, nCommand);
    if (!bFiltered && IsToolCommandAllowed(pSelection, nCommand)) {
        m_pTools->SetCurrentToolByCommand(nCommand);
        if (auto* pFrame = dynamic_cast<CTunewrightMainFrame*>(m_pFrame)) {
            if (!pFrame->IsAddMode())
                pFrame->GetMouseModeMgr().OnAddMode();
        }
    }
    if (CQLView* pView = m_pTools->GetActiveView())
        pView->InvalidateScore(TRUE);
    m_pTools->UpdatePalettesForTool(pTool);
    return TRUE;
}

BOOL CPaletteMgr::IsToolCommandAllowed(QV::CSelectedNotationList* pSelection, UINT nCommand) {
    const CPaletteRow* pRow = FindRowByCommand(nCommand);
    if (pRow != nullptr && pRow->notForTools != 0)
        return FALSE;
    CTool* pTool =
        m_pTools != nullptr ? m_pTools->FindToolForSelection(pSelection, nCommand) : nullptr;
    return pTool != nullptr && pTool->IsNotPaletteCommand(nCommand) ? TRUE : FALSE;
}

void CPaletteMgr::UpdateViewForToolBar(UINT nToolBar) {
    CQLView* pView = m_pTools != nullptr ? m_pTools->GetActiveView() : nullptr;
    if (pView == nullptr)
        return;
    // The view's layout-mode display comes with the layout tool; leaving page view for the
    // page-text palette is the view's own switch.
    if (nToolBar == IDR_PAGE_TEXT_PALETTE && pView->IsPageView())
        pView->SwitchToWindowView();
}

void CPaletteMgr::PostPaletteChanged(UINT nOldToolBar) {
    auto isLayoutPalette = [](UINT n) {
        return n == IDR_PAGE_TEXT_PALETTE || n == IDR_PAGE_LAYOUT_PALETTE;
    };
    if (nOldToolBar == m_nCurrentToolBar)
        return;
    if (!isLayoutPalette(nOldToolBar) && !isLayoutPalette(m_nCurrentToolBar))
        return;
    if (CQLView* pView = m_pTools != nullptr ? m_pTools->GetActiveView() : nullptr)
        pView->PostMessage(WM_PALETTE_CHANGED);
}
