// Pages and systems: measure lookup, neighbours across pages, vertical justification,
// staff placement, the majority rule of the spacing overrides and the layout handles.
#include "tests/engine/notation/PageFixture.h"

#include "engine/notation/tree/Vertobj.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class PageTest : public PageFixture {};

TEST_F(PageTest, FindSystemForMeasureAnswersTheSystemThatHoldsIt) {
    CPage* pPage = score->AddNewPage(0);
    pPage->SetFirstMeasure(2);
    CSystem* s[3];
    int m = 2;
    for (int i = 0; i < 3; ++i) {
        // Sizes 3, 1 and 3 from measure 2 on give the systems measures 2 to 4, 5, and 6 to 8. The
        // cases below probe the first and last measure of the long systems, the system of a single
        // measure, and one measure beyond each end of the page, where the answer is null and not a
        // failure.
        const int n = i == 1 ? 1 : 3;
        s[i] = pPage->CreateSystem(m, arrangement, nullptr);
        for (int k = 0; k < n; ++k) {
            s[i]->AddVerticalMeasure(m + k);
        }
        // Each system must start right after the last measure of the one before it (2, 5, 6),
        // because the lookup counts on systems that follow each other without a gap.
        m += n;
    }
    const struct {
        int nMeasure;
        CSystem* pExpected;
    } cases[] = {{1, nullptr}, {2, s[0]}, {4, s[0]}, {5, s[1]}, {6, s[2]}, {8, s[2]}, {9, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.pExpected, pPage->FindSystemForMeasure(c.nMeasure)) << "measure " << c.nMeasure;
    }
    EXPECT_EQ(7, pPage->GetMeasureCount());
    // The last measure follows from the first and the count: 2 + 7 - 1 = 8.
    EXPECT_EQ(8, pPage->GetLastMeasure());

    // Systems that leave a gap between their measures fail the lookup.
    s[2]->SetFirstMeasure(7);
    // Measure 6 now belongs to no system. The lookup of 8 has to fail although 8 lies outside the
    // gap, so a broken page is reported and not answered with a system that merely seems to fit.
    EXPECT_TRUE(FailsIn([&] { pPage->FindSystemForMeasure(8); }, "Page"));
}

// The first measure stays 3 while the count is 0, so the last measure comes out as 3 + 0 - 1 = 2,
// one before the first: callers must read that as an empty range. The lookup fails here where a
// page with systems would answer null for a measure it does not hold.
TEST_F(PageTest, APageWithoutSystems) {
    CPage* pPage = score->AddNewPage(0);
    pPage->SetFirstMeasure(3);
    EXPECT_EQ(-1, pPage->GetMeasureNumber());
    EXPECT_EQ(0, pPage->GetMeasureCount());
    EXPECT_EQ(2, pPage->GetLastMeasure());
    EXPECT_TRUE(FailsIn([&] { pPage->FindSystemForMeasure(3); }, "Page"));
}

TEST_F(PageTest, NeighbouringSystemsAcrossPages) {
    // The lists give the measures per system, and numbering runs on over the pages: a, b, c and d
    // hold measures 0, 1, 2 and 3. With b the last system of its page and c alone on the next, the
    // cases cover a neighbour on the same page, one on another page, and none at either end of the
    // score.
    CPage* p0 = AddPage({1, 1}, {tracks[0]});
    CPage* p1 = AddPage({1}, {tracks[0]});
    CPage* p2 = AddPage({1}, {tracks[0]});
    CSystem* a = p0->GetSystem(0);
    CSystem* b = p0->GetSystem(1);
    CSystem* c = p1->GetSystem(0);
    CSystem* d = p2->GetSystem(0);
    const struct {
        CSystem* pFrom;
        BOOL bNext;
        BOOL bAcross;
        CSystem* pExpected;
    } cases[] = {
        {a, TRUE, FALSE, b}, {b, TRUE, FALSE, nullptr}, {b, TRUE, TRUE, c},
        {c, TRUE, TRUE, d},  {d, TRUE, TRUE, nullptr},  {c, FALSE, FALSE, nullptr},
        {c, FALSE, TRUE, b}, {a, FALSE, TRUE, nullptr}, {b, FALSE, FALSE, a},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(t.pExpected, t.bNext ? t.pFrom->GetNextSystem(t.bAcross)
                                       : t.pFrom->GetPreviousSystem(t.bAcross))
            << t.pFrom->GetFirstMeasure() << (t.bNext ? " next" : " previous")
            << (t.bAcross ? " across" : "");
    }
    // The columns follow the same order.
    EXPECT_EQ(c->GetVerticalMeasure(2), b->GetVerticalMeasure(1)->GetNextVerticalMeasure());
    EXPECT_EQ(b->GetVerticalMeasure(1), c->GetVerticalMeasure(2)->GetPreviousVerticalMeasure());
    EXPECT_EQ(nullptr, d->GetVerticalMeasure(3)->GetNextVerticalMeasure());
    // A page answers neighbours for its own systems; a belongs to p0, so asking p1 is a caller's
    // error and fails, unlike the null for a system that simply has no neighbour.
    EXPECT_TRUE(FailsIn([&] { p1->GetNextSystem(a, FALSE); }, "Page"));
}

// Gives every system and staff of the page flat outlines: a staff reaches 40 above its
// top line and 300 below it.
void FlatOutlines(CPage* pPage, int nWidth) {
    for (int i = 0; i < pPage->GetSystemCount(); ++i) {
        CSystem* pSystem = pPage->GetSystem(i);
        for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
            pSystem->GetStaff(k)->m_topOutline.Set(0, nWidth, 40);
            pSystem->GetStaff(k)->m_bottomOutline.Set(0, nWidth, 300);
        }
        // The system gets the reach of one staff however many staves it holds. That is why the
        // expected y of a second system further down contains 300 once, even when the system above
        // it has two staves.
        pSystem->m_topOutline.Set(0, nWidth, 40);
        pSystem->m_bottomOutline.Set(0, nWidth, 300);
    }
}

TEST_F(PageTest, JustifySystemsSpreadsTheFreeHeight) {
    // Weights 5 between systems and 3 between staves, limits 480 and 960, a system spacing
    // of 96. A system's first staff line stands at 1 (the cursor) + 40 (its top outline);
    // the next system at 300 + 96 + 41 + staff extra + system gap + 40.
    struct Case {
        const char* what;
        // The count decides how many gaps can stretch: n music staves have n - 1 gaps of weight 3,
        // and each gap between two systems weighs 5. One system of one staff has neither, so D is
        // 0 and its 500 free units stay unused.
        std::vector<int> staves; // music staves per system; -1: the conductor staff alone
        int nFree;               // content height less used height
        BOOL bPageView;
        int nOverflow;
        // Read from the first system alone. In the conductor case the staff gap of 3 * 80 / 8 = 30
        // has no place there, so 0 is expected, while the system gap still gets 5 * 80 / 8 = 50.
        int nStaffExtra; // of the first system
        int nSecondY;    // y of the second system (0: none)
    };
    const Case cases[] = {
        // D = 0: nothing is spread.
        {"one system, one staff", {1}, 500, FALSE, 0, 0, 0},
        // D = 5 + 2 * 3 = 11: staff gap 3 * 165 / 11 = 45, system gap 75.
        {"two systems of two staves", {2, 2}, 165, FALSE, 0, 45, 41 + 300 + 96 + 45 + 75 + 40},
        // Too tall outside page view: the page grows, nothing is spread.
        {"overflow outside page view", {2, 2}, -200, FALSE, 200, 0, 41 + 300 + 96 + 40},
        // Too tall in page view: the page keeps its size and the gaps do not shrink, so
        // that no staff lies over another; the systems run over the bottom margin.
        {"overflow in page view", {2, 2}, -200, TRUE, 0, 0, 41 + 300 + 96 + 40},
        // D = 5 + 3 = 8: staff gap 3750 is held to 480, the system gap scaled with it:
        // 6250 * 480 / 3750 = 800.
        {"limits", {2, 1}, 10000, FALSE, 0, 480, 41 + 300 + 96 + 480 + 800 + 40},
        // A system of the conductor staff alone adds no stretchable gap: D = 5 + 3 = 8.
        {"conductor alone", {-1, 2}, 80, FALSE, 0, 0, 41 + 300 + 96 + 0 + 50 + 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases build systems from measure 0 on in the same score, so the pages of the case
        // before must go first.
        score->DeleteAllPages(FALSE);
        score->SetPageView(c.bPageView);
        CPage* pPage = score->AddNewPage(0);
        // The content is 2060 - 60 = 2000 high. The used height set below is derived from that: a
        // free height of 165 means 1835 used, and -200 means 2200 used, which is 200 too tall.
        pPage->SetContentRect(RECT{50, 60, 1050, 2060});
        for (size_t i = 0; i < c.staves.size(); ++i) {
            CSystem* pSystem = pPage->CreateSystem(static_cast<int>(i), arrangement, nullptr);
            pSystem->AddVerticalMeasure(static_cast<int>(i));
            if (c.staves[i] < 0) {
                // A count of -1 adds the conductor staff here, and the loop after it then runs
                // zero times, so the system has no music staff at all.
                pSystem->AddStaff(NewStaff(pSystem, 1, conductor));
            }
            for (int k = 0; k < c.staves[i]; ++k) {
                pSystem->AddStaff(NewStaff(pSystem, 1, tracks[static_cast<size_t>(k)]));
            }
        }
        FlatOutlines(pPage, 1000);
        pPage->SetUsedHeight(2000 - c.nFree);
        pPage->JustifySystems(ctx.get());
        EXPECT_EQ(c.nOverflow, pPage->GetOverflow());
        // The overflow is added to the page itself: 2000 + 200 = 2200 outside page view. In page
        // view the overflow stays 0 and so does the growth.
        EXPECT_EQ(2000 + c.nOverflow, pPage->GetLocalRect(ctx.get(), FALSE).bottom);
        // The first system keeps its place in every case; free height goes between systems and
        // staves, not above the first one.
        EXPECT_EQ(41, pPage->GetSystem(0)->GetY());
        EXPECT_EQ(c.nStaffExtra, pPage->GetSystem(0)->m_nStaffExtra);
        if (c.nSecondY != 0) {
            EXPECT_EQ(c.nSecondY, pPage->GetSystem(1)->GetY());
        }
    }
}

TEST_F(PageTest, AnOverrideSharesTheExtraStaffSpacingOverTheMusicStaves) {
    score->SetPageView(TRUE);
    for (BOOL bConductor : {FALSE, TRUE}) {
        SCOPED_TRACE(bConductor ? "with the conductor staff" : "music staves only");
        score->DeleteAllPages(FALSE);
        std::vector<CTrack*> staffTracks{tracks[0], tracks[1], tracks[2]};
        if (bConductor) {
            staffTracks.insert(staffTracks.begin(), conductor);
        }
        CPage* pPage = AddPage({2}, staffTracks);
        // The natural height is set by hand in place of a computed one, so the share is known
        // exactly: 1000 - 800 = 200 over the two gaps between three music staves, 100 each.
        CSystem* pSystem = pPage->GetSystem(0);
        // A total span of 1000 over a natural height of 800: 200 to share.
        pSystem->m_nNaturalHeight = 800;
        for (int m = 0; m < 2; ++m) {
            // Both measures get the same total, so the value the system takes from its measures is
            // 1000 without doubt.
            conductor->GetConductorMeasure(m)->SetSystemValue1(nullptr, arrangement, 1000);
        }
        ASSERT_EQ(200, pSystem->GetExtraStaffSpacing());
        // An empty cursor region has nothing above for the staves to keep clear of, so the y
        // values that come out are the shares alone: 0, 100 and 200.
        const CBlockRegion cursor;
        pSystem->PlaceStaves(ctx.get(), 0, 0, 1000, 1000, 0, &cursor);
        std::vector<int> ys;
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            // The conductor staff is left out of the list, so one expected result serves both
            // rounds. Were it counted as a staff to share with, there would be three gaps and each
            // share would shrink.
            if (!pSystem->GetStaff(i)->IsConductorStaff()) {
                ys.push_back(pSystem->GetStaff(i)->GetY());
            }
        }
        EXPECT_EQ((std::vector<int>{0, 100, 200}), ys);
        if (bConductor) {
            EXPECT_EQ(0, pSystem->GetStaff(0)->GetY());
        }
    }
}

TEST_F(PageTest, TheMajorityValueHasNoBoundAndTheFirstValueWinsATie) {
    std::vector<int> many;
    for (int i = 1; i <= 25; ++i) {
        many.push_back(i);
    }
    // The values 1 to 25 occur once each and 25 a second time, so the winner is the last distinct
    // value to be met. A count that stopped at a fixed number of distinct values, such as twenty,
    // would miss it and answer 1.
    many.push_back(25);
    const struct {
        const char* what;
        // Order matters for ties: in 3, 1, 1, 3 both values occur twice and 1 is the first to
        // reach two, yet 3 wins because it was met first.
        std::vector<int> values;
        int nExpected;
    } cases[] = {
        {"none", {}, 0},
        {"one", {7}, 7},
        {"most", {1, 2, 2}, 2},
        {"tie", {1, 2}, 1},
        {"tie, first met", {3, 1, 1, 3}, 3},
        {"more than twenty values", many, 25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.nExpected, CSystem::MajorityValue(c.values)) << c.what;
    }
}

TEST_F(PageTest, TheSystemGapOverrideIsTheMeasuresMajorityInPageViewOnly) {
    CSystem* pSystem = AddPage({3}, {tracks[0], tracks[1]})->GetSystem(0);
    // The first measure disagrees with the other two: 30 once against 10 twice gives 10, so
    // neither the first nor the largest value decides.
    conductor->GetConductorMeasure(0)->SetSystemValue2(nullptr, arrangement, 30);
    conductor->GetConductorMeasure(1)->SetSystemValue2(nullptr, arrangement, 10);
    conductor->GetConductorMeasure(2)->SetSystemValue2(nullptr, arrangement, 10);
    EXPECT_EQ(0, pSystem->GetSystemGapOverride());
    score->SetPageView(TRUE);
    EXPECT_EQ(10, pSystem->GetSystemGapOverride());
    // The override is added when the offset is asked for and is not written into m_offset, so
    // changing it needs no new placement of the stored offset.
    EXPECT_EQ(10, pSystem->GetOffset().y - pSystem->m_offset.y);
    EXPECT_FALSE(pSystem->HasNoSpacingOverrides());
}

TEST_F(PageTest, DraggingTheSystemHandlesStoresOverridesUndoably) {
    score->SetPageView(TRUE);
    ShowLayoutHandles();
    CSystem* pSystem = AddPage({2}, {tracks[0], tracks[1], tracks[2]})->GetSystem(0);
    for (int i = 0; i < 3; ++i) {
        pSystem->GetStaff(i)->SetY(400 * i);
    }
    pSystem->m_size = SIZE{1000, 1200};
    POINT h0;
    POINT h1;
    ASSERT_TRUE(pSystem->GetHandlePoint(ctx.get(), CSystem::kMoveHandle, &h0, nullptr));
    ASSERT_TRUE(pSystem->GetHandlePoint(ctx.get(), CSystem::kSpreadHandle, &h1, nullptr));
    EXPECT_EQ(1000 / 2 - CNotation::GetHandleExtent(ctx.get()).cx / 2, h0.x);
    const int H = ctx->Metrics().staffHeightLog;
    // The spread handle sits at the bottom line of the last staff: its y of 800 plus the height H
    // of one staff.
    EXPECT_EQ(800 + H, h1.y);

    // The start, last and grab points are all at the origin, so the position passed to DragHandle
    // equals the distance moved. OnHandleMoved must follow, as the end of the drag, before the
    // measures are asked for the stored values.
    auto drag = [&](int nHandle, int dy) {
        HANDLEDRAGINFO info;
        info.nHandle = nHandle;
        info.grabOffset = POINT{0, 0};
        info.start = POINT{0, 0};
        info.last = POINT{0, 0};
        pSystem->DragHandle(ctx.get(), &info, 0, dy, nullptr, 0, 0);
        pSystem->OnHandleMoved(ctx.get(), &info);
    };
    ExpectUndoable("move the system", [&] { drag(CSystem::kMoveHandle, 40); });
    // The override goes into each measure of the system, here 0 and 1, so that their majority is
    // the new value. Measure 2 lies past the system and keeps 0.
    EXPECT_EQ(40, conductor->GetConductorMeasure(0)->GetSystemValue2(arrangement));
    EXPECT_EQ(40, conductor->GetConductorMeasure(1)->GetSystemValue2(arrangement));
    EXPECT_EQ(0, conductor->GetConductorMeasure(2)->GetSystemValue2(arrangement));

    // Spreading: the middle staff moves half, the last the whole of the delta; the span
    // the staves had before the drag (800 + H) grows by it once.
    ExpectUndoable("spread the staves", [&] { drag(CSystem::kSpreadHandle, 60); });
    // With two gaps, staff 1 gets 60 * 1 / 2 = 30 and goes from 400 to 430; staff 2 gets 60 * 2 /
    // 2 = 60 and goes from 800 to 860. The stored span must start from the old 800 + H: taken from
    // the moved staves, it would count the 60 twice.
    EXPECT_EQ(430, pSystem->GetStaff(1)->GetY());
    EXPECT_EQ(860, pSystem->GetStaff(2)->GetY());
    EXPECT_EQ(800 + H + 60, conductor->GetConductorMeasure(1)->GetSystemValue1(arrangement));
}

TEST_F(PageTest, ASystemOfTheConductorStaffAloneHasNoHandles) {
    // Handles are shown, so the FALSE answers below come from the lack of a music staff and not
    // from handles being switched off.
    ShowLayoutHandles();
    CSystem* pSystem = AddPage({1}, {conductor})->GetSystem(0);
    POINT p;
    EXPECT_EQ(nullptr, pSystem->GetFirstVisibleStaff());
    EXPECT_FALSE(pSystem->GetHandlePoint(ctx.get(), CSystem::kMoveHandle, &p, nullptr));
    EXPECT_FALSE(pSystem->GetHandlePoint(ctx.get(), CSystem::kSpreadHandle, &p, nullptr));
    EXPECT_EQ(0, pSystem->CountStaves(FALSE, FALSE));
    // The second argument of CountStaves and the argument of GetTopStaff let the conductor staff
    // take part; without it, this system counts as having no staves.
    EXPECT_EQ(1, pSystem->CountStaves(FALSE, TRUE));
    EXPECT_EQ(nullptr, pSystem->GetTopStaff(FALSE));
    EXPECT_EQ(pSystem->GetStaff(0), pSystem->GetTopStaff(TRUE));
}

TEST_F(PageTest, ColumnsOfASystem) {
    CSystem* pSystem = AddPage({1}, {tracks[0]})->GetSystem(0);
    // A measure two beyond the last makes the missing one in between.
    CVerticalMeasure* pThird = pSystem->AddVerticalMeasure(2);
    ASSERT_EQ(3, pSystem->GetMeasureCount());
    EXPECT_EQ(1, pSystem->GetVerticalMeasureAt(1)->GetMeasureNumber());
    EXPECT_EQ(pThird, pSystem->GetVerticalMeasure(2));
    EXPECT_EQ(nullptr, pSystem->GetVerticalMeasure(-1));
    EXPECT_EQ(nullptr, pSystem->GetVerticalMeasure(3));
    // The two lookups treat a bad position differently: GetVerticalMeasure answers null,
    // GetVerticalMeasureAt fails. Code that may step off either end of a system needs the first.
    EXPECT_TRUE(FailsIn([&] { pSystem->GetVerticalMeasureAt(3); }, "System"));
    // A location after the system lies at its justified width.
    pSystem->m_nJustifiedWidth = 900;
    EXPECT_EQ(900, pSystem->GetXOfLocation(CLocation(3, TIMEVALUE(0)), ctx.get()));
}

TEST_F(PageTest, StaffLinesAndStaffPositions) {
    CStaff* pStaff = AddPage({1}, {tracks[0]})->GetSystem(0)->GetStaff(0);
    pStaff->SetY(100);
    // Turns the device size of a staff space into logical units by the ratio of window to viewport
    // extent, as the bottoms expected below are logical.
    const int nSpace =
        ctx->Metrics().staffSpaceDev * ctx->Metrics().windowExtY / ctx->Metrics().viewportExtY;
    // A staff of n lines is n - 1 spaces high, so three lines end two spaces down. One line has no
    // height, and its barline still reaches 64 below it; with no lines both bottoms fall on the
    // staff's y.
    const struct {
        int nLines;
        int nBottom;
        int nBarlineBottom;
    } cases[] = {
        {5, 100 + ctx->Metrics().staffHeightLog, 100 + ctx->Metrics().staffHeightLog},
        {3, 100 + 2 * nSpace, 100 + 2 * nSpace},
        {1, 100, 164},
        {0, 100, 100},
    };
    for (const auto& c : cases) {
        tracks[0]->SetStaffType(nullptr, c.nLines);
        EXPECT_EQ(c.nBottom, pStaff->GetBottomY(ctx.get())) << c.nLines << " lines";
        EXPECT_EQ(c.nBarlineBottom, pStaff->GetBarlineBottom(ctx.get())) << c.nLines << " lines";
    }
    // Floor division: -64, the first ledger line above the staff, is position -2.
    const struct {
        // A position is 32 units, and y rounds to the nearest as floor((y + 16) / 32): 16 gives 1,
        // -16 gives 0, and -49 gives floor(-33 / 32) = -2. Division that truncates towards zero
        // would give -1 there and put notes above the staff one step too low.
        int y;
        int nPosition;
    } positions[] = {{0, 0},    {15, 0},   {16, 1},   {48, 2},   {256, 8}, {-16, 0},
                     {-17, -1}, {-48, -1}, {-49, -2}, {-64, -2}, {-96, -3}};
    for (const auto& p : positions) {
        EXPECT_EQ(p.nPosition, CStaff::RoundToStaffPosition(p.y)) << "y " << p.y;
    }
}

TEST_F(PageTest, StaffMeasuresAndTheStaffHandle) {
    ShowLayoutHandles();
    CSystem* pSystem = AddPage({2}, {conductor, tracks[0], tracks[1]})->GetSystem(0);
    CStaff* pFirst = pSystem->GetStaff(1);
    CStaff* pSecond = pSystem->GetStaff(2);
    EXPECT_EQ(nullptr, pFirst->GetMeasure(-1));
    EXPECT_NE(nullptr, pFirst->GetMeasure(1));
    EXPECT_EQ(nullptr, pFirst->GetMeasure(2));
    // Neither the conductor staff nor the first music staff has a handle.
    EXPECT_EQ(0, pSystem->GetStaff(0)->HasHandles());
    EXPECT_EQ(0, pFirst->HasHandles());
    EXPECT_EQ(1, pSecond->HasHandles());
    score->SetPageView(TRUE);
    ExpectUndoable("move the staff", [&] {
        HANDLEDRAGINFO info;
        info.grabOffset = POINT{0, 0};
        info.start = POINT{0, 0};
        info.last = POINT{0, 0};
        pSecond->DragHandle(ctx.get(), &info, 0, 24, nullptr, 0, 0);
        pSecond->OnHandleMoved(ctx.get(), &info);
    });
    EXPECT_EQ(24, pSecond->GetSpacingAbove());
    // The distance is kept per measure in the staff's own track, under the arrangement. The staff
    // above has no part in it and still reports no spacing.
    EXPECT_EQ(24, tracks[1]->GetMeasure(1, nullptr, false)->GetLayoutItemValue(arrangement));
    EXPECT_TRUE(pFirst->HasNoSpacingAbove());
}

// Stands in for the window and keeps each invalidated rectangle with its erase flag. The list is
// not emptied between calls, so an unchanged count shows that a call invalidated nothing.
struct InvalidationLog : CNotationWindow {
    void InvalidateRect(const RECT& r, BOOL bErase) override {
        rects.push_back(r);
        erased.push_back(bErase);
    }
    std::vector<RECT> rects;
    std::vector<BOOL> erased;
};

TEST_F(PageTest, AHighlightEndingAtTimeZeroReachesTheOpeningBarline) {
    CPage* pPage = AddPage({2}, {tracks[0], tracks[1], tracks[2]});
    pPage->SetContentRect(RECT{0, 0, 1000, 2000});
    CSystem* pSystem = pPage->GetSystem(0);
    pSystem->m_offset = POINT{0, 100};
    for (int m = 0; m < 2; ++m) {
        pSystem->GetVerticalMeasure(m)->m_nX = 500 * m;
        pSystem->GetVerticalMeasure(m)->m_nWidth = 500;
    }
    for (int i = 0; i < 3; ++i) {
        // The staves stand at 0, 400 and 800; the third lies outside the range of tracks asked for
        // and must not lengthen the rectangle.
        pSystem->GetStaff(i)->SetY(400 * i);
    }
    // The end barline of measure 0 stands at its right edge.
    const TIMEVALUE end(TIMEVALUE::kEndSentinel, TIMEVALUE::kEndOrder, 0, false);
    auto* pBarline = new CVerticalObject(pSystem, 0, end);
    // The slice of the end barline is found by the same time the object was made with. Its x of
    // 500 is where measure 1 begins, and the highlight has to reach exactly that far.
    pSystem->GetVerticalMeasure(0)->FindSlice(end)->m_nX = 500;
    InvalidationLog window;
    // From beat 2 of measure 0 (a quarter of the way) to time 0 of measure 1, over the
    // first two staves.
    pPage->HighlightRegion(ctx.get(), RGB(0, 0, 255), arrangement, tracks[0], tracks[1],
                           CLocation(0, TIMEVALUE(480)), CLocation(1, TIMEVALUE(0)), &window,
                           FALSE);
    ASSERT_EQ(1u, window.rects.size());
    EXPECT_FALSE(window.erased[0]);
    // The left edge is 500 * 480 / 1920 = 125. Top and bottom come from the measures of the first
    // and the last staff of the range.
    RECT expected{125, pSystem->GetStaff(0)->GetMeasure(0)->CalcAbsoluteRect(ctx.get()).top, 500,
                  pSystem->GetStaff(1)->GetMeasure(1)->CalcAbsoluteRect(ctx.get()).bottom};
    // The expected rectangle is logical up to here, while the window receives device units, so it
    // has to be scaled before the comparison.
    ctx->ScaleRect(expected);
    EXPECT_EQ(expected.left, window.rects[0].left);
    EXPECT_EQ(expected.right, window.rects[0].right);
    EXPECT_EQ(expected.top, window.rects[0].top);
    EXPECT_EQ(expected.bottom, window.rects[0].bottom);
    EXPECT_NE(std::string::npos, device->Text().find("FillRect"));
    // A region after the page paints nothing.
    device->Clear();
    pPage->HighlightRegion(ctx.get(), RGB(0, 0, 255), arrangement, tracks[0], tracks[1],
                           CLocation(2, TIMEVALUE(0)), CLocation(3, TIMEVALUE(0)), &window, FALSE);
    EXPECT_EQ(1u, window.rects.size());
    EXPECT_EQ("", device->Text());
    (void)pBarline;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(PageTest, TheSpacingMarkerCoilsOncePerHalfStaffOfTheSpan) {
    ShowLayoutHandles();
    CSystem* pSystem = AddPage({1}, {tracks[0], tracks[1], tracks[2]})->GetSystem(0);
    for (int i = 0; i < 3; ++i) {
        pSystem->GetStaff(i)->SetY(400 * i);
    }
    const int H = ctx->Metrics().staffHeightLog;
    const int step = H / 2;
    // One step is left free at each end of the span, and the rest is cut into whole cycles, the
    // remainder dropped. With H at 256, say: step 128, (1056 - 256) / 128 = 6 cycles.
    const int cycles = (800 + H - 2 * step) / step;
    pSystem->DrawSpacingMarker(ctx.get());
    const std::string text = device->Text();
    // One Bezier path of 6 * cycles - 2 points, then three straight lines.
    ASSERT_EQ(1, Count(text, "Path stroke"));
    // Each curve takes three points after the single start point, so 6 * cycles - 2 points make 2
    // * cycles - 1 curves; 6 cycles give 34 points and 11 curves.
    EXPECT_EQ(2 * cycles - 1, Count(text, " C "));
    EXPECT_EQ(3, Count(text, "Line "));
    EXPECT_NE(std::string::npos, text.find("#FF0000")) << text;
    // Not on paper, and not for a single staff.
    CRecordingDevice* printer = new CRecordingDevice(96, 96, 2000, 2000, true);
    CDC printerDC(printer);
    CDurevaDC printing(&printerDC, 120, 64, 0, 0, FALSE, FALSE);
    pSystem->DrawSpacingMarker(&printing);
    EXPECT_EQ("", printer->Text());
    // The device still holds the first marker's text; without clearing it, the empty result for
    // the single staff could not be seen.
    device->Clear();
    AddPage({1}, {tracks[0]})->GetSystem(0)->DrawSpacingMarker(ctx.get());
    EXPECT_EQ("", device->Text());
}

TEST_F(PageTest, ComputeOutlinesStacksTheShownStaves) {
    CSystem* pSystem = AddPage({1}, {conductor, tracks[0], tracks[1], tracks[2]})->GetSystem(0);
    // The reach of each staff above its top line and below it, in staff order: conductor, first,
    // hidden and last music staff.
    const struct { int nTop, nBottom; } reach[] = {{10, 100}, {40, 300}, {0, 0}, {50, 320}};
    for (int i = 0; i < 4; ++i) {
        pSystem->GetStaff(i)->m_topOutline.Set(0, 1000, reach[i].nTop);
        pSystem->GetStaff(i)->m_bottomOutline.Set(0, 1000, reach[i].nBottom);
    }
    // The third staff is hidden; the distance below the conductor staff is no part of the
    // natural height.
    pSystem->GetStaff(2)->ModifyFlags(kNotationHiddenByUser, FALSE);
    pSystem->m_nIndent = 30;
    pSystem->ComputeOutlines(ctx.get());
    // Measured from the top line of the first music staff to the bottom line of the last one
    // shown: 300 below the first plus 50 above the last, plus one staff height.
    EXPECT_EQ(ctx->Metrics().staffHeightLog + 300 + 50, pSystem->m_nNaturalHeight);
    EXPECT_EQ(10, pSystem->m_topOutline.GetMaxHeight());
    // Measured from the top line of the conductor staff, so its distance does count here: the
    // first music staff lies 100 + 40 = 140 down, the last 300 + 50 = 350 further, and that one
    // reaches 320 below its line, 810 in all.
    EXPECT_EQ(320 + (100 + 40) + (300 + 50), pSystem->m_bottomOutline.GetMaxHeight());
    // The outlines were set from 0; the indent of 30 moves the left edge of the system's outline
    // and of the staff's own outline alike.
    EXPECT_EQ(30, pSystem->m_bottomOutline.GetFirst()->m_nLeft);
    EXPECT_EQ(30, pSystem->GetStaff(1)->m_topOutline.GetFirst()->m_nLeft);
    // Outlines already made fail the next computation until they are reset.
    EXPECT_TRUE(FailsIn([&] { pSystem->ComputeOutlines(ctx.get()); }, "System"));
    pSystem->ResetOutlines();
    EXPECT_EQ(nullptr, pSystem->m_topOutline.GetFirst());
}

TEST_F(PageTest, RemovingRepaginatedMeasuresTakesSystemsAndTheFrontOfTheNext) {
    const struct {
        const char* what;
        // The page holds measures 0 and 1, then 2 and 3. Taking 1 leaves the first system with
        // measure 1, taking 2 removes it, and taking 3 also cuts measure 2 from the front of the
        // second.
        int n;
        BOOL bFirstReused;
        int nSystemsLeft;
        int nFirstOfFirst;
    } cases[] = {
        {"part of the first system", 1, FALSE, 2, 1},
        {"the first system whole", 2, FALSE, 1, 2},
        {"into the second system", 3, FALSE, 1, 3},
        {"a system kept for reuse leaves the page", 2, TRUE, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        score->DeleteAllPages(FALSE);
        CPage* pPage = AddPage({2, 2}, {tracks[0]});
        CSystem* pFirst = pPage->GetSystem(0);
        pFirst->m_bReused = c.bFirstReused;
        // The worker has moved the measures it takes off into its new systems; here the
        // test holds them.
        std::vector<CVerticalMeasure*> columns;
        std::vector<CMeasure*> measures;
        // The pointers must be collected before the removal, since the page no longer leads to
        // these measures afterwards. A reused system is skipped: it leaves the page with its
        // measures still in it.
        for (int m = 0; m < c.n && !c.bFirstReused; ++m) {
            CSystem* p = pPage->FindSystemForMeasure(m);
            columns.push_back(p->GetVerticalMeasure(m));
            measures.push_back(p->GetStaff(0)->GetMeasure(m));
        }
        pPage->RemoveRepaginatedMeasures(c.n);
        for (CVerticalMeasure* p : columns) {
            // The removal detaches the columns and measures without deleting them, so whoever took
            // them over has to do it, here the test.
            p->Delete(FALSE, TRUE, FALSE, FALSE);
        }
        for (CMeasure* p : measures) {
            p->Delete(FALSE, TRUE, FALSE, FALSE);
        }
        EXPECT_EQ(c.n, pPage->GetFirstMeasure());
        ASSERT_EQ(c.nSystemsLeft, pPage->GetSystemCount());
        EXPECT_EQ(c.nFirstOfFirst, pPage->GetSystem(0)->GetFirstMeasure());
        EXPECT_EQ(4 - c.n, pPage->GetMeasureCount());
        if (c.bFirstReused) {
            // The reused system is still alive but belongs to no page, so deleting the page would
            // not free it. The test clears the mark and then deletes the system itself.
            EXPECT_EQ(nullptr, pFirst->GetPage());
            pFirst->m_bReused = FALSE;
            pFirst->Delete(FALSE, TRUE, FALSE, FALSE);
        }
    }
}

} // namespace
} // namespace QV::test
