// A configuration: one named arrangement of the user's setup (which device plays through
// which port, on which channels, the default output device, the metronome and the
// play-along echo sound). The manager keeps several and chooses one at start-up by
// comparing each with the ports present.
#pragma once

#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "platform/midi/MidiClock.h"

#include <string>
#include <vector>

namespace QV {

class CListMidiDeviceConfig;
class CMidiSystem;
class CRecordPlayback;
class CWindowsMidiPort;

// The port named as the default output where the user's settings name one (empty: none).
// It takes the place of the system's own default-output setting.
void SetDefaultMidiOutputPortName(const std::string& name);
std::string GetDefaultMidiOutputPortName();

class CMidiDeviceConfig : public CMidiConfigNode {
    DECLARE_SERIAL(CMidiDeviceConfig)
public:
    // The diagram's layout values (m_nLayout), in logical units of the drawing context.
    enum DiagramValue {
        kDiagramUnitX,
        kDiagramUnitY,
        kDiagramLeft,
        kDiagramInColumn,
        kDiagramOutColumn,
        kDiagramTypeColumn,
        kDiagramNameColumn,
        kDiagramRecColumn,
        kDiagramRecordBoxWidth,
        kDiagramRecordBoxHeight,
        kDiagramChannelsColumn,
        kDiagramGroupGap,
        kDiagramLightSize,
        kDiagramLightGap,
        kDiagramBoxMargin,
        kDiagramLightTop,
        kDiagramGroupSpace,
        kDiagramChannelBoxWidth,
        kDiagramChannelBoxHeight,
        kDiagramRight,
        kDiagramValueCount
    };

    CMidiDeviceConfig();
    CMidiDeviceConfig(CListMidiDeviceConfig* pList, const std::string& name, BOOL bConnectDevices);
    ~CMidiDeviceConfig() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    CMidiDeviceConfig* GetDeviceConfig() const override {
        return const_cast<CMidiDeviceConfig*>(this);
    }
    CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig) override;
    void Deselect(BOOL bClearRect) override;

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_strName; }
    CListMidiDeviceConnection* GetConnections() const { return m_pConnections; }
    void AddUnassignedConnections();
    void Activate();
    void OpenPorts(BOOL bInputsToo, CMidiSystem* pSystem, DWORD_PTR dwInstance);
    void ClosePorts();
    BOOL PrepareForPlayback(BOOL bSkipEcho, int nIgnored);

    void SetDefaultOutputDevice(CMidiDevice* pDevice);
    // The stored default; else the device of the port the settings name; else the first
    // internal (then external) device with an open output. Virtual: the song calls it.
    virtual CMidiDevice* GetDefaultOutputDevice();
    CMidiDevice* ChooseDefaultDevice(const CMidiDevice* pExcluded);

    void SetMetronomeSettings(CMidiDevice* pDevice, int nChannel, int nDownPitch, int nPrimaryPitch,
                              int nSecondaryPitch, int nDownLoudness, int nPrimaryLoudness,
                              int nSecondaryLoudness, int nLength);
    void SetMetronomeUsesBeep(BOOL b);
    void ResetMetronome(CMidiDevice* pDevice);
    BOOL HasMetronomeOutput() const;
    void SetPlayAlongSound(CMidiDevice* pDevice, int nChannel, int nBank, int nProgram, BOOL bDrum);
    void ClearPlayAlongSound();

    // The output handle of the device's port (also kept in the device). Virtual: the song
    // calls it.
    virtual HMIDIOUT__* GetPortOfDevice(CMidiDevice* pDevice);
    HMIDIIN__* GetInputHandleOfDevice(CMidiDevice* pDevice);
    HMIDIOUT__* GetOutputHandleOfDevice(CMidiDevice* pDevice);
    CWindowsMidiPort* GetInputPortOfDevice(const CMidiDevice* pDevice) const;
    CWindowsMidiPort* GetOutputPortOfDevice(const CMidiDevice* pDevice) const;
    CMidiDevice* FindDeviceByPortName(const std::string& name) const;
    CMidiDevice* FindDeviceByName(const std::string& name) const {
        if (m_pConnections != nullptr) {
            for (const CMidiDeviceConnection* p : *m_pConnections) {
                if (p->m_pDevice != nullptr && p->m_pDevice->m_strName == name) {
                    return p->m_pDevice;
                }
            }
        }
        return nullptr;
    }
    BOOL* GetDeviceChannels(const CMidiDevice* pDevice) const;
    int GetFirstChannelOfDevice(const CMidiDevice* pDevice) const;
    BOOL IsPortUsed(const CWindowsMidiPort* pPort, BOOL bInput, BOOL bOutput) const;
    void AddPortToConfig(CWindowsMidiPort* pPort, BOOL bConnectInternal);
    void RemovePortFromConfig(CWindowsMidiPort* pPort);
    void UnassignDevice(CMidiDeviceConnection* pConnection);
    void RemoveDeviceFromConfig(CMidiDevice* pDevice);
    CMidiDeviceConfig* CopyConfiguration(const std::string& name);
    void DeleteAndUseTemporary();
    void CompareWith(const CMidiDeviceConfig* pOther, int& nNotDetected, int& nMissingFromOther,
                     int& nMissingFromThis, int& nSpare, BOOL bInner) const;
    void ResetActivity();

    // Lays out the configuration's table (and draws it when bDraw is set): the title, the
    // header row, a group of rows per port the configuration uses (the port, then its
    // connections), then the unassigned devices. Fills rows with the ports and connections
    // in row order; answers the table's width and height. See ConfigDiagram.cpp.
    SIZE LayOutDiagram(BOOL bDraw, BOOL bShowInOut, CDC* pDC,
                       std::vector<CDrawMidiConfigNode*>& rows);

    std::string m_strName;
    CRecordPlayback* m_pController = nullptr;
    CListMidiDeviceConnection* m_pConnections = nullptr;
    CMidiDevice* m_pDefaultOutput = nullptr;
    CMidiDevice* m_pMetronomeDevice = nullptr;
    int m_nMetronomeChannel = 9;
    BYTE m_nDownBeatPitch = 76;
    BYTE m_nDownBeatLoudness = 108;
    BYTE m_nPrimaryBeatPitch = 37;
    BYTE m_nPrimaryBeatLoudness = 76;
    BYTE m_nSecondaryBeatPitch = 44;
    BYTE m_nSecondaryBeatLoudness = 76;
    int m_nMetronomeLength = 10;
    BOOL m_bMetronomeUsesBeep = TRUE;
    int m_nLayout[kDiagramValueCount] = {};
    CMidiDevice* m_pEchoDevice = nullptr;
    int m_nEchoChannel = 0;
    int m_nEchoBank = 0;
    int m_nEchoProgram = 0;
    BOOL m_bEchoDrum = FALSE;
};

class CListMidiDeviceConfig : public ClistWithMoveUpAndDown<CMidiDeviceConfig> {
    DECLARE_SERIAL(CListMidiDeviceConfig)
public:
    CListMidiDeviceConfig() = default;
    explicit CListMidiDeviceConfig(CMidiConfigNode* pOwner) : ClistWithMoveUpAndDown(pOwner) {}
    ~CListMidiDeviceConfig() override;
    void Serialize(CArchive& ar) override;
    void SetOwner(CMidiConfigNode* pOwner) override { m_pOwner = pOwner; }
    CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig) override;
    void Deselect(BOOL bClearRect) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;
};

} // namespace QV
