// The configuration's diagram painted into an image, to be looked at: the configuration
// as laid out, then with the synthesizer's row selected.
#include "tests/engine/midi/DiagramFixture.h"

#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>

TEST(ConfigDiagramPicture, ThreeDevices) {
    CDiagramSetup setup;
    CDC measure(new CMetricsDevice(96, 96));
    const SIZE size = setup.LayOut(measure, FALSE);
    QImage image(size.cx + 16, 2 * size.cy + 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CDC dc(new CPainterDevice(&image, 96, 96));
        setup.LayOut(dc, TRUE);
        setup.synthRow->Select(1, 0);
        dc.SetViewportOrg(0, size.cy + 8);
        setup.LayOut(dc, TRUE);
    }
    const std::string file = std::string(QUILLORA_TEST_OUTPUT) + "/config-diagram.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
}
