// MIDI files cut from real piano files whose layout once stopped on an engine assertion
// (a voice-0 rest or chord in the chord cell of voice-1 and voice-2 chords: CHORDDUR:46; a
// held note that was also a head of a grace chord: Tie:264) open whole as the program
// opens them: every measure engraved, laid out in both views and drawn.
#include "MidiOpenPath.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace QV::test {
namespace {

class OpensWholeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OpensWholeTest, EveryMeasureIsEngravedLaidOutAndDrawn) {
    const std::string path = std::string(QUILLORA_TEST_DATA) + "/layout/opens-whole/" + GetParam();
    const std::vector<BYTE> file = ReadFileBytes(path);
    ASSERT_FALSE(file.empty()) << path;
    EXPECT_EQ("", OpensWhole(file));
}

INSTANTIATE_TEST_SUITE_P(Files, OpensWholeTest,
                         ::testing::Values("chorddur46_a.mid", "chorddur46_b.mid",
                                           "chorddur46_c.mid", "chorddur46_c_raw.mid",
                                           "tie264_a.mid", "tie264_b.mid"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace QV::test
