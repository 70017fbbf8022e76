// Continuous events: one value that holds until the next event of the same kind. The
// kind is a run-time class plus a sub-kind (the controller number for controllers).
//
// The least form the tracks need: controller events with their number and value, their
// record (the controller as a byte, the value as a 16-bit word), copying, comparison and
// MIDI output, and tempo events with their value. RPN/NRPN, pitch bend and pressure join them with
// the continuous events' own code.
#pragma once

#include "engine/song/Event.h"

namespace QV {

class CEventContinuous : public CEvent {
    DECLARE_SERIAL(CEventContinuous)
public:
    CEventContinuous() = default;
    CEventContinuous(CUndoManager* pUndo, int nTime) : CEvent(pUndo, nTime) {}

    bool IsStateEvent() const override { return true; }
    // The sub-kind (the controller number of a controller).
    virtual int GetSubType() const { return 0; }
    virtual int GetValue() const { return 0; }
    virtual void SetValue(CUndoManager* pUndo, int nValue);
};

class CEventControlChange : public CEventContinuous {
    DECLARE_SERIAL(CEventControlChange)
public:
    CEventControlChange() = default;
    // Inserted into the stream when one is given.
    CEventControlChange(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nController,
                        int nValue, bool bAppend);

    void Serialize(CArchive& ar) override;

    bool IsSameAs(const CEvent* pOther) const override;
    bool IsSameStateAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsControlChange() const override { return true; }
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    int GetSubType() const override { return m_nController; }
    int GetValue() const override { return m_nValue; }
    void SetValue(CUndoManager* pUndo, int nValue) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    BYTE m_nController = 0;
    int m_nValue = 0;
};

// A tempo: microseconds per quarter note (at least 1).
class CEventTempo : public CEventContinuous {
    DECLARE_SERIAL(CEventTempo)
public:
    CEventTempo() = default;
    CEventTempo(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nTempo, bool bAppend);

    void Serialize(CArchive& ar) override;

    bool IsSameAs(const CEvent* pOther) const override;
    bool IsSameStateAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsTempo() const override { return true; }
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    int GetValue() const override { return m_nTempo; }
    void SetValue(CUndoManager* pUndo, int nValue) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nTempo = 500000;
};

class CEventTempoUndoSnapshot : public CEventOneToManyEngraveUndoSnapshot {
public:
    int m_nTempo = 0;
};

class CEventControlChangeUndoSnapshot : public CEventOneToManyEngraveUndoSnapshot {
public:
    BYTE m_nController = 0;
    int m_nValue = 0;
};

} // namespace QV
