// Mark engravings, brackets and beam groups: their rules, their undo over the whole
// song's bytes, and their records with every schema gate.
#include "RecordFixture.h"

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/EnTie.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbeam.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Enfreetx.h"

namespace QV::test {
namespace {

// Checks engravings at two levels. The MarksTest cases work on a song: a rule is tried with a null
// undo manager, and a change that has to be undone runs as a command through ExpectExactUndo. The
// MarkRecords cases need no song: they put a record together field by field for a given schema,
// read it through ReadAndRewrite and compare the members. A field that came with a later schema is
// tried on both sides of its gate.
class MarksTest : public MeasureFixture {
public:
    // The slice and its voice 0 are both made with the same undo manager, so a command that passes
    // Undo() here takes back the voice along with the mark it puts on it.
    CTrackMeasureSliceVoice* Voice(int nMeasure, int nTicks, CUndoManager* pUndo) {
        return Slice(nMeasure, nTicks, pUndo)->GetOrCreateSliceVoice(0, pUndo, true);
    }
};

// The pair is kept with the higher code first, and a third code replaces the lower one even when
// it is smaller itself: 5 and 3 with 2 added become 5 and 2. Removing the first code moves the
// second up.
TEST_F(MarksTest, ArticulationsKeepTwoCodesHigherFirst) {
    CEngraveArticulation articulation(nullptr, nullptr);
    EXPECT_EQ(1, articulation.m_nPlacement);
    articulation.AddArticulation(nullptr, 3, 1);
    articulation.AddArticulation(nullptr, 5, 1);
    EXPECT_EQ(5, articulation.m_nFirstCode);
    EXPECT_EQ(3, articulation.m_nSecondCode);
    articulation.AddArticulation(nullptr, 2, 1);
    EXPECT_EQ(5, articulation.m_nFirstCode);
    EXPECT_EQ(2, articulation.m_nSecondCode);
    articulation.AddArticulation(nullptr, 3, 1);
    articulation.RemoveArticulation(nullptr, 5);
    EXPECT_EQ(3, articulation.m_nFirstCode);
    EXPECT_EQ(kNoArticulation, articulation.m_nSecondCode);
    articulation.RemoveArticulation(nullptr, 3);
    EXPECT_EQ(kNoArticulation, articulation.m_nFirstCode);
}

TEST_F(MarksTest, TieArcsStandInOneMapAndTheLastClearDeletes) {
    CEngraveTie* pTie = CEngraveTie::FindOrCreate(Slice(1, 0), nullptr, true);
    pTie->SetArcDirection(nullptr, 64, true);
    // Setting the other direction has to clear the pitch in the first map, otherwise pitch 64
    // would stand as up and down at once.
    pTie->SetArcDirection(nullptr, 64, false);
    // Starts as the opposite of the expected answer, so the check below fails if GetArcDirection
    // leaves it unwritten.
    bool bUp = true;
    ASSERT_TRUE(pTie->GetArcDirection(64, bUp));
    EXPECT_FALSE(bUp);
    EXPECT_FALSE(pTie->m_up[64]);
    pTie->SetArcDirection(nullptr, 100, true);
    // Pitch 100 still has a direction, so the tie must outlive this clear; the lookup that follows
    // passes false and therefore cannot make a new one.
    pTie->ClearArcDirection(nullptr, 64, true);
    EXPECT_EQ(pTie, CEngraveTie::FindOrCreate(Slice(1, 0), nullptr, false));
    // Clearing the only pitch left removes the tie itself. The check ends with the command in
    // effect, which is why the lookup after it finds nothing.
    ExpectExactUndo([&] { pTie->ClearArcDirection(Undo(), 100, true); }, "last clear", true);
    EXPECT_EQ(nullptr, CEngraveTie::FindOrCreate(Slice(1, 0), nullptr, false));
}

TEST_F(MarksTest, FreeTextSymbolsAndScaling) {
    CEngraveFreeText* pText = new CEngraveFreeText(nullptr, Measure(1), TIMEVALUE(480));
    pText->SetSymbol(nullptr, 7);
    // A symbol is kept in the text as a backslash and its code padded to three digits.
    EXPECT_EQ("\\007", pText->m_text);
    EXPECT_TRUE(pText->IsSymbol());
    pText->ScaleTime(nullptr, 2, 3);
    EXPECT_EQ(TIMEVALUE(3, 8, 0, true), pText->m_time);
}

// Every record kind of these engravings changes inside a command, and undo and redo give
// the song's exact bytes.
TEST_F(MarksTest, EveryRecordKindUndoesToTheSameBytes) {
    struct Step {
        const char* what;
        std::function<void()> command;
    };
    // Set by one step and used by later ones, hence the capture by reference. The pointers have to
    // stay valid through the undo and redo of every step in between.
    CEngraveFreeText* pText = nullptr;
    CEngraveBeamGroup* pGroup = nullptr;
    // The steps build on each other and the song is not reset between them, so their order
    // matters: a first step makes an engraving and the next changes or deletes the one already
    // there.
    const Step steps[] = {
        {"barline", [&] { conductor->GetEngraveBarline(1, Undo(), true)->SetStyle(Undo(), 3); }},
        {"barline style",
         [&] { conductor->GetEngraveBarline(1, Undo(), true)->SetStyle(Undo(), 1); }},
        {"adjustment barline",
         [&] {
             auto* p = new CEngraveAdjustmentBarline(Undo(), conductor->GetConductorMeasure(2),
                                                     TIMEVALUE(960));
             p->SetMeters(Undo(), METER::FromGroups(2, 0, 0, 0, 4),
                          METER::FromGroups(2, 0, 0, 0, 4));
         }},
        {"articulation",
         [&] {
             Voice(1, 0, Undo())->GetEngraveArticulation(Undo(), true)
                 ->AddArticulation(Undo(), 4, 0);
         }},
        {"articulation second",
         [&] {
             // Adds to the mark left by the step before. Code 6 is higher than 4, so this command
             // changes both places of the pair.
             Voice(1, 0, Undo())->GetEngraveArticulation(Undo(), true)
                 ->AddArticulation(Undo(), 6, 1);
         }},
        {"dynamic",
         [&] {
             CEngraveDynamicMark::FindOrCreate(track, 1, TIMEVALUE(480), Undo(), true)
                 ->SetOffset(Undo(), -3, 4);
         }},
        {"rehearsal",
         [&] {
             CEngraveRehearsalMark* p =
                 CEngraveRehearsalMark::FindOrCreate(track, 2, TIMEVALUE(0), Undo(), true);
             p->SetFontIndex(Undo(), 2);
         }},
        {"fingering",
         [&] {
             // The finger is written straight to the member, without an undo manager. The
             // fingering is made in the same command, so undoing that creation takes the value
             // away too.
             CEngraveFingering::FindOrCreate(track, 2, TIMEVALUE(480), Undo(), true)->m_nFinger = 0;
         }},
        {"tie",
         [&] {
             CEngraveTie* p = CEngraveTie::FindOrCreate(track, 0, TIMEVALUE(0), Undo(), true);
             // The state is saved before the arc is set, so that undo returns to a tie without
             // pitch 60.
             p->SaveUndoState(Undo());
             p->SetArcDirection(Undo(), 60, true);
         }},
        {"free text",
         [&] {
             pText = new CEngraveFreeText(Undo(), Measure(3), TIMEVALUE(240));
             pText->SetText(Undo(), "dolce");
             pText->SetOffset(Undo(), 10, -20);
             pText->SetOption(Undo(), 2);
         }},
        {"free text symbol", [&] { pText->SetSymbol(Undo(), 33); }},
        {"beam group",
         [&] {
             pGroup = GetOrCreateEngraveBeamGroup(Voice(3, 0, Undo()), Undo(), true);
             pGroup->SetKind(Undo(), 3);
         }},
        {"beam level", [&] { pGroup->AddLevel(Undo()); }},
        {"bracket", [&] { CEngraveBracketList::AddBracket(conductor, Undo(), track, track, 1); }},
        {"delete free text", [&] { pText->Delete(Undo(), true); }},
        {"delete bracket list",
         [&] { conductor->GetEngraveBracketList(0, Undo(), false)->Delete(Undo(), true); }},
    };
    for (const Step& step : steps) {
        ExpectExactUndo(step.command, step.what, true);
    }
    // The song with all of them reads back to the same bytes.
    const Bytes bytes = Current();
    // The last two steps deleted the free text and the bracket list, so this round trip covers the
    // engravings that remain after them.
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*SongFromBytes(bytes))));
}

// The second level comes from AddLevel, not from a second SetKind. Changing to another kind drops
// the count from 2 back to 1.
TEST_F(MarksTest, BeamKindThreeTwiceAddsALevel) {
    CEngraveBeamGroup* pGroup = GetOrCreateEngraveBeamGroup(Voice(1, 0, nullptr), nullptr, true);
    pGroup->SetKind(nullptr, 3);
    pGroup->AddLevel(nullptr);
    EXPECT_EQ(2, pGroup->m_nLevelCount);
    pGroup->SetKind(nullptr, 1);
    EXPECT_EQ(1, pGroup->m_nKind);
    EXPECT_EQ(1, pGroup->m_nLevelCount);
}

// ---- Records

TEST(MarkRecords, ArticulationCodesOfOldFilesMoveUp) {
    struct Case {
        // The codes as stored, then as expected after reading. At schema 476 a stored 8 reads as 9
        // and 9 as 10, while 7 and 10 stay as they are; from 477 on nothing moves. Reading does
        // not sort the pair: 9 stays ahead of 10.
        int nSchema, nFirst, nSecond, nFirstRead, nSecondRead;
    } cases[] = {{476, 8, 9, 9, 10}, {476, 10, 7, 10, 7}, {477, 9, 8, 9, 8}, {513, 9, 8, 9, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSchema);
        RecordBytes r;
        r.NewClass("CEngraveArticulation", c.nSchema).Ref(0).Word(c.nFirst).Word(c.nSecond).Word(1);
        // Offsets are signed 16-bit words, so 0xFFFB reads as -5.
        r.Word(0xFFFB).Word(7);
        auto p = ReadAndRewrite<CEngraveArticulation>(r, c.nSchema);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.nFirstRead, p->m_nFirstCode);
        EXPECT_EQ(c.nSecondRead, p->m_nSecondCode);
        EXPECT_EQ(-5, p->m_nOffsetX);
        EXPECT_EQ(7, p->m_nOffsetY);
    }
}

TEST(MarkRecords, TieMapsAndTheirOldEntryList) {
    RecordBytes old;
    // The old form is a count and one double word per pitch: the pitch in the low byte, the
    // direction in bit 8. 60 with that bit set is up, plain 62 is down.
    old.NewClass("CEngraveTie", 446).Ref(0).Word(2).Dword(60 | 1 << 8).Dword(62);
    auto p = ReadAndRewrite<CEngraveTie>(old, 446);
    ASSERT_NE(nullptr, p);
    bool bUp = false;
    ASSERT_TRUE(p->GetArcDirection(60, bUp));
    EXPECT_TRUE(bUp);
    ASSERT_TRUE(p->GetArcDirection(62, bUp));
    EXPECT_FALSE(bUp);
    RecordBytes current;
    current.NewClass("CEngraveTie", 513).Ref(0);
    // The newer form is two maps of 16 bytes, up before down, one bit for each of 128 pitches with
    // the lowest bit first. Byte 7 with 0x10 is 7 * 8 + 4 = 60; byte 15 with 0x80 is 15 * 8 + 7 =
    // 127.
    for (int i = 0; i < 16; ++i) {
        current.Byte(i == 7 ? 0x10 : 0); // pitch 60 up
    }
    for (int i = 0; i < 16; ++i) {
        current.Byte(i == 15 ? 0x80 : 0); // pitch 127 down
    }
    p = ReadAndRewrite<CEngraveTie>(current, 513);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->m_up[60]);
    EXPECT_TRUE(p->m_down[127]);
    // Two bits in total rule out a stray pitch in either map.
    EXPECT_EQ(2u, p->m_up.count() + p->m_down.count());
}

TEST(MarkRecords, BarlineFlagsFromSchema421) {
    RecordBytes old;
    // A record of schema 420 ends after the style, so both flags must come out as 0 instead of
    // being read from bytes that are not there.
    old.NewClass("CEngraveBarline", 420).Ref(0).Word(2);
    auto p = ReadAndRewrite<CEngraveBarline>(old, 420);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2, p->m_nStyle);
    EXPECT_EQ(0, p->m_bLayoutFlag + p->m_bSecondFlag);
    RecordBytes current;
    current.NewClass("CEngraveBarline", 513).Ref(0).Word(4).Byte(1).Byte(1);
    p = ReadAndRewrite<CEngraveBarline>(current, 513);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, p->m_bLayoutFlag);
    EXPECT_EQ(1, p->m_bSecondFlag);
}

TEST(MarkRecords, FreeTextSymbolFlagFromSchema466) {
    for (int nSchema : {465, 466, 513}) {
        SCOPED_TRACE(nSchema);
        RecordBytes r;
        // The text is a length byte and its characters: a backslash and three digits make 4.
        r.NewClass("CEngraveFreeText", nSchema).Ref(0).Time(480).Byte(4);
        for (char ch : std::string("\\033")) {
            r.Byte(ch);
        }
        r.Word(0xFFFF).Dword(-12).Dword(30).Word(0xFFFF);
        if (nSchema >= 466) {
            r.Byte(1);
        }
        auto p = ReadAndRewrite<CEngraveFreeText>(r, nSchema);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ("\\033", p->m_text);
        EXPECT_EQ(-1, p->m_nFontIndex);
        EXPECT_EQ(-12, p->m_nOffsetX);
        EXPECT_EQ(30, p->m_nOffsetY);
        EXPECT_EQ(-1, p->m_nOption);
        // Before 466 the flag stays 0 although the text has the form of a symbol: reading does not
        // derive it from the text.
        EXPECT_EQ(nSchema >= 466 ? 1 : 0, p->m_bSymbol);
    }
}

TEST(MarkRecords, UpbeatRecordsOfOldFilesAreRead) {
    RecordBytes r;
    // Two pairs follow the reference, each a value and then its time.
    r.NewClass("CEngraveUpbeat", 434).Ref(0).Word(3).Time(480).Word(5).Time(960);
    auto p = ReadAndRewrite<CEngraveUpbeat>(r, 434);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(3, p->m_nFirstValue);
    EXPECT_EQ(TIMEVALUE(480), p->m_firstTime);
    EXPECT_EQ(5, p->m_nSecondValue);
}

TEST(MarkRecords, BeamGroupLevelCountFromSchema404) {
    for (int nSchema : {403, 404, 513}) {
        SCOPED_TRACE(nSchema);
        RecordBytes r;
        r.NewClass("CEngraveBeamGroup", nSchema).Ref(0);
        // Each end of the group is a reference, a measure, a time and a voice. The measure is
        // signed, so 0xFFFF in the second end reads as -1.
        r.Ref(0).Word(2).Time(240).Word(1);
        r.Ref(0).Word(0xFFFF).Time(720).Word(2);
        r.Word(3);
        if (nSchema >= 404) {
            r.Word(2);
        }
        auto p = ReadAndRewrite<CEngraveBeamGroup>(r, nSchema);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(2, p->m_start.nMeasure);
        EXPECT_EQ(TIMEVALUE(240), p->m_start.time);
        EXPECT_EQ(-1, p->m_end.nMeasure);
        EXPECT_EQ(2, p->m_end.nVoice);
        EXPECT_EQ(3, p->m_nKind);
        // An older record leaves the level count at 0.
        EXPECT_EQ(nSchema >= 404 ? 2 : 0, p->m_nLevelCount);
    }
}

TEST(MarkRecords, BracketListsBeforeAndFromSchema449) {
    for (int nSchema : {448, 513}) {
        SCOPED_TRACE(nSchema);
        RecordBytes r;
        // Class 1 and list 2; class 3 and brackets 4 and 5.
        r.NewClass("CEngraveBracketList", nSchema).Ref(0).Word(2);
        // Objects and classes share one run of numbers, so Ref(2) points back to the list that
        // holds the bracket. The last three words fill m_nAdjust, which puts 7 at index 2.
        r.NewClass("CEngraveBracket", nSchema).Ref(0).Ref(2).Word(1).Ref(0).Ref(0);
        r.Word(0).Word(6).Word(7);
        // The high bit marks a class already met in the archive, here number 3, so the second
        // bracket carries no class name or schema of its own.
        r.Word(0x8003).Ref(0).Ref(2).Word(0).Ref(0).Ref(0).Word(1).Word(2).Word(3);
        auto p = ReadAndRewrite<CEngraveBracketList>(r, nSchema);
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(2, p->GetCount());
        EXPECT_EQ(1, p->GetFirst()->m_nKind);
        EXPECT_EQ(7, p->GetFirst()->m_nAdjust[2]);
        EXPECT_EQ(0, p->GetFirst()->m_pNext->m_nKind);
        EXPECT_EQ(p.get(), p->GetFirst()->m_pList);
        // A list owns its brackets and frees them when it is deleted, not when destroyed.
        p.release()->UndoableDelete(nullptr);
    }
}

TEST(MarkRecords, CurrentRecordsWriteBackTheirBytes) {
    RecordBytes dynamic;
    dynamic.NewClass("CEngraveDynamicMark", 513).Ref(0).Word(3).Word(5).Word(0xFFFE).Word(9);
    auto pDynamic = ReadAndRewrite<CEngraveDynamicMark>(dynamic, 513);
    ASSERT_NE(nullptr, pDynamic);
    EXPECT_EQ(-2, pDynamic->m_nOffsetX);
    RecordBytes rehearsal;
    rehearsal.NewClass("CEngraveRehearsalMark", 513).Ref(0).Byte(1).Byte('B').Word(0xFFFD);
    auto pRehearsal = ReadAndRewrite<CEngraveRehearsalMark>(rehearsal, 513);
    ASSERT_NE(nullptr, pRehearsal);
    EXPECT_EQ("B", pRehearsal->m_text);
    EXPECT_EQ(-3, pRehearsal->m_nFontIndex);
    RecordBytes fingering;
    fingering.NewClass("CEngraveFingering", 513).Ref(0).Byte(4);
    auto pFingering = ReadAndRewrite<CEngraveFingering>(fingering, 513);
    ASSERT_NE(nullptr, pFingering);
    EXPECT_EQ(4, pFingering->m_nFinger);
    // This record is not written out by hand: the object's own bytes are the input, so the test
    // shows that reading reverses writing, not what the layout is.
    CEngraveAdjustmentBarline adjustment;
    adjustment.m_time = TIMEVALUE(960);
    adjustment.m_firstMeter = METER::FromGroups(3, 0, 0, 0, 8);
    adjustment.m_secondMeter = METER::FromGroups(2, 0, 0, 0, 4);
    RecordBytes written;
    written.bytes = ObjectBytes(&adjustment);
    auto pAdjustment = ReadAndRewrite<CEngraveAdjustmentBarline>(written, 513);
    ASSERT_NE(nullptr, pAdjustment);
    EXPECT_EQ(TIMEVALUE(960), pAdjustment->m_time);
    EXPECT_EQ(adjustment.m_firstMeter, pAdjustment->m_firstMeter);
}

} // namespace
} // namespace QV::test
