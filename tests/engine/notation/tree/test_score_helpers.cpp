// The score's page helpers (page numbers, frame, inner rectangle), its measure searches,
// marks and counters, the selection's class filter and class containment, the "Delete
// Note" entry, a page's event-lane preparation, and the cells' outlines for stacking and
// horizontal spacing.
#include "tests/engine/notation/BoxCell.h"
#include "tests/engine/notation/TreeFixture.h"

#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Conductr.h"

#include <gtest/gtest.h>

#include <sstream>

namespace QV::test {
namespace {

using ScoreHelpersTest = TreeFixture;

// The last number is the first plus the count of pages less one, so a score of one page gives the
// same number twice.
TEST_F(ScoreHelpersTest, PageNumberRangeStartsAtTheArrangementsFirstPageNumber) {
    int nFirst = 0;
    int nLast = 0;
    score->GetPageNumberRange(nFirst, nLast);
    EXPECT_EQ(song->GetStaffArrangement()->GetPageValue(), nFirst);
    EXPECT_EQ(nFirst, nLast) << "one page";
    // With the first number set to 3 and a second page added, the range runs from 3 to 3 + 2 - 1 =
    // 4.
    song->GetStaffArrangement()->SetPageValue(nullptr, 3);
    score->AddNewPage(2);
    score->GetPageNumberRange(nFirst, nLast);
    EXPECT_EQ(3, nFirst);
    EXPECT_EQ(4, nLast);
}

TEST_F(ScoreHelpersTest, ThePageFrameIsADottedRedOutline) {
    RecordingContext rc;
    score->DrawPageFrame(rc.ctx.get(), 0);
    // The page's 1000 by 2000 units in the context's current mapping, in red dots, not
    // filled (the right and bottom edges inside, as the device's rectangles have them).
    EXPECT_EQ("Line 0,0 1000,0 dot 1 #FF0000\nLine 0,1999 1000,1999 dot 1 #FF0000\n"
              "Line 0,0 0,2000 dot 1 #FF0000\nLine 999,0 999,2000 dot 1 #FF0000\n",
              rc.device->Text());
    // A context of its own keeps the four lines of the first call out of the text compared here.
    // An index past the last page draws nothing and does not fail.
    RecordingContext none;
    score->DrawPageFrame(none.ctx.get(), 5);
    EXPECT_EQ("", none.device->Text()) << "no such page";
}

TEST_F(ScoreHelpersTest, TheInnerRectangleTakesEachPagesTopMarginAndTheGutterSide) {
    // Margins in thousandths of an inch: first top 1000, other tops 500, bottom 250, left
    // 300, right 200, gutter 100. At 96 dpi and 9 pixels per 64 units.
    song->GetStaffArrangement()->SetPageLayout(nullptr, 1, 1000, 500, 250, 300, 200, 100, FALSE);
    RecordingContext rc;
    // The order of the two divisions matters, as each one cuts off its fraction: first to whole
    // pixels, then to units. 300 thousandths are 300 * 96 / 1000 = 28 pixels, and 28 * 64 / 9 =
    // 199 units. Converting in one step would give 204, and the comparisons below would fail.
    auto logical = [&](int nThousandths) {
        const int px = nThousandths * 96 / 1000;
        return px * rc.ctx->Metrics().windowExtX / rc.ctx->Metrics().viewportExtX;
    };
    // The gutter comes to 9 pixels and so to 64 units. On page 0 without mirroring the left edge
    // is therefore 199 + 64 = 263.
    const int g = logical(100);
    struct Case {
        int nPage;
        BOOL bMirror;
        RECT expected;
    };
    // Without mirroring, pages of even index have the gutter on the left and those of odd index on
    // the right; mirroring swaps the sides. Page 0 alone takes the larger top margin, mirrored or
    // not. The score has a single page, so indexes 1 and 2 also show that the rectangle follows
    // from the index and needs no page to exist.
    const Case cases[] = {
        {0, FALSE, {logical(300) + g, logical(1000), 1000 - logical(200), 2000 - logical(250)}},
        {1, FALSE, {logical(300), logical(500), 1000 - logical(200) - g, 2000 - logical(250)}},
        {2, FALSE, {logical(300) + g, logical(500), 1000 - logical(200), 2000 - logical(250)}},
        {0, TRUE, {logical(300), logical(1000), 1000 - logical(200) - g, 2000 - logical(250)}},
        {1, TRUE, {logical(300) + g, logical(500), 1000 - logical(200), 2000 - logical(250)}},
    };
    for (const Case& c : cases) {
        // The mirror flag is part of the arrangement's stored layout, so it has to be set again
        // for each case before the rectangle is asked for.
        song->GetStaffArrangement()->SetPageLayout(nullptr, 1, 1000, 500, 250, 300, 200, 100,
                                                   c.bMirror);
        const RECT r = score->GetPageInnerRect(c.nPage, rc.ctx.get(), TRUE);
        EXPECT_EQ(c.expected.left, r.left) << c.nPage << " " << c.bMirror;
        EXPECT_EQ(c.expected.top, r.top) << c.nPage << " " << c.bMirror;
        EXPECT_EQ(c.expected.right, r.right) << c.nPage << " " << c.bMirror;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.nPage << " " << c.bMirror;
    }
}

TEST_F(ScoreHelpersTest, MeasuresInARectangle) {
    // The handle size belongs to the class and not to an object, so a value set by another test
    // would carry over. Setting it here keeps the test independent of the order in which tests
    // run.
    CNotation::SetHandleSize(11, 11);
    RecordingContext rc;
    RECT m0;
    RECT m1;
    system->GetMeasureRect(m0, rc.ctx.get(), 0);
    system->GetMeasureRect(m1, rc.ctx.get(), 1);
    // The rectangles below are built on measure 1 ending to the right of measure 0. If that does
    // not hold they mean nothing, so the test stops here.
    ASSERT_LT(m0.right, m1.right);
    // Each pair is the first and last measure of a range, with -1 for both when the rectangle
    // touches no measure. A range can be filled without its measure being covered: the 4 by 4
    // corner of measure 0 still gives 0 to 0 in all three. The ranges differ when a second measure
    // is merely touched: then the hit range is 0 to 1, and the other two stay at 0 to 0.
    struct Case {
        const char* what;
        RECT rect;
        int hit[2];
        int inside[2];
        int fully[2];
        BOOL bNone;
    };
    const Case cases[] = {
        {"both measures fully",
         {m0.left - 1, m0.top - 1, m1.right + 1, m1.bottom + 1},
         {0, 1},
         {0, 1},
         {0, 1},
         FALSE},
        {"the second inside across, not down",
         {m1.left, m1.top + 1, m1.right, m1.bottom - 1},
         {1, 1},
         {1, 1},
         {1, 1},
         FALSE},
        {"a corner of the first only",
         {m0.left + 1, m0.top + 1, m0.left + 5, m0.top + 5},
         {0, 0},
         {0, 0},
         {0, 0},
         FALSE},
        {"the first across, the second touched",
         {m0.left, m0.top, m1.left + 5, m0.bottom},
         {0, 1},
         {0, 0},
         {0, 0},
         FALSE},
        {"nothing",
         {m1.right + 100, m1.top, m1.right + 200, m1.bottom},
         {-1, -1},
         {-1, -1},
         {-1, -1},
         TRUE},
    };
    for (const Case& c : cases) {
        // No case expects 9, and as a flag it equals neither TRUE nor FALSE, so a result that the
        // search leaves unwritten shows up as a failure.
        int h0 = 9, i0 = 9, h1 = 9, i1 = 9, f0 = 9, f1 = 9;
        BOOL bNone = 9;
        // The results are interleaved: first hit, first inside, last hit, last inside, and only
        // then the two ends of the full range. All are plain integers, so the compiler does not
        // notice when two are swapped.
        score->FindMeasuresInRect(rc.ctx.get(), c.rect, h0, i0, h1, i1, f0, f1, bNone);
        EXPECT_EQ(c.hit[0], h0) << c.what;
        EXPECT_EQ(c.hit[1], h1) << c.what;
        EXPECT_EQ(c.inside[0], i0) << c.what;
        EXPECT_EQ(c.inside[1], i1) << c.what;
        EXPECT_EQ(c.fully[0], f0) << c.what;
        EXPECT_EQ(c.fully[1], f1) << c.what;
        EXPECT_EQ(c.bNone, bNone) << c.what;
    }
}

TEST_F(ScoreHelpersTest, MeasureMarksAndCounters) {
    // Both marks are set first, so that the clearing is seen to reach every measure of the staff's
    // page and not just the first.
    staff->GetMeasure(0)->m_bMark = TRUE;
    staff->GetMeasure(1)->m_bMark = TRUE;
    score->ClearMeasureMarks();
    EXPECT_FALSE(staff->GetMeasure(0)->m_bMark);
    EXPECT_FALSE(staff->GetMeasure(1)->m_bMark);

    // Counters are kept for each measure: two increments take measure 1 to 2, while setting writes
    // the value outright.
    score->IncrementMeasureCounter(1);
    score->IncrementMeasureCounter(1);
    score->SetMeasureCounter(2, 7);
    score->SetMeasureCounter(3, 5);
    score->IncrementMeasureCounter(99); // no such conductor measure: nothing
    EXPECT_EQ(2, score->GetMeasureCounter(1));
    EXPECT_EQ(7, score->GetMeasureCounter(2));
    // Reading the counter of a measure that does not exist gives 0, just as incrementing it does
    // nothing; neither one fails.
    EXPECT_EQ(0, score->GetMeasureCounter(99));
    // A measure number resets that one counter, so measure 3 keeps its 5. The -1 further down
    // resets all of them.
    score->ResetMeasureCounters(2);
    EXPECT_EQ(0, score->GetMeasureCounter(2));
    EXPECT_EQ(5, score->GetMeasureCounter(3));
    score->ResetMeasureCounters(-1);
    EXPECT_EQ(0, score->GetMeasureCounter(1));
    EXPECT_EQ(0, score->GetMeasureCounter(3));
}

TEST_F(ScoreHelpersTest, StaffAndSystemSpacingIsUndoneToTheSameBytes) {
    // The state is taken before the transaction opens, so it is what the undo has to bring back.
    const Bytes before = Current();
    song->BeginTransaction("Spacing", 0);
    score->SetStaffAndSystemSpacing(100, 200);
    // The undo below needs a recorded command to take back, so the test stops if the transaction
    // did not end as one.
    ASSERT_EQ(1, song->EndTransaction(0, FALSE));
    int nStaff = 0;
    int nSystem = 0;
    score->GetStaffAndSystemSpacing(nStaff, nSystem);
    EXPECT_EQ(100, nStaff);
    EXPECT_EQ(200, nSystem);
    // New spacing moves what is already laid out, so the change must also leave measures marked
    // for layout.
    EXPECT_TRUE(song->AnyMeasureNeedsLayout());
    undo.Undo();
    // Comparing the bytes rather than the two distances also catches anything else in them that
    // the command changed and the undo left behind.
    EXPECT_EQ(before, Current());
}

TEST_F(ScoreHelpersTest, ClearingTheSelectionTellsTheSong) {
    score->SelectNotation(a, FALSE);
    // Selecting may raise the flag too. It is lowered here so that only the clearing can account
    // for it being up afterwards.
    song->SetSelectionChanged(false);
    score->ClearSelection(FALSE);
    EXPECT_TRUE(song->IsSelectionChanged());
    EXPECT_EQ(0, score->GetSelectionCount());
}

// ---- The selection's class filter and class containment

TEST(SelectionFilter, TheDefaultFilterNamesEveryClassInOrder) {
    CSelectedNotationList list(nullptr);
    // Comparing whole vectors checks the order and the count of 20 as well as the names.
    EXPECT_EQ((std::vector<std::string>{
                  "CNoteHead",  "CDynamicMark", "CArticulation", "CRehearsalMark",
                  "CLyric",     "CSpelling",    "CFingering",    "CTie",
                  "CClef",      "CKeySig",      "CCrescendo",    "CPedal",
                  "COctave",    "CFreeText",    "CBracket",      "CTempo",
                  "CChordName", "CBarline",     "CBeam",         "CInstrumentSoundChange"}),
              list.GetClassFilter());
    struct Case {
        const CRuntimeClass* pClass;
        BOOL bAllowed;
    };
    const Case cases[] = {
        {RUNTIME_CLASS(CNoteHead), TRUE}, {RUNTIME_CLASS(CClef), TRUE},
        {RUNTIME_CLASS(CKeySig), TRUE},   {RUNTIME_CLASS(CBarline), TRUE},
        {RUNTIME_CLASS(CChord), FALSE},   {RUNTIME_CLASS(CMeter), FALSE},
        {RUNTIME_CLASS(CCell), FALSE},    {nullptr, FALSE},
    };
    for (const Case& c : cases) {
        // The null class is one of the cases: it is refused like a class outside the filter, and
        // the message must not read a name through it.
        EXPECT_EQ(c.bAllowed, list.IsClassAllowed(c.pClass))
            << (c.pClass != nullptr ? c.pClass->m_lpszClassName : "null");
    }
    // The filter starts with 20 classes: removing one leaves 19, and adding CMeter twice gives 20
    // and not 21, because a class already present is not added again.
    list.RemoveClassFromFilter(RUNTIME_CLASS(CClef));
    list.AddClassToFilter(RUNTIME_CLASS(CMeter));
    list.AddClassToFilter(RUNTIME_CLASS(CMeter));
    EXPECT_FALSE(list.IsClassAllowed(RUNTIME_CLASS(CClef)));
    EXPECT_TRUE(list.IsClassAllowed(RUNTIME_CLASS(CMeter)));
    EXPECT_EQ(20u, list.GetClassFilter().size());
}

TEST(ClassContainment, AddingAClassDropsWhatItsObjectsHold) {
    struct Case {
        std::vector<const CRuntimeClass*> before;
        const CRuntimeClass* added;
        std::vector<const CRuntimeClass*> after;
    };
    const Case cases[] = {
        // A page holds systems, which hold staves, columns and brackets, down to cells.
        {{RUNTIME_CLASS(CClef), RUNTIME_CLASS(CBracket), RUNTIME_CLASS(CEnding)},
         RUNTIME_CLASS(CPage),
         {RUNTIME_CLASS(CPage)}},
        // A staff holds measures and endings, not brackets.
        {{RUNTIME_CLASS(CEnding), RUNTIME_CLASS(CBracket), RUNTIME_CLASS(CMeter)},
         RUNTIME_CLASS(CStaff),
         {RUNTIME_CLASS(CBracket), RUNTIME_CLASS(CStaff)}},
        // A column's slices hold every vertical object: barlines and cells.
        {{RUNTIME_CLASS(CBarline), RUNTIME_CLASS(CKeySig), RUNTIME_CLASS(CTie)},
         RUNTIME_CLASS(CVerticalMeasure),
         {RUNTIME_CLASS(CTie), RUNTIME_CLASS(CVerticalMeasure)}},
        // Classes that hold nothing drop nothing.
        {{RUNTIME_CLASS(CNoteHead)},
         RUNTIME_CLASS(CClef),
         {RUNTIME_CLASS(CNoteHead), RUNTIME_CLASS(CClef)}},
    };
    // Classes that survive keep their order and the added one goes to the end. Adding CStaff to
    // CEnding, CBracket and CMeter drops the first and third, which leaves CBracket, CStaff.
    for (const Case& c : cases) {
        CNotationRuntimeClassList list;
        for (const CRuntimeClass* p : c.before) {
            list.Add(p);
        }
        list.Add(c.added);
        EXPECT_EQ(c.after, list.GetClasses()) << c.added->m_lpszClassName;
    }
    CNotationRuntimeClassList list;
    // A class that the containment rules do not know is refused with an exception; it is not
    // treated as one that holds nothing.
    EXPECT_THROW(list.Add(RUNTIME_CLASS(CScore)), CNotationException) << "no entry";
}

// ---- Deleting a note

TEST_F(ScoreHelpersTest, DeleteNoteUnlinksAChordAndLeavesOtherObjects) {
    // Chord and beam are both selected, so the selection shows which of them each call takes out:
    // none for the beam, then only the chord.
    score->SelectNotation(a, FALSE);
    score->SelectNotation(beam, FALSE);
    beam->DeleteNoteOrOrnament(nullptr); // no chord: nothing
    EXPECT_EQ(2, score->GetSelectionCount());
    a->DeleteNoteOrOrnament(nullptr);
    EXPECT_FALSE(score->GetSelection()->IsSelected(a)) << "unlinked without an ornament";
    EXPECT_TRUE(score->GetSelection()->IsSelected(beam));
}

// ---- Event lanes

TEST_F(ScoreHelpersTest, APageDrawnWithAnEventClassPreparesEachShownTrack) {
    // Controller 7 at ticks 0 and 3840 (measure 2), controller 10 at 960.
    auto* pAtZero =
        new CEventControlChange(nullptr, track->GetEventStream(), 0, 7, 90, false, false);
    auto* pAtTwo =
        new CEventControlChange(nullptr, track->GetEventStream(), 3840, 7, 40, false, false);
    // This event has another controller number, so a lookup for key 7 must not return it.
    new CEventControlChange(nullptr, track->GetEventStream(), 960, 10, 5, false, false);
    auto* pTempo = new CEventTempo(nullptr, conductor->GetEventStream(), 0, 500000, false);
    new CEventTempo(nullptr, conductor->GetEventStream(), 3840, 400000, false);
    RecordingContext rc;
    RECT clip{0, 0, 2000, 2000};
    // The class and the key choose the lane. The clip is as large as the page or larger, so it
    // does not keep the page from being drawn.
    auto draw = [&](CPage* pPage, const CRuntimeClass* pClass, int nKey) {
        pPage->DrawObjectAndDescendents(rc.ctx.get(), &clip, TRUE, pClass, nKey, 0,
                                        kSentinelOrigin.x, kSentinelOrigin.y);
    };

    // The staff's first measure on the page is measure 0.
    draw(page, RUNTIME_CLASS(CEventControlChange), 7);
    // The drawing leaves its result on the track itself: the event of the asked key at the tick
    // where the page begins, and that event's value.
    EXPECT_EQ(pAtZero, track->m_pLaneEvent);
    EXPECT_EQ(90, track->m_nLaneValue);
    // A page of measure 2 on which the track has no staff: from the page's first measure.
    CPage* pSecond = score->AddNewPage(2);
    draw(pSecond, RUNTIME_CLASS(CEventControlChange), 7);
    EXPECT_EQ(pAtTwo, track->m_pLaneEvent);
    EXPECT_EQ(40, track->m_nLaneValue);
    // The track still holds the event and the 40 of the draw before. Both must be cleared, or the
    // lane would begin with a value from another controller.
    draw(pSecond, RUNTIME_CLASS(CEventControlChange), 11);
    EXPECT_EQ(nullptr, track->m_pLaneEvent) << "no event of that key";
    EXPECT_EQ(0, track->m_nLaneValue);

    // Tempo: only the conductor, from the page's first measure.
    track->m_pLaneEvent = pAtZero;
    // The track's pointer was set just above as a marker: a tempo draw that touched the track
    // would replace or clear it.
    draw(page, RUNTIME_CLASS(CEventTempo), 0);
    EXPECT_EQ(pAtZero, track->m_pLaneEvent) << "left alone";
    EXPECT_EQ(pTempo, conductor->m_pLaneEvent);
    // The lane value is in beats per minute: 60000000 / 500000 = 120. The event at tick 3840 would
    // have given 150.
    EXPECT_EQ(120, conductor->m_nLaneValue);
}

// ---- Cells in stacking and spacing

TEST_F(ScoreHelpersTest, CellsReachInTheirOwnBandsAndRows) {
    RecordingContext rc;
    CMeasure* pMeasure = staff->GetMeasure(1);
    // A clef-like cell of row 10 reaching 20 left and 50 right of its slice, and a row-7
    // cell reaching 30 right.
    auto* pWide = new CBoxCell(system, 1, TIMEVALUE(960), pMeasure, 10, RECT{-20, -40, 50, 40});
    // With its slice at 100 the cell covers 80 to 150; the next one, with its slice at 300, covers
    // 300 to 330.
    pWide->GetSlice()->m_nX = 100;
    auto* pHigh = new CBoxCell(system, 1, TIMEVALUE(1440), pMeasure, 7, RECT{0, -10, 30, 10});
    pHigh->GetSlice()->m_nX = 300;
    EXPECT_EQ(10 * 100000, pWide->GetBandBase());
    EXPECT_EQ(7 * 100000, pHigh->GetBandBase());

    CBlockRegion profile;
    pWide->AddRightReach(rc.ctx.get(), profile);
    // Its right outline over its own bands, at the slice's x.
    EXPECT_EQ(150, profile.GetHeightAt(10 * 100000));
    EXPECT_EQ(0, profile.GetHeightAt(7 * 100000));
    // A cell of the same row stands right of that reach by its own left overhang; one
    // without a left overhang needs the profile's greatest reach.
    EXPECT_EQ(170, pWide->GetRequiredX(rc.ctx.get(), profile));
    // The cell's own row 7 has a reach of 0 in this profile, so the 150 can only come from the
    // greatest reach over all bands.
    EXPECT_EQ(150, pHigh->GetRequiredX(rc.ctx.get(), profile));

    // Row outlines: each cell adds to its own row, at its slice's x in the system.
    std::vector<CBlockRegion> regions(2 * kCellRowCount);
    std::vector<CCellRowOutlines> rows(kCellRowCount);
    // Each row has two neighbouring regions, top at 2i and bottom at 2i + 1. The outlines hold
    // plain pointers into the vector, so it gets its full size beforehand and must not grow while
    // they are in use.
    for (int i = 0; i < kCellRowCount; ++i) {
        rows[static_cast<size_t>(i)] = {&regions[2 * static_cast<size_t>(i)],
                                        &regions[2 * static_cast<size_t>(i) + 1]};
    }
    // The cell picks its entry by its row number from a bare array, so there must be an entry for
    // every row, including those no cell uses here.
    pWide->AccumulateRowOutline(rc.ctx.get(), rows.data());
    pHigh->AccumulateRowOutline(rc.ctx.get(), rows.data());
    const int x0 = pWide->GetSlice()->GetXInSystem();
    // Heights are distances from the row's base line, so a top of -40 counts as 40.
    EXPECT_EQ(40, rows[10].pTop->GetHeightAt(x0));
    EXPECT_EQ(40, rows[10].pBottom->GetHeightAt(x0));
    // The point lies 210 to the right of the wide cell's slice, well past its reach of 50. Row 10
    // is empty there, while row 7 has its 10.
    EXPECT_EQ(0, rows[10].pTop->GetHeightAt(pHigh->GetSlice()->GetXInSystem() + 10));
    EXPECT_EQ(10, rows[7].pTop->GetHeightAt(pHigh->GetSlice()->GetXInSystem() + 10));
    EXPECT_EQ(0, rows[7].pTop->GetHeightAt(x0));
}

TEST_F(ScoreHelpersTest, ABarlineReachesOverEveryBand) {
    RecordingContext rc;
    CBarline* pBar = new CBarline(system, 0, g_tvMeasureEnd, nullptr);
    pBar->GetSlice()->m_nX = 600;
    // The barline's extent depends on the context, so the expected values are worked out from its
    // rectangle and not written as numbers.
    const RECT r = pBar->GetLocalRect(rc.ctx.get(), FALSE);
    CBlockRegion profile;
    pBar->AddRightReach(rc.ctx.get(), profile);
    EXPECT_EQ(600 + r.right, profile.GetHeightAt(0));
    // Band 5500000 is far from band 0, and both show the same reach: no cell of any row may slide
    // past a barline.
    EXPECT_EQ(600 + r.right, profile.GetHeightAt(55 * 100000));
    // The reach of 700 covers only bands 0 to 10, yet the barline must clear it, since it crosses
    // them all. Its left overhang is added only if its rectangle begins left of the slice. Its
    // present x of 600 plays no part.
    const CBlockRegion earlier(0, 10, 700);
    EXPECT_EQ(700 + (r.left < 0 ? -r.left : 0), pBar->GetRequiredX(rc.ctx.get(), earlier));
}

} // namespace
} // namespace QV::test
