// The Bookmarks menu of the main frame: its own first items, then a separator, the folders
// as submenus and the links as items whose commands (39001 on) go to the link's page.
#pragma once

class CCommandRouter;
class QMenu;

// Rebuilds the menu after its first nKept items from the application's bookmarks.
void FillBookmarksMenu(CCommandRouter& router, QMenu* pMenu, int nKept);
// The folder chooser: each folder as an item (39801 on) whose command saves the web view's
// page into that folder.
void FillBookmarkFolderChooser(CCommandRouter& router, QMenu* pMenu);
