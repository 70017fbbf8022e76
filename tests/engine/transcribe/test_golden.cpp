// Regression tests of the transcription, one per rhythm category: a corpus piece played
// exactly is opened and transcribed, and the dump of the result must equal its golden
// file under tests/data/transcribe/golden. QUILLORA_UPDATE_GOLDEN=1 writes the files
// instead (look at every change before keeping it: the golden files hold the notation a
// correct transcription gives).
#include "TranscriptionDump.h"

#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace QV;
using namespace QV::corpus;

class TranscriptionGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(TranscriptionGolden, MatchesItsGoldenDump) {
    const std::string name = GetParam();
    const std::vector<SPiece> pieces = GeneratedPieces();
    const auto it =
        std::find_if(pieces.begin(), pieces.end(), [&](const SPiece& p) { return p.name == name; });
    ASSERT_NE(pieces.end(), it);
    auto song = OpenAndTranscribe(WriteMidi(*it, Perform(*it)));
    const std::string dump = DumpTranscription(*song);
    const std::string path = std::string(QUILLORA_TRANSCRIBE_DATA) + "/golden/" + name + ".txt";
    if (std::getenv("QUILLORA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << dump;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden file " << path;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), dump);
}

INSTANTIATE_TEST_SUITE_P(RhythmCategories, TranscriptionGolden,
                         ::testing::Values("plain", "dots", "ties", "syncopation", "triplets-8",
                                           "triplets-16", "partial-triplets", "quintuplets"),
                         [](const auto& info) {
                             std::string s = info.param;
                             std::replace(s.begin(), s.end(), '-', '_');
                             return s;
                         });

} // namespace
