// TIMEVALUE: normalisation, order, arithmetic, conversions and the metric operations on
// a meter's beat grid; and the meter's beat and pulse lengths.
//
// Products of two 32-bit fields are formed in 64 bits, so cross multiplication and the
// sums of fractions cannot overflow; a result that leaves 32 bits wraps as the stored
// field would.
#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/Utility.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace QV {

namespace {

using i64 = std::int64_t;

// Wrapping is modulo 2^32: 2147483648 comes back as -2147483648.
int NarrowToInt(i64 v) {
    return static_cast<int>(static_cast<std::int32_t>(v));
}

// A double truncated toward zero into the int range.
int TruncateToInt(double v) {
    // NaN fails both range tests below and would reach the cast. Converting NaN or an out-of-range
    // double to int is undefined, so each of these cases returns before the cast.
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves 0: 8 & 7 is 0, 6 & 5 is
// 4. Zero and negative values are ruled out first.
bool IsPowerOfTwoInt(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// The comparison operators, one per step of the order.
enum class Op { Less, LessEqual, Greater, GreaterEqual };

template <class T> bool Apply(Op op, T a, T b) {
    switch (op) {
    case Op::Less:
        return a < b;
    case Op::LessEqual:
        return a <= b;
    case Op::Greater:
        return a > b;
    case Op::GreaterEqual:
        return a >= b;
    }
    return false;
}

// Where a lies against b when only one of them is a sentinel: true for "before".
bool ResultForBefore(Op op) {
    return op == Op::Less || op == Op::LessEqual;
}

// Sentinels are settled first because their fields are not an ordinary fraction: measure start
// lies before every ordinary time, measure end after it. Two sentinels of the same kind are
// ordered by denominator.
bool Compare(const TIMEVALUE& a, const TIMEVALUE& b, Op op) {
    if (a.IsMeasureStartSentinel()) {
        if (b.IsMeasureStartSentinel()) {
            return Apply(op, a.m_nDenominator, b.m_nDenominator);
        }
        return ResultForBefore(op);
    }
    if (a.IsMeasureEndSentinel()) {
        if (b.IsMeasureEndSentinel()) {
            return Apply(op, a.m_nDenominator, b.m_nDenominator);
        }
        return !ResultForBefore(op);
    }
    if (b.IsMeasureStartSentinel()) {
        return !ResultForBefore(op);
    }
    if (b.IsMeasureEndSentinel()) {
        return ResultForBefore(op);
    }
    // Cross multiplication avoids rounding: 1/3 against 480/1920 compares 1920 * 1 with 3 * 480,
    // so 1/3 is greater. It relies on both denominators being positive, since a negative one would
    // reverse the order.
    if (a.m_nDenominator != b.m_nDenominator) {
        return Apply(op, static_cast<i64>(b.m_nDenominator) * a.m_nNumerator,
                     static_cast<i64>(a.m_nDenominator) * b.m_nNumerator);
    }
    if (a.m_nNumerator != b.m_nNumerator) {
        return Apply(op, a.m_nNumerator, b.m_nNumerator);
    }
    // Grace offsets only break ties between times whose numerator and denominator both match.
    return Apply(op, a.m_nGrace, b.m_nGrace);
}

// Brings numerator and denominator to the denominator 1920 when the reduced fraction
// allows it. False when it does not (the denominator does not divide 1920).
bool ScaleToWhole(i64& num, i64& den) {
    // A negative denominator that divides 1920 hands its sign to the numerator: 1/-4 becomes
    // -480/1920. On failure both arguments stay untouched, so the caller can reduce them and try
    // again.
    if (den != 0 && TIMEVALUE::kWhole % den == 0) {
        num *= TIMEVALUE::kWhole / den;
        den = TIMEVALUE::kWhole;
        return true;
    }
    return false;
}

// Stores num / den in lowest terms over 1920. A reduced denominator that does not divide
// 1920 leaves the grid: the engine's assertion fails.
void StoreReduced(TIMEVALUE& tv, i64 num, i64 den) {
    QV_ASSERT(den != 0);
    const i64 g = GreatestCommonDivisor(num, den);
    num /= g;
    den /= g;
    while (num == 2147483647 || den == 2147483647) {
        num /= 2;
        den /= 2;
    }
    // Halving a denominator of 1 in the loop above leaves 0, which ScaleToWhole would refuse.
    if (den == 0) {
        den = TIMEVALUE::kWhole;
    }
    const bool bOnGrid = ScaleToWhole(num, den);
    QV_ASSERT(bOnGrid);
    tv.m_nNumerator = NarrowToInt(num);
    tv.m_nDenominator = TIMEVALUE::kWhole;
}

// Sum or difference of two ordinary values (the left operand's grace offset is kept).
void AddFraction(TIMEVALUE& a, const TIMEVALUE& b, int sign) {
    // Both operands already count ticks, so the numerators add directly and no reduction is
    // needed.
    if (a.m_nDenominator == TIMEVALUE::kWhole && b.m_nDenominator == TIMEVALUE::kWhole) {
        a.m_nNumerator =
            NarrowToInt(static_cast<i64>(a.m_nNumerator) + sign * static_cast<i64>(b.m_nNumerator));
        return;
    }
    // The general sum goes over the product of the denominators: 1/3 + 1/6 is (6 + 3)/18, reduced
    // to 1/2 and stored as 960/1920.
    StoreReduced(a,
                 static_cast<i64>(a.m_nNumerator) * b.m_nDenominator +
                     sign * static_cast<i64>(b.m_nNumerator) * a.m_nDenominator,
                 static_cast<i64>(a.m_nDenominator) * b.m_nDenominator);
}

int Ticks(const TIMEVALUE& tv) {
    return tv.GetTicksFast();
}

// Bit by bit from the lowest: the first bit set in only one of two counts of 1/128 notes.
// The callback gets the counts shifted to that bit; false when b runs out of bits first.
template <class F> bool CompareBits(int ca, int cb, F atDifference) {
    // Both counts move right together, so the bits below the first difference are equal and drop
    // out. Counts 4 and 6 agree in bit 0 and differ in bit 1, and the callback gets 2 and 3. Equal
    // counts end with false once sb reaches 0.
    for (int bit = 0; bit < 31; ++bit) {
        const int sa = ca >> bit;
        const int sb = cb >> bit;
        if (sb == 0) {
            return false;
        }
        if ((sa & 1) != (sb & 1)) {
            return atDifference(sa, sb);
        }
    }
    return false;
}

} // namespace

// A tick is 1/1920 of a whole note, so the measure length in ticks serves directly as the
// numerator.
TIMEVALUE::TIMEVALUE(const METER& meter) : m_nNumerator(meter.GetLengthTicks()) {}

void TIMEVALUE::Set(int numerator, int denominator, int grace, bool bNormalise) {
    *this = TIMEVALUE(numerator, denominator, grace, bNormalise);
}

void TIMEVALUE::SetFromMeter(const METER& meter) {
    *this = TIMEVALUE(meter);
}

// A 1/128 note is 1920 / 128 = 15 ticks. Zero passes; sentinels and times off the 1920 grid do
// not.
bool TIMEVALUE::IsWhole128ths() const {
    return IsOrdinary() && m_nDenominator == kWhole && m_nNumerator % 15 == 0;
}

// The strict form accepts only denominator 1920 or a sentinel. The loose form also takes any
// fraction in lowest terms; -1 is allowed because the divisor may come back with a sign.
bool TIMEVALUE::IsNormalised(bool bStrict) const {
    if (m_nDenominator == kWhole || !IsOrdinary()) {
        return true;
    }
    if (bStrict) {
        return false;
    }
    const int g = GreatestCommonDivisor(m_nNumerator, m_nDenominator);
    return g == 1 || g == -1;
}

// The divisor comes first in the argument list. Sentinels stay as they are and the grace offset is
// carried over unscaled. For 480/1920, divisor 3 and multiplier 2 give 960/5760, reduced to 1/6
// before Set.
void TIMEVALUE::Scale(int nDivisor, int nMultiplier) {
    if (!IsOrdinary()) {
        return;
    }
    i64 n = static_cast<i64>(m_nNumerator) * nMultiplier;
    i64 d = static_cast<i64>(m_nDenominator) * nDivisor;
    // Reducing before the casts lets a result fit in 32 bits even when the products do not. The
    // test g > 1 also skips the division when both products are 0 and the divisor is 0.
    const i64 g = std::gcd(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    Set(static_cast<int>(n), static_cast<int>(d), m_nGrace, true);
}

void TIMEVALUE::Normalise() {
    if (m_nDenominator == kWhole || !IsOrdinary()) {
        return;
    }
    QV_ASSERT(m_nDenominator != 0);
    i64 num = m_nNumerator;
    i64 den = m_nDenominator;
    // Scaling is tried before reducing, which spares the divisor search for denominators such as 6
    // or 64. 3/9 fails here, reduces to 1/3 and then becomes 640/1920.
    if (ScaleToWhole(num, den)) {
        m_nNumerator = NarrowToInt(num);
        m_nDenominator = kWhole;
        QV_ASSERT(IsNormalised(true));
        return;
    }
    const i64 g = GreatestCommonDivisor(num, den);
    num /= g;
    den /= g;
    if (ScaleToWhole(num, den)) {
        m_nNumerator = NarrowToInt(num);
        m_nDenominator = kWhole;
    } else {
        // A fraction such as 1/7 has no whole number of ticks; it is kept in lowest terms and the
        // strict assertion below fails for it.
        m_nNumerator = NarrowToInt(num);
        m_nDenominator = NarrowToInt(den);
    }
    QV_ASSERT(IsNormalised(true));
}

// Fields are compared one by one without cross multiplication, so equal times must be held in the
// same form, and a different grace offset makes them unequal.
bool TIMEVALUE::operator==(const TIMEVALUE& other) const {
    QV_ASSERT(IsNormalised(false) && other.IsNormalised(false));
    return m_nNumerator == other.m_nNumerator && m_nDenominator == other.m_nDenominator &&
           m_nGrace == other.m_nGrace;
}

bool TIMEVALUE::operator<(const TIMEVALUE& other) const {
    QV_ASSERT(IsNormalised(false) && other.IsNormalised(false));
    return Compare(*this, other, Op::Less);
}

bool TIMEVALUE::operator<=(const TIMEVALUE& other) const {
    QV_ASSERT(IsNormalised(false) && other.IsNormalised(false));
    return Compare(*this, other, Op::LessEqual);
}

bool TIMEVALUE::operator>(const TIMEVALUE& other) const {
    QV_ASSERT(IsNormalised(false) && other.IsNormalised(false));
    return Compare(*this, other, Op::Greater);
}

bool TIMEVALUE::operator>=(const TIMEVALUE& other) const {
    QV_ASSERT(IsNormalised(false) && other.IsNormalised(false));
    return Compare(*this, other, Op::GreaterEqual);
}

TIMEVALUE& TIMEVALUE::operator+=(const TIMEVALUE& other) {
    QV_ASSERT(IsOrdinary() && other.IsOrdinary());
    AddFraction(*this, other, 1);
    return *this;
}

TIMEVALUE& TIMEVALUE::operator-=(const TIMEVALUE& other) {
    QV_ASSERT(IsOrdinary() && other.IsOrdinary());
    AddFraction(*this, other, -1);
    return *this;
}

// Only the numerator is multiplied; the grace offset keeps its value. Normalise returns at once
// when the denominator is already 1920.
TIMEVALUE& TIMEVALUE::operator*=(int factor) {
    QV_ASSERT(IsOrdinary());
    m_nNumerator = NarrowToInt(static_cast<i64>(m_nNumerator) * factor);
    Normalise();
    return *this;
}

TIMEVALUE& TIMEVALUE::operator/=(int divisor) {
    QV_ASSERT(IsOrdinary());
    QV_ASSERT(divisor != 0);
    // An exact quotient keeps the denominator. Otherwise the divisor goes into the denominator:
    // 1/4 by 2 is 1/8, stored as 240/1920. A value already over 1920 whose ticks do not divide
    // evenly has no place on the grid, so 5/1920 by 2 fails the assertion in StoreReduced.
    if (static_cast<i64>(m_nNumerator) % divisor == 0) {
        m_nNumerator = NarrowToInt(static_cast<i64>(m_nNumerator) / divisor);
        return *this;
    }
    StoreReduced(*this, m_nNumerator, static_cast<i64>(m_nDenominator) * divisor);
    return *this;
}

// Counts how many whole times the other value fits, truncated toward zero: 1440 ticks by 960 gives
// 1. Grace offsets play no part.
int TIMEVALUE::DivideBy(const TIMEVALUE& other) const {
    QV_ASSERT(IsOrdinary() && other.IsOrdinary());
    QV_ASSERT(!other.IsZero());
    const i64 num = static_cast<i64>(other.m_nDenominator) * m_nNumerator;
    const i64 den = static_cast<i64>(m_nDenominator) * other.m_nNumerator;
    QV_ASSERT(den != 0);
    return NarrowToInt(num / den);
}

TIMEVALUE& TIMEVALUE::operator%=(const TIMEVALUE& other) {
    const int q = DivideBy(other);
    // A quotient below 1 leaves the value alone, so a negative time taken modulo a positive one
    // stays negative. 1440 % 960 subtracts 960 once and leaves 480.
    if (q >= 1) {
        *this -= other * q;
    }
    return *this;
}

TIMEVALUE TIMEVALUE::operator+(int ticks) const {
    return *this + TIMEVALUE(ticks);
}

TIMEVALUE TIMEVALUE::operator-(int ticks) const {
    return *this - TIMEVALUE(ticks);
}

TIMEVALUE operator+(const TIMEVALUE& a, const TIMEVALUE& b) {
    TIMEVALUE r = a;
    r += b;
    return r;
}

TIMEVALUE operator-(const TIMEVALUE& a, const TIMEVALUE& b) {
    TIMEVALUE r = a;
    r -= b;
    return r;
}

TIMEVALUE operator*(const TIMEVALUE& a, int factor) {
    TIMEVALUE r = a;
    r *= factor;
    return r;
}

TIMEVALUE operator/(const TIMEVALUE& a, int divisor) {
    TIMEVALUE r = a;
    r /= divisor;
    return r;
}

TIMEVALUE operator%(const TIMEVALUE& a, const TIMEVALUE& b) {
    TIMEVALUE r = a;
    r %= b;
    return r;
}

int TIMEVALUE::GetTicks() const {
    QV_ASSERT(m_nDenominator != 0);
    // Times off the grid are truncated toward zero: 1/7 gives 274.
    return NarrowToInt(static_cast<i64>(m_nNumerator) * kWhole / m_nDenominator);
}

double TIMEVALUE::ToDouble() const {
    QV_ASSERT(IsOrdinary());
    QV_ASSERT(m_nDenominator != 0);
    return static_cast<double>(m_nNumerator) / m_nDenominator;
}

double TIMEVALUE::DifferenceAsDouble(const TIMEVALUE& other) const {
    return ToDouble() - other.ToDouble();
}

int TIMEVALUE::Interpolate(int y0, const TIMEVALUE& t0, int y1, const TIMEVALUE& t1) const {
    // Only rising values are accepted here; InterpolateBetween also takes falling ones. Times
    // outside t0 .. t1 extrapolate along the same line.
    QV_ASSERT(y1 > y0);
    const double range = t1.DifferenceAsDouble(t0);
    return TruncateToInt(y0 + DifferenceAsDouble(t0) * (static_cast<double>(y1) - y0) / range);
}

int TIMEVALUE::InterpolateBetween(const TIMEVALUE& t0, int y0, const TIMEVALUE& t1, int y1) const {
    // With one common denominator the scale cancels out and integers suffice. The change is
    // truncated before it is added: from 10 down to 0, a third of the way gives 10 + (-10 / 3) =
    // 7.
    if (m_nDenominator == t0.m_nDenominator && m_nDenominator == t1.m_nDenominator) {
        const i64 range = static_cast<i64>(t1.m_nNumerator) - t0.m_nNumerator;
        QV_ASSERT(range != 0);
        const i64 product =
            (static_cast<i64>(m_nNumerator) - t0.m_nNumerator) * (static_cast<i64>(y1) - y0);
        return NarrowToInt(y0 + product / range);
    }
    // Here the finished sum is truncated instead, so the same third of the way from 10 to 0 gives
    // 6.
    const double range = t1.DifferenceAsDouble(t0);
    QV_ASSERT(range != 0.0);
    return TruncateToInt(y0 + DifferenceAsDouble(t0) * (static_cast<double>(y1) - y0) / range);
}

// ---- Metric operations ----

void TIMEVALUE::SplitByBeatAndPulse(int& beatIndex, int& pulseIndex, int& remainder,
                                    const METER& meter) const {
    int beat = 0;
    int pulse = 0;
    meter.GetBeatAndPulseTicks(beat, pulse);
    SplitByBeatAndPulse(beatIndex, pulseIndex, remainder, beat, pulse);
}

void TIMEVALUE::SplitByBeatAndPulse(int& beatIndex, int& pulseIndex, int& remainder, int beatTicks,
                                    int pulseTicks) const {
    // The numerator is read as ticks below, hence the strict check. The pulse index counts within
    // the beat: tick 1000 in 6/8 (beat 720, pulse 240) is beat 1, pulse 1, remainder 40.
    QV_ASSERT(IsOrdinary());
    QV_ASSERT(IsNormalised(true));
    QV_ASSERT(beatTicks > 0 && pulseTicks > 0);
    const int ticks = m_nNumerator;
    beatIndex = ticks / beatTicks;
    const int rest = ticks - beatIndex * beatTicks;
    pulseIndex = rest / pulseTicks;
    remainder = rest % pulseTicks;
}

// Once the measure start is dealt with, 1 means this time falls on the coarser level, -1 that the
// other does, and 0 that they tie. Beat numbers are not weighed, so two beat starts tie.
int TIMEVALUE::CompareMetricStrength(const TIMEVALUE& other, const METER& meter) const {
    QV_ASSERT(IsOrdinary() && other.IsOrdinary());
    if (*this == other) {
        return 0;
    }
    if (other.IsZero()) {
        return -1;
    }
    if (IsZero()) {
        return 0;
    }
    int beat1 = 0, pulse1 = 0, rem1 = 0;
    int beat2 = 0, pulse2 = 0, rem2 = 0;
    SplitByBeatAndPulse(beat1, pulse1, rem1, meter);
    other.SplitByBeatAndPulse(beat2, pulse2, rem2, meter);
    if (rem2 != 0) {
        if (rem1 == 0) {
            return 1;
        }
        // Remainders off the 1/128 grid rank below those on it and tie with each other.
        if (rem1 % 15 != 0) {
            return rem2 % 15 != 0 ? 0 : -1;
        }
        if (rem2 % 15 != 0) {
            return 1;
        }
        // The remainders in 1/256 notes.
        const int c1 = rem1 * 2 / 15;
        const int c2 = rem2 * 2 / 15;
        // The lowest set bit shows the finest note value a remainder needs, and the finer one is
        // weaker. Remainders 60 and 120 become 8 and 16; bit 3 is set only in the first, so the
        // answer is -1.
        for (int bit = 0; bit < 6; ++bit) {
            const int mask = 1 << bit;
            if (c1 & mask) {
                return (c2 & mask) ? 0 : -1;
            }
            if (c2 & mask) {
                return 1;
            }
        }
        return 0;
    }
    if (rem1 != 0) {
        return -1;
    }
    // Both times lie on a pulse from here on; pulse 0, the start of a beat, outranks the other
    // pulses.
    if (pulse1 != 0) {
        return pulse2 != 0 ? 0 : -1;
    }
    if (pulse2 != 0) {
        return 1;
    }
    return 0;
}

// Tests whether the time is a multiple of the length, counted from the pulse, the beat or the
// measure start depending on how long the length is. The measure start always passes; the measure
// end and later times fail.
bool TIMEVALUE::IsAlignedToDivision(int length, const METER& meter) const {
    if (IsZero()) {
        return true;
    }
    if (*this >= meter.GetLength()) {
        return false;
    }
    QV_ASSERT(IsNormalised(true));
    if (m_nDenominator != kWhole || length <= 0) {
        return false;
    }
    int beat = 0;
    int pulse = 0;
    meter.GetBeatAndPulseTicks(beat, pulse);
    const int ticks = m_nNumerator;
    // In 6/8 (beat 720, pulse 240) a length of 120 fits at tick 840, and 480 fits at tick 1200,
    // which is 480 into its beat. A length of 360 fails everywhere but at 0, as it is not a whole
    // number of pulses.
    if (length < beat) {
        const int r = ticks % beat;
        if (length < pulse) {
            return pulse % length == 0 && (r % pulse) % length == 0;
        }
        return length % pulse == 0 && r % length == 0;
    }
    return length % beat == 0 && ticks % length == 0;
}

// Stricter than IsAlignedToDivision: the whole length must fit in the measure, and a length below
// the pulse must be the pulse halved some number of times. In 4/4 (pulse 480) 120 qualifies and
// 160 does not.
bool TIMEVALUE::IsMetricallyAligned(int length, int /*unused1*/, int /*unused2*/,
                                    const METER& meter) const {
    TIMEVALUE t = *this;
    t.Normalise();
    if (t.m_nDenominator != kWhole || length <= 0) {
        return false;
    }
    const int ticks = t.m_nNumerator;
    if (static_cast<i64>(ticks) + length > meter.GetLengthTicks()) {
        return false;
    }
    int beat = 0;
    int pulse = 0;
    meter.GetBeatAndPulseTicks(beat, pulse);
    if (length == pulse) {
        return ticks % pulse == 0;
    }
    if (length < pulse) {
        return pulse % length == 0 && IsPowerOfTwoInt(pulse / length) &&
               (ticks % pulse) % length == 0;
    }
    // Above the pulse, only whole beats in meters with a denominator below 5 qualify. In 4/4 a
    // length of 960 fits at tick 960 but not at 480.
    return meter.m_denominator < 5 && length % beat == 0 && ticks % length == 0;
}

bool TIMEVALUE::LocateInMeterGroup(TIMEVALUE& offsetInGroup, const METER& meter, int& groupStart,
                                   int& groupLength) const {
    const int unit = meter.GetBeatUnitTicks();
    TIMEVALUE rest = *this;
    int start = 0;
    for (int i = 0; i < 5 && meter.m_groups[i] != 0; ++i) {
        const int length = meter.m_groups[i] * unit;
        // A time exactly on a boundary belongs to the group that ends there. In 2+3 over 8, tick
        // 480 gives offset 480 in the group at 0, while tick 600 gives offset 120 in the group at
        // 480.
        if (!(rest > TIMEVALUE(length))) {
            offsetInGroup = rest;
            groupStart = start;
            groupLength = length;
            return true;
        }
        start += length;
        rest -= TIMEVALUE(length);
    }
    // Past the last group the outputs are still set: the excess, the summed length of the groups,
    // and a group length of 0.
    offsetInGroup = rest;
    groupStart = start;
    groupLength = 0;
    return false;
}

// The result packs levels so that a coarser position gets a larger code: 448 for zero, multiples
// of 64 for multiples of a, 32 for multiples of b, and smaller codes for finer positions.
int TIMEVALUE::GetMetricLevelCode(const TIMEVALUE& a, const TIMEVALUE& b, int n) const {
    if (IsZero()) {
        return 448;
    }
    TIMEVALUE t = *this;
    // The quotient must be taken before the remainder overwrites t.
    int q = t.DivideBy(a);
    t %= a;
    if (t.IsZero()) {
        if (n % 2 != 0) {
            return 64;
        }
        int k = 1;
        // Each halving that q allows raises the level, as long as n can be halved with it. With q
        // = 2 and n = 4 one halving gives k = 2 and code 128.
        while (q % 2 == 0 && q != 0) {
            q /= 2;
            n /= 2;
            ++k;
            if (n % 2 != 0) {
                break;
            }
        }
        return (k % 8) * 64;
    }
    t %= b;
    if (t.IsZero()) {
        return 32;
    }
    if (t.m_nDenominator != kWhole) {
        return 0;
    }
    const int num = t.m_nNumerator;
    if (num % 5 != 0) {
        return 0;
    }
    const int r = num % 3;
    int w = num - r;
    int code = r != 0 ? 8 : 16;
    // The low three bits count the halvings, and the mask keeps a carry out of the 8 and 16 flags.
    // For 120 ticks, 120 halves to 60, 30 and 15, giving 16 + 3 = 19.
    while (w != 0 && w % 2 == 0) {
        w /= 2;
        code = (code & ~7) | ((code + 1) & 7);
    }
    return code;
}

bool TIMEVALUE::IsStrongerThan(const METER& meter, const TIMEVALUE& a, const TIMEVALUE& b) {
    const int unit = meter.GetBeatUnitTicks();
    TIMEVALUE restA = a;
    TIMEVALUE restB = b;
    int i = 0;
    int length = 0;
    // Both times shed the same groups, so they stay measured from the start of the group that
    // holds a. As in LocateInMeterGroup, a boundary belongs to the earlier group.
    for (;; ++i) {
        if (i >= 5 || meter.m_groups[i] == 0) {
            return false;
        }
        length = meter.m_groups[i] * unit;
        if (!(restA > TIMEVALUE(length))) {
            break;
        }
        restA -= TIMEVALUE(length);
        restB -= TIMEVALUE(length);
    }
    if (!(restB > TIMEVALUE(length))) {
        // Inside one group the answer is true unless the shifted counts are neighbours at the
        // first differing bit: counts 1 and 4 give true, 4 and 5 give false.
        return CompareBits(Ticks(restA) / 15, Ticks(restB) / 15,
                           [](int sa, int sb) { return sb != sa + 1; });
    }
    // With b beyond the group, only a single power-of-two group with a at 0 goes on. The
    // comparison against 0 then holds only when b's count of 1/128 notes is a power of two.
    if (meter.GetGroupCount() != 1 || !IsPowerOfTwoInt(meter.m_groups[0]) || !restA.IsZero()) {
        return false;
    }
    return CompareBits(Ticks(a) / 15, Ticks(b) / 15, [](int sa, int sb) { return sb == sa + 1; });
}

void TIMEVALUE::GetAlignmentUnit(TIMEVALUE& result, const TIMEVALUE& origin, const TIMEVALUE& span,
                                 int n) const {
    // Starts with the n-th part of the span and halves it until the offset is a multiple. Offset
    // 360 in a span of 1920 with n = 4 tries 480, 240 and 120, and answers 120. At or before the
    // origin the first step stands.
    TIMEVALUE step = span / n;
    const TIMEVALUE offset = *this - origin;
    while ((offset % step) > g_tvZero) {
        step /= 2;
    }
    result = step;
}

// ---- The meter's beat and pulse ----

void METER::GetBeatAndPulseTicks(int& beat, int& pulse) const {
    // Additive meters, and those without groups, count every denominator unit as both beat and
    // pulse.
    const int unit = GetBeatUnitTicks();
    if (GetGroupCount() != 1) {
        beat = pulse = unit;
        return;
    }
    const int n = m_groups[0];
    const int d = m_denominator;
    if (d == 4) {
        // 6/4, 9/4 and 12/4 count dotted halves; n > 3 keeps 3/4 out, which counts quarters.
        if (n % 3 == 0 && n > 3) {
            beat = 1440;
            pulse = 480;
        } else if (n == 3 || n == 2) {
            beat = pulse = 480;
        } else if (n == 1) {
            beat = pulse = 240;
        } else {
            beat = 960;
            pulse = 480;
        }
    } else if (d >= 8) {
        // 5760 / d is three denominator units, so 6/8 gives 720 and 240, and 6/16 gives 360 and
        // 120. Unlike the x/4 case, a numerator of 3 is included.
        if (n % 3 == 0) {
            beat = 5760 / d;
            pulse = beat / 3;
        } else if (n == 1 || n == 2 || n == 4) {
            beat = pulse = n * 1920 / d;
        } else {
            beat = pulse = 1920 / d;
        }
    } else if (d == 1) {
        beat = pulse = 1920;
    } else if (d == 2) {
        if (n == 1) {
            beat = pulse = 480;
        } else {
            beat = 960;
            pulse = 480;
        }
    } else {
        // Denominators 0, 3, 5, 6 and 7 end here with beat and pulse unassigned, so the callers
        // above start both at 0.
        QV_ASSERT(false);
    }
}

} // namespace QV
