// The computer's beep, which the metronome can use in place of MIDI clicks.
//
// MessageBeep never blocks its caller (the timer thread calls it): it hands the beep to
// the installed sink and returns. Without a sink it rings the terminal's bell when the
// process has one. The application installs a sink that sounds the desktop's beep; tests
// install a CBeepCapture.
#pragma once

#include "platform/core/Types.h"

#include <memory>
#include <vector>

// The beep kind the engine asks for: 0xFFFFFFFF, the simple beep.
inline constexpr UINT kSimpleBeep = 0xFFFFFFFF;

// Called on the thread that beeps; must return at once.
using BeepSink = void (*)(UINT uType, void* pData);

// TRUE when the beep was handed on.
BOOL MessageBeep(UINT uType);

// Installs the sink (null: the terminal's bell); answers the previous one.
void SetBeepSink(BeepSink pSink, void* pData, BeepSink* pPreviousSink = nullptr,
                 void** ppPreviousData = nullptr);

// Keeps every beep with its time (timeGetTime) while it lives, in place of the sink.
class CBeepCapture {
public:
    CBeepCapture();
    CBeepCapture(const CBeepCapture&) = delete;
    CBeepCapture& operator=(const CBeepCapture&) = delete;
    ~CBeepCapture();

    std::vector<DWORD> Times() const;
    int Count() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
