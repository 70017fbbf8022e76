// The barline tool: the style of the barline that ends a measure, the start and end
// repeats and the numbered endings of the measures (which playback follows), and the
// measure structure: a measure split at a clicked time, the barlines of a range of
// measures shifted, a measure joined with the next. A click in add mode gives the measure
// the tool's current settings; on a selection the commands act on the selected barlines
// and endings.
#pragma once

#include "app/tools/TableTool.h"

#include <string>
#include <vector>

namespace QV {
class CBarline;
class CEnding;
} // namespace QV

inline constexpr UINT ID_BARLINE_STYLE_FIRST = 35300;
inline constexpr UINT ID_BARLINE_STYLE_LAST = 35309;
inline constexpr UINT ID_BARLINE_START_REPEAT = 35320;
inline constexpr UINT ID_BARLINE_END_REPEAT = 35324;
inline constexpr UINT ID_BARLINE_ENDING = 42842;
inline constexpr UINT ID_BARLINE_SPLIT_MEASURE = 41067;
inline constexpr UINT ID_BARLINE_MOVE_BARLINES = 43719;
inline constexpr UINT ID_BARLINE_JOIN_WITH_NEXT = 41071;
inline constexpr UINT ID_BARLINE_ENDING_PROPERTIES = 42417;
inline constexpr UINT ID_BARLINE_ADJUST = 42229;
inline constexpr UINT kAdjustmentBarlinePalette = 1795;

class CBarlineTool : public CTableTool {
public:
    explicit CBarlineTool(CMainFrame* pFrame);

    // The palette command of a style, -1 for a style outside the table; the style of a
    // command, 0 (single) for a command outside it.
    static int CommandOfStyle(int nStyle);
    static int StyleOfCommand(UINT nCommand);

    int GetStyle() const { return m_nStyle; }
    BOOL IsStartRepeatOn() const { return m_bStartRepeat; }
    BOOL IsEndRepeatOn() const { return m_bEndRepeat; }
    BOOL IsEndingOn() const { return m_bEnding; }
    BOOL IsSplitMode() const { return m_bSplitMode; }
    BOOL IsShiftMode() const { return m_bShiftMode; }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;
    void ShowContextMenu() override;
    BOOL DrawHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                           BOOL bHideCursor) override;
    BOOL DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                      BOOL bMeasureOnly) override;

    // The select-mode check state of a style: 1 all, 0 none, 2 some of the selected
    // barlines that end their measures.
    int GetStyleState(int nStyle);

private:
    BOOL ClickAddMode(CQLView* pView, int x, int y);
    BOOL SplitAt(CQLView* pView, int x, int y);
    BOOL ShiftAt(CQLView* pView, int x, int y);
    // The hit time of a split or shift, checked; FALSE when nothing is to happen (with
    // *pHandled set when the click still counts).
    BOOL TakeSplitTime(CQLView* pView, int x, int y, QV::TIMEVALUE* pTime, BOOL* pHandled);
    void LeaveSplitAndShift();
    void OnStyleCommand(UINT nCommand);
    void OnStartRepeat();
    void OnEndRepeat();
    void OnEnding();
    void OnUpdateStyle(CCmdUI* pCmdUI);
    void OnUpdateRepeat(CCmdUI* pCmdUI);
    std::vector<QV::CBarline*> SelectedBarlines();
    QV::CEnding* FirstSelectedEnding();
    void ShowStatus(const std::string& text);

    int m_nStyle = 0;
    BOOL m_bStartRepeat = FALSE;
    BOOL m_bEndRepeat = FALSE;
    BOOL m_bEnding = FALSE;
    BOOL m_bSplitMode = FALSE;
    BOOL m_bShiftMode = FALSE;
};
