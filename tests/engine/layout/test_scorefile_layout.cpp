// Score files that once loaded but stopped the engraving, the layout, the repagination or
// the drawing on an engine assertion (the seeds of the layout fuzz target): each is refused
// at load with a message that says so, or is engraved, laid out in page view and in the
// continuous view and drawn.
#include "tests/fuzz/ScoreFileLayout.h"

#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;

std::vector<std::string> LayoutSeeds() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILLORA_TEST_DATA) +
                                                                 "/../fuzz/corpus_layout")) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ScoreFileLayout, AFileThatLoadsIsEngravedLaidOutAndDrawn) {
    const std::vector<std::string> files = LayoutSeeds();
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        ClearLastError();
        std::unique_ptr<CSong> song(CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
        if (song == nullptr) {
            std::string text;
            GetLastError(&text);
            EXPECT_NE(std::string::npos, text.find("cannot be read")) << text;
            EXPECT_EQ(std::string::npos, text.find("unexpectedly complex")) << text;
            continue;
        }
        EXPECT_EQ("", fuzz::LayOutAndDraw(*song));
    }
}

} // namespace
