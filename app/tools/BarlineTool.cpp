/*
 * Edits barlines, repeats, endings and measure splits, in two modes. In add mode the commands only
 * store settings in the tool, and a click applies them to the measure that HitTest found, or
 * splits a measure or shifts barlines when one of those settings is on. In select mode the style,
 * repeat and ending commands act on the selected objects instead. A barline counts for the measure
 * it ends, so a starting repeat belongs to the measure after it. Edits run inside a command that
 * UpdateNotation or a re-engrave call finishes.
 */
#include "app/tools/BarlineTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <iterator>

namespace {

const CKeyCommand kBarlineKeyCommands[] = {
    {"|", 35302},  {"1", 35302},  {"2", 35303},  {"d", 35303},  {".", 35307},
    {"-", 35308},  {"mb", 43719}, {"ab", 42229}, {"sb", 35304}, {"eb", 35305},
    {"es", 35306}, {"sr", 35320}, {"er", 35324}, {"en", 42842}, {"sm", 41067},
};

// The palette command of each style, by style code.
constexpr UINT kBarlineStyleCommands[] = {35302, 35303, 35305, 35304, 35306, 35307, 35308};

// A barline drawn at the start of its measure (the repeat barline that opens a system).
bool IsAtMeasureStart(const QV::CBarline* pBarline) {
    // Such a barline bears the number of the measure it opens; the others bear the number of the
    // measure they end. The repeat handlers use this test to tell which measure is meant.
    return pBarline->GetTime().IsMeasureStartSentinel();
}

QV::CBarline* EndBarlineOf(QV::CScore* pScore, int nMeasure) {
    QV::CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(nMeasure);
    return pColumn == nullptr ? nullptr : pColumn->FindBarlineAt(QV::g_tvMeasureEnd);
}

const char kTupletSplitText[] = "Cannot split measure in the middle of triplet or tuplet";

} // namespace

CBarlineTool::CBarlineTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Barline) {
    OnCommandRange(ID_BARLINE_STYLE_FIRST, ID_BARLINE_STYLE_LAST,
                   [this](UINT n) { OnStyleCommand(n); });
    OnUpdateCommandUIRange(ID_BARLINE_STYLE_FIRST, ID_BARLINE_STYLE_LAST,
                           [this](CCmdUI* ui) { OnUpdateStyle(ui); });
    OnCommand(ID_BARLINE_START_REPEAT, [this] { OnStartRepeat(); });
    OnCommand(ID_BARLINE_END_REPEAT, [this] { OnEndRepeat(); });
    OnUpdateCommandUIRange(ID_BARLINE_START_REPEAT, ID_BARLINE_END_REPEAT,
                           [this](CCmdUI* ui) { OnUpdateRepeat(ui); });
    OnCommand(ID_BARLINE_ENDING, [this] { OnEnding(); });
    OnUpdateCommandUI(ID_BARLINE_ENDING, [this](CCmdUI* ui) {
        // In add mode this is a switch shown by a check mark; in select mode it edits an existing
        // ending, so one must be selected first.
        if (IsAddMode()) {
            OnUpdateDisableWhilePlaying(ui);
            ui->SetCheck(m_bEnding ? 1 : 0);
        } else {
            ui->Enable(FirstSelectedEnding() != nullptr && !IsPlaying());
        }
    });
    OnCommand(ID_BARLINE_SPLIT_MEASURE, [this] {
        // Split and shift exclude each other: switching either one also clears the other, so a
        // click has one meaning. Outside add mode the two commands do nothing.
        if (IsAddMode()) {
            m_bSplitMode = !m_bSplitMode;
            m_bShiftMode = FALSE;
        }
    });
    OnUpdateCommandUI(ID_BARLINE_SPLIT_MEASURE, [this](CCmdUI* ui) {
        ui->Enable(IsAddMode() && !IsPlaying());
        ui->SetCheck(m_bSplitMode ? 1 : 0);
    });
    OnCommand(ID_BARLINE_MOVE_BARLINES, [this] {
        if (IsAddMode()) {
            m_bShiftMode = !m_bShiftMode;
            m_bSplitMode = FALSE;
        }
    });
    OnUpdateCommandUI(ID_BARLINE_MOVE_BARLINES, [this](CCmdUI* ui) {
        ui->Enable(IsAddMode() && !IsPlaying());
        ui->SetCheck(m_bShiftMode ? 1 : 0);
    });
    OnCommand(ID_BARLINE_JOIN_WITH_NEXT, [this] { OnDeleteCommand(); });
    OnUpdateCommandUI(ID_BARLINE_JOIN_WITH_NEXT, [this](CCmdUI* ui) {
        QV::CNotation* pFirst = GetFirstSelected();
        ui->Enable(IsSelectMode() && pFirst != nullptr &&
                   pFirst->IsKindOf(RUNTIME_CLASS(QV::CBarline)) && !IsPlaying());
    });
    OnCommand(ID_BARLINE_ENDING_PROPERTIES, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_BARLINE_ENDING_PROPERTIES,
                      [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_BARLINE_ADJUST, [this] {
        if (CPaletteMgr* pPalettes = GetPaletteMgr())
            pPalettes->LoadPaletteToolBar(kAdjustmentBarlinePalette);
    });
    OnUpdateCommandUI(ID_BARLINE_ADJUST, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

// A lookup by index, since the codes do not run in step with the ids: style 2 gives 35305 and
// style 3 gives 35304. Codes outside the table give -1.
int CBarlineTool::CommandOfStyle(int nStyle) {
    if (nStyle < 0 || nStyle >= static_cast<int>(std::size(kBarlineStyleCommands)))
        return -1;
    return static_cast<int>(kBarlineStyleCommands[nStyle]);
}

// The reverse search: 35307 stands at index 5 and gives 5. An id that is not in the table gives
// kBarSingle, so a caller that must tell the two cases apart checks with CommandOfStyle, as
// OnUpdateStyle does.
int CBarlineTool::StyleOfCommand(UINT nCommand) {
    for (size_t i = 0; i < std::size(kBarlineStyleCommands); ++i) {
        if (kBarlineStyleCommands[i] == nCommand)
            return static_cast<int>(i);
    }
    return QV::kBarSingle;
}

const CKeyCommand* CBarlineTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kBarlineKeyCommands));
    return kBarlineKeyCommands;
}

void CBarlineTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CBarline));
    list.push_back(RUNTIME_CLASS(QV::CEnding));
}

BOOL CBarlineTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    if (objects.empty())
        return FALSE;
    return objects.front()->IsKindOf(RUNTIME_CLASS(QV::CBarline)) ||
                   objects.front()->IsKindOf(RUNTIME_CLASS(QV::CEnding))
               ? TRUE
               : FALSE;
}

std::vector<QV::CBarline*> CBarlineTool::SelectedBarlines() {
    std::vector<QV::CBarline*> barlines;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
            if (p->IsKindOf(RUNTIME_CLASS(QV::CBarline)))
                barlines.push_back(static_cast<QV::CBarline*>(p));
        }
    }
    return barlines;
}

QV::CEnding* CBarlineTool::FirstSelectedEnding() {
    QV::CNotation* pFirst = GetFirstSelected();
    return pFirst != nullptr && pFirst->IsKindOf(RUNTIME_CLASS(QV::CEnding))
               ? static_cast<QV::CEnding*>(pFirst)
               : nullptr;
}

void CBarlineTool::ShowStatus(const std::string& text) {
    if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
        m_pFrame->GetStatusBar()->ShowHeldText(text);
}

// ---- Add mode

BOOL CBarlineTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    if (m_bSplitMode)
        return SplitAt(pView, x, y);
    if (m_bShiftMode)
        return ShiftAt(pView, x, y);
    return ClickAddMode(pView, x, y);
}

// Compares the tool's settings with the clicked measure. The first difference found names the
// command, but the later steps apply the others too, unless only an ending is being added. With no
// difference nothing is begun and the click is not handled.
BOOL CBarlineTool::ClickAddMode(CQLView* pView, int x, int y) {
    QV::CScore* pScore = pView->GetScore();
    QV::CSong* pSong = pView->GetSong();
    if (pScore == nullptr || pSong == nullptr)
        return FALSE;
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 0, 0, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CConductor* pConductor = pSong->GetConductor();
    const int nHit = m_hit.nMeasure;
    // A start barline is the barline that ends the previous measure.
    const int nTarget = m_nStyle == QV::kBarStart && nHit > 0 ? nHit - 1 : nHit;
    // With the start style, a click in measure 5 works on the barline that ends measure 4; measure
    // 0 has none before it, so its own end barline is taken. Repeats and endings stay with nHit.
    QV::CBarline* pBarline = EndBarlineOf(pScore, nTarget);
    const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nHit);
    if (pMeasure == nullptr)
        return FALSE;
    const bool bHasEnding = pMeasure->GetEndingNumbers() != 0;
    const bool bStart = pMeasure->IsStartRepeat();
    const bool bEnd = pMeasure->IsEndRepeat();
    BOOL bOnlyEnding = FALSE;
    const char* pszLabel = nullptr;
    // Tested first: with the ending setting on and no ending here, the click adds just the ending
    // and leaves the style and repeats alone. If the measure has an ending already and nothing
    // else differs, the last branch returns.
    if (!bHasEnding && m_bEnding) {
        pszLabel = "Add Ending Number";
        bOnlyEnding = TRUE;
    } else if (pBarline != nullptr && pBarline->GetKind() != m_nStyle) {
        pszLabel = "Set Barline";
    } else if (bStart != static_cast<bool>(m_bStartRepeat)) {
        pszLabel = bStart ? "Remove Starting Repeat" : "Add Starting Repeat";
    } else if (bEnd != static_cast<bool>(m_bEndRepeat)) {
        pszLabel = bEnd ? "Remove Ending Repeat" : "Add Ending Repeat";
    } else if (bHasEnding && !m_bEnding) {
        pszLabel = "Remove Ending Number";
    } else {
        return FALSE;
    }
    if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return FALSE;
    if (!bOnlyEnding) {
        // The style is set before the repeats. The repeat setters change the style too, so here a
        // repeat has the last word, unlike in OnStyleCommand.
        if (pBarline != nullptr)
            pBarline->SetKind(m_nStyle);
        if (bStart != static_cast<bool>(m_bStartRepeat))
            pConductor->SetStartRepeat(nHit, m_bStartRepeat != FALSE, true);
        if (bEnd != static_cast<bool>(m_bEndRepeat))
            pConductor->SetEndRepeat(nHit, m_bEndRepeat != FALSE, true);
        // The measure takes the tool's ending setting too: an ending goes when it is off.
        if (bHasEnding && !m_bEnding)
            pConductor->SetMeasureEnding(nHit, 0, 0, 0, true);
    }
    if (m_bEnding) {
        CEndingRequest request;
        request.m_pSong = pSong;
        request.m_nMeasure = nHit;
        // The dialog runs while the command is open, so Cancel must end it before leaving. The
        // click still counts as handled.
        if (request.DoModal() != IDOK) {
            pView->EndCommand(FALSE);
            return TRUE;
        }
        // An ending covers at least one measure: a length of 0 becomes 1.
        pConductor->SetMeasureEnding(nHit, request.m_nNumbers, std::max(1, request.m_nLength),
                                     request.m_bOpen ? 1 : 0, true);
    }
    pScore->ClearSelection(FALSE);
    pView->EndCommandAndReengraveNoView(nTarget, TRUE);
    if (QV::CBarline* pAgain = EndBarlineOf(pScore, nTarget))
        pScore->SelectNotation(pAgain, FALSE);
    // The view's undo state is committed after the new selection is made; the NoView call above
    // left this step to the caller.
    pView->CommitViewUndoState();
    return TRUE;
}

// Turns a click into a place where a measure can be divided. TRUE fills *pTime and leaves the
// measure in m_hit.nMeasure. On FALSE, *pHandled tells whether the click was already answered with
// a message, and SplitAt and ShiftAt return it as their own result.
BOOL CBarlineTool::TakeSplitTime(CQLView* pView, int x, int y, QV::TIMEVALUE* pTime,
                                 BOOL* pHandled) {
    *pHandled = FALSE;
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 0, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CConductor* pConductor = pView->GetSong()->GetConductor();
    QV::CLocation at(m_hit.nMeasure, m_hit.time);
    if (!at.m_offset.IsOrdinary())
        return FALSE;
    // A grace note's time is changed to the place where it sounds, which may be in another
    // measure. That is why m_hit.nMeasure is written back: the callers split the measure named
    // there.
    if (at.m_offset.m_nGrace != 0)
        at = pConductor->GetSoundingLocation(at, true);
    m_hit.nMeasure = at.m_nMeasure;
    const QV::TIMEVALUE time = at.m_offset.WithoutGrace();
    // The time must fall strictly inside the measure, or one part would be empty. In a measure
    // 1920 ticks long, 0 and 1920 are refused and 960 passes this test.
    if (time.GetTicks() <= 0 || time >= pConductor->GetMeasureLength(at.m_nMeasure))
        return FALSE;
    // A time off the 128th grid, such as one inside a triplet, is refused with a text at the
    // pointer. It counts as handled, so the callers return TRUE without splitting.
    if (!time.IsWhole128ths()) {
        if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
            m_pFrame->GetStatusBar()->ShowPointerText(kTupletSplitText);
        *pHandled = TRUE;
        return FALSE;
    }
    *pTime = time;
    return TRUE;
}

BOOL CBarlineTool::SplitAt(CQLView* pView, int x, int y) {
    QV::TIMEVALUE time;
    BOOL bHandled = FALSE;
    if (!TakeSplitTime(pView, x, y, &time, &bHandled))
        return bHandled;
    if (!pView->BeginCommand("Split Measure", 0, FALSE, TRUE))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    pScore->SplitMeasure(pView->GetSong()->GetUndoManager(), m_hit.nMeasure, time);
    pScore->UpdateNotation(-1, TRUE, 0);
    // The mode ends after one split. The earlier returns leave it on, so a click that missed can
    // be tried again.
    m_bSplitMode = FALSE;
    return TRUE;
}

BOOL CBarlineTool::ShiftAt(CQLView* pView, int x, int y) {
    QV::CLocation start, end;
    CRangeSelection& range = pView->GetRangeSelection();
    if (!range.IsComplete() || !range.GetStartEnd(start, end)) {
        ShowMessage("First select the range of measures in which you wish to shift the "
                    "barlines.  Use Ctrl+Drag to select a range on one page, and "
                    "Shift+Ctrl+Drag to extend the range on the last page.");
        return FALSE;
    }
    QV::TIMEVALUE time;
    BOOL bHandled = FALSE;
    if (!TakeSplitTime(pView, x, y, &time, &bHandled))
        return bHandled;
    // The range's last measure: the one before when the range ends at a measure start.
    int nLast = end.m_nMeasure;
    // A range from measure 3 to tick 0 of measure 7 covers 3 to 6; one that ends at tick 240 of
    // measure 7 keeps 7. The first test keeps a range within a single measure from ending before
    // it starts.
    if (nLast > start.m_nMeasure && end.m_offset.GetTicks() <= 0)
        --nLast;
    if (m_hit.nMeasure < start.m_nMeasure || m_hit.nMeasure > nLast) {
        ShowMessage("Insert the new barline in the middle of some measure in the range of "
                    "measures that you have selected.");
        return FALSE;
    }
    if (!pView->BeginCommand("Shift Barlines", 0, FALSE, TRUE))
        return FALSE;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowStatus("Shifting measures may take a while . . .");
    QV::CSong* pSong = pView->GetSong();
    QV::CConductor* pConductor = pSong->GetConductor();
    QV::CScore* pScore = pView->GetScore();
    const int nMeasure = m_hit.nMeasure;
    // Read before the split, because afterwards measure nMeasure holds only the first part of the
    // old one.
    QV::METER meter, grouping;
    pConductor->GetMeter(meter, nMeasure);
    pConductor->GetBeamGrouping(grouping, nMeasure);
    // The split adds a measure; the measures after it, to the range's end, take the split
    // measure's former meter, so the barlines that follow move by the same amount.
    pScore->SplitMeasure(pSong->GetUndoManager(), nMeasure, time);
    // With a range of 3 to 6 and a split in 4, measure 5 is the rest of 4, and the old 5 and 6 are
    // now 6 and 7. So the old meter is set from 5 to 7, which is nLast + 1.
    pScore->SetMeter(nMeasure + 1, nLast + 1, meter, grouping, 0, 480, 480);
    pScore->UpdateNotation(-1, TRUE, 0);
    if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
        m_pFrame->GetStatusBar()->ShowDefaultText();
    QApplication::restoreOverrideCursor();
    m_bShiftMode = FALSE;
    return TRUE;
}

void CBarlineTool::LeaveSplitAndShift() {
    if (!m_bSplitMode && !m_bShiftMode)
        return;
    // The feedback is removed while the mode flags are still set, because DrawFeedback works only
    // when one of them is on. Without a view the flags are cleared all the same.
    if (CQLView* pView = GetActiveView()) {
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (dc)
            RemoveHoverFeedback(pView, dc.get(), TRUE);
    }
    m_bSplitMode = FALSE;
    m_bShiftMode = FALSE;
}

BOOL CBarlineTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    if (nChar == VK_ESCAPE && (m_bSplitMode || m_bShiftMode)) {
        LeaveSplitAndShift();
        if (pView != nullptr)
            pView->InvalidateScore();
        return TRUE;
    }
    return CTableTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

// ---- Commands

void CBarlineTool::OnStyleCommand(UINT nCommand) {
    const int nStyle = StyleOfCommand(nCommand);
    // In add mode nothing in the score changes: the style is kept for the next click, and choosing
    // one turns the ending setting off.
    if (IsAddMode()) {
        m_bEnding = FALSE;
        m_nStyle = nStyle;
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr || SelectedBarlines().empty())
        return;
    if (!pView->BeginCommand("Set Barline Style", 0, FALSE, TRUE))
        return;
    QV::CConductor* pConductor = GetSong()->GetConductor();
    const int nEndMeasure = pScore->GetEndLocation().m_nMeasure;
    for (QV::CBarline* pBarline : SelectedBarlines()) {
        if (IsAtMeasureStart(pBarline))
            continue;
        const int nMeasure = pBarline->GetMeasureNumber();
        pBarline->SetKind(nStyle);
        const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nMeasure);
        // Choosing a style removes the repeats that meet at this barline. For the barline ending
        // measure 4 this clears the ending repeat of 4 and, if measure 5 is within the score and
        // has a column, the starting repeat of 5.
        if (pMeasure != nullptr && pMeasure->IsEndRepeat())
            pConductor->SetEndRepeat(nMeasure, false, true);
        const QV::CConductorMeasure* pNext = pConductor->GetConductorMeasure(nMeasure + 1);
        if (nMeasure < nEndMeasure && pNext != nullptr && pNext->IsStartRepeat() &&
            pScore->FindVerticalMeasure(nMeasure + 1) != nullptr)
            pConductor->SetStartRepeat(nMeasure + 1, false, true);
        // The repeat setters change the record's style; the chosen style wins.
        pBarline->SetKind(nStyle);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CBarlineTool::OnStartRepeat() {
    if (IsAddMode()) {
        m_bStartRepeat = !m_bStartRepeat;
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    std::vector<QV::CBarline*> barlines = SelectedBarlines();
    if (pView == nullptr || pScore == nullptr || barlines.empty())
        return;
    // Only the lowest barline counts. If the barlines ending measures 4 and 7 are selected, the
    // starting repeat goes to measure 5, and OnEndRepeat would put the ending repeat on 7, so the
    // passage between them repeats.
    QV::CBarline* pLowest = *std::min_element(
        barlines.begin(), barlines.end(), [](QV::CBarline* a, QV::CBarline* b) {
            return a->GetMeasureNumber() < b->GetMeasureNumber();
        });
    QV::CConductor* pConductor = GetSong()->GetConductor();
    const int nMeasure =
        IsAtMeasureStart(pLowest) ? pLowest->GetMeasureNumber() : pLowest->GetMeasureNumber() + 1;
    const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nMeasure);
    // The measure's present state picks the direction: a repeat that is there is removed,
    // otherwise one is added.
    const bool bOn = pMeasure != nullptr && pMeasure->IsStartRepeat();
    if (!pView->BeginCommand(bOn ? "Remove Starting Repeat" : "Add Starting Repeat", 0, FALSE,
                             TRUE))
        return;
    pConductor->SetStartRepeat(nMeasure, !bOn, true);
    pScore->UpdateNotation(-1, TRUE, 0);
    pScore->ClearSelection(FALSE);
}

void CBarlineTool::OnEndRepeat() {
    if (IsAddMode()) {
        m_bEndRepeat = !m_bEndRepeat;
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    std::vector<QV::CBarline*> barlines = SelectedBarlines();
    if (pView == nullptr || pScore == nullptr || barlines.empty())
        return;
    QV::CBarline* pHighest = *std::max_element(
        barlines.begin(), barlines.end(), [](QV::CBarline* a, QV::CBarline* b) {
            return a->GetMeasureNumber() < b->GetMeasureNumber();
        });
    if (IsAtMeasureStart(pHighest))
        return;
    QV::CConductor* pConductor = GetSong()->GetConductor();
    const int nMeasure = pHighest->GetMeasureNumber();
    const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nMeasure);
    const bool bOn = pMeasure != nullptr && pMeasure->IsEndRepeat();
    if (!pView->BeginCommand(bOn ? "Remove Ending Repeat" : "Add Ending Repeat", 0, FALSE, TRUE))
        return;
    pConductor->SetEndRepeat(nMeasure, !bOn, true);
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CBarlineTool::OnEnding() {
    // Leaves split and shift first, so that the next click applies the ending setting instead of
    // dividing a measure. In select mode the selected ending's dialog opens through
    // ShowContextMenu.
    LeaveSplitAndShift();
    if (IsAddMode())
        m_bEnding = !m_bEnding;
    else
        ShowContextMenu();
}

// Returns a check state: 0 for none, 1 for all, 2 for some. Two of three barlines in the style
// give 2. Start-repeat barlines are not counted, and a selection of nothing else gives 0.
int CBarlineTool::GetStyleState(int nStyle) {
    int nWith = 0, nCount = 0;
    for (QV::CBarline* pBarline : SelectedBarlines()) {
        if (pBarline->GetTime().IsStartSentinelOfOrder(50))
            continue;
        ++nCount;
        nWith += pBarline->GetKind() == nStyle ? 1 : 0;
    }
    if (nCount == 0 || nWith == 0)
        return 0;
    return nWith == nCount ? 1 : 2;
}

void CBarlineTool::OnUpdateStyle(CCmdUI* pCmdUI) {
    const int nStyle = StyleOfCommand(pCmdUI->m_nID);
    if (IsAddMode()) {
        OnUpdateDisableWhilePlaying(pCmdUI);
        // The comparison through CommandOfStyle is needed because StyleOfCommand answers
        // kBarSingle for ids it does not know; such a button would otherwise be checked along with
        // the single style.
        pCmdUI->SetCheck(!m_bEnding && nStyle == m_nStyle &&
                                 CommandOfStyle(m_nStyle) == static_cast<int>(pCmdUI->m_nID)
                             ? 1
                             : 0);
        return;
    }
    QV::CNotation* pFirst = GetFirstSelected();
    pCmdUI->Enable(pFirst != nullptr && pFirst->IsKindOf(RUNTIME_CLASS(QV::CBarline)) &&
                   !IsPlaying());
    pCmdUI->SetCheck(GetStyleState(nStyle));
}

// The measure looked at here must be picked as in OnStartRepeat and OnEndRepeat, or the check mark
// would show the state of another measure than the one the command changes.
void CBarlineTool::OnUpdateRepeat(CCmdUI* pCmdUI) {
    const bool bStart = pCmdUI->m_nID == ID_BARLINE_START_REPEAT;
    if (IsAddMode()) {
        OnUpdateDisableWhilePlaying(pCmdUI);
        pCmdUI->SetCheck(bStart ? m_bStartRepeat : m_bEndRepeat);
        return;
    }
    QV::CNotation* pFirst = GetFirstSelected();
    std::vector<QV::CBarline*> barlines = SelectedBarlines();
    if (pFirst == nullptr || pFirst->IsKindOf(RUNTIME_CLASS(QV::CEnding)) || barlines.empty() ||
        IsPlaying()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->Enable(TRUE);
    auto byMeasure = [](QV::CBarline* a, QV::CBarline* b) {
        return a->GetMeasureNumber() < b->GetMeasureNumber();
    };
    QV::CConductor* pConductor = GetSong()->GetConductor();
    if (bStart) {
        QV::CBarline* p = *std::min_element(barlines.begin(), barlines.end(), byMeasure);
        const int nMeasure = IsAtMeasureStart(p) ? p->GetMeasureNumber() : p->GetMeasureNumber() + 1;
        const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nMeasure);
        pCmdUI->SetCheck(pMeasure != nullptr && pMeasure->IsStartRepeat() ? 1 : 0);
    } else {
        QV::CBarline* p = *std::max_element(barlines.begin(), barlines.end(), byMeasure);
        const QV::CConductorMeasure* pMeasure =
            pConductor->GetConductorMeasure(p->GetMeasureNumber());
        pCmdUI->SetCheck(!IsAtMeasureStart(p) && pMeasure != nullptr && pMeasure->IsEndRepeat()
                             ? 1
                             : 0);
    }
}

// ---- Selection

void CBarlineTool::DeleteSelection() {
    // What is deleted depends on the selection. If it holds a barline, the first one is dealt with
    // and the method returns; endings are removed only when there is no barline.
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pView == nullptr || pScore == nullptr || pSelection == nullptr)
        return;
    QV::CSong* pSong = GetSong();
    // A vector of its own, so unlinking and engraving cannot disturb the loops over it.
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    for (QV::CNotation* p : objects) {
        if (!p->IsKindOf(RUNTIME_CLASS(QV::CBarline)))
            continue;
        auto* pBarline = static_cast<QV::CBarline*>(p);
        const int nMeasure = pBarline->GetMeasureNumber();
        // This barline stands for a starting repeat, so deleting it clears the repeat and joins
        // nothing.
        if (pBarline->GetTime().IsStartSentinelOfOrder(50)) {
            if (!pView->BeginCommand("Remove Start-Repeat", 0, FALSE, TRUE))
                return;
            pSong->GetConductor()->SetStartRepeat(nMeasure, false, true);
            pScore->UpdateNotation(-1, TRUE, 0);
            return;
        }
        if (!pView->BeginCommand("Join Measure With Next", 0, FALSE, TRUE))
            return;
        // After a join the later measures have new numbers, so one call joins one pair and
        // returns.
        pScore->JoinMeasureWithNext(pSong->GetUndoManager(), nMeasure);
        pScore->UpdateNotation(-1, TRUE, 0);
        pScore->ClearSelection(FALSE);
        return;
    }
    bool bOpen = false;
    for (QV::CNotation* p : objects) {
        if (!p->IsKindOf(RUNTIME_CLASS(QV::CEnding)))
            continue;
        // Begun at the first ending found, so all the endings go in one command and a selection
        // without any begins none.
        if (!bOpen) {
            if (!pView->BeginCommand("Delete Ending", 0, FALSE, TRUE))
                return;
            bOpen = true;
        }
        p->OnUnlink();
    }
    if (bOpen) {
        pScore->UpdateNotation(-1, TRUE, 0);
        pScore->ClearSelection(FALSE);
    }
}

void CBarlineTool::ShowContextMenu() {
    QV::CEnding* pEnding = FirstSelectedEnding();
    if (pEnding == nullptr) {
        CTableTool::ShowContextMenu();
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    QV::CConductor* pConductor = GetSong()->GetConductor();
    // A segment without numbers is treated as the continuation of an ending that began earlier, so
    // the measure holding that ending is searched for. A negative answer becomes 0.
    const int nFirst = pEnding->m_segment.nNumbers != 0
                           ? pEnding->m_segment.nFirst
                           : std::max(0, pConductor->FindPrecedingEnding(pEnding->m_segment.nFirst));
    const QV::CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(nFirst);
    if (pMeasure == nullptr)
        return;
    // The dialog starts from the measure's present ending; a span of 0 is shown as 1. The command
    // is begun only after OK, so Cancel has nothing to close, unlike in ClickAddMode.
    CEndingRequest request;
    request.m_pSong = GetSong();
    request.m_nMeasure = nFirst;
    request.m_nNumbers = pMeasure->GetEndingNumbers();
    request.m_nLength = std::max(1, pMeasure->GetEndingSpan());
    request.m_bOpen = pMeasure->GetEndingOption() != 0 ? TRUE : FALSE;
    if (request.DoModal() != IDOK)
        return;
    if (!pView->BeginCommand("Edit Ending", 0, FALSE, TRUE))
        return;
    pConductor->SetMeasureEnding(nFirst, request.m_nNumbers, std::max(1, request.m_nLength),
                                 request.m_bOpen ? 1 : 0, true);
    pScore->UpdateNotation(-1, TRUE, 0);
}

// ---- Feedback

BOOL CBarlineTool::DrawHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y, BOOL) {
    return CTableTool::DrawHoverFeedback(pView, pDC, x, y, FALSE);
}

BOOL CBarlineTool::DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                                BOOL bMeasureOnly) {
    if (pView == nullptr || pDC == nullptr || !IsAddMode() || (!m_bSplitMode && !m_bShiftMode))
        return FALSE;
    // The same hit test as in TakeSplitTime, so the line shows the time that a click would read.
    if (!HitTest(x, y, pView, pDC, 0, 1, 0, 0, 0, 0, 0) || !m_hit.time.IsOrdinary())
        return FALSE;
    QV::CVerticalMeasure* pColumn = pView->GetScore()->FindVerticalMeasure(m_hit.nMeasure);
    if (pColumn == nullptr || pColumn->GetSystem() == nullptr ||
        pColumn->FindOrCreateSlice(m_hit.time, FALSE) == nullptr)
        return FALSE;
    const RECT system = pColumn->GetSystem()->CalcAbsoluteRect(pDC);
    const int nTick = pView->GetSong()->GetConductor()->GetAbsoluteTicks(
        QV::CLocation(m_hit.nMeasure, m_hit.time));
    const int nX = pColumn->GetXForTime(pDC, nTick, nullptr, nullptr);
    // Here only the area is wanted: with nX at 1000 it runs from 936 to 1064, across the full
    // height of the system, and nothing is drawn.
    if (bMeasureOnly) {
        m_feedbackRect = RECT{nX - 64, system.top, nX + 64, system.bottom};
        return TRUE;
    }
    CDC* pDevice = pDC->GetDC();
    // The old pen is selected again before this local one is destroyed, because GDI must not lose
    // a pen that is still in use.
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    CPen* pOld = pDevice->SelectObject(&pen);
    pDevice->MoveTo(nX, system.top);
    pDevice->LineTo(nX, system.bottom);
    pDevice->SelectObject(pOld);
    return TRUE;
}
