/*
 * Hangs undo records on atoms, one atom for an object's part in a transaction, and plays them back
 * both ways. SaveUndoState, RecordIncrementalData and UndoableDelete find or make the object's
 * atom in the newest transaction and store a record or a new kind there. An object reaches its
 * atoms by two routes: m_pUndoAtom with the older links gives the current history, and the ring
 * gives each atom that still refers to it. The collections change themselves through their plain
 * base class and hand over a record that turns into its own inverse when applied.
 */
#include "Undo/src/Undoatom.h"

#include "Undo/src/UndoInit.h"
#include "Undo/src/Undotrns.h"

#include <utility>

namespace {

// Callers use GetNewestTransaction without a null test once this answers true, so it must stay
// false while no transaction is open.
bool IsRecording(const CUndoManager* pManager) {
    return pManager != nullptr && pManager->IsRecording();
}

bool IsIncrementalRecord(const CUndoData* pData) {
    return dynamic_cast<const CUndoIncrementalData*>(pData) != nullptr;
}

// In these kinds the atom, not the model, owns the object. CUndoObj::StandsDeleted tests the same
// three kinds and has to stay in step.
bool StandsDeleted(int nKind) {
    return nKind == CUndoAtom::kindDeleted || nKind == CUndoAtom::kindCreationUndone ||
           nKind == CUndoAtom::kindDeletedAgain;
}

// Frees an object that the undo library owns. Exceptions on the way are dropped: the atom
// that held the object is gone whatever happens.
void FreeObject(CUndoObj* pObject) noexcept {
    try {
        // Detaching only sets the mark in m_pUndoAtom. The ring stays intact, so the destructor
        // still finds and destroys the object's remaining atoms.
        pObject->DetachFromUndo();
        pObject->DeleteSelf();
    } catch (...) {
    }
}

// An undoable object of a failed load is detached, so its destructor frees nothing it
// holds: the load frees each of those objects itself.
void DetachForRelease(CObject* pObject) {
    if (auto* p = dynamic_cast<CUndoObj*>(pObject)) {
        p->DetachFromUndo();
    }
}

// The constant exists for its initializer: the comma expression installs the hook during static
// initialization and then yields true.
const bool s_bReleaseHookInstalled = (SetObjectReleaseHook(&DetachForRelease), true);

} // namespace

// ---------------------------------------------------------------------------------------
// Records

void CUndoData::DeleteChain(CUndoData* pHead) {
    while (pHead != nullptr) {
        CUndoData* pNext = pHead->m_pNextUndoData;
        // The link is cut before the delete because an incremental record's destructor deletes
        // everything behind it. Otherwise pNext would already be freed when the loop reaches it.
        pHead->m_pNextUndoData = nullptr;
        pHead->OnDiscard();
        delete pHead;
        pHead = pNext;
    }
}

CUndoIncrementalData::~CUndoIncrementalData() {
    CUndoData* pNext = GetNextData();
    SetNextData(nullptr);
    DeleteChain(pNext);
}

// ---------------------------------------------------------------------------------------
// CUndoAtom

CUndoAtom::CUndoAtom(CUndoObj* pObject, CUndoTransaction* pTransaction)
    : m_pObject(pObject), m_pTransaction(pTransaction) {}

// Keeps m_nNewerAtoms right on both sides: the atom pointed to so far loses one, the new one gains
// one. Set the older link only through here, since ReleaseObject relies on the count.
void CUndoAtom::SetOlderAtom(CUndoAtom* pOlder) {
    if (m_pOlderAtom != nullptr) {
        --m_pOlderAtom->m_nNewerAtoms;
    }
    m_pOlderAtom = pOlder;
    if (pOlder != nullptr) {
        ++pOlder->m_nNewerAtoms;
    }
}

void CUndoAtom::ReleaseObject() {
    CUndoObj* pObject = m_pObject;
    if (pObject == nullptr) {
        return;
    }
    // Newer atoms of the object come before this one in its ring.
    for (CUndoAtom* pNewer = m_pRingNewer; pNewer != nullptr && m_nNewerAtoms > 0;
         pNewer = pNewer->m_pRingNewer) {
        // Relinking lowers m_nNewerAtoms, so the walk ends as soon as the last atom that points
        // here has been found. If C's older atom is B and B's is A, releasing B leaves C pointing
        // to A.
        if (pNewer->m_pOlderAtom == this) {
            pNewer->SetOlderAtom(m_pOlderAtom);
        }
    }
    // A detached object holds the mark here, which equals no atom, so it stays detached.
    if (pObject->m_pUndoAtom == this) {
        pObject->m_pUndoAtom = m_pOlderAtom;
    }
    // Comes after the two steps above, which still need m_pOlderAtom to pass it on.
    SetOlderAtom(nullptr);
    if (m_pRingNewer != nullptr) {
        m_pRingNewer->m_pRingOlder = m_pRingOlder;
    } else {
        pObject->m_pUndoAtomRing = m_pRingOlder;
    }
    if (m_pRingOlder != nullptr) {
        m_pRingOlder->m_pRingNewer = m_pRingNewer;
    }
    m_pRingNewer = m_pRingOlder = nullptr;
    m_pObject = nullptr;
}

void CUndoAtom::ReleaseData() {
    // The atom is emptied before its records are deleted, so code that runs during their deletion
    // finds no data in it.
    CUndoData* pData = m_pData;
    m_pData = nullptr;
    m_bHasSnapshot = false;
    CUndoData::DeleteChain(pData);
}

void CUndoAtom::Destroy(CUndoAtom* pAtom, bool bFreeObject) {
    // Object and kind are read first: ReleaseObject clears the pointer and the atom itself is
    // deleted before they are used.
    CUndoObj* pObject = pAtom->m_pObject;
    const int nKind = pAtom->m_nKind;
    pAtom->ReleaseData();
    pAtom->ReleaseObject();
    if (pAtom->m_pTransaction != nullptr) {
        pAtom->m_pTransaction->UnlinkAtom(pAtom);
    }
    delete pAtom;
    // The object goes last, when this atom has left its ring. Its destructor destroys the atoms in
    // the ring and would otherwise delete this one a second time.
    if (bFreeObject && pObject != nullptr && StandsDeleted(nKind)) {
        FreeObject(pObject);
    }
}

bool CUndoAtom::HoldsSavedState() const {
    if (m_nKind != kindSaved) {
        return false;
    }
    // An incremental object's chain may hold nothing but single changes, which do not save its
    // whole state, so only the snapshot flag counts there. For other objects, and for an atom
    // without an object, having data is enough.
    return m_pObject != nullptr && m_pObject->IsIncremental() ? m_bHasSnapshot : m_pData != nullptr;
}

void CUndoAtom::AddData(CUndoData* pData) {
    if (pData == nullptr) {
        return;
    }
    bool bSnapshot = false;
    // One record that is not incremental makes the whole chain count as holding a snapshot.
    for (const CUndoData* p = pData; p != nullptr && !bSnapshot; p = p->GetNextData()) {
        bSnapshot = !IsIncrementalRecord(p);
    }
    if (m_nKind != kindSaved) {
        ReleaseData();
        m_nKind = kindSaved;
        m_pData = pData;
        m_bHasSnapshot = bSnapshot;
    } else if (m_pObject != nullptr && m_pObject->IsIncremental()) {
        m_pData = m_pObject->AppendUndoData(m_pData, pData);
        // The flag stays set once a snapshot is in the chain, because later records are put in
        // front and remove nothing.
        m_bHasSnapshot = m_bHasSnapshot || bSnapshot;
    } else {
        ReleaseData();
        m_pData = pData;
        m_bHasSnapshot = bSnapshot;
    }
}

// Unlike ApplyUndoData this runs one way: the chain keeps its order and no snapshot of the present
// state is taken. That suffices for MarkDeleted, which releases the data right afterwards.
void CUndoAtom::ApplyBack() {
    CUndoObj* pObject = m_pObject;
    if (pObject == nullptr) {
        return;
    }
    // The chain runs from the newest change back, so the oldest state is restored last.
    for (CUndoData* p = m_pData; p != nullptr; p = p->GetNextData()) {
        if (auto* pIncremental = dynamic_cast<CUndoIncrementalData*>(p)) {
            pIncremental->Apply(pObject);
        } else if (auto* pSnapshot = dynamic_cast<CUndoSnapshot*>(p)) {
            pObject->ExchangeUndoData(FALSE, pSnapshot);
        }
    }
}

void CUndoAtom::MarkDeleted() {
    switch (m_nKind) {
    case kindNone:
    case kindCreationUndone:
        m_nKind = kindDeleted;
        break;
    case kindCreated: {
        // Made and deleted in one transaction: nothing is left to undo.
        CUndoObj* pObject = m_pObject;
        // Destroy deletes this atom, so no member may be touched from here on; the object pointer
        // was copied for that reason. Kind 1 does not stand deleted, so Destroy would leave the
        // object alone and it is freed separately below.
        Destroy(this, false);
        if (pObject != nullptr) {
            FreeObject(pObject);
        }
        break;
    }
    case kindSaved:
        // The object returns to its state from before the transaction and its records go. Undoing
        // the deletion then needs no data, only a change of kind.
        ApplyBack();
        ReleaseData();
        m_nKind = kindDeleted;
        break;
    case kindDeletionUndone:
        m_nKind = kindDeletedAgain;
        break;
    // Kinds 2 and 6 already stand deleted, so a second deletion changes nothing.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// CUndoObj

CUndoObj::CUndoObj() : CUndoObj(GetCurrentUndoManager(), FALSE) {}

CUndoObj::CUndoObj(CUndoManager* pManager, BOOL bOnlyStamp) {
    if (!IsRecording(pManager)) {
        return;
    }
    CUndoTransaction* pNewest = pManager->GetNewestTransaction();
    if (bOnlyStamp) {
        // Stamp-only mode makes no atom. SaveUndoState and RecordIncrementalData later see the
        // stamp and record nothing while that transaction is the newest.
        m_nUndoStamp = pNewest->GetStamp();
    } else {
        GetAtomFor(pNewest)->m_nKind = CUndoAtom::kindCreated;
    }
}

CUndoObj::CUndoObj(const CUndoObj& other) : CUndoSnapshot(other) {}

CUndoObj::~CUndoObj() {
    ReleaseUndoAtoms();
}

void CUndoObj::ReleaseUndoAtoms() noexcept {
    // Destroy takes the atom out of the ring and moves m_pUndoAtomRing on, which ends the loop. It
    // is told not to free the object, because the caller is still using or destroying it.
    while (CUndoAtom* pAtom = m_pUndoAtomRing) {
        CUndoAtom::Destroy(pAtom, false);
    }
    // The detached mark survives, so IsDetachedFromUndo still answers true in destructor code that
    // runs later.
    if (m_pUndoAtom != DetachedMark()) {
        m_pUndoAtom = nullptr;
    }
}

CUndoAtom* CUndoObj::GetUndoAtom() const {
    // The mark is the address 1 and must never be followed, so code that wants the atom asks here
    // instead of reading m_pUndoAtom.
    return m_pUndoAtom == DetachedMark() ? nullptr : m_pUndoAtom;
}

bool CUndoObj::StandsDeleted() const {
    const CUndoAtom* pAtom = GetUndoAtom();
    if (pAtom == nullptr) {
        return false;
    }
    const int nKind = pAtom->GetKind();
    return nKind == CUndoAtom::kindDeleted || nKind == CUndoAtom::kindCreationUndone ||
           nKind == CUndoAtom::kindDeletedAgain;
}

void CUndoObj::DetachFromUndo() {
    m_pUndoAtom = DetachedMark();
}

bool CUndoObj::IsStampedWith(const CUndoTransaction* pTransaction) const {
    // Stamp 0 means that the object was never stamped.
    return m_nUndoStamp != 0 && pTransaction != nullptr && pTransaction->HasStamp(m_nUndoStamp);
}

CUndoAtom* CUndoObj::GetAtomFor(CUndoTransaction* pTransaction) {
    CUndoAtom* pCurrent = GetUndoAtom();
    // Only the current atom is compared, not the whole ring.
    if (pCurrent != nullptr && pCurrent->m_pTransaction == pTransaction) {
        return pCurrent;
    }
    auto* pAtom = new CUndoAtom(this, pTransaction);
    // The older link takes the current atom while the ring link takes the ring's head. The two
    // differ when the ring still holds atoms of undone transactions.
    pAtom->SetOlderAtom(pCurrent);
    pAtom->m_pRingOlder = m_pUndoAtomRing;
    if (m_pUndoAtomRing != nullptr) {
        m_pUndoAtomRing->m_pRingNewer = pAtom;
    }
    m_pUndoAtomRing = pAtom;
    pTransaction->LinkAtomAtHead(pAtom);
    m_pUndoAtom = pAtom;
    return pAtom;
}

void CUndoObj::OnUndoableDelete(CUndoManager*) {}

// Must be called before the fields change. The first call in a transaction takes the snapshot and
// later ones return early, so the record keeps the state from before the first change.
void CUndoObj::SaveUndoState(CUndoManager* pManager) {
    if (!IsRecording(pManager)) {
        return;
    }
    CUndoTransaction* pNewest = pManager->GetNewestTransaction();
    if (IsStampedWith(pNewest)) {
        return;
    }
    CUndoAtom* pCurrent = GetUndoAtom();
    if (pCurrent != nullptr && pCurrent->m_pTransaction == pNewest) {
        // Made here (nothing to save), already saved here, or deleted here (the deleted
        // object already holds its state from before the transaction).
        if (pCurrent->m_nKind != CUndoAtom::kindNone &&
            (pCurrent->m_nKind != CUndoAtom::kindSaved || pCurrent->HoldsSavedState())) {
            return;
        }
    }
    // The record is made before the atom, so a class without saved state leaves no empty atom in
    // the transaction.
    CUndoSnapshot* pRecord = CreateUndoSnapshot();
    if (pRecord == nullptr) {
        return; // the class keeps no state for undo
    }
    ExchangeUndoData(TRUE, pRecord);
    GetAtomFor(pNewest)->AddData(pRecord);
}

CUndoObj* CUndoObj::CreateUndoCopy() {
    return nullptr;
}

void CUndoObj::CopyUndoStateFrom(CUndoObj*) {}

CUndoSnapshot* CUndoObj::CreateUndoSnapshot() {
    CUndoObj* pCopy = CreateUndoCopy();
    if (pCopy != nullptr) {
        // The copy is a record, not part of the model: a creation it may have recorded
        // through the current manager is dropped.
        pCopy->ReleaseUndoAtoms();
        pCopy->m_nUndoStamp = 0;
        // ReleaseUndoAtoms leaves a null pointer, so the mark is set after it. Being detached
        // keeps the copy's destructor from deleting undoable objects that the model owns.
        pCopy->DetachFromUndo();
    }
    return pCopy;
}

void CUndoObj::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    // Works only for records that are objects of the class. Another kind of snapshot fails the
    // cast and is ignored, so a class using one has to override this method.
    auto* pCopy = dynamic_cast<CUndoObj*>(pData);
    if (pCopy == nullptr) {
        return;
    }
    if (bSave) {
        pCopy->CopyUndoStateFrom(this);
    } else {
        CopyUndoStateFrom(pCopy);
    }
}

CUndoData* CUndoObj::SwapSnapshot(CUndoData* pOld) {
    CUndoSnapshot* pNow = CreateUndoSnapshot();
    if (pNow != nullptr) {
        // The present state is saved before the old one is restored over it. With a field at 5 and
        // 3 in the old record, the object ends with 3 and the new record with 5, ready for the
        // opposite step.
        ExchangeUndoData(TRUE, pNow);
    }
    if (auto* pSaved = dynamic_cast<CUndoSnapshot*>(pOld)) {
        ExchangeUndoData(FALSE, pSaved);
    }
    if (pNow == nullptr) {
        // Without a new record the old one stays in use, so the caller still gets a valid record
        // to link.
        return pOld;
    }
    pOld->SetNextData(nullptr);
    CUndoData::DeleteChain(pOld);
    return pNow;
}

void CUndoObj::ApplyUndoData(CUndoAtom* pAtom) {
    if (pAtom->m_pData == nullptr) {
        return;
    }
    if (!IsIncremental()) {
        // Only the head is applied. The rest of the chain is set aside because SwapSnapshot clears
        // the head's link and normally deletes it.
        CUndoData* pRest = pAtom->m_pData->GetNextData();
        pAtom->m_pData->SetNextData(nullptr);
        CUndoData* pNew = SwapSnapshot(pAtom->m_pData);
        pNew->SetNextData(pRest);
        pAtom->m_pData = pNew;
        return;
    }
    // Apply the chain in its order (newest change first) and reverse it, so that the next
    // application runs the other way.
    CUndoData* pReversed = nullptr;
    // Take an array [A] to which B and then C were added: the chain is insertion at 2, then at 1.
    // Undo removes index 2, then 1, and leaves the chain reversed, so redo puts B back at 1 before
    // C at 2.
    for (CUndoData* p = pAtom->m_pData; p != nullptr;) {
        CUndoData* pNext = p->GetNextData();
        p->SetNextData(nullptr);
        if (auto* pIncremental = dynamic_cast<CUndoIncrementalData*>(p)) {
            pIncremental->Apply(this);
        } else {
            p = SwapSnapshot(p);
        }
        p->SetNextData(pReversed);
        pReversed = p;
        p = pNext;
    }
    pAtom->m_pData = pReversed;
}

void CUndoObj::OnUndoKindChanged(int) {}

void CUndoObj::DeleteSelf() {
    delete this;
}

CUndoData* CUndoObj::AppendUndoData(CUndoData* pOlderChain, CUndoData* pNewData) {
    if (pNewData == nullptr) {
        return pOlderChain;
    }
    CUndoData* pEnd = pNewData;
    // The new data may itself be a chain, so the older one is tied to its last record. New 4, 3
    // before older 2, 1 gives 4, 3, 2, 1.
    while (pEnd->GetNextData() != nullptr) {
        pEnd = pEnd->GetNextData();
    }
    pEnd->SetNextData(pOlderChain);
    return pNewData;
}

void CUndoObj::RecordIncrementalData(CUndoManager* pManager, CUndoIncrementalData* pData) {
    if (pData == nullptr) {
        return;
    }
    if (!IsRecording(pManager)) {
        CUndoData::DeleteChain(pData);
        return;
    }
    CUndoTransaction* pNewest = pManager->GetNewestTransaction();
    if (IsStampedWith(pNewest)) {
        // Deleting a refused record matters beyond memory: a list's removal record gives its
        // detached node back to the list this way.
        CUndoData::DeleteChain(pData);
        return;
    }
    CUndoAtom* pAtom = GetAtomFor(pNewest);
    if (pAtom->m_nKind != CUndoAtom::kindNone && pAtom->m_nKind != CUndoAtom::kindSaved) {
        // Made here (undo removes the object anyway) or already deleted here.
        CUndoData::DeleteChain(pData);
        return;
    }
    pAtom->AddData(pData);
}

void CUndoObj::UndoableDelete(CUndoManager* pManager) {
    if (IsRecording(pManager)) {
        // Runs before MarkDeleted so that an emptied collection's removals land in its own atom.
        // MarkDeleted plays them back: an array of three elements is emptied, then gets all three
        // back and keeps them while it stands deleted.
        OnUndoableDelete(pManager);
        GetAtomFor(pManager->GetNewestTransaction())->MarkDeleted();
        return;
    }
    // No manager, a disabled one or no open transaction: the object goes at once.
    OnUndoableDelete(nullptr);
    // What the object owns was dealt with by OnUndoableDelete; the mark stops its destructor from
    // doing that again.
    DetachFromUndo();
    DeleteSelf();
}

// ---------------------------------------------------------------------------------------
// CUndoableObArray

IMPLEMENT_SERIAL(CUndoableObArray, CObArray, 513 | VERSIONABLE_SCHEMA)

CUndoableObArray::CUndoableObArray(CUndoManager* pManager, BOOL bOnlyStamp)
    : CUndoObj(pManager, bOnlyStamp) {}

CUndoableObArray::~CUndoableObArray() {
    // The base destructor repeats this call and finds the ring empty.
    ReleaseUndoAtoms();
}

void CUndoableObArray::SetAt(CUndoManager* pManager, int nIndex, CObject* newElement) {
    CObject* pOld = GetAt(nIndex);
    CObArray::SetAt(nIndex, newElement);
    if (IsRecording(pManager)) {
        RecordIncrementalData(
            pManager, new CUndoableObArrayData(CUndoableObArrayData::opReplaced, nIndex, 1, pOld));
    }
}

int CUndoableObArray::Add(CUndoManager* pManager, CObject* newElement) {
    const int nIndex = CObArray::Add(newElement);
    if (IsRecording(pManager)) {
        RecordIncrementalData(pManager, new CUndoableObArrayData(CUndoableObArrayData::opInserted,
                                                                 nIndex, 1, newElement));
    }
    return nIndex;
}

void CUndoableObArray::InsertAt(CUndoManager* pManager, int nIndex, CObject* newElement,
                                int nCount) {
    const int nOldSize = GetSize();
    CObArray::InsertAt(nIndex, newElement, nCount);
    // An index past the end also grew the array with nulls up to it: they go with undo too.
    const int nFirst = nIndex < nOldSize ? nIndex : nOldSize;
    // Inserting one element at index 5 of an array of 2 gives size 6, so the record covers 4
    // elements from index 2. The element passed to the record goes unused then, as Apply reads all
    // four back from the array.
    const int nAdded = GetSize() - nOldSize;
    if (nAdded > 0 && IsRecording(pManager)) {
        RecordIncrementalData(pManager, new CUndoableObArrayData(CUndoableObArrayData::opInserted,
                                                                 nFirst, nAdded, newElement));
    }
}

void CUndoableObArray::RemoveAt(CUndoManager* pManager, int nIndex, int nCount) {
    CheckRange(nIndex, nCount);
    if (nCount > 0 && IsRecording(pManager)) {
        auto* pData =
            new CUndoableObArrayData(CUndoableObArrayData::opRemoved, nIndex, nCount, nullptr);
        // The elements are read before the removal, while the array still has them. A single one
        // goes into m_pElement and leaves the block empty; Apply makes the same distinction by
        // count.
        if (nCount == 1) {
            pData->m_pElement = GetAt(nIndex);
        } else {
            pData->m_block.reserve(static_cast<size_t>(nCount));
            for (int i = 0; i < nCount; ++i) {
                pData->m_block.push_back(GetAt(nIndex + i));
            }
        }
        CObArray::RemoveAt(nIndex, nCount);
        RecordIncrementalData(pManager, pData);
        return;
    }
    CObArray::RemoveAt(nIndex, nCount);
}

void CUndoableObArray::RemoveAll(CUndoManager* pManager) {
    RemoveAt(pManager, 0, GetSize());
}

void CUndoableObArray::OnUndoableDelete(CUndoManager* pManager) {
    RemoveAll(pManager);
}

void CUndoableObArray::Serialize(CArchive& ar) {
    CObArray::Serialize(ar);
}

void CUndoableObArrayData::Apply(CUndoObj* pObject) {
    auto* pArray = dynamic_cast<CUndoableObArray*>(pObject);
    if (pArray == nullptr) {
        return;
    }
    switch (m_nOperation) {
    case opInserted:
        if (m_nCount == 1) {
            // The elements are taken from the array as it is now, since the reverse step has to
            // put exactly these back.
            m_pElement = pArray->GetAt(m_nIndex);
        } else {
            m_block.clear();
            for (int i = 0; i < m_nCount; ++i) {
                m_block.push_back(pArray->GetAt(m_nIndex + i));
            }
        }
        // The plain base operation is called on purpose: the recording one would add a new record
        // while this one is being applied.
        pArray->CObArray::RemoveAt(m_nIndex, m_nCount);
        m_nOperation = opRemoved;
        break;
    case opRemoved:
        if (m_nCount == 1) {
            pArray->InsertRun(m_nIndex, &m_pElement, 1);
        } else {
            pArray->InsertRun(m_nIndex, m_block.data(), m_nCount);
            // The array holds the elements again, so the block gives up its memory until the next
            // removal refills it.
            m_block.clear();
            m_block.shrink_to_fit();
        }
        m_nOperation = opInserted;
        break;
    case opReplaced:
        // A swap is its own inverse, so the operation code stays the same.
        std::swap(pArray->ElementAt(m_nIndex), m_pElement);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// CUndoableObList

IMPLEMENT_SERIAL(CUndoableObList, CObList, 513 | VERSIONABLE_SCHEMA)

CUndoableObList::CUndoableObList(CUndoManager* pManager, BOOL bOnlyStamp, int nBlockSize)
    : CObList(nBlockSize), CUndoObj(pManager, bOnlyStamp) {}

// The records of removed nodes give them back to this list's free store: they go while the
// list is whole.
CUndoableObList::~CUndoableObList() {
    ReleaseUndoAtoms();
}

void CUndoableObList::RecordAdded(CUndoManager* pManager, POSITION position) {
    if (IsRecording(pManager)) {
        RecordIncrementalData(pManager, new CUndoableObListData(this, CUndoableObListData::opAdded,
                                                                ToNode(position)));
    }
}

void CUndoableObList::SetAt(CUndoManager* pManager, POSITION position, CObject* newElement) {
    CNode* pNode = CheckPosition(position);
    CObject* pOld = pNode->data;
    pNode->data = newElement;
    if (IsRecording(pManager)) {
        RecordIncrementalData(
            pManager, new CUndoableObListData(this, CUndoableObListData::opReplaced, pNode, pOld));
    }
}

POSITION CUndoableObList::AddHead(CUndoManager* pManager, CObject* newElement) {
    POSITION position = CObList::AddHead(newElement);
    RecordAdded(pManager, position);
    return position;
}

POSITION CUndoableObList::AddTail(CUndoManager* pManager, CObject* newElement) {
    POSITION position = CObList::AddTail(newElement);
    RecordAdded(pManager, position);
    return position;
}

POSITION CUndoableObList::InsertBefore(CUndoManager* pManager, POSITION position,
                                       CObject* newElement) {
    POSITION newPosition = CObList::InsertBefore(position, newElement);
    RecordAdded(pManager, newPosition);
    return newPosition;
}

POSITION CUndoableObList::InsertAfter(CUndoManager* pManager, POSITION position,
                                      CObject* newElement) {
    POSITION newPosition = CObList::InsertAfter(position, newElement);
    RecordAdded(pManager, newPosition);
    return newPosition;
}

void CUndoableObList::RemoveAt(CUndoManager* pManager, POSITION position) {
    CNode* pNode = CheckPosition(position);
    if (!IsRecording(pManager)) {
        CObList::RemoveAt(position);
        return;
    }
    // The node stays allocated: its record holds it until it is deleted.
    auto* pData = new CUndoableObListData(this, CUndoableObListData::opRemoved, pNode, nullptr,
                                          pNode->pPrev, pNode->pNext);
    // The node must be off the list before the record is handed over. If the record is refused,
    // its destructor frees the node at once.
    DetachNode(pNode);
    RecordIncrementalData(pManager, pData);
}

CObject* CUndoableObList::RemoveHead(CUndoManager* pManager) {
    CObject* pOb = GetHead();
    RemoveAt(pManager, GetHeadPosition());
    return pOb;
}

CObject* CUndoableObList::RemoveTail(CUndoManager* pManager) {
    CObject* pOb = GetTail();
    RemoveAt(pManager, GetTailPosition());
    return pOb;
}

void CUndoableObList::RemoveAll(CUndoManager* pManager) {
    if (!IsRecording(pManager)) {
        CObList::RemoveAll();
        return;
    }
    // One removal record per node from the head to the tail.
    while (GetHeadPosition() != nullptr) {
        RemoveAt(pManager, GetHeadPosition());
    }
}

void CUndoableObList::OnUndoableDelete(CUndoManager* pManager) {
    RemoveAll(pManager);
}

void CUndoableObList::Serialize(CArchive& ar) {
    CObList::Serialize(ar);
}

CUndoableObListData::~CUndoableObListData() {
    // In the other states the node is linked in the list, which then frees it.
    if (m_nOperation == opRemoved && m_pList != nullptr && m_pNode != nullptr) {
        m_pList->FreeDetachedNode(m_pNode);
    }
}

void CUndoableObListData::Apply(CUndoObj*) {
    switch (m_nOperation) {
    case opAdded:
        // The neighbours are noted at the moment of detaching. They fit again only when the list
        // is back in this same state, which applying the chain in strict reverse order ensures.
        m_pPrev = m_pNode->pPrev;
        m_pNext = m_pNode->pNext;
        m_pList->DetachNode(m_pNode);
        m_nOperation = opRemoved;
        break;
    case opRemoved:
        m_pList->RelinkNode(m_pNode, m_pPrev, m_pNext);
        m_nOperation = opAdded;
        break;
    case opReplaced:
        std::swap(m_pNode->data, m_pValue);
        break;
    default:
        break;
    }
}
