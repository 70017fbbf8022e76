#include "app/shell/program/FileVersionInfo.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The version resource is a block: its length, the length of its value and a type (three
// 16-bit words), the key "VS_VERSION_INFO" in UTF-16 with its zero, padding to a 32-bit
// boundary from the block's start, then the value: the fixed information.
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";
constexpr std::size_t kKeyChars = sizeof kVersionKey / sizeof kVersionKey[0]; // with the zero
constexpr std::size_t kHeaderBytes = 6;

WORD ReadWord(const std::vector<unsigned char>& data, std::size_t pos) {
    return static_cast<WORD>(data[pos] | (data[pos + 1] << 8));
}

bool KeyAt(const std::vector<unsigned char>& data, std::size_t pos) {
    for (std::size_t i = 0; i < kKeyChars; ++i) {
        if (ReadWord(data, pos + 2 * i) != static_cast<WORD>(kVersionKey[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

CFileVersionInfo::CFileVersionInfo() {
    Reset();
}

CFileVersionInfo::~CFileVersionInfo() = default;

void CFileVersionInfo::Reset() {
    m_info = FixedFileInfo{};
}

BOOL CFileVersionInfo::Create(const std::string& path) {
    Reset();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return FALSE;
    }
    const std::vector<unsigned char> data{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    const std::size_t keyBytes = 2 * kKeyChars;
    // Blocks start on a 32-bit boundary of the resource data, which lies on one in the file.
    for (std::size_t start = 0; start + kHeaderBytes + keyBytes <= data.size(); start += 4) {
        if (!KeyAt(data, start + kHeaderBytes)) {
            continue;
        }
        const WORD wLength = ReadWord(data, start);
        const WORD wValueLength = ReadWord(data, start + 2);
        const std::size_t value = (start + kHeaderBytes + keyBytes + 3) & ~std::size_t{3};
        if (wValueLength == kFixedInfoBytes && value + kFixedInfoBytes <= data.size() &&
            value + kFixedInfoBytes <= start + wLength) {
            DWORD words[13];
            for (int i = 0; i < 13; ++i) {
                const std::size_t at = value + 4 * static_cast<std::size_t>(i);
                words[i] = static_cast<DWORD>(ReadWord(data, at)) |
                           (static_cast<DWORD>(ReadWord(data, at + 2)) << 16);
            }
            std::memcpy(&m_info, words, sizeof m_info);
        }
        return TRUE;
    }
    return FALSE;
}

WORD CFileVersionInfo::GetFileVersion(int nIndex) const {
    switch (nIndex) {
    case 0:
        return static_cast<WORD>(m_info.dwFileVersionLS & 0xFFFF);
    case 1:
        return static_cast<WORD>(m_info.dwFileVersionLS >> 16);
    case 2:
        return static_cast<WORD>(m_info.dwFileVersionMS & 0xFFFF);
    case 3:
        return static_cast<WORD>(m_info.dwFileVersionMS >> 16);
    default:
        return 0;
    }
}
