// Metric strength: which time of a range a note should rather start or end on.
#pragma once

namespace QV {

struct METER;

// The value of [low, high] that the largest power of two divides: low when low is not
// below high, 0 when low is 0. The bits above the highest bit in which the two differ
// are kept, that bit set and the bits below cleared; low itself when it has no set bit
// below that bit.
int StrongestBinaryValue(int low, int high);

// The strongest tick of [low + 1, high] of a measure of the meter, high first limited to
// the measure length minus one; low when low is not below high. Ticks are weighed on a
// grid of 15-tick units; in x/8 meters each dotted quarter takes four binary slots of
// which three are used, so compound meters share the binary rule.
int StrongestTimeInRange(const METER& meter, int low, int high);

// The tick of the metrically strongest position strictly between a and b, b first
// limited to the measure length minus one; a when a is not below b. The measure start is
// strongest, then the starts of the meter's groups, then each group halved while its
// count of units is even, then the unit, then halved note values down to one tick. Of
// equally strong positions the earliest wins.
int FindStrongestPosition(const METER& meter, int a, int b);

} // namespace QV
