/*
 * Keeps the process-wide state of the engine: the last error, the switches, the names and the
 * application's callbacks, and starts and stops the parts that depend on them. Failures are
 * recorded under a mutex and travel as an exception with its own copy of code and text. Callbacks
 * sit in atomics and are loaded once per call, so the pointer tested is the pointer called.
 * Starting and stopping share another mutex and a flag, which makes repeated calls harmless.
 */
#include "engine/song/runtime/Engine.h"

#include "engine/song/runtime/CrashReport.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/song/runtime/Services.h"
#include "platform/core/StringTable.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace QV {

namespace {

// The last error is set by the user-interface thread, the repagination worker and the
// thread that reads a score file alike; the load's reader reads it on the calling thread.
std::mutex g_errorMutex;
int g_lastErrorCode = kLastErrorCleared;
// May outlive its code: SetLastError with a null text changes only the code.
std::string g_lastErrorText;

std::atomic<bool> g_traceToFile{false};
// Atomic rather than guarded by a mutex: the fatal-signal handler reads it too.
std::atomic<bool> g_reportErrors{false};

// Guards both names; the getters return copies made under the lock.
std::mutex g_nameMutex;
std::string g_applicationName = "This Application";
std::string g_applicationShortName = "Application";

std::atomic<AppServiceCallback> g_serviceCallback{nullptr};
std::atomic<AppNotifyCallback> g_notifyCallback{nullptr};
std::atomic<AppSelectionCallback> g_selectionCallback{nullptr};
std::atomic<LoadStringHook> g_loadStringHook{nullptr};

std::mutex g_startMutex;
bool g_started = false;
// Keeps its value after EngineStop.
std::atomic<void*> g_instance{nullptr};

} // namespace

// The body fills both members from a single locked read, so code and text belong together. The
// code given first is only a placeholder.
CNotationException::CNotationException() : m_nCode(kLastErrorCleared) {
    m_nCode = GetLastError(&m_text);
}

CNotationException::CNotationException(int code, std::string text)
    : m_nCode(code), m_text(code != 0 ? std::move(text) : std::string()) {}

// A fixed name; the error itself is read with GetCode and GetText.
const char* CNotationException::what() const noexcept {
    return "QV::CNotationException";
}

void AssertFailed(int line, const char* file) {
    char text[512];
    std::snprintf(text, sizeof text, "Command is unexpectedly complex (%s:%i)",
                  file != nullptr ? file : "", line);
    ThrowNotationError(1, text);
}

// With a positive code the exception is built from the arguments, not from the last error, so
// another thread that sets the last error in between cannot change what is thrown.
void ThrowNotationError(int code, const char* text) {
    if (code > 0) {
        if (text != nullptr) {
            SetLastError(code, text);
            throw CNotationException(code, text);
        }
        // Large enough for the widest code: ten digits make 53 characters with the terminator.
        char warning[64];
        std::snprintf(warning, sizeof warning, "Command is unexpectedly complex (warning %i)",
                      code);
        SetLastError(code, warning);
        throw CNotationException(code, warning);
    }
    throw CNotationException();
}

void ThrowNotationException() {
    throw CNotationException();
}

// After (1, "x"), a call with 3 and null leaves (3, "x").
void SetLastError(int code, const char* text) {
    std::lock_guard lock(g_errorMutex);
    g_lastErrorCode = code;
    if (text != nullptr) {
        g_lastErrorText = text;
    }
}

int GetLastError(std::string* text) {
    std::lock_guard lock(g_errorMutex);
    if (text != nullptr) {
        // The stored text is hidden, not erased: a later non-zero code set without a text brings
        // it back.
        if (g_lastErrorCode == 0) {
            text->clear();
        } else {
            *text = g_lastErrorText;
        }
    }
    return g_lastErrorCode;
}

void ClearLastError() {
    std::lock_guard lock(g_errorMutex);
    g_lastErrorCode = kLastErrorCleared;
    g_lastErrorText.clear();
}

bool HasLastError() {
    std::lock_guard lock(g_errorMutex);
    // A code of 0 counts as set here.
    return g_lastErrorCode != kLastErrorCleared;
}

void SetAppServiceCallback(AppServiceCallback callback) {
    // Stored first, because UpdateCrashReportInfo asks through this very callback. Removing the
    // callback with null therefore leaves no version, and crash reports stop until one is set
    // again.
    g_serviceCallback.store(callback);
    // The crash report needs the program's folder and version at a time when nothing
    // may be asked: take them now.
    UpdateCrashReportInfo();
}

int CallAppService(int request, void* inout) {
    const AppServiceCallback callback = g_serviceCallback.load();
    return callback != nullptr ? callback(request, inout) : 0;
}

void SetAppNotifyCallback(AppNotifyCallback callback) {
    g_notifyCallback.store(callback);
}

void CallAppNotify(int kind, CObject* object, int extra) {
    if (const AppNotifyCallback callback = g_notifyCallback.load()) {
        callback(kind, object, extra);
    }
}

void SetAppSelectionCallback(AppSelectionCallback callback) {
    g_selectionCallback.store(callback);
}

void CallAppSelection(void* first, void* second) {
    if (const AppSelectionCallback callback = g_selectionCallback.load()) {
        callback(first, second);
    }
}

void EngineSetLoadStringHook(LoadStringHook hook) {
    g_loadStringHook.store(hook);
}

bool EngineLoadString(UINT id, std::string& text) {
    // An installed hook has the last word: when it answers false, the string table is not tried.
    if (const LoadStringHook hook = g_loadStringHook.load()) {
        return hook(id, text);
    }
    return ::LoadString(id, text) > 0;
}

// The lock is held throughout, so a second caller waits until the first has finished. The flag is
// set last: a step that throws leaves the engine not started.
void EngineStart(void* instance) {
    std::lock_guard lock(g_startMutex);
    if (g_started) {
        return;
    }
    g_instance.store(instance);
    // Without the MIDI runtime in the program there is no MIDI system to create or close.
    GetMidiRuntimeHooks().CreateSystem();
    InstallCrashHandlers();
    InitGlyphOffsetTable();
    g_started = true;
}

void EngineStop() {
    std::lock_guard lock(g_startMutex);
    if (!g_started) {
        return;
    }
    // Ports are closed while the MIDI system still exists. The crash handlers go last and so cover
    // the steps before them.
    GetMidiRuntimeHooks().CloseAllPorts();
    RemoveMusicFont();
    GetMidiRuntimeHooks().DestroySystem();
    RestoreCrashHandlers();
    g_started = false;
}

void EngineReleaseDrawingResources() {
    FreeCachedDrawingObjects();
    DeleteAllGlobalFonts();
}

void* EngineGetInstance() {
    return g_instance.load();
}

void EngineSetTraceToFile(bool on) {
    // Set before the message, so that the switch is already on when DebugHook runs.
    g_traceToFile.store(on);
    if (on) {
        DebugHook("EngineSetTraceToFile(TRUE)");
    }
}

bool EngineGetTraceToFile() {
    return g_traceToFile.load();
}

void EngineSetReportErrors(bool on) {
    g_reportErrors.store(on);
    if (on) {
        // Takes the folder and version afresh for the program that may now be started. Switching
        // off leaves the stored values, which the report itself still needs.
        UpdateCrashReportInfo();
    }
}

bool EngineGetReportErrors() {
    return g_reportErrors.load();
}

void EngineSetApplicationName(const char* name) {
    std::lock_guard lock(g_nameMutex);
    // Null is stored as an empty name, not as the default.
    g_applicationName = name != nullptr ? name : "";
}

std::string EngineGetApplicationName() {
    std::lock_guard lock(g_nameMutex);
    return g_applicationName;
}

void EngineSetApplicationShortName(const char* name) {
    std::lock_guard lock(g_nameMutex);
    g_applicationShortName = name != nullptr ? name : "";
}

std::string EngineGetApplicationShortName() {
    std::lock_guard lock(g_nameMutex);
    return g_applicationShortName;
}

} // namespace QV
