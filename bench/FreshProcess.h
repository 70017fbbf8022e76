// Measuring in a child process, so that the allocator and the page tables start as they do
// when the program opens its first file, with the peak size counted from the child's size.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

namespace QV::bench {

// Points the program's settings, data, state, runtime and temporary folders at scratch
// folders of the measuring process (named after the benchmark and the process), offscreen
// unless a platform is chosen already. The temporary folder holds the socket by which a
// start hands its file to a running instance: without a display every process of the user
// names the same socket, and the measured start would give its file to whatever instance
// (another benchmark, a test) runs beside it and end.
inline void UseScratchFolders(const std::string& benchmark) {
    const std::string home = "/tmp/quillora-" + benchmark + "-" + std::to_string(::getpid());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    const std::string temporary = home + "/tmp";
    ::mkdir(home.c_str(), 0700);
    ::mkdir(temporary.c_str(), 0700);
    ::mkdir((home + "/run").c_str(), 0700);
    ::setenv("TMPDIR", temporary.c_str(), 1);
}

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); 0 when missing.
inline long StatusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::strlen(key)));
        }
    }
    return 0;
}

// Runs measure() in a forked child whose peak size starts again from its size now, and
// answers what it returned; a value-initialised R when the child failed. The child ends
// without tearing anything down.
template <class R, class F> R RunInFreshProcess(F measure) {
    static_assert(std::is_trivially_copyable_v<R>);
    int fds[2];
    if (pipe(fds) != 0) {
        return R{};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const R r = measure();
        _exit(write(fds[1], &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    R r{};
    if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) {
        r = R{};
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

} // namespace QV::bench
