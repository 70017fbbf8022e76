// Step-time entry: the chord of the keys played, entered at the step's place with the
// chosen note value when the last key goes up; each step moves the place on by the value.
#include "app/view/ViewStepTime.h"

#include "app/view/TunewrightView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/MidiPorts.h"
#include "Undo/src/Undotrns.h"

using namespace QV;

CStepTimeChord::CResult CStepTimeChord::OnMessage(DWORD dwMessage) {
    CResult result;
    const int nStatus = static_cast<int>(dwMessage & 0xF0);
    const int nKey = static_cast<int>((dwMessage >> 8) & 0x7F);
    const int nVelocity = static_cast<int>((dwMessage >> 16) & 0x7F);
    if (nStatus == 0x90 && nVelocity > 0) {
        if (nVelocity >= 20) {
            result.bEcho = true;
            m_echoed[nKey] = true;
        }
        m_held[nKey] = true;
        m_velocity[nKey] = static_cast<BYTE>(nVelocity);
        if (!m_down[nKey]) {
            m_down[nKey] = true;
            ++m_nDown;
        }
        return result;
    }
    if (nStatus != 0x80 && nStatus != 0x90)
        return result;
    if (m_echoed[nKey]) {
        result.bEcho = true;
        m_echoed[nKey] = false;
    }
    if (!m_down[nKey])
        return result; // a key that was not held
    m_down[nKey] = false;
    --m_nDown;
    result.bComplete = m_nDown == 0 && !IsEmpty();
    return result;
}

void CStepTimeChord::Reset() {
    m_held.fill(false);
    m_down.fill(false);
    m_velocity.fill(0);
    m_nDown = 0;
}

bool CStepTimeChord::IsEmpty() const {
    for (bool b : m_held)
        if (b)
            return false;
    return true;
}

std::function<BOOL(CTunewrightView*, CTrack*&, CLocation&)> CTunewrightView::s_stepTimeHitTest;
std::function<int()> CTunewrightView::s_stepTimeDuration;

void CTunewrightView::SetStepTimePlace(CTrack* pTrack, const CLocation& location) {
    m_pStepTrack = pTrack;
    m_stepLocation = location;
}

int CTunewrightView::OnStepTimeNote(DWORD dwMessage) {
    // The keys belong to a staff setup dialog while one runs.
    if (IsStaffSetupRunning())
        return 0;
    // 1. The place: the note tool's under the mouse pointer, else the last step's.
    CTrack* pTrack = m_pStepTrack;
    CLocation location = m_stepLocation;
    if (s_stepTimeHitTest && !s_stepTimeHitTest(this, pTrack, location)) {
        pTrack = nullptr;
    }
    CSong* pSong = GetSong();
    if (pTrack == nullptr || pSong == nullptr || !m_pScore) {
        if (m_stepChord.GetDownCount() > 0)
            m_stepChord.Reset();
        return 0;
    }
    // 2, 3. The echo, and the keys held.
    const CStepTimeChord::CResult result = m_stepChord.OnMessage(dwMessage);
    if (result.bEcho) {
        HMIDIOUT hEcho = nullptr;
        int nChannel = 0;
        if (CRecordPlayback* pController = GetPlaybackController())
            pController->GetEchoPortAndChannel(hEcho, nChannel);
        if (hEcho != nullptr)
            midiOutShortMsg(hEcho, dwMessage);
    }
    if (!result.bComplete)
        return 0;
    // 4. The steps of one run merge into one undo step: a step right after another
    // continues its command.
    CUndoManager* pUndo = pSong->GetUndoManager();
    CUndoTransaction* pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    if (pLast != nullptr && pLast->GetKindId() == kStepTimeCommandKind) {
        if (IsSongPlaying()) {
            m_stepChord.Reset();
            return 0;
        }
        m_pScore->BeginCommandIfNew("Step-time Record", kStepTimeCommandKind);
    } else if (!BeginCommand("Step-time Record", kStepTimeCommandKind, FALSE, TRUE)) {
        m_stepChord.Reset();
        return 0;
    }
    // 5, 6.
    const int nDuration = s_stepTimeDuration ? s_stepTimeDuration() : 480;
    int nNotes = 0;
    try {
        for (int nKey = 0; nKey < 128; ++nKey) {
            if (!m_stepChord.IsHeld(nKey))
                continue;
            pTrack->CreateNote(location, nDuration, 0, 0, nKey, m_stepChord.GetVelocity(nKey),
                               false, false, nullptr);
            ++nNotes;
        }
    } catch (const CNotationException&) {
        m_pScore->CloseCommand(-1);
        m_stepChord.Reset();
        return -1;
    }
    // 7.
    EndCommandAndReengrave(location.m_nMeasure + 1, TRUE, FALSE);
    // 8. The next step stands the note value further on.
    const int nTick = pSong->GetConductor()->GetAbsoluteTicks(location) + nDuration;
    pSong->GetConductor()->TicksToLocation(nTick, m_stepLocation);
    m_pStepTrack = pTrack;
    // 9.
    m_stepChord.Reset();
    update();
    return nNotes;
}
