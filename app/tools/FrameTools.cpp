/*
 * Ties the main frame and the score view to the tools: it owns the tool, palette and piano-roll
 * managers and passes commands, keys and mouse events on to the current tool. The constructor
 * builds the managers, then installs callbacks on the frame and hooks for the view; the hooks find
 * the live object through g_pTools, and the destructor withdraws them. A command is offered to the
 * piano roll, the velocity and timing displays, the palettes and the graph choices before it
 * reaches the current tool. InstallTools gives the frame the factory that makes this object.
 */
#include "app/tools/FrameTools.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/tools/AdjustmentBarlineTool.h"
#include "app/tools/GraphTool.h"
#include "app/tools/LyricTool.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PageTextTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/Tool.h"
#include "app/tools/ToolMgr.h"
#include "app/tools/ToolTables.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/PianoRollManager.h"
#include "app/view/QLView.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The live instance, not owned here. It is set late in the constructor and cleared by the
// destructor, so whoever reads it must allow for null.
CFrameTools* g_pTools = nullptr;

// The velocity and timing displays' commands, the velocity display's toolbar button and
// its palettes (on and off).
constexpr UINT kShowVelocityCommand = 41010;
constexpr UINT kShowTimingCommand = 41009;
// A second id for the same toggle: OnCmdMsg treats the button and kShowVelocityCommand alike.
constexpr UINT kVelocityButton = CMainToolBar::IDC_VELOCITY;
constexpr UINT kVelocityPalette = 1787;
// Loaded when the velocity display is switched off, whichever palette was up before it was
// switched on.
constexpr UINT kMainPalette = 1721;
// The graph tool's command and palette.
constexpr UINT kGraphToolCommand = 42237;
// Compared with the current toolbar, so that a graph choice asks for the graph tool only when its
// palette is not already up.
constexpr UINT kGraphPalette = 1601;

// What the engine asks of the tools while it draws: the note tool's entry grid (the note
// ruler's marks), whether the grace-note palette shows, and the lyric tool's verse (its
// lyrics are drawn highlighted).
class CToolServiceContext : public CAppServiceContext {
public:
    bool IsGraceNotePaletteShown() override {
        CNoteTool* pTool = NoteTool();
        return pTool != nullptr && pTool->IsGraceNotePalette() != FALSE;
    }
    int GetEntryGridDuration() override {
        CNoteTool* pTool = NoteTool();
        // Without a note tool the base class's grid is used.
        return pTool != nullptr ? pTool->GetEntryGridDuration()
                                : CAppServiceContext::GetEntryGridDuration();
    }

    int GetLyricToolLine() override {
        if (g_pTools == nullptr)
            return -1;
        // This is the tool the user chose, which in select mode can differ from the selection's
        // tool that GetCurrentTool(0) gives. The answer is -1 when it is not the lyric tool.
        const auto* pTool =
            dynamic_cast<const CLyricTool*>(g_pTools->GetToolMgr().GetCurrentToolPtr());
        return pTool != nullptr ? pTool->GetVerse() : -1;
    }

private:
    // Looked up at each call, so no tool pointer is kept after the tools are gone.
    static CNoteTool* NoteTool() {
        return g_pTools != nullptr ? GetNoteToolOf(&g_pTools->GetToolMgr()) : nullptr;
    }
};

// The constructor registers its address with the engine and the destructor withdraws it. It holds
// no state of its own, so it can outlast a CFrameTools.
CToolServiceContext g_toolServiceContext;

// A press that a tool without edits of its own handles first ends the view's open in-place
// text edit (committed). The tool's command would end it anyway, but only after the tool's
// hit test: the layout that the ended edit brings frees the notation that the hit found.
void EndTextEditBeforePress(CTool* pTool, CQLView* pView) {
    // A tool with a pending edit is left to deal with it in its own press handler.
    if (pTool != nullptr && !pTool->HasPendingEdit() && pView != nullptr &&
        pView->IsTextBeingEdited()) {
        pView->EndTextEditing();
        if (QV::CScore* pScore = pView->GetScore())
            pScore->WaitForRepaginationPause();
    }
}

} // namespace

// The palette manager takes the tool manager's pointer, so the class must declare m_pToolMgr
// before m_pPaletteMgr: members are initialised in order of declaration, not in the order of this
// list.
CFrameTools::CFrameTools(CMainFrame* pFrame)
    : m_pFrame(pFrame), m_pToolMgr(std::make_unique<CToolMgr>(pFrame)),
      m_pPaletteMgr(std::make_unique<CPaletteMgr>(pFrame, m_pToolMgr.get())) {
    // The two managers refer to each other. The tool manager is built first, so it can get its
    // link only now.
    m_pToolMgr->SetPaletteMgr(m_pPaletteMgr.get());
    m_pPaletteMgr->CreatePaletteBar();
    m_pPianoRoll = std::make_unique<CPianoRollMgr>();
    // Needs m_pPianoRoll to exist, because it dereferences it at once.
    InstallPianoRoll();
    // Mouse modes exist only on this kind of frame. With another frame this block is skipped, and
    // the view hooks below are still installed.
    if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(pFrame)) {
        pEdition->GetMouseModeMgr().m_switchPalette = [this](UINT nToolBar) {
            return m_pPaletteMgr->SwitchToPalette(nToolBar, 0, 0);
        };
        // A command or a change of the mouse mode ends the view's running handle drag
        // first: what follows acts on a finished mark.
        const auto finishDrag = [pEdition] {
            if (auto* pView = dynamic_cast<CQLView*>(pEdition->GetActiveScoreView()))
                pView->FinishHandleDrag();
        };
        // Both slots get a copy of finishDrag, which captures the frame alone and not this object.
        pEdition->m_beforeCommand = finishDrag;
        pEdition->GetMouseModeMgr().m_beforeChange = finishDrag;
        // The current tool leaves the old mode and enters the new one (between the two add
        // modes it stays in add mode).
        pEdition->GetMouseModeMgr().m_modeChanged = [this](int nOld, int nNew) {
            // The tool the user chose (in select mode the current tool is the selection's).
            CTool* pTool = m_pToolMgr->GetCurrentToolPtr();
            if (pTool == nullptr)
                return;
            // There is more than one add mode, so each side is compared with select mode and not
            // with the other side.
            const bool bWasAdd = nOld != CMouseModeMgr::kSelectMode;
            const bool bIsAdd = nNew != CMouseModeMgr::kSelectMode;
            // Equal flags mean a change between add modes or no change at all; the menu is then
            // left alone too.
            if (bWasAdd == bIsAdd)
                return;
            if (bIsAdd) {
                // The tool leaves its select-mode state before it sets up add mode, so the two
                // never overlap.
                pTool->OnLeaveSelectMode();
                pTool->OnEnterAddMode();
            } else {
                pTool->OnLeaveAddMode();
            }
            // The menu bar shows the menu of the new mode's tool: in add mode the tool chosen,
            // in select mode the selection's (the no-object-selected tool's with nothing
            // selected). Only the menu changes: the tools keep their state.
            if (m_pFrame->GetActiveScoreView() != nullptr)
                if (CTool* pModeTool = m_pToolMgr->GetCurrentTool(0))
                    pModeTool->InsertToolMenu(m_pFrame);
        };
        // With a score shown the palette shows (when the bars show it) and the tools are
        // brought up to date with the active view.
        pEdition->m_showToolControls = [this](BOOL bScoreShown) {
            CToolBarMgr* pBars = m_pFrame->GetToolBarMgr();
            // A missing toolbar manager counts as a hidden palette.
            const BOOL bShow = bScoreShown && pBars != nullptr && pBars->m_bShowDetailPalette;
            m_pPaletteMgr->ShowPaletteBar(bShow);
            if (bScoreShown && m_pFrame->GetActiveScoreView() != nullptr)
                m_pToolMgr->UpdatePalettesForTool(nullptr);
        };
    }
    // Set only after the managers are built, so a hook or a drawing query that arrives from now on
    // finds a complete object.
    g_pTools = this;
    SetAppServiceContext(&g_toolServiceContext);
    // The hooks look the tools up afresh at every call. Without tools an event hook answers FALSE
    // or does nothing, and a query gives a neutral default.
    CViewToolHooks& hooks = ViewToolHooks();
    hooks.onChar = [](CQLView* v, UINT c, UINT r, BOOL s, BOOL k) {
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->OnScoreKey(v, c, r, s, k) : FALSE;
    };
    hooks.onKeyDown = [](CQLView* v, UINT c, UINT r, BOOL s, BOOL k) {
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->OnScoreKeyDown(v, c, r, s, k) : FALSE;
    };
    hooks.onLButtonDown = [](CQLView* v, UINT f, POINT pt) {
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->OnScoreLButtonDown(v, f, pt) : FALSE;
    };
    hooks.onLButtonUp = [](CQLView* v, UINT f, POINT pt) {
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->OnScoreLButtonUp(v, f, pt) : FALSE;
    };
    hooks.onMouseMove = [](CQLView* v, UINT f, POINT pt) {
        if (CFrameTools* p = ForView(v))
            p->OnScoreMouseMove(v, f, pt);
    };
    hooks.onMouseLeave = [](CQLView* v) {
        if (CFrameTools* p = ForView(v))
            p->OnScoreMouseLeave(v);
    };
    // The tool manager drops its references to the view here, before the pointer goes stale.
    hooks.onDestroy = [](CQLView* v) {
        if (CFrameTools* p = ForView(v))
            p->GetToolMgr().ForgetView(v);
    };
    // Start of a view's setup: the main palette is loaded first, then the default tool becomes
    // current. The palettes are brought up to date with the tool only in onInitialUpdateEnd.
    hooks.onInitialUpdateBegin = [](CQLView* v) {
        if (CFrameTools* p = ForView(v)) {
            p->GetPaletteMgr().LoadPaletteToolBar(IDR_MAIN_PALETTE);
            p->GetToolMgr().SetCurrentToolPtr(p->GetToolMgr().GetDefaultTool());
        }
    };
    hooks.onInitialUpdateEnd = [](CQLView* v) {
        if (CFrameTools* p = ForView(v))
            p->GetToolMgr().UpdatePalettesForTool(nullptr);
    };
    hooks.onBecameActive = [](CQLView* v) {
        if (CFrameTools* p = ForView(v))
            p->OnScoreViewActivated(v);
    };
    hooks.onKillFocus = [](CQLView* v) {
        if (CFrameTools* p = ForView(v))
            p->OnScoreViewKillFocus(v);
    };
    hooks.deactivateOnRequest = [](CQLView* v) {
        if (CFrameTools* p = ForView(v))
            p->DeactivateToolOnRequest();
    };
    // What a click or a sweep may select: the classes every tool edits. In select mode with
    // nothing selected the current tool is the no-object-selected tool, which edits none.
    hooks.selectableClasses = [](CQLView* v, std::vector<const CRuntimeClass*>& classes) {
        if (CFrameTools* p = ForView(v))
            p->GetToolMgr().CollectSelectableClasses(classes);
    };
    hooks.onSelectionMade = [](CQLView* v, BOOL bNotify) {
        CFrameTools* p = ForView(v);
        if (p == nullptr)
            return;
        CToolMgr& tools = p->GetToolMgr();
        // The filter runs before OnSelectionChanged, so that the tools react to the selection as
        // it finally stands.
        if (v->GetScore() != nullptr)
            tools.ApplySelectionFilter(v->GetScore()->GetSelection());
        tools.OnSelectionChanged(bNotify);
        // Fetched after the change, because a new selection can make another tool current; that
        // tool's hover is the one to clear.
        if (CTool* pTool = tools.GetCurrentTool(0))
            pTool->ClearHover();
    };
    hooks.isDraggingNewObject = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        CTool* pTool = p != nullptr ? p->GetToolMgr().GetCurrentTool(0) : nullptr;
        return pTool != nullptr ? pTool->IsDraggingNewObject() : FALSE;
    };
    hooks.onHandleDragStart = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        if (p == nullptr)
            return;
        // Remembered for the end of the drag, when GetCurrentTool(0) may give a different tool.
        p->m_pHandleDragTool = p->GetToolMgr().GetCurrentTool(0);
        if (p->m_pHandleDragTool != nullptr)
            p->m_pHandleDragTool->OnHandleDragStart();
    };
    // The tool that started the drag (or, for a drag that never ran, the tool that asked
    // for it) clears its new-mark flag and its cursor.
    hooks.onHandleDragEnd = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        if (p == nullptr)
            return;
        CTool* pTool = p->m_pHandleDragTool != nullptr ? p->m_pHandleDragTool
                                                       : p->GetToolMgr().GetCurrentTool(0);
        // Cleared before the call below, so that a later end without a start falls back on the
        // current tool instead of this old pointer.
        p->m_pHandleDragTool = nullptr;
        if (pTool != nullptr)
            pTool->OnHandleDragEnd();
    };
    // Moving selected objects: the current tool answers and moves them.
    const auto currentTool = [](CQLView* v) -> CTool* {
        // The hooks below capture this lambda by value. They outlive the constructor, so a
        // reference to the local would dangle.
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->GetToolMgr().GetCurrentTool(0) : nullptr;
    };
    hooks.canMoveSelection = [currentTool](CQLView* v) {
        CTool* pTool = currentTool(v);
        return pTool != nullptr ? pTool->CanDragSelection() : FALSE;
    };
    hooks.movesWhatClickSelected = [currentTool](CQLView* v) {
        CTool* pTool = currentTool(v);
        return pTool != nullptr ? pTool->DragsInSelectMode() : FALSE;
    };
    hooks.allowsHandleDragAfterClick = [currentTool](CQLView* v) {
        CTool* pTool = currentTool(v);
        // Unlike its neighbours this answers TRUE without a tool: handle drags are allowed unless
        // a tool objects.
        return pTool != nullptr ? pTool->AllowsHandleDrag() : TRUE;
    };
    hooks.moveUndoName = [currentTool](CQLView* v) {
        // The default name stands unless the tool replaces it through the reference.
        std::string name = "Move Object";
        if (CTool* pTool = currentTool(v))
            pTool->GetMoveUndoName(name);
        return name;
    };
    hooks.onObjectMoveBegin = [currentTool](CQLView* v, QV::CNotation* pObject) {
        if (CTool* pTool = currentTool(v))
            pTool->BeginDragMove(pObject);
    };
    hooks.moveObject = [currentTool](CQLView* v, QV::CNotation* pObject, int dx, int dy,
                                     QV::CDurevaDC* pDC) {
        // Starts as FALSE, so a tool that does not set it reports no change. The hook returns this
        // flag, not the result of DelegateToObject.
        BOOL bChanged = FALSE;
        if (CTool* pTool = currentTool(v))
            pTool->DelegateToObject(pObject, 0, 0, dx, dy, pDC, &bChanged, nullptr);
        return bChanged;
    };
    hooks.onObjectMoveEnd = [currentTool](CQLView* v, POINT at) {
        if (CTool* pTool = currentTool(v)) {
            // The tool is told that the movement is over before EndDragMove gets the point of
            // release.
            pTool->OnDragMoveFinished();
            pTool->EndDragMove(v, at.x, at.y);
        }
    };
    hooks.currentPalette = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        // 0 stands for no palette, and restoreUndoState reads it that way.
        return p != nullptr ? p->m_pPaletteMgr->GetCurrentToolBar() : 0u;
    };
    hooks.switchPalette = [](CQLView* v, UINT nToolBar) {
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->m_pPaletteMgr->SwitchToPalette(nToolBar, 0, 0) : FALSE;
    };
    hooks.pianoRollMgr = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        return p != nullptr ? p->m_pPianoRoll.get() : nullptr;
    };
    // The velocities show while the note tool's tip mode is loudness.
    hooks.showsLoudness = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        const CNoteTool* pNote = p != nullptr ? GetNoteToolOf(&p->GetToolMgr()) : nullptr;
        return pNote != nullptr && pNote->GetTipMode() == 1 ? TRUE : FALSE;
    };
    // In add mode the current tool and its own state, otherwise the default tool.
    hooks.saveUndoState = [](CQLView* v, CQLViewUndoSnapshot* pSnapshot) {
        CFrameTools* p = ForView(v);
        if (p == nullptr)
            return;
        pSnapshot->m_nPalette = p->m_pPaletteMgr->GetCurrentToolBar();
        CToolMgr& tools = p->GetToolMgr();
        auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(p->m_pFrame);
        // Only add mode saves the tool's own state. Select mode records the default tool, whatever
        // tool the selection had brought up.
        if (pEdition != nullptr && pEdition->IsAddMode()) {
            pSnapshot->m_pTool = tools.GetCurrentToolPtr();
            if (pSnapshot->m_pTool != nullptr)
                pSnapshot->m_pTool->SaveToolUndoState(pSnapshot);
        } else {
            pSnapshot->m_pTool = tools.GetDefaultTool();
        }
    };
    hooks.restoreUndoState = [](CQLView* v, CQLViewUndoSnapshot* pSnapshot) {
        CFrameTools* p = ForView(v);
        if (p == nullptr)
            return;
        if (pSnapshot->m_nPalette != 0)
            p->m_pPaletteMgr->LoadPaletteToolBar(pSnapshot->m_nPalette);
        if (pSnapshot->m_pTool != nullptr) {
            // The tool becomes current before it restores its state, and the palette is loaded
            // before both. A null tool leaves the current one in place.
            p->GetToolMgr().SetCurrentToolPtr(pSnapshot->m_pTool);
            pSnapshot->m_pTool->RestoreToolUndoState(pSnapshot);
        }
    };
    // A take of tapped adjustment barlines ends with the playback.
    hooks.onPlaybackStopped = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        if (p == nullptr)
            return;
        if (auto* pTool =
                dynamic_cast<CAdjustmentBarlineTool*>(p->GetToolMgr().GetCurrentToolPtr()))
            pTool->EndAdjustment();
    };
    hooks.shownGraph = [](CQLView* v, const CRuntimeClass*& pClass, int& nKey) {
        CFrameTools* p = ForView(v);
        // Both results are reset first, so the caller gets a null class and key 0 when there are
        // no tools.
        pClass = nullptr;
        nKey = 0;
        return p != nullptr ? GetShownGraphEventClass(p->m_pFrame, pClass, nKey) : FALSE;
    };
    hooks.setLyricVerse = [](CQLView* v, int nVerse) {
        CFrameTools* p = ForView(v);
        // Fetched by kind, so the verse is set even while another tool is current.
        if (auto* pLyrics = p != nullptr ? dynamic_cast<CLyricTool*>(
                                               p->GetToolMgr().GetTool(ToolKind::Lyric))
                                         : nullptr)
            pLyrics->SetVerse(nVerse);
    };
    hooks.forgetToolHover = [currentTool](CQLView* v) {
        if (CTool* pTool = currentTool(v))
            pTool->ClearHover();
    };
    hooks.onSelectModeDoubleClick = [currentTool](CQLView* v, POINT pt) {
        CFrameTools* p = ForView(v);
        CTool* pTool = currentTool(v);
        auto* pEdition = p != nullptr ? dynamic_cast<CTunewrightMainFrame*>(p->m_pFrame) : nullptr;
        // When p is null, currentTool has given null too, so the test stops at its first part and
        // never reaches p->GetToolMgr().
        if (pTool == nullptr || pEdition == nullptr || !pEdition->IsSelectMode() ||
            pTool == p->GetToolMgr().GetDefaultTool())
            return;
        EndTextEditBeforePress(pTool, v);
        pTool->OnLButtonDblClk(v, 0, pt.x, pt.y);
    };
    // The editor over a page text hands its field keys to the current tool when it is the
    // page-text tool.
    hooks.onPageTextFieldKey = [currentTool](CQLView* v, UINT nKey) {
        auto* pTool = dynamic_cast<CPageTextTool*>(currentTool(v));
        return pTool != nullptr ? pTool->InsertFieldOfKey(nKey) : FALSE;
    };
    hooks.isLyricTool = [](CQLView* v) {
        CFrameTools* p = ForView(v);
        // The null test matters: without it, a missing current tool and a missing lyric tool would
        // compare as equal.
        return p != nullptr && p->GetToolMgr().GetCurrentTool(0) != nullptr &&
                       p->GetToolMgr().GetCurrentTool(0) ==
                           p->GetToolMgr().GetTool(ToolKind::Lyric)
                   ? TRUE
                   : FALSE;
    };
}

CFrameTools::~CFrameTools() {
    // The shared state belongs to the newest instance. An older one destroyed after a newer one
    // was built must not take the newer one's hooks away.
    if (g_pTools == this) {
        g_pTools = nullptr;
        SetAppServiceContext(nullptr);
        // Assigning a default-built table drops all the lambdas in one go, including hooks added
        // later.
        ViewToolHooks() = CViewToolHooks();
    }
    if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(m_pFrame)) {
        // These three callbacks captured this, so they must not outlive the object.
        // m_beforeCommand and m_beforeChange hold only the frame and are left in place.
        pEdition->GetMouseModeMgr().m_switchPalette = nullptr;
        pEdition->GetMouseModeMgr().m_modeChanged = nullptr;
        pEdition->m_showToolControls = nullptr;
    }
}

// The view is ignored: one set of tools serves all views. The result is null before construction
// and after destruction.
CFrameTools* CFrameTools::ForView(CQLView*) {
    return g_pTools;
}

void CFrameTools::InstallPianoRoll() {
    // The piano roll reaches the palettes, the mouse mode and the view only through these
    // callbacks. They capture this, which owns the piano-roll manager.
    CPianoRollMgr& roll = *m_pPianoRoll;
    roll.m_currentPalette = [this] { return m_pPaletteMgr->GetCurrentToolBar(); };
    roll.m_loadPalette = [this](UINT nToolBar) { m_pPaletteMgr->LoadPaletteToolBar(nToolBar); };
    roll.m_switchPalette = [this](UINT nToolBar) {
        return m_pPaletteMgr->SwitchToPalette(nToolBar, 0, 0);
    };
    roll.m_selectMode = [this] {
        if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(m_pFrame))
            pEdition->GetMouseModeMgr().OnSelectMode();
    };
    roll.m_redraw = [this] {
        if (auto* pView = dynamic_cast<CQLView*>(m_pFrame->GetActiveScoreView())) {
            // Marks the view for redrawing, and PaintNow then draws at once instead of waiting for
            // the next paint.
            pView->InvalidateScore(FALSE);
            pView->PaintNow();
        }
    };
    // The note tool edits the times the piano roll's mode names.
    roll.m_onChanged = [this] { CNoteTool::SetPianoRollMode(m_pPianoRoll->GetMode()); };
    // m_onChanged reports later changes only, so the starting mode has to be handed over here.
    CNoteTool::SetPianoRollMode(roll.GetMode());
}

// Keeps four things in step: the toolbar button, the palette, the note tool's tip mode (1 for on,
// 0 for off) and the drawn score. Changing one of them alone would let the button disagree with
// the score.
void CFrameTools::SetVelocityDisplay(BOOL bOn) {
    if (CToolBarMgr* pBars = m_pFrame->GetToolBarMgr())
        pBars->GetMainToolBar().SetVelocityButton(bOn);
    m_pPaletteMgr->LoadPaletteToolBar(bOn ? kVelocityPalette : kMainPalette);
    if (CNoteTool* pNote = GetNoteToolOf(m_pToolMgr.get()))
        pNote->SetTipMode(bOn ? 1 : 0);
    if (auto* pView = dynamic_cast<CQLView*>(m_pFrame->GetActiveScoreView()))
        pView->InvalidateScore(FALSE);
}

BOOL CFrameTools::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    // The piano roll's palette buttons change its state; the note tool then shows the
    // palette of that state.
    if (code == CmdCode::Command && nID >= ID_PIANO_ROLL_NONE &&
        nID <= ID_PIANO_ROLL_ADJUST_DURATIONS &&
        m_pPianoRoll->OnPaletteCommand(nID, m_pPaletteMgr->GetCurrentToolBar())) {
        // These two commands leave the palette as it is; the others load the one that fits the new
        // state.
        if (nID != ID_PIANO_ROLL_NONE && nID != ID_PIANO_ROLL_TOGGLE) {
            auto* pView = dynamic_cast<CQLView*>(m_pFrame->GetActiveScoreView());
            QV::CScore* pScore = pView != nullptr ? pView->GetScore() : nullptr;
            // The palette depends on whether objects are selected and whether a range selection is
            // complete, so both are read after the state has changed.
            const BOOL bSelected = pScore != nullptr && pScore->GetSelection() != nullptr &&
                                           pScore->GetSelection()->GetSelectedCount() > 0
                                       ? TRUE
                                       : FALSE;
            const BOOL bRegion = pView != nullptr ? pView->GetRangeSelection().IsComplete() : FALSE;
            m_pPaletteMgr->LoadPaletteToolBar(m_pPianoRoll->GetPaletteForState(bSelected, bRegion));
        }
        return TRUE;
    }
    // The two show commands come here with any code, the state buttons only for UI updates, since
    // their commands were offered above. What the piano roll does not take goes on to the steps
    // below.
    if (nID == ID_SHOW_PIANO_ROLL || nID == ID_SHOW_PIANO_ROLL_BAR ||
        (code == CmdCode::UpdateUI && nID >= ID_PIANO_ROLL_NONE &&
         nID <= ID_PIANO_ROLL_ADJUST_DURATIONS)) {
        if (m_pPianoRoll->OnCmdMsg(nID, code, pCmdUI))
            return TRUE;
    }
    if (nID == kShowVelocityCommand || nID == kVelocityButton || nID == kShowTimingCommand) {
        CNoteTool* pNote = GetNoteToolOf(m_pToolMgr.get());
        auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(m_pFrame);
        // Returning FALSE ends the search here: palettes and tools are not asked about these ids.
        if (pNote == nullptr || pEdition == nullptr || m_pFrame->GetActiveScoreView() == nullptr)
            return FALSE;
        const int nMode = pNote->GetTipMode();
        if (code == CmdCode::UpdateUI) {
            // Tip mode 1 checks both velocity ids, and 2 checks the timing command, so the two
            // displays are never checked together.
            if (pCmdUI != nullptr)
                pCmdUI->SetCheck(nID == kShowTimingCommand ? nMode == 2 : nMode == 1);
        } else if (code == CmdCode::Command) {
            if (nID == kShowTimingCommand) {
                // Choosing timing while it shows (mode 2) goes back to 0; from 0 or 1 it goes to
                // 2.
                pNote->RefreshStatusInfo(nMode == 2 ? 0 : 2);
            } else if (nMode != 1) {
                SetVelocityDisplay(TRUE);
                // Switching the display on also enters select mode. Switching it off leaves the
                // mouse mode alone.
                pEdition->GetMouseModeMgr().OnSelectMode();
            } else {
                SetVelocityDisplay(FALSE);
            }
        }
        return TRUE;
    }
    // The palettes are asked before the current tool, so an id they take never reaches it.
    if (m_pPaletteMgr->OnCmdMsg(nID, code, pCmdUI))
        return TRUE;
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    // The graph choices reach the graph tool from any tool; the graph palette comes up.
    auto* pGraph = nID >= ID_GRAPH_PITCH_BEND && nID <= ID_GRAPH_KIND_LAST
                       ? dynamic_cast<CContinuousEventTool*>(m_pToolMgr->GetTool(ToolKind::Graph))
                       : nullptr;
    // When the graph tool is already current, its commands take the ordinary way at the end of
    // this method.
    if (pGraph != nullptr && pTool != pGraph) {
        // UI updates go straight to the graph tool, so its buttons show its state while another
        // tool is current.
        if (code != CmdCode::Command)
            return pGraph->OnCmdMsg(nID, code, pCmdUI);
        // The choice is stored before the tool command is posted, so the graph tool already has it
        // when its palette comes up.
        pGraph->SetGraphCommand(nID);
        if (m_pPaletteMgr->GetCurrentToolBar() != kGraphPalette && m_pFrame != nullptr)
            m_pFrame->GetRouter().Post(kGraphToolCommand);
        if (CQLView* pView = dynamic_cast<CQLView*>(m_pFrame != nullptr ? m_pFrame->GetActiveScoreView() : nullptr))
            pView->InvalidateScore(FALSE);
        return TRUE;
    }
    return pTool != nullptr && pTool->OnCmdMsg(nID, code, pCmdUI);
}

// The tool sees a character before the palettes do, so a tool that takes typed text wins over
// palette shortcuts.
BOOL CFrameTools::OnScoreKey(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    if (pTool != nullptr && pTool->OnChar(pView, nChar, nRepCnt, bShift, bCtrl))
        return TRUE;
    return m_pPaletteMgr->OnPaletteChar(nChar, nRepCnt, bShift, bCtrl);
}

BOOL CFrameTools::OnScoreKeyDown(CQLView* pView, UINT nKey, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    if (pTool == nullptr)
        return FALSE;
    // Counts as handled even when there was nothing to delete, and the tool's OnKeyDown is not
    // asked.
    if (nKey == VK_DELETE) {
        pTool->DeleteSelection();
        return TRUE;
    }
    if (nKey == VK_ESCAPE) {
        // Escape works in steps: a tool that uses the key keeps it, and the selection and the
        // mouse mode stay. Only an Escape the tool leaves clears the selection and ends add mode.
        if (pTool->OnKeyDown(pView, nKey, nRepCnt, bShift, bCtrl))
            return TRUE;
        if (QV::CScore* pScore = pView->GetScore())
            pScore->ClearSelection(FALSE);
        pView->InvalidateScore(TRUE);
        if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(m_pFrame)) {
            if (pEdition->IsAddMode())
                pEdition->GetMouseModeMgr().OnSelectMode();
        }
        return TRUE;
    }
    // OnEnterKey is tested last because it may act. Enter with Shift or Ctrl skips it and goes to
    // OnKeyDown like any other key.
    if (nKey == VK_RETURN && !bShift && !bCtrl && pTool->OnEnterKey()) {
        if (QV::CScore* pScore = pView->GetScore())
            pScore->ClearSelection(FALSE);
        m_pPaletteMgr->SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
        pView->InvalidateScore(TRUE);
        return TRUE;
    }
    if (pTool->OnKeyDown(pView, nKey, nRepCnt, bShift, bCtrl))
        return TRUE;
    // The palettes get only the keys that the tool did not take.
    return m_pPaletteMgr->OnPaletteCtrlKey(nKey, nRepCnt, bShift, bCtrl);
}

BOOL CFrameTools::OnScoreLButtonDown(CQLView* pView, UINT nFlags, POINT point) {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    EndTextEditBeforePress(pTool, pView);
    return pTool != nullptr && pTool->OnLButtonDown(pView, nFlags, point.x, point.y);
}

BOOL CFrameTools::OnScoreLButtonUp(CQLView* pView, UINT nFlags, POINT point) {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    return pTool != nullptr && pTool->OnLButtonUp(pView, nFlags, point.x, point.y);
}

void CFrameTools::OnScoreMouseMove(CQLView* pView, UINT nFlags, POINT point) {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    if (pTool == nullptr)
        return;
    // Changes the local copy of the point, so the tool works with the adjusted place while the
    // caller's point stays as it was. Presses and releases are passed on unadjusted.
    pTool->AdjustMovePoint(&point);
    pTool->OnMouseMove(pView, nFlags, point.x, point.y);
}

void CFrameTools::OnScoreMouseLeave(CQLView* pView) {
    // What the status bar said of the place under the pointer is stale once it left.
    if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
        m_pFrame->GetStatusBar()->ClearPointerText();
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    if (pTool == nullptr)
        return;
    // The drawing context lives until the end of the method, long enough for the hover feedback to
    // be taken off the view.
    CToolDCPtr dc(pView->CreateDurevaDC());
    pTool->RemoveHoverFeedback(pView, dc.get(), TRUE);
}

void CFrameTools::OnScoreViewActivated(CQLView*) {
    CToolMgr& tools = *m_pToolMgr;
    CTool* pTool = tools.GetCurrentTool(0);
    if (pTool == nullptr)
        return;
    // The tool is activated before its palette is looked up and switched to.
    pTool->Activate(m_pFrame);
    // The graph tool stands for the main palette.
    const UINT nCommand =
        pTool == tools.GetTool(ToolKind::Graph) ? ID_MAIN_PALETTE : pTool->GetCommandID();
    const UINT nToolBar = CPaletteMgr::ToolBarFromCommand(nCommand);
    // 0 means that the command has no toolbar; the palette shown then stays.
    if (nToolBar != 0)
        m_pPaletteMgr->SwitchToPalette(nToolBar, 0, 0);
}

void CFrameTools::OnScoreViewKillFocus(CQLView* pView) {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    if (pTool == nullptr)
        return;
    // The tool's deactivation sees the view that loses the focus as the frame's score view.
    CView* pWas = m_pFrame->GetForcedView();
    // Must be paired with the restore at the end. An early return added in between would leave the
    // frame tied to a view without focus.
    m_pFrame->SetForcedView(pView);
    // The tool hears of the lost focus first, while it is still active.
    pTool->OnViewKillFocus();
    pTool->Deactivate(m_pFrame, FALSE);
    m_pFrame->SetForcedView(pWas);
}

void CFrameTools::DeactivateToolOnRequest() {
    CTool* pTool = m_pToolMgr->GetCurrentTool(0);
    // A tool without a pending edit stays active, so a request ends only unfinished work.
    if (pTool != nullptr && pTool->HasPendingEdit())
        pTool->Deactivate(m_pFrame, FALSE);
}

void InstallTools() {
    // The frame receives the tools as a plain CCmdTarget and owns them through the unique_ptr. The
    // factory has to be set before a frame makes its tools.
    CTunewrightMainFrame::s_makeTools = [](CTunewrightMainFrame* pFrame) {
        return std::unique_ptr<CCmdTarget>(new CFrameTools(pFrame));
    };
    InstallStepTimeEntry();
}
