// The MIDI files of the Debian packages that scripts/setup installs for the tests, and of
// any further folders given first, sorted; none when the packages are missing.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace QV::test {

inline std::vector<std::string>
MidiCorpusFiles(std::initializer_list<const char*> moreFolders = {}) {
    std::vector<std::string> folders(moreFolders.begin(), moreFolders.end());
    folders.push_back("/usr/share/games/openttd/baseset/openmsx");
    folders.push_back("/usr/share/doc/mma");
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (entry.is_regular_file() && (ext == ".mid" || ext == ".kar" || ext == ".rmi")) {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace QV::test
