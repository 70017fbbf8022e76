/*
 * Checks how a track measure keeps its slices, clefs, keys, layout items and texts in order, and
 * how edits mark measures for validation and engraving. Most cases build content through the
 * fixture, clear the engraving flags so that the set-up does not count, run an edit between
 * BeginTransaction and EndTransaction, and then compare flagged measures or whole-song bytes. The
 * archive cases go two ways: a song is saved and loaded back, and single measure records are
 * composed by hand for older schemas. Undo cases take the bytes before the command and expect
 * exactly those bytes after it is undone.
 */
#include "MeasureFixture.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/Staffarr.h"

#include <sstream>
#include <string>
#include <vector>

namespace QV::test {
namespace {

using TrackMeasureTest = MeasureFixture;

// Follows only one direction of links per call: later links from the earliest slice, or earlier
// links from the latest. Callers ask for both directions, because a slice linked correctly one way
// can still be missing or misplaced the other way.
std::vector<int> SliceTimes(const CTrackMeasure* pMeasure, bool bForward) {
    std::vector<int> times;
    for (const CTrackMeasureSlice* p = bForward ? pMeasure->GetEarliestSlice()
                                                : pMeasure->GetLatestSlice();
         p != nullptr; p = bForward ? p->GetLater() : p->GetEarlier()) {
        times.push_back(p->GetTime().GetTicks());
    }
    return times;
}

TEST_F(TrackMeasureTest, SlicesStayInTimeOrder) {
    CTrackMeasure* pMeasure = Measure(1);
    // The order reaches the different insertion spots: 960 enters first, 0 goes before it, 1440
    // after it, 480 and 1200 between neighbours, and 1500 at the end.
    for (int nTicks : {960, 0, 1440, 480, 1200, 1500}) {
        Slice(1, nTicks);
    }
    EXPECT_EQ((std::vector<int>{0, 480, 960, 1200, 1440, 1500}), SliceTimes(pMeasure, true));
    EXPECT_EQ((std::vector<int>{1500, 1440, 1200, 960, 480, 0}), SliceTimes(pMeasure, false));
    // The first, a middle and the last slice leave the list.
    for (int nTicks : {0, 960, 1500}) {
        Slice(1, nTicks)->Delete(nullptr, true);
    }
    EXPECT_EQ((std::vector<int>{480, 1200, 1440}), SliceTimes(pMeasure, true));
    EXPECT_EQ((std::vector<int>{1440, 1200, 480}), SliceTimes(pMeasure, false));

    // A second slice of a time that is already there breaks the list: the assertion.
    auto* pTwin = new CTrackMeasureSlice(nullptr, TIMEVALUE(480), nullptr);
    // The twin was built with a null measure, so it is in no list yet and AddSlice is what has to
    // refuse it. It stays the test's own object, which is why the test deletes it at the end.
    EXPECT_THROW(pMeasure->AddSlice(nullptr, pTwin), CNotationException);
    std::string text;
    GetLastError(&text);
    // The stored error text must name the measure source, so that an exception raised somewhere
    // else does not pass for this assertion.
    EXPECT_NE(std::string::npos, text.find("(Trckmeas:")) << text;
    delete pTwin;
}

TEST_F(TrackMeasureTest, NewMeasuresCarryTheEndClefAndTheKey) {
    CTrackMeasure* pLast = Measure(3);
    pLast->SetKey(nullptr, 2, ACC_SHARP, true);
    // The bass change at 960 is added before the alto change at 480. The clef at the end must
    // therefore come from the latest time, not from the latest addition.
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(960), CLEF_BASS, pLast);
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(480), CLEF_ALTO, pLast);
    EXPECT_EQ(CLEF_BASS, pLast->GetClefAtEnd());

    // Asking for measure 6 with the create flag also makes the measures in between: indices 0 to 6
    // give a count of 7. Each new one takes over the end clef of the measure before it, so the
    // bass clef reaches all three.
    ASSERT_NE(nullptr, track->GetMeasure(6, nullptr, true));
    ASSERT_EQ(7, track->GetMeasureCount());
    for (int i = 4; i <= 6; ++i) {
        CTrackMeasure* p = Measure(i);
        EXPECT_EQ(i, p->GetMeasureIndex());
        EXPECT_EQ(CLEF_BASS, p->GetClef()) << i;
        EXPECT_EQ(KEYSIG(2, ACC_SHARP), p->GetConcertKey()) << i;
        EXPECT_EQ(1, p->GetKeyMark());
        EXPECT_EQ("0@0", Zones(i));
        EXPECT_NE(nullptr, p->GetConductorMeasure());
    }
    EXPECT_EQ(5, track->GetMeasureArray()->IndexOf(Measure(5)));
    // On a transposing track the new measures keep the written key too.
    track->SetTransposition(nullptr, -2);
    // With a transposition of -2, a concert key without accidentals is written a whole tone
    // higher, in D, hence the 2 accidentals checked below. Measure 7 must take over both forms
    // from measure 6.
    Measure(6)->SetKey(nullptr, 0, ACC_NONE, true);
    const KEYSIG written = Measure(6)->GetWrittenKey();
    ASSERT_NE(nullptr, track->GetMeasure(7, nullptr, true));
    EXPECT_EQ(KEYSIG(0, ACC_NONE), Measure(7)->GetConcertKey());
    EXPECT_EQ(written, Measure(7)->GetWrittenKey());
    EXPECT_EQ(2, written.m_nAccidentals);
    CTrackMeasure stray;
    EXPECT_THROW(track->GetMeasureArray()->IndexOf(&stray), CNotationException);
}

TEST_F(TrackMeasureTest, AChangeMarksExactlyItsMeasure) {
    Note(1, 0, 60, 480);
    CEngraveNote* pNote = Note(2, 480, 64, 480);
    // Adding the notes may itself flag measures, so the flags are cleared just before the command;
    // whatever is flagged afterwards comes from the pitch change.
    ClearEngravingFlags();
    song->BeginTransaction("Set Pitch", 0);
    pNote->SetPitch(Undo(), 65);
    EXPECT_EQ("2", Modified());
    EXPECT_EQ("2", Flagged());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    // The end of the command validated the measure: the mark has done its work.
    EXPECT_EQ("", Modified());
    EXPECT_FALSE(track->HasModifiedMeasures());
    // The engraving flag outlives the command, unlike the modified mark: validation uses up the
    // mark, while the flag stays for the engraving still to be done.
    EXPECT_EQ("2", Flagged());
    for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
        EXPECT_EQ(0, conductor->GetMeasure(i, nullptr, false)->m_bNeedsEngraving) << i;
    }
}

TEST_F(TrackMeasureTest, AfterUndoExactlyTheTouchedMeasuresNeedEngraving) {
    Note(1, 480, 60, 480);
    CEngraveNote* pNote = Note(3, 0, 67, 960);
    ClearEngravingFlags();
    const Bytes before = Current();
    song->BeginTransaction("Edit", 0);
    // The rest mark is set without an undo manager being passed, in contrast to the voice change
    // below. The two edits thus reach the undo by different ways, and the flags after the undo
    // show the difference.
    Slice(1, 480)->SetRestMark(0, 1);
    // Only the note records its state: nothing but the note knows of the change.
    pNote->SetVoice(Undo(), 2);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    const Bytes after = Current();

    ClearEngravingFlags();
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // Directly after the undo only measure 1 is flagged. Measure 3, known only through its note's
    // recorded state, joins when FlushAll runs, so code that reads the flags before the flush sees
    // an incomplete set.
    EXPECT_EQ("1", Flagged());
    FlushAll();
    EXPECT_EQ("13", Flagged());

    ClearEngravingFlags();
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(SameBytes(after, Current()));
    FlushAll();
    EXPECT_EQ("13", Flagged());
}

TEST_F(TrackMeasureTest, AGraceGroupAcrossTheBarlineMarksBothMeasures) {
    Note(2, 0, 60, 480);
    // The group hangs on the slice at the start of measure 2 but begins at tick 1800 of measure 1,
    // so engraving either measure concerns the other.
    new CEngraveGraceNoteGroup(nullptr, Slice(2, 0), CLocation(1, 1800), CLocation(2, 0), false);
    struct Case {
        int nMeasure;
        bool bUndoable;
        bool bInCommand;
        const char* flagged;
    };
    // From measure 2, which holds the group, the mark reaches measure 1 even with no command open.
    // From measure 1 it reaches measure 2 only when it is undoable and a command is open; lacking
    // either one, measure 1 is flagged alone. Measure 3 has no part in the group and marks just
    // itself.
    for (const Case& c :
         {Case{1, true, true, "12"}, Case{2, true, true, "12"}, Case{2, true, false, "12"},
          Case{1, true, false, "1"}, Case{1, false, true, "1"}, Case{3, true, true, "3"}}) {
        ClearEngravingFlags();
        if (c.bInCommand) {
            song->BeginTransaction("Mark", 0);
        }
        Measure(c.nMeasure)->SetNeedsEngraving(true, c.bUndoable);
        if (c.bInCommand) {
            song->EndTransaction(0, TRUE);
        }
        EXPECT_EQ(c.flagged, Flagged()) << c.nMeasure << c.bUndoable << c.bInCommand;
    }
}

TEST_F(TrackMeasureTest, LayoutItemsKeepTheirOrderThroughTheArchive) {
    CStaffArrangement* pFirst = song->GetStaffArrangement();
    auto* pSecond = new CStaffArrangement(nullptr, song->GetArrangementList());
    CTrackMeasure* pMeasure = Measure(2);
    // A value of 0 equals what a measure without an item answers, so setting it must not create a
    // layout; the next check asks for the layout without creating one.
    pMeasure->SetLayoutItemValue(nullptr, pFirst, 0);
    EXPECT_EQ(nullptr, pMeasure->GetLayout(false, nullptr));
    pMeasure->SetLayoutItemValue(nullptr, pFirst, -7);
    pMeasure->SetLayoutItemValue(nullptr, pSecond, 12);
    EXPECT_EQ(-7, pMeasure->GetLayoutItemValue(pFirst));
    EXPECT_EQ(12, pMeasure->GetLayoutItemValue(pSecond));

    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    const CTrackMeasure* pRead = FirstTrack(*copy)->GetMeasure(2, nullptr, false);
    const CTrackMeasureLayoutItem* pItem = pRead->m_pMeasureLayout->GetFirst();
    ASSERT_NE(nullptr, pItem);
    // The item added last stands first: 12 for the second arrangement comes before -7 for the
    // first. The order is part of the saved bytes, so loading must not reverse it.
    EXPECT_EQ(12, pItem->m_nValue);
    ASSERT_NE(nullptr, pItem->GetNext());
    EXPECT_EQ(-7, pItem->GetNext()->m_nValue);

    const Bytes before = Current();
    song->BeginTransaction("Remove Layout Item", 0);
    // Once its item is gone, the arrangement reads as 0 again. Undo has to put the item back in
    // its old place in the chain, since the comparison covers the bytes of the whole song.
    pMeasure->DeleteLayoutItem(Undo(), pMeasure->GetLayoutItem(pFirst, false, nullptr));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(0, pMeasure->GetLayoutItemValue(pFirst));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(TrackMeasureTest, AMeasureRoundTripsWithAllItHolds) {
    CTrackMeasure* pMeasure = Measure(1);
    // At 2400 ticks the note is longer than the 1920 of its measure, so 480 ticks remain for
    // measure 2. ContinueNotesFrom below creates that second piece.
    Note(1, 0, 60, 2400);
    Note(1, 480, 64, 240, 0);
    // The tuplet spans 480 ticks, from 960 to 1440, so each of its three parts lasts 480 / 3 =
    // 160. That gives the length of the two notes that follow and the start of the second one, 960
    // + 160 = 1120.
    pMeasure->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(960), TIMEVALUE(1440), false, false);
    Note(1, 960, 62, 160);
    Note(1, 1120, 62, 160);
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(1440), CLEF_BASS, pMeasure);
    // Blank texts do not survive a load: these hold text.
    (new CEngraveFreeText(nullptr, pMeasure, TIMEVALUE(240)))->m_text = "pp";
    (new CEngraveFreeText(nullptr, pMeasure, TIMEVALUE(720)))->m_text = "dolce";
    new CEngraveSpanningObject(nullptr, pMeasure);
    pMeasure->SetSpacingAdjustment(nullptr, -5);
    Slice(2, 0)->ContinueNotesFrom(nullptr, 2, pMeasure);

    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    CTrackMeasure* pRead = FirstTrack(*copy)->GetMeasure(1, nullptr, false);
    // A loaded measure asks for engraving whatever its state was when the song was saved.
    EXPECT_TRUE(pRead->NeedsEngraving());
    EXPECT_EQ(-5, pRead->GetSpacingAdjustment());
    EXPECT_EQ(CLEF_BASS, pRead->GetClefAtEnd());
    // Free texts are chained with the newest first: the one at 720 was added after the one at 240
    // and so heads the list. The next two checks make sure there are exactly two and that the
    // backward link was restored.
    EXPECT_EQ(720, pRead->GetFirstFreeText()->m_time.GetTicks());
    EXPECT_EQ(nullptr, pRead->GetFirstFreeText()->m_pNextText->m_pNextText);
    EXPECT_EQ(pRead->GetFirstFreeText(), pRead->GetFirstFreeText()->m_pNextText->m_pPrevText);
    EXPECT_EQ((std::vector<int>{0, 480, 960, 1120}), SliceTimes(pRead, true));
    EXPECT_EQ((std::vector<int>{1120, 960, 480, 0}), SliceTimes(pRead, false));
    EXPECT_EQ(3, pRead->FindZone(0, TIMEVALUE(1000))->GetTupletCount());
    EXPECT_EQ(pRead->GetFirstZone(), pRead->GetFirstZone()->GetNextZone()->GetPreviousZone());
    // The tie across the barline comes back linked.
    const CEngraveNote* pFirst = pRead->GetEarliestSlice()->FindNote(60, 0);
    ASSERT_NE(nullptr, pFirst->GetNextPiece());
    EXPECT_EQ(CLocation(2, 0), pFirst->GetNextPiece()->GetLocation());
    std::ostringstream trace;
    pRead->DumpTrace(trace);
    EXPECT_EQ("  measure no 1\n", trace.str());
}

// A measure record as an older program wrote it: 1 the class, 2 the measure.
Bytes OldMeasure(int nSchema, const KEYSIG& oldKey) {
    // Writes the fields in the order the reader takes them, leaving out those a schema did not
    // have yet. The stream carries no field names, so one word too many or too few would shift
    // everything after it.
    RecordBytes r;
    r.NewClass("CTrackMeasure", nSchema).Ref(0).Word(5).Ref(0).Ref(0).Word(CLEF_BASS);
    r.Word(2).Word(ACC_SHARP);
    // From schema 499 on, a second key and a byte with the key mark are stored. Older records hold
    // another key at this place, and the mark is worked out from it on reading.
    if (nSchema >= 499) {
        r.Word(3).Word(ACC_SHARP).Byte(7);
    } else {
        r.Word(oldKey.m_nAccidentals).Word(oldKey.m_nKind);
    }
    r.Ref(0).Ref(0).Ref(0);
    if (nSchema >= 408) {
        r.Ref(0);
    }
    r.Ref(0).Ref(0);
    if (nSchema >= 405) {
        // Read as a signed 16-bit number, 0xFFFD is -3, the spacing expected from schema 405 on. A
        // schema-404 record lacks the word and must give 0.
        r.Word(0xFFFD);
    }
    r.Dword(0).Dword(0).Dword(0);
    if (nSchema >= 408) {
        r.Dword(0);
    }
    if (nSchema >= 461) {
        r.Byte(0);
    }
    return r.bytes;
}

TEST(TrackMeasureRecord, OlderSchemasReadWithTheirDefaults) {
    struct Case {
        int nSchema;
        KEYSIG oldKey;
        int nSpacing;
        int nKeyMark;
    };
    // The schemas lie on both sides of the format's steps. Below 499 the key mark becomes 1 when
    // the old key equals the measure's key of 2 sharps, as for 404 and 460, and 0 when it differs,
    // as for 405 and 498. At 499 the stored 7 is taken as it is.
    for (const Case& c : {Case{404, KEYSIG(2, ACC_SHARP), 0, 1}, Case{405, KEYSIG(1, 1), -3, 0},
                          Case{460, KEYSIG(2, ACC_SHARP), -3, 1},
                          Case{498, KEYSIG(3, ACC_SHARP), -3, 0}, Case{499, KEYSIG(0, 0), -3, 7}}) {
        auto pMeasure = ReadRecord<CTrackMeasure>(OldMeasure(c.nSchema, c.oldKey));
        ASSERT_NE(nullptr, pMeasure) << c.nSchema;
        EXPECT_EQ(5, pMeasure->GetMeasureIndex());
        EXPECT_EQ(CLEF_BASS, pMeasure->GetClef());
        EXPECT_EQ(KEYSIG(2, ACC_SHARP), pMeasure->GetConcertKey());
        EXPECT_EQ(c.nSpacing, pMeasure->GetSpacingAdjustment()) << c.nSchema;
        EXPECT_EQ(c.nKeyMark, pMeasure->GetKeyMark()) << c.nSchema;
        EXPECT_EQ(nullptr, pMeasure->GetFirstFreeText());
        EXPECT_EQ(nullptr, pMeasure->m_pMeasureLayout);
        EXPECT_TRUE(pMeasure->NeedsEngraving());
        EXPECT_FALSE(pMeasure->IsModified());
    }
    const Bytes tooOld = OldMeasure(400, KEYSIG(0, 0));
    CMemFile file(tooOld.data(), tooOld.size());
    CArchive ar(&file, CArchive::load);
    // A plain try block is used because the cause inside the exception matters too: a failure for
    // another reason, such as running out of data, must not count as a refused schema.
    try {
        ar.ReadObject(RUNTIME_CLASS(CTrackMeasure));
        ADD_FAILURE() << "a schema-400 measure was read";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(CArchiveException::badSchema, e.m_cause);
    }
}

TEST_F(TrackMeasureTest, ClearingAMeasureIsUndoneWhole) {
    CTrackMeasure* pMeasure = Measure(1);
    Note(1, 0, 60, 960);
    Note(1, 0, 64, 960);
    pMeasure->SetVoiceRegion(nullptr, TIMEVALUE(960), TIMEVALUE(1920), false, 60, false, false, 0,
                             true, true);
    new CEngraveFreeText(nullptr, pMeasure, TIMEVALUE(240));
    Slice(1, 960)->GetOrCreateSliceVoice(2, nullptr, true)->SetRestMark(1);
    // Each note owns two events in the track's stream, so clearing the measure's two notes must
    // lower this count by 4, and undo must bring it back.
    const int nEvents = track->GetEventStream()->GetCount();
    const Bytes before = Current();
    song->BeginTransaction("Clear", 0);
    pMeasure->DeleteContents(Undo());
    // The command also gives the emptied measure a zone starting at time zero. It is recorded with
    // the same undo manager as the deletion, so a single undo takes back both steps.
    new CTrackMeasureZone(Undo(), pMeasure, g_tvZero, 0, 0);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(nullptr, pMeasure->GetEarliestSlice());
    // The notes' events went with their only engravings.
    EXPECT_EQ(nEvents - 4, track->GetEventStream()->GetCount());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(nEvents, track->GetEventStream()->GetCount());
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// A slice holds one note of a pitch, whatever its voice: a copied note of a pitch that the
// target slice already holds in another voice (or in its own) is left out, events and all,
// instead of being refused by the note's assertion.
TEST_F(TrackMeasureTest, ACopiedSliceLeavesOutAPitchTheTargetHoldsInAnyVoice) {
    // Each pair is the voice of the copied notes and the voice of the pitch already in the target:
    // different voices both ways round, then the same voice.
    const int cases[][2] = {{0, 1}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + " onto " + std::to_string(c[1]));
        // The history is emptied first, because the deletions below are not recorded and earlier
        // entries would no longer match the song.
        undo.Clear();
        Measure(1)->DeleteContents(nullptr);
        Measure(2)->DeleteContents(nullptr);
        Note(1, 0, 60, 480, c[0]);
        Note(1, 0, 64, 480, c[0]);
        Note(2, 0, 60, 480, c[1]);
        const int nEvents = track->GetEventStream()->GetCount();
        const Outcome outcome = RunCommand(
            [&] {
                Slice(2, 0, Undo())->CopyFrom(Undo(), Slice(1, 0), false, 1920, CLocation(3, 0),
                                              nullptr, 3, false, -1, 0);
            },
            nullptr, "copy");
        EXPECT_EQ(Outcome::Done, outcome);
        // The 64 and its two events join; the 60 stays the one the slice held.
        EXPECT_EQ(nEvents + 2, track->GetEventStream()->GetCount());
        // With 0 onto 1, the 60 must still be in voice 1; voice 0 here would mean that the copied
        // note had replaced the one already present.
        EXPECT_EQ(c[1], Slice(2, 0)->FindNote(60, 3)->GetVoice());
        EXPECT_NE(nullptr, Slice(2, 0)->FindNote(64, 3));
    }
}

} // namespace
} // namespace QV::test
