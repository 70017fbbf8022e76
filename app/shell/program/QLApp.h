// The application object: start-up in its fixed order, the single-instance hand-over, the
// command line with its two switches, and the orderly end. The one object is a
// CTunewrightApp (TunewrightApp.h), reached through GetTheApp.
#pragma once

#include "app/shell/settings/AppSettings.h"
#include "platform/ui/WinApp.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace QV {
class CClipboard;
} // namespace QV

class CAutoSave;
class CAutoSaveClient;
class CDocTemplate;
class CView;
class CInstanceChannel;
class CMainFrame;
class CTunewrightApp;

// The command line: the framework's parameters, then "trace" and "reporterrors" in any
// case after either switch character.
class CQuilloraCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;
};

class QWidget;

class CQLApp : public CWinApp, public CQLAppSettings {
public:
    CQLApp(int& argc, char** argv);
    ~CQLApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // The idle steps and the recovery from an escaped exception (AppDocuments.cpp).
    BOOL OnIdle(LONG lCount) override;
    void ProcessWndProcException(std::exception_ptr e, QObject* pReceiver, QEvent* pEvent) override;

    // 1 to go on; 0 when another instance took the command line over.
    BOOL InitSingleInstance();
    // Once after a crash left a report: says where the report is. After a run that ended
    // without its end (a crash, or killed: bUncleanEnd), it also names the Recover folder
    // when that holds backups.
    void TellOfLastCrash(BOOL bUncleanEnd = FALSE);
    // Leaves the mark of a running program in the state folder, which a normal end takes
    // away; TRUE when the mark of the run before was still there (that run never ended).
    BOOL MarkRunning();

    // The edition's decisions (TunewrightApp.h gives the edition's answers).
    virtual void LoadViewOptions();
    virtual CWnd* GetMainWindow();
    virtual void BuildOpenFileFilter(std::string& filter);
    // A file dialog's filter from label and pattern pairs, each ended by a NUL (the system's
    // NUL-separated form).
    static std::string JoinFileFilter(std::initializer_list<const char*> items);
    // The open dialog's filter: the label of all readable files, then each kind.
    static std::string OpenFileFilter(const char* pszAllFilesLabel);
    virtual void AddDocTemplateToManager(CDocTemplate* pTemplate);
    virtual CMainFrame* CreateMainFrame();
    virtual void RegisterDocTemplates();
    virtual void OpenMidiEngine();

    CMainFrame* GetMainFrame() const;
    // The score views in order: the score documents', then the ".mid", ".kar" and ".rmi"
    // documents', each document's views in order. The first for null, null after the last.
    CView* GetNextScoreView(CView* pView) const;

    // ---- auto-save and recovery (AppAutoSave.cpp)
    // A score view asks for a backup; its window goes.
    void QueueAutoSave(CAutoSaveClient* pClient);
    void RemoveFromAutoSaveQueue(CAutoSaveClient* pClient);
    // One idle step: starts the first queued backup (TRUE) while auto-save is on.
    BOOL RunQueuedAutoSave();
    // Serialises the client's song and hands it to the backup worker, saying so in the
    // status bar.
    void StartAutoSave(CAutoSaveClient* pClient);
    CAutoSave& GetAutoSave();
    // "&Recover auto-saved file...": the open dialog in the Recover folder.
    void OnRecoverAutoSavedFile();
    // "Set auto-save frequency...": the frequency dialog; OK stores both values.
    void OnAutoSaveFrequency();
    // The shell's commands of the help, auto-save and association dialogs.
    void RegisterShellDialogCommands();

    // The placement of a top-level window under a key of "WindowAndToolBarPositions" of the
    // program's settings.
    static void SaveWindowPlacement(QWidget* pWindow, const char* key);
    // FALSE when nothing usable was stored. The window is placed shown normally; one saved
    // maximised is maximised once it exists, or *pbMaximized tells the caller to do it.
    static BOOL RestoreWindowPlacement(QWidget* pWindow, const char* key,
                                       BOOL* pbMaximized = nullptr);

    // The framework's values (the recent-file list) live in the per-user store.
    std::string GetFrameworkProfileString(const char* section, const char* key,
                                          const char* pszDefault) override;
    BOOL WriteFrameworkProfileString(const char* section, const char* key,
                                     const std::string& value) override;

    // Shows the welcome dialog and the splash window at start-up (tests turn them off).
    static bool s_bShowStartupWindows;
    // Told the name of each step of the start-up as it ends ("instance", "midi",
    // "settings", "frame", "shown"), for measuring; none by default.
    static void (*s_pfnStartupStep)(const char* pszStep);

    // The engine's music clipboard, a song of its own.
    QV::CClipboard* m_pClipboard = nullptr;
    int m_nOperatingSystemKind = 2; // lifts the 32768-unit limits of the score view
    BOOL m_bCommonControls6 = TRUE;
    BOOL m_bFirstFileDialogUsesSongsFolder = TRUE;
    BOOL m_bTrace = FALSE;
    BOOL m_bErrorReporting = FALSE;
    int m_nPlaybackVolume = 50;
    // The playback-position and focus markers of the score views are shown.
    BOOL m_bShowPlaybackPosition = TRUE;
    BOOL m_bIgnoreRepeats = FALSE;
    std::string m_strSettingsFilePath;
    std::string m_strBookmarksFilePath;

protected:
    // The active score view's auto-save timer follows the auto-save settings.
    void SetActiveViewAutoSaveTimer(int nMinutes) override;

    CDocTemplate* m_pScoreTemplate = nullptr;
    CDocTemplate* m_pMidiTemplate = nullptr;
    CDocTemplate* m_pKaraokeTemplate = nullptr;
    CDocTemplate* m_pRmidTemplate = nullptr;

private:
    std::unique_ptr<CInstanceChannel> m_instanceChannel;
    std::unique_ptr<CAutoSave> m_pAutoSave;
    // The running mark this run made (taken away at its end); "" when it made none.
    std::string m_strRunningMark;
};

// The one application object (null before it is made and after it is gone).
CTunewrightApp* GetTheApp();
// The edition object registers itself while it lives.
void SetTheApp(CTunewrightApp* pApp);
