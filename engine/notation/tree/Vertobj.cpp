/*
 * Ties an object to the slice at its time in a measure column and works out its place through that
 * slice. Construction finds or makes the slice and registers the object there; measure, system,
 * time and location are then read back through the one slice pointer. The last two methods serve
 * horizontal spacing, one reading a profile of right edges and the other adding to it.
 */
#include "engine/notation/tree/Vertobj.h"

#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CVerticalObject, CNotationLinkedToEngrave)

CVerticalObject::CVerticalObject(CSystem* pSystem, int nMeasure, const TIMEVALUE& time) {
    CVerticalMeasure* pColumn = pSystem != nullptr ? pSystem->GetVerticalMeasure(nMeasure) : nullptr;
    QV_ASSERT(pColumn != nullptr);
    // With bCreate left at its default, a missing slice is made, so AttachToSlice has one to
    // dereference.
    AttachToSlice(pColumn->FindOrCreateSlice(time));
}

CVerticalObject::CVerticalObject(CScore* pScore, int nMeasure, const TIMEVALUE& time) {
    CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(nMeasure);
    QV_ASSERT(pColumn != nullptr);
    AttachToSlice(pColumn->FindOrCreateSlice(time));
}

void CVerticalObject::AttachToSlice(CVerticalSlice* pSlice) {
    m_pSlice = pSlice;
    pSlice->AddObject(this);
}

// Without bDetach the slice is not told, so its list entry is the caller's concern. The object
// frees itself; nothing may use it afterwards.
void CVerticalObject::Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL, BOOL) {
    if (bDetach) {
        QV_ASSERT(m_pSlice != nullptr);
        CVerticalSlice* pSlice = m_pSlice;
        // Cleared before RemoveObject runs, so during that call the object already answers null
        // for its slice, measure and system.
        m_pSlice = nullptr;
        pSlice->RemoveObject(this);
    }
    if (!bDeleteChildren) {
        ClearChildLinks();
    }
    delete this;
}

CNotation* CVerticalObject::GetParent() const {
    return m_pSlice;
}

RECT CVerticalObject::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    return const_cast<CVerticalObject*>(this)->GetDescendentsBounds(pDC, 0, 15);
}

BOOL CVerticalObject::AccumulateSide(CAccumulateSide* pInfo) {
    RECT r = GetDrawingRect(pInfo->m_pDC);
    if (IsRectEmpty(&r)) {
        return TRUE;
    }
    // The reference object's rectangle stays in its own coordinates; another's is shifted by its
    // offset, so left 5 with offset 30 becomes 35.
    if (pInfo->m_pReference != this) {
        const POINT o = GetOffset();
        OffsetRect(&r, o.x, o.y);
    }
    pInfo->AddRect(r);
    return TRUE;
}

CVerticalMeasure* CVerticalObject::GetVerticalMeasure() const {
    return m_pSlice != nullptr ? m_pSlice->GetVerticalMeasure() : nullptr;
}

CSystem* CVerticalObject::GetSystem() const {
    CVerticalMeasure* p = GetVerticalMeasure();
    return p != nullptr ? p->GetSystem() : nullptr;
}

TIMEVALUE CVerticalObject::GetTime() const {
    return m_pSlice != nullptr ? m_pSlice->GetTime() : TIMEVALUE();
}

CLocation CVerticalObject::GetLocation() const {
    return m_pSlice != nullptr ? m_pSlice->GetLocation() : CLocation();
}

int CVerticalObject::GetSliceX() const {
    return m_pSlice != nullptr ? m_pSlice->m_nX : 0;
}

int CVerticalObject::GetRequiredX(CDurevaDC* pDC, const CBlockRegion& profile) const {
    const RECT r = GetLocalRect(pDC, FALSE);
    // Only reach left of the origin adds room: with a profile maximum of 40, left -6 gives 46 and
    // left 3 gives 40.
    return profile.GetMaxHeight() + (r.left < 0 ? -r.left : 0);
}

void CVerticalObject::AddRightReach(CDurevaDC* pDC, CBlockRegion& profile) const {
    const RECT r = GetLocalRect(pDC, FALSE);
    // One height across the full width: right 12 on a slice at x 100 gives 112.
    const CBlockRegion reach(CBlockRegion::kFullWidthLeft, CBlockRegion::kFullWidthRight,
                             r.right + GetSliceX());
    profile.UnionWith(&reach);
}

} // namespace QV
