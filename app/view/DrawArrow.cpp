/*
 * Draws block arrows, either plain or half-toned. Both public overloads end in the CDC one, which
 * checks the percentages and hands plain arrows to a polygon helper. A half-tone is first drawn
 * plain into an off-screen picture, then every other pixel is copied to the target, and a hollow
 * arrow drawn last gives it an unbroken outline.
 */
#include "app/view/DrawArrow.h"

#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <QImage>

#include <algorithm>

namespace {

void DrawPlainArrow(CDC* pDC, const RECT& r, int nDirection, int nShaftLength, int nShaftWidth,
                    int nPenWidth, COLORREF penColor, COLORREF brushColor, BOOL bHollow) {
    const bool bVertical = nDirection == kArrowUp || nDirection == kArrowDown;
    const int W = bVertical ? r.right - r.left : r.bottom - r.top;
    const int L = bVertical ? r.bottom - r.top : r.right - r.left;
    // The shape is laid out pointing up, W across and L along. With W 40, L 100, shaft length 60
    // and width 50, the head length a is 40, the margin b is 10 and c is 30, leaving a shaft 20
    // wide.
    const int a = (100 - nShaftLength) * L / 100;
    const int b = (100 - nShaftWidth) * W / 200;
    const int c = W - b;
    const POINT arrow[7] = {{W / 2, 0}, {W, a}, {c, a}, {c, L}, {b, L}, {b, a}, {0, a}};
    POINT points[7];
    for (int i = 0; i < 7; ++i) {
        const int x = arrow[i].x;
        const int y = arrow[i].y;
        // Turns or mirrors each point into the rectangle; an unknown direction draws as right,
        // matching bVertical above.
        switch (nDirection) {
        case kArrowUp:
            points[i] = POINT{r.left + x, r.top + y};
            break;
        case kArrowDown:
            points[i] = POINT{r.left + x, r.bottom - y};
            break;
        case kArrowLeft:
            points[i] = POINT{r.left + y, r.bottom - x};
            break;
        default:
            points[i] = POINT{r.right - y, r.top + x};
            break;
        }
    }
    const int nSaved = pDC->SaveDC();
    CPen pen(PS_SOLID, nPenWidth, penColor);
    CBrush brush(brushColor);
    pDC->SelectObject(&pen);
    if (bHollow)
        pDC->SelectStockObject(NULL_BRUSH);
    else
        pDC->SelectObject(&brush);
    pDC->Polygon(points, 7);
    // Must run before pen and brush go out of scope, so that neither is still selected when
    // destroyed.
    pDC->RestoreDC(nSaved);
}

} // namespace

void DrawArrow(CDC* pDC, const RECT& rect, int nDirection, int nShaftLength, int nShaftWidth,
               int nPenWidth, COLORREF penColor, COLORREF brushColor, BOOL bHalftone, BOOL bHollow,
               BOOL bInner) {
    if (nShaftLength < 1 || nShaftLength > 99 || nShaftWidth < 1 || nShaftWidth > 99)
        return;
    if (!bHalftone || bInner) {
        DrawPlainArrow(pDC, rect, nDirection, nShaftLength, nShaftWidth, nPenWidth, penColor,
                       brushColor, bHollow);
        return;
    }
    const int nSaved = pDC->SaveDC();
    RECT r = rect;
    pDC->LPtoDP(&r);
    // The mapping may flip an axis, and the picture needs a positive width and height.
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    if (r.left > r.right)
        std::swap(r.left, r.right);
    // Device units from here on, the origins included: the rectangle already holds them.
    pDC->SetMapMode(MM_TEXT);
    pDC->SetWindowOrg(0, 0);
    pDC->SetViewportOrg(0, 0);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w > 0 && h > 0) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            // The inner block destroys memDC before the pixels are read.
            CDC memDC(new CPainterDevice(&picture, 96, 96));
            DrawArrow(&memDC, RECT{0, 0, w, h}, nDirection, nShaftLength, nShaftWidth, nPenWidth,
                      penColor, brushColor, FALSE, FALSE, TRUE);
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Keeps pixels whose x + y is odd, counted from the arrow's corner: (1, 0) is
                // copied, (0, 0) is not.
                if ((x & 1) == (y & 1))
                    continue;
                const QRgb rgb = picture.pixel(x, y);
                // White counts as untouched background, so white parts of the arrow are not copied
                // either.
                if ((rgb & 0xFFFFFFu) == 0xFFFFFFu)
                    continue;
                const RECT dot{r.left + x, r.top + y, r.left + x + 1, r.top + y + 1};
                pDC->FillSolidRect(&dot, RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)));
            }
        }
    }
    // In device units now, so nPenWidth counts pixels here.
    DrawArrow(pDC, r, nDirection, nShaftLength, nShaftWidth, nPenWidth, penColor, brushColor, FALSE,
              TRUE, TRUE);
    pDC->RestoreDC(nSaved);
}

void DrawArrow(QV::CDurevaDC* pDC, const RECT& rect, int nDirection, int nShaftLength,
               int nShaftWidth, int nPenWidth, COLORREF penColor, COLORREF brushColor,
               BOOL bHalftone, BOOL bHollow, BOOL bInner) {
    DrawArrow(pDC->GetDC(), rect, nDirection, nShaftLength, nShaftWidth, nPenWidth, penColor,
              brushColor, bHalftone, bHollow, bInner);
}
