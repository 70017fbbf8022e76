/*
 * Exercises the time slices of a track measure: how they order, refuse, find, split and re-voice
 * notes, what they keep per voice, and how they are stored. The fixture-based tests build notes
 * through the fixture's Note, then compare Chain, which prints a slice's notes in stored order as
 * pitch:voice, or compare the song's bytes before and after a change. Those byte snapshots show
 * that an aborted or undone edit leaves nothing behind. The last test needs no song: it reads
 * hand-built records, so the field order in those builders must match what the readers expect for
 * each schema number.
 */
#include "MeasureFixture.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

using SliceTest = MeasureFixture;

// The same chord is entered in three orders at ticks 0, 480 and 960, so each order gets its own
// slice and must come out as 67, 64, 60.
TEST_F(SliceTest, NotesStandHighestFirstWhateverTheOrderTheyCameIn) {
    const std::vector<std::vector<int>> orders = {{60, 64, 67}, {67, 60, 64}, {64, 67, 60}};
    int nTicks = 0;
    for (const auto& order : orders) {
        for (int nPitch : order) {
            Note(0, nTicks, nPitch, 240);
        }
        EXPECT_EQ("67:0 64:0 60:0", Chain(Slice(0, nTicks))) << nTicks;
        nTicks += 480;
    }
    // A second note of a pitch goes after the first: lookups find the earlier one.
    CEngraveNote* pFirst64 = Slice(0, 0)->FindNote(64, 3);
    // Voice 2 differs from the voice 0 of the first 64, so the note is accepted. Looking up with
    // voice 3 matches a note of whichever voice and returns the first one, while voice 2 asks for
    // exactly that voice.
    Note(0, 0, 64, 240, 2);
    EXPECT_EQ("67:0 64:0 64:2 60:0", Chain(Slice(0, 0)));
    EXPECT_EQ(pFirst64, Slice(0, 0)->FindNote(64, 3));
    EXPECT_EQ(2, Slice(0, 0)->FindNote(64, 2)->GetVoice());
}

TEST_F(SliceTest, ASecondNoteOfOnePitchAndVoiceIsRefusedWith10700) {
    Note(1, 0, 64, 480);
    // Both the bytes and the event count are taken before the attempt, because the refused note
    // must leave neither a slice entry nor an event in the stream once the transaction is aborted.
    const Bytes before = Current();
    const int nEvents = track->GetEventStream()->GetCount();
    song->BeginTransaction("Add Note", 0);
    EXPECT_THROW(Note(1, 0, 64, 240, 0, Undo()), CNotationException);
    std::string text;
    EXPECT_EQ(10700, GetLastError(&text));
    EXPECT_EQ("Cannot add note overlapping  another with the same pitch, voice, and track", text);
    song->AbortTransaction(0);
    EXPECT_EQ(nEvents, track->GetEventStream()->GetCount());
    EXPECT_TRUE(SameBytes(before, Current()));

    // The same pitch in another voice is accepted, and so is a piece of an existing note
    // added by the note's own constructor, which does not check.
    EXPECT_NO_THROW(Note(1, 0, 64, 240, 1));
    CEngraveNote* pOther = Note(0, 0, 64, 240);
    // The constructor links the piece into the slice itself. It lands after 64:1 although its
    // voice is 0, so notes of equal pitch stand in order of arrival, not by voice.
    new CEngraveNote(nullptr, Slice(1, 0), pOther->GetRelease(), pOther->GetNoteOn(), 0);
    EXPECT_EQ("64:0 64:1 64:0", Chain(Slice(1, 0)));
}

TEST_F(SliceTest, NotesAreFoundByTimeAndVoice) {
    // Starts at 0 and ends at 1440, so it is still sounding when the other voice 1 notes begin at
    // 480 and 960. The sounding and latest-end checks below depend on that overlap.
    CEngraveNote* pLong = Note(0, 0, 60, 1440, 1);
    Note(0, 480, 72, 240, 1);
    CEngraveNote* pLater60 = Note(0, 960, 60, 240, 1);
    Note(2, 240, 55, 240, 2);
    CTrackMeasure* pMeasure = Measure(0);

    // 700 lies between the slices at 480 and 960, so the two searches must part. 961 is past the
    // last slice, and the measure's own search gives null instead of going on to measure 2.
    EXPECT_EQ(480, pMeasure->FindSliceAtOrBefore(TIMEVALUE(700))->GetTime().GetTicks());
    EXPECT_EQ(960, pMeasure->FindSliceAtOrAfter(TIMEVALUE(700))->GetTime().GetTicks());
    EXPECT_EQ(nullptr, pMeasure->FindSliceAtOrAfter(TIMEVALUE(961)));
    // Across measures, without making any.
    EXPECT_EQ(Slice(0, 960), track->GetSliceAtOrBefore(CLocation(1, 100)));
    EXPECT_EQ(Slice(2, 240), track->GetSliceAtOrAfter(CLocation(1, 100)));
    EXPECT_EQ(Slice(2, 240), track->GetNextSlice(Slice(0, 960)));
    EXPECT_EQ(nullptr, track->GetSliceAt(3, TIMEVALUE(5), nullptr, false, false));

    // An identical time finds the slice; another grace offset is another slice.
    CTrackMeasureSlice* pSlice = Slice(0, 480);
    EXPECT_EQ(pSlice, pMeasure->FindOrCreateSlice(TIMEVALUE(480), nullptr, true, false));
    // The time has the same 480 ticks but a grace offset of -2, which makes it sort just before
    // the plain slice at 480.
    CTrackMeasureSlice* pGrace =
        pMeasure->FindOrCreateSlice(TIMEVALUE(480, 1920, -2, false), nullptr, true, false);
    EXPECT_NE(pSlice, pGrace);
    EXPECT_EQ(pGrace, pSlice->GetEarlier());

    // The 72 is in voice 1, so asking for voice 0 finds nothing, while 3 accepts it.
    EXPECT_EQ(nullptr, pSlice->FindNote(72, 0));
    EXPECT_NE(nullptr, pSlice->FindNote(72, 3));
    // The long note sounds at 480; at 960 a new attack of its pitch follows.
    EXPECT_EQ(pLong, pSlice->FindSoundingNote(60, 1));
    EXPECT_EQ(nullptr, pSlice->FindSoundingNote(60, 2));
    EXPECT_TRUE(pSlice->IsVoiceSounding(1));
    // The result is a slice, not a note. The search passes over the slice at 480, which attacks
    // only 72, and stops at 960.
    EXPECT_EQ(pLater60->GetTrackMeasureSlice(), Slice(0, 0)->FindNextAttack(60, 1));
    CLocation end;
    // The notes end at 1440, 720 and 1200 ticks. The longest wins, even though it began first and
    // its pitch is attacked again at 960.
    pMeasure->GetLatestNoteEnd(end);
    EXPECT_EQ(CLocation(0, 1440), end);
}

TEST_F(SliceTest, ANoteAcrossTheBarlineContinuesInTheNextMeasureOrIsCutThere) {
    // Both notes run to tick 2400, which is 480 ticks into measure 1 when measure 0 holds 1920.
    // Only the 60 meets a new note of its own pitch and voice there.
    CEngraveNote* pTied = Note(0, 960, 67, 1440);
    CEngraveNote* pCut = Note(0, 1440, 60, 960);
    Note(1, 0, 60, 480, 0);
    CTrackMeasureSlice* pStart = Slice(1, 0);
    // The notes above do not carry over the barline by themselves here; this call makes the
    // pieces, so it must come after the notes of both measures are in place.
    pStart->ContinueNotesFrom(nullptr, 1, Measure(0));

    CEngraveNote* pPiece = pTied->GetNextPiece();
    ASSERT_NE(nullptr, pPiece);
    EXPECT_EQ(pStart, pPiece->GetTrackMeasureSlice());
    // The pieces of one tied note share a single note-on event, so the continuation adds an
    // engraved note without a second attack.
    EXPECT_EQ(pTied->GetNoteOn(), pPiece->GetNoteOn());
    EXPECT_TRUE(pPiece->IsTiedFromPrevious());
    EXPECT_EQ(0, pPiece->GetVoice());
    EXPECT_EQ(CLocation(1, 480), pPiece->GetRelease());
    // Measure 1 already starts a note of pitch 60: the old one ends at the barline.
    EXPECT_EQ(nullptr, pCut->GetNextPiece());
    EXPECT_EQ(CLocation(1, 0), pCut->GetRelease());
    EXPECT_EQ("67:0 60:0", Chain(pStart));
}

TEST_F(SliceTest, ANewSliceSplitsTheNotesSoundingAcrossIt) {
    CEngraveNote* pWhole = Note(2, 0, 62, 1920);
    // Ends at 240, well before the split at 960, so it must not appear in the new slice's chain.
    Note(2, 0, 50, 240);
    // With the flags cleared first, Flagged afterwards names only the measure that the split
    // touched.
    ClearEngravingFlags();
    const Bytes before = Current();
    song->BeginTransaction("Split", 0);
    CTrackMeasureSlice* pSlice = Measure(2)->FindOrCreateSlice(TIMEVALUE(960), Undo(), true, true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("62:0", Chain(pSlice));
    EXPECT_EQ(pSlice, pWhole->GetNextPiece()->GetTrackMeasureSlice());
    EXPECT_EQ("2", Flagged());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(nullptr, pWhole->GetNextPiece());
}

TEST_F(SliceTest, SliceVoicesTakeOnePlaceForVoicesZeroAndOne) {
    CTrackMeasureSlice* pSlice = Slice(0, 0);
    CTrackMeasureSliceVoice* pZero = pSlice->GetOrCreateSliceVoice(0, nullptr, true);
    ASSERT_NE(nullptr, pZero);
    // Voice 0 already holds the shared place, so asking for voice 1 without creating gives null
    // instead of handing back the voice 0 entry.
    EXPECT_EQ(nullptr, pSlice->GetOrCreateSliceVoice(1, nullptr, false));
    EXPECT_EQ(pZero, pSlice->GetVoice01());
    CTrackMeasureSliceVoice* pOne = pSlice->GetOrCreateSliceVoice(1, nullptr, true);
    ASSERT_NE(nullptr, pOne);
    EXPECT_EQ(1, pOne->GetVoice());
    EXPECT_EQ(pOne, pSlice->GetVoice01());
    EXPECT_EQ(nullptr, pSlice->GetVoice2());
    EXPECT_EQ(2, pSlice->GetOrCreateSliceVoice(2, nullptr, true)->GetVoice());
    // 3 serves as a wildcard when finding notes, but it is not a voice that a slice can hold, so
    // creating it throws.
    EXPECT_THROW(pSlice->GetOrCreateSliceVoice(3, nullptr, true), CNotationException);
}

TEST_F(SliceTest, RestMarksFollowTheRegion) {
    Measure(0)->SetVoiceRegion(nullptr, TIMEVALUE(960), TIMEVALUE(1920), false, 60, false, false, 0,
                               true, true);
    struct Case {
        int nTicks;
        int nVoice;
        int nMarkOf0;
        int nMarkOf1;
        int nMarkOf2;
    };
    // Voice 0 is set only in the one-voice half, voice 1 only in the two-voice half.
    const Case cases[] = {
        {0, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {960, 0, 0, 0, 0}, {960, 1, 0, 1, 0}, {1440, 2, 0, 0, 1}};
    for (const Case& c : cases) {
        CTrackMeasureSlice* pSlice = Slice(0, c.nTicks);
        pSlice->SetRestMark(c.nVoice, 1);
        EXPECT_EQ(c.nMarkOf0, pSlice->GetRestMark(0)) << c.nTicks << " " << c.nVoice;
        EXPECT_EQ(c.nMarkOf1, pSlice->GetRestMark(1)) << c.nTicks << " " << c.nVoice;
        EXPECT_EQ(c.nMarkOf2, pSlice->GetRestMark(2)) << c.nTicks << " " << c.nVoice;
        // Cases share slices: the first two both use tick 0 and the next two both use 960. Without
        // this reset, the mark set by one case would still be seen by the next.
        pSlice->SetRestMark(c.nVoice, 0);
    }
    // A voice-0 mark in the two-voice half still makes the slice voice.
    EXPECT_NE(nullptr, Slice(0, 960)->GetVoice01());
    EXPECT_EQ(nullptr, Slice(0, 480)->GetVoice2());
}

TEST_F(SliceTest, TheVoiceSplitPitch) {
    Measure(0)->SetVoiceRegion(nullptr, g_tvZero, TIMEVALUE(1920), false, 60, false, false, 0, true,
                               true);
    // Asked before there are notes in the slice, so 71 is the answer for an empty slice in a
    // two-voice region.
    EXPECT_EQ(71, Slice(0, 0)->GetVoiceSplitPitch(true, true));
    Note(0, 480, 72, 240, 1);
    Note(0, 480, 60, 240, 2);
    struct Case {
        bool bA;
        bool bB;
        int nPitch;
    };
    // With 72 in voice 1 and 60 in voice 2, equal flags give the midpoint, (72 + 60) / 2 = 66.
    // Only bA set gives the voice 1 pitch, only bB set the voice 2 pitch.
    for (const Case& c : {Case{false, false, 66}, Case{false, true, 60}, Case{true, false, 72},
                          Case{true, true, 66}}) {
        EXPECT_EQ(c.nPitch, Slice(0, 480)->GetVoiceSplitPitch(c.bA, c.bB)) << c.bA << c.bB;
    }
    // With no voice 2 note here, asking for that side gives 0, and the midpoint case falls back to
    // the one pitch present instead of averaging with 0.
    Note(0, 960, 70, 240, 1);
    EXPECT_EQ(0, Slice(0, 960)->GetVoiceSplitPitch(false, true));
    EXPECT_EQ(70, Slice(0, 960)->GetVoiceSplitPitch(false, false));
    // Outside a two-voice region there is no split pitch.
    Measure(1)->FindOrCreateSlice(g_tvZero, nullptr, true, false);
    EXPECT_THROW(Slice(1, 0)->GetVoiceSplitPitch(true, true), CNotationException);
}

TEST_F(SliceTest, VoicesAboveAPitch) {
    for (int nPitch : {72, 67, 64, 60}) {
        Note(1, 0, nPitch, 480);
    }
    // The flag decides whether the limit itself counts as above: with false 64 goes to voice 2,
    // with true to voice 1. The second call starts from the voices set by the first, so it also
    // shows that a note can be moved back up.
    Slice(1, 0)->SetVoicesAbovePitch(nullptr, false, 64);
    EXPECT_EQ("72:1 67:1 64:2 60:2", Chain(Slice(1, 0)));
    Slice(1, 0)->SetVoicesAbovePitch(nullptr, true, 64);
    EXPECT_EQ("72:1 67:1 64:1 60:2", Chain(Slice(1, 0)));
}

TEST_F(SliceTest, ScalingATimeNormalisesIt) {
    CEngraveNote* pNote = Note(0, 480, 60, 480);
    // The factor is the second number over the first: 480 * 3 / 2 = 720 for the slice, and the
    // note's release moves along from 960 to 1440.
    Slice(0, 480)->ScaleTime(nullptr, 2, 3);
    EXPECT_EQ(TIMEVALUE(720), Slice(0, 720)->GetTime());
    EXPECT_EQ(CLocation(0, 1440), pNote->GetRelease());
}

TEST_F(SliceTest, SlicesRoundTripThroughTheArchive) {
    Note(0, 0, 60, 480);
    Note(0, 0, 67, 480, 0);
    Note(0, 480, 64, 960, 1);
    CTrackMeasureSlice* pSlice = Slice(0, 0);
    CTrackMeasureSliceVoice* pVoice = pSlice->GetOrCreateSliceVoice(0, nullptr, true);
    pVoice->SetRestPosition(3);
    // Above 32767, so the value comes back intact only if its 16 bits are read as unsigned.
    pVoice->SetChordValue(40000);
    new CEngraveBeamGroup(nullptr, pVoice);
    new CEngraveArticulation(nullptr, pSlice->GetOrCreateSliceVoice(2, nullptr, true));
    new CEngraveGraceNoteGroup(nullptr, pSlice, CLocation(0, 0), CLocation(0, 480), true);
    pSlice->AddEngraving(nullptr, new CTrackMeasureSliceEngrave(nullptr));

    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    // Equal bytes alone would not reveal a field that is never written, so the getters below check
    // the values that were read as well.
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    CTrack* pTrack = FirstTrack(*copy);
    const CTrackMeasureSlice* pRead = pTrack->GetMeasure(0, nullptr, false)->GetEarliestSlice();
    EXPECT_EQ("67:0 60:0", Chain(pRead));
    EXPECT_EQ("64:1", Chain(pRead->GetLater()));
    EXPECT_EQ(40000, pRead->GetVoice01()->GetChordValue());
    EXPECT_NE(nullptr, pRead->GetVoice01()->GetBeamGroup());
    EXPECT_NE(nullptr, pRead->GetVoice2()->GetArticulation());
    EXPECT_TRUE(pRead->GetGraceNoteGroup()->IsAppoggiatura());
    EXPECT_EQ(1, pRead->GetEngravingCount());
}

// Slice records: 1 class, 2 the slice; an inline list entry is class 3, object 4.
Bytes OldSlice(int nSchema, bool bEngraving) {
    RecordBytes r;
    r.NewClass("CTrackMeasureSlice", nSchema).Ref(0);
    // From schema 424 a reference stands where older records hold a counted inline list, so
    // bEngraving has no effect at 424 and above.
    if (nSchema >= 424) {
        r.Ref(0);
    } else if (bEngraving) {
        r.Word(1).NewClass("CTrackMeasureSliceEngrave", 513).Ref(0);
    } else {
        r.Word(0);
    }
    r.Time(480).Ref(0).Ref(0).Ref(0).Ref(0);
    if (nSchema >= 474) {
        r.Ref(0);
    }
    return r.bytes;
}

TEST(SliceRecord, OlderSchemasReadWithTheirDefaults) {
    struct Case {
        int nSchema;
        bool bEngraving;
        int nCount;
    };
    // 423 is the last schema with the inline list, and is read with one entry and with none. 473
    // and 474 stand on either side of the extra trailing reference.
    for (const Case& c :
         {Case{423, true, 1}, Case{423, false, 0}, Case{473, false, 0}, Case{474, false, 0}}) {
        std::unique_ptr<CTrackMeasureSlice> pSlice =
            ReadRecord<CTrackMeasureSlice>(OldSlice(c.nSchema, c.bEngraving));
        ASSERT_NE(nullptr, pSlice) << c.nSchema;
        EXPECT_EQ(TIMEVALUE(480), pSlice->GetTime());
        EXPECT_EQ(c.nCount, pSlice->GetEngravingCount()) << c.nSchema;
        EXPECT_EQ(nullptr, pSlice->GetFirstOrnament());
    }

    // Slice voices: rest mark and position from 412, the chord value from 469.
    auto voice = [](int nSchema) {
        RecordBytes r;
        r.NewClass("CTrackMeasureSliceVoice", nSchema).Ref(0).Word(2).Ref(0).Ref(0);
        if (nSchema >= 412) {
            r.Byte(1).Byte(4);
        }
        if (nSchema >= 469) {
            // All 16 bits are set, so a signed reading would show up as -1 instead of the 65535
            // expected below.
            r.Word(0xFFFF);
        }
        return ReadRecord<CTrackMeasureSliceVoice>(r.bytes);
    };
    // 411 and 468 are the last schemas before their fields appear, so the missing values must read
    // as 0 instead of being taken from whatever follows in the record.
    EXPECT_EQ(0, voice(411)->GetRestMark());
    EXPECT_EQ(0, voice(411)->GetRestPosition());
    EXPECT_EQ(4, voice(468)->GetRestPosition());
    EXPECT_EQ(0, voice(468)->GetChordValue());
    EXPECT_EQ(65535, voice(469)->GetChordValue());
    EXPECT_EQ(2, voice(469)->GetVoice());
}

} // namespace
} // namespace QV::test
