// The rest tool: in add mode a click adds a rest of the chosen value, dot and tuplet in the
// current entry voice at the place snapped to the note tool's entry grid; on selected rests
// its commands change their value, dot, tuplet and voice, hide and show them, and reveal
// the hidden rests of the staff arrangement.
#pragma once

#include "app/tools/TableTool.h"
#include "engine/song/music/Location.h"

#include <vector>

namespace QV {
class CRest;
}

inline constexpr UINT ID_REST_VALUE_FIRST = 37030; // value = id - 37000 ticks
inline constexpr UINT ID_REST_VALUE_LAST = 38920;
inline constexpr UINT ID_REST_DOT = 42834;
inline constexpr UINT ID_REST_NO_DOT = 42833;
inline constexpr UINT ID_REST_NO_TUPLET = 38951;
inline constexpr UINT ID_REST_TRIPLET = 38952;
inline constexpr UINT ID_REST_QUINTUPLET = 38953;
inline constexpr UINT ID_REST_HIDE = 38925;
inline constexpr UINT ID_REVEAL_HIDDEN_RESTS = 43901;

class CRestTool : public CTableTool {
public:
    explicit CRestTool(CMainFrame* pFrame);

    int GetRestValue() const { return m_nValue; }
    int GetRestDot() const { return m_nDot; }
    int GetRestTuplet() const { return m_nTuplet; }
    // The length a click adds: the value with the tuplet, then the dot.
    int GetRestLength() const;
    static int LengthOf(int nValue, int nDot, int nTuplet);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL HitTest(int x, int y, CQLView* pView, QV::CDurevaDC* pDC, int o1, int o2, int o3, int o4,
                 int o5, int o6, int o7) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) override;
    BOOL DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                      BOOL bMeasureOnly) override;

    // The add step shared with "Change Rest": FALSE (with nothing shown) when the rest would
    // cross the barline, FALSE with the engine's error shown when refused.
    BOOL AddRestAt(QV::CTrack* pTrack, const QV::CLocation& location, int nLength, int nTuplet,
                   int nVoice);
    // "Change Rest" over the selected rests.
    void ChangeRests(BOOL bSetValue, int nValue, BOOL bSetDot, int nDot, BOOL bSetTuplet,
                     int nTuplet);
    // The length (and through pNewTuplet the tuplet) a selected rest of the length becomes.
    static int ChangedRestLength(int nLength, BOOL bSetValue, int nValue, BOOL bSetDot, int nDot,
                                 BOOL bSetTuplet, int nTuplet, int* pNewTuplet);
    // -1 outside select mode or without a selected rest; else 0 none hidden, 1 all, 2 some.
    int GetHiddenState();

    struct Summary {
        int nCount = 0;
        int nValue = 0, nDot = 0, nTuplet = 0;
        BOOL bValuesMixed = FALSE, bDotsMixed = FALSE, bTupletsMixed = FALSE;
        BOOL bValuePresent[8] = {};
        BOOL bDottedPresent = FALSE;
        BOOL bTupletPresent[3] = {}; // none, triplet, quintuplet
    };
    const Summary& GetSummary() const { return m_summary; }

private:
    void OnRestValue(UINT nID);
    void OnRestDot(UINT nID);
    void OnRestTuplet(UINT nID);
    void OnRestVoice(UINT nID);
    void OnToggleHiding();
    // Shows the part's hidden rests (light) or hides them again, as one undoable command.
    void OnRevealHiddenRests();
    void OnUpdateRestValue(CCmdUI* pCmdUI);
    void OnUpdateRestDot(CCmdUI* pCmdUI);
    void OnUpdateRestTuplet(CCmdUI* pCmdUI);
    void OnUpdateRestVoice(CCmdUI* pCmdUI);
    std::vector<QV::CRest*> SelectedRests() const;

    int m_nValue = 240;
    int m_nDot = 0;
    int m_nTuplet = 0;
    Summary m_summary;
};
