// Continuous events: one value that holds until the next event of the same kind. A kind
// is a run-time class plus a sub-kind (the controller number of a controller, the kind of
// a pressure event); each kind has a value range, defaults, a step, a name and value
// texts, so that the graph and continuous-data tools treat every kind alike.
//
// The classes: tempo (EVNTTMPO.h), controller (here), registered and non-registered
// parameter (EventParameterNumber.h, derived from the controller), pitch bend
// (EventPitchBend.h) and pressure (EventPressure.h).
//
// Controllers 0 to 31 other than volume (7) and pan (10) hold 14-bit values: the value's
// high 7 bits go out on the controller and its low 7 bits on controller number + 32.
#pragma once

#include "engine/song/events/Event.h"

#include <string>

namespace QV {

class CConductor;

// One row of the controller table.
struct CControllerInfo {
    int nNumber;
    int nLsbPartner; // the controller of the low 7 bits; 0: none, a 7-bit controller
    int nDefault;    // the value assumed where no event of the controller precedes
    int nSecondDefault;
    int nFlagA;
    int nFlagB;
    int bSwitch;
    int nDisplayKind; // how its values are shown, 0 to 8
    const char* pszName;
};

// The 53 known controllers, in their fixed order.
const CControllerInfo* GetControllerTable(int& nCount);
// The row of a controller, or null.
const CControllerInfo* FindControllerInfo(int nController);
// The row's index, or -1.
int FindControllerIndex(int nController);
// 53: the device configuration keeps per-controller data for that many.
int GetControllerCount();
// The controller that carries the other half of a value in playback and MIDI files:
// 0 to 31 pair with number + 32 (7 and 10 marked 7-bit only), 99 with 98, 101 with 100.
// False when the controller has no pair.
bool GetControllerPair(int nController, int& nPair, bool& b7BitOnly);

// What the continuous-data tools know of a kind.
struct CValueKindInfo {
    int nMin = 0;
    int nDefault = 0;
    int nMax = 0;
    int nSecondDefault = 0;
    int nStep = 0;
    bool bSwitch = false;
    int nFixed = 30;
    int n14Bit = 0; // 100 for 14-bit kinds
    int nFlagA = 0;
    int nFlagB = 0;
    std::string name;
};

class CEventContinuous : public CEvent {
    DECLARE_SERIAL(CEventContinuous)
public:
    CEventContinuous() = default;
    CEventContinuous(CUndoManager* pUndo, int nTime) : CEvent(pUndo, nTime) {}

    bool IsStateEvent() const override { return true; }
    // Column 6: one number ("%x" in display mode 1, else "%i") plus the display offset,
    // checked by ValidateContinuousEventValue, stored by SetValue in the transaction
    // "Set " and the type text. Other columns: the base's.
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    // The event's class and sub-kind.
    bool MatchesGraphKind(const CGraphKind& kind) const override;
    // A copy at time + nTickOffset in the destination that takes the place of the
    // destination's event of this class (or derived) and sub-kind at that tick, if any
    // (EvntstrmEdit.cpp).
    CEventContinuous* CloneReplacing(CUndoManager* pUndo, CEventStream* pDestination,
                                     int nTickOffset) const;

    // ---- The continuous events' own operations [what the base does].
    virtual void GetTypeText(std::string& text) const; // [nothing]
    // Without undo record.
    virtual void SetSubType(int nSubKind); // [nothing]
    // A null manager records nothing.
    virtual void SetValue(CUndoManager* pUndo, int nValue); // [nothing]
    // [false, with a message asking for an override]
    virtual bool ValidateContinuousEventValue(int nValue, std::string& error) const;
    virtual int GetSubType() const { return 0; }
    virtual int GetValue() const { return 0; }
    virtual bool IsSwitch() const { return false; }

    // The range, defaults, step and name of a kind; false for a class that is not a
    // continuous kind. The tempo range is the song's tempo-graph range.
    static bool GetValueKindInfo(const CRuntimeClass* pClass, int nSubKind,
                                 const CConductor* pConductor, CValueKindInfo& info);
    // A new event of the kind, appended to the track's stream (tempo value in quarter
    // notes per minute); null for a class the factory does not make. With
    // bRemoveDuplicates every other event of the kind at the same tick is deleted. A
    // switch controller snaps to 0 or 127 (63 stays).
    static CEventContinuous* Create(CUndoManager* pUndo, const CRuntimeClass* pClass, int nSubKind,
                                    CTrack* pTrack, int nTime, int nValue, bool bRemoveDuplicates);
    // The description, range text and value text of a value of a kind in a display mode
    // (0 decimal, 1 hexadecimal, 2 musical units).
    static void FormatValue(const CRuntimeClass* pClass, int nSubKind, int nValue, int nDisplayMode,
                            std::string& description, std::string& range, std::string& valueText);

protected:
    // Opens the transaction "Set " followed by the type text, stores, ends it.
    void SetValueInCommand(CSong* pSong, CUndoManager* pUndo, int nValue);
};

// The undoable fields of CEventControlChange.
// The value first, so that the controller number and the legacy flag share one word.
struct CEventControlChangeUndoState {
    int m_nValue = 0;
    BYTE m_nController = 0;
};
using CEventControlChangeUndoSnapshot =
    CUndoStateSnapshot<CEventControlChangeUndoState, CEventOneToManyEngraveUndoSnapshot>;

class CEventControlChange : public CEventContinuous, public CEventControlChangeUndoState {
    DECLARE_SERIAL(CEventControlChange)
public:
    CEventControlChange() = default;
    // Inserted into the stream when one is given; bNotify calls the application's notify
    // hook after the insertion.
    CEventControlChange(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nController,
                        int nValue, bool bAppend, bool bNotify = true);

    // The controller (a byte) and the value (16 bits). Before schema 448 the value is one
    // byte: controllers 32 to 63, 98 and 100 then mark the event as the low half of a
    // pair; 0 to 31 (but 7 and 10), 99 and 101 take it as the high 7 bits. Before 440 one
    // more byte follows.
    void Serialize(CArchive& ar) override;

    bool IsSameAs(const CEvent* pOther) const override;
    // Copies controller and value.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // By the row's display kind: 64 for kind 2, 8192 for kind 5, else 0.
    void SetDefaultValue(CUndoManager* pUndo) override;
    // A controller event of the same number.
    bool IsSameStateAs(const CEvent* pOther) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    // Balance, pan and the switches.
    bool HasChoiceList() const override;
    bool GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const override;
    // Column 6 outside display mode 1: 64 for pan, 8192 for balance.
    int GetDisplayOffset(int nColumn, int nDisplayMode) const override;
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    bool IsChasedOnPlay(CPlaybackQueue* pContext) const override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsControlChange() const override { return true; }
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    // The table name, or "Ctlr type %i".
    void GetTypeText(std::string& text) const override;
    // The controller number.
    void SetSubType(int nSubKind) override;
    void SetValue(CUndoManager* pUndo, int nValue) override;
    bool ValidateContinuousEventValue(int nValue, std::string& error) const override;
    int GetSubType() const override { return m_nController; }
    int GetValue() const override { return m_nValue; }
    // 64 to 69 and 80 to 83.
    bool IsSwitch() const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetController() const { return m_nController; }
    // Set only by a file older than schema 448 that gave this event as the low half of a
    // controller pair.
    bool IsLegacyLowHalf() const { return m_bLegacy != 0; }

    BYTE m_bLegacy = 0;

protected:
    // The messages of the controller's value, at the time, with the extra word 3.
    void QueueControllerValue(CTrack* pTrack, int nTick, CPlaybackQueue* pContext,
                              int nChannel) const;
};

} // namespace QV
