// Step-time entry from the MIDI keyboard: the keys pressed since the last step form the
// chord, which is complete when the last key is let go.
#pragma once

#include "platform/core/Types.h"

#include <array>

class CStepTimeChord {
public:
    // What one input message did.
    struct CResult {
        bool bEcho = false;     // the message goes to the echo output unchanged
        bool bComplete = false; // every key is up again: the chord can be entered
    };
    // A note-on of velocity above 0 holds its key; a note-off (or a note-on of velocity 0)
    // lets go of a held key. A release of a key that is not held changes nothing, so the
    // count of keys down never goes below 0. A note-on of velocity 20 or more is echoed,
    // and so is the release of a key whose note-on was echoed, so no echoed note is left
    // sounding.
    CResult OnMessage(DWORD dwMessage);
    void Reset();
    bool IsHeld(int nKey) const { return m_held[nKey & 127]; }
    int GetVelocity(int nKey) const { return m_velocity[nKey & 127]; }
    int GetDownCount() const { return m_nDown; }
    bool IsEmpty() const;

private:
    std::array<bool, 128> m_held{};  // pressed since the last step
    std::array<bool, 128> m_down{};  // down now
    std::array<bool, 128> m_echoed{};
    std::array<BYTE, 128> m_velocity{};
    int m_nDown = 0;
};
