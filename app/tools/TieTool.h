// The tie tool: ties between notes of the same pitch. In add mode a click ties the clicked
// note to the adjacent note of its pitch (tie mode) or shows a tied pair as one collapsed
// note (collapse mode); on a selection its commands add ties, collapse or uncollapse them,
// delete them and set their arc direction.
#pragma once

#include "app/tools/TableTool.h"

#include <utility>
#include <vector>

namespace QV {
class CChord;
class CNoteHead;
class CTie;
} // namespace QV

inline constexpr UINT ID_TIE_ADD = 34747;
inline constexpr UINT ID_TIE_COLLAPSE = 42826;
inline constexpr UINT ID_TIE_DELETE = 32867;
inline constexpr UINT ID_TIE_ARC_UP = 35321;
inline constexpr UINT ID_TIE_ARC_DOWN = 35322;
inline constexpr UINT ID_TIE_ARC_AUTO = 35323;

// The curvature of the arc that shows where a click would tie.
inline constexpr int kTieFeedbackCurvature = -85;

class CTieTool : public CTableTool {
public:
    explicit CTieTool(CMainFrame* pFrame);

    BOOL IsTieMode() const { return m_nTieMode != 0; }
    BOOL IsCollapseMode() const { return m_nCollapseMode != 0; }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    // In tie mode, the arc a click would add (with bMeasureOnly only its rectangle).
    BOOL DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                      BOOL bMeasureOnly) override;
    // The note head under the point, else the one at the hit's place and pitch.
    QV::CNoteHead* NoteHeadAt(CQLView* pView, QV::CDurevaDC* pDC, int x, int y);
    void DeleteSelection() override;

    // The note head of the pair to tie with the note and which of the two comes first;
    // FALSE without a partner.
    static BOOL FindTiePartner(QV::CScore* pScore, QV::CNoteHead* pNote,
                               std::pair<QV::CNoteHead*, QV::CNoteHead*>* pPair);
    // The length the chord shows when its tie into the same measure is collapsed: the sum,
    // when every tied-to note has one length and the sum is a note value with at most two
    // dots; else 0.
    static int GetCollapsibleLength(const QV::CChord* pChord);
    static int GetCollapsedLength(const QV::CChord* pChord);
    static BOOL Uncollapse(QV::CChord* pChord);

    // The ties a select-mode command works on: the selected ties and the outgoing ties of
    // the selected note heads.
    std::vector<QV::CTie*> TiesWorkedOn() const;
    // 0 none, 1 some arc above (none below), 2 both.
    int GetArcState(BOOL bUp) const;

private:
    void OnAddTie();
    void OnCollapse();
    void OnArc(UINT nID);

    int m_nTieMode = 1;
    int m_nCollapseMode = 0;
};
