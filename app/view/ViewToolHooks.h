// The editing tools' share of the score view's input. The tools install these when the
// frame makes its tool manager; each answers whether the tools took the event, and an
// event they leave (or every event, with nothing installed) gets the view's own handling.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>

class CQLView;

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
};

CViewToolHooks& ViewToolHooks();
