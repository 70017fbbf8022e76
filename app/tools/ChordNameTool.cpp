/*
 * Places, renames, moves and steps through chord names in a score. Menu commands and keys meet in
 * the same methods for the dialog edit, the shift and the advance, while a click goes to
 * AddTextObject. These methods change the score only once BeginCommand has succeeded, and a
 * notation update follows. Where a chord name is needed after such an update, it is reached
 * through a locator or a location taken beforehand, not through the old pointer. The click and the
 * advance both record the edited object, its location and its staff context in members.
 */
#include "app/tools/ChordNameTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/TextToolRequests.h"
#include "app/tools/ToolMgr.h"
#include "app/view/EditTextCtl.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>
#include <memory>

using namespace QV;

namespace {

constexpr UINT ID_CHORD_NAME_DIALOG = 42305;
constexpr UINT ID_CHORD_NAME_SHIFT_RIGHT = 42845;
constexpr UINT ID_CHORD_NAME_SHIFT_LEFT = 42846;
constexpr UINT ID_CHORD_NAME_NEXT = 42928;
constexpr UINT ID_CHORD_NAME_PREVIOUS = 42929;

// The beat chord names step by: the meter's unit, three of them in compound meters.
int ChordBeatTicks(const METER& meter) {
    // The lower bound of 1 matters because StepChordBeat divides by the result.
    const int nUnit = std::max(1, meter.GetBeatUnitTicks());
    const int nNumerator = meter.GetNumerator();
    // A numerator of 6 with a unit of 240 steps by 720, while 3 with 240 keeps 240 because the
    // numerator must exceed 3. A 9 over a unit of 480 also keeps its unit, since 480 is above the
    // limit.
    return nNumerator > 3 && nNumerator % 3 == 0 && nUnit <= 240 ? 3 * nUnit : nUnit;
}

// The next (or previous) beat of the meter, across the barline: backward from inside a
// beat its start, from a beat the one before.
CLocation StepChordBeat(const CConductor* pConductor, const CLocation& at, bool bBackward) {
    // The meter is read for the measure of the location, so a meter change between measures gives
    // each its own beat length.
    METER meter;
    pConductor->GetMeter(meter, at.m_nMeasure);
    const int nBeat = ChordBeatTicks(meter);
    const int nLength = meter.GetLengthTicks();
    const int t = at.m_offset.GetTicks();
    if (!bBackward) {
        // Always moves to a later beat, even from exactly on one. With beats of 480 in a measure
        // of 1920, 500 goes to 960, and 1440 gives 1920, which is not inside the measure and so
        // becomes time 0 of the next one.
        const int n = (t / nBeat + 1) * nBeat;
        return n < nLength ? CLocation(at.m_nMeasure, TIMEVALUE(n)) : CLocation(at.m_nMeasure + 1, TIMEVALUE(0));
    }
    if (t % nBeat != 0)
        return CLocation(at.m_nMeasure, TIMEVALUE(t / nBeat * nBeat));
    if (t > 0)
        return CLocation(at.m_nMeasure, TIMEVALUE(t - nBeat));
    // There is nothing before the first measure, so the location comes back unchanged.
    // AdvanceChordName compares the result with its starting point to notice this.
    if (at.m_nMeasure == 0)
        return at;
    METER previous;
    pConductor->GetMeter(previous, at.m_nMeasure - 1);
    const int nPrevBeat = ChordBeatTicks(previous);
    // Subtracting 1 keeps the result before the barline: 1920 ticks with beats of 480 give 1919 /
    // 480 = 3, hence 1440, where 1920 / 480 would land on the barline itself.
    const int nLast = std::max(0, (previous.GetLengthTicks() - 1) / nPrevBeat * nPrevBeat);
    return CLocation(at.m_nMeasure - 1, TIMEVALUE(nLast));
}

} // namespace

CChordNameTool::CChordNameTool(CMainFrame* pFrame) : CTextTool(pFrame) {
    auto needsSelection = [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); };
    OnCommand(ID_CHORD_NAME_DIALOG, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_CHORD_NAME_DIALOG, needsSelection);
    OnCommand(ID_CONTEXT_MENU, [this] { ShowContextMenu(); });
    OnCommand(ID_TEXT_FONT, [this] {
        ChangeTextFont(RUNTIME_CLASS(CChordName), 14, "Select Font for Chord Name");
    });
    OnCommand(ID_CHORD_NAME_SHIFT_RIGHT, [this] { ShiftChordName(TRUE); });
    OnCommand(ID_CHORD_NAME_SHIFT_LEFT, [this] { ShiftChordName(FALSE); });
    OnCommand(ID_CHORD_NAME_NEXT, [this] { AdvanceChordName(GetActiveView(), FALSE); });
    OnCommand(ID_CHORD_NAME_PREVIOUS, [this] { AdvanceChordName(GetActiveView(), TRUE); });
    for (UINT n : {ID_CHORD_NAME_SHIFT_RIGHT, ID_CHORD_NAME_SHIFT_LEFT, ID_CHORD_NAME_NEXT,
                   ID_CHORD_NAME_PREVIOUS})
        OnUpdateCommandUI(n, needsSelection);
}

std::string CChordNameTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&Chord" : "Chord Name";
}

void CChordNameTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CChordName));
}

BOOL CChordNameTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return FirstSelectedIs(pSelection, RUNTIME_CLASS(CChordName));
}

// The text tool's key commands apply only in add mode; otherwise the table is null and the count
// is set to 0, so a caller must not read entries without checking the count.
const CKeyCommand* CChordNameTool::GetKeyCommandTable(int* pCount) {
    if (IsAddMode())
        return CTextTool::GetKeyCommandTable(pCount);
    if (pCount != nullptr)
        *pCount = 0;
    return nullptr;
}

// Null both when nothing is selected and when the first selected object is of another class; the
// edit, shift and advance methods rely on this to refuse such a selection.
CChordName* CChordNameTool::FirstSelectedChordName() const {
    return dynamic_cast<CChordName*>(GetFirstSelected());
}

BOOL CChordNameTool::OnEnterKey() {
    if (GetFirstSelected() == nullptr)
        return FALSE;
    UnselectEditedText();
    return TRUE;
}

// The keys with their own meaning are tested before the base class sees them. Shift with an arrow
// returns the result of the shift, so it is FALSE when no chord name is selected, and for Tab the
// Shift state becomes the backward flag.
BOOL CChordNameTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    if (nChar == VK_RETURN && bShift) {
        ShowContextMenu();
        return TRUE;
    }
    if ((nChar == VK_LEFT || nChar == VK_RIGHT) && bShift)
        return ShiftChordName(nChar == VK_RIGHT ? TRUE : FALSE);
    if (nChar == VK_TAB)
        return AdvanceChordName(pView, bShift);
    return CTextTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

// HitTest leaves the measure and time of the click in m_hit, from which the location is built. The
// drawing context is released before the score changes.
BOOL CChordNameTool::AddTextObject(int x, int y, CQLView* pView) {
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
        return FALSE;
    dc.reset();
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    if (pScore == nullptr || pSong == nullptr)
        return FALSE;
    ClearScoreSelection(FALSE);
    if (!pView->BeginCommand("Add Chord Name", kUndoKindChordNames, FALSE, TRUE))
        return FALSE;
    m_lastLocation = CLocation(m_hit.nMeasure, m_hit.time);
    m_pLastStaffContext = pSong->GetConductor();
    // Must be asked before AddChordName runs, because afterwards a chord name would be found at
    // the location in either case.
    m_bNewObject = FindChordNameAt(pScore, m_lastLocation) == nullptr ? TRUE : FALSE;
    CChordName* pName = AddChordName(pScore, m_lastLocation, true);
    if (pName == nullptr) {
        // The command is already open here, so it has to be closed even though nothing was added.
        pView->EndCommandAndReengrave(-1, TRUE, FALSE);
        return FALSE;
    }
    SetEditedObject(pName);
    // The locator is made before the reengrave and used after it to select the chord name.
    std::unique_ptr<CNotationPtr> locator(pName->CreateNotationPtr());
    pView->EndCommandAndReengraveNoView(-1, TRUE);
    pScore->SelectPtr(locator.get(), FALSE);
    pView->CommitViewUndoState();
    return TRUE;
}

// Starts from the editor's text while editing is under way, so typing not yet stored in the chord
// name shows in the dialog. Cancelling or leaving the text empty changes nothing and returns
// FALSE.
BOOL CChordNameTool::EditChordNameInDialog() {
    CChordName* pName = FirstSelectedChordName();
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    if (pName == nullptr || pView == nullptr || pScore == nullptr)
        return FALSE;
    CChordNameTextRequest request;
    request.m_pSong = GetSong();
    const BOOL bEditing = pView->IsTextBeingEdited();
    if (bEditing)
        pView->GetTextEditor().GetAllText(request.m_strText);
    else
        request.m_strText = pName->GetTextPointer();
    std::unique_ptr<CNotationPtr> locator(pName->CreateNotationPtr());
    // The edit stays open under the dialog, whatever the dialog does meanwhile.
    CEditTextCtl& editor = pView->GetTextEditor();
    editor.SetHold(TRUE);
    const int nResult = request.DoModal();
    editor.SetHold(FALSE);
    if (nResult != IDOK || request.m_strText.empty())
        return FALSE;
    // Editing is checked again after the dialog. If it is still open the new text goes into the
    // editor and no command is begun here; if it has ended, the chord name is resolved through the
    // locator and changed directly.
    if (bEditing && pView->IsTextBeingEdited()) {
        pView->GetTextEditor().ReplaceAllText(request.m_strText);
        return TRUE;
    }
    pName = dynamic_cast<CChordName*>(locator->Resolve(FALSE));
    if (pName == nullptr || !pView->BeginCommand("Change Chord Name", 0, FALSE, TRUE))
        return FALSE;
    pName->SetText(request.m_strText);
    pScore->UpdateNotation(-1, TRUE, 0);
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->OnSelectionChanged(FALSE);
    return TRUE;
}

// The chord name is resolved again once the command is open, and the original is unlinked only if
// the copy succeeded, so a failed copy leaves it in place. The result is TRUE even then, since the
// command was carried out.
BOOL CChordNameTool::ShiftChordName(BOOL bRight) {
    CChordName* pName = FirstSelectedChordName();
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    if (pName == nullptr || pView == nullptr || pScore == nullptr)
        return FALSE;
    std::unique_ptr<CNotationPtr> locator(pName->CreateNotationPtr());
    if (!pView->BeginCommand("Shift Chord Name Position", 0, FALSE, TRUE))
        return FALSE;
    pName = dynamic_cast<CChordName*>(locator->Resolve(FALSE));
    // The copy at the neighbouring position takes its place.
    if (pName != nullptr && pName->CopyToNeighbourSlice(bRight != FALSE))
        pName->OnUnlink();
    pScore->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

// Works in two passes: a search outside any command, then, if it finds nothing, a command in which
// the search is repeated with its flag set and a chord name is added at the next beat as a last
// resort. An existing chord name is thus reached without opening a command.
BOOL CChordNameTool::AdvanceChordName(CQLView* pView, BOOL bBackward) {
    CChordName* pName = FirstSelectedChordName();
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    if (pName == nullptr || pView == nullptr || pScore == nullptr || pSong == nullptr)
        return FALSE;
    // Copied before text editing ends, because pName is not used again after that point.
    const CLocation from = pName->GetLocation();
    ClearScoreSelection(FALSE);
    pView->EndTextEditing();
    pScore->ClearSelection(FALSE);
    pScore->WaitForRepaginationPause();
    const CLocation beat = StepChordBeat(pSong->GetConductor(), from, bBackward != FALSE);
    CChordName* pFound = FindNextChordNamePosition(pScore, from, !bBackward, false, beat);
    BOOL bNew = FALSE;
    if (pFound == nullptr) {
        if (!pView->BeginCommand("Add ChordName", kUndoKindChordNames, FALSE, TRUE))
            return FALSE;
        pFound = FindNextChordNamePosition(pScore, from, !bBackward, true, beat);
        // At the very start of the score a backward step returns the same location; without this
        // test a chord name would be added where the user already stands.
        if (pFound == nullptr && !(beat == from))
            pFound = AddChordName(pScore, beat, false);
        // The location is saved before the update so that the chord name can be looked up again
        // afterwards.
        const CLocation at = pFound != nullptr ? pFound->GetLocation() : CLocation();
        pScore->UpdateNotation(pFound != nullptr ? at.m_nMeasure : -1, TRUE, 0);
        pFound = pFound != nullptr ? FindChordNameAt(pScore, at) : nullptr;
        bNew = TRUE;
    }
    // With nowhere to go the key still counts as handled, but the tool lets go of the edited
    // object.
    if (pFound == nullptr) {
        ForgetEditedObject();
        return TRUE;
    }
    SetEditedObject(pFound);
    m_lastLocation = pFound->GetLocation();
    m_pLastStaffContext = pFound->GetStaffContext();
    pScore->SelectNotation(pFound, FALSE);
    pView->InvalidateScore(TRUE);
    pView->ShowPageOfMeasure(m_lastLocation.m_nMeasure);
    // Looked up once more after the page is shown, and the editor opens only if the chord name is
    // still found there.
    pFound = FindChordNameAt(pScore, m_lastLocation);
    if (pFound != nullptr)
        OpenEditor(pView, pFound, bNew);
    return TRUE;
}
