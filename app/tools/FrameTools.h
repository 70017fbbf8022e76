// The editing tools of one main frame: the tool manager with its 29 tools and the palette
// manager with its bar. The frame routes its commands here last; the score view hands its
// mouse and keys here (ViewToolHooks.h), which pass them to the current tool and then to
// the palette's shortcuts.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/ui/CmdTarget.h"

#include <memory>

class CMainFrame;
class CPaletteMgr;
class CPianoRollMgr;
class CQLView;
class CTool;
class CToolMgr;

class CFrameTools : public CCmdTarget {
public:
    explicit CFrameTools(CMainFrame* pFrame);
    ~CFrameTools() override;

    CToolMgr& GetToolMgr() { return *m_pToolMgr; }
    CPaletteMgr& GetPaletteMgr() { return *m_pPaletteMgr; }
    CPianoRollMgr& GetPianoRollMgr() { return *m_pPianoRoll; }

    // The piano roll, the palette manager, then the current tool.
    BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) override;

    // The view's events, in the order the tools take them.
    BOOL OnScoreKey(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl);
    BOOL OnScoreKeyDown(CQLView* pView, UINT nKey, UINT nRepCnt, BOOL bShift, BOOL bCtrl);
    BOOL OnScoreLButtonDown(CQLView* pView, UINT nFlags, POINT point);
    BOOL OnScoreLButtonUp(CQLView* pView, UINT nFlags, POINT point);
    void OnScoreMouseMove(CQLView* pView, UINT nFlags, POINT point);
    void OnScoreMouseLeave(CQLView* pView);
    // The view became the frame's active score view, or loses the focus.
    void OnScoreViewActivated(CQLView* pView);
    void OnScoreViewKillFocus(CQLView* pView);
    // A command is about to change the staves: the current tool leaves when it holds an
    // unfinished edit.
    void DeactivateToolOnRequest();

    // The velocity display: the main toolbar's velocity button, the velocity palette (the
    // main palette when off) and the note tool's loudness tip mode; the active view
    // redraws.
    void SetVelocityDisplay(BOOL bOn);

    // The tools of the frame that shows the view (the only frame), or null.
    static CFrameTools* ForView(CQLView* pView);

private:
    // The piano roll's palettes, mouse mode, redraw and the note tool's mode.
    void InstallPianoRoll();

    CMainFrame* m_pFrame;
    std::unique_ptr<CToolMgr> m_pToolMgr;
    std::unique_ptr<CPaletteMgr> m_pPaletteMgr;
    std::unique_ptr<CPianoRollMgr> m_pPianoRoll;
    // The tool that heard the start of the running handle drag: it hears the end too, even
    // when another tool was chosen while the drag ran.
    CTool* m_pHandleDragTool = nullptr;
};

// Has every edition frame made from now on make its tools.
void InstallTools();
