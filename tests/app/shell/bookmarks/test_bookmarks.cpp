/*
 * Checks the bookmark tree through three things it produces: its text format, the result of moving
 * nodes, and the ids of its menus. Most trees are read from short bookmark texts, put through one
 * operation and flattened to a string, so that one comparison covers names, nesting and order
 * together. The menu tests replace the real menu with a sink that records the calls. Menu ids are
 * stored in the nodes while a menu is built, so the lookups by id come after BuildMenu.
 */
#include "tests/app/shell/ShellTestFolders.h"

#include "app/shell/bookmarks/Bookmarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps carriage returns visible to the comparisons. A missing file reads as an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tree as one line: folders in brackets, links as title@address.
std::string Describe(const CBookmarkFolder& folder) {
    // Links come before folders, as they do in the file. Each entry adds a space after itself and
    // the last one is removed at the end; an empty folder ends in "[" at that point and gives
    // "C[]".
    std::string out = folder.GetName() + "[";
    for (const auto& link : folder.GetLinks())
        out += link->GetTitle() + "@" + link->GetAddress() + " ";
    for (const auto& child : folder.GetFolders())
        out += Describe(*child) + " ";
    if (out.back() == ' ')
        out.pop_back();
    return out + "]";
}

TEST(BookmarkFile, ReadsAndWritesBack) {
    const struct {
        const char* name;
        const char* file;
        const char* tree;
        const char* written;
    } cases[] = {
        {"an '=' in the address cuts it there; the rest goes to the title",
         "----www.example.org/find?a=b=Songs\n",
         "Unclassified Web Pages[b=Songs@http://www.example.org/find?a]",
         "----http://www.example.org/find?a=b=Songs\n"},
        {"known schemes are kept, any case",
         "----HTTPS://a.example=A\n----ftp://b.example=B\n----file:///c=C\n",
         "Unclassified Web Pages[A@HTTPS://a.example B@ftp://b.example C@file:///c]",
         "----HTTPS://a.example=A\n----ftp://b.example=B\n----file:///c=C\n"},
        {"a two-star line before any one-star line is passed over",
         "**Lost\n----x.example=X\n*A\n----y.example=Y\n",
         "Unclassified Web Pages[X@http://x.example A[Y@http://y.example]]",
         "----http://x.example=X\n*A\n----http://y.example=Y\n"},
        {"a folder goes into the last folder read one depth up (E into B, not C)",
         "*A\n**B\n*C\n***E\n----e.example=in E\n",
         "Unclassified Web Pages[A[B[E[in E@http://e.example]]] C[]]",
         "*A\n**B\n***E\n----http://e.example=in E\n*C\n"},
        {"a star line without a name is a folder with an empty name",
         "*A\n----a.example=in A\n**B\n----b.example=in B\n*\n----l.example=L\n",
         "Unclassified Web Pages[A[in A@http://a.example B[in B@http://b.example]] "
         "[L@http://l.example]]",
         "*A\n----http://a.example=in A\n**B\n----http://b.example=in B\n*\n"
         "----http://l.example=L\n"},
        {"CRLF lines: no carriage return left in names, titles or addresses",
         "----r.example=Root\r\n*Folder\r\n\r\n----f.example=In folder\r\n",
         "Unclassified Web Pages[Root@http://r.example Folder[In folder@http://f.example]]",
         "----http://r.example=Root\n*Folder\n----http://f.example=In folder\n"},
        {"a name or title that ends in a carriage return keeps it",
         "*Folder\r\r\n----r.example=Title\r\r\n----s.example=Plain\n",
         "Unclassified Web Pages[Folder\r[Title\r@http://r.example Plain@http://s.example]]",
         "*Folder\r\r\n----http://r.example=Title\r\r\n----http://s.example=Plain\n"},
        {"lines without '=', other lines and blank lines are passed over",
         "----no-title-here\n# note\n---x=y\n\n----=empty\n",
         "Unclassified Web Pages[empty@http://]", "----http://=empty\n"},
        {"more than three stars: depth 3, the extra stars part of the name",
         "*A\n**B\n***C\n****D\n",
         "Unclassified Web Pages[A[B[C[] *D[]]]]", "*A\n**B\n***C\n****D\n"},
    };
    for (const auto& c : cases) {
        CBookmarkTree tree;
        tree.ReadText(c.file);
        EXPECT_EQ(Describe(tree), c.tree) << c.name;
        EXPECT_EQ(tree.WriteText(), c.written) << c.name;
        // What was written reads back to the same tree.
        CBookmarkTree again;
        // The first reading may drop or reorder lines, but from then on writing and reading must
        // not change the tree.
        again.ReadText(tree.WriteText());
        EXPECT_EQ(Describe(again), Describe(tree)) << c.name;
    }
}

TEST(BookmarkFile, AMissingFileGetsTheBuiltInBookmarksAndChangesAreWritten) {
    ShellTestFolders folders;
    const std::string path = folders.Base() + "/bookmark.bmk";
    CBookmarkTree tree;
    // The file does not exist yet, so ReadFile has to create it with the built-in text and also
    // load that text into the tree.
    ASSERT_TRUE(tree.ReadFile(path));
    EXPECT_EQ(ReadAll(path), CBookmarkTree::kBuiltInFile);
    ASSERT_EQ(tree.GetLinks().size(), 1u);
    EXPECT_EQ(tree.GetLinks().front()->GetTitle(), "Recommended MIDI file web sites");

    // The "=" in this address stays in memory and is written as it is. Read back, the line is cut
    // at its first "=", so the address ends at "a" and the title becomes "b=Tunes", as the check
    // of "back" below shows.
    tree.AddFolder("Jazz")->AddLink("jazz.example/a=b", "Tunes");
    // FALSE puts the link in front of the built-in one, which is why it is the first line of the
    // file.
    tree.AddLink("first.example", "First", FALSE);
    ASSERT_TRUE(tree.WriteFile(path));
    // The root's links first, then each folder's line and its links.
    EXPECT_EQ(ReadAll(path), "----http://first.example=First\n" + std::string(CBookmarkTree::kBuiltInFile) +
                                 "*Jazz\n----http://jazz.example/a=b=Tunes\n");
    CBookmarkTree back;
    ASSERT_TRUE(back.ReadFile(path));
    // The text comes out the same although the Jazz link is now split elsewhere, because address
    // and title are joined again with "=".
    EXPECT_EQ(back.WriteText(), ReadAll(path));
    EXPECT_EQ(Describe(back), "Unclassified Web Pages[First@http://first.example Recommended MIDI "
                              "file web sites@http://www.quillora.example/midi-file-sites.html "
                              "Jazz[b=Tunes@http://jazz.example/a]]");
    // A folder that cannot be written leaves the tree empty and says so.
    CBookmarkTree none;
    EXPECT_FALSE(none.ReadFile(folders.Base() + "/no/such/folder/bookmark.bmk"));
    EXPECT_EQ(Describe(none), "Unclassified Web Pages[]");
}

// Drops by the move rules: the tree before is
//   root: links r1 r2; folders A (links a1 a2; folder B (link b1)), C (link c1)
TEST(BookmarkMoves, DropsFollowTheMoveRules) {
    // Every name in this text is used once, so a node can be looked up by name alone.
    const char* const before = "----r1=r1\n----r2=r2\n*A\n----a1=a1\n----a2=a2\n**B\n----b1=b1\n"
                               "*C\n----c1=c1\n";
    // A drop is refused when it would put a folder inside itself. For A onto b1, the link's folder
    // is B and B's parent is A, so A would land in A. B onto A counts as moved even though B
    // already is A's first folder and the tree looks the same. Refused cases have no "after",
    // since the tree must stay as it was.
    const struct {
        const char* node;
        const char* target;
        bool moved;
        const char* after;
    } cases[] = {
        // A link onto a link: right after it, in the target's folder.
        {"r1", "a1", true, "[r2 A[a1 r1 a2 B[b1]] C[c1]]"},
        {"a2", "r1", true, "[r1 a2 r2 A[a1 B[b1]] C[c1]]"},
        {"a1", "a2", true, "[r1 r2 A[a2 a1 B[b1]] C[c1]]"},
        // A link onto a folder: to the front of its links.
        {"b1", "C", true, "[r1 r2 A[a1 a2 B[]] C[b1 c1]]"},
        {"r2", "root", true, "[r2 r1 A[a1 a2 B[b1]] C[c1]]"},
        // A folder onto a link: right after the link's folder in that folder's parent.
        {"C", "b1", true, "[r1 r2 A[a1 a2 B[b1] C[c1]]]"},
        {"B", "c1", true, "[r1 r2 A[a1 a2] C[c1] B[b1]]"},
        // ... the link's folder being the root: to the front of the root's folders.
        {"C", "r1", true, "[r1 r2 C[c1] A[a1 a2 B[b1]]]"},
        // A folder onto a folder: to the front of the target's folders.
        {"C", "B", true, "[r1 r2 A[a1 a2 B[b1 C[c1]]]]"},
        {"B", "root", true, "[r1 r2 B[b1] A[a1 a2] C[c1]]"},
        {"B", "A", true, "[r1 r2 A[a1 a2 B[b1]] C[c1]]"},
        // Refused: onto itself, into itself, the root.
        {"A", "A", false, nullptr},
        {"r1", "r1", false, nullptr},
        {"A", "B", false, nullptr},
        {"A", "a1", false, nullptr},
        {"A", "b1", false, nullptr},
        {"root", "C", false, nullptr},
    };
    for (const auto& c : cases) {
        CBookmarkTree tree;
        tree.ReadText(before);
        // Nodes by name: links by title, folders by name, "root" for the tree.
        auto find = [&tree](const std::string& name) -> CBookmarkNode* {
            if (name == "root")
                return &tree;
            // Walks the tree with a stack of folders still to visit. The order of the visit does
            // not matter because the names are unique.
            std::vector<CBookmarkFolder*> folders{&tree};
            while (!folders.empty()) {
                CBookmarkFolder* f = folders.back();
                folders.pop_back();
                if (f->GetName() == name)
                    return f;
                for (const auto& link : f->GetLinks())
                    if (link->GetTitle() == name)
                        return link.get();
                for (const auto& child : f->GetFolders())
                    folders.push_back(child.get());
            }
            return nullptr;
        };
        // Receives itself as a parameter because a lambda cannot call itself by name. Addresses
        // and the root's name are left out, so the expected strings show nothing but the
        // structure.
        auto shape = [](const CBookmarkFolder& folder, auto& self) -> std::string {
            std::string out = "[";
            for (const auto& link : folder.GetLinks())
                out += link->GetTitle() + " ";
            for (const auto& child : folder.GetFolders())
                out += child->GetName() + self(*child, self) + " ";
            if (out.back() == ' ')
                out.pop_back();
            return out + "]";
        };
        // Taken before the move, as the expected result of a refused drop.
        const std::string unchanged = shape(tree, shape);
        CBookmarkNode* pNode = find(c.node);
        ASSERT_NE(pNode, nullptr) << c.node;
        EXPECT_EQ(tree.MoveNode(pNode, find(c.target)), c.moved) << c.node << " onto " << c.target;
        // The null "after" of a refused case is never turned into a string, because the condition
        // picks "unchanged" there.
        EXPECT_EQ(shape(tree, shape), c.moved ? c.after : unchanged)
            << c.node << " onto " << c.target;
        // The moved node's parent is the folder that now holds it.
        if (pNode != &tree) {
            // The pointer found before the move is still used here: a move has to relocate the
            // node itself, not replace it with a copy. For a refused drop this checks that the old
            // parent still holds the node. The root is left out, as no folder holds it.
            const CBookmarkFolder* parent = pNode->GetParent();
            bool held = false;
            for (const auto& f : parent->GetFolders())
                held = held || f.get() == pNode;
            for (const auto& l : parent->GetLinks())
                held = held || l.get() == pNode;
            EXPECT_TRUE(held) << c.node;
        }
    }
}

// Writes each call to one string, with a space after every piece, so order and nesting can be
// compared at once. A popup appears as "name{ ... }" and a separator as "-". The item count leaves
// out popups and separators, which carry no id.
class RecordingSink : public CBookmarkMenuSink {
public:
    void AddItem(UINT nId, const std::string& text) override {
        out += std::to_string(nId) + ":" + text + " ";
        ++items;
    }
    void AddSeparator() override { out += "- "; }
    void BeginPopup(const std::string& text) override { out += text + "{ "; }
    void EndPopup() override { out += "} "; }
    std::string out;
    int items = 0;
};

TEST(BookmarkMenus, TheMenuAndTheFolderChooserNumberTheirItems) {
    CBookmarkTree tree;
    tree.ReadText("----r=R\n*A\n----a=La\n**B\n----b=Lb\n*C\n");
    RecordingSink menu;
    tree.BuildMenu(menu, FALSE);
    // In each folder the subfolders come before the links, with a separator between them if there
    // are both, and ids are given in that order. Lb, the deepest link, therefore gets 39001 and
    // the root's own link R the last id, 39003. The empty folder C still appears as a popup.
    EXPECT_EQ(menu.out, "- A{ B{ 39001:Lb } - 39002:La } C{ } - 39003:R ");
    std::string address;
    EXPECT_TRUE(tree.FindLinkAddress(39002, address));
    EXPECT_EQ(address, "http://a");
    // One past the last id given out, so no link matches.
    EXPECT_FALSE(tree.FindLinkAddress(39004, address));

    RecordingSink chooser;
    tree.BuildMenu(chooser, TRUE);
    // Here the folders are the items. One with subfolders becomes a popup whose first item is the
    // folder itself, so that it can be chosen too; C has none and is a plain item. The root takes
    // the first id, 39801.
    EXPECT_EQ(chooser.out,
              "39801:Unclassified Web Pages - A{ 39802:A - 39803:B } 39804:C ");
    EXPECT_EQ(tree.FindFolder(39801), &tree);
    ASSERT_NE(tree.FindFolder(39803), nullptr);
    EXPECT_EQ(tree.FindFolder(39803)->GetName(), "B");
    EXPECT_EQ(tree.FindFolder(39805), nullptr);
}

// Ids never run into the next range: links stop at 39799, folders at 39999.
TEST(BookmarkMenus, LargeTreesStopAtTheEndOfTheirRange) {
    // Ids 39001 to 39799 make 799 places: the first count fills them exactly, the second is one
    // too many and the third far too many.
    for (int nLinks : {799, 800, 1000}) {
        CBookmarkTree tree;
        for (int i = 0; i < nLinks; ++i)
            tree.AddLink("l" + std::to_string(i) + ".example", "L" + std::to_string(i));
        RecordingSink menu;
        tree.BuildMenu(menu, FALSE);
        EXPECT_EQ(menu.items, 799) << nLinks;
        EXPECT_EQ(tree.GetLinks().front()->m_nMenuId, 39001u);
        // The link at index 798 is the 799th and gets the last id of the range.
        EXPECT_EQ(std::next(tree.GetLinks().begin(), 798)->get()->m_nMenuId, 39799u);
        if (nLinks > 799) {
            // A link beyond the range gets no menu item and keeps id 0.
            EXPECT_EQ(tree.GetLinks().back()->m_nMenuId, 0u);
        }
        std::string address;
        // Links without an item share id 0, so a lookup of 0 must not return one of them.
        EXPECT_FALSE(tree.FindLinkAddress(0, address));
    }
    // Each folder adds two items, itself and "inner", and the root adds one. That makes 101 items
    // for 50 folders and exactly 199 for 99, which fills 39801 to 39999. For 150 folders the 301
    // items are cut to 199.
    for (int nFolders : {50, 99, 150}) {
        CBookmarkTree tree;
        for (int i = 0; i < nFolders; ++i)
            tree.AddFolder("F" + std::to_string(i))->AddFolder("inner");
        RecordingSink chooser;
        tree.BuildMenu(chooser, TRUE);
        EXPECT_EQ(chooser.items, std::min(1 + 2 * nFolders, 199)) << nFolders;
        UINT nHighest = 0;
        // Looks at both levels, since an id past the range could be given to a folder or to its
        // inner one.
        for (const auto& f : tree.GetFolders())
            nHighest = std::max({nHighest, f->m_nMenuId, f->GetFolders().front()->m_nMenuId});
        EXPECT_LE(nHighest, 39999u);
    }
}

} // namespace
