/*
 * Ties a spelling cell to its record: the one handed in, or else the track's own for that measure
 * and time, fetched before LinkRecord, which asserts a non-null record.
 */
#include "engine/notation/texts/SPELLING.h"

#include "engine/engrave/Entextc.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

namespace QV {

IMPLEMENT_DYNAMIC(CSpelling, CTextCell)

CSpelling::CSpelling(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                     const TIMEVALUE& time, CEngraveSpelling* pRecord)
    : CTextCell(pScore, pTrack, nMeasure, time) {
    if (pRecord == nullptr) {
        pRecord = pTrack->GetOrCreateEngraveSpelling(nMeasure, time, pUndo, true);
    }
    LinkRecord(pRecord);
}

} // namespace QV
