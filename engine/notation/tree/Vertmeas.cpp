#include "engine/notation/tree/Vertmeas.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/SpaceObject.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"

#include "platform/gdi/DC.h"

#include <algorithm>
#include <cstring>

namespace QV {

IMPLEMENT_DYNAMIC(CVerticalMeasure, CNotation)
IMPLEMENT_DYNAMIC(CVerticalMeasureLayoutObject, CNotation)

CVerticalMeasure::CVerticalMeasure(CSystem* pSystem, int nMeasure)
    : m_pSystem(pSystem), m_nMeasure(nMeasure) {}

CVerticalMeasure::CVerticalMeasure(int nMeasure) : m_nMeasure(nMeasure) {}

CVerticalMeasure::~CVerticalMeasure() {
    // No engine error leaves the destructor: a slice or mark that cannot be taken apart
    // is dropped from the column all the same (the error stays the engine's last).
    while (!m_slices.empty()) {
        CVerticalSlice* pSlice = m_slices.back();
        try {
            pSlice->Delete(TRUE, TRUE, FALSE, FALSE);
        } catch (const CNotationException&) {
        }
        if (!m_slices.empty() && m_slices.back() == pSlice) {
            m_slices.pop_back();
        }
    }
    while (!m_adjustments.empty()) {
        CAdjustmentBarline* pAdjustment = m_adjustments.back();
        try {
            pAdjustment->Delete(TRUE, TRUE, FALSE, FALSE);
        } catch (const CNotationException&) {
        }
        if (!m_adjustments.empty() && m_adjustments.back() == pAdjustment) {
            m_adjustments.pop_back();
        }
    }
    for (CVerticalMeasureLayoutObject* p : {m_pLayoutA, m_pLayoutB}) {
        if (p != nullptr) {
            try {
                p->ClearColumn();
                p->Delete(FALSE, TRUE, FALSE, FALSE);
            } catch (const CNotationException&) {
            }
        }
    }
}

void CVerticalMeasure::ClearChildLinks() {
    m_slices.clear();
    m_adjustments.clear();
    m_pLayoutA = nullptr;
    m_pLayoutB = nullptr;
}

CNotation* CVerticalMeasure::GetParent() const {
    return m_pSystem;
}

const CVerticalMeasure* CVerticalMeasure::GetGroupFirstInSystem() const {
    if (m_nGroupLead < 0 || m_nGroupLead >= m_nMeasure || m_pSystem == nullptr) {
        return this;
    }
    const CVerticalMeasure* pFirst = m_pSystem->GetVerticalMeasure(m_nGroupLead);
    return pFirst != nullptr ? pFirst : this;
}

POINT CVerticalMeasure::GetOffset() const {
    return POINT{GetGroupFirstInSystem()->m_nX, 0};
}

RECT CVerticalMeasure::GetLocalRect(CDurevaDC*, BOOL) const {
    const int top = m_pSystem != nullptr ? m_pSystem->GetTopHeight() : 0;
    const int height = m_pSystem != nullptr ? m_pSystem->GetHeight() : 0;
    return RECT{0, -top, GetGroupFirstInSystem()->m_nWidth, height - top};
}

BOOL CVerticalMeasure::ListDescendents(CListDescendentInfo* pInfo) {
    if (!pInfo->m_bThroughSlices) {
        return TRUE;
    }
    // A draw walk passes over a column whose layout is not finished and over the columns of
    // a collapsed group but the one that draws the group, and goes on with the next.
    if (pInfo->m_nKind == CListDescendentInfo::kDraw &&
        (!m_bLayoutDone || (IsInCollapsedGroup() && m_nCollapseCount != -2))) {
        return TRUE;
    }
    const std::vector<CVerticalSlice*> slices = m_slices;
    const int n = static_cast<int>(slices.size());
    for (int i = 0; i < n; ++i) {
        if (!pInfo->Visit(slices[static_cast<size_t>(pInfo->m_bForward ? i : n - 1 - i)])) {
            return FALSE;
        }
    }
    const std::vector<CAdjustmentBarline*> adjustments = m_adjustments;
    for (CAdjustmentBarline* p : adjustments) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    for (CVerticalMeasureLayoutObject* p : {m_pLayoutA, m_pLayoutB}) {
        if (p != nullptr && !pInfo->Visit(p)) {
            return FALSE;
        }
    }
    return TRUE;
}

void CVerticalMeasure::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                              BOOL bNotify) {
    QV_ASSERT(!bRemoveFromParent);
    if (!bDeleteChildren || bKeepReused) {
        // The slices live on elsewhere. The adjustment barlines and layout marks are the
        // column's own: the destructor deletes them with the slices that remain.
        m_slices.clear();
    }
    if (bDeleteChildren) {
        for (CVerticalMeasureLayoutObject* p : {m_pLayoutA, m_pLayoutB}) {
            if (p != nullptr) {
                p->ClearColumn();
                p->Delete(FALSE, TRUE, bKeepReused, bNotify);
            }
        }
        m_pLayoutA = nullptr;
        m_pLayoutB = nullptr;
    }
    delete this;
}

// ---- Slices

CVerticalSlice* CVerticalMeasure::FindSlice(const TIMEVALUE& time) const {
    for (CVerticalSlice* p : m_slices) {
        if (p->GetTime() >= time) {
            return p->GetTime() == time ? p : nullptr;
        }
    }
    return nullptr;
}

CVerticalSlice* CVerticalMeasure::FindOrCreateSlice(const TIMEVALUE& time, BOOL bCreate) {
    auto it = std::find_if(m_slices.begin(), m_slices.end(),
                           [&](const CVerticalSlice* p) { return p->GetTime() >= time; });
    if (it != m_slices.end() && (*it)->GetTime() == time) {
        return *it;
    }
    if (!bCreate) {
        return nullptr;
    }
    auto* pSlice = new CVerticalSlice(time, this);
    m_slices.insert(it, pSlice);
    return pSlice;
}

void CVerticalMeasure::RemoveSlice(CVerticalSlice* pSlice, BOOL bKeepReused) {
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    QV_ASSERT(it != m_slices.end());
    m_slices.erase(it);
    if (pSlice->GetVerticalMeasure() == this) {
        pSlice->ClearVerticalMeasure();
        pSlice->Delete(FALSE, TRUE, bKeepReused, TRUE);
    }
}

CVerticalSlice* CVerticalMeasure::GetSliceBefore(const CVerticalSlice* pSlice) const {
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    QV_ASSERT(it != m_slices.end());
    return it == m_slices.begin() ? nullptr : *(it - 1);
}

CVerticalSlice* CVerticalMeasure::GetSliceAfter(const CVerticalSlice* pSlice) const {
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    QV_ASSERT(it != m_slices.end());
    return it + 1 == m_slices.end() ? nullptr : *(it + 1);
}

CVerticalSlice* CVerticalMeasure::GetFirstOrdinarySlice() const {
    for (CVerticalSlice* p : m_slices) {
        if (p->HasOrdinaryTime()) {
            return p;
        }
    }
    return nullptr;
}

CVerticalSlice* CVerticalMeasure::GetLastOrdinarySlice() const {
    for (auto it = m_slices.rbegin(); it != m_slices.rend(); ++it) {
        if ((*it)->HasOrdinaryTime()) {
            return *it;
        }
    }
    return nullptr;
}

void CVerticalMeasure::FindSurroundingSlices(const TIMEVALUE& time, CVerticalSlice*& pAtOrBefore,
                                             CVerticalSlice*& pAtOrAfter) const {
    pAtOrBefore = nullptr;
    pAtOrAfter = nullptr;
    for (CVerticalSlice* p : m_slices) {
        if (p->GetTime() <= time) {
            pAtOrBefore = p;
        }
        if (p->GetTime() >= time) {
            pAtOrAfter = p;
            return;
        }
    }
}

CVerticalMeasure* CVerticalMeasure::GetNextVerticalMeasure() const {
    if (m_pSystem == nullptr) {
        return nullptr;
    }
    if (CVerticalMeasure* p = m_pSystem->GetVerticalMeasure(m_nMeasure + 1)) {
        return p;
    }
    for (CSystem* s = m_pSystem->GetNextSystem(TRUE); s != nullptr; s = s->GetNextSystem(TRUE)) {
        if (s->GetMeasureCount() > 0) {
            return s->GetVerticalMeasureAt(0);
        }
    }
    return nullptr;
}

CVerticalMeasure* CVerticalMeasure::GetPreviousVerticalMeasure() const {
    if (m_pSystem == nullptr) {
        return nullptr;
    }
    if (CVerticalMeasure* p = m_pSystem->GetVerticalMeasure(m_nMeasure - 1)) {
        return p;
    }
    for (CSystem* s = m_pSystem->GetPreviousSystem(TRUE); s != nullptr;
         s = s->GetPreviousSystem(TRUE)) {
        if (s->GetMeasureCount() > 0) {
            return s->GetVerticalMeasureAt(s->GetMeasureCount() - 1);
        }
    }
    return nullptr;
}

// ---- Barlines and spacers

CBarline* CVerticalMeasure::FindBarlineAt(const TIMEVALUE& time) const {
    for (auto it = m_slices.rbegin(); it != m_slices.rend(); ++it) {
        if ((*it)->GetTime() == time) {
            CVerticalObject* p = (*it)->GetFirstObject();
            return p != nullptr && p->IsKindOf(RUNTIME_CLASS(CBarline)) ? static_cast<CBarline*>(p)
                                                                        : nullptr;
        }
    }
    return nullptr;
}

CBarline* CVerticalMeasure::FindOpeningBarline() const {
    if (m_pSystem != nullptr && m_nMeasure != m_pSystem->GetFirstMeasure()) {
        const CVerticalMeasure* pPrevious = m_pSystem->GetVerticalMeasure(m_nMeasure - 1);
        return pPrevious != nullptr ? pPrevious->FindBarlineAt(g_tvMeasureEnd) : nullptr;
    }
    return FindBarlineAt(g_tvMeasureStart);
}


// ---- Layout marks

CVerticalMeasureLayoutObject* CVerticalMeasure::GetLayoutObjectA(BOOL bCreate) {
    if (m_pLayoutA == nullptr && bCreate) {
        m_pLayoutA = new CVerticalMeasureLayoutObject(this);
    }
    return m_pLayoutA;
}

CVerticalMeasureLayoutObject* CVerticalMeasure::GetLayoutObjectB(BOOL bCreate) {
    if (m_pLayoutB == nullptr && bCreate) {
        m_pLayoutB = new CVerticalMeasureLayoutObject(this);
    }
    return m_pLayoutB;
}

void CVerticalMeasure::DetachLayoutObject(const CVerticalMeasureLayoutObject* pObject) {
    if (m_pLayoutA == pObject) {
        m_pLayoutA = nullptr;
    }
    if (m_pLayoutB == pObject) {
        m_pLayoutB = nullptr;
    }
}

// ---- Adjustment barlines

void CVerticalMeasure::AddAdjustmentBarline(CAdjustmentBarline* pBarline) {
    auto it =
        std::find_if(m_adjustments.begin(), m_adjustments.end(), [&](const CAdjustmentBarline* p) {
            return p->GetTime() > pBarline->GetTime();
        });
    m_adjustments.insert(it, pBarline);
}

void CVerticalMeasure::RemoveAdjustmentBarline(CAdjustmentBarline* pBarline) {
    auto it = std::find(m_adjustments.begin(), m_adjustments.end(), pBarline);
    if (it != m_adjustments.end()) {
        m_adjustments.erase(it);
    }
}

CAdjustmentBarline* CVerticalMeasure::GetFirstAdjustmentBarline() const {
    return m_adjustments.empty() ? nullptr : m_adjustments.front();
}

CAdjustmentBarline* CVerticalMeasure::GetLastAdjustmentBarline() const {
    return m_adjustments.empty() ? nullptr : m_adjustments.back();
}

CAdjustmentBarline* CVerticalMeasure::FindAdjustmentBarlineAt(const TIMEVALUE& time) const {
    for (CAdjustmentBarline* p : m_adjustments) {
        if (p->GetEngrave() != nullptr && p->GetTime() == time) {
            return p;
        }
    }
    return nullptr;
}

CEngraveAdjustmentBarline* CVerticalMeasure::GetAdjustmentBarline(const CLocation& location) {
    CConductorMeasure* pMeasure = GetConductorMeasure();
    if (pMeasure == nullptr) {
        return nullptr;
    }
    const TIMEVALUE& time = location.m_offset;
    if (CEngraveAdjustmentBarline* p = pMeasure->FindAdjustmentBarline(time)) {
        return p;
    }
    CUndoManager* pUndo = GetUndoManager();
    auto* pRecord = new CEngraveAdjustmentBarline(pUndo, pMeasure, time);
    if (pMeasure->FindAdjustmentBarline(time) != pRecord) {
        pMeasure->AddAdjustmentBarline(pUndo, pRecord);
    }
    return pRecord;
}

CVerticalSlice* CVerticalMeasure::GetAdjacentSlice(const CVerticalSlice* pSlice, BOOL bOrdinaryOnly,
                                                   BOOL bAcrossMeasures) const {
    if (!bOrdinaryOnly && !bAcrossMeasures) {
        return GetSliceAfter(pSlice);
    }
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    QV_ASSERT(it != m_slices.end());
    for (++it; it != m_slices.end(); ++it) {
        if (!bOrdinaryOnly || (*it)->HasOrdinaryTime()) {
            return *it;
        }
    }
    for (const CVerticalMeasure* p = GetNextVerticalMeasure(); p != nullptr;
         p = p->GetNextVerticalMeasure()) {
        for (CVerticalSlice* s : p->m_slices) {
            if (!bAcrossMeasures) {
                return s;
            }
            if (!bOrdinaryOnly || s->HasOrdinaryTime()) {
                return s;
            }
        }
    }
    return nullptr;
}

CVerticalSlice* CVerticalMeasure::GetPreviousAdjacentSlice(const CVerticalSlice* pSlice,
                                                           BOOL bOrdinaryOnly,
                                                           BOOL bAcrossMeasures) const {
    if (!bOrdinaryOnly && !bAcrossMeasures) {
        return GetSliceBefore(pSlice);
    }
    auto it = std::find(m_slices.begin(), m_slices.end(), pSlice);
    QV_ASSERT(it != m_slices.end());
    while (it != m_slices.begin()) {
        --it;
        if (!bOrdinaryOnly || (*it)->HasOrdinaryTime()) {
            return *it;
        }
    }
    if (!bAcrossMeasures) {
        return nullptr;
    }
    for (const CVerticalMeasure* p = GetPreviousVerticalMeasure(); p != nullptr;
         p = p->GetPreviousVerticalMeasure()) {
        for (auto r = p->m_slices.rbegin(); r != p->m_slices.rend(); ++r) {
            if (!bOrdinaryOnly || (*r)->HasOrdinaryTime()) {
                return *r;
            }
        }
    }
    return nullptr;
}

CVerticalSlice* CVerticalMeasure::FindSliceBefore(const TIMEVALUE& time, BOOL bOrdinaryOnly) const {
    for (auto r = m_slices.rbegin(); r != m_slices.rend(); ++r) {
        if ((*r)->GetTime() < time && (!bOrdinaryOnly || (*r)->HasOrdinaryTime())) {
            return *r;
        }
    }
    for (const CVerticalMeasure* p = GetPreviousVerticalMeasure(); p != nullptr;
         p = p->GetPreviousVerticalMeasure()) {
        for (auto r = p->m_slices.rbegin(); r != p->m_slices.rend(); ++r) {
            if (!bOrdinaryOnly || (*r)->HasOrdinaryTime()) {
                return *r;
            }
        }
    }
    return nullptr;
}

CVerticalSlice* CVerticalMeasure::FindSliceAfter(const TIMEVALUE& time, BOOL bOrdinaryOnly) const {
    for (CVerticalSlice* s : m_slices) {
        if (s->GetTime() > time && (!bOrdinaryOnly || s->HasOrdinaryTime())) {
            return s;
        }
    }
    for (const CVerticalMeasure* p = GetNextVerticalMeasure(); p != nullptr;
         p = p->GetNextVerticalMeasure()) {
        for (CVerticalSlice* s : p->m_slices) {
            if (!bOrdinaryOnly || s->HasOrdinaryTime()) {
                return s;
            }
        }
    }
    return nullptr;
}

// ---- Collapsed groups

void CVerticalMeasure::SetCollapse(int nCount, int nLead, BOOL bStaffMeasuresToo) {
    m_nCollapseCount = nCount;
    m_nGroupLead = nLead;
    if (!bStaffMeasuresToo || m_pSystem == nullptr) {
        return;
    }
    for (int i = 0; i < m_pSystem->GetStaffCount(); ++i) {
        if (CMeasure* p = m_pSystem->GetStaff(i)->GetMeasure(m_nMeasure)) {
            p->m_nMultiRestCount = nCount;
            p->m_nMultiRestStart = nLead;
        }
    }
}

void CVerticalMeasure::SetMultiMeasureRest(int nCount, int nStart) {
    SetCollapse(nCount, nCount == 0 ? -1 : nStart, FALSE);
    if (m_pSystem == nullptr) {
        return;
    }
    for (int i = 0; i < m_pSystem->GetStaffCount(); ++i) {
        if (CMeasure* p = m_pSystem->GetStaff(i)->GetMeasure(m_nMeasure)) {
            p->m_nMultiRestCount = nCount;
            p->m_nMultiRestStart = nStart;
        }
    }
}

BOOL CVerticalMeasure::GetCollapseInfo(int& nLead, int& nCount, CScore* pScore) const {
    if (m_nGroupLead < 0) {
        return FALSE;
    }
    nLead = m_nGroupLead;
    nCount = m_nCollapseCount;
    if (m_nGroupLead != m_nMeasure) {
        const CVerticalMeasure* pFirst =
            m_pSystem != nullptr ? m_pSystem->GetVerticalMeasure(m_nGroupLead) : nullptr;
        if (pFirst == nullptr && pScore != nullptr) {
            pFirst = pScore->FindVerticalMeasure(m_nGroupLead);
        }
        if (pFirst != nullptr) {
            nCount = pFirst->m_nCollapseCount;
        }
    }
    return TRUE;
}

// ---- Geometry

int CVerticalMeasure::AbsoluteX() const {
    return GetAbsolutePosition().x;
}

int CVerticalMeasure::GetAbsoluteRightX(POINT origin) const {
    if (IsSentinelOrigin(origin)) {
        return GetRightX() + (m_pSystem != nullptr ? m_pSystem->GetAbsolutePosition().x : 0);
    }
    return GetRightX() + origin.x;
}

CConductorMeasure* CVerticalMeasure::GetConductorMeasure() const {
    CScore* pScore = GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    return pConductor != nullptr ? pConductor->GetConductorMeasure(m_nMeasure) : nullptr;
}

int CVerticalMeasure::GetAbsoluteTicks(const TIMEVALUE& time) const {
    const CConductorMeasure* p = GetConductorMeasure();
    return (p != nullptr ? p->GetStartTick() : 0) + time.GetTicks();
}

TIMEVALUE CVerticalMeasure::GetMeterLength(const CConductorMeasure* pMeasure) const {
    if (pMeasure == nullptr) {
        pMeasure = GetConductorMeasure();
    }
    return pMeasure != nullptr ? pMeasure->GetMeter().GetLength() : m_meter.GetLength();
}

// ---- x of a time

int CVerticalMeasure::InterpolateX(CDurevaDC* pDC, const TIMEVALUE& timeIn, int* pBefore,
                                   int* pAfter, const CConductorMeasure* pMeasure) const {
    const TIMEVALUE time = timeIn.IsOrdinary() && timeIn < TIMEVALUE(0) ? TIMEVALUE(0) : timeIn;
    if (pBefore != nullptr) {
        *pBefore = 0;
    }
    if (pAfter != nullptr) {
        *pAfter = 0;
    }
    CVerticalSlice* pPrev = nullptr;
    CVerticalSlice* pNext = nullptr;
    FindSurroundingSlices(time, pPrev, pNext);
    // A column without slices on a side runs from its own left edge at time 0, or to its
    // right edge at the meter's length.
    int x0 = AbsoluteX();
    TIMEVALUE t0(0);
    if (pPrev != nullptr) {
        x0 = pPrev->GetAbsolutePosition().x;
        if (pPrev->GetTime() == time) {
            return x0;
        }
        if (pPrev->HasSentinelTime()) {
            x0 = pPrev->CalcAbsoluteRect(pDC).right;
        } else {
            t0 = pPrev->GetTime();
        }
    }
    int x1 = AbsoluteX() + GetGroupFirstInSystem()->m_nWidth;
    TIMEVALUE t1 = GetMeterLength(pMeasure);
    if (pNext != nullptr) {
        x1 = pNext->GetAbsolutePosition().x;
        if (pNext->GetTime() == time) {
            return x1;
        }
        if (!pNext->HasSentinelTime()) {
            t1 = pNext->GetTime();
        }
    }
    if (!time.IsOrdinary()) {
        return x0;
    }
    if (t0 < t1 && x0 < x1) {
        return time.Interpolate(x0, t0, x1, t1);
    }
    return x0;
}

int CVerticalMeasure::GetXForTime(CDurevaDC* pDC, int nTicks, int* pBefore, int* pAfter) const {
    const CConductorMeasure* pMeasure = GetConductorMeasure();
    const int nStart = pMeasure != nullptr ? pMeasure->GetStartTick() : 0;
    const int nLength = GetMeterLength(pMeasure).GetTicks();
    const int x = InterpolateX(pDC, TIMEVALUE(nTicks - nStart), pBefore, pAfter, pMeasure);
    if (pBefore != nullptr) {
        *pBefore = nTicks < nStart ? 1 : 0;
    }
    if (pAfter != nullptr) {
        *pAfter = nTicks - nStart > nLength ? 1 : 0;
    }
    return x;
}

void CVerticalMeasure::GetXAtTime(CDurevaDC* pDC, const TIMEVALUE& time, int* pLeft,
                                  int* pRight) const {
    if (CVerticalSlice* pSlice = FindSlice(time)) {
        const RECT r = pSlice->CalcAbsoluteRect(pDC);
        *pLeft = r.left;
        *pRight = r.right;
        return;
    }
    int x0 = AbsoluteX();
    TIMEVALUE t0(0);
    int x1 = x0 + GetGroupFirstInSystem()->m_nWidth;
    TIMEVALUE t1 = GetMeterLength();
    for (CVerticalSlice* p : m_slices) {
        if (!p->HasOrdinaryTime()) {
            continue;
        }
        if (p->GetTime() <= time) {
            x0 = p->GetAbsolutePosition().x;
            t0 = p->GetTime();
        } else {
            x1 = p->GetAbsolutePosition().x;
            t1 = p->GetTime();
            break;
        }
    }
    int x = x0;
    const double span = t1.DifferenceAsDouble(t0);
    if (span > 0) {
        x = x0 + static_cast<int>(time.DifferenceAsDouble(t0) / span * (x1 - x0));
    }
    *pLeft = x;
    *pRight = x;
}

namespace {

BOOL HoldsChord(const CVerticalSlice* pSlice) {
    for (const CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        if (p->IsChordCell()) {
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

int CVerticalMeasure::GetChordXForTime(CDurevaDC*, const TIMEVALUE& timeIn) const {
    const TIMEVALUE time = timeIn.IsOrdinary() && timeIn < TIMEVALUE(0) ? TIMEVALUE(0) : timeIn;
    int x0 = AbsoluteX();
    TIMEVALUE t0(0);
    int x1 = x0 + GetGroupFirstInSystem()->m_nWidth;
    TIMEVALUE t1 = GetMeterLength();
    for (const CVerticalSlice* p : m_slices) {
        if (!p->HasOrdinaryTime() || !HoldsChord(p)) {
            continue;
        }
        const int x = p->GetAbsolutePosition().x;
        if (p->GetTime() == time) {
            return x;
        }
        if (p->GetTime() < time) {
            x0 = x;
            t0 = p->GetTime();
        } else {
            x1 = x;
            t1 = p->GetTime();
            break;
        }
    }
    if (time.IsOrdinary() && t0 < t1 && x0 < x1) {
        return time.Interpolate(x0, t0, x1, t1);
    }
    return x0;
}

void CVerticalMeasure::SetEnding(int nNumbers, int nLength, int nClosed, CUndoManager* pUndo) {
    CConductorMeasure* p = GetConductorMeasure();
    if (p == nullptr) {
        return;
    }
    p->SetEndingNumbers(pUndo, nNumbers, true);
    p->SetEndingSpan(pUndo, nLength);
    p->SetEndingOption(pUndo, nClosed);
    p->SetTrackMeasuresNeedEngraving();
}

int CVerticalMeasure::GetEndingNumbers() const {
    const CConductorMeasure* p = GetConductorMeasure();
    return p != nullptr ? p->GetEndingNumbers() : 0;
}

int CVerticalMeasure::GetEndingLength() const {
    const CConductorMeasure* p = GetConductorMeasure();
    return p != nullptr ? p->GetEndingSpan() : 0;
}

int CVerticalMeasure::GetEndingClosed() const {
    const CConductorMeasure* p = GetConductorMeasure();
    return p != nullptr ? p->GetEndingOption() : 0;
}

// ---- Description and locator

void CVerticalMeasure::AppendDescription(std::string& text) const {
    text += " measure # " + std::to_string(m_nMeasure);
}

CNotationPtr* CVerticalMeasure::CreateNotationPtr() {
    return new CVerticalMeasurePtr(this);
}

CVerticalMeasurePtr::CVerticalMeasurePtr(const CVerticalMeasure* pColumn)
    : CNotationPtr(pColumn), m_nMeasure(pColumn->GetMeasureNumber()) {}

BOOL CVerticalMeasurePtr::IsEqual(const CNotationPtr* pOther) const {
    return pOther->GetTargetClass() == GetTargetClass() &&
           static_cast<const CVerticalMeasurePtr*>(pOther)->m_nMeasure == m_nMeasure;
}

const CRuntimeClass* CVerticalMeasurePtr::GetTargetClass() const {
    return RUNTIME_CLASS(CVerticalMeasure);
}

CNotation* CVerticalMeasurePtr::Find() const {
    return m_pScore->FindVerticalMeasure(m_nMeasure);
}

// ---- Spacers

namespace {

TIMEVALUE SpacerTime(int nOrder) {
    return TIMEVALUE(TIMEVALUE::kStartSentinel, nOrder, 0, false);
}

CSpaceObject* FirstSpacerAt(const CVerticalMeasure* pColumn, int nOrder) {
    const CVerticalSlice* pSlice = pColumn->FindSlice(SpacerTime(nOrder));
    CVerticalObject* p = pSlice != nullptr ? pSlice->GetFirstObject() : nullptr;
    QV_ASSERT(p == nullptr || p->IsKindOf(RUNTIME_CLASS(CSpaceObject)));
    return static_cast<CSpaceObject*>(p);
}

} // namespace

CSpaceObject* CVerticalMeasure::CreateStartSpacer() {
    return new CSpaceObject(m_pSystem, m_nMeasure, SpacerTime(CSpaceObject::kStartSpacerOrder));
}

CSpaceObject* CVerticalMeasure::CreateEndSpacer() {
    return new CSpaceObject(m_pSystem, m_nMeasure, SpacerTime(CSpaceObject::kEndSpacerOrder));
}

CSpaceObject* CVerticalMeasure::FindStartSpacer() const {
    return FirstSpacerAt(this, CSpaceObject::kStartSpacerOrder);
}

CSpaceObject* CVerticalMeasure::FindEndSpacer() const {
    return FirstSpacerAt(this, CSpaceObject::kEndSpacerOrder);
}

} // namespace QV

namespace QV {

// ---- Layout marks

CNotation* CVerticalMeasureLayoutObject::GetParent() const {
    return m_pColumn;
}

POINT CVerticalMeasureLayoutObject::GetOffset() const {
    if ((m_nKind == kPageBreak || m_nKind == kSystemBreak) && m_pColumn != nullptr) {
        return POINT{-m_pColumn->GetOffset().x, 0};
    }
    return POINT{0, 0};
}

void CVerticalMeasureLayoutObject::OnUnlink() {
    CNotation::OnUnlink();
    CScore* pScore = GetScore();
    CSong* pSong = pScore != nullptr ? pScore->GetSong() : nullptr;
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    const int m = GetMeasureNumber();
    if (pSong == nullptr || pConductor == nullptr || m < 0 || m >= pConductor->GetMeasureCount()) {
        return;
    }
    CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(m);
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CStaffArrangement* pKey = pSong->GetStaffArrangement();
    switch (m_nKind) {
    case kPageBreak:
        pMeasure->SetLayoutBreakA(pUndo, pKey, 0);
        break;
    case kSystemBreak:
        pMeasure->SetLayoutBreakB(pUndo, pKey, 0);
        break;
    case kKeepMeasure:
        pMeasure->SetLayoutBreakC(pUndo, pKey, 0);
        break;
    case kKeepSystem:
        pMeasure->SetLayoutFlagD(pUndo, pKey, 0);
        break;
    default:
        break;
    }
}

void CVerticalMeasureLayoutObject::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent && m_pColumn != nullptr) {
        m_pColumn->DetachLayoutObject(this);
    }
    delete this;
}

namespace {

constexpr BYTE kKeepMeasureGlyph = 202;
constexpr BYTE kKeepSystemGlyph = 201;
// The step right of a kept measure's glyph (one staff space).
constexpr int kLayoutMarkStep = 64;

const char* LayoutMarkLabel(int nKind) {
    return nKind == CVerticalMeasureLayoutObject::kPageBreak ? "  page break  "
                                                              : " system break  ";
}

// The song's default text font of the current arrangement (slot 0).
int LabelFont(const CNotation* pObject) {
    CSong* pSong = pObject->GetSong();
    if (pSong == nullptr || pSong->GetFontManager() == nullptr) {
        return -1;
    }
    return pSong->GetFontManager()->GetGdiFontForSlot(pSong->GetStaffArrangement(), 0);
}

BOOL ShowsLayoutMarks(const CNotation* pObject) {
    const CScore* pScore = pObject->GetScore();
    return pScore != nullptr && pScore->ShowsLayoutHandles();
}

} // namespace

RECT CVerticalMeasureLayoutObject::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (pDC == nullptr || m_pColumn == nullptr || !ShowsLayoutMarks(this)) {
        return RECT{0, 0, 0, 0};
    }
    if (m_nKind == kPageBreak || m_nKind == kSystemBreak) {
        const int nFont = LabelFont(this);
        if (nFont < 0) {
            return RECT{0, 0, 0, 0};
        }
        const int nPrevious = pDC->SelectTextFont(nFont);
        SIZE size{0, 0};
        pDC->GetDC()->GetTextExtentPoint32("X", 1, &size);
        pDC->SetMode(nPrevious);
        return RECT{0, -size.cy, m_pColumn->m_nWidth, 0};
    }
    RECT r{0, 0, 0, 0};
    pDC->GetGlyphBox(0, 0, kKeepMeasureGlyph, r);
    if (m_nKind == kKeepMeasure) {
        OffsetRect(&r, kLayoutMarkStep, -128);
        return r;
    }
    RECT second{0, 0, 0, 0};
    pDC->GetGlyphBox(r.right, 0, kKeepSystemGlyph, second);
    UnionRect(&r, &r, &second);
    return r;
}

void CVerticalMeasureLayoutObject::Draw(CDurevaDC* pDC) {
    // A layout mark shows on the screen while the layout tool shows them, never on paper.
    if (m_pColumn == nullptr || !ShowsLayoutMarks(this) || pDC->GetDC()->IsPrinting()) {
        return;
    }
    CDC* pDevice = pDC->GetDC();
    const COLORREF colour = pDC->GetColorForFlags(&m_dwFlags);
    if (m_nKind == kPageBreak || m_nKind == kSystemBreak) {
        const char* pszLabel = LayoutMarkLabel(m_nKind);
        const int nFont = LabelFont(this);
        if (nFont < 0) {
            return;
        }
        const int nPrevious = pDC->SelectTextFont(nFont);
        SIZE size{0, 0};
        pDevice->GetTextExtentPoint32(pszLabel, static_cast<int>(std::strlen(pszLabel)), &size);
        const int nWidth = m_pColumn->m_nWidth;
        const int xText = (nWidth - size.cx) / 2;
        const int yLine = -size.cy / 2;
        const COLORREF oldText = pDevice->SetTextColor(colour);
        const int nOldBk = pDevice->SetBkMode(TRANSPARENT);
        pDevice->TextOut(xText, -size.cy, pszLabel, static_cast<int>(std::strlen(pszLabel)));
        pDevice->SetBkMode(nOldBk);
        pDevice->SetTextColor(oldText);
        CPen pen(m_nKind == kPageBreak ? PS_DASH : PS_DOT, 1, colour);
        const int nSaved = pDevice->SaveDC();
        pDevice->SelectObject(&pen);
        pDevice->MoveTo(0, yLine);
        pDevice->LineTo(xText, yLine);
        pDevice->MoveTo(xText + size.cx, yLine);
        pDevice->LineTo(nWidth, yLine);
        pDevice->RestoreDC(nSaved);
        pDC->SetMode(nPrevious);
        return;
    }
    if (m_nKind == kKeepMeasure) {
        pDC->DrawGlyphDevX(pDC->ScaleX(kLayoutMarkStep), -128, kKeepMeasureGlyph, &m_dwFlags);
        return;
    }
    RECT first{0, 0, 0, 0};
    pDC->GetGlyphBox(0, 0, kKeepMeasureGlyph, first);
    pDC->DrawGlyphDevX(0, 0, kKeepMeasureGlyph, &m_dwFlags);
    pDC->DrawGlyphDevX(pDC->ScaleX(first.right), 0, kKeepSystemGlyph, &m_dwFlags);
}

int CVerticalMeasureLayoutObject::GetMeasureNumber() const {
    return m_pColumn != nullptr ? m_pColumn->GetMeasureNumber() : -1;
}

CNotationPtr* CVerticalMeasureLayoutObject::CreateNotationPtr() {
    return new CVerticalMeasureLayoutObjectPtr(this);
}

CVerticalMeasureLayoutObjectPtr::CVerticalMeasureLayoutObjectPtr(
    const CVerticalMeasureLayoutObject* pMark)
    : CNotationPtr(pMark), m_nMeasure(pMark->GetMeasureNumber()),
      m_bSecond(pMark->GetColumn() != nullptr &&
                pMark->GetColumn()->GetLayoutObjectB(FALSE) == pMark) {}

BOOL CVerticalMeasureLayoutObjectPtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CVerticalMeasureLayoutObjectPtr*>(pOther);
    return p->m_nMeasure == m_nMeasure && p->m_bSecond == m_bSecond;
}

const CRuntimeClass* CVerticalMeasureLayoutObjectPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CVerticalMeasureLayoutObject);
}

CNotation* CVerticalMeasureLayoutObjectPtr::Find() const {
    CVerticalMeasure* pColumn = m_pScore->FindVerticalMeasure(m_nMeasure);
    if (pColumn == nullptr) {
        return nullptr;
    }
    return m_bSecond ? pColumn->GetLayoutObjectB(FALSE) : pColumn->GetLayoutObjectA(FALSE);
}

} // namespace QV
