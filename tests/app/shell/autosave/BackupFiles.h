// The backups in a Recover folder, by name.
#pragma once

#include "app/shell/autosave/AutoSave.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// A missing folder gives an empty list, as the error code keeps the iterator's constructor from
// throwing. A name that is only the suffix is left out. Sorting replaces the unspecified directory
// order with a stable one.
inline std::vector<std::filesystem::path> Backups(const std::string& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    const std::string suffix = kRecoverSuffix;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}
