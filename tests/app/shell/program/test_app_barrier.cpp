// The program's one exception barrier: an engine exception out of a command handler, a
// mouse handler, a key handler, a window timer, a paint or the idle pass is shown to the
// user, the command that was open is rolled back to the song's exact bytes, and the
// program goes on with the next event.
#include "tests/app/shell/AppTestEnv.h"

#include "SongBytes.h"

#include "app/shell/documents/QLDoc.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "platform/ui/IdlePass.h"
#include "platform/ui/View.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr UINT kThrowingCommand = 39901;
const char kFailure[] = "Command is unexpectedly complex (Barrier:1)";

[[noreturn]] void Fail() {
    QV::SetLastError(1, kFailure);
    throw QV::CNotationException(1, kFailure);
}

// A window whose handlers fail while the test asks them to: a command, a timer, a mouse
// press, a key, a paint.
class CFailingView : public CView {
public:
    CFailingView() {
        OnCommand(kThrowingCommand, [] { Fail(); });
        resize(200, 100);
    }
    void OnTimer(UINT_PTR) override {
        KillTimer(1);
        Fail();
    }
    bool m_bFailPaint = false;
    bool m_bFailPress = false;
    int m_nPresses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override {
        ++m_nPresses;
        if (m_bFailPress) {
            m_bFailPress = false;
            Fail();
        }
    }
    void keyPressEvent(QKeyEvent*) override { Fail(); }
    void paintEvent(QPaintEvent*) override {
        if (m_bFailPaint) {
            m_bFailPaint = false;
            Fail();
        }
    }
};

class Barrier : public ::testing::Test {
protected:
    Barrier() : env(AppTestEnv::Get()) {
        env.CloseAll();
        env.App().OnFileNew();
        doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
        view.show();
        QApplication::processEvents();
    }
    ~Barrier() override { env.CloseAll(); }

    // Opens a command that changes the song, runs the failure, and checks what the user and
    // the song are left with.
    void Check(const char* what, const std::function<void()>& failure) {
        ASSERT_NE(nullptr, doc) << what;
        QV::CSong* pSong = doc->GetSong();
        const QV::test::Bytes before = QV::test::SongBytes(*pSong);
        const int nSteps = doc->GetUndoManager().GetTransactionCount();
        pSong->BeginTransaction("Half Done", 0);
        pSong->SetTitle(pSong->GetRecordingManager(), "Half done");
        env.m_messages.clear();
        QV::ClearLastError();
        failure();
        ASSERT_EQ(1u, env.m_messages.size()) << what;
        EXPECT_NE(std::string::npos, env.m_messages[0].find(kFailure)) << what << ": "
                                                                        << env.m_messages[0];
        EXPECT_EQ(0, doc->GetUndoManager().GetDepth()) << what;
        EXPECT_EQ(nSteps, doc->GetUndoManager().GetTransactionCount()) << what;
        EXPECT_TRUE(QV::test::SameBytes(before, QV::test::SongBytes(*pSong))) << what;
        // The program goes on: the next event is handled.
        const int nPresses = view.m_nPresses;
        QTest::mouseClick(&view, Qt::LeftButton);
        EXPECT_EQ(nPresses + 1, view.m_nPresses) << what;
    }

    AppTestEnv& env;
    CQLDoc* doc = nullptr;
    CFailingView view;
};

TEST_F(Barrier, AnEngineExceptionFromAnyEntryPointIsShownAndRollsTheOpenCommandBack) {
    Check("a command posted to the window", [&] {
        view.PostMessage(WM_COMMAND, kThrowingCommand);
        QApplication::processEvents();
    });
    Check("a window timer", [&] {
        view.SetTimer(1, 1);
        QElapsedTimer clock;
        clock.start();
        while (env.m_messages.empty() && clock.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    });
    Check("a mouse press", [&] {
        view.m_bFailPress = true;
        QTest::mouseClick(&view, Qt::LeftButton);
    });
    Check("a key", [&] { QTest::keyClick(&view, Qt::Key_A); });
    Check("a paint", [&] {
        view.m_bFailPaint = true;
        view.repaint();
    });
    Check("the idle pass", [&] {
        CIdlePass idle([](LONG) -> BOOL { Fail(); });
        idle.RunOnce();
    });
}

} // namespace
