// Small undoable classes for the undo tests.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace undotest {

// Test objects alive now; a test that expects an object to be freed checks this.
inline int g_nLive = 0;

// One saved state of a note. It leaves g_nLive alone, so snapshots held by undo records do not
// show up in the count of live objects.
class CTestNoteUndoSnapshot : public CUndoSnapshot {
public:
    int m_value = 0;
    std::string m_text;
};

// Keeps its undo state in a companion snapshot class.
class CTestNote : public CObject, public CUndoObj {
public:
    // With the current manager, as the archive makes objects.
    CTestNote() { ++g_nLive; }
    explicit CTestNote(CUndoManager* pManager, int value = 0, BOOL bOnlyStamp = FALSE)
        : CUndoObj(pManager, bOnlyStamp), m_value(value) {
        ++g_nLive;
    }
    ~CTestNote() override { --g_nLive; }

    void SetValue(CUndoManager* pManager, int value) {
        // Saved before the member changes; the other way round, undo would bring back the new
        // value.
        SaveUndoState(pManager);
        m_value = value;
    }
    void SetText(CUndoManager* pManager, const std::string& text) {
        SaveUndoState(pManager);
        m_text = text;
    }

    CUndoSnapshot* CreateUndoSnapshot() override { return new CTestNoteUndoSnapshot; }
    // A TRUE bSave copies the note into the snapshot, FALSE the snapshot into the note. The cast
    // relies on CreateUndoSnapshot making this very type, and a new field needs a line in both
    // branches.
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override {
        auto* pSnapshot = static_cast<CTestNoteUndoSnapshot*>(pData);
        if (bSave) {
            pSnapshot->m_value = m_value;
            pSnapshot->m_text = m_text;
        } else {
            m_value = pSnapshot->m_value;
            m_text = pSnapshot->m_text;
        }
    }
    void OnUndoKindChanged(int nKind) override { m_kinds.push_back(nKind); }

    int m_value = 0;
    std::string m_text;
    std::vector<int> m_kinds; // the kinds OnUndoKindChanged was told, in order
};

// Keeps its undo state as a second, blank object of its own class.
class CTestCopyNote : public CObject, public CUndoObj {
public:
    explicit CTestCopyNote(CUndoManager* pManager, int value = 0)
        : CUndoObj(pManager), m_value(value) {
        ++g_nLive;
    }
    ~CTestCopyNote() override { --g_nLive; }

    void SetValue(CUndoManager* pManager, int value) {
        SaveUndoState(pManager);
        m_value = value;
    }
    // The blank copy comes from the ordinary constructor, so unlike a snapshot it counts in
    // g_nLive until it is freed.
    CUndoObj* CreateUndoCopy() override { return new CTestCopyNote(nullptr); }
    void CopyUndoStateFrom(CUndoObj* pObject) override {
        m_value = static_cast<CTestCopyNote*>(pObject)->m_value;
    }

    int m_value = 0;
};

using CTestNoteList = CUndoableTypedPtrList<CUndoableObList, CTestNote*>;
using CTestNoteArray = CUndoableTypedPtrArray<CUndoableObArray, CTestNote*>;

// Owns its notes, which it keeps in an undoable list member.
class CTestOwner : public CObject, public CUndoObj {
public:
    explicit CTestOwner(CUndoManager* pManager) : CUndoObj(pManager), m_notes(nullptr) {
        ++g_nLive;
    }
    ~CTestOwner() override {
        // A detached owner leaves its notes alone; otherwise they are deleted here with no
        // manager. This has to happen in the destructor body, while m_notes still exists.
        if (!IsDetachedFromUndo()) {
            OnUndoableDelete(nullptr);
        }
        --g_nLive;
    }

    CTestNote* AddNote(CUndoManager* pManager, int value) {
        auto* pNote = new CTestNote(pManager, value);
        m_notes.AddTail(pManager, pNote);
        return pNote;
    }
    // The note must be in the list, as the position from Find is used unchecked. It is unlinked
    // before its deletion, so the list does not keep a pointer to a deleted note.
    void RemoveNote(CUndoManager* pManager, CTestNote* pNote) {
        m_notes.RemoveAt(pManager, m_notes.Find(pNote));
        pNote->UndoableDelete(pManager);
    }
    // Runs with a manager for a recorded deletion and with null from the destructor. Each pass
    // takes one note off the list before deleting it, so the loop ends with the list empty.
    void OnUndoableDelete(CUndoManager* pManager) override {
        while (!m_notes.IsEmpty()) {
            m_notes.RemoveHead(pManager)->UndoableDelete(pManager);
        }
    }
    std::vector<int> Values() const {
        std::vector<int> values;
        for (POSITION pos = m_notes.GetHeadPosition(); pos != nullptr;) {
            values.push_back(m_notes.GetNext(pos)->m_value);
        }
        return values;
    }

    CTestNoteList m_notes;
};

inline int CountAtoms(const CUndoTransaction* pTransaction) {
    int n = 0;
    for (const CUndoAtom* pAtom = pTransaction->GetFirstAtom(); pAtom != nullptr;
         pAtom = pAtom->GetNext()) {
        ++n;
    }
    return n;
}

// Counts the records chained to one atom. Several changes to the same object in a command share
// its atom, so this can be 3 where CountAtoms adds only 1 for that object.
inline int CountData(const CUndoAtom* pAtom) {
    int n = 0;
    for (const CUndoData* pData = pAtom->GetData(); pData != nullptr;
         pData = pData->GetNextData()) {
        ++n;
    }
    return n;
}

inline int CountTransactions(const CUndoManager& undo) {
    int n = 0;
    for (const CUndoTransaction* p = undo.GetOldestTransaction(); p != nullptr; p = p->GetNewer()) {
        ++n;
    }
    return n;
}

inline std::string Description(const CUndoTransaction* pTransaction) {
    char buffer[300];
    pTransaction->GetDescription(buffer, sizeof buffer);
    return buffer;
}

} // namespace undotest
