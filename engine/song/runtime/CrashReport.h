// The crash report. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) cannot be
// turned into an engine exception, so the handler reports it and lets the process end:
// when the (signal, address) pair differs from the last one seen, it writes "Quillix.dmp"
// into the program's state folder (GetStateFolder, made when missing) with the signal, the
// addresses, the version text (service request 1) and a backtrace, and marks it unseen
// ("Quillix.dmp.unseen") for the next start to tell of. With the report-errors switch set
// it then starts the error-report program "ErrorRpt" of the program's folder (service
// request 0; when it is there) with the version text and "Quillora". Then it restores the
// default action and raises the signal again, so the process still ends by the signal.
//
// The handler may not ask the application anything, so the paths and the version are
// taken beforehand: whenever the service callback is installed or the switch is turned on.
// Without the version from the application no report is written.
#pragma once

#include <cstdint>
#include <string>

namespace QV {

// Installs the handlers on an alternate signal stack, keeping the previous handlers.
void InstallCrashHandlers();
// Puts the previous handlers back.
void RestoreCrashHandlers();

// Asks the application for the program's folder and version, and takes the state folder,
// for later reports.
void UpdateCrashReportInfo();

// The report of one fatal signal. The address that identifies the fault is the
// instruction's when known, else the faulting address. Remembers the pair, then, when the
// pair differs from the one before, writes the report, marks it unseen and (with the
// switch set) starts the error-report program; answers whether a report was written.
// Async-signal-safe.
bool ReportFatalSignal(int signal, std::uintptr_t faultAddress, std::uintptr_t instructionAddress);

// True once for each report a crash left: when the report in the state folder is marked
// unseen; takes the mark away and gives the report's path.
bool TakeUnseenCrashReport(std::string* path);

} // namespace QV
