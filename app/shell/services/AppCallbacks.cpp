/*
 * Connects the MIDI engine's callbacks to the application's windows and settings. Incoming
 * messages pass through HandleMidiInput, where pitch-to-command may swallow them; the rest are
 * remapped, echoed, handed to the playback controller and, for notes, posted to the indicator
 * window. Posts go through one replaceable function and do nothing until it and a target window
 * are set. The engine's questions arrive in AppServiceProc, which answers from the settings or
 * from the installed service context, with a fallback while none is installed.
 */
#include "app/shell/services/AppCallbacks.h"

#include "app/shell/settings/AppSettings.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>

// HandleMidiInput searches by pitch and stops at the first match, so a pitch must not be listed
// twice. One that is missing, such as 64, posts nothing.
const CPitchCommand kPitchToCommandTable[kPitchCommandCount] = {
    {61, 33892}, // decrease the volume of the selected staves
    {62, 33893}, // reset the volume to normal
    {63, 33890}, // increase the volume of the selected staves
    {66, 1001},  // start or stop playback
    {67, 1008},  // start recording
    {68, 2001},  // move the playback position to the start of the song
    {70, 2002},  // fast forward during playback
    {73, 33873}, // decrease the playback tempo
    {74, 33874}, // reset the playback tempo to normal
    {75, 33872}, // increase the playback tempo
    {78, 35358}, // start practice now
    {80, 35359}, // set the practice loop at the previous rehearsal mark
    {82, 35360}, // set the practice loop at the next rehearsal mark
};

namespace {

// Atomic because MIDI input callbacks can run on a thread of the system while the program sets
// these.
std::atomic<AppWindowPoster> g_poster{nullptr};
std::atomic<void*> g_pMainWindow{nullptr};
std::atomic<void*> g_pIndicatorWindow{nullptr};
CAppServiceContext* g_pServiceContext = nullptr;

constexpr int kCommandNoteOff = 0x80;
constexpr int kCommandNoteOn = 0x90;
constexpr int kActiveSensing = 0xFE;

bool IsNoteMessage(DWORD dwMessage) {
    // The mask removes the channel: 0x93, a note-on on the fourth channel, counts as 0x90.
    const int nCommand = static_cast<int>(dwMessage & 0xF0);
    return nCommand == kCommandNoteOn || nCommand == kCommandNoteOff;
}

bool IsPlaying() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr && pSystem->GetRecordPlayback() != nullptr &&
           pSystem->GetRecordPlayback()->IsPlaying();
}

} // namespace

// ---- posting

void SetAppWindowPoster(AppWindowPoster poster) {
    g_poster.store(poster);
}

BOOL PostToAppWindow(void* pWindow, UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam) {
    // Read once into a local, so the pointer that was tested is also the one called, even if
    // another thread changes the poster in between.
    const AppWindowPoster poster = g_poster.load();
    if (poster == nullptr || pWindow == nullptr) {
        return FALSE;
    }
    return poster(pWindow, nMessage, wParam, lParam);
}

void SetAppMainWindow(void* pWindow) {
    g_pMainWindow.store(pWindow);
}

void* GetAppMainWindow() {
    return g_pMainWindow.load();
}

void SetNoteIndicatorWindow(void* pWindow) {
    g_pIndicatorWindow.store(pWindow);
}

void* GetNoteIndicatorWindow() {
    return g_pIndicatorWindow.load();
}

CPitchToCommandState& GetPitchToCommand() {
    static CPitchToCommandState state;
    return state;
}

// ---- the MIDI system's callbacks

void AppTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2) {
    QV::CRecordPlayback::TimerProc(uTimerID, uMsg, dwUser, dw1, dw2);
}

void AppSendProc(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2) {
    if (hOut == nullptr) {
        return;
    }
    const DWORD dwMessage = QV::PackMidiMessage(status, data1, data2);
    // Sent before the post, so the sound does not wait for the display.
    midiOutShortMsg(hOut, dwMessage);
    if (IsNoteMessage(dwMessage)) {
        PostToAppWindow(GetNoteIndicatorWindow(), QV::WM_NOTE_INDICATOR,
                        reinterpret_cast<DWORD_PTR>(hOut), dwMessage);
    }
}

void AppPostProc(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    PostToAppWindow(pWindow, nMessage, wParam, lParam);
}

void AppMidiInProc(HMIDIIN hInput, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                   DWORD_PTR dwParam2) {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    // A short message and its time stamp fit into a DWORD. For other kinds of message dwParam1 may
    // be a pointer that the cast cuts, but HandleMidiInput returns for everything except MIM_DATA.
    HandleMidiInput(pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr, hInput,
                    reinterpret_cast<const QV::CMidiInPortBuffers*>(dwInstance), wMsg,
                    static_cast<DWORD>(dwParam1), static_cast<DWORD>(dwParam2));
}

void SetPitchToCommandEnabled(BOOL bOn) {
    CPitchToCommandState& state = GetPitchToCommand();
    // exchange stores the new value and yields the old one in a single step. Only a real change
    // disarms; switching on what is already on leaves a held trigger key armed.
    if ((state.bEnabled.exchange(bOn ? 1 : 0) != 0) != (bOn != FALSE))
        state.bArmed.store(0);
}

void SetPitchToCommandTriggerKey(int nKey) {
    CPitchToCommandState& state = GetPitchToCommand();
    // Store and comparison both use the low byte, so 0x13C and 0x3C are the same key. A new key
    // disarms, because the release of the old one would no longer be taken for the trigger's and
    // the armed state would remain.
    if (state.nTriggerPitch.exchange(nKey & 0xFF) != (nKey & 0xFF))
        state.bArmed.store(0);
}

void HandleMidiInput(QV::CRecordPlayback* pController, HMIDIIN hInput,
                     const QV::CMidiInPortBuffers* pWrapper, UINT wMsg, DWORD dwMessage,
                     DWORD dwTimestamp) {
    const int nStatus = static_cast<int>(dwMessage & 0xFF);
    // Active sensing only tells that the device is still connected and repeats several times a
    // second, so it is dropped before any other work.
    if (wMsg != MIM_DATA || nStatus == kActiveSensing) {
        return;
    }
    const int nCommand = nStatus & 0xF0;
    // The status is in the lowest byte, then pitch, then velocity: 0x00643C90 is a note-on on the
    // first channel with pitch 60 and velocity 100.
    const int nPitch = static_cast<int>((dwMessage >> 8) & 0x7F);
    const int nVelocity = static_cast<int>((dwMessage >> 16) & 0xFF);
    const bool bHasStatus = (nStatus & 0x80) != 0;
    // By the MIDI standard a note-on with velocity 0 is a release, and many keyboards send it in
    // place of a note-off.
    const bool bNoteOff = bHasStatus && (nCommand == kCommandNoteOff ||
                                         (nCommand == kCommandNoteOn && nVelocity == 0));
    const bool bNoteOn = bHasStatus && nCommand == kCommandNoteOn && nVelocity > 0;

    CPitchToCommandState& pitchCommand = GetPitchToCommand();
    if (pitchCommand.bEnabled.load() != 0) {
        const int nTrigger = pitchCommand.nTriggerPitch.load();
        const bool bArmed = pitchCommand.bArmed.load() != 0;
        // Tested ahead of the armed case, so pressing the trigger again arms once more and is not
        // looked up as a command.
        if (bNoteOn && nPitch == nTrigger) {
            pitchCommand.bArmed.store(1);
            return;
        }
        // With the trigger held, a press of 66 posts command 1001. The press is swallowed whether
        // or not the table lists it, so it is neither echoed nor passed to the controller.
        if (bNoteOn && bArmed) {
            for (const CPitchCommand& entry : kPitchToCommandTable) {
                if (entry.nPitch == nPitch) {
                    PostToAppWindow(GetAppMainWindow(), kWmCommand, entry.nCommand, 0);
                    break;
                }
            }
            return;
        }
        if (bNoteOff && nPitch == nTrigger) {
            pitchCommand.bArmed.store(0);
            return;
        }
        if (bNoteOff && bArmed) {
            return;
        }
    }

    const bool bNote = bNoteOn || bNoteOff;
    if (bNote && pController != nullptr) {
        // Only the pitch byte is replaced: with 60 remapped to 62, 0x00643C90 becomes 0x00643E90.
        // Releases are remapped like presses, or the note that was started would not be the one
        // that ends.
        const int nMapped = pController->GetRemappedNote(nPitch) & 0x7F;
        dwMessage = (dwMessage & 0xFFFF00FFu) | (static_cast<DWORD>(nMapped) << 8);
    }
    // Only channel messages are echoed, on the echo channel; system messages (clock,
    // start and stop, song position) carry no channel and are not sent on.
    const bool bChannelMessage = bHasStatus && nStatus < 0xF0;
    if (bChannelMessage && pWrapper != nullptr && pWrapper->m_bEcho && pController != nullptr) {
        HMIDIOUT hEcho = nullptr;
        int nEchoChannel = 0;
        pController->GetEchoPortAndChannel(hEcho, nEchoChannel);
        if (hEcho != nullptr) {
            // The low four bits of the status are the channel: 0x91 with echo channel 9 goes out
            // as 0x99.
            const DWORD dwEcho =
                (dwMessage & 0xFFFFFFF0u) | static_cast<DWORD>(nEchoChannel & 0x0F);
            midiOutShortMsg(hEcho, dwEcho);
            if (bNote) {
                PostToAppWindow(GetNoteIndicatorWindow(), QV::WM_NOTE_INDICATOR,
                                reinterpret_cast<DWORD_PTR>(hEcho), dwMessage);
            }
        }
    }
    if (pController != nullptr) {
        // The controller receives the remapped pitch but still the channel the message came in on;
        // the echo channel is only in dwEcho.
        pController->OnMidiInShortMessage(hInput, wMsg, dwMessage, dwTimestamp);
    }
    if (bNote) {
        PostToAppWindow(GetNoteIndicatorWindow(), QV::WM_MIDI_INPUT_NOTE,
                        reinterpret_cast<DWORD_PTR>(hInput), dwMessage);
    }
}

// ---- the service callback

CAppServiceContext::~CAppServiceContext() = default;

// The answers of this base class serve while no context is installed, so they describe a program
// without frame or songs.
void* CAppServiceContext::GetMainFrame() {
    return nullptr;
}

QV::CSong* CAppServiceContext::GetActiveDocumentSong() {
    return nullptr;
}

QV::CSong* CAppServiceContext::GetActiveViewSong() {
    return nullptr;
}

bool CAppServiceContext::IsGraceNotePaletteShown() {
    return false;
}

int CAppServiceContext::GetEntryGridDuration() {
    // The note tool's default grid: an eighth note.
    return 240;
}

int CAppServiceContext::GetOrnamentDuration() {
    // On the scale of 240 for an eighth note, 60 is a thirty-second.
    return 60;
}

int CAppServiceContext::GetLyricToolLine() {
    // AppServiceProc gives this same value during playback, whatever the context would say.
    return -1;
}

void SetAppServiceContext(CAppServiceContext* pContext) {
    // Only the pointer is kept and nothing here deletes the context, so its owner has to set null
    // before destroying it.
    g_pServiceContext = pContext;
}

CAppServiceContext& GetAppServiceContext() {
    static CAppServiceContext fallback;
    return g_pServiceContext != nullptr ? *g_pServiceContext : fallback;
}

namespace {

// The build's version: the program file holds no version block to read it from.
int ProgramVersionText(std::string& text) {
    text = std::string("Quillora ") + QUILLORA_VERSION;
    return 1;
}

void FillDefaultArrangement(QV::CStaffArrangement* pArrangement) {
    int nPaperSize = 0;
    BOOL bPortrait = TRUE;
    int nLeft = 0;
    int nRight = 0;
    int nTop = 0;
    int nBottom = 0;
    int nFirstPageTop = 0;
    int nGutter = 0;
    BOOL bOddPagesOnLeft = FALSE;
    BOOL bUseMidiFileDefault = FALSE;
    CQLAppSettings& settings = GetShellSettings();
    settings.GetPageSetupOptions(nPaperSize, bPortrait, nLeft, nRight, nTop, nBottom, nFirstPageTop,
                                 nGutter, bOddPagesOnLeft, bUseMidiFileDefault);
    pArrangement->SetPaperSize(nullptr, nPaperSize);
    pArrangement->SetPortrait(nullptr, bPortrait);
    // The order differs from GetPageSetupOptions, which fills left and right before top and
    // bottom. All are plain ints, so a swap would compile unnoticed.
    pArrangement->SetPageLayout(nullptr, settings.GetPageSetupUnits(), nFirstPageTop, nTop, nBottom,
                                nLeft, nRight, nGutter, bOddPagesOnLeft);
    pArrangement->SetHiddenObjectTypes(nullptr, QV::CHideTypesOfObjects());
}

} // namespace

// Each request fixes the type pValue must point to, and the casts cannot notice a mismatch. A
// return of 1 means answered; an unknown request returns 0 and leaves pValue alone.
int AppServiceProc(int nRequest, void* pValue) {
    CAppServiceContext& context = GetAppServiceContext();
    switch (nRequest) {
    case QV::kAppServiceProgramFolder:
        GetShellSettings().GetProgramFolder(*static_cast<std::string*>(pValue));
        return 1;
    case QV::kAppServiceVersion:
        return ProgramVersionText(*static_cast<std::string*>(pValue));
    case QV::kAppServiceSoundChangesHidden: {
        QV::CSong* pSong =
            context.GetMainFrame() != nullptr ? context.GetActiveDocumentSong() : nullptr;
        // Without a song the value says hidden, but the return of 0 lets the caller tell this
        // default from a real answer.
        if (pSong == nullptr) {
            *static_cast<int*>(pValue) = 1;
            return 0;
        }
        *static_cast<int*>(pValue) = pSong->AreObjectTypesHidden() ? 1 : 0;
        return 1;
    }
    case QV::kAppServiceDefaultArrangement:
        FillDefaultArrangement(static_cast<QV::CStaffArrangement*>(pValue));
        return 1;
    case QV::kAppServiceEntryGrid:
        *static_cast<int*>(pValue) =
            context.IsGraceNotePaletteShown() ? 0 : context.GetEntryGridDuration();
        return 1;
    case QV::kAppServiceOrnamentDuration:
        *static_cast<int*>(pValue) = context.GetOrnamentDuration();
        return 1;
    case QV::kAppServiceMainFrame:
        *static_cast<void**>(pValue) = context.GetMainFrame();
        return 1;
    case QV::kAppServiceLyricToolValue:
        *static_cast<int*>(pValue) = IsPlaying() ? -1 : context.GetLyricToolLine();
        return 1;
    case QV::kAppServiceAdjustmentBarlinesHidden: {
        // Here the return value is itself the answer and pValue is not touched. A missing song
        // counts as not hidden.
        QV::CSong* pSong = context.GetActiveViewSong();
        return pSong != nullptr && !pSong->IsShowAdjustmentBarlines() ? 1 : 0;
    }
    default:
        return 0;
    }
}


