// Hand splitting on the corpus's piano textures, both hands written in one track: each
// texture is played (exactly and perturbed), written as a MIDI file, opened and
// transcribed, and its track split into hands. The table gives the share of notes that
// land in the hand they are written for (over all notes, and of the right hand's and the
// left hand's notes) and the hand switches: along each hand's notes as written, how
// often the hand they land in changes. The benchmark times the split itself.
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Splithnd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace QV;
using namespace QV::corpus;

// The order matters only to the table: PrintTable uses an entry's index as the key of its
// per-playing totals and prints one closing row for each entry.
constexpr EPerturbation kPlayings[] = {EPerturbation::kExact, EPerturbation::kJitter10,
                                       EPerturbation::kJitter20, EPerturbation::kLegato,
                                       EPerturbation::kRolled};

// Raw counts rather than percentages, so that runs can be summed and the shares taken afterwards.
// Each played note adds one to notes and one to either rightNotes or leftNotes, so those two
// always sum to notes.
struct SSplitFigures {
    int notes = 0;
    int rightNotes = 0;
    int leftNotes = 0;
    int rightInRight = 0;
    int leftInLeft = 0;
    int switches = 0;
    int lost = 0; // played notes found in neither hand

    // Summing counts weights each texture by its number of notes; averaging the shares instead
    // would let a short texture count as much as a long one.
    void Add(const SSplitFigures& o) {
        notes += o.notes;
        rightNotes += o.rightNotes;
        leftNotes += o.leftNotes;
        rightInRight += o.rightInRight;
        leftInLeft += o.leftInLeft;
        switches += o.switches;
        lost += o.lost;
    }
    // With 30 right-hand notes of which 27 landed right, and 10 left-hand notes of which 5 landed
    // left, this gives 32 / 40 = 0.8, while RightShare gives 0.9 and LeftShare 0.5. Lost notes
    // stay in the denominator and so lower the share. With no notes the result is 0 instead of a
    // division by zero.
    double Share() const { return notes > 0 ? double(rightInRight + leftInLeft) / notes : 0; }
    double RightShare() const { return rightNotes > 0 ? double(rightInRight) / rightNotes : 0; }
    double LeftShare() const { return leftNotes > 0 ? double(leftInLeft) / leftNotes : 0; }
};

// Skips the conductor track, which is no candidate for splitting; answers null when the song has
// no other track.
CTrack* FirstTrack(CSong& song) {
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            return p;
        }
    }
    return nullptr;
}

// The note-ons of the track as (tick, pitch), counted.
std::map<std::pair<int, int>, int> NoteOns(const CTrack* pTrack) {
    // A count rather than a set, so that two notes at the same tick and pitch can each be matched
    // once by Measure.
    std::map<std::pair<int, int>, int> ons;
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            ++ons[{p->GetTime(), static_cast<const CEventNoteOn*>(p)->GetPitch()}];
        }
    }
    return ons;
}

// Keeps the song together with the track found in it: source is a plain pointer into the song's
// track list, so the song has to outlive every use of it.
struct SSplitRun {
    std::unique_ptr<CSong> song;
    CTrack* source = nullptr;
};

// Every split starts from a newly opened song, so none works on a track that an earlier run has
// already split.
SSplitRun Open(const SPiece& piece, const std::vector<SPlayed>& played) {
    SSplitRun run;
    run.song = OpenAndTranscribe(WriteMidi(piece, played));
    run.source = FirstTrack(*run.song);
    return run;
}

// Matches each played note to a note-on in one of the two tracks by exact tick and pitch, then
// compares the hand it landed in with the voice it was written for. Both tracks must be non-null,
// and played must be the same playing the song was opened from, or the ticks won't meet.
SSplitFigures Measure(const SPiece& piece, const std::vector<SPlayed>& played, CTrack* pRight,
                      CTrack* pLeft) {
    std::map<std::pair<int, int>, int> voiceOf; // written onset and pitch
    for (const SNote& n : piece.notes) {
        // If two written notes share onset and pitch, the later one in the piece decides the voice
        // for both.
        voiceOf[{n.onset, n.pitch}] = n.voice;
    }
    std::map<std::pair<int, int>, int> right = NoteOns(pRight);
    std::map<std::pair<int, int>, int> left = NoteOns(pLeft);
    SSplitFigures f;
    // Each hand's notes as written, in time order (higher first at a time), with the hand
    // they landed in (1 right, 2 left, 0 neither).
    std::map<int, std::vector<std::tuple<int, int, int>>> lines;
    for (const SPlayed& p : played) {
        // The written onset finds the voice, while the played tick below finds the event in the
        // track; in a perturbed playing the two can differ.
        const int voice = voiceOf[{p.written, p.pitch}];
        const std::pair<int, int> key{p.on, p.pitch};
        int landed = 0;
        // Taking the note out of the count stops a second played note from matching the same
        // event. The right track is tried first, so a tick and pitch present in both goes to the
        // right. Looking up a missing key adds a zero entry, which reads as absent.
        if (right[key] > 0) {
            --right[key];
            landed = 1;
        } else if (left[key] > 0) {
            --left[key];
            landed = 2;
        }
        ++f.notes;
        f.lost += landed == 0 ? 1 : 0;
        // Voice 1 is the right hand; any other value counts as left.
        if (voice == 1) {
            ++f.rightNotes;
            f.rightInRight += landed == 1 ? 1 : 0;
        } else {
            ++f.leftNotes;
            f.leftInLeft += landed == 2 ? 1 : 0;
        }
        // The pitch is negated so that an ascending sort puts the higher note first: pitches 60
        // and 64 at one onset are stored as -60 and -64, and 64 comes first.
        lines[voice].emplace_back(p.written, -p.pitch, landed);
    }
    for (auto& [voice, notes] : lines) {
        std::sort(notes.begin(), notes.end());
        for (size_t i = 1; i < notes.size(); ++i) {
            // Landings 1, 1, 2, 1 give two switches. A lost note counts as a landing of its own,
            // so 1, 0, 1 also gives two.
            f.switches += std::get<2>(notes[i]) != std::get<2>(notes[i - 1]) ? 1 : 0;
        }
    }
    return f;
}

void PrintTable() {
    std::printf("Hand splitting on the piano textures (both hands written in one track)\n");
    std::printf("%-20s %-12s %6s %9s %9s %9s %9s %5s\n", "texture", "playing", "notes", "in hand",
                "RH in RH", "LH in LH", "switches", "lost");
    std::map<int, SSplitFigures> byPlaying;
    SSplitFigures all;
    for (const SPiece& piece : PianoTextures()) {
        for (size_t k = 0; k < std::size(kPlayings); ++k) {
            const std::vector<SPlayed> played = Perturb(piece, Perform(piece), kPlayings[k]);
            SSplitRun run = Open(piece, played);
            CTrack* pRight = nullptr;
            CTrack* pLeft = nullptr;
            SplitTrackIntoHands(run.source, nullptr, nullptr, &pRight, &pLeft);
            const SSplitFigures f = Measure(piece, played, pRight, pLeft);
            std::printf("%-20s %-12s %6d %8.1f%% %8.1f%% %8.1f%% %9d %5d\n", piece.name.c_str(),
                        PerturbationName(kPlayings[k]), f.notes, 100 * f.Share(),
                        100 * f.RightShare(), 100 * f.LeftShare(), f.switches, f.lost);
            // Added after the row is printed; the closing rows are built from these sums without
            // splitting anything again.
            byPlaying[int(k)].Add(f);
            all.Add(f);
        }
    }
    for (size_t k = 0; k < std::size(kPlayings); ++k) {
        const SSplitFigures& f = byPlaying[int(k)];
        std::printf("%-20s %-12s %6d %8.1f%% %8.1f%% %8.1f%% %9d %5d\n", "all textures",
                    PerturbationName(kPlayings[k]), f.notes, 100 * f.Share(), 100 * f.RightShare(),
                    100 * f.LeftShare(), f.switches, f.lost);
    }
    std::printf("%-20s %-12s %6d %8.1f%% %8.1f%% %8.1f%% %9d %5d\n\n", "all textures", "all",
                all.notes, 100 * all.Share(), 100 * all.RightShare(), 100 * all.LeftShare(),
                all.switches, all.lost);
}

// The split of every texture played exactly, timed without the opening; the counters give
// the figures of the same runs.
void BM_SplitHandsOnPianoTextures(benchmark::State& state) {
    const std::vector<SPiece> pieces = PianoTextures();
    SSplitFigures all;
    int notes = 0;
    for (auto _ : state) {
        // Cleared on each iteration, so the counters describe one pass over the textures however
        // many iterations run.
        all = SSplitFigures();
        for (const SPiece& piece : pieces) {
            state.PauseTiming();
            const std::vector<SPlayed> played = Perform(piece);
            SSplitRun run = Open(piece, played);
            state.ResumeTiming();
            CTrack* pRight = nullptr;
            CTrack* pLeft = nullptr;
            SplitTrackIntoHands(run.source, nullptr, nullptr, &pRight, &pLeft);
            state.PauseTiming();
            all.Add(Measure(piece, played, pRight, pLeft));
            // Frees the song while the clock is stopped; left to the end of the scope, its
            // destruction would fall after ResumeTiming and be counted as splitting.
            run.song.reset();
            state.ResumeTiming();
        }
        notes = all.notes;
    }
    state.counters["notes"] = notes;
    state.counters["share_in_hand"] = all.Share();
    state.counters["switches"] = all.switches;
    // The rate is notes times iterations over the total time, then inverted to seconds per note:
    // 200 notes in 2 ms per iteration give 0.00001 s.
    state.counters["s_per_note"] = benchmark::Counter(
        notes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitHandsOnPianoTextures)->Unit(benchmark::kMillisecond);

// A piece of the length users meet: the textures one after another, 60 times over (some
// 12,000 notes in 1,440 measures), split once it is open.
SPiece LongPiece() {
    SPiece piece;
    piece.name = "long";
    piece.category = "piano texture";
    piece.tempi = {{0, 100}};
    piece.keys = {{0, KEYSIG(0, ACC_NONE)}};
    piece.trackNames = {"Piano"};
    piece.trackClefs = {CLEF_TREBLE};
    const std::vector<SPiece> textures = PianoTextures();
    int nStart = 0;
    for (int r = 0; r < 60; ++r) {
        for (const SPiece& t : textures) {
            // Meter runs are appended in the same order as the notes, so the measures stay in step
            // with the shifted onsets.
            for (const SMeterRun& run : t.meters) {
                piece.meters.push_back(run);
            }
            // Taken by value, because the texture is reused in every round and its own onsets must
            // stay unshifted.
            for (SNote n : t.notes) {
                n.onset += nStart;
                piece.notes.push_back(n);
            }
            // Moves on by the texture's full length in ticks, not to its last note, so the next
            // texture begins on a barline even after a closing rest.
            nStart += t.MeasureStart(t.MeasureCount());
        }
    }
    return piece;
}

void BM_SplitHandsOnALongTrack(benchmark::State& state) {
    const SPiece piece = LongPiece();
    // Made once, outside the loop, so every iteration splits the same notes.
    const std::vector<SPlayed> played = Perturb(piece, Perform(piece), EPerturbation::kJitter10);
    SSplitFigures f;
    for (auto _ : state) {
        state.PauseTiming();
        SSplitRun run = Open(piece, played);
        state.ResumeTiming();
        CTrack* pRight = nullptr;
        CTrack* pLeft = nullptr;
        SplitTrackIntoHands(run.source, nullptr, nullptr, &pRight, &pLeft);
        state.PauseTiming();
        f = Measure(piece, played, pRight, pLeft);
        run.song.reset();
        state.ResumeTiming();
    }
    state.counters["notes"] = f.notes;
    state.counters["share_in_hand"] = f.Share();
    state.counters["switches"] = f.switches;
    state.counters["s_per_note"] = benchmark::Counter(
        f.notes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A fixed count, because the library chooses iterations from the timed part alone and would not
// allow for the paused opening of the long piece.
BENCHMARK(BM_SplitHandsOnALongTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The table is printed before the library reads its flags, so it appears whichever benchmarks are
// selected.
int main(int argc, char** argv) {
    PrintTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
