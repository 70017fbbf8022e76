// The text tool: adds free texts by clicking and typing in place, and is the base of every
// tool of a text-like object (lyrics, chord names, rehearsal marks, symbols, page texts,
// instrument sound changes). A click in add mode selects a text of the tool's kind under
// the point or makes a new object in the command "Add " + name and opens the view's
// in-place editor over it, whose typing joins that command; a click in select mode opens
// the editor on the selected text under the point. The shared text commands: bold and
// italic, font size steps, the font dialog, the mixed-text dialog, nudging with the arrow
// keys and aligning edges, each an undoable command; repeated small edits of one object
// merge into one undo step. Bold, italic and size steps made while the editor is open change
// the edited text within its edit, the editor showing them and staying open.
#pragma once

#include "app/tools/Tool.h"
#include "engine/song/music/Location.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEditTextCtl;

namespace QV {
class CEngraveFreeText;
class CFontDescription;
class CNotationPtr;
} // namespace QV

// Command ids of the text tools.
inline constexpr UINT ID_TEXT_TOOL = 42218;
inline constexpr UINT ID_TEXT_DELETE = 33029;
inline constexpr UINT ID_TEXT_DELETE_SELECTED = 42375;
inline constexpr UINT ID_TEXT_UNSELECT = 41007;
inline constexpr UINT ID_TEXT_BOLD = 35923;
inline constexpr UINT ID_TEXT_BOLD_KEY = 42714;
inline constexpr UINT ID_TEXT_ITALIC = 35925;
inline constexpr UINT ID_TEXT_ITALIC_KEY = 42715;
inline constexpr UINT ID_TEXT_SIZE_UP = 35929;
inline constexpr UINT ID_TEXT_SIZE_UP_KEY = 42719;
inline constexpr UINT ID_TEXT_SIZE_DOWN = 35928;
inline constexpr UINT ID_TEXT_SIZE_DOWN_KEY = 42718;
inline constexpr UINT ID_TEXT_FORMAT_FIRST = 35900;
inline constexpr UINT ID_TEXT_FORMAT_LAST = 35949;
inline constexpr UINT ID_TEXT_FONT = 42451;
inline constexpr UINT ID_TEXT_MIXED = 42799;
inline constexpr UINT ID_TEXT_ALIGN_TOP = 35971;
inline constexpr UINT ID_TEXT_ALIGN_BOTTOM = 35972;

// Undo kinds of the text tools' commands.
inline constexpr int kUndoKindLyrics = 123;
inline constexpr int kUndoKindFreeText = 124;
inline constexpr int kUndoKindRehearsalMarks = 126;
inline constexpr int kUndoKindPageText = 127;
inline constexpr int kUndoKindChordNames = 128;
inline constexpr int kUndoKindSizeUp = 131;
inline constexpr int kUndoKindSizeDown = 132;
inline constexpr int kUndoKindSymbols = 136;

class CTextTool : public CTool {
public:
    explicit CTextTool(CMainFrame* pFrame);
    ~CTextTool() override;

    // ---- The text protocol
    // Ends the in-place edit (committing it); with a selection, clears it, forgets the
    // last staff context and the edited object: TRUE when there was a selection.
    virtual BOOL UnselectEditedText();
    virtual BOOL SelectsExistingText() { return FALSE; }
    virtual int GetAddCommandKind() { return kUndoKindFreeText; }
    virtual BOOL AddTextObject(int x, int y, CQLView* pView);
    virtual void CreateTextObject();
    virtual BOOL BeginInPlaceEdit(int x, int y, CQLView* pView);
    // Opens the command of an edit of the object, or continues the last one when it has
    // the kind, nothing was undone since and the object stands where the last edit was.
    virtual BOOL BeginTextCommand(QV::CNotation* pObject, const char* pszLabel, int nKind);
    virtual void GetTextObjectLocation(QV::CNotation* pObject, QV::CTrack** ppStaffContext,
                                       QV::CLocation* pLocation);
    virtual QV::CNotation* FindTextObject(QV::CTrack*, const QV::CLocation&, int) {
        return nullptr;
    }
    virtual void OnUpdateTextFormat(CCmdUI* pCmdUI);
    // The line of the text the editor opens on after a click.
    virtual int EditorLine() { return 0; }

    // ---- Operations of the tool interface
    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL Activate(CMainFrame* pFrame) override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;
    void ForgetView(CQLView* pView) override;
    BOOL HasPendingEdit() override { return TRUE; }
    BOOL IsTypingText() override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    std::string GetName(BOOL bWithAmpersand) override;
    UINT GetCommandID() override { return ID_TEXT_TOOL; }
    UINT GetMenuID() override { return 313; }
    UINT GetToolBarID() override { return 1611; }
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnLButtonDblClk(CQLView* pView, UINT nFlags, int x, int y) override {
        return OnLButtonDown(pView, nFlags, x, y);
    }
    void DeleteSelection() override;
    void OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) override;
    void OnHandleDragStart() override;

    // ---- The shared text commands
    void ComputeTextStyleState();
    int GetBoldState() const { return m_nBoldState; }
    int GetItalicState() const { return m_nItalicState; }
    void ToggleBold();
    void ToggleItalic();
    void IncreaseFontSize();
    void DecreaseFontSize();
    // One step of the size list (tenths of a point).
    static int IncreasedFontSize(int nSize);
    static int DecreasedFontSize(int nSize);
    // The font dialog on the selected objects of the class.
    void ChangeTextFont(const CRuntimeClass* pClass, int nFontIndex, const char* pszTitle);
    void OnMixedText();
    // Moves the selected objects of exactly the class by one screen pixel.
    BOOL MoveSelectionByArrowKey(CQLView* pView, UINT nChar, const char* pszLabel, int nCode,
                                 const CRuntimeClass* pClass);
    void AlignTextEdges(const char* pszLabel, BOOL bTop);
    void OnUpdateAlignText(CCmdUI* pCmdUI);

    // The in-place editor opened over a text object (bNew: the typing joins the open
    // command that made it); the edited object is then kept.
    BOOL OpenEditor(CQLView* pView, QV::CNotation* pObject, BOOL bNew, int nLine = 0);
    BOOL IsEditing() const { return m_pEdited != nullptr ? TRUE : FALSE; }
    QV::CNotation* GetEditedObject() const;
    void ForgetEditedObject();
    void SetEditedObject(QV::CNotation* pObject);
    BOOL GetMixedTextEntry() const { return m_bMixedTextEntry; }
    const QV::CLocation& GetLastLocation() const { return m_lastLocation; }
    QV::CTrack* GetLastStaffContext() const { return m_pLastStaffContext; }

protected:
    // The tools of one text class handle a selection that begins with an object of it.
    static BOOL FirstSelectedIs(QV::CSelectedNotationList* pSelection,
                                const CRuntimeClass* pClass);
    // The first selected object the test accepts whose rectangle holds the point (device
    // units), or null; the drawing context it measures with has ended when it answers.
    QV::CNotation* SelectedObjectAt(CQLView* pView, int x, int y,
                                    const std::function<bool(QV::CNotation*)>& accept);
    // Clicked in add mode on a text of the tool's classes: it is selected and the mouse
    // mode becomes select.
    BOOL SelectTextAtPoint(CQLView* pView, int x, int y);
    // The score's selection made of the object, redrawn.
    void SelectOnly(QV::CNotation* pObject);
    // Every selected text object.
    std::vector<QV::CNotation*> SelectedTexts() const;
    // Gives the font to every selected text (a copy with the change).
    void ApplyFontChange(const char* pszLabel, const std::function<void(QV::CFontDescription&)>& f);
    // While the view's in-place editor is open: the edited text takes the changed font within
    // the edit's own command (its typing and format are one undo step, and the editor stays
    // open), and the editor shows it. FALSE when no edit is open.
    BOOL ChangeEditedTextFont(
        const std::function<void(QV::CFontDescription&)>& change,
        const std::function<void(CEditTextCtl&, const QV::CFontDescription&)>& show);
    void StepFontSize(BOOL bUp);
    void StoreLastEdited(QV::CTrack* pStaffContext, const QV::CLocation& location);
    // A free text's engraving at the last location, at the hit's horizontal offset.
    QV::CEngraveFreeText* MakeFreeTextEngraving(int nYOffset);
    // After the adding command's engraving: the notation of the new engraving is selected.
    void CreatedAfterEngraving();
    // Half the height of "M" in the song's font slot, in logical units.
    int HalfLetterMHeight(int nSlot);

    QV::CLocation m_lastLocation;
    QV::CTrack* m_pLastStaffContext = nullptr;
    std::unique_ptr<QV::CNotationPtr> m_pEdited;
    int m_nBoldState = -1;
    int m_nItalicState = -1;
    BOOL m_bMixedTextEntry = FALSE;
    // The engraving the adding command made, until its notation is found.
    QV::CEngraveFreeText* m_pNewEngrave = nullptr;
    // Whether the object of the last add was made by it (else it stood there already).
    BOOL m_bNewObject = TRUE;
};
