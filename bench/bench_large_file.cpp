// A large MIDI file through every stage of its life in the program, each stage measured on
// its own: the import, the transcription, the engraving and layout of the whole song, the
// save of its score file and the reopening of that file (in a second fresh process, as a
// later session opens it), with the engraving of the reopened song. For each stage: its
// seconds and the process's CPU seconds (every thread's: on a busy machine they say more
// than the wall clock), the peak size during it and the size after it (above the process's size at the
// start), in MB and in bytes a note, and the machine's load average when it ended. Run on
// an eighth of the 50 MB file with every stage, and on the 50 MB file (3.5 million notes)
// without the engravings (their peaks would pass what a shared machine can give).
#include "bench/FiftyMegabyteFile.h"
#include "bench/FreshProcess.h"

#include "engine/layout/Engrsong.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace QV;
using Clock = std::chrono::steady_clock;

enum EStage { kImport, kTranscribe, kEngrave, kSave, kReopen, kReengrave, kStageCount };
const char* const kStageNames[kStageCount] = {"import",    "transcribe", "engrave",
                                              "save .vqs", "reopen",     "engrave reopened"};

struct SStage {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKilobytes = 0;  // the highest size during the stage, above the start
    long afterKilobytes = 0; // the size when it ended, above the start
    double load = 0;         // the one-minute load average when it ended
};

struct SStages {
    SStage stage[kStageCount];
    long scoreFileKilobytes = 0;
    int pages = 0;
    int bOk = 0;
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// Measures the stages one after another: before each the process's peak is set back to
// its size, so the peak read after it is the stage's own.
class CStageClock {
public:
    CStageClock() : m_nStartKilobytes(bench::StatusKilobytes("VmRSS:")) {}
    void Begin() {
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        m_begin = Clock::now();
        m_beginCpu = ProcessCpuSeconds();
    }
    void End(SStage& s) const {
        s.seconds = std::chrono::duration<double>(Clock::now() - m_begin).count();
        s.cpuSeconds = ProcessCpuSeconds() - m_beginCpu;
        s.peakKilobytes = bench::StatusKilobytes("VmHWM:") - m_nStartKilobytes;
        s.afterKilobytes = bench::StatusKilobytes("VmRSS:") - m_nStartKilobytes;
        s.load = LoadAverage();
    }

private:
    long m_nStartKilobytes;
    Clock::time_point m_begin;
    double m_beginCpu = 0;
};

// Engraves the whole song into the score and lays it out on letter pages at 96 dots per
// inch, to the last page; answers the page count.
int EngraveAndLayOut(CSong& song, CScore& score) {
    auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
    auto* pDC = new CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
    score.SetPageSize(pDC->UnscaleX(816), pDC->UnscaleY(1056));
    int nRelayout = 0;
    EngraveSong(nullptr, FALSE, &score, &song, song.GetConductor(), nullptr, nullptr, &nRelayout,
                0, song.GetConductor()->GetMeasureCount() - 1, nullptr);
    StartRepagination(&score, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0);
    score.WaitForRepaginationPause();
    score.PauseRepagination();
    return score.GetPageCount();
}

// The import, the transcription, the engraving and the save, in one fresh process; the
// score file is left at path. Nothing is torn down: the stages alone are measured.
SStages OpenAndSaveInFreshProcess(const std::vector<BYTE>& file, const std::string& path,
                                  bool bEngrave) {
    return bench::RunInFreshProcess<SStages>([&] {
        SStages r;
        CStageClock clock;
        clock.Begin();
        auto* song = new CSong(nullptr, nullptr, nullptr, nullptr, 0, false);
        CMemFile input(file.data(), file.size());
        int nKaraoke = 0;
        if (ImportMidiFile(&input, true, song, nullptr, &nKaraoke, nullptr) == 0) {
            return r;
        }
        clock.End(r.stage[kImport]);

        clock.Begin();
        CTranscriptionOptions options;
        if (TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false) == 0) {
            return r;
        }
        song->SyncStaffArrangements(nullptr);
        clock.End(r.stage[kTranscribe]);

        clock.Begin();
        if (bEngrave) {
            auto* score = new CScore(song);
            r.pages = EngraveAndLayOut(*song, *score);
        }
        clock.End(r.stage[kEngrave]);

        clock.Begin();
        std::string error;
        if (!song->SaveToFile(path, error)) {
            return r;
        }
        clock.End(r.stage[kSave]);
        std::ifstream saved(path, std::ios::binary | std::ios::ate);
        r.scoreFileKilobytes = static_cast<long>(saved.tellg() / 1024);
        r.bOk = 1;
        return r;
    });
}

// The reopening of the score file and the engraving of what it gave, in another fresh
// process.
SStages ReopenInFreshProcess(const std::string& path, bool bEngrave) {
    return bench::RunInFreshProcess<SStages>([&] {
        SStages r;
        CStageClock clock;
        clock.Begin();
        CSong* song = CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr);
        if (song == nullptr) {
            return r;
        }
        clock.End(r.stage[kReopen]);

        clock.Begin();
        if (bEngrave) {
            auto* score = new CScore(song);
            r.pages = EngraveAndLayOut(*song, *score);
        }
        clock.End(r.stage[kReengrave]);
        r.bOk = 1;
        return r;
    });
}

void BM_LargeFileStages(benchmark::State& state) {
    const int nNotesPerTrack = static_cast<int>(state.range(0));
    const bool bEngrave = state.range(1) != 0;
    const std::vector<BYTE> file = bench::FiftyMegabyteFile(nNotesPerTrack);
    const double notes = 16.0 * nNotesPerTrack;
    const std::string path = "/tmp/bench_large_file-" + std::to_string(::getpid()) + ".vqs";
    SStages all;
    for (auto _ : state) {
        const SStages opened = OpenAndSaveInFreshProcess(file, path, bEngrave);
        const SStages reopened = opened.bOk ? ReopenInFreshProcess(path, bEngrave) : SStages{};
        std::remove(path.c_str());
        if (!opened.bOk || !reopened.bOk) {
            state.SkipWithError("a stage failed");
            return;
        }
        all = opened;
        all.stage[kReopen] = reopened.stage[kReopen];
        all.stage[kReengrave] = reopened.stage[kReengrave];
        double seconds = 0;
        for (const SStage& s : all.stage) {
            seconds += s.seconds;
        }
        state.SetIterationTime(seconds);
    }
    std::printf("%.1f MB MIDI file, %.0f notes, %.1f MB score file, %d pages\n",
                double(file.size()) / 1e6, notes, double(all.scoreFileKilobytes) / 1024.0,
                all.pages);
    // "added" is what the stage kept: its size after it less the size before it (the
    // reopening starts in a process of its own).
    std::printf("%-17s %8s %8s %8s %8s %8s %12s %12s %13s %5s\n", "stage", "seconds", "cpu s",
                "peak MB", "after MB", "added MB", "peak B/note", "after B/note", "added B/note",
                "load");
    const auto perNote = [&](long kilobytes) { return double(kilobytes) * 1024.0 / notes; };
    for (int i = 0; i < kStageCount; ++i) {
        const SStage& s = all.stage[i];
        const long before = i == kImport || i == kReopen ? 0 : all.stage[i - 1].afterKilobytes;
        std::printf("%-17s %8.2f %8.2f %8.0f %8.0f %8.0f %12.0f %12.0f %13.0f %5.2f\n",
                    kStageNames[i], s.seconds, s.cpuSeconds, double(s.peakKilobytes) / 1024.0,
                    double(s.afterKilobytes) / 1024.0,
                    double(s.afterKilobytes - before) / 1024.0, perNote(s.peakKilobytes),
                    perNote(s.afterKilobytes), perNote(s.afterKilobytes - before), s.load);
    }
    std::fflush(stdout);
    state.counters["notes"] = notes;
    state.counters["reopen_s"] = all.stage[kReopen].seconds;
    state.counters["reopen_peak_MB"] = double(all.stage[kReopen].peakKilobytes) / 1024.0;
}
BENCHMARK(BM_LargeFileStages)
    ->ArgNames({"notes_per_track", "engrave"})
    ->Args({bench::kFiftyMegabyteNotesPerTrack / 8, 1})
    ->Args({bench::kFiftyMegabyteNotesPerTrack, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
