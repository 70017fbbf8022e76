// Helpers of the MIDI setup's window tests: the offscreen application, messages that are
// recorded and answered, and a MIDI system over a configuration of the test's own ("Home":
// the built-in synthesizer on its port, an external keyboard on a USB interface; "Studio"
// too, empty).
#pragma once

#include "app/shell/services/ShellContext.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

inline QApplication& MidiSetupTestApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_midisetup";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return *static_cast<QApplication*>(QApplication::instance());
}

// Records the messages and answers each with the reply set (the status texts too).
class CRecordedMessages : public CUserMessages {
public:
    CRecordedMessages() { m_pPrevious = SetUserMessages(this); }
    ~CRecordedMessages() override { SetUserMessages(m_pPrevious); }
    int MessageBox(const std::string& text, UINT) override {
        shown.push_back(text);
        return reply;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }

    std::vector<std::string> shown;
    std::vector<std::string> status;
    int reply = IDYES;

private:
    CUserMessages* m_pPrevious = nullptr;
};

class CMidiSetupSystem {
public:
    // bWithController: the system has a record and playback controller too (made first: it
    // loads a configuration manager of its own, which the test's then replaces).
    explicit CMidiSetupSystem(bool bWithController = false) {
        MidiSetupTestApp();
        system = QV::CreateMidiSystem();
        if (bWithController)
            system->CreateRecordPlayback(std::string(), FALSE, nullptr, nullptr, nullptr, nullptr);
        manager = new QV::CMidiDeviceConfigManager;
        manager->Init(TRUE);
        config = new QV::CMidiDeviceConfig(manager->m_pConfigs, "Home", FALSE);
        new QV::CMidiDeviceConfig(manager->m_pConfigs, "Studio", FALSE);
        synthPort = AddPort(kSoftSynthPortName, FALSE, TRUE, FALSE);
        synthPort->m_hOutput = reinterpret_cast<HMIDIOUT__*>(0x51);
        keysPort = AddPort("USB MIDI", TRUE, TRUE, TRUE);
        keysPort->m_hInput = reinterpret_cast<HMIDIIN__*>(0x61);
        keysPort->m_hOutput = reinterpret_cast<HMIDIOUT__*>(0x62);
        synth = new QV::CMidiDevice(manager->m_pDevices, kSoftSynthPortName, TRUE, nullptr);
        synth->m_bOutput = TRUE;
        synth->m_bExternal = FALSE;
        keys = new QV::CMidiDevice(manager->m_pDevices, "Keys", TRUE, nullptr);
        keys->m_bInput = TRUE;
        keys->m_bOutput = TRUE;
        config->GetConnections()->AddConnection(synthPort, synth);
        config->GetConnections()->AddConnection(keysPort, keys);
        config->SetDefaultOutputDevice(keys);
        system->SetConfigManager(manager);
        manager->SetCurrentConfig(config);
    }
    ~CMidiSetupSystem() { QV::DestroyMidiSystem(); }
    CMidiSetupSystem(const CMidiSetupSystem&) = delete;
    CMidiSetupSystem& operator=(const CMidiSetupSystem&) = delete;

    QV::CWindowsMidiPort* AddPort(const std::string& name, BOOL bIn, BOOL bOut, BOOL bExternal) {
        auto* pPort = new QV::CWindowsMidiPort(manager->m_pPorts, name);
        pPort->m_bInput = bIn;
        pPort->m_bOutput = bOut;
        pPort->m_bExternal = bExternal;
        pPort->m_bDetected = TRUE;
        return pPort;
    }

    QV::CMidiSystem* system = nullptr;
    QV::CMidiDeviceConfigManager* manager = nullptr; // the system's
    QV::CMidiDeviceConfig* config = nullptr;
    QV::CWindowsMidiPort* synthPort = nullptr;
    QV::CWindowsMidiPort* keysPort = nullptr;
    QV::CMidiDevice* synth = nullptr;
    QV::CMidiDevice* keys = nullptr;
};
