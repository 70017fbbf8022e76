// Populating staff measures through the song's engraving run: chords, note heads, ties,
// rests and time signatures from the track measures, with the chord spans and grace
// offsets set afterwards.
#include "SimpleSongFixture.h"

#include "engine/layout/CHORDDUR.h"

#include <gtest/gtest.h>

using namespace QV;
using namespace QV::test;

namespace {

class PopulateTest : public SimpleSongFixture {};

TEST_F(PopulateTest, TheSimpleSongBecomesChordsRestsAndMeters) {
    WriteSong();
    ASSERT_TRUE(Engrave());
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        ASSERT_NE(nullptr, StaffMeasure(m));
    }
    EXPECT_EQ("meter 4/4 | 0: v0 67 k1 span 480 | 480: v0 69 k1 span 480 | "
              "960: v0 71 k1 span 240 | 1200: v0 72 k1 span 240 | 1440: v0 74 k1 span 480",
              Describe(StaffMeasure(0)));
    EXPECT_EQ("0: v0 whole rest span 1920", Describe(StaffMeasure(1)));
    EXPECT_EQ("0: v1 74 k1 span 960 v2 67 k1 span 480 | 480: v2 rest span 480 | "
              "960: v1 72 k1 span 480 v2 66 k1 span 960 | 1440: v1 71 k1 span 480",
              Describe(StaffMeasure(2)));
    EXPECT_EQ("0: v0 67 k1 span 240 | 240: v0 69 k1 span 240 | 480: v0 rest span 480 | "
              "960: v0 71 k1 span 960",
              Describe(StaffMeasure(3)));
    // Only columns with notes are marked populated.
    EXPECT_TRUE(score->FindVerticalMeasure(0)->m_bRunFlag);
    EXPECT_FALSE(score->FindVerticalMeasure(1)->m_bRunFlag);
    // The spelling pass ran: the F-sharp is on the first space in G major without accidental.
    const CNoteHead* pFSharp =
        StaffMeasure(2)
            ->GetOrCreateChord(TIMEVALUE(960), 2, false, -1, nullptr, nullptr, false, false)
            ->GetFirstNoteHead();
    EXPECT_EQ(7, pFSharp->m_nStaffStep);
}

TEST_F(PopulateTest, ANoteAcrossTheBarlineIsTied) {
    Note(0, 1440, 67, 960);
    ASSERT_TRUE(Engrave());
    // The silences are written as a half and a quarter rest on their beats.
    EXPECT_EQ("meter 4/4 | 0: v0 rest span 960 | 960: v0 rest span 480 | 1440: v0 67 k1 span 480",
              Describe(StaffMeasure(0)));
    EXPECT_EQ("0: v0 67~ k1 span 480 | 480: v0 rest span 480 | 960: v0 rest span 960",
              Describe(StaffMeasure(1)));
    ASSERT_EQ(1u, StaffMeasure(0)->GetTies().size());
    const CTie* pTie = StaffMeasure(0)->GetTies().front();
    EXPECT_EQ(StaffMeasure(1)
                  ->GetOrCreateChord(TIMEVALUE(0), 0, false, -1, nullptr, nullptr, false, false)
                  ->GetFirstNoteHead(),
              pTie->GetToNoteHead());
}

TEST_F(PopulateTest, TwoVoicesFromMidMeasureFillBothVoicesAtTheNoteEnd) {
    // A voice-0 half note, then a two-voice region from beat 3 where only the upper voice
    // plays, from beat 4.
    Note(0, 0, 67, 960);
    TM(0)->SetVoiceRegion(nullptr, TIMEVALUE(960), TIMEVALUE(1920), false, 60, false, false, 0,
                          true, true);
    Note(0, 1440, 74, 480, 1);
    ASSERT_TRUE(Engrave());
    EXPECT_EQ("meter 4/4 | 0: v0 67 k1 span 960 | 960: v1 rest span 480 v2 rest span 960 | "
              "1440: v1 74 k1 span 480",
              Describe(StaffMeasure(0)));
}

TEST_F(PopulateTest, RestsWhereASliceVoiceAsksAndAtATupletsEnd) {
    // Measure 1: the slice voice at beat 3 asks for a rest: no whole-measure rest then.
    TM(1)->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, false)->SetRestMark(0, 1);
    // Measure 2: a triplet over beats 1 and 2 whose second third is silent; the silence
    // is written again where the triplet ends.
    TM(2)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(960), true, false);
    Note(2, 0, 67, 320);
    Note(2, 1440, 69, 480);
    ASSERT_TRUE(Engrave());
    EXPECT_EQ("0: v0 rest span 960 | 960: v0 rest span 960", Describe(StaffMeasure(1)));
    EXPECT_EQ("0: v0 67 k1 span 320 | 320: v0 rest span 640 | 960: v0 rest span 480 | "
              "1440: v0 69 k1 span 480",
              Describe(StaffMeasure(2)));
}

TEST_F(PopulateTest, TimeSignaturesShowWhereTheMeterChangesOrIsAsked) {
    conductor->GetConductorMeasure(2)->SetMeter(nullptr, k3over4, k3over4);
    conductor->GetConductorMeasure(1)->SetMeterOption(nullptr, 1);
    conductor->GetConductorMeasure(3)->SetMeterOption(nullptr, 2);
    ASSERT_TRUE(Engrave());
    EXPECT_EQ("meter 4/4 | 0: v0 whole rest span 1920", Describe(StaffMeasure(0)));
    // Display value 1 shows the unchanged meter; a change shows itself.
    EXPECT_EQ("meter 4/4 | 0: v0 whole rest span 1920", Describe(StaffMeasure(1)));
    EXPECT_EQ("meter 3/4 | 0: v0 whole rest span 1440", Describe(StaffMeasure(2)));
    // Display value 2: no time signature and no whole-measure rest.
    EXPECT_EQ("0: v0 rest span 1920", Describe(StaffMeasure(3)));
}

// Without song changes the song keeps its bytes: an empty slice stays, and an empty
// measure in two voices gets its whole-measure rest without becoming one voice.
TEST_F(PopulateTest, WithoutSongChangesTheSongStaysAsItIs) {
    TM(1)->FindOrCreateSlice(TIMEVALUE(480), nullptr, true, false);
    TM(2)->GetFirstZone()->SplitIntoTwoVoices(nullptr, false);
    const Bytes before = Current();
    int nRelayout = -1;
    ASSERT_TRUE(EngraveSong(nullptr, TRUE, score.get(), song.get(), conductor, nullptr, nullptr,
                            &nRelayout, 0, 3, nullptr));
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_NE(nullptr, TM(1)->FindOrCreateSlice(TIMEVALUE(480), nullptr, false, false));
    EXPECT_EQ("0: v0 whole rest span 1920", Describe(StaffMeasure(2)));
    TM(1)->SetNeedsEngraving(true, false);
    ASSERT_TRUE(Engrave());
    EXPECT_EQ(nullptr, TM(1)->FindOrCreateSlice(TIMEVALUE(480), nullptr, false, false));
}

TEST_F(PopulateTest, EngravingAnEditIsUndoneToTheSameBytes) {
    WriteSong();
    ASSERT_TRUE(Engrave());
    ExpectUndoable("a note added and engraved", [&] {
        CUndoManager* pUndo = Undo();
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(1, 480));
        CLocation release;
        conductor->TicksToLocation(nAttack + 480, release);
        TM(1)
            ->FindOrCreateSlice(TIMEVALUE(480), pUndo, true, false)
            ->AddNewNote(pUndo, release, 0, 69, nAttack, 100, nAttack + 480, 64);
        int nRelayout = -1;
        ASSERT_TRUE(EngraveSong(pUndo, FALSE, score.get(), song.get(), conductor, nullptr, nullptr,
                                &nRelayout, 0, 3, nullptr));
        EXPECT_EQ("0: v0 rest span 480 | 480: v0 69 k1 span 480 | 960: v0 rest span 960",
                  Describe(StaffMeasure(1)));
    });
}

// Chord spans by voice, on chords made by hand: a voice-0 chord ends both voices of the
// region before it; the last chord runs to the measure's end.
TEST_F(PopulateTest, SpansRunToTheNextChordOfTheVoiceOrTheMeasureEnd) {
    ASSERT_TRUE(Engrave());
    CMeasure* pMeasure = StaffMeasure(2);
    CSystem* pSystem = pMeasure->GetSystem();
    pMeasure->DeleteNotation();
    auto chord = [&](int nTicks, int nVoice) {
        return pMeasure->GetOrCreateChord(TIMEVALUE(nTicks), nVoice, false, -1, pSystem, nullptr,
                                          true, false);
    };
    CChord* pUpper = chord(0, 1);
    CChord* pLower = chord(480, 2);
    CChord* pBoth = chord(960, 0);
    CChord* pLast = chord(1440, 0);
    SetChordSpans(pMeasure, conductor, 2, nullptr);
    EXPECT_EQ(960, pUpper->GetSpan());
    EXPECT_EQ(480, pLower->GetSpan());
    EXPECT_EQ(480, pBoth->GetSpan());
    EXPECT_EQ(480, pLast->GetSpan());
    EXPECT_TRUE(FailsIn([&] { SetChordSpans(pMeasure, conductor, 3, nullptr); }, "CHORDDUR"));

    // In 3/4 the last chord at tick 960 gets 480.
    conductor->GetConductorMeasure(2)->SetMeter(nullptr, k3over4, k3over4);
    TM(2)->SetNeedsEngraving(true, false);
    ASSERT_TRUE(Engrave());
    pMeasure = StaffMeasure(2);
    pMeasure->DeleteNotation();
    CChord* p960 = chord(960, 0);
    SetChordSpans(pMeasure, conductor, 2, nullptr);
    EXPECT_EQ(480, p960->GetSpan());
}

// Grace chords before a principal shift it by their length; after it they lengthen its
// grace ticks after, in one voice and in two.
TEST_F(PopulateTest, GraceOffsetsFollowTheGraceChordsAroundAPrincipal) {
    ASSERT_TRUE(Engrave());
    CMeasure* pMeasure = StaffMeasure(2);
    CSystem* pSystem = pMeasure->GetSystem();
    pMeasure->DeleteNotation();
    auto chord = [&](int nTicks, int nVoice, int nKind, int nSpan) {
        CChord* p = pMeasure->GetOrCreateChord(TIMEVALUE(nTicks), nVoice, false, -1, pSystem,
                                               nullptr, true, false);
        p->m_nKind = nKind;
        p->m_nSpan = nSpan;
        return p;
    };
    chord(0, 0, CChord::kKindGraceBefore, 60);
    chord(60, 0, CChord::kKindGraceBefore, 60);
    CChord* pPrincipal = chord(120, 0, CChord::kKindAfterGrace, 360);
    chord(480, 0, CChord::kKindGraceAfter, 30);
    CChord* pUpper = chord(960, 1, CChord::kKindOrdinary, 480);
    chord(1200, 2, CChord::kKindGraceBefore, 40);
    CChord* pLower = chord(1240, 2, CChord::kKindAfterGrace, 200);
    chord(1440, 1, CChord::kKindGraceAfter, 50);
    SetGraceOffsets(pMeasure);
    EXPECT_EQ(-120, pPrincipal->m_nGraceShift);
    EXPECT_EQ(30, pPrincipal->m_nGraceTicksAfter);
    EXPECT_EQ(-40, pLower->m_nGraceShift);
    EXPECT_EQ(50, pUpper->m_nGraceTicksAfter);
    EXPECT_EQ(0, pLower->m_nGraceTicksAfter);
}

} // namespace
