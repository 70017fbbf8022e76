// The documents in the program: a MIDI file opened through the application, an edit
// undone and redone through the menu's commands, the score file saved and opened again;
// what the documents and the settings reach of the score view; the wait cursor.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/shell/documents/MidiDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/runtime/Engine.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/UiTypes.h"

#include "app/shell/documents/CustomFileDialog.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <iterator>
#include <vector>

namespace {

using QV::test::Bytes;
using QV::test::SameBytes;
using QV::test::SongBytes;

// Two snapshots serve the whole test: undo and the MIDI export must give the bytes as opened, redo
// and the reopened score file the bytes as edited.
TEST(ProgramDocumentsTest, AMidiFileOpensAndItsEditsUndoAndRedoFromTheMenu) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    // The test data is copied under a new name into the environment's folder, and the copy's name
    // without its extension is the title expected below.
    const std::string path =
        env.WriteFile("Waltz.mid", std::string(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>()));
    // The cast gives null both when the open fails and when the document is of another class, so
    // the one ASSERT covers both.
    auto* doc = dynamic_cast<CMidiDoc*>(env.App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Waltz");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor went";
    QV::CSong* song = doc->GetSong();
    const Bytes opened = SongBytes(*song);
    // Opened from a MIDI file, no staff is new to the part.
    POSITION pos = nullptr;
    QV::CStaffArrangement* pPart = song->GetStaffArrangement();
    ASSERT_NE(pPart, nullptr);
    for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
        EXPECT_FALSE(p->IsMarked());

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
    // Counted while the title edit is undone, so that the save runs with a redo still waiting.
    const int nTransactions = doc->GetUndoManager().GetTransactionCount();
    ASSERT_TRUE(doc->OnSaveDocument(env.Base() + "/files/Waltz saved.mid"));
    EXPECT_TRUE(SameBytes(opened, SongBytes(*song)));
    EXPECT_EQ(nTransactions, doc->GetUndoManager().GetTransactionCount());
    ASSERT_TRUE(router.Execute(ID_EDIT_REDO_FIRST));
    EXPECT_TRUE(SameBytes(edited, SongBytes(*song)));

    const std::string scorePath = env.Base() + "/files/Waltz.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(scorePath));
    // Closed first, so that the song compared below comes from the file on disk and not from the
    // document that wrote it.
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
    // Each call is kept in order, so the test also sees a call too many or one in the wrong place.
    void SetAutoSaveTimer(int nMinutes, BOOL) override { timers.push_back(nMinutes); }
    std::vector<int> timers;
};

// The auto-save settings reach the active score view's timer: the frequency while auto-save
// is on, 0 when it goes off.
TEST(ProgramDocumentsTest, TheAutoSaveSettingsSetTheActiveViewsTimer) {
    AppTestEnv& env = AppTestEnv::Get();
    CTimerRecordingView view;
    // The view lives on the stack, so the frame must let go of it before the test returns.
    env.Frame().SetForcedView(&view);
    CTunewrightApp& app = env.App();
    const BOOL bWasOn = app.m_bEnableAutoSave;
    const int nWas = app.GetAutoSaveFrequency();
    app.SetEnableAutoSave(TRUE);
    app.SetAutoSaveFrequency(7);
    // The two calls above set a known start, on with 7 minutes, and may already have reached the
    // view. What they left is dropped.
    view.timers.clear();
    // Off gives 0, on again gives the kept frequency 7, and the new frequency gives 9 at once
    // because auto-save is on.
    app.SetEnableAutoSave(FALSE);
    app.SetEnableAutoSave(TRUE);
    app.SetAutoSaveFrequency(9);
    // Released before the earlier settings go back, or the restoring calls would add to the list
    // compared below.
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
        // Qt keeps override cursors on a stack: the inner object's end takes off one level and
        // leaves the outer cursor in force.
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
    // No EndTransaction follows, which leaves the song as a handler that threw halfway would leave
    // it.
    song->BeginTransaction("Broken", 0);
    song->SetTitle(song->GetRecordingManager(), "Half done");
    env.m_messages.clear();
    // An engine error still set from earlier could be reported in place of the exception's text,
    // so it is cleared.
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
            // GoogleTest evaluates the streamed text only when the check fails, so front() is not
            // called on an empty list.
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

namespace {

// The note-on ticks of a Standard MIDI File, all tracks together, and its ticks per quarter.
struct SmfNotes {
    // Stays 0, with no ticks, when the file is too short or does not begin with "MThd".
    int nDivision = 0;
    // Sorted, with one entry for each note-on, so a chord of three notes gives the same tick three
    // times.
    std::vector<long> ticks;
};

// A small reader of its own checks the saved files without the program's MIDI code. It walks the
// chunks and adds up the deltas in each track.
SmfNotes ReadSmfNotes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SmfNotes notes;
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    // Numbers are big-endian. The index is not checked here, so callers first make sure that the
    // bytes exist.
    auto u32 = [&](size_t i) {
        return (static_cast<size_t>(u8(i)) << 24) | (u8(i + 1) << 16) | (u8(i + 2) << 8) | u8(i + 3);
    };
    if (b.size() < 14 || b.compare(0, 4, "MThd") != 0)
        return notes;
    notes.nDivision = (u8(12) << 8) | u8(13);
    // The header's length field is used instead of a fixed 14: a length of 6 gives 8 + 6 = 14, and
    // a longer header is stepped over whole.
    size_t at = 8 + u32(4);
    while (at + 8 <= b.size()) {
        // The chunk's end is cut to the file's size, so a length field that claims too much does
        // not lead the loop past the data.
        const size_t end = std::min(b.size(), at + 8 + u32(at + 4));
        const bool bTrack = b.compare(at, 4, "MTrk") == 0;
        size_t i = at + 8;
        long tick = 0;
        int status = 0;
        // Reads a variable-length number, seven bits a byte, the high bit meaning that more
        // follow. Bytes 0x83 0x60 give 3 * 128 + 96 = 480.
        auto var = [&] {
            long v = 0;
            while (i < end) {
                const int c = u8(i++);
                v = (v << 7) | (c & 0x7F);
                if ((c & 0x80) == 0)
                    break;
            }
            return v;
        };
        while (bTrack && i < end) {
            tick += var();
            if (i >= end)
                break;
            // A byte below 0x80 here is already data: running status, so the channel message
            // repeats the status kept from before.
            if (u8(i) & 0x80)
                status = u8(i++);
            if (status == 0xFF) {
                ++i; // type
                const long n = var();
                i += static_cast<size_t>(n);
            } else if (status == 0xF0 || status == 0xF7) {
                const long n = var();
                i += static_cast<size_t>(n);
            } else {
                const int kind = status & 0xF0;
                const int d1 = i < end ? u8(i) : 0;
                const int d2 = i + 1 < end ? u8(i + 1) : 0;
                // Program change and channel pressure carry one data byte, the other channel
                // messages two.
                i += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                (void)d1;
                // A note-on with velocity 0 is a release in MIDI and is not counted.
                if (kind == 0x90 && d2 > 0)
                    notes.ticks.push_back(tick);
            }
        }
        at = end;
    }
    // Each track counts from tick 0, so the ticks of several tracks are out of order until sorted.
    // The last-note comparison needs back() to be the latest.
    std::sort(notes.ticks.begin(), notes.ticks.end());
    return notes;
}

// Save As through the program's dialog, its two boxes ticked as given.
void SaveAsThroughTheDialog(CMainFrame& frame, const std::string& path, bool bQuantize,
                            bool bRepeats) {
    // Queued before the command, because Execute does not return until the modal dialog closes;
    // the dialog's own event loop runs the lambda. The captures are copies.
    QTimer::singleShot(0, [=] {
        auto* dialog = dynamic_cast<CCustomFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // click() toggles, so this counts on both boxes being unticked when the dialog opens.
        if (bQuantize)
            dialog->QuantizeBox()->click();
        if (bRepeats)
            dialog->RepeatsBox()->click();
        dialog->selectFile(QString::fromStdString(path));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(frame.GetRouter().Execute(ID_FILE_SAVE_AS));
}

// File > Open of a MIDI file whose score is open already: its window comes to the front
// and the status bar says so; no second window opens.
TEST(ProgramDocumentsTest, OpeningAMidiFileWhoseScoreIsOpenShowsItsWindowAndSaysSo) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    const std::string path =
        env.WriteFile("Twice.mid", std::string(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>()));
    CDocument* first = env.App().OpenDocumentFile(path);
    ASSERT_NE(first, nullptr);
    // Counted after the first open, so that an equal count after the command means no document was
    // added.
    const int nOpen = env.App().GetDocManager()->GetOpenDocumentCount();
    env.m_messages.clear();
    QTimer::singleShot(0, [=] {
        auto* dialog = dynamic_cast<CCustomFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_OPEN));
    EXPECT_EQ(nOpen, env.App().GetDocManager()->GetOpenDocumentCount());
    EXPECT_EQ("Twice.mid is already open: its window is shown.",
              env.Frame().GetStatusBar()->GetCurrentText());
    EXPECT_TRUE(env.m_messages.empty());
    env.CloseAll();
}

TEST(ProgramDocumentsTest, SaveAsMidiQuantisesAndWritesOutTheRepeatsWhenTicked) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    const std::string path =
        env.WriteFile("Repeated.mid", std::string(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()));
    auto* doc = dynamic_cast<CQLDoc*>(env.App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    QV::CConductor* conductor = song->GetConductor();
    // The repeat covers measures 2 and 3 and the test needs the start of measure 4, with music
    // left after it.
    ASSERT_GE(conductor->GetMeasureCount(), 6);
    // Measures 2 and 3 are played twice.
    conductor->SetStartRepeat(2, true, true);
    conductor->SetEndRepeat(3, true, true);
    const Bytes before = SongBytes(*song);
    const int nHistory = doc->GetUndoManager().GetTransactionCount();

    struct Case {
        const char* name;
        bool bQuantize, bRepeats;
    } const cases[] = {
        {"plain.mid", false, false},
        {"quantized.mid", true, false},
        {"repeats.mid", false, true},
        {"both.mid", true, true},
    };
    // The files are compared after the loop, since each check sets one kind of save against
    // another.
    std::map<std::string, SmfNotes> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = env.Base() + "/files/" + c.name;
        // Read anew for each case, because a save without written-out repeats may give the
        // document the new file's name.
        const std::string docPath = doc->GetPathName();
        SaveAsThroughTheDialog(env.Frame(), out, c.bQuantize, c.bRepeats);
        files[c.name] = ReadSmfNotes(out);
        ASSERT_FALSE(files[c.name].ticks.empty());
        // The document's song and its history stay; with a written-out copy saved, its name
        // too.
        EXPECT_EQ(doc->GetSong(), song);
        EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
        EXPECT_EQ(nHistory, doc->GetUndoManager().GetTransactionCount());
        if (c.bRepeats) {
            EXPECT_EQ(doc->GetPathName(), docPath);
        }
    }
    const SmfNotes& plain = files["plain.mid"];
    ASSERT_EQ(plain.nDivision, 480);
    const long m2 = conductor->GetAbsoluteTicks(QV::CLocation(2, 0));
    const long m4 = conductor->GetAbsoluteTicks(QV::CLocation(4, 0));
    // The span is half-open: a note on the first tick of measure 4 is not repeated.
    const auto inRepeat = std::count_if(plain.ticks.begin(), plain.ticks.end(),
                                        [&](long t) { return t >= m2 && t < m4; });
    ASSERT_GT(inRepeat, 0);
    // At 480 ticks a quarter, 15 ticks are a thirty-second part of one: onset 495 is on the grid,
    // 500 is not.
    auto offGrid = [](const SmfNotes& f) {
        return std::count_if(f.ticks.begin(), f.ticks.end(), [](long t) { return t % 15 != 0; });
    };
    // Without this the checks for the quantized files could pass though nothing had been moved.
    EXPECT_GT(offGrid(plain), 0) << "the performance is not on the notation's grid";
    for (const char* name : {"quantized.mid", "both.mid"})
        EXPECT_EQ(offGrid(files[name]), 0) << name;
    // Quantising moves notes but neither adds nor drops them.
    EXPECT_EQ(files["quantized.mid"].ticks.size(), plain.ticks.size());
    for (const char* name : {"repeats.mid", "both.mid"}) {
        // Each onset in measures 2 and 3 is written twice, so the file grows by exactly inRepeat
        // notes.
        EXPECT_EQ(files[name].ticks.size(), plain.ticks.size() + static_cast<size_t>(inRepeat))
            << name;
    }
    // Played as written, the song ends two measures later.
    EXPECT_EQ(files["both.mid"].ticks.back() - files["quantized.mid"].ticks.back(), m4 - m2);
    env.CloseAll();
}

TEST(ProgramDocumentsTest, ASaveWhoseRepeatsGoPastTheSongsLimitForThemTellsTheUser) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    const std::string path =
        env.WriteFile("Long.mid", std::string(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()));
    auto* doc = dynamic_cast<CQLDoc*>(env.App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    QV::CConductor* conductor = song->GetConductor();
    const int nOld = conductor->GetMeasureCount();
    ASSERT_GE(nOld, 6);
    // Measures 2 and 3 are played twice, and so would be the two measures just past the
    // limit of a song of that length. The view lays out the measures it had.
    song->SetViewRangeLastMeasure(nullptr, nOld - 2);
    // One more than the limit, counted from 0. With a limit of 100, nPast would be index 101, and
    // the message below would name it as measure 102.
    const int nPast = QV::kBranchSpecialTarget + 1;
    // Brings the song to nPast + 4 measures, so two measures remain after the second repeat, which
    // ends at nPast + 1.
    conductor->AppendMeasures(nullptr, nPast + 4 - nOld, nullptr);
    const int nCount = conductor->GetMeasureCount();
    POSITION pos = nullptr;
    for (QV::CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = song->GetTrackList()->GetNextTrack(pos)) {
        p->GetMeasure(nCount - 1, nullptr, true);
    }
    conductor->SetStartRepeat(2, true, false);
    conductor->SetEndRepeat(3, true, false);
    conductor->SetStartRepeat(nPast, true, false);
    conductor->SetEndRepeat(nPast + 1, true, true);
    // Taken after the repeats and added measures are in place, since this is the song the save
    // must leave alone.
    const Bytes before = SongBytes(*song);
    env.m_messages.clear();
    const std::string out = env.Base() + "/files/long repeats.mid";
    SaveAsThroughTheDialog(env.Frame(), out, false, true);
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_EQ(env.m_messages.front(),
              "Quillora wrote out the repeats only up to the repeat or jump to measure " +
                  std::to_string(nPast + 1) + ": a repeat or jump can go to one of the first " +
                  std::to_string(QV::kBranchSpecialTarget) +
                  " measures of a song only. The measures after it are saved once, in order.");
    // The file is saved, with the notes of the repeat that is written out; the song stays.
    const SmfNotes saved = ReadSmfNotes(out);
    EXPECT_FALSE(saved.ticks.empty());
    EXPECT_EQ(doc->GetSong(), song);
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    env.CloseAll();
}

} // namespace
