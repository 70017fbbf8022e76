// The song's engraving run over a long two-staff piano song: every measure of both staves
// is engraved again into a fresh score (pages, systems, measures and all the passes), and
// the time is given per measure.
#include "Undo/src/Undo.h"
#include "engine/engrave/Engrsong.h"
#include "engine/notation/Measure.h"
#include "engine/notation/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One note of a hand: where it starts in the measure, how long it sounds, its pitch.
struct HandNote {
    int nStart;
    int nLength;
    int nPitch;
};

// The right hand in eighths with a syncopated quarter and a run of sixteenths, the left
// hand in quarters and a half; chords of two notes on the left's downbeats.
constexpr HandNote kRightHand[] = {
    {0, 240, 72},    {240, 240, 74},  {480, 240, 76},  {720, 480, 77},  {1200, 120, 79},
    {1320, 120, 77}, {1440, 120, 76}, {1560, 120, 74}, {1680, 240, 72},
};
constexpr HandNote kLeftHand[] = {
    {0, 480, 48}, {0, 480, 55}, {480, 480, 52}, {960, 960, 43}, {960, 960, 50},
};

struct PianoSong {
    explicit PianoSong(int nMeasures) : nMeasures(nMeasures) {
        song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, &undo, 0, true);
        QV::CConductor* pConductor = song->GetConductor();
        pConductor->AppendMeasures(nullptr, nMeasures, nullptr);
        QV::CTrack* pRight = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        QV::CTrack* pLeft = song->GetTrackList()->AddTrack(nullptr, true, pRight, false);
        Fill(pRight, kRightHand);
        Fill(pLeft, kLeftHand);
        song->SyncStaffArrangements(nullptr);
        tracks[0] = pRight;
        tracks[1] = pLeft;
    }

    template <size_t N> void Fill(QV::CTrack* pTrack, const HandNote (&notes)[N]) {
        QV::CConductor* pConductor = song->GetConductor();
        pTrack->GetMeasure(nMeasures - 1, nullptr, true);
        for (int m = 0; m < nMeasures; ++m) {
            QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            for (const HandNote& n : notes) {
                const int nAttack = pConductor->GetAbsoluteTicks(QV::CLocation(m, n.nStart));
                QV::CLocation release;
                pConductor->TicksToLocation(nAttack + n.nLength, release);
                pMeasure->FindOrCreateSlice(QV::TIMEVALUE(n.nStart), nullptr, true, false)
                    ->AddNewNote(nullptr, release, 0, n.nPitch, nAttack, 96, nAttack + n.nLength,
                                 64);
            }
        }
    }

    int nMeasures;
    CUndoManager undo;
    std::unique_ptr<QV::CSong> song;
    QV::CTrack* tracks[2] = {};
};

void EngraveEveryMeasure(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    PianoSong s(nMeasures);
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
                            nullptr, &nRelayout, 0, nMeasures - 1, nullptr);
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
