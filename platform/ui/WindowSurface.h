// The retained surface of a window: an image of the window's client size that everything
// drawn "into the window" goes into, at any time, not only while painting. Painting copies
// the dirty part to the screen; reading pixels back (save-unders) and scrolling work on the
// image, so drawing tests need no screen.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>

class CDC;
class QImage;
class QPainter;
class QRect;
class QWidget;

class CWindowSurface {
public:
    // The widget is updated where the surface changes; null for an off-screen surface.
    explicit CWindowSurface(QWidget* pWidget = nullptr);
    ~CWindowSurface();
    CWindowSurface(const CWindowSurface&) = delete;
    CWindowSurface& operator=(const CWindowSurface&) = delete;

    // New client size; the content keeps its top left, new parts are white.
    void Resize(int cx, int cy);
    SIZE GetSize() const;
    const QImage& Image() const;

    // A device context that draws into the surface (MM_TEXT, device pixels). When it is
    // deleted the drawing is complete and the whole surface is marked dirty.
    std::unique_ptr<CDC> GetDC();
    // A device context of the surface for measuring and finding places (the size of text,
    // what lies under a point): its end marks nothing dirty, so that asking draws nothing.
    std::unique_ptr<CDC> GetMeasuringDC();
    // Marks a part (null: all) to be copied to the screen.
    void Invalidate(const RECT* pRect = nullptr);
    // Copies the dirty part to the painter (the widget's paint event).
    void Paint(QPainter& painter, const QRect& dirty) const;
    // Moves the pixels of the clip rectangle (null: all) by dx, dy; uncovered parts keep
    // their old pixels, as the system's window scroll does.
    void Scroll(int dx, int dy, const RECT* pClip = nullptr);
    COLORREF GetPixel(int x, int y) const;
    // A copy of the pixels of the rectangle (clipped to the surface), and putting such a
    // copy back with its top left at x, y (the part put back is marked dirty).
    QImage CopyPixels(const RECT& rect) const;
    void PutPixels(const QImage& pixels, int x, int y);
    void FillWhite();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
