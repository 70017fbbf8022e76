// The key-signature tool: the key of a range of measures on one staff or on every staff,
// concert or written as the score shows it, through the key signature dialog, in one
// command "Set Key Signature".
#pragma once

#include "app/tools/TableTool.h"

#include <vector>

inline constexpr UINT ID_KEYSIG_CHANGE = 42373;

class CKeySigTool : public CTableTool {
public:
    explicit CKeySigTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void ShowContextMenu() override;

    // The dialog for measures nFirst..nLast of the track (null: the first visible staff's);
    // TRUE when accepted, the tool's values and the range (and track: null for every
    // staff) then updated.
    BOOL EditKeySignature(int& nFirst, int& nLast, QV::CTrack*& pTrack);
    // The command: the tool's key over the range of the track, or of every track.
    void ApplyKeySignature(QV::CTrack* pTrack, int nFirst, int nLast);

    int GetAccidentals() const { return m_nAccidentals; }
    int GetKind() const { return m_nKind; }
    BOOL IsAllStaves() const { return m_bAllStaves; }
    BOOL IsNaturalCancel() const { return m_bNaturalCancel; }

private:
    int m_nAccidentals = 0;
    int m_nKind = 16;
    BOOL m_bAllStaves = FALSE;
    BOOL m_bNaturalCancel = FALSE;
};
