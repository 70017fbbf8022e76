// Tempo events: microseconds per quarter note, in the conductor's stream. The tempo
// context reads them to turn ticks into time; they have no playback entry of their own.
// Their continuous value is the tempo in quarter notes per minute.
#pragma once

#include "engine/song/events/EventContinuous.h"

namespace QV {

class CConductor;

// The undoable fields of CEventTempo.
struct CEventTempoUndoState {
    int m_nTempo = 500000; // microseconds per quarter note
};
using CEventTempoUndoSnapshot =
    CUndoStateSnapshot<CEventTempoUndoState, CEventOneToManyEngraveUndoSnapshot>;

class CEventTempo : public CEventContinuous, public CEventTempoUndoState {
    DECLARE_SERIAL(CEventTempo)
public:
    CEventTempo() = default;
    // The microseconds must be at least 1. Inserted into the stream when one is given.
    CEventTempo(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nMicroseconds,
                bool bAppend);

    // The microseconds (32 bits).
    void Serialize(CArchive& ar) override;

    // A tempo event with equal microseconds.
    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // 60 per minute (1000000 microseconds).
    void SetDefaultValue(CUndoManager* pUndo) override;
    // Any tempo event.
    bool IsSameStateAs(const CEvent* pOther) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    // Column 6: the tempo in quarter notes per minute, in the transaction "Set Tempo".
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsTempo() const override { return true; }
    bool IsShownByFilter(const CEventListFilter& filter) const override;
    // The time as the base stretches it; the microseconds scale by old / new length, so
    // that the stretch lasts as long as before.
    void StretchTime(CUndoManager* pUndo, int nOldLength, int nNewLength) override;

    void GetTypeText(std::string& text) const override;
    // Quarter notes per minute (at least 1).
    void SetValue(CUndoManager* pUndo, int nValue) override;
    bool ValidateContinuousEventValue(int nValue, std::string& error) const override;
    // Quarter notes per minute.
    int GetValue() const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetMicroseconds() const { return m_nTempo; }
    // At least 1.
    void SetMicroseconds(CUndoManager* pUndo, int nMicroseconds);
};

// "Save Adjusted Tempo": every tempo event of the conductor gets its microseconds divided
// by the factor (the playback tempo percentage / 100, above 0). A song without tempo
// events gets one at tick 0 of 500000 / factor, unless the factor is 1.
void ApplyTempoFactor(CUndoManager* pUndo, CConductor* pConductor, double factor);

} // namespace QV
