#include "engine/engrave/Engrsong.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/services/NotationServices.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

BOOL EngraveSong(CUndoManager*, BOOL, CScore*, CSong* pSong, CConductor* pConductor,
                 CMidiDeviceConfig*, CDurevaDC*, void*, int* pnLayoutCount, int, int,
                 CEngravingFilter*) {
    const CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    if (pArrangement == nullptr || !pArrangement->HasVisibleNonConductorStaff()) {
        return FALSE;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        for (int i = 0; i < p->GetMeasureCount(); ++i) {
            if (CTrackMeasure* pMeasure = p->GetMeasure(i, nullptr, false)) {
                pMeasure->SetNeedsEngraving(false, false);
            }
        }
    }
    if (pnLayoutCount != nullptr) {
        *pnLayoutCount = pConductor->GetMeasureCount();
    }
    return TRUE;
}

} // namespace QV
