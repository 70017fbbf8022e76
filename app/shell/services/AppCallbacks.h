// The functions the application hands the engine: the four callbacks of the MIDI system
// (timer, send, post and MIDI input) and the service callback with its numbered requests;
// the pitch-to-command feature that lives in the MIDI-input callback; and the list of
// windows that show MIDI notes as they come in or go out.
//
// The timer callback runs on the timer thread and the MIDI-input callback on the input
// thread; they reach windows only by posting. The service callback and the listener list
// belong to the user-interface thread.
#pragma once

#include "app/shell/services/MidiNoteIndicator.h"
#include "engine/midi/MidiMessages.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"

#include <atomic>
#include <string>
#include <vector>

namespace QV {
class CMidiInPortBuffers;
class CRecordPlayback;
class CSong;
class CStaffArrangement;
} // namespace QV

// ---- posting to windows

// Posts a message to a window object (a CWnd of the program); FALSE when the window is gone
// or no poster is installed. The window layer installs the real one at start-up.
using AppWindowPoster = BOOL (*)(void* pWindow, UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam);
void SetAppWindowPoster(AppWindowPoster poster);
BOOL PostToAppWindow(void* pWindow, UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam);

// The window that receives WM_COMMAND from pitch-to-command (the main frame), and the
// window that shows notes (the first MIDI-input listener). Null when there is none.
void SetAppMainWindow(void* pWindow);
void* GetAppMainWindow();
void SetNoteIndicatorWindow(void* pWindow);
void* GetNoteIndicatorWindow();

inline constexpr UINT kWmCommand = 0x0111;

// ---- pitch-to-command

struct CPitchCommand {
    BYTE nPitch;
    UINT nCommand;
};
inline constexpr int kPitchCommandCount = 13;
extern const CPitchCommand kPitchToCommandTable[kPitchCommandCount];

// Process-wide: written by the settings on the user-interface thread and by the input
// thread (armed).
struct CPitchToCommandState {
    std::atomic<int> bEnabled{1};
    std::atomic<int> nTriggerPitch{108};
    std::atomic<int> bArmed{0};
};
CPitchToCommandState& GetPitchToCommand();
// Switching the feature or changing the trigger key clears a held trigger, so that a
// trigger pressed before the change never turns later keys into commands.
void SetPitchToCommandEnabled(BOOL bOn);
void SetPitchToCommandTriggerKey(int nKey);

// ---- the MIDI system's callbacks

// The controller's timer procedure.
void AppTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
// Sends the short message; a note-on or note-off is also shown by the note indicator.
void AppSendProc(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2);
void AppPostProc(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow);
// The MIDI-input procedure: dwInstance is the MIDI system's wrapper of the input.
void AppMidiInProc(HMIDIIN hInput, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                   DWORD_PTR dwParam2);
// What the input procedure does for one message, with the controller given.
void HandleMidiInput(QV::CRecordPlayback* pController, HMIDIIN hInput,
                     const QV::CMidiInPortBuffers* pWrapper, UINT wMsg, DWORD dwMessage,
                     DWORD dwTimestamp);

// ---- the service callback

// What the service requests need to know of the application's windows and tools. The
// application installs its own; the default has no main frame, no document and no tools.
class CAppServiceContext {
public:
    virtual ~CAppServiceContext();
    virtual void* GetMainFrame();
    // The song of the active score document, and of the active score view.
    virtual QV::CSong* GetActiveDocumentSong();
    virtual QV::CSong* GetActiveViewSong();
    virtual bool IsGraceNotePaletteShown();
    // The current note tool's entry grid in ticks.
    virtual int GetEntryGridDuration();
    virtual int GetOrnamentDuration();
    // The lyric line of the lyric tool when it is the active view's current tool, else -1.
    virtual int GetLyricToolLine();
};
void SetAppServiceContext(CAppServiceContext* pContext);
CAppServiceContext& GetAppServiceContext();

// The engine's service routine (request code, in/out value): nonzero when answered.
int AppServiceProc(int nRequest, void* pValue);


