// Spacers at the start and the end of a measure column: where they stand and the room
// they keep at the arrangement's horizontal spacing.
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/notation/tree/SpaceObject.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class SpacerTest : public MeasureFixture {};

TEST_F(SpacerTest, SpacersStandAtTheirStartOfMeasureTimes) {
    CSystem* pSystem = AddSystem(0, 1, 0);
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
    EXPECT_EQ(nullptr, pColumn->FindStartSpacer());
    CSpaceObject* pStart = pColumn->CreateStartSpacer();
    CSpaceObject* pEnd = pColumn->CreateEndSpacer();
    EXPECT_EQ(pStart, pColumn->FindStartSpacer());
    EXPECT_EQ(pEnd, pColumn->FindEndSpacer());
    EXPECT_EQ(TIMEVALUE(TIMEVALUE::kStartSentinel, 10, 0, false), pStart->GetTime());
    EXPECT_EQ(TIMEVALUE(TIMEVALUE::kStartSentinel, 60, 0, false), pEnd->GetTime());
    EXPECT_STREQ("Space", pStart->GetTypeName());
    // The start spacer's slice comes before the end spacer's.
    EXPECT_EQ(pEnd->GetSlice(), pColumn->GetSliceAfter(pStart->GetSlice()));
}

TEST_F(SpacerTest, TheRoomFollowsTheHorizontalSpacing) {
    CSystem* pSystem = AddSystem(0, 1, 0);
    CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(0);
    CSpaceObject* spacers[] = {pColumn->CreateStartSpacer(), pColumn->CreateEndSpacer()};
    const struct {
        int nPercent;
        int start, end;
    } cases[] = {{100, 28, 57}, {150, 42, 85}, {75, 21, 42}, {33, 9, 18}};
    for (const auto& c : cases) {
        song->GetStaffArrangement()->SetHorizontalSpacingPercent(nullptr, c.nPercent);
        int room[2] = {};
        for (int i = 0; i < 2; ++i) {
            CAccumulateSide info;
            info.m_bTrackExtremes = TRUE;
            info.m_nSide = CAccumulateSide::kRight;
            spacers[i]->AccumulateSide(&info);
            room[i] = info.m_nRightExtent;
            // The room reaches over every staff and row of the system.
            EXPECT_LT(info.m_nMinY, -100000000);
            EXPECT_GT(info.m_nMaxY, 100000000);
        }
        EXPECT_EQ(c.start, room[0]) << c.nPercent;
        EXPECT_EQ(c.end, room[1]) << c.nPercent;
    }
}

} // namespace
} // namespace QV::test
