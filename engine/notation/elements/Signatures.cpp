/*
 * Draws the key and time signature cells, applies edits of them to the song, and finds such a cell
 * again from a track and a measure number. The cells write their edits to the track measures or
 * the conductor and leave their own copy unchanged, so that copy still identifies the old run of
 * equal measures while an edit walks through it. Removing a signature means giving its run the
 * value of the measure before. Locators cache the cell they found and can search the score again
 * on request.
 */
#include "engine/notation/elements/Signatures.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

namespace QV {

IMPLEMENT_DYNAMIC(CKeySig, CCell)
IMPLEMENT_DYNAMIC(CMeter, CCell)

namespace {

// A nonzero arrangement value selects written pitch. An object without a score counts as concert
// pitch, because the callers negate this result to get bConcert.
bool ShowsWrittenPitch(const CNotation* pObject) {
    CScore* pScore = pObject->GetScore();
    return pScore != nullptr && pScore->GetArrangementValue() != 0;
}

KEYSIG KeyOf(const CTrackMeasure* pTM, bool bConcert) {
    return bConcert ? pTM->GetConcertKey() : pTM->GetWrittenKey();
}

} // namespace

// ---- Key signatures

CKeySig::CKeySig(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, const KEYSIG& key)
    : CCell(pSystem, nMeasure, TIMEVALUE(TIMEVALUE::kStartSentinel, kOrder, 0, false), pMeasure),
      m_key(key), m_previousKey(key) {
    JoinRow();
}

CNotationPtr* CKeySig::CreateNotationPtr() {
    return new CSignaturePtr(this, RUNTIME_CLASS(CKeySig));
}

void CKeySig::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    // With bKeepReused the cell stays as it is and the base class is not called at all, so the
    // base only ever sees FALSE for that flag. CMeter::Delete passes the flag on instead.
    if (bKeepReused) {
        return;
    }
    CCell::Delete(bRemoveFromParent, bDeleteChildren, FALSE, bNotify);
}

KEYSIG CKeySig::GetShownPreviousKey() const {
    CTrackMeasure* pTM = m_pMeasure != nullptr ? m_pMeasure->GetTrackMeasure() : nullptr;
    if (pTM != nullptr && pTM->GetKeyMark() != 0) {
        return m_previousKey;
    }
    return m_key;
}

void CKeySig::Draw(CDurevaDC* pDC) {
    pDC->SetMode(1);
    const KEYSIG shown = GetShownPreviousKey();
    const int nClef = m_pMeasure != nullptr ? m_pMeasure->GetClef() : CLEF_TREBLE;
    pDC->DrawKeySignature(m_key.m_nAccidentals, m_key.m_nKind, shown.m_nAccidentals, shown.m_nKind,
                          nClef, &m_dwFlags);
}

RECT CKeySig::GetDrawingRect(CDurevaDC* pDC) const {
    RECT r{0, 0, 0, 0};
    const int nClef = m_pMeasure != nullptr ? m_pMeasure->GetClef() : CLEF_TREBLE;
    pDC->GetKeySignatureRect(m_key.m_nAccidentals, m_key.m_nKind, m_previousKey.m_nAccidentals,
                             m_previousKey.m_nKind, nClef, r);
    // The measured rectangle is widened by 32 units on its right side only.
    r.right += 32;
    return r;
}

int CKeySig::LastMeasureWithSameKey(bool bConcert) const {
    CTrack* pTrack = GetStaffContext();
    const int nFirst = GetMeasureNumber();
    int nLast = nFirst;
    for (int m = nFirst; pTrack != nullptr; ++m) {
        CTrackMeasure* pTM = pTrack->GetMeasure(m, nullptr, false);
        // The run ends at the first measure that is missing or has another key. With this key in
        // measures 4 to 6 and another in 7, the result is 6. Without a track, the cell's own
        // measure comes back.
        if (pTM == nullptr || !CMeasure::IsSameKey(KeyOf(pTM, bConcert), m_key)) {
            break;
        }
        nLast = m;
    }
    return nLast;
}

void CKeySig::ApplyKey(const KEYSIG& key, bool bMark) {
    CTrack* pTrack = GetStaffContext();
    QV_ASSERT(pTrack != nullptr);
    CUndoManager* pUndo = GetUndoManager();
    // Keys are compared and stored in the same pitch view, concert or written, that the score
    // shows. Mixing the two would end the run at the wrong measure on a transposing track.
    const bool bConcert = !ShowsWrittenPitch(this);
    const int m0 = GetMeasureNumber();
    if (m0 > 0) {
        pTrack->GetMeasure(m0 - 1, pUndo, true);
    }
    // The change runs through every following measure of the track that shows the same
    // key, across systems, so that no later measure keeps the old key.
    int m = m0;
    for (;; ++m) {
        CTrackMeasure* pTM = pTrack->GetMeasure(m, pUndo, false);
        if (pTM == nullptr) {
            break;
        }
        // The first measure takes the new key without a test. Later ones are compared with m_key,
        // which still holds the old key because the loop never changes it. If measures 3 to 5
        // share the old key and 6 differs, 3 to 5 are set and m stops at 6.
        if (m > m0 && !CMeasure::IsSameKey(KeyOf(pTM, bConcert), m_key)) {
            break;
        }
        pTM->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, bConcert);
        // Every measure of the run has its mark rewritten, so marks left inside it are cleared;
        // only the first can receive a new one.
        pTM->SetKeyFlag(pUndo, bMark && m0 > 0 && m == m0 ? 1 : 0);
    }
    // When the run reaches the end of the track, m equals the measure count and there is no
    // following measure to mark.
    if (m < pTrack->GetMeasureCount()) {
        pTrack->GetMeasure(m, pUndo, true)->SetKeyFlag(pUndo, bMark ? 1 : 0);
    }
}

void CKeySig::OnUnlink() {
    const int m0 = GetMeasureNumber();
    CTrack* pTrack = GetStaffContext();
    if (m0 == 0 || pTrack == nullptr) {
        ApplyKey(KEYSIG(0, ACC_NONE), false);
        return;
    }
    CTrackMeasure* pPrevious = pTrack->GetMeasure(m0 - 1, GetUndoManager(), true);
    // The previous key is read in the pitch view in which ApplyKey will write it. Passing false
    // for the mark also clears the marks on the run and on the measure after it.
    ApplyKey(KeyOf(pPrevious, !ShowsWrittenPitch(this)), false);
}

// ---- Time signatures

CMeter::CMeter(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, const METER& meter)
    : CCell(pSystem, nMeasure, TIMEVALUE(TIMEVALUE::kStartSentinel, kOrder, 0, false), pMeasure),
      m_meter(meter) {
    JoinRow();
}

CNotationPtr* CMeter::CreateNotationPtr() {
    return new CSignaturePtr(this, RUNTIME_CLASS(CMeter));
}

void CMeter::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    CCell::Delete(bRemoveFromParent, bDeleteChildren, bKeepReused, bNotify);
}

void CMeter::Draw(CDurevaDC* pDC) {
    // The flags are changed in a local copy, so the replacement below lasts for this drawing only
    // and m_dwFlags keeps its state.
    DWORD dwFlags = m_dwFlags;
    if (CallAppService(kAppServiceAdjustmentBarlinesHidden, nullptr) != 0) {
        dwFlags = kNotationPrintSelection;
    }
    pDC->SetMode(1);
    CTrack* pTrack = GetStaffContext();
    pDC->DrawMeter(m_meter, pTrack != nullptr ? pTrack->GetStaffType() : 0, &dwFlags);
}

RECT CMeter::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    RECT r{0, 0, 0, 0};
    CTrack* pTrack = GetStaffContext();
    pDC->GetMeterRect(m_meter, pTrack != nullptr ? pTrack->GetStaffType() : 0, r);
    return r;
}

void CMeter::OnUnlink() {
    const int m0 = GetMeasureNumber();
    CScore* pScore = GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    // Measure 0 has no earlier meter to fall back on, so the conductor is left alone there.
    if (m0 == 0 || pConductor == nullptr) {
        return;
    }
    int nLast = m0;
    const int nCount = pConductor->GetMeasureCount();
    while (nLast + 1 < nCount) {
        METER next;
        pConductor->GetMeter(next, nLast + 1);
        // The run is compared with the cell's own copy of the meter. For a cell in measure 4 with
        // the same meter up to 7 and a change in 8, nLast becomes 7 and measures 4 to 7 take the
        // meter of measure 3.
        if (next != m_meter) {
            break;
        }
        ++nLast;
    }
    METER meter;
    METER grouping;
    pConductor->GetMeter(meter, m0 - 1);
    pConductor->GetBeamGrouping(grouping, m0 - 1);
    // pScore cannot be null here, since a conductor was obtained through it.
    pScore->Deselect(this);
    pConductor->SetMeter(m0, nLast, meter, grouping, true);
}

// ---- Locators

CSignaturePtr::CSignaturePtr(const CCell* pCell, const CRuntimeClass* pClass)
    : CNotationPtr(pCell), m_pTrack(pCell->GetStaffContext()),
      m_nMeasure(pCell->GetMeasureNumber()), m_pClass(pClass) {
    // The cell itself becomes the cached object, so a first Resolve with bUseCache returns it
    // without a search.
    m_pCachedObject = const_cast<CCell*>(pCell);
}

CSignaturePtr::CSignaturePtr(CScore* pScore, CTrack* pTrack, int nMeasure,
                             const CRuntimeClass* pClass)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_nMeasure(nMeasure), m_pClass(pClass) {}

// Passing FALSE forces a new search by track and measure. The result replaces the cache even when
// it is null, which happens when the measure or its signature cell is not found. A class other
// than CKeySig is looked up as a meter.
CNotation* CSignaturePtr::Resolve(BOOL bUseCache) {
    if (bUseCache && m_pCachedObject != nullptr) {
        return m_pCachedObject;
    }
    CMeasure* pMeasure =
        m_pScore != nullptr ? m_pScore->GetStaffMeasure(m_pTrack, m_nMeasure) : nullptr;
    CNotation* pFound = nullptr;
    if (pMeasure != nullptr) {
        pFound = m_pClass == RUNTIME_CLASS(CKeySig)
                     ? static_cast<CNotation*>(pMeasure->FindKeySigCell())
                     : static_cast<CNotation*>(pMeasure->FindMeterCell());
    }
    QV_ASSERT(pFound == nullptr || pFound->IsKindOf(m_pClass));
    m_pCachedObject = pFound;
    return pFound;
}

BOOL CSignaturePtr::IsEqual(const CNotationPtr* pOther) const {
    // Comparing the target classes first is what allows the cast below. The cached objects are not
    // compared, so two locators of the same place are equal even if they hold different cells.
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CSignaturePtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure;
}

} // namespace QV
