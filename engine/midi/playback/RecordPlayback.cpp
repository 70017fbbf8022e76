/*
 * Prepares, starts and stops playback and takes MIDI input for recording. StartPlayback sets the
 * playing event and readies the playback context for a range of ticks. Repeated calls of
 * StartTimer then queue ahead and, once enough is queued, start the multimedia timer, whose ticks
 * reach the context through TimerProc. Stop ends timer, period and event. StartInput installs the
 * record context, which OnMidiInShortMessage fills from the input thread, and m_inputMutex guards
 * what the two threads share.
 */
#include "engine/midi/playback/RecordPlayback.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/playback/RecordContext.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <vector>
#include <atomic>
#include <cstdio>
#include <string>

namespace QV {

namespace {
std::atomic<PlaybackMessageHook> g_messageHook{nullptr};

void ShowPlaybackMessage(const char* text) {
    if (PlaybackMessageHook hook = g_messageHook.load()) {
        hook(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}
} // namespace

std::string InputLostMessage() {
    return EngineGetApplicationName() +
           " could not keep up with the MIDI input while recording: some of what was played "
           "was lost.";
}

PlaybackMessageHook SetPlaybackMessageHook(PlaybackMessageHook hook) {
    return g_messageHook.exchange(hook);
}

// The result is never below 10. A device range of 1 to 1000000 gives min(10, 1000000) = 10, and
// one of 16 to 1000000 gives min(16, 1000000) = 16.
UINT CRecordPlayback::ComputeTimerPeriod(const TIMECAPS& caps) {
    return std::min(std::max(caps.wPeriodMin, 10u), std::max(caps.wPeriodMax, 10u));
}

CRecordPlayback::CRecordPlayback(CMidiSystem* pSystem, LPTIMECALLBACK pTimerProc,
                                 MidiSendCallback pSend, MidiPostCallback pPost,
                                 MidiInputProc pInputProc)
    : m_pSystem(pSystem),
      m_pTimerProc(pTimerProc != nullptr ? pTimerProc : &CRecordPlayback::TimerProc),
      m_pSend(pSend),
      m_pPost(pPost),
      m_pInputProc(pInputProc) {
    TIMECAPS caps;
    // On failure m_pPlayingEvent stays null, so IsPlaying answers FALSE and StartPlayback refuses
    // from then on.
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR) {
        ShowPlaybackMessage(kTimerCapsMessage);
        return;
    }
    m_nTimerPeriod = ComputeTimerPeriod(caps);
    m_pPlayingEvent = std::make_unique<CSyncEvent>(true, false);
    ResetInputNoteMap();
}

// The timer goes first, since its callback uses m_pContext. The id is already 0 when timeKillEvent
// runs, so a callback that begins meanwhile fails the id test in TimerProc.
CRecordPlayback::~CRecordPlayback() {
    if (m_nTimerId.load() != 0) {
        timeKillEvent(m_nTimerId.exchange(0));
    }
    EndPeriod();
    ReplaceRecordContext(nullptr);
    m_pContext.reset();
}

void CRecordPlayback::ReplaceRecordContext(std::unique_ptr<CRecordContext> pNew) {
    {
        std::lock_guard lock(m_inputMutex);
        m_pRecordContext.swap(pNew);
    }
    // The old context (now in pNew) is freed here, after the input thread let go of it;
    // when its ring was full at some time, the take lost input, which the user hears of
    // once.
    if (pNew != nullptr && pNew->HasOverflowed()) {
        ShowPlaybackMessage(InputLostMessage().c_str());
    }
}

// dwUser is the controller that StartTimer passed to timeSetEvent. The id test drops a tick that
// begins after Stop has put 0 there, and also one that fires before StartTimer has stored the new
// id.
void CRecordPlayback::TimerProc(UINT uTimerID, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR) {
    auto* pThis = reinterpret_cast<CRecordPlayback*>(dwUser);
    if (pThis != nullptr && uTimerID == pThis->m_nTimerId.load() && pThis->m_pContext) {
        pThis->m_pContext->OnTimer();
    }
}

// Each successful timeBeginPeriod needs one timeEndPeriod with the same value. Clearing
// m_nPeriodBegun turns further calls into no-ops, so the failure path, Stop and the destructor can
// all call this.
void CRecordPlayback::EndPeriod() {
    if (m_nPeriodBegun != 0) {
        timeEndPeriod(m_nPeriodBegun);
        m_nPeriodBegun = 0;
    }
}

void CRecordPlayback::SetDeviceConfiguration(CMidiDeviceConfig* pConfig) {
    m_pConfig = pConfig;
    if (pConfig != nullptr) {
        pConfig->ResetActivity();
    }
    m_bInputEnabled = TRUE;
    StartInput(nullptr, TRUE);
}

// With bNoRecording the record context is removed, and OnMidiInShortMessage then returns FALSE for
// whatever arrives. Without a device configuration nothing changes and the result is FALSE.
BOOL CRecordPlayback::StartInput(CConductor* pConductor, BOOL bNoRecording) {
    if (m_pConfig == nullptr) {
        return FALSE;
    }
    m_bRecording = FALSE;
    ReplaceRecordContext(bNoRecording ? nullptr : std::make_unique<CRecordContext>(pConductor));
    m_bRecording = bNoRecording ? FALSE : TRUE;
    if (m_pSystem != nullptr) {
        m_pSystem->ResyncInputs();
    }
    return TRUE;
}

void CRecordPlayback::PrepareRecording(CTrack* pTrack, void* pNotificationWindow,
                                       CConductor* pConductor, CMidiDeviceConfig* pConfig,
                                       int nChannel) {
    if (pConfig != nullptr) {
        pConfig->ResetActivity();
    }
    // The window is set before input starts, so that the first message stored in the new context
    // is announced to the right window.
    SetRecordNotificationWindow(pNotificationWindow);
    StartInput(pConductor, FALSE);
    // The returns from here on leave in place what StartInput set up, send no bank or program and
    // keep the previous echo output.
    if (pTrack == nullptr || !pTrack->ResolveDevice(pConfig, true)) {
        return;
    }
    CMidiDevice* pDevice = pTrack->GetDevice();
    HMIDIOUT hOut = pDevice != nullptr ? pDevice->m_hOutput : nullptr;
    if (hOut == nullptr || nChannel < 0 || nChannel > 15) {
        return;
    }
    SendBankAndProgramChange(pDevice, hOut, pTrack->GetBank(), nChannel, pTrack->GetProgram(),
                             m_pSend);
    SetEchoPortAndChannel(hOut, nChannel);
}

void CRecordPlayback::SetRecordNotificationWindow(void* pWindow) {
    std::lock_guard lock(m_inputMutex);
    m_pRecordWindow = pWindow;
}

// Port and channel change under one lock, so GetEchoPortAndChannel cannot pair the port of one
// setting with the channel of another. The mask turns channel 16 into 0.
void CRecordPlayback::SetEchoPortAndChannel(HMIDIOUT hPort, int nChannel) {
    std::lock_guard lock(m_inputMutex);
    m_hEchoPort = hPort;
    m_nEchoChannel = nChannel & 15;
}

void CRecordPlayback::GetEchoPortAndChannel(HMIDIOUT& hPort, int& nChannel) const {
    std::lock_guard lock(m_inputMutex);
    hPort = m_hEchoPort;
    nChannel = m_nEchoChannel;
}

void CRecordPlayback::ClearEchoPort() {
    std::lock_guard lock(m_inputMutex);
    m_hEchoPort = nullptr;
}

int CRecordPlayback::GetRemappedNote(int nNote) const {
    std::lock_guard lock(m_inputMutex);
    return m_noteRemap[nNote & 127];
}

void CRecordPlayback::ResetInputNoteMap() {
    std::lock_guard lock(m_inputMutex);
    for (int n = 0; n < 128; ++n) {
        m_noteRemap[n] = static_cast<BYTE>(n);
        m_pNoteOwner[n] = nullptr;
    }
}

bool CRecordPlayback::HasSingleDrumOwner() const {
    for (const CTrack* p : m_pNoteOwner) {
        if (p != nullptr && p->GetStaffType() == 1 && p->IsDrum()) {
            return true;
        }
    }
    return false;
}

// A null list yields no tracks, and the map then comes out as ResetInputNoteMap leaves it: each
// note to itself, without owners.
void CRecordPlayback::BuildInputNoteMap(CTrackList* pTrackList) {
    std::vector<CTrack*> tracks;
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList != nullptr ? pTrackList->GetFirstTrack(pos) : nullptr;
         p != nullptr; p = pTrackList->GetNextTrack(pos))
        tracks.push_back(p);
    BuildInputNoteMap(tracks);
}

void CRecordPlayback::BuildInputNoteMap(const std::vector<CTrack*>& tracks) {
    // Built aside and put in place under the input lock, which the input thread's remap
    // reads take.
    BYTE remap[128] = {};
    CTrack* owner[128] = {};
    BuildNoteMapInto(tracks, remap, owner);
    std::lock_guard lock(m_inputMutex);
    std::copy(std::begin(remap), std::end(remap), std::begin(m_noteRemap));
    std::copy(std::begin(owner), std::end(owner), std::begin(m_pNoteOwner));
}

// Expects both tables zeroed, because 0 in remap and null in owner mean not set yet. remap is
// indexed by the incoming pitch but owner by the note that comes out, so a lookup remaps first and
// then asks for the owner of the result. When two drum tracks claim the same entry, the later one
// in the list wins.
void CRecordPlayback::BuildNoteMapInto(const std::vector<CTrack*>& tracks, BYTE* remap,
                                       CTrack** owner) {
    CTrack* pCandidates[2] = {nullptr, nullptr};
    int nCandidates = 0;
    bool bDrumMapped = false;
    for (CTrack* p : tracks) {
        if (p == nullptr || p->IsConductor()) {
            continue;
        }
        // 1. A single-drum track: its drum note's recording pitch records as its note.
        const CMidiDevice* pDevice = p->GetDevice();
        const CMidiBank* pBank = pDevice != nullptr ? pDevice->FindBank(p->GetBank()) : nullptr;
        if (p->GetStaffType() == 1 && p->IsDrum() && pBank != nullptr) {
            const int nNote = p->GetDisplayPitch() & 127;
            // A program missing from the bank is replaced by the default patch. If the program
            // found has no such drum note, the track counts as a melodic candidate below.
            const CMidiProgram* pProgram = pBank->FindProgram(p->GetProgram());
            if (pProgram == nullptr) {
                pProgram = pBank->FindProgram(CMidiProgram::kDefaultPatch);
            }
            const CDrumNote* pDrum =
                pProgram != nullptr ? pProgram->FindDrumNote(nNote, TRUE) : nullptr;
            if (pDrum != nullptr) {
                // A drum displayed at 40 with recording pitch 38 gives remap[38] = 40 and
                // owner[40] = p: playing 38 records note 40 into that track.
                remap[pDrum->m_nRecordingPitch & 127] = static_cast<BYTE>(nNote);
                owner[nNote] = p;
                bDrumMapped = true;
                continue;
            }
        }
        // 2. A melodic candidate.
        if (nCandidates < 2) {
            pCandidates[nCandidates] = p;
        }
        // Counts on past two, though only the first two tracks are kept, because the split below
        // asks whether there was exactly one.
        ++nCandidates;
    }
    if (bDrumMapped && nCandidates == 0) {
        // The gaps take the nearer mapped neighbour, the upper one from the midpoint on.
        int nPrev = -1;
        for (int n = 0; n <= 128; ++n) {
            if (n < 128 && remap[n] == 0) {
                continue;
            }
            const int nFrom = nPrev + 1;
            const int nTo = n - 1;
            if (nFrom <= nTo) {
                if (nPrev < 0) {
                    std::fill(remap + nFrom, remap + nTo + 1, remap[n]);
                } else if (n == 128) {
                    std::fill(remap + nFrom, remap + nTo + 1, remap[nPrev]);
                } else {
                    // With pitches 36 and 40 mapped, nMid is 38: 37 takes the note of 36, while 38
                    // and 39 take the note of 40.
                    const int nMid = (nPrev + n) / 2;
                    for (int k = nFrom; k <= nTo; ++k) {
                        remap[k] = k < nMid ? remap[nPrev] : remap[n];
                    }
                }
            }
            nPrev = n;
        }
        // The owners need no filling here, since the gaps only copied notes that already have one.
        return;
    }
    for (int n = 0; n < 128; ++n) {
        if (remap[n] == 0) {
            remap[n] = static_cast<BYTE>(n);
        }
        if (owner[n] == nullptr) {
            // Several melodic tracks split the keyboard at 60: the first takes 60 and up, the
            // second what lies below. A single one takes both halves, and with none the owner
            // stays null.
            owner[n] = nCandidates == 1 || n >= 60 ? pCandidates[0] : pCandidates[1];
        }
    }
}

void CRecordPlayback::StopRecording() {
    m_bInputEnabled = FALSE;
    ReplaceRecordContext(nullptr);
    m_bRecording = FALSE;
}

BOOL CRecordPlayback::IsPlaying() {
    return m_pPlayingEvent != nullptr && m_pPlayingEvent->Wait(0) ? TRUE : FALSE;
}

// Prepares a run but leaves the timer to StartTimer. A failure after the event is set goes through
// the fail lambda, which ends the period and resets the event, so IsPlaying does not stay TRUE.
BOOL CRecordPlayback::StartPlayback(const PlaybackRequest& request) {
    if (m_pPlayingEvent == nullptr || request.pTrackList == nullptr ||
        request.pConfig == nullptr || request.pTrackList->GetConductor() == nullptr) {
        return FALSE;
    }
    QV_ASSERT(m_nTimerId.load() == 0);
    // 1. The view's layout is complete before its measures are walked.
    if (request.pScore != nullptr) {
        request.pScore->WaitForRepaginationPause();
    }
    // 2. Playing from here on (a failure below resets it).
    m_pPlayingEvent->Set();
    auto fail = [this] {
        EndPeriod();
        m_pPlayingEvent->Reset();
        return FALSE;
    };
    // 4. The configuration.
    m_pConfig = request.pConfig;
    m_pConfig->ResetActivity();
    m_pTrackList = request.pTrackList;
    // 5. The end: the song's end when none is given or it lies past the song.
    CConductor* pConductor = request.pTrackList->GetConductor();
    const int nTotal = pConductor->GetTotalTicks();
    int nEnd = request.nEndTick;
    if (nEnd == kPlaybackNoEnd || nEnd >= nTotal) {
        nEnd = nTotal;
    }
    // Taken before the view shortens nEnd below, so a run to the song's end still counts as one
    // when the layout reaches less far.
    const bool bToSongEnd = nEnd >= nTotal;
    // No further than the view's last laid-out measure.
    if (request.pScore != nullptr) {
        const CConductorMeasure* pLast =
            pConductor->GetConductorMeasure(request.pScore->GetLastLaidOutMeasure());
        if (pLast != nullptr) {
            nEnd = std::min(nEnd, pLast->GetEndTime());
        }
    }
    // Added after the limits, so they do not cut the count-out: with 7680 ticks in the song, a
    // laid-out end at 5760 and a count-out of 1920, nEnd goes from 7680 to 5760 and back to 7680.
    nEnd += request.nCountOutTicks;
    // 6. The period.
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR) {
        ShowPlaybackMessage(kTimerCapsMessage);
        return fail();
    }
    m_nTimerPeriod = ComputeTimerPeriod(caps);
    // A refusal does not end the run; m_nPeriodBegun then stays 0, and EndPeriod has nothing to
    // end.
    if (timeBeginPeriod(m_nTimerPeriod) == TIMERR_NOERROR) {
        m_nPeriodBegun = m_nTimerPeriod;
    }
    // 7. to 10. The context.
    if (m_pContext == nullptr) {
        m_pContext = std::make_unique<CPlaybackContext>(this);
    } else {
        m_pContext->Reset();
    }
    m_pContext->SetSecondReporting(request.bSecondReporting);
    m_pContext->SetMetronome(request.bMetronomeAudible, request.bMetronomeDuringCountIn);
    m_pContext->SetCallbacks(m_pSend, m_pPost, request.pTargetWindow, request.pMessageSentWindow,
                             request.pMainFrame);
    m_pContext->SetHighlightFlags(request.bHighlightNoteHeads, request.bHighlightLyrics,
                                  request.bHighlightChordNames);
    m_pContext->SetLyricAnticipation(request.nLyricAnticipation);
    m_pContext->SetMarkerLead(request.nMarkerLead != 0 ? request.nMarkerLead : m_nMarkerLead);
    // With m_bFollowTempoFactor off the run keeps to kFixedTempoBpm, and the tests of the flag
    // further down ignore request.dTempoFactor as well.
    if (!m_bFollowTempoFactor) {
        m_pContext->SetFixedTempo(kFixedTempoBpm, 480);
    }
    // 11. The tracks connect to their devices.
    if (CSong* pSong = request.pTrackList->GetSong()) {
        pSong->ConnectTracksToDevices(request.pConfig, false);
    }
    // 12. The queue for the range. The metronome counts from the range start, the first
    // beat of the count-in, so that the count-in's clicks sound and report their beats.
    const BOOL bCountDown = request.bRecording && bToSongEnd ? TRUE : FALSE;
    const int nStart = request.nStartTick;
    if (!m_pContext->Prepare(request.bRecording, request.pTrackList, request.pConfig, bCountDown,
                             nStart, request.nCountInTicks, nEnd, nStart + kReadyTicks,
                             request.pScore, nStart, m_bKeepBranchState)) {
        return fail();
    }
    if (m_bFollowTempoFactor && request.dTempoFactor > 0 && request.dTempoFactor != 1.0) {
        m_pContext->SetTempoFactor(request.dTempoFactor);
    }
    // 13. Recording along.
    if (m_pRecordContext != nullptr) {
        m_pRecordContext->SetLatencyLead(m_pContext->GetLatencyLead());
        if (m_bFollowTempoFactor && request.dTempoFactor > 0 && m_pRecordContext->GetTempoContext()) {
            m_pRecordContext->GetTempoContext()->SetTempoScale(request.dTempoFactor, 0);
        }
        // The playback context gets a plain pointer while m_pRecordContext stays the owner. The
        // offset is written under the lock because the input thread may already be storing
        // messages in this context.
        if (request.bRecording) {
            m_pContext->SetRecordContext(m_pRecordContext.get());
            // Times are counted from the playback start in milliseconds; a start before
            // the song's (a count-in before the first measure) is a negative time, kept
            // as its two's complement so that the notes of the first beat land on tick 0.
            std::lock_guard lock(m_inputMutex);
            m_pRecordContext->SetTimeOffset(static_cast<DWORD>(m_pContext->GetStartMs()));
        }
    }
    return TRUE;
}

// Queueing comes first on each call, also while the timer runs, so that the queue stays ahead of
// the sound. FALSE means either that nothing is playing or that the whole range is queued.
BOOL CRecordPlayback::StartTimer() {
    if (m_pContext == nullptr || !IsPlaying()) {
        return FALSE;
    }
    const BOOL bMore = m_pContext->QueueAhead(kQueueAheadTicks);
    // The timer starts once the queue is past the ready tick, or once a range shorter
    // than that is queued whole.
    if (m_nTimerId.load() != 0 || m_pContext->IsStopped() ||
        (!m_pContext->IsReady() && bMore)) {
        return bMore;
    }
    m_pContext->StartTimer();
    // One clock reading is the zero for both directions: output starts later by the latency lead,
    // while input is stamped from dwNow itself. The context has its start time before
    // timeSetEvent, since the callback may come soon after.
    const DWORD dwNow = timeGetTime();
    m_pContext->SetTimerStartTime(dwNow + static_cast<DWORD>(m_pContext->GetLatencyLead()));
    m_nTimerId.store(timeSetEvent(m_nTimerPeriod, m_nTimerPeriod, m_pTimerProc,
                                  reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC));
    // The inputs: a message's time since the playback start.
    if (m_pSystem != nullptr) {
        m_pSystem->StampInputTimes(dwNow);
    }
    return bMore;
}

// Each step checks for itself whether it has anything to do. m_pContext is not freed, as a
// callback already inside OnTimer may still be using it.
void CRecordPlayback::Stop(BOOL bStopContext) {
    const UINT nId = m_nTimerId.exchange(0);
    if (nId != 0) {
        timeKillEvent(nId);
    }
    EndPeriod();
    if (bStopContext && m_pContext != nullptr) {
        m_pContext->Stop(TRUE);
    }
    if (m_pConfig != nullptr) {
        m_pConfig->ResetActivity();
    }
    if (m_pPlayingEvent != nullptr) {
        m_pPlayingEvent->Reset();
    }
}

void CRecordPlayback::SetTempoScale(double dFactor) {
    if (m_pContext == nullptr || dFactor <= 0) {
        return;
    }
    // Read before the new scale is applied, so that the recording tempo changes at the tick where
    // the playback tempo does.
    const int nTick = m_pContext->GetCurrentTick();
    m_pContext->SetTempoScale(dFactor);
    if (m_pRecordContext != nullptr && m_pRecordContext->GetTempoContext() != nullptr) {
        m_pRecordContext->GetTempoContext()->SetTempoScale(dFactor, nTick);
    }
}

void CRecordPlayback::SetMetronomeAudible(bool bAudible) {
    if (m_pContext != nullptr)
        m_pContext->SetMetronomeAudible(bAudible);
}

// FALSE means that the message was not stored: there is no record context, no time could be found
// for the input, or the ring did not take it. The window is then not told.
BOOL CRecordPlayback::OnMidiInShortMessage(HMIDIIN hInput, UINT nKind, DWORD dwMessage,
                                           DWORD dwTimestamp) {
    void* pWindow = nullptr;
    {
        std::lock_guard lock(m_inputMutex);
        CRecordContext* pRecord = m_pRecordContext.get();
        DWORD dwTime = 0;
        if (pRecord == nullptr || m_pSystem == nullptr ||
            !m_pSystem->GetInputTime(hInput, dwTimestamp, dwTime)) {
            return FALSE;
        }
        if (!pRecord->Put(nKind, dwMessage, dwTime)) {
            return FALSE;
        }
        // Copied under the lock but used after its release. If m_pPost led back on this thread
        // into a method that takes m_inputMutex, the non-recursive mutex could deadlock.
        pWindow = m_pRecordWindow;
    }
    if (m_pPost != nullptr) {
        m_pPost(WM_MIDI_INPUT_WAITING, 0, 0, pWindow);
    }
    return TRUE;
}

} // namespace QV
