// The rhythm steps of transcription (clusters, quantiser, note placement, tuplet zones,
// durations and the per-measure clean-ups) on one generated track of 15,000 notes: plain
// values, dotted rhythms, eighth triplets, chords and notes tied over barlines, played
// with a small jitter, in 4/4 at 120 beats a minute.
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/NoteClusters.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A lower bound, not an exact count. The loop in MakeSong tests it only between beats, so the last
// beat can run past it: the pattern below ends at 15,001 notes.
constexpr int kNotes = 15000;

// A beat's onsets (ticks into the beat) and whether the beat starts a chord of three.
struct BEAT {
    // Must ascend within 0 to 479, because each onset also sets where the note before it ends. An
    // empty list is a beat of rest.
    std::vector<int> onsets;
    bool bChord;
};

// Eight beats, two measures of 4/4, that repeat through the song. With two extra notes for each
// chord, one round adds 3 + 2 + 2 + 3 + 4 + 1 + 4 + 0 = 19 notes.
const BEAT kBeats[] = {
    {{0}, true},
    {{0, 240}, false},
    {{0, 360}, false},
    {{0, 160, 320}, false},
    {{0, 120, 240, 360}, false},
    {{0}, false},
    {{0, 240}, true},
    {{}, false},
};

std::unique_ptr<QV::CSong> MakeSong(int& nNotes) {
    auto song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
    QV::CConductor* pConductor = song->GetConductor();
    const QV::METER meter = QV::METER::FromGroups(4, 0, 0, 0, 4);
    QV::CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    nNotes = 0;
    int nBeat = 0;
    // The seed is fixed, so every call builds the same track and the iterations time equal work.
    unsigned seed = 12345;
    // Gives -10 to 10 ticks. The modulo is taken from the upper bits, as the low bits of such a
    // generator repeat after short cycles.
    const auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 21) - 10;
    };
    while (nNotes < kNotes) {
        const BEAT& beat = kBeats[nBeat % std::size(kBeats)];
        const int nStart = nBeat * 480;
        for (size_t i = 0; i < beat.onsets.size(); ++i) {
            // Without the floor at zero, a negative jitter on the song's first note would put it
            // before tick 0.
            const int nAt = std::max(0, nStart + beat.onsets[i] + jitter());
            // The end is reckoned from the written grid, not the jittered onset. A sixteenth
            // played 10 ticks late still lasts 120 - 20 - 10 = 90 ticks.
            const int nNext =
                i + 1 < beat.onsets.size() ? nStart + beat.onsets[i + 1] : nStart + 480;
            // Every eleventh note is held over the next beat.
            const int nOff = nNext + (nNotes % 11 == 0 ? 480 : -20);
            const int nPitch = 60 + (nNotes * 7) % 19;
            pTrack->AddNote(nullptr, nAt, nPitch, 90, nOff, 64);
            ++nNotes;
            if (beat.bChord && i == 0) {
                // The lower chord notes start 5 and 9 ticks late, so the clusters have to gather
                // onsets that don't coincide.
                pTrack->AddNote(nullptr, nAt + 5, nPitch - 4, 80, nOff, 64);
                pTrack->AddNote(nullptr, nAt + 9, nPitch - 7, 80, nOff, 64);
                nNotes += 2;
            }
        }
        ++nBeat;
    }
    // The two spare measures leave room for a note held past the last beat. 6,316 beats give 6316
    // / 4 + 2 = 1,581 measures.
    pConductor->AppendMeasures(nullptr, nBeat / 4 + 2, &meter);
    pTrack->GetMeasure(nBeat / 4 + 1, nullptr, true);
    return song;
}

void RhythmSteps(benchmark::State& state) {
    int nNotes = 0;
    for (auto _ : state) {
        // The steps change the track they work on, so each iteration needs a new song, built while
        // the clock is stopped.
        state.PauseTiming();
        std::unique_ptr<QV::CSong> song = MakeSong(nNotes);
        POSITION pos = nullptr;
        song->GetTrackList()->GetFirstTrack(pos);
        QV::CTrack* pTrack = song->GetTrackList()->GetNextTrack(pos);
        QV::CTranscriptionOptions options;
        state.ResumeTiming();

        // One cluster array carries the state through all the steps, so their order is fixed:
        // ticks need built clusters, and durations come after the notes are placed and the tuplet
        // zones made.
        QV::CNoteClusterArray clusters(song->GetConductor());
        clusters.FillFromTrack(pTrack, true);
        clusters.BuildClusters();
        clusters.AssignClusterTicks();
        clusters.QuantizeRhythm(&options, song->GetConductor());
        clusters.PlaceNotes(nullptr, pTrack);
        clusters.MakeTupletZones(nullptr, pTrack);
        clusters.TranscribeDurations(nullptr, pTrack);
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            pMeasure->RemoveEmptyNotes(nullptr);
            CutSamePitchOverlaps(pMeasure, nullptr);
            pMeasure->RetimeZoneNotes(nullptr);
        }
        benchmark::DoNotOptimize(clusters.GetSize());

        // Freeing the song's notes is kept out of the time, like building them.
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    state.counters["notes"] = nNotes;
}
BENCHMARK(RhythmSteps)->Unit(benchmark::kMillisecond);

} // namespace
