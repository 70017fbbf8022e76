// MIDI file import: hand-built files read into songs, compared with the expected songs
// as text (format 0 and 1, RIFF, running status, system exclusive, karaoke and XF texts,
// rescaling, meters, keys, names), the XF chord names, undo of an import, and malformed
// files that must end in a numbered error or a partial song.
#include "SmfBuild.h"

#include "SongBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::smf;

// A chunk with nothing but conductor events, which leaves no track of its own after import. The
// last argument of TimeSig is the power of two of the denominator, so 4, 2 means 4/4.
const Bytes kTempoTrack = Cat({TempoMeta(0, 500000), TimeSig(0, 4, 2), kEndOfTrack});

// The first line is the conductor, then one line per track: name, [channel,program] and the
// events, each beginning with its tick. "0 N60 v100 -480 r64" is pitch 60 from 0 to 480 with
// velocity 100 and release velocity 64. Channel 16 appears in the cases here for tracks without a
// channel message. The meters are runs of measures: "4/4*2 3/4*1" is two measures of 4/4 and one
// of 3/4.
struct ImportCase {
    const char* name;
    Bytes file;
    std::vector<std::string> lines; // SongLines of the song read
    const char* meters;
};

void CheckCases(const std::vector<ImportCase>& cases) {
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = NewSong();
        // A throw ends CheckCases at once, so the cases after it do not run. A wrong line or meter
        // is only noted, and the next case follows.
        ASSERT_NO_THROW(ImportBytes(*song, c.file));
        EXPECT_EQ(SongLines(*song), c.lines);
        EXPECT_EQ(Meters(song->GetConductor()), c.meters);
    }
}

TEST(MidiImport, BuildsTracksForFormatsZeroAndOne) {
    // In the first case the 3/4 arrives at 3840, after two 4/4 measures of 1920 ticks. The last
    // note ends at 4480, inside the first 3/4 measure, so one is enough. In the second case the
    // program change at 240 sets the track's program, and an unnamed track takes its name from
    // that program, 41 being Viola.
    CheckCases({
        {"format 1: the chunk of tempo and meters leaves no track",
         Smf(1, 480,
             {Cat({TempoMeta(0, 600000), TimeSig(0, 4, 2), TimeSig(3840, 3, 2), kEndOfTrack}),
              Cat({MetaText(0, 3, "Piano"), Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0}),
                   Ev(3520, {0x90, 62, 90}), Ev(480, {0x80, 62, 0}), kEndOfTrack})}),
         {"conductor: 0 T600000", "Piano [0,0]: 0 N60 v100 -480 r64 | 4000 N62 v90 -4480 r64"},
         "4/4*2 3/4*1"},
        {"format 0: a track per channel and one for the lyrics",
         Smf(0, 480,
             {Cat({MetaText(0, 5, "Hel"), Ev(0, {0x90, 60, 100}), Ev(0, {0x99, 36, 110}),
                   MetaText(240, 5, "lo "), Ev(0, {0x80, 60, 0}), Ev(0, {0x89, 36, 0}),
                   Ev(0, {0xC0, 41}), kEndOfTrack})}),
         {"conductor: ", "Lyrics [16,0]: 0 L'Hel-' | 240 L'lo'",
          "Viola [0,41]: 0 N60 v100 -240 r64 | 240 P41",
          "Acoustic Grand Piano [9,0]: 0 N36 v110 -240 r64"},
         "4/4*1"},
        {"format 0: a system-exclusive message goes to the channel-0 track",
         Smf(0, 480,
             {Cat({Ev(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7}), Ev(0, {0x93, 64, 80}),
                   Ev(480, {0x83, 64, 0}), kEndOfTrack})}),
         {"conductor: ", "Acoustic Grand Piano [0,0]: 0 X F0 7E 01 F7",
          "Acoustic Grand Piano [3,0]: 0 N64 v80 -480 r64"},
         "4/4*1"},
        {"format 2 is read as a track per chunk",
         Smf(2, 480,
             {Cat({Ev(0, {0x91, 60, 100}), Ev(480, {0x81, 60, 0}), kEndOfTrack}),
              Cat({Ev(0, {0x92, 62, 100}), Ev(480, {0x82, 62, 0}), kEndOfTrack})}),
         {"conductor: ", "Acoustic Grand Piano [1,0]: 0 N60 v100 -480 r64",
          "Acoustic Grand Piano [2,0]: 0 N62 v100 -480 r64"},
         "4/4*1"},
        {"a file wrapped in RIFF RMID",
         [] {
             const Bytes smf =
                 Smf(1, 480, {Cat({Ev(0, {0x90, 60, 100}), Ev(960, {0x80, 60, 0}), kEndOfTrack})});
             // RIFF sizes are little-endian, unlike those of the MIDI file inside. The outer size
             // counts what follows it: 4 bytes for RMID, 4 for data, 4 for the inner size and then
             // the file, hence the 12.
             return Cat({Id("RIFF"), Le32(DWORD(smf.size() + 12)), Id("RMID"), Id("data"),
                         Le32(DWORD(smf.size())), smf});
         }(),
         {"conductor: ", "Acoustic Grand Piano [0,0]: 0 N60 v100 -960 r64"},
         "4/4*1"},
        {"a header without tracks gives an empty song", MThd(1, 0, 480), {"conductor: "}, ""},
    });
}

TEST(MidiImport, ReadsRunningStatusAndSystemExclusiveMessages) {
    // The MIDI file standard has meta events and system exclusive cancel running status, yet the
    // reader must go on with 90 after both: {64, 80} follows a text and {62, 0} follows an F0
    // message. Of the two notes at 0, the longer one is listed first. The track ends up on channel
    // 1, that of its last messages, although its notes came on channel 0. In the second case only
    // an event at tick 0 is kept, and no measure is made.
    CheckCases({
        {"running status, with note-on velocity 0 as note-off, across meta and F0",
         Smf(1, 480,
             {Cat({Ev(0, {0x90, 60, 100}), Ev(0, {62, 90}), Ev(240, {60, 0}), MetaText(0, 1, "x "),
                   Ev(0, {64, 80}), Ev(0, {0xF0, 0x02, 0x01, 0xF7}), Ev(240, {62, 0}),
                   Ev(0, {64, 0}), Ev(0, {0xB1, 7, 100}), Ev(10, {10, 64}), kEndOfTrack})}),
         {"conductor: ",
          "Acoustic Grand Piano [1,0]: 0 N62 v90 -480 r64 | 0 N60 v100 -240 r64 | 240 Y01:78 20 | "
          "240 X F0 01 F7 | 240 N64 v80 -480 r64 | 480 C7=100 | 490 C10=64"},
         "4/4*1"},
        {"an F0 packet without F7 is kept as it came; its F7 continuation is not a message",
         Smf(1, 480,
             {Cat({Ev(0, {0xF0, 0x03, 0x43, 0x12, 0x00}), Ev(10, {0xF7, 0x02, 0x34, 0xF7}),
                   Ev(0, {0xF7, 0x01, 0x55}), kEndOfTrack})}),
         {"conductor: ", "Acoustic Grand Piano [16,0]: 0 X F0 43 12 00"},
         ""},
    });
}

TEST(MidiImport, RescalesEveryTimeTo480TicksPerQuarter) {
    struct Scale {
        int division;
        DWORD first;  // file ticks of the note-on
        DWORD length; // file ticks to its note-off
        const char* expected;
    };
    // Start and end are each scaled from the absolute file tick and truncated, so rounding does
    // not add up. At 960 per quarter, 1001 gives 500 and 1960 gives 980; scaling the length 959 by
    // itself would give 479 and an end at 979. A note whose start and end fall on one tick gets
    // length 1.
    const Scale scales[] = {
        {96, 96, 96, "480 N60 v100 -960 r64"},     {96, 1, 1, "5 N60 v100 -10 r64"},
        {384, 384, 96, "480 N60 v100 -600 r64"},   {384, 100, 300, "125 N60 v100 -500 r64"},
        {960, 960, 1, "480 N60 v100 -481 r64"}, // 960.. 961 is 480.5: truncated, then length 1
        {960, 1001, 959, "500 N60 v100 -980 r64"}, {1000, 999, 1, "479 N60 v100 -480 r64"},
    };
    for (const Scale& s : scales) {
        SCOPED_TRACE(s.division);
        auto song = NewSong();
        ImportBytes(
            *song,
            Smf(1, s.division,
                {Cat({Ev(s.first, {0x90, 60, 100}), Ev(s.length, {0x80, 60, 0}), kEndOfTrack})}));
        EXPECT_EQ(TrackEvents(TrackAt(*song, 1)), s.expected);
    }
    // Meters follow the rescaled time: 3/4 arrives at file tick 768 of division 96.
    auto song = NewSong();
    // File tick 768 becomes 3840, two 4/4 measures. The note ends at file tick 960, song tick
    // 4800, inside the 3/4 measure that runs to 5280.
    ImportBytes(*song, Smf(1, 96,
                           {Cat({TimeSig(0, 4, 2), TimeSig(768, 3, 2), Ev(96, {0x90, 60, 100}),
                                 Ev(96, {0x80, 60, 0}), kEndOfTrack})}));
    EXPECT_EQ(Meters(song->GetConductor()), "4/4*2 3/4*1");
}

TEST(MidiImport, BuildsMeasuresFromTimeSignatures) {
    const Bytes note = Cat({Ev(0, {0x90, 60, 100}), Ev(60, {0x80, 60, 0})});
    struct MeterCase {
        const char* name;
        int division;
        Bytes track;
        const char* meters;
    };
    // In the first case the 6/8 at 2000 moves back to the barline at 1920. The last note ends at
    // 6001, so three measures of 1440 ticks are needed, up to 6240. 13/1 takes 24960 ticks and
    // stays, 16/1 would take 30720 and becomes 4/4. A 3/4 measure at 15360 per quarter has 46080
    // file ticks but only 1440 song ticks. In the last case three measures end at 4320, just where
    // the last note starts, so a fourth is added.
    const MeterCase cases[] = {
        {"a meter takes effect at the last barline at or before it", 480,
         Cat({TimeSig(0, 4, 2), TimeSig(2000, 6, 3), Ev(4000, {0x90, 60, 1}), Ev(1, {0x80, 60, 0}),
              kEndOfTrack}),
         "4/4*1 6/8*3"},
        {"13/1 fits a measure at 960 per quarter", 960, Cat({TimeSig(0, 13, 0), note, kEndOfTrack}),
         "13/1*1"},
        {"a measure of 30000 song ticks or more is 4/4", 960,
         Cat({TimeSig(0, 16, 0), note, kEndOfTrack}), "4/4*1"},
        {"the limit is on song ticks also at 96 per quarter", 96,
         Cat({TimeSig(0, 16, 0), note, kEndOfTrack}), "4/4*1"},
        {"an ordinary 3/4 stays 3/4 at high resolutions", 15360,
         Cat({TimeSig(0, 3, 2), note, kEndOfTrack}), "3/4*1"},
        {"numerator 0 is ignored", 480, Cat({TimeSig(0, 0, 2), note, kEndOfTrack}), "4/4*1"},
        {"a denominator power that does not fit is ignored", 480,
         Cat({TimeSig(0, 3, 8), TimeSig(0, 3, 200), note, kEndOfTrack}), "4/4*1"},
        {"a 128th-note unit fits", 480, Cat({TimeSig(0, 7, 7), note, kEndOfTrack}), "7/128*1"},
        {"the last event is covered by whole measures", 480,
         Cat({TimeSig(0, 3, 2), Ev(1440 * 3, {0x90, 60, 1}), Ev(1, {0x80, 60, 0}), kEndOfTrack}),
         "3/4*4"},
    };
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = NewSong();
        ImportBytes(*song, Smf(1, c.division, {c.track}));
        EXPECT_EQ(Meters(song->GetConductor()), c.meters);
    }
    // Without meters asked for, every measure is 4/4.
    auto song = NewSong();
    // The FALSE switches the meters off, so the 3/4 in the file is passed over. The note ends at
    // 2001, just past one 4/4 measure, which takes a second one.
    ImportBytes(
        *song,
        Smf(1, 480,
            {Cat({TimeSig(0, 3, 2), Ev(2000, {0x90, 60, 1}), Ev(1, {0x80, 60, 0}), kEndOfTrack})}),
        FALSE);
    EXPECT_EQ(Meters(song->GetConductor()), "4/4*2");
}

TEST(MidiImport, PutsTempoKeysMarkersAndPassThroughIntoTheConductor) {
    auto song = NewSong();
    // Tempo 0 and the key of nine sharps are dropped, and the minor mode of the first key does not
    // show in its line. Of the two 7F events, the one beginning with 00 00 00 goes to the
    // conductor, and the one beginning with 41 appears in neither line. Only the second key has a
    // delta time, so all that follows it lies at 960.
    ImportBytes(*song, Smf(1, 480,
                           {Cat({TempoMeta(0, 0), TempoMeta(0, 500000), KeySigMeta(0, -3, 1),
                                 MetaText(0, 6, "Intro"), KeySigMeta(960, 2, 0),
                                 KeySigMeta(0, 9, 0), TempoMeta(0, 400000), Meta(0, 0x21, {0x01}),
                                 Meta(0, 0x54, {1, 2, 3, 4, 5}),
                                 Meta(0, 0x7F, {0x00, 0x00, 0x00, 0x6A, 0x10}),
                                 Meta(0, 0x7F, {0x41, 0x10}), kEndOfTrack})}));
    EXPECT_EQ(SongLines(*song),
              (std::vector<std::string>{
                  "conductor: 0 T500000 | 0 K3b | 0 M'Intro' | 960 K2# | 960 T400000 | "
                  "960 Y7F:00 00 00 6A 10",
                  // The track keeps the meta events it does not know.
                  "Acoustic Grand Piano [16,0]: 960 Y21:01 | 960 Y54:01 02 03 04 05"}));
    EXPECT_EQ(song->GetConductor()->m_bKeySignatureFromFile, 1);
}

TEST(MidiImport, TakesCopyrightAndTheShorterTrackName) {
    auto song = NewSong();
    // Blanks around a name are cut, a name of blanks only does not count, and of "Flute" and the
    // longer instrument name the shorter one wins. The text event "note " of the second chunk does
    // not reach the song's information, only its name does.
    ImportBytes(*song,
                Smf(1, 480,
                    {Cat({MetaText(0, 2, "(c) Someone"), MetaText(0, 3, " Flute "),
                          MetaText(0, 4, "Wooden Flute Section A"), MetaText(0, 3, "   "),
                          Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0}), kEndOfTrack}),
                     Cat({MetaText(0, 3, "Info track"), MetaText(0, 1, "note "), kEndOfTrack})}));
    EXPECT_EQ(song->GetCopyright(), "(c) Someone");
    CTrack* pFlute = TrackAt(*song, 1);
    EXPECT_EQ(pFlute->GetName(), "Flute");
    EXPECT_EQ(pFlute->GetShortName(), "Flute");
    // A track without notes is information about the song.
    EXPECT_EQ(TrackAt(*song, 2)->GetName(), "Info track");
    EXPECT_EQ(song->GetOtherInformation(), "Info track");
}

TEST(MidiImport, TheSequenceNameOfAnEventlessFirstTrackIsInformationAboutTheSong) {
    auto song = NewSong();
    ImportBytes(*song, Smf(1, 480,
                           {Cat({MetaText(0, 3, "Prelude in C"), kEndOfTrack}),
                            Cat({MetaText(0, 3, "Piano"), Ev(0, {0x90, 60, 100}),
                                 Ev(480, {0x80, 60, 0}), kEndOfTrack})}));
    // The first track is gone, its name is the first line of the song's information.
    EXPECT_EQ(TrackAt(*song, 1)->GetName(), "Piano");
    EXPECT_EQ(song->GetOtherInformation(), "Prelude in C");
}

TEST(MidiImport, GivesProgramsToTheTracksOfTheChannel) {
    auto song = NewSong();
    // Both tracks play on channel 2 and end with the same program, 73, which is the last one read
    // for that channel. The program changes themselves stay where they were, 0 and 19 in the first
    // track. Having no names in the file, both tracks are called after program 73.
    ImportBytes(*song, Smf(1, 480,
                           {Cat({Ev(0, {0xC2, 0}), Ev(0, {0x92, 60, 100}), Ev(480, {0x82, 60, 0}),
                                 Ev(0, {0xC2, 19}), kEndOfTrack}),
                            Cat({Ev(0, {0x92, 64, 100}), Ev(480, {0x82, 64, 0}), Ev(0, {0xC2, 73}),
                                 kEndOfTrack})}));
    EXPECT_EQ(SongLines(*song),
              (std::vector<std::string>{
                  "conductor: ", "Flute [2,73]: 0 P0 | 0 N60 v100 -480 r64 | 480 P19",
                  "Flute [2,73]: 0 N64 v100 -480 r64 | 480 P73"}));
}

TEST(MidiImport, DeletesNotesThatNeverEnd) {
    // Pitch 60 has no release and goes, and the release of 70 without a note is passed over. The
    // second chunk loses its only note but keeps its track.
    CheckCases({{"unended notes go; their track may stay empty",
                 Smf(1, 480,
                     {Cat({Ev(0, {0x90, 60, 100}), Ev(0, {0x90, 62, 100}), Ev(480, {0x80, 62, 0}),
                           Ev(0, {0x80, 70, 0}), kEndOfTrack}),
                      Cat({Ev(0, {0x90, 40, 100}), kEndOfTrack})}),
                 {"conductor: ", "Acoustic Grand Piano [0,0]: 0 N62 v100 -480 r64",
                  "Acoustic Grand Piano [0,0]: "},
                 "4/4*1"}});
}

TEST(MidiImport, ReadsKaraokeFiles) {
    // Lines that begin with "@" become no events, yet their delta times still count: "@Tsong"
    // moves the note to 480. ImportBytes returns whether the file was taken as karaoke.
    const Bytes file =
        Smf(1, 480,
            {Cat({MetaText(0, 1, "@KMIDI KARAOKE FILE"), MetaText(0, 1, "@LENGL"),
                  MetaText(0, 1, "Hel"), MetaText(240, 1, "lo "), MetaText(240, 1, "@Tsong"),
                  Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0}), kEndOfTrack})});
    auto song = NewSong();
    EXPECT_TRUE(ImportBytes(*song, file));
    EXPECT_EQ(TrackEvents(TrackAt(*song, 1)), "0 L'Hel-' | 240 L'lo' | 480 N60 v100 -960 r64");

    // A file already known as karaoke drops "@" texts without the marker; the marker
    // counts only at tick 0.
    const Bytes plain = Smf(1, 480,
                            {Cat({MetaText(0, 1, "@x"), MetaText(10, 1, "@KMIDI KARAOKE FILE"),
                                  MetaText(10, 1, "@y "), kEndOfTrack})});
    song = NewSong();
    EXPECT_FALSE(ImportBytes(*song, plain));
    // Outside a karaoke file the texts are kept as they came, as no lyrics.
    EXPECT_EQ(TrackEvents(TrackAt(*song, 1)), "0 Y01:" + Hex(Str("@x")) +
                                                  " | 10 Y01:" + Hex(Str("@KMIDI KARAOKE FILE")) +
                                                  " | 20 Y01:" + Hex(Str("@y ")));
    song = NewSong();
    // The third argument asks for the meters, the fourth says that the file is known to be
    // karaoke. All its texts begin with "@" and are dropped, so no track is made and the count of
    // 1 is the conductor alone.
    EXPECT_TRUE(ImportBytes(*song, plain, TRUE, TRUE));
    EXPECT_EQ(song->GetTrackList()->GetCount(), 1);
}

// A plain text among a karaoke file's "@" header lines, at the time of the line before it,
// is a remark of the header: it is kept as a text, not sung under the first note.
TEST(MidiImport, KeepsARemarkAmongTheKaraokeHeaderLinesAsText) {
    const Bytes note = Cat({Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0})});
    const Bytes header = Cat({MetaText(0, 1, "@KMIDI KARAOKE FILE"), MetaText(0, 1, "@V0100")});
    struct Case {
        const char* name;
        Bytes chunk;
        std::string events; // of the track the chunk makes
    };
    // A text is a remark only when it has the time of the header line before it and another header
    // line still follows. In the first case "DURATION" meets both conditions. "\\Twin" shares tick
    // 240 with "@LENGL", but no header line comes after it, so it is sung. In the last case two
    // syllables on one tick are joined into a single lyric.
    const std::vector<Case> cases = {
        {"remarks between two header lines",
         Cat({header, MetaText(0, 1, "DURATION: 46"), MetaText(0, 1, "TEMPO: 120"),
              MetaText(240, 1, "@LENGL"), MetaText(0, 1, "\\Twin"), MetaText(240, 1, "kle "), note,
              kEndOfTrack}),
         "0 Y01:" + Hex(Str("DURATION: 46")) + " | 0 Y01:" + Hex(Str("TEMPO: 120")) +
             " | 240 L'\\Twin-' | 480 L'kle' | 480 N60 v100 -960 r64"},
        {"words that begin at the header's time",
         Cat({header, MetaText(0, 1, "Hel"), MetaText(240, 1, "lo "), note, kEndOfTrack}),
         "0 L'Hel-' | 240 L'lo' | 240 N60 v100 -720 r64"},
        {"a word at the header's time that no header line follows",
         Cat({header, MetaText(0, 1, "Hel"), MetaText(0, 1, "lo "), note, kEndOfTrack}),
         "0 L'Hel-lo' | 0 N60 v100 -480 r64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = NewSong();
        EXPECT_TRUE(ImportBytes(*song, Smf(1, 480, {c.chunk})));
        EXPECT_EQ(TrackEvents(TrackAt(*song, 1)), c.events);
    }
}

// The signs that a copyright text writes as HTML does are the signs themselves.
TEST(MidiImport, TakesTheSignsOfACopyrightWrittenAsHtml) {
    auto song = NewSong();
    ImportBytes(*song, Smf(1, 480,
                           {Cat({MetaText(0, 2, "&copy; 2002-2010 Bob &lt;bob@example.org&gt;"),
                                 Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0}), kEndOfTrack})}));
    EXPECT_EQ(song->GetCopyright(), "\xA9 2002-2010 Bob <bob@example.org>");
}

// A one-track file gets its "Lyrics" track only for real lyrics: lyric events, or the
// text events of a karaoke file. Any other text is kept, and written back, but is no lyric.
TEST(MidiImport, GivesAOneTrackFileALyricsTrackOnlyForItsLyrics) {
    const Bytes notes = Cat({Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0})});
    CheckCases({
        {"a title and a direction as text events make no lyrics",
         Smf(0, 480,
             {Cat({MetaText(0, 1, "Sonata"), notes, MetaText(0, 1, "dolce"), kEndOfTrack})}),
         {"conductor: ", "Acoustic Grand Piano [0,0]: 0 Y01:" + Hex(Str("Sonata")) +
                             " | 0 N60 v100 -480 r64 | 480 Y01:" + Hex(Str("dolce"))},
         "4/4*1"},
        {"text events of a karaoke file are its lyrics",
         Smf(0, 480,
             {Cat({MetaText(0, 1, "@KMIDI KARAOKE FILE"), MetaText(0, 1, "@TSong"),
                   MetaText(0, 1, "La "), notes, kEndOfTrack})}),
         {"conductor: ", "Lyrics [16,0]: 0 L'La'",
          "Acoustic Grand Piano [0,0]: 0 N60 v100 -480 r64"},
         "4/4*1"},
        {"lyric events beside a text event",
         Smf(0, 480, {Cat({MetaText(0, 1, "Song"), MetaText(0, 5, "La "), notes, kEndOfTrack})}),
         {"conductor: ", "Lyrics [16,0]: 0 L'La'",
          "Acoustic Grand Piano [0,0]: 0 Y01:" + Hex(Str("Song")) + " | 0 N60 v100 -480 r64"},
         "4/4*1"},
    });
    auto song = NewSong();
    ImportBytes(*song, Smf(0, 480, {Cat({MetaText(0, 1, "Sonata"), notes, kEndOfTrack})}));
    // The bytes searched for include the delta time 0, so the text must be written at its old
    // place at the start of the song and not merely somewhere in the file.
    const std::string written = Hex(ExportBytes(*song));
    EXPECT_NE(written.find(Hex(MetaText(0, 1, "Sonata"))), std::string::npos) << written;
}

TEST(MidiImport, RemovesAddedHyphensWhenFewSyllablesEndWithABlank) {
    auto song = NewSong();
    // Elsewhere the reader adds a hyphen to a syllable without a blank, as in "Hel-". Here only
    // one of six syllables, "zing ", ends with a blank, so the file does not mark its word ends
    // and the added hyphens are taken back. The hyphen of "sweet-" came from the file and has to
    // stay.
    ImportBytes(*song,
                Smf(1, 480,
                    {Cat({MetaText(0, 5, "A"), MetaText(10, 5, "ma"), MetaText(10, 5, "zing "),
                          MetaText(10, 5, "grace"), MetaText(10, 5, "how"),
                          MetaText(10, 5, "sweet-"), kEndOfTrack})}));
    EXPECT_EQ(TrackEvents(TrackAt(*song, 1)),
              "0 L'A' | 10 L'ma' | 20 L'zing' | 30 L'grace' | 40 L'how' | 50 L'sweet-'");
}

TEST(MidiImport, ReadsTheXFTextsAndChords) {
    const std::string header = "XFhd:1999:JP:Pop:8beat:Piano";
    const std::string line = "XFln:L1:Song Title:Composer:Lyricist:Arranger:Performer:Me";
    auto song = NewSong();
    // The title and the performer come from the XFln text, the style fields "Pop" and "8beat" from
    // the XFhd text. The first chord has root 31 and type 13 in hex, that is 19, so C7. Chord
    // names go to the conductor, while the raw 7F events stay in the track. The two texts that
    // were read gain a zero byte at their end; the later XFhd text does not and changes no field.
    ImportBytes(*song, Smf(1, 480,
                           {Cat({MetaText(0, 1, header), MetaText(0, 1, line),
                                 Meta(0, 0x7F, {0x43, 0x7B, 0x01, 0x31, 0x13, 0x31, 0x13}),
                                 Meta(480, 0x7F, {0x43, 0x7B, 0x01, 0x25, 0x08, 0x7F, 0}),
                                 MetaText(0, 1, "XFhd:later"), kEndOfTrack})}));
    EXPECT_EQ(song->GetImportedInfo(0), "Song Title");
    EXPECT_EQ(song->GetImportedInfo(1), "Performer");
    EXPECT_EQ(song->GetImportedInfo(2), "Pop");
    EXPECT_EQ(song->GetImportedInfo(3), "8beat");
    EXPECT_EQ(TrackEvents(song->GetConductor()), "0 H'C7' | 480 H'Gbm'");
    EXPECT_EQ(TrackEvents(TrackAt(*song, 1)),
              "0 Y01:" + Hex(Cat({Str(header), {0}})) + " | 0 Y01:" + Hex(Cat({Str(line), {0}})) +
                  " | 0 Y7F:43 7B 01 31 13 31 13 | 480 Y7F:43 7B 01 25 08 7F 00 | 480 Y01:" +
                  Hex(Str("XFhd:later")));
}

TEST(MidiImport, NamesXFChords) {
    struct Chord {
        int root;
        int type;
        const char* text;
    };
    // The low hex digit of the root is the note, 1 for C to 7 for B, and 0 gives a blank. The high
    // digit is the accidental: 3 is none, 2 down to 0 are one to three flats, 4 to 6 go up to
    // three sharps, and 7 also shows none. So 0x22 with type 8 is Dbm. Type 34 replaces the whole
    // name, and types beyond it leave the bare root.
    const Chord chords[] = {
        {0x31, 0, "C"},          {0x31, 1, "C6"},         {0x22, 8, "Dbm"},
        {0x13, 19, "Ebb7"},      {0x04, 17, "Fbbbdim"},   {0x45, 2, "G#Maj7"},
        {0x56, 33, "Ax1+2+5"},   {0x67, 20, "B###7sus4"}, {0x71, 9, "Cm6"},
        {0x30, 3, " Maj7(#11)"}, {0x31, 34, "(N.C.)"},    {0x31, 35, "C"},
        {0x31, 200, "C"},
    };
    for (const Chord& c : chords) {
        EXPECT_EQ(FormatXFChordName(c.root, c.type), c.text) << c.root << " " << c.type;
    }
}

TEST(MidiImport, IsUndoneWithTheCommandAroundIt) {
    // The log and the undo manager are declared before the song because it is given their
    // addresses: locals are destroyed in reverse order, so both outlive it.
    test::CommandLog log;
    CUndoManager undo;
    CSong song(test::CountBefore, test::CountAfter, &log, &undo, 0, true);
    song.GetConductor()->AppendMeasures(nullptr, 2, nullptr);
    song.GetTrackList()
        ->AddTrack(nullptr, true, nullptr, false)
        ->AddNote(nullptr, 0, 50, 90, 100, 64);
    const test::Bytes before = test::SongBytes(song);

    // The import runs inside the caller's transaction, which makes it one undoable step. The song
    // had a track and two measures before, and afterwards only the file's track is left, so undo
    // has to bring the old content back as well.
    song.BeginTransaction("Open MIDI File", 0);
    ImportBytes(song, Smf(1, 480,
                          {kTempoTrack, Cat({MetaText(0, 3, "Oboe"), Ev(0, {0x90, 60, 100}),
                                             Ev(480, {0x80, 60, 0}), kEndOfTrack})}));
    ASSERT_EQ(song.EndTransaction(0, TRUE), 1);
    const test::Bytes after = test::SongBytes(song);
    ASSERT_EQ(SongLines(song), (std::vector<std::string>{"conductor: 0 T500000",
                                                         "Oboe [0,0]: 0 N60 v100 -480 r64"}));
    test::ExpectUndoAndRedo(undo, song, before, after);
}

// ---------------------------------------------------------------- malformed files

// Reads the file; true when it was read or ended with a numbered reading error.
::testing::AssertionResult ReadsOrFailsWithNumber(const Bytes& file) {
    auto song = NewSong();
    // The error number outlives a call, so it is cleared first. Otherwise the catch below could
    // judge this file by the error of an earlier one.
    ClearLastError();
    try {
        ImportBytes(*song, file);
    } catch (const CNotationException&) {
        std::string text;
        const int code = GetLastError(&text);
        if (code < 902 || code > 918) {
            return ::testing::AssertionFailure() << "error " << code << ": " << text;
        }
    }
    // Whatever was read is a whole song: it writes and reads back.
    try {
        // This also runs after a failed import, on whatever the song held when the exception came.
        // Only CNotationException is caught in both places, so any other exception, such as a
        // failed allocation, makes the test fail.
        const Bytes out = ExportBytes(*song);
        auto again = NewSong();
        ImportBytes(*again, out);
    } catch (const CNotationException&) {
        return ::testing::AssertionFailure() << "the partial song does not write back";
    }
    return ::testing::AssertionSuccess();
}

Bytes RichFile() {
    // Combines much of what the reader has to tell apart: running status over controllers and
    // notes, velocity 0 as release, a lyric, system exclusive, pitch bend and a chord event. A cut
    // or a changed byte can therefore hit each of these.
    return Smf(1, 96,
               {Cat({TempoMeta(0, 500000), TimeSig(0, 3, 2), KeySigMeta(0, -2, 0),
                     MetaText(0, 6, "A"), kEndOfTrack}),
                Cat({MetaText(0, 3, "Piano"), Ev(0, {0xC0, 5}), Ev(0, {0xB0, 101, 0}),
                     Ev(0, {100, 0}), Ev(0, {6, 2}), Ev(0, {0x90, 60, 100}), Ev(48, {64, 90}),
                     Ev(48, {60, 0}), MetaText(0, 5, "la "), Ev(0, {0xF0, 0x03, 0x01, 0x02, 0xF7}),
                     Ev(96, {0x80, 64, 0}), Ev(0, {0xE0, 0, 64}),
                     Meta(0, 0x7F, {0x43, 0x7B, 0x01, 0x31, 0x13, 0x31, 0x13}), kEndOfTrack})});
}

TEST(MidiImportMalformed, TruncatedAnywhereGivesAnErrorOrAPartialSong) {
    const Bytes file = RichFile();
    for (size_t n = 0; n < file.size(); ++n) {
        EXPECT_TRUE(ReadsOrFailsWithNumber(Bytes(file.begin(), file.begin() + long(n))))
            << "cut at " << n;
    }
}

TEST(MidiImportMalformed, HugeLengthsNeverAllocateMoreThanTheFile) {
    const Bytes header = MThd(1, 1, 480);
    // Each case but the last claims more bytes than follow: in a chunk, an F0 or F7 message, a
    // text, the header or the RIFF wrapper. 0x0FFFFFFF is the largest number that four
    // variable-length bytes can hold; the F7 case runs on to a fifth byte. The last case must stay
    // at index 7, where the check below looks for it.
    const Bytes cases[] = {
        Cat({header, Id("MTrk"), Be32(0xFFFFFFFF), Ev(0, {0x90, 60, 100})}),
        Cat({header, Id("MTrk"), Be32(0x7FFFFFF0), Ev(0, {0xF0}), VarLen(0x0FFFFFFF)}),
        Cat({header, MTrk(Cat({Ev(0, {0xFF, 0x01}), VarLen(0x0FFFFFFF), Str("abc")}))}),
        Cat({header, MTrk(Cat({Ev(0, {0xF7}), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}))}),
        Cat({header, Id("XXXX"), Be32(0xFFFFFFF0), MTrk(kEndOfTrack)}),
        Cat({Id("MThd"), Be32(0xFFFFFFFF), Be16(1), Be16(1), Be16(480)}),
        Cat({Id("RIFF"), Le32(0xFFFFFFFF), Id("RMID"), Id("data"), Le32(0xFFFFFFFF), header}),
        // Huge delta times: the song's measures stop at what a score can number.
        Cat({MThd(1, 1, 480), MTrk(Cat({Ev(0x0FFFFFFF, {0x90, 60, 100}),
                                        Ev(0x0FFFFFFF, {0x80, 60, 0}), kEndOfTrack}))}),
    };
    for (const Bytes& file : cases) {
        EXPECT_TRUE(ReadsOrFailsWithNumber(file)) << Hex(file);
    }
    auto song = NewSong();
    // The two delta times add up to 536870910 ticks, or more than 279000 measures of 4/4, so the
    // count has to stop at 32767.
    ImportBytes(*song, cases[7]);
    EXPECT_EQ(song->GetConductor()->GetMeasureCount(), 32767);
}

TEST(MidiImportMalformed, GarbageAfterTheHeaderGivesAnErrorOrAPartialSong) {
    const Bytes header = MThd(1, 2, 480);
    unsigned seed = 12345;
    for (int round = 0; round < 120; ++round) {
        Bytes garbage;
        const int n = 1 + round % 97;
        for (int i = 0; i < n; ++i) {
            // A fixed seed gives the same garbage in every run, so a failing round can be
            // repeated. The unsigned product wraps by definition, and the byte is taken from bit
            // 16 upwards because the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            garbage.push_back(BYTE(seed >> 16));
        }
        // As a chunk of its own, and as the body of a track chunk.
        EXPECT_TRUE(ReadsOrFailsWithNumber(Cat({header, garbage}))) << round;
        EXPECT_TRUE(ReadsOrFailsWithNumber(Cat({header, MTrk(garbage)}))) << round;
    }
    // Bytes flipped one at a time in a good file.
    const Bytes file = RichFile();
    // The first 14 bytes are the header chunk, 8 of id and length and 6 of body, and stay as they
    // are.
    for (size_t i = 14; i < file.size(); ++i) {
        // 0x80 turns a data byte into a status byte or back, 3C into BC. 0x7F keeps that bit and
        // changes the other seven, 3C into 43, which gives wrong values, types and lengths.
        for (BYTE flip : {BYTE(0x80), BYTE(0x7F)}) {
            Bytes bad = file;
            bad[i] ^= flip;
            EXPECT_TRUE(ReadsOrFailsWithNumber(bad)) << "byte " << i << " ^ " << int(flip);
        }
    }
}

} // namespace
