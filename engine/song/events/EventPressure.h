// Pressure (after-touch) events: key pressure on one pitch (kind 0) or channel pressure
// (kind 1). They play but are not written to MIDI files.
#pragma once

#include "engine/song/events/EventContinuous.h"

namespace QV {

// The undoable fields of CEventPressure.
struct CEventPressureUndoState {
    int m_nKind = 0; // CEventPressure::kKeyPressure
    BYTE m_nPitch = 0;
    BYTE m_nPressure = 0;
};
using CEventPressureUndoSnapshot =
    CUndoStateSnapshot<CEventPressureUndoState, CEventOneToManyEngraveUndoSnapshot>;

class CEventPressure : public CEventContinuous, private CEventPressureUndoState {
    DECLARE_SERIAL(CEventPressure)
public:
    enum { kKeyPressure = 0, kChannelPressure = 1 };

    CEventPressure() = default;
    // Inserted into the stream when one is given.
    CEventPressure(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nKind, int nPitch,
                   int nPressure, bool bAppend);

    // The kind (16 bits), the pitch and the pressure (a byte each).
    void Serialize(CArchive& ar) override;

    // Equal kind and pressure, and for key pressure equal pitch.
    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // Pitch and pressure 0.
    void SetDefaultValue(CUndoManager* pUndo) override;
    // Any pressure event.
    bool IsSameStateAs(const CEvent* pOther) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    // Column 6 the pressure, column 8 the pitch of key pressure (display modes 0 to 2).
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    // Writes nothing: pressure is not exported to MIDI files.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;
    // The continuous test, and for key pressure the kind's pitch.
    bool MatchesGraphKind(const CGraphKind& kind) const override;

    void GetTypeText(std::string& text) const override;
    // The kind, without undo record.
    void SetSubType(int nSubKind) override;
    // The pressure.
    void SetValue(CUndoManager* pUndo, int nValue) override;
    // 0 to 127.
    bool ValidateContinuousEventValue(int nValue, std::string& error) const override;
    int GetSubType() const override { return m_nKind; }
    int GetValue() const override { return m_nPressure; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetKind() const { return m_nKind; }
    int GetPitch() const { return m_nPitch; }
    int GetPressure() const { return m_nPressure; }
    void SetPitch(CUndoManager* pUndo, int nPitch);
};

} // namespace QV
