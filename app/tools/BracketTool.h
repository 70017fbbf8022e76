// The bracket tool: brackets and braces that join staves at the left of every system,
// added by a click on a staff and switched between the two kinds.
#pragma once

#include "app/tools/TableTool.h"

inline constexpr UINT ID_BRACKET_FIRST = 36000;
inline constexpr UINT ID_BRACKET_BRACE = 36002;
inline constexpr UINT ID_BRACKET_SQUARE = 36003;
inline constexpr UINT ID_BRACKET_LAST = 36029;

class CBracketTool : public CTableTool {
public:
    explicit CBracketTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;

    UINT GetBracketCommand() const { return m_nCommand; }
    // 36002 is the brace (kind 0); every other command of the range the bracket (1).
    static int KindFromCommand(UINT nID) { return nID == ID_BRACKET_BRACE ? 0 : 1; }
    static UINT CommandFromKind(int nKind) { return nKind == 0 ? ID_BRACKET_BRACE : ID_BRACKET_SQUARE; }

private:
    void OnBracketKind(UINT nID);
    void OnUpdateBracketKind(CCmdUI* pCmdUI);
    UINT m_nCommand = ID_BRACKET_SQUARE;
};
