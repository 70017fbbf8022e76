// A filled arrow inside a rectangle: up, down, left or right, optionally half-toned so that
// only every other pixel of its inside is set and the notation under it shows through.
#pragma once

#include "platform/gdi/GdiTypes.h"

class CDC;

namespace QV {
class CDurevaDC;
}

enum ArrowDirection { kArrowUp = 0, kArrowDown = 1, kArrowLeft = 2, kArrowRight = 3 };

// The rectangle is in the context's logical units. Shaft length and width are percentages
// of the arrow's length and width, 1 to 99 (else nothing is drawn). bHollow leaves the
// inside unfilled; bInner marks the call made for the off-screen bitmap of a half-tone.
void DrawArrow(QV::CDurevaDC* pDC, const RECT& rect, int nDirection, int nShaftLength,
               int nShaftWidth, int nPenWidth, COLORREF penColor, COLORREF brushColor,
               BOOL bHalftone, BOOL bHollow = FALSE, BOOL bInner = FALSE);
// The same on a device context.
void DrawArrow(CDC* pDC, const RECT& rect, int nDirection, int nShaftLength, int nShaftWidth,
               int nPenWidth, COLORREF penColor, COLORREF brushColor, BOOL bHalftone,
               BOOL bHollow = FALSE, BOOL bInner = FALSE);
