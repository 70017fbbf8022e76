// A numbered list of strings kept in one section of an INI file.
#include "engine/song/music/IniList.h"

#include "platform/core/Profile.h"

#include <cstdio>

namespace {

// Keeps a list of strings in numbered keys of one INI section. Nothing is cached: each lookup and
// change goes through the profile functions to the file, so a search costs one read per slot. Find
// and Add walk the slots below the stored count, skipping empty ones. Add raises that count, while
// Remove only deletes a key, so the other indexes stay valid.
const char kEmptySlot[] = "?";

} // namespace

CIniFileEnumSection::CIniFileEnumSection(const std::string& path, const std::string& section,
                                         const std::string& prefix)
    : m_strPath(path), m_strSection(section), m_strPrefix(prefix) {}

std::string CIniFileEnumSection::SlotKey(int index) const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%i", index);
    return m_strPrefix + buffer;
}

int CIniFileEnumSection::GetCount() const {
    return static_cast<int>(GetPrivateProfileInt(m_strSection, CountKey(), 0, m_strPath));
}

void CIniFileEnumSection::SetCount(int count) {
    WritePrivateProfileString(m_strSection, CountKey(), std::to_string(count), m_strPath);
}

bool CIniFileEnumSection::GetAt(int index, std::string& text) const {
    char buffer[256];
    // A missing key yields the "?" default and a key without a value yields an empty string, so
    // the test below needs both checks.
    GetPrivateProfileString(m_strSection.c_str(), SlotKey(index).c_str(), kEmptySlot, buffer,
                            sizeof buffer, m_strPath.c_str());
    text = buffer;
    return !text.empty() && text != kEmptySlot;
}

void CIniFileEnumSection::SetAt(int index, const std::string& text) {
    WritePrivateProfileString(m_strSection, SlotKey(index), text, m_strPath);
}

void CIniFileEnumSection::RemoveAt(int index) {
    // The null value makes the profile call delete the key instead of writing an empty one.
    WritePrivateProfileString(m_strSection.c_str(), SlotKey(index).c_str(), nullptr,
                              m_strPath.c_str());
}

int CIniFileEnumSection::Find(const std::string& text) const {
    const int count = GetCount();
    std::string slot;
    for (int i = 0; i < count; ++i) {
        if (GetAt(i, slot) && slot == text) {
            return i;
        }
    }
    return -1;
}

int CIniFileEnumSection::Add(const std::string& text, bool bSorted) {
    const int count = GetCount();
    const int existing = Find(text);
    if (existing >= 0) {
        return existing;
    }
    int index = count;
    if (bSorted) {
        index = 0;
        std::string slot;
        // Works from the top down so that each string moves into a slot already vacated. Adding b
        // to a, c, d moves d to 3 and c to 2, then puts b in 1. Empty slots are passed over and
        // stay in the count.
        for (int i = count - 1; i >= 0; --i) {
            if (!GetAt(i, slot)) {
                continue;
            }
            if (slot < text) {
                index = i + 1;
                break;
            }
            RemoveAt(i);
            SetAt(i + 1, slot);
        }
    }
    SetAt(index, text);
    SetCount(count + 1);
    return index;
}

bool CIniFileEnumSection::Remove(const std::string& text) {
    const int index = Find(text);
    if (index < 0) {
        return false;
    }
    RemoveAt(index);
    return true;
}

void CIniFileEnumSection::WriteString(const char* key, const char* value) {
    WritePrivateProfileString(m_strSection.c_str(), key, value, m_strPath.c_str());
}

DWORD CIniFileEnumSection::GetString(const char* key, const char* def, char* buffer,
                                     DWORD size) const {
    return GetPrivateProfileString(m_strSection.c_str(), key, def, buffer, size, m_strPath.c_str());
}
