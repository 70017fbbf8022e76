/*
 * Chooses a MIDI device configuration at start-up, opens its ports, and keeps the play-along sound
 * in step with it. ChooseStartupConfiguration makes its choice current and hands it to
 * ApplyMidiDeviceConfiguration, which opens ports, reads the remembered sound from the settings
 * and sends it out again. That order matters, because SetPlayAlongSound works on the current
 * configuration and gives up when the device has no open port. The remembered device and bank are
 * plain pointers, found again by name or default whenever a configuration is applied.
 */
#include "app/shell/services/AppMidiDevices.h"

#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/ChannelAllocator.h"
#include "engine/midi/playback/RecordPlayback.h"

namespace {

// One past the real MIDI channels 0 to 15, so it can stand for "pick one" without hiding a usable
// channel.
constexpr int kFreeChannel = 16;

QV::CMidiDeviceConfigManager* ConfigManager() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
}

} // namespace

QV::CMidiDeviceConfig* GetCurrentMidiDeviceConfiguration() {
    QV::CMidiDeviceConfigManager* pManager = ConfigManager();
    return pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
}

BOOL IsPlaybackActive() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr && pSystem->GetRecordPlayback() != nullptr &&
                   pSystem->GetRecordPlayback()->IsPlaying()
               ? TRUE
               : FALSE;
}

// With configurations present, a temporary one is added to the list and offered along with the
// current one; with none, a default is created and used directly. If no configuration results,
// nothing is made current and no port is opened.
void CAppMidiDevices::ChooseStartupConfiguration() {
    QV::CMidiDeviceConfigManager* pManager = ConfigManager();
    if (pManager == nullptr) {
        return;
    }
    QV::CMidiDeviceConfig* pChosen = nullptr;
    const bool bHasConfigurations =
        pManager->m_pConfigs != nullptr && !pManager->m_pConfigs->IsEmpty();
    if (bHasConfigurations) {
        QV::CMidiDeviceConfig* pTemporary =
            pManager->AddConfiguration(kTemporaryConfigurationName, TRUE, FALSE);
        pChosen = pManager->ChooseConfiguration(pTemporary, pManager->GetCurrentConfig(), TRUE);
        // AddConfiguration's result may sit in the manager's list, so an unchosen temporary leaves
        // the list before it is deleted; otherwise the list would keep a dangling pointer. A
        // chosen temporary stays alive, since it is about to become current.
        if (pTemporary != nullptr && pTemporary != pChosen) {
            pManager->m_pConfigs->RemoveAll(pTemporary);
            delete pTemporary;
        }
        if (pChosen == nullptr) {
            // The selection dialog comes with the MIDI panels; until then it is cancelled,
            // which keeps the current configuration.
            pChosen = pManager->GetCurrentConfig();
        }
    } else {
        pChosen = pManager->AddConfiguration(kDefaultConfigurationName, TRUE, TRUE);
    }
    if (pChosen == nullptr) {
        return;
    }
    // Must come before applying: reapplying the play-along sound looks up the current
    // configuration, not the one passed along.
    pManager->SetCurrentConfig(pChosen);
    ApplyMidiDeviceConfiguration(pChosen, FALSE);
}

void CAppMidiDevices::OpenConfigurationPorts(BOOL bWithInput, QV::CMidiDeviceConfig* pConfig) {
    if (pConfig != nullptr) {
        pConfig->OpenPorts(bWithInput, QV::GetMidiSystem(), 0);
    }
}

// The static object is built on the first call, so windows can be installed during program start
// whatever the order in which globals are constructed.
CMidiSetupWindows& GetMidiSetupWindows() {
    static CMidiSetupWindows windows;
    return windows;
}

void CAppMidiDevices::ApplyMidiDeviceConfiguration(QV::CMidiDeviceConfig* pConfig,
                                                   BOOL bCloseFirst) {
    if (pConfig == nullptr) {
        return;
    }
    CWaitCursor wait;
    if (bCloseFirst) {
        pConfig->ClosePorts();
    }
    OpenConfigurationPorts(TRUE, pConfig);
    ReadPlayAlongSoundSetting(pConfig);
    ReapplyPlayAlongSound();
    // Done here as well as in SetPlayAlongSound, because that call is skipped or returns early
    // when there is no remembered sound or no port for it, and the configuration must still reach
    // the MIDI system.
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        pSystem->ApplyDeviceConfiguration();
    }
}

void CAppMidiDevices::ReadPlayAlongSoundSetting(QV::CMidiDeviceConfig* pConfig) {
    std::string device;
    std::string bank;
    int nChannel = kFreeChannel;
    int nProgram = 0;
    int nDrum = 0;
    GetShellSettings().GetPlayAlongSound(device, bank, nChannel, nProgram, nDrum);
    // Cleared before any lookup, so a missing configuration, device or bank leaves no pointer from
    // the previous configuration, and ReapplyPlayAlongSound then does nothing.
    m_pPlayAlongDevice = nullptr;
    m_pPlayAlongBank = nullptr;
    if (pConfig == nullptr) {
        return;
    }
    QV::CMidiDevice* pDevice = nullptr;
    QV::CMidiBank* pBank = nullptr;
    // A leading "?" in either name is enough to drop both names and the stored channel, program
    // and drum flag: the sound becomes program 0 in the first bank of the default output, on a
    // free channel.
    if ((!device.empty() && device[0] == '?') || (!bank.empty() && bank[0] == '?')) {
        pDevice = pConfig->GetDefaultOutputDevice();
        pBank = pDevice != nullptr ? pDevice->GetFirstBank() : nullptr;
        nChannel = kFreeChannel;
        nProgram = 0;
        nDrum = 0;
    } else {
        pDevice = pConfig->FindDeviceByName(device);
        pBank = pDevice != nullptr ? pDevice->FindBankByName(bank) : nullptr;
    }
    if (pDevice == nullptr || pBank == nullptr) {
        return;
    }
    pConfig->SetPlayAlongSound(pDevice, nChannel, pBank->m_nBankValue, nProgram, nDrum);
    m_pPlayAlongDevice = pDevice;
    m_pPlayAlongBank = pBank;
    m_nPlayAlongChannel = nChannel;
    m_nPlayAlongProgram = nProgram;
    m_bPlayAlongDrum = nDrum != 0 ? TRUE : FALSE;
}

// Works in the order resolve, check, remember, send. Missing device and bank are filled in first,
// and every failure returns before the members change, so a refused request leaves the remembered
// sound as it was.
BOOL CAppMidiDevices::SetPlayAlongSound(QV::CMidiDevice* pDevice, QV::CMidiBank* pBank,
                                        int nChannel, int nProgram, BOOL bDrumSound,
                                        BOOL bTemporary) {
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    if (pConfig == nullptr) {
        return FALSE;
    }
    if (pDevice == nullptr) {
        pDevice = pConfig->GetDefaultOutputDevice();
    }
    if (pDevice != nullptr && pBank == nullptr) {
        pBank = pDevice->GetFirstBank();
    }
    if (pDevice == nullptr || pBank == nullptr) {
        return FALSE;
    }
    HMIDIOUT hOut = pConfig->GetPortOfDevice(pDevice);
    if (hOut == nullptr) {
        return FALSE;
    }
    // Remembered before the free channel is looked up, so 16 itself is stored. If the allocator
    // then returns 3, the configuration gets 3 but the member keeps 16, and the next reapply
    // searches again.
    if (!bTemporary) {
        m_pPlayAlongDevice = pDevice;
        m_pPlayAlongBank = pBank;
        m_nPlayAlongChannel = nChannel;
        m_nPlayAlongProgram = nProgram;
        m_bPlayAlongDrum = bDrumSound;
    }
    if (nChannel == kFreeChannel) {
        bool bFound = false;
        nChannel = QV::CChannelAllocator::FindFreeChannel(pDevice, bDrumSound != FALSE, bFound);
    }
    pConfig->SetPlayAlongSound(pDevice, nChannel, pBank->m_nBankValue, nProgram, bDrumSound);
    QV::SendBankAndProgramChange(pDevice, hOut, pBank->m_nBankValue, nChannel, nProgram,
                                 AppSendProc);
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        pSystem->ApplyDeviceConfiguration();
    }
    return TRUE;
}

// Passes TRUE for temporary, as the values already are the remembered ones. A null device means no
// sound was found for this configuration.
void CAppMidiDevices::ReapplyPlayAlongSound() {
    if (m_pPlayAlongDevice != nullptr) {
        SetPlayAlongSound(m_pPlayAlongDevice, m_pPlayAlongBank, m_nPlayAlongChannel,
                          m_nPlayAlongProgram, m_bPlayAlongDrum, TRUE);
    }
}

void CAppMidiDevices::GetPlayAlongSound(QV::CMidiDevice*& pDevice, QV::CMidiBank*& pBank,
                                        int& nChannel, int& nProgram, BOOL& bDrumSound) const {
    pDevice = m_pPlayAlongDevice;
    pBank = m_pPlayAlongBank;
    nChannel = m_nPlayAlongChannel;
    nProgram = m_nPlayAlongProgram;
    bDrumSound = m_bPlayAlongDrum;
}

BOOL CAppMidiDevices::CheckDeviceChannelsForTest(QV::CMidiDevice* pDevice) {
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    // A null channel table, from a missing configuration or an unknown device, counts as no
    // channel enabled and brings up the same message.
    const BOOL* pChannels = pConfig != nullptr ? pConfig->GetDeviceChannels(pDevice) : nullptr;
    bool bAny = false;
    for (int i = 0; pChannels != nullptr && i < 16; ++i) {
        bAny = bAny || pChannels[i] != FALSE;
    }
    if (!bAny) {
        GetUserMessages().MessageBox(kNoTestChannelsMessage, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

// The switch is frozen during playback: a request made while playing is dropped, not kept for
// later.
void CAppMidiDevices::OnIgnoreRepeats() {
    if (!IsPlaybackActive()) {
        m_bIgnoreRepeats = m_bIgnoreRepeats ? FALSE : TRUE;
    }
}

// Changes the live state through SetPitchToCommandEnabled, not by writing the flag, so that a held
// trigger is cleared too, then stores the same value in the settings.
void CAppMidiDevices::OnTogglePitchToCommand() {
    CPitchToCommandState& state = GetPitchToCommand();
    const int bOn = state.bEnabled.load() != 0 ? 0 : 1;
    SetPitchToCommandEnabled(bOn);
    GetShellSettings().SetEnablePitchToCommand(bOn);
}
