// The score file as a whole: every record kind reads back to the same bytes, on disk and in
// memory; damaged files load nothing and leak nothing; saving never destroys the old file.
#include "ScoreFileSong.h"

#include "engine/song/measures/Cndrmeas.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QV::test {
namespace {

namespace fs = std::filesystem;

class ScoreFileTest : public ScoreFileFixture {
public:
    ScoreFileTest() {
        char pattern[] = "/tmp/scorefileXXXXXX";
        folder = mkdtemp(pattern);
    }
    ~ScoreFileTest() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    static Bytes ReadFileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder;
};

TEST_F(ScoreFileTest, EveryRecordKindReadsBackToTheSameBytes) {
    Bytes previous = Current();
    for (const RecordKind& kind : RecordKinds()) {
        SCOPED_TRACE(kind.what);
        kind.add(*this);
        const Bytes bytes = Current();
        EXPECT_FALSE(SameBytes(previous, bytes)) << "the kind is not in the file";
        std::unique_ptr<CSong> copy = SongFromBytes(bytes);
        ASSERT_NE(nullptr, copy);
        EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
        previous = bytes;
    }

    // The whole song through a file on disk.
    const std::string path = folder + "/Song.vqs";
    std::string error;
    ASSERT_TRUE(song->SaveToFile(path, error)) << error;
    EXPECT_TRUE(SameBytes(previous, ReadFileBytes(path)));
    std::unique_ptr<CSong> loaded(CSong::LoadFromFile(path, nullptr, nullptr, nullptr, &undo));
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(SameBytes(previous, SongBytes(*loaded)));
    EXPECT_EQ(514, loaded->GetFileSchema());
    EXPECT_EQ("Sonata", loaded->GetTitle());
    EXPECT_EQ(-5, loaded->GetMeasureNumberInterval());
    EXPECT_EQ(-4, loaded->GetPickupBeatsOptions()->m_nValue[7]);
    EXPECT_EQ(-40, loaded->GetDurationAdjustments()->GetAdjustment(480));
    EXPECT_FALSE(loaded->IsShowAdjustmentBarlines());
    CNamedSysExList* pList = loaded->GetNamedSysExList();
    ASSERT_NE(nullptr, pList->FindByName("GM On"));
    EXPECT_EQ(6, pList->FindByName("GM On")->GetLength());
    EXPECT_EQ(nullptr, pList->FindByName("unnamed")->GetData());
    EXPECT_EQ(2, loaded->GetArrangementList()->GetCount());
    EXPECT_TRUE(loaded->IsUndoEnabled());
    EXPECT_EQ(&undo, loaded->GetUndoManager());
}

// The bytes of the song of every record kind are those stored beside the tests: a change to
// how objects are held or read must not change a byte of what is written.
TEST_F(ScoreFileTest, EveryRecordKindWritesTheStoredBytes) {
    AddEveryRecordKind();
    const Bytes stored =
        ReadFileBytes(std::string(QUILLORA_TEST_DATA) + "/scorefiles/every_record_kind.vqs");
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(SameBytes(stored, Current()));
    std::unique_ptr<CSong> loaded = SongFromBytes(stored);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(SameBytes(stored, SongBytes(*loaded)));
}

// Reads the bytes on a thread with a small stack; the archive's error, or empty when a
// song came back.
std::string ReadOnSmallStack(const Bytes& bytes) {
    struct Job {
        const Bytes* pBytes;
        std::string error;
    } job{&bytes, ""};
    auto entry = [](void* pArg) -> void* {
        auto* p = static_cast<Job*>(pArg);
        try {
            std::unique_ptr<CSong> song = SongFromBytes(*p->pBytes);
        } catch (const CArchiveException& e) {
            p->error = e.what();
        }
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
    pthread_t thread;
    EXPECT_EQ(0, pthread_create(&thread, &attr, entry, &job));
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    return job.error;
}

TEST_F(ScoreFileTest, ANoteTiedAcrossThousandsOfMeasuresLoads) {
    // The reader goes one level deeper for each measure the note runs through.
    constexpr int kMeasures = 5000;
    TiedNote(0, kMeasures, 60);
    const std::string path = folder + "/Long.vqs";
    std::string error;
    ASSERT_TRUE(song->SaveToFile(path, error)) << error;
    std::unique_ptr<CSong> copy(CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, copy) << LastErrorText();
    EXPECT_TRUE(SameBytes(ReadFileBytes(path), SongBytes(*copy)));
    const CEngraveNote* p =
        FirstTrack(*copy)->GetMeasure(0, nullptr, false)->GetEarliestSlice()->FindNote(60, 0);
    int nPieces = 0;
    for (; p != nullptr; p = p->GetNextPiece()) {
        ++nPieces;
    }
    EXPECT_EQ(kMeasures, nPieces);

    // On a thread whose stack cannot hold that depth the reader stops with an error
    // before the stack runs out.
    EXPECT_NE(std::string::npos, ReadOnSmallStack(ReadFileBytes(path)).find("nested too deeply"));
}

// Where the song's record goes on after its track list (with everything the tracks hold).
size_t TrackListEnd(const CSong& song) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.Write("\xFF\xFF\x01\x02\x05\x00" "CSong", 11);
    ar.MapObject(reinterpret_cast<const CObject*>(RUNTIME_CLASS(CSong)));
    ar.MapObject(&song);
    ar << song.GetTrackList();
    ar.Close();
    return static_cast<size_t>(file.GetLength());
}

TEST_F(ScoreFileTest, DamagedFilesLoadNothingAndSayWhy) {
    AddEveryRecordKind();
    const Bytes bytes = Current();
    // Cuts at about fifty places spread over the whole file, each record family's reader
    // met somewhere; the score-file fuzz target tries the others.
    const size_t nStride = std::max<size_t>(97, bytes.size() / 50);
    for (size_t nCut = 0; nCut < bytes.size(); nCut += nStride) {
        SCOPED_TRACE(nCut);
        ClearLastError();
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(nCut));
        EXPECT_EQ(nullptr,
                  CSong::LoadFromMemory(cut.data(), cut.size(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_NE(0, GetLastError(nullptr));
        EXPECT_NE(std::string::npos, LastErrorText().find("cannot be read"));
    }

    // Bytes of the song's own part of the file (from its staff arrangements on) flipped by
    // a fixed sequence: either a song or null, never a crash, a hang or a leak (the
    // sanitizers watch). A small sample; the fuzz target runs such flips at length.
    const size_t nFrom = TrackListEnd(*song);
    ASSERT_LT(nFrom, bytes.size());
    std::mt19937 random(4711);
    int nLoaded = 0;
    constexpr int kRuns = 200;
    for (int nRun = 0; nRun < kRuns; ++nRun) {
        Bytes damaged = bytes;
        const int nFlips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < nFlips; ++i) {
            damaged[nFrom + random() % (damaged.size() - nFrom)] ^=
                static_cast<BYTE>(1 + random() % 255);
        }
        ClearLastError();
        CSong* pSong = CSong::LoadFromMemory(damaged.data(), damaged.size(), nullptr, nullptr,
                                             nullptr, nullptr);
        if (pSong == nullptr) {
            EXPECT_NE(0, GetLastError(nullptr));
        } else {
            ++nLoaded;
        }
        delete pSong;
    }
    EXPECT_GT(nLoaded, 0);
    EXPECT_LT(nLoaded, kRuns);
}

TEST_F(ScoreFileTest, RandomFlipsAnywhereInAFileLoadNothingOrASongThatSaves) {
    // A small song with records of each family: tied notes, a slur, a text, a lyric, a
    // batch, a second part, a repeat with its branch instructions and spacing records. Its
    // owner links (track to list, measure to track, engraving to measure or slice) and its
    // chains are where a flipped reference does the most harm.
    for (const char* what : {"notes tied across measures", "spanning objects", "lyric", "marks",
                             "named system-exclusive batches", "second part"}) {
        for (const RecordKind& kind : RecordKinds()) {
            if (std::string(kind.what) == what) {
                kind.add(*this);
            }
        }
    }
    conductor->SetStartRepeat(1, true, false);
    conductor->SetEndRepeat(2, true, true);
    auto* pSpaced = static_cast<CConductorMeasure*>(conductor->GetMeasure(1, nullptr, false));
    pSpaced->AddHorzSpace(nullptr, 40, TIMEVALUE(0), TIMEVALUE(960));
    pSpaced->AddHorzSpace(nullptr, 20, TIMEVALUE(960), TIMEVALUE(1920));
    const auto* pRepeat = static_cast<CConductorMeasure*>(conductor->GetMeasure(2, nullptr, false));
    ASSERT_TRUE(pSpaced->GetBranchChain(kBranchEffective) != nullptr ||
                pRepeat->GetBranchChain(kBranchEffective) != nullptr);
    const Bytes bytes = Current();
    std::mt19937 random(1913);
    int nLoaded = 0;
    // A small fixed sample; the fuzz target runs such flips at length.
    constexpr int kRuns = 200;
    for (int nRun = 0; nRun < kRuns; ++nRun) {
        Bytes damaged = bytes;
        const int nFlips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < nFlips; ++i) {
            damaged[random() % damaged.size()] ^= static_cast<BYTE>(1 + random() % 255);
        }
        ClearLastError();
        std::unique_ptr<CSong> loaded(CSong::LoadFromMemory(damaged.data(), damaged.size(), nullptr,
                                                            nullptr, nullptr, nullptr));
        if (loaded == nullptr) {
            ASSERT_NE(std::string::npos, LastErrorText().find("cannot be read")) << nRun;
            continue;
        }
        ++nLoaded;
        // What loaded saves, and what it saved loads again.
        std::unique_ptr<CSong> again = SongFromBytes(SongBytes(*loaded));
        ASSERT_NE(nullptr, again) << nRun;
    }
    EXPECT_GT(nLoaded, 0);
    EXPECT_LT(nLoaded, kRuns);
}

TEST_F(ScoreFileTest, ForeignAndEmptyFilesLoadNothing) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    RecordBytes wrongRoot;
    wrongRoot.NewClass("CTrackList", 513).Word(0).Ref(0);
    RecordBytes unknown;
    unknown.NewClass("CNoSuchClass", 513);
    const Case cases[] = {
        {"empty", {}},
        {"text", {'M', 'T', 'h', 'd', 0, 0, 0, 6}},
        {"another class at the root", wrongRoot.bytes},
        {"an unknown class", unknown.bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/foreign.vqs";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        ClearLastError();
        EXPECT_EQ(nullptr, CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
        EXPECT_NE(std::string::npos, LastErrorText().find(path)) << LastErrorText();
        EXPECT_TRUE(fs::exists(path)) << "a failed load keeps the file";
    }
    ClearLastError();
    EXPECT_EQ(nullptr, CSong::LoadFromFile(folder + "/missing.vqs", nullptr, nullptr, nullptr,
                                           nullptr));
    EXPECT_NE(0, GetLastError(nullptr));
}

TEST_F(ScoreFileTest, AFailedSaveLeavesTheOldFile) {
    const std::string path = folder + "/Song.vqs";
    std::string error;
    ASSERT_TRUE(song->SaveToFile(path, error)) << error;
    const Bytes old = ReadFileBytes(path);
    song->SetTitle(nullptr, "Second");

    if (geteuid() != 0) {
        // A folder that takes no new file: the temporary file cannot be made.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(song->SaveToFile(path, error));
        EXPECT_NE(std::string::npos, error.find(folder)) << error;
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_TRUE(SameBytes(old, ReadFileBytes(path)));
    }

    // The path is a folder: nothing can be renamed over it, and no temporary file stays.
    const std::string asFolder = folder + "/Folder.vqs";
    fs::create_directory(asFolder);
    EXPECT_FALSE(song->SaveToFile(asFolder, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(asFolder));
    int nEntries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++nEntries;
    }
    EXPECT_EQ(2, nEntries);

    // A good save replaces the file, keeping its permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(song->SaveToFile(path, error)) << error;
    EXPECT_TRUE(SameBytes(Current(), ReadFileBytes(path)));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(path).permissions());
}

} // namespace
} // namespace QV::test
