// The engine's runtime: how an engine operation fails (the assertion, the last error, the
// engine's exception), starting and stopping the engine, and the hooks through which the
// engine asks the application for what it does not own.
//
// Failing: every engine operation that cannot go on ends in CNotationException, which
// carries the error (code and text) that ended it; the last error is set to the same. The
// exception is thrown by value and caught by reference; the end of a command catches it
// and rolls the command back. Whoever holds the exception reads the error from it: the
// last error is for the operations that answer a failure by their result (they catch the
// exception and return false or null), and another thread may set it at any time.
//
// A fatal signal (a bad memory access, a division by zero) cannot be turned into an
// exception: a handler writes a crash report into the state folder (and, when the
// report-errors switch is set, starts the error-report program), and the process ends
// (see CrashReport.h).
#pragma once

#include "platform/core/Types.h"

#include <cstddef>
#include <exception>
#include <string>

class CObject;

namespace QV {

class CNotationException : public std::exception {
public:
    // The error as the last error holds it now: what a called operation recorded.
    CNotationException();
    CNotationException(int code, std::string text);

    const char* what() const noexcept override;

    // The code and the text as GetLastError answers them (the text is empty when the
    // code is 0; the code is kLastErrorCleared when no error was recorded).
    int GetCode() const noexcept { return m_nCode; }
    const std::string& GetText() const noexcept { return m_text; }

private:
    int m_nCode;
    std::string m_text;
};

// The last error code after ClearLastError; 0 means no error since the last command began.
inline constexpr int kLastErrorCleared = 65535;

// The engine's assertion: sets the last error to (1, "Command is unexpectedly complex
// (file:line)") and throws. Use QV_ASSERT, which passes the source file's base name.
[[noreturn]] void AssertFailed(int line, const char* file);

// Throws CNotationException. A code above 0 is the exception's error, with the text, or
// "Command is unexpectedly complex (warning <code>)" when the text is null, and becomes
// the last error too; with a code of 0 or below the exception carries the last error as
// it is, and leaves it so.
[[noreturn]] void ThrowNotationError(int code, const char* text);

// Throws CNotationException with the last error as it is, without touching it (a called
// operation has already recorded it).
[[noreturn]] void ThrowNotationException();

// Stores the code, and the text when one is given (null keeps the previous text).
void SetLastError(int code, const char* text);
// The code; the text (when asked for) receives the stored text, or empty when the code is 0.
int GetLastError(std::string* text);
// Code 65535 and an empty text.
void ClearLastError();
// True when the code is not 65535.
bool HasLastError();

namespace detail {

// The base name of a source path: after the last separator, up to the last dot.
constexpr std::size_t SourceBaseStart(const char* path) {
    std::size_t start = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\') {
            start = i + 1;
        }
    }
    return start;
}

constexpr std::size_t SourceBaseLength(const char* path) {
    const std::size_t start = SourceBaseStart(path);
    std::size_t end = start;
    std::size_t dot = 0;
    for (; path[end] != '\0'; ++end) {
        if (path[end] == '.') {
            dot = end;
        }
    }
    return dot > start ? dot - start : end - start;
}

template <std::size_t N> struct SourceBaseName { char text[N + 1]; };

template <std::size_t N> constexpr SourceBaseName<N> MakeSourceBaseName(const char* path) {
    SourceBaseName<N> name{};
    const std::size_t start = SourceBaseStart(path);
    for (std::size_t i = 0; i < N; ++i) {
        name.text[i] = path[start + i];
    }
    name.text[N] = '\0';
    return name;
}

} // namespace detail

// The source a file's assertions name. A file that holds part of another file's class
// (TrckmeasClef.cpp holds part of the track measure) redefines it, after its includes, as
// that file's path, so that every assertion of the class reports one name, and sets it
// back to __FILE__ at its end for the files that follow it in a unity build.
#define QV_ASSERT_SOURCE __FILE__

// The engine's assertion: when the condition is false, fails with the base name of the
// source file ("Slice" for engine/song/Slice.cpp) and the line. The name is computed when
// the file is compiled. Not usable inside constexpr functions.
#define QV_ASSERT(cond)                                                                            \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            static constexpr auto qvAssertSourceName_ =                                            \
                ::QV::detail::MakeSourceBaseName<::QV::detail::SourceBaseLength(                   \
                    QV_ASSERT_SOURCE)>(QV_ASSERT_SOURCE);                                          \
            ::QV::AssertFailed(__LINE__, qvAssertSourceName_.text);                                \
        }                                                                                          \
    } while (false)

// Requests of the application's service callback; the in/out pointer for each is given.
enum AppServiceRequest : int {
    kAppServiceProgramFolder = 0,            // std::string*: the program's folder, no separator
    kAppServiceVersion = 1,                  // std::string*: the program's version text
    kAppServiceSoundChangesHidden = 2,       // int*: 1 hidden (or no document), 0 shown
    kAppServiceDefaultArrangement = 3,       // the new staff arrangement to fill
    kAppServiceEntryGrid = 4,                // int*: the entry grid in ticks (at most 240) or 0
    kAppServiceOrnamentDuration = 5,         // int*: the ornament tool's duration in ticks
    kAppServiceMainFrame = 6,                // void**: the main frame window
    kAppServiceLyricToolValue = 7,           // int*: the lyric tool's value, else -1
    kAppServiceAdjustmentBarlinesHidden = 8, // null; the answer: 1 hidden, else 0
};

// The application's service routine: (request, in/out pointer), non-zero when it answered.
using AppServiceCallback = int (*)(int request, void* inout);
void SetAppServiceCallback(AppServiceCallback callback);
// The callback's answer, or 0 without touching the in/out value when none is installed.
int CallAppService(int request, void* inout);

// Kinds of the notify callback.
enum AppNotifyKind : int { kAppNotifyEventDeleted = 0, kAppNotifyEventCreated = 1 };
using AppNotifyCallback = void (*)(int kind, CObject* object, int extra);
void SetAppNotifyCallback(AppNotifyCallback callback);
// Calls the notify callback when one is installed.
void CallAppNotify(int kind, CObject* object, int extra);

using AppSelectionCallback = void (*)(void* first, void* second);
void SetAppSelectionCallback(AppSelectionCallback callback);
// Calls the selection callback when one is installed.
void CallAppSelection(void* first, void* second);

// A loader that replaces the string table: true when it gave the text.
using LoadStringHook = bool (*)(UINT id, std::string& text);
void EngineSetLoadStringHook(LoadStringHook hook);
// The text from the hook when one is installed, else from the string table (at most 255
// characters); false (with an empty text) when there is none.
bool EngineLoadString(UINT id, std::string& text);

// Called first by the application: keeps the instance, creates the MIDI system, installs
// the fatal-signal handlers (keeping the previous ones) and prepares the drawing context.
// A second call while started does nothing.
void EngineStart(void* instance);
// Called when the application ends, after EngineReleaseDrawingResources: closes the MIDI
// ports, removes the music font, destroys the MIDI system, restores the previous handlers.
void EngineStop();
// Frees the drawing context's cached objects and the process-wide font table.
void EngineReleaseDrawingResources();
// The instance given to EngineStart (null before).
void* EngineGetInstance();

// The trace switch; switching it on passes "EngineSetTraceToFile(TRUE)" to DebugHook.
void EngineSetTraceToFile(bool on);
bool EngineGetTraceToFile();
// The report-errors switch: when set, a fatal signal also starts the error-report program
// (the crash report is written either way).
void EngineSetReportErrors(bool on);
bool EngineGetReportErrors();

// The application's name ("This Application" until set), used in the MIDI port messages.
void EngineSetApplicationName(const char* name);
std::string EngineGetApplicationName();
// The short name ("Application" until set); stored only.
void EngineSetApplicationShortName(const char* name);
std::string EngineGetApplicationShortName();

} // namespace QV

// The application calls the engine's entry points without the namespace.
using QV::EngineGetApplicationName;
using QV::EngineGetInstance;
using QV::EngineGetReportErrors;
using QV::EngineGetTraceToFile;
using QV::EngineLoadString;
using QV::EngineReleaseDrawingResources;
using QV::EngineSetApplicationName;
using QV::EngineSetApplicationShortName;
using QV::EngineSetLoadStringHook;
using QV::EngineSetReportErrors;
using QV::EngineSetTraceToFile;
using QV::EngineStart;
using QV::EngineStop;
