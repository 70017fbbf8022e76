// Engraving and laying out a two-staff piano song of 50, 200 and 1,000 measures: the whole
// run, with the time until the starter is released (the first screen) and until the worker
// has laid out the last page as counters; and the peak memory of making, engraving and
// laying out the song, measured in a fresh process.
#include "FreshProcess.h"
#include "PianoSong.h"
#include "engine/engrave/Engrsong.h"
#include "engine/layout/Repagin.h"
#include "engine/notation/Score.h"
#include "engine/notation/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

void BM_EngraveAndLayOut(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    bench::PianoSong piano(nMeasures);
    double firstScreenMs = 0;
    double lastPageMs = 0;
    int nPages = 0;
    for (auto _ : state) {
        for (QV::CTrack* pTrack : piano.tracks) {
            pTrack->SetMeasuresNeedEngraving(0, nMeasures - 1);
        }
        QV::CScore score(piano.song.get());
        score.SetPageSize(12000, 17000);
        const auto start = std::chrono::steady_clock::now();
        int nRelayout = 0;
        QV::EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(),
                        nullptr, nullptr, nullptr, &nRelayout, 0, nMeasures - 1, nullptr);
        // The worker's own measuring context, which it deletes.
        auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
        auto* pDC = new QV::CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
        QV::StartRepagination(&score, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0);
        const auto firstScreen = std::chrono::steady_clock::now();
        score.WaitForRepaginationPause();
        score.PauseRepagination();
        const auto end = std::chrono::steady_clock::now();
        firstScreenMs += std::chrono::duration<double, std::milli>(firstScreen - start).count();
        lastPageMs += std::chrono::duration<double, std::milli>(end - start).count();
        nPages = score.GetPageCount();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_screen_ms"] = firstScreenMs / n;
    state.counters["last_page_ms"] = lastPageMs / n;
    state.counters["pages"] = nPages;
}
BENCHMARK(BM_EngraveAndLayOut)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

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
        score.SetPageSize(12000, 17000);
        int nRelayout = 0;
        QV::EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(),
                        nullptr, nullptr, nullptr, &nRelayout, 0, nMeasures - 1, nullptr);
        auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
        auto* pDC = new QV::CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
        QV::StartRepagination(&score, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0);
        score.WaitForRepaginationPause();
        score.PauseRepagination();
        r.pages = score.GetPageCount();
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

} // namespace
