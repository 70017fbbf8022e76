/*
 * Exercises a block region, a singly linked list of segments that each hold a left, a right and a
 * height, by comparing it with plain vectors of expected segments. Test data goes in through Make,
 * which builds a region by repeated unions, and comes back through Read, which walks the links.
 * Nearly every check therefore leans on UnionWith, so the union cases read their inputs back
 * before testing anything else. Refused calls are checked through ExpectAssertion, which looks at
 * both the exception and the shared last-error record.
 */
#include "SongBytes.h"

#include "engine/song/measures/Blockrgn.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using QV::CBlockRegion;
using QV::CBlockRegionSegment;
using QV::test::LastErrorText;

// Value form of one segment, so that whole profiles compare with == and a failed comparison prints
// readable text, such as [0,10]5 for height 5 from 0 to 10.
struct Seg {
    int left;
    int right;
    int height;
    friend bool operator==(const Seg&, const Seg&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Seg& s) {
        return os << "[" << s.left << "," << s.right << "]" << s.height;
    }
};

using Profile = std::vector<Seg>;

// A region with these segments, built the way layout builds one: segment by segment
// through the union, checking that the union keeps each segment as it is.
CBlockRegion Make(const Profile& profile) {
    // An empty profile skips the loop and gives a default-constructed region, which is how the
    // "empty" cases get their input.
    CBlockRegion region;
    for (const Seg& s : profile) {
        const CBlockRegion one(s.left, s.right, s.height);
        region.UnionWith(&one);
    }
    return region;
}

// Follows the links until null instead of trusting GetCount, so the two can be checked against
// each other.
Profile Read(const CBlockRegion& region) {
    Profile profile;
    for (const CBlockRegionSegment* p = region.GetFirst(); p != nullptr; p = p->m_pNext) {
        profile.push_back({p->m_nLeft, p->m_nRight, p->m_nHeight});
    }
    return profile;
}

// Writes a segment's values, keeping its link.
void Fill(CBlockRegionSegment* p, int left, int right, int height) {
    p->m_nLeft = left;
    p->m_nRight = right;
    p->m_nHeight = height;
}

// A test name from a case's description.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores here and needs names that are unique
    // within a suite. Each run of other characters becomes one underscore: "overlap, second
    // higher" gives overlap_second_higher, because the space after the comma finds an underscore
    // already in place.
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // isalnum is undefined for negative values other than EOF, which a signed char could
        // produce, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

template <class F> void ExpectAssertion(F&& f) {
    // The error record outlives a single call, so it is cleared first; otherwise an earlier
    // refusal in the same test could satisfy the checks below.
    QV::ClearLastError();
    EXPECT_THROW(f(), QV::CNotationException);
    EXPECT_EQ(QV::GetLastError(nullptr), 1);
    // Ties the error to the block region code, so an assertion raised elsewhere does not pass for
    // the expected one.
    EXPECT_NE(LastErrorText().find("(Blockrgn:"), std::string::npos) << LastErrorText();
}

// One union to try: other is merged into self and expected is the resulting segment list, in
// order. GoogleTest finds PrintTo by argument lookup and shows the case's name instead of its raw
// bytes.
struct UnionCase {
    const char* name;
    Profile self;
    Profile other;
    Profile expected;
    friend void PrintTo(const UnionCase& c, std::ostream* os) { *os << c.name; }
};

// The higher segment wins wherever two overlap, and the lower one keeps only what sticks out. With
// 0 to 100 at height 10 and 25 to 75 at height 20, the result is 0 to 25 at 10, 25 to 75 at 20 and
// 75 to 100 at 10. Neighbours of equal height stay separate, so segment boundaries are part of the
// expected result.
const UnionCase kUnionCases[] = {
    {"disjoint", {{0, 10, 5}}, {{20, 30, 7}}, {{0, 10, 5}, {20, 30, 7}}},
    {"disjoint, other first", {{20, 30, 7}}, {{0, 10, 5}}, {{0, 10, 5}, {20, 30, 7}}},
    {"overlap, second higher", {{0, 100, 10}}, {{50, 150, 20}}, {{0, 50, 10}, {50, 150, 20}}},
    {"overlap, first higher", {{0, 100, 20}}, {{50, 150, 10}}, {{0, 100, 20}, {100, 150, 10}}},
    {"overlap, equal heights keep this region's segment",
     {{0, 100, 10}},
     {{50, 150, 10}},
     {{0, 100, 10}, {100, 150, 10}}},
    {"nested, inner higher",
     {{0, 100, 10}},
     {{25, 75, 20}},
     {{0, 25, 10}, {25, 75, 20}, {75, 100, 10}}},
    {"nested, inner lower", {{0, 100, 20}}, {{25, 75, 10}}, {{0, 100, 20}}},
    {"nested, this inside other",
     {{25, 75, 20}},
     {{0, 100, 10}},
     {{0, 25, 10}, {25, 75, 20}, {75, 100, 10}}},
    {"same range", {{0, 10, 5}}, {{0, 10, 8}}, {{0, 10, 8}}},
    {"touching", {{0, 50, 10}}, {{50, 100, 20}}, {{0, 50, 10}, {50, 100, 20}}},
    {"touching at equal height stays two",
     {{0, 50, 10}},
     {{50, 100, 10}},
     {{0, 50, 10}, {50, 100, 10}}},
    {"empty other", {{0, 10, 5}}, {}, {{0, 10, 5}}},
    {"empty this", {}, {{0, 10, 5}, {20, 30, 6}}, {{0, 10, 5}, {20, 30, 6}}},
    {"both empty", {}, {}, {}},
    {"negative coordinates", {{-200, -100, 5}}, {{-150, 50, 8}}, {{-200, -150, 5}, {-150, 50, 8}}},
    {"negative heights", {{-10, 10, -5}}, {{0, 20, -2}}, {{-10, 0, -5}, {0, 20, -2}}},
    {"one segment over several, higher",
     {{0, 10, 1}, {20, 30, 1}, {40, 50, 1}},
     {{5, 45, 2}},
     {{0, 5, 1}, {5, 45, 2}, {45, 50, 1}}},
    {"one segment over several, lower: fills the gaps",
     {{0, 10, 1}, {20, 30, 1}, {40, 50, 1}},
     {{5, 45, 0}},
     {{0, 10, 1}, {10, 20, 0}, {20, 30, 1}, {30, 40, 0}, {40, 50, 1}}},
    {"interleaved",
     {{0, 10, 3}, {20, 30, 3}},
     {{5, 25, 4}, {28, 40, 1}},
     {{0, 5, 3}, {5, 25, 4}, {25, 30, 3}, {30, 40, 1}}},
    {"point inside a lower segment",
     {{0, 100, 1}},
     {{50, 50, 9}},
     {{0, 50, 1}, {50, 50, 9}, {50, 100, 1}}},
    {"point inside a higher segment", {{0, 100, 9}}, {{50, 50, 1}}, {{0, 100, 9}}},
};

class BlockRegionUnion : public ::testing::TestWithParam<UnionCase> {};

TEST_P(BlockRegionUnion, GivesTheUpperEnvelope) {
    const UnionCase& c = GetParam();
    CBlockRegion self = Make(c.self);
    // Proves the input before the operation under test. The ASSERT form stops the case here, since
    // the expected result means nothing if building the region already altered a segment.
    ASSERT_EQ(Read(self), c.self);
    const CBlockRegion other = Make(c.other);
    ASSERT_EQ(Read(other), c.other);
    self.UnionWith(&other);
    EXPECT_EQ(Read(self), c.expected);
    // Read counts by walking the links, so this catches a stored count that has drifted from the
    // list.
    EXPECT_EQ(self.GetCount(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(Read(other), c.other) << "the other region changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockRegionUnion, ::testing::ValuesIn(kUnionCases),
                         CaseName<UnionCase>);

// Random profiles on even coordinates, checked at every odd x against the larger of the
// two heights, so every split and every gap is looked at.
TEST(BlockRegion, UnionMatchesTheEnvelopeOfRandomProfiles) {
    // A fixed seed with plain remainders gives the same profiles on every run and standard
    // library, which the standard distributions do not promise. A reported round number can
    // therefore be reproduced.
    std::mt19937 random(20240511);
    auto randomProfile = [&]() {
        Profile profile;
        // Starts at -40, -38, -36 or -34 and adds up to five segments, with gaps of 0, 2 or 4 and
        // widths from 2 to 16. A gap of 0 yields touching segments, and the furthest possible
        // right end is -34 + 5 * 20 = 66.
        int x = -40 + 2 * static_cast<int>(random() % 4);
        const int n = static_cast<int>(random() % 6);
        for (int i = 0; i < n; ++i) {
            const int left = x + 2 * static_cast<int>(random() % 3);
            const int right = left + 2 + 2 * static_cast<int>(random() % 8);
            // Heights run from -2 to 4, so zero and negative segments take part in the union too.
            profile.push_back({left, right, static_cast<int>(random() % 7) - 2});
            x = right;
        }
        return profile;
    };
    // Strict comparisons suffice because x is odd and the generated bounds are even, so no sample
    // sits on a boundary. The covered flag is needed because a returned 0 may be a real height or
    // a gap.
    auto heightAt = [](const Profile& p, int x, bool& covered) {
        for (const Seg& s : p) {
            if (s.left < x && x < s.right) {
                covered = true;
                return s.height;
            }
        }
        covered = false;
        return 0;
    };
    for (int round = 0; round < 500; ++round) {
        const Profile a = randomProfile();
        const Profile b = randomProfile();
        CBlockRegion region = Make(a);
        const CBlockRegion other = Make(b);
        region.UnionWith(&other);
        const Profile result = Read(region);
        // Order is checked separately because heightAt returns the first match and would hide a
        // second segment overlapping it. Equal neighbouring bounds are allowed, as touching
        // segments are not merged.
        for (std::size_t i = 0; i < result.size(); ++i) {
            ASSERT_LE(result[i].left, result[i].right);
            if (i > 0) {
                ASSERT_LE(result[i - 1].right, result[i].left);
            }
        }
        // Samples from -61 to 79 reach beyond the generated range of -40 to 66 on both sides, so
        // stray segments outside it would show up as well.
        for (int x = -61; x < 80; x += 2) {
            bool inA = false, inB = false, inResult = false;
            const int ha = heightAt(a, x, inA);
            const int hb = heightAt(b, x, inB);
            const int h = heightAt(result, x, inResult);
            ASSERT_EQ(inResult, inA || inB) << "x " << x << " round " << round;
            if (inResult) {
                // The maximum applies only where both inputs cover x. Where one covers it alone,
                // its own height counts even if negative, so taking the maximum with the other's 0
                // would be wrong.
                ASSERT_EQ(h, inA && inB ? std::max(ha, hb) : (inA ? ha : hb))
                    << "x " << x << " round " << round;
            }
        }
    }
}

TEST(BlockRegion, UnionRefusesNullAndDisorder) {
    CBlockRegion region(0, 10, 1);
    ExpectAssertion([&] { region.UnionWith(nullptr); });

    // The constructor takes left 10 and right 0 without complaint; it is the union that rejects
    // the reversed range.
    CBlockRegion inverted(10, 0, 1);
    ExpectAssertion([&] { region.UnionWith(&inverted); });
    EXPECT_EQ(Read(region), (Profile{{0, 10, 1}})) << "a refused union changes nothing";

    CBlockRegion overlapping;
    // Overlapping segments have to be written in by hand, since building them through Make would
    // trim the second one to 20 to 30.
    overlapping.AllocateSegments(2);
    Fill(overlapping.GetFirst(), 0, 20, 1);
    Fill(overlapping.GetFirst()->m_pNext, 10, 30, 1);
    CBlockRegion third(5, 25, 3);
    ExpectAssertion([&] { third.UnionWith(&overlapping); });
}

TEST(BlockRegion, UnionWithItselfKeepsIt) {
    CBlockRegion region = Make({{0, 10, 1}, {10, 20, 1}});
    // Source and destination are the same list here, so the union must not lose segments it still
    // has to read. Equal heights keep the existing segment, which leaves both segments as they
    // were.
    region.UnionWith(&region);
    EXPECT_EQ(Read(region), (Profile{{0, 10, 1}, {10, 20, 1}}));
}

// One stacking query: expected is the height returned when self is asked about other. Neither
// region is modified.
struct StackCase {
    const char* name;
    Profile self;
    Profile other;
    int expected;
    friend void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }
};

// Expected values are the largest of 0, either region's own heights, and the sum of two heights
// where the ranges share some width. In the last case 2 + 1 = 3 on 5 to 10 loses to the lone 4 on
// 60 to 70. Meeting at a single x does not add up: the touching cases give 10, not 15.
const StackCase kStackCases[] = {
    {"disjoint, other after", {{0, 10, 5}}, {{20, 30, 7}}, 7},
    {"disjoint, other before", {{20, 30, 7}}, {{0, 10, 9}}, 9},
    {"other in a gap of this", {{0, 10, 1}, {20, 30, 1}}, {{12, 18, 9}}, 9},
    {"overlapping", {{0, 100, 10}}, {{50, 150, 20}}, 30},
    {"nested, other inside", {{0, 100, 10}}, {{25, 75, 3}}, 13},
    {"nested, this inside", {{25, 75, 10}}, {{0, 100, 3}}, 13},
    {"touching, other after", {{0, 100, 10}}, {{100, 200, 5}}, 10},
    {"touching, other before", {{100, 200, 5}}, {{0, 100, 10}}, 10},
    {"empty this", {}, {{0, 10, 5}}, 5},
    {"empty other", {{0, 10, 5}}, {}, 5},
    {"both empty", {}, {}, 0},
    {"negative coordinates", {{-100, -50, 4}}, {{-60, 0, 6}}, 10},
    {"negative heights", {{0, 10, -5}}, {{0, 10, -3}}, 0},
    {"one over two", {{0, 10, 2}, {10, 20, 5}}, {{5, 15, 3}}, 8},
    {"two over one", {{5, 15, 3}}, {{0, 10, 2}, {10, 20, 5}}, 8},
    {"other reaches past the end", {{0, 10, 2}}, {{5, 50, 1}, {60, 70, 4}}, 4},
};

class BlockRegionStackedHeight : public ::testing::TestWithParam<StackCase> {};

TEST_P(BlockRegionStackedHeight, IsWhereTheOtherClearsThisOne) {
    const StackCase& c = GetParam();
    const CBlockRegion self = Make(c.self);
    const CBlockRegion other = Make(c.other);
    EXPECT_EQ(self.GetStackedHeight(&other), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockRegionStackedHeight, ::testing::ValuesIn(kStackCases),
                         CaseName<StackCase>);

TEST(BlockRegion, StackedHeightRefusesNull) {
    const CBlockRegion region(0, 10, 1);
    ExpectAssertion([&] { (void)region.GetStackedHeight(nullptr); });
}

TEST(BlockRegion, StackAboveAndBelowRaiseOneProfileOverTheOther) {
    const CBlockRegion a(0, 10, 4);
    const CBlockRegion b(5, 20, 3);
    CBlockRegion result;
    // Starts at a value that neither call should produce, so the checks below show that the offset
    // was really written.
    int offset = -1;

    // Raises a by 3 and unites it with b: a becomes 7 on 0 to 10, and b shows only on 10 to 20.
    result.StackAbove(&a, &b, offset);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(Read(result), (Profile{{0, 10, 7}, {10, 20, 3}}));

    // The same pair the other way round: b is raised by 4 to 7 and a stays at 4, visible on 0 to
    // 5. The earlier contents of result are replaced, not merged.
    result.StackBelow(&a, &b, offset);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(Read(result), (Profile{{0, 5, 4}, {5, 20, 7}}));

    // Raising drops what ends up at 0 or below; an empty b raises nothing.
    const CBlockRegion sunk = Make({{0, 10, -5}, {10, 20, 1}});
    // The raise is 3, so -5 becomes -2 and is dropped, leaving b's own 3 on 5 to 10, while 1
    // becomes 4 on 10 to 20.
    result.StackAbove(&sunk, &b, offset);
    EXPECT_EQ(Read(result), (Profile{{5, 10, 3}, {10, 20, 4}}));
    const CBlockRegion empty;
    result.StackAbove(&sunk, &empty, offset);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(Read(result), (Profile{{0, 10, -5}, {10, 20, 1}}));

    // The result may be one of the arguments.
    CBlockRegion self(0, 10, 4);
    // Uses the same values as the first call above, so the result must match it even though the
    // first argument is overwritten.
    self.StackAbove(&self, &b, offset);
    EXPECT_EQ(Read(self), (Profile{{0, 10, 7}, {10, 20, 3}}));
}

TEST(BlockRegion, RaisedCopiesAndUnions) {
    const CBlockRegion region = Make({{0, 10, 10}, {10, 20, 11}, {20, 30, 5}, {30, 40, -1}});
    CBlockRegion copy;
    // The heights become 0, 1, -5 and -11; only those above 0 are copied, so a segment landing
    // exactly on 0 goes too.
    region.CopyToRaised(&copy, -10);
    EXPECT_EQ(Read(copy), (Profile{{10, 20, 1}}));

    CBlockRegion same;
    // A raise of 0 is a plain copy: the segment at -1 survives, unlike under a nonzero raise.
    region.CopyToRaised(&same, 0);
    EXPECT_TRUE(same == region);

    CBlockRegion target(0, 40, 2);
    target.UnionWithRaised(&region, -9);
    EXPECT_EQ(Read(target), (Profile{{0, 40, 2}})) << "raised to 1, 2, -4, -10: none rises above";
    target.Set(0, 40, 2);
    // The heights become 3, 4, -2 and -8 against a target of 2, so only the first two show and the
    // target keeps 20 to 40 as one segment. Set restores the single starting segment between calls
    // because the union changes the target in place.
    target.UnionWithRaised(&region, -7);
    EXPECT_EQ(Read(target), (Profile{{0, 10, 3}, {10, 20, 4}, {20, 40, 2}}));
    target.Set(0, 40, 2);
    target.UnionWithRaised(&region, 0);
    EXPECT_EQ(Read(target), (Profile{{0, 10, 10}, {10, 20, 11}, {20, 30, 5}, {30, 40, 2}}));
}

// CopyTo and CopyToRaised need an empty destination and leave a filled one untouched when they
// refuse.
TEST(BlockRegion, CopiesRefuseMissingOrFilledDestinations) {
    const CBlockRegion region(0, 10, 1);
    CBlockRegion filled(0, 5, 1);
    ExpectAssertion([&] { region.CopyTo(nullptr); });
    ExpectAssertion([&] { region.CopyTo(&filled); });
    ExpectAssertion([&] { region.CopyToRaised(&filled, 3); });
    EXPECT_EQ(Read(filled), (Profile{{0, 5, 1}}));
}

TEST(BlockRegion, CopyAssignmentAndEquality) {
    const CBlockRegion region = Make({{-5, 0, 2}, {0, 5, 3}});
    CBlockRegion copy(99, 100, 1);
    // Assignment replaces existing segments, in contrast to CopyTo, which refuses a filled
    // destination.
    copy = region;
    EXPECT_TRUE(copy == region);
    // Self-assignment must not clear the list before copying from it.
    copy = copy;
    EXPECT_EQ(Read(copy), Read(region));

    const CBlockRegion constructed(region);
    EXPECT_TRUE(constructed == region);
    EXPECT_FALSE(Make({{-5, 0, 2}}) == region);
    EXPECT_FALSE(Make({{-5, 0, 2}, {0, 5, 4}}) == region);
    EXPECT_TRUE(CBlockRegion() == CBlockRegion());
}

TEST(BlockRegion, HeightQueries) {
    const CBlockRegion region = Make({{-100, -50, 4}, {0, 100, 10}, {100, 200, 6}});
    EXPECT_EQ(region.GetHeightAt(100), 10) << "ranges are closed; the first one counts";
    EXPECT_EQ(region.GetHeightAt(0), 10);
    EXPECT_EQ(region.GetHeightAt(-75), 4);
    EXPECT_EQ(region.GetHeightAt(-20), 0);
    EXPECT_EQ(region.GetHeightAt(201), 0);
    EXPECT_EQ(region.GetHeightAt(-101), 0);

    EXPECT_EQ(region.GetMaxHeight(), 10);
    // The range -49 to -1 lies wholly in the gap between -50 and 0 and gives 0; starting at -50
    // instead touches the closed end of the first segment and gives 4.
    EXPECT_EQ(region.GetMaxHeightInRange(-49, -1), 0);
    EXPECT_EQ(region.GetMaxHeightInRange(-50, -1), 4);
    EXPECT_EQ(region.GetMaxHeightInRange(150, 150), 6);
    EXPECT_EQ(region.GetMaxHeightInRange(-200, 0), 10);
    EXPECT_EQ(region.GetMaxHeightInRange(201, 300), 0);

    // The maximum starts from 0, so a region with only negative heights reports 0 and cannot be
    // told apart from an empty one by this value.
    EXPECT_EQ(Make({{0, 10, -3}, {10, 20, -1}}).GetMaxHeight(), 0);
    EXPECT_EQ(Make({{0, 10, -3}}).GetMaxHeightInRange(0, 10), 0);
    EXPECT_EQ(CBlockRegion().GetMaxHeight(), 0);
}

TEST(BlockRegion, ExtentSpansThePositiveSegments) {
    int left = 7, right = 7;
    // Segments at height 0 or below do not count, which trims -30 to -20 and 40 to 60 from the
    // ends.
    EXPECT_TRUE(
        Make({{-30, -20, 0}, {-20, 5, 2}, {5, 40, 1}, {40, 60, -2}}).GetExtent(left, right));
    EXPECT_EQ(left, -20);
    EXPECT_EQ(right, 40);
    left = right = 7;
    // Without a positive height the call returns false and leaves left at the 7 set just before,
    // so callers must test the result before using the bounds.
    EXPECT_FALSE(Make({{0, 10, 0}, {10, 20, -1}}).GetExtent(left, right));
    EXPECT_FALSE(CBlockRegion().GetExtent(left, right));
    EXPECT_EQ(left, 7);
}

TEST(BlockRegion, OffsetsMoveHeightsAndRanges) {
    CBlockRegion region = Make({{0, 10, 1}, {10, 20, 3}});
    // Heights may drop to 0 or below here and the segments stay: 1 becomes -1 and is still listed,
    // unlike with a nonzero raised copy.
    region.OffsetHeights(-2);
    region.OffsetX(-15);
    EXPECT_EQ(Read(region), (Profile{{-15, -5, -1}, {-5, 5, 1}}));
    // A positive argument moves both ends to the right, undoing the shift by -15 above.
    region.OffsetLeft(15);
    EXPECT_EQ(Read(region), (Profile{{0, 10, -1}, {10, 20, 1}}));
}

// A profile with the rectangle it should give: top is 0 and bottom is the greatest height, so
// heights grow downwards in the rectangle. For 10300020 to 10300080, removing 103 * 100000 leaves
// 20 to 80.
struct RectCase {
    const char* name;
    Profile profile;
    RECT expected;
};

// Left and right are both reduced modulo 100000: a segment that ends past 10000 keeps its
// width.
const RectCase kRectCases[] = {
    {"ends past 10000", {{5000, 15000, 10}}, {5000, 0, 15000, 10}},
    {"within a band of a layered axis", {{10300020, 10300080, 7}}, {20, 0, 80, 7}},
    {"several segments", {{0, 50, 3}, {50, 120, 9}, {200, 300, 1}}, {0, 0, 300, 9}},
    {"negative coordinates", {{-300, -100, 5}}, {-300, 0, -100, 5}},
    {"heights of 0 or below add nothing", {{0, 50, 0}, {60, 80, 4}, {90, 95, -3}}, {60, 0, 80, 4}},
    {"a point adds nothing", {{40, 40, 8}}, {0, 0, 0, 0}},
    {"empty", {}, {0, 0, 0, 0}},
};

TEST(BlockRegion, BoundingRectangle) {
    for (const RectCase& c : kRectCases) {
        // Filled with nonzero values so that the all-zero results for an empty region or a lone
        // point prove that the rectangle was written.
        RECT rect{1, 2, 3, 4};
        Make(c.profile).GetBoundingRect(rect);
        EXPECT_EQ(rect, c.expected) << c.name << ": " << rect.left << "," << rect.top << ","
                                    << rect.right << "," << rect.bottom;
    }
}

TEST(BlockRegion, FullWidthProfileCoversEveryX) {
    const CBlockRegion& full = CBlockRegion::GetFullWidth();
    EXPECT_EQ(Read(full), (Profile{{-1073741823, 1073741823, 1}}));
    // Repeated calls return the same object, so the reference can be compared by address.
    EXPECT_EQ(&full, &CBlockRegion::GetFullWidth());
    const CBlockRegion object(-50, 50, 20);
    // The full-width profile has height 1 everywhere the object lies, so stacking gives 1 + 20 =
    // 21.
    EXPECT_EQ(full.GetStackedHeight(&object), 21);
}

TEST(BlockRegion, AllocatedSegmentsAreFilledInPlace) {
    CBlockRegion region(0, 10, 1);
    // New segments are appended after the existing one, which keeps its values, so filling starts
    // at the second link. Callers must write the values themselves, in left-to-right order.
    region.AllocateSegments(2);
    ASSERT_EQ(region.GetCount(), 3);
    CBlockRegionSegment* p = region.GetFirst()->m_pNext;
    Fill(p, 10, 20, 2);
    Fill(p->m_pNext, 20, 30, 3);
    EXPECT_EQ(Read(region), (Profile{{0, 10, 1}, {10, 20, 2}, {20, 30, 3}}));
    region.AllocateSegments(0);
    EXPECT_EQ(region.GetCount(), 3);
    region.RemoveAll();
    EXPECT_EQ(region.GetCount(), 0);
}

} // namespace
