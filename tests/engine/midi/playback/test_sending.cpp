// The sending rules of playback entries and the allocation of automatic channels, on a
// prepared context whose timer handler is called directly.
#include "tests/engine/midi/PlaybackFixture.h"

#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/playback/ChannelAllocator.h"

namespace QV::test {
namespace {

// Each test adds its device and tracks first, then calls Prepare, which hands the song's track
// list to the context. Messages queued with AddMidiEvent reach the port when SendNow runs the
// timer handler; the allocation test calls the allocator without a timer pass.
class SendingTest : public PlaybackFixture {
public:
    // A failed ASSERT_TRUE leaves only this helper, and the calling test goes on. The port is
    // cleared last, so nothing sent during the preparation is counted as a test's output.
    void Prepare() {
        context.SetCallbacks(CaptureSend, CapturePost, &g_window, nullptr, &g_mainFrame);
        ASSERT_TRUE(context.Prepare(FALSE, song->GetTrackList(), config, FALSE, 0, 0,
                                    kPlaybackNoEnd, 1000, nullptr, 0, FALSE));
        capture.ClearSent();
    }
    // Sends everything queued at tick 0 and answers what reached the port.
    std::vector<std::string> SendNow(const std::string& port) {
        context.StartTimer();
        // Puts the origin of the playback position at the current virtual time, so the one
        // millisecond added below is enough to make entries of tick 0 due.
        context.SetTimerStartTime(timeGetTime());
        capture.ClearSent(); // the play state of the timer start is not asked for here
        clock.Advance(1);    // entries are due once the position has passed their time
        context.OnTimer();
        std::vector<std::string> sent;
        for (const auto& m : Sent(port)) {
            sent.push_back(ShortText(m.dwShort));
        }
        return sent;
    }
    void Connect(CMidiDevice* pDevice, std::initializer_list<int> channels) {
        CMidiDeviceConnection* p = config->GetConnections()->FindByDevice(pDevice);
        // Clears the whole set first, so the device is left with exactly the listed channels,
        // which count from 0.
        std::fill(std::begin(p->m_bChannels), std::end(p->m_bChannels), FALSE);
        for (int c : channels) {
            p->m_bChannels[c] = TRUE;
        }
    }

    // A new one comes with each test's fixture object; a test that prepares it several times has
    // to call Reset in between.
    CPlaybackContext context;
};

TEST_F(SendingTest, RulesOfOneMessage) {
    struct Case {
        const char* what;
        int nChannel;
        int nVolume;
        DWORD dwMessage;
        std::vector<std::string> sent;
    };
    // A message holds its status in the low byte, then the two data bytes: 0x643C90 is note-on,
    // key 3C, velocity 64 hex. The track's channel fills the low nibble, so channel 3 gives 93.
    // Volume 50 is neutral: at 75, velocity 64 becomes 64 * 75 / 50 = 96, or 60 hex, and at 100,
    // velocity 100 would double to 200 and is held at 127. Volume 0 stops at velocity 1, since a
    // note-on with velocity 0 means a note-off; controller 7 may go down to 0.
    const std::vector<Case> cases = {
        {"volume 50 keeps the velocity", 3, 50, 0x643C90, {"93 3C 64"}},
        {"volume 0 plays velocity 1", 3, 0, 0x643C90, {"93 3C 01"}},
        {"volume 100 plays velocity 127", 3, 100, 0x643C90, {"93 3C 7F"}},
        {"volume 75 scales up", 3, 75, 0x403C90, {"93 3C 60"}},
        {"controller 7 at volume 50", 3, 50, 0x6407B0, {"B3 07 64"}},
        {"controller 7 at volume 0", 3, 0, 0x6407B0, {"B3 07 00"}},
        {"other controllers unscaled", 3, 0, 0x640AB0, {"B3 0A 64"}},
        {"a velocity-0 note-on is a note-off", 3, 50, 0x003C90, {"83 3C 00"}},
        {"a velocity-0 note-on on an unallocated automatic channel is dropped", kNoChannel, 50,
         0x003C90, {}},
        {"a program change", 3, 50, 0x0005C0, {"C3 05 00"}},
    };
    AddDevice("Synth A");
    for (const Case& c : cases) {
        CTrack* pTrack = AddTrack("Synth A", c.nChannel);
        pTrack->SetPlaybackVolumeValue(c.nVolume);
        Prepare();
        context.AddMidiEvent(pTrack, 0, nullptr, c.dwMessage, 0);
        EXPECT_EQ(c.sent, SendNow("Synth A")) << c.what;
        song->GetTrackList()->DeleteTrack(nullptr, pTrack);
        context.Reset();
        capture.ClearSent();
    }
}

TEST_F(SendingTest, BankSelectModesAndTheRememberedBank) {
    CMidiDevice* pDevice = AddDevice("Synth A");
    struct Case {
        int nMode;
        std::vector<std::string> first;
    };
    // Bank 130 is 1 * 128 + 2, so the normal mode sends 1 in controller 0 and 2 in controller 32.
    // The modes with a single bank message send only the low seven bits, 2.
    const std::vector<Case> cases = {
        {CMidiDevice::kBankNormal, {"B1 00 01", "B1 20 02", "C1 07 00"}},
        {CMidiDevice::kBankController0, {"B1 00 02", "C1 07 00"}},
        {CMidiDevice::kBankController32, {"B1 20 02", "C1 07 00"}},
        {CMidiDevice::kBankProgram, {"C1 02 00", "C1 07 00"}},
        {CMidiDevice::kBankNone, {"C1 07 00"}},
    };
    HMIDIOUT hOut = config->GetPortOfDevice(pDevice);
    for (const Case& c : cases) {
        pDevice->m_nBankSelectMode = c.nMode;
        // Matches no bank, so the first call has to select it. Otherwise bank 130, remembered from
        // the previous case, would suppress the selection.
        pDevice->m_nLastBankSent[1] = -1;
        capture.ClearSent();
        SendBankAndProgramChange(pDevice, hOut, 130, 1, 7, CaptureSend);
        SendBankAndProgramChange(pDevice, hOut, 130, 1, 7, CaptureSend);
        std::vector<std::string> expected = c.first;
        expected.push_back("C1 07 00"); // the same bank again: the program change only
        std::vector<std::string> sent;
        for (const auto& m : Sent("Synth A")) {
            sent.push_back(ShortText(m.dwShort));
        }
        EXPECT_EQ(expected, sent) << "mode " << c.nMode;
    }
}

TEST_F(SendingTest, NoFreeChannelIsReportedOncePerPlayback) {
    CMidiDevice* pDevice = AddDevice("Synth A");
    // The only connected channel belongs to the fixed track, so neither automatic track can get
    // one. Three notes from two tracks are dropped, yet one report is posted.
    Connect(pDevice, {0});
    CTrack* pFixed = AddTrack("Synth A", 0);
    CTrack* pAuto1 = AddTrack("Synth A", kNoChannel);
    CTrack* pAuto2 = AddTrack("Synth A", kNoChannel);
    Prepare();
    context.AddMidiEvent(pAuto1, 0, nullptr, 0x643C90, 0);
    context.AddMidiEvent(pAuto2, 0, nullptr, 0x643E90, 0);
    context.AddMidiEvent(pAuto1, 0, nullptr, 0x644090, 0);
    EXPECT_TRUE(SendNow("Synth A").empty());
    EXPECT_EQ(1, CountPosted(WM_NO_FREE_MIDI_CHANNEL));
    (void)pFixed;
}

TEST_F(SendingTest, AutomaticChannelsFollowTheConnectionAndTheDrumFlag) {
    CMidiDevice* pDevice = AddDevice("Synth A");
    Connect(pDevice, {1, 2, 3});
    pDevice->m_bDrumChannels[3] = TRUE;
    CTrack* pFirst = AddTrack("Synth A", kNoChannel);
    CTrack* pSecond = AddTrack("Synth A", kNoChannel);
    CTrack* pDrums = AddTrack("Synth A", kNoChannel);
    pDrums->SetPercussionOptions(nullptr, true, 1, false, pDrums->GetDisplayPitch());
    CTrack* pThird = AddTrack("Synth A", kNoChannel);
    Prepare();
    EXPECT_EQ(1, CChannelAllocator::Allocate(&context, pFirst, 0, 0));
    EXPECT_EQ(2, CChannelAllocator::Allocate(&context, pSecond, 0, 0));
    EXPECT_EQ(3, CChannelAllocator::Allocate(&context, pDrums, 0, 0));
    // Channels 1 and 2 are owned, and channel 3 is a drum channel held by the percussion track, so
    // nothing is left for a third melodic track.
    EXPECT_EQ(-1, CChannelAllocator::Allocate(&context, pThird, 0, 0));
    EXPECT_EQ(pSecond, CChannelAllocator::Owner(pDevice, 2));
    // A track that owns its channel gets it again with nothing sent.
    capture.ClearSent();
    EXPECT_EQ(2, CChannelAllocator::Allocate(&context, pSecond, 0, 0));
    EXPECT_TRUE(Sent("Synth A").empty());
    // A surplus note-off frees the channel, which the third track then gets.
    CChannelAllocator::CountSounding(pSecond, 2, -1);
    EXPECT_EQ(nullptr, CChannelAllocator::Owner(pDevice, 2));
    EXPECT_EQ(2, CChannelAllocator::Allocate(&context, pThird, 0, 0));
    // A new channel gets the track's play state: the program (the bank was selected on
    // this channel already) and the volume.
    std::vector<std::string> sent;
    for (const auto& m : Sent("Synth A")) {
        sent.push_back(ShortText(m.dwShort));
    }
    // The remembered bank belongs to the device's channel and not to the track, so it outlives the
    // change of owner from the second track to the third.
    EXPECT_EQ((std::vector<std::string>{"C2 00 00", "B2 07 60"}), sent);
}

} // namespace
} // namespace QV::test
