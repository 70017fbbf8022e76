// Small helpers for the event-list cells of the event classes: formatting with a printf
// format, and reading numbers the way sscanf's "%i" and "%x" read them.
//
// Reading is QV::ReadNumber's (any base, or hexadecimal): leading blanks are skipped, a
// number may be followed by anything ("12abc" reads 12), "%i" takes a leading 0x as
// hexadecimal and a leading 0 as octal, "%x" takes an optional 0x. A literal separator
// must follow the first number at once. A number that does not fit is not read ("%x"
// takes up to FFFFFFFF as an unsigned int, so "FFFFFFFB" and "-5" both read as -5).
#pragma once

#include <string>

namespace QV {

// snprintf into a string. For integer, character and text conversions only: those do not
// depend on the process locale (a floating conversion would take its decimal point).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The value as "%X" prints it (negative values as their 32-bit pattern).
inline unsigned AsHex(int value) {
    return static_cast<unsigned>(value);
}

// One number ("%x" when bHex, else "%i"): true when it was read.
bool ScanListNumber(const char* text, bool bHex, int& value);
// Two numbers separated by the character: how many were read (0, 1 or 2).
int ScanListNumbers(const char* text, char separator, bool bHex, int& first, int& second);
// A copy without any of the characters.
std::string RemoveCharacters(const char* text, const char* characters);

} // namespace QV
