// The retained window surface, held keys and the command line.
#include "UiTestApp.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/WindowSurface.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

TEST(WindowSurfaceTest, DrawingOutsidePaintingStaysInTheSurfaceAndScrolls) {
    TestApp();
    QWidget widget;
    CWindowSurface surface(&widget);
    surface.Resize(40, 30);
    EXPECT_EQ(surface.GetPixel(5, 5), RGB(255, 255, 255));
    {
        std::unique_ptr<CDC> dc = surface.GetDC();
        RECT r{2, 3, 6, 8};
        dc->FillSolidRect(&r, RGB(255, 0, 0));
    }
    EXPECT_EQ(surface.GetPixel(2, 3), RGB(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(5, 7), RGB(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(6, 7), RGB(255, 255, 255)); // right and bottom exclusive
    surface.Scroll(10, 0);
    EXPECT_EQ(surface.GetPixel(12, 3), RGB(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(2, 3), RGB(255, 0, 0)); // uncovered pixels stay
    // Growing keeps the content; the new part is white.
    surface.Resize(80, 30);
    EXPECT_EQ(surface.GetPixel(12, 3), RGB(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(70, 3), RGB(255, 255, 255));
}

// A window takes several device contexts at once: a selection drawn while a click's context
// is open, a scroll during a drawing. Each draws, and each keeps its own clip.
TEST(WindowSurfaceTest, ContextsOpenAtOnceEachDrawWithTheirOwnClip) {
    TestApp();
    QWidget widget;
    CWindowSurface surface(&widget);
    surface.Resize(40, 30);
    {
        std::unique_ptr<CDC> outer = surface.GetDC();
        outer->IntersectClipRect(0, 0, 10, 10);
        {
            std::unique_ptr<CDC> inner = surface.GetDC();
            RECT r{20, 20, 25, 22};
            inner->FillSolidRect(&r, RGB(0, 0, 255));
            RECT clip{20, 20, 25, 25};
            surface.Scroll(0, 2, &clip);
        }
        RECT all{0, 0, 40, 30};
        outer->FillSolidRect(&all, RGB(255, 0, 0));
    }
    EXPECT_EQ(surface.GetPixel(22, 20), RGB(0, 0, 255)); // drawn by the inner context
    EXPECT_EQ(surface.GetPixel(22, 23), RGB(0, 0, 255)); // and scrolled down two rows
    EXPECT_EQ(surface.GetPixel(22, 24), RGB(255, 255, 255));
    EXPECT_EQ(surface.GetPixel(9, 9), RGB(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(10, 10), RGB(255, 255, 255)); // the outer clip held
}

TEST(HeldKeysTest, KeysReadAsDownBetweenPressAndRelease) {
    TestApp();
    CHeldKeys::Instance().Install();
    QWidget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f", true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f");
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_LT(GetKeyState('F'), 0);
    EXPECT_EQ(GetKeyState('G'), 0);
    QCoreApplication::sendEvent(&target, &repeat); // an auto-repeat release: still held
    EXPECT_LT(GetKeyState('F'), 0);
    QCoreApplication::sendEvent(&target, &release);
    EXPECT_EQ(GetKeyState('F'), 0);
    EXPECT_EQ(CHeldKeys::VirtualKeyFromQtKey(Qt::Key_F7), VK_F1 + 6);
}

TEST(CommandLineTest, SwitchesFilesAndPrintCommands) {
    struct Case {
        std::vector<std::string> args;
        int command;
        const char* file;
    } cases[] = {
        {{}, CCommandLineInfo::FileNew, ""},
        {{"/tmp/song.mid"}, CCommandLineInfo::FileOpen, "/tmp/song.mid"},
        {{"song.mid"}, CCommandLineInfo::FileOpen, "song.mid"},
        {{"/p", "a.vqs"}, CCommandLineInfo::FilePrint, "a.vqs"},
        {{"-PT", "a.vqs", "printer", "driver", "port"}, CCommandLineInfo::FilePrintTo, "a.vqs"},
        {{"-trace", "b.mid", "c.mid"}, CCommandLineInfo::FileOpen, "b.mid"},
    };
    CTestWinApp& app = TestApp();
    std::vector<std::string> saved = app.m_args;
    for (const Case& c : cases) {
        app.m_args = c.args;
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command) << testing::PrintToString(c.args);
        EXPECT_EQ(info.m_strFileName, c.file) << testing::PrintToString(c.args);
        if (c.command == CCommandLineInfo::FilePrintTo) {
            EXPECT_EQ(info.m_strPrinterName, "printer");
            EXPECT_EQ(info.m_strPortName, "port");
        }
    }
    app.m_args = saved;
}

// A print from the command line runs without a user: a message box never opens. Every
// message goes to standard error on one line, a question takes the cautious answer, a file
// that does not open is said so, and the run's exit code becomes 1.
TEST(CommandLineTest, AnUnattendedPrintWritesItsMessagesAndEndsWithOne) {
    CTestWinApp& app = TestApp();
    const auto hook = std::exchange(app.m_messageBoxHook, nullptr);
    ASSERT_FALSE(app.IsUnattended());
    const int nBefore = app.GetUnattendedMessageCount();
    CCommandLineInfo info;
    info.m_nShellCommand = CCommandLineInfo::FilePrint;
    info.m_strFileName = "/nowhere/song.mid";
    testing::internal::CaptureStderr();
    // No document manager: the file does not open.
    EXPECT_FALSE(app.ProcessShellCommand(info));
    EXPECT_TRUE(app.IsUnattended());
    struct Case {
        UINT nType;
        int nAnswer;
    } const cases[] = {{MB_OK | MB_ICONEXCLAMATION, IDOK},
                       {MB_YESNO | MB_ICONQUESTION, IDNO},
                       {MB_YESNOCANCEL, IDCANCEL},
                       {MB_OKCANCEL, IDCANCEL}};
    for (const Case& c : cases)
        EXPECT_EQ(c.nAnswer, app.MessageBox("Quillora could not lay out the whole score.\n\nThe "
                                            "pages laid out before the failure are shown.",
                                            c.nType));
    const std::string written = testing::internal::GetCapturedStderr();
    const std::string line = "Quillora: Quillora could not lay out the whole score.  The pages "
                             "laid out before the failure are shown.\n";
    std::string expected = "Quillora: could not open /nowhere/song.mid to print it.\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += line;
    EXPECT_EQ(expected, written);
    EXPECT_EQ(nBefore + 5, app.GetUnattendedMessageCount());
    EXPECT_EQ(1, app.ExitInstance());
    app.SetUnattended(false);
    app.m_messageBoxHook = hook;
}
