/*
 * Keeps objects ordered by tick in a tree of 32-way nodes, at most five levels deep, with linked
 * chains at its ends. Insert turns the tick into a key and walks down by it. First, Floor, Seek
 * and GetAt leave their place in one shared cursor, from which Next goes on. Counts in the nodes
 * and chains let GetAt, RemoveAt and FindByKey work by index. The queue owns its objects until
 * RemoveAt hands one out. A separate list merges the events of tracks by time.
 */
#include "engine/midi/playback/TickQueue.h"

#include "engine/song/events/Event.h"

#include <algorithm>

namespace QV {

// Settles where equal ticks go: with bAfterEqual a newcomer lands behind its equals, without it in
// front.
BOOL CTickObject::IsBefore(const CTickObject* pOther, BOOL bAfterEqual) const {
    if (m_nTick != pOther->m_nTick) {
        return m_nTick < pOther->m_nTick ? TRUE : FALSE;
    }
    return bAfterEqual ? FALSE : TRUE;
}

CTickQueue::CTickQueue(int nFlag) : m_pRoot(new CTickQueueNode), m_nFlag(nFlag) {}

CTickQueue::~CTickQueue() {
    Clear();
    delete m_pRoot;
}

// The sum is made in 64 bits, so a tick near the int limits cannot overflow, and is then clamped
// to 0 to kKeyLimit. Without bAfterEqual a negative tick gets the key of tick 0.
int CTickQueue::KeyOf(int nTick, BOOL bAfterEqual) {
    if (!bAfterEqual && nTick < 0) {
        nTick = 0;
    }
    const long long k = static_cast<long long>(nTick) + kKeyBias;
    return static_cast<int>(std::clamp<long long>(k, 0, kKeyLimit));
}

// In a chain the first object carries the count and, in m_pLastOrPrevious, a pointer to the last
// one; the others have count 0 and point to their predecessor. The relinking here and in RemoveAt
// has to keep to that.
void CTickQueue::Insert(CTickObject* pObject, BOOL bAfterEqual) {
    ++m_nCount;
    const int k = KeyOf(pObject->m_nTick, bAfterEqual);
    pObject->m_nKey = k;
    pObject->m_pNext = nullptr;
    CTickQueueNode* pNode = m_pRoot;
    for (int d = 0; d < 5; ++d) {
        CTickQueueNodeOrObject*& slot = pNode->m_pSlots[SlotOf(k, d)];
        if (slot == nullptr) {
            pObject->m_nChainCount = 1;
            pObject->m_pLastOrPrevious = pObject;
            slot = pObject;
            return;
        }
        if (slot->IsNode()) {
            pNode = static_cast<CTickQueueNode*>(slot);
            // The object will end up somewhere below, so each node passed is counted up on the
            // way. The root is left out, since the queue's own m_nCount stands for it.
            ++pNode->m_nCount;
            continue;
        }
        auto* pFirst = static_cast<CTickObject*>(slot);
        // Only the last level chains several objects; higher up, a second object in a slot pushes
        // the first one down.
        if (d == 4) {
            if (pObject->IsBefore(pFirst, bAfterEqual)) {
                pObject->m_nChainCount = pFirst->m_nChainCount + 1;
                pObject->m_pLastOrPrevious = pFirst->m_pLastOrPrevious;
                pObject->m_pNext = pFirst;
                pFirst->m_nChainCount = 0;
                pFirst->m_pLastOrPrevious = pObject;
                slot = pObject;
                return;
            }
            CTickObject* p = pFirst->m_pLastOrPrevious;
            // Searching from the end makes appending in tick order quick. With ticks 10, 10, 11 in
            // one chain, a new 10 with bAfterEqual passes 11 and stops behind the second 10;
            // without it, the new 10 has already become the first above.
            while (p != pFirst && pObject->IsBefore(p, bAfterEqual)) {
                p = p->m_pLastOrPrevious;
            }
            pObject->m_nChainCount = 0;
            pObject->m_pNext = p->m_pNext;
            pObject->m_pLastOrPrevious = p;
            if (p->m_pNext != nullptr) {
                p->m_pNext->m_pLastOrPrevious = pObject;
            } else {
                pFirst->m_pLastOrPrevious = pObject;
            }
            p->m_pNext = pObject;
            ++pFirst->m_nChainCount;
            return;
        }
        // A chain above the last level holds one group of four ticks: push it one level
        // down into a new node, then go on with the new node.
        auto* pNew = new CTickQueueNode;
        pNew->m_nCount = pFirst->m_nChainCount + 1;
        pNew->m_pSlots[SlotOf(pFirst->m_nKey, d + 1)] = pFirst;
        slot = pNew;
        pNode = pNew;
    }
}

// Takes the lowest filled slot from nFrom up, or the highest from nFrom down, and follows it to a
// chain, noting the path in the cursor. Nodes below the root are never left empty, so only the
// starting node can fail, and a false return has written nothing.
bool CTickQueue::Descend(CTickQueueNode* pNode, int nDepth, int nFrom, bool bHighest) {
    while (true) {
        int s = nFrom;
        if (bHighest) {
            while (s >= 0 && pNode->m_pSlots[s] == nullptr) {
                --s;
            }
            if (s < 0) {
                return false;
            }
        } else {
            while (s < 32 && pNode->m_pSlots[s] == nullptr) {
                ++s;
            }
            if (s >= 32) {
                return false;
            }
        }
        m_cursor.nodes[nDepth] = pNode;
        m_cursor.slotIndexes[nDepth] = s;
        CTickQueueNodeOrObject* p = pNode->m_pSlots[s];
        if (!p->IsNode()) {
            m_cursor.nDepth = nDepth;
            m_cursor.pCurrent = static_cast<CTickObject*>(p);
            return true;
        }
        pNode = static_cast<CTickQueueNode*>(p);
        ++nDepth;
        nFrom = bHighest ? 31 : 0;
    }
}

CTickObject* CTickQueue::First() {
    m_cursor = CTickQueueCursor();
    if (!Descend(m_pRoot, 0, 0, false)) {
        m_cursor = CTickQueueCursor();
    }
    return m_cursor.pCurrent;
}

// Tries the rest of the chain, then the slots to the right on the same level, then those of each
// level above. Once the cursor has run off the end, the result stays null until another call
// places it again.
CTickObject* CTickQueue::Next() {
    if (m_cursor.pCurrent == nullptr) {
        return nullptr;
    }
    if (m_cursor.pCurrent->m_pNext != nullptr) {
        m_cursor.pCurrent = m_cursor.pCurrent->m_pNext;
        return m_cursor.pCurrent;
    }
    for (int d = m_cursor.nDepth; d >= 0; --d) {
        if (m_cursor.slotIndexes[d] < 31 &&
            Descend(m_cursor.nodes[d], d, m_cursor.slotIndexes[d] + 1, false)) {
            return m_cursor.pCurrent;
        }
    }
    m_cursor = CTickQueueCursor();
    return nullptr;
}

// Returns the first object of a chain, from which Next can go on. If the key leads to an empty
// slot 7 and the next filled one down is 3, Descend starts at 6, finds 3 and takes the highest
// slots from there. Null when nothing lies below.
CTickObject* CTickQueue::Floor(int nTick) {
    const int k = KeyOf(nTick, TRUE);
    m_cursor = CTickQueueCursor();
    CTickQueueNode* pNode = m_pRoot;
    int d = 0;
    for (; d < 5; ++d) {
        const int s = SlotOf(k, d);
        m_cursor.nodes[d] = pNode;
        m_cursor.slotIndexes[d] = s;
        CTickQueueNodeOrObject* p = pNode->m_pSlots[s];
        if (p == nullptr) {
            break;
        }
        if (p->IsNode()) {
            pNode = static_cast<CTickQueueNode*>(p);
            continue;
        }
        auto* pObject = static_cast<CTickObject*>(p);
        if (d == 4 || pObject->m_nKey <= k) {
            m_cursor.nDepth = d;
            m_cursor.pCurrent = pObject;
            return pObject;
        }
        break;
    }
    // Nothing at the key itself: the nearest chain below it, climbing as needed.
    for (; d >= 0; --d) {
        if (m_cursor.slotIndexes[d] > 0 &&
            Descend(m_cursor.nodes[d], d, m_cursor.slotIndexes[d] - 1, true)) {
            return m_cursor.pCurrent;
        }
    }
    m_cursor = CTickQueueCursor();
    return nullptr;
}

// Finds the object by identity along the path of the m_nKey that Insert stored, so a later change
// of m_nTick does not mislead it.
bool CTickQueue::Seek(const CTickObject* pObject) {
    m_cursor = CTickQueueCursor();
    CTickQueueNode* pNode = m_pRoot;
    for (int d = 0; d < 5; ++d) {
        const int s = SlotOf(pObject->m_nKey, d);
        m_cursor.nodes[d] = pNode;
        m_cursor.slotIndexes[d] = s;
        CTickQueueNodeOrObject* p = pNode->m_pSlots[s];
        if (p == nullptr) {
            break;
        }
        if (p->IsNode()) {
            pNode = static_cast<CTickQueueNode*>(p);
            continue;
        }
        for (auto* q = static_cast<CTickObject*>(p); q != nullptr; q = q->m_pNext) {
            if (q == pObject) {
                m_cursor.nDepth = d;
                m_cursor.pCurrent = q;
                return true;
            }
        }
        break;
    }
    m_cursor = CTickQueueCursor();
    return false;
}

// With a null pRecord the copy is allocated and belongs to the caller, who can hand it to
// RestoreCursor with bFree. It holds plain node pointers, so it must not be used after Clear or
// after a node on its path is deleted.
CTickQueueCursor* CTickQueue::SaveCursor(CTickQueueCursor* pRecord) const {
    if (pRecord == nullptr) {
        pRecord = new CTickQueueCursor;
    }
    *pRecord = m_cursor;
    return pRecord;
}

void CTickQueue::RestoreCursor(CTickQueueCursor* pRecord, bool bFree) {
    if (pRecord == nullptr) {
        return;
    }
    m_cursor = *pRecord;
    if (bFree) {
        delete pRecord;
    }
}

bool CTickQueue::IsEmpty() {
    CTickQueueCursor saved = m_cursor;
    const bool bEmpty = First() == nullptr;
    m_cursor = saved;
    return bEmpty;
}

// Frees everything under pNode but not pNode itself, which is why Clear deletes the old root
// separately.
void CTickQueue::DeleteNode(CTickQueueNode* pNode) {
    for (CTickQueueNodeOrObject*& p : pNode->m_pSlots) {
        if (p == nullptr) {
            continue;
        }
        if (p->IsNode()) {
            DeleteNode(static_cast<CTickQueueNode*>(p));
            delete p;
        } else {
            auto* pObject = static_cast<CTickObject*>(p);
            while (pObject != nullptr) {
                CTickObject* pNext = pObject->m_pNext;
                delete pObject;
                pObject = pNext;
            }
        }
        p = nullptr;
    }
}

void CTickQueue::Clear() {
    DeleteNode(m_pRoot);
    delete m_pRoot;
    m_pRoot = new CTickQueueNode;
    m_nCount = 0;
    m_cursor = CTickQueueCursor();
}

int CTickQueue::CountOf(const CTickQueueNodeOrObject* p) {
    if (p == nullptr) {
        return 0;
    }
    return p->IsNode() ? static_cast<const CTickQueueNode*>(p)->m_nCount
                       : static_cast<const CTickObject*>(p)->m_nChainCount;
}

// Skips whole slots by their counts: with 3 and 5 objects in the first two slots, index 4 becomes
// 1 in the second. An empty slot counts 0 and is skipped by the same test, so p is not null after
// it.
CTickObject* CTickQueue::GetAt(int nIndex) {
    m_cursor = CTickQueueCursor();
    if (nIndex < 0 || nIndex >= m_nCount) {
        return nullptr;
    }
    CTickQueueNode* pNode = m_pRoot;
    for (int d = 0; d < 5; ++d) {
        for (int s = 0; s < 32; ++s) {
            CTickQueueNodeOrObject* p = pNode->m_pSlots[s];
            const int n = CountOf(p);
            if (nIndex >= n) {
                nIndex -= n;
                continue;
            }
            m_cursor.nodes[d] = pNode;
            m_cursor.slotIndexes[d] = s;
            if (p->IsNode()) {
                pNode = static_cast<CTickQueueNode*>(p);
                break;
            }
            auto* pObject = static_cast<CTickObject*>(p);
            while (nIndex-- > 0) {
                pObject = pObject->m_pNext;
            }
            m_cursor.nDepth = d;
            m_cursor.pCurrent = pObject;
            return pObject;
        }
    }
    m_cursor = CTickQueueCursor();
    return nullptr;
}

// The caller owns the returned object. An index out of range gives null and, unlike GetAt, leaves
// the cursor where it was.
CTickObject* CTickQueue::RemoveAt(int nIndex) {
    const CTickQueueCursor saved = m_cursor;
    CTickObject* pObject = GetAt(nIndex);
    if (pObject == nullptr) {
        m_cursor = saved;
        return nullptr;
    }
    const CTickQueueCursor path = m_cursor;
    const int d = path.nDepth;
    CTickQueueNodeOrObject*& slot = path.nodes[d]->m_pSlots[path.slotIndexes[d]];
    auto* pFirst = static_cast<CTickObject*>(slot);
    if (pObject == pFirst) {
        CTickObject* pNext = pFirst->m_pNext;
        if (pNext != nullptr) {
            // The next object becomes the first of the chain and takes over its count and its
            // pointer to the last.
            pNext->m_nChainCount = pFirst->m_nChainCount - 1;
            pNext->m_pLastOrPrevious = pFirst->m_pLastOrPrevious;
        }
        slot = pNext;
    } else {
        CTickObject* pPrevious = pObject->m_pLastOrPrevious;
        pPrevious->m_pNext = pObject->m_pNext;
        if (pObject->m_pNext != nullptr) {
            pObject->m_pNext->m_pLastOrPrevious = pPrevious;
        } else {
            pFirst->m_pLastOrPrevious = pPrevious;
        }
        --pFirst->m_nChainCount;
    }
    // The nodes on the path count one object less; an emptied node goes.
    for (int k = d; k >= 1; --k) {
        CTickQueueNode* pNode = path.nodes[k];
        if (--pNode->m_nCount == 0) {
            path.nodes[k - 1]->m_pSlots[path.slotIndexes[k - 1]] = nullptr;
            delete pNode;
        }
    }
    --m_nCount;
    pObject->m_nChainCount = 0;
    pObject->m_pLastOrPrevious = nullptr;
    pObject->m_pNext = nullptr;
    m_cursor = saved.pCurrent == pObject ? CTickQueueCursor() : saved;
    // The path to the object under the cursor is looked up again in the tree as it now stands.
    if (m_cursor.pCurrent != nullptr && !Seek(m_cursor.pCurrent)) {
        m_cursor = CTickQueueCursor();
    }
    return pObject;
}

// Binary search by index, so CompareToKey must agree with the queue's order: negative means the
// object comes before the key. Among several matches any one may be found; -1 means none.
int CTickQueue::FindByKey(const void* pKey) {
    const CTickQueueCursor saved = m_cursor;
    int nLow = 0;
    int nHigh = m_nCount - 1;
    int nFound = -1;
    while (nLow <= nHigh) {
        const int nMid = nLow + (nHigh - nLow) / 2;
        const int c = GetAt(nMid)->CompareToKey(pKey);
        if (c == 0) {
            nFound = nMid;
            break;
        }
        if (c < 0) {
            nLow = nMid + 1;
        } else {
            nHigh = nMid - 1;
        }
    }
    m_cursor = saved;
    return nFound;
}

// The event goes in front of the first one with a later time, hence behind those of equal time,
// which keep their order of insertion.
void CMergeEventList::InsertSorted(CTrack* pTrack, CEvent* pEvent) {
    const int nTime = pEvent->GetTime();
    auto it = std::find_if(m_list.begin(), m_list.end(), [nTime](const CMergeEvent& m) {
        return m.m_pEvent->GetTime() > nTime;
    });
    m_list.insert(it, CMergeEvent{pTrack, pEvent});
}

// The list must not be empty, since front and pop_front are undefined on an empty list.
CMergeEvent CMergeEventList::RemoveHead() {
    CMergeEvent head = m_list.front();
    m_list.pop_front();
    return head;
}

} // namespace QV
