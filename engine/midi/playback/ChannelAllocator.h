// Automatic output channels: a track whose channel is 16 gets a free playback channel of
// its device when its first message is sent, and keeps it while it owns it. The device's
// lock guards the channel states and owners; an allocation holds it from the search to
// the claim, so two tracks never claim one channel.
#pragma once

namespace QV {

class CMidiDevice;
class CMidiDeviceConnection;
class CPlaybackContext;
class CTrack;

class CChannelAllocator {
public:
    // Every channel free with no owner, except reserved channels with bKeepReserved.
    static void ResetChannels(CMidiDevice* pDevice, bool bKeepReserved);
    static void SetConnection(CMidiDevice* pDevice, CMidiDeviceConnection* pConnection);
    // The owner when the channel is allocated (state 3), else null.
    static CTrack* Owner(const CMidiDevice* pDevice, int nChannel);
    // A track also gets the channel as its allocated channel, with no sounding notes.
    static void SetChannel(CMidiDevice* pDevice, CTrack* pTrack, int nChannel, int nState);
    static void ReleaseChannel(CMidiDevice* pDevice, int nChannel);
    // The first enabled channel of the drum flag that is free (found), else the first
    // enabled one of that flag (0 when none) with found false.
    static int FindFreeChannel(const CMidiDevice* pDevice, bool bDrum, bool& bFound);
    // The track's channel, allocated when it has none; the play state is sent on a new
    // channel (unless the program is 129). -1 when no channel is free.
    static int Allocate(CPlaybackContext* pContext, CTrack* pTrack, int nBank, int nProgram);
    // Sounding notes += delta; below 0 it stays 0 and the track's channel becomes free.
    static void CountSounding(CTrack* pTrack, int nChannel, int nDelta);
};

} // namespace QV
