/*
 * Checks the ALSA MIDI back end, mostly through the Windows-style midiOut and midiIn calls,
 * against a sequencer in memory and, where /dev/snd/seq exists, the real one. Output ends up in
 * lists the fake keeps; queued input is drained by a reader thread calling Receive and comes back
 * through the midiIn callback. Since that thread runs beside the test, input tests must wait for
 * it before they change state or look at results. The rules for naming and choosing ports are
 * tested apart, on a table of port descriptions.
 */
#include "platform/midi/AlsaBackend.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Directions are seen from the program: an output is a port it may write to. Both the access bit
// and the subscription bit are needed, as the "Write Only" entry in the list test shows by being
// left out.
constexpr unsigned kFakeOut = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kFakeIn = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kFakeHardware =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;

// A sequencer in memory: its ports are given, what is sent is kept, input is queued.
class CFakeAlsaSequencer : public CAlsaSequencer {
public:
    // The bytes are copied, because the pointer given to Send belongs to the caller and need not
    // outlive the call.
    struct SentEvent {
        int ownPort, client, port;
        std::vector<BYTE> bytes;
        bool bSysEx;
    };

    struct ScheduledEvent {
        int client, port;
        std::vector<BYTE> bytes;
        std::uint64_t dueUs;
    };

    // Has to be set before the backend opens the sequencer; false makes Open fail as on a machine
    // without one.
    bool bAvailable = true;
    // Answers HasQueue, which decides between SendAt and plain Send for messages sent ahead.
    bool bQueue = false;
    std::vector<ScheduledEvent> scheduled;
    std::vector<std::pair<int, int>> dropped;
    std::vector<AlsaSeqPortInfo> ports;
    // Guards the event lists that the test and the reader thread both touch. The ports and the two
    // flags are read without it, so they are set while no input is open.
    std::mutex mutex;
    std::vector<SentEvent> sent;
    std::vector<AlsaSeqInput> pending;
    std::vector<std::pair<int, int>> connected;
    // Counts finished Receive calls. WaitTaken reads it without the mutex, hence the atomic.
    std::atomic<int> receiveCalls{0};

    bool Open(std::string* pReason) override {
        if (!bAvailable && pReason != nullptr) {
            *pReason = "No such file or directory";
        }
        return bAvailable;
    }
    int ClientId() const override { return 128; }
    std::vector<AlsaSeqPortInfo> ListPorts() override { return ports; }
    // The receiving port is 1 and the sending port 0, so a recorded ownPort tells which of the two
    // was used.
    int CreatePort(bool bReceives) override { return bReceives ? 1 : 0; }
    bool ConnectFrom(int, int client, int port) override {
        std::lock_guard<std::mutex> lock(mutex);
        connected.emplace_back(client, port);
        return true;
    }
    // Removes every equal pair, so one disconnect clears a port even if it was connected twice.
    void DisconnectFrom(int, int client, int port) override {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase(connected, std::make_pair(client, port));
    }
    bool Send(int ownPort, int client, int port, const BYTE* pData, size_t nLength,
              bool bSysEx) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({ownPort, client, port, std::vector<BYTE>(pData, pData + nLength), bSysEx});
        return true;
    }
    bool HasQueue() const override { return bQueue; }
    bool SendAt(int, int client, int port, const BYTE* pData, size_t nLength,
                std::uint64_t dueUs) override {
        std::lock_guard<std::mutex> lock(mutex);
        scheduled.push_back({client, port, std::vector<BYTE>(pData, pData + nLength), dueUs});
        return true;
    }
    void DropScheduled(int, int client, int port) override {
        std::lock_guard<std::mutex> lock(mutex);
        dropped.emplace_back(client, port);
    }
    // Appends to the caller's list and empties the queue in one locked step, so an event is handed
    // over once. The count goes up only after the lock is released, which WaitTaken has to allow
    // for. The sleep keeps the reader from spinning and is outside the lock so that Arrive is not
    // held up.
    void Receive(int, std::vector<AlsaSeqInput>& arrived) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            arrived.insert(arrived.end(), pending.begin(), pending.end());
            pending.clear();
        }
        ++receiveCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void Arrive(int client, int port, std::vector<BYTE> bytes, bool bSysEx = false) {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back({client, port, std::move(bytes), bSysEx});
    }
    // Waits until the reader has taken everything queued and come back once more.
    void WaitTaken() {
        // There is no time limit: with no input open nobody calls Receive, and a queued event
        // would keep this loop running for good.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (pending.empty()) {
                    break;
                }
            }
            std::this_thread::yield();
        }
        // An empty queue shows that the events were taken, not that they were delivered. If 7 is
        // read here just before the call that took them counts itself, 8 is that same call, and
        // only 9 proves that the reader delivered them and came back. Waiting for one more call
        // could return too early.
        const int seen = receiveCalls;
        while (receiveCalls < seen + 2) {
            std::this_thread::yield();
        }
    }
};

// Covers the choice of ports and their names. A port name that already begins with the client's
// name stands alone, as in "UM-ONE MIDI 1"; otherwise the client's name goes in front, as in "E-MU
// [XMidi] Port 1". The system client, the program's own client, unexported ports and ports that
// cannot be subscribed to are left out.
TEST(AlsaPortListTest, PortsAreNamedAndClassified) {
    const std::vector<AlsaSeqPortInfo> ports = {
        {0, 0, "System", "Timer", kFakeOut | kFakeIn, 0}, // the system client
        {14, 0, "Midi Through", "Midi Through Port-0", kFakeOut | kFakeIn,
         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE}, // leads elsewhere
        {20, 0, "UM-ONE", "UM-ONE MIDI 1", kFakeOut | kFakeIn, kFakeHardware},
        {24, 0, "E-MU [XMidi]", "Port 1", kFakeOut, kFakeHardware},
        {24, 1, "E-MU [XMidi]", "Port 1", kFakeOut, kFakeHardware}, // same name again
        {128, 0, "Quillora", "Quillora Out", kFakeIn, SND_SEQ_PORT_TYPE_APPLICATION}, // ours
        {129, 0, "TiMidity", "TiMidity port 0", kFakeOut,
         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION},
        {130, 0, "Virtual Keyboard", "out", kFakeIn,
         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION},
        {131, 0, "Hidden", "Port", kFakeOut | SND_SEQ_PORT_CAP_NO_EXPORT, kFakeHardware},
        {132, 0, "Write Only", "No Subscription", SND_SEQ_PORT_CAP_WRITE, kFakeHardware},
    };
    std::vector<MidiPortDescription> outputs;
    std::vector<MidiPortDescription> inputs;
    // 128 is the program's own client number, which is what keeps the Quillora entry out of the
    // inputs although it is readable.
    ListAlsaPorts(ports, 128, outputs, inputs);

    struct Expected {
        const char* name;
        WORD technology;
        const char* key;
    };
    // A repeated name gets a number, while the key, client:port, tells the two apart by itself.
    // The synth type bit alone turns the technology into MOD_SYNTH.
    const Expected expectedOutputs[] = {
        {"Midi Through Port-0", MOD_MIDIPORT, "14:0"},
        {"UM-ONE MIDI 1", MOD_MIDIPORT, "20:0"},
        {"E-MU [XMidi] Port 1", MOD_MIDIPORT, "24:0"},
        {"E-MU [XMidi] Port 1 #2", MOD_MIDIPORT, "24:1"},
        {"TiMidity port 0", MOD_SYNTH, "129:0"},
    };
    // Fatal on purpose: the loop below indexes the expected table by the number of outputs found.
    ASSERT_EQ(std::size(expectedOutputs), outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(expectedOutputs[i].name, outputs[i].name);
        EXPECT_EQ(expectedOutputs[i].technology, outputs[i].wTechnology) << outputs[i].name;
        EXPECT_EQ(expectedOutputs[i].key, outputs[i].key);
    }
    ASSERT_EQ(3u, inputs.size());
    EXPECT_EQ("Midi Through Port-0", inputs[0].name);
    EXPECT_EQ("UM-ONE MIDI 1", inputs[1].name);
    EXPECT_EQ("Virtual Keyboard out", inputs[2].name);
}

class AlsaBackendTest : public ::testing::Test {
protected:
    // The backend takes ownership of the fake, so the plain pointer is fetched before the move and
    // is valid only as long as the backend exists.
    AlsaBackendTest() {
        auto pFake = std::make_unique<CFakeAlsaSequencer>();
        fake = pFake.get();
        fake->ports = {{20, 0, "UM-ONE", "UM-ONE MIDI 1", kFakeOut | kFakeIn, kFakeHardware}};
        backend = std::make_unique<CAlsaMidiBackend>(std::move(pFake));
    }

    CFakeAlsaSequencer* fake;
    std::unique_ptr<CAlsaMidiBackend> backend;
};

// Filled by the input callback, which can run on the reader thread, hence the mutex.
struct AlsaReceived {
    std::mutex mutex;
    std::vector<DWORD> shorts;
    std::vector<std::vector<BYTE>> longs;
};

// The instance value given to midiInOpen carries the address of the AlsaReceived to fill. Long
// data is copied out at once, as the buffer goes on belonging to whoever added it, and only
// dwBytesRecorded bytes of it are meaningful. Other messages, such as open and close, are ignored.
void ReceiveAlsaInput(HMIDIIN, UINT wMsg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* r = reinterpret_cast<AlsaReceived*>(instance);
    std::lock_guard<std::mutex> lock(r->mutex);
    if (wMsg == MIM_DATA) {
        r->shorts.push_back(static_cast<DWORD>(p1));
    } else if (wMsg == MIM_LONGDATA) {
        auto* h = reinterpret_cast<MIDIHDR*>(p1);
        const BYTE* b = reinterpret_cast<const BYTE*>(h->lpData);
        r->longs.emplace_back(b, b + h->dwBytesRecorded);
    }
}

TEST_F(AlsaBackendTest, MessagesGoToThePortAndInputComesBack) {
    CScopedMidiBackends use({backend.get()});
    ASSERT_EQ(1u, midiOutGetNumDevs());
    ASSERT_EQ(1u, midiInGetNumDevs());
    HMIDIOUT out = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL));
    // Short messages are packed with the status in the lowest byte: 0x643C90 is sent as 90 3C 64.
    midiOutShortMsg(out, 0x643C90);
    // A program change has one data byte, so just C3 05 may go out and not the zero above it; the
    // F8 that follows has none and goes out as a single byte.
    midiOutShortMsg(out, 0x0005C3);
    midiOutShortMsg(out, 0xF8);
    // Six bytes in chunks of four leave as four and two, which with the three short messages makes
    // the five events expected below.
    SendLongMessageInChunks(out, std::vector<BYTE>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}.data(), 6, 4,
                            0);
    midiOutClose(out);
    ASSERT_EQ(5u, fake->sent.size());
    EXPECT_EQ((std::vector<BYTE>{0x90, 0x3C, 0x64}), fake->sent[0].bytes);
    EXPECT_EQ((std::vector<BYTE>{0xC3, 0x05}), fake->sent[1].bytes);
    EXPECT_EQ((std::vector<BYTE>{0xF8}), fake->sent[2].bytes);
    EXPECT_EQ((std::vector<BYTE>{0xF0, 0x7E, 0x7F, 0x09}), fake->sent[3].bytes);
    EXPECT_TRUE(fake->sent[3].bSysEx);
    EXPECT_EQ((std::vector<BYTE>{0x01, 0xF7}), fake->sent[4].bytes);
    EXPECT_EQ(20, fake->sent[0].client);
    EXPECT_EQ(0, fake->sent[0].ownPort);

    AlsaReceived received;
    HMIDIIN in = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR,
              midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(ReceiveAlsaInput),
                         reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION));
    EXPECT_EQ(1u, fake->connected.size());
    std::vector<char> buffer(16);
    MIDIHDR header;
    header.lpData = buffer.data();
    header.dwBufferLength = 16;
    midiInPrepareHeader(in, &header, sizeof header);
    midiInAddBuffer(in, &header, sizeof header);
    fake->Arrive(20, 0, {0x90, 0x40, 0x50}); // before start: dropped
    // Without this wait the reader might take the event only after midiInStart, and it would be
    // delivered instead of dropped.
    fake->WaitTaken();
    midiInStart(in);
    fake->Arrive(20, 0, {0x80, 0x40, 0x00});
    fake->Arrive(21, 0, {0x90, 0x41, 0x50}); // another port: not ours
    // The system exclusive message arrives in two pieces, and only the second ends in F7. Both
    // have to be collected in the one buffer and handed over as a single message of five bytes.
    fake->Arrive(20, 0, {0xF0, 0x43, 0x10}, true);
    fake->Arrive(20, 0, {0x4C, 0xF7}, true);
    // The reset must not overtake the reader, or the pieces still queued would miss the buffer.
    fake->WaitTaken();
    midiInReset(in);
    midiInClose(in);
    // Closing the input has to undo the subscription made when it was opened.
    EXPECT_TRUE(fake->connected.empty());
    EXPECT_EQ((std::vector<DWORD>{0x004080}), received.shorts);
    ASSERT_GE(received.longs.size(), 1u);
    EXPECT_EQ((std::vector<BYTE>{0xF0, 0x43, 0x10, 0x4C, 0xF7}), received.longs[0]);
}

// With the client's queue, a message sent ahead goes onto it with its time and a reset
// removes what is scheduled for the port before it silences it; without a queue the port
// does not schedule and a message sent ahead goes out at once.
TEST_F(AlsaBackendTest, MessagesSentAheadAreScheduledOnTheQueue) {
    CScopedMidiBackends use({backend.get()});
    // Both modes run on the same backend, so the recorded lists are cleared and the port is opened
    // anew in each round.
    for (const bool bQueue : {true, false}) {
        fake->bQueue = bQueue;
        fake->sent.clear();
        fake->scheduled.clear();
        fake->dropped.clear();
        ASSERT_EQ(1u, midiOutGetNumDevs());
        HMIDIOUT out = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL));
        EXPECT_EQ(bQueue ? TRUE : FALSE, MidiOutSchedulesAhead(out));
        EXPECT_EQ(MMSYSERR_NOERROR, MidiOutShortMsgAt(out, 0x643C90, 1234567));
        EXPECT_EQ(MMSYSERR_NOERROR, MidiOutShortMsgAt(out, 0x0005C3, 1234999));
        // The lowest byte, 0x40, is below 0x80 and so no status byte. The message is refused in
        // both modes, and the counts of two below show that it left nothing behind.
        EXPECT_EQ(MMSYSERR_INVALPARAM, MidiOutShortMsgAt(out, 0x000040, 1235000));
        if (bQueue) {
            ASSERT_EQ(2u, fake->scheduled.size());
            EXPECT_EQ((std::vector<BYTE>{0x90, 0x3C, 0x64}), fake->scheduled[0].bytes);
            EXPECT_EQ(1234567u, fake->scheduled[0].dueUs);
            EXPECT_EQ((std::vector<BYTE>{0xC3, 0x05}), fake->scheduled[1].bytes);
            EXPECT_EQ(1234999u, fake->scheduled[1].dueUs);
            EXPECT_EQ(20, fake->scheduled[0].client);
            EXPECT_TRUE(fake->sent.empty());
        } else {
            EXPECT_TRUE(fake->scheduled.empty());
            ASSERT_EQ(2u, fake->sent.size());
            EXPECT_EQ((std::vector<BYTE>{0x90, 0x3C, 0x64}), fake->sent[0].bytes);
        }
        // Zero with the queue, where everything was scheduled, and two without it, so the total
        // after the reset is 32 or 34.
        const size_t sentBefore = fake->sent.size();
        midiOutReset(out);
        // Without a queue the backend is expected not to ask for a removal at all.
        const std::vector<std::pair<int, int>> dropped =
            bQueue ? std::vector<std::pair<int, int>>{{20, 0}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(dropped, fake->dropped);
        // Two messages on each of the 16 channels make 32.
        EXPECT_EQ(sentBefore + 32, fake->sent.size()) << "pedal up and all notes off";
        midiOutClose(out);
    }
}

// A port is given on purpose, so the zero counts come from the failed Open and not from an empty
// list. With no devices, even number 0 is a bad device id.
TEST(AlsaBackendUnavailableTest, NoSequencerListsNoPorts) {
    auto pFake = std::make_unique<CFakeAlsaSequencer>();
    pFake->bAvailable = false;
    pFake->ports = {{20, 0, "UM-ONE", "UM-ONE MIDI 1", kFakeOut | kFakeIn, kFakeHardware}};
    CAlsaMidiBackend backend(std::move(pFake));
    CScopedMidiBackends use({&backend});
    EXPECT_EQ(0u, midiOutGetNumDevs());
    EXPECT_EQ(0u, midiInGetNumDevs());
    HMIDIOUT out = nullptr;
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL));
}

TEST(AlsaSequencerTest, FindsAPortOfAnotherClient) {
    if (access("/dev/snd/seq", F_OK) != 0) {
        GTEST_SKIP() << "this machine has no sound device (/dev/snd/seq): the ALSA sequencer "
                        "cannot be reached";
    }
    // A second client opened in this same process plays the foreign program; the backend opens its
    // own and so sees this one as another client.
    snd_seq_t* pOther = nullptr;
    ASSERT_GE(snd_seq_open(&pOther, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    snd_seq_set_client_name(pOther, "Quillora Test Keyboard");
    // Readable and writable, so that the one port has to turn up in both lists.
    ASSERT_GE(
        snd_seq_create_simple_port(pOther, "Virtual Out", kFakeIn | kFakeOut,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION),
        0);
    CAlsaMidiBackend backend;
    std::vector<MidiPortDescription> outputs;
    std::vector<MidiPortDescription> inputs;
    backend.ListOutputs(outputs);
    backend.ListInputs(inputs);
    // The descriptions were already copied into the two lists, so the client can go before they
    // are examined.
    snd_seq_close(pOther);
    auto named = [](const std::vector<MidiPortDescription>& list) {
        return std::any_of(list.begin(), list.end(), [](const MidiPortDescription& d) {
            return d.name == "Quillora Test Keyboard Virtual Out";
        });
    };
    EXPECT_TRUE(named(outputs));
    EXPECT_TRUE(named(inputs));
}

// On a real sequencer: the program's client has its queue, and a message scheduled on it
// reaches another client's port no earlier than its time.
TEST(AlsaSequencerTest, AScheduledMessageArrivesAtItsTime) {
    if (access("/dev/snd/seq", F_OK) != 0) {
        GTEST_SKIP() << "this machine has no sound device (/dev/snd/seq): the ALSA sequencer "
                        "cannot be reached";
    }
    snd_seq_t* pOther = nullptr;
    ASSERT_GE(snd_seq_open(&pOther, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    snd_seq_set_client_name(pOther, "Quillora Test Synth");
    const int otherPort =
        snd_seq_create_simple_port(pOther, "Timed In", kFakeOut,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(otherPort, 0);
    CAlsaMidiBackend backend;
    CScopedMidiBackends use({&backend});
    const UINT n = midiOutGetNumDevs();
    // The count itself stands for "not found", since valid indexes end at n - 1; the ASSERT_LT
    // after the loop relies on this.
    UINT index = n;
    for (UINT i = 0; i < n; ++i) {
        MIDIOUTCAPS caps;
        if (midiOutGetDevCaps(i, &caps) == MMSYSERR_NOERROR &&
            caps.szPname == "Quillora Test Synth Timed In") {
            index = i;
        }
    }
    ASSERT_LT(index, n);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, index, 0, 0, CALLBACK_NULL));
    EXPECT_TRUE(MidiOutSchedulesAhead(out));
    // 50 ms ahead on the program's MIDI clock, far enough for a message sent at once to be told
    // from one that waited.
    const std::uint64_t dueUs = GetMidiClock().NowUs() + 50000;
    ASSERT_EQ(MMSYSERR_NOERROR, MidiOutShortMsgAt(out, 0x643C90, dueUs));
    snd_seq_event_t* pEvent = nullptr;
    ASSERT_GE(snd_seq_event_input(pOther, &pEvent), 0); // blocks until it arrives
    const std::uint64_t arrivedUs = GetMidiClock().NowUs();
    EXPECT_EQ(SND_SEQ_EVENT_NOTEON, pEvent->type);
    // Allows 1 ms for the two clocks to differ: with a due time of 1050000, an arrival at 1049200
    // passes and one at 1048900 fails. Lateness is not checked, as it depends on the load of the
    // machine.
    EXPECT_GE(arrivedUs + 1000, dueUs) << "delivered before its time";
    midiOutClose(out);
    snd_seq_close(pOther);
}

} // namespace
