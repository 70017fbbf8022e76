// The documents in the program: a MIDI file opened through the application, an edit
// undone and redone through the menu's commands, the score file saved and opened again;
// what the documents and the settings reach of the score view; the wait cursor.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/shell/documents/MidiDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/runtime/Engine.h"
#include "platform/ui/CommandRouter.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using QV::test::Bytes;
using QV::test::SameBytes;
using QV::test::SongBytes;

TEST(ProgramDocumentsTest, AMidiFileOpensAndItsEditsUndoAndRedoFromTheMenu) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    const std::string path =
        env.WriteFile("Waltz.mid", std::string(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>()));
    auto* doc = dynamic_cast<CMidiDoc*>(env.App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Waltz");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor went";
    QV::CSong* song = doc->GetSong();
    const Bytes opened = SongBytes(*song);

    song->BeginTransaction("Title", 0);
    song->SetTitle(song->GetRecordingManager(), "Edited");
    ASSERT_EQ(song->EndTransaction(0, TRUE), 1);
    const Bytes edited = SongBytes(*song);
    CCommandRouter& router = env.Frame().GetRouter();
    ASSERT_TRUE(router.Execute(ID_EDIT_UNDO_FIRST));
    EXPECT_TRUE(SameBytes(opened, SongBytes(*song)));

    // The document reaches its score view's score; a save as a MIDI file runs as an
    // internal command on it, which leaves the song, its history and the redo as they were.
    CScoreViewPages* pView = doc->GetFirstScoreView();
    auto* pScoreView = dynamic_cast<CQLView*>(pView);
    ASSERT_NE(pScoreView, nullptr);
    ASSERT_NE(pView->GetScore(), nullptr);
    EXPECT_EQ(pView->GetScore(), pScoreView->GetScore());
    EXPECT_EQ(pView->GetStaffArrangement(), pScoreView->GetStaffArrangement());
    const int nTransactions = doc->GetUndoManager().GetTransactionCount();
    ASSERT_TRUE(doc->OnSaveDocument(env.Base() + "/files/Waltz saved.mid"));
    EXPECT_TRUE(SameBytes(opened, SongBytes(*song)));
    EXPECT_EQ(nTransactions, doc->GetUndoManager().GetTransactionCount());
    ASSERT_TRUE(router.Execute(ID_EDIT_REDO_FIRST));
    EXPECT_TRUE(SameBytes(edited, SongBytes(*song)));

    const std::string scorePath = env.Base() + "/files/Waltz.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(scorePath));
    env.CloseAll();
    auto* reopened = dynamic_cast<CQLDoc*>(env.App().OpenDocumentFile(scorePath));
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(SameBytes(edited, SongBytes(*reopened->GetSong())));
    env.CloseAll();
}

// A score view that only keeps the auto-save timers it was given.
class CTimerRecordingView : public CView, public CScoreViewPages {
public:
    void GetPageStatus(int& nCurrent, int& nCount) const override {
        nCurrent = 0;
        nCount = 1;
    }
    int GetFirstPageNumber() const override { return 1; }
    void NextPage() override {}
    void PreviousPage() override {}
    void InvalidateScore(BOOL) override {}
    void SetAutoSaveTimer(int nMinutes, BOOL) override { timers.push_back(nMinutes); }
    std::vector<int> timers;
};

// The auto-save settings reach the active score view's timer: the frequency while auto-save
// is on, 0 when it goes off.
TEST(ProgramDocumentsTest, TheAutoSaveSettingsSetTheActiveViewsTimer) {
    AppTestEnv& env = AppTestEnv::Get();
    CTimerRecordingView view;
    env.Frame().SetForcedView(&view);
    CTunewrightApp& app = env.App();
    const BOOL bWasOn = app.m_bEnableAutoSave;
    const int nWas = app.GetAutoSaveFrequency();
    app.SetEnableAutoSave(TRUE);
    app.SetAutoSaveFrequency(7);
    view.timers.clear();
    app.SetEnableAutoSave(FALSE);
    app.SetEnableAutoSave(TRUE);
    app.SetAutoSaveFrequency(9);
    env.Frame().SetForcedView(nullptr);
    app.SetEnableAutoSave(bWasOn);
    app.SetAutoSaveFrequency(nWas);
    EXPECT_EQ(view.timers, (std::vector<int>{0, 7, 9}));
}

// Long work shows the wait cursor over every window of the program; the cursors nest.
TEST(ProgramDocumentsTest, TheWaitCursorCoversTheWindowsWhileItLives) {
    AppTestEnv::Get();
    {
        CWaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { CWaitCursor inner; }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the outer one stays";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ProgramDocumentsTest, AnExceptionOutOfAHandlerRollsTheActiveSongsCommandBack) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.App().OnFileNew();
    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    const Bytes before = SongBytes(*song);
    song->BeginTransaction("Broken", 0);
    song->SetTitle(song->GetRecordingManager(), "Half done");
    env.m_messages.clear();
    QV::ClearLastError();
    env.App().ProcessWndProcException(std::make_exception_ptr(std::runtime_error("lost")), nullptr,
                                      nullptr);
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    EXPECT_EQ(doc->GetUndoManager().GetDepth(), 0);
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_NE(env.m_messages[0].find("lost"), std::string::npos) << env.m_messages[0];
    env.CloseAll();
}

} // namespace

namespace {

TEST(ProgramDocumentsTest, AMidiFileWithoutNotesOpensEmptyAndSaysSo) {
    AppTestEnv& env = AppTestEnv::Get();
    // A header, and a track with one quarter note (middle C) after it.
    static const char kOneNote[] = "MThd\0\0\0\6\0\0\0\1\1\xE0"
                                   "MTrk\0\0\0\x0D\0\x90\x3C\x40\x83\x60\x80\x3C\0\0\xFF\x2F\0";
    struct Case {
        const char* name;
        std::string bytes;
        bool notes;
    } cases[] = {
        {"empty.mid", std::string(), false},
        {"header only.mid", std::string("MThd\0\0\0\6\0\0\0\0\1\xE0", 14), false},
        {"empty track.mid", AppTestEnv::TinyMidiFile(), false},
        {"one note.mid", std::string(kOneNote, sizeof kOneNote - 1), true},
    };
    for (const Case& c : cases) {
        env.CloseAll();
        env.m_messages.clear();
        const std::string path = env.WriteFile(c.name, c.bytes);
        ASSERT_NE(env.App().OpenDocumentFile(path), nullptr) << c.name;
        const std::string said = FormatFileMessage(kMidiFileWithoutNotesFormat, path);
        if (c.notes) {
            EXPECT_TRUE(env.m_messages.empty()) << c.name << ": " << env.m_messages.front();
        } else {
            ASSERT_EQ(env.m_messages.size(), 1u) << c.name;
            EXPECT_EQ(env.m_messages[0], said);
        }
    }
    env.CloseAll();
    env.m_messages.clear();
}

} // namespace
