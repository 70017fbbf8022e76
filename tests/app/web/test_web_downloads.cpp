// The web downloads against a loopback HTTP server that the test starts on 127.0.0.1 (and
// nowhere else), answering a bounded number of requests.
#include "tests/app/shell/ShellTestFolders.h"

#include "app/shell/documents/MidiDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/web/WebDownloads.h"
#include "app/web/WebHistory.h"
#include "app/web/ZippedMidiFileDlg.h"
#include "platform/ui/View.h"
#include "tests/app/web/LoopbackServer.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // One application object for the whole program: another test may have made it.
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A zip archive of the entries (name, bytes).
QByteArray MakeZip(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    int nError = 0;
    zip_t* pZip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &nError);
    EXPECT_NE(pZip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* pSource = zip_source_buffer(pZip, bytes.data(), bytes.size(), 0);
        EXPECT_GE(zip_file_add(pZip, name.c_str(), pSource, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    EXPECT_EQ(zip_close(pZip), 0);
    const std::string zipped = ReadAll(path);
    std::filesystem::remove(path);
    return QByteArray(zipped.data(), static_cast<qsizetype>(zipped.size()));
}

class CRecordedMessages : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        boxes.push_back(text);
        return IDOK;
    }
    std::vector<std::string> boxes;
};

// A view that notes the file of its document when it is asked to take the keyboard.
class CFocusedView : public CView {
public:
    CFocusedView(std::string path, std::vector<std::string>& focused) {
        OnMessage(WM_VIEW_TAKE_FOCUS, [path, &focused](WPARAM, LPARAM) {
            focused.push_back(path);
            return LRESULT{0};
        });
    }
};

class WebDownloadsTest : public ::testing::Test {
public:
    WebDownloadsTest() {
        settings = std::make_unique<CQLAppSettings>();
        SetShellSettings(settings.get());
        SetUserMessages(&documentMessages);
        folder = folders.Base() + "/downloads";
        std::filesystem::create_directories(folder);
        midi = ReadAll(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/jig-in-d.mid");
        midiBytes = QByteArray(midi.data(), static_cast<qsizetype>(midi.size()));
        downloads.m_nTimeoutMs = 20000;
        downloads.m_hooks.chooseSavePath = [this](std::string& path, bool bZip) -> BOOL {
            asked.push_back(path + (bZip ? " (zip)" : ""));
            if (bCancelSave)
                return FALSE;
            path = folder + "/" + path;
            return TRUE;
        };
        downloads.m_hooks.openDocument = [this](const std::string& path) -> CDocument* {
            auto doc = std::make_unique<CMidiDoc>();
            if (!doc->OnOpenDocument(path))
                return nullptr;
            opened.push_back(path);
            views.push_back(std::make_unique<CFocusedView>(path, focused));
            doc->AddView(views.back().get());
            docs.push_back(std::move(doc));
            return docs.back().get();
        };
        downloads.m_hooks.chooseZippedFile = [this](const std::string& in,
                                                    const std::vector<std::string>& names,
                                                    std::string& chosen) -> BOOL {
            choices.push_back(in);
            offered = names;
            if (names.empty())
                return FALSE;
            chosen = names.back();
            return TRUE;
        };
        downloads.m_hooks.showMessage = [this](const std::string& text) {
            messages.push_back(text);
        };
        downloads.m_hooks.setStatus = [this](const std::string& text) { status.push_back(text); };
    }
    ~WebDownloadsTest() override {
        docs.clear();
        SetUserMessages(nullptr);
        SetShellSettings(nullptr);
    }
    // The files of the folder, by name.
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The application comes first: the server's socket needs its event loop.
    struct AppFirst {
        AppFirst() { App(); }
    } appFirst;
    ShellTestFolders folders;
    std::unique_ptr<CQLAppSettings> settings;
    CRecordedMessages documentMessages;
    LoopbackServer server;
    CWebDownloads downloads;
    std::string folder;
    std::string midi;
    QByteArray midiBytes;
    bool bCancelSave = false;
    std::vector<std::string> asked, opened, choices, offered, messages, status;
    std::vector<std::unique_ptr<CMidiDoc>> docs;
    // The documents' views; they outlive the documents (which the destructor clears first).
    std::vector<std::unique_ptr<CFocusedView>> views;
    std::vector<std::string> focused;
};

// The choice dialog: the folder shown, the names in order with the first selected; OK gives
// the selected name, or none from an empty list.
TEST(ZippedMidiFileDialog, OffersTheNamesAndGivesTheChosenOne) {
    App();
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"a.mid", "b.kar", "c.vqs"}, std::vector<std::string>{}}) {
        COpenOneOfMultipleZippedMidiFilesDlg dialog(names);
        dialog.m_strFolder = "/tmp/tunes";
        std::string shownFolder;
        int nShown = -1;
        QTimer::singleShot(0, [&] {
            shownFolder = static_cast<QLineEdit*>(
                              dialog.GetDlgItem(COpenOneOfMultipleZippedMidiFilesDlg::IDC_FOLDER))
                              ->text()
                              .toStdString();
            auto* pList = static_cast<QListWidget*>(
                dialog.GetDlgItem(COpenOneOfMultipleZippedMidiFilesDlg::IDC_NAMES));
            nShown = pList->count();
            EXPECT_EQ(pList->currentRow(), names.empty() ? -1 : 0);
            if (!names.empty())
                pList->setCurrentRow(2);
            dialog.accept();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(shownFolder, "/tmp/tunes");
        EXPECT_EQ(nShown, static_cast<int>(names.size()));
        EXPECT_EQ(dialog.m_strChosen, names.empty() ? "" : "c.vqs");
    }
}

TEST(WebHistory, KeepsTheNewestHundredAddressesOnceInARow) {
    CWebHistory history;
    EXPECT_TRUE(history.Visit("http://a.example/0"));
    EXPECT_FALSE(history.Visit("http://a.example/0"));
    EXPECT_EQ(history.Entries().size(), 1u);
    for (int i = 1; i <= 100; ++i)
        EXPECT_TRUE(history.Visit("http://a.example/" + std::to_string(i)));
    // The 101st distinct address pushed the oldest out.
    EXPECT_EQ(history.Entries().size(), 100u);
    EXPECT_EQ(history.Entries().front(), "http://a.example/100");
    EXPECT_EQ(history.Entries().back(), "http://a.example/1");
    // An address seen before but not the newest comes again.
    EXPECT_TRUE(history.Visit("http://a.example/50"));
    EXPECT_EQ(history.Entries().back(), "http://a.example/2");
    const struct {
        const char* typed;
        const char* address;
    } cases[] = {
        {"www.example.org", "http://www.example.org"},
        {"HTTPS://x.example", "HTTPS://x.example"},
        {"ftp://f.example", "ftp://f.example"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
        {"httpx.example", "http://httpx.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompleteWebAddress(c.typed), c.address);
}

TEST(WebLinks, OnlyAddressesWithoutAQueryAreDownloadedByTheirEnding) {
    const struct {
        const char* address;
        WebLinkKind kind;
    } cases[] = {
        {"http://a.example/jig.mid", WebLinkKind::MidiFile},
        {"http://a.example/JIG.MID", WebLinkKind::MidiFile},
        {"http://a.example/song.Kar", WebLinkKind::MidiFile},
        {"http://a.example/score.vqs", WebLinkKind::MidiFile},
        {"http://a.example/riff.RMI", WebLinkKind::MidiFile},
        {"http://a.example/tunes.ZIP", WebLinkKind::ZipFile},
        {"http://a.example/get?file=jig.mid", WebLinkKind::Page},
        {"http://a.example/get?x=tunes.zip", WebLinkKind::Page},
        {"http://a.example/jig.midi", WebLinkKind::Page},
        {"http://a.example/index.html", WebLinkKind::Page},
        {"mid", WebLinkKind::Page},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyWebLink(c.address), c.kind) << c.address;
    EXPECT_EQ(SuggestedDownloadName("http://a.example/x/jig.mid"), "jig.mid");
    EXPECT_EQ(SuggestedDownloadName("http://a.example/" + std::string(300, 'n')).size(), 260u);
}

// A .mid link, a .MID link, a link with a query (which the web view hands over when its
// page answers with a file) and a zip holding one MIDI file all open as documents.
TEST_F(WebDownloadsTest, MidiLinksAndAZipWithOneMidiFileOpenAsDocuments) {
    server.m_answers["/songs/jig.mid"] = {200, midiBytes};
    server.m_answers["/SONGS/REEL.MID"] = {200, midiBytes};
    server.m_answers["/get.php?song=hornpipe.mid"] = {200, midiBytes};
    server.m_answers["/one.zip"] = {
        200, MakeZip(folders.Base() + "/one.zip",
                     {{"readme.txt", "not music"}, {"inner/waltz.mid", midi}})};
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/songs/jig.mid")));
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/SONGS/REEL.MID")));
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/get.php?song=hornpipe.mid")));
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/one.zip")));
    EXPECT_EQ(asked, (std::vector<std::string>{"jig.mid", "REEL.MID", "get.php?song=hornpipe.mid",
                                               "one.zip (zip)"}));
    EXPECT_EQ(opened, (std::vector<std::string>{folder + "/jig.mid", folder + "/REEL.MID",
                                                folder + "/get.php?song=hornpipe.mid",
                                                folder + "/waltz.mid"}));
    EXPECT_EQ(docs.size(), 4u);
    for (const auto& doc : docs)
        EXPECT_NE(doc->GetSong(), nullptr);
    EXPECT_EQ(ReadAll(folder + "/jig.mid"), midi);
    EXPECT_EQ(ReadAll(folder + "/waltz.mid"), midi);
    // The archive is gone once its file was opened; only the MIDI file came out of it.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"REEL.MID", "get.php?song=hornpipe.mid",
                                                       "jig.mid", "waltz.mid"}));
    EXPECT_TRUE(choices.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(server.m_agents, std::vector<std::string>(4, "Quillora"));
    EXPECT_EQ(status.front(), kDownloadingMidiFile);
    EXPECT_EQ(status.back(), "");
}

// The view of a downloaded song is asked to take the keyboard once the download is over;
// a file that opens nothing asks no view.
TEST_F(WebDownloadsTest, TheOpenedSongsViewIsAskedToTakeTheKeyboard) {
    server.m_answers["/jig.mid"] = {200, midiBytes};
    server.m_answers["/one.zip"] = {200, MakeZip(folders.Base() + "/one.zip", {{"reel.mid", midi}})};
    server.m_answers["/bad.mid"] = {200, "not a MIDI file"};
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/jig.mid")));
    // Asked by a posted message, not while the download still runs.
    EXPECT_TRUE(focused.empty());
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/one.zip")));
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/bad.mid")));
    QApplication::processEvents();
    EXPECT_EQ(focused, (std::vector<std::string>{folder + "/jig.mid", folder + "/reel.mid"}));
    EXPECT_EQ(opened, focused);
}

TEST_F(WebDownloadsTest, AZipWithTwoMidiFilesAsksWhichToOpen) {
    server.m_answers["/two.zip"] = {
        200, MakeZip(folders.Base() + "/two.zip", {{"a.mid", midi}, {"B.KAR", midi}})};
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/two.zip")));
    EXPECT_EQ(choices, std::vector<std::string>{folder});
    EXPECT_EQ(offered, (std::vector<std::string>{"a.mid", "B.KAR"}));
    EXPECT_EQ(opened, std::vector<std::string>{folder + "/B.KAR"});
    // Unpacking showed its progress, then cleared it.
    EXPECT_NE(std::find(status.begin(), status.end(), "Unzip 50 percent complete"), status.end());
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"B.KAR", "a.mid"}));
}

// Entries that lead outside the folder are not unpacked, whatever else the archive holds;
// a link in the folder is replaced, not written through.
TEST_F(WebDownloadsTest, ZipEntriesNeverWriteOutsideTheFolder) {
    const std::string outside = folders.Base() + "/evil.mid";
    const bool bAbsBefore = Exists("/abs.mid");
    const std::vector<std::pair<std::string, std::string>> evil = {
        {"../evil.mid", midi}, {"/abs.mid", midi}, {"..\\evil.mid", midi},
        {"ok/../../evil.mid", midi}, {"C:/evil.mid", midi}};
    server.m_answers["/evil.zip"] = {200, MakeZip(folders.Base() + "/evil.zip", evil)};
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/evil.zip")));
    EXPECT_FALSE(Exists(outside));
    EXPECT_EQ(Exists("/abs.mid"), bAbsBefore);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "These files of the zip file were not unpacked, because their names "
                           "lead outside the folder " + folder +
                               ": ../evil.mid, /abs.mid, ..\\evil.mid, ok/../../evil.mid, "
                               "C:/evil.mid");
    EXPECT_EQ(messages[1], "Unzip failed, perhaps because there were no MIDI files in the zip "
                           "file.  (Error 1)");
    // The failed archive stays where the user kept it; nothing else came out.
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"evil.zip"});

    // With a good entry beside them: that one opens (an answer counted as success), under
    // a name of its own beside a link of the same name, which is neither replaced nor
    // written through.
    messages.clear();
    std::filesystem::remove(folder + "/evil.zip");
    const std::string target = folders.Base() + "/precious.mid";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, folder + "/good.mid");
    auto mixed = evil;
    mixed.push_back({"deep/er/good.mid", midi});
    server.m_answers["/mixed.zip"] = {200, MakeZip(folders.Base() + "/mixed.zip", mixed)};
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/mixed.zip")));
    EXPECT_EQ(opened, std::vector<std::string>{folder + "/good (2).mid"});
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/good.mid"));
    EXPECT_EQ(ReadAll(folder + "/good (2).mid"), midi);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(Exists(outside));
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"good (2).mid", "good.mid"}));
    const UnzipResult direct = UnzipMidiFiles(folders.Base() + "/none.zip", folder);
    EXPECT_GE(direct.nResult, kUnzipCannotOpenBase);
}

// The user's own file of the same name stays as it is, and two entries of one name both
// come out: each under a name that nothing in the folder had.
TEST_F(WebDownloadsTest, AnArchiveNeverReplacesAFileItDidNotMake) {
    std::ofstream(folder + "/Minuet.mid") << "the user's own edited song";
    server.m_answers["/minuets.zip"] = {
        200, MakeZip(folders.Base() + "/minuets.zip",
                     {{"Minuet.mid", midi}, {"second/Minuet.mid", midi + "x"}})};
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/minuets.zip")));
    EXPECT_EQ(ReadAll(folder + "/Minuet.mid"), "the user's own edited song");
    EXPECT_EQ(offered, (std::vector<std::string>{"Minuet (2).mid", "Minuet (3).mid"}));
    EXPECT_EQ(ReadAll(folder + "/Minuet (2).mid"), midi);
    EXPECT_EQ(ReadAll(folder + "/Minuet (3).mid"), midi + "x");
    EXPECT_EQ(FolderFiles(),
              (std::vector<std::string>{"Minuet (2).mid", "Minuet (3).mid", "Minuet.mid"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// What an archive may write is bounded, with a message that says which bound it passed;
// nothing is written then. One over-long name is passed over, the other entries come out.
TEST_F(WebDownloadsTest, UnpackingStaysWithinItsLimitsAndPassesOverOneLongName) {
    const std::string zip = folders.Base() + "/limits.zip";
    auto write = [&zip](const QByteArray& bytes) {
        std::ofstream(zip, std::ios::binary).write(bytes.data(), bytes.size());
    };
    const std::string zeros(4 << 20, '\0');
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        UnzipLimits limits;
        std::string message;
    };
    UnzipLimits entryLimit;
    entryLimit.nLargestEntry = 1 << 20;
    UnzipLimits totalLimit;
    totalLimit.nLargestTotal = 6 << 20;
    UnzipLimits ratioLimit;
    ratioLimit.nRatioFloor = 1 << 20;
    UnzipLimits countLimit;
    countLimit.nMostEntries = 2;
    const Case cases[] = {
        {"an entry above the entry limit", {{"big.mid", zeros}}, entryLimit,
         "The zip file was not unpacked further: its file big.mid is larger than 1 MB, more "
         "than any MIDI file."},
        {"entries above the total", {{"a.mid", zeros}, {"b.mid", zeros}}, totalLimit,
         "The zip file was not unpacked further: its files together are larger than 6 MB."},
        {"entries far above the archive's size", {{"a.mid", zeros}}, ratioLimit,
         "The zip file was not unpacked further: its files together are larger than 1 MB."},
        {"more entries than allowed", {{"a.mid", midi}, {"b.mid", midi}, {"c.mid", midi}},
         countLimit, "The zip file was not unpacked: it holds 3 files, more than 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(MakeZip(zip, c.entries));
        const UnzipResult result = UnzipMidiFiles(zip, folder, nullptr, nullptr, c.limits);
        EXPECT_EQ(result.nResult, kUnzipTooLarge);
        EXPECT_EQ(result.limit, c.message);
        EXPECT_TRUE(result.files.empty());
        EXPECT_TRUE(FolderFiles().empty());
    }
    // Through the download: the message, and nothing opened.
    downloads.m_limits = entryLimit;
    server.m_answers["/bomb.zip"] = {200, MakeZip(zip, {{"big.mid", zeros}})};
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/bomb.zip")));
    EXPECT_EQ(messages, std::vector<std::string>{cases[0].message});
    EXPECT_TRUE(opened.empty());
    std::filesystem::remove(folder + "/bomb.zip");

    // A name longer than the folder allows.
    downloads.m_limits = UnzipLimits();
    messages.clear();
    const std::string longName = std::string(300, 'n') + ".mid";
    server.m_answers["/long.zip"] = {200, MakeZip(zip, {{longName, midi}, {"short.mid", midi}})};
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/long.zip")));
    EXPECT_EQ(opened, std::vector<std::string>{folder + "/short.mid"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "These files of the zip file were not unpacked, because their names "
                           "are too long for the folder " + folder + ": " + longName);
}

// The unpacking's progress dialog cancels it: nothing more is written and nothing opens.
TEST_F(WebDownloadsTest, CancelStopsTheUnpacking) {
    server.m_answers["/two.zip"] = {
        200, MakeZip(folders.Base() + "/two.zip", {{"a.mid", midi}, {"b.mid", midi}})};
    downloads.m_hooks.onUnzipStarted = [](QProgressDialog& progress) {
        auto* pCancel = progress.findChild<QPushButton*>();
        ASSERT_NE(pCancel, nullptr);
        pCancel->click();
    };
    EXPECT_TRUE(downloads.DownloadZipFile(server.Url("/two.zip")));
    EXPECT_EQ(messages, std::vector<std::string>{kUnzipCancelledText});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"two.zip"});
}

TEST_F(WebDownloadsTest, FailuresSayWhyAndKeepNothing) {
    // A missing page: the browser may go there itself.
    EXPECT_FALSE(downloads.DownloadMidiFile(server.Url("/missing.mid")));
    EXPECT_FALSE(downloads.DownloadZipFile(server.Url("/missing.zip")));
    EXPECT_EQ(messages, (std::vector<std::string>{kCannotOpenMidiFile, kCannotOpenZipFile}));
    EXPECT_TRUE(asked.empty());
    // Not a web address.
    EXPECT_FALSE(downloads.DownloadMidiFile("file:///etc/hosts.mid"));
    // A transfer cut short.
    messages.clear();
    server.m_answers["/cut.mid"] = {200, midiBytes, 40};
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/cut.mid")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The download of " + server.Url("/cut.mid") + " failed: ", 0), 0u)
        << messages[0];
    // The save dialog cancelled: handled, nothing written.
    messages.clear();
    server.m_answers["/jig.mid"] = {200, midiBytes};
    bCancelSave = true;
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/jig.mid")));
    bCancelSave = false;
    // A download cancelled while it runs.
    server.m_answers["/slow.mid"] = {200, midiBytes, -1, true};
    // A second link followed meanwhile is not taken up.
    BOOL bSecond = FALSE;
    downloads.m_hooks.onDownloadStarted = [this, &bSecond] {
        QTimer::singleShot(0, [this, &bSecond] {
            bSecond = downloads.DownloadMidiFile(server.Url("/jig.mid"));
        });
        QTimer::singleShot(50, [this] { downloads.Cancel(); });
    };
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/slow.mid")));
    EXPECT_TRUE(bSecond);
    EXPECT_EQ(messages, std::vector<std::string>{kDownloadRunning});
    messages.clear();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(FolderFiles().empty());
    // A file that is not MIDI: kept where the user saved it, and said so.
    server.m_answers["/text.mid"] = {200, "just text, no music"};
    downloads.m_hooks.onDownloadStarted = nullptr;
    downloads.m_hooks.openFailureReported = [] { return false; };
    downloads.m_hooks.lastErrorText = [] { return std::string("no header"); };
    EXPECT_TRUE(downloads.DownloadMidiFile(server.Url("/text.mid")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "File " + folder + "/text.mid was downloaded, but it is not a correctly "
                           "formatted MIDI file. Quillora therefore cannot convert this file to "
                           "music notation.\n\nno header");
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"text.mid"});
    EXPECT_LE(server.m_nRequests, 10);
}

// The save dialog of a download offers its kinds of file under the program's own name.
TEST(WebDownloadSaveDialog, TheFiltersNameTheProgramQuillora) {
    App();
    ShellTestFolders folders;
    CQLAppSettings settings;
    SetShellSettings(&settings);
    CWebDownloads downloads(nullptr);
    QStringList filters;
    QTimer::singleShot(0, [&filters] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                filters = dialog->nameFilters();
                dialog->reject();
            }
    });
    std::string path = "song.mid";
    EXPECT_FALSE(downloads.m_hooks.chooseSavePath(path, false));
    SetShellSettings(nullptr);
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], "MIDI (*.mid), (*.kar) or Quillora (.vqs) file (*.mid *.kar *.vqs)");
    EXPECT_EQ(filters[2], "Quillora file (*.vqs) (*.vqs)");
}

} // namespace
