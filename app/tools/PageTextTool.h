// The page text tool: titles, headers and footers of the laid-out pages, anchored to a
// corner of the page, shown on a set of pages (first, left, right), justified or placed
// freely, and holding field codes (page number, song title, file name, part name) that
// are filled in when the page is drawn; while a page text is typed in place, Ctrl+Shift with
// F, I, P or T inserts a field. Page texts exist only in page view.
#pragma once

#include "app/tools/TextTool.h"

namespace QV {
class CPage;
class CPageText;
} // namespace QV

inline constexpr UINT ID_PAGE_TEXT_TOOL = 42220;
// The page sets of new and selected texts.
inline constexpr UINT ID_PAGES_ALL = 43041;
inline constexpr UINT ID_PAGES_BOTH = 35966;
inline constexpr UINT ID_PAGES_LEFT = 35964;
inline constexpr UINT ID_PAGES_RIGHT = 35965;
inline constexpr UINT ID_PAGES_FIRST = 35962;
// Field codes and justification.
inline constexpr UINT ID_FIELD_PAGE = 35967;
inline constexpr UINT ID_FIELD_TITLE = 42414;
inline constexpr UINT ID_FIELD_FILE = 35969;
inline constexpr UINT ID_FIELD_PART = 35968;
inline constexpr UINT ID_JUSTIFY_LEFT = 35960;
inline constexpr UINT ID_JUSTIFY_RIGHT = 35961;
inline constexpr UINT ID_JUSTIFY_CENTRE = 35970;

class CPageTextTool : public CTextTool {
public:
    explicit CPageTextTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL Activate(CMainFrame* pFrame) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    UINT GetCommandID() override { return ID_PAGE_TEXT_TOOL; }
    BOOL IsPaletteCommand(UINT nCmd) override { return nCmd == ID_PAGE_TEXT_TOOL ? TRUE : FALSE; }
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    BOOL CanDragSelection() override { return TRUE; }
    BOOL DragsInSelectMode() override { return TRUE; }
    UINT GetMenuID() override { return 1714; }
    UINT GetToolBarID() override { return 1609; }
    std::string GetName(BOOL bWithAmpersand) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) override;
    int GetAddCommandKind() override { return kUndoKindPageText; }
    void GetTextObjectLocation(QV::CNotation* pObject, QV::CTrack** ppStaffContext,
                               QV::CLocation* pLocation) override;

    BOOL AddPageText(int x, int y, CQLView* pView);
    BOOL PageFitsPageSet(UINT nCommand);
    void OnPageSet(UINT nCommand);
    void ShowOnPages(const char* pszLabel, int bFirst, int bLeft, int bRight);
    void ShowOnFirstPageOnly();
    void JustifyPageText(const char* pszLabel, int nJustification);
    void AlignPageTextEdges(const char* pszLabel, BOOL bTop);
    void InsertFieldCode(UINT nCommand);
    // The in-place editor over a page text: the field of the key ('F' file name, 'I' part
    // name, 'P' page number, 'T' song title) goes in at the caret. FALSE for another key or
    // with no page text being edited.
    BOOL InsertFieldOfKey(UINT nKey);
    static std::string GetFieldCodeOf(UINT nCommand);
    // The flags (first, left, right) of a page-set command; FALSE for another command.
    static BOOL GetPageSetFlags(UINT nCommand, int* pFirst, int* pLeft, int* pRight);
    UINT GetPageSetForNewText() const { return m_nPageSet; }

    void OnUpdatePageSet(CCmdUI* pCmdUI);
    void OnUpdatePageTextState(CCmdUI* pCmdUI);
    void OnUpdateFieldCode(CCmdUI* pCmdUI);

private:
    std::vector<QV::CPageText*> SelectedPageTexts() const;
    // Greys every object but the page texts (or ends the greying).
    void GreyAllButPageTexts(CQLView* pView, BOOL bGrey);
    UINT m_nPageSet = ID_PAGES_ALL;
};
