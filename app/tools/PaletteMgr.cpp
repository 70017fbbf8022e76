/*
 * Runs one dockable tool bar whose buttons are swapped as the user moves through a tree of
 * palettes described by a table of rows. Buttons, back and home commands and shortcut keys
 * normally lead to SwitchToPalette, which asks the tools whether they accept, records the new
 * palette, adjusts the view, activates the tool and reloads the bar if it shows something else.
 * Two ids are kept apart: the current palette, by which keys and back steps are resolved, and the
 * shown one, whose buttons are on the bar. Switching also works before CreatePaletteBar has made
 * the bar; only the display is skipped.
 */
#include "app/tools/PaletteMgr.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/ButtonFaces.h"
#include "app/tools/PaletteButtons.h"
#include "app/tools/Tool.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Select.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QMainWindow>
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QSize>
#include <QToolBar>
#include <QToolButton>

namespace {

// The side of a button's drawn face, in pixels.
constexpr int kButtonFaceSize = 24;

} // namespace

CPaletteMgr::CPaletteMgr(CMainFrame* pFrame, CToolMgr* pTools)
    : m_pFrame(pFrame), m_pTools(pTools) {
    // Whole id ranges are routed here and the row is looked up when the command arrives, so a new
    // table row whose command lies within the range needs no handler of its own.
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

// Gives -1 for a tool bar without a row, which FindRowByToolBar turns into null; callers have to
// allow for both.
int CPaletteMgr::FindRowIndexByToolBar(UINT nToolBar) {
    for (int i = 0; i < kPaletteRowCount; ++i) {
        if (GetPaletteRows()[i].toolBar == nToolBar)
            return i;
    }
    return -1;
}

// Rows are searched in table order, so when several rows carry the same command the first one
// decides which palette it opens.
const CPaletteRow* CPaletteMgr::FindRowByCommand(UINT nCommand) {
    for (int i = 0; i < kPaletteRowCount; ++i) {
        if (GetPaletteRows()[i].command == nCommand)
            return &GetPaletteRows()[i];
    }
    return nullptr;
}

// The 0 returned for an unknown tool bar is also what SwitchToPalette takes as "no command given".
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
    return GetPaletteToolBarButtons(nToolBar);
}

// ---- The bar

void CPaletteMgr::CreatePaletteBar() {
    // A second call changes nothing, so there is one bar for the manager's lifetime.
    if (m_pBar != nullptr || m_pFrame == nullptr)
        return;
    m_pBar = new QToolBar(QStringLiteral("Palette"), m_pFrame);
    // QMainWindow identifies tool bars by object name when it saves and restores its layout, so
    // changing this name loses a saved position.
    m_pBar->setObjectName(QStringLiteral("MainPalette"));
    m_pBar->setFloatable(true);
    m_pBar->setMovable(true);
    m_pBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pBar->setIconSize(QSize(kButtonFaceSize, kButtonFaceSize));
    m_pFrame->addToolBar(Qt::RightToolBarArea, m_pBar);
    // The bar gets the main palette's buttons at once but stays hidden until a later call shows
    // it.
    FillBar(IDR_MAIN_PALETTE);
    m_pBar->hide();
}

// Actions are cached by command, so a command that appears in several palettes uses the same
// action in all of them. The first request wires the button to the router's action; later ones
// return it as it is.
QAction* CPaletteMgr::ButtonAction(UINT nCommand) {
    auto it = m_buttons.find(nCommand);
    if (it != m_buttons.end())
        return it->second;
    // The button has an action of its own, so that its face and the command's menu item
    // keep their own texts; it runs the command and follows the command's state.
    CCommandRouter& router = m_pFrame->GetRouter();
    QAction* pCommand = router.Action(nCommand);
    auto* pButton = new QAction(m_pBar);
    pButton->setProperty("quilloraCommandId", nCommand);
    const QString prompt = QString::fromUtf8(
        GetPaletteButtonPrompt(nCommand) != nullptr ? GetPaletteButtonPrompt(nCommand) : "");
    pButton->setText(GetButtonFaceText(nCommand));
    pButton->setToolTip(prompt);
    pButton->setStatusTip(prompt);
    if ((nCommand >= 9100 && nCommand <= 9110) || nCommand == 41004 || nCommand == 41005)
        pCommand->setCheckable(true);
    auto follow = [pButton, pCommand] {
        pButton->setEnabled(pCommand->isEnabled());
        pButton->setCheckable(pCommand->isCheckable());
        pButton->setChecked(pCommand->isChecked());
    };
    // Copies the state once by hand, since the signals connected below report only later changes.
    follow();
    QObject::connect(pCommand, &QAction::changed, pButton, follow);
    QObject::connect(pCommand, &QAction::toggled, pButton, follow);
    // Qt flips the tick of a checkable action before it sends triggered. Following again after the
    // command has run puts back the command's real state, even when the command changed nothing
    // and therefore sent no signal.
    QObject::connect(pButton, &QAction::triggered, pButton, [this, nCommand, follow] {
        m_pFrame->GetRouter().Execute(nCommand);
        follow();
    });
    m_buttons[nCommand] = pButton;
    return pButton;
}

void CPaletteMgr::FillBar(UINT nToolBar) {
    // Recorded even when there is no bar, because SwitchToPalette compares this id to decide
    // whether a reload is due.
    m_nShownToolBar = nToolBar;
    if (m_pBar == nullptr)
        return;
    // This only takes the actions off the bar. They stay alive as its children and in m_buttons,
    // ready for the next time their palette is shown.
    m_pBar->clear();
    CCommandRouter& router = m_pFrame->GetRouter();
    const QColor ink = m_pBar->palette().color(QPalette::ButtonText);
    const int nSize = m_pBar->iconSize().width();
    for (UINT nCommand : GetPaletteButtons(nToolBar)) {
        if (nCommand == 0) {
            m_pBar->addSeparator();
            continue;
        }
        QAction* pAction = ButtonAction(nCommand);
        const bool bDrawn = HasDrawnButtonFace(nCommand);
        // The face is drawn in the bar's colours each time the palette is shown.
        pAction->setIcon(bDrawn ? MakeButtonFaceIcon(nCommand, ink, nSize) : QIcon());
        m_pBar->addAction(pAction);
        // The tool button exists only after addAction, so its style is set here. A command without
        // a drawn face shows its text instead of an empty icon.
        if (auto* pButton = qobject_cast<QToolButton*>(m_pBar->widgetForAction(pAction)))
            pButton->setToolButtonStyle(bDrawn ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
        router.AddIdleAction(nCommand);
    }
}

// Makes a palette current and shows it, without asking a tool or activating one; that is
// SwitchToPalette's work.
void CPaletteMgr::LoadPaletteToolBar(UINT nToolBar) {
    m_nCurrentToolBar = nToolBar;
    const CPaletteRow* pRow = FindRowByToolBar(nToolBar);
    m_nParentToolBar = pRow == nullptr ? 0 : pRow->parent;
    FillBar(nToolBar);
    if (m_pBar != nullptr)
        m_pBar->show();
    // A tool bar without a row leaves the former shortcut key in force, whereas the parent has
    // become 0.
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

// Tells whether the bar lies outside the frame, both measured in screen coordinates. An eighth is
// cut from each side first, so a narrow overlap still counts as off the frame: a bar of 400 by 80
// is tested as its inner 300 by 60, and if only its lowest 10 rows touch the frame the result is
// TRUE.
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
    // For a bar the window already manages, addToolBar moves it, so this brings a floating or
    // displaced bar back to the right-hand side.
    m_pFrame->addToolBar(Qt::RightToolBarArea, m_pBar);
}

// Changes only the buttons shown. The current palette, its parent and the shortcut key stay as
// they were, so typed keys are still resolved from the current palette.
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

// Goes up one level with command 0, so the parent's own command is used. Shift+U differs: it
// passes on the command of the palette being left.
void CPaletteMgr::OnPaletteBack(UINT) {
    if (const CPaletteRow* pRow = FindRowByToolBar(m_nCurrentToolBar))
        SwitchToPalette(pRow->parent, 0, 0);
}

void CPaletteMgr::OnPaletteHome(UINT) {
    // Leaving the notes palette for the main one empties the selection first, before any tool is
    // asked about the switch.
    if (m_nCurrentToolBar == IDR_NOTES_PALETTE && m_pTools != nullptr) {
        if (QV::CSelectedNotationList* pSelection = m_pTools->GetSelection())
            pSelection->RemoveAll(TRUE);
    }
    SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
}

// Together with OnPaletteChar this splits the keys by the Ctrl state, so a key press offered to
// both is handled by one of them.
BOOL CPaletteMgr::OnPaletteCtrlKey(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    return bCtrl ? HandleShortcutKey(nChar, nRepCnt, bShift, bCtrl) : FALSE;
}

BOOL CPaletteMgr::OnPaletteChar(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    return bCtrl ? FALSE : HandleShortcutKey(nChar, nRepCnt, bShift, bCtrl);
}

// Resolves a key in a fixed order: Shift+U, the rows directly under the current palette, the
// current palette's own key, then rows reachable from anywhere. The order matters because the same
// key may occur in several rows, and a child of the current palette has to win over a distant one.
// FALSE means that no row took the key or that the switch was refused.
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
            // The key counts as used even if the switch was refused.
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
        // Pressing the own key again steps on: for a row of the current tool it goes to that row's
        // palette if reachable from anywhere and not yet current, else to its nextPress palette,
        // and if neither leads elsewhere the tool handles the repeat itself.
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
        // No row led anywhere, but the key belongs to this palette, so it is not passed on.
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

// Carries out a switch in steps whose order matters: the current tool may take it over, the new
// tool may refuse or redirect it, and only then is any state changed. With nCommand 0 the
// palette's own command is used. TRUE can therefore also mean that the current tool dealt with the
// request and the palette stayed.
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
        // CanSwitchTo may replace both the command and the tool bar through the pointers, so
        // everything below uses the new values and the owning tool is looked up again if the
        // command changed.
        if (!pTool->CanSwitchTo(&nCommand, &nToolBar, nOld, nKey))
            return FALSE;
        if (nCommand != nAsked)
            pTool = m_pTools->FindToolByCommand(nCommand);
    }
    if (m_pFrame != nullptr && m_pFrame->IsAddMode())
        m_nLastAddModeToolBar = nToolBar;
    // From here on the new palette is the current one; nOld keeps the former for
    // PostPaletteChanged.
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

// Activates a tool without changing the current palette: the tool bar ids serve only as arguments
// for CanSwitchTo, and a redirected tool bar is dropped.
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

// Requires that CanSwitchTo has agreed already. It works only in select or add mode and not while
// IsAddMode2 holds.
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
    // In select mode, a selection that the filter accepts for this command is kept and the mode
    // stays. Otherwise an allowed command becomes current and the frame goes over to add mode. In
    // add mode the filter is not called.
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
    // TRUE is returned even when the command was not allowed; the view and the palettes have been
    // refreshed all the same.
    return TRUE;
}

// A row marked notForTools is refused before any tool is asked. Otherwise a tool must be found for
// the selection and its IsNotPaletteCommand must answer true.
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
    // The page-layout palette puts the view in layout mode (its clicks and selections go to
    // the layout tool); every other palette takes it out of it.
    pView->SetLayoutMarkMode(nToolBar == IDR_PAGE_LAYOUT_PALETTE ? TRUE : FALSE);
    // Page texts are added on the page: the page-text palette shows the pages as printed.
    if (nToolBar == IDR_PAGE_TEXT_PALETTE && !pView->IsPageView())
        pView->SwitchToPageView(FALSE);
}

// Expects m_nCurrentToolBar to hold the new palette already. The view is told only when the
// page-text or page-layout palette is entered or left, including a change between the two; going
// from the main palette to the notes palette posts nothing.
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
