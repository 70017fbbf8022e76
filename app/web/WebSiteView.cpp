/*
 * Runs a web browser window around one engine page and decides for each main-frame navigation
 * whether the page is shown or the link is downloaded. Addresses from the location box, bookmarks
 * and the application go through NavigateToURL; the engine then asks CWebPage, which checks the
 * scheme and calls BeforeNavigate. Two flags shared by the input watch, the navigation check and
 * the profile's download signal tie a download to something the user did. A static registrar
 * installs the view's factory when the library loads. Without an engine or a browser, the view
 * paints the address instead.
 */
#include "app/web/WebSiteView.h"

#include "app/shell/bookmarks/BookmarkDialogs.h"
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/core/StringTable.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#if QUILLORA_WEB_ENGINE
#include <QPrintDialog>
#include <QPrinter>
#endif
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#if QUILLORA_WEB_ENGINE
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <unistd.h>

#if QUILLORA_WEB_ENGINE
namespace QtWebEngineCore {
// The web engine's start-up step (the shared OpenGL context), exported by its library.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore
#endif

namespace {

constexpr int kBrowserMargin = 2;
// The text ends with a space because paintEvent appends the address straight to it.
constexpr const char* kNoBrowser =
    "Quillora is not able to display web pages itself, perhaps because its web browser "
    "component is not (completely) installed on your system.  Instead, please use your "
    "favorite Internet browser to visit this page: ";
constexpr const char* kNoPageToSave = "There is no current web page to save in bookmark folder.";
constexpr const char* kOtherSchemeRefused = "Quillora does not open this address: ";
constexpr const char* kDownloadNeedsClick =
    "The page asked for a download by itself: click its link to download the file.";

// The program's web pages open in this view once the library is loaded.
struct CWebViewRegistrar {
    // Runs while the library's statics are set up, so the process settings are made before a view
    // can start the engine. The two services then let the shell create and steer this view through
    // CView pointers alone.
    CWebViewRegistrar() {
        PrepareWebViewProcess();
        HtmlPageServices& services = GetHtmlPageServices();
        services.makeWebView = [] { return new CWebSiteView; };
        // The shell passes a plain CView, so a view of another class, or null, fails the cast and
        // gets FALSE instead of a wrong call.
        services.navigateWebView = [](CView* pView, const std::string& address) -> BOOL {
            auto* pWebView = dynamic_cast<CWebSiteView*>(pView);
            return pWebView != nullptr ? pWebView->NavigateToURL(address) : FALSE;
        };
    }
} s_webViewRegistrar;

} // namespace

#if QUILLORA_WEB_ENGINE
// The page: every navigation is first offered to the view. An address of a scheme the
// browser does not show is never handed to another program by the engine itself (the view
// asks first), and a local page reads no other local file.
class CWebPage : public QWebEnginePage {
public:
    // The page is a child of the web view, not of the browser widget. It keeps a plain pointer
    // back to the view, which is why the view's destructor deletes the page itself.
    CWebPage(QWebEngineProfile* pProfile, CWebSiteView* pView)
        : QWebEnginePage(pProfile, pView), m_pView(pView) {
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    }

protected:
    // The scheme check covers subframes too, but they skip BeforeNavigate. A frame inside a page
    // therefore adds nothing to the history and does not use up the user's request. For example, a
    // "mailto" link is refused here with a word in the status bar, in whichever frame it stands.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool bMainFrame) override {
        if (!IsShownWebScheme(url.scheme().toLower().toStdString())) {
            GetUserMessages().SetStatusText(kOtherSchemeRefused + url.toString().toStdString());
            return false;
        }
        if (!bMainFrame)
            return true;
        return m_pView->BeforeNavigate(url.toString().toStdString());
    }
    // A new window is allowed: the page opens in this view.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    CWebSiteView* m_pView;
};
#endif

// Read once, in the view's constructor: a change affects views made afterwards, not those already
// open.
bool CWebSiteView::s_bMakeBrowser = true;
// Compares exactly, so the caller must pass the scheme in lower case: "http" is shown, "HTTP" is
// not. An empty scheme matches nothing and is refused.
bool IsShownWebScheme(const std::string& scheme) {
    for (const char* shown : {"http", "https", "ftp", "file", "data", "about", "blob"})
        if (scheme == shown)
            return true;
    return false;
}

namespace {

// Marks the view's user input: a mouse press or a key press in its page. It lives with the
// view, and compares the objects that get events with the page's widget only by address.
class CUserInputWatch : public QObject {
public:
    // The filter sits on the application object because the engine's inner widget gets the input
    // and may be known only later, through the focus proxy. The owner deletes the watch, and Qt
    // then drops the filter.
    CUserInputWatch(QObject* pOwner, QWidget* pBrowser, std::function<void()> onInput)
        : QObject(pOwner), m_pBrowser(pBrowser), m_onInput(std::move(onInput)) {
        QApplication::instance()->installEventFilter(this);
    }

protected:
    // Answers false on each path, so the watch observes events and never keeps one from its
    // receiver. Presses on the view's own buttons or location box are other widgets and do not
    // count as input in the page.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        const QEvent::Type type = pEvent->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
            return false;
        // The page's own widget (the browser's focus proxy) gets the user's input.
        QWidget* pBrowser = m_pBrowser.data();
        if (pBrowser != nullptr && (pWatched == pBrowser || pWatched == pBrowser->focusProxy()))
            m_onInput();
        return false;
    }

private:
    // Becomes null when the browser widget is deleted. The watch itself lives on until the view's
    // QObject base goes, and the null keeps it from calling back into a view already partly
    // destroyed.
    QPointer<QWidget> m_pBrowser;
    std::function<void()> m_onInput;
};

} // namespace

// Fixed when the program is built. A true answer does not mean that a given view has a browser,
// since s_bMakeBrowser can still prevent that.
bool CWebSiteView::HasWebEngine() {
    return QUILLORA_WEB_ENGINE != 0;
}

CInitialWebPageDlg::CInitialWebPageDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Initial Web Page"));
    auto* pEdit = new QLineEdit(this);
    pEdit->setMinimumWidth(360);
    // The id links the edit field to DoDataExchange, which names the field by IDC_ADDRESS.
    SetControlId(pEdit, IDC_ADDRESS);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CInitialWebPageDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CInitialWebPageDlg::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("What web page would you like to be initially "
                                                 "displayed whenever you choose the Browse "
                                                 "command?"),
                                  this));
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("URL:"), this));
    pRow->addWidget(pEdit);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
}

// Ties the field to m_strAddress, which the caller fills before DoModal and reads after IDOK.
void CInitialWebPageDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_ADDRESS, m_strAddress);
}

// Must run before the engine starts, since the engine takes these settings from the environment at
// its start. The last argument 0 of setenv leaves a variable alone that is already set, so a value
// given from outside wins.
void PrepareWebViewProcess() {
    if (!CWebSiteView::HasWebEngine())
        return;
    // The page process runs without its sandbox when the program runs as root (which it
    // refuses otherwise), and draws in software where there is no GPU.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#if QUILLORA_WEB_ENGINE
    // Opened after the application object (WebViewLoader.h): the engine's own start-up step
    // for the shared OpenGL context, which it runs when the application object is made.
    if (QCoreApplication::instance() != nullptr)
        QtWebEngineCore::initialize();
#endif
}

CWebSiteView::CWebSiteView() : m_downloads(this) {
    auto button = [this](const char* pszText, const char* pszTip) {
        auto* pButton = new QPushButton(QString::fromUtf8(pszText), this);
        pButton->setToolTip(QString::fromUtf8(pszTip));
        // Without focus on a click, the buttons leave the keyboard with the page or the location
        // box.
        pButton->setFocusPolicy(Qt::NoFocus);
        return pButton;
    };
    m_pExit = button("Exit", "Close web browser window");
    m_pBack = button("Back", "Go to previously visited web page. Double click to exit browser.");
    m_pForward = button("Forward", "Go to more recently visited web page");
    m_pStop = button("Stop", "Stop download in progress");
    m_pLabel = new QLabel(QStringLiteral("Location:"), this);
    m_pLocation = new QComboBox(this);
    m_pLocation->setEditable(true);
    // Qt would otherwise add typed text to the list by itself. Record does the inserting, so that
    // the list follows m_history.
    m_pLocation->setInsertPolicy(QComboBox::NoInsert);
    m_pLocation->setToolTip(QStringLiteral("Use 'Enter' key after typing in web page address"));
    if (s_bMakeBrowser)
        MakeBrowser();

    // Posted rather than closed directly: the command destroys the frame, and the button's click
    // handler should have returned by then.
    QObject::connect(m_pExit, &QPushButton::clicked, this,
                     [this] { PostMessage(WM_COMMAND, ID_WEB_EXIT, 0); });
    QObject::connect(m_pBack, &QPushButton::clicked, this,
                     [this] { PageAction(ID_WEB_BACK); });
    QObject::connect(m_pForward, &QPushButton::clicked, this,
                     [this] { PageAction(ID_WEB_FORWARD); });
    QObject::connect(m_pStop, &QPushButton::clicked, this,
                     [this] { PageAction(ID_WEB_STOP); });
    QObject::connect(m_pLocation->lineEdit(), &QLineEdit::returnPressed, this,
                     [this] { OnEnterUrl(); });
    // Qt sends activated for a choice made by the user, not for changes made in code, so the
    // insertions in Record start no navigation.
    QObject::connect(m_pLocation, &QComboBox::activated, this, [this](int nIndex) {
        const std::string address = m_pLocation->itemText(nIndex).toStdString();
        if (!address.empty())
            NavigateToURL(address);
    });
    auto close = [this] {
        if (CMDIChildWnd* pFrame = GetParentFrame())
            pFrame->DestroyWindow();
    };
    OnCommand(ID_WEB_EXIT, close);
    OnCommand(ID_WEB_CLOSE_WINDOW, close);
    OnCommand(ID_WEB_BACK, [this] { PageAction(ID_WEB_BACK); });
    OnCommand(ID_WEB_FORWARD, [this] { PageAction(ID_WEB_FORWARD); });
    OnCommand(ID_WEB_STOP, [this] { PageAction(ID_WEB_STOP); });
    OnCommand(ID_WEB_ENTER, [this] { OnEnterUrl(); });
    OnCommand(ID_WEB_PRINT, [this] { PrintPage(); });
    OnCommand(ID_WEB_COPY, [this] {
        m_pLocation->lineEdit()->selectAll();
        m_pLocation->lineEdit()->copy();
    });
    OnCommand(ID_WEB_PASTE, [this] {
        m_pLocation->lineEdit()->selectAll();
        m_pLocation->lineEdit()->paste();
    });
    OnCommand(ID_WEB_INITIAL_PAGE, [this] {
        CInitialWebPageDlg dialog(this);
        dialog.m_strAddress = PageAddress();
        if (dialog.DoModal() == IDOK)
            GetShellSettings().WriteInitialWebPage(CompleteWebAddress(dialog.m_strAddress));
    });
    OnCommand(ID_WEB_SAVE_BOOKMARK, [this] { SaveBookmark(&GetBookmarks()); });
    // The command id selects the folder. An id in the range that matches no folder does nothing.
    OnCommandRange(kFirstBookmarkSaveId, kLastBookmarkFolderId, [this](UINT nID) {
        if (CBookmarkFolder* pFolder = GetBookmarks().FindFolder(nID))
            SaveBookmark(pFolder);
    });
    OnCommandRange(kFirstBookmarkNavigateId, kLastBookmarkLinkId, [this](UINT nID) {
        std::string address;
        if (GetBookmarks().FindLinkAddress(nID, address))
            NavigateToURL(address);
    });
    std::string caption;
    LoadString(kWebSiteCaptionId, caption);
    setWindowTitle(QString::fromStdString(caption));
    // The window's activation focuses the view, which hands the keyboard to the page.
    setFocusPolicy(Qt::StrongFocus);
    // Needs the buttons, label and location box to exist, so it comes after they are made.
    FitBrowser();
}

// Takes things down while the members are still alive: first the signals, then the page, then the
// widgets. Left to the base classes, this would happen after the history, the downloads and the
// flags are gone, and a late signal could reach them.
CWebSiteView::~CWebSiteView() {
#if QUILLORA_WEB_ENGINE
    // The page goes before the profile's connections to this view.
    if (m_pBrowser != nullptr) {
        // The default profile is shared and outlives this view, so its download signal has to be
        // cut here.
        QObject::disconnect(QWebEngineProfile::defaultProfile(), nullptr, this, nullptr);
        QObject::disconnect(m_pBrowser, nullptr, this, nullptr);
        QObject::disconnect(m_pPage, nullptr, this, nullptr);
        // Detaches the page from the browser first, so the browser does not keep a pointer to a
        // deleted page. The page belongs to the view, so detaching does not delete it and the next
        // line must.
        m_pBrowser->setPage(nullptr);
        delete m_pPage;
    }
#endif
    // The controls go while this is still the view: their last signals reach its handlers.
    QObject::disconnect(m_pLocation, nullptr, this, nullptr);
    QObject::disconnect(m_pLocation->lineEdit(), nullptr, this, nullptr);
    // Direct children only: deleting a widget deletes its own children too, and a deeper search
    // would put those in the list for a second delete. The list is a copy, so it stays valid while
    // the children leave the view.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void CWebSiteView::OnInitialUpdate() {
    if (CMDIChildWnd* pFrame = GetParentFrame())
        pFrame->MDIMaximize();
    std::string caption;
    // The document keeps its title when the caption string cannot be loaded.
    if (CDocument* pDoc = GetDocument(); pDoc != nullptr && LoadString(kWebSiteCaptionId, caption) > 0)
        pDoc->SetTitle(caption);
    FitBrowser();
}

// Sets the request flag before loading, because the engine's navigation check comes back to
// BeforeNavigate, which reads it. TRUE means that the load was started, not that the page arrived:
// the engine loads asynchronously and may still turn the address into a download.
BOOL CWebSiteView::NavigateToURL(const std::string& address) {
    // The user's own going there (a typed address, a bookmark, a command).
    m_bUserAsked = true;
    // Kept before the browser is tested, since paintEvent shows this address when there is none.
    // It holds the last address asked for here; links followed in the page do not change it, and
    // PageAddress gives the current one.
    m_strAddress = address;
    m_pLocation->setEditText(QString::fromStdString(address));
    // Without a browser the view says where to go instead.
    if (m_pBrowser == nullptr) {
        update();
        return FALSE;
    }
#if QUILLORA_WEB_ENGINE
    const QUrl url(QString::fromStdString(address));
    if (!url.isValid())
        return FALSE;
    m_pBrowser->load(url);
    return TRUE;
#else
    return FALSE;
#endif
}

// Creates the browser and its page and connects them to the view. In a build without the engine it
// does nothing, m_pBrowser stays null, and the other methods test for that.
void CWebSiteView::MakeBrowser() {
#if QUILLORA_WEB_ENGINE
    m_pBrowser = new QWebEngineView(this);
    m_pPage = new CWebPage(QWebEngineProfile::defaultProfile(), this);
    m_pBrowser->setPage(m_pPage);
    QObject::connect(m_pPage, &QWebEnginePage::linkHovered, this, [](const QString& url) {
        if (url.isEmpty())
            GetUserMessages().SetDefaultStatusText();
        else
            GetUserMessages().SetStatusText(url.toStdString());
    });
    // Ends the time in which an answer may count as the requested file, whether the load succeeded
    // or failed. Otherwise a download started later by the page's script would pass as the user's.
    QObject::connect(m_pBrowser, &QWebEngineView::loadFinished, this, [this](bool) {
        m_bLoadFromUser = false;
        FitBrowser();
    });
    new CUserInputWatch(this, m_pBrowser, [this] { m_bUserAsked = true; });
    // A link that the site answers with a file (one with a query, which is browsed first).
    QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                     this, [this](QWebEngineDownloadRequest* pRequest) {
                         // The profile reports downloads of the pages of each view that shares it,
                         // so a view must pass over those of another page.
                         if (pRequest->page() != m_pPage)
                             return;
                         const std::string address = pRequest->url().toString().toStdString();
                         const std::string name = pRequest->downloadFileName().toStdString();
                         // The engine's own download is dropped, and the file is fetched again by
                         // m_downloads from the address read above.
                         pRequest->cancel();
                         // Classifies the file name in the answer, not the address: a link with a
                         // query may look like a page and still deliver a zip file. A name classed
                         // as Page is dropped without using up the user's request.
                         const WebLinkKind kind = ClassifyWebLink(name);
                         // The answer to a page the user asked for may be the file.
                         if (kind != WebLinkKind::Page && !TakeUserRequest(m_bLoadFromUser))
                             return;
                         if (kind == WebLinkKind::ZipFile)
                             m_downloads.DownloadZipFile(address);
                         else if (kind == WebLinkKind::MidiFile)
                             m_downloads.DownloadMidiFile(address);
                     });
#endif
}

// Serves both the buttons and the menu commands. An id other than back or forward means stop.
void CWebSiteView::PageAction(UINT nID) {
#if QUILLORA_WEB_ENGINE
    if (m_pBrowser == nullptr)
        return;
    m_pBrowser->triggerPageAction(nID == ID_WEB_BACK      ? QWebEnginePage::Back
                                  : nID == ID_WEB_FORWARD ? QWebEnginePage::Forward
                                                          : QWebEnginePage::Stop);
#else
    (void)nID;
#endif
}

void CWebSiteView::PrintPage() {
#if QUILLORA_WEB_ENGINE
    if (m_pBrowser == nullptr)
        return;
    // Shared with the handler below, whose captured copy keeps the printer alive until printing
    // ends. The single-shot connection then removes the handler and with it the last copy. If the
    // dialog is cancelled, the printer goes when this method returns.
    auto printer = std::make_shared<QPrinter>();
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() == QDialog::Accepted) {
        // The printer must outlive the printing, which ends after this call.
        QObject::connect(m_pBrowser, &QWebEngineView::printFinished, this, [printer](bool) {},
                         Qt::SingleShotConnection);
        m_pBrowser->print(printer.get());
    }
#endif
}

std::string CWebSiteView::PageAddress() const {
#if QUILLORA_WEB_ENGINE
    if (m_pBrowser != nullptr)
        return m_pBrowser->url().toString().toStdString();
#endif
    return std::string();
}

std::string CWebSiteView::PageTitle() const {
#if QUILLORA_WEB_ENGINE
    if (m_pBrowser != nullptr)
        return m_pBrowser->title().toStdString();
#endif
    return std::string();
}

// Keeps the location list in step with m_history: same order, same limit. With 100 entries, a new
// address makes 101 and the loop removes the one at index 100. An address equal to the newest
// changes neither.
void CWebSiteView::Record(const std::string& address) {
    if (!m_history.Visit(address))
        return;
    m_pLocation->insertItem(0, QString::fromStdString(address));
    while (m_pLocation->count() > static_cast<int>(kWebHistoryLength))
        m_pLocation->removeItem(m_pLocation->count() - 1);
    // Set after the list changes, since inserting and removing items can change the text in the
    // box.
    m_pLocation->setEditText(QString::fromStdString(address));
}

// One request pays for one download: both flags are cleared whatever the answer. The argument is
// passed by value, so a caller may hand in m_bLoadFromUser although it is cleared here. For
// example, after one click a first file is accepted, and a second without new input is refused
// with the status text.
bool CWebSiteView::TakeUserRequest(bool bAlsoAllowed) {
    const bool bAsked = m_bUserAsked || bAlsoAllowed;
    m_bUserAsked = false;
    m_bLoadFromUser = false;
    if (!bAsked)
        GetUserMessages().SetStatusText(kDownloadNeedsClick);
    return bAsked;
}

// Answers the engine: true lets the navigation go on, false stops it. File links return before
// Record, so they do not enter the history here.
bool CWebSiteView::BeforeNavigate(const std::string& address) {
    switch (ClassifyWebLink(address)) {
    case WebLinkKind::MidiFile:
        // A download needs the user's click (or typed address): a page's script alone
        // starts none.
        if (!TakeUserRequest(false))
            return false;
        // The answer is turned round: when the download takes the link, the engine must not follow
        // it as well. When it does not, the engine goes to the address as to a page.
        return m_downloads.DownloadMidiFile(address) == FALSE;
    case WebLinkKind::ZipFile:
        if (!TakeUserRequest(false))
            return false;
        return m_downloads.DownloadZipFile(address) == FALSE;
    case WebLinkKind::Page:
        break;
    }
    // A page the user asked for may be answered with a file; the request is used up.
    m_bLoadFromUser = m_bUserAsked;
    m_bUserAsked = false;
    // Recorded when the navigation is accepted, before the page has loaded, so an address whose
    // load fails later is in the history too.
    Record(address);
    return true;
}


void CWebSiteView::OnEnterUrl() {
    const std::string typed = m_pLocation->currentText().trimmed().toStdString();
    if (typed.empty())
        return;
    const std::string address = CompleteWebAddress(typed);
    m_pLocation->setEditText(QString::fromStdString(address));
    NavigateToURL(address);
}

// The exit button is missing from the list because FitBrowser handles it: it shrinks the button to
// nothing in full window and gives it its size back afterwards.
void CWebSiteView::SetFullWindow(BOOL bFullWindow) {
    m_bFullWindow = bFullWindow;
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pLocation), static_cast<QWidget*>(m_pLabel),
                             static_cast<QWidget*>(m_pBack), static_cast<QWidget*>(m_pForward),
                             static_cast<QWidget*>(m_pStop)})
        pWidget->setVisible(!bFullWindow);
    FitBrowser();
}

// Needs a loaded page: without an address it shows a message and stops. A page without a title is
// offered under its address. Cancelling, or leaving the address or title empty in the dialog, adds
// nothing.
void CWebSiteView::SaveBookmark(CBookmarkFolder* pFolder) {
    const std::string address = PageAddress();
    if (address.empty()) {
        GetUserMessages().MessageBox(kNoPageToSave, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string title = PageTitle();
    if (title.empty())
        title = address;
    CBookmarkDlg dialog(TRUE, this);
    // The root folder is recognised by its pointer and shown under a fixed name.
    dialog.m_strFolder =
        pFolder == &GetBookmarks() ? std::string("Bookmarks") : pFolder->GetName();
    dialog.m_strAddress = address;
    dialog.m_strTitle = title;
    if (dialog.DoModal() != IDOK || dialog.m_strAddress.empty() || dialog.m_strTitle.empty())
        return;
    pFolder->AddLink(address, dialog.m_strTitle);
    GetBookmarks().WriteFile(GetBookmarksFile());
}

// Places the controls by hand, without a Qt layout, so it must run after each change of size or of
// full window. Example: in a view of 800 by 600 with a row 24 high, four buttons 50 wide and a
// label hint of 50, the label starts at 204 and the location box at 258 with width 540. The page
// area then starts at 26 and measures 798 by 572.
void CWebSiteView::FitBrowser() {
    const int cx = width();
    const int cy = height();
    int nTop = 0;
    if (!m_bFullWindow) {
        const int nRow = m_pLocation->sizeHint().height();
        int x = 0;
        for (QPushButton* pButton : {m_pExit, m_pBack, m_pForward, m_pStop}) {
            const int w = pButton->sizeHint().width();
            pButton->setGeometry(x, 0, w, nRow);
            x += w;
        }
        const int nLabel = m_pLabel->sizeHint().width() + 4;
        m_pLabel->setGeometry(x + 4, 0, nLabel, nRow);
        x += nLabel + 4;
        // Stays at least 40 wide, so in a narrow view the box runs past the right edge rather than
        // getting a negative width.
        m_pLocation->setGeometry(x, 0, std::max(cx - x - kBrowserMargin, 40), nRow);
        nTop = nRow + kBrowserMargin;
    } else {
        m_pExit->setGeometry(0, 0, 0, 0);
    }
    // Stored even without a browser, because paintEvent draws its message there. The limits at 0
    // keep the size from going negative in a tiny view.
    m_browserArea = QRect(0, nTop, std::max(cx - kBrowserMargin, 0),
                          std::max(cy - nTop - kBrowserMargin, 0));
#if QUILLORA_WEB_ENGINE
    if (m_pBrowser != nullptr)
        m_pBrowser->setGeometry(m_browserArea);
#endif
    update();
}

// Hands the focus on with its original reason, so the engine can tell a Tab from a click. The
// frame's controls are switched only when the shell has set that service.
void CWebSiteView::focusInEvent(QFocusEvent* event) {
    CView::focusInEvent(event);
#if QUILLORA_WEB_ENGINE
    if (m_pBrowser != nullptr)
        m_pBrowser->setFocus(event->reason());
#endif
    const HtmlPageServices& services = GetHtmlPageServices();
    if (services.showFrameControls)
        services.showFrameControls(kWebWindowControls);
}

void CWebSiteView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    FitBrowser();
}

// With a browser there is nothing more to draw, since its widget covers the area. Otherwise the
// message and the last address asked for are drawn there, wrapped and 16 pixels in from each side.
void CWebSiteView::paintEvent(QPaintEvent* event) {
    CView::paintEvent(event);
    if (m_pBrowser != nullptr)
        return;
    QPainter painter(this);
    painter.fillRect(m_browserArea, palette().base());
    painter.setPen(palette().text().color());
    const QRect text = m_browserArea.adjusted(16, 16, -16, -16);
    painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromLatin1(kNoBrowser) + QString::fromStdString(m_strAddress));
}
