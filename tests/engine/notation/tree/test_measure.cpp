// The staff measure: pitches of staff steps across clefs and keys, cells in rows, x of a
// time and tick of an x, the nearest slice, the start-of-measure clef and key rules with
// collapsed runs, the pitch lookup with earlier accidentals, and the spread of the need
// for engraving.
#include "tests/engine/notation/StaffMeasureFixture.h"
#include "tests/engine/notation/TreeFixture.h"

#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

TEST(PitchOfStaffPositionTest, ClefsKeysAndStepsAboveAndBelow) {
    struct Case {
        int nClef, nCount, nKind, nStep, nPitch, nAccidental;
    };
    const Case cases[] = {
        {CLEF_TREBLE, 0, ACC_NONE, 0, 77, ACC_NONE},   // top line F
        {CLEF_TREBLE, 0, ACC_NONE, 7, 65, ACC_NONE},   // an octave down
        {CLEF_TREBLE, 0, ACC_NONE, 8, 64, ACC_NONE},   // bottom line E
        {CLEF_TREBLE, 0, ACC_NONE, 10, 60, ACC_NONE},  // middle C, first ledger line below
        {CLEF_TREBLE, 0, ACC_NONE, -1, 79, ACC_NONE},  // the space above the staff
        {CLEF_TREBLE, 0, ACC_NONE, -2, 81, ACC_NONE},  // first ledger line above
        {CLEF_TREBLE, 0, ACC_NONE, -8, 91, ACC_NONE},  // above that, past a whole octave
        {CLEF_TREBLE, 2, ACC_SHARP, 0, 78, ACC_SHARP}, // F sharp
        {CLEF_TREBLE, 2, ACC_SHARP, 3, 73, ACC_SHARP}, // C sharp
        {CLEF_TREBLE, 2, ACC_SHARP, -7, 90, ACC_SHARP},
        {CLEF_TREBLE, 2, ACC_SHARP, 1, 76, ACC_NONE},
        {CLEF_TREBLE, 1, ACC_FLAT, 4, 70, ACC_FLAT}, // B flat
        {CLEF_TREBLE, 1, ACC_FLAT, 1, 76, ACC_NONE},
        {CLEF_TREBLE_8VA, 0, ACC_NONE, 0, 89, ACC_NONE},
        {CLEF_TREBLE_8VB, 0, ACC_NONE, 8, 52, ACC_NONE},
        {CLEF_BASS, 0, ACC_NONE, 0, 57, ACC_NONE},   // top line A
        {CLEF_BASS, 0, ACC_NONE, 8, 43, ACC_NONE},   // bottom line G
        {CLEF_BASS, 0, ACC_NONE, -2, 60, ACC_NONE},  // middle C above the staff
        {CLEF_BASS, 3, ACC_FLAT, 6, 46, ACC_FLAT},   // B flat
        {CLEF_BASS, 3, ACC_FLAT, 3, 51, ACC_FLAT},   // E flat
        {CLEF_BASS, 3, ACC_FLAT, 0, 56, ACC_FLAT},   // A flat
        {CLEF_BASS, 2, ACC_SHARP, 2, 54, ACC_SHARP}, // F sharp on the fourth line
        {CLEF_TENOR, 0, ACC_NONE, 2, 60, ACC_NONE},
        {CLEF_TENOR, 0, ACC_NONE, -3, 69, ACC_NONE},
        {CLEF_TENOR, 1, ACC_SHARP, 6, 54, ACC_SHARP},
        {CLEF_ALTO, 0, ACC_NONE, 4, 60, ACC_NONE}, // middle line C
        {CLEF_ALTO, 1, ACC_SHARP, 1, 66, ACC_SHARP},
        {CLEF_ALTO, 1, ACC_FLAT, 5, 58, ACC_FLAT},
        {CLEF_PERCUSSION, 3, ACC_SHARP, 5, 60, ACC_NONE},
        {CLEF_NONE, 0, ACC_NONE, -9, 60, ACC_NONE},
        {CLEF_TREBLE, 0, ACC_NONE, -60, 127, ACC_NONE}, // clamped
        {CLEF_TREBLE, 0, ACC_NONE, 80, 0, ACC_NONE},
    };
    for (const Case& c : cases) {
        int nAccidental = 0;
        EXPECT_EQ(c.nPitch, PitchOfStaffPosition(c.nClef, c.nCount, c.nKind, c.nStep, &nAccidental))
            << "clef " << c.nClef << " key " << c.nCount << "/" << c.nKind << " step " << c.nStep;
        EXPECT_EQ(c.nAccidental, nAccidental) << "clef " << c.nClef << " step " << c.nStep;
    }
    EXPECT_THROW(PitchOfStaffPosition(123, 0, ACC_NONE, 0, nullptr), CNotationException);
}

// A cell of a row chosen by the test.
class CRowCell : public CCell {
public:
    CRowCell(CSystem* pSystem, CMeasure* pMeasure, const TIMEVALUE& time, int nRow)
        : CCell(pSystem, pMeasure->GetMeasureNumber(), time, pMeasure), m_nRow(nRow) {
        JoinRow();
    }
    int GetRow() const override { return m_nRow; }
    int m_nRow;
};

using MeasureTest = MeasureFixture;

TEST_F(MeasureTest, CellsByRowTimeAndClass) {
    CSystem* pSystem = AddSystem(0, 2, 0);
    CMeasure* pMeasure = pSystem->GetStaff(0)->GetMeasure(0);
    auto* pDynamic = new CRowCell(pSystem, pMeasure, TIMEVALUE(0), 0);
    auto* pLyricA = new CRowCell(pSystem, pMeasure, TIMEVALUE(480), 13);
    auto* pLyricB = new CRowCell(pSystem, pMeasure, TIMEVALUE(480), 13);
    auto* pLyric0 = new CRowCell(pSystem, pMeasure, TIMEVALUE(0), 13);
    auto* pClef = new CClef(0, TIMEVALUE(480), pSystem, pMeasure, CLEF_BASS);
    AddChord(pSystem, pMeasure, 480, {{60, 10}});

    // The later of two cells of one time comes first; times keep their order.
    EXPECT_EQ(pLyric0, pMeasure->GetFirstCell(13));
    EXPECT_EQ(pLyricB, pLyric0->m_pNextInRow);
    EXPECT_EQ(pLyricA, pLyricB->m_pNextInRow);
    EXPECT_EQ(pLyricB, pMeasure->FindCellAtTime(13, TIMEVALUE(480), RUNTIME_CLASS(CCell)));
    // Row 1 searches the rows below row 0, never row 0 itself.
    EXPECT_EQ(pLyric0, pMeasure->FindCellAtTime(1, TIMEVALUE(0), RUNTIME_CLASS(CCell)));
    EXPECT_EQ(pDynamic, pMeasure->FindCellAtTime(0, TIMEVALUE(0), RUNTIME_CLASS(CCell)));
    EXPECT_EQ(nullptr, pMeasure->FindCellAtTime(1, TIMEVALUE(960), RUNTIME_CLASS(CCell)));
    // The clef change sorts before the chord of its time and is found at its own time.
    CCell* pFirstAt480 = pMeasure->GetFirstCell(10);
    EXPECT_EQ(pClef, pFirstAt480);
    EXPECT_TRUE(pFirstAt480->m_pNextInRow->IsChordCell());
    EXPECT_EQ(nullptr, pMeasure->FindCellAtTime(10, TIMEVALUE(480), RUNTIME_CLASS(CClef)));
    EXPECT_EQ(pClef, pMeasure->FindRowTenCellAt(480, 1920));
    EXPECT_EQ(nullptr, pMeasure->FindStartClef());
    EXPECT_TRUE(pMeasure->HasLyrics());
    EXPECT_TRUE(pMeasure->HasNoteChords());
    EXPECT_FALSE(pSystem->GetStaff(0)->GetMeasure(1)->HasNoteChords());

    pMeasure->RemoveCell(pLyricB);
    EXPECT_EQ(pLyricA, pLyric0->m_pNextInRow);
    EXPECT_THROW(pMeasure->RemoveCell(pLyricB), CNotationException);
    pLyricB->ForgetMeasure();
}

// Measure 0: start barline, a clef slice (x 20, right edge 80), notes at 0 (x 200) and
// 960 (x 400), the end at 640. Measure 1: a key signature slice (right edge 100) and a
// note at 960 (x 340). Measure 2: slices out of order in x.
class MeasureXTest : public MeasureFixture {
public:
    MeasureXTest() {
        system = AddSystem(0, 3, 100);
        Slice(system, 0, g_tvMeasureStart, 0);
        Slice(system, 0, TIMEVALUE(TIMEVALUE::kStartSentinel, 20, 0, false), 20, 60);
        Slice(system, 0, TIMEVALUE(0), 200);
        Slice(system, 0, TIMEVALUE(960), 400);
        Slice(system, 0, g_tvMeasureEnd, 640);
        Slice(system, 1, TIMEVALUE(TIMEVALUE::kStartSentinel, 30, 0, false), 0, 100);
        Slice(system, 1, TIMEVALUE(960), 340);
        Slice(system, 1, g_tvMeasureEnd, 640);
        Slice(system, 2, TIMEVALUE(0), 300);
        Slice(system, 2, TIMEVALUE(960), 200);
        Slice(system, 2, g_tvMeasureEnd, 640);
    }
    CMeasure* M(int m) { return system->GetStaff(0)->GetMeasure(m); }
    RecordingContext rc;
    CSystem* system = nullptr;
};

TEST_F(MeasureXTest, XOfTime) {
    struct Case {
        int m;
        TIMEVALUE time;
        int x;
    };
    const Case cases[] = {
        {0, TIMEVALUE(0), 200},   // a slice's own x
        {0, TIMEVALUE(-5), 200},  // a negative time counts as 0
        {0, TIMEVALUE(480), 300}, // halfway between two notes
        {0, TIMEVALUE(960), 400},
        {0, TIMEVALUE(1440), 520}, // towards the end at the meter's length
        {0, g_tvMeasureEnd, 640},
        {1, TIMEVALUE(0), 740}, // after the key signature: from its right edge
        {1, TIMEVALUE(480), 860},
        {1, TIMEVALUE(960), 980},
        {2, TIMEVALUE(480), 1580}, // x not increasing: the earlier slice's x
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.x, M(c.m)->GetXOfTime(rc.ctx.get(), c.time, nullptr))
            << "measure " << c.m << " time " << c.time.m_nNumerator;
    }
    int a = 7;
    int b = 7;
    EXPECT_EQ(300, M(0)->GetXOfTicks(rc.ctx.get(), 480, &a, &b));
    EXPECT_EQ(0, a + b);
    EXPECT_EQ(860, M(0)->GetXOfTicks(rc.ctx.get(), 1920 + 480, &a, &b));
}

TEST_F(MeasureXTest, NearestSliceAndTicksOfX) {
    CMeasure* p = M(0);
    EXPECT_EQ(TIMEVALUE(0), p->FindNearestSlice(300, FALSE)->GetTime()); // halfway: earlier
    EXPECT_EQ(TIMEVALUE(960), p->FindNearestSlice(301, FALSE)->GetTime());
    EXPECT_EQ(g_tvMeasureStart, p->FindNearestSlice(10, FALSE)->GetTime());
    EXPECT_EQ(TIMEVALUE(0), p->FindNearestSlice(10, TRUE)->GetTime());
    EXPECT_EQ(g_tvMeasureEnd, p->FindNearestSlice(900, FALSE)->GetTime());

    // The entry tool's grid of 240 ticks: grid points at 200, 250, 300, .. 640.
    SetAppServiceCallback([](int request, void* inout) {
        if (request != kAppServiceEntryGrid) {
            return 0;
        }
        *static_cast<int*>(inout) = 240;
        return 1;
    });
    struct Case {
        int m, x, ticks;
    };
    const Case cases[] = {
        {0, 100, 0},                   // left of the first grid point: the measure start
        {0, 200, 0},    {0, 275, 360}, // between the points of 240 and 480
        {0, 300, 480},                 // on a point
        {0, 700, 1920},                // beyond the last point: the measure's length
        {1, 0, 1920},                  // measure 1 starts at tick 1920
        {1, 640, 3840},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ticks, M(c.m)->GetTicksOfX(rc.ctx.get(), c.x, nullptr))
            << "measure " << c.m << " x " << c.x;
    }
    SetAppServiceCallback(nullptr);
}

TEST_F(MeasureTest, StartClefAndKeyRules) {
    // Keys: 0 and 1 none, 2 to 7 two sharps; measure 3 starts in the bass clef (and keeps
    // it). Systems [0, 4) and [4, 8).
    for (int m = 2; m < kMeasures; ++m) {
        TM(m)->SetKey(nullptr, 2, ACC_SHARP, true);
    }
    for (int m = 3; m < kMeasures; ++m) {
        TM(m)->SetClef(nullptr, CLEF_BASS);
    }
    CSystem* pA = AddSystem(0, 4, 0);
    CSystem* pB = AddSystem(4, 4, 1000);
    auto ask = [&](int m, KEYSIG* pPrevious) {
        CSystem* pSystem = m < 4 ? pA : pB;
        CMeasure* pMeasure = pSystem->GetStaff(0)->GetMeasure(m);
        const BOOL bStart = m == pSystem->GetFirstMeasure();
        const BOOL bClef = pMeasure->ShouldShowClef(bStart, score.get(), pSystem, nullptr);
        const BOOL bKey =
            pMeasure->ShouldShowKeySignature(bStart, score.get(), pSystem, nullptr, pPrevious);
        return std::pair<bool, bool>{bClef != 0, bKey != 0};
    };
    KEYSIG previous;
    EXPECT_EQ((std::pair{true, true}), ask(0, &previous));
    EXPECT_EQ((std::pair{false, false}), ask(1, &previous));
    EXPECT_EQ((std::pair{false, true}), ask(2, &previous)); // a key change inside the system
    EXPECT_EQ(0, previous.m_nAccidentals);                  // cancels the key before it
    EXPECT_EQ((std::pair{true, false}), ask(3, &previous)); // a clef change
    EXPECT_EQ((std::pair{true, true}), ask(4, &previous));  // a system start
    EXPECT_EQ((std::pair{false, false}), ask(5, &previous));

    // Measures 5 and 6 collapse into one multiple-measure rest; measure 7 has a new key.
    pB->GetVerticalMeasure(5)->SetMultiMeasureRest(2, 5);
    pB->GetVerticalMeasure(6)->SetMultiMeasureRest(-1, 5);
    TM(7)->SetKey(nullptr, 3, ACC_SHARP, true);
    EXPECT_EQ((std::pair{false, false}), ask(6, &previous)); // inside the run
    EXPECT_EQ((std::pair{false, true}), ask(7, &previous));  // compared with measure 4
    EXPECT_EQ(2, previous.m_nAccidentals);
    // A run at the system start shows nothing at its first measure, and the signatures at
    // its last.
    pB->GetVerticalMeasure(4)->SetMultiMeasureRest(3, 4);
    pB->GetVerticalMeasure(5)->SetMultiMeasureRest(-1, 4);
    pB->GetVerticalMeasure(6)->SetMultiMeasureRest(-1, 4);
    EXPECT_EQ((std::pair{false, false}), ask(4, &previous));
    EXPECT_EQ((std::pair{true, true}), ask(6, &previous));
    EXPECT_EQ(2, previous.m_nAccidentals);

    // Keys without accidentals are equal whatever their kind.
    EXPECT_TRUE(CMeasure::IsSameKey(KEYSIG(0, ACC_SHARP), KEYSIG(0, ACC_FLAT)));
    EXPECT_FALSE(CMeasure::IsSameKey(KEYSIG(1, ACC_SHARP), KEYSIG(1, ACC_FLAT)));

    // A drum track never shows a key signature.
    track->SetPercussionOptions(nullptr, true, 0, true, 38);
    EXPECT_EQ((std::pair{true, false}), ask(0, &previous));
}

TEST_F(MeasureTest, UpdatingTheStartCells) {
    TM(2)->SetKey(nullptr, 1, ACC_FLAT, true);
    TM(3)->SetKey(nullptr, 1, ACC_FLAT, true);
    CSystem* pSystem = AddSystem(0, 4, 0);
    CStaff* pStaff = pSystem->GetStaff(0);
    for (int m = 0; m < 4; ++m) {
        CMeasure* p = pStaff->GetMeasure(m);
        EXPECT_EQ(m == 0, p->UpdateStartClef(score.get(), pSystem, m == 0) != 0);
        EXPECT_EQ(m == 0 || m == 2, p->UpdateKeySignature(score.get(), pSystem, m == 0) != 0);
    }
    CClef* pClef = pStaff->GetMeasure(0)->FindStartClef();
    ASSERT_NE(nullptr, pClef);
    EXPECT_EQ(TIMEVALUE(TIMEVALUE::kStartSentinel, 20, 0, false), pClef->GetTime());
    CKeySig* pKey = pStaff->GetMeasure(2)->FindKeySigCell();
    ASSERT_NE(nullptr, pKey);
    EXPECT_EQ(1, pKey->GetKey().m_nAccidentals);
    EXPECT_EQ(0, pKey->GetPreviousKey().m_nAccidentals);
    // The same answer keeps the cell; a changed one replaces it; none removes it.
    EXPECT_TRUE(pStaff->GetMeasure(0)->UpdateStartClef(score.get(), pSystem, TRUE));
    EXPECT_EQ(pClef, pStaff->GetMeasure(0)->FindStartClef());
    TM(0)->SetClef(nullptr, CLEF_ALTO);
    EXPECT_TRUE(pStaff->GetMeasure(0)->UpdateStartClef(score.get(), pSystem, TRUE));
    EXPECT_EQ(CLEF_ALTO, pStaff->GetMeasure(0)->FindStartClef()->GetClefKind());
    TM(2)->SetKey(nullptr, 0, ACC_NONE, true);
    EXPECT_FALSE(pStaff->GetMeasure(2)->UpdateKeySignature(score.get(), pSystem, FALSE));
    EXPECT_EQ(nullptr, pStaff->GetMeasure(2)->FindKeySigCell());

    // The clef changes of a track measure come back as cells at their times.
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(960, 1920, CClef::kChangeGrace, false), CLEF_BASS,
                             TM(1));
    pStaff->GetMeasure(1)->RebuildMidMeasureClefs();
    pStaff->GetMeasure(1)->RebuildMidMeasureClefs();
    CCell* pChange = pStaff->GetMeasure(1)->FindRowTenCellAt(960, 1920);
    ASSERT_NE(nullptr, pChange);
    EXPECT_EQ(CLEF_BASS, static_cast<CClef*>(pChange)->GetClefKind());
    EXPECT_EQ(nullptr, pChange->m_pNextInRow);
}

TEST_F(MeasureTest, PitchAtStepFollowsEarlierNotesOfTheSameClef) {
    CSystem* pSystem = AddSystem(0, 4, 0);
    CStaff* pStaff = pSystem->GetStaff(0);
    // Measure 0: F sharp on the top line at 0.
    CMeasure* p0 = pStaff->GetMeasure(0);
    AddChord(pSystem, p0, 0, {{78, 0}});
    EXPECT_EQ(78, p0->GetPitchAtStaffPosition(TIMEVALUE(960), 0, false));
    EXPECT_EQ(77, p0->GetPitchAtStaffPosition(TIMEVALUE(0), 0, false)); // not earlier
    EXPECT_EQ(65, p0->GetPitchAtStaffPosition(TIMEVALUE(960), 7, false));
    EXPECT_EQ(66, p0->GetPitchAtStaffPosition(TIMEVALUE(960), 7, true)); // an octave above
    // Measure 1: the same note, then a change to the bass clef at 480.
    CMeasure* p1 = pStaff->GetMeasure(1);
    AddChord(pSystem, p1, 0, {{78, 0}});
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(480, 1920, CClef::kChangeGrace, false), CLEF_BASS,
                             TM(1));
    p1->RebuildMidMeasureClefs();
    EXPECT_EQ(57, p1->GetPitchAtStaffPosition(TIMEVALUE(960), 0, false));
    // The accidental changes the key's pitch of the step.
    TM(2)->SetKey(nullptr, 1, ACC_SHARP, true);
    CMeasure* p2 = pStaff->GetMeasure(2);
    EXPECT_EQ(77, p2->GetPitchWithAccidental(TIMEVALUE(0), 0, ACC_NONE));
    EXPECT_EQ(76, p2->GetPitchWithAccidental(TIMEVALUE(0), 0, ACC_FLAT));
    EXPECT_EQ(78, p2->GetPitchWithAccidental(TIMEVALUE(0), 0, ACC_SHARP));
    // D5 (diatonic step 43) lies two steps below the top line; G is the key's tonic.
    EXPECT_EQ(5, p2->GetStepClassOfPitch(43, TIMEVALUE(0)));
    // A drum track on a one-line staff answers its display note on every step.
    track->SetPercussionOptions(nullptr, true, 1, true, 38);
    EXPECT_EQ(38, p0->GetPitchAtStaffPosition(TIMEVALUE(0), -5, false));
}

TEST_F(MeasureTest, NeedForEngravingSpreadsOverContinuedNotes) {
    // A note of 1440 ticks from tick 960 sounds on into measure 1.
    CLocation release;
    conductor->TicksToLocation(2400, release);
    TM(0)
        ->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, false)
        ->AddNewNote(nullptr, release, 0, 67, 960, 100, 2400, 64);
    TM(1)
        ->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, false)
        ->ContinueNotesFrom(nullptr, 1, TM(0));
    ASSERT_TRUE(TM(1)->HasContinuationAtStart());
    for (int m = 0; m < kMeasures; ++m) {
        TM(m)->SetNeedsEngraving(false, false);
        conductor->GetConductorMeasure(m)->SetNeedsEngraving(false, false);
    }
    TM(1)->SetNeedsEngraving(true, false);
    TM(3)->SetNeedsEngraving(true, false);
    AddSystem(0, 4, 0);
    CMeasure::SpreadEngravingNeed(score.get());
    EXPECT_TRUE(TM(0)->NeedsEngraving());
    EXPECT_TRUE(TM(1)->NeedsEngraving());
    EXPECT_FALSE(TM(2)->NeedsEngraving());
    EXPECT_TRUE(TM(3)->NeedsEngraving());
}

} // namespace
} // namespace QV::test
