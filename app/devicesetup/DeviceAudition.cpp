/*
 * Resolves a device to a port and channel through the current configuration, redirects the record
 * and playback controller, then sends the sound. Without a device or a configuration it returns
 * before changing anything.
 */
#include "app/devicesetup/DeviceAudition.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "platform/midi/MidiPorts.h"

void PrepareDeviceAudition(QV::CMidiDevice* pDevice, int nBankValue, int nProgram, bool bDrums) {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CMidiDeviceConfigManager* pManager = pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
    QV::CMidiDeviceConfig* pConfig = pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
    if (pDevice == nullptr || pConfig == nullptr) {
        return;
    }
    HMIDIOUT hOut = pConfig->GetPortOfDevice(pDevice);
    const int nChannel = bDrums ? pDevice->GetDrumChannel(0) : pConfig->GetFirstChannelOfDevice(pDevice);
    // pSystem needs no test here: a configuration can only have been reached through it.
    if (QV::CRecordPlayback* pController = pSystem->GetRecordPlayback()) {
        // During playback the echo target stays put, but the configuration is still handed over.
        if (!pController->IsPlaying()) {
            pController->SetEchoPortAndChannel(hOut, nChannel);
        }
        pController->SetDeviceConfiguration(pConfig);
    }
    // "Default Patch" (128) is no MIDI program.
    if (hOut != nullptr && nChannel >= 0 && nChannel < 16 && nProgram >= 0 && nProgram < 128) {
        QV::SendBankAndProgramChange(pDevice, hOut, nBankValue, nChannel, nProgram, nullptr);
    }
}
