/*
 * Exercises the engine's process-wide runtime state: the last error and the exceptions that carry
 * a copy of it, the application callbacks, text loading, names, start and stop, and the crash
 * report. Because that state outlives a single test, the tests set the starting values they rely
 * on and mostly put callbacks and switches back at the end. Real crashes happen in a forked child,
 * and the parent then judges them by the ending signal and by the report file on disk. Reports
 * that need no real crash are requested by a direct call with made-up addresses.
 */
#include "SongBytes.h"

#include "engine/midi/Midisys.h"
#include "engine/song/runtime/CrashReport.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/Services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using QV::test::LastErrorText;

namespace {

// The comparison is written out because std::strcmp cannot be used in a constant expression. The
// loop runs until both texts have ended, so when one is shorter its terminator meets a real
// character, the function answers false, and neither text is read past its end.
constexpr bool SameText(const char* a, const char* b) {
    for (; *a != '\0' || *b != '\0'; ++a, ++b) {
        if (*a != *b) {
            return false;
        }
    }
    return true;
}

// N is the expected length of the base name and also sizes the result, so the length is compared
// first and the text after it.
template <std::size_t N> constexpr bool BaseNameIs(const char* path, const char* expected) {
    return QV::detail::SourceBaseLength(path) == N &&
           SameText(QV::detail::MakeSourceBaseName<N>(path).text, expected);
}

// The base name is worked out when the file is compiled.
static_assert(BaseNameIs<5>("/work/engine/song/Slice.cpp", "Slice"));
// Backslashes separate folders as well, and the extension is dropped whatever its case.
static_assert(BaseNameIs<8>("C:\\src\\Notedefs.CPP", "Notedefs"));
static_assert(BaseNameIs<8>("durevadc", "durevadc"));
// The dot in "dir.d" belongs to a folder, so it must not be taken for the start of an extension.
static_assert(BaseNameIs<4>("dir.d/file", "file"));
static_assert(BaseNameIs<5>("a/b/song2.h", "song2"));

TEST(EngineRuntime, AssertionNamesTheFileAndTheLine) {
    QV::ClearLastError();
    // Declared outside the try block because the expected text needs the number after the
    // exception has been caught.
    int line = 0;
    try {
        // This has to stay directly above the assertion, since it records the number of the line
        // that follows. It also makes the condition false, as the value is no longer 0.
        line = __LINE__ + 1;
        QV_ASSERT(line == 0);
        FAIL() << "the assertion did not throw";
    } catch (const QV::CNotationException&) {
    }
    EXPECT_EQ(QV::GetLastError(nullptr), 1);
    EXPECT_EQ(LastErrorText(),
              "Command is unexpectedly complex (test_engine:" + std::to_string(line) + ")");

    // A condition that holds does nothing.
    QV::ClearLastError();
    QV_ASSERT(line != 0);
    EXPECT_FALSE(QV::HasLastError());
}

TEST(EngineRuntime, ThrowNotationErrorSetsTheLastError) {
    struct Case {
        int code;
        const char* text;
        int expectedCode;
        const char* expectedText;
    };
    // A positive code replaces the record, and a null text is then filled in with a standard
    // sentence that names the code. Codes of zero or less still throw but leave the record alone,
    // which the 7 and "previous" rows show.
    const Case cases[] = {
        {13282, nullptr, 13282, "Command is unexpectedly complex (warning 13282)"},
        {902, "End of file not found", 902, "End of file not found"},
        {0, "ignored", 7, "previous"},  // code 0 leaves the last error
        {-5, "ignored", 7, "previous"}, // so does a negative code
    };
    for (const Case& c : cases) {
        // Each case starts from the same known pair, so an untouched record can be told from one
        // that was overwritten.
        QV::SetLastError(7, "previous");
        EXPECT_THROW(QV::ThrowNotationError(c.code, c.text), QV::CNotationException) << c.code;
        std::string text;
        EXPECT_EQ(QV::GetLastError(&text), c.expectedCode) << c.code;
        EXPECT_EQ(text, c.expectedText) << c.code;
    }
    // ThrowNotationException takes no arguments and throws with whatever error is already
    // recorded, without changing it.
    QV::SetLastError(9, "kept");
    EXPECT_THROW(QV::ThrowNotationException(), QV::CNotationException);
    EXPECT_EQ(QV::GetLastError(nullptr), 9);
    EXPECT_EQ(LastErrorText(), "kept");
}

TEST(EngineRuntime, TheExceptionCarriesItsOwnError) {
    // Returns the exception by value so that it can be examined long after its handler has ended.
    // If nothing is thrown, the test is marked as failed and an empty exception lets the remaining
    // checks run.
    const auto caught = [](auto fail) {
        try {
            fail();
        } catch (const QV::CNotationException& e) {
            return e;
        }
        ADD_FAILURE() << "nothing was thrown";
        return QV::CNotationException(0, "");
    };
    // This pair must not turn up in the exceptions caught next, as they bring their own code and
    // text.
    QV::SetLastError(7, "previous");
    const QV::CNotationException warning =
        caught([] { QV::ThrowNotationError(13282, nullptr); });
    const QV::CNotationException given =
        caught([] { QV::ThrowNotationError(902, "End of file not found"); });
    // The record holds 902 at this point from the throw just before, so this exception picks up
    // 902 and its text. Moving the line would change what it carries.
    const QV::CNotationException recorded = caught([] { QV::ThrowNotationException(); });
    // The lambda with the assertion has to stay on the very next line for the number to match.
    const int line = __LINE__ + 1;
    const QV::CNotationException assertion = caught([] { QV_ASSERT(false); });
    // With the record set to code 0, a throw with code 0 has nothing to carry, so the exception
    // ends up with 0 and an empty text, not with "ignored".
    QV::SetLastError(0, nullptr);
    const QV::CNotationException cleared = caught([] { QV::ThrowNotationError(0, "ignored"); });

    // The repagination worker (or any other thread) sets the last error after the throw:
    // what the catcher holds stays.
    std::thread([] {
        QV::SetLastError(1, "Command is unexpectedly complex (Repaginate:1)");
    }).join();
    // All the exceptions are checked after the other thread has changed the record, which would
    // expose one that looked the error up late instead of holding a copy.
    EXPECT_EQ(warning.GetCode(), 13282);
    EXPECT_EQ(warning.GetText(), "Command is unexpectedly complex (warning 13282)");
    EXPECT_EQ(given.GetCode(), 902);
    EXPECT_EQ(given.GetText(), "End of file not found");
    EXPECT_EQ(recorded.GetCode(), 902) << "the error the called operation recorded";
    EXPECT_EQ(recorded.GetText(), "End of file not found");
    EXPECT_EQ(assertion.GetCode(), 1);
    EXPECT_EQ(assertion.GetText(),
              "Command is unexpectedly complex (test_engine:" + std::to_string(line) + ")");
    EXPECT_EQ(cleared.GetCode(), 0);
    EXPECT_EQ(cleared.GetText(), "");
    EXPECT_EQ(QV::GetLastError(nullptr), 1);
    QV::ClearLastError();
}

TEST(EngineRuntime, LastErrorRules) {
    QV::ClearLastError();
    // The cleared state has its own value, kLastErrorCleared, and is different from code 0.
    EXPECT_EQ(QV::GetLastError(nullptr), QV::kLastErrorCleared);
    EXPECT_FALSE(QV::HasLastError());
    EXPECT_EQ(LastErrorText(), "");

    QV::SetLastError(3, "three");
    QV::SetLastError(4, nullptr); // a missing text keeps the previous one
    EXPECT_EQ(QV::GetLastError(nullptr), 4);
    EXPECT_EQ(LastErrorText(), "three");
    EXPECT_TRUE(QV::HasLastError());

    // A command begins: code 0, and the text reads as empty.
    QV::SetLastError(0, nullptr);
    // The stale content shows that reading with code 0 empties the caller's string, although
    // "three" was recorded earlier.
    std::string text = "stale";
    EXPECT_EQ(QV::GetLastError(&text), 0);
    EXPECT_EQ(text, "");
    // Code 0 still counts as a recorded error here; it was ClearLastError that made HasLastError
    // answer false above.
    EXPECT_TRUE(QV::HasLastError());
}

// An operation several calls deep that owns memory at each level when it fails.
void FailDeep(int depth, std::vector<std::unique_ptr<std::string>>& kept) {
    // The string and the vector are owned by this call alone, so unwinding has something to
    // release at each level.
    auto owned = std::make_unique<std::string>(100, 'x');
    std::vector<int> scratch(1000, depth);
    if (depth == 0) {
        // The vector holds 1000 elements, so the condition is false and the innermost call throws.
        QV_ASSERT(scratch.empty());
        return;
    }
    FailDeep(depth - 1, kept);
    // Runs only after the inner call has returned normally. As the innermost one throws, no level
    // gets here, and the list must still be empty in the test below.
    kept.push_back(std::move(owned));
}

TEST(EngineRuntime, AnExceptionFromDeepInsideLeavesNothingBehind) {
    std::vector<std::unique_ptr<std::string>> kept;
    bool caught = false;
    try {
        // Depth 8 means nine nested calls, from 8 down to 0, and the last one fails.
        FailDeep(8, kept);
    } catch (const std::exception& e) {
        // Catching the standard base class and then casting checks two things at once: code that
        // knows only std::exception can catch the error, and its real type is kept.
        caught = dynamic_cast<const QV::CNotationException*>(&e) != nullptr;
    }
    EXPECT_TRUE(caught);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(QV::GetLastError(nullptr), 1);
    // The leak checker of the sanitizer build reports anything left at exit.
}

TEST(EngineRuntime, LastErrorFromTwoThreads) {
    // Each thread sets its own pair; a reader sees one pair whole, never a mix.
    std::atomic<bool> mixed{false};
    auto worker = [&](int code, const char* text) {
        for (int i = 0; i < 5000; ++i) {
            QV::SetLastError(code, text);
            std::string seen;
            const int seenCode = QV::GetLastError(&seen);
            // A thread may well read the pair the other one has just set, and that is allowed.
            // What must not happen is code 1 together with "two", or the reverse, which would mean
            // code and text are not guarded as a unit.
            if ((seenCode == 1 && seen != "one") || (seenCode == 2 && seen != "two")) {
                mixed = true;
            }
        }
    };
    std::thread a(worker, 1, "one");
    std::thread b(worker, 2, "two");
    a.join();
    b.join();
    EXPECT_FALSE(mixed);
    // Which thread writes last is not determined, so either code is accepted.
    const int code = QV::GetLastError(nullptr);
    EXPECT_TRUE(code == 1 || code == 2);
}

// The callbacks installed below capture nothing, so what they receive is handed to the test
// through these globals.
int g_notifyKind = -1;
void* g_selectionFirst = nullptr;

// Shows the protocol: 1 means the request was answered through the pointer, 0 means it is unknown
// and the value was not touched.
int AnswerEntryGrid(int request, void* inout) {
    if (request == QV::kAppServiceEntryGrid) {
        *static_cast<int*>(inout) = 120;
        return 1;
    }
    return 0;
}

TEST(EngineRuntime, CallbacksWithoutTheApplicationDoNothing) {
    QV::SetAppServiceCallback(nullptr);
    // The 60 stands for a default the caller has prepared. When nobody answers, the call returns 0
    // and the default survives, which is how callers can do without the application.
    int grid = 60;
    EXPECT_EQ(QV::CallAppService(QV::kAppServiceEntryGrid, &grid), 0);
    EXPECT_EQ(grid, 60);
    int lyric = -1;
    EXPECT_EQ(QV::CallAppService(QV::kAppServiceLyricToolValue, &lyric), 0);
    EXPECT_EQ(lyric, -1);
    EXPECT_EQ(QV::CallAppService(QV::kAppServiceAdjustmentBarlinesHidden, nullptr), 0);

    QV::SetAppServiceCallback(&AnswerEntryGrid);
    EXPECT_EQ(QV::CallAppService(QV::kAppServiceEntryGrid, &grid), 1);
    EXPECT_EQ(grid, 120);
    // A callback is installed now but does not know this request, and the result is the same as
    // with no callback at all.
    EXPECT_EQ(QV::CallAppService(QV::kAppServiceLyricToolValue, &lyric), 0);
    QV::SetAppServiceCallback(nullptr);

    // No notify or selection callback is set yet, so these two calls merely have to return without
    // doing anything.
    QV::CallAppNotify(QV::kAppNotifyEventCreated, nullptr, 0);
    QV::CallAppSelection(nullptr, nullptr);
    QV::SetAppNotifyCallback([](int kind, CObject*, int) { g_notifyKind = kind; });
    QV::SetAppSelectionCallback([](void* first, void*) { g_selectionFirst = first; });
    QV::CallAppNotify(QV::kAppNotifyEventCreated, nullptr, 0);
    int marker = 0;
    QV::CallAppSelection(&marker, nullptr);
    EXPECT_EQ(g_notifyKind, QV::kAppNotifyEventCreated);
    EXPECT_EQ(g_selectionFirst, &marker);
    // Callbacks last for the whole process; one left behind would also answer in the tests that
    // follow.
    QV::SetAppNotifyCallback(nullptr);
    QV::SetAppSelectionCallback(nullptr);
}

TEST(EngineRuntime, LoadStringTakesTheHookElseTheTable) {
    std::string text;
    EXPECT_TRUE(EngineLoadString(40100, text));
    EXPECT_EQ(text, "Quillora crash report");
    // The string still holds the earlier text, so this also shows that an unknown id empties it.
    EXPECT_FALSE(EngineLoadString(1, text));
    EXPECT_EQ(text, "");

    // The hook answers for an id that the table also knows, which proves that it is asked first
    // and not merely as a fallback.
    EngineSetLoadStringHook([](UINT id, std::string& out) {
        out = "hook " + std::to_string(id);
        return true;
    });
    EXPECT_TRUE(EngineLoadString(40100, text));
    EXPECT_EQ(text, "hook 40100");
    EngineSetLoadStringHook(nullptr);
}

TEST(EngineRuntime, NamesAndSwitches) {
    // The default names can be seen only while nothing in the process has set others. This test
    // leaves its own names in place, so a test that sets names must not run before it.
    EXPECT_EQ(EngineGetApplicationName(), "This Application");
    EXPECT_EQ(QV::EngineGetApplicationShortName(), "Application");
    EngineSetApplicationName("Quillora");
    EngineSetApplicationShortName("Quill");
    EXPECT_EQ(EngineGetApplicationName(), "Quillora");
    EXPECT_EQ(QV::EngineGetApplicationShortName(), "Quill");

    EXPECT_FALSE(EngineGetTraceToFile());
    EngineSetTraceToFile(true);
    EXPECT_TRUE(EngineGetTraceToFile());
    EngineSetTraceToFile(false);
}

// The two handler members may share storage, so only the one that SA_SIGINFO marks as active is
// compared, and a difference in that flag already settles the matter.
bool SameAction(const struct sigaction& a, const struct sigaction& b) {
    return (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO) &&
           ((a.sa_flags & SA_SIGINFO) != 0 ? a.sa_sigaction == b.sa_sigaction
                                           : a.sa_handler == b.sa_handler);
}

TEST(EngineRuntime, StartAndStop) {
    struct sigaction before {};
    // The action in force before the start is kept for comparison, since stopping the engine has
    // to bring it back. The test also needs an engine that is not running yet.
    ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &before), 0);
    EXPECT_EQ(QV::GetMidiSystem(), nullptr);

    int instance = 0;
    EngineStart(&instance);
    QV::CMidiSystem* midi = QV::GetMidiSystem();
    EXPECT_NE(midi, nullptr);
    EXPECT_EQ(EngineGetInstance(), &instance);
    // If the second start were not ignored, the null pointer would replace the instance and a new
    // MIDI system might appear.
    EngineStart(nullptr); // started already: nothing changes
    EXPECT_EQ(QV::GetMidiSystem(), midi);
    EXPECT_EQ(EngineGetInstance(), &instance);
    struct sigaction during {};
    ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &during), 0);
    EXPECT_FALSE(SameAction(before, during));
    // The handler has to run on a separate signal stack, because a stack overflow leaves no room
    // for it on the normal one.
    EXPECT_NE(during.sa_flags & SA_ONSTACK, 0);

    EngineReleaseDrawingResources();
    EngineStop();
    EXPECT_EQ(QV::GetMidiSystem(), nullptr);
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &after), 0);
    EXPECT_TRUE(SameAction(before, after));
    EngineStop(); // stopped already
}

// The crash report, written into the state folder of a temporary XDG_STATE_HOME; a
// second temporary folder stands for the program's.
std::string g_programFolder;

// Answers the two requests the crash report needs, the program's folder and the version, and
// declines everything else.
int AnswerFolderAndVersion(int request, void* inout) {
    switch (request) {
    case QV::kAppServiceProgramFolder:
        *static_cast<std::string*>(inout) = g_programFolder;
        return 1;
    case QV::kAppServiceVersion:
        *static_cast<std::string*>(inout) = "2.5.0.17";
        return 1;
    default:
        return 0;
    }
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so from the next line on
        // the string holds the real folder. The other paths are built from it and must come later.
        m_base = ::testing::TempDir() + "crashXXXXXX";
        ASSERT_NE(::mkdtemp(m_base.data()), nullptr);
        g_programFolder = m_base + "/program";
        ASSERT_EQ(::mkdir(g_programFolder.c_str(), 0755), 0);
        // The user's own value is saved with a separate flag, because a variable that was never
        // set has to be removed again in TearDown and not set to an empty text.
        if (const char* old = std::getenv("XDG_STATE_HOME")) {
            m_oldState = old;
            m_hadState = true;
        }
        // A state home whose folders are not there yet: the report makes them.
        ::setenv("XDG_STATE_HOME", (m_base + "/state/").c_str(), 1);
        // The variable was set with a trailing slash, but this path has a single one. The report's
        // path is later compared as text, so the doubled slash must not appear in it.
        m_dump = m_base + "/state/Quillora/Quillix.dmp";
        // Installed after the folder and the variable, so both are already in place when the
        // application is asked.
        QV::SetAppServiceCallback(&AnswerFolderAndVersion);
    }
    void TearDown() override {
        QV::EngineSetReportErrors(false);
        QV::SetAppServiceCallback(nullptr);
        if (m_hadState) {
            ::setenv("XDG_STATE_HOME", m_oldState.c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        ASSERT_EQ(std::system(("rm -rf '" + m_base + "'").c_str()), 0);
    }

    bool DumpExists() const { return ::access(m_dump.c_str(), F_OK) == 0; }
    // A missing file reads as an empty text, so the searches on the result fail rather than the
    // reading.
    std::string ReadDump() const {
        std::ifstream in(m_dump);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the action in a child process with the engine started and answers the signal
    // that ended the child (0 when it exited).
    template <class Action> int RunChild(bool reportErrors, Action action) {
        const int status = RunChildStatus(reportErrors, action);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    template <class Action> int RunChildStatus(bool reportErrors, Action action) {
        // The child inherits the memory mappings and open files of the test, so a fault there hits
        // the same addresses while the test process itself survives.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The crash is intended, so no core file should be left behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // The switch and the start come before the action, so the handlers are installed by
            // the time it faults.
            QV::EngineSetReportErrors(reportErrors);
            EngineStart(nullptr);
            // Should the action return, the child leaves through _exit, which skips exit handlers
            // and does not write out test output inherited in the parent's buffers.
            action();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return status;
    }

    std::string m_base;
    std::string m_dump;
    std::string m_oldState;
    bool m_hadState = false;
};

TEST_F(CrashReportTest, AFaultWritesTheDumpAndStartsTheReportProgram) {
    // The report program writes its arguments into a pipe that the test reads.
    const std::string fifo = g_programFolder + "/args";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string program = g_programFolder + "/ErrorRpt";
    // The stream is a temporary that closes at the end of the statement; a script still open for
    // writing could not be started. The script writes its arguments one per line into the pipe in
    // its own folder.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // The reading end is opened first and without blocking: a normal open would wait for a writer,
    // and the script's open for writing would wait for a reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    // A page without any access rights gives a fault at an address known in advance, so the report
    // can be checked for exactly that address.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // The volatile pointer keeps the compiler from dropping a store whose result is not used.
    const int signal = RunChild(true, [page] { *static_cast<volatile int*>(page) = 1; });
    EXPECT_EQ(signal, SIGSEGV); // the process still ends

    const std::string dump = ReadDump();
    std::ostringstream fault;
    fault << "Fault address: 0x" << std::hex << reinterpret_cast<std::uintptr_t>(page) << "\n";
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the report. The expected text stops after "0x" because the address of the faulting
    // instruction is not known here.
    EXPECT_EQ(dump.rfind("Quillora crash report\nInternal Program Error: invalid memory access "
                         "(signal 11, SIGSEGV) at address 0x", 0), 0u)
        << dump;
    EXPECT_NE(dump.find("Signal: 11 (SIGSEGV)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(fault.str()), std::string::npos) << dump;
    EXPECT_NE(dump.find("Instruction address: 0x"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Version: 2.5.0.17\n"), std::string::npos) << dump;
    const auto backtrace = dump.find("Backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << dump;
    // The heading with its line break is 11 characters, so at least two more have to follow it.
    EXPECT_GT(dump.size(), backtrace + 12) << "no frames";
    // Nothing goes into the program's folder.
    EXPECT_NE(::access((g_programFolder + "/Quillix.dmp").c_str(), F_OK), 0);

    std::string args;
    for (;;) {
        // Waiting has to come before reading: with no writer yet, a read on the pipe returns 0 at
        // once and would look like the end of the output. The limit is 20 seconds because the
        // script runs on its own after the child has died.
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) {
            break; // no report program came: fails below
        }
        char chunk[256];
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n > 0) {
            // Output may arrive in pieces, so they are collected until a read returns 0, when the
            // script has closed its end. EAGAIN only means nothing is there yet, and the loop
            // waits again.
            args.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
            break;
        }
    }
    ::close(reader);
    ::munmap(page, 4096);
    EXPECT_EQ(args, "2.5.0.17\nQuillora\n");
}

// Each fatal signal, raised by the system where it can be, leaves a report that the next
// start is told of once.
TEST_F(CrashReportTest, EachFatalSignalLeavesAReportTheNextStartTellsOfOnce) {
    const std::string empty = m_base + "/empty";
    // Creates the file with no content, which makes the page mapped from it below lie entirely
    // past its end. Touching such a page raises SIGBUS instead of SIGSEGV.
    std::ofstream(empty).flush();
    const int emptyFile = ::open(empty.c_str(), O_RDWR);
    ASSERT_GE(emptyFile, 0);
    void* noAccess = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(noAccess, MAP_FAILED);
    // A page of a file that has no bytes behind it.
    void* pastEnd = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, emptyFile, 0);
    ASSERT_NE(pastEnd, MAP_FAILED);

    // The faults are plain function pointers, so the page each one touches is passed in as an
    // argument. The texts contain the signal numbers as Linux commonly has them, SIGBUS being 7.
    const struct {
        int signal;
        const char* line;
        void (*fault)(void* page);
        void* page;
    } cases[] = {
        {SIGSEGV, "Signal: 11 (SIGSEGV)\n",
         [](void* page) { *static_cast<volatile int*>(page) = 1; }, noAccess},
        {SIGBUS, "Signal: 7 (SIGBUS)\n",
         [](void* page) { *static_cast<volatile int*>(page) = 1; }, pastEnd},
        {SIGABRT, "Signal: 6 (SIGABRT)\n", [](void*) { std::abort(); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string told;
        // Nothing may be waiting when a round begins; the file is deleted at the end of each round
        // for that reason.
        EXPECT_FALSE(QV::TakeUnseenCrashReport(&told));
        // Without the switch: the report is written all the same.
        EXPECT_EQ(RunChild(false, [&c] { c.fault(c.page); }), c.signal);
        const std::string dump = ReadDump();
        EXPECT_NE(dump.find(c.line), std::string::npos) << dump;
        EXPECT_NE(dump.find("Version: 2.5.0.17\n"), std::string::npos) << dump;

        // The parent plays the next start: it learns of a report that another process, the child,
        // has written, so the knowledge must come from disk and not from memory.
        ASSERT_TRUE(QV::TakeUnseenCrashReport(&told));
        EXPECT_EQ(told, m_dump);
        EXPECT_FALSE(QV::TakeUnseenCrashReport(&told)); // once
        EXPECT_TRUE(DumpExists());                       // the report stays
        ::unlink(m_dump.c_str());
    }
    ::munmap(pastEnd, 4096);
    ::munmap(noAccess, 4096);
    ::close(emptyFile);
}

TEST_F(CrashReportTest, OnlyTheSwitchStartsTheReportProgram) {
    const std::string program = g_programFolder + "/ErrorRpt";
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    for (const bool reportErrors : {false, true}) {
        SCOPED_TRACE(reportErrors);
        ::unlink(m_dump.c_str());
        // The child reports, then answers whether a process of its own was started.
        const int status = RunChildStatus(reportErrors, [] {
            // Called directly with a made-up instruction address, the report returns to its
            // caller, so the child lives on and can look for a process it has started.
            const bool reported = QV::ReportFatalSignal(SIGILL, 0, 0x42);
            // Waiting for any child gives its process id if one was started and fails at once if
            // there is none.
            const bool started = ::waitpid(-1, nullptr, 0) > 0;
            ::_exit((reported ? 1 : 0) | (started ? 2 : 0));
        });
        ASSERT_TRUE(WIFEXITED(status));
        // The two answers travel as bits of the exit status: 1 for reported and 2 for started, so
        // 3 with the switch and 1 without it.
        EXPECT_EQ(WEXITSTATUS(status), reportErrors ? 3 : 1);
        EXPECT_NE(ReadDump().find("Signal: 4 (SIGILL)\n"), std::string::npos);
    }
}

TEST_F(CrashReportTest, ReportsEachSignalAndAddressOnce) {
    struct Step {
        int signal;
        std::uintptr_t fault;
        std::uintptr_t instruction;
        bool reported;
        const char* errorLine;
    };
    // A repeat is recognised by the signal together with the instruction address. The second step
    // has a new fault address but the same instruction and is skipped; the fourth has a known
    // instruction but another signal and is reported. When the instruction is 0, the fault address
    // takes its place, as 0x77 does in the last step.
    const Step steps[] = {
        {SIGSEGV, 0x10, 0xabc0, true,
         "Internal Program Error: invalid memory access (signal 11, SIGSEGV) at address 0xabc0\n"},
        {SIGSEGV, 0x20, 0xabc0, false, nullptr}, // same place again
        {SIGSEGV, 0x10, 0xabc8, true,
         "Internal Program Error: invalid memory access (signal 11, SIGSEGV) at address 0xabc8\n"},
        {SIGBUS, 0x10, 0xabc8, true,
         "Internal Program Error: bus error (signal 7, SIGBUS) at address 0xabc8\n"},
        {SIGFPE, 0x77, 0, true, // no instruction
         "Internal Program Error: arithmetic error (signal 8, SIGFPE) at address 0x77\n"},
    };
    for (const Step& s : steps) {
        ::unlink(m_dump.c_str());
        // These calls run in the test process itself, where the pairs already reported are
        // remembered. The file is removed before each step, so its presence afterwards speaks for
        // that step alone.
        EXPECT_EQ(QV::ReportFatalSignal(s.signal, s.fault, s.instruction), s.reported);
        EXPECT_EQ(DumpExists(), s.reported);
        if (s.errorLine != nullptr) {
            EXPECT_NE(ReadDump().find(s.errorLine), std::string::npos) << ReadDump();
        }
    }

    // The switch changes nothing about the pair: reported once, with it or without.
    ::unlink(m_dump.c_str());
    QV::EngineSetReportErrors(false);
    EXPECT_TRUE(QV::ReportFatalSignal(SIGILL, 0, 0x1234));
    ::unlink(m_dump.c_str());
    QV::EngineSetReportErrors(true);
    // The pair was first reported with the switch off, and turning it on does not make it new.
    EXPECT_FALSE(QV::ReportFatalSignal(SIGILL, 0, 0x1234));
    EXPECT_FALSE(DumpExists());

    // Without the program's folder the report is still written.
    QV::SetAppServiceCallback([](int request, void* inout) {
        if (request != QV::kAppServiceVersion) {
            return 0;
        }
        *static_cast<std::string*>(inout) = "2.5.0.17";
        return 1;
    });
    // A fresh address is needed, because 0x1234 has been used and would be refused as a repeat
    // whatever the folder.
    EXPECT_TRUE(QV::ReportFatalSignal(SIGILL, 0, 0x4321));
    EXPECT_TRUE(DumpExists());

    // A state folder that cannot be made: no report.
    ::unlink(m_dump.c_str());
    // An ordinary file stands where the state home should be, so no folder can be created beneath
    // it.
    std::ofstream(m_base + "/file").flush();
    ::setenv("XDG_STATE_HOME", (m_base + "/file").c_str(), 1);
    // Only the environment has changed and no new callback follows, so the report's information is
    // refreshed by an explicit call before the next signal.
    QV::UpdateCrashReportInfo();
    EXPECT_FALSE(QV::ReportFatalSignal(SIGILL, 0, 0x5678));

    // Without the version from the application there is no report.
    ::setenv("XDG_STATE_HOME", (m_base + "/state").c_str(), 1);
    // The state home is usable again, which leaves the unanswered version as the reason for the
    // refusal below.
    QV::SetAppServiceCallback([](int, void*) { return 0; });
    // Again an address not used before, so the false cannot come from the check for repeats.
    EXPECT_FALSE(QV::ReportFatalSignal(SIGILL, 0, 0x8765));
    EXPECT_FALSE(DumpExists());
}

} // namespace
