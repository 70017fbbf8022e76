/*
 * Opens, closes, classifies and stores the MIDI ports of the machine and ties them to devices and
 * configurations. A port is found by its cleaned name on each open, since its index is not stored.
 * External and internal ports differ in how they get devices: SetExternal drops what the old kind
 * had, then runs ConnectToConfig for each configuration. Open handles belong to the port, are null
 * while closed and are never written to the archive. Messages to the user pass through one
 * replaceable hook.
 */
#include "engine/midi/config/Port.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "platform/midi/MidiPorts.h"

#include <cstdio>

namespace QV {

IMPLEMENT_SERIAL(CWindowsMidiPort, CDrawMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListWindowsMidiPort, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

namespace {

void ShowConfigMessageOnStderr(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Never null, because SetConfigMessageHook puts the standard error writer in place of a null hook;
// ShowConfigMessage can therefore call it unchecked.
ConfigMessageHook g_configMessageHook = ShowConfigMessageOnStderr;

// The message for a device in use (the string table has no texts for it).
std::string PortInUseMessage(const char* direction, const std::string& port) {
    return std::string("Cannot open the MIDI ") + direction + " device " + port +
           ": it is in use by another program. Close that program, or choose another port, "
           "and start " +
           EngineGetApplicationName() + " again.";
}

// The index of the port whose name, cleaned as the configuration stores it, is the given
// one (the port count when none is), with that port's capabilities in caps.
template <typename Caps>
UINT FindPortIndexByCleanName(const std::string& name, UINT (*getCount)(),
                              MMRESULT (*getCaps)(UINT, Caps*), Caps& caps) {
    // The count doubles as the "not found" result, so callers must compare the index with the
    // number of ports before using it. When nothing matches, caps may still hold the data of the
    // last port read.
    const UINT n = getCount();
    for (UINT i = 0; i < n; ++i) {
        if (getCaps(i, &caps) != MMSYSERR_NOERROR) {
            // A port whose capabilities cannot be read is skipped but still takes up its index, so
            // later ports keep the numbers that the open calls expect.
            continue;
        }
        std::string clean = caps.szPname;
        ReplaceBracketsWithParentheses(clean);
        if (clean == name) {
            return i;
        }
    }
    return n;
}

} // namespace

ConfigMessageHook SetConfigMessageHook(ConfigMessageHook hook) {
    ConfigMessageHook previous = g_configMessageHook;
    g_configMessageHook = hook != nullptr ? hook : ShowConfigMessageOnStderr;
    return previous;
}

void ShowConfigMessage(const std::string& text) {
    g_configMessageHook(text);
}

// Only one bracket of each sort changes, each looked up on its own: "A [1] [2]" becomes "A (1)
// [2]". A name without brackets stays as it is.
void ReplaceBracketsWithParentheses(std::string& name) {
    const size_t open = name.find('[');
    if (open != std::string::npos) {
        name[open] = '(';
    }
    const size_t close = name.find(']');
    if (close != std::string::npos) {
        name[close] = ')';
    }
}

// pList must not be null. The name is stored as given, so it has to be cleaned already: a port
// kept as "Synth [A]" would never match, since lookups compare with "Synth (A)".
CWindowsMidiPort::CWindowsMidiPort(CListWindowsMidiPort* pList, const std::string& name)
    : CDrawMidiConfigNode(pList), m_strName(name) {
    pList->AddTail(this);
    SetModified();
}

CWindowsMidiPort::~CWindowsMidiPort() {
    LeaveOwnerList<CListWindowsMidiPort>(this);
    Close();
}

void CWindowsMidiPort::Serialize(CArchive& ar) {
    CDrawMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bDetected) << static_cast<BYTE>(m_bInput)
           << static_cast<BYTE>(m_bOutput) << static_cast<BYTE>(m_bExternal)
           << static_cast<BYTE>(m_bNew) << static_cast<BYTE>(m_bOwnDevice);
        ar << m_strName << m_strDeviceName;
    } else {
        // The flags are one byte each and carry no labels, so this order must stay the same as in
        // the storing branch. The handles are not stored; a loaded port starts closed.
        BYTE b[6] = {};
        for (BYTE& v : b) {
            ar >> v;
        }
        m_bDetected = b[0];
        m_bInput = b[1];
        m_bOutput = b[2];
        m_bExternal = b[3];
        m_bNew = b[4];
        m_bOwnDevice = b[5];
        ar >> m_strName >> m_strDeviceName;
    }
}

// A port with both directions is reported as "Out", because the output flag is tested first.
void CWindowsMidiPort::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback,
                     "      Port:" + m_strName + "," + (m_bOutput ? "Out" : "In") + " " +
                         (m_bDetected ? "Detected" : "Not Detected") + " " +
                         (m_bExternal ? "External" : "Internal"));
}

namespace {

// Through the MIDI system when there is one (the handle then gets its wrapper), else
// directly.
void CloseOutputHandle(HMIDIOUT__* h) {
    if (CMidiSystem* pSystem = GetMidiSystem()) {
        pSystem->CloseOutputPort(h);
        return;
    }
    // Reset comes before close: in the Windows MIDI API it silences sounding notes and hands back
    // pending buffers, and a handle with buffers still queued refuses to close.
    midiOutReset(h);
    midiOutClose(h);
}

void CloseInputHandle(HMIDIIN__* h) {
    // Input is stopped on both paths, before the handle goes back to the MIDI system or is reset
    // and closed directly.
    midiInStop(h);
    if (CMidiSystem* pSystem = GetMidiSystem()) {
        pSystem->CloseInputPort(h);
        return;
    }
    midiInReset(h);
    midiInClose(h);
}

} // namespace

// Handles the output first, then the input, each only if it is asked for and the port has that
// direction. Without bReopen an open handle is left alone; with it the handle is closed and opened
// afresh. A port that is not listed now is passed over without a message and its handle stays
// null. A failure of the output does not stop the attempt on the input, but it does silence the
// input's messages.
void CWindowsMidiPort::Open(CMidiSystem* pSystem, DWORD_PTR dwInstance, BOOL bOpenInput,
                            BOOL bOpenOutput, BOOL bReopen, BOOL& bReportErrors) {
    if (bOpenOutput && m_bOutput && (bReopen || m_hOutput == nullptr)) {
        if (m_hOutput != nullptr) {
            CloseOutputHandle(m_hOutput);
            m_hOutput = nullptr;
        }
        MIDIOUTCAPS caps{};
        const UINT index =
            FindPortIndexByCleanName(m_strName, midiOutGetNumDevs, midiOutGetDevCaps, caps);
        // Only meaningful if the index below is in range, because otherwise caps does not belong
        // to this port.
        const bool bMapper = caps.wTechnology == MOD_MAPPER;
        if (index < midiOutGetNumDevs()) {
            const MMRESULT r = pSystem != nullptr ? pSystem->OpenOutputPort(&m_hOutput, index)
                                                  : midiOutOpen(&m_hOutput, index, 0, 0, CALLBACK_NULL);
            if (r != MMSYSERR_NOERROR) {
                // A failed open must leave null here, since other code takes a non-null handle to
                // mean an open port.
                m_hOutput = nullptr;
                // Failures of a mapper, and the codes for a device that is not enabled or a
                // missing driver, are never shown to the user.
                if (bReportErrors && !bMapper && r != MMSYSERR_NOTENABLED &&
                    r != MMSYSERR_NODRIVERCB) {
                    if (r == MMSYSERR_ERROR) {
                        ShowConfigMessage("Cannot open MIDI output device: " + m_strName +
                                          " (MMSYSERR_ERROR 1)");
                    } else if (r == MMSYSERR_ALLOCATED) {
                        ShowConfigMessage(PortInUseMessage("output", m_strName));
                    } else {
                        std::string text;
                        midiOutGetErrorText(r, &text);
                        ShowConfigMessage("Error opening MIDI output device: " + m_strName + ": " +
                                          text + " (midiOutOpen error " + ConfigIntText(r) + ")");
                    }
                }
                // Cleared after any failure, even one that showed no message, so later failures
                // with the same flag stay quiet.
                bReportErrors = FALSE;
            }
        }
    }
    if (bOpenInput && m_bInput && (bReopen || m_hInput == nullptr)) {
        if (m_hInput != nullptr) {
            CloseInputHandle(m_hInput);
            m_hInput = nullptr;
        }
        MIDIINCAPS caps{};
        const UINT index =
            FindPortIndexByCleanName(m_strName, midiInGetNumDevs, midiInGetDevCaps, caps);
        if (index < midiInGetNumDevs()) {
            // With a MIDI system, the input goes to that system's own input procedure and
            // dwInstance is not used. The direct open passes dwInstance but registers no callback.
            const MMRESULT r =
                pSystem != nullptr
                    ? pSystem->OpenInputPort(&m_hInput, index, pSystem->GetInputProc())
                    : midiInOpen(&m_hInput, index, 0, dwInstance, CALLBACK_NULL);
            if (r == MMSYSERR_NOERROR) {
                // An opened input delivers nothing until it is started.
                midiInStart(m_hInput);
            } else {
                m_hInput = nullptr;
                if (bReportErrors && r != MMSYSERR_NOTENABLED && r != MMSYSERR_NODRIVERCB) {
                    if (r == MMSYSERR_ERROR) {
                        ShowConfigMessage("Cannot open MIDI input device: " + m_strName +
                                          " (MMSYSERR_ERROR 1)");
                    } else if (r == MMSYSERR_ALLOCATED) {
                        // The last branch holds back the general error text when the port also has
                        // an output; the two codes tested before it are reported for either kind
                        // of port.
                        ShowConfigMessage(PortInUseMessage("input", m_strName));
                    } else if (!m_bOutput) {
                        std::string text;
                        midiInGetErrorText(r, &text);
                        ShowConfigMessage("Error opening MIDI input device: " + m_strName + ": " +
                                          text + " (midiInOpen error " + ConfigIntText(r) + ")");
                    }
                }
                bReportErrors = FALSE;
            }
        }
    }
}

// The handles are set to null after closing, so a second call, such as the one from the
// destructor, does nothing.
void CWindowsMidiPort::Close() {
    if (m_hInput != nullptr) {
        CloseInputHandle(m_hInput);
        m_hInput = nullptr;
    }
    if (m_hOutput != nullptr) {
        CloseOutputHandle(m_hOutput);
        m_hOutput = nullptr;
    }
}

void CWindowsMidiPort::SetExternal(BOOL bExternal) {
    // Compares truth values rather than raw BOOLs, so that 1 and another nonzero value count as
    // the same state and do not trigger a rebuild.
    if ((bExternal != FALSE) == (m_bExternal != FALSE)) {
        return;
    }
    SetModified();
    CMidiDeviceConfigManager* pManager = GetConfigManager();
    // m_bExternal still holds the old state here. A port that was internal loses the device named
    // in m_strDeviceName; one that was external keeps its devices and loses only its connections.
    if (!m_bExternal) {
        if (pManager != nullptr) {
            if (CMidiDevice* pDevice = pManager->FindDeviceByName(m_strDeviceName)) {
                pDevice->Delete();
            }
        }
    } else {
        RemoveConnections();
    }
    // Must be set before the loop, because ConnectToConfig copies it to the device and uses it to
    // decide whether to store the device name.
    m_bExternal = bExternal;
    if (pManager == nullptr) {
        return;
    }
    for (CMidiDeviceConfig* pConfig : *pManager->m_pConfigs) {
        CMidiDevice* pDevice = ConnectToConfig(pConfig);
        if (!m_bExternal && pDevice != nullptr && WantsGeneralMidiBank()) {
            pDevice->AddGeneralMidiBank();
        }
    }
}

// Finds or creates the device for this port and connects the two in pConfig. The lookup goes from
// the device already tied to the port, to a device with the port's name, to a new one. Returns
// null without a manager or a configuration. Calling it again for the same configuration adds no
// second connection as long as either lookup finds the first.
CMidiDevice* CWindowsMidiPort::ConnectToConfig(CMidiDeviceConfig* pConfig) {
    SetModified();
    CMidiDeviceConfigManager* pManager = GetConfigManager();
    if (pManager == nullptr || pConfig == nullptr) {
        return nullptr;
    }
    CMidiDevice* pDevice = pManager->FindDeviceOfPort(this);
    if (pDevice == nullptr) {
        pDevice = pManager->FindDeviceByName(m_strName);
    }
    if (pDevice == nullptr) {
        pDevice = new CMidiDevice(pManager->m_pDevices, m_strName, TRUE, nullptr);
    }
    pDevice->SetExternal(m_bExternal);
    // Only an internal port remembers its device by name; GetDevice and SetExternal find the
    // device through this string later.
    if (!m_bExternal) {
        m_strDeviceName = pDevice->m_strName;
    }
    // Directions are only switched on, never off, so a device keeps abilities it had before.
    if (m_bInput) {
        pDevice->SetInput(TRUE);
    }
    if (m_bOutput) {
        pDevice->SetOutput(TRUE);
    }
    CListMidiDeviceConnection* pConnections = pConfig->GetConnections();
    if (pConnections->FindByDevice(pDevice) == nullptr &&
        pConnections->FindInputByDevice(pDevice) == nullptr) {
        pConnections->AddConnection(this, pDevice);
    }
    return pDevice;
}

void CWindowsMidiPort::RemoveConnections() {
    SetModified();
    CMidiDeviceConfigManager* pManager = GetConfigManager();
    if (pManager == nullptr) {
        return;
    }
    for (CMidiDeviceConfig* pConfig : *pManager->m_pConfigs) {
        CListMidiDeviceConnection* pConnections = pConfig->GetConnections();
        // The matches are collected first, because removing a connection while walking the same
        // list could invalidate the iterator.
        std::vector<CMidiDeviceConnection*> mine;
        for (CMidiDeviceConnection* p : *pConnections) {
            if (p->m_pPort == this) {
                mine.push_back(p);
            }
        }
        for (CMidiDeviceConnection* p : mine) {
            pConnections->RemoveConnection(p);
        }
    }
}

// Outputs are searched before inputs, so a name found in both is classified by its output. A port
// known only as an input counts as external. When FALSE is returned, bExternal is left untouched.
BOOL CWindowsMidiPort::FindWindowsPort(BOOL& bExternal) const {
    const UINT nOut = midiOutGetNumDevs();
    for (UINT i = 0; i < nOut; ++i) {
        MIDIOUTCAPS caps;
        if (midiOutGetDevCaps(i, &caps) != MMSYSERR_NOERROR || caps.wTechnology == MOD_MAPPER) {
            continue;
        }
        std::string clean = caps.szPname;
        ReplaceBracketsWithParentheses(clean);
        if (clean == m_strName) {
            // Both ids must match to make a hardware port internal: 24 with 53 does, while 24 with
            // another product id stays external.
            bExternal = caps.wTechnology == MOD_MIDIPORT &&
                        !(caps.wMid == kSpecialManufacturer && caps.wPid == kSpecialProduct);
            return TRUE;
        }
    }
    const UINT nIn = midiInGetNumDevs();
    for (UINT i = 0; i < nIn; ++i) {
        MIDIINCAPS caps;
        if (midiInGetDevCaps(i, &caps) != MMSYSERR_NOERROR) {
            continue;
        }
        std::string clean = caps.szPname;
        ReplaceBracketsWithParentheses(clean);
        if (clean == m_strName) {
            bExternal = TRUE;
            return TRUE;
        }
    }
    return FALSE;
}

void CWindowsMidiPort::SetDeviceName(const std::string& name) {
    SetModified();
    m_strDeviceName = name;
}

// The link is a name and not a pointer, so a device that is deleted simply gives null here.
// Renaming a device requires SetDeviceName as well, or the link is lost.
CMidiDevice* CWindowsMidiPort::GetDevice() const {
    const CMidiDeviceConfigManager* pManager = GetConfigManager();
    return pManager != nullptr ? pManager->FindDeviceByName(m_strDeviceName) : nullptr;
}

// The port must have been created with new, and the caller must not touch it afterwards.
void CWindowsMidiPort::Delete() {
    SetModified();
    delete this;
}

CMidiConfigNode* CWindowsMidiPort::HitTest(POINT pt, CMidiDeviceConfig*) {
    return PtInRect(&m_rect, pt) ? this : nullptr;
}

// m_bOwnsPorts decides whether the ports die with the list. A list that only refers to ports owned
// elsewhere must let go of them without deleting them.
CListWindowsMidiPort::~CListWindowsMidiPort() {
    if (m_bOwnsPorts) {
        DeleteAllElements();
    } else {
        RemoveAllElements();
    }
}

void CListWindowsMidiPort::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bOwnsPorts);
    } else {
        // The flag precedes the elements in the archive and is read through a BYTE, the width in
        // which it was written.
        BYTE b = 0;
        ar >> b;
        m_bOwnsPorts = b;
    }
    SerializeElements(ar);
}

void CListWindowsMidiPort::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    if (IsEmpty()) {
        ReportConfigLine(context, pCallback, "          none");
        return;
    }
    for (const CWindowsMidiPort* p : *this) {
        p->Report(context, pCallback);
    }
    ReportConfigLine(context, pCallback, " ");
}

// The match is exact, including case, and expects the cleaned form of the name. The first port
// with that name wins.
CWindowsMidiPort* CListWindowsMidiPort::FindByName(const std::string& name) const {
    for (CWindowsMidiPort* p : *this) {
        if (p->m_strName == name) {
            return p;
        }
    }
    return nullptr;
}

void CListWindowsMidiPort::MarkAllNotDetected() {
    SetModified();
    for (CWindowsMidiPort* p : *this) {
        p->m_bDetected = FALSE;
    }
}

} // namespace QV
