// The ornament factories: the performance each ornament makes of a note or chord, the
// steps they choose, their refusals (the song unchanged after each), and laying the
// engravings over the performance.
#include "tests/engine/engrave/OrnamentFixture.h"

#include "engine/engrave/GraceNoteGroup.h"

#include <functional>
#include <string>

namespace QV::test {
namespace {

// Gives the single-song tests their suite name and serves as the base of Scratch.
class OrnamentFactoryTest : public OrnamentFixture {};

// A fresh song for each case of a table.
class Scratch : public OrnamentFactoryTest {
public:
    // TestBody is pure virtual in gtest, so this empty body is what lets a test create a Scratch
    // as a local object. gtest does not call SetUp on such an object; the fixture has to be ready
    // once it is constructed.
    void TestBody() override {}
};

// The rows fit a rule of halving the requested step until it is within the limit, without going
// below 15: 120 under 40 goes to 60 and then 30, and 60 under 10 stops at 15 although that is
// still over the limit. 20 under 5 stays 20, since its half would be below 15.
TEST(OrnamentFactory, ChoosesTheStepUnderTheLimit) {
    const CEngraveOrnamentFactory* p = GetOrnamentFactory(kOrnamentTrill);
    ASSERT_NE(nullptr, p);
    struct Case {
        int nRequested, nLimit, nStep;
    } cases[] = {{120, 40, 30},   {120, 20, 15}, {20, 5, 20},
                 {240, 500, 120}, {60, 10, 15},  {120, 120, 120}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.nStep, p->ChooseResolution(c.nRequested, c.nLimit))
            << c.nRequested << " under " << c.nLimit;
    }
    // The largest step this factory gives, which is why 240 under a limit of 500 comes back as 120
    // above.
    EXPECT_EQ(120, p->GetMaxResolution());
}

TEST(OrnamentFactory, EveryCodeHasItsFactoryAndClass) {
    // Indexed by ornament code minus 2, so the order must follow the codes: entry 0 is code 2 and
    // entry 9 is code 11.
    const CRuntimeClass* classes[] = {
        RUNTIME_CLASS(CEngraveTrill),    RUNTIME_CLASS(CEngraveTrill),
        RUNTIME_CLASS(CEngraveTurn),     RUNTIME_CLASS(CEngraveTurn),
        RUNTIME_CLASS(CEngraveMordent),  RUNTIME_CLASS(CEngraveMordent),
        RUNTIME_CLASS(CEngraveArpeggio), RUNTIME_CLASS(CEngraveArpeggio),
        RUNTIME_CLASS(CEngraveTremelo),  RUNTIME_CLASS(CEngraveTremelo)};
    for (int nCode = 2; nCode <= 11; ++nCode) {
        EXPECT_NE(nullptr, GetOrnamentFactory(nCode)) << nCode;
        EXPECT_EQ(classes[nCode - 2], GetOrnamentEngravingClass(nCode)) << nCode;
        // Codes come in pairs that share a factory, an even code with the odd one after it: 2 with
        // 3, 4 with 5, up to 10 with 11.
        EXPECT_EQ(GetOrnamentFactory(nCode),
                  GetOrnamentFactory(nCode % 2 == 0 ? nCode + 1 : nCode - 1));
        EXPECT_FALSE(GetOrnamentFactory(nCode)->EngravesWithPerformance()) << nCode;
    }
    // The grace notes on either side share one factory, which lays its own group.
    for (int nCode : {12, 13}) {
        ASSERT_NE(nullptr, GetOrnamentFactory(nCode)) << nCode;
        EXPECT_EQ(GetOrnamentFactory(12), GetOrnamentFactory(nCode));
        EXPECT_TRUE(GetOrnamentFactory(nCode)->EngravesWithPerformance());
        EXPECT_EQ(RUNTIME_CLASS(CEngraveGraceNoteGroup), GetOrnamentEngravingClass(nCode));
    }
    // Codes outside 2 to 13 have no factory, yet the class lookup still answers with the base
    // ornament class instead of null.
    for (int nCode : {0, 1, 14}) {
        EXPECT_EQ(nullptr, GetOrnamentFactory(nCode));
        EXPECT_EQ(RUNTIME_CLASS(CEngraveOrnament), GetOrnamentEngravingClass(nCode));
    }
}

// Each ornament made from a plain note (C5, velocity 100) or chord at the start of the
// first measure, at three tempi: the notes as played ("attack:pitch:velocity-release").
TEST(OrnamentFactoryTable, EachOrnamentPlaysItsNotesAtEveryTempo) {
    // One row per ornament: setup writes the plain notes, nCode goes to Convert, and played holds
    // one expected performance for each entry of tempi, in the same order.
    struct Case {
        const char* name;
        int nCode;
        std::function<void(OrnamentFixture&)> setup;
        const char* played[3]; // at 60, 120 and 200 quarter notes a minute
        const char* ornament;
    };
    const auto quarter = [](OrnamentFixture& t) { t.Add(0, 0, 72, 480); };
    const auto chord = [](OrnamentFixture& t) {
        t.Add(0, 0, 72, 480);
        t.Add(0, 0, 67, 480);
        t.Add(0, 0, 64, 480);
    };
    // Convert asks for a step of 120 by default, yet the quarter is played in steps of 60: 480 /
    // 60 gives eight notes, C first, alternating with its upper neighbour 74.
    const char* trill = "0:72:100-60 60:74:100-120 120:72:100-180 180:74:100-240 "
                        "240:72:100-300 300:74:100-360 360:72:100-420 420:74:100-480";
    // Two notes of 60 ticks, then the principal for the remaining 120 of its 240. The neighbour is
    // a scale step in C major: 74 above, but 71 below.
    const char* mordentUp = "0:72:100-60 60:74:100-120 120:72:100-240";
    const char* mordentDown = "0:72:100-60 60:71:100-120 120:72:100-240";
    // The principal is held for the first half, 960 of 1920 ticks; then come the upper note, the
    // principal and the lower note at 120 each, and the principal again from 1320 to the end.
    const char* turnAfter = "0:72:100-960 960:74:100-1080 1080:72:100-1200 1200:71:100-1320 "
                            "1320:72:100-1920";
    // This turn starts on the upper note. In eight divisions each step is 480 / 8 = 60 ticks and
    // the last note fills the remaining 300; in four divisions all the notes last 120.
    const char* turnOnSlow = "0:74:100-60 60:72:100-120 120:71:100-180 180:72:100-480";
    const char* turnOnFast = "0:74:100-120 120:72:100-240 240:71:100-360 360:72:100-480";
    // Only the attacks are spread, 60 ticks apart; every note is still released at 480, where the
    // chord ended. Going down reverses the order of the pitches, not the times.
    const char* arpeggioUp = "0:64:100-480 60:67:100-480 120:72:100-480";
    const char* arpeggioDown = "0:72:100-480 60:67:100-480 120:64:100-480";
    // Strokes begin every 120 ticks but sound for 90, three quarters of the step, which leaves a
    // gap before the next one. 960 / 120 gives eight strokes.
    const char* tremolo = "0:72:100-90 120:72:100-210 240:72:100-330 360:72:100-450 "
                          "480:72:100-570 600:72:100-690 720:72:100-810 840:72:100-930";
    // The two quarters, written one after the other, now alternate over their joint 960 ticks,
    // each stroke with the velocity of the note it came from.
    const char* pair = "0:72:100-90 120:76:90-210 240:72:100-330 360:76:90-450 "
                       "480:72:100-570 600:76:90-690 720:72:100-810 840:76:90-930";
    const Case cases[] = {
        {"trill", 3, quarter, {trill, trill, trill}, "3@0:0-0:480"},
        {"mordent up",
         6,
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 240); },
         {mordentUp, mordentUp, mordentUp},
         "6@0:0-0:240"},
        {"mordent down",
         7,
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 240); },
         {mordentDown, mordentDown, mordentDown},
         "7@0:0-0:240"},
        {"turn after the note",
         5,
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 1920); },
         {turnAfter, turnAfter, turnAfter},
         "5@0:0-1:0"},
        // 0.9 seconds or more of the note turn in eight divisions, less in four.
        {"turn on the note", 4, quarter, {turnOnSlow, turnOnFast, turnOnFast}, "4@0:0-0:480"},
        {"arpeggio up", 8, chord, {arpeggioUp, arpeggioUp, arpeggioUp}, "8@0:0-0:480"},
        {"arpeggio down", 9, chord, {arpeggioDown, arpeggioDown, arpeggioDown}, "9@0:0-0:480"},
        {"tremolo",
         10,
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 960); },
         {tremolo, tremolo, tremolo},
         "10@0:0-0:960"},
        {"tremolo pair",
         11,
         [](OrnamentFixture& t) {
             t.Add(0, 0, 72, 480);
             // Velocity 90 instead of the default 100 makes the strokes of the second note
             // recognizable in the performance.
             t.Add(0, 480, 76, 480, 90);
         },
         {pair, pair, pair},
         "11@0:0-0:960"},
    };
    // Microseconds per quarter note: 60,000,000 divided by these gives 60, 120 and 200 quarters a
    // minute.
    const int tempi[3] = {1000000, 500000, 300000};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.name) + " at tempo " + std::to_string(tempi[i]));
            // A new song for each tempo as well as each ornament, since a converted note could not
            // be converted afresh. Tempo and notes are set before the undo check, so that it
            // covers the conversion alone.
            Scratch t;
            t.SetTempo(tempi[i]);
            c.setup(t);
            // ASSERT_TRUE returns only from the lambda, so after a failed conversion the
            // comparisons below still run and show what was played.
            t.ExpectExactUndo([&] { ASSERT_TRUE(t.Convert(0, 0, c.nCode)) << LastErrorText(); },
                              c.name, true);
            // Both measures are read, with ticks counted from the start of the first, so notes
            // that spill over the barline would show up too.
            EXPECT_EQ(c.played[i], t.Played(0, 1));
            EXPECT_EQ(c.ornament, t.Ornaments());
        }
    }
}

// A grace note made of a note by a click: on the note it takes the note's first ticks, before
// it the last ticks of the note or rest on its left; it sounds the scale step above the
// note's highest; one group covers the grace note and its note.
TEST(OrnamentFactoryTable, AGraceNoteTakesItsTimeFromTheNoteOrItsLeftNeighbour) {
    struct Case {
        const char* name;
        std::function<void(OrnamentFixture&)> setup;
        // nMeasure and nTicks place the note that is clicked, not the grace note. nLength is
        // passed as Convert's resolution, which for codes 12 and 13 sets how long the grace note
        // is.
        int nMeasure, nTicks, nCode, nLength;
        const char* played;
        const char* group;
    };
    const auto twoQuarters = [](OrnamentFixture& t) {
        t.Add(0, 0, 72, 480);
        t.Add(0, 480, 76, 480);
    };
    // With code 13 the main note gives way: a grace note of 60 at tick 0 moves its attack from 0
    // to 60. With code 12 the main note keeps its attack at 480, and the left note is released at
    // 420 instead of 480 to make room.
    const Case cases[] = {
        {"on the note", [](OrnamentFixture& t) { t.Add(0, 0, 72, 480); }, 0, 0, 13, 60,
         "0:74:100-60 60:72:100-480", "13@0:0-0:60"},
        {"on a chord, above its highest",
         [](OrnamentFixture& t) {
             // The grace note is 74, a step above 72 and not above 64, and both chord notes move
             // together from 480 to 600.
             t.Add(0, 480, 72, 480);
             t.Add(0, 480, 64, 480);
         },
         0, 480, 13, 120, "480:74:100-600 600:72:100-960 600:64:100-960", "13@0:480-0:600"},
        {"before the note, from the note on the left", twoQuarters, 0, 480, 12, 60,
         "0:72:100-420 420:77:100-480 480:76:100-960", "12@0:420-0:480"},
        {"before the note, in the rest on the left", [](OrnamentFixture& t) {
             t.Add(0, 480, 76, 480);
         }, 0, 480, 12, 120, "360:77:100-480 480:76:100-960", "12@0:360-0:480"},
        {"before the first note of a measure, from the last of the one before",
         [](OrnamentFixture& t) {
             // The time comes from the measure before: the left note now ends at 1860 and the
             // grace note fills 1860 to 1920. Its group therefore starts in measure 0 and ends at
             // 1:0, although the click was in measure 1.
             t.Add(0, 1440, 72, 480);
             t.Add(1, 0, 76, 480);
         },
         1, 0, 12, 60, "1440:72:100-1860 1860:77:100-1920 1920:76:100-2400", "12@0:1860-1:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch t;
        c.setup(t);
        t.ExpectExactUndo(
            [&] {
                ASSERT_TRUE(t.Convert(c.nMeasure, c.nTicks, c.nCode, c.nLength)) << LastErrorText();
            },
            c.name, true);
        EXPECT_EQ(c.played, t.Played(0, 1));
        EXPECT_EQ(c.group, t.Ornaments());
    }
}

// Each refusal: its code and text, the answer false, and the song as before.
TEST(OrnamentFactoryTable, EveryRefusalLeavesTheSongAsItWas) {
    struct Case {
        const char* name;
        std::function<void(OrnamentFixture&)> setup;
        std::function<BOOL(OrnamentFixture&)> command;
        // The error number the refusal has to leave behind, not an ornament code as in the tables
        // above.
        int nCode;
        const char* text;
    };
    // Puts a triplet zone next to a quintuplet zone, so a note of 960 ticks from the start of the
    // measure begins in one kind of tuplet and ends in the other.
    const auto tuplets = [](OrnamentFixture& t) {
        t.Measure(0)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(480), false, false);
        t.Measure(0)->SetZoneTuplet(nullptr, 0, 5, TIMEVALUE(480), TIMEVALUE(960), false, false);
    };
    // Builds a command for the start of the first measure. The inner lambda must capture by value,
    // because nCode and nResolution are gone when convert returns.
    const auto convert = [](int nCode, int nResolution = 120) {
        return [=](OrnamentFixture& t) { return t.Convert(0, 0, nCode, nResolution); };
    };
    const Case cases[] = {
        {"ornament across tuplets", [](OrnamentFixture& t) { t.Add(0, 160, 72, 1920); },
         [](OrnamentFixture& t) {
             // Lays a trill straight over a range through AddOrnament, without the conversion that
             // the other rows go through.
             return t.track->AddOrnament(t.Undo(), CLocation(0, 160), CLocation(0, 160),
                                         CLocation(1, 160), 3, 16, 16, FALSE, nullptr, FALSE,
                                         nullptr);
         },
         23194, "Start and end of ornament must be in same tuplet."},
        {"arpeggio of two notes",
         [](OrnamentFixture& t) {
             t.Add(0, 0, 72, 480);
             t.Add(0, 0, 67, 480);
         },
         convert(8), 13111, "Arpeggio must begin with at least three notes (that are not tied)."},
        {"arpeggio too short",
         [](OrnamentFixture& t) {
             t.Add(0, 0, 72, 30);
             t.Add(0, 0, 67, 30);
             t.Add(0, 0, 64, 30);
         },
         convert(8), 17391, "Chord is too short to be arpeggiated at current ornament resolution."},
        {"turn across tuplets",
         [&](OrnamentFixture& t) {
             t.Add(0, 0, 72, 960);
             tuplets(t);
         },
         convert(5), 19873, "The turn cannot span across different types of tuplets"},
        {"arpeggio across tuplets",
         [&](OrnamentFixture& t) {
             t.Add(0, 0, 72, 960);
             t.Add(0, 0, 67, 960);
             t.Add(0, 0, 64, 960);
             tuplets(t);
         },
         convert(8), 19873, ""},
        {"turn too short", [](OrnamentFixture& t) { t.Add(0, 0, 72, 90); }, convert(5), 17398,
         "This note (excluding tied portion) is too short for a turn."},
        {"trill across tuplets",
         [&](OrnamentFixture& t) {
             t.Add(0, 0, 72, 960);
             tuplets(t);
         },
         convert(2), 19872, "The trill cannot span across different types of tuplets"},
        {"mordent across tuplets",
         [&](OrnamentFixture& t) {
             t.Add(0, 0, 72, 960);
             tuplets(t);
         },
         convert(6), 19872, ""},
        {"mordent too short", [](OrnamentFixture& t) { t.Add(0, 0, 72, 120); }, convert(6), 17392,
         "This note (excluding tied portion) is too short for a mordent."},
        {"tremolo too short", [](OrnamentFixture& t) { t.Add(0, 0, 72, 240); }, convert(10), 31921,
         "Not enough room for at least four tremelo notes. Try smaller ornament resolution."},
        // The first stroke is already shortened when the second is refused.
        {"tremolo in another tuplet",
         [](OrnamentFixture& t) {
             t.Add(0, 0, 72, 960);
             t.Measure(0)->SetZoneTuplet(nullptr, 0, 5, TIMEVALUE(0), TIMEVALUE(960), false, false);
         },
         convert(10, 80), 14222, "Tremelo performance notes must have consistent tuplet type."},
        {"tremolo pair without a second chord", [](OrnamentFixture& t) { t.Add(0, 0, 72, 480); },
         convert(11), 18737, "To add tremelo pair, select two adjacent notes or chords."},
        {"tremolo pair of unequal chords",
         [](OrnamentFixture& t) {
             // The notes are adjacent, but 480 and 240 ticks long; only the unequal duration is at
             // fault.
             t.Add(0, 0, 72, 480);
             t.Add(0, 480, 76, 240);
         },
         convert(11), 15721,
         "First and second chords of tremelo must be adjacent and have same duration."},
        {"tremolo pair across the barline",
         [](OrnamentFixture& t) {
             // The second note runs from 1455 to 1935, 15 ticks past the barline at 1920. A pair
             // that ends exactly at 1920 is accepted, as a later test shows.
             t.Add(0, 975, 72, 480);
             t.Add(0, 1455, 76, 480);
         },
         [](OrnamentFixture& t) { return t.Convert(0, 975, 11); }, 23886,
         "The two note/chord tremelo cannot cross a barline. Rearrange note/chord pairs on "
         "before and after barline."},
        {"tremolo pair engraving over two measures",
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 480); },
         [](OrnamentFixture& t) {
             // Calls the factory itself: through Convert, this lone note would already be refused
             // for want of a second chord. The returned pointer is turned into a BOOL to fit the
             // table.
             CTrackMeasureSlice* pSlice = t.Slice(0, 0);
             return GetOrnamentFactory(11)->CreateOrnament(t.Undo(), t.track, pSlice,
                                                           CLocation(0, 0), CLocation(1, 480), 11,
                                                           16, 16, FALSE, nullptr) != nullptr
                        ? TRUE
                        : FALSE;
         },
         15645, "Pair of tremelo notes must belong to same measure."},
        {"grace note longer than a sixteenth", [](OrnamentFixture& t) { t.Add(0, 0, 72, 480); },
         convert(13, 240), 23121, "Grace note cannot be longer than a 16th note."},
        {"grace note on a note no longer than it",
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 60); }, convert(13, 60), 23123,
         "This note (excluding tied portion) is too short for a grace note."},
        {"grace note before the song's first tick",
         [](OrnamentFixture& t) { t.Add(0, 0, 72, 480); }, convert(12, 60), 23122,
         "There is no room for a grace note before this note."},
        {"grace note where a note begins just before",
         [](OrnamentFixture& t) {
             // This note begins at 420, but a grace note of 120 before 480 would have to start at
             // 360, so shortening the neighbour cannot make enough room.
             t.Add(0, 420, 71, 60);
             t.Add(0, 480, 72, 480);
         },
         [](OrnamentFixture& t) { return t.Convert(0, 480, 12, 120); }, 23122,
         "There is no room for a grace note before this note."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch t;
        c.setup(t);
        // The fixtures' own notes (some in tuplets they do not fit) are not the command's.
        for (int m = 0; m < t.track->GetMeasureCount(); ++m) {
            t.Measure(m)->ClearModified();
        }
        // The track has a flag of its own besides those of its measures, so both are cleared
        // before the command begins.
        t.track->SetHasModifiedMeasures(false);
        const Bytes before = t.Current();
        t.song->BeginTransaction("Command", 0);
        // Clears any earlier error, so that the code and text checked below can only come from
        // this command.
        ClearLastError();
        // An EXPECT and not an ASSERT, so that the transaction opened above is still ended when
        // the command unexpectedly succeeds.
        EXPECT_FALSE(c.command(t));
        EXPECT_EQ(c.nCode, MeasureFixture::LastError());
        EXPECT_EQ(c.text, LastErrorText());
        // The command goes on after the refusal: nothing of the ornament is left in it.
        EXPECT_EQ(1, t.song->EndTransaction(0, TRUE));
        EXPECT_TRUE(SameBytes(before, t.Current()));
    }
}

// The same notes and tuplet as in the table's row for a tremolo in another tuplet, but here the
// performance is read back as well: the note must have its full 960 ticks again, not the shortened
// length of a first stroke.
TEST_F(OrnamentFactoryTest, ARefusedConversionIsUndoneInsideTheCommand) {
    // The refusal comes after the first stroke was shortened; the command goes on and ends
    // with nothing of the tremolo left.
    Add(0, 0, 72, 960);
    Measure(0)->SetZoneTuplet(nullptr, 0, 5, TIMEVALUE(0), TIMEVALUE(960), false, false);
    const Bytes before = Current();
    song->BeginTransaction("Command", 0);
    EXPECT_FALSE(Convert(0, 0, kOrnamentTremolo, 80));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ("0:72:100-960", Played());
}

// The second note ends at 1440 + 480 = 1920, exactly on the barline. That end is written as 1:0,
// the start of the next measure, and must not count as crossing.
TEST_F(OrnamentFactoryTest, ATremoloPairMayEndOnTheBarline) {
    Add(0, 960, 72, 480);
    Add(0, 1440, 76, 480);
    ExpectExactUndo([&] { EXPECT_TRUE(Convert(0, 960, kOrnamentTremoloPair)); }, "pair", true);
    EXPECT_EQ("11@0:960-1:0", Ornaments());
}

TEST_F(OrnamentFactoryTest, ANoteTiedOverTheBarlineGetsOneTrillPiecePerMeasure) {
    Add(0, 960, 72, 1920);
    ExpectExactUndo([&] { EXPECT_TRUE(Convert(0, 960, kOrnamentTrill)); }, "trill", true);
    // One entry for the whole range, because Ornaments leaves out continuation pieces; the piece
    // in the second measure is looked up by its place below.
    EXPECT_EQ("2@0:960-1:960", Ornaments());
    CEngraveOrnament* pPiece = OrnamentAt(1, 0);
    ASSERT_NE(nullptr, pPiece);
    EXPECT_TRUE(pPiece->IsContinuationPiece());
    EXPECT_TRUE(OrnamentAt(0, 960)->HasContinuationPieces());
}

TEST_F(OrnamentFactoryTest, AMordentDownKeepsItsLowerAccidental) {
    Add(0, 0, 72, 240);
    // The 16 is Convert's own default for the upper accidental, given here only to reach the lower
    // one.
    ExpectExactUndo([&] { EXPECT_TRUE(Convert(0, 0, kOrnamentMordentDown, 120, 16, ACC_FLAT)); },
                    "mordent", true);
    // The four variables are filled in by the call; they start at FALSE and 0 so that the checks
    // below depend on what it writes.
    BOOL bUpperOnly = FALSE;
    BOOL bLowerOnly = FALSE;
    int nUpper = 0;
    int nLower = 0;
    ASSERT_TRUE(OrnamentAt(0, 0)->GetOrnamentAccidentals(bUpperOnly, bLowerOnly, nUpper, nLower));
    EXPECT_TRUE(bLowerOnly);
    EXPECT_EQ(ACC_FLAT, nLower);
    // The flat moves the performed neighbour from B to B flat.
    EXPECT_EQ("0:72:100-60 60:70:100-120 120:72:100-240", Played());
}

// Measure 2 holds no notes, so each code is refused for lack of anything to convert.
TEST_F(OrnamentFactoryTest, NoNoteNoOrnamentAndNoError) {
    const Bytes before = Current();
    song->BeginTransaction("Command", 0);
    ClearLastError();
    for (int nCode : {1, 2, 4, 6, 8, 10, 11}) {
        EXPECT_FALSE(Convert(2, 0, nCode)) << nCode;
    }
    // Unlike the refusals in the table, this one reports nothing: the error state is still as
    // ClearLastError left it.
    EXPECT_EQ(kLastErrorCleared, LastError());
    // There is nothing to keep, so the command is aborted instead of ended, and the song must come
    // out with the same bytes.
    song->AbortTransaction(0);
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
