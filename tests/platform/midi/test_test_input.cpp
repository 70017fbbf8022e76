// The test input: a MIDI file played into the input list's extra port, on the virtual
// clock.
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/TestMidiInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<unsigned char>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Format 1, 480 ticks a quarter: a tempo track (120, then 60 beats a minute from the
// second beat) and a note track with running status and a system-exclusive message.
Bytes TwoTrackFile() {
    Bytes file = Chunk("MThd", {0, 1, 0, 2, 0x01, 0xE0});
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us
                         0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, // 1000000 us at 480
                         0x00, 0xFF, 0x2F, 0x00};
    const Bytes notes = {0x00, 0x90, 0x3C, 0x60,             // C4 on at 0
                         0x83, 0x60, 0x3C, 0x00,             // off at 480 (running status)
                         0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, // system exclusive, not sent
                         0x00, 0x91, 0x40, 0x50,             // E4 on at 480, channel 2
                         0x83, 0x60, 0x81, 0x40, 0x00,       // off at 960
                         0x00, 0xFF, 0x2F, 0x00};
    const Bytes a = Chunk("MTrk", tempo);
    const Bytes b = Chunk("MTrk", notes);
    file.insert(file.end(), a.begin(), a.end());
    file.insert(file.end(), b.begin(), b.end());
    return file;
}

const std::vector<std::pair<DWORD, DWORD>> kExpected = {
    {0x603C90, 0}, {0x003C90, 500}, {0x504091, 500}, {0x004081, 1500}};

struct Received {
    std::mutex mutex;
    std::vector<std::pair<DWORD, DWORD>> shorts; // message, time since start
};

void Receive(HMIDIIN, UINT wMsg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
    auto* r = reinterpret_cast<Received*>(instance);
    std::lock_guard<std::mutex> lock(r->mutex);
    if (wMsg == MIM_DATA)
        r->shorts.emplace_back(static_cast<DWORD>(p1), static_cast<DWORD>(p2));
}

UINT FindTestInput() {
    const UINT n = midiInGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        MIDIINCAPS caps;
        if (midiInGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == kTestMidiInputPortName)
            return i;
    }
    return n;
}

std::string WriteTemp(const std::string& name, const Bytes& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(TestMidiInput, TheFileIsReadInTimeOrderAtItsTempoAndDamagedBytesAreBounded) {
    std::vector<TestMidiInputEvent> events;
    ASSERT_TRUE(ReadTestMidiInputFile(TwoTrackFile(), events));
    std::vector<std::pair<DWORD, DWORD>> read;
    for (const TestMidiInputEvent& e : events)
        read.emplace_back(e.dwMessage, e.dwTimeMs);
    EXPECT_EQ(read, kExpected);

    // Not a MIDI file, a header that claims more than the file holds, a track cut short:
    // refused or read up to the damage, never past the bytes.
    Bytes cut = TwoTrackFile();
    cut.resize(cut.size() - 12);
    const struct {
        const char* what;
        Bytes bytes;
        bool bRead;
        std::size_t nEvents;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, false, 0},
        {"long header", Chunk("MThd", {0, 1, 0, 2}), false, 0},
        {"no division", Chunk("MThd", {0, 0, 0, 1, 0, 0}), false, 0},
        {"a track cut short", cut, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadTestMidiInputFile(c.bytes, events), c.bRead);
        EXPECT_EQ(events.size(), c.nEvents);
    }
}

// Off without the variable; with it the input list has the port, which plays the file from
// its start each time it is started, at the file's times.
TEST(TestMidiInput, ThePortIsListedOnlyWhenAskedForAndPlaysTheFileAtEachStart) {
    CVirtualClock clock(1000);
    CScopedMidiClock useClock(&clock);
    ::unsetenv(kTestMidiInputVariable);
    EXPECT_EQ(FindTestInput(), midiInGetNumDevs()) << "off by default";

    const std::string path = WriteTemp("test_input.mid", TwoTrackFile());
    ::setenv(kTestMidiInputVariable, path.c_str(), 1);
    const UINT index = FindTestInput();
    ASSERT_LT(index, midiInGetNumDevs());
    Received received;
    HMIDIIN h = nullptr;
    ASSERT_EQ(midiInOpen(&h, index, reinterpret_cast<DWORD_PTR>(&Receive),
                         reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (int nStart = 0; nStart < 2; ++nStart) {
        SCOPED_TRACE(nStart);
        received.shorts.clear();
        ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
        clock.Advance(600);
        {
            std::lock_guard<std::mutex> lock(received.mutex);
            EXPECT_EQ(received.shorts.size(), 3u) << "the messages due by 600 ms";
        }
        clock.Advance(1000);
        std::lock_guard<std::mutex> lock(received.mutex);
        EXPECT_EQ(received.shorts, kExpected);
    }
    // Stopped, it plays no more.
    EXPECT_EQ(midiInStop(h), MMSYSERR_NOERROR);
    received.shorts.clear();
    clock.Advance(2000);
    EXPECT_TRUE(received.shorts.empty());
    EXPECT_EQ(midiInClose(h), MMSYSERR_NOERROR);

    // A file that is no MIDI file opens no port.
    const std::string bad = WriteTemp("test_input.txt", Bytes{'n', 'o', 't', 'e', 's'});
    ::setenv(kTestMidiInputVariable, bad.c_str(), 1);
    const UINT badIndex = FindTestInput();
    ASSERT_LT(badIndex, midiInGetNumDevs());
    EXPECT_EQ(midiInOpen(&h, badIndex, 0, 0, CALLBACK_NULL), MMSYSERR_ERROR);
    ::unsetenv(kTestMidiInputVariable);
    std::remove(path.c_str());
    std::remove(bad.c_str());
}

} // namespace
