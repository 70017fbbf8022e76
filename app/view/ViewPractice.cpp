// Practice runs of the score view: starting one, each pass at its tempo, the pauses counted
// down by the practice timer, and the end that gives the toolbar its tempo back.
#include "app/view/ViewPractice.h"

#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/QLView.h"
#include "engine/midi/config/Device.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace QV;

namespace {

// Keeps a run's whole state in m_practice and steps it from pass to pass. StartPractice saves the
// toolbar's tempo and either arms the one-second timer or goes straight to PlayPracticeLoop, which
// sets the pass's tempo, resolves both loop ends to ticks and starts playback. The end of a pass
// comes back through OnPracticePassEnded, which waits on the timer again, plays the next pass or
// calls StopPractice. Loop ends stay as text, either a tick behind this prefix or a rehearsal
// mark's text, and ParseLoopTick tells the two apart.
constexpr const char* kTickPrefix = "~tick~";

CMainFrame* Frame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

// Null while there is no main frame or no toolbar manager, so callers test the result. A run can
// then still play, with 100 standing in for the saved tempo.
CMainToolBar* ToolBar() {
    CMainFrame* pFrame = Frame();
    return pFrame != nullptr && pFrame->GetToolBarMgr() != nullptr
               ? &pFrame->GetToolBarMgr()->GetMainToolBar()
               : nullptr;
}

void Status(const std::string& text) {
    CMainFrame* pFrame = Frame();
    if (pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->SetStatusText(text);
}

} // namespace

// nRemaining still counts the pass about to start, so the first pass has nRemaining equal to
// nRepeats and gets exactly the start tempo, and the last has 1 and gets exactly the end tempo.
// With 4 repeats from 60 to 100 the passes run at 60, 73, 86 and 100.
int PracticePassTempo(int nRepeats, int nRemaining, int nStartTempo, int nEndTempo) {
    if (nRepeats == 1)
        return nStartTempo;
    // Multiplying before dividing keeps the steps from being lost to integer division: 1 * 40 / 3
    // gives 13, where 1 * (40 / 3) over three steps would fall short of the end tempo.
    if (nRepeats > 1)
        return nStartTempo + (nRepeats - nRemaining) * (nEndTempo - nStartTempo) / (nRepeats - 1);
    return 100;
}

int ParseLoopTick(const std::string& text) {
    // Searching backwards from position 0 can match only at the very start, so a mark whose text
    // merely contains the prefix still counts as a mark.
    if (text.rfind(kTickPrefix, 0) != 0)
        return -1;
    // The 6 is the length of kTickPrefix and must change with it. "~tick~1920" gives 1920, and a
    // prefix with no digits after it gives 0.
    return std::atoi(text.c_str() + 6);
}

std::function<BOOL(CQLView*, CPracticeState&, BOOL*)> CQLView::s_practiceSetup;

// The setup hook edits m_practice in place and returns FALSE when there is nothing to take over.
// It asks for a run through bBegin, which is acted on only after the score has been invalidated.
void CQLView::OnPracticeSetup() {
    if (IsSongPlaying() || !s_practiceSetup)
        return;
    BOOL bBegin = FALSE;
    if (!s_practiceSetup(this, m_practice, &bBegin))
        return;
    // The bounding rehearsal marks show marked.
    InvalidateScore(TRUE);
    // Playback is tested again because the hook ran in between and may have let it start.
    if (bBegin && !IsSongPlaying())
        StartPractice();
}

std::function<BOOL(CQLView*, int&)> CQLView::s_pageTurnSetup;

void CQLView::OnPageTurnSetup() {
    CSong* pSong = GetSong();
    if (IsSongPlaying() || !s_pageTurnSetup || pSong == nullptr)
        return;
    const int nBefore = pSong->GetPageTurnAnticipation();
    // The hook works on a copy, so a refused or unchanged value leaves the song alone and opens no
    // command.
    int nTicks = nBefore;
    if (!s_pageTurnSetup(this, nTicks) || nTicks == nBefore)
        return;
    if (!BeginCommand("Page Turn Anticipation", 0, FALSE, TRUE))
        return;
    // The change goes through the recording manager between BeginCommand and
    // EndCommandAndReengrave, so it belongs to that one command.
    pSong->SetPageTurnAnticipation(pSong->GetRecordingManager(), nTicks);
    EndCommandAndReengrave(-1, TRUE, FALSE);
}

void CQLView::InitPracticeCommands() {
    OnCommand(ID_ANTICIPATE_PAGE_TURNS, [this] { OnPageTurnSetup(); });
    OnUpdateCommandUI(ID_ANTICIPATE_PAGE_TURNS, [](CCmdUI* pCmdUI) {
        // The hook is tested along with playback, so the command stays disabled until one is
        // installed.
        pCmdUI->Enable(!IsSongPlaying() && s_pageTurnSetup ? TRUE : FALSE);
    });
    OnCommand(ID_PRACTICE_SETUP, [this] { OnPracticeSetup(); });
    OnUpdateCommandUI(ID_PRACTICE_SETUP, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && s_practiceSetup ? TRUE : FALSE);
    });
    OnCommand(ID_PRACTICE_START, [this] { StartPractice(); });
    OnCommand(ID_LOOP_AT_PREVIOUS_MARK, [this] { SetPracticeLoopAtRehearsalMark(FALSE); });
    OnCommand(ID_LOOP_AT_NEXT_MARK, [this] { SetPracticeLoopAtRehearsalMark(TRUE); });
    for (UINT nID : {ID_PRACTICE_START, ID_LOOP_AT_PREVIOUS_MARK, ID_LOOP_AT_NEXT_MARK})
        OnUpdateCommandUI(nID,
                          [](CCmdUI* pCmdUI) { pCmdUI->Enable(IsSongPlaying() ? FALSE : TRUE); });
}

// Tick text is answered before the song or score is looked at. Mark text needs both, and gives 0
// for either end when one is missing.
int CQLView::ResolveLoopTick(const std::string& text, BOOL bEnd) const {
    const int nTick = ParseLoopTick(text);
    if (nTick >= 0)
        return nTick;
    CSong* pSong = GetSong();
    if (pSong == nullptr || !m_pScore)
        return 0;
    // A rehearsal mark's text: the first mark of the score with that text; without one a
    // start is the song's start and an end the score's display end.
    if (CRehearsalMark* pMark = CRehearsalMark::FindByText(m_pScore.get(), text))
        return pSong->GetConductor()->GetAbsoluteTicks(pMark->GetLocation());
    if (!bEnd)
        return 0;
    return pSong->GetConductor()->GetAbsoluteTicks(m_pScore->GetEndLocation());
}

// Moves the loop to the stretch between two neighbouring marks, measured from the current start.
// With marks A, B and C at ticks 0, 1920 and 3840 and the start at B, next gives C to the end of
// the layout and previous gives A to B.
void CQLView::SetPracticeLoopAtRehearsalMark(BOOL bNext) {
    CSong* pSong = GetSong();
    if (pSong == nullptr || !m_pScore || IsSongPlaying())
        return;
    CConductor* pConductor = pSong->GetConductor();
    int nStart = ParseLoopTick(m_practice.loopStart);
    if (nStart < 0) {
        CRehearsalMark* pMark = CRehearsalMark::FindByText(m_pScore.get(), m_practice.loopStart);
        // A start whose mark is no longer found becomes -1, before every tick, so next picks the
        // first mark and previous the stretch leading up to it.
        nStart = pMark != nullptr ? pConductor->GetAbsoluteTicks(pMark->GetLocation()) : -1;
    }
    std::vector<CRehearsalMark*> marks;
    CRehearsalMark::ListAll(m_pScore.get(), marks);
    auto tickOf = [pConductor](CRehearsalMark* p) {
        return pConductor->GetAbsoluteTicks(p->GetLocation());
    };
    CRehearsalMark* pFrom = nullptr;
    CRehearsalMark* pTo = nullptr;
    for (size_t i = 0; i < marks.size(); ++i) {
        const int nTick = tickOf(marks[i]);
        // Next needs a strictly later mark, or it would stay on the current one. Previous accepts
        // a mark at the start itself, because that mark becomes the new end. Stopping at the first
        // match relies on the marks being listed in song order.
        if (bNext ? nTick > nStart : nTick >= nStart) {
            if (bNext) {
                pFrom = marks[i];
                pTo = i + 1 < marks.size() ? marks[i + 1] : nullptr;
            } else {
                pTo = marks[i];
                pFrom = i > 0 ? marks[i - 1] : nullptr;
            }
            break;
        }
    }
    // The start lies after every mark, so previous takes the stretch from the last mark to the
    // end.
    if (!bNext && pTo == nullptr && !marks.empty())
        pFrom = marks.back();
    char text[48];
    if (pFrom != nullptr) {
        m_practice.loopStart = pFrom->GetTextPointer();
    } else {
        // With no mark to begin from, the loop starts at the first measure of the score, written
        // in the form ParseLoopTick reads.
        std::snprintf(text, sizeof text, "~tick~%li",
                      static_cast<long>(pConductor->GetAbsoluteTicks(
                          CLocation(m_pScore->GetFirstMeasure(), 0))));
        m_practice.loopStart = text;
    }
    if (pTo != nullptr) {
        m_practice.loopEnd = pTo->GetTextPointer();
    } else {
        // The start of the measure after the last one laid out is used, so that the last measure
        // is played in full.
        std::snprintf(text, sizeof text, "~tick~%li",
                      static_cast<long>(pConductor->GetAbsoluteTicks(
                          CLocation(m_pScore->GetLastLaidOutMeasure() + 1, 0))));
        m_practice.loopEnd = text;
    }
    ShowLoopStartPage();
}

void CQLView::ShowLoopStartPage() {
    CSong* pSong = GetSong();
    if (pSong == nullptr || !m_pScore || ParseLoopTick(m_practice.loopStart) < 0)
        return;
    CLocation location;
    // The start is turned from ticks into a measure to find its page; when no page holds that
    // measure, the view stays where it is.
    pSong->GetConductor()->TicksToLocation(ResolveLoopTick(m_practice.loopStart, FALSE), location);
    if (CPage* pPage = m_pScore->FindPageForMeasure(location.m_nMeasure))
        GoToPage(pPage->GetIndex(), TRUE, FALSE);
}

void CQLView::StartPractice() {
    if (IsSongPlaying() || GetSong() == nullptr)
        return;
    CMainToolBar* pBar = ToolBar();
    // Read before PlayPracticeLoop overwrites the toolbar's tempo, since StopPractice puts this
    // value back.
    m_practice.nSavedTempo = pBar != nullptr ? pBar->GetTempoPercent(TRUE) : 100;
    ShowLoopStartPage();
    m_practice.bRunning = true;
    if (m_practice.nRepeats > 1) {
        char text[64];
        std::snprintf(text, sizeof text, "Remaining practice loops: %i", m_practice.nRepeats);
        Status(text);
    }
    m_practice.nRemaining = m_practice.nRepeats;
    if (m_practice.nInitialPause > 0) {
        // One less than the pause, because the first timer tick comes only after a full second. A
        // pause of 3 shows 2, then 1, and plays on the third tick.
        m_practice.nCountDown = m_practice.nInitialPause - 1;
        SetTimer(kPracticeTimer, 1000);
    } else {
        PlayPracticeLoop();
    }
}

void CQLView::PlayPracticeLoop() {
    // The tempo must be worked out before nRemaining is lowered below, or each pass would get the
    // tempo of the one after it.
    m_practice.nPassTempo = PracticePassTempo(m_practice.nRepeats, m_practice.nRemaining,
                                              m_practice.nStartTempo, m_practice.nEndTempo);
    if (CMainToolBar* pBar = ToolBar())
        pBar->SetTempoPercent(m_practice.nPassTempo);
    if (m_practice.nRemaining > 0)
        --m_practice.nRemaining;
    // Both ends are resolved anew for each pass, so a loop bounded by marks follows them if they
    // have moved since the last one.
    m_practice.nPassStartTick = ResolveLoopTick(m_practice.loopStart, FALSE);
    m_practice.nPassEndTick = ResolveLoopTick(m_practice.loopEnd, TRUE);
    StartPlayback(m_practice.nPassStartTick, m_practice.nPassEndTick, TRUE, FALSE, nullptr,
                  nullptr);
    // What the end of playback reads: passes still to come.
    m_nPracticeLoopsRemaining = m_practice.nRemaining;
}

BOOL CQLView::StopPractice() {
    const bool bWasRunning = m_practice.bRunning;
    // Cleared before playback is stopped, so that an end of pass reported by that stop finds no
    // run and starts no further pass.
    m_practice.bRunning = false;
    KillTimer(kPracticeTimer);
    m_practice.nCountDown = 0;
    m_practice.nRemaining = 0;
    m_nPracticeLoopsRemaining = 0;
    if (bWasRunning) {
        if (IsSongPlaying())
            StopPlayback(TRUE);
        // Only a run that was under way restores the tempo; otherwise nSavedTempo would be left
        // from an earlier run and overwrite the user's setting.
        if (CMainToolBar* pBar = ToolBar())
            pBar->SetTempoPercent(m_practice.nSavedTempo);
    }
    return bWasRunning ? TRUE : FALSE;
}

void CQLView::OnPracticeTimer() {
    if (!m_practice.bRunning) {
        KillTimer(kPracticeTimer);
        return;
    }
    char text[96];
    // The count is used up and the pause is over. The timer is stopped first so it does not tick
    // during the pass, and the text is written before PlayPracticeLoop takes this pass off
    // nRemaining.
    if (m_practice.nCountDown < 1) {
        KillTimer(kPracticeTimer);
        std::snprintf(text, sizeof text, "Remaining practice loops: %i", m_practice.nRemaining);
        Status(text);
        PlayPracticeLoop();
        return;
    }
    // Each second of the pause counts down in the status bar.
    std::snprintf(text, sizeof text, "Remaining practice loops: %i  COUNT DOWN: %i",
                  m_practice.nRemaining, m_practice.nCountDown);
    Status(text);
    --m_practice.nCountDown;
}

// Returns TRUE while the run goes on, whether the next pass has started or is waiting out its
// pause, and FALSE when no run is active or this was the last pass.
BOOL CQLView::OnPracticePassEnded() {
    if (!m_practice.bRunning)
        return FALSE;
    // A stop of the user's (which clears the passes to come) ends the run too.
    if (m_practice.nRemaining <= 0 || m_nPracticeLoopsRemaining <= 0) {
        StopPractice();
        return FALSE;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Remaining practice loops: %i", m_practice.nRemaining);
    if (m_practice.nPauseBetweenLoops > 0) {
        m_practice.nCountDown = m_practice.nPauseBetweenLoops - 1;
        // The full pause is shown at once and the timer carries on from one less, so a pause of 3
        // reads 3, 2, 1. A pause of one second shows no count.
        if (m_practice.nCountDown > 0) {
            const std::size_t nUsed = std::strlen(text);
            std::snprintf(text + nUsed, sizeof text - nUsed, "  COUNT DOWN: %i",
                          m_practice.nPauseBetweenLoops);
        }
        Status(text);
        SetTimer(kPracticeTimer, 1000);
    } else {
        Status(text);
        PlayPracticeLoop();
    }
    return TRUE;
}

// Returns FALSE without touching the devices unless the play-along staff has a track other than
// the conductor's and that track resolves to a device in the current configuration. ResolveDevice
// has to come before GetDevice is read.
BOOL CQLView::ApplyPlayAlongSound() {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    const CStaffDescription* pStaff =
        pArrangement != nullptr ? pArrangement->GetPlayAlongStaff() : nullptr;
    CTrack* pTrack = pStaff != nullptr ? pStaff->GetTrack() : nullptr;
    CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    if (pTrack == nullptr || pTrack->IsConductor() || pConfig == nullptr ||
        !pTrack->ResolveDevice(pConfig, false) || pTrack->GetDevice() == nullptr)
        return FALSE;
    CMidiDevice* pDevice = pTrack->GetDevice();
    return GetAppMidiDevices().SetPlayAlongSound(pDevice, pDevice->FindBank(pTrack->GetBank()),
                                                 pTrack->GetChannel(), pTrack->GetProgram(),
                                                 pTrack->IsDrum() ? TRUE : FALSE, FALSE);
}

// Answers the score's questions while it works on the notation: pAnswer carries the value, and the
// return tells whether there is one to use.
BOOL CQLView::ScoreCallback(void* pView, const CNotation* pObject, int nRequest, int* pAnswer) {
    const auto* pThis = static_cast<const CQLView*>(pView);
    if (pThis == nullptr || pAnswer == nullptr)
        return FALSE;
    if (nRequest == 0) {
        // The marks that bound the practice loop are drawn marked.
        const auto* pMark = dynamic_cast<const CRehearsalMark*>(pObject);
        const char* pszText = pMark != nullptr ? pMark->GetTextPointer() : nullptr;
        if (pszText == nullptr || *pszText == '\0')
            return FALSE;
        // The start is tested first, so a mark that bounds both ends of the loop is answered as 1,
        // not 2.
        if (pThis->m_practice.loopStart == pszText) {
            *pAnswer = 1;
            return TRUE;
        }
        if (pThis->m_practice.loopEnd == pszText) {
            *pAnswer = 2;
            return TRUE;
        }
        return FALSE;
    }
    CMainFrame* pFrame = Frame();
    if (pFrame == nullptr)
        return FALSE;
    switch (nRequest) {
    case 1:
        *pAnswer = pFrame->IsAddMode() ? 1 : 0;
        return TRUE;
    case 2:
        *pAnswer = pFrame->IsSelectMode() ? 1 : 0;
        return TRUE;
    // Unlike requests 1 and 2, this one returns FALSE when the setting is off, although the answer
    // has been filled in with 0.
    case 3:
        *pAnswer = pFrame->GetShowKaraokeLineBreaks() ? 1 : 0;
        return *pAnswer != 0 ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
