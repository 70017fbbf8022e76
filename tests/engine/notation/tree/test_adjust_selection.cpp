// The note-duration adjustment table learnt from, and applied to, the note heads selected
// in a score: only heads that continue no tie count, each in the row of the duration that
// its chord holds.
#include "tests/engine/notation/TreeFixture.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/SongOptions.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class AdjustSelectionTest : public TreeFixture {
public:
    // A note written from (measure, ticks) for nLength ticks, performed nOffset ticks
    // longer (shorter when negative).
    CEngraveNote* Note(int nMeasure, int nTicks, int nPitch, int nLength, int nOffset) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(nMeasure, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        return track->GetMeasure(nMeasure, nullptr, false)
            ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, 0, nPitch, nAttack, 100, nAttack + nLength + nOffset,
                         64);
    }

    static void Show(CChord* pChord, int nPitch, CEngraveNote* pNote, int nDuration) {
        pChord->FindNoteHead(nPitch)->SetEngrave(pNote);
        pChord->SetTickOffset(nDuration);
    }
};

TEST_F(AdjustSelectionTest, SelectedHeadsWithoutIncomingTiesAreMeasuredAndSet) {
    // Quarters at 0 (pitch 72) and 480 (pitch 64), released 30 and 50 ticks early; a half
    // note from 1440 tied into measure 1, whose second piece (pitch 67) chord C shows.
    CEngraveNote* pFirst = Note(0, 0, 72, 480, -30);
    CEngraveNote* pSecond = Note(0, 480, 64, 480, -50);
    Note(0, 1440, 67, 960, -300);
    CTrackMeasureSlice* pNext =
        track->GetMeasure(1, nullptr, false)->FindOrCreateSlice(g_tvZero, nullptr, true, false);
    pNext->ContinueNotesFrom(nullptr, 1, track->GetMeasure(0, nullptr, false));
    CEngraveNote* pTied = pNext->FindNote(67, 0);
    ASSERT_NE(nullptr, pTied);
    ASSERT_NE(nullptr, pTied->GetPreviousPiece());
    Show(a, 72, pFirst, 480);
    Show(b, 64, pSecond, 480);
    Show(c, 67, pTied, 480);

    CSelectedNotationList& selection = *score->GetSelection();
    for (CNotation* p :
         {static_cast<CNotation*>(a->FindNoteHead(72)),
          static_cast<CNotation*>(b->FindNoteHead(64)),
          static_cast<CNotation*>(c->FindNoteHead(67)), static_cast<CNotation*>(articulation)}) {
        selection.AddNotation(p, FALSE);
    }

    CNoteDurationAdjustmentTable table;
    CNoteDurationAdjustmentTable other;
    const CNoteDurationAdjustmentTable defaults;
    table.MeasureFromSelection(&selection, &other);
    for (int nRow = 0; nRow < CNoteDurationAdjustmentTable::kRows; ++nRow) {
        SCOPED_TRACE(nRow);
        // Only the quarter row has notes: the mean of -30 and -50.
        const int nExpected = nRow == 8 ? -40 : defaults.m_nOffset[nRow];
        EXPECT_EQ(nExpected, table.m_nOffset[nRow]);
        EXPECT_EQ(nExpected, other.m_nOffset[nRow]);
    }

    // Applying the default table sets each measured note to its written end - 15.
    const int nTiedRelease = pTied->GetNoteOn()->GetReleaseTime();
    ExpectUndoable("apply", [&] { defaults.ApplyToSelection(Undo(), &selection); });
    EXPECT_EQ(480 - 15, pFirst->GetNoteOn()->GetReleaseTime());
    EXPECT_EQ(960 - 15, pSecond->GetNoteOn()->GetReleaseTime());
    EXPECT_EQ(nTiedRelease, pTied->GetNoteOn()->GetReleaseTime());

    // Nothing selected: nothing learnt.
    selection.RemoveAll(FALSE);
    CNoteDurationAdjustmentTable unchanged;
    unchanged.MeasureFromSelection(&selection, nullptr);
    EXPECT_EQ(defaults.m_nOffset[8], unchanged.m_nOffset[8]);
}

} // namespace
} // namespace QV::test
