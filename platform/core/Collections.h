// The object collections that score-file records are made of: an array and a doubly linked
// list of CObject pointers, with typed wrappers over them.
//
// Neither collection owns its elements: whoever holds the collection deletes what it holds.
//
// Stored form (both): the element count (a word, or 0xFFFF and a dword) and then every
// element through the archive's object writer, in index or list order. Reading appends the
// elements in the stored order.
//
// A list position (POSITION) is the address of a node and stays valid until that node is
// removed, whatever else is added or removed. Nodes come from a free store of the list that
// grows in blocks (10 nodes each unless the list is made with another block size).
#pragma once

#include "platform/core/Object.h"

#include <memory>
#include <vector>

// Only ever used as a pointer; complete so that templates can inspect it.
struct CPositionTag {};
using POSITION = CPositionTag*;

class CObArray : public CObject {
    DECLARE_SERIAL(CObArray)
public:
    CObArray() = default;
    CObArray(const CObArray&) = delete;
    CObArray& operator=(const CObArray&) = delete;
    ~CObArray() override = default;

    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_data.empty(); }

    // An index outside 0..size-1 throws std::out_of_range.
    CObject* GetAt(int nIndex) const;
    void SetAt(int nIndex, CObject* newElement);
    CObject*& ElementAt(int nIndex);
    CObject* operator[](int nIndex) const { return GetAt(nIndex); }
    CObject*& operator[](int nIndex) { return ElementAt(nIndex); }

    // Appends and answers the new element's index.
    int Add(CObject* newElement);
    // Inserts nCount copies of newElement at nIndex. An index past the end first grows the
    // array with null elements up to it. A negative index or count throws std::out_of_range.
    void InsertAt(int nIndex, CObject* newElement, int nCount = 1);
    // Removes nCount elements from nIndex; the range must lie inside the array.
    void RemoveAt(int nIndex, int nCount = 1);
    void RemoveAll();

    // Reading takes each element as an object of GetElementClass (or derived from it).
    void Serialize(CArchive& ar) override;
    // The class every element must be of when read; null takes any object.
    virtual const CRuntimeClass* GetElementClass() const { return nullptr; }

protected:
    // Inserts a run of elements at nIndex (0..size); used to put removed elements back.
    void InsertRun(int nIndex, const CObject* const* elements, int nCount);
    void CheckIndex(int nIndex) const;
    void CheckRange(int nIndex, int nCount) const;

private:
    std::vector<CObject*> m_data;
};

class CObList : public CObject {
    DECLARE_SERIAL(CObList)
public:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        CObject* data;
    };

    explicit CObList(int nBlockSize = 10);
    CObList(const CObList&) = delete;
    CObList& operator=(const CObList&) = delete;
    ~CObList() override;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // The head or tail element; an empty list throws std::out_of_range.
    CObject*& GetHead();
    CObject* GetHead() const;
    CObject*& GetTail();
    CObject* GetTail() const;

    POSITION GetHeadPosition() const { return ToPosition(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pNodeTail); }
    // Answer the element at rPosition and move rPosition to the next (previous) node, null
    // after the last (first). A null position throws std::invalid_argument, as do GetAt,
    // SetAt, RemoveAt and a non-null position of InsertBefore/InsertAfter.
    CObject*& GetNext(POSITION& rPosition);
    CObject* GetNext(POSITION& rPosition) const;
    CObject*& GetPrev(POSITION& rPosition);
    CObject* GetPrev(POSITION& rPosition) const;
    CObject*& GetAt(POSITION position);
    CObject* GetAt(POSITION position) const;
    void SetAt(POSITION position, CObject* newElement);

    POSITION AddHead(CObject* newElement);
    POSITION AddTail(CObject* newElement);
    // A null position inserts at the head (InsertBefore) or at the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, CObject* newElement);
    POSITION InsertAfter(POSITION position, CObject* newElement);

    void RemoveAt(POSITION position);
    // Remove the head or tail and answer its element; an empty list throws std::out_of_range.
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAll();

    // The first position after startAfter (from the head when null) that holds searchValue.
    POSITION Find(const CObject* searchValue, POSITION startAfter = nullptr) const;
    // The position of the nIndex-th element from the head, or null when out of range.
    POSITION FindIndex(int nIndex) const;

    // Reading takes each element as an object of GetElementClass (or derived from it).
    void Serialize(CArchive& ar) override;
    // The class every element must be of when read; null takes any object.
    virtual const CRuntimeClass* GetElementClass() const { return nullptr; }

    static CNode* ToNode(POSITION position) { return reinterpret_cast<CNode*>(position); }
    static POSITION ToPosition(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }

protected:
    // Hooks for a list that keeps removed nodes for undo. A detached node is out of the
    // list (the count no longer includes it) but stays allocated until it is relinked or
    // freed; the free store is never released while a node is detached.
    CNode* DetachNode(CNode* pNode);
    // Links a detached node back between two neighbours that are adjacent in the list
    // (null pPrev: at the head; null pNext: at the tail).
    void RelinkNode(CNode* pNode, CNode* pPrev, CNode* pNext);
    // Returns a detached node to the free store.
    void FreeDetachedNode(CNode* pNode);
    static CNode* CheckPosition(POSITION position);

private:
    CNode* NewNode(CNode* pPrev, CNode* pNext, CObject* data);
    void FreeNode(CNode* pNode);
    void ReleaseBlocks();

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    int m_nBlockSize;
    int m_nDetached = 0;
    std::vector<std::unique_ptr<CNode[]>> m_blocks;
};

// Typed views of the collections: the same operations taking and answering TYPE (a pointer
// to a class derived from CObject).
template <class BASE_CLASS, class TYPE> class CTypedPtrArray : public BASE_CLASS {
public:
    using BASE_CLASS::BASE_CLASS;

    TYPE GetAt(int nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    TYPE operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    int Add(TYPE ptr) { return BASE_CLASS::Add(ptr); }
    void InsertAt(int nIndex, TYPE ptr, int nCount = 1) {
        BASE_CLASS::InsertAt(nIndex, ptr, nCount);
    }
};

template <class BASE_CLASS, class TYPE> class CTypedPtrList : public BASE_CLASS {
public:
    using BASE_CLASS::BASE_CLASS;

    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE GetNext(POSITION& rPosition) const {
        return static_cast<TYPE>(static_cast<const BASE_CLASS*>(this)->GetNext(rPosition));
    }
    TYPE GetPrev(POSITION& rPosition) const {
        return static_cast<TYPE>(static_cast<const BASE_CLASS*>(this)->GetPrev(rPosition));
    }
    TYPE GetAt(POSITION position) const {
        return static_cast<TYPE>(static_cast<const BASE_CLASS*>(this)->GetAt(position));
    }
    void SetAt(POSITION position, TYPE ptr) { BASE_CLASS::SetAt(position, ptr); }
    POSITION AddHead(TYPE ptr) { return BASE_CLASS::AddHead(ptr); }
    POSITION AddTail(TYPE ptr) { return BASE_CLASS::AddTail(ptr); }
    POSITION InsertBefore(POSITION position, TYPE ptr) {
        return BASE_CLASS::InsertBefore(position, ptr);
    }
    POSITION InsertAfter(POSITION position, TYPE ptr) {
        return BASE_CLASS::InsertAfter(position, ptr);
    }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
};
