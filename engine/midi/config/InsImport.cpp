// Import of instrument definition files (".ins"): a text file in sections. Under
// ".Instrument Definitions" each "[instrument]" names a device, with "BankSelMethod=" and
// "Patch[bank]=list" lines; ".Patch Names" and ".Note Names" hold the named lists of
// program and drum-note names; "Key[bank,program]=list" lines under the instruments say
// which drum-note list a program uses. The file is read four times, one pass a job; each
// section ends at the next line that starts with ".".
#include "engine/midi/config/DeviceDescription.h"

#include "platform/core/Ascii.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QV {

namespace {

// Lines come in pieces of at most 119 characters: a longer line arrives as several pieces,
// each taken as a line of its own. The line end ("\n", "\r\n") is not part of a line.
class CInsReader {
public:
    explicit CInsReader(const std::string& path) : m_pFile(std::fopen(path.c_str(), "rb")) {}
    ~CInsReader() {
        if (m_pFile != nullptr) {
            std::fclose(m_pFile);
        }
    }
    CInsReader(const CInsReader&) = delete;
    CInsReader& operator=(const CInsReader&) = delete;

    bool IsOpen() const { return m_pFile != nullptr; }
    void Rewind() { std::rewind(m_pFile); }

    bool Next(std::string& line) {
        char buffer[120];
        if (std::fgets(buffer, sizeof buffer, m_pFile) == nullptr) {
            return false;
        }
        line = buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }

    // Reads up to the line that equals the header; false at the end of the file.
    bool FindSection(std::string_view header) {
        std::string line;
        while (Next(line)) {
            if (line == header) {
                return true;
            }
        }
        return false;
    }

private:
    std::FILE* m_pFile;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text after "[" up to "]", or to the end of the line when there is none.
std::string BracketName(std::string_view line) {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find(']')));
}

// A number as the "%i" conversion reads it (decimal, hexadecimal after "0x", octal after a
// leading "0"), or nothing when the text does not start with one.
std::optional<long> ConvertNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 0);
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}

// A "number=name" line with the number in 0..127.
bool SplitNumberLine(const std::string& line, int& nNumber, std::string& name) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    const std::optional<long> value = ConvertNumber(line.substr(0, eq));
    if (!value || *value < 0 || *value > 127) {
        return false;
    }
    nNumber = static_cast<int>(*value);
    name = line.substr(eq + 1);
    return true;
}

int DecimalNumber(const std::string& text) {
    return std::atoi(text.c_str());
}

// Pass 1: the instruments and their banks.
void ReadInstruments(CInsReader& reader, CDeviceManufacturer& manufacturer) {
    if (!reader.FindSection(".Instrument Definitions")) {
        return;
    }
    CDeviceDescription* pDevice = nullptr;
    std::string line;
    while (reader.Next(line) && !StartsWith(line, ".")) {
        if (StartsWith(line, "[")) {
            pDevice = manufacturer.AddDevice(BracketName(line));
        } else if (pDevice == nullptr) {
            continue;
        } else if (StartsWith(line, "BankSelMethod=")) {
            const char c = line.size() > 14 ? line[14] : '\0';
            pDevice->m_nBankSelect = c >= '1' && c <= '3' ? c - '0' : CDeviceDescription::kNormal;
        } else if (StartsWith(line, "Patch[")) {
            const auto close = line.find(']', 6);
            if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=') {
                continue;
            }
            const std::string bank = line.substr(6, close - 6);
            const int nValue = bank == "*" ? 0 : DecimalNumber(bank.substr(0, 9));
            pDevice->AddBank(line.substr(close + 2), nValue);
        }
    }
}

// Pass 2: the program names of the lists that banks name.
bool ReadPatchNames(CInsReader& reader, CDeviceManufacturer& manufacturer) {
    reader.Rewind();
    if (!reader.FindSection(".Patch Names")) {
        return false;
    }
    // The first bank named after the current list, taking the devices and their banks in
    // order: a list that several instruments name fills that bank only, so each line of the
    // file makes one program at the most.
    // The first bank of each name, found once (a file of many banks and many lists must
    // not compare every list with every bank).
    std::unordered_map<std::string, CBankDescription*> firstBankNamed;
    for (const auto& pDevice : manufacturer.m_devices) {
        for (const auto& pBank : pDevice->m_banks) {
            firstBankNamed.emplace(pBank->m_strName, pBank.get());
        }
    }
    CBankDescription* pCurrent = nullptr;
    std::string line;
    while (reader.Next(line) && !StartsWith(line, ".")) {
        if (StartsWith(line, "[")) {
            const auto found = firstBankNamed.find(BracketName(line));
            pCurrent = found != firstBankNamed.end() ? found->second : nullptr;
            continue;
        }
        int nNumber = 0;
        std::string name;
        if (pCurrent != nullptr && SplitNumberLine(line, nNumber, name)) {
            pCurrent->AddProgram(name, nNumber);
        }
    }
    return true;
}

// Pass 3: the drum-note name lists.
bool ReadNoteNames(CInsReader& reader, CDeviceManufacturer& manufacturer) {
    reader.Rewind();
    if (!reader.FindSection(".Note Names")) {
        return false;
    }
    CNoteNameTable* pTable = nullptr;
    std::string line;
    while (reader.Next(line) && !StartsWith(line, ".")) {
        if (StartsWith(line, "[")) {
            pTable = manufacturer.AddNoteNameTable(BracketName(line));
            continue;
        }
        int nPitch = 0;
        std::string name;
        if (pTable != nullptr && SplitNumberLine(line, nPitch, name)) {
            pTable->AddEntry(name, nPitch);
        }
    }
    return true;
}

// Pass 4: which programs use which drum-note list.
void ReadDrumAssignments(CInsReader& reader, CDeviceManufacturer& manufacturer) {
    reader.Rewind();
    if (!reader.FindSection(".Instrument Definitions")) {
        return;
    }
    CDeviceDescription* pDevice = nullptr;
    std::string line;
    while (reader.Next(line) && !StartsWith(line, ".")) {
        if (StartsWith(line, "[")) {
            pDevice = manufacturer.FindDeviceByName(BracketName(line));
            continue;
        }
        if (pDevice == nullptr || !StartsWith(line, "Key[")) {
            continue;
        }
        const auto comma = line.find(',', 4);
        if (comma == std::string::npos) {
            continue;
        }
        const auto close = line.find(']', comma + 1);
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 1] != '=') {
            continue;
        }
        const std::string bankText = line.substr(4, comma - 4);
        const std::string programText = line.substr(comma + 1, close - comma - 1);
        CNoteNameTable* pTable = manufacturer.FindNoteNameTable(line.substr(close + 2));
        CBankDescription* pBank = pDevice->FindBankByValue(DecimalNumber(bankText));
        if (pTable == nullptr || pBank == nullptr) {
            continue;
        }
        if (StartsWith(programText, "*")) {
            pBank->AddProgram(std::string(), CProgramDescription::kDefaultPatch)->SetNoteNames(pTable);
        } else if (const std::optional<long> nProgram = ConvertNumber(programText)) {
            if (CProgramDescription* pProgram = pBank->FindProgram(static_cast<int>(*nProgram))) {
                pProgram->SetNoteNames(pTable);
            }
        }
    }
}

} // namespace

std::string ManufacturerNameOfInsFile(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    for (char& c : name) {
        c = ascii::ToLower(c);
    }
    if (!name.empty()) {
        name.front() = ascii::ToUpper(name.front());
    }
    return name;
}

void CDeviceManufacturer::ImportIns(const std::string& path) {
    CInsReader reader(path);
    if (!reader.IsOpen()) {
        return;
    }
    ReadInstruments(reader, *this);
    if (ReadPatchNames(reader, *this) && ReadNoteNames(reader, *this)) {
        ReadDrumAssignments(reader, *this);
    }
}

CDeviceManufacturer* CMidiDeviceDescriptionList::ImportInstrumentDefinitions(const std::string& path) {
    if (path.size() < 4) {
        return nullptr;
    }
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) {
        c = ascii::ToLower(c);
    }
    if (suffix != ".ins") {
        return nullptr;
    }
    m_manufacturers.push_back(std::make_unique<CDeviceManufacturer>(ManufacturerNameOfInsFile(path)));
    CDeviceManufacturer* pManufacturer = m_manufacturers.back().get();
    pManufacturer->m_pList = this;
    pManufacturer->ImportIns(path);
    return pManufacturer;
}

} // namespace QV
