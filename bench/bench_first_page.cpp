// Opening a MIDI file of 1,000, 5,000 and 20,000 measures as the user opens it, with the
// view's first update engraving the whole song first (as the program does) and with it
// engraving the first screen first: the program starts to its empty window, its document
// manager opens the file (the MIDI document reads and transcribes it, the score view's
// frame is made and the view's first update lays the score out), and the window's events
// run until the view has painted its first page and then until the repagination worker
// has laid out the last page. The figures are counted from the end of the transcription
// (the status bar's "Transcribing MIDI file . . ." put back to its ready text). Each run
// is a fresh process, as the user's open is; the two roads take turns, so that both meet
// the same load. A second benchmark clicks the view as soon as the first page is shown and
// times how long the click holds the window while the worker engraves the rest.
#include "FreshProcess.h"

#include "tools/transcorpus/Corpus.h"

#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "app/tools/FrameTools.h"
#include "app/view/TunewrightView.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/Document.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace QV;
using Clock = std::chrono::steady_clock;

// A piano piece: eighths in the right hand, chords of three notes on the beats in the
// left, in 4/4 at 120.
corpus::SPiece PianoPiece(int nMeasures) {
    corpus::SPiece piece;
    piece.name = "first-page";
    piece.category = "piano";
    piece.meters = {{nMeasures, METER::FromGroups(4, 0, 0, 0, 4)}};
    piece.tempi = {{0, 120}};
    piece.keys = {{0, KEYSIG(0, ACC_NONE)}};
    piece.trackNames = {"Right hand", "Left hand"};
    piece.trackClefs = {CLEF_TREBLE, CLEF_BASS};
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    static const int kChords[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    for (int m = 0; m < nMeasures; ++m) {
        for (int i = 0; i < 8; ++i) {
            piece.notes.push_back({0, 0, 67 + kScale[(i * 3 + m) % 8] - (m % 3) * 2,
                                   m * 1920 + i * 240, 240});
        }
        for (int beat = 0; beat < 4; ++beat) {
            for (int pitch : kChords[(m + beat / 2) % 4]) {
                piece.notes.push_back({1, 0, pitch, m * 1920 + beat * 480, 480});
            }
        }
    }
    return piece;
}

// The piece's MIDI file for each length, written once into the folder the benchmark runs
// in and kept there for the next runs (making the long pieces takes minutes).
const std::string& PieceFile(int nMeasures) {
    static std::map<int, std::string> paths;
    auto it = paths.find(nMeasures);
    if (it == paths.end()) {
        char folder[4096] = {};
        const std::string path = std::string(::getcwd(folder, sizeof folder) != nullptr ? folder : ".") +
                                 "/bench-first-page-" + std::to_string(nMeasures) + ".mid";
        if (!std::ifstream(path, std::ios::binary).good()) {
            const corpus::SPiece piece = PianoPiece(nMeasures);
            const std::vector<BYTE> bytes = corpus::WriteMidi(piece, corpus::Perform(piece));
            const std::string written =
                path + "." + std::to_string(static_cast<long>(::getpid())) + ".tmp";
            {
                std::ofstream out(written, std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            }
            std::rename(written.c_str(), path.c_str());
        }
        it = paths.emplace(nMeasures, path).first;
    }
    return it->second;
}

double MsSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The CPU time of the whole process so far (every thread's), in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The program's messages, passed on, with the moment the transcription's status text is
// put back.
class CTimingMessages : public CUserMessages {
public:
    explicit CTimingMessages(CUserMessages* pNext) : m_pNext(pNext) {}
    int MessageBox(const std::string& text, UINT type) override {
        return m_pNext->MessageBox(text, type);
    }
    void SetStatusText(const std::string& text) override {
        m_bTranscribing = text == "Transcribing MIDI file . . .";
        m_pNext->SetStatusText(text);
    }
    void SetDefaultStatusText() override {
        if (m_bTranscribing) {
            m_transcribed = Clock::now();
            m_transcribedCpuMs = ProcessCpuMs();
            m_bTranscribing = false;
        }
        m_pNext->SetDefaultStatusText();
    }
    void ClearPageIndicator() override { m_pNext->ClearPageIndicator(); }
    BOOL OpenWebPage(const std::string& address, UINT nTitleId) override {
        return m_pNext->OpenWebPage(address, nTitleId);
    }
    void BeginWaitCursor() override { m_pNext->BeginWaitCursor(); }
    void EndWaitCursor() override { m_pNext->EndWaitCursor(); }

    CUserMessages* m_pNext;
    bool m_bTranscribing = false;
    Clock::time_point m_transcribed{};
    double m_transcribedCpuMs = 0;
};

struct SOpenTimes {
    double transcribeMs; // the open up to the transcription's end
    double firstPageMs;  // the transcription's end to the first page painted
    double lastPageMs;   // the transcription's end to the last page laid out
    double lastPageCpuMs; // the process's CPU time over the same span (every thread's)
    double clickMs;      // the click's press and release on the view, when one was made
    int bOwedAfterClick; // the rest of the engraving was still owed once the click had run
    int nPages;
    int bOk;
};

// In the measuring process: the program's start, the open by its document manager, and
// the window's events until the first page is painted and the worker is done.
// bClick: once the first page is shown, a click on the middle of the view (its press and
// release, as the window gets them), timed.
SOpenTimes OpenToFirstPage(const std::string& path, bool bFirstScreenFirst, bool bClick) {
    SOpenTimes t{};
    SetFirstScreenFirstOnOpen(bFirstScreenFirst ? TRUE : FALSE);
    QV::bench::UseScratchFolders("bench-first-page");
    static int argc = 1;
    static char name[] = "bench_first_page";
    static char* argv[] = {name, nullptr};
    CQLApp::s_bShowStartupWindows = false;
    InstallScoreView();
    InstallTools();
    auto* app = new CTunewrightApp(argc, argv);
    if (!app->InitInstance())
        return t;
    QApplication::processEvents();
    auto* pMessages = new CTimingMessages(&GetUserMessages());
    SetUserMessages(pMessages);

    const Clock::time_point start = Clock::now();
    CDocument* pDoc = app->OpenDocumentFile(path);
    if (pDoc == nullptr || pDoc->GetViews().empty()) {
        std::fprintf(stderr, "bench_first_page: the document manager opened no view\n");
        return t;
    }
    auto* pView = dynamic_cast<CQLView*>(pDoc->GetViews().front());
    if (pView == nullptr || pView->GetScore() == nullptr) {
        std::fprintf(stderr, "bench_first_page: the view has no score\n");
        return t;
    }
    const Clock::time_point transcribed = pMessages->m_transcribed;
    if (transcribed == Clock::time_point{}) {
        std::fprintf(stderr, "bench_first_page: the transcription's end was not seen\n");
        return t;
    }
    // The window's events as the program's loop runs them, until the first page is on the
    // view's surface.
    // The loop sleeps while no event comes, as the program's does: the paint and the
    // worker's message at its end wake it, and a slow timer besides (a loop that spins, or
    // wakes every few milliseconds, takes a core from the worker and counts its own turns
    // and the window's idle updates as the program's CPU time).
    QTimer tick;
    tick.start(50);
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(5);
    while (pView->GetDrawnPage() == nullptr || pView->GetDrawnPage()->GetFirstMeasure() != 0) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (Clock::now() > limit) {
            std::fprintf(stderr, "bench_first_page: no first page within 5 minutes\n");
            return t;
        }
    }
    const Clock::time_point firstPage = Clock::now();
    if (bClick) {
        CScore* pShown = pView->GetScore();
        const QPointF at(pView->width() / 2.0, pView->height() / 2.0);
        const QPointF global = pView->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        const Clock::time_point clickFrom = Clock::now();
        QApplication::sendEvent(pView, &press);
        QApplication::sendEvent(pView, &release);
        t.clickMs = MsSince(clickFrom, Clock::now());
        t.bOwedAfterClick = OwesEngraving(pShown) ? 1 : 0;
    }
    // The last page: the worker is done, nothing is owed and the song's last measure is
    // laid out (the view starts the worker again from a message of the worker's).
    CScore* pScore = pView->GetScore();
    const int nLast = pView->GetSong()->GetConductor()->GetMeasureCount() - 1;
    while (pScore->IsRepaginating() || OwesEngraving(pScore) ||
           pScore->GetLastLaidOutMeasure() < nLast) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (Clock::now() > limit) {
            std::fprintf(stderr,
                         "bench_first_page: no last page within 5 minutes (worker %s, %s, "
                         "%d pages to measure %d of %d)\n",
                         pScore->IsRepaginating() ? "running" : "stopped",
                         OwesEngraving(pScore) ? "engraving owed" : "nothing owed",
                         pScore->GetPageCount(), pScore->GetLastLaidOutMeasure(), nLast);
            return t;
        }
    }
    const Clock::time_point lastPage = Clock::now();
    t.lastPageCpuMs = ProcessCpuMs() - pMessages->m_transcribedCpuMs;
    t.transcribeMs = MsSince(start, transcribed);
    t.firstPageMs = MsSince(transcribed, firstPage);
    t.lastPageMs = MsSince(transcribed, lastPage);
    t.nPages = pScore->GetPageCount();
    t.bOk = 1;
    return t;
}

// The median, least and greatest of the runs' values of one figure, as counters.
void MedianAndSpread(benchmark::State& state, const std::string& name, std::vector<double> values) {
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    state.counters[name + "_med"] =
        n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

// range(0): measures. Each iteration opens the file twice in fresh processes, first with
// the view's first update engraving the whole song first, then with it engraving the first
// screen first (the worker engraves the rest once that page is shown), so that both roads
// meet the same load; the figures of each road are reported as median, least and greatest.
void BM_OpenToFirstPage(benchmark::State& state) {
    const std::string& path = PieceFile(static_cast<int>(state.range(0)));
    std::vector<SOpenTimes> runs[2];
    for (auto _ : state) {
        double firstOn = 0;
        for (int nRoad = 0; nRoad < 2; ++nRoad) {
            const SOpenTimes t = bench::RunInFreshProcess<SOpenTimes>(
                [&] { return OpenToFirstPage(path, nRoad == 1, false); });
            if (!t.bOk) {
                state.SkipWithError("the file did not open to its pages");
                return;
            }
            runs[nRoad].push_back(t);
            firstOn = t.firstPageMs;
        }
        state.SetIterationTime(firstOn / 1000.0);
    }
    static const char* const kRoads[] = {"off", "on"};
    for (int nRoad = 0; nRoad < 2; ++nRoad) {
        std::vector<double> first, last, cpu;
        for (const SOpenTimes& t : runs[nRoad]) {
            first.push_back(t.firstPageMs);
            last.push_back(t.lastPageMs);
            cpu.push_back(t.lastPageCpuMs);
        }
        const std::string road = kRoads[nRoad];
        MedianAndSpread(state, road + "_first", first);
        MedianAndSpread(state, road + "_last", last);
        MedianAndSpread(state, road + "_cpu", cpu);
    }
    state.counters["pages"] = runs[1].empty() ? 0 : runs[1].back().nPages;
}
BENCHMARK(BM_OpenToFirstPage)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// range(0): measures. With the first screen first, a click on the view right after the
// first page is shown: how long the window is held (the click waits for whatever the worker
// must finish before the page may be read), and in how many runs the rest was still owed
// as the click ended.
void BM_ClickAfterTheFirstPage(benchmark::State& state) {
    const std::string& path = PieceFile(static_cast<int>(state.range(0)));
    std::vector<double> click, last;
    int nOwed = 0;
    for (auto _ : state) {
        const SOpenTimes t =
            bench::RunInFreshProcess<SOpenTimes>([&] { return OpenToFirstPage(path, true, true); });
        if (!t.bOk) {
            state.SkipWithError("the file did not open to its pages");
            return;
        }
        state.SetIterationTime(t.clickMs / 1000.0);
        click.push_back(t.clickMs);
        last.push_back(t.lastPageMs);
        nOwed += t.bOwedAfterClick;
    }
    MedianAndSpread(state, "click", click);
    MedianAndSpread(state, "last", last);
    state.counters["owed_after_click"] = nOwed;
}
BENCHMARK(BM_ClickAfterTheFirstPage)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
