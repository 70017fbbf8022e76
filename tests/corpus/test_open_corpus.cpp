// The Debian packages' MIDI files (openttd-openmsx and mma) opened as the program opens a
// MIDI file: each is transcribed without an engine error and engraved into pages that
// lay out every measure.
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

std::vector<std::string> PackagedMidiFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"/usr/share/games/openttd/baseset/openmsx", "/usr/share/doc/mma"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".mid") {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(OpenCorpus, EveryPackagedFileIsTranscribedAndEngraved) {
    const std::vector<std::string> files = PackagedMidiFiles();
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
        EXPECT_GT(QV::corpus::EngraveIntoPages(*song, &nLast), 0);
        EXPECT_EQ(song->GetConductor()->GetMeasureCount() - 1, nLast);
    }
}

} // namespace
