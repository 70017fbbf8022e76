// Note values, pitch texts, byte texts and text helpers.
#include "engine/song/music/Utility.h"

#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace QV {

namespace {

// Pitch names by pitch class.
constexpr const char* kDisplayNamesWithOctave[12] = {"C%i",  "C#%i", "D%i",  "Eb%i", "E%i",  "F%i",
                                                     "F#%i", "G%i",  "Ab%i", "A%i",  "Bb%i", "B%i"};
// FormatPitch writes these spellings and ParsePitch accepts no others, so the two must share this
// table.
constexpr const char* kShortDisplayNames[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                "F#", "G",  "Ab", "A",  "Bb", "B"};
// Both input tables are upper case because ParsePitchName raises its text before comparing. A
// pitch class with one spelling has the same entry in both, so a match in either table gives the
// same index.
constexpr const char* kInputNamesFirst[12] = {"C",  "C#", "D",  "EB", "E",  "F",
                                              "F#", "G",  "AB", "A",  "BB", "B"};
constexpr const char* kInputNamesSecond[12] = {"C",  "DB", "D",  "D#", "E",  "F",
                                               "GB", "G",  "G#", "A",  "A#", "B"};

bool IsPowerOfTwo64(long long v) {
    // Clearing the lowest set bit leaves zero when only one bit was set. The first test keeps out
    // zero and negatives.
    return v > 0 && (v & (v - 1)) == 0;
}

// Zero, one and negative input give 0, so callers that need a real logarithm test for v < 1
// themselves.
int FloorLog2Of64(long long v) {
    int k = 0;
    while (v > 1) {
        v /= 2;
        ++k;
    }
    return k;
}

// Both texts must hold at least length characters. ParsePitch compares the lengths before calling.
bool EqualNoCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (ascii::ToUpper(a[i]) != ascii::ToUpper(b[i])) {
            return false;
        }
    }
    return true;
}

int OctaveDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Picks the text of either strerror_r variant.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}
// The overload is chosen by what strerror_r returns on the platform: an int status, with the text
// in the buffer, or a pointer to the text, which need not lie in the buffer.
[[maybe_unused]] const char* ErrorText(const char* result, const char*) {
    return result;
}

} // namespace

// ---- Pitches ----

std::string GetPitchName(int pitch, bool bWithNumber) {
    // The second modulo keeps the table index within 0 to 11 for negative pitches too: -1 gives
    // 11.
    const int pc = ((pitch % 12) + 12) % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, kDisplayNamesWithOctave[pc], pitch / 12);
    std::string text = buffer;
    if (bWithNumber) {
        std::snprintf(buffer, sizeof buffer, " (%i)", pitch);
        text += buffer;
    }
    return text;
}

// Pitch 61 becomes "Db5". Outside 0 to 127 the text is left as it was.
bool FormatPitch(int pitch, std::string& text) {
    if (pitch < 0 || pitch > 127) {
        return false;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%i", kShortDisplayNames[pitch % 12], pitch / 12);
    text = buffer;
    return true;
}

// Reads a name plus one octave digit, in either case: "db5" gives 5 * 12 + 1 = 61. Octave 0 is
// refused, so results run from 12 to 119. On failure pitch keeps its value.
bool ParsePitch(const char* text, int& pitch) {
    const size_t length = std::strlen(text);
    if (length != 2 && length != 3) {
        return false;
    }
    const int octave = OctaveDigit(text[length - 1]);
    if (octave <= 0) {
        return false;
    }
    const size_t nameLength = length - 1;
    for (int pc = 0; pc < 12; ++pc) {
        const char* name = kShortDisplayNames[pc];
        if (std::strlen(name) == nameLength && EqualNoCase(text, name, nameLength)) {
            pitch = octave * 12 + pc;
            return true;
        }
    }
    return false;
}

// Returns 0 for unreadable text, but "C0" is also 0, so a caller cannot tell the two apart. The
// single octave digit limits the result to 119, which fits a BYTE.
BYTE ParsePitchName(const char* text) {
    const size_t length = std::strlen(text);
    if (length < 2) {
        return 0;
    }
    const int octave = OctaveDigit(text[length - 1]);
    if (octave < 0) {
        return 0;
    }
    std::string name(text, length - 1);
    for (char& c : name) {
        c = ascii::ToUpper(c);
    }
    for (int pc = 0; pc < 12; ++pc) {
        if (name == kInputNamesFirst[pc] || name == kInputNamesSecond[pc]) {
            return static_cast<BYTE>(octave * 12 + pc);
        }
    }
    return 0;
}

bool ParsePitchInput(int& pitch, int currentPitch, int bHexadecimal, const char* text,
                     std::string& error) {
    const std::string input = text;
    const size_t open = input.find('(');
    const size_t close = input.find(')');
    bool bHasCandidate = false;
    std::string candidate;
    // Without parentheses the whole text may be a name; with a pair, only the non-empty part
    // between them. A lone or reversed parenthesis yields no candidate and leaves just the numeric
    // reading.
    if (open == std::string::npos && close == std::string::npos) {
        candidate = input;
        bHasCandidate = true;
    } else if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        candidate = input.substr(open + 1, close - open - 1);
        bHasCandidate = true;
    }
    if (bHasCandidate) {
        const int named = ParsePitchName(candidate.c_str());
        // A name wins over a number, so "C5" gives 60 even though it is also valid hexadecimal. A
        // result of 0, or one equal to the current pitch, goes on to the numeric reading.
        if (named != 0 && named != currentPitch) {
            pitch = named;
            return true;
        }
    }
    std::string number = input;
    if (open != std::string::npos) {
        number = input.substr(0, input.size() - open + 1);
    }
    int value = 0;
    // Only the exact value 1 selects plain hexadecimal. With any other value the prefix decides
    // the base: "0x3C" and "60" both give 60, while "010" is octal and gives 8.
    const NumberSyntax syntax =
        bHexadecimal == 1 ? NumberSyntax::hexadecimal : NumberSyntax::anyBase;
    if (ReadNumber(number.c_str(), syntax, value) == nullptr) {
        error = "Expecting pitch in hexidecimal.";
        return false;
    }
    // This failure leaves error untouched, unlike the unreadable number above.
    if (value <= 0) {
        return false;
    }
    pitch = value;
    return true;
}

// ---- Note values ----

bool DurationToNoteValue(int ticks, int& value, int& dots, int& tuplet) {
    value = 0;
    dots = 0;
    tuplet = 0;
    if (ticks < 1) {
        return false;
    }
    long long length = ticks;
    // Multiplying undoes the tuplet ratio, and the starting value makes up for the rest. For 160
    // ticks, length becomes 480 and value ends as 1, since a 240-tick note in a triplet lasts 240
    // * 2 / 3 = 160.
    if (length % 3 != 0) {
        tuplet = 3;
        value = 1;
        length *= 3;
    } else if (length % 5 != 0) {
        tuplet = 5;
        value = 2;
        length *= 5;
    }
    // From here n counts units of 15 ticks, the length of note value 5. Each dot case scales n
    // back to the undotted note: 720 ticks give n = 48, one dot, then 32.
    long long n = length / 15;
    // Three dots before one and two: every multiple of 15 is also a multiple of 3.
    if (n % 15 == 0) {
        dots = 3;
        n = n / 15 * 8;
    } else if (n % 3 == 0) {
        dots = 1;
        n = n / 3 * 2;
    } else if (n % 7 == 0) {
        dots = 2;
        n = n / 7 * 4;
    }
    if (n < 1) {
        return false;
    }
    // An n of 32 is 480 ticks and gives 0 before the tuplet offset; each doubling lowers the value
    // by one.
    value += 5 - FloorLog2Of64(n);
    // Lengths with no exact notation return false, yet the outputs already hold a partial result,
    // so callers must check the return value before using them.
    return length % 15 == 0 && IsPowerOfTwo64(n);
}

// Value 0 is 480 ticks; each step up halves it and each step down doubles it, so 2 is 120 and -1
// is 960.
int NoteValueToDuration(int value, int dots, int tuplet) {
    int base = 0;
    if (value >= 0) {
        base = value < 31 ? 480 >> value : 0;
    } else {
        // 22 is the largest shift that fits an int: 480 << 22 is 2013265920, and one more would
        // overflow.
        const int shift = -value < 22 ? -value : 22; // beyond that the length has no meaning
        base = 480 << shift;
    }
    return ApplyDotsAndTuplet(base, dots, tuplet);
}

int ApplyDotsAndTuplet(int baseTicks, int dots, int tuplet) {
    long long result = baseTicks;
    if (tuplet > 0) {
        // t notes in the time of 2^k, 2^k the largest power of two not above t.
        const long long p = 1LL << FloorLog2Of64(tuplet);
        // Tuplet 3 turns 480 into 480 * 2 / 3 = 320, and tuplet 5 into 480 * 4 / 5 = 384. The
        // product is formed in 64 bits so that long notes do not overflow before the division.
        result = static_cast<long long>(baseTicks) * p / tuplet;
    }
    // Without a tuplet, 480 with two dots adds 120 and then 240, giving 840. The upper bound keeps
    // the shift within an int; from 31 dots on nothing is added.
    for (int d = dots; d >= 1 && d < 31; --d) {
        result += baseTicks / (1 << d);
    }
    return static_cast<int>(result);
}

// Finds the largest 15 * 2^k that is not above ticks: 100 gives n = 6, rounded down to 4, so 60.
// Below 15 the result is 0.
int GetLargestBinaryUnit(int ticks) {
    const int n = ticks / 15;
    if (n < 1) {
        return 0;
    }
    return 15 * static_cast<int>(1LL << FloorLog2Of64(n));
}

int GetNoteHeadGlyphForDuration(int ticks) {
    // The limits 1920 and 960 are the undotted lengths of note values -2 and -1.
    if (ticks >= 1920) {
        return 69;
    }
    return ticks >= 960 ? 70 : 71;
}

// Reads position, length and tuplet from span and writes the group's start and length back into
// it. The position is compared with the measure length, so it counts from the start of the
// measure. The result is always true.
bool FindTupletSpan(const METER& meter, TUPLETSPAN& span) {
    const int position = span.position.GetTicksFast();
    const int measureLength = meter.GetLengthTicks();
    int length = span.nLength;
    if (length == 0) {
        // With no length given, the metric unit at the position is used, but never more than one
        // pulse.
        length = meter.GetMetricUnitAt(position, false);
        const int pulse = meter.GetPulseTicks();
        if (length > pulse) {
            length = pulse;
        }
    }
    // An explicit length overrides both the given and the derived one.
    if (span.nExplicitLength != 0) {
        length = span.nExplicitLength;
    }
    // A length off the 15-tick grid that starts on the beat grid is widened to the notes its
    // tuplet replaces, two for 3 and four for 5, if that fits in the measure: 160 becomes 320.
    if ((span.nTuplet == 3 || span.nTuplet == 5) && length % 15 != 0 &&
        meter.IsOnBeatGrid(position)) {
        const int widened = span.nTuplet == 3 ? length * 2 : length * 4;
        if (position + widened <= measureLength) {
            length = widened;
        }
    }
    int start = position;
    int end = position + length;
    meter.SplitDurationAtBeats(start, end);
    const int spanLength = end - start;
    // One and a half lengths with the position in the middle is half a triplet group. Adding the
    // same amount in front completes it: with length 160, a span of 240 becomes 480, three full
    // lengths.
    if (length % 3 != 0 && spanLength * 2 == length * 3 && (position - start) * 2 == spanLength) {
        start -= spanLength;
    } else if (length % 5 != 0 && spanLength * 2 == length * 5 && start == position - length) {
        // Two and a half lengths is half a group of five. With length 96 the span is 240, and 240
        // more after it gives 480, as long as the measure has room.
        if (end + spanLength <= measureLength) {
            end += spanLength;
        } else if ((position - start) * 2 == length) {
            start -= spanLength;
        }
    }
    span.spanStart = TIMEVALUE(start);
    span.nSpanLength = end - start;
    return true;
}

// ---- Numbers ----

const char* ReadNumber(const char* text, NumberSyntax syntax, int& value) {
    // A null result means that no number was read, and value is then unchanged. Otherwise the
    // result points just past the last digit, and what follows is left for the caller to judge.
    if (text == nullptr) {
        return nullptr;
    }
    const char* p = text;
    while (ascii::IsSpace(*p)) {
        ++p;
    }
    const bool bNegative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    int base = syntax == NumberSyntax::hexadecimal ? 16 : 10;
    if (syntax != NumberSyntax::decimal && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
        if (!ascii::IsHexDigit(*p)) {
            value = 0; // scanf takes the prefix alone as 0
            return p;
        }
    } else if (syntax == NumberSyntax::anyBase && p[0] == '0') {
        // The zero is not skipped, so it counts as a digit and "0" alone still reads as 0.
        base = 8;
    }
    // Beyond this the value fits in no case; digits after it are still taken.
    const std::uint64_t limit = syntax == NumberSyntax::hexadecimal ? 0xFFFFFFFFu
                                : bNegative                         ? 0x80000000u
                                                                    : 0x7FFFFFFFu;
    std::uint64_t magnitude = 0;
    bool bFits = true;
    const char* digits = p;
    for (;; ++p) {
        const int d = ascii::HexDigitValue(*p);
        if (d < 0 || d >= base) {
            break;
        }
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (magnitude > limit) {
            bFits = false;
            magnitude = limit + 1; // keeps the product small
        }
    }
    if (p == digits || !bFits) {
        return nullptr;
    }
    // Negation wraps in the unsigned type and the low 32 bits become the int, so "FFFFFFFF" in
    // hexadecimal syntax gives -1.
    const std::uint32_t pattern = static_cast<std::uint32_t>(bNegative ? 0 - magnitude : magnitude);
    value = static_cast<int>(pattern);
    return p;
}

int GreatestCommonDivisor(int a, int b) {
    QV_ASSERT(b != 0);
    return static_cast<int>(
        GreatestCommonDivisor(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)));
}

// The sign follows the last divisor, so negative input can give a negative result: 4 and -2 give
// -2.
std::int64_t GreatestCommonDivisor(std::int64_t a, std::int64_t b) {
    QV_ASSERT(b != 0);
    while (b != 0) {
        // Any number divided by -1 leaves 0, and skipping the operation avoids the overflow of the
        // smallest 64-bit value % -1.
        const std::int64_t t = b == -1 ? 0 : a % b;
        a = b;
        b = t;
    }
    return a;
}

// 50 percent changes nothing. Below it the velocity shrinks toward 0, above it the distance to 127
// shrinks: 64 becomes 32 at 25 percent and 127 - 63 * 25 / 50 = 96 at 75. The clamp matters for
// input out of range.
int ScaleVelocity(int velocity, int percent) {
    int result = velocity;
    if (percent < 50) {
        result = velocity * percent / 50;
    } else if (percent > 50) {
        result = 127 - (127 - velocity) * (100 - percent) / 50;
    }
    if (result < 0) {
        return 0;
    }
    return result > 127 ? 127 : result;
}

int GetAccidentalSemitones(int accidental) {
    switch (accidental) {
    case ACC_SHARP:
        return 1;
    case ACC_DOUBLE_SHARP:
        return 2;
    case ACC_FLAT:
        return -1;
    case ACC_DOUBLE_FLAT:
        return -2;
    default:
        return 0;
    }
}

// ---- Byte texts ----

void FormatHexBytes(const BYTE* bytes, int count, std::string& text) {
    text.clear();
    char buffer[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x ", bytes[i]);
        text += buffer;
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    // ParseHexBytes accepts only capital A to F, so the text could not be read back without this
    // step. Bytes 10 and 255 give "0A FF".
    for (char& c : text) {
        c = ascii::ToUpper(c);
    }
}

// Without bStore the text is only checked and counted, and bytes stays as it is. The result 0
// means either blank text or a bad token; only the latter sets error. The columns are then those
// of the bad token, with lastColumn just past its end.
int ParseHexBytes(bool bStore, std::vector<BYTE>& bytes, const char* text, int& firstColumn,
                  int& lastColumn, std::string& error) {
    if (bStore) {
        bytes.clear();
    }
    int count = 0;
    int column = 0;
    for (;;) {
        while (text[column] == ' ' || text[column] == '\n' || text[column] == '\r') {
            ++column;
        }
        if (text[column] == '\0') {
            break;
        }
        firstColumn = column;
        while (text[column] != '\0' && text[column] != ' ' && text[column] != '\n' &&
               text[column] != '\r') {
            ++column;
        }
        lastColumn = column;
        // Only spaces and line breaks separate tokens, so a tab becomes part of a token and makes
        // it fail.
        bool bGood = lastColumn - firstColumn <= 2;
        for (int i = firstColumn; bGood && i < lastColumn; ++i) {
            const char c = text[i];
            bGood = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        }
        if (!bGood) {
            error = "Expecting hexidecimal byte value between 00 (or 0) and FF.";
            return 0;
        }
        ++count;
        if (bStore) {
            const std::string token(text + firstColumn, text + lastColumn);
            int value = 0;
            // The result needs no check, since the token is already known to be one or two
            // hexadecimal digits.
            ReadNumber(token.c_str(), NumberSyntax::hexadecimal, value);
            bytes.push_back(static_cast<BYTE>(value));
        }
    }
    return count;
}

// ---- Texts ----

bool IsBlankText(const char* text) {
    // Empty text counts as blank; a tab does not.
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '\n' && *p != '\r') {
            return false;
        }
    }
    return true;
}

void IncrementTrailingNumber(std::string& text) {
    if (text.empty()) {
        text = "1";
        return;
    }
    size_t digits = text.size();
    while (digits > 0 && ascii::IsDigit(text[digits - 1])) {
        --digits;
    }
    if (digits == text.size()) {
        text += " 1";
        return;
    }
    // The trailing number plus one, in decimal digits of any length, without leading
    // zeros ("007" becomes 8).
    std::string number = text.substr(digits);
    // The upper bound leaves one digit when all are zeros, so "000" becomes "0" and then 1.
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    size_t i = number.size();
    // Trailing nines turn to zeros and the carry moves left: "199" becomes "200". If no digit is
    // left to take it, a new 1 goes in front, as in "99" to "100".
    while (i > 0 && number[i - 1] == '9') {
        number[--i] = '0';
    }
    if (i == 0) {
        number.insert(number.begin(), '1');
    } else {
        ++number[i - 1];
    }
    text = text.substr(0, digits) + number;
}

void FormatSystemErrorText(std::string& text) {
    // Read errno first, as later library calls may change it. For the same reason callers should
    // come here right after the failed call.
    const int code = errno;
    char buffer[256] = {};
    text = ErrorText(strerror_r(code, buffer, sizeof buffer), buffer);
}

void GetTextLine(const std::string& text, int index, std::string& line) {
    // Clearing comes before text is read, so line must not be the same string as text. A missing
    // line and an empty one both give an empty result.
    line.clear();
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            return;
        }
        start = lf + 1;
    }
    if (start >= text.size()) {
        return;
    }
    const size_t lf = text.find('\n', start);
    line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
}

// Replaces the line at the zero-based index and keeps its line feed: index 1 of "a\nb\nc" with "x"
// gives "a\nx\nc".
void SplitString(std::string& text, int index, const std::string& newLine) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            // Too short a text is padded with empty lines until the index exists: "a" with index 2
            // and "x" becomes "a\n\nx".
            text += '\n';
            start = text.size();
        } else {
            start = lf + 1;
        }
    }
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string::npos ? text.size() : lf;
    text.replace(start, end - start, newLine);
}

void TrimTrailingLineBreaks(std::string& text) {
    // The first character always stays, so a text of only line breaks shrinks to one character,
    // not to an empty string.
    while (text.size() > 1 && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
}

} // namespace QV
