// Transactions, atoms and the history: merging, empty commands, lifetimes of created and
// deleted objects, undo and redo, names, and the mended faults.
#include "UndoTestObjects.h"

#include "platform/core/StringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace undotest;

namespace {

// Fixture for the undo tests. Each test gets a new fixture from gtest, so it starts with an empty
// history in undo, no current manager and a live count of zero. Tests pass the manager to the
// notes by hand and then check three things: the notes' values, the links and counts of the
// history, and g_nLive for who has been freed. Tests that run over a table mostly make a manager
// per row, so that no row sees the steps of the one before.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        UndoInit(nullptr);
        // The counter is global and outlives a test. The tests compare it with exact numbers, so a
        // remainder from an earlier test would shift every expectation.
        g_nLive = 0;
    }
    // Runs before the member undo is destroyed, so the global pointer is cleared while the manager
    // it may name still exists.
    void TearDown() override { SetCurrentUndoManager(nullptr); }

    // One finished command that sets a note's value.
    void SetCommand(const char* pszName, CTestNote& note, int value, int nKind = 0) {
        // The change has to fall between Begin and End: with no transaction open there is nothing
        // to record into, and the call would leave no step to undo.
        undo.BeginTransaction(pszName, nKind);
        note.SetValue(&undo, value);
        undo.EndTransaction(TRUE, TRUE);
    }

    // As a member it outlives the locals of a test body. Notes on the stack therefore die before
    // the history that may still hold atoms for them, an order the last test in this file checks
    // on its own.
    CUndoManager undo{TRUE};
};

// ---------------------------------------------------------------------------------------
// Nested transactions

struct NameCase {
    // A name is either a text or an id. Null text with id 0 stands for an unnamed transaction;
    // null text with another id makes the test begin the transaction by id.
    const char* label;
    const char* outerText;
    UINT outerId;
    const char* innerText;
    UINT innerId;
    const char* mergedText; // null: no text
    UINT mergedId;
};

// The rule behind the rows: an outer transaction with a text or an id keeps it, and the inner name
// counts only when the outer one has neither. In the second row the outer id 55 wins over the text
// "Inner", so the merged text stays null instead of the two being mixed.
const NameCase kNameCases[] = {
    {"outer name stays", "Outer", 0, "Inner", 0, "Outer", 0},
    {"outer id stays", nullptr, 55, "Inner", 0, nullptr, 55},
    {"inner text taken", nullptr, 0, "Inner", 0, "Inner", 0},
    {"inner id taken", nullptr, 0, nullptr, 77, nullptr, 77},
    {"neither has one", nullptr, 0, nullptr, 0, nullptr, 0},
};

TEST_F(UndoTest, NestedTransactionMergesChangesAndNameIntoTheOuterOne) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.label);
        CUndoManager manager;
        CTestNote a(nullptr, 1), b(nullptr, 10);

        // The condition sends the unnamed case through BeginTransaction with a null text. Only a
        // null text with a nonzero id goes by id, as in the second row with 55.
        CUndoTransaction* pOuter = c.outerText != nullptr || c.outerId == 0
                                       ? manager.BeginTransaction(c.outerText)
                                       : manager.BeginTransactionById(c.outerId);
        // Note a changes on both levels, 1 to 2 outside and 2 to 3 inside, while b changes only
        // inside. The merge thus meets both situations: an object that the outer transaction
        // already has a record for, and one that is new to it.
        a.SetValue(&manager, 2);
        if (c.innerText != nullptr || c.innerId == 0) {
            manager.BeginTransaction(c.innerText);
        } else {
            manager.BeginTransactionById(c.innerId);
        }
        EXPECT_EQ(manager.GetDepth(), 2);
        EXPECT_EQ(manager.GetTransactionCount(), 1); // the nested one is not counted
        a.SetValue(&manager, 3);
        b.SetValue(&manager, 11);
        manager.EndTransaction(TRUE, TRUE);

        // The nested transaction is gone; its changes are the outer one's.
        EXPECT_EQ(manager.GetDepth(), 1);
        // Newest and oldest being the same transaction shows that the nested one has been unlinked
        // from both ends of the history.
        EXPECT_EQ(manager.GetNewestTransaction(), pOuter);
        EXPECT_EQ(manager.GetOldestTransaction(), pOuter);
        EXPECT_EQ(CountAtoms(pOuter), 2);
        for (const CUndoAtom* pAtom = pOuter->GetFirstAtom(); pAtom; pAtom = pAtom->GetNext()) {
            // The atom of b was made in the nested transaction. The merge has to point it at the
            // outer one, or it would go on naming a transaction that no longer exists.
            EXPECT_EQ(pAtom->GetTransaction(), pOuter);
            EXPECT_EQ(pAtom->GetKind(), CUndoAtom::kindSaved);
            EXPECT_EQ(CountData(pAtom), 1); // a keeps the state from before the outer change
        }
        if (c.mergedText != nullptr) {
            ASSERT_NE(pOuter->GetNameText(), nullptr);
            EXPECT_STREQ(pOuter->GetNameText(), c.mergedText);
        } else {
            EXPECT_EQ(pOuter->GetNameText(), nullptr);
        }
        EXPECT_EQ(pOuter->GetNameId(), c.mergedId);

        manager.EndTransaction(TRUE, TRUE);
        EXPECT_EQ(CountTransactions(manager), 1);
        // One undo must take a from 3 straight to 1. Had the merge kept the inner record in place
        // of the outer one, a would stop at 2.
        ASSERT_TRUE(manager.Undo());
        EXPECT_EQ(a.m_value, 1);
        EXPECT_EQ(b.m_value, 10);
        ASSERT_TRUE(manager.Redo());
        EXPECT_EQ(a.m_value, 3);
        EXPECT_EQ(b.m_value, 11);
    }
}

TEST_F(UndoTest, UndoAndDiscardInsideANestedTransactionDropsOnlyTheNestedOne) {
    CTestNote a(nullptr, 1);
    CUndoTransaction* pOuter = undo.BeginTransaction("Outer");
    a.SetValue(&undo, 2);
    undo.BeginTransaction("Inner");
    a.SetValue(&undo, 3);
    // Discarding applies the inner record, which takes a from 3 back to 2, and also closes the
    // inner level. The depth falls from 2 to 1 without an EndTransaction for "Inner".
    EXPECT_TRUE(undo.UndoAndDiscardLastTransaction());
    EXPECT_EQ(a.m_value, 2);
    EXPECT_EQ(undo.GetDepth(), 1);
    EXPECT_EQ(undo.GetOpenTransaction(), pOuter);
    EXPECT_EQ(undo.GetNewestTransaction(), pOuter);
    // Only the outer level is left to close here, since the discard has already closed the nested
    // one. One more EndTransaction would not be matched by a begin.
    undo.EndTransaction(TRUE, TRUE);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(a.m_value, 1);
}

// ---------------------------------------------------------------------------------------
// Empty commands

enum class EmptyKind { nothing, listenerOnly, nestedNothing, listenerOnlyNested };

// The kind decides two independent things in the test: whether a listener is set, and whether an
// empty command is nested in the empty one.
struct EmptyCase {
    const char* label;
    EmptyKind kind;
};

const EmptyCase kEmptyCases[] = {
    {"nothing recorded", EmptyKind::nothing},
    {"only the listener's state (mended: such a step used to stay)", EmptyKind::listenerOnly},
    {"nested commands that record nothing", EmptyKind::nestedNothing},
    {"listener and an empty nested command", EmptyKind::listenerOnlyNested},
};

// The history is first brought to one step done and one undone: a goes 1, 2, 3 and back to 2.
// Ending a command normally drops the undone steps, so the surviving redo step shows that an empty
// command is recognised before that happens.
TEST_F(UndoTest, EmptyTransactionDisappearsAndLeavesTheRedoCursor) {
    for (const EmptyCase& c : kEmptyCases) {
        SCOPED_TRACE(c.label);
        CUndoManager manager;
        CTestNote a(nullptr, 1), view(nullptr, 0);
        manager.BeginTransaction("T1");
        a.SetValue(&manager, 2);
        manager.EndTransaction(TRUE, TRUE);
        manager.BeginTransaction("T2");
        a.SetValue(&manager, 3);
        manager.EndTransaction(TRUE, TRUE);
        ASSERT_TRUE(manager.Undo());
        // Kept so that the cursor can be compared by identity later: it must still be this very
        // transaction, not merely some step that can be redone.
        CUndoTransaction* pRedo = manager.GetRedoTransaction();
        ASSERT_NE(pRedo, nullptr);

        const bool bListener =
            c.kind == EmptyKind::listenerOnly || c.kind == EmptyKind::listenerOnlyNested;
        // The listener has to be set before the transaction begins, because its state is saved at
        // the begin. The assertion after BeginTransaction relies on this: view already has an atom
        // although nobody has called SetValue on it.
        if (bListener) {
            manager.SetListener(&view);
        }
        manager.BeginTransaction("Nothing");
        if (bListener) {
            ASSERT_EQ(view.GetUndoAtom()->GetTransaction(), manager.GetOpenTransaction());
        }
        if (c.kind == EmptyKind::nestedNothing || c.kind == EmptyKind::listenerOnlyNested) {
            manager.BeginTransaction("Inner");
            manager.EndTransaction(TRUE, TRUE);
        }
        manager.EndTransaction(TRUE, TRUE);
        // The view is declared after the manager and so is destroyed before it. Taking the
        // listener out first keeps the manager from holding a pointer to a dead note.
        manager.SetListener(nullptr);

        EXPECT_EQ(manager.GetTransactionCount(), 2);
        EXPECT_EQ(CountTransactions(manager), 2);
        EXPECT_EQ(manager.GetDepth(), 0);
        EXPECT_EQ(manager.GetOpenTransaction(), nullptr);
        EXPECT_EQ(manager.GetRedoTransaction(), pRedo);
        // The listener's record goes with the dropped transaction, and the view must not keep a
        // pointer to the freed atom. Without a listener the pointer was null all along.
        EXPECT_EQ(view.GetUndoAtom(), nullptr);
        ASSERT_TRUE(manager.Redo());
        EXPECT_EQ(a.m_value, 3);
    }
}

// A transaction whose caller found everything as it was is no step of its own. With saved
// states alone it goes without being applied: the objects' records are those of the steps
// before, so that undoing those still restores exactly, and the redo steps stay.
TEST_F(UndoTest, AnUnchangedTransactionOfSavedStatesGoesAndTheOlderRecordsServeAgain) {
    CTestNote a(nullptr, 1);
    SetCommand("Set", a, 2);
    CUndoAtom* pOlder = a.GetUndoAtom();
    ASSERT_NE(pOlder, nullptr);
    undo.BeginTransaction("Same");
    // Setting the value it already has still makes a record, as the changed atom pointer shows.
    // Neither the note nor the manager compares values; the caller decides that nothing changed
    // and says so with EndTransactionAsNoStep.
    a.SetValue(&undo, 2);
    EXPECT_NE(a.GetUndoAtom(), pOlder);
    EXPECT_FALSE(undo.OpenTransactionMadeOrDeletedObjects());
    EXPECT_EQ(CUndoManager::NoStep::kDropped, undo.EndTransactionAsNoStep());
    EXPECT_EQ(undo.GetTransactionCount(), 1);
    EXPECT_EQ(undo.GetDepth(), 0);
    EXPECT_EQ(undo.GetOpenTransaction(), nullptr);
    // The note's pointer must go back to the atom of "Set". That atom still holds the value 1,
    // which the Undo below restores.
    EXPECT_EQ(a.GetUndoAtom(), pOlder);
    EXPECT_EQ(CUndoManager::NoStep::kNotOpen, undo.EndTransactionAsNoStep()) << "none open";
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(a.m_value, 1);

    // With a step undone: it stays for Redo.
    undo.BeginTransaction("Same again");
    // The undo has put a back to 1, so this is again a change to the same value, now with "Set"
    // waiting as a redo step. Dropping the transaction must not cut that step off, and the Redo
    // gives 2.
    a.SetValue(&undo, 1);
    EXPECT_EQ(CUndoManager::NoStep::kDropped, undo.EndTransactionAsNoStep());
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(a.m_value, 2);

    // Nested: the outer one is not ended.
    undo.BeginTransaction("Outer");
    undo.BeginTransaction("Inner");
    // At depth 2 the call refuses and closes nothing, so both levels still need their own
    // EndTransaction. Both are empty, and the count stays at the one step "Set".
    EXPECT_EQ(CUndoManager::NoStep::kNotOpen, undo.EndTransactionAsNoStep());
    undo.EndTransaction(TRUE, TRUE);
    undo.EndTransaction(TRUE, TRUE);
    EXPECT_EQ(undo.GetTransactionCount(), 1);
}

// One that made or deleted objects (a record deleted and made again the same) is undone
// and discarded: the deleted object is back in place and alive for whoever still holds it
// (a view's engraving), the made one is freed, the history and its redo steps stay.
TEST_F(UndoTest, AnUnchangedTransactionThatMadeOrDeletedObjectsIsTakenBackWhole) {
    // With history the notes stand at 2 and 8 when "Refresh" begins, with one step done and one
    // undone. Without it they stand at 1 and 7 and there is no older record to fall back on.
    for (const bool bHistory : {true, false}) {
        SCOPED_TRACE(bHistory ? "a step before it" : "no step before it");
        g_nLive = 0;
        CUndoManager manager;
        CTestNote a(nullptr, 1);
        auto* pOld = new CTestNote(nullptr, 7);
        if (bHistory) {
            manager.BeginTransaction("Set");
            a.SetValue(&manager, 2);
            pOld->SetValue(&manager, 8);
            manager.EndTransaction(TRUE, TRUE);
            manager.BeginTransaction("Undone");
            a.SetValue(&manager, 3);
            manager.EndTransaction(TRUE, TRUE);
            ASSERT_TRUE(manager.Undo());
        }
        const int nOldValue = pOld->m_value;
        // The count includes undone steps, so it is 2 with history and 0 without. The taken-back
        // transaction must leave it exactly there.
        const int nSteps = manager.GetTransactionCount();
        manager.BeginTransaction("Refresh");
        // The pointer is not kept, since the open transaction holds a record of the creation.
        // Taking the transaction back undoes the creation and frees the note.
        new CTestNote(&manager, nOldValue);
        pOld->UndoableDelete(&manager);
        a.SetValue(&manager, 5);
        // The three are a, the deleted note and the new one. A recorded deletion frees nothing
        // yet, which is what makes it possible to bring the object back.
        EXPECT_EQ(g_nLive, 3);
        EXPECT_TRUE(manager.OpenTransactionMadeOrDeletedObjects());
        EXPECT_EQ(CUndoManager::NoStep::kRolledBack, manager.EndTransactionAsNoStep());
        EXPECT_EQ(manager.GetDepth(), 0);
        EXPECT_EQ(manager.GetOpenTransaction(), nullptr);
        EXPECT_EQ(manager.GetTransactionCount(), nSteps);
        EXPECT_EQ(g_nLive, 2) << "the made one is freed, the deleted one lives";
        EXPECT_EQ(pOld->m_value, nOldValue);
        ASSERT_FALSE(pOld->m_kinds.empty());
        // The note lists the kinds it has been told of. The last one must be the undoing of its
        // deletion, so that an object put back in place gets to hear of it.
        EXPECT_EQ(pOld->m_kinds.back(), CUndoAtom::kindDeletionUndone);
        EXPECT_EQ(a.m_value, bHistory ? 2 : 1);
        if (bHistory) {
            char name[16] = {};
            manager.GetUndoDescription(name, sizeof name);
            EXPECT_STREQ(name, "Set");
            // The redo takes a from 2 to 3. The two undos then go back over both steps, to 1 for a
            // and 7 for the old note, and the last redo runs "Set" again. So the older records
            // still work after the rollback.
            ASSERT_TRUE(manager.Redo()) << "the redo step stays";
            EXPECT_EQ(a.m_value, 3);
            ASSERT_TRUE(manager.Undo());
            ASSERT_TRUE(manager.Undo());
            EXPECT_EQ(a.m_value, 1);
            EXPECT_EQ(pOld->m_value, 7);
            ASSERT_TRUE(manager.Redo());
            EXPECT_EQ(pOld->m_value, 8);
        }
        // With the deletion undone the old note belongs to the test again. Clear must leave it
        // alive, as the two live notes show, and the delete below is then the only one.
        manager.Clear();
        EXPECT_EQ(g_nLive, 2);
        delete pOld;
    }
}

TEST_F(UndoTest, ListenerStateIsSavedWithEveryCommandThatChangesSomething) {
    CTestNote a(nullptr, 1), view(nullptr, 100);
    // BeginTransaction saves the listener at 100. The later change to 101 finds that record and
    // adds none, so the step holds two atoms, one for the view and one for a, and undo brings the
    // view back to 100.
    undo.SetListener(&view);
    undo.BeginTransaction("Change");
    view.SetValue(&undo, 101); // already saved: stays one record
    a.SetValue(&undo, 2);
    undo.EndTransaction(TRUE, TRUE);
    undo.SetListener(nullptr);
    ASSERT_EQ(undo.GetTransactionCount(), 1);
    EXPECT_EQ(CountAtoms(undo.GetNewestTransaction()), 2);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(view.m_value, 100);
    EXPECT_EQ(a.m_value, 1);
}

// ---------------------------------------------------------------------------------------
// Lifetimes

enum class Level { outer, inner };

// The levels say in which transaction the note is made and deleted. The test opens the nested
// transaction before the creation or between creation and deletion to suit.
struct CreateDeleteCase {
    const char* label;
    Level created;
    Level deleted;
};

const CreateDeleteCase kCreateDeleteCases[] = {
    {"both in one transaction", Level::outer, Level::outer},
    {"created outside, deleted in a nested one", Level::outer, Level::inner},
    {"both in a nested transaction", Level::inner, Level::inner},
};

TEST_F(UndoTest, ObjectCreatedAndDeletedInOneTransactionIsFreedAtOnce) {
    for (const CreateDeleteCase& c : kCreateDeleteCases) {
        SCOPED_TRACE(c.label);
        CUndoManager manager;
        CTestNote before(nullptr, 1);
        // This step stays in the history throughout. The final count of 1 therefore shows both
        // that the empty command went and that it took nothing older with it.
        manager.BeginTransaction("Before");
        before.SetValue(&manager, 2);
        manager.EndTransaction(TRUE, TRUE);

        manager.BeginTransaction("Outer");
        if (c.created == Level::inner) {
            manager.BeginTransaction("Inner");
        }
        auto* pNote = new CTestNote(&manager, 5);
        ASSERT_NE(pNote->GetUndoAtom(), nullptr);
        EXPECT_EQ(pNote->GetUndoAtom()->GetKind(), CUndoAtom::kindCreated);
        if (c.created == Level::outer && c.deleted == Level::inner) {
            manager.BeginTransaction("Inner");
        }
        // Undoing a creation takes the whole object away, so the atom of kind created is record
        // enough and earlier values of the note do not matter.
        pNote->SetValue(&manager, 6); // nothing to save for a new object
        pNote->UndoableDelete(&manager);
        if (c.created == Level::outer && c.deleted == Level::inner) {
            EXPECT_EQ(g_nLive, 2); // lives in the nested atom until the merge
            manager.EndTransaction(TRUE, TRUE);
        } else {
            // The transaction that holds the creation also sees the deletion, so the two cancel
            // out and the note is freed on the spot. Only before is left alive.
            EXPECT_EQ(g_nLive, 1);
        }
        if (c.created == Level::inner) {
            manager.EndTransaction(TRUE, TRUE);
        }
        EXPECT_EQ(g_nLive, 1);
        // Creation and deletion have both left the outer transaction. An atom remaining here would
        // refer to a note that has been freed.
        EXPECT_EQ(manager.GetOpenTransaction()->GetFirstAtom(), nullptr);
        manager.EndTransaction(TRUE, TRUE);
        EXPECT_EQ(manager.GetTransactionCount(), 1); // the command left nothing behind
    }
}

TEST_F(UndoTest, ObjectDeletedInsideATransactionLivesInItsAtom) {
    for (const bool bChangedFirst : {false, true}) {
        SCOPED_TRACE(bChangedFirst ? "changed, then deleted" : "deleted");
        CUndoManager manager;
        // Made without a manager, so its creation is not recorded. With a recorded creation the
        // deletion would cancel it and free the note, instead of keeping it in an atom.
        auto* pNote = new CTestNote(nullptr, 1);
        manager.BeginTransaction("Delete");
        if (bChangedFirst) {
            pNote->SetValue(&manager, 2);
        }
        manager.BeginTransaction("Nested delete");
        pNote->UndoableDelete(&manager);
        manager.EndTransaction(TRUE, TRUE);
        manager.EndTransaction(TRUE, TRUE);

        ASSERT_EQ(g_nLive, 1);
        const CUndoAtom* pAtom = manager.GetNewestTransaction()->GetFirstAtom();
        ASSERT_NE(pAtom, nullptr);
        EXPECT_EQ(pAtom->GetNext(), nullptr);
        EXPECT_EQ(pAtom->GetKind(), CUndoAtom::kindDeleted);
        EXPECT_EQ(pAtom->GetData(), nullptr);
        // In the changed case the value was 2 when the note was deleted, yet the atom has no data
        // to go with it. The merge has put the state from before back into the note itself, so
        // undo only needs to return the object.
        EXPECT_EQ(pNote->m_value, 1); // held in its state from before the transaction

        ASSERT_TRUE(manager.Undo());
        // The same atom serves for undo and redo and changes its kind in place, which is why the
        // pointer taken above can still be read here.
        EXPECT_EQ(pAtom->GetKind(), CUndoAtom::kindDeletionUndone);
        ASSERT_TRUE(manager.Redo());
        EXPECT_EQ(pAtom->GetKind(), CUndoAtom::kindDeleted);
        // Exactly two entries: the note is told of the undo and of the redo, but the original
        // deletion adds none.
        EXPECT_EQ(pNote->m_kinds,
                  (std::vector<int>{CUndoAtom::kindDeletionUndone, CUndoAtom::kindDeleted}));
        manager.Clear(); // the atom goes and takes the object with it
        EXPECT_EQ(g_nLive, 0);
    }
}

TEST_F(UndoTest, UndoneCreationBelongsToTheAtom) {
    SetCurrentUndoManager(&undo);
    undo.BeginTransaction("Create");
    auto* pNote = new CTestNote(); // the default constructor records with the current manager
    undo.EndTransaction(TRUE, TRUE);
    ASSERT_EQ(undo.GetTransactionCount(), 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(pNote->m_kinds, (std::vector<int>{CUndoAtom::kindCreationUndone}));
    // Once its creation is undone the note no longer points to the atom, though the atom now owns
    // it. The test must not delete the note itself.
    EXPECT_EQ(pNote->GetUndoAtom(), nullptr);

    // A new command drops the undone creation, and the object with it.
    CTestNote other(nullptr);
    // Two notes are alive up to here. Ending this command drops the redo tail, and the undone
    // creation frees its note, so only other remains.
    SetCommand("Other", other, 1);
    EXPECT_EQ(g_nLive, 1);
    EXPECT_EQ(undo.GetTransactionCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Saving once per transaction

template <class NOTE> void ChangeTwice(bool bSecondNested) {
    CUndoManager manager;
    // Works for any class with this constructor, SetValue and m_value, so both ways of saving a
    // state go through the same checks.
    NOTE note(nullptr, 1);
    manager.BeginTransaction("Twice");
    note.SetValue(&manager, 2);
    if (bSecondNested) {
        manager.BeginTransaction("Nested");
    }
    note.SetValue(&manager, 3);
    if (bSecondNested) {
        manager.EndTransaction(TRUE, TRUE);
    }
    manager.EndTransaction(TRUE, TRUE);

    const CUndoAtom* pAtom = manager.GetNewestTransaction()->GetFirstAtom();
    ASSERT_NE(pAtom, nullptr);
    EXPECT_EQ(pAtom->GetNext(), nullptr);
    // The single record must be the one of value 1. A second one with the value 2 would be an
    // intermediate state that undo must not stop at.
    EXPECT_EQ(CountData(pAtom), 1);
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(note.m_value, 1);
    // Undo has to keep the 3 it replaces for this Redo, and Redo has to keep the 1 again for the
    // second Undo. Going back and forth once more shows that neither state is lost on the way.
    ASSERT_TRUE(manager.Redo());
    EXPECT_EQ(note.m_value, 3);
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(note.m_value, 1);
}

TEST_F(UndoTest, ObjectChangedTwiceKeepsOnlyTheFirstSnapshot) {
    struct Case {
        const char* label;
        void (*run)(bool);
        bool bNested;
    };
    const Case cases[] = {
        {"snapshot class", &ChangeTwice<CTestNote>, false},
        {"snapshot class, second change nested", &ChangeTwice<CTestNote>, true},
        {"copy of its own class", &ChangeTwice<CTestCopyNote>, false},
        {"copy of its own class, second change nested", &ChangeTwice<CTestCopyNote>, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.run(c.bNested);
        // The manager and the note of the run have gone by now, so a count above zero would be an
        // object that nobody freed.
        EXPECT_EQ(g_nLive, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Undo, redo and the redo tail

TEST_F(UndoTest, RedoTailIsDroppedWhenTheNewCommandEndsNotWhenItBegins) {
    CTestNote a(nullptr, 0);
    SetCommand("One", a, 1);
    SetCommand("Two", a, 2);
    SetCommand("Three", a, 3);
    ASSERT_TRUE(undo.Undo());
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(a.m_value, 1);

    undo.BeginTransaction("New");
    a.SetValue(&undo, 10);
    // The four are "One", the two undone steps and the open one. The tail has to stay while the
    // command is open, because the command may yet turn out empty or be discarded.
    EXPECT_EQ(CountTransactions(undo), 4); // the undone ones are still there
    EXPECT_NE(undo.GetRedoTransaction(), nullptr);
    undo.EndTransaction(TRUE, TRUE);

    EXPECT_EQ(CountTransactions(undo), 2);
    EXPECT_EQ(undo.GetTransactionCount(), 2);
    EXPECT_EQ(undo.GetRedoTransaction(), nullptr);
    EXPECT_FALSE(undo.Redo());
    EXPECT_EQ(Description(undo.GetNewestTransaction()), "New");
    EXPECT_EQ(Description(undo.GetOldestTransaction()), "One");
    // Undoing "New" gives 1, the value that a had when "New" began, with "Two" and "Three" already
    // undone. The next undo takes back "One" and gives 0.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(a.m_value, 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(a.m_value, 0);
    EXPECT_FALSE(undo.Undo());
}

TEST_F(UndoTest, UndoAndRedoWhileACommandIsOpenAnswerZeroAndChangeNothing) {
    struct Case {
        const char* label;
        bool bRedo;
    };
    for (const Case c : {Case{"undo", false}, Case{"redo (refused like undo)", true}}) {
        SCOPED_TRACE(c.label);
        CUndoManager manager;
        CTestNote a(nullptr, 0);
        for (int value : {1, 2}) {
            manager.BeginTransaction("Set");
            a.SetValue(&manager, value);
            manager.EndTransaction(TRUE, TRUE);
        }
        // The values went 0, 1, 2 and back to 1. With a step on each side of the cursor, a refusal
        // below can only come from the open transaction and not from a lack of steps.
        ASSERT_TRUE(manager.Undo()); // one step to undo and one to redo
        CUndoTransaction* pCursor = manager.GetRedoTransaction();

        manager.BeginTransaction("Open");
        a.SetValue(&manager, 7);
        EXPECT_FALSE(c.bRedo ? manager.Redo() : manager.Undo());
        EXPECT_EQ(a.m_value, 7);
        EXPECT_EQ(manager.GetRedoTransaction(), pCursor);
        EXPECT_EQ(manager.GetDepth(), 1);
        // The step before the cursor is the one that a wrongly accepted Undo would have marked.
        // The cursor must be read before the EndTransaction below, which drops the undone step it
        // points to.
        EXPECT_FALSE(pCursor->GetOlder()->IsUndone());
        manager.EndTransaction(TRUE, TRUE);
        ASSERT_TRUE(manager.Undo());
        EXPECT_EQ(a.m_value, 1);
    }
}

TEST_F(UndoTest, ClearKeepsAnOpenTransaction) {
    CTestNote a(nullptr, 0);
    SetCommand("One", a, 1);
    SetCommand("Two", a, 2);
    ASSERT_TRUE(undo.Undo());
    CUndoTransaction* pOpen = undo.BeginTransaction("Open");
    a.SetValue(&undo, 5);
    // The finished step, the undone one and the redo cursor all go. The open transaction keeps its
    // record of the value 1, so it can still be ended and undone afterwards.
    undo.Clear();
    EXPECT_EQ(undo.GetOldestTransaction(), pOpen);
    EXPECT_EQ(undo.GetNewestTransaction(), pOpen);
    EXPECT_EQ(undo.GetRedoTransaction(), nullptr);
    EXPECT_EQ(undo.GetTransactionCount(), 1);
    undo.EndTransaction(TRUE, TRUE);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(a.m_value, 1);
    EXPECT_FALSE(undo.Undo());
}

// The hook that lets the readers of a song finish before the history frees its objects:
// told with the objects still alive, and only when whole steps go.
struct FreeingCase {
    const char* label;
    bool bClear;         // Clear; else a new step after an undo
    bool bUndoFirst;     // the step made the note and was undone; else it deleted the note
    int nToldExpected;
};

// The hook is a plain function that gets only the manager, so what it sees is passed to the test
// through these globals. They are set again for each case, and a live count of -1 means that the
// hook was not called.
int g_nFreeingTold = 0;
int g_nLiveWhenTold = -1;
const CUndoManager* g_pFreeingManager = nullptr;

void CountFreeing(CUndoManager* pManager) {
    ++g_nFreeingTold;
    // The count has to be taken inside the call. After the call the objects are freed, and the
    // test could no longer tell whether the hook came before or after.
    g_nLiveWhenTold = g_nLive;
    g_pFreeingManager = pManager;
}

TEST_F(UndoTest, TheReadersAreToldBeforeWholeStepsFreeTheirObjects) {
    const FreeingCase cases[] = {
        {"Clear frees a deleted note", true, false, 1},
        {"a new step drops the undone step that made a note", false, true, 1},
        {"a new step with nothing undone frees nothing", false, false, 0},
    };
    for (const FreeingCase& c : cases) {
        SCOPED_TRACE(c.label);
        g_nLive = 0;
        CTestNote other(nullptr, 0);
        CUndoManager manager;
        CTestNote* pNote = nullptr;
        manager.BeginTransaction("Note");
        if (c.bUndoFirst) {
            pNote = new CTestNote(&manager, 1); // made by the step
        } else {
            pNote = new CTestNote(nullptr, 1);
            pNote->UndoableDelete(&manager); // deleted by the step, kept for its undo
        }
        manager.EndTransaction(TRUE, TRUE);
        if (c.bUndoFirst)
            ASSERT_TRUE(manager.Undo());
        // In each case the two are other and the note. The note is held by the step, either
        // because the step deleted it or because its creation was undone.
        ASSERT_EQ(2, g_nLive);
        g_nFreeingTold = 0;
        g_nLiveWhenTold = -1;
        // The hook is static and so is shared by all managers. It is set only around the action
        // under test, and is taken out before the manager is destroyed at the end of the round.
        CUndoManager::SetBeforeFreeing(&CountFreeing);
        if (c.bClear) {
            manager.Clear();
        } else {
            manager.BeginTransaction("Other");
            other.SetValue(&manager, 5);
            manager.EndTransaction(TRUE, TRUE);
        }
        CUndoManager::SetBeforeFreeing(nullptr);
        EXPECT_EQ(c.nToldExpected, g_nFreeingTold);
        if (c.nToldExpected > 0) {
            EXPECT_EQ(2, g_nLiveWhenTold);
            EXPECT_EQ(&manager, g_pFreeingManager);
            // The note has been freed after the hook saw it alive, and only other is left.
            EXPECT_EQ(1, g_nLive);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Names

TEST_F(UndoTest, DescriptionIsCutToTheBufferAndTheNameStays) {
    struct Case {
        int size;
        int answer;
        const char* text;
    };
    // The answer is the smaller of the text's length and the buffer's size. A caller can tell a
    // cut text by the answer being equal to the size: 10 characters in a buffer of 10 lose the
    // last one to the zero, while a size of 11 also answers 10 but holds everything.
    const Case cases[] = {
        {20, 10, "Add Accent"}, // shorter than the buffer: whole, answers the length
        {11, 10, "Add Accent"}, // exactly fits with its zero
        {10, 10, "Add Accen"},  // one short: cut, answers the size
        {4, 4, "Add"},          {1, 1, ""},
    };
    CTestNote a(nullptr);
    SetCommand("Add Accent", a, 1);
    const CUndoTransaction* pTransaction = undo.GetNewestTransaction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[32];
        // The buffer is larger than the largest size passed, 20, and is filled with a mark. The
        // byte just after the allowed size can therefore be read and must still be that mark.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(pTransaction->GetDescription(buffer, c.size), c.answer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.size], 'x'); // nothing written past the buffer
        EXPECT_EQ(undo.GetUndoDescription(buffer, c.size), c.answer);
    }
    // With no buffer the answer is the full length, not the 0 that the smaller-of-both rule would
    // give. A caller can ask this way first and then provide 11 bytes for the text and its zero.
    EXPECT_EQ(pTransaction->GetDescription(nullptr, 0), 10);
    EXPECT_STREQ(pTransaction->GetNameText(), "Add Accent");
}

TEST_F(UndoTest, DescriptionsOfUnnamedAndIdNamedTransactions) {
    CTestNote a(nullptr);
    char buffer[300] = "old";

    // -1 means that there is no step at all, while 0 below means a step without a name. Callers
    // must keep the two apart, since an unnamed step can still be undone.
    EXPECT_EQ(undo.GetUndoDescription(buffer, sizeof buffer), -1);
    EXPECT_EQ(undo.GetRedoDescription(buffer, sizeof buffer), -1);

    SetCommand(nullptr, a, 1);
    EXPECT_EQ(undo.GetUndoDescription(buffer, sizeof buffer), 0);
    // The buffer held "old" before, so this shows that an empty name is written as an empty string
    // and does not leave the previous text standing.
    EXPECT_STREQ(buffer, "");

    ASSERT_GT(g_stringTableSize, 0u);
    // Taking the first entry of the table keeps the test independent of which ids the table holds.
    // It only needs the table to have an entry, which the assertion above makes sure of.
    const UINT id = g_stringTable[0].id;
    std::string expected;
    LoadString(id, expected);
    undo.BeginTransactionById(id);
    a.SetValue(&undo, 2);
    undo.EndTransaction(TRUE, TRUE);
    EXPECT_EQ(undo.GetUndoDescription(buffer, sizeof buffer), static_cast<int>(expected.size()));
    EXPECT_EQ(buffer, expected);

    // The text wins over the id.
    undo.GetNewestTransaction()->SetName("Renamed");
    EXPECT_EQ(Description(undo.GetNewestTransaction()), "Renamed");

    // An id that the string table does not hold names nothing.
    undo.BeginTransactionById(0xFFFFFFF0u);
    a.SetValue(&undo, 3);
    undo.EndTransaction(TRUE, TRUE);
    EXPECT_EQ(undo.GetUndoDescription(buffer, sizeof buffer), 0);

    ASSERT_TRUE(undo.Undo());
    // After the undo the step with the unknown id is the one to redo and answers 0, not -1. The
    // step before it is now the one to undo, and "Renamed" gives 7.
    EXPECT_EQ(undo.GetRedoDescription(buffer, sizeof buffer), 0);
    EXPECT_EQ(undo.GetUndoDescription(buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Renamed");
}

// ---------------------------------------------------------------------------------------
// Continuing a command, and discarding one

TEST_F(UndoTest, ReopenContinuesOnlyAFinishedTransactionThatIsNotUndone) {
    enum class State { done, undone, open, noHistory };
    struct Case {
        const char* label;
        State state;
        BOOL reopened;
    };
    const Case cases[] = {
        {"newest done", State::done, TRUE},
        {"newest undone (mended: it used to be reopened)", State::undone, FALSE},
        {"a transaction open", State::open, FALSE},
        {"no history", State::noHistory, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CUndoManager manager;
        CTestNote a(nullptr, 0), b(nullptr, 0);
        if (c.state != State::noHistory) {
            manager.BeginTransaction("Change Tempo", 101);
            a.SetValue(&manager, 1);
            manager.EndTransaction(TRUE, TRUE);
        }
        if (c.state == State::undone) {
            ASSERT_TRUE(manager.Undo());
        }
        if (c.state == State::open) {
            manager.BeginTransaction("Open");
        }
        const int nDepth = manager.GetDepth();
        CUndoTransaction* pLast = manager.GetLastTransaction();
        // The last transaction is null when the only step is undone. While another is open it is
        // still the finished one, so a pointer that is not null does not mean that reopening will
        // succeed.
        EXPECT_EQ(pLast != nullptr, c.state == State::done || c.state == State::open);

        EXPECT_EQ(manager.ReopenLastTransaction(), c.reopened);
        if (!c.reopened) {
            EXPECT_EQ(manager.GetDepth(), nDepth);
            // A refused reopen must leave the current manager alone. It is null in these rows,
            // since BeginTransaction does not set it.
            EXPECT_EQ(GetCurrentUndoManager(), nullptr);
            continue;
        }
        EXPECT_EQ(pLast->GetKindId(), 101);
        EXPECT_EQ(manager.GetDepth(), 1);
        EXPECT_EQ(manager.GetOpenTransaction(), pLast);
        // Reopening makes the manager the current one, which BeginTransaction does not do. Objects
        // that record with the current manager then go into the reopened step.
        EXPECT_EQ(GetCurrentUndoManager(), &manager);
        b.SetValue(&manager, 2);
        manager.EndTransaction(TRUE, TRUE);
        EXPECT_EQ(manager.GetTransactionCount(), 1);
        ASSERT_TRUE(manager.Undo()); // one step takes back both changes
        EXPECT_EQ(a.m_value, 0);
        EXPECT_EQ(b.m_value, 0);
        // The rows that refuse expect no current manager, so the one set by the reopen must not
        // carry over.
        SetCurrentUndoManager(nullptr);
    }
}

TEST_F(UndoTest, GetLastTransactionWhileOpenAnswersTheOneBefore) {
    CTestNote a(nullptr);
    SetCommand("One", a, 1, 7);
    CUndoTransaction* pOne = undo.GetNewestTransaction();
    EXPECT_EQ(undo.GetLastTransaction(), pOne);
    undo.BeginTransaction("Two");
    // The open transaction is already in the history but is passed over: the answer is the last
    // finished one. A nested begin changes nothing about that.
    EXPECT_EQ(undo.GetLastTransaction(), pOne);
    undo.BeginTransaction("Nested");
    EXPECT_EQ(undo.GetLastTransaction(), pOne);
    undo.EndTransaction(TRUE, TRUE);
    undo.EndTransaction(TRUE, TRUE);
}

TEST_F(UndoTest, UndoAndDiscardWithNoOpenTransactionDoesNothing) {
    CTestNote a(nullptr, 0);
    SetCommand("Keep me", a, 1);
    // Mended: this used to undo and delete the user's previous command.
    EXPECT_FALSE(undo.UndoAndDiscardLastTransaction());
    EXPECT_EQ(a.m_value, 1);
    EXPECT_EQ(undo.GetTransactionCount(), 1);
    EXPECT_EQ(undo.GetDepth(), 0);

    undo.BeginTransaction("Failed command");
    a.SetValue(&undo, 2);
    // With a transaction open the same call undoes it, a going from 2 to 1, and removes it. The
    // finished step "Keep me" is not touched.
    EXPECT_TRUE(undo.UndoAndDiscardLastTransaction());
    EXPECT_EQ(a.m_value, 1);
    EXPECT_EQ(undo.GetTransactionCount(), 1);
    EXPECT_EQ(undo.GetDepth(), 0);
    EXPECT_EQ(undo.GetOpenTransaction(), nullptr);
    EXPECT_EQ(Description(undo.GetNewestTransaction()), "Keep me");
}

// ---------------------------------------------------------------------------------------
// Managers, deletion without recording, stamps

TEST_F(UndoTest, BeginDoesNotChangeTheCurrentManagerAndADestroyedManagerStopsBeingCurrent) {
    // Held by pointer so that the manager can be destroyed in the middle of the test, while it is
    // the current one.
    auto pTemporary = std::make_unique<CUndoManager>(TRUE);
    SetCurrentUndoManager(&undo);
    pTemporary->BeginTransaction("Temporary");
    EXPECT_EQ(GetCurrentUndoManager(), &undo);
    pTemporary->EndTransaction(TRUE, TRUE);

    SetCurrentUndoManager(pTemporary.get());
    pTemporary.reset();
    EXPECT_EQ(GetCurrentUndoManager(), nullptr);

    SetCurrentUndoManager(&undo);
    // UndoInit also forgets the current manager, even though that manager still exists. The
    // fixture relies on this to start each test without one.
    UndoInit(nullptr);
    EXPECT_EQ(GetCurrentUndoManager(), nullptr);
}

TEST_F(UndoTest, UndoableDeleteWithoutRecordingFreesAtOnce) {
    enum class Setup { noManager, disabled, noOpenTransaction };
    const std::pair<const char*, Setup> cases[] = {
        {"no manager", Setup::noManager},
        {"disabled manager", Setup::disabled},
        {"enabled manager, no open transaction (chosen: free at once)", Setup::noOpenTransaction},
    };
    for (const auto& [label, setup] : cases) {
        SCOPED_TRACE(label);
        CUndoManager disabled(FALSE);
        CUndoManager* pManager = setup == Setup::noManager  ? nullptr
                                 : setup == Setup::disabled ? &disabled
                                                            : &undo;
        auto* pOwner = new CTestOwner(nullptr);
        pOwner->AddNote(nullptr, 1);
        pOwner->AddNote(nullptr, 2);
        ASSERT_EQ(g_nLive, 3);
        // With nothing recording there is no atom to take the object, so it is deleted during the
        // call and pOwner must not be used afterwards. The three live objects, the owner and its
        // two notes, all go.
        pOwner->UndoableDelete(pManager); // the owner's notes go with it
        EXPECT_EQ(g_nLive, 0);
        EXPECT_EQ(undo.GetTransactionCount(), 0);
    }
}

TEST_F(UndoTest, DisabledManagerRecordsNothing) {
    CUndoManager disabled(FALSE);
    CTestNote a(nullptr, 1);
    // A disabled manager hands out no transaction, so callers must not use the result unchecked.
    // The matching EndTransaction is still allowed, and the depth stays at 0.
    EXPECT_EQ(disabled.BeginTransaction("Nothing"), nullptr);
    EXPECT_EQ(disabled.BeginTransactionById(5), nullptr);
    a.SetValue(&disabled, 2);
    disabled.EndTransaction(TRUE, TRUE);
    EXPECT_EQ(a.GetUndoAtom(), nullptr);
    EXPECT_EQ(disabled.GetDepth(), 0);
    EXPECT_EQ(disabled.GetLastTransaction(), nullptr);
    EXPECT_FALSE(disabled.Undo());
    EXPECT_FALSE(disabled.Redo());
    EXPECT_FALSE(disabled.ReopenLastTransaction());
    EXPECT_FALSE(disabled.UndoAndDiscardLastTransaction());
    char buffer[8];
    EXPECT_EQ(disabled.GetUndoDescription(buffer, sizeof buffer), -1);
    EXPECT_EQ(disabled.GetRedoDescription(buffer, sizeof buffer), -1);
}

TEST_F(UndoTest, StampedObjectCountsAsSavedOnlyInItsOwnTransaction) {
    undo.BeginTransaction("Make");
    // The third argument stamps the note with the open transaction instead of recording its
    // creation. It gets no atom and the history never owns it, which is why it can live on the
    // stack here.
    CTestNote stamped(&undo, 1, TRUE);
    stamped.SetValue(&undo, 2); // counts as already saved: nothing recorded
    EXPECT_EQ(stamped.GetUndoAtom(), nullptr);
    undo.EndTransaction(TRUE, TRUE);
    // Neither the stamped creation nor the change to 2 left a record, so the transaction is empty
    // and disappears when it ends.
    EXPECT_EQ(undo.GetTransactionCount(), 0);

    // The next transaction is another one, even where it takes the freed one's memory.
    undo.BeginTransaction("Change");
    stamped.SetValue(&undo, 3);
    EXPECT_NE(stamped.GetUndoAtom(), nullptr);
    undo.EndTransaction(TRUE, TRUE);
    ASSERT_TRUE(undo.Undo());
    // The undo gives 2, the value at the start of "Change". A stamp that still matched would have
    // suppressed the record and left nothing to undo.
    EXPECT_EQ(stamped.m_value, 2);
}

TEST_F(UndoTest, StampedObjectOfANestedTransactionCountsAsSavedInTheOuterOne) {
    undo.BeginTransaction("Outer");
    undo.BeginTransaction("Inner");
    CTestNote stamped(&undo, 1, TRUE);
    undo.EndTransaction(TRUE, TRUE);
    // The stamp was given by "Inner", which has been merged by now. It must count for "Outer" as
    // well, or this change would record a state from the middle of the transaction in which the
    // note was made.
    stamped.SetValue(&undo, 2);
    EXPECT_EQ(stamped.GetUndoAtom(), nullptr);
    undo.EndTransaction(TRUE, TRUE);
}

// ---------------------------------------------------------------------------------------
// Ownership: owners, their children and the order of destruction

TEST_F(UndoTest, OwnerDeletedInsideATransactionComesBackWithItsChildren) {
    auto* pOwner = new CTestOwner(nullptr);
    for (int value : {1, 2, 3}) {
        pOwner->AddNote(nullptr, value);
    }
    undo.BeginTransaction("Change and delete");
    // The first note gets a record of its own before the owner goes, so the undo has to restore a
    // changed child as well as the deletion: its value must come back as 1, not 10.
    pOwner->m_notes.GetHead()->SetValue(&undo, 10);
    pOwner->UndoableDelete(&undo);
    undo.EndTransaction(TRUE, TRUE);
    EXPECT_EQ(g_nLive, 4); // nothing freed: the atoms hold them
    EXPECT_TRUE(pOwner->m_notes.IsEmpty());

    ASSERT_TRUE(undo.Undo());
    // The order counts too: each note must return to its old place in the list, not just to the
    // owner.
    EXPECT_EQ(pOwner->Values(), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(pOwner->m_notes.IsEmpty());
    undo.Clear();
    EXPECT_EQ(g_nLive, 0);
}

// A model whose objects have atoms in done and undone transactions is destroyed before or
// after its history: nothing in either refers to freed memory (ASan checks).
TEST_F(UndoTest, ModelAndHistoryMayGoInEitherOrder) {
    for (const bool bModelFirst : {true, false}) {
        SCOPED_TRACE(bModelFirst ? "model first" : "history first");
        auto pManager = std::make_unique<CUndoManager>(TRUE);
        auto pOwner = std::make_unique<CTestOwner>(nullptr);
        CTestNote* pFirst = pOwner->AddNote(nullptr, 1);
        CTestNote* pSecond = pOwner->AddNote(nullptr, 2);
        CUndoManager* m = pManager.get();

        // The steps leave atoms of different kinds: changes, a removal and a creation. After two
        // undos the first two steps are done and the last two undone, the first note is back at
        // 10, the second is removed and the added one is taken back.
        m->BeginTransaction("Change");
        pFirst->SetValue(m, 10);
        pSecond->SetValue(m, 20);
        m->EndTransaction(TRUE, TRUE);
        m->BeginTransaction("Remove");
        pOwner->RemoveNote(m, pSecond);
        m->EndTransaction(TRUE, TRUE);
        m->BeginTransaction("Add and change");
        pOwner->AddNote(m, 3);
        pFirst->SetValue(m, 11);
        m->EndTransaction(TRUE, TRUE);
        m->BeginTransaction("Change again");
        pFirst->SetValue(m, 12);
        m->EndTransaction(TRUE, TRUE);
        ASSERT_TRUE(m->Undo());
        ASSERT_TRUE(m->Undo()); // the added note now belongs to its atom
        EXPECT_EQ(pOwner->Values(), (std::vector<int>{10}));

        if (bModelFirst) {
            // The owner is destroyed directly, without a recorded deletion. Atoms that still refer
            // to it or to its first note must let go of them, as the history is destroyed only
            // afterwards.
            pOwner.reset();
            EXPECT_EQ(g_nLive, 2); // the removed note and the undone new one
            pManager.reset();
        } else {
            // The history frees the two notes that its atoms own. The owner and the note it holds
            // must no longer point to any atom, because their destructors run after this.
            pManager.reset();
            EXPECT_EQ(g_nLive, 2); // the owner and the note it holds
            pOwner.reset();
        }
        EXPECT_EQ(g_nLive, 0);
    }
}

} // namespace
