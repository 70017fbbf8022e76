/*
 * Turns a fatal signal into a report file and then lets the same signal end the process. Ordinary
 * code gathers the paths and the version text into one of two static slots and publishes its
 * index; the handler reads only the published slot and writes straight to a descriptor. A marker
 * file is created once the report is written, and a later call consumes it. Without a valid slot
 * published beforehand, a signal leaves no report. Installing and restoring the handlers form a
 * pair that saves and puts back the earlier actions.
 */
#include "engine/song/runtime/CrashReport.h"

#include "engine/song/runtime/Engine.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace QV {

namespace {

// Headings of the report in the string table.
enum : UINT {
    kIdsReportTitle = 40100,
    kIdsSignal = 40101,
    kIdsFaultAddress = 40102,
    kIdsInstructionAddress = 40103,
    kIdsVersion = 40104,
    kIdsBacktrace = 40105,
};

// The three tables are parallel: one index stands for one signal in all of them and in g_previous.
// The count comes from this table alone, so a new signal needs an entry in each.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr const char* kSignalNames[] = {"SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT"};
constexpr const char* kSignalWords[] = {"invalid memory access", "bus error", "arithmetic error",
                                        "illegal instruction", "abort"};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Filled by InstallCrashHandlers and meaningful only while g_installed is true.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// Room to run the handler after a stack overflow.
alignas(16) char g_altStack[64 * 1024];
// True only when the thread had no alternate stack and ours was accepted, so that restoring does
// not switch off a stack somebody else set up.
bool g_ownAltStack = false;

// Prepared at installation so that the handler only has to pass it on. It survives
// RestoreCrashHandlers, and the ready flag keeps a second installation from initialising it again.
posix_spawnattr_t g_spawnAttr;
bool g_spawnAttrReady = false;

// What a report needs, taken while asking is still allowed. Two copies: the handler reads
// the published one while the next is being filled.
struct ReportInfo {
    // Fixed arrays instead of strings: the handler can read them without allocating.
    char folder[PATH_MAX];        // the state folder, made when missing
    char dumpPath[PATH_MAX];
    char unseenPath[PATH_MAX];    // there while the next start has not told of the report
    char reportProgram[PATH_MAX]; // empty when the program's folder is not known
    char version[256];
    // False when the version was not given or a text did not fit; ReportFatalSignal then stops
    // before it touches the disk.
    bool valid;
};
ReportInfo g_info[2];
// -1 until the first slot is published, then 0 or 1.
std::atomic<int> g_infoIndex{-1};
// Serialises the writers only. The handler does not take it, because the interrupted thread might
// be the one holding it.
std::mutex g_infoMutex;

std::atomic<bool> g_busy{false};
std::atomic<int> g_lastSignal{0};
std::atomic<std::uintptr_t> g_lastAddress{0};

// Joins the parts into the buffer; false when they do not fit.
bool Join(char* out, std::size_t size, const char* a, const char* b) {
    // The extra byte is the terminator: "ab" and "cd" need a buffer of 5, and with "cde" the same
    // buffer is too small and receives an empty text.
    const std::size_t la = std::strlen(a);
    const std::size_t lb = std::strlen(b);
    if (la + lb + 1 > size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

// Makes the folder and its missing parents; false when it is not there afterwards.
bool MakeFolders(const char* path) {
    char part[PATH_MAX];
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof part) {
        return false;
    }
    std::memcpy(part, path, length + 1);
    // Starts at 1 so that a leading slash is not cut to an empty path, and includes the terminator
    // so that the last folder is made too: "/a/b" makes "/a", then "/a/b".
    for (std::size_t i = 1; i <= length; ++i) {
        if (part[i] == '/' || part[i] == '\0') {
            const char kept = part[i];
            part[i] = '\0';
            // EEXIST is also the answer when a plain file has the name; the stat at the end
            // decides whether the whole path is a folder.
            if (::mkdir(part, 0700) != 0 && errno != EEXIST) {
                return false;
            }
            part[i] = kept;
        }
    }
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Formats the report with write(2) only.
class ReportWriter {
public:
    // The descriptor stays the caller's, who closes it.
    explicit ReportWriter(int fd) : m_fd(fd) {}

    ReportWriter& Text(const char* text) {
        if (text != nullptr) {
            Write(text, std::strlen(text));
        }
        return *this;
    }
    ReportWriter& Heading(UINT id) {
        Text(FindString(id));
        return Text(": ");
    }
    ReportWriter& Hex(std::uintptr_t value) {
        // Two digits per byte hold the widest value. The digits are filled in from the end: for
        // 0x2a the 'a' goes last and the '2' before it, and the final two characters are written.
        // The do loop makes 0 come out as "0".
        char digits[2 * sizeof value];
        std::size_t n = 0;
        do {
            digits[sizeof digits - 1 - n] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
            ++n;
        } while (value != 0);
        Write(digits + sizeof digits - n, n);
        return *this;
    }
    ReportWriter& Decimal(int value) {
        char digits[16];
        std::size_t n = 0;
        // Negating as unsigned keeps the lowest int defined: it becomes 2147483648. Ten digits and
        // a sign fit in the 16 characters.
        unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[sizeof digits - 1 - n] = static_cast<char>('0' + v % 10);
            v /= 10;
            ++n;
        } while (v != 0);
        if (value < 0) {
            digits[sizeof digits - 1 - n++] = '-';
        }
        Write(digits + sizeof digits - n, n);
        return *this;
    }
    bool Ok() const { return m_ok; }

private:
    void Write(const char* data, std::size_t size) {
        // After the first failure further writes do nothing, so callers can chain calls and ask
        // Ok() once. A short write goes on with the rest, an interrupted one is repeated, and a
        // result of 0 counts as failure so that the loop ends.
        while (m_ok && size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                m_ok = false;
                return;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    int m_fd;
    bool m_ok = true;
};

const char* SignalName(int signal) {
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal) {
            return kSignalNames[i];
        }
    }
    return "?";
}

const char* SignalWords(int signal) {
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal) {
            return kSignalWords[i];
        }
    }
    return "unknown signal";
}

// The result covers the lines that go through the writer; backtrace_symbols_fd answers nothing
// that could be tested.
bool WriteReport(int fd, const ReportInfo& info, int signal, std::uintptr_t faultAddress,
                 std::uintptr_t instructionAddress, std::uintptr_t address) {
    ReportWriter w(fd);
    w.Text(FindString(kIdsReportTitle)).Text("\n");
    w.Text("Internal Program Error: ")
        .Text(SignalWords(signal))
        .Text(" (signal ")
        .Decimal(signal)
        .Text(", ")
        .Text(SignalName(signal))
        .Text(") at address 0x")
        .Hex(address)
        .Text("\n");
    w.Heading(kIdsSignal).Decimal(signal).Text(" (").Text(SignalName(signal)).Text(")\n");
    w.Heading(kIdsFaultAddress).Text("0x").Hex(faultAddress).Text("\n");
    w.Heading(kIdsInstructionAddress).Text("0x").Hex(instructionAddress).Text("\n");
    w.Heading(kIdsVersion).Text(info.version).Text("\n");
    w.Text(FindString(kIdsBacktrace)).Text(":\n");
    if (!w.Ok()) {
        return false;
    }
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    return true;
}

void StartReportProgram(const ReportInfo& info) {
    if (::access(info.reportProgram, X_OK) != 0) {
        return;
    }
    // posix_spawn takes pointers to non-const characters, hence the casts. The first argument is
    // the program's own path, by convention.
    char* const argv[] = {const_cast<char*>(info.reportProgram), const_cast<char*>(info.version),
                          const_cast<char*>("Quillora"), nullptr};
    pid_t pid;
    ::posix_spawn(&pid, info.reportProgram, nullptr, g_spawnAttrReady ? &g_spawnAttr : nullptr,
                  argv, environ); // not waited for
}

// The program counter saved when the signal arrived. With no context or on another processor it is
// 0, and ReportFatalSignal then identifies the fault by the faulting address.
std::uintptr_t InstructionAddress(void* context) {
    if (context == nullptr) {
        return 0;
    }
    [[maybe_unused]] const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// Entered with all the handled signals blocked, so the one raised at the end stays pending until
// the return. errno is put back because the interrupted code may be about to read it.
void HandleFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // A fault inside the handler is left to the default action.
    if (!g_busy.exchange(true)) {
        // The faulting address is only given for faults the system raised itself.
        const std::uintptr_t fault = info != nullptr && info->si_code > 0
                                         ? reinterpret_cast<std::uintptr_t>(info->si_addr)
                                         : 0;
        ReportFatalSignal(signal, fault, InstructionAddress(context));
    }
    // End the process: with the default action the signal, raised again here or repeated
    // by the faulting instruction, terminates it once the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

} // namespace

// The application and the state folder are asked before the lock is taken, so no callback runs
// under it. An unknown program folder only prevents the report program from starting; an unknown
// version makes the slot invalid.
void UpdateCrashReportInfo() {
    std::string version;
    const bool answered = CallAppService(kAppServiceVersion, &version) != 0;
    std::string program;
    if (CallAppService(kAppServiceProgramFolder, &program) != 0 && !program.empty()) {
        program += "/ErrorRpt";
    } else {
        program.clear();
    }
    const std::string folder = GetStateFolder();

    std::lock_guard lock(g_infoMutex);
    // Picks the slot that is not published: 0 at first, then 1, then 0 again.
    const int next = g_infoIndex.load() == 0 ? 1 : 0;
    ReportInfo& info = g_info[next];
    // The chain stops at the first text that does not fit and leaves the later fields stale, which
    // valid = false covers. dumpPath has to come before unseenPath, which is built from it. An
    // invalid slot is published as well and replaces a good one.
    info.valid = answered && Join(info.folder, sizeof info.folder, folder.c_str(), "") &&
                 Join(info.dumpPath, sizeof info.dumpPath, folder.c_str(), "/Quillix.dmp") &&
                 Join(info.unseenPath, sizeof info.unseenPath, info.dumpPath, ".unseen") &&
                 Join(info.reportProgram, sizeof info.reportProgram, program.c_str(), "") &&
                 Join(info.version, sizeof info.version, version.c_str(), "");
    // Published last, so a handler that sees this index finds the slot filled.
    g_infoIndex.store(next);
}

bool ReportFatalSignal(int signal, std::uintptr_t faultAddress, std::uintptr_t instructionAddress) {
    const std::uintptr_t address = instructionAddress != 0 ? instructionAddress : faultAddress;
    // The pair is remembered before anything can fail, so an attempt that wrote no report also
    // counts as seen.
    const int lastSignal = g_lastSignal.exchange(signal);
    const std::uintptr_t lastAddress = g_lastAddress.exchange(address);
    if (lastSignal == signal && lastAddress == address) {
        return false;
    }
    // Read once, so that the whole report uses one slot.
    const int index = g_infoIndex.load();
    if (index < 0 || !g_info[index].valid) {
        return false;
    }
    const ReportInfo& info = g_info[index];
    if (!MakeFolders(info.folder)) {
        return false;
    }
    // Replaces the previous report. Close-on-exec keeps the descriptor out of the report program.
    const int fd = ::open(info.dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteReport(fd, info, signal, faultAddress, instructionAddress, address);
    // close stands first so that it runs even after a failed write; its own failure also makes the
    // report count as incomplete.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        return false;
    }
    // The mark comes after the whole report: the next start tells only of a complete one.
    const int mark = ::open(info.unseenPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A mark that cannot be made does not change the answer: the report exists, but the next start
    // will not tell of it.
    if (mark >= 0) {
        ::close(mark);
    }
    if (EngineGetReportErrors() && info.reportProgram[0] != '\0') {
        StartReportProgram(info);
    }
    return true;
}

bool TakeUnseenCrashReport(std::string* path) {
    const std::string dump = GetStateFolder() + "/Quillix.dmp";
    const std::string unseen = dump + ".unseen";
    // Removing the mark is also the test for it, so one mark satisfies a single caller. It is gone
    // even when the report itself turns out to be missing.
    if (::unlink(unseen.c_str()) != 0 || ::access(dump.c_str(), F_OK) != 0) {
        return false;
    }
    if (path != nullptr) {
        *path = dump;
    }
    return true;
}

void InstallCrashHandlers() {
    if (g_installed) {
        return;
    }
    // The first backtrace loads the unwinder, which may allocate: not in the handler.
    void* frame[1];
    ::backtrace(frame, 1);

    // The system keeps the alternate stack per thread, so this concerns the calling thread. One
    // that is already set is left in use.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t ours{};
        ours.ss_sp = g_altStack;
        ours.ss_size = sizeof g_altStack;
        g_ownAltStack = ::sigaltstack(&ours, nullptr) == 0;
    }

    if (!g_spawnAttrReady && ::posix_spawnattr_init(&g_spawnAttr) == 0) {
        // The report program starts with default actions and nothing blocked.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : kSignals) {
            sigaddset(&defaults, signal);
        }
        sigset_t none;
        // A spawned process inherits the signal mask, and the handler runs with these signals
        // blocked; the empty mask undoes that.
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&g_spawnAttr, &defaults);
        ::posix_spawnattr_setsigmask(&g_spawnAttr, &none);
        ::posix_spawnattr_setflags(&g_spawnAttr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        g_spawnAttrReady = true;
    }

    struct sigaction action {};
    action.sa_sigaction = HandleFatalSignal;
    // SA_SIGINFO delivers the fault address and the context, and SA_ONSTACK selects the alternate
    // stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    g_installed = true;
}

void RestoreCrashHandlers() {
    if (!g_installed) {
        return;
    }
    // The handlers go back before the stack is switched off, so ours is not left installed without
    // its stack.
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    if (g_ownAltStack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        g_ownAltStack = false;
    }
    g_installed = false;
}

} // namespace QV
