/*
 * Works out where the program keeps its data, settings and state and where it finds its resources,
 * from environment variables, the user database and the location of the running program. Nothing
 * is cached: each call reads the environment again, so a changed variable shows in the next
 * result. The data and settings lookups also try to create their folder, but report no failure, so
 * a caller learns of one only when it uses the path.
 */
#include "platform/core/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUILLORA_SOURCE_RES_DIR
#define QUILLORA_SOURCE_RES_DIR ""
#endif

namespace {

std::string WithoutTrailingSeparator(std::string path) {
    // The size test keeps the root: "/" stays, while "/home/a//" becomes "/home/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents.
void MakeFolders(const std::string& path) {
    // Starts past a leading slash and makes one level at a time: "/a/b" gives "/a", then "/a/b". A
    // level that exists is passed over; another error ends the work.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                return;
            }
        }
    }
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return WithoutTrailingSeparator(home);
    }
    // The returned record is storage the library may reuse, so the path is copied out at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return WithoutTrailingSeparator(pw->pw_dir);
    }
    return "/tmp";
}

} // namespace

std::string GetDataFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = WithoutTrailingSeparator(xdg);
    } else {
        base = HomeFolder() + "/.local/share";
    }
    // A root base is emptied first, which gives "/Quillora" and not "//Quillora".
    std::string folder = (base == "/" ? std::string() : base) + "/Quillora";
    if (!IsFolder(folder)) {
        MakeFolders(folder);
    }
    return folder;
}

std::string GetConfigFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = WithoutTrailingSeparator(xdg);
    } else {
        base = HomeFolder() + "/.config";
    }
    std::string folder = (base == "/" ? std::string() : base) + "/Quillora";
    if (!IsFolder(folder)) {
        MakeFolders(folder);
    }
    return folder;
}

std::string GetStateFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = WithoutTrailingSeparator(xdg);
    } else {
        base = HomeFolder() + "/.local/state";
    }
    return (base == "/" ? std::string() : base) + "/Quillora";
}

std::vector<std::string> GetSystemConfigFolders() {
    std::string list = "/etc/xdg";
    if (const char* xdg = std::getenv("XDG_CONFIG_DIRS"); xdg != nullptr && xdg[0] != '\0') {
        list = xdg;
    }
    std::vector<std::string> folders;
    std::size_t start = 0;
    // The last entry sets end to the list's size, so start passes it and the loop ends. For
    // "/a::b:/c/" the empty and relative entries drop out, leaving "/a/Quillora" and
    // "/c/Quillora".
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/') {
            const std::string base = WithoutTrailingSeparator(entry);
            folders.push_back((base == "/" ? std::string() : base) + "/Quillora");
        }
        start = end + 1;
    }
    return folders;
}

std::string GetTempFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] != '\0') {
        return WithoutTrailingSeparator(tmp);
    }
    return "/tmp";
}

std::string GetProgramFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so the string below is built from the count n.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // A program directly in the root has its only slash at 0, where substr would give an empty
    // path.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetResourceFolder() {
    const std::string installed = GetProgramFolder() + "/res";
    if (IsFolder(installed)) {
        return installed;
    }
    return WithoutTrailingSeparator(QUILLORA_SOURCE_RES_DIR);
}
