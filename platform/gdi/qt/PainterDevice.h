// The QPainter back end: draws the device context's primitives on a Qt paint device (an
// image, a widget, a printer or a PDF writer). The metrics are the device context's own,
// so they are the same as on every other back end; this device only renders them:
// rectangles, regions and one-pixel lines without antialiasing, paths and glyph outlines
// with it.
#pragma once

#include "platform/gdi/DC.h"

#include <memory>

class QPainter;
class QPaintDevice;
class QImage;

class CPainterDevice : public CDrawDevice {
public:
    // Draws with a painter that the caller owns and keeps active (a widget's paint event).
    // The painter's transformation at this point becomes the device's pixel grid.
    CPainterDevice(QPainter* painter, int dpiX, int dpiY, int width, int height,
                   bool printing = false);
    // Draws on a paint device with a painter of its own, ended with the device. A
    // resolution of 0 takes the paint device's logical resolution.
    explicit CPainterDevice(QPaintDevice* device, int dpiX = 0, int dpiY = 0,
                            bool printing = false);
    ~CPainterDevice() override;

    QPainter* Painter() const;
    // Ends the painter of its own (the image is complete); nothing is drawn afterwards.
    void End();

protected:
    void OutFillRect(const RECT& rect, COLORREF color) override;
    void OutLine(POINT from, POINT to, const gdi::PenInfo& pen) override;
    void OutPath(const gdi::PathData& path, const COLORREF* fill, int fillMode,
                 const gdi::PenInfo* pen) override;
    void OutRegion(const gdi::CRegionData& region, COLORREF color) override;
    void OutGlyphs(const gdi::GlyphRun& run) override;
    void OutClip(const gdi::CRegionData* clip) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
