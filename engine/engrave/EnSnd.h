// Instrument sound-change engravings: the text cell that shows a sound-change event of the
// track, linked both ways with it. The event plays one tick before the earliest note at
// the engraving's slice.
#pragma once

#include "Undo/src/UndoState.h"
#include "engine/engrave/Entextc.h"

namespace QV {

class CEventInstrumentSoundChange;
class CTrack;

// The undoable fields of CEngraveInstrumentSoundChange.
struct CEngraveInstrumentSoundChangeUndoState {
    CEventInstrumentSoundChange* m_pEvent = nullptr;
};

using CEngraveInstrumentSoundChangeUndoSnapshot =
    CUndoStateSnapshot<CEngraveInstrumentSoundChangeUndoState, CEngraveTextCellUndoSnapshot>;

class CEngraveInstrumentSoundChange : public CEngraveTextCell,
                                      public CEngraveInstrumentSoundChangeUndoState {
    DECLARE_SERIAL(CEngraveInstrumentSoundChange)
public:
    CEngraveInstrumentSoundChange() = default;
    // Taken by the slice, its measure marked; the event is attached (a new one when null).
    CEngraveInstrumentSoundChange(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                  CEventInstrumentSoundChange* pEvent);

    // Text and font index copied; a new event copied from the source's, in the slice's track.
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;

    // The text-cell record, then the event (reference, null allowed).
    void Serialize(CArchive& ar) override;
    // The event forgets its engraving and is deleted, then the engraving is.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;
    bool IsIndependentOfNotes() const override { return true; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // Links the event both ways; a null event is replaced by a new one at the slice's time.
    // The application hears of the event once, after the link.
    void AttachEvent(CUndoManager* pUndo, CEventInstrumentSoundChange* pEvent);
    // Records the state and forgets the event.
    void DetachEvent(CUndoManager* pUndo);

    void SetText(CUndoManager* pUndo, const std::string& text);
    void SetFontIndex(CUndoManager* pUndo, int nFontIndex);

    // Each changes the event, then marks the measure.
    void SetProgram(CUndoManager* pUndo, int nBank, int nProgram);
    void SetKeySwitch(CUndoManager* pUndo, int nPitch);
    void SetChannel(CUndoManager* pUndo, int nChannel);
    void SetKind(CUndoManager* pUndo, int nKind);
    void SetName(CUndoManager* pUndo, const std::string& name);
    void GetProgram(int& nBank, int& nProgram) const;
    int GetKeySwitch() const;
    int GetChannel() const;
    int GetKind() const;
    std::string GetName() const;

    CEventInstrumentSoundChange* GetEvent() const { return m_pEvent; }
    // Records the state and stores the event link (the event keeps its own side).
    void SetEvent(CUndoManager* pUndo, CEventInstrumentSoundChange* pEvent);
    // The earliest performed attack of the notes of the engraving's slice; false without
    // a slice or a note there.
    virtual bool GetEarliestNoteStart(int& nTick) const;
};

// Every sound-change event of the track without an engraving gets one, in the slice at its
// time (made when missing).
void EngraveInstrumentSoundChanges(CTrack* pTrack, CUndoManager* pUndo);

} // namespace QV
