// The score documents' Edit menu in the program's window: the undo and redo lists built
// from the song's history when the menu opens, its items run from the menu and from the
// frame's accelerator keys.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "Undo/src/Undo.h"
#include "app/midisetup/QuickMidiDeviceSetupDlg.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/services/AppMidiDevices.h"
#include "engine/midi/config/Config.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Location.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Score.h"
#include "engine/midi/config/Port.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using QV::test::Bytes;
using QV::test::SameBytes;
using QV::test::SongBytes;

struct Item {
    std::string text;
    bool enabled;
    bool operator==(const Item&) const = default;
};

// The Edit menu's items from its undo part on, as the user sees them once it opened.
std::vector<Item> UndoPart(QMenu* menu) {
    menu->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    std::vector<Item> items;
    bool bInList = false;
    for (QAction* action : menu->actions()) {
        const UINT nID = CCommandRouter::CommandIdOf(action);
        if (nID >= ID_EDIT_UNDO_FIRST && nID < ID_EDIT_UNDO_FIRST + kUndoMenuItems)
            bInList = true;
        if (bInList)
            items.push_back({action->isSeparator() ? "-" : action->text().toStdString(),
                             action->isEnabled()});
    }
    return items;
}

QAction* ItemOf(QMenu* menu, UINT nID) {
    for (QAction* action : menu->actions())
        if (CCommandRouter::CommandIdOf(action) == nID)
            return action;
    return nullptr;
}

// Playback of the song, as the view's Play command starts it; FALSE when it did not start.
bool StartPlaying(CQLView& view) {
    view.StartPlayback(0, QV::kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    QV::CMidiSystem* system = QV::GetMidiSystem();
    return system != nullptr && system->GetRecordPlayback() != nullptr &&
           system->GetRecordPlayback()->IsPlaying();
}

// A title change through the view's command protocol.
void RetitleThroughTheView(CQLView& view, QV::CSong& song, const char* pszLabel,
                           const std::string& title) {
    ASSERT_TRUE(view.BeginCommand(pszLabel));
    song.SetTitle(song.GetRecordingManager(), title);
    view.GetScore()->UpdateNotation(-1, TRUE, 0);
}

class EditMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.CloseAll();
        env.App().OnFileNew();
        // The new window's activation arrives through the event loop, as after a user's
        // File > New: the keys then reach its frame.
        QCoreApplication::processEvents();
        doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveScoreDoc());
        ASSERT_NE(doc, nullptr);
        view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(view, nullptr);
        menu = env.Frame().GetScoreEditMenu();
        ASSERT_NE(menu, nullptr);
        env.Frame().show();
        env.Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&env.Frame()));
        QTest::qWait(100);
        view->setFocus();
    }
    void TearDown() override {
        menu->hide();
        view->StopPlayback(TRUE);
        env.CloseAll();
    }
    AppTestEnv& env = AppTestEnv::Get();
    CQLDoc* doc = nullptr;
    CQLView* view = nullptr;
    QMenu* menu = nullptr;
};

TEST_F(EditMenuTest, AnEditUndoneFromTheMenuAndRedoneByCtrlYGivesTheExactBytesBack) {
    QV::CSong& song = *doc->GetSong();
    const Bytes before = SongBytes(song);
    RetitleThroughTheView(*view, song, "Change Title", "Retitled");
    const Bytes after = SongBytes(song);
    ASSERT_FALSE(SameBytes(before, after));

    EXPECT_EQ(UndoPart(menu), (std::vector<Item>{{"Undo Change Title\tCtrl + Z", true}}));
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/edit_menu.png";
    ASSERT_TRUE(menu->grab().save(QString::fromStdString(png)));
    QAction* undo = ItemOf(menu, ID_EDIT_UNDO_FIRST);
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(undo).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(SameBytes(before, SongBytes(song)));
    EXPECT_EQ(UndoPart(menu), (std::vector<Item>{{"(No transactions ready to be undone)", false},
                                                 {"-", true},
                                                 {"Redo Change Title\tCtrl + Y", true}}));
    menu->hide();

    QTest::keyClick(&env.Frame(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(SameBytes(after, SongBytes(song)));
    QTest::keyClick(&env.Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameBytes(before, SongBytes(song)));
    // Nothing more to redo after a redo: Ctrl+Y twice redoes once.
    QTest::keyClick(&env.Frame(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&env.Frame(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(SameBytes(after, SongBytes(song)));
}

TEST_F(EditMenuTest, TheListsHoldTheTwelveNewestAndAreGrayedWhilePlaying) {
    QV::CSong& song = *doc->GetSong();
    const std::string firstTitle = song.GetTitle();
    for (int i = 1; i <= 14; ++i)
        RetitleThroughTheView(*view, song, ("Edit " + std::to_string(i)).c_str(),
                              "Title " + std::to_string(i));
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_EDIT_UNDO_FIRST + 1)); // undo two
    std::vector<Item> expected;
    for (int i = 12; i >= 1; --i)
        expected.push_back({"Undo Edit " + std::to_string(i) + (i == 12 ? "\tCtrl + Z" : ""), true});
    expected.push_back({"-", true});
    expected.push_back({"Redo Edit 13\tCtrl + Y", true});
    expected.push_back({"Redo Edit 14", true});
    EXPECT_EQ(UndoPart(menu), expected);
    menu->hide();

    ASSERT_TRUE(StartPlaying(*view));
    for (Item& item : expected)
        item.enabled = item.text == "-";
    EXPECT_EQ(UndoPart(menu), expected);
    menu->hide();
    const Bytes playing = SongBytes(song);
    QTest::keyClick(&env.Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameBytes(playing, SongBytes(song))) << "no undo while playing";
    view->StopPlayback(TRUE);

    // An item further down the list undoes up to its transaction.
    UndoPart(menu);
    ItemOf(menu, ID_EDIT_UNDO_FIRST + 11)->trigger();
    EXPECT_EQ(song.GetTitle(), firstTitle);
    EXPECT_EQ(UndoPart(menu).front(), (Item{"(No transactions ready to be undone)", false}));
}

// Note and measure edits through the view, then undone one by one with Ctrl+Z and redone
// with Ctrl+Y, the view engraving the song after each: every step gives back its bytes.
TEST_F(EditMenuTest, EditsUndoneAndRedoneOneByOneGiveBackEachStepsBytes) {
    QV::CSong& song = *doc->GetSong();
    QV::CScore* score = view->GetScore();
    POSITION pos = nullptr;
    song.GetTrackList()->GetFirstTrack(pos);
    QV::CTrack* track = song.GetTrackList()->GetNextTrack(pos);
    ASSERT_NE(track, nullptr);
    auto note = [&](int nMeasure, int nOffset, int nDuration, int nPitch) {
        return [=] {
            track->CreateNote(QV::CLocation(nMeasure, nOffset), nDuration, 0, 0, nPitch, 90,
                              false, false, nullptr);
        };
    };
    const std::vector<std::function<void()>> edits = {
        note(0, 0, 480, 60),
        note(0, 480, 960, 64),
        note(1, 0, 1920, 67),
        note(1, 960, 480, 72),
        [&] { score->SplitMeasure(song.GetRecordingManager(), 0, QV::TIMEVALUE(960)); },
        note(2, 240, 240, 65),
        [&] { score->JoinMeasureWithNext(song.GetRecordingManager(), 0); },
        [&] { score->DeleteMeasuresAt(1, 1, 0); },
    };
    std::vector<Bytes> steps{SongBytes(song)};
    for (size_t i = 0; i < edits.size(); ++i) {
        ASSERT_TRUE(view->BeginCommand("Edit"));
        edits[i]();
        score->UpdateNotation(-1, TRUE, 0);
        QCoreApplication::processEvents();
        ASSERT_EQ(static_cast<int>(i) + 1, doc->GetUndoManager().GetTransactionCount()) << i;
        steps.push_back(SongBytes(song));
        ASSERT_FALSE(SameBytes(steps[i], steps[i + 1])) << "edit " << i << " changed nothing";
    }
    for (size_t k = steps.size() - 1; k > 0; --k) {
        QTest::keyClick(&env.Frame(), Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();
        ASSERT_TRUE(SameBytes(steps[k - 1], SongBytes(song))) << "undo to step " << k - 1;
    }
    for (size_t k = 1; k < steps.size(); ++k) {
        QTest::keyClick(&env.Frame(), Qt::Key_Y, Qt::ControlModifier);
        QCoreApplication::processEvents();
        ASSERT_TRUE(SameBytes(steps[k], SongBytes(song))) << "redo to step " << k;
    }
}

// A command whose own engraving fails is taken back whole: here notes written past the
// tools into one cell of the first measure, in its single voice and in an upper voice it
// does not have, which the layout refuses. The song's bytes and the Edit menu's list are as
// before the command, the user is told once, the score is laid out again, and the change
// before it still undoes with Ctrl+Z.
TEST_F(EditMenuTest, ACommandWhoseEngravingFailsIsTakenBackAndToldOnce) {
    QV::CSong& song = *doc->GetSong();
    const std::string firstTitle = song.GetTitle();
    RetitleThroughTheView(*view, song, "Change Title", "Retitled");
    const Bytes before = SongBytes(song);
    const std::vector<Item> listBefore = UndoPart(menu);
    menu->hide();
    POSITION pos = nullptr;
    song.GetTrackList()->GetFirstTrack(pos);
    QV::CTrack* track = song.GetTrackList()->GetNextTrack(pos);
    ASSERT_NE(track, nullptr);
    QV::CConductor* conductor = song.GetConductor();
    env.m_messages.clear();
    ASSERT_TRUE(view->BeginCommand("Add Note"));
    CUndoManager* recording = song.GetRecordingManager();
    QV::CTrackMeasure* measure = track->GetMeasure(0, recording, true);
    QV::CLocation release;
    conductor->TicksToLocation(480, release);
    for (const int nVoice : {0, 1}) {
        measure->FindOrCreateSlice(QV::TIMEVALUE(0), recording, true, false)
            ->AddNewNote(recording, release, nVoice, 67 + 5 * nVoice, 0, 90, 480, 64);
    }
    measure->SetModified();
    EXPECT_EQ(0, view->EndCommandAndReengraveNoView(-1, TRUE));
    view->CommitViewUndoState();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SameBytes(before, SongBytes(song)));
    EXPECT_EQ(listBefore, UndoPart(menu));
    menu->hide();
    ASSERT_EQ(1u, env.m_messages.size());
    EXPECT_EQ(0u, env.m_messages[0].rfind("Quillora could not lay out the score after this change: ",
                                          0))
        << env.m_messages[0];
    EXPECT_NE(std::string::npos, env.m_messages[0].find("(CHORDDUR:46)")) << env.m_messages[0];
    EXPECT_GT(view->GetScore()->GetPageCount(), 0);
    view->repaint();
    QTest::keyClick(&env.Frame(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(firstTitle, song.GetTitle());
    EXPECT_EQ(1u, env.m_messages.size());
}

// A menu whose first item is not the mouse-mode toggle is not touched.
TEST_F(EditMenuTest, AnotherMenuIsLeftAsItIs) {
    QMenu other;
    other.addAction(QStringLiteral("&Copy"));
    env.Frame().BuildUndoMenu(&other);
    ASSERT_EQ(other.actions().size(), 1);
}

} // namespace

namespace {

// The controller keeps what it played after it stopped; a song closed since is not reached
// by the next stop.
TEST_F(EditMenuTest, AStopAfterThePlayedSongWasClosedReachesNoOldSong) {
    ASSERT_TRUE(StartPlaying(*view));
    view->StopPlayback(TRUE);
    env.CloseAll();
    env.App().OnFileNew();
    view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(view, nullptr);
    view->StopPlayback(TRUE);
    ASSERT_TRUE(StartPlaying(*view));
    // Closing the song while it plays ends its playback.
    env.CloseAll();
    EXPECT_FALSE(QV::GetMidiSystem()->GetRecordPlayback()->IsPlaying());
    env.App().OnFileNew();
    view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(view, nullptr);
}

} // namespace

namespace {

// The device test plays the built-in song on the device at 120 quarters a minute; a device
// with every channel switched off is not played.
TEST_F(EditMenuTest, TheDeviceTestPlaysTheTestSongUnlessTheDeviceHasNoChannel) {
    QV::CMidiDeviceConfig* config = GetCurrentMidiDeviceConfiguration();
    ASSERT_NE(config, nullptr);
    QV::CMidiDevice* device = config->GetDefaultOutputDevice();
    ASSERT_NE(device, nullptr);
    BOOL* channels = config->GetDeviceChannels(device);
    ASSERT_NE(channels, nullptr);
    const std::vector<BOOL> kept(channels, channels + 16);
    std::fill(channels, channels + 16, FALSE);
    env.m_messages.clear();
    EXPECT_EQ(env.App().TestDevicePlayback(device, nullptr), nullptr);
    EXPECT_EQ(env.m_messages, std::vector<std::string>{kNoTestChannelsMessage});
    std::copy(kept.begin(), kept.end(), channels);

    CScoreViewPages* played = env.App().TestDevicePlayback(device, nullptr);
    ASSERT_NE(played, nullptr);
    EXPECT_TRUE(QV::GetMidiSystem()->GetRecordPlayback()->IsPlaying());
    auto* testView = dynamic_cast<CQLView*>(played);
    ASSERT_NE(testView, nullptr);
    EXPECT_EQ(testView->GetDocument()->GetTitle(), kMidiDeviceTestName);
    bool bVaries = false;
    QV::CConductor* conductor = testView->GetSong()->GetConductor();
    EXPECT_EQ(conductor->GetTempoInRange(QV::CLocation(0, 0), QV::CLocation(2, 0), bVaries),
              QV::kDefaultTempo);
    EXPECT_FALSE(bVaries);
    testView->StopPlayback(TRUE);
}

} // namespace

namespace {

// These machines have no ALSA sequencer: the program's configuration plays on the built-in
// synthesizer, which renders offline without a sound device. Quick setup picks it, and its
// Test Playback plays the device test song, whose notes the synthesizer renders.
TEST(QuickSetupInTheProgramTest, PicksTheBuiltInSynthesizerAndItsTestSongRendersNotesOffline) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    QV::CMidiDeviceConfig* config = GetCurrentMidiDeviceConfiguration();
    ASSERT_NE(config, nullptr);
    QV::CRecordPlayback* controller = QV::GetMidiSystem()->GetRecordPlayback();
    ASSERT_NE(controller, nullptr);
    CQuickMidiDeviceSetupDlg dialog(config);
    dialog.OnInitDialog();
    QV::CMidiDevice* device = dialog.GetSelectedDevice();
    ASSERT_NE(device, nullptr);
    const QV::CWindowsMidiPort* port = config->GetOutputPortOfDevice(device);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->m_strName, kSoftSynthPortName);
    EXPECT_TRUE(port->m_hOutput != nullptr) << "the synthesizer's port is open";

    StartSoftSynthCapture();
    QElapsedTimer elapsed;
    elapsed.start();
    dialog.OnTestPlayback();
    ASSERT_TRUE(controller->IsPlaying());
    // Until the song's notes have gone to the device (its sounding notes), on a generous
    // bound, and a little further.
    auto sounding = [device] {
        return std::any_of(std::begin(device->m_activeNotes), std::end(device->m_activeNotes),
                           [](WORD mask) { return mask != 0; });
    };
    int nSounded = 0;
    while (controller->IsPlaying() && nSounded < 3 && elapsed.elapsed() < 60000) {
        // The program's idle pass, which fills the queue and starts the timer.
        controller->StartTimer();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (sounding())
            ++nSounded;
    }
    EXPECT_GE(nSounded, 3);
    // The notes sent go to the synthesizer a little ahead of their time: the rendering
    // reaches a second past now before the playback stops.
    const std::vector<float> audio =
        FinishSoftSynthCapture(static_cast<std::uint64_t>(elapsed.elapsed()) + 1000);
    dialog.OnTestPlayback();
    int nNotes = 0;
    for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog())
        if ((m.dwMsg & 0xF0) == 0x90 && ((m.dwMsg >> 16) & 0x7F) != 0)
            ++nNotes;
    EXPECT_GE(nNotes, 1);
    if (!FindGeneralMidiSoundFont().empty()) {
        EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](float f) { return f > 1e-3f; }));
    }
    for (int i = 0; i < 50 && controller->IsPlaying(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    dialog.reject();
    env.CloseAll();
}

} // namespace
