/*
 * Puts brackets and braces on staves and switches existing ones between the two kinds. The same
 * palette commands serve both uses: in add mode a command just stores the kind for the next click,
 * otherwise it changes the selected brackets at once. A click in add mode is resolved to a staff
 * and then to its track, and the bracket is created for that track in the first system. m_nCommand
 * carries the choice from the palette or the typed key to the click.
 */
#include "app/tools/BracketTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/tracks/Track.h"

#include <QApplication>
#include <QCursor>

#include <iterator>

namespace {

const CKeyCommand kBracketKeys[] = {{"[", 36003}, {"{", 36002}};

// Filters the selection down to its brackets; a null selection gives an empty list, so callers
// need no check of their own.
std::vector<QV::CBracket*> SelectedBrackets(QV::CSelectedNotationList* pSelection) {
    std::vector<QV::CBracket*> brackets;
    if (pSelection == nullptr)
        return brackets;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        if (p->IsKindOf(RUNTIME_CLASS(QV::CBracket)))
            brackets.push_back(static_cast<QV::CBracket*>(p));
    }
    return brackets;
}

} // namespace

CBracketTool::CBracketTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Bracket) {
    OnCommandRange(ID_BRACKET_FIRST, ID_BRACKET_LAST, [this](UINT n) { OnBracketKind(n); });
    OnUpdateCommandUIRange(ID_BRACKET_FIRST, ID_BRACKET_LAST,
                           [this](CCmdUI* ui) { OnUpdateBracketKind(ui); });
}

void CBracketTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CBracket));
}

BOOL CBracketTool::CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) {
    if (!CTableTool::CanSwitchTo(pCmd, pToolBar, nOldToolBar, nKey))
        return FALSE;
    // Typing "{" chooses the brace, "[" the bracket; the palette keeps the last choice.
    if (nKey == '{')
        m_nCommand = ID_BRACKET_BRACE;
    else if (nKey == '[')
        m_nCommand = ID_BRACKET_SQUARE;
    return TRUE;
}

BOOL CBracketTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return SelectedBrackets(pSelection).empty() ? FALSE : TRUE;
}

const CKeyCommand* CBracketTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kBracketKeys));
    return kBracketKeys;
}

// In add mode nothing in the score changes. Otherwise the view and the brackets are checked before
// the command is opened, so an empty selection opens none.
void CBracketTool::OnBracketKind(UINT nID) {
    if (IsAddMode()) {
        m_nCommand = nID;
        return;
    }
    CQLView* pView = GetActiveView();
    const std::vector<QV::CBracket*> brackets = SelectedBrackets(GetSelection());
    if (pView == nullptr || brackets.empty() ||
        !pView->BeginCommand("Change Bracket Type", 0, 0, TRUE))
        return;
    const int nKind = KindFromCommand(nID);
    // Brackets already of the wanted kind are left untouched.
    for (QV::CBracket* p : brackets) {
        if (p->GetKind() != nKind)
            p->SetKind(nKind);
    }
    pView->GetScore()->UpdateNotation(-1, TRUE, FALSE);
}

void CBracketTool::OnUpdateBracketKind(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (IsAddMode()) {
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nCommand ? 1 : 0);
        return;
    }
    // The first selected object stands for the group: with a brace first and a bracket after it,
    // the brace button gets 2 (mixed) and the bracket button 0. If the first object is no bracket,
    // every button is unchecked.
    auto* pFirst = dynamic_cast<QV::CBracket*>(GetFirstSelected());
    if (pFirst == nullptr || CommandFromKind(pFirst->GetKind()) != pCmdUI->m_nID) {
        pCmdUI->SetCheck(0);
        return;
    }
    int nCheck = 1;
    for (QV::CBracket* p : SelectedBrackets(GetSelection())) {
        if (p->GetKind() != pFirst->GetKind())
            nCheck = 2;
    }
    pCmdUI->SetCheck(nCheck);
}

BOOL CBracketTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (!IsAddMode() || pView == nullptr || pView->GetScore() == nullptr)
        return FALSE;
    {
        // The block ends the drawing context's life before the score is changed; the code after it
        // works from m_hit alone.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 0, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CStaff* pStaff = m_hit.pStaff;
    if (pStaff == nullptr)
        return FALSE;
    // The conductor's staff passes the bracket to the staff below it.
    if (pStaff->GetTrack() != nullptr && pStaff->GetTrack()->IsConductor())
        pStaff = pStaff->GetSystem() != nullptr ? pStaff->GetSystem()->GetStaffAfter(pStaff)
                                                : nullptr;
    if (pStaff == nullptr || pStaff->GetTrack() == nullptr)
        return FALSE;
    QV::CTrack* pTrack = pStaff->GetTrack();
    QV::CScore* pScore = pView->GetScore();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    pScore->ClearSelection(FALSE);
    // From here an early exit must undo what was set up: the wait cursor here, and further down
    // the opened command as well.
    if (!pView->BeginCommand("Add bracket or brace", 0, 0, TRUE)) {
        QApplication::restoreOverrideCursor();
        return FALSE;
    }
    // A new bracket goes through the first system of the first page.
    QV::CPage* pPage = pScore->GetPageCount() > 0 ? pScore->GetPage(0) : nullptr;
    QV::CSystem* pSystem = pPage != nullptr ? pPage->GetFirstSystem() : nullptr;
    if (pSystem == nullptr) {
        pView->EndCommand(FALSE);
        QApplication::restoreOverrideCursor();
        return FALSE;
    }
    // The clicked staff's track is passed for both track arguments, so no second staff is needed
    // to add a bracket.
    QV::CBracket::CreateBracket(pSystem, pTrack, pTrack, KindFromCommand(m_nCommand));
    pScore->UpdateNotation(-1, TRUE, FALSE);
    QApplication::restoreOverrideCursor();
    pView->InvalidateScore(TRUE);
    return TRUE;
}
