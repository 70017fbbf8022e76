/*
 * Gives windows their handles and brings messages and timer ticks to them through the Qt event
 * loop. A process-wide registry maps a handle to its window and its mailbox: a posted message is
 * queued to the mailbox as a Qt event and reaches WindowProc later, while a sent one runs
 * WindowProc at once. WindowProc tries the window's own handlers, then DefWindowProc. The registry
 * is guarded by a mutex; the handler and timer maps are not, so they belong to the user-interface
 * thread.
 */
#include "platform/ui/Wnd.h"

#include "platform/ui/UiException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// A message queued to a window.
class CPostedMessageEvent : public QEvent {
public:
    // Qt gives out the number once, on first use, so it differs from other registered event types
    // and stays the same for the comparison in Mailbox::event.
    static QEvent::Type EventType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    CPostedMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

struct HandleRegistry {
    std::mutex mutex;
    std::unordered_map<HWND, QObject*> mailboxes; // mailbox of each live window
    std::unordered_map<HWND, CWnd*> windows;
    // Grows by 0x10 per window (0x1000, 0x1010, 0x1020) and is not wound back, so the handle of a
    // destroyed window does not come to name a newer one.
    std::uintptr_t next = 0x1000;
};

HandleRegistry& Registry() {
    static HandleRegistry registry;
    return registry;
}

} // namespace

struct CWnd::Mailbox : QObject {
    explicit Mailbox(CWnd* owner) : m_owner(owner) {}
    // Posted messages and window timers run guarded (UiException.h).
    bool event(QEvent* e) override {
        if (e->type() == CPostedMessageEvent::EventType()) {
            auto* m = static_cast<CPostedMessageEvent*>(e);
            RunGuarded(this, e, [&] { m_owner->WindowProc(m->m_message, m->m_wParam, m->m_lParam); });
            return true;
        }
        if (e->type() == QEvent::Timer) {
            const int nTimer = static_cast<QTimerEvent*>(e)->timerId();
            for (const auto& [id, timer] : m_timers) {
                if (timer == nTimer) {
                    // Copied because the handler may call KillTimer or SetTimer, which erase the
                    // map entry that id refers to; the loop is left right after the call for the
                    // same reason.
                    const UINT_PTR nID = id;
                    RunGuarded(this, e, [&] { m_owner->WindowProc(WM_TIMER, nID, 0); });
                    return true;
                }
            }
        }
        return QObject::event(e);
    }
    CWnd* m_owner;
    std::map<UINT_PTR, int> m_timers; // window timer id -> Qt timer id
    std::unordered_map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_handlers;
};

CWnd::CWnd() : m_mailbox(std::make_unique<Mailbox>(this)) {
    HandleRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    m_hWnd = reinterpret_cast<HWND>(r.next);
    r.next += 0x10;
    r.mailboxes[m_hWnd] = m_mailbox.get();
    r.windows[m_hWnd] = this;
}

CWnd::~CWnd() {
    ReleaseHandle();
}

// Unregistering comes first: after it no post can find the mailbox, so the clean-up below catches
// what was queued before. A second call finds a null handle and no timers.
void CWnd::ReleaseHandle() {
    if (m_hWnd != nullptr) {
        HandleRegistry& r = Registry();
        std::lock_guard lock(r.mutex);
        r.mailboxes.erase(m_hWnd);
        r.windows.erase(m_hWnd);
        m_hWnd = nullptr;
    }
    if (m_mailbox) {
        for (const auto& [id, timer] : m_mailbox->m_timers)
            m_mailbox->killTimer(timer);
        m_mailbox->m_timers.clear();
        // Deleting the mailbox drops the messages queued to it.
        QCoreApplication::removePostedEvents(m_mailbox.get());
    }
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    HandleRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hWnd);
    return it == r.windows.end() ? nullptr : it->second;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = m_mailbox->m_handlers.find(message);
    if (it != m_mailbox->m_handlers.end())
        return it->second(wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        // The command id is the low 16 bits: a wParam of 0x18003 runs command 0x8003.
        return OnCmdMsg(static_cast<UINT>(wParam & 0xFFFF), CmdCode::Command, nullptr);
    }
    if (message == WM_TIMER)
        OnTimer(wParam);
    return 0;
}

void CWnd::OnTimer(UINT_PTR) {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
    if (m_hWnd == nullptr)
        return 0;
    // Without this the old Qt timer would run on with no map entry left to stop it by. If the new
    // one then fails to start, the id has no timer.
    KillTimer(nIDEvent);
    int timer = m_mailbox->startTimer(static_cast<int>(nElapse));
    if (timer == 0)
        return 0;
    m_mailbox->m_timers[nIDEvent] = timer;
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    auto it = m_mailbox->m_timers.find(nIDEvent);
    if (it == m_mailbox->m_timers.end())
        return FALSE;
    m_mailbox->killTimer(it->second);
    m_mailbox->m_timers.erase(it);
    return TRUE;
}

void CWnd::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    m_mailbox->m_handlers[message] = std::move(handler);
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr)
        return FALSE;
    HandleRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    auto it = r.mailboxes.find(hWnd);
    if (it == r.mailboxes.end())
        return FALSE;
    // Posted while the mutex is held, so a ReleaseHandle on another thread cannot come between
    // lookup and post. Qt owns the event from here on and deletes it.
    QCoreApplication::postEvent(it->second, new CPostedMessageEvent(message, wParam, lParam));
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    return pWnd == nullptr ? 0 : pWnd->SendMessage(message, wParam, lParam);
}

BOOL IsWindow(HWND hWnd) {
    HandleRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    return r.windows.count(hWnd) != 0 ? TRUE : FALSE;
}
