// The commands the ornament and grace-note tools share: the accidentals a trill, turn or
// mordent plays, turning ornaments back into written notes, grace notes transcribed from
// the performance over a range, and the keys around them. Both tools derive from
// COrnamentToolBase, which puts these handlers in their command maps.
#pragma once

#include "app/tools/TableTool.h"

#include <vector>

namespace QV {
class CEngraveOrnament;
class CNotation;
class COrnament;
} // namespace QV

inline constexpr UINT ID_ORNAMENT_TRANSCRIBE_GRACE = 42876;
inline constexpr UINT ID_ORNAMENT_ACCIDENTAL_DIALOG = 42889;
inline constexpr UINT ID_ORNAMENT_ACCIDENTAL_FIRST = 42355;
inline constexpr UINT ID_ORNAMENT_ACCIDENTAL_LAST = 42360;
inline constexpr UINT ID_ORNAMENT_TO_NORMAL_NOTES = 42862;
inline constexpr UINT ID_GRACE_TO_NORMAL_NOTES = 42959;
inline constexpr UINT ID_ORNAMENT_DELETE = 42863;

class COrnamentToolBase : public CTableTool {
public:
    COrnamentToolBase(CMainFrame* pFrame, ToolKind kind);

    // The accidental code of a command 42355..42360 (5, 4, 3, 1, 2, 16); 16 outside.
    static int AccidentalOfCommand(UINT nCommand);
    // The engraving of a selected ornament sign, or null.
    static QV::CEngraveOrnament* EngravingOf(QV::CNotation* pObject);

    // Backspace converts; the other keys on a selection of notes go to the note tool.
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;

    // "Convert Ornament to Normal Notes": the signs go and their performance stays as
    // written notes.
    void ConvertToNormalNotes();
    // "Ornament Accidental": the code goes above, or below when the ornament has no
    // accidental above.
    void SetAccidentalOfSelection(int nCode);
    // "Transcribe Grace Notes" over the view's range.
    void TranscribeGraceNotesInRange();

protected:
    std::vector<QV::COrnament*> SelectedOrnaments();
    // The grace-note tool starts its accidental states enabled and shows no message.
    BOOL m_bGraceTool = FALSE;

private:
    void OnAccidentalDialog();
};
