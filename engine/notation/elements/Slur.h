// A slur: one cubic curve between two points of the music, bowed above or below. A slur
// that crosses systems is drawn in each system as its share of one curve laid out along
// that system.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

class CChord;
class CEngraveSlur;

// The control points FitCurve gives a slur: x from their end's anchor, y as heights
// from the start staff's top.
struct CSlurControls {
    int nStartX = 0;
    int nStartY = 0;
    int nEndX = 0;
    int nEndY = 0;
};

class CSlur : public CSpanningObject {
    DECLARE_DYNAMIC(CSlur)
public:
    CSlur(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveSlur* pEngrave);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Slur"; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const override;
    BOOL AcceptsRectSelection() const override { return FALSE; }
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 4; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    // Handles 1 and 2 move the control points to the page point; handles 0 and 3 move the
    // start or the end to the location under it (refused, *pMoved clear, at or past the
    // other end) and fit the curve again.
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    // The outline, relative to the start staff's top.
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    int GetCellRow() const override { return 10; }
    CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext) override;

    CEngraveSlur* GetSlurEngrave() const;
    BOOL IsAbove() const;
    // The four points of this part's curve, in the owner system.
    void GetBezierPoints(CDurevaDC* pDC, POINT points[4]) const;
    // Fits the control points over the horizontal distance between the two locations,
    // bowed above or below.
    void FitCurve(CUndoManager* pUndo, int nDistance, BOOL bAbove, CDurevaDC* pDC);
    // Placement between two chords. k1 and k2 are the chords' kinds: a slur that starts
    // on a grace note before its principal (kind 4) or ends on one after it (kind 3) takes
    // the automatic side.
    // Placement 1 above, 2 below, 3 automatic: whether the slur goes above. The heights
    // are chord 1's top and bottom and chord 2's anchor heights for the codes 0 to 2.
    static BOOL ChooseAbove(int nPlacement, BOOL bStemUp1, BOOL bStemUp2, int k1, int k2,
                            int nTop1, int nBottom1, const int nCode2[3]);
    // The row of the anchor table, and the anchor codes of the start and end chord.
    static int GetAnchorRow(BOOL bStemUp1, BOOL bStemUp2, int k1, int k2);
    static void GetAnchorCodes(int nRow, BOOL bAbove, int& nStart, int& nEnd);
    // A chord's anchor height (absolute) for a code: 0 its first head's top - 16, 1 its top
    // - 16, 2 its last head's bottom + 16, 3 its bottom + 16; code 4 (a grace note at both
    // ends) anchors to the chord's top or bottom as 1 or 3 do.
    static int GetAnchorHeight(CChord* pChord, int nCode, BOOL bAbove, CDurevaDC* pDC);
    // Sets the slur's ends on the two chords and fits its curve.
    void PlaceBetweenChords(CChord* pChord1, const CLocation& location1, CChord* pChord2,
                            const CLocation& location2, int nPlacement, CDurevaDC* pDC);

    // The arithmetic of FitCurve: the offsets of the ends and their heights.
    static CSlurControls ComputeControls(int nDistance, int nStartX, int nEndX, int nStartY,
                                         int nEndY, BOOL bAbove);
};

} // namespace QV
