/*
 * Translates between what the dialogs show (choice numbers, list entries, spin positions, side and
 * magnitude) and the engine's meters, keys, clefs and pan values. The tables are constant and
 * private to this code; the getters clamp their index, while the searches run the other way, from
 * a value to its position. Positions in the tables are therefore part of the contract with the
 * dialogs, and reordering a table changes what a choice means.
 */
#include "app/dialogs/DialogTables.h"

#include <algorithm>
#include <cstdlib>

namespace dialogs {

namespace {

using QV::ACC_FLAT;
using QV::ACC_NONE;
using QV::ACC_SHARP;
using QV::KEYSIG;
using QV::METER;

// The numerator goes in as a single group, so 6/8 is one group of 6 and not 3+3.
constexpr METER Preset(BYTE numerator, BYTE denominator, bool bSymbol) {
    METER meter = METER::FromGroups(numerator, 0, 0, 0, denominator);
    meter.m_bShowAsSymbol = bSymbol ? 1 : 0;
    return meter;
}

// The order must match the numbers MeterChoiceOf returns: entry 3 is 4/4 as a symbol, entry 4 is
// 2/2 as a symbol.
const MeterPreset kMeterPresets[kMeterPresetCount] = {
    {1284, 1294, Preset(4, 4, false)}, {1289, 1295, Preset(2, 2, false)},
    {1293, 1292, Preset(3, 4, false)}, {1287, 1296, Preset(4, 4, true)},
    {1288, 1297, Preset(2, 2, true)},  {1290, 1298, Preset(6, 8, false)},
    {1299, 1300, Preset(2, 4, false)},
};

constexpr KEYSIG Sharps(int n) {
    return KEYSIG(n, ACC_SHARP);
}
constexpr KEYSIG Flats(int n) {
    return KEYSIG(n, ACC_FLAT);
}
constexpr KEYSIG kNone = KEYSIG(0, ACC_NONE);

// Each count from 1 to 7 appears once with sharps and once with flats, plus the key without
// accidentals, which makes 15. The minor list covers the same signatures, so a relative key is
// found by looking up one list's signature in the other: A major's 3 sharps give F# minor.
const KeyName kMajorKeys[kKeyCount] = {
    {"A", Sharps(3)},  {"Ab", Flats(4)}, {"B", Sharps(5)}, {"Bb", Flats(2)},  {"C", kNone},
    {"C#", Sharps(7)}, {"Cb", Flats(7)}, {"D", Sharps(2)}, {"Db", Flats(5)},  {"E", Sharps(4)},
    {"Eb", Flats(3)},  {"F", Flats(1)},  {"F#", Sharps(6)}, {"G", Sharps(1)}, {"Gb", Flats(6)},
};

const KeyName kMinorKeys[kKeyCount] = {
    {"A", kNone},      {"A#", Sharps(7)}, {"Ab", Flats(7)}, {"B", Sharps(2)}, {"Bb", Flats(5)},
    {"C", Flats(3)},   {"C#", Sharps(4)}, {"D", Flats(1)},  {"D#", Sharps(6)}, {"E", Sharps(1)},
    {"Eb", Flats(6)},  {"F", Flats(4)},   {"F#", Sharps(3)}, {"G", Flats(2)}, {"G#", Sharps(5)},
};

// Percussion, treble 8vb, treble 8va, tenor, alto, bass, treble, percussion.
const int kClefSpinCodes[kClefSpinCount] = {QV::CLEF_PERCUSSION, QV::CLEF_TREBLE_8VB,
                                            QV::CLEF_TREBLE_8VA, QV::CLEF_TENOR,
                                            QV::CLEF_ALTO,       QV::CLEF_BASS,
                                            QV::CLEF_TREBLE,     QV::CLEF_PERCUSSION};

} // namespace

const MeterPreset& GetMeterPreset(int index) {
    // The "Other" index 7 is clamped to 6 and would yield 2/4, so callers must handle that choice
    // before asking for a preset.
    return kMeterPresets[std::clamp(index, 0, kMeterPresetCount - 1)];
}

int MeterChoiceOf(const METER& meter) {
    // This counts on the comparison leaving out the symbol flag: common time has to match plain
    // 4/4 here to reach choice 3.
    if (meter == Preset(4, 4, false))
        return meter.m_bShowAsSymbol != 0 ? 3 : 0;
    if (meter == Preset(2, 2, false))
        return meter.m_bShowAsSymbol != 0 ? 4 : 1;
    if (meter == Preset(3, 4, false))
        return 2;
    if (meter == Preset(6, 8, false))
        return 5;
    if (meter == Preset(2, 4, false))
        return 6;
    return kMeterOtherIndex;
}

int GroupingLengthTicks(const METER& grouping) {
    if (grouping.m_denominator == 0)
        return 0;
    int sum = 0;
    for (int i = 0; i < 4 && grouping.m_groups[i] != 0; ++i)
        sum += grouping.m_groups[i];
    // Multiplying first avoids losing the fraction: 2+2+3 over 8 gives 7 * 1920 / 8 = 1680. The
    // sum stops at the first zero group.
    return sum * 1920 / grouping.m_denominator;
}

std::string FormatGroups(const METER& grouping) {
    return grouping.FormatNumerator();
}

bool ParseGroups(const std::string& text, METER& grouping) {
    // Parsing works on a copy, so text that is refused leaves the caller's grouping untouched.
    METER parsed = grouping;
    if (!parsed.ParseNumerator(text.c_str()))
        return false;
    const BYTE bSymbol = grouping.m_bShowAsSymbol;
    grouping = parsed;
    grouping.m_bShowAsSymbol = bSymbol;
    return true;
}

const KeyName& GetMajorKey(int index) {
    return kMajorKeys[std::clamp(index, 0, kKeyCount - 1)];
}

const KeyName& GetMinorKey(int index) {
    return kMinorKeys[std::clamp(index, 0, kKeyCount - 1)];
}

const KeyName& GetListKey(bool bMinor, int index) {
    return bMinor ? GetMinorKey(index) : GetMajorKey(index);
}

int FindListKey(bool bMinor, int count, int kind) {
    for (int i = 0; i < kKeyCount; ++i) {
        const KEYSIG& key = GetListKey(bMinor, i).key;
        // Without accidentals the kind says nothing, so it is ignored. Three flats give index 10
        // (Eb) in the major list and 5 (C) in the minor one. Callers must check for -1, since
        // GetListKey would clamp it to the first entry.
        if (key.m_nAccidentals == count && (count == 0 || key.m_nKind == kind))
            return i;
    }
    return -1;
}

std::string ListKeyDisplayName(bool bMinor, int index) {
    std::string text;
    // Only a lowercase b becomes a flat sign, so "Bb" keeps its letter B.
    for (const char* p = GetListKey(bMinor, index).pszLetter; *p != '\0'; ++p) {
        if (*p == '#')
            text += "\u266F";
        else if (*p == 'b')
            text += "\u266D";
        else
            text += *p;
    }
    text += bMinor ? " Minor" : " Major";
    return text;
}

int KeySpinPosition(const KEYSIG& key) {
    return key.m_nKind == ACC_FLAT ? -key.m_nAccidentals : key.m_nAccidentals;
}

KEYSIG KeyOfSpinPosition(int position) {
    if (position == 0)
        return kNone;
    return KEYSIG(std::abs(position), position < 0 ? ACC_FLAT : ACC_SHARP);
}

int StepKeySpin(int position, int step) {
    const int value = position + step;
    // Any overshoot lands on the opposite end, without carrying the remainder: 6 + 3 gives -7,
    // just as 7 + 1 does.
    if (value <= -8)
        return 7;
    if (value >= 8)
        return -7;
    return value;
}

int GetClefSpinCode(int position) {
    return kClefSpinCodes[std::clamp(position, 0, kClefSpinCount - 1)];
}

int ClefSpinPositionOf(int clef) {
    for (int i = 0; i < kClefSpinCount; ++i) {
        if (kClefSpinCodes[i] == clef)
            return i;
    }
    return 0;
}

int StepClefSpin(int position, int step) {
    const int reached = position + step;
    // The wrap starts just outside the range so that the step itself lands inside: from 0 a step
    // of -1 goes 8 - 1 = 7, and from 7 a step of 1 goes -1 + 1 = 0. Both ends hold percussion, so
    // that clef shows twice in a row when wrapping.
    if (reached < 0)
        position = kClefSpinCount;
    else if (reached >= kClefSpinCount)
        position = -1;
    return std::clamp(position + step, 0, kClefSpinCount - 1);
}

void PanToSideAndMagnitude(int pan, bool& bRight, int& magnitude) {
    pan = std::clamp(pan, 0, 127);
    // The center values are 63 as Left 0 and 64 as Right 1; this conversion never produces Right
    // 0.
    bRight = pan >= 64;
    magnitude = bRight ? pan - 63 : 63 - pan;
}

int MaxPanMagnitude(bool bRight) {
    return bRight ? 64 : 63;
}

int PanFromSideAndMagnitude(bool bRight, int magnitude) {
    // Nothing is clamped here, so the magnitude must already be within MaxPanMagnitude: Left 64
    // would give -1.
    return bRight ? 63 + magnitude : 63 - magnitude;
}

int OfferedRangeVolume(int volume) {
    return std::clamp(volume, kMinRangeVolume, kMaxRangeVolume);
}

const char* ControllerRangeText(int displayKind) {
    switch (displayKind) {
    case 0:
    case 1:
        return "(0 to 127)";
    case 3:
    case 4:
    case 7:
        return "(0 to 16383)";
    case 8:
        return "(0 or 127)";
    default:
        return " ";
    }
}

int ControllerRangeMax(int displayKind) {
    // The kinds must stay in step with ControllerRangeText, or a dialog would announce one range
    // and check another.
    switch (displayKind) {
    case 0:
    case 1:
    case 8:
        return 127;
    case 3:
    case 4:
    case 7:
        return 16383;
    default:
        return 0;
    }
}

} // namespace dialogs
