// The score view's handle drags and object moves: a selected object's handle follows the
// mouse from the press (or from a tool's request right after it added the object) to the
// release, as one command of its own; a just-added object is dragged after its addition
// has ended, and the drag joins the addition's undo step. Anything else the user does meanwhile
// ends the drag first. In select mode the selected objects of a tool that moves them
// follow the mouse likewise, as one command labelled by the tool.
#include "app/view/QLView.h"

#include "Undo/src/Undotrns.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "platform/gdi/DC.h"

#include <memory>
#include <string>
#include <vector>

using namespace QV;

namespace {

struct HandleDragContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};
using HandleDragContextPtr = std::unique_ptr<CDurevaDC, HandleDragContextDeleter>;

// The handle of a part of the object that lies under the page point, on the page.
BOOL FindHandleAt(CNotation* pObject, CDurevaDC* pDC, CPage* pPage, POINT at,
                  HANDLEDRAGINFO& info) {
    if (pObject->HasHandles() == 0)
        return FALSE;
    const SIZE e = CNotation::GetHandleExtent(pDC);
    for (CNotation* pPart = pObject->GetOwnerObject(); pPart != nullptr;
         pPart = pPart->GetNextPart()) {
        if (pPart->FindAncestor(RUNTIME_CLASS(CPage)) != pPage)
            continue;
        for (int i = 0; i < pPart->HasHandles(); ++i) {
            POINT p;
            if (!pPart->GetAbsoluteHandlePoint(pDC, i, &p))
                continue;
            const RECT r{p.x, p.y, p.x + e.cx, p.y + e.cy};
            if (!PtInRect(&r, at))
                continue;
            info.nHandle = i;
            info.grabOffset = POINT{at.x - p.x, at.y - p.y};
            info.start = p;
            info.last = p;
            info.pObject = pPart;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

BOOL CQLView::IsOverSelectedHandle(POINT point) {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || m_pScore == nullptr || m_pScore->GetSelection() == nullptr)
        return FALSE;
    HandleDragContextPtr dc(CreateDurevaDC());
    if (!dc)
        return FALSE;
    POINT logical = point;
    dc->GetDC()->DPtoLP(&logical);
    HANDLEDRAGINFO info;
    for (CNotation* pObject : m_pScore->GetSelection()->GetSelectedObjects()) {
        if (FindHandleAt(pObject, dc.get(), pPage, logical, info))
            return TRUE;
    }
    return FALSE;
}

void CQLView::BeginHandleDrag(POINT point, BOOL) {
    CPage* pPage = GetCurrentPage();
    HandleDragContextPtr dc(pPage != nullptr && !m_bHandleDragRunning ? CreateDurevaDC()
                                                                       : nullptr);
    auto info = std::make_shared<HANDLEDRAGINFO>();
    bool bFound = false;
    if (dc) {
        POINT logical = point;
        dc->GetDC()->DPtoLP(&logical);
        for (CNotation* pObject : m_pScore->GetSelection()->GetSelectedObjects()) {
            if (FindHandleAt(pObject, dc.get(), pPage, logical, *info)) {
                bFound = true;
                break;
            }
        }
    }
    if (!bFound) {
        // The tool that asked for the drag hears that none runs.
        if (ViewToolHooks().onHandleDragEnd)
            ViewToolHooks().onHandleDragEnd(this);
        return;
    }
    m_bHandleDragNew = ViewToolHooks().isDraggingNewObject &&
                               ViewToolHooks().isDraggingNewObject(this)
                           ? TRUE
                           : FALSE;
    info->pObject->OnHandleDragStart(info.get(), dc.get());
    // The drag that stretches a just-added mark to its end finishes the addition: it joins
    // the addition's finished undo step, so that one Undo takes the whole gesture back. An
    // existing object's drag is a command of its own.
    CUndoManager* pUndo = GetSong() != nullptr ? GetSong()->GetUndoManager() : nullptr;
    if (m_bHandleDragNew && pUndo != nullptr && pUndo->GetDepth() == 0 &&
        pUndo->GetLastTransaction() != nullptr) {
        m_pScore->ReopenCommand();
    } else {
        const std::string label = std::string("Move ") + info->pObject->GetTypeName();
        m_pScore->BeginCommand(label.c_str(), 0);
    }
    m_pHandleDrag = info;
    m_bHandleDragRunning = TRUE;
    if (ViewToolHooks().onHandleDragStart)
        ViewToolHooks().onHandleDragStart(this);
}

void CQLView::HandleDragMove(POINT point) {
    HandleDragContextPtr dc(CreateDurevaDC());
    if (!dc || !m_pHandleDrag)
        return;
    POINT logical = point;
    dc->GetDC()->DPtoLP(&logical);
    BOOL bMoved = FALSE;
    try {
        m_pHandleDrag->pObject->DragHandle(dc.get(), m_pHandleDrag.get(), logical.x, logical.y,
                                           &bMoved, m_bHandleDragNew, 0);
    } catch (...) {
        // The open command is rolled back by whoever reports the error, which may free the
        // object: no later move may reach it.
        DropHandleDrag();
        throw;
    }
    if (bMoved)
        InvalidateScore(TRUE);
}

void CQLView::DropHandleDrag() {
    m_pHandleDrag.reset();
    m_bHandleDragRunning = FALSE;
    m_bHandleDragNew = FALSE;
    if (ViewToolHooks().onHandleDragEnd)
        ViewToolHooks().onHandleDragEnd(this);
}

void CQLView::HandleDragEnd(POINT point) {
    POINT logical = point;
    if (HandleDragContextPtr dc{CreateDurevaDC()})
        dc->GetDC()->DPtoLP(&logical);
    EndHandleDragAt(logical);
}

void CQLView::FinishHandleDrag() {
    if (!m_bHandleDragRunning || !m_pHandleDrag)
        return;
    // The pointer where the handle now is: the last move stands.
    const HANDLEDRAGINFO& info = *m_pHandleDrag;
    EndHandleDragAt(POINT{info.last.x + info.grabOffset.x, info.last.y + info.grabOffset.y});
}

void CQLView::EndHandleDragAt(POINT logical) {
    std::shared_ptr<HANDLEDRAGINFO> info = std::move(m_pHandleDrag);
    m_bHandleDragRunning = FALSE;
    const BOOL bNew = m_bHandleDragNew;
    m_bHandleDragNew = FALSE;
    HandleDragContextPtr dc(CreateDurevaDC());
    if (info && dc) {
        // The object ends the command, which lays out again what changed.
        info->pObject->EndHandleDrag(dc.get(), info.get(), logical.x, logical.y, bNew, 0);
    } else if (info) {
        m_pScore->UpdateNotation(-1, TRUE);
    }
    dc.reset();
    if (ViewToolHooks().onHandleDragEnd)
        ViewToolHooks().onHandleDragEnd(this);
    if (m_bRelayoutOwed) {
        m_bRelayoutOwed = FALSE;
        OnSizeChanged(FALSE);
    }
    InvalidateScore(TRUE);
}

// ---- Moving the selected objects

BOOL CQLView::BeginObjectMove(CDurevaDC* pDC, int x, int y, CNotation* pSkip) {
    CPage* pPage = GetCurrentPage();
    if (pDC == nullptr || pPage == nullptr || m_pScore == nullptr || m_bObjectMoving ||
        m_bHandleDragRunning || m_pScore->GetSelection() == nullptr)
        return FALSE;
    const CViewToolHooks& hooks = ViewToolHooks();
    for (CNotation* pObject : m_pScore->GetSelection()->GetSelectedObjects()) {
        if (pObject == pSkip || pObject->FindAncestor(RUNTIME_CLASS(CPage)) != pPage ||
            !pObject->HitTest(x, y, 0, 0, pDC, kSentinelOrigin))
            continue;
        // The first selected object under the point decides.
        if (!hooks.canMoveSelection || !hooks.canMoveSelection(this))
            return FALSE;
        const std::string label =
            hooks.moveUndoName ? hooks.moveUndoName(this) : std::string("Move Object");
        if (!BeginCommand(label.c_str(), 0, FALSE, TRUE))
            return FALSE;
        m_bObjectMoving = TRUE;
        m_objectMoveLast = POINT{x, y};
        if (hooks.onObjectMoveBegin)
            hooks.onObjectMoveBegin(this, pObject);
        return TRUE;
    }
    return FALSE;
}

void CQLView::ContinueObjectMove(int x, int y) {
    if (!m_bObjectMoving || m_pScore == nullptr)
        return;
    HandleDragContextPtr dc(CreateDurevaDC());
    if (!dc)
        return;
    POINT logical{x, y};
    dc->GetDC()->DPtoLP(&logical);
    const int dx = logical.x - m_objectMoveLast.x;
    const int dy = logical.y - m_objectMoveLast.y;
    if (dx == 0 && dy == 0)
        return;
    m_objectMoveLast = logical;
    const CViewToolHooks& hooks = ViewToolHooks();
    if (!hooks.moveObject)
        return;
    // The list is taken first: an object moved into another measure is listed afresh.
    const std::vector<CNotation*> objects = m_pScore->GetSelection()->GetSelectedObjects();
    BOOL bRelayout = FALSE;
    for (CNotation* pObject : objects)
        bRelayout = hooks.moveObject(this, pObject, dx, dy, dc.get()) || bRelayout;
    dc.reset();
    // An object moved into another measure or staff: the score is laid out again at once,
    // so that it is drawn (and hit) where it now belongs while the button is held.
    if (bRelayout)
        Relayout(-1, 0, 0);
    InvalidateScore(TRUE);
}

void CQLView::EndObjectMove(POINT point) {
    m_bObjectMoving = FALSE;
    POINT logical = point;
    if (HandleDragContextPtr dc{CreateDurevaDC()})
        dc->GetDC()->DPtoLP(&logical);
    if (ViewToolHooks().onObjectMoveEnd)
        ViewToolHooks().onObjectMoveEnd(this, logical);
    // The command closes, laying out again what the move changed.
    if (m_pScore != nullptr)
        m_pScore->UpdateNotation(-1, TRUE);
    InvalidateScore(TRUE);
}
