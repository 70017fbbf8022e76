// Every MIDI file of the project's data and of the Debian packages the tests use reads
// and transcribes without an engine assertion (the tests run under the sanitizers) in a
// command whose end accepts every measure; every track is transcribed over the
// conductor's measures.
#include "SmfBuild.h"
#include "SongBytes.h"
#include "tests/corpus/MidiCorpus.h"

#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace QV::test {
namespace {

std::vector<std::string> CorpusFiles() {
    const std::string folder = std::string(QUILLORA_TEST_DATA) + "/midi";
    std::vector<std::string> files = MidiCorpusFiles({folder.c_str()});
    if (files.empty()) {
        files.push_back(""); // one case that reports the missing corpus
    }
    return files;
}

class TranscribeCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(TranscribeCorpus, FileTranscribesWithoutAnEngineAssertion) {
    if (GetParam().empty()) {
        GTEST_SKIP() << "no MIDI corpus: install openttd-openmsx and mma (scripts/setup)";
    }
    std::ifstream in(GetParam(), std::ios::binary);
    const smf::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CommandLog log;
    CUndoManager undo;
    auto song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
    song->EnableUndo(FALSE);
    CMemFile input(file.data(), file.size());
    int nKaraoke = 0;
    ASSERT_EQ(1, ImportMidiFile(&input, true, song.get(), nullptr, &nKaraoke, nullptr));
    song->SyncStaffArrangements(nullptr);
    song->EnableUndo(TRUE);
    CTranscriptionOptions options;
    ClearLastError();
    std::string text;
    // In a command, as opening a file runs it: the end of the command checks every
    // measure the transcription made.
    song->BeginTransaction("Transcribe", 0);
    ASSERT_EQ(1, TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false))
        << (GetLastError(&text), text);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE)) << (GetLastError(&text), text);
    CTrackList* pList = song->GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        SCOPED_TRACE(p->GetName());
        EXPECT_TRUE(p->IsTranscribed());
        EXPECT_EQ(song->GetConductor()->GetMeasureCount(), p->GetMeasureCount());
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name =
        std::to_string(info.index) + "_" + std::filesystem::path(info.param).stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, TranscribeCorpus, ::testing::ValuesIn(CorpusFiles()), CaseName);

} // namespace
} // namespace QV::test
