/*
 * Maps registry-style reads and writes onto profile files. RegRootFilePath picks the one file that
 * is written, while RegReadFiles gives the files a read tries in order, which for the machine root
 * can be several. Key paths are section names, so whether a key exists, and what a delete takes
 * with it, is worked out from the list of section names. No state is kept here between calls.
 */
#include "app/shell/settings/Registry.h"

#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

#include <strings.h>
#include <vector>

namespace {

constexpr DWORD kListBufferSize = 65536;

std::vector<std::string> RegSectionNames(const std::string& path) {
    std::vector<char> buffer(kListBufferSize);
    const DWORD n =
        GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), kListBufferSize, path.c_str());
    std::vector<std::string> names;
    // The names lie one after another, each ended by a zero: for "A" and "BC" pos goes 0, 2, 5. An
    // empty name, as a further zero would give, is skipped.
    for (DWORD pos = 0; pos < n;) {
        std::string name(buffer.data() + pos);
        pos += static_cast<DWORD>(name.size()) + 1;
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

bool RegIsKeyOrBelow(const std::string& section, const std::string& key) {
    if (section.size() < key.size() ||
        ::strncasecmp(section.c_str(), key.c_str(), key.size()) != 0) {
        return false;
    }
    // The match must end at a path separator, so the key "Soft\App" covers "soft\app\View" but not
    // "Soft\App2".
    return section.size() == key.size() || section[key.size()] == '\\';
}

// A key exists when its section or a section of one of its sub-keys does.
bool RegKeyExists(const std::string& path, const std::string& key) {
    for (const std::string& name : RegSectionNames(path)) {
        if (RegIsKeyOrBelow(name, key)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> RegReadFiles(HKEY root) {
    if (root != HKEY_LOCAL_MACHINE) {
        return {RegRootFilePath(root)};
    }
    std::vector<std::string> files;
    for (const std::string& folder : GetSystemConfigFolders()) {
        files.push_back(folder + "/LocalMachine.conf");
    }
    return files;
}

} // namespace

std::string RegRootFilePath(HKEY root) {
    switch (root) {
    case HKEY_CURRENT_USER:
        return GetConfigFolder() + "/CurrentUser.conf";
    case HKEY_CLASSES_ROOT:
        return GetConfigFolder() + "/ClassesRoot.conf";
    case HKEY_LOCAL_MACHINE:
        break;
    }
    const std::vector<std::string> folders = GetSystemConfigFolders();
    return folders.empty() ? std::string() : folders.front() + "/LocalMachine.conf";
}

BOOL RegReadString(HKEY root, const char* keyPath, const char* valueName, std::string& text) {
    for (const std::string& path : RegReadFiles(root)) {
        if (!RegKeyExists(path, keyPath)) {
            continue;
        }
        // A missing value is told from an empty one by two different defaults.
        char buffer[kRegReadBufferSize + 1];
        // The buffer is one larger than the limit, so a long value shows up as too long instead of
        // passing as a cut one: 254 characters are accepted, 255 or more refused.
        GetPrivateProfileString(keyPath, valueName, "\x01", buffer, sizeof buffer, path.c_str());
        const std::string value(buffer);
        if (value == "\x01") {
            // The first file that holds the key settles the answer; later files are not tried for
            // a missing value.
            return 0;
        }
        if (value.size() + 1 > static_cast<std::size_t>(kRegReadBufferSize)) {
            return 0;
        }
        text = value;
        return 1;
    }
    return 0;
}

BOOL RegWriteString(HKEY root, const char* keyPath, const char* valueName, const char* text) {
    const std::string path = RegRootFilePath(root);
    if (path.empty()) {
        return 0;
    }
    return WritePrivateProfileString(keyPath, valueName, text != nullptr ? text : "", path.c_str())
               ? 1
               : 0;
}

BOOL RegDeleteSubKey(HKEY root, const char* keyPath, const char* subKeyName) {
    const std::string path = RegRootFilePath(root);
    if (path.empty() || !RegKeyExists(path, keyPath)) {
        return 0;
    }
    const std::string sub = std::string(keyPath) + "\\" + subKeyName;
    BOOL deleted = 0;
    // The names are a copy, so deleting sections does not upset the walk. A null value name
    // removes the section whole.
    for (const std::string& name : RegSectionNames(path)) {
        if (RegIsKeyOrBelow(name, sub) &&
            WritePrivateProfileString(name.c_str(), nullptr, nullptr, path.c_str())) {
            deleted = 1;
        }
    }
    return deleted;
}
