// The step rules of the score view's display options: the music font size and the
// horizontal spacing, and the text of the viewed-range menu item.
#pragma once

#include "platform/core/Types.h"

#include <string>

// The music font size (tenths of a point) one step up or down. Up: 10 more below 110,
// else 20 more rounded down to a multiple of 20. Down: nothing at 60 or less, 10 less
// below 130, else 20 less with the remainder of that by 20 added (so 150 goes to 140 and
// 145 to 130).
int StepMusicFontSizeValue(int nSize, BOOL bUp);

// The horizontal spacing percent one step up (below 300 only) or down (from 26 only):
// the small step is 1; the large step goes to the next multiple of its step, 5 below 40,
// 10 up to 79 and 20 from 80 going up, and 20 above 80, 10 above 41 and 5 below going
// down.
int StepSpacingPercent(int nPercent, BOOL bUp, BOOL bLarge);

// The viewed-range item: the zero-based first and last measure, the song's measure count
// and the number shown for its first measure.
std::string ViewRangeItemText(int nFirst, int nLast, int nCount, int nFirstNumber);
