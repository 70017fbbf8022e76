/*
 * Models one MIDI device: its settings, banks and drum channels, and the state kept while it
 * plays. Settings are saved with the tree, and their setters mark the manager modified. Sending
 * goes through SendShort, which does nothing until the device has an output handle. Controller
 * values sit in a flat table of 16 channels per controller row, so its size and the row lookup
 * must come from the same controller table. A device is retired through Delete, which first
 * unhooks it from the configurations under the manager; the destructor only leaves the list and
 * frees the banks.
 */
#include "engine/midi/config/Device.h"

#include "engine/midi/config/ConfigManager.h"
#include "engine/song/events/EventContinuous.h"
#include "platform/midi/MidiPorts.h"

namespace QV {

IMPLEMENT_SERIAL(CMidiDevice, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListMidiDevice, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

namespace {

// The device whose system-exclusive settings never stay on.
constexpr const char* kSysExNeverOnDevice = "Microsoft GS Wavetable SW Synth";
constexpr int kDeviceControllerPan = 10;

// Unknown modes get a marker text instead of failing, since the mode read from a file is not range
// checked.
const char* BankSelectReportName(int nMode) {
    switch (nMode) {
    case CMidiDevice::kBankNormal:
        return "Normal";
    case CMidiDevice::kBankController0:
        return "Ctl 0";
    case CMidiDevice::kBankController32:
        return "Ctl 32";
    case CMidiDevice::kBankProgram:
        return "Path 100 to 127";
    case CMidiDevice::kBankNone:
        return "None";
    default:
        return "???";
    }
}

// The least-significant partner of a 14-bit controller, or -1.
int DeviceControllerLsbPartner(int nController) {
    int nPair = 0;
    bool b7BitOnly = false;
    if (GetControllerPair(nController, nPair, b7BitOnly) && !b7BitOnly) {
        return nPair;
    }
    return -1;
}

void WriteDeviceBlock(CArchive& ar, const int (&values)[16]) {
    for (int v : values) {
        ar << static_cast<std::int32_t>(v);
    }
}

void ReadDeviceBlock(CArchive& ar, int (&values)[16]) {
    for (int& v : values) {
        std::int32_t n = 0;
        ar >> n;
        v = n;
    }
}

} // namespace

CMidiDevice::CMidiDevice() {
    SizeControllerTable();
}

// Copies the plain settings of the template when one is given; its banks are left to Duplicate.
// The list must not be null, as the device appends itself to it.
CMidiDevice::CMidiDevice(CListMidiDevice* pList, const std::string& name, BOOL bConnect,
                         const CMidiDevice* pTemplate)
    : CMidiConfigNode(pList), m_strName(name) {
    if (pTemplate != nullptr) {
        m_bInput = pTemplate->m_bInput;
        m_bOutput = pTemplate->m_bOutput;
        m_bExternal = pTemplate->m_bExternal;
        m_bEcho = pTemplate->m_bEcho;
        m_nBankSelectMode = pTemplate->m_nBankSelectMode;
        m_nHardwareDelay = pTemplate->m_nHardwareDelay;
        m_bSysExRecord = pTemplate->m_bSysExRecord;
        m_bSysExSend = pTemplate->m_bSysExSend;
        m_nSysExBufferCount = pTemplate->m_nSysExBufferCount;
        m_nSysExBufferSize = pTemplate->m_nSysExBufferSize;
        m_nSysExDelay = pTemplate->m_nSysExDelay;
    }
    pList->AddTail(this);
    m_pBanks = new CListMidiBank(this);
    SetModified();
    ResetChannelTable();
    if (bConnect) {
        if (CMidiDeviceConfigManager* pManager = GetConfigManager()) {
            for (CMidiDeviceConfig* pConfig : *pManager->m_pConfigs) {
                // A null port makes an unassigned connection, so the new device is present in each
                // configuration before the user picks a port for it.
                pConfig->GetConnections()->AddConnection(nullptr, this);
            }
        }
    }
    SizeControllerTable();
}

CMidiDevice::~CMidiDevice() {
    // Connections and default device pointers that name this device are not cleared here; Delete
    // does that before it destroys the object.
    LeaveOwnerList<CListMidiDevice>(this);
    DeleteOwned(m_pBanks);
}

// Discards the stored controller values: the table is rebuilt with one row per controller and 16
// channels per row, then given its reset values.
void CMidiDevice::SizeControllerTable() {
    const CMidiDeviceConfigManager* pManager = GetConfigManager();
    if (pManager != nullptr) {
        m_nControllerCount = pManager->GetControllerCount();
    } else {
        GetControllerTable(m_nControllerCount);
    }
    m_controllerValues.assign(static_cast<size_t>(m_nControllerCount) * 16, 0);
    ResetControllers(FALSE, -1);
}

// Gives the row in the value table, or -1 for a number outside 0 to 127 or one the table does not
// list. Without a manager it searches the controller table directly, so devices outside a tree
// work too.
int CMidiDevice::ControllerRow(int nController) const {
    if (nController < 0 || nController > 127) {
        return -1;
    }
    if (const CMidiDeviceConfigManager* pManager = GetConfigManager()) {
        return pManager->GetControllerRow(nController);
    }
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    for (int i = 0; i < nCount; ++i) {
        if (pTable[i].nNumber == nController) {
            return i;
        }
    }
    return -1;
}

// Reading must take the fields in exactly the order they are stored. The delay and the bank select
// mode are kept as 16-bit values, so a larger number does not survive saving.
void CMidiDevice::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bInput) << static_cast<BYTE>(m_bOutput)
           << static_cast<BYTE>(m_bExternal) << static_cast<BYTE>(m_bEcho);
        // The zero word holds a place in the record; reading takes it into nReserved and ignores
        // it.
        ar << static_cast<std::int16_t>(m_nHardwareDelay) << static_cast<WORD>(0);
        ar << m_strName << static_cast<std::int16_t>(m_nBankSelectMode);
        ar.WriteObject(m_pBanks);
        ar.WriteObject(m_pOutputConnection);
        WriteDeviceBlock(ar, m_nLastBankSent);
        int drums[16];
        for (int c = 0; c < 16; ++c) {
            drums[c] = m_bDrumChannels[c];
        }
        WriteDeviceBlock(ar, drums);
        WriteDeviceBlock(ar, m_nChannelStates);
        ar << static_cast<BYTE>(m_bSysExRecord) << static_cast<BYTE>(m_bSysExSend);
        ar << m_nSysExBufferCount << m_nSysExBufferSize << m_nSysExDelay;
        return;
    }
    // Fetched before the banks and the output connection are read, since those are objects of
    // their own; it decides below whether the system-exclusive fields follow.
    const UINT nSchema = ar.GetObjectSchema();
    BYTE b[4] = {};
    ar >> b[0] >> b[1] >> b[2] >> b[3];
    m_bInput = b[0];
    m_bOutput = b[1];
    m_bExternal = b[2];
    m_bEcho = b[3];
    std::int16_t nDelay = 0;
    WORD nReserved = 0;
    std::int16_t nMode = 0;
    ar >> nDelay >> nReserved >> m_strName >> nMode;
    m_nHardwareDelay = nDelay;
    m_nBankSelectMode = nMode;
    ar >> m_pBanks;
    ar >> m_pOutputConnection;
    ReadDeviceBlock(ar, m_nLastBankSent);
    int drums[16];
    ReadDeviceBlock(ar, drums);
    for (int c = 0; c < 16; ++c) {
        m_bDrumChannels[c] = drums[c];
    }
    ReadDeviceBlock(ar, m_nChannelStates);
    // Sized from the table itself (the manager's count is the same): the owners of a
    // record being read are not known to lead to a manager yet.
    GetControllerTable(m_nControllerCount);
    m_controllerValues.assign(static_cast<size_t>(m_nControllerCount) * 16, 0);
    ResetControllers(FALSE, -1);
    // Older records end before the system-exclusive fields, so the buffer settings then keep the
    // values the object had before loading.
    if (nSchema >= 508) {
        BYTE bRecord = 0;
        BYTE bSend = 0;
        ar >> bRecord >> bSend >> m_nSysExBufferCount >> m_nSysExBufferSize >> m_nSysExDelay;
        // System-exclusive recording and sending are switched on again by the user.
        m_bSysExRecord = FALSE;
        m_bSysExSend = FALSE;
    }
    // Stands outside the schema test, so the switches are cleared for this device whatever the age
    // of the record.
    if (m_strName == kSysExNeverOnDevice) {
        m_bSysExRecord = FALSE;
        m_bSysExSend = FALSE;
    }
}

void CMidiDevice::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    auto yn = [](BOOL b) { return b ? "Y" : "N"; };
    ReportConfigLine(context, pCallback,
                     std::string("  Device:") + m_strName + ", input:" + yn(m_bInput) + " output:" +
                         yn(m_bOutput) + " external:" + yn(m_bExternal) + " echo:" + yn(m_bEcho) +
                         " Bank Select=" + BankSelectReportName(m_nBankSelectMode));
    std::string drums = "  Drum channels: ";
    for (BOOL b : m_bDrumChannels) {
        drums += yn(b);
    }
    ReportConfigLine(context, pCallback, drums);
    ReportConfigLine(context, pCallback,
                     "  SysEx record:" + ConfigIntText(m_bSysExRecord) +
                         " send:" + ConfigIntText(m_bSysExSend) +
                         " buffer count:" + ConfigIntText(m_nSysExBufferCount) +
                         " size:" + ConfigIntText(m_nSysExBufferSize) +
                         " delay:" + ConfigIntText(m_nSysExDelay));
    // The bank list is used without a test, so a device must have one before it is reported.
    m_pBanks->Report(context, pCallback);
    ReportConfigLine(context, pCallback, " ");
}

CMidiDevice* CMidiDevice::Duplicate(CListMidiDevice* pList, const std::string& name) const {
    // The duplicate joins the same tree, so this logically const call still has to mark the
    // configuration.
    const_cast<CMidiDevice*>(this)->SetModified();
    // TRUE gives the copy an unassigned connection in each configuration; the original's port
    // connections are not carried over.
    auto* pCopy = new CMidiDevice(pList, name, TRUE, this);
    for (const CMidiBank* pBank : *m_pBanks) {
        // Each bank is created anew under the copy, so the two devices share no bank and either
        // can be deleted alone.
        CMidiBank* pNew = pCopy->AddBank(pBank->m_nBankValue, pBank->m_strName);
        pNew->CopyProgramsFrom(*pBank);
    }
    return pCopy;
}

// Unhooks the device from each configuration and then destroys it, so the caller's pointer is dead
// on return. Without a manager no configuration can be reached, and the device is simply
// destroyed.
void CMidiDevice::Delete() {
    SetModified();
    if (CMidiDeviceConfigManager* pManager = GetConfigManager()) {
        for (CMidiDeviceConfig* pConfig : *pManager->m_pConfigs) {
            CListMidiDeviceConnection* pConnections = pConfig->GetConnections();
            // Gathered first, because RemoveConnection changes the list being walked.
            std::vector<CMidiDeviceConnection*> mine;
            for (CMidiDeviceConnection* p : *pConnections) {
                if (p->m_pDevice == this) {
                    mine.push_back(p);
                }
            }
            for (CMidiDeviceConnection* p : mine) {
                // Must happen while the device is alive, as RemoveConnection writes to the
                // device's output connection pointer.
                pConnections->RemoveConnection(p);
            }
            // The configurations hold bare pointers to their default output, metronome and echo
            // devices, which would dangle after the delete below.
            if (pConfig->m_pDefaultOutput == this) {
                pConfig->m_pDefaultOutput = nullptr;
            }
            if (pConfig->m_pMetronomeDevice == this) {
                pConfig->m_pMetronomeDevice = nullptr;
            }
            if (pConfig->m_pEchoDevice == this) {
                pConfig->m_pEchoDevice = nullptr;
            }
        }
    }
    delete this;
}

// Like the other setters here, marks the configuration even when the new value equals the old one.
void CMidiDevice::SetName(const std::string& name) {
    SetModified();
    m_strName = name;
}

void CMidiDevice::SetBankSelectMode(int nMode) {
    SetModified();
    m_nBankSelectMode = nMode;
}

void CMidiDevice::SetInput(BOOL b) {
    SetModified();
    m_bInput = b;
}

void CMidiDevice::SetOutput(BOOL b) {
    SetModified();
    m_bOutput = b;
}

void CMidiDevice::SetExternal(BOOL b) {
    SetModified();
    m_bExternal = b;
}

void CMidiDevice::SetEcho(BOOL b) {
    SetModified();
    m_bEcho = b;
}

void CMidiDevice::SetHardwareDelay(int nMs) {
    SetModified();
    m_nHardwareDelay = nMs;
}

void CMidiDevice::SetSysExSettings(BOOL bRecord, BOOL bSend, WORD nBufferCount, WORD nBufferSize,
                                   WORD nDelay) {
    SetModified();
    m_bSysExRecord = bRecord;
    m_bSysExSend = bSend;
    m_nSysExBufferCount = nBufferCount;
    m_nSysExBufferSize = nBufferSize;
    m_nSysExDelay = nDelay;
}

void CMidiDevice::MoveBankToFront(CMidiBank* pBank) {
    SetModified();
    // Only takes the bank out of the list without destroying it, so it can go back in at the head.
    // The position matters to FindBankByName and GetBankValueByName, which return the first match.
    m_pBanks->RemoveAll(pBank);
    m_pBanks->AddHead(pBank);
}

// Matches by prefix: "General MIDI" also finds a bank called "General MIDI Drums". An empty name
// would match the first bank whatever it is called, so it is refused.
CMidiBank* CMidiDevice::FindBankByName(const std::string& name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (CMidiBank* p : *m_pBanks) {
        if (p->m_strName.compare(0, name.size(), name) == 0) {
            return p;
        }
    }
    return nullptr;
}

// Compares whole names, unlike FindBankByName. A result of 0 may mean no such bank or a bank whose
// value is 0.
int CMidiDevice::GetBankValueByName(const std::string& name) const {
    for (const CMidiBank* p : *m_pBanks) {
        if (p->m_strName == name) {
            return p->m_nBankValue;
        }
    }
    return 0;
}

CMidiBank* CMidiDevice::AddBank(int nValue, const std::string& name) {
    SetModified();
    // The bank is not added here, because an element appends itself to the list it is given as its
    // owner.
    return new CMidiBank(m_pBanks, nValue, name);
}

void CMidiDevice::DeleteBank(CMidiBank* pBank) {
    SetModified();
    delete pBank;
}

void CMidiDevice::AddGeneralMidiBank() {
    SetModified();
    // Because the search is by prefix, the first bank whose name begins this way is filled,
    // whatever its bank value. Only when there is none is a bank with value 0 created.
    CMidiBank* pBank = FindBankByName("General MIDI");
    if (pBank == nullptr) {
        pBank = AddBank(0, "General MIDI");
    }
    pBank->FillGeneralMidi();
}

void CMidiDevice::SetDrumChannels(const BOOL drums[16]) {
    SetModified();
    std::copy(drums, drums + 16, m_bDrumChannels);
}

void CMidiDevice::GetDrumChannels(BOOL drums[16]) const {
    std::copy(m_bDrumChannels, m_bDrumChannels + 16, drums);
}

// Writes channels counted from 1, so flags set at indexes 9 and 10 give "10,11". No drum channel
// gives an empty text, and the result is TRUE in every case.
BOOL CMidiDevice::FormatDrumChannels(std::string& text) const {
    text.clear();
    for (int c = 0; c < 16; ++c) {
        if (m_bDrumChannels[c]) {
            if (!text.empty()) {
                text += ",";
            }
            text += ConfigIntText(c + 1);
        }
    }
    return TRUE;
}

// Reads a list such as "10, 11": the first piece is "10", the second " 11" loses its blank, and
// indexes 9 and 10 are set. Pieces that are empty, not a number or outside 1 to 16 are skipped, so
// an empty text clears all the drum channels.
BOOL CMidiDevice::ParseDrumChannels(const std::string& text) {
    SetModified();
    BOOL drums[16] = {};
    size_t pos = 0;
    bool bFirst = true;
    while (pos <= text.size()) {
        // The first piece ends at a comma or a blank, the others at a comma.
        size_t end = bFirst ? text.find_first_of(", ", pos) : text.find(',', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = text.substr(pos, end - pos);
        size_t i = 0;
        while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) {
            ++i;
        }
        // A decimal number as atoi reads it.
        int nSign = 1;
        if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) {
            nSign = piece[i] == '-' ? -1 : 1;
            ++i;
        }
        long long nValue = 0;
        // The bound keeps a long run of digits from overflowing: the value stops growing at six
        // digits, already far beyond 16.
        while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9' && nValue < 100000) {
            nValue = nValue * 10 + (piece[i] - '0');
            ++i;
        }
        nValue *= nSign;
        // Only a piece that reads as exactly -2 refuses the text. The flags are gathered in a
        // local array, so the device's drum channels are then unchanged.
        if (nValue == -2) {
            return FALSE;
        }
        if (nValue >= 1 && nValue <= 16) {
            drums[nValue - 1] = TRUE;
        }
        if (end >= text.size()) {
            break;
        }
        pos = end + 1;
        bFirst = false;
    }
    std::copy(drums, drums + 16, m_bDrumChannels);
    return TRUE;
}

// Packs the message with the status in the low byte and the data bytes above it: 0x90, 60, 100
// becomes 0x643C90. Without an output handle the message is dropped, so callers need no test of
// their own.
void CMidiDevice::SendShort(int nStatus, int nData1, int nData2) const {
    if (m_hOutput != nullptr) {
        midiOutShortMsg(m_hOutput, static_cast<DWORD>((nStatus & 0xFF) | ((nData1 & 0xFF) << 8) |
                                                      ((nData2 & 0xFF) << 16)));
    }
}

// Each pitch has a mask with one bit per channel. A mask of 0x0201 at pitch 60 sends note-offs
// with status 0x80 and 0x89. The masks stay as they are; ClearActiveNotes empties them.
void CMidiDevice::SendActiveNoteOffs() {
    if (m_hOutput == nullptr) {
        return;
    }
    for (int nPitch = 0; nPitch < 128; ++nPitch) {
        for (int c = 0; c < 16; ++c) {
            if ((m_activeNotes[nPitch] & (1u << c)) != 0) {
                SendShort(0x80 + c, nPitch, 0);
            }
        }
    }
}

void CMidiDevice::ClearActiveNotes() {
    std::fill(std::begin(m_activeNotes), std::end(m_activeNotes), 0);
}

// Ends the sounding notes first, then sends controller 121, reset all controllers, on each
// channel. The stored controller values are not touched.
void CMidiDevice::ResetAllControllers() {
    SendActiveNoteOffs();
    for (int c = 0; c < 16; ++c) {
        SendShort(0xB0 + c, 121, 0);
    }
}

// Puts the instrument itself into a neutral state and leaves the stored controller values alone.
// With bKeepVolumeAndPedals, the messages for volume, sostenuto and soft pedal are left out, but
// the sustain pedal is still released.
void CMidiDevice::ResetChannels(bool bKeepVolumeAndPedals) {
    if (m_hOutput == nullptr) {
        return;
    }
    SendActiveNoteOffs();
    for (int c = 0; c < 16; ++c) {
        // The bend value is 64 * 128 + 0 = 8192, the centre of its 14-bit range.
        SendShort(0xE0 + c, 0, 64);
        SendShort(0xB0 + c, 1, 0);
        if (!bKeepVolumeAndPedals) {
            SendShort(0xB0 + c, 7, 127);
        }
        SendShort(0xB0 + c, 10, 64);
        SendShort(0xB0 + c, 64, 0);
        if (!bKeepVolumeAndPedals) {
            SendShort(0xB0 + c, 66, 0);
            SendShort(0xB0 + c, 67, 0);
        }
        SendShort(0xB0 + c, 121, 0);
        // All notes off comes last, as a backstop for notes the masks do not know about.
        SendShort(0xB0 + c, 123, 0);
    }
}

// The channel must be 0 to 15; it indexes the array directly.
void CMidiDevice::SetLastBankSent(int nValue, int nChannel) {
    SetModified();
    QV_ASSERT(nChannel >= 0 && nChannel < 16);
    m_nLastBankSent[nChannel] = nValue;
}

void CMidiDevice::ResetLastBankSent() {
    SetModified();
    // No bank value of 0 or more equals -1, so a comparison with the next bank finds a difference.
    std::fill(std::begin(m_nLastBankSent), std::end(m_nLastBankSent), -1);
}

// A controller with a least-significant partner takes a 14-bit value in two messages, high part
// first: 1000 goes out as 7 and 104, as 7 * 128 + 104 = 1000. The others get the low 7 bits. The
// value is not stored, which is the task of StoreControllerValue.
void CMidiDevice::SendController(int nController, int nValue, int nChannel) {
    const int nPartner = DeviceControllerLsbPartner(nController);
    if (nPartner >= 0) {
        SendShort(0xB0 + nChannel, nController, (nValue >> 7) & 127);
        SendShort(0xB0 + nChannel, nPartner, nValue & 127);
    } else {
        SendShort(0xB0 + nChannel, nController, nValue & 127);
    }
}

// Remembers a value without sending it. Row 3, channel 5 lands at 3 * 16 + 5 = 53. Controllers
// without a row and channels outside 0 to 15 are ignored.
void CMidiDevice::StoreControllerValue(int nController, int nValue, int nChannel) {
    const int nRow = ControllerRow(nController);
    if (nRow >= 0 && nChannel >= 0 && nChannel < 16) {
        m_controllerValues[static_cast<size_t>(nRow) * 16 + nChannel] = nValue;
    }
}

// Resets one channel, or all 16 when nChannel is outside 0 to 15, as with -1. Sending is optional
// and needs an output handle; the stored values are reset in either case.
void CMidiDevice::ResetControllers(BOOL bSend, int nChannel) {
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    // The smaller count keeps the loop inside both the controller table and this device's value
    // table.
    const int nRows = std::min(nCount, m_nControllerCount);
    const int nFirst = nChannel >= 0 && nChannel < 16 ? nChannel : 0;
    const int nLast = nChannel >= 0 && nChannel < 16 ? nChannel : 15;
    if (bSend && m_hOutput != nullptr) {
        for (int r = 0; r < nRows; ++r) {
            for (int c = nFirst; c <= nLast; ++c) {
                // Only controllers with a stored value other than 0 are sent, so this must run
                // before the loop below overwrites the values.
                if (m_controllerValues[static_cast<size_t>(r) * 16 + c] != 0) {
                    SendController(pTable[r].nNumber, pTable[r].nSecondDefault,
                                   c); // the reset value
                }
            }
        }
    }
    const int nPanRow = ControllerRow(kDeviceControllerPan);
    for (int r = 0; r < m_nControllerCount; ++r) {
        for (int c = nFirst; c <= nLast; ++c) {
            // Pan rests at 64, the middle of 0 to 127, and the other controllers at 0. A missing
            // pan row is -1, which equals no row.
            m_controllerValues[static_cast<size_t>(r) * 16 + c] = r == nPanRow ? 64 : 0;
        }
    }
}

// Changes the stored values only; ResendControllerValues is what brings the target channel of the
// instrument into line.
void CMidiDevice::CopyControllerValues(int nFromChannel, int nToChannel) {
    if (nFromChannel < 0 || nFromChannel > 15 || nToChannel < 0 || nToChannel > 15) {
        return;
    }
    for (int r = 0; r < m_nControllerCount; ++r) {
        m_controllerValues[static_cast<size_t>(r) * 16 + nToChannel] =
            m_controllerValues[static_cast<size_t>(r) * 16 + nFromChannel];
    }
}

void CMidiDevice::ResendControllerValues(int nChannel) {
    if (m_hOutput == nullptr || nChannel < 0 || nChannel > 15) {
        return;
    }
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    for (int r = 0; r < std::min(nCount, m_nControllerCount); ++r) {
        const int nValue = m_controllerValues[static_cast<size_t>(r) * 16 + nChannel];
        // A stored 0 is taken as nothing to restore, so a controller set to 0 is not sent again.
        if (nValue != 0) {
            SendController(pTable[r].nNumber, nValue, nChannel);
        }
    }
}

// In the normal mode the value is split into two 7-bit parts, so 1000 reads as Ctrl0:7 and
// Ctrl32:104. A mode without a case leaves the caller's text as it was.
void CMidiDevice::DescribeBankSelect(int nValue, std::string& text) const {
    switch (m_nBankSelectMode) {
    case kBankNormal:
        text = "Bank Select Ctrl0:" + ConfigIntText((nValue >> 7) & 127) +
               " Ctrl32:" + ConfigIntText(nValue & 127);
        break;
    case kBankController0:
    case kBankController32:
        text = "Bank Select Ctrl0:" + ConfigIntText(nValue & 127);
        break;
    case kBankProgram:
        text = "Bank Select via Patch: " + ConfigIntText(nValue & 0xFFFF);
        break;
    default:
        break;
    }
}

// SetBankSelectMode and SetDrumChannels change the device's fields only, so an open port learns of
// new settings when this is called.
void CMidiDevice::ApplyToOutputPort() const {
    if (m_hOutput != nullptr) {
        MidiOutSetBankSelectMode(m_hOutput, m_nBankSelectMode);
        MidiOutSetDrumChannels(m_hOutput, m_bDrumChannels);
    }
}

void CMidiDevice::ResetChannelTable() {
    // The state and owner arrays are changed under one lock, so code that takes the same lock does
    // not see one reset without the other.
    CSingleLock lock(&m_lock);
    std::fill(std::begin(m_nChannelStates), std::end(m_nChannelStates), kChannelFree);
    std::fill(std::begin(m_pChannelOwners), std::end(m_pChannelOwners), nullptr);
}

int CMidiDevice::GetChannelState(int nChannel) const {
    if (nChannel < 0 || nChannel > 15) {
        // An invalid channel reads as free rather than failing, so this result does not prove that
        // the channel exists.
        return kChannelFree;
    }
    CSingleLock lock(&m_lock);
    return m_nChannelStates[nChannel];
}

// Overwrites the state and the owner without looking at the earlier ones, so deciding whether a
// channel may be taken is up to the caller. The owner is just remembered here, neither used nor
// freed.
void CMidiDevice::SetChannelState(int nChannel, int nState, void* pOwner) {
    if (nChannel < 0 || nChannel > 15) {
        return;
    }
    CSingleLock lock(&m_lock);
    m_nChannelStates[nChannel] = nState;
    m_pChannelOwners[nChannel] = pOwner;
}

CListMidiDevice::~CListMidiDevice() {
    // Deletes the devices through their destructors and not through Delete, so configurations that
    // still point at them are not updated.
    DeleteAllElements();
}

void CListMidiDevice::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    SerializeElements(ar);
}

// The first device in list order that reports a hit wins.
CMidiConfigNode* CListMidiDevice::HitTest(POINT pt, CMidiDeviceConfig* pConfig) {
    for (CMidiDevice* p : *this) {
        if (CMidiConfigNode* pHit = p->HitTest(pt, pConfig)) {
            return pHit;
        }
    }
    return nullptr;
}

void CListMidiDevice::Deselect(BOOL bClearRect) {
    SetModified();
    m_nSelected = 0;
    for (CMidiDevice* p : *this) {
        p->Deselect(bClearRect);
    }
}

void CListMidiDevice::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    // An empty list gives the single line "none" without the heading.
    if (IsEmpty()) {
        ReportConfigLine(context, pCallback, "          none");
        return;
    }
    ReportConfigLine(context, pCallback, " ");
    ReportConfigLine(context, pCallback, "MIDI Devices");
    for (const CMidiDevice* p : *this) {
        p->Report(context, pCallback);
    }
}

} // namespace QV
