/*
 * Gives palette buttons their faces: an icon drawn from music font glyphs and simple shapes, or a
 * short word. DrawFace is a large switch that composes a command's picture in a CFace, in font
 * units and without regard to the button's size. MakeButtonFaceIcon then measures the finished
 * path, scales and centres it, and fills it in one colour, while HasDrawnButtonFace runs the same
 * drawing just to learn whether there is a picture. GetButtonFaceText works apart from the drawing
 * and falls back from the word table to the button's prompt. The font is the one state kept
 * between calls.
 */
#include "app/tools/ButtonFaces.h"

#include "app/tools/PaletteButtons.h"
#include "app/tools/ToolTables.h"
#include "platform/core/Paths.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Character codes of the music font used here (the font's own layout: 64 units per staff
// space at its design size, here in font units of 1000 per em, 550 to a staff space).
enum FaceGlyph : int {
    kDot = 46,
    kRepeatDots = 47,
    // The ten digits are expected in a row from here, so a digit d is reached as kTimeDigit0 + d;
    // the 4 of a time signature is 52.
    kTimeDigit0 = 48,
    kWholeHead = 69,
    kHalfHead = 70,
    kFilledHead = 71,
    kFlagUp = 72,
    kSharp = 76,
    kDoubleSharp = 77,
    kNatural = 78,
    kFlat = 79,
    kDoubleFlat = 80,
    // The rests follow one another from the longest to the shortest, 88 for the whole rest to 94
    // for the sixty-fourth, and are reached by adding an index to this code.
    kWholeRest = 88,
    kTrebleClef = 97,
    kBassClef = 98,
    kCClef = 99,
    kTreble8va = 100,
    kTreble8vb = 101,
    // The dynamics' letters sit at the ASCII codes of the same small letters: f is 102, m 109, p
    // 112, s 115 and z 122.
    kDynF = 102,
    kInstrument = 103,
    kDynM = 109,
    kDynP = 112,
    kPedalDown = 113,
    kDynS = 115,
    kDynZ = 122,
    kThinBar = 123,
    kThickBar = 125,
    kStaccato = 163,
    kTenuto = 164,
    kFermata = 165,
    kMarcato = 167,
    kMarcatoDown = 168,
    kAccent = 169,
    kHarmonic = 172,
    kSnapPizzicato = 174,
    kDownBow = 175,
    kUpBow = 176,
    kLongFermata = 177,
    kTrill = 179,
    kTurn = 180,
    kMordent = 181,
    kPrall = 182,
};

// Distances that should follow the staff are written as multiples of this; plain numbers elsewhere
// are font units too, so 275 is half a space.
constexpr double kSpace = 550.0; // a staff space in font units
// Notes place the stem's right edge on the head's right edge, so subtracting this from a full-size
// note's right side gives the stem's left edge.
constexpr double kStem = 60.0;   // the stem thickness

// Loaded on the first call and kept for later ones. The size of 1000 pixels makes an outline's
// coordinates equal to the font units used here, and hinting is declined so that the outlines are
// not bent to a pixel grid.
const QRawFont& MusicFont() {
    static const QRawFont font(
        QString::fromStdString(GetResourceFolder() + "/Sonorix.ttf"), 1000,
        QFont::PreferNoHinting);
    return font;
}

// A face being drawn: one path of filled outlines, in font units, y down.
class CFace {
public:
    // The glyph's outline with its origin (baseline, left of its cell) at (0, 0).
    static QPainterPath GlyphPath(int nCode, double scale = 1.0) {
        // Without a usable font the path is empty. A face made of glyphs alone then stays empty
        // and counts as not drawn, while faces with lines or rectangles still have something to
        // show.
        const QRawFont& font = MusicFont();
        if (!font.isValid())
            return {};
        // The codes are looked up in the private use area from U+F000, where symbol fonts keep
        // their characters: the filled head, 71, becomes U+F047.
        const QList<quint32> glyphs =
            font.glyphIndexesForString(QString(QChar(static_cast<char16_t>(0xF000 + nCode))));
        // Glyph index 0 is the font's missing-character glyph; without this test its box would be
        // drawn in place of the sign.
        if (glyphs.isEmpty() || glyphs.front() == 0)
            return {};
        QTransform transform;
        transform.scale(scale, scale);
        return transform.map(font.pathForGlyph(glyphs.front()));
    }
    // Adds the path moved by (dx, dy); answers where it went.
    QRectF Add(const QPainterPath& path, double dx, double dy) {
        // The returned box is in the face's coordinates and covers the ink, not the advance width.
        // Callers place dots, beams and brackets by it.
        const QPainterPath moved = path.translated(dx, dy);
        m_path.addPath(moved);
        return moved.boundingRect();
    }
    // The glyph with its origin at (x, y).
    QRectF Glyph(int nCode, double x = 0, double y = 0, double scale = 1.0) {
        return Add(GlyphPath(nCode, scale), x, y);
    }
    // Glyphs side by side from x (the dynamics' letters).
    void Glyphs(std::initializer_list<int> codes, double x = 0, double y = 0) {
        // Spacing goes by the ink: if one letter ends at x = 500, the next has its origin at 530.
        for (int nCode : codes) {
            const QRectF box = Glyph(nCode, x, y);
            x = box.right() + 30;
        }
    }
    // The corners may come in any order. Note gives the lower end of a stem first, which without
    // normalizing would be a rectangle of negative height.
    void Rect(double x0, double y0, double x1, double y1) {
        m_path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
    }
    // The whole face is filled at the end and never stroked, so a line has to be turned into the
    // outline of its stroke here. Flat caps end it exactly at its end points, and dash lengths
    // grow with the width, since they are counted in multiples of it.
    void Stroke(const QPainterPath& line, double width, Qt::PenStyle style = Qt::SolidLine) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setDashPattern(style);
        m_path.addPath(stroker.createStroke(line));
    }
    void Line(double x0, double y0, double x1, double y1, double width = 150,
              Qt::PenStyle style = Qt::SolidLine) {
        QPainterPath line(QPointF(x0, y0));
        line.lineTo(x1, y1);
        Stroke(line, width, style);
    }
    // An arc from (x0, y) to (x1, y) bowing by the height (negative: upward).
    void Arc(double x0, double x1, double y, double height, double width = 150) {
        // Both control points lie at the full height, so the curve itself reaches three quarters
        // of it: a height of -700 from y = 0 peaks at -525. Add half the width for the ink's edge.
        QPainterPath arc(QPointF(x0, y));
        arc.cubicTo(x0 + (x1 - x0) / 4, y + height, x1 - (x1 - x0) / 4, y + height, x1, y);
        Stroke(arc, width);
    }
    // A wavy line from x0 to x1 at y.
    void Wave(double x0, double x1, double y, double amplitude = 140) {
        // Each turn of the loop adds one period of 360 units, first above y and then below it.
        // Periods are not cut, so a length that is no multiple of 360 runs past x1; 0 to 1440
        // gives four.
        QPainterPath wave(QPointF(x0, y));
        const double period = 360;
        for (double x = x0; x < x1; x += period) {
            wave.cubicTo(x + period / 3, y - amplitude, x + 2 * period / 3, y + amplitude,
                         x + period, y);
        }
        Stroke(wave, 140);
    }
    // Five staff lines from x0 to x1, the top one at y.
    void Staff(double x0, double x1, double y) {
        // Each line is 90 units thick and centred on its position. With y at -2 spaces the lines
        // fall at -1100, -550, 0, 550 and 1100, which puts the middle line at 0.
        for (int i = 0; i < 5; ++i)
            Rect(x0, y + i * kSpace - 45, x1, y + i * kSpace + 45);
    }
    // A note at x with the head's centre at y: the head, an up stem, nFlags flags and a
    // beam-less tail; nFlags -1: no stem (a whole note).
    QRectF Note(double x, double y, int nHead, int nFlags, double scale = 1.0) {
        // The glyph's origin goes half a space below y, which brings the middle of the head to y;
        // the shift has to shrink with the scale.
        const QRectF head = Glyph(nHead, x, y + kSpace / 2 * scale, scale);
        if (nFlags < 0)
            return head;
        const double right = head.right();
        // The stem is 3.2 spaces long and grows by half a space for each flag beyond the second,
        // to make room for them: with four flags it is 4.2 spaces, or 2310 units at full scale.
        const double stemTop = head.center().y() - (3.2 + 0.5 * std::max(0, nFlags - 2)) *
                                                       kSpace * scale;
        Rect(right - kStem * scale, head.center().y(), right, stemTop);
        const QPainterPath flag = GlyphPath(kFlagUp, scale);
        const QRectF flagBox = flag.boundingRect();
        // Flags are stacked downward from the stem's top, 0.55 space apart. Taking away the flag
        // box's left and top lines up its ink with the stem's left edge and top, wherever the font
        // puts the glyph's origin.
        for (int i = 0; i < nFlags; ++i) {
            Add(flag, right - kStem * scale - flagBox.left(),
                stemTop + i * 0.55 * kSpace * scale - flagBox.top());
        }
        // The box joins the head and the stem's top, so top() is where a beam belongs and right()
        // is the stem's right edge. Flags are left out of it, even where they reach further right.
        return head.united(QRectF(right - kStem * scale, stemTop, kStem * scale, 1));
    }
    // A note of a value in ticks (1920 whole ... 30 sixty-fourth).
    QRectF NoteValue(double x, int nTicks) {
        // The half note passes 0 flags to get a bare stem, the whole note -1 to get none. Any
        // value not listed is drawn like the sixty-fourth, with four flags.
        switch (nTicks) {
        case 1920:
            return Note(x, 0, kWholeHead, -1);
        case 960:
            return Note(x, 0, kHalfHead, 0);
        case 480:
            return Note(x, 0, kFilledHead, 0);
        case 240:
            return Note(x, 0, kFilledHead, 1);
        case 120:
            return Note(x, 0, kFilledHead, 2);
        case 60:
            return Note(x, 0, kFilledHead, 3);
        default:
            return Note(x, 0, kFilledHead, 4);
        }
    }
    // The position is the left end of the text's baseline, not its top corner. The letters become
    // outlines in the same path, so they scale with the rest of the face.
    void Text(const QString& text, double x, double y, double size, bool bItalic = true) {
        QFont font(QStringLiteral("serif"));
        font.setPixelSize(static_cast<int>(size));
        font.setItalic(bItalic);
        font.setBold(true);
        m_path.addText(x, y, font, text);
    }
    void Polygon(std::initializer_list<QPointF> points) {
        QPainterPath polygon;
        polygon.addPolygon(QPolygonF(QList<QPointF>(points)));
        polygon.closeSubpath();
        m_path.addPath(polygon);
    }
    const QPainterPath& Path() const { return m_path; }
    bool IsEmpty() const { return m_path.isEmpty(); }

private:
    QPainterPath m_path;
};

// The drawn faces; false for a word face.
bool DrawFace(UINT nCommand, CFace& f) {
    // Note commands are settled first, then rests, then the switch. What is drawn needs no
    // particular position or size, since the icon is fitted to the path's bounding box; just the
    // proportions within a face matter.
    const double S = kSpace;
    // Note values of the note and grace-note tools.
    if (nCommand >= 10000 && nCommand <= 19999) {
        // The command is 10000 plus the value in ticks: 10480 gives 480, a quarter note.
        // Everything in the range counts as drawn, because NoteValue has a default.
        f.NoteValue(0, static_cast<int>(nCommand) - 10000);
        return true;
    }
    // Rest values: 38920 whole, 37960 half ... 37030 sixty-fourth.
    static const std::pair<UINT, int> kRests[] = {{38920, 0}, {37960, 1}, {37480, 2},
                                                  {37240, 3}, {37120, 4}, {37060, 5},
                                                  {37030, 6}};
    // Each rest command is 37000 plus its ticks, as in 37480 for the quarter, but only these seven
    // are accepted; other numbers near them go on to the switch.
    for (const auto& [nRest, nIndex] : kRests) {
        if (nCommand == nRest) {
            // The index doubles as the offset from the whole rest's code: 37240 has index 3 and
            // takes glyph 91.
            const QRectF rest = f.Glyph(kWholeRest + nIndex);
            // The whole rest hangs from its staff line, the half rest sits on it.
            if (nIndex == 0)
                f.Rect(rest.left() - 200, rest.top() - 45, rest.right() + 200, rest.top() + 45);
            else if (nIndex == 1)
                f.Rect(rest.left() - 200, rest.bottom() - 45, rest.right() + 200,
                       rest.bottom() + 45);
            return true;
        }
    }
    // A group button shares the case of one of its members or has a simpler picture of its own. A
    // new command needs a case here to get a drawn face; without one the default reports a word
    // face.
    switch (nCommand) {
    // Groups of the main palette and the notes palette.
    case 42210:
    case ID_ADD_NOTES:
        f.NoteValue(0, 480);
        return true;
    case 42213:
        f.Glyph(kTrebleClef);
        return true;
    case 42215:
    case 42232:
        f.Glyphs({kDynM, kDynF});
        return true;
    case 42271:
        f.Wave(0, 4 * 360, 0);
        return true;
    case ID_GRAPH_TOOL:
    case 35192: {
        QPainterPath curve(QPointF(0, 0));
        // y grows downward, so the negative values rise. The thin line at 400 is the ground under
        // the shape, and the straight and the constant variants below use the same one.
        curve.cubicTo(400, -1400, 900, 900, 1500, -700);
        f.Stroke(curve, 180);
        f.Line(0, 400, 1500, 400, 50);
        return true;
    }
    case 35190:
        f.Line(0, 300, 1500, -900, 180);
        f.Line(0, 400, 1500, 400, 50);
        return true;
    case 35191:
        f.Line(0, -400, 1500, -400, 180);
        f.Line(0, 400, 1500, 400, 50);
        return true;
    case 42245:
    case 34747:
        f.Note(0, 0, kFilledHead, -1);
        f.Note(1300, 0, kFilledHead, -1);
        // The tie starts and ends 400 units under the heads' centres and has a positive height, so
        // it bows downward, away from the heads.
        f.Arc(150, 1450, 400, 350);
        return true;
    case 42246: {
        const QRectF a = f.Note(0, 0, kFilledHead, 0);
        const QRectF b = f.Note(1000, 0, kFilledHead, 0);
        // The beam runs from the left edge of the first stem to the right edge of the second and
        // is half a space, 275 units, thick. Both notes have the same stem length, so one top
        // serves for both.
        f.Rect(a.right() - kStem, a.top(), b.right(), a.top() + 0.5 * S);
        (void)b;
        return true;
    }
    case 42242: {
        const QRectF note = f.Note(0, 0, kFilledHead, 1, 0.7);
        // The slash rises to the right across stem and flag, from the head's left side to 300
        // units past the stem. It is placed by the note's box, so it follows the 0.7 scale.
        f.Line(note.left(), note.center().y() - 0.6 * S, note.right() + 300,
               note.top() + 0.3 * S, 130);
        return true;
    }
    case 42241:
    case 42902:
        f.Glyph(kTrill);
        return true;
    case 42247:
    case 9103:
        f.Glyph(kAccent);
        return true;
    case 42248:
        f.Glyph(kWholeRest + 2);
        return true;
    case 42297:
    case 42728:
        f.Text(QStringLiteral("8va"), 0, 0, 900);
        return true;
    case 42729:
        f.Text(QStringLiteral("8vb"), 0, 0, 900);
        return true;
    case 42730:
        f.Text(QStringLiteral("15ma"), 0, 0, 900);
        return true;
    case 42225:
    case 9000:
        // The staff's middle line is at 0 in all four staff clefs. The origin of the treble clef
        // goes one space below it, to the second line from the bottom, that of the bass clef one
        // space above.
        f.Staff(0, 1500, -2 * S);
        f.Glyph(kTrebleClef, 150, S);
        return true;
    case 9001:
        f.Staff(0, 1500, -2 * S);
        f.Glyph(kBassClef, 150, -S);
        return true;
    case 9002:
        f.Staff(0, 1500, -2 * S);
        f.Glyph(kCClef, 150, 0);
        return true;
    case 9003:
        // The tenor clef uses the same glyph as the alto clef one line higher, at -550 instead of
        // 0.
        f.Staff(0, 1500, -2 * S);
        f.Glyph(kCClef, 150, -S);
        return true;
    case 9004:
        f.Glyph(kTreble8va);
        return true;
    case 9005:
        f.Glyph(kTreble8vb);
        return true;
    case 42226:
    case 42373:
        f.Glyph(kSharp, 0, 0);
        f.Glyph(kSharp, 450, -1.5 * S);
        return true;
    case 42227:
    case 42374:
        // The two digits sit one space above and one below 0, so their origins are two spaces
        // apart, as in a time signature on a five-line staff.
        f.Glyph(kTimeDigit0 + 4, 0, -S);
        f.Glyph(kTimeDigit0 + 4, 0, S);
        return true;
    // Barlines, drawn with the font's thin and thick bars and repeat dots.
    case 42228:
    case 35303:
        f.Glyph(kThinBar, 0, 0);
        f.Glyph(kThinBar, 300, 0);
        return true;
    case 35302:
        f.Glyph(kThinBar, 0, 0);
        // Two specks of one unit, far too small to see on a button, stretch the face's box at
        // least from -300 to 401 across. The icon is centred by that box and not by the thin bar's
        // own ink.
        f.Rect(-300, -4 * S, -299, -4 * S + 1);
        f.Rect(400, 0, 401, 1);
        return true;
    case 35305:
        f.Glyph(kThinBar, 0, 0);
        f.Glyph(kThickBar, 250, 0);
        return true;
    case 35304:
        f.Glyph(kThickBar, 0, 0);
        f.Glyph(kThinBar, 450, 0);
        return true;
    case 35306:
        f.Glyph(kThinBar, 0, 0);
        f.Glyph(kThickBar, 250, 0);
        f.Glyph(kThinBar, 700, 0);
        return true;
    case 35307:
        // These bars are stroked upward from 0 over four spaces, 2200 units, the height of a
        // staff. The dash pattern comes from the pen style, which a font glyph could not give.
        f.Line(0, 0, 0, -4 * S, 170, Qt::DotLine);
        return true;
    case 35308:
        f.Line(0, 0, 0, -4 * S, 170, Qt::DashLine);
        return true;
    // The dots stand on the side of the repeated music: to the right of the bars at a start, to
    // the left at an end. They are raised 1.5 spaces from the bars' origin.
    case 35320:
        f.Glyph(kThickBar, 0, 0);
        f.Glyph(kThinBar, 450, 0);
        f.Glyph(kRepeatDots, 700, -1.5 * S);
        return true;
    case 35324:
        f.Glyph(kRepeatDots, 0, -1.5 * S);
        f.Glyph(kThinBar, 400, 0);
        f.Glyph(kThickBar, 650, 0);
        return true;
    // Dots and tuplets.
    case 34728:
    case 34731: {
        // The first dot starts 150 units to the right of the stem and the second, for the double
        // dot, 350 units after it.
        const QRectF head = f.Note(0, 0, kFilledHead, 0);
        f.Glyph(kDot, head.right() + 150, 0);
        if (nCommand == 34731)
            f.Glyph(kDot, head.right() + 500, 0);
        return true;
    }
    case 42834: {
        const QRectF rest = f.Glyph(kWholeRest + 2);
        f.Glyph(kDot, rest.right() + 150, -1.5 * S);
        return true;
    }
    case 34733:
    case 34734: {
        // The digit starts at 400 and the bracket runs from 0 to 400 past the digit's right edge,
        // which leaves equal room on both sides even though the 3 and the 5 may differ in width.
        const QRectF digit = f.Glyph(kTimeDigit0 + (nCommand == 34733 ? 3 : 5), 400, 0);
        // Smaller y is higher: the bracket's bar lies 150 units above the digit and its two hooks
        // reach 400 units down from the bar.
        const double y = digit.top() - 150;
        f.Line(0, y + 400, 0, y, 130);
        f.Line(0, y, digit.right() + 400, y, 130);
        f.Line(digit.right() + 400, y, digit.right() + 400, y + 400, 130);
        return true;
    }
    // Accidentals.
    case 42358:
        f.Glyph(kSharp);
        return true;
    case 42356:
        f.Glyph(kFlat);
        return true;
    case 42357:
        f.Glyph(kNatural);
        return true;
    case 42355:
        f.Glyph(kDoubleFlat);
        return true;
    case 42359:
        f.Glyph(kDoubleSharp);
        return true;
    // Articulations.
    case 9100: {
        // A dot alone would be a speck: the dot stands over a note head.
        const QRectF head = f.Note(0, 0, kFilledHead, -1);
        f.Glyph(kStaccato, head.center().x() - 90, head.top() - 250);
        return true;
    }
    case 9101:
        f.Glyph(kMarcatoDown);
        return true;
    case 9102:
        f.Glyph(kTenuto);
        return true;
    case 9104:
        f.Glyph(kMarcato);
        return true;
    case 9105:
        f.Glyph(kHarmonic);
        return true;
    case 9106:
        f.Glyph(kSnapPizzicato);
        return true;
    case 9107:
        f.Glyph(kDownBow);
        return true;
    case 9108:
        f.Glyph(kUpBow);
        return true;
    case 9109:
    case 42259:
        f.Glyph(kFermata);
        return true;
    case 9110:
        f.Glyph(kLongFermata);
        return true;
    // Ornaments.
    case 42903: {
        // The wavy tail starts 80 units after the sign, at half its height, and is exactly three
        // periods long. Its amplitude of 110 is a little flatter than the default of 140.
        const QRectF trill = f.Glyph(kTrill);
        f.Wave(trill.right() + 80, trill.right() + 80 + 3 * 360, trill.center().y(), 110);
        return true;
    }
    case 42911:
        f.Glyph(kTurn);
        return true;
    case 42912: {
        const QRectF head = f.Note(0, 0, kFilledHead, -1);
        f.Glyph(kTurn, head.right() + 100, -1.2 * S);
        return true;
    }
    case 42904:
        f.Glyph(kPrall);
        return true;
    case 42905:
        f.Glyph(kMordent);
        return true;
    case 42913:
    case 42914: {
        // The wave climbs from 0 to -1440 in four steps of 360. The two commands share it and
        // differ in the arrowhead: on top with its tip at -1750, or at the bottom with its tip at
        // 310.
        QPainterPath wave(QPointF(0, 0));
        for (int i = 0; i < 4; ++i)
            wave.cubicTo(-150, -120 - 360 * i, 150, -240 - 360 * i, 0, -360 - 360 * i);
        f.Stroke(wave, 140);
        if (nCommand == 42913)
            f.Polygon({QPointF(-200, -1440), QPointF(200, -1440), QPointF(0, -1750)});
        else
            f.Polygon({QPointF(-200, 0), QPointF(200, 0), QPointF(0, 310)});
        return true;
    }
    case 42909: {
        const QRectF note = f.Note(0, 0, kFilledHead, 0);
        // Three slashes at 0.9, 1.4 and 1.9 spaces below the stem's top. Each spans 640 units from
        // 350 left to 290 right of the stem's right edge, so its middle falls on the centre of the
        // 60 unit stem.
        for (int i = 0; i < 3; ++i) {
            const double y = note.top() + (0.9 + 0.5 * i) * S;
            f.Line(note.right() - 350, y + 120, note.right() + 290, y - 120, 180);
        }
        return true;
    }
    case 42908: {
        const QRectF a = f.Note(0, 0, kFilledHead, 0);
        const QRectF b = f.Note(1200, 0, kFilledHead, 0);
        // Three bars between the stems, 0.3 space thick and set half a space apart, which leaves
        // gaps of 0.2 space or 110 units between them.
        for (int i = 0; i < 3; ++i) {
            const double y = a.top() + (0.9 + 0.5 * i) * S;
            f.Rect(a.right() - kStem, y, b.right(), y + 0.3 * S);
        }
        return true;
    }
    // Dynamics.
    case 42283:
    case 34759:
        // Dynamics are spelled from single letter glyphs. The buttons for a letter group share the
        // face of the single letter where such a mark exists, as here with p.
        f.Glyphs({kDynP});
        return true;
    case 34758:
        f.Glyphs({kDynP, kDynP});
        return true;
    case 34753:
        f.Glyphs({kDynP, kDynP, kDynP});
        return true;
    case 34752:
        f.Glyphs({kDynP, kDynP, kDynP, kDynP});
        return true;
    case 42284:
        f.Glyphs({kDynM});
        return true;
    case 34760:
        f.Glyphs({kDynM, kDynP});
        return true;
    case 34761:
        f.Glyphs({kDynM, kDynF});
        return true;
    case 42285:
    case 34762:
        f.Glyphs({kDynF});
        return true;
    case 34763:
        f.Glyphs({kDynF, kDynF});
        return true;
    case 34764:
        f.Glyphs({kDynF, kDynF, kDynF});
        return true;
    case 34766:
        f.Glyphs({kDynF, kDynF, kDynF, kDynF});
        return true;
    case 34771:
        f.Glyphs({kDynF, kDynZ});
        return true;
    case 34772:
        f.Glyphs({kDynF, kDynP});
        return true;
    case 42286:
        f.Glyphs({kDynS});
        return true;
    case 34768:
        f.Glyphs({kDynS, kDynP});
        return true;
    case 34769:
        f.Glyphs({kDynS, kDynF});
        return true;
    case 34770:
        f.Glyphs({kDynS, kDynF, kDynZ});
        return true;
    // Hairpins, slurs and pedal marks.
    case 42235:
    case 36035:
        // Both lines start at the same point and open to 700 units at the right; the next case
        // mirrors this by meeting at the right end.
        f.Line(0, 0, 1800, -350, 150);
        f.Line(0, 0, 1800, 350, 150);
        return true;
    case 36036:
        f.Line(0, -350, 1800, 0, 150);
        f.Line(0, 350, 1800, 0, 150);
        return true;
    case 42234:
    case 42975:
        f.Arc(0, 1800, 0, -700, 170);
        return true;
    case 42288:
    case 43040:
        f.Glyph(kPedalDown);
        return true;
    case 43039: {
        // One continuous line: down at the left, along the bottom, up 350 units and back in a
        // notch between 800 and 1200, and up again at the right.
        QPainterPath bracket(QPointF(0, -500));
        bracket.lineTo(0, 0);
        bracket.lineTo(800, 0);
        bracket.lineTo(1000, -350);
        bracket.lineTo(1200, 0);
        bracket.lineTo(2000, 0);
        bracket.lineTo(2000, -500);
        f.Stroke(bracket, 160);
        return true;
    }
    case 42298:
    case 42745:
        f.Glyph(kInstrument);
        return true;
    // Lines and shapes.
    case 43750:
        f.Line(0, 0, 1800, 0, 160);
        return true;
    case 43751:
        f.Line(0, 0, 1800, 0, 160, Qt::DotLine);
        return true;
    case 43752:
        f.Line(0, 0, 1800, 0, 160, Qt::DashLine);
        return true;
    case 43753:
        f.Wave(0, 5 * 360, 0);
        return true;
    // The answer false leaves the face untouched, and the button then has to show its word.
    default:
        return false;
    }
}

// The words of the buttons whose face is a word; a drawn face's word says what it shows.
const std::pair<UINT, const char*> kWords[] = {
    {42210, "Notes"},
    {42212, "Text"},
    {42213, "Staff"},
    {42215, "Expr"},
    {42271, "Lines"},
    {42237, "Graph"},
    {42211, "Layout"},
    {42243, "Notes"},
    {42855, "Seq"},
    {42856, "Cut"},
    {42882, "Ruler"},
    {42703, "Roll"},
    {42245, "Tie"},
    {42246, "Beam"},
    {42297, "8va"},
    {42247, "Accent"},
    {42248, "Rest"},
    {42242, "Grace"},
    {42241, "Ornament"},
    {42217, "Lyric"},
    {42218, "Text"},
    {42220, "Title"},
    {42239, "Chord"},
    {42258, "Rehearsal"},
    {42259, "Symbol"},
    {42224, "{ ["},
    {42225, "Clef"},
    {42226, "Key"},
    {42227, "Meter"},
    {42228, "Barline"},
    {42232, "Dynamic"},
    {42235, "Hairpin"},
    {42234, "Slur"},
    {42288, "Pedal"},
    {42298, "Instrum."},
    {34730, "no dot"},
    {34728, "dot"},
    {34731, "2 dots"},
    {34735, "no tuplet"},
    {34733, "triplet"},
    {34734, "quint."},
    {34736, "3 (2+1)"},
    {34704, "Single"},
    {34705, "Upper"},
    {34706, "Lower"},
    {34714, "Divide"},
    {34715, "Join"},
    {42885, "Spread"},
    {42886, "Closer"},
    {41012, "Louder"},
    {41013, "Softer"},
    {41016, "Cresc"},
    {41017, "Dim"},
    {41014, "Contrast +"},
    {41015, "Contrast -"},
    {41020, "Average"},
    {41026, "Save"},
    {42812, "Value"},
    {32880, "Attack \u2192"},
    {32881, "Attack \u2190"},
    {32882, "Longer"},
    {32883, "Shorter"},
    {32955, "Shift \u2192"},
    {32956, "Shift \u2190"},
    {32884, "Snap att."},
    {32887, "Snap rel."},
    {32907, "Snap both"},
    {43070, "Lock"},
    {42408, "Save adj."},
    {42406, "Apply adj."},
    {42290, "No roll"},
    {42294, "Written"},
    {42295, "As played"},
    {42292, "Both"},
    {42296, "Adjust"},
    {34747, "Tie"},
    {32867, "Delete"},
    {42826, "Collapse"},
    {35321, "Arc up"},
    {35322, "Arc down"},
    {35323, "Auto arc"},
    {35600, "Beam \u2192"},
    {35601, "\u2190 Beam"},
    {35602, "\u2190 Beam \u2192"},
    {35603, "-="},
    {35604, "=-"},
    {35605, "Flags"},
    {35606, "Default"},
    {38920, "whole rest"},
    {37960, "half rest"},
    {37480, "quarter rest"},
    {37240, "eighth rest"},
    {37120, "16th rest"},
    {37060, "32nd rest"},
    {37030, "64th rest"},
    {42834, "dot"},
    {38951, "no tuplet"},
    {38952, "triplet"},
    {38953, "quint."},
    {38925, "Hide"},
    {43901, "Reveal"},
    {35319, "Collapse"},
    {9100, "stacatto"},
    {9101, "light accent"},
    {9102, "tenuto"},
    {9103, "medium accent"},
    {9104, "strong accent"},
    {9105, "harmonic"},
    {9106, "snap pizzicato"},
    {9107, "down bow"},
    {9108, "up bow"},
    {9109, "fermata"},
    {9110, "square fermata"},
    {41004, "At head"},
    {41005, "At stem"},
    {42823, "Stacatto"},
    {42874, "Show"},
    {42862, "Sign only"},
    {42863, "Delete"},
    {42889, "Accidental"},
    {42902, "tr"},
    {42903, "tr~"},
    {42911, "turn"},
    {42912, "turn after"},
    {42904, "mordent up"},
    {42905, "mordent down"},
    {42913, "arpeggio up"},
    {42914, "arpeggio down"},
    {42909, "tremolo"},
    {42908, "tremolo 2"},
    {42917, "gr"},
    {42918, "gsr"},
    {42920, "gl"},
    {42921, "gsl"},
    {43002, "g/"},
    {43003, "gn/"},
    {43008, "gsa"},
    {43006, "gsu"},
    {43007, "gsd"},
    {35923, "Bold"},
    {35925, "Italic"},
    {35929, "Size +"},
    {35928, "Size -"},
    {42451, "Font"},
    {42799, "Mixed"},
    {35971, "Align top"},
    {35972, "Align bot."},
    {42305, "Dialog"},
    {32862, "Next"},
    {32936, "Previous"},
    {35373, "Verse \u2193"},
    {35374, "Verse \u2191"},
    {35376, "Start"},
    {35377, "End"},
    {42804, "\u2190"},
    {42803, "\u2192"},
    {43878, "\u2190 all"},
    {43877, "all \u2192"},
    {43879, "Hyphen"},
    {42797, "Choose"},
    {35362, "Show"},
    {35967, "Page #"},
    {42414, "Title"},
    {35969, "File"},
    {35968, "Part"},
    {35962, "First"},
    {43041, "All"},
    {35966, "Not first"},
    {35964, "Left"},
    {35965, "Right"},
    {35960, "Left"},
    {35970, "Center"},
    {35961, "Right"},
    {42745, "Show"},
    {43724, "Details"},
    {43804, "\u2192"},
    {43805, "\u2190"},
    {36002, "Brace"},
    {36003, "Bracket"},
    {43049, "Show"},
    {42836, "Concert"},
    {42837, "Written"},
    {42728, "8va"},
    {42729, "8vb"},
    {42730, "15ma"},
    {42731, "End \u2192"},
    {42732, "End \u2190"},
    {42733, "\u2190 Start"},
    {42734, "Start \u2192"},
    {43896, "Show"},
    {43884, "Record"},
    {43886, "Add"},
    {43887, "Delete"},
    {43898, "Adjust"},
    {43897, "Current"},
    {43888, "Meter"},
    {43889, "Next"},
    {43890, "Previous"},
    {43891, "\u2192 note"},
    {43892, "\u2190 note"},
    {43893, "Later"},
    {43894, "Earlier"},
    {42283, "p"},
    {42284, "m"},
    {42285, "f"},
    {42286, "s"},
    {34759, "p"},
    {34758, "pp"},
    {34753, "ppp"},
    {34752, "pppp"},
    {34760, "mp"},
    {34761, "mf"},
    {34762, "f"},
    {34763, "ff"},
    {34764, "fff"},
    {34766, "ffff"},
    {34771, "fz"},
    {34772, "fp"},
    {34768, "sp"},
    {34769, "sf"},
    {34770, "sfz"},
    {34774, "cresc."},
    {34777, "dim."},
    {34802, "chord \u2191"},
    {34803, "chord \u2193"},
    {34804, "staff \u2191"},
    {34805, "staff \u2193"},
    {34806, "Between"},
    {42975, "Drag"},
    {42976, "Pair"},
    {42977, "> slur"},
    {42740, "Fit above"},
    {42741, "Fit below"},
    {42980, "Up"},
    {42981, "Down"},
    {42982, "Left"},
    {42983, "Right"},
    {42985, "Bow out"},
    {42986, "Bow in"},
    {42736, "End \u2192"},
    {42737, "End \u2190"},
    {42738, "\u2190 Start"},
    {42739, "Start \u2192"},
    {36035, "cresc"},
    {36036, "decresc"},
    {42429, "Center"},
    {42434, "End \u2192"},
    {42437, "End \u2190"},
    {42436, "\u2190 Start"},
    {42438, "Start \u2192"},
    {43039, "Bracket"},
    {43040, "Ped"},
    {42441, "End \u2192"},
    {42442, "End \u2190"},
    {42443, "\u2190 Start"},
    {42444, "Start \u2192"},
    {43035, "Graph"},
    {43036, "Perform"},
    {43038, "To marks"},
    {43750, "solid"},
    {43751, "dotted"},
    {43752, "dashed"},
    {43753, "wave"},
    {43754, "port."},
    {43755, "gliss."},
    {43905, "Dyn \u2191"},
    {43908, "Dyn \u2193"},
    {43909, "Dyn mid"},
    {43800, "Center \u2194"},
    {43801, "Center \u2195"},
    {43730, "\u2190 Start"},
    {43731, "Start \u2192"},
    {43732, "End \u2192"},
    {43733, "End \u2190"},
    {35153, "Volume"},
    {35151, "Pan"},
    {35150, "Bend"},
    {35154, "Tempo"},
    {35155, "Sustain"},
    {35156, "Control"},
    {35157, "Recent"},
    {35159, "Ch. press"},
    {35158, "Key press"},
    {35192, "Curve"},
    {35190, "Line"},
    {35191, "Constant"},
    {35193, "Erase"},
    {42930, "Move"},
    {42770, "Page break"},
    {42771, "Sys. break"},
    {42773, "Keep meas."},
    {42781, "Keep sys."},
    {42787, "Default"},
    {43012, "Font +"},
    {43011, "Font -"},
    {43018, "Wider"},
    {43019, "Narrower"},
    {43020, "Wider"},
    {43021, "Narrower"},
    {35302, "single"},
    {35303, "double"},
    {35304, "start"},
    {35305, "end"},
    {35306, "end-start"},
    {35307, "dotted"},
    {35308, "dash"},
    {35320, "start repeat"},
    {35324, "end repeat"},
    {42842, "Ending"},
    {41067, "Split"},
    {43719, "Move"},
    {42373, "Key"},
    {42374, "Meter"},
    {9000, "treble"},
    {9001, "bass"},
    {9002, "alto"},
    {9003, "tenor"},
    {9004, "treble 8va"},
    {9005, "treble 8vb"},
    {42355, "double flat"},
    {42356, "flat"},
    {42357, "natural"},
    {42358, "sharp"},
    {42359, "double sharp"},
    {42360, "no acc."},
};

// Searches the table from the top and takes the first row with the command, so a second row for
// the same number would have no effect. Null means that the command has no word.
const char* FindWord(UINT nCommand) {
    for (const auto& [nID, pszWord] : kWords) {
        if (nID == nCommand)
            return pszWord;
    }
    return nullptr;
}

} // namespace

// The sources are tried in a fixed order: the palette ranges, the note values, the word table, the
// prompt and at last a question mark, so the result is never empty for a command without a word or
// prompt.
QString GetButtonFaceText(UINT nCommand) {
    if (nCommand >= ID_PALETTE_HOME_FIRST && nCommand <= ID_PALETTE_HOME_LAST)
        return QStringLiteral("Main");
    if (nCommand >= ID_PALETTE_BACK_FIRST && nCommand <= ID_PALETTE_BACK_LAST)
        return QStringLiteral("Up");
    if (nCommand >= 10000 && nCommand <= 19999) {
        // The command less 10000 is the value in ticks, so 10240 answers "eighth". Any value not
        // listed answers "64th", matching the default of the drawn notes.
        switch (nCommand - 10000) {
        case 1920:
            return QStringLiteral("whole");
        case 960:
            return QStringLiteral("half");
        case 480:
            return QStringLiteral("quarter");
        case 240:
            return QStringLiteral("eighth");
        case 120:
            return QStringLiteral("16th");
        case 60:
            return QStringLiteral("32nd");
        default:
            return QStringLiteral("64th");
        }
    }
    // The words contain arrows outside ASCII, so they are read as UTF-8; reading them as Latin-1
    // would garble the arrows.
    if (const char* pszWord = FindWord(nCommand))
        return QString::fromUtf8(pszWord);
    // A button without a word of its own shows its prompt up to the typed keys.
    QString prompt = QString::fromUtf8(GetPaletteButtonPrompt(nCommand) != nullptr
                                           ? GetPaletteButtonPrompt(nCommand)
                                           : "");
    // A prompt such as "Add Tie (t)" is cut to "Add Tie". The test is for more than 0 because -1
    // means no bracket was found, and a cut at 0 would leave nothing.
    const qsizetype nParen = prompt.indexOf(QLatin1String(" ("));
    if (nParen > 0)
        prompt.truncate(nParen);
    return prompt.isEmpty() ? QStringLiteral("?") : prompt;
}

// The home and back buttons are answered first because their pictures are drawn by
// MakeButtonFaceIcon itself and DrawFace does not know them.
bool HasDrawnButtonFace(UINT nCommand) {
    if ((nCommand >= ID_PALETTE_HOME_FIRST && nCommand <= ID_PALETTE_HOME_LAST) ||
        (nCommand >= ID_PALETTE_BACK_FIRST && nCommand <= ID_PALETTE_BACK_LAST))
        return true;
    // The face is really drawn and then dropped. The test for emptiness matters when the music
    // font cannot be loaded: DrawFace still answers true for a glyph, but nothing is in the path.
    CFace face;
    return DrawFace(nCommand, face) && !face.IsEmpty();
}

// The result is a square icon with a transparent ground, or a null icon when the command has no
// drawn face; callers can ask HasDrawnButtonFace beforehand.
QIcon MakeButtonFaceIcon(UINT nCommand, const QColor& color, int nSize) {
    QPixmap pixmap(nSize, nSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bHome = nCommand >= ID_PALETTE_HOME_FIRST && nCommand <= ID_PALETTE_HOME_LAST;
    const bool bBack = nCommand >= ID_PALETTE_BACK_FIRST && nCommand <= ID_PALETTE_BACK_LAST;
    if (bHome || bBack) {
        // A house for the main palette, an arrow up for the parent palette.
        const double u = nSize / 16.0;
        // Both shapes are laid out on a grid of 16 by 16, with u as the size of one cell: at 32
        // pixels u is 2, and the tip at (8, 2) lands on pixel (16, 4).
        QPainterPath path;
        if (bHome) {
            path.moveTo(8 * u, 2 * u);
            path.lineTo(14 * u, 8 * u);
            path.lineTo(12 * u, 8 * u);
            path.lineTo(12 * u, 14 * u);
            // The outline turns inward here to leave the door open, 3 cells wide and 4 high, since
            // the shape is one filled path.
            path.lineTo(9.5 * u, 14 * u);
            path.lineTo(9.5 * u, 10 * u);
            path.lineTo(6.5 * u, 10 * u);
            path.lineTo(6.5 * u, 14 * u);
            path.lineTo(4 * u, 14 * u);
            path.lineTo(4 * u, 8 * u);
            path.lineTo(2 * u, 8 * u);
        } else {
            path.moveTo(8 * u, 2 * u);
            path.lineTo(14 * u, 8 * u);
            path.lineTo(10 * u, 8 * u);
            path.lineTo(10 * u, 14 * u);
            path.lineTo(6 * u, 14 * u);
            path.lineTo(6 * u, 8 * u);
            path.lineTo(2 * u, 8 * u);
        }
        // Closing the outline draws the last edge, from (2, 8) back up to the tip.
        path.closeSubpath();
        painter.fillPath(path, color);
        // Painting has to be finished before the pixmap is handed to the icon, as a pixmap should
        // not be copied while a painter is active on it.
        painter.end();
        return QIcon(pixmap);
    }
    CFace face;
    if (!DrawFace(nCommand, face) || face.IsEmpty())
        return {};
    const QRectF box = face.Path().boundingRect();
    // At 24 pixels the margin is 2 on each side, which leaves 20 for the face. The third limit is
    // then 20 / 1430, so a face smaller than 1430 units both ways is not blown up to fill the
    // button. The floor of 1.0 keeps a box without width or height from dividing by zero.
    const double margin = nSize / 12.0;
    // Fitted to the face, but at most about two and a half staff spaces to the face, so
    // that a dot stays a dot beside the notes.
    const double scale = std::min({(nSize - 2 * margin) / std::max(box.width(), 1.0),
                                   (nSize - 2 * margin) / std::max(box.height(), 1.0),
                                   (nSize - 2 * margin) / (2.6 * kSpace)});
    // Qt applies the last added step to a point first: the box's centre moves to the origin, is
    // scaled there, and then goes to the middle of the pixmap. In another order the face would
    // land off centre.
    QTransform transform;
    transform.translate(nSize / 2.0, nSize / 2.0);
    transform.scale(scale, scale);
    transform.translate(-box.center().x(), -box.center().y());
    QPainterPath path = transform.map(face.Path());
    // Faces are built from overlapping pieces, such as a stem running into its head. Under the
    // default odd-even rule, areas covered twice would turn into holes.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, color);
    painter.end();
    return QIcon(pixmap);
}
