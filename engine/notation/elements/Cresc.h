// A hairpin: two straight lines that meet at one end and open to a width at the other,
// a crescendo (closed at the start) or a decrescendo (closed at the end). A hairpin split
// over systems shows in each part the widths the whole hairpin has at the split points.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

class CEngraveCrescendo;

// The two lines of a hairpin part in its system.
struct CHairpinLines {
    POINT upperStart;
    POINT upperEnd;
    POINT lowerStart;
    POINT lowerEnd;
};

class CCrescendo : public CSpanningObject {
    DECLARE_DYNAMIC(CCrescendo)
public:
    CCrescendo(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveCrescendo* pEngrave);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Crescendo"; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // In an outline the two lines count as they slope: the upper one where it rises above
    // the reference, the lower one where it reaches below it; elsewhere the rectangle.
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 3; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    // Handle 2 opens or closes the hairpin by twice the vertical movement; handles 0 and 1
    // move its closed point and its open end (a the tool's lock: the open end keeps its
    // height).
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext) override;

    CEngraveCrescendo* GetCrescendoEngrave() const;
    int GetDirection() const;
    void SetDirection(int nValue);
    int GetOpening() const;
    void SetOpening(int nWidth);
    // The closed end moves to the height of the open end.
    void MakeLevel();
    CHairpinLines GetLines(CDurevaDC* pDC) const;
    // The widths of a part's two ends for its fractions a/b and c/d and the opening.
    static void GetWidths(BOOL bDecrescendo, int a, int b, int c, int d, int nOpening, int& w1,
                          int& w2);
};

} // namespace QV
