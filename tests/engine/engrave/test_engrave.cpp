// The engraving base: the event's chain of engravings, deletion with the event, the
// pending flag after undo, moving between owners, the filter and font translation.
#include "MeasureFixture.h"

#include "engine/engrave/engrave.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"

namespace QV::test {
namespace {

// Checks how engravings hang on the events they draw: the chain from a note-on to its pieces,
// deletion that takes the event along, and the marks that say which measures need engraving again.
// ExpectExactUndo leaves its change in place, so the lines after it can look at the result or undo
// it themselves. Filtering by hidden types and translating font indexes between songs are checked
// separately.
class EngraveBaseTest : public MeasureFixture {};

TEST_F(EngraveBaseTest, DeletingTheOnlyEngravingDeletesTheNoteAndUndoBringsItBack) {
    ClearEngravingFlags();
    CEngraveNote* pNote = nullptr;
    ExpectExactUndo([&] { pNote = Note(1, 0, 67, 480, 0, Undo()); }, "add", true);
    // Counted with the note in place. The note is two events in the stream, so deleting its only
    // engraving lowers the count by 2.
    const int nEvents = track->GetEventStream()->GetCount();
    ExpectExactUndo([&] { pNote->Delete(Undo(), true); }, "delete", true);
    EXPECT_EQ(nEvents - 2, track->GetEventStream()->GetCount());
    EXPECT_EQ(nullptr,
              Measure(1)->FindOrCreateSlice(TIMEVALUE(0), nullptr, false, false)->FindNote(67, 3));
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(nEvents, track->GetEventStream()->GetCount());
    // The note is looked up afresh by place and pitch, not through pNote, which was deleted. It
    // must also head its note-on's chain again.
    CEngraveNote* pBack =
        Measure(1)->FindOrCreateSlice(TIMEVALUE(0), nullptr, false, false)->FindNote(67, 3);
    ASSERT_NE(nullptr, pBack);
    EXPECT_EQ(pBack, pBack->GetNoteOn()->GetFirstEngrave());
}

TEST_F(EngraveBaseTest, DeletingTheMiddlePieceRelinksItsNeighbours) {
    // A note of three measures: three pieces of one note-on.
    CEngraveNote* pFirst = Note(0, 0, 72, 1920 * 2 + 480);
    // The note is 1920 * 2 + 480 = 4320 ticks long, so it crosses two barlines and becomes pieces
    // of 1920, 1920 and 480.
    pFirst->InsertIntoMeasure(nullptr);
    CEngraveNote* pMiddle = pFirst->GetNextPiece();
    ASSERT_NE(nullptr, pMiddle);
    CEngraveNote* pLast = pMiddle->GetNextPiece();
    ASSERT_NE(nullptr, pLast);
    ExpectExactUndo([&] { pMiddle->Delete(Undo(), true); }, "delete middle", true);
    // Two engravings remain, so the note-on stays. Both directions of the link are checked, as
    // either could still point to the deleted piece.
    EXPECT_EQ(pLast, pFirst->GetNextPiece());
    EXPECT_EQ(pFirst, pLast->GetPreviousPiece());
    EXPECT_EQ(pFirst, pFirst->GetNoteOn()->GetFirstEngrave());
}

TEST_F(EngraveBaseTest, PrepareChangeRecordsOnceAndMarksEachTime) {
    CEngraveNote* pNote = Note(2, 0, 60, 480);
    ClearEngravingFlags();
    // Opened by hand so that both calls fall into one transaction, whose atoms can be counted
    // before it closes.
    song->BeginTransaction("Command", 0);
    pNote->PrepareChange(Undo());
    EXPECT_EQ("2", Flagged());
    ClearEngravingFlags();
    pNote->PrepareChange(Undo());
    EXPECT_EQ("2", Flagged());
    CUndoTransaction* pOpen = undo.GetOpenTransaction();
    ASSERT_NE(nullptr, pOpen);
    int nAtomsOfNote = 0;
    for (CUndoAtom* p = pOpen->GetFirstAtom(); p != nullptr; p = p->GetNext()) {
        // Atoms of other objects are passed over; the second PrepareChange must not add one for
        // the note.
        nAtomsOfNote += p->GetObject() == pNote ? 1 : 0;
    }
    EXPECT_EQ(1, nAtomsOfNote);
    song->EndTransaction(0, TRUE);
}

TEST_F(EngraveBaseTest, AfterUndoOnlyTheChangedMeasureIsFlushed) {
    CEngraveNote* pNote = Note(3, 0, 60, 480);
    ExpectExactUndo([&] { pNote->SetVoice(Undo(), 1); }, "voice", true);
    ClearEngravingFlags();
    ASSERT_TRUE(undo.Undo());
    // Undo leaves the note's engraving pending. Clearing the measure flags here shows that the "3"
    // below comes from FlushAll.
    ClearEngravingFlags();
    FlushAll();
    EXPECT_EQ("3", Flagged());
    EXPECT_EQ(0, pNote->m_bPendingEngraving);
}

TEST_F(EngraveBaseTest, MoveToOwnerWithoutOwnerOnlyJoinsTheNewOne) {
    CTrackMeasureSliceVoice* pVoice = Slice(1, 0)->GetOrCreateSliceVoice(0, nullptr, true);
    // A new group has no owner to leave, so the move only has to link group and voice in both
    // directions.
    auto* pGroup = new CEngraveBeamGroup();
    ExpectExactUndo([&] { pGroup->MoveToOwner(Undo(), pVoice); }, "move", true);
    EXPECT_EQ(pVoice, pGroup->GetOwner());
    EXPECT_EQ(pGroup, pVoice->GetBeamGroup());
}

TEST(EngravingFilter, NothingHiddenShowsOrnamentsAndHidesNothing) {
    CEngravingFilter filter;
    EXPECT_FALSE(filter.m_secondTime.IsDefined());
    EXPECT_FALSE(filter.m_endTime.IsDefined());
    CHideTypesOfObjects hidden;
    // Set to the opposite of the expected value, so the 1 below must come from SetFromHiddenTypes.
    filter.m_bShowOrnaments = 0;
    filter.SetFromHiddenTypes(hidden);
    EXPECT_EQ(1, filter.m_bShowOrnaments);
    EXPECT_EQ(0, filter.m_bHideLyrics + filter.m_bHideChordNames + filter.m_bHideRehearsalMarks +
                     filter.m_bHideSoundChanges + filter.m_nSeventhHiddenWord +
                     filter.m_nUnsetWord1 + filter.m_nUnsetWord2);
    hidden.m_nHide[CHideTypesOfObjects::kOrnaments] = 1;
    hidden.m_nHide[CHideTypesOfObjects::kLyrics] = 1;
    // A 7 shows that this value is copied as it is and not reduced to 0 or 1.
    hidden.m_nHide[CHideTypesOfObjects::kSeventh] = 7;
    // SetFromHiddenTypes does not touch this flag, so it must still be 1 afterwards.
    filter.m_bHideFingerings = 1;
    filter.SetFromHiddenTypes(hidden);
    EXPECT_EQ(0, filter.m_bShowOrnaments);
    EXPECT_EQ(1, filter.m_bHideLyrics);
    EXPECT_EQ(7, filter.m_nSeventhHiddenWord);
    EXPECT_EQ(1, filter.m_bHideFingerings);
}

TEST_F(EngraveBaseTest, FontIndexesTranslateBetweenSongsOnly) {
    CSong other(nullptr, nullptr, nullptr, nullptr, 0, true);
    other.GetFontManager()->FindOrAddFont(
        CFontDescription(nullptr, 0, "Liberation Serif", 120, 400, FALSE), TRUE, nullptr);
    const int nItalic = other.GetFontManager()->FindOrAddFont(
        CFontDescription(nullptr, 0, "Liberation Sans", 90, 400, TRUE), TRUE, nullptr);
    // Within one song every index is kept, also one that names no font.
    EXPECT_EQ(57, TranslateFontIndexBetweenSongs(nullptr, song.get(), song.get(), 57));
    EXPECT_EQ(0, TranslateFontIndexBetweenSongs(nullptr, song.get(), &other, 0));
    // The other song has no font 57, so the index falls back to 0 instead of being carried over.
    EXPECT_EQ(0, TranslateFontIndexBetweenSongs(nullptr, song.get(), &other, 57));
    const int nMapped = TranslateFontIndexBetweenSongs(nullptr, song.get(), &other, nItalic);
    const CFontDescription* pMapped = song->GetFontManager()->GetFontDescription(nMapped);
    ASSERT_NE(nullptr, pMapped);
    EXPECT_EQ("Liberation Sans", pMapped->m_strFace);
    EXPECT_EQ(1, pMapped->m_bItalic);
    // A second translation finds the font that the first one gave, so repeated copying does not
    // pile up equal fonts.
    EXPECT_EQ(nMapped, TranslateFontIndexBetweenSongs(nullptr, song.get(), &other, nItalic));
}

} // namespace
} // namespace QV::test
