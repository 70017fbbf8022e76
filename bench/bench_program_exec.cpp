// The program's start as the user starts it: the program file is run (a new process that
// loads the program and its libraries) on an X display, and the run ends when the X server
// shows its main window (a viewable top-level window titled "Quillora"). Each run starts
// with the settings of a first start in folders of its own. The figures: the time to the
// window, the processor time the process took by then (its threads' included) and its
// resident size. The display is $QUILLORA_BENCH_DISPLAY, else an Xvfb the benchmark starts.
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#ifndef QUILLORA_PROGRAM
#define QUILLORA_PROGRAM ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

// An Xvfb of the benchmark's own, ended with the process.
struct SDisplay {
    std::string name;
    pid_t server = 0;
    ~SDisplay() {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }
};

SDisplay& Display() {
    static SDisplay display = [] {
        SDisplay d;
        if (const char* p = std::getenv("QUILLORA_BENCH_DISPLAY")) {
            d.name = p;
            return d;
        }
        const std::string name = ":" + std::to_string(90 + ::getpid() % 400);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        d.server = pid;
        d.name = name;
        // The server answers once it is up.
        for (int i = 0; i < 500; ++i) {
            xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
            const bool bUp = xcb_connection_has_error(c) == 0;
            xcb_disconnect(c);
            if (bUp)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return d;
    }();
    return display;
}

std::string WindowName(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    std::string name;
    if (r != nullptr) {
        name.assign(static_cast<const char*>(xcb_get_property_value(r)),
                    static_cast<size_t>(xcb_get_property_value_length(r)));
        std::free(r);
    }
    return name;
}

// Whether a viewable top-level window of the screen is the main frame ("Quillora", or
// "Quillora - " and the active document's title).
bool MainWindowShown(xcb_connection_t* c, xcb_window_t root) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree == nullptr)
        return false;
    bool bShown = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    for (int i = 0; i < n && !bShown; ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool bViewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        const std::string name = bViewable ? WindowName(c, children[i]) : std::string();
        bShown = name == "Quillora" || name.rfind("Quillora - ", 0) == 0;
    }
    std::free(tree);
    return bShown;
}

// Processor time (ms) and resident size (kB) of a process.
void ProcessUse(pid_t pid, double& cpuMs, long& rssKb) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    cpuMs = 0;
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        // Fields 14 and 15 of the file (utime, stime) are 12 and 13 after the name.
        if (f.size() > 12) {
            const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
            cpuMs = (std::stod(f[11]) + std::stod(f[12])) * 1000.0 / ticks;
        }
    }
    rssKb = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            rssKb = std::stol(line.substr(6));
    }
}

struct SStart {
    double windowMs = 0;
    double cpuMs = 0;
    long rssKb = 0;
    bool bOk = false;
};

SStart StartOnce(const std::string& program, int nRun) {
    SStart s;
    const std::string& display = Display().name;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return s;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string home = "/tmp/quillora-bench-exec-" + std::to_string(::getpid()) + "-" +
                             std::to_string(nRun);
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        const std::string run = home + "/run";
        std::system(("mkdir -p -m 700 '" + run + "'").c_str());
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const Clock::time_point limit = start + std::chrono::seconds(60);
    while (Clock::now() < limit) {
        if (MainWindowShown(c, root)) {
            s.windowMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            ProcessUse(pid, s.cpuMs, s.rssKb);
            s.bOk = true;
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    std::system(("rm -rf '" + home + "'").c_str());
    return s;
}

void BM_ProgramExecToMainWindow(benchmark::State& state) {
    const std::string program =
        std::getenv("QUILLORA_PROGRAM") != nullptr ? std::getenv("QUILLORA_PROGRAM")
                                                   : QUILLORA_PROGRAM;
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        state.SkipWithError("the program is not built");
        return;
    }
    std::vector<SStart> runs;
    int nRun = 0;
    for (auto _ : state) {
        const SStart s = StartOnce(program, nRun++);
        if (!s.bOk) {
            state.SkipWithError("the main window did not show");
            return;
        }
        state.SetIterationTime(s.windowMs / 1000.0);
        runs.push_back(s);
    }
    double window = 0;
    double cpu = 0;
    double rss = 0;
    for (const SStart& s : runs) {
        window += s.windowMs;
        cpu += s.cpuMs;
        rss += static_cast<double>(s.rssKb);
    }
    const double n = static_cast<double>(runs.size());
    state.counters["window_ms"] = window / n;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["rss_mb"] = rss / n / 1024.0;
}
BENCHMARK(BM_ProgramExecToMainWindow)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

} // namespace
