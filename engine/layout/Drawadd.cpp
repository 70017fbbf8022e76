// The note and rest tools' preview, drawn with the drawing context's symbol routines in
// the feedback colour (that of flag 2), or measured.
#include "engine/layout/Drawadd.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace QV {

namespace {

// The preview's flags word: drawn in the light colour of flag 2.
constexpr DWORD kFeedbackFlags = 2;
// Positions count half staff spaces down from the top line at 0, so the five lines are 0, 2, 4, 6
// and 8.
constexpr int kPreviewMiddleLine = 4;
// Four quarters of 480 ticks; a length from this on gets no stem.
constexpr int kPreviewWholeTicks = 1920;

// Puts back what a preview changes on the context, also when an assertion throws: the
// drawing mode, the grace size and the device's viewport origin.
class CFeedbackState {
public:
    // Must be built before the preview's first SetMode or BeginGraceSize, since it records
    // whatever the context holds at that moment.
    explicit CFeedbackState(CDurevaDC* pDC)
        : m_pDC(pDC), m_nMode(pDC->GetDrawingMode()), m_bGrace(pDC->IsGraceSize()),
          m_origin(pDC->GetDC()->GetViewportOrg()) {}
    ~CFeedbackState() {
        // Grace size is ended only if it was off at the start, so a caller that was already
        // drawing at grace size keeps it.
        if (!m_bGrace) {
            m_pDC->EndGraceSize();
        }
        m_pDC->SetMode(m_nMode);
        m_pDC->GetDC()->SetViewportOrg(m_origin.x, m_origin.y);
    }
    // Not copyable: a second object would put the state back a second time, at another moment.
    CFeedbackState(const CFeedbackState&) = delete;
    CFeedbackState& operator=(const CFeedbackState&) = delete;

private:
    CDurevaDC* m_pDC;
    int m_nMode;
    BOOL m_bGrace;
    POINT m_origin;
};

// Draws at an absolute logical point taken as the origin, or adds the parts' rectangles
// (relative to that point) together.
class CPreview {
public:
    CPreview(CDurevaDC* pDC, POINT at, BOOL bMeasureOnly)
        : m_at(at), m_bMeasure(bMeasureOnly) {
        // The viewport origin is in device units, so the logical point is scaled by the extents
        // and the context's own origin added: with extents 96 over 1440, x 300 gives 20 pixels
        // plus the origin. Measuring leaves the device alone. The origin is not put back here;
        // that is left to the CFeedbackState the caller holds.
        if (!m_bMeasure) {
            const CDurevaMetrics& m = pDC->Metrics();
            pDC->GetDC()->SetViewportOrg(at.x * m.viewportExtX / m.windowExtX + pDC->GetOriginX(),
                                         at.y * m.viewportExtY / m.windowExtY + pDC->GetOriginY());
        }
    }

    // One part: drawn, or its rectangle added (grown as asked).
    void Part(const std::function<void()>& draw, const std::function<void(RECT&)>& measure,
              int nGrowX = 0, int nGrowY = 0) {
        // Just one of the two callables runs, and before Part returns, so callers may capture loop
        // variables and locals by reference.
        if (!m_bMeasure) {
            draw();
            return;
        }
        RECT r{};
        measure(r);
        InflateRect(&r, nGrowX, nGrowY);
        // An empty m_rect means that no part has counted yet, so the first rectangle is taken as
        // it is.
        if (IsRectEmpty(&m_rect)) {
            m_rect = r;
        } else {
            UnionRect(&m_rect, &m_rect, &r);
        }
    }

    // The parts' rectangle moved to the preview's place and grown on every side.
    RECT Result(int nGrow) const {
        // Works on a copy, so m_rect stays relative to the preview's point.
        RECT r = m_rect;
        OffsetRect(&r, m_at.x, m_at.y);
        InflateRect(&r, nGrow, nGrow);
        return r;
    }

private:
    POINT m_at;
    BOOL m_bMeasure;
    // Filled by Part in measuring mode only; it stays empty while drawing.
    RECT m_rect{0, 0, 0, 0};
};

// The written value of a length: -3 breve, -2 whole, -1 half, 0 quarter, n flags.
void ValueOfTicks(int nTicks, int& nValue, int& nDots) {
    // Required by the call but dropped: the bracket's number comes from the feedback's own
    // nTupletNumber.
    int nTuplet = 0;
    // Lengths below 15 ticks, zero and negative ones included, count as 15. The clamps then keep
    // the value and the dots within what the glyph, flag and dot code below handles.
    DurationToNoteValue(std::max(nTicks, 15), nValue, nDots, nTuplet);
    nValue = std::clamp(nValue, -3, 7);
    nDots = std::clamp(nDots, 0, 3);
}

// A quarter and every flagged value share the filled head; the flags alone tell them apart.
BYTE HeadGlyphOfValue(int nValue) {
    return nValue <= -3   ? kGlyphBreve
           : nValue == -2 ? kGlyphWholeHead
           : nValue == -1 ? kGlyphHalfHead
                          : kGlyphFilledHead;
}

// The ledger lines a head at the position needs, from the staff outward.
std::vector<int> LedgerLines(int nPosition) {
    // Positions -1 to 9 need none. Position -5 gives -2 and -4; position 12 gives 10 and 12. At
    // most one of the two loops adds lines.
    std::vector<int> lines;
    for (int p = -2; p >= nPosition; p -= 2) {
        lines.push_back(p);
    }
    for (int p = 10; p <= nPosition; p += 2) {
        lines.push_back(p);
    }
    return lines;
}

// At the current origin, centred on it vertically.
void DrawInsertionMarker(CDurevaDC* pDC, int nStemMode) {
    // A vertical line from two steps above the origin to two below, with a tick at the top for the
    // upper voice, at the bottom for the lower, or at both for stem mode 0. The caller must have
    // moved the viewport origin to the marker's place.
    const CDurevaMetrics& m = pDC->Metrics();
    const int s = m.halfStaffSpaceLog;
    const COLORREF color = pDC->GetColorForFlagBits(kFeedbackFlags);
    CDC* pDevice = pDC->GetDC();
    pDC->SetMode(3);
    // In device pixels: a line one pixel wide and ticks one pixel high.
    const int dx = 0;
    const int top = pDC->ScaleY(-2 * s);
    const int bottom = pDC->ScaleY(2 * s);
    const int w = m.headWidthDev;
    // The right and bottom edges of a filled rectangle are exclusive, hence the added 1 for a
    // single pixel.
    RECT line{dx, top, dx + 1, bottom + 1};
    pDevice->FillSolidRect(&line, color);
    if (nStemMode != 2) {
        RECT tick{dx, top, dx + w, top + 1};
        pDevice->FillSolidRect(&tick, color);
    }
    if (nStemMode != 1) {
        RECT tick{dx, bottom, dx + w, bottom + 1};
        pDevice->FillSolidRect(&tick, color);
    }
}

} // namespace

// Finds the staff measure, turns the feedback into a place, a stem direction and a written value,
// then sends each part through one CPreview, so that drawing and measuring work from the same
// positions. The head's rectangle and the stem's end are settled before the dots and the bracket,
// which are placed from them.
BOOL DrawAddNoteFeedback(CScore* pScore, CDurevaDC* pDC, CTrack* pTrack, int nMeasure,
                         const ADDNOTEFEEDBACK& f, RECT* pRect, BOOL bMeasureOnly) {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    // The order matters: the page count is tested before GetPage(0) is used, and the measure is
    // looked up only once it is known not to precede the first page.
    if (pScore == nullptr || pTrack == nullptr || nMeasure < 0 || pScore->GetPageCount() == 0 ||
        nMeasure < pScore->GetPage(0)->GetFirstMeasure() ||
        !pScore->FindStaffAndMeasure(pTrack, nMeasure, &pStaff, &pMeasure) || pMeasure == nullptr) {
        return FALSE;
    }
    // Declared ahead of every change to the context, so each return below puts the state back.
    const CFeedbackState restore(pDC);
    pDC->SetMode(2);
    if (f.bGrace) {
        pDC->BeginGraceSize(FALSE);
    }
    const CDurevaMetrics& m = pDC->Metrics();
    const int x = pMeasure->GetXOfTime(pDC, f.time, nullptr) + f.nXOffset;
    const int y = pMeasure->GetAbsolutePosition().y;
    const int s = m.halfStaffSpaceLog;
    const int nPosition = f.nStaffPosition;

    if (f.nFeedbackMode == 1) {
        QV_ASSERT(f.nStemMode >= 0 && f.nStemMode <= 2);
        // The marker is centred on the tool's staff position, whereas the note's parts are drawn
        // from the top line at y.
        const int yAt = y + s * nPosition;
        if (bMeasureOnly) {
            if (pRect != nullptr) {
                *pRect = RECT{x - 50, yAt - 2 * s - 50, x + m.headWidthLog + 50, yAt + 2 * s + 50};
            }
        } else {
            // Built only for its constructor, which moves the viewport origin; the origin stays
            // moved until restore goes out of scope.
            const CPreview at(pDC, POINT{x, yAt}, FALSE);
            DrawInsertionMarker(pDC, f.nStemMode);
        }
        return TRUE;
    }

    // An explicit direction of 1 or 2 wins over the stem mode.
    int nStem = f.nStemDirection;
    if (nStem != 1 && nStem != 2) {
        switch (f.nStemMode) {
        case 0:
            // Below the middle line the stem goes up; on it (position 4) or above, down.
            nStem = nPosition > kPreviewMiddleLine ? 1 : 2;
            break;
        case 1:
        case 2:
            nStem = f.nStemMode;
            break;
        default:
            QV_ASSERT(FALSE);
        }
    }
    const BOOL bUp = nStem == 1 ? TRUE : FALSE;
    const BOOL bGrace = f.bGrace;
    int nValue = 0;
    int nDots = 0;
    ValueOfTicks(f.nDuration, nValue, nDots);
    const BYTE head = HeadGlyphOfValue(nValue);
    const int nFlags = std::max(nValue, 0);
    const DWORD flags = kFeedbackFlags;

    CPreview preview(pDC, POINT{x, y}, bMeasureOnly);
    for (int p : LedgerLines(nPosition)) {
        preview.Part([&] { pDC->DrawLedgerLine(p, bGrace, 0, bUp, FALSE, &flags); },
                     [&](RECT& r) { pDC->GetLedgerLineRect(p, bGrace, 0, bUp, FALSE, r); });
    }
    preview.Part(
        [&] {
            pDC->SetMode(1);
            pDC->DrawNoteHead(head, bGrace, nPosition, 0, bUp, FALSE, 0, &flags);
        },
        [&](RECT& r) { pDC->GetNoteHeadRect(head, bGrace, nPosition, 0, bUp, FALSE, r); });
    // Needed in both modes, as the dots and the bracket are placed from the head's edges.
    RECT headRect{};
    pDC->GetNoteHeadRect(head, bGrace, nPosition, 0, bUp, FALSE, headRect);

    // The stem reaches 3.5 staff spaces (2.5 at grace size), one step more for each flag
    // beyond two, and at least to the middle line.
    int nStemEnd = nPosition;
    if (f.nDuration < kPreviewWholeTicks) {
        // Smaller positions are higher. An upward quarter at 6 ends at 6 - 7 = -1; one at 14 would
        // end at 7 and is lengthened to the middle line, 4. Three flags make the reach 8.
        const int nReach = (bGrace ? 5 : 7) + std::max(nFlags - 2, 0);
        const int nEnd = bUp ? std::min(nPosition - nReach, kPreviewMiddleLine)
                             : std::max(nPosition + nReach, kPreviewMiddleLine);
        nStemEnd = nEnd;
        const int yEnd = s * nEnd;
        preview.Part(
            [&] { pDC->DrawStem(nStem, bGrace, bGrace, 0, 0, nPosition, yEnd, &flags); },
            [&](RECT& r) {
                pDC->GetStemRect(nStem, bGrace, 0, nPosition, yEnd, r);
                if (bGrace) {
                    // The slash crosses the stem.
                    InflateRect(&r, m.headWidthLog, s);
                }
            });
        // Flags hang at the stem's end, so they are handled only where a stem exists.
        if (nFlags > 0) {
            preview.Part([&] { pDC->DrawFlags(nFlags, nStem, bGrace, 0, yEnd, &flags); },
                         [&](RECT& r) { pDC->GetFlagsRect(nFlags, nStem, bGrace, 0, yEnd, r); });
        }
    }
    if (nDots > 0) {
        // In the space, the one above for a head on a line.
        const int nDotX = headRect.right + m.headWidthLog / 4;
        // Even positions are lines, negative ledger positions included, since their remainder is 0
        // too.
        const int nDotY = nPosition % 2 == 0 ? -s : 0;
        preview.Part(
            [&] { pDC->DrawDots(nDots, nPosition, bUp, FALSE, nDotX, nDotY, &flags); },
            [&](RECT& r) {
                pDC->GetDotsRect(nDots, nPosition, bUp, FALSE, nDotX, nDotY, r);
                // Widened by two rectangle widths for each dot after the first: three dots with a
                // rectangle 10 wide add 40.
                r.right += (nDots - 1) * (r.right - r.left) * 2;
            });
    }
    if (f.nTupletNumber > 0) {
        // Over the stem's end, or over the head of a stemless note.
        const int nEdge = bUp ? std::min(nStemEnd, nPosition - 2) : std::max(nStemEnd, nPosition + 2);
        const int yBracket = s * nEdge + (bUp ? -3 * s : 3 * s);
        const int x1 = headRect.left - m.headWidthLog / 2;
        const int x2 = headRect.right + m.headWidthLog / 2;
        preview.Part(
            [&] {
                pDC->DrawTupletBracket(x1, yBracket, x2, yBracket, f.nTupletNumber, bUp, s, 1, 1,
                                       &flags);
            },
            [&](RECT& r) {
                pDC->GetTupletBracketRect(x1, yBracket, x2, yBracket, f.nTupletNumber, bUp, s, 1,
                                          1, r);
            },
            0, 50);
    }
    // pRect is written in measuring mode only; a drawing call leaves it untouched.
    if (bMeasureOnly && pRect != nullptr) {
        *pRect = preview.Result(32);
    }
    return TRUE;
}

// Works like the note preview, but takes its x from the column, and a rest has no stem direction,
// so its bracket goes above.
BOOL DrawAddRestFeedback(CMeasure* pStaffMeasure, CDurevaDC* pDC, const ADDRESTFEEDBACK& f,
                         RECT* pRect, BOOL bMeasureOnly) {
    CSystem* pSystem = pStaffMeasure != nullptr ? pStaffMeasure->GetSystem() : nullptr;
    CVerticalMeasure* pColumn =
        pSystem != nullptr ? pSystem->GetVerticalMeasure(pStaffMeasure->GetMeasureNumber())
                           : nullptr;
    if (pColumn == nullptr) {
        return FALSE;
    }
    const CFeedbackState restore(pDC);
    pDC->SetMode(2);
    // A slice that already stands at this time gives the exact x; otherwise x is interpolated
    // within the column.
    const CVerticalSlice* pSlice = pColumn->FindSlice(f.time);
    const int x = pSlice != nullptr ? pSlice->GetAbsolutePosition().x
                                    : pColumn->InterpolateX(pDC, f.time, nullptr, nullptr, nullptr);
    const int y = pStaffMeasure->GetAbsolutePosition().y;
    int nValue = 0;
    int nDots = 0;
    ValueOfTicks(f.nDuration, nValue, nDots);
    // A breve (-3) is shown with the whole rest's code, -2.
    const int nCode = std::max(nValue, -2);
    const DWORD flags = kFeedbackFlags;

    CPreview preview(pDC, POINT{x, y}, bMeasureOnly);
    preview.Part(
        [&] {
            pDC->SetMode(1);
            pDC->DrawRest(nCode, f.nStaffPosition, nDots, &flags);
        },
        [&](RECT& r) { pDC->GetRestRect(nCode, f.nStaffPosition, nDots, r); });
    if (f.nTupletNumber > 0) {
        RECT rest{};
        // Measured with no dots, so the bracket is centred on the rest glyph alone.
        pDC->GetRestRect(nCode, f.nStaffPosition, 0, rest);
        const int s = pDC->Metrics().halfStaffSpaceLog;
        // 0 is the top line: the bracket clears both the staff and a rest that rises above it. A
        // rest whose top is below the line still gives -2 * s.
        const int yBracket = std::min<int>(rest.top, 0) - 2 * s;
        const int x1 = rest.left - s;
        const int x2 = rest.right + s;
        preview.Part(
            [&] {
                pDC->DrawTupletBracket(x1, yBracket, x2, yBracket, f.nTupletNumber, TRUE, s, 1, 1,
                                       &flags);
            },
            [&](RECT& r) {
                pDC->GetTupletBracketRect(x1, yBracket, x2, yBracket, f.nTupletNumber, TRUE, s, 1,
                                          1, r);
            });
    }
    if (bMeasureOnly && pRect != nullptr) {
        *pRect = preview.Result(8);
    }
    return TRUE;
}

} // namespace QV
