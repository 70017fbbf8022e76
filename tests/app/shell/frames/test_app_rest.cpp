// The program at rest: with a song open in its window, the pointer resting over the score
// and nothing playing, the idle passes paint nothing and no repeating timer runs, so that
// the window's thread sleeps until the user does something.
#include "tests/app/shell/AppTestEnv.h"

#include "app/view/QLView.h"
#include "engine/notation/tree/Score.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the paints and the update requests of every widget while it lives.
class CRestPaintCounter : public QObject {
public:
    CRestPaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~CRestPaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int m_nPaints = 0;
    std::vector<std::string> m_painted;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint || pEvent->type() == QEvent::UpdateRequest) {
            ++m_nPaints;
            m_painted.push_back(pWatched->metaObject()->className());
        }
        return false;
    }
};

// The idle passes the event loop runs between events, for about that long.
void IdleAtRestFor(CTunewrightApp& app, int nMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < nMs) {
        app.OnIdle(0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A song of sixteen measures of quarter notes on middle C.
std::string RestingSongFile() {
    std::string notes;
    for (int i = 0; i < 64; ++i)
        notes += std::string("\0\x90\x3C\x50\x83\x60\x80\x3C\x40", 9);
    notes += std::string("\0\xFF\x2F\0", 4);
    const size_t n = notes.size();
    std::string track = "MTrk";
    for (int shift = 24; shift >= 0; shift -= 8)
        track += static_cast<char>((n >> shift) & 0xFF);
    return std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + track + notes;
}

TEST(ProgramAtRest, WithASongOpenTheIdlePassesPaintNothingAndNoTimerRepeats) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.Frame().resize(1100, 800);
    env.Frame().show();
    ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile("rest.mid", RestingSongFile())), nullptr);
    auto* pView = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(pView, nullptr);
    // The pointer rests over the score: the status bar names the staff and the beat under it.
    QCursor::setPos(pView->mapToGlobal(pView->rect().center()));
    // The song is laid out and drawn, and what the open leaves for later (the window's
    // deferred steps) is done: on a busy machine that may take a while, so the program is
    // first given half seconds until its layout has ended and three in a row pass without
    // a paint.
    int nQuiet = 0;
    for (int nTries = 0; nTries < 60 && nQuiet < 3; ++nTries) {
        CRestPaintCounter settling;
        IdleAtRestFor(env.App(), 500);
        nQuiet = settling.m_nPaints == 0 && !pView->GetScore()->IsRepaginating() ? nQuiet + 1 : 0;
    }
    {
        CRestPaintCounter counter;
        IdleAtRestFor(env.App(), 1000);
        EXPECT_EQ(counter.m_nPaints, 0)
            << "first painted: " << (counter.m_painted.empty() ? "" : counter.m_painted[0]);
    }
    // No timer of the windows fires again within a minute (auto-save counts minutes).
    QAbstractEventDispatcher* pDispatcher =
        QAbstractEventDispatcher::instance(QThread::currentThread());
    ASSERT_NE(pDispatcher, nullptr);
    for (QWidget* pTop : QApplication::topLevelWidgets()) {
        std::vector<QObject*> objects{pTop};
        for (QObject* p : pTop->findChildren<QObject*>())
            objects.push_back(p);
        for (QObject* p : objects) {
            for (const auto& timer : pDispatcher->registeredTimers(p))
                EXPECT_GE(timer.interval, 60000) << p->metaObject()->className();
        }
    }
    env.CloseAll();
}

} // namespace
