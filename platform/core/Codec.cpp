/*
 * Translates single-byte text to UTF-8 and back and resolves HTML character references, with the
 * code point as the meeting point of all three conversions. One table describes the bytes 0x80 to
 * 0x9F: ByteToCodePoint indexes it and CodePointToByte searches it, so the two directions rest on
 * the same data. The reference decoder ends in that same search, which is why it replaces only
 * what a single byte can hold. The functions share no changing state, and malformed input shows in
 * the returned text, not as an error.
 */
#include "platform/core/Codec.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Code points of the bytes 0x80..0x9F; the undefined bytes keep their own value.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// Byte 0x99 takes entry 25 and gives U+2122; outside 0x80..0x9F a byte's value already is its code
// point.
char32_t ByteToCodePoint(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) {
        return kHighControls[c - 0x80];
    }
    return c;
}

// U+20AC takes the three-byte branch: its top 4, middle 6 and low 6 bits give 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Every code point of the table lies below U+10000.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The byte for a code point, or -1 when Windows-1252 has none.
int CodePointToByte(char32_t cp) {
    // Code points 0x80..0x9F must not pass here: the table decides on them, so U+0081 finds its
    // own byte while U+0080 finds none and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == cp) {
            return 0x80 + i;
        }
    }
    return -1;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the ASCII test
        // below without this cast.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (no overlong forms, no
        // surrogates, nothing above U+10FFFF).
        int length = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) {
                lo = 0xA0;
            } else if (lead == 0xED) {
                hi = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) {
                lo = 0x90;
            } else if (lead == 0xF4) {
                hi = 0x8F;
            }
        }
        // A stray continuation byte, 0xC0, 0xC1 and 0xF5..0xFF cannot start a sequence. One byte
        // is consumed for one replacement, so the loop still advances.
        if (length == 0) {
            out.push_back(replacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                complete = false;
                break;
            }
            const auto c = static_cast<unsigned char>(text[j]);
            // Only the second byte has a narrowed range; it alone decides whether the sequence is
            // overlong, a surrogate or too large.
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (c < min || c > max) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // On failure j stands on the byte that did not fit, which is read again as a new lead:
        // 0xE2 0x82 0x41 gives one replacement and then "A".
        i = j;
        if (!complete) {
            out.push_back(replacement);
            continue;
        }
        // For 0xE2 0x82 0xAC, cp grows from 0x2 to 0x82 to 0x20AC, which is entry 0 of the table
        // and so byte 0x80.
        const int byte = CodePointToByte(cp);
        out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    }
    return out;
}

namespace {

struct NamedReference {
    const char* name;
    char32_t cp;
};

// The names a text of a song's file most often holds.
constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},    {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122}, {"deg", 0xB0},
    {"sect", 0xA7},    {"para", 0xB6},     {"middot", 0xB7},  {"laquo", 0xAB},   {"raquo", 0xBB},
    {"ndash", 0x2013}, {"mdash", 0x2014},  {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
    {"rdquo", 0x201D}, {"hellip", 0x2026}, {"euro", 0x20AC},  {"pound", 0xA3},   {"eacute", 0xE9},
    {"egrave", 0xE8},  {"aacute", 0xE1},   {"agrave", 0xE0},  {"ouml", 0xF6},    {"uuml", 0xFC},
    {"auml", 0xE4},    {"szlig", 0xDF},    {"ccedil", 0xE7},  {"ntilde", 0xF1},
};

// The code point of the reference "&body;", or 0 when the body names none.
char32_t ReferencedCodePoint(std::string_view body) {
    if (body.size() >= 2 && body[0] == '#') {
        const bool bHex = body[1] == 'x' || body[1] == 'X';
        const std::string digits(body.substr(bHex ? 2 : 1));
        // Six digits hold the largest code point in hexadecimal, and the cap keeps the value
        // within unsigned long. Longer numbers, even with leading zeros, count as no reference.
        if (digits.empty() || digits.size() > 6) {
            return 0;
        }
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits.c_str(), &end, bHex ? 16 : 10);
        // strtoul alone would also accept leading blanks, a sign or a second "0x"; the character
        // check refuses such bodies.
        const bool bDigitsOnly =
            end == digits.c_str() + digits.size() &&
            digits.find_first_not_of(bHex ? "0123456789abcdefABCDEF" : "0123456789") ==
                std::string::npos;
        // "&#0;" yields 0 too, the value for "no reference", so it stays in the text as written.
        return bDigitsOnly && value <= 0x10FFFF ? static_cast<char32_t>(value) : 0;
    }
    for (const NamedReference& named : kNamedReferences) {
        if (body == named.name) {
            return named.cp;
        }
    }
    return 0;
}

} // namespace

std::string DecodeCharacterReferences(std::string_view text) {
    // The longest reference read: "&#x10FFFF;" and the longest name.
    constexpr std::size_t kLongestBody = 8;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t semicolon =
            text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
        // The length limit keeps a lone '&' from pairing with a distant semicolon.
        if (semicolon != std::string_view::npos && semicolon - i - 1 <= kLongestBody) {
            const char32_t cp = ReferencedCodePoint(text.substr(i + 1, semicolon - i - 1));
            const int byte = cp != 0 ? CodePointToByte(cp) : -1;
            if (byte >= 0) {
                out.push_back(static_cast<char>(byte));
                // The scan resumes after the semicolon, so the output is not decoded twice:
                // "&amp;lt;" becomes "&lt;", not "<".
                i = semicolon + 1;
                continue;
            }
        }
        // Only this one character is copied, so in "& &amp;" the second '&' still gets its own
        // try.
        out.push_back(text[i]);
        ++i;
    }
    return out;
}
