/*
 * Creates the timed entries of a playback and puts them in queue order. Each adder packs its
 * arguments into the generic slots m_a to m_f of a new entry, whose meaning depends on the kind,
 * and passes it to Insert, which works under the context's lock. The entry's getters read the same
 * slots back, so an adder and its getters must change together. IsBefore refines the order of
 * entries at one tick. Reset builds the empty queue and merge list that the other methods rely on,
 * and ClaimTrackChannel stands apart, writing only to the device's channel tables.
 */
#include "engine/midi/playback/Playback.h"

#include "engine/midi/config/Device.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"

#include <atomic>

namespace QV {

namespace {
std::atomic<CPlaybackNotationHook*> g_notationHook{nullptr};
} // namespace

// The pointer is borrowed, so the hook must outlive its use here. Null brings back the built-in
// handling in AddHighlight.
void SetPlaybackNotationHook(CPlaybackNotationHook* pHook) {
    g_notationHook.store(pHook);
}

// The status is the low byte and the velocity is bits 16 to 23. 0x003C90 is a note-on with
// velocity 0, which MIDI treats as a note-off; 0x643C90 has velocity 100 and counts as a note-on.
bool CPlaybackObject::IsNoteOffMessage() const {
    const DWORD m = static_cast<DWORD>(m_b);
    return (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && ((m >> 16) & 0xFF) == 0);
}

bool CPlaybackObject::IsNoteOnMessage() const {
    const DWORD m = static_cast<DWORD>(m_b);
    return (m & 0xF0) == 0x90 && ((m >> 16) & 0xFF) != 0;
}

BOOL CPlaybackObject::IsBefore(const CTickObject* pOther, BOOL bAfterEqual) const {
    if (m_nTick == pOther->m_nTick) {
        const auto* p = static_cast<const CPlaybackObject*>(pOther);
        // This holds whatever bAfterEqual says: a note-off queued later at tick 480 still goes
        // ahead of a note-on there. Otherwise a repeated pitch would be cut off by the end of the
        // note before it.
        if (m_nKind == kMidiMessage && p->m_nKind == kMidiMessage && IsNoteOffMessage() &&
            p->IsNoteOnMessage()) {
            const CTrack* a = GetTrack();
            const CTrack* b = p->GetTrack();
            // Tracks without a fixed channel match only themselves, since sharing kNoChannel does
            // not mean sharing a channel.
            if (a == b || (a != nullptr && b != nullptr && a->GetChannel() != kNoChannel &&
                           a->GetChannel() == b->GetChannel())) {
                return TRUE;
            }
        }
    }
    return CTickObject::IsBefore(pOther, bAfterEqual);
}

CPlaybackContext::CPlaybackContext(CRecordPlayback* pController) : m_pController(pController) {
    Reset();
}

// Defined here because the header only forward-declares CTempoContext, and the unique_ptr members
// need the complete type to delete it.
CPlaybackContext::~CPlaybackContext() = default;

// Also run by the constructor, so the queue and merge list exist from the start. The send and post
// callbacks, the windows and the click notes keep their values.
void CPlaybackContext::Reset() {
    CSingleLock lock(&m_lock);
    m_bPrepared = FALSE;
    m_pTrackList = nullptr;
    m_pConductor = nullptr;
    m_pQueue = std::make_unique<CTickQueue>(1);
    m_pMergeList = std::make_unique<CMergeEventList>();
    m_pCurrent = nullptr;
    m_pTempo.reset();
    m_pSecondTempo.reset();
    m_nRangeStart = m_nCountInEnd = m_nChaseBoundary = m_nTimingStart = 0;
    m_nEnd = kPlaybackNoEnd;
    m_nSkippedMeasure = kPlaybackNoMeasure;
    m_nReadyTick = m_nMetronomeStart = m_nQueuedUpTo = m_nNextMeasureStart = 0;
    m_nCurrentMeasure = m_nLastMeasure = m_nJumpOffset = 0;
    m_pCurrentPage = nullptr;
    m_bReady = m_bTimerStarted = FALSE;
    m_bStopped.store(FALSE);
    m_nMarkerLead = 0;
    m_bMetronomeAudible = m_bMetronomeDuringCountIn = FALSE;
    m_bRefreshAfterTick = FALSE;
    m_nStartMs = m_nPosition = 0;
    m_nFixedTempo = 0;
    m_bSecondReporting = FALSE;
    m_nLastSecond = -1;
    m_bNoChannelReported = FALSE;
    m_pLastJump = nullptr;
    m_pRecordContext = nullptr;
    m_dwTimerStartTime.store(0);
    m_nLatencyLead = 0;
    m_hMetronomePort = nullptr;
    m_nMetronomeLatency = 0;
    m_bHighlightNoteHeads = true;
    m_bHighlightLyrics = true;
    m_bHighlightChordNames = false;
    m_bCountDown = FALSE;
    m_nCountDownNextTick = m_nCountDownMeasure = m_nCountDownBeats = 0;
    m_nCountDownPosition = m_nCountDownMeasureLength = 0;
    m_bCountDownNoteSounding = FALSE;
    m_nCountDownNote = m_nCountDownMsPerPulse = 0;
}

std::vector<CPlaybackObject*> CPlaybackContext::GetEntries() const {
    CSingleLock lock(&const_cast<CCriticalSection&>(m_lock));
    std::vector<CPlaybackObject*> entries;
    // Walking with First and Next moves the queue's own cursor, so it is saved and put back. The
    // result holds the queue's own pointers, not copies.
    CTickQueueCursor saved;
    m_pQueue->SaveCursor(&saved);
    for (CTickObject* p = m_pQueue->First(); p != nullptr; p = m_pQueue->Next()) {
        entries.push_back(static_cast<CPlaybackObject*>(p));
    }
    m_pQueue->RestoreCursor(&saved, false);
    return entries;
}

void CPlaybackContext::ClearQueue() {
    CSingleLock lock(&m_lock);
    m_pQueue->Clear();
    // Both point at queue entries, so they must not outlive the clearing.
    m_pCurrent = nullptr;
    m_pLastVisited = nullptr;
}

CPlaybackObject* CPlaybackContext::NewEntry(int nKind, int nTick, int nLatencyDelta) {
    auto* pEntry = new CPlaybackObject;
    pEntry->m_nKind = nKind;
    pEntry->m_nTick = nTick;
    pEntry->m_nLatencyDelta = nLatencyDelta;
    return pEntry;
}

void CPlaybackContext::Insert(CPlaybackObject* pEntry, BOOL bAfterEqual) {
    CSingleLock lock(&m_lock);
    m_pQueue->Insert(pEntry, bAfterEqual);
}

// The adders subtract this from the latency lead: a lead of 50 and a device delay of 30 give a
// delta of 20. A track without a device counts as 0 and gets the full lead.
int CPlaybackContext::DeviceLatency(const CTrack* pTrack) const {
    const CMidiDevice* pDevice = pTrack != nullptr ? pTrack->GetDevice() : nullptr;
    return pDevice != nullptr ? pDevice->m_nHardwareDelay : 0;
}

CPlaybackObject* CPlaybackContext::AddMidiEvent(CTrack* pTrack, int nTick, CEvent* pEvent,
                                                DWORD dwMessage, DWORD dwSelector) {
    CPlaybackObject* pEntry =
        NewEntry(CPlaybackObject::kMidiMessage, nTick, m_nLatencyLead - DeviceLatency(pTrack));
    pEntry->m_a = reinterpret_cast<std::intptr_t>(pTrack);
    pEntry->m_b = static_cast<std::intptr_t>(dwMessage);
    pEntry->m_c = static_cast<std::intptr_t>(dwSelector);
    pEntry->m_d = reinterpret_cast<std::intptr_t>(pEvent);
    Insert(pEntry, TRUE);
    return pEntry;
}

CPlaybackObject* CPlaybackContext::AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation,
                                                bool bOn) {
    // Loaded once, so the kind and the identifier come from the same hook even if another is
    // installed meanwhile.
    CPlaybackNotationHook* pHook = g_notationHook.load();
    int nKind = 0;
    if (pHook != nullptr) {
        nKind = pHook->GetNotationKind(pNotation);
    } else if (pNotation != nullptr && pNotation->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
        // Without a hook only note heads are recognised. Anything else stays kind 0, which no
        // highlight flag holds back, so it is queued.
        nKind = 1;
    }
    if ((nKind == 1 && !m_bHighlightNoteHeads) || (nKind == 2 && !m_bHighlightLyrics) ||
        (nKind == 3 && !m_bHighlightChordNames)) {
        return nullptr;
    }
    const DWORD_PTR id = pHook != nullptr ? pHook->GetNotationId(pNotation)
                                          : reinterpret_cast<DWORD_PTR>(pNotation);
    // A highlight goes to no MIDI device, so it carries the whole lead with no device latency
    // taken off.
    CPlaybackObject* pEntry = NewEntry(CPlaybackObject::kHighlight, nTick, m_nLatencyLead);
    pEntry->m_a = reinterpret_cast<std::intptr_t>(pTrack);
    pEntry->m_b = static_cast<std::intptr_t>(id);
    pEntry->m_c = bOn ? 1 : 0;
    Insert(pEntry, TRUE);
    return pEntry;
}

CPlaybackObject* CPlaybackContext::AddNotePair(CTrack* pTrack, int nTick, int nKey) {
    CPlaybackObject* pEntry =
        NewEntry(CPlaybackObject::kKeySwitchNote, nTick, m_nLatencyLead - DeviceLatency(pTrack));
    pEntry->m_a = reinterpret_cast<std::intptr_t>(pTrack);
    pEntry->m_b = nKey & 0xFF;
    // The other adders pass TRUE. FALSE asks for a place ahead of entries at the same tick, so
    // that the key switch precedes the notes it applies to.
    Insert(pEntry, FALSE);
    return pEntry;
}

CPlaybackObject* CPlaybackContext::AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel) {
    CPlaybackObject* pEntry =
        NewEntry(CPlaybackObject::kChannelSwitch, nTick, m_nLatencyLead - DeviceLatency(pTrack));
    pEntry->m_a = reinterpret_cast<std::intptr_t>(pTrack);
    // The mask keeps 16 bits, so a channel of -1 would read back from GetValue as 65535.
    pEntry->m_b = nChannel & 0xFFFF;
    Insert(pEntry, TRUE);
    return pEntry;
}

CPlaybackObject* CPlaybackContext::AddSysExEvent(CTrack* pTrack, int nTick, CEvent* pEvent) {
    CPlaybackObject* pEntry =
        NewEntry(CPlaybackObject::kSysEx, nTick, m_nLatencyLead - DeviceLatency(pTrack));
    pEntry->m_a = reinterpret_cast<std::intptr_t>(pTrack);
    // The event sits in m_b here, not in m_d as for a MIDI message; GetEvent chooses the slot by
    // kind.
    pEntry->m_b = reinterpret_cast<std::intptr_t>(pEvent);
    Insert(pEntry, TRUE);
    return pEntry;
}

// Splits a click in two when the metronome port has its own latency: a silent entry that reports
// the beat at the full lead, and an audible one with that latency taken off. With tick 960, click
// length 10, lead 50 and latency 20, the entries are 960 (delta 50, reporting), 960 (delta 30,
// audible), 970 (delta 50, silent) and 970 (delta 30, audible). Without own latency one entry does
// both jobs, and a beep needs no note-off.
void CPlaybackContext::AddMetronomeClick(int nTick, int nMeasure, int nBeatValue,
                                         int nMsPerQuarter) {
    auto add = [&](int nAt, int nLatency, bool bNoteOn, bool bAudible, bool bReport) {
        CPlaybackObject* pEntry =
            NewEntry(CPlaybackObject::kMetronomeClick, nAt, m_nLatencyLead - nLatency);
        pEntry->m_a = nMeasure;
        pEntry->m_b = nBeatValue;
        pEntry->m_c = nMsPerQuarter;
        pEntry->m_d = bNoteOn ? 1 : 0;
        pEntry->m_e = bAudible ? 1 : 0;
        pEntry->m_f = bReport ? 1 : 0;
        Insert(pEntry, TRUE);
    };
    const bool bOwnLatency = m_nMetronomeLatency != 0;
    add(nTick, 0, true, !bOwnLatency, true);
    if (bOwnLatency) {
        add(nTick, m_nMetronomeLatency, true, true, false);
    }
    if (!m_bBeep) {
        add(nTick + m_nClickLength, 0, false, !bOwnLatency, false);
        if (bOwnLatency) {
            add(nTick + m_nClickLength, m_nMetronomeLatency, false, true, false);
        }
    }
}

void ClaimTrackChannel(CTrack* pTrack, int nChannel, MidiSendCallback) {
    if (CMidiDevice* pDevice = pTrack->GetDevice()) {
        if (nChannel >= 0 && nChannel < 16) {
            CSingleLock lock(&pDevice->m_lock);
            // The fixed state keeps the channel out of FindFreeChannel's results, and Owner
            // returns null for it because it was not allocated. An earlier owner is replaced
            // without a check, and the track's play state is not touched.
            pDevice->m_nChannelStates[nChannel] = CMidiDevice::kChannelFixed;
            pDevice->m_pChannelOwners[nChannel] = pTrack;
        }
    }
}

} // namespace QV
