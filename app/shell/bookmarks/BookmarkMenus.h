// The Bookmarks menu of the main frame: its own first items, then a separator, the folders
// as submenus and the links as items whose commands (39001 on) go to the link's page.
#pragma once

class CCommandRouter;
class QMenu;

// Rebuilds the menu after its first nKept items from the application's bookmarks.
void FillBookmarksMenu(CCommandRouter& router, QMenu* pMenu, int nKept);
