// Help in the program: F1 in a dialog shows its mapped page in the help window, a dialog
// without help shows nothing, and the Help menu's topics.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/associations/AssociateDlg.h"
#include "app/shell/autosave/AutoSaveFreqDlg.h"
#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/help/FrameHelp.h"
#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWebPages.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/ZoomDlg.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChar>
#include <QCursor>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QTextBrowser>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

void PressF1(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

std::string ShownPage() {
    CHelpWindow* window = CHelpWindow::Current();
    if (window == nullptr || !window->isVisible())
        return "";
    return window->Browser()->source().fileName().toStdString();
}

std::string ShownTitle() {
    CHelpWindow* window = CHelpWindow::Current();
    return window == nullptr ? "" : window->Browser()->documentTitle().toStdString();
}

// Associations are not queried from the desktop here.
int NoDesktop(const std::vector<std::string>&, std::string& out) {
    out.clear();
    return 1;
}

} // namespace

TEST(ProgramHelpTest, F1InADialogShowsItsPageAndADialogWithoutHelpShowsNothing) {
    AppTestEnv::Get();
    struct Case {
        const char* dialog;
        std::function<std::unique_ptr<CDialogWithHelp>()> make;
        const char* page;  // "" : none
        const char* title;
    } cases[] = {
        {"auto-save frequency", [] { return std::make_unique<CAutoSaveFreqDlg>(); },
         "Recovering_Interrupted_Song.htm", "Recovering an Interrupted Song"},
        {"associations", [] { return std::make_unique<CAssociateWithMidFileDlg>(nullptr, NoDesktop); },
         "Associating_Tunewright_with.htm", "Associating Quillora with MIDI and Score Files"},
        {"zoom", [] { return std::make_unique<CZoomDlg>(); }, "Zoom.htm", "Zoom"},
        // Context 0 ("Staff Setup") and a template the table lacks.
        {"staff setup", [] { return std::make_unique<CDialogWithHelp>(142); }, "", ""},
        {"welcome", [] { return std::make_unique<CDialogWithHelp>(1790); }, "", ""},
    };
    for (const Case& c : cases) {
        if (CHelpWindow* window = CHelpWindow::Current())
            window->hide();
        std::unique_ptr<CDialogWithHelp> dialog = c.make();
        dialog->show();
        QWidget* focus = dialog->findChildren<QWidget*>().value(0, dialog.get());
        PressF1(focus);
        EXPECT_EQ(ShownPage(), c.page) << c.dialog;
        if (*c.page != '\0') {
            EXPECT_EQ(ShownTitle(), c.title) << c.dialog;
        }
        dialog->hide();
        // The Help button does the same.
        if (QWidget* help = dialog->GetDlgItem(IDC_DIALOG_HELP)) {
            CHelpWindow::Get().hide();
            dynamic_cast<QAbstractButton*>(help)->click();
            EXPECT_EQ(ShownPage(), c.page) << c.dialog << " (Help button)";
        }
    }
}

// F1 in a modal dialog: the help window stands over the dialog (a window of its own that
// the dialog does not block) and stays when the dialog closes.
TEST(ProgramHelpTest, TheHelpWindowOfAModalDialogComesInFrontOfItAndStaysAfterIt) {
    AppTestEnv::Get();
    if (CHelpWindow* window = CHelpWindow::Current())
        window->hide();
    auto dialog = std::make_unique<CZoomDlg>();
    dialog->setModal(true);
    dialog->show();
    ASSERT_EQ(QApplication::activeModalWidget(), dialog.get());
    PressF1(dialog->findChildren<QWidget*>().value(0, dialog.get()));
    ASSERT_EQ(ShownPage(), "Zoom.htm");
    CHelpWindow* window = CHelpWindow::Current();
    EXPECT_EQ(window->parentWidget(), dialog.get()) << "over the dialog";
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->window()->windowHandle()->transientParent(), dialog->windowHandle());
    dialog->hide();
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->isVisible()) << "the page stays after the dialog";
    dialog.reset();
    ASSERT_EQ(CHelpWindow::Current(), window);
    window->hide();
}

TEST(ProgramHelpTest, TheHelpMenusTopicsOpenTheirPagesAndAPageNotShippedShowsNothing) {
    AppTestEnv& env = AppTestEnv::Get();
    struct Case {
        UINT command;
        const char* page;
    } cases[] = {
        {ID_HELP_USERS_GUIDE, "Introduction.htm"},
        {ID_HELP_QUICK_TUTORIAL, "Quick_Tutorial.htm"},
        {ID_HELP_KEYBOARD_SHORTCUTS, "Appendix_C__Keyboard_Shortc.htm"},
    };
    for (const Case& c : cases) {
        CHelpWindow::Get().hide();
        ASSERT_TRUE(env.Frame().GetRouter().Execute(c.command)) << c.command;
        EXPECT_EQ(ShownPage(), c.page) << c.command;
    }
    CHelpWindow::Get().hide();
    // Every topic's page is shipped; a page file that is missing shows nothing.
    EXPECT_FALSE(CHelpWindow::Get().ShowPage(GetHelpFolder() + "/Not_Shipped.htm"));
    EXPECT_FALSE(ShowHelpTopic(102)); // no page at all
    EXPECT_EQ(ShownPage(), "");
}

TEST(ProgramHelpTest, AHelpPageAsTheUserSeesIt) {
    AppTestEnv::Get();
    ASSERT_TRUE(ShowHelpTopic(235));
    CHelpWindow& window = CHelpWindow::Get();
    window.resize(640, 480);
    const std::string path = std::string(QUILLORA_TEST_OUTPUT) + "/help_page.png";
    ASSERT_TRUE(window.grab().save(QString::fromStdString(path)));
    EXPECT_EQ(ShownTitle(), "Recovering an Interrupted Song");
    // A page written by hand and a generated one.
    for (const DWORD nContext : {125u, 127u}) {
        ASSERT_TRUE(ShowHelpTopic(nContext));
        const std::string more =
            std::string(QUILLORA_TEST_OUTPUT) + "/help_page_" + std::to_string(nContext) + ".png";
        ASSERT_TRUE(window.grab().save(QString::fromStdString(more)));
    }
    window.hide();
}

namespace {

// The frame's menu holding the command's item, or null.
QMenu* MenuWithCommand(CMainFrame& frame, UINT nID) {
    for (QMenu* menu : frame.findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (CCommandRouter::CommandIdOf(action) == nID)
                return menu;
        }
    }
    return nullptr;
}

QAction* ItemOf(QMenu* menu, UINT nID) {
    for (QAction* action : menu->actions()) {
        if (CCommandRouter::CommandIdOf(action) == nID)
            return action;
    }
    return nullptr;
}

} // namespace

TEST(ProgramHelpTest, F1OnAnOpenMenusItemShowsTheCommandsPage) {
    AppTestEnv& env = AppTestEnv::Get();
    // A song open: its commands are enabled, and only an enabled item can be the menu's
    // active one.
    env.App().OnFileNew();
    struct Case {
        UINT command;
        const char* page; // "": no help (context 0)
    } cases[] = {
        {ID_VIEW_ZOOM_IN, "Zoom.htm"},
        {ID_ASSOCIATE_FILES, "Associating_Tunewright_with.htm"},
        {ID_WINDOW_MAXIMIZE, ""},
    };
    for (const Case& c : cases) {
        CHelpWindow::Get().hide();
        QMenu* menu = MenuWithCommand(env.Frame(), c.command);
        ASSERT_NE(menu, nullptr) << c.command;
        menu->popup(env.Frame().geometry().center());
        menu->setActiveAction(ItemOf(menu, c.command));
        PressF1(menu);
        EXPECT_EQ(ShownPage(), c.page) << c.command;
        // The menu gives way to the help window; without help it stays open.
        EXPECT_EQ(menu->isVisible(), *c.page == '\0') << c.command;
        menu->hide();
    }
    env.CloseAll();
}

TEST(ProgramHelpTest, F1OverThePaletteAndTheToolbarShowsTheButtonsPage) {
    AppTestEnv& env = AppTestEnv::Get();
    CMainFrame& frame = env.Frame();
    CCommandRouter& router = frame.GetRouter();
    frame.show();
    // The palette bar upright at the right with three buttons and a separator; the main
    // toolbar along the top with a button, a control known by its id and a gap.
    auto* palette = new QToolBar(&frame);
    palette->setObjectName(QLatin1String(kPaletteBarObjectName));
    frame.addToolBar(Qt::RightToolBarArea, palette);
    palette->addAction(router.Action(ID_VIEW_ZOOM_IN));
    palette->addAction(router.Action(ID_RECOVER_AUTO_SAVED));
    palette->addSeparator();
    palette->addAction(router.Action(ID_WINDOW_MAXIMIZE));
    // The program's main toolbar: a button, a control known by its id, and its empty end.
    CMainToolBar& mainBar = frame.GetToolBarMgr()->GetMainToolBar();
    QToolBar* toolbar = mainBar.GetBar();
    ASSERT_NE(toolbar, nullptr);
    toolbar->show();
    QWidget* button = mainBar.GetControl(CMainToolBar::IDC_PLAY);
    QWidget* control = mainBar.GetControl(CMainToolBar::IDC_VOLUME);
    ASSERT_TRUE(button != nullptr && control != nullptr);
    QApplication::processEvents();

    auto centre = [](QWidget* w) { return w->mapToGlobal(w->rect().center()); };
    QWidget* zoom = palette->widgetForAction(router.Action(ID_VIEW_ZOOM_IN));
    QWidget* recover = palette->widgetForAction(router.Action(ID_RECOVER_AUTO_SAVED));
    QWidget* maximize = palette->widgetForAction(router.Action(ID_WINDOW_MAXIMIZE));
    ASSERT_TRUE(zoom != nullptr && recover != nullptr && maximize != nullptr);
    const QPoint paletteEdge = palette->mapToGlobal(QPoint(palette->width() - 1, 0));
    struct Case {
        const char* where;
        QPoint pt;
        UINT id;
    } cases[] = {
        {"the palette's zoom button", centre(zoom), ID_VIEW_ZOOM_IN},
        {"the palette's edge level with the recover button",
         QPoint(paletteEdge.x(), centre(recover).y()), ID_RECOVER_AUTO_SAVED},
        {"the palette's last button", centre(maximize), ID_WINDOW_MAXIMIZE},
        {"the toolbar's button", centre(button), CMainToolBar::IDC_PLAY},
        {"the toolbar's control known by its id", centre(control), CMainToolBar::IDC_VOLUME},
        {"the toolbar itself", toolbar->mapToGlobal(QPoint(toolbar->width() - 4, toolbar->height() / 2)),
         32775},
        {"outside the bars", frame.mapToGlobal(frame.rect().center()), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFrameBarHelpId(&frame, c.pt), c.id) << c.where;
    }
    // F1 on the frame with the pointer over a button, and over a button whose command has
    // no help.
    QCursor::setPos(centre(recover));
    ASSERT_EQ(QCursor::pos(), centre(recover));
    CHelpWindow::Get().hide();
    PressF1(&frame);
    EXPECT_EQ(ShownPage(), "Recovering_Interrupted_Song.htm");
    CHelpWindow::Get().hide();
    QCursor::setPos(centre(maximize));
    PressF1(&frame);
    EXPECT_EQ(ShownPage(), "");
    EXPECT_FALSE(ShowHelpForCommand(ID_WINDOW_MAXIMIZE));
    EXPECT_FALSE(ShowHelpForCommand(0));
    delete palette;
}

TEST(ProgramHelpTest, TheWebSitesPagesOpenInTheBrowserAndNothingButAWebAddressIsOpened) {
    AppTestEnv& env = AppTestEnv::Get();
    // The desktop's browser is the one chosen.
    const BOOL bInternal = GetShellSettings().m_bUseInternalBrowser;
    GetShellSettings().SetUseInternalBrowser(FALSE);
    // The desktop's browser stands in as a text browser that takes the address given.
    auto opened = [](const std::function<void()>& open) {
        QTextBrowser browser;
        for (const char* scheme : {"http", "https", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "setSource");
        open();
        for (const char* scheme : {"http", "https", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        return browser.source().toString().toStdString();
    };
    const std::string machine = env.Base() + "/system/Quillora/LocalMachine.conf";
    std::filesystem::create_directories(env.Base() + "/system/Quillora");
    struct Case {
        const char* setting; // the machine's "WebSiteURL" (null: none)
        UINT command;
        const char* address; // "": nothing opened
    } cases[] = {
        {nullptr, ID_HELP_VISIT_WEB_SITE, ""},
        {nullptr, ID_HELP_SURVEY, ""},
        {"https://quillora.example/", ID_HELP_VISIT_WEB_SITE, "https://quillora.example"},
        {"https://quillora.example/", ID_HELP_SURVEY,
         "https://quillora.example/quilloratunewrightsurvey.htm"},
        {"file:///etc/passwd", ID_HELP_VISIT_WEB_SITE, ""},
        {"/usr/bin/xterm", ID_HELP_SURVEY, ""},
    };
    for (const Case& c : cases) {
        if (c.setting != nullptr)
            std::ofstream(machine) << "[Software\\Quillora]\nWebSiteURL=" << c.setting << "\n";
        else
            std::filesystem::remove(machine);
        const std::string address =
            opened([&] { EXPECT_TRUE(env.Frame().GetRouter().Execute(c.command)) << c.command; });
        EXPECT_EQ(address, c.address) << (c.setting ? c.setting : "no web site") << " " << c.command;
    }
    std::filesystem::remove(machine);
    // Only web addresses with a host reach the browser.
    for (const char* refused : {"javascript:alert(1)", "ftp://quillora.example/a", "https://",
                                "file:///etc/passwd", "quillora.example", ""}) {
        EXPECT_EQ(opened([&] { EXPECT_FALSE(OpenUrlInBrowser(refused)) << refused; }), "") << refused;
    }
    GetShellSettings().SetUseInternalBrowser(bInternal);
}

// With the built-in web view chosen, the web site's pages open there, not in the desktop's
// browser; an address that is not a web address opens in neither.
TEST(ProgramHelpTest, TheWebSitesPagesOpenInTheWebViewWhenItIsChosen) {
    AppTestEnv& env = AppTestEnv::Get();
    HtmlPageServices& services = GetHtmlPageServices();
    const auto kept = services.openInWebView;
    std::vector<std::string> inWebView;
    BOOL bWebViewTakes = TRUE;
    services.openInWebView = [&](const std::string& address, UINT nCaptionId) -> BOOL {
        EXPECT_EQ(nCaptionId, 62255u) << "the program's web site's caption";
        inWebView.push_back(address);
        return bWebViewTakes;
    };
    const std::string machine = env.Base() + "/system/Quillora/LocalMachine.conf";
    std::filesystem::create_directories(env.Base() + "/system/Quillora");
    struct Case {
        const char* setting;
        UINT command;
        BOOL bWebViewTakes;     // the web view is there and chosen
        const char* webView;    // the address given to the web view ("": none)
        const char* desktopUrl; // the address the desktop's browser got ("": none)
    } cases[] = {
        {"https://quillora.example/", ID_HELP_VISIT_WEB_SITE, TRUE, "https://quillora.example", ""},
        {"https://quillora.example/", ID_HELP_SURVEY, TRUE,
         "https://quillora.example/quilloratunewrightsurvey.htm", ""},
        {"https://quillora.example/", ID_HELP_VISIT_WEB_SITE, FALSE, "https://quillora.example",
         "https://quillora.example"},
        {"file:///etc/passwd", ID_HELP_VISIT_WEB_SITE, TRUE, "", ""},
    };
    for (const Case& c : cases) {
        std::ofstream(machine) << "[Software\\Quillora]\nWebSiteURL=" << c.setting << "\n";
        inWebView.clear();
        bWebViewTakes = c.bWebViewTakes;
        // The desktop's browser stands in as a text browser that takes the address given.
        QTextBrowser desktop;
        for (const char* scheme : {"https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &desktop, "setSource");
        EXPECT_TRUE(env.Frame().GetRouter().Execute(c.command)) << c.command;
        for (const char* scheme : {"https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        EXPECT_EQ(inWebView, *c.webView ? std::vector<std::string>{c.webView}
                                        : std::vector<std::string>{})
            << c.setting << " " << c.command;
        EXPECT_EQ(desktop.source().toString().toStdString(), c.desktopUrl)
            << c.setting << " " << c.command;
    }
    std::filesystem::remove(machine);
    services.openInWebView = kept;
}

namespace {

// The program's menu items by command id, submenus included, brought up to date.
void CollectMenuItems(QMenu* menu, std::map<UINT, std::string>& items) {
    menu->popup(QPoint(0, 0));
    menu->hide();
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr)
            CollectMenuItems(action->menu(), items);
        else if (const UINT nID = CCommandRouter::CommandIdOf(action))
            items.emplace(nID, action->text().toStdString());
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos)
        return "";
    const std::size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? "" : text.substr(start + open.size(), end - start - open.size());
}

// The title's characters outside letters, digits and "(),-" become '_' (as in page names).
std::string NameForm(const std::string& title) {
    std::string out;
    for (const QChar ch : QString::fromStdString(title)) {
        const bool kept = ch.isLetterOrNumber() || ch == u'(' || ch == u')' || ch == u',' || ch == u'-';
        out += kept ? QString(ch).toStdString() : std::string("_");
    }
    return out;
}

std::string FirstWord(std::string name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
        name.resize(name.size() - 4);
    // A second page of one title carries a number after a hyphen.
    const std::size_t hyphen = name.rfind('-');
    if (hyphen != std::string::npos && hyphen + 1 < name.size() &&
        name.find_first_not_of("0123456789", hyphen + 1) == std::string::npos)
        name.resize(hyphen);
    return QString::fromStdString(name.substr(0, name.find('_'))).toLower().toStdString();
}

} // namespace

// The copy-lyrics dialog counts measures from 1 while the other measure dialogs use the
// song's first measure number: its help page, the one its command leads to, says so.
TEST(ProgramHelpTest, TheCopyLyricsPageSaysItsDialogNumbersMeasuresFromOne) {
    const char* pszPage = nullptr;
    ASSERT_NE(GetHelpContextForCommand(ID_COPY_LYRICS_BETWEEN_STAVES, &pszPage), 0u);
    ASSERT_NE(pszPage, nullptr);
    const std::string text = ReadText(GetHelpFolder() + "/" + pszPage);
    EXPECT_NE(text.find("data-command=\"42934\""), std::string::npos);
    EXPECT_NE(text.find("In this dialog the measures are always numbered from 1"),
              std::string::npos)
        << pszPage;
}

TEST(ProgramHelpTest, EveryMappedPageExistsWithItsTitleAndListsWhatTheProgramDoes) {
    AppTestEnv& env = AppTestEnv::Get();
    CMainFrame& frame = env.Frame();
    // What the program offers with a transcribed song open: each command of the command
    // table with its menu item, its keys and whether it runs.
    env.CloseAll();
    const std::string song = ReadText(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid");
    ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile("Help.mid", song)), nullptr);
    std::map<UINT, std::string> items;
    for (UINT nMenu : {IDR_SCORE_MENU, IDR_MAINFRAME}) {
        if (const std::vector<QMenu*>* menus = frame.GetMenusForId(nMenu))
            for (QMenu* menu : *menus)
                CollectMenuItems(menu, items);
    }
    int nCommands = 0;
    const HelpCommandEntry* pCommands = GetHelpCommandTable(&nCommands);
    std::map<std::string, std::set<UINT>> offered; // page: the commands that run from a menu
    std::ostringstream dump;
    std::set<UINT> seen;
    for (int i = 0; i < nCommands; ++i) {
        const UINT nID = pCommands[i].nID;
        if (!seen.insert(nID).second)
            continue;
        const char* pszPage = nullptr;
        if (GetHelpContextForCommand(nID, &pszPage) == 0 || pszPage == nullptr)
            continue;
        CCmdUI ui(nID);
        frame.GetRouter().Update(ui);
        const bool bRuns = (!ui.m_enabled || *ui.m_enabled) && frame.GetRouter().HasHandler(nID);
        std::string keys;
        for (const CAccelerator& entry : frame.GetAccelerators().GetTable())
            if (entry.nID == nID)
                keys += (keys.empty() ? "" : " ") + entry.key.toString().toStdString();
        const auto item = items.find(nID);
        if (bRuns && item != items.end())
            offered[pszPage].insert(nID);
        dump << nID << '\t' << pszPage << '\t' << (bRuns ? 1 : 0) << '\t'
             << (item != items.end() ? item->second : "") << '\t' << keys << '\n';
    }
    // Every key of the frame's accelerator table, with what it does: its menu item, or the
    // command's prompt when no menu holds it.
    std::ostringstream keysDump;
    std::set<std::string> keys;
    for (const CAccelerator& entry : frame.GetAccelerators().GetTable()) {
        std::string text;
        if (const auto item = items.find(entry.nID); item != items.end())
            text = item->second.substr(0, item->second.find('\t'));
        else if (LoadString(entry.nID, text) > 0)
            text = text.substr(0, text.find('\n'));
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        const std::string key = entry.key.toString().toStdString();
        keys.insert(key);
        keysDump << entry.nID << '\t' << key << '\t' << text << '\n';
    }
    env.CloseAll();
    const std::string dumpPath = std::string(QUILLORA_TEST_OUTPUT) + "/help_commands.tsv";
    std::ofstream(dumpPath) << dump.str();
    std::ofstream(std::string(QUILLORA_TEST_OUTPUT) + "/help_keys.tsv") << keysDump.str();
    {
        // Help > Keyboard Shortcuts lists every key of the table.
        const std::string text = ReadText(GetHelpFolder() + "/Appendix_C__Keyboard_Shortc.htm");
        std::set<std::string> listed;
        for (std::size_t at = text.find("data-key=\""); at != std::string::npos;
             at = text.find("data-key=\"", at + 1)) {
            const std::size_t start = at + 10;
            listed.insert(text.substr(start, text.find('"', start) - start));
        }
        EXPECT_EQ(listed, keys) << "the shortcuts page is stale: python3 scripts/help_pages.py "
                                << dumpPath;
    }

    // A page that a dialog's F1 opens describes that dialog: none says that its part of the
    // program is missing.
    int nDialogs = 0;
    const HelpDialogEntry* pDialogs = GetHelpDialogTable(&nDialogs);
    for (int i = 0; i < nDialogs; ++i) {
        const char* pszPage = GetHelpPageForContext(pDialogs[i].nContext);
        if (pDialogs[i].nContext == 0 || pszPage == nullptr)
            continue;
        const std::string text = ReadText(GetHelpFolder() + "/" + pszPage);
        EXPECT_EQ(text.find("not available in this version"), std::string::npos)
            << pszPage << " (dialog " << pDialogs[i].nIDTemplate << ")";
    }
    int nPages = 0;
    const HelpPageEntry* pPages = GetHelpPageTable(&nPages);
    for (int i = 0; i < nPages; ++i) {
        const std::string page = pPages[i].pszPage;
        SCOPED_TRACE(page);
        const std::string text = ReadText(GetHelpFolder() + "/" + page);
        ASSERT_FALSE(text.empty()) << "the page is missing";
        const std::string title = Between(text, "<title>", "</title>");
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(Between(text, "<h1>", "</h1>"), title);
        // The name is the title's start, with the program named by its edition's name.
        EXPECT_EQ(FirstWord(NameForm(title)), FirstWord(page)) << title;
        if (text.find("content=\"scripts/help_pages.py\"") == std::string::npos)
            continue;
        // A generated page lists exactly the commands that run from a menu.
        std::set<UINT> listed;
        for (std::size_t at = text.find("data-command=\""); at != std::string::npos;
             at = text.find("data-command=\"", at + 1))
            listed.insert(static_cast<UINT>(std::stoul(text.substr(at + 14))));
        EXPECT_EQ(listed, offered[page])
            << "the page is stale: python3 scripts/help_pages.py " << dumpPath;
    }
}

// F1 in every dialog of the dialog table shows a page that describes that very dialog: a
// paragraph of its own that names the dialog's title and says what its fields and buttons
// do, not the text every dialog shares. The dialogs the test can open show their own title.
TEST(ProgramHelpTest, F1InEveryDialogShowsAPageThatDescribesThatDialog) {
    AppTestEnv::Get();
    // Template ids of the table that are no dialog of the program.
    const std::set<UINT> notDialogs = {135, 1614};
    const std::map<UINT, std::function<std::unique_ptr<CDialogWithHelp>()>> opened = {
        {CAutoSaveFreqDlg::IDD, [] { return std::make_unique<CAutoSaveFreqDlg>(); }},
        {CAssociateWithMidFileDlg::IDD,
         [] { return std::make_unique<CAssociateWithMidFileDlg>(nullptr, NoDesktop); }},
        {CZoomDlg::IDD, [] { return std::make_unique<CZoomDlg>(); }},
    };
    int nDialogs = 0;
    const HelpDialogEntry* pDialogs = GetHelpDialogTable(&nDialogs);
    int nDescribed = 0;
    for (int i = 0; i < nDialogs; ++i) {
        const UINT nID = pDialogs[i].nIDTemplate;
        SCOPED_TRACE(::testing::Message() << "dialog " << nID);
        if (CHelpWindow* window = CHelpWindow::Current())
            window->hide();
        const auto make = opened.find(nID);
        std::unique_ptr<CDialogWithHelp> dialog =
            make != opened.end() ? make->second() : std::make_unique<CDialogWithHelp>(nID);
        dialog->show();
        PressF1(dialog->findChildren<QWidget*>().value(0, dialog.get()));
        const std::string page = ShownPage();
        dialog->hide();
        // Context 0 is a dialog without help; a context the page table does not hold shows
        // nothing either.
        if (notDialogs.count(nID) != 0)
            continue;
        if (pDialogs[i].nContext == 0 || GetHelpPageForContext(pDialogs[i].nContext) == nullptr) {
            EXPECT_TRUE(page.empty()) << page;
            continue;
        }
        ASSERT_FALSE(page.empty()) << "F1 shows a page";
        const std::string text = ReadText(GetHelpFolder() + "/" + page);
        const std::string mark = "data-dialog-id=\"" + std::to_string(nID) + "\"";
        const std::size_t at = text.find(mark);
        ASSERT_NE(at, std::string::npos) << page << " does not describe the dialog";
        const std::size_t start = text.rfind('<', at);
        const std::size_t end = text.find("</p>", at);
        ASSERT_NE(end, std::string::npos);
        const std::string paragraph = text.substr(start, end - start);
        const std::string title = Between(paragraph, "data-dialog=\"", "\"");
        ASSERT_FALSE(title.empty()) << paragraph;
        EXPECT_TRUE(text.find(">" + title + "</h2>") != std::string::npos ||
                    text.find("<b>" + title + "</b>") != std::string::npos)
            << page << " names the dialog " << title;
        if (make != opened.end()) {
            EXPECT_EQ(title, dialog->windowTitle().toStdString()) << "the dialog's own title";
        }
        // What it says is its own: longer than a line, and not the words every dialog shares.
        const std::string said = paragraph.substr(paragraph.find('>') + 1);
        EXPECT_GT(said.size(), 60u) << paragraph;
        EXPECT_EQ(said.find("Its controls show the values now in force"), std::string::npos);
        EXPECT_EQ(text.find("not available in this version"), std::string::npos) << page;
        ++nDescribed;
    }
    EXPECT_GT(nDescribed, 80);
}
