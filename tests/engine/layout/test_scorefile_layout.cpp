// Score files that once loaded but stopped the engraving, the layout, the repagination or
// the drawing on an engine assertion (the seeds of the layout fuzz target): each is refused
// at load with a message that says so, or is engraved, laid out in page view and in the
// continuous view and drawn. Among them: page margins in no known unit (the page view
// showed an empty score), a measure shorter than its time signature, and a measure that
// starts a billion and a half ticks after the one before it (its note overflowed the
// re-transcription). Margins that take the whole page leave the music half of it.
#include "tests/fuzz/ScoreFileLayout.h"

#include "engine/layout/Repaginate.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "tests/common/BuildFolders.h"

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

TEST(ScoreFileLayout, MarginsWiderThanThePageLeaveTheMusicHalfOfIt) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, false);
    CScore score(&song);
    score.SetPageSize(1000, 1400);
    CRepageMargins margins;
    margins.nLeft = 900;
    margins.nRight = 700;
    margins.nGutter = 400;
    margins.nFirstTop = 1200;
    margins.nTop = 600;
    margins.nBottom = 1200;
    KeepPageRoom(&score, margins);
    EXPECT_EQ(225, margins.nLeft);
    EXPECT_EQ(175, margins.nRight);
    EXPECT_EQ(100, margins.nGutter);
    EXPECT_EQ(350, margins.nFirstTop);
    EXPECT_EQ(175, margins.nTop);
    EXPECT_EQ(350, margins.nBottom);
    // Margins that leave room stay.
    CRepageMargins usual;
    usual.nLeft = usual.nRight = 100;
    usual.nFirstTop = usual.nTop = usual.nBottom = 150;
    CRepageMargins kept = usual;
    KeepPageRoom(&score, kept);
    EXPECT_EQ(usual.nLeft, kept.nLeft);
    EXPECT_EQ(usual.nRight, kept.nRight);
    EXPECT_EQ(usual.nTop, kept.nTop);
    EXPECT_EQ(usual.nBottom, kept.nBottom);
}

} // namespace
