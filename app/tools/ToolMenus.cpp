#include "app/tools/ToolMenus.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/MarkToolMenus.h"
#include "platform/core/Codec.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <iterator>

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

// The barline tool's menu; the adjustment-barline tool's is the same without its last
// item.
const CMenuItem kBarlineMenu[] = {
    {35302, "&Single barline\t1, or | (vertical key)"},
    {35303, "&Double barline\t2"},
    {35307, "Dotted barline\t. (dot)"},
    {35308, "Dash barline\t- (dash)"},
    {35304, "&Start barline\tsb"},
    {35305, "&End barline\teb"},
    {35306, "End &and start barline\tes"},
    {0, nullptr},
    {35320, "Start &repeat\tsr"},
    {35324, "E&nd repeat\ter"},
    {0, nullptr},
    {42417, "&Ending properties\tShift + Enter"},
    {0, nullptr},
    {42844, "Repeat instructions...\tqri"},
    {0, nullptr},
    {41067, "Split measure\tsm"},
    {43719, "Move barlines\tmb"},
    {41071, "&Join measure with next\tDel"},
    {0, nullptr},
    {42229, "&Adjust barlines\tab"},
};

// The meter tool's menu.
const CMenuItem kMeterMenu[] = {
    {42374, "&Change meter\tShift + Enter"},
};

// The key-signature tool's menu.
const CMenuItem kKeySigMenu[] = {
    {42373, "Change key signature\tShift + Enter"},
    {0, nullptr},
    {42836, "Show &concert pitches\tqscp"},
    {42837, "Show &instrument transposed pitches\tqsip"},
};

// The clef tool's menu.
const CMenuItem kClefMenu[] = {
    {9000, "&Treble\tt"},
    {9001, "&Bass\tb"},
    {9002, "&Alto\ta"},
    {9003, "Te&nor\tn"},
    {9004, "Treble clef 8&va\t8va"},
    {9005, "Treble clef 8vb\t8vb"},
    {0, nullptr},
    {42990, "Set clef in &range of measures..."},
};

// The beam tool's menu.
const CMenuItem kBeamMenu[] = {
    {35600, "Beam &right\tr"},
    {35601, "Beam &left\tl"},
    {35602, "Beam left &and right\t=="},
    {35603, "F&ewer beams on left, more on right\t-="},
    {35604, "&More beams on left, fewer on right\t=-"},
    {35605, "Change beams to &flags\tf"},
    {35606, "&Default beams\td"},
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
    else if (nMenuId == 314)
        Fill(router, pMenu, kBarlineMenu);
    else if (nMenuId == 2044) {
        // The barline tool's items but "&Adjust barlines" and the separator before it.
        for (size_t i = 0; i + 2 < std::size(kBarlineMenu); ++i) {
            if (kBarlineMenu[i].command == 0)
                pMenu->addSeparator();
            else
                router.AddMenuItem(pMenu, kBarlineMenu[i].command, kBarlineMenu[i].text);
        }
    } else if (nMenuId == 305)
        Fill(router, pMenu, kMeterMenu);
    else if (nMenuId == 304)
        Fill(router, pMenu, kKeySigMenu);
    else if (nMenuId == 303)
        Fill(router, pMenu, kClefMenu);
    else if (nMenuId == 316)
        Fill(router, pMenu, kBeamMenu);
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
