// The drawing context: its units and metrics for each size, zoom and resolution, the
// metrics cache, drawing modes, colours, grace size, the music font's failure, and the
// single-glyph and string primitives as the back end receives them.
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/FontFace.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using QV::CDurevaDC;
using QV::CDurevaMetrics;

namespace {

// A context of its own device context.
struct Context {
    // The dpi counts only when no device is passed, since a given device brings its own
    // resolution. Neither this struct nor the tests delete the device; it is handed to the CDC.
    Context(int size, int zoom, int dpi, CDrawDevice* device = nullptr)
        : dc(device != nullptr ? device : new CMetricsDevice(dpi, dpi, 800, 600)),
          ctx(std::make_unique<CDurevaDC>(&dc, size, zoom, 0, 0, FALSE, FALSE)) {}
    // Declared before ctx because ctx is built on its address. Members are destroyed in reverse
    // order, so the drawing context goes first, while its device context still exists.
    CDC dc;
    std::unique_ptr<CDurevaDC> ctx;
};

// A recorded line without the font file's digest and the glyph indices, for the tests
// that look at placement only.
std::string WithoutGlyphIds(const std::string& line) {
    // Other recorded lines, such as paths, pass through unchanged.
    if (line.rfind("Glyphs ", 0) != 0) {
        return line;
    }
    std::string out;
    bool skipping = false;
    for (char c : line) {
        // An @ also stands between a character code and its place, so it starts a skip only while
        // the output has no space beyond the 7 characters of "Glyphs ". Thus "Sonorix@ab12 16.36"
        // becomes "Sonorix 16.36", while "71@10,23" keeps its place.
        if (c == '@' && out.find(' ', 7) == std::string::npos) {
            skipping = true; // the digest after the family
        } else if (c == '/') {
            // The skip runs up to the next space, so the index has to be the last part of its
            // item: "71@10,23/40" becomes "71@10,23".
            skipping = true; // a glyph index
        } else if (c == ' ') {
            // Cleared before the append below, so the space that ends a skip is itself kept and
            // the items stay separated.
            skipping = false;
        }
        if (!skipping) {
            out += c;
        }
    }
    return out;
}

int LastErrorCode(std::string* text = nullptr) {
    return QV::GetLastError(text);
}

} // namespace

// The divisor 46080 is 64 * 720: zoom 64 is full size and the size is in tenths of a point. Size
// 90 at 600 dpi gives 64 * 90 * 600 / 46080 = 75 pixels, a staff space of round(41.25) = 41, a
// line of 50 * 41 / 550 = 3.7, so 4, and a head of 717 * 41 / 550 = 53.5, so 54.
TEST(DurevaDC, WorkedNumbersForSizeZoomAndResolution) {
    // Height = -trunc(zoom * size * dpi / 46080). The staff space s is the ink height of '*',
    // 0.55 em from the baseline up, rounded to the nearest pixel: round(0.55 * ppem) (its
    // box on the pixel grid would take in a row the ink only touches, and the default
    // 10-point song would print a staff space of 8 pixels at 96 dpi, 2.12 mm). The font is then drawn and
    // measured at s / 550 pixels per font unit, so the staff line (50 units high), the
    // stem (60 units wide), the filled head (717 units wide), the thin and thick barline
    // references (77 and 275 units wide; the thick one at least 2 pixels) are the ceilings
    // of those widths times s / 550.
    struct Case {
        int size, zoom, dpi;
        int height, staffSpace, line, stem, head, thin, thick;
    } cases[] = {
        {120, 64, 96, -16, 9, 1, 1, 12, 2, 5},
        {120, 128, 96, -32, 18, 2, 2, 24, 3, 9},
        {90, 64, 96, -12, 7, 1, 1, 10, 1, 4},
        {90, 100, 96, -18, 10, 1, 2, 14, 2, 5}, // 18.75 truncated
        {90, 64, 600, -75, 41, 4, 5, 54, 6, 21},  // 41.25
        {100, 64, 96, -13, 7, 1, 1, 10, 1, 4},   // 7.15: 1.85 mm
        {120, 64, 600, -100, 55, 5, 6, 72, 8, 28},
    };
    for (const Case& c : cases) {
        Context t(c.size, c.zoom, c.dpi);
        const CDurevaMetrics& m = t.ctx->Metrics();
        SCOPED_TRACE(::testing::Message()
                     << c.size << " at zoom " << c.zoom << ", " << c.dpi << " dpi");
        EXPECT_EQ(t.ctx->GetMusicFontHeight(), c.height);
        EXPECT_EQ(m.staffSpaceDev, c.staffSpace);
        EXPECT_EQ(m.lineThicknessDev, c.line);
        EXPECT_EQ(m.stemThicknessDev, c.stem);
        EXPECT_EQ(m.headWidthDev, c.head);
        EXPECT_EQ(m.thinBarDev, c.thin);
        EXPECT_EQ(m.thickBarDev, c.thick);
        // Viewport over window is staffSpaceDev over 64, so a staff space is 64 logical units at
        // every size, zoom and resolution in the table. Layout numbers can therefore stay the same
        // while the pixels change.
        EXPECT_EQ(m.viewportExtX, c.staffSpace);
        EXPECT_EQ(m.viewportExtY, c.staffSpace);
        EXPECT_EQ(m.windowExtX, 64);
        EXPECT_EQ(m.windowExtY, 64);
        EXPECT_EQ(m.staffSpaceLog, 64);
        EXPECT_EQ(m.halfStaffSpaceLog, 32);
        EXPECT_EQ(m.beamThicknessDev, std::max(1, c.staffSpace / 2));
        // Five lines enclose four spaces, and the thickness of one line is added to reach from the
        // top edge of the first to the bottom edge of the last: 1 + 4 * 9 = 37 pixels in the first
        // case.
        EXPECT_EQ(m.staffHeightDev, c.line + 4 * c.staffSpace);
        EXPECT_EQ(m.barGapDev, (c.thin + c.thick) / 2);
        EXPECT_EQ(m.headLeftHalfDev + m.headRightHalfDev, c.head);
        EXPECT_EQ(m.headEighthDev, std::max(1, c.head / 8));
        EXPECT_EQ(m.stemThicknessLog, c.stem * 64 / c.staffSpace);
        // The second operand is two pixels in logical units, a floor that matters on coarse
        // devices: 2 * 64 / 9 = 14 units at a staff space of 9.
        EXPECT_EQ(m.articulationGapLog,
                  std::max(3 * m.lineThicknessLog / 2, 2 * 64 / c.staffSpace));
        EXPECT_EQ(m.repeatDotWidth3_2Dev, m.repeatDotWidthDev * 3 / 2);
        EXPECT_GT(m.repeatDotWidthDev, 0);
        EXPECT_EQ(m.ascentDev, 0) << "the music font's cell top is its baseline";
        EXPECT_EQ(m.outlineMetrics, 1);
        EXPECT_EQ(t.ctx->GetResolutionX(), c.dpi);
    }
}

TEST(DurevaDC, CurveConstantsOfTheTemplates) {
    Context t(120, 64, 96);
    const CDurevaMetrics& m = t.ctx->Metrics();
    EXPECT_EQ(m.trillPeriod, 336);
    EXPECT_EQ(m.trillStartLength, 168);
    EXPECT_EQ(m.trillMiddleLength, 296);
    EXPECT_EQ(m.trillNominalLength, 104);
    EXPECT_EQ(m.trillWaveHeight, -24);
    EXPECT_EQ(m.arpeggioPeriod, 235);
    EXPECT_EQ(m.arpeggioStartLength, 137);
    EXPECT_EQ(m.arpeggioMiddleLength, 188);
    EXPECT_EQ(m.arpeggioWaveWidth, 158);
    EXPECT_EQ(m.arpeggioWaveWidthLog, 39);
    // The brace's x values scaled so that the reference point lies at 7/10 of the head.
    EXPECT_EQ(m.brace[9].x, m.headSevenTenthsLog);
    // The y values stay in template units, unlike the x values, because a brace's height is known
    // only when it is drawn. Point 9 is the reference whose y equals braceReferenceHeight.
    EXPECT_EQ(m.brace[9].y, -4062);
    EXPECT_EQ(m.braceReferenceHeight, -4062);
    // Template x 866 against the reference point's 594. The multiplication comes before the
    // division, since 866 / 594 in integers would be 1 and lose the shape.
    EXPECT_EQ(m.brace[4].x, 866 * m.headSevenTenthsLog / 594);
}

TEST(DurevaDC, StaffPositions) {
    Context t(120, 64, 96); // staff space 9
    CDurevaDC& c = *t.ctx;
    // Logical line positions are (position + 1) * 32, so -1 gives 0, 0 gives 32 and 4 gives 160.
    // The TRUE form adds the font's ascent on top.
    EXPECT_EQ(c.GetStaffLineY(0, FALSE), 32);
    EXPECT_EQ(c.GetStaffLineY(-1, FALSE), 0);
    EXPECT_EQ(c.GetStaffLineY(4, TRUE), 160 + c.Metrics().ascentLog);
    struct Case {
        int position;
        int deviceY;
    } cases[] = {{-1, 1}, {0, 5}, {1, 10}, {4, 23}, {8, 41}, {-4, -13}, {-2, -4}};
    // Rounded half a staff space per step, moved down by half the staff line (1 pixel), so
    // that a glyph centred half a space above its baseline is centred on the line's ink.
    for (const Case& k : cases) {
        // Position 4 lies (4 + 1) * 9 / 2 = 22.5 pixels down and ends at 23 with the shift;
        // position -1 starts at exactly 0, so its 1 is the shift alone. The negative positions
        // check that rounding does not change direction above the staff: -13.5 becomes -13.
        EXPECT_EQ(c.StaffPosToDeviceY(k.position, FALSE), k.deviceY) << k.position;
    }
    // The stem points of the filled head at 16 pixels: up (11, 6), down (0, 3).
    EXPECT_EQ(c.Metrics().rightStemDev, (POINT{11, 6}));
    EXPECT_EQ(c.Metrics().leftStemDev, (POINT{0, 3}));
    // A stem starts at the head's own y less the y of its stem point: 23 - 6 = 17 for the up stem
    // and 23 - 3 = 20 for the down stem. The TRUE form lifts the start by a further 40 percent of
    // the head height.
    EXPECT_EQ(c.GetStemStartYUp(4), 23 - 6);
    EXPECT_EQ(c.GetStemStartY(4, FALSE), 23 - 3);
    EXPECT_EQ(c.GetStemStartY(4, TRUE), 23 - 3 - c.Metrics().headHeightDev * 40 / 100);
}

TEST(DurevaDC, ScalingTruncatesTowardZero) {
    Context t(120, 64, 96);
    CDurevaDC& c = *t.ctx;
    EXPECT_EQ(c.ScaleY(100), 14); // 14.06
    EXPECT_EQ(c.ScaleY(-100), -14);
    EXPECT_EQ(c.UnscaleY(10), 71); // 71.1
    EXPECT_EQ(c.UnscaleX(-10), -71);
    RECT r{64, 128, 100, 130};
    c.ScaleRect(r);
    // Each edge is scaled by itself, so a thin rectangle can lose its height: 128 and 130 both
    // become 18. ScaleRect applies no minimum size.
    EXPECT_EQ(r, (RECT{9, 18, 14, 18}));
    RECT empty{0, 0, 0, 0};
    c.UnscaleRect(empty);
    // The way back does keep a minimum: a right or bottom edge that is not beyond its opposite one
    // is set one unit past it, so even an empty rectangle comes back 1 by 1.
    EXPECT_EQ(empty, (RECT{0, 0, 1, 1}));
    RECT device{5, 5, 5, 3};
    c.UnscaleRect(device);
    // An inverted rectangle gets the same treatment: the bottom would be 3 * 64 / 9 = 21, above
    // the top at 35, and is replaced by 36.
    EXPECT_EQ(device, (RECT{35, 35, 36, 36}));
    // A thousandth of an inch and a tenth of a millimetre, through the resolution.
    EXPECT_EQ(c.PhysicalToLogical(1, 1000, TRUE), 96 * 64 / 9);
    // The length is cut to whole pixels before it is turned into logical units: 95 * 64 / 9 gives
    // 675, whereas 95.09 * 64 / 9 would give 676.
    EXPECT_EQ(c.PhysicalToLogical(2, 254, FALSE), 95 * 64 / 9); // 95.09 pixels
}

TEST(DurevaDC, ColoursFollowTheFlagsInOrder) {
    auto* device = new CRecordingDevice(96, 96);
    Context t(120, 64, 96, device);
    // Flag 0x800 answers with the device context's current text colour, so that is set to a value
    // that matches no other row of the table.
    t.dc.SetTextColor(RGB(12, 34, 56));
    // The combined rows fix the precedence: 2 wins over 0x100, 16 over 0x200, 0x400 over 0x800,
    // and 64 over 128. Bit 1 combines with others, giving a paler blue with 16, magenta with 64
    // and red with 128. Reordering the tests in GetColorForFlags would break these rows first.
    struct Case {
        DWORD flags;
        COLORREF color;
    } cases[] = {
        {0, RGB(0, 0, 0)},
        {1, RGB(0, 0, 255)},
        {1 | 16, RGB(64, 64, 255)},
        {1 | 64, RGB(255, 0, 255)},
        {1 | 128, RGB(255, 0, 0)},
        {64 | 128, RGB(255, 0, 255)},
        {2, RGB(255, 0, 128)},
        {2 | 0x100, RGB(255, 0, 128)},
        {0x100, RGB(0, 255, 0)},
        {16, RGB(128, 128, 128)},
        {16 | 0x200, RGB(128, 128, 128)},
        {0x200, RGB(192, 192, 192)},
        {0x1000, RGB(192, 128, 192)},
        {0x400, RGB(255, 255, 255)},
        {0x400 | 0x800, RGB(255, 255, 255)},
        {0x800, RGB(12, 34, 56)},
        {4, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.ctx->GetColorForFlags(&c.flags), c.color) << std::hex << c.flags;
    }
    EXPECT_EQ(t.ctx->GetColorForFlags(nullptr), RGB(0, 0, 0));
    // The bare mask knows fewer bits.
    struct Bits {
        DWORD mask;
        COLORREF color;
    } bits[] = {{1 | 16, RGB(0, 0, 255)}, {16, RGB(0, 0, 0)},          {0x1000, RGB(0, 0, 0)},
                {0x400, RGB(0, 0, 0)},    {0x200, RGB(192, 192, 192)}, {0x800, RGB(12, 34, 56)},
                {128 | 1, RGB(255, 0, 0)}};
    // Here 16, 0x400 and 0x1000 have no colour of their own and fall back to black, so 1 | 16
    // stays plain blue instead of the paler one above.
    for (const Bits& b : bits) {
        EXPECT_EQ(t.ctx->GetColorForFlagBits(b.mask), b.color) << std::hex << b.mask;
    }
}

TEST(DurevaDC, FlagColoursCanBeChangedForFiveBits) {
    Context t(120, 64, 96);
    const DWORD selected = 1;
    CDurevaDC::SetFlagColor(1, RGB(1, 2, 3));
    EXPECT_EQ(t.ctx->GetColorForFlags(&selected), RGB(1, 2, 3));
    // SetFlagColor is static and changes the colour for all contexts, so the blue has to be put
    // back or later tests that draw selected objects would see RGB(1, 2, 3).
    CDurevaDC::SetFlagColor(1, RGB(0, 0, 255));
    // Bits 16, 0x200 and 0x800 do yield colours in GetColorForFlags, but those cannot be replaced.
    // A refused bit throws and also leaves code 1 and a text as the last error.
    for (DWORD bit : {0u, 4u, 16u, 0x200u, 0x800u}) {
        EXPECT_THROW(CDurevaDC::SetFlagColor(bit, 0), QV::CNotationException) << bit;
        std::string text;
        EXPECT_EQ(LastErrorCode(&text), 1);
        EXPECT_NE(text.find("durevadc:"), std::string::npos) << text;
    }
}

TEST(DurevaDC, DrawingModesSwitchMappingAndFont) {
    Context t(120, 64, 96);
    CDurevaDC& c = *t.ctx;
    CFont* music = c.Metrics().musicFont;
    ASSERT_NE(music, nullptr);
    // SetMode returns the mode it replaces, which is why each expected value below is the mode set
    // by the previous successful call.
    EXPECT_EQ(c.SetMode(0), 0);
    EXPECT_EQ(t.dc.GetMapMode(), MM_TEXT) << "mode 0 changes nothing";
    EXPECT_NE(t.dc.GetCurrentFont(), music);
    EXPECT_EQ(c.SetMode(2), 0);
    EXPECT_EQ(t.dc.GetMapMode(), MM_ISOTROPIC);
    EXPECT_EQ(t.dc.GetViewportExt(), (SIZE{9, 9}));
    EXPECT_EQ(t.dc.GetWindowExt(), (SIZE{64, 64}));
    EXPECT_EQ(t.dc.GetCurrentFont(), music);
    EXPECT_EQ(c.Metrics().selectedFontKind, 1);
    // Modes 1 and 2 share the music font and differ in mapping: mode 1 draws in device pixels,
    // mode 2 in logical units of 64 per staff space.
    EXPECT_EQ(c.SetMode(1), 2);
    EXPECT_EQ(t.dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(c.SetMode(3), 1);
    EXPECT_EQ(t.dc.GetCurrentFont(), music) << "mode 3 keeps the music font";
    EXPECT_EQ(c.SetMode(4), 3);
    EXPECT_EQ(t.dc.GetMapMode(), MM_ISOTROPIC);
    EXPECT_EQ(c.GetDrawingMode(), 4);
    EXPECT_THROW(c.SetMode(6), QV::CNotationException);
    // Mode 5 needs a font index chosen earlier through SelectTextFont. A fresh context has none,
    // so the switch throws, as it does for the number 6, which is no mode.
    EXPECT_THROW(c.SetMode(5), QV::CNotationException) << "no text font index yet";
}

TEST(DurevaDC, TextFontModeUsesTheFontTable) {
    // Static so that the lambda below can use it without a capture; the callback is handed over as
    // a plain lookup shared by all contexts.
    static CFont* textFont = nullptr;
    CFont font;
    font.CreateFont(-200, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    textFont = &font;
    // The lookup is global state: it is kept here and put back at the end, since the replacement
    // refers to a font that dies with this test.
    const CDurevaDC::TextFontLookup tableLookup = CDurevaDC::GetTextFontLookup();
    CDurevaDC::SetTextFontLookup(
        [](int index, CDurevaDC*) {
            // Not owned: the test's font outlives the context.
            return std::shared_ptr<CFont>(index == 7 ? textFont : nullptr, [](CFont*) {});
        });
    Context t(120, 64, 96);
    EXPECT_EQ(t.ctx->SelectTextFont(7), 0);
    EXPECT_EQ(t.ctx->GetDrawingMode(), 5);
    EXPECT_EQ(t.ctx->GetTextFontIndex(), 7);
    EXPECT_EQ(t.dc.GetCurrentFont(), &font);
    EXPECT_EQ(t.dc.GetMapMode(), MM_ISOTROPIC);
    EXPECT_EQ(t.ctx->Metrics().selectedFontKind, 2);
    t.ctx->SetMode(1);
    // The index chosen by SelectTextFont outlives a change of mode, so mode 5 can now be entered
    // directly and finds the same font again.
    EXPECT_EQ(t.ctx->SetMode(5), 1);
    EXPECT_EQ(t.dc.GetCurrentFont(), &font);
    CDurevaDC::SetTextFontLookup(tableLookup);
}

TEST(DurevaDC, SecondContextOnTheSameDeviceContextGetsItsExtentsBack) {
    CDC dc(new CMetricsDevice(96, 96));
    CDurevaDC normal(&dc, 120, 64, 0, 0, FALSE, FALSE);
    CDurevaDC big(&dc, 120, 128, 0, 0, FALSE, FALSE);
    normal.SetMode(2);
    big.SetMode(2);
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{18, 18}));
    // Both modes of this context are isotropic, and it was last in mode 2 itself. It must still
    // write its extents again, because the other context has meanwhile set 18 by 18 on the shared
    // device context; relying on its own previous mode would draw at double size.
    normal.SetMode(4);
    EXPECT_EQ(dc.GetViewportExt(), (SIZE{9, 9}));
}

TEST(DurevaDC, MetricsCacheSharesTheMusicFont) {
    auto* device = new CRecordingDevice(96, 96);
    CDC dc(device);
    auto first = std::make_unique<CDurevaDC>(&dc, 110, 64, 0, 0, FALSE, FALSE);
    CDurevaDC second(&dc, 110, 64, 0, 0, FALSE, FALSE);
    EXPECT_EQ(first->Metrics().musicFont, second.Metrics().musicFont);
    EXPECT_TRUE(first->Metrics() == second.Metrics());
    first.reset();
    // The music font belongs to the cache: the second context still draws with it.
    device->Clear();
    second.DrawGlyphAt(0, 4, 'G', nullptr);
    ASSERT_EQ(device->Log().size(), 1u);
    // Size 110 gives 14.67, cut to 14 pixels; 0.55 * 14 = 7.7 rounds to a staff space of 8, and
    // the font is drawn at 8 / 0.55 = 14.54. Only the start of the line is compared, so the place
    // of the glyph does not matter here.
    EXPECT_EQ(WithoutGlyphIds(device->Log()[0]).rfind("Glyphs Sonorix 14.54 0 #000000:", 0), 0u) << device->Log()[0];
    // A printer's resolution is a key of its own.
    CDC printer(new CMetricsDevice(600, 600, 4800, 6600, true));
    CDurevaDC onPaper(&printer, 110, 64, 0, 0, FALSE, FALSE);
    EXPECT_NE(onPaper.Metrics().musicFont, second.Metrics().musicFont);
    // 64 * 110 * 600 / 46080 = 91.67, truncated. Sharing the screen's font would draw far too
    // small on paper, so the resolution has to be part of the key.
    EXPECT_EQ(onPaper.GetMusicFontHeight(), -91);
}

TEST(DurevaDC, MetricsAreComputedOnceWhenThreadsRace) {
    CFont* fonts[4] = {};
    std::vector<std::thread> threads;
    for (CFont*& font : fonts) {
        // The reference is bound to this thread's own array element, so the threads write to
        // separate places. Each one also makes its own device context, which leaves the metrics
        // cache as the thing they compete for. The 144 dpi key is not used by the other tests
        // here, so the entry is first made during the race.
        threads.emplace_back([&font] {
            CDC dc(new CMetricsDevice(144, 144));
            CDurevaDC c(&dc, 100, 80, 0, 0, FALSE, FALSE);
            font = c.Metrics().musicFont;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (CFont* font : fonts) {
        // The contexts are gone by now, so the pointers are compared but not followed. Different
        // pointers would mean that two threads had each computed the same key.
        EXPECT_EQ(font, fonts[0]);
    }
}

TEST(DurevaDC, GraceSizeRoundTripRestoresEveryMetric) {
    struct Case {
        int size, zoom, dpi;
    } cases[] = {{120, 64, 96}, {90, 64, 96}, {120, 128, 96}, {90, 64, 600}, {40, 64, 96}};
    for (const Case& k : cases) {
        for (BOOL useGraceAscent : {FALSE, TRUE}) {
            SCOPED_TRACE(::testing::Message() << k.size << "/" << k.zoom << "/" << k.dpi
                                              << " grace ascent " << useGraceAscent);
            Context t(k.size, k.zoom, k.dpi);
            CDurevaDC& c = *t.ctx;
            // The first grace call fills in the grace fields of the metrics. Without this extra
            // round the snapshot below would lack them, and the comparison after EndGraceSize
            // would fail although nothing was left changed.
            c.BeginGraceSize(useGraceAscent); // makes the grace font and metrics
            c.EndGraceSize();
            // A copy, not a reference, because BeginGraceSize alters the metrics that Metrics()
            // refers to.
            const CDurevaMetrics before = c.Metrics();
            ASSERT_NE(before.graceMusicFont, nullptr);

            c.BeginGraceSize(useGraceAscent);
            EXPECT_TRUE(c.IsGraceSize());
            const CDurevaMetrics& in = c.Metrics();
            // Grace thickness is 60 percent, but at least one pixel: a stem of 1 would become 0
            // and vanish, while at 600 dpi a stem of 5 becomes 3 and a beam of 20 becomes 12.
            EXPECT_EQ(in.stemThicknessDev, std::max(1, before.stemThicknessDev * 60 / 100));
            EXPECT_EQ(in.beamThicknessDev, std::max(1, before.beamThicknessDev * 60 / 100));
            EXPECT_EQ(in.stemThicknessLog, c.UnscaleX(in.stemThicknessDev));
            EXPECT_EQ(in.beamThicknessLog, c.UnscaleY(in.beamThicknessDev));
            EXPECT_EQ(t.dc.GetCurrentFont(), before.graceMusicFont);
            const CDurevaMetrics inside = c.Metrics();
            // Grace size does not nest or count. The inner call is ignored even with the other
            // ascent choice, so the single EndGraceSize below returns to normal size; counting
            // calls would leave the context in grace size.
            c.BeginGraceSize(!useGraceAscent);
            EXPECT_TRUE(c.Metrics() == inside) << "grace size inside grace size changes nothing";

            c.EndGraceSize();
            EXPECT_FALSE(c.IsGraceSize());
            EXPECT_TRUE(c.Metrics() == before);
            EXPECT_EQ(t.dc.GetCurrentFont(), before.musicFont);
            c.EndGraceSize();
            EXPECT_TRUE(c.Metrics() == before) << "a second end changes nothing";
        }
    }
}

TEST(DurevaDC, GraceMetrics) {
    Context t(120, 64, 96);
    CDurevaDC& c = *t.ctx;
    // The mapping is set directly on the device context, without SetMode, so that any change made
    // while measuring can be noticed.
    t.dc.SetMapMode(MM_ISOTROPIC);
    t.dc.SetWindowExt(64, 64);
    t.dc.SetViewportExt(9, 9);
    RECT r;
    c.GetGlyphRectAt(0, 4, 'G', TRUE, r); // makes the grace metrics for the call
    EXPECT_EQ(t.dc.GetMapMode(), MM_ISOTROPIC) << "measuring leaves the mapping mode";
    const CDurevaMetrics& m = c.Metrics();
    // Grace size 72: height -9; the stem points scaled with it.
    EXPECT_EQ(m.graceRightStemDev, (POINT{6, 4}));
    EXPECT_EQ(m.graceLeftStemDev, (POINT{0, 2}));
    // The differences are grace minus normal: 6 - 11 = -5 and 4 - 6 = -2 for the right point, 2 -
    // 3 = -1 for the left. The same -5 narrows the head from 12 to 7, and its opposite in logical
    // units, 5 * 64 / 9 = 35, is the x correction.
    EXPECT_EQ(m.rightStemDiffDev, (POINT{-5, -2}));
    EXPECT_EQ(m.leftStemDiffDev, (POINT{0, -1}));
    EXPECT_EQ(m.graceHeadWidthDev, m.headWidthDev - 5);
    EXPECT_EQ(m.graceXCorrectionLog, -c.UnscaleX(-5));
    EXPECT_EQ(c.GetMusicFontSize(), 120) << "the size comes back";
    EXPECT_EQ(c.GetMusicFontHeight(), -16);
    EXPECT_LT(RectWidth(m.graceGlyphBoxes['G']), RectWidth(m.glyphBoxes['G']));
}

TEST(DurevaDC, MusicFontIsLoadedOnceAndItsLossIsError17298) {
    const BOOL installedBefore = CDurevaDC::IsMusicFontInstalled();
    {
        Context first(120, 64, 96);
        EXPECT_TRUE(CDurevaDC::IsMusicFontInstalled());
        Context other(130, 64, 96);
        Context third(140, 64, 96);
    }
    int faces = 0;
    // Returning true keeps the enumeration going, so a second loaded copy of the face would be
    // counted too.
    gdi::EnumFaces("Sonorix", [&](const std::shared_ptr<gdi::CFontFace>&) {
        ++faces;
        return true;
    });
    EXPECT_EQ(faces, 1) << "later contexts do not load it again (loaded before: " << installedBefore
                        << ")";

    // Without the music font, a context of a new size cannot be made.
    CDurevaDC::RemoveMusicFont();
    EXPECT_FALSE(CDurevaDC::IsMusicFontInstalled());
    CDC dc(new CMetricsDevice(96, 96));
    dc.SaveDC(); // a level of the caller's
    // Size 150 must not have been used before: a cached size needs no font and would succeed. The
    // final TRUE makes the constructor save the device context's state, which it has to give back
    // although it throws.
    EXPECT_THROW(CDurevaDC(&dc, 150, 64, 0, 0, FALSE, TRUE), QV::CNotationException);
    std::string text;
    EXPECT_EQ(LastErrorCode(&text), 17298);
    EXPECT_EQ(text, "Music font named 'Sonorix' could not be loaded. Reboot after installing "
                    "Quillora.");
    EXPECT_TRUE(dc.RestoreDC(1)) << "the saved state was given back; the caller's level stays";
    EXPECT_FALSE(dc.RestoreDC(1));

    // The application's contexts: a warning instead, and the owned device context is freed.
    static std::string warning;
    // The callback has no captures, so the text goes into a static string. It is removed again
    // below, so that later warnings do not reach it.
    QV::SetStatusWarningCallback([](const char* t) { warning = t; });
    EXPECT_EQ(QV::CreateDurevaDC(new CDC(new CMetricsDevice(96, 96)), 160, 64, 0, 0, TRUE),
              nullptr);
    EXPECT_EQ(warning, "Quillora's Sonorix font could not be correctly loaded");
    EXPECT_EQ(QV::GetLiveDurevaDCCount(), 0);
    QV::SetStatusWarningCallback(nullptr);

    // Cached keys need no font creation.
    Context cached(120, 64, 96);
    EXPECT_NE(cached.ctx->Metrics().musicFont, nullptr);

    // The loss of the font affects the whole program, so it is installed again for the tests that
    // follow; a new size then proves that fonts can be made once more.
    CDurevaDC::InstallMusicFont();
    Context again(170, 64, 96);
    EXPECT_EQ(again.ctx->GetMusicFontHeight(), -22);
}

TEST(DurevaDC, ApplicationKeepsTheLiveContexts) {
    CDC dc(new CMetricsDevice(96, 96));
    // The last argument says who owns the device context: FALSE for this one on the stack, TRUE
    // for b's heap object, which is freed together with its drawing context.
    QV::CDurevaDC* a = QV::CreateDurevaDC(&dc, 120, 64, 3, 4, FALSE);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSavedState(), 1) << "the saved-state flag is set";
    EXPECT_EQ(a->GetOriginX(), 3);
    EXPECT_EQ(a->GetOriginY(), 4);
    QV::CDurevaDC* b = QV::CreateDurevaDC(new CDC(new CMetricsDevice(96, 96)), 120, 64, 0, 0, TRUE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QV::GetLiveDurevaDCCount(), 2);
    a->SetMode(2);
    QV::DeleteDurevaDC(a);
    EXPECT_EQ(QV::GetLiveDurevaDCCount(), 1);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT) << "the saved state is restored";
    // The level saved by CreateDurevaDC has been used up by the deletion, so nothing is left to
    // restore.
    EXPECT_FALSE(dc.RestoreDC(-1));
    QV::DeleteDurevaDC(nullptr);
    QV::DeleteAllDurevaDCs();
    EXPECT_EQ(QV::GetLiveDurevaDCCount(), 0);
}

TEST(DurevaDC, HandleMovesBetweenContexts) {
    auto* viewDevice = new CRecordingDevice(96, 96);
    CDC viewDC(viewDevice);
    CDurevaDC view(&viewDC, 120, 64, 0, 0, FALSE, FALSE);
    CDC workerDC(new CMetricsDevice(96, 96));
    CDurevaDC worker(&workerDC, 120, 64, 0, 0, FALSE, FALSE);
    // Detaching passes the handle to the caller, so the worker's own one has to be deleted here
    // before another takes its place.
    delete worker.DetachHdc();
    HDC h = view.DetachHdc();
    EXPECT_EQ(viewDC.GetSafeHdc(), nullptr);
    worker.AttachHdc(h, FALSE);
    worker.DrawGlyphAt(0, 4, 'G', nullptr);
    EXPECT_EQ(viewDevice->Log().size(), 1u);
    // The handle goes back before the test ends, so that it is again held by viewDC alone and the
    // worker gives up its hold on the view's device.
    view.AttachHdc(worker.DetachHdc(), FALSE);
    EXPECT_EQ(viewDC.GetSafeHdc(), h);
}

// The single-glyph and string primitives, as recorded.
class DurevaDraw : public ::testing::Test {
protected:
    DurevaDraw() : device(new CRecordingDevice(96, 96)), t(120, 64, 96, device) {}
    std::string Last() const {
        return device->Log().empty() ? "" : WithoutGlyphIds(device->Log().back());
    }

    // Declared before t because t is constructed with it. The pointer is for reading the log and
    // stays valid as long as t lives.
    CRecordingDevice* device;
    Context t;
};

TEST_F(DurevaDraw, GlyphAtAStaffPosition) {
    // Unusual values on purpose: a draw that left its own black or its own background mode behind
    // would show up below.
    t.dc.SetTextColor(RGB(9, 9, 9));
    t.dc.SetBkMode(OPAQUE);
    t.ctx->DrawGlyphAt(10, 4, 'G', nullptr);
    EXPECT_EQ(Last(), "Glyphs Sonorix 16.36 0 #000000: 71@10,23");
    EXPECT_EQ(t.dc.GetTextColor(), RGB(9, 9, 9)) << "colour and background mode come back";
    EXPECT_EQ(t.dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(t.ctx->GetDrawingMode(), 1);
    const DWORD selected = 1;
    t.ctx->DrawGlyphAtOffset(10, 3, -2, 'G', &selected);
    // The second argument is a shift in pixels and the third the staff position: position -2 lies
    // at -4, and 3 more gives -1.
    EXPECT_EQ(Last(), "Glyphs Sonorix 16.36 0 #0000FF: 71@10,-1");
    t.ctx->DrawText(64, 128, '.', nullptr);
    EXPECT_EQ(Last(), "Glyphs Sonorix 16.36 0 #000000: 46@9,18");
    // Here x is already in pixels and stays 5, while y is logical: 128 * 9 / 64 = 18. DrawText
    // above scales both, so its 64 becomes 9.
    t.ctx->DrawGlyphDevX(5, 128, '.', nullptr);
    EXPECT_EQ(Last(), "Glyphs Sonorix 16.36 0 #000000: 46@5,18");
    const std::size_t n = device->Log().size();
    // Bits 4 and 8 each hide an object, and being selected as well does not bring it back.
    for (DWORD hidden : {4u, 8u, 1u | 4u}) {
        t.ctx->DrawGlyphAt(0, 0, 'G', &hidden);
        t.ctx->DrawMusicStringAt(0, 0, "mf", &hidden);
    }
    EXPECT_EQ(device->Log().size(), n) << "hidden objects draw nothing";
}

TEST_F(DurevaDraw, AccidentalGlyphs) {
    struct Case {
        int code;
        int glyph;
    } cases[] = {{1, 'L'}, {25, 'L'}, {2, 'M'},  {3, 'N'}, {4, 'O'},
                 {5, 'P'}, {9, 'Q'},  {13, 'U'}, {7, 'N'}, {0, 'N'}};
    // Codes 1 and 25 share a glyph, and 0 and 7, which have none of their own, fall back to the
    // glyph of code 3. Code 16 is the exception that draws nothing.
    for (const Case& c : cases) {
        t.ctx->DrawGlyph(c.code, FALSE, 4, FALSE, 0, nullptr);
        EXPECT_EQ(Last(), "Glyphs Sonorix 16.36 0 #000000: " + std::to_string(c.glyph) + "@0,23")
            << c.code;
    }
    const std::size_t n = device->Log().size();
    t.ctx->DrawGlyph(16, FALSE, 4, FALSE, 0, nullptr);
    EXPECT_EQ(device->Log().size(), n) << "code 16: no accidental";
    // At grace size in the grace font, raised so that it is centred as the normal one.
    t.ctx->BeginGraceSize(TRUE);
    t.ctx->DrawGlyph(1, TRUE, 4, TRUE, 64, nullptr);
    // The grace font is 60 percent of the normal one, 16.36 * 0.6 = 9.82, without rounding to a
    // whole staff space. The glyph sits at 21 instead of 23, and the fourth argument makes no
    // difference to that.
    EXPECT_EQ(Last(), "Glyphs Sonorix 9.82 0 #000000: 76@9,21");
    t.ctx->DrawGlyph(1, TRUE, 4, FALSE, 64, nullptr);
    EXPECT_EQ(Last(), "Glyphs Sonorix 9.82 0 #000000: 76@9,21");
    t.ctx->EndGraceSize();
}

TEST_F(DurevaDraw, MusicStrings) {
    t.ctx->DrawMusicStringAt(0, 1, "34", nullptr);
    // Measured after drawing, while the music font is still selected; in another font the advance,
    // and so the expected place of the second digit, would be wrong.
    const int advance3 = t.dc.GetTextExtent("3").cx;
    EXPECT_EQ(Last(), "Glyphs Sonorix 16.36 0 #000000: 51@0,10 52@" + std::to_string(advance3) + ",10");
    t.ctx->DrawMusicString(2, 64, "..", nullptr);
    EXPECT_EQ(Last().rfind("Glyphs Sonorix 16.36 0 #000000: 46@2,9 46@", 0), 0u) << Last();

    t.ctx->SetMode(0);
    RECT r;
    EXPECT_THROW(t.ctx->MeasureMusicString(r, "mf"), QV::CNotationException)
        << "measuring needs the music-font mode";
    t.ctx->SetMode(1);
    EXPECT_THROW(t.ctx->MeasureMusicString(r, ""), QV::CNotationException);
    t.ctx->MeasureMusicString(r, "mf");
    const CDurevaMetrics& m = t.ctx->Metrics();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, t.ctx->UnscaleX(t.dc.GetTextExtent("mf").cx));
    // The box spans from the highest top to the lowest bottom of the glyphs, while the width comes
    // from the advances and not from the boxes.
    EXPECT_EQ(r.top, std::min(m.glyphBoxes['m'].top, m.glyphBoxes['f'].top));
    EXPECT_EQ(r.bottom, std::max(m.glyphBoxes['m'].bottom, m.glyphBoxes['f'].bottom));

    t.ctx->SetMode(4);
    SIZE size;
    t.ctx->GetMusicStringSize(size, "1+2");
    EXPECT_EQ(t.ctx->GetDrawingMode(), 4) << "the previous mode comes back";
    // Unlike MeasureMusicString, the height here is that of the tallest single glyph, not of the
    // boxes taken together, and the call switches to a measuring mode by itself.
    EXPECT_EQ(size.cy, std::max({RectHeight(m.glyphBoxes['1']), RectHeight(m.glyphBoxes['+']),
                                 RectHeight(m.glyphBoxes['2'])}));
    EXPECT_GT(size.cx, 0);
}

TEST_F(DurevaDraw, NoteHeadGeometry) {
    CDurevaDC& c = *t.ctx;
    // Head width 12 (halves 6 and 6), up-stem point x 11, stem 1.
    EXPECT_EQ(c.GetNoteHeadX(FALSE, FALSE, 100), 94);
    EXPECT_EQ(c.GetNoteHeadX(TRUE, FALSE, 100), 105);
    // The left column of an up stem lies one head width to the left, less the stem that both
    // columns share: 105 + 1 - 12 = 94.
    EXPECT_EQ(c.GetNoteHeadXForColumn(TRUE, FALSE, TRUE, 100), 105 + 1 - 12);
    EXPECT_EQ(c.GetNoteHeadXForColumn(FALSE, FALSE, FALSE, 100), 94);
    // At grace size: the grace up-stem point (6) and the grace head width (12 - 5).
    EXPECT_EQ(c.GetNoteHeadX(TRUE, TRUE, 100), 100 + 6 - 6);
    EXPECT_EQ(c.GetNoteHeadXForColumn(TRUE, TRUE, TRUE, 100), 100 + 1 - 7);
    // The place is worked out in whole pixels and then converted back: 640 becomes 90, less 6 is
    // 84, and 84 * 64 / 9 = 597. Calculating in logical units directly would not land on the same
    // pixel edges as the drawing.
    EXPECT_EQ(c.GetNoteHeadXLogical(FALSE, FALSE, 640), (90 - 6) * 64 / 9);
    EXPECT_EQ(c.GetNoteHeadXForColumnLogical(TRUE, FALSE, TRUE, 640),
              (90 + 11 - 6 + 1 - 12) * 64 / 9);
}

TEST(DurevaDC, GlyphBaselineOffsets) {
    CDurevaDC::InitGlyphBaselineOffsets();
    struct Case {
        int glyph;
        int offset;
    } cases[] = {{37, -96},  {38, -96},  {98, -96}, {110, -96}, {211, -96}, {216, -96},
                 {76, -60},  {77, -32},  {85, -32}, {96, -32},  {97, -32},  {206, -32},
                 {208, -32}, {210, -32}, {99, -64}, {207, -64}, {116, -48}, {117, -48},
                 {71, 0},    {86, 0},    {106, 0},  {217, 0},   {255, 0}};
    for (const Case& c : cases) {
        // The rows with 0 are glyphs without an offset, and 255 checks the last value a BYTE index
        // can take.
        EXPECT_EQ(CDurevaDC::GetGlyphBaselineOffset(static_cast<BYTE>(c.glyph)), c.offset)
            << c.glyph;
    }
}

TEST(DurevaDC, MusicFontWithoutEnumeration) {
    // The "NotationFont" settings: without the enumeration the font is made from its
    // LOGFONT with the character set of the settings.
    CDurevaDC::SetMusicFontSettings(FALSE, FALSE, 2);
    {
        // Size 125 is not used by the other tests here; a cached size would hand back a font made
        // under the old settings. The height is 64 * 125 * 96 / 46080 = 16.67, truncated to 16.
        Context t(125, 64, 96);
        LOGFONT lf;
        ASSERT_NE(t.ctx->Metrics().musicFont, nullptr);
        t.ctx->Metrics().musicFont->GetLogFont(&lf);
        EXPECT_EQ(lf.lfCharSet, SYMBOL_CHARSET);
        EXPECT_EQ(lf.lfHeight, -16);
        EXPECT_STREQ(lf.lfFaceName, "Sonorix");
        EXPECT_EQ(lf.lfOutPrecision, OUT_STROKE_PRECIS);
    }
    // The settings are static, so the enumeration is switched on again for fonts made later.
    CDurevaDC::SetMusicFontSettings(TRUE, TRUE, 2);
}
