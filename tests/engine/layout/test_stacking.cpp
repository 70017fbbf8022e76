// Stacking a system: the standard spaces, the natural layout of measure columns, the
// justification of a system to the page width, and the vertical stacking of a staff's
// cell rows.
#include "BoxCell.h"
#include "StaffMeasureFixture.h"
#include "TreeFixture.h"

#include "engine/layout/STDSPACE.h"
#include "engine/layout/Stckhorz.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/CELL.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// ---- Standard spaces

TEST(StandardSpace, DurationsAndLeadingObjects) {
    struct Case {
        int nTicks;
        int nPercent;
        int nMinNumerator;
        int nMinDenominator;
        int nSpace;
    };
    const Case durations[] = {
        {0, 100, 0, 0, 0},      {60, 100, 0, 0, 86}, // up to a bound takes its space
        {61, 100, 0, 0, 100},                        // just past it, the next
        {480, 100, 0, 0, 201},                       // a quarter
        {1440, 100, 0, 0, 345},                      // a dotted half
        {1441, 100, 0, 0, 417},                      // anything longer
        {1920, 100, 0, 0, 417}, {200000, 100, 0, 0, 417}, {480, 150, 0, 0, 301}, // 201 x 150 / 100
        {480, 100, 1, 1, 480}, // the minimum: ticks x 1 / 1 beats 201
        {480, 100, 1, 4, 201}, // 120 does not
        {-10, 100, 0, 0, 0},
    };
    for (const Case& c : durations) {
        EXPECT_EQ(c.nSpace,
                  GetDurationSpace(c.nTicks, c.nPercent, c.nMinNumerator, c.nMinDenominator))
            << c.nTicks << " ticks at " << c.nPercent << "%";
    }

    struct Leading {
        int nNumerator;
        int nOrder;
        int nPercent;
        int nSpace;
    };
    // Spacers read orders 10 and 60 of this table: 28 and 57 units at 100%.
    const Leading leading[] = {
        {30001, 5, 100, 0},   {30001, 10, 100, 28}, {30001, 20, 100, 21}, {30001, 30, 100, 43},
        {30001, 40, 100, 21}, {30001, 50, 100, 86}, {30001, 60, 100, 57}, {30002, 90, 100, 0},
        {30001, 60, 150, 85}, {30001, 10, 150, 42},
    };
    for (const Leading& c : leading) {
        EXPECT_EQ(c.nSpace,
                  GetLeadingObjectSpace(TIMEVALUE(c.nNumerator, c.nOrder, 0, false), c.nPercent))
            << c.nNumerator << "/" << c.nOrder;
    }
    EXPECT_ANY_THROW(GetLeadingObjectSpace(TIMEVALUE(30001, 15, 0, false), 100));
    EXPECT_ANY_THROW(GetLeadingObjectSpace(TIMEVALUE(480), 100));
}

// ---- Fixtures

class StackingTest : public MeasureFixture {
public:
    // A chord of one 76-wide head at the ticks in the staff's measure.
    CChord* Note(CSystem* pSystem, int nStaff, int m, int nTicks) {
        return AddChord(pSystem, pSystem->GetStaff(nStaff)->GetMeasure(m), nTicks, {{60, 0}});
    }
    // An object of any kind standing at the time.
    static CBoxCell* Box(CSystem* pSystem, int m, const TIMEVALUE& time, int nRow, RECT r) {
        return new CBoxCell(pSystem, m, time, pSystem->GetStaff(0)->GetMeasure(m), nRow, r);
    }

    static std::string Widths(const CVerticalMeasure* pColumn) {
        std::string s;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            s += (i != 0 ? " " : "") + std::to_string(pColumn->GetSlice(i)->m_nWidth);
        }
        return s;
    }
    static std::string Positions(const CVerticalMeasure* pColumn) {
        std::string s;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            s += (i != 0 ? " " : "") + std::to_string(pColumn->GetSlice(i)->m_nX);
        }
        return s;
    }
    static std::string Ideals(const CVerticalMeasure* pColumn) {
        std::string s;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            s += (i != 0 ? " " : "") + std::to_string(pColumn->GetSlice(i)->m_nIdealSpace);
        }
        return s;
    }

    RecordingContext rc;
};

// ---- The natural layout of one column

TEST_F(StackingTest, ColumnsTakeTheRoomTheirDurationsAskFor) {
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pSecond->GetMeasure(kMeasures - 1, nullptr, true);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> notes; // (staff, ticks)
        const char* ideals;
        const char* widths;
    };
    const Case cases[] = {
        {"a quarter followed by a dotted half", {{0, 0}, {0, 480}}, "201 345", "201 345"},
        {"a whole measure of one note runs to the measure's end", {{0, 0}}, "417", "417"},
        {"a half and two quarters: the quarter sets the first slice, the rest the second",
         {{0, 0}, {1, 0}, {1, 480}, {0, 960}, {1, 960}},
         "201 201 273",
         "201 201 273"},
        {"a half over two quarters without a third slice: the half's share is asked up to the "
         "quarter",
         {{0, 0}, {1, 0}, {1, 480}},
         "201 345",
         "201 345"},
    };
    for (const Case& c : cases) {
        score->DeleteAllPages(FALSE);
        page = score->AddNewPage(0);
        CSystem* pSystem = AddSystem(0, 1, 0, {track, pSecond});
        for (auto [nStaff, nTicks] : c.notes) {
            Note(pSystem, nStaff, 0, nTicks);
        }
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
        const int nNatural = StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
        EXPECT_EQ(c.ideals, Ideals(pColumn)) << c.what;
        EXPECT_EQ(c.widths, Widths(pColumn)) << c.what;
        EXPECT_EQ(nNatural, pColumn->m_nNaturalWidth) << c.what;
        EXPECT_EQ(pColumn->m_nIdealSum, pColumn->m_nNaturalWidth) << c.what;
    }
}

TEST_F(StackingTest, ObjectsThatWouldCollideWidenTheirSlice) {
    CSystem* pSystem = AddSystem(0, 1, 0);
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
    // Before the first beat a time signature (order 60, 57 units) that is 100 wide; a
    // grace note; a quarter whose head carries something 300 wide; then a half; the
    // measure ends on a barline.
    Box(pSystem, 0, TIMEVALUE(30001, 60, 0, false), 10, RECT{0, -64, 100, 64});
    Box(pSystem, 0, TIMEVALUE(0, 1920, -50, false), 10, RECT{-10, -16, 20, 16});
    Note(pSystem, 0, 0, 0);
    Box(pSystem, 0, TIMEVALUE(0), 12, RECT{0, -16, 300, 16});
    Note(pSystem, 0, 0, 480);
    auto* pBar = new CBarline(pSystem, 0, g_tvMeasureEnd, nullptr);
    const RECT bar = pBar->GetLocalRect(rc.ctx.get(), FALSE);
    const int nBarLeft = bar.left < 0 ? -bar.left : 0;

    const int nNatural = StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
    // The signature needs its 100 and the grace note's overhang of 10, and keeps its 57
    // after that, clear of the grace note; the grace slice asks for 96; the quarter's
    // neighbour reaches 300 (stacked on every band), the half runs to the barline with 345.
    EXPECT_EQ("57 96 201 345 0", Ideals(pColumn));
    EXPECT_EQ("167 96 300 345 " + std::to_string(nBarLeft + bar.right), Widths(pColumn));
    EXPECT_EQ("0 167 263 563 908", Positions(pColumn));
    EXPECT_EQ(908 + nBarLeft + bar.right, nNatural);
}

// A tie runs at least its least length past the head it starts at: the next chord stands
// that far from the head's right edge, and the head's own width is not counted again.
TEST_F(StackingTest, ATieKeepsItsLeastLengthAfterItsHead) {
    for (const bool bTied : {false, true}) {
        score->DeleteAllPages(FALSE);
        page = score->AddNewPage(0);
        CSystem* pSystem = AddSystem(0, 1, 0);
        CChord* pFirst = Note(pSystem, 0, 0, 0);
        CChord* pNext = Note(pSystem, 0, 0, 120);
        if (bTied) {
            new CTie(pFirst->GetFirstNoteHead(), pNext->GetFirstNoteHead());
        }
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
        StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
        // A sixteenth asks for less room than the tie's 128 past the head's right edge.
        const CVerticalSlice* pSlice = pColumn->GetSlice(0);
        const int nTie = pFirst->GetTieRightExtent(rc.ctx.get());
        ASSERT_EQ(bTied, nTie > pSlice->m_nIdealSpace);
        EXPECT_EQ(std::max(pSlice->m_nIdealSpace, nTie), pSlice->m_nWidth) << bTied;
    }
}

TEST_F(StackingTest, TheFirstSliceStandsClearOfTheColumnsStart) {
    // Something at the first beat that reaches 40 to the left (a head centred on its slice)
    // would stand over the barline that ends the measure before: the column leads in by
    // that much, before and after the system is justified.
    CSystem* pSystem = AddSystem(0, 2, 0);
    for (int m = 0; m < 2; ++m) {
        Box(pSystem, m, TIMEVALUE(0), 10, RECT{-40, -16, 36, 16});
        Note(pSystem, 0, m, 480);
    }
    CVerticalMeasure* pSecond = pSystem->GetVerticalMeasure(1);
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(40 + 201 + 345,
                  StackHorizontally(pSystem->GetVerticalMeasure(m), rc.ctx.get(), 100, 0, 0));
    }
    EXPECT_EQ(40, pSecond->m_nLeadIn);
    EXPECT_EQ("40 241", Positions(pSecond));
    JustifyHorizontally(pSystem, rc.ctx.get(), 2 * 586, FALSE, -1, 1);
    EXPECT_EQ("40 241", Positions(pSecond));
    JustifyHorizontally(pSystem, rc.ctx.get(), 4 * 586, FALSE, -1, 1);
    EXPECT_LE(40, pSecond->GetSlice(0)->m_nX);
}

TEST_F(StackingTest, MeasureSettingsScaleAndWidenTheSpacing) {
    CSystem* pSystem = AddSystem(0, 1, 0);
    Note(pSystem, 0, 0, 0);
    Note(pSystem, 0, 0, 480);
    CConductorMeasure* pMeasure = conductor->GetConductorMeasure(0);
    // 150 per cent for this arrangement; 200 extra units over the first beat.
    pMeasure->SetSpacingPercent(nullptr, pSystem->GetArrangement(), 150);
    pMeasure->AddHorzSpace(nullptr, 200, TIMEVALUE(0), TIMEVALUE(480));
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
    StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
    // The fixed space adds to the objects' need (200 + the head's 76), not to the ideal.
    EXPECT_EQ("301 517", Ideals(pColumn));
    EXPECT_EQ("301 517", Widths(pColumn));
    pMeasure->SetSpacingPercent(nullptr, pSystem->GetArrangement(), 50);
    StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
    EXPECT_EQ("100 172", Ideals(pColumn));
    EXPECT_EQ("276 172", Widths(pColumn));
}

// ---- Justification

TEST_F(StackingTest, SystemsAreJustifiedToTheWidth) {
    struct Case {
        const char* what;
        int nColumns;
        int nWidth;
        BOOL bLast;
        int nStretch;          // numerator over 10; -1 to fill the width
        const char* widths;    // of the first column's slices
        const char* positions; // of the first column's slices
        int nSqueeze;
        BOOL bCapped;
        int nSystemWidth;
        int nLastLeft;
        int nLastRight;
    };
    // Each column: a quarter (201) and a dotted half (345), natural 546, ideal 546.
    const Case cases[] = {
        {"stretched to the width", 1, 1000, FALSE, -1, "368 631", "0 368", 454, FALSE, 1000, 0,
         1000},
        {"two columns share the stretch", 2, 2184, FALSE, -1, "402 690", "0 402", 1092, FALSE, 2184,
         1092, 2184},
        {"a given stretch of half the natural width ends where its measures end", 1, 3000, FALSE,
         5, "301 517", "0 301", 273, FALSE, 818, 0, 818},
        {"two columns under a given stretch end where the second ends", 2, 3000, FALSE, 5,
         "301 517", "0 301", 546, FALSE, 1636, 818, 1636},
        {"a given stretch stops at the width", 1, 700, FALSE, 5, "257 442", "0 257", 154, FALSE,
         700, 0, 700},
        {"a given stretch of measures too wide compresses them to the width", 1, 400, FALSE, 5,
         "201 345", "0 148", -146, FALSE, 400, 0, 400},
        {"a short last system is capped at a quarter and ends early", 1, 2000, TRUE, -1, "251 430",
         "0 251", 136, TRUE, 681, 0, 681},
        {"a full last system is not capped", 1, 800, TRUE, -1, "294 505", "0 294", 254, FALSE, 800,
         0, 800},
        {"compression moves positions only", 1, 400, FALSE, -1, "201 345", "0 148", -146, FALSE,
         400, 0, 400},
        {"two compressed columns", 2, 800, FALSE, -1, "201 345", "0 148", -292, FALSE, 800, 400,
         800},
    };
    for (const Case& c : cases) {
        score->DeleteAllPages(FALSE);
        page = score->AddNewPage(0);
        CSystem* pSystem = AddSystem(0, c.nColumns, 0);
        for (int m = 0; m < c.nColumns; ++m) {
            Note(pSystem, 0, m, 0);
            Note(pSystem, 0, m, 480);
            StackHorizontally(pSystem->GetVerticalMeasure(m), rc.ctx.get(), 100, 0, 0);
        }
        JustifyHorizontally(pSystem, rc.ctx.get(), c.nWidth, c.bLast, c.nStretch,
                                     c.nStretch >= 0 ? 10 : 1);
        const CVerticalMeasure* pFirst = pSystem->GetVerticalMeasure(0);
        const CVerticalMeasure* pLast = pSystem->GetVerticalMeasure(c.nColumns - 1);
        EXPECT_EQ(c.widths, Widths(pFirst)) << c.what;
        EXPECT_EQ(c.positions, Positions(pFirst)) << c.what;
        EXPECT_EQ(546, pFirst->m_nNaturalWidth) << c.what;
        EXPECT_EQ(c.nSqueeze, pSystem->m_nSqueeze) << c.what;
        EXPECT_EQ(c.bCapped, pSystem->m_bCapped) << c.what;
        EXPECT_EQ(c.nSystemWidth, pSystem->GetWidth()) << c.what;
        EXPECT_EQ(c.nLastLeft, pLast->GetLeftX()) << c.what;
        EXPECT_EQ(c.nLastRight, pLast->GetRightX()) << c.what;
    }
}

// A quarter whose neighbour reaches 300 wide needs its 300 however tight the system: a
// compressed system takes the room from the slices that have more than their objects need.
// Only a measure whose objects alone are wider than the system is squeezed (it cannot stand
// within the width otherwise): its notes share in proportion the room that what stands at
// its barlines leaves, and that keeps its natural width.
TEST_F(StackingTest, CompressionKeepsTheRoomObjectsNeed) {
    struct Case {
        const char* what;
        int nWidth;
        const char* positions; // of the slices: quarter, half, the end
    };
    const Case cases[] = {
        {"the quarter keeps its 300, the half gives up the rest", 500, "0 300 500"},
        {"narrower than the objects need: the notes share what the barline leaves", 200,
         "0 71 200"},
    };
    for (const Case& c : cases) {
        score->DeleteAllPages(FALSE);
        page = score->AddNewPage(0);
        CSystem* pSystem = AddSystem(0, 1, 0);
        Note(pSystem, 0, 0, 0);
        Box(pSystem, 0, TIMEVALUE(0), 12, RECT{0, -16, 300, 16});
        Note(pSystem, 0, 0, 480);
        new CBarline(pSystem, 0, g_tvMeasureEnd, nullptr);
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
        StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
        ASSERT_EQ("300 345 " + std::to_string(pColumn->GetSlice(2)->m_nWidth), Widths(pColumn));
        JustifyHorizontally(pSystem, rc.ctx.get(), c.nWidth, FALSE, -1, 1);
        EXPECT_EQ(c.positions, Positions(pColumn)) << c.what;
        EXPECT_EQ(c.nWidth, pColumn->GetRightX()) << c.what;
    }
}

TEST_F(StackingTest, ColumnsWithoutOrdinarySlicesJustifyWithoutStretching) {
    // Only a barline at the measure's end: no ideal room anywhere.
    CSystem* pSystem = AddSystem(0, 1, 0);
    new CBarline(pSystem, 0, g_tvMeasureEnd, nullptr);
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
    const int nNatural = StackHorizontally(pColumn, rc.ctx.get(), 100, 0, 0);
    EXPECT_EQ(0, pColumn->m_nIdealSum);
    JustifyHorizontally(pSystem, rc.ctx.get(), 1000, FALSE, -1, 1);
    EXPECT_EQ(1000 - nNatural, pSystem->m_nSqueeze);
    EXPECT_EQ(nNatural, pColumn->GetSlice(0)->m_nWidth);
    EXPECT_EQ(1000, pColumn->GetRightX());
    // The end of the last measure stands at the system's end.
    EXPECT_EQ(1000, pColumn->GetSlice(0)->m_nX);
}

TEST_F(StackingTest, StavesAreNumberedInBands) {
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pSecond->GetMeasure(kMeasures - 1, nullptr, true);
    CSystem* pSystem = AddSystem(0, 1, 0, {track, pSecond, track});
    NumberStaves(pSystem);
    EXPECT_EQ(0, pSystem->GetStaff(0)->m_nBandBase);
    EXPECT_EQ(10000000, pSystem->GetStaff(1)->m_nBandBase);
    EXPECT_EQ(20000000, pSystem->GetStaff(2)->m_nBandBase);
}

// ---- Vertical stacking of cell rows

class RowStackingTest : public StackingTest {
public:
    RowStackingTest() {
        song->GetStaffArrangement()->SetStaffAndSystemSpacing(nullptr, 0, 0);
        system = AddSystem(0, 2, 0);
        system->m_nJustifiedWidth = 1280;
        staff = system->GetStaff(0);
        H = rc.ctx->Metrics().staffHeightLog;
    }
    // Boxes in the staff's rows: (row, x in the system, rectangle).
    void AddBoxes(const std::vector<std::pair<int, std::pair<int, RECT>>>& boxes) {
        int nTicks = 0;
        for (const auto& [nRow, placed] : boxes) {
            CBoxCell* p = Box(system, 0, TIMEVALUE(nTicks), nRow, placed.second);
            p->GetSlice()->m_nX = placed.first;
            nTicks += 120;
        }
    }
    // A new page with one system of the staff, for the next case of a table.
    void StartOver() {
        score->DeleteAllPages(FALSE);
        page = score->AddNewPage(0);
        system = AddSystem(0, 2, 0);
        system->m_nJustifiedWidth = 1280;
        staff = system->GetStaff(0);
    }
    void Stack(int nStaffLayout = 0) {
        CollectStaffExtents(system, rc.ctx.get());
        StackStaffRows(system, rc.ctx.get(), nStaffLayout);
    }
    std::string Offsets() const {
        std::string s;
        for (int r = 0; r < kCellRowCount; ++r) {
            s += (r != 0 ? " " : "") + std::to_string(staff->GetRowOffset(r));
        }
        return s;
    }

    CSystem* system = nullptr;
    CStaff* staff = nullptr;
    int H = 0;
};

TEST_F(RowStackingTest, ALyricRowStandsBelowTheStaff) {
    // Notes reaching 40 above and below the top line; a lyric 30 above and 10 below its line,
    // half a staff space under the staff.
    AddBoxes({{10, {0, RECT{0, -40, 100, 40}}}, {13, {0, RECT{0, -30, 200, 10}}}});
    Stack();
    const int C = rc.ctx->Metrics().halfStaffSpaceLog;
    const std::string L = std::to_string(H + C + 30);
    EXPECT_EQ("0 0 0 0 0 0 0 0 0 0 0 0 0 " + L + " " + L + " " + L + " " + L, Offsets());
    // Above: the notes; below: the lyric under the staff, the staff over the width.
    EXPECT_EQ(40, staff->m_topOutline.GetHeightAt(50));
    EXPECT_EQ(0, staff->m_topOutline.GetHeightAt(500));
    EXPECT_EQ(40, staff->m_nTopExtent);
    EXPECT_EQ(H + C + 40, staff->m_bottomOutline.GetHeightAt(150));
    EXPECT_EQ(H, staff->m_bottomOutline.GetHeightAt(500));
    EXPECT_EQ(H + C + 40, staff->m_nBottomExtent);
    // The content outline is the notes alone, without the least room.
    EXPECT_EQ(1, staff->m_contentOutline.GetCount());
    EXPECT_EQ(40, staff->m_contentOutline.GetHeightAt(50));
}

TEST_F(RowStackingTest, RowsThatWouldCollideArePushedApart) {
    struct Case {
        const char* what;
        int nSecondX;
        int nRow11;
        int nRow13;
        // A second, deeper cell of row 13 further right (0: none); the cells of row 13
        // then hang from their line.
        int nDeeperX = 0;
    };
    // Row 11 (20 above and below) under the staff, row 13 (30 above, 10 below) under it;
    // each row half a staff space clear of the ink over it.
    const int C = rc.ctx->Metrics().halfStaffSpaceLog;
    const Case cases[] = {
        {"over the same x the second row goes under the first", 0, H + C + 20, H + 2 * C + 70},
        {"side by side the second row comes up to the staff", 500, H + C + 20, H + C + 30},
        {"a shallow cell beside a deeper one of its row still clears the row above", 0,
         H + C + 20, H + 2 * C + 40, 800},
    };
    for (const Case& c : cases) {
        StartOver();
        std::vector<std::pair<int, std::pair<int, RECT>>> boxes = {
            {10, {0, RECT{0, -40, 100, 40}}},
            {11, {0, RECT{0, -20, 100, 20}}},
            {13, {c.nSecondX, RECT{0, c.nDeeperX != 0 ? 0 : -30, 200, 10}}}};
        if (c.nDeeperX != 0) {
            boxes.push_back({13, {c.nDeeperX, RECT{0, 0, 200, 90}}});
        }
        AddBoxes(boxes);
        Stack();
        EXPECT_EQ(c.nRow11, staff->GetRowOffset(11)) << c.what;
        EXPECT_EQ(c.nRow13, staff->GetRowOffset(13)) << c.what;
        EXPECT_EQ(c.nRow11, staff->GetRowOffset(12)) << c.what << ": an empty row keeps the last";
    }
}

TEST_F(RowStackingTest, RowsAboveTheStaffAndTheLeastRoom) {
    // A chord name (row 8) over the notes, half a staff space clear of them; the
    // arrangement asks for 64 above and 96 below; a staff-layout value of 200 asks for 100
    // above.
    song->GetStaffArrangement()->SetStaffAndSystemSpacing(nullptr, 64, 96);
    AddBoxes({{10, {0, RECT{0, -40, 100, 40}}}, {8, {0, RECT{0, -50, 80, 20}}}});
    Stack(200);
    const int C = rc.ctx->Metrics().halfStaffSpaceLog;
    EXPECT_EQ(-60 - C, staff->GetRowOffset(8));
    EXPECT_EQ(-60 - C, staff->GetRowOffset(0))
        << "rows before the first with content stand with it";
    EXPECT_EQ(110 + C, staff->m_contentOutline.GetHeightAt(40));
    EXPECT_EQ(100, staff->m_topOutline.GetHeightAt(500));
    EXPECT_EQ(110 + C, staff->m_topOutline.GetHeightAt(40));
    EXPECT_EQ(110 + C, staff->m_nTopExtent);
    EXPECT_EQ(H + 96, staff->m_bottomOutline.GetHeightAt(500));
    EXPECT_EQ(H + 96, staff->m_nBottomExtent);
}

TEST_F(RowStackingTest, RowsKeepHalfASpaceFromTheInkOverAndUnderThem) {
    const int C = rc.ctx->Metrics().halfStaffSpaceLog;
    ASSERT_GT(C, 0);
    // A chord name of row 8, 50 above and 20 below its line, a tempo mark of row 3 over it,
    // 60 above and 10 below; a lyric of row 13, 30 above and 10 below, a mark of row 15
    // under it, 20 above and 10 below.
    const RECT chordName{0, -50, 80, 20};
    const RECT tempo{0, -60, 80, 10};
    const RECT lyric{0, -30, 80, 10};
    const RECT mark{0, -20, 80, 10};
    struct Case {
        const char* what;
        int nX; // of the row's cell and of the one beyond it
        int nRow;
        RECT cell;
        int nOffset;
        int nBeyondRow; // 0: none
        RECT beyond;
        int nBeyondOffset;
    };
    // The notes reach 40 above the top line and 60 below the bottom line over the first
    // 100 units: high heads over the staff, a low head or a stem down under it.
    const Case cases[] = {
        {"a chord name over the notes", 0, 8, chordName, -(40 + C + 20), 0, {}, 0},
        {"a chord name beside the notes clears the top line", 500, 8, chordName, -(C + 20), 0,
         {}, 0},
        {"a tempo mark over a chord name over the notes", 0, 8, chordName, -(40 + C + 20), 3,
         tempo, -(40 + C + 20) - (50 + C + 10)},
        {"a lyric under the lowest notes", 0, 13, lyric, H + 60 + C + 30, 0, {}, 0},
        {"a lyric beside the low notes clears the bottom line", 500, 13, lyric, H + C + 30, 0,
         {}, 0},
        {"a mark under a lyric under the lowest notes", 0, 13, lyric, H + 60 + C + 30, 15, mark,
         H + 60 + C + 30 + 10 + C + 20},
    };
    for (const Case& c : cases) {
        StartOver();
        std::vector<std::pair<int, std::pair<int, RECT>>> boxes = {
            {10, {0, RECT{0, -40, 100, H + 60}}}, {c.nRow, {c.nX, c.cell}}};
        if (c.nBeyondRow != 0) {
            boxes.push_back({c.nBeyondRow, {c.nX, c.beyond}});
        }
        AddBoxes(boxes);
        Stack();
        EXPECT_EQ(c.nOffset, staff->GetRowOffset(c.nRow)) << c.what;
        if (c.nBeyondRow != 0) {
            EXPECT_EQ(c.nBeyondOffset, staff->GetRowOffset(c.nBeyondRow)) << c.what;
        }
    }
}

// A beam of a given rectangle.
class CBoxBeam : public CBeam {
public:
    CBoxBeam(CMeasure* pMeasure, RECT r) : CBeam(pMeasure), m_rect(r) {}
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    RECT m_rect;
};

TEST_F(RowStackingTest, TheMeasuresObjectsCountInTheNoteRow) {
    AddBoxes({{10, {0, RECT{0, -40, 100, 40}}}});
    // A beam of the second measure reaching 100 above the staff and 20 into it.
    new CBoxBeam(staff->GetMeasure(1), RECT{0, -100, 200, 20});
    const int x =
        staff->GetMeasure(1)->GetAbsoluteRect(rc.ctx.get()).left - staff->GetAbsolutePosition().x;
    Stack();
    EXPECT_EQ(100, staff->m_topOutline.GetHeightAt(x + 100));
    EXPECT_EQ(40, staff->m_topOutline.GetHeightAt(50));
    EXPECT_EQ(100, staff->m_nTopExtent);
}

TEST_F(RowStackingTest, AMeasureNumberStandsAboveTheFirstStaffOnly) {
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pSecond->GetMeasure(kMeasures - 1, nullptr, true);
    score->DeleteAllPages(FALSE);
    page = score->AddNewPage(0);
    system = AddSystem(0, 2, 0, {track, pSecond});
    system->m_nJustifiedWidth = 1280;
    song->SetMeasureNumbering(TRUE, 1);
    // The barline closing the first measure numbers the second.
    auto* pBar = new CBarline(system, 0, g_tvMeasureEnd, nullptr);
    pBar->GetSlice()->m_nX = 600;
    RECT number{0, 0, 0, 0};
    ASSERT_TRUE(pBar->DrawMeasureNumber(rc.ctx.get(), FALSE, &number));
    ASSERT_LT(number.top, 0);
    Stack();
    const int x = 600 + (number.left + number.right) / 2;
    EXPECT_EQ(-number.top, system->GetStaff(0)->m_topOutline.GetHeightAt(x));
    EXPECT_EQ(0, system->GetStaff(1)->m_topOutline.GetHeightAt(x));
}

TEST_F(RowStackingTest, HiddenOneLineAndConductorStaves) {
    AddBoxes({{10, {0, RECT{0, -40, 100, 40}}}});
    // A hidden staff takes no room.
    staff->ModifyFlags(kNotationHiddenByUser, FALSE);
    Stack();
    EXPECT_EQ(1, staff->m_topOutline.GetCount());
    EXPECT_EQ(0, staff->m_topOutline.GetMaxHeight());
    EXPECT_EQ(0, staff->m_bottomOutline.GetMaxHeight());
    // A one-line staff is stacked with no height of its own.
    staff->ModifyFlags(kNotationHiddenByUser, TRUE);
    system->ResetOutlines();
    track->SetStaffType(nullptr, 1);
    Stack();
    EXPECT_EQ(40, staff->m_bottomOutline.GetMaxHeight());
    // The conductor staff: a flat bottom of 1.
    CSystem* pWithConductor = AddSystem(2, 1, 2000, {conductor, track});
    pWithConductor->m_nJustifiedWidth = 640;
    CollectStaffExtents(pWithConductor, rc.ctx.get());
    StackStaffRows(pWithConductor, rc.ctx.get(), 0);
    CStaff* pConductor = pWithConductor->GetStaff(0);
    ASSERT_TRUE(pConductor->IsConductorStaff());
    EXPECT_EQ(1, pConductor->m_bottomOutline.GetCount());
    EXPECT_EQ(1, pConductor->m_bottomOutline.GetMaxHeight());
    EXPECT_EQ(1, pConductor->m_nBottomExtent);
}

TEST_F(RowStackingTest, StackingTwiceWithoutResetFails) {
    AddBoxes({{10, {0, RECT{0, -40, 100, 40}}}});
    Stack();
    EXPECT_ANY_THROW(StackStaffRows(system, rc.ctx.get(), 0));
    system->ResetOutlines();
    Stack();
    EXPECT_EQ(40, staff->m_nTopExtent) << "a new pass starts from empty rows";
}

} // namespace
} // namespace QV::test
