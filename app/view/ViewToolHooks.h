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
};

CViewToolHooks& ViewToolHooks();
