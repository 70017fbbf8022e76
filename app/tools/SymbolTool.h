// The symbol tool: single music-font glyphs placed near a staff. The glyph is chosen in
// the symbol dialog, never typed: a click in add mode asks for the symbol and places it at
// the click; a click on a selected symbol in select mode changes it.
#pragma once

#include "app/tools/TextTool.h"

inline constexpr UINT ID_SYMBOL_TOOL = 42259;

class CSymbolTool : public CTextTool {
public:
    explicit CSymbolTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    std::string GetName(BOOL bWithAmpersand) override;
    UINT GetCommandID() override { return ID_SYMBOL_TOOL; }
    UINT GetMenuID() override { return 1803; }
    UINT GetToolBarID() override { return 1786; }
    BOOL IsPaletteCommand(UINT nCmd) override { return nCmd == ID_SYMBOL_TOOL ? TRUE : FALSE; }
    BOOL CanDragSelection() override { return TRUE; }
    int GetAddCommandKind() override { return kUndoKindSymbols; }
    BOOL OnEnterKey() override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    void ShowContextMenu() override { ChooseSymbolForSelection(); }
    BOOL AddTextObject(int x, int y, CQLView* pView) override;
    void CreateTextObject() override;
    BOOL BeginInPlaceEdit(int x, int y, CQLView* pView) override;

    void ChooseSymbolForSelection();
    int GetCurrentSymbol() const { return m_nSymbol; }

private:
    int m_nSymbol = 37;
};
