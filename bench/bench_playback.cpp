// Playback: how late the timer thread wakes against the clock (median and 99th percentile
// of 1000 periods of 10 ms on the real clock), and what it costs to queue 7680 ticks
// (four measures) of a dense piano song: sixteenth-note chords of four notes in both
// hands with pedal changes.
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/CaptureMidi.h"
#include "platform/midi/MidiClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Two independent benchmarks. For the timer, a periodic callback appends each wake's lateness to a
// shared JitterRun, while the benchmark's thread only polls the call count and reads the values
// once the timer is stopped. For the queue, DenseSong builds the device routing and a two-track
// song once, and each iteration prepares a new playback context on it and queues the whole song.
struct JitterRun {
    std::chrono::steady_clock::time_point start;
    std::vector<double> lateUs;
    std::atomic<int> calls{0};
    int nPeriodMs = 10;
    int nWanted = 0;
};

// Measures against an absolute schedule, not against the previous call, so one late wake does not
// move the next deadline. The third call is due 30 ms after start; if it runs at 30.4 ms, it
// records 400.
void OnJitterTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* run = reinterpret_cast<JitterRun*>(user);
    const int k = run->calls.load() + 1;
    // The timer can fire again before it is killed. Such calls leave the vector alone, since the
    // other thread may already be reading it.
    if (k > run->nWanted) {
        return;
    }
    const auto due = run->start + std::chrono::milliseconds(run->nPeriodMs * k);
    run->lateUs.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - due).count());
    // Stored after the push, so that a thread that sees the final count also finds the final value
    // in the vector.
    run->calls.store(k);
}

void BM_TimerJitter(benchmark::State& state) {
    std::vector<double> all;
    for (auto _ : state) {
        JitterRun run;
        run.nWanted = static_cast<int>(state.range(0));
        // Room for every value up front, so that no callback has to reallocate.
        run.lateUs.reserve(static_cast<size_t>(run.nWanted));
        // The timer's deadlines are whole milliseconds of the process clock (the steady
        // clock), counted from the millisecond it was set in.
        run.start = std::chrono::steady_clock::time_point(
            std::chrono::milliseconds(GetMidiClock().NowMs()));
        const UINT id = timeSetEvent(10, 10, OnJitterTimer, reinterpret_cast<DWORD_PTR>(&run),
                                     TIME_PERIODIC);
        while (run.calls.load() < run.nWanted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The callback holds a pointer to run, so the timer is stopped before run goes out of
        // scope.
        timeKillEvent(id);
        all.insert(all.end(), run.lateUs.begin(), run.lateUs.end());
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        state.counters["late_median_us"] = all[all.size() / 2];
        // With 1000 values this is index 990.
        state.counters["late_p99_us"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["late_max_us"] = all.back();
    }
}
BENCHMARK(BM_TimerJitter)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Routes both tracks by the device name "Piano" to a port of the capture backend.
struct DenseSong {
    DenseSong() {
        manager.Init(TRUE);
        config = new QV::CMidiDeviceConfig(manager.m_pConfigs, "Bench", FALSE);
        auto* pDevice = new QV::CMidiDevice(manager.m_pDevices, "Piano", FALSE, nullptr);
        pDevice->m_bOutput = TRUE;
        capture.AddPort("Piano", true, false);
        auto* pPort = new QV::CWindowsMidiPort(manager.m_pPorts, "Piano");
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        config->GetConnections()->AddConnection(pPort, pDevice);
        config->SetDefaultOutputDevice(pDevice);
        song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
        song->GetConductor()->AppendMeasures(nullptr, 4, nullptr);
        for (int hand = 0; hand < 2; ++hand) {
            QV::CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
            pTrack->SetDeviceName(nullptr, "Piano");
            pTrack->SetChannel(nullptr, hand);
            const int nBase = hand == 0 ? 60 : 36;
            // 64 steps of four notes make 256 notes for each hand.
            for (int t = 0; t < 7680; t += 120) {
                for (int k = 0; k < 4; ++k) {
                    // The offset wraps at 24, which keeps one hand in 60 to 83 and the other in 36
                    // to 59, so they never share a key. At t = 240 and k = 3 it is 2 + 9 = 11, key
                    // 71 for the first hand. Each note ends 10 ticks before the next step.
                    pTrack->AddNote(nullptr, t, nBase + (t / 120 + 3 * k) % 24, 80 + k, t + 110,
                                    64);
                }
                // Controller 64 alternates between 127 at 0, 960 and so on and 0 at 480, 1440 and
                // so on: 16 events for each hand.
                if (t % 480 == 0) {
                    new QV::CEventControlChange(nullptr, pTrack->GetEventStream(), t, 64,
                                                t % 960 == 0 ? 127 : 0, false);
                }
            }
        }
    }

    // Declared first because useCapture takes its address. Members are destroyed in reverse, so
    // the song and the manager go while the capture backend still exists.
    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    QV::CMidiDeviceConfigManager manager;
    QV::CMidiDeviceConfig* config = nullptr;
    std::unique_ptr<QV::CSong> song;
};

// The song is built outside the loop. The measured time includes making, preparing and destroying
// the context as well as queueing.
void BM_QueueDensePiano(benchmark::State& state) {
    DenseSong dense;
    size_t nEntries = 0;
    for (auto _ : state) {
        QV::CPlaybackContext context;
        context.Prepare(FALSE, dense.song->GetTrackList(), dense.config, FALSE, 0, 0,
                        QV::kPlaybackNoEnd, 1000, nullptr, 0, FALSE);
        context.QueueAhead(7680);
        nEntries = static_cast<size_t>(context.GetQueue()->GetCount());
        benchmark::DoNotOptimize(nEntries);
    }
    state.counters["entries"] = static_cast<double>(nEntries);
}
BENCHMARK(BM_QueueDensePiano)->Unit(benchmark::kMicrosecond);

} // namespace
