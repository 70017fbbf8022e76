// Curves of the drawing context: the paths of ties, slurs, trill waves, arpeggios and
// braces as the back end receives them, and the hit tests built on the same paths.
#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using QV::CDurevaDC;

namespace {

struct CurveRecorded {
    explicit CurveRecorded(int zoom = 64)
        : device(new CRecordingDevice(96, 96, 800, 600)), dc(device),
          ctx(std::make_unique<CDurevaDC>(&dc, 120, zoom, 0, 0, FALSE, FALSE)) {}
    // The number of cubic segments in the last recorded path.
    int LastCubics() const {
        const std::string& line = device->Log().back();
        EXPECT_EQ(line.rfind("Path", 0), 0u) << line;
        return static_cast<int>(std::count(line.begin(), line.end(), 'C'));
    }
    CRecordingDevice* device;
    CDC dc;
    std::unique_ptr<CDurevaDC> ctx;
};

} // namespace

TEST(Curves, EveryPathIsThreeKPlusOnePoints) {
    CurveRecorded r;
    struct Case {
        const char* what;
        std::function<void()> draw;
        int cubics;
    } cases[] = {
        {"tie", [&] { r.ctx->DrawSlur(0, 400, 4, -60, 0, nullptr, nullptr); }, 4},
        {"free slur", [&] { r.ctx->DrawFreeSlur(0, 0, 100, -80, 300, -80, 400, 0, nullptr); }, 2},
        // One period for a short wave; each further period adds 12 points.
        {"short trill", [&] { r.ctx->DrawTrill(0, 0, 16, 20, TRUE, TRUE, nullptr); }, 10},
        {"trill of 300", [&] { r.ctx->DrawTrill(0, 0, 16, 300, TRUE, TRUE, nullptr); }, 10 + 4 * 4},
        {"wavy line", [&] { r.ctx->DrawWavyLine(0, 0, 300, 100, 0, nullptr); }, 10 + 4 * 4},
        {"arpeggio", [&] { r.ctx->DrawArpeggioLine(0, 0, 256, FALSE, nullptr); }, 10 + 4 * 2},
        {"arpeggio with arrow", [&] { r.ctx->DrawArpeggioLine(0, 0, 256, TRUE, nullptr); },
         10 + 4 * 2 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.device->Clear();
        c.draw();
        EXPECT_EQ(r.LastCubics(), c.cubics);
    }
    // The brace is two filled halves of 16 points each.
    r.device->Clear();
    r.ctx->DrawBrace(0, 512, nullptr);
    ASSERT_EQ(r.device->Log().size(), 2u);
    EXPECT_EQ(r.LastCubics(), 5);
}

TEST(Curves, TieShapes) {
    // Full curve then inner curve back, meeting at the pointed ends.
    const std::vector<POINT> up = CDurevaDC::SlurPoints(0, 300, 100, -60, nullptr);
    ASSERT_EQ(up.size(), 13u);
    const std::vector<POINT> expected = {{0, 100},   {20, 76},  {75, 40},  {150, 40}, {225, 40},
                                         {280, 76},  {300, 100}, {280, 82}, {243, 48}, {150, 48},
                                         {57, 48},   {20, 82},  {0, 100}};
    for (std::size_t i = 0; i < up.size(); ++i) {
        EXPECT_EQ(up[i].x, expected[i].x) << i;
        EXPECT_EQ(up[i].y, expected[i].y) << i;
    }
    // Height 0 still draws a closed sliver of the thickness (8) toward the bottom.
    const std::vector<POINT> flat = CDurevaDC::SlurPoints(0, 300, 100, 0, nullptr);
    const auto [lo, hi] = std::minmax_element(flat.begin(), flat.end(),
                                              [](POINT a, POINT b) { return a.y < b.y; });
    EXPECT_EQ(lo->y, 100);
    EXPECT_EQ(hi->y, 108);
    EXPECT_EQ(flat.front().x, flat.back().x);

    // A slur drawn right to left has a normalised rectangle grown by 8.
    CurveRecorded r;
    RECT rect;
    r.ctx->GetSlurRect(300, 0, 4, 60, 0, 0, rect);
    EXPECT_EQ(rect.left, -8);
    EXPECT_EQ(rect.right, 308);
    EXPECT_EQ(rect.top, 160 - 8);
    EXPECT_EQ(rect.bottom, 220 + 8);
}

TEST(Curves, SlurHitTestHasItsTolerance) {
    // A slur 64 units (9 pixels at 100%) high; its upper edge passes through the top.
    CurveRecorded r;
    const int x0 = 0, y0 = 200, x1 = 100, y1 = 100, x2 = 300, y2 = 100, x3 = 400, y3 = 200;
    RECT* rects = nullptr;
    int count = 0;
    r.ctx->GetSlurRegionRects(x0, y0, x3, y3, x1, y1, x2, y2, rects, count);
    ASSERT_GT(count, 0);
    RECT box = rects[0];
    for (int i = 1; i < count; ++i) {
        UnionRect(&box, &box, &rects[i]);
    }
    delete[] rects;
    // The pointed ends are thinner than a pixel over their last few units.
    EXPECT_NEAR(box.left, 0, 32);
    EXPECT_NEAR(box.right, 400, 32);
    // The curve's top at x 200 is 3/4 of the way to the control points (y 125) with the
    // lower edge 9 below it.
    EXPECT_NEAR(box.top, 125, 8);
    const int pixel = 64 / r.ctx->Metrics().staffSpaceDev + 1; // a logical unit per pixel, up
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {
        {200, 130, true},               // inside the outline
        {200, 125 - 3 * pixel, true},   // three pixels above: inside the tolerance
        {200, 125 - 7 * pixel, false},  // seven pixels above: outside it
        {200, 200, false},              // under the slur, far from its ink
        {-5 * pixel * 2, 200, false},   // left of its end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.ctx->HitTestSlurCurve(c.x, c.y, x0, y0, x3, y3, x1, y1, x2, y2) != FALSE, c.hit)
            << c.x << "," << c.y;
    }
}

TEST(Curves, LineHitRectanglesAreCentredOnTheLine) {
    CurveRecorded r;
    struct Case {
        int x1, y1, x2, y2, minSize, count;
    } cases[] = {
        {0, 0, 100, 0, 10, 11}, {0, 0, 0, -100, 10, 11}, {0, 0, 2000, 300, 10, 25},
        {0, 0, 5, 5, 10, 1},    {100, 0, 0, 0, 0, 25}, // a size of 0 counts as 1
    };
    for (const Case& c : cases) {
        RECT* rects = nullptr;
        int count = 0;
        r.ctx->GetLineHitRects(c.x1, c.y1, c.x2, c.y2, c.minSize, rects, count);
        EXPECT_EQ(count, c.count);
        for (int i = 0; i < count; ++i) {
            const int cx = c.x1 + i * (c.x2 - c.x1) / count;
            const int cy = c.y1 + i * (c.y2 - c.y1) / count;
            EXPECT_EQ(rects[i].left + rects[i].right, 2 * cx);
            EXPECT_EQ(rects[i].top + rects[i].bottom, 2 * cy);
            EXPECT_GE(rects[i].right - rects[i].left, 2 * std::max(1, c.minSize));
        }
        delete[] rects;
    }
}

TEST(Curves, BraceHalvesMeetAndWaveRectangle) {
    CurveRecorded r;
    const std::vector<POINT> lower = r.ctx->BracePoints(100, 612, false);
    const std::vector<POINT> upper = r.ctx->BracePoints(100, 612, true);
    EXPECT_EQ(lower.front().y, 356);
    EXPECT_EQ(upper.front().y, 356);
    EXPECT_EQ(lower[9].y, 612); // the reference point reaches the end
    EXPECT_EQ(upper[9].y, 100);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(lower[i].y + upper[i].y, 2 * 356) << i;
        EXPECT_EQ(lower[i].x, upper[i].x);
    }
    // Zero height: every point on the middle.
    for (const POINT& p : r.ctx->BracePoints(300, 300, false)) {
        EXPECT_EQ(p.y, 300);
    }
    RECT rect;
    r.ctx->GetBraceRect(0, 512, rect);
    EXPECT_GE(rect.right, r.ctx->Metrics().headSevenTenthsLog);

    // The wave rectangle's bottom lies 24 above its top (the template's wave height).
    r.ctx->GetWavyLineRect(10, 100, 300, TRUE, rect);
    EXPECT_EQ(rect.bottom - rect.top, -24);
    EXPECT_EQ(rect.right - rect.left, 300);
    r.ctx->GetWavyLineRect(10, 100, 300, FALSE, rect);
    EXPECT_TRUE(IsRectEmpty(&rect));
}

TEST(Curves, HiddenFlagsDrawNothingAndColourFollowsFlags) {
    CurveRecorded r;
    const DWORD hidden = 8;
    r.ctx->DrawSlur(0, 300, 4, -60, 0, &hidden, nullptr);
    r.ctx->DrawBrace(0, 300, &hidden);
    r.ctx->DrawTrill(0, 0, 16, 300, TRUE, FALSE, &hidden);
    EXPECT_TRUE(r.device->Log().empty());
    const DWORD selected = 1;
    r.ctx->DrawSlur(0, 300, 4, -60, 0, &selected, nullptr);
    const std::string line = r.device->Log().back();
    EXPECT_NE(line.find("fill #0000FF"), std::string::npos) << line;
    EXPECT_NE(line.find("stroke solid"), std::string::npos) << line;
    r.ctx->DrawSlur(0, 300, 4, -60, 0, nullptr, nullptr);
    EXPECT_NE(r.device->Log().back().find("fill #000000"), std::string::npos);
}
