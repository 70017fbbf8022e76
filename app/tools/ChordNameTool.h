// The chord-name tool: chord symbols above the music, on the song's conductor at a time of
// the score. A click makes a chord name and opens the in-place editor; Tab commits it and
// goes on to the chord name of the next beat (made when missing), Shift+Tab back;
// Shift+Left and Shift+Right move a chord name to the neighbouring chord position;
// Shift+Enter types the name in the chord-name dialog.
#pragma once

#include "app/tools/TextTool.h"

namespace QV {
class CChordName;
}

inline constexpr UINT ID_CHORD_NAME_TOOL = 42239;

class CChordNameTool : public CTextTool {
public:
    explicit CChordNameTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    std::string GetName(BOOL bWithAmpersand) override;
    UINT GetCommandID() override { return ID_CHORD_NAME_TOOL; }
    UINT GetMenuID() override { return 423; }
    UINT GetToolBarID() override { return 1717; }
    BOOL IsPaletteCommand(UINT nCmd) override { return nCmd == ID_CHORD_NAME_TOOL ? TRUE : FALSE; }
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    int GetAddCommandKind() override { return kUndoKindChordNames; }
    BOOL OnEnterKey() override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    void ShowContextMenu() override { EditChordNameInDialog(); }
    BOOL AddTextObject(int x, int y, CQLView* pView) override;

    BOOL EditChordNameInDialog();
    BOOL ShiftChordName(BOOL bRight);
    BOOL AdvanceChordName(CQLView* pView, BOOL bBackward);

private:
    QV::CChordName* FirstSelectedChordName() const;
};
