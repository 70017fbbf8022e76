/*
 * Looks up devices, banks, programs and drum notes for the song model and fills the playback
 * queue. The look-ups are linear searches in which the first match wins and a miss gives null or a
 * fallback value. Banks, devices and queue entries are held through unique_ptr, so pointers to
 * them stay valid while their vectors grow. The queueing methods append without sorting by tick,
 * so the queue keeps the order of the calls.
 */
#include "engine/song/services/MidiServices.h"

#include "engine/song/services/NotationServices.h"
#include "engine/song/Track.h"

namespace QV {

const CDrumNote* CMidiProgram::FindDrumNote(int nPitch, bool bFallBackToDefaultPatch) const {
    for (const CDrumNote& note : m_drumNotes) {
        if (note.m_nPitch == nPitch) {
            return &note;
        }
    }
    // A program other than 128 may turn to its bank's default patch, and the call passes false, so
    // the search goes one level deep at most. Pitch 40 missing from program 5 is looked for in
    // program 128 of the same bank, then answered with null.
    if (bFallBackToDefaultPatch && m_pBank != nullptr && m_nNumber != 128) {
        if (const CMidiProgram* pDefault = m_pBank->FindProgram(128)) {
            return pDefault->FindDrumNote(nPitch, false);
        }
    }
    return nullptr;
}

// The result points into m_programs itself, so adding programs to the bank later can leave it
// dangling.
const CMidiProgram* CMidiBank::FindProgram(int nProgram) const {
    for (const CMidiProgram& program : m_programs) {
        if (program.m_nNumber == nProgram) {
            return &program;
        }
    }
    return nullptr;
}

const CMidiBank* CMidiDevice::FindBank(int nBankValue) const {
    for (const auto& pBank : m_banks) {
        if (pBank->m_nBankValue == nBankValue) {
            return pBank.get();
        }
    }
    return nullptr;
}

int CMidiDevice::GetFirstBankValue() const {
    return m_banks.empty() ? 0 : m_banks.front()->m_nBankValue;
}

const CMidiProgram* CMidiDevice::FindProgram(int nBankValue, int nProgram) const {
    const CMidiBank* pBank = FindBank(nBankValue);
    return pBank != nullptr ? pBank->FindProgram(nProgram) : nullptr;
}

// With the drum channels {9}, channel 9 stays 9 and channel 3 becomes 9.
int CMidiDevice::GetDrumChannel(int nChannel) const {
    for (int c : m_drumChannels) {
        if (c == nChannel) {
            return nChannel;
        }
    }
    return m_drumChannels.empty() ? nChannel : m_drumChannels.front();
}

void CMidiDevice::ResetChannelCache() {}

void CMidiDevice::ReserveChannel(CTrack*, int nChannel, bool) {
    CSingleLock lock(&m_lock);
    // The range check keeps the shift within the 16 channel bits; channel 9 sets 0x200, and a
    // number outside 0 to 15 leaves the mask as it was.
    if (nChannel >= 0 && nChannel < 16) {
        m_dwReservedChannels |= 1u << nChannel;
    }
}

void CMidiDevice::ResetChannels(bool) {
    ++m_nChannelResets;
}

void CMidiDevice::ResetAllControllers() {
    ++m_nControllerResets;
}

CMidiBank& CMidiDevice::AddBank(int nBankValue) {
    m_banks.push_back(std::make_unique<CMidiBank>());
    m_banks.back()->m_nBankValue = nBankValue;
    return *m_banks.back();
}

CMidiDevice* CMidiDeviceConfig::FindDeviceByName(const std::string& name) const {
    for (const auto& pDevice : m_devices) {
        if (pDevice->m_strName == name) {
            return pDevice.get();
        }
    }
    return nullptr;
}

// Entry i of m_ports belongs to entry i of m_devices. A device that isn't in the configuration
// also gives 0.
int CMidiDeviceConfig::GetPortOfDevice(const CMidiDevice* pDevice) const {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].get() == pDevice) {
            return m_ports[i];
        }
    }
    return 0;
}

CMidiDevice* CMidiDeviceConfig::AddDevice(const std::string& name, int nPort) {
    m_devices.push_back(std::make_unique<CMidiDevice>());
    m_devices.back()->m_strName = name;
    // Pushed together with the device, since GetPortOfDevice relies on both vectors having the
    // same order and length.
    m_ports.push_back(nPort);
    // The first device added becomes the default output; later ones leave it in place.
    if (m_pDefaultOutput == nullptr) {
        m_pDefaultOutput = m_devices.back().get();
    }
    return m_devices.back().get();
}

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

CPlaybackObject* CPlaybackContext::AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation,
                                                bool bOn) {
    // The switch silences note heads only: other notations, and a null one, are queued even while
    // it is off. Callers must expect null here.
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
    // Keeps the low byte, so key 60 stays 60 while 300 would become 44.
    pEntry->m_nValue = nKey & 0xFF;
    m_queue.push_back(std::move(pEntry));
    return m_queue.back().get();
}

CPlaybackObject* CPlaybackContext::AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel) {
    auto pEntry = std::make_unique<CPlaybackObject>();
    pEntry->m_nKind = 6;
    pEntry->m_nTick = nTick;
    pEntry->m_pTrack = pTrack;
    // Keeps the low 16 bits, so a channel of -1 is stored as 65535.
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

void ClaimTrackChannel(CTrack* pTrack, int nChannel, MidiSendCallback) {
    // A track without a device reserves nothing; the track itself must not be null.
    if (CMidiDevice* pDevice = pTrack->GetDevice()) {
        pDevice->ReserveChannel(pTrack, nChannel, true);
    }
}

void ResetTrackPlayback(CTrack* pTrack) {
    pTrack->ResetPlaybackState();
}

} // namespace QV
