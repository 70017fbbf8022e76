/*
 * Keeps the undo history as a doubly linked list of transactions and applies them one at a time.
 * Begin appends at the newest end; EndTransaction merges a nested transaction into its parent,
 * drops an outermost one that recorded nothing of use, or leaves it as a step. m_pRedo is the
 * border between done and undone steps: Undo moves it towards the oldest, Redo towards the newest.
 * DeleteTransaction repairs only the list links and m_pRedo, so its callers must keep m_nDepth,
 * m_pOpen and m_nTopLevelCount in step with the list.
 */
#include "Undo/src/Undotrns.h"

#include "Undo/src/UndoInit.h"
#include "Undo/src/Undoatom.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Both hooks are shared by all managers of the process. Callers load the pointer once into a local
// and test that copy, so a hook replaced by another thread between test and call cannot turn into
// a null call.
std::atomic<CUndoManager::BeforeTransactionFn> g_pfnBeforeTransaction{nullptr};
std::atomic<CUndoManager::BeforeFreeingFn> g_pfnBeforeFreeing{nullptr};

thread_local bool t_bThreadUnrecorded = false;

// Transactions are numbered for the stamps of objects made in stamp-only mode.
std::uint64_t g_nLastTransactionStamp = 0;

// Walks a transaction's atoms with its visit cursor, so that atoms leaving the list during
// the walk (objects freed on the way take their atoms with them) are skipped safely.
class AtomWalk {
public:
    AtomWalk(CUndoAtom*& rVisit, bool& rBackward, CUndoAtom* pStart, bool bBackward)
        : m_rVisit(rVisit), m_rBackward(rBackward), m_pSavedVisit(rVisit),
          m_bSavedBackward(rBackward) {
        // The saved copies were taken in the initializer list, before this overwrites the cursor.
        // The destructor puts them back, so a walk started inside another walk of the same
        // transaction lets the outer one go on from its own place.
        m_rVisit = pStart;
        m_rBackward = bBackward;
    }
    AtomWalk(const AtomWalk&) = delete;
    AtomWalk& operator=(const AtomWalk&) = delete;
    ~AtomWalk() {
        m_rVisit = m_pSavedVisit;
        m_rBackward = m_bSavedBackward;
    }
    CUndoAtom* Next() {
        CUndoAtom* pAtom = m_rVisit;
        if (pAtom != nullptr) {
            // The cursor moves on before the caller sees the atom, so the caller may destroy the
            // atom it was given. If the caller destroys the following atom instead, UnlinkAtom
            // moves the cursor past it.
            m_rVisit = m_rBackward ? pAtom->GetPrevious() : pAtom->GetNext();
        }
        return pAtom;
    }

private:
    CUndoAtom*& m_rVisit;
    bool& m_rBackward;
    CUndoAtom* m_pSavedVisit;
    bool m_bSavedBackward;
};

} // namespace

// ---------------------------------------------------------------------------------------
// CUndoTransaction

CUndoTransaction::CUndoTransaction(CUndoManager* pManager, const char* pszName, UINT nNameId,
                                   int nKindId)
    : m_nNameId(nNameId), m_pManager(pManager), m_nKindId(nKindId) {
    if (pszName != nullptr) {
        m_name.emplace(pszName);
    }
    // The increment comes first, so the first transaction gets 1 and 0 is not handed out as a
    // stamp.
    m_stamps.push_back(++g_nLastTransactionStamp);
}

CUndoTransaction::~CUndoTransaction() {
    // The loop relies on Destroy taking the atom off this list, which moves m_pFirstAtom to the
    // next one.
    while (m_pFirstAtom != nullptr) {
        CUndoAtom::Destroy(m_pFirstAtom, true);
    }
}

// Puts the atom in front, which keeps the list newest first. The atom must not be in a list
// already, since its old links are overwritten without repairing its neighbours.
void CUndoTransaction::LinkAtomAtHead(CUndoAtom* pAtom) {
    pAtom->m_pTransaction = this;
    pAtom->m_pPrev = nullptr;
    pAtom->m_pNext = m_pFirstAtom;
    if (m_pFirstAtom != nullptr) {
        m_pFirstAtom->m_pPrev = pAtom;
    }
    m_pFirstAtom = pAtom;
}

void CUndoTransaction::UnlinkAtom(CUndoAtom* pAtom) {
    // This must come before the links are cleared below: a walk about to visit this atom is sent
    // to the neighbour that follows in the walk's own direction.
    if (m_pVisit == pAtom) {
        m_pVisit = m_bVisitBackward ? pAtom->m_pPrev : pAtom->m_pNext;
    }
    if (pAtom->m_pPrev != nullptr) {
        pAtom->m_pPrev->m_pNext = pAtom->m_pNext;
    } else {
        m_pFirstAtom = pAtom->m_pNext;
    }
    if (pAtom->m_pNext != nullptr) {
        pAtom->m_pNext->m_pPrev = pAtom->m_pPrev;
    }
    pAtom->m_pNext = pAtom->m_pPrev = nullptr;
    pAtom->m_pTransaction = nullptr;
}

bool CUndoTransaction::HasStamp(std::uint64_t nStamp) const {
    return std::find(m_stamps.begin(), m_stamps.end(), nStamp) != m_stamps.end();
}

int CUndoTransaction::GetDescription(char* pszBuffer, int nSize) const {
    std::string loaded;
    const std::string* pName = nullptr;
    if (m_name) {
        // A name text wins over the name id, and the string is loaded on each call rather than
        // kept. A load that yields no characters counts as having no name.
        pName = &*m_name;
    } else if (m_nNameId != 0 && UndoLoadString(m_nNameId, loaded) > 0) {
        pName = &loaded;
    }
    if (pName == nullptr) {
        if (pszBuffer != nullptr && nSize >= 1) {
            pszBuffer[0] = '\0';
        }
        return 0;
    }
    const int nLength = static_cast<int>(pName->size());
    if (pszBuffer == nullptr) {
        return nLength;
    }
    // Without this test a size of 0 would reach the truncating copy, where nSize - 1 becomes a
    // huge unsigned count.
    if (nSize <= 0) {
        return 0;
    }
    // For a name of 4 characters, nSize 5 copies all 4 and the zero and answers 4, while nSize 4
    // writes 3 characters and a zero and also answers 4. The text is whole only when the answer is
    // less than nSize.
    if (nLength < nSize) {
        std::memcpy(pszBuffer, pName->c_str(), static_cast<size_t>(nLength) + 1);
        return nLength;
    }
    std::memcpy(pszBuffer, pName->data(), static_cast<size_t>(nSize) - 1);
    pszBuffer[nSize - 1] = '\0';
    return nSize;
}

void CUndoTransaction::SetName(const char* pszName) {
    if (pszName == nullptr) {
        m_name.reset();
    } else {
        m_name.emplace(pszName);
    }
}

void CUndoTransaction::Apply(BOOL bUndo) {
    // Reverse the list, then visit the atoms in their former order: from the former head,
    // which is now the last atom, backwards. Undo so visits the newest atom first, and the
    // redo that follows the oldest first.
    CUndoAtom* pFormerHead = m_pFirstAtom;
    CUndoAtom* pNewHead = nullptr;
    // Swaps the two links of each atom. A list A, B, C with A newest becomes C, B, A, and the walk
    // from A along m_pPrev visits A, B, C. The next Apply starts from head C and visits C, B, A.
    // The next atom is read first because its link is overwritten.
    for (CUndoAtom* pAtom = m_pFirstAtom; pAtom != nullptr;) {
        CUndoAtom* pNext = pAtom->m_pNext;
        pAtom->m_pNext = pAtom->m_pPrev;
        pAtom->m_pPrev = pNext;
        pNewHead = pAtom;
        pAtom = pNext;
    }
    m_pFirstAtom = pNewHead;

    AtomWalk walk(m_pVisit, m_bVisitBackward, pFormerHead, true);
    while (CUndoAtom* pAtom = walk.Next()) {
        CUndoObj* pObject = pAtom->m_pObject;
        if (pObject == nullptr) {
            continue;
        }
        // The new kind follows from the present kind alone, not from bUndo, so calls must
        // alternate between undo and redo. A deletion marked kindDeletedAgain goes to
        // kindDeletionUndone like a plain one, and comes back as kindDeleted on the redo. A saved
        // atom keeps its kind, and ApplyUndoData is called for it in both directions.
        switch (pAtom->m_nKind) {
        case CUndoAtom::kindCreated:
            pAtom->m_nKind = CUndoAtom::kindCreationUndone;
            break;
        case CUndoAtom::kindDeleted:
            pAtom->m_nKind = CUndoAtom::kindDeletionUndone;
            break;
        case CUndoAtom::kindSaved:
            pObject->ApplyUndoData(pAtom);
            break;
        case CUndoAtom::kindCreationUndone:
            pAtom->m_nKind = CUndoAtom::kindCreated;
            break;
        case CUndoAtom::kindDeletionUndone:
            pAtom->m_nKind = CUndoAtom::kindDeleted;
            break;
        case CUndoAtom::kindDeletedAgain:
            pAtom->m_nKind = CUndoAtom::kindDeletionUndone;
            break;
        default:
            break;
        }
        // After an undo the object's current record is the one from before this transaction; after
        // a redo it is this atom again. Both this and the kind are set before OnUndoKindChanged,
        // so the object sees its new state there.
        pObject->m_pUndoAtom = bUndo ? pAtom->m_pOlderAtom : pAtom;
        pObject->OnUndoKindChanged(pAtom->m_nKind);
    }
    m_bUndone = !m_bUndone;
}

// ---------------------------------------------------------------------------------------
// CUndoManager

CUndoManager::CUndoManager(BOOL bEnabled) : m_bEnabled(bEnabled ? TRUE : FALSE) {}

CUndoManager::~CUndoManager() {
    DeleteAll();
    // The current-manager pointer must not outlive the manager it points to.
    if (GetCurrentUndoManager() == this) {
        SetCurrentUndoManager(nullptr);
    }
}

void CUndoManager::SetBeforeTransaction(BeforeTransactionFn fn) {
    g_pfnBeforeTransaction.store(fn);
}

void CUndoManager::SetBeforeFreeing(BeforeFreeingFn fn) {
    g_pfnBeforeFreeing.store(fn);
}

void CUndoManager::SetThreadUnrecorded() {
    t_bThreadUnrecorded = true;
}

bool CUndoManager::IsThreadUnrecorded() {
    return t_bThreadUnrecorded;
}

void CUndoManager::BeforeFreeing() {
    if (const BeforeFreeingFn fn = g_pfnBeforeFreeing.load()) {
        fn(this);
    }
}

CUndoTransaction* CUndoManager::Begin(const char* pszName, UINT nNameId, int nKindId) {
    // The hook runs before the new transaction exists, so what it changes is not recorded in that
    // transaction. It also runs when the manager is disabled, because the enabled test comes after
    // it.
    if (m_nDepth == 0) {
        if (const BeforeTransactionFn fn = g_pfnBeforeTransaction.load()) {
            fn(this);
        }
    }
    if (!m_bEnabled) {
        return nullptr;
    }
    auto* pTransaction = new CUndoTransaction(this, pszName, nNameId, nKindId);
    pTransaction->m_pOlder = m_pNewest;
    if (m_pNewest != nullptr) {
        m_pNewest->m_pNewer = pTransaction;
    } else {
        m_pOldest = pTransaction;
    }
    m_pNewest = pTransaction;
    ++m_nDepth;
    // A nested transaction leaves m_pOpen on the outermost one and is not counted. The listener is
    // saved only after the transaction is linked and open, so that its state is recorded there.
    if (m_nDepth == 1) {
        m_pOpen = pTransaction;
        ++m_nTopLevelCount;
        if (m_pListener != nullptr) {
            m_pListener->SaveUndoState(this);
        }
    }
    return pTransaction;
}

CUndoTransaction* CUndoManager::BeginTransaction(const char* pszName, int nKindId) {
    return Begin(pszName, 0, nKindId);
}

CUndoTransaction* CUndoManager::BeginTransactionById(UINT nNameId, int nKindId) {
    return Begin(nullptr, nNameId, nKindId);
}

// Takes the transaction out of the list and frees it with its atoms. It works for done, undone,
// open and nested transactions alike.
void CUndoManager::DeleteTransaction(CUndoTransaction* pTransaction) {
    if (pTransaction->m_pOlder != nullptr) {
        pTransaction->m_pOlder->m_pNewer = pTransaction->m_pNewer;
    } else {
        m_pOldest = pTransaction->m_pNewer;
    }
    if (pTransaction->m_pNewer != nullptr) {
        pTransaction->m_pNewer->m_pOlder = pTransaction->m_pOlder;
    } else {
        m_pNewest = pTransaction->m_pOlder;
    }
    // The next newer transaction becomes the redo step. That can be one that was never undone, so
    // callers that delete a whole run of undone steps set m_pRedo to null themselves.
    if (m_pRedo == pTransaction) {
        m_pRedo = pTransaction->m_pNewer;
    }
    delete pTransaction;
}

// Needs at least two open transactions, since the parent is taken as the one just older than the
// newest.
void CUndoManager::MergeNewestIntoOlder() {
    CUndoTransaction* pChild = m_pNewest;
    CUndoTransaction* pParent = pChild->m_pOlder;

    // 1. Objects that have atoms in both: the parent's atom already holds the older state.
    {
        AtomWalk walk(pParent->m_pVisit, pParent->m_bVisitBackward, pParent->m_pFirstAtom, false);
        while (CUndoAtom* pAtom = walk.Next()) {
            CUndoObj* pObject = pAtom->m_pObject;
            CUndoAtom* pChildAtom = pObject != nullptr ? pObject->GetUndoAtom() : nullptr;
            if (pChildAtom == nullptr || pChildAtom->m_pTransaction != pChild) {
                continue;
            }
            switch (pChildAtom->m_nKind) {
            case CUndoAtom::kindSaved:
                // Incremental data recorded in the child is handed to the parent's atom, and the
                // child's pointer is cleared so that destroying its atom does not take the data
                // along. In the other cases the child's saved state is dropped, as undo has to go
                // back to the parent's older record.
                if (pAtom->m_nKind == CUndoAtom::kindSaved && pObject->IsIncremental()) {
                    CUndoData* pChain = pChildAtom->m_pData;
                    pChildAtom->m_pData = nullptr;
                    pChildAtom->m_bHasSnapshot = false;
                    pAtom->AddData(pChain);
                }
                CUndoAtom::Destroy(pChildAtom, false); // the object's atom is pAtom again
                break;
            case CUndoAtom::kindDeleted:
            case CUndoAtom::kindCreationUndone:
            case CUndoAtom::kindDeletedAgain:
                CUndoAtom::Destroy(pChildAtom, false);
                pAtom->MarkDeleted(); // may free the object and pAtom (created in the parent)
                break;
            // Child atoms of other kinds stay in the child's list and move over in step 2.
            default:
                break;
            }
        }
    }

    // 2. The child's remaining atoms go in front of the parent's.
    if (pChild->m_pFirstAtom != nullptr) {
        // The child's atoms are newer, so the order stays newest first: child c2, c1 and parent
        // p2, p1 give c2, c1, p2, p1. Each atom must also be told its new transaction, because the
        // child is deleted below.
        CUndoAtom* pLast = pChild->m_pFirstAtom;
        for (CUndoAtom* pAtom = pChild->m_pFirstAtom; pAtom != nullptr; pAtom = pAtom->m_pNext) {
            pAtom->m_pTransaction = pParent;
            pLast = pAtom;
        }
        pLast->m_pNext = pParent->m_pFirstAtom;
        if (pParent->m_pFirstAtom != nullptr) {
            pParent->m_pFirstAtom->m_pPrev = pLast;
        }
        pParent->m_pFirstAtom = pChild->m_pFirstAtom;
        // Emptied so that the child's destructor does not destroy the atoms the parent now holds.
        pChild->m_pFirstAtom = nullptr;
    }
    // Objects made in stamp-only mode in the child count as made in the parent now; atoms of
    // objects that count as made in the parent record nothing that undo needs.
    pParent->m_stamps.insert(pParent->m_stamps.end(), pChild->m_stamps.begin(),
                             pChild->m_stamps.end());
    {
        AtomWalk walk(pParent->m_pVisit, pParent->m_bVisitBackward, pParent->m_pFirstAtom, false);
        while (CUndoAtom* pAtom = walk.Next()) {
            if (pAtom->m_pObject != nullptr && pAtom->m_pObject->IsStampedWith(pParent)) {
                CUndoAtom::Destroy(pAtom, true);
            }
        }
    }

    // 3. The name.
    if (!pParent->m_name && pParent->m_nNameId == 0) {
        pParent->m_name = pChild->m_name;
        pParent->m_nNameId = pChild->m_nNameId;
    }

    DeleteTransaction(pChild);
}

void CUndoManager::EndTransaction(BOOL bDropRedo, BOOL /*bKeepListenerOnly*/) {
    if (!m_bEnabled || m_nDepth == 0) {
        return;
    }
    if (m_nDepth >= 2) {
        // The merge deletes the child, which makes the parent the newest transaction again. The
        // top-level count stays, as nested transactions were not counted.
        MergeNewestIntoOlder();
        --m_nDepth;
        return;
    }
    CUndoTransaction* pTransaction = m_pNewest;
    const CUndoAtom* pFirst = pTransaction->m_pFirstAtom;
    const bool bEmpty = pFirst == nullptr;
    // True when the single atom in the list belongs to the listener; a second atom of any object
    // makes the transaction a real step.
    const bool bListenerOnly = !bEmpty && m_pListener != nullptr && pFirst->m_pNext == nullptr &&
                               pFirst->m_pObject == m_pListener;
    m_pOpen = nullptr;
    m_nDepth = 0;
    if (bEmpty || bListenerOnly) {
        DeleteTransaction(pTransaction);
        --m_nTopLevelCount;
        return;
    }
    if (bDropRedo) {
        DeleteUndoneTransactions();
    }
}

void CUndoManager::DeleteUndoneTransactions() {
    // The second test covers a history with nothing newer than the undone steps, where the newest
    // transaction is itself undone and must not be skipped as the new one.
    if (m_pRedo == nullptr || m_pRedo == m_pNewest) {
        return;
    }
    BeforeFreeing();
    CUndoTransaction* pLastToDelete = m_pRedo;
    // Cleared before the deletions, or deleting the last undone step would move m_pRedo to the
    // newest transaction, which is done. Example: with A, B, C and both B and C undone, ending a
    // new D deletes C, then B, and leaves A and D with a count of 2.
    m_pRedo = nullptr;
    for (CUndoTransaction* pUndone = m_pNewest->m_pOlder; pUndone != nullptr;) {
        CUndoTransaction* pOlder = pUndone->m_pOlder;
        const bool bLast = pUndone == pLastToDelete;
        DeleteTransaction(pUndone);
        --m_nTopLevelCount;
        if (bLast) {
            break;
        }
        pUndone = pOlder;
    }
}

BOOL CUndoManager::OpenTransactionMadeOrDeletedObjects() const {
    if (!m_bEnabled || m_nDepth != 1 || m_pOpen == nullptr) {
        return FALSE;
    }
    for (const CUndoAtom* pAtom = m_pOpen->m_pFirstAtom; pAtom != nullptr; pAtom = pAtom->m_pNext) {
        // One atom that is neither a saved state nor kindNone is enough, whether its object was
        // made or deleted.
        if (pAtom->m_nKind != CUndoAtom::kindSaved && pAtom->m_nKind != CUndoAtom::kindNone) {
            return TRUE;
        }
    }
    return FALSE;
}

CUndoManager::NoStep CUndoManager::EndTransactionAsNoStep() {
    if (!m_bEnabled || m_nDepth != 1 || m_pOpen == nullptr || m_pOpen != m_pNewest) {
        return NoStep::kNotOpen;
    }
    CUndoTransaction* pTransaction = m_pOpen;
    // Decided while the transaction is still open: UndoAndDiscardLastTransaction needs a depth
    // above 0 and adjusts the depth, m_pOpen and the count itself. Adjusting them before this
    // branch would count the transaction off twice.
    if (OpenTransactionMadeOrDeletedObjects()) {
        // Freeing what it deleted would pull objects away from whoever still holds them;
        // undone, it gives them back and takes only what it made.
        UndoAndDiscardLastTransaction();
        return NoStep::kRolledBack;
    }
    m_pOpen = nullptr;
    m_nDepth = 0;
    --m_nTopLevelCount;
    // Each object's newest record becomes the one of the step before again.
    DeleteTransaction(pTransaction);
    return NoStep::kDropped;
}

BOOL CUndoManager::ReopenLastTransaction() {
    if (!m_bEnabled || m_nDepth > 0 || m_pNewest == nullptr || m_pNewest->m_bUndone) {
        return FALSE;
    }
    // The transaction is already in the list and counted, so only the open state is restored.
    // Neither the hook nor the listener's save runs again.
    m_nDepth = 1;
    m_pOpen = m_pNewest;
    SetCurrentUndoManager(this);
    return TRUE;
}

CUndoTransaction* CUndoManager::GetLastTransaction() const {
    if (!m_bEnabled) {
        return nullptr;
    }
    // Starts from m_pOpen, not m_pNewest, because nested transactions may be newer than the
    // outermost open one.
    CUndoTransaction* pLast = m_pOpen != nullptr ? m_pOpen->m_pOlder : m_pNewest;
    if (pLast == nullptr || pLast->m_bUndone) {
        return nullptr;
    }
    return pLast;
}

BOOL CUndoManager::Undo() {
    if (!m_bEnabled || m_nDepth > 0) {
        return FALSE;
    }
    // With A, B, C all done, the first Undo takes C and the second takes B, the one older than
    // m_pRedo. Once m_pRedo is A there is nothing older, and the answer is FALSE.
    CUndoTransaction* pTransaction = m_pRedo != nullptr ? m_pRedo->m_pOlder : m_pNewest;
    if (pTransaction == nullptr) {
        return FALSE;
    }
    m_pRedo = pTransaction;
    pTransaction->Apply(TRUE);
    return TRUE;
}

BOOL CUndoManager::Redo() {
    if (!m_bEnabled || m_nDepth > 0 || m_pRedo == nullptr) {
        return FALSE;
    }
    CUndoTransaction* pTransaction = m_pRedo;
    pTransaction->Apply(FALSE);
    // Moved on only after Apply, so m_pRedo names the transaction being applied during Redo just
    // as it does during Undo. It becomes null once the newest step is done again.
    m_pRedo = pTransaction->m_pNewer;
    return TRUE;
}

BOOL CUndoManager::UndoAndDiscardLastTransaction() {
    if (!m_bEnabled || m_nDepth == 0) {
        return FALSE;
    }
    CUndoTransaction* pTransaction = m_pNewest;
    // Apply must come before the deletion, because it turns kindCreated into kindCreationUndone
    // and kindDeleted into kindDeletionUndone. The atoms are then destroyed in that undone state,
    // so the objects the transaction had deleted are kept.
    pTransaction->Apply(TRUE);
    DeleteTransaction(pTransaction);
    --m_nDepth;
    // With nested transactions only the innermost one goes, and the outermost stays open and
    // counted.
    if (m_nDepth == 0) {
        m_pOpen = nullptr;
        --m_nTopLevelCount;
    }
    return TRUE;
}

void CUndoManager::Clear() {
    // From the oldest: the done transactions, then the undone ones; an open transaction and
    // those nested in it stay.
    if (m_pOldest != nullptr && m_pOldest != m_pOpen) {
        BeforeFreeing();
    }
    while (m_pOldest != nullptr && m_pOldest != m_pOpen) {
        DeleteTransaction(m_pOldest);
    }
    // Deleting the undone steps may have moved m_pRedo on to the open transaction, which is no
    // redo step, so it is reset after the loop.
    m_pRedo = nullptr;
    m_nTopLevelCount = m_pOpen != nullptr ? 1 : 0;
}

void CUndoManager::DeleteAll() {
    Clear();
    // What Clear leaves is the open transaction and those nested in it; they go newest first, so
    // each nested one goes before the one around it.
    while (m_pNewest != nullptr) {
        DeleteTransaction(m_pNewest);
    }
    m_pOpen = nullptr;
    m_nDepth = 0;
    m_nTopLevelCount = 0;
}

int CUndoManager::GetUndoDescription(char* pszBuffer, int nSize) const {
    if (!m_bEnabled) {
        return -1;
    }
    // Picks the same transaction as Undo. An answer of -1 means there is no step, while 0 means a
    // step without a name.
    const CUndoTransaction* pTransaction = m_pRedo != nullptr ? m_pRedo->m_pOlder : m_pNewest;
    return pTransaction != nullptr ? pTransaction->GetDescription(pszBuffer, nSize) : -1;
}

int CUndoManager::GetRedoDescription(char* pszBuffer, int nSize) const {
    if (!m_bEnabled || m_pRedo == nullptr) {
        return -1;
    }
    return m_pRedo->GetDescription(pszBuffer, nSize);
}
