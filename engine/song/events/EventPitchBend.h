// Pitch-bend events: the high and low 7 bits of the bend. The value is (MSB - 64) * 128 +
// LSB, from -8192 to 8191; 0 (MSB 64, LSB 0) is the centre. The bend range in cents
// comes from a linked RPN pitch-sensitivity event, 200 (two semitones) without one.
#pragma once

#include "engine/song/events/EventContinuous.h"

namespace QV {

class CEventRPNorNRPN;

// The undoable fields of CEventPitchBend.
struct CEventPitchBendUndoState {
    BYTE m_nMsb = 64;
    BYTE m_nLsb = 0;
};
using CEventPitchBendUndoSnapshot =
    CUndoStateSnapshot<CEventPitchBendUndoState, CEventOneToManyEngraveUndoSnapshot>;

class CEventPitchBend : public CEventContinuous, private CEventPitchBendUndoState {
    DECLARE_SERIAL(CEventPitchBend)
public:
    CEventPitchBend() = default;
    // Inserted into the stream when one is given.
    CEventPitchBend(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nLsb, int nMsb,
                    bool bAppend);

    // LSB, MSB (a byte each); before schema 440 one more byte follows.
    void Serialize(CArchive& ar) override;

    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // The centre.
    void SetDefaultValue(CUndoManager* pUndo) override;
    // Any pitch-bend event.
    bool IsSameStateAs(const CEvent* pOther) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    // Column 6: the value (mode 0), the value + 8192 in hexadecimal (mode 1), or
    // "semitones,cents" over the sensitivity (mode 2), in the transaction "Set Pitch Bend".
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    void GetTypeText(std::string& text) const override;
    // LSB = value & 127, MSB = (value + 8192) >> 7.
    void SetValue(CUndoManager* pUndo, int nValue) override;
    // -8192 to 8191.
    bool ValidateContinuousEventValue(int nValue, std::string& error) const override;
    int GetValue() const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetLsb() const { return m_nLsb; }
    int GetMsb() const { return m_nMsb; }
    // The bend range in cents: the linked event's parameter value, 200 without a link or
    // when that is 0.
    int GetSensitivity() const;
    CEventRPNorNRPN* GetSensitivityLink() const { return m_pSensitivity; }

private:
    void SetBytes(CUndoManager* pUndo, int nMsb, int nLsb);

    CEventRPNorNRPN* m_pSensitivity = nullptr; // not stored; nothing sets it yet
};

} // namespace QV
