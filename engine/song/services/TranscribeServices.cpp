#include "engine/song/services/TranscribeServices.h"

#include "engine/song/music/Notedefs.h"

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

} // namespace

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
