// The web view with pages of a loopback server (127.0.0.1 only), drawn in software.
#include "tests/app/shell/ShellTestFolders.h"
#include "tests/app/web/LoopbackServer.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/shell/bookmarks/BookmarkDialogs.h"
#include "app/shell/bookmarks/BookmarksView.h"
#include "app/shell/pages/HtmlView.h"
#include "app/web/WebSiteView.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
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

// A press of the user's mouse in the page (the view lets a download follow it).
void PressInPage(CWebSiteView& view) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.GetBrowser(), &press);
}

// Loads the address and waits until the page has its title.
bool LoadAndWait(CWebSiteView& view, const std::string& address, const QString& title) {
    view.resize(800, 600);
    view.show();
    if (!view.NavigateToURL(address))
        return false;
    return WaitFor([&view, &title] { return view.GetBrowser()->title() == title; });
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

    // The MIDI link, clicked, is downloaded, not followed: the page stays.
    PressInPage(view);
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

// Records the addresses the desktop is asked to open, for the schemes it is given.
class DesktopHandoffs : public QObject {
    Q_OBJECT
public:
    explicit DesktopHandoffs(const QStringList& schemes) : m_schemes(schemes) {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~DesktopHandoffs() override {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<std::string> m_opened;

public slots:
    void Open(const QUrl& url) { m_opened.push_back(url.toString().toStdString()); }

private:
    QStringList m_schemes;
};

// A page's script alone starts no download; the user's click on the link downloads. An
// address of another scheme is never handed to the desktop, clicked or not.
TEST_F(WebViewTest, DownloadsNeedAClickAndOtherSchemesStayInside) {
    server.m_answers["/auto.html"] = {
        200,
        "<html><head><title>loading</title></head><body style='margin:0'>"
        "<a id='jig' href='/tunes/jig.mid' style='display:block;height:200px'>jig</a>"
        "<a id='mail' href='mailto:someone@example.org' style='display:block;height:200px'>mail</a>"
        "<a id='odd' href='made-up-scheme:run'>odd</a>"
        "<script>setTimeout(function() {"
        "  document.getElementById('jig').click();"
        "  document.getElementById('mail').click();"
        "  document.getElementById('odd').click();"
        "  location.href = '/tunes/reel.mid';"
        "  setTimeout(function() { document.title = 'tried'; }, 800);"
        "}, 100);</script></body></html>",
        -1, false, "text/html"};
    server.m_answers["/tunes/jig.mid"] = {200, "MThd", -1, false, "audio/midi"};
    server.m_answers["/tunes/reel.mid"] = {200, "MThd", -1, false, "audio/midi"};
    DesktopHandoffs desktop({QStringLiteral("mailto"), QStringLiteral("made-up-scheme")});
    CWebSiteView view;
    std::vector<std::string> downloaded;
    view.GetDownloads().m_hooks.chooseSavePath = [&downloaded](std::string& path, bool) -> BOOL {
        downloaded.push_back(path);
        return FALSE;
    };
    ASSERT_TRUE(LoadAndWait(view, server.Url("/auto.html"), QStringLiteral("tried")));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(downloaded.empty());
    EXPECT_TRUE(desktop.m_opened.empty());

    // The user's clicks, where the page shows the links.
    QWidget* pPage = view.GetBrowser()->focusProxy();
    ASSERT_NE(pPage, nullptr);
    QTest::mouseClick(pPage, Qt::LeftButton, Qt::NoModifier, QPoint(40, 100));
    ASSERT_TRUE(WaitFor([&downloaded] { return !downloaded.empty(); }));
    EXPECT_EQ(downloaded, std::vector<std::string>{"jig.mid"});
    QTest::mouseClick(pPage, Qt::LeftButton, Qt::NoModifier, QPoint(40, 300));
    settle.restart();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(desktop.m_opened.empty());
    EXPECT_EQ(downloaded.size(), 1u);
}

// A page on the disk (such as the copy of a page a site answered a download with) reads no
// other file of the disk.
TEST_F(WebViewTest, ALocalPageReadsNoOtherLocalFile) {
    const std::string folder = folders.Base() + "/page";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/secret.txt") << "the user's own text";
    std::ofstream(folder + "/CannotDownloadMidiFile.html")
        << "<html><head><title>loading</title></head><body><script>"
           "var r = new XMLHttpRequest();"
           "r.onload = function() { document.title = 'read: ' + r.responseText; };"
           "r.onerror = function() { document.title = 'refused'; };"
           "try { r.open('GET', 'secret.txt'); r.send(); } catch (e) { document.title = 'refused'; }"
           "</script></body></html>";
    CWebSiteView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(view.NavigateToURL("file://" + folder + "/CannotDownloadMidiFile.html"));
    ASSERT_TRUE(WaitFor([&view] {
        const QString title = view.GetBrowser()->title();
        return title == "refused" || title.startsWith("read:");
    }));
    EXPECT_EQ(view.GetBrowser()->title().toStdString(), "refused");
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
    PressInPage(view);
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

#include "test_web_view.moc"
