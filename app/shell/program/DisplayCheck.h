// The start without a graphical display. Qt's window-system plugin cannot connect and would
// end the process with its own abort and advice; while the application object is made, the
// guard holds Qt's messages back, and if no window system could be reached it prints one
// line saying that the program needs a graphical display and how to run it under a virtual
// X server, and ends the process with exit code 1. Once the application object stands, the
// messages held back go on to the handler that was there before.
#pragma once

#include <string>

class CDisplayGuard {
public:
    CDisplayGuard();
    ~CDisplayGuard();
    CDisplayGuard(const CDisplayGuard&) = delete;
    CDisplayGuard& operator=(const CDisplayGuard&) = delete;

    // The application object stands: the held messages go on, the old handler is back.
    void Release();

    // The line printed when no display can be reached ("DISPLAY" as the environment has
    // it, empty when unset).
    static std::string NoDisplayMessage(const std::string& display);

private:
    bool m_bActive = false;
};
