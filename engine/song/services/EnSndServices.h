// What the sound-change events use of the engraving that shows them in the score. This
// is the least form the events need: the link back to the event, and the note look-up
// that places a sound change's playback one tick before the earliest note at its score
// location. The text-cell engravings complete it under the same name.
#pragma once

#include "engine/song/services/EngraveServices.h"

namespace QV {

class CEventInstrumentSoundChange;

class CEngraveInstrumentSoundChange : public CEngrave {
    DECLARE_SERIAL(CEngraveInstrumentSoundChange)
public:
    CEngraveInstrumentSoundChange() = default;
    explicit CEngraveInstrumentSoundChange(CUndoManager* pUndo) : CEngrave(pUndo) {}

    // The engraving record, then the event.
    void Serialize(CArchive& ar) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEventInstrumentSoundChange* GetEvent() const { return m_pEvent; }
    void SetEvent(CUndoManager* pUndo, CEventInstrumentSoundChange* pEvent);
    // The earliest performance start of the notes of the slice at the engraving's
    // location; false when there is no such slice or it holds no note.
    virtual bool GetEarliestNoteStart(int& nTick) const;

    CEventInstrumentSoundChange* m_pEvent = nullptr;
};

class CEngraveInstrumentSoundChangeUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEventInstrumentSoundChange* m_pEvent = nullptr;
};

} // namespace QV
