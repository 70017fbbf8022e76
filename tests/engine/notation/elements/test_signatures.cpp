// Clef, key signature and time signature cells: where they stand, their sizes, and the
// edits that change the song through them (each undone to the song's exact bytes).
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

using SignatureTest = MeasureFixture;

std::string Clefs(CTrack* pTrack, int nCount) {
    std::string text;
    for (int m = 0; m < nCount; ++m) {
        const int c = pTrack->GetMeasure(m, nullptr, false)->GetClef();
        text += c == CLEF_TREBLE ? "T" : c == CLEF_BASS ? "B" : c == CLEF_ALTO ? "A" : "?";
    }
    return text;
}

std::string Keys(CTrack* pTrack, int nCount) {
    std::string text;
    for (int m = 0; m < nCount; ++m) {
        const CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
        const KEYSIG& k = p->GetConcertKey();
        text += std::to_string(k.m_nAccidentals) + (k.m_nAccidentals == 0    ? ""
                                                    : k.m_nKind == ACC_SHARP ? "#"
                                                                             : "b");
        text += p->GetKeyMark() != 0 ? "! " : " ";
    }
    return text;
}

TEST_F(SignatureTest, ClefPlacesAndSizes) {
    CSystem* pA = AddSystem(0, 4, 0);
    CMeasure* p0 = pA->GetStaff(0)->GetMeasure(0);
    CMeasure* p1 = pA->GetStaff(0)->GetMeasure(1);
    auto* pStart = new CClef(0, TIMEVALUE(0), pA, p0, CLEF_TREBLE);
    auto* pSecond = new CClef(1, TIMEVALUE(0), pA, p1, CLEF_BASS);
    AddChord(pA, p1, 480, {{60, 10}});
    auto* pChange = new CClef(1, TIMEVALUE(480), pA, p1, CLEF_ALTO);
    EXPECT_EQ(TIMEVALUE(TIMEVALUE::kStartSentinel, 20, 0, false), pStart->GetTime());
    EXPECT_EQ(TIMEVALUE(480, 1920, CClef::kChangeGrace, false), pChange->GetTime());
    // The change stands before the chord of its time.
    EXPECT_EQ(pChange, pSecond->m_pNextInRow);
    EXPECT_TRUE(pChange->m_pNextInRow->IsChordCell());
    EXPECT_TRUE(pStart->IsFullSize());
    EXPECT_FALSE(pSecond->IsFullSize());
    EXPECT_FALSE(pChange->IsFullSize());
    EXPECT_EQ(pStart, p0->FindStartClef());

    // Locators find the clefs again by track, measure and time.
    std::unique_ptr<CNotationPtr> pStartPtr(pStart->CreateNotationPtr());
    std::unique_ptr<CNotationPtr> pChangePtr(pChange->CreateNotationPtr());
    EXPECT_EQ(pStart, pStartPtr->Resolve(FALSE));
    EXPECT_EQ(pChange, pChangePtr->Resolve(FALSE));
    EXPECT_FALSE(pStartPtr->IsEqual(pChangePtr.get()));
}

TEST_F(SignatureTest, ClefChangesLastUntilTheNextClef) {
    // Measures 0 to 5 treble, 6 and 7 alto.
    for (int m = 6; m < kMeasures; ++m) {
        TM(m)->SetClef(nullptr, CLEF_ALTO);
    }
    CSystem* pA = AddSystem(0, 8, 0);
    CMeasure* p3 = pA->GetStaff(0)->GetMeasure(3);
    auto* pClef = new CClef(3, TIMEVALUE(0), pA, p3, CLEF_TREBLE);
    ExpectUndoable("SetClefKind", [&] { pClef->SetClefKind(CLEF_BASS); });
    EXPECT_EQ("TTTBBBAA", Clefs(track, kMeasures));

    // Deleting the start clef of measure 4 (bass) brings back the clef that measure 3 ends
    // in, for the run of measures that started with it.
    TM(3)->SetClef(nullptr, CLEF_TREBLE);
    auto* pFour = new CClef(4, TIMEVALUE(0), pA, pA->GetStaff(0)->GetMeasure(4), CLEF_BASS);
    ExpectUndoable("OnUnlink start clef", [&] { pFour->OnUnlink(); });
    EXPECT_EQ("TTTTTTAA", Clefs(track, kMeasures));

    // A clef change inside a measure lives in its record.
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(480, 1920, CClef::kChangeGrace, false), CLEF_BASS,
                             TM(2));
    CMeasure* p2 = pA->GetStaff(0)->GetMeasure(2);
    p2->RebuildMidMeasureClefs();
    auto* pChange = static_cast<CClef*>(p2->FindRowTenCellAt(480, 1920));
    ASSERT_NE(nullptr, pChange);
    ExpectUndoable("SetClefKind inside", [&] { pChange->SetClefKind(CLEF_ALTO); });
    EXPECT_EQ(CLEF_ALTO, TM(2)->GetClefAt(TIMEVALUE(960), true));
    ExpectUndoable("OnUnlink change", [&] { pChange->OnUnlink(); });
    EXPECT_EQ(nullptr, TM(2)->GetFirstClefChange());
    EXPECT_EQ(CLEF_TREBLE, TM(2)->GetClefAt(TIMEVALUE(960), true));
}

TEST_F(SignatureTest, KeyChangesRunAcrossSystems) {
    // Measures 2 to 6 have two sharps, measure 7 three flats; systems [0, 4) and [4, 8).
    for (int m = 2; m < 7; ++m) {
        TM(m)->SetKey(nullptr, 2, ACC_SHARP, true);
    }
    TM(7)->SetKey(nullptr, 3, ACC_FLAT, true);
    for (int m = 0; m < kMeasures; ++m) {
        TM(m)->SetKeyFlag(nullptr, 0);
    }
    CSystem* pA = AddSystem(0, 4, 0);
    AddSystem(4, 4, 1000);
    auto* pKey = new CKeySig(2, pA, pA->GetStaff(0)->GetMeasure(2), KEYSIG(2, ACC_SHARP));
    EXPECT_EQ(6, pKey->LastMeasureWithSameKey(true));

    // A new key reaches every measure that shared the old one, in the next system too.
    ExpectUndoable("ApplyKey", [&] { pKey->ApplyKey(KEYSIG(1, ACC_FLAT), true); });
    EXPECT_EQ("0 0 1b! 1b 1b 1b 1b 3b! ", Keys(track, kMeasures));

    // Deleting the key signature gives the run the previous measure's key, no marks.
    auto* pNew = new CKeySig(2, pA, pA->GetStaff(0)->GetMeasure(2), KEYSIG(1, ACC_FLAT));
    ExpectUndoable("OnUnlink key", [&] { pNew->OnUnlink(); });
    EXPECT_EQ("0 0 0 0 0 0 0 3b ", Keys(track, kMeasures));

    // The key signature of measure 0 goes to no accidentals.
    TM(0)->SetKey(nullptr, 4, ACC_SHARP, true);
    auto* pFirst = new CKeySig(0, pA, pA->GetStaff(0)->GetMeasure(0), KEYSIG(4, ACC_SHARP));
    ExpectUndoable("OnUnlink key 0", [&] { pFirst->OnUnlink(); });
    EXPECT_EQ(0, TM(0)->GetConcertKey().m_nAccidentals);
}

TEST_F(SignatureTest, CancellationFollowsTheMark) {
    TM(1)->SetKey(nullptr, 1, ACC_SHARP, true);
    CSystem* pA = AddSystem(0, 4, 0);
    auto* pKey = new CKeySig(1, pA, pA->GetStaff(0)->GetMeasure(1), KEYSIG(1, ACC_SHARP));
    pKey->SetPreviousKey(KEYSIG(3, ACC_FLAT));
    TM(1)->SetKeyFlag(nullptr, 0);
    EXPECT_EQ(1, pKey->GetShownPreviousKey().m_nAccidentals);
    TM(1)->SetKeyFlag(nullptr, 1);
    EXPECT_EQ(3, pKey->GetShownPreviousKey().m_nAccidentals);
    std::unique_ptr<CNotationPtr> pPtr(pKey->CreateNotationPtr());
    EXPECT_EQ(pKey, pPtr->Resolve(FALSE));
}

TEST_F(SignatureTest, DeletingATimeSignature) {
    auto Meters = [&] {
        std::string text;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            METER meter;
            conductor->GetMeter(meter, m);
            text += meter.FormatNumerator() + "/" + std::to_string(meter.m_denominator) + " ";
        }
        return text;
    };
    // 4/4, then 3/4 in measures 3 and 4 (the conductor bars their eight quarters as 3/4,
    // 3/4 and 2/4), then 4/4 again.
    const METER threeFour = METER::FromGroups(3, 0, 0, 0, 4);
    song->BeginTransaction("Setup", 0);
    ASSERT_TRUE(conductor->SetMeter(3, 4, threeFour, threeFour.GetBeamGrouping(), true));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("4/4 4/4 4/4 3/4 3/4 2/4 4/4 4/4 4/4 ", Meters());
    CSystem* pA = AddSystem(0, 8, 0);
    auto* pMeter = new CMeter(3, pA, pA->GetStaff(0)->GetMeasure(3), threeFour);
    auto* pFirst =
        new CMeter(0, pA, pA->GetStaff(0)->GetMeasure(0), METER::FromGroups(4, 0, 0, 0, 4));
    const Bytes before = Current();
    pFirst->OnUnlink(); // measure 0 keeps its meter
    EXPECT_TRUE(SameBytes(before, Current()));
    std::unique_ptr<CNotationPtr> pPtr(pMeter->CreateNotationPtr());
    EXPECT_EQ(pMeter, pPtr->Resolve(FALSE));
    ExpectUndoable("OnUnlink meter", [&] { pMeter->OnUnlink(); });
    // The two measures of 3/4 take the 4/4 before them; the conductor bars their music
    // again (four and two quarters).
    EXPECT_EQ("4/4 4/4 4/4 4/4 2/4 2/4 4/4 4/4 4/4 ", Meters());
}

} // namespace
} // namespace QV::test
