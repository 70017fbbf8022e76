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
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>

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
