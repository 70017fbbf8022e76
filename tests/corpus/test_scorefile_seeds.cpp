// The seeds of the score-file fuzz target (tests/fuzz/corpus_scorefile): every one loads
// with today's reader and what it saves loads again, so that the fuzzing starts from files
// the reader takes. The disabled writer makes them anew through the engine after a change
// of the file's records:
//   test_corpus --gtest_also_run_disabled_tests --gtest_filter='*WriteScoreFileSeeds'
// It opens and transcribes the MIDI seeds of tests/fuzz/corpus as the program opens a MIDI
// file, adds an empty song, the built-in default song and a song that holds every kind of
// record, and a few variants of two of them with bytes flipped by a fixed random sequence
// that still load.
#include "tests/engine/song/ScoreFileSong.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace QV::test {
namespace {

namespace fs = std::filesystem;

const std::string kFuzzFolder = std::string(QUILLORA_TEST_DATA) + "/../fuzz";

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::unique_ptr<CSong> Load(const Bytes& bytes) {
    ClearLastError();
    return std::unique_ptr<CSong>(
        CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr));
}

TEST(ScoreFileSeeds, EverySeedLoadsAndWhatItSavesLoads) {
    const std::vector<std::string> files = FilesIn(kFuzzFolder + "/corpus_scorefile", ".vqs");
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::unique_ptr<CSong> song = Load(ReadBytes(path));
        ASSERT_NE(nullptr, song) << LastErrorText();
        EXPECT_NE(nullptr, Load(SongBytes(*song))) << LastErrorText();
    }
}

class ScoreFileSeedWriter : public ScoreFileFixture {
public:
    void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_NE(nullptr, Load(bytes)) << name << ": " << LastErrorText();
        std::ofstream out(kFuzzFolder + "/corpus_scorefile/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Variants of the file with one to four bytes flipped that load, and whose saved
    // bytes load again.
    void WriteFlipped(const std::string& stem, const Bytes& bytes, unsigned nSeed, int nCount) {
        std::mt19937 random(nSeed);
        int nWritten = 0;
        for (int nRun = 0; nRun < 100000 && nWritten < nCount; ++nRun) {
            Bytes damaged = bytes;
            const int nFlips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < nFlips; ++i) {
                damaged[random() % damaged.size()] ^= static_cast<BYTE>(1 + random() % 255);
            }
            std::unique_ptr<CSong> loaded = Load(damaged);
            if (loaded == nullptr || damaged == bytes || Load(SongBytes(*loaded)) == nullptr) {
                continue;
            }
            Write(stem + "_flipped_" + std::to_string(++nWritten) + ".vqs", damaged);
        }
    }
};

TEST_F(ScoreFileSeedWriter, DISABLED_WriteScoreFileSeeds) {
    for (const std::string& path : FilesIn(kFuzzFolder + "/corpus_scorefile", ".vqs")) {
        fs::remove(path);
    }
    Bytes transcribed;
    for (const std::string& path : FilesIn(kFuzzFolder + "/corpus", ".mid")) {
        std::unique_ptr<CSong> opened = corpus::OpenAndTranscribe(ReadBytes(path));
        const Bytes bytes = SongBytes(*opened);
        Write(fs::path(path).stem().string() + ".vqs", bytes);
        if (fs::path(path).filename() == "format1_conductor.mid") {
            transcribed = bytes;
        }
    }
    CSong empty(nullptr, nullptr, nullptr, nullptr, 0, true);
    Write("empty_song.vqs", SongBytes(empty));
    std::unique_ptr<CSong> defaultSong =
        Load(ReadBytes(std::string(QUILLORA_RES_DIR) + "/MidiFileDefault.vqs"));
    ASSERT_NE(nullptr, defaultSong);
    Write("default_song.vqs", SongBytes(*defaultSong));
    AddEveryRecordKind();
    Write("every_record_kind.vqs", Current());
    WriteFlipped("every_record_kind", Current(), 45, 4);
    ASSERT_FALSE(transcribed.empty());
    WriteFlipped("format1_conductor", transcribed, 46, 4);
}

} // namespace
} // namespace QV::test
