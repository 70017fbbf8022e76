// The written rhythm of the beam and tie pass; see Beamtie.h.
#include "engine/layout/Beamtie.h"

#include "engine/layout/Layout.h"

#include "engine/engrave/Enbeam.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/engrave.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <bit>
#include <vector>

namespace QV {

// ---- The duration tables (left count, right count, dots, remainder)

namespace {

// Where a tick of the measure is written, in units. A tick on a unit is written there; one
// between units (a length no written value holds, such as a third of a beat outside a
// tuplet) at the nearest 64th, the shortest length a remainder is written with, so that the
// written lengths between such places still add up to the measure.
int WrittenUnitOfTick(int nTicks) {
    // A unit is 7.5 ticks, so a 64th of 4 units lasts 30 ticks. Thirds of a 480-tick beat show the
    // rounding: 160 goes to unit 20 and 320 to unit 44, which gives lengths of 20, 24 and 20
    // units, together the 64 of the beat.
    constexpr int kUnitsPer64th = 4;
    if (nTicks % 15 == 0) {
        return TicksToUnits(nTicks);
    }
    return kUnitsPer64th * ((2 * nTicks + 15 * kUnitsPer64th / 2) / (15 * kUnitsPer64th));
}

// The default beam groupings of 3/4 and 2/4.
constexpr METER kMeter2p2p2Over8 = METER::FromGroups(2, 2, 2, 0, 8);
constexpr METER kMeter2p2Over8 = METER::FromGroups(2, 2, 0, 0, 8);
} // namespace

// Rows are the number of whole groups covered, columns the group it starts in, written for groups
// of a quarter (64 units). Counts of 0, -1 and -2 mean quarter, half and whole. Three groups from
// the first are {-1, -1, 1, 0}, a dotted half; two from the last column write a quarter and leave
// 64.
const DURATIONRECORD g_simpleWholeGroupTable[4][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{-1, -1, 0, 0}, {-1, -1, 0, 0}, {-1, -1, 0, 0}, {0, 0, 0, 64}},
    {{-1, -1, 1, 0}, {-1, -1, 1, 0}, {-1, -1, 0, 64}, {0, 0, 0, 128}},
    {{-2, -2, 0, 0}, {-1, -1, 1, 64}, {-1, -1, 0, 128}, {0, 0, 0, 192}},
};

// The same layout for groups of three beats, written for a dotted quarter of 96 units. Two groups
// from the second are {0, 0, 1, 96}: one dotted quarter now and another as the remainder, so that
// the middle of four groups stays visible.
const DURATIONRECORD g_threePartWholeGroupTable[4][4] = {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}},
    {{-1, -1, 1, 0}, {0, 0, 1, 96}, {-1, -1, 1, 0}, {0, 0, 1, 96}},
    {{-1, -1, 1, 96}, {0, 0, 1, 192}, {-1, -1, 1, 96}, {0, 0, 1, 192}},
    {{-2, -2, 1, 0}, {0, 0, 1, 288}, {-1, -1, 1, 192}, {0, 0, 1, 288}},
};

// Rows are lengths and columns starting places, both in sixths of the group, written for a group
// of 96 units with sixths of 16. The counts show the beams to either side: one sixth at the start
// is {0, 2, 0, 0}, a sixteenth with no beam to its left and two to its right. Four sixths from the
// second place write one sixteenth and leave 48.
const DURATIONRECORD g_noteSixthsTable[6][6] = {
    {{0, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}},
    {{0, 1, 0, 0}, {2, 1, 0, 16}, {1, 1, 0, 0}, {2, 1, 0, 16}, {1, 1, 0, 0}, {2, 0, 0, 16}},
    {{0, 1, 1, 0}, {2, 1, 0, 32}, {1, 1, 0, 16}, {2, 1, 0, 32}, {1, 0, 0, 16}, {2, 0, 0, 32}},
    {{0, 0, 0, 0}, {2, 1, 0, 48}, {0, 0, 0, 0}, {2, 1, 0, 48}, {1, 0, 0, 32}, {2, 0, 0, 48}},
    {{0, 0, 0, 16}, {2, 0, 0, 64}, {0, 0, 0, 16}, {2, 1, 0, 64}, {1, 0, 0, 48}, {2, 0, 0, 64}},
    {{0, 0, 1, 0}, {2, 0, 0, 80}, {0, 0, 0, 32}, {2, 1, 0, 80}, {1, 0, 0, 64}, {2, 0, 0, 80}},
};

// Rests are split where a note may run across. Four sixths from the third place are one quarter
// for a note, but {1, 1, 0, 32} here: an eighth rest and another eighth left over.
const DURATIONRECORD g_restSixthsTable[6][6] = {
    {{0, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}},
    {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 16}, {1, 0, 0, 0}, {2, 0, 0, 16}},
    {{0, 1, 1, 0}, {2, 1, 0, 32}, {1, 1, 0, 16}, {2, 1, 0, 32}, {1, 0, 0, 16}, {2, 0, 0, 32}},
    {{0, 0, 0, 0}, {2, 1, 0, 48}, {1, 1, 0, 32}, {2, 1, 0, 48}, {1, 0, 0, 32}, {2, 0, 0, 48}},
    {{0, 0, 0, 16}, {2, 0, 0, 64}, {0, 0, 0, 16}, {2, 1, 0, 64}, {1, 0, 0, 48}, {2, 0, 0, 64}},
    {{0, 0, 1, 0}, {2, 0, 0, 80}, {0, 0, 0, 32}, {2, 1, 0, 80}, {1, 0, 0, 64}, {2, 0, 0, 80}},
};

// Rows are lengths of 1 to 8 steps and columns the starting step, with eight steps to a block. The
// counts suit a block of a quarter, where a step is a 32nd; WriteInEighths shifts them for other
// sizes. Remainders are in steps: six steps from the second place give a dotted sixteenth (3
// steps) and leave 3.
const DURATIONRECORD g_noteEighthsTable[8][8] = {
    {{0, 3, 0, 0},
     {3, 2, 0, 0},
     {2, 3, 0, 0},
     {3, 1, 0, 0},
     {1, 3, 0, 0},
     {3, 2, 0, 0},
     {2, 3, 0, 0},
     {3, 0, 0, 0}},
    {{0, 2, 0, 0},
     {2, 2, 0, 0},
     {2, 1, 0, 0},
     {3, 1, 0, 1},
     {1, 2, 0, 0},
     {2, 2, 0, 0},
     {2, 0, 0, 0},
     {3, 0, 0, 1}},
    {{0, 2, 1, 0},
     {2, 2, 1, 0},
     {2, 1, 0, 1},
     {3, 1, 0, 2},
     {1, 2, 1, 0},
     {2, 2, 1, 0},
     {2, 0, 0, 1},
     {3, 0, 0, 2}},
    {{0, 1, 0, 0},
     {2, 2, 1, 1},
     {1, 1, 0, 0},
     {3, 1, 0, 3},
     {1, 0, 0, 0},
     {2, 2, 1, 1},
     {2, 0, 0, 2},
     {3, 0, 0, 3}},
    {{0, 1, 0, 1},
     {2, 2, 1, 2},
     {2, 1, 0, 3},
     {3, 1, 0, 4},
     {1, 0, 0, 1},
     {2, 2, 1, 2},
     {2, 0, 0, 3},
     {3, 0, 0, 4}},
    {{0, 1, 1, 0},
     {2, 2, 1, 3},
     {1, 1, 1, 0},
     {3, 1, 0, 5},
     {1, 0, 0, 2},
     {2, 2, 1, 3},
     {2, 0, 0, 4},
     {3, 0, 0, 5}},
    {{0, 1, 2, 0},
     {1, 1, 2, 0},
     {1, 1, 1, 1},
     {3, 1, 0, 6},
     {1, 0, 0, 3},
     {2, 2, 1, 4},
     {2, 0, 0, 5},
     {3, 0, 0, 6}},
    {{0, 0, 0, 0},
     {1, 1, 2, 1},
     {1, 1, 1, 2},
     {3, 1, 0, 7},
     {1, 0, 0, 4},
     {2, 2, 1, 5},
     {2, 0, 0, 6},
     {3, 0, 0, 7}},
};

// For rests shorter than a quarter. Left and right counts are equal throughout, so the place of
// such a rest within the block does not take beams away on one side.
const DURATIONRECORD g_shortRestEighthsTable[8][8] = {
    {{3, 3, 0, 0},
     {3, 3, 0, 0},
     {3, 3, 0, 0},
     {3, 3, 0, 0},
     {3, 3, 0, 0},
     {3, 3, 0, 0},
     {3, 3, 0, 0},
     {3, 3, 0, 0}},
    {{2, 2, 0, 0},
     {2, 2, 0, 0},
     {2, 2, 0, 0},
     {3, 3, 0, 1},
     {2, 2, 0, 0},
     {2, 2, 0, 0},
     {2, 2, 0, 0},
     {3, 3, 0, 1}},
    {{2, 2, 1, 0},
     {2, 2, 1, 0},
     {2, 2, 0, 1},
     {3, 3, 0, 2},
     {2, 2, 1, 0},
     {2, 2, 1, 0},
     {2, 2, 0, 1},
     {3, 3, 0, 2}},
    {{1, 1, 0, 0},
     {2, 2, 1, 1},
     {1, 1, 0, 0},
     {3, 3, 0, 3},
     {1, 1, 0, 0},
     {2, 2, 1, 1},
     {2, 2, 0, 2},
     {3, 3, 0, 3}},
    {{1, 1, 0, 1},
     {2, 2, 1, 2},
     {2, 2, 0, 3},
     {3, 3, 0, 4},
     {1, 1, 0, 1},
     {2, 2, 1, 2},
     {2, 2, 0, 3},
     {3, 3, 0, 4}},
    {{1, 1, 1, 0},
     {2, 2, 1, 3},
     {1, 1, 1, 0},
     {2, 2, 1, 3},
     {1, 1, 0, 2},
     {2, 2, 1, 3},
     {2, 2, 0, 4},
     {3, 3, 0, 5}},
    {{1, 1, 2, 0},
     {1, 1, 2, 0},
     {1, 1, 1, 1},
     {3, 3, 0, 6},
     {1, 1, 0, 3},
     {2, 2, 1, 4},
     {2, 2, 0, 5},
     {3, 3, 0, 6}},
    {{0, 0, 0, 0},
     {1, 1, 2, 1},
     {1, 1, 1, 2},
     {3, 3, 0, 7},
     {1, 1, 0, 4},
     {2, 2, 1, 5},
     {2, 2, 0, 6},
     {3, 3, 0, 7}},
};

// For rests of a quarter or longer. No entry has a dot: three steps from the block's start give a
// sixteenth and leave one step, where the other two tables write a dotted sixteenth.
const DURATIONRECORD g_longRestEighthsTable[8][8] = {
    {{0, 3, 0, 0},
     {3, 2, 0, 0},
     {2, 3, 0, 0},
     {3, 1, 0, 0},
     {1, 3, 0, 0},
     {3, 2, 0, 0},
     {2, 3, 0, 0},
     {3, 0, 0, 0}},
    {{0, 2, 0, 0},
     {2, 2, 0, 0},
     {2, 1, 0, 0},
     {3, 1, 0, 1},
     {1, 2, 0, 0},
     {2, 2, 0, 0},
     {2, 0, 0, 0},
     {3, 0, 0, 1}},
    {{0, 2, 0, 1},
     {3, 2, 0, 2},
     {2, 1, 0, 1},
     {3, 1, 0, 2},
     {1, 2, 0, 1},
     {3, 2, 0, 2},
     {2, 0, 0, 1},
     {3, 0, 0, 2}},
    {{0, 1, 0, 0},
     {3, 2, 0, 3},
     {1, 1, 0, 0},
     {3, 1, 0, 3},
     {1, 0, 0, 0},
     {3, 2, 0, 3},
     {2, 0, 0, 2},
     {3, 0, 0, 3}},
    {{0, 1, 0, 1},
     {3, 2, 0, 4},
     {2, 1, 0, 3},
     {3, 1, 0, 4},
     {1, 0, 0, 1},
     {3, 2, 0, 4},
     {2, 0, 0, 3},
     {3, 0, 0, 4}},
    {{0, 1, 0, 2},
     {3, 2, 0, 5},
     {2, 1, 0, 4},
     {3, 1, 0, 5},
     {1, 0, 0, 2},
     {2, 3, 0, 5},
     {2, 0, 0, 4},
     {3, 0, 0, 5}},
    {{0, 1, 0, 3},
     {3, 2, 0, 6},
     {2, 1, 0, 5},
     {3, 1, 0, 6},
     {1, 0, 0, 3},
     {3, 2, 0, 6},
     {2, 0, 0, 5},
     {3, 0, 0, 6}},
    {{0, 0, 0, 0},
     {3, 2, 0, 7},
     {2, 1, 0, 6},
     {3, 1, 0, 7},
     {1, 0, 0, 4},
     {3, 2, 0, 7},
     {2, 0, 0, 6},
     {3, 0, 0, 7}},
};

namespace {

// The normal counts a tuplet of 0 to 7 members is played in.
constexpr int kTupletNormalCounts[8] = {1, 1, 2, 2, 4, 4, 4, 8};

// Zero and negative numbers give -1 instead of an undefined logarithm; 64 gives 6 and 96 gives 6
// as well.
int FloorLog2(int n) {
    return n > 0 ? std::bit_width(static_cast<unsigned>(n)) - 1 : -1;
}

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Zero has no set bit and would give the full width of the type, so callers with a block number of
// 0 have to treat it apart.
int TrailingZeros(int n) {
    return std::countr_zero(static_cast<unsigned>(n));
}

// n x 2^e, the division truncating toward zero.
int ScaleByPowerOfTwo(int n, int e) {
    // Multiplying, unlike shifting, is also plain for negative n. An exponent of -1 turns 96 into
    // 48.
    return e >= 0 ? n * (1 << e) : n / (1 << -e);
}

} // namespace

// ---- Beat groups

BEATGROUPS GetBeatGroups(const METER& meter) {
    // A zero denominator returns the empty default, which guards the divisions below; Locate then
    // finds no group in it.
    BEATGROUPS groups;
    if (meter.m_denominator == 0) {
        return groups;
    }
    groups.m_nBeat = 256 / meter.m_denominator;
    // The first zero ends the list of groups. Two groups of 3 over 8 give a beat of 32 units and
    // two lengths of 96.
    for (int i = 0; i < 4 && meter.m_groups[i] != 0; ++i) {
        groups.m_beats[i] = meter.m_groups[i];
        groups.m_lengths[i] = meter.m_groups[i] * 256 / meter.m_denominator;
        groups.m_nCount = i + 1;
    }
    groups.m_bEqual = groups.m_nCount > 0 && meter.GetEqualGroupCount() > 0;
    return groups;
}

// Groups are half open, so a position on a border belongs to the group that starts there. With
// lengths 64, 64, 64 position 80 is group 1 with offset 16. A position before the start or past
// the last group gives -1 and offset 0.
int BEATGROUPS::Locate(int nPosition, int& nOffset) const {
    int nStart = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (nPosition >= nStart && nPosition < nStart + m_lengths[i]) {
            nOffset = nPosition - nStart;
            return i;
        }
        nStart += m_lengths[i];
    }
    nOffset = 0;
    return -1;
}

int BEATGROUPS::GetTotalLength() const {
    int nTotal = 0;
    for (int i = 0; i < m_nCount; ++i) {
        nTotal += m_lengths[i];
    }
    return nTotal;
}

// ---- Where beams may span

BOOL CanBeamBetween(const TIMEVALUE& start, const TIMEVALUE& end, BOOL bStrict,
                    const METER& grouping) {
    // Both times have to be fractions of the same whole, since their numerators are used directly
    // as ticks below.
    QV_ASSERT(start.m_nDenominator == TIMEVALUE::kWhole && end.m_nDenominator == TIMEVALUE::kWhole);
    if (!bStrict) {
        return TRUE;
    }
    const BEATGROUPS groups = GetBeatGroups(grouping);
    int p = 0;
    const int nGroup = groups.Locate(TicksToUnits(start.m_nNumerator), p);
    const int d = TicksToUnits(end.m_nNumerator) - TicksToUnits(start.m_nNumerator);
    // A span of nothing (or backwards) has no beam to carry.
    if (nGroup < 0 || d <= 0) {
        return FALSE;
    }
    const int g = groups.m_lengths[nGroup];
    // A span that fills its group exactly can be beamed whatever the group's length, including 96
    // units, which the power-of-two test below would turn down.
    if (p == 0 && d == g) {
        return TRUE;
    }
    // A beam may not run past the end of the group it starts in.
    if ((p == 0 && d > g) || p + d > g) {
        return FALSE;
    }
    // Inside the group the span must fit the strength of its starting place: m is the largest
    // power of two that divides p, or the group length rounded up when p is 0. From 16 a span of
    // 16 passes, but one of 32 does not. From 0 in a group of 96, m is 128: a span of 64 passes
    // and one of 48 fails.
    const int m = p != 0 ? (p & -p) : static_cast<int>(std::bit_ceil(static_cast<unsigned>(g)));
    return m % d == 0 && IsPowerOfTwo(m / d) ? TRUE : FALSE;
}

// ---- A half across a quarter group

BOOL CanWriteAsHalf(const METER& meter, int nBeat, int p, int d) {
    // Here p counts from the measure's start, not from the group's, because the halves are found
    // by adding up whole groups from either end of the measure.
    int nCount = 0;
    int lengths[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && meter.m_groups[i] != 0; ++i) {
        lengths[i] = meter.m_groups[i] * nBeat;
        nCount = i + 1;
    }
    const auto isQuarterOrHalf = [](int n) { return n == 64 || n == 128; };
    // Two neighbouring quarter groups may carry the note together even where the running count has
    // not reached a half.
    const auto bothQuarters = [&](int i) {
        return lengths[i] == 64 && i + 1 < nCount && lengths[i + 1] == 64;
    };
    // From the measure's start, while the groups are quarters or halves.
    int nCounter = 0;
    int nStart = 0;
    // In four quarter groups a length of 64 from 32 is accepted: it ends at 96, inside the first
    // half. From 96 it would end at 160, past the half at 128, so the scan stops there and the one
    // from the end is tried.
    for (int i = 0; i < nCount && isQuarterOrHalf(lengths[i]); ++i) {
        nCounter += lengths[i];
        if (p >= nStart && p < nStart + lengths[i]) {
            if (lengths[i] == 128) {
                return TRUE;
            }
            if (p % 128 + d <= 128 && (nCounter == 128 || bothQuarters(i))) {
                return TRUE;
            }
            break;
        }
        // A completed half starts a new count, so quarters are paired from the start of the scan.
        if (nCounter >= 128) {
            nCounter = 0;
        }
        nStart += lengths[i];
    }
    // From the measure's end backwards.
    int nLength = 0;
    for (int i = 0; i < nCount; ++i) {
        nLength += lengths[i];
    }
    nCounter = 0;
    int nEnd = nLength;
    // Counting from the end finds halves that the forward scan cannot, as in three quarter groups:
    // from 96 a length of 64 crosses 128, but seen from the end the half runs from 64 to 192 and
    // holds it, so the answer is TRUE.
    for (int i = nCount - 1; i >= 0; --i) {
        // A group of another length between the measure's end and p breaks the pairing, so nothing
        // can be said for p any more.
        if (!isQuarterOrHalf(lengths[i])) {
            return FALSE;
        }
        nCounter += lengths[i];
        const int nGroupStart = nEnd - lengths[i];
        if (p >= nGroupStart && p < nEnd) {
            if (lengths[i] == 128) {
                return TRUE;
            }
            // The place is taken relative to halves that end at the measure's end; adding 128
            // before the modulo keeps it from going negative.
            if ((p - nLength % 128 + 128) % 128 + d > 128) {
                return FALSE;
            }
            return nCounter == 128 || bothQuarters(i) ? TRUE : FALSE;
        }
        if (nCounter >= 128) {
            nCounter = 0;
        }
        nEnd = nGroupStart;
    }
    return FALSE;
}

// ---- The eighths rules

WRITTENFORM WriteInEighths(int p, int d, BOOL bNote) {
    // Finds the step size at which the place and length fit the 8 by 8 tables, reads the entry and
    // shifts it back. For p 16 and d 48 the halving stops at place 2, length 6 and k 0, a step of
    // 8 units; the note entry {1, 1, 1, 0} is a dotted eighth with one beam on both sides. The
    // length must be at least 1, or no row fits.
    WRITTENFORM form;
    int k = 3;
    int pp = p;
    int dd = d;
    while (pp % 2 == 0) {
        // A short length stops as soon as it is odd or k has dropped to 0 or lower. A length of 8
        // or more is halved even when odd, and the unit lost that way goes into the remainder: 17
        // from 0 ends as 2 steps of 8 with 1 left.
        if (dd < 8 && (dd % 2 != 0 || k < 1)) {
            break;
        }
        if (k < -2) {
            break;
        }
        pp /= 2;
        dd /= 2;
        --k;
    }
    const int nStep = 3 - k; // one step is 2^nStep units
    // Units that halving dropped are carried by the continuation.
    form.m_nRemainder = d - dd * (1 << nStep);
    int nRow = dd;
    // The tables end at eight steps. Of a longer length the odd part comes first and the full
    // blocks follow as remainder: 11 steps use row 3 and leave 8. An exact multiple writes one
    // full block.
    if (dd >= 8) {
        if (dd % 8 == 0) {
            form.m_nRemainder += (dd / 8 - 1) * (1 << (6 - k));
            nRow = 8;
        } else {
            form.m_nRemainder += (dd / 8) * (1 << (6 - k));
            nRow = dd % 8;
        }
    }
    QV_ASSERT(nRow >= 1 && nRow <= 8);
    const DURATIONRECORD(*pTable)[8] = g_noteEighthsTable;
    if (!bNote) {
        // The choice goes by the length passed in, not by the halved one, so the step size does
        // not change which kind of rest table applies.
        pTable = d < 64 ? g_shortRestEighthsTable : g_longRestEighthsTable;
    }
    const int nColumn = pp % 8;
    const DURATIONRECORD& record = pTable[nRow - 1][nColumn];
    const int nBlock = pp / 8;
    // At a block's edge the table's 0 is not enough when blocks are shorter than a quarter, since
    // beams may run across the edge. Their number falls with the strength of the border: with k 2,
    // block 1 gets 2 beams, block 2 gets 1, and block 4, a quarter's start, gets none.
    if (k > 0 && record.m_nLeft == 0) {
        form.m_nLeft = nBlock == 0 ? 0 : std::max(0, k - TrailingZeros(nBlock));
    } else {
        form.m_nLeft = record.m_nLeft + k;
    }
    if (k > 0 && record.m_nRight == 0) {
        // The right side asks the same about the border at the end of this block, hence the number
        // of the next one. That number is at least 1, so counting its zero bits is well defined.
        form.m_nRight = std::max(0, k - TrailingZeros(nBlock + 1));
    } else {
        form.m_nRight = record.m_nRight + k;
    }
    // Table remainders are in steps and have to be turned into units before they join the units
    // already dropped.
    if (record.m_nRemainder >= 1) {
        form.m_nRemainder += record.m_nRemainder * (1 << nStep);
    }
    form.m_nDots = record.m_nDots;
    return form;
}

// ---- The plain rules

BOOL WritePlain(const METER& given, int p, int d, BOOL bNote, WRITTENFORM& form) {
    // Writes d units from p, counted from the measure's start, and reports in form what is left
    // for a continuation. FALSE means that p lies outside the groups; form is then empty and the
    // caller has to write the duration in another way.
    form = WRITTENFORM();
    METER meter = given;
    if (bNote) {
        // A half note from the second or fourth quarter stays one note here, ahead of the group
        // rules, which would cut it at the middle of the measure.
        if (d == 128 && p % 128 == 64 && meter.IsSimpleBeatPowerOfTwo()) {
            form.m_nLeft = -1;
            form.m_nRight = -1;
            return TRUE;
        }
    } else {
        // Rests are judged by simplified groups. The change is made on the local copy, so the
        // caller's meter stays as it was.
        meter.SimplifyGroups();
    }
    QV_ASSERT(IsPowerOfTwo(meter.m_denominator));
    const BEATGROUPS groups = GetBeatGroups(meter);
    const int nMeasurePosition = p;
    // From here on p is the offset within its group; nMeasurePosition keeps the place in the
    // measure for the half test.
    const int nIndex = groups.Locate(nMeasurePosition, p);
    if (nIndex < 0) {
        return FALSE;
    }
    const int g = groups.m_lengths[nIndex];
    const int b = groups.m_beats[nIndex];
    int nRemainder = 0;

    // Whole groups. In the eighths groupings of 2/4, 3/4 and 4/4 a dotted quarter that
    // starts on a beat, where it hides no stronger beat, is written as one dotted note:
    // on beat 1 of 2/4, beats 1 and 2 of 3/4, beats 1 and 3 of 4/4.
    if (p == 0 && d >= g && groups.m_bEqual) {
        const bool bDottedQuarter =
            d == 96 && ((meter == g_meter2p2p2p2Over8 && (nIndex == 0 || nIndex == 2)) ||
                        (bNote && meter == kMeter2p2p2Over8 && nIndex <= 1) ||
                        (bNote && meter == kMeter2p2Over8 && nIndex == 0));
        if (bDottedQuarter) {
            form.m_nDots = 1;
            return TRUE;
        }
        int nGroups = d / g;
        nRemainder = d % g;
        // The tables know four groups, so what would reach past the fourth column goes to the
        // remainder. As nIndex is at most 3, at least one group is left to write.
        if (nIndex + nGroups > 4) {
            nRemainder += (nIndex + nGroups - 4) * g;
            nGroups = 4 - nIndex;
        }
        if (g % 3 != 0) {
            const DURATIONRECORD& record = g_simpleWholeGroupTable[nGroups - 1][nIndex];
            // The table is made for groups of 64 units. A group of 32 gives e -1, which adds one
            // beam and halves the table's remainder; a group of 128 gives e 1 and does the
            // opposite.
            const int e = FloorLog2(g) - 6;
            form.m_nLeft = record.m_nLeft - e;
            form.m_nRight = record.m_nRight - e;
            form.m_nDots = record.m_nDots;
            form.m_nRemainder = nRemainder + ScaleByPowerOfTwo(record.m_nRemainder, e);
        } else {
            const DURATIONRECORD& record = g_threePartWholeGroupTable[nGroups - 1][nIndex];
            // Adjusts from a denominator of 8: over 16 the counts rise by 1, over 4 they fall by
            // 1, so a group of 3 over 4 becomes a dotted half.
            const int s = FloorLog2(meter.m_denominator) - 3;
            form.m_nLeft = record.m_nLeft + s;
            form.m_nRight = record.m_nRight + s;
            int nRecordRemainder = record.m_nRemainder;
            // Groups of six beats are twice as long as the table's three, which takes one more off
            // the counts and doubles the remainder.
            if (b != 3) {
                const int e = FloorLog2(b / 3);
                form.m_nLeft -= e;
                form.m_nRight -= e;
                nRecordRemainder = ScaleByPowerOfTwo(nRecordRemainder, e);
            }
            form.m_nDots = record.m_nDots;
            form.m_nRemainder = nRemainder + ScaleByPowerOfTwo(nRecordRemainder, -s);
        }
        return TRUE;
    }

    // Crossing the group's end.
    if (p + d > g) {
        // The half test applies to quarter groups only. In four of them a length of 96 from 32
        // stays whole and becomes a dotted quarter off the beat.
        const bool bHalf = g == 64 && d <= 128 &&
                           CanWriteAsHalf(meter, groups.m_nBeat, nMeasurePosition, d) != FALSE;
        // A length that divides equal groups may also cross, such as a quarter from the middle of
        // a quarter group. Otherwise the note is cut at the border: 64 from 64 in a group of 96
        // writes 32 and leaves 32.
        if (!bHalf && !(g % d == 0 && groups.m_bEqual)) {
            nRemainder += p + d - g;
            d = g - p;
        }
    }

    // Groups of three beats shorter than quarters: the sixths rules.
    if (g / b < 64 && b % 3 == 0 && b % 6 != 0) {
        const int s = g / 6;
        // The sixths table needs a start on a sixth and at least one sixth of length; the odd
        // units at the end are moved to the remainder first. In a group of 96, p 32 and d 64 read
        // row 4, column 2.
        if (p % s == 0 && d >= s) {
            nRemainder += d % s;
            d -= d % s;
            const int nRow = 6 * d / g;
            const int nColumn = 6 * p / g;
            QV_ASSERT(nRow >= 1 && nRow <= 6 && nColumn >= 0 && nColumn < 6);
            const DURATIONRECORD& record =
                (bNote ? g_noteSixthsTable : g_restSixthsTable)[nRow - 1][nColumn];
            // The table stands for a group of 96. A group of 48 gives e -1, so values get one beam
            // more and remainders are halved.
            const int e = FloorLog2(g / 3) - 5;
            form.m_nLeft = record.m_nLeft - e;
            form.m_nRight = record.m_nRight - e;
            form.m_nDots = record.m_nDots;
            form.m_nRemainder = nRemainder + ScaleByPowerOfTwo(record.m_nRemainder, e);
            return TRUE;
        }
        // A start between sixths is written up to the next sixth at most, and the rest is left for
        // the continuation, which then starts on a sixth.
        const int nNext = (p / s + 1) * s;
        if (p + d > nNext) {
            nRemainder += p + d - nNext;
            d = nNext - p;
        }
        form = WriteInEighths(p, d, bNote);
        // The eighths rules see a beat at 64 and take the beams away there. In a group of 96 no
        // beat starts at 64, so one beam is put back on whichever side touches that place.
        if (g > 64) {
            if (form.m_nRight == 0 && p + d - form.m_nRemainder == 64) {
                form.m_nRight = 1;
            }
            if (form.m_nLeft == 0 && p == 64) {
                form.m_nLeft = 1;
            }
        }
        form.m_nRemainder += nRemainder;
        return TRUE;
    }

    form = WriteInEighths(p, d, bNote);
    if (bNote) {
        // Inside a group, short notes stay joined by at least one beam. In a group of 128 an
        // eighth from 64 gets 0 on the left from the tables, as on a new quarter, and is raised to
        // 1. The group's own start and end are left open.
        if (form.m_nLeft < 1 && d < 64 && p >= 1) {
            form.m_nLeft = 1;
        }
        if (form.m_nRight < 1 && d - form.m_nRemainder < 64 && p + d < g) {
            form.m_nRight = 1;
        }
    }
    form.m_nRemainder += nRemainder;
    return TRUE;
}

// ---- The tuplet-member rules

int GetTupletNormalCount(int n) {
    // The table has eight entries, so n must be 0 to 7. Three members take the time of 2 and five
    // the time of 4.
    QV_ASSERT(n >= 0 && n < 8);
    return kTupletNormalCounts[n];
}

// Works in the units the members are written in, not the ones they sound in. For a triplet over
// 480 ticks, m is 32 (an eighth), the zone is 96 written units long, and a note at tick 160 stands
// at 32.
WRITTENFORM WriteInTuplet(int n, int nZoneTicks, int nOffsetTicks, int nTicks, BOOL bNote) {
    QV_ASSERT(n == 3 || n == 5);
    const int nNormal = GetTupletNormalCount(n);
    // Scaled to written units in one step, so that a third of a beat stays exact.
    const auto written = [&](int ticks) { return ticks * 2 * n / (15 * nNormal); };
    const int m = TicksToUnits(nZoneTicks) / nNormal;
    int p = written(nOffsetTicks);
    int d = written(nTicks);
    QV_ASSERT(m >= 1 && p >= 0 && p < n * m);
    WRITTENFORM form;
    // Time beyond the tuplet's end is not written by these rules and goes to the remainder.
    if (p + d > n * m) {
        form.m_nRemainder = p + d - n * m;
        d = n * m - p;
    }
    const int h = std::max(1, m / 2);
    // The counts passed to set are for members of an eighth, m 32. Members of a quarter give a
    // shift of -1 and members of a sixteenth a shift of 1.
    const int nShift = 5 - FloorLog2(m);
    const auto set = [&](int nLeft, int nRight, int nDots) {
        form.m_nLeft = nLeft + nShift;
        form.m_nRight = nRight + nShift;
        form.m_nDots = nDots;
        return form;
    };
    if (p % m == 0) {
        if (d == m) {
            return set(1, 1, 0);
        }
        if (d == h) {
            return set(1, 2, 0);
        }
        if (d == 2 * m) {
            return set(0, 0, 0);
        }
        // The dotted form, one and a half members, is kept for a note at the very start of a
        // triplet. Elsewhere, and for rests, it is split at a member's border below.
        if (bNote && n == 3 && p == 0 && d == 3 * h) {
            return set(0, 1, 1);
        }
        if (d == 4 * m) {
            return set(-1, -1, 0);
        }
    }
    if (p % h == 0) {
        if (d == m) {
            return bNote ? set(1, 1, 0) : set(2, 2, 0);
        }
        if (d == h) {
            return set(2, 1, 0);
        }
        if (d == 2 * m) {
            return set(0, 0, 0);
        }
    }
    // What fits none of the forms above is cut at the next member's start, so that the eighths
    // rules see one member at a time.
    const int nNext = (p / m + 1) * m;
    if (p + d > nNext) {
        form.m_nRemainder += p + d - nNext;
        d = nNext - p;
    }
    const WRITTENFORM eighths = WriteInEighths(p % m, d, bNote);
    // Inside the tuplet a member's beams may not be dropped at its edges: with m 32 both sides
    // keep at least 1, even where the eighths rules see a beat and give 0.
    const int nLeast = 6 - FloorLog2(m);
    form.m_nLeft = std::max(eighths.m_nLeft, nLeast);
    form.m_nRight = std::max(eighths.m_nRight, nLeast);
    form.m_nDots = eighths.m_nDots;
    form.m_nRemainder += eighths.m_nRemainder;
    return form;
}

// The way back from written units, the inverse of the scaling in WriteInTuplet: 32 units in a
// triplet are 160 ticks. The division truncates.
int TupletUnitsToTicks(int n, int nUnits) {
    return nUnits * 15 * GetTupletNormalCount(n) / (2 * n);
}

// ---- How a duration from a location is written
//
// A note (nFlagA non-zero) or a rest from `from` toward the limit: the end of its written
// part, where a tied continuation would begin. It ends at the barline at the latest; a
// plain note stops where a tuplet zone begins, and inside a tuplet zone the tuplet-member
// rules write it. A duration under one unit is taken whole. The out values are the written
// note value and dot count (0 when nothing was written); nFlagB is not read.

void EngraveBeamsAndTies(CTrack* pTrack, CLocation& end, const CLocation& from,
                         const CLocation& limit, int nFlagA, int, int& nOutA, int& nOutB) {
    nOutA = 0;
    nOutB = 0;
    // Set before the first return, so that a missing measure or an empty range leaves the end at
    // the limit.
    end = limit;
    CTrackMeasure* pMeasure =
        pTrack != nullptr ? pTrack->GetMeasure(from.m_nMeasure, nullptr, false) : nullptr;
    if (pMeasure == nullptr || !(from < limit)) {
        return;
    }
    const int nFrom = from.m_offset.GetTicks();
    // The written part ends at the barline at the latest.
    const int nMeasureEnd = pMeasure->GetMeasureLengthTicks();
    // A limit in another measure stands for the barline here, since its offset belongs to that
    // other measure.
    int nUntil = limit.m_nMeasure == from.m_nMeasure ? limit.m_offset.GetTicks() : nMeasureEnd;
    nUntil = std::min(nUntil, nMeasureEnd);
    const BOOL bNote = nFlagA != 0 ? TRUE : FALSE;
    const CTrackMeasureZone* pTuplet = nullptr;
    for (const CTrackMeasureZone* p = pMeasure->GetFirstZone(); p != nullptr;
         p = p->GetNextZone()) {
        if (!p->HasTuplet()) {
            continue;
        }
        const int nStart = p->GetStart().GetTicks();
        const int nZoneEnd = p->GetEndTime().GetTicks();
        // The zone is half open, so a note at its end is plain again.
        if (nStart <= nFrom && nFrom < nZoneEnd) {
            pTuplet = p;
        } else if (nStart > nFrom && nStart < nUntil) {
            // A plain note stops where a tuplet begins.
            nUntil = nStart;
        }
    }
    const int nTicks = nUntil - nFrom;
    int nWritten = nTicks;
    WRITTENFORM form;
    bool bWritten = false;
    if (pTuplet != nullptr) {
        const int nStart = pTuplet->GetStart().GetTicks();
        const int n = pTuplet->GetTupletCount();
        form = WriteInTuplet(n, pTuplet->GetEndTime().GetTicks() - nStart, nFrom - nStart, nTicks,
                             bNote);
        // The remainder comes in written units and has to go back to sounding ticks before it is
        // taken off the length.
        nWritten = nTicks - TupletUnitsToTicks(n, form.m_nRemainder);
        bWritten = true;
    } else if (TicksToUnits(nTicks) > 0) {
        METER grouping;
        // The conductor's grouping counts when it has groups and a denominator; otherwise the
        // meter's own grouping is used.
        if (const CConductorMeasure* pConductor = pMeasure->GetConductorMeasure();
            pConductor != nullptr && pConductor->GetBeamGrouping().GetGroupCount() > 0 &&
            pConductor->GetBeamGrouping().m_denominator != 0) {
            grouping = pConductor->GetBeamGrouping();
        } else {
            METER meter;
            pMeasure->GetMeter(meter);
            grouping = meter.GetBeamGrouping();
        }
        const int p = WrittenUnitOfTick(nFrom);
        // The length is the difference of two rounded places, not a rounded length, so that
        // neighbours meet without a gap. It can come out as 0, and then nothing is written here.
        const int d = WrittenUnitOfTick(nFrom + nTicks) - p;
        if (d > 0 && WritePlain(grouping, p, d, bNote, form)) {
            // With quarter groups, 600 ticks from 0 are 80 units: a quarter is written, 16 units
            // remain, and the written part ends at unit 64, tick 480.
            nWritten = FirstTickOfUnit(p + d - form.m_nRemainder) - nFrom;
            bWritten = true;
        }
    }
    QV_ASSERT(form.m_nRemainder >= 0);
    // A written part of nothing would leave the caller where it stands: take it whole.
    if (nWritten <= 0) {
        nWritten = nTicks;
    }
    if (bWritten) {
        nOutA = form.GetNoteValue();
        nOutB = form.m_nDots;
    }
    const CLocation split(from.m_nMeasure, TIMEVALUE(nFrom + nWritten));
    // The end moves only to an earlier place, so it cannot pass the limit.
    if (split < end) {
        end = split;
    }
}

// ---- Note value and dots of a fixed duration

void SetNoteValueFromTicks(CChord* pChord, int nTicks, int& nRemainder) {
    // Counts in 128ths of 15 ticks; a smaller rest is dropped. Below 15 ticks the function leaves
    // the chord's value and dots as they are and reports no remainder.
    int u = std::max(0, nTicks) / 15;
    nRemainder = 0;
    if (u < 1) {
        return;
    }
    int nPart = static_cast<int>(std::bit_floor(static_cast<unsigned>(u)));
    // The largest power of two becomes the value: 480 ticks are 32 parts and give 0, a quarter;
    // 240 give 1, an eighth; 1920 give -2, a whole.
    pChord->SetNoteValue(5 - FloorLog2(nPart));
    u -= nPart;
    int nDots = 0;
    // At most three parts. A dot adds half the part before it; a part of any other size
    // is left to the continuation, so that the written note never claims time it lacks.
    while (nDots < 2 && u > 0 && nPart > 1 && u >= nPart / 2) {
        nPart /= 2;
        u -= nPart;
        ++nDots;
    }
    pChord->m_nDots = nDots;
    nRemainder = u * 15;
}

// ---- The per-measure pass

namespace {

constexpr int kContinuationTicks = 30; // a 64th: shorter remainders are not written


// A chord waiting for its beam, with the beams it wants towards its neighbours on the left and
// right.
struct RunEntry {
    CChord* pChord;
    int nLeft;
    int nRight;
};

// Chords collected for one beam. Nothing is built while the run is open; Close turns the entries
// into a beam or drops them.
struct BeamRun {
    bool bOpen = false;
    std::vector<RunEntry> entries;
    // The grace run's group.
    const CEngraveGraceNoteGroup* pGroup = nullptr;

    // False for an empty run too, so such a run is closed instead of continued.
    bool StartsWithNote() const { return !entries.empty() && !entries.front().pChord->IsRest(); }
};

// Rests may stand under a beam but do not justify one, so CloseEntries asks for two notes and not
// for two entries.
int CountNotes(const std::vector<RunEntry>& entries) {
    int n = 0;
    for (const RunEntry& e : entries) {
        n += e.pChord->IsRest() ? 0 : 1;
    }
    return n;
}

int EndTicks(const CChord* pChord) {
    return pChord->GetTime().GetTicks() + pChord->GetDurevadDuration();
}

// Writes one measure, voice by voice. A chord gets its value and dots from the plain or tuplet
// rules, the counts go to one of the Follow methods, which extend or close the open run, and a
// closed run becomes a beam. Plain and grace runs are kept apart because grace notes can stand in
// the middle of a plain beam without ending it.
class CMeasureBeamWriter {
public:
    CMeasureBeamWriter(CMeasure* pMeasure, CUndoManager* pUndo, int nMeasure, CSystem* pSystem,
                       CEngravingFilter* pFilter)
        : m_pMeasure(pMeasure), m_pUndo(pUndo), m_nMeasure(nMeasure), m_pSystem(pSystem),
          m_pFilter(pFilter) {
        m_meter = pMeasure->GetMeter();
        m_grouping = pMeasure->GetBeamMeter();
        // Without a usable beam grouping on the measure, the meter's own takes its place;
        // WritePlain and Spans both depend on m_grouping.
        if (m_grouping.GetGroupCount() == 0 || m_grouping.m_denominator == 0) {
            m_grouping = m_meter.GetBeamGrouping();
        }
        m_nMeasureTicks = m_meter.GetLengthTicks();
        m_pTrackMeasure = pMeasure->GetTrackMeasure();
    }

    void Run() {
        for (int nVoice = 0; nVoice < 3; ++nVoice) {
            WriteVoice(nVoice);
        }
        // Done after the voices, when the counts on both sides of each joint are final.
        for (CBeam* pBeam : m_beams) {
            JoinLongBeam(pBeam);
        }
    }

private:
    void WriteVoice(int nVoice) {
        // Runs do not pass from one voice to the next.
        m_plain = BeamRun();
        m_grace = BeamRun();
        // New cells (continuations) join the row after the current one and are met in turn.
        for (CCell* pCell = m_pMeasure->GetFirstCell(CMeasure::kStaffRow); pCell != nullptr;
             pCell = pCell->m_pNextInRow) {
            if (!pCell->GetTime().IsOrdinary() || !pCell->IsChordCell()) {
                continue; // mid-measure clefs share the row
            }
            QV_ASSERT(pCell->IsKindOf(RUNTIME_CLASS(CChordCell)));
            auto* pChordCell = static_cast<CChordCell*>(pCell);
            CChord* pChord = pChordCell->FindChordOfVoice(nVoice);
            if (pChord == nullptr) {
                continue;
            }
            QV_ASSERT(pChord->IsKindOf(RUNTIME_CLASS(CChord)));
            // A rest for the whole measure, first in its cell, keeps the look it has: it gets no
            // value here, no beam and no continuation.
            if (pChord->IsRest() && static_cast<CRest*>(pChord)->m_bWholeMeasure != 0 &&
                pChordCell->GetChords().front() == pChord) {
                continue;
            }
            WriteChord(pChord);
        }
        // The end of the measure closes what is still open, so a run of this pass stays within the
        // measure.
        if (m_plain.bOpen) {
            Close(m_plain, false);
        }
        if (m_grace.bOpen) {
            Close(m_grace, true);
        }
    }

    void WriteChord(CChord* pChord) {
        if (pChord->IsGrace()) {
            WriteGraceChord(pChord);
            return;
        }
        const int nTremolo = pChord->GetTremoloKind(TRUE);
        const bool bTremolo =
            (nTremolo == CChord::kTremoloStrokes || nTremolo == CChord::kTremoloBetween) &&
            pChord->m_nSecondOfTremolo == 0;
        // The first chord of a tremolo starts afresh; left open, the run would tie earlier notes
        // to the tremolo's beam.
        if (bTremolo && m_plain.bOpen) {
            Close(m_plain, false);
        }
        const CTrackMeasureZone* pZone = FindTupletZone(pChord);
        // A beam keeps to one tuplet: one that ran on into the next group, or between a
        // tuplet and plain notes, would hide the grouping its number shows.
        if (m_plain.bOpen && !m_plain.entries.empty()) {
            const CTuplet* pOpen = m_plain.entries.back().pChord->GetTuplet();
            const bool bSameGroup = pZone == nullptr
                                        ? pOpen == nullptr
                                        : pOpen != nullptr && pOpen->m_start == pZone->GetStart();
            if (!bSameGroup) {
                Close(m_plain, false);
            }
        }
        if (pZone != nullptr) {
            WriteTupletChord(pChord, pZone);
        } else {
            WritePlainChord(pChord);
        }
        // A tremolo chord is beamed with its partner only.
        const bool bStaysOpen = bTremolo && nTremolo == CChord::kTremoloBetween;
        // A stroke tremolo is closed right after its own chord, a tremolo between two chords after
        // the second one, so neither reaches the chord that follows.
        if ((bTremolo && !bStaysOpen) || pChord->m_nSecondOfTremolo != 0) {
            if (m_plain.bOpen) {
                Close(m_plain, false);
            }
        }
    }

    void WriteGraceChord(CChord* pChord) {
        const CEngraveGraceNoteGroup* pGroup = pChord->m_pGraceGroup;
        // The group sets the value of its grace notes; a grace chord without a group is written as
        // an eighth without dots.
        const int nValue = pGroup != nullptr ? pGroup->GetBeamCount() : 1;
        pChord->SetNoteValue(nValue);
        pChord->m_nDots = 0;
        bool bFirst = false;
        bool bLast = false;
        if (pGroup != nullptr) {
            pGroup->GetBeamEnds(pChord->GetLocationByValue(), bFirst, bLast);
        }
        // A new group closes a run that is still open, so two groups do not end up under one beam.
        if (bFirst) {
            if (m_grace.bOpen) {
                Close(m_grace, true);
            }
            m_grace.bOpen = true;
            m_grace.pGroup = pGroup;
        }
        // A grace chord without a group opens no run and so stays unbeamed.
        if (m_grace.bOpen) {
            m_grace.entries.push_back(RunEntry{pChord, nValue, nValue});
        }
        // Tested after the chord is added, so the last chord is part of the beam. True is passed
        // because a grace group is beamed as given, without the test against the beat groups.
        if (bLast && m_grace.bOpen) {
            Close(m_grace, true);
        }
    }

    // The tuplet zone of the chord's voice (or of the one voice) that holds the chord's
    // time, unless the filter writes such a zone by the plain rules: a tuplet of the upper
    // voice leaves the lower voice's notes as they are.
    const CTrackMeasureZone* FindTupletZone(const CChord* pChord) const {
        if (m_pTrackMeasure == nullptr) {
            return nullptr;
        }
        const int t = pChord->GetTime().GetTicks();
        const int nVoice = pChord->GetVoice();
        for (const CTrackMeasureZone* p = m_pTrackMeasure->GetFirstZone(); p != nullptr;
             p = p->GetNextZone()) {
            // Kind 0 matches every voice; another kind must equal the chord's voice.
            if (p->GetKind() != 0 && p->GetKind() != nVoice) {
                continue;
            }
            if (p->HasTuplet() && p->GetStart().GetTicks() <= t && t < p->GetEndTime().GetTicks()) {
                if (p->IsHiddenTuplet() && m_pFilter != nullptr && m_pFilter->m_nFlag3 != 0) {
                    return nullptr;
                }
                return p;
            }
        }
        return nullptr;
    }

    void WritePlainChord(CChord* pChord) {
        const int nDuration = pChord->GetDurevadDuration();
        // A chord with this word set is written as if it stood at the start of the measure, and
        // its units come straight from the ticks without rounding to places.
        int nPosition = pChord->m_nBeamTieWord != 0 ? 0 : pChord->GetShiftedTime().GetTicks();
        // The second chord of a tremolo between two chords is written as its partner is, in
        // the value of the whole tremolo from the tremolo's start (the two chords are
        // adjacent and equally long), so that both show one value and neither is split.
        if (pChord->m_nSecondOfTremolo != 0 &&
            pChord->GetTremoloKind(FALSE) == CChord::kTremoloBetween && nPosition >= nDuration) {
            nPosition -= nDuration;
        }
        const bool bNote = !pChord->IsRest();
        const int nOverride = pChord->GetDurationOverride();
        if (nOverride > 0) {
            // An override at least as long as the chord sets the value directly and leaves the
            // chord unbeamed. A shorter one is discarded by invalidating the slice voice, and the
            // chord goes on through the normal rules.
            if (nOverride >= nDuration) {
                int nRemainder = 0;
                SetNoteValueFromTicks(pChord, nOverride, nRemainder);
                if (m_plain.bOpen) {
                    Close(m_plain, false);
                }
                if (nRemainder >= 1 && nRemainder < nDuration) {
                    pChord->SetTickOffsetFromDuration(nDuration - nRemainder);
                    Continue(pChord, nDuration - nRemainder, nRemainder);
                }
                return;
            }
            pChord->InvalidateSliceVoice();
        }
        // The written length runs from the written place of the start to that of the end,
        // so that lengths off the units add up, chord after chord, to the measure.
        const bool bOnPlaces = pChord->m_nBeamTieWord == 0;
        const int p = bOnPlaces ? WrittenUnitOfTick(nPosition) : TicksToUnits(nPosition);
        int d = bOnPlaces ? WrittenUnitOfTick(nPosition + nDuration) - p : TicksToUnits(nDuration);
        // Two chords of 240 ticks have 32 units apiece; doubled to 64, both are written as
        // quarters.
        if (pChord->GetTremoloKind(FALSE) == CChord::kTremoloBetween) {
            d *= 2;
        }
        WRITTENFORM form;
        if (d < 1 || !WritePlain(m_grouping, p, d, bNote ? TRUE : FALSE, form)) {
            // Nothing the rules can write (under one unit, or past the groups): the value of
            // the duration as it stands, outside any beam.
            int nRemainder = 0;
            SetNoteValueFromTicks(pChord, nDuration, nRemainder);
            if (m_plain.bOpen) {
                Close(m_plain, false);
            }
            return;
        }
        QV_ASSERT(form.m_nRemainder >= 0);
        // The remainder starts where the written part ends: the first tick of its unit.
        // A tremolo between two chords is written at twice its length: its remainder lasts
        // half as long.
        const bool bBetween = pChord->GetTremoloKind(FALSE) == CChord::kTremoloBetween;
        int nRemainder = UnitsToTicks(form.m_nRemainder);
        if (bBetween) {
            nRemainder /= 2;
        } else if (bOnPlaces) {
            // Rounded places can lie a little off the real ticks, so the difference is held
            // between nothing and the full duration.
            nRemainder = std::clamp(
                nPosition + nDuration - FirstTickOfUnit(p + d - form.m_nRemainder), 0, nDuration);
        }
        pChord->SetTickOffsetFromDuration(nDuration - nRemainder);
        pChord->SetNoteValue(form.GetNoteValue());
        pChord->m_nDots = form.m_nDots;
        FollowPlainRun(pChord, form.m_nLeft, form.m_nRight);
        // Written only from a 64th upwards. A remainder as long as the chord would mean that
        // nothing was written, and the continuation would start where the chord does.
        if (nRemainder >= kContinuationTicks && nRemainder < nDuration) {
            Continue(pChord, nDuration - nRemainder, nRemainder);
        }
    }

    // Fits a chord into the plain run by its counts. No beam to the left ends the open run before
    // the chord, no beam to the right ends it with the chord, and anything else keeps it open.
    void FollowPlainRun(CChord* pChord, int nLeft, int nRight) {
        const bool bNote = !pChord->IsRest();
        const bool bSecond = pChord->m_nSecondOfTremolo != 0;
        if (m_plain.bOpen) {
            if (nLeft < 1) {
                // The second chord of a tremolo goes into its partner's run even without a beam
                // count of its own, and that completes the pair.
                if (bSecond) {
                    m_plain.entries.push_back(RunEntry{pChord, 0, 0});
                }
                Close(m_plain, false);
                if (bSecond) {
                    return;
                }
            } else if (!m_plain.StartsWithNote()) {
                // Only a run that a note began goes on (the lenient test always allows).
                Close(m_plain, false);
            }
        }
        if (bNote) {
            const bool bFirstOfTremolo =
                pChord->GetTremoloKind(FALSE) == CChord::kTremoloBetween && !bSecond;
            // The first chord of a tremolo stays out of this: it must keep the run open for its
            // partner even when, written as a quarter, it has no beams.
            if (nRight < 1 && !bFirstOfTremolo) {
                if (m_plain.bOpen) {
                    m_plain.entries.push_back(RunEntry{pChord, nLeft, nRight});
                    Close(m_plain, false);
                }
                return;
            }
            // A run starts with a note that leans forward. Counts of 0 and 2 open one; counts of 2
            // and 1 belong to something before it, and with no run open the note keeps its flags.
            if (!m_plain.bOpen && nLeft <= nRight && !bSecond) {
                m_plain.bOpen = true;
            }
            if (m_plain.bOpen) {
                m_plain.entries.push_back(RunEntry{pChord, nLeft, std::max(nRight, 0)});
            }
            return;
        }
        // A rest may continue a run that a note began, if beams go on to its right. It cannot
        // start one, and without beams to the right it ends the run and stays outside.
        if (m_plain.bOpen && m_plain.StartsWithNote()) {
            if (nRight > 0) {
                m_plain.entries.push_back(RunEntry{pChord, nLeft, nRight});
            } else {
                Close(m_plain, false);
            }
        }
    }

    void WriteTupletChord(CChord* pChord, const CTrackMeasureZone* pZone) {
        const int n = pZone->GetTupletCount();
        QV_ASSERT(n == 3 || n == 5);
        const int nStart = pZone->GetStart().GetTicks();
        const int nZoneTicks = pZone->GetEndTime().GetTicks() - nStart;
        const int t = pChord->GetTime().GetTicks();
        QV_ASSERT(nStart <= t && t < nStart + nZoneTicks);
        const int nVoice = pChord->GetVoice();
        // Chords of one voice and one zone share a tuplet object. The voice is compared as well,
        // since a zone of kind 0 is met once per voice and needs a tuplet for each voice that has
        // chords in it.
        if (m_pTuplet == nullptr || m_nTupletVoice != nVoice ||
            !(m_pTuplet->m_start == pZone->GetStart())) {
            m_pTuplet = new CTuplet(m_pMeasure, pZone->GetStart(), n);
            m_nTupletVoice = nVoice;
        }
        m_pTuplet->AddChord(pChord);
        const int nDuration = pChord->GetDurevadDuration();
        const bool bNote = !pChord->IsRest();
        const WRITTENFORM form =
            WriteInTuplet(n, nZoneTicks, t - nStart, nDuration, bNote ? TRUE : FALSE);
        QV_ASSERT(form.m_nRemainder >= 0);
        const int nRemainder = TupletUnitsToTicks(n, form.m_nRemainder);
        pChord->SetTickOffsetFromDuration(nDuration - nRemainder);
        pChord->SetNoteValue(form.GetNoteValue());
        pChord->m_nDots = form.m_nDots;
        // The chord joins the run before its continuation is created; the continuation is a later
        // chord of the row and WriteVoice meets it in its turn.
        FollowTupletRun(pChord, form.m_nLeft, form.m_nRight);
        if (nRemainder >= kContinuationTicks) {
            Continue(pChord, nDuration - nRemainder, nRemainder);
        }
    }

    // Differs from FollowPlainRun in how a run starts: a note with a beam to its right opens one
    // even when it leans back, because the tuplet's border already limits the beam.
    void FollowTupletRun(CChord* pChord, int nLeft, int nRight) {
        const bool bNote = !pChord->IsRest();
        if (m_plain.bOpen) {
            if (nLeft < 1) {
                if (pChord->m_nSecondOfTremolo != 0) {
                    m_plain.entries.push_back(RunEntry{pChord, 0, 0});
                    Close(m_plain, false);
                    return;
                }
                Close(m_plain, false);
            } else if (!m_plain.StartsWithNote()) {
                // A run that begins with a rest is closed as soon as another chord follows, and
                // this chord starts a new one.
                Close(m_plain, false);
            } else if (!bNote && nRight <= 0) {
                Close(m_plain, false);
            }
        }
        if (bNote && nRight < 1) {
            if (m_plain.bOpen) {
                m_plain.entries.push_back(RunEntry{pChord, nLeft, nRight});
                Close(m_plain, false);
            }
            return;
        }
        // In a tuplet a rest may start a run too.
        m_plain.bOpen = true;
        m_plain.entries.push_back(RunEntry{pChord, nLeft, std::max(nRight, 0)});
    }

    // The part of the chord's duration after its written part, as a tied chord of the same
    // voice where the written part ends.
    void Continue(CChord* pChord, int nWrittenTicks, int nRemainder) {
        QV_ASSERT(nRemainder >= 1);
        // The written part runs from where the chord is written: a principal written from its
        // appoggiatura's place (its grace shift) ends that much earlier than its own time
        // plus the written part.
        const TIMEVALUE at(pChord->GetShiftedTime().GetTicks() + nWrittenTicks);
        // Where the chord itself ends, at the next chord of its voices: the grace notes
        // that take their time from the chord lie after it. A remainder of only their time
        // is no continuation (a chord there would stand among the grace notes); one that
        // begins before the end takes the grace time on with it.
        const int nOwnEnd = pChord->GetTime().GetTicks() + nWrittenTicks + nRemainder -
                            pChord->m_nGraceTicksAfter + pChord->m_nGraceShift;
        // With 480 ticks written, 120 left and 120 of grace time after the chord, the chord itself
        // ends at 480, where the continuation would start, so none is made. The first test turns
        // away a written part that ends at or before the chord's own start.
        if (!(pChord->GetTime() < at) || at.GetTicks() >= nOwnEnd) {
            return;
        }
        CChord* pNext = m_pMeasure->GetOrCreateChord(at, pChord->GetVoice(), pChord->IsRest() != 0,
                                                     m_nMeasure, m_pSystem, m_pUndo, true, false);
        QV_ASSERT(pNext != nullptr && pNext != pChord);
        // Here the remainder is longer than the grace time. With 480 written, 240 left and 120 for
        // the grace notes, the new chord lasts 120 and takes over the 120 of grace time; the first
        // chord gives it up and gets its length set again.
        if (pChord->m_nGraceTicksAfter > 0 && at.GetTicks() + nRemainder > nOwnEnd) {
            pNext->SetTickOffset(nOwnEnd - at.GetTicks());
            pNext->m_nGraceTicksAfter = at.GetTicks() + nRemainder - nOwnEnd;
            pChord->m_nGraceTicksAfter = 0;
            pChord->SetTickOffsetFromDuration(nWrittenTicks);
        } else {
            pNext->SetTickOffset(nRemainder);
        }
        pNext->m_nKind = pChord->m_nKind;
        // Strokes repeat on the tied chord. A tremolo between two chords is not passed on, as it
        // needs a partner.
        if (pChord->m_nTremoloKind == CChord::kTremoloStrokes) {
            pNext->m_nTremoloKind = CChord::kTremoloStrokes;
            pNext->m_nTremoloStrokes = pChord->m_nTremoloStrokes;
        }
        // Rests need no heads and no ties.
        if (pChord->IsRest()) {
            return;
        }
        // Lowest pitch first.
        std::vector<CNoteHead*> heads = pChord->GetNoteHeads();
        std::reverse(heads.begin(), heads.end());
        for (CNoteHead* pHead : heads) {
            const int nPitch = pHead->GetPitch();
            // The head may exist already, as GetOrCreateChord can return a chord that was there
            // before; then it is tied and not doubled.
            CNoteHead* pTo = pNext->FindNoteHeadByPitch(nPitch);
            if (pTo != nullptr && pTo->GetIncomingTie() != nullptr) {
                continue; // already tied
            }
            if (pTo == nullptr) {
                pTo = new CNoteHead(pNext, nPitch);
                pTo->m_nStaffStep = pHead->m_nStaffStep;
            }
            if (CTie* pTie = pHead->GetOutgoingTie()) {
                // The tie onwards now leaves from the continuation.
                pTie->SplitAtNoteHead(pTo);
            } else {
                new CTie(pHead, pTo);
            }
        }
    }

    void Close(BeamRun& run, bool bExplicit) {
        QV_ASSERT(run.bOpen);
        std::vector<RunEntry> entries;
        // The entries are taken out and the run reset before the beam is built, so the run can be
        // opened again at once.
        entries.swap(run.entries);
        run.bOpen = false;
        run.pGroup = nullptr;
        CloseEntries(std::move(entries), bExplicit);
    }

    // Trims the entries until they make a beam that the grouping allows, then builds it. Explicit
    // runs skip the grouping test but still need two notes.
    void CloseEntries(std::vector<RunEntry> entries, bool bExplicit) {
        while (true) {
            if (CountNotes(entries) < 2) {
                return;
            }
            const CChord* pLast = entries.back().pChord;
            if (pLast->IsRest()) {
                // A rest at the end is dropped outside a tuplet; inside one it may close the beam,
                // and the entries are then accepted without the tests below.
                if (pLast->GetTuplet() != nullptr) {
                    break;
                }
                entries.pop_back();
                continue;
            }
            const CChord* pFirst = entries.front().pChord;
            const int nEnd = EndTicks(pLast);
            // A run that starts with a tremolo or reaches the end of the measure is also accepted
            // without the span test.
            if (bExplicit || pFirst->GetTremoloKind(FALSE) == CChord::kTremoloBetween ||
                nEnd >= m_nMeasureTicks || Spans(pFirst->GetTime().GetTicks(), nEnd)) {
                break;
            }
            // Looks for the earliest later start from which the rest of the run is a valid span.
            size_t k = 1;
            while (k + 1 < entries.size() &&
                   !Spans(entries[k].pChord->GetTime().GetTicks(), nEnd)) {
                ++k;
            }
            // No such start leaves at least two entries, so the last one is given up. Three
            // sixteenths at ticks 0, 120 and 240 end at 360, which is no valid span from anywhere;
            // without the third, 0 to 240 is valid and the first two are beamed.
            if (k + 1 >= entries.size()) {
                entries.pop_back();
                continue;
            }
            std::vector<RunEntry> before(entries.begin(), entries.begin() + k);
            entries.erase(entries.begin(), entries.begin() + k);
            // The front part is cut off, so the new first chord has nothing to its left. The front
            // is then tried as a beam of its own.
            entries.front().nLeft = 0;
            if (before.size() >= 2) {
                CloseEntries(std::move(before), bExplicit);
            }
            break;
        }
        if (CountNotes(entries) < 2) {
            return;
        }
        auto* pBeam = new CBeam(m_pMeasure);
        for (const RunEntry& e : entries) {
            // A chord can stand in one beam only.
            QV_ASSERT(e.pChord->GetBeam() == nullptr);
            pBeam->AddNode(e.pChord, e.nLeft, e.nRight);
        }
        CBeamNode* pLastNode = pBeam->GetLastNode();
        // The last chord has no neighbour to the right, whatever its rules asked for.
        pLastNode->m_nRightJoined = 0;
        pLastNode->m_nRightWanted = 0;
        // For meters counted in quarters or longer beats.
        if (m_meter.m_denominator <= 4) {
            JoinGroupsOfFour(pBeam);
        }
        m_beams.push_back(pBeam);
    }

    bool Spans(int nStart, int nEnd) const {
        return CanBeamBetween(TIMEVALUE(nStart), TIMEVALUE(nEnd), TRUE, m_grouping) != FALSE;
    }

    // Four equal chords shorter than an eighth from a multiple of four times their length
    // share every beam between them.
    static void JoinGroupsOfFour(CBeam* pBeam) {
        std::vector<CBeamNode*> nodes;
        for (CBeamNode* p = pBeam->GetFirstNode(); p != nullptr; p = p->GetNext()) {
            nodes.push_back(p);
        }
        for (size_t i = 0; i + 4 <= nodes.size();) {
            const int d = nodes[i]->GetChord()->GetDurevadDuration();
            // Sixteenths of 120 ticks qualify when the first stands on a multiple of 480. The
            // table gives one beam between the second and third; here all three joints get two.
            // Lengths that are no multiple of 15 ticks, as in triplets, are left alone.
            bool bGroup = d > 0 && d < 240 && d % 15 == 0 &&
                          nodes[i]->GetChord()->GetTime().GetTicks() % (4 * d) == 0;
            for (size_t j = i + 1; bGroup && j < i + 4; ++j) {
                bGroup = nodes[j]->GetChord()->GetDurevadDuration() == d;
            }
            if (!bGroup) {
                ++i;
                continue;
            }
            for (size_t j = i; j < i + 3; ++j) {
                const int c = std::min(nodes[j]->GetChord()->GetNoteValue(),
                                       nodes[j + 1]->GetChord()->GetNoteValue());
                // Joined and wanted counts are set on both sides of the joint, so that the two
                // nodes agree.
                nodes[j]->m_nRightJoined = nodes[j]->m_nRightWanted = c;
                nodes[j + 1]->m_nLeftJoined = nodes[j + 1]->m_nLeftWanted = c;
            }
            // Goes on after the four, so that no chord is counted in two groups; a failed start
            // moves by one chord.
            i += 4;
        }
    }

    // In a long beam a chord wants no more beams towards the next than the next has
    // towards it, unless those are the beams that show its value (a sixteenth before a
    // dotted eighth keeps its partial beam).
    static void JoinLongBeam(CBeam* pBeam) {
        // Beams of up to four chords keep their counts. From the fifth on there is a second and a
        // third node, so the pointers below are set.
        if (pBeam->GetNodeCount() < 5) {
            return;
        }
        CBeamNode* pPrevious = pBeam->GetFirstNode()->GetNext();
        for (CBeamNode* p = pPrevious->GetNext(); p != nullptr; pPrevious = p, p = p->GetNext()) {
            // The second condition limits this to chords whose left side already shows their full
            // value, so taking beams off the right side hides nothing. The joint after the first
            // chord is not looked at.
            if (pPrevious->GetRightCount() > p->GetLeftCount() &&
                pPrevious->GetLeftCount() >= pPrevious->GetChord()->GetNoteValue()) {
                pPrevious->m_nRightWanted = p->GetLeftCount();
            }
        }
    }

    CMeasure* m_pMeasure;
    CUndoManager* m_pUndo;
    int m_nMeasure;
    CSystem* m_pSystem;
    CEngravingFilter* m_pFilter;
    // May be null; then no chord is in a tuplet zone.
    CTrackMeasure* m_pTrackMeasure = nullptr;
    METER m_meter;
    METER m_grouping;
    int m_nMeasureTicks = 0;
    BeamRun m_plain;
    BeamRun m_grace;
    // The tuplet being filled, with its voice below. The starting -1 matches no voice, and both
    // change together when a chord of another zone or voice comes.
    CTuplet* m_pTuplet = nullptr;
    int m_nTupletVoice = -1;
    // Beams built so far, kept for the last step in Run.
    std::vector<CBeam*> m_beams;
};

} // namespace

void EngraveMeasureBeams(CMeasure* pMeasure, CUndoManager* pUndo, CConductor*, int nMeasure,
                         CStaff* pStaff, CSystem* pSystem, CEngravingFilter* pFilter) {
    QV_ASSERT(pMeasure != nullptr && pMeasure->GetMeasureNumber() == nMeasure);
    QV_ASSERT(pStaff == nullptr || pMeasure->GetStaff() == pStaff);
    // The system is passed on for creating continuation chords, so the measure's own fills in when
    // none is given. The staff serves a check and the conductor is not used.
    if (pSystem == nullptr) {
        pSystem = pMeasure->GetSystem();
    }
    QV_ASSERT(pSystem != nullptr);
    CMeasureBeamWriter(pMeasure, pUndo, nMeasure, pSystem, pFilter).Run();
}

// ---- The user's beam groups

namespace {

// Null when there is no score or the track's measure is not in it; ApplyUserBeamGroups treats such
// a group as not applied.
CChord* FindChordAt(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                    int nVoice) {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (pScore == nullptr || !pScore->FindStaffAndMeasure(pTrack, nMeasure, &pStaff, &pMeasure) ||
        pMeasure == nullptr) {
        return nullptr;
    }
    return pMeasure->GetOrCreateChord(time, nVoice, false, nMeasure, nullptr, nullptr, false,
                                      false);
}

// A joint has two sides, and both must carry the same count or the nodes would disagree about the
// beams between them.
void SetJoin(CBeamNode* pLeft, CBeamNode* pRight, int nCount) {
    pLeft->m_nRightJoined = pLeft->m_nRightWanted = nCount;
    pRight->m_nLeftJoined = pRight->m_nLeftWanted = nCount;
}

// Kind 0: the two chords in one beam. False when they already were.
bool JoinChords(CChord* pStart, CChord* pEnd) {
    CBeam* pA = pStart->GetBeam();
    CBeam* pB = pEnd->GetBeam();
    const int a = pStart->GetNoteValue();
    const int b = pEnd->GetNoteValue();
    // Two single chords get a new beam, which belongs to one measure, so both must stand in the
    // same one. A sixteenth and an eighth want 2 and 1 beams.
    if (pA == nullptr && pB == nullptr) {
        QV_ASSERT(pStart->GetMeasure() == pEnd->GetMeasure());
        auto* pBeam = new CBeam(pStart->GetMeasure());
        pBeam->AddNode(pStart, 0, a);
        CBeamNode* pNode = pBeam->AddNode(pEnd, b, 0);
        pNode->m_nRightJoined = pNode->m_nRightWanted = 0;
        return true;
    }
    // The start chord goes to the front of the beam that the end chord is already in.
    if (pA == nullptr) {
        pB->PrependChord(pStart);
        return true;
    }
    if (pB == nullptr) {
        // The start ends its beam with no beam to the right: it now wants what both carry.
        CBeamNode* pLast = pA->GetLastNode();
        pLast->m_nRightWanted = pLast->m_nRightJoined = std::min(a, b);
        CBeamNode* pNode = pA->AddNode(pEnd, b, 0);
        pNode->m_nRightJoined = pNode->m_nRightWanted = 0;
        return true;
    }
    // Nothing to do, and false tells the caller so.
    if (pA == pB) {
        return false;
    }
    pA->MergeBeam(pB);
    return true;
}

// Kind 1: the beam is cut between the two chords.
void BreakBeam(CBeam* pBeam, CBeamNode* pStart, CBeamNode* pEnd) {
    // Expects the end node to come directly after the start node. The counts at the cut are
    // cleared first, because in the last case both nodes live on in separate beams.
    pStart->m_nRightJoined = pStart->m_nRightWanted = 0;
    pEnd->m_nLeftJoined = pEnd->m_nLeftWanted = 0;
    const bool bStartFirst = pBeam->GetFirstNode() == pStart;
    const bool bEndLast = pBeam->GetLastNode() == pEnd;
    // A beam of two cannot be cut into beams, so it goes away altogether.
    if (bStartFirst && bEndLast) {
        pBeam->DeleteWithNodes();
        return;
    }
    // A part of one chord is no beam: its node is removed and the others stay as they are.
    if (bEndLast) {
        delete pEnd;
        return;
    }
    if (bStartFirst) {
        delete pStart;
        return;
    }
    // Both parts have at least two chords. In a beam of four cut in the middle, the old beam keeps
    // two and the new one takes two, with the same stem direction.
    auto* pNew = new CBeam(pBeam->GetMeasure());
    pNew->m_nStemDirection = pBeam->m_nStemDirection;
    // The nodes are listed before the first is moved, since moving one changes the links that the
    // loop follows.
    std::vector<CBeamNode*> moved;
    for (CBeamNode* p = pEnd; p != nullptr; p = p->GetNext()) {
        moved.push_back(p);
    }
    for (CBeamNode* p : moved) {
        pBeam->RemoveNode(p);
        pNew->AppendNode(p);
    }
}

} // namespace

void ApplyUserBeamGroups(CTrackMeasure* pTrackMeasure, CUndoManager* pUndo, CScore* pScore,
                         CTrack* pTrack, int) {
    if (pTrackMeasure == nullptr) {
        return;
    }
    // The groups are collected before one is applied, because applying can delete a group, and the
    // slices should not be walked while that happens.
    std::vector<CEngraveBeamGroup*> groups;
    for (CTrackMeasureSlice* s = pTrackMeasure->GetEarliestSlice(); s != nullptr;
         s = s->GetLater()) {
        for (int nVoice = 0; nVoice < 3; ++nVoice) {
            const CTrackMeasureSliceVoice* pVoice =
                s->GetOrCreateSliceVoice(nVoice, nullptr, false);
            if (pVoice != nullptr && pVoice->GetBeamGroup() != nullptr) {
                groups.push_back(pVoice->GetBeamGroup());
            }
        }
    }
    for (CEngraveBeamGroup* pGroup : groups) {
        const CEngraveBeamGroup::End& a = pGroup->m_start;
        const CEngraveBeamGroup::End& b = pGroup->m_end;
        CChord* pStart = FindChordAt(pScore, pTrack, a.nMeasure, a.time, a.nVoice);
        CChord* pEnd = FindChordAt(pScore, pTrack, b.nMeasure, b.time, b.nVoice);
        bool bApplied = false;
        // Both chords have to exist and be allowed under one beam. Otherwise bApplied stays false
        // and the group counts as void.
        if (pStart != nullptr && pEnd != nullptr && CBeam::CanBeamChords(pStart, pEnd)) {
            QV_ASSERT(pGroup->m_nKind >= 0 && pGroup->m_nKind <= 3);
            CBeam* pBeam = pStart->GetBeam();
            const bool bShared = pBeam != nullptr && pBeam == pEnd->GetBeam();
            if (pGroup->m_nKind == 0) {
                bApplied = JoinChords(pStart, pEnd);
            } else if (bShared) {
                CBeamNode* pS = pStart->GetBeamNode();
                CBeamNode* pE = pEnd->GetBeamNode();
                bApplied = true;
                if (pGroup->m_nKind == 1) {
                    BreakBeam(pBeam, pS, pE);
                } else if (pGroup->m_nKind == 2) {
                    // Kind 2 joins the chords with as many beams as the shorter value count of the
                    // two permits: 2 and 3 give 2.
                    SetJoin(pS, pE, std::min(pStart->GetNoteValue(), pEnd->GetNoteValue()));
                } else {
                    // Kind 3 takes beams away but leaves at least one, so the beam does not fall
                    // apart: 3 beams less 1 are 2, and 1 less 2 is still 1.
                    const int nNow = std::min(pS->GetRightCount(), pE->GetLeftCount());
                    const int c = std::max(1, nNow - pGroup->m_nLevelCount);
                    const auto between = [c](int x, int y) {
                        return std::min(x, y) < c && c < std::max(x, y);
                    };
                    // The reduced count must not lie strictly between the counts on the outer
                    // sides. With 1 on the left and 3 on the right a count of 2 is refused; with 3
                    // on both sides it is accepted.
                    if (between(pS->GetLeftCount(), pE->GetRightCount())) {
                        bApplied = false;
                    } else {
                        SetJoin(pS, pE, c);
                    }
                }
            }
        }
        // A group that had no effect is removed from the song, so that it does not come back in
        // the next run. Without an undo manager it stays.
        if (!bApplied && pUndo != nullptr) {
            pGroup->Delete(pUndo, true);
        }
    }
}

// ---- The song's engraving run calls these passes

void CEngravingPasses::EngraveMeasureBeamsAndTies(CMeasure* pMeasure, CUndoManager* pUndo,
                                                  CConductor* pConductor, int nMeasure,
                                                  CStaff* pStaff, CSystem* pSystem,
                                                  CEngravingFilter* pFilter) {
    EngraveMeasureBeams(pMeasure, pUndo, pConductor, nMeasure, pStaff, pSystem, pFilter);
}

void CEngravingPasses::EngraveBeamGroups(CTrackMeasure* pTrackMeasure, CUndoManager* pUndo,
                                         CScore* pScore, CTrack* pTrack, int nMeasure) {
    ApplyUserBeamGroups(pTrackMeasure, pUndo, pScore, pTrack, nMeasure);
}

} // namespace QV
