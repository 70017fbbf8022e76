// The application's built-in pages, bookmarks window and web view: their templates, the
// commands that open them, and the web-page service that the pages and documents use.
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/help/HelpWebPages.h"
#include "app/shell/pages/HtmlPages.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/View.h"

#include "app/shell/frames/ChildFrm.h"

namespace {

constexpr UINT IDR_HTML_PAGE = 2160;

// The first view of the template's open documents, when there is one.
CView* FirstOpenView(CDocTemplate* pTemplate) {
    if (pTemplate == nullptr)
        return nullptr;
    for (CDocument* pDoc : pTemplate->GetDocuments()) {
        // Returns in its first pass; a document without views falls through to the next one.
        for (CView* pView : pDoc->GetViews())
            return pView;
    }
    return nullptr;
}

// Opens a document without a path and returns its first view. The result is null when there is no
// template, the document does not open or it has no view.
CView* NewView(CDocTemplate* pTemplate) {
    if (pTemplate == nullptr)
        return nullptr;
    CDocument* pDoc = pTemplate->OpenDocumentFile(nullptr, TRUE);
    if (pDoc == nullptr || pDoc->GetViews().empty())
        return nullptr;
    return pDoc->GetViews().front();
}

// Takes null as well, so the result of NewView can be passed in unchecked.
void Activate(CView* pView) {
    if (CMDIChildWnd* pFrame = pView != nullptr ? pView->GetParentFrame() : nullptr)
        pFrame->MDIActivate();
}

} // namespace

// Makes the templates and fills in the hooks through which pages and bookmarks reach the
// application. The hooks capture this, so the application object must outlive their last use, and
// the page commands need this to have run first.
void CTunewrightApp::RegisterPageTemplates() {
    auto frame = [] { return new CTunewrightChildFrame; };
    m_pHtmlTemplate = new CMultiDocTemplate(
        IDR_HTML_PAGE, "\nQuillora\n\n\n\n\n", [] { return new CQLHtmlDoc; }, frame,
        [] { return new CQLHtmlView; });
    AddDocTemplateToManager(m_pHtmlTemplate);
    m_pBookmarksTemplate = new CMultiDocTemplate(
        IDR_BOOKMARKS_WINDOW, "\nBookmarks\n\n\n\n\n", [] { return new CBookmarksDoc; }, frame,
        [] { return new CBookmarksView; });
    AddDocTemplateToManager(m_pBookmarksTemplate);
    HtmlPageServices& services = GetHtmlPageServices();
    // The web template is made only if a view factory has been set by now; one that is set later
    // has no effect here. Without the template OpenWebAddress turns to the outside browser.
    if (services.makeWebView) {
        m_pWebTemplate = new CMultiDocTemplate(
            IDR_WEB_WINDOW, "\nBrowse the Internet\n\n\n\n\n", [] { return new CDocument; },
            frame, services.makeWebView);
        AddDocTemplateToManager(m_pWebTemplate);
    }
    services.showPage = [this](UINT nPageId, const std::string& subs, BOOL bFullWidth) {
        ShowHtmlPage(nPageId, subs, bFullWidth);
    };
    services.openAddress = [this](const std::string& address, bool bInternal, UINT nCaptionId) {
        OpenWebAddress(address, bInternal, nCaptionId);
    };
    // The settings are tested here first because OpenWebAddress would otherwise go to the outside
    // browser by itself. FALSE leaves it to the caller what to do with the address.
    services.openInWebView = [this](const std::string& address, UINT nCaptionId) -> BOOL {
        if (m_pWebTemplate == nullptr || GetShellSettings().m_bUseInternalBrowser == 0)
            return FALSE;
        return OpenWebAddress(address, true, nCaptionId);
    };
    services.showFrameControls = [this](int nMode) {
        if (CMainFrame* pFrame = GetMainFrame())
            pFrame->ShowScoreControls(nMode);
    };
    CBookmarksView::s_openAddress = [this](const std::string& address) {
        OpenWebAddress(address, true);
    };
}

void CTunewrightApp::ShowHtmlPage(UINT nPageId, const std::string& substitutions,
                                  BOOL bFullWidth) {
    // Each call opens a new window, also when the same page is already open. The cast passes a
    // null view through.
    auto* pView = dynamic_cast<CQLHtmlView*>(NewView(m_pHtmlTemplate));
    if (pView == nullptr)
        return;
    // The window exists before its page is built, so a page that fails must take its frame down
    // with it, or an empty window would stay.
    if (!pView->BuildPage(nPageId, substitutions, bFullWidth)) {
        if (CMDIChildWnd* pFrame = pView->GetParentFrame())
            pFrame->DestroyWindow();
        return;
    }
    Activate(pView);
}

// Shows the address in the built-in web view or in the outside browser and returns whether that
// worked; an empty address is refused at once. bInternal is only a wish: with
// m_bUseInternalBrowser at 0 the address goes to the outside browser even when it is true.
BOOL CTunewrightApp::OpenWebAddress(const std::string& address, bool bInternal, UINT nCaptionId,
                                    bool bCloseOnFailure) {
    if (address.empty())
        return FALSE;
    HtmlPageServices& services = GetHtmlPageServices();
    // The built-in view needs all four: the caller's wish, a web template, the user's setting and
    // a function that can navigate the view.
    const bool bBuiltIn = bInternal && m_pWebTemplate != nullptr &&
                          GetShellSettings().m_bUseInternalBrowser != 0 &&
                          services.navigateWebView;
    if (!bBuiltIn)
        return OpenUrlInBrowser(address);
    // Pages go to the open web view, else to a new one; a window that refuses closes.
    CView* pView = FirstOpenView(m_pWebTemplate);
    if (pView == nullptr)
        pView = NewView(m_pWebTemplate);
    // Even when the built-in view was chosen, the outside browser steps in if no window can be
    // made.
    if (pView == nullptr)
        return OpenUrlInBrowser(address);
    std::string caption;
    // A caption id without a text leaves the document's title as it is.
    if (CDocument* pDoc = pView->GetDocument(); pDoc != nullptr && LoadString(nCaptionId, caption) > 0)
        pDoc->SetTitle(caption);
    // A view that cannot show the page says so in its window, which stays unless asked.
    const BOOL bShown = services.navigateWebView(pView, address);
    // The view may be one that was open before this call, so the window closed here need not be a
    // new one.
    if (!bShown && bCloseOnFailure) {
        if (CMDIChildWnd* pFrame = pView->GetParentFrame())
            pFrame->DestroyWindow();
        return FALSE;
    }
    Activate(pView);
    return bShown;
}

void CTunewrightApp::OpenBookmarksWindow() {
    // One bookmarks window: an open one comes to the front.
    if (CView* pView = FirstOpenView(m_pBookmarksTemplate)) {
        Activate(pView);
        return;
    }
    Activate(NewView(m_pBookmarksTemplate));
}

// The handlers read settings and bookmarks when a command runs, not when it is installed, so later
// changes take effect without installing them again.
void CTunewrightApp::InstallPageCommands() {
    // The Bookmarks menu's links.
    OnCommandRange(kFirstBookmarkLinkId - 1, kLastBookmarkLinkId, [this](UINT nID) {
        std::string address;
        // An id in the range that has no link is ignored.
        if (GetBookmarks().FindLinkAddress(nID, address))
            OpenWebAddress(address, true);
    });
    OnCommand(ID_EDIT_BOOKMARKS, [this] { OpenBookmarksWindow(); });
    OnCommand(ID_HELP_FIND_MIDI_FILES, [this] { ShowHtmlPage(kFindMidiFilesPage, "", FALSE); });
    // The MIDI files site in the web view; a window that cannot show it closes again.
    OnCommand(ID_BROWSE_INTERNET, [this] {
        const std::string address = GetShellSettings().m_strMidiFilesURL;
        // With no address set the command does nothing and shows no message. The last argument
        // closes a window that could not show the site, so that only the message is left.
        if (!address.empty() && !OpenWebAddress(address, true, kBrowseCaptionId, true))
            GetUserMessages().MessageBox("Quillora is not able to show web pages, perhaps because "
                                         "its web view is not (completely) installed.",
                                         MB_OK);
    });
    OnCommand(ID_HELP_TECHNICAL_SUPPORT,
              [this] { ShowHtmlPage(kTechnicalSupportPage, "", FALSE); });
    OnCommand(ID_ERROR_REPORT_HELP_PAGE, [this] { ShowHtmlPage(kErrorReportPage, "", FALSE); });
    OnCommand(ID_CHECK_FOR_UPDATE, [this] { ShowHtmlPage(kLatestUpdatePage, "", FALSE); });
    OnCommand(ID_USE_BUILT_IN_BROWSER, [this] {
        const bool bInternal = GetShellSettings().m_bUseInternalBrowser != 0;
        // The substitutions are one string of "$name=value" pairs. With the built-in browser
        // chosen it reads "$UseBuiltBrowser.gif=Checked.gif$UseExternalBrowser.gif=Unchecked.gif";
        // otherwise the two values change places, so exactly one choice is marked.
        ShowHtmlPage(kBrowserChoicePage,
                     std::string("$UseBuiltBrowser.gif=") +
                         (bInternal ? "Checked.gif" : "Unchecked.gif") +
                         "$UseExternalBrowser.gif=" + (bInternal ? "Unchecked.gif" : "Checked.gif"),
                     TRUE);
    });
}
