// Recording and step-time entry through the program's frame, with the test input playing a
// MIDI file into the program as a keyboard would (QUILLORA_TEST_MIDI_INPUT, set before the
// program starts, as a user would set it). The frame is made with the hooks the program's
// main installs for recording, its tools and its MIDI setup; the clock is the real one, so
// the notes arrive while the take runs, after the count-in.
#include "tests/app/shell/AppTestEnv.h"

#include "SongBytes.h"
#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/midisetup/MidiSetupWindows.h"
#include "app/midisetup/PracticeDlg.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/settings/AppSettings.h"
#include "app/shell/services/ShellContext.h"
#include "app/tools/FrameTools.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "app/view/TunewrightView.h"
#include "engine/midi/Midisys.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/TestMidiInput.h"
#include "platform/ui/CommandRouter.h"
#include "Undo/src/Undotrns.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using QV::test::Bytes;
using QV::test::SameBytes;
using QV::test::SongBytes;

// The keyboard's part, at 120 beats a minute: after a measure of rest (the count-in), C4,
// D4, E4 and F4 as quarter notes and G4 as a half note, each released a little early.
constexpr int kLeadInMs = 2150;
const std::vector<std::pair<int, int>> kPlayed = {{0, 60}, {480, 62}, {960, 64}, {1440, 65}, {1920, 67}};

std::string KeyboardFile() {
    std::string track;
    auto variable = [&track](std::uint32_t n) {
        std::string bytes(1, static_cast<char>(n & 0x7F));
        while ((n >>= 7) != 0)
            bytes.insert(bytes.begin(), static_cast<char>(0x80 | (n & 0x7F)));
        track += bytes;
    };
    // 1 tick = 1 ms at 480 ticks a quarter and 480000 microseconds a quarter.
    track += std::string("\0\xFF\x51\x03\x07\x53\x00", 7);
    int nNow = 0;
    for (std::size_t i = 0; i < kPlayed.size(); ++i) {
        const int nOn = kLeadInMs + static_cast<int>(i) * 500;
        const int nOff = nOn + (i + 1 == kPlayed.size() ? 900 : 420);
        variable(static_cast<std::uint32_t>(nOn - nNow));
        track += static_cast<char>(0x90);
        track += static_cast<char>(kPlayed[i].second);
        track += static_cast<char>(0x60);
        variable(static_cast<std::uint32_t>(nOff - nOn));
        track += static_cast<char>(0x80);
        track += static_cast<char>(kPlayed[i].second);
        track += static_cast<char>(0x40);
        nNow = nOff;
    }
    track += std::string("\0\xFF\x2F\0", 4);
    std::string file("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk", 18);
    for (int shift : {24, 16, 8, 0})
        file += static_cast<char>((track.size() >> shift) & 0xFF);
    return file + track;
}

// How long the keyboard plays, from its start, with a margin.
constexpr int kPlayingMs = kLeadInMs + 4 * 500 + 900 + 400;

// The program's frame with the test input, as the program makes it.
AppTestEnv& Env() {
    static const bool bReady = [] {
        const std::string path = ::testing::TempDir() + "quillora_keyboard.mid";
        std::ofstream(path, std::ios::binary) << KeyboardFile();
        ::setenv(kTestMidiInputVariable, path.c_str(), 1);
        InstallTools();
        InstallRecordInputWindow();
        InstallMidiSetupWindows();
        InstallPracticeSetup();
        return true;
    }();
    (void)bReady;
    return AppTestEnv::Get();
}

std::vector<std::pair<int, int>> NotesOf(QV::CTrack* pTrack) {
    std::vector<std::pair<int, int>> notes;
    for (QV::CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            notes.emplace_back(p->GetTime(), static_cast<QV::CEventNoteOn*>(p)->GetPitch());
    return notes;
}

// The notes as they were played: the keyboard keeps its own time, which starts when the
// program starts its input, so the take is shifted by the time from there to the first beat
// the program played; the notes keep their pitches and their time apart.
void ExpectAsPlayed(const std::vector<std::pair<int, int>>& notes,
                    const std::vector<std::pair<int, int>>& played) {
    ASSERT_EQ(notes.size(), played.size());
    const int nShift = notes[0].first - played[0].first;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].second, played[i].second) << i;
        EXPECT_NEAR(notes[i].first - nShift, played[i].first, 12) << i;
    }
}

// The boxes of arriving notes: a pink fill in a red outline.
int BoxPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += c == qRgb(0xFF, 0xC0, 0xC0) || c == qRgb(0xFF, 0, 0) ? 1 : 0;
        }
    return n;
}

class RecordingRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.CloseAll();
        env.m_messages.clear();
        CQLView::s_playbackMessageBox = [this](const std::string& text) { messages.push_back(text); };
        env.Frame().show();
        env.Frame().resize(1100, 800);
        env.Frame().activateWindow();
        QApplication::processEvents();
        env.App().OnFileNew();
        doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveScoreDoc());
        view = dynamic_cast<CTunewrightView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(view, nullptr);
        song = doc->GetSong();
        POSITION pos = nullptr;
        staff = song->GetFirstTrackPosition(pos, true);
        ASSERT_NE(staff, nullptr);
        // 120 beats a minute; a measure of count-in before a take, none before playback.
        QV::CConductor* pConductor = song->GetConductor();
        pConductor->SetTempoRange(nullptr, 500000, 0, pConductor->GetTotalTicks(), 0);
        song->GetPickupBeatsOptions()->SetOptions(nullptr, 1, 0, 0, 1, 0, 1, 1, 1);
        view->Relayout(-1, 0, TRUE);
        Settle(200);
    }
    void TearDown() override {
        if (view != nullptr)
            view->StopPlayback(TRUE);
        CQLView::s_playbackMessageBox = nullptr;
        env.CloseAll();
    }
    // Events, the idle pass and the MIDI input for a while, as the program's event loop
    // runs them (its idle pass runs whenever the events are done).
    void Settle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            for (LONG n = 0; n < 8 && env.App().OnIdle(n); ++n) {
            }
            QTest::qSleep(2);
        }
    }
    // Settles until the condition holds, at most the time given (a loaded machine delays
    // the program, never the keyboard's own times); whether it held.
    bool SettleUntil(const std::function<bool()>& done, int nMaxMs) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < nMaxMs)
            Settle(20);
        return done();
    }
    QToolButton* Button(UINT nID) {
        return env.Frame().findChild<QToolButton*>(QString::number(nID));
    }
    // The middle of a measure's staff lines, in the view.
    QPoint MeasurePoint(int nMeasure, int nDx) {
        std::unique_ptr<QV::CDurevaDC, void (*)(QV::CDurevaDC*)> dc(view->CreateDurevaDC(),
                                                                     QV::DeleteDurevaDC);
        QV::CPage* pPage = view->GetCurrentPage();
        for (int s = 0; pPage != nullptr && s < pPage->GetSystemCount(); ++s) {
            QV::CStaff* pStaff = pPage->GetSystem(s)->FindStaffForTrack(staff);
            QV::CMeasure* pMeasure = pStaff != nullptr ? pStaff->GetMeasure(nMeasure) : nullptr;
            if (pMeasure == nullptr)
                continue;
            RECT r = pMeasure->CalcAbsoluteRect(dc.get());
            dc->ScaleRect(r);
            OffsetRect(&r, dc->GetOriginX(), dc->GetOriginY());
            return QPoint(r.left + nDx, (r.top + r.bottom) / 2);
        }
        return QPoint(-1, -1);
    }
    void Shot(const std::string& name) {
        const std::string path = std::string(QUILLORA_TEST_OUTPUT) + "/" + name;
        EXPECT_TRUE(env.Frame().grab().save(QString::fromStdString(path))) << path;
    }
    // The Edit menu's first undo item, as the user picks it.
    void UndoFromTheMenu(const std::string& label) {
        QMenu* menu = env.Frame().GetScoreEditMenu();
        ASSERT_NE(menu, nullptr);
        menu->popup(QPoint(10, 10));
        QApplication::processEvents();
        QAction* undo = nullptr;
        for (QAction* action : menu->actions())
            if (CCommandRouter::CommandIdOf(action) == ID_EDIT_UNDO_FIRST)
                undo = action;
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(undo->text().toStdString(), "Undo " + label + "\tCtrl + Z");
        menu->hide();
        undo->trigger();
        Settle(100);
    }

    AppTestEnv& env = Env();
    std::vector<std::string> messages;
    CQLDoc* doc = nullptr;
    CTunewrightView* view = nullptr;
    QV::CSong* song = nullptr;
    QV::CTrack* staff = nullptr;
};

// The test input is in the input list; the Record button starts a take with the count-in,
// the notes the keyboard plays show as red boxes while they arrive, the Record button ends
// the take: it is transcribed into the staff as one undo step, "recordng.mid" is kept in
// the Songs folder, and Undo from the Edit menu gives the song's exact bytes back.
TEST_F(RecordingRoadTest, ATakeFromTheKeyboardIsShownTranscribedKeptAndUndoneWhole) {
    bool bListed = false;
    for (UINT i = 0, n = midiInGetNumDevs(); i < n; ++i) {
        MIDIINCAPS caps;
        bListed |= midiInGetDevCaps(i, &caps) == MMSYSERR_NOERROR &&
                   caps.szPname == kTestMidiInputPortName;
    }
    ASSERT_TRUE(bListed);
    std::string songs;
    GetShellSettings().GetSongsFolder(songs);
    const std::string raw = songs + "/recordng.mid";
    std::filesystem::remove(raw);
    view->GetRangeSelection().SelectStaves(staff, staff);
    view->GetScore()->PauseRepagination();
    const Bytes before = SongBytes(*song);
    const int nSteps = doc->GetUndoManager().GetTransactionCount();

    // Zoomed in twice with the toolbar's button, so that the boxes are large.
    for (int i = 0; i < 2; ++i)
        Button(CMainToolBar::IDC_ZOOM_IN)->click();
    Settle(200);
    QToolButton* record = Button(CMainToolBar::IDC_RECORD);
    ASSERT_NE(record, nullptr);
    record->click();
    ASSERT_TRUE(view->IsRecording());
    EXPECT_TRUE(messages.empty());
    // The count-in and the first three notes, then the boxes of what arrived.
    const auto arrived = [this](std::size_t n) {
        return [this, n] {
            return view->GetTakeTrack() != nullptr && NotesOf(view->GetTakeTrack()).size() >= n;
        };
    };
    ASSERT_TRUE(SettleUntil(arrived(3), 60000));
    ASSERT_TRUE(view->IsRecording());
    // The boxes are drawn by the repaint that follows the notes' arrival.
    QImage during;
    SettleUntil(
        [&] {
            view->PaintNow();
            during = view->grab().toImage();
            return BoxPixels(during) > 20;
        },
        10000);
    EXPECT_GT(BoxPixels(during), 20) << "the boxes of the notes that arrived";
    Shot("recording_red_boxes.png");
    EXPECT_TRUE(SettleUntil(arrived(kPlayed.size()), 60000));
    Settle(1200); // the last key's release
    record->click();
    Settle(300);
    EXPECT_FALSE(view->IsRecording());

    ExpectAsPlayed(NotesOf(staff), kPlayed);
    ASSERT_EQ(doc->GetUndoManager().GetTransactionCount(), nSteps + 1);
    EXPECT_STREQ(doc->GetUndoManager().GetLastTransaction()->GetNameText(), "Recording");
    EXPECT_TRUE(std::filesystem::exists(raw)) << raw;
    view->PaintNow();
    EXPECT_EQ(BoxPixels(view->grab().toImage()), 0) << "no boxes once the take ended";
    Shot("recording_transcribed.png");

    UndoFromTheMenu("Recording");
    view->GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    EXPECT_TRUE(NotesOf(staff).empty());
}

// Step-time entry: with the step-time button down and the mouse pointer on the staff's
// second measure, each key the keyboard plays is a quarter note there and the pointer moves
// on; the run of steps is one undo step, which Undo takes back to the exact bytes.
TEST_F(RecordingRoadTest, StepTimeEntersTheKeysWhereThePointerIsAndUndoesTheRunWhole) {
    // The keyboard plays its part whenever the program starts its input again (as after a
    // take): what it still plays comes first.
    Settle(kPlayingMs + 1500);
    view->GetScore()->PauseRepagination();
    const Bytes before = SongBytes(*song);
    const int nSteps = doc->GetUndoManager().GetTransactionCount();
    for (int i = 0; i < 2; ++i)
        Button(CMainToolBar::IDC_ZOOM_IN)->click();
    Settle(200);
    QToolButton* step = Button(CMainToolBar::IDC_STEP_TIME);
    ASSERT_NE(step, nullptr);
    step->click();
    Settle(100);
    ASSERT_TRUE(env.Frame().IsAddMode2());
    const QPoint at = MeasurePoint(1, 30);
    ASSERT_GE(at.x(), 0);
    QCursor::setPos(view->mapToGlobal(at));
    QTest::mouseMove(view, at);
    Settle(100);
    // The keyboard plays from its start now.
    QV::GetMidiSystem()->ResyncInputs();
    SettleUntil([this] { return NotesOf(staff).size() >= kPlayed.size(); }, 60000);
    Settle(1200);

    // Each key a note of its pitch, from the pointer's measure on.
    std::multiset<int> pitches;
    for (const auto& [nTime, nPitch] : NotesOf(staff)) {
        EXPECT_GE(nTime, 1920) << nPitch;
        pitches.insert(nPitch);
    }
    std::multiset<int> played;
    for (const auto& note : kPlayed)
        played.insert(note.second);
    EXPECT_EQ(pitches, played);
    EXPECT_EQ(doc->GetUndoManager().GetTransactionCount(), nSteps + 1) << "one step for the run";
    Shot("step_time_entered.png");
    UndoFromTheMenu("Step-time Record");
    view->GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    Button(CMainToolBar::IDC_STEP_TIME)->click(); // back to the add mode
    Settle(50);
}

// With no input at all (the variable unset, and no other input on this machine) the Record
// button says so and starts nothing.
TEST_F(RecordingRoadTest, WithoutAnInputTheRecordButtonSaysSo) {
    const std::string path = std::getenv(kTestMidiInputVariable);
    ::unsetenv(kTestMidiInputVariable);
    if (midiInGetNumDevs() != 0) {
        ::setenv(kTestMidiInputVariable, path.c_str(), 1);
        GTEST_SKIP() << "this machine has a MIDI input of its own";
    }
    view->GetScore()->PauseRepagination();
    const Bytes before = SongBytes(*song);
    Button(CMainToolBar::IDC_RECORD)->click();
    ::setenv(kTestMidiInputVariable, path.c_str(), 1);
    EXPECT_FALSE(view->IsRecording());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Quillora cannot record: no MIDI input is connected. Connect a MIDI "
                           "keyboard or another MIDI input device, then record again.");
    view->GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

} // namespace
