// The accent tool: adds and removes articulations (staccato, tenuto, accents, bowings,
// snap pizzicato, harmonic, fermatas) on chords. In add mode a click puts the one or two
// chosen articulations on the chord under the cursor; on a selection its commands set,
// clear and place them.
#pragma once

#include "app/tools/TableTool.h"

class CUndoManager;

namespace QV {
class CChord;
class CEngraveArticulation;
} // namespace QV

// Articulation commands: the kind is the command less 9100.
inline constexpr UINT ID_ARTICULATION_FIRST = 9100;
inline constexpr UINT ID_ARTICULATION_LAST = 9199;
inline constexpr UINT ID_FERMATA = 9109;
inline constexpr UINT ID_PLACE_AT_NOTEHEAD = 41004;
inline constexpr UINT ID_PLACE_AT_STEM = 41005;
inline constexpr UINT ID_REPLACE_WITH_STACCATO = 42823;
inline constexpr int kArticulationNone = 99;
inline constexpr int kArticulationFermata = 9;
inline constexpr int kArticulationStaccato = 0;
// The least metric unit over which "Replace note and rest with staccato" lengthens a note.
inline constexpr int kShortestStaccatoUnit = 361;

class CAccentTool : public CTableTool {
public:
    explicit CAccentTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    void DeleteSelection() override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;

    // 1 when every chord seen has the kind, 0 when none (or no chord), 2 when mixed.
    int GetArticulationState(int nKind);
    // The same for the placement (1 at the note head, 0 at the stem end).
    int GetPlacementState(int nPlacement);
    void OnArticulationCommand(UINT nCommand);
    void OnUpdateArticulation(CCmdUI* pCmdUI);
    void SetArticulationOnSelection(int nKind, BOOL bAdd);
    void OnPlacementCommand(UINT nCommand);
    void OnUpdatePlacement(CCmdUI* pCmdUI);
    void ReplaceNoteAndRestWithStaccato();

    int GetFirstKind() const { return m_nFirstKind; }
    int GetSecondKind() const { return m_nSecondKind; }
    BOOL IsPlacedAtNoteHead() const { return m_bAtNoteHead; }

    // The articulation record of the chord's slice voice (made when bCreate), or null.
    static QV::CEngraveArticulation* FindRecord(QV::CChord* pChord, CUndoManager* pUndo,
                                                bool bCreate);

private:
    // The chords the selection stands for (note heads and articulations stand for their
    // chords; rests are passed over unless bWithRests), each once, in order.
    std::vector<QV::CChord*> SelectedChords(bool bWithRests);
    int m_nFirstKind = 3;
    int m_nSecondKind = kArticulationNone;
    BOOL m_bAtNoteHead = TRUE;
};
