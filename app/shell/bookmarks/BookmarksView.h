// The bookmarks window: the bookmark tree in a tree control, where the user adds, renames,
// edits, deletes and drags folders and links. Every change is written to the bookmark file
// at once and the tree is shown again.
#pragma once

#include "app/shell/bookmarks/Bookmarks.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

#include <QTreeWidget>

#include <functional>
#include <string>

class QMenu;
class QTimer;

// The application's bookmarks, read from the bookmark file on first use.
CBookmarkTree& GetBookmarks();
std::string GetBookmarksFile();

inline constexpr UINT ID_BOOKMARK_NEW_FOLDER = 40005;
inline constexpr UINT ID_BOOKMARK_NEW_LINK = 40006;
inline constexpr UINT ID_BOOKMARK_FOLDER_NAME = 40007;
inline constexpr UINT ID_BOOKMARK_INFO = 40008;
inline constexpr UINT ID_BOOKMARK_DELETE_FOLDER = 40009;
inline constexpr UINT ID_BOOKMARK_DELETE_LINK = 40011;

inline constexpr const char* kDeleteFolderWithFolders =
    "This will delete all sub-folders as well as web page bookmarks.  Do you wish to continue "
    "deleting the folder?";
inline constexpr const char* kDeleteFolderWithLinks =
    "This will delete all of the web page bookmarks in this folder.  Do you wish to continue "
    "deleting the folder?";

class CBookmarksDoc : public CDocument {};

// The scrolling of a drag held above or below the tree at one tick of its timer: -1 a line
// up, 1 a line down, 0 none. Farther than a scroll bar's height outside the rows' area the
// tree scrolls at every tick, nearer at every third tick (nTick counts from 0).
int BookmarkDragScrollStep(int y, int nTop, int nBottom, int nBarHeight, int nTick);

// The tree control: a drop of one row onto another is a move of the bookmark tree.
class CBookmarkTreeWidget : public QTreeWidget {
public:
    // The drag's scrolling timer.
    static constexpr int kDragScrollMs = 75;

    explicit CBookmarkTreeWidget(QWidget* pParent);
    std::function<void(CBookmarkNode* pNode, CBookmarkNode* pTarget)> m_onDrop;
    static CBookmarkNode* NodeOf(const QTreeWidgetItem* pItem);
    // The current row dropped where the event is.
    void dropEvent(QDropEvent* event) override;
    // A tick of the drag's timer with the cursor at y (the rows' area's coordinates): held
    // above or below, the tree scrolls and the first or last row in sight becomes the drop
    // target, where a release outside the tree drops.
    void OnDragScrollTick(int y);
    QTreeWidgetItem* GetDragScrollTarget() const { return m_pScrollTarget; }
    // The end of a drag: released outside the tree after it scrolled, the row goes to the
    // drop target.
    void EndDrag(bool bReleasedOutside);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QTimer* m_pScrollTimer = nullptr;
    int m_nScrollTicks = 0;
    QTreeWidgetItem* m_pScrollTarget = nullptr;
    bool m_bDropped = false;
};

class CBookmarksView : public CView {
public:
    // The tree and its file: the application's by default.
    explicit CBookmarksView(CBookmarkTree* pTree = nullptr, std::string file = std::string());

    void OnInitialUpdate() override;
    // Fills the tree control from the bookmarks: each folder's links, then its folders.
    void FillTree();
    // The node of the selected row, or null.
    CBookmarkNode* GetSelectedNode() const;
    void SelectNode(const CBookmarkNode* pNode);
    // A drop: moves the node, writes the file, fills the tree and selects the node.
    void DropNode(CBookmarkNode* pNode, CBookmarkNode* pTarget);
    CBookmarkTreeWidget* GetTreeWidget() const { return m_pTreeWidget; }
    // The window's six commands, enabled by the selected row, for the tree's menu.
    void FillCommandMenu(QMenu* pMenu);
    // Opens a link's address (the web view's); the application sets it.
    static std::function<void(const std::string& address)> s_openAddress;

private:
    void Changed(const CBookmarkNode* pSelect);
    void OnNewFolder();
    void OnNewLink();
    void OnFolderName();
    void OnLinkInfo();
    void OnDeleteFolder();
    void OnDeleteLink();
    CBookmarkFolder* SelectedFolder() const;
    CBookmarkLink* SelectedLink() const;

    CBookmarkTree* m_pTree;
    std::string m_file;
    CBookmarkTreeWidget* m_pTreeWidget = nullptr;
};
