// Measure-structure changes on a long song whose track holds engraved notes: re-barring the
// whole song (a split or join at every barline) and inserting a measure at the start (every
// measure and note moves), each as one command that is then undone.
#include "Undo/src/Undo.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr QV::METER k4over4 = QV::METER::FromGroups(4, 0, 0, 0, 4);
constexpr QV::METER k3over4 = QV::METER::FromGroups(3, 0, 0, 0, 4);

// Measures of 4/4 with a quarter note on every beat but the last, and a half note from the
// last beat tied over every barline.
struct LongSong {
    explicit LongSong(int nMeasures) {
        song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, &undo, 0, true);
        QV::CConductor* pConductor = song->GetConductor();
        pConductor->AppendMeasures(nullptr, nMeasures, nullptr);
        QV::CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pTrack->GetMeasure(nMeasures - 1, nullptr, true);
        for (int m = 0; m < nMeasures; ++m) {
            for (int beat = 0; beat < 4; ++beat) {
                const int nLength = beat == 3 && m + 1 < nMeasures ? 960 : 480;
                const int nAttack = pConductor->GetAbsoluteTicks(QV::CLocation(m, beat * 480));
                QV::CLocation release;
                pConductor->TicksToLocation(nAttack + nLength, release);
                pTrack->GetMeasure(m, nullptr, false)
                    ->FindOrCreateSlice(QV::TIMEVALUE(beat * 480), nullptr, true, false)
                    ->AddNewNote(nullptr, release, 0, 60 + beat, nAttack, 100, nAttack + nLength,
                                 64);
            }
        }
        for (int m = 1; m < nMeasures; ++m) {
            pTrack->GetMeasure(m, nullptr, false)->ContinueNotesFromPreviousMeasure(nullptr);
        }
        song->SyncStaffArrangements(nullptr);
    }

    CUndoManager undo;
    std::unique_ptr<QV::CSong> song;
};

void ReBarTheWholeSong(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    LongSong s(nMeasures);
    QV::CConductor* pConductor = s.song->GetConductor();
    for (auto _ : state) {
        s.song->BeginTransaction("Meter", 0);
        pConductor->SetMeter(0, nMeasures - 1, k3over4, k3over4.GetBeamGrouping(), false);
        s.song->EndTransaction(0, TRUE);
        state.PauseTiming();
        s.undo.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(ReBarTheWholeSong)
    ->Arg(100)
    ->Arg(400)
    ->Arg(1600)
    ->Arg(6400)
    ->Unit(benchmark::kMillisecond);

void InsertAMeasureAtTheStart(benchmark::State& state) {
    LongSong s(static_cast<int>(state.range(0)));
    QV::CConductor* pConductor = s.song->GetConductor();
    for (auto _ : state) {
        s.song->BeginTransaction("Insert", 0);
        pConductor->InsertMeasures(s.song->GetRecordingManager(), k4over4,
                                   k4over4.GetBeamGrouping(), 0, 1, true, true, nullptr);
        s.song->EndTransaction(0, TRUE);
        state.PauseTiming();
        s.undo.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(InsertAMeasureAtTheStart)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
