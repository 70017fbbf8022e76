// The song's engraving run over a long two-staff piano song: every measure of both staves
// is engraved again into a fresh score (pages, systems, measures and all the passes), and
// the time is given per measure.
#include "Undo/src/Undo.h"
#include "engine/layout/Engrsong.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "PianoSong.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void EngraveEveryMeasure(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    bench::PianoSong s(nMeasures);
    QV::CConductor* pConductor = s.song->GetConductor();
    std::unique_ptr<QV::CScore> score;
    for (auto _ : state) {
        state.PauseTiming();
        score.reset();
        for (QV::CTrack* pTrack : s.tracks) {
            pTrack->SetMeasuresNeedEngraving(0, nMeasures - 1);
        }
        score = std::make_unique<QV::CScore>(s.song.get());
        state.ResumeTiming();
        int nRelayout = 0;
        const BOOL bEngraved =
            QV::EngraveSong(nullptr, FALSE, score.get(), s.song.get(), pConductor, nullptr, nullptr,
                            &nRelayout, 0, nMeasures - 1, nullptr);
        state.PauseTiming();
        if (!bEngraved || score->GetStaffMeasure(s.tracks[1], nMeasures - 1) == nullptr) {
            state.SkipWithError("the song was not engraved");
            break;
        }
        state.ResumeTiming();
    }
    // What the passes made of the right hand: beams and chords per measure.
    if (score != nullptr && score->GetStaffMeasure(s.tracks[0], 0) != nullptr) {
        size_t nBeams = 0;
        for (int m = 0; m < nMeasures; ++m) {
            nBeams += score->GetStaffMeasure(s.tracks[0], m)->GetBeams().size();
        }
        state.counters["beams_per_measure"] = static_cast<double>(nBeams) / nMeasures;
    }
    // Seconds per measure of the song (both staves).
    state.counters["per_measure"] = benchmark::Counter(
        nMeasures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(EngraveEveryMeasure)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
