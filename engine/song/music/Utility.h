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
