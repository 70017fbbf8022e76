/*
 * Shows a clef as a cell of a staff measure and carries edits of it back to the song. The cell's
 * time decides its nature: a start sentinel marks the clef at the start of a measure, any other
 * time a change inside it, and drawing, editing and unlinking branch on that. Edits go to the
 * track measures and leave the cell's own kind as it is. CClefPtr remembers track, measure and
 * time, so that a clef can be found again after its cell has been replaced.
 */
#include "engine/notation/elements/Clef.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

namespace QV {

IMPLEMENT_DYNAMIC(CClef, CCell)

namespace {

// Time zero becomes the sentinel that IsStartClef tests for; another time keeps its fraction and
// gets the kChangeGrace value, which sets the clef apart from other cells at the same fraction.
TIMEVALUE ClefCellTime(const TIMEVALUE& time) {
    if (time.IsZero()) {
        return TIMEVALUE(TIMEVALUE::kStartSentinel, CClef::kStartOrder, 0, false);
    }
    return TIMEVALUE(time.m_nNumerator, time.m_nDenominator, CClef::kChangeGrace, true);
}

} // namespace

CClef::CClef(int nMeasure, const TIMEVALUE& time, CSystem* pSystem, CMeasure* pMeasure, int nKind)
    : CCell(pSystem, nMeasure, ClefCellTime(time), pMeasure), m_nKind(nKind) {
    JoinRow();
}

int CClef::LineCount() const {
    CStaff* pStaff = GetStaff();
    return pStaff != nullptr ? pStaff->GetLineCount() : 5;
}

CNotationPtr* CClef::CreateNotationPtr() {
    return new CClefPtr(this);
}

void CClef::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    // With bKeepReused the call does nothing at all, so the cell stays in place; past this test
    // the flag is known to be false, and FALSE is passed on.
    if (bKeepReused) {
        return;
    }
    CCell::Delete(bRemoveFromParent, bDeleteChildren, FALSE, bNotify);
}

// Without a staff the answer is FALSE, and Draw then asks for the small clef.
BOOL CClef::IsFullSize() const {
    CStaff* pStaff = GetStaff();
    return IsStartClef() && pStaff != nullptr &&
           pStaff->GetFirstMeasure(TRUE) == GetMeasureNumber();
}

void CClef::Draw(CDurevaDC* pDC) {
    pDC->SetMode(1);
    pDC->DrawClef(m_nKind, LineCount(), !IsFullSize(), &m_dwFlags);
}

RECT CClef::GetDrawingRect(CDurevaDC* pDC) const {
    RECT r{0, 0, 0, 0};
    pDC->GetClefRect(m_nKind, LineCount(), !IsStartClef(), r);
    r.right += pDC->Metrics().headWidthLog / 3;
    return r;
}

void CClef::SetClefKind(int nKind) {
    CTrack* pTrack = GetStaffContext();
    QV_ASSERT(pTrack != nullptr);
    CUndoManager* pUndo = GetUndoManager();
    const int nMeasure = GetMeasureNumber();
    // A change inside the measure has its own record, found by time, and later measures are not
    // touched.
    if (!IsStartClef()) {
        CTrackMeasure* pTM = pTrack->GetMeasure(nMeasure, pUndo, false);
        if (pTM != nullptr) {
            pTM->SetMidMeasureClef(GetTime(), nKind);
        }
        return;
    }
    const int nOld = m_nKind;
    // The clef is stored per measure, so the new kind is written onward until a measure starts
    // with something other than the old kind or the track ends. If measures 5 to 8 hold 0, 0, 3,
    // 0, setting 1 at measure 5 gives 1, 1, 3, 0. The first measure is written whatever it holds.
    for (int m = nMeasure;; ++m) {
        CTrackMeasure* pTM = pTrack->GetMeasure(m, pUndo, false);
        if (pTM == nullptr || (m > nMeasure && pTM->GetClef() != nOld)) {
            break;
        }
        pTM->SetClef(pUndo, nKind);
    }
}

void CClef::OnUnlink() {
    CTrack* pTrack = GetStaffContext();
    if (pTrack == nullptr) {
        return;
    }
    CUndoManager* pUndo = GetUndoManager();
    const int nMeasure = GetMeasureNumber();
    if (!IsStartClef()) {
        CTrackMeasure* pTM = pTrack->GetMeasure(nMeasure, pUndo, false);
        if (pTM == nullptr) {
            return;
        }
        // The record is taken out of its track measure before it is deleted, so the measure does
        // not keep a pointer to a deleted record.
        if (CTrackMidMeasureClef* pChange = pTM->FindMidMeasureClef(GetTime(), false)) {
            pTM->RemoveMidMeasureClef(pUndo, pChange);
            pChange->Delete(pUndo, false);
        }
        pTM->SetNeedsEngraving(true, true);
        return;
    }
    // A measure cannot be without a start clef, so removal means taking over the clef in force at
    // the end of the previous measure. SetClefKind carries it on through the measures that shared
    // the removed kind. Measure 0 has no predecessor and keeps its clef.
    if (nMeasure >= 1) {
        CTrackMeasure* pPrevious = pTrack->GetMeasure(nMeasure - 1, pUndo, false);
        if (pPrevious != nullptr) {
            SetClefKind(pPrevious->GetClefAtEnd());
        }
    }
}

// ---- Locator

CClefPtr::CClefPtr(const CClef* pClef)
    : CNotationPtr(pClef), m_pTrack(pClef->GetStaffContext()),
      m_nMeasure(pClef->GetMeasureNumber()), m_time(pClef->GetTime()) {
    m_pCachedObject = const_cast<CClef*>(pClef);
}

// Starts without a cached cell, so the first Resolve searches. The time is stored as given and
// does not pass through ClefCellTime.
CClefPtr::CClefPtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_nMeasure(nMeasure), m_time(time) {}

CNotation* CClefPtr::Resolve(BOOL bUseCache) {
    // The cached pointer is returned unchecked; a caller that may have outlived the cell must pass
    // FALSE to force a search.
    if (bUseCache && m_pCachedObject != nullptr) {
        return m_pCachedObject;
    }
    CMeasure* pMeasure =
        m_pScore != nullptr ? m_pScore->GetStaffMeasure(m_pTrack, m_nMeasure) : nullptr;
    CNotation* pFound = nullptr;
    if (pMeasure != nullptr) {
        pFound = m_time.IsMeasureStartSentinel()
                     ? static_cast<CNotation*>(pMeasure->FindStartClef())
                     : pMeasure->FindRowTenCellAt(m_time.m_nNumerator, m_time.m_nDenominator);
    }
    QV_ASSERT(pFound == nullptr || pFound->IsKindOf(RUNTIME_CLASS(CClef)));
    // A failed search also clears the cache, so the next call searches again.
    m_pCachedObject = pFound;
    return pFound;
}

BOOL CClefPtr::IsEqual(const CNotationPtr* pOther) const {
    // The class comparison must come first, since it is what justifies the cast below.
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CClefPtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure && p->m_time == m_time;
}

const CRuntimeClass* CClefPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CClef);
}

} // namespace QV
