// What the song model uses of the transcription: the metric search that lengthens notes
// over short rests. The transcription completes it under the same name.
#pragma once

namespace QV {

struct METER;

// The tick of the metrically strongest position strictly between a and b, b first
// limited to the measure length minus one; a when a is not below b. The measure start is
// strongest, then the starts of the meter's groups, then each group halved while its
// count of units is even, then the unit, then halved note values down to one tick. Of
// equally strong positions the earliest wins.
int FindStrongestPosition(const METER& meter, int a, int b);

} // namespace QV
