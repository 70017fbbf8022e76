// The stem and note-head passes on measures built by hand: directions follow the reaches
// (of a chord, of a beam, of grace chords), stem ends, head kinds, heads in seconds on
// alternate sides, and the two voices of a cell sharing a unison or moving apart.
#include "ChordPassFixture.h"

#include "engine/engrave/GraceNoteGroup.h"
#include "engine/layout/Layout.h"
#include "engine/layout/NOTEHD.h"
#include "engine/layout/Stems.h"

#include "engine/song/measures/Blockrgn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

class StemsTest : public ChordPassFixture {
public:
    void RunStemPasses() {
        ChooseBeamStemDirections(Measure(), 5);
        ChooseStemDirections(Measure(), 5);
        ChooseGraceStemDirections(Measure());
        SetNoteHeadSides(Measure());
        SetStemEnds(Measure(), dc.get());
    }

    // The left-column flags of the chord's heads, top first.
    static std::string Sides(const CChord* pChord) {
        std::string s;
        for (const CNoteHead* p : pChord->GetNoteHeads()) {
            s += std::to_string(p->m_bLeftColumn);
        }
        return s;
    }
};

// Reaches from the middle line: the rules' own results, also where the two edge cases the
// rules were summarised by say otherwise (a quarter on the middle line reaches 6 each way;
// a chord from 0 to 7 reaches 9 up and 8 down and goes down).
TEST_F(StemsTest, SingleChordsGoTheWayOfTheShorterReach) {
    struct Case {
        const char* what;
        std::vector<int> steps;
        int nVoice;
        int nNoteValue;
        int nKind;
        int nUp, nDown, nStem, nStemEndY;
    };
    const Case cases[] = {
        {"quarter on the middle line", {4}, 0, 0, CChord::kKindOrdinary, 6, 6, 2, 32 * 10},
        {"chord from the top line to 7", {0, 7}, 0, 0, CChord::kKindOrdinary, 9, 8, 2, 32 * 12},
        {"quarter on the bottom line", {8}, 0, 0, CChord::kKindOrdinary, 3, 9, 1, 32 * 1},
        {"quarter above the staff", {-4}, 0, 0, CChord::kKindOrdinary, 13, 0, 2, 32 * 4},
        {"eighth far below", {14}, 0, 1, CChord::kKindOrdinary, 0, 17, 1, 32 * 4},
        {"sixteenth-and-more flags", {8}, 0, 4, CChord::kKindOrdinary, 7, 15, 1, 32 * -3},
        {"voice 1 low", {8}, 1, 0, CChord::kKindOrdinary, 3, 9, 1, 32 * 1},
        {"voice 2 high", {0}, 2, 0, CChord::kKindOrdinary, 9, 3, 2, 32 * 7},
        {"grace without a group", {0}, 0, 0, CChord::kKindGraceBefore, 7, 1, 1, 32 * -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pChord = Chord(0, c.nVoice, c.steps, c.nNoteValue);
        pChord->m_nKind = c.nKind;
        EXPECT_EQ(c.nUp, GetUpStemReach(pChord));
        EXPECT_EQ(c.nDown, GetDownStemReach(pChord));
        RunStemPasses();
        EXPECT_EQ(c.nStem, pChord->GetStemDirection());
        EXPECT_EQ(c.nStemEndY, pChord->m_nStemEndY);
        pChord->GetCell()->RemoveChord(pChord);
        pChord->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

TEST_F(StemsTest, TremoloStrokesLengthenTheStem) {
    CChord* pChord = Chord(0, 0, {8});
    const int nPlain = GetUpStemReach(pChord);
    pChord->m_nTremoloKind = CChord::kTremoloStrokes;
    pChord->m_nTremoloStrokes = 3;
    EXPECT_EQ(3, nPlain);
    EXPECT_EQ(10 - 8 + 4, GetUpStemReach(pChord));
    // A two-chord tremolo of whole notes takes its reach from the position.
    pChord->m_nTremoloKind = CChord::kTremoloBetween;
    pChord->m_nNoteValue = -2;
    EXPECT_EQ(8 - 3, GetUpStemReach(pChord));
}

TEST_F(StemsTest, BeamsSumTheSquaresOfTheirChordsReaches) {
    struct Case {
        const char* what;
        int nVoice;
        std::vector<int> first, second;
        int nStem;
    };
    const Case cases[] = {
        {"high notes", 0, {1}, {2}, 2},
        {"low notes", 0, {7}, {9}, 1},
        {"one far above, one low", 0, {-3}, {8}, 2},
        {"voice 1 high", 1, {0}, {1}, 1},
        {"voice 2 low", 2, {8}, {9}, 2},
        // Up 7 and 3 against down 7 and 11: 58 against 170.
        {"middle and bottom line", 0, {4}, {8}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pA = Chord(0, c.nVoice, c.first, 1, 240);
        CChord* pB = Chord(240, c.nVoice, c.second, 1, 240);
        CBeam* pBeam = Beam({pA, pB});
        // The single-chord pass leaves beamed chords to their beam.
        ChooseStemDirections(Measure(), 5);
        EXPECT_EQ(0, pA->GetStemDirection());
        ChooseBeamStemDirections(Measure(), 5);
        EXPECT_EQ(c.nStem, pBeam->m_nStemDirection);
        EXPECT_EQ(c.nStem, pA->GetStemDirection());
        EXPECT_EQ(c.nStem, pB->GetStemDirection());
        Measure()->DeleteNotation();
    }
}

// The beam is laid out after the spacing, and a beamed stem then reaches the beam, which
// may stand as far out as the beam's most extreme stem: for the spacing (the sides left
// and right) a beamed stem already reaches that far, so that what stands beside the next
// chord (its accidental) keeps clear of it; above and below it stays the stem it is.
TEST_F(StemsTest, ABeamedStemReachesAsFarAsItsBeamForTheSpacing) {
    const auto reachOver = [](const CBlockRegion& side, int nTop, int nBottom) {
        int nReach = 0;
        for (const CBlockRegionSegment* t = side.GetFirst(); t != nullptr; t = t->m_pNext) {
            if (t->m_nLeft < nBottom && nTop < t->m_nRight) {
                nReach = std::max(nReach, t->m_nHeight);
            }
        }
        return nReach;
    };
    struct Case {
        const char* what;
        int nVoice;
        std::vector<int> low, high;
    };
    const Case cases[] = {
        {"stems up: the low chord's stem reaches the high chord's", 1, {13}, {-4}},
        {"stems down: the high chord's stem reaches the low chord's", 2, {-4}, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pA = Chord(0, c.nVoice, c.low, 1, 240);
        CChord* pB = Chord(240, c.nVoice, c.high, 1, 240);
        Beam({pA, pB});
        RunStemPasses();
        const bool bUp = pA->IsStemUp();
        ASSERT_EQ(c.nVoice == 1, bUp);
        const int nOwn = pA->GetStemEnd();
        const int nBeam = pB->GetStemEnd();
        ASSERT_TRUE(bUp ? nBeam < nOwn - 64 : nBeam > nOwn + 64);
        // The band between the chord's own stem end and the beam's far end.
        const int nTop = bUp ? nBeam : nOwn + 16;
        const int nBottom = bUp ? nOwn - 16 : nBeam;
        CBlockRegion left;
        CBlockRegion right;
        pA->GetDescendentsLeft(dc.get(), nullptr, &left, 0, 0);
        pA->GetDescendentsRight(dc.get(), nullptr, &right, 0, 0);
        EXPECT_GT(reachOver(bUp ? right : left, nTop, nBottom), 0);
        // Its extent above and below is its own.
        const RECT bounds = pA->GetDescendentsBounds(dc.get(), 0, 12);
        EXPECT_TRUE(bUp ? bounds.top > nBeam + 32 : bounds.bottom < nBeam - 32)
            << bounds.top << " " << bounds.bottom << " " << nBeam;
        Measure()->DeleteNotation();
    }
}

// Grace chords follow their group's setting; the engraving never writes its own choice
// into the group, so an automatic group stays automatic.
TEST_F(StemsTest, GraceStemsFollowTheGroupAndLeaveItsSettingAlone) {
    CEngraveGraceNoteGroup automatic;
    CEngraveGraceNoteGroup down;
    down.m_nStemDirection = kStemDown;
    automatic.m_end = CLocation(0, TIMEVALUE(480));
    struct Case {
        CEngraveGraceNoteGroup* pGroup;
        int nPrincipalVoice;
        int nStem;
    };
    const Case cases[] = {{&automatic, 0, 1}, {&automatic, 2, 2}, {&down, 0, 2}, {nullptr, 2, 1}};
    for (const Case& c : cases) {
        CChord* pA = Chord(0, 0, {9}, 1, 120);
        CChord* pB = Chord(120, 0, {8}, 1, 120);
        CChord* pSingle = Chord(240, 0, {-2}, 1, 120);
        for (CChord* p : {pA, pB, pSingle}) {
            p->m_nKind = CChord::kKindGraceBefore;
            p->m_pGraceGroup = c.pGroup;
        }
        Chord(480, c.nPrincipalVoice, {1});
        Beam({pA, pB});
        ChooseBeamStemDirections(Measure(), 5);
        ChooseStemDirections(Measure(), 5);
        ChooseGraceStemDirections(Measure());
        EXPECT_EQ(c.nStem, pA->GetStemDirection());
        EXPECT_EQ(c.nStem, pB->GetStemDirection());
        EXPECT_EQ(c.nStem, pSingle->GetStemDirection());
        Measure()->DeleteNotation();
    }
    EXPECT_EQ(kStemAutomatic, automatic.GetStemDirection());
    EXPECT_EQ(kStemDown, down.GetStemDirection());
}

TEST_F(StemsTest, HeadsInSecondsAlternateSides) {
    struct Case {
        std::vector<int> steps;
        int nVoice; // 1 stem up, 2 stem down
        const char* sides;
    };
    const Case cases[] = {
        {{3, 4, 5}, 1, "101"}, {{3, 4}, 2, "01"},     {{4, 5}, 1, "01"},
        {{2, 4, 6}, 1, "111"}, {{2, 4, 6}, 2, "000"}, {{2, 3, 4, 5}, 1, "1010"},
        {{1, 3, 4}, 2, "001"}, {{6}, 1, "1"},
    };
    for (const Case& c : cases) {
        CChord* pChord = Chord(0, c.nVoice, c.steps);
        RunStemPasses();
        EXPECT_EQ(c.sides, Sides(pChord));
        Measure()->DeleteNotation();
    }
}

TEST_F(StemsTest, HeadKindsByNoteValueTrackAndStaff) {
    struct Case {
        int v;
        bool bLetters, bDrum;
        int nStyle, nKind;
    };
    const Case cases[] = {
        {1, false, false, 0, 4},     {0, false, false, 0, 4},     {-1, false, false, 0, 3},
        {-2, false, false, 0, 2},    {-3, false, false, 0, 1},    {-1, true, false, 0, 229},
        {0, true, true, 220, 230},   {2, false, true, 226, 226},  {-1, false, true, 226, 225},
        {-3, false, true, 4, 1},     {-2, false, true, 4, 2},     {-1, false, true, 4, 3},
        {-1, false, true, 221, 220}, {-2, false, true, 228, 227},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.nKind, GetNoteHeadKind(c.v, c.bLetters, c.bDrum, c.nStyle))
            << c.v << " " << c.bLetters << c.bDrum << " " << c.nStyle;
    }
    CChord* pHalf = Chord(0, 0, {4}, -1);
    SetNoteHeadKinds(Measure());
    EXPECT_EQ(kHeadKindHalf, pHalf->m_nNoteHeadKind);
}

class VoiceCollisionTest : public StemsTest {
public:
    RECT HeadRect(CChord* pChord, bool bFirst) {
        CNoteHead* p = bFirst ? pChord->GetFirstNoteHead() : pChord->GetLastNoteHead();
        return p->GetLocalRect(dc.get(), TRUE);
    }
};

TEST_F(VoiceCollisionTest, UnisonsShareAHeadWhenTheValuesAllow) {
    struct Case {
        const char* what;
        int nSpan1, nSpan2, nValue1, nValue2;
        bool bShared;
        bool bVoice2Hidden;
    };
    const Case cases[] = {
        {"two quarters", 480, 480, 0, 0, true, true},
        {"quarter over eighth", 480, 240, 0, 1, true, true},
        {"eighth over quarter", 240, 480, 1, 0, true, false},
        {"quarter over half", 480, 960, 0, -1, false, false},
        {"half over quarter", 960, 480, -1, 0, false, false},
        {"dotted quarter over quarter", 720, 480, 0, 0, false, false},
        {"whole notes", 1920, 1920, -2, -2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* p1 = Chord(0, 1, {5}, c.nValue1, c.nSpan1);
        CChord* p2 = Chord(0, 2, {5}, c.nValue2, c.nSpan2);
        EXPECT_EQ(c.bShared, CanShareUnisonHead(p1, p2, track));
        RunStemPasses();
        ResolveVoiceCollisions(Measure(), dc.get());
        if (c.bShared) {
            EXPECT_EQ(0, p2->m_nNoteHeadX);
            EXPECT_EQ(c.bVoice2Hidden, p2->GetFirstNoteHead()->m_bHiddenHead != 0);
            EXPECT_EQ(!c.bVoice2Hidden, p1->GetFirstNoteHead()->m_bHiddenHead != 0);
        } else {
            // Voice 2 stands clear to the right of voice 1's head and stem.
            EXPECT_GT(HeadRect(p2, true).left, HeadRect(p1, false).right);
            EXPECT_EQ(0, p1->GetFirstNoteHead()->m_bHiddenHead +
                             p2->GetFirstNoteHead()->m_bHiddenHead);
        }
        Measure()->DeleteNotation();
    }
    // Two pitches on one step (a sharp against a natural) are no unison to share.
    CChord* p1 = Chord(0, 1, {5});
    auto* p2 = new CChord(Cell(0), 2);
    p2->SetTickOffset(480);
    (new CNoteHead(p2, 76))->m_nStaffStep = 5;
    EXPECT_FALSE(CanShareUnisonHead(p1, p2, track));
}

TEST_F(VoiceCollisionTest, SecondsMoveVoiceTwoRightAndCrossedVoicesLeft) {
    struct Case {
        std::vector<int> v1, v2;
        int nMove; // 1 right, -1 left, 0 stays
    };
    const Case cases[] = {
        {{4}, {5}, 1}, {{2, 6}, {7}, 1}, {{6}, {4}, -1}, {{2}, {8}, 0}, {{3}, {5}, 0}};
    for (const Case& c : cases) {
        CChord* p1 = Chord(0, 1, c.v1, 1, 240);
        CChord* p2 = Chord(0, 2, c.v2);
        RunStemPasses();
        ResolveVoiceCollisions(Measure(), dc.get());
        if (c.nMove > 0) {
            EXPECT_GT(HeadRect(p2, true).left, HeadRect(p1, false).right);
        } else if (c.nMove < 0) {
            EXPECT_LT(HeadRect(p2, true).right, HeadRect(p1, false).left);
        } else {
            EXPECT_EQ(0, p2->m_nNoteHeadX);
        }
        // The measurement leaves the note values as they were.
        EXPECT_EQ(1, p1->GetNoteValue());
        Measure()->DeleteNotation();
    }
}

} // namespace
