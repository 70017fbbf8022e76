// Note values and ticks, pitch texts and their three parsers, byte texts, velocity
// scaling, the greatest common divisor, tuplet spans and the text helpers.
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/Utility.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using QV::test::FailsIn;

// Length is coded as a power of two around 480 ticks: value 0 is 480, each step up halves it and
// each step down doubles it, so 5 is 15 and -3 is 3840. Dots add halves of halves (480 + 240 + 120
// = 840), and a tuplet scales the plain value, by 2/3 for 3 and by 4/5 for 5.
TEST(NoteValue, FromTicks) {
    struct Case {
        int ticks;
        bool exact;
        int value, dots, tuplet;
    };
    // An inexact length still fills all three outputs, and not with the closest value: 100 yields
    // 2, 0, 3, which is 80 ticks, although the quintuplet 96 can be expressed. A caller must look
    // at the returned bool before it trusts the triple.
    const Case cases[] = {
        {480, true, 0, 0, 0},   {720, true, 0, 1, 0},   {840, true, 0, 2, 0},
        {900, true, 0, 3, 0}, // triple dotted: the test for three dots comes first
        {1800, true, -1, 3, 0}, {160, true, 1, 0, 3},   {320, true, 0, 0, 3},
        {80, true, 2, 0, 3},    {96, true, 2, 0, 5},    {1920, true, -2, 0, 0},
        {3840, true, -3, 0, 0}, {1440, true, -1, 1, 0}, {15, true, 5, 0, 0},
        {360, true, 1, 1, 0},   {450, true, 1, 3, 0},   {100, false, 2, 0, 3},
        {1350, false, 0, 3, 0},
    };
    for (const Case& c : cases) {
        // The 99 is no legal answer in the table, so an output that the function forgets to write
        // shows up as a mismatch.
        int value = 99, dots = 99, tuplet = 99;
        EXPECT_EQ(QV::DurationToNoteValue(c.ticks, value, dots, tuplet), c.exact) << c.ticks;
        EXPECT_EQ(value, c.value) << c.ticks;
        EXPECT_EQ(dots, c.dots) << c.ticks;
        EXPECT_EQ(tuplet, c.tuplet) << c.ticks;
    }
    // For zero, negative and far too short lengths the test fixes just the return value; what the
    // outputs hold afterwards is left open.
    for (const int bad : {0, -5, 1}) {
        int value = 99, dots = 99, tuplet = 99;
        EXPECT_FALSE(QV::DurationToNoteValue(bad, value, dots, tuplet)) << bad;
    }
}

TEST(NoteValue, ToTicks) {
    struct Case {
        int value, dots, tuplet, ticks;
    };
    // With both a dot and a tuplet the order of the arithmetic matters. For {1, 1, 3} the base is
    // 240, the triplet makes it 160, and the dot then adds half of 240, giving 280. Dotting first
    // and scaling the whole would give 360 * 2/3 = 240.
    const Case cases[] = {
        {0, 0, 0, 480}, {1, 0, 0, 240}, {-2, 0, 0, 1920}, {5, 0, 0, 15},  {0, 1, 0, 720},
        {0, 2, 0, 840}, {0, 3, 0, 900}, {-1, 1, 0, 1440}, {1, 0, 3, 160}, {0, 0, 3, 320},
        {2, 0, 5, 96},  {0, 0, 5, 384}, {1, 1, 3, 280}, // the dot adds half of the undotted base
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QV::NoteValueToDuration(c.value, c.dots, c.tuplet), c.ticks)
            << c.value << " " << c.dots << " " << c.tuplet;
    }
    // The helper takes a base in ticks rather than a value code: 480 + 240 + 120 = 840 for two
    // dots.
    EXPECT_EQ(QV::ApplyDotsAndTuplet(480, 2, 0), 840);
}

TEST(NoteValue, RoundTrip) {
    for (int value = -2; value <= 5; ++value) {
        // Dots stop at value 2 because ticks are whole numbers. Value 2 is 120 ticks and its third
        // dot adds 15, but value 3 is 60 ticks and its third dot would need 7.5.
        for (int dots = 0; dots <= (value <= 2 ? 3 : 0); ++dots) {
            for (const int tuplet : {0, 3, 5}) {
                // Dots and tuplets are tried separately here; a combination of the two is checked
                // in the ToTicks direction alone.
                if (dots != 0 && tuplet != 0) {
                    continue;
                }
                const int ticks = QV::NoteValueToDuration(value, dots, tuplet);
                int v = 99, d = 99, t = 99;
                EXPECT_TRUE(QV::DurationToNoteValue(ticks, v, d, t)) << ticks;
                EXPECT_EQ(v, value) << ticks;
                EXPECT_EQ(d, dots) << ticks;
                EXPECT_EQ(t, tuplet) << ticks;
            }
        }
    }
}

TEST(NoteValue, BinaryUnitAndNoteHead) {
    // The units are 15 ticks times a power of two, and the answer is the largest one that does not
    // exceed the input: 1000 falls to 960 and 100 to 60. Below the smallest unit, as with 14, the
    // answer is 0, so a caller that divides by it has to check first.
    const int units[][2] = {{480, 480}, {500, 480}, {1000, 960}, {15, 15}, {100, 60}, {14, 0}};
    for (const auto& u : units) {
        EXPECT_EQ(QV::GetLargestBinaryUnit(u[0]), u[1]) << u[0];
    }
    // The pairs sit on both sides of the two limits: 1920 ticks and longer give 69, 960 to 1919
    // give 70, and anything shorter, zero included, gives 71.
    const int heads[][2] = {{3840, 69}, {1920, 69}, {1919, 70}, {960, 70}, {959, 71}, {0, 71}};
    for (const auto& h : heads) {
        EXPECT_EQ(QV::GetNoteHeadGlyphForDuration(h[0]), h[1]) << h[0];
    }
}

TEST(PitchText, Names) {
    // The octave is the pitch divided by 12 with no offset, so 61 = 5 * 12 + 1 lands in octave 5
    // and 127 = 10 * 12 + 7 is G10. This function spells 61 with a sharp, while FormatPitch below
    // spells the same pitch Db5.
    EXPECT_EQ(QV::GetPitchName(61, true), "C#5 (61)");
    EXPECT_EQ(QV::GetPitchName(60, false), "C5");
    EXPECT_EQ(QV::GetPitchName(63, false), "Eb5");
    EXPECT_EQ(QV::GetPitchName(0, false), "C0");
    EXPECT_EQ(QV::GetPitchName(127, true), "G10 (127)");
    std::string text = "unchanged";
    EXPECT_TRUE(QV::FormatPitch(61, text));
    EXPECT_EQ(text, "Db5");
    EXPECT_TRUE(QV::FormatPitch(70, text));
    EXPECT_EQ(text, "Bb5");
    // The text is reset so that the two refusals can prove that a pitch outside 0 to 127 leaves
    // the caller's string as it was.
    text = "unchanged";
    EXPECT_FALSE(QV::FormatPitch(128, text));
    EXPECT_FALSE(QV::FormatPitch(-1, text));
    EXPECT_EQ(text, "unchanged");
}

TEST(PitchText, ParsePitchTakesShortDisplayNames) {
    struct Case {
        const char* text;
        bool ok;
        int pitch;
    };
    // Letter case does not matter, and the result is octave * 12 plus the step: "bb4" is 4 * 12 +
    // 10 = 58. The octave has to be one digit from 1 up, so "C0" and "C10" are refused although
    // FormatPitch can produce names in those octaves.
    const Case cases[] = {
        {"bb4", true, 58}, {"C5", true, 60},   {"F#3", true, 42}, {"EB1", true, 15},
        {"c#5", false, 0}, // C# is not a display name (Db is)
        {"C0", false, 0},  {"C10", false, 0},  {"Db", false, 0},  {"X5", false, 0},
        {"C", false, 0},   {"Bb10", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        int pitch = -1;
        EXPECT_EQ(QV::ParsePitch(c.text, pitch), c.ok) << c.text;
        // On a refusal the output pitch is not part of the contract, so it is compared for
        // accepted texts alone.
        if (c.ok) {
            EXPECT_EQ(pitch, c.pitch) << c.text;
        }
    }
}

TEST(PitchText, ParsePitchNameTakesBothInputSpellings) {
    struct Case {
        const char* text;
        int pitch;
    };
    // Flat and sharp spellings of one key meet in the same number, "Eb5" and "D#5" both being 63.
    // Unreadable text gives 0, which is also the correct answer for "C0", so the result by itself
    // cannot tell a caller that parsing failed.
    const Case cases[] = {
        {"Eb5", 63}, {"D#5", 63}, {"eb5", 63}, {"bb4", 58}, {"A#9", 118}, {"gb3", 42},
        {"C0", 0},   {"C", 0},    {"H5", 0},   {"C#", 0},   {"", 0},      {"E#5", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QV::ParsePitchName(c.text), c.pitch) << c.text;
    }
}

TEST(PitchText, ParsePitchInputFromAnEventList) {
    // The current pitch decides which half of a text such as "62 (C#5)" counts. If the name
    // differs from the current pitch, the name wins; if it equals the current pitch, the number is
    // taken, so with current 61 the answer is 62. The hexadecimal field is an int, and the value 2
    // does not select hexadecimal reading.
    struct Case {
        const char* text;
        int current, hexadecimal;
        bool ok;
        int pitch;
        bool errorText;
    };
    const Case cases[] = {
        {"C#5", 60, 0, true, 61, false},
        {"61 (C#5)", 60, 0, true, 61, false}, // the name between the parentheses
        {"62 (C#5)", 61, 0, true, 62, false}, // the name is the current pitch: the number
        {"3Ch (C5)", 60, 1, true, 60, false}, // hexadecimal
        {"3Ch", 61, 1, true, 60, false},
        {"3Ch", 61, 2, true, 3, false}, // "%i" reads the leading 3
        {"010", 61, 0, true, 8, false}, // "%i" reads octal
        {"0x40", 61, 0, true, 64, false},
        {"0", 61, 0, false, 0, false}, // not positive: no text
        {"-5", 61, 0, false, 0, false},
        {"abc", 61, 0, false, 0, true},
        {"(61", 61, 0, false, 0, true},   // a lone parenthesis: no name
        {"D5)", 61, 1, true, 213, false}, // read as the hexadecimal D5
        {"C5", 60, 0, false, 0, true},    // the current pitch, and no number
    };
    for (const Case& c : cases) {
        // The error string starts empty, which lets the check below separate the two kinds of
        // failure: a number that is zero or negative fails silently, while a text with no usable
        // number also leaves a message.
        int pitch = -1;
        std::string error;
        EXPECT_EQ(QV::ParsePitchInput(pitch, c.current, c.hexadecimal, c.text, error), c.ok)
            << c.text;
        if (c.ok) {
            EXPECT_EQ(pitch, c.pitch) << c.text;
        }
        EXPECT_EQ(error, c.errorText ? "Expecting pitch in hexidecimal." : "") << c.text;
    }
}

TEST(HexBytes, Format) {
    std::string text;
    // Four bytes are supplied but the first call asks for three, which shows that the count rules.
    // Spaces go between bytes and not after the last one, and a small value keeps its leading
    // zero.
    const BYTE bytes[] = {0xF0, 0x7E, 0x7F, 0x0A};
    QV::FormatHexBytes(bytes, 3, text);
    EXPECT_EQ(text, "F0 7E 7F");
    QV::FormatHexBytes(bytes + 3, 1, text);
    EXPECT_EQ(text, "0A");
    // The string still holds "0A" from the call before, so this shows that a count of zero clears
    // it.
    QV::FormatHexBytes(bytes, 0, text);
    EXPECT_EQ(text, "");
}

TEST(HexBytes, Parse) {
    struct Case {
        const char* text;
        int count;
        std::vector<BYTE> bytes;
        int first, last; // the current token
        bool error;
    };
    // The token range is half open: in "F0 7E 7F" the last token covers 6 up to but excluding 8.
    // On an error the function returns 0, yet the bytes read before the bad token stay in the
    // vector, and the range marks the offending token, as with 3 to 5 in "F0 G1 7F".
    const Case cases[] = {
        {"F0 7E 7F", 3, {0xF0, 0x7E, 0x7F}, 6, 8, false},
        {"  F0\r\n7 ", 2, {0xF0, 0x07}, 6, 7, false},
        {"0 00 FF", 3, {0x00, 0x00, 0xFF}, 5, 7, false},
        {"F0 7e", 0, {0xF0}, 3, 5, true}, // lower case is refused
        {"F00", 0, {}, 0, 3, true},       // more than two characters
        {"F0 G1 7F", 0, {0xF0}, 3, 5, true},
        {"", 0, {}, -1, -1, false},
    };
    const std::string message = "Expecting hexidecimal byte value between 00 (or 0) and FF.";
    for (const Case& c : cases) {
        std::vector<BYTE> bytes;
        // Both positions start at -1 because an empty text has no token and must leave them alone.
        int first = -1, last = -1;
        std::string error;
        EXPECT_EQ(QV::ParseHexBytes(true, bytes, c.text, first, last, error), c.count) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.last) << c.text;
        EXPECT_EQ(error, c.error ? message : "") << c.text;
    }
    // With false as the first argument the function still validates and counts, which lets a
    // caller learn the size before it stores anything.
    std::vector<BYTE> untouched{1, 2};
    int first = 0, last = 0;
    std::string error;
    EXPECT_EQ(QV::ParseHexBytes(false, untouched, "01 02 03", first, last, error), 3);
    EXPECT_EQ(untouched, (std::vector<BYTE>{1, 2})) << "counting stores nothing";
}

TEST(Numbers, GreatestCommonDivisor) {
    // The sign is not normalised: (-4, 6) gives 2 but (4, -6) gives -2. The last row is the
    // smallest int with -1, whose quotient does not fit in an int, so it has to be answered
    // without that division; it is written as a subtraction because 2147483648 is no int literal.
    const int cases[][3] = {{12, 18, 6},
                            {0, 7, 7},
                            {-4, 6, 2},
                            {4, -6, -2},
                            {7, 1, 1},
                            {1920, 3840, 1920},
                            {-2147483647 - 1, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(QV::GreatestCommonDivisor(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    }
    EXPECT_EQ(QV::GreatestCommonDivisor(std::int64_t{1} << 40, std::int64_t{1} << 35),
              std::int64_t{1} << 35);
    // A zero first argument is fine, as (0, 7) shows, but a zero second argument must fail, and
    // the failure must name the Utility source.
    EXPECT_TRUE(FailsIn([] { (void)QV::GreatestCommonDivisor(7, 0); }, "Utility"));
}

TEST(Numbers, ScaleVelocity) {
    // 50 is neutral. Below it the velocity shrinks in proportion, so 100 at 25 is 50; above it the
    // distance to 127 closes in proportion, rounded up: 100 at 75 is 100 + 27 * 25/50 = 113.5, so
    // 114. Results stay within 0 to 127 even for inputs of 200 or -5.
    const int cases[][3] = {{100, 75, 114}, {100, 25, 50},  {0, 100, 127},
                            {100, 50, 100}, {100, 0, 0},    {127, 100, 127},
                            {1, 99, 125},   {200, 50, 127}, {-5, 50, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(QV::ScaleVelocity(c[0], c[1]), c[2]) << c[0] << " at " << c[1];
    }
}

TEST(Numbers, AccidentalSemitones) {
    using namespace QV;
    // A code such as 9 in the last row counts as no alteration rather than as an error.
    const int cases[][2] = {
        {ACC_SHARP, 1},   {ACC_DOUBLE_SHARP, 2}, {ACC_FLAT, -1}, {ACC_DOUBLE_FLAT, -2},
        {ACC_NATURAL, 0}, {ACC_NONE, 0},         {9, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetAccidentalSemitones(c[0]), c[1]) << c[0];
    }
}

TEST(TupletSpan, FindsTheBeatsTheGroupOccupies) {
    struct Case {
        int position, length, tuplet, explicitLength;
        int start, spanLength;
    };
    const QV::METER common = QV::METER::FromGroups(4, 0, 0, 0, 4);
    // The span starts where the whole group starts, not at the note: the triplet eighth at 160
    // still reports 0. The length is the notes of the group together, 3 * 160 or 5 * 96 = 480. At
    // 1440 three notes of 320 would need 960, yet the span stays at 480.
    const Case cases[] = {
        {0, 160, 3, 0, 0, 480},   // a triplet eighth on the beat: the quarter
        {160, 160, 3, 0, 0, 480}, // off the beat grid: no widening
        {480, 0, 0, 0, 480, 480}, // the metric unit, limited to the pulse
        {0, 0, 0, 960, 0, 960},   // an explicit length
        {1440, 320, 3, 0, 1440, 480},
        {0, 96, 5, 0, 0, 480}, // a quintuplet sixteenth, widened four times
    };
    for (const Case& c : cases) {
        // One struct carries both the question and the answer: the first four fields are set here,
        // and the call fills in spanStart and nSpanLength.
        QV::TUPLETSPAN span;
        span.position = QV::TIMEVALUE(c.position);
        span.nLength = c.length;
        span.nTuplet = c.tuplet;
        span.nExplicitLength = c.explicitLength;
        EXPECT_TRUE(QV::FindTupletSpan(common, span));
        EXPECT_EQ(span.spanStart.GetTicks(), c.start) << c.position << " " << c.length;
        EXPECT_EQ(span.nSpanLength, c.spanLength) << c.position << " " << c.length;
    }
}

TEST(Texts, BlankAndTrailingNumbers) {
    EXPECT_TRUE(QV::IsBlankText(""));
    EXPECT_TRUE(QV::IsBlankText(" \r\n "));
    EXPECT_FALSE(QV::IsBlankText(" x"));
    // A tab counts as content; spaces and line breaks do not.
    EXPECT_FALSE(QV::IsBlankText("\t"));
    // A name without a number gets a space and 1, but an empty name gets the 1 alone. The number
    // is rebuilt from its value, so leading zeros are lost ("007" becomes "8") and the text grows
    // when a digit is carried ("99" becomes "100").
    const std::pair<const char*, const char*> names[] = {
        {"Piano", "Piano 1"},
        {"Piano 9", "Piano 10"},
        {"12", "13"},
        {"", "1"},
        {"Take 007", "Take 8"},
        {"Bass2", "Bass3"},
        {"Piano 99", "Piano 100"},
    };
    for (const auto& [before, after] : names) {
        std::string text = before;
        QV::IncrementTrailingNumber(text);
        EXPECT_EQ(text, after) << before;
    }
}

TEST(Texts, SystemErrorText) {
    // The function reads errno itself, so nothing that could change errno may be put between this
    // line and the call.
    errno = ENOENT;
    std::string text;
    QV::FormatSystemErrorText(text);
    EXPECT_EQ(text, std::strerror(ENOENT));
}

TEST(Texts, Lines) {
    struct GetCase {
        const char* text;
        int index;
        const char* line;
    };
    // Lines are counted from 0 and end at the line feed alone, so a carriage return stays in the
    // result. An index past the end gives an empty line instead of a failure.
    const GetCase gets[] = {
        {"a\nb\nc", 1, "b"}, {"a\nb\nc", 2, "c"}, {"a\nb\nc", 3, ""},
        {"a\n", 1, ""},      {"", 0, ""},         {"a\r\nb", 0, "a\r"},
    };
    for (const GetCase& c : gets) {
        // The starting "x" proves that the output is replaced even when the requested line does
        // not exist.
        std::string line = "x";
        QV::GetTextLine(c.text, c.index, line);
        EXPECT_EQ(line, c.line) << c.text << " " << c.index;
    }
    struct SplitCase {
        const char* text;
        int index;
        const char* line;
        const char* want;
    };
    // Despite its name the function replaces the line at the index, and it adds line feeds until
    // that line exists: "a" with index 2 becomes "a", an empty line and "X". The other lines and a
    // final line feed are kept.
    const SplitCase splits[] = {
        {"a\nb\nc", 1, "X", "a\nX\nc"}, {"a", 2, "X", "a\n\nX"},    {"", 0, "X", "X"},
        {"a\nb\n", 2, "X", "a\nb\nX"},  {"a\nb\n", 0, "", "\nb\n"}, {"a\nb", 3, "X", "a\nb\n\nX"},
    };
    for (const SplitCase& c : splits) {
        std::string text = c.text;
        QV::SplitString(text, c.index, c.line);
        EXPECT_EQ(text, c.want) << c.text << " " << c.index;
    }
    // Trimming stops at the first character, so a text made of line breaks alone keeps one of
    // them, whereas "a\n\r\n" is cut back to "a".
    const std::pair<const char*, const char*> trims[] = {
        {"a\r\n", "a"}, {"\n", "\n"}, {"\n\n", "\n"}, {"ab", "ab"}, {"a\n\r\n", "a"}, {"", ""},
    };
    for (const auto& [before, after] : trims) {
        std::string text = before;
        QV::TrimTrailingLineBreaks(text);
        EXPECT_EQ(text, after);
    }
}
