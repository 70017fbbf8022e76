// The flat map from addresses to values that the archive and the load checks keep.
#include "platform/core/PointerMap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// Addresses a fixed stride apart, as objects of one size come from one block: every stride
// a power of two or not, enough of them to make the table grow many times, in one table
// and in shards.
TEST(PointerMapTest, FindsEveryAddressItWasGivenAndNoOther) {
    constexpr size_t kCount = 20000;
    for (const int nShardBits : {0, 6}) {
        for (const size_t nStride :
             {size_t{8}, size_t{24}, size_t{64}, size_t{128}, size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << nShardBits << " shard bits, stride " << nStride);
            std::vector<char> block(kCount * nStride * 2 + 1);
            CPointerMap<unsigned> map(nShardBits);
            for (size_t i = 0; i < kCount; ++i) {
                ASSERT_TRUE(map.Insert(&block[2 * i * nStride], static_cast<unsigned>(i + 1)));
            }
            EXPECT_EQ(kCount, map.Size());
            for (size_t i = 0; i < kCount; ++i) {
                const unsigned* pValue = map.Find(&block[2 * i * nStride]);
                ASSERT_NE(nullptr, pValue) << i;
                EXPECT_EQ(i + 1, *pValue);
                EXPECT_EQ(nullptr, map.Find(&block[(2 * i + 1) * nStride])) << i;
            }
        }
    }
}

TEST(PointerMapTest, InsertKeepsTheFirstValueAndAssignReplacesIt) {
    int a = 0;
    int b = 0;
    CPointerMap<unsigned> map;
    EXPECT_EQ(nullptr, map.Find(&a)) << "an empty map holds nothing";
    map.Reserve(1000);
    EXPECT_TRUE(map.Insert(&a, 1));
    EXPECT_FALSE(map.Insert(&a, 2));
    EXPECT_EQ(1u, *map.Find(&a));
    map.Assign(&a, 3);
    map.Assign(&b, 4);
    EXPECT_EQ(3u, *map.Find(&a));
    EXPECT_EQ(4u, *map.Find(&b));
    EXPECT_EQ(2u, map.Size());
}

} // namespace
