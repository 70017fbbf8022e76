// Auto-save in the program: each new song its own backup, a view that goes leaves the
// queue, and the frequency dialog's range.
#include "tests/app/shell/autosave/BackupFiles.h"
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/autosave/AutoSave.h"
#include "app/shell/autosave/AutoSaveFreqDlg.h"
#include "app/shell/documents/QLDoc.h"
#include "app/view/QLView.h"
#include "engine/song/Song.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

CQLView* ScoreViewOf(CDocument* doc) {
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<CQLView*>(v))
            return view;
    return nullptr;
}

} // namespace

TEST(ProgramAutoSaveTest, TwoUnsavedNewSongsGetTwoBackups) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CTunewrightApp& app = env.App();
    std::string folder;
    app.GetRecoverFolder(folder);
    fs::remove_all(folder);
    std::vector<CDocument*> docs;
    for (int i = 0; i < 2; ++i) {
        app.OnFileNew();
        docs.push_back(env.Frame().GetActiveDocument());
        ASSERT_NE(docs.back(), nullptr);
    }
    ASSERT_NE(docs[0], docs[1]);
    for (CDocument* doc : docs) {
        QV::CSong* song = dynamic_cast<CQLDoc*>(doc)->GetSong();
        song->SetModified(true);
        app.QueueAutoSave(ScoreViewOf(doc));
        EXPECT_TRUE(app.RunQueuedAutoSave());
        EXPECT_FALSE(song->IsModifiedSinceAutoSave());
    }
    app.GetAutoSave().WaitForWorker();
    const std::vector<fs::path> backups = Backups(folder);
    ASSERT_EQ(backups.size(), 2u);
    for (size_t i = 0; i < backups.size(); ++i) {
        std::unique_ptr<QV::CSong> loaded(
            QV::CSong::LoadFromFile(backups[i].string(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_NE(loaded, nullptr) << backups[i];
    }
    // A view that goes leaves the queue.
    CQLView* view = ScoreViewOf(docs[0]);
    app.QueueAutoSave(view);
    env.CloseAll();
    EXPECT_FALSE(app.GetAutoSave().IsQueued(view));
}

// A song opened by the program and edited is backed up by its view's own timer, at the
// frequency of the settings (its minutes made short here), with no request made by hand.
TEST(ProgramAutoSaveTest, AnOpenedSongThatIsEditedIsBackedUpByItsViewsTimer) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CTunewrightApp& app = env.App();
    std::string folder;
    app.GetRecoverFolder(folder);
    fs::remove_all(folder);
    ASSERT_TRUE(app.IsAutoSaveEnabled());
    ASSERT_EQ(app.GetAutoSaveFrequency(), 10);
    const UINT savedMinute = CQLView::s_nAutoSaveMinuteMs;
    CQLView::s_nAutoSaveMinuteMs = 10; // ten minutes are a tenth of a second
    auto* doc = dynamic_cast<CQLDoc*>(
        app.OpenDocumentFile(env.WriteFile("Timed.mid", AppTestEnv::TinyMidiFile())));
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    song->BeginTransaction("Edit the copyright", 0);
    song->SetCopyright(song->GetRecordingManager(), "Backed up by the timer");
    song->EndTransaction(0, TRUE);
    ASSERT_TRUE(song->IsModifiedSinceAutoSave());
    // The event loop runs the timer, the idle pass serves its request.
    QElapsedTimer waited;
    waited.start();
    while (song->IsModifiedSinceAutoSave() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        app.OnIdle(0);
    }
    EXPECT_FALSE(song->IsModifiedSinceAutoSave()) << "no backup was asked for";
    app.GetAutoSave().WaitForWorker();
    const std::vector<fs::path> backups = Backups(folder);
    ASSERT_EQ(backups.size(), 1u);
    std::unique_ptr<QV::CSong> loaded(
        QV::CSong::LoadFromFile(backups[0].string(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCopyright(), "Backed up by the timer");
    env.CloseAll();
    CQLView::s_nAutoSaveMinuteMs = savedMinute;
}

// The start after a run that never ended names the Recover folder when it holds backups.
TEST(ProgramAutoSaveTest, TheStartAfterAnUncleanEndNamesTheRecoverFolderWithBackups) {
    AppTestEnv& env = AppTestEnv::Get();
    CTunewrightApp& app = env.App();
    std::string folder;
    app.GetRecoverFolder(folder);
    fs::remove_all(folder);
    // This test process's own start left its mark: a second start finds it.
    EXPECT_TRUE(app.MarkRunning());
    env.m_messages.clear();
    app.TellOfLastCrash(TRUE); // no backups: nothing to say
    EXPECT_TRUE(env.m_messages.empty());
    fs::create_directories(folder);
    std::ofstream(folder + "/Song-1-Recover.vqs") << "backup";
    app.TellOfLastCrash(FALSE); // a clean end says nothing of them
    EXPECT_TRUE(env.m_messages.empty());
    app.TellOfLastCrash(TRUE);
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_EQ(env.m_messages[0],
              "Quillora ended unexpectedly the last time it ran. Auto-saved backups of songs are "
              "in the folder " +
                  folder + "; \"Recover auto-saved file...\" in the File menu opens one.");
    fs::remove_all(folder);
}

TEST(ProgramAutoSaveTest, TheFrequencyDialogRefusesMinutesOutsideOneToThirty) {
    AppTestEnv& env = AppTestEnv::Get();
    struct Case {
        const char* minutes;
        bool accepted;
    } cases[] = {{"0", false}, {"31", false}, {"1", true}, {"30", true}, {"x", false}};
    for (const Case& c : cases) {
        env.m_messages.clear();
        CAutoSaveFreqDlg dialog;
        dialog.m_nMinutes = 10;
        dialog.m_bEnabled = TRUE;
        QTimer::singleShot(0, &dialog, [&dialog, &c] {
            dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CAutoSaveFreqDlg::IDC_MINUTES))->setText(c.minutes);
            dialog.accept();
            if (dialog.isVisible())
                dialog.reject();
        });
        EXPECT_EQ(dialog.DoModal() == IDOK, c.accepted) << c.minutes;
        EXPECT_EQ(env.m_messages.size(), c.accepted ? 0u : 1u) << c.minutes;
        if (c.accepted) {
            EXPECT_EQ(dialog.m_nMinutes, std::atoi(c.minutes));
        }
    }
}
