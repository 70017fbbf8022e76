// The application's services that stand on the window layer: the user's messages shown
// in Qt message boxes and the main window's status bar, posting to windows by their
// handles (from any thread), and the recovery from an exception that escaped a window
// procedure.
#pragma once

#include "app/shell/services/ShellContext.h"
#include "platform/midi/MidiClock.h"

#include <exception>

class CLiveDrawingContexts;
class CQLDoc;

namespace QV {
class CNoteAuditionPlayer;
} // namespace QV

class CAppUserMessages : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT type) override;
    void SetStatusText(const std::string& text) override;
    void SetDefaultStatusText() override;
    // Until the web view comes, pages open in the system's browser.
    BOOL OpenWebPage(const std::string& address, UINT nTitleId) override;
    // The application's override cursor (with a GUI application only).
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
};

// The window objects the application hands the engine are window handles: the poster
// posts to the window that has the handle, and to nothing once it is gone.
BOOL PostToWindowHandle(void* pWindow, UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam);

// Installs the messages above and the poster.
void InstallAppWindowServices();

// The framework's messages for an internal failure and for a failed menu command.
inline constexpr UINT kIdpInternalFailure = 61704;
inline constexpr UINT kIdpCommandFailure = 61705;

// What happens when an exception escaped a window procedure (not while creating or
// painting a window): every live drawing context is freed, the audition player falls
// silent, the active document's open transaction is undone and discarded and its views
// engrave again; then the engine's error, or the failure message, is shown. Answers what
// the window procedure returns: 1 for a command, else 0.
LRESULT RecoverFromEscapedException(std::exception_ptr e, UINT nMessage, LPARAM lParam,
                                    CLiveDrawingContexts& contexts,
                                    QV::CNoteAuditionPlayer* pAudition, CQLDoc* pActiveDoc);
