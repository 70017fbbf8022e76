// The score view on the offscreen platform: painting a full window of the piano song's
// page through the view's off-screen picture at 100 % and 200 % zoom, and scrolling by a
// screen with the repaint that follows (frames per second). In window view a page is one
// screen, so a screen down is Page Down to the next page; scrolling down within a page by
// its page step is measured beside it.
#include "BenchViewSupport.h"
#include "PianoSong.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "platform/ui/Document.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kMeasures = 120;
constexpr int kWidth = 1200;
constexpr int kHeight = 900;

// The piano song shown in a view of the window's size, laid out to its last page.
struct ViewOfPianoSong {
    explicit ViewOfPianoSong(int nZoomPercent) : piano(kMeasures) {
        BenchApp("bench_view");
        doc = std::make_unique<CBenchDoc>(piano.song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(kWidth, kHeight);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        if (nZoomPercent != 100) {
            view->SetZoomPercent(nZoomPercent);
            view->GetScore()->WaitForRepaginationPause();
        }
        view->PaintNow();
    }
    ~ViewOfPianoSong() {
        view->GetScore()->PauseRepagination();
        doc->RemoveView(view.get());
        view.reset();
    }

    bench::PianoSong piano;
    std::unique_ptr<CBenchDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

void BM_PaintWindowOfPage(benchmark::State& state) {
    ViewOfPianoSong shown(static_cast<int>(state.range(0)));
    if (shown.view->GetCurrentPage() == nullptr) {
        state.SkipWithError("the view has no page");
        return;
    }
    for (auto _ : state) {
        shown.view->InvalidateScore(FALSE);
        shown.view->PaintNow();
    }
    state.counters["paints_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["systems"] = shown.view->GetCurrentPage()->GetSystemCount();
}
BENCHMARK(BM_PaintWindowOfPage)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// Page Down: the next page, painted; after the last page the first comes again.
void BM_PageDownByScreen(benchmark::State& state) {
    ViewOfPianoSong shown(static_cast<int>(state.range(0)));
    CTunewrightView& view = *shown.view;
    const int nPages = view.GetScore()->GetPageCount();
    if (nPages < 2) {
        state.SkipWithError("one page: nothing to turn");
        return;
    }
    for (auto _ : state) {
        int nCurrent = -1;
        int nCount = -1;
        view.GetPageStatus(nCurrent, nCount);
        if (nCurrent + 1 < nPages) {
            view.NextPage();
        } else {
            view.GoToPage(0, TRUE, FALSE);
        }
        view.PaintNow();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pages"] = nPages;
}
BENCHMARK(BM_PageDownByScreen)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// Down by the vertical bar's page step within a page: the surface moves, and the uncovered
// part is painted again.
void BM_ScrollByScreen(benchmark::State& state) {
    ViewOfPianoSong shown(static_cast<int>(state.range(0)));
    CTunewrightView& view = *shown.view;
    if (!view.HasVerticalBar()) {
        state.SkipWithError("the page fits the window: nothing to scroll");
        return;
    }
    int steps[4];
    view.GetScrollSteps(steps);
    const int nScreen = steps[3];
    int y = 0;
    for (auto _ : state) {
        const int nBefore = view.GetScrollPositions().y;
        view.ScrollTo(0, y + nScreen, TRUE);
        y = view.GetScrollPositions().y;
        if (y == nBefore) {
            // The end of the page: back to its top.
            view.ScrollTo(0, 0, TRUE);
            y = 0;
        }
        view.PaintNow();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["screen_px"] = nScreen;
}
BENCHMARK(BM_ScrollByScreen)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
