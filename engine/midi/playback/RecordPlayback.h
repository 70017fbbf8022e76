// The record and playback controller: starts and stops playback, drives the periodic
// timer, keeps the playback context between playbacks and the recording context with its
// input ring while recording. Every operation runs on the user-interface thread except
// OnMidiInShortMessage (the MIDI-input thread) and the timer procedure.
#pragma once

#include "engine/midi/MidiMessages.h"
#include "platform/midi/MidiClock.h"
#include "platform/sync/Sync.h"

#include <memory>
#include <vector>
#include <mutex>
#include <string>

namespace QV {

class CConductor;
class CMidiDeviceConfig;
class CMidiSystem;
class CPlaybackContext;
class CRecordContext;
class CScore;
class CTrack;
class CTrackList;

// The message the controller shows when the timer capabilities cannot be read.
inline constexpr const char* kTimerCapsMessage = "Can't get MM timer capabilities";
using PlaybackMessageHook = void (*)(const char* text);
PlaybackMessageHook SetPlaybackMessageHook(PlaybackMessageHook hook);
// The message shown once at the end of a take whose input ring was ever full.
std::string InputLostMessage();

struct PlaybackRequest {
    CTrackList* pTrackList = nullptr;
    CMidiDeviceConfig* pConfig = nullptr;
    void* pTargetWindow = nullptr;
    void* pMessageSentWindow = nullptr;
    void* pMainFrame = nullptr; // receives WM_NO_FREE_MIDI_CHANNEL
    CScore* pScore = nullptr;
    int nCountInTicks = 0;
    int nCountOutTicks = 0;
    int nStartTick = 0;
    int nEndTick = 0x3fffffff;
    int nMarkerLead = 0;
    bool bMetronomeAudible = false;
    bool bRecording = false;
    bool bMetronomeDuringCountIn = false;
    double dTempoFactor = 1.0;
    bool bSecondReporting = false;
    bool bHighlightNoteHeads = true;
    bool bHighlightLyrics = true;
    bool bHighlightChordNames = false;
    int nLyricAnticipation = 240;
};

class CRecordPlayback {
public:
    static constexpr int kQueueAheadTicks = 7680;
    static constexpr int kReadyTicks = 1000;
    static constexpr int kFixedTempoBpm = 120;

    CRecordPlayback(CMidiSystem* pSystem, LPTIMECALLBACK pTimerProc, MidiSendCallback pSend,
                    MidiPostCallback pPost, MidiInputProc pInputProc);
    CRecordPlayback(const CRecordPlayback&) = delete;
    CRecordPlayback& operator=(const CRecordPlayback&) = delete;
    ~CRecordPlayback();

    // min(max(wPeriodMin, 10), max(wPeriodMax, 10)).
    static UINT ComputeTimerPeriod(const TIMECAPS& caps);
    // What the application's timer procedure does: the context's timer handler when the
    // id is the controller's current one (dwUser is the controller).
    static void TimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                          DWORD_PTR dw2);

    void SetDeviceConfiguration(CMidiDeviceConfig* pConfig);
    BOOL StartInput(CConductor* pConductor, BOOL bNoRecording);
    void StopRecording();

    BOOL StartPlayback(const PlaybackRequest& request);
    // Each idle pass while playing: queues 7680 more ticks and starts the timer once the
    // context is ready. TRUE while more of the song remains to be queued.
    BOOL StartTimer();
    void Stop(BOOL bStopContext);
    BOOL IsPlaying();
    void SetTempoScale(double dFactor);
    // The metronome of a running playback is heard or not from now on.
    void SetMetronomeAudible(bool bAudible);
    void SetFollowTempoFactor(bool b) { m_bFollowTempoFactor = b; }
    void SetKeepBranchState(bool b) { m_bKeepBranchState = b; }
    bool GetKeepBranchState() const { return m_bKeepBranchState; }

    // Makes ready to record into the track: input starts with a record context, the
    // track's bank and program go out on the channel of its device, whose port and that
    // channel become the echo output.
    void PrepareRecording(CTrack* pTrack, void* pNotificationWindow, CConductor* pConductor,
                          CMidiDeviceConfig* pConfig, int nChannel);
    // The echo output and the note remap are read by the MIDI-input thread too.
    void SetEchoPortAndChannel(HMIDIOUT hPort, int nChannel);
    void GetEchoPortAndChannel(HMIDIOUT& hPort, int& nChannel) const;
    void ClearEchoPort();

    // The note remap and owners for recording into several tracks.
    void BuildInputNoteMap(CTrackList* pTrackList);
    // The same over the listed tracks alone (the staves a take records into).
    void BuildInputNoteMap(const std::vector<CTrack*>& tracks);
    void ResetInputNoteMap();
    int GetRemappedNote(int nNote) const;
    CTrack* GetNoteOwner(int nNote) const { return m_pNoteOwner[nNote & 127]; }
    bool HasSingleDrumOwner() const;

    // MIDI-input thread: the message enters the ring with its time since the playback
    // start, and the record notification window is told. The user-interface thread
    // replaces or drops the record context only under the input lock, so a message never
    // meets a context on its way out.
    BOOL OnMidiInShortMessage(HMIDIIN hInput, UINT nKind, DWORD dwMessage, DWORD dwTimestamp);
    void SetRecordNotificationWindow(void* pWindow);

    UINT GetTimerId() const { return m_nTimerId.load(); }
    UINT GetTimerPeriod() const { return m_nTimerPeriod; }
    CPlaybackContext* GetPlaybackContext() const { return m_pContext.get(); }
    CRecordContext* GetRecordContext() const { return m_pRecordContext.get(); }
    CMidiDeviceConfig* GetDeviceConfiguration() const { return m_pConfig; }

private:
    void EndPeriod();
    // Puts the record context in place under the input lock; the old one is freed after.
    void ReplaceRecordContext(std::unique_ptr<CRecordContext> pNew);
    // The remap and owners of BuildInputNoteMap, into the given tables of 128.
    static void BuildNoteMapInto(const std::vector<CTrack*>& tracks, BYTE* remap,
                                 CTrack** owner);

    CMidiSystem* m_pSystem = nullptr;
    LPTIMECALLBACK m_pTimerProc = nullptr;
    std::atomic<UINT> m_nTimerId{0};
    UINT m_nTimerPeriod = 0;
    // The period passed to timeBeginPeriod while it is begun (0 none): it is ended exactly
    // once, whether playback stops before or after the timer started or fails to start.
    UINT m_nPeriodBegun = 0;
    std::unique_ptr<CSyncEvent> m_pPlayingEvent;
    MidiSendCallback m_pSend = nullptr;
    MidiPostCallback m_pPost = nullptr;
    MidiInputProc m_pInputProc = nullptr;
    std::unique_ptr<CPlaybackContext> m_pContext;
    int m_nMarkerLead = 0;
    bool m_bKeepBranchState = false;
    bool m_bFollowTempoFactor = true;
    // Guards what the MIDI-input thread reads: the record context (its pointer and its
    // time offset), the notification window, the echo output and the note remap.
    mutable std::mutex m_inputMutex;
    std::unique_ptr<CRecordContext> m_pRecordContext;
    void* m_pRecordWindow = nullptr;
    BOOL m_bRecording = FALSE;
    BOOL m_bInputEnabled = FALSE;
    CMidiDeviceConfig* m_pConfig = nullptr;
    CTrackList* m_pTrackList = nullptr;
    HMIDIOUT m_hEchoPort = nullptr;
    int m_nEchoChannel = 0;
    BYTE m_noteRemap[128] = {};
    CTrack* m_pNoteOwner[128] = {};
};

} // namespace QV
