// Practice runs of the score view: starting one, each pass at its tempo, the pauses counted
// down by the practice timer, and the end that gives the toolbar its tempo back.
#include "app/view/ViewPractice.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace QV;

namespace {

constexpr UINT ID_START_PRACTICE = 35358;
constexpr const char* kTickPrefix = "~tick~";

CMainFrame* Frame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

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

int PracticePassTempo(int nRepeats, int nRemaining, int nStartTempo, int nEndTempo) {
    if (nRepeats == 1)
        return nStartTempo;
    if (nRepeats > 1)
        return nStartTempo + (nRepeats - nRemaining) * (nEndTempo - nStartTempo) / (nRepeats - 1);
    return 100;
}

int ParseLoopTick(const std::string& text) {
    if (text.rfind(kTickPrefix, 0) != 0)
        return -1;
    return std::atoi(text.c_str() + 6);
}

void CQLView::InitPracticeCommands() {
    OnCommand(ID_START_PRACTICE, [this] { StartPractice(); });
    OnUpdateCommandUI(ID_START_PRACTICE,
                      [](CCmdUI* pCmdUI) { pCmdUI->Enable(IsSongPlaying() ? FALSE : TRUE); });
}

int CQLView::ResolveLoopTick(const std::string& text, BOOL bEnd) const {
    const int nTick = ParseLoopTick(text);
    if (nTick >= 0)
        return nTick;
    // A rehearsal mark's text: the score has no mark of that text here, so a start is the
    // song's start and an end the score's display end.
    CSong* pSong = GetSong();
    if (!bEnd || pSong == nullptr || !m_pScore)
        return 0;
    return pSong->GetConductor()->GetAbsoluteTicks(m_pScore->GetEndLocation());
}

void CQLView::ShowLoopStartPage() {
    CSong* pSong = GetSong();
    if (pSong == nullptr || !m_pScore || ParseLoopTick(m_practice.loopStart) < 0)
        return;
    CLocation location;
    pSong->GetConductor()->TicksToLocation(ResolveLoopTick(m_practice.loopStart, FALSE), location);
    if (CPage* pPage = m_pScore->FindPageForMeasure(location.m_nMeasure))
        GoToPage(pPage->GetIndex(), TRUE, FALSE);
}

void CQLView::StartPractice() {
    if (IsSongPlaying() || GetSong() == nullptr)
        return;
    CMainToolBar* pBar = ToolBar();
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
        m_practice.nCountDown = m_practice.nInitialPause - 1;
        SetTimer(kPracticeTimer, 1000);
    } else {
        PlayPracticeLoop();
    }
}

void CQLView::PlayPracticeLoop() {
    m_practice.nPassTempo = PracticePassTempo(m_practice.nRepeats, m_practice.nRemaining,
                                              m_practice.nStartTempo, m_practice.nEndTempo);
    if (CMainToolBar* pBar = ToolBar())
        pBar->SetTempoPercent(m_practice.nPassTempo);
    if (m_practice.nRemaining > 0)
        --m_practice.nRemaining;
    m_practice.nPassStartTick = ResolveLoopTick(m_practice.loopStart, FALSE);
    m_practice.nPassEndTick = ResolveLoopTick(m_practice.loopEnd, TRUE);
    StartPlayback(m_practice.nPassStartTick, m_practice.nPassEndTick, TRUE, FALSE, nullptr,
                  nullptr);
    // What the end of playback reads: passes still to come.
    m_nPracticeLoopsRemaining = m_practice.nRemaining;
}

BOOL CQLView::StopPractice() {
    const bool bWasRunning = m_practice.bRunning;
    m_practice.bRunning = false;
    KillTimer(kPracticeTimer);
    m_practice.nCountDown = 0;
    m_practice.nRemaining = 0;
    m_nPracticeLoopsRemaining = 0;
    if (bWasRunning) {
        if (IsSongPlaying())
            StopPlayback(TRUE);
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
    if (m_practice.nCountDown > 0) {
        --m_practice.nCountDown;
        return;
    }
    KillTimer(kPracticeTimer);
    PlayPracticeLoop();
}

BOOL CQLView::OnPracticePassEnded() {
    if (!m_practice.bRunning)
        return FALSE;
    // A stop of the user's (which clears the passes to come) ends the run too.
    if (m_practice.nRemaining <= 0 || m_nPracticeLoopsRemaining <= 0) {
        StopPractice();
        return FALSE;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Remaining practice loops: %i", m_practice.nRemaining);
    Status(text);
    if (m_practice.nPauseBetweenLoops > 0) {
        m_practice.nCountDown = m_practice.nPauseBetweenLoops - 1;
        SetTimer(kPracticeTimer, 1000);
    } else {
        PlayPracticeLoop();
    }
    return TRUE;
}
