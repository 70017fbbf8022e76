/*
 * Connects the application object to the code that needs it. Two small adapters turn requests from
 * the documents and the idle steps into calls on the main frame and CQLApp, and both do without a
 * frame when there is none. InstallScoreDocuments sets up settings, messages and document
 * factories, and OpenAppMidiEngine brings up the MIDI system with its callbacks. Exceptions that
 * escape an event handler end in one recovery call here, which receives the shared set of live
 * drawing contexts.
 */
#include "app/shell/documents/AppDocuments.h"

#include "app/shell/documents/MidiDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/AppServices.h"
#include "app/shell/services/AppWindowServices.h"
#include "engine/midi/Midisys.h"
#include "engine/song/runtime/Engine.h"
#include "platform/ui/TextCompare.h"
#include "platform/ui/View.h"

#include <QEvent>

namespace {

// The main frame's status bar and page indicator.
class CFrameUserMessages : public CAppUserMessages {
public:
    explicit CFrameUserMessages(CQLApp& app) : m_app(app) {}
    void SetStatusText(const std::string& text) override {
        if (CCustomStatusBar* pBar = StatusBar()) {
            pBar->SetStatusText(text);
        }
    }
    void SetDefaultStatusText() override {
        if (CCustomStatusBar* pBar = StatusBar()) {
            pBar->ShowDefaultText();
        }
    }
    void ClearPageIndicator() override {
        if (CMainFrame* pFrame = m_app.GetMainFrame()) {
            pFrame->ClearPageIndicator();
        }
    }

private:
    // The bar is looked up on each call and not kept, so while there is no main frame the callers
    // get null and drop the text.
    CCustomStatusBar* StatusBar() const {
        CMainFrame* pFrame = m_app.GetMainFrame();
        return pFrame != nullptr ? pFrame->GetStatusBar() : nullptr;
    }
    CQLApp& m_app;
};

// The idle steps' view of the program.
class CAppIdleServices : public CIdleServices {
public:
    CAppIdleServices(CQLApp& app, BOOL (*frameworkIdle)(CQLApp&, LONG))
        : m_app(app), m_frameworkIdle(frameworkIdle) {}
    BOOL FrameworkIdle(LONG lCount) override { return m_frameworkIdle(m_app, lCount); }
    // Without a status bar the answer is false, the same as for a bar that shows some other text.
    bool StatusShowsReadyText() override {
        CCustomStatusBar* pBar = StatusBar();
        return pBar != nullptr && pBar->IsReadyText();
    }
    void SetStatusText(const std::string& text) override {
        if (CCustomStatusBar* pBar = StatusBar()) {
            pBar->SetStatusText(text);
        }
    }
    void UpdateMainFrame() override {
        // The cast gives null when the active score view is missing or is not a CScoreViewPages,
        // and SettleFirstPage is still called with that null.
        if (CMainFrame* pFrame = m_app.GetMainFrame()) {
            SettleFirstPage(dynamic_cast<CScoreViewPages*>(pFrame->GetActiveScoreView()),
                            IsPlaybackActive() != FALSE);
        }
    }
    int GetLowMemoryThreshold() override { return m_app.m_nLowMemoryPercentage; }
    BOOL RunQueuedAutoSave() override { return m_app.RunQueuedAutoSave(); }
    std::string GetDeviceConfigPath() override {
        std::string path;
        m_app.GetDeviceConfigFilePath(path, FALSE);
        return path;
    }

private:
    CCustomStatusBar* StatusBar() const {
        CMainFrame* pFrame = m_app.GetMainFrame();
        return pFrame != nullptr ? pFrame->GetStatusBar() : nullptr;
    }
    CQLApp& m_app;
    BOOL (*m_frameworkIdle)(CQLApp&, LONG);
};

} // namespace

BOOL CQLApp::OnIdle(LONG lCount) {
    // The call is qualified with CWinApp so that it skips virtual dispatch; a plain app.OnIdle(n)
    // would come back into this override and recurse without end. The adapter lives on the stack,
    // so nothing may keep a reference to it after RunIdleSteps returns.
    CAppIdleServices services(*this, [](CQLApp& app, LONG n) { return app.CWinApp::OnIdle(n); });
    return RunIdleSteps(lCount, services);
}

void CQLApp::ProcessWndProcException(std::exception_ptr e, QObject*, QEvent* pEvent) {
    // A paint, a timer or a posted message reports the internal failure; commands, mouse
    // and keys the command failure.
    const bool bEvent = pEvent != nullptr && (pEvent->type() == QEvent::Paint ||
                                              pEvent->type() == QEvent::Timer ||
                                              pEvent->type() >= QEvent::User);
    // A null event counts as a command. A key press gives WM_COMMAND, while a posted event of type
    // QEvent::User (1000) or above gives 0.
    const UINT nMessage = bEvent ? 0 : WM_COMMAND;
    CMainFrame* pFrame = GetMainFrame();
    // Null when there is no frame, no active document or one that is not a CQLDoc; the recovery
    // runs in that case too.
    auto* pDoc = pFrame != nullptr ? dynamic_cast<CQLDoc*>(pFrame->GetActiveDocument()) : nullptr;
    // Every entry point alike ends in the recovery: the drawing contexts are freed, the
    // open command is rolled back, the views show the song as it was and the user reads
    // the error. A failed paint too: a half-done command left open would fail every
    // repaint after it.
    RecoverFromEscapedException(e, nMessage, 0, GetLiveDrawingContexts(), nullptr, pDoc);
}

CLiveDrawingContexts& GetLiveDrawingContexts() {
    static CLiveDrawingContexts contexts;
    return contexts;
}

void InstallScoreDocuments(CQLApp& app) {
    SetShellSettings(&app);
    InstallAppWindowServices();
    // Built on the first call and kept until the program ends, holding that call's app by
    // reference, so app must live as long as messages are sent.
    static CFrameUserMessages messages(app);
    SetUserMessages(&messages);
    CDocumentClasses& classes = DocumentClasses();
    classes.makeScoreDocument = [] { return new CTunewrightDoc; };
    classes.makeMidiDocument = [] { return new CMidiDoc; };
}

void OpenAppMidiEngine(CQLApp& app) {
    SetShellSettings(&app);
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    // An existing MIDI system is reused, so one is created only when there is none yet.
    if (pSystem == nullptr) {
        pSystem = QV::CreateMidiSystem();
    }
    std::string configFile;
    app.GetDeviceConfigFilePath(configFile, TRUE);
    pSystem->CreateRecordPlayback(configFile, TRUE, AppTimerProc, AppSendProc, AppPostProc,
                                  AppMidiInProc);
    QV::SetAppServiceCallback(AppServiceProc);
    CPitchToCommandState& pitchCommand = GetPitchToCommand();
    pitchCommand.bEnabled = app.ReadSetting("Practice", "EnablePitchToCommand");
    // Only the low byte of the setting is kept: a stored 0x13C becomes 0x3C, pitch 60.
    pitchCommand.nTriggerPitch = app.ReadSetting("Practice", "PitchToCommandTriggerKey") & 0xFF;
    GetAppMidiDevices().ChooseStartupConfiguration();
}

CDocTemplate::Confidence CMidiFileDocTemplate::MatchDocType(const std::string& path,
                                                            CDocument*& rpDocMatch) {
    // Compares with the MIDI path because CMidiDoc::SetPathName gives the document a ".vqs" name:
    // with "/songs/Waltz.mid" open, the document is called "/songs/Waltz.vqs", yet a request for
    // "/songs/waltz.MID" is still found. Documents without a MIDI path are passed over, and when
    // none matches the base class decides.
    for (CDocument* pDoc : GetDocuments()) {
        auto* pMidiDoc = dynamic_cast<CMidiDoc*>(pDoc);
        if (pMidiDoc != nullptr && !pMidiDoc->GetMidiFilePath().empty() &&
            EqualsNoCaseAscii(pMidiDoc->GetMidiFilePath(), path)) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }
    return CMultiDocTemplate::MatchDocType(path, rpDocMatch);
}

CAppMidiDevices& GetAppMidiDevices() {
    static CAppMidiDevices devices;
    return devices;
}
