/*
 * Turns drawing calls in logical coordinates into output calls in device pixels. CDC holds little
 * more than the device pointer: the drawing state, the stack of saved states and the path under
 * construction live in the CDrawDevice, so they travel with it through Attach and Detach. The
 * drawing and state methods use that pointer without a test, so a device must be attached first.
 * Shapes pass through the mapping and then reach the device at once or, between BeginPath and
 * EndPath, collect as figures that a later stroke, fill or region call consumes.
 */
#include "platform/gdi/DC.h"

#include "platform/gdi/FontFace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace gdi {

namespace {

constexpr double kFlatness = 0.2; // device pixels

// Weighs the four control points by the cubic Bernstein polynomials, whose weights add up to 1. At
// t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
PointF Bezier(const PointF& p0, const PointF& p1, const PointF& p2, const PointF& p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return PointF{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                  a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The points of a figure's outline, its start first.
std::vector<PointF> FlattenFigure(const PathFigure& figure) {
    // The closed flag is not looked at: the edge back to the start is not added, so whoever uses
    // the points must close the outline.
    std::vector<PointF> points{figure.start};
    PointF cur = figure.start;
    for (const PathFigure::Segment& s : figure.segments) {
        if (!s.cubic) {
            points.push_back(s.end);
        } else {
            // Wang's bound on the number of segments for the flatness.
            const double ax = cur.x - 2 * s.c1.x + s.c2.x;
            const double ay = cur.y - 2 * s.c1.y + s.c2.y;
            const double bx = s.c1.x - 2 * s.c2.x + s.end.x;
            const double by = s.c1.y - 2 * s.c2.y + s.end.y;
            // Both vectors measure how unevenly the control points are spaced; for evenly spaced
            // points on a straight line they are zero.
            const double dd = std::max(std::hypot(ax, ay), std::hypot(bx, by));
            // With dd = 50 this is sqrt(0.75 * 50 / 0.2) = 13.7, so 14 steps.
            const double n = std::ceil(std::sqrt(0.75 * dd / kFlatness));
            // At least one step, or a straight curve (n = 0) would lose its end point. An infinite
            // or NaN n cannot be cast to int, so it takes one step too.
            const int steps = std::isfinite(n) ? static_cast<int>(std::clamp(n, 1.0, 1000.0)) : 1;
            for (int i = 1; i <= steps; ++i) {
                // The last point is the given end itself, not a computed one, so rounding errors
                // leave no gap before the next segment.
                points.push_back(
                    i == steps ? s.end
                               : Bezier(cur, s.c1, s.c2, s.end, static_cast<double>(i) / steps));
            }
        }
        cur = s.end;
    }
    return points;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A shift by whole pixels
// therefore does not change how a shape rounds. The result must fit a LONG.
LONG Round(double v) {
    return static_cast<LONG>(std::floor(v + 0.5));
}

} // namespace

// Gives one polygon for each figure, in the same order; FlattenPath relies on this when it passes
// one figure and takes the front.
std::vector<Polygon> FlattenFigures(const PathData& path) {
    std::vector<Polygon> polygons;
    for (const PathFigure& f : path) {
        polygons.push_back(FlattenFigure(f));
    }
    return polygons;
}

} // namespace gdi

// ---------------------------------------------------------------------------
// CDrawDevice

CDrawDevice::CDrawDevice(int dpiX, int dpiY, int width, int height, bool printing)
    : m_dpiX(dpiX > 0 ? dpiX : 96), m_dpiY(dpiY > 0 ? dpiY : 96), m_width(std::max(0, width)),
      m_height(std::max(0, height)), m_printing(printing) {
    // Stock objects fill the state so that drawing and text calls have a pen, brush and font
    // before anything is selected. The resolutions were set to 96 above when not positive, since
    // GetDeviceCaps divides by them.
    m_state.pen = gdi::LockHandleAs<PenData>(GetStockObject(BLACK_PEN), GdiObjectData::Pen);
    m_state.brush = gdi::LockHandleAs<BrushData>(GetStockObject(WHITE_BRUSH), GdiObjectData::Brush);
    m_state.font =
        gdi::LockHandleAs<FontData>(GetStockObject(DEFAULT_GUI_FONT), GdiObjectData::Font);
}

CDrawDevice::~CDrawDevice() = default;

int CDrawDevice::GetDeviceCaps(int index) const {
    switch (index) {
    case LOGPIXELSX:
        return m_dpiX;
    case LOGPIXELSY:
        return m_dpiY;
    case ASPECTX:
    case ASPECTY:
        return 36;
    // The diagonal of the two values above: sqrt(36 * 36 + 36 * 36) is about 50.9.
    case ASPECTXY:
        return 51;
    case HORZRES:
        return m_width;
    case VERTRES:
        return m_height;
    case HORZSIZE:
        // Millimetres from pixels at 25.4 per inch, kept in integers by scaling both sides by 10:
        // 960 pixels at 96 dpi give 960 * 254 / 960 = 254. The product is 64 bits wide so that
        // large sizes do not overflow.
        return static_cast<int>(LONGLONG{m_width} * 254 / (LONGLONG{m_dpiX} * 10));
    case VERTSIZE:
        return static_cast<int>(LONGLONG{m_height} * 254 / (LONGLONG{m_dpiY} * 10));
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case TECHNOLOGY:
        return m_printing ? DT_RASPRINTER : DT_RASDISPLAY;
    default:
        return 0;
    }
}

// Output through these bodies has no effect. Mapping, paths, clip state and text measuring still
// work, as none of them needs an answer from an output call.
void CDrawDevice::OutFillRect(const RECT&, COLORREF) {}
void CDrawDevice::OutLine(POINT, POINT, const gdi::PenInfo&) {}
void CDrawDevice::OutPath(const gdi::PathData&, const COLORREF*, int, const gdi::PenInfo*) {}
void CDrawDevice::OutRegion(const gdi::CRegionData&, COLORREF) {}
void CDrawDevice::OutGlyphs(const gdi::GlyphRun&) {}
void CDrawDevice::OutClip(const gdi::CRegionData*) {}

// ---------------------------------------------------------------------------
// CDC: attaching, capabilities, saved states

CDC::~CDC() {
    DeleteDC();
}

// Takes ownership of the device. A second one is refused while the first is attached, since
// overwriting the pointer would leak it.
BOOL CDC::Attach(HDC hdc) {
    if (hdc == nullptr || m_hDC != nullptr) {
        return FALSE;
    }
    m_hDC = hdc;
    return TRUE;
}

// Hands ownership to the caller; the destructor then has nothing to delete.
HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) {
        return FALSE;
    }
    // Detach clears the member before the delete runs, so no pointer to a deleted device stays
    // behind and a second call answers FALSE.
    delete Detach();
    return TRUE;
}

// A const method can give a writable reference because the state belongs to the device, not to
// this object.
DCState& CDC::State() const {
    return m_hDC->m_state;
}

int CDC::GetDeviceCaps(int index) const {
    return m_hDC != nullptr ? m_hDC->GetDeviceCaps(index) : 0;
}

BOOL CDC::IsPrinting() const {
    return m_hDC != nullptr && m_hDC->IsPrinting();
}

int CDC::SaveDC() {
    // Copies the whole state, including the shared pointers to the selected objects and the clip.
    // The path lies outside the state, so saving and restoring leave it alone.
    m_hDC->m_saved.push_back(State());
    // The new depth is also the level that RestoreDC takes to come back here: the first save gives
    // 1.
    return static_cast<int>(m_hDC->m_saved.size());
}

BOOL CDC::RestoreDC(int level) {
    auto& saved = m_hDC->m_saved;
    // Negative levels count back from the latest save: with three saved, -1 becomes 3 + 1 - 1 = 3
    // and -3 becomes 1. Level 0 is refused below.
    if (level < 0) {
        level = static_cast<int>(saved.size()) + 1 + level;
    }
    if (level < 1 || level > static_cast<int>(saved.size())) {
        return FALSE;
    }
    // Holding the old clip through the assignment keeps its address from being reused, so the
    // pointer comparison below is reliable.
    const auto oldClip = State().clip;
    State() = saved[static_cast<std::size_t>(level - 1)];
    // Drops the restored level and those above it: restoring level 1 of three leaves no saved
    // state.
    saved.resize(static_cast<std::size_t>(level - 1));
    // Compares the region pointers, not their contents. The device is told only when the state now
    // refers to another region object.
    if (State().clip != oldClip) {
        m_hDC->OutClip(State().clip.get());
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Mapping

int CDC::SetMapMode(int mode) {
    // Other modes are refused with 0 and change nothing, so the mapping code only has to tell
    // these two apart.
    if (mode != MM_TEXT && mode != MM_ISOTROPIC) {
        return 0;
    }
    DCState& s = State();
    const int old = s.mapMode;
    s.mapMode = mode;
    // Text mode maps one unit to one pixel, so the extents go back to 1:1, and a later switch to
    // isotropic mode starts from there. The origins are kept.
    if (mode == MM_TEXT) {
        s.windowExt = SIZE{1, 1};
        s.viewportExt = SIZE{1, 1};
    }
    return old;
}

int CDC::GetMapMode() const {
    return State().mapMode;
}

// Shrinks one viewport extent so that both axes get the same scale; the window extents stay as
// set. The scales are compared by cross multiplication in 64 bits, which avoids fractions.
void CDC::AdjustIsotropic() {
    DCState& s = State();
    const LONGLONG wx = std::llabs(s.windowExt.cx);
    const LONGLONG wy = std::llabs(s.windowExt.cy);
    const LONGLONG vx = std::llabs(s.viewportExt.cx);
    const LONGLONG vy = std::llabs(s.viewportExt.cy);
    if (wx == 0 || wy == 0 || vx == 0 || vy == 0) {
        return;
    }
    // Equal scales on both axes: the larger one is brought down to the smaller.
    if (vx * wy > vy * wx) {
        // With a window of 100 x 100 and a viewport of 300 x 200, the x scale is larger, and cx
        // becomes 200 * 100 / 100 = 200.
        const LONG v = static_cast<LONG>(vy * wx / wy);
        // The sign is put back, so an axis that runs backwards keeps its direction.
        s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
    } else if (vy * wx > vx * wy) {
        const LONG v = static_cast<LONG>(vx * wy / wx);
        s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
    }
}

SIZE CDC::SetWindowExt(int cx, int cy) {
    DCState& s = State();
    const SIZE old = s.windowExt;
    // Outside isotropic mode, or with a zero extent, the call changes nothing but still answers
    // the current extents.
    if (s.mapMode == MM_ISOTROPIC && cx != 0 && cy != 0) {
        s.windowExt = SIZE{cx, cy};
        AdjustIsotropic();
    }
    return old;
}

// Set the window extent before this one, because the adjustment shrinks the stored viewport for
// good. With 300 x 200 for both, window first gives a viewport of 300 x 200. Viewport first is cut
// to 200 x 200 against the 1:1 window and then to 200 x 133.
SIZE CDC::SetViewportExt(int cx, int cy) {
    DCState& s = State();
    const SIZE old = s.viewportExt;
    if (s.mapMode == MM_ISOTROPIC && cx != 0 && cy != 0) {
        s.viewportExt = SIZE{cx, cy};
        AdjustIsotropic();
    }
    return old;
}

SIZE CDC::GetWindowExt() const {
    return State().windowExt;
}
SIZE CDC::GetViewportExt() const {
    return State().viewportExt;
}

// Origins count in both mapping modes, so they are stored without looking at the mode.
POINT CDC::SetWindowOrg(int x, int y) {
    const POINT old = State().windowOrg;
    State().windowOrg = POINT{x, y};
    return old;
}

POINT CDC::SetViewportOrg(int x, int y) {
    const POINT old = State().viewportOrg;
    State().viewportOrg = POINT{x, y};
    return old;
}

// The shift is in device pixels and adds to the present origin without scaling.
POINT CDC::OffsetViewportOrg(int dx, int dy) {
    const POINT old = State().viewportOrg;
    State().viewportOrg = POINT{old.x + dx, old.y + dy};
    return old;
}

POINT CDC::GetWindowOrg() const {
    return State().windowOrg;
}
POINT CDC::GetViewportOrg() const {
    return State().viewportOrg;
}

// Subtracts the window origin, scales, then adds the viewport origin. With window origin 10,
// extents 100 and 200 and viewport origin 5, x = 30 gives (30 - 10) * 200 / 100 + 5 = 45. The
// result keeps its fraction, which paths store.
gdi::PointF CDC::ToDevice(double x, double y) const {
    const DCState& s = State();
    if (s.mapMode == MM_TEXT) {
        return gdi::PointF{x - s.windowOrg.x + s.viewportOrg.x,
                           y - s.windowOrg.y + s.viewportOrg.y};
    }
    return gdi::PointF{(x - s.windowOrg.x) * s.viewportExt.cx / s.windowExt.cx + s.viewportOrg.x,
                       (y - s.windowOrg.y) * s.viewportExt.cy / s.windowExt.cy + s.viewportOrg.y};
}

// Rounds to whole pixels, so shapes that share a logical edge also share the pixel edge.
POINT CDC::ToDevicePoint(int x, int y) const {
    const gdi::PointF p = ToDevice(x, y);
    return POINT{gdi::Round(p.x), gdi::Round(p.y)};
}

// Undoes ToDevicePoint, but not exactly when several units share a pixel: with window extent 2 and
// viewport extent 1, logical 1 maps to 0.5, rounds to pixel 1 and comes back as 2.
POINT CDC::ToLogicalPoint(int x, int y) const {
    const DCState& s = State();
    if (s.mapMode == MM_TEXT) {
        return POINT{x - s.viewportOrg.x + s.windowOrg.x, y - s.viewportOrg.y + s.windowOrg.y};
    }
    const double lx = static_cast<double>(x - s.viewportOrg.x) * s.windowExt.cx / s.viewportExt.cx;
    const double ly = static_cast<double>(y - s.viewportOrg.y) * s.windowExt.cy / s.viewportExt.cy;
    return POINT{gdi::Round(lx) + s.windowOrg.x, gdi::Round(ly) + s.windowOrg.y};
}

// The absolute value, so that pen widths and text sizes stay positive on an axis that runs
// backwards.
double CDC::ScaleXToDevice() const {
    const DCState& s = State();
    return s.mapMode == MM_TEXT ? 1.0
                                : std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
}

double CDC::ScaleYToDevice() const {
    const DCState& s = State();
    return s.mapMode == MM_TEXT ? 1.0
                                : std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
}

// Converts a length, not a position: the origins take no part. At a scale of 2, 30 pixels give 15
// units.
int CDC::DevToLogX(int v) const {
    return gdi::Round(v / ScaleXToDevice());
}
int CDC::DevToLogY(int v) const {
    return gdi::Round(v / ScaleYToDevice());
}

BOOL CDC::LPtoDP(POINT* points, int count) const {
    // A null array answers FALSE; a count of zero or less changes nothing and answers TRUE.
    for (int i = 0; points != nullptr && i < count; ++i) {
        points[i] = ToDevicePoint(points[i].x, points[i].y);
    }
    return points != nullptr;
}

BOOL CDC::LPtoDP(RECT* rect) const {
    if (rect == nullptr) {
        return FALSE;
    }
    // The two corners are mapped on their own and not sorted, so on a reversed axis left can end
    // up greater than right. Callers that need an ordered rectangle sort it afterwards.
    const POINT a = ToDevicePoint(rect->left, rect->top);
    const POINT b = ToDevicePoint(rect->right, rect->bottom);
    *rect = RECT{a.x, a.y, b.x, b.y};
    return TRUE;
}

BOOL CDC::DPtoLP(POINT* points, int count) const {
    for (int i = 0; points != nullptr && i < count; ++i) {
        points[i] = ToLogicalPoint(points[i].x, points[i].y);
    }
    return points != nullptr;
}

BOOL CDC::DPtoLP(RECT* rect) const {
    if (rect == nullptr) {
        return FALSE;
    }
    const POINT a = ToLogicalPoint(rect->left, rect->top);
    const POINT b = ToLogicalPoint(rect->right, rect->bottom);
    *rect = RECT{a.x, a.y, b.x, b.y};
    return TRUE;
}

// ---------------------------------------------------------------------------
// Objects and attributes

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    // The state keeps this shared pointer for as long as the object is selected. A handle that
    // cannot be locked leaves the selection as it was.
    auto p = gdi::LockHandle(object);
    if (!p) {
        return nullptr;
    }
    DCState& s = State();
    HGDIOBJ old = nullptr;
    switch (p->kind) {
    case GdiObjectData::Pen:
        // The old handle has to be read before the next line replaces the pointer it comes from.
        old = s.pen.get();
        s.pen = std::static_pointer_cast<PenData>(p);
        break;
    case GdiObjectData::Brush:
        old = s.brush.get();
        s.brush = std::static_pointer_cast<BrushData>(p);
        break;
    case GdiObjectData::Font:
        old = s.font.get();
        s.font = std::static_pointer_cast<FontData>(p);
        break;
    // A region becomes the clip instead of a selected object. The answer is null even on success,
    // so for regions null does not tell of a failure.
    case GdiObjectData::Region: {
        CRgn* rgn = CRgn::FromHandle(object);
        SelectClipRgn(rgn);
        return nullptr;
    }
    }
    return old;
}

// A null pen leaves the selection alone; otherwise the previous pen comes back in a wrapper. The
// brush and font forms follow the same rule.
CPen* CDC::SelectObject(CPen* pen) {
    return pen != nullptr ? CPen::FromHandle(SelectObject(pen->m_hObject)) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    return brush != nullptr ? CBrush::FromHandle(SelectObject(brush->m_hObject)) : nullptr;
}

CFont* CDC::SelectObject(CFont* font) {
    return font != nullptr ? CFont::FromHandle(SelectObject(font->m_hObject)) : nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ stock = GetStockObject(index);
    return stock != nullptr ? CGdiObject::FromHandle(SelectObject(stock)) : nullptr;
}

CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(State().font.get());
}
CPen* CDC::GetCurrentPen() const {
    return CPen::FromHandle(State().pen.get());
}
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(State().brush.get());
}

// Stores the clip, in device pixels, and tells the device in one step so that the two agree. Null
// means no clip. The region is const because saved states may share it.
void CDC::SetClip(std::shared_ptr<const gdi::CRegionData> clip) {
    State().clip = std::move(clip);
    m_hDC->OutClip(State().clip.get());
}

int CDC::SelectClipRgn(CRgn* region) {
    if (region == nullptr) {
        SetClip(nullptr);
        return SIMPLEREGION;
    }
    auto r = gdi::LockHandleAs<RegionData>(region->m_hObject, GdiObjectData::Region);
    if (!r) {
        // The clip in force stays when the region cannot be locked.
        return ERROR;
    }
    // A copy, so later changes to the caller's region do not move the clip. No mapping is applied:
    // the region is taken in device pixels.
    auto copy = std::make_shared<const gdi::CRegionData>(r->region);
    // Read before the pointer is moved away, as copy is null afterwards.
    const int kind = copy->Kind();
    SetClip(std::move(copy));
    return kind;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    const POINT a = ToDevicePoint(left, top);
    const POINT b = ToDevicePoint(right, bottom);
    // Sorting the mapped corners keeps the rectangle valid when an axis runs backwards.
    const gdi::CRegionData rect(
        RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    // Builds a new region instead of changing the old one, which a saved state may still hold.
    // Without a clip the rectangle becomes the clip; a clip from 0 to 100 and a rectangle from 50
    // to 150 leave 50 to 100.
    auto clip = std::make_shared<const gdi::CRegionData>(
        State().clip ? gdi::CRegionData::Combine(*State().clip, rect, RGN_AND) : rect);
    const int kind = clip->Kind();
    SetClip(std::move(clip));
    return kind;
}

int CDC::GetClipBox(RECT* rect) const {
    if (rect == nullptr) {
        return ERROR;
    }
    // Without a clip the box is the whole device surface. It is found in device pixels and then
    // mapped back, so the caller gets logical units.
    RECT box = State().clip ? State().clip->Box() : RECT{0, 0, m_hDC->m_width, m_hDC->m_height};
    DPtoLP(&box);
    *rect = box;
    return State().clip ? State().clip->Kind() : SIMPLEREGION;
}

COLORREF CDC::SetTextColor(COLORREF color) {
    const COLORREF old = State().textColor;
    State().textColor = color;
    return old;
}
COLORREF CDC::GetTextColor() const {
    return State().textColor;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    const COLORREF old = State().bkColor;
    State().bkColor = color;
    return old;
}
COLORREF CDC::GetBkColor() const {
    return State().bkColor;
}

int CDC::SetBkMode(int mode) {
    const int old = State().bkMode;
    // An unknown mode is ignored, and the caller still gets the mode in force.
    if (mode == TRANSPARENT || mode == OPAQUE) {
        State().bkMode = mode;
    }
    return old;
}
int CDC::GetBkMode() const {
    return State().bkMode;
}

UINT CDC::SetTextAlign(UINT align) {
    const UINT old = State().textAlign;
    // Stored as given; TextOut picks the vertical and horizontal parts out of the bits.
    State().textAlign = align;
    return old;
}
UINT CDC::GetTextAlign() const {
    return State().textAlign;
}

int CDC::SetPolyFillMode(int mode) {
    const int old = State().polyFillMode;
    if (mode == ALTERNATE || mode == WINDING) {
        State().polyFillMode = mode;
    }
    return old;
}
int CDC::GetPolyFillMode() const {
    return State().polyFillMode;
}

// Works out the pen as the device should draw it. False means that there is nothing to stroke,
// which callers treat as success.
bool CDC::GetPenInfo(gdi::PenInfo& pen) const {
    const auto& p = State().pen;
    if (!p || p->pen.lopnStyle == PS_NULL) {
        return false;
    }
    const int width = p->pen.lopnWidth.x;
    // Widths 0 and 1 stay one pixel at any scale. Wider pens follow the x scale: width 3 gives 8
    // pixels at 2.5 and, through the lower limit, 1 pixel at 0.2.
    pen.width = width <= 1 ? 1 : std::max<LONG>(1, gdi::Round(width * ScaleXToDevice()));
    // Dots and dashes survive only at a final width of one pixel. A dotted pen of width 2 at scale
    // 0.5 therefore keeps its dots, while at scale 1 it becomes solid.
    pen.style = pen.width == 1 && (p->pen.lopnStyle == PS_DOT || p->pen.lopnStyle == PS_DASH)
                    ? static_cast<int>(p->pen.lopnStyle)
                    : PS_SOLID;
    pen.color = p->pen.lopnColor;
    return true;
}

// ---------------------------------------------------------------------------
// Lines and shapes

POINT CDC::GetCurrentPosition() const {
    return State().currentPosition;
}

POINT CDC::MoveTo(int x, int y) {
    const POINT old = State().currentPosition;
    State().currentPosition = POINT{x, y};
    // Starts a new figure at once, so a move with nothing drawn after it leaves a figure without
    // segments in the path.
    if (m_hDC->m_inPath) {
        m_hDC->m_path.push_back(gdi::PathFigure{ToDevice(x, y), {}, false});
        m_hDC->m_figureOpen = true;
    }
    return old;
}

void CDC::AddToPath(gdi::PointF p, bool) {
    // No figure is open after BeginPath, CloseFigure or Polygon; the line then starts a new one at
    // the current position. The point p is already in device pixels, while that position is
    // logical and must be mapped.
    if (!m_hDC->m_figureOpen) {
        const POINT c = State().currentPosition;
        m_hDC->m_path.push_back(gdi::PathFigure{ToDevice(c.x, c.y), {}, false});
        m_hDC->m_figureOpen = true;
    }
    gdi::PathFigure::Segment s;
    s.end = p;
    m_hDC->m_path.back().segments.push_back(s);
}

void CDC::StrokeLine(POINT from, POINT to) {
    gdi::PenInfo pen;
    if (!GetPenInfo(pen)) {
        return;
    }
    // One-pixel lines have their own output call; wider ones go out as a path with one segment and
    // no fill.
    if (pen.width == 1) {
        m_hDC->OutLine(from, to, pen);
        return;
    }
    gdi::PathData path(1);
    path[0].start = gdi::PointF{static_cast<double>(from.x), static_cast<double>(from.y)};
    gdi::PathFigure::Segment s;
    s.end = gdi::PointF{static_cast<double>(to.x), static_cast<double>(to.y)};
    path[0].segments.push_back(s);
    m_hDC->OutPath(path, nullptr, ALTERNATE, &pen);
}

BOOL CDC::LineTo(int x, int y) {
    if (m_hDC->m_inPath) {
        AddToPath(ToDevice(x, y), true);
    } else {
        const POINT c = State().currentPosition;
        StrokeLine(ToDevicePoint(c.x, c.y), ToDevicePoint(x, y));
    }
    // Comes last because both branches start from the old position. It moves even when the pen
    // draws nothing.
    State().currentPosition = POINT{x, y};
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count) {
    if (points == nullptr || count < 2) {
        return FALSE;
    }
    if (m_hDC->m_inPath) {
        // MoveTo and LineTo change the current position, which Polyline leaves alone outside a
        // path, so it is put back here too.
        const POINT keep = State().currentPosition;
        MoveTo(points[0].x, points[0].y);
        for (int i = 1; i < count; ++i) {
            LineTo(points[i].x, points[i].y);
        }
        State().currentPosition = keep;
        return TRUE;
    }
    gdi::PenInfo pen;
    if (!GetPenInfo(pen)) {
        return TRUE;
    }
    // A thin polyline goes out as separate lines between rounded points. A wide one goes out below
    // as a single figure, so the device also learns how the segments join.
    if (pen.width == 1) {
        for (int i = 1; i < count; ++i) {
            m_hDC->OutLine(ToDevicePoint(points[i - 1].x, points[i - 1].y),
                           ToDevicePoint(points[i].x, points[i].y), pen);
        }
        return TRUE;
    }
    gdi::PathData path(1);
    path[0].start = ToDevice(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
        gdi::PathFigure::Segment s;
        s.end = ToDevice(points[i].x, points[i].y);
        path[0].segments.push_back(s);
    }
    m_hDC->OutPath(path, nullptr, ALTERNATE, &pen);
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int count) {
    if (points == nullptr || count < 2) {
        return FALSE;
    }
    gdi::PathFigure figure;
    auto device = [&](const POINT& p) {
        const POINT d = ToDevicePoint(p.x, p.y);
        return gdi::PointF{static_cast<double>(d.x), static_cast<double>(d.y)};
    };
    // Inside a path the points keep their fractions; drawn directly, they are rounded to whole
    // pixels first.
    figure.start = m_hDC->m_inPath ? ToDevice(points[0].x, points[0].y) : device(points[0]);
    for (int i = 1; i < count; ++i) {
        gdi::PathFigure::Segment s;
        s.end = m_hDC->m_inPath ? ToDevice(points[i].x, points[i].y) : device(points[i]);
        figure.segments.push_back(s);
    }
    figure.closed = true;
    if (m_hDC->m_inPath) {
        m_hDC->m_path.push_back(figure);
        // The polygon is complete, so a following LineTo must start its own figure instead of
        // adding to this one.
        m_hDC->m_figureOpen = false;
        return TRUE;
    }
    const auto& brush = State().brush;
    // Only a solid brush fills; with another style or no brush, just the outline is drawn.
    const bool fill = brush && brush->brush.lbStyle == BS_SOLID;
    const COLORREF color = fill ? brush->brush.lbColor : 0;
    gdi::PenInfo pen;
    const bool stroke = GetPenInfo(pen);
    if (fill || stroke) {
        // A null colour means no fill and a null pen means no outline; with neither, the device is
        // not called.
        m_hDC->OutPath(gdi::PathData{figure}, fill ? &color : nullptr, State().polyFillMode,
                       stroke ? &pen : nullptr);
    }
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT* points, int count) {
    // One start point and three points for each curve, so 4, 7, 10 and so on are the valid counts.
    if (points == nullptr || count < 4 || (count - 1) % 3 != 0) {
        return FALSE;
    }
    gdi::PathFigure figure;
    figure.start = ToDevice(points[0].x, points[0].y);
    // With 7 points, i takes the values 1 and 4, which gives two curves, each starting where the
    // one before ended.
    for (int i = 1; i + 2 < count; i += 3) {
        gdi::PathFigure::Segment s;
        s.cubic = true;
        s.c1 = ToDevice(points[i].x, points[i].y);
        s.c2 = ToDevice(points[i + 1].x, points[i + 1].y);
        s.end = ToDevice(points[i + 2].x, points[i + 2].y);
        figure.segments.push_back(s);
    }
    if (m_hDC->m_inPath) {
        m_hDC->m_path.push_back(std::move(figure));
        // The figure stays open, so a LineTo that follows adds its segment to the end of this
        // curve.
        m_hDC->m_figureOpen = true;
        return TRUE;
    }
    gdi::PenInfo pen;
    if (GetPenInfo(pen)) {
        m_hDC->OutPath(gdi::PathData{figure}, nullptr, ALTERNATE, &pen);
    }
    return TRUE;
}

BOOL CDC::PolyBezierTo(const POINT* points, int count) {
    // The start is the current position, so only whole groups of three points are valid.
    if (points == nullptr || count < 3 || count % 3 != 0) {
        return FALSE;
    }
    const POINT c = State().currentPosition;
    gdi::PathFigure figure;
    // Mapped before the current position moves to the last point below.
    figure.start = ToDevice(c.x, c.y);
    for (int i = 0; i + 2 < count; i += 3) {
        gdi::PathFigure::Segment s;
        s.cubic = true;
        s.c1 = ToDevice(points[i].x, points[i].y);
        s.c2 = ToDevice(points[i + 1].x, points[i + 1].y);
        s.end = ToDevice(points[i + 2].x, points[i + 2].y);
        figure.segments.push_back(s);
    }
    State().currentPosition = points[count - 1];
    if (m_hDC->m_inPath) {
        // An open figure already has its start, so only the curves are added to it; otherwise a
        // new figure begins at the current position.
        if (!m_hDC->m_figureOpen) {
            m_hDC->m_path.push_back(gdi::PathFigure{figure.start, {}, false});
            m_hDC->m_figureOpen = true;
        }
        auto& segments = m_hDC->m_path.back().segments;
        segments.insert(segments.end(), figure.segments.begin(), figure.segments.end());
        return TRUE;
    }
    gdi::PenInfo pen;
    if (GetPenInfo(pen)) {
        m_hDC->OutPath(gdi::PathData{figure}, nullptr, ALTERNATE, &pen);
    }
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    const POINT a = ToDevicePoint(left, top);
    const POINT b = ToDevicePoint(right, bottom);
    const RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (m_hDC->m_inPath) {
        // The path gets the logical corners as given, and Polygon maps them without rounding; the
        // sorted pixel rectangle above serves direct drawing only.
        const POINT pts[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        return Polygon(pts, 4);
    }
    // A rectangle that covers no pixels draws neither fill nor outline, and still counts as
    // success.
    if (r.right <= r.left || r.bottom <= r.top) {
        return TRUE;
    }
    const auto& brush = State().brush;
    if (brush && brush->brush.lbStyle == BS_SOLID) {
        // The fill goes first, so that the outline lies on top of it.
        m_hDC->OutFillRect(r, brush->brush.lbColor);
    }
    gdi::PenInfo pen;
    if (GetPenInfo(pen)) {
        if (pen.width == 1) {
            // Right and bottom are exclusive, so the lines on those sides run one pixel further
            // in: for 10, 10, 20, 20 they lie at 19.
            m_hDC->OutLine(POINT{r.left, r.top}, POINT{r.right, r.top}, pen);
            m_hDC->OutLine(POINT{r.left, r.bottom - 1}, POINT{r.right, r.bottom - 1}, pen);
            m_hDC->OutLine(POINT{r.left, r.top}, POINT{r.left, r.bottom}, pen);
            m_hDC->OutLine(POINT{r.right - 1, r.top}, POINT{r.right - 1, r.bottom}, pen);
        } else {
            gdi::PathFigure f;
            // The wide outline follows the edges of r themselves, without the one-pixel step
            // inwards. It goes out as one closed figure and without a fill, which is already done.
            f.start = gdi::PointF{double(r.left), double(r.top)};
            for (const auto& [x, y] : {std::pair{r.right, r.top}, std::pair{r.right, r.bottom},
                                       std::pair{r.left, r.bottom}}) {
                gdi::PathFigure::Segment s;
                s.end = gdi::PointF{double(x), double(y)};
                f.segments.push_back(s);
            }
            f.closed = true;
            m_hDC->OutPath(gdi::PathData{f}, nullptr, ALTERNATE, &pen);
        }
    }
    return TRUE;
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
    if (rect == nullptr || brush == nullptr) {
        return;
    }
    auto b = gdi::LockHandleAs<BrushData>(brush->m_hObject, GdiObjectData::Brush);
    // Uses the brush passed in, not the selected one, and draws no outline. A brush that is not
    // solid draws nothing.
    if (!b || b->brush.lbStyle != BS_SOLID) {
        return;
    }
    RECT r = *rect;
    LPtoDP(&r);
    // Sorted after the mapping, because a reversed axis swaps the edges.
    const RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
    if (n.right > n.left && n.bottom > n.top) {
        m_hDC->OutFillRect(n, b->brush.lbColor);
    }
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    if (rect == nullptr) {
        return;
    }
    // The new background colour stays in force after the call, also when the rectangle turns out
    // empty, and later opaque text uses it.
    SetBkColor(color);
    RECT r = *rect;
    LPtoDP(&r);
    const RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
    if (n.right > n.left && n.bottom > n.top) {
        m_hDC->OutFillRect(n, color);
    }
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
    if (region == nullptr || brush == nullptr) {
        return FALSE;
    }
    auto r = gdi::LockHandleAs<RegionData>(region->m_hObject, GdiObjectData::Region);
    auto b = gdi::LockHandleAs<BrushData>(brush->m_hObject, GdiObjectData::Brush);
    if (!r || !b) {
        return FALSE;
    }
    // A missing region or brush is a failure, but a brush that is not solid counts as success with
    // nothing drawn.
    if (b->brush.lbStyle != BS_SOLID) {
        return TRUE;
    }
    const DCState& s = State();
    // Works on a copy, so the caller's region stays in logical units.
    gdi::CRegionData device = r->region;
    // Same order as ToDevice: off with the window origin, then scale, then on with the viewport
    // origin. Swapping the steps would scale the wrong offset.
    device.Offset(-s.windowOrg.x, -s.windowOrg.y);
    if (s.mapMode == MM_ISOTROPIC) {
        device = device.Scaled(s.viewportExt.cx, s.windowExt.cx, s.viewportExt.cy, s.windowExt.cy);
    }
    device.Offset(s.viewportOrg.x, s.viewportOrg.y);
    if (!device.IsEmpty()) {
        m_hDC->OutRegion(device, b->brush.lbColor);
    }
    return TRUE;
}

BOOL CDC::PaintRgn(CRgn* region) {
    auto& brush = State().brush;
    if (!brush) {
        return FALSE;
    }
    // FillRgn takes a CBrush, so the selected brush is wrapped by its handle.
    CBrush* current = CBrush::FromHandle(brush.get());
    return FillRgn(region, current);
}

// ---------------------------------------------------------------------------
// Paths

BOOL CDC::BeginPath() {
    // Drops what an earlier path left, finished or not. From here until EndPath, shapes are
    // collected instead of drawn.
    m_hDC->m_path.clear();
    m_hDC->m_inPath = true;
    m_hDC->m_pathReady = false;
    m_hDC->m_figureOpen = false;
    return TRUE;
}

BOOL CDC::EndPath() {
    if (!m_hDC->m_inPath) {
        return FALSE;
    }
    // The path goes from collecting to ready, and these two flags are not set together. The
    // figures stay until a call consumes them or a new path begins.
    m_hDC->m_inPath = false;
    m_hDC->m_pathReady = true;
    m_hDC->m_figureOpen = false;
    return TRUE;
}

BOOL CDC::AbortPath() {
    m_hDC->m_path.clear();
    m_hDC->m_inPath = false;
    m_hDC->m_pathReady = false;
    m_hDC->m_figureOpen = false;
    return TRUE;
}

BOOL CDC::CloseFigure() {
    if (!m_hDC->m_inPath || m_hDC->m_path.empty()) {
        return FALSE;
    }
    // Only marks the figure, adding no segment. The current position does not go back to the
    // start, so the next LineTo begins a new figure where the last line ended.
    m_hDC->m_path.back().closed = true;
    m_hDC->m_figureOpen = false;
    return TRUE;
}

// Shared end of the stroke and fill calls, which check first that the path is ready.
void CDC::OutputPath(bool fill, bool stroke) {
    const auto& brush = State().brush;
    const bool solid = fill && brush && brush->brush.lbStyle == BS_SOLID;
    const COLORREF color = solid ? brush->brush.lbColor : 0;
    gdi::PenInfo pen;
    const bool withPen = stroke && GetPenInfo(pen);
    if (solid || withPen) {
        m_hDC->OutPath(m_hDC->m_path, solid ? &color : nullptr, State().polyFillMode,
                       withPen ? &pen : nullptr);
    }
    // Cleared after the output call, which reads the path. The path is used up even when neither
    // brush nor pen had anything to draw.
    m_hDC->m_path.clear();
    m_hDC->m_pathReady = false;
}

// Needs EndPath first, and consumes the path, so a second call answers FALSE.
BOOL CDC::StrokeAndFillPath() {
    if (!m_hDC->m_pathReady) {
        return FALSE;
    }
    OutputPath(true, true);
    return TRUE;
}

BOOL CDC::FillPath() {
    if (!m_hDC->m_pathReady) {
        return FALSE;
    }
    OutputPath(true, false);
    return TRUE;
}

BOOL CDC::StrokePath() {
    if (!m_hDC->m_pathReady) {
        return FALSE;
    }
    OutputPath(false, true);
    return TRUE;
}

BOOL CDC::FlattenPath() {
    if (!m_hDC->m_pathReady) {
        return FALSE;
    }
    for (gdi::PathFigure& f : m_hDC->m_path) {
        // Taken by value, as the vector that front refers to is gone at the end of this statement.
        const std::vector<gdi::PointF> points = gdi::FlattenFigures(gdi::PathData{f}).front();
        f.segments.clear();
        // Starts at 1 because point 0 is the figure's start, which stays in place. The closed flag
        // stays too, and the path remains ready for stroking or filling.
        for (std::size_t i = 1; i < points.size(); ++i) {
            gdi::PathFigure::Segment s;
            s.end = points[i];
            f.segments.push_back(s);
        }
    }
    return TRUE;
}

int CDC::GetPath(POINT* points, BYTE* types, int count) const {
    int total = 0;
    for (const gdi::PathFigure& f : m_hDC->m_path) {
        // A figure counts one point for its start, one for each line and three for each curve: a
        // start, a line and a curve make 5.
        total += 1;
        for (const auto& s : f.segments) {
            total += s.cubic ? 3 : 1;
        }
    }
    // Without arrays the call only answers how many points they must hold; arrays that are too
    // small give -1 and stay untouched.
    if (points == nullptr || types == nullptr) {
        return total;
    }
    if (count < total) {
        return -1;
    }
    int k = 0;
    auto put = [&](const gdi::PointF& p, BYTE type) {
        // The stored points are device pixels with fractions, so they are rounded and mapped back;
        // they can differ a little from the points first given.
        points[k] = ToLogicalPoint(gdi::Round(p.x), gdi::Round(p.y));
        types[k] = type;
        ++k;
    };
    for (const gdi::PathFigure& f : m_hDC->m_path) {
        put(f.start, PT_MOVETO);
        for (const auto& s : f.segments) {
            if (s.cubic) {
                put(s.c1, PT_BEZIERTO);
                put(s.c2, PT_BEZIERTO);
                put(s.end, PT_BEZIERTO);
            } else {
                put(s.end, PT_LINETO);
            }
        }
        if (f.closed && k > 0) {
            // The closing mark is added to the type of the figure's last point, which keeps its
            // line or curve type.
            types[k - 1] |= PT_CLOSEFIGURE;
        }
    }
    return total;
}

HRGN CDC::PathToRegion() {
    if (!m_hDC->m_pathReady) {
        return nullptr;
    }
    // The region is in device pixels, like the path, and so fits SelectClipRgn without mapping.
    // Curves are flattened first, and the current fill mode decides what lies inside.
    HRGN region = CreateRegion(
        gdi::CRegionData::FromPolygons(gdi::FlattenFigures(m_hDC->m_path), State().polyFillMode));
    m_hDC->m_path.clear();
    m_hDC->m_pathReady = false;
    return region;
}

// ---------------------------------------------------------------------------
// Text

const gdi::CRealisedFont* CDC::RealisedFont() const {
    const auto& font = State().font;
    if (!font || !font->face) {
        return nullptr;
    }
    const LOGFONT& lf = font->font;
    const double sy = ScaleYToDevice();
    // An exact em size takes precedence over the height in the LOGFONT.
    if (font->exactEm > 0) {
        return &font->face->AtFixedSize(gdi::Round(font->exactEm * sy));
    }
    int ppem = 0;
    // A negative height is the em size itself: -16 at scale 1 gives 16 pixels.
    if (lf.lfHeight < 0) {
        ppem = gdi::Round(-static_cast<double>(lf.lfHeight) * sy);
    } else if (lf.lfHeight > 0) {
        const gdi::FaceTables& t = font->face->Tables();
        const int cell = t.winAscent + t.winDescent;
        // A positive height is the cell, ascent plus descent, and is converted to an em size:
        // height 24 with 1000 units per em and a cell of 1200 gives 24 * 1000 / 1200 = 20.
        ppem = gdi::Round(lf.lfHeight * sy * (cell > 0 ? double(t.unitsPerEm) / cell : 1.0));
    } else {
        // No height means 12 points at the device's resolution, 16 pixels at 96 dpi; the mapping
        // scale is left out.
        ppem = gdi::Round(12.0 * m_hDC->m_dpiY / 72.0);
    }
    // A tiny scale can round the size to 0, so one pixel is the least.
    return &font->face->AtSize(std::max(1, ppem));
}

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
    // Empty text is a success with nothing drawn; null text is a failure.
    if (text == nullptr || count <= 0) {
        return text != nullptr;
    }
    const gdi::CRealisedFont* rf = RealisedFont();
    if (rf == nullptr) {
        return FALSE;
    }
    const DCState& s = State();
    const TEXTMETRIC& tm = rf->Metrics();
    const int width = rf->TextWidth(text, count);
    // Escapement counts tenths of a degree: 900 is 90 degrees, or pi / 2.
    const double angle = s.font->font.lfEscapement / 10.0 * std::numbers::pi / 180.0;
    const double cx = std::cos(angle);
    const double sx = std::sin(angle);
    const POINT ref = ToDevicePoint(x, y);

    // The baseline start from the reference point and the alignment: along the text
    // direction (cos, -sin) and perpendicular to it, downward (sin, cos).
    double down = 0;
    // TA_BASELINE doubles as the mask, as it contains the bit of TA_BOTTOM. With ascent 12,
    // descent 4 and the reference at y = 100, level text gets its baseline at 96 for bottom, 100
    // for baseline and 112 otherwise.
    switch (s.textAlign & TA_BASELINE) {
    case TA_BOTTOM:
        down = -tm.tmDescent;
        break;
    case TA_BASELINE:
        down = 0;
        break;
    default:
        down = tm.tmAscent;
        break;
    }
    double along = 0;
    switch (s.textAlign & TA_CENTER) {
    case TA_CENTER:
        // Halved as an integer, so level text stays on whole pixels: width 25 shifts by 12.
        along = -(width / 2);
        break;
    case TA_RIGHT:
        along = -width;
        break;
    default:
        along = 0;
        break;
    }
    // Device y grows downward, hence the minus sign. At 90 degrees, right-aligned text of width 50
    // starts 50 pixels below the reference and runs up to it.
    const gdi::PointF base{ref.x + along * cx + down * sx, ref.y - along * sx + down * cx};

    // The background is painted before the glyphs, or it would cover them.
    if (s.bkMode == OPAQUE) {
        if (s.font->font.lfEscapement == 0) {
            const LONG bx = gdi::Round(base.x);
            const LONG by = gdi::Round(base.y);
            m_hDC->OutFillRect(RECT{bx, by - tm.tmAscent, bx + width, by + tm.tmDescent},
                               s.bkColor);
        } else {
            gdi::PathFigure f;
            // Turns a distance along the text and one below the baseline into a device point, by
            // the same rotation as the base, so the slanted background fits the glyphs.
            auto at = [&](double a, double d) {
                return gdi::PointF{base.x + a * cx + d * sx, base.y - a * sx + d * cx};
            };
            f.start = at(0, -tm.tmAscent);
            for (const auto& p :
                 {at(width, -tm.tmAscent), at(width, tm.tmDescent), at(0, tm.tmDescent)}) {
                gdi::PathFigure::Segment seg;
                seg.end = p;
                f.segments.push_back(seg);
            }
            f.closed = true;
            const COLORREF bk = s.bkColor;
            m_hDC->OutPath(gdi::PathData{f}, &bk, ALTERNATE, nullptr);
        }
    }

    gdi::GlyphRun run;
    run.face = std::shared_ptr<const gdi::CFontFace>(s.font->face);
    run.ppem = rf->Ppem();
    run.ppemFixed = rf->PpemFixed();
    run.angle = angle;
    run.color = s.textColor;
    int pen = 0;
    for (int i = 0; i < count; ++i) {
        // Through BYTE, because a plain char can be negative: code 228 would otherwise arrive as
        // -28.
        const BYTE ch = static_cast<BYTE>(text[i]);
        gdi::GlyphRun::Item item;
        item.ch = ch;
        item.glyph = s.font->face->GlyphForByte(ch);
        // Each origin is worked out from the base and the summed advances, not from the previous
        // origin, so rounding errors do not build up along slanted text.
        item.origin = gdi::PointF{base.x + pen * cx, base.y - pen * sx};
        run.items.push_back(item);
        pen += rf->Advance(item.glyph);
    }
    m_hDC->OutGlyphs(run);
    return TRUE;
}

BOOL CDC::GetTextExtentPoint32(const char* text, int count, SIZE* size) const {
    if (size == nullptr) {
        return FALSE;
    }
    const gdi::CRealisedFont* rf = RealisedFont();
    if (rf == nullptr || text == nullptr || count < 0) {
        *size = SIZE{};
        return FALSE;
    }
    // Measured in device pixels and then converted, so the logical size follows the real glyph
    // widths at this scale and is rounded.
    size->cx = DevToLogX(rf->TextWidth(text, count));
    size->cy = DevToLogY(rf->Metrics().tmHeight);
    return TRUE;
}

SIZE CDC::GetTextExtent(std::string_view text) const {
    SIZE size;
    // The answer needs no check: on failure the size is zero.
    GetTextExtentPoint32(text.data(), static_cast<int>(text.size()), &size);
    return size;
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (metrics == nullptr) {
        return FALSE;
    }
    const gdi::CRealisedFont* rf = RealisedFont();
    if (rf == nullptr) {
        *metrics = TEXTMETRIC{};
        return FALSE;
    }
    // Works on a copy, because the realised font keeps its metrics in device pixels. Heights use
    // the y scale and widths the x scale.
    TEXTMETRIC tm = rf->Metrics();
    tm.tmHeight = DevToLogY(tm.tmHeight);
    tm.tmAscent = DevToLogY(tm.tmAscent);
    tm.tmDescent = DevToLogY(tm.tmDescent);
    tm.tmInternalLeading = DevToLogY(tm.tmInternalLeading);
    tm.tmExternalLeading = DevToLogY(tm.tmExternalLeading);
    tm.tmAveCharWidth = DevToLogX(tm.tmAveCharWidth);
    tm.tmMaxCharWidth = DevToLogX(tm.tmMaxCharWidth);
    *metrics = tm;
    return TRUE;
}

UINT CDC::GetOutlineTextMetrics(UINT size, OUTLINETEXTMETRIC* metrics) const {
    if (metrics == nullptr) {
        // With no buffer, the call answers the size that one must have.
        return sizeof(OUTLINETEXTMETRIC);
    }
    const gdi::CRealisedFont* rf = RealisedFont();
    if (rf == nullptr || size < sizeof(OUTLINETEXTMETRIC)) {
        return 0;
    }
    OUTLINETEXTMETRIC o = rf->OutlineMetrics();
    // Replaces the device values in the embedded metrics with logical ones; it must follow the
    // copy above, which would overwrite them.
    GetTextMetrics(&o.otmTextMetrics);
    o.otmAscent = DevToLogY(o.otmAscent);
    o.otmDescent = DevToLogY(o.otmDescent);
    o.otmLineGap = static_cast<UINT>(DevToLogY(static_cast<int>(o.otmLineGap)));
    // These are sizes and offsets, so they are only scaled; ToLogicalPoint would add the origins.
    auto px = [&](POINT p) { return POINT{DevToLogX(p.x), DevToLogY(p.y)}; };
    o.otmptSubscriptSize = px(o.otmptSubscriptSize);
    o.otmptSubscriptOffset = px(o.otmptSubscriptOffset);
    o.otmptSuperscriptSize = px(o.otmptSuperscriptSize);
    o.otmptSuperscriptOffset = px(o.otmptSuperscriptOffset);
    o.otmrcFontBox = RECT{DevToLogX(o.otmrcFontBox.left), DevToLogY(o.otmrcFontBox.top),
                          DevToLogX(o.otmrcFontBox.right), DevToLogY(o.otmrcFontBox.bottom)};
    o.otmsStrikeoutSize = static_cast<UINT>(DevToLogY(static_cast<int>(o.otmsStrikeoutSize)));
    o.otmsStrikeoutPosition = DevToLogY(o.otmsStrikeoutPosition);
    *metrics = o;
    return sizeof(OUTLINETEXTMETRIC);
}

DWORD CDC::GetGlyphOutline(UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD, void*,
                           const MAT2*) const {
    constexpr DWORD kGdiError = 0xFFFFFFFF;
    const gdi::CRealisedFont* rf = RealisedFont();
    // Only the metrics request is served. They come from the realised font as they are, without
    // the conversion to logical units that GetTextMetrics makes.
    if (format != GGO_METRICS || metrics == nullptr || rf == nullptr) {
        return kGdiError;
    }
    *metrics = rf->GlyphMetrics(State().font->face->GlyphForByte(static_cast<BYTE>(ch & 0xFF)));
    return 1;
}

std::string CDC::GetTextFace() const {
    const auto& font = State().font;
    if (!font) {
        return std::string();
    }
    // Prefers the name of the face really in use; the requested name serves only when no face was
    // found.
    return font->face ? font->face->FamilyName() : std::string(font->font.lfFaceName);
}

int CDC::GetTextFace(int count, char* face) const {
    if (face == nullptr || count <= 0) {
        return 0;
    }
    const std::string name = GetTextFace();
    // The count includes the closing zero: a name of 10 characters with count 5 gives 4 characters
    // and the zero.
    const int n = std::min<int>(count - 1, static_cast<int>(name.size()));
    std::memcpy(face, name.data(), static_cast<std::size_t>(n));
    face[n] = '\0';
    return n;
}

int CDC::EnumFontFamiliesEx(const LOGFONT* font, FONTENUMPROC proc, long long lParam, DWORD) {
    if (font == nullptr || proc == nullptr) {
        return 0;
    }
    // Stays 1 when no face is reported; otherwise the last value from the callback is answered.
    int result = 1;
    gdi::EnumFaces(font->lfFaceName, [&](const std::shared_ptr<gdi::CFontFace>& face) {
        LOGFONT lf;
        std::strncpy(lf.lfFaceName, face->FamilyName().c_str(), LF_FACESIZE - 1);
        lf.lfWeight = face->Tables().weightClass;
        lf.lfItalic = face->IsItalic() ? 1 : 0;
        lf.lfCharSet = face->IsSymbol() ? SYMBOL_CHARSET : ANSI_CHARSET;
        lf.lfOutPrecision = OUT_STROKE_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfQuality = DRAFT_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        // One pixel for each font unit, so the metrics come out in the font's own units, up to a
        // size of 2048: an em of 1000 uses 1000, and one of 4096 uses 2048.
        const gdi::CRealisedFont& rf =
            face->AtSize(face->Tables().unitsPerEm > 2048 ? 2048 : face->Tables().unitsPerEm);
        lf.lfHeight = rf.Metrics().tmHeight;
        TEXTMETRIC tm = rf.Metrics();
        // Both structures live only during this call, so the callback must copy what it wants to
        // keep. Its zero makes the lambda answer false.
        result = proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
        return result != 0;
    });
    return result;
}
