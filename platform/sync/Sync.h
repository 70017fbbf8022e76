// Locks, events and threads for the engine's workers (repagination, auto-save) and the
// MIDI runtime. Critical sections are recursive, as the code that takes them re-enters.
// Every thread is joined; nothing sleeps to wait for another thread.
#pragma once

#include "platform/core/Types.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A wait without a time limit.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    // True when the lock was taken; never waits.
    bool TryLock() { return m_mutex.try_lock(); }

    // The standard names, so that std::lock_guard and std::unique_lock work too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for a scope. Unlike the framework's guard it locks at
// construction unless told otherwise; Lock on a held guard does nothing, and the guard
// releases what it holds when it ends.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* pSection, bool bInitialLock = true);
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    ~CSingleLock();

    void Lock();
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

private:
    CCriticalSection* m_pSection;
    bool m_bLocked = false;
};

// An event: manual-reset (stays signalled until Reset, releases every waiter) or
// auto-reset (a successful wait consumes the signal, releasing one waiter).
class CSyncEvent {
public:
    explicit CSyncEvent(bool bManualReset, bool bInitiallySignalled = false);
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    void Set();
    void Reset();
    // Waits until the event is signalled or the time (milliseconds, INFINITE for no
    // limit) has passed; answers whether it was signalled. Wait(0) only tests.
    bool Wait(DWORD milliseconds = INFINITE);
    bool IsManualReset() const { return m_bManualReset; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    const bool m_bManualReset;
    bool m_bSignalled;
};

// A joinable thread. The destructor joins a thread that is still running.
class CThread {
public:
    enum class Priority { normal, belowNormal, lowest };

    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    ~CThread();

    // Starts the function on a new thread with the priority; false when this object
    // already has a thread that has not been joined.
    bool Start(std::function<void()> fn, Priority priority = Priority::normal);
    void Join();
    bool Joinable() const { return m_thread.joinable(); }

    // Sets the priority of the calling thread, as far as the system permits (a thread
    // can always lower its priority, raising it may be refused and is then ignored).
    static void SetCurrentThreadPriority(Priority priority);

private:
    std::thread m_thread;
};
