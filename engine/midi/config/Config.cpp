/*
 * Implements one named configuration, which joins ports to devices through connections and holds
 * the default output, metronome and play-along echo settings, and the list of such configurations.
 * A configuration owns its connections but only points to ports and devices. Activate ties the
 * manager's devices to this configuration's connections, OpenPorts opens the ports and hands their
 * output handles to the devices, PrepareForPlayback activates again and sets up the echo sound,
 * and ClosePorts takes the handles back. Most lookups by device go through the connection list.
 */
#include "engine/midi/config/Config.h"

#include "engine/midi/config/ConfigManager.h"
#include "platform/midi/MidiPorts.h"

#include <mutex>

namespace QV {

// Objects are written with schema 513. The versionable flag lets older ones be read as well, which
// the schema test in CMidiDeviceConfig::Serialize depends on.
IMPLEMENT_SERIAL(CMidiDeviceConfig, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListMidiDeviceConfig, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

namespace {

// Guards the port name below. The getter returns a copy made under the lock, so no caller holds a
// reference to a string that another thread may replace.
std::mutex g_defaultPortMutex;
std::string g_defaultPortName;

// The echo sound's bank and program on its channel, by the device's bank-select mode.
void SendEchoBankAndProgram(CMidiDevice* pDevice, HMIDIOUT__* hOut, int nChannel, int nBank,
                            int nProgram) {
    // Data bytes are cut to seven bits, because a byte with its top bit set would be read as a
    // status byte.
    auto send = [&](int status, int d1, int d2) {
        midiOutShortMsg(
            hOut, static_cast<DWORD>((status & 0xFF) | ((d1 & 0x7F) << 8) | ((d2 & 0x7F) << 16)));
    };
    switch (pDevice->m_nBankSelectMode) {
    // Splits a 14-bit bank over the two bank-select controllers, high part first: bank 1000 sends
    // 7 on controller 0 and 104 on controller 32.
    case CMidiDevice::kBankNormal:
        send(0xB0 + nChannel, 0, nBank >> 7);
        send(0xB0 + nChannel, 32, nBank & 127);
        break;
    case CMidiDevice::kBankController0:
        send(0xB0 + nChannel, 0, nBank & 127);
        break;
    case CMidiDevice::kBankController32:
        send(0xB0 + nChannel, 32, nBank & 127);
        break;
    // Here the bank is itself chosen by a program change from 100 to 127: bank 105 sends 105,
    // while bank 3 is out of range and sends 100. The sound's own program change follows below.
    case CMidiDevice::kBankProgram:
        send(0xC0 + nChannel, nBank >= 100 && nBank <= 127 ? nBank : 100, 0);
        break;
    default:
        break;
    }
    // Has to follow the bank messages: a bank select takes effect with the next program change.
    send(0xC0 + nChannel, nProgram, 0);
    pDevice->SetLastBankSent(nBank, nChannel);
}

} // namespace

void SetDefaultMidiOutputPortName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_defaultPortMutex);
    g_defaultPortName = name;
}

std::string GetDefaultMidiOutputPortName() {
    std::lock_guard<std::mutex> lock(g_defaultPortMutex);
    return g_defaultPortName;
}

CMidiDeviceConfig::CMidiDeviceConfig() = default;

// The configuration enters the list by itself, so pList must not be null. The connection list has
// to exist before the calls that follow, since both walk it. Activate points the manager's devices
// at this configuration's connections, so even creating one displaces those of the configuration
// in use until that one is activated again.
CMidiDeviceConfig::CMidiDeviceConfig(CListMidiDeviceConfig* pList, const std::string& name,
                                     BOOL bConnectDevices)
    : CMidiConfigNode(pList), m_strName(name) {
    pList->AddTail(this);
    m_pConnections = new CListMidiDeviceConnection(this);
    if (bConnectDevices) {
        AddUnassignedConnections();
    }
    Activate();
}

CMidiDeviceConfig::~CMidiDeviceConfig() {
    LeaveOwnerList<CListMidiDeviceConfig>(this);
    // Only the connections belong to the configuration; the ports and devices they name are left
    // alone.
    DeleteOwned(m_pConnections);
}

void CMidiDeviceConfig::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        // The order and widths written here are the file format. Channels, bank, program and
        // length take 16 bits and flags one byte, and the reading half below must follow step by
        // step.
        ar << m_strName;
        ar.WriteObject(m_pConnections);
        ar.WriteObject(m_pDefaultOutput);
        ar.WriteObject(m_pMetronomeDevice);
        ar << static_cast<std::int16_t>(m_nMetronomeChannel);
        ar << m_nDownBeatPitch << m_nDownBeatLoudness << m_nPrimaryBeatPitch
           << m_nPrimaryBeatLoudness << m_nSecondaryBeatPitch << m_nSecondaryBeatLoudness;
        ar << static_cast<std::int16_t>(m_nMetronomeLength)
           << static_cast<BYTE>(m_bMetronomeUsesBeep);
        ar.WriteObject(m_pEchoDevice);
        ar << static_cast<std::int16_t>(m_nEchoChannel) << static_cast<std::int16_t>(m_nEchoBank)
           << static_cast<std::int16_t>(m_nEchoProgram) << static_cast<BYTE>(m_bEchoDrum);
        return;
    }
    // Asked for once and before any nested object is read, because the archive's schema value
    // belongs to the object now being loaded.
    const UINT nSchema = ar.GetObjectSchema();
    ar >> m_strName;
    if (nSchema < 498) {
        // Older files kept two port lists here; their ports live on in the manager's list.
        for (int i = 0; i < 2; ++i) {
            CListWindowsMidiPort* pOld = nullptr;
            ar >> pOld;
            if (pOld != nullptr && pOld->GetOwner() != this) {
                // Only a list of this record's own can be dropped here.
                throw CArchiveException(CArchiveException::genericException,
                                        "a configuration names a port list it does not hold");
            }
            if (pOld != nullptr) {
                // The ports are released from this list and the list is emptied before it is
                // deleted, so that deleting it does not take along ports that are still in use
                // elsewhere.
                for (CWindowsMidiPort* pPort : *pOld) {
                    if (pPort != nullptr && pPort->GetOwner() == pOld) {
                        pPort->ReplaceOwner(nullptr);
                    }
                }
                pOld->RemoveAllElements();
                delete pOld;
            }
        }
    }
    ar >> m_pConnections >> m_pDefaultOutput >> m_pMetronomeDevice;
    std::int16_t n16 = 0;
    ar >> n16;
    m_nMetronomeChannel = n16;
    ar >> m_nDownBeatPitch >> m_nDownBeatLoudness >> m_nPrimaryBeatPitch >>
        m_nPrimaryBeatLoudness >> m_nSecondaryBeatPitch >> m_nSecondaryBeatLoudness;
    ar >> n16;
    m_nMetronomeLength = n16;
    BYTE b = 0;
    ar >> b;
    m_bMetronomeUsesBeep = b;
    ar >> m_pEchoDevice;
    ar >> n16;
    m_nEchoChannel = n16;
    ar >> n16;
    m_nEchoBank = n16;
    ar >> n16;
    m_nEchoProgram = n16;
    ar >> b;
    m_bEchoDrum = b;
}

void CMidiDeviceConfig::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback, "  Config:" + m_strName);
    ReportConfigLine(context, pCallback, "    Connections between ports and devices");
    m_pConnections->Report(context, pCallback);
    ReportConfigLine(context, pCallback,
                     "    Default MIDI output device = " +
                         (m_pDefaultOutput != nullptr ? m_pDefaultOutput->m_strName : "NULL"));
    ReportConfigLine(context, pCallback,
                     "    Play-along echo device = " +
                         (m_pEchoDevice != nullptr ? m_pEchoDevice->m_strName : "NULL") +
                         ", channel = " + ConfigIntText(m_nEchoChannel) +
                         ", bank = " + ConfigIntText(m_nEchoBank) + ", program = " +
                         ConfigIntText(m_nEchoProgram) + ", drum = " + ConfigIntText(m_bEchoDrum));
    ReportConfigLine(context, pCallback, " ");
}

CMidiConfigNode* CMidiDeviceConfig::HitTest(POINT pt, CMidiDeviceConfig* pConfig) {
    return m_pConnections->HitTest(pt, pConfig);
}

void CMidiDeviceConfig::Deselect(BOOL bClearRect) {
    SetModified();
    m_nSelected = 0;
    m_pConnections->Deselect(bClearRect);
}

void CMidiDeviceConfig::SetName(const std::string& name) {
    SetModified();
    m_strName = name;
}

// Gives each external device that has neither an output nor an input connection here one without a
// port. Such an entry keeps the device listed as unassigned, and it is why loops over the
// connections must expect a null m_pPort.
void CMidiDeviceConfig::AddUnassignedConnections() {
    SetModified();
    CMidiDeviceConfigManager* pManager = GetConfigManager();
    if (pManager == nullptr) {
        return;
    }
    for (CMidiDevice* pDevice : *pManager->m_pDevices) {
        if (pDevice->m_bExternal && m_pConnections->FindByDevice(pDevice) == nullptr &&
            m_pConnections->FindInputByDevice(pDevice) == nullptr) {
            m_pConnections->AddConnection(nullptr, pDevice);
        }
    }
}

void CMidiDeviceConfig::Activate() {
    SetModified();
    if (CMidiDeviceConfigManager* pManager = GetConfigManager()) {
        // All devices of the manager are cleared first, including those this configuration does
        // not connect; otherwise they would keep pointing at a connection of the configuration
        // active before.
        for (CMidiDevice* pDevice : *pManager->m_pDevices) {
            pDevice->m_pOutputConnection = nullptr;
            pDevice->ResetChannelTable();
            pDevice->ResetLastBankSent();
        }
    }
    // When a device has several connections, the last one in the list wins. The port is not looked
    // at, so a connection without one is taken as well.
    for (CMidiDeviceConnection* p : *m_pConnections) {
        if (p->m_pDevice != nullptr) {
            p->m_pDevice->m_pOutputConnection = p;
        }
    }
}

// Can be called again while ports are open: the tests for a null handle skip those. With
// bInputsToo FALSE only outputs are opened.
void CMidiDeviceConfig::OpenPorts(BOOL bInputsToo, CMidiSystem* pSystem, DWORD_PTR dwInstance) {
    for (CMidiDeviceConnection* p : *m_pConnections) {
        CWindowsMidiPort* pPort = p->m_pPort;
        if (pPort == nullptr) {
            continue;
        }
        BOOL bReport = FALSE;
        // Both flags count: the port must offer the direction and the connection must use it. The
        // same holds for the input below.
        if (pPort->m_bOutput && p->m_bOutput && pPort->m_hOutput == nullptr) {
            pPort->Open(pSystem, dwInstance, FALSE, TRUE, TRUE, bReport);
        }
        if (bInputsToo && pPort->m_bInput && p->m_bInput && pPort->m_hInput == nullptr) {
            pPort->Open(pSystem, dwInstance, TRUE, FALSE, FALSE, bReport);
        }
        CMidiDevice* pDevice = p->m_pDevice;
        // Runs also when the port was open already, so a second device on the same port gets the
        // handle too. Only the output handle is handed over here; GetInputHandleOfDevice stores
        // the input handle when it is asked for.
        if (pDevice != nullptr && pPort->m_hOutput != nullptr && p->m_bOutput) {
            pDevice->m_hOutput = pPort->m_hOutput;
            // A port that selects sounds itself follows the device; an internal port's
            // latency is the device's delay.
            pDevice->ApplyToOutputPort();
            if (!pDevice->m_bExternal) {
                const int nLatency = static_cast<int>(MidiOutGetLatency(pPort->m_hOutput));
                // Compared first, so a device whose delay already equals the latency is not
                // changed.
                if (nLatency != pDevice->m_nHardwareDelay) {
                    pDevice->SetHardwareDelay(nLatency);
                }
            }
        }
    }
}

void CMidiDeviceConfig::ClosePorts() {
    for (CMidiDeviceConnection* p : *m_pConnections) {
        if (p->m_pDevice != nullptr && p->m_pPort != nullptr) {
            // A handle is cleared only if it is this port's, so a device that plays through
            // another connection's port keeps its handle. This has to come before ClosePort, while
            // the port's handles can still be compared.
            if (p->m_pDevice->m_hOutput == p->m_pPort->m_hOutput) {
                p->m_pDevice->m_hOutput = nullptr;
            }
            if (p->m_pDevice->m_hInput == p->m_pPort->m_hInput) {
                p->m_pDevice->m_hInput = nullptr;
            }
        }
        p->ClosePort();
    }
}

BOOL CMidiDeviceConfig::PrepareForPlayback(BOOL bSkipEcho, int) {
    // Resets the devices' channel tables and last sent banks, so it must run before the echo
    // channel is reserved and its bank sent below. It runs even when the echo is skipped.
    Activate();
    if (bSkipEcho || m_pEchoDevice == nullptr) {
        return TRUE;
    }
    // Channels run from 0 to 15, and 16 asks for one to be picked. The pick replaces the 16, so
    // later calls use that channel without a new search. For a drum echo on a device whose only
    // drum channel is 9, the result is 9 if that channel is free and enabled.
    if (m_nEchoChannel == 16) {
        // A free channel enabled on the device's output connection whose drum flag matches.
        const BOOL* pEnabled = GetDeviceChannels(m_pEchoDevice);
        CSingleLock lock(&m_pEchoDevice->m_lock);
        for (int c = 0; c < 16; ++c) {
            // A device without an output connection has no channel flags, and then every channel
            // counts as enabled. The drum flags are BOOL integers, so both are reduced to true or
            // false before they are compared; 1 and 2 would otherwise differ.
            if ((pEnabled == nullptr || pEnabled[c]) &&
                m_pEchoDevice->m_nChannelStates[c] == CMidiDevice::kChannelFree &&
                (m_pEchoDevice->m_bDrumChannels[c] != FALSE) == (m_bEchoDrum != FALSE)) {
                m_nEchoChannel = c;
                break;
            }
        }
    }
    // Still 16 when the search found no channel. Playback then goes on without an echo sound, and
    // nothing is reserved or sent.
    if (m_nEchoChannel < 0 || m_nEchoChannel > 15) {
        return TRUE;
    }
    // The channel is reserved even when the device has no open port; only the messages below need
    // the handle.
    m_pEchoDevice->SetChannelState(m_nEchoChannel, CMidiDevice::kChannelReserved, nullptr);
    if (HMIDIOUT__* hOut = GetPortOfDevice(m_pEchoDevice)) {
        SendEchoBankAndProgram(m_pEchoDevice, hOut, m_nEchoChannel, m_nEchoBank, m_nEchoProgram);
    }
    return TRUE;
}

void CMidiDeviceConfig::SetDefaultOutputDevice(CMidiDevice* pDevice) {
    SetModified();
    CMidiDevice* pOld = m_pDefaultOutput;
    m_pDefaultOutput = pDevice;
    // The metronome follows the default output while it has no device or shares the old one. With
    // A for both, choosing B moves both to B; a metronome set to C stays on C.
    if (m_pMetronomeDevice == nullptr || m_pMetronomeDevice == pOld) {
        m_pMetronomeDevice = pDevice;
    }
}

// Tries the stored device, then the one on the port with the default name, then
// ChooseDefaultDevice, and keeps what it finds. If all fail the member stays null and the next
// call tries again. A missing metronome device is filled in on the way, so this getter can change
// the configuration.
CMidiDevice* CMidiDeviceConfig::GetDefaultOutputDevice() {
    if (m_pDefaultOutput == nullptr) {
        std::string name = GetDefaultMidiOutputPortName();
        if (!name.empty()) {
            // Only the local copy is rewritten before it is compared with the port names; the
            // shared default name stays as it was set.
            ReplaceBracketsWithParentheses(name);
            m_pDefaultOutput = FindDeviceByPortName(name);
        }
        if (m_pDefaultOutput == nullptr) {
            m_pDefaultOutput = ChooseDefaultDevice(nullptr);
        }
    }
    if (m_pMetronomeDevice == nullptr) {
        ResetMetronome(m_pDefaultOutput);
    }
    return m_pDefaultOutput;
}

CMidiDevice* CMidiDeviceConfig::ChooseDefaultDevice(const CMidiDevice* pExcluded) {
    CMidiDevice* pExternal = nullptr;
    for (CMidiDeviceConnection* p : *m_pConnections) {
        CMidiDevice* pDevice = p->m_pDevice;
        if (!p->CarriesOutput() || pDevice == nullptr || pDevice == pExcluded ||
            GetPortOfDevice(pDevice) == nullptr) {
            continue;
        }
        if (!pDevice->m_bExternal) {
            return pDevice;
        }
        if (pExternal == nullptr) {
            pExternal = pDevice;
        }
    }
    return pExternal;
}

// Takes the pitches first and then the loudness values, each in the order down beat, primary,
// secondary. Pitches and loudness are cut to a byte.
void CMidiDeviceConfig::SetMetronomeSettings(CMidiDevice* pDevice, int nChannel, int nDownPitch,
                                             int nPrimaryPitch, int nSecondaryPitch,
                                             int nDownLoudness, int nPrimaryLoudness,
                                             int nSecondaryLoudness, int nLength) {
    SetModified();
    m_pMetronomeDevice = pDevice;
    m_nMetronomeChannel = nChannel;
    m_nDownBeatPitch = static_cast<BYTE>(nDownPitch);
    m_nPrimaryBeatPitch = static_cast<BYTE>(nPrimaryPitch);
    m_nSecondaryBeatPitch = static_cast<BYTE>(nSecondaryPitch);
    m_nDownBeatLoudness = static_cast<BYTE>(nDownLoudness);
    m_nPrimaryBeatLoudness = static_cast<BYTE>(nPrimaryLoudness);
    m_nSecondaryBeatLoudness = static_cast<BYTE>(nSecondaryLoudness);
    m_nMetronomeLength = nLength;
}

void CMidiDeviceConfig::SetMetronomeUsesBeep(BOOL b) {
    SetModified();
    m_bMetronomeUsesBeep = b;
}

void CMidiDeviceConfig::ResetMetronome(CMidiDevice* pDevice) {
    SetModified();
    // Channel 9 is the General MIDI percussion channel counted from zero. The pitches are 76, 37
    // and 44, the loudness values 108, 76 and 76, and the length 10. The beep flag is not touched,
    // so callers that want the beep set it separately.
    SetMetronomeSettings(pDevice, 9, 76, 37, 44, 108, 76, 76, 10);
}

BOOL CMidiDeviceConfig::HasMetronomeOutput() const {
    return m_pMetronomeDevice != nullptr && m_pMetronomeDevice->m_bOutput;
}

void CMidiDeviceConfig::SetPlayAlongSound(CMidiDevice* pDevice, int nChannel, int nBank,
                                          int nProgram, BOOL bDrum) {
    SetModified();
    // The old channel is freed before the new one is reserved: with the same device and channel
    // the other order would free the new reservation. The members change only afterwards, because
    // freeing needs the old channel.
    if (m_pEchoDevice != nullptr) {
        m_pEchoDevice->SetChannelState(m_nEchoChannel, CMidiDevice::kChannelFree, nullptr);
    }
    if (pDevice != nullptr) {
        pDevice->SetChannelState(nChannel, CMidiDevice::kChannelReserved, nullptr);
    }
    m_pEchoDevice = pDevice;
    m_nEchoChannel = nChannel;
    m_nEchoBank = nBank;
    m_nEchoProgram = nProgram;
    m_bEchoDrum = bDrum;
}

void CMidiDeviceConfig::ClearPlayAlongSound() {
    SetModified();
    // Frees the channel while m_nEchoChannel still names it; the members are cleared after that.
    if (m_pEchoDevice != nullptr) {
        m_pEchoDevice->SetChannelState(m_nEchoChannel, CMidiDevice::kChannelFree, nullptr);
    }
    m_pEchoDevice = nullptr;
    m_nEchoChannel = 0;
    m_nEchoBank = 0;
    m_nEchoProgram = 0;
}

// Answers the handle of the device's output connection and also stores it in the device. A null
// answer is stored too, so a mere query can clear an outdated handle. A null device is looked up
// but receives nothing.
HMIDIOUT__* CMidiDeviceConfig::GetPortOfDevice(CMidiDevice* pDevice) {
    const CMidiDeviceConnection* p = m_pConnections->FindByDevice(pDevice);
    HMIDIOUT__* h = p != nullptr ? p->m_pPort->m_hOutput : nullptr;
    if (pDevice != nullptr) {
        pDevice->m_hOutput = h;
    }
    return h;
}

HMIDIIN__* CMidiDeviceConfig::GetInputHandleOfDevice(CMidiDevice* pDevice) {
    const CMidiDeviceConnection* p = m_pConnections->FindInputByDevice(pDevice);
    HMIDIIN__* h = p != nullptr ? p->m_pPort->m_hInput : nullptr;
    if (pDevice != nullptr) {
        pDevice->m_hInput = h;
    }
    return h;
}

// Prefers the handle the device already has and, unlike GetPortOfDevice, stores nothing. The
// connection's port is consulted only as a fallback, and only if it is an output.
HMIDIOUT__* CMidiDeviceConfig::GetOutputHandleOfDevice(CMidiDevice* pDevice) {
    if (pDevice != nullptr && pDevice->m_hOutput != nullptr) {
        return pDevice->m_hOutput;
    }
    const CMidiDeviceConnection* p = m_pConnections->FindByDevice(pDevice);
    return p != nullptr && p->m_pPort->m_bOutput ? p->m_pPort->m_hOutput : nullptr;
}

CWindowsMidiPort* CMidiDeviceConfig::GetInputPortOfDevice(const CMidiDevice* pDevice) const {
    const CMidiDeviceConnection* p = m_pConnections->FindInputByDevice(pDevice);
    return p != nullptr && p->m_pPort->m_bInput ? p->m_pPort : nullptr;
}

CWindowsMidiPort* CMidiDeviceConfig::GetOutputPortOfDevice(const CMidiDevice* pDevice) const {
    const CMidiDeviceConnection* p = m_pConnections->FindByDevice(pDevice);
    return p != nullptr && p->m_pPort->m_bOutput ? p->m_pPort : nullptr;
}

// Compares the name of the port, not of the device, and answers the device of the first output
// connection that matches exactly.
CMidiDevice* CMidiDeviceConfig::FindDeviceByPortName(const std::string& name) const {
    for (const CMidiDeviceConnection* p : *m_pConnections) {
        if (p->CarriesOutput() && p->m_pPort->m_strName == name) {
            return p->m_pDevice;
        }
    }
    return nullptr;
}

// Points into the connection itself: writing through it changes the connection's channels, and it
// is valid only as long as the connection exists. Null when the device has no output connection.
BOOL* CMidiDeviceConfig::GetDeviceChannels(const CMidiDevice* pDevice) const {
    CMidiDeviceConnection* p = m_pConnections->FindByDevice(pDevice);
    return p != nullptr ? p->m_bChannels : nullptr;
}

int CMidiDeviceConfig::GetFirstChannelOfDevice(const CMidiDevice* pDevice) const {
    if (const BOOL* pChannels = GetDeviceChannels(pDevice)) {
        for (int c = 0; c < 16; ++c) {
            if (pChannels[c]) {
                return c;
            }
        }
    }
    // Zero is also the answer when there is no connection or no enabled channel, so the caller
    // cannot tell these cases from channel 0.
    return 0;
}

BOOL CMidiDeviceConfig::IsPortUsed(const CWindowsMidiPort* pPort, BOOL bInput, BOOL bOutput) const {
    for (const CMidiDeviceConnection* p : *m_pConnections) {
        if (p->m_pPort != pPort) {
            continue;
        }
        // A direction counts only if it is asked for, offered by the port and used by the
        // connection. A port connected for output alone is unused when only bInput is set.
        if ((bInput && pPort->m_bInput && p->m_bInput) ||
            (bOutput && pPort->m_bOutput && p->m_bOutput)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CMidiDeviceConfig::AddPortToConfig(CWindowsMidiPort* pPort, BOOL bConnectInternal) {
    SetModified();
    // External ports are not connected here, since the port does not tell which device hangs on
    // it; nor is any port while bConnectInternal is FALSE. Such calls only mark the configuration
    // as modified.
    if (!bConnectInternal || pPort->m_bExternal) {
        return;
    }
    CMidiDevice* pDevice = pPort->GetDevice();
    if (pDevice == nullptr) {
        return;
    }
    if (pPort->WantsGeneralMidiBank()) {
        pDevice->AddGeneralMidiBank();
    }
    // Keeps a second call for the same port from adding a second connection.
    if (m_pConnections->FindByDevice(pDevice) == nullptr) {
        m_pConnections->AddConnection(pPort, pDevice);
    }
}

void CMidiDeviceConfig::RemovePortFromConfig(CWindowsMidiPort* pPort) {
    SetModified();
    // Collected first, because removing a connection while walking the list would disturb the
    // loop.
    std::vector<CMidiDeviceConnection*> mine;
    for (CMidiDeviceConnection* p : *m_pConnections) {
        if (p->m_pPort == pPort) {
            mine.push_back(p);
        }
    }
    for (CMidiDeviceConnection* p : mine) {
        // A port that is present keeps its connection, with all directions switched off; the
        // connection of an undetected port is removed altogether.
        if (pPort->m_bDetected) {
            p->SetDirections(FALSE, FALSE, FALSE);
        } else {
            m_pConnections->RemoveConnection(p);
        }
    }
}

void CMidiDeviceConfig::UnassignDevice(CMidiDeviceConnection* pConnection) {
    CMidiDevice* pDevice = pConnection->m_pDevice;
    // Internal devices stay connected to their ports, and a connection from another configuration
    // is refused.
    if (pDevice == nullptr || !pDevice->m_bExternal || !m_pConnections->Contains(pConnection)) {
        return;
    }
    m_pConnections->RemoveConnection(pConnection);
    // With its last connection gone, an external device gets one without a port, so that it stays
    // in the configuration. If it has others, no such entry is added.
    if (!m_pConnections->HasDevice(pDevice)) {
        m_pConnections->AddConnection(nullptr, pDevice);
    }
    // A metronome that used this device falls back to the default output with the standard
    // settings and is switched to the beep.
    if (m_pMetronomeDevice == pDevice) {
        ResetMetronome(GetDefaultOutputDevice());
        SetMetronomeUsesBeep(TRUE);
    }
}

void CMidiDeviceConfig::RemoveDeviceFromConfig(CMidiDevice* pDevice) {
    if (pDevice == nullptr || !pDevice->m_bExternal) {
        return;
    }
    std::vector<CMidiDeviceConnection*> mine;
    for (CMidiDeviceConnection* p : *m_pConnections) {
        if (p->m_pDevice == pDevice) {
            mine.push_back(p);
        }
    }
    for (CMidiDeviceConnection* p : mine) {
        m_pConnections->RemoveConnection(p);
    }
    // All connections of the device are gone by now, so the one without a port can be added
    // unchecked; UnassignDevice, which removes a single connection, has to test first.
    m_pConnections->AddConnection(nullptr, pDevice);
    if (m_pMetronomeDevice == pDevice) {
        ResetMetronome(GetDefaultOutputDevice());
        SetMetronomeUsesBeep(TRUE);
    }
}

CMidiDeviceConfig* CMidiDeviceConfig::CopyConfiguration(const std::string& name) {
    SetModified();
    // The copy joins the same list, so this configuration must be in one. FALSE keeps the
    // constructor from adding unassigned devices, whose entries are copied below and would
    // otherwise appear twice.
    auto* pCopy = new CMidiDeviceConfig(static_cast<CListMidiDeviceConfig*>(m_pOwner), name, FALSE);
    pCopy->m_pController = m_pController;
    for (const CMidiDeviceConnection* p : *m_pConnections) {
        // Entries without a port are copied, and so are those whose port is detected; connections
        // to absent ports are left out.
        if (p->m_pPort == nullptr || p->m_pPort->m_bDetected) {
            new CMidiDeviceConnection(*p, pCopy->m_pConnections);
        }
    }
    return pCopy;
}

void CMidiDeviceConfig::DeleteAndUseTemporary() {
    SetModified();
    CMidiDeviceConfigManager* pManager = GetConfigManager();
    if (pManager == nullptr) {
        delete this;
        return;
    }
    // Cleared before the delete, so that the manager does not keep a pointer to this object. From
    // the delete on, only local variables may be used; that is why the manager was fetched first.
    pManager->m_pCurrentConfig = nullptr;
    delete this;
    CMidiDeviceConfig* pTemporary =
        pManager->AddConfiguration(CMidiDeviceConfigManager::kTemporaryName, TRUE, FALSE);
    CMidiDeviceConfig* pChosen = pManager->ChooseConfiguration(pTemporary, nullptr, FALSE);
    // The temporary configuration serves only as the argument of the choice. It leaves the list
    // here, before the list's head is taken as a fallback, so the fallback cannot pick it. If no
    // configuration is left, SetCurrentConfig receives null.
    delete pTemporary;
    if (pChosen == nullptr && !pManager->m_pConfigs->IsEmpty()) {
        pChosen = pManager->m_pConfigs->GetHead();
    }
    pManager->SetCurrentConfig(pChosen);
}

// Counts connections with ports, so a port with two connections counts twice. With ports A and B
// here and B, C and D in the other, nMissingFromOther is 1 and nMissingFromThis is 2. Without
// another configuration each connected port is missing from it. nSpare is set to 0 and not
// counted.
void CMidiDeviceConfig::CompareWith(const CMidiDeviceConfig* pOther, int& nNotDetected,
                                    int& nMissingFromOther, int& nMissingFromThis, int& nSpare,
                                    BOOL bInner) const {
    nNotDetected = 0;
    nMissingFromOther = 0;
    nMissingFromThis = 0;
    nSpare = 0;
    for (const CMidiDeviceConnection* p : *m_pConnections) {
        if (p->m_pPort == nullptr) {
            continue;
        }
        if (!p->m_pPort->m_bDetected) {
            ++nNotDetected;
        }
        bool bUsed = false;
        if (pOther != nullptr) {
            for (const CMidiDeviceConnection* q : *pOther->m_pConnections) {
                bUsed = bUsed || q->m_pPort == p->m_pPort;
            }
        }
        if (!bUsed) {
            ++nMissingFromOther;
        }
    }
    if (!bInner && pOther != nullptr) {
        int nOtherNotDetected = 0;
        int nOtherMissingFromThis = 0;
        int nOtherSpare = 0;
        // The other side counts with the roles swapped, so what it reports as missing from its
        // counterpart is what is missing here. TRUE stops it from calling back, which would
        // recurse without end.
        pOther->CompareWith(this, nOtherNotDetected, nMissingFromThis, nOtherMissingFromThis,
                            nOtherSpare, TRUE);
    }
}

void CMidiDeviceConfig::ResetActivity() {
    for (CMidiDeviceConnection* p : *m_pConnections) {
        p->ResetActivity();
    }
}

CListMidiDeviceConfig::~CListMidiDeviceConfig() {
    DeleteAllElements();
}

void CListMidiDeviceConfig::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    SerializeElements(ar);
}

CMidiConfigNode* CListMidiDeviceConfig::HitTest(POINT pt, CMidiDeviceConfig* pConfig) {
    for (CMidiDeviceConfig* p : *this) {
        // The first configuration in list order that reports a hit wins, and the rest are not
        // asked.
        if (CMidiConfigNode* pHit = p->HitTest(pt, pConfig)) {
            return pHit;
        }
    }
    return nullptr;
}

void CListMidiDeviceConfig::Deselect(BOOL bClearRect) {
    SetModified();
    m_nSelected = 0;
    for (CMidiDeviceConfig* p : *this) {
        p->Deselect(bClearRect);
    }
}

void CListMidiDeviceConfig::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback, "MIDI Device Configurations");
    if (IsEmpty()) {
        ReportConfigLine(context, pCallback, "          none");
        return;
    }
    for (const CMidiDeviceConfig* p : *this) {
        p->Report(context, pCallback);
    }
}

} // namespace QV
