// The built-in web browser window: a location box with the history of visited addresses,
// the exit, back, forward and stop buttons, and the page. Links to MIDI, karaoke, score and
// zip files are not followed but downloaded and opened (WebDownloads.h); the page can be
// kept as a bookmark, printed, and chosen as the page that browsing starts with.
#pragma once

#include "app/shell/bookmarks/Bookmarks.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/help/DialogWithHelp.h"
#include "app/web/WebDownloads.h"
#include "app/web/WebHistory.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

#include <QRect>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QWebEngineView;
class CWebPage;

inline constexpr UINT ID_WEB_EXIT = 1108;
inline constexpr UINT ID_WEB_BACK = 1002;
inline constexpr UINT ID_WEB_FORWARD = 1003;
inline constexpr UINT ID_WEB_STOP = 1005;
inline constexpr UINT ID_WEB_ENTER = 1705;
inline constexpr UINT ID_WEB_CLOSE_WINDOW = 40015;
inline constexpr UINT ID_WEB_PRINT = 57607;
inline constexpr UINT ID_WEB_COPY = 57634;
inline constexpr UINT ID_WEB_PASTE = 57637;
// The main frame's bars for a web window.
inline constexpr int kWebWindowControls = 3;
inline constexpr UINT kFirstBookmarkNavigateId = 39000;
inline constexpr UINT kFirstBookmarkSaveId = 39800;

class CWebSiteDoc : public CDocument {};

// The initial web page (template 381).
class CInitialWebPageDlg : public CDialogWithHelp {
public:
    enum { IDD = 381, IDC_ADDRESS = 1185 };
    explicit CInitialWebPageDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    std::string m_strAddress;
};

class CWebSiteView : public CView {
public:
    CWebSiteView();
    ~CWebSiteView() override;

    // The first update: the window maximised in the client area and named.
    void OnInitialUpdate() override;
    // Shows the address in the location box and goes there: FALSE when refused.
    BOOL NavigateToURL(const std::string& address);
    // What the page does before it goes to an address: FALSE when a download took the link.
    // A download needs a click or key of the user in the page (or the user's own going to
    // an address) since the last one.
    bool BeforeNavigate(const std::string& address);

    // The typed address, completed with "http://" when it has no scheme, then gone to.
    void OnEnterUrl();
    // Hides the location row so that the page fills the view.
    void SetFullWindow(BOOL bFullWindow);
    // Saves the page as a bookmark at the end of the folder (the bookmark dialog asks).
    void SaveBookmark(CBookmarkFolder* pFolder);

    // Whether this build has the web engine; without it, or without a browser made, the
    // view paints where to go instead and navigation answers FALSE.
    static bool HasWebEngine();
    // Whether new views make their browser (tests make views without one).
    static bool s_bMakeBrowser;
    // The page's address and title (empty without a browser).
    std::string PageAddress() const;
    std::string PageTitle() const;
    const std::string& GetAddress() const { return m_strAddress; }

    const CWebHistory& GetHistory() const { return m_history; }
    QComboBox* GetLocationBox() const { return m_pLocation; }
    QWebEngineView* GetBrowser() const { return m_pBrowser; }
    CWebDownloads& GetDownloads() { return m_downloads; }
    // Set when the application opens its pages in this view.
    BOOL m_bReuse = FALSE;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The page takes the keyboard, and the main frame shows its bars for a web window.
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void MakeBrowser();
    void PageAction(UINT nID);
    void PrintPage();
    void FitBrowser();
    void Record(const std::string& address);
    // Uses up the user's request; FALSE (with a word in the status bar) when there was none.
    bool TakeUserRequest(bool bAlsoAllowed);

    QPushButton* m_pExit = nullptr;
    QPushButton* m_pBack = nullptr;
    QPushButton* m_pForward = nullptr;
    QPushButton* m_pStop = nullptr;
    QLabel* m_pLabel = nullptr;
    QComboBox* m_pLocation = nullptr;
    QWebEngineView* m_pBrowser = nullptr;
    CWebPage* m_pPage = nullptr;
    CWebDownloads m_downloads;
    CWebHistory m_history;
    std::string m_strAddress;
    BOOL m_bFullWindow = FALSE;
    // A click or key of the user in the page, or the user's going to an address, not used
    // up yet; and a page load that such a request started, whose answer may be a file.
    bool m_bUserAsked = false;
    bool m_bLoadFromUser = false;
    // Where the page goes in the view.
    QRect m_browserArea;
};

// The schemes the web view shows itself; an address of another scheme is neither shown nor
// handed to another program of the desktop.
bool IsShownWebScheme(const std::string& scheme);

// Sets what the web view needs to run in this process (the sandbox of its page process and
// software rendering where there is no GPU); before the application object is made.
void PrepareWebViewProcess();
