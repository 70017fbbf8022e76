// Which keys are held down: an application-wide filter watches key presses and releases
// (auto-repeats are ignored) so that code can ask, as it could of the system, whether a
// letter or function key is down while it handles a click or another key.
#pragma once

#include "platform/ui/UiTypes.h"

class QObject;

class CHeldKeys {
public:
    static CHeldKeys& Instance();
    // Watches the keys of every window of the application (once).
    void Install();
    BOOL IsHeld(int nVirtKey) const;
    void Press(int nVirtKey);
    void Release(int nVirtKey);
    // Forgets every key (the application lost the focus: releases arrive elsewhere).
    void ReleaseAll();

    // The virtual-key code of a Qt key, or 0 for a key without one.
    static int VirtualKeyFromQtKey(int qtKey);

private:
    CHeldKeys() = default;
    bool m_held[256] = {};
    QObject* m_filter = nullptr;
};

// Negative (the high bit set) while the key is held, as the system's key state reads.
// Shift, Ctrl and Alt follow the keyboard modifiers; other keys the tracker.
SHORT GetKeyState(int nVirtKey);
