/*
 * Turns font files into shared faces whose metrics and outlines are kept in font units and scaled
 * to pixel sizes on demand. FromData opens the bytes with FreeType, copies the tables and builds
 * the byte-to-glyph map; Glyph loads outlines lazily, and AtFixedSize makes one CRealisedFont per
 * size, which does the rounding to pixels. MatchFace and EnumFaces search the private fonts and
 * fontconfig under the registry's lock. Opening a file from there takes the library lock inside
 * the registry lock, so the two must not be taken in the opposite order.
 */
#include "platform/gdi/FontFace.h"

#include "platform/core/Ascii.h"

#include <cstdint>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>

namespace gdi {

namespace {

// FreeType's library object is not safe to share between threads for creating and
// releasing faces; glyph loading on one face is guarded by the face's own lock.
std::mutex& LibraryMutex() {
    static std::mutex m;
    return m;
}

// Initialised on the first call. A failed initialisation sticks as null, because the static runs
// only once, and FromData then answers null for every font.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            lib = nullptr;
        }
        return lib;
    }();
    return library;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        c = ascii::ToLower(c);
    }
    return s;
}

const unsigned kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Floor and ceiling of num * ppem / (den * upem) with ppem in 1/kPpemUnit pixel, exact for
// the integer-valued operands.
int FloorScaled(double num, double den, int ppem, int upem) {
    // Example: num 300, den 2 (150 font units) at 12 pixels and 1000 units per em is 1.8 pixels,
    // so this gives 1 and CeilScaled gives 2.
    return static_cast<int>(std::floor((num * ppem) / (den * upem * double{kPpemUnit})));
}
int CeilScaled(double num, double den, int ppem, int upem) {
    return static_cast<int>(std::ceil((num * ppem) / (den * upem * double{kPpemUnit})));
}

// Keeps the smallest and largest of fractions num / den (den > 0).
struct Extremes {
    bool any = false;
    double minNum = 0, minDen = 1, maxNum = 0, maxDen = 1;
    void Add(double num, double den) {
        // The comparisons below multiply across by the denominators, which keeps their direction
        // only for positive ones, so -3 / -2 is stored as 3 / 2. Comparing this way needs no
        // division and so loses nothing to rounding on integer operands.
        if (den < 0) {
            num = -num;
            den = -den;
        }
        if (!any || num * minDen < minNum * den) {
            minNum = num;
            minDen = den;
        }
        if (!any || num * maxDen > maxNum * den) {
            maxNum = num;
            maxDen = den;
        }
        any = true;
    }
};

// ReadOutline holds its points in half font units, twice the value in the font.
struct Pt {
    double x;
    double y;
};

// Reads an outline in half font units (so that implied on-curve points are integers),
// producing the outline steps in font units and the exact ink extremes.
void ReadOutline(const FT_Outline& outline, GlyphData& g) {
    Extremes ex;
    Extremes ey;
    auto addOn = [&](Pt p) {
        // The denominator 2 turns half units back into font units.
        ex.Add(p.x, 2);
        ey.Add(p.y, 2);
    };
    // The extreme of a quadratic segment along one axis, when its control point lies
    // outside the ends: (p0 p2 - p1^2) / (p0 - 2 p1 + p2).
    auto quadExtreme = [](double p0, double p1, double p2, Extremes& e) {
        // A control point within the ends cannot push the curve past them, and the ends are
        // recorded by addOn. Example in half units: 0, 10, 0 gives den -20 and the fraction -100 /
        // -40, which is 2.5 font units, the curve's peak of 5 half units.
        if ((p1 < std::min(p0, p2) || p1 > std::max(p0, p2))) {
            const double den = p0 - 2 * p1 + p2;
            if (den != 0) {
                e.Add(p0 * p2 - p1 * p1, den * 2);
            }
        }
    };
    // Unlike the quadratic case the extreme can be irrational, so it is computed in floating
    // point. The common factor 3 of the derivative is left out, since it does not move the roots.
    auto cubicExtreme = [](double p0, double p1, double p2, double p3, Extremes& e) {
        // Roots of the derivative a t^2 + b t + c.
        const double a = -p0 + 3 * p1 - 3 * p2 + p3;
        const double b = 2 * (p0 - 2 * p1 + p2);
        const double c = p1 - p0;
        double roots[2];
        int n = 0;
        // Without a square term the derivative is linear. Example: 0, 4, 4, 0 gives a = 0, b = -8,
        // c = 4, so t = 0.5 and the value is 3 half units.
        if (std::fabs(a) < 1e-12) {
            if (b != 0) {
                roots[n++] = -c / b;
            }
        } else {
            const double d = b * b - 4 * a * c;
            if (d >= 0) {
                const double s = std::sqrt(d);
                roots[n++] = (-b + s) / (2 * a);
                roots[n++] = (-b - s) / (2 * a);
            }
        }
        for (int i = 0; i < n; ++i) {
            const double t = roots[i];
            // Roots outside the segment are not on the drawn curve, and t = 0 and t = 1 are the
            // end points already recorded.
            if (t > 0 && t < 1) {
                const double u = 1 - t;
                const double v =
                    u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
                e.Add(v, 2);
            }
        }
    };
    // Halves the coordinates back to font units; points that a kind of step does not use stay
    // zero.
    auto emit = [&](OutlineStep::Kind kind, Pt a, Pt b = {}, Pt c = {}) {
        OutlineStep s;
        s.kind = kind;
        s.x1 = a.x / 2;
        s.y1 = a.y / 2;
        s.x2 = b.x / 2;
        s.y2 = b.y / 2;
        s.x3 = c.x / 2;
        s.y3 = c.y / 2;
        g.outline.push_back(s);
    };

    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        const int n = last - first + 1;
        // An empty contour is skipped, but first must still move on so that the next contour
        // starts at its own points.
        if (n <= 0) {
            first = last + 1;
            continue;
        }
        auto point = [&](int i) {
            const FT_Vector& v = outline.points[first + i];
            // Doubling keeps the midpoint of two control points whole: 3 and 4 become 6 and 8,
            // with 7 between them, which stands for 3.5.
            return Pt{2.0 * static_cast<double>(v.x), 2.0 * static_cast<double>(v.y)};
        };
        auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + i]); };

        // A contour may begin with a control point, but the steps must begin on the curve, so the
        // first on-curve point is looked for.
        int startIndex = -1;
        for (int i = 0; i < n; ++i) {
            if (tag(i) == FT_CURVE_TAG_ON) {
                startIndex = i;
                break;
            }
        }
        Pt start;
        std::vector<int> order;
        if (startIndex < 0) {
            // With control points only, the contour starts at the implied point midway between the
            // last and the first, and every point is still to be visited.
            const Pt a = point(n - 1);
            const Pt b = point(0);
            start = Pt{(a.x + b.x) / 2, (a.y + b.y) / 2};
            for (int i = 0; i < n; ++i) {
                order.push_back(i);
            }
        } else {
            start = point(startIndex);
            // The remaining points follow in contour order, wrapping round: with n = 4 and
            // startIndex 2 the order is 3, 0, 1.
            for (int k = 1; k < n; ++k) {
                order.push_back((startIndex + k) % n);
            }
        }
        emit(OutlineStep::Move, start);
        addOn(start);
        Pt cur = start;
        bool conic = false;
        Pt control{};
        std::vector<Pt> cubic;
        // Ends a segment at q. The control points collected since the last on-curve point decide
        // its kind: one conic gives a quadratic, two cubic ones a cubic, none a line. The extremes
        // need cur to be the segment's start, so cur moves to q last.
        auto onPoint = [&](Pt q) {
            if (conic) {
                emit(OutlineStep::Quad, control, q);
                quadExtreme(cur.x, control.x, q.x, ex);
                quadExtreme(cur.y, control.y, q.y, ey);
                conic = false;
            } else if (cubic.size() >= 2) {
                emit(OutlineStep::Cubic, cubic[0], cubic[1], q);
                cubicExtreme(cur.x, cubic[0].x, cubic[1].x, q.x, ex);
                cubicExtreme(cur.y, cubic[0].y, cubic[1].y, q.y, ey);
                cubic.clear();
            } else {
                // A lone cubic control point is dropped here and the segment becomes a straight
                // line.
                emit(OutlineStep::Line, q);
                cubic.clear();
            }
            addOn(q);
            cur = q;
        };
        for (int i : order) {
            const Pt q = point(i);
            switch (tag(i)) {
            case FT_CURVE_TAG_ON:
                onPoint(q);
                break;
            case FT_CURVE_TAG_CONIC:
                // Two conic control points in a row imply an on-curve point midway between them.
                // Ending the first curve there clears conic, so the flag is set again for the new
                // control point.
                if (conic) {
                    const Pt mid{(control.x + q.x) / 2, (control.y + q.y) / 2};
                    onPoint(mid);
                }
                conic = true;
                control = q;
                break;
            default:
                cubic.push_back(q);
                break;
            }
        }
        // Returns to the start with whatever control points are still pending, so a closing curve
        // is kept as a curve.
        onPoint(start);
        OutlineStep close;
        close.kind = OutlineStep::Close;
        g.outline.push_back(close);
        first = last + 1;
    }
    // A glyph without contours, such as a space, records no extremes and keeps the empty state it
    // came with.
    if (ex.any && ey.any) {
        g.empty = false;
        g.xMinNum = ex.minNum;
        g.xMinDen = ex.minDen;
        g.xMaxNum = ex.maxNum;
        g.xMaxDen = ex.maxDen;
        g.yMinNum = ey.minNum;
        g.yMinDen = ey.minDen;
        g.yMaxNum = ey.maxNum;
        g.yMaxDen = ey.maxDen;
    }
}

} // namespace

// Only 0x80 to 0x9F differ from Unicode, so 0x80 gives 0x20AC while 0x41 and 0xE9 stay as they
// are.
unsigned Cp1252ToUnicode(BYTE ch) {
    if (ch >= 0x80 && ch < 0xA0) {
        return kCp1252High[ch - 0x80];
    }
    return ch;
}

// FT_New_Memory_Face does not copy the bytes, so data must outlive face. The destructor body runs
// before the members are destroyed, which releases the face while its bytes still exist.
struct CFontFace::Impl {
    std::vector<unsigned char> data;
    FT_Face face = nullptr;
    ~Impl() {
        if (face != nullptr) {
            std::lock_guard lock(LibraryMutex());
            FT_Done_Face(face);
        }
    }
};

// Defined here because destroying m_impl needs the complete Impl.
CFontFace::~CFontFace() = default;

// Answers null for empty data, when FreeType is unavailable, when the bytes do not open as a font,
// and for faces that cannot be scaled. The bytes move into Impl before the face is opened, so the
// pointer FreeType keeps stays valid.
std::shared_ptr<CFontFace> CFontFace::FromData(std::vector<unsigned char> data, int index) {
    if (data.empty() || Library() == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CFontFace> face(new CFontFace);
    face->m_impl = std::make_unique<Impl>();
    face->m_impl->data = std::move(data);
    face->m_faceIndex = index;
    {
        std::lock_guard lock(LibraryMutex());
        if (FT_New_Memory_Face(Library(), face->m_impl->data.data(),
                               static_cast<FT_Long>(face->m_impl->data.size()), index,
                               &face->m_impl->face) != 0) {
            // Left null so that ~Impl does not release a face that was never opened.
            face->m_impl->face = nullptr;
            return nullptr;
        }
    }
    FT_Face f = face->m_impl->face;
    // Bitmap-only faces have no outlines to scale, and unitsPerEm is a divisor in the scaling
    // code, so zero must not get through.
    if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) {
        return nullptr;
    }
    face->m_family = f->family_name != nullptr ? f->family_name : "";
    face->m_style = f->style_name != nullptr ? f->style_name : "";
    {
        // FNV-1a over the file's bytes.
        std::uint32_t digest = 2166136261u;
        // The digest tells apart different files that carry the same family name. Eight hex digits
        // and the terminator fill hex exactly.
        for (unsigned char b : face->m_impl->data) {
            digest = (digest ^ b) * 16777619u;
        }
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(digest));
        face->m_identity = face->m_family + "@" + hex;
    }
    face->m_italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    face->m_bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;

    FaceTables& t = face->m_tables;
    t.unitsPerEm = f->units_per_EM;
    t.xMin = static_cast<int>(f->bbox.xMin);
    t.yMin = static_cast<int>(f->bbox.yMin);
    t.xMax = static_cast<int>(f->bbox.xMax);
    t.yMax = static_cast<int>(f->bbox.yMax);
    t.hheaAscender = f->ascender;
    t.hheaDescender = f->descender;
    // FreeType's height is ascender minus descender plus gap: 900, -200 and a height of 1200 leave
    // a gap of 100. These values remain only for faces without an hhea table.
    t.hheaLineGap = f->height - (f->ascender - f->descender);
    t.fixedPitch = FT_IS_FIXED_WIDTH(f);
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA))) {
        t.hheaAscender = hhea->Ascender;
        t.hheaDescender = hhea->Descender;
        t.hheaLineGap = hhea->Line_Gap;
    }
    // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer alone is not
    // enough.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF) {
        t.winAscent = os2->usWinAscent;
        t.winDescent = os2->usWinDescent;
        t.typoAscender = os2->sTypoAscender;
        t.typoDescender = os2->sTypoDescender;
        t.typoLineGap = os2->sTypoLineGap;
        t.avgCharWidth = os2->xAvgCharWidth;
        t.weightClass = os2->usWeightClass;
        t.subscriptXSize = os2->ySubscriptXSize;
        t.subscriptYSize = os2->ySubscriptYSize;
        t.subscriptXOffset = os2->ySubscriptXOffset;
        t.subscriptYOffset = os2->ySubscriptYOffset;
        t.superscriptXSize = os2->ySuperscriptXSize;
        t.superscriptYSize = os2->ySuperscriptYSize;
        t.superscriptXOffset = os2->ySuperscriptXOffset;
        t.superscriptYOffset = os2->ySuperscriptYOffset;
        t.strikeoutSize = os2->yStrikeoutSize;
        t.strikeoutPosition = os2->yStrikeoutPosition;
        t.firstChar = os2->usFirstCharIndex;
        t.lastChar = os2->usLastCharIndex;
        // The same threshold as in MatchFace, so a request for weight 600 and a face of weight 600
        // both count as bold. A light weight class does not undo the bold style flag.
        if (os2->usWeightClass >= 600) {
            face->m_bold = true;
        }
    } else {
        t.winAscent = t.hheaAscender;
        // The descender is negative below the baseline while winDescent is a positive distance, so
        // -200 becomes 200.
        t.winDescent = -t.hheaDescender;
        t.typoAscender = t.hheaAscender;
        t.typoDescender = t.hheaDescender;
        t.weightClass = face->m_bold ? 700 : 400;
        t.firstChar = 0x20;
        t.lastChar = 0xFF;
    }

    // The character map: a Windows symbol map first, else Unicode.
    for (int i = 0; i < f->num_charmaps; ++i) {
        if (f->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
            // If the symbol map cannot be selected, m_symbol stays false and the Unicode map is
            // tried instead.
            face->m_symbol = FT_Set_Charmap(f, f->charmaps[i]) == 0;
            break;
        }
    }
    if (!face->m_symbol) {
        FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    }
    // Resolved once here, so GlyphForByte is a plain array lookup that needs neither FreeType nor
    // a lock. Symbol fonts usually place their characters at 0xF000 plus the byte, so 0x41 is
    // tried as 0xF041 and then as 0x41. A byte without a glyph keeps index 0, the missing-glyph
    // shape.
    for (int b = 0; b < 256; ++b) {
        unsigned glyph = 0;
        if (face->m_symbol) {
            glyph = FT_Get_Char_Index(f, 0xF000u + static_cast<unsigned>(b));
            if (glyph == 0) {
                glyph = FT_Get_Char_Index(f, static_cast<unsigned>(b));
            }
        } else {
            glyph = FT_Get_Char_Index(f, Cp1252ToUnicode(static_cast<BYTE>(b)));
        }
        face->m_byteToGlyph[b] = glyph;
    }
    return face;
}

const std::vector<unsigned char>& CFontFace::FileData() const {
    return m_impl->data;
}

// Answers null when the file cannot be opened, and otherwise whatever FromData makes of its bytes.
std::shared_ptr<CFontFace> CFontFace::FromFile(const std::string& path, int index) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return FromData(std::move(data), index);
}

unsigned CFontFace::GlyphForByte(BYTE ch) const {
    return m_byteToGlyph[ch];
}

// The lock covers loading as well as the cache, because FreeType loads each glyph into the face's
// one glyph slot. The map holds pointers and nothing here erases them, so the returned reference
// stays valid for the life of the face.
const GlyphData& CFontFace::Glyph(unsigned glyph) const {
    std::lock_guard lock(m_mutex);
    auto it = m_glyphs.find(glyph);
    if (it != m_glyphs.end()) {
        return *it->second;
    }
    auto data = std::make_unique<GlyphData>();
    FT_Face f = m_impl->face;
    // Loading unscaled and unhinted gives font units, so one cached record serves every size. A
    // glyph that fails to load is cached too, with its default data, and is not tried again.
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        data->advance = static_cast<int>(f->glyph->metrics.horiAdvance);
        if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            ReadOutline(f->glyph->outline, *data);
        }
    }
    const GlyphData& ref = *data;
    m_glyphs.emplace(glyph, std::move(data));
    return ref;
}

const CRealisedFont& CFontFace::AtSize(int ppem) const {
    return AtFixedSize(std::max(1, ppem) * kPpemUnit);
}

// The size is in 1/kPpemUnit pixel and is raised to at least one pixel. The font is built outside
// the lock; if another thread stores the same size meanwhile, emplace keeps that one and both
// callers get the same object.
const CRealisedFont& CFontFace::AtFixedSize(int ppem) const {
    ppem = std::max(kPpemUnit, ppem);
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sizes.find(ppem);
        if (it != m_sizes.end()) {
            return *it->second;
        }
    }
    auto font = std::make_unique<CRealisedFont>(*this, ppem);
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_sizes.emplace(ppem, std::move(font));
    return *it->second;
}

CRealisedFont::CRealisedFont(const CFontFace& face, int ppem) : m_face(face), m_ppem(ppem) {
    const FaceTables& t = face.Tables();
    m_tm.tmAscent = Scale(t.winAscent);
    m_tm.tmDescent = Scale(t.winDescent);
    // The height is the sum of the rounded parts rather than a rounded sum, so ascent and descent
    // always add up to it.
    m_tm.tmHeight = m_tm.tmAscent + m_tm.tmDescent;
    m_tm.tmInternalLeading = m_tm.tmHeight - Ppem();
    // Only the part of the line gap not already covered by the larger Windows ascent and descent
    // remains. Example: gap 150, Windows 950 + 250, hhea 900 and -200 leave 150 - (1200 - 1100) =
    // 50 font units.
    m_tm.tmExternalLeading =
        std::max(0, Scale(t.hheaLineGap -
                          ((t.winAscent + t.winDescent) - (t.hheaAscender - t.hheaDescender))));
    m_tm.tmAveCharWidth = Scale(t.avgCharWidth);
    m_tm.tmMaxCharWidth = Scale(t.xMax - t.xMin);
    m_tm.tmWeight = t.weightClass;
    m_tm.tmDigitizedAspectX = 96;
    m_tm.tmDigitizedAspectY = 96;
    if (face.IsSymbol()) {
        // Symbol character codes may lie at 0xF000 and up, so the low byte is kept: 0xF020 becomes
        // 0x20.
        m_tm.tmFirstChar = static_cast<BYTE>(t.firstChar & 0xFF);
        m_tm.tmLastChar = static_cast<BYTE>(t.lastChar & 0xFF);
        m_tm.tmCharSet = SYMBOL_CHARSET;
    } else {
        m_tm.tmFirstChar = 0x20;
        m_tm.tmLastChar = 0xFF;
        m_tm.tmCharSet = ANSI_CHARSET;
    }
    m_tm.tmDefaultChar = m_tm.tmFirstChar;
    m_tm.tmBreakChar = 0x20;
    m_tm.tmItalic = face.IsItalic() ? 1 : 0;
    // In Windows metrics TMPF_FIXED_PITCH means the opposite of its name: it is set for
    // variable-pitch fonts.
    m_tm.tmPitchAndFamily =
        static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (t.fixedPitch ? 0 : TMPF_FIXED_PITCH));
}

// Rounds to the nearest pixel with halves away from zero. The division works on the absolute
// value, so signs behave alike: at 12 pixels and 1000 units per em, 125 is 1.5 pixels and gives 2,
// and -125 gives -2. The 64-bit products avoid overflowing int.
int CRealisedFont::Scale(int v) const {
    const LONGLONG upem = LONGLONG{m_face.Tables().unitsPerEm} * kPpemUnit;
    const LONGLONG a = (v < 0 ? -LONGLONG{v} : LONGLONG{v}) * m_ppem;
    const LONGLONG r = (2 * a + upem) / (2 * upem);
    return static_cast<int>(v < 0 ? -r : r);
}

OUTLINETEXTMETRIC CRealisedFont::OutlineMetrics() const {
    const FaceTables& t = m_face.Tables();
    OUTLINETEXTMETRIC o;
    o.otmSize = sizeof(OUTLINETEXTMETRIC);
    o.otmTextMetrics = m_tm;
    o.otmEMSquare = static_cast<UINT>(t.unitsPerEm);
    o.otmAscent = Scale(t.typoAscender);
    o.otmDescent = Scale(t.typoDescender);
    // Clamped before the cast, since a negative value would wrap to a huge unsigned one.
    o.otmLineGap = static_cast<UINT>(std::max(0, Scale(t.typoLineGap)));
    // Font coordinates grow upwards, so the top of the box is yMax and is the larger number.
    o.otmrcFontBox = RECT{Scale(t.xMin), Scale(t.yMax), Scale(t.xMax), Scale(t.yMin)};
    o.otmptSubscriptSize = POINT{Scale(t.subscriptXSize), Scale(t.subscriptYSize)};
    o.otmptSubscriptOffset = POINT{Scale(t.subscriptXOffset), Scale(t.subscriptYOffset)};
    o.otmptSuperscriptSize = POINT{Scale(t.superscriptXSize), Scale(t.superscriptYSize)};
    o.otmptSuperscriptOffset = POINT{Scale(t.superscriptXOffset), Scale(t.superscriptYOffset)};
    o.otmsStrikeoutSize = static_cast<UINT>(std::max(0, Scale(t.strikeoutSize)));
    o.otmsStrikeoutPosition = Scale(t.strikeoutPosition);
    return o;
}

GLYPHMETRICS CRealisedFont::GlyphMetrics(unsigned glyph) const {
    const GlyphData& g = m_face.Glyph(glyph);
    GLYPHMETRICS gm;
    gm.gmCellIncX = static_cast<short>(Scale(g.advance));
    // A blank glyph still reports a 1 by 1 box, along with its real advance.
    if (g.empty) {
        gm.gmBlackBoxX = 1;
        gm.gmBlackBoxY = 1;
        gm.gmptGlyphOrigin = POINT{0, 0};
        return gm;
    }
    const int upem = m_face.Tables().unitsPerEm;
    // The box is rounded outwards so that it encloses the ink: from 1.8 to 6.2 pixels becomes 1 to
    // 7, a width of 6. Its origin is the top left corner, with y measured up from the baseline.
    const int left = FloorScaled(g.xMinNum, g.xMinDen, m_ppem, upem);
    const int right = CeilScaled(g.xMaxNum, g.xMaxDen, m_ppem, upem);
    const int bottom = FloorScaled(g.yMinNum, g.yMinDen, m_ppem, upem);
    const int top = CeilScaled(g.yMaxNum, g.yMaxDen, m_ppem, upem);
    gm.gmBlackBoxX = static_cast<UINT>(std::max(1, right - left));
    gm.gmBlackBoxY = static_cast<UINT>(std::max(1, top - bottom));
    gm.gmptGlyphOrigin = POINT{left, top};
    return gm;
}

int CRealisedFont::Advance(unsigned glyph) const {
    return Scale(m_face.Glyph(glyph).advance);
}

// Adds advances that are already rounded, so the width matches glyphs placed one by one: three
// advances of 5.4 pixels give 15, not 16. A count of zero or less gives 0.
int CRealisedFont::TextWidth(const char* text, int count) const {
    int width = 0;
    for (int i = 0; i < count; ++i) {
        width += Advance(m_face.GlyphForByte(static_cast<BYTE>(text[i])));
    }
    return width;
}

// ---------------------------------------------------------------------------
// Finding faces

namespace {

// The mutex guards every other member. Private fonts are owned until removed, byFile only observes
// its faces, and matches owns its results, which keeps a matched system face loaded until the
// cache is cleared.
struct Registry {
    std::mutex mutex;
    // Starts at 1 because AddPrivateFont answers 0 for failure.
    int nextHandle = 1;
    std::vector<std::pair<int, std::shared_ptr<CFontFace>>> privateFonts;
    std::map<std::pair<std::string, int>, std::weak_ptr<CFontFace>> byFile;
    std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<CFontFace>> matches;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// A face by file, shared while someone holds it. Called with the registry locked.
std::shared_ptr<CFontFace> FaceForFile(Registry& r, const std::string& file, int index) {
    // The index is part of the key because one collection file can hold several faces. An expired
    // entry is loaded again and overwritten; a failed load is not recorded, so the next call
    // retries it.
    auto key = std::make_pair(file, index);
    if (auto it = r.byFile.find(key); it != r.byFile.end()) {
        if (auto face = it->second.lock()) {
            return face;
        }
    }
    auto face = CFontFace::FromFile(file, index);
    if (face) {
        r.byFile[key] = face;
    }
    return face;
}

// Lower is better. A wrong weight (2) counts for more than a wrong slant (1), so for bold italic a
// plain bold face wins over a regular italic one.
int Score(const CFontFace& face, bool bold, bool italic) {
    return (face.IsBold() == bold ? 0 : 2) + (face.IsItalic() == italic ? 0 : 1);
}

} // namespace

int AddPrivateFont(std::vector<unsigned char> data) {
    // Parsed before the registry is locked, so a large font does not hold up other lookups.
    auto face = CFontFace::FromData(std::move(data));
    if (!face) {
        return 0;
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const int handle = r.nextHandle++;
    r.privateFonts.emplace_back(handle, std::move(face));
    // A cached match may be a substitute chosen before this font was there, so the cache starts
    // afresh.
    r.matches.clear();
    return handle;
}

// Answers false for an unknown handle. Whoever still holds the face can go on using it, since
// ownership is shared.
bool RemovePrivateFont(int handle) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = std::find_if(r.privateFonts.begin(), r.privateFonts.end(),
                           [&](const auto& p) { return p.first == handle; });
    if (it == r.privateFonts.end()) {
        return false;
    }
    r.privateFonts.erase(it);
    // The cache may own the removed face and would otherwise keep handing it out.
    r.matches.clear();
    return true;
}

// A private font of the requested family wins even if its style does not fit; fontconfig is asked
// only when there is none. Fontconfig picks the nearest font it knows, so the result may belong to
// another family. Null means that no face could be loaded.
std::shared_ptr<CFontFace> MatchFace(const std::string& family, int weight, bool italic) {
    const bool bold = weight >= 600;
    const std::string lower = Lower(family);
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto key = std::make_tuple(lower, bold, italic);
    if (auto it = r.matches.find(key); it != r.matches.end()) {
        return it->second;
    }
    std::shared_ptr<CFontFace> best;
    for (const auto& [handle, face] : r.privateFonts) {
        // The strict comparison leaves the earliest added font in place when scores are equal.
        if (Lower(face->FamilyName()) == lower &&
            (!best || Score(*face, bold, italic) < Score(*best, bold, italic))) {
            best = face;
        }
    }
    if (!best) {
        FcPattern* pattern = FcPatternCreate();
        const std::string name = family.empty() ? std::string("sans-serif") : family;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        // Fontconfig needs both substitutions, in this order, before FcFontMatch.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                // The file string belongs to match, so the face must be fetched before match is
                // destroyed.
                best = FaceForFile(r, reinterpret_cast<const char*>(file), index);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    // A null result is remembered as well, so a failed search is not repeated until the private
    // fonts change.
    r.matches[key] = best;
    return best;
}

// Lists private faces first, then those fontconfig has for the family. FcFontList does not
// substitute, so an unknown family yields no calls.
void EnumFaces(const std::string& family,
               const std::function<bool(const std::shared_ptr<CFontFace>&)>& callback) {
    const std::string lower = Lower(family);
    std::vector<std::shared_ptr<CFontFace>> faces;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        for (const auto& [handle, face] : r.privateFonts) {
            if (Lower(face->FamilyName()) == lower) {
                faces.push_back(face);
            }
        }
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
        if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                    // Files that cannot be loaded as scalable faces are left out.
                    if (auto face = FaceForFile(r, reinterpret_cast<const char*>(file), index)) {
                        faces.push_back(face);
                    }
                }
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    // The callback runs after the lock is released, so it may itself call MatchFace or add fonts,
    // which would otherwise block on the same mutex. The faces vector keeps each face alive
    // meanwhile, and false from the callback ends the listing.
    for (const auto& face : faces) {
        if (!callback(face)) {
            return;
        }
    }
}

} // namespace gdi
