// Fingerings: the cell in the note row that stacks the fingering digits of the notes of
// one chord cell above or below the chord. The digits are the note heads' (each with its
// substitution digit); the cell's engraving holds the placement.
#pragma once

#include "engine/notation/texts/Textcell.h"

namespace QV {

class CChord;
class CChordCell;
class CEngraveFingering;

class CFingering : public CCell {
    DECLARE_DYNAMIC(CFingering)
public:
    static constexpr int kRow = 10;
    static constexpr int kMaxDigits = 5;

    CFingering(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
               const TIMEVALUE& time, CEngraveFingering* pEngrave);
    ~CFingering() override;

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Fingering"; }
    void Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    // The drawing's rectangle (the cell's origin need not lie in it).
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    int GetRow() const override { return kRow; }

    BOOL IsAbove() const;
    // The digits of the cell's notes that have one (at most five, 0-terminated) and their
    // substitution digits; answers the count.
    static int CollectDigits(BYTE* pDigits, BYTE* pSubstitutes, const CChordCell* pCell);
    // The chord the digits stand at, or null; its anchor y (top or bottom extreme) goes to
    // pnAnchor.
    CChord* GetAnchorChord(CDurevaDC* pDC, int* pnAnchor) const;

private:
    CChordCell* FindChordCell() const;
    int GetFontIndex() const;
    CEngraveFingering* m_pEngrave = nullptr;
};

} // namespace QV
