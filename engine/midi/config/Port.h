// A MIDI port of this machine: the input and output the port layer lists under one name
// are one port. The manager keeps every port it ever detected, marks those present now,
// and classifies each as external (leading to outside hardware) or internal (a
// synthesizer in the computer, which gets a device of the same name automatically).
//
// Names are cleaned (the first "[" becomes "(", the first "]" becomes ")") and compared
// exactly. The port layer has no mapper and no special hardware ids, so on this machine
// the classification rests on the port's technology alone; the rules for the ids and the
// mapper stay for ports named in files written elsewhere.
#pragma once

#include "engine/midi/config/ConfigNode.h"
#include "platform/midi/MidiClock.h"

#include <functional>
#include <string>

struct HMIDIIN__;
struct HMIDIOUT__;

namespace QV {

class CListWindowsMidiPort;
class CMidiDevice;
class CMidiSystem;

// Where the model shows a message to the user (a message box in the application); the
// default writes to standard error. Answers the previous hook.
using ConfigMessageHook = void (*)(const std::string& text);
ConfigMessageHook SetConfigMessageHook(ConfigMessageHook hook);
void ShowConfigMessage(const std::string& text);

// The first "[" becomes "(" and the first "]" becomes ")".
void ReplaceBracketsWithParentheses(std::string& name);

class CWindowsMidiPort : public CDrawMidiConfigNode {
    DECLARE_SERIAL(CWindowsMidiPort)
public:
    // The device ids that mark a synthesizer behind a hardware-port technology.
    static constexpr int kSpecialManufacturer = 24;
    static constexpr int kSpecialProduct = 53;
    static constexpr int kSpecialDelayMs = 600;

    CWindowsMidiPort() = default;
    CWindowsMidiPort(CListWindowsMidiPort* pList, const std::string& name);
    ~CWindowsMidiPort() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    // Opens the output and/or the input (see Port.cpp); bReportErrors is cleared after
    // the first message, so that one pass shows at most one.
    void Open(CMidiSystem* pSystem, DWORD_PTR dwInstance, BOOL bOpenInput, BOOL bOpenOutput,
              BOOL bReopen, BOOL& bReportErrors);
    void Close();
    void SetExternal(BOOL bExternal);
    CMidiDevice* ConnectToConfig(CMidiDeviceConfig* pConfig);
    void RemoveConnections();
    // Whether the port layer lists the name now, and as what.
    BOOL FindWindowsPort(BOOL& bExternal) const;
    void SetDeviceName(const std::string& name);
    CMidiDevice* GetDevice() const;
    BOOL WantsGeneralMidiBank() const { return m_strName.find("GPO") == std::string::npos; }
    void Delete();

    // The node's row of the configuration's diagram (ConfigDiagram.cpp).
    SIZE Draw(BOOL bDraw, BOOL bShowInOut, CDC* pDC, int nTop, CMidiDeviceConfig* pConfig) override;
    CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig) override;
    BOOL IsPort() const override { return TRUE; }

    std::string m_strName;
    BOOL m_bDetected = FALSE;
    BOOL m_bInput = FALSE;
    BOOL m_bOutput = FALSE;
    BOOL m_bExternal = FALSE;
    BOOL m_bNew = TRUE;
    BOOL m_bOwnDevice = FALSE;
    HMIDIIN__* m_hInput = nullptr;
    HMIDIOUT__* m_hOutput = nullptr;
    std::string m_strDeviceName;
};

class CListWindowsMidiPort : public ClistWithMoveUpAndDown<CWindowsMidiPort> {
    DECLARE_SERIAL(CListWindowsMidiPort)
public:
    CListWindowsMidiPort() = default;
    CListWindowsMidiPort(CMidiConfigNode* pOwner, BOOL bOwnsPorts)
        : ClistWithMoveUpAndDown(pOwner), m_bOwnsPorts(bOwnsPorts) {}
    ~CListWindowsMidiPort() override;
    void Serialize(CArchive& ar) override;
    void SetOwner(CMidiConfigNode* pOwner) override { m_pOwner = pOwner; }
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    CWindowsMidiPort* FindByName(const std::string& name) const;
    void MarkAllNotDetected();

    BOOL m_bOwnsPorts = FALSE;
};

} // namespace QV
