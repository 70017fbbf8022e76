// Music definitions: meters (parsing, beats and pulses, beam groupings, splitting, the
// metric tests), key signatures (transposition, names, spelling), clef and accidental
// geometry, General MIDI names and unit conversion.
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using QV::KEYSIG;
using QV::METER;
using QV::test::FailsIn;

namespace {

// Builds a test meter with the symbol flag off, so a test that cares about the flag calls the
// METER constructor itself.
METER M(const char* numerator, int denominator) {
    return METER(numerator, denominator, false);
}

// Renders groups and denominator as one string, such as 2+2+3/8, so a single comparison covers
// both. The symbol flag is not part of the text and has to be checked separately.
std::string Text(const METER& m) {
    return m.FormatNumerator() + "/" + std::to_string(m.m_denominator);
}

constexpr KEYSIG Sharps(int n) {
    return KEYSIG(n, QV::ACC_SHARP);
}
constexpr KEYSIG Flats(int n) {
    return KEYSIG(n, QV::ACC_FLAT);
}
// No accidentals and no kind either, which is not the same key as Sharps(0) or Flats(0). The
// spelling cases rely on the difference: pitch 61 with the same arguments becomes C sharp under
// Sharps(0) but D flat under kNoKey.
constexpr KEYSIG kNoKey(0, QV::ACC_NONE);

} // namespace

// Group sizes sit in m_groups, and a zero marks the first unused slot. A whole note is 1920 ticks,
// so an eighth is 240 and 2+2+3/8 lasts 7 * 240 = 1680. Since the groups differ, the equal group
// count is 0 and not 3.
TEST(Meter, ParsingTheNumerator) {
    const METER m = M("2+2+3", 8);
    EXPECT_EQ(m.GetGroupCount(), 3);
    EXPECT_EQ(m.m_groups[3], 0);
    EXPECT_EQ(m.GetNumerator(), 7);
    EXPECT_EQ(m.GetLengthTicks(), 1680);
    EXPECT_EQ(m.FormatNumerator(), "2+2+3");
    EXPECT_EQ(m.GetEqualGroupCount(), 0);

    // The constructor accepts an empty text and makes a meter without groups, although
    // ParseNumerator refuses the same text below. Because nothing is parsed, the flag passed in
    // survives.
    const METER empty("", 4, true);
    EXPECT_EQ(empty.GetGroupCount(), 0);
    EXPECT_EQ(empty.GetLengthTicks(), 0);
    EXPECT_EQ(empty.m_bShowAsSymbol, 1) << "an empty text keeps the flag";
    EXPECT_EQ(METER("4", 4, true).m_bShowAsSymbol, 0) << "parsing clears the flag";

    // The refused texts are five groups, a zero group alone or after a valid one, a trailing plus,
    // nothing, a letter, 256 and a negative number. Parsing starts from a fresh 3/4 each time, so
    // a half-written result from texts like 2+0 would show.
    for (const char* bad : {"1+2+3+4+5", "0", "2+0", "2+", "", "x", "256", "-3"}) {
        METER parsed = M("3", 4);
        EXPECT_FALSE(parsed.ParseNumerator(bad)) << bad;
        EXPECT_EQ(Text(parsed), "3/4") << "a failed parse changes nothing: " << bad;
    }
    // Cleared first so that the code and text read below come from the constructor's throw.
    // ParseNumerator reports a bad text by returning false, while the constructor turns it into an
    // exception.
    QV::ClearLastError();
    EXPECT_THROW(M("1+2+3+4+5", 8), QV::CNotationException);
    std::string text;
    EXPECT_EQ(QV::GetLastError(&text), 11050);
    EXPECT_EQ(text, "Invalid meter numerator");
}

// These queries look at how the numerator is grouped, not just at its sum: 2+2/4 lasts as long as
// 4/4 but is not common time, and 1+1+1/8 is triple while 6/8 is not.
TEST(Meter, GroupQueries) {
    EXPECT_EQ(M("3+3+3+3", 8).GetEqualGroupCount(), 4);
    EXPECT_EQ(M("2+3", 8).GetEqualGroupCount(), 0);
    EXPECT_TRUE(M("4", 4).IsCommonOrCutTime());
    EXPECT_TRUE(M("2", 2).IsCommonOrCutTime());
    EXPECT_FALSE(M("2+2", 4).IsCommonOrCutTime());
    EXPECT_TRUE(M("3", 4).IsTriple());
    EXPECT_TRUE(M("1+1+1", 8).IsTriple());
    EXPECT_FALSE(M("6", 8).IsTriple());
    EXPECT_TRUE(M("4", 4).IsSimpleBeatPowerOfTwo());   // a whole note
    EXPECT_TRUE(M("2+2", 4).IsSimpleBeatPowerOfTwo()); // half notes
    // One group of three quarters is no power of two. The next case fails because its groups are
    // unequal, even though one of them is a half note.
    EXPECT_FALSE(M("3", 4).IsSimpleBeatPowerOfTwo());
    EXPECT_FALSE(M("2+3", 4).IsSimpleBeatPowerOfTwo());
    EXPECT_TRUE(M("2+2+3", 8) == M("2+2+3", 8));
    EXPECT_FALSE(M("2+2+3", 8) == M("2+2+3", 4));
    EXPECT_FALSE(M("2+2+3", 8) == M("2+2", 8));
    // The parser stops at four groups, so the fifth is written straight into the array. Comparing
    // such a meter fails, even with itself, instead of returning a result.
    METER five = M("1+1+1+1", 4);
    five.m_groups[4] = 1;
    EXPECT_TRUE(FailsIn([&] { (void)(five == five); }, "Notedefs"));
}

// The beat is the larger unit a measure is felt in and the pulse is the unit counted inside it. In
// 6/8 the beat is a dotted quarter of 720 ticks and the pulse an eighth of 240.
TEST(Meter, BeatAndPulse) {
    struct Case {
        const char* numerator;
        int denominator;
        int beat, pulse;
    };
    // The beat need not divide the measure: 5/4 lasts 2400 ticks and still has a beat of 960.
    // Explicit groups change the answer, as 6/4 has a beat of 1440 but 3+3/4 only 480. In 3/8 and
    // 2/8 the beat is the full measure, and a meter without groups falls back to 480 for both
    // values.
    const Case cases[] = {
        {"6", 4, 1440, 480}, {"12", 4, 1440, 480},   {"3", 4, 480, 480},   {"2", 4, 480, 480},
        {"1", 4, 240, 240},  {"4", 4, 960, 480},     {"5", 4, 960, 480},   {"6", 8, 720, 240},
        {"9", 8, 720, 240},  {"3", 8, 720, 240},     {"6", 16, 360, 120},  {"1", 8, 240, 240},
        {"2", 8, 480, 480},  {"4", 8, 960, 960},     {"5", 8, 240, 240},   {"7", 8, 240, 240},
        {"5", 16, 120, 120}, {"3", 1, 1920, 1920},   {"1", 2, 480, 480},   {"2", 2, 960, 480},
        {"3", 2, 960, 480},  {"2+2+3", 8, 240, 240}, {"3+3", 4, 480, 480}, {"", 4, 480, 480},
    };
    for (const Case& c : cases) {
        int beat = 0, pulse = 0;
        M(c.numerator, c.denominator).GetBeatAndPulseTicks(beat, pulse);
        EXPECT_EQ(beat, c.beat) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(pulse, c.pulse) << c.numerator << "/" << c.denominator;
    }
    // A denominator of 3 is refused, and the failure is expected in Slice, not in Notedefs as for
    // the other failing calls of these tests.
    EXPECT_TRUE(FailsIn([] { (void)M("3", 3).GetBeatTicks(); }, "Slice"));
    // The transcription beat parts from the normal beat in 6/4, where it is a quarter of 480 and
    // not the 1440 of the table above. In 6/8 the two agree at 720.
    EXPECT_EQ(M("6", 4).GetTranscriptionBeatTicks(), 480);
    EXPECT_EQ(M("6", 8).GetTranscriptionBeatTicks(), 720);
    EXPECT_EQ(M("6", 8).GetPulseCount(), 6);
}

// In 3/4 the beat is 480, so tick 1000 is beat 2 with 40 left over, since 2 * 480 + 40 = 1000.
// Beats count from zero.
TEST(Meter, BeatIndexAndTicks) {
    const METER m = M("3", 4);
    int beat = 0, rest = 0;
    m.GetBeatIndexAndRemainder(1000, beat, rest);
    EXPECT_EQ(beat, 2);
    EXPECT_EQ(rest, 40);
    // The measure ends at 1440, so 5000 is treated as tick 1439, which is 2 * 480 + 479. The beat
    // index therefore stays within the measure.
    m.GetBeatIndexAndRemainder(5000, beat, rest);
    EXPECT_EQ(beat, 2);
    EXPECT_EQ(rest, 479) << "ticks past the measure are its last tick";
    EXPECT_EQ(m.GetTicksFromBeat(1, 20), 500);
    // The way back is clamped too, but to the measure's end: beat 7 gives 1440, one tick beyond
    // the last position the other method can return. A negative beat gives 0.
    EXPECT_EQ(m.GetTicksFromBeat(7, 0), 1440);
    EXPECT_EQ(m.GetTicksFromBeat(-1, 0), 0);
}

// The grouping may move to a smaller denominator to gain room for beams, while the total length
// stays the same: 3/8 is 720 ticks and becomes 2+2+2/16, six sixteenths of 120.
TEST(Meter, DefaultBeamGrouping) {
    struct Case {
        const char* numerator;
        int denominator;
        const char* want;
    };
    // With 17/8, 31/8 and 20/4 the last three groups are 4 and the first takes the rest, so 31
    // gives 31 - 12 = 19. Groups already written by the user are kept and only rescaled, as 3+2/4
    // becomes 6+4/8. 20/4 stays in quarters, where 4/4 goes to eighths.
    const Case cases[] = {
        {"1", 8, "1/8"},          {"2", 8, "1+1/8"},      {"3", 8, "2+2+2/16"},
        {"4", 8, "1+1+1+1/8"},    {"5", 8, "3+2/8"},      {"6", 8, "3+3/8"},
        {"7", 8, "3+2+2/8"},      {"8", 8, "2+2+2+2/8"},  {"9", 8, "3+3+3/8"},
        {"10", 8, "3+2+3+2/8"},   {"11", 8, "3+3+3+2/8"}, {"12", 8, "3+3+3+3/8"},
        {"13", 8, "4+3+3+3/8"},   {"14", 8, "4+3+4+3/8"}, {"15", 8, "4+4+4+3/8"},
        {"16", 8, "4+4+4+4/8"},   {"17", 8, "5+4+4+4/8"}, {"31", 8, "19+4+4+4/8"},
        {"32", 16, "8+8+8+8/16"}, {"3", 4, "2+2+2/8"},    {"4", 4, "2+2+2+2/8"},
        {"2", 2, "4+4/8"},        {"6", 4, "6+6/8"},      {"3+2", 4, "6+4/8"},
        {"2+2+3", 8, "2+2+3/8"},  {"20", 4, "8+4+4+4/4"}, {"5", 16, "3+2/16"},
    };
    for (const Case& c : cases) {
        const METER g = M(c.numerator, c.denominator).GetBeamGrouping();
        EXPECT_EQ(Text(g), c.want) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(g.m_bShowAsSymbol, 0);
    }
    // A default meter has no groups, and its grouping is just as empty; it is not replaced by a
    // default such as 4/4.
    EXPECT_EQ(METER().GetBeamGrouping().GetGroupCount(), 0);
}

// Three in-place edits of the group list. Simplifying merges equal groups when the result is a
// power of two, collapsing joins a numerator made up of ones only, and halving keeps half of the
// equal groups and so shortens the measure.
TEST(Meter, SimplifyCollapseHalve) {
    struct Case {
        const char* numerator;
        const char* simplified;
        const char* collapsed;
        // An empty string means that the call returns false and leaves the meter alone. A dash
        // means that it succeeds and leaves no groups.
        const char* halved; // "" with false
    };
    // 2+2+2 cannot be simplified because 6 is no power of two, nor halved because three groups
    // have no half. 1+1 stays as it is when simplified but collapses to 2, while the mixed 1+1+2
    // resists all three.
    const Case cases[] = {
        {"2+2", "4", "2+2", "2"},           {"2+2+2+2", "8", "2+2+2+2", "2+2"},
        {"4+4", "8", "4+4", "4"},           {"4+4+4+4", "16", "4+4+4+4", "4+4"},
        {"2+2+2", "2+2+2", "2+2+2", ""},    {"1+1", "1+1", "2", "1"},
        {"1+1+1+1", "1+1+1+1", "4", "1+1"}, {"1+1+2", "1+1+2", "1+1+2", ""},
        {"3+2", "3+2", "3+2", ""},          {"6", "6", "6", "-"},
    };
    for (const Case& c : cases) {
        METER s = M(c.numerator, 8);
        s.SimplifyGroups();
        EXPECT_EQ(s.FormatNumerator(), c.simplified) << c.numerator;
        // Each edit gets its own fresh meter, because the calls change the object and would
        // otherwise work on the previous result.
        METER o = M(c.numerator, 8);
        o.CollapseOnes();
        EXPECT_EQ(o.FormatNumerator(), c.collapsed) << c.numerator;
        METER h = M(c.numerator, 8);
        const bool ok = h.HalveEqualGroups();
        // The std::string makes this a comparison of characters. Two const char pointers would be
        // compared by address.
        EXPECT_EQ(ok, std::string(c.halved) != "") << c.numerator;
        if (std::string(c.halved) == "-") {
            EXPECT_EQ(h.GetGroupCount(), 0) << "a single group becomes empty";
        } else if (ok) {
            EXPECT_EQ(h.FormatNumerator(), c.halved) << c.numerator;
        } else {
            EXPECT_EQ(h.FormatNumerator(), c.numerator) << c.numerator;
        }
    }
}

// Scaling multiplies the measure's length by divisor / factor and picks the notation. For 5/8 with
// 2 and 3 that is 5/8 * 2/3 = 5/12.
TEST(Meter, ScaleAndBuild) {
    struct Case {
        const char* numerator;
        int denominator, divisor, factor;
        const char* want;
    };
    // In the first row 8 / 2 = 4 becomes the denominator and 6 / 3 = 2 the numerator. In the third
    // the denominator stays at 8 and the group becomes 6 * 16 / 3 = 32. Otherwise groups are
    // multiplied by the divisor and the denominator by the factor, so 2+3/8 with 3 and 2 gives
    // 6+9/16.
    const Case cases[] = {
        {"6", 8, 2, 3, "2/4"},   // quotient a power of two, groups divisible
        {"5", 8, 2, 3, "5/12"},  // quotient a power of two, groups not divisible
        {"6", 8, 16, 3, "32/8"}, // divisor a power of two, groups divisible
        {"6", 8, 3, 3, "18/24"}, // otherwise
        {"2+3", 8, 3, 2, "6+9/16"},
    };
    for (const Case& c : cases) {
        METER m = M(c.numerator, c.denominator);
        EXPECT_TRUE(m.ScaleDenominator(c.divisor, c.factor));
        EXPECT_EQ(Text(m), c.want) << c.numerator << "/" << c.denominator;
    }
    // The result is as long as both meters together: 1440 + 720 = 2160 ticks, or nine eighths,
    // with the smaller note value as denominator. Unlike parsing, building leaves the symbol flag
    // untouched.
    METER built;
    built.m_bShowAsSymbol = 1;
    built.BuildFromLengths(M("3", 4), M("3", 8));
    EXPECT_EQ(Text(built), "9/8");
    EXPECT_EQ(built.m_bShowAsSymbol, 1);
    // The same object is built again, so its earlier groups must be replaced and not added to. Two
    // measures of 4/4 stay in quarters as 8/4.
    built.BuildFromLengths(M("4", 4), M("4", 4));
    EXPECT_EQ(Text(built), "8/4");
}

// Cutting a measure yields two meters, each with a plain numerator, plus a beam grouping for each.
// The groupings preserve the beam groups of the whole measure, so a group that is cut leaves a
// piece on either side.
TEST(Meter, SplitAt) {
    struct Case {
        const char* numerator;
        int denominator, split;
        const char *first, *firstGrouping, *second, *secondGrouping;
    };
    // 4/4 at 720 is cut after three eighths. Its beam groups 2+2+2+2 fall apart as 2+1 and 1+2+2,
    // giving 3/8 and 5/8. 5/8 at 360 is cut inside an eighth, so both parts move to sixteenths:
    // 360 / 120 = 3 on the left and 7 on the right.
    const Case cases[] = {
        {"4", 4, 960, "2/4", "2/4", "2/4", "2/4"},
        {"4", 4, 720, "3/8", "2+1/8", "5/8", "1+2+2/8"},
        {"6", 8, 720, "3/8", "3/8", "3/8", "3/8"},
        {"6", 8, 480, "2/8", "2/8", "4/8", "1+3/8"},
        {"9", 8, 1200, "5/8", "3+2/8", "4/8", "1+3/8"},
        {"3", 4, 480, "1/4", "1/4", "2/4", "2/4"},
        {"12", 8, 2400, "10/8", "3+3+3+1/8", "2/8", "2/8"},
        {"5", 8, 360, "3/16", "2+1/16", "7/16", "1+2+4/16"},
    };
    for (const Case& c : cases) {
        METER first, firstGrouping, second, secondGrouping;
        M(c.numerator, c.denominator)
            .SplitAt(QV::TIMEVALUE(c.split), first, firstGrouping, second, secondGrouping);
        const std::string what = std::string(c.numerator) + "/" + std::to_string(c.denominator) +
                                 " at " + std::to_string(c.split);
        EXPECT_EQ(Text(first), c.first) << what;
        EXPECT_EQ(Text(firstGrouping), c.firstGrouping) << what;
        EXPECT_EQ(Text(second), c.second) << what;
        EXPECT_EQ(Text(secondGrouping), c.secondGrouping) << what;
    }
}

TEST(Meter, SplitRefusesAnIrregularLastDivision) {
    // A meter read from a file may hold five groups: the fifth joins the fourth group of
    // the second grouping, and 2 + 3 is neither a power of two nor three times one.
    METER five = METER::FromGroups(2, 2, 2, 2, 8);
    // Cutting one eighth off the first group leaves 1, 2, 2, 2 and 3, one more than the four
    // groups that fit. Joining the last two makes the 5 that the message reports.
    five.m_groups[4] = 3;
    METER first, firstGrouping, second, secondGrouping;
    QV::ClearLastError();
    EXPECT_THROW(five.SplitAt(QV::TIMEVALUE(240), first, firstGrouping, second, secondGrouping),
                 QV::CNotationException);
    std::string text;
    EXPECT_EQ(QV::GetLastError(&text), 27172);
    EXPECT_EQ(text, "The last division of meter 1+2+2+5 would be irregular");

    // The same meter is used again after the refusal, and only the last group differs. The second
    // part then has 1 + 2 + 2 + 4 = 9 eighths, the ten of the measure less the one cut off.
    five.m_groups[4] = 2; // 2 + 2 = 4 is regular
    five.SplitAt(QV::TIMEVALUE(240), first, firstGrouping, second, secondGrouping);
    EXPECT_EQ(Text(secondGrouping), "1+2+2+4/8");
}

// Lists the tick of each unit in the measure and uses the sign as a mark: positive where a group
// or beat starts, negated elsewhere. Callers need the absolute value to get the position.
TEST(Meter, BeatOffsets) {
    struct Case {
        const char* numerator;
        int denominator, capacity;
        int unit;
        std::vector<int> offsets;
    };
    // In 4/4 the marked beat is the half note, so 480 and 1440 are negated while 960 is not. In
    // 3/4 each quarter is a beat and none is negative. The last row has room for three entries,
    // and the list simply stops there.
    const Case cases[] = {
        {"2+2+3", 8, 64, 240, {0, -240, 480, -720, 960, -1200, -1440}},
        {"6", 8, 64, 240, {0, -240, -480, 720, -960, -1200}},
        {"4", 4, 64, 480, {0, -480, 960, -1440}},
        {"3", 4, 64, 480, {0, 480, 960}},
        {"6", 8, 3, 240, {0, -240, -480}},
    };
    for (const Case& c : cases) {
        int offsets[64] = {};
        int unit = 0;
        const int count = M(c.numerator, c.denominator).GetBeatOffsets(offsets, c.capacity, unit);
        EXPECT_EQ(unit, c.unit) << c.numerator;
        // Only the entries counted by the return value are compared; the rest of the buffer holds
        // nothing of the result.
        EXPECT_EQ(std::vector<int>(offsets, offsets + count), c.offsets) << c.numerator;
    }
}

// Tells how large a metric unit starts at a tick. Without the flag a strong position gives a large
// unit, up to the full measure at tick 0; with it the unit is held to the pulse.
TEST(Meter, MetricUnitAt) {
    struct Case {
        const char* numerator;
        int denominator, ticks;
        bool flag;
        int want;
    };
    // In 4/4 tick 0 gives 1920 without the flag and 480 with it; in 6/8 tick 720 gives 720 and
    // 240. Positions off the pulse give small units: 250 in 5/8 lies 10 ticks after an eighth and
    // gives 10. In the last six rows the unit equals what is left of the 3840 ticks, such as 3840
    // - 3520 = 320.
    const Case cases[] = {
        {"4", 4, 0, false, 1920},  {"4", 4, 0, true, 480},    {"4", 4, 480, false, 480},
        {"4", 4, 960, false, 960}, {"4", 4, 240, false, 240}, {"4", 4, 160, false, 160},
        {"4", 4, 1440, true, 480}, {"4", 4, 540, true, 60},   {"4", 4, 545, true, 32},
        {"6", 8, 720, false, 720}, {"6", 8, 720, true, 240},  {"6", 8, 120, false, 120},
        {"6", 8, 80, false, 80},   {"3", 4, 0, false, 1440},  {"3", 4, 480, false, 480},
        {"5", 8, 100, false, 20},  {"5", 8, 250, false, 10},  {"2+2+3", 8, 600, false, 120},
        // Triplets and sextuplets in the last quarter of a measure of eight quarters: the
        // subdivision that the halving of the remainder passes by.
        {"4", 2, 3520, false, 320}, {"4", 2, 3680, false, 160}, {"8", 4, 3680, false, 160},
        {"16", 8, 3680, false, 160}, {"16", 8, 3760, false, 80}, {"4", 2, 3200, false, 640},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(M(c.numerator, c.denominator).GetMetricUnitAt(c.ticks, c.flag), c.want)
            << c.numerator << "/" << c.denominator << " at " << c.ticks;
    }
}

// Strength counts downward from 1, the strongest. In this meter 1 is a group start, 2 another
// eighth, 3 the middle of an eighth such as 840 = 720 + 120, and 4 anything finer.
TEST(Meter, BeatGridAndStrength) {
    const METER m = M("2+2+3", 8); // groups at 0, 480 and 960; unit 240
    struct Case {
        int ticks;
        bool onGrid;
        int strength;
    };
    // The two answers are independent: 1500 is on the grid although its strength is only 4,
    // whereas 900 has the same strength and is off the grid.
    const Case cases[] = {
        {0, true, 1},   {240, true, 2},  {480, true, 1},  {720, true, 2},
        {960, true, 1}, {1200, true, 2}, {1440, true, 2}, {1080, true, 3},
        {840, true, 3}, {900, false, 4}, {1500, true, 4}, {1530, false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.IsOnBeatGrid(c.ticks), c.onGrid) << c.ticks;
        EXPECT_EQ(m.GetBeatStrength(c.ticks), c.strength) << c.ticks;
    }
    // 1680 is the length of the measure and so already belongs to the next one. A position has to
    // be smaller than the length, or the call fails.
    EXPECT_TRUE(FailsIn([&] { (void)m.IsOnBeatGrid(1680); }, "Notedefs"));
    // In 4/4 the half note takes level 2, which pushes the other quarters down to 3, the same
    // level as the eighths. In 3/4 there is no half-measure beat, and the third quarter keeps
    // strength 2.
    const METER common = M("4", 4);
    EXPECT_EQ(common.GetBeatStrength(960), 2);
    EXPECT_EQ(common.GetBeatStrength(480), 3);
    EXPECT_EQ(common.GetBeatStrength(240), 3);
    EXPECT_EQ(common.GetBeatStrength(120), 4);
    EXPECT_EQ(M("3", 4).GetBeatStrength(960), 2);
}

// The break distance does not follow the beat: 12/8 gives 480, two eighths, and not the 720 of a
// dotted quarter. 4/4 and 2/2 share 240.
TEST(Meter, BeamBreak) {
    EXPECT_EQ(M("4", 4).GetBeamBreakTicks(), 240);
    EXPECT_EQ(M("2", 2).GetBeamBreakTicks(), 240);
    EXPECT_EQ(M("12", 8).GetBeamBreakTicks(), 480);
    EXPECT_EQ(M("3", 16).GetBeamBreakTicks(), 120);
}

// Widens a span to the smallest metric section that holds it. The search halves a section as long
// as the span fits into one half, and stops when the span crosses the middle.
TEST(Meter, SplitDurationAtBeats) {
    struct Case {
        const char* numerator;
        int denominator, start, end;
        int wantStart, wantEnd;
    };
    // For 480 to 720 in 4/4 the sections are 0-1920, 0-960, 480-960 and 480-720. The span 1500 to
    // 1900 stops at 1440-1920, because the next middle, 1680, lies inside it. An unequal group is
    // not halved: two units of the 3 in 2+2+3 give the full group, 960 to 1680.
    const Case cases[] = {
        {"4", 4, 480, 720, 480, 720}, // bisected from the measure
        {"4", 4, 400, 1000, 0, 1920}, // across the middle
        {"4", 4, 1500, 1900, 1440, 1920},
        {"4", 4, 1800, 2400, 0, 1920}, // past the measure
        {"3", 4, 480, 640, 480, 720},  // from the beat that holds the start
        {"3", 4, 0, 960, 0, 1440},     // reaching past that beat: the measure
        {"2+2+3", 8, 960, 1200, 960, 1200},
        {"2+2+3", 8, 960, 1300, 960, 1680}, // two units of an unequal group
        {"2+2+3", 8, 0, 600, 0, 1680},      // into the next group
        {"2+2", 4, 0, 1200, 0, 1920},
        {"2+2", 4, 960, 1200, 960, 1200},
    };
    for (const Case& c : cases) {
        // Start and end are both input and output, so the loop works on copies and keeps the
        // case's values for the messages.
        int start = c.start, end = c.end;
        M(c.numerator, c.denominator).SplitDurationAtBeats(start, end);
        EXPECT_EQ(start, c.wantStart) << c.numerator << " [" << c.start << "," << c.end << "]";
        EXPECT_EQ(end, c.wantEnd) << c.numerator << " [" << c.start << "," << c.end << "]";
    }
    int start = 0, end = 0;
    EXPECT_TRUE(FailsIn([&] { M("4", 4).SplitDurationAtBeats(start, end); }, "Notedefs"))
        << "an empty span never stops halving";
}

// The result is a display duration and often not the length itself: 240 gives 480 and 120 gives
// 240, while the triplet value 160 is kept. A length of zero, one beyond the measure such as 2000,
// or one that fits no note, such as 100, falls back to the unit.
TEST(Meter, DurationForLength) {
    struct Case {
        int length, want;
    };
    // 4/4: unit 480.
    const Case cases[] = {
        {0, 480},   {100, 480}, {2000, 480}, {480, 480}, {1920, 480},
        {240, 480}, {120, 240}, {160, 160},  {720, 960}, {360, 240},
    };
    for (const Case& c : cases) {
        QV::TIMEVALUE duration;
        M("4", 4).GetDurationForLength(duration, c.length);
        EXPECT_EQ(duration.GetTicks(), c.want) << c.length;
    }
}

// The name counts the sum of the groups, so 2+2+3/8 is seven eighths. Note values are spelled out
// up to thirty-second and given in digits at 64.
TEST(Meter, Texts) {
    struct NameCase {
        const char* numerator;
        int denominator;
        const char* want;
    };
    const NameCase names[] = {
        {"3", 4, "3 quarter notes"},        {"2+2+3", 8, "7 eighth notes"},
        {"3", 2, "3 half notes"},           {"4", 16, "4 sixteenth notes"},
        {"3", 32, "3 thirty-second notes"}, {"5", 64, "5 64th notes"},
    };
    for (const NameCase& c : names) {
        std::string text;
        M(c.numerator, c.denominator).GetDurationName(text);
        EXPECT_EQ(text, c.want);
    }
    struct TempoCase {
        const char* numerator;
        int denominator, glyph;
        const char* want;
    };
    // 500000 microseconds per quarter are 120 quarters a minute, and the figure is converted to
    // the printed note: a dotted quarter in 6/8 gives 120 * 480 / 720 = 80. The text begins with a
    // real backslash and the glyph's three decimal digits, since the source escapes the backslash.
    // The glyph is also the return value.
    const TempoCase tempos[] = {
        {"4", 4, 213, "\\213= 120"}, {"2", 2, 211, "\\211= 60"},   {"6", 8, 212, "\\212= 80"},
        {"7", 8, 215, "\\215= 240"}, {"6", 16, 214, "\\214= 160"}, {"5", 16, 216, "\\216= 480"},
    };
    for (const TempoCase& c : tempos) {
        std::string text;
        EXPECT_EQ(M(c.numerator, c.denominator).GetTempoBeatUnit(500000, text), c.glyph);
        EXPECT_EQ(text, c.want);
    }
}

// Moves the major tonic by semitones and finds the key signature again. Whole octaves drop out, so
// 18 acts like 6. Only on F sharp or G flat does the direction decide between sharps and flats.
TEST(KeySignature, Transpose) {
    struct Case {
        KEYSIG key;
        int semitones;
        KEYSIG want;
    };
    // Two sharps is D; one semitone up is E flat, hence three flats. Nine sharps is out of range
    // and treated as none, so two semitones up from C gives D with two sharps.
    const Case cases[] = {
        {Sharps(0), 6, Sharps(6)},  {Sharps(0), -6, Flats(6)},  {Sharps(2), 1, Flats(3)},
        {Sharps(0), 18, Sharps(6)}, {Sharps(0), -18, Flats(6)}, {kNoKey, 7, Sharps(1)},
        {kNoKey, 12, kNoKey},       {Flats(6), -24, Flats(6)},  {Flats(3), 2, Flats(1)},
        {Flats(1), -5, Flats(0)},                              // on C the kind stays
        {Sharps(5), 1, Sharps(0)},  {Sharps(9), 2, Sharps(2)}, // a bad count counts as 0
        {Flats(7), 1, Flats(0)},                               // C flat up to C: the kind stays
        {Sharps(4), 2, Sharps(6)},                             // E up to F#/Gb: upward takes sharps
        {Flats(4), -2, Flats(6)}, // A flat down to F#/Gb: downward takes flats
    };
    for (const Case& c : cases) {
        KEYSIG k = c.key;
        k.Transpose(c.semitones);
        EXPECT_EQ(k, c.want) << c.key.m_nAccidentals << "/" << c.key.m_nKind << " + "
                             << c.semitones;
    }
}

// Letters run from 0 for C to 6 for B and follow the spelling, not the sound. Seven flats is C
// flat: letter 0, but pitch class 11 and note 71, because the note is 60 plus the pitch class with
// no octave correction.
TEST(KeySignature, TonicsDegreesAndScaleSteps) {
    struct Case {
        KEYSIG key;
        int tonicPitchClass, tonicMidiNote, tonicLetter;
    };
    const Case cases[] = {
        {kNoKey, 0, 60, 0},   {Sharps(2), 2, 62, 1}, {Flats(3), 3, 63, 2},  {Sharps(6), 6, 66, 3},
        {Flats(6), 6, 66, 4}, {Flats(7), 11, 71, 0}, {Sharps(7), 1, 61, 0}, {Sharps(5), 11, 71, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.GetTonicPitchClass(), c.tonicPitchClass) << c.key.m_nAccidentals;
        EXPECT_EQ(c.key.GetTonicMidiNote(), c.tonicMidiNote) << c.key.m_nAccidentals;
        EXPECT_EQ(c.key.GetTonicLetter(), c.tonicLetter) << c.key.m_nAccidentals;
    }
    const KEYSIG d = Sharps(2);
    // The degree is a distance in semitones above the tonic, not a scale step. From D, F sharp is
    // 6 - 2 = 4, and C sharp wraps around to 11.
    EXPECT_EQ(d.GetPitchClassDegree(6), 4);
    EXPECT_EQ(d.GetPitchClassDegree(1), 11);
    // The D major scale upward from D and downward from D.
    std::vector<int> up{62};
    std::vector<int> down{62};
    // Each result is fed back as the next start, so seven steps must land exactly an octave away,
    // on 74 and 50. One wrong step would spoil the rest of the list.
    for (int i = 0; i < 7; ++i) {
        up.push_back(d.GetNextScalePitch(up.back(), true));
        down.push_back(d.GetNextScalePitch(down.back(), false));
    }
    EXPECT_EQ(up, (std::vector<int>{62, 64, 66, 67, 69, 71, 73, 74}));
    EXPECT_EQ(down, (std::vector<int>{62, 61, 59, 57, 55, 54, 52, 50}));
    EXPECT_EQ(kNoKey.GetTonicStaffLine(QV::CLEF_TREBLE), 10); // C5 under the treble staff
    // Staff lines count diatonic steps down from the top line. In treble that line is F, pitch 77,
    // and the G at 67 lies six steps lower; middle C lies ten.
    EXPECT_EQ(Sharps(1).GetTonicStaffLine(QV::CLEF_TREBLE), 6);
}

// The same signature names a major key or its relative minor: three flats without the major flag
// is C minor. An accidental in the name is a backslash with three digits, 076 for sharp and 079
// for flat, and not a letter.
TEST(KeySignature, Names) {
    struct Case {
        KEYSIG key;
        bool major;
        const char* want;
    };
    const Case cases[] = {
        {Flats(3), false, "C Minor"},     {Sharps(6), true, "F\\076 Major"},
        {Flats(2), true, "B\\079 Major"}, {kNoKey, false, "A Minor"},
        {kNoKey, true, "C Major"},        {Sharps(7), false, "A\\076 Minor"},
        {Flats(7), true, "C\\079 Major"}, {Sharps(0), true, "C Major"},
    };
    for (const Case& c : cases) {
        std::string text;
        c.key.FormatName(text, c.major);
        EXPECT_EQ(text, c.want);
    }
}

// Two signatures are a pair when one has sharps, the other flats, and their counts add up to 12,
// as 5 flats and 7 sharps. Two sharps would need ten flats, so there is no partner.
TEST(KeySignature, EnharmonicPairs) {
    struct Case {
        KEYSIG key;
        bool hasPartner;
        KEYSIG partner;
    };
    const Case cases[] = {
        {Flats(6), true, Sharps(6)}, {Sharps(6), true, Flats(6)}, {Flats(5), true, Sharps(7)},
        {Sharps(7), true, Flats(5)}, {Flats(7), true, Sharps(5)}, {Sharps(5), true, Flats(7)},
        {Sharps(2), false, {}},      {kNoKey, false, {}},
    };
    for (const Case& c : cases) {
        // Starts from an impossible key so that a partner left unset cannot pass by chance.
        // Without a partner only the return value is checked.
        KEYSIG partner(99, 99);
        EXPECT_EQ(c.key.GetEnharmonicPartner(partner), c.hasPartner) << c.key.m_nAccidentals;
        if (c.hasPartner) {
            EXPECT_EQ(partner, c.partner);
            EXPECT_TRUE(c.key.IsEnharmonicPair(c.partner));
            EXPECT_TRUE(c.partner.IsEnharmonicPair(c.key));
        }
    }
    // A key is not its own partner, and 5 flats with 5 sharps add up to 10, not 12.
    EXPECT_FALSE(Sharps(6).IsEnharmonicPair(Sharps(6)));
    EXPECT_FALSE(Flats(5).IsEnharmonicPair(Sharps(5)));
}

// Chooses a letter and an accidental for a pitch class from the key alone. More sharps turn flats
// into sharps one by one: one sharp is enough for C sharp, F sharp and G sharp, D sharp needs two,
// and pitch class 10 is still B flat with three.
TEST(KeySignature, DefaultSpelling) {
    struct Case {
        KEYSIG key;
        int pitchClass, letter, accidental;
    };
    using namespace QV;
    const Case cases[] = {
        {kNoKey, 0, 0, ACC_NATURAL},   {kNoKey, 1, 1, ACC_FLAT},     {Sharps(1), 1, 0, ACC_SHARP},
        {Sharps(1), 3, 2, ACC_FLAT},   {Sharps(2), 3, 1, ACC_SHARP}, {kNoKey, 4, 2, ACC_NATURAL},
        {Flats(1), 4, 2, ACC_NATURAL}, {Flats(2), 4, 3, ACC_FLAT},   {kNoKey, 6, 4, ACC_FLAT},
        {Sharps(1), 6, 3, ACC_SHARP},  {kNoKey, 8, 5, ACC_FLAT},     {Sharps(1), 8, 4, ACC_SHARP},
        {Sharps(3), 10, 6, ACC_FLAT},  {kNoKey, 11, 6, ACC_NATURAL}, {Flats(1), 11, 0, ACC_FLAT},
        {kNoKey, 9, 5, ACC_NATURAL},
    };
    for (const Case& c : cases) {
        int letter = -1, accidental = -1;
        c.key.GetDefaultSpelling(c.pitchClass, letter, accidental);
        EXPECT_EQ(letter, c.letter)
            << c.key.m_nAccidentals << "/" << c.key.m_nKind << " pc " << c.pitchClass;
        EXPECT_EQ(accidental, c.accidental) << c.key.m_nAccidentals << " pc " << c.pitchClass;
    }
}

// Spells a pitch in its key, where a black key may take either of two letters. The scale decides
// first, then the preference flag if neither or both candidates settle it, and kindOverride forces
// a particular kind: pitch 60 in six sharps is B sharp, but D double flat when a flat is asked
// for.
TEST(KeySignature, NoteSpelling) {
    struct Case {
        KEYSIG key;
        int pitch;
        bool preferFirst, markDiatonic;
        int kindOverride;
        int letter, accidental;
        bool diatonic;
    };
    using namespace QV;
    const Case cases[] = {
        {Sharps(0), 61, false, false, 0, 0, ACC_SHARP, false}, // C#: only the first is sharp
        {Flats(3), 61, false, false, 0, 1, ACC_FLAT, false},   // Db in E flat
        {Flats(3), 61, true, false, 0, 1, ACC_FLAT, false},    // only the second is flat
        {kNoKey, 61, true, false, 0, 0, ACC_SHARP, false},     // neither: prefer the first
        {kNoKey, 61, false, false, 0, 1, ACC_FLAT, false},     // neither: the second
        {Sharps(6), 65, false, false, 0, 2, ACC_SHARP, true},  // E# in F# major
        {Sharps(6), 65, false, true, 0, 2, ACC_NONE, true},    // a scale note, marked
        {Sharps(6), 60, false, false, 0, 6, ACC_SHARP, false}, // B#
        {Sharps(6), 60, false, false, ACC_FLAT, 1, ACC_DOUBLE_FLAT, false}, // the flat pair
        {Sharps(0), 60, false, false, ACC_NATURAL, 0, ACC_NATURAL, true},
        {Sharps(4), 62, false, false, ACC_DOUBLE_SHARP, 0, ACC_DOUBLE_SHARP, false}, // Cx
        {Sharps(4), 62, false, false, 0, 1, ACC_NATURAL, false},                     // D
        {Flats(6), 57, false, false, 0, 6, ACC_DOUBLE_FLAT, false}, // Bbb in G flat
        {Flats(7), 64, false, false, 0, 3, ACC_FLAT, true},         // Fb in C flat major
        {Sharps(7), 71, false, false, 0, 6, ACC_NATURAL, false},
        {kNoKey, 63, false, false, 0, 2, ACC_FLAT, false},
    };
    for (const Case& c : cases) {
        int letter = -1, accidental = -1;
        // Starts as the opposite of the expected value, so a call that forgets to write the flag
        // fails the test.
        bool diatonic = !c.diatonic;
        c.key.GetNoteSpelling(c.pitch, c.preferFirst, c.markDiatonic, letter, accidental, diatonic,
                              c.kindOverride);
        const std::string what = std::to_string(c.key.m_nAccidentals) + "/" +
                                 std::to_string(c.key.m_nKind) + " pitch " +
                                 std::to_string(c.pitch);
        EXPECT_EQ(letter, c.letter) << what;
        EXPECT_EQ(accidental, c.accidental) << what;
        EXPECT_EQ(diatonic, c.diatonic) << what;
    }
}

// Positions count diatonic steps downward from the top staff line, which is 0. A negative position
// lies above that line, as middle C does in the bass clef.
TEST(Clef, StaffGeometry) {
    struct Case {
        int clef;
        int topLinePitch, topLineLetter;
        int middleC; // staff steps of middle C (step 35) below the top line
    };
    using namespace QV;
    const Case cases[] = {
        {CLEF_BASS, 57, 5, -2},   {CLEF_TENOR, 64, 2, 2},       {CLEF_ALTO, 67, 4, 4},
        {CLEF_TREBLE, 77, 3, 10}, {CLEF_TREBLE_8VA, 89, 3, 17}, {CLEF_TREBLE_8VB, 65, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetClefTopLinePitch(c.clef), c.topLinePitch) << c.clef;
        // Turns the top line's pitch and letter into a diatonic step, seven per octave. Treble
        // gives 77 / 12 = 6, then 6 * 7 + 3 = 45, so middle C at step 35 lies 45 - 35 = 10 below.
        // The letter is needed because a pitch alone does not fix the spelling.
        const int topStep = (c.topLinePitch / 12) * 7 + c.topLineLetter;
        EXPECT_EQ(GetStaffPositionForClef(topStep, c.clef), 0) << c.clef;
        EXPECT_EQ(GetStaffLineForClef(static_cast<BYTE>(topStep), c.clef), 0) << c.clef;
        EXPECT_EQ(GetStaffPositionForClef(35, c.clef), c.middleC) << c.clef;
    }
    // Clefs without pitch return 0 instead of failing. That is also the value for the top line, so
    // a caller cannot tell the two apart by the result. An unknown clef number such as 5 does
    // fail.
    for (const int none : {CLEF_NONE, CLEF_PERCUSSION}) {
        EXPECT_EQ(GetStaffPositionForClef(35, none), 0);
        EXPECT_EQ(GetStaffLineForClef(35, none), 0);
        EXPECT_EQ(GetClefTopLinePitch(none), 0);
    }
    EXPECT_TRUE(FailsIn([] { (void)GetStaffPositionForClef(35, 5); }, "Notedefs"));
    EXPECT_TRUE(FailsIn([] { (void)GetStaffLineForClef(35, 5); }, "Notedefs"));
    EXPECT_TRUE(FailsIn([] { (void)GetClefTopLinePitch(5); }, "Notedefs"));
    // One staff step is 32 units and the sign is kept: -3 * 32 = -96.
    EXPECT_EQ(StaffStepsToUnits(-3), -96);
}

TEST(Accidental, MenuRangesVariantsAndGlyphs) {
    using namespace QV;
    // The mapping is not fully reversible: entry 4 gives a double flat, but asking for the entry
    // of a double flat fails, as checked below.
    const int menu[][2] = {{1, ACC_NATURAL}, {2, ACC_SHARP}, {3, ACC_FLAT}, {4, ACC_DOUBLE_FLAT}};
    for (const auto& row : menu) {
        EXPECT_EQ(AccidentalFromMenuIndex(row[0]), row[1]);
    }
    EXPECT_EQ(MenuIndexFromAccidental(ACC_SHARP), 2);
    EXPECT_EQ(MenuIndexFromAccidental(ACC_NATURAL), 1);
    EXPECT_EQ(MenuIndexFromAccidental(ACC_FLAT), 3);
    EXPECT_TRUE(FailsIn([] { (void)AccidentalFromMenuIndex(5); }, "Notedefs"));
    EXPECT_TRUE(FailsIn([] { (void)MenuIndexFromAccidental(ACC_DOUBLE_FLAT); }, "Notedefs"));

    struct Range {
        bool (*test)(int);
        int low, high;
    };
    // The kinds 1 to 5 return in the variants with an offset of 8, 16, 24 or 32. The combined test
    // for 24 or 32 runs through from 25 to 37 and so also accepts 30 to 32, which neither single
    // test does.
    const Range ranges[] = {
        {IsPlainAccidental, 1, 5},       {IsAccidental, 1, 15},
        {IsAccidentalVariant8, 9, 13},   {IsAccidentalVariant16, 17, 21},
        {IsAccidentalVariant24, 25, 29}, {IsAccidentalVariant24Or32, 25, 37},
        {IsAccidentalVariant32, 33, 37},
    };
    for (const Range& r : ranges) {
        for (int code = 0; code <= 40; ++code) {
            EXPECT_EQ(r.test(code), code >= r.low && code <= r.high) << code;
        }
    }
    // A variant is the offset plus the kind, here 8 + 4 = 12. Without an accidental the 8 variant
    // gives 24, while the other three return ACC_NONE unchanged. Taking the kind reverses it: 28 -
    // 24 = 4, a flat.
    EXPECT_EQ(MakeAccidentalVariant8(ACC_FLAT), 12);
    EXPECT_EQ(MakeAccidentalVariant8(ACC_NONE), 24);
    EXPECT_EQ(MakeAccidentalVariant16(ACC_SHARP), 17);
    EXPECT_EQ(MakeAccidentalVariant16(ACC_NONE), ACC_NONE);
    EXPECT_EQ(MakeAccidentalVariant24(ACC_NONE), ACC_NONE);
    EXPECT_EQ(MakeAccidentalVariant32(ACC_DOUBLE_FLAT), 37);
    EXPECT_EQ(MakeAccidentalVariant32(ACC_NONE), ACC_NONE);
    EXPECT_EQ(GetAccidentalKind(28), ACC_FLAT);
    EXPECT_EQ(GetAccidentalKind(ACC_NONE), 0);

    // The 24 variants draw the same glyphs as the plain kinds, so 25 and 1 both give 76. The 8
    // variants have their own from 81 on, and codes 16 and 17 both give 78.
    const int glyphs[][2] = {{1, 76},  {2, 77},  {3, 78},  {4, 79}, {5, 80},  {25, 76}, {26, 77},
                             {27, 78}, {28, 79}, {29, 80}, {9, 81}, {13, 85}, {16, 78}, {17, 78}};
    for (const auto& row : glyphs) {
        EXPECT_EQ(GetAccidentalGlyph(row[0]), row[1]) << row[0];
    }
}

// The range includes both ends. A note outside it gets a single space as its name, not an empty
// string, so a check for empty text would miss it.
TEST(GeneralMidi, DrumNames) {
    int low = 0, high = 0;
    QV::GetGMDrumNoteRange(low, high);
    EXPECT_EQ(low, 35);
    EXPECT_EQ(high, 81);
    const std::pair<int, const char*> names[] = {
        {35, "Acoustic Bass Drum"},
        {42, "Closed Hi Hat"},
        {57, "Splash Cymbal 2"},
        {81, "Open Triangle"},
        {34, " "},
        {82, " "},
    };
    for (const auto& [note, name] : names) {
        std::string text;
        QV::GetGMDrumNoteName(note, text);
        EXPECT_EQ(text, name) << note;
    }
    // Walks through the full range, so a gap in the name table is found even between the notes
    // sampled above.
    for (int note = low; note <= high; ++note) {
        std::string text;
        QV::GetGMDrumNoteName(note, text);
        EXPECT_FALSE(text.empty() || text == " ") << note;
    }
}

// Programs are numbered from 0 to 127. Where no abbreviation exists the short name repeats the
// full name, as for Gunshot.
TEST(GeneralMidi, ProgramNamesWithShortNames) {
    struct Case {
        int program;
        const char *name, *shortName;
    };
    const Case cases[] = {
        {0, "Acoustic Grand Piano", "Pno"},
        {13, "Xylophone", "Xphn."},
        {23, "Tango Accordion", " Acrdn"},
        {40, "Violin", "Vln"},
        {42, "Cello", "Vc."},
        {43, "Contrabass", "Db."},
        {44, "Tremolo Strings", "Tremolo Strings"},
        {56, "Trumpet", "Tpt"},
        {60, "French Horn", "F Hn"},
        {73, "Flute", "Fl."},
        {98, "FX 3 (crystal)", "Cyrstal"},
        {127, "Gunshot", "Gunshot"},
    };
    for (const Case& c : cases) {
        std::string name, shortName;
        EXPECT_TRUE(QV::LoadSplitResourceString(c.program, name, shortName));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(shortName, c.shortName);
    }
    for (int program = 0; program < 128; ++program) {
        std::string name, shortName;
        // An assert and not an expect, since the checks after it make no sense if the name could
        // not be loaded.
        ASSERT_TRUE(QV::LoadSplitResourceString(program, name, shortName)) << program;
        EXPECT_FALSE(name.empty()) << program;
        EXPECT_FALSE(shortName.empty()) << program;
        // Short names stay within 15 characters, a limit that Tremolo Strings reaches exactly.
        EXPECT_LE(shortName.size(), 15u) << program;
    }
    // Both strings start out filled, which shows that a failed call clears them and does not leave
    // an old name behind.
    std::string name = "x", shortName = "y";
    EXPECT_FALSE(QV::LoadSplitResourceString(128, name, shortName));
    EXPECT_TRUE(name.empty() && shortName.empty());
}

// The arguments are source unit, value and target unit. The results fit a factor of 2.54 with the
// fraction cut off toward zero: 25.4 becomes 25 and -25.4 becomes -25, while 10 / 2.54 becomes 3.
// Converting there and back therefore loses precision.
TEST(Units, ConvertLengthUnits) {
    const int cases[][4] = {
        {1, 10, 0, 25}, {1, -10, 0, -25}, {0, 10, 1, 3}, {0, 100, 1, 39},
        {0, 5, 0, 5},   {1, 5, 1, 5},     {2, 7, 0, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QV::ConvertLengthUnits(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1];
    }
}
