// Backups: a file of its own for every document, whole at every moment, written from a
// copy of the song's bytes; the queue's rules; names safe for the file system.
#include "app/shell/autosave/AutoSave.h"
#include "engine/song/Song.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Opened in binary so the bytes compare unchanged with those of a song. A file that cannot be
// opened gives an empty vector, which then fails the comparison.
std::vector<BYTE> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Saves the song as it stands at the call, so a test that goes on to destroy the song has to call
// this first.
std::vector<BYTE> BytesOf(const QV::CSong& song) {
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(song.SaveToBytes(bytes, error)) << error;
    return bytes;
}

// A view of a document: the song and the document's serial.
class CFakeClient : public CAutoSaveClient {
public:
    CFakeClient(unsigned serial, const std::string& title, const std::string& path = "")
        : m_song(std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, false)),
          m_serial(serial) {
        m_song->SetTitle(nullptr, title);
        m_song->SetPathName(path, true);
        // The song starts with changes still to back up; the tests of IsModifiedSinceAutoSave rest
        // on this.
        m_song->SetModified(true);
    }
    // Lends the song out. The client owns it, so destroying the client destroys the song too.
    QV::CSong* GetAutoSaveSong() override { return m_song.get(); }
    unsigned GetAutoSaveDocumentSerial() override { return m_serial; }
    std::unique_ptr<QV::CSong> m_song;
    unsigned m_serial;
};

// Gives each test an auto-save with a folder of its own. "Recover" is not created here, so a test
// can check whether a backup made it. Each test calls WaitForWorker before it ends, because
// TearDown deletes the folder while m_autoSave still exists.
class AutoSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of each other's files.
        m_folder = fs::path(::testing::TempDir()) /
                   ("autosave-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        m_autoSave.SetRecoverFolder(m_folder.string() + "/Recover");
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // Lists whatever is in the folder, so a leftover temporary file would show up as well. Sorted
    // because a directory is read in no fixed order. Throws if "Recover" does not exist.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder / "Recover"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_folder;
    CAutoSave m_autoSave;
};

} // namespace

TEST(AutoSaveNames, TitlesBecomeSafeFileNames) {
    struct Case {
        const char* title;
        const char* name;
    } cases[] = {
        {"Jig in D", "Jig in D"},
        {"/home/user/Songs/jig", "_home_user_Songs_jig"},
        {"a\\b", "a_b"},
        {"..", "Untitled"},
        {"", "Untitled"},
        {".hidden", "hidden"},
        {"tab\there", "tab_here"},
        {"  padded  ", "padded"},
        {"Caf\xE9", "Caf\xC3\xA9"}, // Windows-1252 in the song, UTF-8 on disk
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeBackupTitle(c.title), c.name) << c.title;
    // A long title is cut, never inside a character.
    const std::string longTitle(200, '\xE9');
    // Each of the 200 bytes takes two bytes in UTF-8, 400 in all, so 80 bytes hold at most 40
    // whole characters. An odd length would mean the cut fell inside one.
    const std::string cut = SanitizeBackupTitle(longTitle);
    EXPECT_LE(cut.size(), 80u);
    EXPECT_EQ(cut.size() % 2, 0u);
}

// With a placeholder title and no path both songs are called "Untitled", and the number alone
// keeps their files apart.
TEST_F(AutoSaveTest, TwoUnsavedNewSongsGetTwoBackups) {
    CFakeClient first(1, QV::g_szSongTitlePlaceholder);
    CFakeClient second(2, QV::g_szSongTitlePlaceholder);
    second.m_song->SetCopyright(nullptr, "the second song");
    for (CFakeClient* client : {&first, &second}) {
        m_autoSave.QueueAutoSave(client);
        EXPECT_TRUE(m_autoSave.RunQueuedAutoSave(TRUE));
        // Checked before WaitForWorker: the flag has to be clear once the backup is started, not
        // when the file is written.
        EXPECT_FALSE(client->m_song->IsModifiedSinceAutoSave());
    }
    m_autoSave.WaitForWorker();
    EXPECT_EQ(Files(), (std::vector<std::string>{"Untitled-1-Recover.vqs", "Untitled-2-Recover.vqs"}));
    EXPECT_EQ(ReadAll(m_autoSave.GetBackupPath(&first)), BytesOf(*first.m_song));
    EXPECT_EQ(ReadAll(m_autoSave.GetBackupPath(&second)), BytesOf(*second.m_song));
}

TEST_F(AutoSaveTest, ASongNamedByItsPathAndABackupOfAnEarlierRunAreKept) {
    // A backup an earlier run left under the name the song would get first.
    fs::create_directories(m_folder / "Recover");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // backup picks its name.
    std::ofstream(m_folder / "Recover" / "jig-1-Recover.vqs") << "earlier run";
    // The title is the placeholder, so the name "jig" comes from the path. Number 1 is taken on
    // disk, which leaves 2.
    CFakeClient client(1, QV::g_szSongTitlePlaceholder, "/home/user/Songs/jig.vqs");
    ASSERT_TRUE(m_autoSave.StartAutoSave(&client));
    m_autoSave.WaitForWorker();
    EXPECT_EQ(Files(), (std::vector<std::string>{"jig-1-Recover.vqs", "jig-2-Recover.vqs"}));
    std::ifstream earlier(m_folder / "Recover" / "jig-1-Recover.vqs");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier run");
}

TEST_F(AutoSaveTest, ANewBackupReplacesTheOldOneWholeAndOwnsItsBytes) {
    // The serial 7 does not reach the file name: the backup is still number 1, as checked below.
    auto client = std::make_unique<CFakeClient>(7, "Reel");
    ASSERT_TRUE(m_autoSave.StartAutoSave(client.get()));
    m_autoSave.WaitForWorker();
    client->m_song->SetCopyright(nullptr, "edited");
    const std::vector<BYTE> edited = BytesOf(*client->m_song);
    // Fetched now because the lookup needs the client, which is gone when the file is read.
    const std::string path = m_autoSave.GetBackupPath(client.get());
    ASSERT_TRUE(m_autoSave.StartAutoSave(client.get()));
    // The song and its view go before the worker writes: the job has its own bytes.
    client.reset();
    m_autoSave.WaitForWorker();
    EXPECT_EQ(ReadAll(path), edited);
    // One file: no temporary is left beside it.
    EXPECT_EQ(Files(), (std::vector<std::string>{"Reel-1-Recover.vqs"}));
    EXPECT_EQ(m_autoSave.GetLastError(), "");
}

TEST_F(AutoSaveTest, TheQueueHoldsAViewOnceAndIsDroppedWhileAutoSaveIsOff) {
    CFakeClient a(1, "A");
    CFakeClient b(2, "B");
    m_autoSave.QueueAutoSave(&a);
    m_autoSave.QueueAutoSave(&b);
    // The view is already queued, so the count stays at 2.
    m_autoSave.QueueAutoSave(&a);
    EXPECT_EQ(m_autoSave.GetQueueCount(), 2u);
    m_autoSave.RemoveFromAutoSaveQueue(&b);
    EXPECT_FALSE(m_autoSave.IsQueued(&b));
    // FALSE empties the queue without a backup, so the call with TRUE below finds nothing to do
    // and returns false as well.
    EXPECT_FALSE(m_autoSave.RunQueuedAutoSave(FALSE));
    EXPECT_EQ(m_autoSave.GetQueueCount(), 0u);
    EXPECT_FALSE(m_autoSave.RunQueuedAutoSave(TRUE));
    m_autoSave.WaitForWorker();
    EXPECT_FALSE(fs::exists(m_folder / "Recover"));
    // Being dropped from the queue does not count as a backup.
    EXPECT_TRUE(a.m_song->IsModifiedSinceAutoSave());
}

TEST_F(AutoSaveTest, AFolderThatCannotBeMadeIsReportedAndNothingElseHappens) {
    // A file where the Recover folder's parent should be.
    fs::create_directories(m_folder);
    // A regular file cannot hold a folder, so creating "blocked/Recover" has to fail.
    std::ofstream(m_folder / "blocked") << "x";
    m_autoSave.SetRecoverFolder((m_folder / "blocked" / "Recover").string());
    CFakeClient client(1, "Song");
    m_autoSave.StartAutoSave(&client);
    m_autoSave.WaitForWorker();
    EXPECT_NE(m_autoSave.GetLastError(), "");
}
