// The notation that a track's slices make for a score: the objects that show the slice
// engravings on the track's staff.

#include "engine/engrave/engrave.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

void CTrack::CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                          CEngravingFilter* pFilter) {
    CSong* pSong = pScore->GetSong();
    const CStaffArrangement* pArrangement =
        pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    const CStaffDescription* pStaff =
        pArrangement != nullptr ? pArrangement->FindStaffOfTrack(this) : nullptr;
    if (pStaff == nullptr) {
        return;
    }
    // Only the measures whose notation the run cleared are made again.
    const int nLast = std::min(pScore->GetLastMeasure(), GetMeasureCount() - 1);
    for (int m = std::max(pScore->GetFirstMeasure(), 0); m <= nLast; ++m) {
        CTrackMeasure* pMeasure = GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr || !pMeasure->NeedsEngraving()) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            POSITION pos = nullptr;
            for (CTrackMeasureSliceEngrave* p = s->GetFirstEngraving(pos); p != nullptr;
                 p = s->GetNextEngraving(pos)) {
                if (!p->IsHiddenBy(pStaff, pFilter)) {
                    p->CreateNotationObject(pUndo, pScore, this, m, s->GetTime());
                }
            }
        }
    }
}

void CSong::CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                         CStaffArrangement* pArrangement,
                                         CEngravingFilter* pFilter) {
    if (pArrangement == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr) {
            p->GetTrack()->CreateSliceEngravingNotation(pUndo, pScore, pFilter);
        }
    }
}

} // namespace QV
