// Curves of the drawing context: ties and slurs (two arcs meeting in pointed ends), free
// slurs, the waves of trills, wavy lines and arpeggios, braces, and the hit tests built on
// the same paths.
#include "engine/notation/drawing/CurveTemplates.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Notation.h"

#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace QV {

namespace {

constexpr DWORD kCurveHiddenBits = 4 | 8;

// Device units, as the hit test widens rectangles that are already in them.
std::atomic<int> g_hitToleranceX{4};
std::atomic<int> g_hitToleranceY{4};

bool IsCurveHidden(const DWORD* flags) {
    return flags != nullptr && (*flags & kCurveHiddenBits) != 0;
}

// shape[0] is the thickness, so pair p has its numerator at 1 + 2p and its denominator at 2 + 2p.
// In the default shape pair 0 is 2/30, which takes 20 from a width of 300. Denominators must not
// be zero.
int Ratio(int value, const int* shape, int pair) {
    return static_cast<int>(LONGLONG{value} * shape[1 + 2 * pair] / shape[2 + 2 * pair]);
}

// Selects the pen and brush a filled curve uses and puts the previous ones back.
class CCurveBrush {
public:
    CCurveBrush(CDC* dc, const DWORD* flags, COLORREF color) : m_dc(dc) {
        // Null or zero flags keep the current pen and fill with the stock black brush; other flags
        // need a pen and brush in the given colour.
        if (flags != nullptr && *flags != 0) {
            m_pen.CreatePen(PS_SOLID, 0, color);
            m_brush.CreateSolidBrush(color);
            m_oldPen = m_dc->SelectObject(&m_pen);
            m_oldBrush = m_dc->SelectObject(&m_brush);
        } else {
            m_oldBrush = m_dc->GetCurrentBrush();
            m_dc->SelectStockObject(BLACK_BRUSH);
        }
    }
    // The old objects go back before the members are destroyed, so neither m_pen nor m_brush is
    // still selected when it goes.
    ~CCurveBrush() {
        if (m_oldPen != nullptr) {
            m_dc->SelectObject(m_oldPen);
        }
        if (m_oldBrush != nullptr) {
            m_dc->SelectObject(m_oldBrush);
        }
    }
    CCurveBrush(const CCurveBrush&) = delete;
    CCurveBrush& operator=(const CCurveBrush&) = delete;

private:
    CDC* m_dc;
    CPen m_pen;
    CBrush m_brush;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

// One point of an assembled wave: where it lies in the template and the template point
// that follows it (the running coordinate advances by the difference of the two).
struct WavePoint {
    POINT at;
    POINT next;
};

// The points of a wave template with its two repeated periods taken n times each and,
// in place of the middle section (points 9 to 20), the given replacement.
std::vector<WavePoint> AssembleWave(const POINT* tpl, int n, const POINT* middle, int middleCount,
                                    const POINT& afterMiddle) {
    std::vector<WavePoint> out;
    auto add = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            // Point 30 has no successor and follows itself, so it adds no advance.
            out.push_back({tpl[i], i < 30 ? tpl[i + 1] : tpl[i]});
        }
    };
    add(0, 2);
    // Each repeat advances by point 9 less point 3, 336 in x for the trill. The way back below
    // takes point 27 less point 21, which is -336, so the same n on both sides closes the outline.
    // Every extra n adds 12 points, four cubic segments, which keeps the 3k + 1 points PolyBezier
    // needs.
    for (int k = 0; k < n; ++k) {
        add(3, 8);
    }
    for (int i = 0; i < middleCount; ++i) {
        out.push_back({middle[i], i + 1 < middleCount ? middle[i + 1] : afterMiddle});
    }
    for (int k = 0; k < n; ++k) {
        add(21, 26);
    }
    add(27, 30);
    return out;
}

std::vector<WavePoint> TrillWave(int n, double stretch) {
    POINT tpl[31];
    for (int i = 0; i < 31; ++i) {
        tpl[i] = POINT{static_cast<LONG>(curves::kTrillWave[i].x * stretch), curves::kTrillWave[i].y};
    }
    return AssembleWave(tpl, n, tpl + 9, 12, tpl[21]);
}

// Running x along the wave from x0, y = template y + y0.
std::vector<POINT> RunAlongX(const std::vector<WavePoint>& wave, int x0, int y0) {
    std::vector<POINT> points;
    points.reserve(wave.size());
    LONG x = x0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        points.push_back(POINT{x, wave[i].at.y + y0});
        // Only differences move x on, so a repeated period starts where the one before it ended.
        x += wave[i].next.x - wave[i].at.x;
    }
    return points;
}

} // namespace

// The thickness, then six numerator and denominator pairs: three for the full arc and three for
// the inner one.
const int CDurevaDC::kDefaultSlurShape[13] = {8, 2, 30, 2, 5, 1, 4, 2, 30, 3, 10, 5, 16};

void CDurevaDC::SetHitTolerance(int dx, int dy) {
    g_hitToleranceX = dx;
    g_hitToleranceY = dy;
}

SIZE CDurevaDC::GetHitTolerance() {
    return SIZE{g_hitToleranceX.load(), g_hitToleranceY.load()};
}

void CDurevaDC::FillBezierPath(const POINT* points, int count, const DWORD* flags) {
    // The points must already suit the mapping in force. The old pen and brush return when this
    // object leaves scope, after the path is filled.
    CCurveBrush brush(m_pDC, flags, GetColorForFlags(flags));
    m_pDC->BeginPath();
    m_pDC->PolyBezier(points, count);
    m_pDC->EndPath();
    m_pDC->StrokeAndFillPath();
}

void CDurevaDC::FillTemplatePath(const std::vector<POINT>& points, double unit,
                                 const DWORD* flags) {
    // Template units draw at `unit` logical units: the window extent grows by 1 / unit.
    SetMode(4);
    // At a unit of 0.13 an extent of 1300 becomes about 10000, so the points can be whole template
    // units and still land on fractions of a logical one.
    m_pDC->SetWindowExt(static_cast<int>(m_metrics.windowExtX / unit),
                        static_cast<int>(m_metrics.windowExtY / unit));
    m_pDC->SetViewportExt(m_metrics.viewportExtX, m_metrics.viewportExtY);
    FillBezierPath(points.data(), static_cast<int>(points.size()), flags);
    // Put back so that later drawing in mode 4 works in logical units again.
    m_pDC->SetWindowExt(m_metrics.windowExtX, m_metrics.windowExtY);
    m_pDC->SetViewportExt(m_metrics.viewportExtX, m_metrics.viewportExtY);
}

// ---------------------------------------------------------------------------
// Ties and slurs

std::vector<POINT> CDurevaDC::SlurPoints(int x1, int x2, int y0, int height, const int* shape) {
    if (shape == nullptr) {
        shape = kDefaultSlurShape;
    }
    const int t = shape[0];
    const int w = x2 - x1;
    const int half = w / 2;
    const int h = height;
    // The inner arc lies nearer the ends' line by the thickness, on either side: -40 with
    // thickness 8 gives -32, and 40 gives 32.
    const int hi = h <= 0 ? h + t : h - t;
    // Full curve: ratios a, b, c (pairs 0, 1, 2), height h; inner: d, e, f (3, 4, 5), hi.
    const POINT full[7] = {{x1, y0},
                           {x1 + Ratio(w, shape, 0), y0 + Ratio(h, shape, 1)},
                           {x1 + half - Ratio(w, shape, 2), y0 + h},
                           {0, y0 + h},
                           {x2 - half + Ratio(w, shape, 2), y0 + h},
                           {x2 - Ratio(w, shape, 0), y0 + Ratio(h, shape, 1)},
                           {x2, y0}};
    // Point 3 of both arcs holds 0 as x until the outline is assembled. With x1 = 0, x2 = 300, y0
    // = 0, height -40 and the default shape, the full arc starts (0, 0), (20, -16), (75, -40) and
    // the inner one (0, 0), (20, -12), (57, -32).
    const POINT inner[7] = {{x1, y0},
                            {x1 + Ratio(w, shape, 3), y0 + Ratio(h, shape, 4)},
                            {x1 + half - Ratio(w, shape, 5), y0 + hi},
                            {0, y0 + hi},
                            {x2 - half + Ratio(w, shape, 5), y0 + hi},
                            {x2 - Ratio(w, shape, 3), y0 + Ratio(h, shape, 4)},
                            {x2, y0}};
    // The outline goes out along the arc with the smaller y and comes back along the other,
    // whichever way the slur bends.
    const POINT* first = h <= 0 ? full : inner;
    const POINT* back = h <= 0 ? inner : full;
    std::vector<POINT> points(first, first + 7);
    // For an odd width the two halves differ by one: a width of 7 puts the full arc's middle at x1
    // + 3 and the inner one's at x1 + 4, whichever of them comes first.
    points[3].x = h <= 0 ? x1 + half : x2 - half;
    // Starting at 5 leaves out the end point both arcs share; 7 and 6 points make the 13 of four
    // cubic segments, and back[3] becomes points[9].
    for (int i = 5; i >= 0; --i) {
        points.push_back(back[i]);
    }
    points[9].x = h <= 0 ? x2 - half : x1 + half;
    return points;
}

void CDurevaDC::DrawSlur(int x1, int x2, int position, int height, int yOffset,
                         const DWORD* flags, const int* shape) {
    if (IsCurveHidden(flags)) {
        return;
    }
    const std::vector<POINT> points =
        SlurPoints(x1, x2, GetStaffLineY(position, FALSE) + yOffset, height, shape);
    SetMode(4);
    FillBezierPath(points.data(), static_cast<int>(points.size()), flags);
}

void CDurevaDC::GetSlurRect(int x1, int x2, int position, int height, int yOffset, int,
                            RECT& out) const {
    const int y0 = GetStaffLineY(position, FALSE) + yOffset;
    out = RECT{std::min(x1, x2), std::min(y0, y0 + height), std::max(x1, x2),
               std::max(y0, y0 + height)};
    InflateRect(&out, 8, 8);
}

std::vector<POINT> CDurevaDC::FreeSlurPoints(int x0, int y0, int x1, int y1, int x2, int y2,
                                             int x3, int y3) {
    // Out along the controls moved 12 down, back along the controls as given. Both arcs meet at
    // the ends, and halfway they are 9 apart, since the two controls carry three quarters of the
    // weight there.
    return {{x0, y0}, {x1, y1 + 12}, {x2, y2 + 12}, {x3, y3}, {x2, y2}, {x1, y1}, {x0, y0}};
}

void CDurevaDC::DrawFreeSlur(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3,
                             const DWORD* flags) {
    if (IsCurveHidden(flags)) {
        return;
    }
    const std::vector<POINT> points = FreeSlurPoints(x0, y0, x1, y1, x2, y2, x3, y3);
    SetMode(4);
    FillBezierPath(points.data(), static_cast<int>(points.size()), flags);
}

namespace {
// The device-unit rectangles of a free slur's outline.
std::vector<RECT> FreeSlurRegion(CDC* dc, const std::vector<POINT>& points) {
    dc->BeginPath();
    dc->PolyBezier(points.data(), static_cast<int>(points.size()));
    dc->EndPath();
    dc->FlattenPath();
    CRgn region;
    region.Attach(dc->PathToRegion());
    return region.GetRects();
}
} // namespace

// Both end points come before the two controls here, unlike in FreeSlurPoints. The point is tested
// in device units, so the tolerance stays the same on screen at any zoom.
BOOL CDurevaDC::HitTestSlurCurve(int px, int py, int x0, int y0, int x3, int y3, int x1, int y1,
                                 int x2, int y2) {
    SetMode(4);
    POINT p{px, py};
    m_pDC->LPtoDP(&p);
    const SIZE tol = GetHitTolerance();
    for (RECT r : FreeSlurRegion(m_pDC, FreeSlurPoints(x0, y0, x1, y1, x2, y2, x3, y3))) {
        InflateRect(&r, tol.cx, tol.cy);
        if (PtInRect(&r, p)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CDurevaDC::GetSlurRegionRects(int x0, int y0, int x3, int y3, int x1, int y1, int x2, int y2,
                                   RECT*& out, int& count) {
    SetMode(4);
    std::vector<RECT> rects = FreeSlurRegion(m_pDC, FreeSlurPoints(x0, y0, x1, y1, x2, y2, x3, y3));
    count = static_cast<int>(rects.size());
    // The caller owns the array and frees it with delete[]; an empty region gives a count of 0 and
    // an array still to be freed.
    out = new RECT[rects.size()];
    for (std::size_t i = 0; i < rects.size(); ++i) {
        m_pDC->DPtoLP(&rects[i]);
        out[i] = rects[i];
    }
}

void CDurevaDC::GetLineHitRects(int x1, int y1, int x2, int y2, int minSize, RECT*& out,
                                int& count) const {
    // A size below one would divide by zero; one unit is the least rectangle there is.
    minSize = std::max(1, minSize);
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // Gives 1 to 25 rectangles. For dx = 100, dy = 0 and a size of 10, n is 11, w and h are 10,
    // and the last centre at x1 + 90 still reaches the end at x1 + 100.
    const int n = std::min(24, std::max({std::abs(dx), dy, y1 - y2}) / minSize) + 1;
    const int w = std::max(minSize, dx / n);
    const int h = std::max(minSize, dy / n);
    count = n;
    out = new RECT[static_cast<std::size_t>(n)];
    for (int i = 0; i < n; ++i) {
        // Each rectangle is centred on its point of the line, 2w by 2h.
        const int cx = x1 + i * dx / n;
        const int cy = y1 + i * dy / n;
        out[i] = RECT{cx - w, cy - h, cx + w, cy + h};
    }
}

// ---------------------------------------------------------------------------
// Trills and wavy lines

int CDurevaDC::GetTrillMinLength(int accidentalCode, BOOL wavy) {
    const int sign = m_metrics.glyphBoxes[kGlyphTrill].right - m_metrics.glyphBoxes[kGlyphTrill].left;
    // Without the wave the accidental stands above the sign and adds no length.
    if (!wavy) {
        return sign;
    }
    int length = sign + m_metrics.trillNominalLength + m_metrics.headThirdLog;
    // 16 stands for no accidental, as in DrawTrill.
    if (accidentalCode != 16) {
        const RECT& b = m_metrics.glyphBoxes[static_cast<BYTE>(GetAccidentalGlyph(accidentalCode))];
        length += b.right - b.left;
    }
    return length;
}

void CDurevaDC::GetWavyLineRect(int x, int y, int length, BOOL wavy, RECT& out) const {
    out = RECT{};
    if (!wavy) {
        return;
    }
    const RECT& sign = m_metrics.glyphBoxes[kGlyphTrill];
    const int h = (sign.bottom - sign.top) / 2;
    out = RECT{x, y - h, x + length, y - h + m_metrics.trillWaveHeight};
}

void CDurevaDC::AccumulateTrillSides(CAccumulateSide* pAccumulator, int x, int y,
                                     int accidentalCode, int length, BOOL wavy) {
    QV_ASSERT(pAccumulator != nullptr);
    const RECT& signBox = m_metrics.glyphBoxes[kGlyphTrill];
    RECT sign = signBox;
    OffsetRect(&sign, x, y - m_metrics.ascentLog);
    pAccumulator->AddRect(sign);
    if (wavy) {
        RECT wave;
        GetWavyLineRect(x, y, length, TRUE, wave);
        pAccumulator->AddRect(wave);
    }
    if (accidentalCode == 16) {
        return;
    }
    // The small accidental as DrawTrill places it: after the sign on the wave's line, or
    // centred above the sign.
    EnsureGraceMetrics();
    const BYTE glyph = static_cast<BYTE>(GetAccidentalGlyph(accidentalCode));
    const int signWidth = signBox.right - signBox.left;
    int ax = x + m_metrics.headThirdLog + signWidth;
    int ay = y;
    if (!wavy) {
        const RECT& b = m_metrics.glyphBoxes[glyph];
        // Subtracting the ascent first measures the box from the baseline, the level that stays
        // put when the glyph shrinks to 60 per cent.
        const RECT acc{b.left * 60 / 100, (b.top - m_metrics.ascentLog) * 60 / 100,
                       b.right * 60 / 100, (b.bottom - m_metrics.ascentLog) * 60 / 100};
        ax = x + (signWidth - (acc.right - acc.left)) / 2;
        // Puts the accidental's lower edge 80 units above y.
        ay = y - acc.bottom - 80;
    }
    RECT small = m_metrics.graceGlyphBoxes[glyph];
    OffsetRect(&small, ax, ay - m_metrics.graceAscentLog);
    pAccumulator->AddRect(small);
}

void CDurevaDC::DrawTrill(int x, int y, int accidentalCode, int length, BOOL wavy, BOOL noSign,
                          const DWORD* flags) {
    if (IsCurveHidden(flags)) {
        return;
    }
    const RECT& signBox = m_metrics.glyphBoxes[kGlyphTrill];
    const int signWidth = signBox.right - signBox.left;
    const int signHeight = signBox.bottom - signBox.top;
    if (!noSign) {
        DrawText(x, y, kGlyphTrill, flags);
    }
    const bool hasAccidental = accidentalCode != 16;
    BYTE accGlyph = 0;
    RECT acc{};
    if (hasAccidental) {
        accGlyph = static_cast<BYTE>(GetAccidentalGlyph(accidentalCode));
        acc = m_metrics.glyphBoxes[accGlyph];
        acc = RECT{acc.left * 60 / 100, (acc.top - m_metrics.ascentLog) * 60 / 100,
                   acc.right * 60 / 100, (acc.bottom - m_metrics.ascentLog) * 60 / 100};
    }
    const int accWidth = acc.right - acc.left;
    const double u = curves::kTrillUnit;
    if (wavy) {
        const int gap = m_metrics.headThirdLog;
        // s is what the sign, the accidental and their gaps take from the length, in template
        // units of 0.13; the wave gets the rest.
        int s = noSign ? 0 : static_cast<int>((signWidth + gap) / u);
        if (hasAccidental) {
            s += static_cast<int>((accWidth + gap) / u);
        }
        const int total = static_cast<int>(length / u) - s;
        const CDurevaMetrics& m = m_metrics;
        // Whole periods only, at least one; the stretch below takes up the remainder. If start and
        // middle came to 600 and a period to 300, a total of 2000 would give n = 4 and a stretch
        // of 2000 / 1800, about 1.11.
        const int n =
            std::max(1, (total - m.trillMiddleLength - m.trillStartLength) / m.trillPeriod);
        if (hasAccidental) {
            BeginGraceSize(TRUE);
            DrawText(x + gap + signWidth, y, accGlyph, flags);
            EndGraceSize();
        }
        const int x0 = static_cast<int>(x / u) + s;
        const int y0 = static_cast<int>((y - signHeight / 2) / u);
        const double stretch = static_cast<double>(total) /
                               (n * m.trillPeriod + m.trillMiddleLength + m.trillStartLength);
        FillTemplatePath(RunAlongX(TrillWave(n, stretch), x0, y0), u, flags);
    } else if (hasAccidental) {
        BeginGraceSize(TRUE);
        // Centred over the sign; the offset matches the one in AccumulateTrillSides, and the two
        // must change together.
        DrawText(x + (signWidth - accWidth) / 2, y - acc.bottom - 80, accGlyph, flags);
        EndGraceSize();
    }
}

void CDurevaDC::DrawWavyLine(int x1, int y1, int x2, int y2, int, const DWORD* flags) {
    if (IsCurveHidden(flags)) {
        return;
    }
    const int saved = m_pDC->SaveDC();
    const double ax = m_pDC->GetDeviceCaps(ASPECTX);
    const double ay = m_pDC->GetDeviceCaps(ASPECTY);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // Scaling by the device's aspect makes this the angle seen on the device, even where its
    // pixels are not square.
    const double angle = std::atan2(dy * ay, dx * ax);
    const double u = curves::kTrillUnit;
    const CDurevaMetrics& m = m_metrics;
    const int length = static_cast<int>(std::sqrt(dx * dx + dy * dy) / u);
    const int n =
        std::max(1, (length - m.trillStartLength - m.trillMiddleLength) / m.trillPeriod);
    const int x0 = static_cast<int>(x1 / u);
    const int y0 = static_cast<int>(y1 / u);
    const double stretch = static_cast<double>(length) /
                           (n * m.trillPeriod + m.trillStartLength + m.trillMiddleLength);
    std::vector<POINT> points = RunAlongX(TrillWave(n, stretch), x0, y0);
    for (POINT& p : points) {
        // The wave is built level from the start point and then turned about it: each point
        // becomes a distance and an angle in aspect-scaled units, gains the line's angle, and is
        // scaled back.
        const double pu = (p.x - x0) * ax;
        const double pv = (p.y - y0) * ay;
        const double r = std::sqrt(pu * pu + pv * pv);
        const double theta = std::atan2(pv, pu) + angle;
        p = POINT{static_cast<LONG>(x0 + r * std::cos(theta) / ax),
                  static_cast<LONG>(y0 + r * std::sin(theta) / ay)};
    }
    // Truncation in the stretched template can make the way out and the way back differ by a unit
    // per period, so the ends are pinned to close the outline.
    points.front() = points.back() = POINT{x0, y0};
    FillTemplatePath(points, u, flags);
    m_pDC->RestoreDC(saved);
    // The device context's mapping came back with its state; keep the record in step.
    m_nMappingMode = m_pDC->GetMapMode();
}

void CDurevaDC::DrawArpeggioLine(int x, int y, int length, BOOL arrow, const DWORD* flags) {
    if (IsCurveHidden(flags)) {
        return;
    }
    SetMode(4);
    const CDurevaMetrics& m = m_metrics;
    const double u = curves::kArpeggioUnit;
    const int l = static_cast<int>(length / u);
    // Adding half a period rounds to the nearest count, where the trill rounds down: 1000 units
    // left with a period of 400 give 3, not 2.
    const int n = std::max(1, (l - m.arpeggioMiddleLength - m.arpeggioStartLength +
                               m.arpeggioPeriod / 2) /
                                  m.arpeggioPeriod);
    const POINT* tpl = curves::kArpeggioWave;
    const std::vector<WavePoint> wave =
        arrow ? AssembleWave(tpl, n, curves::kArpeggioArrow, 27, tpl[21])
              : AssembleWave(tpl, n, tpl + 9, 12, tpl[21]);
    // Places template point 24, at x = 306, on the x asked for: for x = 100 the offset is 400 -
    // 306 = 94.
    const int xOffset = static_cast<int>(x / u) - tpl[24].x;
    const int y0 = static_cast<int>(y / u);
    std::vector<POINT> points;
    points.reserve(wave.size());
    LONG yy = y0;
    LONG farthest = y0;
    for (const WavePoint& w : wave) {
        points.push_back(POINT{w.at.x + xOffset, yy});
        farthest = std::max(farthest, yy);
        yy += w.next.y - w.at.y;
    }
    // The wave runs down and comes back up: its extent is the farthest point it reaches,
    // which is stretched to the length asked for.
    const double stretch = farthest > y0 ? static_cast<double>(l) / (farthest - y0) : 1.0;
    for (POINT& p : points) {
        // Scaling about y0 keeps the start in place and brings the farthest point to about y0 + l.
        p.y = y0 + static_cast<LONG>((p.y - y0) * stretch);
    }
    FillTemplatePath(points, u, flags);
}

// ---------------------------------------------------------------------------
// Braces

std::vector<POINT> CDurevaDC::BracePoints(int y1, int y2, bool upperHalf) const {
    const LONGLONG mid = (LONGLONG{y1} + y2) / 2;
    const LONGLONG half = std::llabs(LONGLONG{y2} - y1) / 2;
    // A zero reference would divide by zero, so the template's own -4062 steps in. Dividing the
    // template's negative heights by a negative reference turns this half downward from mid.
    const LONGLONG r = m_metrics.braceReferenceHeight != 0 ? m_metrics.braceReferenceHeight
                                                           : curves::kBrace[9].y;
    const LONGLONG y9 = m_metrics.brace[curves::kBraceReference].y;
    std::vector<POINT> points(16);
    for (int i = 0; i < 16; ++i) {
        const LONGLONG y = m_metrics.brace[i].y;
        LONGLONG v;
        if (i == 4 || i == 14) {
            // Points 4 and 14 get an eighth of their proportional distance from mid: with the
            // template's own values and a half of 4062, point 4 lands 74 below mid rather than
            // 598.
            v = y * half / (8 * r) + mid;
        } else if (i == 8 || i == 10) {
            // Points 8 and 10 keep half their proportional distance from the tip, point 9: with
            // the same numbers point 8 lands 3484 below mid instead of 2906.
            v = y9 * half / r - (y9 - y) * half / (2 * r) + mid;
        } else {
            v = y * half / r + mid;
        }
        if (upperHalf) {
            // Mirrors the point about mid, so both halves meet there.
            v = 2 * mid - v;
        }
        points[static_cast<std::size_t>(i)] =
            POINT{m_metrics.brace[i].x, static_cast<LONG>(v)};
    }
    return points;
}

void CDurevaDC::DrawBrace(int y1, int y2, const DWORD* flags) {
    if (IsCurveHidden(flags)) {
        return;
    }
    SetMode(4);
    for (bool upper : {false, true}) {
        const std::vector<POINT> points = BracePoints(y1, y2, upper);
        FillBezierPath(points.data(), 16, flags);
    }
}

void CDurevaDC::GetBraceRect(int y1, int y2, RECT& out) const {
    // The outline bulges past the reference point's x: the rectangle reaches the farthest
    // point of the template, so that it holds the ink.
    LONG right = m_metrics.headSevenTenthsLog;
    for (const POINT& p : m_metrics.brace) {
        right = std::max(right, p.x);
    }
    // y1 is used as the top and y2 as the bottom, so unlike BracePoints this needs them in order.
    out = RECT{0, y1, right, y2};
}

} // namespace QV
