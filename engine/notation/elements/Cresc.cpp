/*
 * Draws and edits a crescendo or decrescendo hairpin, one object for its part on each system. The
 * parts share one CEngraveCrescendo, which holds direction, opening and heights, so an edit
 * through one part applies to the whole hairpin. GetLines turns that data and the part's split
 * fractions into the end points of two lines, and drawing, bounds, outline and handles all build
 * on it, which keeps them in agreement. Changes made directly to the engraving's fields must
 * follow a PrepareSpanChange call with the undo manager.
 */
#include "engine/notation/elements/Cresc.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/System.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstdint>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/elements/Cresc.cpp"

namespace QV {

IMPLEMENT_DYNAMIC(CCrescendo, CSpanningObject)

CCrescendo::CCrescendo(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveCrescendo* pEngrave)
    : CSpanningObject(pOwner, pPrevious, pEngrave) {
    QV_ASSERT(GetOwnerSystem() == pOwner);
    Attach();
}

// Requires an engraving of the right class; GetLocalRect, AccumulateSide and Draw therefore test
// m_pEngrave for null before they get here.
CEngraveCrescendo* CCrescendo::GetCrescendoEngrave() const {
    QV_ASSERT(m_pEngrave != nullptr && m_pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveCrescendo)));
    return static_cast<CEngraveCrescendo*>(m_pEngrave);
}

CNotationPtr* CCrescendo::CreateNotationPtr() {
    // The hairpin's locator searches again on every resolution.
    return new CSpanningObjectPtr(this, RUNTIME_CLASS(CCrescendo), TRUE, FALSE);
}

CSpanningObject* CCrescendo::CreateNextPart(CDurevaDC* pDC, CSystem* pNext) {
    // The new part gets the same engraving and this part as its predecessor; its split fractions
    // must be set before GetLines can give it the right widths.
    auto* pPart = new CCrescendo(pNext, this, GetCrescendoEngrave());
    pPart->SetSplitFractions(pNext, pDC);
    return pPart;
}

int CCrescendo::GetDirection() const {
    return GetCrescendoEngrave()->m_bDecrescendo;
}

void CCrescendo::SetDirection(int nValue) {
    CEngraveCrescendo* p = GetCrescendoEngrave();
    // The assignment below does not involve the undo manager, so this call has to come before the
    // field changes.
    p->PrepareSpanChange(GetUndoManager());
    p->m_bDecrescendo = nValue;
}

int CCrescendo::GetOpening() const {
    return GetCrescendoEngrave()->m_nOpening;
}

void CCrescendo::SetOpening(int nWidth) {
    CEngraveCrescendo* p = GetCrescendoEngrave();
    p->PrepareSpanChange(GetUndoManager());
    p->m_nOpening = nWidth;
}

// Moves the closed point to the height of the open end, which stays where it is: the end of a
// crescendo, the start of a decrescendo.
void CCrescendo::MakeLevel() {
    CEngraveCrescendo* p = GetCrescendoEngrave();
    if (p->m_bDecrescendo == 0) {
        p->SetStartHeight(GetUndoManager(), p->m_nEndHeight);
    } else {
        p->SetEndHeight(GetUndoManager(), p->m_nStartHeight);
    }
}

// The part covers the hairpin from fraction a / b to c / d, and the widths at its two ends follow
// from that. With opening 60, a crescendo split in the middle gives 0 and 30 for 0/1 to 1/2, then
// 30 and 60 for 1/2 to 1/1; a decrescendo gives 60 and 30, then 30 and 0. b and d must not be 0.
// The products are formed in 64 bits so that large fractions do not overflow.
void CCrescendo::GetWidths(BOOL bDecrescendo, int a, int b, int c, int d, int nOpening, int& w1,
                           int& w2) {
    const std::int64_t w = nOpening;
    if (!bDecrescendo) {
        w1 = static_cast<int>(a * w / b);
        w2 = static_cast<int>(c * w / d);
    } else {
        w1 = static_cast<int>((static_cast<std::int64_t>(b) - a) * w / b);
        w2 = static_cast<int>((static_cast<std::int64_t>(d) - c) * w / d);
    }
}

CHairpinLines CCrescendo::GetLines(CDurevaDC* pDC) const {
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    int nLeft = 0;
    int nRight = 0;
    // The ends are kept 32 units inside their measures, but just where this system holds the
    // measure in question; at a system break the x from GetEndpoints stands.
    if (m_pOwner->HoldsMeasure(GetStartLocation().m_nMeasure) &&
        m_pOwner->GetMeasureXRange(GetStartLocation().m_nMeasure, nLeft, nRight) != nullptr) {
        x1 = std::max(x1, nLeft + 32);
    }
    if (m_pOwner->HoldsMeasure(GetEndLocation().m_nMeasure) &&
        m_pOwner->GetMeasureXRange(GetEndLocation().m_nMeasure, nLeft, nRight) != nullptr) {
        x2 = std::min(x2, nRight - 32);
    }
    int w1 = 0;
    int w2 = 0;
    GetWidths(GetDirection() != 0, m_nStartNumerator, m_nStartDenominator, m_nEndNumerator,
              m_nEndDenominator, GetOpening(), w1, w2);
    CHairpinLines lines{};
    // The lower line is placed a full width below the upper one instead of half a width below the
    // middle, so an odd width loses nothing to rounding: 15 gives 7 above and 8 below.
    lines.upperStart = POINT{x1, y1 - w1 / 2};
    lines.upperEnd = POINT{x2, y2 - w2 / 2};
    lines.lowerStart = POINT{x1, y1 - w1 / 2 + w1};
    lines.lowerEnd = POINT{x2, y2 - w2 / 2 + w2};
    return lines;
}

RECT CCrescendo::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (m_pEngrave == nullptr || m_pOwner == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    const CHairpinLines l = GetLines(pDC);
    // Upper and lower lines share their x values, so the upper one is enough for left and right.
    return RECT{l.upperStart.x, std::min(l.upperStart.y, l.upperEnd.y), l.upperEnd.x,
                std::max(l.lowerStart.y, l.lowerEnd.y)};
}

BOOL CCrescendo::AccumulateSide(CAccumulateSide* pInfo) {
    // Without a device context or an outline to build, the base class handles the request.
    if (m_pEngrave == nullptr || m_pOwner == nullptr || pInfo->m_pDC == nullptr ||
        !pInfo->m_bBuildOutline) {
        return CSpanningObject::AccumulateSide(pInfo);
    }
    const CHairpinLines l = GetLines(pInfo->m_pDC);
    // The lines in the reference's coordinates, where the sloped-line step tells above
    // from below.
    const POINT o{pInfo->m_origin.x + pInfo->m_extra.x, pInfo->m_origin.y + pInfo->m_extra.y};
    const POINT savedOrigin = pInfo->m_origin;
    const POINT savedExtra = pInfo->m_extra;
    // The shift is already added to the points passed below, so origin and extra are zeroed to
    // keep it from counting twice. Both are put back afterwards because pInfo belongs to the
    // caller.
    pInfo->m_origin = POINT{0, 0};
    pInfo->m_extra = POINT{0, 0};
    pInfo->AddSlopedLine(TRUE, l.upperStart.x + o.x, l.upperStart.y + o.y, l.upperEnd.x + o.x,
                         l.upperEnd.y + o.y);
    pInfo->AddSlopedLine(FALSE, l.lowerStart.x + o.x, l.lowerStart.y + o.y, l.lowerEnd.x + o.x,
                         l.lowerEnd.y + o.y);
    pInfo->m_origin = savedOrigin;
    pInfo->m_extra = savedExtra;
    return TRUE;
}

void CCrescendo::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr || m_pOwner == nullptr) {
        return;
    }
    const CHairpinLines l = GetLines(pDC);
    CDC* pDevice = pDC->GetDC();
    pDC->SetMode(4);
    CPen pen(PS_SOLID, pDC->Metrics().stemThicknessLog, pDC->GetColorForFlags(&m_dwFlags));
    const int nSaved = pDevice->SaveDC();
    pDevice->SelectObject(&pen);
    // One path of the two lines: a vector device strokes them with the pen, and neither
    // is broken into steps of pixels.
    pDevice->BeginPath();
    pDevice->MoveTo(l.upperStart.x, l.upperStart.y);
    pDevice->LineTo(l.upperEnd.x, l.upperEnd.y);
    pDevice->MoveTo(l.lowerStart.x, l.lowerStart.y);
    pDevice->LineTo(l.lowerEnd.x, l.lowerEnd.y);
    pDevice->EndPath();
    pDevice->StrokePath();
    // Restoring the saved state deselects the pen before its destructor runs; a GDI pen must not
    // be deleted while it is selected.
    pDevice->RestoreDC(nSaved);
    // Handles appear for a selected hairpin on screen and not in print. GetHandlePoint returns
    // FALSE for a corner that lies on another part, and that handle is skipped.
    if ((m_dwFlags & kNotationSelected) != 0 && !pDevice->IsPrinting()) {
        for (int i = 0; i < 3; ++i) {
            POINT h{0, 0};
            if (GetHandlePoint(pDC, i, &h, nullptr)) {
                DrawHandles(pDC, h.x, h.y, TRUE, TRUE);
            }
        }
    }
}

// Index 0 is the closed point, 1 and 2 are the corners of the open end. For a hairpin broken over
// systems, the closed point of a crescendo is on the part that begins the line and the corners on
// the part that ends it; a decrescendo swaps them. The handle size is subtracted so that handles
// sit to the left of a start and above an upper corner.
BOOL CCrescendo::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL*) const {
    QV_ASSERT(nIndex >= 0 && nIndex <= 2);
    const CHairpinLines l = GetLines(pDC);
    const SIZE h = HandleSize(pDC);
    const BOOL bDecrescendo = GetDirection() != 0;
    // The closed point, then the open end's upper and lower corners.
    const BOOL bOnClosedPart = bDecrescendo ? EndsLine() : BeginsLine();
    const BOOL bOnOpenPart = bDecrescendo ? BeginsLine() : EndsLine();
    if (nIndex == 0) {
        if (!bOnClosedPart) {
            return FALSE;
        }
        *pPoint = bDecrescendo ? POINT{l.upperEnd.x, l.upperEnd.y - h.cy}
                               : POINT{l.upperStart.x - h.cx, l.upperStart.y - h.cy};
        return TRUE;
    }
    if (!bOnOpenPart) {
        return FALSE;
    }
    if (bDecrescendo) {
        *pPoint = nIndex == 1 ? POINT{l.upperStart.x - h.cx, l.upperStart.y - h.cy}
                              : POINT{l.lowerStart.x - h.cx, l.lowerStart.y};
    } else {
        *pPoint = nIndex == 1 ? POINT{l.upperEnd.x, l.upperEnd.y - h.cy}
                              : POINT{l.lowerEnd.x, l.lowerEnd.y};
    }
    return TRUE;
}

BOOL CCrescendo::DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved,
                            int a, int) {
    CEngraveCrescendo* p = GetCrescendoEngrave();
    CUndoManager* pUndo = GetUndoManager();
    // Needed before any branch, since the opening is written directly below.
    p->PrepareSpanChange(pUndo);
    if (pMoved != nullptr) {
        *pMoved = FALSE;
    }
    if (pInfo->nHandle == 2) {
        // The opening lies half above and half below the middle, so it changes by twice the
        // pointer's movement to keep the lower corner under the pointer: 40 dragged down by 5
        // becomes 50. Values below 1 close the hairpin to 0.
        const int nOpening = p->m_nOpening + 2 * (y - pInfo->last.y);
        p->m_nOpening = nOpening < 1 ? 0 : nOpening;
        // Movement is measured from the previous call, so the position must be stored each time or
        // it would be added again.
        pInfo->last = POINT{x, y};
        p->MarkMeasuresForEngraving();
        if (pMoved != nullptr) {
            *pMoved = TRUE;
        }
        return TRUE;
    }
    CLocation location;
    int nXOffset = 0;
    int nHeight = 0;
    // With no location under the pointer the drag still counts as handled, but *pMoved stays FALSE
    // and the hairpin is unchanged.
    if (!FindDragLocation(pDC, x, y, location, nXOffset, nHeight)) {
        return TRUE;
    }
    const BOOL bDecrescendo = p->m_bDecrescendo != 0;
    // Handle 0 is at the start of a crescendo and at the end of a decrescendo; handle 1 is at the
    // opposite end.
    const BOOL bMovesStart = (pInfo->nHandle == 0) != bDecrescendo;
    const BOOL bClosed = pInfo->nHandle == 0;
    if (bMovesStart) {
        // Taken before SetStartHeight overwrites the old height. Dragging the closed point moves
        // both ends by this amount, so the slope stays: heights 10 and 14 with the start dragged
        // to 13 become 13 and 17.
        const int nDelta = nHeight - p->m_nStartHeight;
        MoveStartSelected(GetStartTrack(), location);
        p->SetStartOffset(pUndo, nXOffset);
        if (bClosed) {
            p->SetStartHeight(pUndo, nHeight);
            p->SetEndHeight(pUndo, p->m_nEndHeight + nDelta);
        } else if (a == 0) {
            p->SetStartHeight(pUndo, nHeight + p->m_nOpening / 2);
        }
    } else {
        const int nDelta = nHeight - p->m_nEndHeight;
        p->SetEnd(pUndo, location);
        p->SetEndOffset(pUndo, nXOffset);
        if (bClosed) {
            p->SetEndHeight(pUndo, nHeight);
            p->SetStartHeight(pUndo, p->m_nStartHeight + nDelta);
        } else if (a == 0) {
            p->SetEndHeight(pUndo, nHeight + p->m_nOpening / 2);
        }
    }
    // Comes after location, offset and heights are all set, so it works on the finished change.
    p->Normalize(pUndo);
    pInfo->last = POINT{x, y};
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

} // namespace QV
