// Posted messages, window timers, the idle pass and the exception barrier.
#include "UiTestApp.h"

#include "platform/ui/IdlePass.h"
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kThrow = WM_USER + 2;

class CCountingWnd : public QWidget, public CWnd {
public:
    CCountingWnd() {
        AttachWidget(this);
        OnMessage(kPing, [this](WPARAM w, LPARAM) {
            ++m_nPings;
            m_lastW = w;
            return 0;
        });
        OnMessage(kThrow, [](WPARAM, LPARAM) -> LRESULT {
            throw std::runtime_error("Handler failed on purpose.");
        });
    }
    ~CCountingWnd() override { ReleaseHandle(); }
    void OnTimer(UINT_PTR id) override {
        m_timerIds.push_back(id);
        if (m_timerIds.size() == 3)
            KillTimer(id);
    }
    int m_nPings = 0;
    WPARAM m_lastW = 0;
    std::vector<UINT_PTR> m_timerIds;
};

// A real loop that waits (processEvents alone never reaches the point of waiting).
void RunLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SpinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the loop until the condition holds; false when it still does not after a bound far
// beyond any machine's delay.
template <class Condition> bool SpinUntil(Condition condition) {
    constexpr int kBoundMs = 30000;
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > kBoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(WindowMessageTest, AWorkerPostingToAWindowThatIsDestroyedDoesNotCrash) {
    TestApp();
    auto* wnd = new CCountingWnd;
    HWND hWnd = wnd->GetSafeHwnd();
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::atomic<int> refusedAfterDestroy{0};
    std::atomic<bool> destroyed{false};
    std::thread worker([&] {
        for (WPARAM i = 1; !stop; ++i) {
            bool wasDestroyed = destroyed;
            if (PostMessage(hWnd, kPing, i, 0)) {
                ++accepted;
                EXPECT_FALSE(wasDestroyed);
            } else if (wasDestroyed) {
                ++refusedAfterDestroy;
            }
        }
    });
    EXPECT_TRUE(SpinUntil([&] { return wnd->m_nPings > 0; }));
    delete wnd; // messages still queued are dropped with the window
    destroyed = true;
    EXPECT_TRUE(SpinUntil([&] { return refusedAfterDestroy.load() > 0; }));
    stop = true;
    worker.join();
    EXPECT_GT(accepted.load(), 0);
    EXPECT_GT(refusedAfterDestroy.load(), 0);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(SendMessage(hWnd, kPing, 1, 0), 0);
}

TEST(WindowMessageTest, MessagesAndTimersReachTheWindowOnTheLoop) {
    TestApp();
    CCountingWnd wnd;
    EXPECT_TRUE(wnd.PostMessage(kPing, 7));
    EXPECT_EQ(wnd.m_nPings, 0); // not yet: posted
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.m_nPings, 1);
    EXPECT_EQ(wnd.m_lastW, 7u);
    EXPECT_EQ(wnd.SendMessage(kPing, 9), 0);
    EXPECT_EQ(wnd.m_lastW, 9u);

    // A timer repeats until the window kills it from its own callback.
    EXPECT_EQ(wnd.SetTimer(100, 1), 100u);
    EXPECT_TRUE(SpinUntil([&] { return wnd.m_timerIds.size() >= 3; }));
    SpinFor(20); // a timer that went on would show here
    EXPECT_EQ(wnd.m_timerIds, (std::vector<UINT_PTR>{100, 100, 100}));
    EXPECT_FALSE(wnd.KillTimer(100));
}

TEST(WindowMessageTest, AnExceptionThrownInAHandlerIsCaughtAndReported) {
    CTestWinApp& app = TestApp();
    app.m_messages.clear();
    int before = app.m_nExceptions;
    CCountingWnd wnd;
    wnd.PostMessage(kThrow);
    wnd.PostMessage(kPing);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.m_nExceptions, before + 1);
    ASSERT_EQ(app.m_messages.size(), 1u);
    EXPECT_EQ(app.m_messages.front(), "Handler failed on purpose.");
    EXPECT_EQ(wnd.m_nPings, 1); // the loop went on
}

TEST(WindowMessageTest, TheIdlePassCountsUpWhileMoreIsAskedAndStartsAgainFromZero) {
    TestApp();
    std::vector<LONG> counts;
    CIdlePass idle([&](LONG n) {
        counts.push_back(n);
        return n < 2 ? TRUE : FALSE;
    });
    idle.Start();
    RunLoopFor(30);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(std::vector<LONG>(counts.begin(), counts.begin() + 3), (std::vector<LONG>{0, 1, 2}));
    // Quiet after FALSE until other events come; then from 0 again.
    counts.clear();
    QTimer::singleShot(0, [] {});
    RunLoopFor(30);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 0);
    idle.Stop();
}
