// GDI objects: pens, brushes, fonts and regions, as handles and as framework wrappers.
//
// A handle names an object that lives until DeleteObject and, beyond that, as long as a
// device context has it selected (deleting a selected object is safe). Stock objects are
// never deleted. A wrapper (CPen, CBrush, CFont, CRgn) owns the handle it created and
// deletes it with itself; CGdiObject::FromHandle gives the wrapper of a handle, or a
// temporary one that lives as long as the object.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Region.h"

#include <memory>
#include <string>
#include <vector>

namespace gdi {
class CFontFace;
}
class CGdiObject;
class CDC;

struct GdiObjectData : std::enable_shared_from_this<GdiObjectData> {
    enum Kind { Pen, Brush, Font, Region };
    explicit GdiObjectData(Kind k) : kind(k) {}
    virtual ~GdiObjectData();
    GdiObjectData(const GdiObjectData&) = delete;
    GdiObjectData& operator=(const GdiObjectData&) = delete;

    const Kind kind;
    bool stock = false;
    CGdiObject* owner = nullptr;           // the wrapper that holds the handle, if any
    std::unique_ptr<CGdiObject> temporary; // a wrapper made by FromHandle
};

struct PenData : GdiObjectData {
    PenData() : GdiObjectData(Pen) {}
    LOGPEN pen;
};

struct BrushData : GdiObjectData {
    BrushData() : GdiObjectData(Brush) {}
    LOGBRUSH brush;
};

struct FontData : GdiObjectData {
    FontData() : GdiObjectData(Font) {}
    LOGFONT font;
    std::shared_ptr<gdi::CFontFace> face; // found when the font is created; may be null
    // Above 0: the em height in 1/gdi::kPpemUnit logical units, in place of lfHeight.
    int exactEm = 0;
};

struct RegionData : GdiObjectData {
    RegionData() : GdiObjectData(Region) {}
    gdi::CRegionData region; // device pixels
};

namespace gdi {
// The object of a live handle, or null for a handle that no longer names one.
std::shared_ptr<GdiObjectData> LockHandle(HGDIOBJ handle);
// The object of a live handle of the kind, or null.
template <class T> std::shared_ptr<T> LockHandleAs(HGDIOBJ handle, GdiObjectData::Kind kind) {
    auto p = LockHandle(handle);
    return p && p->kind == kind ? std::static_pointer_cast<T>(p) : nullptr;
}
} // namespace gdi

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The polygon's points as device pixels, with the fill mode ALTERNATE or WINDING.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreateRegion(gdi::CRegionData region);
// dst = a (mode) b; answers the kind of the result, or ERROR.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* box);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL DeleteObject(HGDIOBJ handle);
HGDIOBJ GetStockObject(int index);
// The LOGFONT of a font, the LOGPEN of a pen, the LOGBRUSH of a brush: bytes written, 0
// when the handle is not of that kind.
int GetObject(HGDIOBJ handle, int size, void* out);

struct RGNDATAHEADER {
    DWORD dwSize = sizeof(RGNDATAHEADER);
    DWORD iType = 1; // RDH_RECTANGLES
    DWORD nCount = 0;
    DWORD nRgnSize = 0;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1]; // nCount RECTs follow the header
};
// The bytes a region's data need when data is null; otherwise fills data (size bytes) and
// answers the bytes written, 0 when size is too small.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ handle);
    HGDIOBJ Detach();
    // Deletes the handle (a stock object is only detached).
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);

    // The wrapper of a handle: its owner, else a temporary wrapper of the right class that
    // lives as long as the object. Null for a null or dead handle.
    static CGdiObject* FromHandle(HGDIOBJ handle);

private:
    friend struct GdiObjectData;
    bool m_temporary = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePenIndirect(const LOGPEN* pen);
    static CPen* FromHandle(HPEN handle) {
        return static_cast<CPen*>(CGdiObject::FromHandle(handle));
    }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    static CBrush* FromHandle(HBRUSH handle) {
        return static_cast<CBrush*>(CGdiObject::FromHandle(handle));
    }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* face);
    int GetLogFont(LOGFONT* font) const;
    // Scales the font so that the ink of the character's glyph is height / divisor logical
    // units, exactly when the ink starts on the baseline (a music font's unit glyph); the
    // height of the LOGFONT then no longer sets the size. False without a face or ink.
    BOOL FitGlyphHeight(BYTE ch, int height, int divisor = 1);
    static CFont* FromHandle(HFONT handle) {
        return static_cast<CFont*>(CGdiObject::FromHandle(handle));
    }
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
    // The region of the device context's closed path (the path is used up).
    BOOL CreateFromPath(CDC* dc);
    int CombineRgn(CRgn* a, CRgn* b, int mode);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(RECT* box) const;
    int OffsetRgn(int dx, int dy);
    DWORD GetRegionData(RGNDATA* data, DWORD size) const;
    // The region's rectangles in device pixels, banded as GetRegionData gives them.
    std::vector<RECT> GetRects() const;
    static CRgn* FromHandle(HRGN handle) {
        return static_cast<CRgn*>(CGdiObject::FromHandle(handle));
    }
};
