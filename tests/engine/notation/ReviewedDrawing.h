// A drawing test's two outputs: a PNG painted through the QPainter back end, to look at, and
// the recording back end's text, compared with the reviewed drawing under
// tests/data/notation, or another folder of tests/data (a new recording is left beside the
// PNG for review).
#pragma once

#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <fstream>
#include <sstream>
#include <string>

namespace QV::test {

// draw(CDC*) paints the fixture into a w by h device at 96 dots per inch.
template <class Draw>
void ExpectReviewedDrawing(const std::string& name, int w, int h, Draw draw,
                           const std::string& folder = "notation") {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CDC dc(new CPainterDevice(&image, 96, 96));
        draw(&dc);
    }
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/" + name + ".png";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));

    auto* pDevice = new CRecordingDevice(96, 96, w, h);
    CDC rec(pDevice);
    draw(&rec);
    const std::string recorded = pDevice->Text();
    const std::string out = std::string(QUILLORA_TEST_OUTPUT) + "/" + name + ".txt";
    std::ofstream(out) << recorded;
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/" + folder + "/" + name + ".txt");
    ASSERT_TRUE(in.good()) << "the reviewed drawing; a new one is at " << out;
    std::stringstream reviewed;
    reviewed << in.rdbuf();
    EXPECT_TRUE(reviewed.str() == recorded)
        << "the drawing changed: diff -u tests/data/" << folder << "/" << name << ".txt " << out;
}

} // namespace QV::test
