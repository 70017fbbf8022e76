// What the score view keeps of itself in each undo step: the region, the page shown, the
// selected objects, whether the piano roll and the staff margin controls are shown, the
// palette and the tool, so that undo and redo bring back what the user was looking at and
// working with when the command began.
#pragma once

#include "Undo/src/Undo.h"
#include "app/view/RangeSelection.h"
#include "platform/core/Types.h"

#include <memory>
#include <vector>

class CTool;

namespace QV {
class CNotationPtr;
} // namespace QV

class CQLViewUndoSnapshot : public CUndoSnapshot {
public:
    CQLViewUndoSnapshot();
    ~CQLViewUndoSnapshot() override;

    CRangeSelection m_region;
    int m_nCurrentPage = -1;
    // The locators of the selected objects, in selection order. They are kept off the
    // song's list of locators, so that the snapshot and the song may go in either order;
    // they are found afresh each time they are used.
    std::vector<std::unique_ptr<QV::CNotationPtr>> m_selection;
    BOOL m_bPianoRollShown = FALSE;
    BOOL m_bMarginControlsShown = FALSE;
    UINT m_nPalette = 0;
    // The tool to make current again, or null, and what the tool keeps of its own state: a
    // command and a number (the graph tool: the graph it edits and its other controller);
    // 0 for none.
    CTool* m_pTool = nullptr;
    UINT m_nToolCommand = 0;
    int m_nToolValue = 0;
    // The scroll position within the page.
    int m_nScrollX = 0;
    int m_nScrollY = 0;
};
