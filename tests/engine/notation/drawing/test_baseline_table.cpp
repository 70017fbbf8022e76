// The glyph baseline offsets are one constant table that every thread may read while
// engine start runs (again) elsewhere.
#include "engine/notation/drawing/durevadc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(GlyphBaselineTable, ReadersNeverSeeItRefilled) {
    std::atomic<bool> bStarted{false};
    std::atomic<bool> bDone{false};
    std::thread starter([&] {
        bStarted = true;
        for (int i = 0; i < 20000; ++i) {
            QV::CDurevaDC::InitGlyphBaselineOffsets();
        }
        bDone = true;
    });
    while (!bStarted) {
        std::this_thread::yield();
    }
    int nWrong = 0;
    while (!bDone && nWrong == 0) {
        if (QV::CDurevaDC::GetGlyphBaselineOffset(110) != -96 ||
            QV::CDurevaDC::GetGlyphBaselineOffset(117) != -48) {
            ++nWrong;
        }
    }
    starter.join();
    EXPECT_EQ(nWrong, 0);
}

} // namespace
