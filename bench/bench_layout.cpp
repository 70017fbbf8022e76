// Engraving and laying out a two-staff piano song of 50, 200 and 1,000 measures on letter
// pages: the whole run, with the time until the starter is released (the first screen) and
// until the worker has laid out the last page as counters; and the peak memory of making,
// engraving and laying out the song, measured in a fresh process (run first, while this
// process's heap is still small, so that the child's growth is its own).
#include "FreshProcess.h"
#include "PianoSong.h"
#include "engine/layout/Engrsong.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

// The times of one engraving and layout run, from the start of the engraving.
struct SRun {
    double firstScreenMs = 0;
    double lastPageMs = 0;
    int pages = 0;
};

// Engraves the song into the score and lays it out on letter pages at 96 dots per inch
// in the worker's own measuring context (which it deletes), to the last page.
SRun EngraveAndLayOut(bench::PianoSong& piano, QV::CScore& score) {
    auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
    auto* pDC = new QV::CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
    score.SetPageSize(pDC->UnscaleX(816), pDC->UnscaleY(1056));
    const auto start = std::chrono::steady_clock::now();
    int nRelayout = 0;
    QV::EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(), nullptr,
                    nullptr, &nRelayout, 0, piano.nMeasures - 1, nullptr);
    QV::StartRepagination(&score, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0);
    const auto firstScreen = std::chrono::steady_clock::now();
    score.WaitForRepaginationPause();
    score.PauseRepagination();
    const auto end = std::chrono::steady_clock::now();
    SRun r;
    r.firstScreenMs = std::chrono::duration<double, std::milli>(firstScreen - start).count();
    r.lastPageMs = std::chrono::duration<double, std::milli>(end - start).count();
    r.pages = score.GetPageCount();
    return r;
}

struct SLaidOut {
    double seconds = 0;
    long peakKilobytes = 0;
    int pages = 0;
};

// The song made, engraved and laid out to its last page in a child process; its peak size
// counted from its size before the song.
SLaidOut LayOutInFreshProcess(int nMeasures) {
    return QV::bench::RunInFreshProcess<SLaidOut>([nMeasures] {
        const long before = QV::bench::StatusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        SLaidOut r;
        bench::PianoSong piano(nMeasures);
        QV::CScore score(piano.song.get());
        r.pages = EngraveAndLayOut(piano, score).pages;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakKilobytes = QV::bench::StatusKilobytes("VmHWM:") - before;
        return r;
    });
}

void BM_PeakMemoryOfLayOut(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    SLaidOut last;
    for (auto _ : state) {
        last = LayOutInFreshProcess(nMeasures);
        if (last.seconds <= 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["peak_MB"] = double(last.peakKilobytes) / 1024.0;
    state.counters["pages"] = last.pages;
}
BENCHMARK(BM_PeakMemoryOfLayOut)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The piano song of state.range(0) measures engraved and laid out, each iteration from a
// fresh score; with marks, lyrics, a dynamic and articulations on every measure.
void EngraveAndLayOutPianoSong(benchmark::State& state, bool bMarks) {
    const int nMeasures = static_cast<int>(state.range(0));
    bench::PianoSong piano(nMeasures);
    if (bMarks) {
        piano.AddMarks();
    }
    SRun sum;
    for (auto _ : state) {
        for (QV::CTrack* pTrack : piano.tracks) {
            pTrack->SetMeasuresNeedEngraving(0, nMeasures - 1);
        }
        QV::CScore score(piano.song.get());
        const SRun r = EngraveAndLayOut(piano, score);
        sum.firstScreenMs += r.firstScreenMs;
        sum.lastPageMs += r.lastPageMs;
        sum.pages = r.pages;
    }
    const double n = static_cast<double>(state.iterations());
    if (!bMarks) {
        state.counters["first_screen_ms"] = sum.firstScreenMs / n;
    }
    state.counters["last_page_ms"] = sum.lastPageMs / n;
    state.counters["pages"] = sum.pages;
}

void BM_EngraveAndLayOut(benchmark::State& state) {
    EngraveAndLayOutPianoSong(state, false);
}
BENCHMARK(BM_EngraveAndLayOut)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_EngraveAndLayOutWithMarks(benchmark::State& state) {
    EngraveAndLayOutPianoSong(state, true);
}
BENCHMARK(BM_EngraveAndLayOutWithMarks)->Arg(1000)->Unit(benchmark::kMillisecond);

// The CPU time of the whole process so far, in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The piano song of state.range(0) measures, engraved and then laid out to its last page:
// microseconds a measure of each, flat when each is linear in the song's length. The
// layout runs on the worker at a lower priority once its first screen stands, so on a
// loaded machine its CPU time (the process's, while this thread waits) says more than the
// time on the clock.
void BM_LayOutPerMeasure(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    bench::PianoSong piano(nMeasures);
    double engraveMs = 0;
    double layOutMs = 0;
    double layOutCpuMs = 0;
    int pages = 0;
    for (auto _ : state) {
        for (QV::CTrack* pTrack : piano.tracks) {
            pTrack->SetMeasuresNeedEngraving(0, nMeasures - 1);
        }
        QV::CScore score(piano.song.get());
        auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
        auto* pDC = new QV::CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
        score.SetPageSize(pDC->UnscaleX(816), pDC->UnscaleY(1056));
        const auto start = std::chrono::steady_clock::now();
        int nRelayout = 0;
        QV::EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(),
                        nullptr, nullptr, &nRelayout, 0, nMeasures - 1, nullptr);
        const auto engraved = std::chrono::steady_clock::now();
        const double cpuEngraved = ProcessCpuMs();
        QV::StartRepagination(&score, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0);
        score.WaitForRepaginationPause();
        score.PauseRepagination();
        const auto end = std::chrono::steady_clock::now();
        layOutCpuMs += ProcessCpuMs() - cpuEngraved;
        engraveMs += std::chrono::duration<double, std::milli>(engraved - start).count();
        layOutMs += std::chrono::duration<double, std::milli>(end - engraved).count();
        pages = score.GetPageCount();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double n = static_cast<double>(state.iterations()) * nMeasures;
    state.counters["engrave_us_per_measure"] = engraveMs * 1000.0 / n;
    state.counters["layout_us_per_measure"] = layOutMs * 1000.0 / n;
    state.counters["layout_cpu_us_per_measure"] = layOutCpuMs * 1000.0 / n;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LayOutPerMeasure)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
