// The private window messages that the MIDI runtime and the application exchange, and the
// callbacks through which playback reaches the output ports and the windows.
#pragma once

#include "engine/song/events/Playqueue.h" // PackMidiMessage
#include "platform/midi/MidiPorts.h"

namespace QV {

inline constexpr UINT WM_MIDI_INPUT_NOTE = 0x46B;
inline constexpr UINT WM_NOTE_INDICATOR = 0x46C;
inline constexpr UINT WM_PLAYBACK_HIGHLIGHT = 0x5DD8;
inline constexpr UINT WM_PLAYBACK_POSITION = 0x5DD9;
inline constexpr UINT WM_MIDI_INPUT_WAITING = 0x5DDA;
inline constexpr UINT WM_PLAYBACK_STOPPED = 0x5DDB;
inline constexpr UINT WM_PLAYBACK_PAGE = 0x5DDC;
inline constexpr UINT WM_PLAYBACK_SECONDS = 0x5DDE;
inline constexpr UINT WM_PLAYBACK_MESSAGE_SENT = 0x5DDF;
inline constexpr UINT WM_NO_FREE_MIDI_CHANNEL = 0x5E3E;

// Sends one short message on the output at once; never blocks.
using MidiSendCallback = void (*)(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2);
// Posts the message to the window object's handle (asynchronous).
using MidiPostCallback = void (*)(UINT message, DWORD_PTR wParam, DWORD_PTR lParam,
                                  void* pWindow);
// The application's MIDI-input procedure, given to midiInOpen.
using MidiInputProc = MIDIINPROC;

// Sends one short message on the output through the callback when one is set, else
// straight to the port; nothing without an output.
inline void SendShortMessage(MidiSendCallback pSend, HMIDIOUT hOut, int nStatus, int nData1,
                             int nData2) {
    if (hOut == nullptr) {
        return;
    }
    if (pSend != nullptr) {
        pSend(hOut, static_cast<BYTE>(nStatus), static_cast<BYTE>(nData1),
              static_cast<BYTE>(nData2));
    } else {
        midiOutShortMsg(hOut, PackMidiMessage(nStatus, nData1, nData2));
    }
}

} // namespace QV
