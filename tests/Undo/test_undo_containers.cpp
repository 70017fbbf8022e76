// The undoable array and list: each operation's record, undone and redone, and their files.
#include "UndoTestObjects.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace undotest;

namespace {

constexpr int kExtra = 100; // value of the note added by the operations (x)
constexpr int kOther = 200; // value of a second added note (y)
// Differs from the values of the fixture's notes (0 to 6, 100 and 200), so a gap cannot be taken
// for a note.
constexpr int kNull = -1;   // a null element

// Five notes 0..4 in a list (or seven, 0..6, in an array), plus two notes to add.
struct ContainerFixture {
    // Everything is added with a null manager, so the starting content is not part of what a test
    // undoes. List and array share the first five notes, and positions[i] is the list node of note
    // i.
    ContainerFixture() {
        for (int i = 0; i < 7; ++i) {
            notes.push_back(std::make_unique<CTestNote>(nullptr, i));
        }
        for (int i = 0; i < 5; ++i) {
            positions.push_back(list.AddTail(nullptr, notes[static_cast<size_t>(i)].get()));
        }
        for (int i = 0; i < 7; ++i) {
            array.Add(nullptr, notes[static_cast<size_t>(i)].get());
        }
    }
    // Checks the list's links and count on every call, besides returning the values. Elements are
    // dereferenced without a test, so the list must not hold null here; ArrayValues allows for
    // null.
    std::vector<int> ListValues() const {
        std::vector<int> values;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            values.push_back(list.GetNext(pos)->m_value);
        }
        // The backward links must tell the same order.
        std::vector<int> backwards;
        for (POSITION pos = list.GetTailPosition(); pos != nullptr;) {
            backwards.insert(backwards.begin(), list.GetPrev(pos)->m_value);
        }
        EXPECT_EQ(values, backwards);
        EXPECT_EQ(list.GetCount(), static_cast<int>(values.size()));
        return values;
    }
    std::vector<int> ArrayValues() const {
        std::vector<int> values;
        for (int i = 0; i < array.GetSize(); ++i) {
            values.push_back(array[i] != nullptr ? array[i]->m_value : kNull);
        }
        return values;
    }
    CTestNote* X() { return &extra; }
    CTestNote* Y() { return &other; }

    // Members are destroyed in reverse order: the containers first, then the undo manager, then
    // the notes. Keep the notes declared first, as the containers and the undo records hold plain
    // pointers to them.
    std::vector<std::unique_ptr<CTestNote>> notes;
    CTestNote extra{nullptr, kExtra};
    CTestNote other{nullptr, kOther};
    CUndoManager undo{TRUE};
    CTestNoteList list{nullptr};
    std::vector<POSITION> positions;
    CTestNoteArray array{nullptr};
};

using Operation = std::function<void(ContainerFixture&, CUndoManager*)>;

struct OperationCase {
    const char* label;
    Operation run;
    // Expected values after one run on a new fixture; the state before is not listed, since
    // CheckOperation reads it itself.
    std::vector<int> after;
};

// Runs the operation as one command, then undo, redo and undo again; with no manager it
// is the plain operation.
void CheckOperation(const OperationCase& c, bool bList) {
    SCOPED_TRACE(c.label);
    {
        ContainerFixture f;
        auto values = [&] { return bList ? f.ListValues() : f.ArrayValues(); };
        // Taken from the fixture rather than written out, so undo is compared with the real
        // starting state.
        const std::vector<int> before = values();
        f.undo.BeginTransaction(c.label);
        c.run(f, &f.undo);
        f.undo.EndTransaction(TRUE, TRUE);
        EXPECT_EQ(values(), c.after);
        // An assertion, not an expectation: if nothing was undone, the comparisons that follow
        // would only repeat the same failure.
        ASSERT_TRUE(f.undo.Undo());
        EXPECT_EQ(values(), before);
        if (bList) {
            // The original nodes are back, not copies: their positions hold them again.
            for (size_t i = 0; i < f.positions.size(); ++i) {
                EXPECT_EQ(f.list.GetAt(f.positions[i]), f.notes[i].get());
            }
        }
        ASSERT_TRUE(f.undo.Redo());
        EXPECT_EQ(values(), c.after);
        // The second undo shows that redo left the record usable in the other direction again, not
        // just that the values came out right once.
        ASSERT_TRUE(f.undo.Undo());
        EXPECT_EQ(values(), before);
    }
    // The same operation must give the same result with no manager and with a disabled one. Each
    // pass needs its own fixture, because nothing can be undone between them.
    for (const bool bDisabled : {false, true}) {
        ContainerFixture f;
        CUndoManager disabled(FALSE);
        c.run(f, bDisabled ? &disabled : nullptr);
        EXPECT_EQ(bList ? f.ListValues() : f.ArrayValues(), c.after);
        // Neither container may have an atom, including the one the operation did not touch.
        EXPECT_EQ(f.list.GetUndoAtom(), nullptr);
        EXPECT_EQ(f.array.GetUndoAtom(), nullptr);
    }
}

// Each case starts from 0, 1, 2, 3, 4. A null position is allowed and means the end that lies in
// the direction of the insertion: InsertBefore puts the element at the head, InsertAfter at the
// tail.
TEST(UndoableObListTest, EveryOperationUndoesAndRedoes) {
    const OperationCase cases[] = {
        {"AddHead",
         [](ContainerFixture& f, CUndoManager* m) { f.list.AddHead(m, f.X()); },
         {kExtra, 0, 1, 2, 3, 4}},
        {"AddTail",
         [](ContainerFixture& f, CUndoManager* m) { f.list.AddTail(m, f.X()); },
         {0, 1, 2, 3, 4, kExtra}},
        {"InsertBefore",
         [](ContainerFixture& f, CUndoManager* m) {
             f.list.InsertBefore(m, f.positions[2], f.X());
         },
         {0, 1, kExtra, 2, 3, 4}},
        {"InsertBefore a null position",
         [](ContainerFixture& f, CUndoManager* m) { f.list.InsertBefore(m, nullptr, f.X()); },
         {kExtra, 0, 1, 2, 3, 4}},
        {"InsertAfter",
         [](ContainerFixture& f, CUndoManager* m) { f.list.InsertAfter(m, f.positions[4], f.X()); },
         {0, 1, 2, 3, 4, kExtra}},
        {"InsertAfter a null position",
         [](ContainerFixture& f, CUndoManager* m) { f.list.InsertAfter(m, nullptr, f.X()); },
         {0, 1, 2, 3, 4, kExtra}},
        {"SetAt",
         [](ContainerFixture& f, CUndoManager* m) { f.list.SetAt(m, f.positions[1], f.X()); },
         {0, kExtra, 2, 3, 4}},
        {"RemoveAt in the middle",
         [](ContainerFixture& f, CUndoManager* m) { f.list.RemoveAt(m, f.positions[2]); },
         {0, 1, 3, 4}},
        {"RemoveAt the head",
         [](ContainerFixture& f, CUndoManager* m) { f.list.RemoveAt(m, f.positions[0]); },
         {1, 2, 3, 4}},
        {"RemoveTail",
         [](ContainerFixture& f, CUndoManager* m) {
             // The check sits inside the operation, so the returned element is compared in all
             // three runs: recorded, with no manager and with a disabled one.
             EXPECT_EQ(f.list.RemoveTail(m), f.notes[4].get());
         },
         {0, 1, 2, 3}},
        {"RemoveHead",
         [](ContainerFixture& f, CUndoManager* m) {
             EXPECT_EQ(f.list.RemoveHead(m), f.notes[0].get());
         },
         {1, 2, 3, 4}},
        {"RemoveAll", [](ContainerFixture& f, CUndoManager* m) { f.list.RemoveAll(m); }, {}},
        {"RemoveAll, then add",
         [](ContainerFixture& f, CUndoManager* m) {
             // The additions go into a list emptied in the same command: X alone, then Y in front
             // of it. Undo has to take both out before the five old nodes return.
             f.list.RemoveAll(m);
             f.list.AddTail(m, f.X());
             f.list.AddHead(m, f.Y());
         },
         {kOther, kExtra}},
        {"several changes in one command",
         [](ContainerFixture& f, CUndoManager* m) {
             // Step by step: 0 2 3 4, then 0 X 2 3 4, then 0 X 2 3, then Y 0 X 2 3, then Y 0 X 2
             // 1, then Y 0 X 1. Positions of nodes still in the list stay valid throughout, so the
             // later steps can use positions[3] and positions[2].
             f.list.RemoveAt(m, f.positions[1]);
             f.list.InsertAfter(m, f.positions[0], f.X());
             f.list.RemoveTail(m);
             f.list.AddHead(m, f.Y());
             f.list.SetAt(m, f.positions[3], f.notes[1].get());
             f.list.RemoveAt(m, f.positions[2]);
         },
         {kOther, 0, kExtra, 1}},
        {"a removed element added again",
         [](ContainerFixture& f, CUndoManager* m) {
             // The element comes back at the tail while its old node is held by the removal
             // record. After undo, positions[2] must again hold note 2, which CheckOperation tests
             // for each original node.
             f.list.RemoveAt(m, f.positions[2]);
             f.list.AddTail(m, f.notes[2].get());
         },
         {0, 1, 3, 4, 2}},
    };
    for (const OperationCase& c : cases) {
        CheckOperation(c, true);
    }
}

// Each case starts from 0 to 6, so the first free index is 7 and Add answers 7. Inserting at 9
// fills the gap: indexes 7 and 8 become null, X lands at 9 and the size is 10.
TEST(UndoableObArrayTest, EveryOperationUndoesAndRedoes) {
    const OperationCase cases[] = {
        {"SetAt",
         [](ContainerFixture& f, CUndoManager* m) { f.array.SetAt(m, 1, f.X()); },
         {0, kExtra, 2, 3, 4, 5, 6}},
        {"Add",
         [](ContainerFixture& f, CUndoManager* m) { EXPECT_EQ(f.array.Add(m, f.X()), 7); },
         {0, 1, 2, 3, 4, 5, 6, kExtra}},
        {"InsertAt one",
         [](ContainerFixture& f, CUndoManager* m) { f.array.InsertAt(m, 0, f.X()); },
         {kExtra, 0, 1, 2, 3, 4, 5, 6}},
        {"InsertAt several",
         [](ContainerFixture& f, CUndoManager* m) { f.array.InsertAt(m, 2, f.X(), 3); },
         {0, 1, kExtra, kExtra, kExtra, 2, 3, 4, 5, 6}},
        {"InsertAt past the end",
         [](ContainerFixture& f, CUndoManager* m) { f.array.InsertAt(m, 9, f.X()); },
         {0, 1, 2, 3, 4, 5, 6, kNull, kNull, kExtra}},
        {"RemoveAt one",
         [](ContainerFixture& f, CUndoManager* m) { f.array.RemoveAt(m, 3); },
         {0, 1, 2, 4, 5, 6}},
        {"RemoveAt several",
         [](ContainerFixture& f, CUndoManager* m) { f.array.RemoveAt(m, 2, 3); },
         {0, 1, 5, 6}},
        {"RemoveAt at the end",
         [](ContainerFixture& f, CUndoManager* m) { f.array.RemoveAt(m, 5, 2); },
         {0, 1, 2, 3, 4}},
        {"RemoveAll", [](ContainerFixture& f, CUndoManager* m) { f.array.RemoveAll(m); }, {}},
        {"several changes in one command",
         [](ContainerFixture& f, CUndoManager* m) {
             // Step by step: 2 3 4 5 6, then 2 X 3 4 5 6, then Y X 3 4 5 6, then Y X 3 4 5 6 X,
             // then Y X 5 6 X. The indexes refer to the array as the previous step left it.
             f.array.RemoveAt(m, 0, 2);
             f.array.InsertAt(m, 1, f.X());
             f.array.SetAt(m, 0, f.Y());
             f.array.Add(m, f.X());
             f.array.RemoveAt(m, 2, 2);
         },
         {kOther, kExtra, 5, 6, kExtra}},
    };
    for (const OperationCase& c : cases) {
        // With false, CheckOperation reads the array and skips the comparison of positions, which
        // applies to list nodes alone.
        CheckOperation(c, false);
    }
}

// Covers the two moments when dropping a record could free a node still in use: an undone removal
// discarded by a new command, and a finished addition discarded by Clear. In both the node is in
// the list and has to survive.
TEST(UndoableContainersTest, RemovedNodesStayAliveWhileRecorded) {
    ContainerFixture f;
    f.undo.BeginTransaction("Remove");
    f.list.RemoveAt(&f.undo, f.positions[1]);
    f.undo.EndTransaction(TRUE, TRUE);
    // The removed node is held by its record and still names its element.
    EXPECT_EQ(f.list.GetAt(f.positions[1]), f.notes[1].get());
    ASSERT_TRUE(f.undo.Undo());
    EXPECT_EQ(f.ListValues(), (std::vector<int>{0, 1, 2, 3, 4}));

    // A new command drops the undone removal: the node is in the list, nothing is freed.
    f.undo.BeginTransaction("Add");
    f.list.AddTail(&f.undo, f.X());
    f.undo.EndTransaction(TRUE, TRUE);
    f.undo.Clear(); // the add record goes, its node stays in the list
    EXPECT_EQ(f.ListValues(), (std::vector<int>{0, 1, 2, 3, 4, kExtra}));
}

// Undoing the creation takes the whole list away, so changes to its content within the same
// command need no records: the atom is of the created kind and has no data.
TEST(UndoableContainersTest, ContainerMadeInTheCommandRecordsNothingButItsCreation) {
    ContainerFixture f;
    f.undo.BeginTransaction("Make");
    // Made with new and not deleted by the test: the undo records take charge of it, and Clear
    // frees it at the end. A delete here would free it twice.
    auto* pList = new CTestNoteList(&f.undo);
    pList->AddTail(&f.undo, f.X());
    pList->AddTail(&f.undo, f.Y());
    pList->RemoveHead(&f.undo); // freed at once: undo removes the whole list
    const CUndoAtom* pAtom = pList->GetUndoAtom();
    ASSERT_NE(pAtom, nullptr);
    EXPECT_EQ(pAtom->GetKind(), CUndoAtom::kindCreated);
    EXPECT_EQ(pAtom->GetData(), nullptr);
    f.undo.EndTransaction(TRUE, TRUE);
    ASSERT_TRUE(f.undo.Undo());
    f.undo.Clear(); // frees the list whose creation was undone
}

// The list starts with notes 0, 1, 2; RemoveTail leaves two and the deletion empties it. A count
// of 3 afterwards shows that the removal made before the deletion was turned back as well.
TEST(UndoableContainersTest, DeletedListKeepsItsElementsForUndo) {
    ContainerFixture f;
    auto* pList = new CTestNoteList(nullptr);
    for (int i = 0; i < 3; ++i) {
        pList->AddTail(nullptr, f.notes[static_cast<size_t>(i)].get());
    }
    f.undo.BeginTransaction("Delete list");
    pList->RemoveTail(&f.undo);
    pList->UndoableDelete(&f.undo); // empties it with the manager first
    f.undo.EndTransaction(TRUE, TRUE);
    // The deleted list holds what it held before the command.
    ASSERT_EQ(pList->GetCount(), 3);
    EXPECT_EQ(pList->GetTail(), f.notes[2].get());
    // The list may still be read here because its deletion is only recorded. After the Clear
    // below, pList points to freed memory.
    EXPECT_EQ(pList->GetUndoAtom()->GetKind(), CUndoAtom::kindDeleted);
    f.undo.Clear(); // frees the list
}

// A list with a field of its own records both its elements and its field in one atom.
class CTestTaggedList : public CUndoableObList {
public:
    explicit CTestTaggedList(CUndoManager* pManager) : CUndoableObList(pManager) {}
    void SetTag(CUndoManager* pManager, int tag) {
        // Records the tag alone; changes to the elements are recorded by the base class when they
        // happen.
        SaveUndoState(pManager);
        m_tag = tag;
    }
    // Borrows the note's snapshot class for its int: m_value carries the tag and m_text stays
    // unused.
    CUndoSnapshot* CreateUndoSnapshot() override { return new CTestNoteUndoSnapshot; }
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override {
        auto* pSnapshot = static_cast<CTestNoteUndoSnapshot*>(pData);
        if (bSave) {
            pSnapshot->m_value = m_tag;
        } else {
            m_tag = pSnapshot->m_value;
        }
    }
    int m_tag = 0;
};

// The tag goes 0, (5), 6, 7 while the list goes a, then a b, then b. One undo must give back tag 0
// with a alone, and one redo tag 7 with b alone, though the two kinds of record alternate in the
// atom.
TEST(UndoableContainersTest, ListWithFieldsOfItsOwnRestoresBoth) {
    struct Case {
        const char* label;
        bool bTagFirst;
    };
    for (const Case c : {Case{"field, then elements", true}, Case{"elements, then field", false}}) {
        SCOPED_TRACE(c.label);
        CUndoManager undo;
        // Declared before the list, so they outlive it; the list holds plain pointers to them.
        CTestNote a(nullptr, 1), b(nullptr, 2);
        CTestTaggedList list(nullptr);
        list.AddTail(nullptr, &a);
        undo.BeginTransaction("Change");
        // Decides which kind of record opens the atom: the field's when this runs, the elements'
        // when it is skipped. Restoring must not depend on that order.
        if (c.bTagFirst) {
            list.SetTag(&undo, 5);
        }
        list.AddTail(&undo, &b);
        list.SetTag(&undo, 6);
        list.RemoveHead(&undo);
        list.SetTag(&undo, 7);
        undo.EndTransaction(TRUE, TRUE);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(list.m_tag, 0);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetHead(), &a);
        ASSERT_TRUE(undo.Redo());
        EXPECT_EQ(list.m_tag, 7);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetHead(), &b);
    }
}

// A transaction begun inside another does not become a command of its own: ending the inner one
// leaves the outer open, and its changes are undone together with the outer ones.
TEST(UndoableContainersTest, NestedChangesJoinTheOuterChain) {
    ContainerFixture f;
    f.undo.BeginTransaction("Outer");
    f.list.RemoveAt(&f.undo, f.positions[0]);
    f.array.RemoveAt(&f.undo, 0);
    f.undo.BeginTransaction("Inner");
    f.list.RemoveAt(&f.undo, f.positions[1]);
    f.array.Add(&f.undo, f.X());
    f.undo.EndTransaction(TRUE, TRUE);
    f.list.AddHead(&f.undo, f.X());
    f.undo.EndTransaction(TRUE, TRUE);
    // One atom for the list and one for the array, although both were changed in the outer and in
    // the inner transaction.
    EXPECT_EQ(CountAtoms(f.undo.GetNewestTransaction()), 2);
    // Two removals and the AddHead, in one chain across the nesting.
    EXPECT_EQ(CountData(f.list.GetUndoAtom()), 3);
    EXPECT_EQ(f.ListValues(), (std::vector<int>{kExtra, 2, 3, 4}));
    // A single undo takes back the inner and the outer changes of both containers.
    ASSERT_TRUE(f.undo.Undo());
    EXPECT_EQ(f.ListValues(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(f.ArrayValues(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The stored form is the plain collection's record under the undoable class's name, with
// schema 513 and the versionable flag.
TEST(UndoableContainersTest, StoredFormAndRuntimeClasses) {
    struct Case {
        const char* name;
        const CRuntimeClass* pClass;
        const CRuntimeClass* pBase;
    };
    const Case cases[] = {
        {"CUndoableObList", RUNTIME_CLASS(CUndoableObList), RUNTIME_CLASS(CObList)},
        {"CUndoableObArray", RUNTIME_CLASS(CUndoableObArray), RUNTIME_CLASS(CObArray)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading looks a class up by its stored name, so the name must lead to this same class
        // object.
        EXPECT_EQ(CRuntimeClass::FromName(c.name), c.pClass);
        EXPECT_EQ(c.pClass->GetSchemaNumber(), 513u);
        EXPECT_TRUE(c.pClass->IsVersionable());
        EXPECT_TRUE(c.pClass->IsDerivedFrom(c.pBase));

        std::unique_ptr<CObject> pEmpty(c.pClass->CreateObject());
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar.WriteObject(pEmpty.get());
            ar.Close();
        }
        // The schema number 513 is 0x0201, written low byte first as 01 02. The length of the name
        // follows in two bytes, also low first: 15 characters for CUndoableObList give 0F 00. The
        // high byte is fixed at 0, which holds for names under 256 characters.
        std::vector<BYTE> expected = {
            0xFF, 0xFF, 0x01, 0x02, static_cast<BYTE>(std::strlen(c.name)), 0x00};
        expected.insert(expected.end(), c.name, c.name + std::strlen(c.name));
        expected.insert(expected.end(), {0x00, 0x00}); // no elements
        const std::vector<BYTE> bytes = file.Detach();
        EXPECT_EQ(bytes, expected);

        CMemFile in(bytes.data(), bytes.size());
        CArchive ar(&in, CArchive::load);
        // Only the base class is asked for, so the exact class checked below must come from the
        // name in the file.
        std::unique_ptr<CObject> pRead(ar.ReadObject(c.pBase));
        ASSERT_NE(pRead, nullptr);
        EXPECT_TRUE(pRead->IsExactly(c.pClass));
    }
}

// The transaction is open while the list is read, so an append that did record would show up as an
// atom on the list and as a transaction in the manager.
TEST(UndoableContainersTest, ReadElementsAreAppendedWithoutRecording) {
    CUndoManager undo;
    SetCurrentUndoManager(nullptr); // as the song's loader does
    CUndoableObList source(nullptr);
    // Null elements are enough, since only the count and the absence of records are tested.
    source.AddTail(nullptr, nullptr);
    source.AddTail(nullptr, nullptr);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        source.Serialize(ar);
        ar.Close();
    }
    const std::vector<BYTE> bytes = file.Detach();
    CUndoableObList list(nullptr);
    undo.BeginTransaction("Open");
    CMemFile in(bytes.data(), bytes.size());
    CArchive ar(&in, CArchive::load);
    list.Serialize(ar);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetUndoAtom(), nullptr);
    undo.EndTransaction(TRUE, TRUE);
    // Nothing was recorded, so ending the transaction must not leave an empty command behind for
    // the user to undo.
    EXPECT_EQ(undo.GetTransactionCount(), 0);
}

} // namespace
