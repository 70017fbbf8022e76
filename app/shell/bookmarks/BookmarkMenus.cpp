/*
 * Rebuilds the bookmark menus from the bookmark tree. Each fill function first clears the old
 * entries, then passes a sink to BuildMenu, which reports items, separators and folders; the sink
 * turns these into menu entries and router commands.
 */
#include "app/shell/bookmarks/BookmarkMenus.h"

#include "app/shell/bookmarks/BookmarksView.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>

#include <string>
#include <vector>

namespace {

// A '&' of a title is shown, not taken as the item's key.
std::string MenuText(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

class CQtMenuSink : public CBookmarkMenuSink {
public:
    // The last element of m_menus is the menu being filled. Each BeginPopup needs its EndPopup,
    // and the first element must stay, as each call uses back().
    CQtMenuSink(CCommandRouter& router, QMenu* pMenu) : m_router(router), m_menus{pMenu} {}
    void AddItem(UINT nId, const std::string& text) override {
        QAction* pAction = m_router.AddMenuItem(m_menus.back(), nId, MenuText(text));
        pAction->setEnabled(true);
    }
    void AddSeparator() override { m_menus.back()->addSeparator(); }
    void BeginPopup(const std::string& text) override {
        m_menus.push_back(m_menus.back()->addMenu(QString::fromStdString(MenuText(text))));
    }
    void EndPopup() override { m_menus.pop_back(); }

private:
    CCommandRouter& m_router;
    std::vector<QMenu*> m_menus;
};

} // namespace

void FillBookmarksMenu(CCommandRouter& router, QMenu* pMenu, int nKept) {
    const QList<QAction*> actions = pMenu->actions();
    // With 8 entries and nKept 3, entries 7 down to 3 go. Removing an action does not delete it:
    // submenus and separators are deleted later from the event loop, while command items are only
    // taken off the menu.
    for (qsizetype i = actions.size() - 1; i >= nKept; --i) {
        pMenu->removeAction(actions[i]);
        if (QMenu* pSub = actions[i]->menu())
            pSub->deleteLater();
        else if (actions[i]->isSeparator())
            actions[i]->deleteLater();
    }
    // The tree in memory is the file: every change writes it at once.
    CQtMenuSink sink(router, pMenu);
    GetBookmarks().BuildMenu(sink, FALSE);
}

void FillBookmarkFolderChooser(CCommandRouter& router, QMenu* pMenu) {
    // Here nothing is kept. The loop runs over a copy of the action list, so removing entries does
    // not disturb it.
    for (QAction* pAction : pMenu->actions()) {
        pMenu->removeAction(pAction);
        if (QMenu* pSub = pAction->menu())
            pSub->deleteLater();
        else if (pAction->isSeparator())
            pAction->deleteLater();
    }
    CQtMenuSink sink(router, pMenu);
    GetBookmarks().BuildMenu(sink, TRUE);
}
