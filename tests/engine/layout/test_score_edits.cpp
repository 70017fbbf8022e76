// The score's editing commands on an engraved song: the edits of single notes, of the
// measures and clefs, and the note filter. Each case runs through the score's command
// bracket; a refusal leaves the song's bytes as they were with its error code, and an
// edit that changed the song gives back the exact bytes on undo and on redo.
#include "SimpleSongFixture.h"

#include "Undo/src/Undotrns.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/layout/Engrsong.h"
#include "engine/notation/elements/NoteFltr.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/Staffarr.h"
#include "engine/song/music/Hidetype.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// The simple song with a dotted half tied over the first barline, a chord, a triplet of
// eighths in the last measure, and a second track whose staff is hidden.
class ScoreEditTest : public SimpleSongFixture {
public:
    // Builds the song first, then the tree, then the bracket. The staff of the hidden track can be
    // looked up only after the arrangements are synchronised, and Reengrave comes last among the
    // edits so that Head finds notes as they finally stand.
    ScoreEditTest() {
        WriteSong();
        // Measure 0: the D at 1440 becomes a half, tied into measure 1; a chord at 480.
        TM(0)->FindOrCreateSlice(TIMEVALUE(1440), nullptr, false, false)->FindNote(74, 3)->DeleteNote(
            nullptr);
        // At 480 ticks to the quarter a 4/4 measure holds 1920. The note starts at 1440 and lasts
        // 960, so it ends at 2400: 480 ticks lie in measure 0 and 480 in measure 1, which is what
        // makes it a tied note. The old D is deleted first so that two notes of pitch 74 do not
        // share the slice.
        Note(0, 1440, 74, 960);
        // Joins the 69 that WriteSong left at the same time, giving the chord 72,69 that later
        // cases pick apart by pitch.
        Note(0, 480, 72, 480);
        // Measure 3: the two eighths become a triplet over the first beat.
        track->ConvertNotesToTuplet(nullptr, 3, TIMEVALUE(0), 3, TIMEVALUE(480), 3, 0, false,
                                    false);
        hidden = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        hidden->SetName(nullptr, "Hidden");
        // The last argument asks for the measure to be made if it is absent. The spacing test
        // later reads measure 3 of this track with that argument false and uses the result at
        // once, so it relies on this line.
        hidden->GetMeasure(3, nullptr, true);
        // The new track needs its staff in the arrangement before the next line looks that staff
        // up and dereferences the result.
        song->SyncStaffArrangements(nullptr);
        song->GetStaffArrangement()->FindStaffOfTrack(hidden)->SetHidden(nullptr, true);
        Reengrave();
        // Both callbacks capture the fixture and read its score member when called. Restore
        // replaces the score, so a captured score pointer would be left dangling after the first
        // Restore.
        bracket.begin = [this](const char* pszLabel) { score->BeginCommand(pszLabel, 0); };
        bracket.end = [this] { return score->UpdateNotation(0, TRUE); };
    }

    // Every page dropped and every measure engraved again: the tree shows the song.
    void Reengrave() {
        // Tests look their note heads up again after this call, because a head found earlier
        // belonged to the pages dropped here.
        score->DeleteAllPages(TRUE);
        ASSERT_TRUE(Engrave());
    }

    // The song as stored in the bytes, with a new score engraved from it (the engraving
    // outside a command is not undone, so a test that engraved after a command comes back
    // this way).
    void Restore(const Bytes& bytes) {
        // The score was built on the current song, so it goes before AdoptSong puts another song
        // in its place.
        score.reset();
        AdoptSong(bytes);
        // The hidden member still points into the former song. The constructor added that track
        // after the fixture's own, so the first step through the list is thrown away and the
        // second gives the new pointer.
        POSITION pos = nullptr;
        song->GetTrackList()->GetFirstTrack(pos);
        song->GetTrackList()->GetNextTrack(pos);
        hidden = song->GetTrackList()->GetNextTrack(pos);
        score = std::make_unique<CScore>(song.get());
        // A new score is created here, so the page size has to be set again before Reengrave lays
        // the measures out.
        score->SetPageSize(3000, 4000);
        Reengrave();
    }

    // Finds a head by measure, ticks from the start of that measure, and pitch. The final 3
    // matches a note in voice 0, 1 or 2: the tests find the 74 of voice 1 and the 67 of voice 2 in
    // measure 2 with the same call. The result is null when no such head is engraved, so callers
    // check it first.
    CNoteHead* Head(int m, int nTicks, int nPitch) {
        return score->FindNoteHead(track, m, TIMEVALUE(nTicks), nPitch, 3);
    }

    // Runs the edit as a command; answers its result and leaves the song as before it.
    BOOL Run(const std::function<BOOL()>& edit, const std::string& what) {
        // The bytes taken here are the measure of the whole helper: they decide whether there is
        // something to undo and prove afterwards that the song is back.
        const Bytes before = Current();
        BOOL bResult = FALSE;
        RunCommand([&] { bResult = edit(); }, nullptr, what, &bracket);
        // A refused edit changes nothing and leaves no step of its own, so an unconditional Undo
        // would fail or reach back to an earlier step.
        if (!SameBytes(before, Current())) {
            EXPECT_TRUE(undo.Undo()) << what;
        }
        EXPECT_TRUE(SameBytes(before, Current())) << what;
        // The tree may still show the edited song. Engraving again lets the next row of a table
        // find its notes at the fixture's places.
        Reengrave();
        return bResult;
    }

    // The edit outside any command: its own transaction's label, rolled back.
    std::string LabelOf(const std::function<BOOL()>& edit) {
        // Called without the bracket, the edit has to open its own transaction, and the newest one
        // on the undo stack is then the one it made. A refused edit gives the text "refused",
        // which matches none of the expected labels and so fails the comparison in the caller.
        const Bytes before = Current();
        if (!edit()) {
            return "refused";
        }
        const char* pszName = undo.GetNewestTransaction()->GetNameText();
        // A std::string may not be built from a null pointer, so an unnamed transaction becomes an
        // empty label. The text is copied before Undo, after which the transaction is no longer
        // the newest.
        std::string label = pszName != nullptr ? pszName : "";
        EXPECT_TRUE(undo.Undo());
        EXPECT_TRUE(SameBytes(before, Current())) << label;
        Reengrave();
        return label;
    }

    // Points to a track held by the song's track list. It changes with the song, so Restore has to
    // renew it.
    CTrack* hidden = nullptr;
    // Passed by address to RunCommand, which then runs an edit between the score's BeginCommand
    // and UpdateNotation.
    CommandBracket bracket;
};

// One row of the note table. The edit receives the fixture as well as the head, because moving to
// the hidden track needs the fixture's member.
struct NoteCase {
    const char* name;
    int m, ticks, pitch; // the note edited
    std::function<BOOL(ScoreEditTest&, CNoteHead*)> edit;
    BOOL result;
    // Zero in a refusal row means the code is not compared, as in "first measure: played before
    // the song"; the refusal itself is still checked.
    int nError; // the last error after a refusal
};

// Run takes back what a row changed, so the rows do not depend on each other or on their order. A
// new row can be added anywhere as long as its head exists in the fixture's song.
TEST_F(ScoreEditTest, NoteEditsOnEveryKindOfNote) {
    // The factories below return a lambda that copies its arguments. A capture by reference would
    // dangle, since n and mode end with the call to the factory while the lambda lives on in the
    // table.
    auto duration = [](int n, int mode) {
        return [=](ScoreEditTest&, CNoteHead* h) { return h->ChangeDuration(n, mode, FALSE); };
    };
    // The first number moves the attack and the second moves the release. A shift of 240 with 0
    // therefore shortens the note from the front, while 480 with 480 moves it whole.
    auto shift = [](int n, int delta, int mode) {
        return [=](ScoreEditTest&, CNoteHead* h) {
            return h->ShiftAttack(n, delta, mode, FALSE, TRUE, TRUE);
        };
    };
    auto pitch = [](int n) {
        return [=](ScoreEditTest&, CNoteHead* h) { return h->ChangePitch(n, FALSE); };
    };
    auto toHidden = [](ScoreEditTest& t, CNoteHead* h) { return h->MoveToTrack(t.hidden); };
    // The new time is worked out from the head when the edit runs, so the rows state only a
    // distance from the played time the note then has.
    auto attack = [](int d) {
        return [=](ScoreEditTest&, CNoteHead* h) {
            return h->SetAsPerformedAttack(h->GetAttackTime() + d);
        };
    };
    auto release = [](int d) {
        return [=](ScoreEditTest&, CNoteHead* h) {
            return h->SetAsPerformedRelease(h->GetReleaseTime() + d);
        };
    };
    // The kind is written straight onto the chord in the tree, without an undo record, to make an
    // ordinary note look like a grace note to the edit that follows. Run's Reengrave then drops
    // the altered chord, so the next row starts with an ordinary one.
    auto graceKind = [](int nKind, std::function<BOOL(ScoreEditTest&, CNoteHead*)> e) {
        return [=](ScoreEditTest& t, CNoteHead* h) {
            h->GetChord()->m_nKind = nKind;
            return e(t, h);
        };
    };
    auto doubleTremolo = [](std::function<BOOL(ScoreEditTest&, CNoteHead*)> e) {
        return [=](ScoreEditTest& t, CNoteHead* h) {
            // The kind is cleared so that the refusal can come only from the tremolo and gives
            // 2405, not one of the codes for grace notes.
            h->GetChord()->m_nKind = CChord::kKindNone;
            h->GetChord()->m_nTremoloKind = CChord::kTremoloBetween;
            return e(t, h);
        };
    };
    // The two rows with 10100 leave a note without length. The tied D lasts 960, and moving its
    // attack by 960 with the release kept leaves 0. The upper 74 of measure 2 also lasts 960, and
    // 480 from the front with 480 from the end again leaves 0. By contrast, 1920 from tick 960 of
    // the last measure reaches 2880, beyond its 1920 ticks, and is accepted. Pitches 128 and -1
    // lie just outside the range 0 to 127.
    const NoteCase cases[] = {
        {"first measure: longer", 0, 0, 67, duration(720, 2), TRUE, 0},
        {"first measure: later", 0, 0, 67, shift(240, 0, 2), TRUE, 0},
        {"first measure: to the hidden staff", 0, 0, 67, toHidden, TRUE, 0},
        {"first measure: played later", 0, 0, 67, attack(30), TRUE, 0},
        {"first measure: played before the song", 0, 0, 67, attack(-30), FALSE, 0},
        {"last measure: shorter", 3, 960, 71, duration(480, 1), TRUE, 0},
        {"last measure: past the song's end", 3, 960, 71, duration(1920, 2), TRUE, 0},
        {"last measure: released later", 3, 960, 71, release(100), TRUE, 0},
        {"tied: longer", 0, 1440, 74, duration(1440, 2), TRUE, 0},
        {"tied: later by its whole length", 0, 1440, 74, shift(960, 0, 2), FALSE, 10100},
        {"tied: later in mode 0", 0, 1440, 74, shift(240, 0, 0), TRUE, 0},
        {"tied: to the hidden staff", 0, 1440, 74, toHidden, TRUE, 0},
        {"chord: upper note a tone up", 0, 480, 72, pitch(74), TRUE, 0},
        {"chord: past the MIDI range", 0, 480, 72, pitch(128), FALSE, CChord::kErrorPitchRange},
        {"chord: below the MIDI range", 0, 480, 69, pitch(-1), FALSE, CChord::kErrorPitchRange},
        {"chord: longer", 0, 480, 69, duration(960, 2), TRUE, 0},
        {"tuplet: a tone down", 3, 0, 67, pitch(65), TRUE, 0},
        {"tuplet: longer", 3, 0, 67, duration(480, 2), TRUE, 0},
        {"tuplet: to the hidden staff", 3, 0, 67, toHidden, TRUE, 0},
        {"two voices: upper later", 2, 0, 74, shift(480, 0, 2), TRUE, 0},
        {"two voices: upper past its release", 2, 0, 74, shift(480, -480, 2), FALSE, 10100},
        {"two voices: lower to the hidden staff", 2, 0, 67, toHidden, TRUE, 0},
        {"two voices: lower longer", 2, 0, 67, duration(960, 1), TRUE, 0},
        {"grace after: no new length", 0, 0, 67, graceKind(3, duration(240, 2)), FALSE, 2402},
        {"grace before: no shift", 0, 0, 67, graceKind(4, shift(240, 0, 2)), FALSE, 2403},
        {"grace: not to another track", 0, 0, 67, graceKind(3, toHidden), FALSE, 2410},
        {"double tremolo: no new length", 0, 0, 67, doubleTremolo(duration(240, 2)), FALSE, 2405},
        {"zero length", 0, 0, 67, duration(0, 2), FALSE, 0},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up inside the loop, because Run engraved the score again after the row before and
        // earlier heads are gone.
        CNoteHead* pHead = Head(c.m, c.ticks, c.pitch);
        ASSERT_NE(nullptr, pHead);
        // Without this, a refusal that set no code could pass on the code left by an earlier row.
        ClearLastError();
        EXPECT_EQ(c.result, Run([&] { return c.edit(*this, pHead); }, c.name));
        if (!c.result && c.nError != 0) {
            EXPECT_EQ(c.nError, GetLastError(nullptr));
        }
    }
}

TEST_F(ScoreEditTest, ANoteMovedIntoTwoVoicesTakesOneOfThem) {
    // The B of the first measure moved to the start of the two-voice measure: made again
    // there in voice 0, the engraving would refuse the measure.
    CNoteHead* pHead = Head(0, 960, 71);
    // The B starts at 960 of measure 0. Moved by 2880 it lands at 3840, which is twice 1920 and so
    // the first tick of measure 2. The release moves by 3360, 480 more than the attack, so the
    // note grows from 240 to 720 ticks.
    score->BeginCommand("Shift", 0);
    ASSERT_TRUE(pHead->ShiftAttack(2880, 3360, 2, FALSE, TRUE, TRUE));
    // A result of 1 from UpdateNotation is what the tests require for a command that went through.
    // Only then is the tree rebuilt and searched.
    ASSERT_EQ(1, score->UpdateNotation(0, TRUE));
    Reengrave();
    pHead = Head(2, 0, 71);
    ASSERT_NE(nullptr, pHead);
    // Measure 2 has voices 1 and 2 at this time, so either will do and voice 0 is the one wrong
    // answer. The pitch is not tied to a particular side here.
    EXPECT_NE(0, pHead->GetVoice());
}

TEST_F(ScoreEditTest, ZeroLengthNamesTheNote) {
    ClearLastError();
    EXPECT_FALSE(Head(0, 0, 67)->ChangeDuration(0, 2, FALSE));
    // rfind with start position 0 can match only at the very beginning, so this is a test for the
    // prefix. The description of the note that follows it is left open.
    EXPECT_EQ(0u, LastErrorText().rfind("Cannot change note length to zero for note ", 0))
        << LastErrorText();
}

// These edits run outside the score's command bracket, so the labels seen are the ones the note's
// own methods give, not a label passed to BeginCommand.
TEST_F(ScoreEditTest, EachNoteEditIsATransactionOfItsName) {
    const struct {
        const char* label;
        std::function<BOOL(CNoteHead*)> edit;
    } cases[] = {
        {"Change Duration", [](CNoteHead* h) { return h->ChangeDuration(720, 2, FALSE); }},
        {"Shift Attack of Note",
         [](CNoteHead* h) { return h->ShiftAttack(240, 0, 2, FALSE, TRUE, TRUE); }},
        {"Move Note to Another Track", [&](CNoteHead* h) { return h->MoveToTrack(hidden); }},
        {"Change Pitch", [](CNoteHead* h) { return h->ChangePitch(70, FALSE); }},
        {"SetAsPerformedAttack",
         [](CNoteHead* h) { return h->SetAsPerformedAttack(h->GetAttackTime() + 10); }},
        {"SetAsPerformedRelease",
         [](CNoteHead* h) { return h->SetAsPerformedRelease(h->GetReleaseTime() + 10); }},
        {"Set Finger Position", [](CNoteHead* h) { return h->SetFingerPosition(2, 3); }},
    };
    for (const auto& c : cases) {
        // Head is called inside the lambda because LabelOf engraves again before it returns, and a
        // head found outside the loop would not outlive the first row.
        EXPECT_EQ(c.label, LabelOf([&] { return c.edit(Head(0, 0, 67)); }));
    }
}

TEST_F(ScoreEditTest, PlayedTimesFollowTheModes) {
    // Mode 0 leaves the played attack where it was and marks the note; mode 2 moves both.
    CNoteHead* pHead = Head(0, 0, 67);
    // The played time of the untouched note is the reference for both halves of the test.
    const int nAttack = pHead->GetAttackTime();
    score->BeginCommand("Shift", 0);
    ASSERT_TRUE(pHead->ShiftAttack(240, 0, 0, FALSE, TRUE, TRUE));
    ASSERT_EQ(1, score->UpdateNotation(0, TRUE));
    Reengrave();
    pHead = Head(0, 240, 67);
    ASSERT_NE(nullptr, pHead);
    // The note is now written at 240 but still sounds at its former time. The gap between the two
    // is what the edited mark records.
    EXPECT_EQ(nAttack, pHead->GetAttackTime());
    EXPECT_TRUE(pHead->IsPerformedEdited());

    score->BeginCommand("Shift", 0);
    // The written position returns to 0, and mode 2 takes the played attack along by the same
    // -240. Since the first shift had left it at nAttack, it ends at nAttack - 240 rather than at
    // the original value, and the mark is gone.
    ASSERT_TRUE(pHead->ShiftAttack(-240, 0, 2, FALSE, TRUE, TRUE));
    ASSERT_EQ(1, score->UpdateNotation(0, TRUE));
    Reengrave();
    pHead = Head(0, 0, 67);
    ASSERT_NE(nullptr, pHead);
    EXPECT_EQ(nAttack - 240, pHead->GetAttackTime());
    EXPECT_FALSE(pHead->IsPerformedEdited());
}

TEST_F(ScoreEditTest, TheSelectionFollowsAMovedNote) {
    CNoteHead* pHead = Head(0, 0, 67);
    score->SelectNotation(pHead, FALSE);
    score->BeginCommand("Shift", 0);
    // The note moves whole to 480, where the chord 72,69 already stands. The final comparison is
    // with a list of one head, so neither of the chord's own notes may have joined the selection.
    ASSERT_TRUE(pHead->ShiftAttack(480, 480, 2, FALSE, TRUE, TRUE));
    ASSERT_EQ(1, score->UpdateNotation(0, TRUE));
    Reengrave();
    // Head returns the newly engraved object. Equality of the pointers shows that the selection
    // refers to the new tree and not to the head selected at the start.
    EXPECT_EQ((std::vector<CNotation*>{Head(0, 480, 67)}),
              score->GetSelection()->GetSelectedObjects());
}

// RespellEnharmonic is a static function on plain numbers, so no song is needed. Positions count
// downward: C is 5, D 4, E 3 and F 2, so one letter up takes 1 from the position. The accidental
// then makes up the distance to the unchanged pitch. E flat is 63; the next letter F is 65 and
// needs two flats. C two letters up is E, 64, which would need four flats to reach 60, so it is
// refused.
TEST(Respelling, UpAndDownByOneAndTwoLetters) {
    const struct {
        int pitch, direction, position, accidental;
        BOOL result;
        int newPosition, newAccidental;
    } cases[] = {
        {61, 1, 5, kAccSharp, TRUE, 4, kAccFlat},            // C sharp up to D flat
        {62, -1, 4, kAccNone, TRUE, 5, kAccDoubleSharp},     // D down to C double sharp
        {62, 1, 4, kAccNone, TRUE, 3, kAccDoubleFlat},       // D up to E double flat
        {60, 2, 5, kAccNone, FALSE, 5, kAccNone},            // C: no second letter up
        {63, 1, 3, kAccFlat, TRUE, 2, kAccDoubleFlat},       // E flat up to F double flat
        {63, 1, 2, kAccDoubleFlat, FALSE, 2, 0},             // F double flat: no letter up
        {66, -2, 2, kAccSharp, FALSE, 2, kAccSharp},         // F sharp two down: none
        {61, 1, 5, kAccCautionary | kAccSharp, TRUE, 4, kAccFlat}, // by its kind
        {60, 1, 5, 6, FALSE, 5, 6},                          // not an accidental kind
    };
    for (const auto& c : cases) {
        // The function writes through both pointers, so it gets copies and the table stays
        // constant. For refused rows the new values are not compared.
        int nPosition = c.position;
        int nAccidental = c.accidental;
        SCOPED_TRACE(std::to_string(c.pitch) + " " + std::to_string(c.direction));
        EXPECT_EQ(c.result,
                  CNoteHead::RespellEnharmonic(c.pitch, c.direction, &nPosition, &nAccidental));
        if (c.result) {
            EXPECT_EQ(c.newPosition, nPosition);
            EXPECT_EQ(c.newAccidental, nAccidental);
        }
    }
}

// ---- Edits of the selection

// The selection as "measure:ticks pitch" of its note heads ("rest m:t" for a rest).
std::string SelectionText(CScore& score) {
    std::string text;
    for (CNotation* p : score.GetSelection()->GetSelectedObjects()) {
        CLocation at;
        std::string what;
        // The time is known from either class, but a pitch only from a head. A head comes out as
        // "0:480 72" and a rest as "1:480 rest", joined by a comma and a space in the order the
        // selection gives them.
        if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            at = static_cast<CNoteHead*>(p)->GetLocationByValue();
            what = " " + std::to_string(static_cast<CNoteHead*>(p)->GetPitch());
        } else {
            at = static_cast<CChord*>(p)->GetLocationByValue();
            what = " rest";
        }
        text += (text.empty() ? "" : ", ") + std::to_string(at.m_nMeasure) + ":" +
                std::to_string(at.m_offset.GetTicks()) + what;
    }
    return text;
}

// The heads are found by time and pitch before and after the edit, which works because a change of
// voice alters neither. The expected text has one entry per head in the same order, for example "0
// 0" for two merged voices.
struct VoiceCase {
    const char* name;
    std::vector<std::array<int, 3>> heads; // measure, ticks, pitch
    int voice;
    const char* after; // the voice of each selected note once the tree is rebuilt
};

TEST_F(ScoreEditTest, ChangeVoiceOverEveryKindOfNote) {
    const VoiceCase cases[] = {
        {"first measure to the upper voice", {{0, 0, 67}, {0, 960, 71}}, 1, "1 1"},
        {"a chord's lower note to the lower voice", {{0, 480, 69}}, 2, "2"},
        {"the tied note to the upper voice", {{0, 1440, 74}}, 1, "1"},
        {"two voices merged", {{2, 0, 74}, {2, 0, 67}}, 0, "0 0"},
        {"the tuplet to the lower voice", {{3, 0, 67}}, 2, "2"},
        {"the last measure to the upper voice", {{3, 960, 71}}, 1, "1"},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Current();
        // SelectNotation adds to what is selected, as the rows with two heads need, so leftovers
        // have to be cleared first.
        score->ClearSelection(FALSE);
        for (const auto& h : c.heads) {
            CNoteHead* pHead = Head(h[0], h[1], h[2]);
            ASSERT_NE(nullptr, pHead);
            score->SelectNotation(pHead, FALSE);
        }
        // Run would not do here: it undoes the edit before it returns, while this test has to read
        // the voices with the edit still in place.
        const Outcome outcome = RunCommand([&] { EXPECT_TRUE(score->ChangeVoice(c.voice)); },
                                           nullptr, c.name, &bracket);
        EXPECT_EQ(Outcome::Done, outcome);
        // The voices are to be read from a tree made afresh from the stored notes, not from one
        // that the command had only adjusted.
        Reengrave();
        std::string voices;
        for (const auto& h : c.heads) {
            const CNoteHead* pHead = Head(h[0], h[1], h[2]);
            // A head that can no longer be found adds "gone", so the mismatch is reported as text
            // and no null pointer is used.
            voices += (voices.empty() ? "" : " ") +
                      (pHead != nullptr ? std::to_string(pHead->GetVoice()) : "gone");
        }
        EXPECT_EQ(c.after, voices);
        // The engraving above took place outside the command, so Undo alone would not bring the
        // bytes back. Restore loads the song from the saved bytes, and the next row starts from
        // the fixture's state.
        Restore(before);
    }
    // After the table, one change made outside the bracket checks the name of the transaction that
    // ChangeVoice opens by itself.
    EXPECT_EQ("Change Voice", LabelOf([&] {
                  score->ClearSelection(FALSE);
                  score->SelectNotation(Head(0, 0, 67), FALSE);
                  return score->ChangeVoice(1);
              }));
}

// Notes entered in a chosen voice, as the note tool adds them: a note of the upper or
// lower voice where the song has one voice makes its span two voices, the notes there
// taking the side of its pitch and the other voice resting, across the barline too; a note
// of the single voice in a two-voice measure takes the voice of its pitch there. The song
// after each entry engraves whole, and its undo gives the bytes before.
TEST_F(ScoreEditTest, ANoteEnteredInAVoiceKeepsToTheVoicesOfTheMeasures) {
    // In the expected text a number before a colon is the time in the measure, v the voice, span
    // the length drawn there, and ~ marks a pitch carried on from an earlier piece. In the second
    // case 79 starts at 1680 and lasts 480, so it ends at 2160: 240 before the barline and 240
    // after. The tied 74 runs from 1440 to 2400 and falls into four pieces, voice 2 where the 79
    // sounds and voice 0 before and after it.
    const struct {
        const char* what;
        int m, ticks, length, pitch, voice;
        // One string for each measure the entry touches, beginning with measure m; the case across
        // the barline therefore has two.
        std::vector<std::string> measures; // from measure m on, as engraved
    } cases[] = {
        {"upper voice over the first quarter",
         0,
         0,
         480,
         76,
         1,
         {"meter 4/4 | 0: v1 76 k1 span 480 v2 67 k1 span 480 | 480: v0 72,69 k1 span 480 | "
          "960: v0 71 k1 span 240 | 1200: v0 72 k1 span 240 | 1440: v0 74 k1 span 480"}},
        {"upper voice over the tied note, across the barline",
         0,
         1680,
         480,
         79,
         1,
         {"meter 4/4 | 0: v0 67 k1 span 480 | 480: v0 72,69 k1 span 480 | 960: v0 71 k1 span 240 "
          "| 1200: v0 72 k1 span 240 | 1440: v0 74 k1 span 240 | 1680: v1 79 k1 span 240 v2 74~ "
          "k1 span 240",
          "0: v1 79~ k1 span 240 v2 74~ k1 span 240 | 240: v0 74~ k1 span 240 | 480: v0 rest span "
          "480 | 960: v0 rest span 960"}},
        {"lower voice under half the chord",
         0,
         480,
         240,
         60,
         2,
         {"meter 4/4 | 0: v0 67 k1 span 480 | 480: v1 72,69 k1 span 240 v2 60 k1 span 240 | 720: "
          "v0 72~,69~ k1 span 240 | 960: v0 71 k1 span 240 | 1200: v0 72 k1 span 240 | 1440: v0 "
          "74 k1 span 480"}},
        {"single voice in the lower voice's silence",
         2,
         480,
         480,
         62,
         0,
         {"0: v1 74 k1 span 960 v2 67 k1 span 480 | 480: v2 62 k1 span 480 | 960: v1 72 k1 span "
          "480 v2 66 k1 span 960 | 1440: v1 71 k1 span 480"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = Current();
        score->BeginCommand("Add Note", 0);
        // The engraver reports a measure it cannot write by throwing. The catch turns this into a
        // failure of the one row, reloads the song and lets the rest of the table run.
        try {
            // The fourth case asks for voice 0 in measure 2 at 480. There the 74 of voice 1 still
            // sounds until 960 while voice 2 has ended at 480, so the 62 is expected in voice 2.
            ASSERT_NE(nullptr, track->CreateNote(CLocation(c.m, TIMEVALUE(c.ticks)), c.length, 0,
                                                 c.voice, c.pitch, 90, false, false, nullptr));
            ASSERT_EQ(1, score->UpdateNotation(0, TRUE));
            // These two steps are written out instead of calling Reengrave, because a failed
            // ASSERT leaves just the function it stands in. Here it ends the test; inside the
            // helper the test would go on with a tree that was not engraved.
            score->DeleteAllPages(TRUE);
            ASSERT_TRUE(Engrave());
        } catch (const CNotationException& e) {
            ADD_FAILURE() << e.GetText();
            Restore(before);
            continue;
        }
        for (size_t n = 0; n < c.measures.size(); ++n) {
            const int m = c.m + static_cast<int>(n);
            EXPECT_EQ(c.measures[n], Describe(StaffMeasure(m))) << "measure " << m;
        }
        // The bytes are compared before Restore loads the saved song, otherwise the comparison
        // would prove nothing about Undo.
        ASSERT_TRUE(undo.Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
        Restore(before);
    }
}

// A trill on the B of measure 0: the range of its chord covers the trill; the lower voice
// refuses it with 26118 and leaves the bytes; the upper voice and a single voice first
// turn the trill into plain notes. Undo and redo give the exact bytes.
TEST_F(ScoreEditTest, ChangeVoiceOverAnOrnamentedNote) {
    ASSERT_TRUE(track->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
        nullptr, CLocation(0, 960), 2, 16, 16, 120, FALSE, nullptr));
    Reengrave();
    // Makes sure the trill exists before the voices are changed; without it the later check that
    // it is gone would pass for nothing.
    ASSERT_NE(nullptr, track->FindOrnamentCovering(CLocation(0, 960), FALSE, nullptr));
    CNoteHead* pB = Head(0, 960, 71);
    ASSERT_NE(nullptr, pB);
    score->SelectNotation(pB, FALSE);
    // One head is selected, so one range is expected. It begins exactly where the ornament begins
    // and may end at or after the ornament's end, which the negated less-than expresses.
    const std::vector<CScore::STrackRange> ranges = score->CollectTrackRanges(TRUE);
    ASSERT_EQ(1u, ranges.size());
    CLocation from;
    CLocation to;
    BOOL bIncluded = FALSE;
    track->FindOrnamentCovering(CLocation(0, 960), FALSE, nullptr)->GetRange(from, to, bIncluded);
    EXPECT_TRUE(ranges[0].start == from);
    EXPECT_TRUE(!(ranges[0].end < to));
    // Taken after the trill was added, so this state, and not the fixture's plain song, is what
    // each voice starts from.
    const Bytes before = Current();
    for (int nVoice : {2, 1, 0}) {
        SCOPED_TRACE("voice " + std::to_string(nVoice));
        score->ClearSelection(FALSE);
        score->SelectNotation(Head(0, 960, 71), FALSE);
        // The code 26118 checked below must come from this call and not from something that ran
        // before.
        ClearLastError();
        BOOL bResult = FALSE;
        const Outcome outcome = RunCommand(
            [&] { bResult = score->ChangeVoice(nVoice); },
            [&] {
                EXPECT_EQ(nullptr, track->FindOrnamentCovering(CLocation(0, 960), FALSE, nullptr));
            },
            "change voice", &bracket);
        EXPECT_EQ(Outcome::Done, outcome);
        // Of the three voices, 2 is the one refused; the other two must report success.
        EXPECT_EQ(nVoice != 2, bResult != FALSE);
        if (nVoice == 2) {
            EXPECT_EQ(26118, GetLastError(nullptr));
            EXPECT_TRUE(SameBytes(before, Current()));
        }
        Restore(before);
    }
}

// The note heads, rests and lyrics of regions: [start, end) of the region's track only.
TEST_F(ScoreEditTest, SelectingByRegions) {
    // Three syllables stand at 0:0, 0:480 and 2:0. The counts for lyrics below follow from these
    // places, and the tree has to be engraved again before it holds them.
    track->GetOrCreateEngraveLyric(0, TIMEVALUE(0), nullptr, true)->SetVerseText(nullptr, 0, "Hap");
    track->GetOrCreateEngraveLyric(0, TIMEVALUE(480), nullptr, true)->SetVerseText(nullptr, 0, "py");
    track->GetOrCreateEngraveLyric(2, TIMEVALUE(0), nullptr, true)->SetVerseText(nullptr, 0, "day");
    Reengrave();
    // The counts rest on the end being left out. From 0 to 960 there are 67, 72 and 69, which
    // makes 3; from 0 to 480 only the 67, since the chord begins at the end itself. The region
    // from 480 to 480 selects nothing although a syllable stands there. 4:0 is the end of the four
    // measures.
    const struct {
        const char* name;
        int nKind; // 0 note heads, 1 rests, 2 lyrics
        std::vector<std::array<int, 4>> regions; // start measure, ticks, end measure, ticks
        bool bHiddenTrack;
        int nSelected;
    } cases[] = {
        {"heads of the first beats", 0, {{0, 0, 0, 960}}, false, 3},
        {"heads up to a note's start, left out", 0, {{0, 0, 0, 480}}, false, 1},
        {"heads of two regions", 0, {{0, 0, 0, 480}, {3, 960, 4, 0}}, false, 2},
        {"heads of another track", 0, {{0, 0, 4, 0}}, true, 0},
        {"rests after the tied note of measure 1", 1, {{1, 0, 2, 0}}, false, 2},
        {"lyrics of measure 0", 2, {{0, 0, 1, 0}}, false, 2},
        {"lyrics of the whole song", 2, {{0, 0, 4, 0}}, false, 3},
        {"an empty region", 2, {{0, 480, 0, 480}}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSelectionRegionList regions;
        for (const auto& r : c.regions) {
            regions.AddRegion(c.bHiddenTrack ? hidden : track, CLocation(r[0], r[1]),
                              CLocation(r[2], r[3]));
        }
        // A head is selected beforehand so that the count also shows whether the old selection was
        // replaced. If it were kept, "lyrics of measure 0" would give 3 instead of 2, and the row
        // of the other track 1 instead of 0.
        score->SelectNotation(Head(0, 0, 67), FALSE);
        switch (c.nKind) {
        case 0:
            score->SelectNoteHeadsInRegions(regions);
            break;
        case 1:
            score->SelectRestsInRegions(regions);
            break;
        default:
            score->SelectLyricsInRegions(regions);
            break;
        }
        EXPECT_EQ(c.nSelected, score->GetSelectionCount());
    }
    score->ClearSelection(FALSE);
    // Unlike the regions above, this range takes a syllable at either end: "py" stands exactly on
    // its start and "day" exactly on its end.
    score->SelectLyricsInRange(track, CLocation(0, 480), CLocation(2, 0));
    EXPECT_EQ(2, score->GetSelectionCount()) << "both ends included";
    // Nothing is cleared between the two calls. The count stays at 2, which shows that a range
    // without lyrics leaves the selection as it was.
    score->SelectLyricsInRange(track, CLocation(1, 0), CLocation(1, 1919));
    EXPECT_EQ(2, score->GetSelectionCount()) << "none in measure 1";
}

TEST_F(ScoreEditTest, RemovingTheTupletOfASelectedNote) {
    score->SelectNotation(Head(3, 0, 67), FALSE);
    ASSERT_NE(nullptr, TM(3)->FindZone(0, TIMEVALUE(0)));
    // Establishes that the zone carries a tuplet at the start, so that its absence afterwards is
    // the work of the command.
    ASSERT_TRUE(TM(3)->FindZone(0, TIMEVALUE(0))->HasTuplet());
    const Outcome outcome =
        RunCommand([&] { EXPECT_TRUE(score->RemoveTuplets(Undo())); }, nullptr, "remove", &bracket);
    EXPECT_EQ(Outcome::Done, outcome);
    // The zone is looked up again instead of being kept from before, as the command may have
    // rebuilt the zones of the measure.
    EXPECT_FALSE(TM(3)->FindZone(0, TIMEVALUE(0))->HasTuplet());
    EXPECT_EQ(0, score->GetSelectionCount());
}

TEST_F(ScoreEditTest, TupletsOverTheSelection) {
    // Note heads by (measure, ticks, pitch); a pitch of 0 selects the chord or rest of
    // voice 0 there.
    const struct {
        // The codes tell the reasons apart: heads in two measures give 1301 but rests in two
        // measures 1311, two voices 1302, and a triplet's chord with the rest after it 1313. The
        // tied D is accepted because the selection from 960 to 1920 ends at the barline, with the
        // tie's continuation left aside.
        const char* name;
        std::vector<std::array<int, 3>> objects;
        BOOL result;
        int nError;
        // The default lets most rows leave the number out and mean a triplet; the quintuplet and
        // the quadruplet give their own.
        int number = 3;
    } cases[] = {
        {"two beats of the first measure", {{0, 0, 67}, {0, 480, 72}}, TRUE, 0},
        {"a quintuplet", {{0, 0, 67}, {0, 480, 72}}, TRUE, 0, 5},
        {"a quadruplet, which no score file keeps", {{0, 0, 67}, {0, 480, 72}}, FALSE, 1306, 4},
        {"two measures", {{0, 0, 67}, {2, 0, 74}}, FALSE, 1301},
        {"two voices", {{2, 0, 74}, {2, 0, 67}}, FALSE, 1302},
        {"a tied note up to the barline", {{0, 960, 71}, {0, 1440, 74}}, TRUE, 0},
        {"one note with no rest beside it", {{0, 0, 67}}, FALSE, 1306},
        {"a triplet's chord and the rest after it", {{3, 0, 0}, {3, 480, 0}}, FALSE, 1313},
        {"rests in two measures", {{1, 480, 0}, {3, 480, 0}}, FALSE, 1311},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        score->ClearSelection(FALSE);
        for (const auto& o : c.objects) {
            // Head and FindChord return pointers to different classes. The cast to the common base
            // gives both branches of the conditional one type.
            CNotation* p = o[2] != 0 ? static_cast<CNotation*>(Head(o[0], o[1], o[2]))
                                     : score->FindChord(track, o[0], TIMEVALUE(o[1]), 0);
            ASSERT_NE(nullptr, p) << o[0] << ":" << o[1];
            score->SelectNotation(p, FALSE);
        }
        ClearLastError();
        // The selection is the real input of CreateTuplet, which is why it was built just before.
        // Run then undoes a tuplet that was made, so the following row finds plain notes again.
        EXPECT_EQ(c.result, Run([&] { return score->CreateTuplet(Undo(), c.number, 0); }, c.name));
        if (!c.result) {
            EXPECT_EQ(c.nError, GetLastError(nullptr));
        }
    }
}

// The result and the selection are checked together, since they do not tell the same story. Moving
// forward from the last chord returns FALSE and keeps the selection, whereas asking for a
// neighbour below the lowest note keeps it too but returns TRUE. With TRUE the neighbour is sought
// downward, from 72 to 69, and in measure 2 from the 74 of voice 1 to the 67 of voice 2.
TEST_F(ScoreEditTest, SteppingTheSelection) {
    const struct {
        const char* name;
        std::array<int, 3> from;
        std::function<BOOL(CScore&)> step;
        BOOL result;
        const char* selection;
    } cases[] = {
        {"forward to a chord", {0, 0, 67},
         [](CScore& s) {
             // The three results are needed for the call but not examined; the selection text
             // shows where the step arrived.
             CLocation at;
             CTrack* pTrack = nullptr;
             BOOL bChord = FALSE;
             return s.MoveSelectionToAdjacentChord(TRUE, TRUE, &at, &pTrack, &bChord);
         },
         TRUE, "0:480 72, 0:480 69"},
        {"back from the chord", {0, 480, 69},
         [](CScore& s) {
             CLocation at;
             CTrack* pTrack = nullptr;
             BOOL bChord = FALSE;
             return s.MoveSelectionToAdjacentChord(FALSE, TRUE, &at, &pTrack, &bChord);
         },
         TRUE, "0:0 67"},
        {"forward from the last chord", {3, 960, 71},
         [](CScore& s) {
             CLocation at;
             CTrack* pTrack = nullptr;
             BOOL bChord = FALSE;
             return s.MoveSelectionToAdjacentChord(TRUE, TRUE, &at, &pTrack, &bChord);
         },
         FALSE, "3:960 71"},
        {"the lower neighbour", {0, 480, 72},
         [](CScore& s) { return s.SelectNeighbourNoteInChord(TRUE); }, TRUE, "0:480 69"},
        {"below the lowest note stays", {0, 480, 69},
         [](CScore& s) { return s.SelectNeighbourNoteInChord(TRUE); }, TRUE, "0:480 69"},
        {"above the highest note stays", {0, 480, 72},
         [](CScore& s) { return s.SelectNeighbourNoteInChord(FALSE); }, TRUE, "0:480 72"},
        {"the upper voice's neighbour in the lower", {2, 0, 74},
         [](CScore& s) { return s.SelectNeighbourNoteInChord(TRUE); }, TRUE, "2:0 67"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        score->ClearSelection(FALSE);
        score->SelectNotation(Head(c.from[0], c.from[1], c.from[2]), FALSE);
        // The step has to run before the next line reads the selection it left.
        EXPECT_EQ(c.result, c.step(*score));
        EXPECT_EQ(c.selection, SelectionText(*score));
    }
}

// ---- Measures and clefs

struct MeasureCase {
    const char* name;
    std::function<void(ScoreEditTest&)> edit;
    // A negative number leaves the count unchecked, as for the new meter from the second measure.
    int nMeasures; // the song's measure count after the edit
    int nError;    // the engine error it throws, 0 when none
};

TEST_F(ScoreEditTest, MeasureEditsAtBothEndsAndOverATuplet) {
    // The expected counts are written relative to the song's own count. n is also the index just
    // past the last measure, and n - 1 the last one.
    const int n = conductor->GetMeasureCount();
    auto undoOf = [](ScoreEditTest& t) { return t.Undo(); };
    const MeasureCase cases[] = {
        {"insert before the first", [](ScoreEditTest& t) {
             t.score->InsertMeasuresAt(k4over4, k4over4, 0, 2, 0);
         }, n + 2, 0},
        {"insert past the end appends", [](ScoreEditTest& t) {
             t.score->InsertMeasuresAt(k3over4, k3over4, 99, 1, 0);
         }, n + 1, 0},
        {"append", [](ScoreEditTest& t) { t.score->AppendMeasures(2, k3over4, 0); }, n + 2, 0},
        {"delete the first", [](ScoreEditTest& t) { t.score->DeleteMeasuresAt(0, 1, 0); }, n - 1,
         0},
        {"delete the last", [&](ScoreEditTest& t) { t.score->DeleteMeasuresAt(n - 1, 1, 0); },
         n - 1, 0},
        {"delete past the end does nothing",
         [&](ScoreEditTest& t) { t.score->DeleteMeasuresAt(n, 1, 0); }, n, 0},
        {"split the tied measure", [&](ScoreEditTest& t) {
             t.score->SplitMeasure(undoOf(t), 0, TIMEVALUE(960));
         }, n + 1, 0},
        {"split the two voices", [&](ScoreEditTest& t) {
             t.score->SplitMeasure(undoOf(t), 2, TIMEVALUE(480));
         }, n + 1, 0},
        {"split inside the triplet", [&](ScoreEditTest& t) {
             // The triplet fills the first 480 ticks with a note of 320 and one of 160, as the
             // filter test lists them at 0 and 320. Tick 160 thus falls in the middle of the first
             // note, and the split throws 10821.
             t.score->SplitMeasure(undoOf(t), 3, TIMEVALUE(160));
         }, n, 10821},
        {"shift the first barline", [&](ScoreEditTest& t) {
             t.score->ShiftBarline(undoOf(t), 0, TIMEVALUE(1440));
         }, n + 1, 0},
        {"join the first with the second", [&](ScoreEditTest& t) {
             t.score->JoinMeasureWithNext(undoOf(t), 0);
         }, n - 1, 0},
        {"join the last does nothing", [&](ScoreEditTest& t) {
             // The last measure has no following one to join, so the count and the bytes must
             // stay.
             t.score->JoinMeasureWithNext(undoOf(t), n - 1);
         }, n, 0},
        {"meter 3/4 from the second", [](ScoreEditTest& t) {
             t.score->SetMeter(1, 1, k3over4, k3over4, 0, 480, 480);
         }, -1, 0},
        {"bass clef from the first", [](ScoreEditTest& t) {
             t.score->SetClefFromMeasure(t.track, 0, CLEF_BASS);
         }, n, 0},
        {"bass clef on the hidden staff", [](ScoreEditTest& t) {
             t.score->SetClefRange(t.hidden, 0, 3, CLEF_BASS);
         }, n, 0},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Current();
        ClearLastError();
        // The count is read inside the command, directly after the edit. An edit that throws skips
        // that line and leaves 0, which is why the count is compared only in the branch without an
        // error.
        int nAfter = 0;
        const Outcome outcome = RunCommand([&] {
            c.edit(*this);
            nAfter = conductor->GetMeasureCount();
        }, nullptr, c.name, &bracket);
        if (c.nError != 0) {
            EXPECT_EQ(Outcome::Thrown, outcome);
            EXPECT_EQ(c.nError, GetLastError(nullptr));
        } else {
            EXPECT_EQ(Outcome::Done, outcome);
            if (c.nMeasures >= 0) {
                EXPECT_EQ(c.nMeasures, nAfter);
            }
        }
        if (!SameBytes(before, Current())) {
            ASSERT_TRUE(undo.Undo());
        }
        // An ASSERT, because the next row would otherwise work on a song that still carries this
        // row's edit, and its result would mean little.
        ASSERT_TRUE(SameBytes(before, Current()));
        Reengrave();
    }
}

TEST_F(ScoreEditTest, AClefFromAMeasureStopsAtTheNextClefOrChange) {
    // The clef is put on the measure directly, without an undo record, as the obstacle for the
    // command. The bass clef set from measure 0 must reach measure 1 and stop before this one.
    TM(2)->m_nClef = CLEF_ALTO;
    score->BeginCommand("Set Clef", 0);
    score->SetClefFromMeasure(track, 0, CLEF_BASS);
    ASSERT_EQ(1, score->UpdateNotation(0, TRUE));
    EXPECT_EQ(CLEF_BASS, TM(0)->GetClef());
    EXPECT_EQ(CLEF_BASS, TM(1)->GetClef());
    EXPECT_EQ(CLEF_ALTO, TM(2)->GetClef());
}

// A clef set inside a measure rules from its time to the measure's end; the clef at a
// place of a measure the track lacks is treble. Undo and redo give the exact bytes.
TEST_F(ScoreEditTest, AClefInsideAMeasureRulesFromItsTime) {
    EXPECT_EQ(CLEF_TREBLE, score->GetClefAt(track, CLocation(0, 0)));
    EXPECT_EQ(CLEF_TREBLE, score->GetClefAt(track, CLocation(9, 0)));
    EXPECT_EQ(CLEF_TREBLE, score->GetClefAt(nullptr, CLocation(0, 0)));
    // The rows are not undone in between, so the bass clef from 0:960 is still in the song when
    // measure 2 is tested. The treble found there just before tick 480 shows that the earlier clef
    // ended with its own measure.
    const struct {
        int nMeasure;
        int nTicks;
        int nClef;
    } cases[] = {{0, 960, CLEF_BASS}, {2, 480, CLEF_ALTO}, {3, 0, CLEF_BASS}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.nMeasure) + ":" + std::to_string(c.nTicks);
        const Outcome outcome = RunCommand(
            [&] { score->SetMidMeasureClef(track, c.nMeasure, TIMEVALUE(c.nTicks), c.nClef); },
            [&] {
                EXPECT_TRUE(TM(c.nMeasure)->NeedsEngraving()) << what;
                // A clef at tick 0 has no earlier tick in its measure to compare with, so the
                // check before the change is skipped for it.
                if (c.nTicks > 0) {
                    EXPECT_EQ(CLEF_TREBLE,
                              score->GetClefAt(track, CLocation(c.nMeasure, c.nTicks - 1)))
                        << what;
                }
                EXPECT_EQ(c.nClef, score->GetClefAt(track, CLocation(c.nMeasure, c.nTicks)))
                    << what;
                // 1919 is the last tick of a 4/4 measure of 1920.
                EXPECT_EQ(c.nClef, score->GetClefAt(track, CLocation(c.nMeasure, 1919))) << what;
            },
            what, &bracket);
        EXPECT_EQ(Outcome::Done, outcome) << what;
        Reengrave();
    }
    const Bytes before = Current();
    // Called outside a command and with a measure the song does not have; the call must return
    // quietly and create nothing.
    score->SetMidMeasureClef(track, 9, TIMEVALUE(0), CLEF_BASS);
    EXPECT_TRUE(SameBytes(before, Current())) << "no such measure: nothing changes";
}

// The staves of a track leave every system, and the layout is invalidated; staves of an
// arrangement stay with it, and all go with an arrangement that holds none of them.
TEST_F(ScoreEditTest, StavesLeaveTheSystems) {
    ASSERT_NE(nullptr, StaffMeasure(0));
    // The full count serves both parts of the test: one fewer after the track is removed, and the
    // same again after the score is engraved anew.
    const int nStaves = score->GetPage(0)->GetSystem(0)->GetStaffCount();
    RunCommand(
        [&] { score->RemoveTrackStaves(track); },
        [&] {
            for (int m = 0; m < 4; ++m) {
                EXPECT_EQ(nullptr, StaffMeasure(m)) << m;
            }
            // The other staves of the system stay, so exactly one is missing.
            EXPECT_EQ(nStaves - 1, score->GetPage(0)->GetSystem(0)->GetStaffCount());
            EXPECT_EQ(1, static_cast<CConductorMeasure*>(conductor->GetMeasure(0, nullptr, false))
                             ->GetLayoutState());
        },
        "remove the track's staves", &bracket);
    // Only the tree lost its staves; the track is still in the song, so engraving brings them back
    // for the second half.
    Reengrave();
    ASSERT_NE(nullptr, StaffMeasure(0));
    score->RemoveStavesNotInArrangement(song->GetStaffArrangement());
    EXPECT_EQ(nStaves, score->GetPage(0)->GetSystem(0)->GetStaffCount());
    // An arrangement without staves holds none of those on the page, which empties the system. The
    // arrangement of the song itself, tried just before, must remove nothing.
    CStaffArrangement empty;
    score->RemoveStavesNotInArrangement(&empty);
    EXPECT_EQ(0, score->GetPage(0)->GetSystem(0)->GetStaffCount());
    Reengrave();
}

// After an engraving every measure is clean and nothing is marked; a note added to
// measure 2 marks that measure's layout, and it is named the first.
TEST_F(ScoreEditTest, ChangedMeasuresHaveTheirLayoutInvalidated) {
    // The conductor hands out its measures under a more general type, hence the cast. In these
    // checks 0 means that a measure's layout is untouched and 1 that it is invalidated.
    auto layoutState = [&](int m) {
        return static_cast<CConductorMeasure*>(conductor->GetMeasure(m, nullptr, false))
            ->GetLayoutState();
    };
    // Clears what the fixture's own engraving left behind, so that a state of 1 further down can
    // come only from the call under test.
    for (int m = 0; m < 4; ++m) {
        static_cast<CConductorMeasure*>(conductor->GetMeasure(m, nullptr, false))
            ->ClearLayoutState();
    }
    // Starting from -1 shows that the function writes the number even when it finds nothing: it
    // becomes 0. A caller therefore has to look at the result first, since 0 may also name the
    // first measure.
    int nFirst = -1;
    EXPECT_FALSE(score->InvalidateChangedMeasures(&nFirst));
    EXPECT_EQ(0, nFirst);
    TM(2)->SetNeedsEngraving(true, false);
    TM(3)->SetNeedsEngraving(true, false);
    EXPECT_TRUE(score->InvalidateChangedMeasures(&nFirst));
    // Both 2 and 3 are marked, and the lower one is reported.
    EXPECT_EQ(2, nFirst);
    EXPECT_EQ(0, layoutState(1));
    EXPECT_EQ(1, layoutState(2));
    EXPECT_EQ(1, layoutState(3));
}

// The user's spelling, applied by the spelling pass of an engraving inside the command:
// a scale step spells the note on that letter of G major, a direction moves it by a letter
// with its pitch kept; a scale step that has no accidental for the pitch is dropped from
// the record. Undo and redo give the exact bytes.
// The measures of a range give way to another song's measures, meter by meter; the
// measures after the range keep their notes. Undo and redo give the exact bytes.
TEST_F(ScoreEditTest, ReplacingMeasuresTakesTheOtherSongsStructure) {
    const METER k2over4 = METER::FromGroups(2, 0, 0, 0, 4);
    const METER k6over8 = METER::FromGroups(6, 0, 0, 0, 8);
    const struct {
        const char* name;
        int nFirst, nLast;
        std::vector<METER> other;
        std::vector<METER> after;
        // The triplet stands in measure 3. Replacing one measure before it by three moves it to 3
        // - 1 + 3 = 5; replacing two by one moves it to 3 - 2 + 1 = 2.
        int nTripletMeasure; // where the triplet's measure goes; -1 when it is replaced
    } cases[] = {
        {"the tied first measure by three of two meters", 0, 0, {k3over4, k3over4, k2over4},
         {k3over4, k3over4, k2over4, k4over4, k4over4, k4over4}, 5},
        {"the last, with its triplet", 3, 3, {k6over8}, {k4over4, k4over4, k4over4, k6over8}, -1},
        {"the empty and the two-voice measures by one", 1, 2, {k3over4},
         {k4over4, k3over4, k4over4}, 2},
        {"a range past the end stops at the last", 2, 99, {k2over4, k2over4},
         {k4over4, k4over4, k2over4, k2over4}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the song that receives its address, so that it is destroyed after it.
        CUndoManager otherUndo;
        CSong other(CountBefore, CountAfter, &log, &otherUndo, 0, true);
        // Each measure goes in at its own index, ahead of the measures the new song already had.
        // The list ends up in order at the front, and the rest can be cut off in one step.
        for (size_t i = 0; i < c.other.size(); ++i) {
            other.GetConductor()->InsertMeasures(nullptr, c.other[i], c.other[i],
                                                 static_cast<int>(i), 1, false, false, nullptr);
        }
        // A new song starts with measures of its own: the ones past the list go.
        other.GetConductor()->DeleteMeasures(nullptr, static_cast<int>(c.other.size()), 9999,
                                             true);
        ASSERT_EQ(static_cast<int>(c.other.size()), other.GetConductor()->GetMeasureCount());
        const Outcome outcome = RunCommand(
            [&] { score->ReplaceMeasuresFromSong(c.nFirst, c.nLast, &other); },
            [&] {
                // The loop after this takes measures by index up to the expected count, so a wrong
                // count has to stop the check here.
                ASSERT_EQ(static_cast<int>(c.after.size()), conductor->GetMeasureCount());
                for (size_t i = 0; i < c.after.size(); ++i) {
                    EXPECT_TRUE(c.after[i] ==
                                conductor->GetConductorMeasure(static_cast<int>(i))->GetMeter())
                        << i;
                }
                if (c.nTripletMeasure >= 0) {
                    CTrackMeasure* pMeasure = TM(c.nTripletMeasure);
                    ASSERT_NE(nullptr, pMeasure);
                    CTrackMeasureSlice* pSlice =
                        pMeasure->FindOrCreateSlice(TIMEVALUE(0), nullptr, false, false);
                    ASSERT_NE(nullptr, pSlice);
                    // Finding the 67 at the start proves that the measure moved with its notes and
                    // not just its meter.
                    EXPECT_NE(nullptr, pSlice->FindNote(67, 3));
                }
            },
            c.name, &bracket);
        EXPECT_EQ(Outcome::Done, outcome);
        ASSERT_TRUE(undo.Undo());
        Reengrave();
    }
}

// The sum of a conductor measure's extra space over its whole length.
int MeasureSpace(CConductor* pConductor, int m) {
    // The cursor is taken from the first record for every query, so no record lying before the
    // span is missed through an earlier search.
    const CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(m);
    CConductorMeasureHorzSpace* pCursor = pMeasure->GetFirstHorzSpace();
    return pMeasure->GetHorzSpaceBetween(TIMEVALUE(0), TIMEVALUE(pMeasure->GetLengthTicks()),
                                         pCursor);
}

// The amount spreads over the span of the measure named; a measure the song lacks is left
// alone. Undo and redo give the exact bytes.
TEST_F(ScoreEditTest, SpacingIsAdjustedOverASpan) {
    // The last two columns work together. If the whole measure and the named span give the same
    // sum, for example 7 in measure 2 from 960 to 1200, then none of the amount has spilled
    // outside the span.
    const struct {
        int nMeasure, nFrom, nTo, nValue;
        std::array<int, 4> spaces; // each measure's whole extra space after
        int nInsideSpan;           // the extra space between from and to
    } cases[] = {
        {0, 0, 1920, 120, {120, 0, 0, 0}, 120},
        {3, 480, 1440, 50, {0, 0, 0, 50}, 50},
        {2, 960, 1200, 7, {0, 0, 7, 0}, 7},
        {9, 0, 960, 30, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.nMeasure) + ":" + std::to_string(c.nFrom);
        const Bytes before = Current();
        const Outcome outcome = RunCommand(
            [&] {
                score->AdjustSpacing(c.nValue, c.nMeasure, TIMEVALUE(c.nFrom), TIMEVALUE(c.nTo));
            },
            nullptr, what, &bracket);
        EXPECT_EQ(Outcome::Done, outcome) << what;
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(c.spaces[m], MeasureSpace(conductor, m)) << what << " measure " << m;
        }
        // Measure 9 does not exist, so there is no conductor measure to ask; for that row the
        // unchanged bytes are checked instead.
        if (c.nMeasure < 4) {
            const CConductorMeasure* pMeasure = conductor->GetConductorMeasure(c.nMeasure);
            CConductorMeasureHorzSpace* pCursor = pMeasure->GetFirstHorzSpace();
            EXPECT_EQ(c.nInsideSpan, pMeasure->GetHorzSpaceBetween(TIMEVALUE(c.nFrom),
                                                                   TIMEVALUE(c.nTo), pCursor))
                << what;
        } else {
            EXPECT_TRUE(SameBytes(before, Current())) << what;
        }
        // The row with the missing measure made no change and hence has nothing to undo.
        if (!SameBytes(before, Current())) {
            ASSERT_TRUE(undo.Undo());
        }
        Reengrave();
    }
}

// Every measure holds 40 of extra space over its first half and 60 over its second, and
// every track measure a spacing adjustment of 7. Clearing a range drops the records that
// begin inside it, whole, and the adjustments of the chosen staves over the range's
// systems. Undo and redo give the exact bytes.
TEST_F(ScoreEditTest, SpacingAdjustmentsAreClearedOverARange) {
    // The null undo argument keeps this preparation out of the undo history, so the Undo at the
    // end of a row returns to this state and not to the bare song.
    for (int m = 0; m < 4; ++m) {
        conductor->GetConductorMeasure(m)->AddHorzSpace(nullptr, 40, TIMEVALUE(0),
                                                        TIMEVALUE(960));
        conductor->GetConductorMeasure(m)->AddHorzSpace(nullptr, 60, TIMEVALUE(960),
                                                        TIMEVALUE(1920));
        TM(m)->SetSpacingAdjustment(nullptr, 7);
    }
    hidden->GetMeasure(3, nullptr, false)->SetSpacingAdjustment(nullptr, 7);
    Reengrave();
    // Adjustments of the staves are cleared by whole systems. With the four measures on one
    // system, a range inside a single measure clears them in all four, and one number per staff is
    // enough in the table.
    ASSERT_EQ(score->FindSystemForMeasure(0), score->FindSystemForMeasure(3))
        << "the cases take the four measures on one system";
    // In the first row the range runs from 0:960 to 2:960. Measure 0 loses the 60 that begins at
    // 960 and keeps 40, measure 1 loses both, and measure 2 loses its 40 but keeps the 60, which
    // begins on the excluded end. Measure 3 keeps 100. In the fourth row the record begun at 0
    // survives although the range cuts it, and the one begun at 960 goes although it runs past the
    // end at 1440.
    const struct {
        const char* name;
        bool bFromHidden, bToHidden; // the first and the last staff
        CLocation start, end;
        std::array<int, 4> spaces;
        int nTrackAdjustment, nHiddenAdjustment;
    } cases[] = {
        {"from inside the first to inside the third, both staves", false, true,
         CLocation(0, 960), CLocation(2, 960), {40, 0, 60, 100}, 0, 0},
        {"from the start of the first to the end of the last", false, false, CLocation(0, 0),
         CLocation(3, 1920), {0, 0, 0, 0}, 0, 7},
        {"the second half of one measure", false, false, CLocation(1, 960), CLocation(1, 1920),
         {100, 40, 100, 100}, 0, 7},
        {"a record begun before the start stays whole", false, false, CLocation(2, 480),
         CLocation(2, 1440), {100, 100, 40, 100}, 0, 7},
        {"the hidden staff alone", true, true, CLocation(3, 0), CLocation(3, 960),
         {100, 100, 100, 60}, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunCommand(
            [&] {
                // The staves chosen limit the adjustments of the track measures only. The extra
                // space belongs to the conductor's measures, so it is cleared for the hidden staff
                // alone just as for both.
                score->ClearSpacingAdjustments(c.bFromHidden ? hidden : track,
                                               c.bToHidden ? hidden : track, c.start, c.end);
            },
            [&] {
                for (int m = 0; m < 4; ++m) {
                    EXPECT_EQ(c.spaces[m], MeasureSpace(conductor, m)) << "measure " << m;
                    EXPECT_EQ(c.nTrackAdjustment, TM(m)->GetSpacingAdjustment()) << m;
                }
                EXPECT_EQ(c.nHiddenAdjustment,
                          hidden->GetMeasure(3, nullptr, false)->GetSpacingAdjustment());
            },
            c.name, &bracket);
        EXPECT_EQ(Outcome::Done, outcome);
        ASSERT_TRUE(undo.Undo());
        Reengrave();
    }
}

TEST_F(ScoreEditTest, TheUsersSpellingIsAppliedByTheSpellingPass) {
    const struct {
        const char* what;
        int nTicks;
        int nPitch;
        bool bFixed;
        // With bFixed this is a scale step counted from 0 on G: 1 is A, 3 is C and 6 is F.
        // Otherwise it is a direction, 1 for a letter up and -1 for a letter down.
        int nSpelling;
        // Staff positions grow downward. G lies at 6, so F is 7 and A is 5; B lies at 4, so C is 3
        // and A again 5.
        int nPosition; // expected after the engraving; -99 the record is dropped
        int nKind;
    } cases[] = {
        {"G as F double sharp", 0, 67, true, 6, 7, ACC_DOUBLE_SHARP},
        {"G as A double flat", 0, 67, true, 1, 5, ACC_DOUBLE_FLAT},
        {"G on C cannot be spelled", 0, 67, true, 3, -99, 0},
        {"B one letter up is C flat", 960, 71, false, 1, 3, ACC_FLAT},
        {"B one letter down is A double sharp", 960, 71, false, -1, 5, ACC_DOUBLE_SHARP},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunCommand(
            [&] {
                CNoteHead* pHead = Head(0, c.nTicks, c.nPitch);
                ASSERT_NE(nullptr, pHead);
                if (c.bFixed) {
                    pHead->SetSpelling(c.nSpelling);
                } else {
                    CEngraveNoteHead* pRecord =
                        pHead->GetEngraveNote()->EnsureNoteHeadEngraving(&undo);
                    // The old state is saved before the two fields change, otherwise Undo would
                    // have nothing to return them to.
                    pRecord->SaveUndoState(&undo);
                    pRecord->m_nFlags |= CEngraveNoteHead::kSpellingKept;
                    pRecord->m_nSpelling = c.nSpelling;
                }
                score->DeleteAllPages(TRUE);
                int nRelayout = -1;
                // The engraving gets the undo manager and runs inside the command. Whatever the
                // spelling pass does to the record, such as dropping an impossible spelling, thus
                // belongs to the same step as the edit.
                ASSERT_TRUE(EngraveSong(&undo, FALSE, score.get(), song.get(), conductor, nullptr,
                                        nullptr, &nRelayout, 0, 3, nullptr));
            },
            [&] {
                CNoteHead* pHead = Head(0, c.nTicks, c.nPitch);
                ASSERT_NE(nullptr, pHead);
                int nSpelling = 0;
                BOOL bFixed = FALSE;
                if (c.nPosition == -99) {
                    EXPECT_FALSE(pHead->GetSpelling(&nSpelling, &bFixed)) << c.what;
                    // Without a spelling the G goes back to its plain place, position 6.
                    EXPECT_EQ(6, pHead->GetStaffPosition()) << c.what;
                    return;
                }
                ASSERT_TRUE(pHead->GetSpelling(&nSpelling, &bFixed)) << c.what;
                EXPECT_EQ(c.nSpelling, nSpelling) << c.what;
                EXPECT_EQ(c.nPosition, pHead->GetStaffPosition()) << c.what;
                EXPECT_EQ(c.nKind, GetAccidentalKind(pHead->GetAccidental())) << c.what;
            },
            c.what, &bracket);
        EXPECT_EQ(Outcome::Done, outcome) << c.what;
        // A spelling the engraving drops leaves the song as it was, and no undo step.
        EXPECT_EQ(c.nPosition != -99, undo.Undo()) << c.what;
        Reengrave();
        EXPECT_EQ(c.nTicks == 0 ? 6 : 4, Head(0, c.nTicks, c.nPitch)->GetStaffPosition())
            << c.what << ": undone";
    }
}

// ---- The note filter

TEST_F(ScoreEditTest, TheNoteFilterSelectsByItsCriteria) {
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    // The heads by (measure:ticks pitch), in the score's order.
    auto selected = [&](int nKind, int nValue, const CLocation& end) {
        // A new filter starts with a range of its own from the arrangement. An end with measure -1
        // stands for leaving that range alone; otherwise only the end is replaced and the first
        // staff, last staff and start are kept.
        CNoteFilter filter(pArrangement);
        if (end.m_nMeasure >= 0) {
            filter.SetRange(filter.m_pFirstStaff, filter.m_pLastStaff, filter.m_start, end);
        }
        filter.SetCriterion(nKind, nValue);
        filter.Apply(score.get());
        std::string text;
        for (CNotation* p : score->GetSelection()->GetSelectedObjects()) {
            // Cast without asking for the class, which holds as long as the filter selects nothing
            // but note heads.
            const auto* h = static_cast<const CNoteHead*>(p);
            const CLocation at = h->GetLocationByValue();
            text += (text.empty() ? "" : " ") + std::to_string(at.m_nMeasure) + ":" +
                    std::to_string(at.m_offset.GetTicks()) + " " + std::to_string(h->GetPitch());
        }
        return text;
    };
    const CLocation noEnd(-1, 0);
    // The order counts, since the heads are compared as one text. At 2:0 the lower voice's 67
    // comes before 74, whereas the chord at 0:480 goes from the top down. The 11 heads of the
    // melody and the 3 of the accompaniment make up the 14 of all notes. The upper and lower voice
    // give heads of measure 2 alone, because elsewhere the notes are in voice 0. The last row ends
    // at 3:960 and leaves out the 71 that starts there.
    const struct {
        const char* name;
        int kind, value;
        CLocation end;
        const char* heads;
    } cases[] = {
        {"all notes, the tied continuation left out", CNoteFilter::kAllNotes, 99, noEnd,
         "0:0 67 0:480 72 0:480 69 0:960 71 0:1200 72 0:1440 74 2:0 67 2:0 74 2:960 66 2:960 72 "
         "2:1440 71 3:0 67 3:320 69 3:960 71"},
        {"top melody", CNoteFilter::kTopMelody, 99, noEnd,
         "0:0 67 0:480 72 0:960 71 0:1200 72 0:1440 74 2:0 74 2:960 72 2:1440 71 3:0 67 3:320 69 "
         "3:960 71"},
        {"accompaniment", CNoteFilter::kAccompaniment, 99, noEnd, "0:480 69 2:0 67 2:960 66"},
        {"upper voice", CNoteFilter::kUpperVoice, 99, noEnd, "2:0 74 2:960 72 2:1440 71"},
        {"lower voice", CNoteFilter::kLowerVoice, 99, noEnd, "2:0 67 2:960 66"},
        {"with a staccato", CNoteFilter::kWithArticulation, 0, noEnd, ""},
        {"an unknown kind", 6, 0, noEnd, ""},
        {"ending before the last measure's note", CNoteFilter::kAllNotes, 99, CLocation(3, 960),
         "0:0 67 0:480 72 0:480 69 0:960 71 0:1200 72 0:1440 74 2:0 67 2:0 74 2:960 66 2:960 72 "
         "2:1440 71 3:0 67 3:320 69"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.heads, selected(c.kind, c.value, c.end)) << c.name;
    }
}

TEST_F(ScoreEditTest, TheDefaultFilterTakesANoteOnTheSongsLastTick) {
    // The note takes the last tick of the last measure, 1919, with a length of 1. As the end of a
    // range is left out, an end at 3:1919 would lose it; the default end is 4:0, the start of the
    // measure that would come next.
    Note(3, 1919, 60, 1);
    Reengrave();
    CNoteFilter filter(song->GetStaffArrangement());
    EXPECT_EQ(CLocation(4, 0), filter.m_end);
    filter.Apply(score.get());
    const std::vector<CNotation*> heads = score->GetSelection()->GetSelectedObjects();
    // back() on an empty vector is undefined, so the test stops here if nothing was selected.
    ASSERT_FALSE(heads.empty());
    EXPECT_EQ(CLocation(3, 1919), static_cast<CNoteHead*>(heads.back())->GetLocationByValue());
}

// ---- Hidden object types

TEST(HiddenTypes, TheRecordKeepsTheBytesItsSchemaHas) {
    CHideTypesOfObjects all;
    for (int& v : all.m_nHide) {
        v = 1;
    }
    // Seven integers are stored as seven single bytes at schema 512. The ones make a short prefix
    // of this record usable as a record of an earlier schema.
    const Bytes stored = Store([&](CArchive& ar) { all.Serialize(ar, 512); });
    EXPECT_EQ((Bytes{1, 1, 1, 1, 1, 1, 1}), stored);
    // A schema below 512 has fewer bytes. Flags five and six are set to 0 when their byte is
    // absent, but the seventh is not touched, so it still shows the 7 it was filled with. At 473
    // four bytes are read and the result is 1, 1, 1, 1, 0, 0, 7.
    const struct {
        int schema;
        int bytes;
        std::array<int, 7> expected;
    } cases[] = {
        {473, 4, {1, 1, 1, 1, 0, 0, 7}},
        {474, 5, {1, 1, 1, 1, 1, 0, 7}},
        {500, 6, {1, 1, 1, 1, 1, 1, 7}},
        {512, 7, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        CHideTypesOfObjects read;
        // Filled with a value that is neither 0 nor 1, so that a flag that was read, one that was
        // cleared and one left alone can be told apart.
        for (int& v : read.m_nHide) {
            v = 7;
        }
        size_t nLeft = 0;
        Load(Bytes(stored.begin(), stored.begin() + c.bytes), [&](CArchive& ar) {
            read.Serialize(ar, c.schema);
            // Read inside the lambda, where the archive is at hand. Nothing may be left over, or
            // whatever follows the record in a file would be read from the wrong place.
            nLeft = ar.BytesRemaining();
        });
        EXPECT_EQ(0u, nLeft) << c.schema;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(c.expected[i], read.m_nHide[i]) << c.schema << " flag " << i + 1;
        }
    }
}

TEST_F(ScoreEditTest, HiddenTypesGoThroughTheScoreFileAndUndo) {
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    const Bytes plain = Current();
    CHideTypesOfObjects types;
    types.m_nHide[CHideTypesOfObjects::kOrnaments] = 1;
    types.m_nHide[CHideTypesOfObjects::kBrackets] = 1;
    // A value other than 0 or 1 shows that the number itself is kept through the file, not merely
    // whether it is set.
    types.m_nHide[CHideTypesOfObjects::kSeventh] = 5;
    ExpectUndoable("hide", [&] { pArrangement->SetHiddenObjectTypes(Undo(), types); });
    std::unique_ptr<CSong> read = SongFromBytes(Current());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(types, read->GetStaffArrangement()->GetHiddenObjectTypes());
    // Storing the song that was read must give the same bytes again, which covers the record's
    // place in the file as well as its contents.
    EXPECT_TRUE(SameBytes(Current(), SongBytes(*read)));
    types.Clear();
    ExpectUndoable("show all", [&] { pArrangement->SetHiddenObjectTypes(Undo(), types); });
    // The comparison is with the bytes from before the first change, so clearing the types has to
    // leave no trace of the record.
    EXPECT_TRUE(SameBytes(plain, Current())) << "a song that hides nothing keeps its bytes";
}

} // namespace
} // namespace QV::test
