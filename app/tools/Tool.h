// The editing tool: the interface through which the frame and the score view hand the
// user's mouse, keys, focus and commands to one family of notation objects, and the base
// of every tool. The base gives the default answer of every operation and the shared
// machinery: the tool's menu after "&Region" (also its context menu), hit testing through
// the location finder, hover feedback drawn over a saved copy of the window's pixels,
// deleting the selection as one command, typed key commands and the command enablers.
#pragma once

#include "app/tools/ToolTables.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/CmdTarget.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMainFrame;
class CQLView;
class CToolMgr;
class CPaletteMgr;
class CUndoSnapshot;

namespace QV {
class CDurevaDC;
class CFindLocation;
class CNotation;
class CScore;
class CSelectedNotationList;
class CSong;
class CStaff;
class CTrack;
} // namespace QV

// Frees a drawing context made for a view (QV::DeleteDurevaDC).
struct CDurevaDCDeleter {
    void operator()(QV::CDurevaDC* p) const;
};
using CToolDCPtr = std::unique_ptr<QV::CDurevaDC, CDurevaDCDeleter>;

// One typed key command: the key text and the command it sends.
struct CKeyCommand {
    const char* keys;
    UINT command;
};

// The location under the mouse as the last successful hit test found it.
struct CToolHitRecord {
    int nMeasure = 0;
    QV::TIMEVALUE time;
    QV::CTrack* pStaffContext = nullptr;
    QV::CStaff* pStaff = nullptr;
    int nVoice = 0;
    BYTE nPitch = 0;
    int nStaffPosition = 0;
    int nXOffset = 0;
    int nYOffset = 0;
    int nRemainder = 0;
};

class CTool : public CCmdTarget {
public:
    explicit CTool(CMainFrame* pFrame);
    ~CTool() override;

    // ---- The tool's operations, with the base behaviour
    virtual void GetSelectableClasses(std::vector<const CRuntimeClass*>& list);
    virtual BOOL Activate(CMainFrame* pFrame);
    virtual BOOL Reactivate(CMainFrame* pFrame);
    virtual void Deactivate(CMainFrame* pFrame, BOOL bQuiet);
    virtual void OnViewKillFocus() {}
    virtual BOOL HasPendingEdit() { return FALSE; }
    virtual BOOL InsertToolMenu(CMainFrame* pFrame);
    virtual BOOL HitTest(int x, int y, CQLView* pView, QV::CDurevaDC* pDC, int o1, int o2, int o3,
                         int o4, int o5, int o6, int o7);
    virtual UINT GetCommandID() { return 0; }
    virtual BOOL IsToolCommand(UINT nID) { return nID == GetCommandID() ? TRUE : FALSE; }
    virtual BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey);
    virtual BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd);
    virtual BOOL WantsActivation() { return FALSE; }
    virtual BOOL IsTypingText() { return FALSE; }
    virtual BOOL CanDragSelection() { return FALSE; }
    virtual BOOL DragsInSelectMode() { return FALSE; }
    virtual BOOL AllowsHandleDrag() { return TRUE; }
    virtual void BeginDragMove(QV::CNotation*) {}
    virtual void GetMoveUndoName(std::string& name) { name = "Move Object"; }
    virtual void DelegateToObject(QV::CNotation* pObject, int x, int y, int dx, int dy,
                                  QV::CDurevaDC* pDC, BOOL* pChanged, void* pLocator);
    virtual void EndDragMove(CQLView*, int, int) {}
    virtual void OnLeaveSelectMode() {}
    virtual void OnLeaveAddMode() {}
    virtual void RestoreMainPalette();
    virtual void OnEnterAddMode() {}
    virtual void OnDragMoveFinished() {}
    virtual BOOL ClearsSelectionForAddMode() { return TRUE; }
    virtual UINT GetMenuID() { return 0; }
    virtual std::string GetName(BOOL bWithAmpersand);
    virtual const CKeyCommand* GetKeyCommandTable(int* pCount);
    virtual BOOL OnChar(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl);
    virtual BOOL OnKeyDown(CQLView*, UINT, UINT, BOOL, BOOL) { return FALSE; }
    virtual BOOL OnEnterKey() { return FALSE; }
    virtual BOOL OnLButtonDown(CQLView*, UINT, int, int) { return FALSE; }
    virtual BOOL OnLButtonUp(CQLView*, UINT, int, int) { return FALSE; }
    virtual BOOL OnLButtonDblClk(CQLView* pView, UINT nFlags, int x, int y);
    virtual BOOL OnMouseMove(CQLView* pView, UINT nFlags, int x, int y);
    virtual void DeleteSelection();
    virtual void AdjustMovePoint(POINT*) {}
    virtual void ShowContextMenu();
    virtual void OnUpdateContextMenu(CCmdUI* pCmdUI);
    virtual void OnSelectionChanged(CMainFrame*, BOOL) {}
    virtual void ShowStatusInfo(int) {}
    virtual BOOL IsDraggingNewObject() { return FALSE; }
    virtual void OnHandleDragStart() {}
    virtual void OnHandleDragEnd() {}
    virtual UINT GetToolBarID() { return 0; }
    virtual BOOL IsPaletteCommand(UINT nCmd);
    virtual BOOL IsNotPaletteCommand(UINT nCmd) { return IsPaletteCommand(nCmd) ? FALSE : TRUE; }
    virtual void OnToolBarShortcut(UINT) {}
    virtual BOOL OnPaletteSwitch(UINT, UINT, UINT) { return FALSE; }
    virtual BOOL DrawFeedbackPass(CQLView* pView, QV::CDurevaDC* pDC, int x, int y);
    virtual BOOL DrawHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                                   BOOL bHideCursor);
    virtual void RemoveHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, BOOL bShowCursor);
    virtual BOOL SaveUnder(CQLView* pView, QV::CDurevaDC* pDC);
    virtual BOOL DrawFeedback(CQLView*, QV::CDurevaDC*, int, int, BOOL) { return FALSE; }
    virtual BOOL DrawFeedbackFinal(CQLView* pView, QV::CDurevaDC* pDC, int x, int y);
    virtual void SaveToolUndoState(CUndoSnapshot*) {}
    virtual void RestoreToolUndoState(CUndoSnapshot*) {}

    // ---- Helpers
    CMainFrame* GetMainFrame() const { return m_pFrame; }
    CQLView* GetActiveView() const;
    // The score view that was active when the tool was last activated; null once the tool
    // is deactivated.
    CQLView* GetActivatedView() const { return m_pActiveView; }
    QV::CScore* GetScore() const;
    QV::CSong* GetSong() const;
    QV::CSelectedNotationList* GetSelection() const;
    QV::CNotation* GetFirstSelected() const;
    BOOL IsSelectionOnlyNotes() const;
    // The selection steps to the next (previous) chord or rest of its first object's voice,
    // and the view turns to the page that holds it; TRUE when it moved.
    BOOL AdvanceSelection(BOOL bForward);
    void ClearScoreSelection(BOOL bFlag);
    UINT GetCurrentPaletteId() const;
    void ShowToolPalette();
    BOOL IsGraceNotePalette() const;
    BOOL IsAddMode() const;
    BOOL IsSelectMode() const;
    BOOL IsPlaying() const;
    int MakeUndoMergeKey(int nCode) const;
    void ClearHover();
    // The view goes: the tool keeps nothing of it (the hover over it, its activation, an
    // object of its score that the tool edits).
    virtual void ForgetView(CQLView* pView);
    // The command of the typed text, 0 for none; the flag is set when no entry begins
    // with the text.
    UINT MatchKeyCommand(const std::string& typed, BOOL* pNoMatch);
    static int ComputeDuration(int nBase, int nDots, int nTuplet);

    // The tool manager that made the tool and keeps the frame's typed text.
    void SetToolMgr(CToolMgr* pMgr) { m_pToolMgr = pMgr; }
    CToolMgr* GetToolMgr() const { return m_pToolMgr; }
    CPaletteMgr* GetPaletteMgr() const;

    const CToolHitRecord& GetHitRecord() const { return m_hit; }
    CQLView* GetHoverView() const { return m_pHoverView; }
    BOOL HasSavedPixels() const { return m_saved.has_value() ? TRUE : FALSE; }
    const RECT& GetFeedbackRect() const { return m_feedbackRect; }

    // ---- The shared command enablers
    void OnUpdateNeedsSelection(CCmdUI* pCmdUI);
    void OnUpdateAlwaysEnabled(CCmdUI* pCmdUI);
    void OnUpdateNotPageView(CCmdUI* pCmdUI);
    void OnUpdateSelectMode(CCmdUI* pCmdUI);
    void OnUpdateSelectModeNotPlaying(CCmdUI* pCmdUI);
    void OnUpdateDisableWhilePlaying(CCmdUI* pCmdUI);
    void OnDeleteCommand() { DeleteSelection(); }

    // Set while the tool switches palettes itself.
    int m_nSwitching = 0;

protected:
    // The message box of a tool (information icon); tests take the text instead.
    void ShowMessage(const std::string& text);
    // Keeps what a successful search of the location under the mouse found.
    void TakeHit(const QV::CFindLocation& finder);
    CMainFrame* m_pFrame;
    CToolHitRecord m_hit;
    RECT m_feedbackRect{0, 0, 0, 0};
    CQLView* m_pHoverView = nullptr;
    CQLView* m_pActiveView = nullptr;

private:
    // The device rectangle of the feedback, clipped to the window.
    RECT FeedbackDeviceRect(CQLView* pView, QV::CDurevaDC* pDC) const;
    std::optional<QImage> m_saved;
    POINT m_savedAt{0, 0};
    CToolMgr* m_pToolMgr = nullptr;
};

// Where a tool's message boxes go; null shows them.
extern std::function<void(const std::string&)> g_toolMessageBox;
