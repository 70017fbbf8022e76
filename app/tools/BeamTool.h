// The beam tool: a chord joined to its neighbours with beams, its beams broken into flags,
// a link reduced to the primary beam only, or the chord returned to automatic beaming.
// Each command names the state wanted on the chord's two sides.
#pragma once

#include "app/tools/TableTool.h"

#include <vector>

class CUndoManager;

namespace QV {
class CChord;
} // namespace QV

inline constexpr UINT ID_BEAM_FIRST = 35600;
inline constexpr UINT ID_BEAM_LAST = 35699;
inline constexpr UINT ID_BEAM_RIGHT = 35600;
inline constexpr UINT ID_BEAM_LEFT = 35601;
inline constexpr UINT ID_BEAM_BOTH = 35602;
inline constexpr UINT ID_BEAM_FEWER_LEFT = 35603;
inline constexpr UINT ID_BEAM_FEWER_RIGHT = 35604;
inline constexpr UINT ID_BEAM_FLAGS = 35605;
inline constexpr UINT ID_BEAM_DEFAULT = 35606;
inline constexpr UINT ID_BEAM_TO_NOTES = 35318;

// What a chord's beams look like on its two sides, read before a change.
struct CBeamFacts {
    bool bRightAll = false;
    bool bRightPrimary = false;
    bool bLeftAll = false;
    bool bLeftPrimary = false;
    // From the beams drawn towards the previous and the next chord.
    static CBeamFacts FromCounts(int nLeft, int nRight);
    static CBeamFacts Of(const QV::CChord* pChord);
    bool AnyRight() const { return bRightAll || bRightPrimary; }
    bool AnyLeft() const { return bLeftAll || bLeftPrimary; }
    // The command's state is there already.
    bool HasReached(UINT nCommand) const;
};

class CBeamTool : public CTableTool {
public:
    explicit CBeamTool(CMainFrame* pFrame);

    UINT GetCurrentCommand() const { return m_nCommand; }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void DeleteSelection() override;

    // The command on the chord, by the facts read before any change.
    void ApplyBeamCommand(QV::CChord* pChord, UINT nCommand, const CBeamFacts& facts);
    // "Change Beams" on the selected chords.
    void ChangeBeams(UINT nCommand);
    // 1 every selected chord has reached the command's state, 0 none, 2 some.
    int GetSelectionState(UINT nCommand);

    // The link from the left chord to the right one: 0 join, 1 flags, 2 all beams, 3 the
    // primary beam only.
    static void ChangeBeamLink(CUndoManager* pUndo, QV::CChord* pLeft, QV::CChord* pRight,
                               int nKind);
    static QV::CChord* GetAdjacentBeamableChord(QV::CChord* pChord, BOOL bNext);
    // The chord's voice loses its hand-made beam link.
    static void SetDefaultBeams(CUndoManager* pUndo, QV::CChord* pChord);

private:
    std::vector<QV::CChord*> SelectedChords();

    UINT m_nCommand = ID_BEAM_BOTH;
};
