// The Debian packages' MIDI files (openttd-openmsx and mma) opened as the program opens a
// MIDI file: each is transcribed without an engine error and engraved into pages that
// lay out every measure.
#include "tests/corpus/MidiCorpus.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(OpenCorpus, EveryPackagedFileIsTranscribedAndEngraved) {
    const std::vector<std::string> files = QV::test::MidiCorpusFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no corpus: install openttd-openmsx and mma (scripts/setup)";
    }
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const QV::corpus::Bytes bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::unique_ptr<QV::CSong> song;
        ASSERT_NO_THROW(song = QV::corpus::OpenAndTranscribe(bytes));
        int nLast = -1;
        int nPages = 0;
        ASSERT_NO_THROW(nPages = QV::corpus::EngraveIntoPages(*song, &nLast));
        EXPECT_GT(nPages, 0);
        EXPECT_EQ(song->GetConductor()->GetMeasureCount() - 1, nLast);
    }
}

} // namespace
