// Opening a transcribed song of 1,000 and 5,000 measures: the time from the end of the
// transcription to the first page (the layout entry returns with the first screen laid
// out, as the view's first layout does) and to the last page (the repagination worker is
// done), with the whole song engraved before the first page (the layout is given no
// context of its own: "whole") and with the first screen engraved first and the rest on
// the worker ("first screen first"). The song is transcribed once; each iteration starts
// from its score-file bytes, where every measure still needs engraving, as after the
// transcription.
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include "Undo/src/Undotrns.h"
#include "engine/layout/Engrsong.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace QV;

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

// The transcribed song's bytes, made once for each length.
const std::vector<BYTE>& TranscribedBytes(int nMeasures) {
    static std::map<int, std::vector<BYTE>> cache;
    auto it = cache.find(nMeasures);
    if (it == cache.end()) {
        const corpus::SPiece piece = PianoPiece(nMeasures);
        auto song = corpus::OpenAndTranscribe(corpus::WriteMidi(piece, corpus::Perform(piece)));
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar.WriteObject(song.get());
            ar.Close();
        }
        it = cache.emplace(nMeasures, file.Detach()).first;
    }
    return it->second;
}

CDurevaDC* NewLayoutContext() {
    auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
    return new CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
}

struct STimes {
    double firstPageMs = 0;
    double lastPageMs = 0;
    int pages = 0;
};

STimes OpenOnce(int nMeasures, bool bFirstScreenFirst) {
    const std::vector<BYTE>& bytes = TranscribedBytes(nMeasures);
    CUndoManager undo;
    std::unique_ptr<CSong> song(
        CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, &undo));
    song->EnableUndo(TRUE);
    STimes t;
    {
        CScore score(song.get());
        std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
        score.SetPageSize(dc->UnscaleX(816), dc->UnscaleY(1056));
        score.SetPageView(TRUE);
        CLayoutScoreArgs args;
        if (bFirstScreenFirst) {
            args.makeOwnContext = [] { return NewLayoutContext(); };
        }
        const auto start = std::chrono::steady_clock::now();
        LayOutScore(song.get(), &score, dc.get(), FALSE, args);
        const auto first = std::chrono::steady_clock::now();
        score.WaitForRepaginationPause();
        score.PauseRepagination();
        const auto last = std::chrono::steady_clock::now();
        t.firstPageMs = std::chrono::duration<double, std::milli>(first - start).count();
        t.lastPageMs = std::chrono::duration<double, std::milli>(last - start).count();
        t.pages = score.GetPageCount();
    }
    return t;
}

// range(0): measures; range(1): 0 whole, 1 first screen first.
void BM_FirstPageAfterTranscription(benchmark::State& state) {
    const int nMeasures = static_cast<int>(state.range(0));
    const bool bFirstScreenFirst = state.range(1) != 0;
    TranscribedBytes(nMeasures);
    STimes sum;
    int n = 0;
    for (auto _ : state) {
        const STimes t = OpenOnce(nMeasures, bFirstScreenFirst);
        state.SetIterationTime(t.firstPageMs / 1000.0);
        sum.firstPageMs += t.firstPageMs;
        sum.lastPageMs += t.lastPageMs;
        sum.pages = t.pages;
        ++n;
    }
    state.SetLabel(bFirstScreenFirst ? "first screen first" : "whole");
    state.counters["first_page_ms"] = n > 0 ? sum.firstPageMs / n : 0;
    state.counters["last_page_ms"] = n > 0 ? sum.lastPageMs / n : 0;
    state.counters["pages"] = sum.pages;
}
BENCHMARK(BM_FirstPageAfterTranscription)
    ->ArgsProduct({{1000, 5000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
