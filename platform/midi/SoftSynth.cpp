#include "platform/midi/SoftSynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// The functions of FluidSynth the synthesizer calls.
#define QUILLORA_FLUIDSYNTH_FUNCTIONS(X)                                                       \
    X(fluid_set_log_function)                                                                  \
    X(new_fluid_settings)                                                                      \
    X(delete_fluid_settings)                                                                   \
    X(fluid_settings_setnum)                                                                   \
    X(fluid_settings_setint)                                                                   \
    X(fluid_settings_setstr)                                                                   \
    X(fluid_settings_getint)                                                                   \
    X(fluid_settings_foreach_option)                                                           \
    X(new_fluid_synth)                                                                         \
    X(delete_fluid_synth)                                                                      \
    X(fluid_synth_sfload)                                                                      \
    X(fluid_synth_noteon)                                                                      \
    X(fluid_synth_noteoff)                                                                     \
    X(fluid_synth_key_pressure)                                                                \
    X(fluid_synth_cc)                                                                          \
    X(fluid_synth_program_change)                                                              \
    X(fluid_synth_channel_pressure)                                                            \
    X(fluid_synth_pitch_bend)                                                                  \
    X(fluid_synth_system_reset)                                                                \
    X(fluid_synth_sysex)                                                                       \
    X(fluid_synth_set_channel_type)                                                            \
    X(fluid_synth_get_program)                                                                 \
    X(fluid_synth_write_float)                                                                 \
    X(fluid_synth_process)                                                                     \
    X(new_fluid_audio_driver2)                                                                 \
    X(delete_fluid_audio_driver)

// FluidSynth, opened when the synthesizer is first made rather than with the program: the
// library loads many others in turn (its audio drivers, sound file formats, an OpenMP
// runtime), which a start that plays nothing yet does without.
struct CFluidSynth {
#define QUILLORA_FLUIDSYNTH_POINTER(name) decltype(&::name) name = nullptr;
    QUILLORA_FLUIDSYNTH_FUNCTIONS(QUILLORA_FLUIDSYNTH_POINTER)
#undef QUILLORA_FLUIDSYNTH_POINTER
    // The OpenMP runtime's, which FluidSynth loads; none when it was built without one.
    void (*omp_set_num_threads)(int) = nullptr;
};

template <typename F> F LookUp(void* pLibrary, const char* pszName) {
    return reinterpret_cast<F>(::dlsym(pLibrary, pszName));
}

// The library, opened once (it stays loaded); nullptr when it cannot be opened or lacks a
// function.
const CFluidSynth* OpenFluidSynth() {
    static const CFluidSynth* const pOpened = []() -> const CFluidSynth* {
        void* pLibrary = ::dlopen(QUILLORA_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (pLibrary == nullptr)
            return nullptr;
        static CFluidSynth fluid;
        bool bComplete = true;
#define QUILLORA_FLUIDSYNTH_LOOKUP(name)                                                       \
    fluid.name = LookUp<decltype(fluid.name)>(pLibrary, #name);                                \
    bComplete = bComplete && fluid.name != nullptr;
        QUILLORA_FLUIDSYNTH_FUNCTIONS(QUILLORA_FLUIDSYNTH_LOOKUP)
#undef QUILLORA_FLUIDSYNTH_LOOKUP
        fluid.omp_set_num_threads =
            LookUp<decltype(fluid.omp_set_num_threads)>(pLibrary, "omp_set_num_threads");
        return bComplete ? &fluid : nullptr;
    }();
    return pOpened;
}

void AddListedDriver(void* pData, const char*, const char* option) {
    static_cast<std::vector<std::string>*>(pData)->push_back(option);
}

// The audio drivers this FluidSynth was built with.
std::vector<std::string> ListedAudioDrivers(const CFluidSynth& fluid,
                                            fluid_settings_t* pSettings) {
    std::vector<std::string> listed;
    fluid.fluid_settings_foreach_option(pSettings, "audio.driver", &listed, AddListedDriver);
    return listed;
}

// A PulseAudio server (or PipeWire's) of the session: named, or its socket in the runtime
// folder.
bool SoundServerAnswers() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server != nullptr && server[0] != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0')
        return false;
    const std::string base(runtime);
    return access((base + "/pulse/native").c_str(), F_OK) == 0 ||
           access((base + "/pipewire-0").c_str(), F_OK) == 0;
}


constexpr int kSoftSynthRate = 44100;
// The audio output's buffers (FluidSynth's own defaults), set rather than read so that the
// output's latency is known before FluidSynth is loaded.
constexpr int kAudioPeriodFrames = 64;
constexpr int kAudioPeriods = 16;
// FluidSynth renders in blocks of this many frames and takes a message between two blocks.
constexpr std::uint64_t kSynthBlockFrames = 64;

// The frame nearest to a microsecond after a frame's time.
std::uint64_t FramesOfMicroseconds(std::uint64_t us) {
    return (us * kSoftSynthRate + 500000) / 1000000;
}

// The start of the block nearest to a frame: a message scheduled there sounds within half a
// block (0.73 ms) of its time, and exactly at it when the frame starts a block.
std::uint64_t NearestBlockStart(std::uint64_t frame) {
    return (frame + kSynthBlockFrames / 2) / kSynthBlockFrames * kSynthBlockFrames;
}

// FluidSynth's names for the bank-select modes of a device.
const char* FluidBankStyleOf(int nMode) {
    switch (nMode) {
    case 0:
        return "mma"; // controllers 0 and 32 as one 14-bit value
    case 1:
        return "gs"; // controller 0 only
    case 2:
        return "xg"; // controller 32 carries the bank
    default:
        return "gm"; // banks are not selected by controllers
    }
}

// The built-in synthesizer. Reading a SoundFont takes from a tenth of a second to a few
// seconds (a large General MIDI font): opening the port makes the synthesizer at once and
// leaves the font and the audio output to a loading thread. Every call finishes a load that
// is still owed before it goes on, so nothing sounds or renders without its font. While the
// loading is held (the program's start), opening leaves the making of the synthesizer, and
// the opening of FluidSynth, to the loading thread too: a call that needs it first makes it.
// A message kept for a synthesizer still to be made: a short message, or a part of a
// system-exclusive one.
struct CKeptMessage {
    DWORD dwShort = 0;
    std::vector<BYTE> longPart;
};

class CSoftSynthEngine {
public:
    ~CSoftSynthEngine() {
        if (m_loader.joinable()) {
            m_loader.join();
        }
        Destroy();
    }

    // Creates the synthesizer on first use, its font read; false when FluidSynth cannot
    // start.
    bool EnsureLocked() {
        if (!EnsureCreatedLocked()) {
            return false;
        }
        FinishLoadingLocked();
        return true;
    }

    // Creates the synthesizer on first use and reads its font on a thread of its own;
    // false when FluidSynth cannot start.
    bool EnsureLoadingLocked() {
        if (m_pSynth == nullptr && m_bHoldLoading) {
            m_bCreateOwed = true;
            return true;
        }
        if (!EnsureCreatedLocked()) {
            return false;
        }
        StartOwedLoadingLocked();
        return true;
    }

    std::mutex m_mutex;
    // Opening leaves the font to be read later (HoldSoftSynthLoading).
    bool m_bHoldLoading = false;

    // Starts the loading thread for a synthesizer, or its font, still owed.
    void StartOwedLoadingLocked() {
        if ((m_bLoadOwed || m_bCreateOwed) && !m_bHoldLoading && !m_loader.joinable()) {
            m_loader = std::thread([this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                FinishLoadingLocked();
            });
        }
    }

    // The synthesizer, when its making is still owed; false when there is none.
    bool MakeOwedSynthLocked() {
        if (m_bCreateOwed && !EnsureCreatedLocked()) {
            ReportMidiCondition("the built-in synthesizer cannot start (" QUILLORA_FLUIDSYNTH_SONAME
                                " does not load); it is silent");
        }
        return m_pSynth != nullptr;
    }

    // A message that needs no font (a controller, a program, a system-exclusive part) is kept
    // while the synthesizer is still to be made, up to a bound; false when it is to be taken
    // at once.
    bool KeepForSynthLocked(CKeptMessage message) {
        constexpr size_t kMaxKept = 4096;
        if (!m_bCreateOwed || m_keptForSynth.size() >= kMaxKept) {
            return false;
        }
        m_keptForSynth.push_back(std::move(message));
        return true;
    }

    // The synthesizer, its font and the audio output, when still owed.
    void FinishLoadingLocked() {
        MakeOwedSynthLocked();
        if (!m_bLoadOwed || m_pSynth == nullptr) {
            return;
        }
        m_bLoadOwed = false;
        LoadSoundFontLocked();
    }

    void ShortMessageLocked(DWORD dwMsg) {
        if (KeepForSynthLocked({dwMsg, {}})) {
            return;
        }
        if (!MakeOwedSynthLocked()) {
            return;
        }
        RenderToNowLocked();
        ApplyLocked(dwMsg);
    }

    // A message for a microsecond of the process clock: played at its frame of the
    // rendering, ahead of which it waits. Without an output or a capture it plays at once.
    void ScheduleLocked(DWORD dwMsg, std::uint64_t dueUs) {
        if (!m_bCapturing && m_pDriver == nullptr) {
            ShortMessageLocked(dwMsg);
            return;
        }
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.emplace(dueUs, dwMsg);
    }

    void DropScheduledLocked() {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.clear();
    }

    // What is not yet due is dropped; a capture, which renders only when asked, first
    // renders what was due by now.
    void DropScheduledFromNowLocked() {
        RenderToNowLocked();
        DropScheduledLocked();
    }

    // Takes a message into the synthesizer now (between two blocks of the rendering).
    void ApplyLocked(DWORD dwMsg) {
        if (m_bCapturing) {
            m_captureLog.push_back({dwMsg, m_nRenderedFrames});
        }
        const int status = static_cast<int>(dwMsg & 0xFF);
        const int channel = status & 0x0F;
        const int d1 = static_cast<int>((dwMsg >> 8) & 0x7F);
        const int d2 = static_cast<int>((dwMsg >> 16) & 0x7F);
        switch (status & 0xF0) {
        case 0x80:
            m_pFluid->fluid_synth_noteoff(m_pSynth, channel, d1);
            break;
        case 0x90:
            if (d2 == 0) {
                m_pFluid->fluid_synth_noteoff(m_pSynth, channel, d1);
            } else {
                m_pFluid->fluid_synth_noteon(m_pSynth, channel, d1, d2);
            }
            break;
        case 0xA0:
            m_pFluid->fluid_synth_key_pressure(m_pSynth, channel, d1, d2);
            break;
        case 0xB0:
            m_pFluid->fluid_synth_cc(m_pSynth, channel, d1, d2);
            break;
        case 0xC0:
            m_pFluid->fluid_synth_program_change(m_pSynth, channel, d1);
            break;
        case 0xD0:
            m_pFluid->fluid_synth_channel_pressure(m_pSynth, channel, d1);
            break;
        case 0xE0:
            m_pFluid->fluid_synth_pitch_bend(m_pSynth, channel, d1 | (d2 << 7));
            break;
        default:
            if (status == 0xFF) {
                m_pFluid->fluid_synth_system_reset(m_pSynth);
                ApplyDrumChannelsLocked();
            }
            break;
        }
    }

    // Parts of system-exclusive messages are joined until F7.
    void LongMessageLocked(const BYTE* pData, size_t nLength) {
        if (nLength > 0 && KeepForSynthLocked({0, {pData, pData + nLength}})) {
            return;
        }
        if (!MakeOwedSynthLocked()) {
            return;
        }
        for (size_t i = 0; i < nLength; ++i) {
            const BYTE b = pData[i];
            if (b == 0xF0) {
                m_sysex.clear();
            } else if (m_sysex.empty()) {
                continue;
            }
            m_sysex.push_back(static_cast<char>(b));
            if (b == 0xF7) {
                RenderToNowLocked();
                if (m_sysex.size() > 2) {
                    m_pFluid->fluid_synth_sysex(m_pSynth, m_sysex.data() + 1,
                                      static_cast<int>(m_sysex.size() - 2), nullptr, nullptr,
                                      nullptr, 0);
                }
                m_sysex.clear();
            }
        }
    }

    void SetBankSelectModeLocked(int nMode) {
        const char* style = FluidBankStyleOf(nMode);
        if (m_bankStyle == style) {
            return;
        }
        m_bankStyle = style;
        if (m_pSynth == nullptr) {
            return; // read when the synthesizer is made
        }
        // The style is read when a synthesizer is made: it is made again, and its font read
        // at once unless the loading thread is still to read it.
        const bool bLoadWasOwed = m_bLoadOwed;
        DestroySynthLocked();
        CreateSynthLocked();
        if (!bLoadWasOwed) {
            FinishLoadingLocked();
        }
    }

    // Kept for the font's loading when it is still owed.
    void SetDrumChannelsLocked(const BOOL* pDrums) {
        for (int c = 0; c < 16; ++c) {
            m_drums[c] = pDrums[c] != FALSE;
        }
        if (!m_bLoadOwed) {
            ApplyDrumChannelsLocked();
        }
    }

    // While the font is still loading, the latency of the output the loading will open.
    // Before the synthesizer is made, FluidSynth is taken to have the drivers it is
    // usually built with.
    DWORD LatencyLocked() const {
        bool bOutput = m_pDriver != nullptr;
        if (m_bCreateOwed) {
            bOutput = !m_bCapturing &&
                      !ChooseAudioDriversOf({"pulseaudio", "pipewire", "alsa"}).empty();
        } else if (m_bLoadOwed) {
            bOutput = !m_bCapturing && !ChooseAudioDriversLocked().empty();
        }
        if (!bOutput) {
            return 0;
        }
        return static_cast<DWORD>(kAudioPeriodFrames * kAudioPeriods * 1000 / kSoftSynthRate);
    }

    std::uint64_t StartCaptureLocked() {
        if (m_pDriver != nullptr) {
            m_pFluid->delete_fluid_audio_driver(m_pDriver);
            m_pDriver = nullptr;
        }
        DropScheduledLocked();
        // The capture starts on a block of the synthesizer, so that its frames and the
        // blocks line up.
        const std::uint64_t pad = (kSynthBlockFrames - m_nSynthFrames % kSynthBlockFrames) %
                                  kSynthBlockFrames;
        if (pad != 0 && m_pSynth != nullptr) {
            std::vector<float> discard(2 * pad);
            m_pFluid->fluid_synth_write_float(m_pSynth, static_cast<int>(pad), discard.data(), 0, 2,
                                    discard.data(), 1, 2);
            m_nSynthFrames += pad;
        }
        m_bCapturing = true;
        m_captured.clear();
        m_captureLog.clear();
        m_nRenderedFrames = 0;
        m_nCaptureStartUs = GetMidiClock().NowUs();
        return m_nCaptureStartUs;
    }

    std::vector<SoftSynthAppliedMessage> TakeCaptureLogLocked() {
        std::vector<SoftSynthAppliedMessage> log;
        log.swap(m_captureLog);
        return log;
    }

    std::vector<float> FinishCaptureLocked(std::uint64_t untilMs) {
        if (m_bCapturing) {
            RenderToLocked(m_nCaptureStartUs + untilMs * 1000);
        }
        m_bCapturing = false;
        DropScheduledLocked();
        std::vector<float> out;
        out.swap(m_captured);
        return out;
    }

    bool NoSoundOutputLocked() const { return m_bNoSoundOutput; }

private:
    // Makes the synthesizer, which takes the messages kept for it.
    bool EnsureCreatedLocked() {
        if (m_pSynth != nullptr) {
            return true;
        }
        m_bCreateOwed = false;
        std::vector<CKeptMessage> kept;
        kept.swap(m_keptForSynth);
        if (!MakeSynthLocked()) {
            return false;
        }
        for (const CKeptMessage& message : kept) {
            if (message.longPart.empty()) {
                ApplyLocked(message.dwShort);
            } else {
                LongMessageLocked(message.longPart.data(), message.longPart.size());
            }
        }
        return true;
    }

    bool MakeSynthLocked() {
        if (m_pFluid == nullptr) {
            m_pFluid = OpenFluidSynth();
        }
        if (m_pFluid == nullptr) {
            return false;
        }
        m_pFluid->fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        m_pFluid->fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        m_pFluid->fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        if (m_pSettings == nullptr) {
            m_pSettings = m_pFluid->new_fluid_settings();
        }
        if (m_pSettings == nullptr) {
            return false;
        }
        m_pFluid->fluid_settings_setnum(m_pSettings, "synth.sample-rate", kSoftSynthRate);
        m_pFluid->fluid_settings_setint(m_pSettings, "synth.threadsafe-api", 1);
        m_pFluid->fluid_settings_setint(m_pSettings, "audio.period-size", kAudioPeriodFrames);
        m_pFluid->fluid_settings_setint(m_pSettings, "audio.periods", kAudioPeriods);
        return CreateSynthLocked();
    }

    // The synthesizer itself; its font and audio output are owed until loaded.
    bool CreateSynthLocked() {
        m_pFluid->fluid_settings_setstr(m_pSettings, "synth.midi-bank-select", m_bankStyle.c_str());
        m_pSynth = m_pFluid->new_fluid_synth(m_pSettings);
        if (m_pSynth == nullptr) {
            return false;
        }
        m_nSynthFrames = 0;
        m_bLoadOwed = true;
        return true;
    }

    void LoadSoundFontLocked() {
        // FluidSynth reads a font's samples in parallel tasks of an OpenMP team as wide as
        // the machine, whose idle threads spin between the tasks: on a loaded machine that
        // costs more processor time than the reading. The thread that reads the font
        // (the loader at the program's start) runs its teams alone.
        if (m_pFluid->omp_set_num_threads != nullptr)
            m_pFluid->omp_set_num_threads(1);
        const std::string soundFont = FindGeneralMidiSoundFont();
        if (soundFont.empty()) {
            ReportMidiCondition("no General MIDI SoundFont is installed; the built-in "
                                "synthesizer is silent");
        } else if (m_pFluid->fluid_synth_sfload(m_pSynth, soundFont.c_str(), 1) == FLUID_FAILED) {
            ReportMidiCondition("the SoundFont " + soundFont + " cannot be read");
        }
        ApplyDrumChannelsLocked();
        if (!m_bCapturing) {
            const std::vector<std::string> drivers = ChooseAudioDriversLocked();
            for (const std::string& driver : drivers) {
                m_pFluid->fluid_settings_setstr(m_pSettings, "audio.driver", driver.c_str());
                m_bAnchored = false;
                int periodSize = 0;
                int periods = 0;
                m_pFluid->fluid_settings_getint(m_pSettings, "audio.period-size", &periodSize);
                m_pFluid->fluid_settings_getint(m_pSettings, "audio.periods", &periods);
                m_nPeriodUs = static_cast<std::uint64_t>(periodSize) * 1000000 / kSoftSynthRate;
                m_nOutputLatencyUs = m_nPeriodUs * static_cast<std::uint64_t>(periods);
                m_pDriver = m_pFluid->new_fluid_audio_driver2(m_pSettings, &CSoftSynthEngine::AudioCallback,
                                                    this);
                if (m_pDriver != nullptr)
                    break;
            }
            m_bNoSoundOutput = m_pDriver == nullptr;
            if (drivers.empty()) {
                ReportMidiCondition("no sound device (/dev/snd) and no sound server: the "
                                    "built-in synthesizer renders offline");
            } else if (m_pDriver == nullptr) {
                ReportMidiCondition("the built-in synthesizer has no audio output; it "
                                    "renders offline");
            }
        }
    }

    std::vector<std::string> ChooseAudioDriversLocked() const {
        return ChooseAudioDriversOf(ListedAudioDrivers(*m_pFluid, m_pSettings));
    }

    static std::vector<std::string> ChooseAudioDriversOf(const std::vector<std::string>& listed) {
        return ChooseSoftSynthAudioDrivers(listed, SoundServerAnswers(),
                                           access("/dev/snd", F_OK) == 0);
    }

    void DestroySynthLocked() {
        if (m_pDriver != nullptr) {
            m_pFluid->delete_fluid_audio_driver(m_pDriver);
            m_pDriver = nullptr;
        }
        if (m_pSynth != nullptr) {
            m_pFluid->delete_fluid_synth(m_pSynth);
            m_pSynth = nullptr;
        }
    }

    void Destroy() {
        DestroySynthLocked();
        if (m_pSettings != nullptr) {
            m_pFluid->delete_fluid_settings(m_pSettings);
            m_pSettings = nullptr;
        }
    }

    void ApplyDrumChannelsLocked() {
        if (m_pSynth == nullptr) {
            return;
        }
        for (int c = 0; c < 16; ++c) {
            m_pFluid->fluid_synth_set_channel_type(m_pSynth, c,
                                         m_drums[c] ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
            // The channel takes its sound from the drum bank (or leaves it) at once.
            int sfont = 0;
            int bank = 0;
            int program = 0;
            if (m_pFluid->fluid_synth_get_program(m_pSynth, c, &sfont, &bank, &program) == FLUID_OK) {
                m_pFluid->fluid_synth_program_change(m_pSynth, c, program);
            }
        }
    }

    void RenderToNowLocked() {
        if (m_bCapturing) {
            RenderToLocked(GetMidiClock().NowUs());
        }
    }

    // The capture's frame of a microsecond of the process clock.
    std::uint64_t CaptureFrameOf(std::uint64_t us) const {
        return FramesOfMicroseconds(us > m_nCaptureStartUs ? us - m_nCaptureStartUs : 0);
    }

    // Renders the capture up to that microsecond, each scheduled message taken at the block
    // start nearest to its frame.
    void RenderToLocked(std::uint64_t nowUs) {
        const std::uint64_t target = CaptureFrameOf(nowUs);
        for (;;) {
            DWORD dwMsg = 0;
            std::uint64_t at = 0;
            {
                std::lock_guard<std::mutex> lock(m_pendingMutex);
                if (m_pending.empty()) {
                    break;
                }
                at = NearestBlockStart(CaptureFrameOf(m_pending.begin()->first));
                if (at > target) {
                    break;
                }
                dwMsg = m_pending.begin()->second;
                m_pending.erase(m_pending.begin());
            }
            RenderFramesLocked(at);
            ApplyLocked(dwMsg);
        }
        RenderFramesLocked(target);
    }

    void RenderFramesLocked(std::uint64_t target) {
        if (target <= m_nRenderedFrames) {
            return;
        }
        const size_t frames = static_cast<size_t>(target - m_nRenderedFrames);
        const size_t offset = m_captured.size();
        m_captured.resize(offset + 2 * frames);
        m_pFluid->fluid_synth_write_float(m_pSynth, static_cast<int>(frames), m_captured.data() + offset, 0,
                                2, m_captured.data() + offset, 1, 2);
        m_nRenderedFrames = target;
        m_nSynthFrames += frames;
    }

    // The audio output's thread asks for the next buffer. Its first frame sounds after the
    // buffers queued before it (the output's latency); the frames are tied to the process
    // clock once and tied again only when the two part by more than a period. Scheduled
    // messages are taken at their frames' nearest block starts, inside the buffer.
    static int AudioCallback(void* pData, int len, int nfx, float* fx[], int nout,
                             float* out[]) {
        return static_cast<CSoftSynthEngine*>(pData)->RenderAudio(len, nfx, fx, nout, out);
    }

    int RenderAudio(int len, int nfx, float* fx[], int nout, float* out[]) {
        constexpr int kMaxBuffers = 64;
        if (len <= 0 || nfx > kMaxBuffers || nout > kMaxBuffers) {
            return FLUID_FAILED;
        }
        for (int i = 0; i < nout; ++i) {
            std::memset(out[i], 0, sizeof(float) * static_cast<size_t>(len));
        }
        for (int i = 0; i < nfx; ++i) {
            std::memset(fx[i], 0, sizeof(float) * static_cast<size_t>(len));
        }
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        const std::uint64_t heardUs = GetMidiClock().NowUs() + m_nOutputLatencyUs;
        const std::uint64_t bufferStart = m_nSynthFrames;
        if (!m_bAnchored) {
            m_bAnchored = true;
            m_nAnchorFrame = bufferStart;
            m_nAnchorUs = heardUs;
        } else {
            const std::int64_t predictedUs =
                static_cast<std::int64_t>(m_nAnchorUs) +
                static_cast<std::int64_t>((bufferStart - m_nAnchorFrame) * 1000000 /
                                          kSoftSynthRate);
            const std::int64_t apart = predictedUs - static_cast<std::int64_t>(heardUs);
            if (std::llabs(apart) > static_cast<std::int64_t>(m_nPeriodUs)) {
                m_nAnchorFrame = bufferStart;
                m_nAnchorUs = heardUs;
            }
        }
        std::array<float*, kMaxBuffers> fxAt{};
        std::array<float*, kMaxBuffers> outAt{};
        std::uint64_t done = 0;
        const std::uint64_t end = static_cast<std::uint64_t>(len);
        while (done < end) {
            std::uint64_t next = end;
            bool bApply = false;
            if (!m_pending.empty()) {
                const std::uint64_t dueUs = m_pending.begin()->first;
                const std::uint64_t frame =
                    dueUs > m_nAnchorUs ? m_nAnchorFrame + FramesOfMicroseconds(dueUs - m_nAnchorUs)
                                        : m_nAnchorFrame;
                const std::uint64_t block = NearestBlockStart(frame);
                const std::uint64_t at = block > bufferStart ? block - bufferStart : 0;
                if (at < end) {
                    next = std::max(at, done);
                    bApply = true;
                }
            }
            if (next > done) {
                for (int i = 0; i < nfx; ++i) {
                    fxAt[static_cast<size_t>(i)] = fx[i] + done;
                }
                for (int i = 0; i < nout; ++i) {
                    outAt[static_cast<size_t>(i)] = out[i] + done;
                }
                m_pFluid->fluid_synth_process(m_pSynth, static_cast<int>(next - done), nfx, fxAt.data(),
                                    nout, outAt.data());
                m_nSynthFrames += next - done;
                done = next;
            }
            if (bApply) {
                const DWORD dwMsg = m_pending.begin()->second;
                m_pending.erase(m_pending.begin());
                ApplyLocked(dwMsg);
            }
        }
        return FLUID_OK;
    }

    const CFluidSynth* m_pFluid = nullptr;
    fluid_settings_t* m_pSettings = nullptr;
    fluid_synth_t* m_pSynth = nullptr;
    fluid_audio_driver_t* m_pDriver = nullptr;
    std::string m_bankStyle = "mma";
    // The font and the audio output are still to be loaded.
    bool m_bLoadOwed = false;
    // The port was opened while the loading was held: the synthesizer is still to be made,
    // and takes these messages (in the order sent) when it is.
    bool m_bCreateOwed = false;
    std::vector<CKeptMessage> m_keptForSynth;
    std::thread m_loader;
    bool m_drums[16] = {false, false, false, false, false, false, false, false,
                        false, true,  false, false, false, false, false, false};
    std::vector<char> m_sysex;
    bool m_bCapturing = false;
    bool m_bNoSoundOutput = false;
    std::vector<float> m_captured;
    std::uint64_t m_nRenderedFrames = 0;
    std::uint64_t m_nCaptureStartUs = 0;
    std::vector<SoftSynthAppliedMessage> m_captureLog;
    // Frames the synthesizer has rendered since it was made (its blocks start at multiples
    // of kSynthBlockFrames).
    std::uint64_t m_nSynthFrames = 0;
    // Messages sent ahead, by the microsecond they are due; the audio thread takes them
    // under this lock only (never the engine's, which is held while the output closes).
    std::mutex m_pendingMutex;
    std::multimap<std::uint64_t, DWORD> m_pending;
    bool m_bAnchored = false;
    std::uint64_t m_nAnchorFrame = 0;
    std::uint64_t m_nAnchorUs = 0;
    std::uint64_t m_nOutputLatencyUs = 0;
    std::uint64_t m_nPeriodUs = 0;
};

CSoftSynthEngine& SoftSynthEngine() {
    static CSoftSynthEngine engine;
    return engine;
}

class CSoftSynthPort : public CMidiOutputPort {
public:
    MMRESULT ShortMessage(DWORD dwMsg) override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        // A channel's bank, program and controllers are kept for the font still loading
        // (its loading gives every channel the preset it chose); a note waits for the font.
        const bool bNoteOn = (dwMsg & 0xF0) == 0x90 && ((dwMsg >> 16) & 0x7F) != 0;
        if (bNoteOn) {
            e.FinishLoadingLocked();
        }
        e.ShortMessageLocked(dwMsg);
        return MMSYSERR_NOERROR;
    }
    bool SchedulesAhead() const override { return true; }
    MMRESULT ScheduleShortMessage(DWORD dwMsg, std::uint64_t dueUs) override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        if ((dwMsg & 0xF0) == 0x90 && ((dwMsg >> 16) & 0x7F) != 0) {
            e.FinishLoadingLocked();
        }
        e.ScheduleLocked(dwMsg, dueUs);
        return MMSYSERR_NOERROR;
    }
    void DropScheduled() override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.DropScheduledFromNowLocked();
    }
    MMRESULT LongMessage(const BYTE* pData, size_t nLength) override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.LongMessageLocked(pData, nLength);
        return MMSYSERR_NOERROR;
    }
    void SetBankSelectMode(int nMode) override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.SetBankSelectModeLocked(nMode);
    }
    void SetDrumChannels(const BOOL* pDrums) override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.SetDrumChannelsLocked(pDrums);
    }
    DWORD GetLatency() const override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return e.LatencyLocked();
    }
};

class CSoftSynthBackend : public CMidiBackend {
public:
    void ListOutputs(std::vector<MidiPortDescription>& outputs) override {
        outputs.push_back({kSoftSynthPortName, MOD_SWSYNTH, 0, 0, "fluidsynth"});
    }
    void ListInputs(std::vector<MidiPortDescription>&) override {}
    MMRESULT OpenOutput(const MidiPortDescription&,
                        std::unique_ptr<CMidiOutputPort>& pOpened) override {
        CSoftSynthEngine& e = SoftSynthEngine();
        std::lock_guard<std::mutex> lock(e.m_mutex);
        if (!e.EnsureLoadingLocked()) {
            return MMSYSERR_NODRIVER;
        }
        pOpened = std::make_unique<CSoftSynthPort>();
        return MMSYSERR_NOERROR;
    }
    MMRESULT OpenInput(const MidiPortDescription&, CMidiInputSink*,
                       std::unique_ptr<CMidiInputPort>&) override {
        return MMSYSERR_BADDEVICEID;
    }
};

} // namespace

CMidiBackend* GetSoftSynthBackend() {
    static CSoftSynthBackend backend;
    return &backend;
}


std::vector<std::string> ChooseSoftSynthAudioDrivers(const std::vector<std::string>& listed,
                                                     bool bSoundServer, bool bSoundDevice) {
    std::vector<std::string> chosen;
    auto take = [&](const char* name, bool bUsable) {
        if (bUsable && std::find(listed.begin(), listed.end(), name) != listed.end())
            chosen.push_back(name);
    };
    take("pulseaudio", bSoundServer);
    take("pipewire", bSoundServer);
    take("alsa", bSoundDevice);
    return chosen;
}

std::string FindGeneralMidiSoundFont() {
    for (const char* path :
         {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        if (access(path, R_OK) == 0) {
            return path;
        }
    }
    return {};
}

std::uint64_t StartSoftSynthCapture() {
    CSoftSynthEngine& e = SoftSynthEngine();
    std::lock_guard<std::mutex> lock(e.m_mutex);
    e.EnsureLocked();
    return e.StartCaptureLocked();
}

std::vector<float> FinishSoftSynthCapture(std::uint64_t untilMs) {
    CSoftSynthEngine& e = SoftSynthEngine();
    std::lock_guard<std::mutex> lock(e.m_mutex);
    e.FinishLoadingLocked();
    return e.FinishCaptureLocked(untilMs);
}

std::vector<SoftSynthAppliedMessage> TakeSoftSynthCaptureLog() {
    CSoftSynthEngine& e = SoftSynthEngine();
    std::lock_guard<std::mutex> lock(e.m_mutex);
    return e.TakeCaptureLogLocked();
}

void HoldSoftSynthLoading(bool bHold) {
    CSoftSynthEngine& e = SoftSynthEngine();
    std::lock_guard<std::mutex> lock(e.m_mutex);
    e.m_bHoldLoading = bHold;
    if (!bHold)
        e.StartOwedLoadingLocked();
}

bool SoftSynthHasNoSoundOutput() {
    CSoftSynthEngine& e = SoftSynthEngine();
    std::lock_guard<std::mutex> lock(e.m_mutex);
    e.FinishLoadingLocked();
    return e.NoSoundOutputLocked();
}

int SoftSynthSampleRate() {
    return kSoftSynthRate;
}
