/*
 * Gives the objects of the notation tree their shared behaviour. Positions are sums of offsets up
 * the parent chain, and the same climb answers which staff, measure, score and song an object
 * belongs to. Handle drags run in a fixed order: HitTestHandle finds the grabbed handle and opens
 * a command, DragHandle moves the object step by step, and EndHandleDrag makes the last step and
 * updates the notation. Objects that show the same engrave record form a list that starts at the
 * record, and they can be detached one at a time or all together.
 */
#include "engine/notation/tree/Notation.h"

#include "engine/engrave/engrave.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <string>

namespace QV {

IMPLEMENT_DYNAMIC(CNotation, CObject)
IMPLEMENT_DYNAMIC(CNotationLinkedToEngrave, CNotation)

namespace {

// A record deleted or freed while objects of the tree still show it (a note deleted by a
// command, a rolled-back command's new record): they forget it before its undo step may
// free it, and the next engraving of their measure drops them as it drops any object whose
// record left.
void ForgetLeavingRecord(CNotation* pShown, CEngrave* pRecord) {
    // The comparison skips an object that is already detached or shows another record. Passing
    // TRUE makes a linked object detach all the others on the record as well.
    if (pShown->GetEngrave() == pRecord) {
        pShown->UnlinkEngrave(TRUE);
    }
}

// The constant exists for its initializer: the comma expression installs the hook while this
// file's statics are set up, then yields true. Removing it as an unread value would leave the hook
// uninstalled.
const bool g_bLeavingRecordHookInstalled =
    (CEngrave::SetLeftWhileShownHook(ForgetLeavingRecord), true);

// The handle size in device pixels, shared by every object.
SIZE g_handleSize{11, 11};

} // namespace

// Climbs until a class that overrides this answers, as CMeasure does; a chain without one ends in
// null.
CTrack* CNotation::GetStaffContext() const {
    const CNotation* pParent = GetParent();
    return pParent != nullptr ? pParent->GetStaffContext() : nullptr;
}

// A class that is positioned or hit-tested must override GetOffset and GetLocalRect, since the
// base versions only assert.
POINT CNotation::GetOffset() const {
    QV_ASSERT(false);
    return POINT{0, 0};
}

RECT CNotation::GetLocalRect(CDurevaDC*, BOOL) const {
    QV_ASSERT(false);
    return RECT{0, 0, 0, 0};
}

// The climb ends at an override; an object whose chain has none gets 64.
int CNotation::GetStaffSize() const {
    const CNotation* pParent = GetParent();
    return pParent != nullptr ? pParent->GetStaffSize() : 64;
}

// CMeasure overrides this with its own number, so objects below a measure get that number. A chain
// without an override gives -1.
int CNotation::GetMeasureNumber() const {
    const CNotation* pParent = GetParent();
    return pParent != nullptr ? pParent->GetMeasureNumber() : -1;
}

// A caller that already knows the parent's origin passes it and saves the climb; the sentinel asks
// for it to be worked out. With origin 100, offset 5, a local span of 10 to 20 and dx 2, the hit
// span is 113 to 127, where 113 hits and 127 misses because PtInRect leaves out the right and
// bottom edges.
BOOL CNotation::HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const {
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    const POINT offset = GetOffset();
    RECT r = GetLocalRect(pDC, TRUE);
    OffsetRect(&r, origin.x + offset.x, origin.y + offset.y);
    InflateRect(&r, dx, dy);
    return PtInRect(&r, POINT{x, y});
}

// Rectangles that merely touch along an edge do not intersect, as IntersectRect needs a non-empty
// overlap.
BOOL CNotation::IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                               POINT parentOrigin) const {
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    const POINT offset = GetOffset();
    RECT r = GetLocalRect(pDC, bExtended);
    OffsetRect(&r, origin.x + offset.x, origin.y + offset.y);
    RECT out;
    return IntersectRect(&out, &r, &rect);
}

// The base ignores all four flags and frees the object, so the caller must not use it afterwards.
// Classes with children or a place in their parent override this.
void CNotation::Delete(BOOL, BOOL, BOOL, BOOL) {
    delete this;
}

void CNotation::LinkEngrave(CEngrave*) {
    QV_ASSERT(false);
}

// Must run while the object is still attached to its parents: GetScore climbs that chain, and
// without a score the Deselect is skipped.
void CNotation::OnUnlink() {
    if (CScore* pScore = GetScore()) {
        pScore->Deselect(this);
    }
}

void CNotation::SetEngrave(CEngrave*) {
    QV_ASSERT(false);
}

// The plain version assumes that a record has one object, so the flag makes no difference. Both
// directions are cleared, the record's pointer first and then the object's own.
void CNotation::UnlinkEngrave(BOOL) {
    CEngrave* pEngrave = GetEngrave();
    if (pEngrave == nullptr) {
        return;
    }
    pEngrave->SetNotationObject(nullptr);
    SetEngrave(nullptr);
    QV_ASSERT(GetEngrave() == nullptr);
}

void CNotation::ModifyFlags(DWORD mask, BOOL bClear) {
    if (bClear) {
        m_dwFlags &= ~mask;
    } else {
        m_dwFlags |= mask;
    }
}

BOOL CNotation::AccumulateSide(CAccumulateSide* pInfo) {
    // In the parent's coordinates: an object below the reference adds its offset.
    RECT r = GetLocalRect(pInfo->m_pDC, FALSE);
    if (pInfo->m_pReference != this) {
        const POINT o = GetOffset();
        OffsetRect(&r, o.x, o.y);
    }
    pInfo->AddRect(r);
    return TRUE;
}

// ---- Positions

POINT CNotation::GetAbsolutePosition(POINT origin) const {
    const POINT offset = GetOffset();
    if (!IsSentinelOrigin(origin)) {
        return POINT{origin.x + offset.x, origin.y + offset.y};
    }
    // With offsets (3,4) here, (10,20) in the parent and (0,100) in the root, the result is
    // (13,124).
    POINT p = offset;
    for (const CNotation* pUp = GetParent(); pUp != nullptr; pUp = pUp->GetParent()) {
        const POINT o = pUp->GetOffset();
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT CNotation::GetParentOrigin() const {
    const CNotation* pParent = GetParent();
    return pParent != nullptr ? pParent->GetAbsolutePosition() : POINT{0, 0};
}

// The ancestor's own offset is left out, so asking for the object itself gives (0,0). A pAncestor
// that is not on the parent chain fails the assertion; null stands for the end of the chain and
// gives the absolute position.
POINT CNotation::GetPositionInAncestor(const CNotation* pAncestor) const {
    POINT p{0, 0};
    for (const CNotation* pUp = this; pUp != pAncestor; pUp = pUp->GetParent()) {
        QV_ASSERT(pUp != nullptr);
        const POINT o = pUp->GetOffset();
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

RECT CNotation::CalcAbsoluteRect(CDurevaDC* pDC) const {
    RECT r = GetLocalRect(pDC, FALSE);
    const POINT p = GetAbsolutePosition();
    OffsetRect(&r, p.x, p.y);
    return r;
}

// Differs from CalcAbsoluteRect only in asking for the extended rectangle, the one HitTest also
// uses.
RECT CNotation::CalcAbsoluteExtendedRect(CDurevaDC* pDC) const {
    RECT r = GetLocalRect(pDC, TRUE);
    const POINT p = GetAbsolutePosition();
    OffsetRect(&r, p.x, p.y);
    return r;
}

// The search starts with the object itself and matches the exact class, so an object of a subclass
// is passed by. That is why GetScore also works when called on the score.
CNotation* CNotation::FindAncestor(const CRuntimeClass* pClass) const {
    for (const CNotation* p = this; p != nullptr; p = p->GetParent()) {
        if (p->IsExactly(pClass)) {
            return const_cast<CNotation*>(p);
        }
    }
    return nullptr;
}

CScore* CNotation::GetScore() const {
    CNotation* p = FindAncestor(RUNTIME_CLASS(CScore));
    QV_ASSERT(p == nullptr || p->IsKindOf(RUNTIME_CLASS(CScore)));
    return static_cast<CScore*>(p);
}

CSong* CNotation::GetSong() const {
    CScore* pScore = GetScore();
    return pScore != nullptr ? pScore->GetSong() : nullptr;
}

CStaffArrangement* CNotation::GetStaffArrangement() const {
    CSong* pSong = GetSong();
    return pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
}

CUndoManager* CNotation::GetUndoManager() const {
    CSong* pSong = GetSong();
    return pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
}

BOOL CNotation::QueryView(int nRequest, int* pAnswer) const {
    CScore* pScore = GetScore();
    return pScore != nullptr ? pScore->CallViewHook(this, nRequest, pAnswer) : FALSE;
}

// The answer counts only if the view hook returned nonzero; with no score or no reply the result
// is 0.
BOOL CNotation::IsViewInSelectMode() const {
    int nAnswer = 0;
    return QueryView(2, &nAnswer) ? nAnswer : 0;
}

void CNotation::DeleteDescendentsOfClass(const CRuntimeClass* pClass, BOOL bOption) {
    // The objects are collected first: the iterator's path must not change under it.
    std::vector<CNotation*> found;
    CDescendentIterator it;
    for (CNotation* p = FindFirstDescendent(&it, pClass, TRUE, TRUE, FALSE); p != nullptr;
         p = FindNextDescendent(&it)) {
        found.push_back(p);
    }
    // bOption is handed on as Delete's third flag, which CMeasure names bKeepReused.
    for (CNotation* p : found) {
        QV_ASSERT(p->IsKindOf(pClass));
        p->Delete(TRUE, TRUE, bOption, TRUE);
    }
}

// ---- Handles

void CNotation::SetHandleSize(int cx, int cy) {
    g_handleSize = SIZE{cx, cy};
}

SIZE CNotation::GetHandleSize() {
    return g_handleSize;
}

SIZE CNotation::GetHandleExtent(CDurevaDC* pDC) {
    // Turns device pixels into logical units. Multiplying before dividing keeps the integer result
    // close: 11 pixels at 3 to 2 give 16, while dividing first would give 11.
    const CDurevaMetrics& m = pDC->Metrics();
    return SIZE{g_handleSize.cx * m.windowExtX / m.viewportExtX,
                g_handleSize.cy * m.windowExtY / m.viewportExtY};
}

// The default places the handle in local coordinates, directly above the top left corner: with a
// top of 50 and a height of 22 it spans 28 to 50. The index is ignored, so a class with several
// handles needs its own version.
BOOL CNotation::GetHandlePoint(CDurevaDC* pDC, int, POINT* pPoint, BOOL* pFlag) const {
    QV_ASSERT(HasHandles() > 0);
    const RECT r = GetLocalRect(pDC, FALSE);
    *pPoint = POINT{r.left, r.top - GetHandleExtent(pDC).cy};
    if (pFlag != nullptr) {
        *pFlag = FALSE;
    }
    return TRUE;
}

BOOL CNotation::GetHandleRect(CDurevaDC* pDC, int nIndex, RECT* pRect) const {
    POINT p;
    BOOL bFlag = FALSE;
    if (!GetHandlePoint(pDC, nIndex, &p, &bFlag)) {
        return FALSE;
    }
    const SIZE e = GetHandleExtent(pDC);
    *pRect = RECT{p.x, p.y, p.x + e.cx, p.y + e.cy};
    return TRUE;
}

// Same point as GetHandlePoint, moved from local to absolute coordinates; HitTestHandle compares
// it with the mouse position.
BOOL CNotation::GetAbsoluteHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint) const {
    BOOL bFlag = FALSE;
    if (!GetHandlePoint(pDC, nIndex, pPoint, &bFlag)) {
        return FALSE;
    }
    const POINT a = GetAbsolutePosition();
    pPoint->x += a.x;
    pPoint->y += a.y;
    return TRUE;
}

void CNotation::DrawHandles(CDurevaDC* pDC, int x, int y, BOOL bActive, BOOL bFilled) {
    pDC->SetMode(4);
    CDC* pDevice = pDC->GetDC();
    const COLORREF color = pDC->GetColorForFlagBits(bActive ? 1 : 2);
    const SIZE e = GetHandleExtent(pDC);
    // The pen and brush are locals, so RestoreDC has to deselect them before they are destroyed at
    // the end of the function.
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    // The pen and brush go back with the device context's state.
    const int nSaved = pDevice->SaveDC();
    pDevice->SelectObject(&pen);
    // Rectangle fills with the selected brush; the null brush leaves just the outline.
    if (bFilled) {
        pDevice->SelectObject(&brush);
    } else {
        pDevice->SelectStockObject(NULL_BRUSH);
    }
    pDevice->Rectangle(x, y, x + e.cx, y + e.cy);
    pDevice->RestoreDC(nSaved);
}

BOOL CNotation::HitTestHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, CPage* pPage, int x,
                              int y) {
    CScore* pScore = GetScore();
    if (pScore == nullptr || HasHandles() == 0) {
        return FALSE;
    }
    const SIZE e = GetHandleExtent(pDC);
    // Starts from the owner and goes through its parts, so a handle of a sibling part is found
    // too. Parts on another page are skipped.
    for (CNotation* pPart = GetOwnerObject(); pPart != nullptr; pPart = pPart->GetNextPart()) {
        if (pPart->FindAncestor(RUNTIME_CLASS(CPage)) != pPage) {
            continue;
        }
        for (int i = 0; i < HasHandles(); ++i) {
            POINT p;
            if (!pPart->GetAbsoluteHandlePoint(pDC, i, &p)) {
                continue;
            }
            const RECT r{p.x, p.y, p.x + e.cx, p.y + e.cy};
            if (!PtInRect(&r, POINT{x, y})) {
                continue;
            }
            // pInfo is filled only on a hit, and only a hit opens a command. The grab offset keeps
            // the handle from jumping to the mouse: a press at (105,52) on a handle at (100,50)
            // stores (5,2).
            pInfo->nHandle = i;
            pInfo->grabOffset = POINT{x - p.x, y - p.y};
            pInfo->start = p;
            pInfo->last = p;
            pInfo->pObject = pPart;
            pPart->OnHandleDragStart(pInfo, pDC);
            const std::string label = std::string("Move ") + pPart->GetTypeName();
            pScore->BeginCommand(label.c_str(), 0);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CNotation::DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved,
                           int a, int b) {
    if (HasHandles() == 0) {
        if (pMoved != nullptr) {
            *pMoved = FALSE;
        }
        return FALSE;
    }
    // Moves by the distance since the last call, not since the start. With a grab offset of (5,2)
    // and last at (100,50), a mouse at (115,60) means (110,58) and a move of (10,8).
    const POINT now{x - pInfo->grabOffset.x, y - pInfo->grabOffset.y};
    MoveBy(now.x - pInfo->last.x, now.y - pInfo->last.y, pDC, a, b);
    // Without this the next call would add the same distance again.
    pInfo->last = now;
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

void CNotation::EndHandleDrag(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, int a,
                              int b) {
    // The step to the release point comes first, so OnHandleMoved runs with the object at its
    // final place; the notation is updated after both.
    BOOL bMoved = FALSE;
    DragHandle(pDC, pInfo, x, y, &bMoved, a, b);
    OnHandleMoved(pDC, pInfo);
    if (CScore* pScore = GetScore()) {
        pScore->UpdateNotation(-1, TRUE);
    }
}

// ---- Linked objects

void CNotationLinkedToEngrave::LinkEngrave(CEngrave* pEngrave) {
    // Puts the object at the front of the record's list: linking A and then B gives record, B, A.
    // A null record only clears the object's own pointer.
    SetEngrave(pEngrave);
    QV_ASSERT(GetEngrave() == pEngrave);
    if (pEngrave == nullptr) {
        return;
    }
    CNotation* pHead = pEngrave->GetNotationObject();
    if (pHead != nullptr) {
        QV_ASSERT(pHead->IsKindOf(RUNTIME_CLASS(CNotationLinkedToEngrave)));
        // The old head has to be saved here before SetNotationObject replaces it, or the rest of
        // the list would be lost.
        m_pNextLinked = static_cast<CNotationLinkedToEngrave*>(pHead);
    }
    pEngrave->SetNotationObject(this);
    QV_ASSERT(pEngrave->GetNotationObject() == this);
}

void CNotationLinkedToEngrave::UnlinkEngrave(BOOL bAll) {
    CEngrave* pEngrave = GetEngrave();
    if (pEngrave == nullptr) {
        return;
    }
    // The cast rests on LinkEngrave, which asserts that a record's earlier object is of this
    // class.
    auto* pHead = static_cast<CNotationLinkedToEngrave*>(pEngrave->GetNotationObject());
    if (bAll) {
        // Any of the objects that show the record (a bracket of any system) unlinks them
        // all, from the newest.
        bool bShown = false;
        for (CNotationLinkedToEngrave* p = pHead; p != nullptr && !bShown; p = p->m_pNextLinked)
            bShown = p == this;
        QV_ASSERT(bShown);
        for (CNotationLinkedToEngrave* p = pHead; p != nullptr;) {
            // The next pointer is read before it is cleared, otherwise the walk would stop after
            // one object.
            CNotationLinkedToEngrave* pNext = p->m_pNextLinked;
            p->SetEngrave(nullptr);
            p->m_pNextLinked = nullptr;
            p = pNext;
        }
        pEngrave->SetNotationObject(nullptr);
        return;
    }
    // Taking out one object closes the gap: from C, B, A, unlinking B makes C point to A. The head
    // has no predecessor, so the record itself is moved on to the next object.
    if (pHead == this) {
        pEngrave->SetNotationObject(m_pNextLinked);
    } else {
        for (CNotationLinkedToEngrave* p = pHead; p != nullptr; p = p->m_pNextLinked) {
            if (p->m_pNextLinked == this) {
                p->m_pNextLinked = m_pNextLinked;
                break;
            }
        }
    }
    // Cleared only after the neighbours are joined, since they take over m_pNextLinked.
    SetEngrave(nullptr);
    m_pNextLinked = nullptr;
}

void CNotationLinkedToEngrave::OnUnlink() {
    CNotation::OnUnlink();
    // The local pointer is needed because unlinking clears GetEngrave. Detaching comes before the
    // record's Delete, so the record no longer refers to any object of the tree by then.
    if (CEngrave* pEngrave = GetEngrave()) {
        // The record unlinks every object that shows it and leaves its owner, undoably.
        UnlinkEngrave(TRUE);
        pEngrave->Delete(GetUndoManager(), true);
    }
    QV_ASSERT(m_pNextLinked == nullptr);
}

} // namespace QV
