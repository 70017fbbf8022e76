// Texts that the engine and the recording device write and read, with the process locale
// taken from the environment (a German one under CTest).
#include "engine/song/events/EventFormat.h"
#include "engine/song/music/Utility.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Holds what setlocale returned in main, which runs before the tests. It stays null when the
// environment names a locale that is not installed, and the first test turns that into a failure.
const char* g_localeFromEnvironment = nullptr;

// Exposes the path primitive, which logs fractional coordinates.
class CLocaleRecordingDevice : public CRecordingDevice {
public:
    using CRecordingDevice::OutPath;
};

// Checks the premise of the other tests. Under a locale with a decimal point they would pass
// without proving anything.
TEST(Locale, TheEnvironmentsLocaleIsInEffect) {
    ASSERT_NE(g_localeFromEnvironment, nullptr)
        << "the locale of LC_ALL is not installed (scripts/setup generates de_DE.UTF-8)";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",")
        << "run with LC_ALL=de_DE.UTF-8, as CTest does";
}

TEST(Locale, RecordedDrawingsWriteADecimalPoint) {
    // The figure mixes whole and fractional coordinates: 3 must come out as 3.00 and 0.3 as 0.30,
    // with a point where the German locale would put a comma.
    gdi::PathFigure figure;
    figure.start = {1.25, 2.5};
    gdi::PathFigure::Segment segment;
    segment.end = {3, 0.3};
    figure.segments.push_back(segment);
    CLocaleRecordingDevice device;
    device.OutPath({figure}, nullptr, ALTERNATE, nullptr);
    ASSERT_EQ(device.Log().size(), 1u);
    EXPECT_EQ(device.Log()[0], "Path: M 1.25,2.50 L 3,0.30");
}

TEST(Locale, TypedAndFormattedTextsAreTheCLocales) {
    int n = 0;
    EXPECT_NE(QV::ReadNumber(" \t-12", QV::NumberSyntax::decimal, n), nullptr);
    EXPECT_EQ(n, -12);
    EXPECT_TRUE(QV::ScanListNumber("0x1F", false, n));
    EXPECT_EQ(n, 31);
    // Octaves are numbered so that C5 is 60: E5 is 64 and its flat 63, B4 is 59 and its flat 58.
    // In "bb4" the first b is the note, the second the flat.
    EXPECT_EQ(QV::ParsePitchName("eb5"), 63);
    int pitch = 0;
    EXPECT_TRUE(QV::ParsePitch("bb4", pitch));
    EXPECT_EQ(pitch, 58);
    EXPECT_EQ(QV::GetPitchName(61, true), "C#5 (61)");
    const BYTE bytes[] = {0xF0, 0x7E, 0xAB};
    std::string text;
    QV::FormatHexBytes(bytes, 3, text);
    EXPECT_EQ(text, "F0 7E AB");
    EXPECT_EQ(QV::FormatText("%i %Xh", 1234567, 0xBEEFu), "1234567 BEEFh");
    std::string name = "Piano 9";
    QV::IncrementTrailingNumber(name);
    EXPECT_EQ(name, "Piano 10");
}

} // namespace

int main(int argc, char** argv) {
    // A program starts in the "C" locale, so without this call LC_ALL would have no effect on the
    // tests.
    g_localeFromEnvironment = std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
