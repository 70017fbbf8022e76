// Start-up to the first page of a 15,000-note MIDI file, as the program opens it: the
// MIDI document reads and transcribes the file, its score view makes the score and lays out
// the first screen, and the first page is painted. Each run is a fresh process, so the
// allocator and Qt start as they do when the program starts; the phases are counters.
#include "FreshProcess.h"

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
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 15000;
constexpr int kTicksPerQuarter = 480;

void Put32(Bytes& out, unsigned v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

void PutVarLen(Bytes& out, unsigned v) {
    unsigned char bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) {
        out.push_back(static_cast<unsigned char>(bytes[--n] | 0x80));
    }
    out.push_back(bytes[0]);
}

void PutTrack(Bytes& file, const Bytes& events) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Put32(file, static_cast<unsigned>(events.size() + 4));
    file.insert(file.end(), events.begin(), events.end());
    file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
}

// A piano piece in 4/4 at 100 quarters a minute: the right hand in eighths over a rising
// and falling C major line, the left hand in quarters with a fifth on every downbeat;
// 15,000 notes in all.
Bytes PianoPieceFile() {
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 0};
    file[12] = static_cast<unsigned char>(kTicksPerQuarter >> 8);
    file[13] = static_cast<unsigned char>(kTicksPerQuarter & 0xFF);
    const Bytes conductor = {0x00, 0xFF, 0x58, 0x04, 4,    2,    24,  8,
                             0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
    PutTrack(file, conductor);
    static constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11};
    // Right hand: eighths; left hand: a quarter each beat and a fifth added on beat one,
    // which gives 8 + 5 = 13 notes a measure.
    const int nMeasures = kNotes / 13 + 1;
    int nLeft = kNotes;
    Bytes right;
    Bytes left;
    for (int m = 0; m < nMeasures && nLeft > 0; ++m) {
        for (int i = 0; i < 8 && nLeft > 0; ++i, --nLeft) {
            const int step = (m * 8 + i) % 28;
            const int degree = step < 14 ? step : 28 - step;
            const int pitch = 60 + 12 * (degree / 7) + kScale[degree % 7];
            PutVarLen(right, 0);
            right.insert(right.end(), {0x90, static_cast<unsigned char>(pitch), 80});
            PutVarLen(right, kTicksPerQuarter / 2);
            right.insert(right.end(), {0x80, static_cast<unsigned char>(pitch), 0});
        }
        for (int beat = 0; beat < 4 && nLeft > 0; ++beat) {
            const int root = 36 + kScale[(m + beat) % 7];
            const bool bFifth = beat == 0 && nLeft > 1;
            PutVarLen(left, 0);
            left.insert(left.end(), {0x91, static_cast<unsigned char>(root), 70});
            --nLeft;
            if (bFifth) {
                PutVarLen(left, 0);
                left.insert(left.end(), {0x91, static_cast<unsigned char>(root + 7), 70});
                --nLeft;
            }
            PutVarLen(left, kTicksPerQuarter);
            left.insert(left.end(), {0x81, static_cast<unsigned char>(root), 0});
            if (bFifth) {
                PutVarLen(left, 0);
                left.insert(left.end(), {0x81, static_cast<unsigned char>(root + 7), 0});
            }
        }
    }
    PutTrack(file, right);
    PutTrack(file, left);
    return file;
}

std::string WritePianoPiece() {
    const std::string path =
        "/tmp/quillora-bench-startup-" + std::to_string(static_cast<long>(::getpid())) + ".mid";
    const Bytes bytes = PianoPieceFile();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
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
