// The tools of marks that run from a start to an end (hairpins, slurs, octave lines, pedal
// marks, lines): one click adds the mark with a short default length and at once the view
// drags its end handle, so that the user stretches it to its end and releases; the start
// or end moves by a measure with E or S held and an arrow key; Esc deselects. Each tool
// names its add and move labels, its mark class, its move commands and its context hint.
#pragma once

#include "app/tools/TableTool.h"

#include <string>
#include <vector>

class CUndoManager;

namespace QV {
class CDurevaDC;
class CSpanningObject;
} // namespace QV

// What a spanning tool is called and which commands move its ends.
struct CSpanToolLabels {
    const char* addLabel;
    const char* endPrefix;
    const char* startPrefix;
    const char* contextHint; // null: the tool menu pops up
    UINT endNext;
    UINT endPrevious;
    UINT startNext;
    UINT startPrevious;
};

class CSpanningObjectTool : public CTableTool {
public:
    CSpanningObjectTool(CMainFrame* pFrame, ToolKind kind);

    // ---- Operations of every tool
    BOOL IsDraggingNewObject() override { return m_nDraggingNew != 0 ? TRUE : FALSE; }
    void OnHandleDragEnd() override { m_nDraggingNew = 0; }
    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    void ShowContextMenu() override;

    // Puts the cursor on the mark's handle and asks the view to drag it (the view answers
    // the posted message); nothing without such a handle.
    void GrabHandle(QV::CNotation* pMark, int nHandle);
    // Moves the start or the end of the first selected mark by one measure, as one command.
    void MoveMarkEnd(BOOL bEnd, BOOL bPrevious);

    virtual const CSpanToolLabels& GetLabels() const = 0;
    virtual const CRuntimeClass* GetMarkClass() const = 0;
    // The undo label of a move of an end.
    std::string GetMoveLabel(BOOL bEnd, BOOL bPrevious) const;
    // The point the last GrabHandle asked the view to drag from (client pixels).
    POINT GetGrabPoint() const { return m_grabPoint; }

protected:
    // The four move-end commands of the labels run MoveMarkEnd; their enabler: select
    // mode and not playing, or only not playing.
    void RegisterMoveCommands(BOOL bSelectMode);
    // The new mark at the hit location, made with the tool's creation arguments.
    virtual QV::CSpanningObject* CreateMark(CQLView* pView, QV::CDurevaDC* pDC,
                                            const CToolHitRecord& hit);
    // The height CreateMark passes for the hit.
    virtual int GetCreationHeight(const CToolHitRecord& hit) const { return hit.nYOffset; }
    // The tool's kind or style given to the new mark (inside the add command).
    virtual void ApplyKind(QV::CSpanningObject*) {}
    // The handle the cursor jumps to on the new mark; -1: none.
    virtual int GetHandleToGrab(QV::CSpanningObject*) const { return 1; }
    // The measure the add command's end names: the hit measure counted from 1, the slur
    // tool's from 0.
    virtual int GetEndMeasure(const CToolHitRecord& hit) const { return hit.nMeasure + 1; }
    // The first selected object is a mark of the tool's class.
    BOOL IsFirstSelectedMark() const;
    // The selected marks of the tool's class, in selection order.
    std::vector<QV::CSpanningObject*> SelectedMarks() const;
    // The check of a kind button in select mode: 1 when every selected mark has the kind,
    // 0 when the first has not (or none is selected), 2 when the first has and another not.
    template <class F> int SelectedKindCheck(F&& hasKind) const {
        const std::vector<QV::CSpanningObject*> marks = SelectedMarks();
        if (marks.empty() || !IsFirstSelectedMark() || !hasKind(marks.front()))
            return 0;
        for (QV::CSpanningObject* p : marks) {
            if (!hasKind(p))
                return 2;
        }
        return 1;
    }

    int m_nDraggingNew = 0;
    POINT m_grabPoint{0, 0};
};

// The undo manager of the active song (null when it keeps no undo).
CUndoManager* GetToolUndoManager(const CTool* pTool);
