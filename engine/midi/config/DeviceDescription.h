// MIDI device descriptions: what a kind of instrument offers (its banks, the names of its
// programs and of its drum notes), grouped by manufacturer. A description list is the
// content of one device description file (".mdd", a profile file) or of an imported
// instrument definition file (".ins", import only). The configured devices of the MIDI
// setup are made from descriptions, and configured devices are exported into them.
//
// The ".mdd" file is kept in step with the tree: every edit writes the sections it changes
// straight to the file, so there is no separate save.
//
//   [Manufacturers]            Mfg1=<manufacturer> ...
//   [Devices for Mfg:<mfg>]    Device1=<device> ...
//   [Device:<device>]          InputDevice, OutputDevice, ExternalDevice, HardwareDelayMsec,
//                              BankSelect, ContrastPercent, ContrastCenter,
//                              Bank1=<value>,<bank> ...
//   [Bank:<device>,<bank>]     Program1=<number>,<program> ...  (older files: [Bank:<bank>])
//   [<device>:<bank>:<program>] NoteName1=<pitch>,<name> ...
//
// Numbered keys run from 1 without gaps; a list ends at the first key that is missing, empty
// or "?". Names are read back cut at fixed lengths (kMaxManufacturerName and the others
// below), and the sections of an item are found by its name as read: names given to the
// tree are therefore cut to those lengths when they are made, so that what is written is
// always found again.
#pragma once

#include "platform/core/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace QV {

class CMidiBank;
class CMidiDevice;
class CMidiDeviceConfigManager;
class CListMidiProgram;

class CDeviceManufacturer;
class CDeviceDescription;
class CMidiDeviceDescriptionList;

// The longest texts read back from a ".mdd" file: a manufacturer's and a device's name, the
// bank-select method, and the whole "<number>,<name>" value of a bank, a program and a
// drum-note name.
constexpr std::size_t kMaxManufacturerName = 29;
constexpr std::size_t kMaxDeviceName = 79;
constexpr std::size_t kMaxBankSelectText = 18;
constexpr std::size_t kMaxBankValue = 36;
constexpr std::size_t kMaxProgramValue = 36;
constexpr std::size_t kMaxNoteNameValue = 79;

// The base of the description classes: run-time class information, nothing stored.
class CMidiDeviceDescriptionNode : public CObject {
    DECLARE_DYNAMIC(CMidiDeviceDescriptionNode)
public:
    CMidiDeviceDescriptionNode() = default;
    CMidiDeviceDescriptionNode(const CMidiDeviceDescriptionNode&) = delete;
    CMidiDeviceDescriptionNode& operator=(const CMidiDeviceDescriptionNode&) = delete;
    ~CMidiDeviceDescriptionNode() override = default;
};

class CNoteNameDescription : public CMidiDeviceDescriptionNode {
    DECLARE_DYNAMIC(CNoteNameDescription)
public:
    CNoteNameDescription(const std::string& name, int nPitch) : m_strName(name), m_nPitch(nPitch) {}
    std::string m_strName;
    int m_nPitch = 0;
};

// The drum-note names of programs: shared by the programs that point at it and owned by
// the manufacturer it was made for. Tables read from ".mdd" files have no name.
struct CNoteNameTable {
    std::string m_strName;
    std::vector<std::unique_ptr<CNoteNameDescription>> m_entries;

    void AddEntry(const std::string& name, int nPitch) {
        m_entries.push_back(std::make_unique<CNoteNameDescription>(name, nPitch));
    }
};

class CProgramDescription : public CMidiDeviceDescriptionNode {
    DECLARE_DYNAMIC(CProgramDescription)
public:
    static constexpr int kDefaultPatch = 128; // "Default Patch": its drum notes serve the bank

    CProgramDescription(const std::string& name, int nNumber);
    void SetNoteNames(CNoteNameTable* pTable) { m_pNoteNames = pTable; }

    std::string m_strName;
    int m_nNumber = 0;
    CNoteNameTable* m_pNoteNames = nullptr; // not owned
};

class CBankDescription : public CMidiDeviceDescriptionNode {
    DECLARE_DYNAMIC(CBankDescription)
public:
    CBankDescription(const std::string& name, int nValue);

    CProgramDescription* AddProgram(const std::string& name, int nNumber);
    CProgramDescription* FindProgram(int nNumber) const;

    // A configured bank in the device's bank list, with the programs and their drum notes
    // when asked.
    CMidiBank* CreateConfigBank(CMidiDevice* pDevice, bool bWithPrograms) const;
    // Appends a program of each number and name to the list (for showing them).
    void FillProgramList(CListMidiProgram* pList) const;

    // The sections of the bank in the file of its device.
    void Write(const std::string& path, const CDeviceDescription& device, bool bRecurse) const;
    void Clear(const std::string& path, const CDeviceDescription& device) const;

    std::string m_strName;
    int m_nValue = 0;
    std::vector<std::unique_ptr<CProgramDescription>> m_programs;

private:
    friend class CDeviceDescription;
    void Read(const std::string& path, const CDeviceDescription& device,
              CDeviceManufacturer& manufacturer);
};

class CDeviceDescription : public CMidiDeviceDescriptionNode {
    DECLARE_DYNAMIC(CDeviceDescription)
public:
    // Bank-select methods, as the configured device has them.
    enum { kNormal = 0, kController0 = 1, kController32 = 2, kPatch100To127 = 3, kNone = 4 };
    // The method's text in the file ("Normal", "Ctl 0", "Ctl 32", "Patch 100 to 127", "None").
    static const char* GetBankSelectText(int nMethod);
    // A text back to its method (letter case counts); any other text is "Normal".
    static int ParseBankSelectText(const std::string& text);

    // Method "Normal", input, output and external, contrast 0 and 0, no delay.
    CDeviceDescription(const std::string& name, CDeviceManufacturer* pManufacturer);

    CBankDescription* AddBank(const std::string& name, int nValue);
    CBankDescription* FindBankByValue(int nValue) const;
    CBankDescription* FindBankByName(const std::string& name) const;

    // A description of the configured bank (its programs, and each program's drum notes as
    // a note-name table of the manufacturer), put into the banks in name order; then the
    // device is written with its banks. An existing bank of that name gives way to it.
    CBankDescription* ExportBank(const CMidiBank& bank, const std::string& path);
    // Takes the bank out, rewrites the bank list and clears the bank's sections; deletes it.
    void RemoveBank(CBankDescription* pBank, const std::string& path);

    // A configured device in the manager's device list, unassigned in every configuration,
    // with the banks (and their programs) when asked.
    CMidiDevice* CreateConfigDevice(CMidiDeviceConfigManager& manager, bool bWithBanks) const;

    void Write(const std::string& path, bool bRecurse) const;
    // Deletes the device's section (and with bRecurse its banks' sections).
    void Clear(const std::string& path, bool bRecurse) const;

    std::string m_strName;
    int m_nBankSelect = kNormal;
    BOOL m_bInput = TRUE;
    BOOL m_bOutput = TRUE;
    BOOL m_bExternal = TRUE;
    int m_nContrastPercent = 0;
    int m_nContrastCenter = 0;
    int m_nHardwareDelay = 0;
    std::vector<std::unique_ptr<CBankDescription>> m_banks;
    CDeviceManufacturer* m_pManufacturer = nullptr; // not owned

private:
    friend class CDeviceManufacturer;
    void Read(const std::string& path);
};

class CDeviceManufacturer : public CMidiDeviceDescriptionNode {
    DECLARE_DYNAMIC(CDeviceManufacturer)
public:
    explicit CDeviceManufacturer(const std::string& name);
    ~CDeviceManufacturer() override;

    CDeviceDescription* AddDevice(const std::string& name);
    CDeviceDescription* FindDeviceByName(const std::string& name) const;
    // A new note-name table registered with the manufacturer.
    CNoteNameTable* AddNoteNameTable(const std::string& name);
    CNoteNameTable* FindNoteNameTable(const std::string& name) const;

    // A description of the configured device (its name, method, flags and delay, contrast
    // 100 and 64), put into the devices in name order and written, with its banks when asked;
    // then the device list is rewritten. An existing device of that name gives way to it.
    CDeviceDescription* ExportDevice(const CMidiDevice& device, const std::string& path,
                                     bool bWithBanks);
    // Takes the device out, rewrites the device list and clears the device's sections;
    // deletes it.
    void RemoveDevice(CDeviceDescription* pDevice, const std::string& path);

    void WriteDevices(const std::string& path, bool bRecurse) const;
    // Deletes the device list's section (and with bRecurse the devices' own sections).
    void Clear(const std::string& path, bool bRecurse) const;

    // Reads an instrument definition file into the manufacturer: its instruments become
    // devices with their banks, programs and drum-note names. A file that cannot be opened
    // adds nothing.
    void ImportIns(const std::string& path);

    std::string m_strName;
    std::vector<std::unique_ptr<CDeviceDescription>> m_devices;
    std::vector<std::unique_ptr<CNoteNameTable>> m_noteNameTables;
    CMidiDeviceDescriptionList* m_pList = nullptr; // the list holding it (not owned)

private:
    friend class CMidiDeviceDescriptionList;
    void Read(const std::string& path);
};

class CMidiDeviceDescriptionList : public CMidiDeviceDescriptionNode {
    DECLARE_DYNAMIC(CMidiDeviceDescriptionList)
public:
    CMidiDeviceDescriptionList();
    ~CMidiDeviceDescriptionList() override;

    // Reads the whole file; a missing file gives an empty list. Always TRUE.
    BOOL Read(const std::string& path);
    // A new manufacturer in name order; "Manufacturers" is rewritten. An existing
    // manufacturer of that name is answered instead, with its devices.
    CDeviceManufacturer* AddManufacturer(const std::string& name, const std::string& path);
    CDeviceManufacturer* FindManufacturer(const std::string& name) const;
    void WriteManufacturers(const std::string& path, bool bRecurse) const;
    // Deletes "Manufacturers" (and with bRecurse every manufacturer's sections).
    void Clear(const std::string& path, bool bRecurse) const;

    // For a path ending in ".ins" (any letter case): a manufacturer named after the file is
    // appended and the file imported into it. Other paths do nothing. The new manufacturer,
    // or null.
    CDeviceManufacturer* ImportInstrumentDefinitions(const std::string& path);

    std::vector<std::unique_ptr<CDeviceManufacturer>> m_manufacturers;
};

// The name a manufacturer gets from an instrument definition file: the file's name
// without its folder and its last four characters, in lower case with a capital first.
std::string ManufacturerNameOfInsFile(const std::string& path);

} // namespace QV
