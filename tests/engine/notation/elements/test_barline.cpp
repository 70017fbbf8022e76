// Barlines: the staves grouped by their flags, the kind shown at a system's end and the
// measure numbers; ending brackets cut into one segment per system.
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/engrave/Enbarlne.h"
#include "engine/notation/elements/Barline.h"
#include "engine/song/Song.h"

#include <gtest/gtest.h>

#include <map>

namespace QV::test {
namespace {

TEST(BarlineGroupTest, StavesGroupByTheirFlags) {
    // Flags per staff: 'S' group start, 'E' group end, 'B' both, '-' neither, 'h' hidden.
    struct Case {
        const char* what;
        std::string flags;
        BOOL bStartTime;
        std::vector<std::pair<int, int>> groups;
    };
    const std::vector<Case> cases = {
        {"each staff alone", "BBB", FALSE, {{0, 0}, {1, 1}, {2, 2}}},
        {"the start barline joins them all", "BBB", TRUE, {{0, 2}}},
        {"a brace over the lower two", "BSE", FALSE, {{0, 0}, {1, 2}}},
        {"a bracket over all", "S-E", FALSE, {{0, 2}}},
        {"a hidden staff is passed over", "ShE", FALSE, {{0, 2}}},
        {"a hidden last staff", "S-h", FALSE, {{0, 1}}},
        {"a group without an end runs to the last staff", "S--", FALSE, {{0, 2}}},
        {"at most 127 staves in a group",
         "S" + std::string(128, '-') + "E",
         FALSE,
         {{0, 126}, {127, 129}}},
        {"also at the start", std::string(130, 'B'), TRUE, {{0, 126}, {127, 129}}},
    };
    for (const Case& c : cases) {
        std::vector<BarlineStaff> staves;
        for (char f : c.flags) {
            BarlineStaff b;
            b.bHidden = f == 'h';
            b.bGroupStart = f == 'S' || f == 'B';
            b.bGroupEnd = f == 'E' || f == 'B';
            staves.push_back(b);
        }
        std::vector<std::pair<int, int>> groups;
        for (const BarlineGroup& g : CBarline::GroupStaves(staves, c.bStartTime)) {
            groups.emplace_back(g.nFirst, g.nLast);
        }
        EXPECT_EQ(c.groups, groups) << c.what;
    }
}

// Systems of the measures [0, 5) and [5, 8), with barlines at every measure's end, at the
// start of each system and after the signatures of the second.
class BarlineTest : public MeasureFixture {
public:
    BarlineTest() {
        systems[0] = AddSystem(0, 5, 0);
        systems[1] = AddSystem(5, 3, 1000);
        for (int m = 0; m < kMeasures; ++m) {
            CSystem* pSystem = m < 5 ? systems[0] : systems[1];
            Add(pSystem, m, g_tvMeasureEnd);
        }
        Add(systems[0], 0, g_tvMeasureStart);
        Add(systems[1], 5, g_tvMeasureStart);
        Add(systems[1], 5, g_tvMeasureStart50);
    }
    CBarline* Add(CSystem* pSystem, int m, const TIMEVALUE& time) {
        auto* p = new CBarline(pSystem, m, time, nullptr);
        barlines[{m, time.m_nDenominator}] = p;
        return p;
    }
    CBarline* At(int m, const TIMEVALUE& time) { return barlines[{m, time.m_nDenominator}]; }
    CSystem* systems[2] = {};
    std::map<std::pair<int, int>, CBarline*> barlines;
};

TEST_F(BarlineTest, MeasureNumbers) {
    struct Case {
        BOOL bEveryN;
        int n;
        int m;
        TIMEVALUE time;
        int shown; // -1: none
    };
    const Case cases[] = {
        // Every 5 measures, counting from 1: the barline closing measure 3 numbers the
        // next measure, 4, shown as 5.
        {TRUE, 5, 3, g_tvMeasureEnd, 5},
        {TRUE, 5, 2, g_tvMeasureEnd, -1},
        {TRUE, 5, 4, g_tvMeasureEnd, -1}, // the system's last measure
        {TRUE, 2, 0, g_tvMeasureEnd, 2},
        {TRUE, 2, 0, g_tvMeasureStart, -1}, // measure 0 is never numbered
        {TRUE, 2, 5, g_tvMeasureStart50, 6},
        {TRUE, 0, 0, g_tvMeasureEnd, -1},
        // Without an interval only the first measure of each system.
        {FALSE, 0, 5, g_tvMeasureStart, 6},
        {FALSE, 0, 5, g_tvMeasureStart50, 6},
        {FALSE, 0, 0, g_tvMeasureStart, -1},
        {FALSE, 0, 2, g_tvMeasureEnd, -1},
        {FALSE, 0, 4, g_tvMeasureEnd, -1},
    };
    for (const Case& c : cases) {
        song->SetMeasureNumbering(c.bEveryN, c.n);
        EXPECT_EQ(c.shown, At(c.m, c.time)->GetShownMeasureNumber())
            << "every " << c.bEveryN << "/" << c.n << " measure " << c.m << " at "
            << c.time.m_nDenominator;
    }
    // A start barline of a kind set in the conductor measure shows no number.
    song->SetMeasureNumbering(FALSE, 0);
    conductor->GetEngraveBarline(5, nullptr, true)->m_nStyle = kBarDouble;
    EXPECT_EQ(-1, At(5, g_tvMeasureStart)->GetShownMeasureNumber());
}

TEST_F(BarlineTest, RepeatStartsInTheNextSystem) {
    struct Case {
        int m;
        int kind;
        int effective;
    };
    const Case cases[] = {
        {4, kBarEndAndStart, kBarEnd}, {4, kBarStart, kBarSingle},
        {4, kBarDouble, kBarDouble},   {2, kBarEndAndStart, kBarEndAndStart},
        {2, kBarStart, kBarStart},
    };
    for (const Case& c : cases) {
        CBarline* p = At(c.m, g_tvMeasureEnd);
        p->SetKind(c.kind);
        EXPECT_EQ(c.effective, p->GetEffectiveKind()) << c.m << " " << c.kind;
    }
    // The kind went into the conductor measure's barline record.
    EXPECT_EQ(kBarStart, conductor->GetEngraveBarline(2, nullptr, false)->GetStyle());
    std::unique_ptr<CNotationPtr> pPtr(At(2, g_tvMeasureEnd)->CreateNotationPtr());
    EXPECT_EQ(At(2, g_tvMeasureEnd), pPtr->Resolve(FALSE));
}

using EndingTest = MeasureFixture;

std::vector<EndingSegment> Segments(CConductor* pConductor, int nFirst, int nLast) {
    return CEnding::ComputeSegments(pConductor, nFirst, nLast);
}

TEST_F(EndingTest, SegmentsAcrossSystems) {
    // A first ending of three measures from measure 3, in systems [0, 4) and [4, 8).
    conductor->SetMeasureEnding(3, 1, 3, 0, false);
    EXPECT_EQ((std::vector<EndingSegment>{{1, 3, 3, TRUE}}), Segments(conductor, 0, 3));
    EXPECT_EQ((std::vector<EndingSegment>{{0, 4, 5, FALSE}}), Segments(conductor, 4, 7));
    // The systems' first staves own the segments, found again by their first measure.
    CSystem* pA = AddSystem(0, 4, 0);
    CSystem* pB = AddSystem(4, 4, 1000);
    CEnding::BuildSystemEndings(pA);
    CEnding::BuildSystemEndings(pB);
    CEnding::BuildSystemEndings(pB);
    ASSERT_EQ(1, pB->GetStaff(0)->GetEndingCount());
    auto* pContinued = static_cast<CEnding*>(pB->GetStaff(0)->FindEnding(4));
    ASSERT_NE(nullptr, pContinued);
    EXPECT_EQ(0, pContinued->m_segment.nNumbers);
    std::unique_ptr<CNotationPtr> pPtr(pA->GetStaff(0)->FindEnding(3)->CreateNotationPtr());
    EXPECT_EQ(pA->GetStaff(0)->FindEnding(3), pPtr->Resolve(FALSE));

    // A second ending at 6 of two measures, open at its end: it ends the continuation
    // before it.
    conductor->SetMeasureEnding(6, 2, 2, 1, false);
    conductor->SetMeasureEnding(3, 1, 4, 0, false);
    EXPECT_EQ((std::vector<EndingSegment>{{0, 4, 5, FALSE}, {2, 6, 7, TRUE}}),
              Segments(conductor, 4, 7));
    // An ending that starts at a system's first measure needs no continuation.
    EXPECT_EQ((std::vector<EndingSegment>{{1, 3, 5, FALSE}, {2, 6, 7, TRUE}}),
              Segments(conductor, 3, 7));
    // The stop flag of the barline ends an ending early.
    conductor->SetMeasureEnding(6, 2, 2, 0, false);
    conductor->GetEngraveBarline(6, nullptr, true)->m_bSecondFlag = 1;
    conductor->SetMeasureEnding(6, 2, 5, 0, false);
    EXPECT_EQ((std::vector<EndingSegment>{{0, 4, 5, FALSE}, {2, 6, 6, FALSE}}),
              Segments(conductor, 4, 7));
    // An empty system range ends a continuation at its last measure.
    EXPECT_EQ((std::vector<EndingSegment>{{0, 5, 4, TRUE}}), Segments(conductor, 5, 4));
    EXPECT_EQ("1, 2, 5", CEnding::FormatNumbers(1 | 2 | 16));
}

} // namespace
} // namespace QV::test
