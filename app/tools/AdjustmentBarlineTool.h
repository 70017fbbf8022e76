// The adjustment-barline tool: markers placed where the measures of a freely played
// performance really begin, by clicking (snapped to the notes played there), by stepping
// to the next or previous note, by nudging, or by tapping Ins while the song plays; "Do
// Barline Adjustments" then re-bars the song on the markers.
#pragma once

#include "app/tools/TableTool.h"

#include <vector>

namespace QV {
class CAdjustmentBarline;
class CVerticalSlice;
} // namespace QV

inline constexpr UINT ID_ADJUST_RECORD = 43884;
inline constexpr UINT ID_ADJUST_RECORD_HELP = 43886;
inline constexpr UINT ID_ADJUST_DELETE = 43887;
inline constexpr UINT ID_ADJUST_METER = 43888;
inline constexpr UINT ID_ADJUST_SELECT_NEXT = 43889;
inline constexpr UINT ID_ADJUST_SELECT_PREV = 43890;
inline constexpr UINT ID_ADJUST_TO_NEXT_NOTE = 43891;
inline constexpr UINT ID_ADJUST_TO_PREV_NOTE = 43892;
inline constexpr UINT ID_ADJUST_NUDGE_RIGHT = 43893;
inline constexpr UINT ID_ADJUST_NUDGE_LEFT = 43894;
inline constexpr UINT ID_ADJUST_SET_TO_CURRENT = 43897;
inline constexpr UINT ID_ADJUST_DO = 43898;
// The nudge, in ticks.
inline constexpr int kAdjustmentNudge = 15;

class CAdjustmentBarlineTool : public CTableTool {
public:
    explicit CAdjustmentBarlineTool(CMainFrame* pFrame);

    BOOL IsRecording() const { return m_bRecording; }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;
    void ShowContextMenu() override;

    // Playback stopped (for any reason) or the tool leaves: a pending recording ends, its
    // command closed and the score engraved again.
    void EndAdjustment();

    // The location of the average played attack of the note heads of the slice; FALSE
    // when it has none.
    BOOL GetAverageAttack(QV::CVerticalSlice* pSlice, QV::CLocation* pLocation);
    // A location 15 ticks or less after a measure start (measure 0 excepted) becomes the
    // end of the measure before.
    QV::CLocation Snap(const QV::CLocation& location) const;

private:
    void OnRecord();
    // A marker at the playback position (Ins while recording).
    void AddAtPlayback();
    QV::CAdjustmentBarline* FirstSelectedMarker();
    void SelectNeighbour(BOOL bNext);
    void MoveToNote(BOOL bNext);
    void Nudge(BOOL bRight);
    void MoveMarker(QV::CAdjustmentBarline* pMarker, const QV::CLocation& to, BOOL bNext);
    void SetMeterOfSelection();
    void SetToCurrent();
    void DoAdjustments();
    void OnUpdateNeedsMarker(CCmdUI* pCmdUI);
    // The marker at the location's time in its measure's column, selected.
    void SelectMarkerAt(const QV::CLocation& location);

    BOOL m_bRecording = FALSE;
};
