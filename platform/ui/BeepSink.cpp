/*
 * Takes over the platform's beep sink and passes each beep to the application object's thread,
 * where Ring calls the handler or, without one, the desktop's bell. Installs are counted: the
 * first saves the previous sink and the last removal restores it. One mutex guards the handler,
 * the count and the saved sink.
 */
#include "platform/ui/BeepSink.h"

#include "platform/midi/Beep.h"

#include <QApplication>
#include <QMetaObject>

#include <mutex>

namespace {

std::mutex g_mutex;
std::function<void()> g_handler;
int g_nInstalled = 0;
BeepSink g_previousSink = nullptr;
void* g_pPreviousData = nullptr;

void Ring() {
    std::function<void()> handler;
    {
        // The handler is copied under the lock and called outside it, so it may itself call
        // SetWindowBeepHandler without a deadlock.
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler) {
        handler();
    } else {
        QApplication::beep();
    }
}

void WindowBeepSink(UINT, void*) {
    // Queued to the application object's thread; without one there is no window to ring.
    if (QCoreApplication* pApp = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(pApp, &Ring, Qt::QueuedConnection);
    }
}

} // namespace

void InstallWindowBeepSink() {
    std::lock_guard lock(g_mutex);
    if (g_nInstalled++ == 0) {
        SetBeepSink(WindowBeepSink, nullptr, &g_previousSink, &g_pPreviousData);
    }
}

void RemoveWindowBeepSink() {
    std::lock_guard lock(g_mutex);
    if (g_nInstalled > 0 && --g_nInstalled == 0) {
        SetBeepSink(g_previousSink, g_pPreviousData);
        g_previousSink = nullptr;
        g_pPreviousData = nullptr;
    }
}

std::function<void()> SetWindowBeepHandler(std::function<void()> handler) {
    std::lock_guard lock(g_mutex);
    std::swap(g_handler, handler);
    return handler;
}
