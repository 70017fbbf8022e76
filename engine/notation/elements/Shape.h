// A free line between two points of the music: solid, dotted or dashed, wavy, or the
// wavy glissando and portamento lines with their word. It sits at its own heights, or
// level in a cell row of its staff.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

class CEngraveShape;

class CShape : public CSpanningObject {
    DECLARE_DYNAMIC(CShape)
public:
    CShape(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveShape* pEngrave);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Shape"; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const override;
    BOOL IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                        POINT parentOrigin) const override;
    BOOL AcceptsRectSelection() const override { return FALSE; }
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 2; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    // With a set (snap), the line is then made exactly horizontal or vertical.
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    int GetStartYOffset() const override;
    int GetEndYOffset() const override;
    int GetCellRow() const override;
    CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext) override;

    int GetKind() const;

private:
    CEngraveShape* GetShapeEngrave() const;
    // How far the pen's ink reaches beyond the line from one end to the other, logical units.
    int InkExtent(CDurevaDC* pDC) const;
};

} // namespace QV
