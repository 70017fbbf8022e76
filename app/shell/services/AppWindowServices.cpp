/*
 * Puts Qt and the window layer behind the shell's user messages and the engine's window posting.
 * InstallAppWindowServices registers both, after which GetUserMessages hands out the object made
 * here, until another is installed. RecoverFromEscapedException is the last stop for a failure: it
 * first frees drawing contexts, silences notes and undoes the open transaction, and only then
 * shows a message through those same services, so that the program is at rest while the user reads
 * it.
 */
#include "app/shell/services/AppWindowServices.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/AppServices.h"
#include "engine/midi/playback/Audition.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Codec.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMainWindow>
#include <QStatusBar>
#include <QUrl>

namespace {

constexpr UINT kWmCreate = 0x0001;
constexpr UINT kWmPaint = 0x000F;
constexpr int kReengraveAllMeasures = 10000;

// Null while there is no application, no main window, or a main window whose widget is not a
// QMainWindow; the callers then drop the text. QMainWindow creates a status bar when asked for one
// it does not have yet.
QStatusBar* MainStatusBar() {
    CWinApp* pApp = CWinApp::Current();
    if (pApp == nullptr || pApp->m_pMainWnd == nullptr) {
        return nullptr;
    }
    auto* pWindow = qobject_cast<QMainWindow*>(pApp->m_pMainWnd->GetWidget());
    return pWindow != nullptr ? pWindow->statusBar() : nullptr;
}

} // namespace

int CAppUserMessages::MessageBox(const std::string& text, UINT type) {
    CWinApp* pApp = CWinApp::Current();
    // Without an application object the base class answers: the text goes to standard error, and
    // the result is Yes for a yes/no question, otherwise OK.
    if (pApp == nullptr) {
        return CUserMessages::MessageBox(text, type);
    }
    return pApp->MessageBox(text, type);
}

void CAppUserMessages::SetStatusText(const std::string& text) {
    if (QStatusBar* pBar = MainStatusBar()) {
        pBar->showMessage(QString::fromStdString(text));
    }
}

void CAppUserMessages::SetDefaultStatusText() {
    if (QStatusBar* pBar = MainStatusBar()) {
        pBar->showMessage(QStringLiteral("Ready"));
    }
}

void CAppUserMessages::BeginWaitCursor() {
    // The cast fails for a plain QCoreApplication, which has no cursors. Qt keeps override cursors
    // on a stack, so each call here needs one EndWaitCursor.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

void CAppUserMessages::EndWaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QApplication::restoreOverrideCursor();
    }
}

BOOL CAppUserMessages::OpenWebPage(const std::string& address, UINT nTitleId) {
    const QString text = QString::fromStdString(address);
    // A leading slash marks a local file; for other texts Qt guesses the scheme, as for an address
    // typed by a user.
    const QUrl url = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text)
                                                       : QUrl::fromUserInput(text);
    // The built-in web view when the program has one and the browse option chooses it.
    const HtmlPageServices& services = GetHtmlPageServices();
    // An empty function means there is no web view. When it answers false, the system's handler
    // below gets the page.
    if (services.openInWebView && services.openInWebView(url.toString().toStdString(), nTitleId))
        return TRUE;
    return QDesktopServices::openUrl(url) ? TRUE : FALSE;
}

BOOL PostToWindowHandle(void* pWindow, UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam) {
    return PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                       static_cast<LPARAM>(lParam));
}

void InstallAppWindowServices() {
    // Static, because SetUserMessages keeps only the pointer: the object has to outlive this call.
    static CAppUserMessages messages;
    SetUserMessages(&messages);
    SetAppWindowPoster(PostToWindowHandle);
}

LRESULT RecoverFromEscapedException(std::exception_ptr e, UINT nMessage, LPARAM lParam,
                                    CLiveDrawingContexts& contexts,
                                    QV::CNoteAuditionPlayer* pAudition, CQLDoc* pActiveDoc) {
    // No box is shown and the document is left alone here: a box over a window that fails to paint
    // could bring on the next failing paint.
    if (nMessage == kWmCreate || nMessage == kWmPaint) {
        contexts.DeleteAll();
        return 0;
    }
    const bool bCommand = nMessage == WM_COMMAND;
    // A menu or accelerator command has lParam 0, while a control puts its handle there, so a
    // failing button gets the internal-failure text.
    const UINT nFailure = bCommand && lParam == 0 ? kIdpCommandFailure : kIdpInternalFailure;
    contexts.DeleteAll();
    if (pAudition != nullptr) {
        pAudition->ReleaseAll();
    }
    if (pActiveDoc != nullptr && pActiveDoc->GetSong() != nullptr) {
        QV::CSong* pSong = pActiveDoc->GetSong();
        CUndoManager& undo = pActiveDoc->GetUndoManager();
        if (undo.GetDepth() > 0) {
            // Transactions nest: the loop relies on AbortTransaction lowering the depth, and the
            // views are told once, after the last one is undone.
            while (undo.GetDepth() > 0) {
                pSong->AbortTransaction(kReengraveAllMeasures);
            }
            CUpdateHintDoEngraving hint(kReengraveAllMeasures);
            pActiveDoc->UpdateAllViews(nullptr, kHintEngrave, &hint);
        }
    }
    // The engine's exception tells its own error; another escaped exception leaves the
    // engine's last error as the reason.
    std::string text;
    int nCode = QV::kLastErrorCleared;
    bool bEngineException = false;
    try {
        // Rethrowing is the way to learn the exception's type; an empty pointer must not be
        // rethrown.
        if (e) {
            std::rethrow_exception(e);
        }
    } catch (const QV::CNotationException& error) {
        bEngineException = true;
        nCode = error.GetCode();
        text = error.GetText();
    } catch (...) {
    }
    if (!bEngineException) {
        nCode = QV::GetLastError(&text);
    }
    if (nCode == QV::kLastErrorCleared || nCode == 0 || text.empty()) {
        text = nFailure == kIdpCommandFailure ? "The command could not be carried out."
                                              : "An internal error occurred.";
        try {
            if (e) {
                std::rethrow_exception(e);
            }
        } catch (const std::exception& error) {
            if (error.what()[0] != '\0') {
                text += "\n\n" + std::string(error.what());
            }
        } catch (...) {
        }
    } else {
        text = Cp1252ToUtf8(text);
    }
    GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    // Cleared after the box, or the next failure without a reason of its own would show this one
    // again.
    QV::ClearLastError();
    return bCommand ? 1 : 0;
}
