// A connection of a configuration: one port to one device (no port: an unassigned device),
// with the directions it carries and the 16 output channels playback may use.
#pragma once

#include "engine/midi/config/ConfigNode.h"

namespace QV {

class CListMidiDeviceConnection;
class CMidiDevice;
class CWindowsMidiPort;

class CMidiDeviceConnection : public CDrawMidiConfigNode {
    DECLARE_SERIAL(CMidiDeviceConnection)
public:
    CMidiDeviceConnection() = default;
    CMidiDeviceConnection(CListMidiDeviceConnection* pList, CWindowsMidiPort* pPort,
                          CMidiDevice* pDevice);
    // Port, device and directions copied; every channel enabled.
    CMidiDeviceConnection(const CMidiDeviceConnection& other, CListMidiDeviceConnection* pList);
    ~CMidiDeviceConnection() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    // Input when the flag is set and the port has input; output likewise.
    BOOL GetDirections(BOOL& bInput, BOOL& bOutput) const;
    BOOL CarriesInput() const;
    BOOL CarriesOutput() const;
    void SetInput(BOOL b, BOOL bMarkModified);
    void SetOutput(BOOL b, BOOL bMarkModified);
    void SetDirections(BOOL bInput, BOOL bOutput, BOOL bMarkModified);
    BOOL IsUnassigned() const { return m_pPort == nullptr; }
    void ClosePort();
    // A click on a channel light: toggles the channel when its state equals the state the
    // drag began with (reference) and gives the light's rectangle; a click just beside a
    // light gives its rectangle without a change.
    BOOL ClickChannel(POINT pt, CMidiDeviceConfig* pConfig, const BOOL reference[16], RECT& light);
    void ResetActivity();
    // MIDI activity on the connection's row of the diagram, drawn where the row was drawn
    // last: a note on or off counts on the channel; input lights the record light (red
    // while a note is on), output lights the channel's light while a note sounds on it.
    // A channel outside 0 to 15 is an engine error. See ConfigDiagram.cpp.
    void ShowActivity(CDC* pDC, BOOL bOutput, BOOL bNoteOn, int nChannel, CMidiDeviceConfig* pConfig);

    // The node's row of the configuration's diagram (ConfigDiagram.cpp).
    SIZE Draw(BOOL bDraw, BOOL bShowInOut, CDC* pDC, int nTop, CMidiDeviceConfig* pConfig) override;
    CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig) override;
    void Deselect(BOOL bClearRect) override;
    BOOL IsPort() const override { return FALSE; }

    CWindowsMidiPort* m_pPort = nullptr;
    CMidiDevice* m_pDevice = nullptr;
    BOOL m_bInput = TRUE;
    BOOL m_bOutput = TRUE;
    int m_nInputNotes = 0;
    BOOL m_bChannels[16] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE,
                            TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
    RECT m_recordBox{};
    RECT m_recordLight{};
    RECT m_channelBox{};
    RECT m_channelLights[16]{};
    int m_nChannelNotes[16] = {};

private:
    void Attach();
};

class CListMidiDeviceConnection : public CMidiConfigList<CMidiDeviceConnection> {
    DECLARE_SERIAL(CListMidiDeviceConnection)
public:
    CListMidiDeviceConnection() = default;
    explicit CListMidiDeviceConnection(CMidiConfigNode* pOwner) : CMidiConfigList(pOwner) {}
    ~CListMidiDeviceConnection() override;
    void Serialize(CArchive& ar) override;
    CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig) override;
    void Deselect(BOOL bClearRect) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    CMidiDeviceConnection* FindConnection(const CWindowsMidiPort* pPort, BOOL bInput,
                                          BOOL bOutput) const;
    CMidiDeviceConnection* FindByDevice(const CMidiDevice* pDevice) const;
    CMidiDeviceConnection* FindInputByDevice(const CMidiDevice* pDevice) const;
    BOOL HasDevice(const CMidiDevice* pDevice) const;
    BOOL CoversDevice(const CMidiDevice* pDevice) const;
    CMidiDeviceConnection* AddConnection(CWindowsMidiPort* pPort, CMidiDevice* pDevice);
    void RemoveConnection(CMidiDeviceConnection* pConnection);
    BOOL MoveConnection(CMidiDeviceConnection* pConnection, BOOL bTowardsFront);
};

} // namespace QV
