// Windows of the program: a registered handle, a message map, posted messages and window
// timers over the Qt event loop.
//
// Any thread may post to a handle: the post looks the handle up in the registry under a
// mutex and queues the message to the window's mailbox, an object living on the user
// interface thread. A window leaves the registry, under the same mutex, before any of it
// is destroyed, and destroying the mailbox drops the messages still queued, so a post to a
// window that is gone, or going, is a no-op.
#pragma once

#include "platform/core/Types.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <functional>
#include <memory>

class QWidget;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    // The handle; null once the window left the registry.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window registered under a handle, or null. Only on the user-interface thread.
    static CWnd* FromHandle(HWND hWnd);
    // The Qt widget of the window, or null for a window without one.
    QWidget* GetWidget() const { return m_pWidget; }

    // The message procedure: the handler of the message map, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND runs the command through OnCmdMsg, WM_TIMER calls OnTimer; others give 0.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR nIDEvent);

    // Runs the message procedure now (user-interface thread only).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message; FALSE when the window is gone.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Window timers (user-interface thread only): each id has one timer; setting an id
    // again restarts it. SetTimer answers the id, or 0 when the window is gone.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Leaves the registry and stops the timers now; queued messages are dropped. Called by
    // the destructor at the latest; a window being torn down calls it first.
    void ReleaseHandle();

protected:
    // The message map: one handler per message number.
    void OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    // Binds the window to its widget (the widget is not owned).
    void AttachWidget(QWidget* pWidget) { m_pWidget = pWidget; }

private:
    struct Mailbox;
    HWND m_hWnd = nullptr;
    QWidget* m_pWidget = nullptr;
    std::unique_ptr<Mailbox> m_mailbox;
};

// From any thread. FALSE when no window has the handle.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// User-interface thread only: runs the message procedure, 0 when no window has the handle.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a window has the handle now (any thread).
BOOL IsWindow(HWND hWnd);
