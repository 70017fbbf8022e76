// The device context: a drawing device (the HDC) that keeps the GDI drawing state, and
// CDC, the framework wrapper through which code draws on it.
//
// The device does the logical-to-device mapping itself with the rules of the two mapping
// modes (MM_TEXT: device pixels moved by the origins; MM_ISOTROPIC: scaled by viewport
// over window extent, with equal scales on both axes), then hands its back end primitives
// in device pixels: filled rectangles, one-pixel lines that leave out their end point,
// filled and stroked paths, filled regions and runs of positioned glyphs. Text is laid out
// here from the font metrics (no kerning, no shaping), so what is measured is what is
// drawn, on every back end.
//
// The state (mapping mode, extents and origins, pen, brush, font, colours, background
// mode, text alignment, fill mode, current position, clip region) belongs to the device:
// SaveDC pushes all of it, RestoreDC pops back to a level.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Region.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gdi {

class CFontFace;
class CRealisedFont;

// One figure of a path, in device coordinates.
struct PathFigure {
    struct Segment {
        bool cubic = false;
        PointF c1; // control points of a cubic
        PointF c2;
        PointF end;
    };
    PointF start;
    std::vector<Segment> segments;
    bool closed = false;
};
using PathData = std::vector<PathFigure>;

// Polygons approximating the figures within a fifth of a pixel (each figure closed).
std::vector<Polygon> FlattenFigures(const PathData& path);

struct PenInfo {
    int style = PS_SOLID; // PS_SOLID, PS_DASH or PS_DOT
    int width = 1;        // device pixels; dashes and dots only at width 1
    COLORREF color = 0;
};

// Glyphs placed on their baselines, in device coordinates.
struct GlyphRun {
    std::shared_ptr<const CFontFace> face;
    int ppem = 0;      // rounded
    int ppemFixed = 0; // exact, in 1/kPpemUnit pixel
    double angle = 0;  // radians, counter-clockwise
    COLORREF color = 0;
    struct Item {
        unsigned glyph = 0;
        BYTE ch = 0; // the text byte it stands for
        PointF origin;
    };
    std::vector<Item> items;
};

} // namespace gdi

using FONTENUMPROC = int (*)(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD fontType,
                             long long lParam);

struct DCState {
    int mapMode = MM_TEXT;
    POINT windowOrg;
    POINT viewportOrg;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    std::shared_ptr<PenData> pen;
    std::shared_ptr<BrushData> brush;
    std::shared_ptr<FontData> font;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int polyFillMode = ALTERNATE;
    POINT currentPosition;
    std::shared_ptr<const gdi::CRegionData> clip; // device pixels; null: none
};

// A drawing device: the target of a device context. The base draws nothing; back ends
// override the output functions. Every output is clipped to the clip region given last
// through OutClip.
class CDrawDevice {
public:
    CDrawDevice(int dpiX, int dpiY, int width, int height, bool printing);
    virtual ~CDrawDevice();
    CDrawDevice(const CDrawDevice&) = delete;
    CDrawDevice& operator=(const CDrawDevice&) = delete;

    int GetDeviceCaps(int index) const;
    bool IsPrinting() const { return m_printing; }

protected:
    // Fills [left, right) x [top, bottom).
    virtual void OutFillRect(const RECT& rect, COLORREF color);
    // A line one pixel wide from `from` up to, not including, `to`.
    virtual void OutLine(POINT from, POINT to, const gdi::PenInfo& pen);
    // Fills (when fill is given; every figure closed) and then strokes (when pen is given).
    virtual void OutPath(const gdi::PathData& path, const COLORREF* fill, int fillMode,
                         const gdi::PenInfo* pen);
    virtual void OutRegion(const gdi::CRegionData& region, COLORREF color);
    virtual void OutGlyphs(const gdi::GlyphRun& run);
    // The clip region changed (null: no clip).
    virtual void OutClip(const gdi::CRegionData* clip);

private:
    friend class CDC;
    int m_dpiX;
    int m_dpiY;
    int m_width;
    int m_height;
    bool m_printing;
    DCState m_state;
    std::vector<DCState> m_saved;
    gdi::PathData m_path;
    bool m_inPath = false;
    bool m_pathReady = false;
    bool m_figureOpen = false;
};

// The framework's device-context wrapper. It draws on the attached device; the device is
// deleted with the wrapper (or by DeleteDC) unless it was detached first.
class CDC {
public:
    CDC() = default;
    explicit CDC(HDC hdc) { Attach(hdc); }
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;

    BOOL Attach(HDC hdc);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DeleteDC();

    int GetDeviceCaps(int index) const;
    BOOL IsPrinting() const;

    int SaveDC();
    // A positive level restores the state saved at that level; -1 the last saved one.
    BOOL RestoreDC(int level);

    // Mapping.
    int SetMapMode(int mode);
    int GetMapMode() const;
    SIZE SetWindowExt(int cx, int cy);
    SIZE SetViewportExt(int cx, int cy);
    SIZE GetWindowExt() const;
    SIZE GetViewportExt() const;
    POINT SetWindowOrg(int x, int y);
    POINT SetViewportOrg(int x, int y);
    POINT OffsetViewportOrg(int dx, int dy);
    POINT GetWindowOrg() const;
    POINT GetViewportOrg() const;
    BOOL LPtoDP(POINT* points, int count = 1) const;
    BOOL LPtoDP(RECT* rect) const;
    BOOL DPtoLP(POINT* points, int count = 1) const;
    BOOL DPtoLP(RECT* rect) const;

    // Objects.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int index);
    CFont* GetCurrentFont() const;
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    // The device-unit clip region; null removes the clip. Answers the region kind.
    int SelectClipRgn(CRgn* region);
    int IntersectClipRect(int left, int top, int right, int bottom);
    // The clip box in logical units (the device's size when there is no clip).
    int GetClipBox(RECT* rect) const;

    // Attributes.
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const;
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const;

    // Lines and shapes.
    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    POINT GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL PolyBezier(const POINT* points, int count);
    BOOL PolyBezierTo(const POINT* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT* rect) {
        return Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    }
    // Fills the rectangle without its right and bottom edges.
    void FillRect(const RECT* rect, CBrush* brush);
    void FillSolidRect(const RECT* rect, COLORREF color);
    // The region in logical units, filled with the current brush / the given brush.
    BOOL PaintRgn(CRgn* region);
    BOOL FillRgn(CRgn* region, CBrush* brush);

    // Paths (kept in device coordinates).
    BOOL BeginPath();
    BOOL EndPath();
    BOOL AbortPath();
    BOOL CloseFigure();
    BOOL StrokeAndFillPath();
    BOOL FillPath();
    BOOL StrokePath();
    BOOL FlattenPath();
    // The path's points in logical units; with null arrays the number of points.
    int GetPath(POINT* points, BYTE* types, int count) const;
    // The region of the closed path in device units, under the fill mode; the path is used
    // up. Null without a finished path.
    HRGN PathToRegion();

    // Text (Windows-1252 bytes).
    BOOL TextOut(int x, int y, const char* text, int count);
    BOOL TextOut(int x, int y, std::string_view text) {
        return TextOut(x, y, text.data(), static_cast<int>(text.size()));
    }
    BOOL GetTextExtentPoint32(const char* text, int count, SIZE* size) const;
    SIZE GetTextExtent(std::string_view text) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    UINT GetOutlineTextMetrics(UINT size, OUTLINETEXTMETRIC* metrics) const;
    // GGO_METRICS only: the integer ink box and advance of a character, in device units.
    DWORD GetGlyphOutline(UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                          void* buffer, const MAT2* matrix) const;
    // The face name of the selected font; answers its length.
    int GetTextFace(int count, char* face) const;
    std::string GetTextFace() const;
    // Calls proc for each face of the LOGFONT's face name (no substitution); answers the
    // last value proc returned, or 1 when there was none.
    int EnumFontFamiliesEx(const LOGFONT* font, FONTENUMPROC proc, long long lParam, DWORD flags);

private:
    DCState& State() const;
    // Device coordinates of logical ones (exact, and rounded).
    gdi::PointF ToDevice(double x, double y) const;
    POINT ToDevicePoint(int x, int y) const;
    POINT ToLogicalPoint(int x, int y) const;
    double ScaleXToDevice() const;
    double ScaleYToDevice() const;
    // Lengths from device to logical units, rounded.
    int DevToLogX(int v) const;
    int DevToLogY(int v) const;
    // The selected font at its pixel size under the current mapping; null without a face.
    const gdi::CRealisedFont* RealisedFont() const;
    void SetClip(std::shared_ptr<const gdi::CRegionData> clip);
    void StrokeLine(POINT from, POINT to);
    void AddToPath(gdi::PointF p, bool line);
    void OutputPath(bool fill, bool stroke);
    bool GetPenInfo(gdi::PenInfo& pen) const;
    void AdjustIsotropic();
};
