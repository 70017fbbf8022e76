// Opening a MIDI file of 15,000 notes up to its last laid-out page: the import, the
// transcription of every track and the engraving of the whole song, once in a fresh
// process (time and peak memory above the process's size before), and the transcription
// alone of the opened file, repeated.
#include "bench/FiftyMegabyteFile.h"
#include "bench/FreshProcess.h"
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::corpus;

// Eight right-hand notes and four chords of three make 20 a measure, and 750 * 20 = 15,000. The
// per-note counter further down has that total written in, so the two must change together.
constexpr int kMeasures = 750; // 20 notes a measure

// A piano piece: eighths in the right hand, three-note chords on the beats in the left,
// in 4/4 at 120, played with onset jitter of 10 ms.
SPiece FifteenThousandNotes() {
    SPiece piece;
    piece.name = "fifteen-thousand";
    piece.category = "piano";
    piece.meters = {{kMeasures, METER::FromGroups(4, 0, 0, 0, 4)}};
    piece.tempi = {{0, 120}};
    piece.keys = {{0, KEYSIG(0, ACC_NONE)}};
    piece.trackNames = {"Right hand", "Left hand"};
    piece.trackClefs = {CLEF_TREBLE, CLEF_BASS};
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    static const int kChords[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    for (int m = 0; m < kMeasures; ++m) {
        for (int i = 0; i < 8; ++i) {
            // Steps of 3 through eight entries reach each entry once a measure. Measure 0 gives
            // 67, 72, 78, 69, 74, 79, 71, 76; the last term lowers the measures by 0, 2 and 4
            // semitones in turn.
            const int pitch = 67 + kScale[(i * 3 + m) % 8] - (m % 3) * 2;
            // A measure is 1920 ticks and an eighth 240, so the fourth eighth of measure 2 starts
            // at 3840 + 720 = 4560. The leading 0 is the right hand's place in trackNames; the
            // chords use 1.
            piece.notes.push_back({0, 0, pitch, m * 1920 + i * 240, 240});
        }
        for (int beat = 0; beat < 4; ++beat) {
            // The chord changes every two beats, and a measure's second chord returns as the first
            // of the next: measure 0 plays chords 0, 0, 1, 1 and measure 1 plays 1, 1, 2, 2.
            for (int pitch : kChords[(m + beat / 2) % 4]) {
                piece.notes.push_back({1, 0, pitch, m * 1920 + beat * 480, 480});
            }
        }
    }
    return piece;
}

QV::corpus::Bytes TheFile() {
    const SPiece piece = FifteenThousandNotes();
    return WriteMidi(piece, Perturb(piece, Perform(piece), EPerturbation::kJitter10));
}

// Filled in one process and read in another, so it holds plain numbers; a pointer would mean
// nothing on the other side. Seconds left at 0 tell the benchmark that the run failed.
struct SOpening {
    double seconds = 0;
    long peakKilobytes = 0;
    int pages = 0;
    int lastMeasure = 0;
};

SOpening OpenInFreshProcess(const QV::corpus::Bytes& file) {
    return QV::bench::RunInFreshProcess<SOpening>([&] {
        // Taken before any work, so that what the process already held can be subtracted. VmRSS is
        // the resident size now and VmHWM its highest so far; the peak covers the process's whole
        // life, hence a fresh process for each run.
        const long before = QV::bench::StatusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        SOpening r;
        auto song = OpenAndTranscribe(file);
        r.pages = EngraveIntoPages(*song, &r.lastMeasure);
        // The clock is read before the peak is looked up and while the song still exists, so
        // neither that lookup nor freeing the song is timed.
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakKilobytes = QV::bench::StatusKilobytes("VmHWM:") - before;
        return r;
    });
}

void BM_OpenFifteenThousandNotesToLastPage(benchmark::State& state) {
    // Made once, outside the loop: generating and perturbing the piece is no part of opening it.
    const QV::corpus::Bytes file = TheFile();
    SOpening last;
    for (auto _ : state) {
        last = OpenInFreshProcess(file);
        if (last.seconds <= 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        // The time is the one measured inside the child, which leaves out starting the process and
        // handing back the result.
        state.SetIterationTime(last.seconds);
    }
    // The counters describe the last run only, while the reported time covers all three.
    state.counters["peak_MB"] = double(last.peakKilobytes) / 1024.0;
    state.counters["pages"] = last.pages;
    state.counters["last_measure"] = last.lastMeasure;
    state.counters["file_kB"] = double(file.size()) / 1024.0;
}
BENCHMARK(BM_OpenFifteenThousandNotesToLastPage)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_TranscribeFifteenThousandNotes(benchmark::State& state) {
    const QV::corpus::Bytes file = TheFile();
    double seconds = 0;
    for (auto _ : state) {
        // Runs in this process, pass after pass. The time used is the one handed back through the
        // pointer, not the length of the whole call.
        auto song = OpenAndTranscribe(file, &seconds);
        state.SetIterationTime(seconds);
    }
    // From the last pass alone. For example, 0.03 seconds is 30,000 microseconds, or 2 a note.
    state.counters["us_per_note"] = seconds * 1e6 / 15000.0;
}
BENCHMARK(BM_TranscribeFifteenThousandNotes)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 50 MB file (3.5 million notes) through the stages of opening it and saving its score:
// the import, the transcription, the score file. After each stage the process's size, its
// peak so far and the seconds the stage took; once, in a fresh process.
struct SStages {
    double importSeconds = 0;
    double transcribeSeconds = 0;
    double saveSeconds = 0;
    // Each size is measured from the same starting point, so they are running totals: the growth
    // due to transcription alone is transcribeKilobytes less importKilobytes.
    long importKilobytes = 0; // the size above the start after each stage
    long transcribeKilobytes = 0;
    long saveKilobytes = 0;
    long peakKilobytes = 0;
    long scoreFileKilobytes = 0;
    // Set only after the last stage. An early return leaves it 0, which marks the other figures as
    // incomplete.
    int bOk = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

SStages StagesInFreshProcess(const std::vector<BYTE>& file) {
    return QV::bench::RunInFreshProcess<SStages>([&] {
        SStages r;
        const long before = QV::bench::StatusKilobytes("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        // Held by a raw pointer, so leaving the lambda by any return does not destroy the song.
        auto* song = new CSong(nullptr, nullptr, nullptr, nullptr, 0, false);
        CMemFile input(file.data(), file.size());
        int nKaraoke = 0;
        // Zero means that the import failed.
        if (ImportMidiFile(&input, true, song, nullptr, &nKaraoke, nullptr) == 0)
            return r;
        r.importSeconds = SecondsSince(start);
        // The size is read after the stage's seconds are stored and before the clock restarts, so
        // reading it is charged to no stage.
        r.importKilobytes = QV::bench::StatusKilobytes("VmRSS:") - before;
        start = std::chrono::steady_clock::now();
        CTranscriptionOptions options;
        if (TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false) == 0)
            return r;
        // Counted as part of the transcription's time and memory.
        song->SyncStaffArrangements(nullptr);
        r.transcribeSeconds = SecondsSince(start);
        r.transcribeKilobytes = QV::bench::StatusKilobytes("VmRSS:") - before;
        start = std::chrono::steady_clock::now();
        std::vector<BYTE> bytes;
        std::string error;
        if (!song->SaveToBytes(bytes, error))
            return r;
        r.saveSeconds = SecondsSince(start);
        r.scoreFileKilobytes = static_cast<long>(bytes.size() / 1024);
        // Read while the saved bytes are still held, so this size includes the score file's buffer
        // as well as the song.
        r.saveKilobytes = QV::bench::StatusKilobytes("VmRSS:") - before;
        r.peakKilobytes = QV::bench::StatusKilobytes("VmHWM:") - before;
        r.bOk = 1;
        return r; // nothing is torn down: the stages alone are measured
    });
}

void BM_FiftyMegabytesStageByStage(benchmark::State& state) {
    const std::vector<BYTE> file = QV::bench::FiftyMegabyteFile();
    // The 16 is the number of tracks and has to agree with the generated file, or every figure per
    // note is off by the same factor.
    const double notes = 16.0 * QV::bench::kFiftyMegabyteNotesPerTrack;
    SStages last;
    for (auto _ : state) {
        last = StagesInFreshProcess(file);
        if (!last.bOk) {
            state.SkipWithError("a stage failed");
            return;
        }
        // The sum of the three stages, without the size readings between them.
        state.SetIterationTime(last.importSeconds + last.transcribeSeconds + last.saveSeconds);
    }
    // Turns kilobytes into bytes a note: with 3.5 million notes, 350,000 kB comes to about 102
    // bytes.
    const auto perNote = [&](long kilobytes) { return double(kilobytes) * 1024.0 / notes; };
    state.counters["import_s"] = last.importSeconds;
    state.counters["transcribe_s"] = last.transcribeSeconds;
    state.counters["save_s"] = last.saveSeconds;
    state.counters["import_MB"] = double(last.importKilobytes) / 1024.0;
    state.counters["transcribed_MB"] = double(last.transcribeKilobytes) / 1024.0;
    state.counters["saved_MB"] = double(last.saveKilobytes) / 1024.0;
    state.counters["peak_MB"] = double(last.peakKilobytes) / 1024.0;
    state.counters["score_file_MB"] = double(last.scoreFileKilobytes) / 1024.0;
    state.counters["import_B_per_note"] = perNote(last.importKilobytes);
    state.counters["transcribed_B_per_note"] = perNote(last.transcribeKilobytes);
    state.counters["peak_B_per_note"] = perNote(last.peakKilobytes);
    // The file meant here is the saved score, not the MIDI file that was read.
    state.counters["file_B_per_note"] = perNote(last.scoreFileKilobytes);
}
BENCHMARK(BM_FiftyMegabytesStageByStage)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
