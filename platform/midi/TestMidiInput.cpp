/*
 * Parses a Standard MIDI File into one time-ordered list of channel messages and plays that list
 * into a sink from a periodic timer. Opening the port does the heavy work: the file is read whole,
 * each track is decoded, and the merged events pass through the tempo map to become milliseconds.
 * Playback then moves an index along a list that no longer changes. The timer holds a plain
 * pointer to the port, so the port stops its timer before restarting and before it is destroyed.
 */
#include "platform/midi/TestMidiInput.h"

#include "platform/midi/MidiClock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// A file larger than this is no keyboard's performance.
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr DWORD kDefaultTempoUs = 500000; // a quarter note, at 120 beats a minute
// The port looks for due messages this often (milliseconds).
constexpr UINT kPollMs = 2;

// A bounded cursor over bytes it does not own, so the buffer must outlive it. Reads answer false
// instead of passing the end. A copy moves on its own, which lets a track be read without moving
// the file's cursor.
class CByteReader {
public:
    CByteReader(const unsigned char* p, std::size_t n) : m_p(p), m_end(p + n) {}
    bool AtEnd() const { return m_p >= m_end; }
    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }
    bool Byte(unsigned& value) {
        if (AtEnd())
            return false;
        value = *m_p++;
        return true;
    }
    bool Number(int nBytes, std::uint32_t& value) {
        // Most significant byte first: 01 E0 gives 480. A failed read leaves the cursor at the end
        // and a partial value behind.
        value = 0;
        for (int i = 0; i < nBytes; ++i) {
            unsigned b = 0;
            if (!Byte(b))
                return false;
            value = (value << 8) | b;
        }
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool Variable(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned b = 0;
            if (!Byte(b))
                return false;
            // Seven bits a byte, with the high bit meaning that more follow: 81 48 gives 1 * 128 +
            // 72 = 200. A fourth byte that still has the high bit set fails the read.
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
    bool Skip(std::size_t n) {
        // The size is compared before the pointer moves, so a huge claimed length cannot carry it
        // past the buffer.
        if (n > Left())
            return false;
        m_p += n;
        return true;
    }
    const unsigned char* Here() const { return m_p; }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

struct TickEvent {
    std::uint64_t tick;
    // Counts events and tempo changes across the tracks as they are read. It breaks ties at equal
    // ticks, since std::sort alone does not keep the order of equals.
    std::size_t order;
    DWORD dwMessage;
};

struct TempoChange {
    std::uint64_t tick;
    std::size_t order;
    DWORD dwTempoUs;
};

// One track's events; a damaged event ends the track where it stands.
void ReadTrack(CByteReader track, std::vector<TickEvent>& events,
               std::vector<TempoChange>& tempos, std::size_t& order) {
    std::uint64_t tick = 0;
    // The last channel status, reused when an event omits its own; 0 means none is in force.
    unsigned running = 0;
    while (!track.AtEnd()) {
        std::uint32_t delta = 0;
        unsigned status = 0;
        if (!track.Variable(delta) || !track.Byte(status))
            return;
        tick += delta;
        if (status == 0xFF) {
            unsigned type = 0;
            std::uint32_t length = 0;
            if (!track.Byte(type) || !track.Variable(length) || length > track.Left())
                return;
            // The length was checked against the bytes left, so three bytes can be read here. 07
            // A1 20 gives 500000 microseconds a quarter note. A zero tempo is dropped, as it would
            // make the following ticks take no time.
            if (type == 0x51 && length == 3) {
                const unsigned char* p = track.Here();
                const DWORD tempo = (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | DWORD(p[2]);
                if (tempo > 0)
                    tempos.push_back({tick, order++, tempo});
            }
            track.Skip(length);
            if (type == 0x2F)
                return;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!track.Variable(length) || !track.Skip(length))
                return;
            running = 0;
            continue;
        }
        unsigned data1 = 0;
        // A byte below 0x80 is already the first data byte of a message under the running status:
        // after 90 3C 40, a delta and then 3E 40 mean 90 3E 40.
        if (status < 0x80) {
            if (running == 0)
                return;
            data1 = status;
            status = running;
        } else if (status >= 0xF0) {
            return; // no system message belongs in a file
        } else if (!track.Byte(data1)) {
            return;
        }
        running = status;
        unsigned data2 = 0;
        const unsigned kind = status & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so data2 stays 0
        // for them and nothing more is read.
        if (kind != 0xC0 && kind != 0xD0 && !track.Byte(data2))
            return;
        if (data1 > 0x7F || data2 > 0x7F)
            return;
        events.push_back({tick, order++, DWORD(status) | (DWORD(data1) << 8) | (DWORD(data2) << 16)});
    }
}

} // namespace

// Fails only on a bad header or division. After that, damage just shortens the list, so true may
// come with no events at all.
bool ReadTestMidiInputFile(const std::vector<unsigned char>& bytes,
                           std::vector<TestMidiInputEvent>& result) {
    result.clear();
    CByteReader file(bytes.data(), bytes.size());
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    if (!file.Number(4, id) || id != 0x4D546864 /* MThd */ || !file.Number(4, length) ||
        length < 6 || length > file.Left())
        return false;
    std::uint32_t format = 0;
    std::uint32_t nTracks = 0;
    std::uint32_t division = 0;
    // These three reads cannot fail: the header length is at least 6 and fits in the bytes left. A
    // longer header's extra bytes are skipped below.
    file.Number(2, format);
    file.Number(2, nTracks);
    file.Number(2, division);
    file.Skip(length - 6);
    if (format > 2 || division == 0)
        return false;
    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    std::size_t order = 0;
    for (std::uint32_t n = 0; n < nTracks && !file.AtEnd(); ++n) {
        if (!file.Number(4, id) || !file.Number(4, length))
            break;
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // last track still yields its events.
        const std::size_t nLength = std::min<std::size_t>(length, file.Left());
        if (id == 0x4D54726B /* MTrk */)
            ReadTrack(CByteReader(file.Here(), nLength), events, tempos, order);
        else
            --n; // an unknown chunk is no track
        file.Skip(nLength);
    }
    const auto byTick = [](const auto& a, const auto& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    };
    std::sort(events.begin(), events.end(), byTick);
    std::sort(tempos.begin(), tempos.end(), byTick);
    // Ticks to milliseconds through the tempo map (or the time code's frames).
    const bool bTimeCode = (division & 0x8000) != 0;
    // The high byte is the negative frame rate and the low byte the ticks in a frame: 0xE728 gives
    // (256 - 231) * 40 = 1000 ticks a second. A zero low byte is refused below, since it would
    // divide by zero.
    const double dTicksPerSecond =
        bTimeCode ? double(256 - ((division >> 8) & 0xFF)) * double(division & 0xFF) : 0.0;
    if (bTimeCode && dTicksPerSecond <= 0.0)
        return false;
    double dMs = 0.0;
    std::uint64_t lastTick = 0;
    DWORD dwTempo = kDefaultTempoUs;
    std::size_t nextTempo = 0;
    // Moves the clock to a tick at the tempo now in force. Ticks must not go backwards, because
    // the difference is unsigned; both lists are sorted for this. With division 480 and tempo
    // 500000, 240 ticks add 250 ms.
    const auto advance = [&](std::uint64_t tick) {
        const double dTicks = double(tick - lastTick);
        dMs += bTimeCode ? dTicks * 1000.0 / dTicksPerSecond
                         : dTicks * double(dwTempo) / 1000.0 / double(division);
        lastTick = tick;
    };
    result.reserve(events.size());
    for (const TickEvent& e : events) {
        // Each stretch is timed at the old tempo before the new one takes over. With division 480
        // and a change from 500000 to 250000 at tick 480, an event at tick 960 falls at 500 + 250
        // = 750 ms.
        while (!bTimeCode && nextTempo < tempos.size() && tempos[nextTempo].tick <= e.tick) {
            advance(tempos[nextTempo].tick);
            dwTempo = tempos[nextTempo++].dwTempoUs;
        }
        advance(e.tick);
        if (dMs > 4.0e9)
            break; // past what a 32-bit millisecond clock can stamp
        // Rounding happens only on the stored value; dMs keeps its fraction, so rounding errors do
        // not add up along the file.
        result.push_back({static_cast<DWORD>(dMs + 0.5), e.dwMessage});
    }
    return true;
}

namespace {

class CTestMidiInputPort final : public CMidiInputPort {
public:
    CTestMidiInputPort(CMidiInputSink* pSink, std::vector<TestMidiInputEvent> events)
        : m_pSink(pSink), m_events(std::move(events)) {}
    ~CTestMidiInputPort() override { Stop(); }

    MMRESULT Start() override {
        // The old timer must be gone before the index and start time are reset, or its callback
        // could deliver from a half-reset state.
        Stop();
        m_nNext = 0;
        m_dwStart = timeGetTime();
        m_nTimer = timeSetEvent(kPollMs, 0, &CTestMidiInputPort::OnTimer,
                                reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
        return m_nTimer != 0 ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    }

    MMRESULT Stop() override {
        if (m_nTimer != 0) {
            timeKillEvent(m_nTimer); // waits for a call in flight
            m_nTimer = 0;
        }
        return MMSYSERR_NOERROR;
    }

private:
    static void OnTimer(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR) {
        reinterpret_cast<CTestMidiInputPort*>(dwUser)->Deliver();
    }

    // Every message that is due, stamped with its own time.
    void Deliver() {
        // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
        // 0x10 is 32 ms.
        const DWORD dwElapsed = timeGetTime() - m_dwStart;
        std::size_t n = m_nNext.load();
        while (n < m_events.size() && m_events[n].dwTimeMs <= dwElapsed) {
            // The stamp is the message's due time, not the time of the poll, so the timer's
            // lateness does not reach the sink's timing.
            m_pSink->OnShortMessage(m_events[n].dwMessage, m_dwStart + m_events[n].dwTimeMs);
            ++n;
        }
        m_nNext = n;
    }

    CMidiInputSink* m_pSink;
    const std::vector<TestMidiInputEvent> m_events;
    std::atomic<std::size_t> m_nNext{0};
    DWORD m_dwStart = 0;
    UINT m_nTimer = 0;
};

// The file the variable names; empty when it is not set.
std::string TestInputFile() {
    const char* pValue = std::getenv(kTestMidiInputVariable);
    return pValue != nullptr ? std::string(pValue) : std::string();
}

class CTestMidiInputBackend final : public CMidiBackend {
public:
    void ListOutputs(std::vector<MidiPortDescription>&) override {}
    void ListInputs(std::vector<MidiPortDescription>& inputs) override {
        const std::string path = TestInputFile();
        if (path.empty())
            return;
        MidiPortDescription port;
        port.name = kTestMidiInputPortName;
        // The key carries the path to OpenInput, which reads the file from there without looking
        // at the environment again.
        port.key = path;
        inputs.push_back(std::move(port));
    }
    MMRESULT OpenOutput(const MidiPortDescription&, std::unique_ptr<CMidiOutputPort>&) override {
        return MMSYSERR_BADDEVICEID;
    }
    MMRESULT OpenInput(const MidiPortDescription& port, CMidiInputSink* pSink,
                       std::unique_ptr<CMidiInputPort>& pOpened) override {
        std::ifstream in(port.key, std::ios::binary);
        std::vector<unsigned char> bytes;
        if (in) {
            in.seekg(0, std::ios::end);
            const std::streamoff size = in.tellg();
            in.seekg(0, std::ios::beg);
            // A missing, empty, oversized or partly read file leaves bytes empty, so these cases
            // share the one failure path below. A failed tellg gives -1, which this test also
            // rejects.
            if (size > 0 && static_cast<std::uint64_t>(size) <= kMaxFileBytes) {
                bytes.resize(static_cast<std::size_t>(size));
                in.read(reinterpret_cast<char*>(bytes.data()), size);
                if (!in)
                    bytes.clear();
            }
        }
        std::vector<TestMidiInputEvent> events;
        if (bytes.empty() || !ReadTestMidiInputFile(bytes, events)) {
            ReportMidiCondition("the test input cannot play " + port.key +
                                ": it is not a readable MIDI file");
            return MMSYSERR_ERROR;
        }
        pOpened = std::make_unique<CTestMidiInputPort>(pSink, std::move(events));
        return MMSYSERR_NOERROR;
    }
};

} // namespace

CMidiBackend* GetTestMidiInputBackend() {
    static CTestMidiInputBackend backend;
    return &backend;
}
