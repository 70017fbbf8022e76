/*
 * Shows a rehearsal mark as text in a frame, standing in a cell at a given measure and time. The
 * text and the font index live in the engraving record, and the setters pass the undo manager
 * along when they change it. Without a record the setters do nothing and the font falls back to
 * the arrangement's default. GetBoxRect measures the text in the font that Draw uses, so the
 * frame, the drawn text and the rectangle answered by GetLocalRect agree.
 */
#include "engine/notation/elements/Rehearsl.h"

#include "engine/engrave/ENDYNMRK.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/music/Location.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

namespace QV {

IMPLEMENT_DYNAMIC(CRehearsalMark, CCell)

CRehearsalMark::CRehearsalMark(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                               const TIMEVALUE& time, CEngraveRehearsalMark* pEngrave)
    : CCell(pScore, pTrack, nMeasure, time) {
    // A null record means the one for this track, measure and time is looked up or made; Create
    // comes this way.
    if (pEngrave == nullptr) {
        pEngrave = CEngraveRehearsalMark::FindOrCreate(pTrack, nMeasure, time, pUndo, true);
    }
    LinkEngrave(pEngrave);
    QV_ASSERT(m_pEngrave == pEngrave && pEngrave != nullptr);
    JoinRow();
}

// Unlinking is done here because, once this body has ended, virtual calls no longer reach this
// class's own methods.
CRehearsalMark::~CRehearsalMark() {
    UnlinkEngrave(FALSE);
}

CRehearsalMark* CRehearsalMark::Create(CScore* pScore, CTrack* pTrack,
                                       const CLocation& location) {
    CSong* pSong = pScore->GetSong();
    auto* p = new CRehearsalMark(pSong != nullptr ? pSong->GetRecordingManager() : nullptr,
                                 pScore, pTrack, location.m_nMeasure, location.m_offset, nullptr);
    pScore->SelectIfAllowed(p);
    return p;
}

// Compares the whole text, case included; when several marks bear the same text, the first in the
// walk's order is answered.
CRehearsalMark* CRehearsalMark::FindByText(CNotation* pRoot, const std::string& text) {
    std::vector<CRehearsalMark*> marks;
    ListAll(pRoot, marks);
    for (CRehearsalMark* p : marks) {
        if (text == p->GetTextPointer()) {
            return p;
        }
    }
    return nullptr;
}

void CRehearsalMark::ListAll(CNotation* pRoot, std::vector<CRehearsalMark*>& list) {
    list.clear();
    CDescendentIterator it;
    for (CNotation* p =
             pRoot->FindFirstDescendent(&it, RUNTIME_CLASS(CRehearsalMark), TRUE, TRUE, TRUE);
         p != nullptr; p = pRoot->FindNextDescendent(&it)) {
        list.push_back(static_cast<CRehearsalMark*>(p));
    }
}

CNotationPtr* CRehearsalMark::CreateNotationPtr() {
    return new CCellAtTimePtr(this, RUNTIME_CLASS(CRehearsalMark), kRow);
}

POINT CRehearsalMark::GetOffset() const {
    POINT p = CCell::GetOffset();
    p.x += m_nOffsetX;
    p.y += m_nOffsetY;
    return p;
}

void CRehearsalMark::Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    CCell::Delete(bDetach, bDeleteChildren, bKeepReused, bNotify);
}

// Null is allowed and leaves the mark without a record, a state the getters and setters here test
// for.
void CRehearsalMark::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveRehearsalMark)));
    m_pEngrave = static_cast<CEngraveRehearsalMark*>(pEngrave);
}

CEngrave* CRehearsalMark::GetEngrave() const {
    return m_pEngrave;
}

// The pointer leads into the record's own string, so it must not be kept across a SetText.
const char* CRehearsalMark::GetTextPointer() const {
    return m_pEngrave != nullptr ? m_pEngrave->m_text.c_str() : "";
}

void CRehearsalMark::SetText(const std::string& text) {
    if (m_pEngrave != nullptr) {
        // Has to come before the assignment, while the record still holds the old text.
        m_pEngrave->PrepareChange(GetUndoManager());
        m_pEngrave->m_text = text;
    }
}

void CRehearsalMark::SetFontIndex(int nIndex) {
    if (m_pEngrave != nullptr) {
        m_pEngrave->SetFontIndex(GetUndoManager(), nIndex);
    }
}

// Index 0 in the record means that no font was chosen for this mark; the arrangement's font slot
// then decides, and 0 comes back if that cannot be asked either.
int CRehearsalMark::GetFontIndex() const {
    if (m_pEngrave != nullptr && m_pEngrave->m_nFontIndex != 0) {
        return m_pEngrave->m_nFontIndex;
    }
    CSong* pSong = GetSong();
    const CStaffArrangement* pArrangement = GetStaffArrangement();
    return pSong != nullptr && pArrangement != nullptr && pSong->GetFontManager() != nullptr
               ? pSong->GetFontManager()->GetSlotIndex(pArrangement, GetDefaultFontSlot())
               : 0;
}

const CFontDescription* CRehearsalMark::GetFontDescription() const {
    CSong* pSong = GetSong();
    return pSong != nullptr && pSong->GetFontManager() != nullptr
               ? pSong->GetFontManager()->GetFontDescription(GetFontIndex())
               : nullptr;
}

void CRehearsalMark::SetFontDescription(const CFontDescription* pDescription) {
    CSong* pSong = GetSong();
    if (pSong == nullptr || pSong->GetFontManager() == nullptr || pDescription == nullptr) {
        return;
    }
    SetFontIndex(pSong->GetFontManager()->FindOrAddFont(*pDescription, TRUE,
                                                        pSong->GetRecordingManager()));
}

RECT CRehearsalMark::GetBoxRect(CDurevaDC* pDC) const {
    const int nFont = GetGdiFont();
    if (pDC == nullptr || GetStaffArrangement() == nullptr || nFont < 0) {
        return RECT{0, 0, 0, 0};
    }
    const int nPrevious = pDC->SelectTextFont(nFont);
    const std::string text = GetTextPointer();
    // An empty text is measured as "X", so its frame keeps a visible size.
    const SIZE size = pDC->GetDC()->GetTextExtent(text.empty() ? std::string("X") : text);
    pDC->SetMode(nPrevious);
    // The text stands at the cell's origin (the offsets move the whole cell).
    return RECT{-36, -24, size.cx + 36, size.cy + 24};
}

RECT CRehearsalMark::GetDrawingRect(CDurevaDC* pDC) const {
    return IsHidden() ? RECT{0, 0, 0, 0} : GetBoxRect(pDC);
}

void CRehearsalMark::Draw(CDurevaDC* pDC) {
    const int nFont = GetGdiFont();
    if (IsHidden() || GetStaffArrangement() == nullptr || nFont < 0) {
        return;
    }
    // Taken before the font is selected, since GetBoxRect selects the font and sets the mode back
    // itself.
    const RECT box = GetBoxRect(pDC);
    const int nPrevious = pDC->SelectTextFont(nFont);
    CDC* pDevice = pDC->GetDC();
    const COLORREF colour = pDC->GetColorForFlags(&m_dwFlags);
    int nAnswer = 0;
    CBrush fill;
    CBrush* pOldBrush = nullptr;
    HGDIOBJ hOldBrush = nullptr;
    // Rectangle fills with whatever brush is selected. If the view answers, that is green for 1
    // and red for any other value; if not, the hollow brush lets the background show through.
    if (QueryView(0, &nAnswer) != FALSE) {
        fill.CreateSolidBrush(nAnswer == 1 ? RGB(192, 255, 192) : RGB(255, 192, 192));
        pOldBrush = pDevice->SelectObject(&fill);
    } else {
        hOldBrush = pDevice->SelectObject(GetStockObject(HOLLOW_BRUSH));
    }
    CPen pen(PS_SOLID, 18, colour);
    CPen* pOldPen = pDevice->SelectObject(&pen);
    pDevice->Rectangle(&box);
    // The pen and the brush are put back before the local objects are destroyed at the end of the
    // method.
    pDevice->SelectObject(pOldPen);
    if (pOldBrush != nullptr) {
        pDevice->SelectObject(pOldBrush);
    } else {
        pDevice->SelectObject(hOldBrush);
    }
    const COLORREF oldText = pDevice->SetTextColor(colour);
    // Keeps the text's background from painting over the fill.
    const int nOldMode = pDevice->SetBkMode(TRANSPARENT);
    pDevice->TextOut(0, 0, GetTextPointer());
    pDevice->SetBkMode(nOldMode);
    pDevice->SetTextColor(oldText);
    pDC->SetMode(nPrevious);
}

RECT CRehearsalMark::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    return GetDrawingRect(pDC);
}

} // namespace QV
