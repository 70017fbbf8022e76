// The transcription driver over songs read from small MIDI files: which tracks it
// transcribes, where the keys come from, notes that quantise together, rest removal.
#include "SmfBuild.h"
#include "SongBytes.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/core/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// A format-1 file at 480 ticks per quarter: a conductor chunk with 4/4, 120 bpm and the
// given key metas, then one track of notes (tick, pitch, length) on channel 0.
struct Note {
    // Absolute tick from the start of the file; NotesChunk turns it into the delta times the chunk
    // needs.
    int tick;
    int pitch;
    // In ticks, so the note-off stands at tick + length. It has to be above zero: offs sort before
    // ons at one tick, and a zero-length note would have its off written ahead of its own on.
    int length;
};

// Splits each note into an on and an off message with absolute ticks, orders them, then writes
// each with its distance from the message before. The notes may therefore overlap or come in any
// order. {0, 60, 240} and {6, 60, 960} give messages at 0, 6, 240 and 966, written with deltas 0,
// 6, 234 and 726.
Bytes NotesChunk(const std::vector<Note>& notes) {
    // Note-ons and note-offs by time (offs first at a tick).
    struct Message {
        int tick;
        bool on;
        int pitch;
    };
    std::vector<Message> messages;
    for (const Note& n : notes) {
        messages.push_back({n.tick, true, n.pitch});
        messages.push_back({n.tick + n.length, false, n.pitch});
    }
    // Offs go first at a shared tick so that a note starting where another of the same pitch ends
    // isn't cut off by the earlier note's off. The stable sort keeps messages that tie on both
    // tick and kind in the order of the list, which makes the bytes repeatable.
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
        return a.tick < b.tick || (a.tick == b.tick && !a.on && b.on);
    });
    Bytes body;
    // Tick of the message last written; the next delta is measured from it.
    int nAt = 0;
    for (const Message& m : messages) {
        // Status 0x90 is note-on and 0x80 note-off, both on channel 0. The velocities are fixed,
        // 100 for the on and 64 for the off, as no test here varies them.
        body = smf::Cat({body, smf::Ev(m.tick - nAt, {BYTE(m.on ? 0x90 : 0x80), BYTE(m.pitch),
                                                      BYTE(m.on ? 100 : 64)})});
        nAt = m.tick;
    }
    return smf::Cat({body, smf::kEndOfTrack});
}

// The key metas follow two events of delta 0, so their first delta counts from tick 0 and later
// ones from the key meta before. KeySigMeta(1920, -3, 0) after one at 0 falls on the second
// measure, since a 4/4 measure is 4 * 480 = 1920 ticks.
Bytes File(const std::vector<Note>& notes, const Bytes& keyMetas = {}) {
    // The time signature's denominator is given as a power of two, so 4, 2 is 4/4. The tempo is in
    // microseconds per quarter: 60,000,000 / 500,000 = 120.
    const Bytes conductor =
        smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(0, 500000), keyMetas, smf::kEndOfTrack});
    return smf::Smf(1, 480, {conductor, NotesChunk(notes)});
}

// A test calls Read, then Transcribe, then compares what Keys, KeyEventCount or NoteList read back
// from the song. The track pointer belongs to the song last read: a test that puts a new song in
// place must call Read again before it uses track.
class Driver : public ::testing::Test {
public:
    Driver() { song = smf::NewSong(); }

    // Imports the bytes into the current song and points track at the second entry of the track
    // list. The assertion ends just this helper when the import fails; track then keeps its
    // earlier value, which is null in a fresh fixture.
    void Read(const Bytes& file) {
        CMemFile input(file.data(), file.size());
        int nKaraoke = 0;
        ASSERT_EQ(1, ImportMidiFile(&input, true, song.get(), nullptr, &nKaraoke, nullptr));
        POSITION pos = nullptr;
        // The first entry is the conductor, so it is stepped over, and the next one is the track
        // with the notes. The call is needed even though its result is dropped, because it sets
        // pos for GetNextTrack.
        song->GetTrackList()->GetFirstTrack(pos);
        track = song->GetTrackList()->GetNextTrack(pos);
    }
    // A count of -1 forces no key: it is then taken from the file or detected from the notes. The
    // first true has the measures follow the file's conductor; tests that want the beats found
    // from the notes call TranscribeSong themselves with false there.
    int Transcribe(int nKeyCount = -1, int nKeyKind = ACC_SHARP) {
        return TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), nKeyCount,
                              nKeyKind, false);
    }
    // "count/kind" of every measure's sounding key of every track, the conductor first.
    std::string Keys() const {
        std::string text;
        POSITION pos = nullptr;
        CTrackList* pList = song->GetTrackList();
        for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
            // The bar goes in before every track but the first, and each key brings its own
            // leading space. A conductor and one track of two measures in D major read " 2s 2s |
            // 2s 2s".
            text += text.empty() ? "" : " |";
            for (int i = 0; i < p->GetMeasureCount(); ++i) {
                // The kind is written as "-" when it is neither sharp nor flat, which is how a key
                // of no accidentals appears: "0-".
                const KEYSIG& key = p->GetMeasure(i, nullptr, false)->GetConcertKey();
                text += ' ' + std::to_string(key.m_nAccidentals) +
                        (key.m_nKind == ACC_SHARP  ? "s"
                         : key.m_nKind == ACC_FLAT ? "f"
                                                   : "-");
            }
        }
        return text;
    }
    // Looks at the conductor's events, not at the keys of the measures, so it tells whether the
    // key events were used up once Keys shows their effect.
    int KeyEventCount() const {
        int n = 0;
        for (const CEvent* p = song->GetConductor()->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            n += p->IsKindOf(RUNTIME_CLASS(CEventKeySig)) ? 1 : 0;
        }
        return n;
    }
    // "pitch@measure:ticks-end ticks" of each note's first piece, in slice order.
    std::string NoteList() const {
        // The attack is given within its measure but the release from the start of the song. A
        // note from tick 1920 to 2880 with pitch 73 reads "73@1:0-2880".
        std::string text;
        for (int i = 0; i < track->GetMeasureCount(); ++i) {
            for (const CTrackMeasureSlice* s =
                     track->GetMeasure(i, nullptr, false)->GetEarliestSlice();
                 s != nullptr; s = s->GetLater()) {
                for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr;
                     n = n->GetNextNote()) {
                    // A note written as several tied pieces is listed once, at the piece that has
                    // none before it; without this test each continuation would look like another
                    // attack.
                    if (n->GetPreviousPiece() == nullptr) {
                        text +=
                            (text.empty() ? "" : " ") + std::to_string(n->GetPitch()) + '@' +
                            std::to_string(i) + ':' + std::to_string(s->GetTime().GetTicks()) +
                            '-' +
                            std::to_string(song->GetConductor()->GetAbsoluteTicks(n->GetRelease()));
                    }
                }
            }
        }
        return text;
    }

    CTranscriptionOptions options;
    std::unique_ptr<CSong> song;
    CTrack* track = nullptr;
};

// Eight notes that fill three 4/4 measures exactly, the last ending at 4320 + 1440 = 5760 = 3 *
// 1920. The pitches include F sharp (66) and C sharp (73), which key detection has to turn into
// two sharps. Tests rely on the count of eight, on the three measures and on the attacks at 480
// and 2880, so a change here reaches many expected texts.
const std::vector<Note> kDMajorTune = {{0, 62, 480},    {480, 66, 480},  {960, 69, 480},
                                       {1440, 74, 480}, {1920, 73, 960}, {2880, 69, 960},
                                       {3840, 66, 480}, {4320, 62, 1440}};

// A song has at most 32767 measures: the import refuses a note that starts after the last
// of them, before anything tries to make the measures up to it. The 40-byte file's note
// starts 0x0FFFFFFF ticks in (in measure 139,810 of 4/4).
TEST_F(Driver, NoteAfterTheLastMeasureASongHoldsIsAnEventTooLate) {
    // First tick past the last measure, 62,912,640 with 1920 ticks to a measure. A note may end on
    // it but not start at or after it.
    constexpr int kLastHeldTick = 32767 * 1920;
    // 0x0FFFFFFF is the largest delta a MIDI file can express, four bytes long. The size adds up
    // as 14 bytes of file header, 8 of chunk header, two events of 4 + 3 bytes and 4 bytes for the
    // end of the track. There is no time signature, so the 4/4 default applies.
    const Bytes farNote =
        smf::Smf(0, 480,
                 {smf::Cat({smf::Ev(0x0FFFFFFF, {0x90, 60, 100}),
                            smf::Ev(0x0FFFFFFF, {0x80, 60, 0}), smf::kEndOfTrack})});
    ASSERT_EQ(farNote.size(), 40u);
    const struct {
        const char* name;
        Bytes file;
        int nResult;
    } cases[] = {
        {"the 40-byte file", farNote, 0},
        {"a note ending with the last measure",
         File({{0, 60, 480}, {kLastHeldTick - 480, 62, 480}}), 1},
        {"a note after it", File({{0, 60, 480}, {kLastHeldTick + 240, 62, 480}}), 0},
    };
    // The three files are imported one after another into the fixture's one song. The error state
    // is cleared before each, so the 915 read afterwards comes from the import just made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLastError();
        CMemFile input(c.file.data(), c.file.size());
        int nKaraoke = 0;
        EXPECT_EQ(c.nResult, ImportMidiFile(&input, true, song.get(), nullptr, &nKaraoke, nullptr));
        if (c.nResult == 0) {
            std::string text;
            EXPECT_EQ(915, GetLastError(&text));
            EXPECT_EQ("MIDI file contains an event too late for a song", text);
        } else {
            // The second note runs from 62,912,160 to 62,912,640, inside the last measure, so
            // exactly the maximum is made and not one measure beyond it.
            EXPECT_EQ(32767, song->GetConductor()->GetMeasureCount());
        }
    }
}

TEST_F(Driver, PlayOnlyTracksAloneLeaveTheSongUntouched) {
    Read(File(kDMajorTune));
    track->SetPlayOnly(nullptr, true);
    // Taken after the play-only flag is set, so that the comparison covers what Transcribe does
    // and not the flag itself.
    const Bytes before = SongBytes(*song);
    // Finding no track to transcribe still counts as success; the unset mark below is what shows
    // that the track was passed over.
    EXPECT_EQ(1, Transcribe());
    EXPECT_FALSE(track->IsTranscribed());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

TEST_F(Driver, TrackWithoutNotesRunsTheLaterStepsAndIsMarked) {
    // The second controller stands at tick 3000, in the second measure (1920 to 3839), so the
    // track reaches past its first measure without holding a note.
    const Bytes controllers =
        smf::Cat({smf::Ev(0, {0xB0, 7, 90}), smf::Ev(3000, {0xB0, 7, 80}), smf::kEndOfTrack});
    const Bytes conductor = smf::Cat({smf::TimeSig(0, 4, 2), smf::kEndOfTrack});
    Read(smf::Smf(1, 480, {conductor, controllers}));
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(1, Transcribe());
    EXPECT_TRUE(track->IsTranscribed());
    EXPECT_EQ("", NoteList());
    // The track must have a measure for every one of the conductor's even though no note calls for
    // them, and with no pitches to judge by, each gets the treble clef.
    EXPECT_EQ(song->GetConductor()->GetMeasureCount(), track->GetMeasureCount());
    for (int i = 0; i < track->GetMeasureCount(); ++i) {
        EXPECT_EQ(CLEF_TREBLE, track->GetMeasure(i, nullptr, false)->GetClef());
    }
}

TEST_F(Driver, KeysFromTheFileOrDetected) {
    struct Case {
        const char* what;
        Bytes keys;
        int nKeyCount;
        const char* expected;
        int nEventsLeft;
    };
    // The tune lasts three measures, hence three keys for the conductor and three for the track.
    // In the third case the second key meta comes 1920 ticks after the first, so measure 0 keeps
    // its key of no accidentals and the three flats start at measure 1. No key event is left in
    // any case, whether its key was applied or set aside.
    const Case cases[] = {
        {"no key event: detected", {}, -1, " 2s 2s 2s | 2s 2s 2s", 0},
        {"one key of no accidentals alone stands for an unknown key", smf::KeySigMeta(0, 0, 0), -1,
         " 2s 2s 2s | 2s 2s 2s", 0},
        {"no accidentals followed by another key: both apply",
         smf::Cat({smf::KeySigMeta(0, 0, 0), smf::KeySigMeta(1920, -3, 0)}), -1,
         " 0- 3f 3f | 0- 3f 3f", 0},
        {"key count 2 of sharps without a file key: D major everywhere",
         {},
         2,
         " 2s 2s 2s | 2s 2s 2s",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an untouched song, as the transcription before has already given the
        // measures their keys. Read then renews track, which still points into the song just
        // replaced.
        song = smf::NewSong();
        Read(File(kDMajorTune, c.keys));
        EXPECT_EQ(1, Transcribe(c.nKeyCount, ACC_SHARP));
        EXPECT_EQ(c.expected, Keys());
        EXPECT_EQ(c.nEventsLeft, KeyEventCount());
    }
}

// The file's tempo shows at the start, and every later change where it takes effect.
TEST_F(Driver, TheFilesTempoAndItsChangesBecomeTempoMarks) {
    struct Case {
        const char* what;
        Bytes conductor; // delta times
        std::vector<std::string> expected; // measure:ticks text
    };
    // The backslash is escaped, so the expected text holds a backslash and three digits, not one
    // character. The number counts beats of the time signature: 600,000 microseconds make 100
    // quarters a minute, 66.7 dotted quarters, cut to 66; 400,000 make 150 quarters, or 75 halves.
    // Tick 2000 is 80 past the barline, less than a sixteenth of 120, so its mark stands at 1:0.
    // The folded changes lie at 1920, 2040 and 2160, within one quarter of 480, and leave just the
    // last tempo, 60.
    const Case cases[] = {
        {"120 quarters a minute in 4/4", smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(0, 500000)}),
         {"0:0 \\213= 120"}},
        {"the beat of 6/8 is a dotted quarter",
         smf::Cat({smf::TimeSig(0, 6, 3), smf::TempoMeta(0, 600000)}), {"0:0 \\212= 66"}},
        {"half notes in 2/2", smf::Cat({smf::TimeSig(0, 2, 1), smf::TempoMeta(0, 400000)}),
         {"0:0 \\211= 75"}},
        {"a first tempo after the start is the opening tempo",
         smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(480, 750000)}), {"0:0 \\213= 80"}},
        {"a later change is marked where it takes effect",
         smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(0, 500000), smf::TempoMeta(1920, 1000000),
                   smf::TempoMeta(960, 500000)}),
         {"0:0 \\213= 120", "1:0 \\213= 60", "1:960 \\213= 120"}},
        {"a change off the sixteenths stands on the one before it",
         smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(0, 500000), smf::TempoMeta(2000, 1000000)}),
         {"0:0 \\213= 120", "1:0 \\213= 60"}},
        {"a change to the tempo in force makes none",
         smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(0, 500000), smf::TempoMeta(1920, 500000)}),
         {"0:0 \\213= 120"}},
        {"changes within a quarter fold into one mark of the tempo they reach",
         smf::Cat({smf::TimeSig(0, 4, 2), smf::TempoMeta(0, 500000), smf::TempoMeta(1920, 600000),
                   smf::TempoMeta(120, 750000), smf::TempoMeta(120, 1000000)}),
         {"0:0 \\213= 120", "1:0 \\213= 60"}},
        {"a file without a tempo shows none", smf::TimeSig(0, 4, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        song = smf::NewSong();
        // The cases hold no end-of-track, which is added here. The last note fills the whole of
        // measure 1, so the mark expected at 1:960 has to stand where no note starts.
        Read(smf::Smf(1, 480,
                      {smf::Cat({c.conductor, smf::kEndOfTrack}),
                       NotesChunk({{0, 60, 960}, {960, 64, 960}, {1920, 67, 1920}})}));
        ASSERT_EQ(1, Transcribe());
        std::vector<std::string> marks;
        CConductor* pConductor = song->GetConductor();
        // Tempo marks are looked for on the conductor's slices, not on the track with the notes.
        // Walking measures and then slices from the earliest gives them in time order, which the
        // comparison of the vectors depends on.
        for (int m = 0; m < pConductor->GetMeasureCount(); ++m) {
            const CTrackMeasure* pMeasure = pConductor->GetMeasure(m, nullptr, false);
            for (const CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice()
                                                                   : nullptr;
                 s != nullptr; s = s->GetLater()) {
                POSITION pos = nullptr;
                for (const CTrackMeasureSliceEngrave* p = s->GetFirstEngraving(pos); p != nullptr;
                     p = s->GetNextEngraving(pos)) {
                    // A slice can carry engravings of other kinds, and the cast below is valid
                    // only after this check.
                    if (p->IsKindOf(RUNTIME_CLASS(CEngraveTempo))) {
                        marks.push_back(std::to_string(m) + ":" +
                                        std::to_string(s->GetTime().GetTicks()) + " " +
                                        static_cast<const CEngraveTempo*>(p)->GetText());
                    }
                }
            }
        }
        EXPECT_EQ(c.expected, marks);
    }
}

TEST_F(Driver, EqualNotesInOneSliceBecomeOneEndingAtTheLaterNoteOff) {
    // The second 60 starts 6 ticks after the first, far less than a sixteenth (120), so both
    // quantise to the slice at 0. The first would end at 240, the second at 6 + 960 = 966.
    Read(File({{0, 60, 240}, {6, 60, 960}, {960, 64, 960}}));
    EXPECT_EQ(1, Transcribe());
    // The written note ends at the quantised 960, whereas the event checked below keeps the played
    // release of 966.
    EXPECT_EQ("60@0:0-960 64@0:960-1920", NoteList());
    int nNoteOns = 0;
    for (const CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            ++nNoteOns;
            if (static_cast<const CEventNoteOn*>(p)->GetPitch() == 60) {
                EXPECT_EQ(966, static_cast<const CEventNoteOn*>(p)->GetReleaseTime());
            }
        }
    }
    // Three notes were read, so two note-ons mean that the second 60 has left the event stream as
    // well as the page.
    EXPECT_EQ(2, nNoteOns);
}

// Held notes entering a sixteenth (125 ms) apart: in a written score each keeps its own
// attack instead of joining the chord of the note before it.
TEST_F(Driver, StaggeredEntriesOfHeldNotesKeepTheirAttacks) {
    // All four notes end together at tick 1920, for instance 120 + 1800 and 360 + 1560, so each is
    // still sounding when the next one enters.
    Read(File({{0, 48, 1920}, {120, 52, 1800}, {240, 55, 1680}, {360, 60, 1560}}));
    EXPECT_EQ(1, Transcribe());
    std::string attacks;
    for (const CTrackMeasureSlice* s = track->GetMeasure(0, nullptr, false)->GetEarliestSlice();
         s != nullptr; s = s->GetLater()) {
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            // A held note can turn up again in a later slice as a piece tied to the one before; it
            // is left out because just the attacks are compared.
            if (!n->IsTiedFromPrevious()) {
                attacks += (attacks.empty() ? "" : " ") + std::to_string(n->GetPitch()) + '@' +
                           std::to_string(s->GetTime().GetTicks());
            }
        }
    }
    EXPECT_EQ("48@0 52@120 55@240 60@360", attacks) << NoteList();
}

TEST_F(Driver, KeptRestLengthOfAllRestsSkipsRestRemoval) {
    // A quarter, a half rest, a quarter.
    const std::vector<Note> notes = {{0, 67, 480}, {1440, 69, 480}};
    struct Case {
        int nKept;
        const char* expected;
    };
    // The rest runs from 480 to 1440, 960 ticks. At the special value it stays; at one less, rest
    // removal runs and the first note is lengthened to the next attack at 1440.
    const Case cases[] = {
        {CTranscriptionOptions::GetKeepAllRestsValue(), "67@0:0-480 69@0:1440-1920"},
        {CTranscriptionOptions::GetKeepAllRestsValue() - 1, "67@0:0-1440 69@0:1440-1920"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKept);
        song = smf::NewSong();
        Read(File(notes));
        // The options live in the fixture and carry over from case to case, so both are set each
        // time. Overlap removal is off in either case, which leaves the rest length as the one
        // setting that differs.
        options.m_bRemoveOverlappingNotes = 0;
        options.m_nShortestRestKept = c.nKept;
        EXPECT_EQ(1, Transcribe());
        EXPECT_EQ(c.expected, NoteList());
    }
}

TEST_F(Driver, SplitVoicesOptionAloneDividesTheLines) {
    // A melody of quarters over a whole note in each measure.
    std::vector<Note> notes;
    // Pitch 48 lasts the whole measure under quarters on 72 to 75, so the low note overlaps three
    // later attacks. That overlap is what the two settings treat differently.
    for (int m = 0; m < 2; ++m) {
        notes.push_back({m * 1920, 48, 1920});
        for (int i = 0; i < 4; ++i) {
            notes.push_back({m * 1920 + i * 480, 72 + i, 480});
        }
    }
    for (int bSplit : {0, 1}) {
        SCOPED_TRACE(bSplit);
        song = smf::NewSong();
        Read(File(notes));
        options.m_bSplitVoices = bSplit;
        EXPECT_EQ(1, Transcribe());
        std::string voices;
        // Writes one digit per engraved note of the first measure, slice by slice. Five digits
        // stand for five notes, four of melody and one held; a held note carried on as tied pieces
        // would add digits at the later slices.
        for (const CTrackMeasureSlice* s = track->GetMeasure(0, nullptr, false)->GetEarliestSlice();
             s != nullptr; s = s->GetLater()) {
            for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                voices += std::to_string(n->GetVoice());
            }
        }
        // Split, the held note is one lower-voice note under the melody; in one voice the
        // melody's onsets cut it (overlapping notes are removed).
        EXPECT_EQ(bSplit ? "12111" : "00000", voices) << NoteList();
        const CTrackMeasureZone* pZone = track->GetMeasure(0, nullptr, false)->GetFirstZone();
        ASSERT_NE(nullptr, pZone);
        // The zone's kind has to agree with the voices of the notes in it: 1 where they are
        // divided into voices 1 and 2, 0 where they share voice 0.
        EXPECT_EQ(bSplit ? 1 : 0, pZone->GetKind());
    }
}

TEST_F(Driver, StampedTimesAreMillisecondsAndTheTempoEventsGo) {
    Read(File({{0, 60, 480}, {960, 62, 240}}));
    // Called by itself, without a transcription. At 480 ticks and 500 ms to the quarter, the ticks
    // 0, 480, 960 and 1200 become 0, 500, 1000 and 1250.
    StampEventTimesInMilliseconds(song->GetTrackList());
    std::vector<int> times;
    for (const CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        // Other events in the stream are passed over, so the expected list holds just the attack
        // and release of the two notes.
        if (p->IsNoteOn() || p->IsNoteOff()) {
            times.push_back(p->GetTime());
        }
    }
    EXPECT_EQ((std::vector<int>{0, 500, 1000, 1250}), times);
    for (const CEvent* p = song->GetConductor()->GetEventStream()->GetFirst(); p != nullptr;
         p = p->GetNext()) {
        EXPECT_FALSE(p->IsTempo());
    }
}

TEST_F(Driver, WithoutTheFilesConductorTheBeatsFoundGiveTheSameRhythm) {
    // Each note as "pitch@attack-release" in ticks from the first attack.
    const auto rhythm = [this]() {
        std::string text;
        int nFirst = -1;
        for (const CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsNoteOn()) {
                const auto* pOn = static_cast<const CEventNoteOn*>(p);
                // -1 stands for "no attack seen yet"; the first note-on sets it and later ones
                // leave it alone.
                nFirst = nFirst < 0 ? p->GetTime() : nFirst;
                text += std::to_string(pOn->GetPitch()) + '@' +
                        std::to_string(p->GetTime() - nFirst) + '-' +
                        std::to_string(pOn->GetNoteOff()->GetTime() - nFirst) + ' ';
            }
        }
        return text;
    };
    Read(File(kDMajorTune));
    ASSERT_EQ(1, Transcribe());
    // Kept as text because the song it describes is replaced on the next line.
    const std::string fromFile = rhythm();
    song = smf::NewSong();
    Read(File(kDMajorTune));
    ASSERT_EQ(1,
              TranscribeSong(&options, nullptr, false, false, song->GetTrackList(), -1, 0, false));
    EXPECT_EQ(fromFile, rhythm());
    // The rhythm is read from the events alone, so this also makes sure that notes were engraved.
    EXPECT_NE("", NoteList());
}

// Counts the work notes that live: objects of the thread made while it watches, not yet
// destroyed, of the work note's class.
class WorkNoteWatch : public CObjectDeathWatch {
public:
    // Just the pointer is stored. The class is asked for later, in LiveWorkNotes, of the objects
    // still in the set.
    void ObjectCreated(CObject* pOb) override { m_live.insert(pOb); }
    // Erasing a pointer that isn't in the set does nothing, so objects made before the watch began
    // do no harm when they go. The object itself isn't touched.
    void ObjectDestroyed(const CObject* pOb) override { m_live.erase(pOb); }
    int LiveWorkNotes() const {
        // Calls into every object in the set, so each destruction must have been reported first; a
        // pointer left behind would be to an object already gone.
        return static_cast<int>(std::count_if(m_live.begin(), m_live.end(), [](const CObject* p) {
            return p->IsKindOf(RUNTIME_CLASS(CWorkNote));
        }));
    }

private:
    std::set<const CObject*> m_live;
};

// The work notes carry a note's times through one transcription only: neither the read
// file nor the transcribed song keeps one a note, with the file's conductor or without.
TEST_F(Driver, NoWorkNoteOutlivesTheReadOrTheTranscription) {
    for (const bool bConductorFromFile : {true, false}) {
        SCOPED_TRACE(bConductorFromFile);
        song = smf::NewSong();
        // Made after the new song, so that the objects of that song's construction, and the end of
        // the song before it, fall outside the watch. It goes out of scope at the end of each
        // pass.
        WorkNoteWatch watch;
        Read(File(kDMajorTune));
        EXPECT_EQ(0, watch.LiveWorkNotes());
        ASSERT_EQ(1, TranscribeSong(&options, nullptr, bConductorFromFile, false,
                                    song->GetTrackList(), -1, 0, false));
        EXPECT_EQ(0, watch.LiveWorkNotes());
        const std::string notes = NoteList();
        // NoteList writes one "@" per note, so eight of them show that the tune was really
        // transcribed and that the zero above isn't due to an empty run.
        EXPECT_EQ(8, std::count(notes.begin(), notes.end(), '@')) << notes;
    }
}

TEST_F(Driver, AbortQueryStopsWithItsError) {
    Read(File(kDMajorTune));
    // Answers true from the first time it is asked, so the transcription stops at its first query.
    const auto abortNow = []() { return true; };
    EXPECT_EQ(0,
              TranscribeSong(&options, abortNow, true, false, song->GetTrackList(), -1, 0, false));
    std::string text;
    EXPECT_EQ(10777, GetLastError(&text));
    EXPECT_EQ("Transcription aborted at user request", text);
    EXPECT_FALSE(track->IsTranscribed());
}

TEST_F(Driver, ReTranscribedRangeComesBackTheSameAndUndoes) {
    CommandLog log;
    CUndoManager undo;
    song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
    // Undo stays off through the import and the first transcription, so that the manager has just
    // the re-transcription to undo. It must be on again before the transaction begins.
    song->EnableUndo(FALSE);
    Read(File(kDMajorTune));
    ASSERT_EQ(1, Transcribe());
    // Comes before the snapshot, so that whatever it changes belongs to the state that undo has to
    // bring back.
    song->SyncStaffArrangements(nullptr);
    song->EnableUndo(TRUE);
    const std::string notes = NoteList();
    const Bytes before = SongBytes(*song);
    const int nTracks = song->GetTrackList()->GetCount();
    song->BeginTransaction("Re-Transcribe", 0);
    // The range runs from the start of measure 1 to the start of measure 2, ticks 1920 to 3840. It
    // holds two of the eight notes, 73 and 69; the six outside it must come through unchanged.
    ReTranscribeRange(track, song->GetRecordingManager(), &options, nullptr, CLocation(1, 0),
                      CLocation(2, 0));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(notes, NoteList());
    // NoteList covers the engraved notes; this counts the events, where a note put back without
    // its old one being removed would make more than eight.
    int nNoteOns = 0;
    for (const CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        nNoteOns += p->IsNoteOn() ? 1 : 0;
    }
    EXPECT_EQ(8, nNoteOns) << "each note once";
    EXPECT_EQ(nTracks, song->GetTrackList()->GetCount()) << "the temporary track is gone";
    // The last snapshot is taken as the argument is evaluated, before anything is undone. Undo has
    // to lead back to the first bytes and redo to these.
    ExpectUndoAndRedo(undo, *song, before, SongBytes(*song), "re-transcribe");
}

TEST_F(Driver, LyricAndChordNameEventsBecomeTextsOfTheirSlices) {
    CommandLog log;
    CUndoManager undo;
    song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
    song->EnableUndo(FALSE);
    Read(File(kDMajorTune));
    song->SyncStaffArrangements(nullptr);
    // A syllable on a note, one 60 ticks after a note (it moves onto the note), one on a
    // barline without a note within reach (it stays), and a chord name on the conductor.
    new CEventLyric(nullptr, track->GetEventStream(), 0, "Hel-", false);
    new CEventLyric(nullptr, track->GetEventStream(), 540, "lo", false);
    new CEventLyric(nullptr, track->GetEventStream(), 2880 + 240, "far", false);
    new CEventChordName(nullptr, song->GetConductor()->GetEventStream(), 1920, "A7", false);
    song->EnableUndo(TRUE);
    const Bytes before = SongBytes(*song);
    song->BeginTransaction("Transcribe", 0);
    ASSERT_EQ(1, Transcribe());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));

    // The braced list needs one common type, hence the casts of the track and the conductor. Both
    // streams are searched, as the lyrics were put in one and the chord name in the other.
    for (const CTrack* p :
         {static_cast<const CTrack*>(track), static_cast<const CTrack*>(song->GetConductor())}) {
        for (const CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            EXPECT_FALSE(e->IsLyric() || e->IsChordName()) << "the events are gone";
        }
    }
    // The lookups ask for nothing to be created, and a null slice or a null lyric both read as
    // "(none)". That makes it possible to check that tick 540 has no text of its own after "lo"
    // moved to 480.
    const auto lyricAt = [&](int nMeasure, int nTicks) {
        CTrackMeasureSlice* s =
            track->GetSliceAt(nMeasure, TIMEVALUE(nTicks), nullptr, false, false);
        CEngraveLyric* l = s != nullptr ? s->GetOrCreateEngraveLyric(nullptr, false) : nullptr;
        return l != nullptr ? l->GetText() : std::string("(none)");
    };
    EXPECT_EQ("Hel-", lyricAt(0, 0));
    EXPECT_EQ("lo", lyricAt(0, 480));
    EXPECT_EQ("(none)", lyricAt(0, 540));
    EXPECT_EQ("far", lyricAt(1, 1200));
    // The chord name was put at tick 1920, which is the start of measure 1 in 4/4.
    CTrackMeasureSlice* pChord =
        song->GetConductor()->GetSliceAt(1, TIMEVALUE(0), nullptr, false, false);
    ASSERT_NE(nullptr, pChord);
    ASSERT_NE(nullptr, pChord->GetOrCreateEngraveChordName(nullptr, false));
    EXPECT_EQ("A7", pChord->GetOrCreateEngraveChordName(nullptr, false)->GetText());
    ExpectUndoAndRedo(undo, *song, before, SongBytes(*song), "transcribe");
}

} // namespace
} // namespace QV::test

// A MIDI file opened as the program opens it: the staff of a track without notes is hidden
// (the first track of an accompaniment file holds only its name, texts about the file and
// the tempo); the staff of the track with notes stays shown.
TEST(OpenedMidiFileTest, TheStaffOfATrackWithoutNotesIsHidden) {
    using namespace QV;
    using namespace QV::smf;
    // The first chunk of each file has a name and events but no notes; the second chunk, named
    // "Piano", is the same in both cases and fills one measure with two notes.
    struct Case {
        const char* what;
        Bytes first;
    } const cases[] = {
        {"name, texts at the start and tempo",
         Cat({MetaText(0, 3, "/home/user/songs/tune"),
              MetaText(0, 1, "Created by the accompaniment maker. Input filename: tune"),
              TimeSig(0, 4, 2), TempoMeta(0, 500000), MetaText(0, 1, "DURATION: 8"),
              kEndOfTrack})},
        {"a name and a controller",
         Cat({MetaText(0, 3, "Setup"), Ev(0, {0xB0, 7, 100}), kEndOfTrack})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Smf(1, 480, {c.first,
                                        Cat({MetaText(0, 3, "Piano"), Ev(0, {0x90, 60, 90}),
                                             Ev(480, {0x80, 60, 0}), Ev(0, {0x90, 64, 90}),
                                             Ev(1440, {0x80, 64, 0}), kEndOfTrack})});
        std::unique_ptr<CSong> song = NewSong();
        CMemFile input(file.data(), file.size());
        int nKaraoke = 0;
        // Opening takes two steps in this order: the import builds the tracks, then
        // TranscribeOpenedMidiFile works on the song it filled. The staves are looked at only
        // after both.
        ASSERT_EQ(1, ImportMidiFileToOpen(&input, song.get(), nullptr, &nKaraoke));
        CTranscriptionOptions options;
        ASSERT_EQ(1, TranscribeOpenedMidiFile(&options, song.get()));
        CStaffArrangement* pPart = song->GetStaffArrangement();
        ASSERT_NE(nullptr, pPart);
        std::vector<std::string> shown;
        POSITION pos = nullptr;
        for (CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr;
             p = pPart->GetNextStaff(pos)) {
            // The conductor's staff and staves without a track are skipped, so the list shows just
            // what was decided for the ordinary tracks.
            if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor() && !p->IsHidden())
                shown.push_back(p->GetTrack()->GetName());
        }
        // Comparing the whole list checks both sides at once: the staff without notes is absent,
        // and "Piano" is there exactly once.
        EXPECT_EQ(std::vector<std::string>{"Piano"}, shown);
    }
}

// A karaoke file keeps its words on a track of their own, without notes, beside the melody
// they are sung to. Opened as the program opens it, the words stand under the melody's
// notes, each under the note it is sung on, the karaoke line and paragraph marks still in
// their texts (the drawing leaves them out); the words' own staff, then empty, is hidden.
TEST(OpenedMidiFileTest, TheWordsOfAKaraokeFileStandUnderTheMelody) {
    using namespace QV;
    using namespace QV::smf;
    // Syllables on beats 0, 1, 2, 4 and 5 (one 30 ticks late), notes on beats 0 to 5.
    const Bytes words = Cat({MetaText(0, 3, "Words"), MetaText(0, 1, "\\Twin"),
                             MetaText(480, 1, "kle "), MetaText(480, 1, "star "),
                             MetaText(990, 1, "/How "), MetaText(450, 1, "I "), kEndOfTrack});
    Bytes melody = Cat({MetaText(0, 3, "Melody")});
    // Each on has delta 0 and each off 480, so the six quarters follow one another without a gap
    // from tick 0 to 2880, on pitches 60 to 65.
    for (int i = 0; i < 6; ++i) {
        melody = Cat({melody, Ev(0, {0x90, static_cast<BYTE>(60 + i), 90}),
                      Ev(480, {0x80, static_cast<BYTE>(60 + i), 0})});
    }
    melody = Cat({melody, kEndOfTrack});
    const Bytes file = Smf(1, 480,
                           {Cat({TimeSig(0, 4, 2), MetaText(0, 1, "@KMIDI KARAOKE FILE"),
                                 MetaText(0, 1, "@TTwinkle"), kEndOfTrack}),
                            words, melody});
    std::unique_ptr<CSong> song = NewSong();
    CMemFile input(file.data(), file.size());
    int nKaraoke = 0;
    ASSERT_EQ(1, ImportMidiFileToOpen(&input, song.get(), nullptr, &nKaraoke));
    EXPECT_EQ(1, nKaraoke);
    CTranscriptionOptions options;
    ASSERT_EQ(1, TranscribeOpenedMidiFile(&options, song.get()));
    CTrack* pWords = nullptr;
    CTrack* pMelody = nullptr;
    std::vector<std::string> shown;
    CStaffArrangement* pPart = song->GetStaffArrangement();
    POSITION pos = nullptr;
    for (CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr;
         p = pPart->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        // Past this check a track is either the one named "Words" or taken for the melody, which
        // holds because the file has just those two besides the conductor.
        if (pTrack == nullptr || pTrack->IsConductor()) {
            continue;
        }
        (pTrack->GetName() == "Words" ? pWords : pMelody) = pTrack;
        if (!p->IsHidden()) {
            shown.push_back(pTrack->GetName());
        }
    }
    ASSERT_NE(nullptr, pWords);
    ASSERT_NE(nullptr, pMelody);
    EXPECT_EQ(std::vector<std::string>{"Melody"}, shown);
    CLocation end;
    song->GetConductor()->GetEndLocation(end);
    // A result of -1 means that no verse is found on the words' track over the whole song, from
    // its first location to the conductor's end.
    EXPECT_EQ(-1, pWords->GetHighestLyricVerse(CLocation(0, 0), end)) << "the words moved";
    // Splits an absolute tick into measure and ticks for 4/4: 2400 is measure 1, tick 480. A
    // missing slice or lyric reads as "(none)".
    const auto lyricAt = [&](int nTicks) {
        CTrackMeasureSlice* s = pMelody->GetSliceAt(nTicks / 1920, TIMEVALUE(nTicks % 1920),
                                                    nullptr, false, false);
        CEngraveLyric* l = s != nullptr ? s->GetOrCreateEngraveLyric(nullptr, false) : nullptr;
        return l != nullptr ? l->GetText() : std::string("(none)");
    };
    // A syllable without a trailing space runs on into the next and gets a hyphen, so "\Twin"
    // becomes "\Twin-". The space that ends a word, as in "kle ", is dropped. The late "/How" is
    // found at 1920, under the note it belongs to, and the note at 1440 has no syllable, so
    // nothing may have slid onto it.
    EXPECT_EQ("\\Twin-", lyricAt(0));
    EXPECT_EQ("kle", lyricAt(480));
    EXPECT_EQ("star", lyricAt(960));
    EXPECT_EQ("(none)", lyricAt(1440));
    EXPECT_EQ("/How", lyricAt(1920));
    EXPECT_EQ("I", lyricAt(2400));
}
