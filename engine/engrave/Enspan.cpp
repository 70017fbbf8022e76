/*
 * Places a spanning engraving in its track measure and makes its links to the next and previous
 * object undoable.
 */
#include "engine/engrave/Enspan.h"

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

// ---------------------------------------------------------------------------------------
// CEngraveSpanningObject

IMPLEMENT_SERIAL(CEngraveSpanningObject, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveSpanningObject::CEngraveSpanningObject(CUndoManager* pUndo, CTrackMeasure* pMeasure)
    : CEngrave(pUndo) {
    // The owner is set first, so it is in place when the measure takes the object.
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
}

CUndoSnapshot* CEngraveSpanningObject::CreateUndoSnapshot() {
    return new CEngraveSpanningObjectUndoSnapshot;
}

// The links are copied as bare pointers. A restore resets this object's two links, while its
// neighbours' links depend on their own snapshots.
void CEngraveSpanningObject::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    // The unchecked cast relies on CreateUndoSnapshot making this type; a subclass with a snapshot
    // of its own must derive it from this one.
    auto* p = static_cast<CEngraveSpanningObjectUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pNextObject = m_pNextObject;
        p->m_pPrevObject = m_pPrevObject;
    } else {
        m_pNextObject = p->m_pNextObject;
        m_pPrevObject = p->m_pPrevObject;
    }
}

} // namespace QV
