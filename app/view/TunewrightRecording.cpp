// Recording a take from the edition view: the played notes gather in a track of a song of
// the take's own (the song's conductor copied), the song grows while the take runs past its
// end, and when the take stops the notes are transcribed, shared between the hands for a
// pair of staves, and copied into the staves' tracks over the recorded range, all in the
// one undoable command "Recording".
#include "app/view/TunewrightView.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/MidiNoteIndicator.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/RangeSelection.h"
#include "app/view/ViewRecording.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"
#include "engine/transcribe/Splithnd.h"
#include "platform/midi/MidiPorts.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "Undo/src/Undo.h"

#include <QDir>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace QV;

namespace {

bool NeverAbort() {
    return false;
}

CMainFrame* Frame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

bool TrackHasNotes(CTrack* pTrack) {
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            return true;
    return false;
}

bool SongHasNotes(CSong* pSong) {
    POSITION pos = nullptr;
    for (CTrack* t = pSong->GetTrackList()->GetFirstTrack(pos); t != nullptr;
         t = pSong->GetTrackList()->GetNextTrack(pos))
        if (!t->IsConductor() && TrackHasNotes(t))
            return true;
    return false;
}

// The last measure index holding a note of the track, or -1.
int LastMeasureWithNotes(CTrack* pTrack, CConductor* pConductor) {
    int nLast = -1;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsNoteOn())
            continue;
        CLocation location;
        pConductor->TicksToLocation(p->GetTime(), location);
        nLast = std::max(nLast, location.m_nMeasure);
    }
    return nLast;
}

// The latest release of the track's notes.
int LastNoteEnd(CTrack* pTrack) {
    int nEnd = 0;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            nEnd = std::max(nEnd, static_cast<CEventNoteOn*>(p)->GetNoteOffTime());
    return nEnd;
}

constexpr const char* kRecordStavesMessage =
    "Select a single staff for one-hand recording, or two adjacent staves for two-hand "
    "recording, or any number of drum parts with single line staves.";

bool IsSingleLineDrum(const CTrack* pTrack) {
    return pTrack->IsDrum() && pTrack->GetStaffType() == 1;
}

// The staves a region may record into: one staff; two neighbours, both melodic or both
// drum staves of one staff type; or single-line drum staves only.
bool AreRecordStaves(const std::vector<CTrack*>& staves) {
    if (staves.size() == 1)
        return true;
    if (staves.size() == 2) {
        const CTrack* a = staves[0];
        const CTrack* b = staves[1];
        if ((!a->IsDrum() && !b->IsDrum()) ||
            (a->IsDrum() && b->IsDrum() && a->GetStaffType() == b->GetStaffType()))
            return true;
    }
    return !staves.empty() && std::all_of(staves.begin(), staves.end(), IsSingleLineDrum);
}

constexpr const char* kNoMidiInputMessage =
    "Quillora cannot record: no MIDI input is connected. Connect a MIDI keyboard or another "
    "MIDI input device, then record again.";

constexpr const char* kNoRecordChannelMessage =
    "All MIDI channels are already assigned for this song. No MIDI channel is available for "
    "recording.";

void ShowRecordMessage(QWidget* pView, const char* pszText) {
    if (CQLView::s_playbackMessageBox)
        CQLView::s_playbackMessageBox(pszText);
    else
        QMessageBox::warning(pView, QString(), QString::fromLatin1(pszText));
}

void ShowRecordingError(CMainFrame* pFrame) {
    std::string text;
    GetLastError(&text);
    if (pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->SetStatusText(text.empty() ? "Cannot save recording."
                                                           : "Cannot save recording (" + text +
                                                                 ")");
}

} // namespace

struct CTunewrightView::CRecordTake {
    std::unique_ptr<CSong> pScratch;
    CTrack* pScratchTrack = nullptr;
    CTrack* pFirst = nullptr;
    CTrack* pSecond = nullptr;
    // Drum staves of one line each: the take is shared between them by drum.
    std::vector<CTrack*> drums;
    int nMeasuresAtStart = 0;
    CLocation rangeStart;
    CLocation rangeEnd;
    bool bFollowSongEnd = true;
    bool bSongWasEmpty = false;
    bool bFreeTempo = false;
    BOOL bPlaybackMetronome = TRUE;
    // The controller's keep-branch state before the take set it (the playback panels' own).
    bool bKeepBranchState = false;
    // The channel the take records and echoes on.
    int nChannel = 0;
    // The play-along sound of the configuration before the take's own stood in for it.
    CMidiDeviceConfig* pConfig = nullptr;
    CMidiDevice* pPlayAlongDevice = nullptr;
    int nPlayAlongChannel = 0;
    int nPlayAlongBank = 0;
    int nPlayAlongProgram = 0;
    BOOL bPlayAlongDrum = FALSE;
    // The take plays the song (the record command); its end ends the take.
    bool bWithPlayback = false;
};

CTunewrightView::CTunewrightView() {
    // The record command (the toolbar's button, Ctrl+Space on the bar) starts a take into
    // the focus staff, or the first staff, at the playing position, or ends the take.
    OnCommand(CMainToolBar::IDC_RECORD, [this] { ToggleRecordingTake(); });
    OnUpdateCommandUI(CMainToolBar::IDC_RECORD, [this](CCmdUI* ui) {
        ui->Enable(GetSong() != nullptr && GetPlaybackController() != nullptr &&
                   s_makeRecordInputWindow ? TRUE : FALSE);
        ui->SetCheck(IsRecording() ? 1 : 0);
    });
    // Notes from the MIDI input: step-time entry in the frame's second add mode, unless a
    // take records them or a staff setup dialog has the keys; then the other windows that
    // show notes.
    OnMessage(WM_MIDI_INPUT_NOTE, [this](WPARAM wParam, LPARAM lParam) {
        const DWORD dwMessage = static_cast<DWORD>(lParam);
        CMainFrame* pFrame = Frame();
        if (pFrame != nullptr && pFrame->IsAddMode2() && !IsRecording() &&
            !IsStaffSetupRunning() && IsMidiNoteMessage(dwMessage))
            OnStepTimeNote(dwMessage);
        GetMidiInListeners().DispatchMidiNote(this, 0, static_cast<DWORD_PTR>(wParam), dwMessage);
        return LRESULT(0);
    });
    // Notes the program sent: the other windows that show notes.
    OnMessage(WM_NOTE_INDICATOR, [this](WPARAM wParam, LPARAM lParam) {
        GetMidiInListeners().DispatchMidiNote(this, 1, static_cast<DWORD_PTR>(wParam),
                                              static_cast<DWORD>(lParam));
        return LRESULT(0);
    });
}

void CTunewrightView::ToggleRecordingTake() {
    if (IsRecording()) {
        StopRecordingTake();
        return;
    }
    if (GetSong() == nullptr)
        return;
    // Without a MIDI input nothing could arrive: the user is told, nothing starts.
    if (midiInGetNumDevs() == 0) {
        ShowRecordMessage(this, kNoMidiInputMessage);
        return;
    }
    StopPlayback(TRUE);
    StartRecording();
}

BOOL CTunewrightView::ChooseRecordStaves(std::vector<CTrack*>& staves) {
    staves.clear();
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pSong == nullptr || pArrangement == nullptr)
        return FALSE;
    CRangeSelection& region = GetRangeSelection();
    if (region.IsComplete()) {
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            CTrack* pTrack = p->GetTrack();
            if (pTrack != nullptr && !pTrack->IsConductor() && !p->IsHidden() &&
                region.IncludesTrack(pTrack))
                staves.push_back(pTrack);
        }
        if (AreRecordStaves(staves))
            return TRUE;
        staves.clear();
        ShowRecordMessage(this, kRecordStavesMessage);
        return FALSE;
    }
    // No region: the last staff, or a new staff after it when it has notes already.
    CStaffDescription* pLast = pArrangement->GetLastVisibleStaff();
    CTrack* pLastTrack = pLast != nullptr ? pLast->GetTrack() : nullptr;
    if (pLastTrack == nullptr || pLastTrack->IsConductor())
        return FALSE;
    CTrack* pTrack = pLastTrack;
    if (TrackHasNotes(pLastTrack)) {
        CUndoManager* pUndo = pSong->GetRecordingManager();
        pTrack = pSong->GetTrackList()->AddTrack(pUndo, true, nullptr, false);
        if (pTrack == nullptr)
            return FALSE;
        // The sound of the last staff on a channel of its own, unless it plays drums.
        pTrack->CopyPlaybackSettingsFrom(pUndo, pLastTrack, pLastTrack->GetChannel(0) != 9);
        pTrack->SetChannel(pUndo, 16);
        if (pLastTrack->GetMeasureCount() > 0)
            pTrack->GetMeasure(pLastTrack->GetMeasureCount() - 1, pUndo, true);
        pTrack->CopyKeySignaturesFrom(pUndo, pLastTrack);
        pSong->SyncStaffArrangements(pUndo);
        m_pAddedRecordTrack = pTrack;
        Relayout(-1, 0, TRUE);
    }
    region.SelectStaves(pTrack, pTrack);
    staves.push_back(pTrack);
    return TRUE;
}

BOOL CTunewrightView::StartRecording() {
    CSong* pSong = GetSong();
    if (pSong == nullptr || !m_pScore || IsRecording() || GetPlaybackController() == nullptr ||
        !s_makeRecordInputWindow)
        return FALSE;
    m_pScore->WaitForRepaginationPause();
    if (!BeginCommand("Recording", 0, TRUE))
        return FALSE;
    m_pAddedRecordTrack = nullptr;
    std::vector<CTrack*> staves;
    if (!ChooseRecordStaves(staves)) {
        RollBackRecording();
        return FALSE;
    }
    // Both hands on two melodic staves (or two drum kits); single-line drums by drum.
    const bool bDrums = staves.size() > 2 || (staves.size() == 2 && IsSingleLineDrum(staves[0]) &&
                                              IsSingleLineDrum(staves[1]));
    CTrack* pSecond = staves.size() == 2 && !bDrums ? staves[1] : nullptr;
    CRangeSelection& region = GetRangeSelection();
    const CLocation start =
        region.IsComplete() ? region.GetStart() : CLocation(GetPlaybackPosition().m_nMeasure);
    BOOL bMetronome = TRUE;
    if (CMainFrame* pFrame = Frame())
        bMetronome = pFrame->IsMetronomeAudibleFor(FALSE);
    m_bRecordCommandOpen = true;
    const BOOL bStarted = StartRecordingTake(staves[0], pSecond, start, bMetronome);
    m_bRecordCommandOpen = false;
    if (!bStarted) {
        RollBackRecording();
        return FALSE;
    }
    if (bDrums)
        m_pTake->drums = staves;
    if (CRecordPlayback* pController = GetPlaybackController())
        pController->BuildInputNoteMap(staves);
    StartRecordingPlayback();
    return TRUE;
}

BOOL CTunewrightView::StartRecordingPlayback() {
    CSong* pSong = GetSong();
    if (m_pTake == nullptr || pSong == nullptr)
        return FALSE;
    // The take plays from its start, after the count-in, with the recording's metronome.
    StartPlayback(pSong->GetConductor()->GetAbsoluteTicks(m_pTake->rangeStart), kPlaybackNoEnd,
                  TRUE, FALSE, nullptr, nullptr);
    CRecordPlayback* pController = GetPlaybackController();
    if (pController == nullptr || !pController->IsPlaying())
        return FALSE;
    m_pTake->bWithPlayback = true;
    return TRUE;
}

void CTunewrightView::EndRecordingOnStop() {
    CRecordPlayback* pController = GetPlaybackController();
    if (m_pTake != nullptr && m_pTake->bWithPlayback &&
        !(pController != nullptr && pController->IsPlaying()))
        StopRecordingTake();
}
CTunewrightView::~CTunewrightView() {
    // Without a frame's destruction before, the list of note windows still holds the view.
    LeaveNoteIndicators();
}

BOOL CTunewrightView::IsFreeTempoTake() const {
    return m_pTake != nullptr && m_pTake->bFreeTempo ? TRUE : FALSE;
}

CTrack* CTunewrightView::GetTakeTrack() const {
    return m_pTake != nullptr ? m_pTake->pScratchTrack : nullptr;
}

BOOL CTunewrightView::StartRecordingTake(CTrack* pFirst, CTrack* pSecond, const CLocation& start,
                                         BOOL bMetronome) {
    CSong* pSong = GetSong();
    CRecordPlayback* pController = GetPlaybackController();
    if (pSong == nullptr || !m_pScore || pFirst == nullptr || pController == nullptr ||
        IsRecording() || !s_makeRecordInputWindow)
        return FALSE;
    // The take's channel: the staff's own, or for the automatic channel the lowest that no
    // track of the staff's device uses.
    int nChannel = pFirst->GetChannel();
    if (nChannel < 0 || nChannel >= kNoChannel) {
        if (pSong->FindFreeChannel(nChannel, pFirst->GetDeviceName().c_str()) == 0) {
            ShowRecordMessage(this, kNoRecordChannelMessage);
            return FALSE;
        }
    }
    const bool bAutomaticChannel = nChannel != pFirst->GetChannel();
    m_pScore->WaitForRepaginationPause();
    auto pTake = std::make_unique<CRecordTake>();
    pTake->bKeepBranchState = pController->GetKeepBranchState();
    pController->SetKeepBranchState(true);
    // A take that does not start gives the state back.
    struct KeepBranchBack {
        CRecordPlayback* pController;
        bool bState;
        bool bArmed = true;
        ~KeepBranchBack() {
            if (bArmed)
                pController->SetKeepBranchState(bState);
        }
    } keepBranchBack{pController, pTake->bKeepBranchState};
    pTake->nChannel = nChannel;
    CConductor* pConductor = pSong->GetConductor();
    pTake->nMeasuresAtStart = pConductor->GetMeasureCount();
    // The toolbar shows the recording's metronome while the take runs.
    CMainFrame* pFrame = Frame();
    CMainToolBar* pBar = pFrame != nullptr && pFrame->GetToolBarMgr() != nullptr
                             ? &pFrame->GetToolBarMgr()->GetMainToolBar()
                             : nullptr;
    if (pBar != nullptr) {
        pTake->bPlaybackMetronome = pBar->GetMetronomeState();
        pBar->SetMetronomeState(bMetronome);
    }
    if (!m_bRecordCommandOpen && !BeginCommand("Recording", 0, TRUE))
        return FALSE;
    pTake->pFirst = pFirst;
    pTake->pSecond = pSecond != pFirst ? pSecond : nullptr;
    pTake->rangeStart = start;
    pConductor->GetEndLocation(pTake->rangeEnd);
    pTake->bSongWasEmpty = !SongHasNotes(pSong);
    pTake->bFreeTempo = pTake->bSongWasEmpty && !bMetronome;
    // The take is transcribed in the staff's key where it starts, or, into an empty song,
    // in the key its notes suggest.
    m_takeKey = KEYSIG(-1, 0);
    if (!pTake->bSongWasEmpty) {
        if (const CTrackMeasure* pMeasure = pFirst->GetMeasure(start.m_nMeasure, nullptr, false))
            m_takeKey = pMeasure->GetConcertKey();
        else
            m_takeKey = KEYSIG(0, ACC_NONE);
    }
    // The take's own song: the song's conductor and one track with the first staff's
    // playback settings and keys.
    pTake->pScratch = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 1, true);
    pTake->pScratch->EnableUndo(FALSE);
    pTake->pScratch->GetConductor()->CopyFrom(pConductor);
    pTake->pScratchTrack =
        pTake->pScratch->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pTake->pScratchTrack->CopyPlaybackSettingsFrom(nullptr, pFirst, bAutomaticChannel);
    // The staff's keys, unless the take makes its own measures (free tempo: the take's
    // transcription builds the conductor anew, and measures made now would outlive theirs).
    if (!pTake->bFreeTempo)
        pTake->pScratchTrack->CopyKeySignaturesFrom(nullptr, pFirst);
    // A free-tempo take gives the song its own meter and tempo: every measure is engraved
    // anew.
    if (pTake->bFreeTempo)
        pConductor->SetAllMeasuresNeedEngraving();
    Relayout(-1, 0, TRUE);
    m_pRecordWindow =
        s_makeRecordInputWindow(this, pTake->pScratchTrack, pFirst, pTake->bFreeTempo);
    if (!m_pRecordWindow) {
        if (!m_bRecordCommandOpen)
            m_pScore->CloseCommand(-1);
        return FALSE;
    }
    m_nEchoedNotes = 0;
    m_bRecordingMetronome = bMetronome;
    CTrack* pTake1 = pTake->pScratchTrack;
    m_pTake = std::move(pTake);
    if (pBar != nullptr)
        pBar->SetRecordState(TRUE);
    CMidiDeviceConfig* pConfig = pController->GetDeviceConfiguration();
    // The keyboard plays with the record staff's sound while the take runs.
    if (pConfig != nullptr && pFirst->ResolveDevice(pConfig, true) &&
        pFirst->GetDevice() != nullptr) {
        CRecordTake& take = *m_pTake;
        take.pConfig = pConfig;
        take.pPlayAlongDevice = pConfig->m_pEchoDevice;
        take.nPlayAlongChannel = pConfig->m_nEchoChannel;
        take.nPlayAlongBank = pConfig->m_nEchoBank;
        take.nPlayAlongProgram = pConfig->m_nEchoProgram;
        take.bPlayAlongDrum = pConfig->m_bEchoDrum;
        pConfig->SetPlayAlongSound(pFirst->GetDevice(), nChannel, pFirst->GetBank(),
                                   pFirst->GetProgram(), pFirst->IsDrum() ? TRUE : FALSE);
    }
    pController->PrepareRecording(pTake1, m_pRecordWindow->GetSafeHwnd(),
                                  m_pTake->pScratch->GetConductor(), pConfig, nChannel);
    keepBranchBack.bArmed = false;
    return TRUE;
}

void CTunewrightView::RollBackRecording() {
    // The command goes with a staff added for the take: the region lets go of it first.
    CRangeSelection& region = GetRangeSelection();
    if (m_pAddedRecordTrack != nullptr && (region.GetFirstTrack() == m_pAddedRecordTrack ||
                                           region.GetLastTrack() == m_pAddedRecordTrack))
        region.Clear();
    // The pages go before the rollback frees the staff they show; they are laid out anew.
    if (m_pAddedRecordTrack != nullptr)
        m_pScore->DeleteAllPages(TRUE);
    m_pAddedRecordTrack = nullptr;
    m_pScore->CloseCommand(-1);
    Relayout(-1, 0, TRUE);
}

void CTunewrightView::ExtendSongForRecording(int nTick) {
    CSong* pSong = GetSong();
    if (m_pTake == nullptr || pSong == nullptr || nTick < 0)
        return;
    CConductor* pConductor = pSong->GetConductor();
    CLocation location;
    pConductor->TicksToLocation(nTick, location);
    const int nCount = pConductor->GetMeasureCount();
    if (location.m_nMeasure < nCount)
        return;
    // The repagination worker of the last layout stops before the song changes.
    if (m_pScore)
        m_pScore->PauseRepagination();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    METER meter;
    METER grouping;
    pConductor->GetMeter(meter, nCount - 1);
    pConductor->GetBeamGrouping(grouping, nCount - 1);
    // The final barline moves to the end when the take stops: a barline made by an earlier
    // extension is still drawn on the score, and the take's transaction would free it.
    pConductor->AddMeasures(pUndo, meter, grouping, location.m_nMeasure + 8, false);
    pSong->SetViewRangeLastMeasure(pUndo, location.m_nMeasure + 7);
    if (m_pTake->bFollowSongEnd)
        pConductor->GetEndLocation(m_pTake->rangeEnd);
    Relayout(nCount > 0 ? nCount - 1 : 0, 0, TRUE);
    // A take that runs on past the page shows the page of its measure.
    CPage* pPage = GetCurrentPage();
    if (pPage != nullptr && pPage->GetLastMeasure() < location.m_nMeasure)
        GoToPageOfMeasure(location.m_nMeasure);
}

void CTunewrightView::ShowRecordedNote(int nTime) {
    if (m_pTake != nullptr && !m_pTake->bFreeTempo && GetCurrentPage() != nullptr)
        ExtendSongForRecording(nTime);
}

BOOL CTunewrightView::DrawRecordedNote(CDurevaDC* pDC, CEventNoteOn* pNote,
                                       const CLocation* pEnd) {
    CSong* pSong = GetSong();
    CPage* pPage = GetCurrentPage();
    CRecordPlayback* pController = GetPlaybackController();
    if (pDC == nullptr || pNote == nullptr || pSong == nullptr || pPage == nullptr ||
        pController == nullptr)
        return FALSE;
    CConductor* pConductor = pSong->GetConductor();
    // 1. From the note's start to the end given, its release, or a sixteenth on while held.
    const int nStartTick = pNote->GetTime();
    CLocation start;
    pConductor->TicksToLocation(nStartTick, start);
    CLocation end;
    if (pEnd != nullptr) {
        end = *pEnd;
    } else {
        const int nEndTick =
            pNote->GetNoteOff() != nullptr ? pNote->GetNoteOffTime() : nStartTick + 120;
        pConductor->TicksToLocation(nEndTick, end);
    }
    // 2. The staff of the note's owner in the system of the end.
    CSystem* pSystem = pPage->FindSystemForMeasure(end.m_nMeasure);
    CTrack* pOwner = pController->GetNoteOwner(pNote->GetPitch());
    CStaff* pStaff =
        pSystem != nullptr && pOwner != nullptr ? pSystem->FindStaffForTrack(pOwner) : nullptr;
    if (pStaff == nullptr || pStaff->GetMeasureCount() == 0)
        return FALSE;
    const int nFirst = pStaff->GetFirstMeasure(FALSE);
    const int nLast = pStaff->GetLastMeasure();
    // 3.
    if (start.m_nMeasure < nFirst && end.m_nMeasure > nLast)
        return FALSE;
    // 4. The left edge.
    CMeasure* pLeftMeasure = pStaff->GetMeasure(std::max(start.m_nMeasure, nFirst));
    if (pLeftMeasure == nullptr)
        return FALSE;
    const int nLeft = start.m_nMeasure < nFirst
                          ? pLeftMeasure->GetAbsolutePosition().x
                          : pLeftMeasure->GetXOfTime(
                                pDC, start.m_offset, pConductor->GetConductorMeasure(start.m_nMeasure));
    // 5. The height: the clef's top line less the pitch, an octave to the staff's height.
    const int nOffset = pOwner->IsDrum() && pOwner->GetStaffType() == 1
                            ? 0
                            : GetClefTopLinePitch(pLeftMeasure->GetClef()) - pNote->GetPitch();
    // 6. The right edge.
    int nRight = 0;
    if (end.m_nMeasure > nLast) {
        CMeasure* pLastMeasure = pStaff->GetMeasure(nLast);
        if (pLastMeasure == nullptr)
            return FALSE;
        nRight = pLastMeasure->GetAbsoluteRect(pDC).right + 320;
    } else {
        CMeasure* pEndMeasure = pStaff->GetMeasure(std::max(end.m_nMeasure, nFirst));
        if (pEndMeasure == nullptr)
            return FALSE;
        nRight = pEndMeasure->GetXOfTime(pDC, end.m_offset,
                                         pConductor->GetConductorMeasure(end.m_nMeasure));
        if (pEnd != nullptr)
            nRight -= pDC->UnscaleX(3);
    }
    // 7. A staff is four spaces of 64 high.
    constexpr int kStaffHeight = 4 * 64;
    const int nTop = pStaff->GetAbsolutePosition().y + kStaffHeight * nOffset / 12 - 32;
    // 8.
    CDC* pOut = pDC->GetDC();
    if (pOut == nullptr)
        return FALSE;
    const int nSaved = pOut->SaveDC();
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(255, 192, 192));
    pOut->SelectObject(&pen);
    pOut->SelectObject(&brush);
    pOut->Rectangle(nLeft, nTop, nRight, nTop + 32);
    pOut->RestoreDC(nSaved);
    return TRUE;
}

void CTunewrightView::DrawRecordedNotes(CDurevaDC* pDC) {
    CSong* pSong = GetSong();
    CPage* pPage = GetCurrentPage();
    CTrack* pTake = GetTakeTrack();
    if (pDC == nullptr || pSong == nullptr || pPage == nullptr || pTake == nullptr)
        return;
    const int nSavedMode = pDC->SetMode(4);
    // From the last event before the page's first measure (or the first event) to the end.
    const int nPageTick = pSong->GetConductor()->GetAbsoluteTicks(CLocation(pPage->GetFirstMeasure()));
    CEvent* pFrom = pTake->GetEventStream()->GetLast();
    while (pFrom != nullptr && pFrom->GetTime() >= nPageTick)
        pFrom = pFrom->GetPrev();
    if (pFrom == nullptr)
        pFrom = pTake->GetEventStream()->GetFirst();
    for (CEvent* p = pFrom; p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            DrawRecordedNote(pDC, static_cast<CEventNoteOn*>(p), nullptr);
    pDC->SetMode(nSavedMode);
}

BOOL CTunewrightView::SaveRecordingFile() {
    if (m_pTake == nullptr)
        return FALSE;
    std::string folder;
    if (m_pTake->bFreeTempo) {
        folder = QDir::tempPath().toStdString();
    } else {
        GetShellSettings().GetSongsFolder(folder);
    }
    if (folder.empty())
        folder = QDir::tempPath().toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    m_strRecordingFile = folder + "/recordng.mid";
    CSong* pScratch = m_pTake->pScratch.get();
    pScratch->SyncStaffArrangements(nullptr);
    // A free-tempo take keeps milliseconds: while the raw file is written the take's
    // conductor events are set aside for one tempo at which a tick lasts a millisecond
    // (480 ticks a quarter at 480000 microseconds a quarter), and given back after.
    struct CMillisecondTempo {
        CEventStream* pStream = nullptr;
        std::vector<CEvent*> setAside;
        CEvent* pTempo = nullptr;
        ~CMillisecondTempo() {
            if (pStream == nullptr)
                return;
            pStream->Remove(nullptr, pTempo);
            delete pTempo;
            for (CEvent* p : setAside)
                pStream->Insert(nullptr, p, true);
        }
    } milliseconds;
    if (m_pTake->bFreeTempo) {
        CEventStream* pStream = pScratch->GetConductor()->GetEventStream();
        while (CEvent* p = pStream->GetFirst()) {
            pStream->Remove(nullptr, p);
            milliseconds.setAside.push_back(p);
        }
        milliseconds.pTempo = new CEventTempo(nullptr, pStream, 0, 480000, false);
        milliseconds.pStream = pStream;
    }
    try {
        CFile file;
        if (!file.Open(m_strRecordingFile, CFile::modeCreate | CFile::modeWrite))
            return FALSE;
        CRecordPlayback* pController = GetPlaybackController();
        SaveMidiFile(pScratch->GetStaffArrangement(), pScratch, &file,
                     pController != nullptr ? pController->GetDeviceConfiguration() : nullptr,
                     nullptr);
        file.Close();
    } catch (...) {
        // The raw take is a convenience: a save that fails leaves the take as it is.
        return FALSE;
    }
    return TRUE;
}

int CTunewrightView::StopRecordingTake() {
    if (m_pTake == nullptr)
        return 0;
    CSong* pSong = GetSong();
    CMainFrame* pFrame = Frame();
    if (pFrame != nullptr && pFrame->GetToolBarMgr() != nullptr) {
        CMainToolBar& bar = pFrame->GetToolBarMgr()->GetMainToolBar();
        bar.SetRecordState(FALSE);
        bar.SetMetronomeState(m_pTake->bPlaybackMetronome);
    }
    // The input window empties the ring into the take's track and releases what is held.
    CQLView::StopRecording();
    if (CRecordPlayback* pController = GetPlaybackController()) {
        pController->ResetInputNoteMap();
        pController->SetKeepBranchState(m_pTake->bKeepBranchState);
    }
    RestorePlayAlongSound();
    std::unique_ptr<CRecordTake> pTake = std::move(m_pTake);
    m_pTake = std::move(pTake); // kept for the steps below, dropped at the end
    CRecordTake& take = *m_pTake;
    struct Drop {
        std::unique_ptr<CRecordTake>& p;
        ~Drop() { p.reset(); }
    } drop{m_pTake};
    if (pSong == nullptr || !m_pScore)
        return 0;
    m_pScore->PauseRepagination();
    SaveRecordingFile();
    if (!TrackHasNotes(take.pScratchTrack)) {
        // Nothing played: the command goes, with the measures the take added.
        RollBackRecording();
        return 0;
    }
    CUndoManager* pUndo = pSong->GetRecordingManager();
    ShowRecordStart();
    try {
        CTranscriptionOptions options;
        GetShellSettings().GetTranscriptionOptions(options);
        CSong* pScratch = take.pScratch.get();
        if (TranscribeSong(&options, NeverAbort, !take.bFreeTempo, take.bFreeTempo,
                           pScratch->GetTrackList(), m_takeKey.m_nAccidentals, m_takeKey.m_nKind,
                           true) == 0)
            ThrowNotationException();
        CTrack* pUpper = take.pScratchTrack;
        CTrack* pLower = nullptr;
        if (!take.drums.empty()) {
            // Each hit goes to the staff of its drum; the note map gave every key one, and
            // a hit of no staff's drum (none then) is left out rather than given a staff
            // of the take's own song.
            std::vector<CEvent*> strays;
            for (CEvent* p = pUpper->GetEventStream()->GetFirst(); p != nullptr;
                 p = p->GetNext()) {
                if (!p->IsNoteOn())
                    continue;
                const int nPitch = static_cast<CEventNoteOn*>(p)->GetPitch();
                if (std::none_of(take.drums.begin(), take.drums.end(), [nPitch](CTrack* t) {
                        return t->GetDisplayPitch() == nPitch;
                    }))
                    strays.push_back(p);
            }
            for (CEvent* p : strays)
                pUpper->GetEventStream()->Remove(nullptr, p);
            if (!strays.empty())
                pUpper->GetEventStream()->DeleteUnpairedNotes(nullptr);
            CRecordPlayback* pController = GetPlaybackController();
            if (!pUpper->SplitDrums(pUndo,
                                    pController != nullptr ? pController->GetDeviceConfiguration()
                                                           : nullptr,
                                    &options, nullptr, nullptr, &take.drums))
                ThrowNotationException();
            for (CTrack* t : take.drums)
                t->SetAllMeasuresNeedEngraving();
            pUpper = nullptr;
        } else if (take.pSecond != nullptr) {
            CTrack* pRight = nullptr;
            CTrack* pLeft = nullptr;
            SplitTrackIntoHands(take.pScratchTrack, nullptr, NeverAbort, &pRight, &pLeft);
            pUpper = pRight;
            pLower = pLeft;
        }
        if (pUpper == nullptr) {
            // The drums are in their staves already.
        } else if (take.bFreeTempo) {
            MergeFreeTempoTake(pUpper, pLower, options);
        } else {
            MergeRecording(pUpper, pLower);
        }
        // Measures the take added past its last note go again.
        CConductor* pConductor = pSong->GetConductor();
        int nLast = LastMeasureWithNotes(take.pFirst, pConductor);
        if (take.pSecond != nullptr)
            nLast = std::max(nLast, LastMeasureWithNotes(take.pSecond, pConductor));
        for (CTrack* t : take.drums)
            nLast = std::max(nLast, LastMeasureWithNotes(t, pConductor));
        const int nCount = pConductor->GetMeasureCount();
        if (nLast >= take.nMeasuresAtStart && nLast < nCount - 1)
            pConductor->DeleteMeasures(pUndo, nLast + 1, nCount - nLast - 1, true);
        if (pConductor->GetMeasureCount() != take.nMeasuresAtStart)
            pConductor->EnsureFinalBarline(pUndo, false, true);
        if (take.bFollowSongEnd)
            pConductor->GetEndLocation(take.rangeEnd);
    } catch (...) {
        RollBackRecording();
        ShowRecordingError(pFrame);
        return -1;
    }
    // The end of the command may still refuse the take (the engraving's checks): the song
    // is then as before, and the status bar says so.
    if (EndCommandAndReengrave(0, TRUE, TRUE) == 0) {
        ShowRecordingError(pFrame);
        Relayout(-1, 0, TRUE);
        return -1;
    }
    Relayout(-1, 0, TRUE);
    ShowRecordStart();
    return 1;
}

int CTunewrightView::GetTakeChannel() const {
    return m_pTake != nullptr ? m_pTake->nChannel : -1;
}

void CTunewrightView::RestorePlayAlongSound() {
    if (m_pTake == nullptr || m_pTake->pConfig == nullptr)
        return;
    CRecordTake& take = *m_pTake;
    CMidiDeviceConfig* pConfig = take.pConfig;
    take.pConfig = nullptr;
    if (take.pPlayAlongDevice != nullptr)
        pConfig->SetPlayAlongSound(take.pPlayAlongDevice, take.nPlayAlongChannel,
                                   take.nPlayAlongBank, take.nPlayAlongProgram,
                                   take.bPlayAlongDrum);
    else
        pConfig->ClearPlayAlongSound();
    // The program's own play-along sound goes to its device again.
    GetAppMidiDevices().ReapplyPlayAlongSound();
}

void CTunewrightView::ShowRecordStart() {
    CSong* pSong = GetSong();
    if (m_pTake == nullptr || pSong == nullptr)
        return;
    CConductor* pConductor = pSong->GetConductor();
    int nTick = pConductor->GetAbsoluteTicks(m_pTake->rangeStart);
    if (const CPickupBeatsOptions* pPickup = pSong->GetPickupBeatsOptions())
        nTick -= std::max(pPickup->GetPickupTicks(pConductor, m_pTake->rangeStart, false), 0);
    CLocation location;
    pConductor->TicksToLocation(std::max(nTick, 0), location);
    if (location.m_nMeasure < 0)
        location = CLocation(0);
    SetPlaybackPosition(location);
}

void CTunewrightView::RedrawSoundingRecordedNotes(const CLocation& position) {
    if (m_pTake == nullptr || GetCurrentPage() == nullptr)
        return;
    std::unique_ptr<CDurevaDC, void (*)(CDurevaDC*)> dc(CreateDurevaDC(), DeleteDurevaDC);
    if (dc && DrawSoundingRecordedNotes(dc.get(), position) > 0)
        update();
}

int CTunewrightView::DrawSoundingRecordedNotes(CDurevaDC* pDC, const CLocation& position) {
    CSong* pSong = GetSong();
    CPage* pPage = GetCurrentPage();
    CTrack* pTake = GetTakeTrack();
    if (pDC == nullptr || pSong == nullptr || pPage == nullptr || pTake == nullptr)
        return 0;
    // From the last event before the page's first measure (or the first event) on, as the
    // page's drawing walks the take; only the notes still held, each to the position.
    const int nPageTick =
        pSong->GetConductor()->GetAbsoluteTicks(CLocation(pPage->GetFirstMeasure()));
    const int nPositionTick = pSong->GetConductor()->GetAbsoluteTicks(position);
    CEvent* pFrom = pTake->GetEventStream()->GetLast();
    while (pFrom != nullptr && pFrom->GetTime() >= nPageTick)
        pFrom = pFrom->GetPrev();
    if (pFrom == nullptr)
        pFrom = pTake->GetEventStream()->GetFirst();
    const int nSavedMode = pDC->SetMode(4);
    int nDrawn = 0;
    for (CEvent* p = pFrom; p != nullptr && p->GetTime() <= nPositionTick; p = p->GetNext()) {
        if (!p->IsNoteOn())
            continue;
        auto* pNote = static_cast<CEventNoteOn*>(p);
        if (pNote->GetNoteOff() == nullptr && DrawRecordedNote(pDC, pNote, &position))
            ++nDrawn;
    }
    pDC->SetMode(nSavedMode);
    return nDrawn;
}

void CTunewrightView::MergeRecording(CTrack* pFirst, CTrack* pSecond) {
    CRecordTake& take = *m_pTake;
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CConductor* pConductor = pSong->GetConductor();
    CLocation copyEnd = take.rangeEnd;
    if (take.bFollowSongEnd) {
        for (CTrack* t : {pFirst, pSecond}) {
            if (t == nullptr)
                continue;
            CLocation end;
            pConductor->TicksToLocation(LastNoteEnd(t), end);
            if (end.m_nMeasure > copyEnd.m_nMeasure ||
                (end.m_nMeasure == copyEnd.m_nMeasure && end > copyEnd))
                copyEnd = end;
        }
        if (!copyEnd.m_offset.IsZero())
            copyEnd = CLocation(copyEnd.m_nMeasure + 1);
    }
    const CEditRangeOptions everything;
    if (pFirst != nullptr) {
        take.pFirst->CopyRangeFrom(pUndo, &everything, pFirst, true, false, true, -1,
                                   take.rangeStart, copyEnd, take.rangeStart, 0);
        take.pFirst->SetAllMeasuresNeedEngraving();
    }
    if (pSecond != nullptr && pSecond != pFirst && take.pSecond != nullptr) {
        take.pSecond->CopyRangeFrom(pUndo, &everything, pSecond, true, false, true, -1,
                                    take.rangeStart, copyEnd, take.rangeStart, 0);
        take.pSecond->SetAllMeasuresNeedEngraving();
    }
}

void CTunewrightView::MergeFreeTempoTake(CTrack* pFirst, CTrack* pSecond,
                                         CTranscriptionOptions& options) {
    // The take brings its measures, in the meters it was played in, and its tempo map: from
    // the measure where the take starts, the take's measures stand in for the song's (the
    // song is empty, so nothing is lost), the tempo events replace the song's over the take,
    // and the notes keep their ticks and are written again in the take's measures.
    CRecordTake& take = *m_pTake;
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CConductor* pConductor = pSong->GetConductor();
    const CConductor* pTakeConductor = take.pScratch->GetConductor();
    int nEnd = 0;
    for (CTrack* t : {pFirst, pSecond})
        if (t != nullptr)
            nEnd = std::max(nEnd, LastNoteEnd(t));
    // The take's measures up to the one where its last note ends.
    CLocation last;
    pTakeConductor->TicksToLocation(nEnd, last);
    const int nTakeMeasures =
        last.m_offset.IsZero() && last.m_nMeasure > 0 ? last.m_nMeasure : last.m_nMeasure + 1;
    const int nFirst = take.rangeStart.m_nMeasure;
    const int nOldCount = pConductor->GetMeasureCount();
    METER meter;
    METER grouping;
    for (int i = 0; i < nTakeMeasures;) {
        pTakeConductor->GetMeter(meter, i);
        pTakeConductor->GetBeamGrouping(grouping, i);
        int j = i + 1;
        for (METER next, nextGrouping; j < nTakeMeasures; ++j) {
            pTakeConductor->GetMeter(next, j);
            pTakeConductor->GetBeamGrouping(nextGrouping, j);
            if (next != meter || nextGrouping != grouping)
                break;
        }
        pConductor->InsertMeasures(pUndo, meter, grouping, nFirst + i, j - i, true, true,
                                   nullptr);
        i = j;
    }
    // The song's own measures go one at a time, from the last: a measure's barline, as it
    // goes, marks its neighbours for engraving, which must all still be there.
    for (int i = nFirst + nTakeMeasures + nOldCount - nFirst - 1; i >= nFirst + nTakeMeasures;
         --i)
        pConductor->DeleteMeasures(pUndo, i, 1, true);
    // The song keeps at least the measures it had, in the take's last meter.
    if (pConductor->GetMeasureCount() < take.nMeasuresAtStart)
        pConductor->AppendMeasures(pUndo, take.nMeasuresAtStart - pConductor->GetMeasureCount(),
                                   false, &meter, &grouping);
    const int nStart = pConductor->GetAbsoluteTicks(CLocation(nFirst));
    std::vector<std::pair<int, int>> tempi;
    for (CEvent* p = pTakeConductor->GetEventStream()->GetFirst(); p != nullptr;
         p = p->GetNext())
        if (p->IsTempo() && p->GetTime() <= nEnd)
            tempi.emplace_back(p->GetTime(), static_cast<CEventTempo*>(p)->GetMicroseconds());
    for (size_t i = 0; i < tempi.size(); ++i) {
        const int nTo = i + 1 < tempi.size() ? tempi[i + 1].first : nEnd;
        if (nTo > tempi[i].first)
            pConductor->SetTempoRange(pUndo, tempi[i].second, nStart + tempi[i].first,
                                      nStart + nTo, 0);
    }
    const CLocation end(nFirst + nTakeMeasures);
    const std::pair<CTrack*, CTrack*> pairs[] = {{pFirst, take.pFirst}, {pSecond, take.pSecond}};
    for (const auto& [pFrom, pTo] : pairs) {
        if (pFrom == nullptr || pTo == nullptr)
            continue;
        CEventMap map;
        pTo->GetEventStream()->CopyRange(pUndo, pFrom->GetEventStream(), false, 0, nEnd + 1,
                                         nStart, &map);
        pTo->GetMeasure(end.m_nMeasure, pUndo, true);
        pTo->SetAllMeasuresNeedEngraving();
        ReTranscribeRange(pTo, pUndo, &options, NeverAbort, CLocation(nFirst), end);
    }
}
