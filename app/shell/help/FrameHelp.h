// Help in the main frame: F1 over the item of an open menu, over the palette bar's buttons
// or over the main toolbar's controls shows the topic the command table gives the item's
// command or control id. Windows inside the frame that answer F1 themselves (dialogs, the
// score view) keep it: the frame sees only the F1 that nothing inside it took.
#pragma once

#include "platform/core/Types.h"

class QMainWindow;
class QMenu;
class QPoint;

// The object names by which the frame's bars are found.
inline constexpr const char* kPaletteBarObjectName = "MainPalette";
inline constexpr const char* kMainToolBarObjectName = "MainToolBar";

// The command id of the menu's active item; 0 for none, a separator or a submenu.
UINT GetMenuItemHelpId(const QMenu* pMenu);
// The id F1 asks about with the pointer at the global position. Over the palette bar: the
// first button, in the bar's order, that spans the pointer along the bar (vertically for a
// bar standing upright). Over the main toolbar: the control under the pointer (a button's
// command id, or a control's id given as its object name), or the toolbar's own id (its
// "controlId" property) between controls. Elsewhere, or over a separator, 0.
UINT GetFrameBarHelpId(const QMainWindow* pFrame, const QPoint& globalPos);
// Shows the help topic of a command or control id; FALSE when it has none (context 0).
BOOL ShowHelpForCommand(UINT nID);
// F1 in the frame's menus and on the frame itself (with the pointer over its bars).
void InstallFrameHelp(QMainWindow* pFrame);
