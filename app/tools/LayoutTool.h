// The page-layout tool: forced page and system breaks, measures kept on the previous
// measure's system and systems on the previous system's page, and the layout reset to its
// automatic default for the selected marks, the current page or the whole score. Choosing
// the tool shows the layout marks in page view.
#pragma once

#include "app/tools/TableTool.h"

#include <functional>

inline constexpr UINT ID_LAYOUT_PAGE_BREAK = 42770;
inline constexpr UINT ID_LAYOUT_SYSTEM_BREAK = 42771;
inline constexpr UINT ID_LAYOUT_KEEP_MEASURE = 42773;
inline constexpr UINT ID_LAYOUT_KEEP_SYSTEM = 42781;
inline constexpr UINT ID_LAYOUT_DEFAULT = 42787;
inline constexpr UINT ID_LAYOUT_SELECT_MODE = 42930;

// The page-layout default dialog, answered by the dialogs layer: 0 the current page, 1
// all pages, -1 cancelled (also when unset).
std::function<int()>& LayoutDefaultDialog();

class CLayoutTool : public CTableTool {
public:
    explicit CLayoutTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    void RestoreMainPalette() override;
    // The layout marks and handles are the tool's feedback: they go with it.
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;

    int GetKindToAdd() const { return m_nKind; }
    static int KindFromCommand(UINT nID);
    static const char* AddLabel(int nKind);
    static const char* DeleteLabel(int nKind);
    void OnSetLayoutDefault();
    // The view command an arrow key posts with H or F held (H first); 0 for none.
    static UINT SpacingCommandForKey(UINT nChar, BOOL bHHeld, BOOL bFHeld);

private:
    BOOL ShowsLayoutMarks() const;
    void RefreshCurrentPage();
    int m_nKind = 0;
};
