// Reading MIDI files into songs and writing songs back: the largest files of the corpus
// (the Debian packages openttd-openmsx and mma) and a generated file of about 10 MB.
#include "engine/song/midifile/Import.h"
#include "engine/song/midifile/Recins.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "platform/core/File.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

void Import(QV::CSong& song, const Bytes& file) {
    song.GetTrackList()->RemoveAllTracks(nullptr, true);
    QV::CPendingNotes pending;
    QV::ClearPendingNotes(&pending);
    CMemFile input(file.data(), file.size());
    QV::CImportMidiFile importer(&input, song.GetTrackList(), &pending, TRUE, FALSE);
    importer.ReadHeader();
    while (importer.ReadTrack() != 0) {
    }
    importer.Finish();
}

Bytes Export(QV::CSong& song) {
    song.SyncStaffArrangements(nullptr);
    CMemFile out;
    QV::SaveMidiFile(song.GetStaffArrangement(), &song, &out, nullptr, nullptr);
    return out.Detach();
}

// The three largest files of the corpus.
std::vector<Bytes> LargestCorpusFiles() {
    std::vector<std::pair<uintmax_t, std::string>> found;
    for (const char* folder : {"/usr/share/games/openttd/baseset/openmsx", "/usr/share/doc/mma"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
            if (e.is_regular_file() && e.path().extension() == ".mid") {
                found.emplace_back(e.file_size(), e.path().string());
            }
        }
    }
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
    auto be32 = [](Bytes& b, DWORD v) {
        for (int s = 24; s >= 0; s -= 8) {
            b.push_back(BYTE(v >> s));
        }
    };
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
    for (int t = 0; t < 16; ++t) {
        Bytes body;
        for (int i = 0; i < 80000; ++i) {
            const BYTE pitch = BYTE(36 + (i * 7 + t) % 60);
            const BYTE channel = BYTE(t);
            body.insert(body.end(), {0x00, BYTE(0x90 | channel), pitch, 100});
            body.insert(body.end(), {0x3C, BYTE(0x80 | channel), pitch, 0});
            if (i % 4 == 0) {
                body.insert(body.end(), {0x00, BYTE(0xB0 | channel), 1, BYTE(i % 128)});
                body.insert(body.end(), {0x00, BYTE(0xE0 | channel), 0, BYTE(i % 128)});
            }
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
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

} // namespace
