// Tie-arc directions of a slice: per MIDI pitch, an arc forced up or down (a pitch stands
// in at most one of the two maps; a pitch in neither takes the default direction). The
// tie pass draws the ties; this engraving makes no notation of its own.
#pragma once

#include "Undo/src/UndoState.h"
#include "engine/engrave/engrave.h"

#include <bitset>

namespace QV {

class CEngraveNote;

// The undoable fields of CEngraveTie.
struct CEngraveTieUndoState {
    std::bitset<128> m_up;
    std::bitset<128> m_down;
};

using CEngraveTieUndoSnapshot = CUndoStateSnapshot<CEngraveTieUndoState, CEngraveUndoSnapshot>;

class CEngraveTie : public CTrackMeasureSliceEngrave, public CEngraveTieUndoState {
    DECLARE_SERIAL(CEngraveTie)
public:
    CEngraveTie() = default;
    CEngraveTie(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);

    // From schema 447 the up map and the down map, 16 bytes each (bit n of byte n / 8 for
    // pitch n). Before, a count (word) and that many 32-bit entries: the low byte a pitch,
    // the next byte not 0 for the up map.
    void Serialize(CArchive& ar) override;
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    void CreateNotationObject(CUndoManager*, CScore*, CTrack*, int, const TIMEVALUE&) override {}

    static CEngraveTie* FindOrCreate(CTrackMeasureSlice* pSlice, CUndoManager* pUndo, bool bCreate);
    static CEngraveTie* FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                     CUndoManager* pUndo, bool bCreate);
    // Only marks the measure: the caller records the engraving first.
    void SetArcDirection(CUndoManager* pUndo, int nPitch, bool bUp);
    // With bDeleteIfEmpty the engraving deletes itself when no pitch is left.
    void ClearArcDirection(CUndoManager* pUndo, int nPitch, bool bDeleteIfEmpty);
    bool GetArcDirection(int nPitch, bool& bUp) const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The arc direction forced for the note's pitch at its slice; false when none is.
bool GetTieArcDirectionOfNote(const CEngraveNote* pNote, bool& bUp);

} // namespace QV
