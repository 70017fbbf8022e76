// Exact time values and places in the song.
//
// TIMEVALUE is a position or a duration inside a measure: a fraction of a whole note
// (numerator over denominator) plus a grace offset that orders grace notes around the
// time. The canonical denominator is 1920, so a normalised numerator is a tick count at
// 480 ticks per quarter note. Three numerator values are sentinels, not times:
//   30001  a start-of-measure position, before every time; the denominator orders the
//          start positions among themselves (5, 10, 20, 30 key signatures, 40 meters, 50, 60)
//   30002  the end-of-measure position (denominator 90), after every time
//   30003  undefined (30003 over 30003)
// Every other value is ordinary. Normalise brings an ordinary value to the denominator
// 1920; a value whose reduced denominator does not divide 1920 (a seventh of a whole
// note, say) cannot be normalised and fails the engine's assertion.
//
// CLocation is a measure index (0 = the first measure) and an offset from the start of
// that measure.
//
// Both are stored in the score file as three 16-bit words (see the archive operators).
// The metric operations judge where a time lies on a meter's beat grid; they work on
// ordinary values over 1920.
#pragma once

#include <cstdint>
#include <string>

class CArchive;

namespace QV {

struct METER;

class TIMEVALUE {
public:
    static constexpr int kWhole = 1920;          // the canonical denominator
    static constexpr int kStartSentinel = 30001; // before the first beat
    static constexpr int kEndSentinel = 30002;   // after the last beat
    static constexpr int kUndefined = 30003;     // not a time
    static constexpr int kEndOrder = 90;         // the denominator of the end position

    // Zero (0 over 1920).
    constexpr TIMEVALUE() = default;
    // The three fields; normalised when bNormalise is set.
    constexpr TIMEVALUE(int numerator, int denominator, int grace, bool bNormalise)
        : m_nNumerator(numerator), m_nDenominator(denominator), m_nGrace(grace) {
        if (bNormalise) {
            Normalise();
        }
    }
    // A tick count (over 1920, grace 0).
    constexpr explicit TIMEVALUE(int ticks) : m_nNumerator(ticks) {}
    // The length of one measure of the meter.
    explicit TIMEVALUE(const METER& meter);

    void Set(int numerator, int denominator, int grace, bool bNormalise);
    void SetZero() { *this = TIMEVALUE(); }
    void SetUndefined() { *this = TIMEVALUE(kUndefined, kUndefined, 0, false); }
    void SetFromMeter(const METER& meter);

    // Tests.
    bool IsDefined() const { return m_nNumerator != kUndefined; }
    bool IsOrdinary() const {
        return m_nNumerator != kStartSentinel && m_nNumerator != kEndSentinel &&
               m_nNumerator != kUndefined;
    }
    bool IsMeasureStartSentinel() const { return m_nNumerator == kStartSentinel; }
    bool IsMeasureEndSentinel() const { return m_nNumerator == kEndSentinel; }
    bool IsStartSentinelOfOrder(int order) const {
        return m_nNumerator == kStartSentinel && m_nDenominator == order;
    }
    bool IsZero() const { return m_nNumerator == 0; }
    // Ordinary, over 1920 and a whole number of 1/128 notes (a multiple of 15 ticks).
    bool IsWhole128ths() const;
    // Strict: over 1920 or a sentinel. Loose: also a fraction in lowest terms.
    bool IsNormalised(bool bStrict) const;

    void Normalise();
    // Stretches the time by multiplier / divisor: the numerator times the multiplier, the
    // denominator times the divisor (in 64 bits, reduced), then normalised. Sentinels and
    // the undefined time are left as they are.
    void Scale(int nDivisor, int nMultiplier);

    // Comparisons. == and != compare all three fields; IsSameTime ignores the grace
    // offset. The order puts start positions first and the end position last; between
    // ordinary values of one denominator the grace offset decides a tie.
    bool operator==(const TIMEVALUE& other) const;
    bool operator!=(const TIMEVALUE& other) const { return !(*this == other); }
    bool IsSameTime(const TIMEVALUE& other) const {
        return m_nNumerator == other.m_nNumerator && m_nDenominator == other.m_nDenominator;
    }
    // The same time without its grace offset.
    TIMEVALUE WithoutGrace() const { return TIMEVALUE(m_nNumerator, m_nDenominator, 0, false); }
    bool operator<(const TIMEVALUE& other) const;
    bool operator<=(const TIMEVALUE& other) const;
    bool operator>(const TIMEVALUE& other) const;
    bool operator>=(const TIMEVALUE& other) const;

    // Arithmetic on ordinary values; the left operand's grace offset is kept.
    TIMEVALUE& operator+=(const TIMEVALUE& other);
    TIMEVALUE& operator-=(const TIMEVALUE& other);
    TIMEVALUE& operator*=(int factor);
    TIMEVALUE& operator/=(int divisor);
    // The quotient this / other, truncated toward zero.
    int DivideBy(const TIMEVALUE& other) const;
    // The remainder by other; a value below other (or negative) is its own remainder.
    TIMEVALUE& operator%=(const TIMEVALUE& other);
    // Adds or subtracts a tick count.
    TIMEVALUE operator+(int ticks) const;
    TIMEVALUE operator-(int ticks) const;

    // Conversions. GetTicks truncates toward zero.
    int GetTicks() const;
    int GetTicksFast() const { return m_nDenominator == kWhole ? m_nNumerator : GetTicks(); }
    double ToDouble() const;
    double DifferenceAsDouble(const TIMEVALUE& other) const;
    // y0 + (this - t0) * (y1 - y0) / (t1 - t0), in doubles, truncated; y1 must exceed y0.
    int Interpolate(int y0, const TIMEVALUE& t0, int y1, const TIMEVALUE& t1) const;
    // The same expression, in integers when this, t0 and t1 share one denominator.
    int InterpolateBetween(const TIMEVALUE& t0, int y0, const TIMEVALUE& t1, int y1) const;

    // Metric operations (ordinary values over 1920, on the meter's beat and pulse).
    //
    // Beat index = ticks / beat, pulse index = rest / pulse, remainder = rest mod pulse.
    void SplitByBeatAndPulse(int& beatIndex, int& pulseIndex, int& remainder,
                             const METER& meter) const;
    void SplitByBeatAndPulse(int& beatIndex, int& pulseIndex, int& remainder, int beatTicks,
                             int pulseTicks) const;
    // 1 when this time lies on the stronger metric position, -1 when the other does, 0
    // when neither.
    int CompareMetricStrength(const TIMEVALUE& other, const METER& meter) const;
    // Whether a note of the given length may start at this time under the beat grid.
    bool IsAlignedToDivision(int length, const METER& meter) const;
    // Whether a note of the given length at this time sits on the meter's grid; the two
    // integers in the middle do not take part.
    bool IsMetricallyAligned(int length, int unused1, int unused2, const METER& meter) const;
    // The additive group of the meter that holds this time (a time on a boundary belongs
    // to the earlier group). False, with the measure length as start and a length of 0,
    // when the time lies beyond the last group.
    bool LocateInMeterGroup(TIMEVALUE& offsetInGroup, const METER& meter, int& groupStart,
                            int& groupLength) const;
    // The weight of this time for rhythm scoring, on the grid lengths a and b.
    int GetMetricLevelCode(const TIMEVALUE& a, const TIMEVALUE& b, int n) const;
    // Whether a is the stronger of two times in the meter's groups.
    static bool IsStrongerThan(const METER& meter, const TIMEVALUE& a, const TIMEVALUE& b);
    // The grid step (span / n, halved while needed) to which this time is aligned
    // relative to the origin.
    void GetAlignmentUnit(TIMEVALUE& result, const TIMEVALUE& origin, const TIMEVALUE& span,
                          int n) const;

    int m_nNumerator = 0;
    int m_nDenominator = kWhole;
    int m_nGrace = 0;
};

TIMEVALUE operator+(const TIMEVALUE& a, const TIMEVALUE& b);
TIMEVALUE operator-(const TIMEVALUE& a, const TIMEVALUE& b);
TIMEVALUE operator*(const TIMEVALUE& a, int factor);
TIMEVALUE operator/(const TIMEVALUE& a, int divisor);
TIMEVALUE operator%(const TIMEVALUE& a, const TIMEVALUE& b);

// Shared values.
inline constexpr TIMEVALUE g_tvZero{0, TIMEVALUE::kWhole, 0, false};
inline constexpr TIMEVALUE g_tvNoLimit{1073741823, TIMEVALUE::kWhole, 0, false}; // 2^30 - 1
inline constexpr TIMEVALUE g_tvMeasureStart{TIMEVALUE::kStartSentinel, 5, 0, false};
inline constexpr TIMEVALUE g_tvMeasureStart50{TIMEVALUE::kStartSentinel, 50, 0, false};
inline constexpr TIMEVALUE g_tvMeasureEnd{TIMEVALUE::kEndSentinel, TIMEVALUE::kEndOrder, 0, false};

// Three 16-bit words: numerator, denominator, grace offset (each its low 16 bits; read
// back sign-extended).
CArchive& operator<<(CArchive& ar, const TIMEVALUE& tv);
CArchive& operator>>(CArchive& ar, TIMEVALUE& tv);

class CLocation {
public:
    CLocation() = default;
    // The offset must be normalised (strict form).
    CLocation(int measure, const TIMEVALUE& offset);
    // Normalised to the meter.
    CLocation(int measure, const TIMEVALUE& offset, const METER& meter);
    // The offset built with the flag; with the flag and a meter, normalised to the meter.
    CLocation(int measure, int numerator, int denominator, bool bNormalise, const METER* meter);
    CLocation(int measure, int ticks) : m_nMeasure(measure), m_offset(ticks) {}
    explicit CLocation(int measure) : m_nMeasure(measure) {}

    // With the flag set the meter must be given, and the location is normalised to it.
    void Set(int measure, const TIMEVALUE& offset, bool bNormalise, const METER* meter);
    void SetZero() { *this = CLocation(); }

    // Moves whole measures of the meter between the offset and the measure index until
    // the offset lies in 0 .. measure length (every measure is taken to have that meter).
    void NormaliseToMeter(const METER& meter);
    void AddTicks(int ticks, const METER& meter);
    void SubtractTicks(int ticks, const METER& meter);

    // The measure index first, then the offsets.
    bool operator==(const CLocation& other) const;
    bool operator!=(const CLocation& other) const { return !(*this == other); }
    bool operator<(const CLocation& other) const;
    bool operator<=(const CLocation& other) const;
    bool operator>(const CLocation& other) const;
    bool operator>=(const CLocation& other) const;
    bool IsSameTime(const CLocation& other) const {
        return m_nMeasure == other.m_nMeasure && m_offset.IsSameTime(other.m_offset);
    }
    bool IsZero() const { return m_nMeasure == 0 && m_offset.m_nNumerator == 0; }

    // The measure index times the meter's length in ticks.
    int GetMeasureStartTicks(const METER& meter) const;

    // "measure:numerator", the measure counted from 1 when bOneBased is set.
    void Format(std::string& text, bool bOneBased) const;
    // "(measure,numerator,denominator,grace)", for traces.
    std::string GetDebugText() const;

    int m_nMeasure = 0;
    TIMEVALUE m_offset;
};

// Three 16-bit words: measure index, offset numerator, offset denominator. The grace
// offset is not stored; reading leaves it as it was.
CArchive& operator<<(CArchive& ar, const CLocation& loc);
CArchive& operator>>(CArchive& ar, CLocation& loc);

} // namespace QV
