// The stores of small blocks that events, engravings and track positions take their
// storage from: slot reuse by size, new blocks as they fill, and the blocks' return once
// the last object goes. The store is used directly, so that builds with
// AddressSanitizer (whose objects bypass the stores) test it too.
#include "engine/song/runtime/SmallBlocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace QV::test {
namespace {

TEST(SmallBlocks, FreedSlotsServeTheirSizeAndTheBlocksGoBackWithTheLastObject) {
    CSmallBlockStore store;
    // Sizes 81 to 88 share one slot size; 96 has another.
    void* pFirst = store.Allocate(88);
    void* pKept = store.Allocate(96);
    EXPECT_EQ(1u, store.GetBlockCount());
    store.Free(pFirst, 88);
    EXPECT_EQ(pFirst, store.Allocate(81));
    void* pOther = store.Allocate(96);
    EXPECT_NE(pFirst, pOther);
    EXPECT_NE(pKept, pOther);

    // A full block gives way to a new one.
    constexpr std::size_t nPerBlock = CSmallBlockStore::kBlockBytes / 64;
    std::vector<void*> filled;
    for (std::size_t i = 0; i < nPerBlock; ++i) {
        filled.push_back(store.Allocate(64));
    }
    EXPECT_EQ(2u, store.GetBlockCount());

    for (void* p : filled) {
        store.Free(p, 64);
    }
    store.Free(pFirst, 81);
    store.Free(pOther, 96);
    EXPECT_EQ(2u, store.GetBlockCount()) << "an object still lives";
    store.Free(pKept, 96);
    EXPECT_EQ(0u, store.GetBlockCount());
    // The store starts afresh.
    store.Free(store.Allocate(16), 16);
    EXPECT_EQ(0u, store.GetBlockCount());
}

TEST(SmallBlocks, ObjectsAboveTheLargestSlotTakeNoBlock) {
    CSmallBlockStore store;
    void* p = store.Allocate(CSmallBlockStore::kLargestSlot + 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, store.GetBlockCount());
    store.Free(p, CSmallBlockStore::kLargestSlot + 1);
}

} // namespace
} // namespace QV::test
