/*
 * Lays out, draws, hit-tests and edits slurs, and creates them between notes. The data of a slur
 * lives in a CEngraveSlur: end locations, x offsets, heights from the staff top, and two control
 * points. GetBezierPoints turns that data into the four curve points from which drawing, handles,
 * hit testing and bounds all work. Edits set the ends first and then call FitCurve, which derives
 * the control points from them. A slur that crosses systems has one CSlur part for each system it
 * is split over, linked to the previous part and sharing the same engraving object.
 */
#include "engine/notation/elements/Slur.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/elements/Slur.cpp"

namespace QV {

IMPLEMENT_DYNAMIC(CSlur, CSpanningObject)

CSlur::CSlur(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveSlur* pEngrave)
    : CSpanningObject(pOwner, pPrevious, pEngrave) {
    QV_ASSERT(GetOwnerSystem() == pOwner);
    Attach();
}

CEngraveSlur* CSlur::GetSlurEngrave() const {
    QV_ASSERT(m_pEngrave != nullptr && m_pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveSlur)));
    return static_cast<CEngraveSlur*>(m_pEngrave);
}

BOOL CSlur::IsAbove() const {
    return GetSlurEngrave()->IsUpward();
}

CNotationPtr* CSlur::CreateNotationPtr() {
    return new CSpanningObjectPtr(this, RUNTIME_CLASS(CSlur), TRUE, TRUE);
}

// The next part is given the same engraving object, so an edit made through either part changes
// both. What differs is the owner system and the split fractions, which are set here for the new
// system.
CSpanningObject* CSlur::CreateNextPart(CDurevaDC* pDC, CSystem* pNext) {
    auto* pPart = new CSlur(pNext, this, GetSlurEngrave());
    pPart->SetSplitFractions(pNext, pDC);
    return pPart;
}

// Each arm is 60 percent of the span long and rises at 67.5 degrees, turned by a quarter of the
// slope between the ends. A level span of 100 gives h 60, r 144 and n 156, so the arm is 23 across
// and 55 high. The results are the form FitCurve stores: x from the arm's own end, y as a height
// from the staff.
CSlurControls CSlur::ComputeControls(int nDistance, int nStartX, int nEndX, int nStartY,
                                     int nEndY, BOOL bAbove) {
    const int l = nDistance + nEndX - nStartX;
    const int h = l * 60 / 100;
    // Heights grow downwards, so theta is positive when the end lies higher than the start. A slur
    // above then gets a steeper start arm and a flatter end arm; below, it is the other way round.
    const double theta = std::atan2(static_cast<double>(nStartY - nEndY), static_cast<double>(l));
    const double q = 75 * 1.57079632675;
    const double as = (bAbove ? q + 25 * theta : q - 25 * theta) / 100;
    const double ae = (bAbove ? q - 25 * theta : q + 25 * theta) / 100;
    const double sign = bAbove ? -1 : 1;
    const int rs = static_cast<int>(sign * std::trunc(h * std::tan(as)));
    const int re = static_cast<int>(sign * std::trunc(h * std::tan(ae)));
    auto arm = [h](int r, int& dx, int& dy) {
        const auto hh = static_cast<std::int64_t>(h);
        const int n = static_cast<int>(std::trunc(std::sqrt(static_cast<double>(hh * hh + 1LL * r * r))));
        // A span of less than two units makes h zero, and with it r and n. The arm then collapses
        // onto its end instead of dividing by zero.
        if (n == 0) {
            dx = 0;
            dy = 0;
            return;
        }
        dx = static_cast<int>(hh * hh / n);
        dy = static_cast<int>(hh * r / n);
        // An arm rises at most 144 units, and dx shrinks in the same ratio so that the direction
        // is kept. A level span of 500 first gives 114 across and 277 high, which becomes 59 and
        // 144.
        if (std::abs(dy) > 144) {
            dx = 144 * dx / std::abs(dy);
            dy = dy < 0 ? -144 : 144;
        }
    };
    int dxs = 0;
    int dys = 0;
    int dxe = 0;
    int dye = 0;
    arm(rs, dxs, dys);
    arm(re, dxe, dye);
    return CSlurControls{dxs, nStartY + dys, -dxe, nEndY + dye};
}

// The offsets and heights are read from the engraving object, so callers must set both ends before
// calling this. It overwrites both control points, including any that were dragged by hand.
void CSlur::FitCurve(CUndoManager* pUndo, int nDistance, BOOL bAbove, CDurevaDC*) {
    CEngraveSlur* p = GetSlurEngrave();
    p->PrepareChange(pUndo);
    const CSlurControls c = ComputeControls(nDistance, p->m_nStartOffset, p->m_nEndOffset,
                                            p->m_nStartHeight, p->m_nEndHeight, bAbove);
    p->SetEndPoint(pUndo, true, c.nStartX, c.nStartY);
    p->SetEndPoint(pUndo, false, c.nEndX, c.nEndY);
}

// The points are relative to the system. Each control point's x counts from its own end, while
// both control heights count from the top of the start staff, even when the end is in another
// staff. Points 0 and 3 are the ends, 1 and 2 the control points.
void CSlur::GetBezierPoints(CDurevaDC* pDC, POINT points[4]) const {
    const CEngraveSlur* p = GetSlurEngrave();
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    const CStaff* pStaff = GetStartStaff();
    const int nStaffY = pStaff != nullptr ? pStaff->GetY() : y1 - GetStartYOffset();
    int scx = 0;
    int scy = 0;
    int ecx = 0;
    int ecy = 0;
    p->GetEndPoint(true, scx, scy);
    p->GetEndPoint(false, ecx, ecy);
    if (!IsPartial()) {
        points[0] = POINT{x1, y1};
        points[3] = POINT{x2, y2};
        points[1] = POINT{x1 + scx, nStaffY + scy};
        points[2] = POINT{x2 + ecx, nStaffY + ecy};
        return;
    }
    // The whole slur laid out along this system: the part's share of it lies between x1
    // and x2.
    const std::int64_t a = m_nStartNumerator;
    const std::int64_t b = m_nStartDenominator;
    const std::int64_t c = m_nEndNumerator;
    const std::int64_t d = m_nEndDenominator;
    // The part runs from a/b to c/d of the whole slur, and n/f is the share that lies outside it.
    // For 1/4 to 3/4, f is 16 and n is 8, so a part 300 wide belongs to a slur 600 wide. That slur
    // starts 150 left of x1 and ends 150 right of x2.
    std::int64_t f = b * d;
    std::int64_t n = (d - c) * b + a * d;
    // Both numbers are halved together, so their ratio stays about the same while the difference
    // comes down to 65536 or less.
    while (f - n > 65536) {
        f /= 2;
        n /= 2;
    }
    const int nSix = 6 * pDC->Metrics().headWidthLog;
    // A part with no share of the slur would divide by zero, so it gets a width of six noteheads.
    const int w = f == n ? nSix : static_cast<int>((x2 - x1) * f / (f - n));
    POINT p0{static_cast<int>(x1 - a * w / b), nStaffY + GetStartYOffset()};
    POINT p3{p0.x + w, nStaffY + GetEndYOffset()};
    POINT p1{p0.x + scx, nStaffY + scy};
    const POINT p2{p3.x + ecx, nStaffY + ecy};
    // In a continued part the control points must be at least six noteheads apart, or the curve
    // would be pinched. The start and its control point move left together, which keeps the start
    // arm's shape. With a gap of 20 where 60 is needed, both move by 40.
    if (a > 0 && p2.x - p1.x < nSix) {
        const int nShort = nSix - (p2.x - p1.x);
        p0.x -= nShort;
        p1.x -= nShort;
    }
    points[0] = p0;
    points[1] = p1;
    points[2] = p2;
    points[3] = p3;
}

RECT CSlur::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (pDC == nullptr || m_pEngrave == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    POINT pt[4];
    GetBezierPoints(pDC, pt);
    RECT* pRects = nullptr;
    int nCount = 0;
    // The order of arguments is start, end, then the two control points, so the indices run 0, 3,
    // 1, 2. DrawFreeSlur takes them in plain order.
    pDC->GetSlurRegionRects(pt[0].x, pt[0].y, pt[3].x, pt[3].y, pt[1].x, pt[1].y, pt[2].x,
                            pt[2].y, pRects, nCount);
    // The array returned by the call belongs to the caller; the smart pointer frees it on every
    // way out.
    const std::unique_ptr<RECT[]> rects(pRects);
    // The starting rectangle has no size, and UnionRect ignores empty rectangles. It is therefore
    // the result only when there are no region rectangles to add.
    RECT r{pt[0].x, pt[0].y, pt[0].x, pt[0].y};
    for (int i = 0; i < nCount; ++i) {
        RECT n = rects[i];
        // UnionRect would also treat a rectangle with top and bottom reversed as empty and drop
        // it, so the sides are put in order first.
        if (n.top > n.bottom) {
            std::swap(n.top, n.bottom);
        }
        UnionRect(&r, &r, &n);
    }
    return r;
}

BOOL CSlur::AccumulateSide(CAccumulateSide* pInfo) {
    CDurevaDC* pDC = pInfo->m_pDC;
    if (pDC == nullptr || m_pEngrave == nullptr) {
        return TRUE;
    }
    POINT pt[4];
    GetBezierPoints(pDC, pt);
    RECT* pRects = nullptr;
    int nCount = 0;
    pDC->GetSlurRegionRects(pt[0].x, pt[0].y, pt[3].x, pt[3].y, pt[1].x, pt[1].y, pt[2].x,
                            pt[2].y, pRects, nCount);
    const std::unique_ptr<RECT[]> rects(pRects);
    const CStaff* pStaff = GetStartStaff();
    const int nStaffY = pStaff != nullptr ? pStaff->GetY() : 0;
    for (int i = 0; i < nCount; ++i) {
        RECT n = rects[i];
        if (n.top > n.bottom) {
            std::swap(n.top, n.bottom);
        }
        // The side outline is kept in heights from the staff top, so the system-relative
        // rectangles are shifted by the staff's y.
        OffsetRect(&n, 0, -nStaffY);
        pInfo->AddRect(n);
    }
    return TRUE;
}

BOOL CSlur::HitTest(int x, int y, int, int, CDurevaDC* pDC, POINT parentOrigin) const {
    if (pDC == nullptr || m_pEngrave == nullptr) {
        return FALSE;
    }
    // A sentinel origin means that the caller has not worked out the parent's position, so it is
    // computed here. The point is then brought into the system's coordinates, in which the curve
    // points are given.
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    POINT pt[4];
    GetBezierPoints(pDC, pt);
    return pDC->HitTestSlurCurve(x - origin.x, y - origin.y, pt[0].x, pt[0].y, pt[3].x, pt[3].y,
                                 pt[1].x, pt[1].y, pt[2].x, pt[2].y);
}

BOOL CSlur::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL*) const {
    // The end handles exist only in the part where the slur really begins or ends. The control
    // handles 1 and 2 are offered in every part.
    if ((nIndex == 0 && !BeginsLine()) || (nIndex == 3 && !EndsLine()) || nIndex < 0 ||
        nIndex > 3) {
        return FALSE;
    }
    POINT pt[4];
    GetBezierPoints(pDC, pt);
    // The point returned is the handle's upper left corner, half a handle away from the curve
    // point, so the handle is centred on it.
    const SIZE h = HandleSize(pDC);
    *pPoint = POINT{pt[nIndex].x - h.cx / 2, pt[nIndex].y - h.cy / 2};
    return TRUE;
}

void CSlur::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr || m_pOwner == nullptr) {
        return;
    }
    POINT pt[4];
    GetBezierPoints(pDC, pt);
    // The part shows only what lies over its own system's music.
    int nLeft = 0;
    // A part is drawn as a piece of the whole slur, whose curve can run far past the system. The
    // clip cuts it 64 units left of the first measure, and on the right at the larger of the
    // system width less 64 and the last measure's right edge plus 64.
    int nRight = m_pOwner->GetWidth() - 64;
    if (CVerticalMeasure* pFirst = m_pOwner->GetVerticalMeasureAt(0)) {
        nLeft = pFirst->GetLeftX() - 64;
        if (m_pOwner->GetMeasureCount() > 0) {
            CVerticalMeasure* pLast = m_pOwner->GetVerticalMeasureAt(m_pOwner->GetMeasureCount() - 1);
            nRight = std::max(nRight, pLast->GetRightX() + 64);
        }
    }
    CDC* pDevice = pDC->GetDC();
    pDC->SetMode(4);
    const int nSaved = pDevice->SaveDC();
    // The vertical limits are wide enough to leave only the sides as a real cut. The clip stays in
    // the device until RestoreDC, so the save and restore must enclose the drawing.
    pDevice->IntersectClipRect(nLeft, -20000, nRight, 20000);
    pDC->DrawFreeSlur(pt[0].x, pt[0].y, pt[1].x, pt[1].y, pt[2].x, pt[2].y, pt[3].x, pt[3].y,
                      &m_dwFlags);
    pDevice->RestoreDC(nSaved);
    // Selection marks are for the screen only: dotted lines from each end to its control point,
    // and the handles this part offers.
    if ((m_dwFlags & kNotationSelected) != 0 && !pDevice->IsPrinting()) {
        pDC->SetMode(4);
        CPen pen(PS_DOT, 1, RGB(255, 0, 0));
        const int nPen = pDevice->SaveDC();
        pDevice->SelectObject(&pen);
        pDevice->MoveTo(pt[0].x, pt[0].y);
        pDevice->LineTo(pt[1].x, pt[1].y);
        pDevice->MoveTo(pt[2].x, pt[2].y);
        pDevice->LineTo(pt[3].x, pt[3].y);
        // Restoring the device takes the pen out of it before the pen object is destroyed at the
        // end of the block.
        pDevice->RestoreDC(nPen);
        for (int i = 0; i < 4; ++i) {
            POINT h{0, 0};
            if (GetHandlePoint(pDC, i, &h, nullptr)) {
                DrawHandles(pDC, h.x, h.y, TRUE, TRUE);
            }
        }
    }
}

// ---- Placement between two chords

BOOL CSlur::ChooseAbove(int nPlacement, BOOL bStemUp1, BOOL bStemUp2, int k1, int k2, int nTop1,
                        int nBottom1, const int nCode2[3]) {
    // Placement 1 forces above and 2 below; other values choose automatically. Without a grace
    // chord the side follows the first stem alone: up gives above, down gives below.
    if (nPlacement == 1) {
        return TRUE;
    }
    if (nPlacement == 2) {
        return FALSE;
    }
    const BOOL bGrace = k1 == 4 || k2 == 3;
    auto dist = [](int a, int b) { return std::abs(a - b); };
    if (bStemUp1) {
        if (!bGrace) {
            return TRUE;
        }
        // With a grace chord and the first stem up, above is chosen only if its height difference
        // is at least 64 smaller. Differences of 100 below and 40 above give below, since 100 is
        // less than 104.
        return dist(nBottom1, nCode2[2]) >= dist(nTop1, nCode2[bStemUp2 ? 1 : 0]) + 64;
    }
    if (!bStemUp2) {
        return FALSE;
    }
    if (!bGrace) {
        return FALSE;
    }
    // With the first stem down and the second up, the preference turns round: above is taken
    // unless below is shorter by 64 or more.
    return !(dist(nTop1, nCode2[0]) >= dist(nBottom1, nCode2[2]) + 64);
}

// The first chord picks one of four groups and the second a row within it, counting 1 for stem
// down and 2 for a grace kind. A first chord of kind 4 with stem up and an ordinary second chord
// with stem down give row 4 * 2 + 1 = 9.
int CSlur::GetAnchorRow(BOOL bStemUp1, BOOL bStemUp2, int k1, int k2) {
    return 4 * ((k1 == 4 ? 2 : 0) + (bStemUp1 ? 0 : 1)) + ((bStemUp2 ? 0 : 1) + (k2 == 3 ? 2 : 0));
}

void CSlur::GetAnchorCodes(int nRow, BOOL bAbove, int& nStart, int& nEnd) {
    // (start, end) above, then below, for rows 0 to 15.
    static constexpr int kCodes[16][4] = {
        {1, 1, 2, 2}, {1, 0, 2, 2}, {1, 1, 2, 2}, {1, 0, 2, 3}, {0, 0, 2, 2}, {0, 0, 3, 3},
        {0, 0, 2, 2}, {0, 0, 3, 3}, {1, 1, 2, 2}, {1, 0, 2, 2}, {4, 4, 4, 4}, {4, 4, 4, 4},
        {0, 0, 3, 2}, {0, 0, 3, 3}, {4, 4, 4, 4}, {4, 4, 4, 4}};
    // Row 9 above gives codes 1 and 0: the start goes over the whole first chord, the end over the
    // top head of the second. The codes are read by GetAnchorHeight.
    const int* row = kCodes[std::clamp(nRow, 0, 15)];
    nStart = bAbove ? row[0] : row[2];
    nEnd = bAbove ? row[1] : row[3];
}

// The result is an absolute height 16 units clear of the chord. Codes 0 and 2 use the first and
// last notehead, 1 and 3 the top and bottom of the whole chord, and 4 becomes 1 or 3 according to
// the side. A chord without heads falls back on its whole rectangle.
int CSlur::GetAnchorHeight(CChord* pChord, int nCode, BOOL bAbove, CDurevaDC* pDC) {
    const RECT r = pChord->GetAbsoluteRect(pDC);
    const std::vector<CNoteHead*>& heads = pChord->GetNoteHeads();
    if (nCode == 4) {
        nCode = bAbove ? 1 : 3;
    }
    switch (nCode) {
    case 0:
        return (heads.empty() ? r.top : heads.front()->GetAbsoluteRect(pDC).top) - 16;
    case 1:
        return r.top - 16;
    case 2:
        return (heads.empty() ? r.bottom : heads.back()->GetAbsoluteRect(pDC).bottom) + 16;
    default:
        return r.bottom + 16;
    }
}

void CSlur::PlaceBetweenChords(CChord* pChord1, const CLocation& location1, CChord* pChord2,
                               const CLocation& location2, int nPlacement, CDurevaDC* pDC) {
    // The slur's start location and start offset are taken as already set; only the start height,
    // the end and the control points are written here. The heights must be stored before FitCurve,
    // which reads them.
    CEngraveSlur* p = GetSlurEngrave();
    CUndoManager* pUndo = GetUndoManager();
    const int k1 = pChord1->m_nKind;
    const int k2 = pChord2->m_nKind;
    const RECT r1 = pChord1->GetAbsoluteRect(pDC);
    int nCode2[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Codes 0 to 2 do not depend on the side, so the TRUE passed here has no influence before
        // the side is chosen.
        nCode2[i] = GetAnchorHeight(pChord2, i, TRUE, pDC);
    }
    const BOOL bAbove = ChooseAbove(nPlacement, pChord1->IsStemUp(), pChord2->IsStemUp(), k1, k2,
                                    r1.top, r1.bottom, nCode2);
    int nStartCode = 0;
    int nEndCode = 0;
    GetAnchorCodes(GetAnchorRow(pChord1->IsStemUp(), pChord2->IsStemUp(), k1, k2), bAbove,
                   nStartCode, nEndCode);
    const CScore* pScore = GetScore();
    auto staffOf = [&](CChord* pChord, const CLocation& location) {
        CStaff* pStaff = nullptr;
        if (pScore != nullptr) {
            pScore->FindStaffAndMeasure(pChord->GetStaffContext(), location.m_nMeasure, &pStaff,
                                        nullptr);
        }
        return pStaff;
    };
    const CStaff* pStaff1 = staffOf(pChord1, location1);
    const CStaff* pStaff2 = staffOf(pChord2, location2);
    // Heights from each staff's top line.
    const int y1 = pStaff1 != nullptr ? pStaff1->GetAbsoluteY() : 0;
    const int y2 = pStaff2 != nullptr ? pStaff2->GetAbsoluteY() : 0;
    // Anchor heights are absolute while stored heights count from the staff top. A chord top at
    // 480 with code 1 and a staff at 500 gives 480 - 16 - 500 = -36. Each end uses its own staff,
    // so a slur between staves gets the right height at both.
    p->SetStartHeight(pUndo, GetAnchorHeight(pChord1, nStartCode, bAbove, pDC) - y1);
    p->SetEnd(pUndo, location2);
    if (pStaff2 != nullptr) {
        p->SetEndTrack(pUndo, pStaff2->GetTrack());
    }
    p->SetEndHeight(pUndo, GetAnchorHeight(pChord2, nEndCode, bAbove, pDC) - y2);
    p->SetEndOffset(pUndo, 0);
    const int nDistance = pScore != nullptr ? pScore->GetHorizontalDistance(location1, location2, false) : 0;
    FitCurve(pUndo, nDistance, bAbove, pDC);
}

// ---- Handles

BOOL CSlur::DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int,
                       int) {
    // A return of TRUE does not mean that anything moved: *pMoved tells that. It stays FALSE when
    // there is no staff or no location under the pointer. FALSE is returned for an unknown handle
    // or an end dragged onto or past the other.
    CEngraveSlur* p = GetSlurEngrave();
    CUndoManager* pUndo = GetUndoManager();
    p->PrepareChange(pUndo);
    if (pMoved != nullptr) {
        *pMoved = FALSE;
    }
    const CStaff* pStaff = GetStartStaff();
    if (pStaff == nullptr || m_pOwner == nullptr) {
        return TRUE;
    }
    if (pInfo->nHandle == 1 || pInfo->nHandle == 2) {
        int x1 = 0;
        int x2 = 0;
        int y1 = 0;
        int y2 = 0;
        GetEndpoints(pDC, x1, x2, y1, y2);
        const int sx = m_pOwner->GetAbsolutePosition().x;
        const int sy = pStaff->GetAbsoluteY();
        if (pInfo->nHandle == 1) {
            // The pointer is absolute. Taking off the system's x and the end's x, and the staff's
            // y, gives the form in which GetBezierPoints adds them back for a slur within one
            // system.
            p->SetEndPoint(pUndo, true, x - sx - x1, y - sy);
        } else {
            p->SetEndPoint(pUndo, false, x - sx - x2, y - sy);
        }
    } else if (pInfo->nHandle == 0 || pInfo->nHandle == 3) {
        CLocation location;
        int nXOffset = 0;
        int nHeight = 0;
        if (!FindDragLocation(pDC, x, y, location, nXOffset, nHeight)) {
            return TRUE;
        }
        const CLocation start = GetStartLocation();
        const CLocation end = GetEndLocation();
        const BOOL bStart = pInfo->nHandle == 0;
        // The start must stay strictly before the end. The check comes before any setter, so a
        // refused drag leaves the ends alone.
        if ((bStart && location >= end) || (!bStart && location <= start)) {
            return FALSE;
        }
        if (bStart) {
            MoveStartSelected(pStaff->GetTrack(), location);
            p->SetStartOffset(pUndo, nXOffset);
            p->SetStartHeight(pUndo, nHeight);
        } else {
            p->SetEnd(pUndo, location);
            p->SetEndOffset(pUndo, nXOffset);
            p->SetEndHeight(pUndo, nHeight);
            // In a continued part the share of the slur it shows depends on where the slur ends,
            // so the fractions are worked out again after the end has moved.
            if (m_pPrevious != nullptr) {
                SetSplitFractions(m_pOwner, pDC);
            }
        }
        const CScore* pScore = GetScore();
        const int nDistance =
            pScore != nullptr ? pScore->GetHorizontalDistance(start, end, false) : 0;
        FitCurve(pUndo, nDistance, IsAbove(), pDC);
        // FitCurve has just replaced the control points. If the arms were stored when the drag
        // began, they take the place of the fitted ones where KeepArmsAfterEndDrag decides so.
        if (m_bDragStored) {
            POINT fitted[2];
            p->GetEndPoint(true, fitted[0].x, fitted[0].y);
            p->GetEndPoint(false, fitted[1].x, fitted[1].y);
            KeepArmsAfterEndDrag(GetSpan(), m_nDragSpan, m_dragControls, m_nDragStartY,
                                 m_nDragEndY, p->m_nStartHeight, p->m_nEndHeight, fitted);
            p->SetEndPoint(pUndo, true, fitted[0].x, fitted[0].y);
            p->SetEndPoint(pUndo, false, fitted[1].x, fitted[1].y);
        }
    } else {
        return FALSE;
    }
    pInfo->last = POINT{x, y};
    p->MarkMeasuresForEngraving();
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

// ---- Ends and geometry

void CSlur::OnHandleDragStart(HANDLEDRAGINFO* pInfo, CDurevaDC*) {
    // The flag is cleared first, so that arms stored in an earlier drag cannot be used in one that
    // stores none. Only the end handles store them, because dragging a control point sets its arm
    // directly.
    m_bDragStored = FALSE;
    if (pInfo == nullptr || (pInfo->nHandle != 0 && pInfo->nHandle != 3) || m_pEngrave == nullptr) {
        return;
    }
    const CEngraveSlur* p = GetSlurEngrave();
    p->GetEndPoint(true, m_dragControls[0].x, m_dragControls[0].y);
    p->GetEndPoint(false, m_dragControls[1].x, m_dragControls[1].y);
    m_nDragStartY = p->m_nStartHeight;
    m_nDragEndY = p->m_nEndHeight;
    m_nDragSpan = GetSpan();
    m_bDragStored = TRUE;
}

void CSlur::KeepArmsAfterEndDrag(int nSpan, int nStoredSpan, const POINT stored[2],
                                 int nStoredStartY, int nStoredEndY, int nStartY, int nEndY,
                                 POINT fitted[2]) {
    // The start control's x is normally positive and the end's negative, so this difference is the
    // horizontal length of both arms together.
    const int nGap = fitted[0].x - fitted[1].x;
    const int nStoredY[2] = {nStoredStartY, nStoredEndY};
    const int nNowY[2] = {nStartY, nEndY};
    // Once the fitted arms cover at least half the span, the stored arms are scaled down instead.
    // With a gap of 100 and a span of 160, a stored arm of 40 across and -60 high becomes 32 and
    // -48.
    if (nGap > 0 && 2LL * nGap >= nSpan) {
        for (int i = 0; i < 2; ++i) {
            const std::int64_t dx = stored[i].x;
            const std::int64_t dy = stored[i].y - nStoredY[i];
            fitted[i].x = static_cast<int>(dx * nSpan / (2LL * nGap));
            fitted[i].y = nNowY[i] + static_cast<int>(dy * nSpan / (2LL * nGap));
        }
    } else if (nSpan < nStoredSpan) {
        // In a slur that got shorter but still has room, the stored arms are kept at full size and
        // only move with the ends. In the remaining case, a slur as long as before or longer, the
        // fitted points stay.
        for (int i = 0; i < 2; ++i) {
            fitted[i].x = stored[i].x;
            fitted[i].y = nNowY[i] + (stored[i].y - nStoredY[i]);
        }
    }
}

// This is the same measure as the span in ComputeControls: the distance between the locations,
// corrected by the offsets of both ends. Without a score only the offsets count.
int CSlur::GetSpan() const {
    const CScore* pScore = GetScore();
    const int nDistance =
        pScore != nullptr ? pScore->GetHorizontalDistance(GetStartLocation(), GetEndLocation(), false)
                          : 0;
    return nDistance + GetEndXOffset() - GetStartXOffset();
}

namespace {

// The end a new slur takes in the start measure (see SetDefaultEnd).
CLocation FindSlurDefaultEnd(CSystem* pSystem, CTrack* pTrack, const CLocation& start,
                             BOOL bAbove) {
    CMeasure* pMeasure =
        pSystem != nullptr ? pSystem->GetStaffMeasure(pTrack, start.m_nMeasure) : nullptr;
    QV_ASSERT(pMeasure != nullptr);
    // The start of the next measure is the answer when no sounding chord follows the start within
    // its measure.
    CLocation end(start.m_nMeasure + 1, TIMEVALUE(0));
    const int nVoice = bAbove ? 1 : 2;
    bool bFound = false;
    for (CCell* c = pMeasure->GetFirstCell(CMeasure::kStaffRow); c != nullptr;
         c = c->m_pNextInRow) {
        if (!c->IsChordCell() || !(start.m_offset < c->GetTime())) {
            continue;
        }
        const auto* pCell = static_cast<const CChordCell*>(c);
        CChord* pChord = pCell->FindChordOfVoice(0);
        if (pChord == nullptr) {
            pChord = pCell->FindChordOfVoice(nVoice);
        }
        if (pChord == nullptr) {
            continue;
        }
        // Rests before the first chord are passed over, but a rest after one ends the search. With
        // the start on beat 1, notes on 2 and 3 and a rest on 4, the slur ends on 3. A chord of
        // voice 0 takes precedence over one of the slur's voice.
        if (pChord->IsRest()) {
            if (bFound) {
                break;
            }
            continue;
        }
        end = CLocation(start.m_nMeasure, c->GetTime());
        bFound = true;
    }
    return end;
}

// The chord of the track at the location: voice 0, then the slur's voice, then the other.
CChord* FindSlurEndChord(CScore* pScore, CTrack* pTrack, const CLocation& at, BOOL bAbove) {
    for (int nVoice : {0, bAbove ? 1 : 2, bAbove ? 2 : 1}) {
        if (CChord* p = pScore->FindChord(pTrack, at.m_nMeasure, at.m_offset, nVoice)) {
            // A rest in one voice does not end the search; the next voice in the list is still
            // tried.
            if (!p->IsRest()) {
                return p;
            }
        }
    }
    return nullptr;
}

// The chord's rectangle with its articulation, absolute.
RECT ChordWithMarks(CChord* pChord, CDurevaDC* pDC) {
    RECT r = pChord->GetAbsoluteRect(pDC);
    RECT marks{0, 0, 0, 0};
    pChord->GetArticulationRect(&marks, pDC, FALSE);
    if (!IsRectEmpty(&marks)) {
        const POINT at = pChord->GetAbsolutePosition();
        // The articulation rectangle is relative to the chord, so it is moved to the chord's
        // absolute position before the two are joined.
        OffsetRect(&marks, at.x, at.y);
        UnionRect(&r, &r, &marks);
    }
    return r;
}

// A staff that cannot be found gives 0, which leaves the caller's heights absolute.
int StaffTopOf(const CScore* pScore, CTrack* pTrack, int nMeasure) {
    CStaff* pStaff = nullptr;
    pScore->FindStaffAndMeasure(pTrack, nMeasure, &pStaff, nullptr);
    return pStaff != nullptr ? pStaff->GetAbsoluteY() : 0;
}

} // namespace

CLocation CSlur::DefaultEndFor(CSystem* pSystem, CTrack* pTrack, const CLocation& start,
                               BOOL bAbove) {
    return FindSlurDefaultEnd(pSystem, pTrack, start, bAbove);
}

// Only the end location and its offset are set. The heights and control points keep their values
// until a later call fits them.
void CSlur::SetDefaultEnd(CUndoManager* pUndo) {
    CEngraveSlur* p = GetSlurEngrave();
    p->SetEnd(pUndo, FindSlurDefaultEnd(m_pOwner, GetStartTrack(), GetStartLocation(), IsAbove()));
    p->SetEndOffset(pUndo, 0);
}

BOOL CSlur::GetEndChords(CChord*& pChord1, CChord*& pChord2) const {
    // Both are cleared first, so they are never left unset. When the result is FALSE, one of them
    // may still hold a chord.
    pChord1 = nullptr;
    pChord2 = nullptr;
    const CScore* pScore = GetScore();
    if (pScore == nullptr) {
        return FALSE;
    }
    const int nVoice = IsAbove() ? 1 : 2;
    const CLocation start = GetStartLocation();
    const CLocation end = GetEndLocation();
    pChord1 = pScore->FindNearestChord(GetStartTrack(), start.m_nMeasure, start.m_offset, nVoice);
    pChord2 = pScore->FindNearestChord(GetStartTrack(), end.m_nMeasure, end.m_offset, nVoice);
    return pChord1 != nullptr && pChord2 != nullptr ? TRUE : FALSE;
}

void CSlur::FollowEndChords(CDurevaDC* pDC) {
    CChord* pChord1 = nullptr;
    CChord* pChord2 = nullptr;
    // Nothing changes when an end has no chord, when both ends find the same chord, or when one of
    // them is a rest.
    if (!GetEndChords(pChord1, pChord2) || pChord1 == pChord2 || pChord1->IsRest() ||
        pChord2->IsRest()) {
        return;
    }
    const BOOL bGrace =
        pChord1->m_nKind == CChord::kKindGraceBefore || pChord2->m_nKind == CChord::kKindGraceAfter;
    // An ordinary slur keeps the side it has. With a grace chord the value 3 lets ChooseAbove pick
    // the side again.
    PlaceBetweenChords(pChord1, GetStartLocation(), pChord2, GetEndLocation(),
                       bGrace ? 3 : IsAbove() ? 1 : 2, pDC);
}

void CSlur::FitToNotes(CUndoManager* pUndo, CDurevaDC* pDC, int nDistance) {
    CEngraveSlur* p = GetSlurEngrave();
    CScore* pScore = GetScore();
    CTrack* pTrack = GetStartTrack();
    if (pScore == nullptr || pTrack == nullptr) {
        return;
    }
    p->PrepareChange(pUndo);
    const BOOL bAbove = IsAbove();
    const int nVoice = bAbove ? 1 : 2;
    // The note nearest the anchor within its measure, in voice 0 or the slur's voice.
    auto nearest = [&](const CLocation& at, CLocation& found) {
        const CLocation from(at.m_nMeasure, TIMEVALUE(0));
        const CLocation to(at.m_nMeasure + 1, TIMEVALUE(0));
        for (int v : {0, nVoice}) {
            // The search range reaches the start of the next measure, so the measure is checked as
            // well, which rejects a note found there.
            if (pTrack->FindNearestNoteLocation(found, at, from, to, v) &&
                found.m_nMeasure == at.m_nMeasure) {
                return true;
            }
        }
        return false;
    };
    CLocation at;
    // An end moves to its note only if the start stays before the end. The start goes first, and
    // the end is then tested against the start's new location. An end that moves also loses its x
    // offset.
    if (nearest(GetStartLocation(), at) && at < GetEndLocation()) {
        if (at != GetStartLocation()) {
            MoveStartSelected(pTrack, at);
        }
        p->SetStartOffset(pUndo, 0);
    }
    if (nearest(GetEndLocation(), at) && GetStartLocation() < at) {
        p->SetEnd(pUndo, at);
        p->SetEndOffset(pUndo, 0);
    }
    // Each end 32 units off its chord's near edge, from its own staff's top; without a
    // chord, off the staff's note-row outline at the end's x, in the staff the control
    // points use (this part's start staff for the start, the track's staff in the end
    // measure's system for the end).
    auto height = [&](const CLocation& location, int nXOffset, const CStaff* pStaff,
                      int nCurrent) {
        if (CChord* pChord = FindSlurEndChord(pScore, pTrack, location, bAbove)) {
            const RECT r = pChord->GetAbsoluteRect(pDC);
            const int nTop = StaffTopOf(pScore, pTrack, location.m_nMeasure);
            return bAbove ? r.top - nTop - 32 : r.bottom - nTop + 32;
        }
        // With neither a chord nor a staff in a system to measure against, the end keeps its
        // current height.
        if (pStaff == nullptr || pStaff->GetSystem() == nullptr) {
            return nCurrent;
        }
        const int x = pStaff->GetSystem()->GetXOfLocation(location, pDC) + nXOffset;
        // The outline above the staff is a distance upwards, so it is negated to become a height.
        // A value of 40 gives -72 above and 72 below, once the 32 units of clearance are added.
        const int nEdge = bAbove ? -pStaff->m_rowsAbove[CStaff::kStaffRow].GetHeightAt(x)
                                 : pStaff->m_rowsBelow[CStaff::kStaffRow].GetHeightAt(x);
        return bAbove ? nEdge - 32 : nEdge + 32;
    };
    CStaff* pEndStaff = nullptr;
    pScore->FindStaffAndMeasure(pTrack, GetEndLocation().m_nMeasure, &pEndStaff, nullptr);
    p->SetStartHeight(pUndo, height(GetStartLocation(), p->m_nStartOffset, GetStartStaff(),
                                    p->m_nStartHeight));
    p->SetEndHeight(pUndo,
                    height(GetEndLocation(), p->m_nEndOffset, pEndStaff, p->m_nEndHeight));
    FitCurve(pUndo, nDistance, bAbove, pDC);
}

// Takes a snapshot of everything SetGeometry can restore: tracks, locations, offsets, heights and
// control points. A new geometry field has to be added here, in SetGeometry's comparison and among
// its setters.
void CSlur::GetGeometry(CSlurGeometry& g) const {
    const CEngraveSlur* p = GetSlurEngrave();
    g.pStartTrack = GetStartTrack();
    g.start = GetStartLocation();
    g.nStartXOffset = p->m_nStartOffset;
    g.nStartYOffset = p->m_nStartHeight;
    g.pEndTrack = GetEndTrack();
    g.end = GetEndLocation();
    g.nEndXOffset = p->m_nEndOffset;
    g.nEndYOffset = p->m_nEndHeight;
    p->GetEndPoint(true, g.startControl.x, g.startControl.y);
    p->GetEndPoint(false, g.endControl.x, g.endControl.y);
}

void CSlur::SetGeometry(CUndoManager* pUndo, const CSlurGeometry& g) {
    // Nothing is recorded when nothing changes.
    CSlurGeometry now;
    GetGeometry(now);
    const auto same = [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; };
    if (now.pStartTrack == g.pStartTrack && now.start == g.start &&
        now.nStartXOffset == g.nStartXOffset && now.nStartYOffset == g.nStartYOffset &&
        now.pEndTrack == g.pEndTrack && now.end == g.end && now.nEndXOffset == g.nEndXOffset &&
        now.nEndYOffset == g.nEndYOffset && same(now.startControl, g.startControl) &&
        same(now.endControl, g.endControl)) {
        return;
    }
    CEngraveSlur* p = GetSlurEngrave();
    p->PrepareChange(pUndo);
    // A null start track leaves the start where it is, and the start is moved only when its track
    // or location differs. A null end track likewise keeps the current one.
    if (g.pStartTrack != nullptr && (g.pStartTrack != GetStartTrack() || g.start != GetStartLocation())) {
        MoveStartSelected(g.pStartTrack, g.start);
    }
    p->SetStartOffset(pUndo, g.nStartXOffset);
    p->SetStartHeight(pUndo, g.nStartYOffset);
    if (g.pEndTrack != nullptr) {
        p->SetEndTrack(pUndo, g.pEndTrack);
    }
    p->SetEnd(pUndo, g.end);
    p->SetEndOffset(pUndo, g.nEndXOffset);
    p->SetEndHeight(pUndo, g.nEndYOffset);
    p->SetEndPoint(pUndo, true, g.startControl.x, g.startControl.y);
    p->SetEndPoint(pUndo, false, g.endControl.x, g.endControl.y);
    p->MarkMeasuresForEngraving();
}

// ---- Adding slurs between notes

CSlur* CSlur::AddFromLocation(CScore* pScore, CDurevaDC* pDC, CTrack* pTrack,
                              const CLocation& location, BOOL bAbove) {
    const CConductor* pConductor = pTrack->GetConductor();
    if (pConductor == nullptr) {
        return nullptr;
    }
    // The next note, no later than the next measure's start; then the note before it.
    const CLocation limit =
        pConductor->AddTicksToLocation(CLocation(location.m_nMeasure + 1, TIMEVALUE(0)), 1);
    CLocation next;
    if (!pTrack->FindNextNoteLocation(next, location, false, limit, 3)) {
        return nullptr;
    }
    CLocation first;
    if (!pTrack->FindPreviousNoteLocation(first, next, false, CLocation(0, TIMEVALUE(0)), 3) &&
        !(first < next)) {
        return nullptr;
    }
    CChord* pFirst = FindSlurEndChord(pScore, pTrack, first, bAbove);
    CChord* pNext = FindSlurEndChord(pScore, pTrack, next, bAbove);
    // FindSlurEndChord skips rests, so a place with only rests gives null here and no slur is
    // added.
    if (pFirst == nullptr || pNext == nullptr || pFirst == pNext) {
        return nullptr;
    }
    return AddBetweenChords(pScore, pDC, pFirst, first, pNext, next, bAbove ? 1 : 2);
}

CSlur* CSlur::AddBetweenLocations(CScore* pScore, CDurevaDC* pDC, CTrack* pTrack,
                                  const CLocation& location1, const CLocation& location2,
                                  int nPlacement) {
    // The nearest chords supply the heights and the side, but the slur keeps the two locations it
    // was given. The lookup uses voice 2 for placement 2 and voice 1 for all others.
    const int nVoice = nPlacement == 2 ? 2 : 1;
    CChord* p1 = pScore->FindNearestChord(pTrack, location1.m_nMeasure, location1.m_offset, nVoice);
    CChord* p2 = pScore->FindNearestChord(pTrack, location2.m_nMeasure, location2.m_offset, nVoice);
    if (p1 == nullptr || p2 == nullptr) {
        return nullptr;
    }
    return AddBetweenChords(pScore, pDC, p1, location1, p2, location2, nPlacement);
}

CSlur* CSlur::AddBetweenChords(CScore* pScore, CDurevaDC* pDC, CChord* pChord1,
                               const CLocation& location1, CChord* pChord2,
                               const CLocation& location2, int nPlacement) {
    CTrack* pTrack = pChord1->GetStaffContext();
    // The first location must lie strictly before the second; equal or reversed locations add
    // nothing.
    if (pTrack == nullptr || !(location1 < location2)) {
        return nullptr;
    }
    const int nTop1 = StaffTopOf(pScore, pTrack, location1.m_nMeasure);
    if (pChord1->m_nKind == CChord::kKindGraceBefore || pChord2->m_nKind == CChord::kKindGraceAfter) {
        // A grace note's slur: the one already there, or a new one, placed automatically.
        const RECT r = pChord1->GetAbsoluteRect(pDC);
        // An existing slur is looked for at the chord's middle, as a height from the staff top. A
        // chord from 500 to 580 on a staff at 460 gives 80. A slur found this way is placed again,
        // so a repeated call does not add a second one.
        CSlur* pSlur = pScore->FindSlur(pTrack, location1.m_nMeasure, location1.m_offset,
                                        (r.top + r.bottom) / 2 - nTop1);
        if (pSlur == nullptr) {
            pSlur = dynamic_cast<CSlur*>(CSpanningObject::CreateLine(
                pScore, RUNTIME_CLASS(CSlur), pTrack, location1, -1, 0, pDC));
            if (pSlur == nullptr) {
                return nullptr;
            }
            pSlur->GetSlurEngrave()->SetStartHeight(pScore->GetUndoManager(), 0);
        }
        pSlur->PlaceBetweenChords(pChord1, location1, pChord2, location2, 3, pDC);
        return pSlur;
    }
    BOOL bAbove = nPlacement == 1 ? TRUE : FALSE;
    // Without a forced side, voice 1 slurs go above and voice 2 slurs below; a chord of another
    // voice leaves the choice to the stems.
    if (nPlacement != 1 && nPlacement != 2) {
        const int nVoice = pChord1->GetVoice();
        bAbove = nVoice == 1   ? TRUE
                 : nVoice == 2 ? FALSE
                               : HeadsSideIsAbove(pChord1->IsStemUp(), pChord2->IsStemUp());
    }
    const RECT r1 = ChordWithMarks(pChord1, pDC);
    const RECT r2 = ChordWithMarks(pChord2, pDC);
    // The line is created 24 units clear of the chord and its articulation. PlaceBetweenChords
    // then sets both heights again from its anchor codes, so these values only serve until that
    // call.
    const int nHeight1 = bAbove ? r1.top - 24 - nTop1 : r1.bottom + 24 - nTop1;
    auto* pSlur = dynamic_cast<CSlur*>(CSpanningObject::CreateLine(
        pScore, RUNTIME_CLASS(CSlur), pTrack, location1, nHeight1, 0, pDC));
    if (pSlur == nullptr) {
        return nullptr;
    }
    CUndoManager* pUndo = pScore->GetUndoManager();
    CEngraveSlur* p = pSlur->GetSlurEngrave();
    const int nTop2 = StaffTopOf(pScore, pChord2->GetStaffContext(), location2.m_nMeasure);
    p->SetEnd(pUndo, location2);
    p->SetEndHeight(pUndo, bAbove ? r2.top - 24 - nTop2 : r2.bottom + 24 - nTop2);
    pSlur->PlaceBetweenChords(pChord1, location1, pChord2, location2, bAbove ? 1 : 2, pDC);
    return pSlur;
}

BOOL CSlur::HeadsSideIsAbove(BOOL bStemUp1, BOOL bStemUp2) {
    // Only two stems up put the slur below. Two stems down or one of each put it above.
    return bStemUp1 != FALSE && bStemUp2 != FALSE ? FALSE : TRUE;
}

CSlur* CScore::FindSlur(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nHeight) const {
    // The class passed to the search limits it to slurs, which is what the cast relies on.
    return static_cast<CSlur*>(CSpanningObject::FindInSystem(
        FindSystemForMeasure(nMeasure), pTrack, CLocation(nMeasure, time), nHeight,
        RUNTIME_CLASS(CSlur)));
}

} // namespace QV
