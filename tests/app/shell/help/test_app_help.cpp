// Help in the program: F1 in a dialog shows its mapped page in the help window, a dialog
// without help shows nothing, and the Help menu's topics.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/associations/AssociateDlg.h"
#include "app/shell/autosave/AutoSaveFreqDlg.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/help/FrameHelp.h"
#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWebPages.h"
#include "app/shell/help/HelpWindow.h"
#include "app/view/ZoomDlg.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommandRouter.h"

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
#include <QTextBrowser>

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
    EXPECT_FALSE(ShowHelpTopic(343)); // "Endings.htm" is not among the shipped pages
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
    auto* toolbar = new QToolBar(&frame);
    toolbar->setObjectName(QLatin1String(kMainToolBarObjectName));
    toolbar->setProperty("controlId", 32775u);
    frame.addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->addAction(router.Action(ID_ASSOCIATE_FILES));
    auto* control = new QWidget;
    control->setObjectName(QStringLiteral("9100"));
    control->setFixedSize(60, 20);
    toolbar->addWidget(control);
    auto* spacer = new QWidget;
    spacer->setFixedSize(80, 20);
    toolbar->addWidget(spacer);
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
        {"the toolbar's button",
         centre(toolbar->widgetForAction(router.Action(ID_ASSOCIATE_FILES))), ID_ASSOCIATE_FILES},
        {"the toolbar's control known by its id", centre(control), 9100},
        {"the toolbar itself", centre(spacer), 32775},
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
    delete toolbar;
}

TEST(ProgramHelpTest, TheWebSitesPagesOpenInTheBrowserAndNothingButAWebAddressIsOpened) {
    AppTestEnv& env = AppTestEnv::Get();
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
}
