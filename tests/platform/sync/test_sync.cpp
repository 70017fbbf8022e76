/*
 * Tests the critical section, its scoped lock, the event and the thread wrapper, mostly by letting
 * a second thread report what it could do. Workers write plain variables that the test reads after
 * Join, which orders the write before the read; counters read while workers still run are atomic.
 * Waits that should succeed mostly carry a limit of 10000, so a lost signal ends in a failed check
 * and not in a hang.
 */
#include "platform/sync/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(CriticalSection, ReentersOnItsThreadAndExcludesOthers) {
    CCriticalSection cs;
    cs.Lock();
    EXPECT_TRUE(cs.TryLock()); // recursive
    // Gives back one of two counts. The section is still held once, which the other thread's
    // failed TryLock proves; this thread could not test it, because its own TryLock would succeed.
    cs.Unlock();

    bool takenElsewhere = true;
    CThread other;
    other.Start([&] { takenElsewhere = cs.TryLock(); });
    other.Join();
    EXPECT_FALSE(takenElsewhere);
    cs.Unlock();

    // The same CThread object is started again, which works because Join has released its first
    // thread.
    other.Start([&] {
        takenElsewhere = cs.TryLock();
        if (takenElsewhere) {
            cs.Unlock();
        }
    });
    other.Join();
    EXPECT_TRUE(takenElsewhere);
}

TEST(CriticalSection, SingleLockReleasesWhatItHolds) {
    CCriticalSection cs;
    {
        CSingleLock lock(&cs);
        EXPECT_TRUE(lock.IsLocked());
        lock.Lock(); // already held: no second count
        lock.Unlock();
        EXPECT_FALSE(lock.IsLocked());
        // Taken again so that the destructor has a lock to release at the end of the block.
        lock.Lock();
    }
    {
        // Built without taking the section, so its destructor must not unlock either.
        CSingleLock later(&cs, false);
        EXPECT_FALSE(later.IsLocked());
    }
    bool free = false;
    CThread other;
    other.Start([&] {
        free = cs.TryLock();
        if (free) {
            cs.Unlock();
        }
    });
    other.Join();
    EXPECT_TRUE(free);
}

TEST(CriticalSection, GuardsACounterAcrossThreads) {
    CCriticalSection cs;
    long counter = 0;
    std::vector<CThread> threads(4);
    for (CThread& t : threads) {
        t.Start([&] {
            for (int i = 0; i < 10000; ++i) {
                // std::lock_guard calls lock() and unlock() in lower case, so this also checks
                // that the class offers the standard interface.
                std::lock_guard lock(cs);
                ++counter;
            }
        });
    }
    for (CThread& t : threads) {
        t.Join();
    }
    // Four threads of 10000 increments each; an increment lost to a race would leave the sum
    // short.
    EXPECT_EQ(counter, 40000);
}

TEST(SyncEvent, TimedWaitsOnAnUnsignalledEventTimeOut) {
    for (bool manual : {true, false}) {
        CSyncEvent event(manual);
        // A limit of zero polls the state and does not block.
        EXPECT_FALSE(event.Wait(0));
        const auto start = Clock::now();
        EXPECT_FALSE(event.Wait(30));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    }
}

TEST(SyncEvent, ManualResetStaysSignalledUntilReset) {
    CSyncEvent event(true, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));

    // One Set releases every waiter.
    std::atomic<int> released{0};
    std::vector<CThread> waiters(3);
    for (CThread& t : waiters) {
        t.Start([&] {
            if (event.Wait(10000)) {
                ++released;
            }
        });
    }
    // Some waiters may not have reached Wait yet. The event stays signalled, so late ones pass as
    // well.
    event.Set();
    for (CThread& t : waiters) {
        t.Join();
    }
    EXPECT_EQ(released, 3);
    EXPECT_TRUE(event.Wait(0));
}

TEST(SyncEvent, AutoResetReleasesOneWaiterPerSet) {
    CSyncEvent event(false, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0)); // consumed

    // A worker waits with a time limit; the set from this thread reaches it.
    CSyncEvent ready(true);
    bool signalled = false;
    CThread worker;
    worker.Start([&] {
        // Tells that the worker has started, not that it is already waiting. An auto-reset event
        // keeps a set until a wait consumes it, so either order works.
        ready.Set();
        signalled = event.Wait(10000);
    });
    ASSERT_TRUE(ready.Wait(10000));
    event.Set();
    worker.Join();
    EXPECT_TRUE(signalled);
    EXPECT_FALSE(event.Wait(0));

    // Two waiters: each set releases exactly one of them.
    std::atomic<int> released{0};
    CSyncEvent done(false);
    std::vector<CThread> waiters(2);
    for (CThread& t : waiters) {
        t.Start([&] {
            if (event.Wait(10000)) {
                // Counted before done is set, so the test thread sees the new count when it wakes.
                ++released;
                done.Set();
            }
        });
    }
    event.Set();
    ASSERT_TRUE(done.Wait(10000));
    EXPECT_EQ(released, 1);
    // Set again only after the first release was reported: two sets in a row can merge into one
    // signal and leave the second waiter to time out.
    event.Set();
    ASSERT_TRUE(done.Wait(10000));
    for (CThread& t : waiters) {
        t.Join();
    }
    EXPECT_EQ(released, 2);
}

// Linux keeps a nice value per thread, and getpriority accepts a thread id here, so this reads the
// calling thread alone.
int CurrentThreadNice() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(Thread, StartsJoinsAndLowersItsPriority) {
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    struct Case {
        CThread::Priority priority;
        bool lower;
    };
    const Case cases[] = {{CThread::Priority::normal, false},
                          {CThread::Priority::belowNormal, true},
                          {CThread::Priority::lowest, true}};
    // Holds the nice value of the case before, so the cases must run from the highest priority to
    // the lowest: belowNormal has to exceed normal, and lowest has to exceed belowNormal.
    int previous = base;
    for (const Case& c : cases) {
        int nice = 0;
        CThread thread;
        EXPECT_FALSE(thread.Joinable());
        ASSERT_TRUE(thread.Start([&] { nice = CurrentThreadNice(); }, c.priority));
        EXPECT_TRUE(thread.Joinable());
        EXPECT_FALSE(thread.Start([] {})); // still has its thread
        thread.Join();
        EXPECT_FALSE(thread.Joinable());
        // 19 is the highest nice value; a process already there cannot go lower, so the comparison
        // is left out.
        if (base < 19) {
            if (c.lower) {
                EXPECT_GT(nice, previous);
            } else {
                EXPECT_EQ(nice, base);
            }
        }
        previous = nice;
    }
    // The main thread keeps its own priority.
    EXPECT_EQ(CurrentThreadNice(), base);
}

TEST(Thread, DestructorJoins) {
    std::atomic<bool> ran{false};
    CSyncEvent go(true);
    {
        CThread thread;
        thread.Start([&] {
            go.Wait(INFINITE);
            ran = true;
        });
        // The block ends right after this, perhaps before the thread has set ran, so the check
        // below holds only if the destructor waits. The flag and the event are declared outside
        // because the thread uses them until it ends.
        go.Set();
    }
    EXPECT_TRUE(ran);
}

} // namespace
