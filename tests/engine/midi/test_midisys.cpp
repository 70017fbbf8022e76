// The MIDI system's port wrappers and the input times of recording.
#include "PlaybackFixture.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordContext.h"

namespace QV::test {
namespace {

class MidiSystemTest : public PlaybackFixture {};

TEST_F(MidiSystemTest, EachOpenHasItsWrapperAndUnwrappedHandlesStillClose) {
    capture.AddPort("Keys", true, true);
    midiOutGetNumDevs();
    midiInGetNumDevs();
    CMidiSystem system;
    HMIDIOUT a = nullptr;
    HMIDIOUT b = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenOutputPort(&a, 0));
    ASSERT_EQ(MMSYSERR_NOERROR, system.OpenOutputPort(&b, 0));
    EXPECT_TRUE(a != b);
    EXPECT_EQ(2, system.CountOutputs());
    system.CloseOutputPort(a);
    EXPECT_EQ(nullptr, system.FindOutputPort(a, FALSE));
    EXPECT_NE(nullptr, system.FindOutputPort(b, TRUE));
    EXPECT_EQ(1u, system.FindOutputPort(b, FALSE)->m_nHits);
    HMIDIIN hIn = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&hIn, 0, 0, 0, CALLBACK_NULL));
    system.CloseInputPort(hIn); // never wrapped: closed directly
    EXPECT_EQ(0, system.CountInputs());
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
    EXPECT_FALSE(recorder.OnMidiInShortMessage(hIn, MIM_DATA, 0x643C90, 5));
    EXPECT_EQ(0, CountPosted(WM_MIDI_INPUT_WAITING));
    // Stamped at a playback start 100 ms after the input started: times count from there.
    system.FindInputPort(hIn, FALSE)->m_dwTimeBase = 1000;
    system.StampInputTimes(1100);
    EXPECT_TRUE(recorder.OnMidiInShortMessage(hIn, MIM_DATA, 0x643C90, 150));
    EXPECT_EQ(1, CountPosted(WM_MIDI_INPUT_WAITING));
    DWORD t = 0, m = 0, x = 0, f = 0;
    ASSERT_TRUE(recorder.GetRecordContext()->Take(t, m, x, f));
    EXPECT_EQ(50u, t);
    EXPECT_EQ(0x643C90u, m);
}

} // namespace
} // namespace QV::test
