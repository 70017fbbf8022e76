// Text drawing of the drawing context: lines of text in the song's text fonts with music
// glyphs inline, their measuring, several lines stacked, and a short text rotated along a
// line.
#include "engine/song/fonts/Font.h"
#include "engine/notation/drawing/durevadc.h"

#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/drawing/durevadc.cpp"

namespace QV {

// Accepts a backslash followed by exactly three decimal digits and returns their value from 0 to
// 255; otherwise -1, which DrawTextWithGlyphs takes as plain text. "\107" gives 107, while "\300"
// gives -1 because 300 does not fit a byte.
int CDurevaDC::ParseGlyphEscape(const std::string& text, std::size_t pos) {
    // The test of |pos| against the size must come first: the sizes are unsigned, so the
    // subtraction would wrap for a position past the end.
    if (pos >= text.size() || text[pos] != '\\' || text.size() - pos < 4) {
        return -1;
    }
    int code = 0;
    for (std::size_t i = pos + 1; i <= pos + 3; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        code = code * 10 + (c - '0');
    }
    return code <= 255 ? code : -1;
}

// The result has at least one line: empty text gives one empty line, and a break at the very end
// adds an empty last line.
std::vector<std::string> CDurevaDC::SplitTextLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.back() += c;
            continue;
        }
        // A CR and an LF next to each other, in either order, are one break.
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') &&
            text[i + 1] != c) {
            // Skips the second half of a CR/LF pair. Two equal characters stay two breaks, so
            // "a\n\nb" gives "a", "" and "b".
            ++i;
        }
        lines.emplace_back();
    }
    return lines;
}

// Drawing and measuring share this one pass so that both advance alike: with |measure| set the
// rectangle grows and nothing is drawn. |xDevice| and |yDevice| are the start and the baseline in
// device pixels. |glyphScale| counts in 64ths of full size, and 0 stands for 48.
void CDurevaDC::DrawTextWithGlyphs(const std::string& source, int xDevice, int yDevice,
                                   int fontIndex, int glyphSize, int glyphScale,
                                   const DWORD* flags, RECT* measure) {
    const bool measuring = measure != nullptr;
    if (!measuring && source.empty()) {
        return;
    }
    // An empty line is measured as "|", so that it has a height.
    const std::string text = source.empty() ? std::string("|") : source;
    const int saved = m_pDC->SaveDC();
    if (glyphScale == 0) {
        glyphScale = 48;
    }
    const int gap = std::max(1, glyphSize / 120);
    std::unique_ptr<CDurevaDC> nested;
    CDurevaDC* music = this;
    int x = xDevice;
    const int y = yDevice;
    // Starts empty on the baseline, so the minimum and maximum taken below can only widen it.
    if (measuring) {
        *measure = RECT{x, y, x, y};
    }
    // The font is selected before its metrics are read. They come back in logical units under this
    // mapping, hence the scaling to pixels.
    SelectTextFont(fontIndex);
    TEXTMETRIC tm;
    m_pDC->GetTextMetrics(&tm);
    const int ascentDev = ScaleY(tm.tmAscent);
    const int descentDev = ScaleY(tm.tmDescent);
    bool runBefore = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int code = text[pos] == '\\' ? ParseGlyphEscape(text, pos) : -1;
        if (code < 0) {
            // A run of text up to the next escape (a backslash that is none is text).
            std::size_t end = pos + 1;
            // The scan begins one past |pos|, so a backslash that starts no escape is consumed as
            // text and the outer loop moves on.
            while (end < text.size() && !(text[end] == '\\' && ParseGlyphEscape(text, end) >= 0)) {
                ++end;
            }
            const std::string run = text.substr(pos, end - pos);
            // Selected again for each run, because a glyph before it leaves the music font and the
            // pixel mapping in place.
            SelectTextFont(fontIndex);
            const SIZE extent = m_pDC->GetTextExtent(run);
            const int width = ScaleX(extent.cx);
            if (measuring) {
                measure->right += width;
                measure->top = std::min<LONG>(measure->top, y - ascentDev);
                measure->bottom = std::max<LONG>(measure->bottom, y + descentDev);
            } else {
                // Output goes through the isotropic mapping here, so the pixel position is turned
                // back into logical units, and the ascent lifts it from the baseline to the top of
                // the cell.
                DrawStringDev(UnscaleX(x), UnscaleY(y) - tm.tmAscent, run.c_str(), flags);
            }
            x += width;
            runBefore = true;
            pos = end;
            continue;
        }
        // A second context on the same device context supplies glyphs of another size. It is built
        // at the first glyph that needs it and serves the rest of the line; zoom 100 at scale 48
        // becomes 75.
        if (music == this && (glyphSize != m_nMusicFontSize || glyphScale != 64)) {
            nested = std::make_unique<CDurevaDC>(m_pDC, glyphSize, m_nZoom * glyphScale / 64,
                                                 m_nOriginX, m_nOriginY, FALSE, FALSE);
            music = nested.get();
        }
        const BYTE glyph = static_cast<BYTE>(code);
        // Mode 1 maps one unit to one pixel, so the advance below needs no scaling.
        music->SetMode(1);
        if (runBefore) {
            x += gap;
            if (measuring) {
                measure->right += gap;
            }
        }
        // Scaled by the glyph's own context, so the shift follows the glyph size: -96 at a staff
        // space of 8 pixels moves it 12 pixels up.
        const int baseline = y + music->ScaleY(GetGlyphBaselineOffset(glyph));
        const char ch = static_cast<char>(glyph);
        const SIZE advance = m_pDC->GetTextExtent(std::string_view(&ch, 1));
        if (measuring) {
            // The boxes count from the top of the cell, so the ascent is taken off to relate them
            // to the baseline.
            const RECT& box = music->m_metrics.glyphBoxes[glyph];
            const int asc = music->m_metrics.ascentDev;
            measure->top = std::min<LONG>(measure->top, baseline + music->ScaleY(box.top) - asc);
            measure->bottom =
                std::max<LONG>(measure->bottom, baseline + music->ScaleY(box.bottom) - asc);
            // Must match the step of |x| below. After text a glyph has one gap before and two
            // after it, otherwise one after: with a gap of 1 and an advance of 10 that is 13 or 11
            // pixels.
            measure->right += (runBefore ? 2 * gap : gap) + advance.cx;
        } else {
            music->TextOutWithFlags(x, baseline - music->m_metrics.ascentDev, &ch, 1, flags);
        }
        x += (runBefore ? 2 * gap : gap) + advance.cx;
        runBefore = false;
        pos += 4;
    }
    m_pDC->RestoreDC(saved);
    nested.reset();
}

void CDurevaDC::DrawTextLine(const std::string& text, int xDevice, int yDevice, int fontIndex,
                             int glyphSize, int glyphScale, DWORD flags) {
    DrawTextWithGlyphs(text, xDevice, yDevice, fontIndex, glyphSize, glyphScale, &flags, nullptr);
}

void CDurevaDC::MeasureTextLine(const std::string& text, int xDevice, int yDevice, int fontIndex,
                                int glyphSize, int glyphScale, RECT& out) {
    DrawTextWithGlyphs(text, xDevice, yDevice, fontIndex, glyphSize, glyphScale, nullptr, &out);
}

// |x| and |y| are logical and give the top left of the first line; |offset| adds up line heights
// in device pixels.
void CDurevaDC::DrawMultiLineText(int x, int y, const std::string& text, int fontIndex,
                                  int glyphSize, DWORD flags) {
    if (text.empty()) {
        return;
    }
    const int oldMode = m_pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColor =
        flags != 0 ? m_pDC->SetTextColor(GetColorForFlags(&flags)) : m_pDC->GetTextColor();
    int offset = 0;
    for (const std::string& line : SplitTextLines(text)) {
        RECT r;
        MeasureTextLine(line, 0, 0, fontIndex, glyphSize, 48, r);
        // Measured on baseline 0, the line has a negative top, and subtracting it puts that top at
        // the running offset. A line from -12 to 4 gets its baseline at 12, and the next line
        // starts at 16.
        DrawTextLine(line, ScaleX(x), ScaleY(y) + offset - r.top, fontIndex, glyphSize, 48, flags);
        offset += r.bottom - r.top;
    }
    m_pDC->SetTextColor(oldColor);
    m_pDC->SetBkMode(oldMode);
}

// Takes the widest line and the sum of the heights, with the first line's top relative to its
// baseline. Empty text still gives the height of one line.
void CDurevaDC::GetMultiLineTextRect(RECT& out, int x, int y, const std::string& text,
                                     int fontIndex, int glyphSize) {
    int width = 0;
    int height = 0;
    int top = 0;
    bool first = true;
    for (const std::string& line : SplitTextLines(text)) {
        RECT r;
        MeasureTextLine(line, 0, 0, fontIndex, glyphSize, 48, r);
        width = std::max<int>(width, r.right - r.left);
        if (first) {
            top = r.top;
            first = false;
        }
        height += r.bottom - r.top;
    }
    out = RECT{0, top, width, top + height};
    UnscaleRect(out);
    // Keeps the top at least one unit above |y| by moving the whole rectangle, so its height stays
    // the same.
    if (out.top > -1) {
        const int h = out.bottom - out.top;
        out.top = -1;
        out.bottom = out.top + h;
    }
    OffsetRect(&out, x, y);
}

// Centres the text between the two points and turns it to the line's angle.
void CDurevaDC::DrawTextAlongLine(int x1, int y1, int x2, int y2, const std::string& text,
                                  const CFontDescription& font, const DWORD* flags,
                                  BOOL transparent) {
    LOGFONT lf;
    font.FillLogFont(lf, m_pDC, font.m_nSize, m_pDC->IsPrinting() ? 64 : m_nZoom * 8 / 10);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // |dy| is negated because y grows downwards while the font's angle counts anticlockwise in
    // tenths of a degree. A line rising to the right at 45 degrees gives about 450.
    const double a = std::atan2(-dy * m_pDC->GetDeviceCaps(ASPECTY), dx * m_pDC->GetDeviceCaps(ASPECTX));
    lf.lfEscapement = static_cast<LONG>(a * 1800 / 3.1416);
    CFont gdiFont;
    gdiFont.CreateFontIndirect(&lf);
    CFont* oldFont = m_pDC->SelectObject(&gdiFont);
    const COLORREF oldColor = m_pDC->SetTextColor(GetColorForFlagBits(flags != nullptr ? *flags : 0));
    const int oldMode = transparent ? m_pDC->SetBkMode(TRANSPARENT) : m_pDC->GetBkMode();
    const SIZE size = m_pDC->GetTextExtent(text);
    // Half of the length left over goes before the text, and a step of the text height at right
    // angles lifts it off the line. On a level line of 100 with text 40 by 10, it starts about 30
    // in and 10 above.
    const double along = (std::sqrt(dx * dx + dy * dy) - size.cx) / 2;
    const int x = static_cast<int>(x1 + std::cos(a) * along + std::cos(a + 1.5708) * size.cy);
    const int y = static_cast<int>(y1 - std::sin(a) * along - std::sin(a + 1.5708) * size.cy);
    m_pDC->TextOut(x, y, text);
    m_pDC->SetTextColor(oldColor);
    m_pDC->SetBkMode(oldMode);
    if (oldFont != nullptr) {
        // |gdiFont| is destroyed on return, so it must not stay selected in the device context.
        m_pDC->SelectObject(oldFont);
    }
}

} // namespace QV

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
