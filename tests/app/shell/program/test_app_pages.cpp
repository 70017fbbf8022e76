// The program's built-in pages and bookmarks window opened from its menus.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/help/HelpWebPages.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/web/WebSiteView.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FrameWnd.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include <string>
#include <utility>

namespace {

// The program's web windows in these tests make no browser: no page process is started, and
// a web window shows what it shows in a build without the web engine.
struct CNoBrowserInTests {
    CNoBrowserInTests() { CWebSiteView::s_bMakeBrowser = false; }
} g_noBrowserInTests;

// Runs the frame's menu item of the command.
bool RunMenuItem(CMainFrame& frame, UINT nID) {
    for (QMenu* menu : frame.findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (CCommandRouter::CommandIdOf(action) == nID) {
                emit menu->aboutToShow();
                if (!action->isEnabled())
                    return false;
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

template <typename View>
View* ActiveView(CMainFrame& frame) {
    CDocument* pDoc = frame.GetActiveDocument();
    if (pDoc == nullptr || pDoc->GetViews().empty())
        return nullptr;
    return dynamic_cast<View*>(pDoc->GetViews().front());
}

} // namespace

TEST(BuiltInPagesTest, HelpMenuPagesOpenInWindowsAndReturnClosesThem) {
    AppTestEnv& env = AppTestEnv::Get();
    const int nBefore = env.App().GetDocManager()->GetOpenDocumentCount();
    ASSERT_TRUE(RunMenuItem(env.Frame(), ID_CHECK_FOR_UPDATE));
    auto* pView = ActiveView<CQLHtmlView>(env.Frame());
    ASSERT_NE(pView, nullptr);
    EXPECT_NE(pView->GetPageHtml().find("<center>Check for Latest Software Update</center>"),
              std::string::npos);
    EXPECT_FALSE(pView->IsFullWidth());
    EXPECT_EQ(pView->GetDocument()->GetTitle(), "Check for Latest Software Update");
    // Its "Return" link closes the page's window.
    emit pView->GetBrowser()->anchorClicked(QUrl(QStringLiteral("Return")));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), nBefore);

    // Find MIDI Files and Technical support: their pages, centred.
    for (const auto& [nID, pszTitle] :
         {std::pair<UINT, const char*>{ID_HELP_FIND_MIDI_FILES, "How to Find MIDI Files"},
          {ID_HELP_TECHNICAL_SUPPORT, "Technical Support for Quillora"}}) {
        ASSERT_TRUE(RunMenuItem(env.Frame(), nID));
        pView = ActiveView<CQLHtmlView>(env.Frame());
        ASSERT_NE(pView, nullptr);
        EXPECT_NE(pView->GetPageHtml().find(std::string("<center>") + pszTitle + "</center>"),
                  std::string::npos);
    }

    // The browser choice: full width, the check mark on the browser in use.
    ASSERT_TRUE(RunMenuItem(env.Frame(), ID_USE_BUILT_IN_BROWSER));
    pView = ActiveView<CQLHtmlView>(env.Frame());
    ASSERT_NE(pView, nullptr);
    EXPECT_TRUE(pView->IsFullWidth());
    EXPECT_NE(pView->GetPageHtml().find("<a href='UseBuiltInBrowser'><img src='RES:Checked.gif'"),
              std::string::npos);
    env.CloseAll();
}

TEST(BuiltInPagesTest, TheBookmarksWindowOpensOnce) {
    AppTestEnv& env = AppTestEnv::Get();
    const int nBefore = env.App().GetDocManager()->GetOpenDocumentCount();
    ASSERT_TRUE(RunMenuItem(env.Frame(), ID_EDIT_BOOKMARKS));
    auto* pView = ActiveView<CBookmarksView>(env.Frame());
    ASSERT_NE(pView, nullptr);
    // The built-in bookmark file was written and is shown under "Bookmarks".
    QTreeWidgetItem* pRoot = pView->GetTreeWidget()->topLevelItem(0);
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->text(0).toStdString(), "Bookmarks");
    EXPECT_EQ(pRoot->childCount(), 1);
    ASSERT_TRUE(RunMenuItem(env.Frame(), ID_EDIT_BOOKMARKS));
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), nBefore + 1);
    // Its window's menus: the window's own commands before Help.
    std::string titles;
    for (QAction* pAction : env.Frame().menuBar()->actions())
        titles += pAction->text().toStdString() + " ";
    EXPECT_EQ(titles, "&File &View &Settings &Bookmarks &Organize &Help ");

    // The Bookmarks menu lists the bookmarks after its own item, each time it opens.
    GetBookmarks().AddFolder("Reels & jigs")->AddLink("reels.example", "Reel list");
    QMenu* pMenu = nullptr;
    for (QMenu* menu : env.Frame().findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("&Bookmarks"))
            pMenu = menu;
    }
    ASSERT_NE(pMenu, nullptr);
    for (int nTimes = 0; nTimes < 2; ++nTimes) {
        emit pMenu->aboutToShow();
        const QList<QAction*> items = pMenu->actions();
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(CCommandRouter::CommandIdOf(items[0]), ID_EDIT_BOOKMARKS);
        EXPECT_TRUE(items[1]->isSeparator());
        ASSERT_NE(items[2]->menu(), nullptr);
        EXPECT_EQ(items[2]->text(), QStringLiteral("Reels && jigs"));
        EXPECT_EQ(CCommandRouter::CommandIdOf(items[2]->menu()->actions().value(0)), 39001u);
        EXPECT_TRUE(items[3]->isSeparator());
        EXPECT_EQ(CCommandRouter::CommandIdOf(items[4]), 39002u);
        EXPECT_EQ(items[4]->text(), QStringLiteral("Recommended MIDI file web sites"));
    }
    env.CloseAll();
}

// The web view's window prints from its File menu and copies and pastes from its Edit menu.
TEST(BuiltInPagesTest, TheWebWindowsMenusPrintCopyAndPaste) {
    AppTestEnv& env = AppTestEnv::Get();
    const std::vector<QMenu*>* pMenus = env.Frame().GetMenusForId(IDR_WEB_WINDOW);
    ASSERT_NE(pMenus, nullptr);
    std::string titles;
    for (QMenu* pMenu : *pMenus)
        titles += pMenu->title().toStdString() + " ";
    EXPECT_EQ(titles, "&File &Edit &View &Settings &Bookmarks &Browse &Help ");
    // Each menu's items: the command and the text, "-" for a separator.
    auto items = [](QMenu* pMenu) {
        std::string text;
        for (QAction* pAction : pMenu->actions())
            text += pAction->isSeparator()
                        ? std::string("-|")
                        : std::to_string(CCommandRouter::CommandIdOf(pAction)) + " " +
                              pAction->text().toStdString() + "|";
        return text;
    };
    EXPECT_EQ(items((*pMenus)[0]), "57600 &New...\tCtrl + N|41002 New from &clipboard|"
                                   "57601 &Open...\tCtrl + O|57607 &Print...\tCtrl + P|-|-|"
                                   "57665 E&xit|");
    EXPECT_EQ(items((*pMenus)[1]), "57634 &Copy\tCtrl + C|57637 &Paste\tCtrl + V|");
}

// The web view's focus asks the frame for the bars of a web window: the main toolbar and
// the palette hide, the status bar stays; a score shows the toolbar again.
TEST(BuiltInPagesTest, AWebWindowHasNoMainToolbar) {
    AppTestEnv& env = AppTestEnv::Get();
    CToolBarMgr* pBars = env.Frame().GetToolBarMgr();
    ASSERT_NE(pBars, nullptr);
    QToolBar* pToolBar = pBars->GetMainToolBar().GetBar();
    ASSERT_NE(pToolBar, nullptr);
    const BOOL bShown = pBars->m_bShowMainToolBar;
    pBars->m_bShowMainToolBar = TRUE;
    const HtmlPageServices& services = GetHtmlPageServices();
    ASSERT_TRUE(static_cast<bool>(services.showFrameControls));
    struct Case {
        int nMode;
        bool bToolBar;
    } cases[] = {{1, true}, {3, false}, {1, true}, {0, true}};
    for (const Case& c : cases) {
        services.showFrameControls(c.nMode);
        EXPECT_EQ(!pToolBar->isHidden(), c.bToolBar) << c.nMode;
    }
    pBars->m_bShowMainToolBar = bShown;
    env.Frame().ShowScoreControls(FALSE);
}

// The start page covers the client area while no document window is open, and lists the
// file opened last once its window closed.
TEST(BuiltInPagesTest, TheStartPageShowsWhileNoDocumentIsOpen) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CFrontPanelWnd* pStart = env.Frame().GetStartPage();
    ASSERT_NE(pStart, nullptr);
    env.Frame().resize(1000, 700);
    env.Frame().show();
    QApplication::processEvents();
    EXPECT_TRUE(pStart->isVisible());
    EXPECT_EQ(pStart->geometry(), env.Frame().GetMdiArea()->rect());
    const std::string path = env.WriteFile("Start <&> page.mid", AppTestEnv::TinyMidiFile());
    ASSERT_NE(env.App().OpenDocumentFile(path), nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(pStart->isVisible());
    env.CloseAll();
    QApplication::processEvents();
    EXPECT_TRUE(pStart->isVisible());
    EXPECT_NE(pStart->GetPageHtml().find("<a href='OpenFile:0'>" + EscapeHtml(path) + "</a>"),
              std::string::npos);
    const QString picture =
        QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/start_page_frame.png");
    EXPECT_TRUE(env.Frame().grab().save(picture));
    // A click on the recent file opens it again.
    emit pStart->GetBrowser()->anchorClicked(QUrl(QStringLiteral("OpenFile:0")));
    QApplication::processEvents();
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), 1);
    EXPECT_FALSE(pStart->isVisible());
    env.CloseAll();
}

// The program's web-site pages open in a web window captioned "Quillora Web Site", a
// bookmark in one captioned "Browse the Internet". A web window that cannot show pages (no
// browser made, as in a build without the web engine) stays open and says where to go.
TEST(BuiltInPagesTest, WebWindowsTakeTheirCaptionsAndOneWithoutABrowserSaysWhereToGo) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    ASSERT_FALSE(CWebSiteView::s_bMakeBrowser);
    const BOOL bInternal = GetShellSettings().m_bUseInternalBrowser;
    GetShellSettings().SetUseInternalBrowser(TRUE);
    const std::string machine = env.Base() + "/system/Quillora/LocalMachine.conf";
    std::filesystem::create_directories(env.Base() + "/system/Quillora");
    std::ofstream(machine) << "[Software\\Quillora]\nWebSiteURL=https://quillora.example/\n";
    env.Frame().resize(900, 600);
    env.Frame().show();

    ASSERT_TRUE(RunMenuItem(env.Frame(), ID_HELP_TECHNICAL_SUPPORT));
    auto* pPage = ActiveView<CQLHtmlView>(env.Frame());
    ASSERT_NE(pPage, nullptr);
    // "Web Site FAQ" on the page.
    pPage->OnCmdMsg(ID_HTML_FAQ, CmdCode::Command, nullptr);
    QApplication::processEvents();
    auto* pWeb = ActiveView<CWebSiteView>(env.Frame());
    ASSERT_NE(pWeb, nullptr);
    EXPECT_EQ(pWeb->GetDocument()->GetTitle(), "Quillora Web Site");
    EXPECT_EQ(pWeb->GetAddress(), "https://quillora.example/faq.htm");
    EXPECT_EQ(pWeb->GetLocationBox()->currentText().toStdString(), pWeb->GetAddress());
    EXPECT_TRUE(pWeb->GetBrowser() == nullptr);
    const QString picture =
        QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/web_window_no_browser.png");
    QApplication::processEvents();
    EXPECT_TRUE(env.Frame().grab().save(picture));

    // A bookmark goes to the same window, which takes the browsing caption.
    ASSERT_TRUE(static_cast<bool>(CBookmarksView::s_openAddress));
    CBookmarksView::s_openAddress("https://quillora.example/tunes.htm");
    QApplication::processEvents();
    EXPECT_EQ(ActiveView<CWebSiteView>(env.Frame()), pWeb);
    EXPECT_EQ(pWeb->GetDocument()->GetTitle(), "Browse the Internet");
    EXPECT_EQ(pWeb->GetAddress(), "https://quillora.example/tunes.htm");

    // "Browse the Internet" opens the MIDI files site; a window that cannot show it closes
    // again and says so.
    env.CloseAll();
    const std::string midiFiles = GetShellSettings().m_strMidiFilesURL;
    GetShellSettings().m_strMidiFilesURL = "https://quillora.example/midi/";
    env.m_messages.clear();
    env.App().OnCmdMsg(ID_BROWSE_INTERNET, CmdCode::Command, nullptr);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ActiveView<CWebSiteView>(env.Frame()), nullptr);
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_NE(env.m_messages[0].find("not able to show web pages"), std::string::npos);
    GetShellSettings().m_strMidiFilesURL = midiFiles;

    std::filesystem::remove(machine);
    GetShellSettings().SetUseInternalBrowser(bInternal);
    env.CloseAll();
}
// Without a web site address the web site's items say so, naming the setting, instead of
// doing nothing.
TEST(BuiltInPagesTest, WebSiteItemsWithoutAnAddressSaySo) {
    AppTestEnv& env = AppTestEnv::Get();
    env.m_messages.clear();
    for (UINT nID : {ID_HELP_VISIT_WEB_SITE, ID_HELP_SURVEY}) {
        SCOPED_TRACE(nID);
        ASSERT_TRUE(RunMenuItem(env.Frame(), nID));
        QApplication::processEvents();
        ASSERT_EQ(env.m_messages.size(), 1u);
        EXPECT_NE(env.m_messages.front().find("no web site address"), std::string::npos);
        EXPECT_NE(env.m_messages.front().find("\"WebSiteURL\""), std::string::npos);
        env.m_messages.clear();
    }
}

