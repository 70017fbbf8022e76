// What the documents and the application services reach of the application around them:
// the user's messages (message boxes and the status bar's texts) and the settings module.
//
// The main frame installs the program's messages (Qt message boxes and its status bar);
// tests install messages that record what was shown. Without any installed, the texts go
// to the standard error stream and every question answers its first button. The
// application object installs itself as the settings; without it a settings module of
// this file's own stands in.
#pragma once

#include "platform/ui/UiTypes.h"

#include <string>

class CQLAppSettings;

class CUserMessages {
public:
    virtual ~CUserMessages();
    // Shows the text (UTF-8: paths are UTF-8, and the engine's texts are converted from
    // Windows-1252 before they come here) and answers the button chosen.
    virtual int MessageBox(const std::string& text, UINT type);
    // The status bar's message pane; SetDefaultStatusText puts back its ready text.
    virtual void SetStatusText(const std::string& text);
    virtual void SetDefaultStatusText();
    // Clears the main frame's page indicator.
    virtual void ClearPageIndicator();
    // Shows a page in the web view or the system's browser; FALSE when it could not.
    virtual BOOL OpenWebPage(const std::string& address, UINT nTitleId);
    // The wait cursor over the program's windows while long work runs; the calls nest.
    virtual void BeginWaitCursor();
    virtual void EndWaitCursor();
};

// The wait cursor for as long as it lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    CUserMessages& m_messages;
};

// The installed messages (never null).
CUserMessages& GetUserMessages();
// Installs messages (null puts back the default ones) and answers the ones replaced.
CUserMessages* SetUserMessages(CUserMessages* pMessages);

// The settings module (never null).
CQLAppSettings& GetShellSettings();
void SetShellSettings(CQLAppSettings* pSettings);
