// A whole song played through the built-in synthesizer and rendered offline: the onsets
// in the audio fall where the song's times say.
#include "tests/engine/midi/PlaybackFixture.h"

#include "platform/midi/SoftSynth.h"

#include <cmath>
#include <cstdint>
#include <map>

namespace QV::test {
namespace {

// Onsets in milliseconds: where the 1 ms peak envelope of the mono mix jumps well above
// what it was just before, at least 100 ms after the previous onset.
std::vector<double> Onsets(const std::vector<float>& stereo, int rate) {
    const size_t window = static_cast<size_t>(rate / 1000);
    std::vector<float> env;
    for (size_t i = 0; i + 2 * window <= stereo.size(); i += 2 * window) {
        float peak = 0;
        for (size_t j = i; j < i + 2 * window; j += 2) {
            peak = std::max(peak, std::fabs(stereo[j] + stereo[j + 1]));
        }
        env.push_back(peak);
    }
    const float top = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
    std::vector<double> onsets;
    size_t last = 0;
    for (size_t i = 5; i < env.size(); ++i) {
        const float before = *std::max_element(env.begin() + (i - 5), env.begin() + (i - 1));
        if (env[i] > 0.1f * top && env[i] > 2.5f * before + 1e-5f &&
            (onsets.empty() || i - last > 100)) {
            size_t s = i * window;
            while (s < (i + 1) * window &&
                   std::fabs(stereo[2 * s] + stereo[2 * s + 1]) < 0.1f * env[i]) {
                ++s;
            }
            onsets.push_back(1000.0 * static_cast<double>(s) / rate);
            last = i;
        }
    }
    return onsets;
}

class SynthRenderTest : public PlaybackFixture {
protected:
    void SetUp() override {
        if (FindGeneralMidiSoundFont().empty()) {
            GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
        }
    }
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
};

TEST_F(SynthRenderTest, SongOnsetsFallOnTheSongsTimes) {
    AddDevice(kSoftSynthPortName);
    CTrack* pTrack = AddTrack(kSoftSynthPortName, 0);
    new CEventProgramChange(nullptr, pTrack->GetEventStream(), 0, 80, false); // square lead
    // 500 ms per quarter, then 400 ms from tick 1440.
    AddTempo(0, 500000);
    AddTempo(1440, 400000);
    std::vector<double> expected;
    const int pitches[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) {
        const int nTick = 96 + 288 * i;
        pTrack->AddNote(nullptr, nTick, pitches[i], 100, nTick + 192, 64);
        expected.push_back(nTick <= 1440 ? nTick * 500.0 / 480
                                         : 1500.0 + (nTick - 1440) * 400.0 / 480);
    }
    StartSoftSynthCapture();
    ASSERT_TRUE(Start(Request()));
    RunUntilStopped();
    const std::vector<float> audio = FinishSoftSynthCapture(static_cast<int>(expected.back()) + 400);
    const std::vector<double> onsets = Onsets(audio, SoftSynthSampleRate());
    ASSERT_EQ(expected.size(), onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i) {
        EXPECT_NEAR(expected[i], onsets[i], 5.0) << "note " << i;
    }
}

// The synthesizer takes every note of the song at the block start nearest its frame (the
// timer runs every 10 ms; its passes do not place the notes).
TEST_F(SynthRenderTest, NotesAreTakenAtTheirFramesNotAtTheTimersPasses) {
    AddDevice(kSoftSynthPortName);
    CTrack* pTrack = AddTrack(kSoftSynthPortName, 0);
    AddTempo(0, 500000);
    AddTempo(1440, 400000);
    std::map<DWORD, double> expectedMs; // note-on message -> ms after the timer start
    for (int i = 0; i < 12; ++i) {
        const int nTick = 37 + 173 * i; // off the timer's 10 ms grid
        const int nPitch = 50 + i;
        pTrack->AddNote(nullptr, nTick, nPitch, 100, nTick + 90, 64);
        expectedMs[0x640090u | (static_cast<DWORD>(nPitch) << 8)] =
            nTick <= 1440 ? nTick * 500.0 / 480 : 1500.0 + (nTick - 1440) * 400.0 / 480;
    }
    const std::uint64_t captureStartMs = clock.NowMs();
    StartSoftSynthCapture();
    ASSERT_TRUE(Start(Request()));
    const DWORD dwTimerStart = controller->GetPlaybackContext()->GetTimerStartTime();
    RunUntilStopped();
    FinishSoftSynthCapture(3000);
    const double rate = SoftSynthSampleRate();
    int nFound = 0;
    for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog()) {
        const auto it = expectedMs.find(m.dwMsg);
        if (it == expectedMs.end()) {
            continue;
        }
        ++nFound;
        const double exact =
            (static_cast<double>(dwTimerStart - captureStartMs) + it->second) * rate / 1000.0;
        EXPECT_LE(std::fabs(static_cast<double>(m.frame) - exact), 32.5)
            << "note " << ((m.dwMsg >> 8) & 0x7F) << " at frame " << m.frame << ", due at "
            << exact;
    }
    EXPECT_EQ(12, nFound);
}

} // namespace
} // namespace QV::test
