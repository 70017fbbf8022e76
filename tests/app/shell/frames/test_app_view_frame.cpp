// The score view's frame in the program's window: the Playback menu's tempo and volume
// steps on the main toolbar's values, and what playback takes from them.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/view/QLView.h"
#include "app/view/ViewPractice.h"
#include "engine/engrave/Entextc.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Utility.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "Undo/src/Undo.h"
#include "Undo/src/Undotrns.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The item of the score documents' menus that sends the command, as the user clicks it.
QAction* MenuItem(CMainFrame& frame, UINT nID) {
    // Null means either that the score menu is not there or that no item sends the command.
    // Callers assert on it, so a renamed or removed command fails the test with its id.
    const std::vector<QMenu*>* menus = frame.GetMenusForId(IDR_SCORE_MENU);
    if (menus == nullptr)
        return nullptr;
    for (QMenu* menu : *menus) {
        menu->popup(QPoint(0, 0)); // brings the items' states up to date
        menu->hide();
        // The search covers the items standing directly in each menu and does not go down into
        // submenus, so a command moved into a submenu would no longer be found here.
        for (QAction* action : menu->actions())
            if (CCommandRouter::CommandIdOf(action) == nID)
                return action;
    }
    return nullptr;
}

// The ASSERT macros return from this helper and not from the test that called it. After a failed
// step the test is marked as failed but goes on with its next statement.
void Choose(CMainFrame& frame, UINT nID, int nTimes = 1) {
    for (int i = 0; i < nTimes; ++i) {
        // The item is looked up again for each repetition, because the lookup also refreshes its
        // enabled state. A step that disables its own item would be caught at the next repetition.
        QAction* action = MenuItem(frame, nID);
        ASSERT_NE(action, nullptr) << nID;
        ASSERT_TRUE(action->isEnabled()) << nID;
        action->trigger();
    }
}

// The volume each shown staff's track plays at.
std::vector<int> StaffVolumes(QV::CSong& song) {
    // The result has one entry per shown staff, in the arrangement's order. Staves without a track
    // and the conductor's staff are left out, and a track shown on two staves would appear twice.
    std::vector<int> volumes;
    QV::CStaffArrangement* arrangement = song.GetStaffArrangement();
    // The arrangement keeps its place in pos between the two calls: GetFirstStaff sets it and
    // GetNextStaff moves it on, so it must not be changed inside the loop.
    POSITION pos = nullptr;
    for (QV::CStaffDescription* staff = arrangement->GetFirstStaff(pos); staff != nullptr;
         staff = arrangement->GetNextStaff(pos))
        if (staff->GetTrack() != nullptr && !staff->GetTrack()->IsConductor())
            volumes.push_back(staff->GetTrack()->GetPlaybackVolume());
    return volumes;
}

// Opens a MIDI file as a score in the shared program and starts from tempo 100 and volume 50. The
// program, its frame and its toolbar outlive a single test, so whatever a test changes there has
// to be put back, while the document is opened anew for each test.
class ViewFrameTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test's body but still run TearDown, so view may
    // still be null there.
    void SetUp() override {
        env.CloseAll();
        std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                         std::ios::binary);
        ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile(
                      "ViewFrame.mid", std::string(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>()))),
                  nullptr);
        view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(view, nullptr);
        bar = &env.Frame().GetToolBarMgr()->GetMainToolBar();
        // The resets go through the score menu, whose items must be enabled, so they come after
        // the document is open. They clear values an earlier test may have left on the toolbar.
        Choose(env.Frame(), ID_TEMPO_RESET);
        Choose(env.Frame(), ID_VOLUME_RESET);
    }
    // Playback is stopped while the view still exists. CloseAll then closes the document, after
    // which the view pointer must not be used.
    void TearDown() override {
        if (view != nullptr)
            view->StopPlayback(TRUE);
        env.CloseAll();
    }
    // Starts playback at time 0 with no end and returns the context of the running playback. If
    // playback did not start the result is null, so callers must assert on it before reading the
    // tempo.
    QV::CPlaybackContext* Playing() {
        view->StartPlayback(0, QV::kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
        QV::CRecordPlayback* controller = QV::GetMidiSystem()->GetRecordPlayback();
        return controller->IsPlaying() ? controller->GetPlaybackContext() : nullptr;
    }
    AppTestEnv& env = AppTestEnv::Get();
    // Both pointers are borrowed: the view goes with its document, and the toolbar belongs to the
    // frame.
    CQLView* view = nullptr;
    CMainToolBar* bar = nullptr;
};

TEST_F(ViewFrameTest, TheTempoStepsMoveThePercentByOneWithinTenToThreeHundred) {
    // The last three rows check the limits. From 299, three steps up give 300 and stay there; from
    // 11, three steps down give 10 and stay there. A start of 500 counts as 300, so one step down
    // gives 299.
    struct Step {
        int nFrom; // set first, as the toolbar's spin would
        UINT nID;
        int nTimes;
        int nPercent;
    } const steps[] = {
        {100, ID_TEMPO_UP, 1, 101},    {100, ID_TEMPO_DOWN, 2, 98},
        {137, ID_TEMPO_RESET, 1, 100}, {299, ID_TEMPO_UP, 3, 300},
        {11, ID_TEMPO_DOWN, 3, 10},    {500, ID_TEMPO_DOWN, 1, 299},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nFrom);
        // The start value is set anew in each row, so no row depends on the result of the one
        // before.
        bar->SetTempoPercent(step.nFrom);
        Choose(env.Frame(), step.nID, step.nTimes);
        EXPECT_EQ(bar->GetTempoPercent(), step.nPercent);
    }
}

// The Playback menu holds the practice commands and the page turns' anticipation, whose
// item sets the song's anticipation as one undoable step.
TEST_F(ViewFrameTest, ThePlaybackMenuHoldsPracticeAndThePageTurnsAnticipation) {
    const std::vector<QMenu*>* menus = env.Frame().GetMenusForId(IDR_SCORE_MENU);
    ASSERT_NE(menus, nullptr);
    QMenu* play = nullptr;
    // The menu is found by its exact title, the '&' of its access key included.
    for (QMenu* menu : *menus)
        if (menu->title() == QStringLiteral("&Playback"))
            play = menu;
    ASSERT_NE(play, nullptr);
    // The program's dialogs answer the two setups; here the test does.
    const auto practice = CQLView::s_practiceSetup;
    // The setup callbacks are static members shared by the whole program, so the old ones are kept
    // before the test puts in its own.
    const auto setup = CQLView::s_pageTurnSetup;
    CQLView::s_practiceSetup = [](CQLView*, CPracticeState&, BOOL*) { return FALSE; };
    // Answers like a user who enters 240 and confirms: the value goes back through the reference,
    // and TRUE accepts it.
    CQLView::s_pageTurnSetup = [](CQLView*, int& nTicks) {
        nTicks = 240;
        return TRUE;
    };
    struct Restore {
        std::function<BOOL(CQLView*, CPracticeState&, BOOL*)> practice;
        std::function<BOOL(CQLView*, int&)> setup;
        ~Restore() {
            CQLView::s_practiceSetup = practice;
            CQLView::s_pageTurnSetup = setup;
        }
    } restore{practice, setup};
    // The text after the tab is the shortcut shown beside the item. The comparison is exact, so a
    // changed label, access key or shortcut text fails the test.
    const std::vector<std::pair<UINT, std::string>> items = {
        {ID_PRACTICE_SETUP, "&Practice setup...\tqpra"},
        {35358, "Start practice\tAlt + Space"},
        {ID_LOOP_AT_PREVIOUS_MARK, "Set practice loop at previous rehearsal mark\tqppr"},
        {ID_LOOP_AT_NEXT_MARK, "Set practice loop at next rehearsal mark\tqpnr"},
        {ID_ANTICIPATE_PAGE_TURNS, "Anticipate page turns..."},
    };
    for (const auto& [nID, text] : items) {
        SCOPED_TRACE(nID);
        QAction* action = MenuItem(env.Frame(), nID);
        ASSERT_NE(action, nullptr);
        // MenuItem searches all the score menus, so finding the item does not yet prove that it
        // stands in the Playback menu.
        EXPECT_TRUE(play->actions().contains(action));
        EXPECT_EQ(text, action->text().toStdString());
        EXPECT_TRUE(action->isEnabled());
    }

    QV::CSong* song = view->GetSong();
    const int nBefore = song->GetPageTurnAnticipation();
    // If the song already had 240, the command would change nothing and the checks below could not
    // tell whether it worked.
    ASSERT_NE(240, nBefore);
    const int nSteps = song->GetUndoManager()->GetTransactionCount();
    Choose(env.Frame(), ID_ANTICIPATE_PAGE_TURNS);
    EXPECT_EQ(240, song->GetPageTurnAnticipation());
    // The count must grow by exactly one, so that a single Undo takes the whole change back.
    ASSERT_EQ(nSteps + 1, song->GetUndoManager()->GetTransactionCount());
    EXPECT_STREQ("Page Turn Anticipation",
                 song->GetUndoManager()->GetLastTransaction()->GetNameText());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_EQ(nBefore, song->GetPageTurnAnticipation());
}

TEST_F(ViewFrameTest, TheVolumeStepsMoveTheStavesAndTheSliderKeepsItsNarrowerRange) {
    QV::CSong& song = *view->GetSong();
    // The rows build on each other, starting from 50 with steps of 2. One up gives 52 and two down
    // give 48. Thirty up would give 108 and stop at 100, where the slider shows 90. After the
    // reset to 50, thirty down stop at 0, where the slider shows 10.
    struct Step {
        UINT nID;
        int nTimes;
        int nVolume;
        int nSlider;
    } const steps[] = {
        {ID_VOLUME_UP, 1, 52, 52},   {ID_VOLUME_DOWN, 2, 48, 48}, {ID_VOLUME_UP, 30, 100, 90},
        {ID_VOLUME_RESET, 1, 50, 50}, {ID_VOLUME_DOWN, 30, 0, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nVolume);
        Choose(env.Frame(), step.nID, step.nTimes);
        EXPECT_EQ(bar->GetVolume(), step.nVolume);
        EXPECT_EQ(bar->GetVolumeSliderPos(), step.nSlider);
        const std::vector<int> volumes = StaffVolumes(song);
        // With no staves, the comparison below would match two empty lists and prove nothing.
        ASSERT_FALSE(volumes.empty());
        EXPECT_EQ(volumes, std::vector<int>(volumes.size(), step.nVolume));
    }
    // The program's toolbar volume back where it was, for the tests that play after this one.
    Choose(env.Frame(), ID_VOLUME_RESET, 1);
}

// With T or V held in the score, Up or Right raises, Left or Down lowers and Enter resets the
// tempo percent and the volume.
TEST_F(ViewFrameTest, TheArrowsAndEnterWithTOrVHeldStepTheTempoAndTheVolume) {
    bar->SetTempoPercent(100);
    Choose(env.Frame(), ID_VOLUME_RESET, 1);
    // The rows run on from one another, and both values are checked after every key. This also
    // shows that a key pressed with T held leaves the volume alone, and one with V held leaves the
    // tempo alone.
    struct Step {
        int nHeld;
        Qt::Key key;
        int nTempo, nVolume;
    } const steps[] = {{'T', Qt::Key_Up, 101, 50},    {'T', Qt::Key_Right, 102, 50},
                       {'T', Qt::Key_Down, 101, 50},  {'T', Qt::Key_Return, 100, 50},
                       {'V', Qt::Key_Right, 100, 52}, {'V', Qt::Key_Left, 100, 50},
                       {'V', Qt::Key_Down, 100, 48},  {'V', Qt::Key_Return, 100, 50}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(1, static_cast<char>(step.nHeld)) + " " + std::to_string(step.key));
        // The held letter is entered straight into the program-wide key state, and only the second
        // key goes to the view as an event. Without the release, the letter would still count as
        // held in the next row.
        CHeldKeys::Instance().Press(step.nHeld);
        QTest::keyClick(view, step.key);
        CHeldKeys::Instance().Release(step.nHeld);
        EXPECT_EQ(step.nTempo, bar->GetTempoPercent());
        EXPECT_EQ(step.nVolume, bar->GetVolume());
    }
}

TEST_F(ViewFrameTest, PlaybackTakesTheToolbarsTempoAndSliderAndFollowsTheSteps) {
    Choose(env.Frame(), ID_VOLUME_UP, 30); // volume 100, the slider at 90
    bar->SetTempoPercent(200);
    QV::CPlaybackContext* context = Playing();
    ASSERT_NE(context, nullptr);
    // The factor is 100 divided by the percent, so it scales durations: 200 percent gives 0.5,
    // which is half the time.
    EXPECT_DOUBLE_EQ(context->GetTempoFactor(), 0.5);
    const std::vector<int> volumes = StaffVolumes(*view->GetSong());
    // Starting playback sets the staves to the slider's 90, although the volume steps had brought
    // them to 100.
    EXPECT_EQ(volumes, std::vector<int>(volumes.size(), 90));
    Choose(env.Frame(), ID_TEMPO_DOWN);
    // The context is the one fetched before the step, so this shows that a playback already
    // running takes the new tempo of 199 percent.
    EXPECT_DOUBLE_EQ(context->GetTempoFactor(), 100.0 / 199);
    Choose(env.Frame(), ID_TEMPO_RESET);
    EXPECT_DOUBLE_EQ(context->GetTempoFactor(), 1.0);
}

// The transcribed song in the program's window: each staff's margin buttons left of its
// first system, the green arrow over the playback position and the focus staff's arrows.
TEST_F(ViewFrameTest, TheViewShowsTheMarginButtonsAndTheMarkersOnATranscribedSong) {
    ASSERT_TRUE(GetTheApp()->m_bShowPlaybackPosition);
    QV::CSong& song = *view->GetSong();
    QV::CTrack* first = nullptr;
    POSITION pos = nullptr;
    // Stops at the first track that is not the conductor; first stays null if there is none.
    for (QV::CTrack* t = song.GetTrackList()->GetFirstTrack(pos); t != nullptr && !first;
         t = song.GetTrackList()->GetNextTrack(pos))
        first = t->IsConductor() ? nullptr : t;
    ASSERT_NE(first, nullptr);
    view->SetPlaybackPosition(QV::CLocation(1, QV::TIMEVALUE(480)));
    std::vector<CQLView::CMarker> markers;
    {
        // The drawing context has to be given back through DeleteDurevaDC, so the smart pointer
        // gets this deleter in place of a plain delete. The inner block frees it before the view
        // paints.
        struct Free {
            void operator()(QV::CDurevaDC* p) const { QV::DeleteDurevaDC(p); }
        };
        std::unique_ptr<QV::CDurevaDC, Free> dc(view->CreateDurevaDC());
        ASSERT_NE(dc, nullptr);
        view->SetFocusStaff(first, 0, dc.get());
        markers = view->GetPlaybackMarkers(dc.get(), view->GetCurrentPage(), TRUE);
    }
    // The position, and the focus staff in each system of the page.
    ASSERT_EQ(markers.size(),
              1u + static_cast<size_t>(view->GetCurrentPage()->GetSystemCount()));
    // The playback position's marker comes first in the list, ahead of those for the focus staff.
    EXPECT_EQ(markers[0].nDirection, 1);
    view->InvalidateScore(TRUE);
    view->PaintNow();
    // The count after the second paint goes through this same reference, so the surface has to
    // keep its picture in the same image object.
    const QImage& image = view->Surface().Image();
    ASSERT_TRUE(image.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) +
                                                  "/view_frame_markers.png")));
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixel(x, y) == 0xFF00FF00u ? 1 : 0;
    EXPECT_GT(green, 0);
    // The markers' item switches them off.
    Choose(env.Frame(), ID_SHOW_PLAYBACK_POSITION);
    EXPECT_FALSE(GetTheApp()->m_bShowPlaybackPosition);
    view->PaintNow();
    green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixel(x, y) == 0xFF00FF00u ? 1 : 0;
    EXPECT_EQ(green, 0);
    // The flag belongs to the program and not to the document, so closing the song would not
    // restore it.
    GetTheApp()->m_bShowPlaybackPosition = TRUE;
}

// The score documents' views come first, then the MIDI documents', each in the order the
// documents were opened.
TEST(ViewFrameOrderTest, TheNextScoreViewRunsThroughTheScoreThenTheMidiDocuments) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    // Null asks for the first view, and with no documents open the answer is null as well.
    EXPECT_EQ(env.App().GetNextScoreView(nullptr), nullptr);
    env.App().OnFileNew();
    CView* first = env.Frame().GetActiveScoreView();
    ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile("Order.mid", AppTestEnv::TinyMidiFile())),
              nullptr);
    CView* midi = env.Frame().GetActiveScoreView();
    env.App().OnFileNew();
    CView* second = env.Frame().GetActiveScoreView();
    // The views must exist and differ, or the chain below could pass with one view standing in for
    // another.
    ASSERT_TRUE(first != nullptr && midi != nullptr && second != nullptr);
    ASSERT_TRUE(first != midi && midi != second && first != second);
    EXPECT_EQ(env.App().GetNextScoreView(nullptr), first);
    // The second score was opened after the MIDI file and still comes before it, so the kind of
    // document counts before the opening order.
    EXPECT_EQ(env.App().GetNextScoreView(first), second);
    EXPECT_EQ(env.App().GetNextScoreView(second), midi);
    EXPECT_EQ(env.App().GetNextScoreView(midi), nullptr);
    env.CloseAll();
}

// The drum notes of a device as a score: one quarter note each at the pitch the song shows,
// the note's name under it, and the other pitch beside the name when the two differ.
TEST(ViewFrameOrderTest, TheDrumNoteSongShowsEachDrumNoteWithItsName) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    QV::CListDrumNote notes;
    // Only the snare has two different pitches, so it alone should get a second line with the
    // other pitch.
    struct Drum {
        const char* name;
        int nPlayback, nRecording;
    } const drums[] = {{"Kick", 36, 36}, {"Snare", 38, 40}, {"Open Hat", 46, 46}};
    for (const Drum& d : drums) {
        QV::CDrumNote* note = notes.AddDrumNote(nullptr);
        note->m_strName = d.name;
        note->m_nPlaybackPitch = static_cast<BYTE>(d.nPlayback);
        note->m_nRecordingPitch = static_cast<BYTE>(d.nRecording);
    }
    QV::CMidiDevice device;
    device.m_strName = "Drum Machine";
    BOOL drumChannels[16] = {};
    // Channels count from 0 here, so index 9 is the tenth MIDI channel. The track made below must
    // take this channel from the device.
    drumChannels[9] = TRUE;
    device.SetDrumChannels(drumChannels);
    struct Case {
        BOOL bPlayback;
        const char* title;
        int snarePitch;
        const char* snareLyric;
    } const cases[] = {
        {TRUE, "Drum Note Playback Pitches", 38,
         "Snare\nRecording Pitch: " /* the other pitch follows */},
        {FALSE, "Drum Note Recording Pitches", 40, "Snare\nPlayback Pitch: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CScoreViewPages* pages = env.App().CreateDrumNotesSong(notes, &device, nullptr, nullptr,
                                                               c.bPlayback);
        ASSERT_NE(pages, nullptr);
        auto* view = dynamic_cast<CQLView*>(pages);
        ASSERT_NE(view, nullptr);
        QV::CSong& song = *view->GetSong();
        EXPECT_EQ(song.GetTitle(), c.title);
        EXPECT_FALSE(song.IsUndoEnabled());
        EXPECT_TRUE(song.AreMeasureNumbersShown());
        EXPECT_EQ(song.GetConductor()->GetMeasureCount(), 32);
        POSITION pos = nullptr;
        QV::CTrack* track = nullptr;
        for (QV::CTrack* t = song.GetTrackList()->GetFirstTrack(pos); t != nullptr && !track;
             t = song.GetTrackList()->GetNextTrack(pos))
            track = t->IsConductor() ? nullptr : t;
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetName(), "Drum Notes");
        EXPECT_EQ(track->GetDeviceName(), "Drum Machine");
        EXPECT_EQ(track->GetChannel(), 9);
        // The notes, a quarter apart.
        std::vector<std::pair<int, int>> played;
        // The stream holds events of other kinds too; the cast keeps the note-ons and skips the
        // rest.
        for (QV::CEvent* e = track->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext())
            if (auto* on = dynamic_cast<QV::CEventNoteOn*>(e))
                played.emplace_back(on->GetTime(), on->GetPitch());
        // A quarter note is 480 ticks, so the three notes start at 0, 480 and 960. The snare's
        // pitch is 38 or 40, depending on which pitches the song shows.
        EXPECT_EQ(played, (std::vector<std::pair<int, int>>{{0, 36}, {480, c.snarePitch}, {960, 46}}));
        // The names under them.
        std::vector<std::string> lyrics;
        for (int i = 0; i < 3; ++i) {
            QV::CEngraveLyric* lyric =
                track->GetOrCreateEngraveLyric(0, QV::TIMEVALUE(480 * i), nullptr, false);
            // One verse a line: the other pitch stands in the second verse.
            std::string text;
            // A missing lyric leaves the text empty, so the comparison below reports it and
            // nothing is read through a null pointer.
            for (int v = 0; lyric != nullptr && v < lyric->GetVerseCount(); ++v) {
                std::string verse;
                lyric->GetVerseText(v, verse);
                text += (v > 0 ? "\n" : "") + verse;
            }
            lyrics.push_back(text);
        }
        // This is the snare's pitch that the song does not show: the recording pitch 40 when
        // playback pitches are shown, otherwise the playback pitch 38.
        const std::string other = QV::GetPitchName(c.bPlayback ? 40 : 38, true);
        EXPECT_EQ(lyrics, (std::vector<std::string>{"Kick", c.snareLyric + other, "Open Hat"}));
    }
    env.CloseAll();
}

} // namespace
