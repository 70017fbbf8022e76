// Playback of a song on the capture ports with the virtual clock: message order and times
// over tempo changes, repeats and endings, the chase at a start in mid-song, the latency
// lead, stopping, and the timer period kept balanced.
#include "tests/engine/midi/PlaybackFixture.h"

#include "engine/engrave/Ennote.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <thread>

namespace QV::test {
namespace {

// The note-on onsets of a port: (ms since the first, pitch).
std::vector<std::pair<int, int>> Onsets(const std::vector<CCaptureMidiBackend::Message>& sent) {
    std::vector<std::pair<int, int>> onsets;
    DWORD dwFirst = 0;
    for (const auto& m : sent) {
        if (!m.IsLong() && (m.dwShort & 0xF0) == 0x90 && ((m.dwShort >> 16) & 0x7F) != 0) {
            if (onsets.empty()) {
                dwFirst = m.dwTime;
            }
            onsets.emplace_back(static_cast<int>(m.dwTime - dwFirst), (m.dwShort >> 8) & 0x7F);
        }
    }
    return onsets;
}

// Every note-on is followed by its note-off (or an all-notes-off on its channel).
std::vector<std::string> HangingNotes(const std::vector<CCaptureMidiBackend::Message>& sent) {
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& m : sent) {
        if (m.IsLong()) {
            continue;
        }
        const int s = m.dwShort & 0xF0;
        const int c = m.dwShort & 0x0F;
        const int d1 = (m.dwShort >> 8) & 0x7F;
        const int d2 = (m.dwShort >> 16) & 0x7F;
        if (s == 0x90 && d2 != 0) {
            ++sounding[{c, d1}];
        } else if (s == 0x80 || s == 0x90) {
            sounding[{c, d1}] = 0;
        } else if (s == 0xB0 && d1 == 123) {
            for (auto& [key, n] : sounding) {
                if (key.first == c) {
                    n = 0;
                }
            }
        }
    }
    std::vector<std::string> hanging;
    for (const auto& [key, n] : sounding) {
        if (n > 0) {
            hanging.push_back(std::to_string(key.first) + "/" + std::to_string(key.second));
        }
    }
    return hanging;
}

void ExpectOnsets(const std::vector<std::pair<int, int>>& expected,
                  const std::vector<std::pair<int, int>>& got, int nToleranceMs) {
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].second, got[i].second) << "note " << i;
        EXPECT_LE(std::abs(expected[i].first - got[i].first), nToleranceMs)
            << "note " << i << " at " << got[i].first << " ms, expected " << expected[i].first;
    }
}

class PlaybackTest : public PlaybackFixture {};

TEST_F(PlaybackTest, TempoChangesSetTheTimes) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    for (int t : {0, 480, 960, 1920, 2400}) {
        pTrack->AddNote(nullptr, t, 60 + t / 480, 100, t + 240, 64);
    }
    AddTempo(0, 500000);
    AddTempo(960, 250000);  // twice as fast from beat 3
    AddTempo(2400, 1000000); // half speed from beat 6
    ASSERT_TRUE(Start(Request()));
    RunUntilStopped();
    EXPECT_FALSE(controller->IsPlaying());
    // 500 ms per quarter, then 250 ms.
    ExpectOnsets({{0, 60}, {500, 61}, {1000, 62}, {1500, 64}, {1750, 65}},
                 Onsets(Sent("Synth A")), 10);
    EXPECT_TRUE(HangingNotes(Sent("Synth A")).empty());
    EXPECT_EQ(1, CountPosted(WM_PLAYBACK_STOPPED));
    EXPECT_EQ(0, GetTimerPeriodsBegun());
}

TEST_F(PlaybackTest, RepeatsEndingsAndSkippedMeasure) {
    conductor->AppendMeasures(nullptr, 2, nullptr); // six measures of 4/4
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    for (int m = 0; m < 6; ++m) {
        pTrack->AddNote(nullptr, m * 1920, 60 + m, 100, m * 1920 + 480, 64);
    }
    // A pickup note written in measure 3 (the first ending) but sounding at the end of
    // measure 2: played on the first pass, not on the second, which skips measure 3.
    CEventNoteOn* pPickup = pTrack->AddNote(nullptr, 3 * 1920 - 240, 80, 100, 3 * 1920, 64);
    CEngraveNote engraving(nullptr, pPickup, CLocation(3, 0));
    conductor->SetStartRepeat(0, true, false);
    conductor->SetEndRepeat(3, true, false);
    conductor->SetMeasureEnding(3, 1, 1, 0, false);
    conductor->SetMeasureEnding(4, 2, 1, 0, true);
    ASSERT_TRUE(Start(Request()));
    RunUntilStopped();
    // Played: 0 1 2 3 | 0 1 2 4 5, two seconds a measure.
    ExpectOnsets({{0, 60},
                  {2000, 61},
                  {4000, 62},
                  {5750, 80},
                  {6000, 63},
                  {8000, 60},
                  {10000, 61},
                  {12000, 62},
                  {14000, 64},
                  {16000, 65}},
                 Onsets(Sent("Synth A")), 10);
    EXPECT_TRUE(HangingNotes(Sent("Synth A")).empty());
    engraving.DetachFromEvent(nullptr, false);
}

TEST_F(PlaybackTest, NestedRepeatsPlayInOrder) {
    conductor->AppendMeasures(nullptr, 1, nullptr); // five measures
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    for (int m = 0; m < 5; ++m) {
        pTrack->AddNote(nullptr, m * 1920, 60 + m, 100, m * 1920 + 480, 64);
    }
    // Measures 1-2 repeated inside the repeat of 0-3.
    conductor->SetStartRepeat(0, true, false);
    conductor->SetStartRepeat(1, true, false);
    conductor->SetEndRepeat(2, true, false);
    conductor->SetEndRepeat(3, true, true);
    CPlaySegmentList segments;
    conductor->UnrollBranchInstructions(segments, kBranchEffective);
    std::vector<int> order;
    int nFrom = 0;
    for (const CPlaySegment& s : segments.m_segments) {
        for (int m = nFrom; m <= s.nLast; ++m) {
            order.push_back(m);
        }
        nFrom = s.nTarget;
    }
    for (int m = nFrom; m < 5; ++m) {
        order.push_back(m);
    }
    ASSERT_TRUE(Start(Request()));
    RunUntilStopped();
    std::vector<std::pair<int, int>> expected;
    for (size_t i = 0; i < order.size(); ++i) {
        expected.emplace_back(static_cast<int>(i) * 2000, 60 + order[i]);
    }
    ASSERT_GT(order.size(), 5u);
    ExpectOnsets(expected, Onsets(Sent("Synth A")), 10);
}

TEST_F(PlaybackTest, StartInMidSongChasesControllersAndPrograms) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 2);
    new CEventProgramChange(nullptr, pTrack->GetEventStream(), 0, 5, false);
    new CEventControlChange(nullptr, pTrack->GetEventStream(), 100, 10, 30, false);
    new CEventControlChange(nullptr, pTrack->GetEventStream(), 200, 7, 90, false);
    new CEventProgramChange(nullptr, pTrack->GetEventStream(), 300, 9, false);
    pTrack->AddNote(nullptr, 100, 50, 100, 200, 64);
    pTrack->AddNote(nullptr, 1920, 60, 100, 2400, 64);
    ASSERT_TRUE(Start(Request(1920)));
    RunUntilStopped();
    std::vector<std::string> sent;
    for (const auto& m : Sent("Synth A")) {
        sent.push_back(ShortText(m.dwShort));
    }
    // The play state at the timer start: bank, the last program, the volume, the pan;
    // then the note. No event before the start goes out as itself.
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ((std::vector<std::string>{"B2 00 00", "B2 20 00", "C2 09 00", "B2 07 5A",
                                        "B2 0A 1E", "92 3C 64"}),
              std::vector<std::string>(sent.begin(), sent.begin() + 6));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "C2 05 00"));
    EXPECT_EQ(0, std::count(sent.begin(), sent.end(), "92 32 64"));
}

TEST_F(PlaybackTest, SlowerDeviceGetsItsMessagesEarlierByItsDelay) {
    AddDevice("Slow", 30);
    AddDevice("Fast", 0);
    AddTrack("Slow", 0)->AddNote(nullptr, 480, 60, 100, 960, 64);
    AddTrack("Fast", 1)->AddNote(nullptr, 480, 62, 100, 960, 64);
    ASSERT_TRUE(Start(Request()));
    RunUntilStopped();
    const auto slow = Sent("Slow");
    const auto fast = Sent("Fast");
    auto noteOnTime = [](const std::vector<CCaptureMidiBackend::Message>& sent) {
        for (const auto& m : sent) {
            if ((m.dwShort & 0xF0) == 0x90) {
                return static_cast<int>(m.dwTime);
            }
        }
        return -1;
    };
    ASSERT_GT(noteOnTime(slow), 0);
    ASSERT_GT(noteOnTime(fast), 0);
    const int nLead = noteOnTime(fast) - noteOnTime(slow);
    EXPECT_GE(nLead, 30 - 10);
    EXPECT_LE(nLead, 30 + 10);
}

// A port that schedules gets each message ahead of its time (but those due when the timer
// starts), stamped with the microsecond the song gives it (over a tempo
// change); a port that does not gets it when it is due.
// A stop tells the scheduling port to drop what it still holds.
TEST_F(PlaybackTest, APortThatSchedulesGetsItsMessagesAheadWithTheirTimes) {
    AddDevice("Queue");
    capture.SetSchedules("Queue", true);
    AddDevice("Direct");
    CTrack* pQueued = AddTrack("Queue", 0);
    CTrack* pDirect = AddTrack("Direct", 1);
    AddTempo(0, 500000);
    AddTempo(960, 250000);
    // (tick, microseconds from the start)
    const std::map<int, std::int64_t> times = {{0, 0},          {120, 125000},  {480, 500000},
                                               {600, 625000},   {720, 750000},  {1200, 1125000},
                                               {1320, 1187500}, {7000, 4333333}};
    for (int t : {0, 480, 600, 1200}) {
        pQueued->AddNote(nullptr, t, 60 + t / 120, 100, t + 120, 64);
        pDirect->AddNote(nullptr, t, 40 + t / 120, 100, t + 120, 64);
    }
    pQueued->AddNote(nullptr, 1200, 90, 100, 7000, 64); // still to end when stopped
    ASSERT_TRUE(Start(Request()));
    const std::int64_t startUs =
        static_cast<std::int64_t>(controller->GetPlaybackContext()->GetTimerStartTime()) * 1000;
    clock.Advance(2000);
    controller->Stop(TRUE);
    EXPECT_EQ(1, capture.DropsOfScheduled("Queue"));
    EXPECT_EQ(0, capture.DropsOfScheduled("Direct"));

    // The tick of each note message, in the order the track sends them.
    auto tickOf = [](DWORD dw, int nBase) {
        const int nKey = static_cast<int>((dw >> 8) & 0x7F);
        const bool bOn = (dw & 0xF0) == 0x90 && ((dw >> 16) & 0x7F) != 0;
        if (nKey == 90) {
            return bOn ? 1200 : 7000;
        }
        return (nKey - nBase) * 120 + (bOn ? 0 : 120);
    };
    int nQueued = 0;
    const auto queued = Sent("Queue");
    ASSERT_FALSE(queued.empty());
    for (const auto& m : queued) {
        const DWORD k = m.dwShort & 0xF0;
        if (m.IsLong() || (k != 0x80 && k != 0x90) || m.dueUs == 0) {
            continue; // the stop's own releases go out at once
        }
        ++nQueued;
        const int nTick = tickOf(m.dwShort, 60);
        ASSERT_EQ(1u, times.count(nTick)) << ShortText(m.dwShort);
        EXPECT_EQ(startUs + times.at(nTick), static_cast<std::int64_t>(m.dueUs))
            << ShortText(m.dwShort);
        // The timer's first pass comes a period after its start: what is due at the start
        // goes out then, with its own time.
        const std::int64_t nLateUs = nTick == 0 ? 10000 : 0;
        EXPECT_LE(static_cast<std::int64_t>(m.dwTime) * 1000,
                  static_cast<std::int64_t>(m.dueUs) + nLateUs)
            << ShortText(m.dwShort) << " reached the port after its time";
    }
    EXPECT_EQ(9, nQueued) << "four notes with their releases, and the long note";
    int nDirect = 0;
    for (const auto& m : Sent("Direct")) {
        const DWORD k = m.dwShort & 0xF0;
        if (m.IsLong() || (k != 0x80 && k != 0x90)) {
            continue;
        }
        EXPECT_EQ(0u, m.dueUs);
        if (nDirect < 8) {
            const int nTick = tickOf(m.dwShort, 40);
            const std::int64_t dueMs = (startUs + times.at(nTick)) / 1000;
            EXPECT_GE(static_cast<std::int64_t>(m.dwTime), dueMs) << ShortText(m.dwShort);
            EXPECT_LE(static_cast<std::int64_t>(m.dwTime), dueMs + 10) << ShortText(m.dwShort);
        }
        ++nDirect;
    }
    EXPECT_GE(nDirect, 8);
    EXPECT_TRUE(HangingNotes(Sent("Queue")).empty());
}

TEST_F(PlaybackTest, StoppingTwiceSilencesAndReportsEachTime) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    pTrack->AddNote(nullptr, 0, 60, 100, 7000, 64);
    pTrack->AddNote(nullptr, 480, 64, 100, 7000, 64);
    ASSERT_TRUE(Start(Request()));
    clock.Advance(800); // both notes sound
    ASSERT_EQ(2u, Onsets(Sent("Synth A")).size());
    controller->Stop(TRUE);
    EXPECT_FALSE(controller->IsPlaying());
    const size_t nAfterFirst = Sent("Synth A").size();
    controller->Stop(TRUE);
    EXPECT_GT(Sent("Synth A").size(), nAfterFirst); // the devices are reset again
    EXPECT_EQ(2, CountPosted(WM_PLAYBACK_STOPPED));
    EXPECT_TRUE(controller->GetPlaybackContext()->GetQueue()->IsEmpty());
    EXPECT_TRUE(HangingNotes(Sent("Synth A")).empty());
    EXPECT_EQ(0, GetTimerPeriodsBegun());
    clock.Advance(1000);
    EXPECT_EQ(2u, Onsets(Sent("Synth A")).size()); // nothing more is played
}

TEST_F(PlaybackTest, TrackMutedWhilePlayingReleasesItsNotes) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    pTrack->AddNote(nullptr, 0, 60, 100, 960, 64);
    pTrack->AddNote(nullptr, 1440, 62, 100, 1600, 64);
    ASSERT_TRUE(Start(Request()));
    clock.Advance(200);
    ASSERT_EQ(1u, Onsets(Sent("Synth A")).size());
    pTrack->SetMuted(nullptr, true);
    clock.Advance(900); // past the first note's end
    const auto notes = Notes("Synth A");
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ("80 3C 40", notes[1].substr(notes[1].find(':') + 1));
    RunUntilStopped();
    EXPECT_EQ(1u, Onsets(Sent("Synth A")).size()); // the muted note never starts
}

TEST_F(PlaybackTest, PeriodIsEndedOnceWhateverTheStop) {
    AddDevice("Synth A");
    AddTrack("Synth A", 0)->AddNote(nullptr, 0, 60, 100, 480, 64);
    // Stopped before the timer started.
    ASSERT_TRUE(controller->StartPlayback(Request()));
    EXPECT_EQ(1, GetTimerPeriodsBegun());
    controller->Stop(TRUE);
    EXPECT_EQ(0, GetTimerPeriodsBegun());
    controller->Stop(TRUE);
    EXPECT_EQ(0, GetTimerPeriodsBegun());
    // A failed start leaves nothing begun and the controller idle.
    PlaybackRequest bad = Request();
    bad.pConfig = nullptr;
    EXPECT_FALSE(controller->StartPlayback(bad));
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_EQ(0, GetTimerPeriodsBegun());
}

TEST_F(PlaybackTest, FixedTempoSetWhilePlayingHoldsFromTheCurrentTick) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    for (int t : {0, 480, 960, 1440}) {
        pTrack->AddNote(nullptr, t, 60 + t / 480, 100, t + 240, 64);
    }
    AddTempo(0, 500000);
    ASSERT_TRUE(Start(Request()));
    clock.Advance(700); // tick 672
    controller->GetPlaybackContext()->SetFixedTempoFromCurrentTick(60, 480);
    RunUntilStopped();
    // 60 beats a minute from tick 672 on: 288 ticks take 600 ms, a quarter 1000 ms.
    ExpectOnsets({{0, 60}, {500, 61}, {1300, 62}, {2300, 63}}, Onsets(Sent("Synth A")), 10);
}

TEST_F(PlaybackTest, SentTimeIsReadWhileTheTimerThreadWritesIt) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    CEventNoteOn* pFirst = pTrack->AddNote(nullptr, 480, 60, 100, 7000, 64);
    CEventNoteOn* pSecond = pTrack->AddNote(nullptr, 960, 62, 100, 7000, 64);
    // A window's thread watches the stamps while the timer thread sends.
    std::atomic<bool> bDone{false};
    std::atomic<DWORD> dwSeenFirst{0};
    std::atomic<DWORD> dwSeenSecond{0};
    std::thread watcher([&] {
        while (!bDone.load() && (dwSeenFirst.load() == 0 || dwSeenSecond.load() == 0)) {
            if (dwSeenFirst.load() == 0) {
                dwSeenFirst.store(pFirst->GetSentTime());
            }
            if (dwSeenSecond.load() == 0) {
                dwSeenSecond.store(pSecond->GetSentTime());
            }
        }
    });
    EXPECT_EQ(0u, pFirst->GetSentTime());
    ASSERT_TRUE(Start(Request()));
    // Each note-on is seen by the watcher before the clock goes on.
    auto waitSeen = [&](std::atomic<DWORD>& seen) {
        for (int i = 0; i < 200 && seen.load() == 0; ++i) {
            clock.Advance(10);
            for (int spin = 0; spin < 1000 && seen.load() == 0; ++spin) {
                std::this_thread::yield();
            }
        }
    };
    waitSeen(dwSeenFirst);
    waitSeen(dwSeenSecond);
    bDone.store(true);
    watcher.join();
    const auto sent = Sent("Synth A");
    std::vector<DWORD> onTimes;
    for (const auto& m : sent) {
        if ((m.dwShort & 0xF0) == 0x90) {
            onTimes.push_back(m.dwTime);
        }
    }
    ASSERT_EQ(2u, onTimes.size());
    EXPECT_EQ(onTimes[0], dwSeenFirst.load());
    EXPECT_EQ(onTimes[1], dwSeenSecond.load());
    controller->Stop(TRUE);
}

TEST_F(PlaybackTest, QueueWaitsWhileTheViewsWorkerLaysOutItsMeasures) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    pTrack->AddNote(nullptr, 0, 60, 100, 480, 64);
    pTrack->AddNote(nullptr, 1920, 62, 100, 480, 64);
    CScore score(song.get());
    PlaybackRequest request = Request();
    request.pScore = &score;
    ASSERT_TRUE(controller->StartPlayback(request));
    // The worker runs and has laid out nothing yet: the idle passes queue nothing and ask
    // to come again.
    score.GetRunningEvent().Set();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(controller->StartTimer());
    }
    EXPECT_EQ(0u, controller->GetTimerId());
    EXPECT_TRUE(controller->GetPlaybackContext()->GetEntries().empty());
    // The worker stops without those measures: the music plays without their notation.
    score.GetRunningEvent().Reset();
    for (int i = 0; i < 100 && controller->GetTimerId() == 0; ++i) {
        controller->StartTimer();
    }
    ASSERT_NE(0u, controller->GetTimerId());
    RunUntilStopped();
    EXPECT_EQ(2u, Onsets(Sent("Synth A")).size());
    EXPECT_EQ(0, CountPosted(WM_PLAYBACK_PAGE));
}

TEST(RecordPlaybackTest, TimerPeriodRule) {
    struct Case {
        UINT wMin, wMax, period;
    };
    for (const Case& c : {Case{1, 1000000, 10}, Case{16, 1000000, 16}, Case{1, 5, 10}}) {
        TIMECAPS caps;
        caps.wPeriodMin = c.wMin;
        caps.wPeriodMax = c.wMax;
        EXPECT_EQ(c.period, CRecordPlayback::ComputeTimerPeriod(caps)) << c.wMin << " " << c.wMax;
    }
}

} // namespace
} // namespace QV::test
