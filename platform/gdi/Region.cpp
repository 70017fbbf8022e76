/*
 * Does set arithmetic on pixel regions by cutting the plane into horizontal strips in which
 * nothing changes vertically. The stored rectangles are unpacked into bands of half-open spans,
 * each strip is worked out as a one-dimensional problem, and the resulting strips are packed back
 * into rectangles. Polygon conversion, scaling and combining all feed their strips through AddBand
 * from top to bottom. That yields one unique rectangle list for a given pixel set, which is why
 * the class can compare regions by comparing their lists.
 */
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>; // [left, right), sorted, not touching

// One horizontal strip, rows top to bottom - 1, in which every row has the same spans.
struct Band {
    int top = 0;
    int bottom = 0;
    Spans spans;
};

// Rows beyond this distance from the origin are not scan-converted: no device is larger,
// and a polygon with absurd coordinates must not make the conversion run for ever.
constexpr double kMaxCoordinate = 1 << 20;

// Relies on the rectangles of a band standing next to each other in the list, so comparing with
// the last band is enough. A list in another order would split one band into several.
std::vector<Band> ToBands(const std::vector<RECT>& rects) {
    std::vector<Band> bands;
    for (const RECT& r : rects) {
        if (bands.empty() || bands.back().top != r.top || bands.back().bottom != r.bottom) {
            bands.push_back(Band{r.top, r.bottom, {}});
        }
        bands.back().spans.emplace_back(r.left, r.right);
    }
    return bands;
}

// Appends a band, merging it into the previous one when it continues it unchanged.
void AddBand(std::vector<Band>& bands, int top, int bottom, Spans spans) {
    // An empty strip is not stored but leaves a gap: the next band's top then differs from the
    // last bottom, so the two are not merged across it.
    if (spans.empty() || top >= bottom) {
        return;
    }
    if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
        bands.back().bottom = bottom;
        return;
    }
    bands.push_back(Band{top, bottom, std::move(spans)});
}

std::vector<RECT> FromBands(const std::vector<Band>& bands) {
    std::vector<RECT> rects;
    for (const Band& b : bands) {
        for (const auto& [l, r] : b.spans) {
            rects.push_back(RECT{l, b.top, r, b.bottom});
        }
    }
    return rects;
}

// Sorts and joins overlapping or touching spans.
Spans Normalise(Spans spans) {
    std::sort(spans.begin(), spans.end());
    Spans out;
    for (const auto& s : spans) {
        // Empty spans occur when a slice of a polygon is too narrow to hold a pixel centre.
        if (s.first >= s.second) {
            continue;
        }
        // Sorting by left edge means only the last span kept can overlap the new one. The maximum
        // matters when the new one lies within it: [0,10) and [2,5) stay [0,10).
        if (!out.empty() && s.first <= out.back().second) {
            out.back().second = std::max(out.back().second, s.second);
        } else {
            out.push_back(s);
        }
    }
    return out;
}

// The index i is kept by the caller between calls and only moves forward, so x must not decrease
// from one call to the next. In return a whole sweep passes over the spans once.
bool Inside(const Spans& s, std::size_t& i, int x) {
    while (i < s.size() && s[i].second <= x) {
        ++i;
    }
    return i < s.size() && s[i].first <= x;
}

// Cuts the line at every edge of a and b. Between two neighbouring cuts membership cannot change,
// so testing the left end decides the whole piece. With a = [0,10), b = [5,15) and RGN_XOR the
// cuts are 0, 5, 10, 15, and the result is [0,5) and [10,15).
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
    std::vector<int> xs;
    for (const auto& s : a) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    for (const auto& s : b) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    std::size_t ia = 0;
    std::size_t ib = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        const bool inA = Inside(a, ia, xs[k]);
        const bool inB = Inside(b, ib, xs[k]);
        bool in = false;
        switch (mode) {
        case RGN_AND:
            in = inA && inB;
            break;
        case RGN_OR:
            in = inA || inB;
            break;
        case RGN_XOR:
            in = inA != inB;
            break;
        case RGN_DIFF:
            in = inA && !inB;
            break;
        default:
            in = inA;
            break;
        }
        if (in) {
            // Joins pieces split only by a cut, as the spans of a band must not touch: RGN_OR of
            // [0,10) and [5,15) gives one span, [0,15).
            if (!out.empty() && out.back().second == xs[k]) {
                out.back().second = xs[k + 1];
            } else {
                out.emplace_back(xs[k], xs[k + 1]);
            }
        }
    }
    return out;
}

// The union of rectangles, in canonical form.
std::vector<RECT> UnionOfRects(const std::vector<RECT>& rects) {
    std::vector<int> ys;
    for (const RECT& r : rects) {
        if (r.left < r.right && r.top < r.bottom) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Band> bands;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        Spans spans;
        for (const RECT& r : rects) {
            // Every top and bottom is a cut, so a rectangle either covers the strip completely or
            // misses it.
            if (r.left < r.right && r.top <= ys[k] && r.bottom >= ys[k + 1]) {
                spans.emplace_back(r.left, r.right);
            }
        }
        AddBand(bands, ys[k], ys[k + 1], Normalise(std::move(spans)));
    }
    return FromBands(bands);
}

} // namespace

CRegionData::CRegionData(const RECT& r) {
    if (r.left < r.right && r.top < r.bottom) {
        m_rects.push_back(r);
    }
}

CRegionData CRegionData::FromPolygons(const std::vector<Polygon>& polygons, int fillMode) {
    struct Edge {
        PointF a;
        PointF b;
        int dir;
    };
    std::vector<Edge> edges;
    double minY = 0;
    double maxY = 0;
    bool any = false;
    for (const Polygon& poly : polygons) {
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const PointF& p = poly[i];
            const PointF& q = poly[(i + 1) % poly.size()];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) ||
                !std::isfinite(q.y)) {
                // A single NaN or infinite coordinate empties the whole result, not just its own
                // polygon.
                return CRegionData();
            }
            // A horizontal edge separates nothing along a row, and would divide by zero in the
            // crossing formula below.
            if (p.y == q.y) {
                continue;
            }
            // Edges are stored with the smaller y first; dir keeps the original direction for the
            // winding count.
            edges.push_back(p.y < q.y ? Edge{p, q, 1} : Edge{q, p, -1});
            const double lo = std::min(p.y, q.y);
            const double hi = std::max(p.y, q.y);
            minY = any ? std::min(minY, lo) : lo;
            maxY = any ? std::max(maxY, hi) : hi;
            any = true;
        }
    }
    CRegionData region;
    if (!any) {
        return region;
    }
    minY = std::max(minY, -kMaxCoordinate);
    maxY = std::min(maxY, kMaxCoordinate);
    // The row range is slightly generous; rows whose centre meets no edge are skipped in the loop.
    const int firstRow = static_cast<int>(std::floor(minY - 0.5));
    const int lastRow = static_cast<int>(std::ceil(maxY));
    std::vector<Band> bands;
    std::vector<std::pair<double, int>> crossings;
    for (int y = firstRow; y <= lastRow; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (const Edge& e : edges) {
            // Half-open in y, so a row centre exactly on a vertex where two edges continue
            // downwards counts one crossing, not two.
            if (yc >= e.a.y && yc < e.b.y) {
                const double x = e.a.x + (yc - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
                crossings.emplace_back(x, e.dir);
            }
        }
        if (crossings.empty()) {
            continue;
        }
        std::sort(crossings.begin(), crossings.end());
        Spans spans;
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            // For WINDING this sums directions, otherwise it counts crossings. Nested squares of
            // the same direction crossed at 0, 2, 8 and 10 give sums 1, 2, 1 and so [0,10) after
            // Normalise; ALTERNATE gives [0,2) and [8,10).
            winding += fillMode == WINDING ? crossings[i].second : 1;
            const bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
            if (inside) {
                const double xa = std::clamp(crossings[i].first, -kMaxCoordinate, kMaxCoordinate);
                const double xb =
                    std::clamp(crossings[i + 1].first, -kMaxCoordinate, kMaxCoordinate);
                // Rounds to the first pixel whose centre is at or right of the crossing. Crossings
                // at 1.6 and 4.5 give [2,4): centre 1.5 lies before the start, and centre 4.5 on
                // the end is excluded, so polygons sharing an edge do not both claim a pixel.
                spans.emplace_back(static_cast<int>(std::ceil(xa - 0.5)),
                                   static_cast<int>(std::ceil(xb - 0.5)));
            }
        }
        AddBand(bands, y, y + 1, Normalise(std::move(spans)));
    }
    region.m_rects = FromBands(bands);
    return region;
}

int CRegionData::Kind() const {
    if (m_rects.empty()) {
        return NULLREGION;
    }
    return m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT CRegionData::Box() const {
    if (m_rects.empty()) {
        return RECT{};
    }
    RECT box = m_rects.front();
    for (const RECT& r : m_rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

bool CRegionData::Contains(int x, int y) const {
    for (const RECT& r : m_rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return true;
        }
    }
    return false;
}

// Moving all rectangles equally keeps their order and banding, so nothing is rebuilt.
void CRegionData::Offset(int dx, int dy) {
    for (RECT& r : m_rects) {
        OffsetRect(&r, dx, dy);
    }
}

CRegionData CRegionData::Scaled(int numX, int denX, int numY, int denY) const {
    CRegionData out;
    if (denX == 0 || denY == 0) {
        return out;
    }
    std::vector<RECT> rects;
    rects.reserve(m_rects.size());
    // The product is formed in 64 bits before dividing, so it does not overflow at 32.
    auto sx = [&](LONG v) { return static_cast<LONG>(LONGLONG{v} * numX / denX); };
    auto sy = [&](LONG v) { return static_cast<LONG>(LONGLONG{v} * numY / denY); };
    for (const RECT& r : m_rects) {
        LONG l = sx(r.left);
        LONG rr = sx(r.right);
        LONG t = sy(r.top);
        LONG b = sy(r.bottom);
        // A negative ratio swaps the corners, hence the reordering.
        rects.push_back(RECT{std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)});
    }
    // Truncation can make rectangles overlap, touch or vanish, so the bands are rebuilt: [1,2)
    // scaled by 1/4 becomes [0,0) and is dropped.
    out.m_rects = UnionOfRects(rects);
    return out;
}

CRegionData CRegionData::Combine(const CRegionData& a, const CRegionData& b, int mode) {
    if (mode == RGN_COPY) {
        return a;
    }
    const std::vector<Band> ba = ToBands(a.m_rects);
    const std::vector<Band> bb = ToBands(b.m_rects);
    std::vector<int> ys;
    for (const Band& x : ba) {
        ys.push_back(x.top);
        ys.push_back(x.bottom);
    }
    for (const Band& x : bb) {
        ys.push_back(x.top);
        ys.push_back(x.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // spansAt returns a reference, so the empty answer needs an object that outlives the call.
    static const Spans kNone;
    auto spansAt = [](const std::vector<Band>& bands, std::size_t& i, int y) -> const Spans& {
        while (i < bands.size() && bands[i].bottom <= y) {
            ++i;
        }
        return i < bands.size() && bands[i].top <= y ? bands[i].spans : kNone;
    };
    std::vector<Band> bands;
    std::size_t ia = 0;
    std::size_t ib = 0;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const Spans& sa = spansAt(ba, ia, ys[k]);
        const Spans& sb = spansAt(bb, ib, ys[k]);
        // Strips cut only by the other operand's edges are merged again here: rows 0 to 10 and 5
        // to 15 of equal width under RGN_OR make three strips but one rectangle, rows 0 to 15.
        AddBand(bands, ys[k], ys[k + 1], CombineSpans(sa, sb, mode));
    }
    CRegionData out;
    out.m_rects = FromBands(bands);
    return out;
}

} // namespace gdi
