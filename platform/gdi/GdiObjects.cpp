/*
 * Implements pens, brushes, fonts and regions as reference-counted data objects, with the address
 * of the data serving as the handle. Creation fills a data object and registers it in a locked
 * table under a strong and a weak entry; later calls turn the handle back into a shared pointer,
 * which keeps the object alive while they work, even if it is deleted meanwhile. Deletion drops
 * the strong entry. The wrapper classes forward to the global functions and are tied to the data
 * by two links: the owner, a wrapper that attached the handle, and the temporary, made on demand
 * for a handle without an owner. Both links have to be cleared when either side goes away, or a
 * dangling pointer remains.
 */
#include "platform/gdi/GdiObjects.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/FontFace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The live objects: every object made by a Create function (strongly held until
// DeleteObject) and a weak entry for each, through which a handle is turned back into its
// object while anything still holds it.
struct HandleTable {
    // Guards the two maps, not the contents of the objects. Changes to a region or a font happen
    // after the lookup, outside this lock.
    std::mutex mutex;
    std::unordered_map<GdiObjectData*, std::shared_ptr<GdiObjectData>> created;
    std::unordered_map<GdiObjectData*, std::weak_ptr<GdiObjectData>> alive;
};

// Built on first use, so objects can be registered during static initialisation too.
HandleTable& Table() {
    static HandleTable t;
    return t;
}

// The key is the address of the base class part, the same pointer that callers get as the handle.
// The weak entry has to be set first, because the move into the strong one empties the parameter.
// Assigning through operator[] also replaces an expired entry left at a reused address.
template <class T> HGDIOBJ Register(std::shared_ptr<T> object) {
    HandleTable& t = Table();
    GdiObjectData* h = object.get();
    std::lock_guard lock(t.mutex);
    t.alive[h] = object;
    t.created[h] = std::move(object);
    return h;
}

std::shared_ptr<GdiObjectData> MakeStock(int index) {
    switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
        auto b = std::make_shared<BrushData>();
        static const int kGrey[] = {255, 192, 128, 64, 0};
        if (index == NULL_BRUSH) {
            b->brush.lbStyle = BS_NULL;
        } else {
            // The index itself picks the grey, so the table must follow the order of the brush
            // constants from WHITE_BRUSH, 0, to BLACK_BRUSH, 4. LTGRAY_BRUSH, 1, gives RGB(192,
            // 192, 192).
            const int v = kGrey[index];
            b->brush.lbColor = RGB(v, v, v);
        }
        return b;
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
        auto p = std::make_shared<PenData>();
        p->pen.lopnStyle = index == NULL_PEN ? PS_NULL : PS_SOLID;
        p->pen.lopnColor = index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
        return p;
    }
    case DEFAULT_GUI_FONT: {
        auto f = std::make_shared<FontData>();
        // A negative height asks for the em size rather than the cell height, as in Windows: an em
        // of 11 units.
        f->font.lfHeight = -11;
        f->font.lfWeight = FW_NORMAL;
        std::strcpy(f->font.lfFaceName, "Arial");
        f->face = gdi::MatchFace(f->font.lfFaceName, FW_NORMAL, false);
        return f;
    }
    default:
        return nullptr;
    }
}

} // namespace

// Runs before the members are destroyed, so the temporary wrapper loses its handle before it is
// itself destroyed along with this object.
GdiObjectData::~GdiObjectData() {
    if (temporary) {
        temporary->m_hObject = nullptr;
    }
}

namespace gdi {

// Answers null for a null or unknown handle, and for an object whose last reference has gone. A
// deleted object can still be reached here while another shared pointer holds it, since the weak
// entry outlives the strong one.
std::shared_ptr<GdiObjectData> LockHandle(HGDIOBJ handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.alive.find(handle);
    return it != t.alive.end() ? it->second.lock() : nullptr;
}

} // namespace gdi

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN pen;
    pen.lopnStyle = static_cast<UINT>(style);
    pen.lopnWidth = POINT{width, 0};
    pen.lopnColor = color;
    return CreatePenIndirect(&pen);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (pen == nullptr) {
        return nullptr;
    }
    auto p = std::make_shared<PenData>();
    p->pen = *pen;
    return Register(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH brush;
    brush.lbColor = color;
    return CreateBrushIndirect(&brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (brush == nullptr) {
        return nullptr;
    }
    auto b = std::make_shared<BrushData>();
    b->brush = *brush;
    return Register(std::move(b));
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (font == nullptr) {
        return nullptr;
    }
    auto f = std::make_shared<FontData>();
    f->font = *font;
    // The caller's structure may hold a name that fills the whole array; MatchFace needs a
    // terminated string. CreateFont relies on this line as well.
    f->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    // The face is chosen once, at creation, and kept with the font, so private fonts have to be
    // added before the fonts that use them are created.
    f->face = gdi::MatchFace(f->font.lfFaceName, f->font.lfWeight, f->font.lfItalic != 0);
    return Register(std::move(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face != nullptr) {
        // A longer name is cut to LF_FACESIZE - 1 characters.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    }
    return CreateFontIndirect(&lf);
}

HRGN CreateRegion(gdi::CRegionData region) {
    auto r = std::make_shared<RegionData>();
    r->region = std::move(region);
    return Register(std::move(r));
}

// Corners may come in either order: (10, 0, 2, 5) gives the rectangle from (2, 0) to (10, 5).
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return CreateRegion(gdi::CRegionData(RECT{std::min(left, right), std::min(top, bottom),
                                              std::max(left, right), std::max(top, bottom)}));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    gdi::Polygon poly;
    // Null points or a count of 0 or less leave the polygon without points; a region is still
    // registered for it.
    for (int i = 0; points != nullptr && i < count; ++i) {
        poly.push_back(
            gdi::PointF{static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
    }
    return CreateRegion(gdi::CRegionData::FromPolygons({poly}, fillMode));
}

// The destination must be an existing region, whose contents are replaced. It may also be one of
// the sources, because the result is worked out before it is assigned. With RGN_COPY the second
// source is ignored and may be null.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto d = gdi::LockHandleAs<RegionData>(dst, GdiObjectData::Region);
    auto ra = gdi::LockHandleAs<RegionData>(a, GdiObjectData::Region);
    auto rb = gdi::LockHandleAs<RegionData>(b, GdiObjectData::Region);
    if (!d || !ra || (mode != RGN_COPY && !rb)) {
        return ERROR;
    }
    d->region =
        mode == RGN_COPY ? ra->region : gdi::CRegionData::Combine(ra->region, rb->region, mode);
    return d->region.Kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = gdi::LockHandleAs<RegionData>(region, GdiObjectData::Region);
    return r && r->region.Contains(x, y);
}

int GetRgnBox(HRGN region, RECT* box) {
    auto r = gdi::LockHandleAs<RegionData>(region, GdiObjectData::Region);
    if (!r || box == nullptr) {
        return ERROR;
    }
    *box = r->region.Box();
    return r->region.Kind();
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = gdi::LockHandleAs<RegionData>(region, GdiObjectData::Region);
    if (!r) {
        return ERROR;
    }
    r->region.Offset(dx, dy);
    return r->region.Kind();
}

// Called with null data to learn the size needed, then again with a buffer of at least that size.
// A buffer that is too small gives 0 and is left untouched. If a RECT takes 16 bytes, three
// rectangles give an nRgnSize of 48, and the answer is the header size plus 48.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
    auto r = gdi::LockHandleAs<RegionData>(region, GdiObjectData::Region);
    if (!r) {
        return 0;
    }
    const auto& rects = r->region.Rects();
    const DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (data == nullptr) {
        return need;
    }
    if (size < need) {
        return 0;
    }
    data->rdh = RGNDATAHEADER{};
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = r->region.Box();
    // The data pointer of an empty vector may be null, which memcpy does not accept even for 0
    // bytes.
    if (!rects.empty()) {
        std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    }
    return need;
}

BOOL DeleteObject(HGDIOBJ handle) {
    if (handle == nullptr) {
        return FALSE;
    }
    // Declared outside the locked block, so that the last reference is dropped after the mutex is
    // released and after the owner link is cleared.
    std::shared_ptr<GdiObjectData> released;
    HandleTable& t = Table();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.created.find(handle);
        if (it == t.created.end()) {
            return FALSE;
        }
        // Stock objects stay registered and count as deleted, so a wrapper around one can be
        // destroyed like any other.
        if (it->second->stock) {
            return TRUE;
        }
        released = std::move(it->second);
        t.created.erase(it);
        // Forget the weak entries of objects that have gone.
        if (t.alive.size() > 2 * t.created.size() + 64) {
            // Sweeping only above this limit spreads the cost over many deletions: with 10 objects
            // still created, it runs once there are more than 84 weak entries.
            for (auto a = t.alive.begin(); a != t.alive.end();) {
                a = a->second.expired() && a->first != handle ? t.alive.erase(a) : std::next(a);
            }
        }
    }
    // The wrapper must forget the handle here, or its destructor would later delete it again, by
    // then perhaps the address of a new object.
    if (released->owner != nullptr) {
        released->owner->m_hObject = nullptr;
        released->owner = nullptr;
    }
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    static std::mutex mutex;
    static std::unordered_map<int, HGDIOBJ> stock;
    // Held while the object is made, so two threads asking for the same index get one object. An
    // unknown index is not cached and gives null.
    std::lock_guard lock(mutex);
    if (auto it = stock.find(index); it != stock.end()) {
        return it->second;
    }
    auto object = MakeStock(index);
    if (!object) {
        return nullptr;
    }
    // Set before registration, so the object cannot be found in the table without its protection
    // from DeleteObject.
    object->stock = true;
    HGDIOBJ h = Register(std::move(object));
    stock[index] = h;
    return h;
}

int GetObject(HGDIOBJ handle, int size, void* out) {
    auto p = gdi::LockHandle(handle);
    if (!p || out == nullptr) {
        return 0;
    }
    // Copies the whole structure or nothing: a size below that of the structure gives 0. Regions
    // have no such structure and also end in 0.
    auto copy = [&](const auto& value) {
        if (size < static_cast<int>(sizeof value)) {
            return 0;
        }
        std::memcpy(out, &value, sizeof value);
        return static_cast<int>(sizeof value);
    };
    switch (p->kind) {
    case GdiObjectData::Pen:
        return copy(static_cast<PenData&>(*p).pen);
    case GdiObjectData::Brush:
        return copy(static_cast<BrushData&>(*p).brush);
    case GdiObjectData::Font:
        return copy(static_cast<FontData&>(*p).font);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------

CGdiObject::~CGdiObject() {
    // A temporary wrapper belongs to the object's data and merely refers to it, so it must not
    // delete the handle.
    if (!m_temporary) {
        DeleteObject();
    }
}

// Call it on an empty wrapper, since the former handle is overwritten, not deleted. The first
// wrapper to attach becomes the owner; a later one stores the handle but leaves the owner link
// alone.
BOOL CGdiObject::Attach(HGDIOBJ handle) {
    if (handle == nullptr) {
        return FALSE;
    }
    m_hObject = handle;
    if (auto p = gdi::LockHandle(handle); p && p->owner == nullptr) {
        p->owner = this;
    }
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    // Another wrapper may be the owner, and its link has to survive this call.
    if (auto p = gdi::LockHandle(h); p && p->owner == this) {
        p->owner = nullptr;
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    // Detaching first clears both links, so the global function finds no owner to reset unless
    // that is another wrapper.
    HGDIOBJ h = Detach();
    return ::DeleteObject(h);
}

BOOL CGdiObject::CreateStockObject(int index) {
    return Attach(GetStockObject(index));
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) {
    auto p = gdi::LockHandle(handle);
    if (!p) {
        return nullptr;
    }
    // The owning wrapper comes first, so a handle attached to a wrapper leads back to that same
    // object.
    if (p->owner != nullptr) {
        return p->owner;
    }
    // Stock objects are shared by the device contexts of every thread.
    static std::mutex temporaryMutex;
    std::lock_guard lock(temporaryMutex);
    // The temporary is made once and reused by later calls. It lives as long as the object's data,
    // so callers must not keep the pointer past the deletion of the handle.
    if (!p->temporary) {
        // Each kind needs a case here, because the lines after the switch dereference the new
        // wrapper.
        switch (p->kind) {
        case GdiObjectData::Pen:
            p->temporary = std::make_unique<CPen>();
            break;
        case GdiObjectData::Brush:
            p->temporary = std::make_unique<CBrush>();
            break;
        case GdiObjectData::Font:
            p->temporary = std::make_unique<CFont>();
            break;
        case GdiObjectData::Region:
            p->temporary = std::make_unique<CRgn>();
            break;
        }
        p->temporary->m_temporary = true;
        p->temporary->m_hObject = handle;
    }
    return p->temporary.get();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    // The global function needs its :: here, as the member of the same name hides it. A null
    // handle makes Attach answer FALSE, which reports the failure.
    return Attach(::CreatePen(style, width, color));
}

BOOL CPen::CreatePenIndirect(const LOGPEN* pen) {
    return Attach(::CreatePenIndirect(pen));
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    return Attach(::CreateSolidBrush(color));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
    return Attach(::CreateFontIndirect(font));
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* face) {
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline,
                               strikeOut, charSet, outPrecision, clipPrecision, quality,
                               pitchAndFamily, face));
}

int CFont::GetLogFont(LOGFONT* font) const {
    return ::GetObject(m_hObject, sizeof(LOGFONT), font);
}

// Sets the em size at which the ink of a character is height / divisor pixels tall. The value is
// stored in the shared font data, so it applies to the handle, not just to this wrapper. Without a
// face, without ink (as for a space) or with a height or divisor of 0 or less, the font stays
// unchanged.
BOOL CFont::FitGlyphHeight(BYTE ch, int height, int divisor) {
    auto p = gdi::LockHandle(m_hObject);
    if (!p || p->kind != GdiObjectData::Font || height <= 0 || divisor <= 0) {
        return FALSE;
    }
    auto& f = static_cast<FontData&>(*p);
    if (!f.face) {
        return FALSE;
    }
    const gdi::GlyphData& g = f.face->Glyph(f.face->GlyphForByte(ch));
    // Ink height in font units. For 700 units of ink, 1000 units per em, height 20 and divisor 1,
    // the em below is 20 * 1000 * 1024 / 700, cut to 29257, or about 28.57 pixels; the ink then
    // comes to just under 20 pixels.
    const double ink = g.yMaxNum / g.yMaxDen - g.yMinNum / g.yMinDen;
    if (g.empty || ink <= 0) {
        return FALSE;
    }
    // Rounded down, so that the scaled ink never passes the height.
    f.exactEm = static_cast<int>(std::floor(static_cast<double>(height) *
                                            f.face->Tables().unitsPerEm * gdi::kPpemUnit /
                                            (ink * divisor)));
    return TRUE;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    return Attach(::CreatePolygonRgn(points, count, fillMode));
}

BOOL CRgn::CreateFromPath(CDC* dc) {
    // The region handle made from the path passes to this wrapper, which deletes it in its
    // destructor.
    return dc != nullptr && Attach(dc->PathToRegion());
}

// The result goes into the region this wrapper already holds. A null wrapper becomes a null
// handle, which is accepted just for b with RGN_COPY.
int CRgn::CombineRgn(CRgn* a, CRgn* b, int mode) {
    return ::CombineRgn(m_hObject, a != nullptr ? a->m_hObject : nullptr,
                        b != nullptr ? b->m_hObject : nullptr, mode);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(m_hObject, x, y);
}

int CRgn::GetRgnBox(RECT* box) const {
    return ::GetRgnBox(m_hObject, box);
}

int CRgn::OffsetRgn(int dx, int dy) {
    return ::OffsetRgn(m_hObject, dx, dy);
}

// The data and size parameters are in the opposite order to those of the global function.
DWORD CRgn::GetRegionData(RGNDATA* data, DWORD size) const {
    return ::GetRegionData(m_hObject, size, data);
}

// Returns a copy that stays valid when the region changes or goes away. An empty list can mean an
// empty region or a handle without one.
std::vector<RECT> CRgn::GetRects() const {
    auto r = gdi::LockHandleAs<RegionData>(m_hObject, GdiObjectData::Region);
    return r ? r->region.Rects() : std::vector<RECT>{};
}
