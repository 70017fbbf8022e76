// Grace-note groups: transcription, the group's records and its commands.
#include "RecordFixture.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"

namespace QV::test {
namespace {

// Places short notes before or on a principal, turns them into grace-note groups and checks the
// groups' places, beams, answers and undo. A group runs from its first note to its principal. Its
// owner is the principal's slice for grace notes but the first note's slice for an appoggiatura,
// so GroupAt has to be asked at a different tick for each kind. MakeGroup builds a ready group
// with CreateGraceNoteGroup, while other tests let TranscribeGraceNotes find one or go through the
// Prepare functions, which answer 1 or 0 and can change the places and lengths passed to them.
class GraceTest : public MeasureFixture {
public:
    // Starts each test with no measure flagged, so flags set while the fixture built its song do
    // not show up in Flagged().
    GraceTest() { ClearEngravingFlags(); }

    CEngraveGraceNoteGroup* GroupAt(int nMeasure, int nTicks) const {
        // The slice is looked up without creating it, so asking for a group never changes the
        // song's bytes; a missing slice simply means no group.
        CTrackMeasureSlice* s =
            Measure(nMeasure)->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, false, false);
        return s != nullptr ? s->GetGraceNoteGroup() : nullptr;
    }

    // Grace notes of 15 ticks at the given times of measure 1, before a principal at 960.
    CEngraveGraceNoteGroup* MakeGroup(std::initializer_list<int> graceTicks,
                                      bool bAppoggiatura = false) {
        // Pitches rise from 70 in the order given, so the first grace note is always 70 and tests
        // can find it by pitch after it has moved.
        int nPitch = 70;
        for (int t : graceTicks) {
            Note(1, t, nPitch++, 15);
        }
        Note(1, 960, 60, 480);
        // The first listed tick becomes the group's start, so the list must be in ascending order
        // and must not be empty.
        const int nFirst = *graceTicks.begin();
        // A fatal ASSERT cannot be used in a function that returns a value, so callers that need
        // the group test the returned pointer themselves.
        EXPECT_EQ(1, CreateGraceNoteGroup(track, nullptr, CLocation(1, nFirst), CLocation(1, 960),
                                          bAppoggiatura, 3, true));
        return GroupAt(1, bAppoggiatura ? nFirst : 960);
    }
};

// One earlier note d ticks before a principal on the grid, the next note g ticks after it.
TEST_F(GraceTest, TranscriptionThresholds) {
    // d must not exceed the limit worked out in each row's comment: the rows from 70 up are
    // measured against g / 7, those of 60 or less against 12 x g / 33. In the row with 121, a
    // seventh of 1920 is 274 and would pass, but a note more than 120 ticks away is no longer
    // looked at.
    struct Case {
        int d;
        int g;
        bool bGrace;
    };
    const Case cases[] = {
        {70, 480, false},   // 480 / 7 = 68
        {70, 490, true},    // 490 / 7 = 70
        {60, 165, true},    // 12 x 165 / 33 = 60
        {60, 164, false},   // 59
        {120, 840, true},   // 840 / 7 = 120: still examined
        {121, 1920, false}, // ends the walk
        {30, 120, true},    // 12 x 120 / 33 = 43
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("d " + std::to_string(c.d) + ", g " + std::to_string(c.g));
        const Bytes before = Current();
        // The notes are added in the same transaction as the transcription, so a single Undo
        // clears the measure and each case starts from the same song.
        song->BeginTransaction("Transcribe", 0);
        Note(1, 960 - c.d, 72, c.d, 0, Undo());
        Note(1, 960, 60, c.g, 0, Undo());
        CLocation next;
        // The next note may fall past the barline, so its place is found through absolute ticks:
        // 960 + 1920 is tick 2880 of measure 1, which is tick 960 of measure 2.
        conductor->TicksToLocation(conductor->GetAbsoluteTicks(CLocation(1, 960)) + c.g, next);
        Note(next.m_nMeasure, next.m_offset.GetTicks(), 64, 240, 0, Undo());
        TranscribeGraceNotes(track, Undo(), CLocation(0, 0), CLocation(3, 0));
        CEngraveGraceNoteGroup* pGroup = GroupAt(1, 960);
        EXPECT_EQ(c.bGrace, pGroup != nullptr);
        if (pGroup != nullptr) {
            EXPECT_EQ(CLocation(1, 960 - c.d), pGroup->m_start);
            EXPECT_FALSE(pGroup->IsAppoggiatura());
            EXPECT_EQ(1, pGroup->GetBeamCount());
        }
        // The transaction must have been committed before Undo is called, otherwise Undo would act
        // on some other step; hence the fatal check.
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));
        ASSERT_TRUE(undo.Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

TEST_F(GraceTest, TranscriptionSkipsPrincipalsOffTheGridAndFindsAppoggiaturas) {
    // 900 is not on the eighth-note grid: nothing leans on it.
    Note(1, 870, 72, 30);
    Note(1, 900, 60, 480);
    // A note on the beat with the principal 60 ticks after it, next note 480 later.
    Note(2, 0, 67, 60);
    Note(2, 60, 65, 420);
    Note(2, 480, 64, 480);
    ExpectUndoable("transcribe",
                   [&] { TranscribeGraceNotes(track, Undo(), CLocation(0, 0), CLocation(3, 0)); });
    // The 30-tick note is well within the distance limits for a 480-tick principal, so only the
    // grid rule can turn it down.
    EXPECT_EQ(nullptr, GroupAt(1, 900));
    CEngraveGraceNoteGroup* pGroup = GroupAt(2, 0);
    ASSERT_NE(nullptr, pGroup);
    EXPECT_TRUE(pGroup->IsAppoggiatura());
    EXPECT_EQ(CLocation(2, 60), pGroup->m_end);
    EXPECT_EQ(13, pGroup->GetOrnamentCode());
    // The role depends on the place alone: the group's end is the principal and its start the
    // appoggiatura.
    EXPECT_EQ(CEngraveGraceNoteGroup::kRolePrincipal, pGroup->GetNoteRole(CLocation(2, 60)));
    EXPECT_EQ(CEngraveGraceNoteGroup::kRoleAppoggiatura, pGroup->GetNoteRole(CLocation(2, 0)));
}

TEST_F(GraceTest, TranscriptionFindsTheAppoggiaturaOfAChordOnTheBeat) {
    // A short note struck with a long one: the short one is the appoggiatura, the long one
    // is written from where the short one ends and keeps its performance.
    Note(2, 0, 72, 50);
    CEngraveNote* pLong = Note(2, 0, 60, 480);
    // The attack is read before transcribing because the long note is written anew; afterwards it
    // is looked up by place and pitch, not through pLong.
    const int nAttack = pLong->GetAttackTick();
    Note(2, 480, 64, 480);
    ExpectUndoable("transcribe",
                   [&] { TranscribeGraceNotes(track, Undo(), CLocation(2, 0), CLocation(3, 0)); });
    CEngraveGraceNoteGroup* pGroup = GroupAt(2, 0);
    ASSERT_NE(nullptr, pGroup);
    EXPECT_TRUE(pGroup->IsAppoggiatura());
    EXPECT_EQ(CLocation(2, 50), pGroup->m_end);
    CEngraveNote* pPrincipal = track->FindNoteAt(CLocation(2, 50), 60, 3);
    ASSERT_NE(nullptr, pPrincipal);
    // A note merely split at tick 50 would leave a piece at 0 and a tied piece here. No tie, and
    // no pitch 60 left at tick 0, shows that the whole written note moved.
    EXPECT_FALSE(pPrincipal->IsTiedFromPrevious());
    EXPECT_EQ(nAttack, pPrincipal->GetAttackTick());
    EXPECT_EQ(nullptr, track->FindNoteAt(CLocation(2, 0), 60, 3));
    EXPECT_NE(nullptr, track->FindNoteAt(CLocation(2, 0), 72, 3));
}

TEST_F(GraceTest, VoicesSplitOnlyByGraceNotesAreJoined) {
    // The low note ends at 960, exactly where the upper principal starts. Only the grace note at
    // 900 sounds against it, so once that is discounted a single voice is enough.
    Note(1, 0, 48, 960, 2);
    Note(1, 900, 72, 15, 1);
    Note(1, 960, 72, 960, 1);
    Measure(1)->SetVoiceRegion(nullptr, TIMEVALUE(0), TIMEVALUE(1920), false, 60, false, false, 0,
                               true, true);
    // The region has to start out split into voices 1 and 2, or the join below would prove
    // nothing.
    ASSERT_EQ("1@0 2@0", Zones(1));
    ASSERT_EQ(1, CreateGraceNoteGroup(track, nullptr, CLocation(1, 900), CLocation(1, 960), false,
                                      3, true));
    ExpectUndoable("join", [&] {
        SimplifySplitVoicesToSingleVoicesByDiscountingGraceNotes(track, Undo(), CLocation(1, 0),
                                                                 CLocation(2, 0));
    });
    EXPECT_EQ("0@0", Zones(1));
}

TEST_F(GraceTest, BeamCountFollowsTheNumberOfGraceNotes) {
    struct Case {
        std::initializer_list<int> ticks;
        int nBeams;
    };
    // One grace note gets one beam, four get two and five get three.
    const Case cases[] = {{{900}, 1}, {{840, 870, 900, 930}, 2}, {{810, 840, 870, 900, 930}, 3}};
    for (const Case& c : cases) {
        CEngraveGraceNoteGroup* p = MakeGroup(c.ticks);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.nBeams, p->GetBeamCount());
        EXPECT_EQ(static_cast<int>(c.ticks.size()), p->CountGraceNotes());
        // The group goes first and then the notes, so that the next case builds in an empty
        // measure 1.
        p->Delete(nullptr, true);
        Measure(1)->DeleteContents(nullptr);
    }
}

TEST_F(GraceTest, BarlineRule) {
    struct Case {
        CLocation start;
        CLocation end;
        bool bAppoggiatura;
        int nRemoved;
    };
    const Case cases[] = {
        {CLocation(1, 1800), CLocation(2, 0), false, 0},   // principal opens the next measure
        {CLocation(1, 1800), CLocation(2, 0), true, 1},    // an appoggiatura may not cross
        {CLocation(1, 1800), CLocation(2, 120), false, 1}, // principal later in the measure
        {CLocation(1, 900), CLocation(1, 960), true, 0},   // one measure
    };
    for (const Case& c : cases) {
        // The owner must be the slice that fits the kind: the start for an appoggiatura, the end
        // for grace notes.
        const CLocation& at = c.bAppoggiatura ? c.start : c.end;
        auto* p = new CEngraveGraceNoteGroup(nullptr, Slice(at.m_nMeasure, at.m_offset.GetTicks()),
                                             c.start, c.end, c.bAppoggiatura);
        // Making the group may flag measures itself; clearing here leaves only the flags of the
        // removal or deletion that follows.
        ClearEngravingFlags();
        EXPECT_EQ(c.nRemoved, p->RemoveIfAcrossBarline(nullptr)) << c.start.GetDebugText();
        // An answer of 1 means the group has already deleted itself, so p may be used again only
        // after a 0.
        if (c.nRemoved == 0) {
            p->Delete(nullptr, true);
        }
        // A group across a barline marks the measure before its owner's too.
        const int nOwner = at.m_nMeasure;
        // The expected string depends on the owner. Grace notes from measure 1 to 2 are owned by
        // measure 2 and give "12"; an appoggiatura over the same places is owned by measure 1 and
        // gives "01"; a group within measure 1 gives "1".
        const std::string expected = c.start.m_nMeasure != c.end.m_nMeasure
                                         ? std::to_string(nOwner - 1) + std::to_string(nOwner)
                                         : std::to_string(nOwner);
        EXPECT_EQ(expected, Flagged()) << c.start.GetDebugText();
    }
}

RecordBytes GroupRecord(int nSchema, int nFirstStart) {
    RecordBytes r;
    // Owner, next ornament, kind, start, end; appoggiatura, beam count, start and end again.
    r.NewClass("CEngraveGraceNoteGroup", nSchema).Ref(0).Ref(0).Word(3);
    // Each place takes three words, starting with the measure and the tick, so 1, 840, 1920 is
    // read as CLocation(1, 840).
    r.Word(1).Word(nFirstStart).Word(1920).Word(1).Word(960).Word(1920);
    r.Byte(0).Word(2).Word(1).Word(840).Word(1920).Word(1).Word(960).Word(1920);
    return r;
}

TEST(GraceRecords, StemAndSlashFromSchema482) {
    // Schema 481 has no stem or slash fields, so the reader fills in direction 3 and a slash. The
    // first start, 900, differs from the second, 840, to show which copy wins.
    auto pOld = ReadAndRewrite<CEngraveGraceNoteGroup>(GroupRecord(481, 900), 481);
    EXPECT_EQ(3, pOld->GetStemDirection());
    EXPECT_TRUE(pOld->HasSlash());
    EXPECT_EQ(2, pOld->GetBeamCount());
    EXPECT_EQ(CLocation(1, 840), pOld->m_start); // the second copy holds
    RecordBytes r = GroupRecord(513, 840);
    // Newer records end with the stem direction as a word and the slash as a byte. Both values
    // differ from the defaults for old records, so a reader that skipped them would be caught.
    r.Word(1).Byte(0);
    auto pNew = ReadAndRewrite<CEngraveGraceNoteGroup>(r, 513);
    EXPECT_EQ(1, pNew->GetStemDirection());
    EXPECT_FALSE(pNew->HasSlash());
}

TEST_F(GraceTest, ConversionReferenceNoteLimit) {
    // A reference note of 480 ticks before the range: a span of 160 passes, 161 fails.
    Note(1, 0, 60, 480);
    Note(1, 480, 62, 15);
    Note(1, 800, 64, 480);
    struct Case {
        int nSpan;
        int nAnswer;
    };
    // 160 is exactly a third of the 480-tick reference note. Both ranges hold only the note at
    // 480, since even the longer one ends at 641, before the note at 800.
    for (const Case c : {Case{160, 1}, Case{161, 0}}) {
        ClearLastError();
        // The places are passed as variables that the call may move, so each case builds fresh
        // ones.
        CLocation start(1, 480);
        CLocation end(1, 480 + c.nSpan);
        EXPECT_EQ(c.nAnswer, PrepareGraceNoteConversion(track, nullptr, false, start, end));
        if (c.nAnswer == 0) {
            EXPECT_EQ(kGraceTooFarError, LastError());
            EXPECT_EQ(kGraceTooFarText, LastErrorText());
        }
    }
}

TEST_F(GraceTest, ConversionRefusedInsideTheCommandLeavesTheSongAsItWas) {
    // A partly overlapping group is deleted before the check refuses; the command aborts.
    Note(1, 0, 60, 30);
    Note(1, 480, 62, 15);
    CEngraveGraceNoteGroup* p = MakeGroup({900});
    ASSERT_NE(nullptr, p);
    const Outcome outcome = RunCommand(
        [&] {
            CLocation start(1, 480);
            // The range ends at 930, between the group's grace note at 900 and its principal at
            // 960, which makes the overlap partial.
            CLocation end(1, 930);
            if (PrepareGraceNoteConversion(track, Undo(), false, start, end) == 0) {
                // Throwing makes the command abort, which brings back the group deleted by the
                // check.
                ThrowNotationError(LastError(), LastErrorText().c_str());
            }
        },
        nullptr, "convert");
    EXPECT_EQ(Outcome::Thrown, outcome);
    // The very same object has to return, not an equal copy, because other code may still hold
    // pointers to it.
    EXPECT_EQ(p, GroupAt(1, 960));
}

TEST_F(GraceTest, NewGraceNoteLongestIsASixteenth) {
    struct Case {
        int nNext; // the next note's time in measure 1
        int nAnswer;
    };
    // The new note at 360 is stretched from the 60 ticks asked for to reach the next note. At 480
    // that gives 120 ticks, a sixteenth, and is accepted; at 481 it gives 121 and is refused.
    for (const Case c : {Case{480, 1}, Case{481, 0}}) {
        Measure(1)->DeleteContents(nullptr);
        Note(1, c.nNext, 60, 240);
        ClearLastError();
        int nLength = 60;
        bool bNew = false;
        CLocation principal;
        EXPECT_EQ(c.nAnswer, PrepareNewGraceNoteOrAppoggiatura(track, nullptr, CLocation(1, 360),
                                                               nLength, false, bNew, principal));
        // The length, the flag and the principal are filled in even when the answer is 0.
        EXPECT_TRUE(bNew);
        EXPECT_EQ(c.nNext - 360, nLength);
        EXPECT_EQ(CLocation(1, c.nNext), principal);
        if (c.nAnswer == 0) {
            EXPECT_EQ(kGraceTooLongError, LastError());
            EXPECT_EQ(kGraceTooLongText, LastErrorText());
        }
    }
}

TEST_F(GraceTest, ConvertToAppoggiaturaAndBackGivesTheSameBytes) {
    CEngraveGraceNoteGroup* p = MakeGroup({900});
    ASSERT_NE(nullptr, p);
    CEngraveNote* pGrace = Slice(1, 900)->GetFirstNote();
    pGrace->SetNotationOnly(nullptr, false); // a performed note
    const int nGraceAttack = pGrace->GetAttackTick();
    const int nPrincipalAttack = track->FindNoteAt(CLocation(1, 960), 60, 3)->GetAttackTick();
    // Taken after the grace note was made a performed one, so that change is part of the state
    // both conversions must lead back to.
    const Bytes before = Current();
    ExpectUndoable("to appoggiatura", [&] { p->ConvertType(Undo(), true); });
    EXPECT_TRUE(p->IsAppoggiatura());
    // The group was 60 ticks long, from 900 to 960. As an appoggiatura it starts on the
    // principal's old place and pushes the written principal to 1020. The principal's performed
    // attack stays put, while the grace note is played 60 ticks later than before.
    EXPECT_EQ(CLocation(1, 960), p->m_start);
    EXPECT_EQ(CLocation(1, 1020), p->m_end);
    CEngraveNote* pPrincipal = track->FindNoteAt(CLocation(1, 1020), 60, 3);
    ASSERT_NE(nullptr, pPrincipal);
    EXPECT_EQ(nPrincipalAttack, pPrincipal->GetAttackTick());
    CEngraveNote* pMoved = track->FindNoteAt(CLocation(1, 960), 70, 3);
    ASSERT_NE(nullptr, pMoved);
    EXPECT_EQ(nGraceAttack + 60, pMoved->GetAttackTick());
    ExpectUndoable("back to grace notes", [&] { p->ConvertType(Undo(), false); });
    EXPECT_FALSE(p->IsAppoggiatura());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(GraceTest, EveryCommandUndoesToTheExactBytes) {
    CEngraveGraceNoteGroup* p = MakeGroup({870, 900, 930});
    ASSERT_NE(nullptr, p);
    // The second track and its measures are made without a manager before any case runs, so they
    // belong to no case's undo step.
    CTrack* other = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    other->GetMeasure(3, nullptr, true);
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    // Each case is undone before the next begins, so all of them act on the group from 870 to 960.
    // They share p and track, which works only because undoing a deletion brings back the same
    // objects.
    const Case cases[] = {
        {"slash", [&] { p->SetSlash(Undo(), false); }},
        {"stem direction", [&] { p->SetStemDirection(Undo(), 1); }},
        {"beam count", [&] { p->UpdateBeamCount(Undo(), 7); }},
        {"shift notes", [&] { p->ShiftNotes(Undo(), -30, true, false); }},
        {"copy to another track",
         [&] { p->CopyToTrack(Undo(), other, CLocation(2, 960), CLocation(), 1920); }},
        {"validate, grace notes gone",
         [&] {
             for (int t : {870, 900, 930}) {
                 Slice(1, t)->GetFirstNote()->DeleteNote(Undo());
             }
             EXPECT_EQ(1, p->Validate(Undo(), false));
         }},
        {"delete across the barline",
         [&] {
             // Moving the start into measure 0 makes the group cross a barline, so the deletion
             // has to deal with two measures.
             p->SetPlaces(Undo(), CLocation(0, 1800), p->m_end);
             p->Delete(Undo(), true);
         }},
        {"create",
         [&] {
             EXPECT_EQ(1, CreateGraceNoteGroup(track, Undo(), CLocation(1, 900), CLocation(1, 960),
                                               false, 3, true));
         }},
        {"transcribe",
         [&] { TranscribeGraceNotes(track, Undo(), CLocation(0, 0), CLocation(3, 0)); }},
        {"conversion inside a group re-kinds it",
         [&] {
             CLocation start(1, 900);
             CLocation end(1, 960);
             // The range from 900 to 960 lies inside the group, so the existing group changes its
             // kind and no second one is made.
             EXPECT_EQ(1, PrepareGraceNoteConversion(track, Undo(), true, start, end));
             EXPECT_TRUE(p->IsAppoggiatura());
         }},
        {"conversion over part of a group deletes it",
         [&] {
             CLocation start(1, 900);
             CLocation end(1, 1440);
             EXPECT_EQ(1, PrepareGraceNoteConversion(track, Undo(), false, start, end));
             // The range runs past the principal to 1440 and so covers only part of the group. The
             // group is deleted and the start is pulled back from 900 to the group's first note at
             // 870.
             EXPECT_EQ(CLocation(1, 870), start);
             EXPECT_EQ(nullptr, GroupAt(1, 960));
         }},
        {"new appoggiatura before a note",
         [&] {
             Note(2, 0, 62, 480, 0, Undo());
             int nLength = 60;
             bool bNew = false;
             CLocation principal;
             EXPECT_EQ(1, PrepareNewGraceNoteOrAppoggiatura(track, Undo(), CLocation(2, 0), nLength,
                                                            true, bNew, principal));
             EXPECT_TRUE(bNew);
             // The appoggiatura takes the note's place on the beat, and the principal follows
             // after the 60 ticks asked for.
             EXPECT_EQ(CLocation(2, 60), principal);
         }},
        {"new grace note in a group",
         [&] {
             int nLength = 30; // reaches the group's first note
             // Set to true so that the false checked below must come from the call: 840 + 30 is
             // 870, so the note joins the group and only moves its start.
             bool bNew = true;
             CLocation principal;
             EXPECT_EQ(1, PrepareNewGraceNoteOrAppoggiatura(track, Undo(), CLocation(1, 840),
                                                            nLength, false, bNew, principal));
             EXPECT_FALSE(bNew);
             EXPECT_EQ(CLocation(1, 840), p->m_start);
         }},
        {"delete the track", [&] { song->GetTrackList()->DeleteTrack(Undo(), track); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Current();
        song->BeginTransaction(c.name, 0);
        c.command();
        song->EndTransaction(0, TRUE);
        const Bytes after = Current();
        // A command that leaves the bytes unchanged has nothing to take back. Otherwise the helper
        // ends with the command redone, so one more Undo is needed to reach the starting state.
        if (!SameBytes(before, after)) {
            ExpectUndoAndRedo(undo, *song, before, after, c.name);
            ASSERT_TRUE(undo.Undo());
        }
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

TEST_F(GraceTest, DeletingATrackDeletesItsGroups) {
    ASSERT_NE(nullptr, MakeGroup({900, 930}));
    // Without a manager the track and its groups go at once (the sanitizer sees to the rest).
    EXPECT_EQ(1, song->GetTrackList()->DeleteTrack(nullptr, track));
    // The track no longer exists, so the fixture's pointer is cleared to keep later teardown from
    // using it.
    track = nullptr;
}

TEST_F(GraceTest, ValidateKeepsAGroupWithNotesAndDropsOneWithoutPrincipal) {
    CEngraveGraceNoteGroup* p = MakeGroup({900, 930});
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->Validate(nullptr, false));
    EXPECT_EQ(p, GroupAt(1, 960));
    Slice(1, 960)->GetFirstNote()->DeleteNote(nullptr);
    // An answer of 1 means the group has been removed for want of a principal. With no manager p
    // must not be used after this, so the check goes through the slice.
    EXPECT_EQ(1, p->Validate(nullptr, false));
    EXPECT_EQ(nullptr, GroupAt(1, 960));
}

TEST_F(GraceTest, BeamEndsAndRoom) {
    CEngraveGraceNoteGroup* p = MakeGroup({870, 900, 930});
    ASSERT_NE(nullptr, p);
    bool bFirst = false;
    bool bLast = false;
    p->GetBeamEnds(CLocation(1, 870), bFirst, bLast);
    EXPECT_TRUE(bFirst);
    EXPECT_FALSE(bLast);
    // Both flags are written on each call: bFirst is still true from the note at 870 and has to be
    // reset here.
    p->GetBeamEnds(CLocation(1, 930), bFirst, bLast);
    EXPECT_FALSE(bFirst);
    EXPECT_TRUE(bLast);
    int nRoom = 0;
    CEngraveGraceNoteGroup* pFound = nullptr;
    EXPECT_EQ(1, GetGraceNoteRoomAt(track, CLocation(1, 900), nRoom, pFound));
    EXPECT_EQ(p, pFound);
    // The room is the length of the note, not the 30 ticks up to the next grace note at 930.
    EXPECT_EQ(15, nRoom); // the note there lasts 15 ticks
    // The principal's own place is not a grace note's, so the answer there is 0.
    EXPECT_EQ(0, GetGraceNoteRoomAt(track, CLocation(1, 960), nRoom, pFound));
}

} // namespace
} // namespace QV::test
