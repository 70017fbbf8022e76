// The web view with pages of a loopback server (127.0.0.1 only), drawn in software.
#include "tests/app/shell/ShellTestFolders.h"
#include "tests/app/web/LoopbackServer.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/shell/bookmarks/BookmarkDialogs.h"
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/pages/HtmlView.h"
#include "app/web/WebSiteView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <string>
#include <vector>

// The browser's own library frees some of its objects by a base without a virtual
// destructor, which the address sanitizer reports; that check stays on for everything else.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        PrepareWebViewProcess();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Turns the event loop until the condition holds, at most a generous while.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class WebViewTest : public ::testing::Test {
public:
    WebViewTest() {
        settings = std::make_unique<CQLAppSettings>();
        SetShellSettings(settings.get());
    }
    ~WebViewTest() override { SetShellSettings(nullptr); }
    struct AppFirst {
        AppFirst() { App(); }
    } appFirst;
    ShellTestFolders folders;
    std::unique_ptr<CQLAppSettings> settings;
    LoopbackServer server;
};

TEST_F(WebViewTest, ShowsALoopbackPageAndDownloadsItsMidiLink) {
    const QByteArray page =
        "<html><head><title>MIDI tunes</title></head><body style='font-family:sans-serif'>"
        "<h1 style='color:#000066'>Tunes on the loopback server</h1>"
        "<p>A page served by the test on 127.0.0.1.</p>"
        "<ul><li><a id='jig' href='/tunes/jig.mid'>The jig (MIDI)</a></li>"
        "<li><a id='more' href='/more.html'>More tunes</a></li></ul></body></html>";
    server.m_answers["/index.html"] = {200, page, -1, false, "text/html"};
    server.m_answers["/more.html"] = {200, "<html><body>More</body></html>", -1, false,
                                      "text/html"};
    server.m_answers["/tunes/jig.mid"] = {200, "MThd", -1, false, "audio/midi"};
    CWebSiteView view;
    std::vector<std::string> downloaded;
    view.GetDownloads().m_hooks.chooseSavePath = [&downloaded](std::string& path, bool) -> BOOL {
        downloaded.push_back(path);
        return FALSE;
    };
    view.resize(800, 500);
    view.show();
    bool bLoaded = false;
    QObject::connect(view.GetBrowser(), &QWebEngineView::loadFinished, &view,
                     [&bLoaded](bool bOk) { bLoaded = bOk; });
    ASSERT_TRUE(view.NavigateToURL(server.Url("/index.html")));
    ASSERT_TRUE(WaitFor([&bLoaded] { return bLoaded; }));
    ASSERT_TRUE(WaitFor([&view] { return view.GetBrowser()->title() == "MIDI tunes"; }));
    EXPECT_EQ(view.GetHistory().Entries().front(), server.Url("/index.html"));
    EXPECT_EQ(view.GetLocationBox()->currentText().toStdString(), server.Url("/index.html"));
    // Let the page be drawn before the picture is taken.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString picture = QString::fromUtf8(QUILLORA_TEST_OUTPUT) + "/web_view.png";
    EXPECT_TRUE(view.grab().save(picture));

    // The MIDI link is downloaded, not followed: the page stays.
    view.GetBrowser()->page()->runJavaScript("document.getElementById('jig').click();");
    ASSERT_TRUE(WaitFor([&downloaded] { return !downloaded.empty(); }));
    EXPECT_EQ(downloaded, std::vector<std::string>{"jig.mid"});
    EXPECT_EQ(view.GetHistory().Entries().size(), 1u);
    EXPECT_EQ(view.GetBrowser()->url().toString().toStdString(), server.Url("/index.html"));

    // The page kept as a bookmark in the root folder, with its title; the file written.
    std::string folderShown;
    QTimer::singleShot(0, [&folderShown] {
        auto* pDialog = dynamic_cast<CBookmarkDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        folderShown = static_cast<QLineEdit*>(pDialog->GetDlgItem(CBookmarkDlg::IDC_FOLDER))
                          ->text()
                          .toStdString();
        EXPECT_FALSE(pDialog->GetDlgItem(CBookmarkDlg::IDC_ADDRESS)->isEnabled());
        pDialog->accept();
    });
    const size_t nLinks = GetBookmarks().GetLinks().size();
    view.OnCmdMsg(ID_WEB_SAVE_BOOKMARK, CmdCode::Command, nullptr);
    EXPECT_EQ(folderShown, "Bookmarks");
    ASSERT_EQ(GetBookmarks().GetLinks().size(), nLinks + 1);
    EXPECT_EQ(GetBookmarks().GetLinks().back()->GetTitle(), "MIDI tunes");
    EXPECT_EQ(GetBookmarks().GetLinks().back()->GetAddress(), server.Url("/index.html"));
    CBookmarkTree written;
    ASSERT_TRUE(written.ReadFile(GetBookmarksFile()));
    EXPECT_EQ(written.WriteText(), GetBookmarks().WriteText());

    // A page link is followed and goes into the history.
    bLoaded = false;
    view.GetBrowser()->page()->runJavaScript("document.getElementById('more').click();");
    ASSERT_TRUE(WaitFor([&bLoaded] { return bLoaded; }));
    EXPECT_EQ(view.GetHistory().Entries().front(), server.Url("/more.html"));
    EXPECT_EQ(view.GetHistory().Entries().size(), 2u);
    EXPECT_LE(server.m_nRequests, 10);
}

TEST_F(WebViewTest, TheHistoryAndTheLocationBoxKeepAHundredAddresses) {
    CWebSiteView view;
    // Visiting the same page twice in a row adds one entry.
    EXPECT_TRUE(view.BeforeNavigate("http://a.example/0"));
    EXPECT_TRUE(view.BeforeNavigate("http://a.example/0"));
    EXPECT_EQ(view.GetLocationBox()->count(), 1);
    for (int i = 1; i <= 100; ++i)
        EXPECT_TRUE(view.BeforeNavigate("http://a.example/" + std::to_string(i)));
    EXPECT_EQ(view.GetLocationBox()->count(), 100);
    EXPECT_EQ(view.GetLocationBox()->itemText(0).toStdString(), "http://a.example/100");
    EXPECT_EQ(view.GetLocationBox()->itemText(99).toStdString(), "http://a.example/1");
    EXPECT_EQ(view.GetHistory().Entries().size(), 100u);
    // A MIDI address (upper case too) is downloaded, not browsed; one with a query is browsed.
    std::vector<std::string> asked;
    view.GetDownloads().m_hooks.showMessage = [&asked](const std::string& text) {
        asked.push_back(text);
    };
    EXPECT_TRUE(view.BeforeNavigate(server.Url("/missing.MID")));
    EXPECT_EQ(asked, std::vector<std::string>{kCannotOpenMidiFile});
    EXPECT_TRUE(view.BeforeNavigate("http://a.example/get?x=jig.mid"));
    EXPECT_EQ(view.GetLocationBox()->itemText(0).toStdString(), "http://a.example/get?x=jig.mid");
}

// Copy and paste take the whole location text; the view's focus goes on to the page, and
// the main frame is asked for its bars of a web window.
TEST_F(WebViewTest, CopyAndPasteTakeTheLocationAndTheFocusGoesToThePage) {
    CWebSiteView view;
    view.GetLocationBox()->setEditText(QStringLiteral("http://a.example/tunes"));
    view.GetLocationBox()->lineEdit()->setSelection(0, 4);
    view.OnCmdMsg(ID_WEB_COPY, CmdCode::Command, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "http://a.example/tunes");
    QApplication::clipboard()->setText(QStringLiteral("http://b.example/reels"));
    view.GetLocationBox()->lineEdit()->setCursorPosition(3);
    view.OnCmdMsg(ID_WEB_PASTE, CmdCode::Command, nullptr);
    EXPECT_EQ(view.GetLocationBox()->currentText().toStdString(), "http://b.example/reels");

    HtmlPageServices& services = GetHtmlPageServices();
    std::vector<int> modes;
    services.showFrameControls = [&modes](int nMode) { modes.push_back(nMode); };
    view.resize(400, 300);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(WaitFor([&view] { return view.isActiveWindow(); }));
    view.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitFor([&modes] { return !modes.empty(); }));
    EXPECT_EQ(modes, std::vector<int>{3});
    QWidget* pFocus = QApplication::focusWidget();
    EXPECT_TRUE(pFocus == view.GetBrowser() || view.GetBrowser()->isAncestorOf(pFocus));
    services.showFrameControls = nullptr;
}

} // namespace
