// A tool that answers its names, command, menu and palette from its row of the tool
// table. The tools of later work stand as such rows until their own classes take over.
#pragma once

#include "app/tools/Tool.h"

class CTableTool : public CTool {
public:
    CTableTool(CMainFrame* pFrame, ToolKind kind) : CTool(pFrame), m_kind(kind) {}

    ToolKind GetKind() const { return m_kind; }
    UINT GetCommandID() override { return GetToolIdentity(m_kind).command; }
    UINT GetMenuID() override { return GetToolIdentity(m_kind).menuId; }
    // The note tool also answers the palettes of its entry modes and the piano roll, and
    // the dynamic-mark tool its dynamics palette and sub-palettes.
    BOOL IsToolCommand(UINT nID) override;
    UINT GetToolBarID() override;
    std::string GetName(BOOL bWithAmpersand) override;

private:
    ToolKind m_kind;
};

// The default tool: its menu stands on the menu bar when nothing is selected in select
// mode; every lookup that finds no tool answers it.
class CNoObjectSelectedTool : public CTableTool {
public:
    explicit CNoObjectSelectedTool(CMainFrame* pFrame);

    BOOL CanHandleSelection(QV::CSelectedNotationList*, UINT) override { return FALSE; }
    UINT GetToolBarID() override;
    BOOL IsNotPaletteCommand(UINT nCmd) override;
    void ShowContextMenu() override;
    void OnUpdateContextMenu(CCmdUI* pCmdUI) override { pCmdUI->Enable(TRUE); }
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
};
