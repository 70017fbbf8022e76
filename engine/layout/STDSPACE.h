// The standard horizontal space of a duration and of the objects that stand before the
// first beat of a measure, from two fixed tables in drawing units (64 per staff space).
#pragma once

namespace QV {

class TIMEVALUE;

// The space a duration of the tick count asks for (480 ticks per quarter note): the
// first entry of the duration table whose bound is at least the ticks, times percent /
// 100 when percent is not 100; with a minimum numerator of at least 1, not less than
// ticks x numerator / denominator.
int GetDurationSpace(int nTicks, int nPercent, int nMinNumerator, int nMinDenominator);

// The space after an object standing at a start or end position of the measure, keyed by
// the position's numerator and order value, times percent / 100 when percent is not 100.
// A key missing from the table fails the engine's assertion and gives 0.
int GetLeadingObjectSpace(const TIMEVALUE& time, int nPercent);

} // namespace QV
