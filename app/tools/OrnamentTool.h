// The ornament tool: trills, turns, mordents, arpeggios and tremolos, each a written sign
// bound to the notes that play it. A click adds the current kind to the note under the
// pointer; on a selection the kind commands convert notes into an ornament or change the
// kind of the selected ornaments, and Delete takes ornaments away with their performance.
#pragma once

#include "app/tools/OrnamentCommands.h"

#include <string>
#include <vector>

inline constexpr UINT ID_ORNAMENT_KIND_FIRST = 42900;
inline constexpr UINT ID_ORNAMENT_KIND_LAST = 42915;
inline constexpr UINT ID_ORNAMENT_TRILL = 42902;
inline constexpr UINT ID_ORNAMENT_TRILL_WAVY = 42903;
inline constexpr UINT ID_ORNAMENT_MORDENT_UP = 42904;
inline constexpr UINT ID_ORNAMENT_MORDENT_DOWN = 42905;
// The value and tuplet commands of the ornaments' performance notes.
inline constexpr UINT ID_ORNAMENT_VALUE_FIRST = 10000;
inline constexpr UINT ID_ORNAMENT_VALUE_LAST = 19999;
inline constexpr UINT ID_ORNAMENT_TUPLET_FIRST = 34733;
inline constexpr UINT ID_ORNAMENT_TUPLET_LAST = 34738;

class COrnamentTool : public COrnamentToolBase {
public:
    explicit COrnamentTool(CMainFrame* pFrame);

    // The engine's ornament code of a kind command (0 for none) and the name its undo
    // labels use.
    static int CodeOfKind(UINT nCommand);
    static std::string NameOfKind(UINT nCommand);

    UINT GetKind() const { return m_nKind; }
    int GetResolutionValue() const { return m_nResolution; }
    int GetResolutionTuplet() const { return m_nTuplet; }
    int GetResolution() const { return ComputeDuration(m_nResolution, 0, m_nTuplet); }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;

private:
    void OnKindCommand(UINT nCommand);
    void OnUpdateKind(CCmdUI* pCmdUI);
    void ConvertSelection(UINT nCommand);
    void ChangeSelection(UINT nCommand);

    UINT m_nKind = ID_ORNAMENT_TRILL;
    int m_nResolution = 60;
    int m_nTuplet = 0;
};
