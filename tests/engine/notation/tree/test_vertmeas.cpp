// Measure columns: slices kept in time order, the x of a time, collapsed groups; and a
// staff's event lane read back from a point.
#include "tests/engine/notation/PageFixture.h"

#include "engine/notation/elements/CHRDCELL.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventPressure.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

// The second argument orders slices that share a sentinel: the barline's 5 sorts before the clef's
// 20, so a clef slice lands right behind the barline slice. Slices at the start sentinel come
// before tick 0, and the end sentinel comes after the last ordinary tick.
const TIMEVALUE kStartBarline(TIMEVALUE::kStartSentinel, 5, 0, false);
const TIMEVALUE kStartClef(TIMEVALUE::kStartSentinel, 20, 0, false);
const TIMEVALUE kEnd(TIMEVALUE::kEndSentinel, TIMEVALUE::kEndOrder, 0, false);

// Measure 0 in a system at (100, 50) of a page at (0, 0): the column at x 1000, 800 wide,
// so at 1100 on the page. Slices: the start barline at 0 (40 to its right), 480 ticks at
// 160, 960 at 360 (20 left and 30 right of it), the end at 800.
class ColumnTest : public PageFixture {
public:
    // Offsets add up along the tree: the system's 100 plus the column's 1000 gives 1100 on the
    // page, and slice positions count from there. The expected page positions in the tests below
    // rest on these numbers, so changing one here shifts them.
    ColumnTest() {
        page = AddPage({2}, {tracks[0]});
        page->SetContentRect(RECT{0, 0, 1000, 4000});
        system = page->GetSystem(0);
        system->m_offset = POINT{100, 50};
        column = system->GetVerticalMeasure(0);
        column->m_nX = 1000;
        column->m_nWidth = 800;
        AddSlice(kStartBarline, 0, 0, 40);
        AddSlice(TIMEVALUE(480), 160, 20, 30);
        AddSlice(TIMEVALUE(960), 360, 20, 30);
        AddSlice(kEnd, 800, 0, 0);
    }
    // The extents are distances from the slice's x, not coordinates: the slice at 480 ticks, with
    // x 160 and extents 20 and 30, covers 140 to 190 in the column. A time that already has a
    // slice gets that slice back with its position overwritten, not a second one.
    CVerticalSlice* AddSlice(const TIMEVALUE& t, int x, int left, int right) {
        CVerticalSlice* p = column->FindOrCreateSlice(t, TRUE);
        p->m_nX = x;
        p->m_nLeftExtent = left;
        p->m_nRightExtent = right;
        return p;
    }
    // Reads by index, so comparing the result checks the stored order as well as the contents.
    std::vector<TIMEVALUE> Times() const {
        std::vector<TIMEVALUE> out;
        for (int i = 0; i < column->GetSliceCount(); ++i) {
            out.push_back(column->GetSlice(i)->GetTime());
        }
        return out;
    }

    CPage* page = nullptr;
    CSystem* system = nullptr;
    CVerticalMeasure* column = nullptr;
};

// The cases build on one another, so each index counts the slices added before it. 240 goes in at
// 1, then the clef also takes 1 and moves 240 to 2. 1500 follows the barline, the clef, 240, 480
// and 960 at 5, and 0 then goes in at 2.
TEST_F(ColumnTest, FindOrCreateSliceKeepsTheSlicesInTimeOrder) {
    CVerticalSlice* p480 = column->GetSlice(1);
    // Without create: the slice at the time, else nothing and no new slice.
    EXPECT_EQ(p480, column->FindOrCreateSlice(TIMEVALUE(480), FALSE));
    EXPECT_EQ(nullptr, column->FindOrCreateSlice(TIMEVALUE(240), FALSE));
    EXPECT_EQ(4, column->GetSliceCount());
    const struct {
        TIMEVALUE time;
        int nIndex;
    } cases[] = {
        {TIMEVALUE(240), 1},  // between the start barline and 480
        {kStartClef, 1},      // a start-of-measure object after the start barline
        {TIMEVALUE(1500), 5}, // after the last ordinary slice, before the end
        {TIMEVALUE(0), 2},    // the first ordinary time, after every start-of-measure one
    };
    for (const auto& c : cases) {
        CVerticalSlice* p = column->FindOrCreateSlice(c.time, TRUE);
        EXPECT_EQ(p, column->GetSlice(c.nIndex)) << c.time.GetTicks();
        // Asking again must give the same pointer; a duplicate slice would also spoil the indexes
        // of the later cases.
        EXPECT_EQ(p, column->FindOrCreateSlice(c.time, TRUE)) << "asked twice";
    }
    EXPECT_EQ((std::vector<TIMEVALUE>{kStartBarline, kStartClef, TIMEVALUE(0), TIMEVALUE(240),
                                      TIMEVALUE(480), TIMEVALUE(960), TIMEVALUE(1500), kEnd}),
              Times());
    // The ordinary range leaves out the sentinels at both ends: index 2 is time 0 and index 6 is
    // 1500, while the end slice sits at 7.
    EXPECT_EQ(column->GetSlice(2), column->GetFirstOrdinarySlice());
    EXPECT_EQ(column->GetSlice(6), column->GetLastOrdinarySlice());
}

// Results are page positions. 720 lies halfway between 1260 and 1460, giving 1360. 240 lies
// halfway from the barline's right edge, 1100 + 40, to 1260, giving 1200. 1440 lies halfway from
// 1460 to the end slice at 1900, giving 1680.
TEST_F(ColumnTest, InterpolateXBetweenTheSlicesAroundATime) {
    const struct {
        const char* what;
        TIMEVALUE time;
        int x;
    } cases[] = {
        {"at a slice", TIMEVALUE(480), 1260},
        {"halfway between two slices", TIMEVALUE(720), 1360},
        {"after the start barline: from its right edge at time 0", TIMEVALUE(240), 1200},
        {"time 0 without its slice: the barline's right edge", TIMEVALUE(0), 1140},
        {"negative: time 0", TIMEVALUE(-30), 1140},
        {"after the last slice: toward the end at the meter's length", TIMEVALUE(1440), 1680},
        {"the meter's length", TIMEVALUE(1920), 1900},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that the call itself writes 0 to both flags, even for the negative
        // time.
        int before = 7;
        int after = 7;
        EXPECT_EQ(c.x, column->InterpolateX(ctx.get(), c.time, &before, &after, nullptr)) << c.what;
        EXPECT_EQ(0, before);
        EXPECT_EQ(0, after);
    }
    // Song ticks: measure 1 starts at 1920; the flags tell a tick beyond the meter.
    int before = 0;
    int after = 0;
    EXPECT_EQ(1260, column->GetXForTime(ctx.get(), 480, &before, &after));
    EXPECT_EQ(0, after);
    // 1990 is 70 ticks past the 1920 of measure 0, so only the flag is checked here, not the x.
    column->GetXForTime(ctx.get(), 1990, &before, &after);
    EXPECT_EQ(1, after);
}

// Unlike InterpolateX, this ignores the start barline's right edge: 240 lies halfway from the
// column's left, 1100, to 1260, giving 1180 instead of 1200. At a slice the two results differ,
// 1260 - 20 and 1260 + 30; between slices they are equal.
TEST_F(ColumnTest, GetXAtTimeGivesASlicesExtentOrOneInterpolatedX) {
    const struct {
        const char* what;
        TIMEVALUE time;
        int left;
        int right;
    } cases[] = {
        {"at a slice: its rectangle", TIMEVALUE(480), 1240, 1290},
        {"between ordinary slices", TIMEVALUE(720), 1360, 1360},
        {"before the first ordinary slice: from the column's left at 0", TIMEVALUE(240), 1180,
         1180},
        {"after the last: to the column's right at the meter's length", TIMEVALUE(1440), 1680,
         1680},
    };
    for (const auto& c : cases) {
        int left = 0;
        int right = 0;
        column->GetXAtTime(ctx.get(), c.time, &left, &right);
        EXPECT_EQ(c.left, left) << c.what;
        EXPECT_EQ(c.right, right) << c.what;
    }
}

TEST_F(ColumnTest, TheChordCursorSkipsSlicesWithoutChords) {
    // Only the slice at 960 holds a chord: 480 is passed over.
    column->GetSlice(2)->GetChordCell(0, system, system->GetStaff(0)->GetMeasure(0), TRUE);
    EXPECT_EQ(1460, column->GetChordXForTime(ctx.get(), TIMEVALUE(960)));
    // The line runs from the column's left at tick 0 straight to the chord's slice at 960, giving
    // 1280, not the 1260 of the slice at 480.
    EXPECT_EQ(1100 + 360 * 480 / 960, column->GetChordXForTime(ctx.get(), TIMEVALUE(480)));
    EXPECT_EQ(1680, column->GetChordXForTime(ctx.get(), TIMEVALUE(1440)));
}

// The leading column carries the group's size, 2, and the following one carries -1. The second
// column then reports the leader's x and width, 1000 and 800, although its own fields hold 1800
// and 300.
TEST_F(ColumnTest, AColumnOfACollapsedGroupSitsWhereTheGroupStarts) {
    CVerticalMeasure* second = system->GetVerticalMeasure(1);
    second->m_nX = 1800;
    second->m_nWidth = 300;
    column->SetCollapse(2, 0, TRUE);
    second->SetCollapse(-1, 0, TRUE);
    EXPECT_EQ(1000, second->GetOffset().x);
    EXPECT_EQ(800, second->GetLocalRect(ctx.get(), FALSE).right);
    int nLead = 0;
    int nCount = 0;
    ASSERT_TRUE(second->GetCollapseInfo(nLead, nCount, score.get()));
    EXPECT_EQ(0, nLead);
    EXPECT_EQ(2, nCount);
    // Collapsing the column also shows in the staff's own measure, which holds the same -1.
    EXPECT_EQ(-1, system->GetStaff(0)->GetMeasure(1)->m_nMultiRestCount);
    EXPECT_EQ(1, system->GetStaff(0)->GetFirstMeasure(TRUE));
    second->SetCollapse(0, -1, FALSE);
    EXPECT_FALSE(second->GetCollapseInfo(nLead, nCount, score.get()));
}

TEST_F(ColumnTest, SlicesAcrossColumns) {
    CVerticalMeasure* second = system->GetVerticalMeasure(1);
    CVerticalSlice* pFirstOfSecond = second->FindOrCreateSlice(kStartBarline, TRUE);
    CVerticalSlice* pZero = second->FindOrCreateSlice(TIMEVALUE(0), TRUE);
    CVerticalSlice* p960 = column->GetSlice(2);
    CVerticalSlice* pEnd = column->GetSlice(3);
    // With the first flag FALSE the walk from 960 takes the direct neighbour, the end slice,
    // whatever the second flag is. With both TRUE it passes the end slice and the next column's
    // barline and reaches time 0.
    EXPECT_EQ(pEnd, column->GetAdjacentSlice(p960, FALSE, FALSE));
    EXPECT_EQ(pZero, column->GetAdjacentSlice(p960, TRUE, TRUE));
    EXPECT_EQ(pEnd, column->GetAdjacentSlice(p960, FALSE, TRUE));
    // Within the measure only, the walk stops at the next column's first slice.
    EXPECT_EQ(pFirstOfSecond, column->GetAdjacentSlice(pEnd, TRUE, FALSE));
    EXPECT_EQ(p960, second->GetPreviousAdjacentSlice(pZero, TRUE, TRUE));
    // The search crosses the column border in both directions: from time 0 of measure 1 back to
    // 960 of measure 0, and forward again.
    EXPECT_EQ(p960, second->FindSliceBefore(TIMEVALUE(0), TRUE));
    EXPECT_EQ(pZero, column->FindSliceAfter(TIMEVALUE(960), TRUE));
    // Only the start barline stands before 480 and no measure comes earlier, so an ordinary search
    // finds nothing.
    EXPECT_EQ(nullptr, column->FindSliceBefore(TIMEVALUE(480), TRUE));
}

// The staff at y 200 of the system (250 on the page) with columns 0 and 1 at x 0 and 960
// of the system (100 and 1060 on the page), each with slices at 0 (x 0) and 960 (x 480).
class EventLaneTest : public ColumnTest {
public:
    EventLaneTest() {
        staff = system->GetStaff(0);
        staff->SetY(200);
        for (int m = 0; m < 2; ++m) {
            CVerticalMeasure* p = system->GetVerticalMeasure(m);
            // Removing index 0 until none is left takes out the slices of the base fixture,
            // sentinels included. With only 0 and 960 left in columns 960 wide, one unit of x is
            // worth two ticks throughout, which the cases below rely on.
            while (p->GetSliceCount() > 0) {
                p->RemoveSlice(p->GetSlice(0));
            }
            p->m_nX = 960 * m;
            p->m_nWidth = 960;
            p->FindOrCreateSlice(TIMEVALUE(0), TRUE)->m_nX = 0;
            p->FindOrCreateSlice(TIMEVALUE(960), TRUE)->m_nX = 480;
        }
    }
    CStaff* staff = nullptr;
};

TEST_F(EventLaneTest, APointOnTheLaneGivesATickAndAValue) {
    int nHeight = 0;
    int nMiddle = 0;
    // The middle is measured from the staff's top, so the page's 250 has to be added to get the
    // lane's edges.
    staff->GetLaneRange(FALSE, ctx.get(), nHeight, nMiddle);
    // Seven lines' height (six spaces) around the middle line.
    EXPECT_EQ(6 * CStaff::GetHeightOfLines(ctx.get(), 2), nHeight);
    EXPECT_EQ(ctx->Metrics().staffHeightLog / 2, nMiddle);
    const int top = 250 + nMiddle - nHeight / 2;
    const int bottom = 250 + nMiddle + nHeight / 2;
    struct Case {
        const char* what;
        const CRuntimeClass* pClass;
        int nKey;
        int x, y;
        int nTicks, nValue;
    };
    // Ticks come from x at two per unit: 340 is 240 units into measure 0, so 480. 350 gives 500,
    // which snaps to 510. 1060 + 720 gives 1440 within measure 1, plus the 1920 before it. Values
    // run from 0 at the bottom to 127 at the top, so the middle's 63.5 comes out as 63. A switch
    // knows only the two ends, chosen by the half of the lane that is hit.
    const Case cases[] = {
        {"on the bottom line: the lowest value", RUNTIME_CLASS(CEventPressure), 1, 340, bottom, 480,
         0},
        {"below the lane", RUNTIME_CLASS(CEventPressure), 1, 340, bottom + 50, 480, 0},
        {"on the top line: the highest", RUNTIME_CLASS(CEventPressure), 1, 340, top, 480, 127},
        {"above the lane", RUNTIME_CLASS(CEventPressure), 1, 340, top - 50, 480, 127},
        {"the middle", RUNTIME_CLASS(CEventPressure), 1, 100, (top + bottom) / 2, 0, 63},
        {"onto the 30-tick grid", RUNTIME_CLASS(CEventPressure), 1, 350, bottom, 510, 0},
        {"the second measure", RUNTIME_CLASS(CEventPressure), 1, 1060 + 720, bottom, 1920 + 1440,
         0},
        {"left of the system: time 0", RUNTIME_CLASS(CEventPressure), 1, 20, bottom, 0, 0},
        {"a switch: up", RUNTIME_CLASS(CEventControlChange), 64, 100, top + nHeight / 4, 0, 127},
        {"a switch: down", RUNTIME_CLASS(CEventControlChange), 64, 100, bottom - nHeight / 4, 0, 0},
    };
    for (const Case& c : cases) {
        // -1 is no valid tick or value, so an output left unwritten fails the comparison.
        int nValue = -1;
        int nTicks = -1;
        ASSERT_TRUE(staff->HitTestEventLane(c.pClass, c.nKey, c.x, c.y, ctx.get(), nValue, nTicks))
            << c.what;
        EXPECT_EQ(c.nTicks, nTicks) << c.what;
        EXPECT_EQ(c.nValue, nValue) << c.what;
    }
}

} // namespace
} // namespace QV::test
