// The metronome on the capture ports with the virtual clock: the computer's beep, and the
// count-down that goes on clicking after the end of a recording to the end of the song.
#include "tests/engine/midi/PlaybackFixture.h"

#include "platform/midi/Beep.h"

namespace QV::test {
namespace {

class MetronomeTest : public PlaybackFixture {
public:
    // A note that ends with the song: four 4/4 measures at 500 ms a quarter end at 8000 ms.
    void AddLastNote() { AddTrack("Synth A", 0)->AddNote(nullptr, 6720, 60, 100, 7680, 64); }

    // A recording to the end of the song.
    PlaybackRequest Recording(bool bAudible) {
        PlaybackRequest r = Request();
        r.bRecording = true;
        r.bMetronomeAudible = bAudible;
        return r;
    }

    // The WM_PLAYBACK_POSITION posts of measures from nFirstMeasure on:
    // "measure/position/ms per pulse".
    static std::vector<std::string> Positions(int nFirstMeasure) {
        std::lock_guard lock(PostedMutex());
        std::vector<std::string> lines;
        for (const PostedMessage& m : PostedMessages()) {
            const int nMeasure = static_cast<short>(m.lParam & 0xFFFF);
            if (m.nMessage == WM_PLAYBACK_POSITION && nMeasure >= nFirstMeasure) {
                lines.push_back(std::to_string(nMeasure) + "/" +
                                std::to_string((m.lParam >> 16) & 0xFFFF) + "/" +
                                std::to_string(m.wParam));
            }
        }
        return lines;
    }
};

TEST_F(MetronomeTest, BeepCountDownGoesOnPastTheEndUntilStopped) {
    AddDevice("Synth A");
    AddLastNote();
    for (bool bAudible : {true, false}) {
        SCOPED_TRACE(bAudible ? "audible" : "silent");
        {
            std::lock_guard lock(PostedMutex());
            PostedMessages().clear();
        }
        capture.ClearSent();
        CBeepCapture beeps;
        ASSERT_TRUE(Start(Recording(bAudible)));
        const DWORD dwStart = timeGetTime();
        clock.Advance(9900);
        // Still playing: the count-down ends only with a stop.
        EXPECT_TRUE(controller->IsPlaying());
        EXPECT_EQ(0, CountPosted(WM_PLAYBACK_STOPPED));
        // The song's last note is released on time, while the count-down runs.
        const auto notes = Notes("Synth A");
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ("1000:80 3C 40", notes.back());
        if (bAudible) {
            // A beep on every beat: sixteen in the song, then on past its end.
            const std::vector<DWORD> times = beeps.Times();
            ASSERT_EQ(20u, times.size());
            for (size_t i = 0; i < times.size(); ++i) {
                EXPECT_NEAR(500.0 * static_cast<double>(i),
                            static_cast<double>(times[i] - times[0]), 10.0)
                    << "beep " << i;
            }
            EXPECT_LE(times[0] - dwStart, 10u);
        } else {
            EXPECT_EQ(0, beeps.Count());
        }
        // The count-down reports every beat after the end, audible or not, counting the
        // measures on past the last one, with the milliseconds of a pulse.
        EXPECT_EQ((std::vector<std::string>{"4/0/500", "4/480/500", "4/960/500", "4/1440/500"}),
                  Positions(4));
        controller->Stop(TRUE);
        EXPECT_FALSE(controller->IsPlaying());
        const int nBeeps = beeps.Count();
        clock.Advance(2000);
        EXPECT_EQ(nBeeps, beeps.Count());
        EXPECT_EQ(0, GetTimerPeriodsBegun());
    }
}

TEST_F(MetronomeTest, MidiCountDownClicksHalfABeatLong) {
    AddDevice("Synth A");
    AddLastNote();
    config->SetMetronomeUsesBeep(FALSE);
    // Down-beat 70, primary 71, secondary 72 on channel 10.
    config->SetMetronomeSettings(AddDevice("Metronome"), 9, 70, 71, 72, 110, 90, 80, 10);
    ASSERT_TRUE(Start(Recording(true)));
    clock.Advance(10100);
    // The clicks after the song's end (8000 ms after the first click): a note-on on each
    // beat, its note-off half a beat later, the down-beat first.
    std::vector<std::string> after;
    for (const std::string& line : Notes("Metronome")) {
        if (std::stoi(line) >= 8000 - 10) {
            after.push_back(line);
        }
    }
    ASSERT_EQ(9u, after.size());
    auto at = [](const std::string& line) { return std::stoi(line); };
    auto message = [](const std::string& line) { return line.substr(line.find(':') + 1); };
    EXPECT_EQ("99 46 6E", message(after[0]));
    EXPECT_EQ("89 46 00", message(after[1]));
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(8000.0 + 250.0 * static_cast<double>(i), at(after[i]), 10.0) << after[i];
        EXPECT_EQ(i % 2 == 0 ? "99" : "89", message(after[i]).substr(0, 2)) << after[i];
    }
    // The later beats of the measure take the primary or the secondary click; the next
    // measure starts with the down-beat again.
    EXPECT_EQ("99 46 6E", message(after[8]));
    for (size_t i = 2; i < 8; ++i) {
        const std::string pitch = message(after[i]).substr(3, 2);
        EXPECT_TRUE(pitch == "47" || pitch == "48") << after[i];
    }
    EXPECT_EQ("5/0/500", Positions(5).front());
    // A stop in the middle of a click (the last note-on above) releases it.
    controller->Stop(TRUE);
    const auto notes = Notes("Metronome");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ("89 46 00", message(notes.back()));
}

// A count-in of one measure before the song's first measure clicks on every beat, with
// the metronome heard or only during the count-in, and reports each beat as measure -1.
TEST_F(MetronomeTest, CountInClicksAndReportsItsBeats) {
    AddDevice("Synth A");
    AddLastNote();
    struct Case {
        const char* what;
        bool bAudible;
        bool bDuringCountIn;
        size_t nBeeps; // the four beats of the count-in, then the song's beats
    };
    const Case cases[] = {
        {"heard", true, false, 20},
        {"only during the count-in", false, true, 5}, // the count-in's end is a beat too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(PostedMutex());
            PostedMessages().clear();
        }
        CBeepCapture beeps;
        PlaybackRequest r = Request(-1920);
        r.nCountInTicks = 1920;
        r.bMetronomeAudible = c.bAudible;
        r.bMetronomeDuringCountIn = c.bDuringCountIn;
        ASSERT_TRUE(Start(r));
        const DWORD dwStart = timeGetTime();
        RunUntilStopped();
        const std::vector<DWORD> times = beeps.Times();
        ASSERT_EQ(c.nBeeps, times.size());
        EXPECT_LE(times[0] - dwStart, 10u);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(500.0 * static_cast<double>(i),
                        static_cast<double>(times[i] - times[0]), 10.0)
                << "beep " << i;
        }
        // The count-in measure reports the beats as the song's first measure does.
        const std::vector<std::string> positions = Positions(-1);
        ASSERT_GE(positions.size(), 8u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ("-1/" + positions[i + 4].substr(2), positions[i]) << i;
            EXPECT_EQ("0/", positions[i + 4].substr(0, 2)) << i;
        }
        EXPECT_EQ("-1/0/500", positions[0]);
    }
}

} // namespace
} // namespace QV::test
