// Real MIDI files imported and saved as score files read back to the same bytes.
#include "tests/corpus/MidiCorpus.h"
#include "tests/engine/song/SmfBuild.h"
#include "tests/engine/song/SongBytes.h"

#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::smf;
using namespace QV::test;

// Each imported song is saved, loaded and saved again, and the two saves are compared; the MIDI
// bytes serve only as the import's input.
TEST(ScoreFileCorpus, ImportedFilesSaveAndReadBackToTheSameBytes) {
    const std::vector<std::string> files = QV::test::MidiCorpusFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no corpus: install openttd-openmsx and mma (scripts/setup)";
    }
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const QV::test::Bytes file{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        // A song of its own for each file, so nothing of one import reaches the next.
        CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
        try {
            ImportBytes(song, file);
        } catch (const CNotationException&) {
            continue; // the import test reports files that do not import
        }
        const QV::test::Bytes bytes = SongBytes(song);
        std::unique_ptr<CSong> copy = SongFromBytes(bytes);
        // Ends the whole test at the first save that does not load, because copy is dereferenced
        // next; a byte difference below only marks the file and the loop goes on.
        ASSERT_NE(nullptr, copy);
        EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    }
}

} // namespace
