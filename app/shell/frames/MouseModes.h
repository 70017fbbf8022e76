// Mouse modes: whether a click in the score adds an object with the current tool (add
// mode) or selects objects (select mode). The edition main frame owns one manager, which
// keeps the mode for the whole frame; the frame answers its mode queries from it and
// routes the manager's commands before its own.
//
//   mode 0  select: clicks select objects            cursor: the arrow
//   mode 1  add: clicks add objects with the tool     cursor: the add-mode cursor (304)
//   mode 2  second add mode (F3+Enter, R+Enter),      cursor: the add-mode cursor (304)
//           adding on the palette tool bar 128
//
// The manager is built with the frame (it lives in the frame's library), so it reaches the
// score views only as the frame's views.
#pragma once

#include "platform/ui/CmdTarget.h"

#include <functional>

class CMainFrame;
class QCursor;
class QWidget;

// Commands of the mouse modes.
inline constexpr UINT ID_SELECT_MODE = 35706;
inline constexpr UINT ID_ADD_MODE = 35705;
inline constexpr UINT ID_ADD_MODE2 = 35709;
inline constexpr UINT ID_TOGGLE_MOUSE_MODE = 42754;
// The program's add-mode cursor.
inline constexpr UINT IDC_ADD_MODE = 304;
// The palette tool bar of the second add mode.
inline constexpr UINT IDR_ADD_MODE2_PALETTE = 128;

class CMouseModeMgr : public CCmdTarget {
public:
    enum { kSelectMode = 0, kAddMode = 1, kAddMode2 = 2 };

    explicit CMouseModeMgr(CMainFrame* pFrame);
    ~CMouseModeMgr() override;

    int GetMode() const { return m_nMode; }

    // Enters an add mode (1 or 2). Mode 2 first switches the palette to tool bar 128 and
    // leaves the mode as it was when the palette refuses.
    void SetMode(int nNewMode);
    void OnAddMode() { SetMode(kAddMode); }
    void OnSelectMode();
    // Select mode goes to add mode 1; both add modes go to select mode.
    void OnToggleMode();

    // Gives the frame's score views the cursor of the mode; TRUE in the add modes.
    BOOL UpdateCursor();
    // Gives one view the cursor of the mode; TRUE in the add modes.
    BOOL UpdateCursor(QWidget* pView) const;

    // The arrow in select mode, the add-mode cursor in both add modes.
    static QCursor CursorForMode(int nMode);
    // The add-mode cursor (304): an arrow with a plus sign, drawn once.
    static const QCursor& AddModeCursor();

    // The palette manager's switch to a tool bar, FALSE when it refuses. Until the frame
    // has palettes there is nothing to refuse and every switch succeeds.
    std::function<BOOL(UINT nToolBarId)> m_switchPalette;
    // Told each change of the mode, after it took effect: the current tool leaves the old
    // mode and enters the new one.
    std::function<void(int nOldMode, int nNewMode)> m_modeChanged;
    // Told before each change of the mode: the score view's running drag ends first.
    std::function<void()> m_beforeChange;

private:
    CMainFrame* m_pFrame;
    int m_nMode = kSelectMode;
};
