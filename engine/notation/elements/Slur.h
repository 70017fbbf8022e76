// A slur: one cubic curve between two points of the music, bowed above or below. A slur
// that crosses systems is drawn in each system as its share of one curve laid out along
// that system.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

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
    // The arithmetic of FitCurve: the offsets of the ends and their heights.
    static CSlurControls ComputeControls(int nDistance, int nStartX, int nEndX, int nStartY,
                                         int nEndY, BOOL bAbove);
};

} // namespace QV
