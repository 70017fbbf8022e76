// The walks over the notation tree: drawing, hit finding, selection, highlighting,
// outline accumulation, the resumable iterator and hierarchy deletion.
#include "engine/notation/tree/Notation.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <cstdlib>

namespace QV {

namespace {

bool SamePoint(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

// Puts the device context's viewport origin back when the step ends, also by a throw.
class CViewportOriginRestorer {
public:
    // The caller moves the origin itself and hands over what SetViewportOrg returned; the
    // constructor only records it. The device context is not owned and must outlive this object.
    CViewportOriginRestorer(CDC* pDC, POINT previous) : m_pDC(pDC), m_previous(previous) {}
    ~CViewportOriginRestorer() { m_pDC->SetViewportOrg(m_previous.x, m_previous.y); }
    // A copy would put the origin back a second time, at the end of the copy's own scope.
    CViewportOriginRestorer(const CViewportOriginRestorer&) = delete;
    CViewportOriginRestorer& operator=(const CViewportOriginRestorer&) = delete;

private:
    CDC* m_pDC;
    POINT m_previous;
};

// The start of the first measure on the page of the staff that shows the track, else of
// the page's first measure.
CLocation FirstMeasureOnPage(CPage* pPage, CTrack* pTrack) {
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            CStaff* pStaff = pSystem->GetStaff(i);
            // A staff that shows the track but has no measures is passed over, so a later staff of
            // the same track on this page can still supply the start.
            if (pStaff->GetTrack() == pTrack && pStaff->GetMeasureCount() > 0) {
                return CLocation(pStaff->GetFirstMeasure(FALSE));
            }
        }
    }
    return CLocation(pPage->GetFirstMeasure());
}

// Each shown staff's track remembers where its event lane starts on the page; for tempo
// only the conductor, once. Key pressure is the pitch's (the walk's option).
void PrepareEventLanes(CPage* pPage, const CRuntimeClass* pEventClass, int nKey, int nPitch) {
    CScore* pScore = pPage->GetPageScore();
    CSong* pSong = pScore != nullptr ? pScore->GetSong() : nullptr;
    CStaffArrangement* pArrangement = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    // This also covers a null score or song, since both end as a null arrangement. The tempo
    // branch below relies on it when it uses pScore without a test.
    if (pArrangement == nullptr) {
        return;
    }
    if (pEventClass == RUNTIME_CLASS(CEventTempo)) {
        if (CConductor* pConductor = pScore->GetConductor()) {
            pConductor->PrepareEventLane(pEventClass, nKey, CLocation(pPage->GetFirstMeasure()));
        }
        return;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr) {
            p->GetTrack()->PrepareEventLane(pEventClass, nKey,
                                            FirstMeasureOnPage(pPage, p->GetTrack()), nPitch);
        }
    }
}

} // namespace

// ---- Drawing

BOOL CNotation::DrawObjectAndDescendents(CDurevaDC* pDC, const RECT* pClip, BOOL bTestClip,
                                         const CRuntimeClass* pEventClass, int nKey,
                                         int nOption, int originX, int originY) {
    // The drawing mark and the event lanes both need the page, so an object outside a page is not
    // drawn and FALSE comes back. The search starts at the object itself, so a page can be drawn
    // directly.
    CNotation* pPage = FindAncestor(RUNTIME_CLASS(CPage));
    if (pPage == nullptr) {
        return FALSE;
    }
    // The worker waits for a page while it is marked; the mark goes whatever happens.
    CPageDrawingMark mark(static_cast<CPage*>(pPage));
    // The graph lanes are editing feedback of the screen: the paper never shows them.
    if (pDC != nullptr && pDC->GetDC() != nullptr && pDC->GetDC()->IsPrinting()) {
        pEventClass = nullptr;
    }
    // The lane starts are set once, before the first Draw call of the walk. When printing, the
    // class has just been cleared and this step is skipped.
    if (pEventClass != nullptr) {
        PrepareEventLanes(static_cast<CPage*>(pPage), pEventClass, nKey, nOption);
    }
    CDrawObjectAndDescendents walk;
    walk.m_pDC = pDC;
    walk.m_origin = POINT{originX, originY};
    // A null clip becomes an empty rectangle, so it belongs with bTestClip FALSE, as DrawAll
    // passes it.
    walk.m_clip = pClip != nullptr ? *pClip : RECT{0, 0, 0, 0};
    walk.m_bTestClip = bTestClip;
    walk.m_pEventClass = pEventClass;
    walk.m_nEventKey = nKey;
    walk.m_nEventOption = nOption;
    return walk.Visit(this);
}

// Draws without a clip test and without event lanes. The sentinel origin leaves it to the first
// Visit to work out where the parent lies.
BOOL CNotation::DrawAll(CDurevaDC* pDC) {
    return DrawObjectAndDescendents(pDC, nullptr, FALSE, nullptr, 0, 0, kSentinelOrigin.x,
                                    kSentinelOrigin.y);
}

// Draws one object in its own coordinates by moving the viewport origin to its position, then goes
// on to its children with m_origin advanced to that position. A hidden object takes its whole
// subtree out of the drawing, yet returns TRUE so that its siblings are still visited.
BOOL CDrawObjectAndDescendents::Visit(CNotation* pObject) {
    if (pObject->IsHidden()) {
        return TRUE;
    }
    // Happens at most for the root: from here on m_origin holds a real position, which is passed
    // down instead of being computed again through the parents for each object.
    if (IsSentinelOrigin(m_origin)) {
        m_origin = pObject->GetParentOrigin();
    }
    // Holds for an origin given by the caller as well as for the one passed down. A
    // ListDescendents that reports an object whose GetParent lies elsewhere would trip it.
    QV_ASSERT(SamePoint(m_origin, pObject->GetParentOrigin()));
    const POINT absolute = pObject->GetAbsolutePosition(m_origin);
    CDC* pDevice = m_pDC->GetDC();
    const CDurevaMetrics& m = m_pDC->Metrics();
    // Multiplying before dividing keeps the precision in integer arithmetic: with extents 96 and
    // 1440, x = 300 gives 28800 / 1440 = 20, while 300 / 1440 would already be 0. The context's
    // origin is then added in device units.
    const POINT device{absolute.x * m.viewportExtX / m.windowExtX + m_pDC->GetOriginX(),
                       absolute.y * m.viewportExtY / m.windowExtY + m_pDC->GetOriginY()};
    const POINT previous = pDevice->SetViewportOrg(device.x, device.y);
    CViewportOriginRestorer restore(pDevice, previous);

    const BOOL bVisible = pDevice->IsPrinting() || !m_bTestClip ||
                          pObject->IntersectsRect(m_pDC, FALSE, m_clip, m_origin);
    // A system object is drawn after its descendants and so on top of them; other objects are
    // drawn before theirs.
    const BOOL bLate = pObject->IsSystemObject();
    if (bVisible && !bLate) {
        pObject->Draw(m_pDC);
    }
    BOOL bGoOn = TRUE;
    // When IsPrintable is TRUE the descendants lie inside the object's rectangle, so missing the
    // clip rules them out too and the subtree is skipped. Otherwise children may stick out, and
    // they are visited and tested one by one although the object itself is not drawn.
    if (bVisible || !pObject->IsPrintable()) {
        const POINT saved = m_origin;
        m_origin = absolute;
        bGoOn = pObject->ListDescendents(this);
        // The siblings share the parent's origin, so it has to be back before this step returns.
        m_origin = saved;
        if (bVisible && bLate) {
            // Restores the object's own viewport origin first.
            pDevice->SetViewportOrg(device.x, device.y);
            pObject->Draw(m_pDC);
        }
    }
    return bGoOn;
}

// ---- Hit finding

CNotation* CNotation::FindNotationAtAbsPoint(CDurevaDC* pDC, int x, int y, const POINT* pInflate,
                                             const CRuntimeClass* pClass, BOOL bThroughSlices) {
    CFindNotationAtAbsPoint walk;
    walk.m_pDC = pDC;
    walk.m_x = x;
    walk.m_y = y;
    walk.m_dx = pInflate != nullptr ? pInflate->x : 0;
    walk.m_dy = pInflate != nullptr ? pInflate->y : 0;
    walk.m_pClass = pClass;
    walk.m_bThroughSlices = bThroughSlices;
    // The starting object is not a candidate itself; the search is for something below it.
    walk.m_bSkipRoot = TRUE;
    walk.Visit(this);
    return walk.m_pFound;
}

// Depth-first search that ends at the first hit in listing order. FALSE travels up through the
// ListDescendents calls and stops them; a lister that went on after FALSE would lose the hit,
// because each visit to an object that is not hidden clears m_pFound.
BOOL CFindNotationAtAbsPoint::Visit(CNotation* pObject) {
    if (pObject->IsHidden()) {
        return TRUE;
    }
    // The flag is used up by the first visit, so it exempts the root alone.
    const BOOL bRoot = m_bSkipRoot;
    m_bSkipRoot = FALSE;
    m_pFound = nullptr;
    if (bRoot) {
        return pObject->ListDescendents(this);
    }
    // Without a class, an object is tested before its children and wins over them. With a class,
    // objects of other classes are not hit tested and are simply passed through, so a wanted
    // object is found even where its parent's rectangle misses the point.
    if (m_pClass == nullptr || pObject->IsExactly(m_pClass)) {
        if (pObject->HitTest(m_x, m_y, m_dx, m_dy, m_pDC, kSentinelOrigin)) {
            m_pFound = pObject;
            return FALSE;
        }
        if (m_pClass != nullptr) {
            // Objects of the wanted class hide their own descendants from the search.
            return TRUE;
        }
    }
    return pObject->ListDescendents(this);
}

// ---- Selection

void CNotation::SelectNotations(CDurevaDC* pDC, BOOL* pFirstHit, BOOL* pSelecting, RECT rect,
                                int x, int y, CNotationRuntimeClassList* pClasses,
                                BOOL bOneClass, BOOL bRestForNoteHead,
                                CNotation** ppFirstSelected, const CRuntimeClass* pOneClassGiven) {
    // pFirstHit and pSelecting belong to the caller and must not be null, as Apply reads them
    // untested. The caller sets *pFirstHit to TRUE to start a gesture; because the state lives
    // outside the walk, several calls can share one select-or-deselect decision.
    CSelectNotations walk;
    walk.m_pDC = pDC;
    walk.m_pFirstHit = pFirstHit;
    walk.m_pSelecting = pSelecting;
    walk.m_pScore = GetScore();
    walk.m_origin = GetParentOrigin();
    walk.m_rect = rect;
    walk.m_x = x;
    walk.m_y = y;
    walk.m_pClasses = pClasses;
    walk.m_bOneClass = bOneClass;
    walk.m_bRestForNoteHead = bRestForNoteHead;
    walk.m_ppFirstSelected = ppFirstSelected;
    walk.m_pChosenClass = pOneClassGiven;
    // With a selection already present, its first object fixes the class. Otherwise the class
    // stays open until the walk meets the first object it accepts.
    if (bOneClass && pOneClassGiven == nullptr && walk.m_pScore != nullptr) {
        if (CNotation* pFirst = walk.m_pScore->GetFirstSelected()) {
            walk.m_pChosenClass = pFirst->GetRuntimeClass();
        }
    }
    walk.Visit(this);
}

// Decides for one object whether to apply the selection or to look at its children. An object that
// is applied is not descended into, so its parts are not selected along with it. The result is
// TRUE on each path, so the walk covers the siblings even after a hit.
BOOL CSelectNotations::Visit(CNotation* pObject) {
    if (pObject->IsHidden()) {
        return TRUE;
    }
    QV_ASSERT(SamePoint(m_origin, pObject->GetParentOrigin()));
    // Objects that accept a rectangle are tested against m_rect; the others need the point (m_x,
    // m_y) itself to hit them.
    const BOOL bHit = pObject->AcceptsRectSelection()
                          ? pObject->IntersectsRect(m_pDC, TRUE, m_rect, m_origin)
                          : pObject->HitTest(m_x, m_y, 0, 0, m_pDC, m_origin);
    // A miss does not end the branch, since children may lie outside their parent's rectangle.
    // They are listed with m_bSkipAttached set.
    if (!bHit) {
        Descend(pObject, TRUE);
        return TRUE;
    }
    // Once a class is chosen it alone decides, and m_pClasses is no longer consulted.
    if (m_bOneClass && m_pChosenClass != nullptr) {
        // Read afresh at each hit, because Apply changes the selection during the walk.
        CNotation* pFirst = m_pScore != nullptr ? m_pScore->GetFirstSelected() : nullptr;
        if (pObject->IsExactly(m_pChosenClass)) {
            Apply(pObject);
        } else if (m_bRestForNoteHead && pObject->IsExactly(RUNTIME_CLASS(CRest)) &&
                   pFirst != nullptr && pFirst->IsExactly(RUNTIME_CLASS(CNoteHead))) {
            Apply(pObject);
        } else {
            Descend(pObject, m_bSkipAttached);
        }
        return TRUE;
    }
    // With a null class list and no chosen class nothing is selected; the walk just passes
    // through.
    if (m_pClasses != nullptr && m_pClasses->Contains(pObject->GetRuntimeClass())) {
        if (m_bOneClass) {
            QV_ASSERT(m_pChosenClass == nullptr);
            // The first accepted object sets the class for the rest of the walk; from the next hit
            // on, the branch above takes over.
            m_pChosenClass = pObject->GetRuntimeClass();
        }
        Apply(pObject);
    } else {
        Descend(pObject, m_bSkipAttached);
    }
    return TRUE;
}

void CSelectNotations::Apply(CNotation* pObject) {
    if (m_pScore == nullptr) {
        return;
    }
    // The first object hit decides for the whole gesture: if it was unselected, this and later
    // objects are selected; if it was selected, they are deselected. A missing selection list
    // counts as unselected.
    if (*m_pFirstHit) {
        CSelectedNotationList* pSelection = m_pScore->GetSelection();
        *m_pSelecting = pSelection == nullptr || !pSelection->IsSelected(pObject);
        *m_pFirstHit = FALSE;
    }
    if (*m_pSelecting) {
        m_pScore->SelectNotation(pObject, FALSE);
        // Filled once, so the caller has to start it at null to learn the first object selected.
        if (m_ppFirstSelected != nullptr && *m_ppFirstSelected == nullptr) {
            *m_ppFirstSelected = pObject;
        }
    } else {
        m_pScore->Deselect(pObject);
    }
}

// Lists the children with their parent's absolute position as origin. Both fields are put back
// afterwards, because the siblings of pObject are tested with the same walk object.
void CSelectNotations::Descend(CNotation* pObject, BOOL bSkipAttached) {
    const POINT savedOrigin = m_origin;
    const BOOL bSavedSkip = m_bSkipAttached;
    m_origin = pObject->GetAbsolutePosition(m_origin);
    m_bSkipAttached = bSkipAttached;
    pObject->ListDescendents(this);
    m_origin = savedOrigin;
    m_bSkipAttached = bSavedSkip;
}

// ---- Highlighting

void CNotation::HighlightObjectAndDescendents(DWORD mask, BOOL bClear, BOOL bThroughSlices,
                                              CDurevaDC* pDC, CNotationWindow* pWnd,
                                              BOOL bInvalidate) {
    CHighlightDescendentObjects walk;
    walk.m_dwMask = mask;
    walk.m_bClear = bClear;
    walk.m_bThroughSlices = bThroughSlices;
    walk.m_pDC = pDC;
    walk.m_pWnd = pWnd;
    walk.m_bInvalidate = bInvalidate;
    // The root goes straight to Apply, so an override of HighlightDescendents on the root is not
    // consulted; it is for objects reached as children.
    walk.Apply(this);
}

void CNotation::SetHiddenWithDescendents(CDurevaDC* pDC, CNotationWindow* pWnd) {
    // The walk is told not to invalidate, so the window is not asked to repaint; that remains with
    // the caller.
    HighlightObjectAndDescendents(kNotationHiddenByUser, FALSE, FALSE, pDC, pWnd, FALSE);
}

BOOL CNotation::HighlightDescendents(CListDescendentInfo* pInfo) {
    QV_ASSERT(pInfo->m_nKind == CListDescendentInfo::kHighlight);
    // The cast is valid only for the highlight walk, which the assert checks by its kind.
    static_cast<CHighlightDescendentObjects*>(pInfo)->Apply(this);
    return TRUE;
}

// Goes through the object's virtual method, whose base version calls back into Apply. A class can
// thus change how it and its children take part in highlighting.
BOOL CHighlightDescendentObjects::Visit(CNotation* pObject) {
    return pObject->HighlightDescendents(this);
}

// Unlike drawing and hit finding, this step does not skip hidden objects; otherwise a hidden flag
// could not be cleared again by the same walk.
void CHighlightDescendentObjects::Apply(CNotation* pObject) {
    pObject->ModifyFlags(m_dwMask, m_bClear);
    // The flags change even when there is no window or device context; only the invalidation is
    // left out.
    if (m_bInvalidate && m_pWnd != nullptr && m_pDC != nullptr) {
        RECT r = pObject->GetAbsoluteRect(m_pDC);
        m_pDC->ScaleRect(r);
        // Scaling and then adding the origin is the same conversion from page to device units that
        // the drawing walk makes.
        OffsetRect(&r, m_pDC->GetOriginX(), m_pDC->GetOriginY());
        m_pWnd->InvalidateRect(r, TRUE);
    }
    pObject->ListDescendents(this);
}

// ---- Outline accumulation

void CAccumulateSide::Run(CNotation* pReference) {
    // Distances are measured from the reference object, so its own contribution is taken at origin
    // (0, 0), wherever it lies on the page.
    m_pReference = pReference;
    m_origin = POINT{0, 0};
    Visit(pReference);
}

// The object adds its own shape while m_origin still holds its parent's position in the reference;
// only then does the origin move to the object for its children. Swapping the two steps would
// shift shapes by one level. Hidden objects and their subtrees add nothing.
BOOL CAccumulateSide::Visit(CNotation* pObject) {
    if (pObject->IsHidden()) {
        return TRUE;
    }
    pObject->AccumulateSide(this);
    const POINT saved = m_origin;
    m_origin = pObject->GetPositionInAncestor(m_pReference);
    pObject->ListDescendents(this);
    m_origin = saved;
    return TRUE;
}

void CAccumulateSide::AddRect(RECT rect) {
    const int nCode = m_nSide;
    const int* pSides = nullptr;
    static constexpr int kAll[] = {kLeft, kRight, kTop, kBottom, 0};
    static constexpr int kVertical[] = {kTop, kBottom, 0};
    static constexpr int kHorizontal[] = {kLeft, kRight, 0};
    int single[] = {nCode, 0};
    // The codes for sets are 15 for all four sides, 12 for top and bottom and 5 for left and
    // right. The last is a code of its own and not a sum of the Side values. Other values must
    // name a single side, which AddSide asserts.
    switch (nCode) {
    case 15:
        pSides = kAll;
        break;
    case 12:
        pSides = kVertical;
        break;
    case 5:
        pSides = kHorizontal;
        break;
    default:
        pSides = single;
        break;
    }
    // Moves the rectangle from the parent's coordinates to the reference's, plus the caller's
    // extra shift. It is a copy, so the caller's rectangle is unchanged.
    OffsetRect(&rect, m_origin.x + m_extra.x, m_origin.y + m_extra.y);
    for (const int* p = pSides; *p != 0; ++p) {
        m_nSide = *p;
        AddSide(*p, rect);
    }
    m_nSide = nCode;
}

// Turns the rectangle into an outward distance for one side. With left = -20 and right = 50 the
// left extent is 20 and the right extent 50. The range along the other axis, here top to bottom,
// is what the outline segment covers.
void CAccumulateSide::AddSide(int nSide, const RECT& r) {
    if (nSide != kLeft && nSide != kRight && nSide != kTop && nSide != kBottom) {
        QV_ASSERT(false);
    }
    const bool bHorizontalSide = nSide == kLeft || nSide == kRight;
    auto updatePerpendicular = [&]() {
        if (bHorizontalSide) {
            m_nMinY = std::min(m_nMinY, static_cast<int>(r.top));
            m_nMaxY = std::max(m_nMaxY, static_cast<int>(r.bottom));
        } else {
            m_nMinX = std::min(m_nMinX, static_cast<int>(r.left));
            m_nMaxX = std::max(m_nMaxX, static_cast<int>(r.right));
        }
    };
    int nExtent = 0;
    switch (nSide) {
    case kLeft:
        nExtent = -r.left;
        break;
    case kRight:
        nExtent = r.right;
        break;
    case kTop:
        nExtent = -r.top;
        break;
    default:
        nExtent = r.bottom;
        break;
    }
    // Extents start at 0 and only grow, so a rectangle wholly on the far side of the origin leaves
    // them alone: left = 10 gives -10, and max(0, -10) stays 0.
    auto updateExtent = [&]() {
        int* pExtent = nSide == kLeft    ? &m_nLeftExtent
                       : nSide == kRight ? &m_nRightExtent
                       : nSide == kTop   ? &m_nTopExtent
                                         : &m_nBottomExtent;
        *pExtent = std::max(*pExtent, nExtent);
        updatePerpendicular();
    };
    // Without an outline the sole result is the extremes, and the perpendicular range takes in
    // each rectangle, including those that do not reach past the origin on this side.
    if (!m_bBuildOutline) {
        QV_ASSERT(m_bTrackExtremes);
        updateExtent();
        return;
    }
    // A side counts only where the rectangle reaches past the reference's origin.
    const bool bCounts = nSide == kLeft || nSide == kTop ? nExtent > 0 : nExtent >= 1;
    if (!bCounts) {
        return;
    }
    CBlockRegion* pOutline = nSide == kLeft    ? m_pLeft
                             : nSide == kRight ? m_pRight
                             : nSide == kTop   ? m_pTop
                                               : m_pBottom;
    // The outline may be null; the extents are still tracked below.
    if (pOutline != nullptr) {
        const CBlockRegion segment = bHorizontalSide ? CBlockRegion(r.top, r.bottom, nExtent)
                                                     : CBlockRegion(r.left, r.right, nExtent);
        pOutline->UnionWith(&segment);
    }
    if (m_bTrackExtremes) {
        updateExtent();
    }
}

// Approximates a slanted line by flat steps in the top or bottom outline. Only the outline
// receives them; the extents and the minimum and maximum fields are not changed.
void CAccumulateSide::AddSlopedLine(BOOL bTop, int x1, int y1, int x2, int y2) {
    // The steps run from left to right, so a vertical line or one given right to left adds
    // nothing.
    if (x2 - x1 < 1) {
        return;
    }
    int sx = x1;
    int sy = y1;
    if (bTop) {
        if (y1 >= 0 && y2 >= 0) {
            return;
        }
        if (y1 >= 0) {
            // Moves the start to where the line crosses zero. From (0, 10) to (100, -10) that is
            // 100 + 100 * -10 / 20 = 50. The divisor cannot be 0, since y1 >= 0 and y2 < 0 here.
            sx = x2 + (x2 - x1) * y2 / (y1 - y2);
            sy = 0;
        }
        if (y2 >= 0) {
            y2 = 0;
        }
    } else {
        if (y1 < 1 && y2 < 1) {
            return;
        }
        if (y1 < 0) {
            // The same crossing for the bottom side: from (0, -10) to (100, 10) it is 100 - 100 *
            // 10 / 20 = 50. Here y2 >= 1 and y1 < 0, so the divisor is positive.
            sx = x2 - (x2 - x1) * y2 / (y2 - y1);
            sy = 0;
        }
        if (y2 < 0) {
            y2 = 0;
        }
    }
    // The steps run from the (possibly moved) start to the line's end.
    const int w = x2 - sx;
    const int dy = y2 - sy;
    // About one step for each 32 units of height, and at least one. From (0, 0) to (90, -100) n is
    // 3: the steps end at x = 30, 60 and 90 with y = -33, -66 and -100, each taking the height at
    // its right end.
    const int n = std::max(1, std::abs(dy) / 32);
    CBlockRegion* pOutline = bTop ? m_pTop : m_pBottom;
    const int ox = m_origin.x + m_extra.x;
    const int oy = m_origin.y + m_extra.y;
    int prevX = sx;
    for (int i = 1; i <= n; ++i) {
        const int x = sx + i * w / n;
        const int y = sy + i * dy / n;
        if (bTop ? y > 0 : y < 0) {
            break;
        }
        if (pOutline != nullptr) {
            const int height = bTop ? -(y + oy) : y + oy;
            const CBlockRegion segment(prevX + ox, x + ox, height);
            pOutline->UnionWith(&segment);
        }
        prevX = x;
    }
}

int CNotation::GetDescendentsLeft(CDurevaDC* pDC, int* pExtent, CBlockRegion* pOutline, int dx,
                                  int dy) {
    CAccumulateSide walk;
    walk.m_pScore = GetScore();
    walk.m_pDC = pDC;
    walk.m_extra = POINT{dx, dy};
    walk.m_nSide = CAccumulateSide::kLeft;
    // Outline and extent are built in one walk. pOutline may be null when only the number is
    // wanted, and the result is 0 when nothing reaches left of this object's origin.
    walk.m_bBuildOutline = TRUE;
    walk.m_bTrackExtremes = TRUE;
    walk.m_pLeft = pOutline;
    walk.Run(this);
    if (pExtent != nullptr) {
        *pExtent = walk.m_nLeftExtent;
    }
    return walk.m_nLeftExtent;
}

int CNotation::GetDescendentsRight(CDurevaDC* pDC, int* pExtent, CBlockRegion* pOutline, int dx,
                                   int dy) {
    CAccumulateSide walk;
    walk.m_pScore = GetScore();
    walk.m_pDC = pDC;
    walk.m_extra = POINT{dx, dy};
    walk.m_nSide = CAccumulateSide::kRight;
    walk.m_bBuildOutline = TRUE;
    walk.m_bTrackExtremes = TRUE;
    walk.m_pRight = pOutline;
    walk.Run(this);
    if (pExtent != nullptr) {
        *pExtent = walk.m_nRightExtent;
    }
    return walk.m_nRightExtent;
}

void CNotation::GetDescendentsVerticalExtent(CDurevaDC* pDC, CBlockRegion* pTop,
                                             CBlockRegion* pBottom, int dx, int dy) {
    CAccumulateSide walk;
    walk.m_pScore = GetScore();
    walk.m_pDC = pDC;
    walk.m_extra = POINT{dx, dy};
    walk.m_nSide = 12;
    // m_bTrackExtremes stays FALSE, so the two outlines are the only result. Segments are united
    // with what they already contain.
    walk.m_bBuildOutline = TRUE;
    walk.m_pTop = pTop;
    walk.m_pBottom = pBottom;
    walk.Run(this);
}

RECT CNotation::GetDescendentsBounds(CDurevaDC* pDC, int nOption, int nSideSet) {
    if (nSideSet != 5 && nSideSet != 12 && nSideSet != 15) {
        QV_ASSERT(false);
    }
    CAccumulateSide walk;
    walk.m_pScore = GetScore();
    walk.m_pDC = pDC;
    walk.m_nSide = nSideSet;
    walk.m_nOption = nOption;
    // No outline is built, so AddSide feeds the extremes directly. Where a side comes from an
    // extent the rectangle includes this object's origin: content from x = 10 to 30 gives left 0
    // and right 30.
    walk.m_bTrackExtremes = TRUE;
    walk.Run(this);
    switch (nSideSet) {
    case 5:
        // Top and bottom come from the perpendicular range. If no object added a rectangle, they
        // are still INT_MAX and INT_MIN; case 12 has the same for left and right.
        return RECT{-walk.m_nLeftExtent, walk.m_nMinY, walk.m_nRightExtent, walk.m_nMaxY};
    case 12:
        return RECT{walk.m_nMinX, -walk.m_nTopExtent, walk.m_nMaxX, walk.m_nBottomExtent};
    default:
        return RECT{-walk.m_nLeftExtent, -walk.m_nTopExtent, walk.m_nRightExtent,
                    walk.m_nBottomExtent};
    }
}

// ---- Iterator

namespace {

bool IteratorMatches(const CDescendentIterator* pIter, const CNotation* pObject) {
    return pIter->m_bExact ? pObject->IsExactly(pIter->m_pClass)
                           : pObject->IsKindOf(pIter->m_pClass);
}

} // namespace

CNotation* CNotation::FindFirstDescendent(CDescendentIterator* pIter, const CRuntimeClass* pClass,
                                          BOOL bForward, BOOL bThroughSlices, BOOL bExact) {
    QV_ASSERT(pClass != nullptr);
    pIter->m_pClass = pClass;
    pIter->m_bExact = bExact;
    // The root must not match the class itself, as Visit does not test the object at depth 0 and
    // would not report it.
    QV_ASSERT(!IteratorMatches(pIter, this));
    pIter->m_bForward = bForward;
    pIter->m_bThroughSlices = bThroughSlices;
    pIter->m_nDepth = 0;
    pIter->m_bResuming = FALSE;
    pIter->m_pFound = nullptr;
    pIter->m_path[0] = this;
    pIter->Visit(this);
    return pIter->m_pFound;
}

// Repeats the walk from the root and follows the stored path down to the object returned last. The
// tree and its listing order must be unchanged since then: if an object of the path is no longer
// listed, the rest is skipped and the result is null. Not to be called again after a null result.
CNotation* CNotation::FindNextDescendent(CDescendentIterator* pIter) {
    QV_ASSERT(pIter->m_path[0] == this);
    QV_ASSERT(pIter->m_pFound != nullptr && pIter->m_pFound == pIter->m_path[pIter->m_nDepth]);
    pIter->m_bResuming = TRUE;
    pIter->m_nResumeDepth = pIter->m_nDepth;
    pIter->m_nDepth = 0;
    pIter->m_pFound = nullptr;
    pIter->Visit(this);
    return pIter->m_pFound;
}

// Sets the iterator up as if it had just returned pCurrent, so that FindNextDescendent goes on
// from there. The class looked for is that of pCurrent, with derived classes included unless
// bExact is set.
CNotation* CNotation::StartDescendentIteratorAt(CDescendentIterator* pIter, CNotation* pCurrent,
                                                BOOL bForward, BOOL bThroughSlices,
                                                BOOL bExact) {
    pIter->m_pClass = pCurrent->GetRuntimeClass();
    pIter->m_bExact = bExact;
    pIter->m_bForward = bForward;
    pIter->m_bThroughSlices = bThroughSlices;
    pIter->m_bResuming = FALSE;
    CNotation* chain[CDescendentIterator::kMaxDepth];
    int n = 0;
    // Climbs through GetParent, so pCurrent must lie below this object. The parents must also be
    // the objects that list each other in the walk, or resuming will not find the path.
    for (CNotation* p = pCurrent; p != this; p = p->GetParent()) {
        QV_ASSERT(p != nullptr && n < CDescendentIterator::kMaxDepth - 1);
        chain[n++] = p;
    }
    pIter->m_path[0] = this;
    for (int i = 0; i < n; ++i) {
        // The chain was collected bottom up and is reversed here. For an object two levels down,
        // chain holds the object and its parent; the path becomes root, parent, object, with depth
        // 2.
        pIter->m_path[i + 1] = chain[n - 1 - i];
    }
    pIter->m_nDepth = n;
    pIter->m_pFound = pCurrent;
    return pCurrent;
}

// Keeps m_path[0..m_nDepth] equal to the path from the root to the current object. When a match
// stops the walk, the FALSE returns skip the decrements, so path and depth stay on the found
// object for the next call.
BOOL CDescendentIterator::Visit(CNotation* pObject) {
    QV_ASSERT(m_nDepth < kMaxDepth);
    if (m_bResuming) {
        if (pObject != m_path[m_nDepth]) {
            // A sibling before the path: already walked.
            return TRUE;
        }
        if (m_nDepth == m_nResumeDepth) {
            // The object returned last: go on with its next sibling.
            m_bResuming = FALSE;
            // The children of the object returned last are not listed, so a match nested inside
            // another match is not reported.
            return TRUE;
        }
        ++m_nDepth;
        if (!pObject->ListDescendents(this)) {
            return FALSE;
        }
        --m_nDepth;
        return TRUE;
    }
    m_path[m_nDepth] = pObject;
    if (m_nDepth > 0 && IteratorMatches(this, pObject)) {
        m_pFound = pObject;
        return FALSE;
    }
    ++m_nDepth;
    if (!pObject->ListDescendents(this)) {
        return FALSE;
    }
    --m_nDepth;
    return TRUE;
}

// ---- Hierarchy deletion

void CNotation::DeleteHierarchy() {
    CDeleteNotationHierarchy walk(this);
    walk.Visit(this);
}

// Works from the bottom up, so that an object's children can still be listed when their turn
// comes. Hidden objects are included, and the constant TRUE keeps the listing from ending early.
BOOL CDeleteNotationHierarchy::Visit(CNotation* pObject) {
    pObject->ListDescendents(this);
    // The children are gone: the object forgets them before it goes itself.
    pObject->ClearChildLinks();
    // The root survives with its child links cleared. The others are told not to remove themselves
    // from the parent, which is still listing its children at this moment, nor to delete children,
    // which are already gone.
    if (pObject != m_pRoot) {
        pObject->Delete(FALSE, FALSE, FALSE, TRUE);
    }
    return TRUE;
}

} // namespace QV
