/*
 * Draws the toolbar's pictures in code with QPainter, so no image files are loaded.
 * MakeToolBarPicture picks a drawing by control id and hands the palette id on to
 * MakePaletteButtonPicture; the beat-unit picture and the tool face have functions of their own.
 * Each picture starts as a transparent pixmap from Blank, and the shape helpers paint on the
 * caller's painter. Nothing is kept between calls, but pen and brush carry over from one drawing
 * step to the next within a picture, so the order of the steps matters.
 */
#include "app/shell/frames/MainToolBarPictures.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

namespace {

// Side of the square button pictures in pixels; the coordinates below are fixed numbers laid out
// for 22 and do not scale with it.
constexpr int kSize = 22;

QPixmap Blank(int nWidth = kSize, int nHeight = kSize) {
    QPixmap pixmap(nWidth, nHeight);
    // A pixmap made with a size has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// x, y, w and h give the box around the triangle, whose tip lies halfway down the right or left
// side. Outline and fill are the caller's current pen and brush.
void Triangle(QPainter& p, double x, double y, double w, double h, bool bRight) {
    QPolygonF poly;
    if (bRight)
        poly << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
    else
        poly << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
    p.drawPolygon(poly);
}

// A note head with a stem; bFilled for quarter and shorter, nFlags flags, bDot a dot.
void Note(QPainter& p, double x, double y, bool bFilled, int nFlags, bool bDot) {
    // The tilt must reach the head alone, so it is undone before the stem is drawn. The pen and
    // brush set after the restore stay with the caller.
    p.save();
    p.translate(x, y);
    p.rotate(-20);
    QPen pen(Qt::black, 1.4);
    p.setPen(pen);
    p.setBrush(bFilled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    p.drawEllipse(QRectF(-4, -2.6, 8, 5.2));
    p.restore();
    p.setPen(QPen(Qt::black, 1.3));
    const double stemX = x + 3.6;
    p.drawLine(QPointF(stemX, y - 1), QPointF(stemX, y - 15));
    // Each flag hangs 4 pixels below the one before: with y = 16 the first starts at the stem's
    // top, 1, and the second at 5.
    for (int i = 0; i < nFlags; ++i) {
        QPainterPath flag;
        flag.moveTo(stemX, y - 15 + i * 4);
        flag.cubicTo(stemX + 1, y - 11 + i * 4, stemX + 6, y - 10 + i * 4, stemX + 4, y - 5 + i * 4);
        // With a brush set, the open curve would be filled as if it were closed.
        p.setBrush(Qt::NoBrush);
        p.drawPath(flag);
    }
    if (bDot) {
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(x + 7.5, y), 1.3, 1.3);
    }
}

void Magnifier(QPainter& p, bool bIn) {
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QRectF(3, 3, 12, 12));
    p.drawLine(QPointF(13.5, 13.5), QPointF(19.5, 19.5));
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    p.drawLine(QPointF(6, 9), QPointF(12, 9));
    if (bIn)
        p.drawLine(QPointF(9, 6), QPointF(9, 12));
}

} // namespace

// The case numbers repeat the control ids of CMainToolBar's enum, so an id must be changed in both
// places. An id without a picture gives a null icon.
QIcon MakeToolBarPicture(UINT nID) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dark(40, 40, 40);
    // Filled shapes get no outline; the cases that draw lines set a pen themselves.
    p.setPen(Qt::NoPen);
    switch (nID) {
    case 2001: // rewind
        p.setBrush(dark);
        p.drawRect(QRectF(3, 5, 2, 12));
        Triangle(p, 5, 5, 7, 12, false);
        Triangle(p, 12, 5, 7, 12, false);
        break;
    case 1001: // play
        p.setBrush(QColor(20, 150, 40));
        Triangle(p, 6, 4, 12, 14, true);
        break;
    case 1784: // stop
        p.setBrush(dark);
        p.drawRect(QRectF(5, 5, 12, 12));
        break;
    case 2002: // fast forward
        p.setBrush(dark);
        Triangle(p, 3, 5, 7, 12, true);
        Triangle(p, 10, 5, 7, 12, true);
        p.drawRect(QRectF(17, 5, 2, 12));
        break;
    case 1008: // record
        p.setBrush(QColor(210, 30, 30));
        p.drawEllipse(QRectF(5, 5, 12, 12));
        break;
    case 1007: { // one or two hands
        p.setBrush(QColor(210, 30, 30));
        p.drawEllipse(QRectF(2, 7, 8, 8));
        p.drawEllipse(QRectF(12, 7, 8, 8));
        break;
    }
    case 1003: { // metronome
        QPolygonF body;
        body << QPointF(7, 3) << QPointF(15, 3) << QPointF(19, 19) << QPointF(3, 19);
        p.setBrush(QColor(170, 110, 50));
        p.drawPolygon(body);
        p.setPen(QPen(QColor(250, 240, 200), 1.6));
        p.drawLine(QPointF(11, 17), QPointF(16, 5));
        break;
    }
    case 1002:
        Magnifier(p, true);
        break;
    case 1005:
        Magnifier(p, false);
        break;
    case 1824: // piano roll: bars on a grid
        p.setPen(QPen(QColor(160, 160, 160), 1));
        // Four grid lines, at y = 4, 8, 12 and 16.
        for (int y = 4; y <= 18; y += 4)
            p.drawLine(2, y, 20, y);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 200));
        p.drawRect(QRectF(3, 5, 7, 2.5));
        p.drawRect(QRectF(9, 13, 9, 2.5));
        p.drawRect(QRectF(6, 9, 6, 2.5));
        break;
    case 1485: // note velocities: stems of several heights
        p.setBrush(QColor(200, 90, 20));
        // All four stems end at y = 19, so a new top needs a matching height (10 + 9, 5 + 14).
        p.drawRect(QRectF(3, 10, 3, 9));
        p.drawRect(QRectF(8, 5, 3, 14));
        p.drawRect(QRectF(13, 12, 3, 7));
        p.drawRect(QRectF(18, 7, 2, 12));
        break;
    case 1015: { // graph
        p.setPen(QPen(dark, 1));
        p.drawLine(3, 19, 19, 19);
        p.drawLine(3, 3, 3, 19);
        p.setPen(QPen(QColor(30, 120, 200), 1.8));
        QPolygonF line;
        line << QPointF(4, 16) << QPointF(8, 9) << QPointF(12, 13) << QPointF(16, 5)
             << QPointF(19, 8);
        p.drawPolyline(line);
        break;
    }
    case 1778: { // select: an arrow
        QPolygonF arrow;
        arrow << QPointF(5, 3) << QPointF(5, 18) << QPointF(9, 14) << QPointF(12, 20)
              << QPointF(14, 19) << QPointF(11, 13) << QPointF(16, 13);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
        break;
    }
    case 1777: // add: a note with a plus
        Note(p, 8, 16, true, 0, false);
        p.setPen(QPen(QColor(20, 150, 40), 2));
        p.drawLine(QPointF(14, 7), QPointF(20, 7));
        p.drawLine(QPointF(17, 4), QPointF(17, 10));
        break;
    case 1014: // step time: a note with a record dot
        Note(p, 8, 16, true, 1, false);
        // Note leaves a black pen behind, which would outline the red dot.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 30, 30));
        p.drawEllipse(QRectF(14, 13, 6, 6));
        break;
    case 1006:
        p.end();
        return MakePaletteButtonPicture(FALSE);
    default:
        p.end();
        return QIcon();
    }
    p.end();
    return QIcon(pixmap);
}

QPixmap MakeBeatUnitPicture(int nUnitTicks) {
    QPixmap pixmap = Blank(20, 26);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // 720 is 480 and half again, hence the dot. Any unit not listed, 240 or 1920 alike, shows the
    // note with one flag.
    switch (nUnitTicks) {
    case 480:
        Note(p, 6, 20, true, 0, false);
        break;
    case 720:
        Note(p, 6, 20, true, 0, true);
        break;
    case 960:
        Note(p, 6, 20, false, 0, false);
        break;
    default:
        Note(p, 6, 20, true, 1, false);
        break;
    }
    return pixmap;
}

QIcon MakePaletteButtonPicture(BOOL bPaletteVisible) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(bPaletteVisible ? QColor(255, 230, 140) : QColor(225, 225, 225));
    // Squares of 5 at a pitch of 6.5 start at 2, 8.5 and 15 and end at 20, inside the 22 pixels.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(2 + col * 6.5, 2 + row * 6.5, 5, 5));
    return QIcon(pixmap);
}

QIcon MakeToolCommandPicture(const std::string& label, bool bPushed) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QPen(bPushed ? QColor(90, 90, 90) : QColor(150, 150, 150), 1));
    p.setBrush(bPushed ? QColor(205, 205, 205) : QColor(235, 235, 235));
    // The half-pixel inset keeps the one-pixel outline within the pixmap, from 0.5 to 21.5.
    p.drawRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::black);
    // The cut comes after the conversion from UTF-8, so it counts QString's characters and not
    // bytes. A shorter label is drawn whole, and an empty one leaves the bare face.
    p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, QString::fromStdString(label).left(3));
    return QIcon(pixmap);
}
