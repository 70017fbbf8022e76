// Practice runs in the program's window: five passes of a loop from 60 to 100 percent,
// each played over the loop's ticks at its tempo, and the toolbar's tempo given back at
// the end; one pass plays at the start tempo without the status text.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/view/QLView.h"
#include "app/view/ViewPractice.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(PracticeTempo, ThePassesMoveEvenlyFromTheStartToTheEndTempo) {
    std::vector<int> tempi;
    for (int nRemaining = 5; nRemaining >= 1; --nRemaining)
        tempi.push_back(PracticePassTempo(5, nRemaining, 60, 100));
    EXPECT_EQ(tempi, (std::vector<int>{60, 70, 80, 90, 100}));
    EXPECT_EQ(PracticePassTempo(1, 1, 75, 120), 75);
    EXPECT_EQ(PracticePassTempo(0, 0, 75, 120), 100);
    EXPECT_EQ(PracticePassTempo(3, 3, 100, 50), 100);
    EXPECT_EQ(PracticePassTempo(3, 1, 100, 50), 50);
    EXPECT_EQ(ParseLoopTick("~tick~1920"), 1920);
    EXPECT_EQ(ParseLoopTick("A"), -1);
}

class PracticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.CloseAll();
        std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                         std::ios::binary);
        ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile(
                      "Practice.mid", std::string(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()))),
                  nullptr);
        view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(view, nullptr);
        bar = &env.Frame().GetToolBarMgr()->GetMainToolBar();
        bar->SetTempoPercent(113);
    }
    void TearDown() override {
        if (view != nullptr) {
            view->StopPractice();
            view->StopPlayback(TRUE);
        }
        env.CloseAll();
    }
    AppTestEnv& env = AppTestEnv::Get();
    CQLView* view = nullptr;
    CMainToolBar* bar = nullptr;
};

TEST_F(PracticeTest, FivePassesPlayTheLoopAtSixtyToOneHundredPercent) {
    CPracticeState& practice = view->GetPracticeState();
    practice.loopStart = "~tick~1440";
    practice.loopEnd = "~tick~4320";
    practice.nRepeats = 5;
    practice.nStartTempo = 60;
    practice.nEndTempo = 100;
    practice.nInitialPause = 0;
    practice.nPauseBetweenLoops = 0;
    QV::CRecordPlayback* controller = QV::GetMidiSystem()->GetRecordPlayback();
    view->StartPractice();
    for (int nPercent : {60, 70, 80, 90, 100}) {
        SCOPED_TRACE(nPercent);
        ASSERT_TRUE(controller->IsPlaying());
        EXPECT_EQ(bar->GetTempoPercent(), nPercent);
        EXPECT_DOUBLE_EQ(controller->GetPlaybackContext()->GetTempoFactor(), 100.0 / nPercent);
        EXPECT_EQ(practice.nPassStartTick, 1440);
        EXPECT_EQ(practice.nPassEndTick, 4320);
        EXPECT_GE(controller->GetPlaybackContext()->GetCurrentTick(), 0);
        // The pass ends as playback reaching the loop's end ends it.
        controller->Stop(TRUE);
        view->OnPracticePassEnded();
    }
    EXPECT_FALSE(practice.bRunning);
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_EQ(bar->GetTempoPercent(), 113) << "the toolbar's tempo comes back";
}

TEST_F(PracticeTest, OnePassPlaysAtTheStartTempoAndAStopEndsTheRun) {
    CPracticeState& practice = view->GetPracticeState();
    practice.loopStart = "~tick~0";
    practice.loopEnd = "no such mark"; // the score's display end
    practice.nRepeats = 1;
    practice.nStartTempo = 75;
    practice.nEndTempo = 120;
    view->StartPractice();
    EXPECT_EQ(bar->GetTempoPercent(), 75);
    EXPECT_GT(practice.nPassEndTick, 0);
    EXPECT_EQ(practice.nPassEndTick, view->ResolveLoopTick("no such mark", TRUE));
    EXPECT_EQ(view->ResolveLoopTick("no such mark", FALSE), 0);
    // While it plays, another start does nothing.
    practice.nStartTempo = 50;
    view->StartPractice();
    EXPECT_EQ(bar->GetTempoPercent(), 75);
    // The user's stop: the run ends and the tempo comes back.
    view->StopPlayback(TRUE);
    EXPECT_FALSE(view->OnPracticePassEnded());
    EXPECT_FALSE(practice.bRunning);
    EXPECT_EQ(bar->GetTempoPercent(), 113);
}

// Started from the Play menu, a run with pauses counts each pause down in the status bar: the
// initial pause second by second, then after a pass "Remaining practice loops: 1  COUNT
// DOWN: 3" and the seconds of the pause between loops.
TEST_F(PracticeTest, ThePausesCountDownInTheStatusBar) {
    CPracticeState& practice = view->GetPracticeState();
    practice.loopStart = "~tick~0";
    practice.loopEnd = "~tick~1920";
    practice.nRepeats = 2;
    practice.nStartTempo = 100;
    practice.nEndTempo = 100;
    practice.nInitialPause = 2;
    practice.nPauseBetweenLoops = 3;
    CCustomStatusBar* status = env.Frame().GetStatusBar();
    ASSERT_NE(status, nullptr);
    // The Play menu's "Start practice" item.
    QAction* start = env.Frame().GetRouter().Action(ID_PRACTICE_START);
    ASSERT_EQ(start->text(), QStringLiteral("Start practice\tAlt + Space"));
    env.Frame().GetRouter().UpdateIdleItems();
    ASSERT_TRUE(start->isEnabled());
    start->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(practice.bRunning);
    EXPECT_EQ(status->GetMessageText(), "Remaining practice loops: 2");
    QV::CRecordPlayback* controller = QV::GetMidiSystem()->GetRecordPlayback();
    EXPECT_FALSE(controller->IsPlaying()) << "the initial pause comes first";
    // The seconds of the practice timer (timer 101).
    auto second = [this] { view->SendMessage(WM_TIMER, 101, 0); };
    second();
    EXPECT_EQ(status->GetMessageText(), "Remaining practice loops: 2  COUNT DOWN: 1");
    // The pause is over: the pass plays (its start may say that no sound device is found).
    second();
    ASSERT_TRUE(controller->IsPlaying());
    controller->Stop(TRUE);
    ASSERT_TRUE(view->OnPracticePassEnded());
    EXPECT_EQ(status->GetMessageText(), "Remaining practice loops: 1  COUNT DOWN: 3");
    second();
    EXPECT_EQ(status->GetMessageText(), "Remaining practice loops: 1  COUNT DOWN: 2");
    second();
    EXPECT_EQ(status->GetMessageText(), "Remaining practice loops: 1  COUNT DOWN: 1");
    EXPECT_FALSE(controller->IsPlaying());
    second();
    EXPECT_TRUE(controller->IsPlaying()) << "the second pass";
    EXPECT_EQ(status->GetMessageText().find("COUNT DOWN"), std::string::npos);
}

TEST_F(PracticeTest, WithoutRehearsalMarksEitherLoopCommandTakesTheWholeLaidOutScore) {
    CPracticeState& practice = view->GetPracticeState();
    QV::CScore* score = view->GetScore();
    QV::CConductor* conductor = view->GetSong()->GetConductor();
    const std::string whole =
        "~tick~" + std::to_string(conductor->GetAbsoluteTicks(
                       QV::CLocation(score->GetLastLaidOutMeasure() + 1, 0)));
    for (BOOL bNext : {TRUE, FALSE}) {
        practice.loopStart = "~tick~1920";
        practice.loopEnd = "~tick~3840";
        view->SetPracticeLoopAtRehearsalMark(bNext);
        EXPECT_EQ(practice.loopStart, "~tick~0") << bNext;
        EXPECT_EQ(practice.loopEnd, whole) << bNext;
    }
}

} // namespace
