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

// The tree control: a drop of one row onto another is a move of the bookmark tree.
class CBookmarkTreeWidget : public QTreeWidget {
public:
    explicit CBookmarkTreeWidget(QWidget* pParent);
    std::function<void(CBookmarkNode* pNode, CBookmarkNode* pTarget)> m_onDrop;
    static CBookmarkNode* NodeOf(const QTreeWidgetItem* pItem);
    // The current row dropped where the event is.
    void dropEvent(QDropEvent* event) override;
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
