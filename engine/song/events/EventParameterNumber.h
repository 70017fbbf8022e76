// Registered (controller 101) and non-registered (every other number, 99 in practice)
// parameter events: the controller's value is the parameter number, and the event adds
// the parameter value that data entry (controllers 6 and 38) carries.
//
// The parameter value is kept as data entry sends it: high 7 bits * 128 + low 7 bits.
// For the pitch-bend sensitivity (RPN 0) the high 7 bits are semitones and the low 7 bits
// cents; its texts show and take "semitones,cents".
#pragma once

#include "engine/song/events/EventContinuous.h"

namespace QV {

// The undoable fields of CEventRPNorNRPN.
struct CEventRPNorNRPNUndoState {
    int m_nParameterValue = 0;
};
using CEventRPNorNRPNUndoSnapshot =
    CUndoStateSnapshot<CEventRPNorNRPNUndoState, CEventControlChangeUndoSnapshot>;

class CEventRPNorNRPN : public CEventControlChange, private CEventRPNorNRPNUndoState {
    DECLARE_SERIAL(CEventRPNorNRPN)
public:
    enum { kRpn = 101, kNrpn = 99 };
    enum { kPitchBendSensitivity = 0, kFineTuning = 1 };

    CEventRPNorNRPN() = default;
    // Inserted into the stream when one is given. bPending: the parameter number still
    // waits for its low half (while recording).
    CEventRPNorNRPN(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nController,
                    int nParameter, int nParameterValue, bool bPending, bool bAppend);

    // The controller's record, then the parameter value (16 bits).
    void Serialize(CArchive& ar) override;

    // Equal controller, parameter number and parameter value.
    bool IsSameAs(const CEvent* pOther) const override;
    // Controller, parameter number and value; not pending.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // RPN 0: two semitones. Others: the controller's default (parameter number 0).
    void SetDefaultValue(CUndoManager* pUndo) override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    // The RPN names in column 5.
    bool HasChoiceList() const override;
    bool GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const override;
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    // The parameter number (101/100 or 99/98), then data entry 6 and 38.
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    // The parameter number, then controller 6 (and 38 when the low 7 bits are not 0).
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    bool IsRpn() const { return m_nController == kRpn; }
    int GetParameter() const { return m_nValue; }
    int GetParameterValue() const { return m_nParameterValue; }
    bool IsPending() const { return m_bPending != 0; }
    void SetPending(bool b) { m_bPending = b ? 1 : 0; }
    void SetParameter(CUndoManager* pUndo, int nParameter) { SetValue(pUndo, nParameter); }
    void SetParameterValue(CUndoManager* pUndo, int nValue);
    // "Pitch Bend Sensitivity" ... for RPN 0 to 4, "RPN param %i", or "NRPN param".
    void GetNameText(std::string& text) const;
    // For a pitch-bend sensitivity: semitones * 100 + cents.
    int GetSensitivityCents() const;

private:
    bool IsSensitivity() const { return IsRpn() && m_nValue == kPitchBendSensitivity; }

    int m_bPending = 0; // transient
};

} // namespace QV
