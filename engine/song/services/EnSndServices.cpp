/*
 * Links a sound-change engraving to its event and carries that link through files and undo.
 */
#include "engine/song/services/EnSndServices.h"

#include "engine/song/events/Evntprog.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEngraveInstrumentSoundChange, CEngrave, 513 | VERSIONABLE_SCHEMA)

void CEngraveInstrumentSoundChange::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pEvent;
    } else {
        ar >> m_pEvent;
    }
}

CUndoSnapshot* CEngraveInstrumentSoundChange::CreateUndoSnapshot() {
    return new CEngraveInstrumentSoundChangeUndoSnapshot;
}

// The cast relies on CreateUndoSnapshot having made the snapshot, so the two must change together.
void CEngraveInstrumentSoundChange::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveInstrumentSoundChangeUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pEvent = m_pEvent;
    } else {
        m_pEvent = p->m_pEvent;
    }
}

void CEngraveInstrumentSoundChange::SetEvent(CUndoManager* pUndo,
                                             CEventInstrumentSoundChange* pEvent) {
    // Saved before the pointer changes, so that undo finds the old event; the event's own side of
    // the link is not touched here.
    SaveUndoState(pUndo);
    m_pEvent = pEvent;
}

bool CEngraveInstrumentSoundChange::GetEarliestNoteStart(int&) const {
    return false;
}

} // namespace QV
