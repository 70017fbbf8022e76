#include "platform/ui/WindowSurface.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstring>
#include <memory>
#include <utility>

namespace {

// One hold on the painter of a surface's image. An image takes one painter at a time, and
// a window takes any number of device contexts at once (a selection change drawn while a
// click's context is open, say), so they share one: the first hold opens it and the last
// one's end ends the painting. A hold taken while another is open saves that one's state,
// starts unclipped at device pixels, and gives the state back at its end.
class CPainterHold {
public:
    CPainterHold(std::weak_ptr<QPainter>& open, QImage& image) : m_painter(open.lock()) {
        m_bNested = m_painter != nullptr;
        if (m_bNested) {
            m_painter->save();
            m_painter->resetTransform();
            m_painter->setClipping(false);
        } else {
            m_painter = std::make_shared<QPainter>(&image);
            open = m_painter;
        }
    }
    ~CPainterHold() {
        if (m_bNested)
            m_painter->restore();
    }
    CPainterHold(const CPainterHold&) = delete;
    CPainterHold& operator=(const CPainterHold&) = delete;

    QPainter* Painter() const { return m_painter.get(); }

private:
    std::shared_ptr<QPainter> m_painter;
    bool m_bNested = false;
};

// A window device context: the drawing is shown once the context is gone. The hold comes
// first, so that it outlives the device that draws with its painter.
class CSurfaceDC : private CPainterHold, public CDC {
public:
    CSurfaceDC(std::weak_ptr<QPainter>& open, QImage& image, CWindowSurface* surface)
        : CPainterHold(open, image),
          CDC(new CPainterDevice(Painter(), image.logicalDpiX(), image.logicalDpiY(),
                                 image.width(), image.height())),
          m_surface(surface) {}
    ~CSurfaceDC() override {
        DeleteDC();
        if (m_surface != nullptr)
            m_surface->Invalidate();
    }

private:
    CWindowSurface* m_surface; // null: the surface is not marked dirty
};

} // namespace

struct CWindowSurface::Impl {
    QPointer<QWidget> widget;
    QImage image;
    // The painter of the holds open on the image (CPainterHold).
    std::weak_ptr<QPainter> painter;
};

CWindowSurface::CWindowSurface(QWidget* pWidget) : m_impl(std::make_unique<Impl>()) {
    m_impl->widget = pWidget;
    m_impl->image = QImage(1, 1, QImage::Format_RGB32);
    m_impl->image.fill(Qt::white);
}

CWindowSurface::~CWindowSurface() = default;

void CWindowSurface::Resize(int cx, int cy) {
    cx = std::max(cx, 1);
    cy = std::max(cy, 1);
    if (m_impl->image.width() == cx && m_impl->image.height() == cy)
        return;
    QImage image(cx, cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, m_impl->image);
    }
    m_impl->image = std::move(image);
    Invalidate();
}

SIZE CWindowSurface::GetSize() const {
    return SIZE{m_impl->image.width(), m_impl->image.height()};
}

const QImage& CWindowSurface::Image() const {
    return m_impl->image;
}

std::unique_ptr<CDC> CWindowSurface::GetDC() {
    return std::make_unique<CSurfaceDC>(m_impl->painter, m_impl->image, this);
}

std::unique_ptr<CDC> CWindowSurface::GetMeasuringDC() {
    return std::make_unique<CSurfaceDC>(m_impl->painter, m_impl->image, nullptr);
}

void CWindowSurface::Invalidate(const RECT* pRect) {
    if (!m_impl->widget)
        return;
    if (pRect == nullptr)
        m_impl->widget->update();
    else
        m_impl->widget->update(
            QRect(pRect->left, pRect->top, RectWidth(*pRect), RectHeight(*pRect)));
}

void CWindowSurface::Paint(QPainter& painter, const QRect& dirty) const {
    painter.drawImage(dirty.topLeft(), m_impl->image, dirty);
}

void CWindowSurface::Scroll(int dx, int dy, const RECT* pClip) {
    QRect clip = pClip == nullptr
                     ? m_impl->image.rect()
                     : QRect(pClip->left, pClip->top, RectWidth(*pClip), RectHeight(*pClip));
    clip &= m_impl->image.rect();
    if (clip.isEmpty())
        return;
    QImage copy = m_impl->image.copy(clip);
    {
        const CPainterHold hold(m_impl->painter, m_impl->image);
        hold.Painter()->setClipRect(clip);
        hold.Painter()->drawImage(clip.topLeft() + QPoint(dx, dy), copy);
    }
    Invalidate(pClip);
}

COLORREF CWindowSurface::GetPixel(int x, int y) const {
    if (!m_impl->image.valid(x, y))
        return 0xFFFFFFFF; // CLR_INVALID
    QRgb p = m_impl->image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

QImage CWindowSurface::CopyPixels(const RECT& rect) const {
    const QRect r = QRect(rect.left, rect.top, RectWidth(rect), RectHeight(rect)) &
                    m_impl->image.rect();
    return m_impl->image.copy(r);
}

void CWindowSurface::PutPixels(const QImage& pixels, int x, int y) {
    // Written row by row rather than painted: a device context may be painting on the
    // surface at the same time, and an image takes one painter at a time.
    QImage& image = m_impl->image;
    const QImage source = pixels.convertToFormat(image.format());
    const QRect target = QRect(x, y, source.width(), source.height()) & image.rect();
    if (target.isEmpty())
        return;
    const int nBytes = target.width() * 4;
    for (int row = target.top(); row <= target.bottom(); ++row) {
        const uchar* pFrom = source.constScanLine(row - y) + (target.left() - x) * 4;
        std::memcpy(image.scanLine(row) + target.left() * 4, pFrom, static_cast<size_t>(nBytes));
    }
    const RECT r{target.left(), target.top(), target.right() + 1, target.bottom() + 1};
    Invalidate(&r);
}

void CWindowSurface::FillWhite() {
    m_impl->image.fill(Qt::white);
    Invalidate();
}
