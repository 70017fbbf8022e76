// Music definitions: the meter and key signature values, accidental and clef codes with
// their staff geometry, General MIDI names and small conversions.
//
// Lengths are ticks at 480 per quarter note. A meter's denominator unit is 1920 /
// denominator ticks.
#pragma once

#include "platform/core/Types.h"

#include <string>

namespace QV {

class TIMEVALUE;

// Accidental codes. The low three bits give the kind; 8, 16, 24 and 32 added to a kind
// are its display variants.
inline constexpr int ACC_SHARP = 1;
inline constexpr int ACC_DOUBLE_SHARP = 2;
inline constexpr int ACC_NATURAL = 3;
inline constexpr int ACC_FLAT = 4;
inline constexpr int ACC_DOUBLE_FLAT = 5;
inline constexpr int ACC_NONE = 16;

// Clef codes.
inline constexpr int CLEF_NONE = 0;
inline constexpr int CLEF_PERCUSSION = 96;
inline constexpr int CLEF_BASS = 354;
inline constexpr int CLEF_TENOR = 355;
inline constexpr int CLEF_ALTO = 867;
inline constexpr int CLEF_TREBLE = 1377;
inline constexpr int CLEF_TREBLE_8VA = 1380; // treble an octave up
inline constexpr int CLEF_TREBLE_8VB = 1381; // treble an octave down

// A time signature: additive numerator groups ended by the first 0 (2+2+3 is 2, 2, 3, 0),
// at most four; the denominator (0: no meter); the flag that draws it as the common-time
// or cut-time sign. Seven bytes, stored as they are.
struct METER {
    constexpr METER() = default;
    // An empty text gives a meter without groups and the given flag; any other text is
    // parsed (which clears the flag) and a text that does not parse throws error 11050.
    METER(const char* numerator, int denominator, bool bShowAsSymbol);
    // A meter from its groups (0 ends them).
    static constexpr METER FromGroups(BYTE g0, BYTE g1, BYTE g2, BYTE g3, BYTE denominator) {
        METER m;
        m.m_groups[0] = g0;
        m.m_groups[1] = g1;
        m.m_groups[2] = g2;
        m.m_groups[3] = g3;
        m.m_denominator = denominator;
        return m;
    }

    // Splits at "+" and reads each part as a decimal number; false (nothing changed) for
    // a fifth group or a part that is not a number from 1 to 255. Clears the flag.
    bool ParseNumerator(const char* text);
    // Same denominator and the same groups up to their terminator.
    bool operator==(const METER& other) const;
    bool operator!=(const METER& other) const { return !(*this == other); }

    // The groups joined by "+".
    std::string FormatNumerator() const;
    int GetNumerator() const;       // the sum of the groups
    int GetGroupCount() const;      // 0 .. 4
    int GetEqualGroupCount() const; // the group count when all groups are equal, else 0
    bool IsCommonOrCutTime() const; // one group: 4/4 or 2/2
    bool IsTriple() const;          // 3, or 1+1+1
    // Equal groups, each a whole number of half notes.
    bool IsSimpleBeatPowerOfTwo() const;

    int GetLengthTicks() const;
    TIMEVALUE GetLength() const;
    int GetBeatUnitTicks() const; // the denominator unit (0 without denominator)
    // The counted beat and its subdivision (6/4: 1440 and 480; 6/8: 720 and 240).
    void GetBeatAndPulseTicks(int& beat, int& pulse) const;
    int GetBeatTicks() const;
    // The beat as transcription counts it: 480 in every x/4 meter.
    int GetTranscriptionBeatTicks() const;
    int GetPulseTicks() const;
    int GetPulseCount() const;
    // Ticks as pulse index and remainder (ticks past the measure count as its last tick).
    void GetBeatIndexAndRemainder(int ticks, int& beatIndex, int& remainder) const;
    // Beat index times pulse plus remainder, within 0 .. measure length.
    int GetTicksFromBeat(int beatIndex, int remainder) const;

    // The default beam grouping: the groups that notes are beamed in.
    METER GetBeamGrouping() const;
    // 2+2 to 4, 2+2+2+2 to 8, 4+4 to 8, 4+4+4+4 to 16.
    void SimplifyGroups();
    // Two to four groups of 1 become one group.
    void CollapseOnes();
    // An even number of equal groups becomes half as many; one group becomes none.
    bool HalveEqualGroups();
    bool ScaleDenominator(int divisor, int factor);
    // One group covering both meters' lengths, over the larger denominator. The symbol
    // flag is left as it was.
    void BuildFromLengths(const METER& first, const METER& second);
    // Divides a measure of this meter in two at the split time (ticks over 1920): the
    // meters and beam groupings of both parts. Throws error 27172 when the last group of
    // the second grouping would be irregular.
    void SplitAt(const TIMEVALUE& split, METER& first, METER& firstGrouping, METER& second,
                 METER& secondGrouping) const;

    // The tick offsets of the beats (positive) and of the weak units between them
    // (negative); answers how many were stored (at most capacity).
    int GetBeatOffsets(int* offsets, int capacity, int& unit) const;
    // The largest unit that divides the offset. With bNoMeasureOrTriple set, neither the
    // whole measure nor three denominator units count.
    int GetMetricUnitAt(int ticks, bool bNoMeasureOrTriple) const;
    bool IsOnBeatGrid(int ticks) const;
    // 1 on a group start, 2 on a strong unit, 3 on another unit or half a unit, else 4.
    int GetBeatStrength(int ticks) const;
    int GetBeamBreakTicks() const;
    // Widens [start, end] to the beat span that holds it.
    void SplitDurationAtBeats(int& start, int& end) const;
    void GetDurationForLength(TIMEVALUE& duration, int length) const;

    // "3 quarter notes".
    void GetDurationName(std::string& text) const;
    // The tempo mark's text (the beat unit's glyph escape, "= " and beats per minute of
    // that unit) for a tempo in microseconds per quarter; answers the glyph.
    int GetTempoBeatUnit(int tempo, std::string& text) const;

    BYTE m_groups[5] = {0, 0, 0, 0, 0};
    BYTE m_denominator = 0;
    BYTE m_bShowAsSymbol = 0;
};

inline constexpr METER g_meter4p4Over8 = METER::FromGroups(4, 4, 0, 0, 8);
inline constexpr METER g_meter2p2p2p2Over8 = METER::FromGroups(2, 2, 2, 2, 8);

// A key signature: the number of accidentals (0..7) and their kind (ACC_SHARP, ACC_FLAT,
// or ACC_NONE for no key, shown as C major or A minor). Major or minor is not part of it.
struct KEYSIG {
    constexpr KEYSIG() = default;
    constexpr KEYSIG(int accidentals, int kind) : m_nAccidentals(accidentals), m_nKind(kind) {}

    bool operator==(const KEYSIG& other) const {
        return m_nAccidentals == other.m_nAccidentals && m_nKind == other.m_nKind;
    }
    bool operator!=(const KEYSIG& other) const { return !(*this == other); }

    // "F\076 Major": the tonic letter, a sharp or flat as the glyph escape "\076" or
    // "\079", then " Major" or " Minor".
    void FormatName(std::string& text, bool bMajor) const;
    // The key whose tonic lies the given number of semitones away, spelled with the
    // fewer accidentals.
    void Transpose(int semitones);
    int GetTonicPitchClass() const;
    int GetPitchClassDegree(int pitchClass) const;
    // The next pitch of the major scale above (or below) the pitch.
    int GetNextScalePitch(int pitch, bool bUp) const;
    int GetTonicMidiNote() const; // 60 .. 71
    int GetTonicLetter() const;   // C = 0 .. B = 6
    // The letter and accidental of a pitch in this key (kind override when non-zero);
    // with bMarkDiatonic a note of the scale gets ACC_NONE.
    void GetNoteSpelling(int pitch, bool bPreferFirst, bool bMarkDiatonic, int& letter,
                         int& accidental, bool& bDiatonic, int kindOverride) const;
    void GetDefaultSpelling(int pitchClass, int& letter, int& accidental) const;
    int GetTonicStaffLine(int clef) const;
    bool IsEnharmonicPair(const KEYSIG& other) const;
    bool GetEnharmonicPartner(KEYSIG& partner) const;

    int m_nAccidentals = 0;
    int m_nKind = ACC_NONE;
};

// Staff steps (lines and spaces) below the top line of the clef for a diatonic step
// ((pitch / 12) * 7 + letter); 0 for no clef and the percussion clef.
int GetStaffPositionForClef(int diatonicStep, int clef);
int GetStaffLineForClef(BYTE diatonicStep, int clef);
int GetClefTopLinePitch(int clef);
inline int StaffStepsToUnits(int steps) {
    return steps * 32;
}

// The accidental menu: 1 natural, 2 sharp, 3 flat, 4 double flat.
int AccidentalFromMenuIndex(int index);
int MenuIndexFromAccidental(int accidental);

inline bool IsPlainAccidental(int code) {
    return code >= 1 && code <= 5;
}
inline bool IsAccidental(int code) {
    return code >= 1 && code <= 15;
}
inline bool IsAccidentalVariant8(int code) {
    return code >= 9 && code <= 13;
}
inline bool IsAccidentalVariant16(int code) {
    return code >= 17 && code <= 21;
}
inline bool IsAccidentalVariant24(int code) {
    return code >= 25 && code <= 29;
}
inline bool IsAccidentalVariant24Or32(int code) {
    return code >= 25 && code <= 37;
}
inline bool IsAccidentalVariant32(int code) {
    return code >= 33 && code <= 37;
}
inline int GetAccidentalKind(int code) {
    return code & 7;
}
// The +8 maker does not keep ACC_NONE; the others do.
inline int MakeAccidentalVariant8(int kind) {
    return kind + 8;
}
inline int MakeAccidentalVariant16(int kind) {
    return kind == ACC_NONE ? kind : kind + 16;
}
inline int MakeAccidentalVariant24(int kind) {
    return kind == ACC_NONE ? kind : kind + 24;
}
inline int MakeAccidentalVariant32(int kind) {
    return kind == ACC_NONE ? kind : kind + 32;
}
// The music-font character of an accidental.
int GetAccidentalGlyph(int code);

// The General MIDI drum notes: 35 .. 81.
void GetGMDrumNoteRange(int& low, int& high);
// The note's General MIDI percussion name, " " outside the range.
void GetGMDrumNoteName(int note, std::string& text);
// String 62000 + id split at its first ";" (no ";": both get the whole string). False
// (both empty) when the string table has no such string.
bool LoadSplitResourceString(int id, std::string& first, std::string& second);
// Units: 0 centimetres, 1 inches.
int ConvertLengthUnits(int fromUnit, int value, int toUnit);

} // namespace QV
