/*
 * Turns the entries waiting in the record ring into events of the record track. The posted message
 * and the end of a take both go through DrainRing, which sorts each entry into tempo, system
 * exclusive or short message and hands it to the inserter. On the way it updates m_sounding and
 * m_nLastTime, which FinishTake needs to close held notes, so the ring must be drained before
 * those releases are written.
 */
#include "app/midisetup/MidiInputNotificationWnd.h"

#include "app/view/QLView.h"

#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordContext.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <memory>
#include <utility>

CMidiInputNotificationWnd::CMidiInputNotificationWnd(QV::CTrack* pRecordTrack,
                                                     QV::CTrack* pTargetTrack, CWnd*,
                                                     CQLView* pView, QV::CDurevaDC* pDC,
                                                     BOOL bFreeTime)
    : m_pRecordTrack(pRecordTrack), m_pTargetTrack(pTargetTrack), m_bFreeTime(bFreeTime),
      m_pView(pView), m_pDC(pDC) {
    m_pInserter =
        std::make_unique<QV::CRecordEventInserter>(pRecordTrack->GetEventStream(), bFreeTime);
    if (bFreeTime) {
        // Free-time input keeps its milliseconds: the two quarter notes are measured at
        // the song's opening tempo.
        QV::CTempoContext tempo(pRecordTrack->GetConductor());
        // The tick count is converted as a positive length and then negated. At 120 quarter notes
        // a minute, 960 ticks last 1000 ms, so the limit becomes -1000.
        m_nEarliestTime = -tempo.TicksToMilliseconds(-kEarliestTick);
    }
    OnMessage(QV::WM_MIDI_INPUT_WAITING, [this](WPARAM, LPARAM) { return OnMidiInputWaiting(); });
}

CMidiInputNotificationWnd::~CMidiInputNotificationWnd() {
    m_pInserter.reset();
    // The context passed to the constructor is owned here; m_echo only borrows it for each call.
    QV::DeleteDurevaDC(m_pDC);
    ReleaseHandle();
}

// Null when there is no MIDI system or no controller; DrainRing and FinishTake both accept that.
QV::CRecordContext* CMidiInputNotificationWnd::GetRing() const {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CRecordPlayback* pController = pSystem == nullptr ? nullptr : pSystem->GetRecordPlayback();
    return pController == nullptr ? nullptr : pController->GetRecordContext();
}

LRESULT CMidiInputNotificationWnd::OnMidiInputWaiting() {
    DrainRing(GetRing());
    return 0;
}

// Keeps one entry per channel and pitch. 0x643C91 (velocity 100) inserts (1, 60); 0x3C91 has
// velocity 0 and counts as a release, so it erases the pair just as 0x3C81 does.
void CMidiInputNotificationWnd::NoteSounding(DWORD dwMessage) {
    const int nStatus = static_cast<int>(dwMessage & 0xF0);
    const std::pair<int, int> key(static_cast<int>(dwMessage & 0x0F),
                                  static_cast<int>((dwMessage >> 8) & 0x7F));
    if (nStatus == 0x90 && ((dwMessage >> 16) & 0x7F) != 0)
        m_sounding.insert(key);
    else if (nStatus == 0x80 || nStatus == 0x90)
        m_sounding.erase(key);
}

void CMidiInputNotificationWnd::FinishTake(int nEndTime) {
    QV::CRecordContext* pRing = GetRing();
    DrainRing(pRing);
    // Releases the full ring kept back end with the take, like every note still held.
    DWORD dwHeld = 0;
    while (pRing != nullptr && pRing->TakeHeldRelease(dwHeld)) {
    }
    // A release must not come before input already stored: with an end time of 1900 and a last
    // input at 1920, the notes end at 1920.
    const int nAt = std::max(nEndTime, m_nLastTime);
    for (const auto& [nChannel, nPitch] : m_sounding) {
        // Channel 1 and pitch 60 give 0x3C81, a note-off with velocity 0.
        m_pInserter->AddShortMessage(
            nAt, static_cast<DWORD>(0x80 | nChannel) | (static_cast<DWORD>(nPitch) << 8));
    }
    // A second call then finds nothing left to release.
    m_sounding.clear();
}

void InstallRecordInputWindow() {
    CQLView::s_makeRecordInputWindow = [](CQLView* pView, QV::CTrack* pRecordTrack,
                                          QV::CTrack* pTargetTrack, BOOL bFreeTime) {
        auto pWindow = std::make_unique<CMidiInputNotificationWnd>(
            pRecordTrack, pTargetTrack, pView, pView, pView->CreateLayoutDurevaDC(), bFreeTime);
        // The view is captured as a plain pointer, so it must outlive the window.
        pWindow->m_echo = [pView](QV::CDurevaDC* pDC, int nTime, DWORD dwMessage,
                                  QV::CTrack* pTrack, QV::CEventNoteOn* pNote) {
            pView->EchoRecordedNote(pDC, nTime, dwMessage, pTrack, pNote);
        };
        return std::unique_ptr<CRecordInputWindow>(std::move(pWindow));
    };
}

void CMidiInputNotificationWnd::DrainRing(QV::CRecordContext* pRing) {
    if (pRing == nullptr)
        return;
    QV::CRecordContext::Entry entry;
    while (pRing->TakeEntry(entry)) {
        // The entry's block is ours from here on, kept or not.
        std::unique_ptr<BYTE[]> pBlock(entry.pData);
        // Outside free time the stamp is converted to ticks through the ring; in free time, or
        // without a tempo context, it is used as it stands. The result is signed, as the earliest
        // time is negative.
        const int nTime = m_bFreeTime || pRing->GetTempoContext() == nullptr
                              ? static_cast<int>(entry.dwTime)
                              : pRing->TickOfTime(entry.dwTime);
        // A time equal to the limit is kept. A dropped entry changes neither m_nLastTime nor
        // m_sounding, and its block is freed by pBlock.
        if (nTime < m_nEarliestTime)
            continue;
        m_nLastTime = std::max(m_nLastTime, nTime);
        if (entry.dwFlag == QV::CRecordContext::kTempoFlag) {
            m_pInserter->AddTempo(nTime, static_cast<int>(entry.dwMessage));
        } else if (entry.dwExtra > 0 && pBlock != nullptr) {
            // Ownership of the block moves to the inserter; in the other branches it is freed at
            // the end of the pass.
            m_pInserter->AddSysEx(nTime, static_cast<int>(entry.dwExtra), std::move(pBlock));
        } else {
            NoteSounding(entry.dwMessage);
            QV::CEventNoteOn* pNote = m_pInserter->AddShortMessage(nTime, entry.dwMessage);
            if (pNote != nullptr && (entry.dwMessage & 0xF0) == 0x90 && m_pView != nullptr &&
                m_echo)
                m_echo(m_pDC, nTime, entry.dwMessage, m_pTargetTrack, pNote);
        }
    }
}
