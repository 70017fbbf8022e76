// Undoable objects, their atoms and records, and the undoable collections.
//
// Who owns what
// -------------
// - Every undoable object (a class deriving from CObject and CUndoObj) has one owner at a
//   time: the object that holds it in the model (the song its track list, a track list its
//   tracks, ...), or the undo atom that recorded its deletion or the undoing of its
//   creation.
// - "Deleted inside a transaction" (UndoableDelete with an enabled manager and an open
//   transaction): the object is not freed. Its owner lets go of it, recording that as a
//   change of its own, and the object lives on in its atom, put back into the state it had
//   before the transaction. Undo hands it back to its owner; redo takes it again. It is
//   freed only when its atom is destroyed while it stands deleted (atom kinds 2, 4 and 6):
//   when its transaction is discarded, dropped as a redo step or cleared from the history.
// - An object created inside a transaction belongs to its owner; while its creation is
//   undone it belongs to the atom (kind 4), and is freed with it unless redo comes first.
//   An object created and deleted in the same transaction is freed at once.
// - With no manager, a disabled manager or no open transaction, UndoableDelete frees the
//   object at once, after OnUndoableDelete (with no manager) has freed what it owns.
// - The undo library detaches an object (DetachFromUndo) before it frees it. A class whose
//   destructor deletes the undoable objects it owns does so only when it is not detached
//   (through OnUndoableDelete with no manager): the children of an object deleted inside a
//   transaction were deleted with it and have atoms of their own that free them.
// - Destroying an object, by any path, destroys every atom that still refers to it together
//   with their records: nothing in the history points to a freed object, so the model may be
//   destroyed before or after its manager's history is cleared.
// - An undoable object that is a member of another (not allocated on its own, such as a
//   collection inside its owner) is made without a manager, is never deleted undoably, and
//   records only its changes: the library frees objects with delete.
// - Records (snapshots and incremental records) belong to their atom. A blank object that
//   CreateUndoCopy answers is a record: make it without a manager.
// - The collections never own their elements: the class that holds a collection does. A list
//   node removed while recording stays allocated (its record holds it) until the record is
//   deleted in the removed state or the list is destroyed.
// - A manager owns its transactions and a transaction its atoms. The manager's listener and
//   the current manager are not owned.
#pragma once

#include <type_traits>

#include "platform/core/Collections.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <vector>

class CUndoAtom;
class CUndoManager;
class CUndoObj;
class CUndoTransaction;

// The base of every undo record. Records of one atom form a chain, newest first.
class CUndoData {
public:
    CUndoData() = default;
    // A copy is not part of any chain.
    CUndoData(const CUndoData&) {}
    CUndoData& operator=(const CUndoData&) { return *this; }
    virtual ~CUndoData() = default;

    // Answers 0 in every class of the program.
    virtual int GetUndoFlags() const { return 0; }
    // Called before the record is deleted.
    virtual void OnDiscard() {}

    CUndoData* GetNextData() const { return m_pNextUndoData; }
    void SetNextData(CUndoData* pNext) { m_pNextUndoData = pNext; }

    // Deletes a chain from its head (OnDiscard, then delete, record by record).
    static void DeleteChain(CUndoData* pHead);

private:
    CUndoData* m_pNextUndoData = nullptr;
};

// A record of one change that can be applied both ways.
class CUndoIncrementalData : public CUndoData {
public:
    // Deletes the whole chain behind this record.
    ~CUndoIncrementalData() override;
    // Applies the record to its object and turns it into its own inverse.
    virtual void Apply(CUndoObj* pObject) = 0;
};

// The base of the saved-state records ("...UndoSnapshot" classes add the saved fields).
class CUndoSnapshot : public CUndoData {};

// One object's part in one transaction.
class CUndoAtom {
public:
    enum {
        kindNone = 0,    // atom made, nothing recorded
        kindCreated = 1, // object created in this transaction
        kindDeleted = 2, // object deleted in this transaction
        kindSaved = 3,   // atom holds saved data
        kindCreationUndone = 4,
        kindDeletionUndone = 5,
        kindDeletedAgain = 6 // deleted again after its deletion was undone
    };

    CUndoAtom(const CUndoAtom&) = delete;
    CUndoAtom& operator=(const CUndoAtom&) = delete;

    CUndoObj* GetObject() const { return m_pObject; }
    CUndoTransaction* GetTransaction() const { return m_pTransaction; }
    int GetKind() const { return m_nKind; }
    CUndoAtom* GetNext() const { return m_pNext; }
    CUndoAtom* GetPrevious() const { return m_pPrev; }
    CUndoData* GetData() const { return m_pData; }
    // The object's atom in an older transaction, which becomes its current atom again when
    // this one goes or is undone.
    CUndoAtom* GetOlderAtom() const { return m_pOlderAtom; }

    // Stores a record (or a chain): an atom that is not yet kind 3 becomes kind 3 with it;
    // an incremental object's kind-3 atom puts it in front of its chain; otherwise it
    // replaces the atom's data.
    void AddData(CUndoData* pData);
    // Records the object's deletion. For an object created in this transaction (kind 1) the
    // object, its data and this atom are deleted at once: the atom must not be used after.
    void MarkDeleted();

private:
    friend class CUndoObj;
    friend class CUndoTransaction;
    friend class CUndoManager;

    CUndoAtom(CUndoObj* pObject, CUndoTransaction* pTransaction);
    ~CUndoAtom() = default;

    // Deletes an atom: the object gets its older atom back, an object that stands deleted
    // (kinds 2, 4, 6) is detached and freed when bFreeObject, the data is released and the
    // atom leaves its transaction.
    static void Destroy(CUndoAtom* pAtom, bool bFreeObject);
    // Takes the atom out of its object's bookkeeping; the object's current atom and the
    // older links of its newer atoms pass to this atom's older atom.
    void ReleaseObject();
    void ReleaseData();
    void SetOlderAtom(CUndoAtom* pOlder);
    // Puts the object back into the state that the atom's data saved.
    void ApplyBack();
    bool HoldsSavedState() const;

    CUndoObj* m_pObject;
    CUndoTransaction* m_pTransaction;
    int m_nKind = kindNone;
    CUndoAtom* m_pNext = nullptr;
    CUndoAtom* m_pPrev = nullptr;
    CUndoData* m_pData = nullptr;
    CUndoAtom* m_pOlderAtom = nullptr;
    // Every atom of one object, newest first, so that destroying the object finds them all
    // (also those of undone transactions, which its current atom no longer leads to).
    CUndoAtom* m_pRingNewer = nullptr;
    CUndoAtom* m_pRingOlder = nullptr;
    int m_nNewerAtoms = 0;       // atoms whose older atom is this one
    bool m_bHasSnapshot = false; // the chain holds a saved-state record
};

// The mixin base of undoable objects (the second base beside CObject). An undoable object
// is itself a record, so that a class can keep its saved state as a second object of its
// own class (CreateUndoCopy, CopyUndoStateFrom).
class CUndoObj : public CUndoSnapshot {
public:
    // With the current manager and full recording.
    CUndoObj();
    // With an enabled manager and an open transaction the object is recorded as created in
    // the newest transaction; in stamp-only mode it only counts as already saved there.
    explicit CUndoObj(CUndoManager* pManager, BOOL bOnlyStamp = FALSE);
    // A copy is a new object as far as undo goes: nothing is recorded and nothing shared.
    CUndoObj(const CUndoObj& other);
    CUndoObj& operator=(const CUndoObj&) { return *this; }
    ~CUndoObj() override;

    // Virtual operations, in slot order after the destructor and the query of CUndoData.
    // 3. A discarded record that is an undoable object detaches itself (DetachFromUndo).
    void OnDiscard() override { DetachFromUndo(); }
    // 4. Called before an undoable delete, with the manager or null: a class that owns
    //    undoable objects deletes them here the same way.
    virtual void OnUndoableDelete(CUndoManager* pManager);
    // 5. Saves the object's state once per transaction.
    virtual void SaveUndoState(CUndoManager* pManager);
    // 6. A new blank object of the class, for classes that keep their state that way.
    virtual CUndoObj* CreateUndoCopy();
    // 7. Copies the undoable fields from another object of the class.
    virtual void CopyUndoStateFrom(CUndoObj* pObject);
    // 8. A new empty saved-state record; the base answers CreateUndoCopy's object.
    virtual CUndoSnapshot* CreateUndoSnapshot();
    // 9. bSave: copies the undoable fields into the record, else back from it.
    virtual void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData);
    // 10. Applies an atom's data (kind 3) both ways: a snapshot swaps the saved and the
    //     current state; an incremental object applies its chain and reverses it.
    virtual void ApplyUndoData(CUndoAtom* pAtom);
    // 11. True for objects that record incremental changes.
    virtual BOOL IsIncremental() const { return FALSE; }
    // 12. Called with the atom's new kind after every undo or redo.
    virtual void OnUndoKindChanged(int nKind);
    // 13. Frees the object.
    virtual void DeleteSelf();
    // 14. Puts a new record (or its chain) in front of an older chain; answers the head.
    virtual CUndoData* AppendUndoData(CUndoData* pOlderChain, CUndoData* pNewData);

    // Marks the object as detached: the undo library no longer frees it through an atom.
    void DetachFromUndo();
    // Stores an incremental record for the newest transaction (or deletes it when nothing
    // is recorded); takes the record in every case.
    void RecordIncrementalData(CUndoManager* pManager, CUndoIncrementalData* pData);
    // Deletes the object undoably (see "Who owns what" above).
    void UndoableDelete(CUndoManager* pManager);

    // The object's current atom, or null (also when detached).
    CUndoAtom* GetUndoAtom() const;
    // True while the object stands deleted (deleted in a transaction, or its creation
    // undone): it lives on in its atom, in its saved state, and is no part of the model.
    bool StandsDeleted() const;
    BOOL IsDetachedFromUndo() const { return m_pUndoAtom == DetachedMark(); }

protected:
    // Destroys every atom that refers to this object, with their records. Destructors of
    // classes whose records refer to the object's own storage call it first.
    void ReleaseUndoAtoms() noexcept;

private:
    friend class CUndoAtom;
    friend class CUndoTransaction;
    friend class CUndoManager;

    static CUndoAtom* DetachedMark() { return reinterpret_cast<CUndoAtom*>(std::uintptr_t{1}); }
    // The object's atom in pTransaction, made (kind 0, at the head) when there is none.
    CUndoAtom* GetAtomFor(CUndoTransaction* pTransaction);
    bool IsStampedWith(const CUndoTransaction* pTransaction) const;
    // Saves the current state into a new record and restores the state from pOld, which is
    // deleted; answers the new record.
    CUndoData* SwapSnapshot(CUndoData* pOld);

    // The newest atom, null, or DetachedMark() (the value 1) when detached.
    CUndoAtom* m_pUndoAtom = nullptr;
    std::uint64_t m_nUndoStamp = 0;
    CUndoAtom* m_pUndoAtomRing = nullptr;
};

// ---------------------------------------------------------------------------------------
// Undoable collections. Every mutating operation takes the manager first; with a null or
// disabled manager, or no open transaction, it is the plain collection's operation.

class CUndoableObArray : public CObArray, public CUndoObj {
    DECLARE_SERIAL(CUndoableObArray)
public:
    CUndoableObArray() = default;
    explicit CUndoableObArray(CUndoManager* pManager, BOOL bOnlyStamp = FALSE);
    ~CUndoableObArray() override;

    void SetAt(CUndoManager* pManager, int nIndex, CObject* newElement);
    int Add(CUndoManager* pManager, CObject* newElement);
    void InsertAt(CUndoManager* pManager, int nIndex, CObject* newElement, int nCount = 1);
    void RemoveAt(CUndoManager* pManager, int nIndex, int nCount = 1);
    void RemoveAll(CUndoManager* pManager);

    // Empties the array with the manager.
    void OnUndoableDelete(CUndoManager* pManager) override;
    BOOL IsIncremental() const override { return TRUE; }
    // The plain array's record.
    void Serialize(CArchive& ar) override;

private:
    friend class CUndoableObArrayData;
};

class CUndoableObList : public CObList, public CUndoObj {
    DECLARE_SERIAL(CUndoableObList)
public:
    CUndoableObList() : CObList(10) {}
    explicit CUndoableObList(CUndoManager* pManager, BOOL bOnlyStamp = FALSE, int nBlockSize = 10);
    ~CUndoableObList() override;

    void SetAt(CUndoManager* pManager, POSITION position, CObject* newElement);
    POSITION AddHead(CUndoManager* pManager, CObject* newElement);
    POSITION AddTail(CUndoManager* pManager, CObject* newElement);
    // A null position adds at the head (InsertBefore) or at the tail (InsertAfter).
    POSITION InsertBefore(CUndoManager* pManager, POSITION position, CObject* newElement);
    POSITION InsertAfter(CUndoManager* pManager, POSITION position, CObject* newElement);
    void RemoveAt(CUndoManager* pManager, POSITION position);
    CObject* RemoveHead(CUndoManager* pManager);
    CObject* RemoveTail(CUndoManager* pManager);
    void RemoveAll(CUndoManager* pManager);

    // Empties the list with the manager.
    void OnUndoableDelete(CUndoManager* pManager) override;
    BOOL IsIncremental() const override { return TRUE; }
    // The plain list's record.
    void Serialize(CArchive& ar) override;

private:
    friend class CUndoableObListData;
    void RecordAdded(CUndoManager* pManager, POSITION position);
};

class CUndoableObArrayData : public CUndoIncrementalData {
public:
    enum { opInserted = 0, opRemoved = 1, opReplaced = 2 };

    CUndoableObArrayData(int nOperation, int nIndex, int nCount, CObject* pElement)
        : m_nOperation(nOperation), m_nCount(nCount), m_pElement(pElement), m_nIndex(nIndex) {}
    void Apply(CUndoObj* pObject) override;

    int m_nOperation;
    int m_nCount;
    CObject* m_pElement;           // the one element (count 1, or the replaced one)
    std::vector<CObject*> m_block; // the elements when there are more than one
    int m_nIndex;
};

class CUndoableObListData : public CUndoIncrementalData {
public:
    enum { opAdded = 0, opRemoved = 1, opReplaced = 2 };

    CUndoableObListData(CUndoableObList* pList, int nOperation, CObList::CNode* pNode,
                        CObject* pValue = nullptr, CObList::CNode* pPrev = nullptr,
                        CObList::CNode* pNext = nullptr)
        : m_nOperation(nOperation), m_pValue(pValue), m_pNode(pNode), m_pPrev(pPrev),
          m_pNext(pNext), m_pList(pList) {}
    // A record deleted while its node stands removed gives the node back to the list.
    ~CUndoableObListData() override;
    void Apply(CUndoObj* pObject) override;

    int m_nOperation;
    CObject* m_pValue;
    CObList::CNode* m_pNode;
    CObList::CNode* m_pPrev;
    CObList::CNode* m_pNext;
    CUndoableObList* m_pList;
};

// Typed views of the undoable collections; their serialization is the base collection's.
template <class BASE_CLASS, class TYPE> class CUndoableTypedPtrArray : public BASE_CLASS {
public:
    using BASE_CLASS::BASE_CLASS;

    // A file's element of another class is refused as it is read.
    const CRuntimeClass* GetElementClass() const override {
        return RUNTIME_CLASS(std::remove_pointer_t<TYPE>);
    }

    TYPE GetAt(int nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    TYPE operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(CUndoManager* pManager, int nIndex, TYPE ptr) {
        BASE_CLASS::SetAt(pManager, nIndex, ptr);
    }
    int Add(CUndoManager* pManager, TYPE ptr) { return BASE_CLASS::Add(pManager, ptr); }
    void InsertAt(CUndoManager* pManager, int nIndex, TYPE ptr, int nCount = 1) {
        BASE_CLASS::InsertAt(pManager, nIndex, ptr, nCount);
    }
};

template <class BASE_CLASS, class TYPE> class CUndoableTypedPtrList : public BASE_CLASS {
public:
    using BASE_CLASS::BASE_CLASS;

    // A file's element of another class is refused as it is read.
    const CRuntimeClass* GetElementClass() const override {
        return RUNTIME_CLASS(std::remove_pointer_t<TYPE>);
    }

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
    void SetAt(CUndoManager* pManager, POSITION position, TYPE ptr) {
        BASE_CLASS::SetAt(pManager, position, ptr);
    }
    POSITION AddHead(CUndoManager* pManager, TYPE ptr) {
        return BASE_CLASS::AddHead(pManager, ptr);
    }
    POSITION AddTail(CUndoManager* pManager, TYPE ptr) {
        return BASE_CLASS::AddTail(pManager, ptr);
    }
    POSITION InsertBefore(CUndoManager* pManager, POSITION position, TYPE ptr) {
        return BASE_CLASS::InsertBefore(pManager, position, ptr);
    }
    POSITION InsertAfter(CUndoManager* pManager, POSITION position, TYPE ptr) {
        return BASE_CLASS::InsertAfter(pManager, position, ptr);
    }
    TYPE RemoveHead(CUndoManager* pManager) {
        return static_cast<TYPE>(BASE_CLASS::RemoveHead(pManager));
    }
    TYPE RemoveTail(CUndoManager* pManager) {
        return static_cast<TYPE>(BASE_CLASS::RemoveTail(pManager));
    }
};
