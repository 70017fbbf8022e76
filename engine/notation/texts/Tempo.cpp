/*
 * Places the conductor's tempo record as a text cell on a staff of the measure's system, and draws
 * and measures texts that mix letters with music glyphs. Draw and GetTextRect first look for a
 * glyph escape and, without one, hand over to CTextCell. Otherwise both take their lines from
 * MeasureLines, so the drawing and the rectangle share the same widths and heights. The measured
 * rectangle is kept in m_textRect, the same field CTextCell uses.
 */
#include "engine/notation/texts/Tempo.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <vector>

namespace QV {

IMPLEMENT_DYNAMIC(CTempo, CTextCell)

CTrack* CTempo::FindStaffTrack(CScore* pScore, int nMeasure) {
    // A measure without a system, or a system without such a staff, gives a null track, which the
    // constructor passes on as it is.
    CSystem* pSystem = pScore->FindSystemForMeasure(nMeasure);
    CStaff* pStaff = pSystem != nullptr ? pSystem->GetTopStaff(TRUE) : nullptr;
    return pStaff != nullptr ? pStaff->GetTrack() : nullptr;
}

// FindStaffTrack is static, so it can run here before the base part of the object exists.
CTempo::CTempo(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int nMeasure,
               const TIMEVALUE& time, CEngraveTempo* pRecord)
    : CTextCell(pScore, FindStaffTrack(pScore, nMeasure), nMeasure, time) {
    if (pRecord == nullptr) {
        pRecord = pConductor->GetOrCreateEngraveTempo(nMeasure, time, pUndo, true);
    }
    LinkRecord(pRecord);
}

bool CTempo::HasGlyphEscape(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (CDurevaDC::ParseGlyphEscape(text, i) >= 0) {
            return true;
        }
    }
    return false;
}

namespace {

// One line of a tempo text measured with its glyphs: its width and height in logical units.
struct MeasuredLine {
    std::string text;
    int nWidth = 0;
    int nHeight = 0;
};

std::vector<MeasuredLine> MeasureLines(CDurevaDC* pDC, const std::string& text, int nFont) {
    std::vector<MeasuredLine> lines;
    for (const std::string& line : CDurevaDC::SplitTextLines(text)) {
        RECT r{0, 0, 0, 0};
        pDC->MeasureTextLine(line, 0, 0, nFont, pDC->GetMusicFontSize(), 48, r);
        // The measured rectangle is unscaled to logical units, so that the margin can be added to
        // it directly.
        lines.push_back({line, pDC->UnscaleX(r.right - r.left), pDC->UnscaleY(r.bottom - r.top)});
    }
    return lines;
}

} // namespace

void CTempo::Draw(CDurevaDC* pDC) {
    std::string text;
    GetText(text, 1);
    if (!HasGlyphEscape(text)) {
        CTextCell::Draw(pDC);
        return;
    }
    const int nFont = GetGdiFont();
    if (GetStaffArrangement() == nullptr || nFont < 0) {
        return;
    }
    DWORD flags = GetFlags();
    if ((flags & kNotationSelected) != 0 && pDC->GetDC()->IsPrinting()) {
        flags &= ~static_cast<DWORD>(kNotationSelected);
    }
    // Each line centred on the slice as the text cell centres it, its top at the line's y.
    int y = 0;
    for (const MeasuredLine& line : MeasureLines(pDC, text, nFont)) {
        pDC->DrawMultiLineText(-(line.nWidth + GetMargin()) / 2, y, line.text, nFont,
                               pDC->GetMusicFontSize(), flags);
        y += line.nHeight;
    }
}

void CTempo::GetTextRect(CDurevaDC* pDC, RECT* pOut) const {
    std::string text;
    GetText(text, 1);
    // A rectangle already measured also goes to the base, which returns the kept one.
    if (!HasGlyphEscape(text) || m_textRect.left != INT_MIN) {
        CTextCell::GetTextRect(pDC, pOut);
        return;
    }
    const int nFont = GetGdiFont();
    // Nothing is written or kept here, so a later call with a device context can still measure.
    if (GetStaffArrangement() == nullptr || nFont < 0 || pDC == nullptr) {
        return;
    }
    // The widest line and the margin, centred; the lines' heights stacked from the top.
    RECT r{0, 0, 0, 0};
    for (const MeasuredLine& line : MeasureLines(pDC, text, nFont)) {
        r.right = std::max<LONG>(r.right, line.nWidth);
        r.bottom += line.nHeight;
    }
    r.right += GetMargin();
    const int nShift = GetTime().IsMeasureEndSentinel() ? r.right : r.right / 2;
    r.left -= nShift;
    r.right -= nShift;
    r.top = -1;
    m_textRect = r;
    *pOut = r;
}

} // namespace QV
