#include "app/tools/ToolMenus.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/MarkToolMenus.h"
#include "platform/core/Codec.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

struct CMenuItem {
    UINT command;
    const char* text;
};

// The accent tool's menu.
const CMenuItem kAccentMenu[] = {
    {9100, "&Stacatto\t."},
    {9101, "&Light accent\tv"},
    {9102, "&Tenuto\t-"},
    {9103, "&Medium accent\t>"},
    {9104, "St&rong accent\t^"},
    {9106, "Snap &pizzicato\t+"},
    {9107, "&Down bow\tdb"},
    {9108, "&Up bow\tub"},
    {9109, "&Fermata\tf"},
    {9110, "S&quare fermata\t[ or ]"},
    {0, nullptr},
    {41004, "Place at &notehead\tn"},
    {41005, "Place accent at &stem\ts"},
    {42823, "Replace note and rest with stacatto\tr."},
};

// The no-object-selected tool's menu: the two mouse modes.
const CMenuItem kObjectMenu[] = {
    {35706, "Select mode\tEnter, Esc, or Right Click"},
    {35705, "Add mode\tEnter, Esc, or Right Click"},
};

template <size_t N> void Fill(CCommandRouter& router, QMenu* pMenu, const CMenuItem (&items)[N]) {
    for (const CMenuItem& item : items) {
        if (item.command == 0)
            pMenu->addSeparator();
        else
            router.AddMenuItem(pMenu, item.command, item.text);
    }
}

} // namespace

int GetToolMenuPosition(QMenuBar* pBar) {
    if (pBar == nullptr)
        return -1;
    const QList<QAction*> items = pBar->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->text() == QStringLiteral("&Region"))
            return i + 1;
    }
    return -1;
}

QMenu* LoadToolMenu(CMainFrame* pFrame, UINT nMenuId, const std::string& name) {
    auto* pMenu = new QMenu(QString::fromStdString(Cp1252ToUtf8(name)));
    pMenu->setObjectName(QStringLiteral("toolMenu%1").arg(nMenuId));
    CCommandRouter& router = pFrame->GetRouter();
    if (nMenuId == 306)
        Fill(router, pMenu, kAccentMenu);
    else if (nMenuId == 309)
        Fill(router, pMenu, kObjectMenu);
    else
        FillMarkToolMenu(router, pMenu, nMenuId);
    router.WatchMenu(pMenu);
    return pMenu;
}

QMenu* GetMenuBarItem(QMenuBar* pBar, int nPosition) {
    if (pBar == nullptr || nPosition < 0)
        return nullptr;
    const QList<QAction*> items = pBar->actions();
    return nPosition < items.size() ? items[nPosition]->menu() : nullptr;
}

void ReplaceMenuBarItem(QMenuBar* pBar, int nPosition, QMenu* pMenu) {
    const QList<QAction*> items = pBar->actions();
    QAction* pBefore = nPosition < items.size() ? items[nPosition] : nullptr;
    QMenu* pOld = pBefore != nullptr ? pBefore->menu() : nullptr;
    const bool bOldIsTool = pOld != nullptr && pOld->objectName().startsWith("toolMenu");
    pMenu->setParent(pBar, pMenu->windowFlags());
    if (bOldIsTool) {
        pBar->insertMenu(pBefore, pMenu);
        pBar->removeAction(pBefore);
        pOld->deleteLater();
    } else {
        pBar->insertMenu(pBefore, pMenu);
    }
}
