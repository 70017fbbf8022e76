// Arrows in four directions, plain and half-toned, painted into images.
#include "app/view/DrawArrow.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr COLORREF kGreen = 0x00FF00;
constexpr QRgb kGrey = 0xFF808080;

QImage Paint(QRgb background, int nDirection, int nLength, int nWidth, BOOL bHalftone) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(background);
    CDC dc(new CPainterDevice(&image, 96, 96));
    DrawArrow(&dc, RECT{0, 0, 40, 40}, nDirection, nLength, nWidth, 1, RGB(0, 0, 0), kGreen,
              bHalftone);
    dc.DeleteDC();
    return image;
}

TEST(DrawArrow, PointsEachWayWithTheShaftBehindTheHead) {
    struct Case {
        int nDirection;
        int shaftX, shaftY;   // inside the shaft
        int besideX, besideY; // beside the shaft, away from the head
    };
    const Case cases[] = {
        {kArrowUp, 20, 35, 5, 35},
        {kArrowDown, 20, 5, 5, 5},
        {kArrowLeft, 35, 20, 35, 5},
        {kArrowRight, 5, 20, 5, 5},
    };
    for (const Case& c : cases) {
        const QImage image = Paint(0xFFFFFFFF, c.nDirection, 50, 40, FALSE);
        image.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/arrow_" +
                                          std::to_string(c.nDirection) + ".png"));
        EXPECT_EQ(0xFF00FF00u, image.pixel(c.shaftX, c.shaftY)) << c.nDirection;
        EXPECT_EQ(0xFFFFFFFFu, image.pixel(c.besideX, c.besideY)) << c.nDirection;
    }
    // Percentages outside 1 to 99 draw nothing.
    const QImage white = Paint(0xFFFFFFFF, kArrowUp, 100, 40, FALSE);
    for (const QImage& image : {white, Paint(0xFFFFFFFF, kArrowUp, 50, 0, FALSE),
                                Paint(0xFFFFFFFF, kArrowUp, 0, 40, TRUE)}) {
        QImage blank(40, 40, QImage::Format_RGB32);
        blank.fill(0xFFFFFFFF);
        EXPECT_EQ(blank, image);
    }
}

TEST(DrawArrow, AHalftoneLeavesEveryOtherPixelAndASolidOutline) {
    const QImage image = Paint(kGrey, kArrowUp, 50, 40, TRUE);
    image.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/arrow_halftone.png"));
    // Inside the shaft: pixels of different parity are green, the others untouched.
    EXPECT_EQ(0xFF00FF00u, image.pixel(20, 35));
    EXPECT_EQ(kGrey, image.pixel(21, 35));
    EXPECT_EQ(kGrey, image.pixel(20, 34));
    // Outside the arrow nothing changes.
    EXPECT_EQ(kGrey, image.pixel(5, 35));
    // The outline is solid on pixels of either parity: the left edge of the shaft.
    int nOutline = 0;
    for (int y = 24; y < 36; ++y) {
        nOutline += qGray(image.pixel(12, y)) < 64 ? 1 : 0;
    }
    EXPECT_EQ(12, nOutline);
}

} // namespace
