// The score: its pages and page lookup, margins, the command bracket, and the worker's
// protocol against a real worker thread. The thread tests end the program with a failure
// when they do not finish in time, instead of hanging; scripts/test runs them under
// ThreadSanitizer too.
#include "tests/engine/notation/TreeFixture.h"
#include "tests/engine/notation/WorkerThreads.h"

#include "engine/layout/Repaginate.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace QV::test {
namespace {

using ScoreTest = TreeFixture;

TEST_F(ScoreTest, FindPageForMeasure) {
    score->DeleteAllPages(FALSE);
    EXPECT_EQ(nullptr, score->FindPageForMeasure(0));
    // Pages of measures 0-3, 4-7, 8-9.
    const int firsts[] = {0, 4, 8};
    const int counts[] = {4, 4, 2};
    for (int i = 0; i < 3; ++i) {
        CPage* p = score->AddNewPage(firsts[i]);
        p->SetMeasureCount(counts[i]);
    }
    struct Case {
        int m;
        int page; // -1: none
    } cases[] = {{-5, 0}, {0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {9, 2}, {10, -1}, {50, -1}};
    for (const Case& c : cases) {
        CPage* p = score->FindPageForMeasure(c.m);
        EXPECT_EQ(c.page, p != nullptr ? p->GetIndex() : -1) << "measure " << c.m;
    }
    EXPECT_EQ(9, score->GetLastLaidOutMeasure());
    // One page: a measure past its end finds nothing; a negative one the first page.
    score->DeletePages(1, FALSE, FALSE, 0);
    EXPECT_EQ(nullptr, score->FindPageForMeasure(4));
    EXPECT_EQ(score->GetPage(0), score->FindPageForMeasure(-1));
}

TEST_F(ScoreTest, StaffAndMeasureSearches) {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    EXPECT_TRUE(score->FindStaffAndMeasure(track, 1, &pStaff, &pMeasure));
    EXPECT_EQ(staff, pStaff);
    EXPECT_EQ(staff->GetMeasure(1), pMeasure);
    EXPECT_FALSE(score->FindStaffAndMeasure(conductor, 1, &pStaff, &pMeasure));
    EXPECT_EQ(system, score->FindSystemForMeasure(1));
    EXPECT_EQ(c, score->FindChord(track, 1, TIMEVALUE(0), 1));
    EXPECT_EQ(nullptr, score->FindChord(track, 1, TIMEVALUE(0), 0));
    EXPECT_EQ(a->GetNoteHeads()[1], score->FindNoteHead(track, 0, TIMEVALUE(0), 60, 3));
}

TEST_F(ScoreTest, PageMarginsTakeEachAxisResolution) {
    // A printer of 600 by 300 dots per inch: left, right and the gutter follow the
    // horizontal resolution, the top and bottom margins the vertical one.
    CDC dc(new CMetricsDevice(600, 300, 5000, 2500, true));
    CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
    const int lengths[4] = {1000, 500, 2000, 250}; // top, gutter, bottom, sides
    score->SetPageMargins(1, lengths);
    int nTop = 0;
    int margins[4] = {};
    int nGutter = 0;
    BOOL bMirror = TRUE;
    score->GetPageMarginsInPixels(&ctx, FALSE, &nTop, margins, &nGutter, &bMirror);
    EXPECT_EQ(300, nTop);
    EXPECT_EQ(300, margins[0]);
    EXPECT_EQ(600, margins[1]);
    EXPECT_EQ(150, margins[2]);
    EXPECT_EQ(150, margins[3]);
    EXPECT_EQ(300, nGutter);
    EXPECT_FALSE(bMirror);
}

TEST_F(ScoreTest, CurrentLocationAtTheEndOfThePreviousMeasure) {
    score->SetCurrentLocation(CLocation(2, 0));
    EXPECT_EQ(conductor->ToEndOfPreviousMeasure(CLocation(2, 0)), score->GetCurrentLocation(TRUE));
    EXPECT_EQ(1, score->GetCurrentLocation(TRUE).m_nMeasure);
    EXPECT_EQ(CLocation(2, 0), score->GetCurrentLocation(FALSE));
    score->SetCurrentLocation(CLocation(0, 0));
    EXPECT_EQ(CLocation(0, 0), score->GetCurrentLocation(TRUE));
}

// A drag handle on an object that moves by what it is given.
class CHandleProbe : public CArticulation {
public:
    explicit CHandleProbe(CChord* pChord) : CArticulation(pChord) {}
    int GetHandleCount() const override { return 1; }
    const char* GetTypeName() const override { return "Probe"; }
    void MoveBy(int dx, int dy, CDurevaDC*, int, int) override {
        moved.x += dx;
        moved.y += dy;
    }
    void OnHandleMoved(CDurevaDC*, HANDLEDRAGINFO*) override { ++nMovedCalls; }
    POINT moved{0, 0};
    int nMovedCalls = 0;
};

TEST_F(ScoreTest, AHandleDragIsOneCommand) {
    RecordingContext rc;
    CDurevaDC* dc = rc.ctx.get();
    delete articulation;
    a->SetArticulation(nullptr);
    auto* probe = new CHandleProbe(b);
    probe->m_rect = RECT{0, 0, 64, 64};
    // The handle: the rectangle's left edge, one handle height above its top.
    POINT handle;
    ASSERT_TRUE(probe->GetAbsoluteHandlePoint(dc, 0, &handle));
    const SIZE extent = CNotation::GetHandleExtent(dc);
    EXPECT_EQ((SIZE{11 * 64 / 9, 11 * 64 / 9}), extent);
    EXPECT_EQ((POINT{320, 128 - extent.cy}), handle);

    HANDLEDRAGINFO info;
    const int nBefore = undo.GetTransactionCount();
    // On another page nothing is hit; on its own page the handle opens the command.
    CPage other(score.get(), 10);
    EXPECT_FALSE(probe->HitTestHandle(dc, &info, &other, handle.x + 1, handle.y + 1));
    ASSERT_TRUE(probe->HitTestHandle(dc, &info, page, handle.x + 1, handle.y + 1));
    EXPECT_EQ(probe, info.pObject);
    EXPECT_EQ((POINT{1, 1}), info.grabOffset);
    EXPECT_EQ(1, undo.GetDepth());
    char name[64] = {};
    BOOL bMoved = FALSE;
    probe->DragHandle(dc, &info, handle.x + 11, handle.y + 21, &bMoved, 0, 0);
    EXPECT_TRUE(bMoved);
    track->SetName(Undo(), "Moved");
    probe->EndHandleDrag(dc, &info, handle.x + 31, handle.y + 21, 0, 0);
    EXPECT_EQ((POINT{30, 20}), probe->moved);
    EXPECT_EQ(1, probe->nMovedCalls);
    EXPECT_EQ(0, undo.GetDepth());
    EXPECT_EQ(nBefore + 1, undo.GetTransactionCount());
    undo.GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Move Probe", name);
}

// ---- The worker's protocol

std::atomic<int> g_posts{0};
void CountPost(void*, UINT nMessage, long long, long long) {
    if (nMessage == WM_REPAGINATION_DONE) {
        ++g_posts;
    }
}

class WorkerTest : public TreeFixture {
public:
    WorkerTest() {
        g_posts = 0;
        CScore::SetPostMessage(CountPost);
        score->SetViewWindows(&frame, nullptr);
    }
    ~WorkerTest() override { CScore::SetPostMessage(nullptr); }

    // The worker finds the fixture's page laid out as it would lay it out, and keeps it.
    void StartStubWorker() {
        score->SetLastMeasure(1);
        page->SetContentRect(RECT{0, 0, score->GetPageWidth(), score->GetPageHeight()});
        system->m_nLaidOutWidth = score->GetPageWidth();
        for (CConductorMeasure* p : system->GetConductorMeasures()) {
            if (p != nullptr) {
                p->ClearLayoutState();
            }
        }
        auto* pParams = new CRepaginateParams;
        pParams->pScore = score.get();
        score->m_startedEvent.Reset();
        ASSERT_TRUE(score->m_worker.Start([pParams] { RepaginateThreadProc(pParams); }));
    }

    int frame = 0;
};

// A chord whose drawing starts the worker, waits until it runs, and then fails.
class CThrowingChord : public CChord {
public:
    CThrowingChord(CChordCell* pCell, WorkerTest* pTest) : CChord(pCell, 2), m_pTest(pTest) {}
    void Draw(CDurevaDC*) override {
        m_pTest->StartStubWorker();
        SpinUntil([&] {
            return m_pTest->score->IsRepaginating() || m_pTest->score->GetDoneEvent().Wait(0);
        });
        QV_ASSERT(false);
    }
    WorkerTest* m_pTest;
};

TEST_F(WorkerTest, PauseWithoutAWorkerReturnsAtOnce) {
    RunWithTimeout("PauseRepagination without a worker", [&] { score->PauseRepagination(); });
    EXPECT_FALSE(score->IsRepaginating());
}

TEST_F(WorkerTest, AThrowWhileDrawingReleasesThePageForTheWorker) {
    // The worker waits for the page being drawn; the draw fails; the page's mark must go,
    // or the worker waits for ever, and so does the pause of the next command.
    CVerticalSlice* pSlice = system->GetVerticalMeasure(1)->FindOrCreateSlice(TIMEVALUE(960));
    CChordCell* pCell = pSlice->GetChordCell(1, system, staff->GetMeasure(1), TRUE);
    auto* pChord = new CThrowingChord(pCell, this);
    pChord->m_rect = RECT{0, 0, 64, 64};
    RunWithTimeout("a draw that throws, then a pause", [&] {
        RecordingContext rc;
        EXPECT_THROW(page->DrawAll(rc.ctx.get()), CNotationException);
        EXPECT_FALSE(page->IsLocked());
        EXPECT_TRUE(score->GetNotDrawingEvent().Wait(0));
        score->PauseRepagination();
    });
    EXPECT_FALSE(score->IsRepaginating());
    EXPECT_FALSE(score->m_worker.Joinable());
}

TEST_F(WorkerTest, APageIsMarkedUntilItsOutermostMarkEnds) {
    // The playback's following marks the page it reads, and its scroll draws the bar, which
    // marks the page again: the worker must still wait until the following is done.
    RecordingContext rc;
    {
        const CPageDrawingMark following(score.get(), 1);
        EXPECT_EQ(page, following.GetPage());
        page->DrawAll(rc.ctx.get());
        { const CPageDrawingMark bar(page); }
        EXPECT_TRUE(page->IsLocked());
        EXPECT_FALSE(score->GetNotDrawingEvent().Wait(0));
    }
    EXPECT_FALSE(page->IsLocked());
    EXPECT_TRUE(score->GetNotDrawingEvent().Wait(0));
    // No page for the measure: nothing is marked.
    const CPageDrawingMark none(score.get(), 50);
    EXPECT_EQ(nullptr, none.GetPage());
    EXPECT_TRUE(score->GetNotDrawingEvent().Wait(0));
}

TEST_F(WorkerTest, AThrowInTheWorkerReleasesTheStarterAndThePause) {
    // The worker's layout fails outside any drawing: it still ends the protocol.
    RunWithTimeout("a worker that throws", [&] {
        score->m_startedEvent.Reset();
        ASSERT_TRUE(score->m_worker.Start([this] {
            score->WorkerBegin();
            try {
                QV_ASSERT(false);
            } catch (const CNotationException&) {
                score->WorkerEnd(TRUE);
            }
        }));
        score->m_startedEvent.Wait(INFINITE);
        score->PauseRepagination();
    });
    EXPECT_TRUE(score->GetDoneEvent().Wait(0));
    EXPECT_EQ(0, g_posts.load());
}

// A worker that ends has told its view window by the time a pause is over, however long
// the telling takes: the window's messages handled after the pause hold its message.
TEST_F(WorkerTest, TheEndIsPostedBeforeThePauseIsOver) {
    CScore::SetPostMessage([](void* pWindow, UINT nMessage, long long wParam, long long lParam) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        CountPost(pWindow, nMessage, wParam, lParam);
    });
    RunWithTimeout("a worker that ends", [&] {
        score->m_startedEvent.Reset();
        ASSERT_TRUE(score->m_worker.Start([this] {
            score->WorkerBegin();
            score->WorkerEnd(FALSE);
        }));
        score->m_startedEvent.Wait(INFINITE);
        score->WaitForRepaginationPause();
        EXPECT_EQ(1, g_posts.load());
        score->PauseRepagination();
    });
}

TEST_F(WorkerTest, PauseWaitsForTheFirstScreenThenStopsTheWorker) {
    std::atomic<bool> bRelease{false};
    std::atomic<int> nPagesAfterCancel{0};
    RunWithTimeout("a pause before the first screen", [&] {
        ASSERT_TRUE(score->m_worker.Start([&] {
            score->WorkerBegin();
            // The first screen takes until the test releases it.
            SpinUntil([&] { return bRelease.load(); });
            score->WorkerFirstScreenDone();
            BOOL bCancelled = FALSE;
            for (int i = 0; i < 1000000 && !bCancelled; ++i) {
                bCancelled = score->WorkerShouldStop();
                if (score->GetCancelEvent().Wait(0)) {
                    ++nPagesAfterCancel;
                }
            }
            score->WorkerEnd(bCancelled);
        }));
        SpinUntil([&] { return score->IsRepaginating(); });
        std::thread pauser([&] { score->PauseRepagination(); });
        // The cancel is asked for, but honoured only once the first screen is there.
        SpinUntil([&] { return score->GetCancelEvent().Wait(0); });
        EXPECT_TRUE(score->IsRepaginating());
        EXPECT_FALSE(score->GetDoneEvent().Wait(0));
        bRelease = true;
        pauser.join();
    });
    EXPECT_FALSE(score->IsRepaginating());
    EXPECT_EQ(1, nPagesAfterCancel.load());
    // A cancelled run posts nothing.
    EXPECT_EQ(0, g_posts.load());
}

TEST_F(WorkerTest, TheWorkerPostsOnlyToAViewThatIsThere) {
    RunWithTimeout("two worker runs", [&] {
        StartStubWorker();
        score->m_startedEvent.Wait(INFINITE);
        // Left to finish, the run is not cancelled and posts.
        score->WaitForRepaginationPause();
        score->PauseRepagination();
        EXPECT_EQ(1, g_posts.load());
        // The view's windows are gone: the next run posts nothing.
        score->SetViewWindows(nullptr, nullptr);
        StartStubWorker();
        score->m_startedEvent.Wait(INFINITE);
        score->WaitForRepaginationPause();
        score->PauseRepagination();
    });
    EXPECT_EQ(1, g_posts.load());
    EXPECT_FALSE(page->IsNew());
}

TEST_F(WorkerTest, TheDestructorStopsAndJoinsARunningWorker) {
    std::atomic<bool> bStarted{false};
    CScore* pScore = score.get();
    RunWithTimeout("deleting a score while its worker runs", [&] {
        ASSERT_TRUE(pScore->m_worker.Start([&] {
            pScore->WorkerBegin();
            pScore->WorkerFirstScreenDone();
            bStarted = true;
            while (!pScore->WorkerShouldStop()) {
                std::this_thread::yield();
            }
            pScore->WorkerEnd(TRUE);
        }));
        SpinUntil([&] { return bStarted.load(); });
        score.reset();
    });
    EXPECT_EQ(0, g_posts.load());
}

TEST_F(WorkerTest, AScratchScoreSharesItsParentsEvents) {
    CScore* pScratch = score->CreateScratchScore();
    EXPECT_EQ(&score->GetDoneEvent(), &pScratch->GetDoneEvent());
    EXPECT_EQ(&score->GetNotDrawingEvent(), &pScratch->GetNotDrawingEvent());
    // The scratch score took the pages over.
    EXPECT_EQ(0, score->GetPageCount());
    EXPECT_EQ(1, pScratch->GetPageCount());
    pScratch->GetPage(0)->SetLocked(TRUE);
    EXPECT_FALSE(score->GetNotDrawingEvent().Wait(0));
    pScratch->GetPage(0)->SetLocked(FALSE);
    delete pScratch;
    // The parent's events are still there and work.
    score->GetCancelEvent().Set();
    EXPECT_TRUE(score->GetCancelEvent().Wait(0));
    score->GetCancelEvent().Reset();
}

} // namespace
} // namespace QV::test
