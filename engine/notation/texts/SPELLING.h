// Spellings: a text the user enters at a slice of a track, in the spelling row below the
// staff.
#pragma once

#include "engine/notation/texts/Textcell.h"

namespace QV {

class CEngraveSpelling;

class CSpelling : public CTextCell {
    DECLARE_DYNAMIC(CSpelling)
public:
    static constexpr int kRow = 12;

    // Without a record, the track's spelling record of the slice is found or made.
    CSpelling(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
              const TIMEVALUE& time, CEngraveSpelling* pRecord);

    int GetRow() const override { return kRow; }
    int GetDefaultFontSlot() const override { return 3; }
};

} // namespace QV
