// The score view's drags of the selection: a press on a selected object, when the current
// tool lets its selection be dragged, opens one command in which every move steps the
// selected objects by the mouse's motion; the release lays the score out again and ends the
// command. A press released without a move leaves no undo step.
#include "app/view/QLView.h"

#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "platform/gdi/DC.h"

#include <memory>
#include <string>
#include <vector>

using namespace QV;

namespace {

struct ObjectDragContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};
using ObjectDragContextPtr = std::unique_ptr<CDurevaDC, ObjectDragContextDeleter>;

// The selected object of the page whose area holds the logical point, or null.
CNotation* SelectedObjectAt(CScore* pScore, CPage* pPage, CDurevaDC* pDC, POINT at) {
    CSelectedNotationList* pSelection = pScore != nullptr ? pScore->GetSelection() : nullptr;
    if (pSelection == nullptr || pPage == nullptr)
        return nullptr;
    CSelectedNotationList::Position pos;
    for (CNotation* p = pSelection->GetFirstNotation(pos); p != nullptr;
         p = pSelection->GetNextNotation(pos)) {
        if (p->FindAncestor(RUNTIME_CLASS(CPage)) != pPage)
            continue;
        const RECT r = p->CalcAbsoluteRect(pDC);
        if (PtInRect(&r, at))
            return p;
    }
    return nullptr;
}

} // namespace

BOOL CQLView::BeginDragAtPoint(CDurevaDC* pDC, POINT logical, int) {
    const CViewToolHooks& hooks = ViewToolHooks();
    if (pDC == nullptr || m_bObjectDragRunning || m_bHandleDragRunning || IsSongPlaying())
        return FALSE;
    CNotation* pObject = SelectedObjectAt(m_pScore.get(), GetCurrentPage(), pDC, logical);
    if (pObject == nullptr || !hooks.canDragSelection || !hooks.canDragSelection(this))
        return FALSE;
    // The command may end an edit and engrave anew: the object is found again after it.
    std::unique_ptr<CNotationPtr> locator(pObject->CreateNotationPtr());
    const std::string label = hooks.moveUndoName ? hooks.moveUndoName(this) : "Move Object";
    if (!BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return FALSE;
    pObject = locator != nullptr ? locator->Resolve(FALSE) : nullptr;
    if (pObject == nullptr) {
        EndCommand(FALSE);
        return FALSE;
    }
    m_pScore->WaitForRepaginationPause();
    m_bObjectDragRunning = TRUE;
    m_bObjectDragMoved = FALSE;
    m_objectDragLast = logical;
    m_bSweeping = FALSE;
    if (hooks.beginDragMove)
        hooks.beginDragMove(this, pObject);
    return TRUE;
}

void CQLView::ObjectDragMove(POINT point) {
    ObjectDragContextPtr dc(CreateDurevaDC());
    if (!dc)
        return;
    POINT logical = point;
    dc->GetDC()->DPtoLP(&logical);
    const int dx = logical.x - m_objectDragLast.x;
    const int dy = logical.y - m_objectDragLast.y;
    if (dx == 0 && dy == 0)
        return;
    m_objectDragLast = logical;
    m_bObjectDragMoved = TRUE;
    // A copy: a tool's move may change the selection.
    std::vector<CNotation*> selected;
    CSelectedNotationList::Position pos;
    for (CNotation* p = m_pScore->GetSelection()->GetFirstNotation(pos); p != nullptr;
         p = m_pScore->GetSelection()->GetNextNotation(pos))
        selected.push_back(p);
    for (CNotation* p : selected) {
        if (ViewToolHooks().delegateToObject)
            ViewToolHooks().delegateToObject(this, p, logical.x, logical.y, dx, dy, dc.get());
        else
            p->MoveBy(dx, dy, dc.get(), 0, 0);
    }
    InvalidateScore(FALSE);
}

void CQLView::ObjectDragEnd(POINT point) {
    ObjectDragMove(point);
    m_bObjectDragRunning = FALSE;
    if (ViewToolHooks().endDragMove)
        ViewToolHooks().endDragMove(this, point);
    if (!m_bObjectDragMoved) {
        // Nothing moved: nothing to keep.
        EndCommand(FALSE);
        return;
    }
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}
