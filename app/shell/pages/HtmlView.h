// The built-in HTML pages in windows: the page browser (a text browser that serves the
// pages' "RES:" images and reports a clicked link by its name), the information page view
// of a document window, and the start page that the main frame shows while no score is open.
#pragma once

#include "app/shell/pages/HtmlPages.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

#include <QTextBrowser>

#include <functional>
#include <string>

class QUrl;

class CPageBrowser : public QTextBrowser {
public:
    explicit CPageBrowser(QWidget* pParent = nullptr);
    // Shows the page's HTML (its point sizes given to the browser as styles it reads).
    void SetPageHtml(const std::string& html);
    // The link name of a clicked link's address ("OpenFile:<n>" keeps its case).
    static std::string LinkNameFromUrl(const QUrl& url);
    // Called with the link name of every clicked link.
    std::function<void(const std::string&)> m_onLink;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// The information page's document: it holds nothing.
class CQLHtmlDoc : public CDocument {};

// The largest width of a centred page.
inline constexpr int kHtmlPageWidth = 700;

class CQLHtmlView : public CView {
public:
    CQLHtmlView();
    // Builds the page from its page text (the resources' "htmlview-<id>.txt") and the
    // substitutions, and shows it; FALSE when the page has no text.
    BOOL BuildPage(UINT nPageId, const std::string& substitutions, BOOL bFullWidth);
    // The same from a page text.
    void BuildPageFromText(const std::string& pageText, const std::string& substitutions,
                           BOOL bFullWidth);
    static UINT CommandFromLinkName(const std::string& linkName) {
        return ::CommandFromLinkName(linkName);
    }
    const std::string& GetPageHtml() const { return m_html; }
    CPageBrowser* GetBrowser() const { return m_pBrowser; }
    BOOL IsFullWidth() const { return m_bFullWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceBrowser();
    CPageBrowser* m_pBrowser = nullptr;
    std::string m_html;
    BOOL m_bFullWidth = FALSE;
};

// The caption of the web window showing the program's web site ("Quillora Web Site").
inline constexpr UINT kWebSiteCaptionId = 62255;

// Where the pages' commands go: the application installs what opens web pages (the web
// view or the desktop's browser) and shows other built-in pages.
struct HtmlPageServices {
    // The address in the built-in web view (bInternal), its window captioned with the
    // string nCaptionId, or in the desktop's browser.
    std::function<void(const std::string& address, bool bInternal, UINT nCaptionId)> openAddress;
    // Shows a built-in page in a window of its own.
    std::function<void(UINT nPageId, const std::string& substitutions, BOOL bFullWidth)>
        showPage;
    // The address in the built-in web view, its window captioned with the string
    // nCaptionId: FALSE when there is none to show it (the application sets it).
    std::function<BOOL(const std::string& address, UINT nCaptionId)> openInWebView;
    // The built-in web browser's view and how it goes to an address: the web layer sets
    // them when it is built; without them web pages open in the desktop's browser.
    std::function<CView*()> makeWebView;
    std::function<BOOL(CView* pView, const std::string& address)> navigateWebView;
    // The main frame shows its bars for the kind of window that took the focus (the
    // application sets it; the web view asks with 3).
    std::function<void(int nMode)> showFrameControls;
};
HtmlPageServices& GetHtmlPageServices();

// The start page over the main frame's client area: the page "frontpanel-2178.htm" with
// the recent files put in, at most 780 pixels wide at the left, on a light yellow ground.
class CFrontPanelWnd : public QWidget {
public:
    // pRunCommand runs a command of the main frame (File New, File Open, device setup).
    CFrontPanelWnd(QWidget* pParent, std::function<void(UINT)> runCommand);
    // Makes the browser and loads the page.
    void CreateControl();
    // Loads the page again with the recent files as they are now.
    void Reload();
    void Show(BOOL bShow);
    // What a click on the link does: a recent file opens, a link of the table runs its
    // action after the click's handling has returned; other names do nothing.
    void OnLink(const std::string& linkName);
    void RunAction(int nAction);
    CPageBrowser* GetBrowser() const { return m_pBrowser; }
    const std::string& GetPageHtml() const { return m_html; }
    // The recent files (the application's list by default) and how one is opened.
    std::function<std::vector<std::string>()> m_recentFiles;
    std::function<void(const std::string&)> m_openFile;

protected:
    bool eventFilter(QObject* pWatched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(UINT)> m_runCommand;
    CPageBrowser* m_pBrowser = nullptr;
    std::string m_html;
};
inline constexpr int kStartPageWidth = 780;
