#include "engine/engrave/EnSnd.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/Evntprog.h"
#include "engine/song/measures/Trmsslic.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEngraveInstrumentSoundChange, CEngraveTextCell, 513 | VERSIONABLE_SCHEMA)

void CEngraveInstrumentSoundChange::Serialize(CArchive& ar) {
    CEngraveTextCell::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pEvent;
    } else {
        ar >> m_pEvent;
    }
}

void CEngraveInstrumentSoundChange::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    if (CEventInstrumentSoundChange* pEvent = m_pEvent) {
        SetEvent(pUndo, nullptr);
        pEvent->SetEngraving(pUndo, nullptr);
        pEvent->Delete(pUndo);
    }
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

bool CEngraveInstrumentSoundChange::IsHiddenBy(const CStaffDescription*,
                                               const CEngravingFilter* pFilter) const {
    return pFilter != nullptr && pFilter->m_bHideSoundChanges != 0 && m_text.empty();
}

CUndoSnapshot* CEngraveInstrumentSoundChange::CreateUndoSnapshot() {
    return new CEngraveInstrumentSoundChangeUndoSnapshot;
}

void CEngraveInstrumentSoundChange::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngraveTextCell::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveInstrumentSoundChangeUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pEvent = m_pEvent;
    } else {
        m_pEvent = p->m_pEvent;
    }
}

void CEngraveInstrumentSoundChange::SetEvent(CUndoManager* pUndo,
                                             CEventInstrumentSoundChange* pEvent) {
    SaveUndoState(pUndo);
    m_pEvent = pEvent;
}

bool CEngraveInstrumentSoundChange::GetEarliestNoteStart(int& nTick) const {
    if (m_pOwner == nullptr || !m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice))) {
        return false;
    }
    const auto* pSlice = static_cast<const CTrackMeasureSlice*>(m_pOwner);
    bool bFound = false;
    for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        if (p->GetEvent() == nullptr) {
            continue;
        }
        const int nAttack = p->GetAttackTick();
        if (!bFound || nAttack < nTick) {
            nTick = nAttack;
            bFound = true;
        }
    }
    return bFound;
}

} // namespace QV
