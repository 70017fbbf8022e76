/*
 * Answers the process time and runs its multimedia timers. A timeSetEvent call goes through
 * GetMidiClock to the CTimerQueue of that clock, which stores the timer and starts its thread with
 * the first one; Impl::Run then sleeps until the earliest deadline and makes the callback with the
 * mutex released. The state the threads share sits in Impl under that one mutex: `wake` calls the
 * timer thread, `settled` answers those who wait for it. A virtual clock has no time to sleep on,
 * so AdvanceTo sets the time to one deadline after another and RunDue waits until the thread has
 * dealt with it.
 */
#include "platform/midi/MidiClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace {

// CLOCK_MONOTONIC through the standard steady clock.
class CMonotonicMidiClock : public CMidiClock {
public:
    ~CMonotonicMidiClock() override { StopTimers(); }
    std::uint64_t NowMs() const override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    std::uint64_t NowUs() const override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

// Built at the first use; its destructor at process exit joins the timer thread.
CMonotonicMidiClock& MonotonicMidiClock() {
    static CMonotonicMidiClock clock;
    return clock;
}

// Null stands for the real clock.
std::atomic<CMidiClock*> g_pInstalledMidiClock{nullptr};
std::atomic<int> g_nTimerPeriodsBegun{0};

constexpr UINT kTimerPeriodMin = 1;
constexpr UINT kTimerPeriodMax = 1000000;

// The timer thread of the real clock asks for real-time scheduling, so that a busy
// machine does not hold the music back; where the system does not grant it (no
// privilege, no real-time budget) the thread stays at its normal priority, silently.
// Low in the real-time range: audio servers and the sound card's threads come first.
constexpr int kTimerThreadPriority = 10;

void AskForRealTimePriority() {
    sched_param param{};
    // The range differs between systems; Linux has 1 to 99, which leaves 10 as it is.
    param.sched_priority = std::clamp(kTimerThreadPriority, sched_get_priority_min(SCHED_FIFO),
                                      sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

// The timer thread and its timers.
struct CTimerQueue::Impl {
    // An entry stays in the map while its callback runs, so that KillEvent can find it and wait.
    // Dead and in flight together means killed during the callback: it will not be armed again.
    struct Timer {
        std::uint64_t deadline = 0;
        UINT period = 0;
        bool periodic = false;
        LPTIMECALLBACK proc = nullptr;
        DWORD_PTR user = 0;
        bool alive = true;
        bool inFlight = false;
    };

    // Not owned: the clock owns the queue.
    CMidiClock* pClock;
    mutable std::mutex mutex;
    std::condition_variable wake;    // the thread waits on it
    std::condition_variable settled; // callers wait on it for callbacks and idleness
    std::map<UINT, Timer> timers;
    std::thread thread;
    std::thread::id threadId;
    UINT nextId = 1;
    bool stop = false;
    bool kicked = false;  // the time moved; the thread has not looked yet
    bool waiting = false; // the thread sleeps with nothing due

    explicit Impl(CMidiClock* clock) : pClock(clock) {}

    // The caller holds the mutex, which Run needs before its first look, so threadId is set by the
    // time a callback can run. A stopped queue never starts a thread again.
    void StartLocked() {
        if (!thread.joinable() && !stop) {
            thread = std::thread([this] { Run(); });
            threadId = thread.get_id();
        }
    }

    // The live timer with the earliest deadline, or end().
    std::map<UINT, Timer>::iterator EarliestLocked() {
        // The strict comparison keeps the first of equal deadlines, so timers due together fire in
        // the order of their ids.
        auto best = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->second.alive && !it->second.inFlight &&
                (best == timers.end() || it->second.deadline < best->second.deadline)) {
                best = it;
            }
        }
        return best;
    }

    // Each pass either sleeps or fires one timer, then looks at everything afresh; a wake-up
    // without cause therefore does no harm.
    void Run() {
        if (!pClock->IsVirtual()) {
            AskForRealTimePriority();
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            // Cleared before the clock is read, so a cleared flag tells RunDue that the thread has
            // seen the new time.
            kicked = false;
            auto it = EarliestLocked();
            const std::uint64_t now = pClock->NowMs();
            if (it == timers.end() || it->second.deadline > now) {
                waiting = true;
                settled.notify_all();
                if (it == timers.end() || pClock->IsVirtual()) {
                    wake.wait(lock);
                } else {
                    using namespace std::chrono;
                    // NowMs counts from the epoch of steady_clock, so a deadline converts straight
                    // back to a time point.
                    wake.wait_until(lock,
                                    steady_clock::time_point(milliseconds(it->second.deadline)));
                }
                waiting = false;
                continue;
            }
            const UINT id = it->first;
            Timer& timer = it->second;
            timer.inFlight = true;
            // Copied under the lock, because the entry may be gone once the callback has begun.
            const LPTIMECALLBACK proc = timer.proc;
            const DWORD_PTR user = timer.user;
            // Callbacks may set and kill timers of this same queue, which would deadlock with the
            // mutex held.
            lock.unlock();
            proc(id, 0, user, 0, 0);
            lock.lock();
            // Looked up again: a Stop during the callback empties the map.
            auto after = timers.find(id);
            if (after == timers.end()) {
                continue;
            }
            Timer& fired = after->second;
            fired.inFlight = false;
            if (fired.alive && fired.periodic) {
                // Counting from the deadline and not from the present keeps small delays from
                // adding up. With a period of 10, a timer due at 100 and seen at 104 is next due
                // at 110; seen at 135, 110 has passed and it becomes 145.
                fired.deadline += fired.period;
                if (fired.deadline <= now) {
                    // Behind by more than a period: the missed calls are skipped.
                    fired.deadline = now + fired.period;
                }
            } else {
                timers.erase(after);
            }
            settled.notify_all();
        }
        waiting = true;
        settled.notify_all();
    }
};

CTimerQueue::CTimerQueue(CMidiClock* pClock) : m_impl(std::make_unique<Impl>(pClock)) {}

CTimerQueue::~CTimerQueue() {
    Stop();
}

UINT CTimerQueue::SetEvent(UINT uDelay, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent) {
    // A periodic timer of period 0 would be due forever and keep the thread in its loop.
    if (uDelay == 0 || lpTimeProc == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->stop) {
        return 0;
    }
    UINT id = m_impl->nextId++;
    // After nextId wraps, 0 is passed over because it means failure, and so are ids still in use.
    while (id == 0 || m_impl->timers.count(id) != 0) {
        id = m_impl->nextId++;
    }
    Impl::Timer timer;
    timer.deadline = m_impl->pClock->NowMs() + uDelay;
    timer.period = uDelay;
    timer.periodic = (fuEvent & TIME_PERIODIC) != 0;
    timer.proc = lpTimeProc;
    timer.user = dwUser;
    m_impl->timers.emplace(id, timer);
    m_impl->StartLocked();
    // The new timer may be due before the one the thread sleeps for.
    m_impl->kicked = true;
    m_impl->wake.notify_all();
    return id;
}

MMRESULT CTimerQueue::KillEvent(UINT uTimerID) {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->timers.find(uTimerID);
    if (it == m_impl->timers.end() || !it->second.alive) {
        return TIMERR_NOCANDO;
    }
    // Marked first, so that Run does not arm a periodic timer again; a second kill of the same id
    // gets TIMERR_NOCANDO.
    it->second.alive = false;
    if (it->second.inFlight) {
        if (std::this_thread::get_id() == m_impl->threadId) {
            // From its own callback: the thread erases it when the callback returns.
            return TIMERR_NOERROR;
        }
        // Searches by id at each wake-up, as Run erases the dead entry and an iterator would
        // dangle.
        m_impl->settled.wait(lock, [&] {
            auto again = m_impl->timers.find(uTimerID);
            return again == m_impl->timers.end() || !again->second.inFlight;
        });
        auto again = m_impl->timers.find(uTimerID);
        if (again != m_impl->timers.end()) {
            m_impl->timers.erase(again);
        }
    } else {
        m_impl->timers.erase(it);
    }
    m_impl->wake.notify_all();
    return TIMERR_NOERROR;
}

int CTimerQueue::CountTimers() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return static_cast<int>(std::count_if(m_impl->timers.begin(), m_impl->timers.end(),
                                          [](const auto& t) { return t.second.alive; }));
}

std::uint64_t CTimerQueue::NextDeadline() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    std::uint64_t best = UINT64_MAX;
    for (const auto& [id, timer] : m_impl->timers) {
        if (timer.alive) {
            best = std::min(best, timer.deadline);
        }
    }
    return best;
}

// Looking at `waiting` alone would not do: the thread may still be asleep from before the time
// moved. Not for use in a timer callback, which would wait for its own return.
void CTimerQueue::RunDue() {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    if (!m_impl->thread.joinable() || m_impl->stop) {
        return;
    }
    m_impl->kicked = true;
    m_impl->wake.notify_all();
    m_impl->settled.wait(lock,
                         [&] { return m_impl->stop || (!m_impl->kicked && m_impl->waiting); });
}

void CTimerQueue::Stop() {
    {
        // The flag is set under the mutex so that the thread cannot miss it on its way into a
        // wait; the lock ends before the join because the thread needs it to leave.
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stop = true;
        m_impl->wake.notify_all();
    }
    if (m_impl->thread.joinable()) {
        if (m_impl->thread.get_id() == std::this_thread::get_id()) {
            m_impl->thread.detach();
        } else {
            m_impl->thread.join();
        }
    }
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->timers.clear();
}

CMidiClock::CMidiClock() : m_pTimers(std::make_unique<CTimerQueue>(this)) {}

// The derived part is already destroyed here, too late for a running thread; after a derived
// destructor's own stop this one finds nothing to join.
CMidiClock::~CMidiClock() {
    StopTimers();
}

void CMidiClock::StopTimers() {
    m_pTimers->Stop();
}

struct CVirtualClock::State {
    std::atomic<std::uint64_t> now{0};
};

CVirtualClock::CVirtualClock(std::uint64_t startMs) : m_state(std::make_unique<State>()) {
    m_state->now = startMs;
}

CVirtualClock::~CVirtualClock() {
    StopTimers();
}

std::uint64_t CVirtualClock::NowMs() const {
    return m_state->now.load();
}

void CVirtualClock::Advance(DWORD ms) {
    AdvanceTo(NowMs() + ms);
}

// From 0 with a periodic timer of 10, AdvanceTo(25) fires at 10 and at 20, then sets the time to
// 25. The next deadline is read anew each round, so timers set by callbacks are included.
void CVirtualClock::AdvanceTo(std::uint64_t ms) {
    for (;;) {
        const std::uint64_t next = Timers().NextDeadline();
        if (next > ms) {
            break;
        }
        // A deadline already past fires without turning the time back.
        if (next > m_state->now) {
            m_state->now = next;
        }
        Timers().RunDue();
    }
    if (ms > m_state->now) {
        m_state->now = ms;
    }
    Timers().RunDue();
}

CMidiClock& GetMidiClock() {
    CMidiClock* pClock = g_pInstalledMidiClock.load();
    return pClock != nullptr ? *pClock : MonotonicMidiClock();
}

// The clock is not owned and must outlive the scope; nested scopes must end in reverse order.
CScopedMidiClock::CScopedMidiClock(CMidiClock* pClock)
    : m_pPrevious(g_pInstalledMidiClock.exchange(pClock)) {}

CScopedMidiClock::~CScopedMidiClock() {
    g_pInstalledMidiClock = m_pPrevious;
}

DWORD timeGetTime() {
    // The cast keeps the low 32 bits. Unsigned differences survive the wrap: 5 - 4294967290 gives
    // 11.
    return static_cast<DWORD>(GetMidiClock().NowMs());
}

MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc) {
    if (ptc == nullptr || cbtc < sizeof(TIMECAPS)) {
        return TIMERR_NOCANDO;
    }
    ptc->wPeriodMin = kTimerPeriodMin;
    ptc->wPeriodMax = kTimerPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod) {
    if (uPeriod < kTimerPeriodMin || uPeriod > kTimerPeriodMax) {
        return TIMERR_NOCANDO;
    }
    ++g_nTimerPeriodsBegun;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod) {
    if (uPeriod < kTimerPeriodMin || uPeriod > kTimerPeriodMax) {
        return TIMERR_NOCANDO;
    }
    --g_nTimerPeriodsBegun;
    return TIMERR_NOERROR;
}

int GetTimerPeriodsBegun() {
    return g_nTimerPeriodsBegun.load();
}

// The resolution is ignored. An id belongs to the clock installed now, so it must be killed while
// the same clock is installed.
UINT timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent) {
    return GetMidiClock().Timers().SetEvent(uDelay, lpTimeProc, dwUser, fuEvent);
}

MMRESULT timeKillEvent(UINT uTimerID) {
    return GetMidiClock().Timers().KillEvent(uTimerID);
}
