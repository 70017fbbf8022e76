// The dynamic-mark tool: pppp to ffff, mp, mf, the sforzando marks, "cresc" and "dim" on
// the staves, above or below the chord or the staff or between staves, chosen from the
// tool's palette and its four letter sub-palettes.
#pragma once

#include "app/tools/TableTool.h"

#include <functional>

inline constexpr UINT ID_DYNAMIC_NONE = 42232;
inline constexpr UINT ID_DYNAMIC_MARK_FIRST = 34752;
inline constexpr UINT ID_DYNAMIC_MARK_LAST = 34799;
inline constexpr UINT ID_DYNAMIC_POSITION_FIRST = 34802;
inline constexpr UINT ID_DYNAMIC_BELOW_STAFF = 34805;
inline constexpr UINT ID_DYNAMIC_POSITION_LAST = 34820;
inline constexpr UINT ID_DYNAMIC_DOUBLE_FIRST = 42300;
inline constexpr UINT ID_DYNAMIC_DOUBLE_LAST = 42304;

// The dynamic-mark dialog, answered by the dialogs layer with the kind and position it
// starts from; FALSE (also when unset) is Cancel.
std::function<BOOL(int& nKind, int& nPosition)>& DynamicMarkDialog();

class CDynamicMarkTool : public CTableTool {
public:
    explicit CDynamicMarkTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL Activate(CMainFrame* pFrame) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    void RestoreMainPalette() override {}
    void OnEnterAddMode() override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void ShowContextMenu() override;
    void OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) override;
    BOOL IsPaletteCommand(UINT nCmd) override { return nCmd >= 42283 && nCmd <= 42286; }
    BOOL OnPaletteSwitch(UINT nToolBar, UINT nCommand, UINT nFlag) override;

    UINT GetMarkCommand() const { return m_nMark; }
    UINT GetPositionCommand() const { return m_nPosition; }
    // The lookups on the table of marks: 7 (f), -1 and 0 for what the table lacks.
    static int KindFromCommand(UINT nID);
    static int CommandFromKind(int nKind);
    static UINT SubPaletteFromCommand(UINT nID);
    static int PositionFromCommand(UINT nID);
    static int CommandFromPosition(int nPosition);

private:
    void OnMark(UINT nID);
    void OnPosition(UINT nID);
    void OnDoublePress(UINT nID);
    void OnUpdateMark(CCmdUI* pCmdUI);
    void OnUpdatePosition(CCmdUI* pCmdUI);
    void LoadSubPalette(UINT nToolBar);
    void SetSelected(int nKind, int nPosition, const char* pszLabel);
    UINT m_nMark = ID_DYNAMIC_NONE;
    UINT m_nPosition = ID_DYNAMIC_BELOW_STAFF;
};
