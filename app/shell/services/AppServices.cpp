/*
 * Runs the program's idle work and supports it with a memory check, a low-memory warning and a
 * list of owned drawing contexts. RunIdleSteps drives the sequence and reaches the rest of the
 * program only through CIdleServices and the MIDI system. An early TRUE from the framework or the
 * playback timer ends the call, so later steps wait for another idle call.
 */
#include "app/shell/services/AppServices.h"

#include "app/shell/documents/SongViewSource.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// ---- live drawing contexts

CLiveDrawingContexts::~CLiveDrawingContexts() {
    DeleteAll();
}

void CLiveDrawingContexts::Add(QV::CDurevaDC* pDC) {
    m_contexts.push_back(pDC);
}

void CLiveDrawingContexts::Delete(QV::CDurevaDC* pDC) {
    if (pDC == nullptr) {
        return;
    }
    Forget(pDC);
    delete pDC;
}

void CLiveDrawingContexts::Forget(QV::CDurevaDC* pDC) {
    m_contexts.erase(std::remove(m_contexts.begin(), m_contexts.end(), pDC), m_contexts.end());
}

// The list is emptied before any destructor runs, so one that called back into Forget would not
// disturb the loop. Add accepts duplicates, so sorting and removing equal pointers keeps a context
// from being deleted twice.
void CLiveDrawingContexts::DeleteAll() {
    std::vector<QV::CDurevaDC*> contexts;
    contexts.swap(m_contexts);
    std::sort(contexts.begin(), contexts.end());
    contexts.erase(std::unique(contexts.begin(), contexts.end()), contexts.end());
    for (QV::CDurevaDC* p : contexts) {
        delete p;
    }
}

// ---- memory

int ReadMemoryLoadPercent() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    long long total = -1;
    long long available = -1;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long long value = 0;
        fields >> name >> value;
        if (name == "MemTotal:") {
            total = value;
        } else if (name == "MemAvailable:") {
            available = value;
        }
    }
    // Covers an unreadable file, a missing field and a zero total, which would otherwise be a
    // divisor.
    if (total <= 0 || available < 0) {
        return -1;
    }
    // Multiplies before dividing to keep the fraction: total 8000000 with 2000000 available gives
    // 75.
    return static_cast<int>((total - available) * 100 / total);
}

std::string LowMemoryWarning(int nLoadPercent, int nThresholdPercent, bool bStatusShowsReady) {
    // The load must exceed the threshold: with 95, a load of 95 is silent and 96 reports 4%
    // remaining. An unknown load of -1 never warns.
    if (!bStatusShowsReady || nLoadPercent < 0 || nLoadPercent <= nThresholdPercent) {
        return std::string();
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "Remaining memory low (%i%%). Use 'Clear Undo History' command in Edit menu to "
                  "free memory.",
                  100 - nLoadPercent);
    return text;
}

// ---- idle

CIdleServices::~CIdleServices() = default;

// The base versions do nothing or return neutral values, so a derived class overrides only what it
// supports. The empty path, for example, turns off saving of the device configuration.
BOOL CIdleServices::FrameworkIdle(LONG) {
    return FALSE;
}

void CIdleServices::UpdateMainFrame() {}

bool CIdleServices::StatusShowsReadyText() {
    return false;
}

void CIdleServices::SetStatusText(const std::string&) {}

BOOL CIdleServices::RunQueuedAutoSave() {
    return FALSE;
}

int CIdleServices::GetLowMemoryThreshold() {
    return 95;
}

int CIdleServices::GetMemoryLoadPercent() {
    return ReadMemoryLoadPercent();
}

std::string CIdleServices::GetDeviceConfigPath() {
    return std::string();
}

// A current page of 0 or more means there is nothing to settle. Playback holds back only the
// re-engraving, not the wait.
void SettleFirstPage(CScoreViewPages* pView, bool bPlaying) {
    if (pView == nullptr) {
        return;
    }
    int nCurrent = -1;
    int nCount = -1;
    pView->GetPageStatus(nCurrent, nCount);
    if (nCurrent >= 0) {
        return;
    }
    QV::CScore* pScore = pView->GetScore();
    if (pScore != nullptr && !pScore->IsRepaginating()) {
        pScore->WaitForRepaginationPause();
    } else if (!bPlaying) {
        pView->ReengraveAll();
    }
}

BOOL RunIdleSteps(LONG lCount, CIdleServices& services) {
    if (services.FrameworkIdle(lCount)) {
        return TRUE;
    }
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CMidiDeviceConfigManager* pManager =
        pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
    if (pManager != nullptr && pManager->m_bModified && !pManager->m_bSuspended) {
        const std::string path = services.GetDeviceConfigPath();
        if (!path.empty()) {
            pManager->SaveToFile(path);
        }
    }
    services.UpdateMainFrame();
    QV::CRecordPlayback* pController = pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
    if (pController != nullptr && pController->IsPlaying()) {
        // A nonzero result asks for another idle call at once and skips the auto-save; otherwise
        // the auto-save still gets its turn during playback. The memory check runs only when
        // nothing is playing.
        if (pController->StartTimer()) {
            return TRUE;
        }
    } else {
        const std::string warning =
            LowMemoryWarning(services.GetMemoryLoadPercent(), services.GetLowMemoryThreshold(),
                             services.StatusShowsReadyText());
        if (!warning.empty()) {
            services.SetStatusText(warning);
        }
    }
    return services.RunQueuedAutoSave();
}
