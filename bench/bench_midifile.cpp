// Reading MIDI files into songs and writing songs back: the largest files of the corpus
// (the Debian packages openttd-openmsx and mma), a generated file of about 10 MB, the first
// import of a generated 50 MB file in a fresh process (time, peak memory, page faults),
// and a file of many tracks that each change their program.
#include "bench/FiftyMegabyteFile.h"
#include "bench/FreshProcess.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/midifile/Import.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/Savemidi.h"
#include "platform/core/File.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

std::unique_ptr<QV::CSong> NewSong() {
    return std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
}

// Empties the song's track list first, so a song that already has tracks ends up with just those
// of the file. The pending notes are cleared before the importer gets them, and one set serves all
// tracks of the file. The order is fixed: header, tracks, then Finish.
void Import(QV::CSong& song, const Bytes& file) {
    song.GetTrackList()->RemoveAllTracks(nullptr, true);
    QV::CPendingNotes pending;
    QV::ClearPendingNotes(&pending);
    CMemFile input(file.data(), file.size());
    QV::CImportMidiFile importer(&input, song.GetTrackList(), &pending, TRUE, FALSE);
    importer.ReadHeader();
    // The body is empty because ReadTrack does the work; the first zero it returns ends the
    // reading.
    while (importer.ReadTrack() != 0) {
    }
    importer.Finish();
}

// The staff arrangements are synced before saving because the writer is handed one of them. The
// sync therefore counts in the export times.
Bytes Export(QV::CSong& song) {
    song.SyncStaffArrangements(nullptr);
    CMemFile out;
    QV::SaveMidiFile(song.GetStaffArrangement(), &song, &out, nullptr, nullptr);
    return out.Detach();
}

// The three largest files of the corpus.
std::vector<Bytes> LargestCorpusFiles() {
    // The size stands first in the pair so that sorting orders by size, with the path deciding
    // between equal sizes.
    std::vector<std::pair<uintmax_t, std::string>> found;
    for (const char* folder : {"/usr/share/games/openttd/baseset/openmsx", "/usr/share/doc/mma"}) {
        std::error_code ec;
        // With an error code, a folder that isn't there is passed over instead of throwing. If
        // both are absent the result is empty, which the corpus benchmarks report as skipped.
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
            if (e.is_regular_file() && e.path().extension() == ".mid") {
                found.emplace_back(e.file_size(), e.path().string());
            }
        }
    }
    // Sorting through reverse iterators puts the largest file first.
    std::sort(found.rbegin(), found.rend());
    std::vector<Bytes> files;
    for (size_t i = 0; i < found.size() && i < 3; ++i) {
        std::ifstream in(found[i].second, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A format-1 file of 16 tracks, each of notes, controllers and pitch bends, about 10 MB.
Bytes GeneratedFile() {
    // Chunk lengths in a MIDI file are big-endian: 0x00012345 is appended as 00 01 23 45.
    auto be32 = [](Bytes& b, DWORD v) {
        for (int s = 24; s >= 0; s -= 8) {
            b.push_back(BYTE(v >> s));
        }
    };
    // Header of 6 data bytes: format 1, 16 tracks, 0x01E0 = 480 ticks to the quarter note.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
    for (int t = 0; t < 16; ++t) {
        Bytes body;
        for (int i = 0; i < 80000; ++i) {
            // Pitches stay within 36 to 95. As 7 and 60 share no factor, a track goes through all
            // 60 pitches before one repeats.
            const BYTE pitch = BYTE(36 + (i * 7 + t) % 60);
            const BYTE channel = BYTE(t);
            body.insert(body.end(), {0x00, BYTE(0x90 | channel), pitch, 100});
            // The note-off comes 0x3C = 60 ticks after its note-on and the next note starts at
            // that same tick, so notes of a track never overlap.
            body.insert(body.end(), {0x3C, BYTE(0x80 | channel), pitch, 0});
            // Every fourth note adds 8 bytes to the usual 8, so a track's events take 80000 * 8 +
            // 20000 * 8 = 800,000 bytes. The remainder by 128 keeps the data bytes below 0x80, as
            // MIDI requires.
            if (i % 4 == 0) {
                body.insert(body.end(), {0x00, BYTE(0xB0 | channel), 1, BYTE(i % 128)});
                body.insert(body.end(), {0x00, BYTE(0xE0 | channel), 0, BYTE(i % 128)});
            }
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        // The length precedes the events in the chunk, so the body is built apart and measured
        // once its end-of-track event is in.
        be32(file, DWORD(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

void BM_ImportCorpus(benchmark::State& state) {
    const std::vector<Bytes> files = LargestCorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus: install openttd-openmsx and mma");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& f : files) {
            // Each import gets a new song, whose construction and destruction fall within the
            // timed loop.
            auto song = NewSong();
            Import(*song, f);
            bytes += f.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ImportCorpus)->Unit(benchmark::kMillisecond);

void BM_ExportCorpus(benchmark::State& state) {
    const std::vector<Bytes> files = LargestCorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus: install openttd-openmsx and mma");
        return;
    }
    // The imports are done before the timed loop, which then exports the same songs again and
    // again.
    std::vector<std::unique_ptr<QV::CSong>> songs;
    for (const Bytes& f : files) {
        songs.push_back(NewSong());
        Import(*songs.back(), f);
    }
    for (auto _ : state) {
        for (auto& song : songs) {
            benchmark::DoNotOptimize(Export(*song));
        }
    }
}
BENCHMARK(BM_ExportCorpus)->Unit(benchmark::kMillisecond);

void BM_ImportTenMegabytes(benchmark::State& state) {
    const Bytes file = GeneratedFile();
    for (auto _ : state) {
        auto song = NewSong();
        Import(*song, file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_ImportTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_ExportTenMegabytes(benchmark::State& state) {
    auto song = NewSong();
    Import(*song, GeneratedFile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Export(*song));
    }
}
BENCHMARK(BM_ExportTenMegabytes)->Unit(benchmark::kMillisecond);

struct SFirstImport {
    double seconds;
    double systemSeconds;
    long peakKilobytes; // above the process's size before the import
    long minorFaults;
};

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Imports the file once in a fresh process; the song is not torn down: the import alone
// is measured.
SFirstImport FirstImportInFreshProcess(const Bytes& file) {
    return QV::bench::RunInFreshProcess<SFirstImport>([&] {
        // The resident size now, taken off the peak (VmHWM) at the end, leaves what the import
        // added.
        const long sizeBefore = QV::bench::StatusKilobytes("VmRSS:");
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        auto song = NewSong();
        Import(*song, file);
        const auto end = std::chrono::steady_clock::now();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        static_cast<void>(song.release());
        return SFirstImport{std::chrono::duration<double>(end - start).count(),
                            Seconds(after.ru_stime) - Seconds(before.ru_stime),
                            QV::bench::StatusKilobytes("VmHWM:") - sizeBefore,
                            after.ru_minflt - before.ru_minflt};
    });
}

void BM_FirstImportFiftyMegabytes(benchmark::State& state) {
    const Bytes file = QV::bench::FiftyMegabyteFile();
    // Counts on the generated file having 16 tracks; bytes_per_note is wrong if that differs.
    const double notes = 16.0 * QV::bench::kFiftyMegabyteNotesPerTrack;
    SFirstImport last{};
    for (auto _ : state) {
        last = FirstImportInFreshProcess(file);
        // A run without a positive time is taken as a failed child.
        if (last.seconds <= 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        // Only the time measured inside the child is counted, not that of starting the process.
        state.SetIterationTime(last.seconds);
    }
    // The counters describe the last run only. File size is in millions of bytes, peak memory in
    // units of 1024 kilobytes.
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["system_s"] = last.systemSeconds;
    state.counters["peak_MB"] = double(last.peakKilobytes) / 1024.0;
    state.counters["bytes_per_note"] = double(last.peakKilobytes) * 1024.0 / notes;
    state.counters["page_faults"] = double(last.minorFaults);
}
BENCHMARK(BM_FirstImportFiftyMegabytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// A format-1 file of state.range(0) tracks, each one program change and one note.
void BM_ImportTracksWithPrograms(benchmark::State& state) {
    const int nTracks = int(state.range(0));
    // The track count fills two bytes, high byte first, so 65535 is the most a file can state.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, BYTE(nTracks >> 8), BYTE(nTracks), 0x01, 0xE0};
    for (int t = 0; t < nTracks; ++t) {
        const BYTE channel = BYTE(t % 16);
        // Channels repeat every 16 tracks and programs every 128, so channel 0 gets programs 0,
        // 16, 32 and so on up to 112.
        const Bytes body{0x00,
                         BYTE(0xC0 | channel),
                         BYTE(t % 128),
                         0x00,
                         BYTE(0x90 | channel),
                         60,
                         100,
                         0x60,
                         BYTE(0x80 | channel),
                         60,
                         0,
                         0x00,
                         0xFF,
                         0x2F,
                         0x00};
        // The body is 15 bytes, so its length fits in the last of the four length bytes. With the
        // chunk header a track takes 23 bytes, about 1.5 MB for 65535 tracks.
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, BYTE(body.size())});
        file.insert(file.end(), body.begin(), body.end());
    }
    for (auto _ : state) {
        auto song = NewSong();
        Import(*song, file);
    }
    state.counters["file_MB"] = double(file.size()) / 1e6;
}
// Each count is about four times the one before, so an import linear in the number of tracks takes
// about four times as long at each step.
BENCHMARK(BM_ImportTracksWithPrograms)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

} // namespace
