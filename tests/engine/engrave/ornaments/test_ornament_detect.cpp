// The ornament passes of transcription: trills and tremolos found among ordinary notes,
// runs too short or broken by a long note left alone, and ornaments removed again.
#include "tests/engine/engrave/OrnamentFixture.h"

namespace QV::test {
namespace {

class OrnamentDetectTest : public OrnamentFixture {
public:
    // nCount notes of nLength ticks from the place, cycling through the pitches.
    void Run(int nMeasure, int nTicks, int nCount, int nLength, std::vector<int> pitches) {
        const int nStart = conductor->GetAbsoluteTicks(CLocation(nMeasure, nTicks));
        for (int i = 0; i < nCount; ++i) {
            CLocation at;
            conductor->TicksToLocation(nStart + i * nLength, at);
            Add(at.m_nMeasure, at.m_offset.GetTicks(), pitches[i % pitches.size()], nLength);
        }
    }

    void Detect(BOOL bTrills, BOOL bTremolos) {
        CLocation end;
        track->GetEndLocation(end);
        track->DetectTrillsAndTremolos(Undo(), CLocation(0, 0), end, bTrills, bTremolos);
    }
};

TEST_F(OrnamentDetectTest, TrillsAndTremolosAmongOrdinaryNotesBecomeOrnaments) {
    Run(0, 0, 16, 120, {72, 74});  // a trill over the whole measure
    Run(1, 0, 8, 120, {67});       // a repeated tremolo over two beats
    Run(1, 960, 2, 480, {60, 62}); // ordinary quarters
    Run(2, 0, 8, 120, {72, 76});   // a tremolo between two notes
    Run(2, 960, 7, 120, {65});     // seven notes only
    const std::string before = Played(0, 3);
    ExpectExactUndo([&] { Detect(TRUE, TRUE); }, "detect", true);
    EXPECT_EQ("3@0:0-1:0 10@1:0-1:960 11@2:0-2:960", Ornaments());
    // The notes stay as they were played: C major has D as C's upper neighbour.
    EXPECT_EQ(before, Played(0, 3));
}

TEST_F(OrnamentDetectTest, WhatEachOptionLays) {
    struct Case {
        const char* name;
        std::vector<int> pitches;
        BOOL bTrills;
        BOOL bTremolos;
        const char* ornaments;
    } cases[] = {
        {"alternating seconds, trills", {72, 74}, TRUE, FALSE, "3@0:0-0:960"},
        {"alternating seconds, tremolos only", {72, 74}, FALSE, TRUE, ""},
        {"alternating thirds, tremolos", {72, 76}, TRUE, TRUE, "11@0:0-0:960"},
        {"alternating thirds, trills only", {72, 76}, TRUE, FALSE, ""},
        {"repeated notes, tremolos", {67}, TRUE, TRUE, "10@0:0-0:960"},
        {"repeated notes, trills only", {67}, TRUE, FALSE, "3@0:0-0:960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Scratch : OrnamentDetectTest {
            void TestBody() override {}
        } t;
        t.Run(0, 0, 8, 120, c.pitches);
        t.ExpectExactUndo([&] { t.Detect(c.bTrills, c.bTremolos); }, c.name);
        EXPECT_EQ(c.ornaments, t.Ornaments());
    }
}

TEST_F(OrnamentDetectTest, ShortAndBrokenRunsStayPlainNotes) {
    // Seven sixteenths; then four, an eighth note and four more.
    Run(0, 0, 7, 120, {72, 74});
    Run(1, 0, 4, 120, {67});
    Add(1, 480, 67, 240);
    Run(1, 720, 4, 120, {67});
    // A run that starts off the beat cannot start at all.
    Run(2, 120, 8, 120, {72, 74});
    ExpectExactUndo([&] { Detect(TRUE, TRUE); }, "detect");
    EXPECT_EQ("", Ornaments());
}

TEST_F(OrnamentDetectTest, ATripletTailIsLeftOutOfTheRun) {
    // Eight sixteenths, then two triplet sixteenths that end off the 128th grid.
    Run(0, 0, 8, 120, {72, 74});
    Note(0, 960, 72, 80);
    Note(0, 1040, 74, 80);
    Measure(0)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(960), TIMEVALUE(1200), false, false);
    ExpectExactUndo([&] { Detect(TRUE, FALSE); }, "detect", true);
    EXPECT_EQ("3@0:0-0:960", Ornaments());
}

TEST_F(OrnamentDetectTest, ADrumTrackGetsNoTrills) {
    track->SetPercussionOptions(nullptr, true, track->GetStaffType(), false, 60);
    Run(0, 0, 8, 120, {72, 74});
    Run(1, 0, 8, 120, {40});
    ExpectExactUndo([&] { Detect(TRUE, TRUE); }, "detect", true);
    EXPECT_EQ("10@1:0-1:960", Ornaments());
}

TEST_F(OrnamentDetectTest, ARunIsSeenMeasureByMeasure) {
    // Twelve sixteenths from beat 3 of the first measure: eight before the barline make a
    // trill, the four after it do not.
    Run(0, 960, 12, 120, {72, 74});
    ExpectExactUndo([&] { Detect(TRUE, FALSE); }, "detect", true);
    EXPECT_EQ("3@0:960-1:0", Ornaments());
}

TEST_F(OrnamentDetectTest, RemovingOrnamentsKeepsTheirNotes) {
    Run(0, 0, 16, 120, {72, 74});
    Run(1, 0, 8, 120, {67});
    Detect(TRUE, TRUE);
    ASSERT_EQ("3@0:0-1:0 10@1:0-1:960", Ornaments());
    const std::string notes = Played(0, 1);
    int nLowest = 0;
    int nHighest = 0;
    EXPECT_TRUE(track->GetOrnamentPitchRange(CLocation(0, 0), CLocation(2, 0), nLowest, nHighest));
    EXPECT_EQ(67, nLowest);
    EXPECT_EQ(74, nHighest);
    ExpectExactUndo(
        [&] {
            track->RemoveOrnamentsInRange(Undo(), CLocation(0, 0), CLocation(2, 0), FALSE, FALSE,
                                          FALSE);
        },
        "remove", true);
    EXPECT_EQ("", Ornaments());
    EXPECT_EQ(notes, Played(0, 1));
    EXPECT_FALSE(track->GetOrnamentPitchRange(CLocation(0, 0), CLocation(2, 0), nLowest, nHighest));
}

TEST_F(OrnamentDetectTest, ValidationDropsAnOrnamentThatLostItsPrincipal) {
    Run(0, 0, 8, 120, {72, 74});
    Detect(TRUE, FALSE);
    ASSERT_EQ("3@0:0-0:960", Ornaments());
    ExpectExactUndo(
        [&] {
            Slice(0, 0)->GetFirstNote()->DeleteNote(Undo());
            track->RemoveOrnamentsInRange(Undo(), CLocation(0, 0), CLocation(1, 0), TRUE, FALSE,
                                          FALSE);
        },
        "validate", true);
    EXPECT_EQ("", Ornaments());
    const std::string played = Played();
    EXPECT_EQ(7, std::count(played.begin(), played.end(), ' ') + 1);
}

} // namespace
} // namespace QV::test
