// The written rhythm: how durations are written at places in a measure, where beams may
// span, and the note splitter that the editing tools and ornaments use.
#include "SongBytes.h"

#include "engine/layout/Beamtie.h"
#include "engine/layout/Layout.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Location.h"

#include <gtest/gtest.h>

#include <string>

namespace QV {
namespace {

// Meters as the beam grouping gives them.
constexpr METER k4Over4 = METER::FromGroups(1, 1, 1, 1, 4);
constexpr METER kCommon = METER::FromGroups(4, 0, 0, 0, 4);
constexpr METER k3Over4 = METER::FromGroups(2, 2, 2, 0, 8);
constexpr METER k6Over8 = METER::FromGroups(3, 3, 0, 0, 8);
constexpr METER k9Over8 = METER::FromGroups(3, 3, 3, 0, 8);
constexpr METER k12Over8 = METER::FromGroups(3, 3, 3, 3, 8);
constexpr METER k6Over4 = METER::FromGroups(3, 3, 0, 0, 4);
constexpr METER k2p2Over4 = METER::FromGroups(2, 2, 0, 0, 4);
constexpr METER k2Over2 = METER::FromGroups(1, 1, 0, 0, 2);

std::string Text(const WRITTENFORM& f) {
    return std::to_string(f.m_nLeft) + ' ' + std::to_string(f.m_nRight) + ' ' +
           std::to_string(f.m_nDots) + ' ' + std::to_string(f.m_nRemainder);
}

TEST(Beamtie, UnitsAndTicks) {
    EXPECT_EQ(256, TicksToUnits(1920));
    EXPECT_EQ(1920, UnitsToTicks(256));
    // Truncation toward zero both ways: a triplet sixteenth is 10 units, 10 units 75 ticks.
    EXPECT_EQ(10, TicksToUnits(80));
    EXPECT_EQ(7, UnitsToTicks(1));
}

TEST(Beamtie, PlainRulesWriteDurationsAtPlaces) {
    struct Case {
        const char* what;
        METER meter;
        int p;
        int d;
        bool bNote;
        const char* form; // left right dots remainder
    };
    const Case cases[] = {
        {"4/4 half on the second beat", k4Over4, 64, 128, true, "-1 -1 0 0"},
        {"common time half on the second beat", kCommon, 64, 128, true, "-1 -1 0 0"},
        {"2+2+2+2/8 dotted quarter from the first group", g_meter2p2p2p2Over8, 0, 96, true,
         "0 0 1 0"},
        {"2+2+2+2/8 dotted quarter from the third group", g_meter2p2p2p2Over8, 128, 96, true,
         "0 0 1 0"},
        {"2+2+2+2/8 dotted quarter from the second group", g_meter2p2p2p2Over8, 64, 96, true,
         "0 0 0 32"},
        {"2+2+2/8 dotted quarter from the first group", METER::FromGroups(2, 2, 2, 0, 8), 0, 96,
         true, "0 0 1 0"},
        {"2+2+2/8 dotted quarter from the second group", METER::FromGroups(2, 2, 2, 0, 8), 64, 96,
         true, "0 0 1 0"},
        {"2+2/8 dotted quarter from the first group", METER::FromGroups(2, 2, 0, 0, 8), 0, 96, true,
         "0 0 1 0"},
        {"2+2+2/8 dotted quarter rest from the first group", METER::FromGroups(2, 2, 2, 0, 8), 0,
         96, false, "0 0 0 32"},
        {"6/8 full measure", k6Over8, 0, 192, true, "-1 -1 1 0"},
        {"6/8 dotted quarter", k6Over8, 0, 96, true, "0 0 1 0"},
        {"12/8 two groups from the second", k12Over8, 96, 192, true, "0 0 1 96"},
        {"12/8 full measure", k12Over8, 0, 384, true, "-2 -2 1 0"},
        {"9/8 full measure", k9Over8, 0, 288, true, "-1 -1 1 96"},
        {"6/4 full measure", k6Over4, 0, 384, true, "-2 -2 1 0"},
        {"3/4 full measure", k3Over4, 0, 192, true, "-1 -1 1 0"},
        {"4/4 whole", k4Over4, 0, 256, true, "-2 -2 0 0"},
        {"4/4 32nd at a beat", k4Over4, 0, 8, true, "0 3 0 0"},
        {"4/4 quarter on the beat", k4Over4, 0, 64, true, "0 0 0 0"},
        {"common time quarter on the beat", kCommon, 0, 64, true, "-1 0 0 0"},
        {"common time half rest on the second beat", kCommon, 64, 128, false, "-1 -1 0 0"},
        {"4/4 eighth on the second beat", k4Over4, 64, 32, true, "0 1 0 0"},
        {"4/4 eighth after the second beat", k4Over4, 96, 32, true, "1 0 0 0"},
        {"4/4 quarter a sixteenth late", k4Over4, 48, 64, true, "2 0 0 48"},
        {"4/4 its continuation", k4Over4, 64, 48, true, "0 1 1 0"},
        {"4/4 dotted quarter on the second eighth", k4Over4, 32, 96, true, "0 0 1 0"},
        {"6/8 quarter on the third eighth", k6Over8, 64, 64, true, "1 1 0 32"},
        {"4/4 last sixteenth of a beat", k4Over4, 48, 16, true, "2 0 0 0"},
        {"4/4 last sixteenth rest of a beat", k4Over4, 48, 16, false, "2 2 0 0"},
        {"2+2/4 half rest on the second beat", k2p2Over4, 64, 128, false, "-1 -1 0 0"},
        {"2/2 half on the second half", k2Over2, 128, 128, true, "-1 -1 0 0"},
    };
    for (const Case& c : cases) {
        WRITTENFORM form;
        ASSERT_TRUE(WritePlain(c.meter, c.p, c.d, c.bNote, form)) << c.what;
        EXPECT_EQ(c.form, Text(form)) << c.what;
    }
    // A 32nd at a beat has the value of its larger count.
    WRITTENFORM form;
    WritePlain(k4Over4, 0, 8, TRUE, form);
    EXPECT_EQ(3, form.GetNoteValue());
    // Beyond the groups nothing is written; a denominator that is no power of two and a
    // duration of nothing are refused.
    EXPECT_FALSE(WritePlain(k4Over4, 256, 32, TRUE, form));
    EXPECT_THROW(WritePlain(METER::FromGroups(2, 0, 0, 0, 6), 0, 32, TRUE, form),
                 CNotationException);
    EXPECT_THROW(WritePlain(k4Over4, 0, 0, TRUE, form), CNotationException);
}

TEST(Beamtie, EighthsRulesCarryUnitsLostByHalving) {
    // 17 units two units into a group: one halving gives 8 steps of 2 units; the odd unit
    // goes to the continuation with the record's own remainder of one step.
    EXPECT_EQ("3 3 2 3", Text(WriteInEighths(2, 17, TRUE)));
    // 9 units from a group's start: one step of 8 units and the unit left over.
    EXPECT_EQ("0 3 0 1", Text(WriteInEighths(0, 9, TRUE)));
}

TEST(Beamtie, CanBeamBetweenUnderTheGrouping) {
    struct Case {
        METER grouping;
        int start; // ticks
        int end;
        bool bStrict;
        bool bAllowed;
    };
    const Case cases[] = {
        {k4Over4, 0, 480, true, true},     // a whole group
        {k4Over4, 0, 960, true, false},    // more than a group from its start
        {k4Over4, 0, 960, false, true},    // the lenient form allows anything
        {k4Over4, 0, 360, true, false},    // three sixteenths from a beat
        {k4Over4, 0, 240, true, true},     // two sixteenths from a beat
        {k4Over4, 120, 360, true, false},  // the inner two sixteenths
        {k4Over4, 120, 240, true, true},   // one sixteenth on the second
        {k4Over4, 240, 480, true, true},   // the second eighth of a beat
        {k4Over4, 360, 600, true, false},  // across the beat
        {k4Over4, 1440, 1920, true, true}, // the last group
        {k6Over8, 0, 720, true, true},     // a three-eighths group
        {k6Over8, 0, 480, true, true},     // its first two eighths
        {k6Over8, 240, 720, true, false},  // its last two eighths
        {k6Over8, 240, 480, true, true},   // its second eighth
        {k4Over4, 240, 240, true, false},  // a span of nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bAllowed, CanBeamBetween(TIMEVALUE(c.start), TIMEVALUE(c.end), c.bStrict,
                                             c.grouping) != FALSE)
            << c.grouping.FormatNumerator() << '/' << int(c.grouping.m_denominator) << ' '
            << c.start << '-' << c.end << (c.bStrict ? " strict" : " lenient");
    }
    // Times must be in 1920ths.
    EXPECT_THROW(CanBeamBetween(TIMEVALUE(1, 4, 0, false), TIMEVALUE(480), TRUE, k4Over4),
                 CNotationException);
}

TEST(Beamtie, CanWriteAsHalfAcrossQuarterGroups) {
    constexpr METER k2p3Over8 = METER::FromGroups(2, 3, 0, 0, 8);
    struct Case {
        METER meter;
        int nBeat;
        int p;
        int d;
        bool bHalf;
    };
    const Case cases[] = {
        {k4Over4, 64, 32, 96, true},    // ends on the half: both groups are quarters
        {k4Over4, 64, 32, 128, false},  // past the half
        {k4Over4, 64, 96, 64, false},   // across the middle of the measure
        {k4Over4, 64, 160, 64, true},   // in the second half
        {k4Over4, 64, 224, 32, true},   // the group that ends a half
        {k4Over4, 64, 300, 32, false},  // no group holds the position
        {k3Over4, 32, 32, 64, true},    // 3/4 from the start
        {k3Over4, 32, 96, 64, true},    // 3/4 counted from its end
        {k2p3Over8, 32, 32, 64, false}, // a group of another length
        {k2Over2, 128, 64, 128, true},  // a half group
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bHalf, CanWriteAsHalf(c.meter, c.nBeat, c.p, c.d) != FALSE)
            << c.meter.FormatNumerator() << '/' << int(c.meter.m_denominator) << " at " << c.p
            << " for " << c.d;
    }
}

TEST(Beamtie, TupletMembersAreWrittenInTheTupletsUnits) {
    struct Case {
        int n;
        int offset; // ticks into a zone of one quarter
        int ticks;
        bool bNote;
        const char* form; // left right dots remainder (written units)
    };
    const Case cases[] = {
        {3, 0, 160, true, "1 1 0 0"},    // a member
        {3, 160, 160, true, "1 1 0 0"},  // the second member
        {3, 0, 80, true, "1 2 0 0"},     // half a member
        {3, 0, 320, true, "0 0 0 0"},    // two members
        {3, 0, 240, true, "0 1 1 0"},    // a member and a half, as a dotted note
        {3, 0, 240, false, "1 1 0 16"},  // a rest takes one member and a continuation
        {3, 80, 160, true, "1 1 0 0"},   // a member from half a member
        {3, 80, 160, false, "2 2 0 0"},  // as a rest
        {3, 80, 80, true, "2 1 0 0"},    // half a member from half a member
        {3, 320, 480, true, "1 1 0 64"}, // past the zone's end
        {3, 40, 40, true, "3 2 0 0"},    // off the member grid: the eighths rules
        {5, 0, 96, true, "2 2 0 0"},     // a quintuplet member
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.form, Text(WriteInTuplet(c.n, 480, c.offset, c.ticks, c.bNote)))
            << c.n << " at " << c.offset << " for " << c.ticks << (c.bNote ? " note" : " rest");
    }
    // 16 written units of a triplet are 80 ticks.
    EXPECT_EQ(80, TupletUnitsToTicks(3, 16));
    EXPECT_THROW(WriteInTuplet(4, 480, 0, 120, TRUE), CNotationException);
    EXPECT_THROW(WriteInTuplet(3, 480, 480, 160, TRUE), CNotationException);
}

// Three sixteenths from the second beat and a sixteenth rest: the rest joins the run
// with beams on both sides, leaves it at its end, and of the three notes only the first
// two may share a beam.
TEST(Beamtie, ThreeSixteenthsAndARest) {
    const char* const forms[] = {"0 2 0 0", "2 1 0 0", "1 2 0 0"};
    for (int i = 0; i < 3; ++i) {
        WRITTENFORM form;
        ASSERT_TRUE(WritePlain(k4Over4, 64 + 16 * i, 16, TRUE, form));
        EXPECT_EQ(forms[i], Text(form)) << i;
        EXPECT_EQ(2, form.GetNoteValue()) << i;
    }
    WRITTENFORM rest;
    ASSERT_TRUE(WritePlain(k4Over4, 112, 16, FALSE, rest));
    EXPECT_EQ("2 2 0 0", Text(rest));
    EXPECT_FALSE(CanBeamBetween(TIMEVALUE(480), TIMEVALUE(840), TRUE, k4Over4));
    EXPECT_FALSE(CanBeamBetween(TIMEVALUE(600), TIMEVALUE(840), TRUE, k4Over4));
    EXPECT_TRUE(CanBeamBetween(TIMEVALUE(480), TIMEVALUE(720), TRUE, k4Over4));
}

// The note splitter on the fixture song's 4/4 measures.
class BeamtieTrack : public test::SongFixture {
public:
    std::string Split(const CLocation& from, const CLocation& limit, int nFlag = 1) {
        CLocation end;
        int nValue = -9;
        int nDots = -9;
        EngraveBeamsAndTies(track, end, from, limit, nFlag, 0, nValue, nDots);
        return std::to_string(end.m_nMeasure) + ':' + std::to_string(end.m_offset.GetTicks()) +
               " v" + std::to_string(nValue) + " d" + std::to_string(nDots);
    }
};

TEST_F(BeamtieTrack, WritesTheFirstPartOfADuration) {
    CTrackMeasure* pMeasure = track->GetMeasure(2, nullptr, false);
    ASSERT_NE(nullptr, pMeasure);
    // A triplet over the second beat of measure 2.
    new CTrackMeasureZone(nullptr, pMeasure, TIMEVALUE(480), 0, 3);
    new CTrackMeasureZone(nullptr, pMeasure, TIMEVALUE(960), 0, 0);
    struct Case {
        CLocation from;
        CLocation limit;
        const char* end;
    };
    const Case cases[] = {
        {CLocation(1, 0), CLocation(1, 480), "1:480 v0 d0"},
        // A syncopated quarter: a sixteenth tied to a dotted eighth.
        {CLocation(1, 360), CLocation(1, 840), "1:480 v2 d0"},
        {CLocation(1, 480), CLocation(1, 840), "1:840 v1 d1"},
        // A half on the second beat stays one note.
        {CLocation(1, 480), CLocation(1, 1440), "1:1440 v-1 d0"},
        // The barline ends the written part.
        {CLocation(1, 0), CLocation(2, 960), "1:1920 v-2 d0"},
        // A plain note stops where a tuplet begins; inside it the members are written.
        {CLocation(2, 0), CLocation(2, 960), "2:480 v0 d0"},
        {CLocation(2, 480), CLocation(2, 960), "2:640 v1 d0"},
        {CLocation(2, 480), CLocation(2, 800), "2:800 v0 d0"},
        // Nothing to write, and no track measure: the limit.
        {CLocation(1, 480), CLocation(1, 480), "1:480 v0 d0"},
        {CLocation(9, 0), CLocation(9, 480), "9:480 v0 d0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.end, Split(c.from, c.limit))
            << c.from.m_nMeasure << ':' << c.from.m_offset.GetTicks();
    }
    // A sixteenth rest that ends a beat wants beams on both sides.
    EXPECT_EQ("1:480 v2 d0", Split(CLocation(1, 360), CLocation(1, 480), 0));
}
} // namespace
} // namespace QV
