// The song's engraving run on a song of two tracks, with a double of the passes that
// records their calls; several views of one song; locators across a rebuilt tree; the
// selection's marks and conversions.
#include "TreeFixture.h"

#include "engine/layout/Engrsong.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/layout/Layout.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Cresc.h"
#include "engine/notation/elements/Octave.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/elements/Shape.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/tree/System.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class RecordingPasses : public CEngravingPasses {
public:
    void PopulateMeasure(CUndoManager*, BOOL, CScore*, CConductor*, CStaffDescription*,
                         CTrack* pTrack, int m, BOOL, CTrackMeasure*, CEngravingFilter*) override {
        Log("Populate", pTrack, m);
    }
    void SetChordDurations(CMeasure* p, CConductor*, int m, CEngravingFilter*) override {
        // No track is passed here, so it comes from the measure's staff context; the tuplet and
        // measure passes below do the same.
        Log("Durations", p->GetStaffContext(), m);
    }
    void EngraveBeamGroups(CTrackMeasure*, CUndoManager*, CScore*, CTrack* pTrack, int m) override {
        Log("BeamGroups", pTrack, m);
    }
    void SpellMeasure(CUndoManager*, CScore*, CStaffArrangement*, CTrack* pTrack, int m,
                      CEngraveSpanningObject*&, CEngravingFilter*) override {
        Log("Spell", pTrack, m);
    }
    // Logged without track or measure because the call covers a range. It should therefore appear
    // once in a run however many measures are engraved, as SliceNotation does.
    void EngraveChordNames(CScore*, CUndoManager*, int, int) override { text += "ChordNames\n"; }
    void ApplyHiddenRests(CTrackMeasure*, CTrack* pTrack, int m, CStaff*, CMeasure*,
                          CEngravingFilter*) override {
        Log("Rests", pTrack, m);
    }
    // The two passes picked here are enough to show how the measure passes interleave. The others
    // leave no line, so the expected strings don't depend on the full list of passes.
    void RunMeasurePass(MeasurePass pass, CMeasure* p, CTrack*, CDurevaDC*) override {
        if (pass == MeasurePass::ChooseBeamStemDirections || pass == MeasurePass::PlaceTies) {
            Log(GetMeasurePassName(pass), p->GetStaffContext(), p->GetMeasureNumber());
        }
    }
    void CreateSliceEngravingNotation(CUndoManager*, CScore*, CStaffArrangement*,
                                      CEngravingFilter*, int) override {
        text += "SliceNotation\n";
    }
    void EngraveTupletBrackets(CMeasure* p, CDurevaDC*) override {
        Log("Tuplets", p->GetStaffContext(), p->GetMeasureNumber());
    }
    // The conductor's staff is engraved too; the lines follow the two tracks.
    void Log(const char* what, CTrack* pTrack, int m) {
        // The null test must come first, since IsConductor is called through the pointer. Dropping
        // the conductor keeps its measures out of the expected strings.
        if (pTrack == nullptr || pTrack->IsConductor()) {
            return;
        }
        text += std::string(what) + " " + pTrack->GetName() + " " + std::to_string(m) + "\n";
    }
    std::string text;
};

// Adds a second track, Oboe, to the fixture's song and installs the recording passes for the
// length of one test. The installed passes are shared state outside the fixture, so the earlier
// ones are kept and put back.
class EngraveTest : public SongFixture {
public:
    EngraveTest() {
        second = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        second->SetName(nullptr, "Oboe");
        second->GetMeasure(3, nullptr, true);
        // Has to follow the adding of the track: a test below looks up the Oboe's staff in the
        // arrangement and uses the result without a null check.
        song->SyncStaffArrangements(nullptr);
        previous = SetEngravingPasses(&passes);
    }
    // The body of a destructor runs before the members are destroyed, so the engine no longer
    // points at passes when that object goes away.
    ~EngraveTest() override { SetEngravingPasses(previous); }

    // Engraves measures nFirst to nLast, both included, into the given view. The record is cleared
    // first, so passes.text describes the latest run and not the sum of several. The relayout
    // result is dropped.
    BOOL Run(CScore& score, int nFirst, int nLast) {
        passes.text.clear();
        int nRelayout = -1;
        return EngraveSong(nullptr, FALSE, &score, song.get(), conductor, nullptr, nullptr,
                           &nRelayout, nFirst, nLast, nullptr);
    }

    CTrack* second = nullptr;
    RecordingPasses passes;
    CEngravingPasses* previous = nullptr;
};

TEST_F(EngraveTest, ThePassesRunInOrderOnTheMeasuresThatNeedIt) {
    CScore score(song.get());
    ASSERT_TRUE(Run(score, 0, 1));
    // The order is the point. The early passes each go through both tracks completely before the
    // next pass starts, while stem directions and ties alternate within one measure: Flute 0 gets
    // both before Flute 1 gets either. Tuplets come last, after the slice notation. A pass moved
    // into or out of the shared measure loop changes this string.
    EXPECT_EQ("Populate Flute 0\nPopulate Flute 1\nPopulate Oboe 0\nPopulate Oboe 1\n"
              "Durations Flute 0\nDurations Flute 1\nDurations Oboe 0\nDurations Oboe 1\n"
              "BeamGroups Flute 0\nBeamGroups Flute 1\nBeamGroups Oboe 0\nBeamGroups Oboe 1\n"
              "Spell Flute 0\nSpell Flute 1\nSpell Oboe 0\nSpell Oboe 1\n"
              "ChordNames\n"
              "Rests Flute 0\nRests Flute 1\nRests Oboe 0\nRests Oboe 1\n"
              "ChooseBeamStemDirections Flute 0\nPlaceTies Flute 0\n"
              "ChooseBeamStemDirections Flute 1\nPlaceTies Flute 1\n"
              "ChooseBeamStemDirections Oboe 0\nPlaceTies Oboe 0\n"
              "ChooseBeamStemDirections Oboe 1\nPlaceTies Oboe 1\n"
              "SliceNotation\n"
              "Tuplets Flute 0\nTuplets Flute 1\nTuplets Oboe 0\nTuplets Oboe 1\n",
              passes.text);
    EXPECT_FALSE(song->AnyMeasureNeedsEngraving());
    // Pages, a system with both staves and the range's measure columns exist.
    ASSERT_EQ(1, score.GetPageCount());
    // Layout stops at the end of the requested range, measure 1, although the song goes on to
    // measure 3.
    EXPECT_EQ(1, score.GetLastLaidOutMeasure());
    ASSERT_NE(nullptr, score.FindSystemForMeasure(1));
    EXPECT_NE(nullptr, score.GetStaffMeasure(second, 1));

    // Only the measure marked again is engraved again.
    second->GetMeasure(1, nullptr, false)->SetNeedsEngraving(true, false);
    ASSERT_TRUE(Run(score, 0, 1));
    // The same view is run again with one mark set, so a measure pass has a single line, for Oboe
    // 1. Chord names and slice notation have no measure of their own and still run once.
    EXPECT_EQ("Populate Oboe 1\nDurations Oboe 1\nBeamGroups Oboe 1\nSpell Oboe 1\n"
              "ChordNames\nRests Oboe 1\nChooseBeamStemDirections Oboe 1\nPlaceTies Oboe 1\n"
              "SliceNotation\nTuplets Oboe 1\n",
              passes.text);
    EXPECT_FALSE(song->AnyMeasureNeedsEngraving());
}

TEST_F(EngraveTest, ARangeBeyondTheSongIsClamped) {
    CScore score(song.get());
    ASSERT_TRUE(Run(score, 0, 99));
    // Measures count from zero, so a last measure of 3 means four measures. The request for 99 is
    // cut to 3, and no column is made for measure 4.
    EXPECT_EQ(3, score.GetLastMeasure());
    EXPECT_NE(nullptr, score.FindVerticalMeasure(3));
    EXPECT_EQ(nullptr, score.FindVerticalMeasure(4));
}

TEST_F(EngraveTest, NothingToShowEngravesNothing) {
    // The song's two named tracks are both hidden in the arrangement, which leaves the run without
    // a staff of theirs to show.
    song->GetStaffArrangement()->FindStaffOfTrack(track)->SetHidden(nullptr, true);
    song->GetStaffArrangement()->FindStaffOfTrack(second)->SetHidden(nullptr, true);
    CScore score(song.get());
    EXPECT_FALSE(Run(score, 0, 3));
    // A run that returns FALSE must leave the marks set. If it cleared them, the measures would
    // not be engraved once a staff is shown again.
    EXPECT_TRUE(song->AnyMeasureNeedsEngraving());
}

// The marks belong to the song, but the built tree belongs to a view. If a view relied on the
// song's marks alone, the first one to run would clear them and leave the second with outdated
// notation.
TEST_F(EngraveTest, EveryViewOfTheSongIsRefreshed) {
    CScore first(song.get());
    CScore second_view(song.get());
    ASSERT_TRUE(Run(first, 0, 1));
    // Already needs more than the song's marks, because the first view's run has come before it on
    // the same measures.
    ASSERT_TRUE(Run(second_view, 0, 1));
    // A command changes a measure; the first view's run clears the song's marks...
    track->GetMeasure(0, nullptr, false)->SetNeedsEngraving(true, false);
    ASSERT_TRUE(Run(first, 0, 1));
    EXPECT_FALSE(song->AnyMeasureNeedsEngraving());
    // ...and the second view still rebuilds the measure.
    ASSERT_TRUE(Run(second_view, 0, 1));
    EXPECT_NE(std::string::npos, passes.text.find("Populate Flute 0\n"));
    // Run cleared the record, so this text is from the second view's last run alone. No Oboe line
    // means that the view rebuilt the changed measure and did not start over with the whole range.
    EXPECT_EQ(std::string::npos, passes.text.find("Oboe"));
}

// ---- Locators

using LocatorTest = TreeFixture;

TEST_F(LocatorTest, LocatorsFindTheSameObjectsAfterARebuild) {
    // The locators are made before the rebuild and belong to the test, so they outlive the objects
    // they point to.
    std::unique_ptr<CNotationPtr> chord(a->CreateNotationPtr());
    std::unique_ptr<CNotationPtr> head(a->GetNoteHeads()[1]->CreateNotationPtr());
    std::unique_ptr<CNotationPtr> measure(staff->GetMeasure(1)->CreateNotationPtr());
    std::unique_ptr<CNotationPtr> chordC(c->CreateNotationPtr());
    EXPECT_EQ(a, chord->Resolve(TRUE));
    EXPECT_EQ(a->GetNoteHeads()[1], head->Resolve(TRUE));
    EXPECT_EQ(staff->GetMeasure(1), measure->Resolve(TRUE));

    // The tree is rebuilt (chord C is gone this time): the remembered objects are
    // forgotten, and each locator finds its new object again.
    score->DeleteAllPages(FALSE);
    // Build sets a, c and staff to the new objects, so the comparisons below are with the new
    // tree. Pointers taken from the old tree must not be used after the pages are deleted.
    Build();
    delete c;
    CNotation* pNewHead = a->GetNoteHeads()[1];
    EXPECT_EQ(a, chord->Resolve(TRUE));
    EXPECT_EQ(pNewHead, head->Resolve(TRUE));
    EXPECT_EQ(staff->GetMeasure(1), measure->Resolve(TRUE));
    // An object missing from the new tree gives null and not the old pointer, so a caller has to
    // be ready for null.
    EXPECT_EQ(nullptr, chordC->Resolve(TRUE));
}

// The three locators share score, track, measure 0 and time 0. They differ in voice or in class,
// and either difference is enough to make them unequal.
TEST_F(LocatorTest, EqualityComparesTargetClassAndKey) {
    CChordPtr voice0(score.get(), track, 0, TIMEVALUE(0), 0);
    CChordPtr voice1(score.get(), track, 0, TIMEVALUE(0), 1);
    CRestPtr rest(score.get(), track, 0, TIMEVALUE(0), 0);
    std::unique_ptr<CNotationPtr> fromA(a->CreateNotationPtr());
    // A locator built from its key alone equals one made by the chord itself, so the key of chord
    // A is measure 0, time 0, voice 0.
    EXPECT_TRUE(voice0.IsEqual(fromA.get()));
    EXPECT_FALSE(voice0.IsEqual(&voice1));
    // Tested in both directions, since a class check made on one side alone could let one of the
    // two pass.
    EXPECT_FALSE(voice0.IsEqual(&rest));
    EXPECT_FALSE(rest.IsEqual(&voice0));
    EXPECT_EQ(nullptr, rest.Resolve(FALSE)) << "a chord is not a rest";
}

TEST_F(LocatorTest, ClassListsDropContainedClasses) {
    CNotationRuntimeClassList list;
    list.Add(RUNTIME_CLASS(CNoteHead));
    list.Add(RUNTIME_CLASS(CTie));
    list.Add(RUNTIME_CLASS(CChord));
    // Adding the chord class drops the note head class, which a chord contains. The tie class
    // stays because a chord doesn't hold ties, and the survivors keep the order in which they were
    // added.
    EXPECT_EQ((std::vector<const CRuntimeClass*>{RUNTIME_CLASS(CTie), RUNTIME_CLASS(CChord)}),
              list.GetClasses());
    list.Add(RUNTIME_CLASS(CStaff));
    // A staff holds measures, and they hold cells, beams and ties (the chords are in the
    // cells' own entries).
    EXPECT_EQ((std::vector<const CRuntimeClass*>{RUNTIME_CLASS(CChord), RUNTIME_CLASS(CStaff)}),
              list.GetClasses());
    // The spanning objects' own classes are taken as they are; a system holds them.
    CNotationRuntimeClassList marks;
    for (const CRuntimeClass* p : {RUNTIME_CLASS(CSlur), RUNTIME_CLASS(COctave),
                                   RUNTIME_CLASS(CShape), RUNTIME_CLASS(CCrescendo)})
        marks.Add(p);
    // None of the four contains another, so all stay until the system class replaces them
    // together.
    EXPECT_EQ(4u, marks.GetClasses().size());
    marks.Add(RUNTIME_CLASS(CSystem));
    EXPECT_EQ((std::vector<const CRuntimeClass*>{RUNTIME_CLASS(CSystem)}), marks.GetClasses());
    // The classes that the tools select and that hold nothing: adjustment barlines and
    // ornaments are taken as they are.
    CNotationRuntimeClassList leaves;
    for (const CRuntimeClass* p : {RUNTIME_CLASS(CAdjustmentBarline), RUNTIME_CLASS(COrnament),
                                   RUNTIME_CLASS(CTrill)})
        EXPECT_NO_THROW(leaves.Add(p)) << p->m_lpszClassName;
    EXPECT_EQ(3u, leaves.GetClasses().size());
}

// ---- Selection

using SelectionTest = TreeFixture;

TEST_F(SelectionTest, MarksPurgeAndTheChangeCounter) {
    CSelectedNotationList& sel = *score->GetSelection();
    CNoteHead* high = a->GetNoteHeads()[0];
    // The counter starts at 1000, not zero. The tests below measure how far it moves from there.
    EXPECT_EQ(1000, sel.GetChangeCount());
    sel.AddNotation(high, FALSE);
    sel.DeselectNotation(high);
    EXPECT_EQ(0, sel.GetSelectedCount());
    EXPECT_EQ(1, sel.GetEntryCount()) << "a deselected entry stays";
    // The object carries its own selected flag, which must be cleared along with the entry's
    // state. Otherwise the head would still look selected while its entry waits to be purged.
    EXPECT_EQ(0u, high->GetFlags() & kNotationSelected);
    sel.AddNotation(high, FALSE);
    EXPECT_EQ(1, sel.GetEntryCount()) << "selecting again reuses the entry";
    EXPECT_EQ(1, sel.GetSelectedCount());
    // Add, deselect and add again are three changes, 1000 to 1003, even though one entry served
    // them all.
    EXPECT_EQ(1003, sel.GetChangeCount());
    sel.DeselectNotation(high);
    score->PurgeDeselected();
    EXPECT_EQ(0, sel.GetEntryCount());
    sel.RemoveAll(FALSE);
    // Deselecting, purging and RemoveAll on the now empty list are three calls, but the counter
    // rises by two, from 1003 to 1005. So one of them doesn't count as a change.
    EXPECT_EQ(1005, sel.GetChangeCount());
}

TEST_F(SelectionTest, RaisingAndLoweringKeepsThePickedNoteHeads) {
    CSelectedNotationList& sel = *score->GetSelection();
    // A third head on chord A that is not picked. It shows whether lowering brings back the picked
    // heads or simply all of them. The chord takes the head in on construction, as the count of
    // three below confirms.
    CNoteHead* extra = new CNoteHead(a, 48);
    extra->m_rect = RECT{0, 0, 64, 64};
    CNoteHead* high = a->GetNoteHeads()[0];
    CNoteHead* low = a->GetNoteHeads()[1];
    sel.AddNotation(high, FALSE);
    sel.AddNotation(low, FALSE);
    EXPECT_TRUE(sel.ConvertChordsAndNoteHeads(TRUE));
    // Two heads of the same chord are raised to one entry, not two.
    EXPECT_EQ((std::vector<CNotation*>{a}), sel.GetSelectedObjects());
    EXPECT_TRUE(sel.ConvertChordsAndNoteHeads(FALSE));
    // The raised chord remembers which heads it came from: two return here, and the extra one
    // stays out.
    EXPECT_EQ((std::vector<CNotation*>{high, low}), sel.GetSelectedObjects());

    // A chord selected directly is lowered to all its note heads.
    sel.RemoveAll(FALSE);
    sel.AddNotation(a, FALSE);
    sel.ConvertChordsAndNoteHeads(FALSE);
    // RemoveAll has also dropped the remembered picks, so the chord now yields its two original
    // heads and the extra one.
    EXPECT_EQ(3u, sel.GetSelectedObjects().size());
}

TEST_F(SelectionTest, TiesUpAndDownAndEntriesThatNoLongerResolve) {
    CSelectedNotationList& sel = *score->GetSelection();
    CNoteHead* headB = b->GetNoteHeads()[0];
    sel.AddNotation(headB, FALSE);
    // FALSE reports that nothing was converted, and the selection stays as it was.
    EXPECT_FALSE(sel.ConvertTiesAndNoteHeads(TRUE)) << "no tie involved";
    EXPECT_EQ((std::vector<CNotation*>{headB}), sel.GetSelectedObjects());
    // A tie is found again by the note it ends at, which answers through its engraving.
    CEventNoteOn* pOn = nullptr;
    // Finds the note-on at time 960. The loop runs to the end of the stream, so with several at
    // that time the last one would be used.
    for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetTime() == 960) {
            pOn = static_cast<CEventNoteOn*>(p);
        }
    }
    ASSERT_NE(nullptr, pOn);
    // The tie's end needs a head linked to the engraving of a real note event, because the tie's
    // locator goes through that note. A head without such a link could not be found again.
    auto* pTo = new CNoteHead(AddChord(0, 960, 0, 50, {}, 0), 0, 64, Engrave(pOn));
    CTie* tie = new CTie(headB, pTo);
    EXPECT_TRUE(sel.ConvertTiesAndNoteHeads(TRUE));
    EXPECT_EQ((std::vector<CNotation*>{tie}), sel.GetSelectedObjects());
    EXPECT_TRUE(sel.ConvertTiesAndNoteHeads(FALSE));
    // Lowering a tie selects the head where it starts. The head at its end, pTo, is not added.
    EXPECT_EQ((std::vector<CNotation*>{headB}), sel.GetSelectedObjects());

    // An entry whose object is gone is deleted by the conversion (the list owns it).
    sel.AddNotation(c->GetNoteHeads()[0], FALSE);
    // Counted before the chord is deleted, while the entry for its head is still in the list. The
    // conversion must then remove exactly that one.
    const int nEntries = sel.GetEntryCount();
    delete c;
    sel.ConvertTiesAndNoteHeads(FALSE);
    EXPECT_EQ(nEntries - 1, sel.GetEntryCount());
}

TEST_F(SelectionTest, RegionsJoinTouchingNotesOnlyWhenAsked) {
    CSelectedNotationList& sel = *score->GetSelection();
    CNoteHead* first = a->GetNoteHeads()[0];
    CNoteHead* second = b->GetNoteHeads()[0];
    // The end is set by hand so that the first note runs from 0 to 480 and the second from 480 to
    // 960. They touch without overlapping, which is the case the join option decides.
    first->m_endLocation = CLocation(0, 480); // ends where B starts
    second->m_endLocation = CLocation(0, 960);
    sel.AddNotation(first, FALSE);
    sel.AddNotation(second, FALSE);
    CSelectionRegionList regions;
    regions.BuildFromSelection(sel, TRUE, FALSE, FALSE, FALSE, conductor);
    ASSERT_EQ(1, regions.GetCount());
    EXPECT_EQ(CLocation(0, 0), regions.Get(0).start);
    EXPECT_EQ(CLocation(0, 960), regions.Get(0).end);
    // The joined region, 0 to 960, keeps a sign that notes start at more than one place in it,
    // here 0 and 480.
    EXPECT_TRUE(regions.Get(0).bSeveralStarts);
    regions.BuildFromSelection(sel, FALSE, FALSE, FALSE, FALSE, conductor);
    // Without joining, the same notes give 0 to 480 and 480 to 960. A count of 2 and not 3 also
    // shows that building again replaces the earlier regions.
    EXPECT_EQ(2, regions.GetCount());
}

// ---- Engraving links and vertical objects

class CLinkedProbe : public CNotationLinkedToEngrave {
public:
    void SetEngrave(CEngrave* p) override { m_pEngrave = p; }
    CEngrave* GetEngrave() const override { return m_pEngrave; }
    CEngrave* m_pEngrave = nullptr;
};

// Stores one notation pointer, the head of the chain. Further objects linked to the same record
// are reached from there through GetNextLinked.
class CRecordWithLink : public CEngrave {
public:
    void SetNotationObject(CNotation* p) override { m_pNotation = p; }
    CNotation* GetNotationObject() const override { return m_pNotation; }
    CNotation* m_pNotation = nullptr;
};

TEST(NotationLinks, UnlinkingFromTheMiddleAndFromTheHead) {
    CRecordWithLink record;
    CLinkedProbe one, two, three;
    one.LinkEngrave(&record);
    two.LinkEngrave(&record);
    three.LinkEngrave(&record); // the chain: three, two, one
    // A new link goes in at the head, so the object linked last is the one the record points to.
    EXPECT_EQ(&three, record.GetNotationObject());
    two.UnlinkEngrave(FALSE);
    EXPECT_EQ(&three, record.GetNotationObject());
    // Removing the middle leaves the record alone and joins its neighbours: three, two, one
    // becomes three, one. Without that step the chain would still lead through the unlinked
    // object.
    EXPECT_EQ(&one, three.GetNextLinked());
    EXPECT_EQ(nullptr, two.GetEngrave());
    three.UnlinkEngrave(FALSE);
    // Removing the head has to move the record's own pointer to the next object, which the removal
    // from the middle didn't need.
    EXPECT_EQ(&one, record.GetNotationObject());
    one.UnlinkEngrave(TRUE);
    EXPECT_EQ(nullptr, record.GetNotationObject());
    EXPECT_EQ(nullptr, one.GetEngrave());
}

TEST_F(SelectionTest, VerticalObjectsAndCells) {
    CVerticalMeasure* pColumn = system->GetVerticalMeasure(1);
    // A time without a slice makes one; the cell keeps its row in time order.
    CChordCell* pLate = new CChordCell(1, system, TIMEVALUE(960), staff->GetMeasure(1));
    EXPECT_NE(nullptr, pColumn->FindSlice(TIMEVALUE(960)));
    // Created after the cell at 960 but earlier in time, so appending new cells at the end of the
    // row would put it in the wrong place.
    CChordCell* pEarly = new CChordCell(1, system, TIMEVALUE(240), staff->GetMeasure(1));
    CCell* pFirst = staff->GetMeasure(1)->GetFirstCell(10);
    EXPECT_EQ(nullptr, pFirst->GetPreviousInRow());
    EXPECT_EQ(pEarly, pLate->GetPreviousInRow());
    // A cell sits in two structures at once, the staff's measure and the column of slices.
    // FindAncestor picks the path by the class asked for.
    EXPECT_EQ(staff->GetMeasure(1), pLate->FindAncestor(RUNTIME_CLASS(CMeasure)));
    EXPECT_EQ(pColumn, pLate->FindAncestor(RUNTIME_CLASS(CVerticalMeasure)));
    // Without create nothing is made; a rest is not found where a chord with notes is.
    CVerticalSlice* pSlice = pColumn->FindSlice(TIMEVALUE(0));
    EXPECT_EQ(nullptr,
              pColumn->FindSlice(TIMEVALUE(960))->GetChord(1, system, staff->GetMeasure(1), 0, FALSE));
    // Confirms that the lookup above left no empty chord behind in the cell.
    EXPECT_TRUE(pLate->GetChords().empty());
    EXPECT_EQ(nullptr, pSlice->GetRest(1, system, staff->GetMeasure(1), 1, FALSE));
    // With create set, the place is already taken by a chord with notes, so the call throws and
    // does not put a rest over it. Callers that pass TRUE must be ready for the exception.
    EXPECT_THROW(pSlice->GetRest(1, system, staff->GetMeasure(1), 1, TRUE), CNotationException);
    // Deleting with detach leaves the slice and the row without the object.
    CVerticalSlice* pLateSlice = pLate->GetSlice();
    pLate->Delete(TRUE, TRUE, FALSE, TRUE);
    EXPECT_EQ(nullptr, pLateSlice->GetFirstObject());
    // The earlier cell was linked to the deleted one. A link left in place here would point to
    // freed memory.
    EXPECT_EQ(nullptr, pEarly->m_pNextInRow);
}

} // namespace
} // namespace QV::test
