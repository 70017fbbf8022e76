/*
 * Shows the built-in pages in Qt widgets and acts on their links. CPageBrowser displays the HTML,
 * serves its pictures and hands each clicked link's name to m_onLink. CQLHtmlView turns that name
 * into a command for itself, while CFrontPanelWnd opens a recent file or runs a start page action.
 * Both send web addresses through OpenAddress, which uses the functions held in the shared
 * HtmlPageServices. Those functions may be unset, so they are tested before each call.
 */
#include "app/shell/pages/HtmlView.h"

#include "app/shell/help/HelpWebPages.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/pages/PagePictures.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/shell/settings/Registry.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WinApp.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QUrl>

#include <algorithm>

namespace {

constexpr DWORD kHelpContentsTopic = 539;
constexpr DWORD kGettingStartedTopic = 2;
const QColor kStartPageGround(255, 255, 224);

// The maker's pages, on the program's web site ("WebSiteURL"): without the site nothing opens.
std::string SitePage(const char* pszPath) {
    // An empty result tells OpenAddress that there is no site. Appending the path regardless would
    // give "/forum.htm", which isn't empty and would be opened as an address.
    const std::string site = GetWebSiteAddress();
    return site.empty() ? std::string() : site + pszPath;
}

// An empty address ends in a message to the user. Otherwise the installed openAddress decides for
// both kinds of address; without it, internal ones go to the user messages' OpenWebPage and the
// others to the desktop's browser.
void OpenAddress(const std::string& address, bool bInternal) {
    if (address.empty()) {
        TellNoWebSiteAddress();
        return;
    }
    HtmlPageServices& services = GetHtmlPageServices();
    if (services.openAddress) {
        services.openAddress(address, bInternal, kWebSiteCaptionId);
    } else if (bInternal) {
        GetUserMessages().OpenWebPage(address, kWebSiteCaptionId);
    } else {
        OpenUrlInBrowser(address);
    }
}

// The program's MIDI-files search page on its web site ("MidiFilesSearchURL" of the
// machine's settings); without one, the MIDI-files address read at start-up.
std::string MakerMidiFilesAddress() {
    // A failed read and an empty value are treated alike. The fallback may be empty too, which
    // OpenAddress then reports.
    std::string address;
    if (!RegReadString(HKEY_LOCAL_MACHINE, "Software\\Quillora", "MidiFilesSearchURL", address) ||
        address.empty())
        address = GetShellSettings().m_strMidiFilesURL;
    return address;
}

// The browser choice page, with the check mark on the browser in use.
void ShowBrowserChoice() {
    // With the built-in browser in use this gives
    // "$UseBuiltBrowser.gif=Checked.gif$UseExternalBrowser.gif=Unchecked.gif". The names include
    // ".gif" because ImageElement looks up the whole image line after its '$'.
    const bool bInternal = GetShellSettings().m_bUseInternalBrowser != 0;
    const std::string subs = std::string("$UseBuiltBrowser.gif=") +
                             (bInternal ? "Checked.gif" : "Unchecked.gif") +
                             "$UseExternalBrowser.gif=" +
                             (bInternal ? "Unchecked.gif" : "Checked.gif");
    if (GetHtmlPageServices().showPage)
        GetHtmlPageServices().showPage(kBrowserChoicePage, subs, TRUE);
}

} // namespace

// One object for the whole program, made on first use. It is returned by reference so that what
// one part installs is seen by every later caller.
HtmlPageServices& GetHtmlPageServices() {
    static HtmlPageServices services;
    return services;
}

CPageBrowser::CPageBrowser(QWidget* pParent) : QTextBrowser(pParent) {
    // Without this the browser would try to load a link such as "Return" as a document and replace
    // the page. The anchorClicked signal still comes.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    QObject::connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Read at the time of the click, so the owner can set m_onLink after construction.
        if (m_onLink)
            m_onLink(LinkNameFromUrl(url));
    });
}

void CPageBrowser::SetPageHtml(const std::string& html) {
    // The browser takes point sizes from styles, not from the font element's size.
    QString text = QString::fromStdString(html);
    // Turns size='10pt' into style='font-size:10pt'. Only single-quoted sizes in whole points
    // match, which is how the fixed page pieces write them; other size attributes stay as they
    // are.
    static const QRegularExpression size(QStringLiteral("size='(\\d+)pt'"));
    text.replace(size, QStringLiteral("style='font-size:\\1pt'"));
    setHtml(text);
}

// A click on "OpenFile:2" arrives as "openfile:2", with the path "2", and is put together again as
// "OpenFile:2" because RecentFileFromLinkName compares case-sensitively. For other names the
// decoded form brings back spaces, so that "Web Site FAQ" matches its table row.
std::string CPageBrowser::LinkNameFromUrl(const QUrl& url) {
    // The address's scheme is kept in small letters; the page wrote "OpenFile:".
    if (url.scheme() == QLatin1String("openfile"))
        return "OpenFile:" + url.path().toStdString();
    return url.toString(QUrl::PrettyDecoded).toStdString();
}

QVariant CPageBrowser::loadResource(int type, const QUrl& name) {
    // "RES:Checked.gif" has the scheme "res", in small letters like every QUrl scheme, and the
    // path "Checked.gif".
    if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("res")) {
        const QString file = name.path();
        QImage image(QString::fromStdString(GetPageImageFolder()) + QLatin1Char('/') + file);
        // A picture file that is missing or can't be read is replaced by a drawn one of the same
        // name.
        if (image.isNull())
            image = DrawPagePicture(file);
        return image;
    }
    return QTextBrowser::loadResource(type, name);
}

// Each link becomes a command, and the handlers registered here carry the commands out. They can
// therefore also be reached by a command that comes from elsewhere than a link.
CQLHtmlView::CQLHtmlView() {
    m_pBrowser = new CPageBrowser(this);
    m_pBrowser->m_onLink = [this](const std::string& link) {
        // Posted, not run at once: Return destroys the frame that holds this view and its browser,
        // which must not happen while the browser is still handling the click.
        PostMessage(WM_COMMAND, CommandFromLinkName(link), 0);
    };
    OnCommand(ID_HTML_PAGE_CLOSE, [this] {
        if (CMDIChildWnd* pFrame = GetParentFrame())
            pFrame->DestroyWindow();
    });
    // These three commands all lead to the same topic, the help contents.
    for (UINT nID : {ID_HTML_HELP_CONTENTS, ID_HTML_USERS_GUIDE, ID_HTML_ERROR_REPORT_HELP})
        OnCommand(nID, [] { ShowHelpTopic(kHelpContentsTopic); });
    // Each path is added to the web site's address; the empty one opens the site itself. The last
    // column says whether the page is meant for the built-in web view (true) or the desktop's
    // browser.
    const struct {
        UINT nID;
        const char* pszPath;
        bool bInternal;
    } pages[] = {
        {ID_HTML_FORUM, "/forum.htm", false},
        {ID_HTML_KNOWLEDGE_BASE, "/knowledgebase.htm", false},
        {ID_HTML_DOWNLOAD_ERROR_HELP, "/errorreport.htm", false},
        {ID_HTML_FEEDBACK_FORM, "/feedback.htm", false},
        {ID_HTML_FEEDBACK_FORM_2, "/suggestions.htm", false},
        {ID_HTML_RELEASE_NOTES, "/releasenotes.htm", false},
        {ID_HTML_FAQ, "/faq.htm", true},
        {ID_HTML_SUPPORT_VIA_EMAIL, "/support.htm", true},
        {ID_HTML_VISIT_WEB_SITE, "", true},
        {ID_HTML_ANNOUNCEMENTS, "/announcements.htm", true},
        {ID_HTML_CHECK_FOR_UPDATE, "/update.htm", true},
    };
    for (const auto& page : pages) {
        // Copied into the handler by value, because the table is gone once the constructor
        // returns. The site address is looked up when the command runs, so a later change to it
        // takes effect.
        const std::string path = page.pszPath;
        const bool bInternal = page.bInternal;
        OnCommand(page.nID, [path, bInternal] { OpenAddress(SitePage(path.c_str()), bInternal); });
    }
    OnCommand(ID_HTML_SURVEY, [] { OpenAddress(GetSurveyAddress(), true); });
    OnCommand(ID_HTML_FIND_MIDI_FILES,
              [] { OpenAddress(GetShellSettings().m_strMidiFilesURL, true); });
    OnCommand(ID_HTML_USE_BUILT_IN_BROWSER, [] {
        // The setting has to change first, since ShowBrowserChoice reads it to place the check
        // mark.
        GetShellSettings().SetUseInternalBrowser(TRUE);
        ShowBrowserChoice();
    });
    OnCommand(ID_HTML_USE_EXTERNAL_BROWSER, [] {
        GetShellSettings().SetUseInternalBrowser(FALSE);
        ShowBrowserChoice();
    });
    OnCommand(ID_HTML_SET_UP_BROWSER, [] { ShowBrowserChoice(); });
    // The next document window.
    OnCommand(ID_HTML_NEXT_WINDOW, [] {
        CWinApp* pApp = CWinApp::Current();
        // Does nothing without an application or when its main window is of another kind; the cast
        // of a null pointer is null as well.
        if (auto* pFrame = dynamic_cast<CMDIFrameWnd*>(pApp != nullptr ? pApp->m_pMainWnd : nullptr))
            pFrame->MDINext();
    });
}

BOOL CQLHtmlView::BuildPage(UINT nPageId, const std::string& substitutions, BOOL bFullWidth) {
    const std::string text = LoadHtmlViewText(nPageId);
    // Tested before anything changes, so a page without text leaves the one already shown in
    // place.
    if (text.empty())
        return FALSE;
    BuildPageFromText(text, substitutions, bFullWidth);
    return TRUE;
}

// The width mode is stored first because PlaceBrowser reads it at the end. A view without a
// document still shows its page; it just has no title to set.
void CQLHtmlView::BuildPageFromText(const std::string& pageText, const std::string& substitutions,
                                    BOOL bFullWidth) {
    m_bFullWidth = bFullWidth;
    m_html = BuildHtmlPage(pageText, substitutions);
    // The window is named by the page's title.
    if (CDocument* pDoc = GetDocument())
        pDoc->SetTitle(pageText.substr(0, pageText.find_first_of("\r\n")));
    m_pBrowser->SetPageHtml(m_html);
    PlaceBrowser();
}

// A view 1000 pixels wide puts the 700 pixel browser at x = 150. At 700 pixels or less, or in full
// width mode, the browser fills the view.
void CQLHtmlView::PlaceBrowser() {
    const int cx = width();
    if (!m_bFullWidth && cx > kHtmlPageWidth)
        m_pBrowser->setGeometry((cx - kHtmlPageWidth) / 2, 0, kHtmlPageWidth, height());
    else
        m_pBrowser->setGeometry(0, 0, cx, height());
}

void CQLHtmlView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    PlaceBrowser();
}

CFrontPanelWnd::CFrontPanelWnd(QWidget* pParent, std::function<void(UINT)> runCommand)
    : QWidget(pParent), m_runCommand(std::move(runCommand)) {
    // Over the whole of its parent (the main frame's client area), whatever its size.
    if (pParent != nullptr) {
        // The panel's place isn't kept by a layout, so the event filter follows the parent's later
        // size changes.
        setGeometry(pParent->rect());
        pParent->installEventFilter(this);
    }
    // Reads the application's list anew on each call and returns a copy. It gives an empty list
    // while there is no application or no recent file list. The owner may put other functions in
    // place of this one and m_openFile.
    m_recentFiles = [] {
        std::vector<std::string> files;
        CWinApp* pApp = CWinApp::Current();
        if (pApp != nullptr && pApp->GetRecentFileList() != nullptr) {
            const CRecentFileList& list = *pApp->GetRecentFileList();
            for (int i = 0; i < list.GetCount(); ++i)
                files.push_back(list[i]);
        }
        return files;
    };
    m_openFile = [](const std::string& path) {
        if (CWinApp* pApp = CWinApp::Current())
            pApp->OpenDocumentFile(path);
    };
}

// The constructor makes no browser, so until this is called the panel is just its coloured ground.
// A second call does nothing, not even reload the page.
void CFrontPanelWnd::CreateControl() {
    if (m_pBrowser != nullptr)
        return;
    m_pBrowser = new CPageBrowser(this);
    m_pBrowser->m_onLink = [this](const std::string& link) { OnLink(link); };
    m_pBrowser->setGeometry(0, 0, std::min(width(), kStartPageWidth), height());
    // A child made after its parent has become visible stays hidden until it is shown.
    m_pBrowser->show();
    Reload();
}

// Call this when the recent files change: the links hold just positions, and OnLink looks them up
// in the list as it is at the click. Before CreateControl it only prepares the HTML.
void CFrontPanelWnd::Reload() {
    m_html = FillStartPage(LoadFrontPanelText(kStartPage), m_recentFiles());
    if (m_pBrowser != nullptr)
        m_pBrowser->SetPageHtml(m_html);
    update();
}

// Hides or shows the browser alone; the panel and its ground stay as they are.
void CFrontPanelWnd::Show(BOOL bShow) {
    if (m_pBrowser != nullptr)
        m_pBrowser->setVisible(bShow != FALSE);
}

void CFrontPanelWnd::OnLink(const std::string& linkName) {
    const int nFile = RecentFileFromLinkName(linkName);
    if (nFile >= 0) {
        // The list may have become shorter since the page was built, so the index is checked
        // again. An index out of range does nothing and isn't tried as an action.
        const std::vector<std::string> files = m_recentFiles();
        if (nFile < static_cast<int>(files.size()) && m_openFile)
            m_openFile(files[static_cast<size_t>(nFile)]);
        return;
    }
    // The action is queued with this panel as its context, so Qt drops it if the panel is
    // destroyed first.
    const int nAction = StartPageActionFromLinkName(linkName);
    if (nAction < 0)
        return;
    // After the click's own handling has returned.
    QMetaObject::invokeMethod(this, [this, nAction] { RunAction(nAction); }, Qt::QueuedConnection);
}

// A number without a case, such as the empty place 6, does nothing. Commands for the main frame go
// through run, which ignores them when no function was given.
void CFrontPanelWnd::RunAction(int nAction) {
    auto run = [this](UINT nID) {
        if (m_runCommand)
            m_runCommand(nID);
    };
    switch (static_cast<StartPageAction>(nAction)) {
    case StartPageAction::SearchMidiFiles:
        OpenAddress(MakerMidiFilesAddress(), true);
        break;
    case StartPageAction::SearchSponsorMidiFiles:
        OpenAddress(GetShellSettings().m_strMidiFilesURL, true);
        break;
    case StartPageAction::VisitSpecialWebSite:
        OpenAddress(SitePage("/special.htm"), true);
        break;
    // Both links open the same File Open command; the kind of file isn't passed on.
    case StartPageAction::OpenMidiOnComputer:
    case StartPageAction::OpenScoreOnComputer:
        run(ID_FILE_OPEN);
        break;
    case StartPageAction::CreateNewSong:
        run(ID_FILE_NEW);
        break;
    case StartPageAction::GettingStarted:
        ShowHelpTopic(kGettingStartedTopic);
        break;
    case StartPageAction::Help:
        ShowHelpTopic(kHelpContentsTopic);
        break;
    case StartPageAction::DeviceSetup:
        run(ID_MIDI_QUICK_SETUP);
        break;
    case StartPageAction::VisitWebSite:
        OpenAddress(GetWebSiteAddress(), true);
        break;
    case StartPageAction::SetUpInternetBrowser:
        ShowBrowserChoice();
        break;
    case StartPageAction::Forum:
        // The start page asks for the built-in web view here, while the information page's Forum
        // command asks for the desktop's browser.
        OpenAddress(SitePage("/forum.htm"), true);
        break;
    }
}

// The parent already has its new size when this event arrives. Setting the geometry leads to
// resizeEvent, which fits the browser. The event is passed on, not consumed, so the parent still
// handles it.
bool CFrontPanelWnd::eventFilter(QObject* pWatched, QEvent* event) {
    if (pWatched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(pWatched, event);
}

void CFrontPanelWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A size change can come before CreateControl, when there is no browser. A panel 1200 pixels
    // wide gets a browser of 780, with 420 pixels of ground to its right; one of 600 is filled.
    if (m_pBrowser != nullptr)
        m_pBrowser->setGeometry(0, 0, std::min(width(), kStartPageWidth), height());
}

void CFrontPanelWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kStartPageGround);
}
