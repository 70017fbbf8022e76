// The playback queue as the song's events fill it. Playing a range of a song walks its
// tracks' events; each event adds what it sounds (short messages, system-exclusive
// messages, key-switch notes, channel switches) and the highlights of its notation. The
// queue itself, its timing and its sending are the MIDI runtime's (CPlaybackContext,
// engine/midi/Playback.h), which implements this interface.
#pragma once

#include "platform/core/Types.h"

namespace QV {

class CEvent;
class CNotation;
class CPlaybackObject;
class CTrack;

// A short MIDI message packed as status + data1 * 256 + data2 * 65536.
constexpr DWORD PackMidiMessage(int nStatus, int nData1, int nData2) {
    return static_cast<DWORD>((nStatus & 0xFF) | ((nData1 & 0xFF) << 8) | ((nData2 & 0xFF) << 16));
}

class CPlaybackQueue {
public:
    // A short message (PackMidiMessage) of the event at the song tick, with the selector
    // the event gives (kept with the entry).
    virtual CPlaybackObject* AddMidiEvent(CTrack* pTrack, int nTick, CEvent* pEvent,
                                          DWORD dwMessage, DWORD dwSelector) = 0;
    // The notation lit (bOn) or put out at the tick; null (nothing queued) for a kind whose
    // highlighting is off.
    virtual CPlaybackObject* AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation,
                                          bool bOn) = 0;
    // A key-switch note (on and off) at the tick.
    virtual CPlaybackObject* AddNotePair(CTrack* pTrack, int nTick, int nKey) = 0;
    // From the tick on the track plays on the channel.
    virtual CPlaybackObject* AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel) = 0;
    // The system-exclusive event's message at the tick.
    virtual CPlaybackObject* AddSysExEvent(CTrack* pTrack, int nTick, CEvent* pEvent) = 0;

protected:
    CPlaybackQueue() = default;
    CPlaybackQueue(const CPlaybackQueue&) = default;
    CPlaybackQueue& operator=(const CPlaybackQueue&) = default;
    ~CPlaybackQueue() = default;
};

} // namespace QV
