// The instrument sound change tool: marks on a staff that switch its track to another bank
// and program from a time on. A click in add mode makes a sound change and asks for its
// sound in the instrument sound change dialog (Cancel takes it away again); a double
// click, Shift+Enter or the edit command opens the dialog on the selected one;
// Shift+Left and Shift+Right move it to the neighbouring chord position; hovering over a
// sound change shows its bank and program in a yellow box beside the mouse.
#pragma once

#include "app/tools/TextTool.h"

#include <string>

namespace QV {
class CInstrumentSoundChange;
class CMidiDevice;
} // namespace QV

inline constexpr UINT ID_SOUND_CHANGE_TOOL = 42298;

class CInstrumentSoundChangeTool : public CTextTool {
public:
    explicit CInstrumentSoundChangeTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    UINT GetCommandID() override { return ID_SOUND_CHANGE_TOOL; }
    BOOL IsToolCommand(UINT nID) override { return nID == ID_SOUND_CHANGE_TOOL ? TRUE : FALSE; }
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    BOOL IsTypingText() override;
    UINT GetMenuID() override { return 1801; }
    std::string GetName(BOOL bWithAmpersand) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnLButtonDblClk(CQLView*, UINT, int, int) override { return EditSoundChange(FALSE); }
    void ShowContextMenu() override { EditSoundChange(FALSE); }
    void OnSelectionChanged(CMainFrame*, BOOL) override {}
    UINT GetToolBarID() override { return 1784; }
    BOOL DrawHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                           BOOL bHideCursor) override;
    BOOL DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y, BOOL bMeasureOnly) override;
    virtual void OnSoundChangeFont();

    QV::CInstrumentSoundChange* GetSelectedSoundChange(QV::CTrack** ppTrack,
                                                       QV::CMidiDevice** ppDevice, BOOL bWarn);
    BOOL EditSoundChange(BOOL bNew);
    BOOL ShiftSoundChange(BOOL bRight);
    // The two lines of the hover box for a sound change of the bank value and program on
    // the device (null: none found).
    static void FormatHoverLines(const QV::CMidiDevice* pDevice, int nBank, int nProgram,
                                 std::string& first, std::string& second);

private:
    std::string m_hoverFirst;
    std::string m_hoverSecond;
};
