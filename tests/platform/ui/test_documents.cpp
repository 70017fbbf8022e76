// Document templates and the manager: untitled names, one document per path, the frames
// closing with their documents, and the recent-file list.
#include "UiTestApp.h"

#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Opening succeeds exactly when the file exists; the content is never read. A missing path is
// therefore enough to test a failed opening.
class CFileDoc : public CDocument {
public:
    BOOL OnOpenDocument(const std::string& path) override {
        return std::filesystem::exists(path) ? TRUE : FALSE;
    }
};

// Sets up a frame, a manager with two templates and a directory for files. The templates differ in
// their resource ids, 129 and 130, and in their extensions, which is how a test can tell which one
// was picked for a path.
struct DocWorld {
    DocWorld() {
        TestApp();
        frame = new CMDIFrameWnd;
        TestApp().m_pMainWnd = frame;
        manager = std::make_unique<CDocManager>();
        manager->AddDocTemplate(new CMultiDocTemplate(
            129, "\nSong\nSong\nSong File\n.vqs\n\n", [] { return new CFileDoc; },
            [] { return new CMDIChildWnd; }, [] { return new CView; }));
        manager->AddDocTemplate(new CMultiDocTemplate(
            130, "\nMidi\nMidi\nMidi File\n.mid\n\n", [] { return new CFileDoc; },
            [] { return new CMDIChildWnd; }, [] { return new CView; }));
        // The process id in the name keeps test programs that run at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              ("quillora_ui_docs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~DocWorld() {
        // The manager goes while the frame still exists, then the application drops its pointer
        // before the frame is deleted. Deferred deletions are sent by hand because no event loop
        // is running, and the files are removed last.
        manager.reset();
        TestApp().m_pMainWnd = nullptr;
        delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::filesystem::remove_all(dir);
    }
    std::string MakeFile(const std::string& name) {
        std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk when its path is returned.
        std::ofstream(path) << "x";
        return path;
    }
    CMDIFrameWnd* frame;
    std::unique_ptr<CDocManager> manager;
    std::filesystem::path dir;
};

} // namespace

TEST(DocumentTest, NewDocumentsAreNamedByTheirTemplateAndCounted) {
    DocWorld world;
    // The song template was added first, so it is at the front of the list.
    CDocTemplate* songs = world.manager->GetTemplates().front();
    CDocument* first = songs->OpenDocumentFile(nullptr);
    CDocument* second = songs->OpenDocumentFile(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // An untitled document is named by the template's "Song" and a running number, which starts at
    // 1.
    EXPECT_EQ(first->GetTitle(), "Song1");
    EXPECT_EQ(second->GetTitle(), "Song2");
    EXPECT_EQ(world.frame->GetChildFrames().size(), 2u);
    EXPECT_EQ(world.frame->GetActiveDocument(), second);
    // Closing the window closes its document.
    second->GetViews().front()->GetParentFrame()->DestroyWindow();
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);
    EXPECT_EQ(world.frame->GetChildFrames().size(), 1u);
}

TEST(DocumentTest, AFileAlreadyOpenIsActivatedNotOpenedTwice) {
    DocWorld world;
    std::string a = world.MakeFile("a.mid");
    std::string b = world.MakeFile("b.vqs");
    CDocument* docA = world.manager->OpenDocumentFile(a);
    CDocument* docB = world.manager->OpenDocumentFile(b);
    ASSERT_NE(docA, nullptr);
    ASSERT_NE(docB, nullptr);
    EXPECT_EQ(docA->GetDocTemplate()->GetResourceId(), 130u); // by extension
    EXPECT_EQ(docB->GetDocTemplate()->GetResourceId(), 129u);
    EXPECT_EQ(docA->GetTitle(), "a.mid");
    EXPECT_EQ(world.frame->GetActiveDocument(), docB);

    // The same pointer comes back and the count stays at two, but the active document changes from
    // b.vqs to a.mid.
    EXPECT_EQ(world.manager->OpenDocumentFile(a), docA);
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 2);
    EXPECT_EQ(world.frame->GetActiveDocument(), docA);

    // A file that cannot be opened leaves no document and no window.
    EXPECT_EQ(world.manager->OpenDocumentFile((world.dir / "missing.mid").string()), nullptr);
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 2);
    EXPECT_EQ(world.frame->GetChildFrames().size(), 2u);
}

TEST(DocumentTest, TheRecentFileListKeepsNineNewestFirstAndDropsFilesThatFailToOpen) {
    DocWorld world;
    CTestWinApp& app = TestApp();
    // The profile belongs to the shared application, so entries that other tests left behind have
    // to go first.
    app.m_profile.clear();
    app.m_profile["Recent File List/File1"] = "/old/one.mid";
    app.m_profile["Recent File List/File2"] = "/OLD/ONE.MID"; // the same file
    app.LoadStdProfileSettings(9);
    CRecentFileList* list = app.GetRecentFileList();
    ASSERT_NE(list, nullptr);
    // The two stored paths differ only in case and count as one file, so one entry remains.
    EXPECT_EQ(list->GetCount(), 1);
    for (int i = 1; i <= 10; ++i)
        list->Add("/songs/s" + std::to_string(i) + ".mid");
    // After the loop the list holds s10 down to s2, since nine is the limit and the older entries
    // were pushed out. This path matches s5 without regard to case, so that entry moves to the
    // front with the new spelling, and the count stays at nine.
    list->Add("/SONGS/S5.MID");
    EXPECT_EQ(list->GetCount(), 9);
    EXPECT_EQ((*list)[0], "/SONGS/S5.MID");
    EXPECT_EQ((*list)[1], "/songs/s10.mid");
    app.SaveStdProfileSettings();
    // Stored names count from 1 while the list counts from 0, so File1 is entry 0 and File9 is
    // entry 8.
    EXPECT_EQ(app.m_profile["Recent File List/File1"], "/SONGS/S5.MID");
    EXPECT_EQ(app.m_profile["Recent File List/File9"], "/songs/s2.mid"); // s1 fell off

    // Opening an entry that no longer exists removes it.
    CDocManager* saved = app.GetDocManager();
    (void)saved;
    std::string good = world.MakeFile("good.mid");
    list->Add(good);
    list->Add((world.dir / "gone.mid").string());
    // Lends the manager for the rest of the test. It is declared after the world and so destroyed
    // before it, which clears the application's pointer while the manager still exists.
    struct Swap {
        // The application opens through its own manager: lend it the world's.
        explicit Swap(CTestWinApp& a, CDocManager* m) : app(a) { app.SetDocManagerForTest(m); }
        ~Swap() { app.SetDocManagerForTest(nullptr); }
        CTestWinApp& app;
    } swap(app, world.manager.get());
    // The first entry is gone.mid, which fails to open and is dropped, taking the list from nine
    // to eight. The call still returns true: the command was handled, even though no document came
    // of it.
    EXPECT_TRUE(app.OnOpenRecentFile(ID_FILE_MRU_FILE1));
    EXPECT_EQ(list->GetCount(), 8);
    EXPECT_EQ((*list)[0], good);
    // The same command id now stands for good.mid, which moved up to the first place, so one
    // document opens.
    EXPECT_TRUE(app.OnOpenRecentFile(ID_FILE_MRU_FILE1));
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);
}

namespace {

// A file whose opening throws, as an engine error in a document's loading or first layout.
class CThrowingDoc : public CDocument {
public:
    BOOL OnOpenDocument(const std::string&) override {
        throw std::runtime_error("Opening failed on purpose.");
    }
};

} // namespace

// The command line's file opens before the event loop runs, outside every handler: an
// exception its opening lets out is reported as a handler's would be, no document or window
// of it stays, and the program starts (with a file given to print: nothing to print).
TEST(DocumentTest, AnExceptionOpeningTheCommandLinesFileIsReportedAndTheProgramStarts) {
    DocWorld world;
    // The added template claims the .bad extension, so opening song.bad creates the document that
    // throws.
    world.manager->AddDocTemplate(new CMultiDocTemplate(
        131, "\nBad\nBad\nBad File\n.bad\n\n", [] { return new CThrowingDoc; },
        [] { return new CMDIChildWnd; }, [] { return new CView; }));
    const std::string bad = world.MakeFile("song.bad");
    CTestWinApp& app = TestApp();
    struct Swap {
        explicit Swap(CTestWinApp& a, CDocManager* m) : app(a) { app.SetDocManagerForTest(m); }
        ~Swap() { app.SetDocManagerForTest(nullptr); }
        CTestWinApp& app;
    } swap(app, world.manager.get());
    // Opening and printing from the command line are both run, as each has to survive the
    // exception.
    for (int nCommand : {CCommandLineInfo::FileOpen, CCommandLineInfo::FilePrint}) {
        SCOPED_TRACE(nCommand);
        app.m_messages.clear();
        // The shared application keeps counting from test to test, so the check compares with the
        // value before the call.
        const int nExceptions = app.m_nExceptions;
        CCommandLineInfo info;
        info.m_nShellCommand = nCommand;
        info.m_strFileName = bad;
        // Starts as TRUE, so the FALSE checked below must come from the call itself.
        BOOL bDone = TRUE;
        EXPECT_NO_THROW(bDone = app.ProcessShellCommand(info));
        EXPECT_FALSE(bDone);
        EXPECT_EQ(nExceptions + 1, app.m_nExceptions);
        // The exception's own text must be among the messages shown; others may stand beside it.
        EXPECT_NE(app.m_messages.end(), std::find(app.m_messages.begin(), app.m_messages.end(),
                                                  "Opening failed on purpose."));
        // Windows given up during the failed opening may be waiting for deletion; they have to be
        // gone before the counts below are taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(0, world.manager->GetOpenDocumentCount());
        EXPECT_TRUE(world.frame->GetChildFrames().empty());
    }
    // The application outlives this test, so unattended mode is left off for the tests that
    // follow.
    app.SetUnattended(false);
}
