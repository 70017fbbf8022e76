// The one reader of numbers that users type, and the texts it serves: the scanf syntax of
// each caller is kept, and a number that does not fit is refused.
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/music/Utility.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using QV::NumberSyntax;

TEST(NumberReader, ReadsAsScanfDoesAndRefusesWhatDoesNotFit) {
    constexpr NumberSyntax dec = NumberSyntax::decimal;
    constexpr NumberSyntax any = NumberSyntax::anyBase;
    constexpr NumberSyntax hex = NumberSyntax::hexadecimal;
    struct Case {
        const char* text;
        NumberSyntax syntax;
        int used; // characters taken; -1 when refused
        int value;
    };
    const Case cases[] = {
        {"42", dec, 2, 42},
        {" \t\n\v\f\r-17x", dec, 9, -17}, // the blanks of the "C" locale, a sign, a tail
        {"+5", dec, 2, 5},
        {"2147483647", dec, 10, INT_MAX},
        {"-2147483648", dec, 11, INT_MIN},
        {"2147483648", dec, -1, 0},
        {"-2147483649", dec, -1, 0},
        {"99999999999999999999999", dec, -1, 0},
        {"4294967338", dec, -1, 0}, // not taken modulo 2^32
        {"010", dec, 3, 10},
        {"0x1F", dec, 1, 0}, // no prefix in decimal
        {"010", any, 3, 8},
        {"08", any, 1, 0}, // octal stops at the 8
        {"0x1f", any, 4, 31},
        {"-0X10", any, 5, -16},
        {"0x", any, 2, 0}, // the prefix alone
        {"-0xg", hex, 3, 0},
        {"0x7FFFFFFF", any, 10, INT_MAX},
        {"0x80000000", any, -1, 0},
        {"-0x80000000", any, 11, INT_MIN},
        {"037777777777", any, -1, 0},
        {"ff", hex, 2, 255},
        {"0xFFh", hex, 4, 255},
        {"FFFFFFFB", hex, 8, -5}, // a 32-bit pattern
        {"-5", hex, 2, -5},
        {"100000000", hex, -1, 0},
        {"", dec, -1, 0},
        {"   ", any, -1, 0},
        {"abc", dec, -1, 0},
        {"- 5", dec, -1, 0},
        {"+-5", dec, -1, 0},
        {"\xA0\x35", dec, -1, 0}, // a no-break space is not a blank
        {"\xB2", dec, -1, 0},     // nor is a superscript two a digit
    };
    for (const Case& c : cases) {
        int value = 12345;
        const char* end = QV::ReadNumber(c.text, c.syntax, value);
        if (c.used < 0) {
            EXPECT_EQ(end, nullptr) << c.text;
            EXPECT_EQ(value, 12345) << c.text;
        } else {
            EXPECT_EQ(end, c.text + c.used) << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    int value = 0;
    EXPECT_EQ(QV::ReadNumber(nullptr, dec, value), nullptr);
}

TEST(NumberReader, TypedTextsRefuseNumbersThatDoNotFit) {
    // Event-list cells: one number, or two with a separator.
    int n = 7;
    EXPECT_FALSE(QV::ScanListNumber("3000000000", false, n));
    EXPECT_FALSE(QV::ScanListNumber("100000005", true, n));
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(QV::ScanListNumber(" 0x7FFFFFFF", false, n));
    EXPECT_EQ(n, INT_MAX);
    int a = 0;
    int b = 0;
    EXPECT_EQ(QV::ScanListNumbers("5,99999999999", ',', false, a, b), 1);
    EXPECT_EQ(QV::ScanListNumbers("99999999999,5", ',', false, a, b), 0);
    EXPECT_EQ(QV::ScanListNumbers("5/ 6", '/', false, a, b), 2);
    EXPECT_EQ(b, 6);

    // A pitch: a number that does not fit is no number.
    int pitch = 60;
    std::string error;
    EXPECT_FALSE(QV::ParsePitchInput(pitch, 61, 0, "4294967357", error));
    EXPECT_EQ(error, "Expecting pitch in hexidecimal.");
    error.clear();
    EXPECT_FALSE(QV::ParsePitchInput(pitch, 61, 1, "10000003Ch", error));
    EXPECT_EQ(error, "Expecting pitch in hexidecimal.");
    EXPECT_EQ(pitch, 60);

    // A track name ends in " Copy n" only when n is a number.
    EXPECT_EQ(QV::CTrackList::GetCopyBaseName("Piano Copy 3"), "Piano");
    EXPECT_EQ(QV::CTrackList::GetCopyBaseName("Piano Copy 99999999999"), "Piano Copy 99999999999");
}

TEST(NumberReader, TrailingNumbersOfAnyLengthCountOn) {
    const std::pair<const char*, const char*> names[] = {
        {"Piano 2147483647", "Piano 2147483648"},
        {"Piano 99999999999999999999", "Piano 100000000000000000000"},
        {"Take 000", "Take 1"},
        {"Take 0099", "Take 100"},
    };
    for (const auto& [before, after] : names) {
        std::string text = before;
        QV::IncrementTrailingNumber(text);
        EXPECT_EQ(text, after) << before;
    }
}

} // namespace
