// Brackets and braces: their place left of the system for nested and disjoint ranges,
// their ends at the staves, and the snap and swap of a dragged end.
#include "tests/engine/notation/PageFixture.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

// One system of the four music staves, at y 0, 400, 800 and 1200.
class BracketTest : public PageFixture {
public:
    // The expected ends and release points in the tests below are worked out from this 400
    // spacing, so changing it means changing them too.
    BracketTest() {
        system = AddPage({1}, tracks)->GetSystem(0);
        for (int i = 0; i < 4; ++i) {
            system->GetStaff(i)->SetY(400 * i);
        }
    }
    CBracket* Add(int nTop, int nBottom, int nKind) {
        // The system's bracket list takes up the new bracket, which is why callers may drop the
        // returned pointer and later reach it through GetBracket.
        return new CBracket(system, tracks[static_cast<size_t>(nTop)],
                            tracks[static_cast<size_t>(nBottom)], nKind, nullptr);
    }
    int IndexOf(CTrack* pTrack) const {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i] == pTrack) {
                return static_cast<int>(i);
            }
        }
        // No case expects -1, so a range that ends on a track outside the fixture fails its
        // comparison.
        return -1;
    }
    CSystem* system = nullptr;
};

constexpr int kBrace = 2;

TEST_F(BracketTest, OffsetsStepLeftForOverlappingRangesOnly) {
    const int sq = CBracketList::GetSquareOffset(ctx.get());
    const int br = CBracketList::GetBraceOffset(ctx.get());
    const int w = ctx->Metrics().headWidthLog;
    // Offsets are negative because x runs left from the system. Each product is divided by itself:
    // with w = 75 the brace gives 52 + 37 = 89, while 12 * w / 10 would give 90.
    EXPECT_EQ(-(ctx->Metrics().bracketBarWidthLog + 5 * w / 10), sq);
    EXPECT_EQ(-(7 * w / 10 + 5 * w / 10), br);
    struct Range {
        int nTop, nBottom, nKind;
    };
    struct Case {
        const char* what;
        std::vector<Range> ranges;
        std::vector<int> xs;
    };
    // A bracket steps left past the overlapping ones listed before it, whichever is wider: the
    // last case puts the outer square at br + sq because the inner brace came first.
    const Case cases[] = {
        {"nested, the outer one first", {{0, 3, CBracket::kSquare}, {1, 2, kBrace}}, {sq, sq + br}},
        {"disjoint ranges share a column",
         {{0, 1, CBracket::kSquare}, {2, 3, CBracket::kSquare}},
         {sq, sq}},
        {"two inner ranges under one outer",
         {{0, 3, CBracket::kSquare}, {0, 1, kBrace}, {2, 3, kBrace}},
         {sq, sq + br, sq + br}},
        {"the inner one listed first", {{1, 2, kBrace}, {0, 3, CBracket::kSquare}}, {br, br + sq}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brackets left from the case before would take up columns of their own. Deleting index 0
        // ends the loop only because each Delete shortens the list.
        while (system->GetBracketCount() > 0) {
            system->GetBracket(0)->Delete(TRUE, TRUE, FALSE, FALSE);
        }
        for (const Range& r : c.ranges) {
            Add(r.nTop, r.nBottom, r.nKind);
        }
        // This call also stores each bracket's x, so it must come before the GetX calls.
        const int nSmallest = system->GetBracketList()->ComputeOffsets(arrangement, ctx.get());
        std::vector<int> xs;
        for (int i = 0; i < system->GetBracketCount(); ++i) {
            xs.push_back(system->GetBracket(i)->GetX());
        }
        EXPECT_EQ(c.xs, xs);
        EXPECT_EQ(*std::min_element(c.xs.begin(), c.xs.end()), nSmallest);
    }
}

TEST_F(BracketTest, TheEndsLieAtTheBarlinesOfTheFirstAndLastShownStaves) {
    CBracket* pBracket = Add(1, 3, CBracket::kSquare);
    pBracket->GetRecord()->m_nAdjust[1] = -10; // the top offset
    int y0 = 0;
    int y1 = 0;
    ASSERT_TRUE(pBracket->GetEnds(ctx.get(), y0, y1));
    EXPECT_EQ(400 - 10, y0);
    EXPECT_EQ(1200 + ctx->Metrics().staffHeightLog, y1);
    RECT expected;
    // The local rectangle is that of a line reaching 21 beyond both ends; only its vertical sides
    // are compared.
    ctx->GetBracketLineRect(y0 - 21, y1 + 21, expected);
    const RECT r = pBracket->GetLocalRect(ctx.get(), FALSE);
    EXPECT_EQ(expected.top, r.top);
    EXPECT_EQ(expected.bottom, r.bottom);

    // A hidden last staff: the range ends at the staff before it.
    system->GetStaff(3)->ModifyFlags(kNotationHiddenByUser, FALSE);
    ASSERT_TRUE(pBracket->GetEnds(ctx.get(), y0, y1));
    EXPECT_EQ(800 + ctx->Metrics().staffHeightLog, y1);

    // A range without a shown staff in the system is empty and draws nothing.
    CBracket* pEmpty = Add(3, 3, kBrace);
    // Staff 3 is still hidden from the step above, which is what leaves the range 3 to 3 without a
    // shown staff.
    const RECT e = pEmpty->GetLocalRect(ctx.get(), FALSE);
    EXPECT_EQ(0, e.right - e.left);
    EXPECT_EQ(0, e.bottom - e.top);
    device->Clear();
    pEmpty->Draw(ctx.get());
    EXPECT_TRUE(device->Log().empty());
    device->Clear();
    // Drawing a bracket with shown staves proves that the empty log before was not just a device
    // that records nothing.
    pBracket->Draw(ctx.get());
    EXPECT_FALSE(device->Log().empty());
}

TEST_F(BracketTest, ADraggedEndSnapsToAStaffAndCrossedEndsSwapTheRange) {
    const int H = ctx->Metrics().staffHeightLog;
    // When the ends cross, the end that stayed put moves one staff toward the released one: 0 to 1
    // with its top released at staff 3 becomes 2 to 3, not 1 to 3. Meeting on one staff is no
    // crossing and gives 3 to 3.
    const struct {
        const char* what;
        int nTop, nBottom;
        int nHandle;
        int nStaff; // released at this staff
        int nNewTop, nNewBottom;
    } cases[] = {
        {"bottom end down", 0, 1, 1, 2, 0, 2},
        {"top end down to the bottom one", 1, 3, 0, 3, 3, 3},
        {"top end below the bottom end", 0, 1, 0, 3, 2, 3},
        {"bottom end above the top end", 2, 3, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CBracket* pBracket = Add(c.nTop, c.nBottom, CBracket::kSquare);
        pBracket->GetRecord()->m_nAdjust[2] = 30; // the bottom offset
        HANDLEDRAGINFO info;
        info.nHandle = c.nHandle;
        // Near the staff's top line (handle 0) or its bottom line (handle 1).
        const int y = system->GetStaff(c.nStaff)->GetAbsoluteY() + 20;
        // The 20 units off the line are small against the 400 between staves, so the intended
        // staff stays the nearest.
        info.last = POINT{0, c.nHandle == 1 ? y + H : y};
        ExpectUndoable(c.what, [&] { pBracket->OnHandleMoved(ctx.get(), &info); });
        EXPECT_EQ(c.nNewTop, IndexOf(pBracket->GetTopTrack()));
        EXPECT_EQ(c.nNewBottom, IndexOf(pBracket->GetBottomTrack()));
        // Snapping clears the offset of the dragged bottom end only; a dragged top end leaves the
        // 30 in place, even after a swap.
        EXPECT_EQ(c.nHandle == 1 ? 0 : 30, pBracket->GetBottomOffset());
        pBracket->Delete(TRUE, TRUE, FALSE, FALSE);
    }
}

TEST_F(BracketTest, DraggingAnEndMovesItUndoably) {
    CBracket* pBracket = Add(0, 1, CBracket::kSquare);
    ExpectUndoable("drag the bottom end", [&] {
        HANDLEDRAGINFO info;
        info.nHandle = 1;
        info.grabOffset = POINT{0, 0};
        info.start = POINT{0, 0};
        info.last = POINT{0, 0};
        // With grab offset, start and last point all zero, the whole 25 becomes the bottom end's
        // offset. Snapping to a staff belongs to OnHandleMoved, which is not called here.
        pBracket->DragHandle(ctx.get(), &info, 0, 25, nullptr, 0, 0);
    });
    EXPECT_EQ(25, pBracket->GetBottomOffset());
    EXPECT_EQ(0, pBracket->GetTopOffset());
}

} // namespace
} // namespace QV::test
