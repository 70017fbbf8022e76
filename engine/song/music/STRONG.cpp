#include "engine/song/music/STRONG.h"

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <climits>

namespace QV {

namespace {

// How strong a tick of the measure is: 0 at the measure start, 1 at a group start, then
// one level more for each finer division of the group; smaller is stronger.
int StrengthLevel(const METER& meter, int unit, int ticks) {
    if (ticks == 0) {
        return 0;
    }
    int start = 0;
    for (int i = 0; i < 4 && meter.m_groups[i] != 0; ++i) {
        const int count = meter.m_groups[i];
        const int length = count * unit;
        if (ticks < start + length) {
            const int offset = ticks - start;
            if (offset == 0) {
                return 1;
            }
            int level = 2;
            // Halves of the group while its count of units stays whole.
            int part = count;
            while (part % 2 == 0) {
                part /= 2;
                if (offset % (part * unit) == 0) {
                    return level;
                }
                ++level;
            }
            if (part > 1) {
                if (offset % unit == 0) {
                    return level;
                }
                ++level;
            }
            // Halved note values below the unit.
            for (int v = unit; v % 2 == 0;) {
                v /= 2;
                if (offset % v == 0) {
                    return level;
                }
                ++level;
            }
            return level;
        }
        start += length;
    }
    return INT_MAX;
}

// The grid of the metric search: 15-tick units; in x/8 meters each dotted quarter (720
// ticks) takes four slots of 16 units, of which its three eighths use three.
constexpr int kGridUnit = 15;
constexpr int kDottedQuarter = 720;
constexpr int kEighth = 240;

int TimeToGridCode(int ticks, bool bCompound) {
    if (!bCompound) {
        return ticks / kGridUnit;
    }
    const int q = ticks / kDottedQuarter;
    const int e = (ticks - q * kDottedQuarter) / kEighth;
    const int s = (ticks % kEighth) / kGridUnit;
    return (q * 4 + e) * 16 + s;
}

int GridCodeToTime(int code, bool bCompound) {
    if (!bCompound) {
        return code * kGridUnit;
    }
    return code / 64 * kDottedQuarter + code % 64 / 16 * kEighth + code % 16 * kGridUnit;
}

} // namespace

int StrongestBinaryValue(int low, int high) {
    if (low >= high) {
        return low;
    }
    if (low == 0) {
        return 0;
    }
    int top = 14;
    while (top > 0 && (high & (1 << top)) == 0) {
        --top;
    }
    int bit = 0;
    for (int b = top; b >= 1; --b) {
        if (((low ^ high) & (1 << b)) != 0) {
            bit = b;
            break;
        }
    }
    const int below = (1 << bit) - 1;
    if ((low & below) == 0) {
        return low;
    }
    return (low & ~((1 << (bit + 1)) - 1)) | (1 << bit);
}

int StrongestTimeInRange(const METER& meter, int low, int high) {
    QV_ASSERT(meter.GetLength().m_nDenominator == TIMEVALUE::kWhole);
    high = std::min(high, meter.GetLengthTicks() - 1);
    if (low >= high) {
        return low;
    }
    const bool bCompound = meter.m_denominator == 8;
    const int a = TimeToGridCode(low, bCompound);
    const int b = TimeToGridCode(high, bCompound);
    return GridCodeToTime(StrongestBinaryValue(a + 1, b), bCompound);
}

int FindStrongestPosition(const METER& meter, int a, int b) {
    const int length = meter.GetLengthTicks();
    b = std::min(b, length - 1);
    const int unit = meter.GetBeatUnitTicks();
    if (a >= b || unit <= 0) {
        return a;
    }
    int best = a;
    int bestLevel = INT_MAX;
    for (int t = std::max(a + 1, 0); t < b; ++t) {
        const int level = StrengthLevel(meter, unit, t);
        if (level < bestLevel) {
            best = t;
            bestLevel = level;
        }
    }
    return best;
}

} // namespace QV
