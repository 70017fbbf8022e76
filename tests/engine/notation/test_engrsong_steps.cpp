// The engraving run's own steps: the end barline of each measure column, the collapse of
// empty measures into multi-measure rests with their meters and chord names, the clef
// changes that chords take, the clearing of changed notation, and the first measure to
// lay out again as the song's layout entry reports it.
#include "TreeFixture.h"

#include "engine/engrave/Enbarlne.h"
#include "engine/layout/Engrsong.h"
#include "engine/engrave/engrave.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

CBarline* EndBarline(CScore& score, int m) {
    CVerticalMeasure* pColumn = score.FindVerticalMeasure(m);
    CVerticalSlice* pSlice = pColumn != nullptr ? pColumn->FindSlice(g_tvMeasureEnd) : nullptr;
    for (CVerticalObject* p = pSlice != nullptr ? pSlice->GetFirstObject() : nullptr; p != nullptr;
         p = p->m_pNextInSlice) {
        if (p->IsKindOf(RUNTIME_CLASS(CBarline))) {
            return static_cast<CBarline*>(p);
        }
    }
    return nullptr;
}

CMeter* MeterOf(CMeasure* pMeasure) {
    for (CCell* p = pMeasure->GetFirstCell(10); p != nullptr; p = p->m_pNextInRow) {
        if (p->IsKindOf(RUNTIME_CLASS(CMeter))) {
            return static_cast<CMeter*>(p);
        }
    }
    return nullptr;
}

class EngraveStepsTest : public SongFixture {
public:
    BOOL Run(CScore& score, CEngravingFilter* pFilter = nullptr) {
        int nRelayout = 0;
        return EngraveSong(nullptr, FALSE, &score, song.get(), conductor, nullptr, nullptr,
                           &nRelayout, 0, 3, pFilter);
    }
};

TEST_F(EngraveStepsTest, EachColumnEndsWithABarlineLinkedToItsRecord) {
    CEngraveBarline* pDouble = conductor->GetEngraveBarline(1, nullptr, true);
    pDouble->SetStyle(nullptr, kBarDouble);
    CScore score(song.get());
    ASSERT_TRUE(Run(score));
    for (int m = 0; m <= 3; ++m) {
        CBarline* pBar = EndBarline(score, m);
        ASSERT_NE(nullptr, pBar) << m;
        EXPECT_EQ(m == 1 ? pDouble : nullptr, pBar->GetEngrave()) << m;
        EXPECT_EQ(m == 1 ? kBarDouble : kBarSingle, pBar->GetKind()) << m;
        EXPECT_EQ(0u, pBar->GetFlags() & kNotationHiddenByEngraving) << m;
    }
    EXPECT_EQ(pDouble->GetNotationObject(), EndBarline(score, 1));

    // A record made since: the column's barline drops its old link and takes the new one.
    CBarline* pOld = EndBarline(score, 2);
    CEngraveBarline* pEnd = conductor->GetEngraveBarline(2, nullptr, true);
    pEnd->SetStyle(nullptr, kBarEnd);
    conductor->GetConductorMeasure(2)->SetNeedsEngraving(true, false);
    PrepareVerticalMeasure(nullptr, &score, conductor, 2, score.FindVerticalMeasure(2), FALSE,
                           nullptr);
    EXPECT_EQ(pOld, EndBarline(score, 2)) << "the same notation, relinked";
    EXPECT_EQ(pEnd, pOld->GetEngrave());
    EXPECT_EQ(kBarEnd, pOld->GetKind());
    EXPECT_EQ(pOld, pEnd->GetNotationObject());
}

TEST_F(EngraveStepsTest, TheFiltersFirstFlagHidesTheBarlines) {
    CEngravingFilter filter;
    filter.m_nFirstFlag = 1;
    CScore score(song.get());
    ASSERT_TRUE(Run(score, &filter));
    for (int m = 0; m <= 3; ++m) {
        ASSERT_NE(nullptr, EndBarline(score, m));
        EXPECT_EQ(kNotationHiddenByEngraving,
                  EndBarline(score, m)->GetFlags() & kNotationHiddenByEngraving);
    }
}

TEST_F(EngraveStepsTest, ARunOfEmptyMeasuresEndsWithItsMeterAndNoChordNames) {
    // Measures 2 and 3 in 3/4: two runs, 0-1 in 4/4 and 2-3 in 3/4.
    const METER threeFour("3", 4, false);
    conductor->GetConductorMeasure(2)->SetMeter(nullptr, threeFour, threeFour);
    conductor->GetConductorMeasure(3)->SetMeter(nullptr, threeFour, threeFour);
    song->SetCollapseMultipleMeasureRests(TRUE);
    CScore score(song.get());
    ASSERT_TRUE(Run(score));
    const int counts[] = {2, -2, 2, -2};
    const int starts[] = {0, 0, 2, 2};
    for (int m = 0; m <= 3; ++m) {
        EXPECT_EQ(counts[m], score.FindVerticalMeasure(m)->GetMultiMeasureRestCount()) << m;
        EXPECT_EQ(starts[m], score.FindVerticalMeasure(m)->GetMultiMeasureRestStart()) << m;
    }
    // The last measure of each run shows the run's meter; the first ones keep the meter
    // that populating gave them (the song's first measure, the change to 3/4).
    CMeasure* pMeasures[4];
    for (int m = 0; m <= 3; ++m) {
        pMeasures[m] = score.GetStaffMeasure(track, m);
        ASSERT_NE(nullptr, pMeasures[m]);
    }
    ASSERT_NE(nullptr, MeterOf(pMeasures[0]));
    EXPECT_EQ(conductor->GetConductorMeasure(0)->GetMeter(), MeterOf(pMeasures[0])->GetMeter());
    ASSERT_NE(nullptr, MeterOf(pMeasures[1]));
    EXPECT_EQ(conductor->GetConductorMeasure(0)->GetMeter(), MeterOf(pMeasures[1])->GetMeter());
    ASSERT_NE(nullptr, MeterOf(pMeasures[2]));
    EXPECT_EQ(threeFour, MeterOf(pMeasures[2])->GetMeter());
    ASSERT_NE(nullptr, MeterOf(pMeasures[3]));
    EXPECT_EQ(threeFour, MeterOf(pMeasures[3])->GetMeter());

    // Collapsed again: a meter that is right stays, a wrong one is replaced; chord names
    // go from the runs' last measures only.
    CMeter* pKept = MeterOf(pMeasures[3]);
    MeterOf(pMeasures[1])->Delete(TRUE, TRUE, FALSE, TRUE);
    new CMeter(1, pMeasures[1]->GetStaff()->GetSystem(), pMeasures[1], threeFour);
    new CChordName(nullptr, &score, conductor, 0, TIMEVALUE(0), nullptr);
    new CChordName(nullptr, &score, conductor, 1, TIMEVALUE(0), nullptr);
    ClearMultiMeasureRests(&score, 0, 3);
    CollapseMultiMeasureRests(&score, 0, 3);
    EXPECT_EQ(pKept, MeterOf(pMeasures[3]));
    ASSERT_NE(nullptr, MeterOf(pMeasures[1]));
    EXPECT_EQ(conductor->GetConductorMeasure(0)->GetMeter(), MeterOf(pMeasures[1])->GetMeter());
    EXPECT_NE(nullptr, pMeasures[0]->GetFirstCell(7));
    EXPECT_EQ(nullptr, pMeasures[1]->GetFirstCell(7));
}

// ---- Clefs of chords

using ClefAssignmentTest = TreeFixture;

TEST_F(ClefAssignmentTest, ChordsAfterAClefChangeTakeItsClef) {
    CMeasure* pMeasure = staff->GetMeasure(0);
    const int nStart = track->GetMeasure(0, nullptr, false)->GetClefAt(TIMEVALUE(), true);
    ASSERT_NE(354, nStart);
    AssignClefsToChords(pMeasure);
    EXPECT_EQ(nStart, a->m_nClef);
    EXPECT_EQ(nStart, b->m_nClef);
    // A bass clef from tick 240: A (at 0) keeps the measure's clef, B (at 480) takes it.
    new CClef(0, TIMEVALUE(240), system, pMeasure, 354);
    AssignClefsToChords(pMeasure);
    EXPECT_EQ(nStart, a->m_nClef);
    EXPECT_EQ(354, b->m_nClef);
    // The next measure starts again from its own clef.
    AssignClefsToChords(staff->GetMeasure(1));
    EXPECT_EQ(track->GetMeasure(1, nullptr, false)->GetClefAt(TIMEVALUE(), true), c->m_nClef);
}

// ---- Clearing the notation of changed measures

TEST_F(ClefAssignmentTest, TheSongClearsTheNotationOfChangedMeasuresOnly) {
    song->InvalidateAllTrackMeasures(false, nullptr);
    for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
        conductor->GetConductorMeasure(m)->SetNeedsEngraving(false, false);
    }
    track->GetMeasure(1, nullptr, false)->SetNeedsEngraving(true, false);
    ClearChangedMeasureNotation(song.get(), score.get(), 0, 3);
    EXPECT_EQ(nullptr, staff->GetMeasure(1)->GetFirstCell(10)) << "chord C went";
    EXPECT_NE(nullptr, staff->GetMeasure(0)->GetFirstCell(10)) << "A and B stay";
    EXPECT_EQ(2, system->GetVerticalMeasure(0)->GetSliceCount());

    // A conductor measure that needs engraving loses its column's objects.
    conductor->GetConductorMeasure(0)->SetNeedsEngraving(true, false);
    ClearChangedMeasureNotation(song.get(), score.get(), 0, 3);
    EXPECT_EQ(0, system->GetVerticalMeasure(0)->GetSliceCount());
    EXPECT_EQ(nullptr, staff->GetMeasure(0)->GetFirstCell(10));
}

// ---- The layout entry

TEST_F(EngraveStepsTest, TheLayoutEntryReportsTheFirstMeasureToLayOutAgain) {
    CScore score(song.get());
    score.SetPageSize(100000, 100000);
    CLayoutScoreArgs args;
    ASSERT_EQ(1, LayOutScore(song.get(), &score, nullptr, FALSE, args));
    score.PauseRepagination();
    ASSERT_GE(score.GetLastLaidOutMeasure(), 2);
    ASSERT_FALSE(song->AnyMeasureNeedsLayout());

    // A later change of measure 2, with the caller still holding an older, later value.
    track->GetMeasure(2, nullptr, false)->SetNeedsEngraving(true, false);
    args.nFirstRelayoutMeasure = 3;
    ASSERT_EQ(1, LayOutScore(song.get(), &score, nullptr, FALSE, args));
    score.PauseRepagination();
    EXPECT_EQ(2, args.nFirstRelayoutMeasure);
    EXPECT_LE(2, song->GetLayoutHighWaterMark());
}

} // namespace
} // namespace QV::test
