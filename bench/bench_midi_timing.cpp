// Playback timing under load: how late the notes of a song reach an output port against
// the times the song gives them (median, 99th percentile and worst, in milliseconds), on
// the real clock, on a quiet machine and on a machine kept busy by a stress process that
// the benchmark starts and stops itself (one spinning process per processor).
//
// The song: eight 4/4 measures at 120 beats a minute of sixteenth-note chords of four
// notes, each released 110 ticks later: 512 note-ons and as many note-offs. The device has
// no hardware delay (so no latency lead). The port stamps every message with the steady
// clock when it arrives; a message's intended time is the playback's timer start time (a
// millisecond of the process clock, as the playback counts) plus its tick's time.
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SoftSynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kPortName = "Timing Port";
constexpr int kMeasures = 8;
constexpr int kStep = 120; // a sixteenth note
constexpr double kMsPerTick = 500.0 / 480.0;

// One output port that keeps the arrival time of every short message.
class CStampingBackend : public CMidiBackend {
public:
    struct Arrival {
        DWORD dwMsg = 0;
        SteadyClock::time_point at;
    };

    void ListOutputs(std::vector<MidiPortDescription>& outputs) override {
        MidiPortDescription port;
        port.name = kPortName;
        port.key = kPortName;
        outputs.push_back(port);
    }
    void ListInputs(std::vector<MidiPortDescription>&) override {}
    MMRESULT OpenOutput(const MidiPortDescription&,
                        std::unique_ptr<CMidiOutputPort>& pOpened) override {
        pOpened = std::make_unique<Port>(this);
        return MMSYSERR_NOERROR;
    }
    MMRESULT OpenInput(const MidiPortDescription&, CMidiInputSink*,
                       std::unique_ptr<CMidiInputPort>&) override {
        return MMSYSERR_BADDEVICEID;
    }

    std::vector<Arrival> Take() {
        std::lock_guard lock(m_mutex);
        std::vector<Arrival> taken;
        taken.swap(m_arrivals);
        return taken;
    }

private:
    class Port : public CMidiOutputPort {
    public:
        explicit Port(CStampingBackend* pOwner) : m_pOwner(pOwner) {}
        MMRESULT ShortMessage(DWORD dwMsg) override {
            const auto now = SteadyClock::now();
            std::lock_guard lock(m_pOwner->m_mutex);
            m_pOwner->m_arrivals.push_back({dwMsg, now});
            return MMSYSERR_NOERROR;
        }
        MMRESULT LongMessage(const BYTE*, size_t) override { return MMSYSERR_NOERROR; }
        void Reset() override {}

    private:
        CStampingBackend* m_pOwner;
    };

    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};

// One spinning process per processor, from construction to destruction.
class CStressProcesses {
public:
    CStressProcesses() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile std::uint64_t x = 0;
                for (;;) {
                    x = x + 1;
                }
            }
            if (pid > 0) {
                m_pids.push_back(pid);
            }
        }
    }
    ~CStressProcesses() {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
        }
        for (pid_t pid : m_pids) {
            waitpid(pid, nullptr, 0);
        }
    }
    CStressProcesses(const CStressProcesses&) = delete;
    CStressProcesses& operator=(const CStressProcesses&) = delete;

private:
    std::vector<pid_t> m_pids;
};

struct TimingSong {
    // The song on the stamping port, or on the port of that name of that back end.
    explicit TimingSong(CMidiBackend* pBackend = nullptr, const char* pszPort = kPortName)
        : useBackend({pBackend != nullptr ? pBackend : &backend}) {
        manager.Init(TRUE);
        config = new QV::CMidiDeviceConfig(manager.m_pConfigs, "Bench", FALSE);
        config->m_bMetronomeUsesBeep = TRUE;
        auto* pDevice = new QV::CMidiDevice(manager.m_pDevices, pszPort, FALSE, nullptr);
        pDevice->m_bOutput = TRUE;
        pDevice->m_nHardwareDelay = 0;
        midiOutGetNumDevs();
        auto* pPort = new QV::CWindowsMidiPort(manager.m_pPorts, pszPort);
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        config->GetConnections()->AddConnection(pPort, pDevice);
        config->SetDefaultOutputDevice(pDevice);
        song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
        song->GetConductor()->AppendMeasures(nullptr, kMeasures, nullptr);
        QV::CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pTrack->SetDeviceName(nullptr, pszPort);
        pTrack->SetChannel(nullptr, 0);
        for (int t = 0; t < kMeasures * 1920; t += kStep) {
            for (int k = 0; k < 4; ++k) {
                const int nPitch = 48 + (t / kStep + 5 * k) % 36;
                pTrack->AddNote(nullptr, t, nPitch, 80, t + 110, 64);
                intendedOn[nPitch].push_back(t);
                intendedOff[nPitch].push_back(t + 110);
            }
        }
    }

    CStampingBackend backend;
    CScopedMidiBackends useBackend;
    QV::CMidiDeviceConfigManager manager;
    QV::CMidiDeviceConfig* config = nullptr;
    std::unique_ptr<QV::CSong> song;
    // Per pitch, the ticks of its note-ons and note-offs in order.
    std::map<int, std::vector<int>> intendedOn;
    std::map<int, std::vector<int>> intendedOff;
};

// The intended tick of each note message as it arrives: the note-ons and note-offs of a
// pitch come in the song's order. -1 for other messages and for the stop's own releases.
class CIntendedTicks {
public:
    explicit CIntendedTicks(TimingSong& song) : m_song(song) {}
    int Next(DWORD dwMsg) {
        const DWORD dwCommand = dwMsg & 0xF0;
        const int nPitch = static_cast<int>((dwMsg >> 8) & 0x7F);
        const bool bOn = dwCommand == 0x90 && ((dwMsg >> 16) & 0x7F) != 0;
        const bool bOff = dwCommand == 0x80 || (dwCommand == 0x90 && !bOn);
        if (!bOn && !bOff) {
            return -1;
        }
        const std::vector<int>& ticks =
            bOn ? m_song.intendedOn[nPitch] : m_song.intendedOff[nPitch];
        size_t& next = bOn ? m_nextOn[nPitch] : m_nextOff[nPitch];
        return next < ticks.size() ? ticks[next++] : -1;
    }

private:
    TimingSong& m_song;
    std::map<int, size_t> m_nextOn;
    std::map<int, size_t> m_nextOff;
};

// Plays the song once, the idle passes every 20 ms as the program's; the lateness of every
// note-on and note-off in milliseconds.
std::vector<double> PlayOnce(TimingSong& song) {
    QV::CRecordPlayback controller(nullptr, nullptr, nullptr, nullptr, nullptr);
    QV::PlaybackRequest request;
    request.pTrackList = song.song->GetTrackList();
    request.pConfig = song.config;
    song.backend.Take();
    if (!controller.StartPlayback(request)) {
        return {};
    }
    while (controller.IsPlaying()) {
        controller.StartTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const DWORD dwStart = controller.GetPlaybackContext()->GetTimerStartTime();
    const auto startAt = SteadyClock::time_point(std::chrono::milliseconds(dwStart));
    CIntendedTicks intended(song);
    std::vector<double> late;
    for (const CStampingBackend::Arrival& a : song.backend.Take()) {
        const int nTick = intended.Next(a.dwMsg);
        if (nTick < 0) {
            continue;
        }
        const auto intendedAt =
            startAt +
            std::chrono::microseconds(static_cast<std::int64_t>(nTick * kMsPerTick * 1000.0));
        late.push_back(std::chrono::duration<double, std::milli>(a.at - intendedAt).count());
    }
    return late;
}

// The lateness figures of one run (sorted here) and whether the machine was loaded.
void ReportLateness(benchmark::State& state, std::vector<double>& late) {
    std::sort(late.begin(), late.end());
    if (!late.empty()) {
        state.counters["messages"] = static_cast<double>(late.size());
        state.counters["late_median_ms"] = late[late.size() / 2];
        state.counters["late_p99_ms"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
        state.counters["late_worst_ms"] = late.back();
    }
    state.SetLabel(state.range(0) != 0 ? "stressed" : "quiet");
}

void BM_PortLatenessUnderLoad(benchmark::State& state) {
    TimingSong song;
    std::vector<double> late;
    for (auto _ : state) {
        std::unique_ptr<CStressProcesses> stress;
        if (state.range(0) != 0) {
            stress = std::make_unique<CStressProcesses>();
        }
        late = PlayOnce(song);
    }
    ReportLateness(state, late);
}
BENCHMARK(BM_PortLatenessUnderLoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The same song through the built-in synthesizer, rendered offline: a message's lateness is
// the time of the frame the synthesizer took it at against its intended time.
std::vector<double> PlayThroughTheSynthesizer(TimingSong& song) {
    QV::CRecordPlayback controller(nullptr, nullptr, nullptr, nullptr, nullptr);
    QV::PlaybackRequest request;
    request.pTrackList = song.song->GetTrackList();
    request.pConfig = song.config;
    const std::uint64_t captureStartUs = StartSoftSynthCapture();
    if (!controller.StartPlayback(request)) {
        FinishSoftSynthCapture(0);
        return {};
    }
    while (controller.IsPlaying()) {
        controller.StartTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const DWORD dwTimerStart = controller.GetPlaybackContext()->GetTimerStartTime();
    FinishSoftSynthCapture(0);
    // The timer start is a millisecond of the 32-bit clock: on the capture's full clock.
    const std::uint64_t captureMs = captureStartUs / 1000;
    const std::int64_t nAfterCaptureMs =
        static_cast<std::int32_t>(dwTimerStart - static_cast<DWORD>(captureMs));
    const std::uint64_t timerStartUs =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(captureMs) + nAfterCaptureMs) * 1000;
    CIntendedTicks intended(song);
    std::vector<double> late;
    for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog()) {
        const int nTick = intended.Next(m.dwMsg);
        if (nTick < 0) {
            continue;
        }
        const double intendedUs = static_cast<double>(timerStartUs) + nTick * kMsPerTick * 1000.0;
        const double atUs = static_cast<double>(captureStartUs) +
                            static_cast<double>(m.frame) * 1e6 / SoftSynthSampleRate();
        late.push_back((atUs - intendedUs) / 1000.0);
    }
    return late;
}

void BM_SoftSynthLatenessUnderLoad(benchmark::State& state) {
    if (FindGeneralMidiSoundFont().empty()) {
        state.SkipWithError("no General MIDI SoundFont installed");
        return;
    }
    TimingSong song(GetSoftSynthBackend(), kSoftSynthPortName);
    std::vector<double> late;
    for (auto _ : state) {
        std::unique_ptr<CStressProcesses> stress;
        if (state.range(0) != 0) {
            stress = std::make_unique<CStressProcesses>();
        }
        late = PlayThroughTheSynthesizer(song);
    }
    ReportLateness(state, late);
    if (!late.empty()) {
        state.counters["early_worst_ms"] = -late.front();
    }
}
BENCHMARK(BM_SoftSynthLatenessUnderLoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
