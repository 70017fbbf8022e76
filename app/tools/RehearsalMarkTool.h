// The rehearsal-mark tool: boxed marks of the song's conductor at a time, always drawn
// above the top staff. A click makes a mark and opens the in-place editor on it.
#pragma once

#include "app/tools/TextTool.h"

inline constexpr UINT ID_REHEARSAL_MARK_TOOL = 42258;

class CRehearsalMarkTool : public CTextTool {
public:
    explicit CRehearsalMarkTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    std::string GetName(BOOL bWithAmpersand) override;
    UINT GetCommandID() override { return ID_REHEARSAL_MARK_TOOL; }
    UINT GetMenuID() override { return 1713; }
    UINT GetToolBarID() override { return 1613; }
    BOOL IsPaletteCommand(UINT nCmd) override;
    int GetAddCommandKind() override { return kUndoKindRehearsalMarks; }
    BOOL OnEnterKey() override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    // A hint of the mouse mode instead of a menu.
    void ShowContextMenu() override;
    BOOL AddTextObject(int x, int y, CQLView* pView) override;
};
