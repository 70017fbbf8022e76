#include "tests/app/shell/ShellTestFolders.h"

#include "app/shell/bookmarks/BookmarkDialogs.h"
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/services/ShellContext.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

QApplication& BookmarksApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app =
        QApplication::instance() != nullptr ? qobject_cast<QApplication*>(QApplication::instance())
                                            : new QApplication(argc, argv);
    return *app;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CAnswers : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        asked.push_back(text);
        return nAnswer;
    }
    std::vector<std::string> asked;
    int nAnswer = IDOK;
};

// Answers the next modal dialog: reads and fills its edits by id, then OK or Cancel.
void AnswerDialog(std::function<void(CDialog&)> fill, bool bOk = true) {
    QTimer::singleShot(0, [fill, bOk] {
        auto* pDialog = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        fill(*pDialog);
        if (bOk)
            pDialog->accept();
        else
            pDialog->reject();
    });
}

std::string Edit(CDialog& dialog, int nID) {
    return static_cast<QLineEdit*>(dialog.GetDlgItem(nID))->text().toStdString();
}

void SetEdit(CDialog& dialog, int nID, const char* pszText) {
    static_cast<QLineEdit*>(dialog.GetDlgItem(nID))->setText(QString::fromUtf8(pszText));
}

// The rows as text: each row's text, children in brackets.
std::string Rows(QTreeWidgetItem* pItem) {
    std::string out = pItem->text(0).toStdString();
    if (pItem->childCount() > 0) {
        out += "[";
        for (int i = 0; i < pItem->childCount(); ++i)
            out += (i > 0 ? " " : "") + Rows(pItem->child(i));
        out += "]";
    }
    return out;
}

class BookmarksWindow : public ::testing::Test {
public:
    BookmarksWindow() {
        BookmarksApp();
        SetUserMessages(&answers);
        file = folders.Base() + "/bookmark.bmk";
    }
    ~BookmarksWindow() override { SetUserMessages(nullptr); }
    std::string Shown(CBookmarksView& view) const {
        return Rows(view.GetTreeWidget()->topLevelItem(0));
    }
    ShellTestFolders folders;
    CAnswers answers;
    std::string file;
    CBookmarkTree tree;
};

TEST_F(BookmarksWindow, ShowsTheTreeAndItsCommandsChangeTheFile) {
    tree.ReadText("----r.example=Root link\n");
    CBookmarksView view(&tree, file);
    EXPECT_EQ(view.GetTreeWidget()->topLevelItemCount(), 1);
    EXPECT_EQ(Shown(view), "Bookmarks[Root link]");

    // New Folder on the root shows "Bookmarks" as its parent.
    view.SelectNode(&tree);
    // The tree's menu: the folder's commands enabled, the link's not.
    QMenu menu;
    view.FillCommandMenu(&menu);
    std::string items;
    for (QAction* pAction : menu.actions())
        items += (pAction->isEnabled() ? "+" : "-") + pAction->text().toStdString() + " ";
    EXPECT_EQ(items, "+New &Folder... +New &Bookmark... +&Folder Name... -&Bookmark Info... "
                     "+Delete &Folder...\tDel -Delete &Bookmark\tDel ");
    std::string parent;
    AnswerDialog([&parent](CDialog& d) {
        parent = Edit(d, CBookmarkFolderDlg::IDC_PARENT);
        SetEdit(d, CBookmarkFolderDlg::IDC_NAME, "Jigs");
    });
    view.OnCmdMsg(ID_BOOKMARK_NEW_FOLDER, CmdCode::Command, nullptr);
    EXPECT_EQ(parent, "Bookmarks");
    EXPECT_EQ(Shown(view), "Bookmarks[Root link Jigs]");
    EXPECT_EQ(ReadFileText(file), "----http://r.example=Root link\n*Jigs\n");
    EXPECT_EQ(view.GetSelectedNode(), tree.GetFolders().front().get());

    // New Bookmark in it: the folder shown, address and title entered; empty ones add nothing.
    std::string folderShown;
    AnswerDialog([&folderShown](CDialog& d) {
        folderShown = Edit(d, CBookmarkDlg::IDC_FOLDER);
        SetEdit(d, CBookmarkDlg::IDC_ADDRESS, "jigs.example/list");
        SetEdit(d, CBookmarkDlg::IDC_TITLE, "Jig list");
    });
    view.OnCmdMsg(ID_BOOKMARK_NEW_LINK, CmdCode::Command, nullptr);
    EXPECT_EQ(folderShown, "Jigs");
    view.SelectNode(tree.GetFolders().front().get());
    AnswerDialog([](CDialog& d) { SetEdit(d, CBookmarkDlg::IDC_TITLE, "No address"); });
    view.OnCmdMsg(ID_BOOKMARK_NEW_LINK, CmdCode::Command, nullptr);
    EXPECT_EQ(Shown(view), "Bookmarks[Root link Jigs[Jig list]]");

    // Bookmark Info edits the link; the address is normalised.
    view.SelectNode(tree.GetFolders().front()->GetLinks().front().get());
    AnswerDialog([](CDialog& d) {
        SetEdit(d, CBookmarkDlg::IDC_ADDRESS, "reels.example");
        SetEdit(d, CBookmarkDlg::IDC_TITLE, "Reels");
    });
    view.OnCmdMsg(ID_BOOKMARK_INFO, CmdCode::Command, nullptr);
    EXPECT_EQ(ReadFileText(file), "----http://r.example=Root link\n*Jigs\n----http://reels.example=Reels\n");

    // Deleting: a folder with links asks, Cancel keeps it; an empty folder goes unasked.
    view.SelectNode(tree.GetFolders().front().get());
    answers.nAnswer = IDCANCEL;
    view.OnCmdMsg(ID_BOOKMARK_DELETE_FOLDER, CmdCode::Command, nullptr);
    EXPECT_EQ(answers.asked, std::vector<std::string>{kDeleteFolderWithLinks});
    EXPECT_EQ(Shown(view), "Bookmarks[Root link Jigs[Reels]]");
    tree.GetFolders().front()->AddFolder("Inner");
    view.FillTree();
    view.SelectNode(tree.GetFolders().front().get());
    view.OnCmdMsg(ID_BOOKMARK_DELETE_FOLDER, CmdCode::Command, nullptr);
    EXPECT_EQ(answers.asked.back(), kDeleteFolderWithFolders);
    answers.asked.clear();
    view.SelectNode(tree.GetFolders().front()->GetFolders().front().get());
    view.OnCmdMsg(ID_BOOKMARK_DELETE_FOLDER, CmdCode::Command, nullptr);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(Shown(view), "Bookmarks[Root link Jigs[Reels]]");
    answers.nAnswer = IDOK;
    view.SelectNode(tree.GetFolders().front().get());
    view.OnCmdMsg(ID_BOOKMARK_DELETE_FOLDER, CmdCode::Command, nullptr);
    EXPECT_EQ(Shown(view), "Bookmarks[Root link]");
    EXPECT_EQ(ReadFileText(file), "----http://r.example=Root link\n");
}

TEST_F(BookmarksWindow, DropsMoveByTheRulesAndAreWritten) {
    tree.ReadText("----a.example=A\n----b.example=B\n*F\n----c.example=C\n");
    CBookmarksView view(&tree, file);
    view.resize(300, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(Shown(view), "Bookmarks[A B F[C]]");
    auto drop = [&view](const CBookmarkNode* pNode, const CBookmarkNode* pTarget) {
        view.SelectNode(pNode);
        CBookmarkTreeWidget* pTree = view.GetTreeWidget();
        const QPoint at =
            pTree->visualItemRect(static_cast<QTreeWidgetItem*>(pTarget->m_hTreeItem)).center();
        QMimeData data;
        QDropEvent event(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // What the application delivers to the control when the drag ends there.
        pTree->dropEvent(&event);
    };
    CBookmarkLink* pA = tree.GetLinks().front().get();
    // Onto itself: nothing changes, nothing is written.
    drop(pA, pA);
    EXPECT_EQ(Shown(view), "Bookmarks[A B F[C]]");
    EXPECT_EQ(ReadFileText(file), "");
    // A link onto a folder: the front of its links, the file written, the link selected.
    drop(pA, tree.GetFolders().front().get());
    EXPECT_EQ(Shown(view), "Bookmarks[B F[A C]]");
    EXPECT_EQ(ReadFileText(file), "----http://b.example=B\n*F\n----http://a.example=A\n----http://c.example=C\n");
    EXPECT_EQ(view.GetSelectedNode(), pA);
    // A folder onto a link of its own: refused.
    drop(tree.GetFolders().front().get(), pA);
    EXPECT_EQ(Shown(view), "Bookmarks[B F[A C]]");
    // A link onto a link: right after it.
    drop(tree.GetLinks().front().get(), pA);
    EXPECT_EQ(Shown(view), "Bookmarks[F[A B C]]");
    tree.GetFolders().front()->AddFolder("Inner")->AddLink("d.example", "D");
    view.FillTree();
    EXPECT_TRUE(view.GetTreeWidget()->grab().save(QString::fromUtf8(QUILLORA_TEST_OUTPUT) +
                                                  QStringLiteral("/bookmarks_window.png")));
}

// A drag held above or below the tree: the timer's ticks scroll a line each tick farther
// than a scroll bar's height outside, every third tick nearer; inside, nothing.
TEST(BookmarkDrag, ScrollStepsFollowTheCursorsDistanceAndTheTick) {
    // Rows' area 0..199, bars 16 high.
    const struct {
        int y;
        std::vector<int> steps; // ticks 0 to 5
    } cases[] = {
        {100, {0, 0, 0, 0, 0, 0}},    {0, {0, 0, 0, 0, 0, 0}},      {199, {0, 0, 0, 0, 0, 0}},
        {200, {1, 0, 0, 1, 0, 0}},    {215, {1, 0, 0, 1, 0, 0}},    {216, {1, 1, 1, 1, 1, 1}},
        {-1, {-1, 0, 0, -1, 0, 0}},   {-16, {-1, 0, 0, -1, 0, 0}},  {-17, {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        std::vector<int> steps;
        for (int nTick = 0; nTick < 6; ++nTick)
            steps.push_back(BookmarkDragScrollStep(c.y, 0, 199, 16, nTick));
        EXPECT_EQ(steps, c.steps) << c.y;
    }
    EXPECT_EQ(CBookmarkTreeWidget::kDragScrollMs, 75);
}

// Ticks of a drag held below a tree too long for its window scroll it and make the last row
// in sight the drop target; released there, outside, the row moves onto that target.
TEST_F(BookmarksWindow, ADragHeldBelowTheTreeScrollsAndDropsOnTheLastRowInSight) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "----l" + std::to_string(i) + ".example=L" + std::to_string(i) + "\n";
    text += "*F\n";
    tree.ReadText(text);
    CBookmarksView view(&tree, file);
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    CBookmarkTreeWidget* pTree = view.GetTreeWidget();
    QScrollBar* pBar = pTree->verticalScrollBar();
    ASSERT_GT(pBar->maximum(), 3);
    const int nBelow = pTree->viewport()->rect().bottom();
    const int nBar = pTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pTree);
    view.SelectNode(tree.GetLinks().front().get());
    // Just below: a line at the first tick and then at every third.
    for (int nTick = 0; nTick < 6; ++nTick)
        pTree->OnDragScrollTick(nBelow + 1);
    EXPECT_EQ(pBar->value(), 2);
    // Farther: a line at every tick.
    for (int nTick = 0; nTick < 3; ++nTick)
        pTree->OnDragScrollTick(nBelow + nBar + 1);
    EXPECT_EQ(pBar->value(), 5);
    QTreeWidgetItem* pTarget = pTree->GetDragScrollTarget();
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(pTarget, pTree->itemAt(1, nBelow));
    const CBookmarkNode* pTargetNode = CBookmarkTreeWidget::NodeOf(pTarget);
    ASSERT_NE(pTargetNode, nullptr);
    // Back inside: the row under the cursor is the target again, no scrolling.
    pTree->OnDragScrollTick(nBelow / 2);
    EXPECT_EQ(pTree->GetDragScrollTarget(), nullptr);
    EXPECT_EQ(pBar->value(), 5);
    // Out again and released there: the link goes right after the target link.
    pTree->OnDragScrollTick(nBelow + nBar + 1);
    pTargetNode = CBookmarkTreeWidget::NodeOf(pTree->GetDragScrollTarget());
    const std::string title = static_cast<const CBookmarkLink*>(pTargetNode)->GetTitle();
    pTree->EndDrag(true);
    std::vector<std::string> titles;
    for (const auto& pLink : tree.GetLinks())
        titles.push_back(pLink->GetTitle());
    const auto at = std::find(titles.begin(), titles.end(), title);
    ASSERT_NE(at, titles.end());
    ASSERT_NE(at + 1, titles.end());
    EXPECT_EQ(*(at + 1), "L0");
    EXPECT_NE(ReadFileText(file), "") << "the move is written";
}

} // namespace
