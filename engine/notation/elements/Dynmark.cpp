/*
 * Shows one dynamic marking as a cell whose code, placement and offset live in the linked
 * engraving, so the getters read through it and the setters change it after recording it for undo.
 * One table turns the placement into a cell row, a side and a shift. The row is also kept in the
 * cell, and it has to agree with the row under which the measure holds the cell. That is why a
 * placement change takes the cell out, changes the row and adds it again. Measuring and drawing
 * use the same font, rule and anchor, so the rectangle matches what is drawn.
 */
#include "engine/notation/elements/Dynmark.h"

#include "engine/engrave/ENDYNMRK.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/music/Location.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CDynamicMark, CCell)

namespace {

// What a placement fixes: the cell row and the two flags handed unchanged to the drawing context,
// both for measuring and for drawing.
struct PlacementRule {
    int nRow;
    BOOL bAbove;
    BOOL bShifted;
};

// Indexed by the placement number, so the order of the entries matters: placement 2 reads the
// third entry, which is row 10, below, shifted.
constexpr PlacementRule kPlacements[] = {
    {0, FALSE, FALSE}, {10, TRUE, TRUE}, {10, FALSE, TRUE},
    {8, TRUE, TRUE},   {15, FALSE, TRUE}, {16, FALSE, TRUE},
};

// The index is only asserted, not clamped, so callers must pass 0 to 5. GetPlacement answers 0
// without an engraving, which keeps such a cell inside the table.
const PlacementRule& RuleOf(int nPlacement) {
    QV_ASSERT(nPlacement >= 0 && nPlacement <= 5);
    return kPlacements[nPlacement];
}

} // namespace

int CDynamicMark::RowOfPlacement(int nPlacement) {
    return RuleOf(nPlacement).nRow;
}

CDynamicMark::CDynamicMark(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                           const TIMEVALUE& time, CEngraveDynamicMark* pEngrave)
    : CCell(pScore, pTrack, nMeasure, time) {
    if (pEngrave == nullptr) {
        pEngrave = CEngraveDynamicMark::FindOrCreate(pTrack, nMeasure, time, pUndo, true);
    }
    // The engraving must be linked before the row is worked out, because the row comes from its
    // placement.
    LinkEngrave(pEngrave);
    QV_ASSERT(m_pEngrave == pEngrave && pEngrave != nullptr);
    // Set before JoinRow, since GetRow answers this member and it would otherwise still hold the
    // default 15.
    m_nRow = RowOfPlacement(pEngrave->m_nPlacement);
    JoinRow();
}

CDynamicMark::~CDynamicMark() {
    // Done here because virtual calls made from the base destructor no longer reach this class's
    // SetEngrave and GetEngrave.
    UnlinkEngrave(FALSE);
}

CDynamicMark* CDynamicMark::Create(CScore* pScore, CTrack* pTrack, const CLocation& location) {
    CSong* pSong = pScore->GetSong();
    // The null engraving makes the constructor find or create one at the location; without a song
    // it does so with a null undo manager.
    auto* p = new CDynamicMark(pSong != nullptr ? pSong->GetRecordingManager() : nullptr, pScore,
                               pTrack, location.m_nMeasure, location.m_offset, nullptr);
    pScore->SelectIfAllowed(p);
    return p;
}

CNotationPtr* CDynamicMark::CreateNotationPtr() {
    // Found again in every row, row 0 included.
    return new CCellAtTimePtr(this, RUNTIME_CLASS(CDynamicMark), 0);
}

void CDynamicMark::Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    CCell::Delete(bDetach, bDeleteChildren, bKeepReused, bNotify);
}

// Null is accepted and clears the link. Another engraving class trips the assertion, on which the
// static cast relies.
void CDynamicMark::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveDynamicMark)));
    m_pEngrave = static_cast<CEngraveDynamicMark*>(pEngrave);
}

CEngrave* CDynamicMark::GetEngrave() const {
    return m_pEngrave;
}

// True for the two placements that GetAnchor ties to the chord cell at the slice.
BOOL CDynamicMark::IsSpanningDynamic() const {
    const int n = GetPlacement();
    return n == 1 || n == 2;
}

int CDynamicMark::GetDynamic() const {
    return m_pEngrave != nullptr ? m_pEngrave->m_nDynamic : 0;
}

int CDynamicMark::GetPlacement() const {
    return m_pEngrave != nullptr ? m_pEngrave->m_nPlacement : 0;
}

POINT CDynamicMark::GetOffsetPoint() const {
    return m_pEngrave != nullptr ? POINT{m_pEngrave->m_nOffsetX, m_pEngrave->m_nOffsetY}
                                 : POINT{0, 0};
}

void CDynamicMark::SetDynamic(int nCode) {
    if (m_pEngrave != nullptr) {
        m_pEngrave->PrepareChange(GetUndoManager());
        m_pEngrave->m_nDynamic = nCode;
    }
}

void CDynamicMark::SetPlacement(int nPlacement) {
    if (m_pEngrave == nullptr) {
        return;
    }
    // Looked up before anything changes, so a placement out of range meets the assertion before
    // the engraving is touched.
    const int nRow = RowOfPlacement(nPlacement);
    m_pEngrave->PrepareChange(GetUndoManager());
    m_pEngrave->m_nPlacement = nPlacement;
    m_pEngrave->m_nOffsetX = 0;
    m_pEngrave->m_nOffsetY = 0;
    if (m_pMeasure != nullptr) {
        // Must run while m_nRow still holds the old row; going from placement 1 to 4, the cell
        // leaves row 10 here and enters row 15 below.
        m_pMeasure->RemoveCell(this);
    }
    m_nRow = nRow;
    if (m_pMeasure != nullptr) {
        m_pMeasure->AddCell(this);
    }
}

void CDynamicMark::SetOffset(int x, int y) {
    if (m_pEngrave != nullptr) {
        m_pEngrave->SetOffset(GetUndoManager(), x, y);
    }
}

int CDynamicMark::GetFontIndex() const {
    return GetSongSlotFont(this, 0);
}

POINT CDynamicMark::GetAnchor(CDurevaDC* pDC) const {
    const int nPlacement = GetPlacement();
    // Called for its range assertion alone; the result is not used.
    RuleOf(nPlacement);
    const POINT offset = GetOffsetPoint();
    if (nPlacement != 1 && nPlacement != 2) {
        POINT p = offset;
        if (nPlacement == 5) {
            const CStaff* pStaff = GetStaff();
            // Only placement 5 adds the staff's value: a stored y of 3 and a value of 12 give 15.
            // Without a staff the offset stands alone.
            p.y += pStaff != nullptr ? pStaff->GetMaxMeasureValue() : 0;
        }
        return p;
    }
    // The lookup needs both the slice and the measure; if either is missing, the mark falls back
    // to the staff line as if there were no chord cell.
    CChordCell* pCell =
        m_pSlice != nullptr && m_pMeasure != nullptr
            ? m_pSlice->GetChordCell(GetMeasureNumber(), GetSystem(), m_pMeasure, FALSE)
            : nullptr;
    if (pCell == nullptr) {
        return POINT{offset.x, pDC->GetStaffLineY(4, TRUE) + offset.y};
    }
    int nTop = 0;
    int nBottom = 0;
    pCell->GetVerticalExtent(pDC, TRUE, &nTop, &nBottom);
    // The stored y is added to the chord's extreme: a top of -40 and an offset of 6 give -34.
    return POINT{offset.x, (nPlacement == 1 ? nTop : nBottom) + offset.y};
}

RECT CDynamicMark::GetDrawingRect(CDurevaDC* pDC) const {
    RECT r{0, 0, 0, 0};
    const int nFont = GetFontIndex();
    if (pDC == nullptr || nFont < 0 || IsHidden()) {
        return r;
    }
    const PlacementRule& rule = RuleOf(GetPlacement());
    pDC->GetDynamicMarkRect(GetDynamic(), nFont, rule.bAbove, rule.bShifted, GetAnchor(pDC), r);
    // Answered before the widening, which would otherwise give an empty rectangle a width.
    if (IsRectEmpty(&r)) {
        return r;
    }
    // Added on both sides, so a mark 30 wide with a margin of 4 gets a rectangle 38 wide.
    const int nWiden = pDC->Metrics().headTwoThirdsLog;
    r.left -= nWiden;
    r.right += nWiden;
    return r;
}

RECT CDynamicMark::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    return GetDrawingRect(pDC);
}

void CDynamicMark::Draw(CDurevaDC* pDC) {
    const int nFont = GetFontIndex();
    if (IsHidden() || nFont < 0) {
        return;
    }
    const PlacementRule& rule = RuleOf(GetPlacement());
    pDC->DrawDynamicMark(GetDynamic(), nFont, rule.bAbove, rule.bShifted, GetAnchor(pDC),
                         &m_dwFlags);
}

} // namespace QV
