// Brackets and braces that join the staves of a range of tracks, chained in the bracket
// list that a conductor measure owns. In repagination the list of the latest measure that
// has one applies to the measures after it.
#pragma once

#include "engine/engrave/engrave.h"

namespace QV {

class CConductor;
class CConductorMeasure;
class CEngraveBracketList;
class CTrack;

// A bracket or brace joining the staves of a range of tracks; chained in a bracket list.
class CEngraveBracket : public CEngrave {
    DECLARE_SERIAL(CEngraveBracket)
public:
    CEngraveBracket() = default;
    // Owned by the list's measure, which links it at the head of its list.
    CEngraveBracket(CUndoManager* pUndo, CTrack* pFirstTrack, CTrack* pLastTrack, int nKind,
                    CEngraveBracketList* pList);
    // A copy of kind, tracks and adjustment values for another list.
    CEngraveBracket(CUndoManager* pUndo, const CEngraveBracket& source, CEngraveBracketList* pList);
    // Unlinks itself without a manager unless the undo library took it over.
    ~CEngraveBracket() override;

    bool IsBracket() const override { return true; }
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }

    // The list (a reference), the kind (a word), both tracks (references) and the three
    // adjustment values (words).
    void Serialize(CArchive& ar) override;

    // Unlinks the bracket from its list.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveBracketList* m_pList = nullptr;
    CEngraveBracket* m_pNext = nullptr; // not stored
    int m_nKind = 0;
    CTrack* m_pFirstTrack = nullptr;
    CTrack* m_pLastTrack = nullptr;
    int m_nAdjust[3] = {0, 0, 0};
    CNotation* m_pNotation = nullptr; // not stored, not copied
};

class CEngraveBracketUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveBracketList* m_pList = nullptr;
    CEngraveBracket* m_pNext = nullptr;
    int m_nKind = 0;
    CTrack* m_pFirstTrack = nullptr;
    CTrack* m_pLastTrack = nullptr;
    int m_nAdjust[3] = {0, 0, 0};
};

// The brackets drawn from a conductor measure on; owns its brackets.
class CEngraveBracketList : public CEngrave {
    DECLARE_SERIAL(CEngraveBracketList)
public:
    CEngraveBracketList() = default;
    // Empty; the measure takes it as its bracket list.
    CEngraveBracketList(CUndoManager* pUndo, CConductorMeasure* pMeasure);
    // A copy of every bracket of the source, in the source's order.
    CEngraveBracketList(CUndoManager* pUndo, const CEngraveBracketList& source,
                        CConductorMeasure* pMeasure);

    // The bracket count (a word), then each bracket as an object from the first. Below
    // schema 449 the framework list's record, read the same way.
    void Serialize(CArchive& ar) override;

    CEngraveBracket* GetFirst() const { return m_pFirst; }
    int GetCount() const;
    void InsertBracket(CUndoManager* pUndo, CEngraveBracket* pBracket, bool bAtHead);
    // A bracket that is not in the list changes nothing.
    void RemoveBracket(CUndoManager* pUndo, CEngraveBracket* pBracket);
    CEngraveBracket* CreateBracket(CUndoManager* pUndo, CTrack* pFirstTrack, CTrack* pLastTrack,
                                   int nKind);
    // A new bracket in the bracket list of measure 0 (made when missing).
    static CEngraveBracket* AddBracket(CConductor* pConductor, CUndoManager* pUndo,
                                       CTrack* pFirstTrack, CTrack* pLastTrack, int nKind);
    bool IsBracketList() const override { return true; }

    // Deletes every bracket with the manager.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveBracket* m_pFirst = nullptr;
};

class CEngraveBracketListUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveBracket* m_pFirst = nullptr;
};

} // namespace QV
