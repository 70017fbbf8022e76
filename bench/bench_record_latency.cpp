// Recording latency. From an input event in the MIDI system's record ring to the note on
// the screen: a take runs in the edition view on the offscreen platform; a note-on goes into
// the ring with the message that tells the input window, the window drains the ring into
// the take's track on the user-interface thread and the view repaints (microseconds, from
// the entry to the painted window). From an input event to its echo through the built-in
// synthesizer: the input procedure echoes the note-on to the synthesizer, rendered
// offline; the latency is the time of the frame the synthesizer sounds it from against the
// time the input procedure received it (milliseconds).
#include "BenchViewSupport.h"
#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/view/TunewrightView.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/RecordContext.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/Document.h"
#include "platform/ui/Wnd.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Both benchmarks gather one latency per note and hand the list to Report. The first plays
// producer and consumer on one thread: it puts an event into the ring, posts the waiting message
// through PostTo, which the engine also gets as its posting callback, and pumps events until the
// view has counted the note. The second uses neither ring nor window: it calls the input procedure
// directly and afterwards pairs its own input times with the synthesizer's capture log.
void PostTo(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                static_cast<LPARAM>(lParam));
}

// Takes the values by copy because it sorts them. 200 values give index 100 for the median and 198
// for the 99th percentile; with 100 values the percentile is index 99, the same as the worst. An
// empty list ends in an error before any index is formed.
void Report(benchmark::State& state, std::vector<double> values, const char* unit) {
    if (values.empty()) {
        state.SkipWithError("nothing measured");
        return;
    }
    std::sort(values.begin(), values.end());
    state.counters[std::string("median_") + unit] = values[values.size() / 2];
    state.counters[std::string("p99_") + unit] = values[values.size() * 99 / 100];
    state.counters[std::string("worst_") + unit] = values.back();
}

// Only the span from just before Put to the end of PaintNow counts for a note. The MIDI system
// must exist before the take starts, because the take's ring is fetched from its record playback.
void BM_InputRingToNoteOnScreen(benchmark::State& state) {
    BenchApp("bench_record_latency");
    QV::CMidiDeviceConfigManager manager;
    manager.Init(TRUE);
    auto* pConfig = new QV::CMidiDeviceConfig(manager.m_pConfigs, "Bench", FALSE);
    QV::CMidiSystem* system = QV::CreateMidiSystem();
    system->CreateRecordPlayback(std::string(), FALSE, nullptr, nullptr, PostTo, nullptr);
    system->GetRecordPlayback()->SetDeviceConfiguration(pConfig);
    {
        // The inner block makes the song, document and view end before DestroyMidiSystem is
        // called.
        auto song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, true);
        song->GetConductor()->AppendMeasures(nullptr, 32, true, nullptr, nullptr);
        QV::CTrack* track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        track->GetMeasure(31, nullptr, true);
        song->SyncStaffArrangements(nullptr);
        CBenchDoc doc(song.get());
        auto view = std::make_unique<CTunewrightView>();
        doc.AddView(view.get());
        view->resize(1200, 900);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        InstallRecordInputWindow();
        view->StartRecordingTake(track, nullptr, QV::CLocation(0), TRUE);
        QV::CRecordContext* pRing = system->GetRecordPlayback()->GetRecordContext();
        const HWND hWnd = view->GetRecordInputWindow()->GetSafeHwnd();
        std::vector<double> us;
        // Event times are made up, not read from a clock. Each note lasts 100 and the next begins
        // 125 after the last, so the first is on at 0 and off at 100, and the second is on at 125.
        DWORD dwTime = 0;
        for (auto _ : state) {
            for (int i = 0; i < 200; ++i) {
                const DWORD dwKey = static_cast<DWORD>(48 + i % 24);
                // Read before the event goes in, so that any change in the count comes after this
                // note's entry.
                const int nBefore = view->GetEchoedNoteCount();
                const auto t0 = SteadyClock::now();
                // The message packs status 0x90 in the low byte, then the key, then velocity 0x60:
                // key 48 (0x30) gives 0x603090. The window is told only when Put returns true.
                if (pRing->Put(QV::CRecordContext::kShortData, 0x600090 | (dwKey << 8), dwTime))
                    PostTo(QV::WM_MIDI_INPUT_WAITING, 0, 0, hWnd);
                // The posted message is handled on this same thread, so the wait has to pump
                // events rather than sleep. It ends only when the count changes.
                while (view->GetEchoedNoteCount() == nBefore)
                    QApplication::processEvents();
                view->PaintNow();
                const auto t1 = SteadyClock::now();
                us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                // The note-off is put in and its events are handled after t1, which keeps that
                // work out of this note's time and ahead of the next note's start.
                if (pRing->Put(QV::CRecordContext::kShortData, 0x000080 | (dwKey << 8),
                               dwTime + 100))
                    PostTo(QV::WM_MIDI_INPUT_WAITING, 0, 0, hWnd);
                QApplication::processEvents();
                dwTime += 125;
            }
        }
        // The take is stopped while the view is still attached to its document.
        view->StopRecording();
        doc.RemoveView(view.get());
        view.reset();
        Report(state, us, "us");
    }
    QV::DestroyMidiSystem();
}
// The single iteration holds 200 notes, and its own time includes the note-offs, so the latency is
// in the counters.
BENCHMARK(BM_InputRingToNoteOnScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InputToEchoThroughTheSynthesizer(benchmark::State& state) {
    if (FindGeneralMidiSoundFont().empty()) {
        state.SkipWithError("no General MIDI SoundFont installed");
        return;
    }
    CScopedMidiBackends use({GetSoftSynthBackend()});
    HMIDIOUT hSynth = nullptr;
    // The port is found by name, as its index depends on the devices present. The handle stays
    // null if no port matches, which the check below reports.
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
        MIDIOUTCAPS caps;
        if (midiOutGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == kSoftSynthPortName)
            midiOutOpen(&hSynth, i, 0, 0, 0);
    }
    if (hSynth == nullptr) {
        state.SkipWithError("the built-in synthesizer has no port");
        return;
    }
    QV::CRecordPlayback controller(nullptr, nullptr, nullptr, nullptr, nullptr);
    controller.SetEchoPortAndChannel(hSynth, 0);
    QV::CMidiInPortBuffers wrapper;
    wrapper.m_bEcho = TRUE;
    GetPitchToCommand().bEnabled = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        // Frames in the log count from this moment. It is compared with NowUs values below, so
        // both must be on the same microsecond clock.
        const std::uint64_t captureStartUs = StartSoftSynthCapture();
        std::vector<std::uint64_t> inputUs;
        for (int i = 0; i < 100; ++i) {
            const DWORD dwKey = static_cast<DWORD>(48 + i % 24);
            // Taken immediately before the call, so the input procedure's own work is part of the
            // latency.
            inputUs.push_back(GetMidiClock().NowUs());
            HandleMidiInput(&controller, nullptr, &wrapper, MIM_DATA, 0x600090 | (dwKey << 8), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            HandleMidiInput(&controller, nullptr, &wrapper, MIM_DATA, 0x000080 | (dwKey << 8), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FinishSoftSynthCapture(0);
        size_t n = 0;
        for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog()) {
            // Masking the channel bits keeps note-ons of any channel and drops the note-offs. The
            // nth note-on in the log is matched with the nth input time, which relies on the echo
            // keeping the order and sounding each note once.
            if ((m.dwMsg & 0xF0) != 0x90 || n >= inputUs.size())
                continue;
            // Turns a frame into clock time. At a rate of 48000, frame 4800 is 100000 microseconds
            // after the start; an input at 97000 then gives 3 ms.
            const double atUs = static_cast<double>(captureStartUs) +
                                static_cast<double>(m.frame) * 1e6 / SoftSynthSampleRate();
            ms.push_back((atUs - static_cast<double>(inputUs[n++])) / 1000.0);
        }
    }
    midiOutClose(hSynth);
    Report(state, ms, "ms");
}
BENCHMARK(BM_InputToEchoThroughTheSynthesizer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
