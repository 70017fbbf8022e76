// The written rhythm of the beam and tie pass; see Beamtie.h.
#include "engine/layout/Beamtie.h"

#include "engine/layout/Layout.h"

#include "engine/song/Track.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"

#include <bit>

namespace QV {

// ---- The duration tables (left count, right count, dots, remainder)

const DURATIONRECORD g_simpleWholeGroupTable[4][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{-1, -1, 0, 0}, {-1, -1, 0, 0}, {-1, -1, 0, 0}, {0, 0, 0, 64}},
    {{-1, -1, 1, 0}, {-1, -1, 1, 0}, {-1, -1, 0, 64}, {0, 0, 0, 128}},
    {{-2, -2, 0, 0}, {-1, -1, 1, 64}, {-1, -1, 0, 128}, {0, 0, 0, 192}},
};

const DURATIONRECORD g_threePartWholeGroupTable[4][4] = {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}},
    {{-1, -1, 1, 0}, {0, 0, 1, 96}, {-1, -1, 1, 0}, {0, 0, 1, 96}},
    {{-1, -1, 1, 96}, {0, 0, 1, 192}, {-1, -1, 1, 96}, {0, 0, 1, 192}},
    {{-2, -2, 1, 0}, {0, 0, 1, 288}, {-1, -1, 1, 192}, {0, 0, 1, 288}},
};

const DURATIONRECORD g_noteSixthsTable[6][6] = {
    {{0, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}},
    {{0, 1, 0, 0}, {2, 1, 0, 16}, {1, 1, 0, 0}, {2, 1, 0, 16}, {1, 1, 0, 0}, {2, 0, 0, 16}},
    {{0, 1, 1, 0}, {2, 1, 0, 32}, {1, 1, 0, 16}, {2, 1, 0, 32}, {1, 0, 0, 16}, {2, 0, 0, 32}},
    {{0, 0, 0, 0}, {2, 1, 0, 48}, {0, 0, 0, 0}, {2, 1, 0, 48}, {1, 0, 0, 32}, {2, 0, 0, 48}},
    {{0, 0, 0, 16}, {2, 0, 0, 64}, {0, 0, 0, 16}, {2, 1, 0, 64}, {1, 0, 0, 48}, {2, 0, 0, 64}},
    {{0, 0, 1, 0}, {2, 0, 0, 80}, {0, 0, 0, 32}, {2, 1, 0, 80}, {1, 0, 0, 64}, {2, 0, 0, 80}},
};

const DURATIONRECORD g_restSixthsTable[6][6] = {
    {{0, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}},
    {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 16}, {1, 0, 0, 0}, {2, 0, 0, 16}},
    {{0, 1, 1, 0}, {2, 1, 0, 32}, {1, 1, 0, 16}, {2, 1, 0, 32}, {1, 0, 0, 16}, {2, 0, 0, 32}},
    {{0, 0, 0, 0}, {2, 1, 0, 48}, {1, 1, 0, 32}, {2, 1, 0, 48}, {1, 0, 0, 32}, {2, 0, 0, 48}},
    {{0, 0, 0, 16}, {2, 0, 0, 64}, {0, 0, 0, 16}, {2, 1, 0, 64}, {1, 0, 0, 48}, {2, 0, 0, 64}},
    {{0, 0, 1, 0}, {2, 0, 0, 80}, {0, 0, 0, 32}, {2, 1, 0, 80}, {1, 0, 0, 64}, {2, 0, 0, 80}},
};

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

int FloorLog2(int n) {
    return n > 0 ? std::bit_width(static_cast<unsigned>(n)) - 1 : -1;
}

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

int TrailingZeros(int n) {
    return std::countr_zero(static_cast<unsigned>(n));
}

// n x 2^e, the division truncating toward zero.
int ScaleByPowerOfTwo(int n, int e) {
    return e >= 0 ? n * (1 << e) : n / (1 << -e);
}

} // namespace

// ---- Beat groups

BEATGROUPS GetBeatGroups(const METER& meter) {
    BEATGROUPS groups;
    if (meter.m_denominator == 0) {
        return groups;
    }
    groups.m_nBeat = 256 / meter.m_denominator;
    for (int i = 0; i < 4 && meter.m_groups[i] != 0; ++i) {
        groups.m_beats[i] = meter.m_groups[i];
        groups.m_lengths[i] = meter.m_groups[i] * 256 / meter.m_denominator;
        groups.m_nCount = i + 1;
    }
    groups.m_bEqual = groups.m_nCount > 0 && meter.GetEqualGroupCount() > 0;
    return groups;
}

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
    if (p == 0 && d == g) {
        return TRUE;
    }
    if ((p == 0 && d > g) || p + d > g) {
        return FALSE;
    }
    const int m = p != 0 ? (p & -p) : static_cast<int>(std::bit_ceil(static_cast<unsigned>(g)));
    return m % d == 0 && IsPowerOfTwo(m / d) ? TRUE : FALSE;
}

// ---- A half across a quarter group

BOOL CanWriteAsHalf(const METER& meter, int nBeat, int p, int d) {
    int nCount = 0;
    int lengths[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && meter.m_groups[i] != 0; ++i) {
        lengths[i] = meter.m_groups[i] * nBeat;
        nCount = i + 1;
    }
    const auto isQuarterOrHalf = [](int n) { return n == 64 || n == 128; };
    const auto bothQuarters = [&](int i) {
        return lengths[i] == 64 && i + 1 < nCount && lengths[i + 1] == 64;
    };
    // From the measure's start, while the groups are quarters or halves.
    int nCounter = 0;
    int nStart = 0;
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
    for (int i = nCount - 1; i >= 0; --i) {
        if (!isQuarterOrHalf(lengths[i])) {
            return FALSE;
        }
        nCounter += lengths[i];
        const int nGroupStart = nEnd - lengths[i];
        if (p >= nGroupStart && p < nEnd) {
            if (lengths[i] == 128) {
                return TRUE;
            }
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
    WRITTENFORM form;
    int k = 3;
    int pp = p;
    int dd = d;
    while (pp % 2 == 0) {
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
        pTable = d < 64 ? g_shortRestEighthsTable : g_longRestEighthsTable;
    }
    const int nColumn = pp % 8;
    const DURATIONRECORD& record = pTable[nRow - 1][nColumn];
    const int nBlock = pp / 8;
    if (k > 0 && record.m_nLeft == 0) {
        form.m_nLeft = nBlock == 0 ? 0 : std::max(0, k - TrailingZeros(nBlock));
    } else {
        form.m_nLeft = record.m_nLeft + k;
    }
    if (k > 0 && record.m_nRight == 0) {
        form.m_nRight = std::max(0, k - TrailingZeros(nBlock + 1));
    } else {
        form.m_nRight = record.m_nRight + k;
    }
    if (record.m_nRemainder >= 1) {
        form.m_nRemainder += record.m_nRemainder * (1 << nStep);
    }
    form.m_nDots = record.m_nDots;
    return form;
}

// ---- The plain rules

BOOL WritePlain(const METER& given, int p, int d, BOOL bNote, WRITTENFORM& form) {
    form = WRITTENFORM();
    METER meter = given;
    if (bNote) {
        if (d == 128 && p % 128 == 64 && meter.IsSimpleBeatPowerOfTwo()) {
            form.m_nLeft = -1;
            form.m_nRight = -1;
            return TRUE;
        }
    } else {
        meter.SimplifyGroups();
    }
    QV_ASSERT(IsPowerOfTwo(meter.m_denominator));
    const BEATGROUPS groups = GetBeatGroups(meter);
    const int nMeasurePosition = p;
    const int nIndex = groups.Locate(nMeasurePosition, p);
    if (nIndex < 0) {
        return FALSE;
    }
    const int g = groups.m_lengths[nIndex];
    const int b = groups.m_beats[nIndex];
    int nRemainder = 0;

    // Whole groups.
    if (p == 0 && d >= g && groups.m_bEqual) {
        if (meter == g_meter2p2p2p2Over8 && d == 96 && (nIndex == 0 || nIndex == 2)) {
            form.m_nDots = 1;
            return TRUE;
        }
        int nGroups = d / g;
        nRemainder = d % g;
        if (nIndex + nGroups > 4) {
            nRemainder += (nIndex + nGroups - 4) * g;
            nGroups = 4 - nIndex;
        }
        if (g % 3 != 0) {
            const DURATIONRECORD& record = g_simpleWholeGroupTable[nGroups - 1][nIndex];
            const int e = FloorLog2(g) - 6;
            form.m_nLeft = record.m_nLeft - e;
            form.m_nRight = record.m_nRight - e;
            form.m_nDots = record.m_nDots;
            form.m_nRemainder = nRemainder + ScaleByPowerOfTwo(record.m_nRemainder, e);
        } else {
            const DURATIONRECORD& record = g_threePartWholeGroupTable[nGroups - 1][nIndex];
            const int s = FloorLog2(meter.m_denominator) - 3;
            form.m_nLeft = record.m_nLeft + s;
            form.m_nRight = record.m_nRight + s;
            int nRecordRemainder = record.m_nRemainder;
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
        const bool bHalf = g == 64 && d <= 128 &&
                           CanWriteAsHalf(meter, groups.m_nBeat, nMeasurePosition, d) != FALSE;
        if (!bHalf && !(g % d == 0 && groups.m_bEqual)) {
            nRemainder += p + d - g;
            d = g - p;
        }
    }

    // Groups of three beats shorter than quarters: the sixths rules.
    if (g / b < 64 && b % 3 == 0 && b % 6 != 0) {
        const int s = g / 6;
        if (p % s == 0 && d >= s) {
            nRemainder += d % s;
            d -= d % s;
            const int nRow = 6 * d / g;
            const int nColumn = 6 * p / g;
            QV_ASSERT(nRow >= 1 && nRow <= 6 && nColumn >= 0 && nColumn < 6);
            const DURATIONRECORD& record =
                (bNote ? g_noteSixthsTable : g_restSixthsTable)[nRow - 1][nColumn];
            const int e = FloorLog2(g / 3) - 5;
            form.m_nLeft = record.m_nLeft - e;
            form.m_nRight = record.m_nRight - e;
            form.m_nDots = record.m_nDots;
            form.m_nRemainder = nRemainder + ScaleByPowerOfTwo(record.m_nRemainder, e);
            return TRUE;
        }
        const int nNext = (p / s + 1) * s;
        if (p + d > nNext) {
            nRemainder += p + d - nNext;
            d = nNext - p;
        }
        form = WriteInEighths(p, d, bNote);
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
    QV_ASSERT(n >= 0 && n < 8);
    return kTupletNormalCounts[n];
}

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
    if (p + d > n * m) {
        form.m_nRemainder = p + d - n * m;
        d = n * m - p;
    }
    const int h = std::max(1, m / 2);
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
    const int nNext = (p / m + 1) * m;
    if (p + d > nNext) {
        form.m_nRemainder += p + d - nNext;
        d = nNext - p;
    }
    const WRITTENFORM eighths = WriteInEighths(p % m, d, bNote);
    const int nLeast = 6 - FloorLog2(m);
    form.m_nLeft = std::max(eighths.m_nLeft, nLeast);
    form.m_nRight = std::max(eighths.m_nRight, nLeast);
    form.m_nDots = eighths.m_nDots;
    form.m_nRemainder += eighths.m_nRemainder;
    return form;
}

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
    end = limit;
    CTrackMeasure* pMeasure =
        pTrack != nullptr ? pTrack->GetMeasure(from.m_nMeasure, nullptr, false) : nullptr;
    if (pMeasure == nullptr || !(from < limit)) {
        return;
    }
    const int nFrom = from.m_offset.GetTicks();
    // The written part ends at the barline at the latest.
    const int nMeasureEnd = pMeasure->GetMeasureLengthTicks();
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
        nWritten = nTicks - TupletUnitsToTicks(n, form.m_nRemainder);
        bWritten = true;
    } else if (TicksToUnits(nTicks) > 0) {
        METER grouping;
        if (const CConductorMeasure* pConductor = pMeasure->GetConductorMeasure();
            pConductor != nullptr && pConductor->GetBeamGrouping().GetGroupCount() > 0 &&
            pConductor->GetBeamGrouping().m_denominator != 0) {
            grouping = pConductor->GetBeamGrouping();
        } else {
            METER meter;
            pMeasure->GetMeter(meter);
            grouping = meter.GetBeamGrouping();
        }
        if (WritePlain(grouping, TicksToUnits(nFrom), TicksToUnits(nTicks), bNote, form)) {
            nWritten = nTicks - UnitsToTicks(form.m_nRemainder);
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
    if (split < end) {
        end = split;
    }
}

} // namespace QV
