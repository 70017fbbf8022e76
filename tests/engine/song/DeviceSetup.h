// A device configuration built in code for the song's tests: a manager with one
// configuration whose devices play through capture ports.
#pragma once

#include "engine/midi/config/ConfigManager.h"
#include "platform/midi/CaptureMidi.h"

#include <string>

class CTestDeviceSetup {
public:
    CTestDeviceSetup() {
        manager.Init(TRUE);
        config = new QV::CMidiDeviceConfig(manager.m_pConfigs, "Test", FALSE);
    }

    // A device with an output; with bOpenPort it is connected to an open capture port of
    // its name, else it stands unassigned. The first device is the default output.
    QV::CMidiDevice* AddDevice(const std::string& name, bool bOpenPort = true) {
        auto* pDevice = new QV::CMidiDevice(manager.m_pDevices, name, FALSE, nullptr);
        pDevice->m_bOutput = TRUE;
        QV::CWindowsMidiPort* pPort = nullptr;
        if (bOpenPort) {
            capture.AddPort(name, true, false);
            pPort = new QV::CWindowsMidiPort(manager.m_pPorts, name);
            pPort->m_bOutput = TRUE;
            pPort->m_bDetected = TRUE;
            BOOL bReport = FALSE;
            pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        }
        config->GetConnections()->AddConnection(pPort, pDevice);
        if (config->m_pDefaultOutput == nullptr) {
            config->SetDefaultOutputDevice(pDevice);
        }
        return pDevice;
    }

    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    QV::CMidiDeviceConfigManager manager;
    QV::CMidiDeviceConfig* config = nullptr;
};
