// The program's stand-in for the system's registry keys: each root key is a profile file
// (platform/core/Profile.h) whose sections are the key paths ("Software\Quillora") and whose
// keys are the values. The current user's keys and the classes are files of the settings
// folder; the machine's keys are read from the system-wide settings folders, the first
// folder that holds the key winning.
#pragma once

#include "platform/core/Types.h"

#include <string>

enum class HKEY { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };
constexpr HKEY HKEY_CURRENT_USER = HKEY::HKEY_CURRENT_USER;
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::HKEY_LOCAL_MACHINE;
constexpr HKEY HKEY_CLASSES_ROOT = HKEY::HKEY_CLASSES_ROOT;

// The longest text a read takes, its terminating zero included.
constexpr int kRegReadBufferSize = 255;

// Opens the key (no creation) and reads the value into the out string: 1 on success; 0
// when the key does not exist or the value is missing or does not fit the buffer.
BOOL RegReadString(HKEY root, const char* keyPath, const char* valueName, std::string& text);
// Writes the value, creating the key when needed: 1, or 0 when it cannot be written.
BOOL RegWriteString(HKEY root, const char* keyPath, const char* valueName, const char* text);
// Deletes the sub-key with its values and sub-keys when the key exists: 1 when something
// was deleted.
BOOL RegDeleteSubKey(HKEY root, const char* keyPath, const char* subKeyName);

// The file that holds a root key's values for writing.
std::string RegRootFilePath(HKEY root);
