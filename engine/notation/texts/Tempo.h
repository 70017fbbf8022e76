// Tempo marks: the text cell of a tempo marking of the conductor, shown above a system on
// its top staff that is not the conductor's (the conductor's when it is the only one).
// A tempo text may hold music glyphs as "\nnn" escapes (the note value of "\213= 120"):
// such a text is drawn and measured line by line with the glyphs in the music font, at
// three quarters of the music size; a text without escapes is drawn as every text cell.
#pragma once

#include "engine/notation/texts/Textcell.h"

#include <string>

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
    void Draw(CDurevaDC* pDC) override;
    void GetTextRect(CDurevaDC* pDC, RECT* pOut) const override;

    // Whether a text holds a music-glyph escape.
    static bool HasGlyphEscape(const std::string& text);

    // The track of the staff a tempo mark of the measure stands on, or null.
    static CTrack* FindStaffTrack(CScore* pScore, int nMeasure);
};

} // namespace QV
