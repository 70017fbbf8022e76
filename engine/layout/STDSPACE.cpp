#include "engine/layout/STDSPACE.h"

#include "engine/song/music/Location.h"

namespace QV {

int GetDurationSpace(int nTicks, int nPercent, int nMinNumerator, int nMinDenominator) {
    (void)nTicks;
    (void)nPercent;
    (void)nMinNumerator;
    (void)nMinDenominator;
    return 0;
}

int GetLeadingObjectSpace(const TIMEVALUE& time, int nPercent) {
    (void)time;
    (void)nPercent;
    return 0;
}

} // namespace QV
