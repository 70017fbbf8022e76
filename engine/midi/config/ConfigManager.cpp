/*
 * Loads, checks, saves and replaces the tree of MIDI ports, devices and configurations, and
 * matches configurations to the ports Windows reports. Loading runs from LoadOrCreate through
 * LoadFromFile and ReadFromFile into Serialize, which accepts a file only after IsWholeLoadedTree
 * has walked it. Failures below that level travel as exceptions and become a null result with a
 * reason text. DetectPorts then refreshes the port marks that AddConfiguration relies on. The
 * three lists must exist before anything but construction, loading or TakeOver uses the manager,
 * and m_bSuspended blocks saving while they are being torn down or exchanged.
 */
#include "engine/midi/config/ConfigManager.h"

#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/song/events/EventContinuous.h"
#include "platform/core/File.h"
#include "platform/midi/MidiPorts.h"

#include <cstdio>
#include <tuple>
#include <unordered_set>

namespace QV {

// Must carry the same number as kConfigManagerSchema. The versionable flag leaves the judgement of
// a record's schema to Serialize, which reads it through GetObjectSchema.
IMPLEMENT_SERIAL(CMidiDeviceConfigManager, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

namespace {

// The newest manager record this program writes and reads.
constexpr UINT kConfigManagerSchema = 513;

// The walk of a loaded tree: every list and every element is met once, under its holder
// (which becomes its owner), and no list holds a null element.
class CLoadedTreeWalk {
public:
    // False when the node is null or was met already; else it takes the holder as owner.
    bool Enter(CMidiConfigNode* pNode, CMidiConfigNode* pHolder) {
        // Null is tested before the insert, so the set holds real nodes only and its size can be
        // compared with the archive's object count. A second insert of the same node yields false,
        // which is how a node shared by two holders is found.
        if (pNode == nullptr || !m_seen.insert(pNode).second) {
            return false;
        }
        pNode->ReplaceOwner(pHolder);
        return true;
    }
    // The list counts as a node of its own: its owner becomes pHolder, while the owner of each
    // element becomes the list. enterElement descends into the element's own lists, and the first
    // false ends the whole walk, leaving later nodes unvisited.
    template <class TList, class F> bool EnterList(TList* pList, CMidiConfigNode* pHolder,
                                                   F enterElement) {
        if (!Enter(pList, pHolder)) {
            return false;
        }
        for (auto* p : *pList) {
            if (!Enter(p, pList) || !enterElement(p)) {
                return false;
            }
        }
        return true;
    }
    size_t Count() const { return m_seen.size(); }

private:
    std::unordered_set<const CMidiConfigNode*> m_seen;
};

} // namespace

// Serialize must have ruled out null for the three lists first, because m_pPorts is dereferenced
// below even when the walk failed. Besides answering, the walk repairs the owner of every node it
// enters.
bool CMidiDeviceConfigManager::IsWholeLoadedTree(const CArchive& ar) {
    CLoadedTreeWalk walk;
    // The manager is entered as the root without an owner, so it is part of the count. With three
    // empty lists the walk counts 4 nodes, and the archive must then also report 4.
    walk.Enter(this, nullptr);
    const auto none = [](auto*) { return true; };
    const bool bTree =
        walk.EnterList(m_pPorts, this, none) &&
        walk.EnterList(m_pDevices, this,
                       [&](CMidiDevice* pDevice) {
                           // Devices nest four levels deep: banks, programs and drum notes each
                           // hang in a list under their holder. A new kind of owned node has to be
                           // added to this walk, or files that contain it fail the final count.
                           return walk.EnterList(pDevice->m_pBanks, pDevice, [&](CMidiBank* pBank) {
                               return walk.EnterList(
                                   pBank->GetPrograms(), pBank, [&](CMidiProgram* pProgram) {
                                       return walk.EnterList(pProgram->GetDrumNotes(), pProgram,
                                                             none);
                                   });
                           });
                       }) &&
        walk.EnterList(m_pConfigs, this, [&](CMidiDeviceConfig* pConfig) {
            return walk.EnterList(pConfig->GetConnections(), pConfig, none);
        });
    // The manager's list owns its ports, whatever the file says.
    m_pPorts->m_bOwnsPorts = TRUE;
    // A device's output connection is one of its own connections: removing a connection
    // clears that device's link, and no other device's.
    if (bTree) {
        // Runs only after a complete walk, since a failed one may have left null elements in the
        // device list.
        for (const CMidiDevice* pDevice : *m_pDevices) {
            if (pDevice->m_pOutputConnection != nullptr &&
                pDevice->m_pOutputConnection->m_pDevice != pDevice) {
                return false;
            }
        }
    }
    // Every object the file made stands in the tree: the references across it (current
    // configuration, connected ports and devices, output connections, the
    // configurations' devices) can then only name nodes of the tree.
    return bTree && walk.Count() == ar.CountLiveObjectsOfLoad();
}

// Prepares the controller table but makes no lists: reading a file supplies them, and LoadOrCreate
// calls Init(TRUE) for a fresh manager.
CMidiDeviceConfigManager::CMidiDeviceConfigManager() {
    Init(FALSE);
}

CMidiDeviceConfigManager::~CMidiDeviceConfigManager() {
    // SaveToFile refuses from here on, so a half-deleted tree cannot replace the file.
    m_bSuspended = TRUE;
    // The devices and ports go before the configurations that point at them; nothing
    // follows those pointers while the tree is taken down.
    DeleteOwned(m_pPorts);
    DeleteOwned(m_pDevices);
    DeleteOwned(m_pConfigs);
}

// Pass TRUE only while the manager holds no lists, because the pointers are overwritten without
// deleting what they named. With FALSE the list pointers stay as they are.
void CMidiDeviceConfigManager::Init(BOOL bCreateLists) {
    m_bModified = TRUE;
    if (bCreateLists) {
        m_pPorts = new CListWindowsMidiPort(this, TRUE);
        m_pDevices = new CListMidiDevice(this);
        m_pConfigs = new CListMidiDeviceConfig(this);
    }
    // Builds the reverse of the controller table, from number to row. If row 3 describes
    // controller 7, entry 7 becomes 3; numbers without a row keep -1. When two rows share a number
    // the later one wins, and rows numbered outside 0 to 127 get no entry though they still count
    // in m_nControllerCount.
    std::fill(std::begin(m_nControllerRows), std::end(m_nControllerRows), -1);
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    for (int i = 0; i < nCount; ++i) {
        if (pTable[i].nNumber >= 0 && pTable[i].nNumber < 128) {
            m_nControllerRows[pTable[i].nNumber] = i;
        }
    }
    m_nControllerCount = nCount;
}

int CMidiDeviceConfigManager::GetControllerRow(int nController) const {
    return nController >= 0 && nController < 128 ? m_nControllerRows[nController] : -1;
}

void CMidiDeviceConfigManager::Serialize(CArchive& ar) {
    // Tested before any field is read, as the layout of a newer record is unknown. Schema 514 is
    // refused, while 513 and lower go on.
    if (ar.IsLoading() && ar.GetObjectSchema() > kConfigManagerSchema) {
        throw CArchiveException(CArchiveException::badSchema,
                                "the MIDI device configuration was written by a newer program");
    }
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        // The loading branch reads in exactly this order, so a change here needs the same change
        // there and a new schema number. The flag is stored as a 32-bit integer to fix its width
        // in the file.
        ar.WriteObject(m_pPorts);
        ar.WriteObject(m_pDevices);
        ar.WriteObject(m_pConfigs);
        ar.WriteObject(m_pCurrentConfig);
        ar << static_cast<std::int32_t>(m_bAutoSelect);
        return;
    }
    ar >> m_pPorts >> m_pDevices >> m_pConfigs >> m_pCurrentConfig;
    std::int32_t nAuto = 0;
    ar >> nAuto;
    m_bAutoSelect = nAuto;
    // An archive can hold a null object in place of a list, and the tree check and most methods
    // follow these pointers untested. A null current configuration is valid and means that none is
    // chosen.
    if (m_pPorts == nullptr || m_pDevices == nullptr || m_pConfigs == nullptr) {
        throw CArchiveException(CArchiveException::genericException,
                                "the MIDI device configuration lacks a list");
    }
    // A damaged file can name any node anywhere: the tree is used only when it is whole
    // (ports that older files kept in configuration lists become the manager's list's
    // again on the way).
    if (!IsWholeLoadedTree(ar)) {
        throw CArchiveException(CArchiveException::genericException,
                                "the MIDI device configuration is damaged");
    }
}

void CMidiDeviceConfigManager::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback, "MIDI Device Configuration");
    ReportConfigLine(context, pCallback,
                     "Current configuration = " +
                         (m_pCurrentConfig != nullptr ? m_pCurrentConfig->m_strName : "NULL"));
    ReportConfigLine(context, pCallback,
                     std::string("Auto Select Config At Start Up = ") +
                         (m_bAutoSelect ? "Y" : "N"));
    ReportConfigLine(context, pCallback, " ");
    ReportConfigLine(context, pCallback, "Windows MIDI Ports");
    m_pPorts->Report(context, pCallback);
    m_pConfigs->Report(context, pCallback);
    m_pDevices->Report(context, pCallback);
    ReportConfigLine(context, pCallback, " ");
}

// Clears the manager's own selection, then passes the request down through the three lists, which
// must exist.
void CMidiDeviceConfigManager::Deselect(BOOL bClearRect) {
    m_nSelected = 0;
    m_pPorts->Deselect(bClearRect);
    m_pDevices->Deselect(bClearRect);
    m_pConfigs->Deselect(bClearRect);
}

// The caller owns the result, which is never null. Ports are detected in both cases, so the marks
// describe the machine as it is now and not as it was when the file was saved.
CMidiDeviceConfigManager* CMidiDeviceConfigManager::LoadOrCreate(const std::string& path,
                                                                 BOOL bIncludeInputs) {
    CMidiDeviceConfigManager* pManager = LoadFromFile(path);
    if (pManager == nullptr) {
        pManager = new CMidiDeviceConfigManager;
        pManager->Init(TRUE);
    }
    pManager->DetectPorts(bIncludeInputs);
    return pManager;
}

// There are three outcomes: a manager; null with pReason untouched when the file does not open;
// null with a non-empty reason when it opened but could not be read. LoadFromFile depends on that
// difference. Exceptions derived from std::exception stop here, and the caller owns the manager
// returned.
CMidiDeviceConfigManager* CMidiDeviceConfigManager::ReadFromFile(const std::string& path,
                                                                 std::string* pReason) {
    CFile file;
    if (!file.Open(path, CFile::modeRead)) {
        return nullptr;
    }
    CObject* pObject = nullptr;
    std::string reason;
    try {
        CArchive ar(&file, CArchive::load);
        pObject = ar.ReadObject(RUNTIME_CLASS(CMidiDeviceConfigManager));
        ar.Close();
        if (pObject == nullptr) {
            reason = "it holds no configuration";
        }
    } catch (const std::exception& e) {
        pObject = nullptr;
        reason = e.what();
    }
    file.Abort();
    // The fallback text keeps the reason non-empty even if an exception carries no message; an
    // empty one would look to LoadFromFile like a file that is not there.
    if (pObject == nullptr && pReason != nullptr) {
        *pReason = reason.empty() ? std::string("it cannot be read") : reason;
    }
    return static_cast<CMidiDeviceConfigManager*>(pObject);
}

CMidiDeviceConfigManager* CMidiDeviceConfigManager::LoadFromFile(const std::string& path) {
    std::string reason;
    if (CMidiDeviceConfigManager* pManager = ReadFromFile(path, &reason)) {
        return pManager;
    }
    if (reason.empty()) {
        return nullptr; // no file
    }
    // Kept aside, so that the next save does not overwrite the user's setup.
    const std::string aside = path + ".bad";
    // One unreadable file is kept at most: an earlier one set aside under this name gives way to
    // the latest.
    std::remove(aside.c_str());
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        ShowConfigMessage("The MIDI device configuration " + path + " cannot be read (" + reason +
                          "); it was renamed to " + aside + " and a new configuration is used.");
    } else {
        ShowConfigMessage("The MIDI device configuration " + path + " cannot be read (" + reason +
                          "); a new configuration is used.");
    }
    return nullptr;
}

// The old file stays untouched until the temporary one is completely written and closed. A
// suspended manager returns false without a message, and every failure leaves m_bModified as it
// was.
bool CMidiDeviceConfigManager::SaveToFile(const std::string& path) {
    if (m_bSuspended) {
        return false;
    }
    const std::string temporary = path + ".tmp";
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite)) {
        // Saving is tried again while the modified mark is set, so the message would otherwise
        // return on each attempt. Both failure paths share this flag, and a successful save resets
        // it.
        if (!m_bSaveFailureShown) {
            m_bSaveFailureShown = true;
            ShowConfigMessage("Cannot open " + path + " in CMidiDeviceConfigManager::SaveToFile\n");
        }
        return false;
    }
    std::string failure;
    try {
        // The archive is closed before the file so that its buffered data reaches the disk file
        // first. An error in either close lands in the catch and prevents the rename.
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(this);
        ar.Close();
        file.Close();
    } catch (const std::exception& e) {
        failure = e.what();
        file.Abort();
    }
    if (failure.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = "it cannot be renamed over the old file";
    }
    if (!failure.empty()) {
        std::remove(temporary.c_str());
        if (!m_bSaveFailureShown) {
            m_bSaveFailureShown = true;
            ShowConfigMessage("Cannot save the MIDI device configuration " + path + ": " + failure);
        }
        return false;
    }
    m_bModified = FALSE;
    m_bSaveFailureShown = false;
    return true;
}

// Moves the content of pOther into this manager and deletes pOther, so pointers to this manager
// stay valid while those to its old ports, devices and configurations do not. pOther must be a
// different manager that has its lists.
void CMidiDeviceConfigManager::TakeOver(CMidiDeviceConfigManager* pOther) {
    m_bSuspended = TRUE;
    delete m_pPorts;
    delete m_pDevices;
    delete m_pConfigs;
    // Leaves the list pointers alone, which are replaced just below, and sets the modified mark so
    // that the content taken over gets saved.
    Init(FALSE);
    m_pPorts = pOther->m_pPorts;
    m_pDevices = pOther->m_pDevices;
    m_pConfigs = pOther->m_pConfigs;
    // The lists still name pOther as their owner, and it is deleted below.
    m_pPorts->SetOwner(this);
    m_pDevices->SetOwner(this);
    m_pConfigs->SetOwner(this);
    m_pCurrentConfig = pOther->m_pCurrentConfig;
    m_bAutoSelect = pOther->m_bAutoSelect;
    // Without this the destructor of pOther would delete the lists that now belong here.
    pOther->m_pPorts = nullptr;
    pOther->m_pDevices = nullptr;
    pOther->m_pConfigs = nullptr;
    delete pOther;
    m_bSuspended = FALSE;
}

// Clears all detection marks, then sets them again for the ports Windows reports. Ports no longer
// present stay in the list, so configurations can go on referring to them. Without bIncludeInputs,
// a port that is only an input ends up unmarked.
void CMidiDeviceConfigManager::DetectPorts(BOOL bIncludeInputs) {
    m_pPorts->MarkAllNotDetected();
    if (bIncludeInputs) {
        const UINT n = midiInGetNumDevs();
        for (UINT i = 0; i < n; ++i) {
            MIDIINCAPS caps;
            if (midiInGetDevCaps(i, &caps) != MMSYSERR_NOERROR) {
                continue;
            }
            std::string name = caps.szPname;
            // Done before the lookup, because ports are stored under the converted name; searching
            // for the raw one could add the same port again.
            ReplaceBracketsWithParentheses(name);
            // Names shorter than five characters are passed over: "Port" is skipped, "Synth" is
            // kept. The output loop applies the same limit.
            if (name.size() < 5) {
                continue;
            }
            // The name is the key, so an input and an output both called "USB MIDI" become one
            // port with m_bInput and m_bOutput set.
            CWindowsMidiPort* pPort = m_pPorts->FindByName(name);
            if (pPort == nullptr) {
                pPort = new CWindowsMidiPort(m_pPorts, name);
            }
            pPort->m_bInput = TRUE;
            pPort->SetExternal(TRUE);
            pPort->m_bDetected = TRUE;
        }
    }
    const UINT n = midiOutGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        MIDIOUTCAPS caps;
        // The MIDI mapper is no port of its own but forwards to another one, so it is left out.
        if (midiOutGetDevCaps(i, &caps) != MMSYSERR_NOERROR || caps.wTechnology == MOD_MAPPER) {
            continue;
        }
        std::string name = caps.szPname;
        ReplaceBracketsWithParentheses(name);
        if (name.size() < 5) {
            continue;
        }
        CWindowsMidiPort* pPort = m_pPorts->FindByName(name);
        if (pPort == nullptr) {
            pPort = new CWindowsMidiPort(m_pPorts, name);
        }
        pPort->m_bOutput = TRUE;
        // Sorting a port into external or internal happens once, when it is first seen as an
        // output; later detections keep the settings it has since been given. The input loop does
        // not clear m_bNew, so a port found there first is still sorted here.
        if (pPort->m_bNew) {
            const bool bSpecial = caps.wMid == CWindowsMidiPort::kSpecialManufacturer &&
                                  caps.wPid == CWindowsMidiPort::kSpecialProduct;
            // A hardware MIDI port leads to equipment outside the computer. Other technologies,
            // such as software synthesizers, are themselves the sound source and get an internal
            // device named after the port. The special product is treated as internal even if it
            // reports itself as a hardware port.
            if (caps.wTechnology == MOD_MIDIPORT && !bSpecial) {
                pPort->SetExternal(TRUE);
            } else {
                CMidiDevice* pDevice = FindDeviceByName(name);
                if (pDevice == nullptr) {
                    pDevice = new CMidiDevice(m_pDevices, name, TRUE, nullptr);
                    // Only a device created here gets this delay; one already known by that name
                    // keeps its own.
                    if (bSpecial) {
                        pDevice->SetHardwareDelay(CWindowsMidiPort::kSpecialDelayMs);
                    }
                }
                pDevice->SetExternal(FALSE);
                pPort->SetDeviceName(pDevice->m_strName);
                pPort->m_bOwnDevice = TRUE;
                pPort->SetExternal(FALSE);
            }
            pPort->m_bNew = FALSE;
        }
        pPort->m_bDetected = TRUE;
    }
}

// Builds a configuration from the ports present now, so detection has to run before the loop. Each
// detected port is added first and connected second. ConnectToConfig can yield no device, in which
// case no General MIDI bank is considered.
CMidiDeviceConfig* CMidiDeviceConfigManager::AddConfiguration(const std::string& name,
                                                              BOOL bIncludeInputs,
                                                              BOOL bMakeCurrent) {
    SetModified();
    DetectPorts(bIncludeInputs);
    auto* pConfig = new CMidiDeviceConfig(m_pConfigs, name, TRUE);
    for (CWindowsMidiPort* pPort : *m_pPorts) {
        if (!pPort->m_bDetected) {
            continue;
        }
        pConfig->AddPortToConfig(pPort, FALSE);
        CMidiDevice* pDevice = pPort->ConnectToConfig(pConfig);
        if (pDevice != nullptr && pDevice->m_bOutput && pPort->WantsGeneralMidiBank()) {
            pDevice->AddGeneralMidiBank();
        }
    }
    if (bMakeCurrent) {
        SetCurrentConfig(pConfig);
    }
    return pConfig;
}

// Returns the configuration to use, or null when the choice is ambiguous or there is no candidate.
// With automatic selection off, an existing current configuration wins unexamined; with it on, it
// must match the detected ports. Otherwise a single exact match is taken, then a new copy if
// bCreate is set, else the best fit.
CMidiDeviceConfig* CMidiDeviceConfigManager::ChooseConfiguration(CMidiDeviceConfig* pDetected,
                                                                 CMidiDeviceConfig* pCurrent,
                                                                 BOOL bCreate) {
    if (!m_bAutoSelect) {
        if (pCurrent != nullptr) {
            return pCurrent;
        }
    } else if (pCurrent != nullptr) {
        int n = 0, a = 0, b = 0, s = 0;
        pCurrent->CompareWith(pDetected, n, a, b, s, FALSE);
        // Spare ports, counted in s, do not spoil an exact match; they only weigh in the ranking
        // below.
        if (n == 0 && a == 0 && b == 0) {
            return pCurrent;
        }
    }
    // The best fit: fewest ports of the present set missing from the configuration, then
    // fewest of its ports missing from the present set, then spare, then fewest ports not
    // detected; a candidate equal to the best on all four ties with it.
    CMidiDeviceConfig* pExact = nullptr;
    CMidiDeviceConfig* pBest = nullptr;
    auto best = std::make_tuple(1000, 1000, 1000, 1000);
    bool bTied = false;
    for (CMidiDeviceConfig* pConfig : *m_pConfigs) {
        if (pConfig == pDetected) {
            continue;
        }
        int n = 0, a = 0, b = 0, s = 0;
        pConfig->CompareWith(pDetected, n, a, b, s, FALSE);
        if (n == 0 && a == 0 && b == 0) {
            // Two exact matches give no ground for preferring one, so the answer is null, even
            // when bCreate is set.
            if (pExact != nullptr) {
                return nullptr;
            }
            pExact = pConfig;
            continue;
        }
        // Tuples compare from left to right, so an earlier count outweighs all later ones: (0, 2,
        // 5, 9) beats (1, 0, 0, 0).
        const auto counts = std::make_tuple(b, a, s, n);
        if (counts < best) {
            best = counts;
            pBest = pConfig;
            // A tie matters only at the best score. Counts of (1, 0, 0, 0) twice and then (0, 3,
            // 0, 0) set the mark and clear it again, and the third configuration is returned.
            bTied = false;
        } else if (counts == best) {
            bTied = true;
        }
    }
    if (pExact != nullptr) {
        return pExact;
    }
    if (bCreate) {
        // The earlier configuration of this name goes first, since FindConfigByName would find
        // only one of two with the same name.
        if (CMidiDeviceConfig* pOld = FindConfigByName(kNewlyDetectedName)) {
            pOld->DeleteAndUseTemporary();
        }
        return pDetected->CopyConfiguration(kNewlyDetectedName);
    }
    return bTied ? nullptr : pBest;
}

// Null is allowed and leaves no current configuration. The pointer is set before Activate, so code
// reached from there already sees the new choice.
void CMidiDeviceConfigManager::SetCurrentConfig(CMidiDeviceConfig* pConfig) {
    m_bModified = TRUE;
    m_pCurrentConfig = pConfig;
    if (pConfig != nullptr) {
        pConfig->Activate();
    }
}

void CMidiDeviceConfigManager::SetAutoSelect(BOOL b) {
    SetModified();
    m_bAutoSelect = b;
}

CMidiDeviceConfig* CMidiDeviceConfigManager::FindConfigByName(const std::string& name) const {
    for (CMidiDeviceConfig* p : *m_pConfigs) {
        if (p->m_strName == name) {
            return p;
        }
    }
    return nullptr;
}

CMidiDevice* CMidiDeviceConfigManager::FindDeviceByName(const std::string& name) const {
    return m_pDevices->FindByName(name);
}

// Searches all configurations, not just the current one, and returns the device of the first
// connection to this port for which GetDirections succeeds. The order of the configurations
// therefore decides when the port has different devices in several.
CMidiDevice* CMidiDeviceConfigManager::FindDeviceOfPort(const CWindowsMidiPort* pPort) const {
    for (const CMidiDeviceConfig* pConfig : *m_pConfigs) {
        for (const CMidiDeviceConnection* p : *pConfig->GetConnections()) {
            BOOL bIn = FALSE;
            BOOL bOut = FALSE;
            if (p->m_pPort == pPort && p->GetDirections(bIn, bOut)) {
                return p->m_pDevice;
            }
        }
    }
    return nullptr;
}

// Leaves pConfig out of the search, so a caller can learn whether the device would still be in use
// without it.
BOOL CMidiDeviceConfigManager::IsDeviceUsedElsewhere(const CMidiDevice* pDevice,
                                                     const CMidiDeviceConfig* pConfig) const {
    for (const CMidiDeviceConfig* pOther : *m_pConfigs) {
        if (pOther != pConfig && pOther->GetConnections()->HasDevice(pDevice)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CMidiDeviceConfigManager::AddPortToAllConfigs(CWindowsMidiPort* pPort, BOOL bConnectInternal) {
    for (CMidiDeviceConfig* pConfig : *m_pConfigs) {
        pConfig->AddPortToConfig(pPort, bConnectInternal);
    }
}

// Every configuration lets go of the port before it is deleted; in the reverse order their
// connections would be handled with a pointer to a port already gone.
void CMidiDeviceConfigManager::RemovePort(CWindowsMidiPort* pPort) {
    for (CMidiDeviceConfig* pConfig : *m_pConfigs) {
        pConfig->RemovePortFromConfig(pPort);
    }
    pPort->Delete();
}

} // namespace QV
