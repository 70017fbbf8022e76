// Fonts: faces by family (private fonts first, then fontconfig), text metrics from the
// OS/2 table, and integer glyph boxes from unhinted outlines with floor and ceiling.
#include "GdiTestUtil.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/FontFace.h"

#include <gtest/gtest.h>

namespace {

// Answering true keeps the enumeration going, so every face offered for the family is counted.
int CountFaces(const std::string& family) {
    int n = 0;
    gdi::EnumFaces(family, [&](const std::shared_ptr<gdi::CFontFace>&) {
        ++n;
        return true;
    });
    return n;
}

// Reads the face straight from the file on first use and shares it between tests, so they do not
// depend on which private fonts are loaded. It is null if the file cannot be read as a font, which
// the callers check.
std::shared_ptr<gdi::CFontFace> MusicFace() {
    static auto face = gdi::CFontFace::FromFile(gditest::MusicFontPath());
    return face;
}

} // namespace

TEST(Fonts, MusicFontIsFoundOnlyOnceLoaded) {
    const std::vector<unsigned char> data = gditest::ReadFile(gditest::MusicFontPath());
    ASSERT_FALSE(data.empty());
    // The font may already be present, for instance when another test in this process has called
    // LoadMusicFont, which never unloads it. The later counts are therefore measured against this
    // one and not against 0.
    const int before = CountFaces("Sonorix");
    if (before == 0) {
        // Nothing named so yet: fontconfig stands something else in, which the face name
        // shows.
        auto substitute = gdi::MatchFace("Sonorix", FW_NORMAL, false);
        ASSERT_NE(substitute, nullptr);
        EXPECT_NE(substitute->FamilyName(), "Sonorix");
    }
    const int handle = gdi::AddPrivateFont(data);
    // Handles are positive, and 0 is the answer for data that is not a font, as the last check
    // shows.
    ASSERT_GT(handle, 0);
    EXPECT_EQ(CountFaces("sonorix"), before + 1) << "families compare without case";
    auto face = gdi::MatchFace("Sonorix", FW_NORMAL, false);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->FamilyName(), "Sonorix");
    EXPECT_TRUE(face->IsSymbol());
    EXPECT_TRUE(gdi::RemovePrivateFont(handle));
    // A handle is used up by its first removal. The second call must fail and leave the count as
    // it was before the load.
    EXPECT_FALSE(gdi::RemovePrivateFont(handle));
    EXPECT_EQ(CountFaces("Sonorix"), before);
    EXPECT_EQ(gdi::AddPrivateFont({1, 2, 3, 4}), 0) << "not a font";
}

TEST(Fonts, MusicFontCarriesNoReservedName) {
    // The source font's licence reserves its names for the original: they must not appear
    // in the file, in single-byte or in UTF-16 names.
    const std::vector<unsigned char> data = gditest::ReadFile(gditest::MusicFontPath());
    std::string bytes(data.begin(), data.end());
    std::string lower;
    std::string wide; // UTF-16 text with its zero bytes taken out
    for (char c : bytes) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // and most font bytes are not plain text.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Leaving out the zero bytes turns Latin text in UTF-16 into adjacent letters, so one
        // plain search finds it. Other bytes stay, so names stored in single bytes remain in this
        // copy too.
        if (c != '\0') {
            wide += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    for (const char* name : {"emmentaler", "feta"}) {
        EXPECT_EQ(lower.find(name), std::string::npos) << name;
        EXPECT_EQ(wide.find(name), std::string::npos) << name;
    }
    auto face = MusicFace();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->FamilyName(), "Sonorix");
}

TEST(Fonts, MusicGlyphBoxesAreFloorAndCeilingOfTheOutline) {
    auto face = MusicFace();
    ASSERT_NE(face, nullptr);
    // The reference glyphs of the font: '*' 60 x 550 units from the baseline up, '-' 550
    // x 50, '|' 60 x 1925, '}' 275 x 2200; 1000 units per em.
    struct Case {
        BYTE ch;
        int ppem;
        UINT width;
        UINT height;
        // The top of the box above the baseline. It equals the height in each row because the
        // reference glyphs stand on the baseline.
        LONG originY;
    } cases[] = {
        {'*', 12, 1, 7, 7},   {'*', 16, 1, 9, 9},       {'*', 32, 2, 18, 18},
        {'*', 75, 5, 42, 42}, {'*', 100, 6, 55, 55}, // 55 exactly: no extra pixel
        {'-', 12, 7, 1, 1},   {'-', 75, 42, 4, 4},      {'-', 100, 55, 5, 5},
        {'|', 12, 1, 24, 24}, {'|', 75, 5, 145, 145},   {'|', 100, 6, 193, 193},
        {'}', 16, 5, 36, 36}, {'}', 100, 28, 220, 220},
    };
    for (const Case& c : cases) {
        // An edge is units * ppem / 1000, with the far edge rounded up. For '*' at 75 that is 60 *
        // 0.075 = 4.5, so 5 wide, and 550 * 0.075 = 41.25, so 42 high. At 100 the results 6 and 55
        // are whole and must not grow by a pixel.
        const GLYPHMETRICS gm = face->AtSize(c.ppem).GlyphMetrics(face->GlyphForByte(c.ch));
        EXPECT_EQ(gm.gmBlackBoxX, c.width) << c.ch << " at " << c.ppem;
        EXPECT_EQ(gm.gmBlackBoxY, c.height) << c.ch << " at " << c.ppem;
        EXPECT_EQ(gm.gmptGlyphOrigin.x, 0) << c.ch << " at " << c.ppem;
        EXPECT_EQ(gm.gmptGlyphOrigin.y, c.originY) << c.ch << " at " << c.ppem;
    }
    // A code without a glyph has a minimal box at the origin.
    const GLYPHMETRICS empty = face->AtSize(16).GlyphMetrics(face->GlyphForByte(200));
    EXPECT_EQ(empty.gmBlackBoxX, 1u);
    EXPECT_EQ(empty.gmBlackBoxY, 1u);
    EXPECT_EQ(empty.gmptGlyphOrigin, (POINT{0, 0}));
}

TEST(Fonts, MusicFontTextAndOutlineMetrics) {
    auto face = MusicFace();
    ASSERT_NE(face, nullptr);
    // The stem points of the filled head are (657, 389) up and (0, 161) down, both read
    // as pointing up from the baseline; the win ascent is 0.
    struct Case {
        int ppem;
        POINT up;
        POINT down;
        LONG descent;
    } cases[] = {
        {16, {11, 6}, {0, 3}, 32},
        {32, {21, 12}, {0, 5}, 64},
        {100, {66, 39}, {0, 16}, 201},
    };
    for (const Case& c : cases) {
        const gdi::CRealisedFont& rf = face->AtSize(c.ppem);
        const OUTLINETEXTMETRIC otm = rf.OutlineMetrics();
        // The two stem points travel in the superscript and subscript offsets. They are rounded to
        // the nearest pixel, not up as the boxes are: at 16 ppem 657 gives 10.5 and becomes 11,
        // while 389 gives 6.2 and becomes 6.
        EXPECT_EQ(otm.otmptSuperscriptOffset, c.up) << c.ppem;
        EXPECT_EQ(otm.otmptSubscriptOffset, c.down) << c.ppem;
        EXPECT_EQ(rf.Metrics().tmAscent, 0) << c.ppem;
        EXPECT_EQ(rf.Metrics().tmDescent, c.descent) << c.ppem;
        EXPECT_EQ(rf.Metrics().tmCharSet, SYMBOL_CHARSET);
    }
}

TEST(Fonts, TextMetricsComeFromTheWindowsFields) {
    auto face = gdi::MatchFace("Liberation Sans", FW_NORMAL, false);
    ASSERT_NE(face, nullptr);
    // On a machine without this font another face is matched, and its metrics would say nothing
    // about the numbers below.
    if (face->FamilyName() != "Liberation Sans") {
        GTEST_SKIP() << "Liberation Sans is not installed (fonts-liberation2)";
    }
    // win ascent 1854, win descent 434, average width 1187, line gap 67; 2048 per em.
    const TEXTMETRIC& tm = face->AtSize(16).Metrics();
    // Ascent and descent are rounded separately and then added: 1854 * 16 / 2048 = 14.48 gives 14
    // and 434 * 16 / 2048 = 3.39 gives 3, so the height is 17. Rounding the sum, 17.875, would
    // give 18. The internal leading is what the height has beyond the 16 pixel em.
    EXPECT_EQ(tm.tmAscent, 14);
    EXPECT_EQ(tm.tmDescent, 3);
    EXPECT_EQ(tm.tmHeight, 17);
    EXPECT_EQ(tm.tmInternalLeading, 1);
    EXPECT_EQ(tm.tmExternalLeading, 1);
    EXPECT_EQ(tm.tmAveCharWidth, 9);
    EXPECT_EQ(tm.tmWeight, 400);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    // At 2048 pixels per em one font unit is one pixel, so the table's own values show without
    // rounding.
    const gdi::CRealisedFont& big = face->AtSize(2048);
    EXPECT_EQ(big.Metrics().tmAscent, 1854);
    EXPECT_EQ(big.Metrics().tmAveCharWidth, 1187);
}

TEST(Fonts, WindowsFamiliesResolveToMetricCompatibleFonts) {
    if (gdi::MatchFace("Liberation Serif", FW_NORMAL, false)->FamilyName() != "Liberation Serif") {
        GTEST_SKIP() << "the Liberation fonts are not installed (fonts-liberation2)";
    }
    struct Case {
        const char* asked;
        int weight;
        bool italic;
        const char* family;
        bool bold;
    } cases[] = {
        {"Times New Roman", FW_MEDIUM, false, "Liberation Serif", false}, // 500 is regular
        {"Times New Roman", 600, false, "Liberation Serif", true},
        {"Arial", FW_NORMAL, true, "Liberation Sans", false},
        {"Courier New", FW_BOLD, false, "Liberation Mono", true},
    };
    for (const Case& c : cases) {
        // Weight and slant are matched separately from the family. The rows fix 500 as regular and
        // 600 as bold, and leave open where between them the change happens.
        auto face = gdi::MatchFace(c.asked, c.weight, c.italic);
        ASSERT_NE(face, nullptr) << c.asked;
        EXPECT_EQ(face->FamilyName(), c.family) << c.asked;
        EXPECT_EQ(face->IsBold(), c.bold) << c.asked << " " << c.weight;
        EXPECT_EQ(face->IsItalic(), c.italic) << c.asked;
    }
}

TEST(Fonts, ScalingRoundsHalfAwayFromZero) {
    auto face = MusicFace();
    const gdi::CRealisedFont& rf = face->AtSize(20); // 1000 per em: 50 units a pixel
    // 25 units are exactly half a pixel and round to 1, and -25 rounds to -1. This differs from
    // the coordinate mapping of the device context, where -4.5 becomes -4.
    EXPECT_EQ(rf.Scale(25), 1);
    EXPECT_EQ(rf.Scale(24), 0);
    EXPECT_EQ(rf.Scale(-25), -1);
    EXPECT_EQ(rf.Scale(75), 2);
    // The width of a text adds advances that are already whole pixels, so two dots measure exactly
    // twice one dot.
    EXPECT_EQ(rf.TextWidth("..", 2), 2 * rf.Advance(face->GlyphForByte('.')));
}

TEST(Fonts, DeviceContextMeasuresWithTheRealisedFont) {
    // The font must be loaded before it is selected by name, or a substitute would be realised. It
    // stays loaded for the rest of the process.
    gditest::LoadMusicFont();
    CDC dc(new CMetricsDevice(96, 96));
    CFont music;
    music.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "Sonorix");
    dc.SelectObject(&music);
    EXPECT_EQ(dc.GetTextFace(), "Sonorix");
    char name[4];
    // The buffer takes three characters and a terminator. The answer counts only the characters.
    EXPECT_EQ(dc.GetTextFace(sizeof name, name), 3);
    EXPECT_STREQ(name, "Son");
    GLYPHMETRICS gm;
    const MAT2 identity;
    // 0xFFFFFFFF is the failure value. Other answers, 0 included, count as success, and the
    // metrics arrive through gm: '*' is 550 * 16 / 1000 = 8.8 high, so 9 pixels.
    EXPECT_NE(dc.GetGlyphOutline('*', GGO_METRICS, &gm, 0, nullptr, &identity), 0xFFFFFFFFu);
    EXPECT_EQ(gm.gmBlackBoxY, 9u);
    EXPECT_EQ(dc.GetGlyphOutline('*', 2, &gm, 0, nullptr, &identity), 0xFFFFFFFFu)
        << "only the metrics are given";
    // A font enumeration without substitution finds the loaded face.
    LOGFONT lf;
    std::strcpy(lf.lfFaceName, "Sonorix");
    struct Found {
        int count = 0;
        std::string face;
    } found;
    // The lambda captures nothing, so it can serve as a plain callback. The address of found goes
    // through the integer parameter and is cast back inside, which works because found outlives
    // the call.
    dc.EnumFontFamiliesEx(
        &lf,
        [](const LOGFONT* f, const TEXTMETRIC*, DWORD type, long long p) {
            auto* out = reinterpret_cast<Found*>(p);
            ++out->count;
            out->face = f->lfFaceName;
            EXPECT_EQ(type, TRUETYPE_FONTTYPE);
            return 0;
        },
        reinterpret_cast<long long>(&found), 0);
    EXPECT_EQ(found.count, 1) << "a callback answering 0 stops the enumeration";
    EXPECT_EQ(found.face, "Sonorix");
}
