// The program as a process: a second start hands its file to the first instance and ends;
// under a virtual X server the program starts with a MIDI file and shows its first page
// (tests/data/app/program_page1.png is such a screenshot, looked at).
// In the test process, a MIDI file's pages are turned, gone to and zoomed through the
// frame's commands, and the status bar says which page is shown.
#include "tests/app/shell/AppTestEnv.h"
#include "MidiCorpus.h"

#include "app/shell/frames/StatusBar.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/program/DisplayCheck.h"
#include "app/shell/program/SingleInstance.h"
#include "app/shell/program/SplashWnd.h"
#include "app/shell/frames/FrameCommands.h"
#include "platform/ui/CommandRouter.h"
#include "app/view/NavigationDlgs.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "platform/ui/Document.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSplashScreen>
#include <QTest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPointer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// The staves drawn in the part of the picture inside the rectangle: groups of five evenly
// spaced thin dark lines, each a run of dark pixels at least minRun long.
int CountStaves(const QImage& image, const QRect& area, int minRun) {
    std::vector<int> lines; // the first row of each line
    int lastLineRow = -10;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        int longest = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= minRun) {
            if (y - lastLineRow > 1)
                lines.push_back(y);
            lastLineRow = y;
        }
    }
    int staves = 0;
    for (std::size_t i = 0; i + 4 < lines.size();) {
        const int gap = lines[i + 1] - lines[i];
        bool even = gap >= 3 && gap <= 40;
        for (std::size_t k = 1; even && k < 4; ++k)
            even = std::abs(lines[i + k + 1] - lines[i + k] - gap) <= 1;
        if (even) {
            ++staves;
            i += 5;
        } else {
            ++i;
        }
    }
    return staves;
}

// The bounding rectangle of the light pixels: the program's window on the black screen.
QRect LightArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (qGray(image.pixel(x, y)) > 128)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// A MIDI file of the corpus with many measures, or empty.
std::string CorpusMidiFile() {
    std::vector<std::string> files = QV::test::MidiCorpusFiles();
    for (const std::string& f : files) {
        if (f.find("be_sharp_bw_redfarn.mid") != std::string::npos)
            return f;
    }
    return files.empty() ? std::string() : files.front();
}

bool RunWhileEventsFlow(QProcess& process, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    return process.state() == QProcess::NotRunning;
}

QProcessEnvironment ProgramEnvironment(const std::string& base) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(base + "/config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(base + "/data"));
    env.insert("TMPDIR", QString::fromStdString(base));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

} // namespace

TEST(SecondInstanceTest, ASecondStartHandsItsFileToTheFirstAndEnds) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::string song = env.WriteFile("from second start.mid", AppTestEnv::TinyMidiFile());
    struct Case {
        std::vector<std::string> args;
        size_t windows;
    } cases[] = {
        {{song}, 1},
        {{}, 1},     // no file: only brings the first instance forward
        {{song}, 1}, // already open: activated, not opened twice
    };
    for (const Case& c : cases) {
        QProcess second;
        second.setProcessEnvironment(ProgramEnvironment(env.Base()));
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args;
        for (const std::string& a : c.args)
            args << QString::fromStdString(a);
        second.start(QString::fromUtf8(QUILLORA_PROGRAM), args);
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(RunWhileEventsFlow(second, 60000)) << "the second start did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        // The posted hand-over runs on the next pass.
        QCoreApplication::processEvents();
        std::vector<CMDIChildWnd*> children = env.Frame().GetChildFrames();
        ASSERT_EQ(children.size(), c.windows);
        // A MIDI document carries its score file's name.
        EXPECT_EQ(children[0]->GetActiveDocument()->GetPathName(),
                  song.substr(0, song.size() - 3) + "vqs");
    }
    env.CloseAll();
}

// Sets an environment variable (or removes it, for nullopt) for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SecondInstanceTest, TheInstanceIsKeyedByUserDisplayAndSession) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* session;
    } cases[] = {
        {":0", nullptr, "3"},  {":1", nullptr, "3"},      {":0", nullptr, "4"},
        {nullptr, "wayland-0", "3"}, {nullptr, "wayland-1", "3"}, {nullptr, nullptr, nullptr},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        ScopedEnv display("DISPLAY", c.display ? std::optional<std::string>(c.display) : std::nullopt);
        ScopedEnv wayland("WAYLAND_DISPLAY",
                          c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt);
        ScopedEnv session("XDG_SESSION_ID",
                          c.session ? std::optional<std::string>(c.session) : std::nullopt);
        std::string name = CInstanceChannel::ServerName();
        // The same start twice gives the same name; the name is a plain file name.
        EXPECT_EQ(name, CInstanceChannel::ServerName());
        EXPECT_EQ(name.find_first_of(":/ "), std::string::npos) << name;
        for (const std::string& other : names)
            EXPECT_NE(name, other) << "display " << (c.display ? c.display : "-") << ", session "
                                   << (c.session ? c.session : "-");
        names.push_back(name);
    }
}

TEST(SecondInstanceTest, AStartOnAnotherDisplayIsAnInstanceOfItsOwn) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::string song = env.WriteFile("other display.mid", AppTestEnv::TinyMidiFile());
    // The other display's socket, as the second start names it (in the scratch TMPDIR).
    const char* other = ":93";
    std::string socketName;
    {
        ScopedEnv display("DISPLAY", std::string(other));
        socketName = CInstanceChannel::ServerName();
    }
    ASSERT_NE(socketName, CInstanceChannel::ServerName());
    const std::string socketPath = env.Base() + "/" + socketName;
    QProcessEnvironment penv = ProgramEnvironment(env.Base());
    penv.insert("DISPLAY", QString::fromLatin1(other));
    penv.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess second;
    second.setProcessEnvironment(penv);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QString::fromUtf8(QUILLORA_PROGRAM), {QString::fromStdString(song)});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The second start listens on its own display's socket instead of handing over.
    QElapsedTimer timer;
    timer.start();
    while (!std::filesystem::exists(socketPath) && second.state() == QProcess::Running &&
           timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(50);
    }
    EXPECT_TRUE(std::filesystem::exists(socketPath)) << socketPath;
    EXPECT_EQ(second.state(), QProcess::Running) << "the start on another display ended";
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.Frame().GetChildFrames().empty())
        << "the file went to the window on the first display";
    second.terminate();
    if (!second.waitForFinished(10000))
        second.kill();
    second.waitForFinished(5000);
    std::filesystem::remove(socketPath);
    env.CloseAll();
}

TEST(ProgramStartTest, WithoutADisplayTheProgramSaysSoInOneLineAndEndsWithOne) {
    AppTestEnv& env = AppTestEnv::Get();
    struct Case {
        const char* display;  // null: not set
        const char* platform; // null: not set
    } cases[] = {
        {nullptr, nullptr},
        {":91", "xcb"}, // a display nobody serves
    };
    for (const Case& c : cases) {
        QProcessEnvironment penv = ProgramEnvironment(env.Base() + "/nodisplay");
        penv.remove("DISPLAY");
        penv.remove("WAYLAND_DISPLAY");
        penv.remove("QT_QPA_PLATFORM");
        if (c.display != nullptr)
            penv.insert("DISPLAY", QString::fromLatin1(c.display));
        if (c.platform != nullptr)
            penv.insert("QT_QPA_PLATFORM", QString::fromLatin1(c.platform));
        QProcess program;
        program.setProcessEnvironment(penv);
        program.start(QString::fromUtf8(QUILLORA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const std::string err = program.readAllStandardError().toStdString();
        const std::string expected =
            CDisplayGuard::NoDisplayMessage(c.display == nullptr ? "" : c.display) + "\n";
        EXPECT_EQ(err, expected);
        EXPECT_NE(expected.find("xvfb-run"), std::string::npos);
    }
}

TEST(ProgramWindowTest, TheProgramStartsUnderAVirtualXServerAndShowsItsMainFrame) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(xvfb))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    AppTestEnv& env = AppTestEnv::Get();
    // A folder of its own: this run is a first instance, not a second start.
    std::string base = env.Base() + "/xvfb";
    std::filesystem::create_directories(base + "/data/Quillora");
    {
        std::ofstream ini(base + "/data/Quillora/Brevix.ini", std::ios::binary);
        ini << "[SetupOptions]\r\nDisplayFirstTip=0\r\n";
    }
    std::string song = CorpusMidiFile();
    const bool bCorpus = !song.empty();
    if (!bCorpus)
        song = env.WriteFile("shown.mid", AppTestEnv::TinyMidiFile());
    // The server picks a free display and says which on its output.
    QProcess server;
    server.start(QString::fromUtf8(xvfb),
                 {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    for (int i = 0; i < 200 && !number.contains('\n'); ++i) {
        server.waitForReadyRead(50);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "the X server did not start";
    QString displayName = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment penv = ProgramEnvironment(base);
    penv.insert("DISPLAY", displayName);
    penv.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    program.setProcessEnvironment(penv);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromUtf8(QUILLORA_PROGRAM), {QString::fromStdString(song)});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The splash window goes 3.5 seconds after the frame shows (the sanitizers make the
    // start slow); then the screen is taken until the first page shows its staves.
    program.waitForFinished(12000);
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended on its own";

    std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/program_window.png";
    int staves = 0;
    for (int attempt = 0; attempt < 15 && program.state() == QProcess::Running; ++attempt) {
        std::filesystem::remove(png);
        QProcess grab;
        grab.setProcessEnvironment(penv);
        grab.start(QString::fromUtf8(QUILLORA_SCREEN_GRAB), {QString::fromStdString(png)});
        ASSERT_TRUE(grab.waitForFinished(20000));
        EXPECT_EQ(grab.exitCode(), 0);
        QImage taken(QString::fromStdString(png));
        if (!taken.isNull()) {
            const QRect area = LightArea(taken);
            staves = area.isEmpty() ? 0 : CountStaves(taken, area, area.width() / 3);
        }
        if (!bCorpus || staves >= 2)
            break;
        program.waitForFinished(2000);
    }

    program.terminate();
    program.waitForFinished(5000);
    if (program.state() != QProcess::NotRunning)
        program.kill();
    program.waitForFinished(5000);
    server.terminate();
    server.waitForFinished(5000);

    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull()) << "no screenshot";
    // The X server's screen is black; the frame covers part of it with its light window,
    // menu bar and status bar.
    int light = 0;
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4) {
            if (qGray(shot.pixel(x, y)) > 128)
                ++light;
        }
    }
    int total = (shot.width() / 4) * (shot.height() / 4);
    EXPECT_GT(light, total / 10) << "the main frame is not on the screen";
    if (bCorpus) {
        EXPECT_GE(staves, 2) << "the first page's staves are not on the screen: " << png;
    }
}

// A first start on a screen of 1600 by 1000 with a fresh profile: the main window takes most
// of the screen and stays on it.
TEST(ProgramWindowTest, TheFirstWindowOfAProfileFitsTheScreenAndFillsMostOfIt) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(xvfb))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    AppTestEnv& env = AppTestEnv::Get();
    std::string base = env.Base() + "/first-window";
    std::filesystem::create_directories(base + "/data/Quillora");
    {
        std::ofstream ini(base + "/data/Quillora/Brevix.ini", std::ios::binary);
        ini << "[SetupOptions]\r\nDisplayFirstTip=0\r\n";
    }
    QProcess server;
    server.start(QString::fromUtf8(xvfb),
                 {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    for (int i = 0; i < 200 && !number.contains('\n'); ++i) {
        server.waitForReadyRead(50);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "the X server did not start";
    QProcessEnvironment penv = ProgramEnvironment(base);
    penv.insert("DISPLAY", QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    penv.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    program.setProcessEnvironment(penv);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromUtf8(QUILLORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Past the splash window's 3.5 seconds, the screen is grabbed until the main window
    // stands on it (a loaded machine under the sanitizers takes long to show it).
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/first_window.png";
    QRect window;
    program.waitForFinished(4000);
    for (int nTry = 0; nTry < 60 && program.state() == QProcess::Running; ++nTry) {
        std::filesystem::remove(png);
        QProcess grab;
        grab.setProcessEnvironment(penv);
        grab.start(QString::fromUtf8(QUILLORA_SCREEN_GRAB), {QString::fromStdString(png)});
        ASSERT_TRUE(grab.waitForFinished(20000));
        window = LightArea(QImage(QString::fromStdString(png)));
        if (window.width() >= 1600 / 2 && window.height() >= 1000 / 2)
            break;
        program.waitForFinished(2000);
    }
    program.terminate();
    program.waitForFinished(5000);
    if (program.state() != QProcess::NotRunning)
        program.kill();
    program.waitForFinished(5000);
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_FALSE(QImage(QString::fromStdString(png)).isNull()) << "no screenshot";
    EXPECT_GE(window.width(), 1600 * 8 / 10) << png;
    EXPECT_GE(window.height(), 1000 * 8 / 10) << png;
    EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(window)) << png;
}

namespace {

// The menu bar's item of the command (its last one), or none.
QAction* MenuAction(CMainFrame& frame, UINT nID) {
    QAction* found = nullptr;
    for (QMenu* menu : frame.findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (CCommandRouter::CommandIdOf(action) == nID)
                found = action;
    return found;
}

} // namespace

// Help > About shows the program's name and version and says how it goes; asked for three
// times it is one window, and a key press closes it.
TEST(AboutTest, HelpAboutShowsTheVersionOnceAndAKeyClosesIt) {
    AppTestEnv& env = AppTestEnv::Get();
    QAction* about = MenuAction(env.Frame(), ID_APP_ABOUT);
    ASSERT_NE(about, nullptr) << "Help > About";
    for (int i = 0; i < 3; ++i) {
        about->trigger();
        QApplication::processEvents();
    }
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QSplashScreen*>(widget) != nullptr && widget->isVisible())
            ++shown;
    EXPECT_EQ(shown, 1) << "one box at a time";
    CSplashWnd* box = CSplashWnd::Shown();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->message().startsWith("Version ")) << box->message().toStdString();
    EXPECT_NE(box->message().indexOf(QString::fromLatin1(QUILLORA_VERSION)), -1);
    EXPECT_TRUE(box->message().contains("press any key to close"));
    box->grab().save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/about.png"));
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(CSplashWnd::Shown(), nullptr) << "closed and gone";
}

// The start-up splash window is closed before the welcome dialog, and its deletion waits
// for the event loop; Help > About then still makes a window of its own that shows, with
// the version and how to close it, and it stays through the event loop and a change of the
// active window until a click closes it.
TEST(AboutTest, HelpAboutAfterTheStartSplashShowsAndStaysUntilClicked) {
    AppTestEnv& env = AppTestEnv::Get();
    QAction* about = MenuAction(env.Frame(), ID_APP_ABOUT);
    ASSERT_NE(about, nullptr) << "Help > About";
    env.Frame().show();
    QPointer<CSplashWnd> start = CSplashWnd::Create(3500);
    ASSERT_NE(start, nullptr);
    start->close();
    about->trigger();
    CSplashWnd* box = CSplashWnd::Shown();
    ASSERT_NE(box, nullptr) << "Help > About shows a window";
    EXPECT_TRUE(box->isVisible());
    EXPECT_NE(box, start.data()) << "not the closed start-up window";
    EXPECT_NE(box->message().indexOf(QString::fromLatin1(QUILLORA_VERSION)), -1)
        << box->message().toStdString();
    EXPECT_TRUE(box->message().contains("to close")) << box->message().toStdString();
    QPointer<CSplashWnd> held = box;
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    EXPECT_TRUE(start.isNull()) << "the start-up window is deleted";
    env.Frame().activateWindow();
    QApplication::setActiveWindow(&env.Frame());
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    ASSERT_FALSE(held.isNull()) << "the about window stays";
    EXPECT_TRUE(held->isVisible());
    EXPECT_EQ(CSplashWnd::Shown(), held.data());
    QTest::mouseClick(held.data(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(held.isNull()) << "a click closes it";
    EXPECT_EQ(CSplashWnd::Shown(), nullptr);
}

TEST(ProgramPagesTest, AMidiFilesPagesAreTurnedGoneToZoomedAndShownInTheStatusBar) {
    const std::string path = CorpusMidiFile();
    if (path.empty())
        GTEST_SKIP() << "no MIDI corpus (scripts/setup installs the packages)";
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.Frame().resize(800, 600);
    env.Frame().show();
    ASSERT_NE(env.App().OpenDocumentFile(path), nullptr);
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(view, nullptr) << "the document's view is not the score view";
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            view->GetScore()->WaitForRepaginationPause();
            QCoreApplication::processEvents();
        }
    };
    settle();
    CCustomStatusBar* bar = env.Frame().GetStatusBar();
    auto indicator = [&] {
        env.App().OnIdle(0);
        return bar->GetPaneText(ID_INDICATOR_PAGE);
    };
    auto command = [&](UINT nID) {
        EXPECT_TRUE(env.Frame().OnCmdMsg(nID, CmdCode::Command, nullptr)) << nID;
        settle();
    };
    const int count = view->GetScore()->GetPageCount();
    ASSERT_GE(count, 4) << path;
    const std::string of = " of " + std::to_string(count);

    // Page 1 is painted with its staves.
    view->PaintNow();
    const QImage& picture = view->Surface().Image();
    EXPECT_GE(CountStaves(picture, picture.rect(), picture.width() / 3), 2);
    EXPECT_EQ(indicator(), "page 1" + of);

    CGoToPageRequest::s_hook = [] { return CNumberDlgAnswer{IDOK, 3}; };
    command(ID_VIEW_GO_TO_PAGE);
    EXPECT_EQ(indicator(), "page 3" + of);
    command(ID_VIEW_NEXT_PAGE);
    EXPECT_EQ(indicator(), "page 4" + of);
    command(ID_VIEW_PREVIOUS_PAGE);
    EXPECT_EQ(indicator(), "page 3" + of);
    // The status bar's ">>" and "<<" buttons.
    const QPoint next = bar->GetPane(ID_INDICATOR_NEXT_PAGE)->geometry().center();
    const QPoint previous = bar->GetPane(ID_INDICATOR_PREVIOUS_PAGE)->geometry().center();
    bar->OnPageButtonClick(0, next);
    EXPECT_EQ(indicator(), "page 4" + of);
    bar->OnPageButtonClick(0, previous);
    bar->OnPageButtonClick(0, previous);
    EXPECT_EQ(indicator(), "page 2" + of);
    CGoToPageRequest::s_hook = nullptr;

    // A measure of the last page, as the song numbers it.
    QV::CPage* last = view->GetScore()->GetPage(count - 1);
    const int number = last->GetFirstMeasure() + view->GetSong()->GetFirstMeasureNumber();
    CGoToMeasureRequest::s_hook = [number] { return CNumberDlgAnswer{IDOK, number}; };
    command(ID_VIEW_GO_TO_MEASURE);
    CGoToMeasureRequest::s_hook = nullptr;
    EXPECT_EQ(indicator(), "page " + std::to_string(count) + of);

    // Zoom in and out by their steps, and back.
    const int pagesAtHundred = count;
    for (int percent : {125, 156}) {
        command(ID_VIEW_ZOOM_IN);
        EXPECT_EQ(view->GetZoomPercent(), percent);
    }
    EXPECT_GT(view->GetScore()->GetPageCount(), pagesAtHundred);
    command(ID_VIEW_NO_ZOOM);
    for (int percent : {80, 64}) {
        command(ID_VIEW_ZOOM_OUT);
        EXPECT_EQ(view->GetZoomPercent(), percent);
    }
    EXPECT_LT(view->GetScore()->GetPageCount(), pagesAtHundred);
    command(ID_VIEW_NO_ZOOM);
    EXPECT_EQ(view->GetZoom(), 64);

    // A larger window lays the song out again on fewer pages.
    const SIZE before = view->GetLayoutSize();
    env.Frame().resize(1200, 900);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    settle();
    EXPECT_GT(view->GetLayoutSize().cx, before.cx);
    EXPECT_LT(view->GetScore()->GetPageCount(), pagesAtHundred);
    EXPECT_EQ(indicator().rfind("page ", 0), 0u);
    env.CloseAll();
}
