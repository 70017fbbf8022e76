// The program as its user starts it: the Release program executed afresh (loading its
// libraries included) on a virtual X display when Xvfb is there (offscreen otherwise), with
// the settings of a user who has started it before.
//   - start to the empty main window's first paint (the program tells it on its error
//     output when QUILLORA_REPORT_SHOWN is set): the median of several starts, with the
//     processor time the process took by then;
//   - the processor time at rest with five songs open and nothing playing: the window's
//     thread and the whole process, in percent of a core over ten seconds;
//   - the resident memory with a median-size song open, and where it goes (the libraries
//     mapped, by kind, the heap, the fonts).
#include "PianoMidiFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The median song: about 120 measures of two staves.
constexpr int kMedianSongNotes = 1500;
constexpr int kStarts = 7;
constexpr double kRestSeconds = 10.0;

double MsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string Scratch() {
    static const std::string folder =
        "/tmp/quillora-bench-user-start-" + std::to_string(static_cast<long>(::getpid()));
    return folder;
}

// A virtual X display of the benchmark's own (Xvfb picks a free number), for the whole
// run; none when Xvfb is missing.
class CVirtualDisplay {
public:
    CVirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~CVirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

const std::string& Display() {
    static CVirtualDisplay display;
    return display.Name();
}

// The settings of a user who has started the program before: no welcome dialog.
void WriteReturningUserSettings(const std::string& home) {
    std::filesystem::create_directories(home + "/data/Quillora");
    std::ofstream(home + "/data/Quillora/Brevix.ini") << "[SetupOptions]\nDisplayFirstTip=0\n";
}

// The running program, its error output read for the line of its first paint.
class CProgram {
public:
    CProgram(const std::string& home, const std::vector<std::string>& args) {
        // The display is started here, once for the run: made first in the child, it
        // would be started anew by each start (and timed with it), and left running.
        Display();
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_start = Clock::now();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], 2);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            SetEnvironment(home);
            std::vector<char*> argv;
            std::string program = QUILLORA_PROGRAM;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_fd = fds[0];
    }
    ~CProgram() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The milliseconds from the start to the first paint of the main window; negative when
    // it did not come within the time.
    double WaitShown(int nTimeoutMs) {
        std::string line;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (Clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())
                    .count());
            if (::poll(&p, 1, std::max(left, 1)) <= 0)
                break;
            char c = 0;
            if (::read(m_fd, &c, 1) != 1)
                break;
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.find("main window shown") != std::string::npos)
                return MsSince(m_start);
            line.clear();
        }
        return -1;
    }

    pid_t Pid() const { return m_pid; }

    // Waits for the program's end (a start that handed its file over ends at once); false
    // when it still runs.
    bool WaitEnd(int nTimeoutMs) {
        int status = 0;
        for (int waited = 0; waited < nTimeoutMs; waited += 20) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The processor time in milliseconds of the process (all its threads), or of its main
    // thread alone.
    double CpuMs(bool bMainThreadOnly = false) const {
        const std::string path = "/proc/" + std::to_string(m_pid) +
                                 (bMainThreadOnly ? "/task/" + std::to_string(m_pid) : "") +
                                 "/stat";
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14)
                ticks += std::stod(field);
        }
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    int Threads() const {
        std::error_code ec;
        int n = 0;
        for (auto it = std::filesystem::directory_iterator(
                 "/proc/" + std::to_string(m_pid) + "/task", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }

private:
    static void SetEnvironment(const std::string& home) {
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
        ::mkdir((home + "/run").c_str(), 0700);
        ::setenv("QUILLORA_REPORT_SHOWN", "1", 1);
        if (!Display().empty()) {
            ::setenv("DISPLAY", Display().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        } else {
            // The display's name also names the running program's channel for the files
            // of later starts: one of the benchmark's own.
            ::setenv("DISPLAY", Scratch().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    Clock::time_point m_start;
};

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string SongPath(int n, int nNotes) {
    const std::string path = Scratch() + "/song-" + std::to_string(n) + ".mid";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(Scratch());
        QV::bench::WriteMidiFile(path, QV::bench::PianoPieceFile(nNotes, n));
    }
    return path;
}

void SetPlatformLabel(benchmark::State& state) {
    state.SetLabel(Display().empty() ? "offscreen" : "Xvfb " + Display());
}

void BM_UserStartToEmptyWindow(benchmark::State& state) {
    const std::string home = Scratch() + "/start";
    WriteReturningUserSettings(home);
    std::vector<double> shown;
    std::vector<double> cpu;
    int nThreads = 0;
    for (auto _ : state) {
        // A first start warms the file cache and leaves the settings a start writes.
        {
            CProgram warm(home, {});
            if (warm.WaitShown(30000) < 0) {
                state.SkipWithError("the program did not show its window");
                return;
            }
        }
        for (int i = 0; i < kStarts; ++i) {
            CProgram program(home, {});
            const double ms = program.WaitShown(30000);
            if (ms < 0) {
                state.SkipWithError("the program did not show its window");
                return;
            }
            shown.push_back(ms);
            cpu.push_back(program.CpuMs());
            nThreads = program.Threads();
        }
        state.SetIterationTime(Median(shown) / 1000.0);
    }
    state.counters["shown_ms_median"] = Median(shown);
    state.counters["shown_ms_min"] = *std::min_element(shown.begin(), shown.end());
    state.counters["shown_ms_max"] = *std::max_element(shown.begin(), shown.end());
    state.counters["cpu_ms_to_shown"] = Median(cpu);
    state.counters["threads_at_shown"] = nThreads;
    SetPlatformLabel(state);
}
BENCHMARK(BM_UserStartToEmptyWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Five songs open as a user opens them: the first on the command line, each other by a
// second start of the program, which hands its file to the running one and ends.
void BM_IdleWithFiveSongsOpen(benchmark::State& state) {
    const std::string home = Scratch() + "/idle";
    WriteReturningUserSettings(home);
    for (auto _ : state) {
        CProgram program(home, {SongPath(0, kMedianSongNotes)});
        if (program.WaitShown(30000) < 0) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        // Each start finds the program done with the song before (a program that does not
        // answer within two seconds is taken for another user's, and the start opens a
        // window of its own).
        for (int n = 1; n < 5; ++n) {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            CProgram second(home, {SongPath(n, kMedianSongNotes)});
            if (!second.WaitEnd(20000)) {
                state.SkipWithError("a second start did not hand its song over");
                return;
            }
        }
        // The songs open, lay out their pages and settle.
        std::this_thread::sleep_for(std::chrono::seconds(8));
        const double mainBefore = program.CpuMs(true);
        const double allBefore = program.CpuMs();
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kRestSeconds));
        const double elapsed = MsSince(from);
        state.SetIterationTime(elapsed / 1000.0);
        state.counters["window_thread_pct_of_core"] =
            100.0 * (program.CpuMs(true) - mainBefore) / elapsed;
        state.counters["process_pct_of_core"] = 100.0 * (program.CpuMs() - allBefore) / elapsed;
        state.counters["threads"] = program.Threads();
    }
    SetPlatformLabel(state);
}
BENCHMARK(BM_IdleWithFiveSongsOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The kind of a mapping of /proc/<pid>/smaps, by its path.
std::string KindOfMapping(const std::string& path) {
    auto has = [&](const char* part) { return path.find(part) != std::string::npos; };
    if (path.empty() || path == "[heap]" || has("[anon"))
        return "heap_and_anonymous";
    if (path == "[stack]" || has("[stack"))
        return "stacks";
    if (has("WebEngine") || has("qtwebengine") || has("icudtl.dat"))
        return "web_engine";
    if (has("libLLVM") || has("libgallium") || has("/dri/") || has("libGL") ||
        has("libEGL") || has("libglapi") || has("libgbm") || has("libdrm") ||
        has("libvulkan") || has("libOpenGL") || has("libQt6OpenGL") || has("libelf") ||
        has("libz3") || has("libsensors") || has("libedit"))
        return "opengl";
    if (has("libfluidsynth") || has("libsndfile") || has("libpulse") || has("libpipewire") ||
        has("libgomp") || has("libinstpatch") || has("libFLAC") || has("libvorbis") ||
        has("libogg") || has("libopus") || has("libmpg123") || has("libportaudio") ||
        has("libjack") || has("libasound") || has(".sf2"))
        return "synthesizer_libraries";
    if (has("libQt6"))
        return "qt_libraries";
    if (has(".ttf") || has(".otf") || has(".pfb") || has(".ttc") || has("fontconfig"))
        return "fonts";
    if (has(QUILLORA_BUILD_DIR))
        return "program_libraries";
    if (has(".so"))
        return "other_libraries";
    return "other_files";
}

// Resident kilobytes by kind of mapping.
std::map<std::string, double> ResidentByKind(pid_t pid) {
    std::map<std::string, double> kinds;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    std::string kind;
    while (std::getline(in, line)) {
        // A mapping's first line: address range, permissions, offset, device, inode, path.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields, path);
            path.erase(0, path.find_first_not_of(' '));
            kind = KindOfMapping(path);
        } else if (line.rfind("Rss:", 0) == 0) {
            kinds[kind] += std::stod(line.substr(4));
        }
    }
    return kinds;
}

double StatusKilobytes(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key)));
    }
    return 0;
}

void BM_ResidentWithMedianSongOpen(benchmark::State& state) {
    const std::string home = Scratch() + "/memory";
    WriteReturningUserSettings(home);
    for (auto _ : state) {
        CProgram program(home, {SongPath(0, kMedianSongNotes)});
        const double ms = program.WaitShown(30000);
        if (ms < 0) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(8));
        state.SetIterationTime(ms / 1000.0);
        state.counters["resident_MB"] = StatusKilobytes(program.Pid(), "VmRSS:") / 1024.0;
        for (const auto& [kind, kb] : ResidentByKind(program.Pid()))
            state.counters[kind + "_MB"] = kb / 1024.0;
    }
    // The synthesizer reads its font's samples into the heap whole: the first of the fonts
    // it looks for.
    for (const char* font :
         {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(font, ec);
        if (!ec) {
            state.counters["sound_font_in_heap_MB"] = static_cast<double>(bytes) / 1048576.0;
            break;
        }
    }
    SetPlatformLabel(state);
}
BENCHMARK(BM_ResidentWithMedianSongOpen)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
