/*
 * Exercises the zones that divide a track measure into single-voice regions, two-voice regions and
 * tuplets: where they begin and end, how they are split, joined, scaled, validated and read from
 * records. Setup calls mostly pass nullptr as the undo argument and change the measure directly,
 * while the edits under test that must be reversible run between BeginTransaction and
 * EndTransaction and are judged by comparing the song's bytes. Expected zones are written as
 * "kind@start", with "/count" added for a tuplet; kind 0 is the single voice, 1 the upper and 2
 * the lower. Times are ticks within a measure of 1920, 480 to a quarter note.
 */
#include "MeasureFixture.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntnote.h"

#include <functional>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// Gives the tests short forms for finding and building zones. The building helpers pass nullptr
// for undo, so the bytes a test takes after its setup are the state that its own command must
// restore.
class ZoneTest : public MeasureFixture {
public:
    // Finds the zone covering the given time, which need not be the zone's start: with zones at
    // 960, a search at 1000 finds them.
    CTrackMeasureZone* ZoneAt(int nMeasure, int nKind, int nTicks) {
        return Measure(nMeasure)->FindZone(nKind, TIMEVALUE(nTicks));
    }
    // Makes nCount equal divisions over nFrom to nTo in the zones of one kind. A triplet over 480
    // ticks therefore has divisions of 160.
    CTrackMeasureZone* Tuplet(int nMeasure, int nKind, int nCount, int nFrom, int nTo) {
        return Measure(nMeasure)->SetZoneTuplet(nullptr, nKind, nCount, TIMEVALUE(nFrom),
                                                TIMEVALUE(nTo), false, false);
    }
    // Opens an upper and a lower zone over the range. The 60 is the split pitch: notes at or below
    // it go to the lower voice.
    void TwoVoices(int nMeasure, int nFrom, int nTo) {
        Measure(nMeasure)->SetVoiceRegion(nullptr, TIMEVALUE(nFrom), TIMEVALUE(nTo), false, 60,
                                          false, false, 0, true, true);
    }
};

TEST_F(ZoneTest, ZonesEndWhereTheirRegionEnds) {
    CTrackMeasure* pMeasure = Measure(0);
    EXPECT_EQ("0@0", Zones(0));
    // The upper zone goes before the lower one of the same start, whatever the order.
    auto* pLower = new CTrackMeasureZone(nullptr, pMeasure, TIMEVALUE(960), 2, 0);
    // Created second but expected first in the list, which shows that the constructor sorts the
    // zone in by itself.
    auto* pUpper = new CTrackMeasureZone(nullptr, pMeasure, TIMEVALUE(960), 1, 0);
    EXPECT_EQ("0@0 1@960 2@960", Zones(0));
    EXPECT_EQ(TIMEVALUE(960), pMeasure->GetFirstZone()->GetEndTime());
    // The next zone in the list starts at 960 as well, so an end taken simply from the next zone
    // would make this one empty. The end comes from the next region, or from the measure when none
    // follows.
    EXPECT_EQ(TIMEVALUE(1920), pUpper->GetEndTime());
    EXPECT_EQ(TIMEVALUE(1920), pLower->GetEndTime());
    EXPECT_EQ(TIMEVALUE(960), pMeasure->GetFirstZone()->GetVoiceSpanEnd());

    // Kind 3 matches a zone of whatever kind. The measure's end, 1920, lies past the last tick but
    // still answers the last zone.
    EXPECT_EQ(pLower, pMeasure->FindZone(3, TIMEVALUE(1920)));
    EXPECT_EQ(nullptr, pMeasure->FindZone(0, TIMEVALUE(1000)));
    // Both zones cover tick 1000; the search for kind 3 answers the upper one because it stands
    // first in the list.
    EXPECT_EQ(pUpper, pMeasure->FindZone(3, TIMEVALUE(1000)));
    EXPECT_EQ(pLower, pMeasure->FindZone(2, TIMEVALUE(1000)));
    EXPECT_FALSE(pMeasure->IsTwoVoiceRegionAt(TIMEVALUE(959)));
    EXPECT_TRUE(pMeasure->IsTwoVoiceRegionAt(TIMEVALUE(960)));
    EXPECT_EQ(0, track->GetTupletCountAt(CLocation(0, 1000), 1));

    // A note goes to the lower zone at or below the split pitch of the nearest slice.
    Note(0, 1440, 72, 240, 1);
    // The slice at 1440 now holds 72 above 60, so the split pitch lies halfway, at 66. That is why
    // 66 goes to the lower zone and 67 to the upper one below, even though the time asked is 1000.
    Note(0, 1440, 60, 240, 2);
    EXPECT_EQ(pLower, pMeasure->GetZoneForVoice(66, TIMEVALUE(1000), true));
    EXPECT_EQ(pUpper, pMeasure->GetZoneForVoice(67, TIMEVALUE(1000), true));
    // At tick 100 there is only the single-voice zone, and the answer is null rather than that
    // zone.
    EXPECT_EQ(nullptr, pMeasure->GetZoneForVoice(60, TIMEVALUE(100), true));
}

// Each case builds on a measure holding one plain zone and compares the whole zone list, so a
// leftover or missing remainder zone shows up as well as a wrong new one.
TEST_F(ZoneTest, CreatingRegionsAndTuplets) {
    struct Case {
        const char* what;
        std::function<void(ZoneTest&)> make;
        const char* zones;
    };
    const std::vector<Case> cases = {
        {"triplet on beat 2", [](ZoneTest& t) { t.Tuplet(0, 0, 3, 480, 960); },
         "0@0 0@480/3 0@960"},
        {"triplet on the last beat", [](ZoneTest& t) { t.Tuplet(0, 0, 3, 1440, 1920); },
         "0@0 0@1440/3"},
        {"two voices in the second half", [](ZoneTest& t) { t.TwoVoices(0, 960, 1920); },
         "0@0 1@960 2@960"},
        {"two voices on beat 2", [](ZoneTest& t) { t.TwoVoices(0, 480, 960); },
         "0@0 1@480 2@480 0@960"},
        {"two voices over the whole measure", [](ZoneTest& t) { t.TwoVoices(0, 0, 1920); },
         "1@0 2@0"},
        {"a triplet in the upper voice",
         [](ZoneTest& t) {
             t.TwoVoices(0, 0, 1920);
             // Only the upper voice is cut at 480. The lower zone still runs from 0 to the
             // measure's end, so the two voices need not have the same boundaries.
             t.Tuplet(0, 1, 3, 0, 480);
         },
         "1@0/3 2@0 1@480"},
        {"two voices joined again",
         [](ZoneTest& t) {
             t.TwoVoices(0, 960, 1920);
             // The joined range becomes one with the plain zone before it: the result is "0@0"
             // alone, with no second zone left at 960.
             t.Measure(0)->SetSingleVoiceRegion(nullptr, TIMEVALUE(960), TIMEVALUE(1920), true, 0);
         },
         "0@0"},
        {"a lower triplet moves to the joined voice",
         [](ZoneTest& t) {
             t.TwoVoices(0, 0, 1920);
             t.Tuplet(0, 2, 3, 0, 960);
             // The notes stand only in voice 2, on the triplet's divisions of 320 ticks. The upper
             // voice has none, so the joined voice takes over the lower voice's triplet.
             for (int nTicks : {0, 320, 640}) {
                 t.Note(0, nTicks, 50, 320, 2);
             }
             // The triplet keeps its end: it does not spread over the rest of the measure.
             t.Measure(0)->SetSingleVoiceRegion(nullptr, g_tvZero, TIMEVALUE(1920), true, 0);
         },
         "0@0/3 0@960"},
        {"split into two voices",
         [](ZoneTest& t) { t.Measure(0)->GetFirstZone()->SplitIntoTwoVoices(nullptr, true); },
         "1@0 2@0"},
        {"a tuplet split in half",
         [](ZoneTest& t) { t.Tuplet(0, 0, 3, 0, 960)->SplitTupletInHalf(nullptr); },
         "0@0/3 0@480/3 0@960"},
    };
    for (const Case& c : cases) {
        Measure(0)->DeleteContents(nullptr);
        // DeleteContents removes the zones too, so a plain zone at 0 must be put back before the
        // case can build on it. The constructor links the zone into the measure, which is why the
        // pointer is not kept.
        new CTrackMeasureZone(nullptr, Measure(0), g_tvZero, 0, 0);
        c.make(*this);
        EXPECT_EQ(c.zones, Zones(0)) << c.what;
    }
}

// Two tuplets combine only when they are adjacent, of the same kind, count and length (error 10220
// otherwise), and when the result fits the measure's grid (error 10221 otherwise).
TEST_F(ZoneTest, CombiningTuplets) {
    struct Case {
        const char* what;
        std::function<void(ZoneTest&)> make;
        int nFirst;  // ticks of the first zone (of its kind)
        int nKind;   // its kind
        int nSecond; // ticks of the second zone
        int nSecondKind;
        int nError; // 0: combined
        const char* zones;
    };
    const std::vector<Case> cases = {
        {"two triplets of eighths",
         [](ZoneTest& t) {
             t.Tuplet(0, 0, 3, 0, 480);
             t.Tuplet(0, 0, 3, 480, 960);
         },
         0, 0, 480, 0, 0, "0@0/3 0@960"},
        {"a triplet and a quintuplet",
         [](ZoneTest& t) {
             t.Tuplet(0, 0, 3, 0, 480);
             t.Tuplet(0, 0, 5, 480, 960);
         },
         0, 0, 480, 0, 10220, nullptr},
        {"not adjacent",
         [](ZoneTest& t) {
             t.Tuplet(0, 0, 3, 0, 480);
             t.Tuplet(0, 0, 3, 960, 1440);
         },
         0, 0, 960, 0, 10220, nullptr},
        {"of different lengths",
         [](ZoneTest& t) {
             t.Tuplet(0, 0, 3, 0, 480);
             t.Tuplet(0, 0, 3, 480, 1440);
         },
         0, 0, 480, 0, 10220, nullptr},
        {"of different voices",
         [](ZoneTest& t) {
             t.TwoVoices(0, 0, 1920);
             t.Tuplet(0, 1, 3, 0, 480);
             t.Tuplet(0, 2, 3, 480, 960);
         },
         0, 1, 480, 2, 10220, nullptr},
        {"misaligned in the measure",
         [](ZoneTest& t) {
             // The pair matches in every other respect, but the combined tuplet would be 960 long
             // and start at 480, which is not a multiple of its length.
             t.Tuplet(0, 0, 3, 480, 960);
             t.Tuplet(0, 0, 3, 960, 1440);
         },
         480, 0, 960, 0, 10221, nullptr},
    };
    for (const Case& c : cases) {
        Measure(0)->DeleteContents(nullptr);
        new CTrackMeasureZone(nullptr, Measure(0), g_tvZero, 0, 0);
        c.make(*this);
        // Taken after the case's setup, so undoing or aborting the command must lead back to the
        // two separate tuplets.
        const Bytes before = Current();
        CTrackMeasureZone* pFirst = ZoneAt(0, c.nKind, c.nFirst);
        CTrackMeasureZone* pSecond = ZoneAt(0, c.nSecondKind, c.nSecond);
        ASSERT_NE(nullptr, pFirst) << c.what;
        ASSERT_NE(nullptr, pSecond) << c.what;
        song->BeginTransaction("Combine Tuplets", 0);
        if (c.nError == 0) {
            Measure(0)->CombineTuplets(Undo(), pFirst, pSecond);
            ASSERT_EQ(1, song->EndTransaction(0, TRUE));
            EXPECT_EQ(c.zones, Zones(0)) << c.what;
            ASSERT_TRUE(undo.Undo());
        } else {
            // The exception leaves the transaction open, so it has to be aborted here before the
            // next case begins one. The byte comparison after it then covers the refused case too.
            EXPECT_THROW(Measure(0)->CombineTuplets(Undo(), pFirst, pSecond), CNotationException)
                << c.what;
            EXPECT_EQ(c.nError, LastError()) << c.what;
            song->AbortTransaction(0);
        }
        EXPECT_TRUE(SameBytes(before, Current())) << c.what;
    }
    // The text still belongs to the last case of the table, so the misaligned case has to stay
    // last.
    std::string text;
    GetLastError(&text);
    EXPECT_EQ("Cannot combine tuplet because it would be misaligned in measure.", text);
}

// The neighbour a tuplet joins with, which the same rules as combining decide; dividing
// and joining again give the zones back.
TEST_F(ZoneTest, FindingTheTupletToJoinAndDividingOneInTwo) {
    struct Case {
        const char* what;
        std::function<void(ZoneTest&)> make;
        int nAt;          // ticks of the zone asked (kind 0)
        int nJoinable;    // ticks of the answer, -1 none
        int nNextOnly;    // the answer when only the next zone counts, -1 none
    };
    const auto eighths = [](ZoneTest& t) {
        t.Tuplet(0, 0, 3, 0, 480);
        t.Tuplet(0, 0, 3, 480, 960);
    };
    const std::vector<Case> cases = {
        {"the first of two triplets joins the next", eighths, 0, 480, 480},
        {"the second joins the one before", eighths, 480, 0, -1},
        {"a triplet and a quintuplet",
         [](ZoneTest& t) {
             t.Tuplet(0, 0, 3, 0, 480);
             t.Tuplet(0, 0, 5, 480, 960);
         },
         0, -1, -1},
        {"two of unequal length",
         [](ZoneTest& t) {
             // The second triplet is 960 long against 480 for the first, so their divisions
             // differ: 320 against 160 ticks.
             t.Tuplet(0, 0, 3, 0, 480);
             t.Tuplet(0, 0, 3, 480, 1440);
         },
         0, -1, -1},
        {"together off the meter's grid",
         [](ZoneTest& t) {
             t.Tuplet(0, 0, 3, 480, 960);
             t.Tuplet(0, 0, 3, 960, 1440);
         },
         480, -1, -1},
        {"no tuplet", [](ZoneTest&) {}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measure(0)->DeleteContents(nullptr);
        new CTrackMeasureZone(nullptr, Measure(0), g_tvZero, 0, 0);
        c.make(*this);
        CTrackMeasureZone* pZone = ZoneAt(0, 0, c.nAt);
        ASSERT_NE(nullptr, pZone);
        // With false both neighbours count, with true only the following one. The triplet at 480
        // therefore answers the one at 0 here and nothing below, since a plain zone follows it at
        // 960.
        const CTrackMeasureZone* pJoin = pZone->FindJoinableZone(false);
        EXPECT_EQ(c.nJoinable, pJoin != nullptr ? pJoin->GetStart().GetTicks() : -1);
        const CTrackMeasureZone* pNext = pZone->FindJoinableZone(true);
        EXPECT_EQ(c.nNextOnly, pNext != nullptr ? pNext->GetStart().GetTicks() : -1);
    }

    // A half-note triplet divides into two quarter-note triplets; the second joins back.
    Measure(0)->DeleteContents(nullptr);
    new CTrackMeasureZone(nullptr, Measure(0), g_tvZero, 0, 0);
    Tuplet(0, 0, 3, 0, 960);
    const Bytes before = Current();
    song->BeginTransaction("Divide Tuplet in Two", 0);
    EXPECT_TRUE(ZoneAt(0, 0, 0)->DivideTuplet(Undo()));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("0@0/3 0@480/3 0@960", Zones(0));
    const Bytes divided = Current();
    song->BeginTransaction("Combine Two Tuplets into One", 0);
    // Looked up again after the division, because the zone at 480 did not exist before it.
    CTrackMeasureZone* pSecond = ZoneAt(0, 0, 480);
    // The partner lies before this zone, so the search must allow both neighbours. The joined
    // tuplet starts at the earlier of the two, at 0.
    pSecond->JoinTuplets(Undo(), pSecond->FindJoinableZone(false));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("0@0/3 0@960", Zones(0));
    // The two commands are undone newest first: this one brings back the divided pair, the next
    // one the single triplet.
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(divided, Current()));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // Nothing to divide outside a tuplet.
    EXPECT_FALSE(ZoneAt(0, 0, 960)->DivideTuplet(Undo()));
}

// The attacks at 0, 160 and 320 move to 0, 240 and 360. This is not rounding to the nearest
// sixteenth, which would put 160 at 120.
TEST_F(ZoneTest, RemovingATupletSnapsItsNotesToAPlainGrid) {
    Tuplet(0, 0, 3, 0, 480);
    Note(0, 0, 60, 160);
    Note(0, 160, 62, 160);
    Note(0, 320, 64, 160);
    CTrackMeasureZone* pZone = Measure(0)->GetFirstZone();
    ASSERT_TRUE(pZone->RemoveTupletAndMerge(nullptr, true));
    // The former tuplet and the plain zone after it have become one; otherwise a zone would remain
    // at 480.
    EXPECT_EQ("0@0", Zones(0));
    EXPECT_EQ("60:0", Chain(Slice(0, 0)));
    EXPECT_EQ("62:0", Chain(Slice(0, 240)));
    EXPECT_EQ("64:0", Chain(Slice(0, 360)));
    EXPECT_EQ("", Chain(Slice(0, 160)));

    // A tuplet without notes of its voice stays.
    CTrackMeasureZone* pEmpty = Tuplet(1, 0, 3, 960, 1440);
    // The refusal is reported by the return value, and the count of 3 below shows that the zone
    // was left as it was.
    EXPECT_FALSE(pEmpty->RemoveTuplet(nullptr, true));
    EXPECT_EQ(3, pEmpty->GetTupletCount());
}

// A start is multiplied by nMultiplier and divided by nDivisor: 480 * 2 / 3 = 320, and back 320 *
// 3 / 2 = 480. The count follows the ratio, so 2/3 makes a plain zone a triplet and 3/2 makes a
// triplet plain. At 1/1 a triplet stays, but a quintuplet loses its count.
TEST_F(ZoneTest, ScalingTimeTurnsPlainZonesIntoTripletsAndBack) {
    struct Case {
        int nCount;
        int nDivisor;
        int nMultiplier;
        int nStart;
        int nNewCount;
        int nNewStart;
    };
    for (const Case& c : {Case{0, 3, 2, 480, 3, 320}, Case{3, 2, 3, 320, 0, 480},
                          Case{3, 1, 1, 0, 3, 0}, Case{5, 1, 1, 0, 0, 0}}) {
        auto* pZone = new CTrackMeasureZone(nullptr, Measure(2), TIMEVALUE(c.nStart), 1, c.nCount);
        pZone->ScaleTime(nullptr, c.nDivisor, c.nMultiplier);
        EXPECT_EQ(c.nNewCount, pZone->GetTupletCount()) << c.nCount << " " << c.nDivisor;
        EXPECT_EQ(TIMEVALUE(c.nNewStart), pZone->GetStart());
        // The cases share one measure, so each zone is taken out again before the next one is
        // added.
        pZone->Delete(nullptr, true);
    }
}

TEST_F(ZoneTest, ValidationDropsIdleTupletsAndKeepsTheOthers) {
    // One note over the whole triplet needs no tuplet.
    Tuplet(0, 0, 3, 0, 480);
    Note(0, 0, 60, 480);
    // The note fills 0 to 480 without touching an inner division, so the tuplet goes and its range
    // joins the plain zone behind it.
    Measure(0)->ValidateTuplets(nullptr, false);
    EXPECT_EQ("0@0", Zones(0));

    // Attacks inside the tuplet keep it.
    Tuplet(1, 0, 3, 0, 480);
    Note(1, 0, 60, 160);
    Note(1, 160, 62, 160);
    Measure(1)->ValidateTuplets(nullptr, false);
    EXPECT_EQ("0@0/3 0@480", Zones(1));
    EXPECT_FALSE(Measure(1)->GetFirstZone()->IsHiddenTuplet());
    EXPECT_FALSE(Measure(1)->GetFirstZone()->IsNoAttack());

    // A note continued into the tuplet that ends inside it keeps the tuplet, which shows
    // no attack of its own: the tuplet is hidden.
    Note(2, 1440, 67, 800);
    // Puts the continuation at the start of measure 3. It is the only note there, so without it
    // the triplet would have nothing to keep it.
    Slice(3, 0)->ContinueNotesFrom(nullptr, 3, Measure(2));
    Tuplet(3, 0, 3, 0, 480);
    Measure(3)->ValidateTuplets(nullptr, false);
    EXPECT_EQ("0@0/3 0@480", Zones(3));
    EXPECT_TRUE(Measure(3)->GetFirstZone()->IsHiddenTuplet());
    EXPECT_TRUE(Measure(3)->GetFirstZone()->IsNoAttack());

    // A measure left without zones gets one voice again.
    Measure(2)->GetFirstZone()->Delete(nullptr, true);
    // Makes sure that the measure really has no zone, or the check below would pass without
    // validation having created one.
    ASSERT_EQ(nullptr, Measure(2)->GetFirstZone());
    Measure(2)->ValidateTuplets(nullptr, false);
    EXPECT_EQ("0@0", Zones(2));
}

// Each refused case has one fault only, so the code tells which rule applied. In a triplet, 100 to
// 160 has a wrong start and a right end (11001), while 0 to 100 has a right start and a wrong end
// (11002). Outside a tuplet the grid is 15 ticks, a 128th: 160 is not a multiple of it as a start
// (11003), nor is 100 as an end (11004).
TEST_F(ZoneTest, AlignmentChecksReportEveryRefusal) {
    struct Case {
        const char* what;
        int nCount; // of a zone 0..480 (0: none)
        int nAt;
        int nLength;
        int nError; // 0: accepted
    };
    const std::vector<Case> cases = {
        {"a triplet note on the grid", 3, 160, 160, 0},
        {"a triplet note off the grid", 3, 100, 60, 11001},
        {"a triplet note ending off the grid", 3, 0, 100, 11002},
        {"a tuplet time without tuplet", 0, 160, 320, 11003},
        {"a plain note ending off the 128th grid", 0, 0, 100, 11004},
        {"a septuplet note on its grid", 7, 240, 480, 0},
        {"a septuplet note off its grid", 7, 250, 470, 11001},
    };
    for (const Case& c : cases) {
        Measure(1)->DeleteContents(nullptr);
        new CTrackMeasureZone(nullptr, Measure(1), g_tvZero, 0, 0);
        if (c.nCount != 0) {
            // A septuplet of 240-tick divisions spans 1680 ticks.
            Tuplet(1, 0, c.nCount, 0, c.nCount == 7 ? 1680 : 480);
        }
        Note(1, c.nAt, 60, c.nLength);
        // Without this an error left by an earlier case could be taken for this one's.
        ClearLastError();
        EXPECT_EQ(c.nError == 0, Measure(1)->CheckAllZones(true, false)) << c.what;
        if (c.nError != 0) {
            EXPECT_EQ(c.nError, LastError()) << c.what;
        }
    }
    // Again the text of the table's last case, the septuplet note at 250, where the divisions are
    // 240 ticks apart.
    std::string text;
    GetLastError(&text);
    EXPECT_EQ("Note does not lie within proper division of tuplet.", text);

    // The misalignment text names the release and the track.
    Measure(2)->DeleteContents(nullptr);
    new CTrackMeasureZone(nullptr, Measure(2), g_tvZero, 0, 0);
    Note(2, 0, 60, 100);
    EXPECT_FALSE(Measure(2)->CheckAllZones(true, false));
    GetLastError(&text);
    // The place is that of the release, tick 100, and the measure is counted from 1 in the text:
    // index 2 appears as 3.
    EXPECT_EQ("Action would result in misalignment of tuplet at 3 / 1 / 100 in track: Flute", text);

    // A tuplet zone that starts at the measure's end cannot hold a note.
    new CTrackMeasureZone(nullptr, Measure(3), TIMEVALUE(1920), 0, 3);
    EXPECT_FALSE(Measure(3)->CheckAllZones(true, true));
    EXPECT_EQ(11005, LastError());
    GetLastError(&text);
    EXPECT_EQ("Tuplet note would extend beyond end of tuplet.", text);
}

TEST_F(ZoneTest, ATupletNoteTiedOverTheBarlinePassesTheCrossingCheck) {
    // A triplet on the last beat whose last note is tied into the next measure: the piece
    // that carries it on stands at the next measure's start.
    Tuplet(0, 0, 3, 1440, 1920);
    Note(0, 1440, 60, 320);
    // The triplet's last division starts at 1760 and is 160 long, so a length of 320 carries the
    // note 160 ticks past the barline.
    Note(0, 1760, 62, 320);
    Slice(1, 0)->ContinueNotesFrom(nullptr, 1, Measure(0));
    EXPECT_TRUE(Measure(0)->CheckAllZones(true, true));
    // Without that piece the note does not fit the zone: the check fails with its error.
    Slice(1, 0)->FindNote(62, 3)->Delete(nullptr, true);
    ClearLastError();
    EXPECT_FALSE(Measure(0)->CheckAllZones(true, true));
    EXPECT_EQ(11005, LastError());
}

TEST_F(ZoneTest, VoiceRegionsAssignNotesAndUndo) {
    for (int nPitch : {72, 64, 60}) {
        Note(1, 480, nPitch, 480);
    }
    CEngraveNote* pWhole = Note(1, 0, 55, 1920);
    const Bytes before = Current();
    song->BeginTransaction("Split Voices", 0);
    // With the split pitch 64, the note 72 goes to the upper voice, and 64 itself goes to the
    // lower one with 60 and 55. The region must come first, since the triplet that follows is for
    // kind 1, which exists only in a two-voice region.
    Measure(1)->SetVoiceRegion(Undo(), TIMEVALUE(480), TIMEVALUE(960), false, 64, true, true, 0,
                               true, true);
    Measure(1)->SetZoneTuplet(Undo(), 1, 3, TIMEVALUE(480), TIMEVALUE(960), true, true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("0@0 1@480/3 2@480 0@960", Zones(1));
    // The long note was split at the tuplet's boundaries, into the lower voice.
    EXPECT_EQ("72:1 64:2 60:2 55:2", Chain(Slice(1, 480)));
    // pWhole is still the first piece, from 0; the part that sounds inside the region is a
    // separate piece tied to it at 480.
    ASSERT_NE(nullptr, pWhole->GetNextPiece());
    EXPECT_EQ(CLocation(1, 480), pWhole->GetNextPiece()->GetLocation());
    const Bytes after = Current();
    ExpectUndoAndRedo(undo, *song, before, after);
}

TEST_F(ZoneTest, ZoneRecordsReadOlderSchemasWithTheirDefaults) {
    // Builds a record as each schema stores it: the hidden flag is there from 475 on, the
    // no-attack flag from 476 on. A byte the schema does not have must not be written, since the
    // reader would not expect it.
    auto zone = [](int nSchema) {
        RecordBytes r;
        // The last word is the tuplet count, read as a signed 16-bit value: 0xFFFD is -3, so
        // negative counts must survive reading.
        r.NewClass("CTrackMeasureZone", nSchema).Ref(0).Time(480).Word(1).Word(0xFFFD);
        if (nSchema >= 475) {
            r.Byte(1);
        }
        if (nSchema >= 476) {
            r.Byte(1);
        }
        return ReadRecord<CTrackMeasureZone>(r.bytes);
    };
    for (int nSchema : {474, 475, 476}) {
        auto pZone = zone(nSchema);
        EXPECT_EQ(TIMEVALUE(480), pZone->GetStart());
        EXPECT_EQ(1, pZone->GetKind());
        EXPECT_EQ(-3, pZone->GetTupletCount());
        // A flag that the schema lacks must read as false, so 474 gives neither flag and 475 only
        // the hidden one.
        EXPECT_EQ(nSchema >= 475, pZone->IsHiddenTuplet()) << nSchema;
        EXPECT_EQ(nSchema >= 476, pZone->IsNoAttack()) << nSchema;
    }
}

} // namespace
} // namespace QV::test
