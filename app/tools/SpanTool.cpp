/*
 * Adds a spanning mark with one click and hands its end to the view's drag, and moves either end
 * of a selected mark by a measure. The derived tool supplies labels, mark class, kind and handle
 * through virtual methods, while the order of steps stays here. A click runs from hit test through
 * creation, kind and re-engraving to GrabHandle, which sets m_nDraggingNew until the drag ends.
 * Menu commands and the E or S arrow keys meet in MoveMarkEnd.
 */
#include "app/tools/SpanTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/music/Location.h"
#include "platform/gdi/DC.h"
#include "platform/ui/HeldKeys.h"

#include <QCursor>
#include <QPoint>

#include <memory>

// Null both without a song and when the song has no undo manager, so callers must accept null.
CUndoManager* GetToolUndoManager(const CTool* pTool) {
    QV::CSong* pSong = pTool->GetSong();
    return pSong == nullptr ? nullptr : pSong->GetUndoManager();
}

CSpanningObjectTool::CSpanningObjectTool(CMainFrame* pFrame, ToolKind kind)
    : CTableTool(pFrame, kind) {}

// Calls the pure virtual GetLabels, so it must run from a derived tool's constructor or later,
// never from this class's own constructor.
void CSpanningObjectTool::RegisterMoveCommands(BOOL bSelectMode) {
    const CSpanToolLabels& labels = GetLabels();
    const struct {
        UINT nID;
        BOOL bEnd;
        BOOL bPrevious;
    } moves[] = {{labels.endNext, TRUE, FALSE},
                 {labels.endPrevious, TRUE, TRUE},
                 {labels.startNext, FALSE, FALSE},
                 {labels.startPrevious, FALSE, TRUE}};
    for (const auto& m : moves) {
        // The flags are copied because the handlers run long after the local table is gone.
        // Capturing m by reference would leave them dangling.
        const BOOL bEnd = m.bEnd;
        const BOOL bPrevious = m.bPrevious;
        OnCommand(m.nID, [this, bEnd, bPrevious] { MoveMarkEnd(bEnd, bPrevious); });
        if (bSelectMode)
            OnUpdateCommandUI(m.nID, [this](CCmdUI* ui) { OnUpdateSelectModeNotPlaying(ui); });
        else
            OnUpdateCommandUI(m.nID, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    }
}

void CSpanningObjectTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(GetMarkClass());
}

// One matching object anywhere in the selection is enough, and IsKindOf also accepts classes
// derived from the mark class.
BOOL CSpanningObjectTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        if (p->IsKindOf(GetMarkClass()))
            return TRUE;
    }
    return FALSE;
}

BOOL CSpanningObjectTool::IsFirstSelectedMark() const {
    QV::CNotation* p = GetFirstSelected();
    return p != nullptr && p->IsKindOf(GetMarkClass()) ? TRUE : FALSE;
}

std::vector<QV::CSpanningObject*> CSpanningObjectTool::SelectedMarks() const {
    std::vector<QV::CSpanningObject*> marks;
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return marks;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        // The cast relies on GetMarkClass naming a class derived from CSpanningObject.
        if (p->IsKindOf(GetMarkClass()))
            marks.push_back(static_cast<QV::CSpanningObject*>(p));
    }
    return marks;
}

std::string CSpanningObjectTool::GetMoveLabel(BOOL bEnd, BOOL bPrevious) const {
    const CSpanToolLabels& labels = GetLabels();
    // No space is inserted between the parts, so each prefix in the labels must end with its own.
    return std::string(bEnd ? labels.endPrefix : labels.startPrefix) +
           (bPrevious ? "Prev Measure" : "Next Measure");
}

// ---- Adding a mark

QV::CSpanningObject* CSpanningObjectTool::CreateMark(CQLView* pView, QV::CDurevaDC* pDC,
                                                     const CToolHitRecord& hit) {
    return QV::CSpanningObject::CreateLine(pView->GetScore(), GetMarkClass(), hit.pStaffContext,
                                           QV::CLocation(hit.nMeasure, hit.time),
                                           GetCreationHeight(hit), hit.nXOffset, pDC);
}

// Returns TRUE only when a mark was added. The steps before BeginCommand change nothing in the
// score, so they can simply give up.
BOOL CSpanningObjectTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (!IsAddMode() || pView == nullptr || pView->GetScore() == nullptr)
        return FALSE;
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        // Marks start on ordinary times: a measure-bound time (barline, clef) would put
        // the start away from the music.
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
            return FALSE;
    }
    // Works on a copy, so that a later hit test refilling m_hit can't change where the mark goes.
    const CToolHitRecord hit = m_hit;
    if (hit.pStaffContext == nullptr)
        return FALSE;
    if (!pView->BeginCommand(GetLabels().addLabel, 0, 0, TRUE))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    pScore->ClearSelection(FALSE);
    QV::CSpanningObject* pMark = nullptr;
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        pMark = CreateMark(pView, dc.get(), hit);
    }
    // The command is already open here, so it must be closed with FALSE before leaving.
    if (pMark == nullptr) {
        pView->EndCommand(FALSE);
        return FALSE;
    }
    ApplyKind(pMark);
    // The locator is made before re-engraving, and pMark is not used afterwards: the mark is found
    // again through the locator, in case engraving replaced the object.
    std::unique_ptr<QV::CNotationPtr> locator(pMark->CreateNotationPtr());
    pView->EndCommandAndReengraveNoView(GetEndMeasure(hit), TRUE);
    QV::CNotation* pAgain = nullptr;
    if (locator) {
        pScore->SelectPtr(locator.get(), FALSE);
        pAgain = locator->Resolve(FALSE);
    }
    locator.reset();
    pView->CommitViewUndoState();
    // A mark that can't be found again gives null here. It stays added and the click still counts
    // as handled, but no drag starts.
    if (auto* pNew = dynamic_cast<QV::CSpanningObject*>(pAgain)) {
        const int nHandle = GetHandleToGrab(pNew);
        if (nHandle >= 0)
            GrabHandle(pNew, nHandle);
    }
    pView->InvalidateScore(TRUE);
    return TRUE;
}

void CSpanningObjectTool::GrabHandle(QV::CNotation* pMark, int nHandle) {
    CQLView* pView = GetActiveView();
    if (pView == nullptr || pMark == nullptr)
        return;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return;
    RECT rect;
    // Checked before m_nDraggingNew is set, so a missing handle doesn't leave the tool believing a
    // drag is running.
    if (!pMark->GetHandleRect(dc.get(), nHandle, &rect))
        return;
    m_nDraggingNew = 1;
    const POINT origin = pMark->GetAbsolutePosition();
    // The handle's rectangle is relative to the mark. With left 10, right 16 and the mark at x
    // 200, the centre is 13 + 200 = 213.
    POINT point{(rect.left + rect.right) / 2 + origin.x, (rect.top + rect.bottom) / 2 + origin.y};
    dc->GetDC()->LPtoDP(&point);
    m_grabPoint = point;
    QCursor::setPos(pView->mapToGlobal(QPoint(point.x, point.y)));
    // Packs y into the high and x into the low 16 bits: x 150 and y 300 give 0x012C0096. Without
    // the mask, a negative x would overwrite the y half.
    const LPARAM lParam = static_cast<LPARAM>((static_cast<DWORD>(point.y & 0xFFFF) << 16) |
                                              static_cast<DWORD>(point.x & 0xFFFF));
    // Posted rather than sent, so the drag begins only after the click handler has finished its
    // own work.
    pView->PostMessage(WM_BEGIN_HANDLE_DRAG, 0, lParam);
}

// ---- Moving an end by a measure

void CSpanningObjectTool::MoveMarkEnd(BOOL bEnd, BOOL bPrevious) {
    // Only the first selected object is moved. If it is no spanning mark, nothing happens, even
    // when marks follow it in the selection.
    QV::CNotation* pFirst = GetFirstSelected();
    auto* pMark = dynamic_cast<QV::CSpanningObject*>(pFirst);
    CQLView* pView = GetActiveView();
    if (pMark == nullptr || pView == nullptr)
        return;
    const std::string label = GetMoveLabel(bEnd, bPrevious);
    if (!pView->BeginCommand(label.c_str(), 0, 0, TRUE))
        return;
    int nMoved = 0;
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        // The mark's flag has the opposite sense of bEnd: TRUE moves the start.
        nMoved = pMark->MoveEndToAdjacentMeasure(GetToolUndoManager(this), 0, bEnd ? FALSE : TRUE,
                                                 bPrevious);
    }
    // A move the mark refuses leaves no undo step.
    if (nMoved == 0)
        pView->EndCommand(FALSE);
    else
        pView->GetScore()->UpdateNotation(-1, TRUE, 0);
}

// ---- Keys and the context hint

BOOL CSpanningObjectTool::OnKeyDown(CQLView* pView, UINT nChar, UINT, BOOL, BOOL) {
    // GetKeyState is negative while the key is held down.
    const bool bE = GetKeyState('E') < 0;
    const bool bS = GetKeyState('S') < 0;
    if (nChar == VK_RIGHT || nChar == VK_LEFT) {
        if (!bE && !bS)
            return FALSE;
        // E wins when both letters are held. E with Left calls MoveMarkEnd(TRUE, TRUE), which
        // moves the end to the previous measure.
        MoveMarkEnd(bE ? TRUE : FALSE, nChar == VK_LEFT ? TRUE : FALSE);
        return TRUE;
    }
    if (nChar == VK_ESCAPE && IsAddMode()) {
        ClearScoreSelection(FALSE);
        if (pView != nullptr)
            pView->InvalidateScore(TRUE);
        return TRUE;
    }
    // Without a mark of this tool at the front of the selection, the key is reported as unhandled.
    if ((nChar == VK_ESCAPE || nChar == VK_RETURN) && IsSelectMode() && IsFirstSelectedMark()) {
        if (pView != nullptr)
            pView->ClearSelection(TRUE);
        return TRUE;
    }
    return FALSE;
}

void CSpanningObjectTool::ShowContextMenu() {
    if (const char* pszHint = GetLabels().contextHint) {
        ShowMessage(pszHint);
        return;
    }
    CTableTool::ShowContextMenu();
}
