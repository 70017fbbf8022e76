// Note engravings: the note operations as undoable commands over tied chains, their
// refusals, the display options and the records of notes and note-head engravings.
#include "RecordFixture.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Zone.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/TieRecon.h"

#include <random>

namespace QV::test {
namespace {

// Each test edits the fixture's one track and then looks the notes up again by place and pitch
// instead of trusting pointers kept across a command, since undoing and redoing may put other
// objects in their place. The numbers assume measures of 1920 ticks with beats of 480, so 1440 is
// beat four and a length of 960 from there passes the barline.
class NoteOpsTest : public MeasureFixture {
public:
    // Adds a note through the track as the editing commands do.
    CEngraveNote* Add(int nMeasure, int nTicks, int nPitch, int nLength, int nTuplet = 0) {
        // No performed times are given: kTicksFromLocation stands in for both of them, so playback
        // follows the notated place and length.
        return track->AddNoteWithEngraving(CLocation(nMeasure, nTicks), nLength, nTuplet, 0, 0,
                                           true, nPitch, 100, 64, kTicksFromLocation,
                                           kTicksFromLocation, false, nullptr);
    }

    // "measure:ticks" of each piece of the note, "~" before a piece with incoming tie.
    static std::string Pieces(const CEngraveNote* pNote) {
        // The walk starts at the chain's first engraving, so any piece may be passed and the
        // answer is the same. A test that passes a later piece and reads back only that piece has
        // therefore shown that the chain is really cut.
        std::string text;
        for (const CEngraveNote* p = pNote->GetFirstEngraving(); p != nullptr;
             p = p->GetNextPiece()) {
            if (!text.empty()) {
                text += ' ';
            }
            const CLocation at = p->GetLocation();
            // A note from 1:1440 tied into the next measure gives "1:1440 ~2:0". The release is
            // not part of the text, so tests compare it separately.
            text += std::string(p->IsTiedFromPrevious() ? "~" : "") +
                    std::to_string(at.m_nMeasure) + ':' + std::to_string(at.m_offset.GetTicks());
        }
        return text;
    }

    // Gives null when the measure, the slice or the note is not there, so tests can use it to
    // prove absence as well as presence. The slice is asked for without creation and without an
    // undo object, because a lookup must not alter the bytes that are being compared.
    CEngraveNote* NoteAt(int nMeasure, int nTicks, int nPitch) {
        CTrackMeasure* pMeasure = Measure(nMeasure);
        CTrackMeasureSlice* pSlice =
            pMeasure != nullptr
                ? pMeasure->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, false, false)
                : nullptr;
        return pSlice != nullptr ? pSlice->FindNote(nPitch, 3) : nullptr;
    }
};

// The note has 480 ticks left in measure 1, so the other 480 of its 960 go to a second piece at
// 2:0 and the release falls at 2:480.
TEST_F(NoteOpsTest, AHalfNoteOnBeatFourIsTiedOverTheBarline) {
    CEngraveNote* pNote = nullptr;
    // The pointer from Add is replaced by a fresh lookup below, because the helper's undo and redo
    // come between the two.
    ExpectExactUndo([&] { pNote = Add(1, 1440, 67, 960); }, "add", true);
    pNote = NoteAt(1, 1440, 67);
    ASSERT_NE(nullptr, pNote);
    EXPECT_EQ("1:1440 ~2:0", Pieces(pNote));
    // Both pieces report the release of the whole note. The first one does not stop at the
    // barline.
    EXPECT_EQ(pNote->GetRelease(), pNote->GetNextPiece()->GetRelease());
    EXPECT_EQ(CLocation(2, 480), pNote->GetRelease());
}

// The release stays at 1:480 while the attack moves towards it. An attack at 465 leaves exactly 15
// ticks and is accepted, while 466 leaves 14 and throws, so the two commands sit on either side of
// the limit.
TEST_F(NoteOpsTest, MovingTheAttackKeepsFifteenTicksOrIsRefused) {
    CEngraveNote* pNote = Add(1, 0, 62, 480);
    ClearEngravingFlags();
    // 480 - 466 leaves 14 ticks: refused, nothing changes.
    EXPECT_EQ(Outcome::Thrown, RunCommand(
                                   [&] {
                                       NoteAt(1, 0, 62)->MoveAsDurevad(Undo(), CLocation(1, 466), 0,
                                                                       0, false, false, false,
                                                                       nullptr);
                                   },
                                   nullptr, "14 ticks"));
    EXPECT_EQ(kAttackPastReleaseError, LastError());
    // The refused command must leave the note at its old attack. The next command depends on that,
    // as it looks the same note up at 1:0 again.
    EXPECT_NE(nullptr, NoteAt(1, 0, 62));
    EXPECT_EQ(Outcome::Done,
              RunCommand(
                  [&] {
                      pNote = NoteAt(1, 0, 62)->MoveAsDurevad(Undo(), CLocation(1, 465), 0, 0,
                                                              false, false, false, nullptr);
                  },
                  [&] {
                      EXPECT_EQ(nullptr, NoteAt(1, 0, 62));
                      // ASSERT_NE leaves only this lambda, not the test, but that is enough to
                      // keep the following line from using a null note.
                      ASSERT_NE(nullptr, NoteAt(1, 465, 62));
                      EXPECT_EQ(CLocation(1, 480), NoteAt(1, 465, 62)->GetRelease());
                  },
                  "15 ticks"));
}

// A length of 4 * 1920 = 7680 ticks from 0:0 fills measures 0 to 3 with one piece in each. The
// appended measures make room for the last of them.
TEST_F(NoteOpsTest, ShorteningAFourMeasureNoteDeletesTheLaterPieces) {
    conductor->AppendMeasures(nullptr, 2, nullptr);
    Add(0, 0, 60 + 12, 1920 * 4);
    CEngraveNote* pFirst = NoteAt(0, 0, 72);
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ("0:0 ~1:0 ~2:0 ~3:0", Pieces(pFirst));
    // The new release is the end of measure 0, written as offset 1920 of that measure. Nothing
    // sounds past the barline, so the pieces in measures 1, 2 and 3 have to go.
    ExpectExactUndo([&] { NoteAt(0, 0, 72)->SetAsDurevadTimes(Undo(), CLocation(0, 1920), false); },
                    "shorten", true);
    pFirst = NoteAt(0, 0, 72);
    EXPECT_EQ("0:0", Pieces(pFirst));
    EXPECT_EQ(CLocation(0, 1920), pFirst->GetRelease());
    // Lengthening again over three measures makes the pieces anew.
    ExpectExactUndo([&] { NoteAt(0, 0, 72)->SetAsDurevadTimes(Undo(), CLocation(2, 960), true); },
                    "extend", true);
    EXPECT_EQ("0:0 ~1:0 ~2:0", Pieces(NoteAt(0, 0, 72)));
    EXPECT_EQ(CLocation(2, 960), NoteAt(2, 0, 72)->GetRelease());
}

// Two notes join only if their pitches agree and the later attack falls exactly on the earlier
// release. The first note ends at 1:960, which the 65 meets with the wrong pitch and the later 64
// misses by 480 ticks.
TEST_F(NoteOpsTest, JoiningNeedsTheSamePitchAndAnExactMeeting) {
    Add(1, 0, 64, 960);
    Add(1, 960, 65, 960);
    Add(1, 1440, 64, 480);
    const Bytes before = Current();
    // The two refusals run in a plain transaction and throw nothing. A join that is not possible
    // does nothing, so the unchanged song bytes are the only evidence of the refusal.
    song->BeginTransaction("Join", 0);
    NoteAt(1, 960, 65)->JoinToPrevious(Undo(), NoteAt(1, 0, 64), false);  // other pitch
    NoteAt(1, 1440, 64)->JoinToPrevious(Undo(), NoteAt(1, 0, 64), false); // gap
    song->EndTransaction(0, TRUE);
    EXPECT_TRUE(SameBytes(before, Current()));
    // This note fills the gap: it starts at 1:960, where the first one ends, and itself ends at
    // 1:1440.
    Add(1, 960, 64, 480);
    ExpectExactUndo([&] { NoteAt(1, 960, 64)->JoinToPrevious(Undo(), NoteAt(1, 0, 64), true); },
                    "join", true);
    CEngraveNote* pFirst = NoteAt(1, 0, 64);
    // A join ties the two heads and does not merge them into a longer one, so two pieces remain
    // inside one measure. The 64 that already stood at 1:1440 is not drawn into the chain,
    // although it now meets the release.
    EXPECT_EQ("1:0 ~1:960", Pieces(pFirst));
    EXPECT_EQ(CLocation(1, 1440), pFirst->GetRelease());
    // The release tick has to move along with the notated release, or the joined note would still
    // stop playing at the old place.
    EXPECT_EQ(conductor->GetAbsoluteTicks(CLocation(1, 1440)), pFirst->GetReleaseTick());
    EXPECT_TRUE(NoteAt(1, 960, 64)->IsNoteHeadFlagged());
}

// One note goes through untie, join, split and delete, and each step starts from what the step
// before left. It begins at 1:960 with 2880 ticks: 960 to the barline and all 1920 of measure 2,
// so it ends at 3:0.
TEST_F(NoteOpsTest, ChainEditsAcrossBarlinesUndoExactly) {
    Add(1, 960, 69, 1920 + 960);
    const int nBar = conductor->GetAbsoluteTicks(CLocation(2, 0));
    // Untying is asked of the later piece, at the tick where that piece begins. The chain is cut
    // there and both halves stay.
    ExpectExactUndo([&] { NoteAt(2, 0, 69)->UntieAt(Undo(), nBar); }, "untie", true);
    EXPECT_EQ("1:960", Pieces(NoteAt(1, 960, 69)));
    EXPECT_EQ("2:0", Pieces(NoteAt(2, 0, 69)));
    // Pieces of one chain belong to one sounding note. After the cut each half needs its own
    // note-on, and the first half must be released at the barline tick.
    EXPECT_NE(NoteAt(1, 960, 69)->GetNoteOn(), NoteAt(2, 0, 69)->GetNoteOn());
    EXPECT_EQ(nBar, NoteAt(1, 960, 69)->GetReleaseTick());
    ExpectExactUndo([&] { NoteAt(2, 0, 69)->JoinToPrevious(Undo(), NoteAt(1, 960, 69), false); },
                    "join back", true);
    EXPECT_EQ("1:960 ~2:0", Pieces(NoteAt(1, 960, 69)));
    const int nSplit = conductor->GetAbsoluteTicks(CLocation(2, 480));
    // The split falls inside the second piece, so the earlier note keeps its tie and now ends at
    // 2:480, while a new note runs from there to 3:0.
    ExpectExactUndo([&] { NoteAt(2, 0, 69)->SplitAt(Undo(), CLocation(2, 480), nSplit, nSplit); },
                    "split", true);
    EXPECT_EQ("1:960 ~2:0", Pieces(NoteAt(1, 960, 69)));
    EXPECT_EQ(CLocation(2, 480), NoteAt(1, 960, 69)->GetRelease());
    ASSERT_NE(nullptr, NoteAt(2, 480, 69));
    EXPECT_EQ(CLocation(3, 0), NoteAt(2, 480, 69)->GetRelease());
    // Counted after the split, when two notes sound. Deleting from the tied piece at 2:0 takes the
    // whole chain with it, including the piece at 1:960, yet only one note-on and one note-off
    // leave the stream. The note at 2:480 keeps its two events.
    const int nEvents = track->GetEventStream()->GetCount();
    ExpectExactUndo([&] { NoteAt(2, 0, 69)->DeleteNote(Undo()); }, "delete", true);
    EXPECT_EQ(nullptr, NoteAt(1, 960, 69));
    EXPECT_EQ(nEvents - 2, track->GetEventStream()->GetCount());
}

// One chain from 1:960 to 3:0 is split at four places. Only a place after the attack and before
// the release breaks it; a split at the attack has nothing of the note before it, and one past the
// last measure meets no note at all.
TEST_F(NoteOpsTest, SplittingTheTrackAtALocationBreaksTheChainsThroughIt) {
    struct Case {
        const char* what;
        CLocation at;
        bool bBroken;
        const char* first;  // the pieces of the note from 1:960
        const char* second; // the pieces of the note at the location, when broken
        CLocation previous; // the piece before the break
    } cases[] = {
        {"at the barline", CLocation(2, 0), true, "1:960", "2:0", CLocation(1, 960)},
        {"inside the tied piece", CLocation(2, 480), true, "1:960 ~2:0", "2:480", CLocation(2, 0)},
        {"at the attack", CLocation(1, 960), false, "1:960 ~2:0", "", CLocation()},
        {"past the last measure", CLocation(40, 0), false, "1:960 ~2:0", "", CLocation()},
    };
    Add(1, 960, 69, 1920 + 960);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept to tell at the end of the round whether this case changed the song and thus has
        // something to undo.
        const Bytes before = Current();
        const int nTick = conductor->GetAbsoluteTicks(c.at);
        CEngraveNotePairList pairs;
        CListTieReConnect ties;
        const Outcome outcome = RunCommand(
            [&] { track->SplitAtLocation(Undo(), c.at, &pairs, &ties); },
            [&] {
                EXPECT_EQ(c.first, Pieces(NoteAt(1, 960, 69)));
                if (c.bBroken) {
                    CEngraveNote* pLater = NoteAt(c.at.m_nMeasure, c.at.m_offset.GetTicks(), 69);
                    ASSERT_NE(nullptr, pLater);
                    EXPECT_EQ(c.second, Pieces(pLater));
                    EXPECT_NE(NoteAt(1, 960, 69)->GetNoteOn(), pLater->GetNoteOn());
                    EXPECT_EQ(nTick, NoteAt(1, 960, 69)->GetReleaseTick());
                    EXPECT_EQ(c.at, NoteAt(1, 960, 69)->GetRelease());
                    EXPECT_EQ(CLocation(3, 0), pLater->GetRelease());
                }
            },
            c.what);
        EXPECT_EQ(Outcome::Done, outcome);
        if (c.bBroken) {
            ASSERT_EQ(1u, pairs.size());
            // The first of the pair is the piece directly before the break, not the head of the
            // chain: a split at 2:480 gives the piece at 2:0, although the note begins at 1:960.
            EXPECT_EQ(c.previous, pairs[0].first->GetLocation());
            EXPECT_EQ(c.at, pairs[0].second->GetLocation());
            // The tie record holds the tick of the break, the track, the voice and the pitch,
            // enough to find the place again without a pointer to either note.
            const CListTieReConnect::Record record{nTick, track, pairs[0].second->GetVoice(), 69};
            EXPECT_EQ(std::vector<CListTieReConnect::Record>{record}, ties.GetRecords());
        } else {
            EXPECT_TRUE(pairs.empty());
            EXPECT_TRUE(ties.GetRecords().empty());
        }
        // Back to the one note tied over the barline for the next case.
        if (!SameBytes(before, Current())) {
            ASSERT_TRUE(undo.Undo());
        }
        EXPECT_EQ("1:960 ~2:0", Pieces(NoteAt(1, 960, 69)));
    }
}

// Three notes in 960 ticks give a grid of 320: 0, 320 and 640. An attack at 100 lies between the
// first two points and inside the first note, so the command throws the tuplet error.
TEST_F(NoteOpsTest, ANoteThatWouldDisruptATupletIsRefused) {
    Measure(1)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(960), true, false);
    Add(1, 0, 60, 320, 3);
    Add(1, 320, 62, 320, 3);
    EXPECT_EQ(Outcome::Thrown, RunCommand([&] { Add(1, 100, 64, 240); }, nullptr, "off grid"));
    EXPECT_EQ(kTupletDisruptedError, LastError());
}

TEST_F(NoteOpsTest, WithoutUndoANoteIsAddedInATemporaryTransaction) {
    // This song is handed the fixture's undo manager but has undo switched off. The transaction
    // count of that manager therefore shows whether adding the note left a transaction behind.
    CSong quiet(nullptr, nullptr, nullptr, &undo, 0, false);
    quiet.EnableUndo(FALSE);
    quiet.GetConductor()->AppendMeasures(nullptr, 2, nullptr);
    CTrack* pTrack = quiet.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    const int nBefore = undo.GetTransactionCount();
    CEngraveNote* pNote =
        pTrack->AddNoteWithEngraving(CLocation(0, 1440), 960, 0, 0, 0, true, 60, 90, 64,
                                     kTicksFromLocation, kTicksFromLocation, false, nullptr);
    ASSERT_NE(nullptr, pNote);
    // Two events for two pieces: the tied piece at the start of measure 1 adds no note-on or
    // note-off of its own.
    EXPECT_EQ(2, pTrack->GetEventStream()->GetCount());
    EXPECT_NE(nullptr, pNote->GetNextPiece());
    EXPECT_EQ(nBefore, undo.GetTransactionCount());
}

// Clearing measure 1 treats three notes in three ways. The 60 would end at 1:960 and is cut back
// to 1:0, the 62 lies wholly inside and goes, and the 64 runs from 1:1440 to 2:480 and keeps only
// its part from 2:0.
TEST_F(NoteOpsTest, ClearingAVoiceRangeDeletesCutsAndSplits) {
    Add(0, 960, 60, 1920); // reaches into measure 1
    Add(1, 480, 62, 480);  // inside
    Add(1, 1440, 64, 960); // reaches past the end
    ExpectExactUndo([&] { track->ClearVoiceRange(Undo(), CLocation(1, 0), CLocation(2, 0), 0); },
                    "clear", true);
    EXPECT_EQ(CLocation(1, 0), NoteAt(0, 960, 60)->GetRelease());
    EXPECT_EQ(nullptr, NoteAt(1, 480, 62));
    EXPECT_EQ(nullptr, NoteAt(1, 1440, 64));
    ASSERT_NE(nullptr, NoteAt(2, 0, 64));
    // The remainder has to be a note of its own, without the incoming tie that its piece had
    // before the clearing.
    EXPECT_EQ("2:0", Pieces(NoteAt(2, 0, 64)));
}

// Options are set on the first piece and read from the tied one at 2:0, which shows that they hold
// for the whole chain and not for one head.
TEST_F(NoteOpsTest, DisplayOptionsLiveInTheNoteHeadEngraving) {
    Add(1, 1440, 71, 960);
    CEngraveNote* pNote = NoteAt(1, 1440, 71);
    ExpectExactUndo([&] { NoteAt(1, 1440, 71)->SetSpelling(Undo(), 3, true); }, "spell", true);
    int nSpelling = 0;
    bool bFixed = false;
    ASSERT_TRUE(NoteAt(2, 0, 71)->GetSpelling(nSpelling, bFixed));
    EXPECT_EQ(3, nSpelling);
    EXPECT_TRUE(bFixed);
    ExpectExactUndo([&] { NoteAt(1, 1440, 71)->ClearSpelling(Undo(), true); }, "unspell", true);
    // The spelling was the only option set, so clearing it removes the note-head engraving as
    // well. The shape set next has to make a new one.
    EXPECT_EQ(nullptr, NoteAt(1, 1440, 71)->GetNoteHeadEngraving());
    ExpectExactUndo([&] { NoteAt(1, 1440, 71)->SetNoteHeadShape(Undo(), 7); }, "shape", true);
    pNote = NoteAt(1, 1440, 71);
    ASSERT_NE(nullptr, pNote->GetNoteHeadEngraving());
    EXPECT_EQ(7, NoteAt(2, 0, 71)->GetNoteHeadShape());
    ExpectExactUndo(
        [&] {
            // Two setters in one command must come back with a single undo.
            NoteAt(1, 1440, 71)->SetFingerPosition(Undo(), 5, 250);
            NoteAt(1, 1440, 71)->SetCourtesyAccidental(Undo(), true);
        },
        "finger", true);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(NoteAt(1, 1440, 71)->GetFingerPosition(x, y));
    EXPECT_EQ(5, x);
    EXPECT_EQ(250, y);
    EXPECT_TRUE(NoteAt(1, 1440, 71)->HasCourtesyAccidental());
    // The whole song, note-head engravings included, reads back to the same bytes.
    const Bytes bytes = Current();
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*SongFromBytes(bytes))));
}

// A seeded run of note edits, each a command: the end-of-command check accepts it or
// rolls it back, and undo and redo give the exact bytes.
TEST_F(NoteOpsTest, SeededEditsKeepTheEndOfCommandCheckAndExactUndo) {
    conductor->AppendMeasures(nullptr, 2, nullptr);
    // The fixed seed makes a failing edit number repeatable with the same build. Adding, removing
    // or reordering a draw changes all later edits.
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int nDone = 0;
    for (int i = 0; i < 60; ++i) {
        const int nKind = pick(6);
        const int nMeasure = pick(5);
        const int nTicks = pick(8) * 240;
        const int nPitch = 60 + pick(5);
        // Collected afresh in each round, because the command before may have deleted or replaced
        // notes. Tied pieces are in the list as well, so a target can be any part of a chain.
        std::vector<CEngraveNote*> notes;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            for (CTrackMeasureSlice* s = Measure(m)->GetEarliestSlice(); s != nullptr;
                 s = s->m_pLater) {
                for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
                    notes.push_back(n);
                }
            }
        }
        CEngraveNote* pTarget =
            notes.empty() ? nullptr
                          : notes[static_cast<size_t>(pick(static_cast<int>(notes.size())))];
        // The commands capture the round's locals by reference, which is sound because they run
        // before the round ends. Lengths drawn inside a lambda are drawn only when the command
        // runs.
        std::function<void()> command;
        switch (nKind) {
        case 0:
            // Lengths go from 240 to 2880 ticks, so a new note can cross a barline or reach past
            // the last measure.
            command = [&] { Add(nMeasure, nTicks, nPitch, 240 * (1 + pick(12))); };
            break;
        case 1:
            if (pTarget == nullptr) {
                // Inside the switch, continue goes on with the next round of the loop, so a round
                // without a usable target runs no command and counts as not done.
                continue;
            }
            command = [&] {
                pTarget->MoveAsDurevad(Undo(), CLocation(nMeasure, nTicks), 0, 1, false, true,
                                       false, nullptr);
            };
            break;
        case 2:
            if (pTarget == nullptr) {
                continue;
            }
            command = [&] {
                const CLocation at = pTarget->GetLocation();
                // The split lies 240 ticks after the start of the piece. It is worked out in
                // absolute ticks and converted back, since it may fall in the next measure.
                const int nAt = conductor->GetAbsoluteTicks(at) + 240;
                CLocation split;
                conductor->TicksToLocation(nAt, split);
                pTarget->SplitAt(Undo(), split, nAt, nAt);
            };
            break;
        case 3:
            // Only a piece with another before it has a tie to cut.
            if (pTarget == nullptr || pTarget->GetPreviousPiece() == nullptr) {
                continue;
            }
            command = [&] {
                pTarget->UntieAt(Undo(), conductor->GetAbsoluteTicks(pTarget->GetLocation()));
            };
            break;
        case 4:
            if (pTarget == nullptr) {
                continue;
            }
            command = [&] { pTarget->DeleteNote(Undo()); };
            break;
        default:
            // The duration is changed from the first piece only, as it is the length of the whole
            // note.
            if (pTarget == nullptr || pTarget->GetPreviousPiece() != nullptr) {
                continue;
            }
            command = [&] {
                pTarget->ChangeAsDurevadDuration(Undo(), 240 * (1 + pick(10)), pick(3));
            };
            break;
        }
        const Outcome outcome = RunCommand(command, nullptr, "edit " + std::to_string(i));
        // A thrown command is an allowed outcome and simply not counted.
        nDone += outcome == Outcome::Done ? 1 : 0;
        // The run stops at the first failure, so that later edits on a song already wrong do not
        // bury the cause.
        if (HasFailure()) {
            FAIL() << "edit " << i << " of kind " << nKind;
        }
    }
    // At least 21 edits must succeed, otherwise a run in which nearly everything was refused would
    // pass while testing little.
    EXPECT_GT(nDone, 20);
}

// ---- Records

RecordBytes NoteRecord(int nSchema, bool bWithHead, int nHeadSchema) {
    RecordBytes r;
    r.NewClass("CEngraveNote", nSchema).Ref(0).Ref(0).Ref(0).Ref(0);
    r.Word(2).Word(3).Word(480).Word(1920);
    if (nSchema <= 209) {
        // Up to schema 209 two references stand where later schemas have the tie byte. Both are
        // null here, so the note reads as not tied.
        r.Ref(0).Ref(0);
    } else {
        r.Byte(1);
    }
    if (nSchema >= 495) {
        r.Byte(0);
    }
    if (!bWithHead) {
        r.Ref(0);
        return r;
    }
    r.NewClass("CEngraveNoteHead", nHeadSchema).Word(0x00C4).Word(0xFFFE);
    // The extra word is present in head schemas up to 444 and from 446 to 480, but not in 445. Its
    // value reaches no field the test checks; it only has to be skipped.
    if (nHeadSchema < 445 || (nHeadSchema >= 446 && nHeadSchema <= 480)) {
        r.Word(0x7777);
    }
    r.Byte(9).Byte(4).Byte(200).Word(0xFFFF).Word(12);
    if (nHeadSchema >= 456) {
        r.Word(21);
    }
    return r;
}

// The rows stand on both sides of each gate: 209 and 210 for the tie, 494 and 495 for the
// notation-only byte, 444 to 446 and 480 to 481 for the extra word, 455 and 456 for the shape.
// Fields that a schema lacks must get their default, 1 for notation-only and 13107 for the shape.
TEST(NoteRecords, SchemaGatesOfNotesAndNoteHeads) {
    struct Case {
        int nSchema;
        int nHeadSchema;
        int nNotationOnly;
        int nShape;
    } cases[] = {
        {209, 209, 1, 13107}, {210, 444, 1, 13107}, {494, 445, 1, 13107},
        {495, 446, 0, 13107}, {513, 455, 0, 13107}, {513, 456, 0, 21},
        {513, 480, 0, 21},    {513, 481, 0, 21},    {513, 513, 0, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSchema) + "/" + std::to_string(c.nHeadSchema));
        auto pNote =
            ReadAndRewrite<CEngraveNote>(NoteRecord(c.nSchema, true, c.nHeadSchema),
                                         c.nSchema == 513 && c.nHeadSchema == 513 ? 513 : 0);
        ASSERT_NE(nullptr, pNote);
        EXPECT_EQ(2, pNote->GetVoice());
        EXPECT_EQ(CLocation(3, 480), pNote->GetRelease());
        EXPECT_EQ(c.nSchema <= 209 ? 0 : 1, pNote->m_bTiedFromPrevious);
        EXPECT_EQ(c.nNotationOnly, pNote->m_bNotationOnly);
        const CEngraveNoteHead* pHead = pNote->GetNoteHeadEngraving();
        ASSERT_NE(nullptr, pHead);
        EXPECT_EQ(0xC4, pHead->m_nFlags);
        // The word 0xFFFE reads as -2 and 0xFFFF below as -1, so these fields are signed, whereas
        // the byte 200 must not turn negative.
        EXPECT_EQ(-2, pHead->m_nSpelling);
        EXPECT_EQ(9, pHead->m_nByteField);
        EXPECT_EQ(4, pHead->m_nFingerX);
        EXPECT_EQ(200, pHead->m_nFingerY);
        EXPECT_EQ(-1, pHead->m_nWord1);
        EXPECT_EQ(12, pHead->m_nWord2);
        EXPECT_EQ(c.nShape, pHead->m_nShape);
    }
    auto pPlain = ReadAndRewrite<CEngraveNote>(NoteRecord(513, false, 0), 513);
    ASSERT_NE(nullptr, pPlain);
    EXPECT_EQ(nullptr, pPlain->GetNoteHeadEngraving());
}

} // namespace
} // namespace QV::test
