// The slur tool: slurs and phrase marks added by dragging over notes, between a pair of
// notes, or with an accent on the first of them; refitted above or below their notes,
// moved by the arrow keys and bowed out or in.
#pragma once

#include "app/tools/SpanTool.h"

namespace QV {
class CChord;
class CSlur;
} // namespace QV

inline constexpr UINT ID_SLUR_ADD_BY_DRAG = 42975;
inline constexpr UINT ID_SLUR_ADD_TO_PAIR = 42976;
inline constexpr UINT ID_SLUR_ADD_WITH_ACCENT = 42977;
inline constexpr UINT ID_SLUR_FIT_ABOVE = 42740;
inline constexpr UINT ID_SLUR_FIT_BELOW = 42741;
inline constexpr UINT ID_SLUR_MOVE_UP = 42980;
inline constexpr UINT ID_SLUR_MOVE_DOWN = 42981;
inline constexpr UINT ID_SLUR_MOVE_LEFT = 42982;
inline constexpr UINT ID_SLUR_MOVE_RIGHT = 42983;
inline constexpr UINT ID_SLUR_BOW_OUT = 42985;
inline constexpr UINT ID_SLUR_BOW_IN = 42986;

class CSlurTool : public CSpanningObjectTool {
public:
    explicit CSlurTool(CMainFrame* pFrame);
    const CSpanToolLabels& GetLabels() const override;
    const CRuntimeClass* GetMarkClass() const override;
    BOOL AllowsHandleDrag() override { return FALSE; }
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    void OnHandleDragStart() override;
    void OnHandleDragEnd() override;

    BOOL IsPlacementAbove() const { return m_bAbove; }
    UINT GetAddMode() const { return m_nAddMode; }
    void OnMoveSlur(UINT nID);
    void OnBowSlur(UINT nID);
    void OnFitSlur(UINT nID);

protected:
    QV::CSpanningObject* CreateMark(CQLView* pView, QV::CDurevaDC* pDC,
                                    const CToolHitRecord& hit) override;
    int GetHandleToGrab(QV::CSpanningObject*) const override {
        return m_nAddMode == ID_SLUR_ADD_BY_DRAG ? 3 : -1;
    }
    int GetEndMeasure(const CToolHitRecord& hit) const override { return hit.nMeasure; }

private:
    // A slur from the chord at the hit to the next note, placed between the two.
    QV::CSpanningObject* AddToNextNote(CQLView* pView, QV::CDurevaDC* pDC,
                                       const CToolHitRecord& hit);
    BOOL m_bAbove = TRUE;
    UINT m_nAddMode = ID_SLUR_ADD_BY_DRAG;
    BOOL m_bCursorHidden = FALSE;
};
