#include "engine/notation/texts/Tempo.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CTempo, CTextCell)

CTrack* CTempo::FindStaffTrack(CScore* pScore, int nMeasure) {
    CSystem* pSystem = pScore->FindSystemForMeasure(nMeasure);
    CStaff* pStaff = pSystem != nullptr ? pSystem->GetTopStaff(TRUE) : nullptr;
    return pStaff != nullptr ? pStaff->GetTrack() : nullptr;
}

CTempo::CTempo(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int nMeasure,
               const TIMEVALUE& time, CEngraveTempo* pRecord)
    : CTextCell(pScore, FindStaffTrack(pScore, nMeasure), nMeasure, time) {
    if (pRecord == nullptr) {
        pRecord = pConductor->GetOrCreateEngraveTempo(nMeasure, time, pUndo, true);
    }
    LinkRecord(pRecord);
}

} // namespace QV
