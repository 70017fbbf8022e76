// The graph tool: draws the song's continuous performance data (controllers, pitch bend,
// pressure, and the tempo of the conductor) over each staff. A stroke of the mouse in one
// of four modes (curve, sloped line, horizontal line, erase) replaces the events of the
// kind under it and is one undo step; hovering shows the value in effect. The region
// commands shift, stretch, erase and set the graph inside the view's range selection.
#pragma once

#include "app/tools/TableTool.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/music/Location.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class CClipboard;
class CEventContinuous;
class CTrack;
} // namespace QV

// The graph kinds.
inline constexpr UINT ID_GRAPH_PITCH_BEND = 35150;
inline constexpr UINT ID_GRAPH_PAN = 35151;
inline constexpr UINT ID_GRAPH_AFTER_TOUCH = 35152;
inline constexpr UINT ID_GRAPH_VOLUME = 35153;
inline constexpr UINT ID_GRAPH_TEMPO = 35154;
inline constexpr UINT ID_GRAPH_SUSTAIN = 35155;
inline constexpr UINT ID_GRAPH_SELECT_CONTROLLER = 35156;
inline constexpr UINT ID_GRAPH_LAST_CONTROLLER = 35157;
inline constexpr UINT ID_GRAPH_KEY_PRESSURE = 35158;
inline constexpr UINT ID_GRAPH_CHANNEL_PRESSURE = 35159;
inline constexpr UINT ID_GRAPH_KIND_LAST = 35169;
// The drawing modes.
inline constexpr UINT ID_GRAPH_DRAW_LINE = 35190;
inline constexpr UINT ID_GRAPH_DRAW_CONSTANT = 35191;
inline constexpr UINT ID_GRAPH_DRAW_CURVE = 35192;
inline constexpr UINT ID_GRAPH_ERASE = 35193;
inline constexpr UINT ID_GRAPH_DRAW_MODE_LAST = 35199;
// The region commands.
inline constexpr UINT ID_GRAPH_SHIFT_RIGHT = 35180;
inline constexpr UINT ID_GRAPH_SHIFT_LEFT = 35181;
inline constexpr UINT ID_GRAPH_STRETCH_RIGHT = 35182;
inline constexpr UINT ID_GRAPH_STRETCH_LEFT = 35183;
inline constexpr UINT ID_GRAPH_STRETCH_UP = 35184;
inline constexpr UINT ID_GRAPH_STRETCH_DOWN = 35185;
inline constexpr UINT ID_GRAPH_SHIFT_UP = 35186;
inline constexpr UINT ID_GRAPH_SHIFT_DOWN = 35187;
inline constexpr UINT ID_GRAPH_TRANSFORM_LAST = 35189;
inline constexpr UINT ID_GRAPH_REGION_HINT_1 = 35170;
inline constexpr UINT ID_GRAPH_REGION_HINT_2 = 35171;
inline constexpr UINT ID_GRAPH_NUMERIC_VALUE = 42370;
inline constexpr UINT ID_GRAPH_TEMPO_MIN_MAX = 42421;

// The dialogs the graph tool opens, answered by the dialogs layer; unset, the dialog
// counts as cancelled. The controller choice gets the current generic controller.
struct CGraphToolDialogs {
    std::function<bool(int& nController)> selectController;
    // The tempo graph's range dialog, and the tempo panel for a range; they apply their
    // results themselves.
    std::function<void()> tempoGraphMinMax;
    std::function<void(const QV::CLocation& start, const QV::CLocation& end)> tempoInRange;
    // The value dialog of volume (7), pan (10) or another controller over a range: it
    // starts from the range and the value in effect and answers the edited range and the
    // initial and ending values.
    std::function<bool(int nController, QV::CTrack* pTrack, QV::CLocation& from,
                       QV::CLocation& to, int& nInitial, int& nEnding)>
        numericValue;
};
CGraphToolDialogs& GraphToolDialogs();

class CContinuousEventTool : public CTableTool {
public:
    explicit CContinuousEventTool(CMainFrame* pFrame);
    ~CContinuousEventTool() override;

    // ---- Operations of the tool
    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL Activate(CMainFrame* pFrame) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    BOOL WantsActivation() override;
    BOOL ClearsSelectionForAddMode() override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnLButtonUp(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnMouseMove(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;
    void OnToolBarShortcut(UINT nToolBarID) override;
    // The graph being edited goes with the view's undo state, so that undo and redo show
    // the graph that was being edited.
    void SaveToolUndoState(CUndoSnapshot* pSnapshot) override;
    void RestoreToolUndoState(CUndoSnapshot* pSnapshot) override;

    // ---- The kind and the mode
    void SetGraphCommand(UINT nCommand);
    UINT GetGraphCommand() const { return m_nGraphCommand; }
    UINT GetDrawMode() const { return m_nDrawMode; }
    int GetGenericController() const { return m_nGenericController; }
    // The event class and sub-kind of the graph command (null and 0 for none).
    void GetGraphEventClass(const CRuntimeClass*& pClass, int& nController) const;
    void LoadValueKindInfo(const CRuntimeClass* pClass, int nController);
    const QV::CValueKindInfo& GetValueKindInfo() const { return m_info; }
    // The value where no event of the kind precedes.
    int GetNeutralValue() const { return m_info.nSecondDefault; }
    BOOL IsStrokeRunning() const { return m_bStroke; }

    // ---- Points of the graph
    // The track, tick and value of a device point; FALSE on no staff (or another staff
    // than the stroke's). Outside a stroke the value is the one in effect at the tick;
    // *pRawValue (when asked) gets the pointer's height as a value all the same.
    BOOL PointToGraph(CQLView* pView, int x, int y, const CRuntimeClass* pClass, int nController,
                      QV::CTrack** ppTrack, int* pValue, int* pTick, int* pRawValue = nullptr);
    // The undo label of a stroke in the current mode.
    std::string GetStrokeLabel() const;
    BOOL EndStroke(CQLView* pView);
    void ShowValueStatus(CQLView* pView, int nTick, int nValue, const CRuntimeClass* pClass,
                         int nController);
    // The value in effect under the mouse cursor, on the status bar.
    void ShowValueAtCursor();
    // The status text ShowValueStatus shows; empty when it leaves the bar alone.
    std::string FormatValueStatus(int nTick, int nValue, const CRuntimeClass* pClass,
                                  int nController) const;

    // A line of the kind on the track from (start, startValue) to (end, endValue): one
    // event every 30 ticks where the value changes, after deleting the kind in
    // [start, end]. Answers the last event made.
    QV::CEventContinuous* DrawLine(QV::CTrack* pTrack, const CRuntimeClass* pClass, int nController,
                                   int nStart, int nEnd, int nStartValue, int nEndValue);

    // ---- Region commands
    // Shifts or stretches the region's graph by one more step of the command, from the
    // graph captured before the first step; repeated steps join one undo step. FALSE.
    BOOL ShiftOrStretch(QV::CTrack* pFirst, QV::CTrack* pLast, const QV::CLocation& start,
                        const QV::CLocation& end, UINT nCommand);
    void EnterNumericValue();
    int GetStepCount(UINT nCommand) const;

private:
    void OnDrawMode(UINT nID);
    void OnShiftOrStretchCommand(UINT nID);
    void DrawSegment(CQLView* pView, const CRuntimeClass* pClass, int nController,
                     QV::CTrack* pTrack, int nTick, int nValue);
    QV::CEventContinuous* DrawCurvePoint(QV::CTrack* pTrack, const CRuntimeClass* pClass,
                                         int nController, int nTick, int nValue);
    QV::CEventContinuous* DrawConstantPoint(QV::CTrack* pTrack, const CRuntimeClass* pClass,
                                            int nController, int nTick, int nValue);
    QV::CEventContinuous* DrawLinePoint(QV::CTrack* pTrack, const CRuntimeClass* pClass,
                                        int nController, int nTick, int nValue);
    void ErasePoint(QV::CTrack* pTrack, const CRuntimeClass* pClass, int nController, int nTick);
    void WidenStrokeRange(int nTick, int nValue);
    // The value of the last event of the kind at or before the tick, or the neutral value.
    int ValueInEffect(QV::CTrack* pTrack, const CRuntimeClass* pClass, int nController,
                      int nTick, BOOL* pFound) const;

    UINT m_nGraphCommand = ID_GRAPH_VOLUME;
    UINT m_nDrawMode = ID_GRAPH_DRAW_CURVE;
    BOOL m_bStroke = FALSE;
    QV::CTrack* m_pStrokeTrack = nullptr;
    int m_nLastTick = -1;
    int m_nLastValue = 0;
    int m_nLargestTick = -1;
    int m_nFirstValue = 0;
    BOOL m_bPedalAbove = FALSE;
    BOOL m_bChanged = FALSE;
    int m_nRangeStart = INT_MAX;
    int m_nRangeEnd = -1;
    int m_nRangeStartValue = 0;
    int m_nRangeEndValue = 0;
    int m_nNeutralTick = -1;
    // The captured region of the shifts and stretches.
    QV::CTrack* m_pCapturedFirst = nullptr;
    QV::CTrack* m_pCapturedLast = nullptr;
    QV::CLocation m_capturedStart;
    QV::CLocation m_capturedEnd;
    int m_nHorizontalStretch = 0;
    int m_nVerticalShift = 0;
    int m_nHorizontalShift = 0;
    int m_nVerticalStretch = 0;
    std::unique_ptr<QV::CClipboard> m_pClipboard;
    QV::CValueKindInfo m_info;
    BOOL m_bNeutralStart = FALSE;
    int m_nGenericController = 1;
};

// The frame's graph view: on or off (the staves then show the graph of the graph tool's
// kind), and the kind it shows; FALSE while it is off.
void SetGraphView(CMainFrame* pFrame, BOOL bOn);
BOOL GetShownGraphEventClass(CMainFrame* pFrame, const CRuntimeClass*& pClass, int& nController);
