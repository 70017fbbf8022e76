/*
 * Picks note heads by staff range, time range and one criterion, and makes them the score's
 * selection. The constructor sets the widest range for an arrangement, and SetRange and
 * SetCriterion narrow it before Apply walks the score's note heads and asks Passes about each one.
 * A head must meet the tie, time and staff tests before the criterion is looked at.
 */
#include "engine/notation/elements/NoteFltr.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

CNoteFilter::CNoteFilter(CStaffArrangement* pArrangement) : m_pArrangement(pArrangement) {
    // Without an arrangement the range stays unset, and Passes then refuses every head.
    if (pArrangement == nullptr) {
        return;
    }
    if (const CStaffDescription* p = pArrangement->GetFirstVisibleStaff(false)) {
        m_pFirstStaff = p->GetTrack();
    }
    if (const CStaffDescription* p = pArrangement->GetLastVisibleStaff()) {
        m_pLastStaff = p->GetTrack();
    }
    // The end of the song comes from the first visible staff's conductor; without one, the
    // locations keep their default values.
    if (const CConductor* pConductor =
            m_pFirstStaff != nullptr ? m_pFirstStaff->GetConductor() : nullptr) {
        m_start = CLocation(0, 0);
        pConductor->GetEndLocation(m_end);
    }
}

void CNoteFilter::SetRange(CTrack* pFirstStaff, CTrack* pLastStaff, const CLocation& start,
                           const CLocation& end) {
    m_pFirstStaff = pFirstStaff;
    m_pLastStaff = pLastStaff;
    m_start = start;
    m_end = end;
}

void CNoteFilter::SetCriterion(int nKind, int nValue) {
    m_nKind = nKind;
    m_nValue = nValue;
}

BOOL CNoteFilter::Passes(const CNoteHead* pHead) const {
    // A head tied from an earlier one is refused, so a tied note is represented by its first head.
    if (pHead->GetIncomingTie() != nullptr) {
        return FALSE;
    }
    const CLocation at = pHead->GetLocationByValue();
    // The range includes its start and excludes its end: from measure 2 to the start of measure 4,
    // heads in measures 2 and 3 pass and one exactly at the end does not.
    if (at < m_start || !(at < m_end)) {
        return FALSE;
    }
    if (m_pArrangement == nullptr ||
        !m_pArrangement->IsTrackBetween(pHead->GetStaffContext(), m_pFirstStaff, m_pLastStaff)) {
        return FALSE;
    }
    switch (m_nKind) {
    case kAllNotes:
        return TRUE;
    case kTopMelody:
        return pHead->IsMelodyNote();
    case kAccompaniment:
        return !pHead->IsMelodyNote();
    // A head of voice 0 passes neither of the two voice criteria.
    case kUpperVoice:
        return pHead->GetVoice() == 1;
    case kLowerVoice:
        return pHead->GetVoice() == 2;
    // The only criterion that reads m_nValue; either of the articulation's two codes may match it.
    // A chord without an articulation engraving fails.
    case kWithArticulation: {
        const CChord* pChord = pHead->GetChord();
        const CArticulation* pArticulation = pChord != nullptr ? pChord->GetArticulation() : nullptr;
        const CEngrave* pEngrave = pArticulation != nullptr ? pArticulation->GetEngrave() : nullptr;
        if (pEngrave == nullptr || !pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveArticulation))) {
            return FALSE;
        }
        const auto* pRecord = static_cast<const CEngraveArticulation*>(pEngrave);
        return pRecord->m_nFirstCode == m_nValue || pRecord->m_nSecondCode == m_nValue;
    }
    default:
        return FALSE;
    }
}

void CNoteFilter::Apply(CScore* pScore) const {
    // Cleared first, so the heads that pass replace the old selection and are not added to it.
    pScore->ClearSelection(FALSE);
    CDescendentIterator it;
    for (CNotation* p = pScore->FindFirstDescendent(&it, RUNTIME_CLASS(CNoteHead), TRUE, TRUE, TRUE);
         p != nullptr; p = pScore->FindNextDescendent(&it)) {
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CNoteHead)));
        if (Passes(static_cast<CNoteHead*>(p))) {
            pScore->SelectNotation(p, FALSE);
        }
    }
}

} // namespace QV
