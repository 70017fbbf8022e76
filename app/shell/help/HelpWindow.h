// The help window: the program's help pages (HTML under the resources' "help" folder) in a
// text browser of its own, one window for every topic shown.
#pragma once

#include "platform/core/Types.h"

#include <QWidget>

#include <string>

class QTextBrowser;

class CHelpWindow : public QWidget {
public:
    // The window, made on first use; Current answers null before that.
    static CHelpWindow& Get();
    static CHelpWindow* Current();
    ~CHelpWindow() override;

    // Shows the page file and raises the window; FALSE when the file is missing.
    bool ShowPage(const std::string& path);
    QTextBrowser* Browser() const { return m_pBrowser; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CHelpWindow();
    // While a modal dialog runs the window stands over it, as its own window, so that it
    // comes to the front and takes the keyboard; when that dialog goes it is on its own
    // again.
    void StandOverModalDialog();
    QWidget* m_pOwner = nullptr;
    QTextBrowser* m_pBrowser = nullptr;
};

// The folder of the help pages.
std::string GetHelpFolder();
// Shows the topic: its page from the page table in the help window, and the status bar
// says so. A context without a page, or a page not shipped, shows nothing (FALSE).
BOOL ShowHelpTopic(DWORD nContext);
