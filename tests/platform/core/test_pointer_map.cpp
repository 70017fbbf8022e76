// The flat map from addresses to values that the archive and the load checks keep.
#include "platform/core/PointerMap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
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

// The map never reads what an address points at, so the addresses are made up: a run of
// objects a stride apart from a start, across megabytes; addresses off an 8-byte bound;
// more megabytes than the packed form numbers, whose later ones go to the map aside.
TEST(ObjectIndexMapTest, FindsTheIndexOfEveryAddressItWasGivenAndNoOther) {
    struct SCase {
        const char* name;
        std::uintptr_t start;
        std::uintptr_t stride;
        size_t count;
    };
    const SCase cases[] = {
        {"objects of 8 bytes", 0x7f0000100000, 8, 300000},
        {"objects of 56 bytes", 0x7f1234500008, 56, 200000},
        {"objects off an 8-byte bound", 0x7f0000100004, 12, 50000},
        {"one object a megabyte, past the numbered megabytes", 0x550000000000, 1 << 20, 140000},
        {"high in the address space", 0xffff800000000000, 4096, 20000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = [&](size_t i) {
            return reinterpret_cast<const void*>(c.start + i * c.stride);
        };
        CObjectIndexMap map;
        for (size_t i = 0; i < c.count; i += 2) {
            map.Assign(at(i), static_cast<std::uint32_t>(CObjectIndexMap::kMaxIndex - i));
        }
        EXPECT_EQ((c.count + 1) / 2, map.Size());
        for (size_t i = 0; i < c.count; ++i) {
            const std::uint32_t nExpected =
                i % 2 == 0 ? static_cast<std::uint32_t>(CObjectIndexMap::kMaxIndex - i) : 0;
            ASSERT_EQ(nExpected, map.Find(at(i))) << i;
        }
    }
}

TEST(ObjectIndexMapTest, AssignReplacesTheIndex) {
    int a = 0;
    char bytes[16] = {};
    CObjectIndexMap map;
    EXPECT_EQ(0u, map.Find(&a)) << "an empty map holds nothing";
    map.Reserve(1000);
    map.Assign(&a, 1);
    map.Assign(&bytes[1], 2);
    map.Assign(&a, 3);
    map.Assign(&bytes[1], 4);
    EXPECT_EQ(3u, map.Find(&a));
    EXPECT_EQ(4u, map.Find(&bytes[1]));
    EXPECT_EQ(2u, map.Size());
}

// Addresses over more megabytes than the table numbers go aside; null and the tags come
// back as given, and a tag set again keeps the address.
TEST(TaggedAddressTableTest, AnswersEveryAddressAndTagItWasGiven) {
    struct SCase {
        const char* name;
        std::uint32_t nMaxMegabytes;
        std::uintptr_t start;
        std::uintptr_t stride;
    };
    const SCase cases[] = {
        {"objects of 40 bytes in few megabytes", 4095, 0x7f0000100008, 40},
        {"one object a megabyte, most of them aside", 3, 0x7f0000000000, (1 << 20) + 8},
        {"high in the address space", 4095, 0xffff800000000000, 4096},
    };
    constexpr size_t kCount = 70000;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = [&](size_t i) {
            return i % 5 == 0 ? nullptr : reinterpret_cast<const void*>(c.start + i * c.stride);
        };
        CTaggedAddressTable table(c.nMaxMegabytes);
        for (size_t i = 0; i < kCount; ++i) {
            table.PushBack(at(i), static_cast<unsigned>(i % 4));
        }
        for (size_t i = 0; i < kCount; i += 3) {
            table.Set(i, at(i), 3 - static_cast<unsigned>(i % 4));
        }
        ASSERT_EQ(kCount, table.Size());
        for (size_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(at(i), table.AddressAt(i)) << i;
            ASSERT_EQ(i % 3 == 0 ? 3 - i % 4 : i % 4, table.TagAt(i)) << i;
        }
    }
}

} // namespace
