/*
 * Changes the time signature of a range of measures. A click in add mode, a selected time
 * signature or a selected range is turned into a first and a last measure, which OnLButtonDown and
 * ShowContextMenu hand to ChangeMeter. That method fills a request from the conductor's present
 * values, runs the dialog and, once it is accepted, opens a command, re-bars through the score and
 * sets the visibility and grouping options. SplitMeterAtLength serves the case of a single measure
 * that grows. The options come after the re-barring because it can change the number of measures.
 */
#include "app/tools/MeterTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>

namespace {

// A meter of one group of the count over the denominator.
QV::METER OneGroupMeter(int nCount, int nDenominator) {
    return QV::METER::FromGroups(static_cast<BYTE>(nCount), 0, 0, 0,
                                 static_cast<BYTE>(nDenominator));
}

// The first visible staff's track, the conductor skipped.
QV::CTrack* FirstStaffTrack(QV::CSong* pSong) {
    QV::CStaffArrangement* pArrangement = pSong == nullptr ? nullptr : pSong->GetStaffArrangement();
    QV::CStaffDescription* pStaff =
        pArrangement == nullptr ? nullptr : pArrangement->GetFirstVisibleStaff(true);
    return pStaff == nullptr ? nullptr : pStaff->GetTrack();
}

} // namespace

CMeterTool::CMeterTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Meter) {
    OnCommand(ID_METER_CHANGE, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_METER_CHANGE, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

void CMeterTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CMeter));
}

// The first selected object decides; a time signature later in the list does not count.
BOOL CMeterTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    return !objects.empty() && objects.front()->IsKindOf(RUNTIME_CLASS(QV::CMeter)) ? TRUE : FALSE;
}

const CKeyCommand* CMeterTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = 0;
    return nullptr;
}

BOOL CMeterTool::SplitMeterAtLength(const QV::METER& meter, int nLength, QV::METER& fit,
                                    QV::METER& fitGrouping, QV::METER& rest,
                                    QV::METER& restGrouping) {
    const int nTotal = meter.GetLengthTicks();
    if (nLength <= 0 || nLength >= nTotal || meter.m_denominator == 0)
        return FALSE;
    // The meter's unit, halved until both parts are whole units.
    for (int nDenominator = meter.m_denominator; nDenominator <= 64; nDenominator *= 2) {
        // A 4/4 cut after three eighths: the quarter does not divide that length, so the next pass
        // tries eighths and gives 3/8 and 5/8. Cut after two quarters, the first pass already
        // gives 2/4 and 2/4.
        const int nUnit = QV::TIMEVALUE::kWhole / nDenominator;
        if (nUnit <= 0 || nLength % nUnit != 0 || (nTotal - nLength) % nUnit != 0)
            continue;
        const int nFit = nLength / nUnit;
        const int nRest = (nTotal - nLength) / nUnit;
        // The counts are stored as bytes. A finer unit would only make them larger, so there is no
        // point in trying further.
        if (nFit > 255 || nRest > 255)
            return FALSE;
        fit = OneGroupMeter(nFit, nDenominator);
        rest = OneGroupMeter(nRest, nDenominator);
        fitGrouping = fit.GetBeamGrouping();
        restGrouping = rest.GetBeamGrouping();
        return TRUE;
    }
    return FALSE;
}

BOOL CMeterTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The inner block ends the device context's life before ChangeMeter opens its modal
        // dialog. HitTest leaves the measure it found in m_hit.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 0, 1, 0, 0, 0, 0))
            return FALSE;
    }
    const int nHit = m_hit.nMeasure;
    if (pView->GetRangeSelection().IsComplete()) {
        int nFirst = 0, nLast = 0;
        pView->GetMeasureRange(nFirst, nLast);
        // The selected range counts only when the click falls inside it: with measures 3 to 6
        // selected, a click in 5 changes 3 to 6, while a click in 8 changes from 8 up to the next
        // meter change.
        if (nFirst <= nHit && nHit <= nLast) {
            ChangeMeter(nFirst, nLast);
            return TRUE;
        }
    }
    ChangeMeter(nHit, -1);
    return TRUE;
}

void CMeterTool::ShowContextMenu() {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pSong == nullptr)
        return;
    QV::CNotation* pFirst = GetFirstSelected();
    if (pFirst != nullptr && pFirst->IsKindOf(RUNTIME_CLASS(QV::CMeter))) {
        const int nMeasure = pFirst->GetMeasureNumber();
        ChangeMeter(nMeasure, pSong->GetConductor()->GetNextMeterChange(nMeasure) - 1);
        return;
    }
    QV::CTrack* pFirstTrack = nullptr;
    QV::CTrack* pLastTrack = nullptr;
    QV::CLocation start, end;
    if (pView->GetSelectionRange(TRUE, pFirstTrack, pLastTrack, start, end)) {
        int nLast = end.m_nMeasure;
        // A range that ends at the very start of a measure holds none of its music: from measure 2
        // to offset 0 of measure 5 means 2 to 4. The first test keeps a range within one measure
        // from becoming empty.
        if (nLast > start.m_nMeasure && end.m_offset.GetTicks() <= 0)
            --nLast;
        ChangeMeter(start.m_nMeasure, nLast);
        return;
    }
    if (IsAddMode())
        ShowMessage("Click in the measure where you want to change the meter.");
}

void CMeterTool::ChangeMeter(int nFirst, int nLast) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    QV::CConductor* pConductor = pSong->GetConductor();
    CMeterRequest request;
    request.m_pSong = pSong;
    pConductor->GetMeter(request.m_meter, nFirst);
    pConductor->GetBeamGrouping(request.m_grouping, nFirst);
    if (nLast < 0)
        nLast = pConductor->GetNextMeterChange(nFirst) - 1;
    request.m_nFirst = nFirst;
    request.m_nLast = std::max(nFirst, nLast);
    if (const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nFirst)) {
        request.m_nVisibility = std::clamp(pMeasure->GetMeterOption(), 0, 2);
        request.m_bUpbeat = pMeasure->GetGroupingOption() != 0 ? TRUE : FALSE;
    }
    if (request.DoModal() != IDOK)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The command starts after the dialog, so cancelling leaves no command open. From here on each
    // way out has to restore the cursor.
    if (!pView->BeginCommand("Set Time Signature", 0, FALSE, TRUE)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    const int nCount = pConductor->GetMeasureCount();
    // The dialog's answer may lie outside the song. The first measure is limited before the last,
    // which then cannot come before it.
    nFirst = std::clamp(request.m_nFirst, 0, nCount - 1);
    nLast = std::clamp(request.m_nLast, nFirst, nCount - 1);
    pScore->ClearSelection(FALSE);
    CCustomStatusBar* pBar = m_pFrame != nullptr ? m_pFrame->GetStatusBar() : nullptr;
    if (pBar != nullptr)
        pBar->SetStatusText("Changing the meter may take a while...");
    CUndoManager* pUndo = pSong->GetUndoManager();
    // One measure made longer: the remainder comes in as a measure of its own after it,
    // so the music after the measure moves on; the two then become one measure of the
    // new meter.
    QV::METER present;
    pConductor->GetMeter(present, nFirst);
    const int nPresent = pConductor->GetMeasureLength(nFirst).GetTicks();
    // Example: measure 5 is 3/4 and becomes 4/4. The new meter splits into 3/4 and 1/4, a 1/4
    // measure goes in as measure 6, and SetMeter then covers 5 and 6 and makes them one 4/4. When
    // no split is found, SetMeter works on the single measure as it stands.
    if (nFirst == nLast && request.m_meter.GetLengthTicks() > nPresent) {
        QV::METER fit, fitGrouping, rest, restGrouping;
        if (SplitMeterAtLength(request.m_meter, nPresent, fit, fitGrouping, rest, restGrouping)) {
            pConductor->InsertMeasures(pUndo, rest, restGrouping, nFirst + 1, 1, true, true,
                                       nullptr);
            ++nLast;
        }
    }
    BOOL bDone = FALSE;
    try {
        bDone = pScore->SetMeter(nFirst, nLast, request.m_meter, request.m_grouping, 1, 480, 480);
    } catch (const std::exception&) {
        bDone = FALSE;
    }
    // A refusal and an exception end the same way: the command is closed, the error shown, and the
    // status text and cursor put back.
    if (!bDone) {
        pScore->CloseCommand(-1);
        if (m_pFrame != nullptr)
            m_pFrame->ShowEngineError();
        if (pBar != nullptr)
            pBar->ShowDefaultText();
        QApplication::restoreOverrideCursor();
        return;
    }
    // The re-barring may have changed the measures of the range: the visibility goes to
    // the measures that now hold the range's music.
    const int nRangeEnd = std::min(nLast, pConductor->GetMeasureCount() - 1);
    pConductor->SetMeasureGroupingOption(pUndo, nFirst, request.m_bUpbeat ? 1 : 0);
    pConductor->SetMeterOptionForMeasures(pUndo, nFirst, nRangeEnd, request.m_nVisibility);
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    pScore->UpdateNotation(10000, TRUE, 0);
    // The selection was cleared before the change, so the new time signature is selected once the
    // notation is up to date. Without a visible staff nothing is selected.
    if (QV::CTrack* pTrack = FirstStaffTrack(pSong))
        pScore->SelectPtr(new QV::CSignaturePtr(pScore, pTrack, nFirst, RUNTIME_CLASS(QV::CMeter)),
                          FALSE);
    if (pBar != nullptr)
        pBar->ShowDefaultText();
    QApplication::restoreOverrideCursor();
}
