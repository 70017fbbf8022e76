// A configuration to draw as a diagram: "Studio" with three devices (a stage piano on an
// external interface, the internal synthesizer on its own port, a drum machine without a
// port), a port the configuration does not use, and the text font the window draws with.
#pragma once

#include "engine/midi/config/ConfigManager.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <string>
#include <vector>

class CDiagramSetup {
public:
    CDiagramSetup() {
        manager.Init(TRUE);
        usb = Port("USB MIDI Interface", TRUE, TRUE, TRUE);
        Port("Network Session", TRUE, TRUE, TRUE); // present, but not in the configuration
        synthPort = Port("Quillora Synth", FALSE, TRUE, FALSE);
        piano = Device("Stage Piano", TRUE, TRUE, TRUE);
        synth = Device("Quillora Synth", FALSE, TRUE, FALSE);
        drums = Device("Drum Machine", TRUE, TRUE, FALSE);
        config = new QV::CMidiDeviceConfig(manager.m_pConfigs, "Studio", FALSE);
        pianoRow = config->GetConnections()->AddConnection(usb, piano);
        synthRow = config->GetConnections()->AddConnection(synthPort, synth);
        drumsRow = config->GetConnections()->AddConnection(nullptr, drums);
        pianoRow->m_bChannels[9] = FALSE;
        pianoRow->m_bChannels[15] = FALSE;
        config->SetDefaultOutputDevice(synth);
        manager.m_bModified = FALSE;
        font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                        "Liberation Sans");
    }

    QV::CWindowsMidiPort* Port(const char* name, BOOL bExternal, BOOL bOutput, BOOL bInput) {
        auto* p = new QV::CWindowsMidiPort(manager.m_pPorts, name);
        p->m_bExternal = bExternal;
        p->m_bOutput = bOutput;
        p->m_bInput = bInput;
        p->m_bDetected = TRUE;
        return p;
    }
    QV::CMidiDevice* Device(const char* name, BOOL bExternal, BOOL bOutput, BOOL bInput) {
        auto* p = new QV::CMidiDevice(manager.m_pDevices, name, FALSE, nullptr);
        p->m_bExternal = bExternal;
        p->m_bOutput = bOutput;
        p->m_bInput = bInput;
        return p;
    }

    // Lays the diagram out on the context in the text font (drawing it when asked).
    SIZE LayOut(CDC& dc, BOOL bDraw, BOOL bShowInOut = TRUE) {
        CFont* pOld = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        const SIZE size = config->LayOutDiagram(bDraw, bShowInOut, &dc, rows);
        dc.SelectObject(pOld);
        return size;
    }

    QV::CMidiDeviceConfigManager manager;
    QV::CMidiDeviceConfig* config = nullptr;
    QV::CWindowsMidiPort* usb = nullptr;
    QV::CWindowsMidiPort* synthPort = nullptr;
    QV::CMidiDevice* piano = nullptr;
    QV::CMidiDevice* synth = nullptr;
    QV::CMidiDevice* drums = nullptr;
    QV::CMidiDeviceConnection* pianoRow = nullptr;
    QV::CMidiDeviceConnection* synthRow = nullptr;
    QV::CMidiDeviceConnection* drumsRow = nullptr;
    std::vector<QV::CDrawMidiConfigNode*> rows;
    CFont font;
};
