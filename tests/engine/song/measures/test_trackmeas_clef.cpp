/*
 * Checks the clef and key handling of a track measure: the ordered, doubly linked list of clef
 * changes inside it, its own clef at the start, and its key in concert and written form. Most
 * tests walk a table of cases on one measure and must therefore restore or overwrite its state in
 * each round. List contents are compared as short strings, engraving flags show which measures an
 * edit touched, and ExpectUndoable runs an edit as a command that has to be reversible. Records
 * and songs are also written and read back to see that the links survive.
 */
#include "MeasureFixture.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/measures/Trckmeas.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// Adds helpers that build a measure's clef changes, read them back as text and remove them again.
// Tests can so state a whole list in one string instead of following the pointers themselves.
class ClefTest : public MeasureFixture {
public:
    // "clef@ticks" for each change from the first, separated by blanks. The backward links
    // must give the same list in reverse, and every change has the grace offset.
    std::string Changes(int nMeasure) const {
        std::string text;
        std::vector<const CTrackMidMeasureClef*> forward;
        const CTrackMidMeasureClef* pPrev = nullptr;
        for (const CTrackMidMeasureClef* p = Measure(nMeasure)->GetFirstClefChange(); p != nullptr;
             p = p->m_pNext) {
            // These are EXPECT checks, so a broken link is reported while the walk goes on and the
            // text still shows the rest of the list. For the first change the expected backward
            // link is null.
            EXPECT_EQ(pPrev, p->m_pPrev) << "link before " << p->m_time.GetTicks();
            EXPECT_EQ(CTrackMidMeasureClef::kGraceOffset, p->m_time.m_nGrace);
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(p->m_nClef) + '@' + std::to_string(p->m_time.GetTicks());
            pPrev = p;
        }
        return text;
    }

    // The constructor links the new change into the measure's list, so the returned pointer is
    // only needed by tests that go on using that change. Without an undo manager the addition is
    // not recorded.
    CTrackMidMeasureClef* Add(int nMeasure, int nTicks, int nClef, CUndoManager* pUndo = nullptr) {
        return new CTrackMidMeasureClef(pUndo, TIMEVALUE(nTicks), nClef, Measure(nMeasure));
    }

    static void RemoveChanges(CTrackMeasure* pMeasure) {
        // The first change is fetched anew in each round; the loop ends because Delete unlinks the
        // change it is called on.
        while (CTrackMidMeasureClef* p = pMeasure->GetFirstClefChange()) {
            p->Delete(nullptr, true);
        }
    }
};

// The expected strings in this file contain the numeric values of these constants: 1377 for
// treble, 354 for bass, 867 for alto and 355 for tenor. If a constant changes, the strings must
// change with it.
constexpr int T = CLEF_TREBLE;
constexpr int B = CLEF_BASS;
constexpr int A = CLEF_ALTO;
constexpr int N = CLEF_TENOR;

TEST_F(ClefTest, ChangesStayInTimeOrderAndALaterOneGoesFirstAtEqualTimes) {
    struct Case {
        std::vector<std::pair<int, int>> added; // ticks, clef
        const char* expected;
    };
    // Only times are sorted; among equal times the newest stands first. With bass at 0, then alto,
    // tenor and treble all at 960, each newcomer goes before the others at 960, giving treble,
    // tenor, alto after the bass.
    const Case cases[] = {
        {{{960, B}}, "354@960"},
        {{{960, B}, {480, A}}, "867@480 354@960"},
        {{{480, A}, {960, B}}, "867@480 354@960"},
        {{{480, A}, {1440, B}, {960, N}}, "867@480 355@960 354@1440"},
        // Equal times: the change added later stands before, at the front, in the middle
        // and at the end of the list.
        {{{960, B}, {960, A}}, "867@960 354@960"},
        {{{0, B}, {960, A}, {960, N}, {960, T}}, "354@0 1377@960 355@960 867@960"},
        {{{480, B}, {960, A}, {1440, N}, {1440, T}}, "354@480 867@960 1377@1440 355@1440"},
        {{{0, B}, {1440, T}, {960, A}, {960, N}}, "354@0 355@960 867@960 1377@1440"},
    };
    for (const Case& c : cases) {
        for (const auto& [nTicks, nClef] : c.added) {
            Add(1, nTicks, nClef);
        }
        EXPECT_EQ(c.expected, Changes(1));
        // All cases share measure 1, so a change left behind would show up in the next expected
        // string.
        RemoveChanges(Measure(1));
    }
}

TEST_F(ClefTest, RemovingAChangeRelinksItsNeighbours) {
    CTrackMeasure* pMeasure = Measure(1);
    // Four changes let the test take one from the middle, one from the front and one from the end,
    // and still have one left that is first and last at once.
    CTrackMidMeasureClef* pFirst = Add(1, 0, B);
    CTrackMidMeasureClef* pMiddle = Add(1, 960, A);
    CTrackMidMeasureClef* pLast = Add(1, 1440, N);
    Add(1, 1800, T);
    pMiddle->Delete(nullptr, true);
    EXPECT_EQ("354@0 355@1440 1377@1800", Changes(1));
    pFirst->Delete(nullptr, true);
    EXPECT_EQ("355@1440 1377@1800", Changes(1));
    // The treble change at 1800 was not kept in a variable; it is reached as the last of the list,
    // which also checks that lookup before and after the removal.
    pMeasure->GetLastMidMeasureClef()->Delete(nullptr, true);
    EXPECT_EQ("355@1440", Changes(1));
    EXPECT_EQ(pLast, pMeasure->GetLastMidMeasureClef());

    // A change after the first without a link back is a broken list: the assertion.
    CTrackMidMeasureClef stray;
    // Setting the parent by hand makes the stray look like a member of the measure although it was
    // never linked in. It is not the first change and has no previous one, which is the state
    // RemoveMidMeasureClef must refuse.
    stray.m_pParent = pMeasure;
    EXPECT_THROW(pMeasure->RemoveMidMeasureClef(nullptr, &stray), CNotationException);
    std::string text;
    GetLastError(&text);
    EXPECT_NE(std::string::npos, text.find("(Trckmeas:")) << text;
}

TEST_F(ClefTest, TheClefAtATime) {
    CTrackMeasure* pMeasure = Measure(2);
    pMeasure->SetClef(nullptr, T);
    Add(2, 480, B);
    Add(2, 1440, A);
    struct Case {
        int nTicks;
        bool bOrBefore;
        int nClef;
        int nFoundAt; // ticks of the change found, -1 for none
    };
    // With "or before", the latest change at or before the time counts: 1439 still finds the bass
    // at 480, and 1900 finds the alto at 1440. Without it only an exact time matches. When no
    // change is found, GetClefAt falls back to the measure's own treble clef.
    const Case cases[] = {
        {0, true, T, -1},     {0, false, T, -1},     {479, true, T, -1},   {480, false, B, 480},
        {480, true, B, 480},  {960, true, B, 480},   {960, false, T, -1},  {1440, false, A, 1440},
        {1439, true, B, 480}, {1900, true, A, 1440}, {1900, false, T, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nTicks) + (c.bOrBefore ? " or before" : ""));
        EXPECT_EQ(c.nClef, pMeasure->GetClefAt(TIMEVALUE(c.nTicks), c.bOrBefore));
        const CTrackMidMeasureClef* p =
            pMeasure->FindMidMeasureClef(TIMEVALUE(c.nTicks), c.bOrBefore);
        EXPECT_EQ(c.nFoundAt, p != nullptr ? p->m_time.GetTicks() : -1);
    }
    EXPECT_EQ(A, pMeasure->GetClefAtEnd());
    // The question concerns changes inside the measure only. Measure 2 has an alto change and
    // answers yes for bass; measure 1 has no changes yet and answers no, whatever its own clef is.
    EXPECT_TRUE(pMeasure->HasMidMeasureClefOtherThan(B));
    EXPECT_FALSE(Measure(1)->HasMidMeasureClefOtherThan(B));
    Add(1, 960, B);
    EXPECT_FALSE(Measure(1)->HasMidMeasureClefOtherThan(B));
    EXPECT_TRUE(Measure(1)->HasMidMeasureClefOtherThan(A));
    EXPECT_EQ(T, Measure(0)->GetClefAtEnd());
}

TEST_F(ClefTest, SettingAClefAtATimeReplacesAChangeThere) {
    CTrackMeasure* pMeasure = Measure(1);
    ClearEngravingFlags();
    // The checks after this call see the new clef, so ExpectUndoable leaves the edit in force when
    // it returns. Later steps in this and the other tests build on that.
    ExpectUndoable("Add Clef", [&] { pMeasure->SetMidMeasureClef(TIMEVALUE(960), B); });
    EXPECT_EQ("354@960", Changes(1));
    EXPECT_EQ("1", Flagged());

    ClearEngravingFlags();
    // The pointer is kept to show that replacing alters the existing change in place; deleting it
    // and adding another would give the same string.
    CTrackMidMeasureClef* pChange = pMeasure->GetFirstClefChange();
    ExpectUndoable("Replace Clef", [&] { pMeasure->SetMidMeasureClef(TIMEVALUE(960), A); });
    EXPECT_EQ("867@960", Changes(1));
    EXPECT_EQ(pChange, pMeasure->GetFirstClefChange());
    EXPECT_EQ("1", Flagged());

    ExpectUndoable("Second Clef", [&] { pMeasure->SetMidMeasureClef(TIMEVALUE(480), N); });
    EXPECT_EQ("355@480 867@960", Changes(1));
}

TEST_F(ClefTest, SettingTheMeasureClefDropsLeadingChangesThatRepeatIt) {
    struct Case {
        std::vector<int> clefs; // changes at 240, 480, 720, ...
        int nNewClef;
        const char* expected;
    };
    // Changes are dropped from the front for as long as they equal the new clef, and the first
    // different one ends this. For bass, bass, alto, bass and a new bass clef, those at 240 and
    // 480 go, while the bass at 960 stays because it follows the alto.
    const Case cases[] = {
        {{B, B, A, B}, B, "867@720 354@960"},
        {{A, B}, B, "867@240 354@480"},
        {{B}, B, ""},
        {{B, B}, B, ""},
        {{B, A}, T, "354@240 867@480"},
        {{}, B, ""},
    };
    for (const Case& c : cases) {
        CTrackMeasure* pMeasure = Measure(1);
        // Percussion is none of the new clefs in the table, so SetClef has a real change to make
        // in every case, even where no clef change is dropped.
        pMeasure->SetClef(nullptr, CLEF_PERCUSSION);
        int nTicks = 240;
        for (int nClef : c.clefs) {
            Add(1, nTicks, nClef);
            nTicks += 240;
        }
        ClearEngravingFlags();
        ExpectUndoable("Set Clef", [&] { pMeasure->SetClef(Undo(), c.nNewClef); });
        EXPECT_EQ(c.nNewClef, pMeasure->GetClef());
        EXPECT_EQ(c.expected, Changes(1));
        if (pMeasure->GetFirstClefChange() != nullptr) {
            EXPECT_EQ(nullptr, pMeasure->GetFirstClefChange()->m_pPrev);
        }
        EXPECT_EQ("1", Flagged());
        RemoveChanges(pMeasure);
    }
}

TEST_F(ClefTest, SettingAKey) {
    struct Case {
        const char* name;
        int nTransposition;
        KEYSIG concert; // before
        KEYSIG written; // before
        KEYSIG key;     // the new key
        // True gives the new key as concert key, from which the written key normally follows by
        // the transposition. False sets the written key alone.
        bool bConcert;
        KEYSIG expectedConcert;
        KEYSIG expectedWritten;
    };
    const KEYSIG none(0, ACC_NONE);
    // Enharmonic partners are a flat and a sharp key whose counts add up to 12: 6 and 6, 7 and 5,
    // 5 and 7. Moving between partners leaves the sound as it was, so the written key stays. From
    // 6 flats to 5 sharps the sum is 11, a different sound, and the written key is worked out
    // anew.
    const Case cases[] = {
        {"enharmonic partner keeps the written key",
         0,
         {6, ACC_FLAT},
         {6, ACC_FLAT},
         {6, ACC_SHARP},
         true,
         {6, ACC_SHARP},
         {6, ACC_FLAT}},
        {"7 flats to 5 sharps",
         3,
         {7, ACC_FLAT},
         {4, ACC_SHARP},
         {5, ACC_SHARP},
         true,
         {5, ACC_SHARP},
         {4, ACC_SHARP}},
        {"5 flats to 7 sharps",
         0,
         {5, ACC_FLAT},
         {5, ACC_FLAT},
         {7, ACC_SHARP},
         true,
         {7, ACC_SHARP},
         {5, ACC_FLAT}},
        // Eb sounding on a track two semitones down is written in F.
        {"transposing track",
         -2,
         {2, ACC_SHARP},
         {4, ACC_SHARP},
         {3, ACC_FLAT},
         true,
         {3, ACC_FLAT},
         {1, ACC_FLAT}},
        {"not a pair: 6 flats to 5 sharps",
         0,
         {6, ACC_FLAT},
         {6, ACC_FLAT},
         {5, ACC_SHARP},
         true,
         {5, ACC_SHARP},
         {5, ACC_SHARP}},
        {"from count 0",
         2,
         none,
         {2, ACC_FLAT},
         {1, ACC_SHARP},
         true,
         {1, ACC_SHARP},
         {1, ACC_FLAT}},
        {"written form leaves the concert key",
         -2,
         {3, ACC_FLAT},
         {1, ACC_FLAT},
         {2, ACC_SHARP},
         false,
         {3, ACC_FLAT},
         {2, ACC_SHARP}},
        {"written form to count 0",
         0,
         {2, ACC_SHARP},
         {2, ACC_SHARP},
         none,
         false,
         {2, ACC_SHARP},
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        track->SetTransposition(nullptr, c.nTransposition);
        CTrackMeasure* pMeasure = Measure(2);
        // The keys go straight into the fields, after the transposition is set, so the starting
        // pair is exactly that of the table. It need not be a pair that SetKey would produce
        // itself.
        pMeasure->m_concertKey = c.concert;
        pMeasure->m_writtenKey = c.written;
        ClearEngravingFlags();
        ExpectUndoable("Set Key", [&] {
            pMeasure->SetKey(Undo(), c.key.m_nAccidentals, c.key.m_nKind, c.bConcert);
        });
        EXPECT_EQ(c.expectedConcert, pMeasure->GetConcertKey());
        EXPECT_EQ(c.expectedWritten, pMeasure->GetWrittenKey());
        // Later measures keep their own keys, so only the edited one needs engraving.
        EXPECT_EQ("2", Flagged());
    }
}

TEST_F(ClefTest, SettingTheSameKeyDoesNothing) {
    struct Case {
        const char* name;
        KEYSIG stored;
        KEYSIG key;
    };
    // With no accidentals the kind has no meaning, so two such keys count as the same even when
    // their kinds differ. The stored kind must then stay as it was, because it is part of the
    // saved bytes.
    const Case cases[] = {
        {"count 0, other kind", {0, ACC_NONE}, {0, ACC_FLAT}},
        {"count 0, sharps kind", {0, ACC_FLAT}, {0, ACC_SHARP}},
        {"same key", {3, ACC_SHARP}, {3, ACC_SHARP}},
    };
    for (const Case& c : cases) {
        for (bool bConcert : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (bConcert ? ", concert" : ", written"));
            CTrackMeasure* pMeasure = Measure(1);
            pMeasure->m_concertKey = c.stored;
            pMeasure->m_writtenKey = c.stored;
            ClearEngravingFlags();
            const Bytes before = Current();
            song->BeginTransaction("Set Key", 0);
            pMeasure->SetKey(Undo(), c.key.m_nAccidentals, c.key.m_nKind, bConcert);
            // A command in which nothing changed still ends with 1, so the proof that nothing
            // happened lies in the equal bytes and the empty flags.
            ASSERT_EQ(1, song->EndTransaction(0, TRUE));
            EXPECT_TRUE(SameBytes(before, Current()));
            EXPECT_EQ(c.stored, pMeasure->GetConcertKey());
            EXPECT_EQ(c.stored, pMeasure->GetWrittenKey());
            EXPECT_EQ("", Flagged());
        }
    }
}

TEST_F(ClefTest, ThePreviousKeyAndCopyingClefAndKeys) {
    // Measure i gets i + 1 sharps as concert key and i + 1 flats as written key. An answer thus
    // tells both which measure it came from and which form was read: 3 flats can only be the
    // written key of measure 2.
    for (int i = 0; i < 4; ++i) {
        Measure(i)->m_concertKey = KEYSIG(i + 1, ACC_SHARP);
        Measure(i)->m_writtenKey = KEYSIG(i + 1, ACC_FLAT);
    }
    KEYSIG key;
    // Measure 0 has no predecessor and answers its own key, 1 sharp; measure 3 answers with the 3
    // accidentals of measure 2.
    Measure(0)->GetPreviousKey(key, true);
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), key);
    Measure(0)->GetPreviousKey(key, false);
    EXPECT_EQ(KEYSIG(1, ACC_FLAT), key);
    Measure(3)->GetPreviousKey(key, true);
    EXPECT_EQ(KEYSIG(3, ACC_SHARP), key);
    Measure(3)->GetPreviousKey(key, false);
    EXPECT_EQ(KEYSIG(3, ACC_FLAT), key);
    // Without a measure before it, a measure answers its own key.
    CTrackMeasure loose;
    // The index claims there are measures before this one, but the measure belongs to no track.
    // GetPreviousKey must not rely on the index alone and falls back to the measure's own key.
    loose.m_nMeasureIndex = 2;
    loose.m_concertKey = KEYSIG(5, ACC_FLAT);
    loose.GetPreviousKey(key, true);
    EXPECT_EQ(KEYSIG(5, ACC_FLAT), key);

    Measure(1)->SetClef(nullptr, A);
    Measure(1)->SetKeyFlag(nullptr, 7);
    // Copying asks for no engraving; undo gives the bytes back.
    ClearEngravingFlags();
    const Bytes before = Current();
    song->BeginTransaction("Copy", 0);
    // The clef, both keys and the key mark move together. The source was given an alto clef and
    // mark 7 beforehand so that each copied value can be recognized in the target.
    Measure(3)->CopyClefAndKeys(Undo(), Measure(1));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("", Flagged());
    EXPECT_EQ(A, Measure(3)->GetClef());
    EXPECT_EQ(KEYSIG(2, ACC_SHARP), Measure(3)->GetConcertKey());
    EXPECT_EQ(KEYSIG(2, ACC_FLAT), Measure(3)->GetWrittenKey());
    EXPECT_EQ(7, Measure(3)->GetKeyMark());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(ClefTest, KeyMarksOfTheTrackKeyOperations) {
    struct Case {
        const char* name;
        std::function<void(CTrack*, CUndoManager*)> edit;
        const char* marks; // measures 0..3
    };
    // For all measures, measure 0 gets 0 even when marking is asked for. For the range 1 to 2,
    // marking puts 1 on its first measure and on measure 3, where the range has ended, and leaves
    // the 2 of the inner measure. Without marking, only the first measure of the range changes, to
    // 0. The range call takes no undo manager, yet must be undoable like the others.
    const Case cases[] = {
        {"all measures, marked",
         [](CTrack* p, CUndoManager* u) {
             p->SetKeySignatureInAllMeasures(u, 3, ACC_FLAT, true, true);
         },
         "0111"},
        {"all measures, unmarked",
         [](CTrack* p, CUndoManager* u) {
             p->SetKeySignatureInAllMeasures(u, 3, ACC_FLAT, false, true);
         },
         "0000"},
        {"range, marked",
         [](CTrack* p, CUndoManager*) { p->SetKeySignatureRange(1, 2, 2, ACC_SHARP, true, true); },
         "2121"},
        {"range, unmarked",
         [](CTrack* p, CUndoManager*) { p->SetKeySignatureRange(1, 2, 2, ACC_SHARP, true, false); },
         "2022"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i) {
            // The value 2 is one that none of these operations writes, so any 2 in the result is a
            // measure whose mark was left alone.
            Measure(i)->SetKeyFlag(nullptr, 2);
        }
        ExpectUndoable(c.name, [&] { c.edit(track, Undo()); });
        std::string marks;
        for (int i = 0; i < 4; ++i) {
            marks += std::to_string(Measure(i)->GetKeyMark());
        }
        EXPECT_EQ(c.marks, marks);
    }
}

TEST_F(ClefTest, TheChangeRecordRoundTrips) {
    // Parent, time as three words, the clef as a word, the next and the previous change.
    const Bytes record = RecordBytes()
                             .NewClass("CTrackMidMeasureClef", 513)
                             .Ref(0)
                             .Word(720)
                             .Word(1920)
                             .Word(CTrackMidMeasureClef::kGraceOffset)
                             .Word(B)
                             .Ref(0)
                             .Ref(0)
                             .bytes;
    // The record names no parent and no neighbours, so the change can be read on its own, without
    // a measure around it.
    std::unique_ptr<CTrackMidMeasureClef> pRead = ReadRecord<CTrackMidMeasureClef>(record);
    ASSERT_NE(nullptr, pRead);
    EXPECT_EQ(B, pRead->m_nClef);
    EXPECT_EQ(720, pRead->m_time.GetTicks());
    EXPECT_EQ(CTrackMidMeasureClef::kGraceOffset, pRead->m_time.m_nGrace);
    {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(pRead.get());
        // The archive buffers what it writes, so it has to be closed before the file hands over
        // its bytes; otherwise the end of the record could be missing.
        ar.Close();
        EXPECT_TRUE(SameBytes(record, file.Detach()));
    }

    // In a song, the chain comes back linked both ways.
    Add(1, 960, B);
    Add(1, 480, A);
    // The tenor is added after the alto at the same time and so stands before it. Loading must
    // keep this order and not sort or insert the changes anew, which could turn the two round.
    Add(1, 480, N);
    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    const CTrackMeasure* pMeasure = FirstTrack(*copy)->GetMeasure(1, nullptr, false);
    // The Changes helper reads the fixture's own song, so the loaded copy is walked here by hand.
    // The parent is checked as well: it has to be the measure of the copy.
    std::string text;
    const CTrackMidMeasureClef* pPrev = nullptr;
    for (const CTrackMidMeasureClef* p = pMeasure->GetFirstClefChange(); p != nullptr;
         p = p->m_pNext) {
        EXPECT_EQ(pPrev, p->m_pPrev);
        EXPECT_EQ(pMeasure, p->GetParent());
        text += std::to_string(p->m_nClef) + '@' + std::to_string(p->m_time.GetTicks()) + ' ';
        pPrev = p;
    }
    EXPECT_EQ("355@480 867@480 354@960 ", text);
}

TEST_F(ClefTest, ClefAndKeyEditsAreUndoneToTheBytes) {
    CTrackMeasure* pMeasure = Measure(2);
    Add(2, 480, B);
    CTrackMidMeasureClef* pMiddle = Add(2, 960, A);
    Add(2, 1440, N);
    // The steps build on each other. The list starts with 480, 960 and 1440; removing the middle
    // and then the first leaves 1440, after which 0 is added at the front and 720 between the two.
    // Insertion and removal are thus undone at different places in the list.
    ExpectUndoable("Change Clef", [&] { pMiddle->SetClef(T); });
    ExpectUndoable("Remove Change", [&] { pMiddle->Delete(Undo(), true); });
    // The first change is looked up inside the command, when the middle one is already gone, so no
    // pointer from before that removal is needed.
    ExpectUndoable("Remove First", [&] { pMeasure->GetFirstClefChange()->Delete(Undo(), true); });
    ExpectUndoable("Add Before", [&] { Add(2, 0, A, Undo()); });
    ExpectUndoable("Add Between", [&] { Add(2, 720, T, Undo()); });
    ExpectUndoable("Key Mark", [&] { pMeasure->SetKeyFlag(Undo(), 0); });
    ExpectUndoable("Key", [&] { pMeasure->SetKey(Undo(), 4, ACC_SHARP, true); });
}

} // namespace
} // namespace QV::test
