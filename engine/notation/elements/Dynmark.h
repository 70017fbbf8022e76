// Dynamic marks: the cell that shows one dynamic marking ("p", "mf", "sfz", "cresc", ...)
// at a time of a staff measure, from its engraving. The placement chooses the cell row,
// whether the mark hangs above or below its point, and whether it follows the chord at
// its slice:
//   0: row 0, below, at the stored offset;
//   1 / 2: row 10, above the top / below the bottom of the chord cell at the slice (the
//          staff's middle line without one), one staff space away, x the stored x;
//   3: row 8, above; 4: row 15, below; 5: row 16, below, lowered by the staff's measure
//      value (3 to 5 at the stored offset, one staff space away).
#pragma once

#include "engine/notation/texts/Textcell.h"

namespace QV {

class CEngraveDynamicMark;
class CLocation;

class CDynamicMark : public CCell {
    DECLARE_DYNAMIC(CDynamicMark)
public:
    // Without an engraving, one is made on the track measure's slice.
    CDynamicMark(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                 const TIMEVALUE& time, CEngraveDynamicMark* pEngrave);
    ~CDynamicMark() override;

    // The dynamic tool's command: a new mark at the location, selected when allowed.
    static CDynamicMark* Create(CScore* pScore, CTrack* pTrack, const CLocation& location);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Dynamic Mark"; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    void Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    BOOL IsSpanningDynamic() const override;
    BOOL IsFreeFloatingMark() const override { return TRUE; }
    int GetRow() const override { return m_nRow; }

    // Each setter records the engraving for undo first.
    void SetDynamic(int nCode);
    int GetDynamic() const;
    // Moves the cell to the placement's row and clears the offset.
    void SetPlacement(int nPlacement);
    int GetPlacement() const;
    void SetOffset(int x, int y);
    POINT GetOffsetPoint() const;

    // The row of a placement (the engine assertion for one outside 0 to 5).
    static int RowOfPlacement(int nPlacement);
    // The anchor of the drawing, relative to the cell's row line.
    POINT GetAnchor(CDurevaDC* pDC) const;

    // The global font of song font slot 0, or -1 without an arrangement.
    int GetFontIndex() const;

private:
    CEngraveDynamicMark* m_pEngrave = nullptr;
    int m_nRow = 15;
};

} // namespace QV
