// MIDI file import at the edges of what a file and a song hold: times beyond the last
// tick, chunk lengths beyond the file, status bytes inside channel messages, the anchor
// of lyrics when the inserter deletes a note, programs across many tracks of a channel,
// and how many measures a file can make.
#include "SmfBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::smf;

// The code of the error an import ends with, 0 when it succeeds.
int LimitsImportError(CSong& song, const Bytes& file) {
    ClearLastError();
    try {
        ImportBytes(song, file);
    } catch (const CNotationException&) {
        return GetLastError(nullptr);
    }
    return 0;
}

// Nine deltas of 0x0FFFFFFF: the ninth passes the last tick a song holds.
Bytes LimitsFarTrack(const Bytes& tail) {
    Bytes body;
    for (int i = 0; i < 8; ++i) {
        body = Cat({body, Ev(0x0FFFFFFF, {0xB0, 7, 100})});
    }
    body = Cat({body, Ev(0, {0x90, 60, 100}), Ev(0x0FFFFFFF, {0x80, 60, 0}), tail});
    return body;
}

TEST(MidiImportLimits, TimeBeyondTheSongEndsTheReadingWithAnError) {
    const Bytes first = Cat({Ev(0, {0x90, 64, 90}), Ev(480, {0x80, 64, 0}), kEndOfTrack});
    const struct {
        const char* name;
        Bytes file;
        const char* firstTrack;
    } cases[] = {
        {"at 480 per quarter", Smf(1, 480, {first, LimitsFarTrack(kEndOfTrack)}),
         " [0,0]: 0 N64 v90 -480 r64"},
        // The lyric after the note-off used the note that the note-off had freed.
        {"a lyric after the note-off",
         Smf(1, 480, {first, LimitsFarTrack(Cat({MetaText(0, 5, "la"), kEndOfTrack}))}),
         " [0,0]: 0 N64 v90 -480 r64"},
        // At 48 per quarter the file's ticks are multiplied by 10.
        {"one large delta at a low division",
         Smf(1, 48, {first, Cat({Ev(0x0FFFFFFF, {0x90, 60, 100}), kEndOfTrack})}),
         " [0,0]: 0 N64 v90 -4800 r64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = NewSong();
        EXPECT_EQ(LimitsImportError(*song, c.file), kMidiErrTimeTooLate);
        const std::vector<std::string> lines = SongLines(*song);
        ASSERT_GE(lines.size(), 2u);
        // The track read before stays; nothing lands at a negative time.
        EXPECT_EQ(lines[1], c.firstTrack);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(" -1"), std::string::npos) << line;
        }
    }
    // The last tick itself is still a time of the song.
    auto song = NewSong();
    EXPECT_EQ(
        LimitsImportError(*song, Smf(1, 480, {Cat({Ev(0x7FFFFFFF, {0xB0, 7, 1}), kEndOfTrack})})),
        0);
}

TEST(MidiImportLimits, TrackLongerThanAnyFileIsAnError) {
    const Bytes first = MTrk(Cat({Ev(0, {0x90, 64, 90}), Ev(480, {0x80, 64, 0}), kEndOfTrack}));
    for (DWORD length : {DWORD(0xFFFFFFFF), DWORD(0x80000000)}) {
        SCOPED_TRACE(length);
        auto song = NewSong();
        const Bytes file = Cat({MThd(1, 2, 480), first, Id("MTrk"), Be32(length),
                                Ev(0, {0x90, 60, 100}), kEndOfTrack});
        EXPECT_EQ(LimitsImportError(*song, file), kMidiErrEndNotFound);
        EXPECT_EQ(SongLines(*song)[1], " [0,0]: 0 N64 v90 -480 r64");
    }
}

// A byte with the high bit set where a data byte belongs is a status byte: the message
// before it ends there, and the byte begins the next event at the same time.
TEST(MidiImportLimits, StatusByteInsideAChannelMessageEndsIt) {
    const struct {
        const char* name;
        Bytes events;
        const char* track;
    } cases[] = {
        {"velocity", Cat({Ev(0, {0x90, 60, 0x90, 62, 100}), Ev(96, {0x80, 62, 0}), kEndOfTrack}),
         "0 N62 v100 -480 r64"},
        {"pitch",
         Cat({Ev(0, {0x90, 0x80, 62, 0}), Ev(0, {0x90, 64, 100}), Ev(96, {64, 0}), kEndOfTrack}),
         "0 N64 v100 -480 r64"},
        {"controller value under running status",
         Cat({Ev(0, {0xB0, 7, 100}), Ev(0, {1, 0xC0, 5}), Ev(0, {0x90, 60, 80}), Ev(48, {60, 0}),
              kEndOfTrack}),
         "0 C7=100 | 0 P5 | 0 N60 v80 -240 r64"},
        {"a meta event",
         Cat({Ev(0, {0x90, 60}), Bytes{0xFF, 0x01, 0x01, 'x'}, Ev(0, {0x90, 67, 70}),
              Ev(96, {67, 0}), kEndOfTrack}),
         "0 Y01:78 | 0 N67 v70 -480 r64"},
        // No end-of-track event: the status byte is the chunk's last byte.
        {"cut at the end of the track",
         Cat({Ev(0, {0x90, 65, 90}), Ev(96, {0x80, 65, 0}), Ev(0, {0x90, 67, 0x90})}),
         "0 N65 v90 -480 r64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = NewSong();
        ASSERT_EQ(LimitsImportError(*song, Smf(1, 96, {c.events})), 0);
        const std::vector<std::string> lines = SongLines(*song);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), c.track);
        // What is written back reads as the same notes.
        auto again = NewSong();
        ASSERT_EQ(LimitsImportError(*again, ExportBytes(*song)), 0);
        const std::string line = SongLines(*again).at(1);
        EXPECT_EQ(line.substr(line.size() - std::string(c.track).size()), c.track);
    }
}

// Measures reach the last event of the tracks; a time signature beyond it makes none.
TEST(MidiImportLimits, MeasuresEndWithTheLastEvent) {
    const Bytes notes = Cat({Ev(0, {0x90, 60, 100}), Ev(1440, {0x80, 60, 0}), kEndOfTrack});
    const struct {
        const char* name;
        Bytes conductor;
        const char* meters;
    } cases[] = {
        {"far time signature", Cat({TimeSig(0, 3, 2), TimeSig(0x0FFFFFFF, 2, 2), kEndOfTrack}),
         "3/4*1"},
        {"far tempo and marker",
         Cat({TimeSig(0, 3, 2), TempoMeta(0x0FFFFFFF, 400000), MetaText(0, 6, "x"), kEndOfTrack}),
         "3/4*1"},
        {"far note that never ends",
         Cat({TimeSig(0, 3, 2), Ev(0x0FFFFFFF, {0x90, 61, 100}), kEndOfTrack}), "3/4*1"},
        {"changes up to the last note",
         Cat({TimeSig(0, 2, 2), TimeSig(960, 3, 3), TimeSig(720, 5, 2), kEndOfTrack}),
         "2/4*1 3/8*1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = NewSong();
        ASSERT_EQ(LimitsImportError(*song, Smf(1, 480, {c.conductor, notes})), 0);
        EXPECT_EQ(Meters(song->GetConductor()), c.meters);
    }
}

// A delta time has at most four bytes; a longer pause is bridged with empty text events.
TEST(MidiImportLimits, LongPausesAreWrittenWithFourByteDeltas) {
    auto song = NewSong();
    // A pause of five bytes in the file read: 3 * 0x0FFFFFFF + 3 ticks.
    const Bytes file = Smf(1, 480,
                           {Cat({Ev(0, {0xC0, 5}), Ev(0x30000000, {0x90, 60, 100}),
                                 Ev(10, {0x80, 60, 0}), kEndOfTrack})});
    ASSERT_EQ(LimitsImportError(*song, file), 0);
    const Bytes out = ExportBytes(*song);
    const Bytes bridge = Cat({VarLen(0x0FFFFFFF), {0xFF, 0x01, 0x00}});
    int bridges = 0;
    for (auto it = out.begin();
         (it = std::search(it, out.end(), bridge.begin(), bridge.end())) != out.end(); ++it) {
        ++bridges;
    }
    EXPECT_EQ(bridges, 3);
    auto again = NewSong();
    ASSERT_EQ(LimitsImportError(*again, out), 0);
    const std::string line = SongLines(*again).at(1);
    EXPECT_NE(line.find("805306368 N60 v100 -805306378"), std::string::npos) << line;
}

// A program change gives its program to every track on its channel at that moment: not
// to a track that comes to the channel later, nor to one that has left it.
TEST(MidiImportLimits, ProgramChangesReachTheTracksOnTheirChannelThen) {
    const Bytes note1 = Cat({Ev(0, {0x91, 60, 100}), Ev(480, {0x81, 60, 0})});
    const Bytes note2 = Cat({Ev(0, {0x92, 60, 100}), Ev(480, {0x82, 60, 0})});
    auto song = NewSong();
    ASSERT_EQ(
        LimitsImportError(
            *song, Smf(1, 480,
                       {// On channel 1 when track 2 changes its program.
                        Cat({note1, kEndOfTrack}), Cat({Ev(0, {0xC1, 40}), note1, kEndOfTrack}),
                        Cat({note2, kEndOfTrack}),
                        // Comes to channel 1 after the change to 40: keeps its own.
                        Cat({Ev(0, {0xC3, 7}), Ev(0, {0x93, 50, 90}), Ev(10, {0x83, 50, 0}), note1,
                             kEndOfTrack}),
                        Cat({Ev(0, {0xC2, 20}), note2, kEndOfTrack})})),
        0);
    std::vector<std::string> programs;
    const std::vector<std::string> lines = SongLines(*song);
    for (auto it = lines.begin() + 1; it != lines.end(); ++it) {
        const std::string& line = *it;
        programs.push_back(line.substr(line.find('['), line.find(']') - line.find('[') + 1));
    }
    EXPECT_EQ(programs,
              (std::vector<std::string>{"[1,40]", "[1,40]", "[2,20]", "[1,7]", "[2,20]"}));
}

TEST(MidiImportLimits, InserterForgetsTheAnchorOfANoteItDeletes) {
    auto song = NewSong();
    CTrack* track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    CRecordEventInserter inserter(track->GetEventStream(), FALSE);
    CEvent* anchor = nullptr;
    inserter.SetAnchorSlot(&anchor);
    // A note-off before its note-on, and a note-on of the same pitch a tick after another.
    anchor = inserter.NoteOn(100, 60, 90);
    EXPECT_EQ(inserter.NoteOff(50, 60, 0), nullptr);
    EXPECT_EQ(anchor, nullptr);
    anchor = inserter.NoteOn(200, 62, 90);
    CEvent* second = inserter.NoteOn(201, 62, 90);
    EXPECT_EQ(anchor, nullptr);
    // Another event as the anchor stays.
    anchor = second;
    inserter.NoteOn(300, 64, 90);
    EXPECT_EQ(anchor, second);
    EXPECT_EQ(inserter.Lyric(201, "la", anchor)->GetTime(), 201);
}

} // namespace
