// A bracket or brace joining a range of staves at the left edge of a system. The range
// and kind are a song-level engraving record in the conductor's bracket list; each system
// shows one bracket per record, in its bracket list. The list places the brackets side by
// side: a range that overlaps an earlier, still open range stands further left.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"

#include <vector>

namespace QV {

class CEngraveBracket;
class CStaff;
class CSystem;

class CBracket : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CBracket)
public:
    // The kind of a square bracket; any other kind is a brace.
    static constexpr int kSquare = 1;
    // How far the square bracket's bar reaches past the staves it joins.
    static constexpr int kSquareOverhang = 21;

    // Shows an existing record.
    CBracket(CSystem* pSystem, CEngraveBracket* pRecord);
    // Joins the system and makes a new record in the conductor's bracket list.
    CBracket(CSystem* pSystem, CTrack* pTopTrack, CTrack* pBottomTrack, int nKind,
             CUndoManager* pUndo);
    ~CBracket() override;

    // The bracket tool's entry: a new bracket with the song's undo manager, selected.
    static CBracket* CreateBracket(CSystem* pSystem, CTrack* pTopTrack, CTrack* pBottomTrack,
                                   int nKind);

    const char* GetTypeName() const override { return "Bracket"; }
    CNotationPtr* CreateNotationPtr() override;
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{m_nX, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void OnUnlink() override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    int HasHandles() const override { return 2; }
    int GetHandleCount() const override { return 2; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    void OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo) override;

    CSystem* GetSystem() const { return m_pSystem; }
    CEngraveBracket* GetRecord() const { return m_pRecord; }
    int GetX() const { return m_nX; }
    void SetX(int x) { m_nX = x; }

    // The record's fields; each setter records the record for undo first.
    void SetTopTrack(CTrack* pTrack);
    CTrack* GetTopTrack() const;
    void SetBottomTrack(CTrack* pTrack);
    CTrack* GetBottomTrack() const;
    void SetKind(int nKind);
    int GetKind() const;
    void SetFourthValue(int nValue);
    int GetFourthValue() const;
    void SetTopOffset(int nValue);
    int GetTopOffset() const;
    void SetBottomOffset(int nValue);
    int GetBottomOffset() const;
    BOOL IsSquare() const { return GetKind() == kSquare; }

    // The first and last shown music staves of the system in the range; FALSE when none.
    BOOL GetStaves(CStaff*& pTop, CStaff*& pBottom) const;
    // The ends of the bracket in system coordinates (offsets included).
    BOOL GetEnds(CDurevaDC* pDC, int& y0, int& y1) const;

private:
    void InvalidateScoreLayout() const;
    CUndoManager* GetSongUndo() const;

    CSystem* m_pSystem = nullptr;
    CEngraveBracket* m_pRecord = nullptr;
    int m_nX = 0;
};

// The brackets of a system, in the order of the conductor's records; owns them.
class CBracketList : public CObject {
    DECLARE_DYNAMIC(CBracketList)
public:
    CBracketList() = default;
    ~CBracketList() override;
    CBracketList(const CBracketList&) = delete;
    CBracketList& operator=(const CBracketList&) = delete;

    // Sets every bracket's x and answers the smallest (0 or negative).
    int ComputeOffsets(CStaffArrangement* pArrangement, CDurevaDC* pDC);
    // The offsets by kind and the gap, from the context's metrics.
    static int GetSquareOffset(CDurevaDC* pDC);
    static int GetBraceOffset(CDurevaDC* pDC);
    static constexpr int kGap = 0;

    std::vector<CBracket*> m_brackets;
};

// Brackets: the system's first measure and the record; always searched again.
class CBracketPtr : public CNotationPtr {
public:
    explicit CBracketPtr(const CBracket* pBracket);
    CNotationPtr* Clone() const override { return new CBracketPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nMeasure = 0;
    CEngraveBracket* m_pRecord = nullptr;

protected:
    CNotation* Find() const override;
};

} // namespace QV
