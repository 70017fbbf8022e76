/*
 * Lets the user add rehearsal marks by clicking in the score and type their text in place,
 * building on the general text tool. A click is turned into a measure and time by the hit test; if
 * a mark already stands there it is opened for editing, otherwise a new one is created inside an
 * undoable command. Both ways end with the mark selected and set as the edited object, which is
 * the state the key handling relies on.
 */
#include "app/tools/RehearsalMarkTool.h"

#include "app/view/QLView.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"

#include <memory>

using namespace QV;

CRehearsalMarkTool::CRehearsalMarkTool(CMainFrame* pFrame) : CTextTool(pFrame) {
    OnCommand(ID_CONTEXT_MENU, [this] { ShowContextMenu(); });
    OnCommand(ID_TEXT_FONT, [this] {
        ChangeTextFont(RUNTIME_CLASS(CRehearsalMark), 6, "Select Font for Rehearsal Mark");
    });
}

std::string CRehearsalMarkTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&Rehearsal" : "Rehearsal Mark";
}

void CRehearsalMarkTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CRehearsalMark));
}

// The command plays no part; the class test on the selection alone decides.
BOOL CRehearsalMarkTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return FirstSelectedIs(pSelection, RUNTIME_CLASS(CRehearsalMark));
}

BOOL CRehearsalMarkTool::IsPaletteCommand(UINT nCmd) {
    return nCmd == ID_REHEARSAL_MARK_TOOL || nCmd == 42273 || nCmd == 42275 ? TRUE : FALSE;
}

// Enter ends the editing of the mark. With nothing selected it returns FALSE, leaving the key to
// the caller.
BOOL CRehearsalMarkTool::OnEnterKey() {
    if (GetFirstSelected() == nullptr)
        return FALSE;
    UnselectEditedText();
    return TRUE;
}

BOOL CRehearsalMarkTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift,
                                   BOOL bCtrl) {
    // Tested before the base class sees the key, so that Shift+Enter brings up the hint while
    // plain Enter keeps its normal handling.
    if (nChar == VK_RETURN && bShift) {
        ShowContextMenu();
        return TRUE;
    }
    return CTextTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

// Shows a hint that suits the mode instead of a menu.
void CRehearsalMarkTool::ShowContextMenu() {
    if (IsSelectMode())
        ShowMessage("Use the keyboard to edit the rehearsal mark text, and the Right and Left "
                    "Arrow keys to change the editing position.");
    else
        ShowMessage("Click the mouse where you want the rehearsal mark to be added. But note, the "
                    "rehearsal mark is always moved above the top staff.");
}

BOOL CRehearsalMarkTool::AddTextObject(int x, int y, CQLView* pView) {
    CToolDCPtr dc(pView->CreateDurevaDC());
    // The hit test fills m_hit, whose measure and time place the mark below; a miss ends here with
    // the selection untouched.
    if (!HitTest(x, y, pView, dc.get(), 0, 1, 1, 1, 0, 0, 0))
        return FALSE;
    dc.reset();
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    if (pScore == nullptr || pSong == nullptr)
        return FALSE;
    // A click where a mark stands already edits that mark: a second object showing the same
    // record would outlive the record when its typing is dropped and the addition undone.
    if (CEngraveRehearsalMark* pExisting = CEngraveRehearsalMark::FindOrCreate(
            pSong->GetConductor(), m_hit.nMeasure, m_hit.time, nullptr, false)) {
        CNotation* pShown = pExisting->GetNotationObject();
        if (pShown == nullptr)
            return FALSE;
        ClearScoreSelection(FALSE);
        m_lastLocation = CLocation(m_hit.nMeasure, m_hit.time);
        m_pLastStaffContext = pSong->GetConductor();
        // Marks the object as not new, in contrast to the path below, and no undo command is begun
        // since nothing is added.
        m_bNewObject = FALSE;
        SetEditedObject(pShown);
        pScore->SelectNotation(pShown, FALSE);
        return TRUE;
    }
    // The selection is cleared before the command begins, so it is gone even if BeginCommand
    // refuses.
    ClearScoreSelection(FALSE);
    if (!pView->BeginCommand("Add Rehearsal Mark", kUndoKindRehearsalMarks, FALSE, TRUE))
        return FALSE;
    m_lastLocation = CLocation(m_hit.nMeasure, m_hit.time);
    m_pLastStaffContext = pSong->GetConductor();
    m_bNewObject = TRUE;
    CRehearsalMark* pMark = CRehearsalMark::Create(pScore, pSong->GetConductor(), m_lastLocation);
    SetEditedObject(pMark);
    // The locator is made while the new mark is at hand, before the command ends and the score is
    // engraved again; the selection afterwards goes through it and not through pMark. If no mark
    // was created, the command is still ended but nothing is selected.
    std::unique_ptr<CNotationPtr> locator(pMark != nullptr ? pMark->CreateNotationPtr() : nullptr);
    pView->EndCommandAndReengraveNoView(-1, TRUE);
    if (locator != nullptr)
        pScore->SelectPtr(locator.get(), FALSE);
    pView->CommitViewUndoState();
    return TRUE;
}
