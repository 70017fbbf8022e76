// The QPainter back end: it gives the metrics the metrics-only device gives, draws text
// where it was measured, glyph ink inside the glyph boxes, and the GDI pixel rules.
#include "GdiTestUtil.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

namespace {

struct FontCase {
    const char* face;
    int height;
    BYTE charSet;
};

// Negative heights ask GDI for the character (em) height rather than the cell height. The symbol
// face comes at a small and a large size, and the text faces cover the default character set.
const FontCase kFonts[] = {
    {"Sonorix", -16, SYMBOL_CHARSET},
    {"Sonorix", -75, SYMBOL_CHARSET},
    {"Liberation Sans", -13, DEFAULT_CHARSET},
    {"Times New Roman", -12, DEFAULT_CHARSET},
};

void Select(CDC& dc, CFont& font, const FontCase& c) {
    font.CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charSet, 0, 0, 0, 0, c.face);
    dc.SelectObject(&font);
}

} // namespace

// Both devices get the same 96 dpi and the same 200 x 100 area, so a difference in the figures
// below can only come from the back ends. Layout measured on one device would not fit drawing on
// the other if they disagreed.
TEST(Painter, SameMetricsAsTheMetricsOnlyDevice) {
    gditest::LoadMusicFont();
    QImage image = gditest::WhiteImage(200, 100);
    CDC painted(new CPainterDevice(&image, 96, 96));
    CDC measured(new CMetricsDevice(96, 96, 200, 100));
    EXPECT_EQ(painted.GetDeviceCaps(LOGPIXELSX), measured.GetDeviceCaps(LOGPIXELSX));
    // The painter device is given only the image and the resolution, so its width in pixels has to
    // come from the image.
    EXPECT_EQ(painted.GetDeviceCaps(HORZRES), 200);
    // The last string holds single bytes above 0x7F, which go wrong if a char is sign-extended on
    // its way to a glyph lookup.
    const std::string texts[] = {"Hamburgefonts", "GGG*|", "1234567890", "\xe9t\xe9"};
    for (const FontCase& c : kFonts) {
        CFont a;
        CFont b;
        Select(painted, a, c);
        Select(measured, b, c);
        TEXTMETRIC ta;
        TEXTMETRIC tb;
        painted.GetTextMetrics(&ta);
        measured.GetTextMetrics(&tb);
        EXPECT_EQ(std::memcmp(&ta, &tb, sizeof ta), 0) << c.face << " " << c.height;
        OUTLINETEXTMETRIC oa;
        OUTLINETEXTMETRIC ob;
        painted.GetOutlineTextMetrics(sizeof oa, &oa);
        measured.GetOutlineTextMetrics(sizeof ob, &ob);
        EXPECT_EQ(oa.otmptSuperscriptOffset, ob.otmptSuperscriptOffset);
        EXPECT_EQ(oa.otmptSubscriptOffset, ob.otmptSubscriptOffset);
        for (const std::string& t : texts) {
            EXPECT_EQ(painted.GetTextExtent(t), measured.GetTextExtent(t)) << c.face << " " << t;
        }
        // A const object without an initialiser compiles only because this MAT2 sets its own
        // members by default; the plain Windows struct would need them filled in.
        const MAT2 identity;
        // GGO_METRICS returns no outline data, hence the zero size and null buffer. All 256 codes
        // are asked for, so codes without a visible glyph have to agree too.
        for (UINT ch = 0; ch < 256; ++ch) {
            GLYPHMETRICS ga;
            GLYPHMETRICS gb;
            painted.GetGlyphOutline(ch, GGO_METRICS, &ga, 0, nullptr, &identity);
            measured.GetGlyphOutline(ch, GGO_METRICS, &gb, 0, nullptr, &identity);
            EXPECT_EQ(std::memcmp(&ga, &gb, sizeof ga), 0) << c.face << " code " << ch;
        }
    }
}

// Draws a string once whole and once in two pieces, the second placed at the measured width of the
// first. Equal images mean that the extent is exactly the distance the pen moves; kerning or a
// fraction of a pixel carried across the split would make them differ.
TEST(Painter, TextIsDrawnWhereItWasMeasured) {
    gditest::LoadMusicFont();
    for (const FontCase& c : kFonts) {
        const std::string head = c.charSet == SYMBOL_CHARSET ? "GH." : "Hamb";
        const std::string tail = c.charSet == SYMBOL_CHARSET ? "LOZ" : "urgefonts";
        QImage whole = gditest::WhiteImage(400, 160);
        QImage parts = gditest::WhiteImage(400, 160);
        {
            // The inner scope destroys the device context before the image is compared, so
            // painting has ended by then.
            CDC dc(new CPainterDevice(&whole, 96, 96));
            CFont font;
            Select(dc, font, c);
            dc.SetBkMode(TRANSPARENT);
            dc.TextOut(5, 10, head + tail);
        }
        {
            CDC dc(new CPainterDevice(&parts, 96, 96));
            CFont font;
            Select(dc, font, c);
            // With an opaque background the tail's text cell could paint over ink of the head that
            // reaches past its advance width.
            dc.SetBkMode(TRANSPARENT);
            dc.TextOut(5, 10, head);
            dc.TextOut(5 + dc.GetTextExtent(head).cx, 10, tail);
        }
        EXPECT_EQ(whole, parts) << c.face << " " << c.height;
        // Two blank images are equal as well, so the comparison above proves nothing unless there
        // is ink.
        EXPECT_NE(gditest::InkBox(whole).right, 0) << "something was drawn";
    }
}

TEST(Painter, GlyphInkLiesInsideTheGlyphBox) {
    gditest::LoadMusicFont();
    for (int height : {-16, -48}) {
        // Starts at 33 to pass over the control codes and the space.
        for (int ch = 33; ch < 256; ++ch) {
            // The pen position (60, 150) leaves more than one em of the larger font, 48, on every
            // side, which keeps ink that strays out of its box visible to the check.
            QImage image = gditest::WhiteImage(240, 300);
            RECT box{};
            {
                CDC dc(new CPainterDevice(&image, 96, 96));
                CFont font;
                font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0,
                                "Sonorix");
                dc.SelectObject(&font);
                dc.SetBkMode(TRANSPARENT);
                // Glyph origins are given relative to the baseline, so the y passed to TextOut has
                // to be the baseline for the box below to be right.
                dc.SetTextAlign(TA_BASELINE);
                const char c = static_cast<char>(ch);
                dc.TextOut(60, 150, &c, 1);
                GLYPHMETRICS gm;
                const MAT2 identity;
                dc.GetGlyphOutline(static_cast<UINT>(ch), GGO_METRICS, &gm, 0, nullptr, &identity);
                // The origin's y counts upward from the baseline while image rows count downward,
                // hence the subtraction. With origin (1, 12) and an 8 x 14 black box, the box is
                // left 61, top 138, right 69, bottom 152.
                box = RECT{60 + gm.gmptGlyphOrigin.x, 150 - gm.gmptGlyphOrigin.y,
                           60 + gm.gmptGlyphOrigin.x + static_cast<LONG>(gm.gmBlackBoxX),
                           150 - gm.gmptGlyphOrigin.y + static_cast<LONG>(gm.gmBlackBoxY)};
            }
            const RECT ink = gditest::InkBox(image);
            // A code that draws nothing has no ink to place, and its empty rectangle would fail
            // the comparisons with a box near x = 60.
            if (IsRectEmpty(&ink)) {
                continue;
            }
            EXPECT_GE(ink.left, box.left) << "code " << ch << " height " << height;
            EXPECT_GE(ink.top, box.top) << "code " << ch << " height " << height;
            EXPECT_LE(ink.right, box.right) << "code " << ch << " height " << height;
            EXPECT_LE(ink.bottom, box.bottom) << "code " << ch << " height " << height;
        }
    }
}

TEST(Painter, PixelRulesOfLinesRectanglesAndRegions) {
    QImage image = gditest::WhiteImage(60, 60);
    // Declared outside the drawing scope because the pixel loop at the end still asks it for hit
    // tests.
    CRgn region;
    {
        CDC dc(new CPainterDevice(&image, 96, 96));
        dc.MoveTo(0, 0);
        dc.LineTo(10, 0); // pixels 0..9
        dc.MoveTo(0, 5);
        dc.LineTo(5, 10); // diagonal, (5, 10) left out
        const RECT r{20, 0, 30, 5};
        CBrush black(RGB(0, 0, 0));
        dc.FillRect(&r, &black); // columns 20..29, rows 0..4
        const POINT tri[3] = {{30, 30}, {58, 30}, {30, 58}};
        region.CreatePolygonRgn(tri, 3, ALTERNATE);
        // PaintRgn takes the brush selected in the device context, unlike FillRect, which is
        // handed one.
        dc.SelectObject(&black);
        dc.PaintRgn(&region);
    }
    EXPECT_TRUE(gditest::IsInk(image, 9, 0));
    EXPECT_FALSE(gditest::IsInk(image, 10, 0));
    EXPECT_TRUE(gditest::IsInk(image, 4, 9));
    EXPECT_FALSE(gditest::IsInk(image, 5, 10));
    EXPECT_TRUE(gditest::IsInk(image, 29, 4));
    EXPECT_FALSE(gditest::IsInk(image, 30, 4));
    EXPECT_FALSE(gditest::IsInk(image, 29, 5));
    // Starts two pixels before the triangle's corner and runs to the image edge, so paint outside
    // the region is caught as well as holes in it.
    for (int y = 28; y < 60; ++y) {
        for (int x = 28; x < 60; ++x) {
            EXPECT_EQ(gditest::IsInk(image, x, y), static_cast<bool>(region.PtInRegion(x, y)))
                << x << "," << y;
        }
    }
}

TEST(Painter, PathsFillInsideTheirRegion) {
    QImage image = gditest::WhiteImage(320, 140);
    RECT box{};
    {
        CDC dc(new CPainterDevice(&image, 96, 96));
        // Seven points make two cubics: a start point and three more for each curve. The last
        // point repeats the first, so the outline closes without CloseFigure.
        const POINT pts[7] = {{20, 100}, {80, 20}, {220, 20}, {280, 100},
                              {220, 40}, {80, 40}, {20, 100}};
        dc.SelectStockObject(BLACK_BRUSH);
        // Without a pen only the fill leaves ink; an outline stroke would widen the shape beyond
        // the region it is compared with.
        dc.SelectStockObject(NULL_PEN);
        dc.BeginPath();
        dc.PolyBezier(pts, 7);
        dc.EndPath();
        dc.StrokeAndFillPath();
        // Filling consumes the path, so the same one is built again for the region.
        dc.BeginPath();
        dc.PolyBezier(pts, 7);
        dc.EndPath();
        CRgn region;
        region.CreateFromPath(&dc);
        region.GetRgnBox(&box);
    }
    const RECT ink = gditest::InkBox(image);
    // Antialiased edges may touch a pixel whose centre is outside, never more.
    EXPECT_GE(ink.left, box.left - 1);
    EXPECT_GE(ink.top, box.top - 1);
    EXPECT_LE(ink.right, box.right + 1);
    EXPECT_LE(ink.bottom, box.bottom + 1);
    // The outline runs from x = 20 to 280, so a width above 200 shows that the shape was filled
    // over most of its length and not just somewhere inside the box.
    EXPECT_GT(ink.right - ink.left, 200);
    image.save(QString(QUILLORA_TEST_OUTPUT) + "/painter-path.png");
}

TEST(Painter, GlyphRunsOfQtDrawWhereTheOutlinesDo) {
    // Outlines are filled without a GUI application and drawn as Qt glyph runs with one:
    // the ink of both lies in the same place, within a pixel.
    gditest::LoadMusicFont();
    auto draw = [](QImage& image) {
        CDC dc(new CPainterDevice(&image, 96, 96));
        CFont font;
        font.CreateFont(-32, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "Sonorix");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(20, 20, "GaL");
        // The font is destroyed before the device context, being declared after it, so it is
        // deselected first.
        dc.SelectStockObject(DEFAULT_GUI_FONT);
    };
    QImage filled = gditest::WhiteImage(200, 200);
    // The first drawing has to happen without an application object. The one created below is
    // static and lasts until the process ends, so no test that runs earlier in this process may
    // create one.
    ASSERT_EQ(qGuiApp, nullptr) << "this test starts the application itself";
    draw(filled);
    // QGuiApplication keeps references to argc and argv, so they need to live as long as the
    // application, which is why they are static too.
    static int argc = 1;
    static char name[] = "test_platform_gdi";
    static char* argv[] = {name, nullptr};
    // Qt chooses its platform plugin while the application is constructed, so the variable has to
    // be set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window is shown
    }
    static QGuiApplication app(argc, argv);
    QImage run = gditest::WhiteImage(200, 200);
    draw(run);
    const RECT a = gditest::InkBox(filled);
    const RECT b = gditest::InkBox(run);
    EXPECT_NE(a.right, 0);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.right, b.right, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
}
