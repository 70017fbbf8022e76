/*
 * Implements two containers of object pointers, an array over contiguous storage and a doubly
 * linked list, which both store themselves in an archive as a count followed by their objects.
 * Removing an element or destroying the list does not delete the objects pointed at. The list
 * takes its nodes from blocks through a free store, and a position is the address of a node. A
 * node can also be detached, then relinked or freed; the list counts such nodes apart and keeps
 * its blocks while one is outstanding.
 */
#include "platform/core/Collections.h"

#include "platform/core/Archive.h"

#include <stdexcept>

IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CObList, CObject, 0)

// ---------------------------------------------------------------------------------------
// CObArray

void CObArray::CheckIndex(int nIndex) const {
    // Valid indexes run from 0 to the size less one, so an empty array refuses every index.
    if (nIndex < 0 || nIndex >= GetSize()) {
        throw std::out_of_range("CObArray: index " + std::to_string(nIndex) +
                                " outside an array of " + std::to_string(GetSize()));
    }
}

void CObArray::CheckRange(int nIndex, int nCount) const {
    // The count is compared with the room left, since nIndex + nCount could overflow. With 5
    // elements, index 3 allows a count up to 2, and index 5 allows only 0.
    if (nIndex < 0 || nCount < 0 || nIndex > GetSize() || nCount > GetSize() - nIndex) {
        throw std::out_of_range("CObArray: range " + std::to_string(nIndex) + "+" +
                                std::to_string(nCount) + " outside an array of " +
                                std::to_string(GetSize()));
    }
}

CObject* CObArray::GetAt(int nIndex) const {
    CheckIndex(nIndex);
    return m_data[static_cast<size_t>(nIndex)];
}

void CObArray::SetAt(int nIndex, CObject* newElement) {
    CheckIndex(nIndex);
    m_data[static_cast<size_t>(nIndex)] = newElement;
}

// The reference points into the array's storage, so an insertion or removal can invalidate it.
CObject*& CObArray::ElementAt(int nIndex) {
    CheckIndex(nIndex);
    return m_data[static_cast<size_t>(nIndex)];
}

int CObArray::Add(CObject* newElement) {
    m_data.push_back(newElement);
    return GetSize() - 1;
}

void CObArray::InsertAt(int nIndex, CObject* newElement, int nCount) {
    if (nIndex < 0 || nCount < 0) {
        throw std::out_of_range("CObArray: negative index or count to insert");
    }
    // An index past the end first pads with nulls: inserting at 5 into 2 elements fills 2 to 4
    // with null. The padding happens even when nCount is 0.
    if (nIndex > GetSize()) {
        m_data.resize(static_cast<size_t>(nIndex), nullptr);
    }
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), newElement);
}

void CObArray::InsertRun(int nIndex, const CObject* const* elements, int nCount) {
    // Unlike InsertAt, a run cannot start past the end. The index is checked even when the count
    // is zero or negative, which then inserts nothing.
    CheckRange(nIndex, 0);
    if (nCount <= 0) {
        return;
    }
    // The gap is opened once and then filled, so later elements move only one time. The source
    // must not lie in this array, because the insertion can move or overwrite its storage.
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), nullptr);
    for (int i = 0; i < nCount; ++i) {
        m_data[static_cast<size_t>(nIndex + i)] = const_cast<CObject*>(elements[i]);
    }
}

void CObArray::RemoveAt(int nIndex, int nCount) {
    CheckRange(nIndex, nCount);
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
}

void CObArray::RemoveAll() {
    m_data.clear();
}

void CObArray::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_data.size()));
        for (CObject* pOb : m_data) {
            ar.WriteObject(pOb);
        }
    } else {
        // No reserve from the stored count: a damaged count must not allocate ahead of the
        // bytes that are really there; each element read fails at the end of the data.
        const DWORD nCount = ar.ReadCount();
        // Loaded elements are appended to those already held; a caller that wants only the stored
        // ones must start with an empty array.
        for (DWORD i = 0; i < nCount; ++i) {
            m_data.push_back(ar.ReadObject(GetElementClass()));
        }
    }
}

// ---------------------------------------------------------------------------------------
// CObList

CObList::CObList(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

// Detached nodes live in the same blocks, so they end here too and must not be used afterwards.
CObList::~CObList() {
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
    m_nDetached = 0;
    ReleaseBlocks();
}

// Only null is detected. The position must otherwise name a node that still belongs to this list.
CObList::CNode* CObList::CheckPosition(POSITION position) {
    if (position == nullptr) {
        throw std::invalid_argument("CObList: null position");
    }
    return ToNode(position);
}

// Sets the new node's own links and counts it; the caller must still join the neighbours or the
// head and tail to it.
CObList::CNode* CObList::NewNode(CNode* pPrev, CNode* pNext, CObject* data) {
    if (m_pNodeFree == nullptr) {
        auto block = std::make_unique<CNode[]>(static_cast<size_t>(m_nBlockSize));
        // Chain the new nodes into the free store so that the first one is used first.
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            block[static_cast<size_t>(i)].pNext = m_pNodeFree;
            m_pNodeFree = &block[static_cast<size_t>(i)];
        }
        // Moving the owner leaves the nodes at their addresses, so positions and free store links
        // stay valid as blocks are added.
        m_blocks.push_back(std::move(block));
    }
    CNode* pNode = m_pNodeFree;
    m_pNodeFree = pNode->pNext;
    pNode->pPrev = pPrev;
    pNode->pNext = pNext;
    pNode->data = data;
    ++m_nCount;
    return pNode;
}

// Expects a node that the caller has unlinked or is about to drop from the chain, because its
// links are overwritten here. When the last node goes, the blocks go as well, and pNode must not
// be touched after the call.
void CObList::FreeNode(CNode* pNode) {
    pNode->data = nullptr;
    pNode->pPrev = nullptr;
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    --m_nCount;
    if (m_nCount == 0 && m_nDetached == 0) {
        // An empty list gives its memory back.
        ReleaseBlocks();
    }
}

void CObList::ReleaseBlocks() {
    m_pNodeFree = nullptr;
    m_blocks.clear();
}

CObject*& CObList::GetHead() {
    if (m_pNodeHead == nullptr) {
        throw std::out_of_range("CObList: the list is empty");
    }
    return m_pNodeHead->data;
}

CObject* CObList::GetHead() const {
    // The cast only reuses the lookup and its empty check; the list itself is not changed.
    return const_cast<CObList*>(this)->GetHead();
}

CObject*& CObList::GetTail() {
    if (m_pNodeTail == nullptr) {
        throw std::out_of_range("CObList: the list is empty");
    }
    return m_pNodeTail->data;
}

CObject* CObList::GetTail() const {
    return const_cast<CObList*>(this)->GetTail();
}

// Moves the position on before it returns the current element, so a caller can remove the element
// just returned and continue. After the last one the position becomes null, and a further call
// throws.
CObject*& CObList::GetNext(POSITION& rPosition) {
    CNode* pNode = CheckPosition(rPosition);
    rPosition = ToPosition(pNode->pNext);
    return pNode->data;
}

CObject* CObList::GetNext(POSITION& rPosition) const {
    return const_cast<CObList*>(this)->GetNext(rPosition);
}

CObject*& CObList::GetPrev(POSITION& rPosition) {
    CNode* pNode = CheckPosition(rPosition);
    rPosition = ToPosition(pNode->pPrev);
    return pNode->data;
}

CObject* CObList::GetPrev(POSITION& rPosition) const {
    return const_cast<CObList*>(this)->GetPrev(rPosition);
}

CObject*& CObList::GetAt(POSITION position) {
    return CheckPosition(position)->data;
}

CObject* CObList::GetAt(POSITION position) const {
    return CheckPosition(position)->data;
}

void CObList::SetAt(POSITION position, CObject* newElement) {
    CheckPosition(position)->data = newElement;
}

// In an empty list the new node becomes the tail as well; otherwise the old head must point back
// to it.
POSITION CObList::AddHead(CObject* newElement) {
    CNode* pNode = NewNode(nullptr, m_pNodeHead, newElement);
    if (m_pNodeHead != nullptr) {
        m_pNodeHead->pPrev = pNode;
    } else {
        m_pNodeTail = pNode;
    }
    m_pNodeHead = pNode;
    return ToPosition(pNode);
}

POSITION CObList::AddTail(CObject* newElement) {
    CNode* pNode = NewNode(m_pNodeTail, nullptr, newElement);
    if (m_pNodeTail != nullptr) {
        m_pNodeTail->pNext = pNode;
    } else {
        m_pNodeHead = pNode;
    }
    m_pNodeTail = pNode;
    return ToPosition(pNode);
}

// A null position means the head here, whereas InsertAfter takes it as the tail.
POSITION CObList::InsertBefore(POSITION position, CObject* newElement) {
    if (position == nullptr) {
        return AddHead(newElement);
    }
    CNode* pOld = ToNode(position);
    CNode* pNode = NewNode(pOld->pPrev, pOld, newElement);
    if (pOld->pPrev != nullptr) {
        pOld->pPrev->pNext = pNode;
    } else {
        m_pNodeHead = pNode;
    }
    pOld->pPrev = pNode;
    return ToPosition(pNode);
}

POSITION CObList::InsertAfter(POSITION position, CObject* newElement) {
    if (position == nullptr) {
        return AddTail(newElement);
    }
    CNode* pOld = ToNode(position);
    CNode* pNode = NewNode(pOld, pOld->pNext, newElement);
    if (pOld->pNext != nullptr) {
        pOld->pNext->pPrev = pNode;
    } else {
        m_pNodeTail = pNode;
    }
    pOld->pNext = pNode;
    return ToPosition(pNode);
}

// Takes the node out of the chain but keeps its memory and its own links. The count moves from
// m_nCount to m_nDetached, which stops FreeNode and RemoveAll from releasing the block under it.
CObList::CNode* CObList::DetachNode(CNode* pNode) {
    if (pNode->pPrev != nullptr) {
        pNode->pPrev->pNext = pNode->pNext;
    } else {
        m_pNodeHead = pNode->pNext;
    }
    if (pNode->pNext != nullptr) {
        pNode->pNext->pPrev = pNode->pPrev;
    } else {
        m_pNodeTail = pNode->pPrev;
    }
    --m_nCount;
    ++m_nDetached;
    return pNode;
}

// Puts a detached node back between two nodes that must be adjacent in this list; a null pPrev
// makes it the head, a null pNext the tail.
void CObList::RelinkNode(CNode* pNode, CNode* pPrev, CNode* pNext) {
    pNode->pPrev = pPrev;
    pNode->pNext = pNext;
    if (pPrev != nullptr) {
        pPrev->pNext = pNode;
    } else {
        m_pNodeHead = pNode;
    }
    if (pNext != nullptr) {
        pNext->pPrev = pNode;
    } else {
        m_pNodeTail = pNode;
    }
    ++m_nCount;
    --m_nDetached;
}

void CObList::FreeDetachedNode(CNode* pNode) {
    // Both counts are set before FreeNode tests them. Removing the only element takes linked and
    // detached from 1 and 0 to 0 and 1, back to 1 and 0 here, then to 0 and 0, which releases the
    // blocks.
    --m_nDetached;
    ++m_nCount; // FreeNode counts the node out again
    FreeNode(pNode);
}

void CObList::RemoveAt(POSITION position) {
    CNode* pNode = CheckPosition(position);
    // Detaching comes first because FreeNode overwrites the links needed to join the neighbours.
    DetachNode(pNode);
    FreeDetachedNode(pNode);
}

CObject* CObList::RemoveHead() {
    // The pointer is copied out before the node is freed; on an empty list GetHead throws and
    // nothing changes.
    CObject* pOb = GetHead();
    RemoveAt(GetHeadPosition());
    return pOb;
}

CObject* CObList::RemoveTail() {
    CObject* pOb = GetTail();
    RemoveAt(GetTailPosition());
    return pOb;
}

void CObList::RemoveAll() {
    if (m_nDetached == 0) {
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
        ReleaseBlocks();
        return;
    }
    // Detached nodes live in the blocks: keep them and recycle only the linked ones.
    while (m_pNodeHead != nullptr) {
        // The successor is read first, since FreeNode reuses pNext for the free store. The blocks
        // survive the loop because m_nDetached is not 0.
        CNode* pNext = m_pNodeHead->pNext;
        FreeNode(m_pNodeHead);
        m_pNodeHead = pNext;
    }
    m_pNodeTail = nullptr;
}

// Compares addresses, not contents. The node at startAfter is itself skipped, so passing the last
// result finds the next duplicate.
POSITION CObList::Find(const CObject* searchValue, POSITION startAfter) const {
    CNode* pNode = startAfter == nullptr ? m_pNodeHead : ToNode(startAfter)->pNext;
    for (; pNode != nullptr; pNode = pNode->pNext) {
        if (pNode->data == searchValue) {
            return ToPosition(pNode);
        }
    }
    return nullptr;
}

POSITION CObList::FindIndex(int nIndex) const {
    // The bounds check guarantees that the walk below ends on a node: index 2 takes two steps from
    // the head.
    if (nIndex < 0 || nIndex >= m_nCount) {
        return nullptr;
    }
    CNode* pNode = m_pNodeHead;
    while (nIndex-- > 0) {
        pNode = pNode->pNext;
    }
    return ToPosition(pNode);
}

void CObList::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        // Detached nodes are neither counted nor reached by the walk, so they are not stored and
        // the count matches the objects written.
        ar.WriteCount(static_cast<DWORD>(m_nCount));
        for (CNode* pNode = m_pNodeHead; pNode != nullptr; pNode = pNode->pNext) {
            ar.WriteObject(pNode->data);
        }
    } else {
        const DWORD nCount = ar.ReadCount();
        for (DWORD i = 0; i < nCount; ++i) {
            // Appending at the tail restores the stored order, behind elements the list already
            // holds.
            AddTail(ar.ReadObject(GetElementClass()));
        }
    }
}
