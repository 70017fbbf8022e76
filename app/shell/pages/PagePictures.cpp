/*
 * Paints small pictures with QPainter, chosen by the base name of the image file asked for.
 * DrawPagePicture makes a transparent image, picks one branch by case-sensitive comparison and
 * paints in fixed pixel coordinates of a 48 by 48 square; the logo takes its own path on a larger
 * canvas. The helpers in the unnamed namespace paint onto the caller's painter and leave their
 * last pen and brush set on it, so a caller chooses its own again before it draws on.
 */
#include "app/shell/pages/PagePictures.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

namespace {

const QColor kInk(0x00, 0x00, 0x66);
const QColor kAccent(0x33, 0x66, 0xcc);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kWarm(0xf0, 0xa0, 0x30);
const QColor kGreen(0x2e, 0x8b, 0x3a);

// Round caps reach half the pen's width past each end point, so a 5 pixel stroke covers 2.5 pixels
// more at both ends than its coordinates say.
QPen Stroke(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// An eighth note, its head at the point.
void DrawNote(QPainter& p, QPointF head, double size, const QColor& colour) {
    // Only the head is tilted: restore() drops the translation and rotation again, so the stem and
    // the flag below are placed in the caller's coordinates.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.translate(head);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), size * 0.55, size * 0.38);
    p.restore();
    p.setPen(Stroke(colour, size * 0.16));
    // The stem stands just inside the right side of the head, 0.48 against a half width of 0.55.
    // For a head at (26, 48) and size 7 its top is at (29.36, 34.7).
    const QPointF top(head.x() + size * 0.48, head.y() - size * 1.9);
    p.drawLine(QPointF(head.x() + size * 0.48, head.y() - size * 0.1), top);
    QPainterPath flag(top);
    flag.cubicTo(top + QPointF(size * 0.2, size * 0.5), top + QPointF(size * 0.9, size * 0.6),
                 top + QPointF(size * 0.6, size * 1.3));
    // A path is filled as if it were closed, so without this the flag would become a solid patch
    // instead of a curve.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
}

void DrawGlobe(QPainter& p, const QRectF& r) {
    QLinearGradient sea(r.topLeft(), r.bottomRight());
    sea.setColorAt(0, QColor(0x7f, 0xb2, 0xf0));
    sea.setColorAt(1, kAccent);
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(sea);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(kPaper, 1.2));
    const QPointF c = r.center();
    // The two sides of this narrow ellipse serve as the meridians left and right of the middle
    // one.
    p.drawEllipse(c, r.width() * 0.22, r.height() / 2 - 1);
    p.drawLine(QPointF(c.x(), r.top() + 1), QPointF(c.x(), r.bottom() - 1));
    p.drawLine(QPointF(r.left() + 1, c.y()), QPointF(r.right() - 1, c.y()));
    // The parallels lie a quarter of the height from the centre. A circle reaches 0.433 of its
    // width to either side there and the lines stop at 0.38, so the white does not cross the
    // outline.
    p.drawLine(QPointF(r.left() + r.width() * 0.12, c.y() - r.height() * 0.25),
               QPointF(r.right() - r.width() * 0.12, c.y() - r.height() * 0.25));
    p.drawLine(QPointF(r.left() + r.width() * 0.12, c.y() + r.height() * 0.25),
               QPointF(r.right() - r.width() * 0.12, c.y() + r.height() * 0.25));
}

void DrawPage(QPainter& p, const QRectF& r) {
    // The cut corner is 30 percent of the width: for the sheet at (9, 4), 30 wide, the fold is 9
    // and the slanted edge runs from (30, 4) to (39, 13).
    const double fold = r.width() * 0.3;
    QPolygonF sheet({r.topLeft(), QPointF(r.right() - fold, r.top()),
                     QPointF(r.right(), r.top() + fold), r.bottomRight(), r.bottomLeft()});
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    // These two inner edges and the slanted edge of the sheet together make the triangle of the
    // turned-down corner.
    p.drawPolyline(QPolygonF({QPointF(r.right() - fold, r.top()),
                              QPointF(r.right() - fold, r.top() + fold),
                              QPointF(r.right(), r.top() + fold)}));
    p.setPen(Stroke(QColor(0x99, 0x99, 0xbb), 1));
    for (int i = 0; i < 5; ++i) {
        // The lines begin 4 below the fold and are 3 apart: for a top of 4 and a fold of 9 they
        // lie at 17, 20, 23, 26 and 29. Count and spacing do not follow the height, so a sheet
        // needs more than fold + 16 of it.
        const double y = r.top() + fold + 4 + i * 3.0;
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
    }
}

// The tail hangs 7 pixels below r, and the caller must leave room for it: a bubble whose bottom is
// at 38 ends at 45.
void DrawBubble(QPainter& p, const QRectF& r, const QColor& fill, bool bTailLeft) {
    QPainterPath bubble;
    bubble.addRoundedRect(r, 6, 6);
    const double x = bTailLeft ? r.left() + r.width() * 0.25 : r.right() - r.width() * 0.25;
    // The base of the tail lies one pixel inside the bubble so that the two shapes overlap.
    QPolygonF tail({QPointF(x - 4, r.bottom() - 1), QPointF(x + 4, r.bottom() - 1),
                    QPointF(bTailLeft ? x - 6 : x + 6, r.bottom() + 7)});
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(fill);
    // The union gives one outline around both shapes; drawn separately, a line would cut the tail
    // off from the bubble.
    p.drawPath(bubble.united(tailPath));
}

void DrawLogo(QPainter& p, const QSize& size) {
    // The logo gets an opaque background, while the other pictures stay transparent around their
    // shapes.
    p.fillRect(QRect(QPoint(0, 0), size), kPaper);
    // A quill over a staff line with a note, then the name.
    p.setPen(Stroke(kInk, 1.2));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(8, 30 + i * 6), QPointF(60, 30 + i * 6));
    DrawNote(p, QPointF(26, 48), 7, kInk);
    QPainterPath quill(QPointF(40, 70));
    // One curve goes up to the tip at (74, 8) and the second comes back to the start, which closes
    // the feather for filling.
    quill.cubicTo(QPointF(48, 40), QPointF(60, 18), QPointF(74, 8));
    quill.cubicTo(QPointF(66, 26), QPointF(56, 48), QPointF(40, 70));
    p.setPen(Stroke(kAccent, 1.5));
    p.setBrush(QColor(0xcc, 0xdd, 0xff));
    p.drawPath(quill);
    // The name as large as fits beside the quill.
    const QString name = QStringLiteral("Quillora");
    // The text starts at 64 and leaves 4 pixels free on the right: a logo 200 wide gives it 132.
    const QRectF room(64, 0, size.width() - 68, size.height());
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    int nPixels = 34;
    // Goes down from 34 one pixel at a time until the bold name fits the width. The last size
    // tried is 11; if that is still too wide, the name is drawn at 11 all the same.
    for (; nPixels > 10; --nPixels) {
        font.setPixelSize(nPixels);
        if (QFontMetricsF(font).horizontalAdvance(name) <= room.width())
            break;
    }
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(room, Qt::AlignVCenter | Qt::AlignLeft, name);
}

void DrawTile(QPainter& p, const QString& initial) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kPaper);
    // The text box is the whole picture, whose centre (24, 24) is also that of the tile. An empty
    // initial leaves a plain tile.
    p.drawText(QRectF(0, 0, 48, 48), Qt::AlignCenter, initial);
}

} // namespace

QImage DrawPagePicture(const QString& name) {
    // Drops the folder and the last suffix only: "Forum.gif" gives "Forum", but "Forum.old.gif"
    // gives "Forum.old", which matches no branch and ends as a tile with "F".
    const QString base = QFileInfo(name).completeBaseName();
    // Unlike the names below, the logo is found anywhere in the base name, and it is tested first.
    const bool bLogo = base.contains(QLatin1String("Logo"));
    QImage image(bLogo ? QSize(200, 96) : QSize(48, 48), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before the first shape.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (bLogo) {
        DrawLogo(p, image.size());
        return image;
    }
    if (base == QLatin1String("Return")) {
        // A curved arrow back to the left.
        QPainterPath path(QPointF(38, 38));
        path.cubicTo(QPointF(42, 22), QPointF(32, 14), QPointF(14, 16));
        p.setPen(Stroke(kInk, 5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // The head's tip is at (4, 16) and its back at x = 17, so it covers the end of the shaft
        // at (14, 16).
        p.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(17, 6), QPointF(17, 26)}));
    } else if (base == QLatin1String("UsersGuide")) {
        // An open book.
        p.setPen(Stroke(kInk, 1.5));
        p.setBrush(kPaper);
        // Both pages share the edge from (24, 12) to (24, 42), which becomes the spine.
        p.drawPolygon(QPolygonF({QPointF(24, 12), QPointF(6, 8), QPointF(6, 38), QPointF(24, 42)}));
        p.drawPolygon(QPolygonF({QPointF(24, 12), QPointF(42, 8), QPointF(42, 38), QPointF(24, 42)}));
        p.setPen(Stroke(QColor(0x99, 0x99, 0xbb), 1));
        for (int i = 0; i < 4; ++i) {
            // The text lines sink 2 pixels towards the spine, following the slant of the pages.
            p.drawLine(QPointF(10, 16 + i * 5), QPointF(21, 18 + i * 5));
            p.drawLine(QPointF(27, 18 + i * 5), QPointF(38, 16 + i * 5));
        }
    } else if (base == QLatin1String("Help")) {
        p.setPen(Stroke(kInk, 1.5));
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(4, 4, 40, 40));
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(30);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kPaper);
        p.drawText(QRectF(4, 4, 40, 40), Qt::AlignCenter, QStringLiteral("?"));
    } else if (base == QLatin1String("Forum")) {
        DrawBubble(p, QRectF(3, 5, 30, 20), QColor(0xcc, 0xdd, 0xff), true);
        // The second bubble is painted over the lower right corner of the first and so appears in
        // front.
        DrawBubble(p, QRectF(15, 20, 30, 18), QColor(0xff, 0xe4, 0xb0), false);
    } else if (base == QLatin1String("KnowledgeBase")) {
        // Three books on a shelf.
        const QColor spines[] = {kAccent, kWarm, kGreen};
        for (int i = 0; i < 3; ++i) {
            p.setPen(Stroke(kInk, 1.2));
            p.setBrush(spines[i]);
            // The middle book is 4 pixels shorter: it starts at 14 and is 26 high, its neighbours
            // start at 10 and are 30 high. All three end at 40, where the shelf begins.
            p.drawRect(QRectF(8 + i * 11, 10 + (i % 2) * 4, 9, 30 - (i % 2) * 4));
        }
        p.setPen(Stroke(kInk, 2));
        p.drawLine(QPointF(4, 41), QPointF(44, 41));
    } else if (base == QLatin1String("SupportViaEmail")) {
        p.setPen(Stroke(kInk, 1.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 12, 40, 26));
        p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(24, 28), QPointF(44, 12)}));
    } else if (base == QLatin1String("InternetMusic")) {
        DrawGlobe(p, QRectF(3, 3, 34, 34));
        // Drawn after the globe so that the note lies over its lower right edge.
        DrawNote(p, QPointF(34, 40), 6, kInk);
    } else if (base == QLatin1String("WebSite")) {
        DrawGlobe(p, QRectF(5, 5, 38, 38));
    } else if (base == QLatin1String("CheckForLatestUpdate")) {
        // Two arrows chasing each other round.
        p.setPen(Stroke(kGreen, 4.5));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arcs run from 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30.
        p.drawArc(QRectF(9, 9, 30, 30), 30 * 16, 150 * 16);
        p.drawArc(QRectF(9, 9, 30, 30), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        // The heads sit where the arcs start, near (37, 16.5) and (11, 31.5).
        p.drawPolygon(QPolygonF({QPointF(37, 4), QPointF(44, 18), QPointF(29, 17)}));
        p.drawPolygon(QPolygonF({QPointF(11, 44), QPointF(4, 30), QPointF(19, 31)}));
    } else if (base == QLatin1String("FileNew")) {
        DrawPage(p, QRectF(9, 4, 30, 40));
        // The plus sign is centred at (36, 37) on the lower right corner of the sheet.
        p.setPen(Stroke(kWarm, 3));
        p.drawLine(QPointF(36, 30), QPointF(36, 44));
        p.drawLine(QPointF(29, 37), QPointF(43, 37));
    } else if (base == QLatin1String("FileOpen")) {
        // An open folder.
        p.setPen(Stroke(kInk, 1.5));
        p.setBrush(QColor(0xe8, 0xb8, 0x50));
        // The closing edge of the folder's back, from (38, 20) to (4, 40), is hidden by the front,
        // which must therefore be painted second.
        p.drawPolygon(QPolygonF({QPointF(4, 40), QPointF(4, 10), QPointF(16, 10), QPointF(20, 14),
                                 QPointF(38, 14), QPointF(38, 20)}));
        p.setBrush(QColor(0xf6, 0xd2, 0x7a));
        p.drawPolygon(QPolygonF({QPointF(4, 40), QPointF(12, 20), QPointF(45, 20), QPointF(37, 40)}));
    } else if (base == QLatin1String("Checked") || base == QLatin1String("CheckMark")) {
        p.setPen(Stroke(kInk, 1.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(8, 8, 32, 32));
        p.setPen(Stroke(kGreen, 5));
        p.drawPolyline(QPolygonF({QPointF(14, 24), QPointF(21, 32), QPointF(35, 14)}));
    } else if (base == QLatin1String("Unchecked") || base == QLatin1String("NoCheckMark")) {
        p.setPen(Stroke(kInk, 1.5));
        p.setBrush(kPaper);
        // The same box as in the checked picture, so exchanging one for the other moves nothing on
        // the page.
        p.drawRect(QRectF(8, 8, 32, 32));
    } else {
        // A base name that is empty, as in ".gif", gives an empty initial.
        DrawTile(p, base.left(1));
    }
    return image;
}
