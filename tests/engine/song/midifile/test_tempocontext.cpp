/*
 * Checks the conversion between song ticks and time over the conductor's tempo events, and the
 * walk over a track's slices. Times are in 1/100 ms at 480 ticks per quarter, so the default tempo
 * of 500000 makes a quarter 50000 units long. Most tests fill the conductor's event stream first
 * and build the context afterwards; one hands new events to a context that is already running. A
 * context keeps its place in the map between calls, which is why conversions are tried forwards,
 * backwards, after a change of scale and after a jump. The iterator tests at the end use a song
 * fixture of their own.
 */
#include "engine/song/midifile/TMPOCNTX.h"

#include "SongBytes.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV {
namespace {

using test::FailsIn;

// The tempo is in microseconds per quarter, so a larger number means slower music.
struct Tempo {
    int nTick;
    int nTempo;
};

// A tick and its time in 1/100 ms.
struct Point {
    int nTick;
    int nTime;
};

class TempoContextTest : public ::testing::Test {
protected:
    TempoContextTest() : song(nullptr, nullptr, nullptr, nullptr, 0, false) {
        conductor = song.GetConductor();
        SetMap({});
    }

    // Replaces the whole map; an empty list leaves the conductor without tempo events, and the
    // default of 500000 applies. The new events are not kept here: creating them with the stream
    // as argument puts them into it.
    void SetMap(const std::vector<Tempo>& map) {
        conductor->GetEventStream()->DeleteAll(nullptr, false);
        for (const Tempo& t : map) {
            new CEventTempo(nullptr, conductor->GetEventStream(), t.nTick, t.nTempo, true);
        }
    }

    CSong song;
    CConductor* conductor = nullptr;
};

TEST_F(TempoContextTest, TicksAndTimesConvertBothWaysOverTheTempoMap) {
    struct Case {
        const char* name;
        std::vector<Tempo> map;
        // In "one change", tick 1440 is two quarters at 60000 units plus one at 30000, which makes
        // 150000. Before a first tempo that comes later the default tempo holds. Of two events at
        // the same tick the last one counts: at tick 960 that is 300000, so tick 1440 lies at
        // 100000 + 30000.
        std::vector<Point> points; // increasing
    } const cases[] = {
        {"no tempo event", {}, {{0, 0}, {480, 50000}, {960, 100000}, {7680, 800000}}},
        {"one change",
         {{0, 600000}, {960, 300000}},
         {{0, 0}, {480, 60000}, {960, 120000}, {1440, 150000}, {7680, 540000}}},
        {"first tempo later",
         {{960, 600000}},
         {{0, 0}, {480, 50000}, {960, 100000}, {1440, 160000}}},
        {"several changes",
         {{0, 400000}, {480, 800000}, {1440, 250000}},
         {{240, 20000}, {480, 40000}, {1440, 200000}, {1920, 225000}}},
        {"change at the song's end",
         {{0, 500000}, {7680, 1000000}},
         {{7632, 795000}, {7680, 800000}, {8160, 900000}}},
        {"equal ticks",
         {{0, 500000}, {960, 700000}, {960, 300000}},
         {{960, 100000}, {1440, 130000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMap(c.map);
        CTempoContext context(conductor);
        for (const Point& p : c.points) {
            EXPECT_EQ(p.nTime, context.TicksToTime(p.nTick)) << "tick " << p.nTick;
        }
        // Backwards: each conversion rewinds and walks the map again.
        for (auto it = c.points.rbegin(); it != c.points.rend(); ++it) {
            // The way back is exact only because the points were chosen to fall on whole units,
            // and on whole milliseconds for the two checks below; other ticks can lose one, as the
            // truncation test shows.
            EXPECT_EQ(it->nTick, context.TimeToTicks(it->nTime)) << "time " << it->nTime;
            EXPECT_EQ(it->nTime / 100, context.TicksToMilliseconds(it->nTick));
            EXPECT_EQ(it->nTick, context.MillisecondsToTicks(it->nTime / 100));
        }
        // A copy goes on from the same state.
        CTempoContext copy(context);
        EXPECT_EQ(context.TicksToTime(c.points.back().nTick),
                  copy.TicksToTime(c.points.back().nTick));
    }
}

TEST_F(TempoContextTest, ConversionsTruncateTowardZero) {
    CTempoContext context(conductor);
    EXPECT_EQ(104, context.TicksToTime(1)); // 104.17 units
    // Tick 1 becomes 104 units, but 104 * 480 / 50000 is just under 1, so a tick taken to time and
    // back can come out one lower. Code that needs the same tick again must keep the tick.
    EXPECT_EQ(0, context.TimeToTicks(104));
    EXPECT_EQ(1, context.TimeToTicks(105));
    // Truncation goes toward zero on the negative side too; rounding down would give -105.
    EXPECT_EQ(-104, context.TicksToTime(-1));
    EXPECT_EQ(960, context.MillisecondsToTicks(1000));
    EXPECT_EQ(500, context.TicksToMilliseconds(480));
}

TEST_F(TempoContextTest, TimeZeroIsAtTickZeroWhenTheFirstTempoIsLater) {
    SetMap({{1920, 250000}});
    CTempoContext context(conductor);
    EXPECT_EQ(0, context.MillisecondsToTicks(0));
    EXPECT_EQ(0, context.TicksToTime(0));
    // The four quarters before the first event run at the default tempo, 4 * 50000; the event's
    // own tempo of 25000 units per quarter counts only from tick 1920.
    EXPECT_EQ(200000, context.TicksToTime(1920));
    EXPECT_EQ(200000 + 25000, context.TicksToTime(2400));
    EXPECT_EQ(960, context.MillisecondsToTicks(1000));
}

TEST_F(TempoContextTest, AnHourLongSongConvertsWithoutOverflow) {
    // 7200 quarters at 120 per minute, the second half at twice the speed.
    const int nHalf = 1728000;
    SetMap({{0, 500000}, {nHalf, 250000}});
    CTempoContext context(conductor);
    // 1728000 ticks are 3600 quarters of half a second, or 180000000 units. The results fit an
    // int, but the product of ticks and tempo, 1728000 * 500000, is far beyond 32 bits and needs a
    // wider type on the way.
    EXPECT_EQ(180000000, context.TicksToTime(nHalf));
    EXPECT_EQ(360000000, context.TicksToTime(3 * nHalf));
    EXPECT_EQ(3600000, context.TicksToMilliseconds(3 * nHalf));
    EXPECT_EQ(3 * nHalf, context.MillisecondsToTicks(3600000));
    EXPECT_EQ(nHalf, context.TimeToTicks(180000000));

    SetMap({});
    CTempoContext plain(conductor);
    EXPECT_EQ(3600000, plain.TicksToMilliseconds(3456000));
    EXPECT_EQ(3456000, plain.MillisecondsToTicks(3600000));
}

TEST_F(TempoContextTest, ATempoScaleKeepsTimeContinuousAtItsTick) {
    CTempoContext context(conductor);
    EXPECT_EQ(50000, context.TicksToTime(480));
    // The scale multiplies the tempo from tick 480 on while the time reached there stays 50000.
    // The next quarter then takes 100000 units, so tick 960 lies at 150000.
    context.SetTempoScale(2.0, 480);
    EXPECT_EQ(1000000, context.GetTempo());
    EXPECT_EQ(150000, context.TicksToTime(960));
    EXPECT_EQ(960, context.TimeToTicks(150000));
    // Set after the start of the map: no rewind, the segment runs backwards.
    EXPECT_EQ(-50000, context.TicksToTime(0));

    SetMap({{0, 500000}, {960, 300000}});
    CTempoContext fromStart(conductor);
    // Set at tick 0, the scale covers the whole map, including the tempo event that follows:
    // 500000 becomes 1000000 and 300000 becomes 600000.
    fromStart.SetTempoScale(2.0, 0);
    EXPECT_EQ(260000, fromStart.TicksToTime(1440)); // 200000 + 480 ticks at 600000
    EXPECT_EQ(100000, fromStart.TicksToTime(480));  // rewound, scaled from the start
    fromStart.SetTempoScale(1.0, 480);
    // Back at scale 1.0 from tick 480, whose time stays 100000; one quarter at the plain tempo
    // adds 50000.
    EXPECT_EQ(150000, fromStart.TicksToTime(960));
}

TEST_F(TempoContextTest, JumpsContinueTimeWithTheTempoOfTheSource) {
    struct Case {
        const char* name;
        std::vector<Tempo> map;
        int nSource, nTarget, nLimit;
        // In the first case song tick 3840 is reached at 320000 with tempo 300000. After the jump
        // to 0 that tempo goes on, since no event stands at the target, so playback tick 4320 lies
        // at 350000 and not at 370000. In the last case the event at 1920 lies past the limit of
        // 1000, so the tempo of 600000 stays in force although the target 2880 is behind that
        // event.
        std::vector<Point> points; // playback ticks, increasing
    } const cases[] = {
        {"back to the start",
         {{1920, 300000}},
         3840,
         0,
         CTempoContext::kNoTick,
         {{3840, 320000}, {4320, 350000}, {5760, 440000}, {6240, 470000}}},
        {"a tempo at the target applies",
         {{0, 600000}, {1920, 300000}},
         3840,
         0,
         CTempoContext::kNoTick,
         {{4320, 420000}, {5760, 600000}}},
        {"changes beyond the limit stay unapplied",
         {{480, 600000}, {1920, 300000}},
         960,
         2880,
         1000,
         {{1440, 170000}, {2880, 350000}, {4800, 590000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMap(c.map);
        CTempoContext context(conductor);
        const int nSourceTime = context.TicksToTime(c.nSource);
        context.JumpTo(c.nSource, c.nTarget, c.nLimit);
        EXPECT_EQ(c.nTarget - c.nSource, context.GetTickOffset());
        // The jump itself takes no time: the source tick has the same time before and after it.
        EXPECT_EQ(nSourceTime, context.TicksToTime(c.nSource));
        // Times answer song ticks: the playback tick plus the jump's offset.
        for (const Point& p : c.points) {
            EXPECT_EQ(p.nTime, context.TicksToTime(p.nTick)) << "tick " << p.nTick;
            EXPECT_EQ(p.nTick + c.nTarget - c.nSource, context.TimeToTicks(p.nTime))
                << "time " << p.nTime;
        }
    }
}

TEST_F(TempoContextTest, TempoEventsAddedOneByOneAgreeWithTheFinishedMap) {
    const std::vector<Tempo> map = {{0, 600000}, {960, 300000}, {2400, 450000}};
    const std::vector<int> ticks = {0, 240, 480, 960, 1440, 2400, 3000};
    std::vector<int> times;
    CTempoContext recording(conductor);
    size_t nNext = 0;
    for (int nTick : ticks) {
        while (nNext < map.size() && map[nNext].nTick <= nTick) {
            // Brings the running context up to the event's tick under the tempo that held until
            // then, before the new event is created and handed over.
            recording.TicksToTime(map[nNext].nTick);
            auto* pEvent = new CEventTempo(nullptr, conductor->GetEventStream(), map[nNext].nTick,
                                           map[nNext].nTempo, true);
            recording.SetNextTempoEvent(pEvent);
            ++nNext;
        }
        times.push_back(recording.TicksToTime(nTick));
    }
    CTempoContext finished(conductor);
    for (size_t i = 0; i < ticks.size(); ++i) {
        // A context built over the complete map has to give the same times as the one that learned
        // of the events during the walk. Tick 1440, for example, is 120000 + 30000 for both.
        EXPECT_EQ(finished.TicksToTime(ticks[i]), times[i]) << "tick " << ticks[i];
    }
    EXPECT_EQ(60000, times[2]);
    EXPECT_EQ(150000, times[4]);
}

TEST_F(TempoContextTest, BadTempoMapsFailTheAssertion) {
    CTrack loose;
    EXPECT_TRUE(FailsIn([&] { CTempoContext context(&loose); }, "TMPOCNTX"));

    // A tempo of 0 that came from elsewhere than the event's own setters.
    SetMap({{0, 500000}, {960, 500000}});
    static_cast<CEventTempo*>(conductor->GetEventStream()->GetLast())->m_nTempo = 0;
    CTempoContext context(conductor);
    // The zero tempo begins at tick 960, so a conversion that ends before it still works; the
    // assertion comes only when the walk needs that segment.
    EXPECT_EQ(50000, context.TicksToTime(480));
    EXPECT_TRUE(FailsIn([&] { context.TicksToTime(1440); }, "TMPOCNTX"));
    CTempoContext other(conductor);
    // 200000 units lie past the 100000 of tick 960, so the way from time to ticks meets the zero
    // tempo too.
    EXPECT_TRUE(FailsIn([&] { other.TimeToTicks(200000); }, "TMPOCNTX"));

    SetMap({});
    CTempoContext scaled(conductor);
    EXPECT_TRUE(FailsIn([&] { scaled.SetTempoScale(0.0, 0); }, "TMPOCNTX"));
}

// Slices in measures 0 and 2 of the fixture's four measures; measure 1 has none.
class SliceIteratorTest : public test::SongFixture {
protected:
    SliceIteratorTest() {
        const std::pair<int, int> at[] = {{0, 0}, {0, 480}, {2, 960}};
        for (const auto& [nMeasure, nTicks] : at) {
            // The slices are created in song order, so the vector is also the order expected from
            // a forward walk.
            slices.push_back(track->GetMeasure(nMeasure, nullptr, true)
                                 ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false));
        }
    }

    std::vector<CTrackMeasureSlice*> Walk(CTrackSliceIterator& it, bool bForward) {
        std::vector<CTrackMeasureSlice*> walked;
        while (CTrackMeasureSlice* p = bForward ? it.Next() : it.Prev()) {
            walked.push_back(p);
        }
        // Asks once more after the end: a finished iterator has to go on answering null and not
        // start again.
        EXPECT_EQ(nullptr, bForward ? it.Next() : it.Prev());
        return walked;
    }

    std::vector<CTrackMeasureSlice*> slices;
};

TEST_F(SliceIteratorTest, WalksTheSlicesAcrossMeasures) {
    CTrackSliceIterator forward(track, true);
    EXPECT_EQ(slices, Walk(forward, true));
    CTrackSliceIterator backward(track, false);
    EXPECT_EQ((std::vector<CTrackMeasureSlice*>{slices[2], slices[1], slices[0]}),
              Walk(backward, false));

    // An iterator started from a slice leaves that slice out and begins with its neighbour in the
    // given direction. From slices[0] the walk has to pass the empty measure 1 to reach slices[2].
    CTrackSliceIterator afterFirst(slices[0], true);
    EXPECT_EQ((std::vector<CTrackMeasureSlice*>{slices[1], slices[2]}), Walk(afterFirst, true));
    CTrackSliceIterator beforeLast(slices[2], false);
    EXPECT_EQ((std::vector<CTrackMeasureSlice*>{slices[1], slices[0]}), Walk(beforeLast, false));
    CTrackSliceIterator afterLast(slices[2], true);
    EXPECT_TRUE(Walk(afterLast, true).empty());
}

} // namespace
} // namespace QV
