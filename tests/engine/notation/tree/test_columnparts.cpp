// What a measure column holds besides its slices (barlines found by time, spacers, layout
// marks, adjustment barlines), the barline's spacing handle, the ending's outline, the
// staff measure's walk orders, the score's horizontal distance, the system's passes over
// its staff measures and the event lane's two pens.
#include "tests/engine/notation/PageFixture.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/SpaceObject.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace QV::test {
namespace {

const TIMEVALUE kStartSpacer(TIMEVALUE::kStartSentinel, 10, 0, false);
const TIMEVALUE kEndSpacer(TIMEVALUE::kStartSentinel, 60, 0, false);

// One system of three measures on the first track's staff: columns 800 wide from x 0,
// each with slices at time 0 (x 40) and 960 (x 400) and its end barline at x 800.
class ColumnPartsTest : public PageFixture {
public:
    ColumnPartsTest() {
        page = AddPage({3}, {tracks[0]});
        system = page->GetSystem(0);
        system->m_size = SIZE{2400, 600};
        for (int m = 0; m < 3; ++m) {
            CVerticalMeasure* p = system->GetVerticalMeasure(m);
            p->m_nX = 800 * m;
            p->m_nWidth = 800;
            p->FindOrCreateSlice(TIMEVALUE(0), TRUE)->m_nX = 40;
            p->FindOrCreateSlice(TIMEVALUE(960), TRUE)->m_nX = 400;
            end[m] = new CBarline(system, m, g_tvMeasureEnd, nullptr);
            end[m]->GetSlice()->m_nX = 800;
        }
        start = new CBarline(system, 0, g_tvMeasureStart, nullptr);
    }
    CVerticalMeasure* Column(int m) const { return system->GetVerticalMeasure(m); }

    CPage* page = nullptr;
    CSystem* system = nullptr;
    CBarline* end[3] = {};
    CBarline* start = nullptr;
};

TEST_F(ColumnPartsTest, BarlinesAreFoundByTimeAndEachMeasureOpensWithOne) {
    EXPECT_EQ(end[1], Column(1)->FindBarlineAt(g_tvMeasureEnd));
    EXPECT_EQ(start, Column(0)->FindBarlineAt(g_tvMeasureStart));
    // A slice that holds something else, and a time without a slice.
    Column(1)->CreateStartSpacer();
    EXPECT_EQ(nullptr, Column(1)->FindBarlineAt(kStartSpacer));
    EXPECT_EQ(nullptr, Column(1)->FindBarlineAt(g_tvMeasureStart50));
    // The system's first measure opens with its own start barline, the others with the
    // end barline of the measure before.
    EXPECT_EQ(start, Column(0)->FindOpeningBarline());
    EXPECT_EQ(end[0], Column(1)->FindOpeningBarline());
    EXPECT_EQ(end[1], Column(2)->FindOpeningBarline());
}

TEST_F(ColumnPartsTest, SpacersKeepTheirRoomAtTheArrangementsSpacing) {
    CSpaceObject* pStart = Column(0)->CreateStartSpacer();
    CSpaceObject* pEnd = Column(0)->CreateEndSpacer();
    EXPECT_EQ(pStart, Column(0)->FindStartSpacer());
    EXPECT_EQ(pEnd, Column(0)->FindEndSpacer());
    EXPECT_EQ(nullptr, Column(1)->FindStartSpacer());
    EXPECT_STREQ("Space", pStart->GetTypeName());
    struct Case {
        int nPercent, nStart, nEnd;
    };
    const Case cases[] = {{100, 28, 57}, {150, 42, 85}, {90, 25, 51}, {33, 9, 18}};
    for (const Case& c : cases) {
        arrangement->SetHorizontalSpacingPercent(nullptr, c.nPercent);
        const RECT a = pStart->GetLocalRect(ctx.get(), FALSE);
        const RECT b = pEnd->GetLocalRect(ctx.get(), FALSE);
        EXPECT_EQ(c.nStart, a.right - a.left) << c.nPercent;
        EXPECT_EQ(c.nEnd, b.right - b.left) << c.nPercent;
        // The room is horizontal only: it reaches over every row.
        EXPECT_LT(a.top, -1000000);
        EXPECT_GT(a.bottom, 1000000);
    }
}

// Lists the objects a walk step meets.
class CCollect : public CListDescendentInfo {
public:
    explicit CCollect(int nKind = kIterator) : CListDescendentInfo(nKind) {}
    BOOL Visit(CNotation* p) override {
        met.push_back(p);
        return TRUE;
    }
    std::vector<CNotation*> met;
};

TEST_F(ColumnPartsTest, LayoutMarksAreMadeOnDemandListedAndOwnedByTheColumn) {
    CVerticalMeasure* pColumn = Column(1);
    EXPECT_EQ(nullptr, pColumn->GetLayoutObjectA(FALSE));
    CVerticalMeasureLayoutObject* pA = pColumn->GetLayoutObjectA(TRUE);
    CVerticalMeasureLayoutObject* pB = pColumn->GetLayoutObjectB(TRUE);
    ASSERT_NE(nullptr, pA);
    EXPECT_NE(pA, pB);
    EXPECT_EQ(pA, pColumn->GetLayoutObjectA(TRUE));
    EXPECT_EQ(pColumn, pA->GetParent());
    EXPECT_EQ(1, pA->GetMeasureNumber());
    // Breaks start at the system's left edge, keeps at the column.
    struct Case {
        int nKind, x;
    };
    for (const Case& c : {Case{1, -800}, Case{2, -800}, Case{3, 0}, Case{4, 0}}) {
        pA->SetKind(c.nKind);
        EXPECT_EQ(c.x, pA->GetOffset().x) << c.nKind;
        EXPECT_EQ(c.x + 800, pA->GetAbsolutePosition().x - system->GetAbsolutePosition().x)
            << c.nKind;
    }
    // After the slices, A then B.
    CCollect walk;
    pColumn->ListDescendents(&walk);
    ASSERT_GE(walk.met.size(), 2u);
    EXPECT_EQ(pA, walk.met[walk.met.size() - 2]);
    EXPECT_EQ(pB, walk.met.back());
    // Deleting a mark from its column empties the field; the other goes with the column
    // (the sanitizer sees a leak or a double delete).
    pB->Delete(TRUE, TRUE, FALSE, TRUE);
    EXPECT_EQ(nullptr, pColumn->GetLayoutObjectB(FALSE));
    EXPECT_EQ(pA, pColumn->GetLayoutObjectA(FALSE));
}

TEST_F(ColumnPartsTest, AdjustmentBarlinesAreSortedByTimeAndPlacedByTheSystem) {
    CVerticalMeasure* pColumn = Column(1);
    CConductorMeasure* pCM = conductor->GetConductorMeasure(1);
    auto adjust = [&](int nTicks, int nNumber) {
        CEngraveAdjustmentBarline* pRecord = pColumn->GetAdjustmentBarline(CLocation(1, nTicks));
        EXPECT_EQ(pRecord, pCM->FindAdjustmentBarline(TIMEVALUE(nTicks)));
        return new CAdjustmentBarline(pColumn, pRecord, nNumber);
    };
    CAdjustmentBarline* p960 = adjust(960, 1);
    CAdjustmentBarline* p480 = adjust(480, 2);
    CAdjustmentBarline* p1440 = adjust(1440, 3);
    EXPECT_EQ((std::vector<CAdjustmentBarline*>{p480, p960, p1440}),
              pColumn->GetAdjustmentBarlines());
    EXPECT_EQ(p480, pColumn->GetFirstAdjustmentBarline());
    EXPECT_EQ(p1440, pColumn->GetLastAdjustmentBarline());
    EXPECT_EQ(p960, pColumn->FindAdjustmentBarlineAt(TIMEVALUE(960)));
    EXPECT_EQ(nullptr, pColumn->FindAdjustmentBarlineAt(TIMEVALUE(720)));
    // The record at a time is found again, not made twice.
    EXPECT_EQ(p960->GetEngrave(), pColumn->GetAdjustmentBarline(CLocation(1, 960)));
    EXPECT_EQ(pColumn, p960->GetParent());
    EXPECT_EQ(1, p960->GetMeasureNumber());

    // x inside the column from the time: at a slice, between slices, toward the end.
    system->UpdateAdjustmentBarlineOffsets(ctx.get());
    EXPECT_EQ(400, p960->m_nX);
    EXPECT_EQ(220, p480->m_nX);
    EXPECT_EQ(600, p1440->m_nX);
    EXPECT_EQ(1200, p960->GetAbsolutePosition().x - system->GetAbsolutePosition().x);

    // Deleted from the column: the record no longer names it.
    CEngrave* pRecord = p480->GetEngrave();
    p480->Delete(TRUE, TRUE, FALSE, TRUE);
    EXPECT_EQ(nullptr, pRecord->GetNotationObject());
    EXPECT_EQ(p960, pColumn->GetFirstAdjustmentBarline());
}

// The count of the adjustments before a measure, asked in rising order, in any order and
// of another song, is the count from the first measure.
TEST_F(ColumnPartsTest, TheAdjustmentsBeforeAMeasureAreCountedOnAsTheLayoutGoesForwards) {
    const int kPerMeasure[] = {2, 0, 3};
    for (int m = 0; m < 3; ++m) {
        for (int i = 0; i < kPerMeasure[m]; ++i) {
            new CEngraveAdjustmentBarline(nullptr, conductor->GetConductorMeasure(m),
                                          TIMEVALUE(240 * (i + 1)));
        }
    }
    CAdjustmentBarlineCount count;
    const int kExpected[] = {0, 2, 2, 5, 5};
    for (int m : {0, 1, 1, 2, 3, 1, 4, 2, 0}) {
        EXPECT_EQ(kExpected[m], count.Before(conductor, m)) << "before measure " << m;
    }
    EXPECT_EQ(0, count.Before(nullptr, 3));
    EXPECT_EQ(5, count.Before(conductor, 3));
}

TEST_F(ColumnPartsTest, TheBarlineHandleScalesTheMeasuresSpacingUndoably) {
    CBarline* pBarline = end[1];
    EXPECT_EQ(0, pBarline->HasHandles());
    ShowLayoutHandles();
    EXPECT_EQ(1, pBarline->HasHandles());
    EXPECT_EQ(0, start->HasHandles());
    CStaff* pStaff = system->GetStaff(0);
    pStaff->SetY(100);
    POINT h;
    BOOL bActive = TRUE;
    ASSERT_TRUE(pBarline->GetHandlePoint(ctx.get(), 0, &h, &bActive));
    const SIZE e = CNotation::GetHandleExtent(ctx.get());
    EXPECT_EQ(-e.cx / 2, h.x);
    EXPECT_EQ((system->GetStaffSpan(ctx.get()) - e.cy) / 2, h.y);
    EXPECT_FALSE(bActive);
    EXPECT_TRUE(pBarline->IsSpacingDefault());

    // Only the handle square hits in the layout-handle mode.
    const POINT a = pBarline->GetAbsolutePosition();
    const RECT onHandle{a.x + h.x, a.y + h.y, a.x + h.x + 2, a.y + h.y + 2};
    const RECT onLine{a.x - 2, a.y + h.y - 200, a.x + 2, a.y + h.y - 190};
    EXPECT_TRUE(pBarline->IntersectsRect(ctx.get(), FALSE, onHandle, kSentinelOrigin));
    EXPECT_FALSE(pBarline->IntersectsRect(ctx.get(), FALSE, onLine, kSentinelOrigin));

    CConductorMeasure* pCM = conductor->GetConductorMeasure(1);
    auto drag = [&](int dx) {
        HANDLEDRAGINFO info;
        pBarline->DragHandle(ctx.get(), &info, dx, 0, nullptr, 0, 0);
        EXPECT_EQ(dx, pBarline->m_nXOffset);
        pBarline->OnHandleMoved(ctx.get(), &info);
        EXPECT_EQ(0, pBarline->m_nXOffset);
    };
    // 80 more on a column 800 wide is 110 per cent; then 200 less on it is 75 per cent
    // of that.
    ExpectUndoable("stretch", [&] { drag(80); });
    EXPECT_EQ(110, pCM->GetSpacingPercent(arrangement));
    EXPECT_EQ(100, conductor->GetConductorMeasure(0)->GetSpacingPercent(arrangement));
    ExpectUndoable("squeeze", [&] { drag(-200); });
    EXPECT_EQ(82, pCM->GetSpacingPercent(arrangement));
    ASSERT_TRUE(pBarline->GetHandlePoint(ctx.get(), 0, &h, &bActive));
    EXPECT_TRUE(bActive);
    EXPECT_FALSE(pBarline->IsSpacingDefault());
    ExpectUndoable("reset", [&] { pBarline->ResetSpacing(); });
    EXPECT_TRUE(pBarline->IsSpacingDefault());
}

TEST_F(ColumnPartsTest, AnEndingOutlinesABandAboveAndItsBracketRaisedBelow) {
    conductor->SetMeasureEnding(1, 1, 2, 0, false);
    CEnding::BuildSystemEndings(system);
    auto* pEnding = static_cast<CEnding*>(system->GetStaff(0)->FindEnding(1));
    ASSERT_NE(nullptr, pEnding);
    EXPECT_EQ(2, pEnding->GetEndingLength());
    // The bracket hangs from its line down to the hooks' ends.
    const int nBracketBottom = pEnding->GetLocalRect(ctx.get(), FALSE).bottom;
    ASSERT_GT(nBracketBottom, 32);
    CBlockRegion top;
    CBlockRegion bottom;
    pEnding->GetDescendentsVerticalExtent(ctx.get(), &top, &bottom, 0, 0);
    int l = 0;
    int r = 0;
    ASSERT_TRUE(top.GetExtent(l, r));
    EXPECT_EQ(800, l);
    EXPECT_EQ(2400 - 32, r);
    EXPECT_EQ(32, top.GetMaxHeight());
    ASSERT_TRUE(bottom.GetExtent(l, r));
    EXPECT_EQ(800, l);
    EXPECT_EQ(nBracketBottom - 32, bottom.GetMaxHeight());
}

// A free text of a measure as the measure sees it: it registers itself.
class CMeasureText : public CNotation {
public:
    explicit CMeasureText(CMeasure* pMeasure) : m_pMeasure(pMeasure) {
        pMeasure->AddFreeText(this);
    }
    CNotation* GetParent() const override { return m_pMeasure; }
    void Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) override {
        if (bRemoveFromParent) {
            m_pMeasure->RemoveFreeText(this);
        }
        delete this;
    }
    CEngrave* GetEngrave() const override { return m_pRecord; }
    CMeasure* m_pMeasure;
    CEngrave* m_pRecord = nullptr;
};

// A cell in a row chosen by the test.
class CColumnRowCell : public CCell {
public:
    CColumnRowCell(CSystem* pSystem, CMeasure* pMeasure, const TIMEVALUE& time, int nRow)
        : CCell(pSystem, pMeasure->GetMeasureNumber(), time, pMeasure), m_nRow(nRow) {
        JoinRow();
    }
    int GetRow() const override { return m_nRow; }
    int m_nRow;
};

TEST_F(ColumnPartsTest, AStaffMeasureWalksForwardsBackwardsAndToItsFreeTextsOnly) {
    CMeasure* pMeasure = system->GetStaff(0)->GetMeasure(1);
    auto* pCell7 = new CColumnRowCell(system, pMeasure, TIMEVALUE(480), 7);
    auto* pCell2 = new CColumnRowCell(system, pMeasure, TIMEVALUE(960), 2);
    auto* pBeam1 = new CBeam(pMeasure);
    auto* pBeam2 = new CBeam(pMeasure);
    auto* pText1 = new CMeasureText(pMeasure);
    auto* pText2 = new CMeasureText(pMeasure);
    CEngraveAdjustmentBarline record;
    CEngraveAdjustmentBarline other;
    pText2->m_pRecord = &record;
    EXPECT_EQ(pText2, pMeasure->FindFreeTextOfEngrave(&record));
    EXPECT_EQ(nullptr, pMeasure->FindFreeTextOfEngrave(&other));

    struct Case {
        const char* what;
        BOOL bForward, bThroughSlices, bSkipAttached;
        std::vector<CNotation*> order;
    };
    const Case cases[] = {
        {"forward, through slices", TRUE, TRUE, FALSE, {pBeam1, pBeam2, pText1, pText2}},
        {"forward with the rows",
         TRUE,
         FALSE,
         FALSE,
         {pCell2, pCell7, pBeam1, pBeam2, pText1, pText2}},
        {"backward", FALSE, TRUE, FALSE, {pBeam2, pBeam1, pText2, pText1}},
        {"backward with the rows",
         FALSE,
         FALSE,
         FALSE,
         {pBeam2, pBeam1, pText2, pText1, pCell2, pCell7}},
        {"below a missed measure: the free texts only", TRUE, FALSE, TRUE, {pText1, pText2}},
    };
    for (const Case& c : cases) {
        CCollect walk;
        walk.m_bForward = c.bForward;
        walk.m_bThroughSlices = c.bThroughSlices;
        walk.m_bSkipAttached = c.bSkipAttached;
        EXPECT_TRUE(pMeasure->ListDescendents(&walk));
        EXPECT_EQ(c.order, walk.met) << c.what;
    }
    // A step that answers FALSE stops the walk at once.
    class CStopAtSecond : public CCollect {
    public:
        BOOL Visit(CNotation* p) override {
            met.push_back(p);
            return met.size() < 2;
        }
    } stop;
    EXPECT_FALSE(pMeasure->ListDescendents(&stop));
    EXPECT_EQ(2u, stop.met.size());
    // The free texts go with the measure; one deleted on its own leaves the list.
    pText1->Delete(TRUE, TRUE, FALSE, TRUE);
    EXPECT_EQ((std::vector<CNotation*>{pText2}), pMeasure->GetFreeTexts());
}

TEST_F(ColumnPartsTest, TheScoresHorizontalDistanceRunsThroughTheColumns) {
    struct Case {
        CLocation from, to;
        int nDistance;
    };
    const Case cases[] = {
        {CLocation(0, 0), CLocation(0, 960), 360},         // slice to slice
        {CLocation(0, 480), CLocation(0, 960), 180},       // from between them
        {CLocation(0, 960), CLocation(1, 960), 400 + 360}, // the rest of one, the start of the next
        {CLocation(0, 0), CLocation(2, 0), 760 + 760},     // a last measure at time 0 adds nothing
        {CLocation(1, 960), CLocation(0, 960), -760},      // backwards: negative
    };
    for (const Case& c : cases) {
        if (c.nDistance >= 0) {
            // The location finder's distance is the same forwards and 0 backwards.
            EXPECT_EQ(c.nDistance, GetHorizontalDistance(score.get(), c.from, c.to, ctx.get()));
        } else {
            EXPECT_EQ(0, GetHorizontalDistance(score.get(), c.from, c.to, ctx.get()));
        }
        EXPECT_EQ(c.nDistance, score->GetHorizontalDistance(c.from, c.to, false))
            << c.from.m_nMeasure << ":" << c.from.m_offset.m_nNumerator << " to " << c.to.m_nMeasure
            << ":" << c.to.m_offset.m_nNumerator;
    }
}

TEST_F(ColumnPartsTest, AnOldSlursControlPointsConvertThroughTheColumns) {
    // Start (0, 480) at x 220 with offset 4, first control (0, 960) at x 400 with offset
    // 12; second control (2, 480) at x 220 with offset -6, end (2, 960) at x 400 with
    // offset -64.
    CEngraveSlur* p =
        CEngraveSlur::Create(tracks[0]->GetMeasure(0, nullptr, false), nullptr, TIMEVALUE(480), 0);
    p->SetEnd(nullptr, CLocation(2, 960));
    p->m_nStartOffset = 4;
    p->m_nEndOffset = -64;
    p->m_bNeedsConversion = 1;
    p->m_firstControl = CLocation(0, 960);
    p->m_nFirstControlOffset = 12;
    p->m_secondControl = CLocation(2, 480);
    p->m_nSecondControlOffset = -6;
    ASSERT_EQ(1, p->ConvertOldControlPoints(system, false));
    // A control point after the start lies to its right: the distance back is negative.
    EXPECT_EQ(-180 + 12 - 4, p->m_nStartControlX);
    EXPECT_EQ(-6 + 64 - 180, p->m_nEndControlX);
}

// A segment of a spanning object on one track, with a rectangle of its own.
class CTestSegment : public CSpanningObject {
public:
    CTestSegment(CTrack* pStart, CTrack* pEnd, int nRow, RECT rect)
        : CSpanningObject(nullptr, nullptr, nullptr), m_pStart(pStart), m_pEnd(pEnd),
          m_nRow(nRow), m_rect(rect) {}
    int GetCellRow() const override { return m_nRow; }
    CTrack* GetStartTrack() const override { return m_pStart; }
    CTrack* GetEndTrack() const override { return m_pEnd; }
    BOOL AccumulateSide(CAccumulateSide* pInfo) override {
        pInfo->AddRect(m_rect);
        return TRUE;
    }
    CTrack* m_pStart;
    CTrack* m_pEnd;
    int m_nRow;
    RECT m_rect;
};

class SystemPassesTest : public PageFixture {
public:
    SystemPassesTest() {
        system = AddPage({2}, {tracks[0], tracks[1]})->GetSystem(0);
        system->GetStaff(0)->SetY(0);
        system->GetStaff(1)->SetY(600);
    }
    CSystem* system = nullptr;
};

TEST_F(SystemPassesTest, StartClefsAndKeysAreKeptOnEveryShownMusicStaff) {
    tracks[1]->GetMeasure(1, nullptr, false)->SetKey(nullptr, 2, ACC_SHARP, true);
    system->UpdateStartClefs(score.get(), 0, TRUE);
    system->UpdateKeySignatures(score.get(), 0, TRUE);
    system->UpdateStartClefs(score.get(), 1, FALSE);
    system->UpdateKeySignatures(score.get(), 1, FALSE);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CStaff* pStaff = system->GetStaff(i);
        EXPECT_NE(nullptr, pStaff->GetMeasure(0)->FindStartClef());
        EXPECT_NE(nullptr, pStaff->GetMeasure(0)->FindKeySigCell());
        EXPECT_EQ(nullptr, pStaff->GetMeasure(1)->FindStartClef());
        // Only the staff whose key changes shows a key in its second measure.
        EXPECT_EQ(i == 1, pStaff->GetMeasure(1)->FindKeySigCell() != nullptr);
    }
}

TEST_F(SystemPassesTest, SegmentsOnOneStaffWidenThatStaffsOutlines) {
    // Above the first staff, below the second; one stacked in a cell row and one across
    // both staves add nothing.
    auto* pAbove = new CTestSegment(tracks[0], tracks[0], 0, RECT{100, -200, 300, -50});
    auto* pBelow = new CTestSegment(tracks[1], tracks[1], 0, RECT{400, 700, 500, 1100});
    auto* pInRow = new CTestSegment(tracks[0], tracks[0], 3, RECT{0, -900, 900, 0});
    auto* pAcross = new CTestSegment(tracks[0], tracks[1], 0, RECT{0, -900, 900, 0});
    for (CTestSegment* p : {pAbove, pBelow, pInRow, pAcross}) {
        system->AddSpanningObject(p);
    }
    system->LayoutStaffExtents(ctx.get());
    const CStaff* pFirst = system->GetStaff(0);
    const CStaff* pSecond = system->GetStaff(1);
    EXPECT_EQ(200, pFirst->m_topOutline.GetHeightAt(200));
    EXPECT_EQ(0, pFirst->m_topOutline.GetHeightAt(600));
    EXPECT_EQ(1100 - 600, pSecond->m_bottomOutline.GetHeightAt(450));
    EXPECT_EQ(0, pFirst->m_bottomOutline.GetHeightAt(450));
    for (CSpanningObject* p : std::vector<CSpanningObject*>(system->GetSpanningObjects())) {
        system->RemoveSpanningObject(p);
        delete p;
    }
}

// The staff of the first track at y 200 with two measures of columns 960 wide, slices at
// 0 (x 0) and 960 (x 480); controller 7 events at 0, 960 (flagged) and 1920.
class EventLanePenTest : public PageFixture {
public:
    EventLanePenTest() {
        system = AddPage({2}, {tracks[0]})->GetSystem(0);
        system->GetStaff(0)->SetY(200);
        system->m_nJustifiedWidth = 1920;
        for (int m = 0; m < 2; ++m) {
            CVerticalMeasure* p = system->GetVerticalMeasure(m);
            p->m_nX = 960 * m;
            p->m_nWidth = 960;
            p->FindOrCreateSlice(TIMEVALUE(0), TRUE)->m_nX = 0;
            p->FindOrCreateSlice(TIMEVALUE(960), TRUE)->m_nX = 480;
        }
        CEventStream* pStream = tracks[0]->GetEventStream();
        new CEventControlChange(nullptr, pStream, 0, 7, 20, true, false);
        auto* pFlagged = new CEventControlChange(nullptr, pStream, 960, 7, 100, true, false);
        pFlagged->m_bLegacy = 1;
        new CEventControlChange(nullptr, pStream, 1920, 7, 60, true, false);
    }
    CSystem* system = nullptr;
};

TEST_F(EventLanePenTest, TheStepLineIsBlueWhileTheEventsCarryTheFlagWord) {
    CDrawObjectAndDescendents walk;
    walk.m_pDC = ctx.get();
    walk.m_pEventClass = RUNTIME_CLASS(CEventControlChange);
    walk.m_nEventKey = 7;
    device->Clear();
    system->GetStaff(0)->DrawEventLane(ctx.get(), &walk);
    // The graph's strokes in drawing order: each event's horizontal and vertical step, then the
    // run to the end of the system.
    std::vector<std::string> colours;
    for (const std::string& line : device->Log()) {
        const size_t at = line.find("stroke solid ");
        if (at != std::string::npos) {
            colours.push_back(line.substr(line.find('#', at), 7));
        }
    }
    const std::string red = "#FF0000";
    const std::string blue = "#0000FF";
    EXPECT_EQ((std::vector<std::string>{red, red, blue, blue, red, red, red}), colours);
}

// The lane starts at the value the track holds recorded and leaves its own last event there.
TEST_F(EventLanePenTest, TheLaneGoesOnFromTheTracksRecordedEvent) {
    CDrawObjectAndDescendents walk;
    walk.m_pDC = ctx.get();
    walk.m_pEventClass = RUNTIME_CLASS(CEventControlChange);
    walk.m_nEventKey = 7;
    auto firstPoint = [&] {
        device->Clear();
        system->GetStaff(0)->DrawEventLane(ctx.get(), &walk);
        for (const std::string& line : device->Log()) {
            if (line.find(" solid ") != std::string::npos) {
                return line; // the graph's first stroke, from its starting value
            }
        }
        return std::string();
    };
    CTrack* pTrack = tracks[0];
    pTrack->m_pLaneEvent = nullptr;
    const std::string fromDefault = firstPoint();
    // The lane left the last event (60 at tick 1920) with the track.
    ASSERT_NE(nullptr, pTrack->m_pLaneEvent);
    EXPECT_EQ(1920, pTrack->m_pLaneEvent->GetTime());
    EXPECT_EQ(60, pTrack->m_nLaneValue);
    pTrack->m_nLaneValue = 127;
    const std::string fromRecorded = firstPoint();
    EXPECT_NE(fromDefault, fromRecorded);
    pTrack->m_pLaneEvent = nullptr;
}

} // namespace
} // namespace QV::test
