/*
 * Hands each beep to one process-wide sink, or rings the terminal's bell when none is installed.
 * The sink and its data pointer are read and replaced together under one mutex. CBeepCapture
 * installs its own sink while it lives, records a time per beep, and puts back the sink it found.
 */
#include "platform/midi/Beep.h"

#include "platform/midi/MidiClock.h"

#include <mutex>

#include <unistd.h>

namespace {

std::mutex g_sinkMutex;
BeepSink g_pSink = nullptr;
void* g_pSinkData = nullptr;

void RingTerminalBell() {
    // Keeps the bell character out of a file or pipe that stderr is redirected to.
    if (isatty(STDERR_FILENO) == 1) {
        const char bell = '\a';
        // A short write to a terminal; nothing to do when it fails.
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bell, 1);
    }
}

} // namespace

BOOL MessageBeep(UINT uType) {
    BeepSink pSink = nullptr;
    void* pData = nullptr;
    {
        // The pair is copied and the lock released before the call, so a sink may itself call
        // SetBeepSink without deadlocking.
        std::lock_guard lock(g_sinkMutex);
        pSink = g_pSink;
        pData = g_pSinkData;
    }
    if (pSink != nullptr) {
        pSink(uType, pData);
    } else {
        RingTerminalBell();
    }
    return TRUE;
}

void SetBeepSink(BeepSink pSink, void* pData, BeepSink* pPreviousSink, void** ppPreviousData) {
    std::lock_guard lock(g_sinkMutex);
    if (pPreviousSink != nullptr) {
        *pPreviousSink = g_pSink;
    }
    if (ppPreviousData != nullptr) {
        *ppPreviousData = g_pSinkData;
    }
    g_pSink = pSink;
    g_pSinkData = pData;
}

struct CBeepCapture::Impl {
    mutable std::mutex mutex;
    std::vector<DWORD> times;
    BeepSink pPreviousSink = nullptr;
    void* pPreviousData = nullptr;

    static void Sink(UINT, void* pData) {
        auto* pImpl = static_cast<Impl*>(pData);
        // Taken before the lock, so that waiting for a reader doesn't shift the recorded time.
        const DWORD dwNow = timeGetTime();
        std::lock_guard lock(pImpl->mutex);
        pImpl->times.push_back(dwNow);
    }
};

CBeepCapture::CBeepCapture() : m_impl(std::make_unique<Impl>()) {
    SetBeepSink(&Impl::Sink, m_impl.get(), &m_impl->pPreviousSink, &m_impl->pPreviousData);
}

CBeepCapture::~CBeepCapture() {
    // Restores whatever was installed at construction, so overlapping captures must end in the
    // reverse order of their creation.
    SetBeepSink(m_impl->pPreviousSink, m_impl->pPreviousData);
}

std::vector<DWORD> CBeepCapture::Times() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->times;
}

int CBeepCapture::Count() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->times.size());
}
