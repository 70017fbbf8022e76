// Start-up to the first page of a 15,000-note MIDI file, as the program opens it: the
// MIDI document reads and transcribes the file, its score view makes the score and lays out
// the first screen, and the first page is painted. Each run is a fresh process, so the
// allocator and Qt start as they do when the program starts; the phases are counters.
#include "FreshProcess.h"
#include "PianoMidiFile.h"

#include "app/shell/documents/MidiDoc.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNotes = 15000;

std::string WritePianoPiece() {
    const std::string path =
        "/tmp/quillora-bench-startup-" + std::to_string(static_cast<long>(::getpid())) + ".mid";
    QV::bench::WriteMidiFile(path, QV::bench::PianoPieceFile(kNotes));
    return path;
}

double MsSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct StartupTimes {
    double appMs;       // the Qt application
    double openMs;      // reading and transcribing the file
    double firstPageMs; // the view's score, the first screen of the layout, the first paint
    double totalMs;
    int nPages;
    int nNotes;
    int bOk;
};

// In the measuring process: the application, the MIDI document, its score view in a
// window of 1200 by 900 pixels, and the first page painted into the view's surface. Nothing
// is torn down: the process ends.
StartupTimes OpenToFirstPage(const std::string& path) {
    StartupTimes t{};
    const Clock::time_point start = Clock::now();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The settings of a first start, in folders of the benchmark's own.
    ::setenv("XDG_CONFIG_HOME", "/tmp/quillora-bench-startup/config", 1);
    ::setenv("XDG_DATA_HOME", "/tmp/quillora-bench-startup/data", 1);
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    (void)app;
    const Clock::time_point appReady = Clock::now();

    auto* doc = new CMidiDoc;
    doc->m_bAutoDelete = FALSE;
    if (!doc->OnOpenDocument(path)) {
        return t;
    }
    const Clock::time_point opened = Clock::now();
    QV::CTrackList* pTracks = doc->GetSong()->GetTrackList();
    POSITION pos = nullptr;
    for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr;
         p = pTracks->GetNextTrack(pos)) {
        for (const QV::CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr;
             e = e->GetNext()) {
            t.nNotes += e->IsNoteOn() ? 1 : 0;
        }
    }

    auto* view = new CTunewrightView;
    doc->AddView(view);
    view->resize(1200, 900);
    view->show();
    QApplication::processEvents();
    view->OnInitialUpdate();
    view->PaintNow();
    const Clock::time_point firstPage = Clock::now();
    if (view->GetCurrentPage() == nullptr) {
        return t;
    }
    t.appMs = MsSince(start, appReady);
    t.openMs = MsSince(appReady, opened);
    t.firstPageMs = MsSince(opened, firstPage);
    t.totalMs = MsSince(start, firstPage);
    t.nPages = view->GetScore()->GetPageCount();
    t.bOk = 1;
    return t;
}

void BM_StartupToFirstPage(benchmark::State& state) {
    const std::string path = WritePianoPiece();
    StartupTimes sum{};
    int nRuns = 0;
    for (auto _ : state) {
        const StartupTimes t =
            QV::bench::RunInFreshProcess<StartupTimes>([&] { return OpenToFirstPage(path); });
        if (!t.bOk) {
            state.SkipWithError("the file did not open to a page");
            break;
        }
        state.SetIterationTime(t.totalMs / 1000.0);
        sum.appMs += t.appMs;
        sum.openMs += t.openMs;
        sum.firstPageMs += t.firstPageMs;
        sum.nPages = t.nPages;
        sum.nNotes = t.nNotes;
        ++nRuns;
    }
    std::remove(path.c_str());
    if (nRuns > 0) {
        state.counters["app_ms"] = sum.appMs / nRuns;
        state.counters["open_transcribe_ms"] = sum.openMs / nRuns;
        state.counters["first_page_ms"] = sum.firstPageMs / nRuns;
        state.counters["pages_so_far"] = sum.nPages;
        state.counters["notes"] = sum.nNotes;
    }
}
BENCHMARK(BM_StartupToFirstPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
