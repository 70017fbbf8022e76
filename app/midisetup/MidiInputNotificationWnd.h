// The MIDI-input notification window: carries recorded input from the MIDI-input thread to
// the user-interface thread. The MIDI runtime puts each incoming message into the record
// ring and posts WM_MIDI_INPUT_WAITING here; the handler empties the ring, in arrival
// order, into the events of the track being recorded. Notes that start are echoed to the
// score view as they arrive. The window is never shown.
#pragma once

#include "app/view/ViewRecording.h"
#include "platform/ui/Wnd.h"

#include <set>

#include <functional>
#include <memory>
#include <utility>

class CQLView;

namespace QV {
class CDurevaDC;
class CEventNoteOn;
class CRecordContext;
class CRecordEventInserter;
class CTrack;
} // namespace QV

class CMidiInputNotificationWnd : public CRecordInputWindow {
public:
    // Two quarter notes, in ticks: input stamped further before the song's start is
    // dropped.
    static constexpr int kEarliestTick = -960;

    // The drawing context is the window's from now on (null: nothing is drawn).
    CMidiInputNotificationWnd(QV::CTrack* pRecordTrack, QV::CTrack* pTargetTrack, CWnd* pParent,
                              CQLView* pView, QV::CDurevaDC* pDC, BOOL bFreeTime);
    ~CMidiInputNotificationWnd() override;

    // Empties the ring into the record track.
    void DrainRing(QV::CRecordContext* pRing);
    // Empties the ring, then releases every note still sounding (also those whose release
    // the full ring kept back) at the later of that time and the last input's.
    void FinishTake(int nEndTime) override;

    // The earliest event time kept, in the unit of the event times: the ticks, or in free
    // time the milliseconds those ticks last at the song's opening tempo.
    int GetEarliestTime() const { return m_nEarliestTime; }

    // How a note that starts is shown on the view: drawing context, event time, message,
    // target track, new note. The view sets it when it records.
    std::function<void(QV::CDurevaDC*, int, DWORD, QV::CTrack*, QV::CEventNoteOn*)> m_echo;

    // The window's name.
    static constexpr const char* kWindowName = "MidiNotify";

protected:
    // The ring of the MIDI system's record and playback controller, or null.
    virtual QV::CRecordContext* GetRing() const;

private:
    LRESULT OnMidiInputWaiting();
    // Follows which notes sound.
    void NoteSounding(DWORD dwMessage);

    QV::CTrack* m_pRecordTrack;
    QV::CTrack* m_pTargetTrack;
    std::unique_ptr<QV::CRecordEventInserter> m_pInserter;
    BOOL m_bFreeTime;
    CQLView* m_pView;
    QV::CDurevaDC* m_pDC;
    int m_nEarliestTime = kEarliestTick;
    // The notes begun and not yet released: (channel, pitch).
    std::set<std::pair<int, int>> m_sounding;
    int m_nLastTime = 0;
};

// The score view makes this window when a take starts (installed by the program).
void InstallRecordInputWindow();
