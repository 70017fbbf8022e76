// The lyric tool: syllables typed note by note under a staff, in several verses. A click
// makes (or opens) the lyric of the note under the point and opens the view's in-place
// editor on the current verse; in the editor Space and Tab go on to the next note, Shift+Tab
// back, Ctrl+dash splits the word with a hyphen. Outside the editor the arrows step from
// note to note, Up and Down change the verse, and Shift with the arrows shifts the lyrics
// along the notes.
#pragma once

#include "app/tools/TextTool.h"

namespace QV {
class CLyric;
}

inline constexpr UINT ID_LYRIC_TOOL = 42217;

class CLyricTool : public CTextTool {
public:
    explicit CLyricTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    std::string GetName(BOOL bWithAmpersand) override;
    UINT GetCommandID() override { return ID_LYRIC_TOOL; }
    UINT GetMenuID() override { return 1715; }
    UINT GetToolBarID() override { return 1610; }
    BOOL IsPaletteCommand(UINT nCmd) override { return nCmd == ID_LYRIC_TOOL ? TRUE : FALSE; }
    int GetAddCommandKind() override { return kUndoKindLyrics; }
    void OnViewKillFocus() override { m_nVerse = 0; }
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnEnterKey() override;
    void OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) override;
    BOOL UnselectEditedText() override;
    BOOL AddTextObject(int x, int y, CQLView* pView) override;
    BOOL BeginInPlaceEdit(int x, int y, CQLView* pView) override;
    BOOL BeginTextCommand(QV::CNotation* pObject, const char* pszLabel, int nKind) override;
    int EditorLine() override { return m_nVerse; }

    // The next (or previous) note's lyric, made when missing, becomes the selection; with
    // bOpenEditor the editor opens on it at the current verse.
    BOOL AdvanceLyric(CQLView* pView, QV::CLyric* pLyric, BOOL bBackward, BOOL bOpenEditor);
    // Line feeds at the end of the lyric's text go; an empty lyric goes.
    void TrimLyricLineEnds(QV::CLyric* pLyric);
    void ChangeVerse(BOOL bDown);
    void ShiftSelectedLyrics(BOOL bRight);
    void ShiftFollowingLyrics(BOOL bRight);
    void AddLyricHyphen();
    int GetVerse() const { return m_nVerse; }
    void SetVerse(int nVerse) { m_nVerse = nVerse; }
    // Whether the character at the position ends a line; a CR LF or LF CR pair counts as
    // one line end, the position then being moved past its first character.
    static BOOL IsLineEnd(const std::string& text, int* pPosition);

private:
    QV::CLyric* FirstSelectedLyric() const;
    void ShiftLyrics(BOOL bRight, BOOL bFollowing);
    int m_nVerse = 0;
};
