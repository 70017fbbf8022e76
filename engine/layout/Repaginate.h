// The repagination worker: it breaks the measures of the current staff arrangement into
// systems that fit the page's width, stacks the systems on pages that fit the page's
// height, honours the user's breaks and keeps, reuses every page and system of the
// previous layout that has not changed, and runs on its own thread so that the view can
// show the first screen while the rest of the score is laid out.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <vector>

namespace QV {

class CBlockRegion;
class CDurevaDC;
class CPage;
class CScore;
class CSong;
class CStaffArrangement;
class CSystem;
class CVerticalMeasure;

// What a starter hands to the worker (15 fields). The worker owns and frees the block.
struct CRepaginateParams {
    CScore* pScore = nullptr;                  // 1 the view's score
    CStaffArrangement* pArrangement = nullptr; // 2 the song's current arrangement
    CDurevaDC* pDC = nullptr;                  // 3 the worker's drawing context
    HDC hDC = nullptr;                         // 4 its device context, detached by the starter
    BOOL bPageView = FALSE;                    // 5 pages (breaks, page height) or continuous
    int nPrintSelectionA = 0;                  // 6, 7 handed to each new page
    int nPrintSelectionB = 0;
    BOOL bRelayoutAll = FALSE;     // 8 no old page is reused
    void* pNotifyWindow = nullptr; // 9 receives WM_REPAGINATION_DONE
    int nBaseIndent = 0;           // 10 left indent of every system
    int nFirstOnPageIndent = 0;    // 11 added for a page's first system
    int nFirstOfSongIndent = 0;    // 12 added for the system of measure 0
    int nStaffLayoutValue = 0;     // 13 handed to each system's staff layout
    int nSpaceNumerator = 0;       // 14 minimum space per tick (0 in page view)
    int nSpaceDenominator = 1;     // 15
    // Not a field of the block's record: whether the worker deletes the drawing context
    // (the song's layout entry lends its caller's).
    BOOL bOwnsDC = TRUE;
    // Nor is this: the measure this run's first screen reaches, taken by the starter from
    // the song's first-screen measure.
    int nFirstScreenMeasure = 0;
};

// The starter: raises the song's first-screen measure, pauses a running worker, marks the
// pages incomplete, lets the locators forget their objects, fills the block and starts the
// worker, then waits until the first screen is laid out. The drawing context is the one
// made for the worker: the worker owns it from here on, also when no thread could start.
// Answers FALSE when no worker could be started (the starter does not wait then).
BOOL StartRepagination(CScore* pScore, CDurevaDC* pDC, BOOL bPageView, int nPrintSelectionA,
                       int nPrintSelectionB, BOOL bRelayoutAll, int nFirstScreenMeasure,
                       void* pNotifyWindow, int nSpaceNumerator, int nSpaceDenominator,
                       int nBaseIndent, int nFirstOnPageIndent, int nFirstOfSongIndent,
                       int nStaffLayoutValue);

// Starts the worker thread with a filled block; on FALSE the block is freed and the
// started event set, so nobody waits for a thread that never ran.
BOOL StartRepaginationThread(CRepaginateParams* pParams);

// The thread's body: attaches the device context, runs the score's repagination, frees
// the drawing context and the block. Every way out releases the starter and signals done.
void RepaginateThreadProc(CRepaginateParams* pParams);

// One run of the worker over the score with the starter's block: the old layout moves to
// a scratch score, pages are laid out (or reused) from the score's first measure until the
// last or a cancel, and the report is stored.
void Repaginate(CScore* pScore, CRepaginateParams* pParams);

// The page margins the worker lays out within, in layout units.
struct CRepageMargins {
    int nFirstTop = 0;
    int nTop = 0;
    int nBottom = 0;
    int nLeft = 0;
    int nRight = 0;
    int nGutter = 0;
    BOOL bMirror = FALSE;
};

// Margins that together take more than half the page's width (left, right and gutter) or
// height (the taller top and the bottom) shrink in proportion to half of it.
void KeepPageRoom(const CScore* pScore, CRepageMargins& margins);

// The steps of the layout that the worker calls and that live elsewhere: horizontal
// spacing, staff stacking, spanning-object parts, adjustment barlines and page texts.
// Tests install doubles (one that can be slowed or made to fail on purpose).
class CLayoutSteps {
public:
    virtual ~CLayoutSteps() = default;

    // The margins of the score's pages (outside the page loop).
    virtual void GetMargins(CScore* pScore, CDurevaDC* pDC, CRepageMargins& margins);
    // Lays out one measure column; answers its natural width.
    virtual int StackHorizontally(CVerticalMeasure* pColumn, CDurevaDC* pDC, int nPercent,
                                  int nNumerator, int nDenominator);
    // Spreads the system's measures over the width.
    virtual void JustifyHorizontally(CSystem* pSystem, CDurevaDC* pDC, int nWidth, BOOL bLast,
                                     int nNumerator, int nDenominator);
    // Gives the staves of a new system their band bases.
    virtual void NumberStaves(CSystem* pSystem);
    // The staves' extents, their cell rows and their stacking within the system.
    virtual void StackStaves(CSystem* pSystem, CDurevaDC* pDC, int nStaffLayoutValue);
    // Parts of spanning objects continued from the previous system or begun earlier, and
    // the objects attached to the system's measures.
    virtual void ContinueSpanningObjects(CSystem* pSystem, CSystem* pPrevious, CDurevaDC* pDC);
    virtual void CreateAttachedObjects(CSystem* pSystem, CDurevaDC* pDC);
    // The system's adjustment barlines.
    virtual void UpdateAdjustmentBarlines(CSystem* pSystem, CDurevaDC* pDC);
    // The page's page texts.
    virtual void RebuildPageTexts(CPage* pPage, CDurevaDC* pDC);
    // The widest long and the widest short instrument name of the arrangement's shown
    // staves, in the instrument-name font (0 without a measuring context).
    virtual void GetNameWidths(CSong* pSong, CStaffArrangement* pArrangement, CDurevaDC* pDC,
                               int& nLong, int& nShort);
    // Whether the arrangement places its staves at fixed heights (each system the shown
    // staves' fixed heights, the systems the arrangement's system spacing apart). The
    // arrangement's record keeps no such switch: the default answers no.
    virtual BOOL UsesFixedStaffPositions(CStaffArrangement*) { return FALSE; }
};

CLayoutSteps& GetLayoutSteps();
// Installs steps (null: the default again); answers the ones installed before.
CLayoutSteps* SetLayoutSteps(CLayoutSteps* pSteps);

// What one run of the worker did (for the view and for tests): pages reused whole,
// systems reused whole.
struct CRepaginationReport {
    int nPagesReused = 0;
    int nSystemsReused = 0;
    BOOL bCancelled = FALSE;
    BOOL bFailed = FALSE;
};
// The report of the score's last finished run.
CRepaginationReport GetLastRepaginationReport(const CScore* pScore);

// ---- The page and system layout (called by the worker)

struct CLayoutRun;

// Lays out one page from measure m; answers the page's measure count.
void LayOutPage(CLayoutRun& run, CPage* pPage, int nPageIndex, int m, BOOL bPartial);

// Fills a system from measure m to at most the last measure; forced filling takes every
// measure to the last.
void FillSystem(CLayoutRun& run, CSystem* pSystem, int m, int nLast, BOOL bForced, int nWidth,
                int nIndent, CSystem* pPrevious, BOOL bFirstOnPage);

// The barlines of a measure column as it joins a system: the opening barline of the
// system's first measure, the start-repeat barline after a first measure's leading
// objects, and the barline closing the measure with the conductor's kind and repeat dots.
void UpdateMeasureBarlines(CLayoutRun& run, CVerticalMeasure* pColumn, BOOL bFirstInSystem);
// The barline closing the system's last measure shows no start-repeat dots: the repeat
// opens the next system.
void SetSystemEndBarline(CSystem* pSystem);

// Hides the staves of the system that hold nothing, when the song asks for it.
void HideEmptyStaves(CLayoutRun& run, CSystem* pSystem, BOOL bFirstOnPage);

// Reshapes the slurs of the page's measures whose records come from files before the
// slurs kept their own control points.
void ConvertOldSlurs(CPage* pPage);

} // namespace QV
