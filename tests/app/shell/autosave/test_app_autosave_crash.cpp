// The promise behind auto-save: a program killed at any moment while it backs up a large
// edited song leaves a backup that loads, and the recover command of the next run opens it
// with the edit. The program is started and killed twenty times; each run's moment of
// death is drawn from a seeded generator.
#include "tests/app/shell/autosave/BackupFiles.h"
#include "tests/app/shell/AppTestEnv.h"
#include "SmfBuild.h"

#include "app/shell/autosave/AutoSave.h"
#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/documents/QLDoc.h"
#include "engine/song/Song.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A MIDI file of four tracks of 100 measures of eighth notes.
QV::smf::Bytes LargeMidiFile() {
    using namespace QV::smf;
    std::vector<Bytes> tracks;
    for (int t = 0; t < 4; ++t) {
        Bytes body = Cat({TempoMeta(0, 500000), TimeSig(0, 4, 2)});
        const BYTE channel = static_cast<BYTE>(t);
        for (int n = 0; n < 100 * 8; ++n) {
            const BYTE pitch = static_cast<BYTE>(48 + t * 7 + (n * 5) % 12);
            body = Cat({body, Ev(0, {static_cast<BYTE>(0x90 | channel), pitch, 80}),
                        Ev(240, {static_cast<BYTE>(0x80 | channel), pitch, 0})});
        }
        tracks.push_back(Cat({body, kEndOfTrack}));
    }
    Bytes file = MThd(1, static_cast<int>(tracks.size()), 480);
    for (const Bytes& body : tracks)
        file = Cat({file, MTrk(body)});
    return file;
}

// Answers the next file dialog with the file, once it shows the folder; "" when the
// dialog showed another folder.
void ChooseInNextFileDialog(const std::string& file, std::string* shownFolder) {
    QTimer::singleShot(0, [file, shownFolder] {
        auto* dialog = dynamic_cast<CCustomFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        *shownFolder = dialog->directory().absolutePath().toStdString();
        dialog->selectFile(QString::fromStdString(file));
        dialog->done(QDialog::Accepted);
    });
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& mine : env)
            replaced = replaced || mine.compare(0, key.size() + 1, key + "=") == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

} // namespace

TEST(ProgramAutoSaveTest, KilledWhileBackingUpALargeEditedSongItLeavesABackupThatRecoverOpens) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CTunewrightApp& app = env.App();
    // The large song, as a score file.
    const std::string midi = env.Base() + "/files/large.mid";
    {
        const QV::smf::Bytes bytes = LargeMidiFile();
        std::ofstream(midi, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto* source = dynamic_cast<CQLDoc*>(app.OpenDocumentFile(midi));
    ASSERT_NE(source, nullptr);
    const std::string score = env.Base() + "/files/large.vqs";
    ASSERT_TRUE(source->OnSaveDocument(score));
    env.CloseAll();
    const std::string kEdit = "Edited just before the crash";

    const char* savedState = std::getenv("XDG_STATE_HOME");
    const std::string ownState = savedState != nullptr ? savedState : "";
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delayMs(0, 400);
    for (int run = 0; run < 20; ++run) {
        const std::string base = env.Base() + "/kill" + std::to_string(run);
        const std::string marker = base + "/ready";
        fs::create_directories(base);
        const pid_t pid = Spawn({QUILLORA_AUTOSAVE_CHILD, score, kEdit, marker},
                                {"XDG_STATE_HOME=" + base + "/state", "XDG_CONFIG_HOME=" + base + "/config",
                                 "XDG_DATA_HOME=" + base + "/data", "TMPDIR=" + base,
                                 "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_GT(pid, 0);
        // The child is ready once its first backup is in place (no time limit is tested:
        // a child that ends shows its status).
        int status = 0;
        bool ended = false;
        while (!fs::exists(marker) && !ended) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(ended) << "the program ended with status " << status << " in run " << run;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);

        const std::string folder = base + "/state/Quillora/Recover";
        const std::vector<fs::path> backups = Backups(folder);
        ASSERT_EQ(backups.size(), 1u) << "run " << run;
        std::unique_ptr<QV::CSong> loaded(
            QV::CSong::LoadFromFile(backups[0].string(), nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(loaded, nullptr) << "run " << run;

        // The recover command of a program started afterwards opens it, with the edit.
        ::setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
        std::string shown;
        ChooseInNextFileDialog(backups[0].string(), &shown);
        app.OnRecoverAutoSavedFile();
        EXPECT_EQ(shown, folder) << "run " << run;
        auto* recovered = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
        ASSERT_NE(recovered, nullptr) << "run " << run;
        EXPECT_EQ(recovered->GetSong()->GetCopyright(), kEdit) << "run " << run;
        env.CloseAll();
        ::setenv("XDG_STATE_HOME", ownState.c_str(), 1);
    }
}
