// The millisecond clock and the multimedia timers of the MIDI runtime.
//
// timeGetTime answers milliseconds of one monotonic clock as a 32-bit value that wraps;
// MIDI input timestamps use the same clock. Timers run on one timer thread per clock, at
// absolute deadlines: a periodic timer that falls behind fires at once and then keeps its
// rate without firing in bursts; the callbacks of one timer never overlap. timeKillEvent
// called from the timer's own callback marks it dead and returns at once; called from
// another thread it also waits for a callback of that timer in flight, so the caller must
// not hold a lock that the callback takes.
//
// Tests install a CVirtualClock: time then stands still until the test advances it, and
// the same timers fire, on the same timer thread, at the virtual deadlines.
#pragma once

#include "platform/core/Types.h"

#include <cstdint>
#include <memory>

using DWORD_PTR = std::uintptr_t;
using MMRESULT = UINT;

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

inline constexpr UINT TIME_ONESHOT = 0x0000;
inline constexpr UINT TIME_PERIODIC = 0x0001;

struct TIMECAPS {
    UINT wPeriodMin = 0;
    UINT wPeriodMax = 0;
};

// The callback of a timer: (timer id, message (0), user value, reserved, reserved).
using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                                DWORD_PTR dw2);

class CTimerQueue;

// A source of milliseconds. The real clock reads CLOCK_MONOTONIC.
class CMidiClock {
public:
    CMidiClock();
    CMidiClock(const CMidiClock&) = delete;
    CMidiClock& operator=(const CMidiClock&) = delete;
    virtual ~CMidiClock();

    // Milliseconds since an arbitrary start, without wrapping.
    virtual std::uint64_t NowMs() const = 0;
    // Microseconds of the same clock (NowMs is this divided by 1000): the times that
    // messages sent ahead are stamped with. A virtual clock answers whole milliseconds.
    virtual std::uint64_t NowUs() const { return NowMs() * 1000; }
    virtual bool IsVirtual() const { return false; }

    // The timers that run on this clock (created with the clock, joined with it).
    CTimerQueue& Timers() { return *m_pTimers; }

protected:
    // Stops the timer thread; a derived clock calls it first in its destructor, so the
    // thread never reads a clock that is being destroyed.
    void StopTimers();

private:
    std::unique_ptr<CTimerQueue> m_pTimers;
};

// Time that moves only when told to. Advance fires every timer that falls due, each at its
// own deadline and in deadline order, and returns once their callbacks have returned.
class CVirtualClock : public CMidiClock {
public:
    explicit CVirtualClock(std::uint64_t startMs = 0);
    ~CVirtualClock() override;

    std::uint64_t NowMs() const override;
    bool IsVirtual() const override { return true; }

    void Advance(DWORD ms);
    // Advances to an absolute time; an earlier time changes nothing.
    void AdvanceTo(std::uint64_t ms);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The clock of the process: the real monotonic clock unless a test installed another.
CMidiClock& GetMidiClock();

// Makes a clock the process clock for its lifetime (tests); restores the previous one.
class CScopedMidiClock {
public:
    explicit CScopedMidiClock(CMidiClock* pClock);
    CScopedMidiClock(const CScopedMidiClock&) = delete;
    CScopedMidiClock& operator=(const CScopedMidiClock&) = delete;
    ~CScopedMidiClock();

private:
    CMidiClock* m_pPrevious;
};

// The process clock's milliseconds, modulo 2^32.
DWORD timeGetTime();

// Periods from 1 ms to 1000000 ms.
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);
// The timers keep their rates without them; they are answered and counted so that callers
// can keep them balanced. Periods outside the device's range give TIMERR_NOCANDO.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
// Periods begun and not yet ended.
int GetTimerPeriodsBegun();

// A timer on the process clock: the first call after uDelay ms, then every uDelay ms with
// TIME_PERIODIC. Answers the timer's id (never 0), or 0 for a delay of 0 or no callback.
UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                  UINT fuEvent);
// TIMERR_NOCANDO for an id that is not a live timer of the process clock.
MMRESULT timeKillEvent(UINT uTimerID);

// The timer thread of one clock; the functions above use the process clock's.
class CTimerQueue {
public:
    explicit CTimerQueue(CMidiClock* pClock);
    CTimerQueue(const CTimerQueue&) = delete;
    CTimerQueue& operator=(const CTimerQueue&) = delete;
    ~CTimerQueue();

    UINT SetEvent(UINT uDelay, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
    MMRESULT KillEvent(UINT uTimerID);
    // Live timers (a one-shot timer that fired is no longer live).
    int CountTimers() const;

    // For the virtual clock: the earliest deadline of a live timer, or UINT64_MAX.
    std::uint64_t NextDeadline() const;
    // For the virtual clock: wakes the thread after the time moved and waits until every
    // timer due by now has fired and no callback is running.
    void RunDue();
    // Ends the thread; live timers are dropped without firing.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
