// Standard MIDI File reader and writer: callback logs of hand-built files, every numbered
// error, the writer's bytes and a write -> read round trip.
#include "engine/song/midifile/MidiFile.h"

#include "engine/song/runtime/Engine.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// ---------------------------------------------------------------- building files

Bytes Cat(std::initializer_list<Bytes> parts) {
    // The parts are joined in the order given and an empty part adds nothing. The result is always
    // a new vector, so a caller such as Smf can pass its own output back in as the first part.
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Copies exactly four bytes and leaves out the terminator, so the string must hold at least four
// characters. A shorter one would be read past its end.
Bytes Id(const char* id) {
    return Bytes(id, id + 4);
}
Bytes Be32(DWORD v) {
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}
// RIFF lengths are stored low byte first, while the lengths of MIDI chunks are stored high byte
// first through Be32. A mix-up would turn a small length into a huge one.
Bytes Le32(DWORD v) {
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}
// Keeps only the low 16 bits of the int, so a division with its top bit set, such as 0xE728, goes
// into the header as E7 28.
Bytes Be16(int v) {
    return {BYTE(v >> 8), BYTE(v)};
}
Bytes Text(const char* s) {
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// Builds the number from its last byte backwards: the low seven bits come first without the top
// bit, then each higher group is put in front with the top bit set. For 480 the first byte is 60,
// then v becomes 3 and 83 goes in front, giving 83 60. Zero still gives one byte, 00.
Bytes VarLen(DWORD v) {
    Bytes out{BYTE(v & 0x7F)};
    while (v >>= 7) {
        out.insert(out.begin(), BYTE((v & 0x7F) | 0x80));
    }
    return out;
}

// The length field is taken from the body, so it is always right here. Tests that need a length
// that disagrees with the data put the chunk together by hand from Id and Be32.
Bytes Chunk(const char* id, const Bytes& body) {
    return Cat({Id(id), Be32(DWORD(body.size())), body});
}
Bytes MThd(int format, int nTracks, int division) {
    return Chunk("MThd", Cat({Be16(format), Be16(nTracks), Be16(division)}));
}
Bytes MTrk(const Bytes& body) {
    return Chunk("MTrk", body);
}
// The track count in the header comes from the number of bodies, and the format is always 1. No
// end-of-track event is added, so a body that should have one must carry kEndOfTrack itself.
Bytes Smf(int division, std::initializer_list<Bytes> trackBodies) {
    Bytes out = MThd(1, int(trackBodies.size()), division);
    for (const Bytes& body : trackBodies) {
        out = Cat({out, MTrk(body)});
    }
    return out;
}

// A delta time of 0 followed by the meta event 2F with length 0.
const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

// Bytes are separated by single spaces with none at the end, so two results can be compared as
// plain strings and a failure shows readable bytes. The buffer needs three characters: two digits
// and the terminator. With n of 0 the result is empty and data is not touched.
std::string Hex(const BYTE* data, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        s += i ? " " : "";
        s += buf;
    }
    return s;
}
std::string Hex(const Bytes& b) {
    return Hex(b.data(), b.size());
}

// ---------------------------------------------------------------- a reader that logs

// Records every callback as a line of text; events carry their tick at 480 per quarter.
class CLogReader : public QV::CMidiFile {
public:
    // The input is copied or moved into the reader, so a test may pass a temporary. The
    // continuation flag belongs to the base class and is set here, before any reading starts.
    explicit CLogReader(Bytes input, bool allowContinuation = false) : m_input(std::move(input)) {
        m_bContinuationAllowed = allowContinuation;
    }

    // The header has to be read first, since it supplies the division that the tracks are timed
    // with. ReadTrack is then repeated until it reports that no track is left. An error leaves
    // this method as an exception, so no partial log is returned. The result is a copy, and
    // m_noteTicks stays on the reader for a later look.
    std::vector<std::string> ReadAll() {
        ReadHeader();
        while (ReadTrack()) {
        }
        return m_log;
    }
    // Reads from the block directly; GetChar is then never called.
    std::vector<std::string> ReadAllFromBuffer() {
        // The flag is set before anything is read, so a single call of GetChar on this path fails
        // the test. The buffer handed over is the reader's own member, which lives as long as the
        // reader does.
        m_bNoGetChar = true;
        SetInputBuffer(m_input.data(), m_input.size());
        return ReadAll();
    }

    std::vector<std::pair<int, int>> m_noteTicks; // (file tick, tick) of each note-on

protected:
    // A byte comes back as 0 to 255, so a data byte FF is never mistaken for the end, which is -1.
    // At the end m_pos no longer moves, and repeated calls keep returning -1.
    int GetChar() override {
        if (m_bNoGetChar) {
            ADD_FAILURE() << "GetChar called while reading from a buffer";
        }
        return m_pos < m_input.size() ? m_input[m_pos++] : -1;
    }
    // Ticks are rescaled with m_nDivision, so it must be set before the first track is read.
    // Without this line a file with division 96 would not come out at 480 per quarter.
    void Header(int format, int nTracks, int division) override {
        Log("Header %d %d %d", format, nTracks, division);
        m_nDivision = division; // as the importer does
    }
    // No division is set here, unlike in Header. Ticks of such a file therefore stay as they are
    // in the file: a delta of 480 is logged as tick 480.
    void HeaderSMPTE(int format, int nTracks, int fps, int ticksPerFrame) override {
        Log("HeaderSMPTE %d %d %d %d", format, nTracks, fps, ticksPerFrame);
    }
    void TrackStart() override { Log("TrackStart"); }
    void TrackEnd() override { Log("TrackEnd"); }
    // Both tick values are taken at the moment of the callback and stored next to the log, so the
    // rescaling test can compare numbers without parsing text.
    void NoteOn(int ch, int pitch, int vel) override {
        m_noteTicks.emplace_back(m_nFileTick, m_nTick);
        Event("NoteOn %d %d %d", ch, pitch, vel);
    }
    void NoteOff(int ch, int pitch, int vel) override { Event("NoteOff %d %d %d", ch, pitch, vel); }
    void KeyPressure(int ch, int pitch, int p) override {
        Event("KeyPressure %d %d %d", ch, pitch, p);
    }
    void ControlChange(int ch, int c, int v) override { Event("ControlChange %d %d %d", ch, c, v); }
    void PitchBend(int ch, int lo, int hi) override { Event("PitchBend %d %d %d", ch, lo, hi); }
    void ProgramChange(int ch, int p) override { Event("ProgramChange %d %d", ch, p); }
    void ChannelPressure(int ch, int p) override { Event("ChannelPressure %d %d", ch, p); }
    // The data starts with the F0 byte, which counts towards length: a packet F0 02 7E F7 arrives
    // as three bytes. The value behind pValue is expected to be 0 on entry.
    void SysEx(int length, const BYTE* data, int* pValue) override {
        Event("SysEx %d %s", length, Hex(data, size_t(length)).c_str());
        EXPECT_EQ(*pValue, 0);
    }
    // Makes both outcomes visible with one rule. Data that starts with 00 is passed on with the
    // value 1, so an OtherMeta 7F line ending in 1 must follow in the log. Data with another first
    // byte leaves both outputs alone, and no such line follows. The length is tested first so that
    // empty data is never indexed.
    void SequencerSpecific(int length, const BYTE* data, BOOL* pPassOn, int* pValue) override {
        Event("SequencerSpecific %d %s", length, Hex(data, size_t(length)).c_str());
        if (length >= 1 && data[0] == 0x00) {
            *pPassOn = TRUE;
            *pValue = 1;
        }
    }
    void SequenceNumber(int n) override { Event("SequenceNumber %d", n); }
    void Text(int type, const char* text) override { Event("Text %d \"%s\"", type, text); }
    void EndOfTrack() override { Event("EndOfTrack"); }
    void TimeSignature(int num, int pow, int clocks, int n32) override {
        Event("TimeSignature %d %d %d %d", num, pow, clocks, n32);
    }
    void SmpteOffset(int, int, int, int, int) override { Event("SmpteOffset"); }
    void Tempo(int us) override { Event("Tempo %d", us); }
    void KeySignature(int sf, int mode) override { Event("KeySignature %d %d", sf, mode); }
    void Escape(int length, const BYTE* data) override {
        Event("Escape %d %s", length, Hex(data, size_t(length)).c_str());
    }
    void OtherMeta(int type, int length, const BYTE* data, int value) override {
        Event("OtherMeta %02X %d %s %d", type, length, Hex(data, size_t(length)).c_str(), value);
    }

private:
    // Text that doesn't fit is cut off at 511 characters rather than written past the buffer.
    void Log(const char* fmt, ...) {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        m_log.emplace_back(buf);
    }
    // Formats the event first and then puts the tick in front through Log. The smaller buffer
    // leaves room for this: at most 479 characters of text plus at most 13 for the tick prefix
    // stay below the 512 of Log, so the second step cuts nothing more.
    void Event(const char* fmt, ...) {
        char buf[480];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        Log("@%d %s", m_nTick, buf);
    }

    Bytes m_input;
    size_t m_pos = 0;
    bool m_bNoGetChar = false;
    std::vector<std::string> m_log;
};

using Log = std::vector<std::string>;

// The code and text of the engine's last error after action threw the engine's exception.
struct SError {
    int code = 0;
    std::string text;
};
// The last error is set to 0 beforehand, so a code left by an earlier case can't pass for this
// one. If nothing is thrown, the test is marked as failed and an empty SError comes back, whose
// code 0 matches no expected number. Exceptions of another type are not caught here.
SError ErrorOf(const std::function<void()>& action) {
    QV::SetLastError(0, "");
    try {
        action();
    } catch (const QV::CNotationException&) {
        SError e;
        e.code = QV::GetLastError(&e.text);
        return e;
    }
    ADD_FAILURE() << "no engine exception";
    return {};
}

// ---------------------------------------------------------------- reading

// A file that reaches every callback of the reader.
Bytes TwoTrackFile() {
    // The first track stays at tick 0. In the second, the delta 83 60 is 3 * 128 + 96 = 480 and
    // the later 60 is 96, so its events fall at 0, 480 and 576. The key signature byte FD is read
    // as a signed value, -3.
    return Smf(480, {
                        Cat({{0x00, 0xFF, 0x00, 0x02, 0x00, 0x07}, // sequence number
                             {0x00, 0xFF, 0x03, 0x05},
                             Text("Piano"),                                    // track name
                             {0x00, 0xFF, 0x01, 0x00},                         // empty text
                             {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},       // tempo 500000
                             {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}, // 3/4
                             {0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01},             // 3 flats, minor
                             {0x00, 0xFF, 0x7F, 0x04, 0x00, 0x00, 0x00, 0x6A}, // passed on with 1
                             {0x00, 0xFF, 0x7F, 0x02, 0x43, 0x7B},             // dropped
                             {0x00, 0xFF, 0x21, 0x01, 0x02},                   // port
                             {0x00, 0xFF, 0x07, 0x02},
                             Text("Go"), // cue point: type 7
                             kEndOfTrack}),
                        Cat({{0x00, 0xC1, 0x05},
                             {0x00, 0xB1, 0x07, 0x64},
                             {0x00, 0x91, 0x3C, 0x64},
                             {0x83, 0x60, 0x81, 0x3C, 0x40},
                             {0x00, 0xA1, 0x3C, 0x10},
                             {0x00, 0xD1, 0x20},
                             {0x00, 0xE1, 0x00, 0x40},
                             {0x60, 0x91, 0x3E, 0x00}, // velocity 0 stays a note-on
                             kEndOfTrack}),
                    });
}

TEST(MidiFileRead, EveryCallbackOfATwoTrackFile) {
    const Bytes file = TwoTrackFile();
    // Both ways of reading must give this same log. Meta types 1 and 3 arrive as Text, while type
    // 7 arrives as OtherMeta with its letters as plain bytes 47 6F. Each meta event without a
    // callback of its own takes the OtherMeta route too.
    const Log expected = {
        "Header 1 2 480",
        "TrackStart",
        "@0 SequenceNumber 7",
        "@0 Text 3 \"Piano\"",
        "@0 Text 1 \"\"",
        "@0 Tempo 500000",
        "@0 TimeSignature 3 2 24 8",
        "@0 KeySignature -3 1",
        "@0 SequencerSpecific 4 00 00 00 6A",
        "@0 OtherMeta 7F 4 00 00 00 6A 1",
        "@0 SequencerSpecific 2 43 7B",
        "@0 OtherMeta 21 1 02 0",
        "@0 OtherMeta 07 2 47 6F 0",
        "@0 EndOfTrack",
        "TrackEnd",
        "TrackStart",
        "@0 ProgramChange 1 5",
        "@0 ControlChange 1 7 100",
        "@0 NoteOn 1 60 100",
        "@480 NoteOff 1 60 64",
        "@480 KeyPressure 1 60 16",
        "@480 ChannelPressure 1 32",
        "@480 PitchBend 1 0 64",
        "@576 NoteOn 1 62 0",
        "@576 EndOfTrack",
        "TrackEnd",
    };
    EXPECT_EQ(CLogReader(file).ReadAll(), expected);
    EXPECT_EQ(CLogReader(file).ReadAllFromBuffer(), expected);
}

TEST(MidiFileRead, EveryTruncationEndsInANumberedErrorOrAShorterRead) {
    const Bytes file = TwoTrackFile();
    for (size_t n = 0; n < file.size(); ++n) {
        // Holds the first n bytes, from an empty input up to one byte short of the whole file. The
        // lengths in the header and chunks still describe the full file, so the reader is promised
        // more data than it finds.
        const Bytes cut(file.begin(), file.begin() + long(n));
        QV::SetLastError(0, "");
        try {
            CLogReader(cut).ReadAll();
            // Only a cut at a chunk boundary or inside the final delta time reads to the end.
        } catch (const QV::CNotationException&) {
            const int code = QV::GetLastError(nullptr);
            EXPECT_TRUE(code == 902 || code == 904 || code == 908)
                << "cut at " << n << ": " << code;
        }
    }
}

// The deltas are in file ticks, each counted from the event before. The expected ticks are
// absolute and at 480 per quarter, one for each delta.
struct SRescaleCase {
    int division;
    std::vector<DWORD> deltas;
    std::vector<int> ticks;
};

// Each expected value is the absolute file tick * 480 / division, rounded down. With division 7
// the file ticks 1, 2 and 3 give 68, 137 and 205, while adding up 68 three times would end at 204.
// In the 9600 case the product is 2,400,000,000, more than a signed 32-bit int holds, though the
// result is only 250000. In the last case one more file tick would pass INT_MAX.
TEST(MidiFileRead, TicksAreRescaledTo480FromTheAbsoluteFileTick) {
    const SRescaleCase cases[] = {
        {480, {0, 480, 1}, {0, 480, 481}},
        {96, {96, 1}, {480, 485}},
        {384, {384, 96}, {480, 600}},
        {960, {960, 1, 1}, {480, 480, 481}},
        {1000, {999}, {479}},
        {7, {1, 1, 1}, {68, 137, 205}}, // not the sum of rescaled deltas
        {9600, {5000000}, {250000}},    // the product exceeds 32 bits
        {1, {4473924}, {2147483520}},   // near the last tick a song holds
    };
    for (const SRescaleCase& c : cases) {
        Bytes body;
        for (DWORD d : c.deltas) {
            body = Cat({body, VarLen(d), {0x90, 0x3C, 0x40}});
        }
        CLogReader reader(Smf(c.division, {Cat({body, kEndOfTrack})}));
        reader.ReadAll();
        std::vector<int> ticks;
        for (auto [fileTick, tick] : reader.m_noteTicks) {
            ticks.push_back(tick);
        }
        EXPECT_EQ(ticks, c.ticks) << "division " << c.division;
    }
}

TEST(MidiFileRead, SmpteDivisionGoesToHeaderSmpteAndKeeps480) {
    // A division with its top bit set holds a frame rate and a resolution: E7 as a signed byte is
    // -25, so 25 frames per second, and 28 is 40 ticks per frame. The track has no end-of-track
    // event, so the end of the chunk closes it and no EndOfTrack line is expected.
    const Bytes file = Cat({MThd(0, 1, 0xE728), MTrk(Cat({{0x83, 0x60, 0x90, 0x3C, 0x40}}))});
    EXPECT_EQ(CLogReader(file).ReadAll(),
              (Log{"HeaderSMPTE 0 1 25 40", "TrackStart", "@480 NoteOn 0 60 64", "TrackEnd"}));
}

TEST(MidiFileRead, RunningStatusSurvivesMetaAndSysExButNotEscape) {
    // The status byte 92 must still be in force after the meta event and the system-exclusive
    // message, so that 3E 64 and 40 64 are read as notes on channel 2. An escape does replace it,
    // which is why the following 02 is read as a length and not as a program number.
    const Bytes file =
        Smf(480, {Cat({{0x00, 0x92, 0x3C, 0x64},
                       {0x00, 0xFF, 0x01, 0x02},
                       Text("hi"),
                       {0x00, 0x3E, 0x64}, // running status after a meta event
                       {0x00, 0xF0, 0x02, 0x7E, 0xF7},
                       {0x00, 0x40, 0x64}, // and after a system-exclusive message
                       {0x00, 0xC3, 0x05},
                       {0x00, 0x06}, // one data byte under running status
                       {0x00, 0xF7, 0x01, 0x11},
                       {0x00, 0x02, 0x22, 0x33}, // after an escape: another escape of length 2
                       kEndOfTrack})});
    EXPECT_EQ(CLogReader(file).ReadAll(),
              (Log{"Header 1 1 480", "TrackStart", "@0 NoteOn 2 60 100", "@0 Text 1 \"hi\"",
                   "@0 NoteOn 2 62 100", "@0 SysEx 3 F0 7E F7", "@0 NoteOn 2 64 100",
                   "@0 ProgramChange 3 5", "@0 ProgramChange 3 6", "@0 Escape 1 11",
                   "@0 Escape 2 22 33", "@0 EndOfTrack", "TrackEnd"}));
}

TEST(MidiFileRead, SysExContinuedByEscapePackets) {
    // The first packet doesn't end in F7, so with continuations allowed it is held and the two F7
    // packets are appended to it. The message is reported once, at the time of its last packet: 96
    // + 96 = 192. Its six bytes are F0, the three from the first packet, 34 and the closing F7.
    const Bytes body = Cat({{0x00, 0xF0, 0x03, 0x43, 0x12, 0x00},
                            {0x60, 0xF7, 0x01, 0x34},
                            {0x60, 0xF7, 0x01, 0xF7},
                            {0x00, 0xF0, 0x02, 0x41, 0xF7}, // complete in one packet
                            kEndOfTrack});
    const Bytes file = Smf(480, {body});
    EXPECT_EQ(CLogReader(file, true).ReadAll(),
              (Log{"Header 1 1 480", "TrackStart", "@192 SysEx 6 F0 43 12 00 34 F7",
                   "@192 SysEx 3 F0 41 F7", "@192 EndOfTrack", "TrackEnd"}));
    // Without continuations the packets are escapes of their own.
    EXPECT_EQ(CLogReader(file, false).ReadAll(),
              (Log{"Header 1 1 480", "TrackStart", "@0 SysEx 4 F0 43 12 00", "@96 Escape 1 34",
                   "@192 Escape 1 F7", "@192 SysEx 3 F0 41 F7", "@192 EndOfTrack", "TrackEnd"}));
}

TEST(MidiFileRead, RiffRmidFileAndJunkBeforeTheHeader) {
    const Bytes smf = Smf(96, {Cat({{0x60, 0x90, 0x3C, 0x40}, kEndOfTrack})});
    const Log expected{"Header 1 1 96", "TrackStart", "@480 NoteOn 0 60 64", "@480 EndOfTrack",
                       "TrackEnd"};
    // The RIFF length covers what follows it: 4 bytes for RMID, 4 for data, 4 for the inner
    // length, then the MIDI file. That is the 12 added here.
    const Bytes rmid = Cat({Id("RIFF"), Le32(DWORD(smf.size() + 12)), Id("RMID"), Id("data"),
                            Le32(DWORD(smf.size())), smf});
    EXPECT_EQ(CLogReader(rmid).ReadAll(), expected);
    // The junk is four bytes here and eight in the next check, so the header still starts on a
    // multiple of four. Three bytes of junk are expected to fail with error 908 instead.
    EXPECT_EQ(CLogReader(Cat({Text("junk"), smf})).ReadAll(), expected);
    EXPECT_EQ(CLogReader(Cat({Text("12345678"), smf})).ReadAll(), expected);
    // A header longer than six bytes: the rest is passed over.
    const Bytes longHeader = Cat({Chunk("MThd", Cat({Be16(1), Be16(1), Be16(96), {9, 9}})),
                                  MTrk(Cat({{0x60, 0x90, 0x3C, 0x40}, kEndOfTrack}))});
    EXPECT_EQ(CLogReader(longHeader).ReadAll(), expected);
}

TEST(MidiFileRead, DeltaCutOffAtTheEndOfAChunkKeepsTheNextTrack) {
    // The first chunk ends with the first byte of a delta time.
    const Bytes file = Cat({MThd(1, 2, 480), MTrk({0x00, 0x90, 0x3C, 0x40, 0x81}),
                            MTrk(Cat({{0x00, 0x91, 0x3E, 0x40}}))});
    EXPECT_EQ(CLogReader(file).ReadAll(),
              (Log{"Header 1 2 480", "TrackStart", "@0 NoteOn 0 60 64", "TrackEnd", "TrackStart",
                   "@0 NoteOn 1 62 64", "TrackEnd"}));
}

TEST(MidiFileRead, UnknownChunksBetweenTracksAreSkipped) {
    // The skipped chunk has an odd length of 3 and no padding, so the next chunk starts right
    // after it. An empty track chunk still gives TrackStart and TrackEnd. The header announces two
    // tracks while three are reported, so the count in the header does not limit the reading.
    const Bytes file =
        Cat({MThd(1, 2, 480), MTrk({0x00, 0x90, 0x3C, 0x40}), Chunk("XFIH", {1, 2, 3}),
             Chunk("MTrk", {}), MTrk({0x00, 0x91, 0x3E, 0x40})});
    EXPECT_EQ(CLogReader(file).ReadAll(),
              (Log{"Header 1 2 480", "TrackStart", "@0 NoteOn 0 60 64", "TrackEnd", "TrackStart",
                   "TrackEnd", "TrackStart", "@0 NoteOn 1 62 64", "TrackEnd"}));

    // Whatever follows the last track ends the reading quietly: a short tail, or a chunk
    // whose length runs past the end of the input.
    const Log oneTrack{"Header 1 1 480", "TrackStart", "@0 NoteOn 0 60 64", "TrackEnd"};
    const Bytes track = Cat({MThd(1, 1, 480), MTrk({0x00, 0x90, 0x3C, 0x40})});
    EXPECT_EQ(CLogReader(Cat({track, {0, 0, 0}})).ReadAll(), oneTrack);
    EXPECT_EQ(CLogReader(Cat({track, Id("junk"), Be32(0xFFFFFFF0), {1, 2}})).ReadAll(), oneTrack);
    // All of these tails, of 0, 1 and 7 bytes, are shorter than the 8 bytes of a chunk id and
    // length. They go through the buffer path, where reading past the end would be an access
    // outside the block.
    for (const char* tail : {"", "a", "abcdefg"}) {
        CLogReader reader(Cat({track, Text(tail)}));
        EXPECT_EQ(reader.ReadAllFromBuffer(), oneTrack) << '"' << tail << '"';
    }
}

TEST(MidiFileRead, ShortMetaEventsAreIgnored) {
    // Each of the first five events is shorter than its type needs: 2 bytes for a sequence number,
    // 3 for a tempo, 4 for a time signature, 2 for a key signature. None of them may reach a
    // callback, OtherMeta included, but their bytes must still be consumed, or the note after them
    // would be misread.
    const Bytes file = Smf(480, {Cat({{0x00, 0xFF, 0x00, 0x01, 0x05},
                                      {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1},
                                      {0x00, 0xFF, 0x58, 0x03, 0x04, 0x02, 0x18},
                                      {0x00, 0xFF, 0x59, 0x01, 0xFD},
                                      {0x00, 0xFF, 0x51, 0x00},
                                      {0x00, 0x90, 0x3C, 0x40}})});
    EXPECT_EQ(CLogReader(file).ReadAll(),
              (Log{"Header 1 1 480", "TrackStart", "@0 NoteOn 0 60 64", "TrackEnd"}));
}

// ---------------------------------------------------------------- writing

// Writes through PutChar into a file; the tracks come from a function of the index.
class CTestWriter : public QV::CMidiFile {
public:
    using TrackFn = std::function<void(CTestWriter&, int)>;
    // Only a reference to the file is kept, so the file must outlive the writer. Without a
    // function the tracks get no events from the test.
    explicit CTestWriter(CFile& file, TrackFn fn = {}) : m_file(file), m_fn(std::move(fn)) {}

protected:
    int PutChar(int c) override {
        const BYTE b = BYTE(c);
        m_file.Write(&b, 1);
        return 0;
    }
    // The tests pass a null configuration to WriteFile, and it has to arrive here unchanged. An
    // empty function must not be called, since std::function would throw.
    void WriteTrack(int index, QV::CMidiDeviceConfig* pConfig) override {
        EXPECT_EQ(pConfig, nullptr);
        if (m_fn) {
            m_fn(*this, index);
        }
    }

private:
    CFile& m_file;
    TrackFn m_fn;
};

Bytes WrittenFile(int nTracks, const CTestWriter::TrackFn& fn) {
    CMemFile file;
    CTestWriter writer(file, fn);
    writer.WriteFile(1, nTracks, 480, &file, nullptr);
    // The writer goes back to fill in each chunk's length once the track is written. The position
    // must be at the end again afterwards, or the next write would land inside the file.
    EXPECT_EQ(file.GetPosition(), file.GetLength());
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// The events of a one-track file, checking the header and the chunk's length on the way.
std::string WrittenTrack(const CTestWriter::TrackFn& fn) {
    const Bytes file = WrittenFile(1, [&](CTestWriter& w, int) { fn(w, 0); });
    const Bytes head = Cat({MThd(1, 1, 480), Id("MTrk")});
    // The size is tested first because std::equal would otherwise read past a short file. The
    // smallest valid size is 22 bytes: 14 for the header chunk, 4 for the track id and 4 for its
    // length.
    if (file.size() < head.size() + 4 || !std::equal(head.begin(), head.end(), file.begin())) {
        ADD_FAILURE() << "bad file head " << Hex(file);
        return {};
    }
    const Bytes body(file.begin() + long(head.size()) + 4, file.end());
    // The stored length must equal everything after it. This also catches stray bytes behind the
    // track, since the body is taken up to the end of the file.
    EXPECT_EQ(Hex(Bytes(file.begin() + long(head.size()), file.begin() + long(head.size()) + 4)),
              Hex(Be32(DWORD(body.size()))));
    return Hex(body);
}

TEST(MidiFileWrite, HeaderAndPatchedChunkLengths) {
    // Track number index gets index notes, so the three chunks have different lengths and a length
    // patched into the wrong chunk would show. The first track gets none and still must contain an
    // end of track, which the writer adds by itself.
    const Bytes file = WrittenFile(3, [](CTestWriter& w, int index) {
        for (int i = 0; i < index; ++i) {
            w.WriteNoteOn(i * 480, 0, 60 + i, 100);
        }
    });
    const Bytes expected = Cat({
        MThd(1, 3, 480),
        MTrk(kEndOfTrack),
        MTrk(Cat({{0x00, 0x90, 0x3C, 0x64}, kEndOfTrack})),
        MTrk(Cat({{0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x90, 0x3D, 0x64}, kEndOfTrack})),
    });
    EXPECT_EQ(Hex(file), Hex(expected));
}

TEST(MidiFileWrite, MetaTempoKeyAndSysExBytes) {
    // The writer puts the delta, FF, the type and the length in front of the data, so the test
    // passes only the four data bytes.
    EXPECT_EQ(WrittenTrack([](CTestWriter& w, int) {
                  const BYTE meter[] = {0x04, 0x02, 0x18, 0x08};
                  w.WriteMetaEvent(0, 0x58, meter, 4);
              }),
              "00 FF 58 04 04 02 18 08 00 FF 2F 00");
    // The second argument is the number of accidentals and the third selects their kind: 4 gives a
    // negative count, so three flats become FD, and 1 gives a positive one. The mode byte is 00 in
    // all three events.
    EXPECT_EQ(WrittenTrack([](CTestWriter& w, int) {
                  w.WriteKeySignature(0, 3, 4); // three flats
                  w.WriteKeySignature(0, 2, 1); // two sharps
                  w.WriteKeySignature(0, 0, 4); // C major
              }),
              "00 FF 59 02 FD 00 00 FF 59 02 02 00 00 FF 59 02 00 00 00 FF 2F 00");
    EXPECT_EQ(WrittenTrack([](CTestWriter& w, int) { w.WriteTempo(480, 500000); }),
              "83 60 FF 51 03 07 A1 20 00 FF 2F 00");
    // The message is passed with its F0, and the length 4 includes that byte. In the file the
    // length stands after F0 and so counts only the three bytes behind it.
    EXPECT_EQ(WrittenTrack([](CTestWriter& w, int) {
                  const BYTE msg[] = {0xF0, 0x43, 0x12, 0xF7};
                  w.WriteSysEx(0, msg, 4);
                  const BYTE text[] = {'a', 'b'};
                  w.WriteMetaEvent(0, 0x03, text, 2);
              }),
              "00 F0 03 43 12 F7 00 FF 03 02 61 62 00 FF 2F 00");
}

TEST(MidiFileWrite, ChannelEventsWithoutRunningStatus) {
    // The status byte 99 is written again for the second note although it hasn't changed. The
    // delta before the note-off is 81 00 = 128. The pitch bend comes 0x0FFFFFFF - 128 = 0x0FFFFF7F
    // ticks later, which fills all four delta bytes as FF FF FE 7F.
    EXPECT_EQ(WrittenTrack([](CTestWriter& w, int) {
                  w.WriteNoteOn(0, 9, 36, 100);
                  w.WriteNoteOn(0, 9, 38, 100);
                  w.WriteNoteOff(128, 9, 36, 64);
                  w.WriteController(128, 1, 7, 90);
                  w.WriteControllerPair(128, 1, 101, 100, 0, 0);
                  w.WritePitchBend(0x0FFFFFFF, 2, 0x00, 0x40);
              }),
              "00 99 24 64 00 99 26 64 81 00 89 24 40 00 B1 07 5A 00 B1 65 00 00 B1 64 00 "
              "FF FF FE 7F E2 00 40 00 FF 2F 00");
}

TEST(MidiFileWrite, DeltaTimesNeverRunBackwards) {
    // An event before the last written time gets a delta of 0, and the writer's clock stays where
    // it was. After the note-off meant for 240 the clock is still at 480, so the last event gets
    // 960 - 480 = 480, or 83 60. Had the clock gone back to 240, the delta would be 720 and the
    // last event would be read at 1200.
    EXPECT_EQ(WrittenTrack([](CTestWriter& w, int) {
                  w.WriteNoteOn(-5, 0, 60, 100); // before the start: at 0
                  w.WriteNoteOn(480, 0, 62, 100);
                  w.WriteNoteOff(240, 0, 60, 64); // out of order: at 480
                  w.WriteNoteOff(960, 0, 62, 64); // keeps its own time
              }),
              "00 90 3C 64 83 60 90 3E 64 00 80 3C 40 83 60 80 3E 40 00 FF 2F 00");
}

// The program change is written in each case. What differs is what precedes it, decided by the
// mode and by whether bank differs from unchangedBank.
struct SBankCase {
    int mode;
    int bank;
    int unchangedBank;
    const char* bytes; // before the program change C0 05
};

TEST(MidiFileWrite, BankSelectPerDeviceMode) {
    // In mode 0 the bank is split in two: 300 = 2 * 128 + 44 gives controller 0 the value 02 and
    // controller 32 the value 2C, while bank 0 needs only controller 0. Modes 1 and 2 send just
    // the low seven bits, 2C, through controller 0 or 32. Mode 3 sends the bank as a program
    // change of its own, and mode 4 sends nothing. In the 65536 case both banks are 300 in their
    // low 16 bits.
    const SBankCase cases[] = {
        {0, 300, 301, "00 B0 00 02 00 B0 20 2C "},
        {0, 5, 6, "00 B0 00 00 00 B0 20 05 "}, // a bank below 128 keeps its number
        {0, 0, 1, "00 B0 00 00 "},
        {0, 300, 300, ""},         // unchanged
        {0, 300 + 65536, 300, ""}, // compared as a 16-bit value
        {1, 300, 301, "00 B0 00 2C "},
        {2, 300, 301, "00 B0 20 2C "},
        {3, 110, 111, "00 C0 6E "},
        {3, 0x16E, 0, "00 C0 6E "}, // the low byte
        {3, 300, 301, "00 C0 64 "}, // outside 100..127: 100
        {4, 300, 301, ""},
    };
    for (const SBankCase& c : cases) {
        EXPECT_EQ(WrittenTrack([&](CTestWriter& w, int) {
                      w.WriteProgramChange(0, 0, c.mode, c.unchangedBank, c.bank, 5);
                  }),
                  std::string(c.bytes) + "00 C0 05 00 FF 2F 00")
            << "mode " << c.mode << " bank " << c.bank;
    }
}

// A file whose seeks land one byte past the requested position.
class CBadSeekFile : public CMemFile {
public:
    // The base class moves to the position asked for, and only the returned position is one too
    // high. The writer can therefore notice this only by comparing the return value with what it
    // asked for.
    ULONGLONG Seek(LONGLONG offset, UINT from) override { return CMemFile::Seek(offset, from) + 1; }
};

TEST(MidiFileWrite, ASeekThatMissesIsAFileError) {
    CBadSeekFile file;
    CTestWriter writer(file);
    try {
        // The track has no events, but its length still has to be patched, so a seek takes place.
        // The failure must come as a CFileException with its cause, not as a numbered engine
        // error, which is why ErrorOf isn't used here.
        writer.WriteFile(1, 1, 480, &file, nullptr);
        FAIL() << "no file exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
}

// ---------------------------------------------------------------- errors

struct SReadErrorCase {
    const char* name;
    Bytes file;
    bool allowContinuation;
    int code;
    const char* text;
};

// The chunk length always matches the body, so an event that claims more bytes than there are runs
// past the chunk. Such cases expect 903, not the 902 of an input that stops early.
Bytes OneTrack(const Bytes& body) {
    return Cat({MThd(1, 1, 480), MTrk(body)});
}

TEST(MidiFileErrors, ReadingErrorsHaveTheirNumberAndText) {
    // The length of 100 matches none of the files built from it. Those cases still expect the
    // error of the first missing id, in the order RMID, data, MThd: 905, 906, 907.
    const Bytes riff = Cat({Id("RIFF"), Le32(100)});
    const Bytes header = MThd(1, 1, 480);
    const char* endNotFound = "Normal end of MIDI file not found";
    const char* badData = "Bad track data in MIDI file";
    const char* noBeginning = "Normal beginning of MIDI file not found";
    const char* noMThd = "Invalid MIDI file header: missing MThd chunk id";
    // Two numbers are easily confused: 902 means the input stopped before the chunk's stated
    // length was used up, and 903 means the chunk stopped in the middle of an event. The meta
    // length 8F FF FF FF 7F decodes to 2^32 - 1, which would be -1 in a signed int, so a check
    // made only on the signed value would let it through.
    const SReadErrorCase cases[] = {
        {"input ends inside a track", Cat({header, Id("MTrk"), Be32(10), {0x00, 0x90, 0x3C}}),
         false, 902, endNotFound},
        {"input ends inside the header", Cat({Id("MThd"), Be32(6), {0, 1}}), false, 902,
         endNotFound},
        {"delta cut off with more of the chunk left",
         Cat({header, Id("MTrk"), Be32(10), {0x00, 0x90, 0x3C, 0x40, 0x81}}), false, 902,
         endNotFound},
        {"event longer than its chunk",
         Cat({header, Id("MTrk"), Be32(3), {0x00, 0x90, 0x3C, 0x40}}), false, 903, badData},
        {"header shorter than six bytes", Cat({Chunk("MThd", Cat({Be16(1), Be16(1)})), MTrk({})}),
         false, 903, badData},
        {"division 0", Cat({MThd(1, 1, 0), MTrk({0x00, 0x90, 0x3C, 0x40})}), false, 903, badData},
        {"meta length of 2^32 - 1",
         OneTrack({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x41}), false, 903, badData},
        {"sysex length past the chunk", OneTrack({0x00, 0xF0, 0x05, 0x43, 0xF7}), false, 903,
         badData},
        {"escape length past the chunk", OneTrack({0x00, 0xF7, 0x83, 0x60, 0x00}), false, 903,
         badData},
        {"three bytes of input", Text("MTh"), false, 904, noBeginning},
        {"empty input", {}, false, 904, noBeginning},
        {"RIFF without RMID", Cat({riff, Id("WAVE"), Id("data")}), false, 905, noBeginning},
        {"RMID without data", Cat({riff, Id("RMID"), Id("LIST")}), false, 906,
         "Invalid RIFF-MIDI file header: missing 'data' chunk id"},
        {"RIFF data without MThd", Cat({riff, Id("RMID"), Id("data"), Le32(20), Id("MTrk")}), false,
         907, "Invalid RIFF MIDI file header: missing MThd chunk id"},
        {"no MThd", Text("not a MIDI file."), false, 908, noMThd},
        {"three bytes of junk before MThd", Cat({Text("abc"), header, MTrk({})}), false, 908,
         noMThd},
        {"sysex continuation missing",
         OneTrack({0x00, 0xF0, 0x02, 0x43, 0x12, 0x00, 0x90, 0x3C, 0x40}), true, 909,
         "MIDI file missing continuation of SysEx data"},
        {"data byte before any status", OneTrack({0x00, 0x3C, 0x40}), false, 910,
         "MIDI file contains unexpected running status"},
        {"running status does not carry into the next track",
         Cat({header, MTrk({0x00, 0x90, 0x3C, 0x40}), MTrk({0x00, 0x3C, 0x40})}), false, 910,
         "MIDI file contains unexpected running status"},
        {"system status F1", OneTrack({0x00, 0xF1, 0x00}), false, 911,
         "MIDI file contains unexpected byte: 0xf1"},
        {"system status FE", OneTrack({0x00, 0xFE}), false, 911,
         "MIDI file contains unexpected byte: 0xfe"},
    };
    for (const SReadErrorCase& c : cases) {
        // A new reader is made for each case, so no running status or position carries over from
        // the one before.
        const SError e = ErrorOf([&] { CLogReader(c.file, c.allowContinuation).ReadAll(); });
        EXPECT_EQ(e.code, c.code) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
    }
}

struct SActionErrorCase {
    const char* name;
    std::function<void(CMemFile&)> action;
    int code;
    const char* text;
};

TEST(MidiFileErrors, WritingErrorsAndAMissingInputHaveTheirNumberAndText) {
    // Overrides PutChar alone, so that writing the header succeeds and the run gets as far as the
    // missing WriteTrack. The plain base class already stops at the first byte with 912.
    struct CPutOnly : QV::CMidiFile {
        int PutChar(int) override { return 0; }
    };
    const char* internal = "internal error reading MIDI file";
    // Only two bytes stand behind the pointer, while two cases claim INT_MAX. The length must be
    // refused before any data is read, or the writer would run far past the array.
    const BYTE data[2] = {};
    const SActionErrorCase cases[] = {
        {"writing without PutChar",
         [](CMemFile& f) { QV::CMidiFile().WriteFile(1, 1, 480, &f, nullptr); }, 912,
         "Internal error: PutChar called without overriding WriteTrack()"},
        {"writing without WriteTrack",
         [](CMemFile& f) { CPutOnly().WriteFile(1, 1, 480, &f, nullptr); }, 913,
         "Internal error: WriteTrack called without overriding WriteTrack()"},
        {"reading without GetChar", [](CMemFile&) { QV::CMidiFile().ReadHeader(); }, 914, internal},
        {"channel event with an impossible count",
         [&](CMemFile& f) { CTestWriter(f).WriteChannelEvent(0, 0x90, 0, data, INT_MAX); }, 917,
         internal},
        {"meta event with an impossible length",
         [&](CMemFile& f) { CTestWriter(f).WriteMetaEvent(0, 0x01, data, INT_MAX); }, 918,
         internal},
        {"sysex without its leading byte",
         [&](CMemFile& f) { CTestWriter(f).WriteSysEx(0, data, 0); }, 918, internal},
    };
    for (const SActionErrorCase& c : cases) {
        CMemFile file;
        const SError e = ErrorOf([&] { c.action(file); });
        EXPECT_EQ(e.code, c.code) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
    }
}

// ---------------------------------------------------------------- round trip

TEST(MidiFileRoundTrip, WrittenEventsReadBackAsWritten) {
    // Division 480 is used on both sides, so ticks come back unchanged. The first track ends at
    // 1440 and the second starts at 0 again, which shows that the writer's clock is reset for each
    // track.
    const Bytes file = WrittenFile(2, [](CTestWriter& w, int index) {
        if (index == 0) {
            const BYTE name[] = {'S', 'o', 'n', 'g'};
            w.WriteMetaEvent(0, 0x03, name, 4);
            const BYTE meter[] = {6, 3, 24, 8};
            w.WriteMetaEvent(0, 0x58, meter, 4);
            w.WriteTempo(0, 600000);
            w.WriteKeySignature(0, 2, 4);
            w.WriteTempo(1440, 400000);
            return;
        }
        // Bank 200 differs from the unchanged bank 201, so it is written as 1 * 128 + 72 and read
        // back as controllers 0 and 32 with the values 1 and 72, ahead of the program change.
        w.WriteProgramChange(0, 3, 0, 201, 200, 41);
        const BYTE sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
        w.WriteSysEx(0, sysex, 6);
        w.WriteNoteOn(240, 3, 67, 90);
        w.WriteController(300, 3, 64, 127);
        w.WritePitchBend(360, 3, 0x10, 0x50);
        // A velocity of 0 must survive on a note-off. The note after it lies 199520 ticks later,
        // which takes the three delta bytes 8C 96 60.
        w.WriteNoteOff(480, 3, 67, 0);
        w.WriteNoteOn(200000, 3, 69, 1);
    });
    EXPECT_EQ(CLogReader(file).ReadAll(), (Log{
                                              "Header 1 2 480",
                                              "TrackStart",
                                              "@0 Text 3 \"Song\"",
                                              "@0 TimeSignature 6 3 24 8",
                                              "@0 Tempo 600000",
                                              "@0 KeySignature -2 0",
                                              "@1440 Tempo 400000",
                                              "@1440 EndOfTrack",
                                              "TrackEnd",
                                              "TrackStart",
                                              "@0 ControlChange 3 0 1",
                                              "@0 ControlChange 3 32 72",
                                              "@0 ProgramChange 3 41",
                                              "@0 SysEx 6 F0 7E 7F 09 01 F7",
                                              "@240 NoteOn 3 67 90",
                                              "@300 ControlChange 3 64 127",
                                              "@360 PitchBend 3 16 80",
                                              "@480 NoteOff 3 67 0",
                                              "@200000 NoteOn 3 69 1",
                                              "@200000 EndOfTrack",
                                              "TrackEnd",
                                          }));
}

} // namespace
