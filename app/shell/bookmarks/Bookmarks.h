// The web view's bookmarks: a tree of folders holding sub-folders and links (an address and
// a title), kept in the text file "bookmark.bmk" and rewritten after every change.
//
// The file: one entry a line. "*name", "**name" or "***name" is a folder of depth 1 to 3
// (inside the last folder read one depth up) and becomes the folder that links go to;
// "----address=title" is a link (cut at the first '='). Other lines are passed over. A
// carriage return before the line feed (files written with CRLF) is removed.
#pragma once

#include "platform/core/Types.h"

#include <list>
#include <memory>
#include <string>

class CBookmarkFolder;

class CBookmarkNode {
public:
    virtual ~CBookmarkNode() = default;
    virtual bool IsFolder() const = 0;
    CBookmarkFolder* GetParent() const { return m_pParent; }
    // The node's row in the bookmarks window while that window shows the tree.
    void* m_hTreeItem = nullptr;

protected:
    friend class CBookmarkFolder;
    friend class CBookmarkTree;
    CBookmarkFolder* m_pParent = nullptr;
};

class CBookmarkLink : public CBookmarkNode {
public:
    CBookmarkLink(const std::string& address, const std::string& title);
    bool IsFolder() const override { return false; }
    std::string GetAddress() const { return m_address; }
    std::string GetTitle() const { return m_title; }
    // Stores the address with "http://" in front when it has none of the known schemes.
    void SetAddress(const std::string& address);
    void SetTitle(const std::string& title) { m_title = title; }
    // The link's item in the Bookmarks menu (0: none).
    UINT m_nMenuId = 0;

private:
    std::string m_address;
    std::string m_title;
};

using CListBookmarkFolder = std::list<std::unique_ptr<CBookmarkFolder>>;
using CListBookmarkLink = std::list<std::unique_ptr<CBookmarkLink>>;

class CBookmarkFolder : public CBookmarkNode {
public:
    explicit CBookmarkFolder(const std::string& name);
    bool IsFolder() const override { return true; }
    std::string GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // A new child at the end of its list, or at the front when bAtEnd is FALSE.
    CBookmarkFolder* AddFolder(const std::string& name, BOOL bAtEnd = TRUE);
    CBookmarkLink* AddLink(const std::string& address, const std::string& title,
                           BOOL bAtEnd = TRUE);
    // Deletes the child (a folder with everything in it); FALSE when it is not a child.
    bool DeleteChild(CBookmarkNode* pChild);
    void RemoveAll();

    const CListBookmarkFolder& GetFolders() const { return m_folders; }
    const CListBookmarkLink& GetLinks() const { return m_links; }
    // Whether the node is this folder or lies anywhere inside it.
    bool Holds(const CBookmarkNode* pNode) const;

    // The folder's item in the folder chooser (0: none).
    UINT m_nMenuId = 0;
    // Whether its row is shown expanded in the bookmarks window.
    BOOL m_bExpanded = TRUE;

private:
    friend class CBookmarkTree;
    std::unique_ptr<CBookmarkFolder> TakeFolder(CBookmarkFolder* pFolder);
    std::unique_ptr<CBookmarkLink> TakeLink(CBookmarkLink* pLink);
    CListBookmarkFolder::iterator FindFolder(const CBookmarkFolder* pFolder);
    CListBookmarkLink::iterator FindLink(const CBookmarkLink* pLink);

    std::string m_name;
    CListBookmarkFolder m_folders;
    CListBookmarkLink m_links;
};

// Where the Bookmarks menu and the folder chooser are built: items, separators and popups.
class CBookmarkMenuSink {
public:
    virtual ~CBookmarkMenuSink() = default;
    virtual void AddItem(UINT nId, const std::string& text) = 0;
    virtual void AddSeparator() = 0;
    virtual void BeginPopup(const std::string& text) = 0;
    virtual void EndPopup() = 0;
};

// The menu ids: the Bookmarks menu's links from 39001 to 39799 (the web view navigates to
// 39000 to 39799), the folder chooser's folders from 39801 to 39999 (it saves into
// 39800 to 39999). Entries beyond a range are left out of the menu, so that an id never
// reaches the next range.
constexpr UINT kFirstBookmarkLinkId = 39001;
constexpr UINT kLastBookmarkLinkId = 39799;
constexpr UINT kFirstBookmarkFolderId = 39801;
constexpr UINT kLastBookmarkFolderId = 39999;

// The application's bookmarks: the root folder "Unclassified Web Pages".
class CBookmarkTree : public CBookmarkFolder {
public:
    CBookmarkTree();

    // Empties the tree and reads the file. A missing file is first written with the
    // built-in bookmarks; FALSE when neither could be read (the tree stays empty).
    BOOL ReadFile(const std::string& path);
    // Creates or truncates the file and writes the tree; FALSE when it failed.
    BOOL WriteFile(const std::string& path) const;
    // The same on text in memory.
    void ReadText(const std::string& text);
    std::string WriteText() const;

    // The Bookmarks menu (bChooser FALSE: a separator, then the folders as popups and the
    // links as items) or the folder chooser (bChooser TRUE: each folder as an item, its
    // child folders after a separator). Every link's or folder's menu id is set (0 when it
    // was left out).
    void BuildMenu(CBookmarkMenuSink& sink, BOOL bChooser);
    // The link's address with that menu id: FALSE when none has it.
    BOOL FindLinkAddress(UINT nMenuId, std::string& address) const;
    // The folder (the root included) with that menu id, or null.
    CBookmarkFolder* FindFolder(UINT nMenuId);

    // Drag and drop: a link onto a link goes right after it, onto a folder to the front of
    // its links; a folder onto a link goes right after the link's folder (to the front of
    // the root's folders when the link is the root's), onto a folder to the front of its
    // folders. FALSE, and nothing changes, for a folder dropped onto itself or onto
    // anything inside it, for the root, and for a node dropped onto itself.
    bool MoveNode(CBookmarkNode* pNode, CBookmarkNode* pTarget);

    // The built-in bookmark file: one root link to a page of MIDI file sites.
    static const char* const kBuiltInFile;
};
