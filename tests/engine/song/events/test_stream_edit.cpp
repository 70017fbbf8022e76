// The event stream's operations on many events: clean-ups, deletion by kind, carried and
// set controller values, merging, overlaps and sound-change conversion. Every edit runs as a
// command whose undo and redo must give back the song's exact bytes.

#include "SongBytes.h"

#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

// Holds an added track whose stream starts empty. Tests fill it without recording, run an edit,
// and compare a text dump, so one expected string shows order, times, values and note pairing
// together.
class StreamEditTest : public SongFixture {
protected:
    StreamEditTest() {
        pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pStream = pTrack->GetEventStream();
    }

    // AddNote makes the note-on and its note-off together, so a note counts as two events in
    // GetCount. A null pIn means the fixture's track.
    CEventNoteOn* Note(int nTime, int nPitch, int nOff, CTrack* pIn = nullptr) {
        return (pIn != nullptr ? pIn : pTrack)->AddNote(nullptr, nTime, nPitch, 100, nOff, 64);
    }
    // A note-on without its note-off.
    CEventNoteOn* LoneNoteOn(int nTime, int nPitch) {
        return new CEventNoteOn(nullptr, pStream, nullptr, pTrack, nPitch, nTime, 100, true);
    }
    CEventControlChange* Control(int nTime, int nController, int nValue,
                                 CEventStream* pIn = nullptr) {
        return new CEventControlChange(nullptr, pIn != nullptr ? pIn : pStream, nTime, nController,
                                       nValue, true);
    }

    // The events in order: "t:n60-480" a note to its release ("-?" unpaired), "t:off60" an
    // unpaired note-off, "t:c7=100" a controller, "t:p5" a program change, "t:s128/5" a
    // sound change (bank / program), "t:x3" a system-exclusive message of three bytes,
    // "t:l" a lyric, "t:m" a marker.
    static std::string Dump(const CEventStream* pStream) {
        std::string text;
        for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            std::string item;
            if (p->IsNoteOn()) {
                const auto* pOn = static_cast<const CEventNoteOn*>(p);
                item = "n" + std::to_string(pOn->GetPitch()) + "-" +
                       (pOn->GetNoteOff() != nullptr
                            ? std::to_string(pOn->GetNoteOff()->GetTime())
                            : std::string("?"));
            } else if (p->IsNoteOff()) {
                const auto* pOff = static_cast<const CEventNoteOff*>(p);
                // A paired note-off is already shown by its note-on, so it takes no item of its
                // own.
                if (pOff->GetNoteOn() != nullptr) {
                    continue;
                }
                item = "off";
            } else if (p->IsExactly(RUNTIME_CLASS(CEventControlChange))) {
                const auto* pControl = static_cast<const CEventControlChange*>(p);
                item = "c" + std::to_string(pControl->GetController()) + "=" +
                       std::to_string(pControl->GetValue());
            } else if (p->IsExactly(RUNTIME_CLASS(CEventProgramChange))) {
                item = "p" + std::to_string(static_cast<const CEventProgramChange*>(p)->GetProgram());
            } else if (p->IsInstrumentSoundChange()) {
                const auto* pSound = static_cast<const CEventInstrumentSoundChange*>(p);
                item = "s" + std::to_string(pSound->GetBank()) + "/" +
                       std::to_string(pSound->GetProgram());
            } else if (p->IsExactly(RUNTIME_CLASS(CEventSysEx))) {
                item = "x" + std::to_string(static_cast<const CEventSysEx*>(p)->GetLength());
            } else if (p->IsLyric()) {
                item = "l";
            } else if (p->IsMarker()) {
                item = "m";
            } else {
                // Any other kind prints its class name, so an unexpected event changes the text
                // instead of going missing. The exact class checks above send subclasses without a
                // branch of their own here too.
                item = p->GetRuntimeClass()->m_lpszClassName;
            }
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(p->GetTime()) + ":" + item;
        }
        return text;
    }
    std::string Dump() const { return Dump(pStream); }

    // Runs the edit as a command held to the exact-undo rule; answers the stream afterwards.
    std::string Edited(const char* what, const std::function<void()>& edit) {
        SCOPED_TRACE(what);
        // The stream is left in its edited state, so Dump shows the result and a second Edited
        // call in the same test starts from it. The edit must record through Undo(), or there is
        // nothing to take back.
        ExpectExactUndo(edit, what);
        return Dump();
    }

    CTrack* pTrack = nullptr;
    CEventStream* pStream = nullptr;
};

// ---- Clean-ups and deletion by kind

TEST_F(StreamEditTest, ShortNotesGoOnlyWhileTheirShareStaysBelowTheLimit) {
    struct Case {
        const char* what;
        bool bWhole;
        int nShort; // of 100 notes, the first ones 10 ticks long, the others 100
        // The share is in percent and must be strictly below the limit for notes to go: 25 short
        // notes of 100 are not below 25, so all stay; 24 are, which leaves 76.
        int nLargestShare;
        int nLeft;
    } const cases[] = {
        {"a range with exactly the largest share", false, 25, 25, 100},
        {"a range below the largest share", false, 24, 25, 76},
        {"the whole stream with exactly the largest share", true, 25, 25, 100},
        {"the whole stream below the largest share", true, 24, 25, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pStream->DeleteAll(nullptr, false);
        for (int i = 0; i < 100; ++i) {
            Note(i * 200, 60, i * 200 + (i < c.nShort ? 10 : 100));
        }
        CRangeEditOptions options;
        options.bRemoveShortNotes = 1;
        // The limit that does not belong to the mode is 1000, longer than the notes here. Reading
        // the wrong one would make 100 percent of them short, so none would go and the cases with
        // 24 would fail.
        options.nShortestInRange = c.bWhole ? 1000 : 50;
        options.nShortestInStream = c.bWhole ? 50 : 1000;
        options.nLargestShare = c.nLargestShare;
        // An end tick of 0 means no end: the range from 0 to 0 still takes in the notes out to
        // tick 19800.
        ExpectExactUndo([&] { pStream->ApplyNoteCleanup(Undo(), &options, c.bWhole, 0, 0); },
                        c.what);
        EXPECT_EQ(c.nLeft * 2, pStream->GetCount());
        if (c.nLeft < 100) {
            EXPECT_EQ(c.nShort * 200, pStream->GetFirst()->GetTime());
        }
    }
}

TEST_F(StreamEditTest, ARangeCleanUpCountsANoteWithoutEndAsShortAndKeepsTheRest) {
    Note(0, 60, 10);
    LoneNoteOn(100, 62);
    Note(200, 64, 400);
    Note(500, 65, 505); // after the range
    Control(150, 7, 100);
    CRangeEditOptions options;
    options.bRemoveShortNotes = 1;
    options.nShortestInRange = 1;
    // Two notes begin between 50 and 300, and the one without a release counts as short even for a
    // limit of 1 tick. That makes 50 percent, just below 51, so it goes.
    options.nLargestShare = 51;
    int nTotal = 0;
    int nShort = 0;
    pStream->RemoveShortNotesInRange(nullptr, options, true, nTotal, nShort, 50, 300);
    EXPECT_EQ(2, nTotal);
    EXPECT_EQ(1, nShort);
    EXPECT_EQ("0:n60-10 150:c7=100 200:n64-400 500:n65-505",
              Edited("range", [&] { pStream->ApplyNoteCleanup(Undo(), &options, false, 50, 300); }));
}

TEST_F(StreamEditTest, CleanUpWithoutShortNotesDeletesByKindOrEverythingButNotesAndValues) {
    // Refilled before each case, since an edit leaves the stream changed. The marker lies exactly
    // on the end tick 300 of the last case, and the volume at 900 lies beyond both nonzero end
    // ticks.
    auto fill = [&] {
        pStream->DeleteAll(nullptr, false);
        Note(0, 60, 480);
        Control(100, 7, 90);
        Control(100, 1, 5);
        new CEventLyric(nullptr, pStream, 200, "la", true);
        new CEventMarker(nullptr, pStream, 300, "A", true);
        new CEventProgramChange(nullptr, pStream, 400, 5, true);
        Control(900, 7, 80);
    };
    struct Case {
        const char* what;
        // 1 picks continuous values, narrowed by class and then by controller number; 0 picks what
        // is neither a note nor a continuous value.
        int nKind;
        const CRuntimeClass* pClass;
        int nSubKind;
        // 0 stands for no end, so the first case loses the volume at 900 too. The last case
        // deletes the marker at 300 with the end at 300, so there the end tick itself belongs to
        // the range.
        int nToTick;
        const char* after;
    } const cases[] = {
        {"one controller", 1, RUNTIME_CLASS(CEventControlChange), 7, 0,
         "0:n60-480 100:c1=5 200:l 300:m 400:p5"},
        {"sub-kind 0: every controller", 1, RUNTIME_CLASS(CEventControlChange), 0, 500,
         "0:n60-480 200:l 300:m 400:p5 900:c7=80"},
        {"no class: every continuous event", 1, nullptr, 0, 0, "0:n60-480 200:l 300:m 400:p5"},
        {"no kind: the other events", 0, nullptr, 0, 300,
         "0:n60-480 100:c7=90 100:c1=5 400:p5 900:c7=80"},
    };
    for (const Case& c : cases) {
        fill();
        CRangeEditOptions options;
        options.nKind = c.nKind;
        options.pClass = c.pClass;
        options.nSubKind = c.nSubKind;
        EXPECT_EQ(c.after, Edited(c.what, [&] {
                      pStream->ApplyNoteCleanup(Undo(), &options, false, 0, c.nToTick);
                  })) << c.what;
    }
    fill();
    // Null options act like kind 0: lyric, marker and program change go, while notes and
    // controllers stay. The call after this one shows that an empty stream is accepted too.
    EXPECT_EQ("0:n60-480 100:c7=90 100:c1=5 900:c7=80",
              Edited("no options", [&] { pStream->ApplyNoteCleanup(Undo(), nullptr, false, 0, 0); }));
    pStream->DeleteAll(nullptr, false);
    pStream->ApplyNoteCleanup(nullptr, nullptr, false, 0, 0);
    EXPECT_TRUE(pStream->IsEmpty());
}

TEST_F(StreamEditTest, UnpairedNotesAndLyricsAreDeleted) {
    Note(0, 60, 480);
    LoneNoteOn(100, 62);
    new CEventNoteOff(nullptr, nullptr, pStream, 150, true, 64);
    new CEventLyric(nullptr, pStream, 250, "la", true);
    new CEventMarker(nullptr, pStream, 260, "A", true);
    EXPECT_EQ("0:n60-480 100:n62-? 150:off 250:l 260:m", Dump());
    // Both halves go, a note-on without a release and a release without a note-on, while the
    // paired note and other kinds stay.
    EXPECT_EQ("0:n60-480 250:l 260:m",
              Edited("unpaired notes", [&] { pStream->DeleteUnpairedNotes(Undo()); }));
    EXPECT_EQ("0:n60-480 260:m", Edited("lyrics", [&] { pStream->DeleteLyricEvents(Undo()); }));
}

// ---- Continuous values

TEST_F(StreamEditTest, DrawnValuesAreCarriedStretchedAndMapped) {
    CTrack* pSourceTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    CEventStream* pSource = pSourceTrack->GetEventStream();
    struct Value {
        int nTime;
        int nController;
        int nValue;
    };
    struct Case {
        const char* what;
        std::vector<Value> source;
        std::vector<Value> destination;
        int nController;
        // Where source tick 480 lands: a value at 600 lies 120 ticks into the range and goes to
        // 1920 + 120 = 2040.
        int nDestTick;
        // 0 asks for no value at the end. With 2880, the third case repeats its last value, 300,
        // there, and the first, with none in the range, puts the default 0. The flag A case writes
        // none.
        int nEndTick;
        // Percent added to the distance from the range start: 100 doubles it, so 600, 120 ticks
        // in, goes to 1920 + 240 = 2160.
        int nStretch;
        // Percent added to a value's distance from its default. For controller 12, whose default
        // is 0, 50 turns 1000 into 1500; 16000 would become 24000 and stops at 16383.
        int nScale;
        // Steps added after the scaling, 64 units each for controllers 1 and 12: 1500 + 2 * 64 =
        // 1628. For the switch, controller 64, one step turns 0 into 127.
        int nOffset;
        // Asks for the value in force before the range to be written at the destination start,
        // unless the range has one exactly at its own start. In the third case the 50 from tick 0
        // appears at 1920.
        bool bInitial;
        const char* after;
    } const cases[] = {
        {"none in the range: the value before at the start, the default at the end",
         {{100, 12, 500}, {1000, 12, 900}}, {}, 12, 1920, 2880, 0, 0, 0, true,
         "1920:c12=500 2880:c12=0"},
        {"the first value at the range start: no separate initial value",
         {{480, 12, 100}, {720, 12, 200}}, {}, 12, 1920, 0, 0, 0, 0, true,
         "1920:c12=100 2160:c12=200"},
        {"the first value later: the value before it at the start, the last one at the end",
         {{0, 12, 50}, {600, 12, 300}}, {}, 12, 1920, 2880, 0, 0, 0, true,
         "1920:c12=50 2040:c12=300 2880:c12=300"},
        {"a carried value replaces one of its kind at its tick, no other",
         {{0, 12, 50}, {600, 12, 300}}, {{2040, 12, 7}, {2040, 1, 8}, {2041, 12, 9}}, 12, 1920,
         0, 0, 0, 0, false, "2040:c1=8 2040:c12=300 2041:c12=9"},
        {"stretched by their distance from the start; nothing at or after the end",
         {{600, 12, 1}, {900, 12, 2}, {960, 12, 3}}, {}, 12, 1920, 2880, 100, 0, 0, false,
         "2160:c12=1 2760:c12=2 2880:c12=3"},
        {"scaled around the default, moved by steps, kept in range",
         {{480, 12, 1000}, {600, 12, 16000}}, {}, 12, 1920, 0, 0, 50, 2, true,
         "1920:c12=1628 2040:c12=16383"},
        {"a kind with flag A moves no value that equals its default",
         {{480, 1, 0}, {600, 1, 1000}}, {}, 1, 1920, 2880, 0, 0, 1, true,
         "1920:c1=0 2040:c1=1064"},
        {"a switch goes on with any positive step", {{480, 64, 0}, {600, 64, 127}}, {}, 64, 1920,
         0, 0, 0, 1, false, "1920:c64=127 2040:c64=127"},
        {"a switch goes off when scaled down", {{480, 64, 127}}, {}, 64, 1920, 0, 0, -50, 0,
         false, "1920:c64=0"},
        {"volume first gets its value at the song's start", {{600, 7, 80}}, {}, 7, 1920, 0, 0, 0,
         0, false, "0:c7=96 2040:c7=80"},
    };
    for (const Case& c : cases) {
        pSource->DeleteAll(nullptr, false);
        pStream->DeleteAll(nullptr, false);
        for (const Value& v : c.source) {
            Control(v.nTime, v.nController, v.nValue, pSource);
        }
        for (const Value& v : c.destination) {
            Control(v.nTime, v.nController, v.nValue);
        }
        EXPECT_EQ(c.after, Edited(c.what, [&] {
                      // The source range is 480 to 960 in each case, with its end included: the
                      // stretched case still reads the 3 at 960.
                      pStream->DrawContinuousValues(
                          Undo(), RUNTIME_CLASS(CEventControlChange), c.nController, pSource, 480,
                          960, c.nDestTick, c.nEndTick, c.nStretch, c.nScale, c.nOffset,
                          c.bInitial);
                  })) << c.what;
    }
}

// Source and destination overlap: the 100 from tick 0 replaces the 200 at 480, which is itself due
// at 960. The values must therefore be gathered before the first one is written.
TEST_F(StreamEditTest, ValuesDrawnOntoTheirOwnStreamAreReadAsTheyWere) {
    Control(0, 12, 100);
    Control(480, 12, 200);
    Control(960, 12, 300);
    // Without recording, so that a replaced value is freed at once.
    pStream->DrawContinuousValues(nullptr, RUNTIME_CLASS(CEventControlChange), 12, pStream, 0,
                                  960, 480, 0, 0, 0, 0, false);
    EXPECT_EQ("0:c12=100 480:c12=100 960:c12=200 1440:c12=300", Dump());
}

TEST_F(StreamEditTest, AControllerSetOverARangeGivesBackTheValueAfterIt) {
    Control(0, 7, 100);
    Control(1000, 7, 80);
    Control(1000, 10, 64);
    Control(3000, 7, 60);
    EXPECT_EQ("0:c7=100 900:c7=30 1000:c10=64 2000:c7=80 3000:c7=60",
              Edited("inside the song", [&] {
                  // The 80 at 1000 lies in the range and is deleted, but it is the value that
                  // would hold at 2000, so it is written there. Controller 10 is not touched.
                  pStream->SetControllerInRange(Undo(), 7, 30, 900, 2000, 10);
              }));
    // The song ends at 7680: a range within the tolerance of it restores nothing.
    EXPECT_EQ("0:c7=100 900:c7=30 1000:c10=64 2000:c7=80 3000:c7=60 5000:c7=30",
              Edited("to the end", [&] {
                  pStream->SetControllerInRange(Undo(), 7, 30, 5000, 7675, 10);
              }));
    // Without recording, the event that gave the value is gone before it is written again.
    pStream->SetControllerInRange(nullptr, 7, 10, 1500, 2500, 0);
    EXPECT_EQ("0:c7=100 900:c7=30 1000:c10=64 1500:c7=10 2500:c7=80 3000:c7=60 5000:c7=30",
              Dump());
}

// A value is compared with the last one of its own controller, not with the event before it. The
// 100 at 10 and the 90 at 30 repeat and go; the 100 at 40 stays because 90 came between.
TEST_F(StreamEditTest, RepeatedValuesOfAKindAreRemoved) {
    Control(0, 7, 100);
    Control(10, 7, 100);
    Control(15, 1, 100);
    Control(20, 7, 90);
    Control(30, 7, 90);
    Control(40, 7, 100);
    EXPECT_EQ("0:c7=100 15:c1=100 20:c7=90 40:c7=100", Edited("volume", [&] {
                  pStream->RemoveRedundantValues(Undo(), RUNTIME_CLASS(CEventControlChange), 7);
              }));
}

// The zero-length note gets 15 ticks although it lies outside the deleted range. The last volume
// in the range, 40, is kept at the range start so that it still holds for what follows, and the
// note at 3000 does not move.
TEST_F(StreamEditTest, ZeroLengthNotesAreFixedBeforeARangeIsDeleted) {
    Note(100, 60, 100);
    Note(3000, 62, 3100);
    Control(2000, 7, 50);
    Control(2100, 7, 40);
    EXPECT_EQ("100:n60-115 1920:c7=40 3000:n62-3100", Edited("range", [&] {
                  pStream->DeleteRange(Undo(), 1920, 2880, false, true);
              }));
}

// ---- Merging and overlaps

TEST_F(StreamEditTest, MergingCopiesEachEventOnceInTimeOrder) {
    CTrack* pFirst = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    const BYTE resetA[] = {0xF0, 0x7E, 0xF7};
    const BYTE resetB[] = {0xF0, 0x41, 0x10, 0xF7};
    for (CTrack* pSource : {pFirst, pSecond}) {
        Control(0, 7, 100, pSource->GetEventStream());
        new CEventSysEx(nullptr, pSource->GetEventStream(), 0, resetA, 3, true);
        Note(0, 60, 480, pSource);
        Note(960, 62, 1200, pSource);
    }
    // The second staff differs: its own message at tick 0, a controller, a longer note of
    // a pitch the first has at that tick, and a note of its own.
    new CEventSysEx(nullptr, pSecond->GetEventStream(), 0, resetB, 4, true);
    Control(480, 1, 2, pSecond->GetEventStream());
    Control(480, 1, 1, pFirst->GetEventStream());
    // At one tick a second note of the same pitch is dropped even if its length differs, so 1900
    // is lost and the first staff's 1200 stays. Controllers must also agree in value to count as
    // the same, so 1 and 2 both remain at 480.
    Note(960, 62, 1900, pSecond);
    Note(960, 64, 1000, pSecond);
    // Taken before the merge to prove that events are copied and the sources keep theirs.
    const std::string first = Dump(pFirst->GetEventStream());
    const std::string second = Dump(pSecond->GetEventStream());
    // (A note appended at a tick goes before the notes already there.)
    EXPECT_EQ("0:c7=100 0:x3 0:x4 0:n60-480 480:c1=1 480:c1=2 960:n64-1000 960:n62-1200",
              Edited("merge", [&] {
                  pStream->MergeFrom(Undo(), {pFirst->GetEventStream(), pSecond->GetEventStream()});
              }));
    EXPECT_EQ(first, Dump(pFirst->GetEventStream()));
    EXPECT_EQ(second, Dump(pSecond->GetEventStream()));
}

// The latest release is handed down the chain: the note at 0 ends at 99, one tick before the next,
// the one at 100 ends at 299, and the one at 300 gets the 1000. Two notes at tick 2000 leave no
// room for an earlier end, so the first ends at 2000 with zero length. Pitch 62 is untouched.
TEST_F(StreamEditTest, AnEarlierNoteOfAPitchEndsWhereTheNextBegins) {
    Note(0, 60, 1000);
    Note(100, 60, 200);
    Note(150, 62, 250);
    Note(300, 60, 400);
    Note(2000, 64, 2100);
    Note(2000, 64, 2050);
    EXPECT_EQ("0:n60-99 100:n60-299 150:n62-250 300:n60-1000 2000:n64-2000 2000:n64-2100",
              Edited("notes", [&] { pStream->ResolveNoteOverlaps(Undo()); }));
}

// A press while the pedal is down gets a release one tick before it, 100 - 1 = 99, but not ahead
// of the press it ends: with presses at 10 and 11 it falls on 10. Of the two old releases, the one
// at 200 goes and the one at 300 ends the second press.
TEST_F(StreamEditTest, OverlappingPedalsAreReleasedBeforeEachNewPress) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pedal; // time, value of controller 64
        const char* after;
    } const cases[] = {
        {"on, on, off, off", {{0, 127}, {100, 127}, {200, 0}, {300, 0}},
         "0:c64=127 99:c64=0 100:c64=127 300:c64=0"},
        {"an off with no on before it stays", {{0, 0}, {100, 127}, {200, 0}},
         "0:c64=0 100:c64=127 200:c64=0"},
        {"a second on at tick 0 gets its off at tick 0, between the two",
         {{0, 127}, {0, 127}, {50, 0}, {60, 0}}, "0:c64=127 0:c64=0 0:c64=127 60:c64=0"},
        {"a second on a tick after the first: the off at the first",
         {{10, 127}, {11, 127}, {50, 0}, {60, 0}}, "10:c64=127 10:c64=0 11:c64=127 60:c64=0"},
    };
    for (const Case& c : cases) {
        pStream->DeleteAll(nullptr, false);
        for (const auto& [nTime, nValue] : c.pedal) {
            Control(nTime, 64, nValue);
        }
        EXPECT_EQ(c.after, Edited(c.what, [&] { pStream->ResolvePedalOverlaps(Undo()); }))
            << c.what;
    }
    // Each pedal controller on its own; other controllers are left alone.
    pStream->DeleteAll(nullptr, false);
    // The two pedals overlap in time. Taken as one, the press at 10 would have got a release at 9.
    // The equal values of controller 7 show that repeats elsewhere stay.
    Control(0, 64, 127);
    Control(10, 66, 127);
    Control(20, 7, 127);
    Control(30, 7, 127);
    Control(40, 66, 0);
    Control(50, 64, 0);
    Note(0, 60, 10);
    EXPECT_EQ("0:c64=127 0:n60-10 10:c66=127 20:c7=127 30:c7=127 40:c66=0 50:c64=0",
              Edited("pedals", [&] { pStream->ResolveOverlaps(Undo()); }));
}

// ---- Sound changes

TEST_F(StreamEditTest, BankSelectsAndProgramChangesBecomeSoundChanges) {
    // Bank selects and program changes are gathered into one sound change until a note comes
    // between; after that a new one starts, at the tick of its first event, with the bank carried
    // over.
    struct Case {
        const char* what;
        std::function<void()> fill;
        const char* after;
    } const cases[] = {
        {"a bank select and a program with no note between them make one",
         [&] {
             Control(0, 0, 256);
             Control(0, 7, 100);
             new CEventProgramChange(nullptr, pStream, 0, 5, true);
             Note(10, 60, 20);
         },
         "0:s256/5 0:c7=100 10:n60-20"},
        {"a note between them makes two",
         [&] {
             Control(0, 0, 128);
             // The note closes the first change with program 0, since none had come. Bank 128
             // still holds for the one at 30.
             Note(10, 60, 20);
             new CEventProgramChange(nullptr, pStream, 30, 5, true);
         },
         "0:s128/0 10:n60-20 30:s128/5"},
        {"controller 32 after a note sets the low half of the bank",
         [&] {
             Control(0, 0, 128);
             new CEventProgramChange(nullptr, pStream, 0, 1, true);
             Note(10, 60, 20);
             // The bank is the sum of the two controllers' values: 128 from controller 0 plus 3
             // gives 131.
             Control(30, 32, 3);
             new CEventProgramChange(nullptr, pStream, 30, 2, true);
         },
         "0:s128/1 10:n60-20 30:s131/2"},
        {"controller 0 with no note since keeps the low half",
         [&] {
             Note(0, 60, 20);
             Control(30, 32, 3);
             // The change stays at 30, where its group began, and the bank becomes 256 + 3 = 259.
             Control(40, 0, 256);
         },
         "0:n60-20 30:s259/0"},
    };
    for (const Case& c : cases) {
        pStream->DeleteAll(nullptr, false);
        c.fill();
        // Receives the first sound change made. It is compared with the stream once undo and redo
        // are over, so it must still be the linked object and not a replaced one.
        CEventInstrumentSoundChange* pFirst = nullptr;
        const std::string after = Edited(c.what, [&] {
            pStream->ConvertProgramChangesToSoundChanges(Undo(), pFirst);
        });
        EXPECT_EQ(c.after, after) << c.what;
        ASSERT_NE(nullptr, pFirst) << c.what;
        EXPECT_EQ(pFirst, pStream->FindFirstEventOfClass(RUNTIME_CLASS(CEventInstrumentSoundChange)));
    }
    pStream->DeleteAll(nullptr, false);
    // With no bank select or program change in the stream nothing is made, and pFirst is null
    // afterwards.
    Note(0, 60, 20);
    CEventInstrumentSoundChange* pFirst = nullptr;
    pStream->ConvertProgramChangesToSoundChanges(nullptr, pFirst);
    EXPECT_EQ(nullptr, pFirst);
}

} // namespace
} // namespace QV::test
