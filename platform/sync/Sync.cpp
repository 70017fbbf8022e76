/*
 * Builds a scoped lock, a waitable event and a joinable thread on the standard library, and maps
 * thread priorities to Linux nice values. The event keeps its flag under a mutex and wakes waiters
 * through a condition variable. A started thread sets its own priority before it runs its
 * function.
 */
#include "platform/sync/Sync.h"

#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

CSingleLock::CSingleLock(CCriticalSection* pSection, bool bInitialLock) : m_pSection(pSection) {
    if (bInitialLock) {
        Lock();
    }
}

CSingleLock::~CSingleLock() {
    Unlock();
}

void CSingleLock::Lock() {
    // A repeated Lock on the same object takes the section once, and a null section is never
    // marked locked, so Unlock needs no null check.
    if (!m_bLocked && m_pSection != nullptr) {
        m_pSection->Lock();
        m_bLocked = true;
    }
}

void CSingleLock::Unlock() {
    if (m_bLocked) {
        m_pSection->Unlock();
        m_bLocked = false;
    }
}

CSyncEvent::CSyncEvent(bool bManualReset, bool bInitiallySignalled)
    : m_bManualReset(bManualReset), m_bSignalled(bInitiallySignalled) {}

void CSyncEvent::Set() {
    {
        // Setting the flag under the mutex keeps a waiter from missing it between its check and
        // its sleep.
        std::lock_guard lock(m_mutex);
        m_bSignalled = true;
    }
    if (m_bManualReset) {
        m_cv.notify_all();
    } else {
        m_cv.notify_one();
    }
}

void CSyncEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_bSignalled = false;
}

bool CSyncEvent::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_mutex);
    const auto signalled = [this] { return m_bSignalled; };
    bool ok;
    if (milliseconds == INFINITE) {
        m_cv.wait(lock, signalled);
        ok = true;
    } else {
        ok = m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
    }
    // An automatic event is consumed under the same lock that saw it, so one Set lets one waiter
    // through; two Sets before a Wait count as one.
    if (ok && !m_bManualReset) {
        m_bSignalled = false;
    }
    return ok;
}

namespace {

// Nice values added to the process's own for the lower priorities.
int NiceOffset(CThread::Priority priority) {
    switch (priority) {
    case CThread::Priority::belowNormal:
        return 5;
    case CThread::Priority::lowest:
        return 10;
    case CThread::Priority::normal:
        break;
    }
    return 0;
}

// The nice value of the process (of its main thread), read once.
int ProcessNice() {
    static const int nice = [] {
        // getpriority may rightly return -1, so only errno tells a failure.
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        return errno == 0 ? value : 0;
    }();
    return nice;
}

} // namespace

void CThread::SetCurrentThreadPriority(Priority priority) {
    // Counting from the process's value keeps repeated calls from adding up. The sum is capped at
    // 19, the weakest nice value: 12 + 10 becomes 19.
    int nice = ProcessNice() + NiceOffset(priority);
    if (nice > 19) {
        nice = 19;
    }
    // On Linux the nice value belongs to the thread named by its thread id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, nice); // refused when not permitted: ignored
}

CThread::~CThread() {
    Join();
}

bool CThread::Start(std::function<void()> fn, Priority priority) {
    // A thread that has finished but was not joined still counts as started, so Join must come
    // before another Start.
    if (m_thread.joinable()) {
        return false;
    }
    ProcessNice(); // read on the starting thread, before any worker lowers its own
    m_thread = std::thread([fn = std::move(fn), priority] {
        if (priority != Priority::normal) {
            SetCurrentThreadPriority(priority);
        }
        fn();
    });
    return true;
}

void CThread::Join() {
    // A thread waiting for its own end would never return, so a call from the thread itself does
    // nothing.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}
