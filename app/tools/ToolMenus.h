// The tools' menus: each tool's MENU stands on the main menu bar right after the item
// "&Region", titled with the tool's name, and serves as its context menu.
#pragma once

#include "platform/core/Types.h"

#include <string>

class CMainFrame;
class QMenu;
class QMenuBar;

// The index of the top-level item whose text is exactly "&Region", plus one; -1 without
// such an item.
int GetToolMenuPosition(QMenuBar* pBar);
// The tool's MENU built with the frame's commands, titled with the name (owned by the
// menu bar once it stands there).
QMenu* LoadToolMenu(CMainFrame* pFrame, UINT nMenuId, const std::string& name);
// Replaces the top-level item at the position by the menu (appended at the end); the menu
// that stood there is destroyed.
void ReplaceMenuBarItem(QMenuBar* pBar, int nPosition, QMenu* pMenu);
// The popup at the position, or null.
QMenu* GetMenuBarItem(QMenuBar* pBar, int nPosition);
