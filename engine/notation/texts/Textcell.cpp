/*
 * Draws and measures the texts of the notation and binds a text cell to the engrave record that
 * holds its text and font index. A concrete cell hands its record to LinkRecord; from then on text
 * and font are read from the record at each use, and the setters change the record, passing along
 * the song's recording manager. Drawing turns the font index into a global font, selects it and
 * works line by line, while GetTextRect measures the lines once and keeps the result in
 * m_textRect. Locators find a cell again by track, measure and time.
 */
#include "engine/notation/texts/Textcell.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace QV {

// ---- The text interface

void CMIText::GetText(std::string& out, int) const {
    const char* p = GetTextPointer();
    // Assigning a null pointer to a std::string is undefined, so a missing text becomes an empty
    // one.
    out = p != nullptr ? p : "";
}

void CMIText::GetTextOrigin(POINT* pOut, CDurevaDC*) const {
    *pOut = GetNotationObject()->GetAbsolutePosition();
}

int CMIText::GetGdiFont() const {
    return GetSongTextFont(GetNotationObject(), GetFontIndex());
}

int GetSongTextFont(const CNotation* pObject, int nIndex) {
    CStaffArrangement* pArrangement = pObject->GetStaffArrangement();
    CSong* pSong = pObject->GetSong();
    // Callers test for a negative font before they select it; without an arrangement or a song
    // they draw and measure nothing.
    if (pArrangement == nullptr || pSong == nullptr) {
        return -1;
    }
    CSongFontManager* pFonts = pSong->GetFontManager();
    if (pFonts != nullptr && pFonts->GetFontDescription(nIndex) != nullptr) {
        return pFonts->GetGdiFont(pArrangement, nIndex);
    }
    // A song whose table lacks the font (a table without its defaults): the text font of a
    // new song's slot 0.
    const CFontDescription base(nullptr, 0, "Times New Roman", 90, 400, FALSE);
    return CGlobalFontArray::Instance().FindOrAdd(base, base, TRUE);
}

int GetSongSlotFont(const CNotation* pObject, int nSlot) {
    CStaffArrangement* pArrangement = pObject->GetStaffArrangement();
    CSong* pSong = pObject->GetSong();
    if (pArrangement == nullptr || pSong == nullptr) {
        return -1;
    }
    // Index 0 is only a placeholder when the song has no font manager: GetSongTextFont then finds
    // no table either and takes its fallback font.
    const int nIndex = pSong->GetFontManager() != nullptr
                           ? pSong->GetFontManager()->GetSlotIndex(pArrangement, nSlot)
                           : 0;
    return GetSongTextFont(pObject, nIndex);
}

int HyphenLineStep(CDurevaDC* pDC) {
    return pDC->Metrics().headTwoThirdsLog;
}

// Counts back from the end and stops at the first other character: "la--" gives 2, "a-b" gives 0
// and an empty line gives 0.
int CountTrailingHyphens(const std::string& line) {
    int n = 0;
    for (auto it = line.rbegin(); it != line.rend() && *it == '-'; ++it) {
        ++n;
    }
    return n;
}

namespace {

bool IsKaraokeMark(char c) {
    return c == '/' || c == '\\';
}

// Whether the view shows karaoke line and paragraph marks.
bool ShowsKaraokeMarks(const CNotation* pObject) {
    int nAnswer = 0;
    // A view that does not answer the query counts as one that hides the marks.
    return pObject->QueryView(3, &nAnswer) != FALSE && nAnswer != 0;
}

} // namespace

// The device is shared with other drawing, so the font, background mode, colours and pen changed
// here are saved first and put back at the end. Each line is trimmed, measured, placed and written
// in that order, because its position depends on the trimmed width.
void CMIText::DrawText(CDurevaDC* pDC, int* pnLineHeight, int nHighlightLine) {
    CNotation* pObject = GetNotationObject();
    const int nFont = GetGdiFont();
    if (pObject->GetStaffArrangement() == nullptr || nFont < 0) {
        return;
    }
    const int nPrevious = pDC->SelectTextFont(nFont);
    CDC* pDevice = pDC->GetDC();
    const int nOldMode = pDevice->SetBkMode(TRANSPARENT);
    DWORD flags = pObject->GetFlags();
    // Only the local copy of the flags loses the selection, so a selected text prints without its
    // selection colour and stays selected on the screen.
    if ((flags & kNotationSelected) != 0 && pDevice->IsPrinting()) {
        flags &= ~static_cast<DWORD>(kNotationSelected);
    }
    // The flags go in by pointer, so the tests of flags further down use whatever value this call
    // leaves in them.
    const COLORREF flagColor = pDC->GetColorForFlags(&flags);
    bool bColorChanged = false;
    COLORREF oldColor = 0;
    // Without a highlight line the flag colour applies to the whole text; with one, the loop sets
    // it for that line alone.
    if (nHighlightLine < 0 && flags != 0) {
        oldColor = pDevice->SetTextColor(flagColor);
        bColorChanged = true;
    }
    std::string text;
    GetText(text, 1);
    // The height of "X" serves as the step for each line, so an empty line takes up the same space
    // as a full one.
    const int nLineHeight = pDevice->GetTextExtent("X").cy;
    if (pnLineHeight != nullptr) {
        *pnLineHeight = nLineHeight;
    }
    const bool bLyric = pObject->IsKindOf(RUNTIME_CLASS(CLyric));
    // The marks help the editor on the screen; the printed page never shows them.
    const bool bKaraoke = !pDevice->IsPrinting() && ShowsKaraokeMarks(pObject);
    const int nAlignment = GetAlignment();
    const int nMargin = GetMargin();
    std::unique_ptr<CPen> pen;
    CPen* pOldPen = nullptr;
    COLORREF highlightSavedText = 0;
    COLORREF highlightSavedBack = 0;
    bool bBackChanged = false;
    int nLine = 0;
    for (std::string line : CDurevaDC::SplitTextLines(text)) {
        const int y = nLine * nLineHeight;
        // 1. Karaoke marks at either end are shown only on request.
        if (!bKaraoke && !line.empty() && IsKaraokeMark(line.back())) {
            line.pop_back();
        }
        // The emptiness test is needed again: a line holding just "/" was used up by the step
        // above, and front() on an empty string is undefined.
        if (!bKaraoke && !line.empty() && IsKaraokeMark(line.front())) {
            line.erase(0, 1);
        }
        // 2. A lyric's run of hyphens at the end becomes a line; one alone stays a character.
        int nHyphens = bLyric ? CountTrailingHyphens(line) : 0;
        if (nHyphens == 1) {
            nHyphens = 0;
        }
        // The marks are gone by now unless they are shown, so "la--/" has become "la--" and its
        // two hyphens are counted. With the marks shown, the "/" ends the line and no hyphens are
        // found.
        line.resize(line.size() - static_cast<size_t>(nHyphens));
        // 3.
        const SIZE extent = pDevice->GetTextExtent(line);
        const int w = extent.cx;
        const int L = nHyphens * HyphenLineStep(pDC);
        const int total = w + L;
        int x = 0;
        switch (nAlignment) {
        case 0:
            // L - total is -w, so the text is centred without its hyphen line. With w = 100, L =
            // 40 and a margin of 32, x is -66; the hyphen line then runs from 34 to 74, to the
            // right of the text.
            x = (L - total - nMargin) / 2;
            break;
        case 1:
            x = total - nMargin;
            break;
        case 2:
            x = -(total + nMargin);
            break;
        default:
            break;
        }
        // 4. The highlighted line, and the one after it back to normal.
        if (nHighlightLine >= 0 && flags != 0) {
            if (nLine == nHighlightLine) {
                highlightSavedText = pDevice->SetTextColor(flagColor);
                // The background colour is painted only in opaque mode; in transparent mode the
                // selection's colour would not show.
                pDevice->SetBkMode(OPAQUE);
                if ((flags & kNotationSelected) != 0) {
                    highlightSavedBack = pDevice->SetBkColor(RGB(224, 224, 0));
                    bBackChanged = true;
                }
            } else if (nLine == nHighlightLine + 1) {
                pDevice->SetTextColor(highlightSavedText);
                pDevice->SetBkMode(TRANSPARENT);
                if (bBackChanged) {
                    pDevice->SetBkColor(highlightSavedBack);
                    bBackChanged = false;
                }
            }
        }
        // 5.
        pDevice->TextOut(x, y, line);
        // 6. The hyphen line, at half the line's height.
        if (L > 0) {
            // The pen is made at the first hyphen line and kept for the later ones. With no flags
            // set, the line is drawn with the pen already in the device.
            if (flags != 0 && pen == nullptr) {
                pen = std::make_unique<CPen>(PS_SOLID, pDC->Metrics().stemThicknessLog,
                                             flagColor);
                pOldPen = pDevice->SelectObject(pen.get());
            }
            const int h = extent.cy;
            pDevice->MoveTo(x + w, y + h / 2);
            pDevice->LineTo(x + total, y + h / 2);
        }
        ++nLine;
    }
    if (bColorChanged) {
        pDevice->SetTextColor(oldColor);
    }
    // This is still set when the highlighted line was the last, as no following line has put the
    // background back.
    if (bBackChanged) {
        pDevice->SetBkColor(highlightSavedBack);
    }
    pDevice->SetBkMode(nOldMode);
    // The old pen must go back before the function ends, since GDI does not delete a pen that is
    // still selected in a device.
    if (pen != nullptr) {
        pDevice->SelectObject(pOldPen);
    }
    // Undoes SelectTextFont, which returned the previous mode.
    pDC->SetMode(nPrevious);
}

// ---- Text cells

IMPLEMENT_DYNAMIC(CTextCell, CCell)

CTextCell::CTextCell(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time)
    : CCell(pScore, pTrack, nMeasure, time) {}

CTextCell::~CTextCell() {
    // Unlinking is done here, while virtual calls still reach this class's SetEngrave and
    // GetEngrave; in the base destructor they no longer would.
    UnlinkEngrave(FALSE);
}

// Concrete classes call this from their own constructors. In the CTextCell constructor a virtual
// call to GetRow would reach the version below that asserts, not the concrete class's row.
void CTextCell::LinkRecord(CEngraveTextCell* pRecord) {
    QV_ASSERT(pRecord != nullptr);
    LinkEngrave(pRecord);
    QV_ASSERT(m_pEngrave == pRecord);
    JoinRow();
}

CNotationPtr* CTextCell::CreateNotationPtr() {
    // The runtime class is that of the concrete cell, so the locator looks for a lyric or a tempo
    // mark, not for just any text cell.
    return new CCellAtTimePtr(this, GetRuntimeClass(), GetRow());
}

void CTextCell::Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    CCell::Delete(bDetach, bDeleteChildren, bKeepReused, bNotify);
}

void CTextCell::SetEngrave(CEngrave* pEngrave) {
    // The static_cast below checks nothing, so the kind is asserted first. Null is accepted and
    // clears the link.
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveTextCell)));
    m_pEngrave = static_cast<CEngraveTextCell*>(pEngrave);
}

CEngrave* CTextCell::GetEngrave() const {
    return m_pEngrave;
}

int CTextCell::GetRow() const {
    // Each concrete class must supply its row; the value below is reached only where the assertion
    // lets the program go on.
    QV_ASSERT(false);
    return 13;
}

void CTextCell::Draw(CDurevaDC* pDC) {
    int nHighlight = -1;
    // The application is asked for a line to highlight only for a lyric with some flag set. If it
    // does not answer, -1 stays and no line is singled out.
    if (m_dwFlags != 0 && IsKindOf(RUNTIME_CLASS(CLyric))) {
        int nValue = -1;
        if (CallAppService(kAppServiceLyricToolValue, &nValue) != 0) {
            nHighlight = nValue;
        }
    }
    int nLineHeight = 0;
    DrawText(pDC, &nLineHeight, nHighlight);
}

RECT CTextCell::GetDrawingRect(CDurevaDC* pDC) const {
    // Starts out empty because GetTextRect can return without writing, and a hidden cell is to
    // take up no space.
    RECT r{0, 0, 0, 0};
    if ((m_dwFlags & kNotationHiddenMask) == 0) {
        GetTextRect(pDC, &r);
    }
    return r;
}

RECT CTextCell::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    return GetDrawingRect(pDC);
}

BOOL CTextCell::AccumulateSide(CAccumulateSide* pInfo) {
    return CCell::AccumulateSide(pInfo);
}

void CTextCell::GetTextRect(CDurevaDC* pDC, RECT* pOut) const {
    // 1.
    if (m_textRect.left != INT_MIN) {
        *pOut = m_textRect;
        return;
    }
    // 2. 3.
    const int nFont = GetGdiFont();
    // Leaves both *pOut and m_textRect alone, so the text is measured by a later call that has a
    // font and a device context.
    if (GetStaffArrangement() == nullptr || nFont < 0 || pDC == nullptr) {
        return;
    }
    const int nPrevious = pDC->SelectTextFont(nFont);
    CDC* pDevice = pDC->GetDC();
    // 4.
    RECT r{0, 0, 0, 0};
    std::string text;
    GetText(text, 1);
    const int nLineHeight = pDevice->GetTextExtent("X").cy;
    const bool bLyric = IsKindOf(RUNTIME_CLASS(CLyric));
    int nWidest = 0;
    // 5.
    for (std::string line : CDurevaDC::SplitTextLines(text)) {
        const int nHyphens = bLyric ? CountTrailingHyphens(line) : 0;
        line.resize(line.size() - static_cast<size_t>(nHyphens));
        const int w = pDevice->GetTextExtent(line).cx;
        int nWidth = w;
        if (bLyric) {
            nWidest = std::max(nWidest, w);
            nWidth = w + nHyphens * HyphenLineStep(pDC);
        }
        // The rectangle is as wide as the widest line and as high as all lines together: lines of
        // 100 and 60 with a height of 20 give 100 by 40, before the margin.
        r.right = std::max<int>(r.right, nWidth);
        r.bottom += nLineHeight;
    }
    pDC->SetMode(nPrevious);
    // 6.
    r.right += 32;
    // 7.
    int nShift = 0;
    if (bLyric) {
        // A lyric is centred on its widest text without hyphens, so the hyphen line sticks out to
        // the right. With w = 100 and hyphens worth 40, the right edge is 172 including the
        // margin, and the shift of 50 gives -50 to 122.
        nShift = nWidest / 2;
    } else if (GetTime().IsMeasureEndSentinel()) {
        // At the measure's end the whole width is shifted, so the rectangle ends at the origin and
        // does not reach past it.
        nShift = r.right - r.left;
    } else {
        nShift = (r.right - r.left) / 2;
    }
    r.left -= nShift;
    r.right -= nShift;
    // 8.
    if (r.top >= 0) {
        r.top = -1;
    }
    m_textRect = r;
    *pOut = r;
}

const char* CTextCell::GetTextPointer() const {
    return m_pEngrave != nullptr ? m_pEngrave->GetText().c_str() : "";
}

// The kept rectangle is not cleared here: the record is marked for engraving, which builds new
// cells with nothing measured yet.
void CTextCell::SetText(const std::string& text) {
    if (m_pEngrave == nullptr) {
        return;
    }
    CSong* pSong = GetSong();
    m_pEngrave->SetText(pSong != nullptr ? pSong->GetRecordingManager() : nullptr, text);
    m_pEngrave->SetNeedsEngraving();
}

void CTextCell::SetFontIndex(int nIndex) {
    if (m_pEngrave == nullptr) {
        return;
    }
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    // This must come before the assignment, while the record still holds the old index for the
    // undo manager.
    m_pEngrave->PrepareChange(pUndo);
    m_pEngrave->m_nFontIndex = nIndex;
}

int ResolveTextFontIndex(const CNotation* pObject, int nStoredIndex, int nDefaultSlot) {
    // 0 means that no font was chosen. The default slot is looked up at each call and not stored,
    // so such a text follows a change of the song's slot.
    if (nStoredIndex != 0) {
        return nStoredIndex;
    }
    const CStaffArrangement* pArrangement = pObject->GetStaffArrangement();
    CSong* pSong = pObject->GetSong();
    if (pArrangement == nullptr || pSong == nullptr || pSong->GetFontManager() == nullptr) {
        return 0;
    }
    return pSong->GetFontManager()->GetSlotIndex(pArrangement, nDefaultSlot);
}

const CFontDescription* GetTextFontDescription(const CNotation* pObject, int nIndex) {
    CSong* pSong = pObject->GetSong();
    return pSong != nullptr && pSong->GetFontManager() != nullptr
               ? pSong->GetFontManager()->GetFontDescription(nIndex)
               : nullptr;
}

int FindOrAddTextFont(const CNotation* pObject, const CFontDescription* pDescription,
                      CUndoManager* pUndo) {
    CSong* pSong = pObject->GetSong();
    if (pSong == nullptr || pSong->GetFontManager() == nullptr || pDescription == nullptr) {
        return -1;
    }
    return pSong->GetFontManager()->FindOrAddFont(*pDescription, TRUE, pUndo);
}

int CTextCell::GetFontIndex() const {
    // A cell without a record is treated like one with no stored font and gets the default slot's
    // index.
    return ResolveTextFontIndex(this, m_pEngrave != nullptr ? m_pEngrave->m_nFontIndex : 0,
                                GetDefaultFontSlot());
}

const CFontDescription* CTextCell::GetFontDescription() const {
    return GetTextFontDescription(this, GetFontIndex());
}

void CTextCell::SetFontDescription(const CFontDescription* pDescription) {
    CSong* pSong = GetSong();
    // The record is tested before the font is added, so a cell that cannot store the index adds no
    // unused font to the song's table.
    if (pSong == nullptr || pSong->GetFontManager() == nullptr || pDescription == nullptr ||
        m_pEngrave == nullptr) {
        return;
    }
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // The table entry and the index set below go to the same recording manager.
    const int nIndex = pSong->GetFontManager()->FindOrAddFont(*pDescription, TRUE, pUndo);
    SetFontIndex(nIndex);
}

CTextCell* CTextCell::FindTextCell(CScore* pScore, CTrack* pTrack, int nMeasure,
                                   const TIMEVALUE& time, int nRow, const CRuntimeClass* pClass) {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (pScore == nullptr || !pScore->FindStaffAndMeasure(pTrack, nMeasure, &pStaff, &pMeasure) ||
        pMeasure == nullptr) {
        return nullptr;
    }
    CCell* p = pMeasure->FindCellAtTime(nRow, time, pClass);
    // The caller may pass a class that is not a text cell's, so the kind is checked before the
    // cast.
    return p != nullptr && p->IsKindOf(RUNTIME_CLASS(CTextCell)) ? static_cast<CTextCell*>(p)
                                                                 : nullptr;
}

// ---- Locators of cells at a time

CCellAtTimePtr::CCellAtTimePtr(const CNotation* pCell, const CRuntimeClass* pClass, int nRow)
    : CNotationPtr(pCell), m_nRow(nRow), m_pClass(pClass) {
    // The cell must be a CCell, as the cast is unchecked. Its location is copied, so Find does not
    // need the cell itself.
    const auto* p = static_cast<const CCell*>(pCell);
    m_pTrack = p->GetStaffContext();
    m_nMeasure = p->GetMeasureNumber();
    m_time = p->GetTime();
}

CCellAtTimePtr::CCellAtTimePtr(CScore* pScore, CTrack* pTrack, int nMeasure,
                               const TIMEVALUE& time, const CRuntimeClass* pClass, int nRow)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_nMeasure(nMeasure), m_time(time), m_nRow(nRow),
      m_pClass(pClass) {}

BOOL CCellAtTimePtr::IsEqual(const CNotationPtr* pOther) const {
    // Locators for different classes differ even at the same place, such as a lyric and a tempo
    // mark at one time. pOther must not be null.
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CCellAtTimePtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure && p->m_time == m_time;
}

// Searches afresh by track, measure number and time, so a cell that engraving has replaced is
// found as its successor. Null means that the staff, the measure or a matching cell is not there
// now.
CNotation* CCellAtTimePtr::Find() const {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (m_pScore == nullptr ||
        !m_pScore->FindStaffAndMeasure(m_pTrack, m_nMeasure, &pStaff, &pMeasure) ||
        pMeasure == nullptr) {
        return nullptr;
    }
    // Row 0 stands for every row: row 0 itself first, then rows 1 to 16.
    CCell* p = pMeasure->FindCellAtTime(m_nRow, m_time, m_pClass);
    // Only row 0 gets the second search; a locator for row 12 that finds nothing there returns
    // null.
    if (p == nullptr && m_nRow == 0) {
        p = pMeasure->FindCellAtTime(1, m_time, m_pClass);
    }
    return p;
}

// ---- Walks

std::vector<CVerticalSlice*> SlicesOfPage(const CPage* pPage) {
    // Holds plain pointers into the page's tree, gathered system by system and measure by measure,
    // so the list must not be used after the page is rebuilt.
    std::vector<CVerticalSlice*> slices;
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        const CSystem* pSystem = pPage->GetSystem(s);
        for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
            const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(m);
            for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
                slices.push_back(pColumn->GetSlice(i));
            }
        }
    }
    return slices;
}

} // namespace QV
