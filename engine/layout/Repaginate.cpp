#include "engine/layout/Repaginate.h"

#include "engine/layout/OwedEngraving.h"
#include "engine/layout/Stckhorz.h"

#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/sync/Sync.h"
#include "Undo/src/Undotrns.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <map>
#include <mutex>

namespace QV {

// Assertions of the worker report the worker's own source name.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/layout/Repage.cpp"
#define REPAGE_ASSERT(cond) QV_ASSERT(cond)

namespace {

// Holds the score's lock once the page is not being drawn (a drawing marks it under the
// lock), so that what the worker changes of the page under the lock no drawing reads.
std::unique_lock<CCriticalSection> LockWhileNotDrawn(CScore* pScore, CPage* pPage) {
    for (;;) {
        std::unique_lock<CCriticalSection> lock(*pScore->GetLock());
        if (pScore->GetNotDrawingEvent().Wait(0) || !pPage->IsLocked()) {
            return lock;
        }
        lock.unlock();
        pScore->GetNotDrawingEvent().Wait(INFINITE);
    }
}

std::atomic<CLayoutSteps*> g_pSteps{nullptr};
CLayoutSteps g_defaultSteps;

std::mutex g_reportMutex;
std::map<const CScore*, CRepaginationReport> g_reports;

void StoreReport(const CScore* pScore, const CRepaginationReport& report) {
    std::lock_guard<std::mutex> guard(g_reportMutex);
    g_reports[pScore] = report;
}

// The nominal width of a slice while a column has not been stacked by the spacing.
constexpr int kUnstackedSliceWidth = 201;
// The height of a staff's five lines.
constexpr int kStaffLinesHeight = 256;

} // namespace

CLayoutSteps& GetLayoutSteps() {
    CLayoutSteps* p = g_pSteps.load();
    return p != nullptr ? *p : g_defaultSteps;
}

CLayoutSteps* SetLayoutSteps(CLayoutSteps* pSteps) {
    return g_pSteps.exchange(pSteps);
}

CRepaginationReport GetLastRepaginationReport(const CScore* pScore) {
    std::lock_guard<std::mutex> guard(g_reportMutex);
    auto it = g_reports.find(pScore);
    return it != g_reports.end() ? it->second : CRepaginationReport{};
}

// ---- The steps' defaults

namespace {

// Lengths that together leave the page no room are shrunk in proportion to half the page;
// any that leave some room stay as they are (a part may keep only a strip for its music).
void ShrinkToHalf(int nPage, std::initializer_list<int*> lengths) {
    long long nSum = 0;
    for (int* p : lengths) {
        *p = std::max(*p, 0);
        nSum += *p;
    }
    const long long nRoom = std::max(nPage, 0) / 2;
    if (nSum < std::max(nPage, 0)) {
        return;
    }
    for (int* p : lengths) {
        *p = static_cast<int>(*p * nRoom / nSum);
    }
}

} // namespace

// Margins that leave the page no room for music (more than the page, from a mistaken
// setting or another paper) give way: the music keeps at least half the page each way.
void KeepPageRoom(const CScore* pScore, CRepageMargins& margins) {
    ShrinkToHalf(pScore->GetPageWidth(), {&margins.nLeft, &margins.nRight, &margins.nGutter});
    int nTop = std::max(margins.nFirstTop, margins.nTop);
    const int nFirstTop = margins.nFirstTop;
    const int nOtherTop = margins.nTop;
    const int nWas = nTop;
    ShrinkToHalf(pScore->GetPageHeight(), {&nTop, &margins.nBottom});
    if (nTop != nWas && nWas > 0) {
        margins.nFirstTop = static_cast<int>(static_cast<long long>(nFirstTop) * nTop / nWas);
        margins.nTop = static_cast<int>(static_cast<long long>(nOtherTop) * nTop / nWas);
    }
}

void CLayoutSteps::GetMargins(CScore* pScore, CDurevaDC* pDC, CRepageMargins& margins) {
    margins = CRepageMargins{};
    if (pDC == nullptr || pDC->GetDC() == nullptr) {
        return;
    }
    int nFirstTop = 0;
    int lengths[4] = {};
    int nGutter = 0;
    BOOL bMirror = FALSE;
    pScore->GetPageMarginsInPixels(pDC, TRUE, &nFirstTop, lengths, &nGutter, &bMirror);
    // Pixels to layout units: vertical lengths with the vertical scale, horizontal ones
    // with the horizontal scale.
    margins.nFirstTop = pDC->UnscaleY(nFirstTop);
    margins.nTop = pDC->UnscaleY(lengths[0]);
    margins.nBottom = pDC->UnscaleY(lengths[1]);
    margins.nLeft = pDC->UnscaleX(lengths[2]);
    margins.nRight = pDC->UnscaleX(lengths[3]);
    margins.nGutter = pDC->UnscaleX(nGutter);
    margins.bMirror = bMirror;
    KeepPageRoom(pScore, margins);
}

int CLayoutSteps::StackHorizontally(CVerticalMeasure* pColumn, CDurevaDC* pDC, int nPercent,
                                    int nNumerator, int nDenominator) {
    if (pDC != nullptr) {
        return QV::StackHorizontally(pColumn, pDC, nPercent, nNumerator, nDenominator);
    }
    // Without a measuring context nothing has an extent: each slice takes a quarter's
    // standard room.
    pColumn->m_nNaturalWidth = pColumn->GetSliceCount() * kUnstackedSliceWidth;
    return pColumn->m_nNaturalWidth;
}

namespace {

// What the layout run on this thread counts as it goes forwards through the systems (null
// outside a run): the lines crossing the barlines and the adjustment barlines before.
struct CLayoutWalks {
    CSpanningObjectsCrossing crossing;
    CAdjustmentBarlineCount adjustments;
};
thread_local CLayoutWalks* t_pLayoutWalks = nullptr;

// Sets the run's walks on this thread for the scope.
class CLayoutWalksScope {
public:
    explicit CLayoutWalksScope(CLayoutWalks* pWalks) : m_pBefore(t_pLayoutWalks) {
        t_pLayoutWalks = pWalks;
    }
    ~CLayoutWalksScope() { t_pLayoutWalks = m_pBefore; }
    CLayoutWalksScope(const CLayoutWalksScope&) = delete;
    CLayoutWalksScope& operator=(const CLayoutWalksScope&) = delete;

private:
    CLayoutWalks* m_pBefore;
};

} // namespace

void CLayoutSteps::ContinueSpanningObjects(CSystem* pSystem, CSystem* pPrevious,
                                           CDurevaDC* pDC) {
    if (pPrevious != nullptr) {
        CSpanningObject::ContinueFromPreviousSystem(pSystem, pDC, pPrevious);
    } else {
        CSpanningObject::CreateContinuingParts(
            pSystem, pDC, t_pLayoutWalks != nullptr ? &t_pLayoutWalks->crossing : nullptr);
    }
}

void CLayoutSteps::CreateAttachedObjects(CSystem* pSystem, CDurevaDC* pDC) {
    CSpanningObject::CreateAttachedObjects(pSystem, pDC);
}

void CLayoutSteps::UpdateAdjustmentBarlines(CSystem* pSystem, CDurevaDC* pDC) {
    CAdjustmentBarline::UpdateAdjustmentBarlines(
        pSystem, pDC, t_pLayoutWalks != nullptr ? &t_pLayoutWalks->adjustments : nullptr);
}

void CLayoutSteps::RebuildPageTexts(CPage* pPage, CDurevaDC*) {
    CPageText::RebuildPageTexts(pPage);
}

void CLayoutSteps::JustifyHorizontally(CSystem* pSystem, CDurevaDC* pDC, int nWidth, BOOL bLast,
                                       int nNumerator, int nDenominator) {
    if (pDC != nullptr) {
        QV::JustifyHorizontally(pSystem, pDC, nWidth, bLast, nNumerator, nDenominator);
        return;
    }
    // Without a measuring context: the columns side by side, the last one taking what is
    // left of the width.
    int x = 0;
    const int n = pSystem->GetMeasureCount();
    for (int i = 0; i < n; ++i) {
        CVerticalMeasure* p = pSystem->GetVerticalMeasureAt(i);
        p->m_nX = x;
        p->m_nWidth = i + 1 < n ? p->m_nNaturalWidth : std::max(p->m_nNaturalWidth, nWidth - x);
        x += p->m_nWidth;
    }
    pSystem->m_nJustifiedWidth = std::max(x, nWidth);
}

void CLayoutSteps::GetNameWidths(CSong* pSong, CStaffArrangement* pArrangement, CDurevaDC* pDC,
                                 int& nLong, int& nShort) {
    // The staff draws its names in the font of the arrangement's instrument-name slot.
    constexpr int kNameFontSlot = 11;
    nLong = 0;
    nShort = 0;
    if (pDC == nullptr || pDC->GetDC() == nullptr || pArrangement == nullptr || pSong == nullptr ||
        pSong->GetFontManager() == nullptr) {
        return;
    }
    const int nMode = pDC->SelectTextFont(
        pSong->GetFontManager()->GetGdiFontForSlot(pArrangement, kNameFontSlot));
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        const CTrack* pTrack = p->GetTrack();
        if (p->IsHidden() || pTrack == nullptr || pTrack->IsConductor()) {
            continue;
        }
        nLong =
            std::max(nLong, static_cast<int>(pDC->GetDC()->GetTextExtent(pTrack->GetName()).cx));
        nShort = std::max(nShort,
                          static_cast<int>(pDC->GetDC()->GetTextExtent(pTrack->GetShortName()).cx));
    }
    // The names stand a staff space clear of the bracket or the staff they lead.
    const int nGap = pDC->Metrics().staffSpaceLog;
    nLong += nLong > 0 ? nGap : 0;
    nShort += nShort > 0 ? nGap : 0;
    pDC->SetMode(nMode);
}

void CLayoutSteps::NumberStaves(CSystem* pSystem) {
    QV::NumberStaves(pSystem);
}

void CLayoutSteps::StackStaves(CSystem* pSystem, CDurevaDC* pDC, int nStaffLayoutValue) {
    if (pDC != nullptr) {
        CollectStaffExtents(pSystem, pDC);
        StackStaffRows(pSystem, pDC, nStaffLayoutValue);
        return;
    }
    // Without a measuring context: each staff its five lines, one staff height apart.
    const int nWidth = std::max(1, pSystem->m_nJustifiedWidth);
    int y = 0;
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* p = pSystem->GetStaff(i);
        if (p->m_topOutline.GetFirst() == nullptr) {
            p->m_topOutline.Set(0, nWidth, 0);
        }
        if (p->m_bottomOutline.GetFirst() == nullptr) {
            p->m_bottomOutline.Set(0, nWidth, kStaffLinesHeight * 2);
        }
        p->SetY(y);
        y += kStaffLinesHeight * 2;
    }
}

// ---- One run's state

struct CLayoutRun {
    CRepaginateParams* p = nullptr;
    CScore* pScore = nullptr;
    CScore* pOld = nullptr;
    CSong* pSong = nullptr;
    CConductor* pConductor = nullptr;
    CStaffArrangement* pArrangement = nullptr;
    CDurevaDC* pDC = nullptr;
    CLayoutSteps* pSteps = nullptr;
    BOOL bPageView = FALSE;
    int nLast = -1;
    int nContentWidth = 0;
    // The index of the page being laid out.
    int nPageIndex = 0;
    // The widest long and short instrument names of the shown staves.
    int nLongNameWidth = 0;
    int nShortNameWidth = 0;
    CRepaginationReport report;
    // The run holds the score's lock until its first screen stands (a run that no starter
    // waits for: the view must not find the pages gone meanwhile).
    bool bHolding = false;
    // The worker goes on at a lower priority once the run's first screen stands.
    bool bLowerAfterFirstScreen = true;
    // The old page each reused system came from, to go back to when it leaves a page.
    std::map<CSystem*, CPage*> reusedFrom;
    // The old system each moved measure came from, to go back to.
    std::map<int, CSystem*> heldBy;
    // The bracket list in effect up to the last measure looked at so far: the systems are
    // laid out forwards, so each conductor measure is looked at once.
    int nBracketsLookedAt = -1;
    CEngraveBracketList* pBracketsInEffect = nullptr;

    CConductorMeasure* Conductor(int m) const {
        if (pConductor == nullptr || m < 0 || m >= pConductor->GetMeasureCount()) {
            return nullptr;
        }
        return static_cast<CConductorMeasure*>(pConductor->GetMeasure(m, nullptr, false));
    }
    // The old system that holds the measure, or null. The run asks for the measures in
    // order, so the search starts at the old page of the last answer and goes round.
    CSystem* FindOldSystem(int m) const {
        const int nPages = pOld != nullptr ? pOld->GetPageCount() : 0;
        for (int k = 0; k < nPages; ++k) {
            const int i = (nOldPageHint + k) % nPages;
            CPage* pPage = pOld->GetPage(i);
            for (int s = 0; s < pPage->GetSystemCount(); ++s) {
                CSystem* pSystem = pPage->GetSystem(s);
                if (pSystem->HoldsMeasure(m)) {
                    nOldPageHint = i;
                    return pSystem;
                }
            }
        }
        return nullptr;
    }
    // The old page of FindOldSystem's last answer.
    mutable int nOldPageHint = 0;
    CPage* FindOldPage(int m) const {
        CSystem* pSystem = FindOldSystem(m);
        return pSystem != nullptr ? pSystem->GetPage() : nullptr;
    }
    BOOL PageBreakAt(int m) const {
        CConductorMeasure* p = Conductor(m);
        return p != nullptr && p->GetLayoutBreakA(pArrangement) != 0;
    }
    BOOL SystemBreakAt(int m) const {
        CConductorMeasure* p = Conductor(m);
        return p != nullptr && p->GetLayoutBreakB(pArrangement) != 0;
    }
    BOOL KeepMeasureAt(int m) const {
        CConductorMeasure* p = Conductor(m);
        return p != nullptr && p->FindLayoutItem(pArrangement, false, nullptr) != nullptr &&
               p->FindLayoutItem(pArrangement, false, nullptr)->m_bKeepOnSystem != 0;
    }
    BOOL KeepSystemAt(int m) const {
        CConductorMeasure* p = Conductor(m);
        return p != nullptr && p->GetLayoutFlagD(pArrangement) != 0;
    }
    int SpacingPercentAt(int m) const {
        CConductorMeasure* p = Conductor(m);
        const int nArrangement =
            pArrangement != nullptr ? pArrangement->GetHorizontalSpacingPercent() : 100;
        const int nMeasure = p != nullptr ? p->GetSpacingPercent(pArrangement) : 100;
        return nMeasure == 100 ? nArrangement : nArrangement * nMeasure / 100;
    }
};

namespace {

// The staff descriptions of the arrangement that are shown, in order.
std::vector<CStaffDescription*> ShownStaves(CStaffArrangement* pArrangement) {
    std::vector<CStaffDescription*> staves;
    if (pArrangement == nullptr) {
        return staves;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (!p->IsHidden()) {
            staves.push_back(p);
        }
    }
    return staves;
}

// Takes the measure's column and staff measures off the front of the old system that
// holds them and appends them to the new system.
void MoveMeasure(CLayoutRun& run, CSystem* pSystem, int m) {
    CSystem* pOldSystem = run.FindOldSystem(m);
    CVerticalMeasure* pColumn = nullptr;
    std::vector<CMeasure*> moved(static_cast<size_t>(pSystem->GetStaffCount()), nullptr);
    if (pOldSystem != nullptr) {
        // The worker takes measures in order: the measure leads its old system.
        REPAGE_ASSERT(pOldSystem->GetFirstMeasure() == m);
        pColumn = pOldSystem->GetVerticalMeasure(m);
        run.heldBy[m] = pOldSystem;
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            CStaff* pOldStaff = pOldSystem->FindStaffForTrack(pSystem->GetStaff(i)->GetTrack());
            moved[static_cast<size_t>(i)] =
                pOldStaff != nullptr ? pOldStaff->GetMeasure(m) : nullptr;
        }
        // The staff measures of staves the new system does not show (hidden since the old
        // layout) go, with the cells they hold in the column's slices: the column leaves
        // the old system, and their staves go with the old layout.
        std::vector<CMeasure*> dropped;
        for (int k = 0; k < pOldSystem->GetStaffCount(); ++k) {
            CMeasure* pMeasure = pOldSystem->GetStaff(k)->GetMeasure(m);
            if (pMeasure != nullptr &&
                std::find(moved.begin(), moved.end(), pMeasure) == moved.end()) {
                dropped.push_back(pMeasure);
            }
        }
        pOldSystem->RemoveLeadingMeasures(1);
        if (pOldSystem->GetMeasureCount() == 0) {
            pOldSystem->SetFirstMeasure(m + 1);
        }
        for (CMeasure* pMeasure : dropped) {
            pMeasure->DeleteNotation();
            pMeasure->Delete(FALSE, TRUE, FALSE, TRUE);
        }
    }
    pSystem->AddVerticalMeasure(m, pColumn);
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        CMeasure* pMeasure = moved[static_cast<size_t>(i)];
        if (pMeasure != nullptr) {
            pMeasure->SetStaff(pStaff);
        }
        pStaff->AddMeasure(pMeasure);
    }
}

// The system's last measure, m, with its staff measures, goes to lead the holder.
void MoveLastMeasureTo(CSystem* pSystem, int m, CSystem* pHolder) {
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
    std::vector<std::pair<CTrack*, CMeasure*>> staffMeasures;
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        staffMeasures.emplace_back(pStaff->GetTrack(), pStaff->GetMeasure(m));
    }
    pSystem->DropLastMeasure();
    pHolder->PrependMeasure(pColumn, staffMeasures);
}

// Gives the system's measures from the given one on back to the old systems that held
// them (they lead those systems again), last first.
void ReturnMeasuresToOldLayout(CLayoutRun& run, CSystem* pSystem) {
    for (int m = pSystem->GetLastMeasure(); m >= pSystem->GetFirstMeasure(); --m) {
        if (CConductorMeasure* p = run.Conductor(m)) {
            if (p->GetLayoutState() != 1) {
                p->SetLayoutStateThree();
            }
        }
    }
    CSystem* pTarget = nullptr;
    const int nFirst = pSystem->GetFirstMeasure();
    const int nCount = pSystem->GetMeasureCount();
    // The old system that now starts right after the system's measures takes them back;
    // without one, the first old system that is empty.
    pTarget = run.FindOldSystem(nFirst + nCount);
    for (int i = 0; pTarget == nullptr && run.pOld != nullptr && i < run.pOld->GetPageCount();
         ++i) {
        CPage* pPage = run.pOld->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount() && pTarget == nullptr; ++s) {
            if (pPage->GetSystem(s)->GetMeasureCount() == 0) {
                pTarget = pPage->GetSystem(s);
            }
        }
    }
    if (pTarget == nullptr && run.pOld != nullptr) {
        CPage* pPage = new CPage(run.pScore, nFirst);
        run.pOld->AddPage(pPage);
        pTarget = new CSystem(pPage, nFirst + nCount, run.pArrangement);
        pPage->AddSystem(pTarget);
    }
    for (int m = nFirst + nCount - 1; m >= nFirst; --m) {
        auto it = run.heldBy.find(m);
        CSystem* pHolder = it != run.heldBy.end() ? it->second : pTarget;
        if (pHolder->GetMeasureCount() > 0 && pHolder->GetFirstMeasure() != m + 1) {
            pHolder = pTarget;
        }
        MoveLastMeasureTo(pSystem, m, pHolder);
    }
}

// Gives the system's last measure, m, back to the old system it was taken from, which it
// leads again; false when that system cannot take it.
bool GiveBackLastMeasure(CLayoutRun& run, CSystem* pSystem, int m) {
    const auto it = run.heldBy.find(m);
    if (it == run.heldBy.end() || it->second == nullptr || pSystem->GetLastMeasure() != m) {
        return false;
    }
    CSystem* pHolder = it->second;
    if (pHolder->GetMeasureCount() > 0 && pHolder->GetFirstMeasure() != m + 1) {
        return false;
    }
    if (pHolder->GetMeasureCount() == 0) {
        pHolder->SetFirstMeasure(m + 1);
    }
    MoveLastMeasureTo(pSystem, m, pHolder);
    run.heldBy.erase(it);
    return true;
}

// The column shows the breaks and keeps its conductor measure carries for the arrangement.
void UpdateLayoutMarks(CLayoutRun& run, CVerticalMeasure* pColumn) {
    CConductorMeasure* pBar = run.Conductor(pColumn->GetMeasureNumber());
    const CConductorMeasureLayoutItem* pItem =
        pBar != nullptr ? pBar->FindLayoutItem(run.pArrangement, false, nullptr) : nullptr;
    const int nKind = pItem != nullptr ? pItem->GetBreakKind() : 0;
    const BOOL bKeepSystem = pItem != nullptr && pItem->m_bFlagD != 0;
    if (nKind != 0) {
        pColumn->GetLayoutObjectA(TRUE)->SetKind(nKind);
    } else if (CVerticalMeasureLayoutObject* p = pColumn->GetLayoutObjectA(FALSE)) {
        p->Delete(TRUE, TRUE, FALSE, FALSE);
    }
    if (bKeepSystem) {
        pColumn->GetLayoutObjectB(TRUE)->SetKind(CVerticalMeasureLayoutObject::kKeepSystem);
    } else if (CVerticalMeasureLayoutObject* p = pColumn->GetLayoutObjectB(FALSE)) {
        p->Delete(TRUE, TRUE, FALSE, FALSE);
    }
}

// The conductor measure's barline asks for the system to end after the measure.
BOOL BarlineBreaksAfter(CLayoutRun& run, int m) {
    CConductorMeasure* p = run.Conductor(m);
    const CEngraveBarline* pBarline = p != nullptr ? p->GetEngraveBarline(nullptr, false) : nullptr;
    return pBarline != nullptr && pBarline->m_bLayoutFlag != 0;
}

BOOL IsCollapsed(const CVerticalMeasure* pColumn) {
    return pColumn != nullptr && pColumn->GetCollapseCount() != 0;
}

BOOL IsGroupContinuation(const CVerticalMeasure* pColumn) {
    return pColumn != nullptr && pColumn->IsInCollapsedGroup() &&
           pColumn->GetGroupLead() != pColumn->GetMeasureNumber();
}

// The start clef and key signature of measure n in every shown music staff of the system:
// shown at the start of a system, elsewhere only where they change. Answers whether any cell
// came or went (they take room, so the measure is stacked again).
BOOL UpdateSystemStartCells(CLayoutRun& run, CSystem* pSystem, int n, BOOL bFirstInSystem) {
    BOOL bChanged = FALSE;
    for (CStaff* pStaff : pSystem->ShownMusicStaves()) {
        CMeasure* pMeasure = pStaff->GetMeasure(n);
        if (pMeasure == nullptr) {
            continue;
        }
        const CClef* pClef = pMeasure->FindStartClef();
        const CKeySig* pKey = pMeasure->FindKeySigCell();
        const BOOL bClef = pMeasure->UpdateStartClef(run.pScore, pSystem, bFirstInSystem);
        const BOOL bKey = pMeasure->UpdateKeySignature(run.pScore, pSystem, bFirstInSystem);
        if (bClef != (pClef != nullptr) || bKey != (pKey != nullptr)) {
            bChanged = TRUE;
        }
    }
    return bChanged;
}

// A collapsed group of measures takes its room in the column that draws the group's rest
// (its last): the room that column's own objects need, and at least that of a bar long
// enough to read as a multiple-measure rest. The group's other columns take none.
constexpr int kMultiRestStaffSpaces = 10;

int StackColumn(CLayoutRun& run, CVerticalMeasure* pColumn) {
    const BOOL bShowsGroup = pColumn != nullptr && pColumn->GetCollapseCount() == -2;
    if (IsCollapsed(pColumn) && !bShowsGroup) {
        pColumn->m_nNaturalWidth = 0;
        return 0;
    }
    int nWidth = run.pSteps->StackHorizontally(pColumn, run.pDC,
                                               run.SpacingPercentAt(pColumn->GetMeasureNumber()),
                                               run.p->nSpaceNumerator, run.p->nSpaceDenominator);
    const int nMinimum = kMultiRestStaffSpaces * 64;
    if (bShowsGroup && nWidth < nMinimum && pColumn->GetSliceCount() > 0) {
        // The room goes before the closing barline.
        const int nLast = pColumn->GetSliceCount() - 1;
        CVerticalSlice* pWide = pColumn->GetSlice(nLast > 0 ? nLast - 1 : 0);
        pWide->m_nWidth += nMinimum - nWidth;
        for (int i = nLast > 0 ? nLast : 1; i < pColumn->GetSliceCount(); ++i) {
            pColumn->GetSlice(i)->m_nX += nMinimum - nWidth;
        }
        nWidth = nMinimum;
        pColumn->m_nNaturalWidth = nWidth;
        pColumn->m_nWidth = nWidth;
    }
    return nWidth;
}

// The height a system takes on the page below the cursor; the cursor moves to its bottom.
// A system below another keeps the arrangement's system spacing from it, as the page's
// vertical layout places it: the used height is the systems' height with their natural
// gaps.
int StackSystem(CSystem* pSystem, CBlockRegion& cursor, int nSystemSpacing) {
    if (cursor.GetFirst() != nullptr && nSystemSpacing != 0) {
        cursor.OffsetHeights(nSystemSpacing);
    }
    const int nOffset =
        cursor.GetFirst() != nullptr ? cursor.GetStackedHeight(&pSystem->m_topOutline) : 0;
    CBlockRegion next;
    pSystem->m_bottomOutline.CopyToRaised(&next, nOffset);
    if (next.GetFirst() == nullptr) {
        next.Set(0, std::max(1, pSystem->m_nJustifiedWidth), nOffset + kStaffLinesHeight);
    }
    cursor = next;
    return cursor.GetMaxHeight();
}

} // namespace

// ---- Systems

namespace {

// No notes and nothing else: no free text, and no cell outside the staff's own row (where
// rests, clefs and signatures stand).
BOOL StaffIsEmpty(const CStaff* pStaff) {
    constexpr int kStaffRow = 10;
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = pStaff->GetMeasureAt(i);
        if (pMeasure == nullptr) {
            continue;
        }
        if (!pMeasure->IsEmpty() || !pMeasure->GetFreeTexts().empty()) {
            return FALSE;
        }
        for (int nRow = 0; nRow < CMeasure::kRowCount; ++nRow) {
            if (nRow != kStaffRow && pMeasure->GetFirstCell(nRow) != nullptr) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

} // namespace

void HideEmptyStaves(CLayoutRun& run, CSystem* pSystem, BOOL bFirstOnPage) {
    // Every staff is shown first: a system moved from the old layout may stand elsewhere now.
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        *pSystem->GetStaff(i)->GetFlagsPtr() &= ~static_cast<DWORD>(kNotationHiddenByEngraving);
    }
    // The first system of the song's first page shows every staff, and so does every system
    // while the view keeps empty staves for its staff controls.
    if (run.pSong == nullptr || !run.pSong->IsHideEmptyStaves() ||
        (run.pScore != nullptr && run.pScore->IsKeepingEmptyStaves()) ||
        (bFirstOnPage && run.nPageIndex == 0)) {
        return;
    }
    BOOL bKept = FALSE;
    const int n = pSystem->GetStaffCount();
    for (int i = 0; i < n; ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        const CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor()) {
            continue;
        }
        if (!pTrack->IsHideWhenEmpty() || !StaffIsEmpty(pStaff)) {
            bKept = TRUE;
            continue;
        }
        // One staff always stays: the last music staff when none before it was kept.
        const CStaff* pNext = i + 1 < n ? pSystem->GetStaff(i + 1) : nullptr;
        if (!bKept && (pNext == nullptr || pNext->IsConductorStaff())) {
            bKept = TRUE;
            continue;
        }
        *pStaff->GetFlagsPtr() |= kNotationHiddenByEngraving;
    }
    // The staves a brace joins (the hands of one instrument) stay or go together: one of
    // them is never hidden alone while another holds music.
    for (int b = 0; b < pSystem->GetBracketCount(); ++b) {
        const CBracket* pBrace = pSystem->GetBracket(b);
        CStaff* pTop =
            pBrace->IsSquare() ? nullptr : pSystem->FindStaffForTrack(pBrace->GetTopTrack());
        CStaff* pBottom =
            pBrace->IsSquare() ? nullptr : pSystem->FindStaffForTrack(pBrace->GetBottomTrack());
        int nFirst = -1;
        int nLast = -1;
        for (int i = 0; i < n; ++i) {
            if (pSystem->GetStaff(i) == pTop) {
                nFirst = i;
            }
            if (pSystem->GetStaff(i) == pBottom) {
                nLast = i;
            }
        }
        if (nFirst < 0 || nLast < nFirst) {
            continue;
        }
        BOOL bShown = FALSE;
        for (int i = nFirst; i <= nLast; ++i) {
            bShown |= (pSystem->GetStaff(i)->GetFlags() & kNotationHiddenByEngraving) == 0;
        }
        for (int i = nFirst; bShown && i <= nLast; ++i) {
            *pSystem->GetStaff(i)->GetFlagsPtr() &= ~static_cast<DWORD>(kNotationHiddenByEngraving);
        }
    }
}

void ConvertOldSlurs(CPage* pPage) {
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            CTrack* pTrack = pSystem->GetStaff(i)->GetTrack();
            if (pTrack == nullptr) {
                continue;
            }
            for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
                CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
                for (CEngraveSpanningObject* p =
                         pMeasure != nullptr ? pMeasure->GetFirstSpanningObject() : nullptr;
                     p != nullptr; p = p->m_pNextObject) {
                    if (p->IsKindOf(RUNTIME_CLASS(CEngraveSlur))) {
                        static_cast<CEngraveSlur*>(p)->ConvertOldControlPoints(pSystem, false);
                    }
                }
            }
        }
    }
}

namespace {

// Deletes a barline the measure no longer shows, and its slice when nothing else stands
// there (an empty leading slice would still take its room in the spacing).
void DeleteBarline(CBarline* pBarline) {
    CVerticalSlice* pSlice = pBarline->GetSlice();
    pBarline->Delete(TRUE, TRUE, FALSE, FALSE);
    if (pSlice != nullptr && pSlice->GetFirstObject() == nullptr) {
        pSlice->Delete(TRUE, TRUE, FALSE, FALSE);
    }
}

// The bracket list that applies at the measure: that of the latest measure up to it that
// has one.
CEngraveBracketList* BracketListAt(CLayoutRun& run, int m) {
    if (run.pConductor == nullptr) {
        return nullptr;
    }
    const int nTo = std::min(m, run.pConductor->GetMeasureCount() - 1);
    if (nTo < run.nBracketsLookedAt) {
        return run.pConductor->FindEngraveBracketList(0, m);
    }
    for (int i = run.nBracketsLookedAt + 1; i <= nTo; ++i) {
        CConductorMeasure* pCm = run.pConductor->GetConductorMeasure(i);
        if (CEngraveBracketList* pList =
                pCm != nullptr ? pCm->GetEngraveBracketList(nullptr, false) : nullptr) {
            run.pBracketsInEffect = pList;
        }
    }
    run.nBracketsLookedAt = std::max(run.nBracketsLookedAt, nTo);
    return run.pBracketsInEffect;
}

// Barlines run through the staves of a system as one group, cut where brackets begin and
// end: a bracket's range is a group of its own.
void SetGroupFlags(CSystem* pSystem, CEngraveBracketList* pList) {
    const int nCount = pSystem->GetStaffCount();
    for (int i = 0; i < nCount; ++i) {
        pSystem->GetStaff(i)->m_bGroupStart = FALSE;
        pSystem->GetStaff(i)->m_bGroupEnd = FALSE;
    }
    if (nCount == 0) {
        return;
    }
    pSystem->GetStaff(0)->m_bGroupStart = TRUE;
    pSystem->GetStaff(nCount - 1)->m_bGroupEnd = TRUE;
    for (CEngraveBracket* p = pList != nullptr ? pList->GetFirst() : nullptr; p != nullptr;
         p = p->m_pNext) {
        CStaff* pTop = pSystem->FindStaffForTrack(p->m_pFirstTrack);
        CStaff* pBottom = pSystem->FindStaffForTrack(p->m_pLastTrack);
        if (pTop != nullptr) {
            pTop->m_bGroupStart = TRUE;
            if (CStaff* pBefore = pSystem->GetStaffBefore(pTop)) {
                pBefore->m_bGroupEnd = TRUE;
            }
        }
        if (pBottom != nullptr) {
            pBottom->m_bGroupEnd = TRUE;
            if (CStaff* pAfter = pSystem->GetStaffAfter(pBottom)) {
                pAfter->m_bGroupStart = TRUE;
            }
        }
    }
}

// One bracket per record of the list; answers the room they take left of the staves.
int CreateSystemBrackets(CLayoutRun& run, CSystem* pSystem, CEngraveBracketList* pList) {
    if (pList == nullptr || pList->GetFirst() == nullptr) {
        return 0;
    }
    for (CEngraveBracket* p = pList->GetFirst(); p != nullptr; p = p->m_pNext) {
        pSystem->AddBracket(new CBracket(pSystem, p));
    }
    if (run.pDC == nullptr || run.pArrangement == nullptr) {
        return 0;
    }
    return -pSystem->GetBracketList()->ComputeOffsets(run.pArrangement, run.pDC);
}

} // namespace

void UpdateMeasureBarlines(CLayoutRun& run, CVerticalMeasure* pColumn, BOOL bFirstInSystem) {
    const int n = pColumn->GetMeasureNumber();
    CSystem* pHolder = pColumn->GetSystem();
    CConductorMeasure* pBar = run.Conductor(n);
    // The opening barline of a system, through all its staves, where the system's first
    // measure number stands.
    CBarline* pStart = pColumn->FindBarlineAt(g_tvMeasureStart);
    if (bFirstInSystem) {
        if (pStart == nullptr && pHolder != nullptr) {
            new CBarline(pHolder, n, g_tvMeasureStart, nullptr);
        }
    } else if (pStart != nullptr) {
        DeleteBarline(pStart);
    }
    // A repeat that starts a system opens after the clef, key and time signature.
    CBarline* pRepeat = pColumn->FindBarlineAt(g_tvMeasureStart50);
    if (bFirstInSystem && pBar != nullptr && pBar->IsStartRepeat()) {
        if (pRepeat == nullptr && pHolder != nullptr) {
            pRepeat = new CBarline(pHolder, n, g_tvMeasureStart50, nullptr);
        }
        if (pRepeat != nullptr) {
            pRepeat->SetShownKind(kBarStart);
            pRepeat->m_bDotsAfter = TRUE;
        }
    } else if (pRepeat != nullptr) {
        DeleteBarline(pRepeat);
    }
    // The barline closing the measure shows the conductor's barline; inside a collapsed
    // multiple-measure rest there is none.
    CBarline* pEnd = pColumn->FindBarlineAt(g_tvMeasureEnd);
    int nLead = 0;
    int nCount = 0;
    if (pColumn->GetCollapseInfo(nLead, nCount, run.pScore) && n < nLead + nCount - 1) {
        if (pEnd != nullptr) {
            DeleteBarline(pEnd);
        }
        return;
    }
    CEngraveBarline* pRecord = pBar != nullptr ? pBar->GetEngraveBarline(nullptr, false) : nullptr;
    if (pEnd == nullptr) {
        if (pHolder == nullptr) {
            return;
        }
        pEnd = new CBarline(pHolder, n, g_tvMeasureEnd, pRecord);
    } else if (pEnd->GetEngrave() != pRecord) {
        if (pRecord != nullptr) {
            pRecord->SetNotationObject(nullptr);
        }
        pEnd->UnlinkEngrave(TRUE);
        pEnd->LinkEngrave(pRecord);
    }
    // Repeat dots: after the line when the next measure starts a repeat, before it when
    // this measure ends one.
    CConductorMeasure* pNext = n < run.nLast ? run.Conductor(n + 1) : nullptr;
    pEnd->m_bDotsAfter = pNext != nullptr && pNext->IsStartRepeat();
    pEnd->m_bDotsBefore = pBar != nullptr && pBar->IsEndRepeat();
}

void SetSystemEndBarline(CSystem* pSystem) {
    if (pSystem->GetMeasureCount() == 0) {
        return;
    }
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(pSystem->GetLastMeasure());
    if (CBarline* pEnd = pColumn != nullptr ? pColumn->FindBarlineAt(g_tvMeasureEnd) : nullptr) {
        // The repeat that starts in the next measure opens the next system.
        pEnd->m_bDotsAfter = FALSE;
    }
}

void FillSystem(CLayoutRun& run, CSystem* pSystem, int m, int nLast, BOOL bForced, int nWidth,
                int nIndent, CSystem* pPrevious, BOOL bFirstOnPage) {
    // 1. Indent and width; the brackets take their room from the width.
    pSystem->m_nIndent = nIndent;
    pSystem->m_nLaidOutWidth = nWidth;
    CEngraveBracketList* pBrackets = BracketListAt(run, m);
    pSystem->m_nBracketWidth = CreateSystemBrackets(run, pSystem, pBrackets);
    nWidth -= pSystem->m_nBracketWidth;
    // 2. One staff per shown staff description.
    for (CStaffDescription* pDescription : ShownStaves(run.pArrangement)) {
        pSystem->AddStaff(new CStaff(pSystem, 0, pDescription));
    }
    run.pSteps->NumberStaves(pSystem);
    SetGroupFlags(pSystem, pBrackets);
    // 3. The measures.
    const int nAvailable = nWidth - nIndent;
    int nLeft = nAvailable;
    int nStoppedAt = -1;
    for (int n = m; n <= nLast; ++n) {
        CSystem* pOldSystem = run.FindOldSystem(n);
        CVerticalMeasure* pColumn =
            pOldSystem != nullptr ? pOldSystem->GetVerticalMeasure(n) : nullptr;
        // A barline that breaks the system ends it after its measure; a collapsed rest
        // is never split.
        if (n > m && !bForced && BarlineBreaksAfter(run, n - 1) && !IsCollapsed(pColumn)) {
            nStoppedAt = n;
            break;
        }
        // The staves the old system hid are shown again: they may hold music here.
        if (pOldSystem != nullptr) {
            for (int i = 0; i < pOldSystem->GetStaffCount(); ++i) {
                *pOldSystem->GetStaff(i)->GetFlagsPtr() &=
                    ~static_cast<DWORD>(kNotationHiddenByEngraving);
            }
        }
        if (pOldSystem != nullptr && n == m) {
            UpdateSystemStartCells(run, pOldSystem, n, TRUE);
        }
        if (pColumn != nullptr && (!IsCollapsed(pColumn) || n == m)) {
            UpdateMeasureBarlines(run, pColumn, n == m);
        }
        int nNatural = pColumn != nullptr ? StackColumn(run, pColumn) : 0;
        const BOOL bKeep = (run.bPageView && run.KeepMeasureAt(n)) || IsGroupContinuation(pColumn);
        if (n > m && !bForced) {
            const BOOL bFits = nNatural <= nLeft;
            const BOOL bBreak =
                bFits && (run.PageBreakAt(n) || (run.bPageView && run.SystemBreakAt(n)));
            if ((!bFits || bBreak) && !bKeep) {
                nStoppedAt = n;
                break;
            }
        }
        MoveMeasure(run, pSystem, n);
        // Past the system's start a measure compares its clef and key with the measure before
        // it, which stands in this system now; it is stacked again when that changed its cells.
        // A clef or key it shows anew can make it too wide after all: then it leads the next
        // system instead.
        if (n > m && pColumn != nullptr && UpdateSystemStartCells(run, pSystem, n, FALSE) &&
            !IsCollapsed(pColumn)) {
            nNatural = StackColumn(run, pColumn);
            if (!bForced && !bKeep && nNatural > nLeft && GiveBackLastMeasure(run, pSystem, n)) {
                nStoppedAt = n;
                break;
            }
        }
        UpdateLayoutMarks(run, pSystem->GetVerticalMeasure(n));
        nLeft -= nNatural;
    }
    // 4. A measure that led its old system and was stacked for this one: its layout
    // waits for the next system.
    if (nStoppedAt >= 0) {
        CSystem* pOldSystem = run.FindOldSystem(nStoppedAt);
        if (pOldSystem != nullptr && pOldSystem->GetFirstMeasure() == nStoppedAt) {
            UpdateSystemStartCells(run, pOldSystem, nStoppedAt, TRUE);
            UpdateMeasureBarlines(run, pOldSystem->GetVerticalMeasure(nStoppedAt), TRUE);
            StackColumn(run, pOldSystem->GetVerticalMeasure(nStoppedAt));
            if (CConductorMeasure* p = run.Conductor(nStoppedAt)) {
                if (p->GetLayoutState() != 1) {
                    p->SetLayoutStateTwo();
                }
            }
        }
    }
    // 5. Justify and finish.
    SetSystemEndBarline(pSystem);
    HideEmptyStaves(run, pSystem, bFirstOnPage);
    const BOOL bLastSystem = pSystem->GetLastMeasure() >= run.nLast;
    // The system is justified to the width in both views: the window view's minimum space
    // per tick has already widened its durations when the measures were stacked, and a
    // stretch by that space alone left the systems of a zoomed window short of its width.
    run.pSteps->JustifyHorizontally(pSystem, run.pDC, nAvailable, bLastSystem, -1, 1);
    if (run.pDC != nullptr) {
        // The beams are laid out with the worker's measuring context once the chords stand
        // where the justification puts them, before the staves are stacked: the stems and
        // beams, and the tuplet numbers by them, take the room they are drawn in.
        pSystem->PrepareMeasures(run.pDC);
    }
    run.pSteps->ContinueSpanningObjects(pSystem, pPrevious, run.pDC);
    // The lines that begin in the system take their rows before the staves are stacked.
    run.pSteps->CreateAttachedObjects(pSystem, run.pDC);
    pSystem->ResetOutlines();
    run.pSteps->StackStaves(pSystem, run.pDC, run.p->nStaffLayoutValue);
    pSystem->ComputeOutlines(run.pDC);
}

namespace {

// The old system that starts at m and can stand as it is: nothing in it needs layout, it
// was laid out to the width and has the indent it would get now.
CSystem* TryReuseOldSystem(CLayoutRun& run, int m, int nIndent) {
    CSystem* pOld = run.FindOldSystem(m);
    if (pOld == nullptr || pOld->GetFirstMeasure() != m || pOld->HasMeasureNeedingLayout() ||
        pOld->m_nLaidOutWidth != run.nContentWidth || pOld->m_nIndent != nIndent) {
        return nullptr;
    }
    return pOld;
}

int IndentFor(CLayoutRun& run, int m, BOOL bFirstOnPage) {
    int nIndent = run.p->nBaseIndent;
    if (bFirstOnPage) {
        nIndent += run.p->nFirstOnPageIndent;
        if (m == 0) {
            nIndent += run.p->nFirstOfSongIndent;
        }
    }
    return nIndent;
}

} // namespace

namespace {

// The name mode of a system: from the arrangement's four values (page view: the first
// page's first system, every other system; the continuous view: the first system, every
// other one), none when the arrangement hides the names.
int NameModeFor(CLayoutRun& run, BOOL bFirstOfLayout) {
    CStaffArrangement* p = run.pArrangement;
    if (p == nullptr || !p->IsShowInstrumentNames()) {
        return CSystem::kNoNames;
    }
    const int nIndex = (run.bPageView ? 0 : 2) + (bFirstOfLayout ? 0 : 1);
    const int nMode = p->GetInstrumentNameOption(nIndex);
    return nMode == CSystem::kLongNames || nMode == CSystem::kShortNames ? nMode
                                                                         : CSystem::kNoNames;
}

int NameWidthFor(CLayoutRun& run, int nMode) {
    return nMode == CSystem::kLongNames    ? run.nLongNameWidth
           : nMode == CSystem::kShortNames ? run.nShortNameWidth
                                           : 0;
}

// ---- The steps of a page

// The systems stacked on a page so far, and what the stacking needs to know of the page.
struct CPageStack {
    // Fixed staff positions: each system the shown staves' fixed heights, the systems the
    // arrangement's system spacing apart.
    BOOL bFixed = FALSE;
    int nContentHeight = 0;
    int nSystemSpacing = 0;
    int nFixedHeight = 0;
    CBlockRegion cursor;
    int nUsed = 0;
    int nUsedBefore = 0;
    // The user's extra space between the systems placed so far, and before the next system
    // (not part of the systems' outlines, so it is added to the stacked height).
    int nGapSoFar = 0;
    int nGapNext = 0;
    int nPlaced = 0;
    CSystem* pPrevious = nullptr;
};

// The name mode of a system and the room its names take.
struct CSystemNames {
    int nMode = CSystem::kNoNames;
    int nWidth = 0;
};

// The last measure the page may take: a page reused in part ends where its old page did.
int LastMeasureForPage(CLayoutRun& run, int m, BOOL bPartial) {
    int nLast = run.nLast;
    if (bPartial) {
        if (CPage* pOldPage = run.FindOldPage(m)) {
            nLast = std::min(nLast, pOldPage->GetLastMeasure());
        }
    }
    return nLast;
}

// The page's height and the arrangement's spacing the systems are stacked with.
void BeginPageStack(CLayoutRun& run, CPage* pPage, CPageStack& stack) {
    stack.bFixed = run.pSteps->UsesFixedStaffPositions(run.pArrangement);
    stack.nContentHeight = pPage->GetContentAreaHeight();
    int nStaffSpacing = 0;
    if (run.pArrangement != nullptr) {
        run.pArrangement->GetStaffAndSystemSpacing(nStaffSpacing, stack.nSystemSpacing);
    }
    stack.nFixedHeight = stack.bFixed && run.pArrangement != nullptr
                             ? run.pArrangement->GetVisibleStaffHeightSum()
                             : 0;
}

// The name mode and width of the system that begins at m.
CSystemNames NamesForSystem(CLayoutRun& run, int nPageIndex, int m, BOOL bFirstOnPage) {
    const BOOL bFirstOfLayout =
        bFirstOnPage && (run.bPageView ? nPageIndex == 0 : m == run.pScore->GetFirstMeasure());
    CSystemNames names;
    names.nMode = NameModeFor(run, bFirstOfLayout);
    names.nWidth = NameWidthFor(run, names.nMode);
    return names;
}

// The system that begins at m on the page: an old system reused whole moves onto the
// page; otherwise a new system takes the measures (exactly the old system's, when an old
// system is spaced anew).
CSystem* PlaceSystem(CLayoutRun& run, CPage* pPage, int m, int nLast, BOOL bPartial, int nIndent,
                     CSystem* pPrevious, BOOL bFirstOnPage) {
    CSystem* pOld = bPartial ? run.FindOldSystem(m) : TryReuseOldSystem(run, m, nIndent);
    CSystem* pSystem = nullptr;
    if (pOld == nullptr || pOld->HasMeasureNeedingRespacing() || pOld->GetFirstMeasure() != m) {
        pSystem = pPage->CreateSystem(m, run.pArrangement, pPage->GetLastSystem());
        REPAGE_ASSERT(pSystem->GetPage() == pPage);
        if (pOld != nullptr) {
            // The old system's measures, exactly, spaced anew.
            FillSystem(run, pSystem, m, pOld->GetLastMeasure(), TRUE, run.nContentWidth, nIndent,
                       pPrevious, bFirstOnPage);
        } else {
            FillSystem(run, pSystem, m, nLast, FALSE, run.nContentWidth, nIndent, pPrevious,
                       bFirstOnPage);
        }
        pSystem->m_bReused = FALSE;
    } else {
        // Reused whole: it moves onto this page. The old page may be on the screen being
        // drawn or read by the playback's following: the system leaves it once it is free.
        CPage* pOldPage = pOld->GetPage();
        run.reusedFrom[pOld] = pOldPage;
        pOld->m_bReused = TRUE;
        {
            const std::unique_lock<CCriticalSection> lock =
                LockWhileNotDrawn(run.pScore, pOldPage);
            pOldPage->RemoveSystem(pOld, TRUE);
            pPage->AddSystem(pOld);
        }
        pSystem = pOld;
        HideEmptyStaves(run, pSystem, bFirstOnPage);
        ++run.report.nSystemsReused;
    }
    return pSystem;
}

// The placed system's adjustment barlines, its measures' layout state and its names.
void SettleSystem(CLayoutRun& run, CSystem* pSystem, const CSystemNames& names) {
    run.pSteps->UpdateAdjustmentBarlines(pSystem, run.pDC);
    pSystem->ClearMeasureLayoutState();
    pSystem->m_nNameMode = names.nMode;
    // The brackets' room counts with the names'.
    pSystem->m_nNameWidth = names.nWidth + pSystem->m_nBracketWidth;
}

// The used height with the system: the systems stacked on one another, the arrangement's
// system spacing apart, with the user's extra space between them.
void AddSystemHeight(CPageStack& stack, CSystem* pSystem) {
    if (stack.nPlaced > 0) {
        stack.nGapSoFar += stack.nGapNext;
    }
    stack.nUsedBefore = stack.nUsed;
    if (stack.bFixed) {
        stack.nUsed += (stack.nPlaced > 0 ? stack.nSystemSpacing : 0) + stack.nFixedHeight;
    } else {
        stack.nUsed =
            stack.nGapSoFar + StackSystem(pSystem, stack.cursor, stack.nSystemSpacing);
    }
    ++stack.nPlaced;
}

// The systems fill the page's height (a kept system in page view holds on to the next).
BOOL PageIsFull(CLayoutRun& run, const CPageStack& stack, const CSystem* pSystem) {
    return stack.nUsed > stack.nContentHeight &&
           !(run.bPageView && run.KeepSystemAt(pSystem->GetFirstMeasure()));
}

// The page's last system leaves it: a reused system goes back whole to its old page, a
// new one gives its measures back to the old layout.
void TakeOffLastSystem(CLayoutRun& run, CPage* pPage, CSystem* pLastSystem) {
    if (pLastSystem->m_bReused) {
        // A reused system is the old system of its measures: it goes back whole.
        for (int n = pLastSystem->GetFirstMeasure(); n <= pLastSystem->GetLastMeasure(); ++n) {
            if (CConductorMeasure* p = run.Conductor(n)) {
                if (p->GetLayoutState() != 1) {
                    p->SetLayoutStateThree();
                }
            }
        }
        pPage->RemoveSystem(pLastSystem, TRUE);
        CPage* pOldPage = run.reusedFrom[pLastSystem];
        pLastSystem->m_bReused = FALSE;
        pOldPage->InsertSystem(pLastSystem->GetFirstMeasure(), pLastSystem,
                               pOldPage->GetFirstSystem());
        pLastSystem->SetPage(pOldPage);
        --run.report.nSystemsReused;
    } else {
        ReturnMeasuresToOldLayout(run, pLastSystem);
        pPage->RemoveSystem(pLastSystem, FALSE);
    }
}

// The page's used height. The last system leaves a page it overflows, unless it is the
// page's only one (a system taller than the page stays on a page of its own).
void SettlePageHeight(CLayoutRun& run, CPage* pPage, const CPageStack& stack, BOOL bPartial) {
    CSystem* pLastSystem = pPage->GetLastSystem();
    if (!bPartial && stack.nPlaced > 1 && stack.nUsed > stack.nContentHeight &&
        pLastSystem != nullptr &&
        !(run.bPageView && run.KeepSystemAt(pLastSystem->GetFirstMeasure()))) {
        TakeOffLastSystem(run, pPage, pLastSystem);
        pPage->SetUsedHeight(stack.nUsedBefore);
    } else {
        pPage->SetUsedHeight(stack.nUsed);
    }
}

// The page's systems take their places, then its page texts and its staves' centres.
void FinishPage(CLayoutRun& run, CPage* pPage, BOOL bFixed) {
    if (bFixed) {
        pPage->StackSystemsFixed(run.pDC, run.pArrangement);
    } else {
        pPage->JustifySystems(run.pDC);
    }
    run.pSteps->RebuildPageTexts(pPage, run.pDC);
    pPage->ComputeStaffCentres(run.pDC);
}

} // namespace

void LayOutPage(CLayoutRun& run, CPage* pPage, int nPageIndex, int m, BOOL bPartial) {
    run.nPageIndex = nPageIndex;
    REPAGE_ASSERT(pPage->GetSystemCount() == 0);
    const int nLast = LastMeasureForPage(run, m, bPartial);
    CPageStack stack;
    BeginPageStack(run, pPage, stack);
    while (m <= nLast) {
        const BOOL bFirstOnPage = pPage->GetSystemCount() == 0;
        if (run.bPageView && !bFirstOnPage && run.PageBreakAt(m)) {
            break;
        }
        const CSystemNames names = NamesForSystem(run, nPageIndex, m, bFirstOnPage);
        const int nIndent = IndentFor(run, m, bFirstOnPage) + names.nWidth;
        CSystem* pSystem =
            PlaceSystem(run, pPage, m, nLast, bPartial, nIndent, stack.pPrevious, bFirstOnPage);
        SettleSystem(run, pSystem, names);
        AddSystemHeight(stack, pSystem);
        m = pSystem->GetLastMeasure() + 1;
        if (pSystem->GetMeasureCount() == 0) {
            break;
        }
        pSystem->SetPage(pPage);
        stack.pPrevious = pSystem;
        // The gap before the next system: the user's extra space. The reach of the bottom
        // staff is part of the system's bottom outline, which the stacking already clears.
        stack.nGapNext = pSystem->GetSystemGapOverride();
        if (m > nLast) {
            break;
        }
        if (PageIsFull(run, stack, pSystem)) {
            break;
        }
    }
    SettlePageHeight(run, pPage, stack, bPartial);
    FinishPage(run, pPage, stack.bFixed);
}

// ---- The old layout: the scratch score that holds the previous run's pages

namespace {

// The old page that starts at m, when it can stand (bPartial: some of its systems need
// respacing); it waits while the page is being drawn.
CPage* TryReuseOldPage(CScore* pScore, CSystem* pOldSystem, int m, int nContentWidth,
                       int nBaseIndent, int nFirstOnPageIndent, int nFirstOfSongIndent,
                       BOOL& bPartial) {
    bPartial = FALSE;
    // The old page whose first system starts at m (and holds measures): the page of the
    // old system that holds m, when that system leads it.
    CPage* pPage = pOldSystem != nullptr ? pOldSystem->GetPage() : nullptr;
    if (pPage == nullptr || pPage->GetFirstSystem() != pOldSystem ||
        pOldSystem->GetFirstMeasure() != m) {
        pPage = nullptr;
    }
    if (pPage == nullptr || pPage->GetFirstMeasure() != m) {
        return nullptr;
    }
    // A page being drawn is not taken apart: it is marked taken (not complete) once it is
    // free.
    {
        const std::unique_lock<CCriticalSection> lock = LockWhileNotDrawn(pScore, pPage);
        pPage->SetNew(TRUE);
    }
    const RECT& content = pPage->GetContentRect();
    if (content.right - content.left != nContentWidth) {
        return nullptr;
    }
    // Partial only for a page that stands: a page laid out anew is laid out whole, and
    // reuses no old system that needs layout.
    BOOL bRespacing = FALSE;
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        int nIndent = nBaseIndent;
        if (s == 0) {
            nIndent += nFirstOnPageIndent + (m == 0 ? nFirstOfSongIndent : 0);
        }
        if (pSystem->HasMeasureNeedingLayout() || pSystem->m_nLaidOutWidth != nContentWidth ||
            pSystem->m_nIndent != nIndent) {
            return nullptr;
        }
        if (pSystem->HasMeasureNeedingRespacing()) {
            bRespacing = TRUE;
        }
    }
    bPartial = bRespacing;
    pPage->SetFirstMeasure(m);
    return pPage;
}

// After a cancel: the old pages past the last laid-out measure come back.
void RestoreOldPages(CScore* pScore, CScore* pOld) {
    const int nLaidOut = pScore->GetPageCount() > 0 ? pScore->GetLastLaidOutMeasure()
                                                    : pScore->GetFirstMeasure() - 1;
    // The old pages' measures are read from their systems: a page whose first systems gave
    // their measures to the new pages still names its old first measure.
    int nOldLast = -1;
    for (int i = 0; i < pOld->GetPageCount(); ++i) {
        CPage* p = pOld->GetPage(i);
        for (int s = 0; s < p->GetSystemCount(); ++s) {
            const CSystem* pSystem = p->GetSystem(s);
            if (pSystem->GetMeasureCount() > 0) {
                nOldLast = std::max(nOldLast,
                                    pSystem->GetFirstMeasure() + pSystem->GetMeasureCount() - 1);
            }
        }
    }
    if (nLaidOut < nOldLast) {
        for (int m = nLaidOut + 1; m <= nOldLast; ++m) {
            if (CConductor* pConductor = pScore->GetConductor()) {
                if (m < pConductor->GetMeasureCount()) {
                    if (auto* p = static_cast<CConductorMeasure*>(
                            pConductor->GetMeasure(m, nullptr, false))) {
                        p->InvalidateLayout(nullptr);
                    }
                }
            }
        }
        // Every old page that still holds measures comes back in order, without the
        // systems whose measures went to the new pages.
        std::vector<CPage*> kept;
        for (int i = 0; i < pOld->GetPageCount(); ++i) {
            CPage* p = pOld->GetPage(i);
            for (int s = p->GetSystemCount() - 1; s >= 0; --s) {
                CSystem* pSystem = p->GetSystem(s);
                if (pSystem->GetMeasureCount() == 0) {
                    p->RemoveSystem(pSystem, FALSE);
                }
            }
            if (p->GetSystemCount() > 0) {
                p->SetFirstMeasure(p->GetFirstSystem()->GetFirstMeasure());
                kept.push_back(p);
            }
        }
        for (CPage* p : kept) {
            pOld->RemovePage(p);
        }
        for (CPage* p : kept) {
            pScore->AddPage(p);
        }
    }
    pScore->SetPagesLocked(FALSE);
}

// Moves a page of the old layout into the score.
void TakeOverPage(CScore* pScore, CScore* pOld, CPage* pPage) {
    pOld->RemovePage(pPage);
    pScore->AddPage(pPage);
}

// Deletes the old layout once none of its pages is being drawn.
void DeleteOldLayout(CScore* pScore, CScore* pOld) {
    // A page of the old layout may still be on the screen being drawn: it goes once the
    // drawing has left it.
    for (int i = 0; i < pOld->GetPageCount(); ++i) {
        pScore->WorkerWaitUntilNotDrawn(pOld->GetPage(i));
    }
    pOld->DeleteAllPages(FALSE);
    delete pOld;
}

// ---- The steps of a run

// The run's state from the score and the starter's block, the last measure to lay out and
// the instrument names' widths; the worker's start.
void BeginRun(CLayoutRun& run, CScore* pScore, CRepaginateParams* pParams, bool bBegins) {
    CSong* pSong = pScore->GetSong();
    run.p = pParams;
    run.pScore = pScore;
    run.pSong = pSong;
    run.pConductor = pScore->GetConductor() != nullptr
                         ? pScore->GetConductor()
                         : (pSong != nullptr ? pSong->GetConductor() : nullptr);
    run.pArrangement = pParams->pArrangement != nullptr
                           ? pParams->pArrangement
                           : (pSong != nullptr ? pSong->GetStaffArrangement() : nullptr);
    run.pDC = pParams->pDC;
    run.pSteps = &GetLayoutSteps();
    run.bPageView = pParams->bPageView;
    const int nMeasures = run.pConductor != nullptr ? run.pConductor->GetMeasureCount() : 0;
    const int nLastMeasure = pScore->GetLastMeasure();
    run.nLast = nLastMeasure < 0 ? nMeasures - 1 : std::min(nLastMeasure, nMeasures - 1);
    if (bBegins) {
        pScore->WorkerBegin();
    }
    // Written only when it changes: a later run of the same job finds it set, while the
    // view may be reading it.
    if (pScore->IsPageView() != pParams->bPageView) {
        pScore->SetPageView(pParams->bPageView);
    }
    if (run.pArrangement != nullptr) {
        run.pArrangement->SetScore(pScore, pScore->GetSong());
    }
    run.nLongNameWidth = 0;
    run.nShortNameWidth = 0;
    if (run.pArrangement != nullptr && run.pArrangement->IsShowInstrumentNames()) {
        run.pSteps->GetNameWidths(run.pSong, run.pArrangement, run.pDC, run.nLongNameWidth,
                                  run.nShortNameWidth);
    }
}

// No page or system of the previous layout counts as kept or reused until this run says so.
void ClearReuseMarks(CScore* pScore) {
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* p = pScore->GetPage(i);
        p->SetKept(FALSE);
        for (int s = 0; s < p->GetSystemCount(); ++s) {
            p->GetSystem(s)->m_bReused = FALSE;
        }
    }
}

// The score's pages move to a scratch score, the old layout this run takes from.
CScore* TakeOldLayout(CScore* pScore) {
    CSingleLock lock(pScore->GetLock());
    return pScore->CreateScratchScore();
}

// Whether the first page has its gutter on the left.
BOOL FirstPageGutterLeft(const CRepaginateParams* pParams, const CRepageMargins& margins) {
    return ((pParams->pArrangement != nullptr && (pParams->pArrangement->GetPageValue() & 1) != 0)
                ? FALSE
                : TRUE) != margins.bMirror;
}

// The left and right edges of a page's content, its gutter on the given side.
void GetContentEdges(const CScore* pScore, const CRepageMargins& margins, BOOL bGutterLeft,
                     int& nLeft, int& nRight) {
    if (bGutterLeft) {
        nLeft = margins.nLeft;
        nRight = pScore->GetPageWidth() - margins.nGutter - margins.nRight;
    } else {
        nLeft = margins.nGutter + margins.nLeft;
        nRight = pScore->GetPageWidth() - margins.nRight;
    }
}

// The old page that can stand at m with the indents its systems would get now, names
// included: the first system's names may differ from the others'.
CPage* FindReusablePage(CLayoutRun& run, int m, int nPageIndex, BOOL& bPartial) {
    const BOOL bFirstOfLayout =
        run.bPageView ? nPageIndex == 0 : m == run.pScore->GetFirstMeasure();
    const int nFirstName = NameWidthFor(run, NameModeFor(run, bFirstOfLayout));
    const int nOtherName = NameWidthFor(run, NameModeFor(run, FALSE));
    return TryReuseOldPage(run.pScore, run.FindOldSystem(m), m, run.nContentWidth,
                           run.p->nBaseIndent + nOtherName,
                           run.p->nFirstOnPageIndent + nFirstName - nOtherName,
                           run.p->nFirstOfSongIndent, bPartial);
}

// An old page reused whole joins the score, complete before the other thread can see it.
void TakeOverReusedPage(CLayoutRun& run, CPage* pReused) {
    pReused->SetKept(TRUE);
    pReused->SetNew(FALSE);
    TakeOverPage(run.pScore, run.pOld, pReused);
    ++run.report.nPagesReused;
}

// A new page from measure m within the margins.
CPage* CreatePage(CLayoutRun& run, int nPageIndex, int m, const CRepageMargins& margins,
                  int nLeft, int nRight) {
    auto* pPage = new CPage(run.pScore, nPageIndex, m);
    const int nTop = nPageIndex == 0 ? margins.nFirstTop : margins.nTop;
    pPage->SetContentRect(RECT{nLeft, nTop, nRight, run.pScore->GetPageHeight() - margins.nBottom});
    return pPage;
}

// The laid-out page joins the score, complete before the other thread can see it.
void PublishPage(CLayoutRun& run, CPage* pPage) {
    pPage->SetPrintSelection(run.p->nPrintSelectionA != 0, run.p->nPrintSelectionB != 0);
    pPage->SetNew(FALSE);
    run.pScore->AddPage(pPage);
}

// Slurs of old files take their shape from the laid-out page; the page is published, so
// its readers wait meanwhile.
void ConvertSlursOfOldFile(CLayoutRun& run, CPage* pPage) {
    CSong* pSong = run.pScore->GetSong();
    if (pSong != nullptr && pSong->GetFileSchema() > 0 && pSong->GetFileSchema() < 483) {
        CSingleLock lock(run.pScore->GetLock());
        ConvertOldSlurs(pPage);
    }
}

// The starter asked the worker to stop after the page it is on.
BOOL CancelRequested(CScore* pScore) {
    return pScore->GetCancelEvent().Wait(0) && pScore->GetStartedEvent().Wait(0);
}

// The first screen is laid out: the starter goes on, the worker lays out the rest at a
// lower priority (a priority once lowered is not raised again without the right to). From
// here on the window's thread may open and end the song's undo steps while the worker
// runs, so the worker records nothing in them (nor reads whether one is open): what it
// lays out later never belonged to the step of the command that started it.
void FinishFirstScreen(CScore* pScore, bool bLower = true) {
    CUndoManager::SetThreadUnrecorded();
    pScore->WorkerFirstScreenDone();
    if (bLower) {
        CThread::SetCurrentThreadPriority(CThread::Priority::belowNormal);
    }
}

void ReleaseHold(CLayoutRun& run) {
    if (run.bHolding) {
        run.bHolding = false;
        run.pScore->Unlock();
    }
}

// The page that was being laid out when the run failed gives its measures back.
void AbandonPage(CLayoutRun& run, CPage* pBuilding) {
    if (pBuilding != nullptr) {
        for (int i = pBuilding->GetSystemCount() - 1; i >= 0; --i) {
            ReturnMeasuresToOldLayout(run, pBuilding->GetSystem(i));
        }
        pBuilding->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

// The pages from the score's first measure to the last: old pages reused whole where they
// can stand, the others laid out anew. Answers whether the run was cancelled. A failure
// gives back the page being laid out, and the old pages not laid out again come back as
// after a cancel.
BOOL LayOutPages(CLayoutRun& run, const CRepageMargins& margins) {
    CScore* pScore = run.pScore;
    BOOL bCancelled = FALSE;
    BOOL bGutterLeft = FirstPageGutterLeft(run.p, margins);
    int m = pScore->GetFirstMeasure();
    int nPageIndex = 0;
    const int nFirstScreen = run.p->nFirstScreenMeasure;
    BOOL bFirstScreenDone = FALSE;
    // The page being laid out, until the score holds it.
    CPage* pBuilding = nullptr;
    try {
        while (m <= run.nLast) {
            int nLeft = 0;
            int nRight = 0;
            GetContentEdges(pScore, margins, bGutterLeft, nLeft, nRight);
            run.nContentWidth = nRight - nLeft;
            BOOL bPartial = FALSE;
            CPage* pReused = nullptr;
            if (!run.p->bRelayoutAll) {
                pReused = FindReusablePage(run, m, nPageIndex, bPartial);
            }
            CPage* pPage = nullptr;
            if (pReused != nullptr && !bPartial) {
                TakeOverReusedPage(run, pReused);
                ++nPageIndex;
                const int nNext = pReused->GetLastMeasure() + 1;
                bGutterLeft = !bGutterLeft;
                if (nNext <= m) {
                    break;
                }
                m = nNext;
                pPage = pReused;
            } else {
                if (pReused != nullptr) {
                    m = pReused->GetFirstMeasure();
                }
                pPage = CreatePage(run, nPageIndex, m, margins, nLeft, nRight);
                pBuilding = pPage;
                bGutterLeft = !bGutterLeft;
                LayOutPage(run, pPage, nPageIndex, m, bPartial);
                PublishPage(run, pPage);
                pBuilding = nullptr;
                ++nPageIndex;
                ConvertSlursOfOldFile(run, pPage);
            }
            if (CancelRequested(pScore)) {
                RestoreOldPages(pScore, run.pOld);
                bCancelled = TRUE;
                break;
            }
            if (pPage != pReused) {
                if (pPage->GetMeasureCount() == 0) {
                    break;
                }
                m += pPage->GetMeasureCount();
            }
            if (!bFirstScreenDone && m > nFirstScreen) {
                bFirstScreenDone = TRUE;
                FinishFirstScreen(pScore, run.bLowerAfterFirstScreen);
                ReleaseHold(run);
            }
        }
    } catch (...) {
        AbandonPage(run, pBuilding);
        RestoreOldPages(pScore, run.pOld);
        run.report.bFailed = TRUE;
    }
    ReleaseHold(run);
    return bCancelled;
}

// The run's report is stored; the worker ends after the job's last run, or a cancelled one.
void EndRun(CLayoutRun& run, BOOL bCancelled, bool bEnds) {
    run.report.bCancelled = bCancelled;
    StoreReport(run.pScore, run.report);
    if (bEnds || bCancelled) {
        run.pScore->WorkerEnd(bCancelled);
    }
}

// One run over the pages. bBegins: the run begins the worker's job; bEnds: it ends it;
// bHold: the run holds the score's lock until its first screen stands; bLower: the worker
// goes on at a lower priority after it. Answers whether it was cancelled.
BOOL RunPages(CScore* pScore, CRepaginateParams* pParams, bool bBegins, bool bEnds, bool bHold,
              bool bLower = true) {
    CLayoutRun run;
    run.bLowerAfterFirstScreen = bLower;
    CLayoutWalks walks;
    const CLayoutWalksScope walksScope(&walks);
    BeginRun(run, pScore, pParams, bBegins);
    BOOL bCancelled = FALSE;
    CScore* pOld = nullptr;
    try {
        CRepageMargins margins;
        run.pSteps->GetMargins(pScore, run.pDC, margins);
        if (bHold) {
            LockWithNoPageDrawn(pScore);
            run.bHolding = true;
        }
        ClearReuseMarks(pScore);
        pOld = TakeOldLayout(pScore);
        run.pOld = pOld;
        REPAGE_ASSERT(pScore->GetPageCount() == 0);
        bCancelled = LayOutPages(run, margins);
        // What is left of the old layout goes.
        DeleteOldLayout(pScore, pOld);
        pOld = nullptr;
    } catch (...) {
        ReleaseHold(run);
        // Outside the page loop: the old pages come back whole.
        if (pOld != nullptr) {
            RestoreOldPages(pScore, pOld);
            DeleteOldLayout(pScore, pOld);
        }
        run.report.bFailed = TRUE;
    }
    EndRun(run, bCancelled, bEnds);
    return bCancelled;
}

// The rest's engraving holds the score's lock, which the view's paint takes: the worker
// lets the view draw a page of the first screen first. It waits until a page is shown, a
// pause asks it to stop, or a short while has passed (a view that does not paint, hidden
// or not yet on the screen, does not hold the rest back for long).
void WaitForTheFirstPaint(CScore* pScore) {
    constexpr int kStepMs = 5;
    if (!pScore->HasViewWindow()) {
        return;
    }
    const int nLongestWaitMs = GetOwedEngravingSizes().nFirstPaintWaitMs;
    for (int nWaited = 0; nWaited < nLongestWaitMs; nWaited += kStepMs) {
        pScore->WorkerBreak();
        if (pScore->GetShownEvent().Wait(kStepMs) || pScore->WorkerShouldStop()) {
            return;
        }
    }
}

// A score that owes engraving: its engraved pages are laid out and the starter goes on;
// then the worker engraves the rest in parts and lays the score out again, holding its
// lock until the pages laid out before stand again. The worker runs (and a pause stops it)
// from the first run's start to the second run's end; a pause between parts leaves the
// rest owed to the next worker or to whoever needs the song whole.
void RepaginateOwing(CScore* pScore, CRepaginateParams* pParams) {
    // The rest is engraved and laid out at the priority of the window's thread, which
    // engraved the whole song before its first page when nothing was owed, and waited for
    // its layout.
    if (RunPages(pScore, pParams, true, false, false, false)) {
        return;
    }
    FinishFirstScreen(pScore, false);
    WaitForTheFirstPaint(pScore);
    const int nLaidOut = pScore->GetLastLaidOutMeasure();
    if (!EngraveOwedParts(pScore)) {
        pScore->WorkerEnd(TRUE);
        return;
    }
    pParams->nFirstScreenMeasure = nLaidOut;
    RunPages(pScore, pParams, false, true, true, false);
}

} // namespace

// ---- The run

void Repaginate(CScore* pScore, CRepaginateParams* pParams) {
    RunPages(pScore, pParams, true, true, false);
}

// ---- The thread and its starters

namespace {

// Set on a repagination worker's thread, whose own engraving may end undo steps.
thread_local bool t_bRepaginationWorker = false;

// Before a history frees the objects of whole undo steps (Clear History, or the undone steps
// that a new step drops once its views are laid out again), the workers of the views of its
// song finish: they may still be reading the objects, through the notation they lay out.
void FinishWorkersBeforeFreeing(CUndoManager* pManager) {
    if (t_bRepaginationWorker) {
        return;
    }
    for (CScore* pScore : CScore::GetViewScoresOf(pManager)) {
        pScore->WaitForRepaginationPause();
    }
}

const bool s_bFreeingHookInstalled =
    (CUndoManager::SetBeforeFreeing(&FinishWorkersBeforeFreeing), true);

} // namespace

void RepaginateThreadProc(CRepaginateParams* pParams) {
    if (pParams == nullptr) {
        return;
    }
    t_bRepaginationWorker = true;
    CScore* pScore = pParams->pScore;
    CDurevaDC* pDC = pParams->pDC;
    const BOOL bOwnsDC = pParams->bOwnsDC;
    try {
        if (pDC != nullptr && pParams->hDC != nullptr) {
            pDC->AttachHdc(pParams->hDC, TRUE);
        }
        if (pScore != nullptr && OwesEngraving(pScore)) {
            RepaginateOwing(pScore, pParams);
        } else if (pScore != nullptr) {
            Repaginate(pScore, pParams);
        }
    } catch (...) {
        // Repaginate ends every run through WorkerEnd; a failure before it started the
        // run still releases everyone waiting.
        if (pScore != nullptr) {
            pScore->WorkerEnd(TRUE);
        }
    }
    if (bOwnsDC) {
        delete pDC;
    }
    delete pParams;
}

BOOL StartRepaginationThread(CRepaginateParams* pParams) {
    CScore* pScore = pParams->pScore;
    // A worker of an earlier run that has stopped is joined first.
    pScore->PauseRepagination();
    pScore->GetStartedEvent().Reset();
    if (!pScore->m_worker.Start([pParams] { RepaginateThreadProc(pParams); },
                                CThread::Priority::normal)) {
        if (pParams->bOwnsDC) {
            if (pParams->pDC != nullptr && pParams->hDC != nullptr) {
                pParams->pDC->AttachHdc(pParams->hDC, TRUE);
            }
            delete pParams->pDC;
        }
        delete pParams;
        pScore->GetStartedEvent().Set();
        return FALSE;
    }
    return TRUE;
}

BOOL StartRepagination(CScore* pScore, CDurevaDC* pDC, BOOL bPageView, int nPrintSelectionA,
                       int nPrintSelectionB, BOOL bRelayoutAll, int nFirstScreenMeasure,
                       void* pNotifyWindow, int nSpaceNumerator, int nSpaceDenominator,
                       int nBaseIndent, int nFirstOnPageIndent, int nFirstOfSongIndent,
                       int nStaffLayoutValue) {
    CSong* pSong = pScore->GetSong();
    if (pSong != nullptr) {
        pSong->RaiseLayoutHighWaterMark(nFirstScreenMeasure);
    }
    pScore->PauseRepagination();
    pScore->SetPagesLocked(TRUE);
    if (pSong != nullptr) {
        pSong->ClearScoreFlag(pScore);
    }
    auto* pParams = new CRepaginateParams;
    pParams->pScore = pScore;
    pParams->pArrangement = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    pParams->pDC = pDC;
    pParams->hDC = pDC != nullptr ? pDC->DetachHdc() : nullptr;
    pParams->bPageView = bPageView;
    pParams->nPrintSelectionA = nPrintSelectionA;
    pParams->nPrintSelectionB = nPrintSelectionB;
    pParams->bRelayoutAll = bRelayoutAll;
    pParams->pNotifyWindow = pNotifyWindow;
    pParams->nBaseIndent = nBaseIndent;
    pParams->nFirstOnPageIndent = nFirstOnPageIndent;
    pParams->nFirstOfSongIndent = nFirstOfSongIndent;
    pParams->nStaffLayoutValue = nStaffLayoutValue;
    pParams->nSpaceNumerator = bPageView ? 0 : nSpaceNumerator;
    pParams->nSpaceDenominator = nSpaceDenominator != 0 ? nSpaceDenominator : 1;
    pParams->bOwnsDC = TRUE;
    pParams->nFirstScreenMeasure =
        pSong != nullptr ? pSong->TakeLayoutHighWaterMark() : nFirstScreenMeasure;
    if (pNotifyWindow != nullptr) {
        pScore->SetViewWindows(pNotifyWindow, nullptr);
    }
    if (!StartRepaginationThread(pParams)) {
        return FALSE;
    }
    pScore->GetStartedEvent().Wait(INFINITE);
    return TRUE;
}

} // namespace QV

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
