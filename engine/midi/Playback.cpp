/*
 * Builds the playback queue one entry at a time. Each Add method makes an entry, sets its kind and
 * the fields that kind needs, and appends it, so the queue stands in call order and is not sorted
 * by tick. The queue owns the entries; the returned pointer survives later additions, because a
 * growing vector moves the unique pointers and not the entries. The two free functions pass a
 * channel claim to the track's device and a reset to the track.
 */
#include "engine/midi/Playback.h"

#include "engine/song/services/NotationServices.h"
#include "engine/song/Track.h"

namespace QV {

CPlaybackObject* CPlaybackContext::AddMidiEvent(CTrack* pTrack, int nTick, CEvent* pEvent,
                                                DWORD dwMessage, DWORD dwExtra) {
    auto pEntry = std::make_unique<CPlaybackObject>();
    pEntry->m_nKind = 0;
    pEntry->m_nTick = nTick;
    pEntry->m_pTrack = pTrack;
    pEntry->m_pEvent = pEvent;
    pEntry->m_dwMessage = dwMessage;
    pEntry->m_dwExtra = dwExtra;
    m_queue.push_back(std::move(pEntry));
    return m_queue.back().get();
}

// The switch m_bHighlightNotes holds back note heads only: other notations, and a null notation,
// are queued even while it is off.
CPlaybackObject* CPlaybackContext::AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation,
                                                bool bOn) {
    if (pNotation != nullptr && pNotation->IsKindOf(RUNTIME_CLASS(CNoteHead)) &&
        !m_bHighlightNotes) {
        return nullptr;
    }
    auto pEntry = std::make_unique<CPlaybackObject>();
    pEntry->m_nKind = 1;
    pEntry->m_nTick = nTick;
    pEntry->m_pTrack = pTrack;
    pEntry->m_pNotation = pNotation;
    pEntry->m_bOn = bOn;
    m_queue.push_back(std::move(pEntry));
    return m_queue.back().get();
}

CPlaybackObject* CPlaybackContext::AddNotePair(CTrack* pTrack, int nTick, int nKey) {
    auto pEntry = std::make_unique<CPlaybackObject>();
    pEntry->m_nKind = 5;
    pEntry->m_nTick = nTick;
    pEntry->m_pTrack = pTrack;
    // Only the low byte is kept: key 60 stays 60, and -1 becomes 255.
    pEntry->m_nValue = nKey & 0xFF;
    m_queue.push_back(std::move(pEntry));
    return m_queue.back().get();
}

CPlaybackObject* CPlaybackContext::AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel) {
    auto pEntry = std::make_unique<CPlaybackObject>();
    pEntry->m_nKind = 6;
    pEntry->m_nTick = nTick;
    pEntry->m_pTrack = pTrack;
    pEntry->m_nValue = nChannel & 0xFFFF;
    m_queue.push_back(std::move(pEntry));
    return m_queue.back().get();
}

CPlaybackObject* CPlaybackContext::AddSysExEvent(CTrack* pTrack, int nTick, CEvent* pEvent) {
    auto pEntry = std::make_unique<CPlaybackObject>();
    pEntry->m_nKind = 7;
    pEntry->m_nTick = nTick;
    pEntry->m_pTrack = pTrack;
    pEntry->m_pEvent = pEvent;
    m_queue.push_back(std::move(pEntry));
    return m_queue.back().get();
}

// The callback is ignored, so null may be passed. A track without a device claims nothing.
void ClaimTrackChannel(CTrack* pTrack, int nChannel, MidiSendCallback) {
    if (CMidiDevice* pDevice = pTrack->GetDevice()) {
        pDevice->ReserveChannel(pTrack, nChannel, true);
    }
}

void ResetTrackPlayback(CTrack* pTrack) {
    pTrack->ResetPlaybackState();
}

} // namespace QV
