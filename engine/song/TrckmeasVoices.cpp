// Voice and tie maintenance of a track measure: the slices and continuation engravings a
// measure's notes need after its content changed.
#include "engine/song/Trckmeas.h"

#include "engine/song/Engine.h"
#include "engine/song/EngraveServices.h"
#include "engine/song/Trmsslic.h"
#include "engine/song/Zone.h"

namespace QV {

void CTrackMeasure::MoveNoteEndsAtBarline(CUndoManager* pUndo) {
    const CLocation barline(m_nMeasureIndex, GetLength());
    const CLocation nextStart(m_nMeasureIndex + 1, g_tvZero);
    for (CTrackMeasureSlice* s = m_pEarliestSlice; s != nullptr; s = s->m_pLater) {
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->GetRelease() == barline) {
                n->SetAsDurevadTimes(pUndo, nextStart, false);
            }
        }
    }
}

} // namespace QV
