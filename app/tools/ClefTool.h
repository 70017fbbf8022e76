// The clef tool: clefs at measure starts (the measure and the following ones that had the
// same clef change), mid-measure clef changes, the clefs of the selection, and one clef
// over a range of measures.
#pragma once

#include "app/tools/TableTool.h"

#include <vector>

namespace QV {
class CClef;
} // namespace QV

inline constexpr UINT ID_CLEF_FIRST = 9000;
inline constexpr UINT ID_CLEF_LAST = 9009;
inline constexpr UINT ID_CLEF_DRUM = 9006;
inline constexpr UINT ID_CLEF_DIALOG = 42389;
inline constexpr UINT ID_CLEF_IN_RANGE = 42990;
inline constexpr int kClefTreble = 1377;
inline constexpr int kClefDrum = 96;

class CClefTool : public CTableTool {
public:
    explicit CClefTool(CMainFrame* pFrame);

    // The clef code of a command (treble for one outside the table); the command of a
    // code, 0 for none.
    static int ClefOfCommand(UINT nCommand);
    static UINT CommandOfClef(int nClef);
    // The track's staff is a drum staff: the drum flag and the percussion staff type.
    static BOOL IsDrumStaff(const QV::CTrack* pTrack);

    UINT GetCurrentCommand() const { return m_nCommand; }

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void ShowContextMenu() override;

    // "Set Clef": every selected clef takes the clef (the drum clef only on drum staves).
    void SetClefOfSelection(int nClef);
    void SetClefInRange();
    // 1 all the selected clefs have the command's clef, 2 the first has it and another
    // not, 0 otherwise.
    int GetClefState(UINT nCommand);

private:
    void OnClefCommand(UINT nCommand);
    void OnUpdateClef(CCmdUI* pCmdUI);
    std::vector<QV::CClef*> SelectedClefs();

    UINT m_nCommand = ID_CLEF_FIRST;
};
