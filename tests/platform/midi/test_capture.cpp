/*
 * Sends MIDI through the output calls and checks what a capturing backend records and what it
 * loops back to the input of the same port. The fixture installs a virtual clock and the backend,
 * opens "Loop Port" in both directions and gives each handle a callback that collects into a
 * fixture member. A test sends, calls WaitDelivered so that the input callbacks have run, then
 * compares the backend's Sent list with the collected messages. Times are exact because the clock
 * moves only when a test advances it.
 */
#include "platform/midi/CaptureMidi.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

struct ReceivedMidi {
    std::mutex mutex;
    std::vector<std::pair<DWORD, DWORD>> shorts; // message, time since start
    std::vector<std::vector<BYTE>> longParts;
    std::vector<MIDIHDR*> returned;
};

// The instance value is the ReceivedMidi pointer handed to midiInOpen. Messages other than short
// and long data are ignored.
void ReceiveMidiInput(HMIDIIN, UINT wMsg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
    auto* r = reinterpret_cast<ReceivedMidi*>(instance);
    std::lock_guard<std::mutex> lock(r->mutex);
    if (wMsg == MIM_DATA) {
        r->shorts.emplace_back(static_cast<DWORD>(p1), static_cast<DWORD>(p2));
    } else if (wMsg == MIM_LONGDATA) {
        auto* h = reinterpret_cast<MIDIHDR*>(p1);
        const BYTE* b = reinterpret_cast<const BYTE*>(h->lpData);
        // Copies dwBytesRecorded bytes, not the buffer's full length, so a partly filled buffer
        // gives a short part and one returned by a reset gives an empty part. longParts and
        // returned grow together, so an index means the same buffer in both.
        r->longParts.emplace_back(b, b + h->dwBytesRecorded);
        r->returned.push_back(h);
    }
}

struct SentParts {
    std::vector<DWORD> sizes;
};

// Takes no lock: the sizes are read as soon as SendLongMessageInChunks returns, with no
// WaitDelivered, so the test relies on every MOM_DONE having arrived by then.
void NoteLongMessageDone(HMIDIOUT, UINT wMsg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    if (wMsg == MOM_DONE) {
        reinterpret_cast<SentParts*>(instance)->sizes.push_back(
            reinterpret_cast<MIDIHDR*>(p1)->dwBytesRecorded);
    }
}

// Answers the device count when no port has the name. That is one past the last index, so opening
// it fails instead of picking another port.
UINT FindOutput(const std::string& name) {
    const UINT n = midiOutGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        MIDIOUTCAPS caps;
        if (midiOutGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == name) {
            return i;
        }
    }
    return n;
}

UINT FindInput(const std::string& name) {
    const UINT n = midiInGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        MIDIINCAPS caps;
        if (midiInGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == name) {
            return i;
        }
    }
    return n;
}

class CaptureMidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flags are output, then input; 24 and 53 come back as wMid and wPid in the
        // capabilities.
        capture.AddPort("Loop Port", true, true, MOD_MIDIPORT, 24, 53);
        capture.AddPort("Out Only", true, false, MOD_SYNTH);
        ASSERT_EQ(MMSYSERR_NOERROR,
                  midiOutOpen(&out, FindOutput("Loop Port"),
                              reinterpret_cast<DWORD_PTR>(NoteLongMessageDone),
                              reinterpret_cast<DWORD_PTR>(&parts), CALLBACK_FUNCTION));
        ASSERT_EQ(MMSYSERR_NOERROR,
                  midiInOpen(&in, FindInput("Loop Port"),
                             reinterpret_cast<DWORD_PTR>(ReceiveMidiInput),
                             reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION));
    }
    void TearDown() override {
        // The order matters: pending deliveries finish first, the reset then hands back buffers
        // still queued, and only then can headers be unprepared and the input closed. Both handles
        // must be closed before the members their callbacks write to are destroyed.
        capture.WaitDelivered();
        midiInReset(in);
        for (MIDIHDR& h : headers) {
            midiInUnprepareHeader(in, &h, sizeof h);
        }
        EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(in));
        EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(out));
    }

    void QueueInputBuffers(DWORD size, int count) {
        // Both vectors get their final size before any address is taken. The device keeps pointers
        // to the headers and their data, so neither vector may be resized while buffers are
        // queued.
        buffers.assign(static_cast<size_t>(count), std::vector<char>(size));
        headers.assign(static_cast<size_t>(count), MIDIHDR{});
        for (int i = 0; i < count; ++i) {
            headers[i].lpData = buffers[i].data();
            headers[i].dwBufferLength = size;
            ASSERT_EQ(MMSYSERR_NOERROR, midiInPrepareHeader(in, &headers[i], sizeof(MIDIHDR)));
            ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(in, &headers[i], sizeof(MIDIHDR)));
        }
    }

    // The clock and the backend are declared before the scoped objects that install them, so they
    // are destroyed after those have let go.
    CVirtualClock clock{5000};
    CScopedMidiClock useClock{&clock};
    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    HMIDIOUT out = nullptr;
    HMIDIIN in = nullptr;
    ReceivedMidi received;
    SentParts parts;
    std::vector<std::vector<char>> buffers;
    std::vector<MIDIHDR> headers;
};

TEST_F(CaptureMidiTest, PortsAreListedWithTheirCapabilities) {
    ASSERT_EQ(2u, midiOutGetNumDevs());
    ASSERT_EQ(1u, midiInGetNumDevs());
    MIDIOUTCAPS caps;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetDevCaps(0, &caps));
    EXPECT_EQ("Loop Port", caps.szPname);
    EXPECT_EQ(MOD_MIDIPORT, caps.wTechnology);
    EXPECT_EQ(24, caps.wMid);
    EXPECT_EQ(53, caps.wPid);
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetDevCaps(1, &caps));
    EXPECT_EQ(MOD_SYNTH, caps.wTechnology);
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiOutGetDevCaps(2, &caps));
    // The same port opened twice gives two handles.
    HMIDIOUT second = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL));
    EXPECT_NE(out, second);
    EXPECT_EQ(2, capture.OpenOutputs("Loop Port"));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(second));
    EXPECT_EQ(1, capture.OpenOutputs("Loop Port"));
    EXPECT_EQ(MMSYSERR_INVALHANDLE, midiOutShortMsg(second, 0x90));
}

TEST_F(CaptureMidiTest, EveryShortMessageKindRoundTripsWithTimestamps) {
    // Each value packs the status in the low byte, then the data bytes: 0x643C91 is status 0x91,
    // key 0x3C, velocity 0x64.
    const std::vector<DWORD> messages = {
        0x403C80, // note-off
        0x643C91, // note-on
        0x283CA2, // key pressure
        0x7F07B3, // controller
        0x0015C4, // program change
        0x0050D5, // channel pressure
        0x4000E6, // pitch bend
        0x0010F2, // song position
        0x0003F3, // song select
        0xF6,     // tune request
        0xF8,     // clock
        0xFA,     // start
        0xFE,     // active sensing
        0xFF,     // reset
    };
    // Advancing before the start separates the two time bases. The first message is recorded as
    // sent at 5000 + 100 + 40 = 5140, but the input stamps it 40, counted from midiInStart.
    clock.Advance(100);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(in));
    clock.Advance(40);
    for (DWORD m : messages) {
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(out, m));
        clock.Advance(1);
    }
    capture.WaitDelivered();
    const auto sent = capture.Sent("Loop Port");
    ASSERT_EQ(messages.size(), sent.size());
    ASSERT_EQ(messages.size(), received.shorts.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i], sent[i].dwShort) << i;
        EXPECT_EQ(5140 + i, sent[i].dwTime) << i;
        EXPECT_EQ(messages[i], received.shorts[i].first) << i;
        EXPECT_EQ(40 + i, received.shorts[i].second) << i; // ms since midiInStart
    }
}

TEST_F(CaptureMidiTest, StoppedInputDeliversNothing) {
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(in));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStop(in));
    midiOutShortMsg(out, 0x643C90);
    // Play feeds the input without going through the output, so only the midiOutShortMsg above
    // counts as sent.
    capture.Play("Loop Port", 0x643C90);
    capture.WaitDelivered();
    EXPECT_TRUE(received.shorts.empty());
    EXPECT_EQ(1u, capture.Sent("Loop Port").size());
}

TEST_F(CaptureMidiTest, SysExGoesOutInChunksAndComesBackWhole) {
    std::vector<BYTE> sysex(2500);
    sysex.front() = 0xF0;
    for (size_t i = 1; i + 1 < sysex.size(); ++i) {
        // The modulo keeps data bytes below 0x80, so none can be taken for a status byte inside
        // the message.
        sysex[i] = static_cast<BYTE>(i % 128);
    }
    sysex.back() = 0xF7;
    // 2500 bytes fill two buffers and 452 bytes of a third, which leaves the fourth queued for the
    // reset below.
    QueueInputBuffers(1024, 4);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(in));
    ASSERT_EQ(MMSYSERR_NOERROR, SendLongMessageInChunks(out, sysex.data(), sysex.size(), 1024, 0));
    EXPECT_EQ((std::vector<DWORD>{1024, 1024, 452}), parts.sizes);

    capture.WaitDelivered();
    const auto sent = capture.Sent("Loop Port");
    // The three chunks are recorded as one message, joined again up to the closing 0xF7.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(sysex, sent[0].bytes);

    // The input fills its 1024-byte buffers in order; joined they give the message.
    std::vector<BYTE> joined;
    ASSERT_EQ(3u, received.longParts.size());
    EXPECT_EQ(1024u, received.longParts[0].size());
    EXPECT_EQ(452u, received.longParts[2].size());
    for (const auto& part : received.longParts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(sysex, joined);
    EXPECT_EQ(&headers[0], received.returned[0]);
    EXPECT_NE(0u, headers[0].dwFlags & MHDR_DONE);

    // A reset gives back the buffer still queued, empty.
    midiInReset(in);
    ASSERT_EQ(4u, received.returned.size());
    EXPECT_EQ(&headers[3], received.returned[3]);
    EXPECT_EQ(0u, headers[3].dwBytesRecorded);
}

TEST_F(CaptureMidiTest, LongMessageNeedsAPreparedHeader) {
    char data[] = {'\xF0', 1, 2, '\xF7'};
    MIDIHDR h;
    h.lpData = data;
    h.dwBufferLength = sizeof data;
    EXPECT_EQ(MIDIERR_UNPREPARED, midiOutLongMsg(out, &h, sizeof h));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutPrepareHeader(out, &h, sizeof h));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutLongMsg(out, &h, sizeof h));
    // Only the second attempt is recorded; the refused one left nothing behind.
    EXPECT_EQ(1u, capture.Sent("Loop Port").size());
    std::string text;
    midiOutGetErrorText(MMSYSERR_ALLOCATED, &text);
    EXPECT_EQ("The device is already in use.", text);
}

} // namespace
