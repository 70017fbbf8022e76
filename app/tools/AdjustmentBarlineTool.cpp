/*
 * Places, selects, moves, meters and deletes adjustment markers, and re-bars the song on them. The
 * handlers take the first selected marker or the clicked place, work out a location and change the
 * score between a BeginCommand and a closing re-engrave. Clicks and moves then find the new marker
 * again by its place. Recording differs: its command stays open while playback runs, m_bRecording
 * says so, and EndAdjustment has to close it before another take begins.
 */
#include "app/tools/AdjustmentBarlineTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Ennote.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/AdjustmentBarlines.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QCursor>

#include <iterator>

namespace {

const CKeyCommand kAdjustmentKeyCommands[] = {{"r", ID_ADJUST_RECORD}};

// The engraving record behind a marker, or null when the marker is null or its engrave object is
// of another class. Callers test the result before they touch the meters.
QV::CEngraveAdjustmentBarline* RecordOf(QV::CAdjustmentBarline* pMarker) {
    return pMarker == nullptr ? nullptr
                              : dynamic_cast<QV::CEngraveAdjustmentBarline*>(pMarker->GetEngrave());
}

// Every marker of the score in the song's order: by measure, then by time.
std::vector<QV::CAdjustmentBarline*> AllMarkers(QV::CScore* pScore, int nMeasureCount) {
    std::vector<QV::CAdjustmentBarline*> markers;
    for (int m = 0; m < nMeasureCount; ++m) {
        if (QV::CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(m)) {
            for (QV::CAdjustmentBarline* p : pColumn->GetAdjustmentBarlines())
                markers.push_back(p);
        }
    }
    return markers;
}

} // namespace

CAdjustmentBarlineTool::CAdjustmentBarlineTool(CMainFrame* pFrame)
    : CTableTool(pFrame, ToolKind::AdjustmentBarline) {
    OnCommand(ID_ADJUST_RECORD, [this] { OnRecord(); });
    OnUpdateCommandUI(ID_ADJUST_RECORD, [this](CCmdUI* ui) {
        ui->Enable(TRUE);
        // Both tests are needed: playback can run without a take, and m_bRecording can still be
        // set after playback has ended, until EndAdjustment clears it.
        ui->SetCheck(m_bRecording && IsPlaying() ? 1 : 0);
    });
    OnCommand(ID_ADJUST_RECORD_HELP, [this] {
        ShowMessage("During recording of adjustment barlines, hit the Ins key to add an "
                    "adjustment barline.");
    });
    OnUpdateCommandUI(ID_ADJUST_RECORD_HELP,
                      [this](CCmdUI* ui) { ui->Enable(m_bRecording && IsPlaying()); });
    OnCommand(ID_ADJUST_DELETE, [this] { OnDeleteCommand(); });
    OnUpdateCommandUI(ID_ADJUST_DELETE, [this](CCmdUI* ui) { OnUpdateNeedsMarker(ui); });
    OnCommand(ID_ADJUST_METER, [this] { SetMeterOfSelection(); });
    OnUpdateCommandUI(ID_ADJUST_METER, [this](CCmdUI* ui) { OnUpdateNeedsMarker(ui); });
    OnCommand(ID_ADJUST_SELECT_NEXT, [this] { SelectNeighbour(TRUE); });
    OnCommand(ID_ADJUST_SELECT_PREV, [this] { SelectNeighbour(FALSE); });
    OnCommand(ID_ADJUST_TO_NEXT_NOTE, [this] { MoveToNote(TRUE); });
    OnCommand(ID_ADJUST_TO_PREV_NOTE, [this] { MoveToNote(FALSE); });
    OnCommand(ID_ADJUST_NUDGE_RIGHT, [this] { Nudge(TRUE); });
    OnCommand(ID_ADJUST_NUDGE_LEFT, [this] { Nudge(FALSE); });
    for (UINT n : {ID_ADJUST_TO_NEXT_NOTE, ID_ADJUST_TO_PREV_NOTE, ID_ADJUST_NUDGE_RIGHT,
                   ID_ADJUST_NUDGE_LEFT})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateNeedsMarker(ui); });
    OnCommand(ID_ADJUST_SET_TO_CURRENT, [this] { SetToCurrent(); });
    OnUpdateCommandUI(ID_ADJUST_SET_TO_CURRENT,
                      [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_ADJUST_DO, [this] { DoAdjustments(); });
    OnUpdateCommandUI(ID_ADJUST_DO, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

const CKeyCommand* CAdjustmentBarlineTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kAdjustmentKeyCommands));
    return kAdjustmentKeyCommands;
}

void CAdjustmentBarlineTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CAdjustmentBarline));
}

BOOL CAdjustmentBarlineTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    // The first object alone decides. A mixed selection that starts with a marker is accepted, so
    // SetMeterOfSelection and DeleteSelection test the class of each object themselves.
    return !objects.empty() && objects.front()->IsKindOf(RUNTIME_CLASS(QV::CAdjustmentBarline))
               ? TRUE
               : FALSE;
}

void CAdjustmentBarlineTool::Deactivate(CMainFrame*, BOOL) {
    // Only a pending recording ends; the tool draws no hover feedback to take away.
    EndAdjustment();
}

// Null when nothing is selected or the first object is not a marker, even if a marker follows
// later in the selection. The key and command handlers rely on that null to do nothing.
QV::CAdjustmentBarline* CAdjustmentBarlineTool::FirstSelectedMarker() {
    QV::CNotation* pFirst = GetFirstSelected();
    return pFirst != nullptr && pFirst->IsKindOf(RUNTIME_CLASS(QV::CAdjustmentBarline))
               ? static_cast<QV::CAdjustmentBarline*>(pFirst)
               : nullptr;
}

void CAdjustmentBarlineTool::OnUpdateNeedsMarker(CCmdUI* pCmdUI) {
    pCmdUI->Enable(FirstSelectedMarker() != nullptr);
}

// ---- Places

BOOL CAdjustmentBarlineTool::GetAverageAttack(QV::CVerticalSlice* pSlice,
                                              QV::CLocation* pLocation) {
    QV::CSong* pSong = GetSong();
    if (pSlice == nullptr || pSong == nullptr)
        return FALSE;
    // A wide sum, so that adding many absolute tick values does not overflow an int before the
    // division.
    long long nSum = 0;
    int nCount = 0;
    QV::CDescendentIterator it;
    for (QV::CNotation* p =
             pSlice->FindFirstDescendent(&it, RUNTIME_CLASS(QV::CNoteHead), TRUE, TRUE, FALSE);
         p != nullptr; p = pSlice->FindNextDescendent(&it)) {
        const QV::CEngraveNote* pNote = static_cast<QV::CNoteHead*>(p)->GetEngraveNote();
        if (pNote == nullptr || pNote->GetNoteOn() == nullptr)
            continue;
        nSum += pNote->GetNoteOn()->GetTime();
        ++nCount;
    }
    // A slice without played notes would divide by zero here. The caller's location is left
    // untouched, and MoveToNote takes the FALSE as a reason to search on.
    if (nCount == 0)
        return FALSE;
    // Integer division drops the fraction: attacks at ticks 478, 481 and 486 sum to 1445 and give
    // 481. The result can fall in another measure than the slice when the notes were played ahead
    // of the barline.
    pSong->GetConductor()->TicksToLocation(static_cast<int>(nSum / nCount), *pLocation);
    return TRUE;
}

QV::CLocation CAdjustmentBarlineTool::Snap(const QV::CLocation& location) const {
    // With measure 5 as the example, ticks 0 to 15 become the end of measure 4 and tick 16 stays.
    // A sentinel time is not ordinary and passes through, so a location already at a measure's end
    // is not moved again.
    if (location.m_nMeasure > 0 && location.m_offset.IsOrdinary() &&
        location.m_offset.GetTicks() <= kAdjustmentNudge)
        return QV::CLocation(location.m_nMeasure - 1, QV::g_tvMeasureEnd);
    return location;
}

// Does not clear the old selection itself, so OnLButtonDown and MoveMarker do that first. If the
// column is missing or no marker has exactly this time, nothing is selected.
void CAdjustmentBarlineTool::SelectMarkerAt(const QV::CLocation& location) {
    QV::CScore* pScore = GetScore();
    QV::CVerticalMeasure* pColumn =
        pScore == nullptr ? nullptr : pScore->FindVerticalMeasure(location.m_nMeasure);
    if (pColumn == nullptr)
        return;
    // By the marker's own time: one at the end of the measure stands on no slice.
    for (QV::CAdjustmentBarline* p : pColumn->GetAdjustmentBarlines()) {
        if (p->GetTime() == location.m_offset) {
            pScore->SelectNotation(p, FALSE);
            return;
        }
    }
}

// ---- Clicks and keys

BOOL CAdjustmentBarlineTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The drawing context lives only in this block, for the hit test, and is released before
        // the score is changed. The measure and time under the pointer are then read from m_hit.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 0, 0, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CScore* pScore = pView->GetScore();
    QV::CLocation location(m_hit.nMeasure, m_hit.time);
    if (QV::CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(location.m_nMeasure)) {
        QV::CLocation average;
        // The marker goes where the notes were really played, not where they are written. With no
        // slice or no played note at the click, the clicked time stands.
        if (GetAverageAttack(pColumn->FindOrCreateSlice(location.m_offset, FALSE), &average))
            location = average;
    }
    location = Snap(location);
    // Looked up again because averaging and snapping can change the measure: a click in measure 5
    // whose notes average tick 10 now belongs to the end of measure 4.
    QV::CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(location.m_nMeasure);
    if (pColumn == nullptr)
        return FALSE;
    if (!pView->BeginCommand("Add Adjustment Barline", 0, FALSE, TRUE))
        return FALSE;
    pColumn->GetAdjustmentBarline(location);
    pScore->ClearSelection(FALSE);
    pView->EndCommandAndReengrave(m_hit.nMeasure, TRUE, FALSE);
    // Selected only after engraving, by place, because the marker does not appear in the column
    // before the command has closed.
    SelectMarkerAt(location);
    return TRUE;
}

// Shift is tested before Ctrl, so both together move to a note. The arrows and Ins are reported as
// handled even when nothing could be moved or added, which keeps them from the base class.
BOOL CAdjustmentBarlineTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift,
                                       BOOL bCtrl) {
    if (nChar == VK_LEFT || nChar == VK_RIGHT) {
        const BOOL bRight = nChar == VK_RIGHT;
        if (bShift)
            MoveToNote(bRight);
        else if (bCtrl)
            Nudge(bRight);
        else
            SelectNeighbour(bRight);
        return TRUE;
    }
    if (nChar == VK_INSERT) {
        AddAtPlayback();
        return TRUE;
    }
    return CTableTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

// ---- Recording

void CAdjustmentBarlineTool::OnRecord() {
    // Acts as a switch. A running take is stopped and closed; otherwise playback starts at the
    // current position and a new take opens with it.
    CQLView* pView = GetActiveView();
    if (pView == nullptr)
        return;
    if (IsPlaying() && m_bRecording) {
        pView->StopPlayback(FALSE);
        if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
            m_pFrame->GetStatusBar()->ShowDefaultText();
        EndAdjustment();
        return;
    }
    // Playback has ended but the last take is still open. Its command must close before the next
    // one is begun.
    if (m_bRecording)
        EndAdjustment();
    const int nTick = GetSong()->GetConductor()->GetAbsoluteTicks(pView->GetPlaybackPosition());
    pView->StartPlayback(nTick, QV::kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    if (!IsPlaying())
        return;
    m_bRecording = TRUE;
    // Open while playback runs: every tapped marker belongs to this one step.
    pView->BeginCommand("Record Barlines", 0, FALSE, FALSE);
}

// The flag makes a second call do nothing and keeps the tool from closing a command that is not a
// take. It is cleared before the re-engrave, so a call that comes back here meanwhile returns at
// once.
void CAdjustmentBarlineTool::EndAdjustment() {
    if (!m_bRecording)
        return;
    m_bRecording = FALSE;
    if (CQLView* pView = GetActiveView())
        pView->EndCommandAndReengrave(-1, TRUE, FALSE);
}

void CAdjustmentBarlineTool::AddAtPlayback() {
    CQLView* pView = GetActiveView();
    QV::CRecordPlayback* pController = CQLView::GetPlaybackController();
    if (!m_bRecording || pView == nullptr || !IsPlaying() || pController == nullptr ||
        pController->GetPlaybackContext() == nullptr)
        return;
    // The tapped tick is used as it is, with neither the averaging nor the snapping that a click
    // gets.
    const int nTick = pController->GetPlaybackContext()->GetCurrentTick();
    QV::CLocation location;
    GetSong()->GetConductor()->TicksToLocation(nTick, location);
    QV::CVerticalMeasure* pColumn = pView->GetScore()->FindVerticalMeasure(location.m_nMeasure);
    if (pColumn == nullptr)
        return;
    pColumn->GetAdjustmentBarline(location);
    // The mark shows at once; the marker itself appears when the take's command closes.
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || pColumn->GetSystem() == nullptr)
        return;
    const RECT system = pColumn->GetSystem()->CalcAbsoluteRect(dc.get());
    const int nX = pColumn->GetXForTime(dc.get(), nTick, nullptr, nullptr);
    CDC* pDevice = dc->GetDC();
    // The old pen goes back before the local pen is destroyed, as GDI needs: a pen must not be
    // deleted while it is selected.
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* pOld = pDevice->SelectObject(&pen);
    pDevice->MoveTo(nX, system.top);
    pDevice->LineTo(nX, system.bottom);
    pDevice->SelectObject(pOld);
    pView->update();
}

// ---- Moving markers

void CAdjustmentBarlineTool::SelectNeighbour(BOOL bNext) {
    QV::CAdjustmentBarline* pMarker = FirstSelectedMarker();
    QV::CScore* pScore = GetScore();
    if (pMarker == nullptr || pScore == nullptr)
        return;
    const std::vector<QV::CAdjustmentBarline*> markers =
        AllMarkers(pScore, GetSong()->GetConductor()->GetMeasureCount());
    // Finds the marker by identity and takes the entry beside it. With the second of three
    // selected, next gives the third and previous the first; at either end of the list the
    // selection stays, without wrapping round.
    for (size_t i = 0; i < markers.size(); ++i) {
        if (markers[i] != pMarker)
            continue;
        QV::CAdjustmentBarline* pOther = nullptr;
        if (bNext && i + 1 < markers.size())
            pOther = markers[i + 1];
        else if (!bNext && i > 0)
            pOther = markers[i - 1];
        if (pOther != nullptr) {
            pScore->ClearSelection(FALSE);
            pScore->SelectNotation(pOther, FALSE);
            if (CQLView* pView = GetActiveView())
                pView->InvalidateScore();
        }
        return;
    }
}

void CAdjustmentBarlineTool::MoveToNote(BOOL bNext) {
    QV::CAdjustmentBarline* pMarker = FirstSelectedMarker();
    QV::CScore* pScore = GetScore();
    if (pMarker == nullptr || pScore == nullptr)
        return;
    QV::CLocation at(pMarker->GetMeasureNumber(), pMarker->GetTime());
    // The end of measure 4 is the same moment as tick 0 of measure 5. From there, next skips the
    // slice at tick 0, from which the marker may have been snapped, and previous finds nothing
    // earlier in measure 5 and goes on into measure 4.
    if (at.m_offset.IsMeasureEndSentinel())
        at = QV::CLocation(at.m_nMeasure + 1, QV::TIMEVALUE(0));
    QV::CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(at.m_nMeasure);
    if (pColumn == nullptr)
        return;
    // The next (previous) slice of an ordinary time that carries notes, into the following
    // (preceding) measures.
    const int nCount = GetSong()->GetConductor()->GetMeasureCount();
    QV::CLocation target;
    bool bFound = false;
    // Walks measures and slices in one direction until a slice yields an attack. From tick 480 in
    // a measure with slices at 0, 480 and 960, next tries 960 and previous tries 0; bFound ends
    // both loops.
    for (int m = at.m_nMeasure; !bFound && m >= 0 && m < nCount; m += bNext ? 1 : -1) {
        QV::CVerticalMeasure* pCol = pScore->FindVerticalMeasure(m);
        if (pCol == nullptr)
            break;
        for (int i = bNext ? 0 : pCol->GetSliceCount() - 1;
             !bFound && i >= 0 && i < pCol->GetSliceCount(); i += bNext ? 1 : -1) {
            QV::CVerticalSlice* pSlice = pCol->GetSlice(i);
            if (!pSlice->HasOrdinaryTime())
                continue;
            // The strict comparison applies only in the marker's own measure and leaves out the
            // slice it stands on. In other measures each slice lies in the right direction
            // already.
            if (m == at.m_nMeasure &&
                (bNext ? !(pSlice->GetTime() > at.m_offset) : !(pSlice->GetTime() < at.m_offset)))
                continue;
            bFound = GetAverageAttack(pSlice, &target) != FALSE;
        }
    }
    if (!bFound)
        return;
    MoveMarker(pMarker, Snap(target), bNext);
}

void CAdjustmentBarlineTool::Nudge(BOOL bRight) {
    QV::CAdjustmentBarline* pMarker = FirstSelectedMarker();
    if (pMarker == nullptr)
        return;
    const QV::CLocation at(pMarker->GetMeasureNumber(), pMarker->GetTime());
    // Not passed through Snap: a nudge right from tick 0 of measure 5 gives tick 15, which Snap
    // would turn back into the end of measure 4, so the marker would not get past the barline.
    const QV::CLocation to = GetSong()->GetConductor()->AddTicksToLocation(
        at, bRight ? kAdjustmentNudge : -kAdjustmentNudge);
    MoveMarker(pMarker, to, bRight);
}

// A move is a delete and an add in one command: the old marker is unlinked, a new one is made at
// the target, and the meters are carried over. The lookups come before BeginCommand, so giving up
// leaves no command open.
void CAdjustmentBarlineTool::MoveMarker(QV::CAdjustmentBarline* pMarker, const QV::CLocation& to,
                                        BOOL bNext) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CVerticalMeasure* pColumn =
        pScore == nullptr ? nullptr : pScore->FindVerticalMeasure(to.m_nMeasure);
    QV::CEngraveAdjustmentBarline* pRecord = RecordOf(pMarker);
    if (pView == nullptr || pColumn == nullptr || pRecord == nullptr)
        return;
    if (!pView->BeginCommand(bNext ? "Move Adjustment Barline to Next Note or Rest"
                                   : "Move Adjustment Barline to Prev Note or Rest",
                             0, FALSE, TRUE))
        return;
    QV::CConductor* pConductor = GetSong()->GetConductor();
    // Read before OnUnlink, after which the old marker and its record are no longer used.
    const int nFrom = pMarker->GetMeasureNumber();
    const QV::METER meter = pRecord->m_firstMeter;
    const QV::METER grouping = pRecord->m_secondMeter;
    pScore->ClearSelection(FALSE);
    pMarker->OnUnlink();
    QV::CEngraveAdjustmentBarline* pNew = pColumn->GetAdjustmentBarline(to);
    // A zero denominator is taken to mean that the old marker had no meter of its own to carry.
    if (pNew != nullptr && meter.m_denominator != 0)
        pNew->SetMeters(GetSong()->GetUndoManager(), meter, grouping);
    // One measure more on either side is engraved. A move from measure 8 to 6 marks 5 to 9; the
    // lower end stops at 0.
    pConductor->SetMeasuresNeedEngravingInAllTracks(std::max(0, std::min(nFrom, to.m_nMeasure) - 1),
                                                    std::max(nFrom, to.m_nMeasure) + 1);
    pView->EndCommandAndReengrave(to.m_nMeasure, TRUE, FALSE);
    SelectMarkerAt(to);
    pView->InvalidateScore();
}

// ---- Commands over the markers

void CAdjustmentBarlineTool::SetMeterOfSelection() {
    QV::CAdjustmentBarline* pMarker = FirstSelectedMarker();
    QV::CScore* pScore = GetScore();
    if (pMarker == nullptr || pScore == nullptr)
        return;
    CMeterRequest request;
    request.m_pSong = GetSong();
    request.m_nFirst = request.m_nLast = -1; // meter and beams only
    // The dialog opens on the meters in force at the first marker; what it returns is then given
    // to each selected marker that has a record. Cancel leaves before any command is begun.
    pMarker->GetEffectiveMeters(request.m_meter, request.m_grouping, FALSE);
    if (request.DoModal() != IDOK)
        return;
    pScore->BeginCommand("Set Barline Adjustment Meter", 0);
    for (QV::CNotation* p : GetSelection()->GetSelectedObjects()) {
        if (!p->IsKindOf(RUNTIME_CLASS(QV::CAdjustmentBarline)))
            continue;
        if (QV::CEngraveAdjustmentBarline* pRecord =
                RecordOf(static_cast<QV::CAdjustmentBarline*>(p)))
            pRecord->SetMeters(GetSong()->GetUndoManager(), request.m_meter, request.m_grouping);
    }
    GetSong()->GetConductor()->SetMeasuresNeedEngravingInAllTracks(
        pMarker->GetMeasureNumber(), pMarker->GetMeasureNumber());
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CAdjustmentBarlineTool::SetToCurrent() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    pScore->ClearSelection(FALSE);
    if (!pView->BeginCommand("Set Adjustment Barlines to Current", 0, FALSE, TRUE))
        return;
    QV::CConductor* pConductor = GetSong()->GetConductor();
    pConductor->SetAdjustmentBarlinesToCurrent(GetSong()->GetUndoManager());
    pConductor->SetMeasuresNeedEngravingInAllTracks(0, pConductor->GetMeasureCount() - 1);
    pView->EndCommandAndReengrave(-1, TRUE, FALSE);
    pView->InvalidateScore();
}

void CAdjustmentBarlineTool::DoAdjustments() {
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pScore == nullptr || pSong == nullptr || IsPlaying())
        return;
    // Override cursors stack in Qt, so this call needs its restoreOverrideCursor at the end; no
    // return may be put between the two.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CCustomStatusBar* pBar = m_pFrame != nullptr ? m_pFrame->GetStatusBar() : nullptr;
    if (pBar != nullptr)
        pBar->ShowHeldText("Barline adjustments in progress...");
    pScore->BeginCommand("Do Barline Adjustments", 0);
    QV::CTranscriptionOptions options;
    GetShellSettings().GetTranscriptionOptions(options);
    // Every measure is built again: the pages over the old ones go first.
    pScore->PauseRepagination();
    pScore->DeletePages(0, FALSE, TRUE, 0);
    pScore->InvalidateLayout();
    bool bDone = false;
    // A failing engine must not skip the steps below: the exception is shown and turned into a
    // false bDone, so the command, status text and cursor are still put in order.
    try {
        bDone = QV::DoBarlineAdjustments(pSong->GetConductor(), pSong->GetUndoManager(), &options);
    } catch (const QV::CNotationException&) {
        bDone = false;
        if (m_pFrame != nullptr)
            m_pFrame->ShowEngineError();
    }
    if (bDone) {
        pSong->SetLayoutChangedFrom(0);
        pScore->UpdateNotation(-1, TRUE, 0);
    } else {
        // Also reached without an exception, when the adjustment reports that it did not succeed.
        // The pages were deleted above in either case, so the view must be laid out again.
        pScore->CloseCommand(-1);
        if (CQLView* pView = GetActiveView())
            pView->Relayout(-1, 0, TRUE);
    }
    if (pBar != nullptr)
        pBar->ShowDefaultText();
    QApplication::restoreOverrideCursor();
}

void CAdjustmentBarlineTool::DeleteSelection() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr || FirstSelectedMarker() == nullptr)
        return;
    if (!pView->BeginCommand("Delete Adjustment Barline", 0, FALSE, TRUE))
        return;
    for (QV::CNotation* p : pScore->GetSelection()->GetSelectedObjects()) {
        if (p->IsKindOf(RUNTIME_CLASS(QV::CAdjustmentBarline))) {
            GetSong()->GetConductor()->SetMeasuresNeedEngravingInAllTracks(
                p->GetMeasureNumber(), p->GetMeasureNumber());
            // Deselected before it is unlinked, so the selection keeps no pointer to a marker that
            // has left the score.
            pScore->Deselect(p);
            p->OnUnlink();
        }
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    pScore->ClearSelection(FALSE);
}

void CAdjustmentBarlineTool::ShowContextMenu() {
    if (GetFirstSelected() != nullptr)
        CTableTool::ShowContextMenu();
}
