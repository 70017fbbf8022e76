/*
 * Spreads MIDI note messages from the one window that receives them to the other registered
 * windows. A host passes each message to OnIndicatorMessage, which serves its own window first and
 * then lets the shared list call DispatchShortMsg on the rest. Register and Unregister keep that
 * list and the MIDI system's single indicator window in step.
 */
#include "app/shell/services/MidiNoteIndicator.h"

#include "app/shell/services/AppCallbacks.h"
#include "engine/midi/Midisys.h"

#include <algorithm>

bool IsMidiNoteMessage(DWORD dwMessage) {
    // The status is the lowest byte, with the channel in its low four bits: 0x00403C91 gives 0x90,
    // a note-on.
    const DWORD nStatus = dwMessage & 0xF0;
    return nStatus == 0x90 || nStatus == 0x80;
}

// ---- The mix-in

CMidiNoteOnOffIndicatorWnd::~CMidiNoteOnOffIndicatorWnd() = default;

void CMidiNoteOnOffIndicatorWnd::OnMidiNote(int, DWORD_PTR, int, int, int) {}

void CMidiNoteOnOffIndicatorWnd::Register() {
    // Without a MIDI system the window still joins the list, so ActivateFirst can choose it later.
    if (QV::GetMidiSystem() != nullptr)
        SetNoteIndicatorWindow(GetIndicatorWindow());
    GetMidiInListeners().Add(this);
}

void CMidiNoteOnOffIndicatorWnd::Unregister() {
    // The indicator is taken away even if another window held it. Remove has to come before
    // ActivateFirst, which could otherwise choose this window again.
    SetNoteIndicatorWindow(nullptr);
    CMidiInListeners& listeners = GetMidiInListeners();
    listeners.Remove(this);
    listeners.ActivateFirst();
}

void CMidiNoteOnOffIndicatorWnd::DispatchShortMsg(int nDirection, DWORD_PTR hDevice,
                                                  DWORD dwMessage) {
    if (!IsMidiNoteMessage(dwMessage))
        return;
    // For 0x00403C91 this passes status 0x90, channel 1 and velocity 64; the pitch, 0x3C, is not
    // handed on.
    OnMidiNote(nDirection, hDevice, static_cast<int>(dwMessage & 0xF0),
               static_cast<int>(dwMessage & 0x0F), static_cast<int>((dwMessage >> 16) & 0xFF));
}

void CMidiNoteOnOffIndicatorWnd::OnIndicatorMessage(int nDirection, DWORD_PTR wParam,
                                                    DWORD dwMessage) {
    DispatchShortMsg(nDirection, wParam, dwMessage);
    GetMidiInListeners().DispatchMidiNote(this, nDirection, wParam, dwMessage);
}

// ---- The application's list

void CMidiInListeners::Add(CMidiNoteOnOffIndicatorWnd* pListener) {
    // A second entry would make the window handle each note twice.
    if (std::find(m_listeners.begin(), m_listeners.end(), pListener) == m_listeners.end())
        m_listeners.push_back(pListener);
}

void CMidiInListeners::Remove(CMidiNoteOnOffIndicatorWnd* pListener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), pListener),
                      m_listeners.end());
}

void CMidiInListeners::ActivateFirst() {
    if (!m_listeners.empty() && QV::GetMidiSystem() != nullptr)
        SetNoteIndicatorWindow(m_listeners.front()->GetIndicatorWindow());
}

void CMidiInListeners::DispatchMidiNote(CMidiNoteOnOffIndicatorWnd* pReceiver, int nDirection,
                                        DWORD_PTR hDevice, DWORD dwMessage) {
    if (!IsMidiNoteMessage(dwMessage))
        return;
    // A listener may unregister while it is told: the list as it was is walked.
    const std::vector<CMidiNoteOnOffIndicatorWnd*> listeners = m_listeners;
    for (CMidiNoteOnOffIndicatorWnd* p : listeners) {
        if (p != pReceiver)
            p->DispatchShortMsg(nDirection, hDevice, dwMessage);
    }
}

void CMidiInListeners::NotifyPlaybackStopped() {
    // A copy is walked, so callbacks may change the list; a listener removed meanwhile is still
    // called and must live until the walk ends.
    const std::vector<CMidiNoteOnOffIndicatorWnd*> listeners = m_listeners;
    for (CMidiNoteOnOffIndicatorWnd* p : listeners)
        p->OnPlaybackStopped();
}

void CMidiInListeners::NotifyDeviceConfigurationChanged(QV::CMidiDeviceConfig* pConfig) {
    const std::vector<CMidiNoteOnOffIndicatorWnd*> listeners = m_listeners;
    for (CMidiNoteOnOffIndicatorWnd* p : listeners)
        p->OnDeviceConfigurationChanged(pConfig);
}

CMidiInListeners& GetMidiInListeners() {
    static CMidiInListeners listeners;
    return listeners;
}
