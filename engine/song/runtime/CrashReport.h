// The crash report. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) cannot be
// turned into an engine exception, so the handler reports it and lets the process end:
// when the report-errors switch is set and the (signal, address) pair differs from the
// last one seen, it writes "Quillix.dmp" into the program's folder (service request 0)
// with the signal, the addresses and a backtrace, starts the error-report program
// "ErrorRpt" of that folder (when it is there) with the version text (service request 1)
// and "Quillora", then restores the default action and raises the signal again.
//
// The handler may not ask the application anything, so the folder and the version are
// taken beforehand: whenever the service callback is installed or the switch is turned on.
#pragma once

#include <cstdint>

namespace QV {

// Installs the handlers on an alternate signal stack, keeping the previous handlers.
void InstallCrashHandlers();
// Puts the previous handlers back.
void RestoreCrashHandlers();

// Asks the application for the program's folder and version for later reports.
void UpdateCrashReportInfo();

// The report of one fatal signal. The address that identifies the fault is the
// instruction's when known, else the faulting address. Remembers the pair, then, when the
// switch is set and the pair differs from the one before, writes the dump and starts the
// error-report program; answers whether a dump was written. Async-signal-safe.
bool ReportFatalSignal(int signal, std::uintptr_t faultAddress, std::uintptr_t instructionAddress);

} // namespace QV
