#include "app/shell/program/QLApp.h"

#include "app/shell/autosave/AutoSave.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/GettingStartedDlg.h"
#include "app/shell/program/SingleInstance.h"
#include "app/shell/program/SplashWnd.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/shell/settings/SongTemplates.h"
#include "platform/ui/UiTypes.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/runtime/CrashReport.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/TextCompare.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace {
CTunewrightApp* g_pTheApp = nullptr;
} // namespace

bool CQLApp::s_bShowStartupWindows = true;
void (*CQLApp::s_pfnStartupStep)(const char*) = nullptr;

namespace {

void StartupStepEnds(const char* pszStep) {
    if (CQLApp::s_pfnStartupStep != nullptr)
        CQLApp::s_pfnStartupStep(pszStep);
}

// Runs a step once the window has been painted for the first time (the paint that starts
// has reached the screen).
class CAfterFirstPaint : public QObject {
public:
    CAfterFirstPaint(QWidget* pWindow, std::function<void()> step)
        : QObject(pWindow), m_step(std::move(step)) {
        pWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint && !m_bSeen) {
            m_bSeen = true;
            QTimer::singleShot(0, this, [this] {
                m_step();
                deleteLater();
            });
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    std::function<void()> m_step;
    bool m_bSeen = false;
};

} // namespace

CTunewrightApp* GetTheApp() {
    return g_pTheApp;
}

void CQuilloraCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) {
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
    if (!bFlag)
        return;
    if (EqualsNoCaseAscii(pszParam, "trace")) {
        if (CQLApp* app = GetTheApp())
            app->m_bTrace = TRUE;
        EngineSetTraceToFile(true);
    } else if (EqualsNoCaseAscii(pszParam, "reporterrors")) {
        // The application's own error-reporting copy stays as it is.
        EngineSetReportErrors(true);
    }
}

CQLApp::CQLApp(int& argc, char** argv) : CWinApp(argc, argv), m_pClipboard(new QV::CClipboard) {
    m_strAppName = "Quillora";
    m_pClipboard->Clear(); // nothing copied yet: no measures
    RegisterShellDialogCommands();
}

void SetTheApp(CTunewrightApp* pApp) {
    g_pTheApp = pApp;
}

CQLApp::~CQLApp() {
    QV::SetAppServiceCallback(nullptr);
    m_instanceChannel.reset();
    delete m_pClipboard;
    m_pClipboard = nullptr;
    EngineReleaseDrawingResources();
    EngineStop();
}

BOOL CQLApp::InitSingleInstance() {
    EngineStart(this);
    std::string name = CInstanceChannel::ServerName();
    // Another instance running: it gets this start's file (or only comes to the front).
    CCommandLineInfo plain;
    ParseCommandLine(plain);
    std::string file =
        plain.m_nShellCommand == CCommandLineInfo::FileOpen ? plain.m_strFileName : std::string();
    if (!file.empty() && file.front() != '/') {
        // The first instance runs in another folder: the name goes over absolute.
        file = QDir::current().absoluteFilePath(QString::fromStdString(file)).toStdString();
    }
    // A start that prints a file prints it itself and ends, beside a running instance:
    // handing over only opens files, so the print would be lost. It takes no channel of
    // its own, which stays the running instance's.
    const bool bPrinting = plain.m_nShellCommand == CCommandLineInfo::FilePrint ||
                           plain.m_nShellCommand == CCommandLineInfo::FilePrintTo;
    if (!bPrinting && CInstanceChannel::HandOver(name, file, 2000))
        return 0;
    EngineSetApplicationName("Quillora");
    EngineSetApplicationShortName("Quillora");
    if (bPrinting)
        return 1;
    m_instanceChannel = std::make_unique<CInstanceChannel>();
    bool listening = m_instanceChannel->Listen(name, [this](const std::string& path) {
        CWnd* main = m_pMainWnd;
        if (main != nullptr)
            main->PostMessage(WM_OPEN_FILE_FROM_INSTANCE, 0, AddHandOverName(path));
    });
    // Without the channel the program still runs, as a lone instance.
    (void)listening;
    return 1;
}

BOOL CQLApp::InitInstance() {
    if (!InitSingleInstance())
        return FALSE;
    StartupStepEnds("instance");
    CQuilloraCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // A print from the command line has no user to answer a message box, from the start.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FilePrint ||
        cmdInfo.m_nShellCommand == CCommandLineInfo::FilePrintTo)
        SetUnattended(true);
    // A first start writes the defaults of the settings it reads: each file is written once,
    // when the main window has been made and shown, not once for every key.
    auto profile = std::make_unique<CProfileBatch>(GetProfilePath());
    auto setup = std::make_unique<CProfileBatch>(GetSettingsFilePath());
    HoldSoftSynthLoading(true);
    OpenMidiEngine();
    StartupStepEnds("midi");
    // The operating-system kind, the common-controls flag: constants on this platform.
    m_nOperatingSystemKind = 2;
    LoadStdProfileSettings(9);
    m_strSettingsFilePath = GetSettingsFilePath();
    GetBookmarksFilePath(m_strBookmarksFilePath);
    m_bCommonControls6 = TRUE;
    LoadSettings();
    {
        // The song templates the program comes with, put in place on its first start.
        std::string templates;
        GetShellSettings().GetTemplatesFolder(templates);
        InstallSongTemplates(templates);
    }
    StartupStepEnds("settings");

    RegisterDocTemplates();
    CMainFrame* frame = CreateMainFrame();
    if (frame == nullptr)
        return FALSE;
    m_pMainWnd = frame;
    if (!frame->Create()) {
        m_pMainWnd = nullptr;
        delete frame;
        return FALSE;
    }
    frame->OnUpdateFrameTitle();
    StartupStepEnds("frame");
    switch (m_nCmdShow) {
    case SW_SHOWMAXIMIZED:
        frame->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
        frame->showMinimized();
        break;
    default:
        frame->show();
        break;
    }
    frame->activateWindow();
    setup.reset();
    profile.reset();
    // The built-in synthesizer reads its font once the window is there and no score owes
    // engraving (a long song opened from the command line engraves its rest first). With
    // QUILLORA_REPORT_SHOWN set, the program also says on its error output when its window
    // was first painted, for measuring its start from outside.
    const bool bReportShown = std::getenv("QUILLORA_REPORT_SHOWN") != nullptr;
    new CAfterFirstPaint(frame, [bReportShown, frame] {
        if (bReportShown) {
            std::fputs("Quillora: main window shown\n", stderr);
            std::fflush(stderr);
        }
        frame->RunOnceNothingIsOwed([] { HoldSoftSynthLoading(false); });
    });
    StartupStepEnds("shown");

    // The splash window shows once, at start-up, over the frame while the command line's
    // file opens; it goes as soon as that file's window is there.
    QPointer<CSplashWnd> splash;
    if (s_bShowStartupWindows)
        splash = CSplashWnd::Create(3500);
    // No empty song at start-up.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew)
        cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    const bool bPrinting = cmdInfo.m_nShellCommand == CCommandLineInfo::FilePrint ||
                           cmdInfo.m_nShellCommand == CCommandLineInfo::FilePrintTo;
    const BOOL bDone = ProcessShellCommand(cmdInfo);
    if (splash && m_pDocManager != nullptr && m_pDocManager->GetOpenDocumentCount() > 0)
        splash->close();
    if (!bDone && bPrinting)
        return FALSE;
    if (s_bShowStartupWindows && GetDisplayFirstTip()) {
        if (splash)
            splash->close();
        CGettingStartedDlg dialog(frame);
        dialog.exec();
    }
    TellOfLastCrash(bPrinting ? FALSE : MarkRunning());
    LoadViewOptions();
    return TRUE;
}

namespace {

// The mark of a running program, in the state folder.
constexpr const char* kRunningMarkName = "/Quillora.running";

bool HoldsBackups(const std::string& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t suffixLength = std::strlen(kRecoverSuffix);
        if (name.size() > suffixLength &&
            name.compare(name.size() - suffixLength, suffixLength, kRecoverSuffix) == 0 &&
            it->is_regular_file(ec))
            return true;
    }
    return false;
}

} // namespace

BOOL CQLApp::MarkRunning() {
    const std::string folder = GetStateFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string mark = folder + kRunningMarkName;
    const BOOL bLeftOver = std::filesystem::exists(mark, ec) ? TRUE : FALSE;
    if (std::ofstream(mark, std::ios::trunc).good())
        m_strRunningMark = mark;
    return bLeftOver;
}

void CQLApp::TellOfLastCrash(BOOL bUncleanEnd) {
    std::string path;
    const bool bReport = QV::TakeUnseenCrashReport(&path);
    if (!bReport && !bUncleanEnd)
        return;
    std::string recover;
    GetRecoverFolder(recover);
    const bool bBackups = HoldsBackups(recover);
    if (!bReport && !bBackups)
        return;
    std::string text = "Quillora ended unexpectedly the last time it ran.";
    if (bReport)
        text += " A crash report was written to " + path + ".";
    if (bBackups)
        text += " Auto-saved backups of songs are in the folder " + recover +
                "; \"Recover auto-saved file...\" in the File menu opens one.";
    GetUserMessages().MessageBox(text, MB_OK | MB_ICONINFORMATION);
}

int CQLApp::ExitInstance() {
    // A normal end: the next start finds no mark of this run.
    if (!m_strRunningMark.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_strRunningMark, ec);
        m_strRunningMark.clear();
    }
    return CWinApp::ExitInstance();
}

void CQLApp::LoadViewOptions() {}

CWnd* CQLApp::GetMainWindow() {
    return nullptr;
}

std::string CQLApp::JoinFileFilter(std::initializer_list<const char*> items) {
    std::string filter;
    for (const char* item : items) {
        filter += item;
        filter += '\0';
    }
    return filter;
}

std::string CQLApp::OpenFileFilter(const char* pszAllFilesLabel) {
    return JoinFileFilter({
        pszAllFilesLabel,
        "*.mid;*.kar;*.vqs",
        "MIDI file (*.mid)",
        "*.mid",
        "Quillora file (*.vqs)",
        "*.vqs",
        "Karaoke file (*.kar)",
        "*.kar",
    });
}

void CQLApp::BuildOpenFileFilter(std::string& filter) {
    filter = OpenFileFilter("Quillora and MIDI files");
}

void CQLApp::AddDocTemplateToManager(CDocTemplate* pTemplate) {
    if (m_pDocManager == nullptr)
        m_pDocManager = new CQLDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

CMainFrame* CQLApp::CreateMainFrame() {
    return new CTunewrightMainFrame;
}

void CQLApp::RegisterDocTemplates() {}

void CQLApp::OpenMidiEngine() {
    OpenAppMidiEngine(*this);
}

CMainFrame* CQLApp::GetMainFrame() const {
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

CView* CQLApp::GetNextScoreView(CView* pView) const {
    bool bPassed = pView == nullptr;
    for (CDocTemplate* pTemplate :
         {m_pScoreTemplate, m_pMidiTemplate, m_pKaraokeTemplate, m_pRmidTemplate}) {
        if (pTemplate == nullptr)
            continue;
        for (CDocument* pDoc : pTemplate->GetDocuments()) {
            for (CView* p : pDoc->GetViews()) {
                if (dynamic_cast<CScoreViewPages*>(p) == nullptr)
                    continue;
                if (bPassed)
                    return p;
                bPassed = p == pView;
            }
        }
    }
    return nullptr;
}

void CQLApp::SetActiveViewAutoSaveTimer(int nMinutes) {
    CMainFrame* pFrame = GetMainFrame();
    if (auto* pView = dynamic_cast<CScoreViewPages*>(
            pFrame != nullptr ? pFrame->GetActiveScoreView() : nullptr)) {
        pView->SetAutoSaveTimer(nMinutes, TRUE);
    }
}

std::string CQLApp::GetFrameworkProfileString(const char* section, const char* key,
                                              const char* pszDefault) {
    return GetProfileString(section, key, pszDefault);
}

BOOL CQLApp::WriteFrameworkProfileString(const char* section, const char* key,
                                         const std::string& value) {
    return WriteProfileString(section, key, value);
}

void CQLApp::SaveWindowPlacement(QWidget* pWindow, const char* key) {
    if (pWindow == nullptr)
        return;
    CWindowPlacementText p;
    p.showCmd = pWindow->isMaximized()   ? SW_SHOWMAXIMIZED
                : pWindow->isMinimized() ? SW_SHOWMINIMIZED
                                         : SW_SHOWNORMAL;
    p.minX = p.minY = p.maxX = p.maxY = -1; // no meaning on this desktop
    QRect r = pWindow->normalGeometry();
    if (!r.isValid())
        r = pWindow->geometry();
    p.left = r.left();
    p.top = r.top();
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    GetShellSettings().WriteProfileString(kWindowPlacementSection, key, p.Format());
}

BOOL CQLApp::RestoreWindowPlacement(QWidget* pWindow, const char* key, BOOL* pbMaximized) {
    if (pbMaximized != nullptr)
        *pbMaximized = FALSE;
    CWindowPlacementText p;
    if (pWindow == nullptr || !p.Parse(GetShellSettings().GetProfileString(kWindowPlacementSection, key, "")))
        return FALSE;
    if (p.right <= p.left || p.bottom <= p.top)
        return FALSE;
    pWindow->setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
    if (p.showCmd == SW_SHOWMAXIMIZED) {
        if (pbMaximized != nullptr)
            *pbMaximized = TRUE;
        else
            QMetaObject::invokeMethod(pWindow, &QWidget::showMaximized, Qt::QueuedConnection);
    }
    return TRUE;
}
