// The program as a process: a second start hands its file to the first instance and ends;
// under a virtual X server the program starts and shows its main frame.
#include "AppTestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace {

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
        second.start(QStringLiteral(QUILLORA_PROGRAM), args);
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
    std::string song = env.WriteFile("shown.mid", AppTestEnv::TinyMidiFile());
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
    program.start(QStringLiteral(QUILLORA_PROGRAM), {QString::fromStdString(song)});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The splash window goes 3.5 seconds after the frame shows (the sanitizers make the
    // start slow).
    program.waitForFinished(12000);
    EXPECT_EQ(program.state(), QProcess::Running) << "the program ended on its own";

    std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/program_window.png";
    std::filesystem::remove(png);
    QProcess grab;
    grab.setProcessEnvironment(penv);
    grab.start(QStringLiteral(QUILLORA_SCREEN_GRAB), {QString::fromStdString(png)});
    ASSERT_TRUE(grab.waitForFinished(20000));
    EXPECT_EQ(grab.exitCode(), 0);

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
}
