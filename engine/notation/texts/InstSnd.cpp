/*
 * Shows a change of a track's sound as a text cell: a bank and program, a key switch or a channel,
 * with an optional text of its own. The values live in the linked record; getters answer zero or
 * empty without one, and setters then do nothing. Layout both measures and paints, so the
 * rectangle that GetTextRect keeps and the picture from Draw follow the same steps. New changes
 * are made through CreateInstrumentSoundChange, and copying to a neighbour slice first asks
 * FindInstrumentSoundChange whether the place is free.
 */
#include "engine/notation/texts/InstSnd.h"

#include "engine/engrave/EnSnd.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CInstrumentSoundChange, CTextCell)

CInstrumentSoundChange::CInstrumentSoundChange(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack,
                                               int nMeasure, const TIMEVALUE& time,
                                               CEngraveInstrumentSoundChange* pRecord)
    : CTextCell(pScore, pTrack, nMeasure, time) {
    // A caller that already holds the record passes it in; with null the track finds or makes one
    // at this time, so there is a record to link below.
    if (pRecord == nullptr) {
        pRecord = pTrack->GetOrCreateEngraveInstrumentSoundChange(nMeasure, time, pUndo, true);
    }
    LinkRecord(pRecord);
}

void CInstrumentSoundChange::SetEngrave(CEngrave* pEngrave) {
    // GetRecord casts without a check and relies on this class being the only one linked.
    QV_ASSERT(pEngrave == nullptr ||
              pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveInstrumentSoundChange)));
    CTextCell::SetEngrave(pEngrave);
}

CEngraveInstrumentSoundChange* CInstrumentSoundChange::GetRecord() const {
    return static_cast<CEngraveInstrumentSoundChange*>(m_pEngrave);
}

BOOL CInstrumentSoundChange::GetOptionA() const {
    int nHidden = 0;
    // When the service answers 0, nHidden says nothing and the result is TRUE. FALSE therefore
    // needs a service that answers and reports 0.
    if (CallAppService(kAppServiceSoundChangesHidden, &nHidden) == 0) {
        return TRUE;
    }
    return nHidden != 0;
}

void CInstrumentSoundChange::SetFontIndex(int nIndex) {
    if (CEngraveInstrumentSoundChange* p = GetRecord()) {
        p->SetFontIndex(GetUndoManager(), nIndex);
    }
}

int CInstrumentSoundChange::GetMode() const {
    return GetRecord() != nullptr ? GetRecord()->GetKind() : 0;
}

void CInstrumentSoundChange::SetMode(int nMode) {
    if (CEngraveInstrumentSoundChange* p = GetRecord()) {
        p->SetKind(GetUndoManager(), nMode);
    }
}

void CInstrumentSoundChange::GetBankProgram(int& nBank, int& nProgram) const {
    // Both outputs are set first, so they are defined even when there is no record.
    nBank = nProgram = 0;
    if (const CEngraveInstrumentSoundChange* p = GetRecord()) {
        p->GetProgram(nBank, nProgram);
    }
}

void CInstrumentSoundChange::SetBankProgram(int nBank, int nProgram) {
    if (CEngraveInstrumentSoundChange* p = GetRecord()) {
        // Values outside the range wrap instead of being clamped: program 300 is stored as 44, its
        // low 8 bits.
        p->SetProgram(GetUndoManager(), nBank & 0xFFFF, nProgram & 0xFF);
    }
}

int CInstrumentSoundChange::GetKeySwitch() const {
    return GetRecord() != nullptr ? GetRecord()->GetKeySwitch() : 0;
}

void CInstrumentSoundChange::SetKeySwitch(int nPitch) {
    if (CEngraveInstrumentSoundChange* p = GetRecord()) {
        p->SetKeySwitch(GetUndoManager(), nPitch & 0xFF);
    }
}

int CInstrumentSoundChange::GetChannel() const {
    return GetRecord() != nullptr ? GetRecord()->GetChannel() : 0;
}

// The channel counts from 0 here; FormatLabel adds one for display.
void CInstrumentSoundChange::SetChannel(int nChannel) {
    if (CEngraveInstrumentSoundChange* p = GetRecord()) {
        p->SetChannel(GetUndoManager(), nChannel & 0xFFFF);
    }
}

void CInstrumentSoundChange::GetChangeText(std::string& text) const {
    text = GetRecord() != nullptr ? GetRecord()->GetText() : std::string();
}

void CInstrumentSoundChange::SetChangeText(const std::string& text) {
    if (CEngraveInstrumentSoundChange* p = GetRecord()) {
        p->SetText(GetUndoManager(), text);
    }
}

// Channel 0 reads "ch 1"; a key switch reads "ks " and the name of its pitch. Layout asks for a
// label only when the mode is not bank and program, which shows a symbol instead.
void CInstrumentSoundChange::FormatLabel(std::string& out) const {
    if (GetMode() == kKeySwitch) {
        std::string pitch;
        FormatPitch(GetKeySwitch(), pitch);
        out = "ks " + pitch;
        return;
    }
    out = "ch " + std::to_string(GetChannel() + 1);
}

// Stacks the label or symbol on top and the change's own text below it, and returns the rectangle
// around both. With bDraw false nothing is painted. The rectangle is built from x 0 and moved left
// by h at the very end, while the painting calls apply -h at once.
RECT CInstrumentSoundChange::Layout(CDurevaDC* pDC, bool bDraw) {
    RECT r{0, 0, 0, 0};
    CSong* pSong = GetSong();
    // Hiding object types drops only the label or symbol; a change with its own text still shows
    // that text, starting at y 0.
    const bool bHidden = pSong != nullptr && pSong->AreObjectTypesHidden() != FALSE;
    std::string text;
    GetChangeText(text);
    const int nFont = GetGdiFont();
    // 1.
    if (pDC == nullptr || GetStaffArrangement() == nullptr || nFont < 0 ||
        (bHidden && text.empty())) {
        return r;
    }
    // Half a note head's width, the distance by which everything is shifted to the left.
    const int h = pDC->Metrics().headWidthLog / 2;
    int yText = 0;
    // 2.
    if (!bHidden) {
        if (GetMode() != kBankProgram) {
            std::string label;
            FormatLabel(label);
            // The font has to be selected before the extent is taken, or the size would be that of
            // another font. What the call returns is handed to SetMode afterwards to put the
            // former state back.
            const int nPrevious = pDC->SelectTextFont(nFont);
            const SIZE size = pDC->GetDC()->GetTextExtent(label);
            if (bDraw) {
                const int nMode = pDC->GetDC()->SetBkMode(TRANSPARENT);
                const COLORREF old = pDC->GetDC()->SetTextColor(pDC->GetColorForFlags(&m_dwFlags));
                pDC->GetDC()->TextOut(-h, 0, label);
                pDC->GetDC()->SetTextColor(old);
                pDC->GetDC()->SetBkMode(nMode);
            }
            pDC->SetMode(nPrevious);
            r = RECT{0, 0, size.cx, size.cy};
            // The text line starts right below the label, before the padding: a label 200 high,
            // padded by 16, spans -16 to 216, yet the text begins at 200.
            yText = size.cy;
        } else {
            if (bDraw) {
                pDC->DrawInstrumentChangeSymbol(POINT{16 - h, 0}, &m_dwFlags);
            }
            // Measured at 16 but drawn at 16 - h; the shift at the end brings the two together.
            pDC->GetInstrumentChangeSymbolRect(POINT{16, 0}, r);
        }
        InflateRect(&r, 16, 16);
        if (GetMode() == kBankProgram) {
            // Below a symbol the text starts under the padding instead: a symbol ending at 200
            // puts it at 216.
            yText = r.bottom;
        }
    }
    // 3.
    if (!text.empty()) {
        const int nPrevious = pDC->SelectTextFont(nFont);
        const SIZE size = pDC->GetDC()->GetTextExtent(text);
        if (bDraw) {
            const int nMode = pDC->GetDC()->SetBkMode(TRANSPARENT);
            const COLORREF old = pDC->GetDC()->SetTextColor(pDC->GetColorForFlags(&m_dwFlags));
            pDC->GetDC()->TextOut(-h, yText, text);
            pDC->GetDC()->SetTextColor(old);
            pDC->GetDC()->SetBkMode(nMode);
        }
        pDC->SetMode(nPrevious);
        // The wider of the two lines sets the right edge, and the height of the text is added to
        // the padded bottom: 216 and a text of 180 give 396.
        r.right = std::max<int>(r.right, size.cx);
        r.bottom += size.cy;
    }
    // 4.
    OffsetRect(&r, -h, 0);
    return r;
}

void CInstrumentSoundChange::GetTextRect(CDurevaDC* pDC, RECT* pOut) const {
    // INT_MIN as the left edge marks a rectangle not yet measured; any other value is answered
    // without a device context.
    if (m_textRect.left != INT_MIN) {
        *pOut = m_textRect;
        return;
    }
    if (pDC == nullptr || GetStaffArrangement() == nullptr) {
        // Here *pOut keeps what the caller put in it, and nothing is stored, so a later call can
        // still measure.
        return;
    }
    // Layout is not const because it also paints; with bDraw false it only measures.
    m_textRect = const_cast<CInstrumentSoundChange*>(this)->Layout(pDC, false);
    *pOut = m_textRect;
}

void CInstrumentSoundChange::Draw(CDurevaDC* pDC) {
    if (!IsHidden()) {
        Layout(pDC, true);
    }
}

// Returns false, with selection and score untouched, when there is no neighbour slice or it
// already has a sound change for this track.
bool CInstrumentSoundChange::CopyToNeighbourSlice(bool bForward) {
    CVerticalMeasure* pColumn = GetVerticalMeasure();
    CScore* pScore = GetScore();
    CTrack* pTrack = GetStaffContext();
    if (pColumn == nullptr || pScore == nullptr || pTrack == nullptr) {
        return false;
    }
    CVerticalSlice* pNext = bForward ? pColumn->GetAdjacentSlice(m_pSlice, TRUE, TRUE)
                                     : pColumn->GetPreviousAdjacentSlice(m_pSlice, TRUE, TRUE);
    if (pNext == nullptr) {
        return false;
    }
    // The measure number comes from the slice found, not from this cell, as the neighbour may lie
    // in another measure.
    const CLocation at = pNext->GetLocation();
    if (FindInstrumentSoundChange(pScore, pTrack, at.m_nMeasure, at.m_offset) != nullptr) {
        return false;
    }
    // Cleared before the copy is made, because making it also selects it where the score allows.
    pScore->ClearSelection(FALSE);
    CInstrumentSoundChange* pCopy = CreateInstrumentSoundChange(pScore, pTrack, at);
    std::string text;
    GetChangeText(text);
    pCopy->SetChangeText(text);
    pCopy->SetFontIndex(GetRecord() != nullptr ? GetRecord()->m_nFontIndex : 0);
    pCopy->SetMode(GetMode());
    // Only the value that belongs to the mode is copied; the record's other values are not carried
    // over. The default case takes the channel for every remaining mode.
    switch (GetMode()) {
    case kBankProgram: {
        int nBank = 0;
        int nProgram = 0;
        GetBankProgram(nBank, nProgram);
        pCopy->SetBankProgram(nBank, nProgram);
        break;
    }
    case kKeySwitch:
        pCopy->SetKeySwitch(GetKeySwitch());
        break;
    default:
        pCopy->SetChannel(GetChannel());
        break;
    }
    return true;
}

// The score must not be null, while a score without a song is accepted and gives a null undo
// manager. The null record makes the constructor find or make one.
CInstrumentSoundChange* CreateInstrumentSoundChange(CScore* pScore, CTrack* pTrack,
                                                    const CLocation& location) {
    CSong* pSong = pScore->GetSong();
    auto* p = new CInstrumentSoundChange(pSong != nullptr ? pSong->GetRecordingManager() : nullptr,
                                         pScore, pTrack, location.m_nMeasure, location.m_offset,
                                         nullptr);
    pScore->SelectIfAllowed(p);
    return p;
}

CInstrumentSoundChange* FindInstrumentSoundChange(CScore* pScore, CTrack* pTrack, int nMeasure,
                                                  const TIMEVALUE& time) {
    // The runtime class handed to the search is what the cast relies on; when nothing is found,
    // null comes back as it is.
    return static_cast<CInstrumentSoundChange*>(
        CTextCell::FindTextCell(pScore, pTrack, nMeasure, time, CInstrumentSoundChange::kRow,
                                RUNTIME_CLASS(CInstrumentSoundChange)));
}

} // namespace QV
