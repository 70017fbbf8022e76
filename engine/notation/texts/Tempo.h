// Tempo marks: the text cell of a tempo marking of the conductor, shown above a system on
// its top staff that is not the conductor's (the conductor's when it is the only one).
#pragma once

#include "engine/notation/texts/Textcell.h"

namespace QV {

class CConductor;
class CEngraveTempo;

class CTempo : public CTextCell {
    DECLARE_DYNAMIC(CTempo)
public:
    static constexpr int kRow = 3;

    // Without a record, the conductor's tempo record of the slice is found or made.
    CTempo(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int nMeasure,
           const TIMEVALUE& time, CEngraveTempo* pRecord);

    int GetRow() const override { return kRow; }
    int GetDefaultFontSlot() const override { return 4; }
    BOOL GetOptionB() const override { return FALSE; }

    // The track of the staff a tempo mark of the measure stands on, or null.
    static CTrack* FindStaffTrack(CScore* pScore, int nMeasure);
};

} // namespace QV
