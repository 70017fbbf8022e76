// Printing to PDF through the score view's print path: the two-staff piano song laid out
// in page view on Letter with short pages, 100 pages drawn into a PDF file per iteration
// (pages per second). The print dialog is answered at once with the PDF file.
#include "BenchViewSupport.h"
#include "PianoSong.h"
#include "app/view/PrinterPageSetup.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Staffarr.h"
#include "platform/ui/Document.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kMeasures = 900;
constexpr int kPages = 100;

void BM_PrintPagesToPdf(benchmark::State& state) {
    BenchApp("bench_print_pdf");
    bench::PianoSong piano(kMeasures);
    // Three inches of music a page: many pages from a song of a few hundred measures.
    piano.song->GetStaffArrangement()->SetPageLayout(nullptr, 1, 4000, 4000, 4000, 750, 750, 0,
                                                     TRUE);
    auto doc = std::make_unique<CBenchDoc>(piano.song.get());
    auto view = std::make_unique<CTunewrightView>();
    doc->AddView(view.get());
    view->resize(1000, 800);
    view->show();
    QApplication::processEvents();
    view->OnInitialUpdate();
    view->SwitchToPageView(FALSE);
    view->GetScore()->WaitForRepaginationPause();
    const int nPageCount = view->GetScore()->GetPageCount();
    if (nPageCount < kPages) {
        state.SkipWithError(("fewer than 100 pages: " + std::to_string(nPageCount)).c_str());
        return;
    }
    const QString pdf = QDir::tempPath() + QStringLiteral("/bench_print_pdf.pdf");
    CPrintDialogRequest::s_hook = [&pdf](CPrintDialogRequest& request) {
        request.m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
        request.m_pPrinter->setOutputFileName(pdf);
        request.m_nFromPage = 1;
        request.m_nToPage = kPages;
        return IDOK;
    };
    std::size_t nPrinted = 0;
    for (auto _ : state) {
        view->PrintScore();
        nPrinted += view->GetPrintedPages().size();
    }
    CPrintDialogRequest::s_hook = nullptr;
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(nPrinted), benchmark::Counter::kIsRate);
    state.counters["pages_laid_out"] = nPageCount;
    view->GetScore()->PauseRepagination();
    doc->RemoveView(view.get());
    view.reset();
    QFile::remove(pdf);
}
BENCHMARK(BM_PrintPagesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
