// The main toolbar's pictures, drawn at run time: the buttons' faces, the beat-unit notes
// beside the tempo display and the palette button's faces.
#pragma once

#include "platform/core/Types.h"

#include <QIcon>
#include <QPixmap>

#include <string>

// The face of a button of the bar by its control id (an empty icon for other ids).
QIcon MakeToolBarPicture(UINT nID);
// The note of the beat unit: a quarter for 480, a dotted quarter for 720, a half for 960
// and an eighth for any other unit.
QPixmap MakeBeatUnitPicture(int nUnitTicks);
// The palette button while the select tool is current: the palette, lit while it shows.
QIcon MakePaletteButtonPicture(BOOL bPaletteVisible);
// The palette button showing another tool: its label on a push button.
QIcon MakeToolCommandPicture(const std::string& label, bool bPushed);
