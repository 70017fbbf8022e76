// The program's file dialog (its boxes in each mode, the start folder, the songs-folder
// box) and the welcome dialog's answers.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/program/GettingStartedDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextBrowser>

#include <filesystem>

// The dialogs are built one after another in table order, since the app's flag and the static
// start folder carry state from one to the next.
TEST(FileDialogTest, TheBoxesShownInEachModeAndTheStartFolder) {
    CTunewrightApp& app = AppTestEnv::Get().App();
    std::string songs;
    app.GetSongsFolder(songs);
    std::string recover;
    app.GetRecoverFolder(recover);
    std::filesystem::create_directories(songs);
    std::filesystem::create_directories(recover);
    struct Case {
        const char* mode;
        BOOL open;
        BOOL download;
        bool recover;
        bool saveBoxes, options, defaultBox;
    } cases[] = {
        {"open", TRUE, FALSE, false, false, true, true},
        {"save", FALSE, FALSE, false, true, false, true},
        {"download", TRUE, TRUE, false, false, true, true},
        {"recover", TRUE, FALSE, true, false, false, false},
    };
    // Set by hand because the app object is shared and an earlier dialog may already have cleared
    // the flag.
    app.m_bFirstFileDialogUsesSongsFolder = TRUE;
    bool first = true;
    for (const Case& c : cases) {
        // The recover row passes the same constructor arguments as the open row, TRUE and FALSE.
        // Only this static folder tells them apart, so it must be set before the dialog is built.
        if (c.recover)
            CCustomFileDialog::s_nextStartFolder = recover;
        // The filter is a label and a pattern, each ended by a NUL. The NULs are appended as
        // single characters, because a NUL inside a literal would end its conversion to
        // std::string early.
        CCustomFileDialog dialog(c.open, c.download, ".vqs",
                                 std::string("Quillora File (*.vqs)") + '\0' + "*.vqs" + '\0',
                                 std::string());
        EXPECT_EQ(dialog.m_bRecoverMode != FALSE, c.recover) << c.mode;
        // The dialog itself is not shown, so isVisible() would be false for every box; isHidden()
        // still tells them apart.
        EXPECT_EQ(!dialog.QuantizeBox()->isHidden(), c.saveBoxes) << c.mode;
        EXPECT_EQ(!dialog.RepeatsBox()->isHidden(), c.saveBoxes) << c.mode;
        EXPECT_EQ(!dialog.TranscriptionOptionsButton()->isHidden(), c.options) << c.mode;
        // Its dialog is still to come.
        EXPECT_FALSE(dialog.TranscriptionOptionsButton()->isEnabled()) << c.mode;
        EXPECT_EQ(!dialog.DefaultFolderBox()->isHidden(), c.defaultBox) << c.mode;
        if (first) {
            // Only the run's first dialog starts in the songs folder.
            EXPECT_EQ(dialog.directory().absolutePath().toStdString(), songs);
            EXPECT_TRUE(dialog.DefaultFolderBox()->isChecked());
            EXPECT_FALSE(app.m_bFirstFileDialogUsesSongsFolder);
            first = false;
        }
        if (c.recover) {
            EXPECT_EQ(dialog.directory().absolutePath().toStdString(), recover);
            // done() ends the dialog without an event loop. The static folder must be empty
            // afterwards, or the next dialog would open in recover mode too.
            dialog.done(QDialog::Rejected);
            EXPECT_TRUE(CCustomFileDialog::s_nextStartFolder.empty());
        }
    }
}

// On a fresh profile the Songs folder does not exist yet: the run's first file dialog makes
// it and opens there.
TEST(FileDialogTest, TheFirstDialogMakesTheSongsFolderAndOpensThere) {
    CTunewrightApp& app = AppTestEnv::Get().App();
    std::string songs;
    app.GetSongsFolder(songs);
    // Earlier tests may have made the folder. With it gone, the is_directory check proves that the
    // constructor created it.
    std::filesystem::remove_all(songs);
    app.m_bFirstFileDialogUsesSongsFolder = TRUE;
    CCustomFileDialog dialog(TRUE, FALSE, ".vqs",
                             std::string("Quillora File (*.vqs)") + '\0' + "*.vqs" + '\0',
                             std::string());
    EXPECT_TRUE(std::filesystem::is_directory(songs));
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), songs);
}

TEST(FileDialogTest, TheDefaultFolderBoxFollowsTheFolderExactly) {
    CTunewrightApp& app = AppTestEnv::Get().App();
    std::string songs;
    app.GetSongsFolder(songs);
    CCustomFileDialog dialog(TRUE, FALSE, "", std::string("All Files (*.*)") + '\0' + "*.*" + '\0',
                             "/");
    dialog.OnFolderChange(songs);
    EXPECT_TRUE(dialog.DefaultFolderBox()->isChecked());
    std::string upper = songs;
    // std::toupper is undefined for negative values, so a byte above 0x7F in the path has to go
    // through unsigned char.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    dialog.OnFolderChange(upper); // the same letters in another case: another folder
    EXPECT_FALSE(dialog.DefaultFolderBox()->isChecked());
    // Checking the box makes the current folder the songs folder.
    std::string other = AppTestEnv::Get().Base() + "/files";
    dialog.OnFolderChange(other);
    // click() emits clicked() as a user's click does; setChecked() would not.
    dialog.DefaultFolderBox()->click();
    std::string now;
    app.GetSongsFolder(now);
    EXPECT_EQ(now, other);
    // The setting is shared with the other tests, so the songs folder is put back.
    app.WriteSongsFolder(songs);
}

TEST(WelcomeDialogTest, OnlyDoNotAskAgainTurnsTheDialogOff) {
    CTunewrightApp& app = AppTestEnv::Get().App();
    // The setting is not reset between the cases, so the one button that turns it off, "1371", has
    // to come last.
    app.WriteDisplayFirstTip(TRUE);
    struct Case {
        const char* button;
        BOOL displayAfter;
    } cases[] = {{"1373", TRUE}, {"1372", TRUE}, {"1371", FALSE}};
    for (const Case& c : cases) {
        // The "1373" case leaves the tutorial open; unless it is hidden, the "1372" case would
        // find it visible and fail.
        if (CHelpWindow* help = CHelpWindow::Current())
            help->hide();
        CGettingStartedDlg dialog;
        auto* button = dialog.findChild<QPushButton*>(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        EXPECT_EQ(dialog.result(), 1) << c.button;
        EXPECT_EQ(app.GetDisplayFirstTip() != FALSE, c.displayAfter != FALSE) << c.button;
        // Only "Show tutorial" opens the tutorial's page.
        CHelpWindow* help = CHelpWindow::Current();
        const bool tutorialShown =
            help != nullptr && help->isVisible() &&
            help->Browser()->source().fileName() == QStringLiteral("Quick_Tutorial.htm");
        EXPECT_EQ(tutorialShown, std::string(c.button) == "1373") << c.button;
    }
    EXPECT_EQ(CGettingStartedDlg().windowTitle().toStdString(), "Welcome to Quillora");
}
