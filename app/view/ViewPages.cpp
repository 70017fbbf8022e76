// The score view's layout and pages: laying the score out for the window (at once through
// the song, or in the background through the repagination worker), which page is current
// and how it changes, page view and window view, the zoom and the ruler-mark spacing.
#include "app/view/QLView.h"
#include "app/view/ViewToolHooks.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/NavigationDlgs.h"
#include "app/view/ZoomDlg.h"
#include "engine/layout/Engrsong.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

using namespace QV;

namespace {

struct LayoutContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};
using LayoutContextPtr = std::unique_ptr<CDurevaDC, LayoutContextDeleter>;

constexpr int kLogicalLimit = 32768;
// The program's layout mode that lifts the 32768-unit limits.
constexpr int kUnlimitedLayoutMode = 2;
// The from measure of a repagination that keeps every page it can.
constexpr int kKeepFromMeasure = 10000;
// The note tool's entry grid (an eighth note) until the editing tools come.
constexpr int kDefaultEntryGrid = 240;
constexpr int kMaxZoomInPercent = 800;
constexpr int kMinZoomOutPercent = 13;
// The palette bars the page view and window view commands leave for the main palette.
constexpr UINT kPageTextPaletteBar = 1609;
constexpr UINT kMainPaletteBar = 1721;
constexpr const char* kNoLayoutSizeMessage = "Cannot determine window or page size.";
constexpr const char* kNoPrinterPageMessage =
    "Page View shows you what the printed page looks like on your printer. The currently "
    "selected printed could not be found.  Please Use the Print Setup command in the File menu "
    "to choose the printer for Page View.";

bool LayoutLimitsApply() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp == nullptr || pApp->m_nOperatingSystemKind != kUnlimitedLayoutMode;
}

void* MainFrameWindow() {
    CTunewrightApp* pApp = GetTheApp();
    CMainFrame* pFrame = pApp != nullptr ? pApp->GetMainFrame() : nullptr;
    return pFrame != nullptr ? static_cast<void*>(pFrame->GetSafeHwnd()) : nullptr;
}

bool IsPlaying() {
    return CQLView::IsSongPlaying() != FALSE;
}

} // namespace

// ---- Re-layout

CDurevaDC* CQLView::PrepareLayout(BOOL bLimitZoom, BOOL* pPageSizeChanged) {
    m_layoutSize = GetLayoutWindowSize();
    if (m_layoutSize.cx == 0 || m_layoutSize.cy == 0) {
        GetUserMessages().SetStatusText(kNoLayoutSizeMessage);
        return nullptr;
    }
    CDurevaDC* pDC = CreateLayoutDurevaDC();
    if (pDC == nullptr)
        return nullptr; // the application has shown the font warning
    // The layout keeps its context: it leaves the list of live contexts.
    ForgetDurevaDC(pDC);
    if (bLimitZoom)
        LimitWindowViewZoom();
    const int nOldWidth = m_pScore->GetPageWidth();
    const int nOldHeight = m_pScore->GetPageHeight();
    SetViewWindows(pDC->UnscaleX(m_layoutSize.cx), pDC->UnscaleY(m_layoutSize.cy));
    *pPageSizeChanged =
        nOldWidth != m_pScore->GetPageWidth() || nOldHeight != m_pScore->GetPageHeight();
    // The staff margin buttons stand in a row or a square for this staff size.
    m_staffControls.ComputeLayout(pDC, GetStaffArrangement());
    return pDC;
}

BOOL CQLView::SetViewWindows(int nWidth, int nHeight) {
    if (LayoutLimitsApply()) {
        nWidth = std::min(nWidth, kLogicalLimit);
        nHeight = std::min(nHeight, kLogicalLimit);
    }
    const BOOL bChanged =
        nWidth != m_pScore->GetPageWidth() || nHeight != m_pScore->GetPageHeight();
    m_pScore->SetPageSize(nWidth, nHeight);
    return bChanged;
}

void CQLView::LimitWindowViewZoom() {
    if (m_bPageView || !LayoutLimitsApply())
        return;
    const SIZE size = GetLayoutWindowSize();
    CDC* pDevice =
        new CDC(new CMetricsDevice(96, 96, std::max<int>(size.cx, 1), std::max<int>(size.cy, 1)));
    LayoutContextPtr dc(QV::CreateDurevaDC(pDevice, GetMusicFontSize(), 64, 0, 0, TRUE));
    if (!dc)
        return;
    const int nWidth = dc->UnscaleX(size.cx);
    const int nHeight = dc->UnscaleY(size.cy);
    const int nLeast = std::max(nHeight * 100 / kLogicalLimit, nWidth * 100 / kLogicalLimit);
    if (m_nZoomPercent < nLeast) {
        m_nZoomPercent = nLeast;
        m_nZoom = nLeast * 64 / 100;
    }
}

BOOL CQLView::KeepsEmptyStavesForControls() const {
    // The staff controls are drawn in window view only; a layout of the rest of the score
    // by the worker keeps what the first screen did.
    return m_staffControls.IsShown() && !m_bPageView && m_bHideEmptyStavesOption ? TRUE : FALSE;
}

namespace {

// The tracks of the song's staves, in the order of its staff arrangement.
std::vector<const CTrack*> ArrangementStaffTracks(CSong* pSong) {
    std::vector<const CTrack*> tracks;
    const CStaffArrangement* pArrangement = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    if (pArrangement == nullptr)
        return tracks;
    POSITION pos = nullptr;
    for (const CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos))
        tracks.push_back(p->GetTrack());
    return tracks;
}

} // namespace

void CQLView::Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition) {
    if (!m_bInitialised || !m_pScore)
        return;
    // The layout rebuilds the systems, and with them the parts a handle drag holds: the
    // drag ends first.
    FinishHandleDrag();
    CSong* pSong = GetSong();
    // The running worker reads the page size and view flag that the preparation sets.
    m_pScore->PauseRepagination();
    BOOL bPageSizeChanged = FALSE;
    FreeLayoutDC();
    m_pLayoutDC = PrepareLayout(TRUE, &bPageSizeChanged);
    if (m_pLayoutDC == nullptr)
        return;
    m_pScore->SetPageView(m_bPageView);
    m_pScore->SetKeepEmptyStaves(KeepsEmptyStavesForControls());
    // The first screen reaches the from measure and the end of the current page, so that
    // the view can stay on the page it shows.
    if (nFromMeasure >= 0)
        pSong->RaiseLayoutHighWaterMark(nFromMeasure);
    if (CPage* pCurrent = GetCurrentPage())
        pSong->RaiseLayoutHighWaterMark(pCurrent->GetLastMeasure());
    CLayoutScoreArgs args;
    args.pViewWindows[0] = MainFrameWindow();
    args.bRelayoutAll = bPageSizeChanged;
    args.nSpaceNumerator = m_pLayoutDC->UnscaleX(m_nRulerSpacing);
    args.nSpaceDenominator = kDefaultEntryGrid;
    // A long song's rest is engraved on the worker in a context of the layout's own: the
    // view frees its own one at the next layout, while the rest may still be owed.
    args.makeOwnContext = [this]() -> CDurevaDC* {
        CDurevaDC* pOwn = CreateLayoutDurevaDC();
        if (pOwn != nullptr)
            ForgetDurevaDC(pOwn);
        return pOwn;
    };
    // At the end of a command a failing pass shows by the engine's error, which the layout
    // starts without (one that had nothing to engrave leaves none); the command's own error
    // comes back when the layout left none.
    std::string commandError;
    const int nCommandError = QV::GetLastError(&commandError);
    if (m_pLayoutFailureKept != nullptr)
        QV::ClearLastError();
    const BOOL bLaidOut = LayOutScore(pSong, m_pScore.get(), m_pLayoutDC, nFlag, args);
    m_staffTracksLaidOut = ArrangementStaffTracks(pSong);
    std::string failure;
    const int nFailure = QV::GetLastError(&failure);
    if (!bLaidOut && m_pLayoutFailureKept != nullptr && !failure.empty() &&
        m_strLayoutFailureTold.empty()) {
        // The end of a command asked for the failure, and the layout before it worked: the
        // document takes the command back and tells the user. (A song that could not be
        // laid out whole before the command keeps its commands, and is told as ever.)
        m_pLayoutFailureKept->bFailed = true;
        m_pLayoutFailureKept->nCode = nFailure;
        m_pLayoutFailureKept->text = failure;
    } else if (!bLaidOut) {
        // The layout entry reports the engine's failure by its answer, with the pages of
        // the measures before the failure laid out: the text goes to the status bar, and
        // the user is told in a message once for each failure in a row.
        if (CTunewrightApp* pApp = GetTheApp()) {
            if (CMainFrame* pFrame = pApp->GetMainFrame())
                pFrame->ShowEngineError();
        }
        std::string text;
        QV::GetLastError(&text);
        if (text != m_strLayoutFailureTold) {
            m_strLayoutFailureTold = text;
            GetUserMessages().MessageBox("Quillora could not lay out the whole score" +
                                             (text.empty() ? std::string(".") : ": " + text) +
                                             "\n\nThe pages laid out before the failure are shown.",
                                         MB_OK | MB_ICONEXCLAMATION);
        }
    } else {
        m_strLayoutFailureTold.clear();
    }
    if (m_pLayoutFailureKept != nullptr && failure.empty())
        QV::SetLastError(nCommandError, commandError.c_str());
    if (m_pScore->GetPageCount() == 0) {
        m_nCurrentPage = -1;
        InvalidateScore(TRUE);
        return;
    }
    const int nSelected = GetSelectionMeasure();
    if (nSelected < 0) {
        ShowPageOfMeasure(m_nCurrentPage);
    } else {
        CPage* pPage = GetCurrentPage();
        if (bKeepPosition || pPage == nullptr || nSelected < pPage->GetFirstMeasure() ||
            nSelected > pPage->GetLastMeasure()) {
            ShowPageOfMeasure(nSelected);
            ShowMeasure(nSelected);
        }
    }
    InvalidateScore(TRUE);
}

void CQLView::Repaginate(BOOL bKeepFrom) {
    if (!m_pScore)
        return;
    // The layout rebuilds the systems, and with them the parts a handle drag holds: the
    // drag ends first.
    FinishHandleDrag();
    // The running worker reads the page size and view flag that the preparation sets.
    m_pScore->PauseRepagination();
    LimitWindowViewZoom();
    BOOL bPageSizeChanged = FALSE;
    FreeLayoutDC();
    CDurevaDC* pDC = PrepareLayout(FALSE, &bPageSizeChanged);
    if (pDC == nullptr)
        return;
    int nFrom = kKeepFromMeasure;
    CPage* pCurrent = GetCurrentPage();
    if (!bKeepFrom && pCurrent != nullptr)
        nFrom = pCurrent->GetLastMeasure();
    const int nCurrentMeasure = m_nCurrentPage;
    m_pScore->SetPageView(m_bPageView);
    m_pScore->SetKeepEmptyStaves(KeepsEmptyStavesForControls());
    // The worker owns the context from here on.
    StartRepagination(m_pScore.get(), pDC, m_bPageView, 0, 0, bPageSizeChanged, nFrom,
                      MainFrameWindow(), pDC->UnscaleX(m_nRulerSpacing), kDefaultEntryGrid, 0, 0, 0,
                      0);
    if (m_pScore->GetPageCount() == 0) {
        m_nCurrentPage = -1;
        InvalidateScore(TRUE);
        return;
    }
    CPage* pPage = GetCurrentPage();
    if (pPage != nullptr && nCurrentMeasure >= pPage->GetFirstMeasure() &&
        nCurrentMeasure <= pPage->GetLastMeasure())
        ShowMeasure(-1);
    else
        ShowPageOfMeasure(nCurrentMeasure);
    InvalidateScore(TRUE);
}

void CQLView::OnSizeChanged(BOOL bCheckSameSize) {
    if (!m_pScore)
        return;
    m_pScore->PauseRepagination();
    if (m_bHandleDragRunning) {
        m_bRelayoutOwed = TRUE;
        return;
    }
    const int nCentre = GetCentreMeasure();
    const SIZE size = GetLayoutWindowSize();
    if (size.cx == 0 || size.cy == 0) {
        // A window on its way to its size (tiled, restored, minimised): nothing to lay out
        // and nothing wrong; the next size lays it out.
        return;
    }
    if (bCheckSameSize && size.cx == m_layoutSize.cx && size.cy == m_layoutSize.cy) {
        ShowMeasure(nCentre);
        return;
    }
    GetSong()->InvalidateLayout(nullptr);
    m_layoutSize = size;
    Repaginate(FALSE);
    CPage* pPage = GetCurrentPage();
    if (pPage != nullptr &&
        (nCentre < pPage->GetFirstMeasure() || nCentre > pPage->GetLastMeasure()))
        ShowMeasure(nCentre); // not on the page: its top-left
    InvalidateScore(TRUE);
}

void CQLView::ReengraveAll() {
    if (!m_pScore)
        return;
    m_pScore->WaitForRepaginationPause();
    GetSong()->InvalidateAllTrackMeasures(true, nullptr);
    Relayout(-1, 0, 0);
}

void CQLView::RefreshAfterUndo(BOOL) {
    if (!m_pScore)
        return;
    // The layout rebuilds the systems, and with them the parts a handle drag holds: the
    // drag ends first.
    FinishHandleDrag();
    // The tracks' muting is not undone: it follows the staves' flags as they now are.
    SyncMutingWithStaves();
    m_pScore->PauseRepagination();
    CSong* pSong = GetSong();
    const int nChanged = pSong->GetFirstChangedMeasure();
    // A staff came back or went: the top staff of the systems may be another, and the
    // conductor's marks it shows (tempo marks, chord names) go to the new one.
    const bool bStavesChanged = ArrangementStaffTracks(pSong) != m_staffTracksLaidOut;
    if (bStavesChanged)
        pSong->GetConductor()->SetAllMeasuresNeedEngraving();
    // The viewed range changed back: the pages begin at another measure, all go.
    CPage* pFirstPage = m_pScore->GetPageCount() > 0 ? m_pScore->GetPage(0) : nullptr;
    if (pFirstPage != nullptr &&
        (bStavesChanged || pFirstPage->GetFirstMeasure() != pSong->GetViewRangeFirstMeasure())) {
        pSong->InvalidateAllTrackMeasures(true, nullptr);
        m_cursor.Forget(nullptr);
        InvalidateScore(TRUE);
        m_pScore->DeletePages(0, FALSE, FALSE, 0);
    } else if (CPage* pPage = m_pScore->FindPageForMeasure(nChanged)) {
        if (nChanged >= pPage->GetFirstMeasure() && nChanged <= pPage->GetLastMeasure()) {
            pSong->InvalidateAllTrackMeasures(true, nullptr);
            // The pages from there on go; nothing may point at them any more.
            m_cursor.Forget(nullptr);
            InvalidateScore(TRUE);
            m_pScore->DeletePages(pPage->GetIndex(), FALSE, FALSE, 0);
        }
    }
    Relayout(nChanged, 1, 0);
    ReapplyUndoSelection(kReapplyAfterLayout);
    // The tools follow the selection that came back (in select mode the menu bar shows its
    // tool's menu); nothing is played.
    if (ViewToolHooks().onSelectionMade)
        ViewToolHooks().onSelectionMade(this, FALSE);
}

int CQLView::GetCentreMeasure() {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr)
        return -1;
    LayoutContextPtr dc(CreateDurevaDC());
    if (!dc)
        return pPage->GetFirstMeasure();
    const SIZE client = GetClientSize();
    const POINT pos = GetScrollPositions();
    const int x = dc->UnscaleX(pos.x + client.cx / 2);
    const int y = dc->UnscaleY(pos.y + client.cy / 2);
    // The last system that starts above the centre, or the first.
    CSystem* pSystem = pPage->GetFirstSystem();
    for (int i = 1; i < pPage->GetSystemCount(); ++i) {
        CSystem* p = pPage->GetSystem(i);
        if (p->GetAbsoluteRect(dc.get()).top <= y)
            pSystem = p;
    }
    if (pSystem == nullptr)
        return pPage->GetFirstMeasure();
    const int nFirst = pSystem->GetFirstMeasure();
    const int nCount = pSystem->GetMeasureCount();
    for (int m = nFirst; m < nFirst + nCount; ++m) {
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
        if (pColumn != nullptr && x < pColumn->GetAbsoluteRect(dc.get()).right)
            return m;
    }
    return nCount > 0 ? nFirst + nCount - 1 : nFirst;
}

// ---- Pages

BOOL CQLView::GoToPage(int nPage, BOOL bScrollToTop, BOOL bDeferred) {
    if (!m_pScore)
        return FALSE;
    if (bDeferred) {
        m_pScore->WaitForRepaginationPause();
        PostMessage(WM_DEFERRED_GO_TO_PAGE, static_cast<WPARAM>(nPage),
                    static_cast<LPARAM>(bScrollToTop));
        return TRUE;
    }
    m_pScore->ClearSelection(FALSE);
    const int nCount = m_pScore->GetPageCount();
    if (nCount == 0) {
        m_nCurrentPage = -1;
        return FALSE;
    }
    CPage* pPage = m_pScore->GetPage(std::clamp(nPage, 0, nCount - 1));
    if (pPage == nullptr || pPage->IsNew())
        return FALSE; // not laid out yet
    m_nCurrentPage = pPage->GetFirstMeasure();
    if (bScrollToTop)
        ScrollToLogical(0, 0, nullptr);
    else
        ShowMeasure(-1);
    InvalidateScore(TRUE);
    return TRUE;
}

namespace {

// The track whose staff a page turn keeps at its height: the first selected object's.
CTrack* StaffToKeep(CScore* pScore) {
    CNotation* pFirst = pScore->GetFirstSelected();
    return pFirst != nullptr ? pFirst->GetStaffContext() : nullptr;
}

} // namespace

void CQLView::NextPage() {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || pPage->GetIndex() + 1 >= m_pScore->GetPageCount())
        return;
    // The kept staff and its height on the screen, when the page's first system has it.
    CTrack* pTrack = StaffToKeep(m_pScore.get());
    int nStaffScreenY = 0;
    bool bKeepStaff = false;
    if (pTrack != nullptr && pPage->GetFirstSystem() != nullptr) {
        if (CStaff* pStaff = pPage->GetFirstSystem()->FindStaffForTrack(pTrack)) {
            LayoutContextPtr dc(CreateDurevaDC());
            if (dc) {
                nStaffScreenY =
                    dc->ScaleY(pStaff->GetAbsoluteRect(dc.get()).top) - GetScrollPositions().y;
                bKeepStaff = true;
            }
        }
    }
    const int nScrollX = GetScrollPositions().x;
    if (!GoToPage(pPage->GetIndex() + 1, FALSE, FALSE))
        return;
    PauseFollowing();
    LayoutContextPtr dc(CreateDurevaDC());
    if (!dc)
        return;
    CPage* pNew = GetCurrentPage();
    SetupScrollBars(dc.get(), pNew, dc->UnscaleX(nScrollX), 0);
    CSystem* pSystem = pNew->GetFirstSystem();
    if (bKeepStaff && pSystem != nullptr) {
        const RECT system = pSystem->GetAbsoluteRect(dc.get());
        const SIZE client = GetClientSize();
        const POINT pos = GetScrollPositions();
        const int top = dc->ScaleY(system.top) - pos.y;
        const int bottom = dc->ScaleY(system.bottom) - pos.y;
        if (top < 0 || bottom > client.cy) {
            int y = dc->UnscaleY(pos.y);
            if (bottom - top <= client.cy) {
                y = system.top;
            } else if (CStaff* pStaff = pSystem->FindStaffForTrack(pTrack)) {
                const int staffY = dc->ScaleY(pStaff->GetAbsoluteRect(dc.get()).top);
                y = dc->UnscaleY(std::max(0, staffY - nStaffScreenY));
            }
            SetupScrollBars(dc.get(), pNew, dc->UnscaleX(pos.x), y);
        }
    }
    dc.reset();
    InvalidateScore(TRUE);
}

void CQLView::PreviousPage() {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || pPage->GetIndex() < 1)
        return;
    const int nScrollX = GetScrollPositions().x;
    if (!GoToPage(pPage->GetIndex() - 1, FALSE, FALSE))
        return;
    PauseFollowing();
    if (CPage* pNew = GetCurrentPage()) {
        LayoutContextPtr dc(CreateDurevaDC());
        if (dc)
            SetupScrollBars(dc.get(), pNew, dc->UnscaleX(nScrollX), 0);
    }
    InvalidateScore(TRUE);
}

void CQLView::ShowPageOfMeasure(int nMeasure) {
    if (!m_pScore || m_pScore->GetPageCount() == 0)
        return;
    nMeasure = std::min(nMeasure, m_pScore->GetLastLaidOutMeasure());
    CPage* pPage = m_pScore->FindPageForMeasure(nMeasure);
    if (pPage == nullptr)
        return;
    m_nCurrentPage = pPage->GetFirstMeasure();
    ShowMeasure(-1);
}

int CQLView::GetFirstPageNumber() const {
    if (!m_bPageView || !m_pScore)
        return 1;
    int nFirst = 1;
    int nLast = 0;
    m_pScore->GetPageNumberRange(nFirst, nLast);
    return nFirst;
}

// ---- Page view and window view

void CQLView::SwitchToPageView(BOOL bClearMarks) {
    // The layout rebuilds the systems, and with them the parts a handle drag holds: the
    // drag ends first.
    FinishHandleDrag();
    const BOOL bWasPageView = m_bPageView;
    m_bPageView = TRUE;
    if (!m_pScore || GetStaffArrangement() == nullptr)
        return;
    const SIZE page = GetLayoutWindowSize();
    if (page.cx == 0 && page.cy == 0) {
        GetUserMessages().MessageBox(kNoPrinterPageMessage, MB_OK | MB_ICONEXCLAMATION);
        m_bPageView = FALSE;
        return;
    }
    m_layoutSize = page;
    if (!bWasPageView) {
        GetSong()->InvalidateAllTrackMeasures(true, nullptr);
        Relayout(-1, FALSE, TRUE);
    } else if (bClearMarks) {
        m_pScore->ClearMeasureMarks();
    }
}

BOOL CQLView::LeaveLayoutPalette() {
    const CViewToolHooks& hooks = ViewToolHooks();
    const UINT nPalette = hooks.currentPalette ? hooks.currentPalette(this) : 0;
    if (!m_bLayoutMarkMode && nPalette != kPageTextPaletteBar)
        return FALSE;
    if (m_pScore)
        m_pScore->ClearSelection(FALSE);
    if (hooks.switchPalette)
        hooks.switchPalette(this, kMainPaletteBar);
    return TRUE;
}

void CQLView::SwitchToWindowView() {
    // The layout rebuilds the systems, and with them the parts a handle drag holds: the
    // drag ends first.
    FinishHandleDrag();
    m_bPageView = FALSE;
    if (!m_pScore)
        return;
    // The running worker reads the layout marks that the invalidation clears.
    m_pScore->PauseRepagination();
    m_layoutSize = GetLayoutWindowSize();
    GetSong()->InvalidateLayout(nullptr);
    Repaginate(FALSE);
}

// ---- Zoom and ruler spacing

void CQLView::LayOutAroundCentre(int nCentreMeasure, BOOL bTakeFocus) {
    if (!m_bPageView && m_pScore) {
        m_pScore->PauseRepagination();
        GetSong()->InvalidateLayout(nullptr);
        Repaginate(FALSE);
    }
    ShowMeasure(nCentreMeasure);
    InvalidateScore(TRUE);
    if (bTakeFocus)
        setFocus();
}

void CQLView::SetZoomPercent(int nPercent) {
    const int nCentre = GetCentreMeasure();
    m_nZoomPercent = nPercent;
    m_nZoom = nPercent * 64 / 100;
    LayOutAroundCentre(nCentre, FALSE);
}

void CQLView::OnZoom(UINT nID) {
    int nPercent = m_nZoomPercent;
    switch (nID) {
    case ID_VIEW_ZOOM_IN:
    case ID_VIEW_ZOOM_IN_KEY:
        nPercent = nPercent * 5 / 4;
        break;
    case ID_VIEW_ZOOM_OUT:
    case ID_VIEW_ZOOM_OUT_KEY:
        nPercent = nPercent * 8 / 10;
        break;
    default:
        nPercent = 100;
        break;
    }
    const int nCentre = GetCentreMeasure();
    m_nZoomPercent = nPercent;
    m_nZoom = nPercent * 64 / 100;
    LayOutAroundCentre(nCentre, nID != ID_VIEW_NO_ZOOM);
}

void CQLView::OnZoomPercentage() {
    CZoomDlg dialog(this);
    dialog.m_nZoomPercentage = m_nZoomPercent;
    if (dialog.exec() == QDialog::Accepted)
        SetZoomPercent(dialog.m_nZoomPercentage);
}

void CQLView::OnRulerSpacing(UINT nID) {
    if (m_bPageView)
        return;
    int nSpacing = m_nRulerSpacing;
    switch (nID) {
    case ID_RULER_SPACING_INCREASE:
        ++nSpacing;
        break;
    case ID_RULER_SPACING_DECREASE:
        if (nSpacing == 0)
            return;
        --nSpacing;
        break;
    case ID_RULER_SPACING_DEFAULT:
        if (nSpacing == 0)
            return;
        nSpacing = 0;
        break;
    default: {
        CStretchRulerRequest dialog(m_nRulerSpacing);
        if (dialog.DoModal() != IDOK)
            return;
        nSpacing = std::max(0, dialog.m_nSpacing);
        break;
    }
    }
    const int nCentre = GetCentreMeasure();
    m_nRulerSpacing = nSpacing;
    LayOutAroundCentre(nCentre, TRUE);
    char text[80];
    std::snprintf(text, sizeof text, "Stretch set to minimum of %i pixels per ruler mark",
                  m_nRulerSpacing);
    GetUserMessages().SetStatusText(text);
}

// ---- Go to page and measure

void CQLView::GoToMeasureAfterCommand(const CLocation& location) {
    if (GetCurrentPage() == nullptr)
        return;
    if (!IsPlaying()) {
        m_playbackPosition = location;
        m_cursor.SetLocation(location);
    } else {
        PauseFollowing();
    }
    InvalidateScore(TRUE);
}

void CQLView::OnGoToPage() {
    if (!m_pScore)
        return;
    CGoToPageRequest dialog(m_pScore.get());
    if (dialog.DoModal() != IDOK)
        return;
    const int nPage = std::min(dialog.m_nPage, m_pScore->GetPageCount());
    if (!GoToPage(nPage - 1, TRUE, FALSE))
        return;
    if (CPage* pPage = GetCurrentPage())
        GoToMeasureAfterCommand(CLocation(pPage->GetFirstMeasure(), 0));
}

BOOL CQLView::GoToPageOfMeasure(int nMeasure) {
    CPage* pPage = m_pScore->FindPageForMeasure(nMeasure);
    if (pPage == nullptr || nMeasure < pPage->GetFirstMeasure() ||
        nMeasure > pPage->GetLastMeasure())
        return FALSE;
    return GoToPage(pPage->GetIndex(), FALSE, FALSE);
}

void CQLView::OnGoToMeasure() {
    if (!m_pScore)
        return;
    CGoToMeasureRequest dialog(GetSong());
    if (dialog.DoModal() != IDOK)
        return;
    const int nMeasure = dialog.m_nMeasure - GetSong()->GetFirstMeasureNumber();
    if (GoToPageOfMeasure(nMeasure))
        GoToMeasureAfterCommand(CLocation(nMeasure, 0));
}

void CQLView::OnGoToRehearsalMark() {
    if (!m_pScore)
        return;
    CGoToRehearsalMarkRequest dialog(m_pScore.get());
    if (dialog.DoModal() != IDOK)
        return;
    if (GoToPageOfMeasure(dialog.m_location.m_nMeasure))
        GoToMeasureAfterCommand(dialog.m_location);
}

void CQLView::OnGoToMenu() {
    if (!m_pScore)
        return;
    QMenu menu(this);
    auto add = [&](const char* pszText, UINT nCommand, std::function<void()> action) {
        QAction* pAction = menu.addAction(QString::fromLatin1(pszText));
        if (nCommand != 0) {
            CCmdUI ui(nCommand);
            if (DispatchOwnCommand(nCommand, CmdCode::UpdateUI, &ui) && ui.m_enabled)
                pAction->setEnabled(*ui.m_enabled != FALSE);
        }
        QObject::connect(pAction, &QAction::triggered, this, std::move(action));
    };
    add("&First page\tCtrl + Home", 0, [this] {
        if (GoToPage(0, TRUE, FALSE))
            PauseFollowing();
    });
    add("&Next page\tPage Down", ID_VIEW_NEXT_PAGE, [this] { NextPage(); });
    add("P&revious page\tPage Up", ID_VIEW_PREVIOUS_PAGE, [this] { PreviousPage(); });
    add("&Last page\tCtrl + End", 0, [this] {
        if (GoToPage(m_pScore->GetPageCount() - 1, TRUE, FALSE))
            PauseFollowing();
    });
    menu.addSeparator();
    add("&Go to page number...\tqgp", 0, [this] { OnGoToPage(); });
    add("&Go to measure number...\tqgm", 0, [this] { OnGoToMeasure(); });
    add("Go to rehearsal mark...\tqgr", 0, [this] { OnGoToRehearsalMark(); });
    const SIZE client = GetClientSize();
    menu.exec(mapToGlobal(QPoint(client.cx / 3, client.cy / 3)));
}

// ---- Commands

void CQLView::RegisterPageCommands() {
    OnCommand(ID_VIEW_NEXT_PAGE, [this] { NextPage(); });
    OnUpdateCommandUI(ID_VIEW_NEXT_PAGE, [this](CCmdUI* pCmdUI) {
        CPage* pPage = GetCurrentPage();
        pCmdUI->Enable(pPage != nullptr && pPage->GetIndex() + 1 < m_pScore->GetPageCount());
    });
    OnCommand(ID_VIEW_PREVIOUS_PAGE, [this] { PreviousPage(); });
    OnUpdateCommandUI(ID_VIEW_PREVIOUS_PAGE, [this](CCmdUI* pCmdUI) {
        CPage* pPage = GetCurrentPage();
        pCmdUI->Enable(pPage != nullptr && pPage->GetIndex() >= 1);
    });
    OnCommand(ID_VIEW_GO_TO_PAGE, [this] { OnGoToPage(); });
    OnCommand(ID_VIEW_GO_TO_MEASURE, [this] { OnGoToMeasure(); });
    OnCommand(ID_VIEW_GO_TO_REHEARSAL_MARK, [this] { OnGoToRehearsalMark(); });
    OnCommand(ID_VIEW_GO_TO_MENU, [this] { OnGoToMenu(); });
    // A command whose dialog is not there yet is disabled, never silent.
    OnUpdateCommandUI(ID_VIEW_GO_TO_PAGE,
                      [](CCmdUI* pCmdUI) { pCmdUI->Enable(CGoToPageRequest::IsAvailable()); });
    OnUpdateCommandUI(ID_VIEW_GO_TO_MEASURE,
                      [](CCmdUI* pCmdUI) { pCmdUI->Enable(CGoToMeasureRequest::IsAvailable()); });
    OnUpdateCommandUI(ID_VIEW_GO_TO_REHEARSAL_MARK, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(CGoToRehearsalMarkRequest::IsAvailable());
    });
    OnUpdateCommandUI(ID_RULER_SPACING_SPECIFY,
                      [](CCmdUI* pCmdUI) { pCmdUI->Enable(CStretchRulerRequest::IsAvailable()); });

    // The ornament tool asks for a new layout; the palettes changed the layout marks.
    OnMessage(WM_REPAGINATE_VIEW, [this](WPARAM, LPARAM) {
        if (m_pScore) {
            m_pScore->PauseRepagination();
            GetSong()->InvalidateLayout(nullptr);
            Repaginate(FALSE);
        }
        return LRESULT{0};
    });
    OnMessage(WM_PALETTE_CHANGED, [this](WPARAM, LPARAM) {
        OnPaletteChanged();
        return LRESULT{0};
    });
    OnMessage(WM_SWITCH_TO_WINDOW_VIEW, [this](WPARAM, LPARAM) {
        if (m_bPageView)
            SwitchToWindowView();
        return LRESULT{0};
    });

    OnCommand(ID_VIEW_PAGE_VIEW, [this] {
        if (!IsPlaying())
            SwitchToPageView(LeaveLayoutPalette());
    });
    OnUpdateCommandUI(ID_VIEW_PAGE_VIEW,
                      [this](CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bPageView ? 1 : 0); });
    OnCommand(ID_VIEW_WINDOW_VIEW, [this] {
        if (IsPlaying())
            return;
        LeaveLayoutPalette();
        SwitchToWindowView();
    });
    OnUpdateCommandUI(ID_VIEW_WINDOW_VIEW,
                      [this](CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bPageView ? 0 : 1); });
    OnCommand(ID_VIEW_TOGGLE_PAGE_VIEW, [this] {
        if (IsPlaying())
            return;
        const BOOL bLeft = LeaveLayoutPalette();
        if (m_bPageView)
            SwitchToWindowView();
        else
            SwitchToPageView(bLeft);
    });
    OnUpdateCommandUI(ID_VIEW_TOGGLE_PAGE_VIEW, [this](CCmdUI* pCmdUI) {
        pCmdUI->SetCheck(m_bPageView ? 1 : 0);
        pCmdUI->Enable(!IsPlaying());
    });

    for (UINT nID : {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_IN_KEY}) {
        OnCommand(nID, [this, nID] { OnZoom(nID); });
        OnUpdateCommandUI(
            nID, [this](CCmdUI* pCmdUI) { pCmdUI->Enable(m_nZoomPercent < kMaxZoomInPercent); });
    }
    for (UINT nID : {ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_OUT_KEY}) {
        OnCommand(nID, [this, nID] { OnZoom(nID); });
        OnUpdateCommandUI(
            nID, [this](CCmdUI* pCmdUI) { pCmdUI->Enable(m_nZoomPercent >= kMinZoomOutPercent); });
    }
    OnCommand(ID_VIEW_NO_ZOOM, [this] { OnZoom(ID_VIEW_NO_ZOOM); });
    OnCommand(ID_VIEW_ZOOM_PERCENTAGE, [this] { OnZoomPercentage(); });

    OnCommandRange(ID_RULER_SPACING_INCREASE, ID_RULER_SPACING_SPECIFY,
                   [this](UINT nID) { OnRulerSpacing(nID); });
    OnUpdateCommandUI(ID_RULER_SPACING_DECREASE,
                      [this](CCmdUI* pCmdUI) { pCmdUI->Enable(m_nRulerSpacing >= 1); });
}

// ---- Page texts in window view

namespace {

// Device pixels of the desk shown above the paper in page view.
constexpr int kDeskAbovePaper = 12;

} // namespace

int CQLView::RoomAbovePage(CDurevaDC* pDC, CPage* pPage) const {
    // Page view shows the whole sheet, its top margin with its texts included, with a strip
    // of the desk above its top edge.
    if (m_bPageView)
        return kDeskAbovePaper;
    if (pDC == nullptr || pPage == nullptr || !m_pScore)
        return 0;
    // The title and the other texts over the first system stand in the page's top margin;
    // a window's page may start lower than they reach, and the window then shows them
    // above it.
    const POINT offset = pPage->GetOffset();
    int nTop = 0;
    pPage->ListPageTexts([&](CNotation* p) {
        auto* pText = dynamic_cast<CPageText*>(p);
        if (pText == nullptr || pText->IsHidden() ||
            !CPageText::PageShows(pPage, pText->GetPageTextEngrave()))
            return;
        std::string text;
        pText->GetExpandedText(text);
        if (text.empty())
            return;
        nTop = std::min<int>(nTop, pText->GetLocalRect(pDC, FALSE).top + offset.y);
    });
    return nTop < 0 ? pDC->ScaleY(-nTop) + kRoomAbovePageTexts : 0;
}
