/*
 * Keeps bookmark folders and links as an in-memory tree, converts it to and from lines of text,
 * and lays it out as menus with command ids. Each folder owns its children through lists of
 * unique_ptr, while a child's plain m_pParent points back and has to change together with the
 * owning list. Loading runs from ReadFile through ReadText to AddFolder and AddLink; saving runs
 * from WriteFile through WriteText. BuildMenu has to run before FindLinkAddress or the lookup by
 * id can succeed, because it hands out the ids they search for. Moving a node keeps its object, so
 * pointers to it stay valid until it is deleted.
 */
#include "app/shell/bookmarks/Bookmarks.h"

#include "app/shell/services/ShellHelpers.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The reader counts at most this many stars. The depth array in ReadText has one slot more, for
// the root at index 0.
constexpr int kDeepestReadFolder = 3;
const char* const kLinkPrefix = "----";
const char* const kRootName = "Unclassified Web Pages";

// A line of the file. The reader takes one carriage return off a line's end (files made
// with CR LF endings): a text that ends in one gets another before the line feed.
std::string Line(const std::string& text) {
    return text + (!text.empty() && text.back() == '\r' ? "\r\n" : "\n");
}

// The recursion depth becomes the number of stars, so a folder "News" two levels below the root is
// written as "**News". The root, at depth 0, gets no line, because ReadText starts with the tree
// itself as the current folder.
void WriteFolder(std::string& out, const CBookmarkFolder& folder, int nDepth) {
    if (nDepth > 0)
        out += Line(std::string(static_cast<size_t>(nDepth), '*') + folder.GetName());
    // Links have to come before the child folders: the reader gives a link to the folder line read
    // last, so a link written after a child would come back inside that child.
    for (const auto& link : folder.GetLinks())
        out += Line(kLinkPrefix + link->GetAddress() + "=" + link->GetTitle());
    for (const auto& child : folder.GetFolders())
        WriteFolder(out, *child, nDepth + 1);
}

void ClearMenuIds(CBookmarkFolder& folder) {
    folder.m_nMenuId = 0;
    for (const auto& link : folder.GetLinks())
        link->m_nMenuId = 0;
    for (const auto& child : folder.GetFolders())
        ClearMenuIds(*child);
}

// One counter, passed by reference, runs through the whole recursion, so ids are unique across
// popups. A child's links are numbered before those of the folder that holds it. Folders get a
// popup but no id here.
void AddMenuLinks(CBookmarkMenuSink& sink, const CBookmarkFolder& folder, UINT& nNextId) {
    for (const auto& child : folder.GetFolders()) {
        sink.BeginPopup(child->GetName());
        AddMenuLinks(sink, *child, nNextId);
        sink.EndPopup();
    }
    if (!folder.GetFolders().empty())
        sink.AddSeparator();
    for (const auto& link : folder.GetLinks()) {
        // The id 39799 is still given out; the next link finds the counter at 39800 and stays at
        // menu id 0. The caller still closes its popup after this return, so BeginPopup and
        // EndPopup remain paired.
        if (nNextId > kLastBookmarkLinkId)
            return;
        link->m_nMenuId = nNextId++;
        sink.AddItem(link->m_nMenuId, link->GetTitle());
    }
}

// The folder's own item when an id is left; FALSE when the range is used up.
bool AddChooserItem(CBookmarkMenuSink& sink, CBookmarkFolder& folder, UINT& nNextId) {
    if (nNextId > kLastBookmarkFolderId)
        return false;
    folder.m_nMenuId = nNextId++;
    sink.AddItem(folder.m_nMenuId, folder.GetName());
    return true;
}

// The folder's own item comes first, so that a folder shown as a popup can still be chosen itself.
// A child without sub-folders becomes a plain item, and one with sub-folders becomes a popup
// filled by the same method.
void AddChooserFolders(CBookmarkMenuSink& sink, CBookmarkFolder& folder, UINT& nNextId) {
    if (!AddChooserItem(sink, folder, nNextId) || folder.GetFolders().empty())
        return;
    sink.AddSeparator();
    for (const auto& child : folder.GetFolders()) {
        // Checked before BeginPopup, so no popup is opened that could not even hold the child's
        // own item.
        if (nNextId > kLastBookmarkFolderId)
            return;
        if (child->GetFolders().empty()) {
            AddChooserItem(sink, *child, nNextId);
        } else {
            sink.BeginPopup(child->GetName());
            AddChooserFolders(sink, *child, nNextId);
            sink.EndPopup();
        }
    }
}

// Depth-first search that stops at the first match; address is left untouched when nothing
// matches.
bool FindLinkById(const CBookmarkFolder& folder, UINT nMenuId, std::string& address) {
    for (const auto& link : folder.GetLinks()) {
        if (link->m_nMenuId == nMenuId) {
            address = link->GetAddress();
            return true;
        }
    }
    for (const auto& child : folder.GetFolders()) {
        if (FindLinkById(*child, nMenuId, address))
            return true;
    }
    return false;
}

CBookmarkFolder* FindFolderById(CBookmarkFolder& folder, UINT nMenuId) {
    if (folder.m_nMenuId == nMenuId)
        return &folder;
    for (const auto& child : folder.GetFolders()) {
        if (CBookmarkFolder* found = FindFolderById(*child, nMenuId))
            return found;
    }
    return nullptr;
}

} // namespace

const char* const CBookmarkTree::kBuiltInFile =
    "----http://www.quillora.example/midi-file-sites.html=Recommended MIDI file web sites\n";

CBookmarkLink::CBookmarkLink(const std::string& address, const std::string& title)
    : m_title(title) {
    SetAddress(address);
}

void CBookmarkLink::SetAddress(const std::string& address) {
    m_address = address;
    NormaliseWebAddress(m_address);
}

CBookmarkFolder::CBookmarkFolder(const std::string& name) : m_name(name) {}

CBookmarkFolder* CBookmarkFolder::AddFolder(const std::string& name, BOOL bAtEnd) {
    auto folder = std::make_unique<CBookmarkFolder>(name);
    folder->m_pParent = this;
    // The raw pointer is taken before the move, which empties the local unique_ptr. The object
    // itself stays in place, so the pointer remains good for the caller.
    CBookmarkFolder* pFolder = folder.get();
    m_folders.insert(bAtEnd ? m_folders.end() : m_folders.begin(), std::move(folder));
    return pFolder;
}

CBookmarkLink* CBookmarkFolder::AddLink(const std::string& address, const std::string& title,
                                        BOOL bAtEnd) {
    auto link = std::make_unique<CBookmarkLink>(address, title);
    link->m_pParent = this;
    CBookmarkLink* pLink = link.get();
    m_links.insert(bAtEnd ? m_links.end() : m_links.begin(), std::move(link));
    return pLink;
}

CListBookmarkFolder::iterator CBookmarkFolder::FindFolder(const CBookmarkFolder* pFolder) {
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        if (it->get() == pFolder)
            return it;
    }
    return m_folders.end();
}

CListBookmarkLink::iterator CBookmarkFolder::FindLink(const CBookmarkLink* pLink) {
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->get() == pLink)
            return it;
    }
    return m_links.end();
}

// Hands ownership to the caller and clears the parent, leaving a detached subtree. Only direct
// children are searched; for anything else the result is null and the list is unchanged.
std::unique_ptr<CBookmarkFolder> CBookmarkFolder::TakeFolder(CBookmarkFolder* pFolder) {
    auto it = FindFolder(pFolder);
    if (it == m_folders.end())
        return nullptr;
    std::unique_ptr<CBookmarkFolder> taken = std::move(*it);
    m_folders.erase(it);
    taken->m_pParent = nullptr;
    return taken;
}

std::unique_ptr<CBookmarkLink> CBookmarkFolder::TakeLink(CBookmarkLink* pLink) {
    auto it = FindLink(pLink);
    if (it == m_links.end())
        return nullptr;
    std::unique_ptr<CBookmarkLink> taken = std::move(*it);
    m_links.erase(it);
    taken->m_pParent = nullptr;
    return taken;
}

bool CBookmarkFolder::DeleteChild(CBookmarkNode* pChild) {
    if (pChild == nullptr || pChild->GetParent() != this)
        return false;
    // The unique_ptr returned by the Take call is a temporary, so the node is destroyed in this
    // very statement, a folder with its whole subtree. Callers must not use pChild after a true
    // result.
    if (pChild->IsFolder())
        return TakeFolder(static_cast<CBookmarkFolder*>(pChild)) != nullptr;
    return TakeLink(static_cast<CBookmarkLink*>(pChild)) != nullptr;
}

void CBookmarkFolder::RemoveAll() {
    m_folders.clear();
    m_links.clear();
}

// Climbs the parent links from the node instead of searching downwards, so the cost is the node's
// depth. A null node gives false.
bool CBookmarkFolder::Holds(const CBookmarkNode* pNode) const {
    for (const CBookmarkNode* p = pNode; p != nullptr; p = p->GetParent()) {
        if (p == this)
            return true;
    }
    return false;
}

CBookmarkTree::CBookmarkTree() : CBookmarkFolder(kRootName) {}

void CBookmarkTree::ReadText(const std::string& text) {
    RemoveAll();
    // Index d holds the folder last read with d stars, and index 0 is the root. A new folder hangs
    // under the entry one below its own.
    CBookmarkFolder* depth[kDeepestReadFolder + 1] = {this, nullptr, nullptr, nullptr};
    CBookmarkFolder* pCurrent = this;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.compare(0, 4, kLinkPrefix) == 0) {
            const auto equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            pCurrent->AddLink(line.substr(4, equals - 4), line.substr(equals + 1));
        } else if (line[0] == '*') {
            int d = 0;
            // The first character is known to be a star, so d ends between 1 and 3 and d - 1 is a
            // valid index. "**News" gives d = 2, the parent depth[1] and the name "News".
            while (d < kDeepestReadFolder && d < static_cast<int>(line.size()) && line[d] == '*')
                ++d;
            // A folder line with no parent read so far is dropped, and pCurrent stays, so links
            // after it go to the folder that was current before.
            if (depth[d - 1] == nullptr)
                continue;
            depth[d] = depth[d - 1]->AddFolder(line.substr(static_cast<size_t>(d)));
            pCurrent = depth[d];
        }
    }
}

std::string CBookmarkTree::WriteText() const {
    std::string out;
    WriteFolder(out, *this, 0);
    return out;
}

BOOL CBookmarkTree::ReadFile(const std::string& path) {
    RemoveAll();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The temporary stream is closed at the end of this statement, so the built-in text is on
        // file before the same path is opened again for reading.
        std::ofstream(path, std::ios::binary) << kBuiltInFile;
        in.open(path, std::ios::binary);
        if (!in)
            return FALSE;
    }
    ReadText(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return TRUE;
}

BOOL CBookmarkTree::WriteFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << WriteText();
    // Closing flushes the buffer, so a write error that appears only then is still seen by the
    // test below.
    out.close();
    return out ? TRUE : FALSE;
}

void CBookmarkTree::BuildMenu(CBookmarkMenuSink& sink, BOOL bChooser) {
    // Both kinds of id are cleared whichever menu is built, so the lookups know only the menu
    // built last: after the chooser is built, no link has an id.
    ClearMenuIds(*this);
    if (bChooser) {
        UINT nNextId = kFirstBookmarkFolderId;
        AddChooserFolders(sink, *this, nNextId);
    } else {
        UINT nNextId = kFirstBookmarkLinkId;
        sink.AddSeparator();
        AddMenuLinks(sink, *this, nNextId);
    }
}

BOOL CBookmarkTree::FindLinkAddress(UINT nMenuId, std::string& address) const {
    // Zero marks a node without a menu item, so searching for it would match the first such node;
    // it is turned away here and in FindFolder.
    return nMenuId != 0 && FindLinkById(*this, nMenuId, address) ? TRUE : FALSE;
}

CBookmarkFolder* CBookmarkTree::FindFolder(UINT nMenuId) {
    return nMenuId != 0 ? FindFolderById(*this, nMenuId) : nullptr;
}

bool CBookmarkTree::MoveNode(CBookmarkNode* pNode, CBookmarkNode* pTarget) {
    // Both nodes must belong to this tree, and the moved one cannot be the root, so it has a
    // parent to be taken from. A target link has one too.
    if (pNode == nullptr || pTarget == nullptr || pNode == pTarget || pNode == this ||
        !Holds(pNode) || !Holds(pTarget))
        return false;
    CBookmarkFolder* pTargetFolder = pTarget->IsFolder() ? static_cast<CBookmarkFolder*>(pTarget)
                                                         : pTarget->GetParent();
    if (!pNode->IsFolder()) {
        auto* pLink = static_cast<CBookmarkLink*>(pNode);
        std::unique_ptr<CBookmarkLink> link = pLink->GetParent()->TakeLink(pLink);
        link->m_pParent = pTargetFolder;
        // The position is looked up after the link has been taken out: had the link been first in
        // this same list, an earlier begin() would now point at an erased element.
        auto where = pTarget->IsFolder()
                         ? pTargetFolder->m_links.begin()
                         : std::next(pTargetFolder->FindLink(static_cast<CBookmarkLink*>(pTarget)));
        pTargetFolder->m_links.insert(where, std::move(link));
        return true;
    }
    auto* pFolder = static_cast<CBookmarkFolder*>(pNode);
    // Never into itself: the target, or the link's folder, inside the moved folder.
    if (pFolder->Holds(pTargetFolder))
        return false;
    CBookmarkFolder* pInto = pTargetFolder;
    CListBookmarkFolder::iterator where;
    if (pTarget->IsFolder() || pTargetFolder == this) {
        std::unique_ptr<CBookmarkFolder> folder = pFolder->GetParent()->TakeFolder(pFolder);
        folder->m_pParent = pInto;
        pInto->m_folders.insert(pInto->m_folders.begin(), std::move(folder));
        return true;
    }
    // Right after the link's folder, in that folder's parent.
    pInto = pTargetFolder->GetParent();
    // Example: with root folders A, B, C, dropping C on a link in A first leaves A, B; the
    // position after A is B, and inserting there gives A, C, B. A is still in the list, because
    // the Holds test ruled out that it is the moved folder.
    std::unique_ptr<CBookmarkFolder> folder = pFolder->GetParent()->TakeFolder(pFolder);
    folder->m_pParent = pInto;
    where = std::next(pInto->FindFolder(pTargetFolder));
    pInto->m_folders.insert(where, std::move(folder));
    return true;
}
