// The application's commands of auto-save and recovery, of the help topics and of the
// file associations.
#include "app/shell/associations/AssociateDlg.h"
#include "app/shell/autosave/AutoSave.h"
#include "app/shell/autosave/AutoSaveFreqDlg.h"
#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWebPages.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/services/ShellContext.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Wnd.h"

#include <QWidget>

#include <filesystem>
#include <string>
#include <system_error>

// The object is made on first use, so callers need no set-up step. The Recover folder is read
// again on every call, so a changed setting takes effect the next time any caller comes through
// here.
CAutoSave& CQLApp::GetAutoSave() {
    if (!m_pAutoSave)
        m_pAutoSave = std::make_unique<CAutoSave>();
    std::string folder;
    GetRecoverFolder(folder);
    m_pAutoSave->SetRecoverFolder(folder);
    return *m_pAutoSave;
}

void CQLApp::QueueAutoSave(CAutoSaveClient* pClient) {
    GetAutoSave().QueueAutoSave(pClient);
}

void CQLApp::RemoveFromAutoSaveQueue(CAutoSaveClient* pClient) {
    // Tests the pointer instead of going through GetAutoSave, which would make the object just to
    // take a client out of an empty queue.
    if (m_pAutoSave)
        m_pAutoSave->RemoveFromAutoSaveQueue(pClient);
}

// With auto-save off, the queue's own step runs with FALSE and its result is passed on. Otherwise
// at most one client is taken per call, which spreads several waiting backups over several idle
// steps.
BOOL CQLApp::RunQueuedAutoSave() {
    CAutoSave& autoSave = GetAutoSave();
    if (!IsAutoSaveEnabled())
        return autoSave.RunQueuedAutoSave(FALSE);
    CAutoSaveClient* pClient = autoSave.TakeFirst();
    if (pClient == nullptr)
        return FALSE;
    StartAutoSave(pClient);
    return TRUE;
}

void CQLApp::StartAutoSave(CAutoSaveClient* pClient) {
    CAutoSave& autoSave = GetAutoSave();
    std::string name = std::filesystem::path(autoSave.GetBackupPath(pClient)).filename().string();
    // The status bar shows the backup's file name cut at the last occurrence of the suffix; an
    // earlier occurrence within the name stays, and a name without the suffix is shown whole.
    const size_t suffix = name.rfind(kRecoverSuffix);
    if (suffix != std::string::npos)
        name.erase(suffix);
    CUserMessages& messages = GetUserMessages();
    messages.SetStatusText("Auto-save " + name + " ...");
    autoSave.StartAutoSave(pClient);
    // The default text returns as soon as the call above does, without waiting for the worker to
    // finish the backup.
    messages.SetDefaultStatusText();
}

void CQLApp::OnRecoverAutoSavedFile() {
    std::string recover;
    GetRecoverFolder(recover);
    std::error_code ec;
    // The error_code form does not throw, so the open dialog still comes up when the folder cannot
    // be made.
    std::filesystem::create_directories(recover, ec);
    CCustomFileDialog::s_nextStartFolder = recover;
    OnFileOpen();
    std::string songs;
    GetSongsFolder(songs);
    // The start folder is static and shared by later file dialogs. It is set to the songs folder,
    // not to its earlier value, even after a cancelled dialog.
    CCustomFileDialog::s_nextStartFolder = songs;
}

void CQLApp::OnAutoSaveFrequency() {
    CAutoSaveFreqDlg dialog(dynamic_cast<QWidget*>(m_pMainWnd));
    dialog.m_nMinutes = GetAutoSaveFrequency();
    dialog.m_bEnabled = IsAutoSaveEnabled();
    // Anything but OK leaves both settings as they were.
    if (dialog.DoModal() != IDOK)
        return;
    SetAutoSaveFrequency(dialog.m_nMinutes);
    SetEnableAutoSave(dialog.m_bEnabled);
}

void CQLApp::RegisterShellDialogCommands() {
    OnCommand(ID_RECOVER_AUTO_SAVED, [this] { OnRecoverAutoSavedFile(); });
    OnCommand(ID_AUTO_SAVE_FREQUENCY, [this] { OnAutoSaveFrequency(); });
    OnCommand(ID_ASSOCIATE_FILES, [this] {
        CAssociateWithMidFileDlg dialog(dynamic_cast<QWidget*>(m_pMainWnd));
        dialog.DoModal();
    });
    OnUpdateCommandUI(ID_AUTO_SAVE_FREQUENCY,
                      [this](CCmdUI* ui) { ui->SetCheck(IsAutoSaveEnabled() ? 1 : 0); });
    struct Topic {
        UINT nID;
        DWORD nContext;
    };
    static constexpr Topic kTopics[] = {
        {ID_HELP_USERS_GUIDE, kHelpTopicUsersGuide},
        {ID_HELP_QUICK_TUTORIAL, kHelpTopicQuickTutorial},
        {ID_HELP_KEYBOARD_SHORTCUTS, kHelpTopicKeyboardShortcuts},
    };
    for (const Topic& topic : kTopics) {
        // Copied by value into the handler, which runs after the loop variable is gone.
        const DWORD nContext = topic.nContext;
        OnCommand(topic.nID, [nContext] { ShowHelpTopic(nContext); });
    }
    // The web site's pages, web addresses only: in the built-in web view when there is one
    // and the browse option chooses it, else in the desktop's browser; the items stay enabled.
    auto openSitePage = [](const std::string& address) {
        // An empty address is reported to the user, while one that is not a web address is dropped
        // silently.
        if (address.empty()) {
            TellNoWebSiteAddress();
            return;
        }
        if (!IsWebAddress(address))
            return;
        const HtmlPageServices& services = GetHtmlPageServices();
        // An unset handler or a FALSE answer falls through to the desktop's browser.
        if (services.openInWebView && services.openInWebView(address, kWebSiteCaptionId))
            return;
        OpenUrlInBrowser(address);
    };
    // The address is fetched when the command runs, not at registration.
    OnCommand(ID_HELP_VISIT_WEB_SITE, [openSitePage] { openSitePage(GetWebSiteAddress()); });
    OnCommand(ID_HELP_SURVEY, [openSitePage] { openSitePage(GetSurveyAddress()); });
}
