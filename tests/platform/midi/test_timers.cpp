/*
 * Checks the multimedia timer calls against a virtual clock that a test advances by hand and
 * against the real clock. A timer carries the address of a test's own object as user data, and its
 * callback records there what it saw: the time, the call count or the result of killing the timer.
 * Virtual tests set timers, advance the clock and then read exact times; real ones wait for calls
 * with polling loops. Those objects live on the test's stack, so no callback may still be running
 * or due when the test returns.
 */
#include "platform/midi/MidiClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

// What a timer callback saw: the virtual times of its calls.
struct TimerLog {
    // The real clock may call back while the test thread polls Count, so access to the vector in
    // both goes through this lock.
    std::mutex mutex;
    std::vector<DWORD> times;
    UINT killOnCall = 0; // kill the timer from its own callback at this call
    UINT id = 0;
    // Starts at a value other than TIMERR_NOERROR, so a kill that never happened cannot pass for a
    // successful one.
    MMRESULT killResult = 0xFFFF;

    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
};

// The time is stored before the size is compared, so with killOnCall at 3 the kill happens inside
// the third call and three times are logged. Zero leaves the timer running.
void LogTimerCall(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* log = reinterpret_cast<TimerLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->times.push_back(timeGetTime());
    if (log->killOnCall != 0 && log->times.size() == log->killOnCall) {
        log->killResult = timeKillEvent(id);
    }
}

class VirtualTimerTest : public ::testing::Test {
protected:
    // Declared before the installer, so it is destroyed after it and the installer never outlives
    // the clock it points to.
    CVirtualClock clock{1000};
    CScopedMidiClock installed{&clock};
};

TEST_F(VirtualTimerTest, PeriodicTimerFiresAtItsRateAndOneShotOnce) {
    TimerLog periodic;
    TimerLog once;
    periodic.id =
        timeSetEvent(10, 1, LogTimerCall, reinterpret_cast<DWORD_PTR>(&periodic), TIME_PERIODIC);
    once.id = timeSetEvent(25, 1, LogTimerCall, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
    ASSERT_NE(0u, periodic.id);
    ASSERT_NE(0u, once.id);
    EXPECT_NE(periodic.id, once.id);

    // From 1000 to 1100 the periodic timer is due at 1010, 1020 and so on up to 1100, the end
    // point included, which gives ten calls. The one-shot is due at 1025.
    clock.Advance(100);
    ASSERT_EQ(10u, periodic.Count());
    for (size_t i = 0; i < periodic.times.size(); ++i) {
        EXPECT_EQ(1000 + 10 * (i + 1), periodic.times[i]) << "call " << i;
    }
    ASSERT_EQ(1u, once.Count());
    EXPECT_EQ(1025u, once.times[0]);

    // Another 1000 ms adds 100 periodic calls to the first ten.
    clock.Advance(1000);
    EXPECT_EQ(110u, periodic.Count());
    EXPECT_EQ(1u, once.Count());
    // A one-shot timer that fired is gone.
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeKillEvent(once.id));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(periodic.id));
    clock.Advance(100);
    EXPECT_EQ(110u, periodic.Count());
}

TEST_F(VirtualTimerTest, TimerKilledFromItsOwnCallbackStopsWithoutWaiting) {
    TimerLog log;
    log.killOnCall = 3;
    log.id = timeSetEvent(10, 1, LogTimerCall, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    clock.Advance(200); // would hang if the kill waited for its own callback
    EXPECT_EQ(3u, log.Count());
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), log.killResult);
    // The killed timer must also leave the clock's own list, not just stop firing.
    EXPECT_EQ(0, clock.Timers().CountTimers());
}

struct BlockingTimer {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    std::atomic<int> calls{0};
};

// The order of the flags matters: entered tells the test that the callback is in flight, and
// returned is set last, so a killer that sees it knows the wait covered the whole body.
void BlockInTimerCall(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* b = reinterpret_cast<BlockingTimer*>(user);
    ++b->calls;
    b->entered = true;
    while (!b->release) {
        std::this_thread::yield();
    }
    b->returned = true;
}

TEST_F(VirtualTimerTest, KillFromAnotherThreadWaitsForTheCallbackInFlight) {
    BlockingTimer b;
    const UINT id =
        timeSetEvent(10, 1, BlockInTimerCall, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
    // Advance needs its own thread, because the callback holds it up until the test sets release.
    std::thread driver([&] { clock.Advance(10); });
    while (!b.entered) {
        std::this_thread::yield();
    }
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
        // The kill returns only once the callback has returned.
        EXPECT_TRUE(b.returned.load());
        killed = true;
    });
    // Gives a kill that does not wait a bounded chance to show itself; the loop ends early if
    // killed is set.
    for (int i = 0; i < 1000 && !killed; ++i) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(killed.load());
    // Release has to come before both joins: the killer waits for the callback and the driver is
    // inside it, so joining first would deadlock.
    b.release = true;
    killer.join();
    driver.join();
    clock.Advance(100);
    EXPECT_EQ(1, b.calls.load());
}

TEST_F(VirtualTimerTest, ClockWrapsAtThirtyTwoBits) {
    CVirtualClock nearWrap(0xFFFFFFF0ull);
    CScopedMidiClock use(&nearWrap);
    const DWORD before = timeGetTime();
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, and the low 32 bits that timeGetTime returns are 0x10.
    // Unsigned subtraction of the earlier reading still yields 0x20.
    nearWrap.Advance(0x20);
    EXPECT_EQ(0x10u, timeGetTime());
    EXPECT_EQ(0x20u, timeGetTime() - before); // differences stay right across the wrap
}

TEST(MidiTimerTest, CapsAndPeriodsAndRefusedTimers) {
    TIMECAPS caps;
    ASSERT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeGetDevCaps(&caps, sizeof caps));
    EXPECT_EQ(1u, caps.wPeriodMin);
    EXPECT_EQ(1000000u, caps.wPeriodMax);
    // Compared with the count at the start, so periods begun elsewhere in the process do not
    // disturb the test.
    const int begun = GetTimerPeriodsBegun();
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeBeginPeriod(10));
    EXPECT_EQ(begun + 1, GetTimerPeriodsBegun());
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeEndPeriod(10));
    EXPECT_EQ(begun, GetTimerPeriodsBegun());
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeBeginPeriod(0));
    EXPECT_EQ(0u, timeSetEvent(0, 1, LogTimerCall, 0, TIME_ONESHOT));
    EXPECT_EQ(0u, timeSetEvent(10, 1, nullptr, 0, TIME_ONESHOT));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeKillEvent(123456));
}

TEST(MidiTimerTest, RealClockTimerFiresAndIsKilled) {
    TimerLog log;
    const UINT id =
        timeSetEvent(1, 1, LogTimerCall, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    while (log.Count() < 3) {
        std::this_thread::yield();
    }
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
    // The count is final once the kill has returned; the 5 ms sleep leaves room for about five
    // periods in which a stray call would show.
    const size_t after = log.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(after, log.Count());
    std::lock_guard<std::mutex> lock(log.mutex);
    for (size_t i = 1; i < log.times.size(); ++i) {
        // Equal times are allowed, since two calls can read the same millisecond.
        EXPECT_GE(log.times[i], log.times[i - 1]);
    }
}

// Whether this process may run a thread with real-time scheduling: a thread of its own
// tries.
bool MayRunRealTime() {
    bool bGranted = false;
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        bGranted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return bGranted;
}

// Stays at -1 until the callback has run, which the waiting loop below uses as its sign to go on.
std::atomic<int> g_timerThreadPolicy{-1};

void NoteTimerThreadPolicy(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    int nPolicy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &nPolicy, &param);
    g_timerThreadPolicy.store(nPolicy);
}

// The real clock's timer thread runs with real-time scheduling where the system grants it
// and at the normal priority where it does not.
TEST(MidiTimerTest, RealClockTimerThreadRunsRealTimeWhereGranted) {
    const UINT id = timeSetEvent(1, 1, NoteTimerThreadPolicy, 0, TIME_ONESHOT);
    ASSERT_NE(0u, id);
    // Waits for at most 5000 sleeps of 1 ms, so a timer that never fires fails the comparison with
    // -1 instead of hanging the test.
    for (int i = 0; i < 5000 && g_timerThreadPolicy.load() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(MayRunRealTime() ? SCHED_FIFO : SCHED_OTHER, g_timerThreadPolicy.load());
}

} // namespace
