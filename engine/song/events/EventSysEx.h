// System-exclusive events: a whole message (from its leading F0 to its final F7), held by
// the event itself or, for a named message, by one of the song's named batches that any
// number of events refer to. An event with a batch plays, writes and shows the batch's
// bytes; its own bytes stay as they were.
#pragma once

#include "engine/song/events/Event.h"

#include <vector>

namespace QV {

class CNamedSysEx;

// The undoable fields of CEventSysEx.
struct CEventSysExUndoState {
    CNamedSysEx* m_pBatch = nullptr;
    std::vector<BYTE> m_data;
};
using CEventSysExUndoSnapshot = CUndoStateSnapshot<CEventSysExUndoState, CEventUndoSnapshot>;

class CEventSysEx : public CEvent, private CEventSysExUndoState {
    DECLARE_SERIAL(CEventSysEx)
public:
    CEventSysEx() = default;
    // An unnamed message. Inserted into the stream when one is given.
    CEventSysEx(CUndoManager* pUndo, CEventStream* pStream, int nTime, const BYTE* pData,
                int nLength, bool bAppend);

    // The batch (an object reference), the length of the own bytes (32 bits) and the own
    // bytes.
    void Serialize(CArchive& ar) override;

    // Two events are the same when they refer to the same batch or carry the same bytes.
    bool IsSameAs(const CEvent* pOther) const override;
    // The batch and the own bytes.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsStateEvent() const override { return true; }
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    bool HasChoiceList() const override { return true; }
    // Column 6: "unnamed" and the names of the song's batches.
    bool GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const override;
    // Column 6 names the message (a new name makes a new batch with the bytes), column 8
    // takes the bytes as hexadecimal.
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    bool IsChasedOnPlay(CPlaybackQueue* pContext) const override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    // Only a message of at least two bytes.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNamedSysEx* GetBatch() const { return m_pBatch; }
    // The batch's when named, else the own.
    int GetLength() const;
    const BYTE* GetData() const;
    // Replaces the own bytes.
    void SetData(CUndoManager* pUndo, const BYTE* pData, int nLength);
    void SetBatch(CUndoManager* pUndo, CNamedSysEx* pBatch);
    // The batch's bytes become the own bytes, and the batch is forgotten.
    void DetachFromBatch(CUndoManager* pUndo);
};

} // namespace QV
