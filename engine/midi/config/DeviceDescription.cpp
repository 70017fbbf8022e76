/*
 * Keeps a catalogue of MIDI instrument descriptions in a profile (INI) file and turns its entries
 * into configuration devices and back. The list owns manufacturers, these own devices and
 * note-name tables, devices own banks and banks own programs; programs only point at tables of
 * their manufacturer. Reading walks down this tree by numbered keys, and the names found there
 * form the names of the sections below. Exporting and removing change the tree and rewrite whole
 * sections from it, so the file must be read first or entries that exist only in the file are
 * lost.
 */
#include "engine/midi/config/DeviceDescription.h"

#include "engine/midi/config/Bank.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "platform/core/Ascii.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <string_view>

namespace QV {

// Run-time class information only: these classes are stored through profile keys and not through
// an archive, unlike CMidiDevice with its Serialize.
IMPLEMENT_DYNAMIC(CMidiDeviceDescriptionNode, CObject)
IMPLEMENT_DYNAMIC(CNoteNameDescription, CMidiDeviceDescriptionNode)
IMPLEMENT_DYNAMIC(CProgramDescription, CMidiDeviceDescriptionNode)
IMPLEMENT_DYNAMIC(CBankDescription, CMidiDeviceDescriptionNode)
IMPLEMENT_DYNAMIC(CDeviceDescription, CMidiDeviceDescriptionNode)
IMPLEMENT_DYNAMIC(CDeviceManufacturer, CMidiDeviceDescriptionNode)
IMPLEMENT_DYNAMIC(CMidiDeviceDescriptionList, CMidiDeviceDescriptionNode)

namespace {

// The root section, from which everything else is reached by name. Mfg1=Maker leads to "Devices
// for Mfg:Maker", Device1=Synth there to "Device:Synth", and Bank1=0,Drums there to
// "Bank:Synth,Drums".
constexpr const char* kManufacturers = "Manufacturers";

// The position of a text is the number it stands for. ExportDevice and CreateConfigDevice pass
// that number unchanged from and to the mode of a CMidiDevice, so the order here must follow the
// bank-select modes in Device.h.
constexpr const char* kBankSelectTexts[] = {"Normal", "Ctl 0", "Ctl 32", "Patch 100 to 127",
                                            "None"};

// Numbers start at 1 in the readers and the writers, so the third bank of a device is "Bank3".
std::string Numbered(const char* key, std::size_t i) {
    return key + std::to_string(i);
}

// The result is a view into the caller's characters and must not outlive them; FileName copies it
// into a string for that reason.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && ascii::IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && ascii::IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A name as the file gives it back: without surrounding blanks (the profile functions drop
// them) and at most limit characters long (the reader cuts longer values).
std::string FileName(const std::string& name, std::size_t limit) {
    std::string_view s = TrimBlanks(name);
    // Trimmed again after the cut, because the cut can leave a blank at the end: "Piano One" with
    // limit 6 becomes "Piano " and then "Piano".
    return std::string(TrimBlanks(s.substr(0, std::min(limit, s.size()))));
}

// The name part of a "<number>,<name>" value that must fit in limit characters.
std::string FileNameWithNumber(const std::string& name, int nNumber, std::size_t limit) {
    // The digits, a minus sign if there is one, and the comma share the limit with the name.
    // Number 128 uses 4 characters, so a limit of 40 would leave 36 for the name.
    const std::size_t used = std::to_string(nNumber).size() + 1;
    return FileName(name, limit > used ? limit - used : 0);
}

// The value of a key cut at limit characters; "?" when it is missing.
std::string ReadValue(const std::string& section, const std::string& key, std::size_t limit,
                      const std::string& path) {
    // One character more than the limit, for the terminating null; the count returned below does
    // not include it.
    std::vector<char> buffer(limit + 1);
    const DWORD n = GetPrivateProfileString(section.c_str(), key.c_str(), "?", buffer.data(),
                                            static_cast<DWORD>(buffer.size()), path.c_str());
    return std::string(buffer.data(), n);
}

// A numbered list ends at the first key that is missing, empty or "?".
bool EndsList(const std::string& value) {
    // Only the first character is tested, so a numbered value such as "5,?" does not end a list.
    // Readers stop at the first gap, which is why writers number without holes.
    return value.empty() || value.front() == '?';
}

// The leading decimal number of a text (an optional sign and digits; 0 when there are none).
int LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && ascii::IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && ascii::IsDigit(text[i]); ++i) {
        // Capped at each digit, so that a long row of digits cannot overflow: "99999999999" gives
        // 2147483647, and with a minus sign -2147483647, which still fits an int.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 0x7FFFFFFF);
    }
    return static_cast<int>(negative ? -value : value);
}

// A "<number>,<name>" value: the number before the first comma and the rest as the name
// (empty without a comma).
struct NumberAndName {
    int nNumber = 0;
    std::string name;
    // Tells "36" from "36,", which both leave the name empty.
    bool bComma = false;
};

NumberAndName SplitNumberAndName(const std::string& value) {
    NumberAndName result;
    const auto comma = value.find(',');
    // Without a comma the position is npos and substr takes the whole text, so "12" still gives
    // the number 12.
    result.nNumber = LeadingNumber(std::string_view(value).substr(0, comma));
    if (comma != std::string::npos) {
        result.bComma = true;
        result.name = value.substr(comma + 1);
    }
    return result;
}

// The counterpart of SplitNumberAndName. The name needs no escaping although it may hold commas:
// the split is at the first comma, and the number never contains one, so "3,Pad, warm" gives back
// "Pad, warm".
std::string NumberAndNameValue(int nNumber, const std::string& name) {
    return std::to_string(nNumber) + "," + name;
}

void WriteKey(const std::string& section, const std::string& key, const std::string& value,
              const std::string& path) {
    WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str());
}

void WriteInt(const std::string& section, const std::string& key, int nValue,
              const std::string& path) {
    WriteKey(section, key, std::to_string(nValue), path);
}

void DeleteSection(const std::string& section, const std::string& path) {
    // A null key makes the profile function remove the section with all its keys.
    WritePrivateProfileString(section.c_str(), nullptr, nullptr, path.c_str());
}

std::string DevicesSection(const std::string& manufacturer) {
    return "Devices for Mfg:" + manufacturer;
}

std::string DeviceSection(const std::string& device) {
    return "Device:" + device;
}

std::string BankSection(const std::string& device, const std::string& bank) {
    return "Bank:" + device + "," + bank;
}

// The form without a device name, shared by every device that has a bank of this name. It is read
// and deleted here but no longer written.
std::string OlderBankSection(const std::string& bank) {
    return "Bank:" + bank;
}

// The program part is the name held by the description, so the program numbered kDefaultPatch is
// found under "Default Patch", whatever name its key gave.
std::string NoteNameSection(const std::string& device, const std::string& bank,
                            const std::string& program) {
    return device + ":" + bank + ":" + program;
}

// Puts the item into the list before the first item whose name is greater (bytewise); an
// item of the same name is replaced, after clear has removed its sections. The item in the
// list.
template <class T, class Clear>
T* InsertByName(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> pItem, Clear clear) {
    const auto same = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<T>& p) {
        return p->m_strName == pItem->m_strName;
    });
    if (same != list.end()) {
        // Must come before the assignment, which destroys the old item: its banks and programs are
        // what tells which sections to delete.
        clear(**same);
        *same = std::move(pItem);
        // The new item takes the old one's place, so the order stays as it was. Pointers to the
        // old item are invalid from here on.
        return same->get();
    }
    // Lists that were read keep the order of the file and are not sorted first, so the new item
    // simply goes before the first greater name. With "A" and "C" in the list, "B" lands between
    // them, while "a" goes to the end because capitals sort lower.
    const auto at = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<T>& p) {
        return p->m_strName.compare(pItem->m_strName) > 0;
    });
    return list.insert(at, std::move(pItem))->get();
}

// Takes the item out of the list by its name; the item, or null.
template <class T> std::unique_ptr<T> TakeByName(std::vector<std::unique_ptr<T>>& list, const T* pItem) {
    // Matched by name and not by address, so pItem may be another object of the same name, but it
    // must still be alive here.
    const auto it = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<T>& p) {
        return p->m_strName == pItem->m_strName;
    });
    if (it == list.end()) {
        return nullptr;
    }
    // Moved out before erase, which would otherwise destroy the item; the caller still needs it to
    // clear its sections.
    std::unique_ptr<T> taken = std::move(*it);
    list.erase(it);
    return taken;
}

} // namespace

// ---- Programs

CProgramDescription::CProgramDescription(const std::string& name, int nNumber)
    : m_strName(nNumber == kDefaultPatch ? "Default Patch" : name), m_nNumber(nNumber) {}

// ---- Banks

CBankDescription::CBankDescription(const std::string& name, int nValue)
    : m_strName(name), m_nValue(nValue) {}

// Appends without looking for duplicates; FindProgram then returns the first of equal numbers. The
// pointer stays valid while the vector grows, as the vector holds pointers and not the programs
// themselves.
CProgramDescription* CBankDescription::AddProgram(const std::string& name, int nNumber) {
    m_programs.push_back(std::make_unique<CProgramDescription>(name, nNumber));
    return m_programs.back().get();
}

CProgramDescription* CBankDescription::FindProgram(int nNumber) const {
    for (const auto& p : m_programs) {
        if (p->m_nNumber == nNumber) {
            return p.get();
        }
    }
    return nullptr;
}

void CBankDescription::Read(const std::string& path, const CDeviceDescription& device,
                            CDeviceManufacturer& manufacturer) {
    const std::string section = BankSection(device.m_strName, m_strName);
    const std::string older = OlderBankSection(m_strName);
    for (std::size_t i = 1;; ++i) {
        const std::string key = Numbered("Program", i);
        // Each number is looked up in the device's own section first and in the older shared
        // section only when it is missing there. The list ends when neither has it.
        std::string value = ReadValue(section, key, kMaxProgramValue, path);
        if (EndsList(value)) {
            value = ReadValue(older, key, kMaxProgramValue, path);
            if (EndsList(value)) {
                break;
            }
        }
        const NumberAndName program = SplitNumberAndName(value);
        AddProgram(program.name, program.nNumber);
    }
    for (const auto& pProgram : m_programs) {
        // The programs must be complete before this loop, since their names form the names of the
        // note sections.
        const std::string notes = NoteNameSection(device.m_strName, m_strName, pProgram->m_strName);
        for (std::size_t i = 1;; ++i) {
            const std::string value =
                ReadValue(notes, Numbered("NoteName", i), kMaxNoteNameValue, path);
            if (EndsList(value)) {
                break;
            }
            const NumberAndName entry = SplitNumberAndName(value);
            // An entry without a comma or a name is passed over but does not end the list, so the
            // notes after it are still read.
            if (!entry.bComma || entry.name.empty()) {
                continue;
            }
            // Created at the first usable entry, so a program without note names keeps a null
            // pointer, which Write and CreateConfigBank test for. The manufacturer owns the table.
            if (pProgram->m_pNoteNames == nullptr) {
                pProgram->SetNoteNames(manufacturer.AddNoteNameTable(std::string()));
            }
            pProgram->m_pNoteNames->AddEntry(entry.name, entry.nNumber);
        }
    }
}

void CBankDescription::Write(const std::string& path, const CDeviceDescription& device,
                             bool bRecurse) const {
    const std::string section = BankSection(device.m_strName, m_strName);
    // Emptied first so that no higher numbers survive: when a bank shrinks from five programs to
    // three, old Program4 and Program5 keys would otherwise be read again.
    DeleteSection(section, path);
    std::size_t i = 1;
    for (const auto& pProgram : m_programs) {
        WriteKey(section, Numbered("Program", i++),
                 NumberAndNameValue(pProgram->m_nNumber, pProgram->m_strName), path);
    }
    // Without recursion only the program list is rewritten and the note-name sections stay as they
    // are.
    if (!bRecurse) {
        return;
    }
    for (const auto& pProgram : m_programs) {
        if (pProgram->m_pNoteNames == nullptr) {
            continue;
        }
        const std::string notes = NoteNameSection(device.m_strName, m_strName, pProgram->m_strName);
        DeleteSection(notes, path);
        std::size_t n = 1;
        for (const auto& pEntry : pProgram->m_pNoteNames->m_entries) {
            WriteKey(notes, Numbered("NoteName", n++),
                     NumberAndNameValue(pEntry->m_nPitch, pEntry->m_strName), path);
        }
    }
}

// Works from the programs in memory, so the bank must still be complete when this is called, even
// if it has already been taken out of its device.
void CBankDescription::Clear(const std::string& path, const CDeviceDescription& device) const {
    DeleteSection(BankSection(device.m_strName, m_strName), path);
    for (const auto& pProgram : m_programs) {
        DeleteSection(NoteNameSection(device.m_strName, m_strName, pProgram->m_strName), path);
    }
    // Older files keep the programs of a bank name in one section for every device. Banks
    // of that name in other devices get sections of their own first, so that they keep
    // their programs.
    if (device.m_pManufacturer != nullptr && device.m_pManufacturer->m_pList != nullptr) {
        for (const auto& pManufacturer : device.m_pManufacturer->m_pList->m_manufacturers) {
            for (const auto& pDevice : pManufacturer->m_devices) {
                // The device being cleared is skipped: while an item is being replaced it still
                // holds the old bank, and writing that would bring back the section just deleted.
                if (pDevice.get() == &device) {
                    continue;
                }
                if (const CBankDescription* pOther = pDevice->FindBankByName(m_strName)) {
                    // No recursion is needed, because note-name sections already carry the device
                    // name and are not shared.
                    pOther->Write(path, *pDevice, false);
                }
            }
        }
    }
    DeleteSection(OlderBankSection(m_strName), path);
}

// Adds the bank to the configuration device and, if asked, its programs with their note names as
// drum notes.
CMidiBank* CBankDescription::CreateConfigBank(CMidiDevice* pDevice, bool bWithPrograms) const {
    CMidiBank* pBank = pDevice->AddBank(m_nValue, m_strName);
    if (!bWithPrograms) {
        return pBank;
    }
    for (const auto& pProgram : m_programs) {
        auto* pConfigProgram =
            new CMidiProgram(pBank->GetPrograms(), pProgram->m_nNumber, pProgram->m_strName);
        if (pProgram->m_pNoteNames == nullptr) {
            continue;
        }
        for (const auto& pEntry : pProgram->m_pNoteNames->m_entries) {
            CDrumNote* pNote = pConfigProgram->GetDrumNotes()->AddDrumNote(nullptr);
            pNote->m_strName = pEntry->m_strName;
            // Limited to the MIDI note range before narrowing to a byte: 300 becomes 127 and not
            // 44, and -1 becomes 0 and not 255. The description holds one pitch per note, so
            // playback and recording both get it.
            pNote->m_nPlaybackPitch = static_cast<BYTE>(std::clamp(pEntry->m_nPitch, 0, 127));
            pNote->m_nRecordingPitch = pNote->m_nPlaybackPitch;
        }
    }
    return pBank;
}

void CBankDescription::FillProgramList(CListMidiProgram* pList) const {
    for (const auto& pProgram : m_programs) {
        new CMidiProgram(pList, pProgram->m_nNumber, pProgram->m_strName);
    }
}

// ---- Devices

const char* CDeviceDescription::GetBankSelectText(int nMethod) {
    // The range check protects the table index; a number outside it gives the first text,
    // "Normal".
    return nMethod >= kNormal && nMethod <= kNone ? kBankSelectTexts[nMethod] : kBankSelectTexts[0];
}

// The text must match exactly, including case. Anything else, such as a text cut by the read
// limit, counts as kNormal.
int CDeviceDescription::ParseBankSelectText(const std::string& text) {
    for (int i = kNormal; i <= kNone; ++i) {
        if (text == kBankSelectTexts[i]) {
            return i;
        }
    }
    return kNormal;
}

CDeviceDescription::CDeviceDescription(const std::string& name, CDeviceManufacturer* pManufacturer)
    : m_strName(name), m_pManufacturer(pManufacturer) {}

CBankDescription* CDeviceDescription::AddBank(const std::string& name, int nValue) {
    m_banks.push_back(std::make_unique<CBankDescription>(name, nValue));
    return m_banks.back().get();
}

CBankDescription* CDeviceDescription::FindBankByValue(int nValue) const {
    for (const auto& p : m_banks) {
        if (p->m_nValue == nValue) {
            return p.get();
        }
    }
    return nullptr;
}

CBankDescription* CDeviceDescription::FindBankByName(const std::string& name) const {
    for (const auto& p : m_banks) {
        if (p->m_strName == name) {
            return p.get();
        }
    }
    return nullptr;
}

// Appends to m_banks, so it expects a description that has no banks yet. Missing keys take the
// defaults given here: input, output and external on, no delay, normal bank selection.
void CDeviceDescription::Read(const std::string& path) {
    const std::string section = DeviceSection(m_strName);
    const char* s = section.c_str();
    const char* file = path.c_str();
    m_bInput = GetPrivateProfileInt(s, "InputDevice", 1, file) != 0;
    // Reads one character only to learn whether the key exists. If it doesn't, the InOut key
    // decides: InOut=0 turns the output off, and with neither key it is on.
    if (ReadValue(section, "OutputDevice", 1, path) == "?") {
        m_bOutput = GetPrivateProfileInt(s, "InOut", 1, file) != 0;
    } else {
        m_bOutput = GetPrivateProfileInt(s, "OutputDevice", 1, file) != 0;
    }
    m_bExternal = GetPrivateProfileInt(s, "ExternalDevice", 1, file) != 0;
    m_nHardwareDelay = static_cast<int>(GetPrivateProfileInt(s, "HardwareDelayMsec", 0, file));
    std::vector<char> method(kMaxBankSelectText + 1);
    const DWORD n = GetPrivateProfileString(s, "BankSelect", "Normal", method.data(),
                                            static_cast<DWORD>(method.size()), file);
    m_nBankSelect = ParseBankSelectText(std::string(method.data(), n));
    m_nContrastPercent = static_cast<int>(GetPrivateProfileInt(s, "ContrastPercent", 100, file));
    m_nContrastCenter = static_cast<int>(GetPrivateProfileInt(s, "ContrastCenter", 64, file));
    for (std::size_t i = 1;; ++i) {
        const std::string value = ReadValue(section, Numbered("Bank", i), kMaxBankValue, path);
        if (EndsList(value)) {
            break;
        }
        const NumberAndName bank = SplitNumberAndName(value);
        AddBank(bank.name, bank.nNumber);
    }
    for (const auto& pBank : m_banks) {
        // The manufacturer is dereferenced here because it owns the note-name tables, so a
        // description without one must not be read.
        pBank->Read(path, *this, *m_pManufacturer);
    }
}

void CDeviceDescription::Write(const std::string& path, bool bRecurse) const {
    const std::string section = DeviceSection(m_strName);
    // This also drops an InOut key, whose meaning is carried on by the OutputDevice key written
    // below.
    DeleteSection(section, path);
    WriteInt(section, "InputDevice", m_bInput ? 1 : 0, path);
    WriteInt(section, "OutputDevice", m_bOutput ? 1 : 0, path);
    WriteInt(section, "ExternalDevice", m_bExternal ? 1 : 0, path);
    WriteInt(section, "HardwareDelayMsec", m_nHardwareDelay, path);
    WriteKey(section, "BankSelect", GetBankSelectText(m_nBankSelect), path);
    WriteInt(section, "ContrastPercent", m_nContrastPercent, path);
    WriteInt(section, "ContrastCenter", m_nContrastCenter, path);
    std::size_t i = 1;
    for (const auto& pBank : m_banks) {
        WriteKey(section, Numbered("Bank", i++), NumberAndNameValue(pBank->m_nValue, pBank->m_strName),
                 path);
    }
    // Without recursion the banks are only listed, and their own sections stay untouched.
    if (bRecurse) {
        for (const auto& pBank : m_banks) {
            pBank->Write(path, *this, true);
        }
    }
}

void CDeviceDescription::Clear(const std::string& path, bool bRecurse) const {
    DeleteSection(DeviceSection(m_strName), path);
    if (bRecurse) {
        for (const auto& pBank : m_banks) {
            pBank->Clear(path, *this);
        }
    }
}

CBankDescription* CDeviceDescription::ExportBank(const CMidiBank& bank, const std::string& path) {
    CProfileBatch batch(path);
    // Names are cut to what the file gives back, so that the section names built from them now are
    // the same as those built after the next read.
    auto pNew = std::make_unique<CBankDescription>(
        FileNameWithNumber(bank.m_strName, bank.m_nBankValue, kMaxBankValue), bank.m_nBankValue);
    if (bank.GetPrograms() != nullptr) {
        for (const CMidiProgram* pProgram : *bank.GetPrograms()) {
            CProgramDescription* pDescription = pNew->AddProgram(
                FileNameWithNumber(pProgram->m_strName, pProgram->m_nNumber, kMaxProgramValue),
                pProgram->m_nNumber);
            // Without a manufacturer nobody could own a note-name table, so the program is
            // exported without its drum notes.
            if (!pProgram->HasDrumNotes() || m_pManufacturer == nullptr) {
                continue;
            }
            CNoteNameTable* pTable = m_pManufacturer->AddNoteNameTable(std::string());
            for (const CDrumNote* pNote : *pProgram->GetDrumNotes()) {
                // Only the playback pitch is kept. A note played at 36 and recorded at 38 comes
                // back from CreateConfigBank with 36 for both.
                pTable->AddEntry(
                    FileNameWithNumber(pNote->m_strName, pNote->m_nPlaybackPitch, kMaxNoteNameValue),
                    pNote->m_nPlaybackPitch);
            }
            pDescription->SetNoteNames(pTable);
        }
    }
    CBankDescription* pBank = InsertByName(
        m_banks, std::move(pNew), [&](const CBankDescription& old) { old.Clear(path, *this); });
    // Everything is rewritten, because a bank inserted in the middle moves the key numbers of
    // those after it: a new first bank turns Bank1 into Bank2.
    Write(path, true);
    return pBank;
}

void CDeviceDescription::RemoveBank(CBankDescription* pBank, const std::string& path) {
    CProfileBatch batch(path);
    // Taken out first, so that the Write below lists only the remaining banks. The bank lives
    // until this method returns, which lets Clear use its programs; the caller's pointer is
    // invalid afterwards.
    std::unique_ptr<CBankDescription> taken = TakeByName(m_banks, pBank);
    if (taken == nullptr) {
        return;
    }
    Write(path, false);
    taken->Clear(path, *this);
}

CMidiDevice* CDeviceDescription::CreateConfigDevice(CMidiDeviceConfigManager& manager,
                                                    bool bWithBanks) const {
    // TRUE gives every configuration an unassigned connection for the new device. The contrast
    // values are not passed on, as CMidiDevice has no fields for them.
    auto* pDevice = new CMidiDevice(manager.m_pDevices, m_strName, TRUE, nullptr);
    pDevice->SetInput(m_bInput);
    pDevice->SetOutput(m_bOutput);
    pDevice->SetExternal(m_bExternal);
    pDevice->SetHardwareDelay(m_nHardwareDelay);
    pDevice->SetBankSelectMode(m_nBankSelect);
    if (bWithBanks) {
        for (const auto& pBank : m_banks) {
            pBank->CreateConfigBank(pDevice, true);
        }
    }
    return pDevice;
}

// ---- Manufacturers

CDeviceManufacturer::CDeviceManufacturer(const std::string& name) : m_strName(name) {}

CDeviceManufacturer::~CDeviceManufacturer() {
    m_devices.clear(); // before the note-name tables their programs point at
}

// Appends in the order of the calls and gives the device its way back to this manufacturer, which
// reading and clearing its banks rely on.
CDeviceDescription* CDeviceManufacturer::AddDevice(const std::string& name) {
    m_devices.push_back(std::make_unique<CDeviceDescription>(name, this));
    return m_devices.back().get();
}

CDeviceDescription* CDeviceManufacturer::FindDeviceByName(const std::string& name) const {
    for (const auto& p : m_devices) {
        if (p->m_strName == name) {
            return p.get();
        }
    }
    return nullptr;
}

// Always makes a new table, even for a name already in use. Programs keep bare pointers to it, so
// it must stay in this list as long as they do.
CNoteNameTable* CDeviceManufacturer::AddNoteNameTable(const std::string& name) {
    m_noteNameTables.push_back(std::make_unique<CNoteNameTable>());
    m_noteNameTables.back()->m_strName = name;
    return m_noteNameTables.back().get();
}

CNoteNameTable* CDeviceManufacturer::FindNoteNameTable(const std::string& name) const {
    for (const auto& p : m_noteNameTables) {
        if (p->m_strName == name) {
            return p.get();
        }
    }
    return nullptr;
}

void CDeviceManufacturer::Read(const std::string& path) {
    const std::string section = DevicesSection(m_strName);
    for (std::size_t i = 1;; ++i) {
        // A device key holds the bare name without a number, so the whole value is the name,
        // commas included.
        const std::string value = ReadValue(section, Numbered("Device", i), kMaxDeviceName, path);
        if (EndsList(value)) {
            break;
        }
        AddDevice(value)->Read(path);
    }
}

void CDeviceManufacturer::WriteDevices(const std::string& path, bool bRecurse) const {
    const std::string section = DevicesSection(m_strName);
    // The list is rebuilt from the vector, so the numbers close up after a removal: without the
    // second of three devices, Device3 becomes Device2.
    DeleteSection(section, path);
    std::size_t i = 1;
    for (const auto& pDevice : m_devices) {
        WriteKey(section, Numbered("Device", i++), pDevice->m_strName, path);
    }
    if (bRecurse) {
        for (const auto& pDevice : m_devices) {
            pDevice->Write(path, true);
        }
    }
}

void CDeviceManufacturer::Clear(const std::string& path, bool bRecurse) const {
    DeleteSection(DevicesSection(m_strName), path);
    if (bRecurse) {
        for (const auto& pDevice : m_devices) {
            pDevice->Clear(path, true);
        }
    }
}

CDeviceDescription* CDeviceManufacturer::ExportDevice(const CMidiDevice& device,
                                                      const std::string& path, bool bWithBanks) {
    CProfileBatch batch(path);
    auto pNew = std::make_unique<CDeviceDescription>(FileName(device.m_strName, kMaxDeviceName), this);
    pNew->m_nBankSelect = device.m_nBankSelectMode;
    pNew->m_bInput = device.m_bInput;
    pNew->m_bOutput = device.m_bOutput;
    pNew->m_bExternal = device.m_bExternal;
    pNew->m_nHardwareDelay = device.m_nHardwareDelay;
    // The same values that Read assumes when the keys are missing; a configuration device has none
    // to copy.
    pNew->m_nContrastPercent = 100;
    pNew->m_nContrastCenter = 64;
    CDeviceDescription* pDevice = InsertByName(
        m_devices, std::move(pNew), [&](const CDeviceDescription& old) { old.Clear(path, true); });
    // Writes the device before it has banks; each ExportBank call below then adds one and writes
    // the device again. The banks end up ordered by name and not as in the source device.
    pDevice->Write(path, false);
    if (bWithBanks && device.GetBanks() != nullptr) {
        for (const CMidiBank* pBank : *device.GetBanks()) {
            pDevice->ExportBank(*pBank, path);
        }
    }
    // Last, the device list is renumbered to include the new name; the sections of the other
    // devices are not touched.
    WriteDevices(path, false);
    return pDevice;
}

void CDeviceManufacturer::RemoveDevice(CDeviceDescription* pDevice, const std::string& path) {
    CProfileBatch batch(path);
    std::unique_ptr<CDeviceDescription> taken = TakeByName(m_devices, pDevice);
    if (taken == nullptr) {
        return;
    }
    WriteDevices(path, false);
    // The device is out of the list by now but still points to its manufacturer, so clearing its
    // banks can still reach devices that share an older bank section.
    taken->Clear(path, true);
}

// ---- The list

CMidiDeviceDescriptionList::CMidiDeviceDescriptionList() = default;
CMidiDeviceDescriptionList::~CMidiDeviceDescriptionList() = default;

// Appends to the list, so it is meant for an empty one. A file without manufacturers leaves it
// empty and still gives TRUE.
BOOL CMidiDeviceDescriptionList::Read(const std::string& path) {
    CProfileBatch batch(path);
    for (std::size_t i = 1;; ++i) {
        const std::string value =
            ReadValue(kManufacturers, Numbered("Mfg", i), kMaxManufacturerName, path);
        if (EndsList(value)) {
            break;
        }
        m_manufacturers.push_back(std::make_unique<CDeviceManufacturer>(value));
        m_manufacturers.back()->m_pList = this;
        m_manufacturers.back()->Read(path);
    }
    return TRUE;
}

CDeviceManufacturer* CMidiDeviceDescriptionList::FindManufacturer(const std::string& name) const {
    for (const auto& p : m_manufacturers) {
        if (p->m_strName == name) {
            return p.get();
        }
    }
    return nullptr;
}

CDeviceManufacturer* CMidiDeviceDescriptionList::AddManufacturer(const std::string& name,
                                                                 const std::string& path) {
    // Shortened before the search, since the list holds names in their file form; a longer
    // spelling of a known name then finds the existing entry, and nothing is written.
    const std::string fileName = FileName(name, kMaxManufacturerName);
    if (CDeviceManufacturer* pExisting = FindManufacturer(fileName)) {
        return pExisting;
    }
    CProfileBatch batch(path);
    auto pNew = std::make_unique<CDeviceManufacturer>(fileName);
    pNew->m_pList = this;
    CDeviceManufacturer* pManufacturer =
        InsertByName(m_manufacturers, std::move(pNew), [](const CDeviceManufacturer&) {});
    WriteManufacturers(path, false);
    return pManufacturer;
}

void CMidiDeviceDescriptionList::WriteManufacturers(const std::string& path, bool bRecurse) const {
    CProfileBatch batch(path);
    DeleteSection(kManufacturers, path);
    std::size_t i = 1;
    for (const auto& pManufacturer : m_manufacturers) {
        WriteKey(kManufacturers, Numbered("Mfg", i++), pManufacturer->m_strName, path);
    }
    if (bRecurse) {
        for (const auto& pManufacturer : m_manufacturers) {
            // Recursion goes down to devices, banks, programs and note names, so the whole tree is
            // written.
            pManufacturer->WriteDevices(path, true);
        }
    }
}

// Changes the file alone; the tree in memory stays and supplies the names of the sections to
// delete.
void CMidiDeviceDescriptionList::Clear(const std::string& path, bool bRecurse) const {
    CProfileBatch batch(path);
    DeleteSection(kManufacturers, path);
    if (bRecurse) {
        for (const auto& pManufacturer : m_manufacturers) {
            pManufacturer->Clear(path, true);
        }
    }
}

} // namespace QV
