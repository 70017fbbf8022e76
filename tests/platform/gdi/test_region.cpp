// Regions: scan conversion at pixel centres, banding, combination, and the region of a
// flattened Bezier path with hit tests on its rectangles.
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <cmath>

using gdi::CRegionData;
using gdi::PointF;

namespace {

CRegionData Poly(std::vector<PointF> pts, int mode = ALTERNATE) {
    return CRegionData::FromPolygons({pts}, mode);
}

// Every band's rectangles are ordered, do not touch, and bands follow one another.
void ExpectBanded(const std::vector<RECT>& rects) {
    for (std::size_t i = 1; i < rects.size(); ++i) {
        const RECT& a = rects[i - 1];
        const RECT& b = rects[i];
        if (a.top == b.top) {
            EXPECT_EQ(a.bottom, b.bottom);
            EXPECT_LT(a.right, b.left) << "rectangles of one band touch or overlap";
        } else {
            EXPECT_GE(b.top, a.bottom) << "bands overlap";
        }
    }
}

} // namespace

TEST(Region, PolygonsAreConvertedAtPixelCentres) {
    struct Case {
        const char* name;
        std::vector<PointF> polygon;
        std::vector<RECT> rects;
    } cases[] = {
        {"integer rectangle", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {{0, 0, 10, 5}}},
        // Edges through pixel centres: a pixel whose centre lies on the left edge is in, on
        // the right edge out.
        {"half-pixel rectangle", {{0.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}, {0.5, 2.5}}, {{0, 0, 3, 2}}},
        {"too thin for any centre", {{0, 0}, {10, 0}, {10, 0.4}, {0, 0.4}}, {}},
        {"L shape: two bands",
         {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {0, 4}},
         {{0, 0, 2, 2}, {0, 2, 4, 4}}},
        // x + y < 4 at the centres: three pixels in the first row, none in the last.
        {"staircase triangle",
         {{0, 0}, {4, 0}, {0, 4}},
         {{0, 0, 3, 1}, {0, 1, 2, 2}, {0, 2, 1, 3}}},
    };
    for (const Case& c : cases) {
        const CRegionData r = Poly(c.polygon);
        EXPECT_EQ(r.Rects(), c.rects) << c.name;
    }
}

TEST(Region, FillModesDifferForASelfCrossingStar) {
    // A pentagram: its centre is inside twice, so even-odd leaves it out.
    std::vector<PointF> star;
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back(PointF{50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
    }
    const CRegionData alternate = Poly(star, ALTERNATE);
    const CRegionData winding = Poly(star, WINDING);
    EXPECT_FALSE(alternate.Contains(50, 50));
    EXPECT_TRUE(winding.Contains(50, 50));
    EXPECT_TRUE(alternate.Contains(50, 15)); // a point of the star
    ExpectBanded(alternate.Rects());
    ExpectBanded(winding.Rects());
}

TEST(Region, Combinations) {
    const CRegionData a(RECT{0, 0, 10, 10});
    const CRegionData b(RECT{5, 5, 15, 15});
    struct Case {
        int mode;
        std::vector<RECT> rects;
    } cases[] = {
        {RGN_AND, {{5, 5, 10, 10}}},
        {RGN_OR, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {RGN_DIFF, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
        {RGN_XOR, {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
        {RGN_COPY, {{0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRegionData::Combine(a, b, c.mode).Rects(), c.rects) << "mode " << c.mode;
    }
    // Disjoint pieces that touch merge again.
    const CRegionData left(RECT{0, 0, 5, 5});
    const CRegionData right(RECT{5, 0, 9, 5});
    EXPECT_EQ(CRegionData::Combine(left, right, RGN_OR).Rects(), (std::vector<RECT>{{0, 0, 9, 5}}));
}

TEST(Region, ScaledToDeviceUnits) {
    CRegionData r(RECT{0, 0, 64, 32});
    EXPECT_EQ(r.Scaled(9, 64, 9, 64).Rects(), (std::vector<RECT>{{0, 0, 9, 4}}));
    EXPECT_EQ(CRegionData().Kind(), NULLREGION);
    EXPECT_EQ(r.Kind(), SIMPLEREGION);
}

// A closed slur-like outline: an upper and a lower cubic between the same ends.
class SlurRegion : public ::testing::Test {
protected:
    void SetUp() override { dc.Attach(new CMetricsDevice(96, 96, 400, 300)); }

    void BuildPath() {
        const POINT upper[4] = {{20, 100}, {80, 20}, {220, 20}, {280, 100}};
        const POINT lower[4] = {{280, 100}, {220, 40}, {80, 40}, {20, 100}};
        dc.BeginPath();
        dc.PolyBezier(upper, 4);
        dc.PolyBezierTo(lower + 1, 3);
        dc.CloseFigure();
        dc.EndPath();
    }

    static PointF Bez(const POINT* p, double t) {
        const double u = 1 - t;
        return PointF{u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x +
                          t * t * t * p[3].x,
                      u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y +
                          t * t * t * p[3].y};
    }

    CDC dc;
};

TEST_F(SlurRegion, FlattenedPathStaysOnTheCurve) {
    BuildPath();
    ASSERT_TRUE(dc.FlattenPath());
    const int n = dc.GetPath(nullptr, nullptr, 0);
    std::vector<POINT> points(static_cast<std::size_t>(n));
    std::vector<BYTE> types(static_cast<std::size_t>(n));
    ASSERT_EQ(dc.GetPath(points.data(), types.data(), n), n);
    EXPECT_EQ(types.front(), PT_MOVETO);
    EXPECT_EQ(types.back(), PT_LINETO | PT_CLOSEFIGURE);
    for (int i = 1; i < n; ++i) {
        EXPECT_EQ(types[static_cast<std::size_t>(i)] & ~PT_CLOSEFIGURE, PT_LINETO);
    }
    EXPECT_GT(n, 10);
    EXPECT_LT(n, 200);
    // Each point of the upper half lies on the upper curve within a pixel (the points
    // come back rounded to logical units).
    const POINT upper[4] = {{20, 100}, {80, 20}, {220, 20}, {280, 100}};
    for (std::size_t i = 0; i < points.size() / 2; ++i) {
        double best = 1e9;
        for (int k = 0; k <= 1000; ++k) {
            const PointF q = Bez(upper, k / 1000.0);
            best = std::min(best, std::hypot(q.x - points[i].x, q.y - points[i].y));
        }
        EXPECT_LT(best, 1.0) << "point " << i;
    }
}

TEST_F(SlurRegion, RegionRectanglesAndHitTests) {
    BuildPath();
    CRgn region;
    ASSERT_TRUE(region.CreateFromPath(&dc));
    EXPECT_FALSE(dc.StrokeAndFillPath()) << "the path is used up";
    const std::vector<RECT> rects = region.GetRects();
    ASSERT_FALSE(rects.empty());
    ExpectBanded(rects);

    RECT box;
    EXPECT_EQ(region.GetRgnBox(&box), COMPLEXREGION);
    // The outline's extremes: x from 20 to 280 (the pointed ends hold no pixel centre);
    // y from the top of the upper curve (40) down toward the ends (100).
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.left, 24);
    EXPECT_LE(box.right, 280);
    EXPECT_GE(box.right, 276);
    EXPECT_EQ(box.top, 40);
    EXPECT_LE(box.bottom, 100);
    EXPECT_GE(box.bottom, 96);

    // Between the curves (the upper at 40, the lower at 55 in the middle) is inside; above
    // and below is not.
    const POINT upper[4] = {{20, 100}, {80, 20}, {220, 20}, {280, 100}};
    const POINT lower[4] = {{280, 100}, {220, 40}, {80, 40}, {20, 100}};
    for (double t = 0.1; t < 0.95; t += 0.1) {
        const PointF a = Bez(upper, t);
        const PointF b = Bez(lower, 1 - t);
        const int x = static_cast<int>(std::floor(a.x));
        const int mid = static_cast<int>(std::floor((a.y + b.y) / 2));
        EXPECT_TRUE(region.PtInRegion(x, mid)) << "t " << t;
        EXPECT_FALSE(region.PtInRegion(x, static_cast<int>(a.y) - 3)) << "above, t " << t;
        EXPECT_FALSE(region.PtInRegion(x, static_cast<int>(b.y) + 3)) << "below, t " << t;
    }
    // A hit test with a tolerance: a point 3 pixels above the curve is in a rectangle grown
    // by 4, not in the region itself.
    const POINT p{150, 38};
    EXPECT_FALSE(region.PtInRegion(p));
    bool hit = false;
    for (RECT r : rects) {
        InflateRect(&r, 4, 4);
        hit = hit || PtInRect(&r, p);
    }
    EXPECT_TRUE(hit);

    // The region data answers the same rectangles.
    const DWORD size = region.GetRegionData(nullptr, 0);
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    ASSERT_EQ(region.GetRegionData(data, size), size);
    ASSERT_EQ(data->rdh.nCount, rects.size());
    const RECT* stored = reinterpret_cast<const RECT*>(data->Buffer);
    EXPECT_EQ(std::vector<RECT>(stored, stored + rects.size()), rects);
    EXPECT_EQ(data->rdh.rcBound, box);
}

TEST_F(SlurRegion, PathInIsotropicModeIsKeptInDeviceUnits) {
    // 64 logical units per 9 pixels: the same outline at a seventh of the size.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(64, 64);
    dc.SetViewportExt(9, 9);
    dc.SetViewportOrg(10, 10);
    BuildPath();
    CRgn region;
    ASSERT_TRUE(region.CreateFromPath(&dc));
    RECT box;
    region.GetRgnBox(&box);
    // The outline scaled by 9/64 and moved by 10: x 12.8 to 49.4, y 15.6 to 24.1.
    EXPECT_GE(box.left, 12);
    EXPECT_LE(box.right, 50);
    EXPECT_GE(box.top, 15);
    EXPECT_LE(box.bottom, 25);
    EXPECT_GT(box.right - box.left, 30);
}
