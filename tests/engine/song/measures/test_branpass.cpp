/*
 * Checks how repeat signs and numbered endings on measures become chains of branch instructions,
 * and how walking those chains gives the playing order. A test builds a song of plain measures,
 * sets repeats on it, has the chains built and then reads them either directly or by unrolling
 * them into play segments. Further tests edit chains by hand, shift their targets, undo them and
 * save and reload them. The last test works without a song and compares the archive bytes of two
 * linked instructions.
 */
#include "SongBytes.h"

#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"

#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// The helpers work on the song made last by MakeSong, so a test has to call that first.
class BranchPassTest : public ::testing::Test {
protected:
    // May be called again within a test. The old song is then destroyed, and measure pointers
    // taken from it must not be used any more.
    void MakeSong(int nMeasures) {
        song = std::make_unique<CSong>(nullptr, nullptr, nullptr, &undo, 0, false);
        conductor = song->GetConductor();
        conductor->AppendMeasures(nullptr, nMeasures, nullptr);
    }
    CConductorMeasure* Measure(int i) const { return conductor->GetConductorMeasure(i); }

    // The measures in the order playback visits them.
    std::vector<int> PlayOrder(int nWhich = kBranchEffective) {
        CPlaySegmentList list;
        conductor->UnrollBranchInstructions(list, nWhich);
        std::vector<int> order;
        // A segment includes both its first and its last measure, hence the <= in the inner loop.
        for (const CPlaySegment& s : list.m_segments) {
            for (int m = s.nFirst; m <= s.nLast; ++m) {
                order.push_back(m);
            }
        }
        // The stretch after the last jump is not a segment, so it is added here from the last
        // target on. In a song without jumps this loop yields the whole order. A special target
        // such as 16001 lies above the measure count and adds nothing.
        for (int m = list.m_nLastTarget; m < conductor->GetMeasureCount(); ++m) {
            order.push_back(m);
        }
        return order;
    }
    // (target, label) of each instruction of a chain.
    std::vector<std::pair<int, std::string>> Chain(int nMeasure, int nWhich = kBranchEffective) {
        std::vector<std::pair<int, std::string>> v;
        for (const CBranchInstruction* p = Measure(nMeasure)->GetBranchChain(nWhich); p != nullptr;
             p = p->GetNext()) {
            v.emplace_back(p->GetTarget(), p->GetLabel());
        }
        return v;
    }

    // Declared before the song, so that it is destroyed after it: the song holds a pointer to this
    // manager.
    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CConductor* conductor = nullptr;
};

TEST_F(BranchPassTest, PlayingOrders) {
    struct Case {
        const char* name;
        int nMeasures;
        std::vector<int> starts;
        std::vector<int> ends;
        // Bit 0 stands for ending 1, so 3 means endings 1 and 2 on one measure, and 4 means ending
        // 3 alone.
        std::vector<std::pair<int, int>> endings; // measure, bit set
        std::vector<int> order;
    } const cases[] = {
        {"no repeats", 4, {}, {}, {}, {0, 1, 2, 3}},
        {"single repeat", 8, {2}, {5}, {}, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7}},
        {"repeat from the start", 3, {}, {1}, {}, {0, 1, 0, 1, 2}},
        {"first and second ending", 6, {0}, {3}, {{3, 1}, {4, 2}}, {0, 1, 2, 3, 0, 1, 2, 4, 5}},
        {"one ending measure for two passes, a third ending",
         6,
         {1},
         {3},
         {{3, 3}, {4, 4}},
         {0, 1, 2, 3, 1, 2, 3, 1, 2, 4, 5}},
        {"two sections in a row", 5, {0, 2}, {1, 3}, {}, {0, 1, 0, 1, 2, 3, 2, 3, 4}},
        // The pass repeats from the latest start repeat: an inner repeat sets it for the
        // outer end too.
        {"nested repeats", 7, {0, 2}, {3, 5}, {}, {0, 1, 2, 3, 2, 3, 4, 5, 2, 3, 4, 5, 6}},
        {"second ending closing the repeat again",
         7,
         {1},
         {2, 3},
         {{2, 1}, {3, 2}, {4, 4}},
         {0, 1, 2, 1, 3, 1, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSong(c.nMeasures);
        for (int m : c.starts) {
            Measure(m)->SetStartRepeat(nullptr, true, false);
        }
        for (int m : c.ends) {
            Measure(m)->SetEndRepeat(nullptr, true, false);
        }
        // Example with bits 3 on measure 3 and 4 on measure 4: measure 3 is played in passes one
        // and two and jumps back to 1 each time. In pass three measure 2 jumps over it to 4,
        // giving 0 1 2 3, 1 2 3, 1 2 4 5.
        for (const auto& [m, bits] : c.endings) {
            Measure(m)->SetEndingNumbers(nullptr, bits, false);
        }
        // The setters above were called with false, so the chains are built once here, after all
        // signs and endings are in place.
        conductor->BuildBranchInstructions(nullptr);
        EXPECT_EQ(c.order, PlayOrder());
        // Nothing was edited by hand, so the automatic chains must lead to the same order as the
        // effective ones.
        EXPECT_EQ(c.order, PlayOrder(kBranchAutomatic));
    }
}

TEST_F(BranchPassTest, EndingInstructionsAndTheirLabels) {
    MakeSong(6);
    conductor->SetStartRepeat(0, true, false);
    conductor->SetEndRepeat(3, true, false);
    conductor->SetMeasureEnding(3, 1, 1, 0, false);
    conductor->SetMeasureEnding(4, 2, 1, 0, true);
    using Chain_ = std::vector<std::pair<int, std::string>>;
    // The measure before the endings picks one per pass. Its first instruction only goes on to
    // measure 3, but it has to be there so that the jump to 4 becomes the second one taken.
    EXPECT_EQ((Chain_{{3, ""}, {4, "go to ending #2"}}), Chain(2));
    EXPECT_EQ((Chain_{{0, "repeat at end of ending #1"}}), Chain(3));
    EXPECT_EQ(Chain_{}, Chain(4));
    EXPECT_EQ(2, Measure(2)->GetBranchCount(kBranchEffective));

    // Two endings on one measure: one instruction back per ending.
    MakeSong(4);
    // Without a start repeat the jump goes back to measure 0. The bit set 3 holds endings 1 and 2,
    // so measure 2 jumps back twice and is passed on the third arrival.
    conductor->SetEndRepeat(2, true, false);
    conductor->SetMeasureEnding(2, 3, 1, 0, true);
    EXPECT_EQ((Chain_{{0, "repeat at end of ending #1"}, {0, "repeat at end of ending #2"}}),
              Chain(2));
}

TEST_F(BranchPassTest, UnrollingGivesOneSegmentPerJump) {
    MakeSong(8);
    conductor->SetStartRepeat(2, true, false);
    conductor->SetEndRepeat(5, true, true);
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, "single repeat"}}), Chain(5));
    CPlaySegmentList list;
    conductor->UnrollBranchInstructions(list, kBranchEffective);
    // Playing 0..5 and jumping to 2 is the only segment. The rest, 2..7, is described by
    // m_nLastTarget alone.
    ASSERT_EQ(1, list.GetSize());
    const CPlaySegment& s = list.GetAt(0);
    EXPECT_EQ(0, s.nFirst);
    EXPECT_EQ(5, s.nLast);
    EXPECT_EQ(1, s.nPass);
    EXPECT_EQ(2, s.nTarget);
    EXPECT_EQ("single repeat", s.strLabel);
    EXPECT_EQ(1, s.bFlag);
    EXPECT_EQ(2, list.m_nLastTarget);
    // Every instruction was taken on the way.
    EXPECT_FALSE(Measure(5)->GetBranchChain(kBranchEffective)->IsPending());
    list.RemoveAll();
    EXPECT_EQ(0, list.GetSize());

    // A special target ends the walk.
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 3, 1, 16001, "stop");
    conductor->UnrollBranchInstructions(list, kBranchEffective);
    ASSERT_EQ(1, list.GetSize());
    EXPECT_EQ(3, list.GetAt(0).nLast);
    EXPECT_EQ(16001, list.m_nLastTarget);
}

TEST_F(BranchPassTest, PlaybackCursorsStartFromTheStartMeasure) {
    MakeSong(6);
    // Setting position 2 on an empty chain fills position 1 with going on normally, here from
    // measure 1 to 2. The cursor therefore yields 2, then 0, then null.
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 1, 2, 0, "back");
    conductor->ResetBranchCursors(0, kBranchEffective);
    CBranchInstruction* p = Measure(1)->TakeNextBranch();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2, p->GetTarget());
    // Taking an instruction through the cursor leaves it pending, whereas unrolling clears that
    // mark.
    EXPECT_TRUE(p->IsPending());
    EXPECT_EQ(0, Measure(1)->TakeNextBranch()->GetTarget());
    EXPECT_EQ(nullptr, Measure(1)->TakeNextBranch());
    // Starting after measure 1, its first pass counts as played.
    conductor->ResetBranchCursors(3, kBranchEffective);
    EXPECT_FALSE(Measure(1)->GetBranchChain(kBranchEffective)->IsPending());
    EXPECT_EQ(0, Measure(1)->TakeNextBranch()->GetTarget());
    // The index is one-based, which leaves 0 free for a null instruction.
    EXPECT_EQ(2, Measure(1)->GetBranchIndex(Measure(1)->GetBranchChain(kBranchEffective)->GetNext(),
                                            kBranchEffective));
    EXPECT_EQ(0, Measure(1)->GetBranchIndex(nullptr, kBranchEffective));
}

TEST_F(BranchPassTest, EditedChainsSurviveThePassUntilTheyEqualTheAutomaticOnes) {
    MakeSong(6);
    conductor->SetStartRepeat(1, true, false);
    conductor->SetEndRepeat(3, true, true);
    // The automatic jump goes to 1. The edit to 0 marks the chain as edited, so the next pass must
    // leave it alone.
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 3, 1, 0, "my own");
    EXPECT_TRUE(Measure(3)->IsBranchChainEdited());
    conductor->BuildBranchInstructions(nullptr);
    EXPECT_EQ(0, Chain(3)[0].first);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 4, 5}), PlayOrder());

    // Back to the automatic target: no longer edited, and the next pass replaces it.
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 3, 1, 1, "my own");
    EXPECT_FALSE(Measure(3)->IsBranchChainEdited());
    conductor->BuildBranchInstructions(nullptr);
    EXPECT_EQ("single repeat", Chain(3)[0].second);

    // Going on normally as the last instruction trims the chain.
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 4, 2, 1, "x");
    EXPECT_EQ(2, Measure(4)->GetBranchCount(kBranchEffective));
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 4, 2, 5, "");
    EXPECT_EQ(0, Measure(4)->GetBranchCount(kBranchEffective));
    EXPECT_FALSE(Measure(4)->IsBranchChainEdited());
}

TEST_F(BranchPassTest, TargetsFollowInsertedAndDeletedMeasures) {
    MakeSong(10);
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 8, 1, 4, "to 4");
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 2, 1, 3, "");
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 2, 2, 7, "to 7");
    conductor->SetBranchInstruction(nullptr, kBranchEffective, 9, 1, 16002, "special");
    // Deleting 3..4: the jump into the block goes on normally instead (and is trimmed).
    conductor->ShiftBranchTargets(nullptr, false, 3, 4);
    EXPECT_EQ(0, Measure(8)->GetBranchCount(kBranchEffective));
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{3, ""}, {5, "to 7"}}), Chain(2));
    EXPECT_EQ(16002, Chain(9)[0].first);

    // Inserting two measures at 3: targets from 3 on grow, going on normally stays so.
    conductor->ShiftBranchTargets(nullptr, true, 3, 4);
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{3, ""}, {7, "to 7"}}), Chain(2));
}

TEST_F(BranchPassTest, ChainsUndoToTheSameBytesAndRoundTrip) {
    MakeSong(6);
    song->EnableUndo(TRUE);
    conductor->SetStartRepeat(1, true, false);
    conductor->SetEndRepeat(3, true, true);
    const Bytes before = SongBytes(*song);
    song->BeginTransaction("Branches", 0);
    // Each edit gets this manager so that it is recorded in the open transaction.
    CUndoManager* pUndo = song->GetRecordingManager();
    conductor->SetBranchInstruction(pUndo, kBranchEffective, 3, 2, 1, "twice");
    conductor->SetBranchInstruction(pUndo, kBranchEffective, 5, 1, 0, "da capo");
    Measure(4)->SetEndRepeat(pUndo, true, true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    const Bytes after = SongBytes(*song);
    ExpectUndoAndRedo(undo, *song, before, after);

    std::unique_ptr<CSong> copy = SongFromBytes(after);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(SameBytes(after, SongBytes(*copy)));
    const CConductorMeasure* m = copy->GetConductor()->GetConductorMeasure(3);
    ASSERT_EQ(2, m->GetBranchCount(kBranchEffective));
    EXPECT_EQ("twice", m->GetBranchChain(kBranchEffective)->GetNext()->GetLabel());
    EXPECT_TRUE(m->IsBranchChainEdited());
}

TEST(BranchInstructionRecord, TheTargetIsAWordReadBackZeroExtended) {
    CBranchInstruction second(nullptr, 0xFFFE, "b");
    CBranchInstruction first(nullptr, 3, "go");
    // Both instructions live on the stack, so an instruction must not delete its successor.
    first.m_pNext = &second;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&first);
        ar.Close();
    }
    const Bytes bytes = file.Detach();
    const std::string name = "CBranchInstruction";
    // A new-class tag, the schema 0x0201 (513) with the low byte first, then the length of the
    // class name as a word.
    Bytes expected{0xFF, 0xFF, 0x01, 0x02, static_cast<BYTE>(name.size()), 0x00};
    expected.insert(expected.end(), name.begin(), name.end());
    // The first instruction (object 2): its successor in full (a class tag, object 3),
    // then its own target and label.
    const Bytes rest{0x01, 0x80, 0x00, 0x00, 0xFE, 0xFF, 0x01, 'b', 0x03, 0x00, 0x02, 'g', 'o'};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(expected, bytes);

    CMemFile in(bytes.data(), bytes.size());
    CArchive ar(&in, CArchive::load);
    std::unique_ptr<CBranchInstruction> pRead(
        static_cast<CBranchInstruction*>(ar.ReadObject(RUNTIME_CLASS(CBranchInstruction))));
    ASSERT_NE(nullptr, pRead);
    // The successor needs an owner of its own, as deleting the first instruction does not free it.
    std::unique_ptr<CBranchInstruction> pNext(pRead->GetNext());
    EXPECT_EQ(3, pRead->GetTarget());
    EXPECT_EQ("go", pRead->GetLabel());
    ASSERT_NE(nullptr, pNext);
    // Read back as 65534; a sign-extended word would give -2.
    EXPECT_EQ(0xFFFE, pNext->GetTarget());
    EXPECT_EQ(nullptr, pNext->GetNext());
}

} // namespace
} // namespace QV::test
