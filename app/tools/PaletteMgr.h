// The palette manager: one dockable tool bar of the main frame whose buttons change as
// the user moves through the tree of palettes (the main palette, group palettes, one
// palette per tool). Palette buttons, typed shortcut keys and requests of the tools and
// views become palette switches and tool activations, all driven by the palette table.
#pragma once

#include "app/tools/ToolTables.h"
#include "platform/ui/CmdTarget.h"

#include <map>
#include <vector>

class CMainFrame;
class QAction;
class CToolMgr;
class QToolBar;

namespace QV {
class CSelectedNotationList;
}

class CPaletteMgr : public CCmdTarget {
public:
    CPaletteMgr(CMainFrame* pFrame, CToolMgr* pTools);
    ~CPaletteMgr() override;

    void CreatePaletteBar();
    void LoadPaletteToolBar(UINT nToolBar);
    void ShowPaletteBar(BOOL bShow);
    BOOL IsPaletteVisible() const;
    BOOL IsPaletteOffFrame() const;
    void ResetPalettePosition();

    void OnToolCommand(UINT nCommand);
    void OnPaletteBack(UINT nCommand);
    void OnPaletteHome(UINT nCommand);
    BOOL OnPaletteCtrlKey(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl);
    BOOL OnPaletteChar(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl);
    BOOL HandleShortcutKey(UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl);
    BOOL SwitchToPalette(UINT nToolBar, UINT nCommand, UINT nKey);
    BOOL ActivateToolForCommand(UINT nCommand, UINT nToolBar, UINT nOldToolBar, UINT nKey);
    void UpdateViewForToolBar(UINT nToolBar);
    void PostPaletteChanged(UINT nOldToolBar);
    BOOL IsToolCommandAllowed(QV::CSelectedNotationList* pSelection, UINT nCommand);
    void RestoreAddModePalette();
    UINT GetCurrentCommand() const;

    UINT GetCurrentToolBar() const { return m_nCurrentToolBar; }
    UINT GetParentToolBar() const { return m_nParentToolBar; }
    UINT GetShortcutKey() const { return m_nShortcutKey; }
    UINT GetLastAddModeToolBar() const { return m_nLastAddModeToolBar; }
    // The tool bar whose buttons the bar shows now.
    UINT GetShownToolBar() const { return m_nShownToolBar; }
    // The command and key of the last switch the tool accepted.
    UINT GetLastSwitchCommand() const { return m_nLastSwitchCommand; }
    UINT GetLastSwitchKey() const { return m_nLastSwitchKey; }
    QToolBar* GetBar() const { return m_pBar; }

    static UINT CommandFromToolBar(UINT nToolBar);
    static UINT ToolBarFromCommand(UINT nCommand);
    static UINT ParentToolBarFromToolBar(UINT nToolBar);
    static BOOL IsMainPaletteToolBar(UINT nToolBar);
    static const CPaletteRow* FindRowByToolBar(UINT nToolBar);
    static int FindRowIndexByToolBar(UINT nToolBar);
    static const CPaletteRow* FindRowByCommand(UINT nCommand);
    // The buttons of a palette tool bar, in order (0: a separator).
    static std::vector<UINT> GetPaletteButtons(UINT nToolBar);

private:
    // The tool that owns the command makes the switch (it accepted it already).
    BOOL ActivateAcceptedTool(UINT nCommand);
    void FillBar(UINT nToolBar);
    // The action of a palette button (made on first use, owned by the bar).
    QAction* ButtonAction(UINT nCommand);

    CMainFrame* m_pFrame;
    CToolMgr* m_pTools;
    QToolBar* m_pBar = nullptr;
    std::map<UINT, QAction*> m_buttons;
    UINT m_nCurrentToolBar = IDR_MAIN_PALETTE;
    UINT m_nParentToolBar = IDR_MAIN_PALETTE;
    UINT m_nShortcutKey = 'M';
    UINT m_nLastAddModeToolBar = IDR_MAIN_PALETTE;
    UINT m_nShownToolBar = 0;
    UINT m_nLastSwitchCommand = 0;
    UINT m_nLastSwitchKey = 0;
};
