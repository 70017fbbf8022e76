/*
 * Lets the user force page and system breaks, tie a measure or system to the previous one, and
 * remove such marks again. A palette command stores a kind in m_nKind; a click in add mode then
 * hit-tests for the measure and applies that kind there. Edits run in a fixed order: BeginCommand,
 * the change, UpdateNotation, then RefreshCurrentPage. Marks can be selected only while the score
 * shows its layout handles, which CanSwitchTo turns on and Deactivate turns off.
 */
#include "app/tools/LayoutTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/QLView.h"
#include "engine/layout/LayoutTool.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "platform/ui/HeldKeys.h"

#include <iterator>

// The static is built on the first call, so another module may assign the dialog even during its
// own static initialisation. Callers share this one slot.
std::function<int()>& LayoutDefaultDialog() {
    static std::function<int()> dialog;
    return dialog;
}

namespace {

// The numbers repeat the ID_LAYOUT_ constants of the header, so a renumbered command has to be
// changed in both places.
const CKeyCommand kLayoutKeys[] = {
    {"pb", 42770}, {"sb", 42771}, {"km", 42773}, {"ks", 42781}, {"d", 42787},
};

constexpr DWORD kLayoutHighlight = 0x200;

} // namespace

CLayoutTool::CLayoutTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Layout) {
    for (const UINT nID : {ID_LAYOUT_PAGE_BREAK, ID_LAYOUT_SYSTEM_BREAK, ID_LAYOUT_KEEP_MEASURE,
                           ID_LAYOUT_KEEP_SYSTEM}) {
        // In select mode the command also switches the frame to add mode, so one press is enough
        // before clicking in the score.
        OnCommand(nID, [this, nID] {
            if (IsSelectMode()) {
                if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(GetMainFrame()))
                    pEdition->GetMouseModeMgr().OnAddMode();
            }
            m_nKind = KindFromCommand(nID);
        });
        OnUpdateCommandUI(nID, [this, nID](CCmdUI* ui) {
            OnUpdateDisableWhilePlaying(ui);
            const int nKind = KindFromCommand(nID);
            // The check mark means two things: in add mode the kind the next click places,
            // otherwise the kind of the first selected mark, with nothing checked when that object
            // is not a layout mark.
            if (IsAddMode()) {
                ui->SetCheck(nKind == m_nKind ? 1 : 0);
                return;
            }
            auto* pMark = dynamic_cast<QV::CVerticalMeasureLayoutObject*>(GetFirstSelected());
            ui->SetCheck(pMark != nullptr && pMark->GetKind() == nKind ? 1 : 0);
        });
    }
    OnCommand(ID_LAYOUT_DEFAULT, [this] { OnSetLayoutDefault(); });
    OnUpdateCommandUI(ID_LAYOUT_DEFAULT, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_LAYOUT_SELECT_MODE, [this] {
        if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(GetMainFrame()))
            pEdition->GetMouseModeMgr().OnSelectMode();
    });
    OnUpdateCommandUI(ID_LAYOUT_SELECT_MODE, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(IsSelectMode() ? 1 : 0);
    });
}

int CLayoutTool::KindFromCommand(UINT nID) {
    switch (nID) {
    case ID_LAYOUT_PAGE_BREAK:
        return QV::CVerticalMeasureLayoutObject::kPageBreak;
    case ID_LAYOUT_SYSTEM_BREAK:
        return QV::CVerticalMeasureLayoutObject::kSystemBreak;
    case ID_LAYOUT_KEEP_MEASURE:
        return QV::CVerticalMeasureLayoutObject::kKeepMeasure;
    case ID_LAYOUT_KEEP_SYSTEM:
        return QV::CVerticalMeasureLayoutObject::kKeepSystem;
    default:
        return 0;
    }
}

// Indexes the table by kind, so the order of the strings must follow the values of the
// CVerticalMeasureLayoutObject constants, in DeleteLabel too. Kind 2 gives "Add System Break"; 0
// or 5 falls outside 1 to 4 and gives an empty string.
const char* CLayoutTool::AddLabel(int nKind) {
    static const char* const kLabels[] = {"", "Add Page Break", "Add System Break",
                                          "Keep Measure With Previous",
                                          "Keep System With Previous"};
    return nKind >= 1 && nKind <= 4 ? kLabels[nKind] : "";
}

const char* CLayoutTool::DeleteLabel(int nKind) {
    static const char* const kLabels[] = {"", "Delete Page Break", "Delete System Break",
                                          "Do Not Keep Measure With Previous",
                                          "Do Not Keep System With Previous"};
    return nKind >= 1 && nKind <= 4 ? kLabels[nKind] : "";
}

BOOL CLayoutTool::ShowsLayoutMarks() const {
    QV::CScore* pScore = GetScore();
    return pScore != nullptr && pScore->ShowsLayoutHandles() ? TRUE : FALSE;
}

void CLayoutTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    if (!ShowsLayoutMarks())
        return;
    list.push_back(RUNTIME_CLASS(QV::CSystem));
    list.push_back(RUNTIME_CLASS(QV::CStaff));
    list.push_back(RUNTIME_CLASS(QV::CVerticalMeasureLayoutObject));
    list.push_back(RUNTIME_CLASS(QV::CBarline));
}

// More than a question: agreeing to the switch also turns the layout handles on and leaves any
// other view for page view. Playback refuses it before anything is changed; without a view or
// score the answer is still TRUE.
BOOL CLayoutTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    if (IsPlaying())
        return FALSE;
    CQLView* pView = GetActiveView();
    if (pView != nullptr && pView->GetScore() != nullptr) {
        pView->GetScore()->SetLayoutHandles(TRUE);
        if (!pView->IsPageView())
            pView->SwitchToPageView(FALSE);
        pView->InvalidateScore(TRUE);
    }
    return TRUE;
}

BOOL CLayoutTool::CanHandleSelection(QV::CSelectedNotationList*, UINT) {
    return ShowsLayoutMarks();
}

// Hides the handles on the view active at this moment. The change to page view made by CanSwitchTo
// is not undone.
void CLayoutTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    CTool::Deactivate(pFrame, bQuiet);
    CQLView* pView = GetActiveView();
    if (pView != nullptr && pView->GetScore() != nullptr) {
        pView->GetScore()->SetLayoutHandles(FALSE);
        pView->InvalidateScore(TRUE);
    }
}

void CLayoutTool::RestoreMainPalette() {
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

const CKeyCommand* CLayoutTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kLayoutKeys));
    return kLayoutKeys;
}

// Run after UpdateNotation, and the page is asked for here rather than passed in, so it is the one
// current after the layout change. Without a page the view is still repainted.
void CLayoutTool::RefreshCurrentPage() {
    CQLView* pView = GetActiveView();
    QV::CPage* pPage = pView != nullptr ? pView->GetCurrentPage() : nullptr;
    if (pPage != nullptr)
        pPage->HighlightObjectAndDescendents(kLayoutHighlight, FALSE, TRUE, nullptr, nullptr,
                                             FALSE);
    if (pView != nullptr)
        pView->InvalidateScore(TRUE);
}

BOOL CLayoutTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (!IsAddMode() || pView == nullptr || pView->GetScore() == nullptr)
        return FALSE;
    if (m_nKind == 0) {
        ShowMessage("Choose from the palette or menu the type of pagination object you wish to "
                    "add.");
        return TRUE;
    }
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 0, 1, 0, 0, 0, 0))
            return FALSE;
    }
    const int nMeasure = m_hit.nMeasure;
    if (!pView->BeginCommand(AddLabel(m_nKind), 0, 0, TRUE))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    switch (m_nKind) {
    case QV::CVerticalMeasureLayoutObject::kPageBreak:
        QV::AddPageBreak(pScore, nMeasure);
        break;
    case QV::CVerticalMeasureLayoutObject::kSystemBreak:
        QV::AddSystemBreak(pScore, nMeasure);
        break;
    case QV::CVerticalMeasureLayoutObject::kKeepMeasure:
        QV::KeepMeasureWithPrevious(pScore, nMeasure);
        break;
    // Only kKeepSystem is left here: 0 was turned away above, and m_nKind is set from the four
    // palette commands alone.
    default:
        QV::KeepSystemWithPrevious(pScore, nMeasure);
        break;
    }
    pScore->UpdateNotation(-1, TRUE, FALSE);
    RefreshCurrentPage();
    return TRUE;
}

void CLayoutTool::DeleteSelection() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    BOOL bOpen = FALSE;
    for (QV::CNotation* pObject : pScore->GetSelection()->GetSelectedObjects()) {
        auto* pMark = dynamic_cast<QV::CVerticalMeasureLayoutObject*>(pObject);
        if (pMark == nullptr)
            continue;
        // The command opens at the first layout mark, so a selection without marks opens none. One
        // command covers the whole loop and takes its name from that first mark: a page break
        // followed by a system break is listed as "Delete Page Break".
        if (!bOpen) {
            if (!pView->BeginCommand(DeleteLabel(pMark->GetKind()), 0, 0, TRUE))
                return;
            bOpen = TRUE;
        }
        pMark->OnUnlink();
        pScore->Deselect(pMark);
    }
    if (!bOpen)
        return;
    pScore->UpdateNotation(-1, TRUE, 0);
    RefreshCurrentPage();
}

void CLayoutTool::OnSetLayoutDefault() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr || IsPlaying())
        return;
    // Selected marks take precedence and are removed without asking. In add mode, or with no mark
    // selected, the dialog decides between page and score.
    if (IsSelectMode()) {
        std::vector<QV::CVerticalMeasureLayoutObject*> marks;
        for (QV::CNotation* p : pScore->GetSelection()->GetSelectedObjects()) {
            if (auto* pMark = dynamic_cast<QV::CVerticalMeasureLayoutObject*>(p))
                marks.push_back(pMark);
        }
        if (!marks.empty()) {
            if (!pView->BeginCommand("Set Layout Objects to Default", 0, 0, TRUE))
                return;
            for (QV::CVerticalMeasureLayoutObject* pMark : marks) {
                pMark->OnUnlink();
                pScore->Deselect(pMark);
            }
            pScore->UpdateNotation(-1, TRUE, 0);
            RefreshCurrentPage();
            return;
        }
    }
    // The choice is made before a command opens, so cancelling leaves the score untouched.
    const int nChoice = LayoutDefaultDialog() ? LayoutDefaultDialog()() : -1;
    if (nChoice == 1) {
        if (!pView->BeginCommand("Set Layout Default for Score", 0, 0, TRUE))
            return;
        QV::ResetPageLayout(pScore, nullptr);
    } else if (nChoice == 0) {
        QV::CPage* pPage = pView->GetCurrentPage();
        if (pPage == nullptr || !pView->BeginCommand("Set Layout Default for Page", 0, 0, TRUE))
            return;
        QV::ResetPageLayout(pScore, pPage);
    } else {
        return;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    RefreshCurrentPage();
}

// Takes the key states as arguments, so the mapping does not depend on the live keyboard. With F,
// up and right share 43012, down and left 43011. When both are held H decides, and a key that is
// not an arrow gives 0 without trying F.
UINT CLayoutTool::SpacingCommandForKey(UINT nChar, BOOL bHHeld, BOOL bFHeld) {
    if (bHHeld) {
        return nChar == VK_UP      ? 43018
               : nChar == VK_RIGHT ? 43020
               : nChar == VK_DOWN  ? 43019
               : nChar == VK_LEFT  ? 43021
                                   : 0;
    }
    if (bFHeld) {
        return nChar == VK_UP || nChar == VK_RIGHT  ? 43012
               : nChar == VK_DOWN || nChar == VK_LEFT ? 43011
                                                      : 0;
    }
    return 0;
}

BOOL CLayoutTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    const UINT nCommand = SpacingCommandForKey(nChar, GetKeyState('H') < 0 ? TRUE : FALSE,
                                               GetKeyState('F') < 0 ? TRUE : FALSE);
    if (nCommand == 0 || pView == nullptr)
        return CTableTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
    // Posted rather than sent, so the command runs from the message queue after this handler has
    // returned.
    pView->PostMessage(WM_COMMAND, nCommand, 0);
    return TRUE;
}
