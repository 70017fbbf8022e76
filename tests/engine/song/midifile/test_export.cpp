// MIDI file export: the bytes of hand-built songs (header, patched chunk lengths, time
// signatures, bank selects, channels, overlapping notes, named system-exclusive batches),
// the order of the tracks whatever the staves' order, and a song that saving never
// changes, also when writing fails.
#include "DeviceSetup.h"
#include "SmfBuild.h"

#include "SongBytes.h"
#include "engine/midi/playback/Playback.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/Staffarr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::smf;

// FromGroups takes four numerator groups and then the denominator. The groups add up: (3, 2, 0, 0,
// 8) further down is written as 5/8. At 480 ticks per quarter a 4/4 measure lasts 1920 ticks and a
// 3/4 measure 1440, which the expected delta times build on.
const METER k4p4 = METER::FromGroups(4, 0, 0, 0, 4);
const METER k3p4 = METER::FromGroups(3, 0, 0, 0, 4);

// Both members hold the bytes as Hex prints them, two digits per byte with a blank between,
// without the eight bytes of id and length. The conductor's chunk is chunks[0], so the first other
// staff is chunks[1].
struct ParsedFile {
    std::string header;              // the header chunk's body
    std::vector<std::string> chunks; // each track chunk's body
};

// Splits a written file into its chunks; every chunk's length must match its body.
::testing::AssertionResult Parse(const Bytes& file, ParsedFile& out) {
    size_t pos = 0;
    bool bFirst = true;
    while (pos < file.size()) {
        if (file.size() - pos < 8) {
            return ::testing::AssertionFailure() << "a chunk header is cut at " << pos;
        }
        const std::string id(file.begin() + long(pos), file.begin() + long(pos) + 4);
        // The length is big-endian: 00 00 00 06 gives 6. The bytes are widened before the shift,
        // because a first byte of 80 or more would run into the sign bit of a plain int.
        const size_t length = (size_t(file[pos + 4]) << 24) | (size_t(file[pos + 5]) << 16) |
                              (size_t(file[pos + 6]) << 8) | size_t(file[pos + 7]);
        pos += 8;
        // A patched length that is too large ends here. One that is too small shows a round later,
        // when the next id is read out of the middle of the body.
        if (length > file.size() - pos) {
            return ::testing::AssertionFailure() << "chunk " << id << " claims " << length;
        }
        const std::string body = Hex(file.data() + pos, length);
        if (bFirst) {
            if (id != "MThd") {
                return ::testing::AssertionFailure() << "first chunk " << id;
            }
            out.header = body;
        } else {
            if (id != "MTrk") {
                return ::testing::AssertionFailure() << "chunk " << id;
            }
            out.chunks.push_back(body);
        }
        bFirst = false;
        pos += length;
    }
    return ::testing::AssertionSuccess();
}

// A song of four 4/4 measures without undo history.
class MidiExport : public ::testing::Test {
public:
    // The member conductor is only a shortcut into the song. A test that puts a new song in place
    // has to fetch it again before using it. The four measures end at tick 7680.
    MidiExport() {
        song = NewSong();
        conductor = song->GetConductor();
        conductor->AppendMeasures(nullptr, 4, &k4p4);
    }

    // The expected bytes show how the arguments reach the file: an empty name writes no name
    // event, program 128 writes neither bank select nor program change, and kNoChannel leaves the
    // channel to the writer. Channels count from 0.
    CTrack* AddTrack(const char* name, int channel, int program) {
        CTrack* p = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        p->SetName(nullptr, name);
        p->SetChannel(nullptr, channel);
        p->SetProgram(nullptr, nullptr, 0, program, false);
        return p;
    }

    // Syncs the staff arrangements first, because the writer is given an arrangement and the test
    // may have added tracks since the last sync. pShortage, when given, receives whether the
    // channels ran out; false is stored too.
    ParsedFile Write(CMidiDeviceConfig* pConfig = nullptr, bool* pShortage = nullptr) {
        song->SyncStaffArrangements(nullptr);
        CMemFile out;
        SaveMidiFile(song->GetStaffArrangement(), song.get(), &out, pConfig, pShortage);
        ParsedFile parsed;
        EXPECT_TRUE(Parse(out.Detach(), parsed));
        return parsed;
    }

    std::unique_ptr<CSong> song;
    CConductor* conductor = nullptr;
};

const char* const kEnd = "00 FF 2F 00";
const char* const kFourFour = "00 FF 58 04 04 02 18 08";

TEST_F(MidiExport, WritesTheConductorAndOneChunkPerStaff) {
    CTrack* pFlute = AddTrack("Flute", 0, 73);
    // The arguments are start, pitch, velocity, end and release velocity. The end at 480 becomes
    // the delta time 83 60, that is 3 * 128 + 96.
    pFlute->AddNote(nullptr, 0, 60, 100, 480, 64);
    AddTrack("Oboe", kNoChannel, 128);
    song->SetCopyright(nullptr, "(c)");
    const ParsedFile file = Write();
    EXPECT_EQ(file.header, "00 01 00 03 01 E0");
    ASSERT_EQ(file.chunks.size(), 3u);
    EXPECT_EQ(file.chunks[0], std::string("00 FF 02 03 28 63 29 ") + kFourFour + " " + kEnd);
    // Name, bank select, program, then the events: the note and its release (no release
    // before it: nothing of its pitch was sounding).
    EXPECT_EQ(file.chunks[1], std::string("00 FF 03 05 46 6C 75 74 65 00 B0 00 00 00 C0 49 "
                                          "00 90 3C 64 83 60 80 3C 40 ") +
                                  kEnd);
    // No program to write; the first free channel is 1.
    EXPECT_EQ(file.chunks[2], std::string("00 FF 03 04 4F 62 6F 65 ") + kEnd);
}

TEST_F(MidiExport, WritesTimeSignaturesWhereTheMeterChanges) {
    song = NewSong();
    conductor = song->GetConductor();
    conductor->AppendMeasures(nullptr, 2, &k4p4);
    conductor->AppendMeasures(nullptr, 2, &k3p4);
    conductor->AppendMeasures(nullptr, 1, &k4p4);
    // Delta times count from the last event written. The 3/4 at 3840 comes 2840 ticks after this
    // tempo, so 96 18 (22 * 128 + 24). The marker at 100 must not shorten the 1000 ticks before
    // the tempo, 87 68.
    new CEventTempo(nullptr, conductor->GetEventStream(), 1000, 400000, true);
    new CEventTempo(nullptr, conductor->GetEventStream(), 8000, 300000, true);
    new CEventMarker(nullptr, conductor->GetEventStream(), 100, "not written", true);
    const ParsedFile file = Write();
    ASSERT_EQ(file.chunks.size(), 1u);
    // 4/4 at 0, the tempo at 1000, 3/4 at 3840, 4/4 at 6720, the tempo at 8000.
    EXPECT_EQ(file.chunks[0], std::string(kFourFour) +
                                  " 87 68 FF 51 03 06 1A 80"
                                  " 96 18 FF 58 04 03 02 18 08"
                                  " 96 40 FF 58 04 04 02 18 08"
                                  " 8A 00 FF 51 03 04 93 E0 " +
                                  kEnd);
}

// The file holds the denominator as an exponent of two: 64 gives 06, 128 gives 07 and 2 gives 01.
TEST_F(MidiExport, WritesTheTrueDenominatorPower) {
    struct Case {
        METER meter;
        const char* bytes;
    };
    const Case cases[] = {
        {METER::FromGroups(5, 0, 0, 0, 64), "00 FF 58 04 05 06 18 08"},
        {METER::FromGroups(7, 0, 0, 0, 128), "00 FF 58 04 07 07 18 08"},
        {METER::FromGroups(3, 2, 0, 0, 8), "00 FF 58 04 05 03 18 08"},
        {METER::FromGroups(2, 0, 0, 0, 2), "00 FF 58 04 02 01 18 08"},
    };
    for (const Case& c : cases) {
        song = NewSong();
        song->GetConductor()->AppendMeasures(nullptr, 1, &c.meter);
        EXPECT_EQ(Write().chunks[0], std::string(c.bytes) + " " + kEnd);
    }
}

TEST_F(MidiExport, WritesKeySignaturesOfTheConductor) {
    new CEventKeySig(nullptr, conductor->GetEventStream(), 0, KEYSIG(3, ACC_FLAT), true);
    new CEventKeySig(nullptr, conductor->GetEventStream(), 1920, KEYSIG(2, ACC_SHARP), true);
    EXPECT_EQ(Write().chunks[0],
              std::string(kFourFour) + " 00 FF 59 02 FD 00 8F 00 FF 59 02 02 00 " + kEnd);
}

TEST_F(MidiExport, WritesBankSelectsByTheDeviceMode) {
    CTestDeviceSetup devices;
    CMidiDevice* pDevice = devices.AddDevice("Synth");
    CTrack* pTrack = AddTrack("", 0, 5);
    pTrack->SetDeviceName(nullptr, "Synth");
    struct Case {
        int mode;
        int bank;
        const char* bytes;
    };
    // Bank 300 is 2 * 128 + 44. The normal mode writes 02 to controller 0 and 2C to controller 32,
    // but leaves out controller 32 for bank 0. The modes with one controller send only the low
    // seven bits, 2C. kBankProgram sends a program change for the bank ahead of the real one: 65
    // for bank 101, and 64 for bank 300, which is 100 and not its low bits.
    const Case cases[] = {
        {CMidiDevice::kBankNormal, 300, "00 B0 00 02 00 B0 20 2C 00 C0 05"},
        {CMidiDevice::kBankNormal, 5, "00 B0 00 00 00 B0 20 05 00 C0 05"},
        {CMidiDevice::kBankNormal, 0, "00 B0 00 00 00 C0 05"},
        {CMidiDevice::kBankController0, 300, "00 B0 00 2C 00 C0 05"},
        {CMidiDevice::kBankController32, 300, "00 B0 20 2C 00 C0 05"},
        {CMidiDevice::kBankProgram, 300, "00 C0 64 00 C0 05"},
        {CMidiDevice::kBankProgram, 101, "00 C0 65 00 C0 05"},
        {CMidiDevice::kBankNone, 300, "00 C0 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pDevice->m_nBankSelectMode = c.mode;
        pTrack->SetProgram(nullptr, nullptr, c.bank, 5, false);
        EXPECT_EQ(Write(devices.config).chunks[1], std::string(c.bytes) + " " + kEnd);
    }
}

// The channel of a chunk's program change (the first byte Cn of the chunk).
int FirstChannel(const std::string& chunk) {
    // A byte takes three characters, two digits and a blank, so the step of 3 looks only at first
    // digits. A C as second digit, as in 6C, is passed over.
    for (size_t at = 0; at + 1 < chunk.size(); at += 3) {
        if (chunk[at] == 'C') {
            return std::stoi(chunk.substr(at + 1, 1), nullptr, 16);
        }
    }
    return -1;
}

TEST_F(MidiExport, GivesTracksWithoutChannelTheFreeChannels) {
    AddTrack("a", kNoChannel, 0);
    AddTrack("b", 0, 0);
    AddTrack("c", kNoChannel, 0);
    bool bShortage = true;
    // Track b holds channel 0 although it comes second, so a gets 1 and c gets 2: fixed channels
    // count as taken before free ones are given out. The flag starts as true to show that it is
    // cleared.
    const ParsedFile file = Write(nullptr, &bShortage);
    EXPECT_FALSE(bShortage);
    ASSERT_EQ(file.chunks.size(), 4u);
    EXPECT_EQ(FirstChannel(file.chunks[1]), 1);
    EXPECT_EQ(FirstChannel(file.chunks[2]), 0);
    EXPECT_EQ(FirstChannel(file.chunks[3]), 2);

    song = NewSong();
    // Channel 9, the percussion channel of General MIDI, is not given out, which leaves 15. The
    // 16th and 17th track fall back to channel 0 and raise the shortage flag.
    for (int i = 0; i < 17; ++i) {
        AddTrack("t", kNoChannel, 0);
    }
    const ParsedFile many = Write(nullptr, &bShortage);
    EXPECT_TRUE(bShortage);
    std::vector<int> channels;
    for (size_t i = 1; i < many.chunks.size(); ++i) {
        channels.push_back(FirstChannel(many.chunks[i]));
    }
    EXPECT_EQ(channels,
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 0}));
}

// A note-off names only channel and pitch, so one at 960 would cut off the second note. The
// release put in at 480 has velocity 7F, while the last one keeps the note's own 64 (40 in hex),
// 960 ticks after the second start (87 40).
TEST_F(MidiExport, ReleasesOverlappingNotesOfOnePitchBeforeTheNext) {
    CTrack* pTrack = AddTrack("", 0, 128);
    pTrack->AddNote(nullptr, 0, 60, 100, 960, 64);
    pTrack->AddNote(nullptr, 480, 60, 90, 1440, 64);
    // The first note, a release at 480, the second note, its own release at 1440; the first
    // note's own release at 960 falls inside the second and is left out.
    EXPECT_EQ(Write().chunks[1],
              std::string("00 90 3C 64 83 60 80 3C 7F 00 90 3C 5A 87 40 80 3C 40 ") +
                  kEnd);
}

TEST_F(MidiExport, WritesEveryEventOfTheTrackOnItsChannel) {
    CTrack* pTrack = AddTrack("", 3, 128);
    CEventStream* pStream = pTrack->GetEventStream();
    new CEventControlChange(nullptr, pStream, 0, 7, 100, true);
    // A value above 127 is split over two controllers: 643 is 5 * 128 + 3, so 05 goes to
    // controller 1 and 03 to controller 33 (21 in hex).
    new CEventControlChange(nullptr, pStream, 0, 1, 643, true);
    new CEventPitchBend(nullptr, pStream, 10, 0, 64, true);
    new CEventProgramChange(nullptr, pStream, 20, 9, true);
    // The event's data include the F0, but the length in the file counts only what follows it:
    // these four bytes become F0 03 7E 01 F7.
    const BYTE sysex[] = {0xF0, 0x7E, 0x01, 0xF7};
    new CEventSysEx(nullptr, pStream, 30, sysex, 4, true);
    new CEventLyric(nullptr, pStream, 40, "la", true);
    const BYTE data[] = {0x01};
    new CEventPassThrough(nullptr, pStream, 50, 0x21, data, 1, true);
    EXPECT_EQ(Write().chunks[1], std::string("00 B3 07 64 00 B3 01 05 00 B3 21 03 0A E3 00 40 "
                                             "0A C3 09 0A F0 03 7E 01 F7 0A FF 05 02 6C 61 "
                                             "0A FF 21 01 01 ") +
                                     kEnd);
}

TEST_F(MidiExport, WritesNamedBatchesOnceIntoTheFirstTrackOfTheirDevice) {
    CNamedSysEx* pBatch = song->GetNamedSysExList()->AddNew(nullptr);
    const BYTE data[] = {0xF0, 0x41, 0xF7};
    pBatch->SetData(nullptr, data, 3);
    pBatch->SetDeviceName(nullptr, "Synth");
    pBatch->SetSendToDevice(nullptr, true);
    // The first track uses another device and two tracks share the batch's device. The batch must
    // therefore skip chunk 1, go into chunk 2 and not be repeated in chunk 3.
    CTrack* pOther = AddTrack("", 0, 128);
    pOther->SetDeviceName(nullptr, "Other");
    for (int i = 0; i < 2; ++i) {
        AddTrack("", 1, 128)->SetDeviceName(nullptr, "Synth");
    }
    for (int round = 0; round < 2; ++round) { // a second file writes them again
        const ParsedFile file = Write();
        ASSERT_EQ(file.chunks.size(), 4u);
        EXPECT_EQ(file.chunks[1], kEnd);
        EXPECT_EQ(file.chunks[2], std::string("00 F0 02 41 F7 ") + kEnd);
        EXPECT_EQ(file.chunks[3], kEnd);
    }
}

TEST_F(MidiExport, WritesTheConductorFirstAndEveryOtherStaffOnce) {
    CTrack* pA = AddTrack("A", 0, 128);
    CTrack* pB = AddTrack("B", 1, 128);
    song->SyncStaffArrangements(nullptr);
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    // The conductor's staff moves to the end, and B before A.
    CStaffDescription* pConductorStaff = pArrangement->FindStaffOfTrack(conductor);
    CStaffDescription* pStaffA = pArrangement->FindStaffOfTrack(pA);
    CStaffDescription* pStaffB = pArrangement->FindStaffOfTrack(pB);
    ASSERT_NE(pStaffA, nullptr);
    ASSERT_NE(pStaffB, nullptr);
    // The flag tells the side: false puts B before A, and true below puts the conductor after A.
    // The staves then run B, A, conductor.
    pArrangement->MoveStaff(nullptr, pStaffB, false, pStaffA);
    if (pConductorStaff != nullptr) {
        pArrangement->MoveStaff(nullptr, pConductorStaff, true, pStaffA);
    }
    CMemFile out;
    // Saves directly, because Write() would sync the arrangements once more after the moves. The
    // names 42 and 41 show that the other chunks follow the staves, B before A.
    SaveMidiFile(pArrangement, song.get(), &out, nullptr, nullptr);
    ParsedFile file;
    ASSERT_TRUE(Parse(out.Detach(), file));
    ASSERT_EQ(file.chunks.size(), 3u);
    EXPECT_EQ(file.chunks[0], std::string(kFourFour) + " " + kEnd);
    EXPECT_EQ(file.chunks[1], std::string("00 FF 03 01 42 ") + kEnd);
    EXPECT_EQ(file.chunks[2], std::string("00 FF 03 01 41 ") + kEnd);
}

// ---------------------------------------------------------------- the song stays as it was

// A file that fails after so many bytes.
class FailingFile : public CMemFile {
public:
    explicit FailingFile(size_t limit) : m_limit(limit) {}
    void Write(const void* buffer, UINT count) override {
        // The check comes before the copy, so a refused call adds no bytes. It goes by the
        // position and not by a running sum, so a write further back, such as a patched chunk
        // length, passes as long as it ends within the limit.
        if (GetPosition() + count > m_limit) {
            throw CFileException(CFileException::diskFull, "out.mid", 28, "disk full");
        }
        CMemFile::Write(buffer, count);
    }

private:
    size_t m_limit;
};

class MidiExportUndo : public test::SongFixture {
public:
    MidiExportUndo() {
        new CEventLyric(nullptr, track->GetEventStream(), 0, "la", true);
        // The sync may change the song itself, so it is done before the tests take their bytes.
        // The comparison then shows only what saving does.
        song->SyncStaffArrangements(nullptr);
    }
};

TEST_F(MidiExportUndo, SavingLeavesTheSongAndItsHistoryAsTheyWere) {
    const test::Bytes before = Current();
    // Equal bytes would not reveal an undo step left behind, so the count of transactions and the
    // depth are compared as well.
    const int nTransactions = undo.GetTransactionCount();
    CMemFile out;
    SaveMidiFile(song->GetStaffArrangement(), song.get(), &out, nullptr, nullptr);
    EXPECT_TRUE(test::SameBytes(before, Current()));
    EXPECT_EQ(undo.GetTransactionCount(), nTransactions);
    EXPECT_EQ(undo.GetDepth(), 0);

    // Without undo history the song is prepared under a manager of the writer's own.
    song->EnableUndo(FALSE);
    CMemFile again;
    SaveMidiFile(song->GetStaffArrangement(), song.get(), &again, nullptr, nullptr);
    EXPECT_TRUE(test::SameBytes(before, Current()));
    EXPECT_EQ(out.Detach(), again.Detach());
}

TEST_F(MidiExportUndo, AFailedWriteUndoesItsOwnPreparation) {
    const test::Bytes before = Current();
    const int nTransactions = undo.GetTransactionCount();
    // The header chunk takes 14 bytes, so 10 fails inside it and the larger limits after it. Each
    // round starts from the song the last failure left, so leftovers of one round would show in
    // the next.
    for (size_t limit : {size_t(10), size_t(30), size_t(60)}) {
        SCOPED_TRACE(limit);
        FailingFile out(limit);
        EXPECT_THROW(SaveMidiFile(song->GetStaffArrangement(), song.get(), &out, nullptr, nullptr),
                     CFileException);
        EXPECT_TRUE(test::SameBytes(before, Current()));
        EXPECT_EQ(undo.GetTransactionCount(), nTransactions);
        EXPECT_EQ(undo.GetDepth(), 0);
    }
}

// ---------------------------------------------------------------- round trip

TEST(MidiExportRoundTrip, ImportExportImportGivesTheSameEvents) {
    // The file has 96 ticks per quarter and the export writes 480, so the second import reads
    // other times than the first. Ev(48, {64, 90}) relies on running status, and velocity 0 ends a
    // note.
    const Bytes file =
        Smf(1, 96,
            {Cat({TempoMeta(0, 500000), TimeSig(0, 3, 2), KeySigMeta(0, -2, 0), kEndOfTrack}),
             Cat({MetaText(0, 3, "Piano"), Ev(0, {0xC0, 5}), Ev(0, {0xB0, 7, 90}),
                  Ev(0, {0x90, 60, 100}), Ev(48, {64, 90}), Ev(48, {60, 0}), Ev(0, {64, 0}),
                  Ev(0, {0xF0, 0x03, 0x01, 0x02, 0xF7}), Ev(96, {0xE0, 0, 64}),
                  Ev(100, {0x90, 72, 1}), Ev(1, {0x80, 72, 1}), kEndOfTrack}),
             Cat({MetaText(0, 3, "Bass"), Ev(0, {0x91, 36, 100}), Ev(960, {0x81, 36, 0}),
                  kEndOfTrack})});
    auto first = NewSong();
    ImportBytes(*first, file);
    auto second = NewSong();
    ImportBytes(*second, ExportBytes(*first));
    EXPECT_EQ(Meters(first->GetConductor()), Meters(second->GetConductor()));
    const std::vector<std::string> a = SongLines(*first);
    const std::vector<std::string> b = SongLines(*second);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a[0], b[0]);
    // The written program and bank come first at 0.
    EXPECT_EQ(b[1],
              "Piano [0,5]: 0 C0=0 | 0 P5 | " + a[1].substr(std::string("Piano [0,5]: ").size()));
    EXPECT_EQ(b[2],
              "Bass [1,0]: 0 C0=0 | 0 P0 | " + a[2].substr(std::string("Bass [1,0]: ").size()));
}

} // namespace

namespace {

// An imported file written again keeps its key signature, and its tracks start with their
// first note, not with a release of a pitch that never sounded.
TEST(MidiExportRoundTrip, TheKeySignatureStaysAndNoTrackStartsWithARelease) {
    const Bytes file =
        Smf(1, 96,
            {Cat({TempoMeta(0, 500000), TimeSig(0, 4, 2), KeySigMeta(0, -2, 0), kEndOfTrack}),
             Cat({MetaText(0, 3, "Piano"), Ev(0, {0x90, 62, 100}), Ev(96, {0x80, 62, 0}),
                  Ev(0, {0x90, 70, 100}), Ev(96, {0x80, 70, 0}), kEndOfTrack})});
    auto song = NewSong();
    ImportBytes(*song, file);
    ParsedFile written;
    ASSERT_TRUE(Parse(ExportBytes(*song), written));
    ASSERT_EQ(written.chunks.size(), 2u);
    EXPECT_NE(written.chunks[0].find("FF 59 02 FE 00"), std::string::npos) << written.chunks[0];
    const std::string& track = written.chunks[1];
    const size_t firstRelease = track.find(" 80 ");
    const size_t firstNote = track.find(" 90 ");
    ASSERT_NE(firstNote, std::string::npos) << track;
    EXPECT_TRUE(firstRelease == std::string::npos || firstRelease > firstNote) << track;
}

} // namespace
