// The editing tools' share of the score view's input. The tools install these when the
// frame makes its tool manager; each answers whether the tools took the event, and an
// event they leave (or every event, with nothing installed) gets the view's own handling.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <string>
#include <vector>

struct CRuntimeClass;

namespace QV {
class CDurevaDC;
class CNotation;
} // namespace QV

class CPianoRollMgr;
class CQLView;
class CQLViewUndoSnapshot;

struct CViewToolHooks {
    // A key press (virtual key code), before the view's own keys.
    std::function<BOOL(CQLView*, UINT nKey, UINT nRepCnt, BOOL bShift, BOOL bCtrl)> onKeyDown;
    // A typed character (Windows-1252), after the view's keys.
    std::function<BOOL(CQLView*, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl)> onChar;
    std::function<BOOL(CQLView*, UINT nFlags, POINT point)> onLButtonDown;
    std::function<BOOL(CQLView*, UINT nFlags, POINT point)> onLButtonUp;
    std::function<void(CQLView*, UINT nFlags, POINT point)> onMouseMove;
    std::function<void(CQLView*)> onMouseLeave;
    // The view is being destroyed.
    std::function<void(CQLView*)> onDestroy;
    // The initial update begins (the main palette loaded, the default tool current and not
    // activated) and ends (the palettes re-synchronised with the current tool).
    std::function<void(CQLView*)> onInitialUpdateBegin;
    std::function<void(CQLView*)> onInitialUpdateEnd;
    // The view became the frame's last active score view: the current tool is activated
    // and the palette shows the bar of the tool's command.
    std::function<void(CQLView*)> onBecameActive;
    // The view loses the keyboard focus: the current tool is deactivated with the view
    // standing as the frame's score view.
    std::function<void(CQLView*)> onKillFocus;
    // Before a command that changes staves under the tool: the current tool is asked
    // whether it holds an edit that must be closed first and, when it does, is deactivated
    // (not quietly).
    std::function<void(CQLView*)> deactivateOnRequest;
    // The classes the current tool selects by clicking and sweeping.
    std::function<void(CQLView*, std::vector<const CRuntimeClass*>&)> selectableClasses;
    // After a click or a sweep: the tool manager filters the selection, the frame hears
    // that it changed (bNotify: the selected notes may be played) and the current tool
    // forgets its hover feedback.
    std::function<void(CQLView*, BOOL bNotify)> onSelectionMade;
    // The lyric tool's current verse line (-1: none).
    std::function<void(CQLView*, int nVerse)> setLyricVerse;
    // The view painted a new picture: the current tool forgets the pixels it saved under
    // its hover feedback.
    std::function<void(CQLView*)> forgetToolHover;
    // A double click in select mode, after the view selected at the point (device pixels):
    // the current tool takes it, unless it is the default tool.
    std::function<void(CQLView*, POINT)> onSelectModeDoubleClick;
    // The current tool is the lyric tool (Paste then pastes lyrics).
    std::function<BOOL(CQLView*)> isLyricTool;
    // Ctrl+Shift with a field's key (the virtual key 'F', 'I', 'P' or 'T') typed in the
    // in-place editor over a page text: the current tool, when it is the page text tool,
    // inserts the field at the editor's caret. FALSE when no field went in. The page text
    // tool installs it.
    std::function<BOOL(CQLView*, UINT nKey)> onPageTextFieldKey;
    // A handle drag: whether the current tool counts the dragged object as one it has just
    // added (the drag then joins the addition's undo step), and the drag's start and end.
    // The end is also told when the view declines a drag the tool asked for.
    std::function<BOOL(CQLView*)> isDraggingNewObject;
    std::function<void(CQLView*)> onHandleDragStart;
    std::function<void(CQLView*)> onHandleDragEnd;
    // Moving selected objects with the mouse in select mode. Whether the current tool
    // moves selected objects at all, whether it moves at once what a click has just
    // selected, and whether a click that moved nothing may drag a handle of a selected
    // object. The move's undo label; its start on the object under the press; each
    // selected object moved by a delta in logical units (TRUE when the object asks for a
    // re-layout: it moved into another measure or staff); and the end at the release point
    // (logical units).
    std::function<BOOL(CQLView*)> canMoveSelection;
    std::function<BOOL(CQLView*)> movesWhatClickSelected;
    std::function<BOOL(CQLView*)> allowsHandleDragAfterClick;
    std::function<std::string(CQLView*)> moveUndoName;
    std::function<void(CQLView*, QV::CNotation*)> onObjectMoveBegin;
    std::function<BOOL(CQLView*, QV::CNotation*, int dx, int dy, QV::CDurevaDC*)> moveObject;
    std::function<void(CQLView*, POINT)> onObjectMoveEnd;
    // The view's undo state: the palette, the tool and the tool's own state saved into
    // the snapshot, and brought back from it.
    std::function<void(CQLView*, CQLViewUndoSnapshot*)> saveUndoState;
    std::function<void(CQLView*, CQLViewUndoSnapshot*)> restoreUndoState;
    // The piano roll of the view's frame, or null.
    std::function<CPianoRollMgr*(CQLView*)> pianoRollMgr;
    // The note tool shows the notes' loudness (its display mode 1): the view's drawing
    // contexts then draw each note's velocity.
    std::function<BOOL(CQLView*)> showsLoudness;
    // The palette manager's current palette bar, and a switch to another palette bar
    // (FALSE when the tool refused it).
    std::function<UINT(CQLView*)> currentPalette;
    std::function<BOOL(CQLView*, UINT nToolBar)> switchPalette;
    // Playback from the view stopped, for any reason.
    std::function<void(CQLView*)> onPlaybackStopped;
    // The graph the frame's graph view shows over the staves: its event class and sub-kind
    // (controller number, pressure kind); FALSE while the graph view is off. The region's
    // clipboard commands then act on that graph's events alone.
    std::function<BOOL(CQLView*, const CRuntimeClass*& pClass, int& nKey)> shownGraph;
};

CViewToolHooks& ViewToolHooks();
