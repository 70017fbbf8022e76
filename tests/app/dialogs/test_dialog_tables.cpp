// The tables and rules of the range, meter and key dialogs, without a display.
#include "app/dialogs/DialogTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QV::ACC_FLAT;
using QV::ACC_NONE;
using QV::ACC_SHARP;
using QV::KEYSIG;
using QV::METER;

// The numerator is text because it may be additive, such as "3+2". The symbol flag is set on the
// finished meter, so the same figures can be built with or without it.
METER Meter(const char* numerator, int denominator, bool bSymbol = false) {
    METER meter(numerator, denominator, false);
    meter.m_bShowAsSymbol = bSymbol ? 1 : 0;
    return meter;
}

// The choice number is also the index of the preset, and 7 takes the meters that match no preset.
// The match looks at the groups and not only at their sum: 4/4 is choice 0, while 2+2 over 4 has
// the same length and is still choice 7. The symbol flag counts too, as it moves 4/4 from choice 0
// to choice 3.
TEST(DialogTablesTest, MetersLoadAsTheirChoices) {
    const struct {
        const char* numerator;
        int denominator;
        bool bSymbol;
        int choice;
    } cases[] = {
        {"4", 4, false, 0}, {"2", 2, false, 1}, {"3", 4, false, 2}, {"4", 4, true, 3},
        {"2", 2, true, 4},  {"6", 8, false, 5}, {"2", 4, false, 6}, {"3+2", 8, false, 7},
        {"3", 8, false, 7}, {"2+2", 4, false, 7}, {"6", 4, false, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs::MeterChoiceOf(Meter(c.numerator, c.denominator, c.bSymbol)), c.choice)
            << c.numerator << "/" << c.denominator << (c.bSymbol ? " as symbol" : "");
    }
    // Every preset loads as its own choice.
    for (int i = 0; i < dialogs::kMeterPresetCount; ++i)
        EXPECT_EQ(dialogs::MeterChoiceOf(dialogs::GetMeterPreset(i).meter), i);
    // These tie an index to its control ids: 3 is 4/4 shown as a symbol, 2 is 3/4. Reordering the
    // presets has to keep these pairs and the choice numbers above together.
    EXPECT_EQ(dialogs::GetMeterPreset(3).nRadioId, 1287);
    EXPECT_EQ(dialogs::GetMeterPreset(2).nPictureId, 1292);
}

// A text parses when it holds one to four groups above zero joined by single plus signs. "1+2+3+4"
// passes with the sum 10, while a fifth group, a letter, a zero, an empty text or a doubled plus
// is refused.
TEST(DialogTablesTest, NumeratorsAndBeamGroupsParseAsAdditiveGroups) {
    const struct {
        const char* text;
        bool ok;
        int sum;
    } cases[] = {
        {"4", true, 4},         {"3+2", true, 5},        {"2+2+3", true, 7},
        {"1+2+3+4", true, 10},  {"1+2+3+4+5", false, 0}, {"3+x", false, 0},
        {"0", false, 0},        {"", false, 0},          {"3++2", false, 0},
    };
    for (const auto& c : cases) {
        // The meter starts as 9 over 8, a numerator that none of the texts gives. A successful
        // parse must therefore replace the 9 and keep the 8, and a refused one must leave the 9
        // standing.
        METER grouping = METER::FromGroups(9, 0, 0, 0, 8);
        EXPECT_EQ(dialogs::ParseGroups(c.text, grouping), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(grouping.GetNumerator(), c.sum) << c.text;
            EXPECT_EQ(grouping.m_denominator, 8) << "the unit stays";
            // Formatting must return the text that went in, which proves that the groups and their
            // order survive and not just their sum.
            EXPECT_EQ(dialogs::FormatGroups(grouping), c.text);
        } else {
            EXPECT_EQ(grouping.m_groups[0], 9) << "a failed parse changes nothing: " << c.text;
        }
    }
    // Lengths: groups times 1920 over the unit.
    EXPECT_EQ(dialogs::GroupingLengthTicks(Meter("3+2", 8)), 1200);
    // Four quarters of 1920 / 4 = 480 ticks make 1920, the same as the eight eighths of 240 ticks
    // in the next line. In 3+2 over 8, five eighths make 1200.
    EXPECT_EQ(dialogs::GroupingLengthTicks(Meter("4", 4)), 1920);
    EXPECT_EQ(dialogs::GroupingLengthTicks(Meter("2+2+2+2", 8)), 1920);
    // A default-constructed meter has to count as having no length.
    EXPECT_EQ(dialogs::GroupingLengthTicks(METER()), 0);
}

// Both lists are pinned by index, since a key is passed around as its place in a list. The two
// entries of a row only share that index and are not relatives: A major with 3 sharps stands
// beside A minor with none.
TEST(DialogTablesTest, KeyListsAndTheirRelativeKeys) {
    // The lists as they read, with the key of each entry.
    const struct {
        const char* major;
        KEYSIG majorKey;
        const char* minor;
        KEYSIG minorKey;
    } rows[dialogs::kKeyCount] = {
        {"A", {3, ACC_SHARP}, "A", {0, ACC_NONE}},    {"Ab", {4, ACC_FLAT}, "A#", {7, ACC_SHARP}},
        {"B", {5, ACC_SHARP}, "Ab", {7, ACC_FLAT}},   {"Bb", {2, ACC_FLAT}, "B", {2, ACC_SHARP}},
        {"C", {0, ACC_NONE}, "Bb", {5, ACC_FLAT}},    {"C#", {7, ACC_SHARP}, "C", {3, ACC_FLAT}},
        {"Cb", {7, ACC_FLAT}, "C#", {4, ACC_SHARP}},  {"D", {2, ACC_SHARP}, "D", {1, ACC_FLAT}},
        {"Db", {5, ACC_FLAT}, "D#", {6, ACC_SHARP}},  {"E", {4, ACC_SHARP}, "E", {1, ACC_SHARP}},
        {"Eb", {3, ACC_FLAT}, "Eb", {6, ACC_FLAT}},   {"F", {1, ACC_FLAT}, "F", {4, ACC_FLAT}},
        {"F#", {6, ACC_SHARP}, "F#", {3, ACC_SHARP}}, {"G", {1, ACC_SHARP}, "G", {2, ACC_FLAT}},
        {"Gb", {6, ACC_FLAT}, "G#", {5, ACC_SHARP}},
    };
    for (int i = 0; i < dialogs::kKeyCount; ++i) {
        EXPECT_STREQ(dialogs::GetMajorKey(i).pszLetter, rows[i].major) << i;
        EXPECT_EQ(dialogs::GetMajorKey(i).key, rows[i].majorKey) << i;
        EXPECT_STREQ(dialogs::GetMinorKey(i).pszLetter, rows[i].minor) << i;
        EXPECT_EQ(dialogs::GetMinorKey(i).key, rows[i].minorKey) << i;
        // Every key of one list is in the other: its relative key.
        const KEYSIG& key = dialogs::GetMajorKey(i).key;
        // The lookup goes by signature, that is the number and kind of accidentals, and a result
        // below 0 means not found. A major's 3 sharps, for example, lead to F# at index 12 of the
        // minor list.
        EXPECT_GE(dialogs::FindListKey(true, key.m_nAccidentals, key.m_nKind), 0) << i;
    }
    // The relative keys the user sees.
    auto relative = [](bool bMinor, const char* letter) {
        // Finds the letter in one list, then looks up its signature in the other. Eb in the major
        // list has 3 flats, and the minor entry with 3 flats is C.
        for (int i = 0; i < dialogs::kKeyCount; ++i) {
            const dialogs::KeyName& name = dialogs::GetListKey(bMinor, i);
            if (std::string(name.pszLetter) == letter) {
                const int other =
                    dialogs::FindListKey(!bMinor, name.key.m_nAccidentals, name.key.m_nKind);
                return std::string(dialogs::GetListKey(!bMinor, other).pszLetter);
            }
        }
        // A letter that is in neither place of the chosen list gives "?", so the comparison fails
        // with readable text.
        return std::string("?");
    };
    EXPECT_EQ(relative(false, "Eb"), "C");
    EXPECT_EQ(relative(true, "C"), "Eb");
    EXPECT_EQ(relative(true, "A"), "C");
    EXPECT_EQ(relative(false, "F#"), "D#");
    // No accidentals, of any kind: C major and A minor.
    EXPECT_EQ(dialogs::FindListKey(false, 0, ACC_SHARP), 4);
    EXPECT_EQ(dialogs::FindListKey(true, 0, ACC_FLAT), 0);
    // Display names use the real flat and sharp signs, while the list letters are plain "b" and
    // "#". Index 10 is "Eb" in the major list and index 1 is "A#" in the minor list.
    EXPECT_EQ(dialogs::ListKeyDisplayName(false, 10), "E\u266D Major");
    EXPECT_EQ(dialogs::ListKeyDisplayName(true, 1), "A\u266F Minor");
}

// A key spin position is a signed count of accidentals from -7 to 7, flats below zero. A step past
// either end comes out at the other end, and a step larger than one is applied in full, so 3 with
// -2 gives 1.
TEST(DialogTablesTest, TheKeyAndClefSpinsWrap) {
    const struct {
        int position, step, expected;
    } keySteps[] = {{-7, -1, 7}, {7, 1, -7}, {0, 1, 1}, {0, -1, -1}, {-1, 1, 0}, {3, -2, 1}};
    for (const auto& c : keySteps)
        EXPECT_EQ(dialogs::StepKeySpin(c.position, c.step), c.expected) << c.position << c.step;
    EXPECT_EQ(dialogs::KeyOfSpinPosition(7), KEYSIG(7, ACC_SHARP));
    EXPECT_EQ(dialogs::KeyOfSpinPosition(-7), KEYSIG(7, ACC_FLAT));
    // Position 0 must give the kind ACC_NONE and neither sharp nor flat.
    EXPECT_EQ(dialogs::KeyOfSpinPosition(0), KEYSIG(0, ACC_NONE));
    EXPECT_EQ(dialogs::KeySpinPosition(KEYSIG(3, ACC_FLAT)), -3);
    // 7 sharps one step up is 7 flats: C flat major first in the list.
    const KEYSIG wrapped = dialogs::KeyOfSpinPosition(dialogs::StepKeySpin(7, 1));
    EXPECT_STREQ(dialogs::GetMajorKey(dialogs::FindListKey(false, wrapped.m_nAccidentals,
                                                           wrapped.m_nKind))
                     .pszLetter,
                 "Cb");

    // Code 96 stands at both ends of the table, so a position identifies a code but a code does
    // not always identify one position.
    const int codes[dialogs::kClefSpinCount] = {96, 1381, 1380, 355, 867, 354, 1377, 96};
    for (int i = 0; i < dialogs::kClefSpinCount; ++i)
        EXPECT_EQ(dialogs::GetClefSpinCode(i), codes[i]) << i;
    EXPECT_EQ(dialogs::ClefSpinPositionOf(1377), 6);
    // Of the two places that hold 96 the lookup answers with the first. An unknown code such as
    // 12345 also gives 0, so a result of 0 does not prove that the code was in the table.
    EXPECT_EQ(dialogs::ClefSpinPositionOf(96), 0);
    EXPECT_EQ(dialogs::ClefSpinPositionOf(12345), 0);
    // The clef spin runs through positions 0 to 7 and wraps. Going down from 0 reaches 7, which
    // carries the same code 96.
    EXPECT_EQ(dialogs::StepClefSpin(0, -1), 7);
    EXPECT_EQ(dialogs::StepClefSpin(7, 1), 0);
    EXPECT_EQ(dialogs::StepClefSpin(3, 1), 4);
    EXPECT_EQ(dialogs::StepClefSpin(3, -1), 2);
}

// The middle is 63: to the left the magnitude is 63 - pan, to the right it is pan - 63. Pan 100
// gives 37 to the right, pan 0 gives 63 to the left, and pan 127 gives 64, so the right side
// reaches one further than the left.
TEST(DialogTablesTest, PanVolumeAndControllerRanges) {
    const struct {
        int pan;
        bool bRight;
        int magnitude;
    } pans[] = {{63, false, 0}, {64, true, 1}, {0, false, 63}, {127, true, 64}, {100, true, 37}};
    for (const auto& c : pans) {
        // Both outputs start with values that are wrong for the case, so a function that leaves
        // one unwritten fails the checks.
        bool bRight = !c.bRight;
        int magnitude = -1;
        dialogs::PanToSideAndMagnitude(c.pan, bRight, magnitude);
        EXPECT_EQ(bRight, c.bRight) << c.pan;
        EXPECT_EQ(magnitude, c.magnitude) << c.pan;
        EXPECT_LE(magnitude, dialogs::MaxPanMagnitude(bRight)) << "OK accepts what is shown";
        EXPECT_EQ(dialogs::PanFromSideAndMagnitude(bRight, magnitude), c.pan);
    }
    // Magnitude 0 gives 63 from either side. The side is lost there, and 63 reads back as left, as
    // the first row of the table has it.
    EXPECT_EQ(dialogs::PanFromSideAndMagnitude(false, 0), 63);
    EXPECT_EQ(dialogs::PanFromSideAndMagnitude(true, 0), 63);
    EXPECT_EQ(dialogs::MaxPanMagnitude(false), 63);

    // A volume of 0 is offered as 1, and the other values checked pass through unchanged.
    EXPECT_EQ(dialogs::OfferedRangeVolume(0), 1);
    EXPECT_EQ(dialogs::OfferedRangeVolume(100), 100);
    EXPECT_EQ(dialogs::OfferedRangeVolume(127), 127);

    // The text and the maximum have to agree for each kind. Kinds 2 and 5 have a blank text and a
    // maximum of 0. For kind 8 the text allows just the two values 0 and 127, which the maximum
    // alone does not express.
    const struct {
        int kind;
        const char* text;
        int max;
    } kinds[] = {{0, "(0 to 127)", 127},   {1, "(0 to 127)", 127}, {2, " ", 0},
                 {3, "(0 to 16383)", 16383}, {4, "(0 to 16383)", 16383}, {5, " ", 0},
                 {7, "(0 to 16383)", 16383}, {8, "(0 or 127)", 127}};
    for (const auto& c : kinds) {
        EXPECT_STREQ(dialogs::ControllerRangeText(c.kind), c.text) << c.kind;
        EXPECT_EQ(dialogs::ControllerRangeMax(c.kind), c.max) << c.kind;
    }
}

} // namespace
