/*
 * Hands the output channels of a device to tracks, through two parallel tables of 16 entries on
 * the device: a state and an owner for each channel. Allocate ties the steps together: it asks
 * Owner whether the track still holds its last channel, else lets FindFreeChannel pick one and
 * SetChannel claim it, then moves the controller values and has the playback context send the play
 * state. CountSounding can give a channel back. The class holds no data itself, so the device
 * tables and the track's play state have to be changed together.
 */
#include "engine/midi/playback/ChannelAllocator.h"

#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/song/tracks/Track.h"

namespace QV {

void CChannelAllocator::ResetChannels(CMidiDevice* pDevice, bool bKeepReserved) {
    CSingleLock lock(&pDevice->m_lock);
    for (int c = 0; c < 16; ++c) {
        if (bKeepReserved && pDevice->m_nChannelStates[c] == CMidiDevice::kChannelReserved) {
            continue;
        }
        pDevice->m_nChannelStates[c] = CMidiDevice::kChannelFree;
        pDevice->m_pChannelOwners[c] = nullptr;
    }
}

void CChannelAllocator::SetConnection(CMidiDevice* pDevice, CMidiDeviceConnection* pConnection) {
    pDevice->m_pOutputConnection = pConnection;
}

// Reserved, fixed and free channels give null even if the owner table holds a pointer, so callers
// can compare the result with their track directly.
CTrack* CChannelAllocator::Owner(const CMidiDevice* pDevice, int nChannel) {
    if (nChannel < 0 || nChannel > 15 ||
        pDevice->m_nChannelStates[nChannel] != CMidiDevice::kChannelInUse) {
        return nullptr;
    }
    return static_cast<CTrack*>(pDevice->m_pChannelOwners[nChannel]);
}

void CChannelAllocator::SetChannel(CMidiDevice* pDevice, CTrack* pTrack, int nChannel,
                                   int nState) {
    if (nChannel < 0 || nChannel > 15) {
        return;
    }
    CSingleLock lock(&pDevice->m_lock);
    pDevice->m_pChannelOwners[nChannel] = pTrack;
    pDevice->m_nChannelStates[nChannel] = nState;
    // A null track, as ReleaseChannel passes, leaves the former owner's play state untouched: it
    // still names the old channel. That is why Allocate checks Owner before it relies on
    // nAllocatedChannel.
    if (pTrack != nullptr) {
        pTrack->GetPlayState().nAllocatedChannel = nChannel;
        pTrack->GetPlayState().nSoundingNotes = 0;
    }
}

void CChannelAllocator::ReleaseChannel(CMidiDevice* pDevice, int nChannel) {
    SetChannel(pDevice, nullptr, nChannel, CMidiDevice::kChannelFree);
}

int CChannelAllocator::FindFreeChannel(const CMidiDevice* pDevice, bool bDrum, bool& bFound) {
    bFound = false;
    const CMidiDeviceConnection* pConnection = pDevice->m_pOutputConnection;
    if (pConnection == nullptr) {
        return 0;
    }
    int nFirstQualifying = -1;
    for (int c = 0; c < 16; ++c) {
        if (!pConnection->m_bChannels[c] || (pDevice->m_bDrumChannels[c] != FALSE) != bDrum) {
            continue;
        }
        if (nFirstQualifying < 0) {
            nFirstQualifying = c;
        }
        // With channels 0 and 1 enabled, neither a drum channel and both in use, a melodic search
        // returns 0 with bFound false. The number alone does not tell success, so callers must
        // test bFound.
        if (pDevice->m_nChannelStates[c] == CMidiDevice::kChannelFree) {
            bFound = true;
            return c;
        }
    }
    return nFirstQualifying < 0 ? 0 : nFirstQualifying;
}

int CChannelAllocator::Allocate(CPlaybackContext* pContext, CTrack* pTrack, int nBank,
                                int nProgram) {
    CMidiDevice* pDevice = pTrack->GetDevice();
    if (pDevice == nullptr) {
        return -1;
    }
    CTrackPlayState& state = pTrack->GetPlayState();
    int nOld = kNoChannel;
    int nChannel = -1;
    {
        CSingleLock lock(&pDevice->m_lock);
        nOld = state.nAllocatedChannel;
        if (nOld >= 0 && nOld < 16 && Owner(pDevice, nOld) == pTrack) {
            // Nothing changed, so nothing is sent. With a new bank or program the track keeps its
            // channel, and only the play state goes out below.
            if (state.nBankToSend == nBank && state.nProgramToSend == nProgram) {
                return nOld;
            }
            state.nBankToSend = nBank;
            state.nProgramToSend = nProgram;
            nChannel = nOld;
        } else {
            bool bFound = false;
            nChannel = FindFreeChannel(pDevice, pTrack->IsDrum(), bFound);
            if (!bFound) {
                return -1;
            }
            // SetChannel takes the device lock again on this thread, so that lock must be
            // re-entrant.
            SetChannel(pDevice, pTrack, nChannel, CMidiDevice::kChannelInUse);
            state.nBankToSend = nBank;
            state.nProgramToSend = nProgram;
        }
    }
    // A track moving from channel 3 to 5 takes its controller values along. The copy must come
    // before the reset of channel 3, which is the source.
    if (nChannel != nOld && nOld >= 0 && nOld < 16) {
        pDevice->CopyControllerValues(nOld, nChannel);
        pDevice->ResetControllers(TRUE, nOld);
        pDevice->ResendControllerValues(nChannel);
    }
    if (nProgram != 129 && pContext != nullptr) {
        pContext->SendTrackPlayState(pTrack, nChannel);
    }
    return nChannel;
}

void CChannelAllocator::CountSounding(CTrack* pTrack, int nChannel, int nDelta) {
    CMidiDevice* pDevice = pTrack->GetDevice();
    if (pDevice == nullptr || nChannel < 0 || nChannel > 15) {
        return;
    }
    CSingleLock lock(&pDevice->m_lock);
    CTrackPlayState& state = pTrack->GetPlayState();
    state.nSoundingNotes += nDelta;
    // From 1, a delta of -1 gives 0 and the channel is kept; one more gives -1, which is set back
    // to 0 and frees it. The owner test keeps a late count from freeing a channel that now belongs
    // to another track.
    if (state.nSoundingNotes < 0) {
        state.nSoundingNotes = 0;
        if (Owner(pDevice, nChannel) == pTrack) {
            pDevice->m_nChannelStates[nChannel] = CMidiDevice::kChannelFree;
            pDevice->m_pChannelOwners[nChannel] = nullptr;
        }
    }
}

} // namespace QV
