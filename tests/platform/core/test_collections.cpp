/*
 * Tests the two pointer collections, their typed views and the records they write to an archive.
 * Elements are mostly locals whose addresses the collections merely hold, so emptying or
 * destroying a collection must leave them alone. Contents turns a collection into a vector so that
 * order and identity are compared in one step. The record tests send a collection through Store to
 * get its bytes and through Load to read such bytes back. Loading creates elements on the heap,
 * and ReadItems takes those over so that they are freed once.
 */
#include "platform/core/Archive.h"
#include "platform/core/Collections.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A stored element: one word of value.
class CCollectionTestItem : public CObject {
    // The record tests depend on this class name and on the schema number given to
    // IMPLEMENT_SERIAL, since both are written into the stream. Renaming the class or raising the
    // schema changes the bytes that the golden test expects.
    DECLARE_SERIAL(CCollectionTestItem)
public:
    // Loading needs a default constructor: the archive first creates the object from its runtime
    // class and then calls Serialize to fill it.
    CCollectionTestItem() = default;
    explicit CCollectionTestItem(WORD value) : m_value(value) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_value;
        } else {
            ar >> m_value;
        }
    }
    WORD m_value = 0;
};

IMPLEMENT_SERIAL(CCollectionTestItem, CObject, 1)

// An element whose CObject part does not start the object, so that a typed view that
// reinterpreted pointers instead of converting them would answer a wrong address.
struct OtherBase {
    virtual ~OtherBase() = default;
    int m_other = 7;
};
class CShiftedItem : public OtherBase, public CObject {
public:
    explicit CShiftedItem(int id) : m_id(id) {}
    int m_id;
};

// GetNext answers the element at pos and moves pos on to the following one, which is why the loop
// header has no step. An empty list has a null head position and gives an empty vector.
std::vector<CObject*> Contents(const CObList& list) {
    std::vector<CObject*> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        out.push_back(list.GetNext(pos));
    }
    return out;
}

// Walking from the tail checks the backward links on their own; a node linked wrongly in one
// direction would show up in only one of the two walks.
std::vector<CObject*> ContentsBackwards(const CObList& list) {
    std::vector<CObject*> out;
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;) {
        out.push_back(list.GetPrev(pos));
    }
    return out;
}

std::vector<CObject*> Contents(const CObArray& array) {
    std::vector<CObject*> out;
    for (int i = 0; i < array.GetSize(); ++i) {
        out.push_back(array.GetAt(i));
    }
    return out;
}

// Answers the bytes of one serialized collection. The archive buffers its output, so it is closed,
// and its scope left, before Detach takes the memory from the file. Each call uses a new archive,
// so object numbering starts afresh.
std::vector<BYTE> Store(CObject& collection) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        collection.Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

// Reads into whatever the collection already holds. The file is declared first so that it outlives
// the archive using it, and an exception from Serialize passes to the caller, leaving the
// collection as far as it got.
void Load(CObject& collection, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    collection.Serialize(ar);
}

// Objects read back from a stream; the test owns them.
struct ReadItems {
    std::vector<std::unique_ptr<CObject>> owned;
    // Skips nulls and pointers already owned, because a stream can refer to one object several
    // times. For x, y, x it takes x and y; a second owner for x would delete it twice.
    void Take(const std::vector<CObject*>& items) {
        for (CObject* p : items) {
            if (p != nullptr && std::none_of(owned.begin(), owned.end(),
                                             [p](const auto& o) { return o.get() == p; })) {
                owned.emplace_back(p);
            }
        }
    }
};

} // namespace

TEST(CObArrayTest, AddInsertRemoveKeepOrder) {
    CCollectionTestItem a(1), b(2), c(3), d(4);
    CObArray array;
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Add(&d), 1);
    array.InsertAt(1, &b, 2); // a b b d
    array.SetAt(2, &c);       // a b c d
    EXPECT_EQ(Contents(array), (std::vector<CObject*>{&a, &b, &c, &d}));
    // The second argument is a count, not an end index: elements 1 and 2 go, leaving a and d.
    array.RemoveAt(1, 2);
    EXPECT_EQ(Contents(array), (std::vector<CObject*>{&a, &d}));
    array.ElementAt(1) = &c;
    EXPECT_EQ(array[1], &c);
    array.RemoveAll();
    EXPECT_TRUE(array.IsEmpty());
}

TEST(CObArrayTest, InsertPastTheEndGrowsWithNulls) {
    CCollectionTestItem a(1);
    CObArray array;
    // Inserting at index 2 of an empty array gives size 3, with slots 0 and 1 filled with null.
    array.InsertAt(2, &a);
    EXPECT_EQ(Contents(array), (std::vector<CObject*>{nullptr, nullptr, &a}));
}

TEST(CObArrayTest, IndexesOutsideTheArrayThrow) {
    CCollectionTestItem a(1);
    CObArray array;
    array.Add(&a);
    EXPECT_THROW(array.GetAt(1), std::out_of_range);
    EXPECT_THROW(array.GetAt(-1), std::out_of_range);
    EXPECT_THROW(array.SetAt(1, &a), std::out_of_range);
    // Index 0 exists, but two elements from there run past the size of 1. The next line starts at
    // the size itself, which is refused too.
    EXPECT_THROW(array.RemoveAt(0, 2), std::out_of_range);
    EXPECT_THROW(array.RemoveAt(1, 1), std::out_of_range);
    EXPECT_THROW(array.InsertAt(-1, &a), std::out_of_range);
    // None of the refused calls may have changed the array.
    EXPECT_EQ(array.GetSize(), 1);
}

TEST(CObListTest, PositionsStayValidWhileOthersComeAndGo) {
    CCollectionTestItem a(1), b(2), c(3), d(4), e(5);
    CObList list(2); // small blocks, so that nodes spread over several of them
    POSITION pb = list.AddTail(&b);
    POSITION pa = list.AddHead(&a);
    POSITION pd = list.AddTail(&d);
    POSITION pc = list.InsertBefore(pd, &c);
    list.InsertAfter(pd, &e);
    EXPECT_EQ(Contents(list), (std::vector<CObject*>{&a, &b, &c, &d, &e}));
    EXPECT_EQ(ContentsBackwards(list), (std::vector<CObject*>{&e, &d, &c, &b, &a}));

    // Takes out b and d, which lie on either side of c. The positions pa and pc were obtained
    // earlier and must still reach their own nodes; pb and pd must not be used from here on.
    list.RemoveAt(pb);
    list.RemoveAt(pd);
    EXPECT_EQ(list.GetAt(pa), &a);
    EXPECT_EQ(list.GetAt(pc), &c);
    // Replaces only the pointer in c's node, so b appears in the list again although the node at
    // pb is gone.
    list.SetAt(pc, &b);
    EXPECT_EQ(Contents(list), (std::vector<CObject*>{&a, &b, &e}));
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(CObListTest, NullPositionsInsertAtTheEnds) {
    CCollectionTestItem a(1), b(2), c(3);
    CObList list;
    list.InsertAfter(nullptr, &b);  // empty list: the only element
    list.InsertBefore(nullptr, &a); // the head
    list.InsertAfter(nullptr, &c);  // the tail
    EXPECT_EQ(Contents(list), (std::vector<CObject*>{&a, &b, &c}));
    EXPECT_EQ(list.GetHead(), &a);
    EXPECT_EQ(list.GetTail(), &c);
}

TEST(CObListTest, RemoveHeadTailAndAllThenReuse) {
    CCollectionTestItem a(1), b(2), c(3);
    CObList list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.RemoveTail(), &b);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    EXPECT_THROW(list.RemoveHead(), std::out_of_range);

    // Fills and empties the same list repeatedly, so that nodes are taken again after RemoveAll
    // and the count returns to zero each time.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 25; ++i) {
            list.AddTail(&a);
        }
        list.RemoveAll();
        EXPECT_EQ(list.GetCount(), 0);
    }
    list.AddHead(&b);
    EXPECT_EQ(Contents(list), (std::vector<CObject*>{&b}));
}

TEST(CObListTest, FindAndFindIndex) {
    CCollectionTestItem a(1), b(2);
    CObList list;
    POSITION p0 = list.AddTail(&a);
    POSITION p1 = list.AddTail(&b);
    POSITION p2 = list.AddTail(&a);
    EXPECT_EQ(list.Find(&a), p0);
    // The search begins after the given position, not at it, so starting from p0 finds the second
    // a at p2, and starting from p2 finds nothing.
    EXPECT_EQ(list.Find(&a, p0), p2);
    EXPECT_EQ(list.Find(&a, p2), nullptr);
    EXPECT_EQ(list.Find(&b), p1);
    EXPECT_EQ(list.FindIndex(0), p0);
    EXPECT_EQ(list.FindIndex(2), p2);
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(CObListTest, NullPositionsAreRefused) {
    CCollectionTestItem a(1);
    CObList list;
    // GetNext changes its argument, so it needs a variable where the other calls can take nullptr
    // directly.
    POSITION pos = nullptr;
    EXPECT_THROW(list.GetNext(pos), std::invalid_argument);
    EXPECT_THROW(list.GetAt(nullptr), std::invalid_argument);
    EXPECT_THROW(list.SetAt(nullptr, &a), std::invalid_argument);
    EXPECT_THROW(list.RemoveAt(nullptr), std::invalid_argument);
}

TEST(TypedPtrCollectionsTest, AnswerTheElementsAsGiven) {
    CShiftedItem one(1), two(2);
    CTypedPtrArray<CObArray, CShiftedItem*> array;
    array.Add(&one);
    array.InsertAt(0, &two);
    EXPECT_EQ(array.GetAt(0), &two);
    EXPECT_EQ(array[1], &one);

    CTypedPtrList<CObList, CShiftedItem*> list;
    POSITION pos = list.AddTail(&one);
    list.InsertBefore(pos, &two);
    EXPECT_EQ(list.GetHead(), &two);
    EXPECT_EQ(list.GetTail(), &one);
    POSITION walk = list.GetHeadPosition();
    EXPECT_EQ(list.GetNext(walk)->m_id, 2);
    EXPECT_EQ(list.GetNext(walk)->m_id, 1);
    EXPECT_EQ(list.RemoveHead(), &two);
    EXPECT_EQ(list.RemoveTail(), &one);
}

TEST(CollectionRecordTest, RuntimeClasses) {
    const CRuntimeClass* pArray = CRuntimeClass::FromName("CObArray");
    const CRuntimeClass* pList = CRuntimeClass::FromName("CObList");
    ASSERT_NE(pArray, nullptr);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pArray, RUNTIME_CLASS(CObArray));
    EXPECT_EQ(pList, RUNTIME_CLASS(CObList));
    EXPECT_TRUE(pArray->IsSerializable());
    EXPECT_TRUE(pList->IsSerializable());
    // CreateObject answers a new heap object that belongs to the caller.
    std::unique_ptr<CObject> made(pList->CreateObject());
    EXPECT_TRUE(made->IsExactly(RUNTIME_CLASS(CObList)));
}

// The count, then each element through the object writer: a new class with its object, a
// null, and a reference back to the first object.
TEST(CollectionRecordTest, GoldenBytesOfArrayAndList) {
    // The two bytes of the value differ, so the expected 05 01 also fixes the byte order: low byte
    // first.
    CCollectionTestItem item(0x0105);
    const std::vector<BYTE> expected = {
        0x03, 0x00,                         // count
        0xFF, 0xFF, 0x01, 0x00, 0x13, 0x00, // new class, schema 1, name length 19
        'C',  'C',  'o',  'l',  'l',  'e',  'c', 't', 'i',  'o',  'n',
        'T',  'e',  's',  't',  'I',  't',  'e', 'm', 0x05, 0x01, // the object's word
        0x00, 0x00,                                               // null
        0x02, 0x00};                                              // the object again (index 2)

    CObArray array;
    array.Add(&item);
    array.Add(nullptr);
    array.Add(&item);
    // In the stream the class takes index 1 and the item index 2, hence the closing 02 00. The
    // list must give the same bytes, which lets either collection read what the other stored.
    EXPECT_EQ(Store(array), expected);

    CObList list;
    list.AddTail(&item);
    list.AddTail(nullptr);
    list.AddTail(&item);
    EXPECT_EQ(Store(list), expected);
}

TEST(CollectionRecordTest, LongCountsUseTheEscape) {
    CObArray array;
    // 0xFFFF is the marker that announces a longer count, so this size cannot be written in two
    // bytes. The record starts with the marker FF FF and then the count in four bytes, FF FF 00
    // 00. Each null element adds two bytes, giving 6 + 131070.
    for (int i = 0; i < 0xFFFF; ++i) {
        array.Add(nullptr);
    }
    const std::vector<BYTE> bytes = Store(array);
    // This must stop the test on a mismatch, as the next check reads the first six bytes.
    ASSERT_EQ(bytes.size(), 6u + 2u * 0xFFFF);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 6),
              (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));

    CObArray back;
    Load(back, bytes);
    EXPECT_EQ(back.GetSize(), 0xFFFF);
}

TEST(CollectionRecordTest, ReadingAppendsInStoredOrder) {
    CCollectionTestItem one(1), two(2), kept(9);
    CObList source;
    source.AddTail(&one);
    source.AddTail(&two);
    source.AddTail(&one);
    const std::vector<BYTE> bytes = Store(source);

    ReadItems items;
    CObList list;
    list.AddTail(&kept);
    Load(list, bytes);
    std::vector<CObject*> read = Contents(list);
    // Skips the first element because kept is a local and must not be deleted. Ownership is taken
    // before the ASSERT, which would otherwise leave the test with the loaded objects unfreed.
    items.Take({read.begin() + 1, read.end()});
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], &kept);
    EXPECT_EQ(static_cast<CCollectionTestItem*>(read[1])->m_value, 1);
    EXPECT_EQ(static_cast<CCollectionTestItem*>(read[2])->m_value, 2);
    EXPECT_EQ(read[3], read[1]); // one object, read once and then referred to

    CObArray array;
    array.Add(&kept);
    // Loads the list's bytes into an array. This second reading creates its own objects, separate
    // from those in the list, and items takes them as well.
    Load(array, bytes);
    std::vector<CObject*> readArray = Contents(array);
    items.Take({readArray.begin() + 1, readArray.end()});
    ASSERT_EQ(readArray.size(), 4u);
    EXPECT_EQ(readArray[0], &kept);
    EXPECT_EQ(static_cast<CCollectionTestItem*>(readArray[2])->m_value, 2);
    EXPECT_EQ(readArray[3], readArray[1]);
}

TEST(CollectionRecordTest, TruncatedStreamKeepsWhatWasRead) {
    CCollectionTestItem one(1), two(2);
    CObList source;
    source.AddTail(&one);
    source.AddTail(&two);
    std::vector<BYTE> bytes = Store(source);
    bytes.resize(bytes.size() - 1); // the second element's word is cut off

    // Declared outside the throwing call so that the elements appended before the exception can
    // still be examined.
    CObList list;
    EXPECT_THROW(Load(list, bytes), CArchiveException);
    // The first element was read whole and is the caller's to free; the cut one was freed
    // by the archive.
    ReadItems items;
    items.Take(Contents(list));
    // An element joins the list only once it has been read completely, so the stored count of 2
    // leaves one element here, not a null or half-filled second.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(static_cast<CCollectionTestItem*>(list.GetHead())->m_value, 1);
}
