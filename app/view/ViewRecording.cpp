// Recording from the score view: a take's input window made when the take starts and
// ended with it, the input of the MIDI system's record ring carried into the track.
#include "app/view/ViewRecording.h"

#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"

using namespace QV;

RecordInputWindowMaker CQLView::s_makeRecordInputWindow;

BOOL CQLView::StartRecording(CTrack* pTrack, int nChannel) {
    CRecordPlayback* pController = GetPlaybackController();
    CSong* pSong = GetSong();
    if (pController == nullptr || pSong == nullptr || pTrack == nullptr || IsRecording() ||
        !s_makeRecordInputWindow)
        return FALSE;
    m_pRecordWindow = s_makeRecordInputWindow(this, pTrack, pTrack, FALSE);
    if (!m_pRecordWindow)
        return FALSE;
    m_nEchoedNotes = 0;
    pController->PrepareRecording(pTrack, m_pRecordWindow->GetSafeHwnd(), pSong->GetConductor(),
                                  pController->GetDeviceConfiguration(), nChannel);
    return TRUE;
}

void CQLView::StopRecording() {
    if (!IsRecording())
        return;
    CRecordPlayback* pController = GetPlaybackController();
    // The take ends where the music is now (or, stopped, at the last input).
    int nEnd = 0;
    if (pController != nullptr && pController->IsPlaying()) {
        if (CPlaybackContext* pContext = pController->GetPlaybackContext())
            nEnd = pContext->GetCurrentTick();
        pController->Stop(TRUE);
    }
    // The ring is the controller's record context: emptied before recording stops frees it.
    m_pRecordWindow->FinishTake(nEnd);
    if (pController != nullptr) {
        pController->SetRecordNotificationWindow(nullptr);
        pController->StopRecording();
    }
    m_pRecordWindow.reset();
}

void CQLView::EchoRecordedNote(CDurevaDC*, int nTime, DWORD, CTrack*, CEventNoteOn*) {
    ++m_nEchoedNotes;
    ShowRecordedNote(nTime);
    update();
}
