// The base of every object of a view's notation tree, and the walks over the tree.
//
// The tree has no generic child list: each class lists its own children through
// ListDescendents, calling the walk's Visit for each child and stopping at the first
// FALSE. Each walk is one functor class (drawing, hit finding, selection, highlighting,
// outline accumulation, hierarchy deletion, and the resumable iterator).
//
// The tree is rebuilt, never patched: the content the user edits lives in the song's
// events and engraving records. Nothing outside the tree keeps a pointer into it; it keeps
// a locator (NOTNPTR.h).
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Types.h"

#include <climits>

class CUndoManager;

namespace QV {

class CAccumulateSide;
class CBlockRegion;
class CDescendentIterator;
class CDurevaDC;
class CEngrave;
class CListDescendentInfo;
class CMIText;
class CNotationPtr;
class CNotationRuntimeClassList;
class CPage;
class CScore;
class CSong;
class CStaffArrangement;
class CTrack;

// A window that shows part of a score: the highlight walk invalidates the device
// rectangles of the objects it changes.
class CNotationWindow {
public:
    virtual ~CNotationWindow() = default;
    virtual void InvalidateRect(const RECT& deviceRect, BOOL bErase) = 0;
};

// Bits of the flags word of every notation object.
enum NotationFlag : DWORD {
    kNotationSelected = 1,
    kNotationHiddenByEngraving = 4,
    kNotationHiddenByUser = 8,
    kNotationHiddenMask = 12,
    kNotationLight = 16,
    kNotationPrintSelection = 0x200,
    kNotationWhite = 0x400,
    kNotationTextColor = 0x800,
};

// The origin that asks for the object's parent origin to be computed.
inline constexpr POINT kSentinelOrigin{-32767, -32767};
inline bool IsSentinelOrigin(POINT p) {
    return p.x == kSentinelOrigin.x && p.y == kSentinelOrigin.y;
}

class CNotation;

// The record of a handle drag.
struct HANDLEDRAGINFO {
    int nHandle = 0;
    POINT grabOffset;
    POINT start;
    POINT last;
    CNotation* pObject = nullptr;
};

class CNotation : public CObject {
    DECLARE_DYNAMIC(CNotation)
public:
    CNotation() = default;
    CNotation(const CNotation&) = delete;
    CNotation& operator=(const CNotation&) = delete;
    ~CNotation() override = default;

    // ---- Virtual operations
    virtual CNotationPtr* CreateNotationPtr() { return nullptr; }
    virtual const char* GetTypeName() const { return "Notation Object"; }
    virtual CNotation* GetParent() const { return nullptr; }
    virtual CTrack* GetStaffContext() const;
    // Position relative to the parent; every placed class overrides it.
    virtual POINT GetOffset() const;
    virtual RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const;
    // TRUE: every descendant lies inside the object's own rectangle.
    virtual BOOL IsPrintable() const { return TRUE; }
    virtual RECT GetAbsoluteRect(CDurevaDC* pDC) const { return CalcAbsoluteRect(pDC); }
    virtual BOOL HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const;
    virtual BOOL IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                                POINT parentOrigin) const;
    virtual BOOL AcceptsRectSelection() const { return TRUE; }
    virtual void MoveBy(int, int, CDurevaDC*, int, int) {}
    virtual int GetStaffSize() const;
    virtual BOOL ListDescendents(CListDescendentInfo*) { return TRUE; }
    // The four flags: remove from the parent, delete the children, keep what the
    // repagination worker reuses, notify. The base ignores them.
    virtual void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                        BOOL bNotify);
    virtual void LinkEngrave(CEngrave* pEngrave);
    virtual void OnUnlink();
    virtual void SetEngrave(CEngrave* pEngrave);
    virtual CEngrave* GetEngrave() const { return nullptr; }
    virtual void UnlinkEngrave(BOOL bAll);
    virtual CNotation* GetOwnerObject() { return this; }
    virtual CNotation* GetNextPart() const { return nullptr; }
    virtual CNotation* GetFirstPart() { return this; }
    virtual void ModifyFlags(DWORD mask, BOOL bClear);
    virtual BOOL HighlightDescendents(CListDescendentInfo* pInfo);
    virtual void HighlightObjectAndDescendents(DWORD mask, BOOL bClear, BOOL bThroughSlices,
                                               CDurevaDC* pDC, CNotationWindow* pWnd,
                                               BOOL bInvalidate);
    virtual void SetHiddenWithDescendents(CDurevaDC* pDC, CNotationWindow* pWnd);
    virtual BOOL DrawObjectAndDescendents(CDurevaDC* pDC, const RECT* pClip, BOOL bTestClip,
                                          const CRuntimeClass* pEventClass, int nKey,
                                          int nOption, int originX, int originY);
    virtual BOOL IsSystemObject() const { return FALSE; }
    virtual void Draw(CDurevaDC*) {}
    virtual BOOL DrawAll(CDurevaDC* pDC);
    virtual int HasHandles() const { return GetHandleCount(); }
    virtual int GetHandleCount() const { return 0; }
    virtual void DrawHandles(CDurevaDC* pDC, int x, int y, BOOL bActive, BOOL bFilled);
    virtual BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const;
    virtual BOOL HitTestHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, CPage* pPage, int x,
                               int y);
    virtual void OnHandleDragStart(HANDLEDRAGINFO*, CDurevaDC*) {}
    virtual BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved,
                            int a, int b);
    virtual void EndHandleDrag(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, int a,
                               int b);
    virtual void OnHandleMoved(CDurevaDC*, HANDLEDRAGINFO*) {}
    virtual BOOL IsCell() const { return FALSE; }
    virtual BOOL IsTextObject() const { return FALSE; }
    // The text interface of an object that shows a text, else null.
    virtual CMIText* GetMIText() { return nullptr; }
    virtual int GetMeasureNumber() const;
    virtual int GetEndMeasureNumber() const { return GetMeasureNumber(); }
    virtual BOOL AccumulateSide(CAccumulateSide* pInfo);
    // Forgets the children without deleting them (the hierarchy deletion has deleted
    // them already); containers override it.
    virtual void ClearChildLinks() {}

    // ---- Non-virtual operations
    DWORD GetFlags() const { return m_dwFlags; }
    DWORD* GetFlagsPtr() { return &m_dwFlags; }
    BOOL IsHidden() const { return (m_dwFlags & kNotationHiddenMask) != 0; }
    BOOL IsSelectedFlag() const { return (m_dwFlags & kNotationSelected) != 0; }

    // With the sentinel origin, the position on the page; else origin plus GetOffset.
    POINT GetAbsolutePosition(POINT origin = kSentinelOrigin) const;
    POINT GetParentOrigin() const;
    POINT GetPositionInAncestor(const CNotation* pAncestor) const;
    RECT CalcAbsoluteRect(CDurevaDC* pDC) const;
    RECT CalcAbsoluteExtendedRect(CDurevaDC* pDC) const;
    // This object or its nearest ancestor of exactly the class, or null.
    virtual CNotation* FindAncestor(const CRuntimeClass* pClass) const;
    CScore* GetScore() const;
    CSong* GetSong() const;
    CStaffArrangement* GetStaffArrangement() const;
    CUndoManager* GetUndoManager() const;
    BOOL GetHandleRect(CDurevaDC* pDC, int nIndex, RECT* pRect) const;
    BOOL GetAbsoluteHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint) const;
    static void SetHandleSize(int cx, int cy);
    static SIZE GetHandleSize();
    // The handle extent in logical units.
    static SIZE GetHandleExtent(CDurevaDC* pDC);
    BOOL QueryView(int nRequest, int* pAnswer) const;
    BOOL IsViewInSelectMode() const;
    void DeleteDescendentsOfClass(const CRuntimeClass* pClass, BOOL bOption);
    // The "Delete Note" command on a chord or note head: an ornament that the chord
    // belongs to deletes the note itself, else the object unlinks. Nothing without a chord.
    void DeleteNoteOrOrnament(CUndoManager* pUndo);

    // Walks.
    CNotation* FindNotationAtAbsPoint(CDurevaDC* pDC, int x, int y, const POINT* pInflate,
                                      const CRuntimeClass* pClass, BOOL bThroughSlices);
    void SelectNotations(CDurevaDC* pDC, BOOL* pFirstHit, BOOL* pSelecting, RECT rect, int x,
                         int y, CNotationRuntimeClassList* pClasses, BOOL bOneClass,
                         BOOL bRestForNoteHead, CNotation** ppFirstSelected,
                         const CRuntimeClass* pOneClassGiven);
    int GetDescendentsLeft(CDurevaDC* pDC, int* pExtent, CBlockRegion* pOutline, int dx,
                           int dy);
    int GetDescendentsRight(CDurevaDC* pDC, int* pExtent, CBlockRegion* pOutline, int dx,
                            int dy);
    void GetDescendentsVerticalExtent(CDurevaDC* pDC, CBlockRegion* pTop,
                                      CBlockRegion* pBottom, int dx, int dy);
    RECT GetDescendentsBounds(CDurevaDC* pDC, int nOption, int nSideSet);
    CNotation* FindFirstDescendent(CDescendentIterator* pIter, const CRuntimeClass* pClass,
                                   BOOL bForward, BOOL bThroughSlices, BOOL bExact);
    CNotation* FindNextDescendent(CDescendentIterator* pIter);
    CNotation* StartDescendentIteratorAt(CDescendentIterator* pIter, CNotation* pCurrent,
                                         BOOL bForward, BOOL bThroughSlices, BOOL bExact);
    // Deletes every descendant, children before their parents.
    void DeleteHierarchy();

protected:
    DWORD m_dwFlags = 0;
};

// A notation object that shows an engraving record. A record points to the object linked
// most recently; the others that show it (one per score) hang behind it in a chain.
class CNotationLinkedToEngrave : public CNotation {
    DECLARE_DYNAMIC(CNotationLinkedToEngrave)
public:
    void LinkEngrave(CEngrave* pEngrave) override;
    void OnUnlink() override;
    // bAll: every object that shows the record lets it go (any of them may ask).
    void UnlinkEngrave(BOOL bAll) override;

    CNotationLinkedToEngrave* GetNextLinked() const { return m_pNextLinked; }

protected:
    CNotationLinkedToEngrave* m_pNextLinked = nullptr;
};

// ---- Walks

class CListDescendentInfo {
public:
    enum Kind { kIterator = 0, kDelete = 1, kDraw = 2, kFind = 3, kHighlight = 4,
                kAccumulate = 5, kSelect = 7 };
    explicit CListDescendentInfo(int nKind) : m_nKind(nKind) {}
    virtual ~CListDescendentInfo() = default;
    // The walk's step on one child; FALSE stops the listing.
    virtual BOOL Visit(CNotation* pObject) = 0;

    BOOL m_bForward = TRUE;
    BOOL m_bThroughSlices = TRUE;
    BOOL m_bSkipAttached = FALSE;
    int m_nKind;
};

class CDescendentIterator : public CListDescendentInfo {
public:
    static constexpr int kMaxDepth = 40;
    CDescendentIterator() : CListDescendentInfo(kIterator) {}
    BOOL Visit(CNotation* pObject) override;

    CNotation* m_path[kMaxDepth] = {};
    int m_nDepth = 0;
    const CRuntimeClass* m_pClass = nullptr;
    BOOL m_bExact = FALSE;
    BOOL m_bResuming = FALSE;
    int m_nResumeDepth = 0;
    CNotation* m_pFound = nullptr;
};

class CDeleteNotationHierarchy : public CListDescendentInfo {
public:
    explicit CDeleteNotationHierarchy(CNotation* pRoot)
        : CListDescendentInfo(kDelete), m_pRoot(pRoot) {}
    BOOL Visit(CNotation* pObject) override;
    CNotation* m_pRoot;
};

class CDrawObjectAndDescendents : public CListDescendentInfo {
public:
    CDrawObjectAndDescendents() : CListDescendentInfo(kDraw) {}
    BOOL Visit(CNotation* pObject) override;

    CDurevaDC* m_pDC = nullptr;
    POINT m_origin = kSentinelOrigin;
    RECT m_clip;
    BOOL m_bTestClip = TRUE;
    const CRuntimeClass* m_pEventClass = nullptr;
    int m_nEventKey = 0;
    int m_nEventOption = 0;
};

class CFindNotationAtAbsPoint : public CListDescendentInfo {
public:
    CFindNotationAtAbsPoint() : CListDescendentInfo(kFind) {}
    BOOL Visit(CNotation* pObject) override;

    CDurevaDC* m_pDC = nullptr;
    int m_x = 0;
    int m_y = 0;
    int m_dx = 0;
    int m_dy = 0;
    BOOL m_bSkipRoot = TRUE;
    const CRuntimeClass* m_pClass = nullptr;
    CNotation* m_pFound = nullptr;
};

class CHighlightDescendentObjects : public CListDescendentInfo {
public:
    CHighlightDescendentObjects() : CListDescendentInfo(kHighlight) {}
    BOOL Visit(CNotation* pObject) override;
    // The step on one object: its flags, its invalidation, then its children.
    void Apply(CNotation* pObject);

    DWORD m_dwMask = 0;
    BOOL m_bClear = FALSE;
    BOOL m_bInvalidate = FALSE;
    CDurevaDC* m_pDC = nullptr;
    CNotationWindow* m_pWnd = nullptr;
};

class CAccumulateSide : public CListDescendentInfo {
public:
    enum Side { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
    CAccumulateSide() : CListDescendentInfo(kAccumulate) {}
    BOOL Visit(CNotation* pObject) override;
    // Runs the walk from the reference object.
    void Run(CNotation* pReference);
    void AddRect(RECT rect);
    void AddSlopedLine(BOOL bTop, int x1, int y1, int x2, int y2);

    CScore* m_pScore = nullptr;
    CDurevaDC* m_pDC = nullptr;
    CNotation* m_pReference = nullptr;
    POINT m_origin{0, 0};
    POINT m_extra{0, 0};
    int m_nSide = 15;
    BOOL m_bTrackExtremes = FALSE;
    BOOL m_bBuildOutline = FALSE;
    int m_nLeftExtent = 0;
    int m_nRightExtent = 0;
    int m_nTopExtent = 0;
    int m_nBottomExtent = 0;
    int m_nMinX = INT_MAX;
    int m_nMaxX = INT_MIN;
    int m_nMinY = INT_MAX;
    int m_nMaxY = INT_MIN;
    int m_nOption = 0;
    CBlockRegion* m_pLeft = nullptr;
    CBlockRegion* m_pRight = nullptr;
    CBlockRegion* m_pTop = nullptr;
    CBlockRegion* m_pBottom = nullptr;

private:
    void AddSide(int nSide, const RECT& r);
};

class CSelectNotations : public CListDescendentInfo {
public:
    CSelectNotations() : CListDescendentInfo(kSelect) {}
    BOOL Visit(CNotation* pObject) override;

    CDurevaDC* m_pDC = nullptr;
    BOOL* m_pFirstHit = nullptr;
    BOOL* m_pSelecting = nullptr;
    CScore* m_pScore = nullptr;
    POINT m_origin{0, 0};
    RECT m_rect;
    int m_x = 0;
    int m_y = 0;
    CNotationRuntimeClassList* m_pClasses = nullptr;
    BOOL m_bOneClass = FALSE;
    BOOL m_bRestForNoteHead = FALSE;
    CNotation** m_ppFirstSelected = nullptr;
    const CRuntimeClass* m_pChosenClass = nullptr;

private:
    void Apply(CNotation* pObject);
    void Descend(CNotation* pObject, BOOL bSkipAttached);
};

} // namespace QV
