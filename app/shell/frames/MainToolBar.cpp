#include "app/shell/frames/MainToolBar.h"

#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainFrm.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "platform/ui/View.h"

#include <algorithm>

void CMainToolBar::StepTempoPercent(int nStep) {
    switch (nStep) {
    case kStepUp:
        SetTempoPercent(m_nTempoPercent + 1);
        break;
    case kStepDown:
        SetTempoPercent(m_nTempoPercent - 1);
        break;
    case kStepReset:
        SetTempoPercent(100);
        break;
    default:
        break;
    }
}

void CMainToolBar::SetTempoPercent(int nPercent) {
    m_nTempoPercent = std::clamp(nPercent, kMinTempoPercent, kMaxTempoPercent);
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CRecordPlayback* pController = pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
    if (pController != nullptr && pController->IsPlaying())
        pController->SetTempoScale(100.0 / m_nTempoPercent);
}

void CMainToolBar::StepVolume(int nStep) {
    switch (nStep) {
    case kStepUp:
        m_nVolume = std::min(m_nVolume + 2, 100);
        break;
    case kStepDown:
        m_nVolume = std::max(m_nVolume - 2, 0);
        break;
    case kStepReset:
        m_nVolume = kDefaultVolume;
        break;
    default:
        return;
    }
    m_nSliderPos = std::clamp(m_nVolume, kMinSliderPos, kMaxSliderPos);
    CView* pView = m_pFrame != nullptr ? m_pFrame->GetActiveScoreView() : nullptr;
    if (auto* pPages = dynamic_cast<CScoreViewPages*>(pView))
        pPages->SetPlaybackVolume(m_nVolume);
}
