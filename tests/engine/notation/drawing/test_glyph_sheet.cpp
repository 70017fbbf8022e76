// Every glyph of the music font drawn through the drawing context: a sheet of them on
// staves at zooms 64 and 128 (saved as PNG files next to the test), and for each glyph
// at normal and grace size, its ink inside the rectangle the context reports for it.
#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <string>
#include <vector>

using QV::CDurevaDC;

namespace {

// A glyph and the staff position it is shown at.
struct SheetGlyph {
    // Cast to BYTE wherever it is drawn, so a code must stay within 0 to 255.
    int code;
    int position;
};

// Both tests walk this list, so a code added here appears on the sheet and has its rectangle
// checked. Each entry must leave ink, because the rectangle test stops at a glyph that draws
// nothing. The loops after the table add runs of consecutive codes that share one position.
std::vector<SheetGlyph> AllGlyphs() {
    std::vector<SheetGlyph> g = {
        {42, 3},   {43, 1},   {45, 3},   {46, 3},  {47, 3},  {68, 4},   {69, 4},   {70, 4},
        {71, 4},   {72, -1},  {73, -1},  {74, 7},  {75, 7},  {87, 3},   {88, 1},   {89, 3},
        {120, -3}, {121, 9},  {90, 3},   {91, 3},  {92, 3},  {93, 3},   {94, 5},   {95, 7},
        {96, 3},   {97, 5},   {98, 1},   {99, 3},  {100, 5}, {101, 5},  {206, 5},  {207, 1},
        {208, 3},  {209, 5},  {210, 5},  {102, 9}, {109, 9}, {112, 9},  {115, 9},  {122, 9},
        {103, -4}, {113, 10}, {114, 10}, {116, 3}, {117, 3}, {123, 7},  {124, 7},  {125, 7},
        {203, 3},  {204, -1}, {205, 7},  {229, 4}, {230, 4}, {106, -3}, {107, -3}, {108, -3},
        {110, -3}, {111, -3}, {37, -1},  {38, -1},
    };
    for (int c = 48; c <= 57; ++c) {
        g.push_back({c, 1});
    }
    for (int c = 58; c <= 67; ++c) {
        g.push_back({c, -3});
    }
    for (int c = 76; c <= 85; ++c) {
        g.push_back({c, 4});
    }
    // Code 173 is left out of the run, which therefore adds 19 entries, not 20.
    for (int c = 163; c <= 182; ++c) {
        if (c != 173) {
            g.push_back({c, -3});
        }
    }
    for (int c = 188; c <= 194; ++c) {
        g.push_back({c, 4});
    }
    for (int c = 219; c <= 228; ++c) {
        g.push_back({c, 4});
    }
    for (int c = 211; c <= 216; ++c) {
        g.push_back({c, -1});
    }
    return g;
}

// Scans the whole image for pixels that are not pure white, so faint edge pixels count as ink too;
// the mask ignores the unused top byte. The result is relative to the origin, with right and
// bottom exclusive: a single pixel at (105, 200) with origin (100, 200) gives {5, 0, 6, 1}. An
// all-white image gives an empty rectangle.
RECT InkBox(const QImage& image, int originX, int originY) {
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF) {
                continue;
            }
            const LONG px = x - originX;
            const LONG py = y - originY;
            // The first ink pixel replaces the zero rectangle; merging with it instead would
            // always pull the origin into the box.
            if (!any) {
                box = RECT{px, py, px + 1, py + 1};
                any = true;
            } else {
                box.left = std::min(box.left, px);
                box.top = std::min(box.top, py);
                box.right = std::max(box.right, px + 1);
                box.bottom = std::max(box.bottom, py + 1);
            }
        }
    }
    return box;
}

// Rounds toward minus infinity, where plain division would round toward zero; b must be positive.
// For -130 and 64 it gives -(193 / 64) = -3, not -2.
LONG FloorDiv(LONGLONG a, LONGLONG b) {
    return static_cast<LONG>(a >= 0 ? a / b : -((-a + b - 1) / b));
}
// Rounds up by mirroring FloorDiv: 130 and 64 give 3, -130 and 64 give -2.
LONG CeilDiv(LONGLONG a, LONGLONG b) {
    return -FloorDiv(-a, b);
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// caller carries on.
void DrawSheet(int zoom, const std::string& file) {
    const std::vector<SheetGlyph> glyphs = AllGlyphs();
    const int ss = 9 * zoom / 64; // staff space of size 120 at 96 dpi
    const int columns = 10;
    const int cellWidth = 6 * ss;
    const int rowHeight = 14 * ss;
    // Rounds up so that a partly filled last row still gets its height.
    const int rows = static_cast<int>((glyphs.size() + columns - 1) / columns);
    QImage image(columns * cellWidth, rows * rowHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block destroys both contexts before the image is saved, ctx ahead of the dc it
        // points to.
        CDC dc(new CPainterDevice(&image, 96, 96));
        CDurevaDC ctx(&dc, 120, zoom, 0, 0, FALSE, FALSE);
        ASSERT_EQ(ctx.Metrics().staffSpaceDev, ss);
        CFont label;
        label.CreateFont(-std::max(9, ss), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                         "Liberation Sans");
        CBrush grey(RGB(170, 170, 170));
        const DWORD blue = 1;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const int x0 = static_cast<int>(i % columns) * cellWidth;
            const int y0 = static_cast<int>(i / columns) * rowHeight;
            // Moves the origin to the top staff line, five spaces below the cell's top. At zoom
            // 64, entry 23 sits in column 3, row 2, so its origin is (162, 297).
            dc.SetViewportOrg(x0, y0 + 5 * ss);
            ctx.SetMode(3);
            for (int line = 0; line < 5; ++line) {
                const RECT r{ss / 2, line * ss, cellWidth - ss / 2,
                             line * ss + ctx.Metrics().lineThicknessDev};
                dc.FillRect(&r, &grey);
            }
            ctx.DrawGlyphAt(2 * ss, glyphs[i].position, static_cast<BYTE>(glyphs[i].code),
                            glyphs[i].code == 71 ? &blue : nullptr);
            // Back to the cell's corner, so the code number is placed from there and not from the
            // staff.
            dc.SetViewportOrg(x0, y0);
            dc.SelectObject(&label);
            dc.SetTextColor(RGB(160, 0, 0));
            dc.SetBkMode(TRANSPARENT);
            dc.TextOut(2, 1, std::to_string(glyphs[i].code));
            dc.SetTextColor(RGB(0, 0, 0));
        }
        // The label font is destroyed before the dc, so it must not still be selected at that
        // point.
        dc.SelectStockObject(DEFAULT_GUI_FONT);
    }
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
}

} // namespace

TEST(GlyphSheet, SavedAtZoom64And128) {
    for (int zoom : {64, 128}) {
        const std::string file =
            std::string(QUILLORA_TEST_OUTPUT) + "/glyph-sheet-" + std::to_string(zoom) + ".png";
        DrawSheet(zoom, file);
        QImage saved(QString::fromStdString(file));
        EXPECT_FALSE(saved.isNull()) << file;
    }
}

// Draws each glyph alone, at both zooms and both sizes, and compares the pixels found with the
// reported rectangle.
TEST(GlyphSheet, InkLiesInsideTheGlyphRectangle) {
    for (int zoom : {64, 128}) {
        for (BOOL grace : {FALSE, TRUE}) {
            for (const SheetGlyph& g : AllGlyphs()) {
                SCOPED_TRACE(::testing::Message()
                             << "code " << g.code << " zoom " << zoom << (grace ? " grace" : ""));
                const int ss = 9 * zoom / 64;
                QImage image(16 * ss, 22 * ss, QImage::Format_RGB32);
                image.fill(Qt::white);
                // The origin leaves room on all sides, since ink cut off by the image edge would
                // escape the measurement.
                const int ox = 6 * ss;
                const int oy = 11 * ss;
                RECT rect{};
                int vx = 0;
                {
                    CDC dc(new CPainterDevice(&image, 96, 96));
                    CDurevaDC ctx(&dc, 120, zoom, 0, 0, FALSE, FALSE);
                    dc.SetViewportOrg(ox, oy);
                    // Grace size has to be on before drawing, and the same flag goes to
                    // GetGlyphRectAt so that both describe one size.
                    if (grace) {
                        ctx.BeginGraceSize(TRUE);
                    }
                    ctx.DrawGlyphAt(0, g.position, static_cast<BYTE>(g.code), nullptr);
                    ctx.GetGlyphRectAt(0, g.position, static_cast<BYTE>(g.code), grace, rect);
                    // Kept for use after the block, where ctx no longer exists; read before grace
                    // size ends.
                    vx = ctx.Metrics().viewportExtX;
                    ctx.EndGraceSize();
                }
                const RECT ink = InkBox(image, ox, oy);
                ASSERT_FALSE(IsRectEmpty(&ink)) << "the glyph draws something";
                // The rectangle in pixels, rounded outward.
                const RECT dev{FloorDiv(LONGLONG{rect.left} * vx, 64),
                               FloorDiv(LONGLONG{rect.top} * vx, 64),
                               CeilDiv(LONGLONG{rect.right} * vx, 64),
                               CeilDiv(LONGLONG{rect.bottom} * vx, 64)};
                // Scaling by vx / 64 turns the reported rectangle into pixels. With vx 90, a left
                // of -5 becomes -7.03 and rounds out to -8, so a partly covered pixel still counts
                // as inside.
                EXPECT_GE(ink.left, dev.left);
                EXPECT_GE(ink.top, dev.top);
                EXPECT_LE(ink.right, dev.right);
                EXPECT_LE(ink.bottom, dev.bottom);
                // And it is the ink's rectangle, not just a larger one.
                EXPECT_LE(RectWidth(dev), RectWidth(ink) + 3);
                // Outward rounding adds less than one pixel per side; the limit of 3 leaves a
                // little more slack, so ink 20 pixels high allows a rectangle of up to 23.
                EXPECT_LE(RectHeight(dev), RectHeight(ink) + 3);
            }
        }
    }
}
