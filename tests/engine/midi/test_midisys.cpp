// The MIDI system's port wrappers and the input times of recording.
#include "PlaybackFixture.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordContext.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace QV::test {
namespace {

// Drives CMidiSystem and CRecordPlayback through the fixture's fake port "Keys", feeding input by
// calling OnMidiInShortMessage directly, so that message times are chosen by the test and no
// device thread takes part.
class MidiSystemTest : public PlaybackFixture {};

TEST_F(MidiSystemTest, EachOpenHasItsWrapperAndUnwrappedHandlesStillClose) {
    capture.AddPort("Keys", true, true);
    midiOutGetNumDevs();
    midiInGetNumDevs();
    CMidiSystem system;
    HMIDIOUT a = nullptr;
    HMIDIOUT b = nullptr;
    // Both opens name device 0, yet each must yield its own handle, so closing one cannot take the
    // other's wrapper away.
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenOutputPort(&a, 0));
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenOutputPort(&b, 0));
    EXPECT_TRUE(a != b);
    EXPECT_EQ(2, system.CountOutputs());
    system.CloseOutputPort(a);
    EXPECT_EQ(nullptr, system.FindOutputPort(a, FALSE));
    EXPECT_NE(nullptr, system.FindOutputPort(b, TRUE));
    // The lookup with TRUE counted one hit. The lookups with FALSE counted none, so reading the
    // counter this way leaves it at 1.
    EXPECT_EQ(1u, system.FindOutputPort(b, FALSE)->m_nHits);
    HMIDIIN hIn = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&hIn, 0, 0, 0, CALLBACK_NULL));
    system.CloseInputPort(hIn); // never wrapped: closed directly
    EXPECT_EQ(0, system.CountInputs());
    // Two opens less one close leave one output open at the port: closing a wrapper closes its
    // device handle too.
    EXPECT_EQ(1, capture.OpenOutputs("Keys"));
}

TEST_F(MidiSystemTest, InputNeverStampedIsNotRecorded) {
    capture.AddPort("Keys", true, true);
    midiInGetNumDevs();
    CMidiSystem system;
    HMIDIIN hIn = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenInputPort(&hIn, 0, nullptr));
    CRecordPlayback recorder(&system, nullptr, CaptureSend, CapturePost, nullptr);
    recorder.SetDeviceConfiguration(config);
    recorder.StartInput(conductor, FALSE);
    ASSERT_NE(nullptr, recorder.GetRecordContext());
    // A refused message returns FALSE and posts no waiting notice, although the record context
    // exists by now.
    EXPECT_FALSE(recorder.OnMidiInShortMessage(hIn, MIM_DATA, 0x643C90, 5));
    EXPECT_EQ(0, CountPosted(WM_MIDI_INPUT_WAITING));
    // Stamped at a playback start 100 ms after the input started: times count from there.
    system.FindInputPort(hIn, FALSE)->m_dwTimeBase = 1000;
    // The stamp lies 1100 - 1000 = 100 ms after the input's time base, so the message that arrives
    // at 150 is recorded at 150 - 100 = 50.
    system.StampInputTimes(1100);
    EXPECT_TRUE(recorder.OnMidiInShortMessage(hIn, MIM_DATA, 0x643C90, 150));
    EXPECT_EQ(1, CountPosted(WM_MIDI_INPUT_WAITING));
    DWORD t = 0, m = 0, x = 0, f = 0;
    ASSERT_TRUE(recorder.GetRecordContext()->Take(t, m, x, f));
    EXPECT_EQ(50u, t);
    EXPECT_EQ(0x643C90u, m);
}

// The message hook is a lambda without captures, so it can reach only static storage. The list
// outlives a test and must be cleared before use.
std::vector<std::string>& ShownPlaybackMessages() {
    static std::vector<std::string> shown;
    return shown;
}

// A take whose ring was full at some time tells the user once, when it ends; a take that
// lost nothing says nothing.
TEST_F(MidiSystemTest, LostInputIsToldOnceAtTheEndOfTheTake) {
    capture.AddPort("Keys", true, true);
    midiInGetNumDevs();
    CMidiSystem system;
    HMIDIIN hIn = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenInputPort(&hIn, 0, nullptr));
    // Unstamped input would be refused as well. Stamping first means that a refusal below can only
    // come from the full ring.
    system.StampInputTimes(timeGetTime());
    CRecordPlayback recorder(&system, nullptr, CaptureSend, CapturePost, nullptr);
    recorder.SetDeviceConfiguration(config);
    ShownPlaybackMessages().clear();
    const PlaybackMessageHook previous = SetPlaybackMessageHook(
        [](const char* text) { ShownPlaybackMessages().push_back(text); });
    // The calm take comes second on the same recorder, which shows that the loss noted in the
    // flooded take does not carry over.
    for (bool bFlood : {true, false}) {
        SCOPED_TRACE(bFlood ? "flooded" : "calm");
        ShownPlaybackMessages().clear();
        recorder.StartInput(conductor, FALSE);
        // Nothing calls Take during the loop, so the ring only fills. Sending kCapacity messages
        // is enough to have at least one refused, while 100 all fit.
        const int nMessages = bFlood ? CRecordContext::kCapacity : 100;
        int nRefused = 0;
        for (int i = 0; i < nMessages; ++i) {
            nRefused += recorder.OnMidiInShortMessage(hIn, MIM_DATA, 0x643C90, 10) ? 0 : 1;
        }
        EXPECT_EQ(bFlood, nRefused > 0);
        EXPECT_TRUE(ShownPlaybackMessages().empty()) << "nothing while playing";
        recorder.StopRecording();
        // An ASSERT, because the text at index 0 is read next and must exist.
        ASSERT_EQ(bFlood ? 1u : 0u, ShownPlaybackMessages().size());
        if (bFlood) {
            EXPECT_EQ(InputLostMessage(), ShownPlaybackMessages()[0]);
        }
    }
    SetPlaybackMessageHook(previous);
}

// The MIDI-input thread delivers notes and the clock while the user-interface thread
// starts and stops recordings, rebuilds the note map and moves the echo: each message
// meets a whole record context or none (run under ThreadSanitizer too).
class RecordInputThreadTest : public PlaybackFixture {};

TEST_F(RecordInputThreadTest, InputMeetsRecordingsStartedAndStopped) {
    AddDevice("Synth A");
    AddTrack("Synth A", 0);
    capture.AddPort("Keys", true, true);
    midiInGetNumDevs();
    CMidiSystem system;
    HMIDIIN hIn = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenInputPort(&hIn, 0, nullptr));
    system.StampInputTimes(timeGetTime());
    CRecordPlayback recorder(&system, nullptr, CaptureSend, CapturePost, nullptr);
    recorder.SetDeviceConfiguration(config);

    // Note-on and note-off of pitch 60, a timing clock and a controller change: four distinct
    // values, so a mixed-up message would match none of them.
    constexpr DWORD kMessages[] = {0x643C90, 0x003C80, 0x0000F8, 0x5507B0};
    constexpr int kCount = 40000;
    std::atomic<bool> bDone{false};
    std::thread input([&] {
        for (int i = 0; i < kCount; ++i) {
            // The result is ignored: whether a recording is running at this moment depends on how
            // the threads interleave.
            recorder.OnMidiInShortMessage(hIn, MIM_DATA, kMessages[i % 4], static_cast<DWORD>(i));
            HMIDIOUT hEcho = nullptr;
            int nChannel = 0;
            recorder.GetEchoPortAndChannel(hEcho, nChannel);
            recorder.GetRemappedNote(60);
        }
        bDone.store(true);
    });
    int nTaken = 0;
    bool bAllKnown = true;
    // Runs while input is arriving, and at least four rounds even if the input thread finishes
    // early. Round 0 always reaches the playback start below.
    for (int n = 0; !bDone.load() || n < 4; ++n) {
        recorder.PrepareRecording(nullptr, &g_window, conductor, config, n % 16);
        recorder.SetEchoPortAndChannel(nullptr, n % 16);
        recorder.BuildInputNoteMap(song->GetTrackList());
        if (n % 8 == 0) {
            PlaybackRequest r = Request();
            r.bRecording = true;
            if (recorder.StartPlayback(r)) {
                recorder.Stop(TRUE);
            }
        }
        std::this_thread::yield();
        DWORD t = 0, m = 0, x = 0, f = 0;
        // The context is used without a null check, so this draining must stay between
        // PrepareRecording and StopRecording, which leaves no context.
        while (recorder.GetRecordContext()->Take(t, m, x, f)) {
            ++nTaken;
            bAllKnown = bAllKnown && std::find(std::begin(kMessages), std::end(kMessages), m) !=
                                         std::end(kMessages);
        }
        recorder.StopRecording();
        recorder.ResetInputNoteMap();
        recorder.ClearEchoPort();
    }
    // The input thread holds references to the recorder and other locals, so it must have ended
    // before they go out of scope.
    input.join();
    EXPECT_TRUE(bAllKnown);
    EXPECT_EQ(nullptr, recorder.GetRecordContext());
    (void)nTaken;
}

} // namespace
} // namespace QV::test
