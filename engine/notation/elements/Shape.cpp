/*
 * Shows a spanning line on the score: straight for kinds 0 to 2, wavy for other kinds, with a word
 * along it for kinds 5 and 6. Each part belongs to one system, and the parts of a line that runs
 * on share one engraving, which supplies the kind and the row. Drawing, bounds, hit test and
 * handles all start from GetEndpoints, so they follow the same line. A row in the engraving
 * replaces the inherited Y offsets with a single height for both ends.
 */
#include "engine/notation/elements/Shape.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <memory>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/elements/Shape.cpp"

namespace QV {

IMPLEMENT_DYNAMIC(CShape, CSpanningObject)

CShape::CShape(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveShape* pEngrave)
    : CSpanningObject(pOwner, pPrevious, pEngrave) {
    QV_ASSERT(GetOwnerSystem() == pOwner);
    Attach();
}

// Needs a non-null engraving: GetCellRow, HitTest and Draw test m_pEngrave before they get here.
// The asserted class is what makes the static cast valid.
CEngraveShape* CShape::GetShapeEngrave() const {
    QV_ASSERT(m_pEngrave != nullptr && m_pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveShape)));
    return static_cast<CEngraveShape*>(m_pEngrave);
}

CNotationPtr* CShape::CreateNotationPtr() {
    return new CSpanningObjectPtr(this, RUNTIME_CLASS(CShape), TRUE, TRUE);
}

// The next part takes this one as its predecessor and the same engraving, so a change of kind or
// row there reaches both.
CSpanningObject* CShape::CreateNextPart(CDurevaDC* pDC, CSystem* pNext) {
    auto* pPart = new CShape(pNext, this, GetShapeEngrave());
    pPart->SetSplitFractions(pNext, pDC);
    return pPart;
}

int CShape::GetKind() const {
    return GetShapeEngrave()->GetKind();
}

int CShape::GetCellRow() const {
    // The engraving's option byte holds the row (0: free).
    const int nRow = m_pEngrave != nullptr ? GetShapeEngrave()->GetOption() : 0;
    // Values outside 1 to 16 count as free too: an option of 17 gives 0, and the inherited offsets
    // apply.
    return nRow >= 1 && nRow <= 16 ? nRow : 0;
}

int CShape::GetStartYOffset() const {
    const int nRow = GetCellRow();
    const CStaff* pStaff = GetStartStaff();
    if (nRow == 0 || pStaff == nullptr) {
        return CSpanningObject::GetStartYOffset();
    }
    // Level at the row's height.
    return pStaff->GetRowOffset(nRow) + pStaff->GetRowCentre(nRow, TRUE);
}

// With a row set, the end takes the start's offset, even if it is on another staff; that is what
// keeps the line level.
int CShape::GetEndYOffset() const {
    return GetCellRow() == 0 ? CSpanningObject::GetEndYOffset() : GetStartYOffset();
}

RECT CShape::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (m_pEngrave == nullptr || m_pOwner == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    // Ordered, so that a rising line still meets the clip of the drawing walk.
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

BOOL CShape::IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                            POINT parentOrigin) const {
    // The line's rectangle runs from one end to the other, so a level line has no height
    // and meets no clip: its ink, as wide as the pen on each side, does. The layout keeps
    // to the rectangle itself.
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    const POINT offset = GetOffset();
    RECT r = GetLocalRect(pDC, bExtended);
    // The local rectangle moves into the parent origin's coordinates, those of the clip, before
    // the ink is added. With an ink of 8, a level line at y 100 becomes a band from 92 to 108.
    OffsetRect(&r, origin.x + offset.x, origin.y + offset.y);
    const int nInk = InkExtent(pDC);
    InflateRect(&r, nInk, nInk);
    RECT out;
    return IntersectRect(&out, &r, &rect);
}

int CShape::InkExtent(CDurevaDC* pDC) const {
    // Without a device context there are no metrics; one unit still gives a level line a height to
    // intersect with.
    if (pDC == nullptr) {
        return 1;
    }
    const CDurevaMetrics& m = pDC->Metrics();
    // The pen: a stem's thickness, at least one pixel.
    return std::max({1, m.stemThicknessLog, pDC->UnscaleY(1)});
}

BOOL CShape::HitTest(int x, int y, int, int, CDurevaDC* pDC, POINT parentOrigin) const {
    if (pDC == nullptr || m_pEngrave == nullptr) {
        return FALSE;
    }
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    RECT* pRects = nullptr;
    int nCount = 0;
    pDC->GetLineHitRects(x1, y1, x2, y2, 64, pRects, nCount);
    // The array from GetLineHitRects is owned here and freed on every return, including the early
    // one on a hit.
    const std::unique_ptr<RECT[]> rects(pRects);
    const POINT p{x - origin.x, y - origin.y};
    for (int i = 0; i < nCount; ++i) {
        if (PtInRect(&rects[i], p)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CShape::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr || m_pOwner == nullptr) {
        return;
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    CDC* pDevice = pDC->GetDC();
    const int nKind = GetKind();
    // This range also guards the index into kStyles; a negative kind falls through to the wavy
    // line.
    if (nKind >= 0 && nKind <= 2) {
        static constexpr int kStyles[] = {PS_SOLID, PS_DOT, PS_DASH};
        pDC->SetMode(4);
        // Dotted and dashed pens stay at width 1, since GDI draws these styles solid when the pen
        // is wider.
        CPen pen(kStyles[nKind], nKind == 0 ? pDC->Metrics().stemThicknessLog : 1,
                 pDC->GetColorForFlags(&m_dwFlags));
        const int nSaved = pDevice->SaveDC();
        pDevice->SelectObject(&pen);
        pDevice->MoveTo(x1, y1);
        pDevice->LineTo(x2, y2);
        // Restoring the saved state takes the pen out of the device context before its destructor
        // deletes it at the end of the block.
        pDevice->RestoreDC(nSaved);
    } else {
        pDC->DrawWavyLine(x1, y1, x2, y2, 0, &m_dwFlags);
    }
    if ((m_dwFlags & kNotationSelected) != 0 && !pDevice->IsPrinting()) {
        for (int i = 0; i < 2; ++i) {
            POINT p{0, 0};
            // Fails for an end where the line merely continues in another part, so handles appear
            // just at the line's true ends.
            if (GetHandlePoint(pDC, i, &p, nullptr)) {
                DrawHandles(pDC, p.x, p.y, TRUE, TRUE);
            }
        }
    }
    if (nKind == 5 || nKind == 6) {
        CSong* pSong = GetSong();
        const CFontDescription* pFont =
            pSong != nullptr && pSong->GetFontManager() != nullptr
                ? pSong->GetFontManager()->GetObjectFont(pSong->GetStaffArrangement())
                : nullptr;
        // Without a font the word is left out, but the wavy line is already drawn.
        if (pFont != nullptr) {
            // The word is laid along the line in device units.
            const int nPrevious = pDC->SetMode(3);
            pDC->DrawTextAlongLine(pDC->ScaleX(x1), pDC->ScaleY(y1), pDC->ScaleX(x2),
                                   pDC->ScaleY(y2), nKind == 5 ? "Gliss." : "Port.", *pFont,
                                   &m_dwFlags, TRUE);
            pDC->SetMode(nPrevious);
        }
    }
}

BOOL CShape::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL*) const {
    QV_ASSERT(nIndex >= 0 && nIndex <= 1);
    if ((nIndex == 0 && !BeginsLine()) || (nIndex == 1 && !EndsLine())) {
        return FALSE;
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    const SIZE s = HandleSize(pDC);
    *pPoint = nIndex == 0 ? POINT{x1 - s.cx, y1 - s.cy} : POINT{x2, y2};
    return TRUE;
}

BOOL CShape::DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                        int) {
    const BOOL bMoved = DragEndHandle(pDC, pInfo, x, y, TRUE);
    // The snap comes after the move, so the axis is chosen from the line's new slope.
    if (bMoved && a != 0) {
        SnapToAxis(!IsMoreHorizontal(pDC));
    }
    if (pMoved != nullptr) {
        *pMoved = bMoved;
    }
    // The result is TRUE even when nothing moved; callers learn of a move through pMoved.
    return TRUE;
}

} // namespace QV
