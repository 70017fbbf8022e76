// Help in the program: F1 in a dialog shows its mapped page in the help window, a dialog
// without help shows nothing, and the Help menu's topics.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/associations/AssociateDlg.h"
#include "app/shell/autosave/AutoSaveFreqDlg.h"
#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWindow.h"
#include "app/view/ZoomDlg.h"
#include "platform/ui/CommandRouter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBrowser>

#include <memory>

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
