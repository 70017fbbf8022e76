// An octave line: a label ("8va", "8va bassa", "15ma" or the short form), a dotted line,
// and at the line's end a hook toward the staff. It stands in a cell row of its staff.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

class CEngraveOctave;

class COctave : public CSpanningObject {
    DECLARE_DYNAMIC(COctave)
public:
    COctave(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveOctave* pEngrave);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "8va"; }
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void OnUnlink() override;
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 2; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    int GetCellRow() const override;
    CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext) override;

    int GetKind() const;
    void SetKind(CUndoManager* pUndo, int nKind);
    static const char* GetLabel(int nKind, BOOL bLong);
    const char* GetLabel(BOOL bLong) const { return GetLabel(GetKind(), bLong); }
    // The line's height from the row position: above the staff -64, below 64.
    static int GetLineHeight(int nKind);
    int GetLineHeight() const { return GetLineHeight(GetKind()); }
    // The label this part shows (none on a continuation), given its width.
    const char* ChooseLabel(CDurevaDC* pDC, int nWidth) const;

private:
    CEngraveOctave* GetOctaveEngrave() const;
};

} // namespace QV
