// The average tempo of a range, and when it varies: each tempo event inside the range
// closes a segment, and the first event of any kind at or after the range end closes the
// last one; the tempo varies when two segments were closed.
#include "SongBytes.h"

#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/Evntstrm.h"

namespace QV::test {
namespace {

class TempoInRangeTest : public SongFixture {
public:
    TempoInRangeTest() {
        new CEventTempo(nullptr, conductor->GetEventStream(), 0, 500000, false);
        new CEventTempo(nullptr, conductor->GetEventStream(), 960, 250000, false);
    }
};

TEST_F(TempoInRangeTest, VariesOnlyWithTwoClosedSegments) {
    bool bVaries = true;
    // One tempo change inside, nothing after the range: one segment closed.
    EXPECT_EQ(375000, conductor->GetTempoInRange(CLocation(0, 0), CLocation(1, 0), bVaries));
    EXPECT_FALSE(bVaries);
    // Any event at or after the end closes the last segment.
    new CEventMarker(nullptr, conductor->GetEventStream(), 2400, "B", false);
    EXPECT_EQ(375000, conductor->GetTempoInRange(CLocation(0, 0), CLocation(1, 0), bVaries));
    EXPECT_TRUE(bVaries);
    // A range after the change holds one tempo, closed by the marker.
    EXPECT_EQ(250000, conductor->GetTempoInRange(CLocation(0, 960), CLocation(1, 0), bVaries));
    EXPECT_FALSE(bVaries);
}

} // namespace
} // namespace QV::test
