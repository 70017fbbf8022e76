// The main toolbar in the program's window: its controls in their row, the tempo percent
// and the volume slider's limits, the tempo display's beats per minute and beat unit, the
// space bar on the bar, View > Show toolbar, and a picture of the window with the bar.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/AppServices.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractSlider>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A MIDI file of one meter and tempo and a few quarter notes on middle C.
std::string MidiFile(int nNumerator, int nDenominatorPower, int nMicrosPerQuarter) {
    std::string conductor;
    // The length is passed explicitly because the event starts with a zero delta time, and a plain
    // literal would end at that first NUL and append nothing.
    conductor += std::string("\0\xFF\x58\x04", 4);
    conductor += static_cast<char>(nNumerator);
    // The denominator is stored as a power of two, so 3 means eighths and 2 means quarters.
    conductor += static_cast<char>(nDenominatorPower);
    conductor += "\x18\x08";
    conductor += std::string("\0\xFF\x51\x03", 4);
    // The tempo goes in as three bytes, high byte first: 500,000 is 0x07A120 and gives 07 A1 20.
    // Larger values than 24 bits lose their top.
    conductor += static_cast<char>((nMicrosPerQuarter >> 16) & 0xFF);
    conductor += static_cast<char>((nMicrosPerQuarter >> 8) & 0xFF);
    conductor += static_cast<char>(nMicrosPerQuarter & 0xFF);
    conductor += std::string("\0\xFF\x2F\0", 4);
    std::string notes;
    for (int i = 0; i < 8; ++i) {
        // Each note starts with no gap after the last one ends, so the eight notes fill 8 x 480 =
        // 3840 ticks.
        notes += std::string(1, '\0');
        notes += "\x90\x3C\x50";
        // A variable-length number: 0x83 carries 3 with the continue bit and 0x60 is 96, so 3 x
        // 128 + 96 = 480.
        notes += "\x83\x60"; // 480 ticks
        notes += "\x80\x3C\x40";
    }
    notes += std::string("\0\xFF\x2F\0", 4);
    // Puts the track tag and a big-endian byte count before the events. The count covers the body
    // alone, not these eight bytes, so it has to be taken after all events are in.
    auto chunk = [](const std::string& body) {
        std::string c = "MTrk";
        const size_t n = body.size();
        c += static_cast<char>((n >> 24) & 0xFF);
        c += static_cast<char>((n >> 16) & 0xFF);
        c += static_cast<char>((n >> 8) & 0xFF);
        c += static_cast<char>(n & 0xFF);
        return c + body;
    };
    // The header announces format 1, two tracks and 0x01E0 = 480 ticks a quarter. The beat units
    // expected in the tests below (240, 480, 720, 960) rest on that division.
    return std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14) + chunk(conductor) + chunk(notes);
}

class MainToolBarTest : public ::testing::Test {
protected:
    // The frame and its bar come from the environment, not from the fixture, so documents left by
    // an earlier test are closed first. A failed assertion here keeps the test body from running
    // with a null bar.
    void SetUp() override {
        env.CloseAll();
        bar = &env.Frame().GetToolBarMgr()->GetMainToolBar();
        ASSERT_NE(bar->GetBar(), nullptr);
    }
    // Runs after a failed assertion too. Playback is stopped while the view still exists, then the
    // documents are closed.
    void TearDown() override {
        if (auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView()))
            view->StopPlayback(TRUE);
        env.CloseAll();
    }
    // A failed open is only recorded, and the result is whatever view is active, or null when that
    // is no CQLView. Callers therefore assert on the pointer before they use it.
    CQLView* Open(const std::string& name, const std::string& bytes) {
        EXPECT_NE(env.App().OpenDocumentFile(env.WriteFile(name, bytes)), nullptr);
        return dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    }
    AppTestEnv& env = AppTestEnv::Get();
    CMainToolBar* bar = nullptr;
};

TEST_F(MainToolBarTest, TheControlsStandInOneRowInTheirOrderWithTheirTips) {
    // Command IDs from left to right. The numbers follow no sequence, so this list is what fixes
    // the expected order.
    const UINT order[] = {2001, 1001, 1784, 2002, 1008, 1007, 1003, 1042, 1848, 1004, 1012,
                          1238, 1884, 1002, 1005, 1824, 1485, 1015, 1778, 1777, 1014, 1006};
    env.Frame().resize(1200, 600);
    env.Frame().show();
    bar->GetBar()->show();
    // Lets the pending show and layout events run, since the geometry read below would otherwise
    // be stale.
    QCoreApplication::processEvents();
    int nLastRight = -1;
    for (UINT nID : order) {
        SCOPED_TRACE(nID);
        QWidget* control = bar->GetControl(nID);
        ASSERT_NE(control, nullptr);
        const QRect r = control->geometry();
        // QRect::right() is left + width - 1, so neighbours that touch pass, and the starting -1
        // admits a first control at 0.
        EXPECT_GE(r.left(), nLastRight);
        nLastRight = r.right();
    }
    EXPECT_EQ(bar->GetControl(2001)->toolTip().toStdString(),
              "Rewind (Ctrl + Home); Previous Page (single click); First Page (double click)");
    EXPECT_EQ(bar->GetControl(1884)->toolTip().toStdString(),
              "Volume (v + Up/Down Arrow, or v + Enter to reset)");
    EXPECT_STREQ(CMainToolBar::GetToolTipText(1011),
                 "Beats Per Minute (click to change permanent tempo, or type command 'qste' or "
                 "'qstm')");
    // An unknown ID has to give an empty string: EXPECT_STREQ would fail on a null pointer.
    EXPECT_STREQ(CMainToolBar::GetToolTipText(1999), "");
}

TEST_F(MainToolBarTest, TheTempoPercentAndTheVolumeSliderKeepTheirLimits) {
    auto* spin = dynamic_cast<QSpinBox*>(bar->GetControl(CMainToolBar::IDC_TEMPO_PERCENT));
    ASSERT_NE(spin, nullptr);
    bar->SetTempoPercent(100);
    // 400 typed and the box left: 300.
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Selecting first makes the typed digits replace the old 100 instead of joining it.
    edit->selectAll();
    QTest::keyClicks(edit, "400");
    EXPECT_EQ(edit->text().toStdString(), "400%");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bar->GetTempoPercent(TRUE), 300);
    // The spin clicked below 10 stays at 10.
    bar->SetTempoPercent(11);
    // From 11 the first step arrives at 10 and the second has to leave it there.
    spin->stepBy(-1);
    spin->stepBy(-1);
    EXPECT_EQ(bar->GetTempoPercent(TRUE), 10);
    bar->SetTempoPercent(100);
    EXPECT_EQ(spin->value(), 100);

    auto* slider = dynamic_cast<QSlider*>(bar->GetControl(CMainToolBar::IDC_VOLUME));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 10);
    EXPECT_EQ(slider->maximum(), 90);
    bar->StepVolume(CMainToolBar::kStepReset);
    // Keys: the line steps move the volume by 2, the page steps by 5, within 0..100, the
    // slider held within 10..90.
    struct Case {
        // The cases run on from one another, starting at the reset volume of 50: 50 + 2 = 52, 52 +
        // 2 x 5 = 62, 62 + 50 stops at 100, 100 - 2 = 98, 98 - 150 stops at 0. The 98 also shows
        // that a step counts from the volume and not from the slider, which stands at 90 by then.
        // Reordering the rows changes the expected values.
        QAbstractSlider::SliderAction action;
        int nTimes;
        int nVolume;
    } const cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 1, 52}, {QAbstractSlider::SliderPageStepAdd, 2, 62},
        {QAbstractSlider::SliderPageStepAdd, 10, 100}, {QAbstractSlider::SliderSingleStepSub, 1, 98},
        {QAbstractSlider::SliderPageStepSub, 30, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.nTimes; ++i)
            bar->OnVolumeAction(c.action, slider->sliderPosition());
        EXPECT_EQ(bar->GetVolume(), c.nVolume);
        EXPECT_EQ(bar->GetVolumeSliderPos(), std::clamp(c.nVolume, 10, 90));
    }
    // A drag cannot leave the slider's range; the release takes its position.
    slider->setSliderPosition(0);
    // The keys left the volume at 0 with the slider at 10. QAbstractSlider bounds the position
    // asked for to its minimum, so the release hands over 10 and the volume rises to it.
    bar->OnVolumeReleased(slider->value());
    EXPECT_EQ(bar->GetVolume(), 10);
    // The bar outlives this test, so the volume goes back to its reset value for the next one.
    bar->StepVolume(CMainToolBar::kStepReset);
}

TEST_F(MainToolBarTest, TheTempoDisplayCountsInSixtyFourBitsAndPicksTheBeatUnit) {
    struct Case {
        // Expected value: 60,000,000 / micros x percent / 100 x 480 / unit, with the fraction
        // dropped. For {100, 720, 600000} that is 100 x 480 / 720 = 66.67, shown as 66. Multiplied
        // out first, 60,000,000 x 300 x 480 is 8.64 trillion, far beyond 32 bits.
        int nPercent, nUnit, nMicros, nBpm;
    } const cases[] = {
        {100, 480, 500000, 120}, {300, 480, 500000, 360}, {300, 120, 500000, 1440},
        {300, 240, 250000, 1440}, {10, 960, 500000, 6}, {100, 720, 600000, 66},
        {100, 480, 0, 120}, // no tempo: 500,000
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainToolBar::TempoDisplayValue(c.nPercent, c.nUnit, c.nMicros), c.nBpm)
            << c.nPercent << " " << c.nUnit;

    // 6/8 at 100 quarters a minute: eighths; at 80: dotted quarters; 3/4: quarters.
    struct Song {
        // The unit is in ticks at 480 a quarter: 240 is an eighth, 720 a dotted quarter, 960 a
        // half. The two 6/8 rows differ only in tempo, so the choice depends on speed as well as
        // on the meter.
        int nNumerator, nPower, nMicros, nUnit;
    } const songs[] = {{6, 3, 600000, 240}, {6, 3, 750000, 720}, {3, 2, 600000, 480},
                       {2, 1, 500000, 960}};
    for (const Song& s : songs) {
        SCOPED_TRACE(s.nNumerator * 100 + s.nMicros);
        CQLView* view = Open("Meter.mid", MidiFile(s.nNumerator, s.nPower, s.nMicros));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(bar->BeatUnitForLocation(view->GetSong(), QV::CLocation(0)), s.nUnit);
        // The idle pass counts in the meter's unit.
        bar->SetTempoPercent(100);
        bar->OnIdleUpdate();
        // A whole note is 4 x 480 = 1920 ticks, so power 3 gives 240. For 6/8 at 80 the idle pass
        // thus shows 240 although BeatUnitForLocation answers 720, and the display reads 160.
        const int nMeterUnit = 1920 / (1 << s.nPower);
        EXPECT_EQ(bar->GetBeatUnit(), nMeterUnit);
        EXPECT_EQ(bar->GetTempoDisplayText(),
                  std::to_string(CMainToolBar::TempoDisplayValue(100, nMeterUnit, s.nMicros)));
        // Closed within the loop so that the next song is opened with no other document around.
        env.CloseAll();
    }
    // Without a song the quarter note is the fallback.
    EXPECT_EQ(bar->BeatUnitForLocation(nullptr, QV::CLocation(0)), 480);
}

TEST_F(MainToolBarTest, SpaceOnTheBarPlaysOnlyWithASongAndShowToolbarHidesTheBar) {
    auto* slider = bar->GetControl(CMainToolBar::IDC_VOLUME);
    ASSERT_NE(slider, nullptr);
    // FALSE means the bar did not take the key.
    EXPECT_FALSE(bar->OnBarKey(Qt::Key_Space, FALSE)); // nothing open
    CQLView* view = Open("Space.mid", MidiFile(4, 2, 500000));
    ASSERT_NE(view, nullptr);
    QV::CRecordPlayback* controller = QV::GetMidiSystem()->GetRecordPlayback();
    // The key goes to the slider, not straight to OnBarKey, so this also checks that a control
    // with the focus passes the space bar on.
    QTest::keyClick(slider, Qt::Key_Space);
    EXPECT_TRUE(controller->IsPlaying());
    // While playing, the arrows stop playback.
    EXPECT_TRUE(bar->OnBarKey(Qt::Key_Down, FALSE));
    EXPECT_FALSE(controller->IsPlaying());

    CCommandRouter& router = env.Frame().GetRouter();
    CCmdUI ui(ID_VIEW_MAIN_TOOLBAR);
    router.Update(ui);
    // The enabled state is an optional that stays empty when no handler sets it, so it is checked
    // before it is read.
    ASSERT_TRUE(ui.m_enabled.has_value());
    EXPECT_TRUE(*ui.m_enabled);
    // The setting may be on or off at this point. The first command is compared with its opposite,
    // and the second brings it back for later tests.
    const BOOL bShown = env.Frame().GetToolBarMgr()->m_bShowMainToolBar;
    // A child widget counts as visible only while its window is shown.
    env.Frame().show();
    ASSERT_TRUE(router.Execute(ID_VIEW_MAIN_TOOLBAR));
    EXPECT_EQ(bar->GetBar()->isVisible(), !bShown);
    ASSERT_TRUE(router.Execute(ID_VIEW_MAIN_TOOLBAR));
    EXPECT_EQ(bar->GetBar()->isVisible(), bShown != FALSE);
}

TEST_F(MainToolBarTest, TheWindowShowsTheBarAboveTheScore) {
    // Binary mode keeps the MIDI bytes from being translated as text on platforms that do so.
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    CQLView* view = Open("Toolbar.mid", std::string(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>()));
    ASSERT_NE(view, nullptr);
    env.Frame().resize(1100, 700);
    env.Frame().show();
    env.Frame().GetToolBarMgr()->ShowControlBars(1);
    // Brings the tempo display up to date with the opened song before it is checked and drawn.
    bar->OnIdleUpdate();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->GetBar()->isVisible());
    EXPECT_EQ(env.Frame().toolBarArea(bar->GetBar()), Qt::TopToolBarArea);
    // The 3/4 waltz counts quarters at its tempo.
    EXPECT_EQ(bar->GetBeatUnit(), 480);
    EXPECT_FALSE(bar->GetTempoDisplayText().empty());
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/main_toolbar.png";
    // Only the saving is checked; the picture itself is compared with nothing.
    ASSERT_TRUE(env.Frame().grab().save(QString::fromStdString(png)));
}

// The select-mode and add-mode buttons: without a song they say that none is open and
// change nothing; with one each click sets its mouse mode and the bar shows it pressed.
TEST_F(MainToolBarTest, TheModeButtonsSetTheMouseModeOfAnOpenSong) {
    auto* frame = dynamic_cast<CTunewrightMainFrame*>(&env.Frame());
    ASSERT_NE(frame, nullptr);
    auto* add = qobject_cast<QToolButton*>(bar->GetControl(CMainToolBar::IDC_ADD_MODE));
    auto* select = qobject_cast<QToolButton*>(bar->GetControl(CMainToolBar::IDC_SELECT_MODE));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(frame->IsSelectMode());
    // The message list belongs to the environment, so it is emptied to make the counts below this
    // test's own.
    env.m_messages.clear();
    bar->OnIdleUpdate();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_EQ(env.m_messages[0], kNoScoreOpenMessage);
    EXPECT_TRUE(frame->IsSelectMode());

    CQLView* view = Open("Modes.mid", MidiFile(4, 2, 500000));
    ASSERT_NE(view, nullptr);
    env.Frame().show();
    bar->OnIdleUpdate();
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(frame->IsAddMode());
    // The click changes the frame's mode, and the idle pass then carries that mode over to the
    // pressed look of both buttons.
    bar->OnIdleUpdate();
    EXPECT_TRUE(add->isChecked());
    EXPECT_FALSE(select->isChecked());
    // Besides testing the way back, this leaves the frame in select mode, the state asserted at
    // the start.
    QTest::mouseClick(select, Qt::LeftButton);
    EXPECT_TRUE(frame->IsSelectMode());
    bar->OnIdleUpdate();
    EXPECT_FALSE(add->isChecked());
    EXPECT_TRUE(select->isChecked());
    // Still the one message from the click without a song: the clicks with a song open added none.
    EXPECT_EQ(env.m_messages.size(), 1u);
}

} // namespace
