// Pass-through events: a meta event of a MIDI file kept as it came (its type byte and
// data), written back unchanged. XF chord meta events (type 127, seven bytes beginning
// 43 7B 01) are transposed with the song.
#pragma once

#include "engine/song/events/Event.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

namespace QV {

// The undoable fields of CEventPassThrough.
struct CEventPassThroughUndoState {
    BYTE m_nType = 0;
    std::vector<BYTE> m_data{};
};
using CEventPassThroughUndoSnapshot =
    CUndoStateSnapshot<CEventPassThroughUndoState, CEventUndoSnapshot>;

class CEventPassThrough : public CEvent, private CEventPassThroughUndoState {
    DECLARE_SERIAL(CEventPassThrough)
public:
    // The record holds the length in 16 bits: import keeps no longer meta event.
    static constexpr int kMaxLength = 65535;

    CEventPassThrough() = default;
    // The length must be 0 to kMaxLength. Inserted into the stream when one is given.
    CEventPassThrough(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nType,
                      const BYTE* pData, int nLength, bool bAppend);

    // The type (a byte), the length (16 bits) and the data.
    void Serialize(CArchive& ar) override;

    // Equal type and data.
    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsStateEvent() const override { return true; }
    // Both of type 6; or both of type 127 beginning with "XFhd", or both with "XFln".
    bool IsSameStateAs(const CEvent* pOther) const override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    // Only for the meta type 240.
    bool IsPassThrough() const override;
    // Never shown.
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetType() const { return m_nType; }
    int GetLength() const { return static_cast<int>(m_data.size()); }
    const BYTE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    void SetData(CUndoManager* pUndo, const BYTE* pData, int nLength);

    // Seven bytes beginning 43 7B 01.
    bool IsXFChord() const;
    // Moves the chord's root (data byte 3: the letter 1 C .. 7 B in the low 3 bits, the
    // accidental 2 flat, 3 natural, 4 sharp in the high 4 bits) by the semitones and
    // spells it in the key.
    void TransposeXFChordRoot(CUndoManager* pUndo, int nSemitones, const KEYSIG& key);
};

// The XF chord root byte moved by the semitones and spelled in the key.
int TransposeXFChordRootByte(int nRoot, int nSemitones, const KEYSIG& key);

} // namespace QV
