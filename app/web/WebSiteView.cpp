#include "app/web/WebSiteView.h"

#include "app/shell/bookmarks/BookmarkDialogs.h"
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kBrowserMargin = 2;
constexpr const char* kWebViewTitle = "Browse the Internet";
constexpr const char* kNoPageToSave = "There is no current web page to save in bookmark folder.";

// The program's web pages open in this view once the library is loaded.
struct CWebViewRegistrar {
    CWebViewRegistrar() {
        PrepareWebViewProcess();
        HtmlPageServices& services = GetHtmlPageServices();
        services.makeWebView = [] { return new CWebSiteView; };
        services.navigateWebView = [](CView* pView, const std::string& address) -> BOOL {
            auto* pWebView = dynamic_cast<CWebSiteView*>(pView);
            return pWebView != nullptr ? pWebView->NavigateToURL(address) : FALSE;
        };
    }
} s_webViewRegistrar;

} // namespace

// The page: every navigation is first offered to the view.
class CWebPage : public QWebEnginePage {
public:
    CWebPage(QWebEngineProfile* pProfile, CWebSiteView* pView)
        : QWebEnginePage(pProfile, pView), m_pView(pView) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool bMainFrame) override {
        if (!bMainFrame)
            return true;
        return m_pView->BeforeNavigate(url.toString().toStdString());
    }
    // A new window is allowed: the page opens in this view.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    CWebSiteView* m_pView;
};

CInitialWebPageDlg::CInitialWebPageDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Initial Web Page"));
    auto* pEdit = new QLineEdit(this);
    pEdit->setMinimumWidth(360);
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

void CInitialWebPageDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_ADDRESS, m_strAddress);
}

void PrepareWebViewProcess() {
    // The page process runs without its sandbox when the program runs as root (which it
    // refuses otherwise), and draws in software where there is no GPU.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

CWebSiteView::CWebSiteView() : m_downloads(this) {
    auto button = [this](const char* pszText, const char* pszTip) {
        auto* pButton = new QPushButton(QString::fromUtf8(pszText), this);
        pButton->setToolTip(QString::fromUtf8(pszTip));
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
    m_pLocation->setInsertPolicy(QComboBox::NoInsert);
    m_pLocation->setToolTip(QStringLiteral("Use 'Enter' key after typing in web page address"));
    m_pBrowser = new QWebEngineView(this);
    m_pPage = new CWebPage(QWebEngineProfile::defaultProfile(), this);
    m_pBrowser->setPage(m_pPage);

    QObject::connect(m_pExit, &QPushButton::clicked, this,
                     [this] { PostMessage(WM_COMMAND, ID_WEB_EXIT, 0); });
    QObject::connect(m_pBack, &QPushButton::clicked, this,
                     [this] { m_pBrowser->triggerPageAction(QWebEnginePage::Back); });
    QObject::connect(m_pForward, &QPushButton::clicked, this,
                     [this] { m_pBrowser->triggerPageAction(QWebEnginePage::Forward); });
    QObject::connect(m_pStop, &QPushButton::clicked, this,
                     [this] { m_pBrowser->triggerPageAction(QWebEnginePage::Stop); });
    QObject::connect(m_pLocation->lineEdit(), &QLineEdit::returnPressed, this,
                     [this] { OnEnterUrl(); });
    QObject::connect(m_pLocation, &QComboBox::activated, this, [this](int nIndex) {
        const std::string address = m_pLocation->itemText(nIndex).toStdString();
        if (!address.empty())
            NavigateToURL(address);
    });
    QObject::connect(m_pPage, &QWebEnginePage::linkHovered, this, [](const QString& url) {
        if (url.isEmpty())
            GetUserMessages().SetDefaultStatusText();
        else
            GetUserMessages().SetStatusText(url.toStdString());
    });
    QObject::connect(m_pBrowser, &QWebEngineView::loadFinished, this, [this](bool) {
        FitBrowser();
    });
    // A link that the site answers with a file (one with a query, which is browsed first).
    QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                     this, [this](QWebEngineDownloadRequest* pRequest) {
                         if (pRequest->page() != m_pPage)
                             return;
                         const std::string address = pRequest->url().toString().toStdString();
                         const std::string name = pRequest->downloadFileName().toStdString();
                         pRequest->cancel();
                         const WebLinkKind kind = ClassifyWebLink(name);
                         if (kind == WebLinkKind::ZipFile)
                             m_downloads.DownloadZipFile(address);
                         else if (kind == WebLinkKind::MidiFile)
                             m_downloads.DownloadMidiFile(address);
                     });

    auto close = [this] {
        if (CMDIChildWnd* pFrame = GetParentFrame())
            pFrame->DestroyWindow();
    };
    OnCommand(ID_WEB_EXIT, close);
    OnCommand(ID_WEB_CLOSE_WINDOW, close);
    OnCommand(ID_WEB_BACK, [this] { m_pBrowser->triggerPageAction(QWebEnginePage::Back); });
    OnCommand(ID_WEB_FORWARD, [this] { m_pBrowser->triggerPageAction(QWebEnginePage::Forward); });
    OnCommand(ID_WEB_STOP, [this] { m_pBrowser->triggerPageAction(QWebEnginePage::Stop); });
    OnCommand(ID_WEB_ENTER, [this] { OnEnterUrl(); });
    OnCommand(ID_WEB_PRINT, [this] {
        auto printer = std::make_shared<QPrinter>();
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() == QDialog::Accepted) {
            // The printer must outlive the printing, which ends after this call.
            QObject::connect(m_pBrowser, &QWebEngineView::printFinished, this,
                             [printer](bool) {}, Qt::SingleShotConnection);
            m_pBrowser->print(printer.get());
        }
    });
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
        dialog.m_strAddress = m_pBrowser->url().toString().toStdString();
        if (dialog.DoModal() == IDOK)
            GetShellSettings().WriteInitialWebPage(CompleteWebAddress(dialog.m_strAddress));
    });
    OnCommand(ID_WEB_SAVE_BOOKMARK, [this] { SaveBookmark(&GetBookmarks()); });
    OnCommandRange(kFirstBookmarkSaveId, kLastBookmarkFolderId, [this](UINT nID) {
        if (CBookmarkFolder* pFolder = GetBookmarks().FindFolder(nID))
            SaveBookmark(pFolder);
    });
    OnCommandRange(kFirstBookmarkNavigateId, kLastBookmarkLinkId, [this](UINT nID) {
        std::string address;
        if (GetBookmarks().FindLinkAddress(nID, address))
            NavigateToURL(address);
    });
    setWindowTitle(QString::fromLatin1(kWebViewTitle));
    // The window's activation focuses the view, which hands the keyboard to the page.
    setFocusPolicy(Qt::StrongFocus);
    FitBrowser();
}

CWebSiteView::~CWebSiteView() {
    // The page goes before the profile's connections to this view.
    QObject::disconnect(QWebEngineProfile::defaultProfile(), nullptr, this, nullptr);
    QObject::disconnect(m_pBrowser, nullptr, this, nullptr);
    QObject::disconnect(m_pPage, nullptr, this, nullptr);
    m_pBrowser->setPage(nullptr);
    delete m_pPage;
    // The controls go while this is still the view: their last signals reach its handlers.
    QObject::disconnect(m_pLocation, nullptr, this, nullptr);
    QObject::disconnect(m_pLocation->lineEdit(), nullptr, this, nullptr);
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void CWebSiteView::OnInitialUpdate() {
    if (CMDIChildWnd* pFrame = GetParentFrame())
        pFrame->MDIMaximize();
    if (CDocument* pDoc = GetDocument())
        pDoc->SetTitle(kWebViewTitle);
    FitBrowser();
}

BOOL CWebSiteView::NavigateToURL(const std::string& address) {
    m_strAddress = address;
    m_pLocation->setEditText(QString::fromStdString(address));
    if (m_pBrowser == nullptr)
        return FALSE;
    const QUrl url(QString::fromStdString(address));
    if (!url.isValid())
        return FALSE;
    m_pBrowser->load(url);
    return TRUE;
}

void CWebSiteView::Record(const std::string& address) {
    if (!m_history.Visit(address))
        return;
    m_pLocation->insertItem(0, QString::fromStdString(address));
    while (m_pLocation->count() > static_cast<int>(kWebHistoryLength))
        m_pLocation->removeItem(m_pLocation->count() - 1);
    m_pLocation->setEditText(QString::fromStdString(address));
}

bool CWebSiteView::BeforeNavigate(const std::string& address) {
    switch (ClassifyWebLink(address)) {
    case WebLinkKind::MidiFile:
        return m_downloads.DownloadMidiFile(address) == FALSE;
    case WebLinkKind::ZipFile:
        return m_downloads.DownloadZipFile(address) == FALSE;
    case WebLinkKind::Page:
        break;
    }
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

void CWebSiteView::SetFullWindow(BOOL bFullWindow) {
    m_bFullWindow = bFullWindow;
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pLocation), static_cast<QWidget*>(m_pLabel),
                             static_cast<QWidget*>(m_pBack), static_cast<QWidget*>(m_pForward),
                             static_cast<QWidget*>(m_pStop)})
        pWidget->setVisible(!bFullWindow);
    FitBrowser();
}

void CWebSiteView::SaveBookmark(CBookmarkFolder* pFolder) {
    const std::string address = m_pBrowser->url().toString().toStdString();
    if (address.empty()) {
        GetUserMessages().MessageBox(kNoPageToSave, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string title = m_pBrowser->title().toStdString();
    if (title.empty())
        title = address;
    CBookmarkDlg dialog(TRUE, this);
    dialog.m_strFolder =
        pFolder == &GetBookmarks() ? std::string("Bookmarks") : pFolder->GetName();
    dialog.m_strAddress = address;
    dialog.m_strTitle = title;
    if (dialog.DoModal() != IDOK || dialog.m_strAddress.empty() || dialog.m_strTitle.empty())
        return;
    pFolder->AddLink(address, dialog.m_strTitle);
    GetBookmarks().WriteFile(GetBookmarksFile());
}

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
        m_pLocation->setGeometry(x, 0, std::max(cx - x - kBrowserMargin, 40), nRow);
        nTop = nRow + kBrowserMargin;
    } else {
        m_pExit->setGeometry(0, 0, 0, 0);
    }
    m_pBrowser->setGeometry(0, nTop, std::max(cx - kBrowserMargin, 0),
                            std::max(cy - nTop - kBrowserMargin, 0));
}

void CWebSiteView::focusInEvent(QFocusEvent* event) {
    CView::focusInEvent(event);
    m_pBrowser->setFocus(event->reason());
    const HtmlPageServices& services = GetHtmlPageServices();
    if (services.showFrameControls)
        services.showFrameControls(kWebWindowControls);
}

void CWebSiteView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    FitBrowser();
}
