// A sustain-pedal mark under a staff, in the bracket style (a line with end ticks) or the
// sign style (the music font's pedal-down and pedal-up signs); and the two conversions
// between pedal marks and the sustain controller of the performance.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

class CEngravePedal;
class CSelection;

class CPedal : public CSpanningObject {
    DECLARE_DYNAMIC(CPedal)
public:
    // The sustain controller, the least value that presses it, and the shortest press
    // that is shown as a mark (in ticks, exclusive).
    static constexpr int kSustainController = 64;
    static constexpr int kPressThreshold = 63;
    static constexpr int kShortestPress = 120;

    CPedal(CSystem* pOwner, CSpanningObject* pPrevious, CEngravePedal* pEngrave);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Pedal"; }
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 2; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    int GetCellRow() const override { return 14; }
    CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext) override;

    int GetStyle() const;
    void SetStyle(CUndoManager* pUndo, int nStyle);

    // Sustain events for the part: pressed at the drawn start, released at the drawn end.
    void CreatePerformance(CUndoManager* pUndo, CDurevaDC* pDC);
    // Pedal marks for the track's sustain presses in [from, to); answers the marks made.
    static int ConvertPerformanceToMarks(CTrack* pTrack, CUndoManager* pUndo,
                                         const CLocation& from, const CLocation& to);

    BOOL m_bContinues = FALSE;
    BOOL m_bContinued = FALSE;

private:
    CEngravePedal* GetPedalEngrave() const;
};

} // namespace QV
