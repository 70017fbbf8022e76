// The MDI child frame of every document window.
#pragma once

#include "platform/ui/FrameWnd.h"

#include <functional>

constexpr UINT ID_WINDOW_CLOSE = 40015;

class CChildFrame : public CMDIChildWnd {
public:
    CChildFrame();

    // The close button: while the score view prints, asks first.
    BOOL OnClose() override;
    // Saves the dock positions of the two bars, then tells the main frame.
    void OnDestroy() override;
    // Whether the frame's view is printing: the score view's library answers through
    // s_isViewPrinting.
    virtual BOOL IsViewPrinting() const;
    static std::function<BOOL(CView* pView)> s_isViewPrinting;

    // A dock bar id outside 59419..59422 stored as the fallback.
    static int DockBarIdToStore(int nDockBarId, int nFallback);
};

class CTunewrightChildFrame : public CChildFrame {};
