// The note-indicator mix-in of the windows that show MIDI notes as they are received or
// sent (lamps of channels or ports), and the application's list of such windows. The MIDI
// system knows one indicator window, to which the MIDI callbacks post the note messages;
// the window that receives one hands it to every other registered window, so that several
// open windows light their lamps at once. User-interface thread only.
#pragma once

#include "platform/core/Types.h"
#include "platform/midi/MidiClock.h"

#include <vector>

namespace QV {
class CMidiDeviceConfig;
}

class CMidiNoteOnOffIndicatorWnd {
public:
    virtual ~CMidiNoteOnOffIndicatorWnd();
    // A note: direction 0 received from an input, 1 sent to an output; the port's handle;
    // status 0x90 or 0x80 without the channel; the channel; the message's third byte. A
    // note-on with velocity 0 is a note that ended. Empty in the mix-in.
    virtual void OnMidiNote(int nDirection, DWORD_PTR hDevice, int nStatus, int nChannel,
                            int nVelocity);
    // The window that receives the note messages.
    virtual void* GetIndicatorWindow() = 0;
    // Playback stopped: lamps still lit go out. Empty in the mix-in.
    virtual void OnPlaybackStopped() {}
    // The device configuration changed (or none is left). Empty in the mix-in.
    virtual void OnDeviceConfigurationChanged(QV::CMidiDeviceConfig*) {}

    // Joins the application's list; with a MIDI system this window becomes its indicator.
    void Register();
    // Leaves the list; the first window still registered becomes the indicator.
    void Unregister();
    // Only note-ons and note-offs reach OnMidiNote.
    void DispatchShortMsg(int nDirection, DWORD_PTR hDevice, DWORD dwMessage);
    // A host's handler of WM_MIDI_INPUT_NOTE (direction 0) and WM_NOTE_INDICATOR
    // (direction 1): this window first, then every other registered window.
    void OnIndicatorMessage(int nDirection, DWORD_PTR wParam, DWORD dwMessage);
};

class CMidiInListeners {
public:
    // Appends the listener unless it is there already.
    void Add(CMidiNoteOnOffIndicatorWnd* pListener);
    // Removes every entry of it.
    void Remove(CMidiNoteOnOffIndicatorWnd* pListener);
    // The first listener's window becomes the indicator (when there are a listener and a
    // MIDI system).
    void ActivateFirst();
    // Note-ons and note-offs only, to every listener but the one that received it.
    void DispatchMidiNote(CMidiNoteOnOffIndicatorWnd* pReceiver, int nDirection, DWORD_PTR hDevice,
                          DWORD dwMessage);
    void NotifyPlaybackStopped();
    void NotifyDeviceConfigurationChanged(QV::CMidiDeviceConfig* pConfig);
    const std::vector<CMidiNoteOnOffIndicatorWnd*>& Listeners() const { return m_listeners; }

private:
    std::vector<CMidiNoteOnOffIndicatorWnd*> m_listeners;
};
CMidiInListeners& GetMidiInListeners();

// Whether the short message is a note-on or a note-off.
bool IsMidiNoteMessage(DWORD dwMessage);
