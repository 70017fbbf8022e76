// The chord's lengthening over the rests that follow it.
#include "engine/notation/elements/Chord.h"

#include "engine/engrave/Ennote.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"

namespace QV {

BOOL CChord::LengthenOverFollowingRests(int nMetricUnit, CLocation* pRestsEnd) {
    if (IsRest() || m_heads.empty()) {
        return FALSE;
    }
    const CTrack* pTrack = GetStaffContext();
    CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr) {
        return FALSE;
    }
    // The rests one after the other, while the chord would stay within the unit.
    const int nStart = pConductor->GetAbsoluteTicks(GetLocation());
    int nEnd = -1;
    for (CChord* p = GetFollowingRest(); p != nullptr; p = p->GetFollowingRest()) {
        const CLocation restEnd = static_cast<CRest*>(p)->GetEndLocation();
        const int nRestEnd = pConductor->GetAbsoluteTicks(restEnd);
        if (nMetricUnit > 0 && nRestEnd - nStart > nMetricUnit) {
            break;
        }
        nEnd = nRestEnd;
        if (pRestsEnd != nullptr) {
            *pRestsEnd = restEnd;
        }
    }
    if (nEnd < 0) {
        return FALSE;
    }
    BOOL bChanged = FALSE;
    for (CNoteHead* pHead : m_heads) {
        // A tied note is lengthened from the start of its chain, with the note's duration
        // edit (which refuses grace notes and notes under an arpeggio or a tremolo).
        CNoteHead* pFirst = pHead->GetFirstOfTieChain();
        const auto* pNote = static_cast<const CEngraveNote*>(pFirst->GetEngrave());
        if (pNote == nullptr) {
            continue;
        }
        const int nChainStart = pConductor->GetAbsoluteTicks(pFirst->GetLocation());
        const int nWritten =
            pConductor->GetAbsoluteTicks(pNote->GetFirstEngraving()->GetLastPiece()->GetRelease()) -
            nChainStart;
        const int nNew = nEnd - nChainStart;
        if (nNew > nWritten && pFirst->ChangeDuration(nNew, 0, FALSE)) {
            bChanged = TRUE;
        }
    }
    return bChanged;
}

} // namespace QV
