/*
 * Fills the structure, mark and graph tools' dialog slots with functions that run the program's
 * own dialogs. Control starts in a tool, which calls its slot with a request or references. The
 * slot copies the values into a dialog, runs it, and copies the answers back only after OK, so a
 * cancelled dialog leaves the caller's values as they were. Results travel back as IDOK or
 * IDCANCEL, as a truth value, or as a choice number, depending on the slot. Two of the graph
 * tool's slots return nothing, and one of these hands its range to the main toolbar instead of
 * opening a dialog here.
 */
#include "app/StructureToolDialogs.h"

#include "app/dialogs/KeySigDlg.h"
#include "app/dialogs/MeterDlg.h"
#include "app/dialogs/NotationObjectDlgs.h"
#include "app/dialogs/PageLayoutDefaultDlg.h"
#include "app/dialogs/RangeDlg.h"
#include "app/dialogs/SelectDlgs.h"
#include "app/dialogs/SongOptionDlgs.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/tools/DynamicTool.h"
#include "app/tools/GraphTool.h"
#include "app/tools/LayoutTool.h"
#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>

#include <memory>

namespace {

// The program's active score view, or null.
CQLView* ActiveScoreView() {
    // Each link may be missing, so each is tested before the next is used. The dynamic_cast also
    // gives null when the active view is not a CQLView.
    CTunewrightApp* pApp = GetTheApp();
    CMainFrame* pFrame = pApp != nullptr ? pApp->GetMainFrame() : nullptr;
    return pFrame != nullptr ? dynamic_cast<CQLView*>(pFrame->GetActiveScoreView()) : nullptr;
}

} // namespace

// Assigns the slots and opens nothing itself. The installed functions capture nothing, so they
// hold on to no window: the active window, frame and view are looked up again at each call.
void InstallStructureToolDialogs() {
    CEndingRequest::s_hook = [](CEndingRequest& r) {
        CEndingDlg dlg(r.m_nMeasure, r.m_pSong, QApplication::activeWindow());
        dlg.m_nMask = r.m_nNumbers;
        dlg.m_nLength = r.m_nLength;
        // The dialog's termination choice is 0 for an open ending and 1 for a closed one. The same
        // mapping is reversed after OK, so the two places must change together.
        dlg.m_nTermination = r.m_bOpen ? 0 : 1;
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_nNumbers = dlg.m_nMask;
        r.m_nLength = dlg.m_nLength;
        r.m_bOpen = dlg.m_nTermination == 0 ? TRUE : FALSE;
        return IDOK;
    };
    CClefRequest::s_hook = [](CClefRequest& r) {
        CClefDlg dlg(r.m_nClef, QApplication::activeWindow());
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_nClef = dlg.m_nClef;
        return IDOK;
    };
    CClefRangeRequest::s_hook = [](CClefRangeRequest& r) {
        CSetClefInRangeDlg dlg(r.m_pSong, r.m_pTrack, r.m_start, r.m_end,
                               QApplication::activeWindow());
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_nClef = dlg.m_nClef;
        // Without a staff from the dialog, the request keeps the track it came with.
        if (dlg.m_pFromStaff != nullptr)
            r.m_pTrack = dlg.m_pFromStaff;
        r.m_start = dlg.m_fromLocation;
        r.m_end = dlg.m_toLocation;
        // The last measure is the one the range ends in, unless it ends at that measure's
        // start.
        r.m_nFirst = r.m_start.m_nMeasure;
        r.m_nLast = r.m_end.m_nMeasure;
        // A range from measure 4 to offset 0 of measure 8 gives first 4 and last 7. A range inside
        // measure 4 keeps last 4, because the first test stops last from falling below first.
        // IsOrdinary comes before GetTicks so that only an ordinary offset is compared as ticks.
        if (r.m_nLast > r.m_nFirst && r.m_end.m_offset.IsOrdinary() &&
            r.m_end.m_offset.GetTicks() <= 0)
            --r.m_nLast;
        return IDOK;
    };
    COrnamentAccidentalRequest::s_hook = [](COrnamentAccidentalRequest& r) {
        COrnamentAccidentalDlg dlg(r.m_strTitle, r.m_bNoBelow, r.m_bNoAbove, r.m_nUpper,
                                   r.m_nLower, QApplication::activeWindow());
        dlg.m_bChangePitches = r.m_bChangePitches;
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        // Upper and lower in the request are above and below in the dialog; the constructor takes
        // them in that same order.
        r.m_nUpper = dlg.m_nAbove;
        r.m_nLower = dlg.m_nBelow;
        r.m_bChangePitches = dlg.m_bChangePitches;
        return IDOK;
    };
    LayoutDefaultDialog() = [] {
        CPageLayoutDefaultDlg dlg(QApplication::activeWindow());
        // A result of -1 tells the caller that the dialog was not accepted.
        return dlg.DoModal() == IDOK ? dlg.m_nChoice : -1;
    };
    // A value, or a change of values, of volume, pan or another controller over a range.
    GraphToolDialogs().numericValue = [](int nController, QV::CTrack* pTrack,
                                         QV::CLocation& from, QV::CLocation& to, int& nInitial,
                                         int& nEnding) {
        // Without a track there is no song either, and the dialogs are then built with null for
        // both.
        QV::CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr;
        QWidget* pParent = QApplication::activeWindow();
        // Shared by the three dialogs through their common CRangeDlg part. It returns true in
        // every case, so it can stand after the IDOK test with &&, which keeps the caller's
        // references untouched on cancel.
        const auto answer = [&](const CRangeDlg& dlg, int nFirst, int nLast, int nSame) {
            from = dlg.m_fromLocation;
            to = dlg.m_toLocation;
            nInitial = nFirst;
            // Choice 0 means one value for the whole range. With initial 80, ending 100 and choice
            // 0, both results become 80; with another choice they are 80 and 100.
            nEnding = nSame == 0 ? nFirst : nLast;
            return true;
        };
        // In MIDI, controller 7 is channel volume and 10 is pan. Both have dialogs of their own,
        // which receive just the initial value.
        if (nController == 7) {
            CVolumeDlg dlg(pSong, pTrack, from, to, nInitial, pParent);
            return dlg.DoModal() == IDOK && answer(dlg, dlg.m_nInitialVolume,
                                                  dlg.m_nEndingVolume, dlg.m_nSameOrDifferent);
        }
        if (nController == 10) {
            CPanDlg dlg(pSong, pTrack, from, to, nInitial, pParent);
            return dlg.DoModal() == IDOK &&
                   answer(dlg, dlg.m_nInitialPan, dlg.m_nEndingPan, dlg.m_nSameOrDifferent);
        }
        // All other controllers share this dialog, which also needs the controller number and is
        // given the ending value.
        CGenericControllerValueDlg dlg(pSong, pTrack, from, to, nController, pParent);
        dlg.m_nInitialValue = nInitial;
        dlg.m_nEndingValue = nEnding;
        return dlg.DoModal() == IDOK && answer(dlg, dlg.m_nInitialValue, dlg.m_nEndingValue,
                                              dlg.m_nSameOrDifferent);
    };
    // The graph tool's other controller, and the tempo graph's range (the dialog makes its
    // own undo step).
    GraphToolDialogs().selectController = [](int& nController) {
        // The dialog opens even without a score view; it then gets null for the staff arrangement
        // and the selection.
        CQLView* pView = ActiveScoreView();
        CSelectGenericControlTypeDlg dlg(nController,
                                         pView != nullptr ? pView->GetStaffArrangement() : nullptr,
                                         pView != nullptr ? &pView->GetRangeSelection() : nullptr,
                                         QApplication::activeWindow());
        if (dlg.DoModal() != IDOK)
            return false;
        nController = dlg.m_nController;
        return true;
    };
    // The tempo graph's numeric value: the tempo panel for the range.
    GraphToolDialogs().tempoInRange = [](const QV::CLocation& start, const QV::CLocation& end) {
        CTunewrightApp* pApp = GetTheApp();
        CMainFrame* pFrame = pApp != nullptr ? pApp->GetMainFrame() : nullptr;
        // Without a frame or a toolbar manager the request ends here with no effect.
        if (pFrame != nullptr && pFrame->GetToolBarMgr() != nullptr)
            pFrame->GetToolBarMgr()->GetMainToolBar().SetTempoInRange(start, end);
    };
    GraphToolDialogs().tempoGraphMinMax = [] {
        CQLView* pView = ActiveScoreView();
        if (pView == nullptr)
            return;
        CTempoGraphMinMaxDlg dlg(pView->GetScore(), QApplication::activeWindow());
        // The score is redrawn only after OK, since a cancelled dialog gives no new limits to
        // show.
        if (dlg.DoModal() == IDOK)
            pView->InvalidateScore(FALSE);
    };
    DynamicMarkDialog() = [](int& nKind, int& nPosition) {
        CDynamicMarkDlg dlg(QApplication::activeWindow());
        dlg.m_nKind = nKind;
        dlg.m_nPosition = nPosition;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        nKind = dlg.m_nKind;
        nPosition = dlg.m_nPosition;
        return TRUE;
    };
    CMeterRequest::s_hook = [](CMeterRequest& r) {
        // A first measure of 0 or more asks for a meter over a range of measures; a negative one,
        // such as -1, asks for a meter alone. The flag is taken before the dialog runs because
        // m_nFirst is overwritten afterwards.
        const bool bRange = r.m_nFirst >= 0;
        // The two cases use different constructors, so the dialog is made on the heap and released
        // when the function returns, on cancel too.
        std::unique_ptr<CMeterDlg> pDlg =
            bRange ? std::make_unique<CMeterDlg>(r.m_nFirst, r.m_nLast, r.m_pSong, r.m_meter,
                                                 r.m_grouping)
                   : std::make_unique<CMeterDlg>(r.m_meter, r.m_grouping);
        CMeterDlg& dlg = *pDlg;
        dlg.m_bUpbeat = r.m_bUpbeat;
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_meter = dlg.m_meter;
        r.m_grouping = dlg.m_beamGrouping;
        // Without a range, only the meter and the grouping go back; the measures, visibility and
        // upbeat of the request stay as they were.
        if (bRange) {
            r.m_nFirst = dlg.m_nFromMeasure;
            r.m_nLast = dlg.m_nToMeasure;
            r.m_nVisibility = dlg.m_nVisibility;
            r.m_bUpbeat = dlg.m_bUpbeat;
        }
        return IDOK;
    };
    CKeySigRequest::s_hook = [](CKeySigRequest& r) {
        // The font manager comes from the song, so a request without a song passes null for it.
        CKeySigDialog dlg(r.m_nAccidentals, r.m_nKind, r.m_pSong,
                          r.m_pSong != nullptr ? r.m_pSong->GetFontManager() : nullptr, r.m_pTrack,
                          r.m_bAllowAllStaves != FALSE, r.m_bNaturalCancel != FALSE, r.m_nFirst,
                          r.m_nLast);
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_nAccidentals = dlg.m_key.m_nAccidentals;
        r.m_nKind = dlg.m_key.m_nKind;
        // Staff choice 0 stands for all staves.
        r.m_bAllStaves = dlg.m_nStaffChoice == 0 ? TRUE : FALSE;
        r.m_bNaturalCancel = dlg.m_bNaturalCancel;
        r.m_nFirst = dlg.m_nFirstMeasure;
        r.m_nLast = dlg.m_nLastMeasure;
        return IDOK;
    };
}
