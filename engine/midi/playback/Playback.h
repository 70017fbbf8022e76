// One playback: the queue of timed entries built from a range of a song (its tracks'
// messages, notation highlights, metronome clicks and jumps, following the conductor's
// repeats and endings) and the timer handler that sends what is due.
//
// Threads. The user-interface thread prepares the context and fills the queue on idle
// passes; the timer thread calls OnTimer every period. Every insertion into the queue,
// every use of the tempo contexts and every change of a track's play state takes the
// context's lock, which the timer handler holds for its whole pass: the timer thread
// owns neither tempo context alone. Highlights carry identifiers of the notation, never
// pointers (the notation hook turns an object into its identifier when it is queued).
//
// The song's events fill the queue through the adders of CPlaybackQueue (the interface the
// song declares, engine/song/events/Playqueue.h), which this context implements.
#pragma once

#include "engine/midi/MidiMessages.h"
#include "engine/midi/playback/TickQueue.h"
#include "engine/midi/config/Config.h"
#include "engine/song/events/Playqueue.h"
#include "platform/sync/Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace QV {

class CConductor;
class CEvent;
class CMidiDevice;
class CMidiDeviceConfig;
class CNotation;
class CPage;
class CRecordContext;
class CRecordPlayback;
class CScore;
class CTempoContext;
class CTrack;
class CTrackList;

inline constexpr int kPlaybackNoEnd = 0x3fffffff;
inline constexpr int kPlaybackNoMeasure = 0x3fffffff;
inline constexpr int kBranchNoJump = 16000;
inline constexpr int kBranchStop = 16001;

// Turns a notation object into the identifier that highlights carry to the window. The
// notation tree installs one; without it the object's address serves as an opaque
// identifier (never dereferenced by playback). Called on the user-interface thread.
class CPlaybackNotationHook {
public:
    virtual DWORD_PTR GetNotationId(CNotation* pNotation) = 0;
    // 1 note head, 2 lyric, 3 chord name, 0 anything else.
    virtual int GetNotationKind(CNotation* pNotation) = 0;

protected:
    ~CPlaybackNotationHook() = default;
};
void SetPlaybackNotationHook(CPlaybackNotationHook* pHook);

// One entry of the queue. The queue tick is the song tick plus the jump offset.
class CPlaybackObject : public CTickObject {
public:
    enum {
        kMidiMessage = 0,
        kHighlight = 1,
        kPageMarker = 2,
        kMetronomeClick = 3,
        kJump = 4,
        kKeySwitchNote = 5,
        kChannelSwitch = 6,
        kSysEx = 7
    };

    // At one tick, a note-off goes before a note-on of the same track or first channel.
    BOOL IsBefore(const CTickObject* pOther, BOOL bAfterEqual) const override;

    CTrack* GetTrack() const { return reinterpret_cast<CTrack*>(m_a); }
    // Kind 0: the packed message and the channel selector; kinds 0 and 7: the event.
    DWORD GetMessage() const { return static_cast<DWORD>(m_b); }
    DWORD GetSelector() const { return static_cast<DWORD>(m_c); }
    CEvent* GetEvent() const {
        return reinterpret_cast<CEvent*>(m_nKind == kSysEx ? m_b : m_d);
    }
    // Kind 1: the notation's identifier and on or off.
    DWORD_PTR GetNotationId() const { return static_cast<DWORD_PTR>(m_b); }
    bool IsOn() const { return m_c != 0; }
    // Kinds 5 and 6: the note or the channel.
    int GetValue() const { return static_cast<int>(m_b); }
    bool IsNoteOffMessage() const;
    bool IsNoteOnMessage() const;

    int m_nLatencyDelta = 0; // latency lead minus the latency of the entry's device
    BOOL m_bSent = FALSE;
    int m_nKind = kMidiMessage;
    // By kind: 0 (track, message, selector, event); 1 (track, notation id, on);
    // 2 (page, measure); 3 (measure, beat value, ms per quarter, note-on, audible,
    // report); 4 (target start tick, next jump entry, song tick of its measure end);
    // 5 (track, note); 6 (track, channel); 7 (track, system-exclusive event).
    std::intptr_t m_a = 0, m_b = 0, m_c = 0, m_d = 0, m_e = 0, m_f = 0;
};

class CPlaybackContext : public CPlaybackQueue {
public:
    explicit CPlaybackContext(CRecordPlayback* pController = nullptr);
    CPlaybackContext(const CPlaybackContext&) = delete;
    CPlaybackContext& operator=(const CPlaybackContext&) = delete;
    virtual ~CPlaybackContext();

    void Reset();

    // ---- Adders (the song's events and the measure walk)
    CPlaybackObject* AddMidiEvent(CTrack* pTrack, int nTick, CEvent* pEvent, DWORD dwMessage,
                                  DWORD dwSelector) override;
    // Null (nothing queued) for a kind whose highlighting is off.
    CPlaybackObject* AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation,
                                  bool bOn) override;
    CPlaybackObject* AddNotePair(CTrack* pTrack, int nTick, int nKey) override;
    CPlaybackObject* AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel) override;
    CPlaybackObject* AddSysExEvent(CTrack* pTrack, int nTick, CEvent* pEvent) override;
    void AddMetronomeClick(int nTick, int nMeasure, int nBeatValue, int nMsPerQuarter);

    // ---- Set-up
    void SetCallbacks(MidiSendCallback pSend, MidiPostCallback pPost, void* pTargetWindow,
                      void* pMessageSentWindow, void* pMainFrame);
    void SetHighlightFlags(bool bNoteHeads, bool bLyrics, bool bChordNames);
    void SetLyricAnticipation(int nTicks) { m_nLyricAnticipation = nTicks; }
    void SetMarkerLead(int nTicks) { m_nMarkerLead = nTicks; }
    void SetMetronome(bool bAudible, bool bDuringCountIn);
    // Whether the clicks of a running playback are heard, from the user-interface thread.
    void SetMetronomeAudible(bool bAudible);
    bool IsMetronomeAudible();
    void SetSecondReporting(bool b) { m_bSecondReporting = b; }
    void SetRecordContext(CRecordContext* pRecord) { m_pRecordContext = pRecord; }
    // Microseconds per quarter = 2.88e10 / (bpm x ticks per quarter), integer part.
    void SetFixedTempo(int nBeatsPerMinute, int nTicksPerQuarter);
    void SetTempoFactor(double dFactor);
    double GetTempoFactor();
    // From the current tick on.
    void SetTempoScale(double dFactor);
    // From the current tick on: the scale of that fixed tempo to the tempo there.
    void SetFixedTempoFromCurrentTick(int nBeatsPerMinute, int nTicksPerQuarter);

    // Returns FALSE when the configuration refuses to prepare. Without an end
    // (kPlaybackNoEnd) the range runs to the end of the song.
    BOOL Prepare(BOOL bRecording, CTrackList* pTrackList, CMidiDeviceConfig* pConfig,
                 BOOL bCountDown, int nRangeStart, int nCountInTicks, int nEnd, int nReadyTick,
                 CScore* pScore, int nMetronomeReferenceTick, BOOL bKeepBranchState);
    // TRUE while more of the range remains to be queued.
    BOOL QueueAhead(int nTicks);
    BOOL IsReady() const { return m_bReady; }
    BOOL IsPrepared() const { return m_bPrepared; }
    int GetLatencyLead() const { return m_nLatencyLead; }
    int GetQueuedUpTo() const { return m_nQueuedUpTo; }
    int GetEnd() const { return m_nEnd; }
    // Milliseconds of the timing start (the playback start on the song's time line).
    int GetStartMs() const { return m_nStartMs; }
    // Clicks go on after the end of the range until playback is stopped (recording to
    // the end of the song).
    BOOL HasCountDown() const { return m_bCountDown; }

    // The timer start: the play state of every fixed-channel track, the cursor at the
    // range start; the controller then gives the system time (the latency lead added).
    void StartTimer();
    void SetTimerStartTime(DWORD dwTime) { m_dwTimerStartTime.store(dwTime); }
    DWORD GetTimerStartTime() const { return m_dwTimerStartTime.load(); }
    void OnTimer();
    void Stop(BOOL bStoppedOnRequest);
    // A song going away: a stopped context that played it (its track list, or the score
    // it lit) keeps no pointer to it, so that a later stop does not reach it.
    void ForgetSong(const CTrackList* pTrackList, const CScore* pScore);
    // The track list of the last playback prepared (null once forgotten).
    const CTrackList* GetTrackList() const { return m_pTrackList; }
    BOOL IsStopped() const { return m_bStopped; }
    int GetCurrentTick();
    BOOL IsBeforeChaseBoundary();
    void RefreshAfterTick() { m_bRefreshAfterTick = TRUE; }

    // Messages to ports that schedule (MidiOutSchedulesAhead) go out this long before
    // they are due, stamped with their time; the port plays them then, whatever the timer
    // thread's delays. A stop drops what they still hold.
    static constexpr int kScheduleAheadMs = 80;

    // ---- Sending (timer thread, under the lock; public for the channel allocator and
    // the audition player). While the timer sends a message ahead, what it sends to a port
    // that schedules is stamped with the message's time.
    void Send(HMIDIOUT hOut, int nStatus, int nData1, int nData2);
    void SendTrackPlayState(CTrack* pTrack, int nChannel);
    void SendTrackVolume(CTrack* pTrack);
    // Stores the percent; sends the volume at once while this context plays.
    void SetPlaybackVolume(CTrack* pTrack, int nPercent);
    CCriticalSection& GetLock() { return m_lock; }
    CTickQueue* GetQueue() const { return m_pQueue.get(); }
    // The entries in queue order (tests and diagnostics; not while the timer runs).
    std::vector<CPlaybackObject*> GetEntries() const;
    void ClearQueue();

private:
    CPlaybackObject* NewEntry(int nKind, int nTick, int nLatencyDelta);
    void Insert(CPlaybackObject* pEntry, BOOL bAfterEqual);
    int DeviceLatency(const CTrack* pTrack) const;
    void RestartMergeList();
    void QueueMergedEvents(int nLimit);
    void QueueChasedAtJump(int nTargetStart);
    void ChaseEvent(CTrack* pTrack, CEvent* pEvent);
    void QueueMeasureClicks(int nMeasure, int nFromQueueTick, int nToQueueTick);
    void QueueCountInClicks();
    // The notation step of the walk (PlaybackNotation.cpp): whether the score's layout holds the
    // measure (always without a score), the highlights of its note heads that no note
    // event lights, and the marker of its page when the page changes.
    bool IsMeasureLaidOut(int nMeasure) const;
    void QueueMeasureHighlights(int nMeasure);
    void QueuePageMarker(int nMeasure);
    void SendEntry(CPlaybackObject* pEntry);
    void SendMidiEntry(CPlaybackObject* pEntry);
    void SendKeySwitchEntry(CPlaybackObject* pEntry);
    void SendClickEntry(CPlaybackObject* pEntry);
    // The timer's walk over the entries due; false when the queue is exhausted.
    bool SendDueEntries(DWORD dwStart);
    // Whether the entry's message goes to a port that schedules.
    bool IsScheduledEntry(const CPlaybackObject* pEntry) const;
    // The microsecond of the process clock the entry is due at (never 0), from the
    // timer start's microsecond.
    std::uint64_t AheadTimeUs(CPlaybackObject* pEntry, std::int64_t nStartUs);
    // Drops what the ports of the playback's devices hold scheduled.
    void DropScheduledMessages();
    // The count-down after the end: its beats from the last measure's meter, and the
    // next click (a beep, or a note-on or note-off half a beat apart).
    void PrepareCountDown();
    void ComputeCountDownPulse();
    void PlayCountDownClick();
    // -1 when no channel is free (reported once per playback).
    int ChannelForTrack(CTrack* pTrack, int nChannel);
    void ReportNoFreeChannel();
    void Post(UINT message, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow);
    DWORD Now() const;

    CRecordPlayback* m_pController = nullptr;
    BOOL m_bPrepared = FALSE;
    CTrackList* m_pTrackList = nullptr;
    CConductor* m_pConductor = nullptr;
    std::unique_ptr<CTickQueue> m_pQueue;
    std::unique_ptr<CMergeEventList> m_pMergeList;
    CPlaybackObject* m_pCurrent = nullptr;
    // The last entry the timer visited: where it goes on when it had caught up with the
    // queue and the walk queued more.
    CPlaybackObject* m_pLastVisited = nullptr;
    std::unique_ptr<CTempoContext> m_pTempo;
    std::unique_ptr<CTempoContext> m_pSecondTempo;
    int m_nRangeStart = 0;
    int m_nCountInEnd = 0;
    int m_nChaseBoundary = 0;
    int m_nTimingStart = 0;
    int m_nEnd = kPlaybackNoEnd;
    int m_nSkippedMeasure = kPlaybackNoMeasure;
    int m_nReadyTick = 0;
    int m_nMetronomeStart = 0;
    int m_nQueuedUpTo = 0;
    int m_nNextMeasureStart = 0;
    int m_nCurrentMeasure = 0;
    int m_nLastMeasure = 0;
    int m_nJumpOffset = 0;
    CPage* m_pCurrentPage = nullptr; // the page of the walk's measure
    BOOL m_bReady = FALSE;
    BOOL m_bTimerStarted = FALSE;
    std::atomic<BOOL> m_bStopped{FALSE};
    int m_nMarkerLead = 0;
    BOOL m_bMetronomeAudible = FALSE;
    BOOL m_bMetronomeDuringCountIn = FALSE;
    BOOL m_bRefreshAfterTick = FALSE;
    int m_nStartMs = 0;
    int m_nPosition = 0;
    int m_nFixedTempo = 0;
    BOOL m_bSecondReporting = FALSE;
    int m_nLastSecond = -1;
    BOOL m_bNoChannelReported = FALSE;
    CPlaybackObject* m_pLastJump = nullptr;
    MidiSendCallback m_pSend = nullptr;
    MidiPostCallback m_pPost = nullptr;
    void* m_pTargetWindow = nullptr;
    void* m_pMessageSentWindow = nullptr;
    void* m_pMainFrame = nullptr;
    CScore* m_pScore = nullptr;
    CRecordContext* m_pRecordContext = nullptr;
    std::atomic<DWORD> m_dwTimerStartTime{0};
    // The microsecond of the process clock the message being sent is due at (0: now).
    std::uint64_t m_nSendAtUs = 0;
    int m_nLatencyLead = 0;
    CMidiDeviceConfig* m_pConfig = nullptr;
    HMIDIOUT m_hMetronomePort = nullptr;
    int m_nMetronomeLatency = 0;
    int m_nMetronomeChannel = 9;
    BYTE m_clickNotes[3][2] = {};
    int m_nClickLength = 10;
    BOOL m_bBeep = FALSE;
    bool m_bHighlightNoteHeads = true;
    bool m_bHighlightLyrics = true;
    bool m_bHighlightChordNames = false;
    int m_nLyricAnticipation = 240;
    BOOL m_bCountDown = FALSE;
    int m_nCountDownNextTick = 0;
    int m_nCountDownMeasure = 0;
    int m_nCountDownBeats = 0;
    int m_countDownOffsets[64] = {};
    int m_nCountDownPosition = 0; // ticks into the count-down measure
    int m_nCountDownMeasureLength = 0;
    BOOL m_bCountDownNoteSounding = FALSE;
    int m_nCountDownNote = 0; // the pitch of the sounding click
    int m_nCountDownMsPerPulse = 0;
    CCriticalSection m_lock;
};

// Selects the bank by the device's bank-select mode when it differs from the bank last
// sent on the channel, then sends the program change. A null sender sends directly.
void SendBankAndProgramChange(CMidiDevice* pDevice, HMIDIOUT hOut, int nBank, int nChannel,
                              int nProgram, MidiSendCallback pSend);

// Takes the track's fixed channel on its device for playback (the song asks for it through
// CMidiRuntimeHooks::ClaimTrackChannel when it prepares a track).
void ClaimTrackChannel(CTrack* pTrack, int nChannel, MidiSendCallback pSend);

} // namespace QV
