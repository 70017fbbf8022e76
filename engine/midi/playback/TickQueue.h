// The two ordered containers of playback: the tick queue, which holds every entry of one
// playback sorted by queue tick, and the merged event list, which walks the event streams
// of all tracks in one time order.
//
// The tick queue is a trie of five levels of 32 slots over the key tick + 2^21: the slot
// at level L (4 at the root down to 0) is (key >> (5 L + 2)) mod 32. A slot holds nothing,
// a node, or the first object of a chain; a chain at level 0 holds the objects of four
// consecutive ticks, ordered by IsBefore. Insertion and the cursor's step are bounded by
// the five levels and one chain, so entries can be added anywhere while the timer walks.
#pragma once

#include "platform/core/Types.h"

#include <list>

namespace QV {

class CEvent;
class CTrack;

class CTickQueueNodeOrObject {
public:
    virtual BOOL IsNode() const = 0;
    virtual ~CTickQueueNodeOrObject() = default;
};

class CTickQueueNode : public CTickQueueNodeOrObject {
public:
    BOOL IsNode() const override { return TRUE; }

    int m_nCount = 0; // objects below this node
    CTickQueueNodeOrObject* m_pSlots[32] = {};
};

class CTickObject : public CTickQueueNodeOrObject {
public:
    BOOL IsNode() const override { return FALSE; }
    // Smaller ticks come first; at equal ticks an object inserted with bAfterEqual goes
    // after the others, one inserted without it before them.
    virtual BOOL IsBefore(const CTickObject* pOther, BOOL bAfterEqual) const;
    virtual int GetQueryValue() const { return 0; }
    virtual int CompareToKey(const void* /*pKey*/) const { return 1; }

    int GetTick() const { return m_nTick; }
    CTickObject* GetNextInChain() const { return m_pNext; }

    int m_nChainCount = 0;                   // kept in the chain's first object
    CTickObject* m_pLastOrPrevious = nullptr; // first object: the chain's last; else previous
    CTickObject* m_pNext = nullptr;
    int m_nTick = 0;
    int m_nKey = 0; // the trie key the object was inserted under
};

// The position of a tick queue's cursor.
struct CTickQueueCursor {
    CTickQueueNode* nodes[5] = {};
    int slotIndexes[5] = {}; // not "slots", which the window toolkit takes as a keyword
    int nDepth = 0; // depth of the node whose slot holds the current chain (0: the root)
    CTickObject* pCurrent = nullptr;
};

class CTickQueue {
public:
    static constexpr int kKeyBias = 0x200000;
    static constexpr int kKeyLimit = (1 << 27) - 1;

    explicit CTickQueue(int nFlag = 1);
    CTickQueue(const CTickQueue&) = delete;
    CTickQueue& operator=(const CTickQueue&) = delete;
    ~CTickQueue();

    // Takes ownership of the object. A tick outside the keyed range sorts at its edge.
    void Insert(CTickObject* pObject, BOOL bAfterEqual);
    CTickObject* First();
    CTickObject* Next();
    // The first object of the last chain that starts at or before the tick's key, or the
    // first object when every object lies later; null (cursor reset) when empty.
    CTickObject* Floor(int nTick);
    CTickObject* GetCurrent() const { return m_cursor.pCurrent; }
    // Positions the cursor on an object of the queue (found again by its key, so the
    // cursor stays right after insertions reshaped the trie); false when it is not there.
    bool Seek(const CTickObject* pObject);
    // Copies the cursor into the record (allocated when null) and back; Restore frees a
    // record that Save allocated.
    CTickQueueCursor* SaveCursor(CTickQueueCursor* pRecord) const;
    void RestoreCursor(CTickQueueCursor* pRecord, bool bFree);
    bool IsEmpty();
    void Clear();
    int GetCount() const { return m_nCount; }

    // Positional access, in key order. GetAt positions the cursor on the object at the
    // index (null and a reset cursor when the index is out of range). RemoveAt takes the
    // object out and hands it to the caller; the cursor is reset when it stood on it.
    CTickObject* GetAt(int nIndex);
    CTickObject* RemoveAt(int nIndex);
    // Binary search by CompareToKey (negative: the object lies before the key, 0: it
    // matches, positive: after): the index of a matching object, or -1.
    int FindByKey(const void* pKey);

private:
    static int KeyOf(int nTick, BOOL bAfterEqual);
    static int SlotOf(int nKey, int nDepth) { return (nKey >> (5 * (4 - nDepth) + 2)) & 31; }
    // From the node at the depth, the lowest (highest with bHighest) non-empty slot at or
    // above (below) nFrom, descending to the first chain met; false when none.
    bool Descend(CTickQueueNode* pNode, int nDepth, int nFrom, bool bHighest);
    static void DeleteNode(CTickQueueNode* pNode);
    static int CountOf(const CTickQueueNodeOrObject* p);

    CTickQueueCursor m_cursor;
    int m_nCount = 0;
    CTickQueueNode* m_pRoot = nullptr;
    int m_nFlag = 1;
};

// The next unqueued event of one track.
struct CMergeEvent {
    CTrack* m_pTrack = nullptr;
    CEvent* m_pEvent = nullptr;
};

// The tracks' next events in time order; equal times keep their order of insertion.
class CMergeEventList {
public:
    CMergeEventList() = default;
    CMergeEventList(const CMergeEventList&) = delete;
    CMergeEventList& operator=(const CMergeEventList&) = delete;
    ~CMergeEventList() { Clear(); }

    void InsertSorted(CTrack* pTrack, CEvent* pEvent);
    bool IsEmpty() const { return m_list.empty(); }
    const CMergeEvent& GetHead() const { return m_list.front(); }
    CMergeEvent RemoveHead();
    void Clear() { m_list.clear(); }
    int GetCount() const { return static_cast<int>(m_list.size()); }

private:
    std::list<CMergeEvent> m_list;
};

} // namespace QV
