// The exception barrier: Qt does not let exceptions pass through its event loop. The
// window layer's own entry points (the views' and frames' events, posted messages and
// window timers, menu and toolbar commands, the idle pass) run their handlers guarded, so
// that what a handler lets out is caught in our frames, before it could unwind Qt's, and is
// handed to the application object (CWinApp::ProcessWndProcException): it reports the
// error and rolls the open command back, and the loop goes on. The application's notify
// catches whatever another handler lets out in the same way.
#pragma once

#include <exception>
#include <string>

class QEvent;
class QObject;

// The text of an exception for the user: what() of a standard exception, else a fixed
// text.
std::string DescribeException(std::exception_ptr e);

// Hands an exception that a handler let out to the application object. Without one (a
// test without the program's application), the exception goes on to the caller.
void PassToExceptionBarrier(std::exception_ptr e, QObject* pReceiver, QEvent* pEvent);

// Runs the handler; an exception it lets out goes to the barrier. TRUE when it returned.
template <class Handler> bool RunGuarded(QObject* pReceiver, QEvent* pEvent, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        PassToExceptionBarrier(std::current_exception(), pReceiver, pEvent);
        return false;
    }
}
