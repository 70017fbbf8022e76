// Ornament engravings: their records, the finds by location, and the edits that keep an
// ornament and its notes together (each as an undoable command).
#include "tests/engine/engrave/OrnamentFixture.h"

#include "engine/engrave/GraceNoteGroup.h"
#include "engine/notation/elements/Notehead.h"

#include <functional>

namespace QV::test {
namespace {

// Lets plain TEST cases build the fixture as a local variable, so a table test can start each row
// on a fresh song. googletest runs SetUp only for tests it creates itself, so what such a local
// object needs has to be ready once its constructor has run.
class OrnamentRecordTest : public OrnamentFixture {
public:
    // The base test class declares this pure virtual; without the empty override the class could
    // not be instantiated inside another test.
    void TestBody() override {}
};

// The record of each class: the engraving's owner, the next ornament, the kind word, start
// and end as three words each, then the class's own fields.
TEST(OrnamentRecord, EachClassWritesAndReadsItsFields) {
    // Writes the part of the record that every ornament class shares. It has to run before the
    // class's own fields are appended, because the comparison is byte for byte. Nothing in the
    // test sets the kind word, so a newly built ornament must write 3 there by itself.
    const auto base = [](RecordBytes& r, const char* name) {
        r.NewClass(name, 513).Ref(0).Ref(0).Word(3);
        r.Word(1).Word(480).Word(1920); // start: measure 1, a quarter in
        r.Word(2).Word(0).Word(1920);   // end
    };
    // The trill is the one class here whose record holds no ornament code: an accidental word and
    // an extension byte take its place, and the code follows from the extension, 2 without it and
    // 3 with it.
    CEngraveTrill trill;
    trill.m_nUpperAccidental = ACC_FLAT;
    trill.m_bExtension = 1;
    CEngraveTurn turn;
    // The two accidentals differ on purpose, so a record that swapped upper and lower would not
    // match. The code is written after both of them.
    turn.m_nOrnamentCode = 4;
    turn.m_nUpperAccidental = ACC_SHARP;
    turn.m_nLowerAccidental = ACC_NATURAL;
    CEngraveMordent mordent;
    mordent.m_nOrnamentCode = 7;
    mordent.m_nAccidental = ACC_FLAT;
    CEngraveArpeggio arpeggio;
    arpeggio.m_nOrnamentCode = 9;
    CEngraveTremelo tremolo;
    tremolo.m_nOrnamentCode = 11;
    struct Case {
        CEngraveOrnament* pObject;
        const char* name;
        std::function<void(RecordBytes&)> fields;
    } cases[] = {
        {&trill, "CEngraveTrill", [](RecordBytes& r) { r.Word(ACC_FLAT).Byte(1); }},
        {&turn, "CEngraveTurn",
         [](RecordBytes& r) { r.Word(ACC_SHARP).Word(ACC_NATURAL).Word(4); }},
        {&mordent, "CEngraveMordent", [](RecordBytes& r) { r.Word(ACC_FLAT).Word(7); }},
        {&arpeggio, "CEngraveArpeggio", [](RecordBytes& r) { r.Word(9); }},
        {&tremolo, "CEngraveTremelo", [](RecordBytes& r) { r.Word(11); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These locations must agree with the words that base writes: 1 and 480 for the start, 2
        // and 0 for the end. The third word of each, 1920, is not passed here and comes from
        // CLocation itself.
        c.pObject->m_start = CLocation(1, 480);
        c.pObject->m_end = CLocation(2, 0);
        RecordBytes r;
        base(r, c.name);
        c.fields(r);
        // Checked against bytes built by hand, not only by a round trip, so a change in field
        // order or width fails even when writer and reader still agree with each other.
        EXPECT_TRUE(SameBytes(r.bytes, ObjectBytes(c.pObject)));
        std::unique_ptr<CEngraveOrnament> p = ReadAndRewrite<CEngraveOrnament>(r, 513);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.pObject->GetRuntimeClass(), p->GetRuntimeClass());
        EXPECT_EQ(c.pObject->GetOrnamentCode(), p->GetOrnamentCode());
        EXPECT_EQ(3, p->m_nKindWord);
        EXPECT_EQ(CLocation(2, 0), p->m_end);
        // A loaded ornament derives its accidentals again on the next engraving.
        EXPECT_TRUE(p->GetAccidentalsStale());
    }
    // The engraving filter's words that nothing sets start at 0.
    const CEngravingFilter filter;
    EXPECT_EQ(0, filter.m_nUnsetWord1);
    EXPECT_EQ(0, filter.m_nUnsetWord2);
}

TEST(OrnamentRecord, ASongWithOrnamentsReadsBackToTheSameBytes) {
    OrnamentRecordTest t;
    // 2400 ticks from 0:0 run past the first measure of 1920 and end at 1:480, so the saved song
    // holds a trill that crosses a barline. The chord at 1:960 starts after that end and gives the
    // arpeggio three notes.
    t.Add(0, 0, 72, 1920 + 480);
    t.Add(1, 960, 72, 480);
    t.Add(1, 960, 67, 480);
    t.Add(1, 960, 64, 480);
    t.song->BeginTransaction("Command", 0);
    ASSERT_TRUE(t.Convert(0, 0, kOrnamentTrillExtended, 120, ACC_FLAT));
    ASSERT_TRUE(t.Convert(1, 960, kOrnamentArpeggioDown));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    const Bytes bytes = t.Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
}

// Each edit of an ornament as a command: the check after it, and undo and redo exact.
TEST(OrnamentEdits, EachEditKeepsTheNotesInLineAndUndoesExactly) {
    // One row per edit. An entry of played gives start tick, pitch, a value that is 100
    // throughout, and end tick, so 60:74:100-120 is pitch 74 from 60 to 120. An entry of ornaments
    // gives code, start and end, so 6@0:0-0:240 is code 6 over the first 240 ticks. A null played
    // skips the comparison of notes, while an empty string demands that no notes are left;
    // ornaments is compared for every row.
    struct Case {
        const char* name;
        int nCode;
        int nLength;
        std::function<void(OrnamentFixture&, CEngraveOrnament*)> edit;
        const char* played;
        const char* ornaments;
    };
    const Case cases[] = {
        {"the sign deleted", 2, 480,
         [](OrnamentFixture& t, CEngraveOrnament* p) { p->Remove(t.Undo(), FALSE, TRUE, FALSE); },
         "0:72:100-60 60:74:100-120 120:72:100-180 180:74:100-240 240:72:100-300 "
         "300:74:100-360 360:72:100-420 420:74:100-480",
         ""},
        {"converted to the principal", 2, 480,
         [](OrnamentFixture& t, CEngraveOrnament* p) { p->ConvertToNormalNotes(t.Undo()); },
         "0:72:100-480", ""},
        {"a turn on the note converted", 4, 960,
         [](OrnamentFixture& t, CEngraveOrnament* p) { p->ConvertToNormalNotes(t.Undo()); },
         "0:72:100-960", ""},
        {"a tremolo converted", 10, 960,
         [](OrnamentFixture& t, CEngraveOrnament* p) { p->ConvertToNormalNotes(t.Undo()); },
         "0:72:100-960", ""},
        {"an arpeggio converted keeps every note of the chord", 8, 480,
         [](OrnamentFixture& t, CEngraveOrnament* p) { p->ConvertToNormalNotes(t.Undo()); },
         "0:72:100-480 0:67:100-480 0:64:100-480", ""},
        {"the principal's head deleted", 6, 240,
         [](OrnamentFixture& t, CEngraveOrnament* p) {
             // Pitch 72 is the principal. The sign and its one head stand for all the performed
             // notes, so accepting the deletion removes the neighbour at 74 as well and leaves the
             // measure empty.
             CNoteHead head(nullptr, 72);
             EXPECT_TRUE(p->OnNoteHeadDeleted(t.Undo(), &head));
         },
         "", ""},
        {"a foreign head deleted", 6, 240,
         [](OrnamentFixture& t, CEngraveOrnament* p) {
             // Pitch 75 is neither the principal 72 nor the neighbour 74, so the call returns
             // FALSE and both the notes and the ornament stay as they were.
             CNoteHead head(nullptr, 75);
             EXPECT_FALSE(p->OnNoteHeadDeleted(t.Undo(), &head));
         },
         "0:72:100-60 60:74:100-120 120:72:100-240", "6@0:0-0:240"},
        {"a tremolo's head deleted", 10, 960,
         [](OrnamentFixture& t, CEngraveOrnament* p) {
             CNoteHead head(nullptr, 72);
             EXPECT_TRUE(p->OnNoteHeadDeleted(t.Undo(), &head));
         },
         "", ""},
        {"transposed up a tone", 6, 240,
         [](OrnamentFixture& t, CEngraveOrnament* p) {
             // Cleared first, so that the flag found set afterwards can only come from the
             // transposition and not from the conversion that made the ornament.
             p->SetAccidentalsStale(FALSE);
             // Moving the principal from 72 to 74 carries the neighbour by the same two semitones,
             // from 74 to 76. The old neighbour and the new principal share pitch 74, so the notes
             // cannot be told apart by pitch once some have moved.
             p->TransposeNotes(t.Undo(), 0, 72, 74);
             EXPECT_TRUE(p->GetAccidentalsStale());
         },
         "0:74:100-60 60:76:100-120 120:74:100-240", "6@0:0-0:240"},
        {"split", 2, 480,
         [](OrnamentFixture& t, CEngraveOrnament* p) {
             // Cutting 0-480 at 240 leaves two trills that meet there. Both report code 3 because
             // the set-up below switches the extension on for every row with code 2.
             EXPECT_TRUE(p->SplitAt(t.Undo(), CLocation(0, 240)));
         },
         nullptr, "3@0:0-0:240 3@0:240-0:480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrnamentRecordTest t;
        // An arpeggio needs a chord, so this row gets two more notes under the 72. They are added
        // first, yet the expected text lists the chord from the top down.
        if (c.nCode == kOrnamentArpeggioUp) {
            t.Add(0, 0, 67, c.nLength);
            t.Add(0, 0, 64, c.nLength);
        }
        t.Add(0, 0, 72, c.nLength);
        t.song->BeginTransaction("Make", 0);
        ASSERT_TRUE(t.Convert(0, 0, c.nCode)) << LastErrorText();
        // Gives the trill values that the split row can look for in both halves. The other rows
        // with code 2 pass through here too, and their neighbour still plays as 74.
        if (c.nCode == kOrnamentTrill) {
            auto* pTrill = static_cast<CEngraveTrill*>(t.OrnamentAt(0, 0));
            pTrill->SetExtension(t.Undo(), TRUE);
            pTrill->SetOrnamentAccidentals(t.Undo(), ACC_NATURAL, 16, FALSE);
        }
        // Closing the transaction here makes the set-up a command of its own, separate from the
        // edit under test.
        ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
        CEngraveOrnament* p = t.OrnamentAt(0, 0);
        ASSERT_NE(nullptr, p);
        // Deleting a head the ornament does not accept only lets the head go.
        const bool bChanges = std::string(c.name) != "a foreign head deleted";
        // For the foreign head the helper is told to expect no change to the song; every other row
        // must change it.
        t.ExpectExactUndo([&] { c.edit(t, p); }, c.name, bChanges);
        if (c.played != nullptr) {
            EXPECT_EQ(c.played, t.Played());
        }
        EXPECT_EQ(c.ornaments, t.Ornaments());
        // Rows are picked by their name text. Renaming this row would silently skip the check
        // below, and renaming the foreign head row would make the test expect a change that does
        // not happen.
        if (std::string(c.name) == "split") {
            // Both halves keep the trill's own fields.
            for (int nTicks : {0, 240}) {
                auto* q = static_cast<CEngraveTrill*>(t.OrnamentAt(0, nTicks));
                ASSERT_NE(nullptr, q);
                EXPECT_EQ(ACC_NATURAL, q->m_nUpperAccidental);
                EXPECT_EQ(1, q->m_bExtension);
            }
        }
    }
}

// MIDI pitches run from 0 to 127. The mordent on 120 also plays 122, so a shift by 7 fails on the
// neighbour (129) although the principal would just fit at 127. A shift by -130 falls below 0, and
// a shift by 5 is accepted because the neighbour lands exactly on 127.
TEST(OrnamentEdits, AShiftThatWouldLeaveTheMidiRangeIsRefused) {
    OrnamentRecordTest t;
    t.Add(0, 0, 120, 240);
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 0, kOrnamentMordentUp));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    CEngraveOrnament* p = t.OrnamentAt(0, 0);
    const std::string played = t.Played();
    // Taken before the refused shifts, so the later comparison proves that a refusal leaves no
    // note half moved.
    const Bytes before = t.Current();
    t.song->BeginTransaction("Shift", 0);
    EXPECT_FALSE(p->ShiftPitches(t.Undo(), 7));
    EXPECT_FALSE(p->ShiftPitches(t.Undo(), -130));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    EXPECT_TRUE(SameBytes(before, t.Current()));
    t.ExpectExactUndo([&] { EXPECT_TRUE(p->ShiftPitches(t.Undo(), 5)); }, "shift", true);
    EXPECT_EQ("0:125:100-60 60:127:100-120 120:125:100-240", t.Played());
}

TEST(OrnamentEdits, ACopiedTrillLosesItsLineAndAccidental) {
    OrnamentRecordTest t;
    CTrack* pOther = t.song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pOther->GetMeasure(3, nullptr, true);
    t.Add(0, 0, 72, 480);
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 0, kOrnamentTrillExtended, 120, ACC_FLAT));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    CEngraveOrnament* p = t.OrnamentAt(0, 0);
    CEngraveOrnament* pCopy = nullptr;
    t.ExpectExactUndo(
        [&] { pCopy = p->CopyToTrack(t.Undo(), pOther, CLocation(1, 0), CLocation(4, 0), 1920); },
        "copy", true);
    ASSERT_NE(nullptr, pCopy);
    // The source was an extended trill with a flat. The copy reports the plain trill code and no
    // accidental, while its length of 480 is kept: 0:0-0:480 becomes 1:0-1:480.
    EXPECT_EQ(kOrnamentTrill, pCopy->GetOrnamentCode());
    EXPECT_EQ(ACC_NONE, static_cast<CEngraveTrill*>(pCopy)->m_nUpperAccidental);
    EXPECT_EQ(CLocation(1, 0), pCopy->m_start);
    EXPECT_EQ(CLocation(1, 480), pCopy->m_end);
}

TEST(OrnamentFinds, ATrillIsFoundOverItsWholeRange) {
    OrnamentRecordTest t;
    // 1920 ticks from 0:960 end at 1:960, so the trill lies in two measures and the finds below
    // can be tried on both sides of the barline.
    t.Add(0, 960, 72, 1920);
    t.Add(0, 960, 67, 480);
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 960, kOrnamentTrill));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    CEngraveOrnament* pFirst = t.OrnamentAt(0, 960);
    ASSERT_NE(nullptr, pFirst);
    CTrack* pTrack = t.track;
    EXPECT_EQ(pFirst, pTrack->FindOrnamentCovering(CLocation(0, 1200), FALSE, nullptr));
    // Measure 1 at time 0 holds the continuation piece; the covering ornament is there.
    CEngraveOrnament* pAtBarline = pTrack->FindOrnamentCovering(CLocation(1, 0), FALSE, nullptr);
    ASSERT_NE(nullptr, pAtBarline);
    // The piece in measure 1 carries the start of the whole trill, not the barline. The test
    // compares this location and not the pointer, since the object found here need not be pFirst.
    EXPECT_EQ(CLocation(0, 960), pAtBarline->m_start);
    // The end is exclusive: at 1:960 the trill no longer covers anything, though the search by end
    // finds it there.
    EXPECT_EQ(nullptr, pTrack->FindOrnamentCovering(CLocation(1, 960), FALSE, nullptr));
    EXPECT_EQ(pFirst, pTrack->FindOrnamentCovering(CLocation(0, 960), TRUE, nullptr));
    EXPECT_EQ(pFirst, pTrack->FindOrnamentStartingAt(CLocation(0, 960), nullptr));
    // 1020 is where the second performed note begins, 60 ticks in. A search by start needs the
    // exact start of the ornament, and a search by end is equally strict.
    EXPECT_EQ(nullptr, pTrack->FindOrnamentStartingAt(CLocation(0, 1020), nullptr));
    EXPECT_NE(nullptr, pTrack->FindOrnamentEndingAt(CLocation(1, 960), nullptr));
    EXPECT_EQ(nullptr, pTrack->FindOrnamentEndingAt(CLocation(1, 900), nullptr));
    // Of the chord at the start only its first fresh note belongs to the trill.
    CTrackMeasureSlice* pStart = t.Slice(0, 960);
    EXPECT_TRUE(pFirst->IsNoteInOrnament(pStart->FindNote(72, 3)));
    EXPECT_FALSE(pFirst->IsNoteInOrnament(pStart->FindNote(67, 3)));
    EXPECT_FALSE(pFirst->HasLostPrincipal());
    EXPECT_EQ(72, pFirst->GetPrincipalPitch());
}

TEST(OrnamentEdits, ATremolosRepairDropsNotesOfNeitherChord) {
    OrnamentRecordTest t;
    t.Add(0, 0, 72, 480);
    t.Add(0, 480, 76, 480);
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 0, kOrnamentTremoloPair));
    // A stray note joins the third stroke of the first chord.
    t.Note(0, 240, 79, 120, 0, t.Undo());
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    t.ExpectExactUndo([&] { t.OrnamentAt(0, 0)->RepairPerformance(t.Undo()); }, "repair", true);
    // After the repair each stroke of 120 ticks sounds for 90, three quarters of its slot, and the
    // 79 is gone.
    EXPECT_EQ("0:72:100-90 120:76:100-210 240:72:100-330 360:76:100-450 "
              "480:72:100-570 600:76:100-690 720:72:100-810 840:76:100-930",
              t.Played());
    EXPECT_EQ("11@0:0-0:960", t.Ornaments());
}

TEST(OrnamentEdits, AnOrnamentMarksEveryMeasureItSpans) {
    OrnamentRecordTest t;
    t.Add(0, 960, 72, 1920);
    // Adding the note may flag measures itself; clearing here leaves only the flags that the
    // conversion sets.
    t.ClearEngravingFlags();
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 960, kOrnamentTrill));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    // The text lists the indexes of the flagged measures: 0, where the trill starts, and 1, where
    // it ends.
    EXPECT_EQ("01", t.Flagged());
    // Deleting the piece in the second measure marks the first one too.
    t.ClearEngravingFlags();
    t.song->BeginTransaction("Delete", 0);
    t.OrnamentAt(1, 0)->Delete(t.Undo(), true);
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    EXPECT_EQ("01", t.Flagged());
}

// Ending exactly on a barline does not count as crossing it. The first trill ends at 1:0 and fills
// measure 0, while the second runs from 1:960 to 2:960 and has a piece on each side of the
// barline.
TEST(OrnamentEdits, OnlyOrnamentsOverABarlineAreRemovedForIt) {
    OrnamentRecordTest t;
    t.Add(0, 0, 72, 1920);
    t.Add(1, 960, 72, 1920);
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 0, kOrnamentTrill));
    ASSERT_TRUE(t.Convert(1, 960, kOrnamentTrill));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    ASSERT_EQ("2@0:0-1:0 2@1:960-2:960", t.Ornaments());
    ASSERT_NE(nullptr, t.OrnamentAt(2, 0));
    t.ExpectExactUndo(
        [&] {
            // Both measures of the crossing trill get the call, so the removal must also cope with
            // a measure whose piece has already gone.
            for (int m : {0, 1, 2}) {
                t.Measure(m)->RemoveOrnamentsAcrossBarline(t.Undo());
            }
        },
        "remove", true);
    // The trill that fills its measure stays.
    EXPECT_EQ("2@0:0-1:0", t.Ornaments());
}

// Only the 72 is trilled; the 67 and 64 sound beside it. Converting back must replace the
// alternating notes with a single 72 of 480 ticks and leave the other two alone, unlike the
// arpeggio, where the whole chord belongs to the ornament.
TEST(OrnamentEdits, AConvertedTrillKeepsTheOtherNotesOfItsChord) {
    OrnamentRecordTest t;
    t.Add(0, 0, 72, 480);
    t.Add(0, 0, 67, 480);
    t.Add(0, 0, 64, 480);
    t.song->BeginTransaction("Make", 0);
    ASSERT_TRUE(t.Convert(0, 0, kOrnamentTrill));
    ASSERT_EQ(1, t.song->EndTransaction(0, TRUE));
    t.ExpectExactUndo([&] { t.OrnamentAt(0, 0)->ConvertToNormalNotes(t.Undo()); }, "convert", true);
    EXPECT_EQ("0:72:100-480 0:67:100-480 0:64:100-480", t.Played());
}

} // namespace
} // namespace QV::test
