// Opening a long song in the view with the first screen first: the first page is shown as
// soon as the measures of the first screen are engraved and laid out, and the view paints
// while the repagination worker engraves the rest and lays the score out again.
#include "ViewTestSupport.h"
#include "PageShape.h"
#include "SongBytes.h"

#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/EditCommands.h"
#include "app/view/EditDialogs.h"
#include "app/view/TunewrightView.h"
#include "engine/layout/Layout.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/midi/MidiMessages.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "platform/sync/Sync.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QV::test {
namespace {

constexpr int kMeasures = 400;

class FirstPageTest : public SongFixture {
public:
    FirstPageTest() {
        ViewTestApp();
        m_bFirstScreenFirstWas = SetFirstScreenFirstOnOpen(TRUE);
        conductor->AppendMeasures(nullptr, kMeasures - 4, nullptr);
        track->GetMeasure(kMeasures - 1, nullptr, true);
        for (int m = 4; m < kMeasures; ++m) {
            track->AddNote(nullptr, m * 1920, 60 + m % 12, 100, m * 1920 + 960, 64);
            // Every third measure a note tied over the barline.
            if (m % 3 == 0 && m + 1 < kMeasures) {
                track->AddNote(nullptr, m * 1920 + 1440, 67, 100, m * 1920 + 2400, 64);
            }
        }
        song->SyncStaffArrangements(nullptr);
        song->EnableUndo(TRUE);
        doc = std::make_unique<CViewSongDoc>(song.get());
        NewView();
    }
    ~FirstPageTest() override {
        view->GetScore()->PauseRepagination();
        doc->RemoveView(view.get());
        view.reset();
        SetFirstScreenFirstOnOpen(m_bFirstScreenFirstWas);
    }

    // The worker's whole run, both layouts and the engraving between them, has ended, and
    // the posted messages have run.
    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    int LastLaidOut() const { return view->GetScore()->GetLastLaidOutMeasure(); }
    // Does `step` and then the window's events while the worker runs; the first time the
    // rest is owed, the view takes a new size, which starts the worker again.
    template <class Step>
    void WhileTheWorkerRuns(Step step) {
        CScore* pScore = view->GetScore();
        bool bResized = false;
        while (pScore->IsRepaginating()) {
            step();
            QApplication::processEvents();
            if (!bResized && OwesEngraving(pScore)) {
                bResized = true;
                view->resize(500, 380);
                QApplication::processEvents();
            }
        }
    }
    // The first measure of the view's current page (-1: none), read under the score's lock
    // as the worker may be replacing the pages.
    int CurrentPageFirst() const {
        CSingleLock lock(view->GetScore()->GetLock());
        const CPage* pPage = view->GetCurrentPage();
        return pPage != nullptr ? pPage->GetFirstMeasure() : -1;
    }

    // A new view of the song in place of the one before, shown at the window's size.
    void NewView() {
        if (view)
            doc->RemoveView(view.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(480, 360);
        view->show();
        QApplication::processEvents();
    }

    // The song in a new view of the same size, opened with the first screen as long as the
    // song: engraved and laid out in one run.
    void ReopenInOneRun() {
        NewView();
        song->InvalidateAllTrackMeasures(true, nullptr);
        const COwedEngravingSizes sizes = SetOwedEngravingSizes({1 << 20, 256});
        view->OnInitialUpdate();
        SetOwedEngravingSizes(sizes);
        EXPECT_FALSE(OwesEngraving(view->GetScore()));
        Settle();
    }

    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;

private:
    BOOL m_bFirstScreenFirstWas = FALSE;
};

// Every measure of the song on one page, in order: none lost, none twice.
void ExpectEveryMeasureOnce(CScore* pScore, int nMeasures) {
    int nNext = 0;
    for (const CPageShape& page : PageShapes(pScore)) {
        EXPECT_EQ(nNext, page.nFirst);
        nNext = page.nLast + 1;
    }
    EXPECT_EQ(nMeasures, nNext);
}

// Holds the worker's engraving at its first measure until the test lets it go, so that
// the test acts while the rest is owed.
class CHeldWorker : public CEngravingPasses {
public:
    void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                           CEngravingFilter* pFilter) override {
        if (std::this_thread::get_id() != m_window) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_bGo; });
        }
        CEngravingPasses::SetChordDurations(pMeasure, pConductor, nMeasure, pFilter);
    }
    void Go() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bGo = true;
        }
        m_cv.notify_all();
    }

private:
    const std::thread::id m_window = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bGo = false;
};

TEST_F(FirstPageTest, TheOpenGivesThePagesOfOneRun) {
    // The view's first update engraves the first screen and leaves the rest to the worker.
    view->OnInitialUpdate();
    EXPECT_TRUE(OwesEngraving(view->GetScore()));
    EXPECT_EQ(0, CurrentPageFirst());
    EXPECT_TRUE(song->IsUndoEnabled());
    EXPECT_EQ(0, undo.GetDepth());
    EXPECT_EQ(nullptr, undo.GetNewestTransaction());
    Settle();
    EXPECT_FALSE(OwesEngraving(view->GetScore()));
    const std::vector<CPageShape> opened = PageShapes(view->GetScore());
    ExpectEveryMeasureOnce(view->GetScore(), kMeasures);
    ReopenInOneRun();
    EXPECT_EQ(PageShapes(view->GetScore()), opened);
}

TEST_F(FirstPageTest, MeasuresDeletedWhileTheRestIsOwedLeaveEveryOtherMeasureOnce) {
    // The views hear of a command as the program's document tells them.
    song->SetCallbacks(nullptr, &TellViewsAfterCommand, doc.get());
    CHeldWorker held;
    CEngravingPasses* pPasses = SetEngravingPasses(&held);
    view->OnInitialUpdate();
    ASSERT_TRUE(OwesEngraving(view->GetScore()));
    held.Go();
    // Delete Measures from the view's menu command, for measures 100 to 109.
    CDeleteMeasureRequest::s_hook = [](CDeleteMeasureRequest& dlg) {
        dlg.m_nFirst = 100;
        dlg.m_nLast = 109;
        return IDOK;
    };
    EXPECT_TRUE(view->OnCmdMsg(ID_DELETE_MEASURES, CmdCode::Command, nullptr));
    CDeleteMeasureRequest::s_hook = nullptr;
    Settle();
    SetEngravingPasses(pPasses);
    ASSERT_STREQ("Delete Measures", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(OwesEngraving(view->GetScore()));
    EXPECT_EQ(kMeasures - 10, song->GetConductor()->GetMeasureCount());
    ExpectEveryMeasureOnce(view->GetScore(), kMeasures - 10);
    const std::vector<CPageShape> edited = PageShapes(view->GetScore());
    ReopenInOneRun();
    EXPECT_EQ(PageShapes(view->GetScore()), edited);
    // The undo gives the measures back, each once.
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_EQ(kMeasures, song->GetConductor()->GetMeasureCount());
    ExpectEveryMeasureOnce(view->GetScore(), kMeasures);
}

// Notes whether the view had shown a page of the score when the worker began to engrave
// the rest of the song.
class CWatchedWorker : public CEngravingPasses {
public:
    void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                           CEngravingFilter* pFilter) override {
        CScore* pScore = pMeasure->GetScore();
        if (std::this_thread::get_id() != m_window && pScore != nullptr && nShown.load() < 0)
            nShown = pScore->GetShownEvent().Wait(0) ? 1 : 0;
        CEngravingPasses::SetChordDurations(pMeasure, pConductor, nMeasure, pFilter);
    }
    // -1 until the worker engraves; then 1 when a page was shown before it began.
    std::atomic<int> nShown{-1};

private:
    const std::thread::id m_window = std::this_thread::get_id();
};

TEST_F(FirstPageTest, TheWorkerEngravesTheRestOnceTheFirstPageIsShown) {
    // The rest's engraving holds the score, which a paint takes: however long the view
    // takes to paint, the rest waits for its first page.
    COwedEngravingSizes sizes = GetOwedEngravingSizes();
    const COwedEngravingSizes sizesWere = sizes;
    sizes.nFirstPaintWaitMs = 60000;
    SetOwedEngravingSizes(sizes);
    CWatchedWorker watched;
    CEngravingPasses* pPasses = SetEngravingPasses(&watched);
    view->OnInitialUpdate();
    EXPECT_TRUE(OwesEngraving(view->GetScore()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(-1, watched.nShown.load());
    view->PaintNow();
    EXPECT_EQ(0, CurrentPageFirst());
    Settle();
    SetEngravingPasses(pPasses);
    SetOwedEngravingSizes(sizesWere);
    EXPECT_EQ(1, watched.nShown.load());
    EXPECT_FALSE(OwesEngraving(view->GetScore()));
    EXPECT_EQ(kMeasures - 1, LastLaidOut());
}

TEST_F(FirstPageTest, TheViewPaintsWhileTheWorkerEngravesTheRest) {
    view->OnInitialUpdate();
    CScore* pScore = view->GetScore();
    ASSERT_NE(nullptr, view->GetCurrentPage());
    // The first page is there at once; the view paints it and goes on painting (taking
    // the score's lock between the worker's parts) until the worker is done. A resize
    // meanwhile starts the worker again, which goes on with what is still owed.
    // Once a page is drawn the worker goes on at once and may replace the pages: the
    // current page is read by its measures, under the score's lock.
    view->PaintNow();
    ASSERT_NE(nullptr, view->GetDrawnPage());
    EXPECT_EQ(0, CurrentPageFirst());
    WhileTheWorkerRuns([this] {
        view->InvalidateScore(TRUE);
        view->PaintNow();
    });
    Settle();
    EXPECT_FALSE(OwesEngraving(pScore));
    EXPECT_EQ(kMeasures - 1, LastLaidOut());
    view->InvalidateScore(TRUE);
    view->PaintNow();
    ASSERT_NE(nullptr, view->GetCurrentPage());
    EXPECT_EQ(view->GetCurrentPage(), view->GetDrawnPage());
    EXPECT_EQ(0, view->GetCurrentPage()->GetFirstMeasure());
}

TEST_F(FirstPageTest, TheLastPageRightAfterOpeningIsTheSongsLast) {
    view->OnInitialUpdate();
    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_LAST_PAGE, CmdCode::Command, nullptr));
    ASSERT_NE(nullptr, view->GetCurrentPage());
    EXPECT_EQ(kMeasures - 1, view->GetCurrentPage()->GetLastMeasure());
    Settle();
}

TEST_F(FirstPageTest, AnEditRightAfterOpeningIsOneUndoStepWithTheWholeEngravingsBytes) {
    // The same song engraved whole by a view of its own: the bytes an undo gives back.
    Bytes whole;
    {
        const COwedEngravingSizes sizes = SetOwedEngravingSizes({kMeasures, 256});
        view->OnInitialUpdate();
        Settle();
        SetOwedEngravingSizes(sizes);
        EXPECT_FALSE(OwesEngraving(view->GetScore()));
        whole = Current();
        NewView();
        song->InvalidateAllTrackMeasures(true, nullptr);
    }
    view->OnInitialUpdate();
    ASSERT_TRUE(view->BeginCommand("Change Title"));
    song->SetTitle(song->GetRecordingManager(), "Changed");
    view->GetScore()->UpdateNotation(-1, TRUE, 0);
    Settle();
    EXPECT_FALSE(OwesEngraving(view->GetScore()));
    const Bytes edited = Current();
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(whole, Current()));
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(SameBytes(edited, Current()));
}

// Holds the worker at the first measure from nPressAt on until the view has a mouse
// button pressed, and at the first measure from nGoAt on until the test lets it go (or a
// few seconds pass, so that a click that waits for the whole song fails the test instead of
// hanging it).
class CPressHeldWorker : public CEngravingPasses, public QObject {
public:
    CPressHeldWorker(int nPressAt, int nGoAt) : m_nPressAt(nPressAt), m_nGoAt(nGoAt) {}
    void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                           CEngravingFilter* pFilter) override {
        if (std::this_thread::get_id() != m_window) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (nMeasure >= m_nPressAt && !m_bHeldForPress) {
                m_bHeldForPress = true;
                m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_bPressed; });
            }
            if (nMeasure >= m_nGoAt && !m_bHeldForGo) {
                m_bHeldForGo = true;
                m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_bGo; });
            }
        }
        CEngravingPasses::SetChordDurations(pMeasure, pConductor, nMeasure, pFilter);
    }
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::MouseButtonPress)
            Set(m_bPressed);
        return false;
    }
    void Go() { Set(m_bGo); }

private:
    void Set(bool& bFlag) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bFlag = true;
        }
        m_cv.notify_all();
    }
    const std::thread::id m_window = std::this_thread::get_id();
    const int m_nPressAt;
    const int m_nGoAt;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bHeldForPress = false;
    bool m_bHeldForGo = false;
    bool m_bPressed = false;
    bool m_bGo = false;
};

TEST_F(FirstPageTest, AClickWhileTheRestIsEngravedGoesBetweenTwoParts) {
    // The rest in parts of 50 measures; the worker is inside the second part as the button
    // goes down, and would stand still in a later part until the test lets it go.
    COwedEngravingSizes sizes = GetOwedEngravingSizes();
    const COwedEngravingSizes sizesWere = sizes;
    sizes.nPart = 50;
    sizes.nLongestPart = 50;
    SetOwedEngravingSizes(sizes);
    CPressHeldWorker held(120, 300);
    CEngravingPasses* pPasses = SetEngravingPasses(&held);
    view->installEventFilter(&held);
    view->OnInitialUpdate();
    CScore* pScore = view->GetScore();
    const bool bOwedBeforeClick = OwesEngraving(pScore) != FALSE;
    view->PaintNow();
    // A click on the page shown runs while the rest is still owed.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 120));
    const bool bOwedAfterClick = OwesEngraving(pScore) != FALSE;
    held.Go();
    Settle();
    view->removeEventFilter(&held);
    SetEngravingPasses(pPasses);
    SetOwedEngravingSizes(sizesWere);
    EXPECT_TRUE(bOwedBeforeClick);
    EXPECT_TRUE(bOwedAfterClick);
    EXPECT_FALSE(OwesEngraving(pScore));
    EXPECT_EQ(kMeasures - 1, LastLaidOut());
    // The song and its pages are those of the whole song engraved and laid out in one run.
    const Bytes clicked = Current();
    const std::vector<CPageShape> opened = PageShapes(pScore);
    ExpectEveryMeasureOnce(pScore, kMeasures);
    ReopenInOneRun();
    EXPECT_EQ(PageShapes(view->GetScore()), opened);
    EXPECT_TRUE(SameBytes(clicked, Current()));
}

// The playback bar goes with the music when the wheel scrolls the page under it, also while
// the worker lays out the rest of the song and may be changing the pages: the bar after
// the scroll is drawn at its measure's place on the scrolled page.
TEST_F(FirstPageTest, ThePlaybackBarGoesWithAWheelScrollWhileTheWorkerLaysOutTheRest) {
    view->OnInitialUpdate();
    view->PaintNow();
    // Playback reports measure 1; the wheel turns one notch over the page (down: < 0).
    auto playAtMeasure1 = [&] { return view->SendMessage(WM_PLAYBACK_POSITION, 0, 1); };
    auto turnWheel = [&](int nDelta) {
        const QPointF at(100, 100);
        QWheelEvent turn(at, view->mapToGlobal(at), QPoint(), QPoint(0, nDelta), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &turn);
    };
    WhileTheWorkerRuns([&] {
        playAtMeasure1();
        for (int i = 0; i < 10; ++i) {
            turnWheel(-120);
            turnWheel(120);
        }
    });
    Settle();
    const CPlaybackCursor& bar = view->GetPlaybackCursor();
    ASSERT_EQ(0, playAtMeasure1());
    ASSERT_TRUE(bar.IsShown());
    const int x = bar.GetX();
    const int y = bar.GetY();
    const int nScrolled = view->GetScrollPositions().y;
    turnWheel(-120);
    const int nMoved = view->GetScrollPositions().y - nScrolled;
    ASSERT_GT(nMoved, 0);
    EXPECT_TRUE(bar.IsShown());
    EXPECT_EQ(x, bar.GetX());
    EXPECT_EQ(y - nMoved, bar.GetY());
}

} // namespace
} // namespace QV::test
