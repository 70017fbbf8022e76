/*
 * Shows help pages in a single window that is created on first use and reused afterwards.
 * ShowHelpTopic turns a context into a page file, and ShowPage loads it and brings the window to
 * the front. If a modal dialog is active, the window first becomes its child so that it stays
 * usable, and an event filter on the dialog frees it again when the dialog hides or closes.
 */
#include "app/shell/help/HelpWindow.h"

#include "app/shell/help/HelpTables.h"
#include "app/shell/services/ShellContext.h"
#include "platform/core/Paths.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Set by Get and cleared by the destructor, so a window destroyed along with its parent is
// replaced at the next request.
CHelpWindow* g_pHelpWindow = nullptr;

} // namespace

CHelpWindow::CHelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("QuilloraHelp"));
    // Closing only hides the window, so the shared pointer stays valid and the same window can be
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pBrowser);
    resize(720, 560);
    // The window's title follows the page's own.
    connect(m_pBrowser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_pBrowser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Quillora Help")
                                       : title + QStringLiteral(" - Quillora Help"));
    });
}

CHelpWindow::~CHelpWindow() {
    if (g_pHelpWindow == this)
        g_pHelpWindow = nullptr;
}

CHelpWindow& CHelpWindow::Get() {
    if (g_pHelpWindow == nullptr)
        g_pHelpWindow = new CHelpWindow;
    return *g_pHelpWindow;
}

CHelpWindow* CHelpWindow::Current() {
    return g_pHelpWindow;
}

bool CHelpWindow::ShowPage(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // A missing file is refused before anything changes, so the page on display and the window's
    // state stay as they were.
    if (!QFileInfo(file).isFile())
        return false;
    m_pBrowser->setSource(QUrl::fromLocalFile(file));
    StandOverModalDialog();
    show();
    raise();
    activateWindow();
    return true;
}

void CHelpWindow::StandOverModalDialog() {
    QWidget* pModal = QApplication::activeModalWidget();
    // This also covers the case of no modal dialog now and none before, since both pointers are
    // then null.
    if (pModal == this || pModal == m_pOwner)
        return;
    if (m_pOwner != nullptr)
        m_pOwner->removeEventFilter(this);
    m_pOwner = pModal;
    // Changing the parent hides the window and may lose its position, so the geometry is saved and
    // put back. ShowPage calls show afterwards for the same reason.
    const QRect place = geometry();
    // A window of the modal dialog is not blocked by it and the window manager keeps it
    // above the dialog; without one the window is a top-level window of its own.
    setParent(pModal, Qt::Window);
    setGeometry(place);
    if (pModal != nullptr)
        pModal->installEventFilter(this);
}

bool CHelpWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // The dialog closes: the help window stays, on its own (it would go with the dialog).
    if (pWatched == m_pOwner && pEvent != nullptr &&
        (pEvent->type() == QEvent::Hide || pEvent->type() == QEvent::Close)) {
        m_pOwner->removeEventFilter(this);
        m_pOwner = nullptr;
        // The visibility must be read before setParent hides the window; otherwise a help window
        // the user had open would vanish with the dialog, and one already closed could not be told
        // apart.
        const bool bShown = isVisible();
        const QRect place = geometry();
        setParent(nullptr, Qt::Window);
        setGeometry(place);
        if (bShown)
            show();
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

std::string GetHelpFolder() {
    return GetResourceFolder() + "/help";
}

BOOL ShowHelpTopic(DWORD nContext) {
    const char* pszPage = GetHelpPageForContext(nContext);
    if (pszPage == nullptr)
        return FALSE;
    if (!CHelpWindow::Get().ShowPage(GetHelpFolder() + "/" + pszPage))
        return FALSE;
    // Reached only once the page is on display, so a context without a page or with a missing file
    // leaves the status text alone.
    GetUserMessages().SetStatusText("Your requested help is now displayed in a separate window.");
    return TRUE;
}
