// The fixed version information of a program or library file: the 13 words of the root
// value of its version resource. On this system it is read from files that carry such a
// resource (programs and libraries built for the older desktop system); every other file
// has none.
#pragma once

#include "platform/core/Types.h"

#include <string>

class CFileVersionInfo {
public:
    // The fixed information's words, in their stored order.
    struct FixedFileInfo {
        DWORD dwSignature;
        DWORD dwStrucVersion;
        DWORD dwFileVersionMS;
        DWORD dwFileVersionLS;
        DWORD dwProductVersionMS;
        DWORD dwProductVersionLS;
        DWORD dwFileFlagsMask;
        DWORD dwFileFlags;
        DWORD dwFileOS;
        DWORD dwFileType;
        DWORD dwFileSubtype;
        DWORD dwFileDateMS;
        DWORD dwFileDateLS;
    };
    static constexpr int kFixedInfoBytes = 52;
    static_assert(sizeof(FixedFileInfo) == kFixedInfoBytes);

    CFileVersionInfo();
    virtual ~CFileVersionInfo();

    // All words 0.
    virtual void Reset();
    // Reads the file's version resource: FALSE (and all 0) when the file cannot be read or
    // has none; TRUE otherwise, with the words when the root value has exactly their size.
    BOOL Create(const std::string& path);
    // 0: the low word of the least significant file version word, 1 its high word, 2 the
    // low word of the most significant word, 3 its high word (the major version); any
    // other index 0.
    WORD GetFileVersion(int nIndex) const;

    const FixedFileInfo& GetFixedInfo() const { return m_info; }

private:
    FixedFileInfo m_info{};
};
