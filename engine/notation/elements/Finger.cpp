/*
 * Shows the fingering digits of one chord cell as a stack beside one of its chords. The cell
 * stores no digits: each time it is measured or drawn it finds the chord cell at its own time,
 * collects the digits from the note heads and asks a chord for its top or bottom. Its engraving
 * supplies only the side. Measuring and drawing make the same tests, so a fingering that is not
 * drawn has an empty rectangle.
 */
#include "engine/notation/elements/Finger.h"

#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/Ennote.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/runtime/Engine.h"


namespace QV {

IMPLEMENT_DYNAMIC(CFingering, CCell)

CFingering::CFingering(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                       const TIMEVALUE& time, CEngraveFingering* pEngrave)
    : CCell(pScore, pTrack, nMeasure, time) {
    if (pEngrave == nullptr) {
        pEngrave = CEngraveFingering::FindOrCreate(pTrack, nMeasure, time, pUndo, true);
    }
    // Linked before the cell joins its row; the row itself is the constant kRow and does not
    // depend on the engraving.
    LinkEngrave(pEngrave);
    QV_ASSERT(m_pEngrave == pEngrave && pEngrave != nullptr);
    JoinRow();
}

CFingering::~CFingering() {
    UnlinkEngrave(FALSE);
}

CNotationPtr* CFingering::CreateNotationPtr() {
    return new CCellAtTimePtr(this, RUNTIME_CLASS(CFingering), kRow);
}

void CFingering::Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    CCell::Delete(bDetach, bDeleteChildren, bKeepReused, bNotify);
}

void CFingering::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveFingering)));
    m_pEngrave = static_cast<CEngraveFingering*>(pEngrave);
}

CEngrave* CFingering::GetEngrave() const {
    return m_pEngrave;
}

// A nonzero m_nFinger means above; zero, or no engraving, means below.
BOOL CFingering::IsAbove() const {
    return m_pEngrave != nullptr && m_pEngrave->m_nFinger != 0;
}

// Both buffers need kMaxDigits + 1 bytes, since five digits put the terminator at index 5. Notes
// with the digits 1, none and 3 give 1, 3, 0 and the count 2.
int CFingering::CollectDigits(BYTE* pDigits, BYTE* pSubstitutes, const CChordCell* pCell) {
    int n = 0;
    CChordCellNoteIterator it;
    for (CNoteHead* p = it.First(pCell, FALSE); p != nullptr && n < kMaxDigits; p = it.Next()) {
        const CEngraveNote* pNote = p->GetEngraveNote();
        int nDigit = 0;
        int nSubstitute = 0;
        // A digit of 0 is skipped as well, because 0 ends the list and would cut off the digits
        // after it.
        if (pNote == nullptr || !pNote->GetFingerPosition(nDigit, nSubstitute) || nDigit == 0) {
            continue;
        }
        pDigits[n] = static_cast<BYTE>(nDigit);
        pSubstitutes[n] = static_cast<BYTE>(nSubstitute);
        ++n;
    }
    pDigits[n] = 0;
    pSubstitutes[n] = 0;
    return n;
}

// Searches the fingering's own row at its own time; the class passed to the search is what the
// static cast relies on.
CChordCell* CFingering::FindChordCell() const {
    CCell* p = m_pMeasure != nullptr
                   ? m_pMeasure->FindCellAtTime(kRow, GetTime(), RUNTIME_CLASS(CChordCell))
                   : nullptr;
    return static_cast<CChordCell*>(p);
}

CChord* CFingering::GetAnchorChord(CDurevaDC* pDC, int* pnAnchor) const {
    CChordCell* pCell = FindChordCell();
    if (pCell == nullptr) {
        return nullptr;
    }
    CChord* v0 = nullptr;
    CChord* v1 = nullptr;
    CChord* v2 = nullptr;
    pCell->GetChordsByVoice(&v0, &v1, &v2, FALSE);
    const BOOL bAbove = IsAbove();
    // The voice 0 chord comes first. Without it the side decides: above takes v1 and then v2,
    // below takes v2 and then v1, so a single chord is found from either side.
    CChord* pChord = v0;
    if (pChord == nullptr) {
        pChord = bAbove ? v1 : v2;
        if (pChord == nullptr) {
            pChord = bAbove ? v2 : v1;
        }
    }
    if (pChord == nullptr) {
        return nullptr;
    }
    int nTop = 0;
    int nBottom = 0;
    int a = 0;
    int b = 0;
    pChord->GetVerticalExtent(pDC, TRUE, TRUE, FALSE, &nTop, &nBottom, &a, &b);
    *pnAnchor = bAbove ? nTop : nBottom;
    return pChord;
}

int CFingering::GetFontIndex() const {
    return GetSongSlotFont(this, 0);
}

RECT CFingering::GetDrawingRect(CDurevaDC* pDC) const {
    RECT r{0, 0, 0, 0};
    BYTE digits[kMaxDigits + 1] = {};
    BYTE substitutes[kMaxDigits + 1] = {};
    int nAnchor = 0;
    const int nFont = GetFontIndex();
    const CChordCell* pCell = FindChordCell();
    // The tests run from left to right, so the context is known to be there before GetAnchorChord
    // uses it, and nAnchor is read only after that call has set it.
    if (pDC == nullptr || IsHidden() || nFont < 0 || pCell == nullptr ||
        CollectDigits(digits, substitutes, pCell) == 0 || GetAnchorChord(pDC, &nAnchor) == nullptr) {
        return r;
    }
    // The drawing mode is put back after measuring, so asking for the rectangle leaves the
    // context's mode as it was.
    const int nPrevious = pDC->GetDrawingMode();
    pDC->GetFingeringRect(nFont, digits, substitutes, IsAbove(), nAnchor, r);
    pDC->SetMode(nPrevious);
    return r;
}

void CFingering::Draw(CDurevaDC* pDC) {
    BYTE digits[kMaxDigits + 1] = {};
    BYTE substitutes[kMaxDigits + 1] = {};
    int nAnchor = 0;
    const int nFont = GetFontIndex();
    const CChordCell* pCell = FindChordCell();
    // No digits means nothing to draw, even when the chord cell exists.
    if (IsHidden() || nFont < 0 || pCell == nullptr ||
        CollectDigits(digits, substitutes, pCell) == 0 || GetAnchorChord(pDC, &nAnchor) == nullptr) {
        return;
    }
    pDC->DrawFingering(nFont, digits, substitutes, IsAbove(), nAnchor, &m_dwFlags);
}

RECT CFingering::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    return GetDrawingRect(pDC);
}

} // namespace QV
