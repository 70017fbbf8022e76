#include "platform/core/Paths.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SoftSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Writes interleaved stereo floats as a 16-bit PCM WAV file.
void WriteSynthWav(const std::string& path, const std::vector<float>& samples, int rate) {
    std::ofstream f(path, std::ios::binary);
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto put16 = [&](std::uint16_t v) {
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    put32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate) * 4);
    put16(4);
    put16(16);
    f.write("data", 4);
    put32(dataBytes);
    for (float s : samples) {
        const float c = std::clamp(s, -1.0f, 1.0f);
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
}

// Reads the file back as mono samples (the two channels summed), and its rate.
std::vector<float> ReadSynthWavMono(const std::string& path, int& rate) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return v;
    };
    rate = static_cast<int>(u32(24));
    std::vector<float> mono;
    for (size_t at = 44; at + 3 < bytes.size(); at += 4) {
        const auto l = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
        const auto r = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at + 2]) |
                                                 (static_cast<unsigned char>(bytes[at + 3]) << 8));
        mono.push_back((l + r) / 65536.0f);
    }
    return mono;
}

// Onsets in milliseconds: where the 1 ms peak envelope jumps well above what it was just
// before, after a stretch without an onset.
std::vector<double> FindSynthOnsets(const std::vector<float>& mono, int rate) {
    const size_t window = static_cast<size_t>(rate / 1000);
    std::vector<float> env;
    for (size_t i = 0; i + window <= mono.size(); i += window) {
        float peak = 0;
        for (size_t j = i; j < i + window; ++j) {
            peak = std::max(peak, std::fabs(mono[j]));
        }
        env.push_back(peak);
    }
    const float top = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
    std::vector<double> onsets;
    size_t last = 0;
    bool bAny = false;
    for (size_t i = 5; i < env.size(); ++i) {
        const float before = *std::max_element(env.begin() + (i - 5), env.begin() + (i - 1));
        if (env[i] > 0.1f * top && env[i] > 2.5f * before + 1e-5f && (!bAny || i - last > 100)) {
            // Refine inside the window: the first sample above a tenth of this window's peak.
            size_t s = i * window;
            while (s < (i + 1) * window && std::fabs(mono[s]) < 0.1f * env[i]) {
                ++s;
            }
            onsets.push_back(1000.0 * static_cast<double>(s) / rate);
            last = i;
            bAny = true;
        }
    }
    return onsets;
}

struct ScaleSchedule {
    HMIDIOUT out = nullptr;
    std::vector<std::pair<DWORD, DWORD>> due; // time since start, message
    size_t next = 0;
    DWORD start = 0;
};

void PlayDueScaleNotes(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<ScaleSchedule*>(user);
    const DWORD elapsed = timeGetTime() - s->start;
    while (s->next < s->due.size() && s->due[s->next].first <= elapsed) {
        midiOutShortMsg(s->out, s->due[s->next].second);
        ++s->next;
    }
}

UINT SoftSynthIndex() {
    const UINT n = midiOutGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        MIDIOUTCAPS caps;
        if (midiOutGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == kSoftSynthPortName) {
            return i;
        }
    }
    return n;
}

class SoftSynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (FindGeneralMidiSoundFont().empty()) {
            GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
        }
        const UINT index = SoftSynthIndex();
        ASSERT_EQ(0u, index) << "the built-in synthesizer is the first output";
        MIDIOUTCAPS caps;
        midiOutGetDevCaps(index, &caps);
        EXPECT_EQ(MOD_SWSYNTH, caps.wTechnology);
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, index, 0, 0, CALLBACK_NULL));
    }
    void TearDown() override {
        if (out != nullptr) {
            midiOutReset(out);
            midiOutClose(out);
        }
    }

    CVirtualClock clock{10000};
    CScopedMidiClock useClock{&clock};
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
    HMIDIOUT out = nullptr;
};

TEST_F(SoftSynthTest, ScaleRendersOfflineWithOnsetsOnTime) {
    ScaleSchedule schedule;
    schedule.out = out;
    const int pitches[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<double> expected;
    schedule.due.push_back({0, 0x0050C0}); // square lead: a sharp attack
    for (int i = 0; i < 8; ++i) {
        const DWORD on = 100 + 300 * static_cast<DWORD>(i);
        schedule.due.push_back({on, 0x640090u | (static_cast<DWORD>(pitches[i]) << 8)});
        schedule.due.push_back({on + 200, 0x000080u | (static_cast<DWORD>(pitches[i]) << 8)});
        expected.push_back(on);
    }
    EXPECT_EQ(0u, MidiOutGetLatency(out)); // offline: no audio latency

    StartSoftSynthCapture();
    schedule.start = timeGetTime();
    const UINT id = timeSetEvent(10, 1, PlayDueScaleNotes, reinterpret_cast<DWORD_PTR>(&schedule),
                                 TIME_PERIODIC);
    clock.Advance(2800);
    timeKillEvent(id);
    const std::vector<float> audio = FinishSoftSynthCapture(2800);
    ASSERT_EQ(static_cast<size_t>(2 * 2800 * SoftSynthSampleRate() / 1000), audio.size());

    const std::string path = GetTempFolder() + "/quillora-scale.wav";
    WriteSynthWav(path, audio, SoftSynthSampleRate());
    int rate = 0;
    const std::vector<float> mono = ReadSynthWavMono(path, rate);
    std::remove(path.c_str());
    ASSERT_EQ(SoftSynthSampleRate(), rate);

    double energy = 0;
    for (float s : mono) {
        energy += static_cast<double>(s) * s;
    }
    EXPECT_GT(std::sqrt(energy / static_cast<double>(mono.size())), 0.005) << "silent render";

    const std::vector<double> onsets = FindSynthOnsets(mono, rate);
    ASSERT_EQ(expected.size(), onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i) {
        EXPECT_NEAR(expected[i], onsets[i], 5.0) << "note " << i;
    }
}

// Renders one note on channel 2 and answers its samples.
std::vector<float> RenderSynthNote(HMIDIOUT out, CVirtualClock& clock, DWORD noteOn) {
    StartSoftSynthCapture();
    midiOutShortMsg(out, noteOn);
    clock.Advance(300);
    midiOutShortMsg(out, noteOn & 0xFFFF);
    return FinishSoftSynthCapture(300);
}

TEST_F(SoftSynthTest, DrumChannelsAndBankModeFollowTheDevice) {
    const DWORD snare = 0x642691; // pitch 38 on channel 2
    const std::vector<float> melodic = RenderSynthNote(out, clock, snare);
    BOOL drums[16] = {};
    drums[1] = TRUE;
    ASSERT_EQ(MMSYSERR_NOERROR, MidiOutSetDrumChannels(out, drums));
    const std::vector<float> drum = RenderSynthNote(out, clock, snare);
    EXPECT_NE(melodic, drum);

    // In the program-change mode bank controllers are ignored: a bank select that the
    // 14-bit mode would follow (and find nothing in) leaves the piano sounding.
    drums[1] = FALSE;
    MidiOutSetDrumChannels(out, drums);
    ASSERT_EQ(MMSYSERR_NOERROR, MidiOutSetBankSelectMode(out, 3));
    midiOutShortMsg(out, 0x7F00B1);
    midiOutShortMsg(out, 0x0000C1);
    const std::vector<float> ignored = RenderSynthNote(out, clock, 0x643C91);
    MidiOutSetBankSelectMode(out, 0);
    midiOutShortMsg(out, 0x0000C1);
    const std::vector<float> piano = RenderSynthNote(out, clock, 0x643C91);
    EXPECT_EQ(piano, ignored);
}

// The first frame of a rendering with sound in it (FluidSynth's silence keeps a floor near
// 1e-8), or the number of frames.
size_t FirstSoundingFrame(const std::vector<float>& stereo) {
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (std::fabs(stereo[i]) > 1e-6f || std::fabs(stereo[i + 1]) > 1e-6f) {
            return i / 2;
        }
    }
    return stereo.size() / 2;
}

// A note sent ahead for frame N of the rendering sounds from the start of FluidSynth's
// block (64 frames) nearest to N: exactly from N where N starts a block. What is sent ahead
// and then reset never sounds; what is due after the capture's end is dropped with it.
TEST_F(SoftSynthTest, AMessageSentAheadSoundsFromTheFrameOfItsTime) {
    const int rate = SoftSynthSampleRate();
    struct Case {
        std::uint64_t frame; // where the note is due
        size_t sounds;       // where it sounds
    } cases[] = {
        {4096, 4096}, {4100, 4096}, {4127, 4096}, {4128, 4160}, {64, 64}, {0, 0}, {9000, 9024},
    };
    // Every voice off, and three seconds for the reverb to fade.
    midiOutShortMsg(out, 0x0050C0); // square lead: a sharp attack
    auto silence = [this] {
        midiOutShortMsg(out, 0x0078B0);
        StartSoftSynthCapture();
        clock.Advance(3000);
        FinishSoftSynthCapture(3000);
    };
    // The channel's first note after its program change starts a little differently.
    StartSoftSynthCapture();
    midiOutShortMsg(out, 0x643C90);
    clock.Advance(100);
    FinishSoftSynthCapture(100);
    silence();
    for (const Case& c : cases) {
        silence();
        const std::uint64_t startUs = StartSoftSynthCapture();
        // The microsecond of the frame, to the nearest.
        const std::uint64_t dueUs = startUs + (c.frame * 1000000 + rate / 2) / rate;
        EXPECT_TRUE(MidiOutSchedulesAhead(out));
        ASSERT_EQ(MMSYSERR_NOERROR, MidiOutShortMsgAt(out, 0x643C90, dueUs));
        // Sent ahead: nothing is rendered before the rendering reaches the note.
        clock.Advance(50);
        midiOutShortMsg(out, 0x0001B0); // a message at once (modulation 1) renders to now
        const std::vector<float> audio = FinishSoftSynthCapture(400);
        // A voice's envelope starts from zero: its first frame is silent, the next sounds.
        EXPECT_EQ(c.sounds + 1, FirstSoundingFrame(audio)) << "due at frame " << c.frame;
        const std::vector<SoftSynthAppliedMessage> log = TakeSoftSynthCaptureLog();
        bool bTaken = false;
        for (const SoftSynthAppliedMessage& m : log) {
            if (m.dwMsg == 0x643C90) {
                EXPECT_EQ(c.sounds, m.frame) << "due at frame " << c.frame;
                bTaken = true;
            }
        }
        EXPECT_TRUE(bTaken) << "due at frame " << c.frame;
    }

    silence();
    StartSoftSynthCapture();
    MidiOutShortMsgAt(out, 0x643C90, clock.NowUs() + 100000);
    midiOutReset(out);
    MidiOutShortMsgAt(out, 0x643E90, clock.NowUs() + 500000); // after the capture's end
    const std::vector<float> reset = FinishSoftSynthCapture(300);
    EXPECT_EQ(reset.size() / 2, FirstSoundingFrame(reset)) << "a dropped note sounded";
    silence();
    StartSoftSynthCapture();
    const std::vector<float> later = FinishSoftSynthCapture(600);
    EXPECT_EQ(later.size() / 2, FirstSoundingFrame(later)) << "a note of an ended capture sounded";
}

} // namespace

// The audio drivers tried, in order: the desktop's sound server first, then the sound
// device, each only when FluidSynth was built with it (Debian 12's FluidSynth lists alsa,
// file, jack, oss, pulseaudio and sdl2, no pipewire).
TEST(SoftSynthDriversTest, TheSoundServerComesBeforeTheSoundDevice) {
    const std::vector<std::string> debian = {"alsa", "file", "jack", "oss", "pulseaudio", "sdl2"};
    const std::vector<std::string> withPipewire = {"alsa", "pipewire", "pulseaudio"};
    struct Case {
        const std::vector<std::string>* listed;
        bool server;
        bool device;
        std::vector<std::string> chosen;
    } cases[] = {
        {&debian, true, true, {"pulseaudio", "alsa"}},
        {&debian, true, false, {"pulseaudio"}}, // a container without /dev/snd
        {&debian, false, true, {"alsa"}},
        {&debian, false, false, {}},
        {&withPipewire, true, true, {"pulseaudio", "pipewire", "alsa"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseSoftSynthAudioDrivers(*c.listed, c.server, c.device), c.chosen)
            << c.server << c.device;
    }
}

namespace {

// How a fresh start reaches its first notes (the program holds the font's reading while it
// starts and while a long song's rest is engraved, so that only the first note reads it).
enum class FreshStart {
    kWhileTheFontLoads, // the device set up at once after opening
    kOnceTheFontIsRead, // set up once the font is read
    kAsTheProgramStarts // opened while the loading is held, set up, then let go
};

bool FluidSynthIsLoaded() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("libfluidsynth") != std::string::npos;
}

// In a fresh process: the first opening of the port, the drum channel, bank and program
// set, a drum note and a lead note rendered and written as raw floats to the file of that
// name for the process that started this one. 0 when all went well.
std::string FreshStartFile(const char* pszName, pid_t parent) {
    return GetTempFolder() + "/quillora-synth-start-" + std::to_string(parent) + "-" + pszName;
}

int RenderAFreshStart(FreshStart start, const char* pszName) {
    const std::string path = FreshStartFile(pszName, getppid());
    CVirtualClock clock{10000};
    CScopedMidiClock useClock{&clock};
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
    HMIDIOUT out = nullptr;
    const bool bHeld = start == FreshStart::kAsTheProgramStarts;
    HoldSoftSynthLoading(bHeld);
    if (midiOutOpen(&out, SoftSynthIndex(), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return 2;
    if (start == FreshStart::kOnceTheFontIsRead)
        SoftSynthHasNoSoundOutput(); // answers once the font is read
    BOOL drums[16] = {};
    drums[1] = TRUE;
    MidiOutSetDrumChannels(out, drums);
    midiOutShortMsg(out, 0x0000B2); // bank 0 on channel 3
    midiOutShortMsg(out, 0x0050C2); // square lead on channel 3
    // Held, the start has not even loaded FluidSynth yet.
    if (bHeld && FluidSynthIsLoaded())
        return 3;
    HoldSoftSynthLoading(false);
    std::vector<float> audio = RenderSynthNote(out, clock, 0x642691);
    const std::vector<float> lead = RenderSynthNote(out, clock, 0x643C92);
    audio.insert(audio.end(), lead.begin(), lead.end());
    midiOutClose(out);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(audio.data()),
               static_cast<std::streamsize>(audio.size() * sizeof(float)));
    return file.good() && !lead.empty() ? 0 : 1;
}

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// The built-in synthesizer's port opens before its SoundFont is read (the font loads on a
// thread of its own), and as the program starts, before the synthesizer is even made: what
// a device sets right after opening (drum channels, bank and program) must sound as when it
// is set once the font is there. Each start runs in a fresh process of its own, where the
// port is opened for the first time.
TEST(SoftSynthStartTest, WhatIsSetWhileTheFontLoadsSoundsOnceItIsThere) {
    if (FindGeneralMidiSoundFont().empty()) {
        GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        FreshStart start;
        const char* pszName;
    } starts[] = {{FreshStart::kOnceTheFontIsRead, "late"},
                  {FreshStart::kWhileTheFontLoads, "early"},
                  {FreshStart::kAsTheProgramStarts, "held"}};
    std::vector<std::vector<char>> renderings;
    for (const auto& start : starts) {
        EXPECT_EXIT(std::_Exit(RenderAFreshStart(start.start, start.pszName)),
                    ::testing::ExitedWithCode(0), "")
            << start.pszName;
        const std::string file = FreshStartFile(start.pszName, getpid());
        renderings.push_back(ReadAll(file));
        std::remove(file.c_str());
    }
    ASSERT_FALSE(renderings[0].empty());
    for (size_t i = 1; i < renderings.size(); ++i)
        EXPECT_TRUE(renderings[i] == renderings[0])
            << starts[i].pszName << ": the sounds set before the font was read were lost";
}
