// Note values and ticks, pitch texts and their parsing, hexadecimal byte texts, velocity
// scaling, the greatest common divisor and helpers for multi-line texts.
//
// Note-value index: 0 quarter, +1 for each halving (1 eighth, 2 sixteenth ...), -1 half,
// -2 whole. Dots 0..3. Tuplet divisor 0 (none), 3 or 5. Ticks at 480 per quarter note.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {

struct METER;

// "C#5", with " (61)" when bWithNumber is set; the octave is pitch / 12.
std::string GetPitchName(int pitch, bool bWithNumber);
// "Db5"; false (nothing written) outside 0..127.
bool FormatPitch(int pitch, std::string& text);
// Two or three characters: a short display name in any case ("bb") and an octave digit
// from 1 to 9.
bool ParsePitch(const char* text, int& pitch);
// A name of either input spelling ("EB5", "D#5") in any case and an octave digit; 0 when
// not recognised.
BYTE ParsePitchName(const char* text);
// A pitch typed in an event list: a pitch name (alone or between parentheses) that
// differs from the current pitch, else a number ("%x" when bHexadecimal is 1, else
// "%i"). False when the number is 0 or less or there is none (then with an error text).
bool ParsePitchInput(int& pitch, int currentPitch, int bHexadecimal, const char* text,
                     std::string& error);

// The written note value of a length; true when the length is exactly that value.
bool DurationToNoteValue(int ticks, int& value, int& dots, int& tuplet);
int NoteValueToDuration(int value, int dots, int tuplet);
int ApplyDotsAndTuplet(int baseTicks, int dots, int tuplet);
// The longest plain note value (a power of two of 1/128 notes) not above the length; 0
// below 15 ticks.
int GetLargestBinaryUnit(int ticks);
// The note head's music-font character: 69 whole, 70 half, 71 shorter.
int GetNoteHeadGlyphForDuration(int ticks);

// The span of beats that a tuplet group starting at the position occupies.
struct TUPLETSPAN {
    TIMEVALUE position;      // in: ticks over 1920
    int nLength = 0;         // in: the note length; 0 for the metric unit at the position
    int nTuplet = 0;         // in: 0, 3 or 5
    int nExplicitLength = 0; // in: replaces the length when not 0
    TIMEVALUE spanStart;     // out
    int nSpanLength = 0;     // out
};
bool FindTupletSpan(const METER& meter, TUPLETSPAN& span);

// How a number typed by the user is read: as the C library's scanf conversions read it in
// the "C" locale, but refusing values that do not fit.
enum class NumberSyntax {
    decimal,     // "%d": an optional sign and decimal digits
    anyBase,     // "%i": as decimal, or hexadecimal after 0x, or octal after a leading 0
    hexadecimal, // "%x": an optional sign, an optional 0x and hexadecimal digits
};
// Reads one number at the start of a text: blanks (space, tab, line breaks, vertical tab,
// form feed) are skipped first, and the number ends at the first character that cannot
// continue it ("12abc" reads 12, "08" in any base reads 0 and stops at the 8, and "0x"
// not followed by a hexadecimal digit reads 0 and ends after the x). Answers the position after
// the number, or null (value untouched) when the text does not start with a number or
// the number does not fit: decimal and any-base values must lie in the int range; a
// hexadecimal value takes its digits up to FFFFFFFF as a 32-bit pattern, negated by a
// minus sign ("FFFFFFFB" and "-5" both read as -5). The same in every process locale.
const char* ReadNumber(const char* text, NumberSyntax syntax, int& value);

// Euclid's algorithm; b must not be 0; the sign follows the operands.
int GreatestCommonDivisor(int a, int b);
std::int64_t GreatestCommonDivisor(std::int64_t a, std::int64_t b);

// Velocity for a playback volume of 0..100 percent (50 leaves it as it is), in 0..127.
int ScaleVelocity(int velocity, int percent);
// +1 sharp, +2 double sharp, -1 flat, -2 double flat, else 0.
int GetAccidentalSemitones(int accidental);

// "F0 7E 7F".
void FormatHexBytes(const BYTE* bytes, int count, std::string& text);
// Reads bytes written as one or two upper-case hexadecimal digits, separated by blanks
// or line breaks; with bStore the bytes replace the contents of the vector. Answers the
// number of bytes, or 0 with an error text at the first bad token. firstColumn and
// lastColumn give the current token as [first, last) in the text.
int ParseHexBytes(bool bStore, std::vector<BYTE>& bytes, const char* text, int& firstColumn,
                  int& lastColumn, std::string& error);

// Empty, or only blanks, line feeds and carriage returns.
bool IsBlankText(const char* text);
// "Piano" to "Piano 1", "Piano 9" to "Piano 10", "12" to "13", "" to "1".
void IncrementTrailingNumber(std::string& text);
// The system's text for the calling thread's last error (errno).
void FormatSystemErrorText(std::string& text);

// Lines end with a line feed.
void GetTextLine(const std::string& text, int index, std::string& line);
// Replaces the index-th line, adding empty lines when the text has fewer.
void SplitString(std::string& text, int index, const std::string& newLine);
// Removes line feeds and carriage returns at the end (a one-character text stays).
void TrimTrailingLineBreaks(std::string& text);

} // namespace QV
