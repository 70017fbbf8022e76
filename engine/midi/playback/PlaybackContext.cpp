// The playback context's measure walk, timer handler and sending rules.
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/ChannelAllocator.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/music/Utility.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/Beep.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"

#include <algorithm>
#include <cstdint>

namespace QV {

namespace {

// Plays a song by filling a queue of timed entries ahead of time and draining it from a timer
// callback. Prepare must succeed first; repeated QueueAhead calls then walk the measures, merge
// the tracks' events and follow repeats, and StartTimer sends the tracks' starting state. After
// that, OnTimer turns elapsed time into a tick and hands due entries through SendDueEntries to
// SendEntry, until Stop empties the queue. The walk counts in song ticks while queue entries count
// in played ticks, and m_nJumpOffset is the difference between them. Queue, cursors and tempo map
// are shared by both threads under m_lock.
int FirstChannel(const CTrack* pTrack) {
    const int c = pTrack->GetChannel(0);
    return c == kNoChannel ? 0 : c;
}

// Ticks at or below 0, such as those of a count-in, belong to measure 0 and never reach the
// conductor's lookup.
int MeasureOfTick(CConductor* pConductor, int nTick) {
    if (nTick <= 0) {
        return 0;
    }
    CLocation location;
    pConductor->TicksToLocation(nTick, location);
    return location.m_nMeasure;
}

} // namespace

DWORD CPlaybackContext::Now() const {
    return timeGetTime();
}

// The windows are kept as untyped pointers and handed back to the post callback as message
// targets. Without pPost, Post does nothing; without pMessageSentWindow, SendMidiEntry skips its
// sent notification.
void CPlaybackContext::SetCallbacks(MidiSendCallback pSend, MidiPostCallback pPost,
                                    void* pTargetWindow, void* pMessageSentWindow,
                                    void* pMainFrame) {
    m_pSend = pSend;
    m_pPost = pPost;
    m_pTargetWindow = pTargetWindow;
    m_pMessageSentWindow = pMessageSentWindow;
    m_pMainFrame = pMainFrame;
}

void CPlaybackContext::SetHighlightFlags(bool bNoteHeads, bool bLyrics, bool bChordNames) {
    m_bHighlightNoteHeads = bNoteHeads;
    m_bHighlightLyrics = bLyrics;
    m_bHighlightChordNames = bChordNames;
}

void CPlaybackContext::SetMetronome(bool bAudible, bool bDuringCountIn) {
    m_bMetronomeAudible = bAudible ? TRUE : FALSE;
    m_bMetronomeDuringCountIn = bDuringCountIn ? TRUE : FALSE;
}

void CPlaybackContext::SetMetronomeAudible(bool bAudible) {
    // The timer thread reads the flag under the lock as it sends the clicks.
    CSingleLock lock(&m_lock);
    m_bMetronomeAudible = bAudible ? TRUE : FALSE;
}

bool CPlaybackContext::IsMetronomeAudible() {
    CSingleLock lock(&m_lock);
    return m_bMetronomeAudible != FALSE;
}

// Stores a tempo as microseconds per 480-tick quarter, for Prepare to turn into a scale. For
// example, 120 beats per minute with 480 ticks gives 2.88e10 / 57600 = 500000, and 120 with 240
// ticks gives 1000000. Zero or negative arguments leave the earlier setting in place.
void CPlaybackContext::SetFixedTempo(int nBeatsPerMinute, int nTicksPerQuarter) {
    if (nBeatsPerMinute > 0 && nTicksPerQuarter > 0) {
        m_nFixedTempo = static_cast<int>(2.88e10 / (static_cast<double>(nBeatsPerMinute) *
                                                    nTicksPerQuarter));
    }
}

// The scale multiplies the time per quarter, so a factor above 1 slows the music down. It applies
// from the range start, and the count-down pulse is derived again because it depends on the scaled
// tempo.
void CPlaybackContext::SetTempoFactor(double dFactor) {
    CSingleLock lock(&m_lock);
    if (m_pTempo != nullptr && dFactor > 0) {
        m_pTempo->SetTempoScale(dFactor, m_nRangeStart);
        ComputeCountDownPulse();
    }
}

// Finds the scale that makes the tempo at the current tick equal the requested one. If the song
// has 400000 microseconds per quarter there and the request works out at 500000, the scale becomes
// 1.25 from this tick on.
void CPlaybackContext::SetFixedTempoFromCurrentTick(int nBeatsPerMinute, int nTicksPerQuarter) {
    if (nBeatsPerMinute <= 0 || nTicksPerQuarter <= 0) {
        return;
    }
    CSingleLock lock(&m_lock);
    if (m_pTempo == nullptr) {
        return;
    }
    const int nTick = GetCurrentTick();
    const double dFixed =
        2.88e10 / (static_cast<double>(nBeatsPerMinute) * static_cast<double>(nTicksPerQuarter));
    // The tempo in force at the tick, without the current scale.
    CTempoContext tempo(*m_pTempo);
    // Moves the copy's cursor to the tick, so that GetTempo below answers for that place. Working
    // on a copy leaves the cursor the timer uses where it was.
    tempo.TicksToTime(nTick);
    const double dScale = tempo.GetTempoScale();
    // The tempo read back already contains the scale in force. Dividing it out keeps repeated
    // calls from multiplying one scale onto another.
    const double dTempo = dScale > 0 ? tempo.GetTempo() / dScale : 0;
    if (dTempo > 0) {
        m_pTempo->SetTempoScale(static_cast<int>(dFixed) / dTempo, nTick);
    }
}

double CPlaybackContext::GetTempoFactor() {
    CSingleLock lock(&m_lock);
    return m_pTempo != nullptr ? m_pTempo->GetTempoScale() : 1.0;
}

// Unlike SetTempoFactor, this scales from the current tick on, so what has already been played
// keeps its timing.
void CPlaybackContext::SetTempoScale(double dFactor) {
    CSingleLock lock(&m_lock);
    if (m_pTempo != nullptr && dFactor > 0) {
        m_pTempo->SetTempoScale(dFactor, GetCurrentTick());
    }
}

// Turns elapsed time into a tick through the tempo map. Callers in this class hold m_lock already
// when they call it, so the lock has to allow the same thread in again.
int CPlaybackContext::GetCurrentTick() {
    CSingleLock lock(&m_lock);
    // Before the timer starts no time has passed (its start time is not set yet).
    if (m_pTempo == nullptr || !m_bTimerStarted) {
        return m_nRangeStart;
    }
    // The unsigned subtraction stays right when the millisecond counter wraps around between the
    // timer start and now.
    const int nElapsed = static_cast<int>(Now() - m_dwTimerStartTime.load());
    // m_nStartMs is the time of the timing start, which can lie before the range start, so shortly
    // after the start the result may be below m_nRangeStart.
    return m_pTempo->MillisecondsToTicks(m_nStartMs + nElapsed);
}

BOOL CPlaybackContext::IsBeforeChaseBoundary() {
    if (!m_bTimerStarted) {
        return FALSE;
    }
    return GetCurrentTick() < m_nChaseBoundary ? TRUE : FALSE;
}

void CPlaybackContext::Post(UINT message, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    if (m_pPost != nullptr) {
        m_pPost(message, wParam, lParam, pWindow);
    }
}

// m_nSendAtUs carries the time stamp from SendDueEntries down to here; 0 means send now. A stamped
// message still goes out at once when its port cannot schedule ahead.
void CPlaybackContext::Send(HMIDIOUT hOut, int nStatus, int nData1, int nData2) {
    if (m_nSendAtUs != 0 && hOut != nullptr && MidiOutSchedulesAhead(hOut)) {
        MidiOutShortMsgAt(hOut, PackMidiMessage(nStatus, nData1, nData2), m_nSendAtUs);
        return;
    }
    SendShortMessage(m_pSend, hOut, nStatus, nData1, nData2);
}

// Gives the absolute microsecond at which an entry is to sound, counted from the timer start
// nStartUs.
std::uint64_t CPlaybackContext::AheadTimeUs(CPlaybackObject* pEntry, std::int64_t nStartUs) {
    // In hundredths of a millisecond, as the tempo map counts.
    const std::int64_t nDueTime = m_pTempo->TicksToTime(pEntry->m_nTick) +
                                  static_cast<std::int64_t>(pEntry->m_nLatencyDelta) * 100;
    // Hundredths of a millisecond times 10 are microseconds. With a start of 1000 ms, an entry at
    // 1500 ms and a latency delta of 20 ms, (152000 - 100000) * 10 puts it 520000 microseconds
    // after the timer start.
    const std::int64_t nAtUs =
        nStartUs + (nDueTime - static_cast<std::int64_t>(m_nStartMs) * 100) * 10;
    // Never returns 0, because Send reads a stamp of 0 as no stamp.
    return nAtUs > 0 ? static_cast<std::uint64_t>(nAtUs) : 1;
}

// Tells whether an entry may leave early with a time stamp. Jumps, highlights, page markers and
// clicks take effect the moment they are handled, so they have to wait until they are due.
bool CPlaybackContext::IsScheduledEntry(const CPlaybackObject* pEntry) const {
    if (pEntry->m_nKind != CPlaybackObject::kMidiMessage) {
        return false;
    }
    const CTrack* pTrack = pEntry->GetTrack();
    const CMidiDevice* pDevice = pTrack != nullptr ? pTrack->GetDevice() : nullptr;
    return pDevice != nullptr && pDevice->m_hOutput != nullptr &&
           MidiOutSchedulesAhead(pDevice->m_hOutput);
}

void CPlaybackContext::DropScheduledMessages() {
    if (m_pTrackList == nullptr) {
        return;
    }
    // Tracks that share a device make the same port be dropped more than once; the walk does not
    // filter them.
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (const CMidiDevice* pDevice = p->GetDevice()) {
            if (pDevice->m_hOutput != nullptr) {
                MidiOutDropScheduled(pDevice->m_hOutput);
            }
        }
    }
}

// Cuts the links to a song that is going away. A match on either the track list or the score
// clears all three pointers, and Stop and DropScheduledMessages test for null before they use
// them. A null argument matches nothing, even when the stored pointer is null too.
void CPlaybackContext::ForgetSong(const CTrackList* pTrackList, const CScore* pScore) {
    CSingleLock lock(&m_lock);
    if ((pTrackList != nullptr && m_pTrackList == pTrackList) ||
        (pScore != nullptr && m_pScore == pScore)) {
        m_pTrackList = nullptr;
        m_pConductor = nullptr;
        m_pScore = nullptr;
    }
}

// ---- Preparing and queueing (user-interface thread)

BOOL CPlaybackContext::Prepare(BOOL bRecording, CTrackList* pTrackList, CMidiDeviceConfig* pConfig,
                               BOOL bCountDown, int nRangeStart, int nCountInTicks, int nEnd,
                               int nReadyTick, CScore* pScore, int nMetronomeReferenceTick,
                               BOOL bKeepBranchState) {
    m_nRangeStart = nRangeStart;
    m_pConfig = pConfig;
    m_pTrackList = pTrackList;
    m_pConductor = pTrackList != nullptr ? pTrackList->GetConductor() : nullptr;
    if (pConfig == nullptr || m_pConductor == nullptr) {
        return FALSE;
    }
    // 1. The metronome.
    m_hMetronomePort = nullptr;
    m_nMetronomeLatency = 0;
    // With the beep, or without a metronome output, the port stays null and the metronome adds
    // nothing to the latency lead.
    if (!pConfig->m_bMetronomeUsesBeep && pConfig->HasMetronomeOutput()) {
        m_hMetronomePort = pConfig->GetPortOfDevice(pConfig->m_pMetronomeDevice);
        m_nMetronomeLatency = pConfig->m_pMetronomeDevice->m_nHardwareDelay;
    }
    m_nMetronomeChannel = pConfig->m_nMetronomeChannel & 15;
    // Rows are down beat, primary beat and secondary beat; columns are pitch and loudness.
    // SendClickEntry and PlayCountDownClick pick the row from the beat's offset: 0, positive or
    // negative.
    m_clickNotes[0][0] = pConfig->m_nDownBeatPitch;
    m_clickNotes[0][1] = pConfig->m_nDownBeatLoudness;
    m_clickNotes[1][0] = pConfig->m_nPrimaryBeatPitch;
    m_clickNotes[1][1] = pConfig->m_nPrimaryBeatLoudness;
    m_clickNotes[2][0] = pConfig->m_nSecondaryBeatPitch;
    m_clickNotes[2][1] = pConfig->m_nSecondaryBeatLoudness;
    m_nClickLength = pConfig->m_nMetronomeLength;
    m_bBeep = pConfig->m_bMetronomeUsesBeep;
    // 2. The configuration prepares (the play-along channel when not recording).
    if (!pConfig->PrepareForPlayback(bRecording, 0)) {
        return FALSE;
    }
    // 3. The tracks and the latency lead.
    m_nLatencyLead = 0;
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        if (p->PrepareForPlayback(nullptr, pConfig) && p->GetDevice() != nullptr) {
            // The lead is the largest delay among the devices in use: delays of 10 and 35 ms give
            // 35. SendDueEntries widens its look-ahead window by it.
            m_nLatencyLead = std::max(m_nLatencyLead, p->GetDevice()->m_nHardwareDelay);
        }
    }
    m_nLatencyLead = std::max(m_nLatencyLead, m_nMetronomeLatency);
    // 4. The range.
    m_nCountInEnd = nRangeStart + nCountInTicks;
    m_nChaseBoundary = nRangeStart;
    m_pScore = pScore;
    const int nMeasures = m_pConductor->GetMeasureCount();
    // A start beyond the song is held at the last measure, and a song without measures gives 0.
    const int nStartMeasure = std::min(MeasureOfTick(m_pConductor, nRangeStart),
                                       std::max(nMeasures - 1, 0));
    // 5. The last measure and the end.
    const int nTotal = m_pConductor->GetTotalTicks();
    if (nEnd != kPlaybackNoEnd) {
        // An end at or past the song's end takes the last measure directly, so no measure has to
        // be looked up for a tick outside the song.
        if (nEnd >= nTotal) {
            m_nLastMeasure = nMeasures - 1;
        } else {
            m_nLastMeasure = MeasureOfTick(m_pConductor, nEnd);
            const CConductorMeasure* pM = m_pConductor->GetConductorMeasure(m_nLastMeasure);
            // An end exactly on a bar line belongs to the measure before it. If measure 5 starts
            // at tick 9600 and nEnd is 9600, the last measure is 4. At measure 0 there is none
            // before, so it stays.
            if (pM != nullptr && pM->GetStartTick() == nEnd && m_nLastMeasure > 0) {
                --m_nLastMeasure;
            }
        }
        m_nEnd = nEnd;
    } else {
        m_nLastMeasure = nMeasures - 1;
        m_nEnd = nTotal;
    }
    // 6. The repeat and ending state.
    if (!bKeepBranchState) {
        // Puts the repeats and endings into the state that fits the starting measure. A caller
        // that continues an earlier walk passes bKeepBranchState to keep the passes already
        // counted.
        m_pConductor->ResetBranchCursors(nStartMeasure, kBranchEffective);
    }
    // 7. The walk starts.
    m_nCurrentMeasure = nStartMeasure;
    const CConductorMeasure* pStart = m_pConductor->GetConductorMeasure(nStartMeasure);
    // Holds the end of the current measure, which is the start of the next. QueueAhead takes a
    // measure once its horizon reaches this tick.
    m_nNextMeasureStart = pStart != nullptr ? pStart->GetEndTime() : kPlaybackNoEnd;
    m_nJumpOffset = 0;
    m_nSkippedMeasure = kPlaybackNoMeasure;
    m_pLastJump = nullptr;
    m_pCurrentPage = pScore != nullptr ? pScore->FindPageForMeasure(nStartMeasure) : nullptr;
    {
        CSingleLock lock(&m_lock);
        // The cursors point into the queue, so they have to be cleared together with it; otherwise
        // the next timer pass would start from a removed entry.
        m_pQueue->Clear();
        m_pCurrent = nullptr;
        m_pLastVisited = nullptr;
        m_pTempo = std::make_unique<CTempoContext>(m_pConductor);
        // A second tempo context lets the queueing side measure beat lengths without moving the
        // cursor that the timer relies on.
        m_pSecondTempo = std::make_unique<CTempoContext>(m_pConductor);
        // 8. A fixed tempo scales the song's tempo at the start.
        if (m_nFixedTempo > 0) {
            // Moves the cursor to the range start, so that GetTempo gives the tempo in force
            // there.
            m_pTempo->TicksToTime(nRangeStart);
            const int nTempo = m_pTempo->GetTempo();
            if (nTempo > 0) {
                // A fixed tempo of 500000 against a song tempo of 400000 gives a scale of 1.25.
                // Later tempo changes in the song keep their proportions.
                m_pTempo->SetTempoScale(static_cast<double>(m_nFixedTempo) / nTempo, nRangeStart);
            }
        }
    }
    // The merge starts at each track's first event, not at the range start, so that program and
    // controller settings made earlier can be chased.
    RestartMergeList();
    // 9. The timing start: the range start moved down to the metronome pulse.
    METER meter;
    m_pConductor->GetMeter(meter, MeasureOfTick(m_pConductor, nMetronomeReferenceTick));
    const int nPulse = meter.GetPulseTicks();
    if (nPulse > 0) {
        int nRem = nMetronomeReferenceTick % nPulse;
        // The remainder keeps the sign of a negative tick. With a pulse of 480, tick -100 leaves
        // -100, corrected to 380, and the pulse start becomes -480; tick 1000 leaves 40 and gives
        // 960.
        if (nRem < 0) {
            nRem += nPulse;
        }
        m_nMetronomeStart = nMetronomeReferenceTick - nRem;
        // The clock may start before the range so that the metronome falls on its pulse, but it
        // never starts after the range start.
        m_nTimingStart = std::min(m_nMetronomeStart, nRangeStart);
    } else {
        // Without a usable pulse there is nothing to align to, and the modulo above would divide
        // by zero.
        m_nMetronomeStart = nRangeStart;
        m_nTimingStart = nRangeStart;
    }
    {
        CSingleLock lock(&m_lock);
        // Taken after the fixed tempo has been applied, since the scale enters the conversion.
        // Timer positions are counted from this value.
        m_nStartMs = m_pTempo->TicksToMilliseconds(m_nTimingStart);
    }
    // 10. The count-down after the end.
    m_bCountDown = bCountDown;
    if (m_bCountDown) {
        PrepareCountDown();
    }
    // The horizon starts at the range start. A negative value means a count-in before the first
    // measure, which QueueAhead fills with clicks.
    m_nQueuedUpTo = nRangeStart;
    m_nReadyTick = nReadyTick;
    m_bReady = FALSE;
    m_bTimerStarted = FALSE;
    m_bStopped.store(FALSE);
    // Set last: QueueAhead refuses to run until every step above has succeeded.
    m_bPrepared = TRUE;
    return TRUE;
}

// Fills the merge list with one pending event per track, sorted, so that its head is the earliest
// event of all. QueueMergedEvents keeps this up by putting in a track's next event whenever it
// takes one out. The conductor track has no part in it.
void CPlaybackContext::RestartMergeList() {
    m_pMergeList->Clear();
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        if (CEvent* pEvent = p->GetNextEvent(nullptr)) {
            m_pMergeList->InsertSorted(p, pEvent);
        }
    }
}

// Folds an event from before the boundary into the track's play state instead of queueing it.
// Events arrive in time order, so later values overwrite earlier ones, and StartTimer sends the
// final result through SendTrackPlayState.
void CPlaybackContext::ChaseEvent(CTrack* pTrack, CEvent* pEvent) {
    CSingleLock lock(&m_lock);
    CTrackPlayState& state = pTrack->GetPlayState();
    if (pEvent->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
        const auto* p = static_cast<const CEventInstrumentSoundChange*>(pEvent);
        if (p->GetKind() == CEventInstrumentSoundChange::kBankProgram) {
            state.nBankToSend = p->GetBank() & 0xFFFF;
            state.nProgramToSend = p->GetProgram();
        } else if (p->GetKind() == CEventInstrumentSoundChange::kKeySwitch) {
            state.nKeySwitchNote = p->GetKey();
        } else if (p->GetKind() == CEventInstrumentSoundChange::kChannelSwitch) {
            // A channel switch takes effect on the track immediately, while the other kinds only
            // leave values to be sent later.
            pTrack->SetChannelOverride(p->GetChannel());
        }
    } else if (pEvent->IsKindOf(RUNTIME_CLASS(CEventProgramChange))) {
        state.nProgramToSend = static_cast<const CEventProgramChange*>(pEvent)->GetProgram();
    } else if (pEvent->IsKindOf(RUNTIME_CLASS(CEventRPNorNRPN))) {
        auto* p = static_cast<CEventRPNorNRPN*>(pEvent);
        auto& list = state.chasedParameters;
        // Keeps one event for each pair of controller and parameter number. An earlier setting of
        // the same parameter is removed and the new one appended, so a parameter set at ticks 0
        // and 960 is sent once, with the value from 960. The static cast holds because this branch
        // alone fills the list with this type.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [p](CEvent* q) {
                                      const auto* r = static_cast<const CEventRPNorNRPN*>(q);
                                      return r->GetController() == p->GetController() &&
                                             r->GetValue() == p->GetValue();
                                  }),
                   list.end());
        list.push_back(p);
    } else if (pEvent->IsKindOf(RUNTIME_CLASS(CEventControlChange))) {
        const auto* p = static_cast<const CEventControlChange*>(pEvent);
        // The mask keeps the index inside the 128 entries of the controller tables.
        const int n = p->GetController() & 127;
        state.controllerSeen[n] = true;
        state.controllerValue[n] = p->GetValue();
    } else if (pEvent->IsKindOf(RUNTIME_CLASS(CEventPitchBend))) {
        const auto* p = static_cast<const CEventPitchBend*>(pEvent);
        // Joins two seven-bit halves into a 14-bit value: 64 and 0 give 8192, the centre position.
        state.nPitchBend = p->GetMsb() * 128 + p->GetLsb();
    }
}

// Takes events in time order up to, but not including, nLimit. An event before the chase boundary
// is chased, or dropped if it is of a kind that is not, such as one whose effect ends before the
// start. An event from the boundary on is queued.
void CPlaybackContext::QueueMergedEvents(int nLimit) {
    while (!m_pMergeList->IsEmpty() && m_pMergeList->GetHead().m_pEvent->GetTime() < nLimit) {
        CMergeEvent head = m_pMergeList->RemoveHead();
        CEvent* pEvent = head.m_pEvent;
        const int nChannel = FirstChannel(head.m_pTrack);
        if (pEvent->GetTime() < m_nChaseBoundary && pEvent->IsChasedOnPlay(this)) {
            ChaseEvent(head.m_pTrack, pEvent);
        } else if (pEvent->GetTime() >= m_nChaseBoundary &&
                   !(m_nSkippedMeasure != kPlaybackNoMeasure &&
                     pEvent->IsInMeasure(m_nSkippedMeasure))) {
            // Reached by events at or after the boundary. One that counts as part of the measure
            // skipped by a jump has been left out, even though its time lies before the bar line.
            // The jump offset turns its song time into a queue tick.
            pEvent->AddToPlaybackQueue(head.m_pTrack, m_nJumpOffset, this, nChannel);
        }
        // The successor is looked up after every event, queued or not; otherwise the track would
        // drop out of the merge.
        if (CEvent* pNext = head.m_pTrack->GetNextEvent(pEvent)) {
            m_pMergeList->InsertSorted(head.m_pTrack, pNext);
        }
    }
}

// Brings the tracks' settings up to date at a jump target, by queueing again the chased events
// that come before it. The caller must have updated m_nJumpOffset first.
void CPlaybackContext::QueueChasedAtJump(int nTargetStart) {
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        for (CEvent* e = p->GetNextEvent(nullptr); e != nullptr && e->GetTime() < nTargetStart;
             e = p->GetNextEvent(e)) {
            if (e->IsChasedOnPlay(this)) {
                // The offset is chosen so that each event lands on the target's queue tick. With a
                // jump offset of 1920, a target at 960 and an event at 480, it is 2400, and 480 +
                // 2400 equals 1920 + 960.
                e->AddToPlaybackQueue(p, m_nJumpOffset + nTargetStart - e->GetTime(), this,
                                      FirstChannel(p));
            }
        }
    }
}

// Queues the clicks of one measure between two queue ticks. A beat's distance from the bar line is
// the absolute value of its offset; the sign separates primary (positive) from secondary
// (negative) beats.
void CPlaybackContext::QueueMeasureClicks(int nMeasure, int nFromQueueTick, int nToQueueTick) {
    METER meter;
    m_pConductor->GetBeamGroupingOrMeter(meter, nMeasure);
    int offsets[64];
    int nUnit = 0;
    const int nBeats = meter.GetBeatOffsets(offsets, 64, nUnit);
    // A meter that yields no beats gets no clicks.
    if (nBeats <= 0 || nUnit <= 0) {
        return;
    }
    const CConductorMeasure* pMeasure = m_pConductor->GetConductorMeasure(nMeasure);
    const int nSongStart = pMeasure != nullptr ? pMeasure->GetStartTick() : 0;
    const int nLength = pMeasure != nullptr ? pMeasure->GetLengthTicks() : 1920;
    for (int i = 0; i < nBeats; ++i) {
        const int nOffset = std::abs(offsets[i]);
        const int nQueueTick = nFromQueueTick + nOffset;
        // The offsets rise through the measure, so the first beat at or past the end closes the
        // loop. This cuts the clicks off when playback ends inside the measure.
        if (nQueueTick >= nToQueueTick) {
            break;
        }
        // The last beat runs to the end of the measure.
        const int nNextOffset = i + 1 < nBeats ? std::abs(offsets[i + 1]) : nLength;
        const int nMs = m_pSecondTempo->TicksToMilliseconds(nSongStart + nNextOffset) -
                        m_pSecondTempo->TicksToMilliseconds(nSongStart + nOffset);
        // At least 1, because it is the divisor below.
        const int nBeatTicks = std::max(nNextOffset - nOffset, 1);
        // The length is passed on as milliseconds per 480 ticks, whatever the beat: an eighth of
        // 240 ticks lasting 250 ms gives 500. The first beat is passed as 0, which selects the
        // down beat.
        AddMetronomeClick(nQueueTick, nMeasure, i == 0 ? 0 : offsets[i],
                          nMs * 480 / nBeatTicks);
    }
}

// Places clicks in imaginary measures before the first one, numbered -1, -2 and so on backwards,
// each with the length and meter of measure 0.
void CPlaybackContext::QueueCountInClicks() {
    const CConductorMeasure* pFirst = m_pConductor->GetConductorMeasure(0);
    if (pFirst == nullptr) {
        return;
    }
    const int nFirstStart = pFirst->GetStartTick();
    // At least 1, since the loop start below divides by it.
    const int nLength = std::max(pFirst->GetLengthTicks(), 1);
    const int q = m_nQueuedUpTo;
    METER meter;
    m_pConductor->GetBeamGroupingOrMeter(meter, 0);
    int offsets[64];
    int nUnit = 0;
    const int nBeats = meter.GetBeatOffsets(offsets, 64, nUnit);
    const int nMs = m_pSecondTempo->TicksToMilliseconds(480) - m_pSecondTempo->TicksToMilliseconds(0);
    // Starts with the measure that contains the horizon. With a first start of 0 and measures of
    // 1920 ticks, -3840 gives -2 and -1920 gives -1; -2000 also gives -2, because it lies inside
    // that measure.
    for (int m = -((nFirstStart - q - 1) / nLength) - 1; m <= -1; ++m) {
        const int nStart = nFirstStart + m * nLength;
        for (int i = 0; i < nBeats; ++i) {
            const int t = nStart + std::abs(offsets[i]);
            // A count-in may begin in the middle of a measure, so beats before the horizon are
            // left out.
            if (t >= q && t < nFirstStart) {
                AddMetronomeClick(t + m_nJumpOffset, m, i == 0 ? 0 : offsets[i], nMs);
            }
        }
    }
}

// Moves the horizon on by nTicks and queues the measures it now covers. TRUE means that more
// remains, including when the pass has to wait for the layout; FALSE means that the walk has ended
// or cannot go on.
BOOL CPlaybackContext::QueueAhead(int nTicks) {
    if (!m_bPrepared || m_nQueuedUpTo >= m_nEnd) {
        return FALSE;
    }
    const int nMeasures = m_pConductor->GetMeasureCount();
    if (m_nCurrentMeasure < 0) {
        m_nCurrentMeasure = 0;
    }
    if (m_nCurrentMeasure >= nMeasures) {
        return FALSE;
    }
    // A score can begin later than the song, so the walk moves up to the score's first measure,
    // held within the song.
    if (m_pScore != nullptr && m_nCurrentMeasure < m_pScore->GetFirstMeasure()) {
        m_nCurrentMeasure = std::min(m_pScore->GetFirstMeasure(), nMeasures - 1);
    }
    // The layout does not hold the measure yet: nothing is queued until the worker has
    // laid it out (a later pass). Once the worker is idle the music goes on without the
    // notation's entries.
    if (!IsMeasureLaidOut(m_nCurrentMeasure) && m_pScore->IsRepaginating()) {
        return TRUE;
    }
    if (m_nQueuedUpTo < 0) {
        QueueCountInClicks();
    }
    m_nQueuedUpTo += nTicks;
    // A measure is queued whole once the horizon reaches its end, so one call may take none or
    // several. With a measure from 0 to 1920 and the horizon at 960, nothing is queued yet.
    while (m_nNextMeasureStart <= m_nQueuedUpTo) {
        CConductorMeasure* pMeasure = m_pConductor->GetConductorMeasure(m_nCurrentMeasure);
        if (pMeasure != nullptr && !IsMeasureLaidOut(m_nCurrentMeasure) &&
            m_pScore->IsRepaginating()) {
            // Waits for the worker: the next pass goes on from this measure.
            m_nQueuedUpTo = std::min(m_nQueuedUpTo, pMeasure->GetStartTick());
            return TRUE;
        }
        // The branch is asked for before the events are queued, because its target decides
        // m_nSkippedMeasure, which QueueMergedEvents reads.
        CBranchInstruction* pBranch = pMeasure != nullptr ? pMeasure->TakeNextBranch() : nullptr;
        const int nTarget = pBranch != nullptr ? pBranch->GetTarget() : kBranchNoJump;
        // Targets from kBranchSpecialTarget on are not measure numbers, and a target that is
        // simply the next measure is ordinary progress. Neither needs a jump entry.
        const bool bRealJump = nTarget < kBranchSpecialTarget && nTarget != m_nCurrentMeasure + 1;
        m_nSkippedMeasure = bRealJump ? m_nCurrentMeasure + 1 : kPlaybackNoMeasure;
        // An end inside the measure cuts its events off there.
        QueueMergedEvents(std::min(m_nNextMeasureStart, m_nEnd));
        if (pMeasure == nullptr) {
            return FALSE;
        }
        const int nMeasureStart = pMeasure->GetStartTick();
        const int nMeasureEnd = pMeasure->GetEndTime();
        QueueMeasureHighlights(m_nCurrentMeasure);
        // A measure cut short by the end gets no page marker.
        if (nMeasureEnd <= m_nEnd) {
            QueuePageMarker(m_nCurrentMeasure);
        }
        // The measure's song ticks become queue ticks by adding the jump offset.
        QueueMeasureClicks(m_nCurrentMeasure, m_nJumpOffset + nMeasureStart,
                           m_nJumpOffset + std::min(nMeasureEnd, m_nEnd));
        if (!bRealJump && nTarget != kBranchStop) {
            ++m_nCurrentMeasure;
            const CConductorMeasure* pNext = m_pConductor->GetConductorMeasure(m_nCurrentMeasure);
            if (pNext == nullptr) {
                // Past the last measure: what is left of the tracks up to the end.
                QueueMergedEvents(m_nEnd);
                // Lifts the horizon to the end, so that further calls return FALSE and OnTimer
                // sees the walk as complete.
                m_nQueuedUpTo = std::max(m_nQueuedUpTo, m_nEnd);
                break;
            }
            m_nNextMeasureStart = pNext->GetEndTime();
            continue;
        }
        if (nTarget == kBranchStop) {
            // The walk ends with this measure: the timer stops once what is queued is sent
            // and the song tick has reached the measure's end.
            m_nEnd = nMeasureEnd;
            m_nQueuedUpTo = std::max(m_nQueuedUpTo, m_nEnd);
            return FALSE;
        }
        // A jump to another measure.
        const int nTargetMeasure = std::clamp(nTarget, 0, std::max(nMeasures - 1, 0));
        const CConductorMeasure* pTarget = m_pConductor->GetConductorMeasure(nTargetMeasure);
        const int nTargetStart = pTarget != nullptr ? pTarget->GetStartTick() : 0;
        // The jump sits in the queue at the end of the measure it leaves. It carries the song tick
        // to continue from, and the end of the stretch it opens, which stays kPlaybackNoEnd until
        // another jump closes it.
        CPlaybackObject* pJump =
            NewEntry(CPlaybackObject::kJump, m_nJumpOffset + nMeasureEnd, m_nLatencyLead);
        pJump->m_a = nTargetStart;
        pJump->m_c = kPlaybackNoEnd;
        {
            CSingleLock lock(&m_lock);
            // Now that the next jump is known, the previous one learns where its stretch ends and
            // which entry follows. The lock is needed because the timer may already be reading
            // that entry.
            if (m_pLastJump != nullptr) {
                m_pLastJump->m_b = reinterpret_cast<std::intptr_t>(pJump);
                m_pLastJump->m_c = nMeasureEnd;
            }
            m_pQueue->Insert(pJump, TRUE);
        }
        m_pLastJump = pJump;
        // Makes the target follow the measure without a gap in queue ticks. Leaving a measure that
        // ends at 3840 for tick 0 raises the offset by 3840, so song tick 0 is now queued at 3840.
        m_nJumpOffset += nMeasureEnd - nTargetStart;
        m_nCurrentMeasure = nTargetMeasure;
        QueuePageMarker(nTargetMeasure);
        // Events before the target count as past from here on. The merge list starts over because
        // a backward jump needs events that it has already handed out.
        m_nChaseBoundary = nTargetStart;
        m_nNextMeasureStart = pTarget != nullptr ? pTarget->GetEndTime() : kPlaybackNoEnd;
        RestartMergeList();
        QueueChasedAtJump(nTargetStart);
    }
    // Signals that enough is queued for the timer to start. Once the timer runs, the flag stays
    // untouched.
    if (!m_bTimerStarted && m_nQueuedUpTo > m_nReadyTick) {
        m_bReady = TRUE;
    }
    return m_nQueuedUpTo < m_nEnd ? TRUE : FALSE;
}

// ---- The timer

void CPlaybackContext::StartTimer() {
    CSingleLock lock(&m_lock);
    m_bReady = FALSE;
    m_bTimerStarted = TRUE;
    m_bNoChannelReported = FALSE;
    m_nPosition = m_nStartMs;
    // One second behind the start, so that the first pass reports the current second: at 2500 ms
    // this is 1, and 2 is posted.
    m_nLastSecond = m_nPosition / 1000 - 1;
    CTickObject* pFirst = m_pQueue->Floor(m_nRangeStart);
    // When no entry is found for the range start, the walk begins with the first one in the queue.
    // An empty queue leaves m_pCurrent null, and SendDueEntries then reports nothing to do.
    if (pFirst == nullptr) {
        pFirst = m_pQueue->First();
    }
    m_pCurrent = static_cast<CPlaybackObject*>(pFirst);
    m_pLastVisited = nullptr;
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        // A track with an automatic channel has none yet; it gets one when it first needs to send
        // something.
        if (!p->IsConductor() && !p->IsMuted() && p->GetChannel(0) != kNoChannel) {
            SendTrackPlayState(p, p->GetChannel(0));
        }
    }
}

// One timer tick: work out the position, send what is due, then run the count-down or test for the
// end.
void CPlaybackContext::OnTimer() {
    CSingleLock lock(&m_lock);
    // A callback can have been waiting for the lock while Stop held it, and then finds the queue
    // already emptied.
    if (m_bStopped.load() || m_pTempo == nullptr) {
        return;
    }
    const DWORD dwStart = m_dwTimerStartTime.load();
    m_nPosition = m_nStartMs + static_cast<int>(Now() - dwStart);
    const int nTick = m_pTempo->MillisecondsToTicks(m_nPosition);
    // What is due goes out first, also once the count-down runs: the notes that end with
    // the song are released on time.
    const bool bMore = SendDueEntries(dwStart);
    if (m_bCountDown) {
        // The count-down ends only when playback is stopped.
        if (nTick >= m_nCountDownNextTick) {
            // At most one count-down step is taken per tick; the call itself moves
            // m_nCountDownNextTick on.
            PlayCountDownClick();
        }
        return;
    }
    // Three conditions end playback: no entries left, the song tick at the end, and the walk
    // finished. The last one keeps a queue that ran dry for a moment from stopping the music.
    // Since SendDueEntries returns true for the pass that sends the last entry, the stop comes on
    // a later tick.
    if (!bMore && nTick >= m_nEnd && m_nQueuedUpTo >= m_nEnd) {
        // Stop asks the controller to kill the timer, so it has to be entered without the lock.
        lock.Unlock();
        Stop(FALSE);
    }
}

// Walks the queue from the cursor, sends what is due, and sends some messages early to ports that
// can schedule them. Returns false only if there was no entry to begin with.
bool CPlaybackContext::SendDueEntries(DWORD dwStart) {
    CPlaybackObject* p = m_pCurrent;
    if (p != nullptr) {
        // Insertions may have moved the queue's own position, so it is set again before Next is
        // used.
        m_pQueue->Seek(p);
    } else if (m_pLastVisited != nullptr && m_pQueue->Seek(m_pLastVisited)) {
        // Entries queued after the timer caught up with the queue.
        p = static_cast<CPlaybackObject*>(m_pQueue->Next());
    }
    if (p == nullptr) {
        return false;
    }
    if (m_bSecondReporting && m_nPosition / 1000 > m_nLastSecond) {
        m_nLastSecond = m_nPosition / 1000;
        Post(WM_PLAYBACK_SECONDS, 0, static_cast<DWORD_PTR>(m_nLastSecond), m_pTargetWindow);
    }
    CPlaybackObject* pFirstSkipped = nullptr;
    // The timer start on the microsecond clock: messages sent ahead are stamped from it.
    const std::uint64_t nNowUs = GetMidiClock().NowUs();
    // Both values are cut to 32 bits and subtracted, so a wrapped millisecond counter does no
    // harm. At 5000700 microseconds with a start at 4800 ms, 200 ms have passed and the start
    // comes out as 4800000 microseconds.
    const std::int64_t nSinceStartMs =
        static_cast<std::int32_t>(static_cast<DWORD>(nNowUs / 1000) - dwStart);
    const std::int64_t nStartUs = static_cast<std::int64_t>(nNowUs / 1000 - nSinceStartMs) * 1000;
    // The times of entries after a jump not yet taken are not known: nothing beyond it is
    // sent ahead.
    bool bAheadBlocked = false;
    while (p != nullptr) {
        // The cursor can go back to an entry that was passed over, so entries behind it may
        // already have been sent ahead.
        if (!p->m_bSent) {
            // The due time in milliseconds, shifted by the entry's own latency delta, on the same
            // scale as m_nPosition.
            const int nDue = m_pTempo->TicksToMilliseconds(p->m_nTick) + p->m_nLatencyDelta;
            // Entries due now are sent now (not a period later when the lead is 0).
            if (nDue > m_nPosition + m_nLatencyLead + kScheduleAheadMs) {
                break;
            }
            // A port that schedules gets a late message with its time as well: it plays
            // it at once, or (rendering offline) at its own frame.
            const bool bStamped = !bAheadBlocked && IsScheduledEntry(p);
            if (nDue <= m_nPosition) {
                p->m_bSent = TRUE;
                m_nSendAtUs = bStamped ? AheadTimeUs(p, nStartUs) : 0;
                SendEntry(p);
                // Cleared at once, so that a later Send from elsewhere, such as a volume change,
                // is not given this entry's time.
                m_nSendAtUs = 0;
                // If the timer start changed while the entry was being sent, m_nPosition no longer
                // fits the clock. The pass ends, with the cursor past the entry just sent.
                if (m_dwTimerStartTime.load() != dwStart) {
                    m_pLastVisited = p;
                    p = static_cast<CPlaybackObject*>(m_pQueue->Next());
                    break;
                }
            } else {
                // The jump changes the tempo map only when it is sent, so until then the map gives
                // wrong times for what follows.
                if (p->m_nKind == CPlaybackObject::kJump) {
                    bAheadBlocked = true;
                }
                if (bStamped) {
                    p->m_bSent = TRUE;
                    m_nSendAtUs = AheadTimeUs(p, nStartUs);
                    SendEntry(p);
                    m_nSendAtUs = 0;
                } else if (pFirstSkipped == nullptr) {
                    // Remembers the first entry that has to wait, while the walk goes on to find
                    // others that can be sent ahead.
                    pFirstSkipped = p;
                }
            }
        }
        m_pLastVisited = p;
        p = static_cast<CPlaybackObject*>(m_pQueue->Next());
    }
    // The next pass starts at the first waiting entry, or where the walk stopped. A null cursor
    // means the queue was exhausted, and m_pLastVisited then leads to entries added later.
    m_pCurrent = pFirstSkipped != nullptr ? pFirstSkipped : p;
    if (m_bRefreshAfterTick) {
        // A requested device reset is held back until the pass is over, so that it does not fall
        // between two entries of the same pass.
        m_bRefreshAfterTick = FALSE;
        if (m_pTrackList != nullptr && m_pTrackList->GetSong() != nullptr) {
            m_pTrackList->GetSong()->ResetMidiDevices(false);
        }
    }
    return true;
}

// ---- The count-down after the end

void CPlaybackContext::PrepareCountDown() {
    const CConductorMeasure* pLast = m_pConductor->GetConductorMeasure(m_nLastMeasure);
    m_nCountDownNextTick = pLast != nullptr ? pLast->GetEndTime() : m_nEnd;
    m_nCountDownMeasure = m_nLastMeasure + 1;
    m_nCountDownPosition = 0;
    m_bCountDownNoteSounding = FALSE;
    m_nCountDownNote = 0;
    METER meter;
    m_pConductor->GetMeter(meter, m_nLastMeasure);
    int nUnit = 0;
    m_nCountDownBeats = std::max(meter.GetBeatOffsets(m_countDownOffsets, 64, nUnit), 0);
    m_nCountDownMeasureLength = pLast != nullptr ? pLast->GetLengthTicks() : meter.GetLengthTicks();
    // A meter without beats has nothing to click.
    if (m_nCountDownBeats == 0 || m_nCountDownMeasureLength <= 0) {
        // Turning the count-down off lets OnTimer end playback in the usual way.
        m_bCountDown = FALSE;
        return;
    }
    // Comes last, since it needs m_bCountDown and the next tick already set.
    ComputeCountDownPulse();
}

// Finds the length of one pulse in milliseconds for the position messages. It returns quietly when
// no count-down is wanted, so SetTempoFactor can call it in either case.
void CPlaybackContext::ComputeCountDownPulse() {
    CSingleLock lock(&m_lock);
    if (!m_bCountDown || m_pTempo == nullptr) {
        return;
    }
    METER meter;
    m_pConductor->GetMeter(meter, m_nLastMeasure);
    // A copy: the playback's own tempo context keeps its cursor.
    CTempoContext tempo(*m_pTempo);
    tempo.TicksToTime(m_nCountDownNextTick);
    // Microseconds per quarter times pulse ticks, divided by 480 and by 1000: 500000 with a pulse
    // of 480 gives 500 ms. The product needs 64 bits, since 1200000 * 1920 already exceeds a
    // 32-bit int.
    m_nCountDownMsPerPulse =
        static_cast<int>(static_cast<long long>(tempo.GetTempo()) * meter.GetPulseTicks() / 480000);
}

// Performs one step of the count-down and sets the tick of the next. With the beep a beat is one
// step; with MIDI it is two, note-on and note-off, told apart by m_bCountDownNoteSounding.
void CPlaybackContext::PlayCountDownClick() {
    const int nPosition = m_nCountDownPosition;
    int i = 0;
    // Counts the beats that have begun; the last of them is the current beat. At half a beat's
    // distance it is still the same beat, which the note-off step relies on.
    while (i < m_nCountDownBeats && std::abs(m_countDownOffsets[i]) <= nPosition) {
        ++i;
    }
    const int nBeat = std::max(i - 1, 0);
    const bool bLastBeat = nBeat + 1 >= m_nCountDownBeats;
    const int nBeatStart = std::abs(m_countDownOffsets[nBeat]);
    const int nBeatEnd =
        bLastBeat ? m_nCountDownMeasureLength : std::abs(m_countDownOffsets[nBeat + 1]);
    const int k = nBeat == 0 ? 0 : (m_countDownOffsets[nBeat] > 0 ? 1 : 2);
    // Packs the measure into the low word and the position into the high word: measure 8 at
    // position 960 gives 0x03C00008.
    const DWORD_PTR lParam = (static_cast<DWORD>(m_nCountDownMeasure) & 0xFFFF) |
                             ((static_cast<DWORD>(nPosition) & 0xFFFF) << 16);
    if (m_bBeep) {
        if (m_bMetronomeAudible) {
            MessageBeep(kSimpleBeep);
        }
        Post(WM_PLAYBACK_POSITION, static_cast<DWORD_PTR>(m_nCountDownMsPerPulse), lParam,
             m_pTargetWindow);
        // After the last beat the position wraps to 0 and the measure number rises, so the
        // count-down runs on until it is stopped.
        if (bLastBeat) {
            m_nCountDownNextTick += m_nCountDownMeasureLength - nPosition;
            m_nCountDownPosition = 0;
            ++m_nCountDownMeasure;
        } else {
            m_nCountDownNextTick += nBeatEnd - nPosition;
            m_nCountDownPosition = nBeatEnd;
        }
        return;
    }
    // A MIDI click: its note-on, and its note-off half a beat later.
    const int nHalf = (nBeatEnd - nBeatStart) / 2;
    if (!m_bCountDownNoteSounding) {
        m_nCountDownNote = m_clickNotes[k][0];
        if (m_bMetronomeAudible) {
            Send(m_hMetronomePort, 0x90 | m_nMetronomeChannel, m_nCountDownNote,
                 m_clickNotes[k][1]);
        }
        // Set even when the metronome is silent, because it also tells the next call which half of
        // the beat comes next.
        m_bCountDownNoteSounding = TRUE;
        Post(WM_PLAYBACK_POSITION, static_cast<DWORD_PTR>(m_nCountDownMsPerPulse), lParam,
             m_pTargetWindow);
        m_nCountDownNextTick += nHalf;
        m_nCountDownPosition += nHalf;
        return;
    }
    if (m_bMetronomeAudible) {
        Send(m_hMetronomePort, 0x80 | m_nMetronomeChannel, m_nCountDownNote, 0);
    }
    m_bCountDownNoteSounding = FALSE;
    m_nCountDownNextTick += nHalf;
    if (bLastBeat) {
        m_nCountDownPosition = 0;
        ++m_nCountDownMeasure;
    } else {
        m_nCountDownPosition += nHalf;
    }
}

// Ends playback in two locked stretches, with the timer killed between them. The first empties the
// queue and sets the stopped flag, so that a callback still waiting finds nothing to do; the
// second silences the devices once the timer is gone.
void CPlaybackContext::Stop(BOOL bStoppedOnRequest) {
    {
        CSingleLock lock(&m_lock);
        m_pQueue->Clear();
        m_pCurrent = nullptr;
        m_pLastVisited = nullptr;
        m_pLastJump = nullptr;
        m_bStopped.store(TRUE);
        // A count-down click cut short by the stop: the metronome device need not be one
        // that the reset below reaches.
        if (m_bCountDownNoteSounding) {
            m_bCountDownNoteSounding = FALSE;
            if (m_bMetronomeAudible) {
                Send(m_hMetronomePort, 0x80 | m_nMetronomeChannel, m_nCountDownNote, 0);
            }
        }
        Post(WM_PLAYBACK_STOPPED, bStoppedOnRequest ? 1 : 0, 0, m_pTargetWindow);
    }
    // The controller kills the timer: never while this lock is held, since a kill from
    // another thread waits for a callback that may be waiting for the lock.
    if (m_pController != nullptr) {
        m_pController->Stop(FALSE);
    }
    CSingleLock lock(&m_lock);
    // What was sent ahead and is still to sound is dropped before the devices are reset.
    DropScheduledMessages();
    if (m_hMetronomePort != nullptr) {
        MidiOutDropScheduled(m_hMetronomePort);
    }
    // ForgetSong may have cleared the track list, and then there are no devices to reach through
    // it.
    if (m_pTrackList != nullptr && m_pTrackList->GetSong() != nullptr) {
        CSong* pSong = m_pTrackList->GetSong();
        pSong->ResetMidiDevices(false);
        POSITION pos = nullptr;
        for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
             p = m_pTrackList->GetNextTrack(pos)) {
            if (CMidiDevice* pDevice = p->GetDevice()) {
                // The queued note-offs are gone, so nothing else would clear these marks, and a
                // later note-off would take the notes for still sounding.
                pDevice->ClearActiveNotes();
            }
        }
    }
}

// ---- Sending the entries (timer thread, under the lock)

void CPlaybackContext::ReportNoFreeChannel() {
    // One message per playback is enough; StartTimer arms it again.
    if (!m_bNoChannelReported) {
        m_bNoChannelReported = TRUE;
        Post(WM_NO_FREE_MIDI_CHANNEL, 0, 0, m_pMainFrame);
    }
}

// A fixed channel passes straight through. An automatic one is allocated by the bank and program
// the track is about to use. The result is negative when none is free, so callers have to test it.
int CPlaybackContext::ChannelForTrack(CTrack* pTrack, int nChannel) {
    if (nChannel != kNoChannel) {
        return nChannel;
    }
    CTrackPlayState& state = pTrack->GetPlayState();
    const int n =
        CChannelAllocator::Allocate(this, pTrack, state.nBankToSend, state.nProgramToSend);
    if (n < 0) {
        ReportNoFreeChannel();
    }
    return n;
}

void CPlaybackContext::SendEntry(CPlaybackObject* pEntry) {
    switch (pEntry->m_nKind) {
    case CPlaybackObject::kMidiMessage:
        SendMidiEntry(pEntry);
        break;
    case CPlaybackObject::kHighlight: {
        const CTrack* pTrack = pEntry->GetTrack();
        // An entry without a track is highlighted regardless; otherwise the track must be
        // highlighting and not muted. The test is made at sending time, so changes during playback
        // count.
        if (pTrack == nullptr || (pTrack->IsHighlighting() && !pTrack->IsMuted())) {
            Post(WM_PLAYBACK_HIGHLIGHT, static_cast<DWORD_PTR>(pEntry->m_c),
                 static_cast<DWORD_PTR>(pEntry->m_b), m_pTargetWindow);
        }
        break;
    }
    case CPlaybackObject::kPageMarker:
        Post(WM_PLAYBACK_PAGE, static_cast<DWORD_PTR>(pEntry->m_a),
             static_cast<DWORD_PTR>(pEntry->m_b), m_pTargetWindow);
        break;
    case CPlaybackObject::kMetronomeClick:
        SendClickEntry(pEntry);
        break;
    case CPlaybackObject::kJump:
        // From here on the tempo map counts from the target's song tick for queue ticks after the
        // jump. This is what makes it possible again to send later entries ahead.
        m_pTempo->JumpTo(pEntry->m_nTick, static_cast<int>(pEntry->m_a),
                         static_cast<int>(pEntry->m_c));
        break;
    case CPlaybackObject::kKeySwitchNote:
        SendKeySwitchEntry(pEntry);
        break;
    case CPlaybackObject::kChannelSwitch:
        if (CTrack* pTrack = pEntry->GetTrack()) {
            // The override changes when the entry is sent, so messages queued before it still use
            // the earlier channel.
            pTrack->SetChannelOverride(static_cast<int>(pEntry->m_b));
        }
        break;
    case CPlaybackObject::kSysEx: {
        CTrack* pTrack = pEntry->GetTrack();
        auto* pEvent = reinterpret_cast<CEventSysEx*>(pEntry->m_b);
        CMidiDevice* pDevice = pTrack != nullptr ? pTrack->GetDevice() : nullptr;
        if (pDevice == nullptr || pEvent == nullptr || pDevice->m_hOutput == nullptr) {
            break;
        }
        CMidiSystem* pSystem = GetMidiSystem();
        // A port known to the MIDI system sends through its own buffer; the fallback below uses
        // the device's settings directly.
        if (CMidiOutPortBuffer* pOut =
                pSystem != nullptr ? pSystem->FindOutputPort(pDevice->m_hOutput, FALSE) : nullptr) {
            pOut->SendSysEx(pEvent->GetLength(), pEvent->GetData(), TRUE);
        } else if (pDevice->m_bSysExSend && pEvent->GetLength() > 0) {
            // A port opened without the system: the device's own settings, no delay.
            SendLongMessageInChunks(pDevice->m_hOutput, pEvent->GetData(),
                                    static_cast<size_t>(pEvent->GetLength()),
                                    pDevice->m_nSysExBufferSize, 0);
        }
        break;
    }
    default:
        break;
    }
}

void CPlaybackContext::SendClickEntry(CPlaybackObject* pEntry) {
    // Clicks from before the pulse the metronome was aligned to are left out, both their sound and
    // their position message.
    if (pEntry->m_nTick < m_nMetronomeStart) {
        return;
    }
    const bool bNoteOn = pEntry->m_d != 0;
    // The sound depends on the entry's m_e flag and on the metronome settings. The count-in limit
    // is inclusive, so an entry exactly at its end still passes.
    if (pEntry->m_e != 0 &&
        (m_bMetronomeAudible || (m_bMetronomeDuringCountIn && pEntry->m_nTick <= m_nCountInEnd))) {
        if (m_bBeep) {
            MessageBeep(kSimpleBeep);
        } else {
            const int nBeat = static_cast<int>(pEntry->m_b);
            const int k = nBeat == 0 ? 0 : (nBeat > 0 ? 1 : 2);
            Send(m_hMetronomePort, (bNoteOn ? 0x90 : 0x80) | m_nMetronomeChannel,
                 m_clickNotes[k][0], bNoteOn ? m_clickNotes[k][1] : 0);
        }
    }
    // The position is posted whether or not the click could be heard, so a display can follow a
    // silent metronome. Note-offs post nothing.
    if (pEntry->m_f != 0 && bNoteOn) {
        // Each value is cut to 16 bits: a beat of -480 becomes 0xFE20. The sign survives only if
        // the word is read back as signed.
        const DWORD_PTR lParam = (static_cast<DWORD>(pEntry->m_a) & 0xFFFF) |
                                 ((static_cast<DWORD>(pEntry->m_b) & 0xFFFF) << 16);
        Post(WM_PLAYBACK_POSITION, static_cast<DWORD_PTR>(pEntry->m_c), lParam, m_pTargetWindow);
    }
}

void CPlaybackContext::SendKeySwitchEntry(CPlaybackObject* pEntry) {
    CTrack* pTrack = pEntry->GetTrack();
    if (pTrack == nullptr || pTrack->GetDevice() == nullptr) {
        return;
    }
    const int nNote = static_cast<int>(pEntry->m_b) & 127;
    // Remembered before a channel is sought, so SendTrackPlayState can repeat the key switch later
    // even if none is free now.
    pTrack->GetPlayState().nKeySwitchNote = nNote;
    int nChannel = pTrack->GetChannelOverride() >= 0 ? pTrack->GetChannelOverride()
                                                     : pTrack->GetChannel(0);
    nChannel = ChannelForTrack(pTrack, nChannel);
    if (nChannel < 0) {
        return;
    }
    HMIDIOUT hOut = pTrack->GetDevice()->m_hOutput;
    // The note is struck and released at once, since it selects a sound and is not meant to last.
    Send(hOut, 0x90 | (nChannel & 15), nNote, 64);
    Send(hOut, 0x80 | (nChannel & 15), nNote, 64);
}

// Sends one channel message of a track. It chooses the channel, applies mute and playback volume,
// and keeps the record of sounding notes that decides later which note-offs must still go out.
void CPlaybackContext::SendMidiEntry(CPlaybackObject* pEntry) {
    CTrack* pTrack = pEntry->GetTrack();
    CMidiDevice* pDevice = pTrack != nullptr ? pTrack->GetDevice() : nullptr;
    if (pDevice == nullptr) {
        return;
    }
    auto* pEvent = reinterpret_cast<CEvent*>(pEntry->m_d);
    // 1. The event remembers when it went out (windows read it on their own thread).
    if (pEvent != nullptr) {
        pEvent->SetSentTime(m_nSendAtUs != 0 ? static_cast<DWORD>(m_nSendAtUs / 1000) : Now());
    }
    // The status lies in the lowest byte, followed by the two data bytes: 0x643C90 is a note-on
    // for note 60 with velocity 100.
    const DWORD dwMessage = static_cast<DWORD>(pEntry->m_b);
    int nStatus = dwMessage & 0xF0;
    int nData1 = (dwMessage >> 8) & 0x7F;
    int nData2 = (dwMessage >> 16) & 0x7F;
    if ((dwMessage & 0xF0) == 0xF0) {
        // System messages use all eight status bits and carry no channel.
        nStatus = dwMessage & 0xFF;
    }
    // 2. The channel: the override, else by the voice selector.
    CTrackPlayState& state = pTrack->GetPlayState();
    int nChannel = pTrack->GetChannel(0);
    if (pTrack->GetChannelOverride() >= 0) {
        nChannel = pTrack->GetChannelOverride();
    } else if (pEntry->m_c == 1 && pTrack->GetChannel(1) != kNoChannel) {
        nChannel = pTrack->GetChannel(1);
    } else if (pEntry->m_c == 2 && pTrack->GetChannel(2) != kNoChannel) {
        nChannel = pTrack->GetChannel(2);
    }
    // 4. A note-on of velocity 0 is a note-off.
    if (nStatus == 0x90 && nData2 == 0) {
        nStatus = 0x80;
    }
    if (nStatus == 0x80) {
        // 5. A note-off goes to the channel its note sounds on. A muted track still
        // releases what sounds, so a track muted while it plays leaves no note hanging.
        if (nChannel == kNoChannel) {
            // An automatic track's note-off must not allocate a channel; it goes to the one its
            // note-on was given. If there is none, nothing is sounding.
            nChannel = state.nAllocatedChannel;
        }
        if (nChannel < 0 || nChannel >= 16) {
            return;
        }
        // The device keeps a word for each note with one bit per channel, so the same note can
        // sound on several channels at once.
        const WORD mask = static_cast<WORD>(1u << nChannel);
        const bool bSounding = (pDevice->m_activeNotes[nData1] & mask) != 0;
        if (pTrack->IsMuted() && !bSounding) {
            return;
        }
        pDevice->m_activeNotes[nData1] &= static_cast<WORD>(~mask);
        CChannelAllocator::CountSounding(pTrack, nChannel, -1);
    } else {
        // 3. A muted track sends no note-on.
        if (nStatus == 0x90 && pTrack->IsMuted()) {
            return;
        }
        // 6. An automatic channel is allocated.
        nChannel = ChannelForTrack(pTrack, nChannel);
        if (nChannel < 0 || nChannel >= 16) {
            return;
        }
        if (nStatus == 0x90) {
            // Marks the note as sounding, for its note-off to find and for the allocator's count.
            pDevice->m_activeNotes[nData1] |= static_cast<WORD>(1u << nChannel);
            CChannelAllocator::CountSounding(pTrack, nChannel, +1);
        }
    }
    // 7. The status takes the channel.
    if (nStatus < 0xF0) {
        nStatus |= nChannel;
    }
    const int nKind = nStatus & 0xF0;
    // 8. Velocity by the track's playback volume.
    if (nKind == 0x90 && pTrack->GetPlaybackVolume() != 50) {
        nData2 = ScaleVelocity(nData2, pTrack->GetPlaybackVolume());
        // Scaling down to 0 would turn the note-on into a note-off, although the note has just
        // been recorded as sounding.
        if (nData2 == 0) {
            nData2 = 1;
        }
    }
    // 9. and 10. What the track and the device remember.
    if (nKind == 0xC0) {
        // ChannelForTrack uses the remembered program at the track's next allocation.
        state.nProgramToSend = nData1;
    }
    if (nKind == 0xB0) {
        // Stored before sending, because SendTrackVolume reads controller 7 from this table.
        state.controllerSeen[nData1] = true;
        state.controllerValue[nData1] = nData2;
        pDevice->StoreControllerValue(nData1, nData2, nChannel);
    }
    // 11. The volume goes out scaled by the playback volume.
    if (nKind == 0xB0 && nData1 == 7) {
        SendTrackVolume(pTrack);
    } else {
        Send(pDevice->m_hOutput, nStatus, nData1, nData2);
    }
    // 13.
    if (m_pMessageSentWindow != nullptr) {
        Post(WM_PLAYBACK_MESSAGE_SENT, 0, reinterpret_cast<DWORD_PTR>(pEvent),
             m_pMessageSentWindow);
    }
}

// ---- The track's play state

void CPlaybackContext::SendTrackPlayState(CTrack* pTrack, int nChannel) {
    if (pTrack->IsConductor() || pTrack->GetDevice() == nullptr || nChannel < 0 ||
        nChannel > 15) {
        return;
    }
    CSingleLock lock(&m_lock);
    CMidiDevice* pDevice = pTrack->GetDevice();
    HMIDIOUT hOut = pDevice->m_hOutput;
    CTrackPlayState& state = pTrack->GetPlayState();
    SendBankAndProgramChange(pDevice, hOut, state.nBankToSend, nChannel, state.nProgramToSend,
                             m_pSend);
    const int nCc = 0xB0 | nChannel;
    for (const CEvent* e : state.chasedParameters) {
        const auto* p = static_cast<const CEventRPNorNRPN*>(e);
        const int nController = p->GetController();
        const int nNumber = p->GetValue();
        const int nValue = p->GetParameterValue();
        // The order matters: first the parameter number, upper half then lower, then its value
        // through data entry controllers 6 and 38. With controller 101 the lower half goes to 100,
        // with 99 to 98. A value of 256 is sent as 2 and 0.
        Send(hOut, nCc, nController, (nNumber >> 7) & 127);
        Send(hOut, nCc, nController - 1, nNumber & 127);
        Send(hOut, nCc, 6, (nValue >> 7) & 127);
        Send(hOut, nCc, 38, nValue & 127);
    }
    // Note 0 counts as no key switch.
    if (state.nKeySwitchNote > 0) {
        Send(hOut, 0x90 | nChannel, state.nKeySwitchNote, 64);
        Send(hOut, 0x80 | nChannel, state.nKeySwitchNote, 64);
    }
    // Leaves out controller 0, since the bank has already been sent, and the channel mode messages
    // from 121 up. Volume is sent even if the song never set it, because the playback volume has
    // to reach the device.
    for (int n = 1; n <= 120; ++n) {
        if (n == 7) {
            SendTrackVolume(pTrack);
        } else if (state.controllerSeen[n]) {
            const int v = state.controllerValue[n];
            Send(hOut, nCc, n, n < 32 && n != 10 ? (v >> 7) & 127 : v & 0xFF);
        }
    }
}

// Sends the song's own volume scaled by the track's playback volume. The unscaled value stays in
// the table, so moving the volume repeatedly does not add up.
void CPlaybackContext::SendTrackVolume(CTrack* pTrack) {
    CMidiDevice* pDevice = pTrack->GetDevice();
    if (pDevice == nullptr) {
        return;
    }
    int nChannel = pTrack->GetChannel(0);
    if (nChannel == kNoChannel) {
        nChannel = pTrack->GetPlayState().nAllocatedChannel;
    }
    // An automatic track without a channel sends nothing yet.
    if (nChannel < 0 || nChannel > 15) {
        return;
    }
    const CTrackPlayState& state = pTrack->GetPlayState();
    Send(pDevice->m_hOutput, 0xB0 | nChannel, 7,
         ScaleVelocity(state.controllerValue[7], pTrack->GetPlaybackVolume()));
}

void CPlaybackContext::SetPlaybackVolume(CTrack* pTrack, int nPercent) {
    pTrack->SetPlaybackVolumeValue(std::clamp(nPercent, 0, 100));
    // Before the timer starts it is enough to store the value, since the play state sent by
    // StartTimer includes the volume.
    if (m_bTimerStarted && !m_bStopped.load()) {
        CSingleLock lock(&m_lock);
        SendTrackVolume(pTrack);
    }
}

// Selects a sound on one channel, in the way the device expects its banks. The program change must
// come after the bank, as a MIDI device applies a new bank with the next program change.
void SendBankAndProgramChange(CMidiDevice* pDevice, HMIDIOUT hOut, int nBank, int nChannel,
                              int nProgram, MidiSendCallback pSend) {
    if (pDevice == nullptr || hOut == nullptr || nChannel < 0 || nChannel > 15) {
        return;
    }
    auto send = [&](int nStatus, int nData1, int nData2) {
        // Without a callback the message goes straight to the system's MIDI output.
        if (pSend != nullptr) {
            pSend(hOut, static_cast<BYTE>(nStatus), static_cast<BYTE>(nData1),
                  static_cast<BYTE>(nData2));
        } else {
            midiOutShortMsg(hOut, PackMidiMessage(nStatus, nData1, nData2));
        }
    };
    // The bank is repeated only when it differs from the last one sent on this channel; the
    // program below goes out every time.
    if (pDevice->m_nLastBankSent[nChannel] != nBank) {
        const int nCc = 0xB0 | nChannel;
        switch (pDevice->m_nBankSelectMode) {
        case CMidiDevice::kBankNormal:
            // Splits the bank into two seven-bit halves: bank 300 is sent as 2 and 44. The modes
            // with a single message carry only the lower seven bits.
            send(nCc, 0, (nBank >> 7) & 127);
            send(nCc, 32, nBank & 127);
            break;
        case CMidiDevice::kBankController0:
            send(nCc, 0, nBank & 127);
            break;
        case CMidiDevice::kBankController32:
            send(nCc, 32, nBank & 127);
            break;
        case CMidiDevice::kBankProgram:
            // Here the bank itself is chosen by a program change, so two of them follow each
            // other: first the bank, then the program.
            send(0xC0 | nChannel, nBank & 127, 0);
            break;
        case CMidiDevice::kBankNone:
            break;
        default:
            QV_ASSERT(false);
            break;
        }
        pDevice->m_nLastBankSent[nChannel] = nBank;
    }
    send(0xC0 | nChannel, nProgram & 127, 0);
}

} // namespace QV
