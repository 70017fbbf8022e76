// A numbered list of strings in one section of an INI file: the key prefix + "Count"
// holds the number of slots, and prefix + index (from 0) each string. A slot whose key is
// missing, empty or holds "?" is empty; removing a string leaves its slot empty and the
// count as it was.
#pragma once

#include "platform/core/Types.h"

#include <string>

class CIniFileEnumSection {
public:
    CIniFileEnumSection(const std::string& path, const std::string& section,
                        const std::string& prefix);

    int GetCount() const; // 0 when missing
    void SetCount(int count);
    // False when the slot is empty; else the text (at most 255 characters).
    bool GetAt(int index, std::string& text) const;
    void SetAt(int index, const std::string& text);
    void RemoveAt(int index);
    // The lowest slot that holds exactly the text, or -1.
    int Find(const std::string& text) const;
    // The slot of the text, added when missing: after the last slot, or with bSorted in
    // byte order among the slots (later slots move up one). Answers its index.
    int Add(const std::string& text, bool bSorted);
    // Empties the slot that holds the text; true when there was one.
    bool Remove(const std::string& text);

    // Other keys of the same section and file. A null value deletes the key.
    void WriteString(const char* key, const char* value);
    DWORD GetString(const char* key, const char* def, char* buffer, DWORD size) const;

    // The settings file, the list's section and its key prefix.
    const std::string& GetPath() const { return m_strPath; }
    const std::string& GetSection() const { return m_strSection; }
    const std::string& GetPrefix() const { return m_strPrefix; }

private:
    std::string SlotKey(int index) const;
    std::string CountKey() const { return m_strPrefix + "Count"; }

    std::string m_strPath;
    std::string m_strSection;
    std::string m_strPrefix;
};
