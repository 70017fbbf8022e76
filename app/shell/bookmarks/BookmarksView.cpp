/*
 * Shows the bookmark tree as rows in a Qt tree widget and turns menu commands, the Del key, double
 * clicks and drags into changes of that tree. Rows and nodes refer to each other by plain
 * pointers: a row stores its node under kNodeRole, and the node stores its row in m_hTreeItem. An
 * edit changes the CBookmarkTree first and then calls Changed, which saves the file, rebuilds all
 * rows and selects a node. Rows are thus disposable, and a row pointer must not be kept across
 * Changed. The tree widget only detects a drop; it reports the two nodes through m_onDrop, and the
 * view performs the move.
 */
#include "app/shell/bookmarks/BookmarksView.h"

#include "app/shell/bookmarks/BookmarkDialogs.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/UiTypes.h"

#include <QAction>
#include <QAbstractSlider>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The root's row and the dialogs show this text in place of the name stored in the root folder;
// FolderShownName makes the swap.
constexpr const char* kRootRowName = "Bookmarks";
constexpr int kNodeRole = Qt::UserRole + 1;

// Image 0 is a closed folder, 1 an open folder, and any other number a link.
QIcon ImageOf(int nImage) {
    QStyle* pStyle = QApplication::style();
    switch (nImage) {
    case 0: return pStyle->standardIcon(QStyle::SP_DirClosedIcon);
    case 1: return pStyle->standardIcon(QStyle::SP_DirOpenIcon);
    default: return pStyle->standardIcon(QStyle::SP_FileLinkIcon);
    }
}

std::string FolderShownName(const CBookmarkFolder* pFolder, const CBookmarkTree* pRoot) {
    return pFolder == pRoot ? std::string(kRootRowName) : pFolder->GetName();
}

// Links come before sub-folders, the order in which the file is written too. Each new row belongs
// to its parent row, so clearing the widget frees them all, while the nodes stay with the bookmark
// tree.
void AddRows(QTreeWidgetItem* pRow, CBookmarkFolder& folder) {
    for (const auto& link : folder.GetLinks()) {
        auto* pItem = new QTreeWidgetItem(pRow);
        pItem->setText(0, QString::fromStdString(link->GetTitle()));
        pItem->setIcon(0, ImageOf(2));
        pItem->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(link.get())));
        link->m_hTreeItem = pItem;
    }
    for (const auto& child : folder.GetFolders()) {
        auto* pItem = new QTreeWidgetItem(pRow);
        pItem->setText(0, QString::fromStdString(child->GetName()));
        // The pointer is converted to the node base before it becomes a void*, because NodeOf
        // casts the stored value straight back to CBookmarkNode.
        pItem->setData(0, kNodeRole,
                       QVariant::fromValue(static_cast<void*>(static_cast<CBookmarkNode*>(child.get()))));
        child->m_hTreeItem = pItem;
        AddRows(pItem, *child);
        pItem->setExpanded(child->m_bExpanded != FALSE);
        // A new row starts collapsed, so a folder that stays collapsed raises no signal, and the
        // handlers that swap icons would not set one. It is therefore set here for both states.
        pItem->setIcon(0, ImageOf(child->m_bExpanded ? 1 : 0));
    }
}

} // namespace

// One hook shared by all views; while it is empty, a double click on a link does nothing.
std::function<void(const std::string&)> CBookmarksView::s_openAddress;

CBookmarkTree& GetBookmarks() {
    static CBookmarkTree tree;
    static bool bRead = false;
    if (!bRead) {
        // Set before the read, whose result is not looked at: a file that cannot be read leaves
        // the tree empty and is not tried again on the next call.
        bRead = true;
        tree.ReadFile(GetBookmarksFile());
    }
    return tree;
}

std::string GetBookmarksFile() {
    std::string path;
    GetShellSettings().GetBookmarksFilePath(path);
    return path;
}

CBookmarkTreeWidget::CBookmarkTreeWidget(QWidget* pParent) : QTreeWidget(pParent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A drag held above or below the rows scrolls them by the tree's own timer.
    setAutoScroll(false);
    m_pScrollTimer = new QTimer(this);
    m_pScrollTimer->setInterval(kDragScrollMs);
    // The position comes from the global cursor, since the widget gets no drag events while the
    // cursor is outside it.
    QObject::connect(m_pScrollTimer, &QTimer::timeout, this, [this] {
        OnDragScrollTick(viewport()->mapFromGlobal(QCursor::pos()).y());
    });
}

CBookmarkNode* CBookmarkTreeWidget::NodeOf(const QTreeWidgetItem* pItem) {
    if (pItem == nullptr)
        return nullptr;
    return static_cast<CBookmarkNode*>(pItem->data(0, kNodeRole).value<void*>());
}

// Gives the scroll direction for one timer tick: 1 down, -1 up, 0 none. Within one bar height of
// the edge it moves on every third tick, farther out on every tick. With top 0, bottom 99 and a
// bar of 16, y = 110 scrolls on ticks 0, 3, 6 and so on, y = 116 on each tick, and y = 99 not at
// all.
int BookmarkDragScrollStep(int y, int nTop, int nBottom, int nBarHeight, int nTick) {
    const bool bEveryThird = nTick % 3 == 0;
    if (y > nBottom + nBarHeight)
        return 1;
    if (y > nBottom)
        return bEveryThird ? 1 : 0;
    if (y < nTop - nBarHeight)
        return -1;
    if (y < nTop)
        return bEveryThird ? -1 : 0;
    return 0;
}

// The base call runs the whole drag and returns when it has ended; dropEvent and the timer ticks
// run inside it. The drag state must therefore be reset before that call, and only afterwards can
// EndDrag judge how the drag finished.
void CBookmarkTreeWidget::startDrag(Qt::DropActions supportedActions) {
    m_nScrollTicks = 0;
    m_pScrollTarget = nullptr;
    m_bDropped = false;
    m_pScrollTimer->start();
    QTreeWidget::startDrag(supportedActions);
    m_pScrollTimer->stop();
    const int y = viewport()->mapFromGlobal(QCursor::pos()).y();
    // Only the vertical position counts, with the same limits that OnDragScrollTick uses for the
    // visible area.
    EndDrag(y < 0 || y > viewport()->rect().bottom());
}

void CBookmarkTreeWidget::OnDragScrollTick(int y) {
    const QRect area = viewport()->rect();
    const int nBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int nStep = BookmarkDragScrollStep(y, area.top(), area.bottom(), nBar, m_nScrollTicks++);
    if (y >= area.top() && y <= area.bottom()) {
        // Inside, the row under the cursor is the target, as the drag shows it.
        m_pScrollTarget = nullptr;
        return;
    }
    // Scrolling comes before the row lookup below, so the target is the row now at the edge and
    // not the one that has just moved away.
    if (nStep != 0)
        verticalScrollBar()->triggerAction(nStep > 0 ? QAbstractSlider::SliderSingleStepAdd
                                                     : QAbstractSlider::SliderSingleStepSub);
    // While the cursor is outside, the first or last visible row stands in for the row under it.
    // This is refreshed on each tick, including those that do not scroll.
    m_pScrollTarget = y < area.top() ? itemAt(area.left() + 1, area.top())
                                     : itemAt(area.left() + 1, area.bottom());
    if (m_pScrollTarget == nullptr && y > area.bottom() && topLevelItemCount() > 0) {
        // Fewer rows than the area holds: the last row shown.
        QTreeWidgetItem* pLast = topLevelItem(topLevelItemCount() - 1);
        // Descends through the last children of expanded rows only, since a collapsed row hides
        // its children. With an expanded root whose last folder is collapsed, that folder's row is
        // the result.
        while (pLast->childCount() > 0 && pLast->isExpanded())
            pLast = pLast->child(pLast->childCount() - 1);
        m_pScrollTarget = pLast;
    }
}

void CBookmarkTreeWidget::EndDrag(bool bReleasedOutside) {
    // Taken and cleared in one step, because m_onDrop may rebuild the rows, and a pointer kept in
    // the member would then refer to a deleted one.
    QTreeWidgetItem* pTarget = std::exchange(m_pScrollTarget, nullptr);
    // A drop that reached dropEvent has been dealt with there, so it must not be carried out a
    // second time.
    if (m_bDropped || !bReleasedOutside || pTarget == nullptr)
        return;
    CBookmarkNode* pNode = NodeOf(currentItem());
    CBookmarkNode* pTargetNode = NodeOf(pTarget);
    if (pNode != nullptr && pTargetNode != nullptr && pNode != pTargetNode && m_onDrop)
        m_onDrop(pNode, pTargetNode);
}

void CBookmarkTreeWidget::dropEvent(QDropEvent* event) {
    m_bDropped = true;
    m_pScrollTarget = nullptr;
    // The tree is rebuilt from the bookmarks: the control moves no rows of its own.
    CBookmarkNode* pNode = NodeOf(currentItem());
    CBookmarkNode* pTarget = NodeOf(itemAt(event->position().toPoint()));
    // With a move action as the result, the base class's startDrag would remove the selected rows
    // after the drag. By then the rebuilt tree has the moved node selected, so its new row would
    // be lost.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (pNode != nullptr && pTarget != nullptr && pNode != pTarget && m_onDrop)
        m_onDrop(pNode, pTarget);
}

// Without a tree the view works on the shared bookmarks and their configured file, and the file
// argument is ignored. With a tree of its own it saves to the file given.
CBookmarksView::CBookmarksView(CBookmarkTree* pTree, std::string file)
    : m_pTree(pTree != nullptr ? pTree : &GetBookmarks()),
      m_file(pTree != nullptr ? std::move(file) : GetBookmarksFile()) {
    m_pTreeWidget = new CBookmarkTreeWidget(this);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTreeWidget);
    m_pTreeWidget->m_onDrop = [this](CBookmarkNode* pNode, CBookmarkNode* pTarget) {
        DropNode(pNode, pTarget);
    };
    QObject::connect(m_pTreeWidget, &QTreeWidget::itemExpanded, m_pTreeWidget,
                     [](QTreeWidgetItem* pItem) {
                         // The cast yields null for a link's row, so only folders are handled. The
                         // state is kept in the node because the rows, and their expansion with
                         // them, are thrown away at each rebuild.
                         if (auto* pFolder = dynamic_cast<CBookmarkFolder*>(
                                 CBookmarkTreeWidget::NodeOf(pItem))) {
                             pFolder->m_bExpanded = TRUE;
                             pItem->setIcon(0, ImageOf(1));
                         }
                     });
    QObject::connect(m_pTreeWidget, &QTreeWidget::itemCollapsed, m_pTreeWidget,
                     [](QTreeWidgetItem* pItem) {
                         if (auto* pFolder = dynamic_cast<CBookmarkFolder*>(
                                 CBookmarkTreeWidget::NodeOf(pItem))) {
                             pFolder->m_bExpanded = FALSE;
                             pItem->setIcon(0, ImageOf(0));
                         }
                     });
    QObject::connect(m_pTreeWidget, &QTreeWidget::itemDoubleClicked, m_pTreeWidget,
                     [](QTreeWidgetItem* pItem, int) {
                         auto* pLink =
                             dynamic_cast<CBookmarkLink*>(CBookmarkTreeWidget::NodeOf(pItem));
                         if (pLink != nullptr && s_openAddress)
                             s_openAddress(pLink->GetAddress());
                     });
    // Commands are enabled by the kind of node selected. The handlers check the selection again
    // themselves, as they can also be reached by other ways, such as the Del key.
    auto folderOnly = [this](CCmdUI* ui) { ui->Enable(SelectedFolder() != nullptr); };
    auto linkOnly = [this](CCmdUI* ui) { ui->Enable(SelectedLink() != nullptr); };
    OnCommand(ID_BOOKMARK_NEW_FOLDER, [this] { OnNewFolder(); });
    OnCommand(ID_BOOKMARK_NEW_LINK, [this] { OnNewLink(); });
    OnCommand(ID_BOOKMARK_FOLDER_NAME, [this] { OnFolderName(); });
    OnCommand(ID_BOOKMARK_INFO, [this] { OnLinkInfo(); });
    OnCommand(ID_BOOKMARK_DELETE_FOLDER, [this] { OnDeleteFolder(); });
    OnCommand(ID_BOOKMARK_DELETE_LINK, [this] { OnDeleteLink(); });
    for (UINT nID : {ID_BOOKMARK_NEW_FOLDER, ID_BOOKMARK_NEW_LINK, ID_BOOKMARK_FOLDER_NAME,
                     ID_BOOKMARK_DELETE_FOLDER})
        OnUpdateCommandUI(nID, folderOnly);
    for (UINT nID : {ID_BOOKMARK_INFO, ID_BOOKMARK_DELETE_LINK})
        OnUpdateCommandUI(nID, linkOnly);
    // The window's commands on the tree's own menu (right button).
    m_pTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_pTreeWidget, &QWidget::customContextMenuRequested, m_pTreeWidget,
                     [this](const QPoint& at) {
                         // The row under the cursor is made current first, because FillCommandMenu
                         // and the command handlers work on the current row. A click on empty
                         // space keeps the selection as it is.
                         if (QTreeWidgetItem* pItem = m_pTreeWidget->itemAt(at))
                             m_pTreeWidget->setCurrentItem(pItem);
                         QMenu menu(m_pTreeWidget);
                         FillCommandMenu(&menu);
                         menu.exec(m_pTreeWidget->viewport()->mapToGlobal(at));
                     });
    // Del: the selected folder (with the question) or link.
    auto* pDelete = new QAction(m_pTreeWidget);
    pDelete->setShortcut(QKeySequence(QKeySequence::Delete));
    // Limits Del to the time when the tree widget itself has the focus, so the key keeps its
    // meaning in other controls.
    pDelete->setShortcutContext(Qt::WidgetShortcut);
    m_pTreeWidget->addAction(pDelete);
    QObject::connect(pDelete, &QAction::triggered, m_pTreeWidget, [this] {
        if (SelectedLink() != nullptr)
            OnDeleteLink();
        else
            OnDeleteFolder();
    });
    FillTree();
}

// The enabled state is worked out once, from the selection at this moment, so the menu has to be
// filled anew each time it is shown. The bFolder flags must agree with the folder and link lists
// in the constructor.
void CBookmarksView::FillCommandMenu(QMenu* pMenu) {
    const struct {
        UINT nID;
        const char* pszText;
        bool bFolder;
    } items[] = {
        {ID_BOOKMARK_NEW_FOLDER, "New &Folder...", true},
        {ID_BOOKMARK_NEW_LINK, "New &Bookmark...", true},
        {ID_BOOKMARK_FOLDER_NAME, "&Folder Name...", true},
        {ID_BOOKMARK_INFO, "&Bookmark Info...", false},
        {ID_BOOKMARK_DELETE_FOLDER, "Delete &Folder...\tDel", true},
        {ID_BOOKMARK_DELETE_LINK, "Delete &Bookmark\tDel", false},
    };
    const bool bFolder = SelectedFolder() != nullptr;
    const bool bLink = SelectedLink() != nullptr;
    for (const auto& item : items) {
        QAction* pAction = pMenu->addAction(QString::fromUtf8(item.pszText));
        pAction->setEnabled(item.bFolder ? bFolder : bLink);
        // Copied so that the lambda holds the id by value; the items array is gone by the time the
        // action is triggered.
        const UINT nID = item.nID;
        QObject::connect(pAction, &QAction::triggered, m_pTreeWidget,
                         [this, nID] { OnCmdMsg(nID, CmdCode::Command, nullptr); });
    }
}

void CBookmarksView::OnInitialUpdate() {
    if (GetDocument() != nullptr)
        GetDocument()->SetTitle(kRootRowName);
    FillTree();
}

// Throws away all rows and builds them again from the bookmark tree, giving every node a new
// m_hTreeItem. No bookmark is changed, and the selection is lost, which is why Changed selects a
// node afterwards.
void CBookmarksView::FillTree() {
    m_pTreeWidget->clear();
    auto* pRoot = new QTreeWidgetItem(m_pTreeWidget);
    pRoot->setText(0, QString::fromLatin1(kRootRowName));
    pRoot->setData(0, kNodeRole,
                   QVariant::fromValue(static_cast<void*>(static_cast<CBookmarkNode*>(m_pTree))));
    m_pTree->m_hTreeItem = pRoot;
    AddRows(pRoot, *m_pTree);
    pRoot->setExpanded(m_pTree->m_bExpanded != FALSE);
    pRoot->setIcon(0, ImageOf(m_pTree->m_bExpanded ? 1 : 0));
}

CBookmarkNode* CBookmarksView::GetSelectedNode() const {
    return CBookmarkTreeWidget::NodeOf(m_pTreeWidget->currentItem());
}

// Null when nothing is selected as well as when a link is, since dynamic_cast passes a null
// pointer through.
CBookmarkFolder* CBookmarksView::SelectedFolder() const {
    return dynamic_cast<CBookmarkFolder*>(GetSelectedNode());
}

CBookmarkLink* CBookmarksView::SelectedLink() const {
    return dynamic_cast<CBookmarkLink*>(GetSelectedNode());
}

void CBookmarksView::SelectNode(const CBookmarkNode* pNode) {
    if (pNode != nullptr && pNode->m_hTreeItem != nullptr)
        m_pTreeWidget->setCurrentItem(static_cast<QTreeWidgetItem*>(pNode->m_hTreeItem));
}

// Called after each edit. The rebuild must come before the selection, as SelectNode relies on the
// row pointers that FillTree has just stored. The node passed in must still exist, so after a
// deletion it is the parent.
void CBookmarksView::Changed(const CBookmarkNode* pSelect) {
    m_pTree->WriteFile(m_file);
    FillTree();
    SelectNode(pSelect);
}

void CBookmarksView::DropNode(CBookmarkNode* pNode, CBookmarkNode* pTarget) {
    if (pNode == pTarget || !m_pTree->MoveNode(pNode, pTarget))
        return;
    // MoveNode relinks the same object, so pNode is still valid and can be selected in its new
    // place.
    Changed(pNode);
}

void CBookmarksView::OnNewFolder() {
    CBookmarkFolder* pFolder = SelectedFolder();
    if (pFolder == nullptr)
        return;
    CBookmarkFolderDlg dialog(this);
    dialog.m_strParent = FolderShownName(pFolder, m_pTree);
    if (dialog.DoModal() != IDOK || dialog.m_strName.empty())
        return;
    // FALSE puts the new folder in front of its siblings. It is created before Changed runs, so it
    // is already in the saved file and gets a row to select.
    Changed(pFolder->AddFolder(dialog.m_strName, FALSE));
}

void CBookmarksView::OnNewLink() {
    CBookmarkFolder* pFolder = SelectedFolder();
    if (pFolder == nullptr)
        return;
    CBookmarkDlg dialog(FALSE, this);
    dialog.m_strFolder = FolderShownName(pFolder, m_pTree);
    if (dialog.DoModal() != IDOK || dialog.m_strAddress.empty() || dialog.m_strTitle.empty())
        return;
    Changed(pFolder->AddLink(dialog.m_strAddress, dialog.m_strTitle, FALSE));
}

void CBookmarksView::OnFolderName() {
    CBookmarkFolder* pFolder = SelectedFolder();
    if (pFolder == nullptr)
        return;
    CBookmarkFolderDlg dialog(this);
    // The root has no parent, so the parent's name is left empty for it.
    dialog.m_strParent =
        pFolder->GetParent() != nullptr ? FolderShownName(pFolder->GetParent(), m_pTree) : "";
    dialog.m_strName = pFolder->GetName();
    if (dialog.DoModal() != IDOK || dialog.m_strName.empty())
        return;
    pFolder->SetName(dialog.m_strName);
    Changed(pFolder);
}

void CBookmarksView::OnLinkInfo() {
    CBookmarkLink* pLink = SelectedLink();
    if (pLink == nullptr)
        return;
    CBookmarkDlg dialog(FALSE, this);
    dialog.m_strFolder = FolderShownName(pLink->GetParent(), m_pTree);
    dialog.m_strAddress = pLink->GetAddress();
    dialog.m_strTitle = pLink->GetTitle();
    if (dialog.DoModal() != IDOK || dialog.m_strAddress.empty() || dialog.m_strTitle.empty())
        return;
    // The address is stored through SetAddress, so an edited one is normalised just like that of a
    // new link.
    pLink->SetAddress(dialog.m_strAddress);
    pLink->SetTitle(dialog.m_strTitle);
    Changed(pLink);
}

void CBookmarksView::OnDeleteFolder() {
    CBookmarkFolder* pFolder = SelectedFolder();
    // The root has no parent to be deleted from, so it is passed over without a message.
    if (pFolder == nullptr || pFolder->GetParent() == nullptr)
        return;
    // Sub-folders decide the question first, then links: a folder with both gets the sub-folder
    // wording, and an empty one is deleted without asking.
    const char* pszQuestion = !pFolder->GetFolders().empty() ? kDeleteFolderWithFolders
                              : !pFolder->GetLinks().empty() ? kDeleteFolderWithLinks
                                                             : nullptr;
    if (pszQuestion != nullptr &&
        GetUserMessages().MessageBox(pszQuestion, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The parent is read before the deletion, since pFolder is destroyed by DeleteChild. It also
    // becomes the new selection.
    CBookmarkFolder* pParent = pFolder->GetParent();
    pParent->DeleteChild(pFolder);
    Changed(pParent);
}

void CBookmarksView::OnDeleteLink() {
    CBookmarkLink* pLink = SelectedLink();
    if (pLink == nullptr)
        return;
    // A link is deleted without a question. As with folders, the parent has to be fetched while
    // the link still exists.
    CBookmarkFolder* pParent = pLink->GetParent();
    pParent->DeleteChild(pLink);
    Changed(pParent);
}
