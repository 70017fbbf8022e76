// The note audition player on the capture ports and the virtual clock.
#include "tests/engine/midi/PlaybackFixture.h"

#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/playback/Audition.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QV::test {
namespace {

class AuditionTest : public PlaybackFixture {
public:
    std::vector<std::string> SentText(const std::string& port) const {
        std::vector<std::string> sent;
        for (const auto& m : Sent(port)) {
            sent.push_back(ShortText(m.dwShort));
        }
        return sent;
    }
};

TEST_F(AuditionTest, NoteSoundsForItsDurationAndANewOneReleasesIt) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 4);
    CNoteAuditionPlayer player(CaptureSend);
    player.PlayNote(pTrack, CLocation(0, 0), 60, 100, 50, 200);
    player.SetConfiguration(config);
    player.PlayNote(pTrack, CLocation(0, 0), 60, 100, 50, 200);
    EXPECT_EQ((std::vector<std::string>{"B4 00 00", "B4 20 00", "C4 00 00", "94 3C 64"}),
              SentText("Synth A"));
    capture.ClearSent();
    clock.Advance(100);
    player.PlayNote(pTrack, CLocation(0, 0), 64, 100, 50, 200);
    EXPECT_EQ((std::vector<std::string>{"84 3C 00", "C4 00 00", "94 40 64"}), SentText("Synth A"));
    // The first timer was killed: the second note lasts its own 200 ms.
    EXPECT_EQ(1, GetMidiClock().Timers().CountTimers());
    capture.ClearSent();
    clock.Advance(150);
    EXPECT_TRUE(SentText("Synth A").empty());
    clock.Advance(60);
    EXPECT_EQ(std::vector<std::string>{"84 40 00"}, SentText("Synth A"));
    EXPECT_EQ(0, player.CountSounding());
}

TEST_F(AuditionTest, AutomaticChannelIsTheFirstEnabledOne) {
    CMidiDevice* pDevice = AddDevice("Synth A");
    CMidiDeviceConnection* p = config->GetConnections()->FindByDevice(pDevice);
    std::fill(std::begin(p->m_bChannels), std::end(p->m_bChannels), FALSE);
    p->m_bChannels[2] = p->m_bChannels[3] = TRUE;
    CTrack* pTrack = AddTrack("Synth A", kNoChannel);
    CNoteAuditionPlayer player(CaptureSend);
    player.SetConfiguration(config);
    player.PlayNote(pTrack, CLocation(0, 0), 67, 90, 50, 200);
    const auto sent = SentText("Synth A");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("92 43 5A", sent.back()); // channel 2, its own velocity at volume 50
}

TEST_F(AuditionTest, DestroyedWithATimerPending) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    {
        CNoteAuditionPlayer player(CaptureSend);
        player.SetConfiguration(config);
        player.PlayChord({{pTrack, CLocation(0, 0), 60, 100}, {pTrack, CLocation(0, 0), 64, 100}},
                         75, 200);
        EXPECT_EQ(2, player.CountSounding());
    }
    // The timer went with the player: nothing fires on freed memory.
    EXPECT_EQ(0, GetMidiClock().Timers().CountTimers());
    clock.Advance(500);
}

// A note-off sent from a timer's call is held there until the test lets it go (or a while
// has passed), so that the player can be destroyed while the call is running.
struct HeldNoteOff {
    std::mutex mutex;
    std::condition_variable changed;
    bool bHeld = false;
    bool bLetGo = false;
};
HeldNoteOff& Held() {
    static HeldNoteOff held;
    return held;
}
void SendHoldingNoteOffs(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2) {
    CaptureSend(hOut, status, data1, data2);
    if ((status & 0xF0) != 0x80)
        return;
    HeldNoteOff& held = Held();
    std::unique_lock lock(held.mutex);
    held.bHeld = true;
    held.changed.notify_all();
    held.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return held.bLetGo; });
}

// The timer fires and its call is releasing the notes when the player goes (the tools'
// player goes as the program ends): the player waits for the call to end before it frees
// what the call still uses.
TEST_F(AuditionTest, DestroyedWhileItsTimerReleasesTheNotes) {
    AddDevice("Synth A");
    CTrack* pTrack = AddTrack("Synth A", 0);
    auto player = std::make_unique<CNoteAuditionPlayer>(SendHoldingNoteOffs);
    player->SetConfiguration(config);
    player->PlayNote(pTrack, CLocation(0, 0), 60, 100, 50, 200);
    capture.ClearSent();
    std::thread timers([this] { clock.Advance(300); });
    HeldNoteOff& held = Held();
    {
        std::unique_lock lock(held.mutex);
        held.changed.wait(lock, [&] { return held.bHeld; });
    }
    player.reset();
    {
        std::lock_guard lock(held.mutex);
        held.bLetGo = true;
        held.changed.notify_all();
    }
    timers.join();
    EXPECT_EQ(std::vector<std::string>{"80 3C 00"}, SentText("Synth A"));
    EXPECT_EQ(0, GetMidiClock().Timers().CountTimers());
}

} // namespace
} // namespace QV::test
