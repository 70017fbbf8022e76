#include "tests/common/BuildFolders.h"

#include <mutex>
#include <set>
#include <string>

namespace quillora_build_folders {

// Written by the build, in its own folder.
extern const char* const kSourceFolder;
extern const char* const kBuildFolder;

namespace {

const char* Joined(const char* folder, const char* relative) {
    std::string path = folder;
    if (relative != nullptr && *relative != '\0') {
        path += '/';
        path += relative;
    }
    // Each text is kept once for the life of the process: callers hold its characters.
    static std::mutex lock;
    static std::set<std::string> texts;
    const std::lock_guard<std::mutex> hold(lock);
    return texts.insert(std::move(path)).first->c_str();
}

}  // namespace

const char* Source(const char* relative) { return Joined(kSourceFolder, relative); }

const char* Build(const char* relative) { return Joined(kBuildFolder, relative); }

}  // namespace quillora_build_folders
