// The tick queue's order (equal ticks, chains of four ticks, nodes made as it fills), its
// floor lookup and cursor, and the merged event list.
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/TickQueue.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace QV {
namespace {

struct Tagged : CTickObject {
    Tagged(int nTick, int nTag) : tag(nTag) { m_nTick = nTick; }
    int tag;
};

std::vector<int> Tags(CTickQueue& queue) {
    std::vector<int> tags;
    for (CTickObject* p = queue.First(); p != nullptr; p = queue.Next()) {
        tags.push_back(static_cast<Tagged*>(p)->tag);
    }
    return tags;
}

TEST(TickQueueTest, EqualTicksFollowTheInsertionFlag) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, BOOL>> inserts; // (tick, after equal); tag = index
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {"after equal keeps insertion order", {{5, TRUE}, {5, TRUE}, {5, TRUE}}, {0, 1, 2}},
        {"without it goes before", {{5, TRUE}, {5, TRUE}, {5, FALSE}}, {2, 0, 1}},
        {"one chain, two ticks", {{3, TRUE}, {1, TRUE}}, {1, 0}},
        {"negative before zero", {{0, TRUE}, {-7, TRUE}, {-3, TRUE}}, {1, 2, 0}},
        {"negative keyed as zero without the flag", {{2, TRUE}, {-5, FALSE}}, {1, 0}},
        {"far apart", {{100000, TRUE}, {7, TRUE}, {4000, TRUE}, {-2000, TRUE}}, {3, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        CTickQueue queue;
        for (size_t i = 0; i < c.inserts.size(); ++i) {
            queue.Insert(new Tagged(c.inserts[i].first, static_cast<int>(i)),
                         c.inserts[i].second);
        }
        EXPECT_EQ(c.order, Tags(queue)) << c.what;
        EXPECT_EQ(static_cast<int>(c.inserts.size()), queue.GetCount()) << c.what;
    }
}

TEST(TickQueueTest, RandomFillComesOutSortedAndStable) {
    std::mt19937 random(27);
    std::uniform_int_distribution<int> tick(-3000, 200000);
    CTickQueue queue;
    std::vector<std::pair<int, int>> reference;
    for (int i = 0; i < 20000; ++i) {
        const int t = i % 7 == 0 ? 960 : tick(random);
        queue.Insert(new Tagged(t, i), TRUE);
        reference.emplace_back(t, i);
    }
    std::stable_sort(reference.begin(), reference.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> expected;
    for (const auto& r : reference) {
        expected.push_back(r.second);
    }
    EXPECT_EQ(expected, Tags(queue));
}

TEST(TickQueueTest, FloorFindsTheEarlierChain) {
    CTickQueue queue;
    EXPECT_EQ(nullptr, queue.Floor(0));
    queue.Insert(new Tagged(0, 0), TRUE);
    queue.Insert(new Tagged(2000, 1), TRUE);
    queue.Insert(new Tagged(2001, 2), TRUE);
    queue.Insert(new Tagged(9000, 3), TRUE);
    // 1990 lies between the chains of 0 and 2000.
    CTickObject* p = queue.Floor(1990);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, static_cast<Tagged*>(p)->tag);
    EXPECT_EQ(1, static_cast<Tagged*>(queue.Next())->tag);
    // On a chain: its first object; past everything: the last chain.
    EXPECT_EQ(1, static_cast<Tagged*>(queue.Floor(2002))->tag);
    EXPECT_EQ(3, static_cast<Tagged*>(queue.Floor(50000))->tag);
    EXPECT_EQ(nullptr, queue.Floor(-10));
}

TEST(TickQueueTest, SeekSurvivesAChainPushedDown) {
    CTickQueue queue;
    auto* pLone = new Tagged(5000, 0);
    queue.Insert(pLone, TRUE);
    ASSERT_EQ(pLone, queue.First());
    // A neighbour makes a node where the lone chain was; the cursor is found again.
    queue.Insert(new Tagged(5100, 1), TRUE);
    ASSERT_TRUE(queue.Seek(pLone));
    ASSERT_NE(nullptr, queue.Next());
    EXPECT_EQ(1, static_cast<Tagged*>(queue.GetCurrent())->tag);
    EXPECT_EQ(nullptr, queue.Next());
}

TEST(TickQueueTest, CursorSaveRestoreIsEmptyAndClear) {
    CTickQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    queue.Insert(new Tagged(1, 0), TRUE);
    queue.Insert(new Tagged(900, 1), TRUE);
    queue.First();
    queue.Next();
    CTickQueueCursor* pSaved = queue.SaveCursor(nullptr);
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(1, static_cast<Tagged*>(queue.GetCurrent())->tag);
    queue.First();
    queue.RestoreCursor(pSaved, true);
    EXPECT_EQ(1, static_cast<Tagged*>(queue.GetCurrent())->tag);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(0, queue.GetCount());
    queue.Clear();
    queue.Insert(new Tagged(3, 7), TRUE);
    EXPECT_EQ(std::vector<int>{7}, Tags(queue));
}

TEST(TickQueueTest, NoteOffGoesBeforeNoteOnOfTheSameChannel) {
    CTrack a;
    CTrack b;
    a.SetChannel(nullptr, 3);
    b.SetChannel(nullptr, 4);
    auto entry = [](CTrack* pTrack, DWORD dwMessage) {
        auto* p = new CPlaybackObject;
        p->m_nTick = 480;
        p->m_a = reinterpret_cast<std::intptr_t>(pTrack);
        p->m_b = dwMessage;
        return p;
    };
    CTickQueue queue;
    CPlaybackObject* pOn = entry(&a, 0x643C93);
    CPlaybackObject* pOtherOff = entry(&b, 0x003C84);
    CPlaybackObject* pOff = entry(&a, 0x003C83);
    queue.Insert(pOn, TRUE);
    queue.Insert(pOtherOff, TRUE);
    queue.Insert(pOff, TRUE);
    std::vector<CTickObject*> order;
    for (CTickObject* p = queue.First(); p != nullptr; p = queue.Next()) {
        order.push_back(p);
    }
    // The other track's release keeps its place after the note-on.
    EXPECT_EQ((std::vector<CTickObject*>{pOff, pOn, pOtherOff}), order);
}

} // namespace
} // namespace QV

namespace QV {
namespace {

struct Keyed : CTickObject {
    explicit Keyed(int nTick) { m_nTick = nTick; }
    // The key is a tick: negative when this object lies before it.
    int CompareToKey(const void* pKey) const override {
        const int nKey = *static_cast<const int*>(pKey);
        return m_nTick < nKey ? -1 : (m_nTick > nKey ? 1 : 0);
    }
};

TEST(TickQueueTest, PositionalAccessFollowsKeyOrderAcrossNodesAndChains) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> tick(-2000, 150000);
    CTickQueue queue;
    std::vector<int> reference;
    for (int i = 0; i < 3000; ++i) {
        // Some ticks repeat, so chains of several objects form at the last level.
        const int t = i % 5 == 0 ? 4 * (i % 40) : tick(random);
        reference.push_back(t);
        queue.Insert(new Keyed(t), TRUE);
    }
    std::sort(reference.begin(), reference.end());
    for (int i : {0, 1, 17, 1500, 2998, 2999}) {
        ASSERT_NE(nullptr, queue.GetAt(i));
        EXPECT_EQ(reference[i], queue.GetAt(i)->GetTick()) << i;
    }
    EXPECT_EQ(nullptr, queue.GetAt(-1));
    EXPECT_EQ(nullptr, queue.GetAt(3000));
    // The cursor stands on the object found: Next goes on from there.
    queue.GetAt(1000);
    EXPECT_EQ(reference[1001], queue.Next()->GetTick());

    // Binary search by key.
    for (int i : {0, 999, 2999}) {
        const int nFound = queue.FindByKey(&reference[i]);
        ASSERT_GE(nFound, 0);
        EXPECT_EQ(reference[i], queue.GetAt(nFound)->GetTick());
    }
    const int nMissing = 150001;
    EXPECT_EQ(-1, queue.FindByKey(&nMissing));

    // Removal keeps the counts and the order; the cursor survives the removal of another
    // object, and is reset when it stood on the removed one.
    std::mt19937 pick(9);
    CTickObject* pKept = queue.GetAt(2500);
    for (int n = 0; n < 2000; ++n) {
        int i = std::uniform_int_distribution<int>(0, queue.GetCount() - 1)(pick);
        if (queue.GetAt(i) == pKept) {
            i = i == 0 ? 1 : i - 1;
        }
        queue.Seek(pKept);
        CTickObject* pRemoved = queue.RemoveAt(i);
        ASSERT_NE(nullptr, pRemoved);
        EXPECT_EQ(reference[i], pRemoved->GetTick());
        EXPECT_EQ(pKept, queue.GetCurrent());
        delete pRemoved;
        reference.erase(reference.begin() + i);
    }
    ASSERT_EQ(static_cast<int>(reference.size()), queue.GetCount());
    std::vector<int> ticks;
    for (CTickObject* p = queue.First(); p != nullptr; p = queue.Next()) {
        ticks.push_back(p->GetTick());
    }
    EXPECT_EQ(reference, ticks);
    queue.GetAt(0);
    delete queue.RemoveAt(0);
    EXPECT_EQ(nullptr, queue.GetCurrent());
    // Emptied whole, the queue takes new objects as before.
    while (queue.GetCount() > 0) {
        delete queue.RemoveAt(queue.GetCount() - 1);
    }
    EXPECT_TRUE(queue.IsEmpty());
    queue.Insert(new Keyed(12), TRUE);
    EXPECT_EQ(12, queue.First()->GetTick());
}

} // namespace
} // namespace QV
