// The buttons of every palette tool bar, in order, and the fly-by prompt of each button
// (its tool tip and status-bar text).
#pragma once

#include "platform/core/Types.h"

#include <vector>

// The buttons of a palette tool bar, in order (0: a separator); empty for a tool bar that
// is not a palette.
std::vector<UINT> GetPaletteToolBarButtons(UINT nToolBar);
// Every palette tool bar that has buttons, in the order of the table.
std::vector<UINT> GetPaletteToolBarIds();
// The prompt of a palette button: the home and back buttons' texts, the palette table's
// prompts, then the tools' own; null when the command has none.
const char* GetPaletteButtonPrompt(UINT nCommand);
