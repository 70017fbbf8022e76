#include "engine/song/music/Notedefs.h"
#include "engine/song/music/STRONG.h"

#include <gtest/gtest.h>

namespace QV {
namespace {

TEST(StrongestBinaryValue, KeepsTheSharedHighBitsAndTheFirstDifferingOne) {
    struct Case {
        int low, high, expected;
    };
    const Case cases[] = {
        {5, 12, 8}, {9, 11, 10}, {8, 12, 8}, {2, 3, 2}, {4, 4, 4},
        {0, 9, 0},  {7, 3, 7},   {1, 1, 1},  {3, 4, 4}, {17, 31, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, StrongestBinaryValue(c.low, c.high)) << c.low << " " << c.high;
    }
}

TEST(StrongestTimeInRange, BinaryAndCompoundGrids) {
    struct Case {
        METER meter;
        int low, high, expected;
    };
    const METER m4p4 = METER::FromGroups(4, 0, 0, 0, 4);
    const METER m6p8 = METER::FromGroups(6, 0, 0, 0, 8);
    const METER m3p4 = METER::FromGroups(3, 0, 0, 0, 4);
    const Case cases[] = {
        {m6p8, 100, 800, 720},    // the second dotted quarter
        {m6p8, 250, 700, 480},    // the third eighth of the first dotted quarter
        {m4p4, 100, 1900, 960},   // the half bar
        {m4p4, 500, 900, 720},    // the eighth between beats two and three
        {m4p4, 300, 300, 300},    // an empty range gives its low end
        {m4p4, 1000, 5000, 1440}, // high limited to the measure
        {m3p4, 0, 1439, 960},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, StrongestTimeInRange(c.meter, c.low, c.high))
            << c.low << " " << c.high;
    }
}

} // namespace
} // namespace QV
