// Text drawing: the glyph escape and its refusals, line breaks, measuring of text and
// inline glyphs, several lines, rotated text; and the text-font cache shared by threads.
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using QV::CDurevaDC;
using QV::CFontDescription;
using QV::CGlobalFontArray;

namespace {

CFontDescription DefaultFont() {
    return CFontDescription(nullptr, 20, "Times New Roman", 90, 500, FALSE);
}

int TimesIndex() {
    return CGlobalFontArray::Instance().FindOrAdd(DefaultFont(), DefaultFont(), TRUE);
}

struct TextRecorded {
    explicit TextRecorded(int zoom = 64)
        : device(new CRecordingDevice(96, 96, 800, 600)), dc(device),
          ctx(std::make_unique<CDurevaDC>(&dc, 90, zoom, 0, 0, FALSE, FALSE)) {}
    std::vector<std::string> GlyphLines() const {
        std::vector<std::string> out;
        for (const std::string& l : device->Log()) {
            if (l.rfind("Glyphs", 0) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }
    CRecordingDevice* device;
    CDC dc;
    std::unique_ptr<CDurevaDC> ctx;
};

} // namespace

TEST(TextDraw, GlyphEscapeAcceptsThreeDigitsUpTo255) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"\\076", 76}, {"\\000", 0},  {"\\255", 255}, {"\\256", -1}, {"\\999", -1},
        {"\\-50", -1}, {"\\+12", -1}, {"\\ 76", -1},  {"\\07", -1},  {"\\", -1},
        {"\\07a", -1}, {"\\maj7", -1}, {"x076", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDurevaDC::ParseGlyphEscape(c.text, 0), c.code) << c.text;
    }
}

TEST(TextDraw, OneLineBreakRuleForDrawingAndMeasuring) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"A", {"A"}},
        {"A\r\nB", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\n\rB", {"A", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\r\r", {"A", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDurevaDC::SplitTextLines(c.text), c.lines) << c.text;
    }
    // A text broken by a line feed alone measures two lines, as it draws.
    TextRecorded r;
    const int font = TimesIndex();
    RECT one, lf, crlf;
    r.ctx->GetMultiLineTextRect(one, 0, 0, "A", font, 90);
    r.ctx->GetMultiLineTextRect(lf, 0, 0, "A\nB", font, 90);
    r.ctx->GetMultiLineTextRect(crlf, 0, 0, "A\r\nB", font, 90);
    EXPECT_NEAR(lf.bottom - lf.top, 2 * (one.bottom - one.top), 2);
    EXPECT_EQ(lf.bottom - lf.top, crlf.bottom - crlf.top);
    r.device->Clear();
    r.ctx->DrawMultiLineText(0, 0, "A\nB", font, 90, 0);
    EXPECT_EQ(r.GlyphLines().size(), 2u);
}

TEST(TextDraw, BadEscapesDrawAsText) {
    TextRecorded r;
    const int font = TimesIndex();
    for (const char* text : {"\\999", "\\-50", "C\\7"}) {
        r.device->Clear();
        r.ctx->DrawTextLine(text, 10, 40, font, 90, 64, 0);
        const std::vector<std::string> lines = r.GlyphLines();
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].find("Sonorix"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" 92@"), std::string::npos) << "the backslash is drawn";
    }
}

TEST(TextDraw, InlineGlyphsAndMeasuring) {
    TextRecorded r;
    const int font = TimesIndex();
    const int gap = 1; // max(1, 90 / 120) pixels
    // "C" in the text font, then glyph 110 g further on, at its baseline offset.
    r.ctx->DrawTextLine("C\\110D", 10, 40, font, 90, 64, 0);
    const std::vector<std::string> lines = r.GlyphLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" 67@10,40"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Sonorix"), std::string::npos) << lines[1];
    RECT c;
    r.ctx->MeasureTextLine("C", 10, 40, font, 90, 64, c);
    const int cWidth = c.right - c.left;
    const int offset = r.ctx->ScaleY(CDurevaDC::GetGlyphBaselineOffset(110));
    EXPECT_EQ(offset, -96 * r.ctx->Metrics().staffSpaceDev / 64);
    const std::string expectGlyph = " 110@" + std::to_string(10 + cWidth + gap) + "," +
                                    std::to_string(40 + offset - r.ctx->Metrics().ascentDev);
    EXPECT_NE(lines[1].find(expectGlyph), std::string::npos) << lines[1] << " for " << expectGlyph;
    RECT whole;
    r.ctx->MeasureTextLine("C\\110D", 10, 40, font, 90, 64, whole);
    RECT d;
    r.ctx->MeasureTextLine("D", 0, 0, font, 90, 64, d);
    // The D stands 2g after the glyph's advance; the line ends with it.
    const std::string dAt = lines[2].substr(lines[2].find(" 68@") + 4);
    EXPECT_EQ(std::stoi(dAt) + (d.right - d.left), whole.right);

    // A line of one glyph measures the glyph's ink, not the text font's height.
    RECT sharp;
    r.ctx->MeasureTextLine("\\076", 0, 0, font, 90, 64, sharp);
    RECT box;
    r.ctx->GetGlyphRectAt(0, 0, 'L', FALSE, box);
    EXPECT_NEAR(sharp.bottom - sharp.top, r.ctx->ScaleY(box.bottom - box.top), 1);
    // An empty line has the height of "|".
    RECT empty, bar;
    r.ctx->MeasureTextLine("", 0, 0, font, 90, 64, empty);
    r.ctx->MeasureTextLine("|", 0, 0, font, 90, 64, bar);
    EXPECT_EQ(empty.bottom - empty.top, bar.bottom - bar.top);
    EXPECT_GT(empty.bottom - empty.top, 0);
    EXPECT_EQ(empty.right, empty.left + (bar.right - bar.left));
    r.device->Clear();
    r.ctx->DrawTextLine("", 0, 0, font, 90, 64, 0);
    EXPECT_TRUE(r.device->Log().empty());
}

TEST(TextDraw, TextAlongAVerticalLineIsRotatedMinus90) {
    TextRecorded r;
    const DWORD flags = 0;
    r.ctx->SetMode(4);
    r.ctx->DrawTextAlongLine(100, 0, 100, 600, "Gliss.", DefaultFont(), &flags, TRUE);
    const std::vector<std::string> lines = r.GlyphLines();
    ASSERT_EQ(lines.size(), 1u);
    // "Glyphs <face> <ppem> <angle> ...": tenths of a degree, truncated from 3.1416.
    std::istringstream in(lines[0].substr(lines[0].find('@')));
    std::string identity;
    int ppem = 0;
    double angle = 0;
    in >> identity >> ppem >> angle;
    EXPECT_NEAR(angle, -90, 0.11) << lines[0];
}

TEST(TextDraw, FontCacheIsSharedSafelyByThreads) {
    // Contexts on several threads add the same and different fonts at once; each
    // description has one entry and its fonts keep their addresses.
    const CFontDescription base = DefaultFont();
    std::vector<std::thread> threads;
    std::vector<int> indexes(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            CDC dc(new CMetricsDevice(96, 96, 100, 100));
            CDurevaDC ctx(&dc, 90, 64 + 16 * (t % 4), 0, 0, FALSE, FALSE);
            CFontDescription desc(nullptr, 0, "", 100 + 10 * (t % 2), 0, FALSE);
            const int index = CGlobalFontArray::Instance().FindOrAdd(base, desc, TRUE);
            indexes[static_cast<std::size_t>(t)] = index;
            for (int i = 0; i < 20; ++i) {
                ctx.SelectTextFont(index);
                ctx.SelectTextFont(TimesIndex());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 2; t < 8; ++t) {
        EXPECT_EQ(indexes[static_cast<std::size_t>(t)], indexes[static_cast<std::size_t>(t % 2)]);
    }
    EXPECT_NE(indexes[0], indexes[1]);
    // The completed description is the table's; the inherited face came from the base.
    EXPECT_EQ(CGlobalFontArray::Instance().GetDescription(indexes[0]).m_strFace, "Times New Roman");
    EXPECT_EQ(CGlobalFontArray::Instance().FindOrAdd(base, CFontDescription(nullptr, 0, "", 200, 0, FALSE), FALSE),
              CGlobalFontArray::kNotFound);
}
