// Notation symbols: every drawing routine's ink inside its rectangle routine's rectangle,
// key-signature naturals, barline widths, stems meeting heads, the symbol sheet (a PNG to
// look at and a recorded drawing compared with the reviewed one), and the assertions.
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using QV::CDurevaDC;
using QV::CFontDescription;
using QV::CGlobalFontArray;
using QV::METER;

namespace {

// Looks up the text font in the global font array, adding it if needed, and returns the number
// that dynamic marks, fingerings and ending brackets take as their font argument. The same
// description is passed for both parameters.
int SymbolTextFont() {
    const CFontDescription times(nullptr, 20, "Times New Roman", 90, 500, FALSE);
    return CGlobalFontArray::Instance().FindOrAdd(times, times, TRUE);
}

// One symbol: how it is drawn (at the current origin) and the rectangle it reports.
struct Symbol {
    // Also written to the recorded sheet as the heading "# name at zoom n", so renaming a symbol
    // changes the text that is compared with the reviewed drawing.
    std::string name;
    std::function<void(CDurevaDC&)> draw;
    std::function<void(CDurevaDC&, RECT&)> rect; // null: no rectangle routine
    bool grace = false;                          // drawn inside a grace bracket
};

// Builds the list that both the ink test and the symbol sheet run through. The sheet joins the
// recordings in list order, so adding, removing or moving an entry changes its cells and the
// reviewed text. Draw and rectangle closures of one entry must pass the same arguments, or the ink
// test compares two different symbols.
std::vector<Symbol> AllSymbols() {
    std::vector<Symbol> s;
    const int font = SymbolTextFont();
    // The closures stored here run long after this function has returned, so they capture loop
    // variables by value. Only this helper captures by reference, and it is not used beyond the
    // function.
    auto add = [&](std::string name, std::function<void(CDurevaDC&)> draw,
                   std::function<void(CDurevaDC&, RECT&)> rect, bool grace = false) {
        s.push_back({std::move(name), std::move(draw), std::move(rect), grace});
    };
    // The head codes are the letters D to G as bytes. The name turns the byte back into a char;
    // without the cast it would be added to the string as a number or not compile as intended.
    for (BYTE head : {BYTE{'D'}, BYTE{'E'}, BYTE{'F'}, BYTE{'G'}}) {
        for (BOOL grace : {FALSE, TRUE}) {
            add(std::string("head ") + char(head) + (grace ? " grace" : ""),
                [=](CDurevaDC& c) { c.DrawNoteHead(head, grace, 4, 0, FALSE, FALSE, 0, nullptr); },
                [=](CDurevaDC& c, RECT& r) { c.GetNoteHeadRect(head, grace, 4, 0, FALSE, FALSE, r); });
        }
    }
    add("letter head open C", [](CDurevaDC& c) { c.DrawNoteHead(229, FALSE, 5, 0, FALSE, FALSE, 'C', nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetNoteHeadRect(229, FALSE, 5, 0, FALSE, FALSE, r); });
    add("letter head filled A", [](CDurevaDC& c) { c.DrawNoteHead(230, FALSE, 5, 0, FALSE, FALSE, 'A', nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetNoteHeadRect(230, FALSE, 5, 0, FALSE, FALSE, r); });
    for (BOOL grace : {FALSE, TRUE}) {
        // Used for the names only; the closures capture the flag itself.
        const char* g = grace ? " grace" : "";
        // The first argument is 1 for a stem up and 2 for a stem down. A staff space is 64 logical
        // units with the top line at 0 and the bottom line at 256, so the ends at -96 and 352 both
        // lie one and a half spaces outside the staff.
        add(std::string("stem up") + g, [=](CDurevaDC& c) { c.DrawStem(1, grace, FALSE, 0, 0, 4, -96, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetStemRect(1, grace, 0, 4, -96, r); });
        add(std::string("stem down") + g, [=](CDurevaDC& c) { c.DrawStem(2, grace, FALSE, 0, 0, 4, 352, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetStemRect(2, grace, 0, 4, 352, r); });
        add(std::string("3 flags up") + g, [=](CDurevaDC& c) { c.DrawFlags(3, 1, grace, 0, -96, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetFlagsRect(3, 1, grace, 0, -96, r); });
        add(std::string("2 flags down") + g, [=](CDurevaDC& c) { c.DrawFlags(2, 2, grace, 0, 352, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetFlagsRect(2, 2, grace, 0, 352, r); });
        for (BOOL right : {FALSE, TRUE}) {
            for (BOOL shifted : {FALSE, TRUE}) {
                // Position -2 is the first ledger line above the staff: positions count half
                // spaces downward from the top line at 0. The two inner loops give the four
                // combinations of right and shifted at each size.
                add("ledger line" + std::string(g) + (right ? " right" : "") + (shifted ? " shifted" : ""),
                    [=](CDurevaDC& c) { c.DrawLedgerLine(-2, grace, 0, right, shifted, nullptr); },
                    [=](CDurevaDC& c, RECT& r) { c.GetLedgerLineRect(-2, grace, 0, right, shifted, r); });
            }
        }
    }
    // Entries with a null rectangle are passed over by the ink test, so the symbol sheet is what
    // checks them.
    add("grace stem with slash", [](CDurevaDC& c) { c.DrawStem(1, TRUE, TRUE, 1, 0, 4, -40, nullptr); }, nullptr);
    add("dot", [](CDurevaDC& c) { c.DrawDots(1, 3, FALSE, FALSE, 80, 0, nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetDotsRect(1, 3, FALSE, FALSE, 80, 0, r); });
    for (int code = -2; code <= 7; ++code) {
        for (int dots : {0, 2}) {
            for (int position : {3, 11}) {
                // Position 11 lies below the bottom line, which is position 8. Just codes -2 and
                // -1 are drawn there as well, which gives 10 codes x 2 dot counts at position 3
                // plus 2 x 2 at position 11, or 24 rests.
                if (position == 11 && code > -1) {
                    continue;
                }
                add("rest " + std::to_string(code) + " at " + std::to_string(position) + " dots " + std::to_string(dots),
                    [=](CDurevaDC& c) { c.DrawRest(code, position, dots, nullptr); },
                    [=](CDurevaDC& c, RECT& r) { c.GetRestRect(code, position, dots, r); });
            }
        }
    }
    add("beams", [](CDurevaDC& c) {
            // The segment's coordinates below are multiples of the staff space in pixels, so the
            // mode is set before they are used. In mode 4 the same routine throws, as
            // TablesAndRefusals checks.
            c.SetMode(3);
            const int s = c.Metrics().staffSpaceDev;
            for (int level = 1; level <= 3; ++level) {
                // Three levels share one sloping edge, from 2 spaces above the origin to 3 spaces
                // above it over a width of 6. Level 3 alone passes TRUE for the fifth argument.
                c.DrawBeamSegment(1, FALSE, level, FALSE, level == 3, 0, -2 * s, 6 * s, -3 * s, 0, 6 * s, nullptr);
            }
        }, nullptr);
    add("tremolo", [](CDurevaDC& c) { c.DrawTremolo(3, 1, FALSE, 0, 0, nullptr); }, nullptr);
    add("staff lines", [](CDurevaDC& c) { c.DrawStaffLines(0, 400, 5, 0, 0, nullptr); }, nullptr);
    for (int kind = 0; kind <= 6; ++kind) {
        for (int dots = 0; dots < 3; ++dots) {
            // One counter gives three cases: 0 has no dots, 1 has them on the left, 2 on the
            // right. Both sides at once are covered by the right-to-left entry below and by
            // BarlineWidthsByKind.
            const BOOL left = dots == 1, right = dots == 2;
            add("barline " + std::to_string(kind) + (left ? " dots left" : right ? " dots right" : ""),
                [=](CDurevaDC& c) {
                    const int y[2] = {64, 128};
                    // The right flag comes before the left one, here and in the rectangle call;
                    // swapping them in one place would make the rectangle miss the dots.
                    c.DrawBarline(0, 0, 256, kind, right, left, 2, y, FALSE, nullptr);
                },
                [=](CDurevaDC& c, RECT& r) { c.GetBarlineRect(0, 0, 256, kind, right, left, r); });
        }
    }
    add("barline 4 right to left", [](CDurevaDC& c) {
            const int y[2] = {64, 128};
            c.DrawBarline(0, 0, 256, 4, TRUE, TRUE, 2, y, TRUE, nullptr);
        }, nullptr);
    for (int clef : {0x561, 0x162, 0x363, 0x163, 0x564, 0x565, 0x60}) {
        for (BOOL small : {FALSE, TRUE}) {
            add("clef " + std::to_string(clef) + (small ? " small" : ""),
                [=](CDurevaDC& c) { c.DrawClef(clef, 5, small, nullptr); },
                [=](CDurevaDC& c, RECT& r) { c.GetClefRect(clef, 5, small, r); });
        }
    }
    struct Key {
        int count, kind, previousCount, previousKind, clef;
    };
    // Kind 1 is sharps and kind 4 flats. Two entries change from an earlier signature and so draw
    // naturals too: 3 sharps to 1, and 2 sharps to 3 flats. The last two draw all seven
    // accidentals, the widest signatures without naturals.
    for (Key k : {Key{3, 1, 0, 1, 0x561}, Key{4, 4, 0, 4, 0x162}, Key{1, 1, 3, 1, 0x363},
                  Key{3, 4, 2, 1, 0x163}, Key{7, 1, 0, 1, 0x561}, Key{7, 4, 0, 4, 0x561}}) {
        add("key " + std::to_string(k.count) + "/" + std::to_string(k.kind) + " after " +
                std::to_string(k.previousCount) + "/" + std::to_string(k.previousKind),
            [=](CDurevaDC& c) { c.DrawKeySignature(k.count, k.kind, k.previousCount, k.previousKind, k.clef, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetKeySignatureRect(k.count, k.kind, k.previousCount, k.previousKind, k.clef, r); });
    }
    // With the symbol flag set, 4/4 and 2/2 are drawn as signs; the meters in the loop below that
    // lack the flag are drawn as figures, among them the grouped 3+2 over 8.
    METER common = METER::FromGroups(4, 0, 0, 0, 4);
    common.m_bShowAsSymbol = 1;
    METER cut = METER::FromGroups(2, 0, 0, 0, 2);
    cut.m_bShowAsSymbol = 1;
    // The loop variable refers to an element of a temporary list that is gone after the loop.
    // Capturing by value copies the METER itself, so the closures stay valid.
    for (const METER& m : {common, cut, METER::FromGroups(3, 0, 0, 0, 4), METER::FromGroups(3, 2, 0, 0, 8),
                           METER::FromGroups(12, 0, 0, 0, 8)}) {
        add("meter " + m.FormatNumerator() + "/" + std::to_string(m.m_denominator),
            [=](CDurevaDC& c) { c.DrawMeter(m, 5, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetMeterRect(m, 5, r); });
    }
    // Kinds 0 to 10 are the accepted range: GetArticulationGlyph throws for 11.
    for (int kind = 0; kind <= 10; ++kind) {
        for (BOOL above : {TRUE, FALSE}) {
            // The second argument is 99 except for kind 4, which passes 0 so that a different
            // value is drawn once as well. GetArticulationGlyph gives 0, no glyph, for 99.
            add("articulation " + std::to_string(kind) + (above ? " above" : " below"),
                [=](CDurevaDC& c) { c.DrawArticulation(kind, kind == 4 ? 0 : 99, above, 0, -160, nullptr); },
                [=](CDurevaDC& c, RECT& r) { c.GetArticulationRect(kind, kind == 4 ? 0 : 99, above, 0, -160, r); });
        }
    }
    struct Orn {
        int kind, above, below;
    };
    for (Orn o : {Orn{4, 16, 16}, Orn{6, 1, 16}, Orn{7, 16, 4}, Orn{5, 3, 1}}) {
        add("ornament " + std::to_string(o.kind) + " " + std::to_string(o.above) + "/" + std::to_string(o.below),
            [=](CDurevaDC& c) { c.DrawOrnament(0, -100, o.kind, o.above, o.below, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetOrnamentRect(0, -100, o.kind, o.above, o.below, r); });
    }
    // Stops at 19 because GetDynamicMarkString returns an empty text for 20, and the ink test
    // requires each symbol it checks to leave some ink.
    for (int kind = 1; kind <= 19; ++kind) {
        for (BOOL above : {FALSE, TRUE}) {
            add("dynamic " + std::to_string(kind) + (above ? " above" : ""),
                [=](CDurevaDC& c) { c.DrawDynamicMark(kind, font, above, FALSE, POINT{0, 320}, nullptr); },
                [=](CDurevaDC& c, RECT& r) { c.GetDynamicMarkRect(kind, font, above, FALSE, POINT{0, 320}, r); });
        }
    }
    add("instrument change", [](CDurevaDC& c) { c.DrawInstrumentChangeSymbol(POINT{0, -150}, nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetInstrumentChangeSymbolRect(POINT{0, -150}, r); });
    static const BYTE fingers[] = {1, 2, 5, 0};
    // Paired with the fingers by index: finger 2 has the substitute 4, the other entries have 0.
    static const BYTE substitutes[] = {0, 4, 0, 0};
    for (BOOL above : {FALSE, TRUE}) {
        add(std::string("fingering") + (above ? " above" : ""),
            [=](CDurevaDC& c) { c.DrawFingering(font, fingers, substitutes, above, above ? -40 : 300, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetFingeringRect(font, fingers, substitutes, above, above ? -40 : 300, r); });
    }
    // The values 0 and 1 are the ones drawn; TablesAndRefusals expects an exception for 2.
    for (int shown : {0, 1}) {
        add("tuplet bracket shown " + std::to_string(shown),
            [=](CDurevaDC& c) { c.DrawTupletBracket(0, -100, 400, -140, 3, TRUE, 64, shown, 1, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetTupletBracketRect(0, -100, 400, -140, 3, TRUE, 64, shown, 1, r); });
    }
    add("square bracket", [](CDurevaDC& c) { c.DrawBracketLine(0, 256, nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetBracketLineRect(0, 256, r); });
    for (int endings : {0, 3}) {
        for (BOOL open : {FALSE, TRUE}) {
            add("ending " + std::to_string(endings) + (open ? " open" : ""),
                [=](CDurevaDC& c) { c.DrawEndingBracket(font, -200, 0, 500, endings, open, nullptr); },
                [=](CDurevaDC& c, RECT& r) {
                    // A fresh list for each call: TablesAndRefusals expects an exception when the
                    // list passed in already holds an entry.
                    std::vector<RECT> list;
                    c.GetEndingBracketRects(font, -200, 0, 500, endings, open, list);
                    // A bracket is reported as several rectangles, but the ink test needs one.
                    // UnionRect ignores an empty rectangle, so starting from zeros does not pull
                    // the origin into the result.
                    r = RECT{};
                    for (const RECT& e : list) {
                        UnionRect(&r, &r, &e);
                    }
                });
        }
    }
    for (int code = -3; code <= 3; ++code) {
        // One code carries a dot and another a tuplet number, so both additions are covered
        // without drawing all combinations.
        const int dots = code == 0 ? 1 : 0;
        const int tuplet = code == 1 ? 3 : 0;
        add("duration " + std::to_string(code),
            [=](CDurevaDC& c) { c.DrawDurationSymbol(code, dots, tuplet, FALSE, 0, nullptr); },
            [=](CDurevaDC& c, RECT& r) { c.GetDurationSymbolRect(code, dots, tuplet, r); });
    }
    add("tie", [](CDurevaDC& c) { c.DrawSlur(0, 400, 8, 60, 0, nullptr, nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetSlurRect(0, 400, 8, 60, 0, 0, r); });
    add("slur over", [](CDurevaDC& c) { c.DrawSlur(0, 500, -2, -100, 0, nullptr, nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetSlurRect(0, 500, -2, -100, 0, 0, r); });
    add("free slur", [](CDurevaDC& c) { c.DrawFreeSlur(0, 0, 100, -120, 400, -120, 500, 0, nullptr); }, nullptr);
    // A trill's rectangle: what its side accumulation gathers (extents from the origin).
    auto trillSides = [](int code, int length, BOOL wavy) {
        // Returns a rectangle closure, copying the arguments so that it can be stored in the list.
        return [=](CDurevaDC& c, RECT& r) {
            QV::CAccumulateSide sides;
            sides.m_bTrackExtremes = TRUE;
            c.AccumulateTrillSides(&sides, 0, -100, code, length, wavy);
            // The extents are distances away from the origin, so left and top change sign: a left
            // extent of 10 and a right extent of 30 give a rectangle from -10 to 30.
            r = RECT{-sides.m_nLeftExtent, -sides.m_nTopExtent, sides.m_nRightExtent,
                     sides.m_nBottomExtent};
        };
    };
    add("trill with wave and sharp", [](CDurevaDC& c) { c.DrawTrill(0, -100, 1, 500, TRUE, FALSE, nullptr); },
        trillSides(1, 500, TRUE));
    add("trill with flat", [](CDurevaDC& c) { c.DrawTrill(0, -100, 4, 0, FALSE, FALSE, nullptr); },
        trillSides(4, 0, FALSE));
    add("wavy line", [](CDurevaDC& c) { c.DrawWavyLine(0, 0, 500, -150, 0, nullptr); }, nullptr);
    add("arpeggio", [](CDurevaDC& c) { c.DrawArpeggioLine(0, 0, 256, FALSE, nullptr); }, nullptr);
    add("arpeggio with arrow", [](CDurevaDC& c) { c.DrawArpeggioLine(0, 0, 256, TRUE, nullptr); }, nullptr);
    add("brace", [](CDurevaDC& c) { c.DrawBrace(-64, 576, nullptr); },
        [](CDurevaDC& c, RECT& r) { c.GetBraceRect(-64, 576, r); });
    return s;
}

// Scans the whole image and returns the box around its dark pixels, relative to the origin. Right
// and bottom are exclusive: with the origin at (108, 108), a single dark pixel at (110, 108) gives
// {2, 0, 3, 1}. An image without ink gives an empty rectangle, which the caller has to check for.
RECT SymbolInk(const QImage& image, int originX, int originY) {
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        // Reads each pixel as a 32-bit QRgb, so the image must have a 32-bit format such as the
        // Format_RGB32 used here.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Light antialiasing fringes are not ink.
            if (qGray(row[x]) > 200) {
                continue;
            }
            const RECT p{x - originX, y - originY, x - originX + 1, y - originY + 1};
            if (!any) {
                box = p;
                any = true;
            } else {
                UnionRect(&box, &box, &p);
            }
        }
    }
    return box;
}

// Division rounding toward minus infinity, where C++ rounds toward zero. -7 / 2 gives -((7 + 1) /
// 2) = -4, and -8 / 2 stays -4. The divisor must be positive. Callers round up by negating both
// the argument and the result.
LONG FloorDivide(LONGLONG a, LONGLONG b) {
    return static_cast<LONG>(a >= 0 ? a / b : -((-a + b - 1) / b));
}

} // namespace

// Draws each symbol on a blank image, measures its ink and compares that with the rectangle the
// symbol reports. A rectangle that is too small fails; one that is larger than needed does not.
TEST(Symbols, InkLiesInsideTheRectangle) {
    const std::vector<Symbol> symbols = AllSymbols();
    for (int zoom : {64, 128}) {
        for (const Symbol& s : symbols) {
            if (!s.rect) {
                continue;
            }
            SCOPED_TRACE(s.name + " at zoom " + std::to_string(zoom));
            // The staff space in pixels: 9 at zoom 64 and 18 at zoom 128. It sizes the canvas
            // below, 30 spaces square.
            const int ss = 9 * zoom / 64;
            QImage image(30 * ss, 30 * ss, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The origin lies 12 spaces in from the left and top, leaving 18 to the right and
            // below, since most coordinates in the list run that way. Ink beyond the image's edge
            // would be cut off and could not fail the test.
            const int ox = 12 * ss, oy = 12 * ss;
            RECT rect{};
            int vx = 0;
            {
                CDC dc(new CPainterDevice(&image, 96, 96));
                CDurevaDC ctx(&dc, 120, zoom, 0, 0, FALSE, FALSE);
                // Moving the viewport origin lets the symbols keep drawing around (0, 0).
                // SymbolInk takes the same offset away again.
                dc.SetViewportOrg(ox, oy);
                s.draw(ctx);
                s.rect(ctx, rect);
                // Kept for use after the context is gone: the number of pixels that 64 logical
                // units cover.
                vx = ctx.Metrics().viewportExtX;
                // GDI requires that a font is not deleted while it is selected, so a stock font is
                // put in place before the contexts are destroyed. The block then ends all painting
                // before the image is read.
                dc.SelectStockObject(DEFAULT_GUI_FONT);
            }
            const RECT ink = SymbolInk(image, ox, oy);
            // An empty box would satisfy most of the comparisons below, so a symbol that draws
            // nothing has to be caught first.
            ASSERT_FALSE(IsRectEmpty(&ink)) << "it draws something";
            // The rectangle in pixels, rounded outward, with a pixel for rounding at the edges.
            const RECT dev{FloorDivide(LONGLONG{rect.left} * vx, 64) - 1,
                           FloorDivide(LONGLONG{rect.top} * vx, 64) - 1,
                           -FloorDivide(-LONGLONG{rect.right} * vx, 64) + 1,
                           -FloorDivide(-LONGLONG{rect.bottom} * vx, 64) + 1};
            // For a scale of 9 pixels to 64 units, a left edge of -10 gives -90 / 64, floored to
            // -2, less 1 is -3; a right edge of 100 gives 900 / 64, raised to 15, plus 1 is 16.
            // The vertical edges use the same scale.
            EXPECT_GE(ink.left, dev.left);
            EXPECT_GE(ink.top, dev.top);
            EXPECT_LE(ink.right, dev.right);
            EXPECT_LE(ink.bottom, dev.bottom);
        }
    }
}

TEST(Symbols, KeySignatureNaturals) {
    // (count, kind, previous count, previous kind): the glyphs and staff positions drawn.
    struct Case {
        // In the glyph strings 78 is a natural, 76 a sharp and 79 a flat. When the kind stays the
        // same, naturals cancel just the accidentals that disappear, so 3 sharps to 1 gives two.
        // When the kind changes, all the earlier accidentals are cancelled.
        int count, kind, previousCount, previousKind, clef;
        std::string glyphs; // code@position, in drawing order
    } cases[] = {
        {1, 1, 3, 1, 0x561, "78@3 78@-1 76@0"},        // 3 sharps to 1: naturals 2 and 3
        {3, 4, 2, 1, 0x561, "78@0 78@3 79@4 79@1 79@5"}, // 2 sharps to 3 flats
        {3, 1, 1, 1, 0x561, "76@0 76@3 76@-1"},        // 1 sharp to 3: no naturals
        {0, 1, 2, 4, 0x162, "78@6 78@3"},              // 2 flats to none, bass clef
        {2, 4, 4, 4, 0x363, "78@6 78@3 79@5 79@2"},    // 4 flats to 2, alto clef
        {1, 1, 0, 1, 0x60, "76@0"},                    // drum clef: all at 0
    };
    for (const Case& c : cases) {
        // The raw pointer is kept to read the log; the device itself is handed to dc, and nothing
        // here deletes it.
        CRecordingDevice* device = new CRecordingDevice(96, 96, 400, 400);
        CDC dc(device);
        CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
        ctx.DrawKeySignature(c.count, c.kind, c.previousCount, c.previousKind, c.clef, nullptr);
        std::string drawn;
        std::vector<int> xs;
        for (const std::string& line : device->Log()) {
            // The part after the first colon holds the glyph as code@x,y. One glyph is read from a
            // log line, so the test relies on each accidental being drawn by its own call.
            std::istringstream in(line.substr(line.find(':') + 1));
            int code = 0;
            char at = 0, comma = 0;
            double x = 0, y = 0;
            in >> code >> at >> x >> comma >> y;
            // Stays at -100 if no position matches, which then appears in the compared string and
            // fails the case.
            int position = -100;
            for (int p = -4; p <= 12; ++p) {
                // Finds the staff position by trying each one through the context's own conversion
                // until the recorded y agrees, rather than undoing the pixel rounding by
                // arithmetic.
                if (ctx.StaffPosToDeviceY(p, TRUE) == static_cast<int>(y)) {
                    position = p;
                }
            }
            drawn += (drawn.empty() ? "" : " ") + std::to_string(code) + "@" + std::to_string(position);
            xs.push_back(static_cast<int>(x));
        }
        EXPECT_EQ(drawn, c.glyphs) << c.count << " after " << c.previousCount;
        // Compares neighbours, so a signature of one glyph, such as the drum clef's, has nothing
        // to check here.
        for (std::size_t i = 1; i < xs.size(); ++i) {
            EXPECT_GT(xs[i], xs[i - 1]) << "left to right";
        }
    }
    // A key change leaves half a step between the naturals and the new accidentals.
    CDC dc(new CMetricsDevice(96, 96, 400, 400));
    CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
    RECT withNaturals, without;
    // Two naturals and a sharp against the sharp alone. Asking for more than twice the width
    // proves the naturals are counted without fixing the exact spacing.
    ctx.GetKeySignatureRect(1, 1, 3, 1, 0x561, withNaturals);
    ctx.GetKeySignatureRect(1, 1, 0, 1, 0x561, without);
    EXPECT_GT(withNaturals.right - withNaturals.left, 2 * (without.right - without.left));
}

// Checks the rectangle widths in logical units against sums of the context's own metrics, so the
// expected values follow the stroke and gap sizes rather than repeating numbers.
TEST(Symbols, BarlineWidthsByKind) {
    CDC dc(new CMetricsDevice(96, 96, 400, 400));
    CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
    const auto& m = ctx.Metrics();
    // The room for repeat dots on one side: two and a half dot widths, converted from pixels to
    // logical units first. Multiplying before halving keeps the half: a width of 3 gives 15 / 2 =
    // 7, where 3 / 2 * 5 would give 5.
    const int dots = ctx.UnscaleX(m.repeatDotWidthDev) * 5 / 2;
    struct Case {
        int kind;
        int width;
    } cases[] = {
        {0, m.thinBarLog},
        {1, m.barGapLog + 2 * m.thinBarLog},
        {2, m.barGapLog + m.thickBarLog + m.thinBarLog},
        {3, m.barGapLog + m.thickBarLog + m.thinBarLog},
        {4, 2 * m.barGapLog + 2 * m.thinBarLog + m.thickBarLog}, // two gaps, as drawn
        {5, m.thinBarLog},
        {6, m.thinBarLog},
        {7, m.thinBarLog},
        {8, m.thinBarLog},
    };
    for (const Case& c : cases) {
        RECT r;
        ctx.GetBarlineRect(100, 0, 256, c.kind, FALSE, FALSE, r);
        EXPECT_EQ(r.right - r.left, c.width) << c.kind;
        // Without dots the given x is the left edge of the rectangle. With dots on both sides
        // below, only the width is compared.
        EXPECT_EQ(r.left, 100);
        ctx.GetBarlineRect(100, 0, 256, c.kind, TRUE, TRUE, r);
        EXPECT_EQ(r.right - r.left, c.width + 2 * dots) << c.kind;
    }
    RECT r;
    // Kind 9 is the first number after the accepted kinds 0 to 8.
    EXPECT_THROW(ctx.GetBarlineRect(0, 0, 256, 9, FALSE, FALSE, r), QV::CNotationException);
}

// Draws kind 2 in both directions and requires the same left-to-right order of strokes. The
// recorder logs a vertical stroke as one line for each pixel column, so the columns alone show
// where the strokes lie.
TEST(Symbols, FinalBarlineHasItsThickStrokeOnTheRight) {
    for (BOOL rightToLeft : {FALSE, TRUE}) {
        CRecordingDevice* device = new CRecordingDevice(96, 96, 400, 400);
        CDC dc(device);
        CDurevaDC ctx(&dc, 120, 128, 0, 0, FALSE, FALSE);
        ctx.DrawBarline(640, 0, 256, 2, FALSE, FALSE, 0, nullptr, rightToLeft, nullptr);
        std::vector<int> xs;
        for (const std::string& line : device->Log()) {
            // Any other kind of record would make the number parsed below meaningless, so the test
            // stops there. The x starts at index 5, after "Line ".
            ASSERT_EQ(line.rfind("Line", 0), 0u) << line;
            xs.push_back(std::stoi(line.substr(5)));
        }
        // The strokes may be drawn in either order, so their columns are sorted before they are
        // compared.
        std::sort(xs.begin(), xs.end());
        const int thin = ctx.Metrics().thinBarDev;
        const int thick = ctx.Metrics().thickBarDev;
        // This count also guards the indexing that follows. With a thin stroke of 2 and a thick
        // one of 5 there are 7 columns: the jump lies between indexes 1 and 2, and indexes 2 to 6
        // must be adjacent.
        ASSERT_EQ(static_cast<int>(xs.size()), thin + thick);
        // The thin stroke's pixels, a gap, then the thick stroke's, left to right.
        EXPECT_GT(xs[static_cast<std::size_t>(thin)] - xs[static_cast<std::size_t>(thin - 1)], 1);
        for (int i = thin + 1; i < thin + thick; ++i) {
            EXPECT_EQ(xs[static_cast<std::size_t>(i)] - xs[static_cast<std::size_t>(i - 1)], 1);
        }
    }
}

// Checks lookup results and the arguments the routines refuse, then a few drawings whose glyph
// choice depends on a special case. The recording device is shared, so it is cleared before each
// drawing that is inspected.
TEST(Symbols, TablesAndRefusals) {
    EXPECT_EQ(CDurevaDC::GetArticulationGlyph(4, TRUE), 167);
    EXPECT_EQ(CDurevaDC::GetArticulationGlyph(4, FALSE), 168);
    // 99 is a valid value without a glyph and returns 0, whereas 11, just past the last kind,
    // throws.
    EXPECT_EQ(CDurevaDC::GetArticulationGlyph(99, TRUE), 0);
    EXPECT_THROW(CDurevaDC::GetArticulationGlyph(11, TRUE), QV::CNotationException);
    EXPECT_THROW(CDurevaDC::GetKeySignaturePositions(0x999, 1), QV::CNotationException);
    EXPECT_STREQ(CDurevaDC::GetDynamicMarkString(13), "sfz");
    // Unlike the articulation and key tables, this lookup answers an unknown number with an empty
    // text instead of an exception.
    EXPECT_STREQ(CDurevaDC::GetDynamicMarkString(20), "");
    // Space centres: up to a staff space, then half a space up or down.
    EXPECT_EQ(CDurevaDC::SnapToSpaceCentre(65, TRUE), 96);
    // Rounding goes up to a multiple of 64, then 32 is subtracted for TRUE or added for FALSE: 65
    // becomes 128 - 32 = 96, 64 stays and becomes 64 + 32 = 96, and -10 becomes 0 - 32 = -32.
    EXPECT_EQ(CDurevaDC::SnapToSpaceCentre(64, FALSE), 96);
    EXPECT_EQ(CDurevaDC::SnapToSpaceCentre(-10, TRUE), -32);

    CRecordingDevice* device = new CRecordingDevice(96, 96, 400, 400);
    CDC dc(device);
    CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
    EXPECT_THROW(ctx.DrawDots(5, 3, FALSE, FALSE, 0, 0, nullptr), QV::CNotationException);
    EXPECT_THROW(ctx.DrawRest(0, 3, 5, nullptr), QV::CNotationException);
    // Mode 4 is set just to have the beam segment refused; AllSymbols draws its beams in mode 3.
    ctx.SetMode(4);
    EXPECT_THROW(ctx.DrawBeamSegment(1, FALSE, 1, FALSE, FALSE, 0, 0, 10, 0, 0, 10, nullptr),
                 QV::CNotationException);
    EXPECT_THROW(ctx.DrawTupletBracket(0, 0, 100, 0, 3, TRUE, 64, 2, 1, nullptr),
                 QV::CNotationException);
    // One entry is already in the list, which is what the call below is expected to refuse.
    std::vector<RECT> list(1);
    EXPECT_THROW(ctx.GetEndingBracketRects(SymbolTextFont(), 0, 0, 100, 1, FALSE, list),
                 QV::CNotationException);

    // Three flags on a stem up: I, I, H from the stem end toward the head; 0 draws nothing.
    device->Clear();
    ctx.DrawFlags(0, 1, FALSE, 0, -96, nullptr);
    EXPECT_TRUE(device->Log().empty());
    ctx.DrawFlags(3, 1, FALSE, 0, -96, nullptr);
    ASSERT_EQ(device->Log().size(), 3u);
    EXPECT_NE(device->Log()[0].find(" 73@"), std::string::npos);
    EXPECT_NE(device->Log()[1].find(" 73@"), std::string::npos);
    EXPECT_NE(device->Log()[2].find(" 72@"), std::string::npos);
    // A half rest outside the staff uses 'x' two positions higher.
    device->Clear();
    ctx.DrawRest(-2, 10, 0, nullptr);
    EXPECT_NE(device->Log()[0].find(" 120@"), std::string::npos);
    // The rest was asked for at position 10, so its glyph is looked for at the height of position
    // 8.
    EXPECT_NE(device->Log()[0].find("," + std::to_string(ctx.StaffPosToDeviceY(8, TRUE))),
              std::string::npos)
        << device->Log()[0];
    // An ending without numbers draws no label and no left hook: two line runs only.
    device->Clear();
    ctx.DrawEndingBracket(SymbolTextFont(), 0, 0, 400, 0, FALSE, nullptr);
    for (const std::string& line : device->Log()) {
        // Searching backward from index 0 can match only at the start, so this asks whether the
        // record begins with "Glyphs".
        EXPECT_EQ(line.rfind("Glyphs", 0), std::string::npos) << line;
    }
    // A tuplet bracket whose halves are too short draws only the number.
    device->Clear();
    ctx.DrawTupletBracket(0, 0, 40, 0, 3, TRUE, 64, 1, 1, nullptr);
    ASSERT_EQ(device->Log().size(), 1u);
    EXPECT_EQ(device->Log()[0].rfind("Glyphs", 0), 0u);
}

TEST(Symbols, SheetAtTwoZoomsAndGraceSize) {
    // Every symbol at 100% and 200%, and grace size where the routine has it; saved as a
    // PNG to look at and recorded as text compared with the reviewed drawing.
    const std::vector<Symbol> symbols = AllSymbols();
    // Eight cells to a row; the sheet grows downward as symbols are added.
    const int columns = 8;
    std::string recorded;
    for (int zoom : {64, 128}) {
        const int ss = 9 * zoom / 64;
        // A cell is 14 staff spaces square: 126 pixels at zoom 64 and 252 at zoom 128.
        const int cell = 14 * ss;
        // Rounds up so that a last row which is not full still gets its place: 100 symbols give
        // 107 / 8 = 13 rows.
        const int rows = static_cast<int>((symbols.size() + columns - 1) / columns);
        QImage image(columns * cell, rows * cell, QImage::Format_RGB32);
        image.fill(Qt::white);
        CRecordingDevice* device = new CRecordingDevice(96, 96, columns * cell, rows * cell);
        CDC rec(device);
        {
            CDC dc(new CPainterDevice(&image, 96, 96));
            CDurevaDC ctx(&dc, 120, zoom, 0, 0, FALSE, FALSE);
            // A second context with the same settings draws to the recorder, so the text and the
            // picture come from the same calls at the same scale.
            CDurevaDC rctx(&rec, 120, zoom, 0, 0, FALSE, FALSE);
            CFont label;
            label.CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             "Liberation Sans");
            for (std::size_t i = 0; i < symbols.size(); ++i) {
                const int x0 = static_cast<int>(i % columns) * cell;
                const int y0 = static_cast<int>(i / columns) * cell;
                // Both devices are prepared alike, so the symbol starts from the same origin and
                // state on each.
                for (CDC* d : {&dc, &rec}) {
                    d->SetViewportOrg(x0, y0);
                    d->SelectObject(&label);
                    d->SetTextColor(RGB(160, 0, 0));
                    d->SetBkMode(TRANSPARENT);
                    // The label is placed in pixels from the cell's corner, so the mapping left
                    // behind by the previous symbol has to be replaced first.
                    d->SetMapMode(MM_TEXT);
                    d->TextOut(2, 1, symbols[i].name);
                    d->SetTextColor(RGB(0, 0, 0));
                    // The symbol's origin lies 4 spaces right and 5 down in its cell. The grey
                    // staff from -3 to 9 spaces then leaves one space free at either side.
                    d->SetViewportOrg(x0 + 4 * ss, y0 + 5 * ss);
                }
                // The staff lines are given in pixels, so the mode is set before filling them.
                // They are painted on the picture alone, as a background to judge positions by,
                // and do not enter the recording.
                ctx.SetMode(3);
                CBrush grey(RGB(190, 190, 190));
                for (int line = 0; line < 5; ++line) {
                    const RECT r{-3 * ss, line * ss, 9 * ss, line * ss + ctx.Metrics().lineThicknessDev};
                    dc.FillRect(&r, &grey);
                }
                symbols[i].draw(ctx);
                // Drops the label and whatever was logged before, so that the text holds this
                // symbol's own drawing and nothing else.
                device->Clear();
                symbols[i].draw(rctx);
                recorded += "# " + symbols[i].name + " at zoom " + std::to_string(zoom) + "\n" +
                            device->Text();
            }
            // The label font is destroyed at the end of this block while rec lives on, so neither
            // device may still have it selected.
            dc.SelectStockObject(DEFAULT_GUI_FONT);
            rec.SelectStockObject(DEFAULT_GUI_FONT);
        }
        const std::string file = std::string(QUILLORA_TEST_OUTPUT) + "/symbol-sheet-" +
                                 std::to_string(zoom) + ".png";
        ASSERT_TRUE(image.save(QString::fromStdString(file)));
    }
    const std::string out = std::string(QUILLORA_TEST_OUTPUT) + "/symbol-sheet.txt";
    // The temporary stream is closed at the end of this statement. The new text is written before
    // the comparison, so it is there to diff or to adopt when the comparison fails.
    std::ofstream(out) << recorded;
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/notation/symbol-sheet.txt");
    ASSERT_TRUE(in.good()) << "the reviewed drawing; a new one is at " << out;
    std::stringstream reviewed;
    reviewed << in.rdbuf();
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both complete texts on a
    // difference.
    EXPECT_TRUE(reviewed.str() == recorded) << "the drawing changed: diff -u "
                                            << "tests/data/notation/symbol-sheet.txt " << out;
}

// The pixel size of the last recorded glyph run and the baseline y of its first glyph.
struct RecordedGlyph {
    // Pixels for 1000 units of the font: a distance of u units is u * ppem / 1000 pixels.
    double ppem;
    // In device pixels, growing downward.
    int baseline;
};
RecordedGlyph LastRecordedGlyph(const CRecordingDevice& device) {
    const std::string& line = device.Log().back();
    std::istringstream words(line);
    std::string word, face, size;
    words >> word >> face >> size;
    const std::size_t colon = line.find(':');
    // Looks for the first comma after the first @ behind the colon, so punctuation in the words
    // before it cannot be mistaken for the coordinates.
    const std::size_t comma = line.find(',', line.find('@', colon));
    return RecordedGlyph{std::stod(size), std::stoi(line.substr(comma + 1))};
}

// Runs the drawing between the begin and end of grace size. The begin call is made for grace
// alone, while the end call follows in both cases, so the next item starts at normal size.
void InGraceBracket(CDurevaDC& c, BOOL grace, const std::function<void()>& draw) {
    if (grace) {
        c.BeginGraceSize(FALSE);
    }
    draw();
    c.EndGraceSize();
}

// Guards against rounding that would set a head or an accidental visibly off its line. It measures
// what was recorded, not what the rectangle routines report.
TEST(Symbols, HeadsDotsAndAccidentalsAreCentredOnTheirLine) {
    // The ink centre of the glyph as drawn (its baseline from the recorded drawing, its ink
    // from the outline metrics of the font in force) against the middle of the staff
    // line's pixels or of the space, at three resolutions, at normal and at grace size.
    // Every one of these glyphs has its ink centred 275 units (half a staff space of the
    // font) above its baseline.
    struct Item {
        const char* what;
        std::function<void(CDurevaDC&, BOOL grace, int position)> draw;
    };
    const Item items[] = {
        {"filled head", [](CDurevaDC& c, BOOL g, int p) { c.DrawNoteHead('G', g, p, 0, FALSE, FALSE, 0, nullptr); }},
        {"whole head", [](CDurevaDC& c, BOOL g, int p) { c.DrawNoteHead('E', g, p, 0, FALSE, FALSE, 0, nullptr); }},
        // Accidentals and dots take the size of the caller's grace bracket.
        {"sharp", [](CDurevaDC& c, BOOL g, int p) { InGraceBracket(c, g, [&] { c.DrawGlyph(1, g, p, FALSE, 0, nullptr); }); }},
        {"natural", [](CDurevaDC& c, BOOL g, int p) { InGraceBracket(c, g, [&] { c.DrawGlyph(3, g, p, FALSE, 0, nullptr); }); }},
        {"dot", [](CDurevaDC& c, BOOL g, int p) { InGraceBracket(c, g, [&] { c.DrawDots(1, p, FALSE, FALSE, 0, 0, nullptr); }); }},
    };
    for (int dpi : {96, 192, 600}) {
        auto* device = new CRecordingDevice(dpi, dpi, 4000, 4000);
        CDC dc(device);
        CDurevaDC ctx(&dc, 90, 64, 0, 0, FALSE, FALSE);
        const auto& m = ctx.Metrics();
        for (BOOL grace : {FALSE, TRUE}) {
            for (const Item& item : items) {
                // Even positions are lines (top, middle and bottom) and odd ones are spaces, so
                // both kinds are covered.
                for (int position : {0, 3, 4, 7, 8}) {
                    item.draw(ctx, grace, position);
                    const RecordedGlyph g = LastRecordedGlyph(*device);
                    // A staff line's pixels start at its y and extend downward, hence the added
                    // half thickness. With a space of 10 pixels and a line of 1, position 3 has
                    // its middle at 15 + 0.5 = 15.5.
                    const double middle = position * m.staffSpaceDev / 2.0 + m.lineThicknessDev / 2.0;
                    // Subtracted because y grows downward and the ink centre lies above the
                    // baseline: at a size of 20 pixels it is 5.5 pixels higher.
                    const double inkMiddle = g.baseline - 275 * g.ppem / 1000;
                    // The baseline is a whole pixel, so half a pixel is the most that rounding to
                    // the nearest one can cost.
                    EXPECT_LE(std::abs(inkMiddle - middle), 0.5)
                        << item.what << (grace ? " grace" : "") << " at position " << position
                        << ", " << dpi << " dpi";
                }
            }
        }
    }
}

// Covers small zooms too, where rounding the font size to whole pixels would show most. A staff
// space of 9 pixels calls for a size of 9 / 0.55, about 16.4, and about 9.8 at grace size.
TEST(Symbols, GlyphsAreDrawnAtTheScaleOfTheStaffSpace) {
    // The staff space is 550 units of the font: the glyphs' pixel size, as drawn, is
    // the staff space / 0.55 within 1%, and 60% of it at grace size.
    for (int dpi : {96, 192, 300, 600}) {
        for (int zoom : {32, 48, 64, 80, 100, 128, 200}) {
            auto* device = new CRecordingDevice(dpi, dpi, 4000, 4000);
            CDC dc(device);
            CDurevaDC ctx(&dc, 90, zoom, 0, 0, FALSE, FALSE);
            const double staffSpace = ctx.Metrics().staffSpaceDev;
            ctx.DrawGlyphAt(0, 4, 'G', nullptr);
            EXPECT_NEAR(LastRecordedGlyph(*device).ppem * 0.55, staffSpace, staffSpace / 100)
                << "zoom " << zoom << ", " << dpi << " dpi";
            ctx.DrawNoteHead('G', TRUE, 4, 0, FALSE, FALSE, 0, nullptr);
            // The tolerance is still one hundredth of the full staff space, which is a little
            // looser in proportion to the smaller glyph.
            EXPECT_NEAR(LastRecordedGlyph(*device).ppem * 0.55, 0.6 * staffSpace, staffSpace / 100)
                << "grace, zoom " << zoom << ", " << dpi << " dpi";
        }
    }
}

// Compares GetStemX with the head that was really drawn, so a change to either the head's placing
// or the stem's shows up as a gap or an overlap.
TEST(Symbols, StemsMeetTheHeadsEdge) {
    // An up stem's right edge is the filled head's right ink edge, a down stem's left edge
    // its left ink edge, within half a pixel, at 100% and 200% and on a printer. The head's
    // exact ink comes from the recorded pixel size: 0 to 717 units of the font.
    for (int dpi : {96, 600}) {
        for (int size : {90, 120}) {
            for (int zoom : {64, 128}) {
                auto* device = new CRecordingDevice(dpi, dpi, 8000, 8000);
                CDC dc(device);
                CDurevaDC ctx(&dc, size, zoom, 0, 0, FALSE, FALSE);
                const int x = 200;
                ctx.DrawNoteHead('G', FALSE, 4, x, FALSE, FALSE, 0, nullptr);
                const RecordedGlyph head = LastRecordedGlyph(*device);
                const std::string& line = device->Log().back();
                // The number after the @ is the glyph's x in pixels; parsing stops at the comma.
                // The head's ink begins at 0 units, so this is also its left edge.
                const int origin = std::stoi(line.substr(line.find('@', line.find(':')) + 1));
                const double left = origin;
                // At a size of 16.4 pixels the head is 717 * 16.4 / 1000, about 11.8 pixels wide.
                const double right = origin + 717 * head.ppem / 1000;
                const int stem = ctx.Metrics().stemThicknessDev;
                const int upLeft = ctx.GetStemX(TRUE, FALSE, x);
                const int downLeft = ctx.GetStemX(FALSE, FALSE, x);
                const std::string what = "size " + std::to_string(size) + " zoom " +
                                         std::to_string(zoom) + ", " + std::to_string(dpi) + " dpi";
                // GetStemX returns the stem's left edge, so the thickness is added to reach the
                // right edge of an up stem. A down stem is compared by its left edge directly.
                EXPECT_LE(std::abs(upLeft + stem - right), 0.5) << "up, " << what;
                EXPECT_LE(std::abs(downLeft - left), 0.5) << "down, " << what;
            }
        }
    }
}

TEST(Symbols, AGraceSlashIsOneStrokeWithAPenAsWideAsTheStem) {
    // A sloped line drawn as a run of one-pixel lines is a staircase on paper: the slash is
    // one path stroked with a pen of the stem's width, on the screen and on a printer.
    for (int dpi : {96, 600}) {
        auto* device = new CRecordingDevice(dpi, dpi, 8000, 8000);
        CDC dc(device);
        CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
        for (int flags : {0, 1}) {
            for (int stem : {1, 2}) {
                device->Clear();
                // The third argument asks for the slash. The stem end lies above the staff for
                // stem 1 and below it for stem 2, and both are tried with and without a flag.
                ctx.DrawStem(stem, TRUE, TRUE, flags, 200, 4, stem == 1 ? -40 : 400, nullptr);
                std::vector<std::string> paths;
                for (const std::string& line : device->Log()) {
                    // Other records, such as those of the stem and the flag, are passed over; the
                    // slash is what must appear as a path.
                    if (line.rfind("Path", 0) == 0) {
                        paths.push_back(line);
                    }
                }
                const std::string what = std::to_string(dpi) + " dpi, stem " +
                                         std::to_string(stem) + ", flags " + std::to_string(flags);
                ASSERT_EQ(1u, paths.size()) << what;
                // A stem thickness below one pixel is still drawn with a pen of 1. The trailing
                // space keeps a width of 1 from matching 12.
                const std::string pen =
                    "stroke solid " + std::to_string(std::max(1, ctx.Metrics().stemThicknessDev)) +
                    " ";
                EXPECT_NE(std::string::npos, paths[0].find(pen)) << paths[0] << ", " << what;
            }
        }
    }
}

// Reads the recorded path text to check its shape as well as its pen, for hooks pointing down and
// up.
TEST(Symbols, ATupletBracketIsOnePathOfTwoHookedHalves) {
    // A sloped bracket drawn as runs of one-pixel lines is a staircase on paper: its two
    // halves, each with its hook, are one path stroked with a pen of the stem's width, and
    // no line is drawn pixel by pixel.
    for (int dpi : {96, 600}) {
        auto* device = new CRecordingDevice(dpi, dpi, 8000, 8000);
        CDC dc(device);
        CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
        for (BOOL hooksDown : {TRUE, FALSE}) {
            device->Clear();
            // The bracket rises by 90 units over 600, so a bracket made of one-pixel lines would
            // show up in the log as "Line" records.
            ctx.DrawTupletBracket(0, -100, 600, -190, 3, hooksDown, 64, 1, 1, nullptr);
            std::vector<std::string> paths;
            for (const std::string& line : device->Log()) {
                EXPECT_NE(0u, line.rfind("Line", 0)) << line;
                if (line.rfind("Path", 0) == 0) {
                    paths.push_back(line);
                }
            }
            const std::string what = std::to_string(dpi) + " dpi, hooks " +
                                     (hooksDown ? "down" : "up");
            ASSERT_EQ(1u, paths.size()) << what;
            const std::string pen =
                "stroke solid " + std::to_string(std::max(1, ctx.Metrics().stemThicknessDev)) + " ";
            EXPECT_NE(std::string::npos, paths[0].find(pen)) << paths[0] << ", " << what;
            // Two figures of three points: hook, end, the gap at the number.
            const std::string& p = paths[0];
            size_t nFigures = 0;
            size_t nLines = 0;
            // Slides a window of three characters over the path after the colon and counts the
            // move and line commands. Matching the spaces on both sides keeps letters inside other
            // words out of the count.
            for (size_t i = p.find(':'); i + 2 < p.size(); ++i) {
                nFigures += p.compare(i, 3, " M ") == 0 ? 1 : 0;
                nLines += p.compare(i, 3, " L ") == 0 ? 1 : 0;
            }
            EXPECT_EQ(2u, nFigures) << p;
            // Three points make one move and two lines, so two halves give 2 moves and 4 lines. A
            // bracket drawn without its gap or without a hook would change these counts.
            EXPECT_EQ(4u, nLines) << p;
        }
    }
}
