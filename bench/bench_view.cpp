// The score view on the offscreen platform: painting a full window of the piano song's
// page through the view's off-screen picture at 100 % and 200 % zoom, and scrolling down by
// one screen at a time with the repaint that follows (frames per second).
#include "PianoSong.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/Page.h"
#include "engine/notation/Score.h"
#include "platform/ui/Document.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kMeasures = 120;
constexpr int kWidth = 1200;
constexpr int kHeight = 900;

QApplication& BenchApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_view";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process (Qt's devices must outlive the exit handlers).
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class CBenchDoc : public CDocument, public CSongViewSource {
public:
    explicit CBenchDoc(QV::CSong* pSong) : m_pSong(pSong) { m_bAutoDelete = FALSE; }
    QV::CSong* GetViewSong() override { return m_pSong; }
    QV::CSong* m_pSong;
};

// The edition view at a zoom of its own, laid out again for it.
class CBenchView : public CTunewrightView {
public:
    void SetZoomPercent(int nPercent) {
        m_nZoomPercent = nPercent;
        m_nZoom = nPercent * 64 / 100;
        Relayout(0, 0, FALSE);
        GetScore()->WaitForRepaginationPause();
    }
};

// The piano song shown in a view of the window's size, laid out to its last page.
struct ViewOfPianoSong {
    explicit ViewOfPianoSong(int nZoomPercent) : piano(kMeasures) {
        BenchApp();
        doc = std::make_unique<CBenchDoc>(piano.song.get());
        view = std::make_unique<CBenchView>();
        doc->AddView(view.get());
        view->resize(kWidth, kHeight);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        if (nZoomPercent != 100) {
            view->SetZoomPercent(nZoomPercent);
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
    std::unique_ptr<CBenchView> view;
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

// Page Down in the window: the surface moves, and the uncovered screen is painted again.
void BM_ScrollByScreen(benchmark::State& state) {
    ViewOfPianoSong shown(static_cast<int>(state.range(0)));
    CBenchView& view = *shown.view;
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
