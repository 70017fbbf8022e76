/*
 * Turns clef commands into clef codes and applies them to a clicked place, to the selected clefs
 * or to a range of measures. In add mode a command is only remembered in m_nCommand, and the next
 * click in the score uses it; outside add mode the same command changes the selection at once. The
 * click and the selection both refuse the drum clef on a staff that is not a drum staff. Each of
 * the three edits begins a command first and gives up if that fails.
 */
#include "app/tools/ClefTool.h"

#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>
#include <iterator>

namespace {

struct CClefRow {
    UINT command;
    int clef;
};

// Searched in both directions, so commands and codes must each stay unique. The rows cover 9000 to
// 9006 while the command range runs to 9009, so 9007 to 9009 resolve to the treble clef.
const CClefRow kClefRows[] = {
    {9000, 1377}, {9001, 354}, {9002, 867}, {9003, 355}, {9004, 1380}, {9005, 1381}, {9006, 96},
};

// A command added here also needs a row in kClefRows, or its key would give the treble clef.
const CKeyCommand kClefKeyCommands[] = {
    {"t", 9000}, {"b", 9001}, {"a", 9002}, {"n", 9003}, {"8va", 9004}, {"8vb", 9005}, {"d", 9006},
};

} // namespace

CClefTool::CClefTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Clef) {
    OnCommandRange(ID_CLEF_FIRST, ID_CLEF_LAST, [this](UINT n) { OnClefCommand(n); });
    OnUpdateCommandUIRange(ID_CLEF_FIRST, ID_CLEF_LAST, [this](CCmdUI* ui) { OnUpdateClef(ui); });
    OnCommand(ID_CLEF_DIALOG, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_CLEF_DIALOG, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_CLEF_IN_RANGE, [this] { SetClefInRange(); });
    OnUpdateCommandUI(ID_CLEF_IN_RANGE, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

int CClefTool::ClefOfCommand(UINT nCommand) {
    for (const CClefRow& row : kClefRows) {
        if (row.command == nCommand)
            return row.clef;
    }
    return kClefTreble;
}

UINT CClefTool::CommandOfClef(int nClef) {
    for (const CClefRow& row : kClefRows) {
        if (row.clef == nClef)
            return row.command;
    }
    return 0;
}

BOOL CClefTool::IsDrumStaff(const QV::CTrack* pTrack) {
    return pTrack != nullptr && pTrack->IsDrum() && pTrack->GetStaffType() == 1 ? TRUE : FALSE;
}

const CKeyCommand* CClefTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kClefKeyCommands));
    return kClefKeyCommands;
}

void CClefTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CClef));
}

// Only the first selected object decides, so a mixed selection led by a clef is accepted;
// SelectedClefs later filters out the rest.
BOOL CClefTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    return !objects.empty() && objects.front()->IsKindOf(RUNTIME_CLASS(QV::CClef)) ? TRUE : FALSE;
}

// The cast is a static one, which is valid only because IsKindOf has confirmed the class just
// before.
std::vector<QV::CClef*> CClefTool::SelectedClefs() {
    std::vector<QV::CClef*> clefs;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
            if (p->IsKindOf(RUNTIME_CLASS(QV::CClef)))
                clefs.push_back(static_cast<QV::CClef*>(p));
        }
    }
    return clefs;
}

void CClefTool::OnClefCommand(UINT nCommand) {
    if (IsAddMode())
        m_nCommand = nCommand;
    else
        SetClefOfSelection(ClefOfCommand(nCommand));
}

// The first clef settles whether the command is shown at all: with clefs 1377, 1377 and 354
// selected, command 9000 gives 2 and command 9001 gives 0, although one clef matches it.
int CClefTool::GetClefState(UINT nCommand) {
    const std::vector<QV::CClef*> clefs = SelectedClefs();
    const int nClef = ClefOfCommand(nCommand);
    if (clefs.empty() || clefs.front()->GetClefKind() != nClef)
        return 0;
    for (QV::CClef* p : clefs) {
        if (p->GetClefKind() != nClef)
            return 2;
    }
    return 1;
}

void CClefTool::OnUpdateClef(CCmdUI* pCmdUI) {
    // In add mode the check mark follows the remembered command and the selection plays no part.
    if (IsAddMode()) {
        OnUpdateDisableWhilePlaying(pCmdUI);
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nCommand ? 1 : 0);
        return;
    }
    const std::vector<QV::CClef*> clefs = SelectedClefs();
    if (pCmdUI->m_nID == ID_CLEF_DRUM) {
        // Starts false for an empty selection, so the drum command is disabled when no clef is
        // selected as well as when one of the clefs is on another kind of staff.
        bool bAllDrums = !clefs.empty();
        for (QV::CClef* p : clefs)
            bAllDrums = bAllDrums && IsDrumStaff(p->GetStaffContext());
        if (!bAllDrums) {
            pCmdUI->Enable(FALSE);
            pCmdUI->SetCheck(0);
            return;
        }
    }
    // Other clef commands depend only on playback for being enabled; an empty selection merely
    // leaves them unchecked.
    pCmdUI->Enable(!IsPlaying());
    pCmdUI->SetCheck(GetClefState(pCmdUI->m_nID));
}

void CClefTool::SetClefOfSelection(int nClef) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::CClef*> clefs = SelectedClefs();
    if (pView == nullptr || pScore == nullptr || clefs.empty())
        return;
    if (!pView->BeginCommand("Set Clef", 0, FALSE, TRUE))
        return;
    for (QV::CClef* p : clefs) {
        // Skips single clefs rather than refusing the whole edit, so in a mixed selection the
        // clefs on drum staves still change.
        if (nClef == kClefDrum && !IsDrumStaff(p->GetStaffContext()))
            continue;
        p->SetClefKind(nClef);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// Returns FALSE where the click is not taken: outside add mode, off a staff or when the command
// cannot begin. Cancelling the dialog or asking for a drum clef on an ordinary staff returns TRUE,
// so the click is used up without a change.
BOOL CClefTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The inner block ends the drawing context's life before a dialog can open or the score
        // changes.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CScore* pScore = pView->GetScore();
    QV::CTrack* pTrack = m_hit.pStaffContext;
    const int nMeasure = m_hit.nMeasure;
    QV::TIMEVALUE time = m_hit.time;
    if (pTrack == nullptr)
        return FALSE;
    int nClef = ClefOfCommand(m_nCommand);
    // The clef in effect is compared only when the track has this measure.
    if (pTrack->GetMeasure(nMeasure, nullptr, false) != nullptr &&
        pScore->GetClefAt(pTrack, QV::CLocation(nMeasure, time)) == nClef) {
        // The clef is there already: the dialog offers another.
        const int nInEffect = nClef;
        CClefRequest request;
        request.m_nClef = kClefTreble;
        // Choosing the clef already in effect counts as a cancel, so no command is begun for an
        // edit without effect.
        if (request.DoModal() != IDOK || request.m_nClef == nInEffect)
            return TRUE;
        nClef = request.m_nClef;
    }
    if (nClef == kClefDrum && !IsDrumStaff(pTrack))
        return TRUE;
    pScore->ClearSelection(FALSE);
    if (!pView->BeginCommand("Set Clef", 0, FALSE, TRUE))
        return FALSE;
    // A time that is not ordinary counts as the measure start, and its ticks are then not read.
    // Ordinary time 0 also goes to SetClefFromMeasure, while 480 makes a clef change inside the
    // measure.
    const bool bAtStart = !time.IsOrdinary() || time.GetTicks() <= 0;
    // Has to name the place where the clef ends up, because the selection after the reengrave
    // finds the clef by this time: the measure start by default, or the clicked time without its
    // grace part.
    QV::TIMEVALUE at = QV::g_tvMeasureStart;
    if (bAtStart) {
        pScore->SetClefFromMeasure(pTrack, nMeasure, nClef);
    } else {
        at = time.WithoutGrace();
        pScore->SetMidMeasureClef(pTrack, nMeasure, at, nClef);
    }
    pView->EndCommandAndReengraveNoView(-1, TRUE);
    pScore->SelectPtr(new QV::CClefPtr(pScore, pTrack, nMeasure, at), FALSE);
    pView->CommitViewUndoState();
    return TRUE;
}

void CClefTool::ShowContextMenu() {
    if (IsAddMode()) {
        ShowMessage("Click location in score where you wish to add currently selected type of "
                    "clef.");
        return;
    }
    // The list may be empty although something is selected, when that object is not a clef. The
    // dialog then starts on treble, and SetClefOfSelection returns without a change.
    const std::vector<QV::CClef*> clefs = SelectedClefs();
    if (GetFirstSelected() == nullptr) {
        ShowMessage("Select clef in score to change it.");
        return;
    }
    CClefRequest request;
    request.m_nClef = clefs.empty() ? kClefTreble : clefs.front()->GetClefKind();
    if (request.DoModal() == IDOK)
        SetClefOfSelection(request.m_nClef);
}

// Proposes the range selection if it is complete, otherwise the first visible staff from the
// beginning to the end of the score. The dialog works in whole measures, both ends included.
void CClefTool::SetClefInRange() {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pSong == nullptr || pScore == nullptr)
        return;
    CClefRangeRequest request;
    request.m_pSong = pSong;
    CRangeSelection& range = pView->GetRangeSelection();
    QV::CLocation start, end;
    if (range.IsComplete() && range.GetStartEnd(start, end)) {
        request.m_pTrack = range.GetFirstTrack();
        request.m_start = start;
        request.m_end = end;
    } else {
        QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
        QV::CStaffDescription* pStaff =
            pArrangement == nullptr ? nullptr : pArrangement->GetFirstVisibleStaff(true);
        request.m_pTrack = pStaff == nullptr ? nullptr : pStaff->GetTrack();
        request.m_start = QV::CLocation(0, QV::TIMEVALUE(0));
        request.m_end = pScore->GetEndLocation();
    }
    request.m_nFirst = request.m_start.m_nMeasure;
    request.m_nLast = request.m_end.m_nMeasure;
    // An end at the very start of a measure does not include that measure: from measure 3 to time
    // 0 of measure 5 gives 3 to 4. If both ends lie in measure 3 it is kept, as the range would
    // otherwise be empty.
    if (request.m_nLast > request.m_nFirst && request.m_end.m_offset.IsOrdinary() &&
        request.m_end.m_offset.GetTicks() <= 0)
        --request.m_nLast;
    // Checked after the dialog, since the track may be null when no visible staff was found and
    // the last measure may come before the first.
    if (request.DoModal() != IDOK || request.m_pTrack == nullptr ||
        request.m_nLast < request.m_nFirst)
        return;
    if (!pView->BeginCommand("Set Clef in Range", 0, FALSE, TRUE))
        return;
    // Measures count from 0, so with 32 measures a last measure of 40 becomes 31.
    const int nLast = std::min(request.m_nLast, pSong->GetConductor()->GetMeasureCount() - 1);
    request.m_pTrack->SetClefRange(pSong->GetUndoManager(), request.m_nFirst, nLast,
                                   request.m_nClef);
    // The clefs were set through the track with the song's undo manager, and the transaction is
    // ended on the song too; the view then needs its own request to redraw.
    pSong->EndTransaction(-1, TRUE, FALSE);
    pView->InvalidateScore();
}
