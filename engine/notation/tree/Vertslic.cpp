/*
 * Keeps the vertical objects of one moment in a singly linked chain through their m_pNextInSlice,
 * and answers where the slice lies, whether a point hits it and which chord cell, chord or rest it
 * holds. GetChord and GetRest go through GetChordCell, so with bCreate a missing cell is made on
 * the way. Deletion runs in both directions: deleting the slice can delete its objects, and
 * RemoveObject can delete the object it unlinks. The chain is shared by all of this, so a walk
 * over it must expect links to change.
 */
#include "engine/notation/tree/Vertslic.h"

#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CVerticalSlice, CNotation)

CVerticalSlice::CVerticalSlice() {
    m_time.SetUndefined();
}

CVerticalSlice::CVerticalSlice(const TIMEVALUE& time, CVerticalMeasure* pColumn)
    : m_time(time), m_pColumn(pColumn) {}

CVerticalSlice::~CVerticalSlice() {
    // The loop ends because Delete with detach takes the object off the chain, which moves
    // m_pObjects on with each pass. After ClearChildLinks there is nothing left to delete here.
    while (m_pObjects != nullptr) {
        m_pObjects->Delete(TRUE, TRUE, FALSE, FALSE);
    }
}

CNotation* CVerticalSlice::GetParent() const {
    return m_pColumn;
}

RECT CVerticalSlice::GetLocalRect(CDurevaDC*, BOOL) const {
    // The rectangle is relative to the slice's own x: with a top height of 20 and a height of 100
    // it reaches from -20 to 80. Without a column or system it has no height.
    CSystem* pSystem = m_pColumn != nullptr ? m_pColumn->GetSystem() : nullptr;
    const int top = pSystem != nullptr ? pSystem->GetTopHeight() : 0;
    const int height = pSystem != nullptr ? pSystem->GetHeight() : 0;
    return RECT{-m_nLeftExtent, -top, m_nRightExtent, height - top};
}

BOOL CVerticalSlice::HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT origin) const {
    if (m_pColumn == nullptr || !m_pColumn->HitTest(x, y, dx, dy, pDC, kSentinelOrigin)) {
        return FALSE;
    }
    const POINT parent = IsSentinelOrigin(origin) ? GetParentOrigin() : origin;
    const int X = parent.x + m_nX;
    const int d = x - X;
    if (d >= -m_nLeftExtent && d <= m_nRightExtent) {
        return TRUE;
    }
    // Neighbours share the gap between them at its middle. With the previous slice's right edge at
    // 110 and this one's left edge at 140 the border is 125; a dx of 2 lets this slice be hit from
    // 123 on and the previous one up to 127, so a point near the border can hit both.
    if (d < -m_nLeftExtent) {
        if (CVerticalSlice* pPrev = m_pColumn->GetSliceBefore(this)) {
            const int px = parent.x + pPrev->m_nX;
            return x >= ((px + pPrev->m_nRightExtent) + (X - m_nLeftExtent)) / 2 - dx;
        }
        // With no slice before it, this one takes the room back to the column's left edge; the
        // last slice likewise takes it up to the column's width.
        return x >= parent.x - dx;
    }
    if (CVerticalSlice* pNext = m_pColumn->GetSliceAfter(this)) {
        const int nx = parent.x + pNext->m_nX;
        return x <= ((nx - pNext->m_nLeftExtent) + (X + m_nRightExtent)) / 2 + dx;
    }
    return x <= parent.x + m_pColumn->m_nWidth + dx;
}

namespace {

// The walks that leave hidden objects out (drawing, hit finding, selecting, outlines) leave
// out the cells of a hidden staff with it; the iterator, highlighting and deletion meet them.
bool IsOfHiddenStaff(const CListDescendentInfo* pInfo, const CVerticalObject* p) {
    const int k = pInfo->m_nKind;
    if ((k != CListDescendentInfo::kDraw && k != CListDescendentInfo::kFind &&
         k != CListDescendentInfo::kSelect && k != CListDescendentInfo::kAccumulate) ||
        !p->IsKindOf(RUNTIME_CLASS(CCell))) {
        return false;
    }
    const CStaff* pStaff = static_cast<const CCell*>(p)->GetStaff();
    return pStaff != nullptr && pStaff->IsHidden();
}

} // namespace

BOOL CVerticalSlice::ListDescendents(CListDescendentInfo* pInfo) {
    QV_ASSERT(pInfo->m_bThroughSlices);
    QV_ASSERT(pInfo->m_bForward);
    for (CVerticalObject* p = m_pObjects; p != nullptr;) {
        // The next object is read before the visit, because a visit that removes p also clears its
        // link.
        CVerticalObject* pNext = p->m_pNextInSlice;
        if (IsOfHiddenStaff(pInfo, p)) {
            p = pNext;
            continue;
        }
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
        p = pNext;
    }
    return TRUE;
}

void CVerticalSlice::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                            BOOL bNotify) {
    QV_ASSERT(!bKeepReused);
    if (bRemoveFromParent) {
        QV_ASSERT(m_pColumn != nullptr);
        // The column pointer is cleared before RemoveSlice runs, so during that call the slice
        // already names no column.
        CVerticalMeasure* pColumn = m_pColumn;
        m_pColumn = nullptr;
        pColumn->RemoveSlice(this);
    }
    if (bDeleteChildren) {
        while (m_pObjects != nullptr) {
            m_pObjects->Delete(TRUE, TRUE, bKeepReused, bNotify);
        }
    } else {
        // The objects are to outlive the slice: the chain is dropped here, or the destructor run
        // by the delete below would delete them.
        ClearChildLinks();
    }
    delete this;
}

void CVerticalSlice::AddObject(CVerticalObject* pObject) {
    pObject->m_pNextInSlice = m_pObjects;
    m_pObjects = pObject;
}

void CVerticalSlice::RemoveObject(CVerticalObject* pObject) {
    // pObject must hang from this slice. Walking by the address of the link lets the first object
    // and a later one be unlinked in the same way.
    CVerticalObject** pp = &m_pObjects;
    while (*pp != nullptr && *pp != pObject) {
        pp = &(*pp)->m_pNextInSlice;
    }
    QV_ASSERT(*pp == pObject);
    *pp = pObject->m_pNextInSlice;
    pObject->m_pNextInSlice = nullptr;
    // An object that still points to this slice is deleted here, without detach because it is
    // already off the chain. One whose slice pointer has changed by now is only unlinked.
    if (pObject->GetSlice() == this) {
        pObject->Delete(FALSE, TRUE, FALSE, TRUE);
    }
}

int CVerticalSlice::GetXInSystem() const {
    return (m_pColumn != nullptr ? m_pColumn->GetLeftX() : 0) + m_nX;
}

CLocation CVerticalSlice::GetLocation() const {
    CLocation location;
    location.m_nMeasure = m_pColumn != nullptr ? m_pColumn->GetMeasureNumber() : 0;
    location.m_offset = m_time;
    return location;
}

CChordCell* CVerticalSlice::GetChordCell(int nMeasure, CSystem* pSystem, CMeasure* pMeasure,
                                         BOOL bCreate) {
    // Only pMeasure decides the match; nMeasure and pSystem serve to build a new cell, which gets
    // this slice's time.
    for (CVerticalObject* p = m_pObjects; p != nullptr; p = p->m_pNextInSlice) {
        if (p->IsChordCell() && static_cast<CChordCell*>(p)->GetMeasure() == pMeasure) {
            return static_cast<CChordCell*>(p);
        }
    }
    return bCreate ? new CChordCell(nMeasure, pSystem, m_time, pMeasure) : nullptr;
}

CChord* CVerticalSlice::GetChord(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, int nVoice,
                                 BOOL bCreate) {
    CChordCell* pCell = GetChordCell(nMeasure, pSystem, pMeasure, bCreate);
    if (pCell == nullptr) {
        return nullptr;
    }
    // Only the voice is compared, so the chord found may be a rest.
    for (CChord* p : pCell->GetChords()) {
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CChord)));
        if (p->GetVoice() == nVoice) {
            return p;
        }
    }
    return bCreate ? new CChord(pCell, nVoice) : nullptr;
}

CRest* CVerticalSlice::GetRest(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, int nVoice,
                               BOOL bCreate) {
    CChordCell* pCell = GetChordCell(nMeasure, pSystem, pMeasure, bCreate);
    if (pCell == nullptr) {
        return nullptr;
    }
    if (CChord* p = pCell->GetChord(nVoice)) {
        if (p->IsRest()) {
            return static_cast<CRest*>(p);
        }
        // The voice is taken by a chord that is no rest: a lookup gives null, and a caller that
        // wants to create must not ask for this voice.
        QV_ASSERT(!bCreate);
        return nullptr;
    }
    return bCreate ? new CRest(pCell, nVoice) : nullptr;
}

CChordCell* CVerticalSlice::FindChordCellOfTrack(CTrack* pTrack) const {
    for (CVerticalObject* p = m_pObjects; p != nullptr; p = p->m_pNextInSlice) {
        if (p->IsKindOf(RUNTIME_CLASS(CChordCell)) && p->GetStaffContext() == pTrack) {
            return static_cast<CChordCell*>(p);
        }
    }
    return nullptr;
}

} // namespace QV
