#include "SongBytes.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/layout/Engrsong.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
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
#include "engine/song/measures/Trckmeas.h"

#include <functional>
#include <string>

namespace QV::test {
namespace {

class TransactionTest : public SongFixture {
public:
    void Rename(const char* name) { track->SetName(Undo(), name); }

    std::string UndoName() const {
        char buffer[64] = {};
        return undo.GetUndoDescription(buffer, sizeof buffer) < 0 ? "(none)" : buffer;
    }
};

struct TransactionCase {
    const char* name;
    std::function<int(TransactionTest&)> run; // answers the last EndTransaction
    int nResult;
    int nSteps;      // undo steps afterwards
    int nAfterCalls; // after-command callbacks
    bool bUnchanged; // the song's bytes are those from before
    const char* undoName;
};

// One fresh song per case.
class TransactionScratch : public TransactionTest {
public:
    void TestBody() override {}
};

const TransactionCase kCases[] = {
    {"commit",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Rename", 0);
         t.track->SetName(t.Undo(), "Oboe");
         return t.song->EndTransaction(0, TRUE);
     },
     1, 1, 1, false, "Rename"},
    {"nested command merges into the outer one; no callback at depth 2",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Outer", 0);
         t.song->BeginTransaction("Inner", 0);
         t.track->SetName(t.Undo(), "Oboe");
         EXPECT_EQ(1, t.song->EndTransaction(0, TRUE));
         EXPECT_EQ(0, t.log.nAfter);
         return t.song->EndTransaction(0, TRUE);
     },
     1, 1, 1, false, "Outer"},
    {"the same kind id continues the last command",
     [](TransactionTest& t) {
         t.song->BeginOrContinueTransaction("Change Tempo", 101);
         t.track->SetName(t.Undo(), "A");
         t.song->EndTransaction(0, TRUE);
         t.song->BeginOrContinueTransaction("Change Tempo", 101);
         t.track->SetName(t.Undo(), "B");
         return t.song->EndTransaction(0, TRUE);
     },
     1, 1, 2, false, "Change Tempo"},
    {"another kind in between starts new commands",
     [](TransactionTest& t) {
         const int kinds[] = {101, 5, 101};
         const char* names[] = {"A", "B", "C"};
         int n = 0;
         for (int i = 0; i < 3; ++i) {
             t.song->BeginOrContinueTransaction(i == 1 ? "Other" : "Change Tempo", kinds[i]);
             t.track->SetName(t.Undo(), names[i]);
             n = t.song->EndTransaction(0, TRUE);
         }
         return n;
     },
     1, 3, 3, false, "Change Tempo"},
    {"a callback answering 0 rolls the command back and runs again",
     [](TransactionTest& t) {
         t.log.nAnswer = 0;
         t.song->BeginTransaction("Rename", 0);
         t.track->SetName(t.Undo(), "Oboe");
         t.track->AddNote(t.Undo(), 1920, 67, 80, 2400, 64);
         return t.song->EndTransaction(0, TRUE);
     },
     0, 0, 2, true, "(none)"},
    {"an assertion in the callback rolls the command back",
     [](TransactionTest& t) {
         t.log.bThrow = true;
         t.song->BeginTransaction("Rename", 0);
         t.track->SetName(t.Undo(), "Oboe");
         return t.song->EndTransaction(0, TRUE);
     },
     0, 0, 2, true, "(none)"},
    {"abort undoes and discards the command",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Rename", 0);
         t.track->SetName(t.Undo(), "Oboe");
         t.song->GetTrackList()->DuplicateTrack(t.Undo(), t.track);
         t.song->AbortTransaction(0);
         // The roll-back is announced as the start was: the document's layout workers
         // pause before it frees what the command made.
         EXPECT_EQ(2, t.log.nBefore);
         return -1;
     },
     -1, 0, 1, true, "(none)"},
    {"a command that changed nothing leaves no step",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Nothing", 0);
         return t.song->EndTransaction(0, TRUE);
     },
     1, 0, 1, true, "(none)"},
    {"a command that set what the song had leaves no step",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Rename", 0);
         t.track->SetName(t.Undo(), "Flute");
         t.song->SetTitle(t.Undo(), t.song->GetTitle());
         return t.song->EndTransaction(0, TRUE);
     },
     1, 0, 1, true, "(none)"},
    {"a command that changed a name and changed it back leaves no step",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Rename", 0);
         t.track->SetName(t.Undo(), "Oboe");
         t.track->SetName(t.Undo(), "Flute");
         return t.song->EndTransaction(0, TRUE);
     },
     1, 0, 1, true, "(none)"},
    // Taken back whole before the views hear of it; then they hear of the records it took
    // back.
    {"a command that deleted a note and added it again leaves no step",
     [](TransactionTest& t) {
         t.song->BeginTransaction("Again", 0);
         t.track->GetEventStream()->GetLast()->GetPrev()->Delete(t.Undo());
         t.track->AddNote(t.Undo(), 960, 64, 90, 1440, 64);
         return t.song->EndTransaction(0, TRUE);
     },
     1, 0, 1, true, "(none)"},
};

TEST(TransactionProtocol, TableOfCases) {
    for (const TransactionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TransactionScratch t;
        const Bytes before = t.Current();
        EXPECT_EQ(c.nResult, c.run(t));
        EXPECT_EQ(c.nSteps, t.undo.GetTransactionCount());
        EXPECT_EQ(c.nAfterCalls, t.log.nAfter);
        EXPECT_EQ(0, t.undo.GetDepth());
        EXPECT_EQ(c.bUnchanged, SameBytes(before, t.Current()));
        EXPECT_EQ(c.undoName, t.UndoName());
        // A command that left no step leaves the song unmodified.
        EXPECT_EQ(c.nSteps > 0 && c.nResult == 1, t.song->IsModified());
    }
}

TEST_F(TransactionTest, UndoGivesTheBytesBeforeAndRedoTheBytesAfter) {
    const Bytes before = Current();
    song->BeginTransaction("Edit", 0);
    track->SetName(Undo(), "Oboe");
    track->AddNote(Undo(), 1920, 67, 80, 2400, 64);
    track->GetEventStream()->GetFirst()->Delete(Undo());
    song->SetTitle(Undo(), "Sonata");
    song->GetTrackList()->DuplicateTrack(Undo(), track);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    const Bytes after = Current();
    ASSERT_FALSE(SameBytes(before, after));

    ExpectUndoAndRedo(undo, *song, before, after);
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(TransactionTest, AnEditThatThrowsIsRolledBackByTheCaller) {
    const Bytes before = Current();
    CEvent* pFirst = track->GetEventStream()->GetFirst();
    song->BeginTransaction("Move", 0);
    try {
        track->SetName(Undo(), "Oboe");
        pFirst->SetTime(Undo(), 1000, true);
        // An event of the track given to another stream: the stream's assertion.
        conductor->GetEventStream()->Remove(Undo(), pFirst);
        FAIL() << "no assertion";
    } catch (const CNotationException&) {
        std::string text;
        EXPECT_EQ(1, GetLastError(&text));
        EXPECT_EQ(0u, text.find("Command is unexpectedly complex (Evntstrm:"));
        song->AbortTransaction(0);
    }
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(0, undo.GetTransactionCount());
}

TEST_F(TransactionTest, WithRecordingOffAFailingEndPassesTheFailureOn) {
    song->EnableUndo(FALSE);
    log.nAnswer = 0;
    song->BeginTransaction("Rename", 0);
    track->SetName(Undo(), "Oboe");
    EXPECT_THROW(song->EndTransaction(0, TRUE), CNotationException);
    EXPECT_EQ("Oboe", track->GetName());
}

TEST_F(TransactionTest, ContinueWithoutHistoryOpensAnInternalTransaction) {
    song->ContinueTransaction(nullptr);
    track->SetName(Undo(), "Oboe");
    EXPECT_EQ(0, log.nBefore);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ("Internal transaction", UndoName());
}

TEST_F(TransactionTest, ContinuingAnUndoneCommandStartsANewOne) {
    song->BeginOrContinueTransaction("Change Tempo", 101);
    Rename("A");
    song->EndTransaction(0, TRUE);
    const Bytes afterFirst = Current();
    ASSERT_TRUE(undo.Undo());
    const Bytes before = Current();

    song->BeginOrContinueTransaction("Change Tempo", 101);
    Rename("B");
    song->EndTransaction(0, TRUE);
    // The new command stands alone: undoing it gives the song without either change.
    EXPECT_EQ(1, undo.GetTransactionCount());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_FALSE(SameBytes(afterFirst, Current()));
}

TEST_F(TransactionTest, AnEmptyCommandKeepsTheRedoSteps) {
    song->BeginTransaction("Rename", 0);
    Rename("Oboe");
    song->EndTransaction(0, TRUE);
    ASSERT_TRUE(undo.Undo());
    song->BeginTransaction("Nothing", 0);
    song->EndTransaction(0, TRUE);
    // One that only set what the song had keeps them too.
    song->BeginTransaction("Rename", 0);
    Rename("Flute");
    song->EndTransaction(0, TRUE);
    EXPECT_EQ(1, undo.GetTransactionCount());
    EXPECT_TRUE(undo.Redo());
    EXPECT_EQ("Oboe", track->GetName());
}

// A step that the command which made it reopens (a stroke drawn segment by segment) counts
// from the bytes before that command: changed back at its end, the whole step goes and the
// step before stays the newest; changed on, it stays one step, exact both ways.
TEST_F(TransactionTest, AStepReopenedByItsCommandCountsFromTheBytesBeforeIt) {
    song->BeginTransaction("First", 0);
    Rename("Oboe");
    song->EndTransaction(0, TRUE);
    const Bytes first = Current();
    for (const bool bBack : {true, false}) {
        SCOPED_TRACE(bBack ? "changed back" : "changed on");
        song->BeginTransaction("Rename", 0);
        Rename("Horn");
        song->EndTransaction(0, TRUE);
        song->ContinueTransaction(nullptr);
        Rename(bBack ? "Oboe" : "Viola");
        EXPECT_EQ(1, song->EndTransaction(0, TRUE));
        if (bBack) {
            EXPECT_EQ(1, undo.GetTransactionCount());
            EXPECT_EQ("First", UndoName());
            EXPECT_TRUE(SameBytes(first, Current()));
            continue;
        }
        EXPECT_EQ(2, undo.GetTransactionCount());
        const Bytes after = Current();
        ASSERT_TRUE(undo.Undo());
        EXPECT_TRUE(SameBytes(first, Current()));
        ASSERT_TRUE(undo.Redo());
        EXPECT_TRUE(SameBytes(after, Current()));
    }
}

// A command that deleted and made records again as they were (a refresh of the engraving)
// changed nothing a file keeps: it is taken back whole, so that the very records it
// deleted (which a view may still draw) are in the song again and alive, before the views
// are told (once); the step before and its redo step stay, and undo them gives the exact
// bytes.
TEST_F(TransactionTest, AnUnchangedCommandThatMadeObjectsIsTakenBackAndItsDeletedRecordsStay) {
    const Bytes before = Current();
    song->BeginTransaction("Rename", 0);
    Rename("Oboe");
    song->EndTransaction(0, TRUE);
    const Bytes renamed = Current();
    song->BeginTransaction("Clarinet", 0);
    Rename("Clarinet");
    song->EndTransaction(0, TRUE);
    const Bytes renamedAgain = Current();
    ASSERT_TRUE(undo.Undo());
    const int nAfterCalls = log.nAfter;
    song->BeginTransaction("Again", 0);
    CEvent* pOld = track->GetEventStream()->GetLast()->GetPrev();
    pOld->Delete(Undo());
    track->AddNote(Undo(), 960, 64, 90, 1440, 64);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    ASSERT_TRUE(SameBytes(renamed, Current()));
    EXPECT_EQ(pOld, track->GetEventStream()->GetLast()->GetPrev());
    EXPECT_EQ(1, log.nAfter - nAfterCalls);
    EXPECT_EQ(2, undo.GetTransactionCount());
    EXPECT_EQ("Rename", UndoName());
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(SameBytes(renamedAgain, Current()));
    ASSERT_TRUE(undo.Undo());
    ExpectUndoAndRedo(undo, *song, before, renamed);
}

TEST_F(TransactionTest, BeginClearsTheChangeFlagsAndTheLastError) {
    song->SetTracksChanged();
    song->SetStavesChanged();
    song->SetPageTextsChanged(true);
    SetLastError(42, "old");
    song->BeginTransaction("Rename", 0);
    EXPECT_EQ(1, log.nBefore);
    EXPECT_FALSE(song->AreTracksChanged());
    EXPECT_FALSE(song->AreStavesChanged());
    EXPECT_FALSE(song->ArePageTextsChanged());
    EXPECT_EQ(0, GetLastError(nullptr));
    EXPECT_EQ(2147483647, song->GetFirstChangedMeasure());
    song->GetTrackList()->AddTrack(Undo(), true, nullptr, false);
    EXPECT_TRUE(song->AreTracksChanged());
    (new CEngravePageText(Undo(), song.get()))->SetText(Undo(), "Draft");
    EXPECT_TRUE(song->ArePageTextsChanged());
    song->EndTransaction(0, TRUE);
    // The outermost end clears the flags once the callback has seen them.
    EXPECT_FALSE(song->AreTracksChanged());
    EXPECT_FALSE(song->ArePageTextsChanged());
    EXPECT_TRUE(song->IsModified());
    EXPECT_TRUE(song->IsModifiedSinceAutoSave());
}

TEST_F(TransactionTest, TheEndClearsTheModifiedMarks) {
    song->BeginTransaction("Edit", 0);
    CTrackMeasure* pMeasure = track->GetMeasure(2, Undo(), false);
    pMeasure->SetModified();
    EXPECT_TRUE(track->HasModifiedMeasures());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_FALSE(pMeasure->IsModified());
    EXPECT_FALSE(track->HasModifiedMeasures());
}

// ---- Laying out a score

TEST_F(TransactionTest, LayoutOutsideACommandRecordsNothingAndStartsTheWorker) {
    CScore score(song.get());
    // A page that holds the song's four measures on one system.
    score.SetPageSize(100000, 100000);
    CLayoutScoreArgs args;
    EXPECT_EQ(1, LayOutScore(song.get(), &score, nullptr, FALSE, args));
    score.PauseRepagination();
    EXPECT_EQ(1, score.GetPageCount());
    EXPECT_EQ(0, undo.GetTransactionCount());
    EXPECT_EQ(0, undo.GetContext());
    EXPECT_EQ(3, song->GetViewRangeLastMeasure());
    EXPECT_FALSE(song->AnyMeasureNeedsEngraving());
    EXPECT_FALSE(song->AnyMeasureNeedsLayout());
    // The run reports the first measure other than 0 whose layout it invalidated: the
    // measures of a new song have no layout yet, so none.
    EXPECT_EQ(0, args.nFirstRelayoutMeasure);
    EXPECT_EQ(0, song->GetLayoutHighWaterMark());
}

TEST_F(TransactionTest, LayoutWithNothingToShowGivesUp) {
    song->GetStaffArrangement()->FindStaffOfTrack(track)->SetHidden(nullptr, true);
    CScore score(song.get());
    CLayoutScoreArgs args;
    EXPECT_EQ(0, LayOutScore(song.get(), &score, nullptr, TRUE, args));
    EXPECT_EQ(0, score.GetPageCount());
    EXPECT_EQ(0, undo.GetContext());
}

} // namespace
} // namespace QV::test
