// Playback from the score view: starting and stopping the song through the MIDI system's
// controller, the engine's messages while it plays (highlights, positions, the end), the
// cursor and the pages following the music, and the playback commands.
#include "app/view/QLView.h"
#include "app/view/ViewToolHooks.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppCallbacks.h"
#include "engine/engrave/Ennote.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/PlaybackNotation.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/MidiClock.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <utility>

using namespace QV;

namespace {

// Following pauses this long after the user turns a page while the song plays.
constexpr UINT kFollowingPauseMs = 4000;
// A note-on sent longer ago than this lights nothing: its message arrived late.
constexpr DWORD kStaleHighlightMs = 100;
// Set on note heads and ornaments while they sound; OnPlaybackHighlight picks between this bit and
// the next by the kind of object, so the two kinds of light can be cleared separately.
constexpr DWORD kHighlightMask = 64;
constexpr DWORD kOtherHighlightMask = 128;
// Both highlight bits together, 64 + 128. OnPlaybackStopped clears them in one pass over the page,
// so a new highlight bit would have to be added here as well.
constexpr DWORD kAllHighlights = 192;


constexpr const char* kNoConfigurationMessage =
    "Cannot start playback because no MIDI device configuration has been selected.  Use the "
    "MIDI Device Config command in the Settings menu.";
constexpr const char* kSetPositionMessage =
    "Hold down the 'P' key while clicking the mouse button at the location where you want to "
    "set the new playback position.";

// Contexts from CreateDurevaDC and CreateLayoutDurevaDC go back through DeleteDurevaDC, not
// through delete. The owning pointer does not call this for null, so a failed creation needs no
// extra care.
struct PlaybackContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};
using PlaybackDCPtr = std::unique_ptr<CDurevaDC, PlaybackContextDeleter>;

// Null without an application or a main frame. The helpers below check for that, so playback also
// runs where there is no frame to show its state.
CMainFrame* MainFrame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

void SetStatus(const std::string& text) {
    if (CMainFrame* pFrame = MainFrame()) {
        if (CCustomStatusBar* pBar = pFrame->GetStatusBar())
            pBar->SetStatusText(text);
    }
}

// The main toolbar's tempo and volume, null without a main frame.
CMainToolBar* MainToolBar() {
    CMainFrame* pFrame = MainFrame();
    CToolBarMgr* pBars = pFrame != nullptr ? pFrame->GetToolBarMgr() : nullptr;
    return pBars != nullptr ? &pBars->GetMainToolBar() : nullptr;
}

void TellFramePlaying(BOOL bPlaying) {
    if (CMainFrame* pFrame = MainFrame())
        pFrame->SetPlaybackActive(bPlaying);
}

} // namespace

// When set, this receives the text of a playback message in place of the modal box, so nothing
// waits for the user.
std::function<void(const std::string&)> CQLView::s_playbackMessageBox;

// The MIDI system hands out the controller and the view merely borrows it. It is null without a
// MIDI system, so callers check it.
CRecordPlayback* CQLView::GetPlaybackController() {
    CMidiSystem* pSystem = GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
}

// A function in s_isPlaying, when set, answers in place of the controller. The guards in this file
// that call IsSongPlaying follow that answer, while StartPlayback and FastForward ask the
// controller itself before they stop it or change its tempo.
BOOL CQLView::IsSongPlaying() {
    if (s_isPlaying)
        return s_isPlaying() ? TRUE : FALSE;
    CRecordPlayback* pController = GetPlaybackController();
    return pController != nullptr && pController->IsPlaying() ? TRUE : FALSE;
}

// Ties the engine's messages and the playback commands to this view. The handlers run long after
// this method has returned, so they capture the view or plain values and no references to locals.
void CQLView::InitPlayback() {
    OnMessage(WM_PLAYBACK_HIGHLIGHT,
              [this](WPARAM w, LPARAM l) { return OnPlaybackHighlight(w, l); });
    OnMessage(WM_PLAYBACK_POSITION,
              [this](WPARAM w, LPARAM l) { return OnPlaybackPosition(w, l); });
    OnMessage(WM_PLAYBACK_STOPPED, [this](WPARAM w, LPARAM l) { return OnPlaybackStopped(w, l); });
    // Second half of RestartPlaybackAt: lParam carries the start tick. If the song is already
    // playing again when the message arrives, the request is dropped and that run goes on
    // undisturbed.
    OnMessage(WM_RESTART_PLAYBACK, [this](WPARAM, LPARAM l) {
        if (!IsSongPlaying())
            StartPlayback(static_cast<int>(l), kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
        return LRESULT{0};
    });
    OnMessage(WM_CLOSE_AFTER_PLAYBACK, [this](WPARAM, LPARAM) {
        close();
        return LRESULT{0};
    });

    OnCommand(ID_PLAY_START_END, [this] { TogglePlayback(FALSE, FALSE); });
    OnCommand(ID_PLAY_TOGGLE_BUTTON, [this] { TogglePlayback(FALSE, FALSE); });
    // One command both starts and stops, so its text follows the state and it stays enabled
    // throughout.
    OnUpdateCommandUI(ID_PLAY_START_END, [](CCmdUI* pCmdUI) {
        pCmdUI->SetText(IsSongPlaying() ? "Stop playback\tSpace" : "Start playback\tSpace");
        pCmdUI->Enable(TRUE);
    });
    OnCommand(ID_PLAY_FROM_SELECTION, [this] { TogglePlayback(TRUE, FALSE); });
    OnCommand(ID_PLAY_STOP_BUTTON, [this] {
        setFocus();
        // A practice run ends first; there is none until the practice loops come.
        if (IsSongPlaying()) {
            StopPlayback(FALSE);
            OnPlaybackEndedUI();
        }
    });
    OnCommand(ID_PLAY_FAST_FORWARD, [this] { FastForward(); });
    // Shared by the first-page and rewind commands. The page and the position move even when
    // nothing plays; a running song is then stopped and started again from tick 0.
    auto firstPage = [this] {
        setFocus();
        GoToPage(0, TRUE, FALSE);
        SetPlaybackPosition(CLocation(0, 0));
        if (IsSongPlaying())
            RestartPlaybackAt(0);
    };
    OnCommand(ID_VIEW_FIRST_PAGE, firstPage);
    // While the song plays, rewinding means going back to its beginning; otherwise it turns one
    // page back. firstPage is captured by value because the local lambda is gone once InitPlayback
    // returns.
    auto rewind = [this, firstPage] {
        if (IsSongPlaying())
            firstPage();
        else
            PreviousPage();
    };
    OnCommand(ID_PLAY_REWIND, rewind);
    OnCommand(ID_PLAY_REWIND_BUTTON, rewind);
    // Following is paused first. Otherwise, while the song plays, the next position message would
    // turn straight back to the sounding measure's page.
    OnCommand(ID_VIEW_LAST_PAGE, [this] {
        PauseFollowing();
        if (m_pScore) {
            // The last measure is the song's once its engraving is whole.
            m_pScore->WaitForRepaginationPause();
            FinishOwedEngraving(GetSong());
            // TRUE replaces the offset 0 with the full length of the last measure, so the position
            // lands at the song's end and not at the start of that measure.
            GoToLocation(CLocation(m_pScore->GetLastMeasure(), 0), TRUE);
        }
    });
    // Turns the page and nothing more: this handler neither moves the playback position nor pauses
    // following. Page indexes start at 0, so with five pages it goes to index 4.
    OnCommand(ID_VIEW_LAST_PAGE_PLAIN, [this] {
        if (m_pScore && m_pScore->GetPageCount() > 0)
            GoToPage(m_pScore->GetPageCount() - 1, TRUE, FALSE);
    });
    // The tempo and volume steps: faster or louder, slower or softer, back to normal.
    OnCommandRange(ID_TEMPO_UP, ID_TEMPO_RESET, [](UINT nID) {
        // The step is the command's distance from ID_TEMPO_UP, which itself passes 0. The order of
        // the tempo command ids must therefore match the order of the toolbar's step values.
        if (CMainToolBar* pBar = MainToolBar())
            pBar->StepTempoPercent(static_cast<int>(nID - ID_TEMPO_UP));
    });
    // The volume commands are paired with their steps by name, so unlike the tempo commands they
    // do not depend on the order of their ids.
    const std::pair<UINT, int> volumeSteps[] = {{ID_VOLUME_UP, CMainToolBar::kStepUp},
                                                {ID_VOLUME_DOWN, CMainToolBar::kStepDown},
                                                {ID_VOLUME_RESET, CMainToolBar::kStepReset}};
    for (const auto& [nID, nStep] : volumeSteps) {
        // The step is copied into the handler, since the table is a local that no longer exists
        // when the command arrives.
        OnCommand(nID, [nStep] {
            if (CMainToolBar* pBar = MainToolBar())
                pBar->StepVolume(nStep);
        });
    }
    auto enableWithToolBar = [](CCmdUI* pCmdUI) { pCmdUI->Enable(MainToolBar() != nullptr); };
    OnUpdateCommandUIRange(ID_TEMPO_UP, ID_TEMPO_RESET, enableWithToolBar);
    for (const auto& step : volumeSteps)
        OnUpdateCommandUI(step.first, enableWithToolBar);
    // The markers of the playback position, the focus staff and the play-along staff.
    OnCommand(ID_SHOW_PLAYBACK_POSITION, [this] {
        if (CTunewrightApp* pApp = GetTheApp()) {
            // The flag belongs to the application and not to this view; SetPlaybackPosition
            // consults it through IsPlaybackPositionShown when it decides whether to redraw.
            pApp->m_bShowPlaybackPosition = !pApp->m_bShowPlaybackPosition;
            InvalidateScore(TRUE);
        }
    });
    OnUpdateCommandUI(ID_SHOW_PLAYBACK_POSITION, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(GetTheApp() != nullptr);
        pCmdUI->SetCheck(IsPlaybackPositionShown() ? 1 : 0);
    });
    // The command does not move the position; it tells the user which key and click do so.
    OnCommand(ID_SET_PLAYBACK_POSITION, [] {
        if (s_playbackMessageBox)
            s_playbackMessageBox(kSetPositionMessage);
        else
            QMessageBox::information(nullptr, QString(), QString::fromLatin1(kSetPositionMessage));
    });
}

// Space starts or stops at the cursor, Shift+Space starts from the selection. Auto-repeat is
// refused because a held key would otherwise start and stop the song over and over, and
// combinations with Ctrl or Alt are left to others. FALSE means the key was not taken.
BOOL CQLView::OnPlaybackKey(QKeyEvent* pEvent) {
    if (pEvent->key() != Qt::Key_Space || pEvent->isAutoRepeat() ||
        (pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0)
        return FALSE;
    const bool bShift = (pEvent->modifiers() & Qt::ShiftModifier) != 0;
    // Sent as a command rather than called directly, so the key runs the same handler as the menu
    // item.
    DispatchOwnCommand(bShift ? ID_PLAY_FROM_SELECTION : ID_PLAY_START_END, CmdCode::Command,
                       nullptr);
    return TRUE;
}

// Ends the pause that PauseFollowing began. The timer is killed on its first tick because one tick
// is all the pause needs; FALSE tells the caller that the timer is not this one.
BOOL CQLView::OnPlaybackTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFollowingTimer)
        return FALSE;
    KillTimer(kFollowingTimer);
    m_bFollowingPaused = FALSE;
    return TRUE;
}

// ---- Starting and stopping

void CQLView::StartPlayback(int nStartTick, int nEndTick, BOOL bCountIn, BOOL bCloseAfter,
                            void* pCallerData, HWND hNotifyWnd) {
    // 1.
    setFocus();
    // These three outlive the call: OnPlaybackStopped sends the caller's data to the window and
    // posts the closing of the view when the song ends.
    m_bCloseAfterPlayback = bCloseAfter;
    m_pPlaybackCallerData = pCallerData;
    m_hPlaybackNotifyWnd = hNotifyWnd;
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    CRecordPlayback* pController = GetPlaybackController();
    // 2.
    if (pSong == nullptr || !m_pScore || pController == nullptr || pArrangement == nullptr ||
        pArrangement->GetFirstVisibleStaff(true) == nullptr)
        return;
    // 3. The main toolbar's volume slider.
    CTunewrightApp* pApp = GetTheApp();
    ApplyToolBarVolume();
    // 4.
    CMidiDeviceConfig* pConfig = pController->GetDeviceConfiguration();
    // Without a device configuration the request cannot be filled in, so the user is told and the
    // start is given up before a running song is stopped or the position moved.
    if (pConfig == nullptr) {
        if (s_playbackMessageBox)
            s_playbackMessageBox(kNoConfigurationMessage);
        else
            QMessageBox::warning(this, QString(), QString::fromLatin1(kNoConfigurationMessage));
        return;
    }
    // 5.
    if (pController->IsPlaying())
        pController->Stop(TRUE);
    CConductor* pConductor = pSong->GetConductor();
    // The score's end is the song's once the rest of a long song's first layout is
    // engraved: the worker finishes it, or it is finished here when no worker runs.
    m_pScore->WaitForRepaginationPause();
    // This has to come before the end location is read. With the engraving incomplete the end
    // could lie too early, and a start late in the song would be sent back to the beginning by the
    // test below.
    FinishOwedEngraving(pSong);
    // 6. From within one beat unit of the end the song starts again at its beginning.
    const CLocation end = m_pScore->GetEndLocation();
    METER endMeter;
    pConductor->GetMeter(endMeter, end.m_nMeasure);
    // With the end at tick 7680 and a beat unit of 480 ticks, a start at 7200 or later goes back
    // to the first measure, while 7199 is played as asked. This lets the play command work again
    // after the cursor has reached the end.
    if (nStartTick >= pConductor->GetAbsoluteTicks(end) - endMeter.GetBeatUnitTicks())
        nStartTick = pConductor->GetAbsoluteTicks(CLocation(m_pScore->GetFirstMeasure(), 0));
    // 7.
    CLocation start;
    // Taken from the tick after the correction above, so the cursor, the page and the count-in
    // agree with the place where the sound begins.
    pConductor->TicksToLocation(nStartTick, start);
    SetPlaybackPosition(start);
    // 8.
    CPage* pStartPage = m_pScore->FindPageForMeasure(start.m_nMeasure);
    // The page is turned and painted before the controller starts, so the first highlights find
    // the right page. If the page cannot be turned, the start is abandoned.
    if (pStartPage != nullptr && pStartPage != GetCurrentPage()) {
        if (!GoToPage(pStartPage->GetIndex(), TRUE, FALSE))
            return;
        PaintNow();
    }
    // 9.
    m_nPlaybackSystem = -1;
    {
        // With the remembered system reset to -1, the starting system counts as new and
        // FollowPlayback brings it into view. The block releases the context before the cursor is
        // touched.
        PlaybackDCPtr dc(CreateLayoutDurevaDC());
        if (dc)
            FollowPlayback(start.m_nMeasure, start.m_offset, dc.get());
    }
    m_cursor.Draw(TRUE, FALSE);
    // 10. The count-in.
    // A take plays with the recording's metronome and always counts in with the count-in
    // that the song keeps for recording; the count-in may click with the metronome off.
    CMainFrame* pFrame = MainFrame();
    const BOOL bTake = IsRecording();
    const BOOL bMetronome =
        bTake ? m_bRecordingMetronome : (pFrame != nullptr && pFrame->IsMetronomeAudible());
    int nCountIn = 0;
    int nCountOut = 0;
    bool bClickCountIn = false;
    if (CPickupBeatsOptions* pPickup = pSong->GetPickupBeatsOptions();
        pPickup != nullptr && (bCountIn || bMetronome || bTake)) {
        // The lower limit of 0 keeps a negative result from moving the start later, since the
        // count-in is subtracted from the start tick below. Without pickup options the count-in
        // stays 0.
        nCountIn = std::max(
            pPickup->GetPickupTicks(pConductor, start, bCountIn != FALSE || bTake != FALSE), 0);
        bClickCountIn = bTake && nCountIn > 0 && pPickup->m_nValue[5] != 0;
        // The range selection's end gives the count-out; there is no range yet.
        (void)nCountOut;
    }
    // 11.
    SetStatus(std::string());
    // The toolbar's tempo (which a practice pass set); without a toolbar a practice pass
    // still plays at its own.
    const int nTempoPercent = MainToolBar() != nullptr ? MainToolBar()->GetTempoPercent()
                              : m_practice.bRunning    ? std::clamp(m_practice.nPassTempo, 10, 300)
                                                       : 100;
    // The factor stretches time, so it is the inverse of the percentage: 200 percent gives 0.5, 50
    // percent gives 2.0. FastForward relies on this when it makes the factor smaller to play
    // faster.
    const double dTempoScale = 100.0 / nTempoPercent;
    // Remembered here as well because FollowPlayback is skipped without a context. The first
    // position message in this system then does not treat it as new and scroll again.
    if (CSystem* pSystem = GetCurrentPage() != nullptr
                               ? GetCurrentPage()->FindSystemForMeasure(start.m_nMeasure)
                               : nullptr)
        m_nPlaybackSystem = pSystem->GetFirstMeasure();
    // These values hold when there is no application object to ask; otherwise the call below fills
    // them in from its options.
    BOOL bNotes = TRUE, bCursor = TRUE, bLyrics = TRUE, bChordNames = FALSE;
    int nLyricTicks = 240;
    if (pApp != nullptr)
        pApp->GetPlaybackHighlightOptions(bNotes, bCursor, bLyrics, nLyricTicks, bChordNames);
    // The option says whether to show the cursor, the call whether to hold it back, hence the
    // inversion.
    m_cursor.SetSuspended(bCursor ? FALSE : TRUE);
    // 12.
    InstallPlaybackNotationIds();
    // What the table holds for this score is dropped before the controller gets its request.
    // OnPlaybackHighlight looks up the ids in its messages in this same table.
    GetPlaybackNotationIds().Forget(m_pScore.get());
    PlaybackRequest request;
    request.pTrackList = pSong->GetTrackList();
    request.pConfig = pConfig;
    request.pTargetWindow = GetSafeHwnd();
    request.pMainFrame = pFrame != nullptr ? pFrame->GetSafeHwnd() : nullptr;
    request.pScore = m_pScore.get();
    request.nCountInTicks = nCountIn;
    request.nCountOutTicks = nCountOut;
    // The count-in sounds before the requested place: a start at 1920 with 960 ticks of count-in
    // begins at 960. At the beginning of the song the result is negative, such as 0 - 960 = -960.
    request.nStartTick = nStartTick - nCountIn;
    request.nEndTick = nEndTick;
    request.bMetronomeAudible = bMetronome != FALSE;
    request.bRecording = bTake != FALSE;
    request.bMetronomeDuringCountIn = bClickCountIn;
    request.dTempoFactor = dTempoScale;
    request.bHighlightNoteHeads = bNotes != FALSE;
    request.bHighlightLyrics = bLyrics != FALSE;
    request.bHighlightChordNames = bChordNames != FALSE;
    request.nLyricAnticipation = nLyricTicks;
    // The frame is told that the song plays after the controller has accepted the request, so a
    // refused start does not leave the toolbar showing playback.
    if (!pController->StartPlayback(request))
        return;
    // 13.
    TellFramePlaying(TRUE);
}

// Starts at tick 0 whatever the cursor's place. When the song ends, hNotifyWnd gets
// WM_TEST_PLAYBACK_ENDED with pCallerData as its lParam.
void CQLView::PlayWholeSong(void* pCallerData, HWND hNotifyWnd) {
    StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, pCallerData, hNotifyWnd);
}

// The practice timer and loop count are cleared before the controller stops, so no waiting pass
// starts afterwards and OnPlaybackStopped finds no loops remaining. bNoRedraw merely leaves the
// keyboard focus where it is.
void CQLView::StopPlayback(BOOL bNoRedraw) {
    KillTimer(kPracticeTimer);
    m_nPracticeLoopsRemaining = 0;
    if (CRecordPlayback* pController = GetPlaybackController())
        pController->Stop(TRUE);
    TellFramePlaying(FALSE);
    if (!bNoRedraw)
        setFocus();
}

// Puts the status bar and the frame back to their idle state. The stop commands call it directly
// and OnPlaybackStopped calls it too, so it must bear being run twice for one stop.
void CQLView::OnPlaybackEndedUI() {
    if (CMainFrame* pFrame = MainFrame()) {
        if (CCustomStatusBar* pBar = pFrame->GetStatusBar())
            pBar->ShowDefaultText();
    }
    TellFramePlaying(FALSE);
}

void CQLView::TogglePlayback(BOOL bFromSelection, BOOL bPreferRange) {
    // 1. A practice run would end here; the practice loops are not built yet.
    // 2.
    if (IsSongPlaying()) {
        StopPlayback(FALSE);
        OnPlaybackEndedUI();
        return;
    }
    // 3.
    CSong* pSong = GetSong();
    if (pSong == nullptr)
        return;
    // The start is read from the cursor, so the cursor has to move to the selection before its
    // location is taken.
    if (bFromSelection)
        m_cursor.MoveToSelection(bPreferRange);
    const CLocation at = m_cursor.GetLocationForPlayback();
    StartPlayback(pSong->GetConductor()->GetAbsoluteTicks(at), kPlaybackNoEnd, FALSE, FALSE,
                  nullptr, nullptr);
}

// Unlike TogglePlayback this does nothing when the song is already playing, so one window's
// request cannot stop another's run. hOwner is told when the playback ends.
void CQLView::PlayFromSelectionFor(HWND hOwner) {
    CSong* pSong = GetSong();
    if (pSong == nullptr || pSong->GetConductor() == nullptr || IsSongPlaying())
        return;
    m_cursor.MoveToSelection(FALSE);
    const CLocation at = m_cursor.GetLocationForPlayback();
    StartPlayback(pSong->GetConductor()->GetAbsoluteTicks(at), kPlaybackNoEnd, FALSE, FALSE,
                  nullptr, hOwner);
}

// Makes the view forget a window that no longer wants the end message. The comparison matters: a
// window that is not the current owner must not cancel the notice meant for another.
void CQLView::ReleasePlaybackOwner(HWND hOwner) {
    if (hOwner != nullptr && m_hPlaybackNotifyWnd == hOwner) {
        m_hPlaybackNotifyWnd = nullptr;
        m_pPlaybackCallerData = nullptr;
    }
}

// While the flag is set, OnPlaybackPosition returns before it touches page, scroll position or
// cursor, though the sound goes on. OnPlaybackTimer clears the flag again.
void CQLView::PauseFollowing() {
    if (!IsSongPlaying())
        return;
    m_bFollowingPaused = TRUE;
    SetTimer(kFollowingTimer, kFollowingPauseMs);
}

void CQLView::RestartPlaybackAt(int nStartTick) {
    if (!IsSongPlaying())
        return;
    StopPlayback(FALSE);
    // The new start is posted, not called, so it runs from the message loop once the caller has
    // finished. The tick travels in lParam.
    PostMessage(WM_RESTART_PLAYBACK, 0, static_cast<LPARAM>(nStartTick));
}

void CQLView::FastForward() {
    CRecordPlayback* pController = GetPlaybackController();
    // With nothing playing the command turns to the next page instead, the counterpart of what
    // rewind does.
    if (pController == nullptr || !pController->IsPlaying()) {
        NextPage();
        return;
    }
    CPlaybackContext* pContext = pController->GetPlaybackContext();
    if (pContext == nullptr)
        return;
    const double dScale = pContext->GetTempoFactor();
    // Switches between normal and fivefold speed. A factor of 1.0 becomes 0.2, and at 0.2 the next
    // call multiplies by 5 and returns to 1.0; the limit 0.21 leaves room for rounding. From 0.5
    // it goes to 0.1 and back to 0.5.
    pController->SetTempoScale(dScale <= 0.21 ? dScale * 5 : dScale * 0.2);
}

// The slider decides when there is a toolbar, then the application's last volume, then the one
// this view stored.
void CQLView::ApplyToolBarVolume() {
    CTunewrightApp* pApp = GetTheApp();
    if (CMainToolBar* pBar = MainToolBar())
        SetPlaybackVolume(pBar->GetVolumeSliderPos());
    else
        SetPlaybackVolume(pApp != nullptr ? pApp->m_nPlaybackVolume : m_nStoredPlaybackVolume);
}

void CQLView::SetPlaybackVolume(int nPercent) {
    // Stored before the song is checked, so a volume set without a song is kept for
    // ApplyToolBarVolume.
    m_nStoredPlaybackVolume = nPercent;
    if (CTunewrightApp* pApp = GetTheApp())
        pApp->m_nPlaybackVolume = nPercent;
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pSong == nullptr || pArrangement == nullptr)
        return;
    CRecordPlayback* pController = GetPlaybackController();
    CPlaybackContext* pContext =
        pController != nullptr ? pController->GetPlaybackContext() : nullptr;
    POSITION pos = nullptr;
    for (CStaffDescription* pStaff = pArrangement->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr)
            continue;
        const int nVolume = GetStaffPlaybackVolume(nPercent, IsStaffInWholeStaffRange(pTrack));
        if (nVolume == pTrack->GetPlaybackVolume())
            continue;
        // With a playback context the change goes through it; otherwise the value is set on the
        // track directly. Staves already at the wanted volume were skipped above.
        if (pContext != nullptr)
            pContext->SetPlaybackVolume(pTrack, nVolume);
        else
            pTrack->SetPlaybackVolumeValue(nVolume);
    }
}

int CQLView::GetStaffPlaybackVolume(int nPercent, int nSelected) {
    // nSelected: -1 no whole-staff range selection, else whether the staff is in it.
    if (nSelected < 0)
        return nPercent;
    // Below half volume the selected staves are raised to 50 and the others keep the slider's
    // value: at 30 that is 50 against 30.
    if (nPercent < 50)
        return nSelected != 0 ? 50 : nPercent;
    // From 50 up the selected staves follow the slider while the others sink: at 50 both play at
    // 50, at 80 the others get 75 - 40 = 35, at 100 they get 25.
    return nSelected != 0 ? nPercent : 75 - nPercent / 2;
}

int CQLView::IsStaffInWholeStaffRange(CTrack* pTrack) const {
    // -1 without a region of whole staves (from the displayed start to the song's end).
    if (!m_region.IsComplete() || !m_region.ReachesEnd())
        return -1;
    CLocation start;
    CLocation end;
    m_region.GetDisplayedRange(start, end);
    // The region counts as whole staves when its own start is also the displayed one. If they
    // differ, -1 makes GetStaffPlaybackVolume give the staff the plain slider value.
    if (m_region.GetStart() != start)
        return -1;
    return m_region.IncludesTrack(pTrack) ? 1 : 0;
}

// Whether the place changed is worked out before the cursor is moved, as afterwards both would be
// equal. During playback no redraw is asked for, since OnPlaybackPosition draws the moving cursor
// itself.
void CQLView::SetPlaybackPosition(const CLocation& location) {
    // The position's marker stands where the cursor is while the song does not play.
    const bool bMoved = m_cursor.GetLocation() != location;
    m_playbackPosition = location;
    m_cursor.SetLocation(location);
    if (bMoved && IsPlaybackPositionShown() && !IsSongPlaying())
        InvalidateScore(TRUE);
}

// ---- Going to a place and following

void CQLView::GoToLocation(const CLocation& location, BOOL bEndOfMeasure) {
    CSong* pSong = GetSong();
    if (pSong == nullptr || !m_pScore)
        return;
    CLocation at = location;
    // The offset passed in is discarded in this case: the meter's whole length takes its place,
    // which is the end of the measure.
    if (bEndOfMeasure) {
        METER meter;
        pSong->GetConductor()->GetMeter(meter, at.m_nMeasure);
        at.m_offset = TIMEVALUE(meter);
    }
    SetPlaybackPosition(at);
    // The page has to be shown before following, because FollowPlayback looks for the measure on
    // the current page and gives up when it is not there.
    ShowPageOfMeasure(at.m_nMeasure);
    if (IsSongPlaying()) {
        PlaybackDCPtr dc(CreateLayoutDurevaDC());
        if (dc)
            FollowPlayback(at.m_nMeasure, at.m_offset, dc.get());
    }
    InvalidateScore(TRUE);
}

void CQLView::FollowIfPlaying(int nMeasure, const TIMEVALUE& time, CDurevaDC* pDC) {
    if (IsSongPlaying())
        FollowPlayback(nMeasure, time, pDC);
}

// The focus is kept as a track because each system has its own staff for it. If the track has no
// staff here, or there is no context, the track is still remembered and the old distance stays.
void CQLView::SetFocusStaff(CTrack* pTrack, int nMeasure, CDurevaDC* pDC) {
    m_pFocusTrack = pTrack;
    CPage* pPage = GetCurrentPage();
    CSystem* pSystem = pPage != nullptr ? pPage->FindSystemForMeasure(nMeasure) : nullptr;
    CStaff* pStaff = pSystem != nullptr ? pSystem->FindStaffForTrack(pTrack) : nullptr;
    if (pStaff == nullptr || pDC == nullptr)
        return;
    const POINT pos = GetScrollPositions();
    // The staff's distance below the window's top, in logical units. FollowPlayback uses it to
    // keep the staff at the same height: with a distance of 300 and the next system's staff at
    // 1500, the view scrolls to 1200.
    m_nFocusStaffDistance = pStaff->GetAbsoluteRect(pDC).top - pDC->UnscaleY(pos.y);
}

// Scrolls within the current page and does not turn pages, so callers show the right page first.
// m_nPlaybackSystem, m_pFocusTrack and m_nFocusStaffDistance carry its state from one call to the
// next.
void CQLView::FollowPlayback(int nMeasure, const TIMEVALUE& time, CDurevaDC* pDC) {
    // The layout worker may be laying the pages out again meanwhile: the current page is
    // marked as a paint marks it, so that the worker leaves it as it is while it is read.
    const CPageDrawingMark mark = MarkCurrentPage();
    CPage* pPage = mark.GetPage();
    CSong* pSong = GetSong();
    if (pPage == nullptr || pPage->GetSystemCount() == 0 || pDC == nullptr || pSong == nullptr)
        return;
    // 1.
    CSystem* pSystem = pPage->FindSystemForMeasure(nMeasure);
    if (pSystem == nullptr || pSystem->GetStaffCount() == 0)
        return;
    // A system is known by its first measure, so no pointer to one has to be kept between calls.
    const bool bNewSystem = pSystem->GetFirstMeasure() != m_nPlaybackSystem;
    m_nPlaybackSystem = pSystem->GetFirstMeasure();
    // 2. The focus staff.
    CStaff* pFocus = m_pFocusTrack != nullptr ? pSystem->FindStaffForTrack(m_pFocusTrack) : nullptr;
    // The focus track has no staff in this system, so the nearest later track that has one stands
    // in. With tracks A, B, C, D and the focus on B, C is tried and then D. m_pFocusTrack stays B,
    // so B leads again where its staff returns.
    if (pFocus == nullptr && m_pFocusTrack != nullptr) {
        CTrackList* pTracks = pSong->GetTrackList();
        POSITION pos = nullptr;
        bool bAfter = false;
        for (CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr && pFocus == nullptr;
             p = pTracks->GetNextTrack(pos)) {
            if (bAfter)
                pFocus = pSystem->FindStaffForTrack(p);
            // Set after the test above, so the search begins with the track behind the focus
            // track.
            bAfter = bAfter || p == m_pFocusTrack;
        }
    }
    if (pFocus == nullptr) {
        pFocus = pSystem->GetStaff(0);
        // The top staff becomes the lasting focus when none was chosen; a chosen track without a
        // staff here is not overwritten.
        if (m_pFocusTrack == nullptr)
            m_pFocusTrack = pFocus->GetTrack();
    }
    // 3. The client area in logical units.
    const SIZE client = GetClientSize();
    const POINT pos = GetScrollPositions();
    // Scroll positions and client size are in device units while staves and systems are measured
    // in logical ones, so all four edges are converted before comparing.
    const RECT view{pDC->UnscaleX(pos.x), pDC->UnscaleY(pos.y), pDC->UnscaleX(pos.x + client.cx),
                    pDC->UnscaleY(pos.y + client.cy)};
    const int nViewHeight = view.bottom - view.top;
    const RECT sys = pSystem->GetAbsoluteRect(pDC);
    RECT staff = pFocus->GetAbsoluteRect(pDC);
    const bool bFirstStaff = pFocus == pSystem->GetStaff(0);
    auto remember = [&](const RECT& r, int nTop) { m_nFocusStaffDistance = r.top - nTop; };
    // 4. A new system comes into view.
    if (bNewSystem) {
        int y = view.top;
        // One unit of slack on both sides keeps rounding in the conversion from making a fitting
        // system look cut off.
        const bool bInside = sys.top >= view.top - 1 && sys.bottom <= view.bottom + 1;
        // A system taller than the window cannot be shown whole, so its top is aligned with the
        // window's top, whichever staff has the focus.
        if (sys.bottom - sys.top > nViewHeight) {
            y = sys.top;
        } else if (!bInside) {
            // With a lower staff in focus its distance from the top is kept. With the first staff,
            // a system starting at 320 or more goes to the window's top; one starting at 300
            // scrolls to 0, so the head of the page stays visible.
            if (!bFirstStaff)
                y = std::max(0, staff.top - m_nFocusStaffDistance);
            else
                y = sys.top >= 320 ? sys.top : 0;
        }
        ScrollTo(0, pDC->ScaleY(y), TRUE);
        // Read again after scrolling, since the view may not have reached the requested place; the
        // distance has to match what is really shown.
        const POINT now = GetScrollPositions();
        remember(staff, pDC->UnscaleY(now.y));
        return;
    }
    // 5. The focus staff has gone out of sight: the staff in the middle takes over.
    if (staff.top > view.bottom - 1 || staff.bottom < view.top + 1) {
        const int nMiddle = (view.top + view.bottom) / 2;
        // The staff that crosses the window's middle becomes the focus. If the middle falls
        // between two staves, the focus track stays as it was.
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            const RECT r = pSystem->GetStaff(i)->GetAbsoluteRect(pDC);
            if (r.top <= nMiddle && r.bottom >= nMiddle) {
                pFocus = pSystem->GetStaff(i);
                m_pFocusTrack = pFocus->GetTrack();
                staff = r;
                break;
            }
        }
        remember(staff, view.top);
        InvalidateScore(TRUE);
        return;
    }
    // 6. Sideways when the playing place leaves the window.
    const int nMargin = (view.right - view.left) / 5;
    int x = view.left;
    if (CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(nMeasure)) {
        int nRight = 0;
        pColumn->GetXAtTime(pDC, time, &x, &nRight);
    }
    // Scrolls when the place lies left of the window, or within a fifth of its right edge while
    // the staff runs on beyond it. For a view from 0 to 1000 the margin is 200: at 850 it scrolls
    // to 650, which puts the place a fifth in from the left.
    const bool bScroll = x < view.left || (staff.right > view.right && x + nMargin > view.right);
    // 7.
    if (bScroll) {
        const int nX = std::max(0, x - nMargin);
        int y = view.top;
        // The height changes when part of the system is cut off. A system that fits is aligned by
        // its top; a taller one keeps the focus staff's distance, unless the scroll bar stands at
        // either end.
        if (sys.top < view.top || sys.bottom > view.bottom) {
            const int nMax = m_bVScroll ? m_pVBar->maximum() : 0;
            if (sys.bottom - sys.top <= nViewHeight)
                y = sys.top;
            else if (pos.y > 0 && pos.y < nMax - 2)
                y = std::max(0, staff.top - m_nFocusStaffDistance);
        }
        ScrollTo(pDC->ScaleX(nX), pDC->ScaleY(y), TRUE);
    }
    // 8.
    remember(staff, pDC->UnscaleY(GetScrollPositions().y));
}

// ---- The engine's messages

LRESULT CQLView::OnPlaybackHighlight(WPARAM wParam, LPARAM lParam) {
    // 1.
    CPage* pPage = GetCurrentPage();
    if (m_bDialogOpen || pPage == nullptr || !m_pScore)
        return 0;
    // The message carries an id and not a pointer. An id that does not resolve for this score
    // gives null, and the message is then ignored.
    CNotation* pObject =
        GetPlaybackNotationIds().Resolve(static_cast<DWORD_PTR>(lParam), m_pScore.get());
    if (pObject == nullptr)
        return 0;
    const BOOL bClear = wParam == 0 ? TRUE : FALSE;
    auto* pHead =
        pObject->IsKindOf(RUNTIME_CLASS(CNoteHead)) ? static_cast<CNoteHead*>(pObject) : nullptr;
    const DWORD dwMask = pHead != nullptr || pObject->IsKindOf(RUNTIME_CLASS(COrnament))
                             ? kHighlightMask
                             : kOtherHighlightMask;
    const bool bHas = (pObject->GetFlags() & dwMask) != 0;
    // Nothing to clear means nothing to redraw, so the message ends before a context is made.
    if (bClear && !bHas)
        return 0;
    // Measures only: the window's own context is made for the drawing below.
    PlaybackDCPtr dc(CreateLayoutDurevaDC());
    // 2. and 3.
    if (pHead != nullptr) {
        // Lateness matters for lighting alone; a late clear still has to be carried out, or the
        // head would stay lit. A note sent at 5000 ms is lit at 5080 but not at 5101.
        if (!bClear) {
            const CEngraveNote* pNote = pHead->GetEngraveNote();
            const CEventNoteOn* pNoteOn = pNote != nullptr ? pNote->GetNoteOn() : nullptr;
            if (pNoteOn != nullptr && timeGetTime() - pNoteOn->GetSentTime() > kStaleHighlightMs)
                return 0;
        }
        pHead->SetHighlightWithTies(dwMask, bClear, dc.get(), nullptr, FALSE, FALSE);
    } else {
        pObject->ModifyFlags(dwMask, bClear);
    }
    // 4. Drawn at once into the window when it shows the object's page. A note head is
    // drawn with the heads and ties of its chain that lie on the page: they were lit with
    // it, and the chain may begin on an earlier page.
    dc.reset();
    // Highlights are set in any case, but drawn directly only when the window really shows this
    // page with a current picture. Otherwise the flag waits for a later paint.
    if (pPage == GetDrawnPage() && !m_bPictureStale &&
        (pHead != nullptr || CPage::GetPageOf(pObject) == pPage)) {
        // The cursor comes off before the notes are drawn. Left in place, it would later put back
        // the old pixels it saved and wipe part of the highlight.
        const BOOL bCursor = m_cursor.IsShown();
        if (bCursor)
            m_cursor.Draw(TRUE, FALSE);
        if (PlaybackDCPtr window{CreateDurevaDC()}) {
            if (pHead != nullptr)
                pHead->DrawTieChainOnPage(window.get(), pPage, FALSE);
            else
                pObject->DrawObjectAndDescendents(window.get(), nullptr, FALSE, nullptr, 0, 0,
                                                  kSentinelOrigin.x, kSentinelOrigin.y);
        }
        // The bar is drawn again over the new pixels, so its save-under holds them.
        if (bCursor)
            m_cursor.Draw(FALSE, TRUE);
        update();
    }
    return 0;
}

LRESULT CQLView::OnPlaybackPosition(WPARAM, LPARAM lParam) {
    // 1.
    if (m_bDialogOpen)
        return 0;
    // -1 reports that the position was not followed; the playback position also stays as it was
    // during the pause.
    if (m_bFollowingPaused)
        return -1;
    // 2.
    const int nMeasure = static_cast<short>(lParam & 0xFFFF);
    // The measure travels in the low 16 bits and the ticks in the high 16: measure 12 at tick 480
    // arrives as 480 * 65536 + 12 = 31457292. Both are read as signed values, and a negative
    // measure is refused below.
    const int nTicks = std::abs(static_cast<short>((lParam >> 16) & 0xFFFF));
    CSong* pSong = GetSong();
    if (nMeasure < 0 || pSong == nullptr || !m_pScore)
        return -1;
    const CLocation position(nMeasure, nTicks);
    m_playbackPosition = position;
    // 3. Recording extends the song and draws the recorded notes (the recording view).
    if (IsRecording()) {
        // The song is extended first, so that the measure being recorded exists when the sounding
        // notes are drawn.
        ExtendSongForRecording(pSong->GetConductor()->GetAbsoluteTicks(position));
        RedrawSoundingRecordedNotes(position);
    }
    // 4. Page-turn anticipation: that many ticks before the end of a measure the view
    // follows the next one (and turns to its page).
    const int nAnticipation = pSong->GetPageTurnAnticipation();
    METER meter;
    pSong->GetConductor()->GetMeter(meter, nMeasure);
    // In a measure of 1920 ticks with an anticipation of 480, the view follows the next measure
    // from tick 1440 on. An anticipation of 0 switches this off.
    const bool bNext = nAnticipation > 0 && nTicks >= meter.GetLengthTicks() - nAnticipation;
    const int nTarget = bNext ? nMeasure + 1 : nMeasure;
    // 5. Turning the page.
    if (!CurrentPageHolds(nTarget)) {
        CPage* pTargetPage = m_pScore->FindPageForMeasure(nTarget);
        // This also happens near the end of the last measure, when the anticipated next measure
        // has no page.
        if (pTargetPage == nullptr)
            return -1;
        if (!GoToPage(pTargetPage->GetIndex(), TRUE, FALSE))
            return 0;
        PaintNow();
        m_cursor.Forget(GetCurrentPage());
    }
    // 6.
    {
        PlaybackDCPtr dc(CreateLayoutDurevaDC());
        if (dc) {
            // The next measure is followed from its beginning, as the sound has not reached it
            // yet.
            if (bNext)
                FollowPlayback(nTarget, TIMEVALUE(), dc.get());
            else
                FollowPlayback(nMeasure, TIMEVALUE(nTicks), dc.get());
        }
    }
    // 7.
    if (CurrentPageHolds(nMeasure)) {
        // After an anticipated turn the sounding measure may still lie on the previous page; the
        // cursor is then left alone until the music reaches the new one. Painting comes first, so
        // that a pending paint does not run over the cursor just drawn.
        PaintNow();
        SetPlaybackPosition(position);
        m_cursor.Draw(TRUE, TRUE);
        update();
    }
    return 0;
}

// Runs when the engine reports the end, whether the song ran out or was stopped. Recording is
// closed first, then the picture is cleaned up, then others are told, and last the practice run
// decides whether the interface goes idle.
LRESULT CQLView::OnPlaybackStopped(WPARAM, LPARAM) {
    // 1. Recording ends with the recording view.
    if (IsRecording())
        EndRecordingOnStop();
    // 2.
    if (m_cursor.IsShown())
        m_cursor.Draw(TRUE, FALSE);
    // Takes the light off whatever on the page is still lit, for instance notes whose clearing
    // message was ignored while a dialog was open.
    if (CPage* pPage = GetCurrentPage())
        pPage->HighlightObjectAndDescendents(kAllHighlights, TRUE, FALSE, nullptr, nullptr, FALSE);
    // 3.
    InvalidateScore(TRUE);
    TellFramePlaying(FALSE);
    // 4.
    if (m_hPlaybackNotifyWnd != nullptr) {
        ::SendMessage(m_hPlaybackNotifyWnd, WM_TEST_PLAYBACK_ENDED, 0,
                      reinterpret_cast<LPARAM>(m_pPlaybackCallerData));
        // Forgotten once told, so one start leads to at most one notice to its window.
        m_hPlaybackNotifyWnd = nullptr;
    }
    // Posted so that the view closes after this handler has finished; the steps below still use
    // it.
    if (m_bCloseAfterPlayback)
        PostMessage(WM_CLOSE_AFTER_PLAYBACK);
    // 5.
    GetMidiInListeners().NotifyPlaybackStopped();
    if (ViewToolHooks().onPlaybackStopped)
        ViewToolHooks().onPlaybackStopped(this);
    // 6. A practice run plays its next pass; with no practice loops remaining the status
    // text stays empty.
    if (OnPracticePassEnded())
        return 0;
    // Reached when no further practice pass was started. The empty text is set after
    // OnPlaybackEndedUI because that call puts the default text in the status bar.
    if (m_nPracticeLoopsRemaining <= 0) {
        OnPlaybackEndedUI();
        SetStatus(std::string());
    }
    return 0;
}
