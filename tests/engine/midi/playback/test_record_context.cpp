// The MIDI input ring: its limits, its filter, its tick conversion and one producer with
// one consumer on two threads.
#include "engine/midi/playback/RecordContext.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

namespace QV {
namespace {

int NoBefore(CSong*, void*) {
    return 1;
}
int NoAfter(CSong*, void*, int) {
    return 1;
}

TEST(RecordContextTest, FullRingRefusesAndSetsOverflow) {
    CRecordContext ring(nullptr);
    const int nOrdinary = CRecordContext::kCapacity - CRecordContext::kReleaseReserve;
    for (int i = 0; i < nOrdinary; ++i) {
        ASSERT_TRUE(ring.Put(CRecordContext::kShortData, 0x403C90, i));
    }
    EXPECT_FALSE(ring.HasOverflowed());
    EXPECT_FALSE(ring.Put(CRecordContext::kShortData, 0x403C90, nOrdinary));
    EXPECT_TRUE(ring.HasOverflowed());
    DWORD t = 0, m = 0, x = 0, f = 0;
    ASSERT_TRUE(ring.Take(t, m, x, f));
    EXPECT_EQ(0u, t);
    EXPECT_TRUE(ring.Put(CRecordContext::kShortData, 0x403C90, nOrdinary + 1));
    EXPECT_TRUE(ring.HasOverflowed()); // never cleared by the ring
}

// A thousand messages a second while the window drains nothing for four seconds: all are
// kept. Once ordinary messages are refused, releases still go in; a release that finds
// the ring wholly full is kept as a held note for the end of the take.
TEST(RecordContextTest, RingHoldsSecondsOfInputAndKeepsEveryRelease) {
    CRecordContext ring(nullptr);
    for (DWORD i = 0; i < 4000; ++i) {
        ASSERT_TRUE(ring.Put(CRecordContext::kShortData, 0x403C90 | ((i & 0x3F) << 8), i)) << i;
    }
    EXPECT_FALSE(ring.HasOverflowed());
    DWORD i = 4000;
    while (ring.Put(CRecordContext::kShortData, 0x403C90, i)) {
        ++i;
    }
    EXPECT_TRUE(ring.HasOverflowed());
    // Note-offs of both forms still enter, in order, until the ring is wholly full.
    const DWORD releases[] = {0x004081, 0x003C90, 0x00407F8F};
    for (DWORD r : releases) {
        EXPECT_TRUE(ring.Put(CRecordContext::kShortData, r, i)) << std::hex << r;
    }
    EXPECT_FALSE(ring.Put(CRecordContext::kShortData, 0x7F4191, i)) << "not a release";
    while (ring.GetCount() < CRecordContext::kCapacity) {
        ASSERT_TRUE(ring.Put(CRecordContext::kShortData, 0x003080, i));
    }
    DWORD m = 0;
    EXPECT_FALSE(ring.TakeHeldRelease(m));
    EXPECT_FALSE(ring.Put(CRecordContext::kShortData, 0x7A4585, i));   // channel 6, key 69
    EXPECT_FALSE(ring.Put(CRecordContext::kShortData, 0x007E9F, i));   // channel 16, key 126
    EXPECT_TRUE(ring.TakeHeldRelease(m));
    EXPECT_EQ(0x004585u, m);
    EXPECT_TRUE(ring.TakeHeldRelease(m));
    EXPECT_EQ(0x007E8Fu, m);
    EXPECT_FALSE(ring.TakeHeldRelease(m));
    // The releases stand in the ring in the order they came.
    DWORD t = 0, x = 0, f = 0;
    std::vector<DWORD> taken;
    while (ring.Take(t, m, x, f)) {
        if (CRecordContext::IsRelease(m) && m != 0x003080) {
            taken.push_back(m);
        }
    }
    EXPECT_EQ(std::vector<DWORD>(std::begin(releases), std::end(releases)), taken);
}

TEST(RecordContextTest, WrapsInOrderAndFilters) {
    CRecordContext ring(nullptr);
    ring.SetTimeOffset(5000);
    for (DWORD i = 0; i < 250; ++i) {
        ASSERT_TRUE(ring.Put(CRecordContext::kShortData, 0x90 | (i << 8), i));
        DWORD t = 0, m = 0, x = 1, f = 1;
        ASSERT_TRUE(ring.Take(t, m, x, f));
        EXPECT_EQ(5000 + i, t);
        EXPECT_EQ(0x90 | (i << 8), m);
        EXPECT_EQ(0u, x);
        EXPECT_EQ(0u, f);
    }
    DWORD t = 0, m = 0, x = 0, f = 0;
    EXPECT_FALSE(ring.Take(t, m, x, f));
    EXPECT_FALSE(ring.Put(CRecordContext::kShortData, 0xF8, 1)); // timing clock
    EXPECT_FALSE(ring.Put(CRecordContext::kShortData, 0xFE, 1)); // active sensing
    EXPECT_FALSE(ring.Put(0x3C4, 0x403C90, 1));                  // not MIM_DATA
    EXPECT_EQ(0, ring.GetCount());
}

TEST(RecordContextTest, TickOfTimeTakesTwiceTheLatencyLead) {
    CSong song(NoBefore, NoAfter, nullptr, nullptr, 0, false);
    song.GetConductor()->AppendMeasures(nullptr, 4, nullptr);
    CRecordContext ring(song.GetConductor());
    ring.SetLatencyLead(20);
    // 500000 microseconds per quarter: 1000 ms are 960 ticks.
    EXPECT_EQ(960, ring.TickOfTime(1040));
}

TEST(RecordContextTest, TwoThreadsLoseAndReorderNothing) {
    CRecordContext ring(nullptr);
    constexpr DWORD kCount = 1000000;
    std::thread producer([&] {
        for (DWORD i = 0; i < kCount;) {
            // The message carries the sequence in its data bytes, the time the rest.
            if (ring.Put(CRecordContext::kShortData, 0x90 | ((i & 0x7F7F) << 8), i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    DWORD next = 0;
    DWORD firstWrong = 0;
    bool bInOrder = true;
    while (next < kCount) {
        DWORD t = 0, m = 0, x = 0, f = 0;
        if (!ring.Take(t, m, x, f)) {
            std::this_thread::yield();
            continue;
        }
        if (bInOrder && (t != next || m != (0x90 | ((next & 0x7F7F) << 8)))) {
            bInOrder = false;
            firstWrong = next;
        }
        ++next;
    }
    producer.join();
    EXPECT_TRUE(bInOrder) << "at " << firstWrong;
    EXPECT_EQ(kCount, next);
    EXPECT_EQ(0, ring.GetCount());
}

} // namespace
} // namespace QV
