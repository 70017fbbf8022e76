/*
 * Shows one system's part of an octave line and answers for its geometry. Heights are measured
 * from the row position that GetOffset gives: the hook starts at 0 and the dotted line runs at
 * GetLineHeight. GetEndpoints supplies the horizontal extent, while BeginsLine and EndsLine decide
 * whether this part carries the label, the hook and the matching handle. The kind is kept in the
 * engraving record, which CreateNextPart hands on to the following part, so a change of kind
 * reaches the whole line.
 */
#include "engine/notation/elements/Octave.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <cstring>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/elements/Octave.cpp"

namespace QV {

namespace {

// The song font slot of octave labels.
constexpr int kOctaveFontSlot = 16;

// The global font of the labels, or -1 without a staff arrangement.
int LabelFont(const CNotation* pObject) {
    CSong* pSong = pObject->GetSong();
    if (pSong == nullptr || pSong->GetFontManager() == nullptr ||
        pSong->GetStaffArrangement() == nullptr) {
        return -1;
    }
    return pSong->GetFontManager()->GetGdiFontForSlot(pSong->GetStaffArrangement(),
                                                      kOctaveFontSlot);
}

// Measures with the font currently selected in the device context, so the label font has to be
// selected before this is called, as Draw does.
SIZE TextSize(CDurevaDC* pDC, const char* psz) {
    SIZE size{0, 0};
    pDC->GetDC()->GetTextExtentPoint32(psz, static_cast<int>(std::strlen(psz)), &size);
    return size;
}

} // namespace

IMPLEMENT_DYNAMIC(COctave, CSpanningObject)

COctave::COctave(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveOctave* pEngrave)
    : CSpanningObject(pOwner, pPrevious, pEngrave) {
    QV_ASSERT(GetOwnerSystem() == pOwner);
    Attach();
}

CEngraveOctave* COctave::GetOctaveEngrave() const {
    QV_ASSERT(m_pEngrave != nullptr && m_pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveOctave)));
    return static_cast<CEngraveOctave*>(m_pEngrave);
}

CNotationPtr* COctave::CreateNotationPtr() {
    return new CSpanningObjectPtr(this, RUNTIME_CLASS(COctave), TRUE, TRUE);
}

// The new part takes this one as its predecessor and shares its record; just the split fractions
// are worked out for the new system.
CSpanningObject* COctave::CreateNextPart(CDurevaDC* pDC, CSystem* pNext) {
    auto* pPart = new COctave(pNext, this, GetOctaveEngrave());
    pPart->SetSplitFractions(pNext, pDC);
    return pPart;
}

int COctave::GetKind() const {
    return GetOctaveEngrave()->GetKind();
}

void COctave::SetKind(CUndoManager* pUndo, int nKind) {
    GetOctaveEngrave()->SetKind(pUndo, nKind);
}

// Any kind other than 1 and 2 gets the plain 8va. The short forms of kind 1 and the default are
// both "8", so there the side of the staff tells them apart.
const char* COctave::GetLabel(int nKind, BOOL bLong) {
    switch (nKind) {
    case 1:
        return bLong ? "8va bassa" : "8";
    case 2:
        return bLong ? "15ma" : "15";
    default:
        return bLong ? "8va" : "8";
    }
}

int COctave::GetLineHeight(int nKind) {
    return nKind == 1 ? 64 : -64;
}

// The record is tested first because GetKind needs one. An unlinked mark therefore answers row 9.
int COctave::GetCellRow() const {
    return m_pEngrave != nullptr && GetKind() == 1 ? 11 : 9;
}

POINT COctave::GetOffset() const {
    // A mark taken out of the song stands nowhere until the layout drops it.
    if (m_pEngrave == nullptr) {
        return POINT{0, 0};
    }
    const CStaff* pStaff = GetStartStaff();
    QV_ASSERT(pStaff != nullptr);
    // The x is 0, so the x values from GetEndpoints serve as local coordinates unchanged.
    return POINT{0, pStaff->GetY() + pStaff->GetRowOffset(GetCellRow())};
}

RECT COctave::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (m_pEngrave == nullptr || m_pOwner == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    const int h = GetLineHeight();
    // A band of 32 units either side of the line: 32 to 96 for kind 1, -96 to -32 for the others.
    return RECT{x1, h - 32, x2, h + 32};
}

void COctave::OnUnlink() {
    // The notes under the line are written differently without it.
    if (m_pEngrave != nullptr) {
        // Marked before the base class unlinks, while the record is known to be there.
        m_pEngrave->MarkMeasuresForEngraving();
    }
    CSpanningObject::OnUnlink();
}

const char* COctave::ChooseLabel(CDurevaDC* pDC, int nWidth) const {
    if (!BeginsLine()) {
        return nullptr;
    }
    const char* psz = GetLabel(TRUE);
    // The part with the hook holds back 128 units: at a width of 500 the long label must fit into
    // 372. The short form is returned without being measured, however narrow the part is.
    if (TextSize(pDC, psz).cx > nWidth - (EndsLine() ? 128 : 0)) {
        psz = GetLabel(FALSE);
    }
    return psz;
}

void COctave::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr || m_pOwner == nullptr) {
        return;
    }
    const int nFont = LabelFont(this);
    if (nFont < 0) {
        return;
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    const int h = GetLineHeight();
    CDC* pDevice = pDC->GetDC();
    const COLORREF colour = pDC->GetColorForFlags(&m_dwFlags);
    // The value returned here goes back into SetMode at the end, so both belong together on every
    // path between them.
    const int nPrevious = pDC->SelectTextFont(nFont);
    int nLineStart = x1 + 32;
    if (const char* psz = ChooseLabel(pDC, x2 - x1)) {
        const SIZE size = TextSize(pDC, psz);
        const COLORREF oldText = pDevice->SetTextColor(colour);
        const int nOldBk = pDevice->SetBkMode(TRANSPARENT);
        pDevice->TextOut(x1, h - size.cy / 2, psz, static_cast<int>(std::strlen(psz)));
        pDevice->SetBkMode(nOldBk);
        pDevice->SetTextColor(oldText);
        nLineStart = x1 + size.cx + 32;
    }
    pDC->SetMode(4);
    const int nWidth = pDC->Metrics().stemThicknessLog;
    // The hook's arm reaches back 96 from the end and the dots stop 64 before it, so the two
    // overlap by 32. With x2 at 1000 the dots end at 936 and the arm begins at 904.
    const int nLineEnd = EndsLine() ? x2 - 64 : x2;
    const int nSaved = pDevice->SaveDC();
    if (nLineEnd > nLineStart) {
        CPen dotted(PS_DOT, 1, colour);
        pDevice->SelectObject(&dotted);
        pDevice->MoveTo(nLineStart, h);
        pDevice->LineTo(nLineEnd, h);
    }
    if (EndsLine()) {
        CPen solid(PS_SOLID, nWidth, colour);
        pDevice->SelectObject(&solid);
        // The sign of h turns the hook the right way: it goes from the row position down to the
        // line for kind 1 and up to it otherwise.
        pDevice->MoveTo(x2, 0);
        pDevice->LineTo(x2, h);
        pDevice->LineTo(x2 - 96, h);
    }
    pDevice->RestoreDC(nSaved);
    pDC->SetMode(nPrevious);
    if ((m_dwFlags & kNotationSelected) != 0 && !pDevice->IsPrinting()) {
        for (int i = 0; i < 2; ++i) {
            POINT p{0, 0};
            if (GetHandlePoint(pDC, i, &p, nullptr)) {
                DrawHandles(pDC, p.x, p.y, TRUE, TRUE);
            }
        }
    }
}

BOOL COctave::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL*) const {
    QV_ASSERT(nIndex >= 0 && nIndex <= 1);
    // A part in the middle of a split line has neither end, and so no handles.
    if ((nIndex == 0 && !BeginsLine()) || (nIndex == 1 && !EndsLine())) {
        return FALSE;
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    const SIZE s = HandleSize(pDC);
    const int h = GetLineHeight();
    // The handle is set off by its own height from the band's upper edge. For a handle 20 high
    // that gives 52 for kind 1 and -116 for the others.
    const int y = GetKind() == 1 ? h - 32 + s.cy : h - 32 - s.cy;
    *pPoint = nIndex == 0 ? POINT{x1, y} : POINT{x2 - s.cx, y};
    return TRUE;
}

BOOL COctave::DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int,
                        int) {
    // The return value is TRUE whether or not anything moved; the outcome is reported through
    // pMoved, which may be null.
    const BOOL bMoved = DragEndHandle(pDC, pInfo, x, y, FALSE);
    if (pMoved != nullptr) {
        *pMoved = bMoved;
    }
    return TRUE;
}

} // namespace QV
