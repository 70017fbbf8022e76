// Regions in device pixels: a set of pixels kept as y-x banded rectangles, the form in
// which GetRegionData answers them. Polygons are scan-converted with pixel centres, so a
// pixel belongs to a polygon when its centre (x + 0.5, y + 0.5) lies inside.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <vector>

namespace gdi {

struct PointF {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// A closed polygon; the last point joins the first.
using Polygon = std::vector<PointF>;

class CRegionData {
public:
    CRegionData() = default;
    explicit CRegionData(const RECT& r);

    // The pixels inside the polygons under the fill rule (ALTERNATE or WINDING).
    static CRegionData FromPolygons(const std::vector<Polygon>& polygons, int fillMode);

    // The rectangles, sorted by top then left; within one band (rectangles of equal
    // top and bottom) they do not touch, and equal neighbouring bands are merged.
    const std::vector<RECT>& Rects() const { return m_rects; }
    bool IsEmpty() const { return m_rects.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    // The bounding rectangle; all zero when empty.
    RECT Box() const;
    bool Contains(int x, int y) const;
    void Offset(int dx, int dy);
    // Each rectangle's corners mapped as p * num / den (truncating toward zero), then the
    // rectangles unioned; used to bring a region from logical to device units.
    CRegionData Scaled(int numX, int denX, int numY, int denY) const;

    // mode: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY (a).
    static CRegionData Combine(const CRegionData& a, const CRegionData& b, int mode);

    friend bool operator==(const CRegionData&, const CRegionData&) = default;

private:
    std::vector<RECT> m_rects;
};

} // namespace gdi
