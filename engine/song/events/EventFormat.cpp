/*
 * Turns numbers into cell text and typed cell text back into numbers. The two scanning functions
 * share one reader that answers where the number ended, so "nothing read" shows up as an end equal
 * to the start. Their output arguments are written only for numbers that were really read, so
 * callers can preset them.
 */
#include "engine/song/events/EventFormat.h"

#include "engine/song/music/Utility.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace QV {

std::string FormatText(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return std::string();
    }
    // vsnprintf answers the length the whole text would need, so a 600-character result is cut to
    // the 511 that fit before the terminator.
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

namespace {

// Reads one number from text and answers where it ended (text itself when none).
const char* ScanOne(const char* text, bool bHex, int& value) {
    const char* end =
        ReadNumber(text, bHex ? NumberSyntax::hexadecimal : NumberSyntax::anyBase, value);
    return end != nullptr ? end : text;
}

} // namespace

bool ScanListNumber(const char* text, bool bHex, int& value) {
    if (text == nullptr) {
        return false;
    }
    int v = 0;
    if (ScanOne(text, bHex, v) == text) {
        return false;
    }
    value = v;
    return true;
}

int ScanListNumbers(const char* text, char separator, bool bHex, int& first, int& second) {
    if (text == nullptr) {
        return 0;
    }
    int a = 0;
    const char* p = ScanOne(text, bHex, a);
    if (p == text) {
        return 0;
    }
    first = a;
    // With ',' as separator, "2,50" answers 2, while "2 ,50" and "2,x" answer 1 and leave second
    // as it was.
    if (*p != separator) {
        return 1;
    }
    ++p;
    int b = 0;
    if (ScanOne(p, bHex, b) == p) {
        return 1;
    }
    second = b;
    return 2;
}

std::string RemoveCharacters(const char* text, const char* characters) {
    std::string result;
    if (text == nullptr) {
        return result;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (std::strchr(characters, *p) == nullptr) {
            result += *p;
        }
    }
    return result;
}

} // namespace QV
