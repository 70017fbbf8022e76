// Instrument sound-change engravings: the text cell that shows a sound-change event of the
// track, linked both ways with it. The event plays one tick before the earliest note at
// the engraving's slice.
#pragma once

#include "engine/engrave/Entextc.h"

namespace QV {

class CEventInstrumentSoundChange;

class CEngraveInstrumentSoundChange : public CEngraveTextCell {
    DECLARE_SERIAL(CEngraveInstrumentSoundChange)
public:
    CEngraveInstrumentSoundChange() = default;

    // The text-cell record, then the event (reference, null allowed).
    void Serialize(CArchive& ar) override;
    // The event forgets its engraving and is deleted, then the engraving is.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;
    bool IsIndependentOfNotes() const override { return true; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEventInstrumentSoundChange* GetEvent() const { return m_pEvent; }
    // Records the state and stores the event link (the event keeps its own side).
    void SetEvent(CUndoManager* pUndo, CEventInstrumentSoundChange* pEvent);
    // The earliest performed attack of the notes of the engraving's slice; false without
    // a slice or a note there.
    virtual bool GetEarliestNoteStart(int& nTick) const;

    CEventInstrumentSoundChange* m_pEvent = nullptr;
};

class CEngraveInstrumentSoundChangeUndoSnapshot : public CEngraveTextCellUndoSnapshot {
public:
    CEventInstrumentSoundChange* m_pEvent = nullptr;
};

} // namespace QV
