// The record event inserter: note pairing, controller pairs with parameter numbers and
// data entry, lyric texts, packed short messages, tempo into the conductor, time stamps.
#include "SmfBuild.h"

#include "engine/song/midifile/TMPOCNTX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::smf;

// Holds a song with one added track and an inserter that writes into that track's event stream. A
// test sends messages to the inserter and compares the stream, rendered as one text, with the
// expected text. Tests that need an empty pending table or a changed tempo map replace the
// inserter.
class RecordInserter : public ::testing::Test {
public:
    RecordInserter() {
        song = NewSong();
        track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        // With FALSE the positions passed in are ticks, converted to milliseconds over the tempo
        // map; the time stamp test shows TRUE, where they already are milliseconds.
        inserter = std::make_unique<CRecordEventInserter>(track->GetEventStream(), FALSE);
    }

    std::string Events() const { return TrackEvents(track); }

    // Members are destroyed in reverse order, so the inserter goes before the song whose track
    // stream it writes to.
    std::unique_ptr<CSong> song;
    CTrack* track = nullptr;
    std::unique_ptr<CRecordEventInserter> inserter;
};

// ---------------------------------------------------------------- notes

struct NoteMessage {
    bool bOn;
    int tick;
    int pitch;
    int velocity;
};

// Messages are sent in the order listed, not sorted by tick, which lets one case send the note-off
// of tick 400 after the note-on of tick 500.
struct NoteCase {
    const char* name;
    std::vector<NoteMessage> messages;
    const char* expected;
};

TEST_F(RecordInserter, PairsNotesThroughThePendingTable) {
    // In the expected text "0 N60 v100 -479 r96" is a note-on at tick 0, pitch 60, velocity 100,
    // with its note-off at 479 and release velocity 96. In the overlap case the second note-on
    // closes the first note at 480 - 1; the off at 600 is then spent on that closed note, and only
    // the one at 700 ends the second.
    const NoteCase cases[] = {
        {"overlap: the first ends a tick before the second, the last off ends the second",
         {{true, 0, 60, 100}, {true, 480, 60, 90}, {false, 600, 60, 0}, {false, 700, 60, 0}},
         "0 N60 v100 -479 r96 | 480 N60 v90 -700 r64"},
        {"no note has length 0",
         {{true, 100, 60, 100}, {false, 100, 60, 0}},
         "100 N60 v100 -101 r64"},
        {"a stray note-off changes nothing", {{false, 100, 60, 0}}, ""},
        {"a second note-on at the same tick replaces the first",
         {{true, 100, 60, 100}, {true, 100, 60, 90}, {false, 200, 60, 0}},
         "100 N60 v90 -200 r64"},
        {"a second note-on one tick later replaces the first",
         {{true, 100, 60, 100}, {true, 101, 60, 90}, {false, 200, 60, 0}},
         "101 N60 v90 -200 r64"},
        {"velocity 0 ends the note; the release velocity is always 64",
         {{true, 0, 62, 100}, {true, 240, 62, 0}, {true, 300, 64, 80}, {false, 400, 64, 10}},
         "0 N62 v100 -240 r64 | 300 N64 v80 -400 r64"},
        {"pitches of 128 and more are ignored",
         {{true, 0, 128, 100}, {false, 10, 128, 0}, {true, 0, 200, 100}},
         ""},
        {"a note-off before its note-on deletes the note",
         {{true, 500, 60, 100}, {false, 400, 60, 0}},
         ""},
        {"an unended note keeps its note-on alone", {{true, 0, 60, 100}}, "0 N60 v100 -?"},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        track->GetEventStream()->DeleteAll(nullptr, false);
        // A new inserter starts with no pending notes, so nothing left open by the last case can
        // pair with this one's note-offs.
        inserter = std::make_unique<CRecordEventInserter>(track->GetEventStream(), FALSE);
        for (const NoteMessage& m : c.messages) {
            if (m.bOn) {
                inserter->NoteOn(m.tick, m.pitch, m.velocity);
            } else {
                inserter->NoteOff(m.tick, m.pitch, m.velocity);
            }
        }
        EXPECT_EQ(Events(), c.expected);
    }
}

TEST_F(RecordInserter, AnswersTheEventsItMade) {
    CEventNoteOn* pOn = inserter->NoteOn(0, 60, 100);
    ASSERT_NE(pOn, nullptr);
    // Velocity 0 makes this a note-off, and pitch 61 has no open note to end, so there is no event
    // to answer.
    EXPECT_EQ(inserter->NoteOn(10, 61, 0), nullptr);
    CEventNoteOff* pOff = inserter->NoteOff(480, 60, 0);
    ASSERT_NE(pOff, nullptr);
    EXPECT_EQ(pOff->GetNoteOn(), pOn);
    // The off at 480 already took the note out of the pending table, so a repeated off finds
    // nothing.
    EXPECT_EQ(inserter->NoteOff(500, 60, 0), nullptr);
    // The table is empty again.
    for (int p = 0; p < 128; ++p) {
        EXPECT_EQ(inserter->GetPendingNotes()->m_nCounts[p], 0);
        EXPECT_EQ(inserter->GetPendingNotes()->m_pNotes[p], nullptr);
    }
}

TEST_F(RecordInserter, StampsNotesWithTheirTimeOverTheTempoMap) {
    CConductor* pConductor = song->GetConductor();
    new CEventTempo(nullptr, pConductor->GetEventStream(), 0, 1000000, true);
    // The inserter is made again once the tempo event is in the conductor, so that its time
    // conversion starts from a map that holds it.
    inserter = std::make_unique<CRecordEventInserter>(track->GetEventStream(), FALSE);
    CEventNoteOn* pFirst = inserter->NoteOn(480, 60, 100); // one second in
    inserter->NoteOn(960, 60, 100);                        // ends the first
    EXPECT_EQ(pFirst->GetWorkStartMs(), 1000);
    // The end stamp is the second note's 2000 ms less 1 ms. It is not the time of tick 959, which
    // would be 1997 ms.
    EXPECT_EQ(pFirst->GetWorkEndMs(), 1999);

    CRecordEventInserter freeTime(track->GetEventStream(), TRUE);
    // The position is stamped as it is. Over the tempo map of 1 s per quarter, tick 1234 would
    // have given 2570 ms.
    EXPECT_EQ(freeTime.NoteOn(1234, 70, 100)->GetWorkStartMs(), 1234);
}

// ---------------------------------------------------------------- controllers

struct ControllerCase {
    const char* name;
    std::vector<std::pair<int, int>> messages; // controller, value, all at tick 0
    const char* expected;
};

TEST_F(RecordInserter, PairsCoarseAndFineControllersAndDataEntry) {
    // A coarse value counts 128 and a fine value 1: data entry 2 then 5 gives 2 * 128 + 5 = 261,
    // and the parameter halves 1 and 2 give number 130. Fine controllers lie 32 above their coarse
    // ones, so 33 belongs to 1, 39 to 7 and 42 to 10. Data entry goes to the parameter selected
    // last, and without one it becomes controller 6.
    const ControllerCase cases[] = {
        {"registered parameter with data entry", {{101, 0}, {100, 0}, {6, 2}}, "0 RPN0=256"},
        {"data entry fine adds the low bits", {{101, 0}, {100, 1}, {6, 2}, {38, 5}}, "0 RPN1=261"},
        {"non-registered parameter number in two halves", {{99, 1}, {98, 2}}, "0 NRPN130=0"},
        {"a second fine half starts a new parameter",
         {{101, 0}, {100, 0}, {100, 5}},
         "0 RPN0=0 | 0 RPN5=0"},
        {"volume stays 7-bit", {{7, 100}}, "0 C7=100"},
        {"a coarse controller with a partner is 14-bit", {{1, 5}}, "0 C1=640"},
        {"its fine partner adds to it", {{1, 5}, {33, 3}}, "0 C1=643"},
        {"fine partners of volume and pan are dropped", {{7, 100}, {39, 5}, {42, 1}}, "0 C7=100"},
        {"a fine partner without its coarse controller is dropped", {{33, 3}, {98, 1}}, ""},
        {"data entry without a parameter is a controller", {{6, 2}, {38, 1}}, "0 C6=257"},
        {"controllers without a partner keep their value",
         {{64, 127}, {91, 40}},
         "0 C64=127 | 0 C91=40"},
    };
    for (const ControllerCase& c : cases) {
        SCOPED_TRACE(c.name);
        track->GetEventStream()->DeleteAll(nullptr, false);
        // A selected parameter number must not carry over: with one still selected, the case of
        // data entry without a parameter would fail.
        inserter = std::make_unique<CRecordEventInserter>(track->GetEventStream(), FALSE);
        for (const auto& [controller, value] : c.messages) {
            inserter->ControlChange(0, controller, value);
        }
        EXPECT_EQ(Events(), c.expected);
    }
}

TEST_F(RecordInserter, FinePartnerFindsItsCoarseControllerAtOrBeforeTheTick) {
    inserter->ControlChange(0, 1, 1);
    inserter->ControlChange(100, 11, 2);
    inserter->NoteOn(100, 60, 100);
    // The search for controller 1 goes back past the note and the controller-11 event at tick 100.
    // The fine value is added to the event found, 128 + 7 = 135, and no event appears at tick 200.
    inserter->ControlChange(200, 33, 7); // the controller-1 event at 0
    inserter->ControlChange(200, 43, 1);
    EXPECT_EQ(Events(), "0 C1=135 | 100 C11=257 | 100 N60 v100 -?");
}

TEST_F(RecordInserter, FinePartnerFindsCoarseEventsTheStreamHeldBefore) {
    // This event bypasses the inserter, so the fine value can only find it by looking in the
    // stream itself: 128 + 4 = 132.
    new CEventControlChange(nullptr, track->GetEventStream(), 0, 1, 128, true);
    inserter = std::make_unique<CRecordEventInserter>(track->GetEventStream(), FALSE);
    inserter->ControlChange(10, 33, 4);
    EXPECT_EQ(Events(), "0 C1=132");
}

// ---------------------------------------------------------------- lyrics

TEST_F(RecordInserter, NormalisesLyricTexts) {
    // A text without a blank or line end gets a hyphen, as its word goes on in the next lyric. One
    // trailing blank is dropped, a carriage return becomes a backslash and a line feed a slash, so
    // "\r\n" gives both marks in that order.
    inserter->Lyric(0, "Hel", nullptr);
    inserter->Lyric(240, "lo ", nullptr);
    inserter->Lyric(480, "world\r", nullptr);
    inserter->Lyric(960, "line\n", nullptr);
    inserter->Lyric(1200, "verse\r\n", nullptr);
    inserter->Lyric(1440, "two\n\n", nullptr);
    EXPECT_EQ(inserter->Lyric(1500, "", nullptr), nullptr);
    EXPECT_EQ(Events(), "0 L'Hel-' | 240 L'lo' | 480 L'world\\' | 960 L'line/' | "
                        "1200 L'verse\\/' | 1440 L'two//'");
    // Only "lo " counts as a blank ending and only "Hel" as continued; the texts with line ends
    // enter neither count.
    EXPECT_EQ(inserter->GetBlankEndingCount(), 1);
    EXPECT_EQ(inserter->GetContinuedCount(), 1);
}

TEST_F(RecordInserter, AppendsToTheLyricAlreadyAtTheTick) {
    CEventNoteOn* pNote = inserter->NoteOn(0, 60, 100);
    CEventLyric* pFirst = inserter->Lyric(0, "a", pNote);
    // The second text joins the event already at tick 0, and the same pointer comes back. The
    // hyphen that "a" received stays between the two, giving "a-b". The lyric also stands before
    // the note in the stream, although the note was inserted first.
    CEventLyric* pSecond = inserter->Lyric(0, "b ", pFirst);
    EXPECT_EQ(pFirst, pSecond);
    inserter->Lyric(10, "c ", nullptr);
    EXPECT_EQ(Events(), "0 L'a-b' | 0 N60 v100 -? | 10 L'c'");
}

TEST_F(RecordInserter, CountsBlankEndings) {
    EXPECT_FALSE(inserter->HasFewBlankEndings()); // nothing counted
    inserter->Lyric(0, "a ", nullptr);
    for (int i = 1; i <= 3; ++i) {
        inserter->Lyric(i * 10, "b", nullptr);
    }
    // One blank ending among four lyrics is 25 % and not yet few; a fifth lyric brings it to 20 %,
    // which is. Distinct ticks are needed here, as texts at one tick would merge into a single
    // lyric.
    EXPECT_FALSE(inserter->HasFewBlankEndings()); // 25 %
    inserter->Lyric(40, "b", nullptr);
    EXPECT_TRUE(inserter->HasFewBlankEndings()); // 20 %
}

// ---------------------------------------------------------------- other messages

TEST_F(RecordInserter, TurnsShortMessagesIntoEvents) {
    // The status is in the lowest byte, followed by the first and the second data byte: 0x00643C90
    // is 0x90, pitch 0x3C = 60, velocity 0x64 = 100. Only the note-on answers an event; program,
    // controller, pitch bend and note-off return null although they do change the track. Pressure
    // and clock messages leave no trace in it.
    EXPECT_NE(inserter->AddShortMessage(0, 0x00643C90), nullptr);   // note on 60, 100
    EXPECT_EQ(inserter->AddShortMessage(10, 0x00403CA0), nullptr);  // key pressure
    EXPECT_EQ(inserter->AddShortMessage(20, 0x000005C1), nullptr);  // program 5
    EXPECT_EQ(inserter->AddShortMessage(30, 0x00400BB0), nullptr);  // controller 11 = 64
    EXPECT_EQ(inserter->AddShortMessage(40, 0x00207FE0), nullptr);  // pitch bend
    EXPECT_EQ(inserter->AddShortMessage(50, 0x00000AD0), nullptr);  // channel pressure
    EXPECT_EQ(inserter->AddShortMessage(60, 0x000000F8), nullptr);  // clock
    EXPECT_EQ(inserter->AddShortMessage(480, 0x00003C80), nullptr); // note off 60
    EXPECT_EQ(Events(), "0 N60 v100 -480 r64 | 20 P5 | 30 C11=8192 | 40 B127,32");
}

TEST_F(RecordInserter, KeepsSystemExclusiveMessages) {
    const BYTE message[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    inserter->SysEx(0, 6, message);
    auto copy = std::make_unique<BYTE[]>(3);
    copy[0] = 0xF0;
    copy[1] = 0x01;
    copy[2] = 0xF7;
    // The length comes before the data. This call takes over the heap buffer, while SysEx above is
    // handed a plain pointer to an array that stays with the caller.
    inserter->AddSysEx(10, 3, std::move(copy));
    EXPECT_EQ(Events(), "0 X F0 7E 7F 09 01 F7 | 10 X F0 01 F7");
}

TEST_F(RecordInserter, PutsTempoIntoTheConductor) {
    inserter->Tempo(0, 600000);
    inserter->AddTempo(960, 400000);
    inserter->Tempo(1920, 0); // no time can pass at tempo 0
    EXPECT_EQ(TrackEvents(song->GetConductor()), "0 T600000 | 960 T400000");
    EXPECT_EQ(Events(), "");
    // The note after the change is stamped at the new tempo: 960 ticks at 0.6 s per
    // quarter, then 480 at 0.4 s.
    EXPECT_EQ(inserter->NoteOn(1440, 60, 100)->GetWorkStartMs(), 1200 + 400);
}

} // namespace
