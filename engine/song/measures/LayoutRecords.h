// The per-layout records that a conductor measure and a track measure keep for each staff
// arrangement (the layout key), and the layout that holds them as a singly linked list.
// They are part of the song's stored records; the layout passes read and set them.
#pragma once

#include "Undo/src/Undo.h"
#include "Undo/src/UndoState.h"
#include "platform/core/Object.h"

class CArchive;

namespace QV {

class CConductorMeasure;
class CSong;
class CStaffArrangement;

// One record of a layout: the staff arrangement it belongs to and the next record.
class CLayoutItem : public CObject, public CUndoObj {
    DECLARE_SERIAL(CLayoutItem)
public:
    CLayoutItem() = default;
    CLayoutItem(CUndoManager* pUndo, CStaffArrangement* pKey) : CUndoObj(pUndo), m_pKey(pKey) {}

    // The layout key as an object reference. The next item is not part of the record.
    void Serialize(CArchive& ar) override;

    CStaffArrangement* GetKey() const { return m_pKey; }
    CLayoutItem* GetNextItem() const { return m_pNextItem; }
    // Records the item and stores the link.
    void SetNext(CUndoManager* pUndo, CLayoutItem* pNext);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // Whether the record still holds a value other than its default (the base holds none).
    virtual BOOL IsNonDefault() const { return FALSE; }

    CStaffArrangement* m_pKey = nullptr;
    CLayoutItem* m_pNextItem = nullptr;
};

class CLayoutItemUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pKey = nullptr;
    CLayoutItem* m_pNextItem = nullptr;
};

// The undoable fields of CConductorMeasureLayoutItem.
struct CConductorMeasureLayoutItemUndoState {
    int m_nSpacingPercent = 100;
    int m_nSystemValue1 = 0;
    int m_nSystemValue2 = 0;
    int m_bPageBreak = 0;
    int m_bSystemBreak = 0;
    int m_bKeepOnSystem = 0;
    int m_bFlagD = 0;
    CConductorMeasure* m_pOwner = nullptr;
};

using CConductorMeasureLayoutItemUndoSnapshot =
    CUndoStateSnapshot<CConductorMeasureLayoutItemUndoState, CLayoutItemUndoSnapshot>;

// A conductor measure's values in one layout. The three breaks exclude one another.
class CConductorMeasureLayoutItem : public CLayoutItem,
                                    public CConductorMeasureLayoutItemUndoState {
    DECLARE_SERIAL(CConductorMeasureLayoutItem)
public:
    CConductorMeasureLayoutItem() = default;
    // Spacing 100, every other value 0, no owner.
    CConductorMeasureLayoutItem(CUndoManager* pUndo, CStaffArrangement* pKey)
        : CLayoutItem(pUndo, pKey) {}

    // The key, the owner (a reference), spacing and the two system values (16-bit words,
    // read back sign-extended), the three breaks and flag D (a byte each).
    void Serialize(CArchive& ar) override;

    // Each records the item, stores, and marks the owner's track measures (and those of the
    // measure before it) as needing engraving.
    void SetSpacingPercent(CUndoManager* pUndo, int nPercent);
    void SetSystemValue1(CUndoManager* pUndo, int nValue);
    void SetSystemValue2(CUndoManager* pUndo, int nValue);
    void SetPageBreak(CUndoManager* pUndo, int bOn);
    void SetSystemBreak(CUndoManager* pUndo, int bOn);
    void SetKeepOnSystem(CUndoManager* pUndo, int bOn);
    void SetFlagD(CUndoManager* pUndo, int bOn);
    // No undo record.
    void SetOwner(CConductorMeasure* pOwner) { m_pOwner = pOwner; }

    CConductorMeasureLayoutItem* GetNext() const {
        return static_cast<CConductorMeasureLayoutItem*>(m_pNextItem);
    }

    // Spacing other than 100 or any other value set.
    BOOL IsNonDefault() const override;
    // The break the record sets: 1 page break, 2 system break, 3 measure kept with the
    // previous one, 0 none. Keeping the system on the page is the separate kind 4.
    enum { kNoBreak = 0, kPageBreak = 1, kSystemBreak = 2, kKeepMeasure = 3, kKeepSystem = 4 };
    int GetBreakKind() const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

private:
    void MarkOwner();
};

// The undoable fields of CTrackMeasureLayoutItem.
struct CTrackMeasureLayoutItemUndoState {
    int m_nValue = 0;
};

using CTrackMeasureLayoutItemUndoSnapshot =
    CUndoStateSnapshot<CTrackMeasureLayoutItemUndoState, CLayoutItemUndoSnapshot>;

// A track measure's value in one layout (a signed 16-bit adjustment).
class CTrackMeasureLayoutItem : public CLayoutItem, public CTrackMeasureLayoutItemUndoState {
    DECLARE_SERIAL(CTrackMeasureLayoutItem)
public:
    CTrackMeasureLayoutItem() = default;
    // Value 0.
    CTrackMeasureLayoutItem(CUndoManager* pUndo, CStaffArrangement* pKey)
        : CLayoutItem(pUndo, pKey) {}

    // The key, then the value as a 16-bit word (read back sign-extended).
    void Serialize(CArchive& ar) override;

    void SetValue(CUndoManager* pUndo, int nValue);
    // The spacing above set.
    BOOL IsNonDefault() const override { return m_nValue != 0 ? TRUE : FALSE; }
    CTrackMeasureLayoutItem* GetNext() const {
        return static_cast<CTrackMeasureLayoutItem*>(m_pNextItem);
    }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The layout records of one measure, as a list through the items' next links. It keeps
// its undo state as a second layout (the first item). Its record is inline in the
// measure's: a 16-bit count, then each item's record from the first.
template <class ITEM> class CLayout : public CObject, public CUndoObj {
public:
    CLayout() = default;
    explicit CLayout(CUndoManager* pUndo) : CUndoObj(pUndo) {}
    // Frees the items unless the undo library took the layout over.
    ~CLayout() override {
        if (!IsDetachedFromUndo()) {
            DeleteItems(nullptr);
        }
    }

    ITEM* GetFirst() const { return m_pFirst; }
    // Records the layout and stores the head.
    void SetFirst(CUndoManager* pUndo, ITEM* pFirst) {
        SaveUndoState(pUndo);
        m_pFirst = pFirst;
    }
    int GetCount() const {
        int n = 0;
        for (ITEM* p = m_pFirst; p != nullptr; p = static_cast<ITEM*>(p->m_pNextItem)) {
            ++n;
        }
        return n;
    }
    // Deletes every item undoably and empties the list.
    void DeleteItems(CUndoManager* pUndo) {
        SaveUndoState(pUndo);
        ITEM* p = m_pFirst;
        m_pFirst = nullptr;
        while (p != nullptr) {
            ITEM* pNext = static_cast<ITEM*>(p->m_pNextItem);
            p->UndoableDelete(pUndo);
            p = pNext;
        }
    }

    void Serialize(CArchive& ar) override;

    CUndoObj* CreateUndoCopy() override { return new CLayout<ITEM>(); }
    void CopyUndoStateFrom(CUndoObj* pObject) override {
        m_pFirst = static_cast<CLayout<ITEM>*>(pObject)->m_pFirst;
    }

    ITEM* m_pFirst = nullptr;
};

// The layout record's count and the archive's direction, for the template below.
void WriteLayoutCount(CArchive& ar, int nCount);
int ReadLayoutCount(CArchive& ar);
bool IsStoringArchive(const CArchive& ar);

template <class ITEM> void CLayout<ITEM>::Serialize(CArchive& ar) {
    if (IsStoringArchive(ar)) {
        WriteLayoutCount(ar, GetCount());
        for (ITEM* p = m_pFirst; p != nullptr; p = static_cast<ITEM*>(p->m_pNextItem)) {
            p->Serialize(ar);
        }
        return;
    }
    const int nCount = ReadLayoutCount(ar);
    ITEM* pLast = nullptr;
    for (int i = 0; i < nCount; ++i) {
        auto* pItem = new ITEM();
        if (pLast == nullptr) {
            m_pFirst = pItem;
        } else {
            pLast->m_pNextItem = pItem;
        }
        pLast = pItem;
        pItem->Serialize(ar);
    }
}

// Whether any conductor measure of the song, or any track measure of a staff of the
// arrangement that is shown, holds a record of the key with a value set.
BOOL HasLayoutItems(CSong* pSong, CStaffArrangement* pKey);
// Every record of the old key takes the new key (undoably); for an arrangement that
// replaces another.
void ReplaceLayoutKey(CSong* pSong, CStaffArrangement* pOldKey, CUndoManager* pUndo,
                      CStaffArrangement* pNewKey);

} // namespace QV
