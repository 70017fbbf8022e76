// The end-of-command check of a track measure: each refusal with its error, and a command
// that breaks the measure rolled back by its transaction.
#include "MeasureFixture.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/song/tracks/Track.h"

#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

using ValidationTest = MeasureFixture;

// Runs the check; 0 when it passed, else the last error's code and, in the text, its text.
template <class CHECK> int Refusal(CHECK check, std::string* pText = nullptr) {
    ClearLastError();
    try {
        check();
    } catch (const CNotationException&) {
        return GetLastError(pText);
    }
    return 0;
}

// Empties the measures of the fixture track as the tests fill them.
void Reset(CTrackMeasure* pMeasure) {
    pMeasure->DeleteContents(nullptr);
    new CTrackMeasureZone(nullptr, pMeasure, g_tvZero, 0, 0);
}

TEST_F(ValidationTest, NotesOfOnePitchAndVoiceMustNotOverlap) {
    struct NoteAt {
        int nTicks;
        int nPitch;
        int nLength;
        int nVoice;
    };
    struct Case {
        const char* what;
        std::vector<NoteAt> notes;
        int nContinueAt; // a slice there continues the notes sounding across it (-1: none)
        int nError;
    };
    const std::vector<Case> cases = {
        {"a tied note in two slices", {{0, 60, 960, 0}, {480, 64, 240, 0}}, 480, 0},
        {"a second attack while the note sounds", {{0, 60, 960, 0}, {480, 60, 240, 0}}, -1, 10050},
        {"the second attack in another voice", {{0, 60, 960, 1}, {480, 60, 240, 2}}, -1, 0},
        {"the second attack at the first's end", {{0, 60, 480, 0}, {480, 60, 480, 0}}, -1, 0},
        {"an attack under a tied note", {{0, 60, 1440, 0}, {960, 60, 240, 0}}, 480, 10050},
    };
    for (const Case& c : cases) {
        Reset(Measure(1));
        for (const NoteAt& n : c.notes) {
            Note(1, n.nTicks, n.nPitch, n.nLength, n.nVoice);
        }
        if (c.nContinueAt >= 0) {
            Slice(1, c.nContinueAt)->SplitSustainedNotes(nullptr);
            const CEngraveNote* pPiece = Slice(1, c.nContinueAt)->FindNote(60, 0);
            ASSERT_TRUE(pPiece != nullptr && pPiece->GetPreviousPiece() != nullptr) << c.what;
        }
        std::string text;
        EXPECT_EQ(c.nError, Refusal([&] { Measure(1)->CheckNoteOverlaps(); }, &text)) << c.what;
        if (c.nError != 0) {
            EXPECT_EQ("Cannot add note overlapping  another with the same pitch, voice, and track",
                      text)
                << c.what;
        }
    }
}

TEST_F(ValidationTest, NotesAcrossTheBarlineContinueInTheNextMeasure) {
    // Measure 0 has no measure before it.
    Note(0, 0, 72, 480);
    EXPECT_EQ(0, Refusal([&] { Measure(0)->CheckNotesFromPreviousMeasure(); }));

    // A note that ends exactly at the barline needs nothing in the next measure.
    Note(0, 1440, 60, 480);
    EXPECT_EQ(0, Refusal([&] { Measure(1)->CheckNotesFromPreviousMeasure(); }));

    // One that sounds past it needs a piece at the barline.
    Note(0, 1440, 64, 960);
    std::string text;
    EXPECT_EQ(10002, Refusal([&] { Measure(1)->CheckNotesFromPreviousMeasure(); }, &text));
    EXPECT_EQ("Command is unexpectedly complex (warning 10002)", text);
    Slice(1, 0)->ContinueNotesFrom(nullptr, 1, Measure(0));
    EXPECT_EQ(0, Refusal([&] { Measure(1)->Validate(true, true); }));

    // A measure whose previous index the track does not hold.
    auto pStray = std::make_unique<CTrackMeasure>(nullptr, 6, track->GetMeasureArray(), nullptr);
    EXPECT_EQ(10001, Refusal([&] { pStray->CheckNotesFromPreviousMeasure(); }, &text));
    EXPECT_EQ("Command is unexpectedly complex (warning 10001)", text);
}

TEST_F(ValidationTest, TheZoneCheckRunsOnlyWhenAsked) {
    // A tuplet zone that starts at the measure's end.
    new CTrackMeasureZone(nullptr, Measure(3), TIMEVALUE(1920), 0, 3);
    std::string text;
    EXPECT_EQ(11005, Refusal([&] { Measure(3)->Validate(true, true); }, &text));
    EXPECT_EQ("Tuplet note would extend beyond end of tuplet.", text);
    EXPECT_EQ(0, Refusal([&] { Measure(3)->Validate(false, true); }));
}

// A group whose end note is not its own, as other ornaments report their range.
class GroupWithoutEndNote : public CEngraveGraceNoteGroup {
public:
    using CEngraveGraceNoteGroup::CEngraveGraceNoteGroup;
    void GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const override {
        CEngraveGraceNoteGroup::GetRange(start, end, bIncludesEnd);
        bIncludesEnd = FALSE;
    }
};

TEST_F(ValidationTest, GraceNoteGroupsMustNotOverlap) {
    struct Group {
        int nStartMeasure;
        int nStart;
        int nEndMeasure;
        int nEnd; // the group stands in the slice of its end
    };
    struct Case {
        const char* what;
        std::vector<Group> groups;
        bool bWithoutEndNotes;
        int nError;
    };
    const std::vector<Case> cases = {
        {"apart", {{1, 0, 1, 240}, {1, 480, 1, 720}}, false, 0},
        {"overlapping", {{1, 0, 1, 480}, {1, 240, 1, 720}}, false, 10091},
        {"one inside the other", {{1, 0, 1, 960}, {1, 240, 1, 480}}, false, 10091},
        {"touching: the principal is the next group's first grace note",
         {{1, 0, 1, 480}, {1, 480, 1, 960}},
         false,
         10091},
        {"touching, the end notes not the groups'", {{1, 0, 1, 480}, {1, 480, 1, 960}}, true, 0},
        {"the next measure's group reaching back over one of this measure",
         {{1, 1200, 1, 1440}, {1, 1320, 2, 0}},
         false,
         10091},
        {"the next measure's group after this measure's",
         {{1, 1200, 1, 1440}, {1, 1680, 2, 0}},
         false,
         0},
    };
    for (const Case& c : cases) {
        Reset(Measure(1));
        Reset(Measure(2));
        for (const Group& g : c.groups) {
            CTrackMeasureSlice* pOwner = Slice(g.nEndMeasure, g.nEnd);
            const CLocation start(g.nStartMeasure, g.nStart);
            const CLocation end(g.nEndMeasure, g.nEnd);
            if (c.bWithoutEndNotes) {
                new GroupWithoutEndNote(nullptr, pOwner, start, end, false);
            } else {
                new CEngraveGraceNoteGroup(nullptr, pOwner, start, end, false);
            }
        }
        std::string text;
        EXPECT_EQ(c.nError, Refusal([&] { Measure(1)->CheckGraceNoteGroups(); }, &text)) << c.what;
        if (c.nError != 0) {
            EXPECT_EQ("Invalid attempt to overlap grace notes", text) << c.what;
        }
    }
}

TEST_F(ValidationTest, ACommandThatBreaksAMeasureIsRolledBack) {
    Note(1, 0, 60, 960);
    CEngraveNote* pLater = Note(1, 480, 62, 480);
    const Bytes before = Current();

    // The later note takes the pitch of the one still sounding.
    song->BeginTransaction("Change Pitch", 0);
    pLater->SetPitch(Undo(), 60);
    EXPECT_EQ(0, song->EndTransaction(0, TRUE));
    std::string text;
    EXPECT_EQ(10050, GetLastError(&text));
    EXPECT_EQ("Cannot add note overlapping  another with the same pitch, voice, and track", text);
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(62, pLater->GetPitch());
    EXPECT_EQ(0, undo.GetTransactionCount());
    EXPECT_EQ("", Modified());

    // A pitch that overlaps nothing is kept.
    song->BeginTransaction("Change Pitch", 0);
    pLater->SetPitch(Undo(), 64);
    EXPECT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(64, pLater->GetPitch());
    EXPECT_EQ(1, undo.GetTransactionCount());
}

} // namespace
} // namespace QV::test
