// Profile (INI) files with the rules of the Windows profile functions: the settings file
// "Brevix.ini" and the device description files.
//
// Sections and keys compare case-insensitively (ASCII); blanks around names and values
// are ignored; a value wrapped in matching single or double quotes loses them when read.
// Lines starting with ';' are comments. Every write goes to a temporary file in the same
// folder, is flushed to the disk and then renamed over the file, so a failed write leaves
// the old file as it was. Lines the functions do not change (comments, unknown lines) are
// kept. All functions may be called from any thread.
#pragma once

#include "platform/core/Types.h"

#include <string>

// The value of a key read as an integer: an optional sign and the leading decimal digits
// (0 when there are none). The default when the key or its value is missing. A negative
// value comes back as its unsigned 32-bit form.
UINT GetPrivateProfileInt(const char* section, const char* key, int nDefault, const char* path);
UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int nDefault,
                          const std::string& path);

// Copies the value of a key into the buffer (at most size - 1 characters and a zero) and
// answers the number of characters copied: size - 1 when the value was cut. A missing key
// gives the default (null: empty) without its trailing blanks.
// With a null key the buffer receives the names of the section's keys, with a null
// section the names of all sections: each name ends with a zero and the list with a
// second zero; the answer counts everything but the last zero. When the list does not
// fit it is cut, ends with two zeros and the answer is size - 2. A missing section gives
// an empty list.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                              DWORD size, const char* path);

// The value of a key as GetPrivateProfileString gives it with a buffer of 256 characters
// (at most 255 characters).
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path);

// Sets the value of a key: an existing key keeps its place, a new key is added at the end
// of its section, a new section at the end of the file. A null value deletes the key, a
// null key deletes the whole section. FALSE when the section is null or the file could not
// be written; the file is then unchanged.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path);
BOOL WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

// While a batch of a file lives, the functions above read and change a copy of the file
// held in memory, and the file is replaced once, when the last batch open for that path
// ends (a second batch of the same path joins the first). For work that reads or writes
// many keys of one file in a row: each call alone reads the whole file, and each write
// replaces it. Other processes see the changes only when the batch ends; a failure to
// write then goes unreported, as a failed write of a single key does.
class CProfileBatch {
public:
    explicit CProfileBatch(const std::string& path);
    ~CProfileBatch();
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;

private:
    std::string m_path;
};
