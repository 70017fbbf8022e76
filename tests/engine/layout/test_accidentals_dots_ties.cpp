// Accidentals, dots and ties beside the heads of a cell, on measures built by hand: the
// order of the accidentals and their columns, the dot column of each voice and the side
// of each dot, the direction of each tie; and the run's twelve passes reached by name.
#include "ChordPassFixture.h"

#include "engine/engrave/EnTie.h"
#include "engine/engrave/Ennote.h"
#include "engine/layout/Accidntl.h"
#include "engine/layout/DOTS.h"
#include "engine/layout/Layout.h"
#include "engine/layout/NOTEHD.h"
#include "engine/layout/Stems.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Trmsslic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

class BesideHeadsTest : public ChordPassFixture {
public:
    void Stems() {
        ChooseBeamStemDirections(Measure(), 5);
        ChooseStemDirections(Measure(), 5);
        SetNoteHeadSides(Measure());
    }
    static CChord* WithSharps(CChord* pChord) {
        for (CNoteHead* p : pChord->GetNoteHeads()) {
            p->m_nAccidental = kAccSharp;
        }
        return pChord;
    }
    // "position:order" of the chord's heads, top first.
    static std::string Order(const CChord* pChord) {
        std::string s;
        for (const CNoteHead* p : pChord->GetNoteHeads()) {
            s += (s.empty() ? "" : " ") + std::to_string(p->GetStaffPosition()) + ":" +
                 std::to_string(p->m_nAccidentalX);
        }
        return s;
    }
};

TEST_F(BesideHeadsTest, AccidentalsAreOrderedByPassThenFromTheTopByOctaves) {
    struct Case {
        const char* what;
        std::vector<int> steps;
        int nVoice; // 1 stem up, 2 stem down
        const char* order;
    };
    const Case cases[] = {
        // Top first, then the bottom, then the middle.
        {"triad with sharps", {2, 4, 6}, 1, "2:1 4:3 6:2"},
        {"octave apart", {1, 8}, 1, "1:1 8:2"},
        // The head right of the up stem first.
        {"second under an up stem", {4, 5}, 1, "4:1 5:2"},
        // The head left of the down stem last.
        {"second under a down stem", {4, 5}, 2, "4:1 5:2"},
        {"second in a low chord, stem down", {2, 6, 7}, 2, "2:1 6:2 7:3"},
        // From the top: a far one below, then its octave, then the far bottom.
        {"wide chord", {0, 2, 9, 11}, 1, "0:1 2:3 9:2 11:4"},
    };
    for (const Case& c : cases) {
        CChord* pChord = WithSharps(Chord(0, c.nVoice, c.steps));
        Stems();
        PlaceAccidentals(Measure());
        EXPECT_EQ(c.order, Order(pChord)) << c.what;
        Measure()->DeleteNotation();
    }
}

// An accidental clears what it overlaps and what stands below it, not what stands above.
TEST(StackedReachOfSegment, CountsOverlapsAndWhatFollows) {
    CBlockRegion heads(0, 78, 42);
    const CBlockRegion low(220, 298, 42);
    heads.UnionWith(&low);
    CBlockRegion placed = heads;
    const CBlockRegion first(-57, 135, 128);
    placed.UnionWith(&first);
    struct Case {
        int nFrom, nTo, nReach;
        const CBlockRegion* pProfile;
        int nExpected;
    };
    const CBlockRegion empty;
    const Case cases[] = {
        {-57, 135, 71, &heads, 113}, {163, 355, 71, &placed, 113}, {-100, -60, 71, &heads, 71},
        {300, 400, 71, &placed, 71}, {-57, 135, 71, &empty, 71},   {78, 220, 10, &heads, 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.nExpected, GetStackedReachOfSegment(c.nFrom, c.nTo, c.nReach, *c.pProfile))
            << c.nFrom << ".." << c.nTo;
    }
}

TEST_F(BesideHeadsTest, AccidentalColumnsStepLeftOnlyWhereTheyWouldCollide) {
    CChord* pTriad = WithSharps(Chord(0, 1, {2, 4, 6}));
    CChord* pOctave = WithSharps(Chord(480, 1, {1, 8}));
    CChord* pPlain = Chord(960, 1, {4});
    Stems();
    PlaceAccidentals(Measure());
    SetAccidentalOffsets(Measure(), dc.get());
    auto x = [](CChord* p, int i) {
        return p->GetNoteHeads()[static_cast<size_t>(i)]->m_nAccidentalX;
    };
    // Each further left than the one placed before it where they overlap.
    EXPECT_LT(x(pTriad, 0), 0);
    EXPECT_LT(x(pTriad, 2), x(pTriad, 0));
    EXPECT_LT(x(pTriad, 1), x(pTriad, 2));
    // An octave apart they share the column next to the heads.
    EXPECT_EQ(x(pOctave, 0), x(pOctave, 1));
    EXPECT_EQ(x(pTriad, 0), x(pOctave, 0));
    EXPECT_EQ(0, x(pPlain, 0));
    // The accidental closest to the heads keeps the gap from the head.
    const RECT head = pTriad->GetFirstNoteHead()->GetLocalRect(dc.get(), TRUE);
    RECT sharp;
    dc->GetGlyphRect(kGlyphSharp, FALSE, 2, 0, x(pTriad, 0), sharp);
    EXPECT_LE(sharp.right, head.left);
}

TEST_F(BesideHeadsTest, DotsStandInSpacesInOneColumnPerVoice) {
    // One voice: on a line the dot goes to the space above, unless the dot before took it.
    CChord* pChord = Chord(0, 0, {3, 4, 8});
    pChord->m_nDots = 1;
    Stems();
    PlaceDots(Measure(), dc.get());
    std::vector<int> y;
    std::vector<int> x;
    for (const CNoteHead* p : pChord->GetNoteHeads()) {
        y.push_back(p->m_nDotY);
        x.push_back(p->m_nDotX);
    }
    EXPECT_EQ((std::vector<int>{0, 32, -32}), y);
    EXPECT_EQ(x[0], x[1]);
    EXPECT_EQ(x[0], x[2]);
    EXPECT_GE(x[0], dc->Metrics().headWidthLog / 2);
    Measure()->DeleteNotation();

    // A cluster: the line's dot, pushed into the space below, is the dot the head in that
    // space has, drawn on the very same spot (not a smudge beside it), at every size.
    CChord* pCluster = Chord(0, 0, {3, 4, 5});
    pCluster->m_nDots = 1;
    Stems();
    PlaceDots(Measure(), dc.get());
    const CNoteHead* pLine = pCluster->GetNoteHeads()[1];
    const CNoteHead* pSpace = pCluster->GetNoteHeads()[2];
    ASSERT_EQ(32, pLine->m_nDotY);
    for (int nSize : {60, 90, 120, 144, 200}) {
        CDurevaDC sized(dc->GetDC(), nSize, 64, 0, 0, FALSE, FALSE);
        RECT line;
        RECT space;
        sized.GetDotsRect(1, pLine->GetStaffPosition(), TRUE, pLine->m_bLeftColumn, pLine->m_nDotX,
                          pLine->m_nDotY, line);
        sized.GetDotsRect(1, pSpace->GetStaffPosition(), TRUE, pSpace->m_bLeftColumn,
                          pSpace->m_nDotX, pSpace->m_nDotY, space);
        EXPECT_TRUE(EqualRect(&line, &space) != FALSE)
            << "size " << nSize << ": " << line.top << " against " << space.top;
    }
    Measure()->DeleteNotation();

    // Two voices in a second: voice 2 moves right; each voice's dots share the column its
    // own heads need, voice 2's clear of its moved head.
    CChord* pUpper = Chord(0, 1, {4});
    CChord* pLower = Chord(0, 2, {5});
    pUpper->m_nDots = 1;
    pLower->m_nDots = 1;
    Stems();
    ResolveVoiceCollisions(Measure(), dc.get());
    PlaceDots(Measure(), dc.get());
    const CNoteHead* pHigh = pUpper->GetFirstNoteHead();
    const CNoteHead* pLow = pLower->GetFirstNoteHead();
    EXPECT_EQ(-32, pHigh->m_nDotY);
    EXPECT_EQ(0, pLow->m_nDotY);
    EXPECT_GE(pLow->m_nDotX, pHigh->m_nDotX);
    const RECT lowHead = pLow->GetLocalRect(dc.get(), TRUE);
    EXPECT_GE(pLow->m_nDotX, lowHead.right);
    EXPECT_GT(pLow->m_nDotX, pUpper->GetFirstNoteHead()->GetLocalRect(dc.get(), TRUE).right);
}

class TieTest : public BesideHeadsTest {
public:
    // Ties from the chord's heads (indices) to a chord of the same steps after it.
    CChord* TieOver(CChord* pFrom, std::vector<int> tied, int nToVoice, int nToStem) {
        std::vector<int> steps;
        for (const CNoteHead* p : pFrom->GetNoteHeads()) {
            steps.push_back(p->GetStaffPosition());
        }
        CChord* pTo = Chord(480, nToVoice, steps);
        Stems();
        pTo->m_nStemDirection = nToStem;
        for (int i : tied) {
            new CTie(pFrom->GetNoteHeads()[static_cast<size_t>(i)],
                     pTo->GetNoteHeads()[static_cast<size_t>(i)]);
        }
        return pTo;
    }
    // "u" or "d" for each head's outgoing tie, "-" for none, top first.
    static std::string Directions(const CChord* pChord) {
        std::string s;
        for (const CNoteHead* p : pChord->GetNoteHeads()) {
            const CTie* pTie = p->GetOutgoingTie();
            s += pTie == nullptr ? '-' : pTie->GetHeight() < 0 ? 'u' : 'd';
        }
        return s;
    }
};

TEST_F(TieTest, TieDirectionsFollowTheCellsHeadsAndStems) {
    struct Case {
        const char* what;
        std::vector<int> steps;
        int nVoice; // 0 by the reaches, 1 stem up, 2 stem down
        std::vector<int> tied;
        int nToStem;
        const char* directions;
    };
    const Case cases[] = {
        {"single head, stem up", {7}, 0, {0}, 1, "d"},
        {"single head, stem down", {2}, 0, {0}, 2, "u"},
        {"stems differ, low head", {7}, 0, {0}, 2, "d"},
        {"stems differ, high head", {3}, 0, {0}, 1, "u"},
        {"tied chord", {2, 4, 7}, 0, {0, 1, 2}, 1, "uud"},
        {"tied chord, middle low", {4, 6, 8}, 0, {0, 1, 2}, 1, "udd"},
        {"only the top of a chord", {2, 4, 7}, 0, {0}, 1, "u--"},
        {"only the bottom of a chord", {2, 4, 7}, 0, {2}, 1, "--d"},
        {"only the middle, stems up", {6, 8, 10}, 0, {1}, 1, "-d-"},
        {"a second under an up stem", {4, 5}, 0, {0, 1}, 1, "ud"},
        {"voice 1", {8}, 1, {0}, 1, "u"},
        {"voice 2", {0}, 2, {0}, 2, "d"},
    };
    for (const Case& c : cases) {
        CChord* pFrom = Chord(0, c.nVoice, c.steps);
        TieOver(pFrom, c.tied, c.nVoice, c.nToStem);
        PlaceTies(Measure(), conductor, dc.get());
        EXPECT_EQ(c.directions, Directions(pFrom)) << c.what;
        Measure()->DeleteNotation();
    }
}

// A direction the user stored for a tie wins; after a tie went down the later ones follow
// it unless the user asked for up.
TEST_F(TieTest, TheUsersDirectionWinsAndLaterTiesFollowADownTie) {
    CTrackMeasureSlice* pSlice = TM(0)->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, true);
    std::vector<CEngraveNote*> notes;
    for (const int nStep : {2, 4, 7}) {
        notes.push_back(pSlice->AddNewNote(nullptr, CLocation(0, TIMEVALUE(480)), 0, 80 - nStep, 0,
                                           90, 480, 64));
    }
    CEngraveTie* pRecord = CEngraveTie::FindOrCreate(pSlice, nullptr, true);
    auto direct = [&](const std::vector<int>& heads, bool bUp) {
        for (const int i : heads) {
            pRecord->SetArcDirection(nullptr, notes[static_cast<size_t>(i)]->GetPitch(), bUp);
        }
    };
    struct Case {
        std::vector<int> up, down; // heads (indices) whose pitch the user directed
        const char* directions;
    };
    const Case cases[] = {{{}, {}, "uud"}, {{}, {0}, "ddd"}, {{1}, {0}, "dud"}, {{2}, {}, "uuu"}};
    for (const Case& c : cases) {
        auto* pChord = new CChord(Cell(0), 0);
        pChord->m_nKind = CChord::kKindOrdinary;
        pChord->SetTickOffset(480);
        for (CEngraveNote* pNote : notes) {
            new CNoteHead(pChord, 80 - pNote->GetPitch(), pNote->GetPitch(), pNote);
        }
        TieOver(pChord, {0, 1, 2}, 0, 1);
        direct(c.up, true);
        direct(c.down, false);
        PlaceTies(Measure(), conductor, dc.get());
        EXPECT_EQ(c.directions, Directions(pChord));
        for (CEngraveNote* pNote : notes) {
            pRecord->ClearArcDirection(nullptr, pNote->GetPitch(), false);
        }
        Measure()->DeleteNotation();
    }
}

// The run calls the twelve passes of a staff measure by name, in its order, through the
// default passes.
TEST_F(TieTest, TheRunsMeasurePassesReachEveryPass) {
    CChord* pChord = WithSharps(Chord(0, 0, {6, 7}, 0, 720));
    pChord->m_nDots = 1;
    CChord* pTo = TieOver(pChord, {0, 1}, 0, 1);
    CRest* pRest = Rest(960, 0, 0, 480);
    pChord->m_nStemDirection = 0;
    CEngravingPasses passes;
    for (MeasurePass pass : kMeasurePassOrder) {
        passes.RunMeasurePass(pass, Measure(), track, dc.get());
    }
    EXPECT_EQ(kStemUp, pChord->GetStemDirection());
    EXPECT_EQ(kStemUp, pTo->GetStemDirection());
    EXPECT_EQ(StaffStepsToUnits(4 - GetUpStemReach(pChord)), pChord->m_nStemEndY);
    EXPECT_EQ("01", std::to_string(pChord->GetNoteHeads()[0]->m_bLeftColumn) +
                        std::to_string(pChord->GetNoteHeads()[1]->m_bLeftColumn));
    EXPECT_LT(pChord->GetNoteHeads()[0]->m_nAccidentalX, 0);
    EXPECT_GT(pChord->GetNoteHeads()[1]->m_nDotX, 0);
    EXPECT_EQ("ud", Directions(pChord));
    EXPECT_EQ(3, pRest->m_nStaffPosition);
    EXPECT_NE(0, pRest->m_nStemEndY);
}

} // namespace
