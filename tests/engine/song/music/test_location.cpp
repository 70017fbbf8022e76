// Time values and locations: normalisation, the order with its sentinels, arithmetic,
// interpolation, normalising a location to a meter, the stored records and the metric
// operations on a meter's beat grid.
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using QV::CLocation;
using QV::METER;
using QV::TIMEVALUE;
using QV::test::FailsIn;
using QV::test::Load;
using QV::test::Store;

namespace {

// Passes false for the normalise flag, so the fraction stays exactly as written. The tests need
// this to hold values such as 1/3 or 2/14, which the normalising constructor would rewrite or
// refuse.
TIMEVALUE Loose(int num, int den, int grace = 0) {
    return TIMEVALUE(num, den, grace, false);
}

// The first four arguments are the beat groups, with zero for an unused one, and the last is the
// note value. At 1920 ticks to the whole note the measures last 1920, 1440, 1440 and 1680 ticks,
// and the expected values below depend on these lengths.
const METER k44 = METER::FromGroups(4, 0, 0, 0, 4);
const METER k34 = METER::FromGroups(3, 0, 0, 0, 4);
const METER k68 = METER::FromGroups(6, 0, 0, 0, 8);
const METER k223 = METER::FromGroups(2, 2, 3, 0, 8);

} // namespace

TEST(TimeValue, NormaliseBringsOrdinaryValuesToTheWholeNoteDenominator) {
    struct Case {
        int num, den, grace;
        int wantNum, wantDen;
    };
    // The fraction is reduced before the grid is checked: 8/15360 becomes 1/1920 and passes,
    // although 15360 does not divide 1920. A negative denominator hands its sign to the numerator,
    // and the three sentinel pairs come back unchanged, even 30001/5, whose denominator would fit
    // the grid.
    const Case cases[] = {
        {960, 3840, 0, 480, 1920}, {1, 3, 0, 640, 1920},      {2, 6, 0, 640, 1920},
        {3, 5, 7, 1152, 1920},     {-1, 4, 0, -480, 1920},    {8, 15360, 0, 1, 1920},
        {0, 7, 0, 0, 1920},        {1, -3, 0, -640, 1920},    {480, 1920, 0, 480, 1920},
        {30001, 5, 0, 30001, 5},   {30002, 90, 0, 30002, 90}, {30003, 30003, 0, 30003, 30003},
    };
    for (const Case& c : cases) {
        const TIMEVALUE tv(c.num, c.den, c.grace, true);
        EXPECT_EQ(tv.m_nNumerator, c.wantNum) << c.num << "/" << c.den;
        EXPECT_EQ(tv.m_nDenominator, c.wantDen) << c.num << "/" << c.den;
        EXPECT_EQ(tv.m_nGrace, c.grace) << "the grace offset is never touched";
        EXPECT_TRUE(tv.IsNormalised(true));
    }
}

TEST(TimeValue, AReducedDenominatorOffTheGridFailsTheAssertion) {
    // 1920 = 2^7 * 3 * 5: a seventh or a 1/256 note cannot be normalised.
    struct Fraction {
        int num, den;
    };
    // The third fraction shows that reducing does not always help: 5/15360 becomes 1/3072, and
    // 3072 does not divide 1920.
    for (const Fraction f : {Fraction{1, 7}, Fraction{1, 256}, Fraction{5, 15360}}) {
        EXPECT_TRUE(FailsIn([&] { TIMEVALUE(f.num, f.den, 0, true); }, "Slice"))
            << f.num << "/" << f.den;
    }
    // A zero denominator is refused as well, whereas a zero numerator is fine: 0/7 normalises to
    // 0/1920 in the test above.
    EXPECT_TRUE(FailsIn([] { TIMEVALUE(1, 0, 0, true); }, "Slice"));
}

// The flag picks the strictness. With true a value must be a sentinel or stand over 1920; with
// false lowest terms are enough, so 1/7 passes and 2/14 does not.
TEST(TimeValue, NormalisedForms) {
    EXPECT_TRUE(Loose(480, 1920).IsNormalised(true));
    EXPECT_TRUE(QV::g_tvMeasureStart.IsNormalised(true));
    EXPECT_FALSE(Loose(1, 7).IsNormalised(true));
    EXPECT_TRUE(Loose(1, 7).IsNormalised(false));
    EXPECT_TRUE(Loose(-2, 7).IsNormalised(false));
    EXPECT_FALSE(Loose(2, 14).IsNormalised(false));
    // Comparisons refuse values that are not even in lowest terms.
    EXPECT_TRUE(FailsIn([] { (void)(Loose(2, 14) < Loose(1, 7)); }, "Slice"));
    // Both operands are the same fraction, yet equality fails the assertion instead of answering,
    // because the operands are checked before they are compared.
    EXPECT_TRUE(FailsIn([] { (void)(Loose(2, 14) == Loose(1, 7)); }, "Slice"));
}

TEST(TimeValue, ScaleStretchesExactlyAndLeavesSentinels) {
    struct Case {
        TIMEVALUE in;
        int divisor, multiplier;
        TIMEVALUE out;
    };
    // Scale takes the divisor first and the multiplier second: 480 with (2, 3) gives 480 * 3 / 2 =
    // 720, and with (3, 2) gives 320. The grace offset of 5 is carried over unscaled.
    const Case cases[] = {
        {TIMEVALUE(480, 1920, 0, false), 2, 3, TIMEVALUE(720, 1920, 0, false)},
        {TIMEVALUE(480, 1920, 5, false), 3, 2, TIMEVALUE(320, 1920, 5, false)},
        // One third of a whole stretched by 3/2 is a half: no wrap from the big products.
        {TIMEVALUE(1, 3, 0, false), 200000, 300000, TIMEVALUE(960, 1920, 0, false)},
        {TIMEVALUE(TIMEVALUE::kEndSentinel, 1, 0, false), 2, 3,
         TIMEVALUE(TIMEVALUE::kEndSentinel, 1, 0, false)},
    };
    for (const Case& c : cases) {
        TIMEVALUE t = c.in;
        t.Scale(c.divisor, c.multiplier);
        // Equality is false across different denominators and includes the grace offset, so this
        // one check also proves that 1/3 came out over 1920 and not as 1/2.
        EXPECT_EQ(t, c.out) << c.in.m_nNumerator << "/" << c.in.m_nDenominator;
    }
}

TEST(TimeValue, PredicatesAndSetters) {
    TIMEVALUE tv(480);
    EXPECT_TRUE(tv.IsOrdinary() && tv.IsDefined() && !tv.IsZero() && tv.IsWhole128ths());
    // A 1/128 note is 1920 / 128 = 15 ticks. 480 is 32 of them, while 100 ticks and 1/3 of a whole
    // (640 ticks) are not multiples of 15.
    EXPECT_FALSE(TIMEVALUE(100).IsWhole128ths());
    EXPECT_FALSE(Loose(1, 3).IsWhole128ths());
    // The same object goes through the setters in turn, so SetZero also has to replace the
    // sentinel denominator 30003 left by SetUndefined with 1920.
    tv.SetUndefined();
    EXPECT_FALSE(tv.IsDefined());
    EXPECT_FALSE(tv.IsOrdinary());
    EXPECT_EQ(tv.m_nDenominator, 30003);
    tv.SetZero();
    EXPECT_TRUE(tv.IsZero() && tv.m_nDenominator == 1920);
    // The value becomes the length of the measure: six eighths of 240 ticks make 1440.
    tv.SetFromMeter(k68);
    EXPECT_EQ(tv.m_nNumerator, 1440);
    EXPECT_TRUE(QV::g_tvMeasureStart50.IsStartSentinelOfOrder(50));
    EXPECT_FALSE(QV::g_tvMeasureStart.IsStartSentinelOfOrder(50));
    EXPECT_TRUE(QV::g_tvMeasureEnd.IsMeasureEndSentinel());
    // This is a large ordinary value and not a sentinel, so arithmetic accepts it. Twice its
    // numerator is 2147483646, which still fits a signed 32-bit integer.
    EXPECT_EQ(QV::g_tvNoLimit.m_nNumerator, (1 << 30) - 1);
}

TEST(TimeValue, OrderPutsStartPositionsFirstAndTheEndLast) {
    // Each operator has its own expected result because they cannot all be derived from one
    // another: 1/3 against 640/1920 is less-or-equal and greater-or-equal, but neither less,
    // greater nor equal.
    struct Case {
        TIMEVALUE a, b;
        bool less, lessEqual, greater, greaterEqual, equal;
    };
    const TIMEVALUE start5 = QV::g_tvMeasureStart;
    const TIMEVALUE start50 = QV::g_tvMeasureStart50;
    const TIMEVALUE end = QV::g_tvMeasureEnd;
    // A start position sorts before negative ordinary values too, so -5 is greater than start5. In
    // the wide rows 1073741823 * 7 is about 7.5 billion, which would wrap in 32 bits and could
    // turn the order round.
    const Case cases[] = {
        {start5, start50, true, true, false, false, false},
        {start50, TIMEVALUE(0), true, true, false, false, false},
        {TIMEVALUE(0), end, true, true, false, false, false},
        {start5, end, true, true, false, false, false},
        {end, start5, false, false, true, true, false},
        {start5, start5, false, true, false, true, true},
        {end, end, false, true, false, true, true},
        {TIMEVALUE(-5), start5, false, false, true, true, false},
        {QV::g_tvNoLimit, end, true, true, false, false, false},
        // Ordinary values of one denominator: the numerator, then the grace offset.
        {Loose(480, 1920, -10), Loose(480, 1920, 0), true, true, false, false, false},
        {Loose(480, 1920, 5), Loose(480, 1920, 0), false, false, true, true, false},
        // Different denominators: the fractions alone; equal fractions are neither
        // less nor equal.
        {Loose(1, 3), TIMEVALUE(640), false, true, false, true, false},
        {Loose(1, 3, -10), TIMEVALUE(641), true, true, false, false, false},
        // Cross products beyond 32 bits.
        {QV::g_tvNoLimit, Loose(1, 7), false, false, true, true, false},
        {Loose(-1, 7), TIMEVALUE(-1073741823), false, false, true, true, false},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.a.m_nNumerator) + "/" + std::to_string(c.a.m_nDenominator) + " vs " +
            std::to_string(c.b.m_nNumerator) + "/" + std::to_string(c.b.m_nDenominator);
        EXPECT_EQ(c.a < c.b, c.less) << what;
        EXPECT_EQ(c.a <= c.b, c.lessEqual) << what;
        EXPECT_EQ(c.a > c.b, c.greater) << what;
        EXPECT_EQ(c.a >= c.b, c.greaterEqual) << what;
        EXPECT_EQ(c.a == c.b, c.equal) << what;
        EXPECT_EQ(c.a != c.b, !c.equal) << what;
    }
}

TEST(TimeValue, SameTimeIgnoresTheGraceOffset) {
    const TIMEVALUE before(480, 1920, -10, false);
    const TIMEVALUE on(480);
    EXPECT_TRUE(before.IsSameTime(on));
    EXPECT_FALSE(before == on);
    // Only the grace offset is ignored, not the denominator: 1/3 and 640/1920 are the same moment
    // but do not count as the same time until both stand on one denominator.
    EXPECT_FALSE(Loose(1, 3).IsSameTime(TIMEVALUE(640)));
}

TEST(TimeValue, AdditionSubtractionMultiplicationDivision) {
    struct Case {
        const char* what;
        // The operation is stored as a callable, so it runs inside the loop and not while the
        // table is being built.
        std::function<TIMEVALUE()> op;
        int num, grace;
    };
    // Each result is brought to 1920 even when the operands have other denominators: 1/3 - 1/5 =
    // 2/15, which is 256/1920. The grace offset comes from the left operand, here 3, and the right
    // one's 9 is dropped.
    const Case cases[] = {
        {"640 + 320 keeps the left grace", [] { return Loose(640, 1920, 3) + Loose(320, 1920, 9); },
         960, 3},
        {"1/3 + 1/6 of a whole", [] { return Loose(1, 3) + Loose(1, 6); }, 960, 0},
        {"1/3 - 1/5 of a whole", [] { return Loose(1, 3) - Loose(1, 5); }, 256, 0},
        {"480 - 960", [] { return TIMEVALUE(480) - TIMEVALUE(960); }, -480, 0},
        {"480 + 20 ticks", [] { return TIMEVALUE(480) + 20; }, 500, 0},
        {"480 - 500 ticks", [] { return TIMEVALUE(480) - 500; }, -20, 0},
        {"480 * 3", [] { return TIMEVALUE(480) * 3; }, 1440, 0},
        {"1/3 of a whole * 3", [] { return Loose(1, 3) * 3; }, 1920, 0},
        {"480 / 3", [] { return TIMEVALUE(480) / 3; }, 160, 0},
        {"640 / 2", [] { return TIMEVALUE(640) / 2; }, 320, 0},
        {"no limit + no limit", [] { return QV::g_tvNoLimit + QV::g_tvNoLimit; }, 2147483646, 0},
    };
    for (const Case& c : cases) {
        const TIMEVALUE r = c.op();
        EXPECT_EQ(r.m_nNumerator, c.num) << c.what;
        EXPECT_EQ(r.m_nDenominator, 1920) << c.what;
        EXPECT_EQ(r.m_nGrace, c.grace) << c.what;
    }
}

TEST(TimeValue, ArithmeticRefusesSentinelsAndTheOffGrid) {
    // Apart from the sentinels and the zero divisor, these fail because the exact result has no
    // whole tick count: 100 / 8 is 12.5 ticks, and 1/3 + 1/7 = 10/21 has a denominator that does
    // not divide 1920. Nothing is rounded to fit.
    const std::function<void()> refused[] = {
        [] { (void)(QV::g_tvMeasureStart + TIMEVALUE(10)); },
        [] { (void)(TIMEVALUE(10) - QV::g_tvMeasureEnd); },
        [] {
            TIMEVALUE u;
            u.SetUndefined();
            u *= 2;
        },
        [] { (void)(TIMEVALUE(100) / 3); }, // 100/3 ticks: off the 1920 grid
        [] { (void)(TIMEVALUE(100) / 8); },
        [] { (void)(TIMEVALUE(480) / 0); },
        [] { (void)(Loose(1, 3) + Loose(1, 7)); },
    };
    for (const auto& op : refused) {
        EXPECT_TRUE(FailsIn(op, "Slice"));
    }
}

TEST(TimeValue, QuotientAndRemainder) {
    struct Case {
        TIMEVALUE a, b;
        int quotient, remainder;
    };
    // The quotient is truncated toward zero, so -100 by 480 gives 0 and -1000 gives -2. The
    // remainder of a negative value is the value itself, -1000 and not -40, so quotient times
    // divisor plus remainder does not rebuild it. Mixed denominators are compared by value: 1/6 is
    // 320 ticks, and 1000 holds three with 40 left.
    const Case cases[] = {
        {TIMEVALUE(1000), TIMEVALUE(480), 2, 40},      {TIMEVALUE(-100), TIMEVALUE(480), 0, -100},
        {TIMEVALUE(479), TIMEVALUE(480), 0, 479},      {TIMEVALUE(960), TIMEVALUE(480), 2, 0},
        {TIMEVALUE(-1000), TIMEVALUE(480), -2, -1000}, {Loose(1, 3), TIMEVALUE(160), 4, 0},
        {TIMEVALUE(1000), Loose(1, 6), 3, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.DivideBy(c.b), c.quotient) << c.a.m_nNumerator;
        TIMEVALUE r = c.a;
        r %= c.b;
        EXPECT_EQ(r.GetTicks(), c.remainder) << c.a.m_nNumerator;
    }
    EXPECT_TRUE(FailsIn([] { (void)TIMEVALUE(480).DivideBy(TIMEVALUE(0)); }, "Slice"));
    EXPECT_TRUE(FailsIn([] { (void)QV::g_tvMeasureStart.DivideBy(TIMEVALUE(5)); }, "Slice"));
}

TEST(TimeValue, Conversions) {
    EXPECT_EQ(Loose(1, 3).GetTicks(), 640);
    // 1920 / 7 is 274.28, and the fraction is dropped. Unlike normalising, reading ticks accepts a
    // value off the grid and loses precision without failing.
    EXPECT_EQ(Loose(1, 7).GetTicks(), 274);
    EXPECT_EQ(Loose(-1, 7).GetTicks(), -274); // toward zero
    EXPECT_EQ(Loose(1, 7).GetTicksFast(), 274);
    EXPECT_EQ(TIMEVALUE(1234).GetTicksFast(), 1234);
    // The double counts whole notes, not ticks: 480 / 1920 = 0.25. A sentinel has no such value
    // and is refused below.
    EXPECT_DOUBLE_EQ(TIMEVALUE(480).ToDouble(), 0.25);
    EXPECT_DOUBLE_EQ(TIMEVALUE(960).DifferenceAsDouble(Loose(1, 4)), 0.25);
    EXPECT_TRUE(FailsIn([] { (void)QV::g_tvMeasureEnd.ToDouble(); }, "Slice"));
}

TEST(TimeValue, Interpolation) {
    const TIMEVALUE t0(0);
    const TIMEVALUE t1(1920);
    // Interpolate takes value before time for each end point, while InterpolateBetween further
    // down takes time before value. Here a quarter of the way from 0 to 100 gives 25.
    EXPECT_EQ(TIMEVALUE(480).Interpolate(0, t0, 100, t1), 25);
    EXPECT_EQ(TIMEVALUE(500).Interpolate(10, t0, 110, t1), 36); // 36.04
    // A time outside the end points is extrapolated and not clamped: -480 is a quarter of the span
    // before t0, so 10 - 25 = -15.
    EXPECT_EQ(TIMEVALUE(-480).Interpolate(10, t0, 110, t1), -15);
    // Equal end values are refused here, even though the two times differ.
    EXPECT_TRUE(FailsIn([&] { (void)TIMEVALUE(480).Interpolate(100, t0, 100, t1); }, "Slice"));
    // One denominator: integers, the product first and then the division toward zero.
    EXPECT_EQ(Loose(-1, 3).InterpolateBetween(Loose(0, 3), 10, Loose(3, 3), 20), 7);
    // Mixed denominators: doubles, the whole expression truncated.
    EXPECT_EQ(TIMEVALUE(-640).InterpolateBetween(Loose(0, 3), 10, Loose(3, 3), 20), 6);
    // The values may fall as time rises: halfway from 100 to 0 is 50. The last check shows that
    // two equal times are refused, since the span would be zero.
    EXPECT_EQ(TIMEVALUE(960).InterpolateBetween(t0, 100, t1, 0), 50);
    EXPECT_TRUE(FailsIn([&] { (void)TIMEVALUE(5).InterpolateBetween(t0, 0, t0, 9); }, "Slice"));
}

TEST(Location, NormaliseToMeterMovesWholeMeasures) {
    struct Case {
        int measure;
        TIMEVALUE offset;
        METER meter;
        int wantMeasure, wantNum, wantDen, wantGrace;
    };
    // Whole measures move from the offset into the measure number, with a borrow for negative
    // offsets: -100 in measure 2 of 4/4 becomes 1820 in measure 1. The meter sets the step, so
    // 3000 ticks in 3/4 are two measures of 1440 and 120 ticks. Measure numbers may become
    // negative.
    const Case cases[] = {
        {2, TIMEVALUE(2000), k44, 3, 80, 1920, 0},
        {2, TIMEVALUE(-100), k44, 1, 1820, 1920, 0},
        {0, TIMEVALUE(1920), k44, 1, 0, 1920, 0},
        {0, TIMEVALUE(5760), k44, 3, 0, 1920, 0},
        {5, TIMEVALUE(-3840), k44, 3, 0, 1920, 0},
        {0, TIMEVALUE(3000), k34, 2, 120, 1920, 0},
        // A grace note just before the barline is not yet at the barline.
        {0, Loose(1920, 1920, -10), k44, 0, 1920, 1920, -10},
        {0, Loose(3840, 1920, -10), k44, 1, 1920, 1920, -10},
        {0, Loose(1920, 1920, 4), k44, 1, 0, 1920, 4},
        // A loose offset: 4/3 of a whole note is one 4/4 measure and 640 ticks.
        {0, Loose(4, 3), k44, 1, 640, 1920, 0},
        {0, Loose(-1, 3), k44, -1, 1280, 1920, 0},
        // A start position is left as it is.
        {4, QV::g_tvMeasureStart, k44, 4, 30001, 5, 0},
    };
    for (const Case& c : cases) {
        // Giving a meter to the constructor is what triggers the normalising; the form without one
        // takes the offset as it stands.
        const CLocation loc(c.measure, c.offset, c.meter);
        EXPECT_EQ(loc.m_nMeasure, c.wantMeasure) << loc.GetDebugText();
        EXPECT_EQ(loc.m_offset.m_nNumerator, c.wantNum) << loc.GetDebugText();
        EXPECT_EQ(loc.m_offset.m_nDenominator, c.wantDen) << loc.GetDebugText();
        EXPECT_EQ(loc.m_offset.m_nGrace, c.wantGrace) << loc.GetDebugText();
    }
    // An end position cannot be normalised; an empty meter has no measures.
    EXPECT_TRUE(FailsIn([] { CLocation(0, QV::g_tvMeasureEnd, k44); }, "Slice"));
    EXPECT_TRUE(FailsIn([] { CLocation(0, TIMEVALUE(10), METER()); }, "Location"));
}

TEST(Location, ConstructionAndPreconditions) {
    const CLocation fromTicks(3, 250);
    EXPECT_EQ(fromTicks.m_offset.m_nNumerator, 250);
    const CLocation fromFraction(1, 1, 2, true, &k44);
    EXPECT_EQ(fromFraction.m_nMeasure, 1);
    EXPECT_EQ(fromFraction.m_offset.m_nNumerator, 960);
    // 3/2 of a whole note is 2880 ticks, one 4/4 measure more than fits, so measure 1 becomes 2
    // with 960 ticks left. With the flag false the same input keeps its denominator of 2.
    const CLocation overflowing(1, 3, 2, true, &k44);
    EXPECT_EQ(overflowing.m_nMeasure, 2);
    EXPECT_EQ(overflowing.m_offset.m_nNumerator, 960);
    const CLocation kept(1, 3, 2, false, &k44);
    EXPECT_EQ(kept.m_offset.m_nDenominator, 2);

    // Without a meter the offset must already be normalised, so a loose 1/3 is refused. Asking Set
    // to normalise with a null meter fails as well.
    EXPECT_TRUE(FailsIn([] { CLocation(0, Loose(1, 3)); }, "Location"));
    EXPECT_TRUE(FailsIn([] { CLocation().Set(0, TIMEVALUE(10), true, nullptr); }, "Location"));

    // One object runs through the whole chain, so the order of calls matters: 2000 ticks become
    // 1:80, adding 1900 gives 1980 and so 2:60, and taking off 100 gives -40, which borrows a
    // measure and ends at 1:1880.
    CLocation loc;
    loc.Set(0, TIMEVALUE(2000), true, &k44);
    EXPECT_EQ(loc.m_nMeasure, 1);
    EXPECT_EQ(loc.GetMeasureStartTicks(k44), 1920);
    loc.AddTicks(1900, k44);
    EXPECT_EQ(loc.m_nMeasure, 2);
    EXPECT_EQ(loc.m_offset.m_nNumerator, 60);
    loc.SubtractTicks(100, k44);
    EXPECT_EQ(loc.m_nMeasure, 1);
    EXPECT_EQ(loc.m_offset.m_nNumerator, 1880);
    // Set stores the loose 1/7 without complaint when told not to normalise and then needs no
    // meter. The failure comes only later, when the measure start is asked for.
    loc.Set(3, Loose(1, 7), false, nullptr);
    EXPECT_TRUE(FailsIn([&] { (void)loc.GetMeasureStartTicks(k44); }, "Location"));
}

TEST(Location, ComparisonsTakeTheMeasureFirst) {
    const CLocation a(1, 1900);
    const CLocation b(2, 0);
    EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b);
    EXPECT_FALSE(a > b || a >= b || b < a || a == b);
    // The grace offset breaks the tie inside one measure, so this location sorts before b although
    // both are at the same time.
    const CLocation graceBefore(2, Loose(0, 1920, -5));
    EXPECT_TRUE(graceBefore < b);
    EXPECT_TRUE(graceBefore.IsSameTime(b));
    EXPECT_FALSE(graceBefore == b);
    EXPECT_TRUE(CLocation(-1, 0) < CLocation(0, 0));
    EXPECT_TRUE(CLocation().IsZero());
    EXPECT_FALSE(CLocation(0, 1).IsZero());
}

TEST(Location, Format) {
    std::string text;
    CLocation(0, 480).Format(text, true);
    EXPECT_EQ(text, "1:480");
    // The flag chooses whether the measure is counted from one or from zero. Reusing the string
    // also shows that Format replaces the old text and does not append to it.
    CLocation(0, 480).Format(text, false);
    EXPECT_EQ(text, "0:480");
    EXPECT_EQ(CLocation(2, Loose(5, 1920, -3)).GetDebugText(), "(2,5,1920,-3)");
}

TEST(TimeValueRecord, ThreeSignedWords) {
    // Each field is a little-endian signed 16-bit word in the order numerator, denominator, grace:
    // -100 is FF9C, 1920 is 0780 and -10 is FFF6. Because only 16 bits are kept, 70000 is stored
    // as 1170 hex, which is 4464.
    const auto bytes = Store([](CArchive& ar) { ar << Loose(-100, 1920, -10); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x9C, 0xFF, 0x80, 0x07, 0xF6, 0xFF}));
    TIMEVALUE tv;
    Load({0xFF, 0xFF, 0x80, 0x07, 0x05, 0x00}, [&](CArchive& ar) { ar >> tv; });
    EXPECT_EQ(tv.m_nNumerator, -1);
    EXPECT_EQ(tv.m_nDenominator, 1920);
    EXPECT_EQ(tv.m_nGrace, 5);
    // Each field is stored as its low 16 bits.
    EXPECT_EQ(Store([](CArchive& ar) { ar << TIMEVALUE(70000); }),
              (std::vector<BYTE>{0x70, 0x11, 0x80, 0x07, 0x00, 0x00}));
}

TEST(TimeValueRecord, LocationLeavesTheGraceOffsetOut) {
    // The record is six bytes long, like that of a time value, but holds measure, numerator and
    // denominator. The two cannot be told apart by size.
    const auto bytes = Store([](CArchive& ar) { ar << CLocation(2, Loose(480, 1920, 7)); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x02, 0x00, 0xE0, 0x01, 0x80, 0x07}));
    // The object starts with a grace offset of -4 so that the check can see that reading leaves it
    // alone. Code that reads into a used object therefore carries the old offset along.
    CLocation loc(9, Loose(1, 1920, -4));
    Load({0xFE, 0xFF, 0x1E, 0x00, 0x80, 0x07}, [&](CArchive& ar) { ar >> loc; });
    EXPECT_EQ(loc.m_nMeasure, -2);
    EXPECT_EQ(loc.m_offset.m_nNumerator, 30);
    EXPECT_EQ(loc.m_offset.m_nDenominator, 1920);
    EXPECT_EQ(loc.m_offset.m_nGrace, -4) << "the reading object's grace offset stays";
}

// ---- Metric operations ----

TEST(MetricOperations, SplitByBeatAndPulse) {
    struct Case {
        METER meter;
        int ticks, beat, pulse, rest;
    };
    // The rows follow the meter's own beat and pulse. In 6/8 they are 720 and 240 ticks, so 1000 =
    // 720 + 240 + 40; in 4/4 they are 960 and 480, so 1500 = 960 + 480 + 60. In 2+2+3 over 8 the
    // beat is a single eighth, so 500 is two beats and 20 ticks.
    const Case cases[] = {
        {k68, 1000, 1, 1, 40}, {k68, 719, 0, 2, 239}, {k44, 1500, 1, 1, 60},
        {k223, 500, 2, 0, 20}, {k44, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so an output that was not written would show up as a mismatch.
        int beat = -1, pulse = -1, rest = -1;
        TIMEVALUE(c.ticks).SplitByBeatAndPulse(beat, pulse, rest, c.meter);
        EXPECT_EQ(beat, c.beat) << c.ticks;
        EXPECT_EQ(pulse, c.pulse) << c.ticks;
        EXPECT_EQ(rest, c.rest) << c.ticks;
    }
    int b = 0, p = 0, r = 0;
    // A loose value is refused even though 1/3 is a whole 640 ticks; the caller has to normalise
    // it first.
    EXPECT_TRUE(FailsIn([&] { Loose(1, 3).SplitByBeatAndPulse(b, p, r, k44); }, "Slice"));
}

TEST(MetricOperations, CompareMetricStrength) {
    // The result is the strength of a against b: 1 stronger, -1 weaker, 0 no difference. Swapping
    // the operands does not always flip the sign, as the two downbeat rows show. For the bit rows,
    // 240 and 120 ticks are 16 and 8 notes of 1/128, and the higher lowest set bit wins; 600 is 40
    // of them, whose lowest bit is also 8.
    struct Case {
        int a, b;
        int want;
        const char* rule;
    };
    // 4/4: beat 960, pulse 480.
    const Case cases[] = {
        {480, 0, -1, "the other is the downbeat"},
        {0, 480, 0, "this one is the downbeat: 0, not 1"},
        {480, 480, 0, "equal"},
        {960, 480, 1, "on the beat against off the beat"},
        {480, 960, -1, "off the beat against on the beat"},
        {480, 1440, 0, "both off the beat"},
        {240, 480, -1, "a remainder against none"},
        {480, 240, 1, "none against a remainder"},
        {240, 120, 1, "the coarser 1/256 bit"},
        {120, 240, -1, "the finer 1/256 bit"},
        {120, 600, 0, "the same lowest bit"},
        {100, 240, -1, "off the 1/128 grid against on it"},
        {100, 110, 0, "both off the 1/128 grid"},
        {240, 100, 1, "on the 1/128 grid against off it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TIMEVALUE(c.a).CompareMetricStrength(TIMEVALUE(c.b), k44), c.want) << c.rule;
    }
    EXPECT_TRUE(FailsIn([] { (void)QV::g_tvMeasureStart.CompareMetricStrength(TIMEVALUE(0), k44); },
                        "Slice"));
}

TEST(MetricOperations, AlignedToDivision) {
    struct Case {
        METER meter;
        int ticks, length;
        bool want;
    };
    // A length shorter than the pulse must divide it: 80 goes into the 240 of 6/8 and 160 does
    // not. The position must then be a multiple of the length. A position at the measure length is
    // not aligned, and neither is a length of zero at 100 ticks.
    const Case cases[] = {
        {k68, 480, 240, true},                           // an eighth at 480 in 6/8
        {k68, 240, 480, false},                          // a quarter at 240
        {k68, 0, 480, true},                             // zero is always aligned
        {k68, 1440, 240, false},                         // at the measure length
        {k68, 720, 720, true},                           // a dotted quarter on the beat
        {k68, 240, 720, false},  {k68, 160, 80, true},   // triplet sixteenths inside the pulse
        {k68, 100, 80, false},   {k68, 240, 160, false}, // 160 does not divide the pulse
        {k44, 960, 960, true},   {k44, 480, 960, false},
        {k44, 1440, 480, true},  {k44, 100, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TIMEVALUE(c.ticks).IsAlignedToDivision(c.length, c.meter), c.want)
            << c.ticks << " length " << c.length;
    }
    // Sentinels simply give false here, whereas CompareMetricStrength fails the assertion on them.
    EXPECT_FALSE(QV::g_tvMeasureStart.IsAlignedToDivision(480, k44));
    EXPECT_FALSE(QV::g_tvMeasureEnd.IsAlignedToDivision(480, k44));
}

TEST(MetricOperations, MetricallyAligned) {
    struct Case {
        METER meter;
        TIMEVALUE at;
        int length;
        bool want;
    };
    // This predicate is not interchangeable with IsAlignedToDivision: 720 at zero in 6/8 is
    // refused here, while the other accepts zero for the lengths tried. The note must also end
    // within the measure, and 1680 + 480 = 2160 runs past 1920.
    const Case cases[] = {
        {k44, TIMEVALUE(480), 480, true},   {k44, TIMEVALUE(500), 480, false},
        {k44, TIMEVALUE(720), 240, true},   {k44, TIMEVALUE(320), 160, false},
        {k44, TIMEVALUE(960), 960, true},   {k44, TIMEVALUE(480), 960, false},
        {k44, TIMEVALUE(1680), 480, false}, // does not fit in the measure
        {k68, TIMEVALUE(0), 720, false},    // above the pulse in x/8
        {k44, Loose(1, 4), 480, true},      // normalised first
    };
    // The two middle arguments are the same for every row, so the rows differ only in position,
    // length and meter.
    for (const Case& c : cases) {
        EXPECT_EQ(c.at.IsMetricallyAligned(c.length, 7, 9, c.meter), c.want)
            << c.at.m_nNumerator << "/" << c.at.m_nDenominator << " length " << c.length;
    }
}

TEST(MetricOperations, LocateInMeterGroup) {
    // A position on a boundary belongs to the group that ends there: 480 is offset 480 in the
    // first group, not offset 0 in the second. Only zero counts as the start of a group. So 1680,
    // the end of the measure, is still found in the last one.
    struct Case {
        int ticks;
        bool found;
        int offset, start, length;
    };
    // 2+2+3 over 8: groups of 480, 480 and 720 ticks.
    const Case cases[] = {
        {0, true, 0, 0, 480},       {480, true, 480, 0, 480},    {500, true, 20, 480, 480},
        {1000, true, 40, 960, 720}, {1680, true, 720, 960, 720}, {1700, false, 20, 1680, 0},
    };
    for (const Case& c : cases) {
        TIMEVALUE offset;
        int start = -1, length = -1;
        EXPECT_EQ(TIMEVALUE(c.ticks).LocateInMeterGroup(offset, k223, start, length), c.found)
            << c.ticks;
        // The outputs are checked even when nothing was found, because they are still written:
        // 1700 reports 20 ticks past the end at 1680, with a group length of zero.
        EXPECT_EQ(offset.GetTicks(), c.offset) << c.ticks;
        EXPECT_EQ(start, c.start) << c.ticks;
        EXPECT_EQ(length, c.length) << c.ticks;
    }
}

TEST(MetricOperations, MetricLevelCode) {
    struct Case {
        int ticks, a, b, n;
        int want;
    };
    // The codes fall into bands, so a coarser grid outranks a finer one. On grid a the rows give
    // 64 times one plus the even halvings of the quotient: 960 / 480 = 2 halves once, giving 128,
    // and 3840 / 480 = 8 halves three times, giving 256. Grid b gives 32, multiples of 15 count up
    // from 16, and other multiples of 5 from 8.
    const Case cases[] = {
        {0, 480, 240, 4, 448},                             // zero
        {480, 480, 240, 3, 64},                            // on the grid a, odd count
        {960, 480, 240, 4, 128},                           // two halvings
        {1440, 480, 240, 4, 64},                           // an odd quotient
        {3840, 480, 240, 16, 256}, {240, 480, 240, 4, 32}, // on the grid b
        {120, 480, 240, 4, 19},                            // 120 = 15 * 8: three halvings from 16
        {80, 480, 240, 4, 9},                              // a triplet value: from 8
        {7, 480, 240, 4, 0},                               // not a multiple of 5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TIMEVALUE(c.ticks).GetMetricLevelCode(TIMEVALUE(c.a), TIMEVALUE(c.b), c.n),
                  c.want)
            << c.ticks;
    }
}

TEST(MetricOperations, IsStrongerThan) {
    struct Case {
        METER meter;
        int a, b;
        bool want;
    };
    // Positions are compared in units of 15 ticks, from the lowest bit up to the first difference.
    // 960 and 480 are 64 and 32, which first differ at bit 5, where only b has the bit set, so a
    // is stronger. As in LocateInMeterGroup, a position on a group's end still belongs to that
    // group.
    const Case cases[] = {
        {k44, 960, 480, true},  // 64 against 32 sixty-fourths: differ at bit 5
        {k44, 480, 960, false}, // b is a plus one at that level
        {k44, 0, 480, false},
        {k44, 480, 480, false}, // b runs out of bits first
        {k44, 0, 1920, false},  // the barline belongs to the first group
        {k44, 0, 3840, true},   // beyond the group: only true when b = a + 1 there
        {k44, 0, 2400, false},
        {k223, 0, 1200, false}, // b in a later group of a several-group meter
        {k223, 1700, 0, false}, // a past the last group
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TIMEVALUE::IsStrongerThan(c.meter, TIMEVALUE(c.a), TIMEVALUE(c.b)), c.want)
            << c.a << " vs " << c.b;
    }
}

TEST(MetricOperations, AlignmentUnit) {
    TIMEVALUE unit;
    // The length is split into the given number of parts and the unit is halved until the distance
    // from the start is a multiple of it: 1920 / 4 = 480 does not divide 720, but 240 does.
    TIMEVALUE(720).GetAlignmentUnit(unit, TIMEVALUE(0), TIMEVALUE(1920), 4);
    EXPECT_EQ(unit.GetTicks(), 240);
    // The position is measured from the start and not from zero: 1440 - 480 = 960 is twice 480, so
    // no halving is needed. The last argument need not be a power of two, and 3 gives a unit of
    // 640.
    TIMEVALUE(1440).GetAlignmentUnit(unit, TIMEVALUE(480), TIMEVALUE(1920), 4);
    EXPECT_EQ(unit.GetTicks(), 480);
    TIMEVALUE(640).GetAlignmentUnit(unit, TIMEVALUE(0), TIMEVALUE(1920), 3);
    EXPECT_EQ(unit.GetTicks(), 640);
    // Halving below a 1/128 note leaves the grid.
    EXPECT_TRUE(FailsIn(
        [&] { TIMEVALUE(100).GetAlignmentUnit(unit, TIMEVALUE(0), TIMEVALUE(1920), 4); }, "Slice"));
}
