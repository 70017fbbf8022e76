// Spanning engravings: slurs, hairpins, octave lines, pedal marks and shapes.
#include "tests/engine/engrave/RecordFixture.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"

namespace QV::test {
namespace {

// Checks that lines drawn from one place in the music to another keep their ends, offsets and
// staves through saving, undo, copying and changes of measures. The fixture adds a second track
// beside the inherited one, so that a line can cross staves, and then clears the engraving marks.
// MakeOneOfEach fills the member pointers for the two tests that need all five classes; the other
// tests build their own lines and leave those pointers null. Near the end, hand-built records
// check what a class stores at a given schema, and a score with tick-based distances checks how an
// old slur is converted.
class SpanTest : public MeasureFixture {
public:
    SpanTest() {
        second = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        second->SetName(nullptr, "Cello");
        // Later tests call GetMeasure with false on this track and use the result unchecked, up to
        // measure 3, so the measures have to exist beforehand.
        second->GetMeasure(3, nullptr, true);
        song->SyncStaffArrangements(nullptr);
        ClearEngravingFlags();
    }

    // One object of each class from measure 0 of the first track to measure 2 of the
    // second, each with values of its own.
    void MakeOneOfEach(CUndoManager* pUndo) {
        // With a null pUndo the set is made without a recorded step, as for the round trip. The
        // order of creation matters: a new line goes to the head of the measure's list, and the
        // round trip expects the reverse of the order here.
        CTrackMeasure* pMeasure = Measure(0);
        slur = CEngraveSlur::Create(pMeasure, pUndo, TIMEVALUE(480), 30);
        slur->SetEnd(pUndo, CLocation(2, 960));
        slur->SetEndTrack(pUndo, second);
        slur->SetEndHeight(pUndo, -40);
        slur->SetStartOffset(pUndo, 5);
        slur->SetEndOffset(pUndo, -70);
        slur->SetEndPoint(pUndo, true, 100, -12);
        slur->SetEndPoint(pUndo, false, -90, -20);
        // The end height -40 less the -30 passed here leaves -10, which the round trip reads back
        // from m_nEndHeightOffset. The call comes after SetEndHeight, so the -40 is already in
        // place.
        slur->StoreHeightOffsets(10, -30, true, true);
        hairpin = CEngraveCrescendo::Create(pMeasure, pUndo, TIMEVALUE(0), -8);
        hairpin->SetEnd(pUndo, CLocation(2, 1440));
        hairpin->SetEndTrack(pUndo, second);
        octave = CEngraveOctave::Create(track, 0, pUndo, TIMEVALUE(960), 70);
        octave->SetKind(pUndo, 2);
        octave->SetEnd(pUndo, CLocation(2, 0));
        pedal = CEngravePedal::FindOrCreate(pMeasure, TIMEVALUE(240), pUndo, true);
        pedal->SetStyle(pUndo, 3);
        pedal->SetEnd(pUndo, CLocation(2, 480));
        pedal->SetEndTrack(pUndo, second);
        shape = CEngraveShape::Create(pMeasure, pUndo, TIMEVALUE(1440), 12);
        shape->SetKind(pUndo, 5);
        shape->SetOption(pUndo, 3);
        // Tick 1920 is the end of a 4/4 measure, so the shape ends at the close of measure 2. Like
        // the octave line, it is given no end track here.
        shape->SetEnd(pUndo, CLocation(2, 1920));
    }

    CTrack* second = nullptr;
    CEngraveSlur* slur = nullptr;
    CEngraveCrescendo* hairpin = nullptr;
    CEngraveOctave* octave = nullptr;
    CEngravePedal* pedal = nullptr;
    CEngraveShape* shape = nullptr;
};

// Writing, reading and writing again must give the same bytes. That alone would miss a value lost
// in the first write, so fields of the song read back are also compared with the numbers set in
// MakeOneOfEach.
TEST_F(SpanTest, OneOfEachAcrossThreeMeasuresOfTwoStavesRoundTrips) {
    MakeOneOfEach(nullptr);
    const Bytes bytes = Current();
    std::unique_ptr<CSong> read = SongFromBytes(bytes);
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*read)));

    // Newest first: shape, pedal, octave, hairpin, slur.
    CTrack* pTrack = FirstTrack(*read);
    const CEngraveSpanningObject* p =
        pTrack->GetMeasure(0, nullptr, false)->GetFirstSpanningObject();
    const char* names[] = {"CEngraveShape", "CEngravePedal", "CEngraveOctave", "CEngraveCrescendo",
                           "CEngraveSlur"};
    for (const char* name : names) {
        ASSERT_NE(nullptr, p);
        EXPECT_STREQ(name, p->GetRuntimeClass()->m_lpszClassName);
        p = p->m_pNextObject;
    }
    EXPECT_EQ(nullptr, p);
    // The cast relies on the shape being first in the list, which the loop above has checked by
    // class name.
    const auto* pShape = static_cast<const CEngraveShape*>(
        pTrack->GetMeasure(0, nullptr, false)->GetFirstSpanningObject());
    EXPECT_EQ(5, pShape->GetKind());
    EXPECT_EQ(3, pShape->GetOption());
    const auto* pSlur = static_cast<const CEngraveSlur*>(
        pTrack->GetMeasure(0, nullptr, false)
            ->FindAttachedObjectOfClass(RUNTIME_CLASS(CEngraveSlur)));
    EXPECT_EQ(CLocation(2, 960), pSlur->GetEnd());
    // The end track belongs to the song that was read, so it cannot be compared with second, which
    // belongs to the song that was written.
    EXPECT_NE(pTrack, pSlur->GetEndTrack());
    EXPECT_EQ(2, pSlur->GetEndMeasureNumber());
    int x = 0;
    int y = 0;
    // False reads back the point stored with false, (-90, -20), not the (100, -12) stored with
    // true.
    pSlur->GetEndPoint(false, x, y);
    EXPECT_EQ(-90, x);
    EXPECT_EQ(-20, y);
    EXPECT_EQ(-10, pSlur->m_nEndHeightOffset);
    EXPECT_FALSE(pSlur->NeedsConversion());
}

TEST_F(SpanTest, EveryChangeUndoesToTheExactBytes) {
    // ExpectUndoable leaves its change in place, so the cases below can use the pointers set by
    // MakeOneOfEach. They run through ExpectUndoableThenUndo, which takes the change back, so a
    // case starts from the full set even when the one before deleted the pedal.
    ExpectUndoable("make one of each", [&] { MakeOneOfEach(Undo()); });
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"slur start to another measure", [&] { slur->SetStart(Undo(), track, CLocation(1, 0)); }},
        {"slur start to the other track", [&] { slur->SetStart(Undo(), second, CLocation(0, 0)); }},
        {"slur end", [&] { slur->SetEnd(Undo(), CLocation(3, 0)); }},
        {"slur end track", [&] { slur->SetEndTrack(Undo(), track); }},
        {"slur heights and offsets",
         [&] {
             slur->SetStartHeight(Undo(), 99);
             slur->SetEndHeight(Undo(), -99);
             slur->SetStartOffset(Undo(), 7);
             slur->SetEndOffset(Undo(), 8);
         }},
        {"slur control point", [&] { slur->SetEndPoint(Undo(), true, 1, 2); }},
        {"hairpin swapped",
         [&] {
             // Puts both ends at one place with the start offset 10 greater than the end offset
             // -64, the state in which Normalize swaps them and returns 1.
             hairpin->SetEnd(Undo(), hairpin->GetStartLocation());
             hairpin->SetStartOffset(Undo(), 10);
             hairpin->SetEndOffset(Undo(), -64);
             EXPECT_EQ(1, hairpin->Normalize(Undo()));
         }},
        {"octave kind", [&] { octave->SetKind(Undo(), 1); }},
        {"pedal style", [&] { pedal->SetStyle(Undo(), 1); }},
        {"shape kind and option",
         [&] {
             shape->SetKind(Undo(), 2);
             shape->SetOption(Undo(), 9);
         }},
        {"pedal deleted", [&] { pedal->Delete(Undo(), true); }},
        {"copied into the other track",
         [&] {
             // Copies what lies between (0, 0) and (3, 0) on the first track to the second, 1920
             // ticks later, which is one 4/4 measure on.
             CopySpanningObjects(second, Undo(), track, CLocation(0, 0), CLocation(3, 0), 1920);
         }},
        {"measures inserted before the ends",
         [&] {
             conductor->InsertMeasures(Undo(), k4over4, k4over4.GetBeamGrouping(), 1, 2, true, true,
                                       nullptr);
         }},
    };
    for (const Case& c : cases) {
        ExpectUndoableThenUndo(c.name, c.change);
    }
}

// A slur created at (1, 480) runs to (1, 1920), the last place of its own measure. An end at (0,
// 960) would lie before the start, so SetEnd stops at (1, 480). Creating by measure number gives
// null when the track has no such measure, as with 7, instead of adding it.
TEST_F(SpanTest, NewSlurEndsAtItsMeasureEndAndNeverBeforeItsStart) {
    CEngraveSlur* p = CEngraveSlur::Create(Measure(1), nullptr, TIMEVALUE(480), 0);
    EXPECT_EQ(CLocation(1, 1920), p->GetEnd());
    EXPECT_EQ(-64, p->m_nEndOffset);
    EXPECT_EQ(track, p->GetEndTrack());
    p->SetEnd(nullptr, CLocation(0, 960));
    EXPECT_EQ(p->GetStartLocation(), p->GetEnd());
    EXPECT_EQ(nullptr, CEngraveSlur::Create(track, 7, nullptr, TIMEVALUE(0), 0));
}

// At one location the offsets alone decide which end comes first. With -64 and 10 Normalize has
// nothing to do and returns 0; with 10 and -64 it swaps them, flips m_bDecrescendo and returns 1.
TEST_F(SpanTest, NormalizeOrdersOffsetsAtOnePlaceAndFlipsHairpins) {
    CEngraveCrescendo* p = CEngraveCrescendo::Create(Measure(1), nullptr, TIMEVALUE(480), 0);
    p->SetEnd(nullptr, p->GetStartLocation());
    p->SetStartOffset(nullptr, -64);
    p->SetEndOffset(nullptr, 10);
    EXPECT_EQ(0, p->Normalize(nullptr));
    p->SetStartOffset(nullptr, 10);
    p->SetEndOffset(nullptr, -64);
    EXPECT_EQ(1, p->Normalize(nullptr));
    EXPECT_EQ(-64, p->m_nStartOffset);
    EXPECT_EQ(10, p->m_nEndOffset);
    EXPECT_EQ(1, p->m_bDecrescendo);
    // A start of 11 is past the end of 10 by one, enough for another swap. The flag goes back to
    // 0, so a swap toggles it rather than setting it.
    p->SetStartOffset(nullptr, 11);
    EXPECT_EQ(1, p->Normalize(nullptr));
    EXPECT_EQ(0, p->m_bDecrescendo);
}

TEST_F(SpanTest, ChangesMarkTheSpannedMeasuresOfEveryStaffCrossed) {
    CEngraveSlur* p = CEngraveSlur::Create(Measure(1), nullptr, TIMEVALUE(0), 0);
    // Clearing after Create leaves only the marks made by the two setters. Flagged() joins the
    // numbers of the first track's marked measures, so "12" means measures 1 and 2.
    ClearEngravingFlags();
    p->SetEndTrack(nullptr, second);
    p->SetEnd(nullptr, CLocation(2, 480));
    EXPECT_EQ("12", Flagged());
    EXPECT_EQ(1, second->GetMeasure(1, nullptr, false)->m_bNeedsEngraving);
    EXPECT_EQ(1, second->GetMeasure(2, nullptr, false)->m_bNeedsEngraving);
    // Measures 0 and 3 lie outside the slur's span; marking them would engrave more than the
    // change touches.
    EXPECT_EQ(0, second->GetMeasure(0, nullptr, false)->m_bNeedsEngraving);
    EXPECT_EQ(0, second->GetMeasure(3, nullptr, false)->m_bNeedsEngraving);
    EXPECT_LE(2, song->GetLayoutHighWaterMark());

    // Ending on a staff above its own: both staves' measures of the span are marked.
    CEngraveSlur* pUp =
        CEngraveSlur::Create(second->GetMeasure(0, nullptr, false), nullptr, TIMEVALUE(0), 0);
    ClearEngravingFlags();
    // No end is set, so the slur still ends at (0, 1920). That place counts as measure 0: the "0"
    // below shows that measure 1 is not marked along with it.
    pUp->SetEndTrack(nullptr, track);
    EXPECT_EQ("0", Flagged());
    EXPECT_EQ(1, second->GetMeasure(0, nullptr, false)->m_bNeedsEngraving);
}

TEST_F(SpanTest, OctaveShiftsAndSlurFlatness) {
    CEngraveOctave* p = CEngraveOctave::Create(Measure(0), nullptr, TIMEVALUE(0), 0);
    const int expected[][2] = {{0, -12}, {1, 12}, {2, -24}, {3, 0}};
    for (const auto& e : expected) {
        // The kind is written straight into the member, so only the mapping in GetTransposition is
        // checked. An octave is 12 semitones, hence -24 for the two octaves of kind 2.
        p->m_nKind = e[0];
        EXPECT_EQ(e[1], p->GetTransposition()) << e[0];
    }
    CEngraveSlur* s = CEngraveSlur::Create(Measure(0), nullptr, TIMEVALUE(0), 100);
    // The limit for a flat slur is a height difference of 48: 148 - 100 is 48 and still flat, 149
    // - 100 is 49 and no longer so.
    s->m_nEndHeight = 148;
    EXPECT_TRUE(s->IsFlat());
    s->m_nEndHeight = 149;
    EXPECT_FALSE(s->IsFlat());
    s->m_nStartControlY = 90;
    EXPECT_TRUE(s->IsUpward());
}

// For measure 2 a line counts if it starts no later than the measure's first tick. The one from
// (0, 480) does, the one from (2, 960) comes too late to replace it, and the one from (2, 0) takes
// over.
TEST_F(SpanTest, OctaveInEffectAtAMeasure) {
    CEngraveOctave* pEarly = CEngraveOctave::Create(Measure(0), nullptr, TIMEVALUE(480), 0);
    EXPECT_EQ(pEarly, FindSpanningObjectInEffect(track, RUNTIME_CLASS(CEngraveOctave), 2));
    CEngraveOctave* pLate = CEngraveOctave::Create(Measure(2), nullptr, TIMEVALUE(960), 0);
    EXPECT_EQ(pEarly, FindSpanningObjectInEffect(track, RUNTIME_CLASS(CEngraveOctave), 2));
    CEngraveOctave* pAtStart = CEngraveOctave::Create(Measure(2), nullptr, TIMEVALUE(0), 0);
    EXPECT_EQ(pAtStart, FindSpanningObjectInEffect(track, RUNTIME_CLASS(CEngraveOctave), 2));
    // Both lines of measure 2 have started by measure 3. The answer is still the one from (2, 0),
    // created last, although the other starts later.
    EXPECT_EQ(pAtStart, FindSpanningObjectInEffect(track, RUNTIME_CLASS(CEngraveOctave), 3));
    (void)pLate;
    // The track has no slur, and an octave line must not be returned in its place.
    EXPECT_EQ(nullptr, FindSpanningObjectInEffect(track, RUNTIME_CLASS(CEngraveSlur), 3));
}

// The layout's walk forwards through the barlines finds, at each, the lines that
// collecting from the first measure finds, in the same order; asked again for an earlier
// barline, it starts over.
TEST_F(SpanTest, TheWalkForwardsFindsAtEachBarlineWhatCollectingFinds) {
    track->GetMeasure(7, nullptr, true);
    struct SLine {
        int nStart;
        int nEnd;
    };
    // The set mixes long, short and nested lines, some sharing a start measure. {2, 2} stays in
    // one measure and crosses no barline, while at the barline after measure 3 the slurs 0-5, 1-7,
    // 3-6 and 3-4 are under way.
    const SLine lines[] = {{0, 5}, {0, 1}, {1, 2}, {1, 7}, {2, 2}, {3, 6}, {3, 4}, {5, 7}};
    for (const SLine& line : lines) {
        CEngraveSlur* pSlur = CEngraveSlur::Create(Measure(line.nStart), nullptr, TIMEVALUE(0), 0);
        pSlur->SetEnd(nullptr, CLocation(line.nEnd, 240));
    }
    // This line ends at (6, 0), exactly on a barline, where the slurs end 240 ticks after one. The
    // walk and the collecting have to agree on that border too.
    CEngraveOctave::Create(Measure(2), nullptr, TIMEVALUE(0), 0)->SetEnd(nullptr, CLocation(6, 0));
    CSpanningObjectsCrossing walk;
    // The order of the questions matters: -1 lies before the first measure, 0 is asked twice, 2, 5
    // and 8 are skipped on the way forwards, 9 is past the end of the lines, and the 2 after it
    // sends the walk back.
    for (int nLast : {-1, 0, 0, 1, 3, 4, 6, 7, 9, 2, 5}) {
        std::vector<CEngraveSpanningObject*> collected;
        CollectSpanningObjectsCrossing(track, nLast, collected, nullptr);
        EXPECT_EQ(collected, walk.Crossing(track, nLast)) << "after measure " << nLast;
    }
    // The same walk object is now asked about a track without lines, so nothing it kept from the
    // first track may show up.
    EXPECT_TRUE(walk.Crossing(second, 1).empty());
}

TEST_F(SpanTest, RangeCopyTakesOnlyWhatLiesInsideTheRange) {
    CEngraveSlur* pInside = CEngraveSlur::Create(Measure(0), nullptr, TIMEVALUE(480), 0);
    pInside->SetEnd(nullptr, CLocation(1, 480));
    CEngraveShape* pOut = CEngraveShape::Create(Measure(1), nullptr, TIMEVALUE(0), 0);
    pOut->SetKind(nullptr, 4);
    pOut->SetOption(nullptr, 2);
    pOut->SetEnd(nullptr, CLocation(3, 0));
    // pInside, from (0, 480) to (1, 480), fits the range. pOut starts inside it but ends at (3,
    // 0), past (2, 0), so it is left out whole and not cut short.
    CopySpanningObjects(second, nullptr, track, CLocation(0, 0), CLocation(2, 0), 0);
    CEngraveSpanningObject* pCopy = second->GetMeasure(0, nullptr, false)->GetFirstSpanningObject();
    ASSERT_NE(nullptr, pCopy);
    EXPECT_TRUE(pCopy->IsExactly(RUNTIME_CLASS(CEngraveSlur)));
    EXPECT_EQ(CLocation(1, 480), pCopy->GetEnd());
    // The original ends on the track copied from. A copy that kept that end track would stretch
    // across both staves.
    EXPECT_EQ(second, pCopy->GetEndTrack());
    EXPECT_EQ(nullptr, second->GetMeasure(1, nullptr, false)->GetFirstSpanningObject());

    // A copied shape keeps its kind, its option starts again.
    auto* pShape = static_cast<CEngraveShape*>(pOut->CloneToTrack(nullptr, second, 1920));
    EXPECT_EQ(4, pShape->GetKind());
    EXPECT_EQ(0, pShape->GetOption());
    // The shift of 1920 ticks is one 4/4 measure: the start (1, 0) becomes (2, 0) and the end (3,
    // 0) becomes (4, 0).
    EXPECT_EQ(CLocation(2, 0), pShape->GetStartLocation());
    EXPECT_EQ(CLocation(4, 0), pShape->GetEnd());
}

// A slur copied back from a later measure, and that copy copied again: every copy lands
// whole in the measure of its start, its control locations never before the song's start.
TEST_F(SpanTest, SlurCopiedBackFromALaterMeasureCopiesAgain) {
    CEngraveSlur* pSlur = CEngraveSlur::Create(Measure(2), nullptr, TIMEVALUE(480), 0);
    pSlur->SetEnd(nullptr, CLocation(3, 0));
    ExpectUndoableThenUndo("copied back twice", [&] {
        // A shift of -3840 is two 4/4 measures back, so (2, 480) to (3, 0) becomes (0, 480) to (1,
        // 0). The end lies exactly on the range's end and still counts as inside.
        CopySpanningObjects(second, Undo(), track, CLocation(2, 0), CLocation(3, 0), -3840);
        const CEngraveSpanningObject* pFirst =
            second->GetMeasure(0, nullptr, false)->GetFirstSpanningObject();
        // A failing ASSERT_NE returns only from this lambda; the helper that called it carries on.
        ASSERT_NE(nullptr, pFirst);
        EXPECT_EQ(CLocation(1, 0), pFirst->GetEnd());
        // Copies the copy back to the first track, one measure on: (0, 480) to (1, 0) becomes (1,
        // 480) to (2, 0).
        CopySpanningObjects(track, Undo(), second, CLocation(0, 0), CLocation(1, 0), 1920);
        CTrackMeasure* pMeasure = track->GetMeasure(1, nullptr, false);
        const CEngraveSpanningObject* pSecond = pMeasure->GetFirstSpanningObject();
        ASSERT_NE(nullptr, pSecond);
        EXPECT_EQ(nullptr, pSecond->m_pNextObject);
        EXPECT_EQ(CLocation(1, 480), pSecond->GetStartLocation());
        EXPECT_EQ(CLocation(2, 0), pSecond->GetEnd());
        for (const CEngraveSpanningObject* p : {pFirst, pSecond}) {
            const auto* pCopy = static_cast<const CEngraveSlur*>(p);
            // Moving by -3840 ticks would take a control location before (2, 0) to a place before
            // the song's start, so both are compared with (0, 0).
            EXPECT_LE(CLocation(0, 0), pCopy->m_firstControl);
            EXPECT_LE(CLocation(0, 0), pCopy->m_secondControl);
        }
    });
}

TEST_F(SpanTest, MeasureChangesMoveTheEndsThatReachIntoThem) {
    CEngraveSlur* pSlur = CEngraveSlur::Create(Measure(0), nullptr, TIMEVALUE(480), 0);
    pSlur->SetEnd(nullptr, CLocation(2, 480));
    // The controls get fixed places on either side of the measure to be inserted: (0, 960) has to
    // stay, (2, 0) has to move to (3, 0).
    pSlur->m_firstControl = CLocation(0, 960);
    pSlur->m_secondControl = CLocation(2, 0);
    CEngravePedal* pLater = CEngravePedal::FindOrCreate(track, 2, TIMEVALUE(0), nullptr, true);
    pLater->SetEnd(nullptr, CLocation(3, 0));
    conductor->InsertMeasures(nullptr, k4over4, k4over4.GetBeamGrouping(), 1, 1, true, true,
                              nullptr);
    EXPECT_EQ(CLocation(3, 480), pSlur->GetEnd());
    EXPECT_EQ(CLocation(0, 960), pSlur->m_firstControl);
    EXPECT_EQ(CLocation(3, 0), pSlur->m_secondControl);
    EXPECT_EQ(CLocation(3, 0), pLater->GetStartLocation());
    EXPECT_EQ(CLocation(4, 0), pLater->GetEnd());

    // Deleting the measures the slur ends in: it ends where they were, not before its start.
    ExpectUndoable("delete measures", [&] { conductor->DeleteMeasures(Undo(), 1, 3, true); });
    EXPECT_EQ(CLocation(1, 0), pSlur->GetEnd());
}

// Records built by hand, as older files hold them. The base part: no owner, start time,
// end, no end track, start and end height, start and end offset.
RecordBytes SpanRecord(const std::string& name, int nSchema) {
    // A location takes three words, the first two being measure and ticks, so 2 and 960 read back
    // as (2, 960).
    RecordBytes r;
    r.NewClass(name, nSchema).Ref(0).Time(480).Word(2).Word(960).Word(1920).Ref(0);
    r.Word(100).Word(-20).Word(4).Word(-64);
    return r;
}

// Each block appends to the base part what its class stores at that schema. The pedal has no style
// word at 486 and reads as style 0; at 513 the word is there, and a reader using the wrong layout
// would get out of step with the record.
TEST(SpanRecords, SchemaGates) {
    {
        RecordBytes r = SpanRecord("CEngravePedal", 486);
        auto p = ReadAndRewrite<CEngravePedal>(r, 486);
        EXPECT_EQ(0, p->GetStyle());
        EXPECT_EQ(CLocation(2, 960), p->GetEnd());
        EXPECT_EQ(-20, p->m_nEndHeight);
    }
    {
        RecordBytes r = SpanRecord("CEngravePedal", 513);
        r.Word(2);
        EXPECT_EQ(2, ReadAndRewrite<CEngravePedal>(r, 513)->GetStyle());
    }
    {
        RecordBytes r = SpanRecord("CEngraveShape", 513);
        // One word carries both values, the kind in the low byte and the option in the next: 5 + 3
        // * 256 = 773.
        r.Word(5 | (3 << 8));
        auto p = ReadAndRewrite<CEngraveShape>(r, 513);
        EXPECT_EQ(5, p->GetKind());
        EXPECT_EQ(3, p->GetOption());
    }
    {
        RecordBytes r = SpanRecord("CEngraveCrescendo", 513);
        r.Byte(1).Word(-5);
        auto p = ReadAndRewrite<CEngraveCrescendo>(r, 513);
        EXPECT_EQ(1, p->m_bDecrescendo);
        EXPECT_EQ(-5, p->m_nOpening);
    }
    {
        RecordBytes r = SpanRecord("CEngraveOctave", 513);
        r.Word(1);
        EXPECT_EQ(1, ReadAndRewrite<CEngraveOctave>(r, 513)->GetKind());
    }
    {
        // Before 483: the control locations with their x offsets and the control heights.
        RecordBytes r = SpanRecord("CEngraveSlur", 482);
        r.Word(0).Word(960).Word(1920).Word(12).Word(80);
        r.Word(2).Word(480).Word(1920).Word(-6).Word(-50);
        auto p = ReadAndRewrite<CEngraveSlur>(r, 482);
        EXPECT_TRUE(p->NeedsConversion());
        EXPECT_EQ(CLocation(0, 960), p->m_firstControl);
        EXPECT_EQ(12, p->m_nFirstControlOffset);
        EXPECT_EQ(CLocation(2, 480), p->m_secondControl);
        EXPECT_EQ(-6, p->m_nSecondControlOffset);
        // The old record holds control heights as such, while the slur keeps them relative to its
        // ends: 80 - 100 is -20 at the start, and -50 - (-20) is -30 at the end.
        EXPECT_EQ(80 - 100, p->m_nStartControlHeightOffset);
        EXPECT_EQ(-50 + 20, p->m_nEndControlHeightOffset);
        EXPECT_EQ(0, p->m_nStartHeightOffset);
        EXPECT_EQ(0, p->m_nEndHeightOffset);
    }
    {
        RecordBytes r = SpanRecord("CEngraveSlur", 513);
        // Eight distinct values: finding -8, the last, in the end control's height offset shows
        // that the seven before it were read first.
        for (int v : {1, -2, 3, -4, 5, -6, 7, -8}) {
            r.Word(v);
        }
        auto p = ReadAndRewrite<CEngraveSlur>(r, 513);
        EXPECT_FALSE(p->NeedsConversion());
        EXPECT_EQ(-8, p->m_nEndControlHeightOffset);
    }
}

// A score whose distances are ticks apart over 8: enough to see which distances were used.
class TickScore : public CScore {
public:
    TickScore(CSong* pSong, const CConductor* pConductor)
        : CScore(pSong), m_pConductor(pConductor) {}
    // The result is signed, negative when second lies before first. A 4/4 measure is 240 wide and
    // 480 ticks are 60, the figure behind the expected values below.
    int GetHorizontalDistance(const CLocation& first, const CLocation& second,
                              bool) const override {
        return (m_pConductor->GetAbsoluteTicks(second) - m_pConductor->GetAbsoluteTicks(first)) / 8;
    }
    // Borrowed from the fixture's song, which has to outlive the score.
    const CConductor* m_pConductor;
};

// How the distance is found depends on how much of the slur the page holds, yet TickScore makes
// the results agree. With 3 measures or with 1, the second control is 480 / 8 = 60 from the end;
// with 2, the width 240 of 1920 ticks is scaled by 480 / 1920, again 60. So m_nEndControlX is -6 +
// 64 - 60 = -2 in each case.
TEST_F(SpanTest, OldSlurConvertsOnceAlsoOnAOneMeasurePage) {
    TickScore score(song.get(), conductor);
    CPage page(&score, 0);
    CSystem system(&page, 0);
    struct Case {
        const char* what;
        int nFirstMeasure;
        int nMeasureCount;
        int nEndControlX;
    };
    // The slur: start (0,480) offset 4, end (2,960) offset -64, second control at (2,480)
    // with x offset -6.
    const Case cases[] = {
        {"end on the page", 0, 3, -6 + 64 - 480 / 8},
        {"end on a later page, scaled by time", 0, 2, -6 + 64 - (1920 / 8) * 480 / 1920},
        {"one-measure page", 0, 1, -6 + 64 - 480 / 8},
    };
    for (const Case& c : cases) {
        CEngraveSlur* p = CEngraveSlur::Create(Measure(0), nullptr, TIMEVALUE(480), 0);
        p->SetEnd(nullptr, CLocation(2, 960));
        p->m_nStartOffset = 4;
        // Set by hand, since a newly made slur does not ask for conversion.
        p->m_bNeedsConversion = 1;
        p->m_firstControl = CLocation(0, 960);
        p->m_nFirstControlOffset = 12;
        p->m_secondControl = CLocation(2, 480);
        p->m_nSecondControlOffset = -6;
        // The page is built once, before the loop, and only its measure count changes per case, so
        // a case with another first measure would need a page of its own.
        ASSERT_EQ(0, c.nFirstMeasure);
        page.SetMeasureCount(c.nMeasureCount);
        EXPECT_EQ(1, p->ConvertOldControlPoints(&system, false)) << c.what;
        EXPECT_EQ(-480 / 8 + 12 - 4, p->m_nStartControlX) << c.what;
        EXPECT_EQ(c.nEndControlX, p->m_nEndControlX) << c.what;
        // The first call has used up the need for conversion, so the second returns 0.
        EXPECT_EQ(0, p->ConvertOldControlPoints(&system, false)) << c.what;
    }
}

} // namespace
} // namespace QV::test
