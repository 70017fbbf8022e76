// Writing out repeats on a long two-staff piano song with a repeat every four measures:
// the written-out song is twice as long as the source. The time per written measure
// stays flat when the write-out is linear in the song's length.
#include "PianoSong.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"

#include <benchmark/benchmark.h>

namespace {

void WriteOutRepeats(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    bench::PianoSong source(nMeasures);
    QV::CConductor* pConductor = source.song->GetConductor();
    for (int m = 0; m + 3 < nMeasures; m += 4) {
        pConductor->GetConductorMeasure(m)->SetStartRepeat(nullptr, true, false);
        pConductor->GetConductorMeasure(m + 3)->SetEndRepeat(nullptr, true, false);
    }
    pConductor->BuildBranchInstructions(nullptr);
    int nWritten = 0;
    for (auto _ : state) {
        QV::CSong written(nullptr, nullptr, nullptr, nullptr, 1, true);
        if (written.WriteOutRepeats(source.song.get()) != 1) {
            state.SkipWithError("the write-out was refused");
            return;
        }
        nWritten = written.GetConductor()->GetMeasureCount();
    }
    state.counters["written measures"] = nWritten;
    state.counters["per written measure"] = benchmark::Counter(
        static_cast<double>(nWritten) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WriteOutRepeats)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(16000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
