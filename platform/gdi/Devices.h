// The back ends without a window system: the metrics-only device (fonts and metrics, no
// output: for the repagination worker and for tests) and the recording device, which logs
// every primitive as a line of text so that tests can compare what was drawn.
#pragma once

#include "platform/gdi/DC.h"

#include <string>
#include <vector>

class CMetricsDevice : public CDrawDevice {
public:
    CMetricsDevice(int dpiX = 96, int dpiY = 96, int width = 0, int height = 0,
                   bool printing = false)
        : CDrawDevice(dpiX, dpiY, width, height, printing) {}
};

// Lines, in device pixels, with colours as #RRGGBB:
//   FillRect l,t,r,b #RRGGBB
//   Line x0,y0 x1,y1 solid|dash|dot w #RRGGBB
//   Path [fill #RRGGBB alternate|winding] [stroke solid w #RRGGBB]: M x,y L x,y C x,y x,y x,y Z
//   Region #RRGGBB: l,t,r,b l,t,r,b ...
//   Glyphs Face@digest ppem angle #RRGGBB: code@x,y/glyph code@x,y/glyph ...
//     (the face's identity: its family and a digest of its file; each text byte with the
//     index of the glyph drawn for it)
//   Clip none | Clip l,t,r,b ...
// Fractional coordinates are written with two decimals.
class CRecordingDevice : public CDrawDevice {
public:
    CRecordingDevice(int dpiX = 96, int dpiY = 96, int width = 0, int height = 0,
                     bool printing = false)
        : CDrawDevice(dpiX, dpiY, width, height, printing) {}

    const std::vector<std::string>& Log() const { return m_log; }
    // The lines joined, each ending in a line feed.
    std::string Text() const;
    void Clear() { m_log.clear(); }

protected:
    void OutFillRect(const RECT& rect, COLORREF color) override;
    void OutLine(POINT from, POINT to, const gdi::PenInfo& pen) override;
    void OutPath(const gdi::PathData& path, const COLORREF* fill, int fillMode,
                 const gdi::PenInfo* pen) override;
    void OutRegion(const gdi::CRegionData& region, COLORREF color) override;
    void OutGlyphs(const gdi::GlyphRun& run) override;
    void OutClip(const gdi::CRegionData* clip) override;

private:
    std::vector<std::string> m_log;
};
