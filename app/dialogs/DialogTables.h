// The fixed tables and the pure rules of the range, meter and key dialogs: the meter
// presets, the two key-name lists and their relative keys, the wrapping key and clef
// spins, and the pan and volume conversions. Kept free of widgets so that they can be
// checked without a display.
#pragma once

#include "engine/song/music/Notedefs.h"

#include <string>

namespace dialogs {

// ---- meters

inline constexpr int kMeterPresetCount = 7;
inline constexpr int kMeterOtherIndex = 7;

struct MeterPreset {
    int nRadioId;   // the radio button of the choice
    int nPictureId; // the picture drawn beside it
    QV::METER meter;
};
// 4/4, 2/2, 3/4, common time, cut time, 6/8, 2/4, in the order of the meter choices.
const MeterPreset& GetMeterPreset(int index);
// The radio button of "Other:".
inline constexpr int kMeterOtherRadioId = 1285;

// The choice a meter loads as: 0 to 6 for a preset (4/4 and 2/2 shown as symbols give the
// common and cut time choices), 7 for any other meter.
int MeterChoiceOf(const QV::METER& meter);
// The length of a meter or a beam grouping in ticks: the sum of its groups times 1920 over
// its denominator (0 without a denominator).
int GroupingLengthTicks(const QV::METER& grouping);
// The beam grouping text of the editor: the groups joined by "+".
std::string FormatGroups(const QV::METER& grouping);
// Reads "2+2+3" into the groups of the grouping, keeping its denominator: at most four
// groups, each from 1 to 255. False, nothing changed, otherwise.
bool ParseGroups(const std::string& text, QV::METER& grouping);

// ---- keys

inline constexpr int kKeyCount = 15;

struct KeyName {
    const char* pszLetter; // "A", "Ab", "A#": the tonic as the lists name it
    QV::KEYSIG key;
};
// The lists' keys, each in the alphabetical order of its names.
const KeyName& GetMajorKey(int index);
const KeyName& GetMinorKey(int index);
const KeyName& GetListKey(bool bMinor, int index);
// The first entry of a list with the count and, for a count other than 0, the kind; -1
// when there is none.
int FindListKey(bool bMinor, int count, int kind);
// The entry's display name, with the sharp and flat signs: "E\u266D Major".
std::string ListKeyDisplayName(bool bMinor, int index);

// The key spin: the position of a key (the count for sharps and none, minus the count for
// flats), and the key of a position.
int KeySpinPosition(const QV::KEYSIG& key);
QV::KEYSIG KeyOfSpinPosition(int position);
// A step of the key spin from its position: past 7 flats (-8) to 7 sharps, past 7 sharps
// (8) to 7 flats. Answers the new position.
int StepKeySpin(int position, int step);

// ---- the clef spin of the set-clef dialog

inline constexpr int kClefSpinCount = 8;
int GetClefSpinCode(int position);
// The first position holding the clef, 0 when none does.
int ClefSpinPositionOf(int clef);
// A step of the spin (range -1 to 8): below position 0 the spin is set to 8 first, at 8 or
// more to -1 first, and then the step applies. Answers the new position, 0 to 7.
int StepClefSpin(int position, int step);

// ---- pan and volume

// A pan value 0 to 127 as side and magnitude: below 64 Left with 63 - pan, else Right
// with pan - 63 (127 shows as Right 64).
void PanToSideAndMagnitude(int pan, bool& bRight, int& magnitude);
// The highest magnitude of a side: 63 on the left, 64 on the right (Right 64 is 127).
int MaxPanMagnitude(bool bRight);
int PanFromSideAndMagnitude(bool bRight, int magnitude);

// The volume dialog's range, and the value it offers for one in effect (a value outside
// the range moves to its nearest end, so that OK accepts what is offered).
inline constexpr int kMinRangeVolume = 1;
inline constexpr int kMaxRangeVolume = 127;
int OfferedRangeVolume(int volume);

// The controller value dialog's range text and check for a controller's display kind:
// "(0 to 127)" for kinds 0 and 1, "(0 to 16383)" for 3, 4 and 7, "(0 or 127)" for 8, a
// blank otherwise; the check's highest value (127 or 16383), 0 for kinds not checked.
const char* ControllerRangeText(int displayKind);
int ControllerRangeMax(int displayKind);

} // namespace dialogs
