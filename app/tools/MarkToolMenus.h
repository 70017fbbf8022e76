// The menus of the spanning-mark, graph, page-layout, bracket and dynamic-mark tools.
#pragma once

#include "platform/core/Types.h"

class CCommandRouter;
class QMenu;

// Fills the menu of the id; FALSE for a menu of another tool.
BOOL FillMarkToolMenu(CCommandRouter& router, QMenu* pMenu, UINT nMenuId);
