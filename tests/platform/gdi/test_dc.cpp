// The device context's state machine: mapping, saved states, objects, and what reaches
// the back end (recorded) for lines, rectangles, paths, regions and text.
#include "GdiTestUtil.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Each test draws through a new dc into a device that logs operations as lines of text, and most
// assertions read that log.
class Recorded : public ::testing::Test {
protected:
    void SetUp() override {
        device = new CRecordingDevice(96, 96, 640, 480);
        dc.Attach(device);
    }
    // The mode comes first because extents set in MM_TEXT are ignored. The window extent precedes
    // the viewport extent because the viewport is the one trimmed to keep both scales equal.
    // Isotropic(64, 9) maps 64 logical units to 9 pixels.
    void Isotropic(int window, int viewport) {
        dc.SetMapMode(MM_ISOTROPIC);
        dc.SetWindowExt(window, window);
        dc.SetViewportExt(viewport, viewport);
    }
    // Needs at least one logged line, since back() on an empty log is undefined.
    const std::string& Last() const { return device->Log().back(); }

    CRecordingDevice* device = nullptr;
    CDC dc;
};

struct GlyphAt {
    int ch;
    double x;
    double y;
};

// The glyphs of a recorded "Glyphs" line.
std::vector<GlyphAt> ParseGlyphs(const std::string& line) {
    std::vector<GlyphAt> out;
    // Parsing starts after the first colon. Without a colon, npos + 1 wraps to 0 and the whole
    // line is read.
    std::istringstream in(line.substr(line.find(':') + 1));
    std::string token;
    while (in >> token) {
        GlyphAt g{};
        char at = 0;
        char comma = 0;
        std::istringstream t(token);
        // A token is the character code, one separator character, x, a comma and y. The code is
        // read as a number, so it can be compared with the byte of the text.
        t >> g.ch >> at >> g.x >> comma >> g.y;
        out.push_back(g);
    }
    return out;
}

} // namespace

TEST_F(Recorded, MappingModes) {
    struct Case {
        int mode;
        POINT windowOrg;
        SIZE windowExt;
        POINT viewportOrg;
        SIZE viewportExt;
        POINT logical;
        POINT device;
    } cases[] = {
        {MM_TEXT, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {10, 20}, {10, 20}},
        {MM_TEXT, {5, 5}, {1, 1}, {100, 50}, {1, 1}, {10, 20}, {105, 65}},
        {MM_ISOTROPIC, {0, 0}, {64, 64}, {0, 0}, {9, 9}, {64, 128}, {9, 18}},
        {MM_ISOTROPIC, {0, 0}, {64, 64}, {0, 0}, {9, 9}, {32, -32}, {5, -4}}, // 4.5 rounds up
        {MM_ISOTROPIC, {0, 0}, {64, 64}, {7, 3}, {18, 18}, {-64, 64}, {-11, 21}},
        {MM_ISOTROPIC, {64, 0}, {64, 64}, {0, 0}, {9, 9}, {128, 0}, {9, 0}},
    };
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin. In
    // the fifth row x is -64 * 18 / 64 + 7 = -11 and y is 64 * 18 / 64 + 3 = 21. Halves round
    // towards positive infinity, so 4.5 gives 5 but -4.5 gives -4. The dc is shared by the rows,
    // so each one sets the mode, both origins and both extents.
    for (const Case& c : cases) {
        dc.SetMapMode(c.mode);
        dc.SetWindowOrg(c.windowOrg.x, c.windowOrg.y);
        dc.SetWindowExt(c.windowExt.cx, c.windowExt.cy);
        dc.SetViewportExt(c.viewportExt.cx, c.viewportExt.cy);
        dc.SetViewportOrg(c.viewportOrg.x, c.viewportOrg.y);
        POINT p = c.logical;
        dc.LPtoDP(&p);
        EXPECT_EQ(p, c.device) << "logical " << c.logical.x << "," << c.logical.y;
        dc.DPtoLP(&p);
        // The way back cannot recover what rounding lost. With 9 pixels for 64 units a pixel spans
        // about 7 units: 32 maps to pixel 5, which stands for about 35.6.
        EXPECT_NEAR(p.x, c.logical.x, 64 / std::max<LONG>(1, c.viewportExt.cx));
        EXPECT_NEAR(p.y, c.logical.y, 64 / std::max<LONG>(1, c.viewportExt.cy));
    }
}

TEST_F(Recorded, IsotropicExtentsKeepEqualScales) {
    Isotropic(64, 9);
    // The smaller side wins: 20 by 10 becomes 10 by 10, as does 10 by 30 below, because the window
    // extent is square.
    dc.SetViewportExt(20, 10);
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{10, 10}));
    dc.SetViewportExt(10, 30);
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{10, 10}));
    // Extents are ignored in MM_TEXT, and leaving MM_ISOTROPIC forgets them.
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowExt(5, 5);
    EXPECT_EQ(dc.GetWindowExt(), (SIZE{1, 1}));
    EXPECT_EQ(dc.SetMapMode(3), 0) << "other mapping modes are refused";
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
}

TEST_F(Recorded, SavedStatesAreRestoredByLevel) {
    dc.SetTextColor(RGB(1, 0, 0));
    EXPECT_EQ(dc.SaveDC(), 1);
    dc.SetTextColor(RGB(2, 0, 0));
    Isotropic(64, 9);
    EXPECT_EQ(dc.SaveDC(), 2);
    dc.SetTextColor(RGB(3, 0, 0));
    dc.SetMapMode(MM_TEXT);
    EXPECT_EQ(dc.SaveDC(), 3);

    // A negative level counts back from the newest save, while a positive one is the number SaveDC
    // answered. Either way the restored level and those above it are dropped: -1 leaves levels 1
    // and 2, and then 2 leaves only level 1.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), RGB(3, 0, 0));
    EXPECT_TRUE(dc.RestoreDC(2));
    EXPECT_EQ(dc.GetTextColor(), RGB(2, 0, 0));
    EXPECT_EQ(dc.GetMapMode(), MM_ISOTROPIC);
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{9, 9}));
    EXPECT_FALSE(dc.RestoreDC(2)) << "level 2 is gone";
    EXPECT_TRUE(dc.RestoreDC(1));
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 0, 0));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    // Level 1 was the last saved state, so a relative restore has nothing left to return to.
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST_F(Recorded, LinesLeaveOutTheirEndPoint) {
    dc.MoveTo(0, 0);
    dc.LineTo(10, 0);
    EXPECT_EQ(Last(), "Line 0,0 10,0 solid 1 #000000");
    // The current position moves to the end point although that pixel is not drawn, so the next
    // line starts there and joined lines do not draw the corner twice.
    EXPECT_EQ(dc.GetCurrentPosition(), (POINT{10, 0}));
    CPen dotted(PS_DOT, 0, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(&dotted);
    ASSERT_NE(old, nullptr);
    dc.LineTo(10, 10);
    EXPECT_EQ(Last(), "Line 10,0 10,10 dot 1 #FF0000");
    dc.SelectObject(old);
    dc.SelectStockObject(NULL_PEN);
    // The log size is compared because Last() would still show the earlier dotted line if nothing
    // new were logged.
    const std::size_t n = device->Log().size();
    dc.LineTo(0, 0);
    EXPECT_EQ(device->Log().size(), n) << "the null pen draws nothing";
}

TEST_F(Recorded, PenWidthsFollowTheMapping) {
    Isotropic(64, 9);
    struct Case {
        int style;
        int width;
        const char* pen;
    } cases[] = {
        {PS_SOLID, 0, "solid 1"},  {PS_SOLID, 1, "solid 1"}, {PS_DASH, 4, "dash 1"},
        {PS_SOLID, 64, "solid 9"}, {PS_DOT, 64, "solid 9"}, // styles need one pixel
    };
    // Widths scale by 9/64 with a minimum of one pixel: 4 units give 0.56 and are drawn as 1, 64
    // units give 9. A dotted pen that comes out 9 pixels wide turns solid, while the dashed one at
    // 1 pixel keeps its style.
    for (const Case& c : cases) {
        CPen pen(c.style, c.width, RGB(0, 0, 0));
        dc.SelectObject(&pen);
        dc.MoveTo(0, 0);
        dc.LineTo(640, 0);
        EXPECT_NE(Last().find(c.pen), std::string::npos) << Last();
        // The pen lives for one pass of the loop, so a stock pen takes its place before it is
        // destroyed.
        dc.SelectStockObject(BLACK_PEN);
    }
}

TEST_F(Recorded, RectanglesExcludeRightAndBottom) {
    CBrush grey(RGB(128, 128, 128));
    dc.SelectObject(&grey);
    dc.Rectangle(0, 0, 10, 5);
    // The fill comes first and the four edges go over it. The bottom edge runs at y 4 and the
    // right edge at x 9, the last row and column inside the rectangle. Lines leave out their end
    // point, so ending at 10 still covers pixel 9.
    const std::vector<std::string> expected = {
        "FillRect 0,0,10,5 #808080",     "Line 0,0 10,0 solid 1 #000000",
        "Line 0,4 10,4 solid 1 #000000", "Line 0,0 0,5 solid 1 #000000",
        "Line 9,0 9,5 solid 1 #000000",
    };
    EXPECT_EQ(device->Log(), expected);
    device->Clear();
    Isotropic(64, 9);
    const RECT r{0, 0, 64, 128};
    dc.FillRect(&r, &grey);
    EXPECT_EQ(Last(), "FillRect 0,0,9,18 #808080");
    dc.FillSolidRect(&r, RGB(0, 0, 255));
    EXPECT_EQ(Last(), "FillRect 0,0,9,18 #0000FF");
    // FillSolidRect leaves its colour behind as the background colour, which later opaque text
    // would use.
    EXPECT_EQ(dc.GetBkColor(), RGB(0, 0, 255));
}

TEST_F(Recorded, BezierPathsAreFilledEvenOddAndOutlined) {
    // One start point and three more for each curve: seven points make two curves, the second
    // running back to the start.
    const POINT pts[7] = {{0, 0}, {10, -20}, {30, -20}, {40, 0}, {30, -10}, {10, -10}, {0, 0}};
    dc.SelectStockObject(BLACK_BRUSH);
    EXPECT_FALSE(dc.StrokeAndFillPath()) << "no path yet";
    dc.BeginPath();
    EXPECT_FALSE(dc.PolyBezier(pts, 6)) << "3k + 1 points";
    EXPECT_TRUE(dc.PolyBezier(pts, 7));
    dc.EndPath();
    // With null arrays and size 0 only the number of points is answered. It is 7, so the refused
    // call with six points added nothing to the path.
    EXPECT_EQ(dc.GetPath(nullptr, nullptr, 0), 7);
    EXPECT_TRUE(dc.StrokeAndFillPath());
    EXPECT_EQ(Last(), "Path fill #000000 alternate stroke solid 1 #000000: M 0,0 C 10,-20 "
                      "30,-20 40,0 C 30,-10 10,-10 0,0");
    EXPECT_FALSE(dc.StrokeAndFillPath()) << "the path is used up";
}

TEST_F(Recorded, PolygonRegionsArePaintedInLogicalUnits) {
    const POINT corners[4] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    CRgn region;
    region.CreatePolygonRgn(corners, 4, ALTERNATE);
    CBrush red(RGB(255, 0, 0));
    dc.SelectObject(&red);
    dc.SetViewportOrg(5, 6);
    dc.PaintRgn(&region);
    EXPECT_EQ(Last(), "Region #FF0000: 5,6,69,70");
    // The viewport origin of 5,6 survives the change of mode. The 64 unit square was 64 pixels
    // wide before and is now 9, which puts its far corner at 14,15 instead of 69,70.
    Isotropic(64, 9);
    dc.PaintRgn(&region);
    EXPECT_EQ(Last(), "Region #FF0000: 5,6,14,15");
}

TEST_F(Recorded, ClipRegionsAreInDeviceUnits) {
    dc.SetViewportOrg(100, 0);
    // IntersectClipRect takes logical units, so the origin shifts it to 100..110. SelectClipRgn
    // below takes the region as device pixels and leaves it at 0..50.
    dc.IntersectClipRect(0, 0, 10, 10);
    EXPECT_EQ(Last(), "Clip 100,0,110,10");
    CRgn r;
    r.CreateRectRgn(0, 0, 50, 50);
    dc.SelectClipRgn(&r);
    EXPECT_EQ(Last(), "Clip 0,0,50,50");
    RECT box;
    dc.GetClipBox(&box);
    // Device 0 and 50 less the origin of 100 give -100 and -50.
    EXPECT_EQ(box, (RECT{-100, 0, -50, 50})) << "the box comes back in logical units";
    // The clip region is part of the saved state, and restoring it reaches the device again, which
    // is why a new clip line appears in the log.
    dc.SaveDC();
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(Last(), "Clip none");
    dc.RestoreDC(-1);
    EXPECT_EQ(Last(), "Clip 0,0,50,50");
}

TEST_F(Recorded, DeletingASelectedObjectIsSafe) {
    auto* brush = new CBrush(RGB(0, 255, 0));
    dc.SelectObject(brush);
    delete brush;
    dc.Rectangle(0, 0, 4, 4);
    // The fill is logged before the outline, so it is the first entry. It still has the colour of
    // the deleted brush.
    EXPECT_EQ(device->Log().front(), "FillRect 0,0,4,4 #00FF00");
    EXPECT_NE(dc.GetCurrentBrush(), nullptr);
}

// Text: the layout of positioned glyphs that every back end draws.
class RecordedText : public Recorded {
protected:
    void SetUp() override {
        // The base set-up must run first, because it attaches the device that the font is then
        // selected for.
        Recorded::SetUp();
        // A negative height asks for the em size, here 16 pixels, rather than for the height of
        // the whole cell.
        font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                        "Liberation Sans");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
    }
    CFont font;
};

TEST_F(RecordedText, GlyphsAdvanceByTheMeasuredWidths) {
    const std::string text = "Hamburgefonts";
    dc.TextOut(10, 20, text);
    const std::vector<GlyphAt> glyphs = ParseGlyphs(Last());
    ASSERT_EQ(glyphs.size(), text.size());
    int x = 10;
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(glyphs[i].ch, static_cast<BYTE>(text[i]));
        // Each glyph must start exactly where the widths of the characters before it, measured one
        // at a time, add up to.
        EXPECT_DOUBLE_EQ(glyphs[i].x, x) << "glyph " << i;
        x += dc.GetTextExtent(text.substr(i, 1)).cx;
    }
    EXPECT_EQ(dc.GetTextExtent(text).cx, x - 10) << "no kerning: the sum of the advances";
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    EXPECT_EQ(dc.GetTextExtent(text).cy, tm.tmHeight);
}

TEST_F(RecordedText, AlignmentPlacesTheBaseline) {
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const int width = dc.GetTextExtent("Mg").cx;
    // The logged y is the baseline. Top alignment puts it an ascent below the given point and
    // bottom alignment a descent above it. The centred case halves the width as an integer, so an
    // odd width loses its half pixel before the subtraction.
    struct Case {
        UINT align;
        double x;
        double y;
    } cases[] = {
        {TA_TOP | TA_LEFT, 100, 50.0 + tm.tmAscent},
        {TA_BASELINE | TA_LEFT, 100, 50},
        {TA_BOTTOM | TA_LEFT, 100, 50.0 - tm.tmDescent},
        {TA_TOP | TA_CENTER, 100.0 - width / 2, 50.0 + tm.tmAscent},
        {TA_BASELINE | TA_RIGHT, 100.0 - width, 50},
    };
    for (const Case& c : cases) {
        dc.SetTextAlign(c.align);
        dc.TextOut(100, 50, "Mg");
        const GlyphAt first = ParseGlyphs(Last()).front();
        EXPECT_DOUBLE_EQ(first.x, c.x) << "align " << c.align;
        EXPECT_DOUBLE_EQ(first.y, c.y) << "align " << c.align;
    }
}

TEST_F(RecordedText, EscapementTurnsTheBaseline) {
    CFont up;
    // Angles are in tenths of a degree, so 900 is a quarter turn. The log shows it as 90.
    up.CreateFont(-16, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                  "Liberation Sans");
    dc.SelectObject(&up);
    dc.SetTextAlign(TA_BASELINE);
    dc.TextOut(100, 100, "AB");
    const std::vector<GlyphAt> g = ParseGlyphs(Last());
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NE(Last().find(" 90 "), std::string::npos) << Last();
    EXPECT_NEAR(g[1].x, 100, 1e-9);
    // Device y grows downwards, so moving up by the advance of "A" lowers y while x stays where it
    // was.
    EXPECT_NEAR(g[1].y, 100 - dc.GetTextExtent("A").cx, 1e-9) << "counter-clockwise: upward";
}

TEST_F(RecordedText, OpaqueBackgroundFillsTheCell) {
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 255, 0));
    dc.TextOut(0, 0, "x");
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const std::string cell = "FillRect 0,0," + std::to_string(dc.GetTextExtent("x").cx) + "," +
                             std::to_string(tm.tmHeight) + " #FFFF00";
    // The background is filled before the glyphs are drawn, which makes it the last entry but one.
    EXPECT_EQ(device->Log().at(device->Log().size() - 2), cell);
}

TEST_F(RecordedText, MetricsAreInTheUnitsOfTheMapping) {
    TEXTMETRIC device16;
    dc.GetTextMetrics(&device16);
    const int width = dc.GetTextExtent("Hamburg").cx;
    // The same font height in logical units of 64 per 8 pixels is 8 times larger there, and
    // its metrics come back in those units.
    Isotropic(64, 8);
    CFont logical;
    // 128 units at 8 pixels per 64 are again 16 pixels, the size of the fixture's font. The same
    // pixel metrics therefore come back multiplied by 8, so an ascent of 14 pixels would read 112.
    logical.CreateFont(-128, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                       "Liberation Sans");
    dc.SelectObject(&logical);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    EXPECT_EQ(tm.tmAscent, device16.tmAscent * 8);
    EXPECT_EQ(tm.tmHeight, device16.tmHeight * 8);
    EXPECT_EQ(dc.GetTextExtent("Hamburg").cx, width * 8);
}
