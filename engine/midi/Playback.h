// The playback queue that the tracks and events put their entries in, and the track's
// channel claim and playback reset. The song library calls these, so this file is compiled
// into it; the MIDI runtime's tick queue and controller build on them.
#pragma once

#include "engine/midi/Config.h"
#include "platform/core/Types.h"
#include "platform/sync/Sync.h"

#include <memory>
#include <string>
#include <vector>

namespace QV {

class CEvent;
class CNotation;
class CTrack;

// One entry of the playback queue. Kinds: 0 a MIDI message, 1 a notation highlight, 5 a
// note-on and note-off of one key (a key switch), 6 a channel switch, 7 a system-exclusive
// event (its data is read from the event when it is sent).
class CPlaybackObject {
public:
    int m_nKind = 0;
    int m_nTick = 0;
    CTrack* m_pTrack = nullptr;
    CEvent* m_pEvent = nullptr;
    DWORD m_dwMessage = 0; // status + data1 * 256 + data2 * 65536
    DWORD m_dwExtra = 0;
    CNotation* m_pNotation = nullptr;
    bool m_bOn = false;
    int m_nValue = 0; // kind 5: the key; kind 6: the channel
};

class CPlaybackContext {
public:
    CPlaybackObject* AddMidiEvent(CTrack* pTrack, int nTick, CEvent* pEvent, DWORD dwMessage,
                                  DWORD dwExtra);
    // Null (nothing queued) for a note head while note highlighting is off.
    CPlaybackObject* AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation, bool bOn);
    CPlaybackObject* AddNotePair(CTrack* pTrack, int nTick, int nKey);
    CPlaybackObject* AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel);
    CPlaybackObject* AddSysExEvent(CTrack* pTrack, int nTick, CEvent* pEvent);

    bool m_bHighlightNotes = true;
    std::vector<std::unique_ptr<CPlaybackObject>> m_queue;
};

// A short MIDI message packed as status + data1 * 256 + data2 * 65536.
constexpr DWORD PackMidiMessage(int nStatus, int nData1, int nData2) {
    return static_cast<DWORD>((nStatus & 0xFF) | ((nData1 & 0xFF) << 8) | ((nData2 & 0xFF) << 16));
}

// Takes the channel on the track's device for playback.
using MidiSendCallback = void (*)(DWORD dwMessage, void* pArgument);
void ClaimTrackChannel(CTrack* pTrack, int nChannel, MidiSendCallback pSend);
// Resets the track's playback state (see CTrack::ResetPlaybackState).
void ResetTrackPlayback(CTrack* pTrack);

} // namespace QV
