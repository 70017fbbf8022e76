// A track changes its instrument with two kinds of event: the plain program change of a
// MIDI file or a recording, and the instrument sound change, the engine's own engraved
// form: a bank and program change, a key switch (a note that switches the sound of a
// sampled instrument) or a channel switch. A sound change carries a name, is shown by a
// sound-change engraving and plays one tick before the earliest note at its score
// location.
#pragma once

#include "engine/song/events/Event.h"

#include <string>

namespace QV {

class CEngraveInstrumentSoundChange;

// The undoable fields of CEventProgramChange.
struct CEventProgramChangeUndoState {
    BYTE m_nProgram = 0;
};
using CEventProgramChangeUndoSnapshot =
    CUndoStateSnapshot<CEventProgramChangeUndoState, CEventUndoSnapshot>;

class CEventProgramChange : public CEvent, private CEventProgramChangeUndoState {
    DECLARE_SERIAL(CEventProgramChange)
public:
    CEventProgramChange() = default;
    // Inserted into the stream when one is given.
    CEventProgramChange(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nProgram,
                        bool bAppend);

    // The program (a byte).
    void Serialize(CArchive& ar) override;

    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsStateEvent() const override { return true; }
    // Any program change.
    bool IsSameStateAs(const CEvent* pOther) const override;
    bool IsChasedOnPlay(CPlaybackQueue* pContext) const override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    virtual int GetProgram() const { return m_nProgram; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    void SetProgram(CUndoManager* pUndo, int nProgram);
};

// The undoable fields of CEventInstrumentSoundChange.
struct CEventInstrumentSoundChangeUndoState {
    int m_nKind = 0; // CEventInstrumentSoundChange::kBankProgram
    int m_nValue = 0;
    BYTE m_nProgram = 0;
    std::string m_strName{};
    CEngraveInstrumentSoundChange* m_pEngrave = nullptr;
};
using CEventInstrumentSoundChangeUndoSnapshot =
    CUndoStateSnapshot<CEventInstrumentSoundChangeUndoState, CEventUndoSnapshot>;

class CEventInstrumentSoundChange : public CEvent, private CEventInstrumentSoundChangeUndoState {
    DECLARE_SERIAL(CEventInstrumentSoundChange)
public:
    enum { kBankProgram = 0, kKeySwitch = 1, kChannelSwitch = 2 };

    CEventInstrumentSoundChange() = default;
    // The value is the bank (kind 0, controller-0 value * 128 + controller-32 value), the
    // key (kind 1, a byte) or the channel 0 to 15 (kind 2). With a hint the insertion
    // walks from the hint, else the event is appended.
    CEventInstrumentSoundChange(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nKind,
                                int nValue, int nProgram, CEngraveInstrumentSoundChange* pEngrave,
                                CEvent* pHint);

    // From schema 501: the kind (16 bits) and its values (kind 0 the program, a byte, and
    // the bank, 16 bits; kind 1 the key, a byte; kind 2 the channel, 16 bits), the
    // engraving and the name. Before: the program, the bank and the engraving.
    void Serialize(CArchive& ar) override;

    // The same kind; kind 0 equal bank and program, kinds 1 and 2 equal value and name.
    bool IsSameAs(const CEvent* pOther) const override;
    // Kind, value and program; no name, no engraving.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // Deletes the engraving first.
    void Delete(CUndoManager* pUndo) override;
    // The time of its playback: one tick before the earliest note at its score location.
    int GetTime() const override;
    bool IsStateEvent() const override { return true; }
    // Any sound change.
    bool IsSameStateAs(const CEvent* pOther) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    // The engraving's notation object.
    CNotation* GetNotationObject() const override;
    void DetachEngravings(CUndoManager* pUndo) override;
    bool IsChasedOnPlay(CPlaybackQueue* pContext) const override;
    // By kind: a key-switch note, a channel switch, or the bank select of the track
    // device's mode followed by the program change.
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    bool IsInstrumentSoundChange() const override { return true; }
    // Kind 0 writes the bank select (when the bank changed) and the program on the track's
    // writing channel; kinds 1 and 2 only change the track's writing state.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    virtual int GetProgram() const { return m_nProgram; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetKind() const { return m_nKind; }
    int GetBank() const { return m_nValue; }
    int GetKey() const { return m_nValue & 0xFF; }
    int GetChannel() const { return m_nValue; }
    const std::string& GetName() const { return m_strName; }
    CEngraveInstrumentSoundChange* GetEngraving() const { return m_pEngrave; }
    // Ticks from the stored time to the playback time: 0 without engraving or notes.
    int GetPlaybackOffset() const;

    void SetKind(CUndoManager* pUndo, int nKind);
    void SetBankProgram(CUndoManager* pUndo, int nBank, int nProgram);
    void SetKeySwitch(CUndoManager* pUndo, int nKey);
    void SetChannelSwitch(CUndoManager* pUndo, int nChannel);
    void SetName(CUndoManager* pUndo, const std::string& name);
    void SetEngraving(CUndoManager* pUndo, CEngraveInstrumentSoundChange* pEngrave);

private:
    // The column-4 text of the kind.
    const char* GetKindText() const;
    int GetBankSelectMode() const;
};

} // namespace QV
