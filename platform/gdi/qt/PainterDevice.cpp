/*
 * Draws the device context's primitives through one QPainter, either lent by the caller or created
 * here for a paint device. Each Out method returns at once unless that painter is active, so an
 * ended or null device ignores drawing. Impl holds the painter, the transformation found at
 * construction and caches of glyph outlines and Qt fonts, which fill as runs are drawn. A glyph
 * run takes the first route that works: a font from Qt's database for PDF output, a raw font made
 * from the face's bytes, or filled outlines. OutClip also puts the painter back on the
 * transformation found at construction.
 */
#include "platform/gdi/qt/PainterDevice.h"

#include "platform/gdi/FontFace.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPolygon>
#include <QRawFont>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

namespace {

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A dpi above 0 wins, otherwise the device is asked, and a null device gives 96. The null case
// matters because the constructor calls this while initializing its base class, before its body
// checks the pointer.
int DpiOf(QPaintDevice* device, int dpi, bool horizontal) {
    if (dpi > 0 || device == nullptr) {
        return dpi > 0 ? dpi : 96;
    }
    return horizontal ? device->logicalDpiX() : device->logicalDpiY();
}

// Cosmetic patterns: pixels on, pixels off.
bool PatternOn(int style, int step) {
    // The step counts pixels from the start of the line. A dot pattern repeats every 6 pixels, 3
    // on and 3 off; a dash lights steps 0 to 17, leaves 18 to 23 dark and starts again at 24.
    switch (style) {
    case PS_DOT:
        return step % 6 < 3;
    case PS_DASH:
        return step % 24 < 18;
    default:
        return true;
    }
}

// The family under which a face's bytes were added to Qt's font database, once for the
// process (by the face's identity: its family and the digest of its file); empty when Qt
// cannot take them. Only the window's thread draws to printers.
QString RegisteredFamily(const gdi::CFontFace& face) {
    // The lock is held through the registration, so two threads asking for one face cannot add its
    // bytes twice. An empty result is stored too, so a refused face is not tried again.
    static std::mutex mutex;
    static std::map<std::string, QString> families;
    std::lock_guard lock(mutex);
    auto it = families.find(face.Identity());
    if (it != families.end()) {
        return it->second;
    }
    QString family;
    const std::vector<unsigned char>& data = face.FileData();
    // Qt's call has no parameter for a face index, so only index 0 qualifies.
    if (qGuiApp != nullptr && face.FaceIndex() == 0 && !data.empty()) {
        const int id = QFontDatabase::addApplicationFontFromData(QByteArray(
            reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
        if (id >= 0) {
            family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
    }
    return families.emplace(face.Identity(), family).first->second;
}

} // namespace

struct CPainterDevice::Impl {
    // Points to the caller's painter or to the one in own; null when there is nothing to draw on.
    QPainter* painter = nullptr;
    // Set only by the paint device constructor. Its presence tells End that the painter is this
    // device's to finish.
    std::unique_ptr<QPainter> own;
    QTransform base;
    // Outlines already scaled to pixels, by face, glyph and size. A std::map does not move its
    // entries when it grows, so GlyphPath can return references into it.
    std::map<std::tuple<const gdi::CFontFace*, unsigned, int>, QPainterPath> glyphs;
    // Qt's raw fonts of the faces drawn, by face and pixel size: their glyph runs go
    // through Qt's glyph cache. The face is kept alive with its entry.
    struct RawFont {
        // The key is the bare address of the face. Sharing ownership here prevents another face
        // from getting the same address while the entry exists.
        std::shared_ptr<const gdi::CFontFace> face;
        QRawFont font;
    };
    std::map<std::pair<const gdi::CFontFace*, int>, RawFont> rawFonts;

    // Loads the font on first use and remembers the outcome, even an invalid font, so a failed
    // load is not repeated for each run. Null tells the caller to use another route; a returned
    // pointer refers to the map's entry.
    const QRawFont* Raw(const std::shared_ptr<const gdi::CFontFace>& face, int ppem) {
        const auto key = std::make_pair(face.get(), ppem);
        auto it = rawFonts.find(key);
        if (it == rawFonts.end()) {
            const std::vector<unsigned char>& data = face->FileData();
            QRawFont font;
            // Qt's fonts need its GUI application; without one the outlines are filled.
            if (qGuiApp != nullptr && face->FaceIndex() == 0 && !data.empty()) {
                font.loadFromData(QByteArray(reinterpret_cast<const char*>(data.data()),
                                             static_cast<qsizetype>(data.size())),
                                  static_cast<qreal>(ppem) / gdi::kPpemUnit,
                                  QFont::PreferNoHinting);
            }
            it = rawFonts.emplace(key, RawFont{face, font}).first;
        }
        return it->second.font.isValid() ? &it->second.font : nullptr;
    }

    // For a PDF or a printer: the face as a font of Qt's font database, so that the PDF
    // engine embeds it and writes the runs as text that can be searched and copied (runs of
    // a raw font made from bytes are drawn as outlines). Null when Qt's font is not this
    // very face (another file of its family answered), or Qt cannot take it.
    std::map<std::pair<const gdi::CFontFace*, int>, RawFont> embeddedFonts;

    // Asks Qt's database for the face by family and style, then checks the answer against the font
    // made from the bytes. Without that reference font there is nothing to compare with, so the
    // result is null. Failures are cached like successes.
    const QRawFont* Embedded(const std::shared_ptr<const gdi::CFontFace>& face, int ppem) {
        const auto key = std::make_pair(face.get(), ppem);
        auto it = embeddedFonts.find(key);
        if (it == embeddedFonts.end()) {
            QRawFont font;
            const QRawFont* pFromBytes = Raw(face, ppem);
            const QString family = RegisteredFamily(*face);
            if (pFromBytes != nullptr && !family.isEmpty()) {
                QFont wanted(family);
                wanted.setStyleName(QString::fromStdString(face->StyleName()));
                wanted.setHintingPreference(QFont::PreferNoHinting);
                // QFont takes whole pixels and needs at least 1, so the fraction is dropped here
                // and the exact size is set on the raw font below. If kPpemUnit were 64, a ppem of
                // 800 would ask for 12 and then set 12.5.
                wanted.setPixelSize(std::max(1, ppem / gdi::kPpemUnit));
                font = QRawFont::fromFont(wanted);
                if (font.isValid()) {
                    font.setPixelSize(static_cast<qreal>(ppem) / gdi::kPpemUnit);
                }
                // The same face: its header (with the file's checksum) and its glyph count.
                const QByteArray header = pFromBytes->fontTable("head");
                // The empty header is tested on its own because two missing tables would compare
                // as equal and let a wrong face through.
                if (!font.isValid() || header.isEmpty() || font.fontTable("head") != header ||
                    font.fontTable("maxp") != pFromBytes->fontTable("maxp")) {
                    font = QRawFont();
                }
            }
            it = embeddedFonts.emplace(key, RawFont{face, font}).first;
        }
        return it->second.font.isValid() ? &it->second.font : nullptr;
    }

    // The paint engine decides, not the printing flag: a printing device with another kind of
    // engine gets the raw font made from bytes.
    bool ToPdf() const {
        return painter != nullptr && painter->paintEngine() != nullptr &&
               painter->paintEngine()->type() == QPaintEngine::Pdf;
    }

    // Builds the outline around the glyph's own origin, so one cached path serves every position
    // and angle. A glyph without an outline is cached as an empty path, which OutGlyphs skips.
    const QPainterPath& GlyphPath(const gdi::CFontFace& face, unsigned glyph, int ppem) {
        const auto key = std::make_tuple(&face, glyph, ppem);
        auto it = glyphs.find(key);
        if (it != glyphs.end()) {
            return it->second;
        }
        // Pixels per font unit. At 16 pixels per em and 2048 units per em this is 1/128, so x =
        // 1024 lands at 8 pixels. The y values are negated below because font outlines grow
        // upwards and the device's rows downwards.
        const double s =
            static_cast<double>(ppem) / gdi::kPpemUnit / face.Tables().unitsPerEm;
        QPainterPath path;
        // A new QPainterPath uses the odd-even rule, which would punch holes where contours of the
        // same direction overlap.
        path.setFillRule(Qt::WindingFill);
        for (const gdi::OutlineStep& step : face.Glyph(glyph).outline) {
            switch (step.kind) {
            case gdi::OutlineStep::Move:
                path.moveTo(step.x1 * s, -step.y1 * s);
                break;
            case gdi::OutlineStep::Line:
                path.lineTo(step.x1 * s, -step.y1 * s);
                break;
            case gdi::OutlineStep::Quad:
                path.quadTo(step.x1 * s, -step.y1 * s, step.x2 * s, -step.y2 * s);
                break;
            case gdi::OutlineStep::Cubic:
                path.cubicTo(step.x1 * s, -step.y1 * s, step.x2 * s, -step.y2 * s, step.x3 * s,
                             -step.y3 * s);
                break;
            case gdi::OutlineStep::Close:
                path.closeSubpath();
                break;
            }
        }
        return glyphs.emplace(key, path).first->second;
    }

    bool Active() const { return painter != nullptr && painter->isActive(); }
};

CPainterDevice::CPainterDevice(QPainter* painter, int dpiX, int dpiY, int width, int height,
                               bool printing)
    : CDrawDevice(dpiX, dpiY, width, height, printing), m_impl(std::make_unique<Impl>()) {
    m_impl->painter = painter;
    if (painter != nullptr) {
        m_impl->base = painter->transform();
    }
}

// The base class needs the resolution and size before the body runs, hence the null checks in the
// initializers. A null device gives a size of 0 by 0 and no painter.
CPainterDevice::CPainterDevice(QPaintDevice* device, int dpiX, int dpiY, bool printing)
    : CDrawDevice(DpiOf(device, dpiX, true), DpiOf(device, dpiY, false),
                  device != nullptr ? device->width() : 0, device != nullptr ? device->height() : 0,
                  printing),
      m_impl(std::make_unique<Impl>()) {
    if (device != nullptr) {
        m_impl->own = std::make_unique<QPainter>(device);
        m_impl->painter = m_impl->own.get();
        m_impl->base = m_impl->painter->transform();
    }
}

// Ends an owned painter here, so the paint device must still exist when this object is destroyed.
CPainterDevice::~CPainterDevice() {
    End();
}

QPainter* CPainterDevice::Painter() const {
    return m_impl->painter;
}

// A borrowed painter is left alone because own is empty then. For the same reason a second call
// does nothing.
void CPainterDevice::End() {
    if (m_impl->own) {
        if (m_impl->own->isActive()) {
            m_impl->own->end();
        }
        m_impl->own.reset();
        m_impl->painter = nullptr;
    }
}

// The right and bottom edges are exclusive: left 10 and right 15 fill columns 10 to 14.
void CPainterDevice::OutFillRect(const RECT& r, COLORREF color) {
    if (!m_impl->Active()) {
        return;
    }
    m_impl->painter->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                              ToQColor(color));
}

// The pixel at from is drawn and the one at to is not, so joined segments do not draw their shared
// pixel twice. A line of no length draws nothing.
void CPainterDevice::OutLine(POINT from, POINT to, const gdi::PenInfo& pen) {
    if (!m_impl->Active() || (from.x == to.x && from.y == to.y)) {
        return;
    }
    QPainter& p = *m_impl->painter;
    const QColor color = ToQColor(pen.color);
    if (pen.style == PS_SOLID && (from.x == to.x || from.y == to.y)) {
        // Axis-aligned: one rectangle, the end pixel left out.
        const int x0 = from.x;
        const int y0 = from.y;
        if (from.y == to.y) {
            // Going left, the rectangle starts one pixel after the excluded end. From x = 10 to 4
            // it starts at 5 with width 6 and covers 5 to 10; from 4 to 10 it covers 4 to 9.
            const int left = to.x > x0 ? x0 : to.x + 1;
            p.fillRect(QRect(left, y0, std::abs(to.x - x0), 1), color);
        } else {
            const int top = to.y > y0 ? y0 : to.y + 1;
            p.fillRect(QRect(x0, top, 1, std::abs(to.y - y0)), color);
        }
        return;
    }
    // Bresenham from `from`, stopping before `to`.
    QPolygon points;
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    // dy is kept negative, so err weighs both directions in one sum. From (0,0) to (3,1), dx is 3,
    // dy is -1 and err starts at 2; the pixels are (0,0), (1,0) and (2,1), and the loop ends on
    // reaching (3,1).
    int err = dx + dy;
    int x = from.x;
    int y = from.y;
    // The step advances on dark pixels too, otherwise the gaps of a pattern would never end.
    // Patterned horizontal and vertical lines also come through here.
    for (int step = 0; !(x == to.x && y == to.y); ++step) {
        if (PatternOn(pen.style, step)) {
            points << QPoint(x, y);
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    for (const QPoint& q : points) {
        p.fillRect(QRect(q.x(), q.y(), 1, 1), color);
    }
}

// A null fill or pen leaves that part out. The fill comes first, so the stroke lies over its edge.
void CPainterDevice::OutPath(const gdi::PathData& data, const COLORREF* fill, int fillMode,
                             const gdi::PenInfo* pen) {
    if (!m_impl->Active()) {
        return;
    }
    QPainterPath path;
    path.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    for (const gdi::PathFigure& f : data) {
        path.moveTo(f.start.x, f.start.y);
        for (const auto& s : f.segments) {
            if (s.cubic) {
                path.cubicTo(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.end.x, s.end.y);
            } else {
                path.lineTo(s.end.x, s.end.y);
            }
        }
        if (f.closed) {
            path.closeSubpath();
        }
    }
    QPainter& p = *m_impl->painter;
    // Keeps the antialiasing hint and the half-pixel shift inside this call; lines and rectangles
    // drawn later depend on neither being left on.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (fill != nullptr) {
        p.fillPath(path, ToQColor(*fill));
    }
    // The half-pixel shift for thin pens is made after the fill, so it moves only the stroke.
    if (pen != nullptr) {
        QPen qpen(ToQColor(pen->color));
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
        if (pen->width <= 1) {
            // On screen a hairline; on paper one pixel of the page, so that the printed
            // line has the width it has on screen.
            qpen.setWidth(IsPrinting() ? 1 : 0);
            // A cosmetic pen keeps its width whatever the painter's transformation; a printed line
            // must scale with the page instead.
            qpen.setCosmetic(!IsPrinting());
            qpen.setStyle(pen->style == PS_DOT    ? Qt::DotLine
                          : pen->style == PS_DASH ? Qt::DashLine
                                                  : Qt::SolidLine);
            // A one-pixel line at y lights the pixel row y, as the device's lines do.
            p.translate(0.5, 0.5);
        } else {
            // The style is not passed on here, so wider pens are stroked solid.
            qpen.setWidth(pen->width);
        }
        p.strokePath(path, qpen);
    }
    p.restore();
}

void CPainterDevice::OutRegion(const gdi::CRegionData& region, COLORREF color) {
    if (!m_impl->Active()) {
        return;
    }
    const QColor c = ToQColor(color);
    for (const RECT& r : region.Rects()) {
        m_impl->painter->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), c);
    }
}

// Upright runs go to Qt when it accepts the face. Rotated runs, and faces Qt cannot load, are
// filled glyph by glyph from their outlines.
void CPainterDevice::OutGlyphs(const gdi::GlyphRun& run) {
    if (!m_impl->Active() || !run.face) {
        return;
    }
    QPainter& p = *m_impl->painter;
    const QColor color = ToQColor(run.color);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // Unrotated runs go to Qt as glyph runs at the same baseline points: the same glyphs
    // at the same places, drawn from Qt's glyph cache.
    const QRawFont* raw = nullptr;
    if (run.angle == 0) {
        // Embedded gives null when Qt's database answers with another face. The raw font then
        // keeps the right shapes, though not as text in the PDF.
        raw = m_impl->ToPdf() ? m_impl->Embedded(run.face, run.ppemFixed) : nullptr;
        if (raw == nullptr) {
            raw = m_impl->Raw(run.face, run.ppemFixed);
        }
    }
    if (raw != nullptr) {
        QList<quint32> ids;
        QList<QPointF> positions;
        ids.reserve(static_cast<qsizetype>(run.items.size()));
        positions.reserve(static_cast<qsizetype>(run.items.size()));
        for (const auto& item : run.items) {
            // The two lists run in parallel: the glyph at an index is drawn at the position with
            // the same index.
            ids.push_back(item.glyph);
            positions.push_back(QPointF(item.origin.x, item.origin.y));
        }
        QGlyphRun glyphs;
        glyphs.setRawFont(*raw);
        glyphs.setGlyphIndexes(ids);
        glyphs.setPositions(positions);
        // Glyph runs take their colour from the pen, which was switched off above for the outline
        // route.
        p.setPen(color);
        // The positions are already full baseline points, so the run itself is placed at the
        // origin.
        p.drawGlyphRun(QPointF(0, 0), glyphs);
        p.restore();
        return;
    }
    for (const auto& item : run.items) {
        const QPainterPath& path = m_impl->GlyphPath(*run.face, item.glyph, run.ppemFixed);
        if (path.isEmpty()) {
            continue;
        }
        p.save();
        // Translating before rotating makes each glyph turn about its own baseline point.
        p.translate(item.origin.x, item.origin.y);
        if (run.angle != 0) {
            // The angle is in radians and counter-clockwise, while QPainter turns clockwise in
            // degrees. An angle of pi/2 becomes -90, and the glyph points up the page.
            p.rotate(-run.angle * 180.0 / std::numbers::pi);
        }
        p.fillPath(path, color);
        p.restore();
    }
    p.restore();
}

void CPainterDevice::OutClip(const gdi::CRegionData* clip) {
    if (!m_impl->Active()) {
        return;
    }
    QPainter& p = *m_impl->painter;
    // Must come before the clip is set, because QPainter reads a clip region in the coordinates of
    // its current transformation.
    p.setTransform(m_impl->base);
    if (clip == nullptr) {
        p.setClipping(false);
        return;
    }
    std::vector<QRect> rects;
    for (const RECT& r : clip->Rects()) {
        rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    QRegion region;
    // setRects takes the list as it stands: the rectangles must not overlap and must be sorted by
    // top and then left, with those of one band sharing top and height.
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    p.setClipRegion(region);
}
