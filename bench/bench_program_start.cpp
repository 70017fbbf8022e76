// The program's start to its empty main window, step by step: the application object, the
// single-instance channel, the MIDI engine (device configuration, ports, the built-in
// synthesizer), the settings, the main frame and its showing. Each run is a fresh process
// with the settings of a first start; the steps are counters in milliseconds.
#include "FreshProcess.h"

#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/TunewrightView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct StartTimes {
    double appMs;      // the application object (Qt's included)
    double instanceMs; // the single-instance channel and the engine's start
    double midiMs;     // the MIDI engine
    double settingsMs; // the settings
    double frameMs;    // the main frame made
    double shownMs;    // the frame shown
    double paintedMs;  // the events that show it handled
    double totalMs;
    int bOk;
};

Clock::time_point g_start;
StartTimes* g_pTimes = nullptr;
Clock::time_point g_last;

double MsSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void OnStep(const char* pszStep) {
    const Clock::time_point now = Clock::now();
    const double ms = MsSince(g_last, now);
    g_last = now;
    if (std::strcmp(pszStep, "instance") == 0)
        g_pTimes->instanceMs = ms;
    else if (std::strcmp(pszStep, "midi") == 0)
        g_pTimes->midiMs = ms;
    else if (std::strcmp(pszStep, "settings") == 0)
        g_pTimes->settingsMs = ms;
    else if (std::strcmp(pszStep, "frame") == 0)
        g_pTimes->frameMs = ms;
    else if (std::strcmp(pszStep, "shown") == 0)
        g_pTimes->shownMs = ms;
}

// In the measuring process: the program's own start-up, without the splash and the
// welcome dialog, offscreen, in folders of the benchmark's own. Nothing is torn down.
StartTimes StartToEmptyWindow() {
    StartTimes t{};
    g_pTimes = &t;
    g_start = Clock::now();
    QV::bench::UseScratchFolders("bench-start");
    static int argc = 1;
    static char name[] = "bench_program_start";
    static char* argv[] = {name, nullptr};
    CQLApp::s_bShowStartupWindows = false;
    CQLApp::s_pfnStartupStep = OnStep;
    InstallScoreView();
    auto* app = new CTunewrightApp(argc, argv);
    g_last = Clock::now();
    t.appMs = MsSince(g_start, g_last);
    if (!app->InitInstance())
        return t;
    QApplication::processEvents();
    const Clock::time_point end = Clock::now();
    t.paintedMs = MsSince(g_last, end);
    t.totalMs = MsSince(g_start, end);
    t.bOk = 1;
    return t;
}

void BM_ProgramStartToEmptyWindow(benchmark::State& state) {
    StartTimes sum{};
    int nRuns = 0;
    for (auto _ : state) {
        const StartTimes t =
            QV::bench::RunInFreshProcess<StartTimes>([] { return StartToEmptyWindow(); });
        if (!t.bOk) {
            state.SkipWithError("the program did not start");
            return;
        }
        sum.appMs += t.appMs;
        sum.instanceMs += t.instanceMs;
        sum.midiMs += t.midiMs;
        sum.settingsMs += t.settingsMs;
        sum.frameMs += t.frameMs;
        sum.shownMs += t.shownMs;
        sum.paintedMs += t.paintedMs;
        sum.totalMs += t.totalMs;
        ++nRuns;
    }
    const double n = nRuns > 0 ? nRuns : 1;
    state.counters["app_ms"] = sum.appMs / n;
    state.counters["instance_ms"] = sum.instanceMs / n;
    state.counters["midi_ms"] = sum.midiMs / n;
    state.counters["settings_ms"] = sum.settingsMs / n;
    state.counters["frame_ms"] = sum.frameMs / n;
    state.counters["shown_ms"] = sum.shownMs / n;
    state.counters["painted_ms"] = sum.paintedMs / n;
    state.counters["total_ms"] = sum.totalMs / n;
}
BENCHMARK(BM_ProgramStartToEmptyWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
