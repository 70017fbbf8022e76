// Key-signature events: a key (count of accidentals 0 to 7 and their kind) in the
// conductor's stream. The measures hold the song's keys; export makes these events from
// them (BuildKeySignatureEvents) for the MIDI file.
#pragma once

#include "engine/song/events/Event.h"
#include "engine/song/music/Notedefs.h"

namespace QV {

class CConductor;

// The undoable fields of CEventKeySig.
struct CEventKeySigUndoState {
    KEYSIG m_key{0, ACC_NONE};
};
using CEventKeySigUndoSnapshot = CUndoStateSnapshot<CEventKeySigUndoState, CEventUndoSnapshot>;

class CEventKeySig : public CEvent, private CEventKeySigUndoState {
    DECLARE_SERIAL(CEventKeySig)
public:
    CEventKeySig() = default;
    // Inserted into the stream when one is given.
    CEventKeySig(CUndoManager* pUndo, CEventStream* pStream, int nTime, const KEYSIG& key,
                 bool bAppend);

    // The count and the kind (16 bits each).
    void Serialize(CArchive& ar) override;

    // Equal count, and equal kind unless there are no accidentals.
    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsStateEvent() const override { return true; }
    // Any key signature.
    bool IsSameStateAs(const CEvent* pOther) const override;
    // Written only from the conductor's stream.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    // Never shown.
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    const KEYSIG& GetKey() const { return m_key; }
    void SetKey(CUndoManager* pUndo, const KEYSIG& key);
};

// For MIDI-file export: a key-signature event, appended, at the start of every conductor
// measure whose concert key differs from the measure before (before the first measure the
// key has no accidentals). Every measure must exist.
void BuildKeySignatureEvents(CUndoManager* pUndo, CConductor* pConductor);

} // namespace QV
