// Saving and loading a score file of a long song: 10,000 measures of 4/4 with a note on
// every beat (about 200,000 objects), through memory and through a file on disk.
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Four notes a measure make 40,000 notes; the other objects are the structure around them.
constexpr int kMeasures = 10000;

std::unique_ptr<QV::CSong> MakeLongSong() {
    auto song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, true);
    QV::CConductor* pConductor = song->GetConductor();
    pConductor->AppendMeasures(nullptr, kMeasures, nullptr);
    QV::CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    // Asks for the last measure with true before the loop starts, because the loop asks with false
    // and uses the result unchecked.
    pTrack->GetMeasure(kMeasures - 1, nullptr, true);
    for (int m = 0; m < kMeasures; ++m) {
        for (int beat = 0; beat < 4; ++beat) {
            // Song-wide ticks come from the conductor. In 4/4, measure 2, beat 3 is 2 * 1920 + 3 *
            // 480 = 5280.
            const int nAttack = pConductor->GetAbsoluteTicks(QV::CLocation(m, beat * 480));
            QV::CLocation release;
            // A note on the fourth beat ends on the next barline, so its release can lie in
            // another measure. Converting the tick back handles that, where adding 480 to the
            // offset would not.
            pConductor->TicksToLocation(nAttack + 480, release);
            pTrack->GetMeasure(m, nullptr, false)
                ->FindOrCreateSlice(QV::TIMEVALUE(beat * 480), nullptr, true, false)
                ->AddNewNote(nullptr, release, 0, 60 + beat, nAttack, 100, nAttack + 480, 64);
        }
    }
    song->SyncStaffArrangements(nullptr);
    return song;
}

std::vector<BYTE> SongBytes(const QV::CSong& song) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    song.WriteToArchive(ar);
    // The archive buffers its writes, so it has to be closed before the bytes are taken from the
    // file, or the tail could be missing.
    ar.Close();
    return file.Detach();
}

// Counts the objects a load makes.
struct ObjectCounter : CObjectDeathWatch {
    // Counts creations only. An object that is made and freed again during the load still counts,
    // and deleting the song afterwards takes nothing off.
    long long nCreated = 0;
    void ObjectCreated(CObject*) override { ++nCreated; }
    void ObjectDestroyed(const CObject*) override {}
};

// The song is built once, outside the loop, as saving takes it const. Each pass writes into a new
// memory file, so growing that buffer is part of the time.
void SaveToMemory(benchmark::State& state) {
    const auto song = MakeLongSong();
    size_t nBytes = 0;
    for (auto _ : state) {
        nBytes = SongBytes(*song).size();
    }
    state.counters["bytes"] = static_cast<double>(nBytes);
}

void SaveToFile(benchmark::State& state) {
    const auto song = MakeLongSong();
    const std::string path = "/tmp/bench_scorefile.vqs";
    std::string error;
    for (auto _ : state) {
        if (!song->SaveToFile(path, error)) {
            state.SkipWithError(error.c_str());
            // Leaves by break, not return, so that the file is still removed below.
            break;
        }
    }
    std::remove(path.c_str());
}

void LoadFromMemory(benchmark::State& state) {
    // The temporary song lives until the end of this statement, so it is gone before any load is
    // timed and only its bytes remain.
    const std::vector<BYTE> bytes = SongBytes(*MakeLongSong());
    long long nObjects = 0;
    {
        // The load runs on a thread of its own; count once on this one.
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        ObjectCounter counter; // the newest watch is the one told of new objects
        delete QV::CSong::ReadFromArchive(ar, nullptr, nullptr, nullptr, nullptr);
        // Copied out because the counter ends with this block, before the timed passes begin.
        nObjects = counter.nCreated;
    }
    for (auto _ : state) {
        QV::CSong* pSong = QV::CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr,
                                                     nullptr, nullptr);
        // Deleting the loaded song is not part of loading, so the clock stops for it.
        state.PauseTiming();
        delete pSong;
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(nObjects);
}

BENCHMARK(SaveToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromMemory)->Unit(benchmark::kMillisecond);

} // namespace
