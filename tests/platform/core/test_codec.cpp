#include "platform/core/Codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codec, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << "byte " << b;
    }
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Codec, MapsTheWindowsCharacters) {
    struct Case {
        const char* cp1252;
        const char* utf8;
    };
    const Case cases[] = {
        {"A", "A"},
        {"\x80", "\u20AC"},   // euro sign
        {"\x8A", "\u0160"},   // S with caron
        {"\x9F", "\u0178"},   // Y with diaeresis
        {"\x81", "\xC2\x81"}, // undefined bytes: C1 code points
        {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xE9t\xE9", "\u00E9t\u00E9"},
        {"\xFF", "\u00FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
}

TEST(Codec, ReplacesWhatWindows1252CannotHold) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    const Case cases[] = {
        {"\u4E2D", "?"},              // no such character
        {"\xC2\x80", "?"},            // a C1 code point with a defined byte
        {"\xF0\x9F\x8E\xB5x", "?x"},  // outside the basic plane
        {"a\xFFz", "a?z"},            // not a lead byte
        {"\xC3", "?"},                // cut off at the end
        {"\xE2\x82z", "?z"},          // cut off in the middle
        {"\xC0\xAF", "??"},           // overlong
        {"\xED\xA0\x80", "???"},      // surrogate
        {"\xF4\x90\x80\x80", "????"}, // above U+10FFFF
        {"\x80", "?"},                // a continuation on its own
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.expected) << c.utf8;
    }
    EXPECT_EQ(Utf8ToCp1252("\u4E2D", '_'), "_");
}

TEST(Codec, DecodesTheCharacterReferencesOfHtml) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"&copy; 2002 A &lt;a@b.org&gt;", "\xA9 2002 A <a@b.org>"},
        {"&#169;&#xa9;&#XA9;", "\xA9\xA9\xA9"},
        {"Tom &amp;amp; Jerry", "Tom &amp; Jerry"}, // once, as HTML reads it
        {"&euro;5 &trade;", "\x80"
                            "5 \x99"},              // the Windows characters
        {"&#x4E2D; &#20013;", "&#x4E2D; &#20013;"}, // no byte for it
        {"&nosuch; & ; &copy &#; &#x; &#12a; &#99999999;",
         "&nosuch; & ; &copy &#; &#x; &#12a; &#99999999;"}, // no references
        {"&#0;&#128;", "&#0;&#128;"},                       // a zero, a C1 control
        {"&#x 41;&#x+41;&#x-1;", "&#x 41;&#x+41;&#x-1;"},   // a space or sign is no digit
        {"a&", "a&"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCharacterReferences(c.text), c.expected) << c.text;
    }
}

} // namespace
