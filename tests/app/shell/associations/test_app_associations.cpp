// The association dialog on a real desktop database, in a scratch home: the program
// becomes the default of MIDI and score files, and clearing the boxes gives both types
// back to the application that had them.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/associations/AssociateDlg.h"

#include <QCheckBox>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for the life of the object (unset: null value).
class ScopedEnvironment {
public:
    // A null value removes the variable. The old value is copied into a string before the change,
    // because the pointer from getenv may not survive setenv. The name is kept as a bare pointer,
    // so it must outlive the object; the callers here pass literals.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // Undone in reverse, so that a name set twice ends with its oldest value.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                ::setenv(it->name, it->value.c_str(), 1);
            else
                ::unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        // Tells a variable that was unset from one set to an empty string; both leave value empty.
        bool had;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

// Asks xdg-mime itself rather than the dialog, and strips the trailing newlines so that the answer
// compares equal to a bare entry name. The exit status is ignored.
std::string QueryDefault(const char* type) {
    std::string out;
    RunProgram({"xdg-mime", "query", "default", type}, out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The controls are filled from the dialog's members first, so that the ticks made here are not
// overwritten. The karaoke box is left as it was.
void SetBoxes(CAssociateWithMidFileDlg& dialog, bool midi, bool score) {
    dialog.UpdateData(FALSE);
    dynamic_cast<QCheckBox*>(dialog.GetDlgItem(CAssociateWithMidFileDlg::IDC_MIDI))->setChecked(midi);
    dynamic_cast<QCheckBox*>(dialog.GetDlgItem(CAssociateWithMidFileDlg::IDC_SCORE))->setChecked(score);
}

} // namespace

TEST(ProgramAssociationsTest, MidiAndScoreFilesAreTakenOverAndGivenBackInAScratchHome) {
    AppTestEnv& env = AppTestEnv::Get();
    std::string out;
    if (RunProgram({"xdg-mime", "--version"}, out) != 0)
        GTEST_SKIP() << "xdg-mime is not installed (package xdg-utils)";
    const std::string home = env.Base() + "/scratch-home";
    fs::remove_all(home);
    // Declared after the environment object is made, since its constructor sets some of the same
    // variables. The destructor puts them back even when an ASSERT leaves the test early.
    ScopedEnvironment scoped;
    scoped.Set("HOME", home.c_str());
    scoped.Set("XDG_CONFIG_HOME", (home + "/.config").c_str());
    scoped.Set("XDG_DATA_HOME", (home + "/.local/share").c_str());
    // The system folders point into the scratch home too, so applications installed on the machine
    // cannot answer the queries.
    scoped.Set("XDG_DATA_DIRS", (home + "/system").c_str());
    scoped.Set("XDG_CONFIG_DIRS", (home + "/system-config").c_str());
    // xdg-mime picks a desktop's own tools by such variables; without them it takes its generic
    // path.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        scoped.Set(name, nullptr);
    // The application that opened both types before.
    fs::create_directories(home + "/.local/share/applications");
    // The temporary stream closes at the end of the statement, so the entry is on disk before
    // xdg-mime runs.
    std::ofstream(home + "/.local/share/applications/oldplayer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Old Player\nExec=/bin/true %f\n"
           "MimeType=audio/midi;application/x-quillora-score;\n";
    for (const char* type : {kMidiMimeType, kScoreMimeType})
        ASSERT_EQ(RunProgram({"xdg-mime", "default", "oldplayer.desktop", type}, out), 0);
    ASSERT_EQ(QueryDefault(kMidiMimeType), "oldplayer.desktop");

    {
        CAssociateWithMidFileDlg dialog;
        EXPECT_FALSE(dialog.m_bMidiAtStart);
        EXPECT_FALSE(dialog.m_bScoreAtStart);
        SetBoxes(dialog, true, true);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), IDOK);
        EXPECT_EQ(QueryDefault(kMidiMimeType), kDesktopEntryName);
        EXPECT_EQ(QueryDefault(kScoreMimeType), kDesktopEntryName);
        std::ifstream entry(home + "/.local/share/applications/" + kDesktopEntryName);
        const std::string text((std::istreambuf_iterator<char>(entry)), {});
        EXPECT_NE(text.find("Exec=" + DesktopExecLine(dialog.m_strProgramPath)), std::string::npos);
        EXPECT_TRUE(fs::exists(home + "/.local/share/mime/packages/quillora.xml"));
    }
    {
        // A new dialog is needed, because the start flags are read while it is constructed and
        // must now show what the first one did.
        CAssociateWithMidFileDlg dialog;
        EXPECT_TRUE(dialog.m_bMidiAtStart);
        EXPECT_TRUE(dialog.m_bKaraokeAtStart); // one type on the desktop
        EXPECT_TRUE(dialog.m_bScoreAtStart);
        SetBoxes(dialog, false, false);
        // Karaoke shares the MIDI type, so this box has to be cleared as well before that type can
        // be given up.
        dynamic_cast<QCheckBox*>(dialog.GetDlgItem(CAssociateWithMidFileDlg::IDC_KARAOKE))
            ->setChecked(false);
        dialog.OnOK();
        EXPECT_EQ(QueryDefault(kMidiMimeType), "oldplayer.desktop");
        EXPECT_EQ(QueryDefault(kScoreMimeType), "oldplayer.desktop");
    }
}
