/*
 * Checks the events that carry a changing value: controllers, registered and non-registered
 * parameters, pitch bend, pressure and tempo. The first tests look at the shared tables, the value
 * ranges and the static formatter; later ones follow an event through its list texts, list edits,
 * stored record, playback messages and MIDI file bytes. Most tests are tables of rows, where a row
 * puts an event into the fixture's song, exercises it and often deletes it before the next. Undo
 * is checked by comparing the whole song's bytes, so the "before" bytes must be taken after the
 * event is inserted and before the command under test. List texts and edits take a mode: 0 is
 * decimal, 1 is hexadecimal and 2 is the musical unit where a kind has one, such as percent or
 * semitones and cents.
 */
#include "EventTestHelpers.h"

#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/music/Utility.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

using events::CaptureMidiFile;
using events::Message;
using events::Messages;
using events::Record;
using events::UndoName;

// Adds event makers and a list-edit check to the song fixture. Its events go into the fixture's
// track without an undo manager, so making them leaves no command in the history and they belong
// to the "before" state of a later comparison.
class ContinuousTest : public SongFixture {
protected:
    // The event lands in the track's own stream, where CreateRemovesEventsOfTheKindAtTheTick finds
    // it again by walking from the first event. Take any "before" bytes after this call, or the
    // insertion itself shows up as a difference.
    CEventControlChange* Controller(int nController, int nValue, int nTime = 0) {
        return new CEventControlChange(nullptr, track->GetEventStream(), nTime, nController, nValue,
                                       true);
    }
    // nController is 101 for a registered parameter and 99 for a non-registered one. nNumber is
    // the whole 14-bit parameter number, not its high half: 300 plays as 2 and 44, since 2 * 128 +
    // 44 = 300.
    CEventRPNorNRPN* Parameter(int nController, int nNumber, int nValue) {
        return new CEventRPNorNRPN(nullptr, track->GetEventStream(), 0, nController, nNumber,
                                   nValue, false, true);
    }
    // For cells that must have a text. A cell that reports none fails the test here, so a column
    // expected to be refused has to call GetListText directly, as ControllerListTexts does for
    // column 7.
    std::string Text(const CEvent* p, int nColumn, int nMode) {
        std::string text;
        EXPECT_TRUE(p->GetListText(nColumn, false, nMode, 0, 0, text, nullptr)) << nColumn;
        return text;
    }
    // A new context for each call keeps messages of earlier events out of the result. The default
    // channel 2 is the low digit of the expected status bytes, such as 0xB2 for a controller and
    // 0xE2 for a pitch bend.
    std::vector<Message> Play(CEvent* p, int nChannel = 2) {
        CPlaybackContext context;
        p->AddToPlaybackQueue(track, 0, &context, nChannel);
        return Messages(context);
    }

    // One list edit: on acceptance it is a command of its own whose undo gives back the
    // song's bytes; on refusal the song is unchanged and the message starts as given.
    void Edit(CEvent* p, int nColumn, int nMode, const char* text, bool bAccepted,
              const char* errorStart, const char* commandName) {
        // Taken before SetFromListText, because the edit opens and closes its own transaction and
        // gives the caller no later chance to see the old state.
        const Bytes before = Current();
        std::string error;
        EXPECT_EQ(bAccepted, p->SetFromListText(song.get(), Undo(), nColumn, nMode, 0, text, error))
            << error;
        // Holds for refusals as well: an edit that returns early must not leave a transaction
        // open, or the next command would be recorded inside it.
        EXPECT_EQ(0, undo.GetDepth());
        if (!bAccepted) {
            // A prefix match, so a row can give just the opening words of a long message.
            EXPECT_EQ(0u, error.find(errorStart)) << error;
            EXPECT_TRUE(SameBytes(before, Current()));
            return;
        }
        // A null name marks an edit that is accepted but changes nothing. There is no new command
        // to undo then, so the undo check below has to be skipped.
        if (commandName == nullptr) {
            EXPECT_TRUE(SameBytes(before, Current()));
            return;
        }
        EXPECT_EQ(commandName, UndoName(undo));
        const Bytes after = Current();
        // Ends with a redo, which leaves the song as after the edit. Callers rely on this when
        // they compare the event's value with the new one after Edit returns.
        ExpectUndoAndRedo(undo, *song, before, after);
    }
};

// ---- The controller table

TEST(ControllerTable, RowsAndPairs) {
    // The count comes back through the reference. The first and last rows pin the ends of the
    // table, and GetControllerCount must agree with the same number.
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    ASSERT_EQ(53, nCount);
    EXPECT_EQ(53, GetControllerCount());
    EXPECT_EQ(1, pTable[0].nNumber);
    EXPECT_EQ(95, pTable[52].nNumber);

    // nIndex is the row's position in a table that skips unlisted numbers: controller 5 has index
    // 3 because just 1, 2 and 4 come before it. nPartner is the controller with the low half of
    // the value, 32 above the high half (1 and 33), or 0 where the value has a single 7-bit byte,
    // as for Volume and Pan.
    struct Row {
        int nNumber, nIndex, nPartner, nDefault, nSecond, nA, nB, bSwitch, nKind;
        const char* name;
    } const rows[] = {
        {1, 0, 33, 0, 0, 1, 1, 0, 4, "Modulation Wheel"},
        {5, 3, 37, 0, 0, 1, 1, 0, 4, "Portamento Time"},
        {6, 4, 38, 0, 0, 0, 0, 0, 4, "Data Entry"},
        {7, 5, 0, 0, 96, 0, 0, 0, 1, "Volume"},
        {8, 6, 40, 8192, 8192, 1, 1, 0, 5, "Balance"},
        {10, 7, 0, 0, 63, 1, 1, 0, 2, "Pan"},
        {11, 8, 43, 16383, 16383, 1, 0, 0, 7, "Expression"},
        {13, 10, 45, 0, 0, 0, 1, 0, 4, "Effect Control 2"},
        {19, 14, 51, 0, 0, 0, 1, 0, 4, "General Purpose Slider 4"},
        {20, 15, 52, 0, 0, 0, 1, 0, 4, "Controller #20"},
        {31, 26, 63, 0, 0, 0, 1, 0, 4, "Controller #31"},
        {66, 29, 0, 0, 0, 1, 1, 1, 8, "Sustenuto"},
        {69, 32, 0, 0, 0, 1, 1, 1, 8, "Hold 2 Pedal"},
        {71, 34, 0, 0, 0, 0, 1, 0, 0, "Sound Timbre"},
        {72, 35, 0, 0, 0, 0, 0, 0, 0, "Sound Release Time"},
        {79, 42, 0, 0, 0, 0, 0, 0, 0, "Sound Control 10"},
        {83, 46, 0, 0, 0, 0, 0, 1, 8, "General Purpose Button 4"},
        {84, 47, 0, 0, 0, 0, 0, 0, 0, "Portamento Control"},
        {92, 49, 0, 0, 0, 0, 0, 0, 0, "Tremulo Level"},
        {95, 52, 0, 0, 0, 0, 0, 0, 0, "Phaser Level"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nNumber);
        EXPECT_EQ(r.nIndex, FindControllerIndex(r.nNumber));
        const CControllerInfo* p = FindControllerInfo(r.nNumber);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(r.nPartner, p->nLsbPartner);
        EXPECT_EQ(r.nDefault, p->nDefault);
        EXPECT_EQ(r.nSecond, p->nSecondDefault);
        EXPECT_EQ(r.nA, p->nFlagA);
        EXPECT_EQ(r.nB, p->nFlagB);
        EXPECT_EQ(r.bSwitch, p->bSwitch);
        EXPECT_EQ(r.nKind, p->nDisplayKind);
        EXPECT_STREQ(r.name, p->pszName);
    }
    // Numbers without a row, both in gaps (3, 9, 14, 15) and at the edges (0, 127). The low halves
    // are not listed either: 32 has no row of its own. Callers must be ready for the null pointer
    // and the -1.
    for (int n : {0, 3, 9, 14, 15, 32, 85, 90, 96, 127}) {
        EXPECT_EQ(nullptr, FindControllerInfo(n)) << n;
        EXPECT_EQ(-1, FindControllerIndex(n)) << n;
    }

    // Unlike the partner in the table, the pair is also given for controllers that use one byte: 7
    // has partner 0 in its row but pairs with 39 here, marked as 7-bit only. For parameters the
    // low half is the number below, so 101 pairs with 100 and 99 with 98. Asking with a low half,
    // such as 32 or 100, finds no pair.
    struct Pair {
        int nController;
        bool bHasPair;
        int nPair;
        bool b7BitOnly;
    } const pairs[] = {{0, true, 32, false},    {7, true, 39, true},    {10, true, 42, true},
                       {31, true, 63, false},   {32, false, 0, false},  {99, true, 98, false},
                       {101, true, 100, false}, {100, false, 0, false}, {64, false, 0, false}};
    // The outputs start at values that no row expects for a missing pair, so the function must
    // write 0 and false even when it returns false.
    for (const Pair& c : pairs) {
        int nPair = -1;
        bool b7 = true;
        EXPECT_EQ(c.bHasPair, GetControllerPair(c.nController, nPair, b7)) << c.nController;
        EXPECT_EQ(c.nPair, nPair) << c.nController;
        EXPECT_EQ(c.b7BitOnly, b7) << c.nController;
    }
}

TEST_F(ContinuousTest, ValueKinds) {
    // The tempo limits come from the song through the conductor, not from a constant. With 20 to
    // 240 the row below expects those limits and their midpoint as default: (20 + 240) / 2 = 130.
    song->SetTempoGraphRange(20, 240);
    // nSubKind tells apart the kinds inside one class: the controller number for controllers and
    // parameters, and 0 for key or 1 for channel pressure. Values of 14 bits have n14Bit 100 and
    // step 64, while the 7-bit ones have 0 and 4. Controller 3 has no table row and still gets a
    // usable 0 to 127 range with a made-up name.
    struct Case {
        const CRuntimeClass* pClass;
        int nSubKind;
        int nMin, nDefault, nMax, nSecond, nStep;
        bool bSwitch;
        int n14Bit, nA, nB;
        const char* name;
    } const cases[] = {
        {RUNTIME_CLASS(CEventPitchBend), 0, -8192, 0, 8191, 0, 64, false, 100, 1, 1, "Pitch Bend"},
        {RUNTIME_CLASS(CEventTempo), 0, 20, 130, 240, 130, 6, false, 0, 0, 0, "Tempo"},
        {RUNTIME_CLASS(CEventControlChange), 7, 0, 0, 127, 96, 4, false, 0, 0, 0, "Volume"},
        {RUNTIME_CLASS(CEventControlChange), 1, 0, 0, 16383, 0, 64, false, 100, 1, 1,
         "Modulation Wheel"},
        {RUNTIME_CLASS(CEventControlChange), 8, 0, 8192, 16383, 8192, 64, false, 100, 1, 1,
         "Balance"},
        {RUNTIME_CLASS(CEventControlChange), 64, 0, 0, 127, 0, 4, true, 0, 1, 1, "Sustain Pedal"},
        {RUNTIME_CLASS(CEventControlChange), 3, 0, 0, 127, 0, 4, false, 0, 0, 0, "Controller #3"},
        {RUNTIME_CLASS(CEventRPNorNRPN), 101, 0, 0, 127, 0, 4, false, 0, 0, 0, "Controller #101"},
        {RUNTIME_CLASS(CEventPressure), 0, 0, 0, 127, 0, 4, false, 0, 1, 1, "Key Pressure"},
        {RUNTIME_CLASS(CEventPressure), 1, 0, 0, 127, 0, 4, false, 0, 1, 1, "Channel Pressure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueKindInfo info;
        ASSERT_TRUE(CEventContinuous::GetValueKindInfo(c.pClass, c.nSubKind, conductor, info));
        EXPECT_EQ(c.nMin, info.nMin);
        EXPECT_EQ(c.nDefault, info.nDefault);
        EXPECT_EQ(c.nMax, info.nMax);
        EXPECT_EQ(c.nSecond, info.nSecondDefault);
        EXPECT_EQ(c.nStep, info.nStep);
        EXPECT_EQ(c.bSwitch, info.bSwitch);
        // The same for each kind in the table, so it stands here and not in a column.
        EXPECT_EQ(30, info.nFixed);
        EXPECT_EQ(c.n14Bit, info.n14Bit);
        EXPECT_EQ(c.nA, info.nFlagA);
        EXPECT_EQ(c.nB, info.nFlagB);
        EXPECT_EQ(c.name, info.name);
    }
    // A narrow tempo range still steps by 2.
    song->SetTempoGraphRange(100, 110);
    CValueKindInfo info;
    ASSERT_TRUE(CEventContinuous::GetValueKindInfo(RUNTIME_CLASS(CEventTempo), 0, conductor, info));
    EXPECT_EQ(2, info.nStep);
    // A class without a continuous value is refused by the return value, so callers must test it
    // before they read the info.
    EXPECT_FALSE(
        CEventContinuous::GetValueKindInfo(RUNTIME_CLASS(CEventNoteOn), 0, conductor, info));
}

TEST(ContinuousFormat, TextsOfEveryKind) {
    // Shared tail of the pitch bend descriptions, which are given in cents for the normal range of
    // two semitones.
    const char* const kBendNote = ", unless RPN pitch sensitivity precedes (1 cent = 1/100th "
                                  "semitone)";
    // The stored value is the same in each mode and just its text changes. Hexadecimal pitch bend
    // counts from the bottom of the range, so -8192 is 0h and 8191 is 16383 = 3FFFh. Balance is a
    // share of the distance from the centre: 4096 gives (8192 - 4096) / 8192 = 50% left.
    // Expression is a share of 16383, so 8192 shows as 50%. Pan 127 is 127 - 64 = 63 right.
    struct Case {
        const CRuntimeClass* pClass;
        int nSubKind;
        int nValue;
        int nMode;
        std::string description;
        const char* range;
        const char* value;
    } const cases[] = {
        {RUNTIME_CLASS(CEventPitchBend), 0, 0, 0, std::string("Pitch Bend = -2 cents") + kBendNote,
         "cents", "0"},
        {RUNTIME_CLASS(CEventPitchBend), 0, 8191, 2,
         std::string("Pitch Bend = 202 cents") + kBendNote, "cents", "8191"},
        {RUNTIME_CLASS(CEventPitchBend), 0, -8192, 1, "", "(0 to 3FFFh)", "0h"},
        {RUNTIME_CLASS(CEventPitchBend), 0, 8191, 1, "", "(0 to 3FFFh)", "3FFFh"},
        {RUNTIME_CLASS(CEventTempo), 0, 120, 2, "Tempo = 120 beats per minute", "beats per minute",
         "120"},
        {RUNTIME_CLASS(CEventTempo), 0, 120, 0, "", "msec/qtr-note", "120"},
        {RUNTIME_CLASS(CEventTempo), 0, 120, 1, "", "msec/qtr-note", "78h"},
        {RUNTIME_CLASS(CEventControlChange), 10, 0, 0, "", "(-64=L,0=mid,63=R)", "0"},
        {RUNTIME_CLASS(CEventControlChange), 10, 64, 1, "", "(0=L,40h=mid,7Fh=R)", "40h"},
        {RUNTIME_CLASS(CEventControlChange), 10, 64, 2, "Pan = 64 (balanced)", "(-64=L,0=mid,63=R)",
         "64"},
        {RUNTIME_CLASS(CEventControlChange), 10, 127, 2, "Pan = 127 (-64 to 63) = 63 right",
         "(-64=L,0=mid,63=R)", "127"},
        {RUNTIME_CLASS(CEventControlChange), 10, 0, 2, "Pan = 0 (-64 to 63) = 64 left",
         "(-64=L,0=mid,63=R)", "0"},
        {RUNTIME_CLASS(CEventControlChange), 8, 8192, 0, "Balance = centered",
         "(-8192=L,0=mid,8192=R)", "8192"},
        {RUNTIME_CLASS(CEventControlChange), 8, 0, 0, "Balance = 100% left",
         "(-8192=L,0=mid,8192=R)", "0"},
        {RUNTIME_CLASS(CEventControlChange), 8, 4096, 2, "Balance = 50% left",
         "(-8192=L,0=mid,8192=R)", "4096"},
        {RUNTIME_CLASS(CEventControlChange), 8, 16383, 0, "Balance = 100% right",
         "(-8192=L,0=mid,8192=R)", "16383"},
        {RUNTIME_CLASS(CEventControlChange), 8, 16383, 1, "", "(0=L,2000h=mid,3FFFh=R)", "3FFFh"},
        {RUNTIME_CLASS(CEventControlChange), 7, 100, 0, "Volume = 100 (0 to 127)", "(0 to 127)",
         "100"},
        {RUNTIME_CLASS(CEventControlChange), 7, 100, 1, "Volume = 100 (0 to 127)", "(0 to 7Fh)",
         "64h"},
        {RUNTIME_CLASS(CEventControlChange), 1, 8192, 0, "Modulation Wheel = 8192 (0 to 16383)",
         "(0 to 16383)", "8192"},
        {RUNTIME_CLASS(CEventControlChange), 1, 8192, 1, "Modulation Wheel = 8192 (0 to 16383)",
         "(0 to 3FFFh)", "2000h"},
        {RUNTIME_CLASS(CEventControlChange), 11, 16383, 2, "Expression = 100%", "(0 to 100%)",
         "100"},
        {RUNTIME_CLASS(CEventControlChange), 11, 16383, 0, "Expression = 100%", "(0 to 16383)",
         "16383"},
        {RUNTIME_CLASS(CEventControlChange), 11, 8192, 1, "Expression = 50%", "(0 to 3FFFh)",
         "2000h"},
        {RUNTIME_CLASS(CEventControlChange), 64, 127, 0, "Sustain Pedal = On",
         "(off=0-63,on=64-127)", "127 (on)"},
        {RUNTIME_CLASS(CEventControlChange), 64, 0, 1, "Sustain Pedal = Off",
         "(off=0-3Fh,on=40h-7Fh)", "0h (off)"},
        {RUNTIME_CLASS(CEventControlChange), 71, 5, 2, "Sound Timbre = 5", "(0 to 127)", "5"},
        {RUNTIME_CLASS(CEventControlChange), 3, 5, 1, "", "", "5h"},
        {RUNTIME_CLASS(CEventControlChange), 3, 5, 2, "", "", "5"},
        {RUNTIME_CLASS(CEventPressure), 0, 5, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description + " / " + c.range);
        // Starting from "x" shows whether FormatValue sets all three outputs; one that it leaves
        // alone keeps the "x" and fails the comparison.
        std::string description = "x";
        std::string range = "x";
        std::string value = "x";
        CEventContinuous::FormatValue(c.pClass, c.nSubKind, c.nValue, c.nMode, description, range,
                                      value);
        EXPECT_EQ(c.description, description);
        EXPECT_EQ(c.range, range);
        EXPECT_EQ(c.value, value);
    }
}

// ---- The factory

TEST_F(ContinuousTest, CreateMakesEachKind) {
    // A switch such as controller 64 does not keep a value in between: 40 is stored as 0 and 100
    // as 127, while 63 and 127 stay as given. Values of the other kinds are stored unchanged.
    struct Case {
        const CRuntimeClass* pClass;
        int nSubKind;
        int nValue;
        int nStored; // GetValue of the new event
    } const cases[] = {
        {RUNTIME_CLASS(CEventControlChange), 64, 40, 0},
        {RUNTIME_CLASS(CEventControlChange), 64, 100, 127},
        {RUNTIME_CLASS(CEventControlChange), 64, 63, 63},
        {RUNTIME_CLASS(CEventControlChange), 64, 127, 127},
        {RUNTIME_CLASS(CEventControlChange), 7, 40, 40},
        {RUNTIME_CLASS(CEventPitchBend), 0, -1, -1},
        {RUNTIME_CLASS(CEventTempo), 0, 120, 120},
        {RUNTIME_CLASS(CEventPressure), 1, 70, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pClass->m_lpszClassName);
        CEventContinuous* p =
            CEventContinuous::Create(nullptr, c.pClass, c.nSubKind, track, 480, c.nValue, false);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(p->IsExactly(c.pClass));
        EXPECT_EQ(c.nSubKind, p->GetSubType());
        EXPECT_EQ(c.nStored, p->GetValue());
        EXPECT_EQ(track->GetEventStream(), p->GetStream());
    }
    // Tempo is given in beats per minute but kept as microseconds per quarter note: 60,000,000 /
    // 120 = 500,000.
    EXPECT_EQ(500000, static_cast<CEventTempo*>(track->GetEventStream()->FindFirstEventOfClass(
                                                    RUNTIME_CLASS(CEventTempo)))
                          ->GetMicroseconds());
    // Parameters and notes cannot be made through this factory although parameters do have a value
    // range. It answers with null and does not throw, so callers must check the result.
    EXPECT_EQ(nullptr, CEventContinuous::Create(nullptr, RUNTIME_CLASS(CEventRPNorNRPN), 101, track,
                                                0, 0, false));
    EXPECT_EQ(nullptr, CEventContinuous::Create(nullptr, RUNTIME_CLASS(CEventNoteOn), 0, track, 0,
                                                0, false));
}

TEST_F(ContinuousTest, CreateRemovesEventsOfTheKindAtTheTick) {
    // Two events of controller 7 share tick 480 with one of controller 10, and a third controller
    // 7 stands later. Just the first two match both the kind and the tick.
    Controller(7, 10, 480);
    Controller(7, 20, 480);
    Controller(10, 30, 480);
    Controller(7, 40, 960);
    const Bytes before = Current();
    song->BeginTransaction("Draw", 0);
    // The last argument asks for the removal of events of the same kind at the tick;
    // CreateMakesEachKind passes false and its events pile up at tick 480.
    CEventContinuous* pNew = CEventContinuous::Create(Undo(), RUNTIME_CLASS(CEventControlChange), 7,
                                                      track, 480, 99, true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    // Pairs of controller number and value in stream order, so the check also covers where the new
    // event goes: at tick 480 it stands after the remaining Pan event.
    std::vector<std::pair<int, int>> controllers;
    for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsControlChange()) {
            auto* pc = static_cast<CEventControlChange*>(p);
            controllers.emplace_back(pc->GetController(), pc->GetValue());
        }
    }
    EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 30}, {7, 99}, {7, 40}}), controllers);
    EXPECT_EQ(480, pNew->GetTime());
    // Removal and insertion were recorded in one transaction, so a single undo must bring back
    // both old events and take out the new one.
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// ---- Controllers

TEST_F(ContinuousTest, ControllerPlaybackAndMidiOutput) {
    // A controller with a low half splits its value into 7-bit bytes: 200 = 1 * 128 + 72 goes out
    // as 1 on controller 1 and 72 on controller 33. When the low half is 0, as for 256 = 2 * 128,
    // the second message is left out. Volume has no low half and sends just the low seven bits, 72
    // for 200. A parameter selector, 101, sends its pair even when both halves are 0, because the
    // receiver needs the full number.
    struct Case {
        int nController;
        int nValue;
        int nChannel;
        std::vector<Message> played;
        std::vector<BYTE> written; // at tick 0 on channel 3
    } const cases[] = {
        {1, 200, 2, {{0xB2, 1, 1}, {0xB2, 33, 72}}, {0, 0xB3, 1, 1, 0, 0xB3, 33, 72}},
        {1, 256, 2, {{0xB2, 1, 2}}, {0, 0xB3, 1, 2}},
        {7, 200, 2, {{0xB2, 7, 72}}, {0, 0xB3, 7, 72}},
        {64, 127, 2, {{0xB2, 64, 127}}, {0, 0xB3, 64, 127}},
        {101, 0, 2, {{0xB2, 101, 0}, {0xB2, 100, 0}}, {0, 0xB3, 101, 0, 0, 0xB3, 100, 0}},
        // A channel outside 0 to 15 plays on channel 0.
        {7, 5, 20, {{0xB0, 7, 5}}, {0, 0xB3, 7, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nController * 1000 + c.nValue);
        CEventControlChange* p = Controller(c.nController, c.nValue);
        EXPECT_EQ(c.played, Play(p, c.nChannel));
        // In a MIDI file each message follows its delta time, here 0, and repeats its status byte.
        // The channel is the argument of WriteMidi, so the bytes have 0xB3 whatever channel the
        // row plays on.
        CaptureMidiFile file;
        p->WriteMidi(&file, 3);
        EXPECT_EQ(c.written, file.bytes);
        EXPECT_TRUE(p->IsChasedOnPlay(nullptr));
        p->Delete(nullptr);
    }
}

TEST_F(ContinuousTest, ControllerListTexts) {
    // Column 4 is the name, 5 the range and 6 the value. In decimal, Pan and Balance are shown
    // around their centre: Pan 0 is 0 - 64 = -64 and Balance 16383 is 16383 - 8192 = 8191.
    // Hexadecimal shows the stored value, so a centred Pan reads 40h. The range text ends in a
    // space, which is part of the expected string.
    struct Case {
        int nController;
        int nValue;
        int nMode;
        int nColumn;
        const char* text;
    } const cases[] = {
        {10, 0, 0, 6, "-64"},
        {10, 127, 0, 6, "63"},
        {10, 64, 2, 6, "0"},
        {10, 64, 1, 6, "40h"},
        {10, 64, 0, 5, "(-64=L,0=mid,63=R) "},
        {10, 64, 1, 5, "(0=L,40h=mid,7Fh=R) "},
        {10, 64, 0, 4, "Pan"},
        {8, 16383, 0, 6, "8191"},
        {8, 0, 0, 6, "-8192"},
        {8, 0, 1, 6, "0h"},
        {8, 8192, 1, 5, "(0=L,2000h=mid,3FFFh=R) "},
        {7, 100, 0, 4, "Volume"},
        {7, 100, 1, 5, "(0 to 7Fh) "},
        {7, 100, 2, 5, "(0 to 127) "},
        {7, 100, 1, 6, "64h"},
        {64, 127, 0, 6, "127 (on)"},
        {64, 0, 1, 6, "0h (off)"},
        {64, 0, 2, 5, "(off=0-63,on=64-127) "},
        {11, 16383, 2, 6, "100"},
        {11, 16383, 2, 5, "(0 to 100%) "},
        {11, 16383, 0, 6, "16383"},
        {3, 5, 0, 4, "Ctlr type 3"},
        {3, 5, 0, 5, " "},
        {3, 5, 1, 6, "5h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CEventControlChange* p = Controller(c.nController, c.nValue);
        EXPECT_EQ(c.text, Text(p, c.nColumn, c.nMode));
        std::string text;
        // Controllers use no column after the value, and the return value says so. Parameters and
        // pitch bend do answer for column 7.
        EXPECT_FALSE(p->GetListText(7, false, c.nMode, 0, 0, text, nullptr));
        p->Delete(nullptr);
    }
    // Column 1 names the track that owns the event, so the fixture's "Flute" appears here.
    EXPECT_EQ("Flute", Text(Controller(7, 1), 1, 0));
}

TEST_F(ContinuousTest, ControllerChoiceLists) {
    // The number in parentheses is written in the form that the column 5 edit reads back, so the
    // two must change together. ControllerEditsAndRefusals picks "right (63)" and gets the stored
    // value 127.
    struct Case {
        int nController;
        int nMode;
        const char* list; // null: no choice list
    } const cases[] = {
        {8, 1, "left (0)\nbalanced (2000h)\nright (3FFFh)"},
        {8, 0, "left (-8192)\nbalanced (0)\nright (8191)"},
        {10, 1, "left (0h)\nbalanced (40h)\nright (7Fh)"},
        {10, 2, "left (-64)\nbalanced (0)\nright (63)"},
        {64, 1, "off (0)\non (7Fh)"},
        {83, 0, "off (0)\non (127)"},
        {7, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nController);
        CEventControlChange* p = Controller(c.nController, 0);
        std::string text;
        EXPECT_EQ(c.list != nullptr, p->HasChoiceList());
        EXPECT_EQ(c.list != nullptr, p->GetChoiceList(5, c.nMode, text));
        if (c.list != nullptr) {
            EXPECT_EQ(c.list, text);
        }
        // The choices belong to the range column; the value column is typed, even for a controller
        // that has choices.
        EXPECT_FALSE(p->GetChoiceList(6, c.nMode, text));
    }
}

TEST_F(ContinuousTest, ControllerEditsAndRefusals) {
    // Decimal input is moved back from the centre before the range check. For Pan, "balanced (0)"
    // becomes 0 + 64 = 64, while "64" becomes 128 and is out of range. In hexadecimal the number
    // is taken as stored, so "balanced (40h)" is 64 too, and the h may be missing, as in "7F".
    // Column 5 needs the number in parentheses, which is why "right" alone is refused. After a
    // refusal nValue equals nStart.
    struct Case {
        int nController;
        int nStart;
        int nColumn;
        int nMode;
        const char* text;
        bool bAccepted;
        const char* error;
        const char* command; // null when nothing changes
        int nValue;
    } const cases[] = {
        {10, 0, 5, 0, "balanced (0)", true, "", "Set Pan", 64},
        {10, 0, 5, 1, "balanced (40h)", true, "", "Set Pan", 64},
        {10, 0, 5, 2, "right (63)", true, "", "Set Pan", 127},
        {10, 0, 5, 0, "right", false,
         "Either select a choice for the list, or else enter the "
         "value in the next cell rather than this cell.",
         "", 0},
        {10, 0, 5, 0, "(99)", false, "Controller value is out of range.", "", 0},
        {10, 30, 6, 0, "-64", true, "", "Set Pan", 0},
        {10, 30, 6, 1, "7F", true, "", "Set Pan", 127},
        {10, 30, 6, 0, "x", false, "Expecting a number.", "", 30},
        {10, 30, 6, 0, "64", false, "Controller value is out of range.", "", 30},
        {8, 0, 5, 1, "right (3FFFh)", true, "", "Set Balance", 16383},
        {8, 0, 5, 0, "left (-8192)", true, "", "Set Balance", 0},
        {8, 0, 6, 0, "0", true, "", "Set Balance", 8192},
        {7, 90, 6, 0, "200", false, "Controller value is out of range.", "", 90},
        {7, 90, 6, 0, "-1", false, "Controller value is out of range.", "", 90},
        {7, 90, 6, 0, "0x10", true, "", "Set Volume", 16},
        {7, 90, 6, 0, "", true, "", nullptr, 90},
        {7, 90, 5, 0, "(5)", false, "", "", 90},
        {64, 0, 5, 0, "on (127)", true, "", "Set Sustain Pedal", 127},
        {1, 0, 6, 0, "16383", true, "", "Set Modulation Wheel", 16383},
        {1, 0, 6, 0, "16384", false, "Controller value is out of range.", "", 0},
        {3, 0, 6, 0, "99999", true, "", "Set Ctlr type 3", 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nController) + ": " + c.text);
        CEventControlChange* p = Controller(c.nController, c.nStart);
        Edit(p, c.nColumn, c.nMode, c.text, c.bAccepted, c.error, c.command);
        EXPECT_EQ(c.nValue, p->GetValue());
        p->Delete(nullptr);
    }
}

TEST_F(ContinuousTest, ControllerDefaultsSwitchesAndStates) {
    // These defaults are the neutral positions, not the nDefault fields of the controller table:
    // Pan goes to 64 here, although its table row has 0 and 63. Each event starts at 5, so a
    // default of 0 shows as a real change.
    struct Case {
        int nController;
        int nDefault;
        bool bSwitch;
    } const cases[] = {{10, 64, false}, {8, 8192, false}, {7, 0, false}, {64, 0, true},
                       {82, 0, true},   {70, 0, false},   {3, 0, false}};
    for (const Case& c : cases) {
        CEventControlChange* p = Controller(c.nController, 5);
        p->SetDefaultValue(nullptr);
        EXPECT_EQ(c.nDefault, p->GetValue()) << c.nController;
        EXPECT_EQ(c.bSwitch, p->IsSwitch()) << c.nController;
    }
    // Two events with the same controller and different values, and one with another controller,
    // separate the two comparisons: IsSameAs needs equal values, while IsSameStateAs asks just
    // whether both set the same controller.
    CEventControlChange* pA = Controller(7, 5);
    CEventControlChange* pB = Controller(7, 6);
    CEventControlChange* pC = Controller(10, 5);
    EXPECT_FALSE(pA->IsSameAs(pB));
    EXPECT_TRUE(pA->IsSameAs(Controller(7, 5)));
    EXPECT_TRUE(pA->IsSameStateAs(pB));
    EXPECT_FALSE(pA->IsSameStateAs(pC));
    EXPECT_TRUE(pA->IsStateEvent());
    // The class is compared as well as the controller number, so a parameter kind with sub-kind 7
    // does not match a Volume event.
    EXPECT_TRUE(pA->MatchesGraphKind({RUNTIME_CLASS(CEventControlChange), 7, 0}));
    EXPECT_FALSE(pA->MatchesGraphKind({RUNTIME_CLASS(CEventControlChange), 10, 0}));
    EXPECT_FALSE(pA->MatchesGraphKind({RUNTIME_CLASS(CEventRPNorNRPN), 7, 0}));

    // The copy is placed at tick 100 and the original stands at 0, so IsSameAs must leave the time
    // out of the comparison.
    CEvent* pCopy = pA->Clone(nullptr, track->GetEventStream(), 100);
    EXPECT_TRUE(pCopy->IsSameAs(pA));
    EXPECT_EQ(100, pCopy->GetTime());
}

TEST_F(ContinuousTest, ShownByFilter) {
    // Controllers with a filter flag of their own. A new filter shows them, and clearing that one
    // flag is enough to hide them.
    struct Case {
        int nController;
        int nFlag;
    } const cases[] = {{1, CEventListFilter::kModulation}, {7, CEventListFilter::kVolume},
                       {10, CEventListFilter::kPan},       {64, CEventListFilter::kSustain},
                       {98, CEventListFilter::kNrpn},      {101, CEventListFilter::kRpn}};
    for (const Case& c : cases) {
        CEventListFilter filter;
        CEventControlChange* p = Controller(c.nController, 0);
        EXPECT_TRUE(p->IsShownByFilter(filter));
        filter.Set(c.nFlag, false);
        EXPECT_FALSE(p->IsShownByFilter(filter)) << c.nController;
    }
    // Expression has no flag of its own here, so it falls under two: the common one for other
    // controllers and one per number, counted from kFirstController. It is hidden as soon as
    // either is off, while Volume does not depend on the common flag.
    CEventControlChange* pOther = Controller(11, 0);
    CEventListFilter filter;
    filter.Set(CEventListFilter::kOtherControllers, false);
    EXPECT_FALSE(pOther->IsShownByFilter(filter));
    EXPECT_TRUE(Controller(7, 0)->IsShownByFilter(filter));
    // Turned on again first, so that the next check can fail just because of the flag for
    // controller 11.
    filter.Set(CEventListFilter::kOtherControllers, true);
    filter.Set(CEventListFilter::kFirstController + 11, false);
    EXPECT_FALSE(pOther->IsShownByFilter(filter));

    // The arguments after the tick are the low and the high byte, so 0 and 64 is the centred bend.
    // For pressure they are the kind, the pitch and the pressure.
    auto* pBend = new CEventPitchBend(nullptr, track->GetEventStream(), 0, 0, 64, true);
    auto* pKey = new CEventPressure(nullptr, track->GetEventStream(), 0, 0, 60, 1, true);
    auto* pChannel = new CEventPressure(nullptr, track->GetEventStream(), 0, 1, 0, 1, true);
    filter.Set(CEventListFilter::kPitchBend, false);
    filter.Set(CEventListFilter::kKeyPressure, false);
    EXPECT_FALSE(pBend->IsShownByFilter(filter));
    EXPECT_FALSE(pKey->IsShownByFilter(filter));
    // Key and channel pressure are one class but are filtered separately, so hiding key pressure
    // must leave the channel event visible.
    EXPECT_TRUE(pChannel->IsShownByFilter(filter));
}

// ---- Records

TEST(ContinuousRecords, OldControllerRecordsReadTheirValueByte) {
    // Before schema 448 the record has one value byte. For a controller with a low half that byte
    // is the high half, so 5 becomes 5 * 128 = 640. A low half stored as its own event, such as
    // controller 33, keeps 5 and is marked as legacy. Volume and Pan have single-byte values and
    // keep 5 as well. From 448 on the full value is stored, so 300 is read as it is and 33 is not
    // marked.
    struct Case {
        WORD nSchema;
        int nController;
        unsigned nStored;
        int nValue;
        bool bLegacy;
    } const cases[] = {
        {447, 1, 5, 640, false},    {447, 33, 5, 5, true},    {447, 7, 5, 5, false},
        {447, 10, 5, 5, false},     {447, 99, 2, 256, false}, {447, 100, 3, 3, true},
        {447, 64, 127, 127, false}, {439, 1, 5, 640, false},  {448, 1, 300, 300, false},
        {513, 33, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSchema) + "/" + std::to_string(c.nController));
        Record r("CEventControlChange", c.nSchema);
        r.EventBase(10).Byte(c.nController);
        if (c.nSchema >= 448) {
            r.Word(c.nStored);
        } else {
            r.Byte(c.nStored);
            // Records before schema 440 have one more byte after the value. Its content must not
            // reach the event, and ReadRecord fails if it is left unread, which in a real file
            // would shift whatever follows.
            if (c.nSchema < 440) {
                r.Byte(0xEE);
            }
        }
        auto p = ReadRecord<CEventControlChange>(r.bytes);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(10, p->GetTime());
        EXPECT_EQ(c.nController, p->GetController());
        EXPECT_EQ(c.nValue, p->GetValue());
        EXPECT_EQ(c.bLegacy, p->IsLegacyLowHalf());
    }
}

TEST(ContinuousRecords, OtherClassesAndTheirOldForms) {
    // The low byte comes first: 127 and 63 make 63 * 128 + 127 = 8191, and less the centre 8192
    // that is -1. Schema 439 adds the extra byte, 440 is the first without it.
    for (WORD nSchema : {439, 440, 513}) {
        Record r("CEventPitchBend", nSchema);
        r.EventBase(5).Byte(127).Byte(63);
        if (nSchema < 440) {
            r.Byte(0xEE);
        }
        auto p = ReadRecord<CEventPitchBend>(r.bytes);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(-1, p->GetValue()) << nSchema;
    }
    {
        // In this schema the parameter number has one byte, the high half, so 2 means 2 * 128 =
        // 256. The value is a signed word: 0xFFFF must come back as -1 and not 65535.
        Record r("CEventRPNorNRPN", 447);
        r.EventBase(0).Byte(101).Byte(2).Word(0xFFFF);
        auto p = ReadRecord<CEventRPNorNRPN>(r.bytes);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(256, p->GetParameter());
        EXPECT_EQ(-1, p->GetParameterValue());
    }
    {
        // The record holds microseconds per quarter note, and GetValue converts: 60,000,000 /
        // 600,000 = 100 beats per minute.
        Record r("CEventTempo", 513);
        r.EventBase(0).Dword(600000);
        EXPECT_EQ(100, ReadRecord<CEventTempo>(r.bytes)->GetValue());
    }
    {
        Record r("CEventPressure", 513);
        // The order is the kind as a word, then pitch, then pressure. Distinct numbers for the
        // last two would show a swap.
        r.EventBase(0).Word(0).Byte(61).Byte(90);
        auto p = ReadRecord<CEventPressure>(r.bytes);
        EXPECT_EQ(0, p->GetKind());
        EXPECT_EQ(61, p->GetPitch());
        EXPECT_EQ(90, p->GetPressure());
    }
}

TEST_F(ContinuousTest, RecordsRoundTripInTheSong) {
    // One event of each class, with values that a lossy record would change: one above 7 bits, a
    // negative parameter value and a tempo that is no whole number of beats per minute.
    Controller(1, 9000);
    Parameter(101, 0, 256);
    Parameter(99, 300, -5);
    new CEventPitchBend(nullptr, track->GetEventStream(), 10, 1, 70, true);
    new CEventPressure(nullptr, track->GetEventStream(), 20, 0, 62, 33, true);
    new CEventTempo(nullptr, conductor->GetEventStream(), 960, 432100, true);
    const Bytes bytes = Current();
    std::unique_ptr<CSong> loaded = SongFromBytes(bytes);
    ASSERT_NE(nullptr, loaded);
    // Writing the loaded song again must give the same bytes. This covers fields that the list
    // below does not show, such as the values 256 and -5 of the two parameters.
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*loaded)));

    POSITION pos = nullptr;
    loaded->GetTrackList()->GetFirstTrack(pos);
    CTrack* pTrack = loaded->GetTrackList()->GetNextTrack(pos);
    ASSERT_NE(nullptr, pTrack);
    std::vector<std::string> seen;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        // The fixture's notes share the stream and have no continuous value, so the class test
        // must come before the cast.
        if (p->IsKindOf(RUNTIME_CLASS(CEventContinuous))) {
            const auto* pc = static_cast<const CEventContinuous*>(p);
            seen.push_back(std::string(p->GetRuntimeClass()->m_lpszClassName) + " " +
                           std::to_string(pc->GetSubType()) + " " + std::to_string(pc->GetValue()));
        }
    }
    // For a parameter, GetValue gives the parameter number, hence 0 and 300 and not 256 and -5.
    // The pitch bend bytes 1 and 70 give 70 * 128 + 1 - 8192 = 769. The tempo is missing because
    // it was put into the conductor's stream.
    EXPECT_EQ((std::vector<std::string>{"CEventControlChange 1 9000", "CEventRPNorNRPN 101 0",
                                        "CEventRPNorNRPN 99 300", "CEventPitchBend 0 769",
                                        "CEventPressure 0 33"}),
              seen);
    const auto* pTempo = static_cast<const CEventTempo*>(
        loaded->GetConductor()->GetEventStream()->FindFirstEventOfClass(
            RUNTIME_CLASS(CEventTempo)));
    ASSERT_NE(nullptr, pTempo);
    // Compared in microseconds, since the rounded beats per minute would hide a small loss.
    EXPECT_EQ(432100, pTempo->GetMicroseconds());
}

// ---- Registered and non-registered parameters

TEST_F(ContinuousTest, ParameterPlaybackAndOutput) {
    // The number goes out first and then the value, as the receiver must know which parameter the
    // data entry is for. Both are split into 7-bit halves: 256 is 2 and 0, and 0x1234 = 4660 = 36
    // * 128 + 52 is 0x24 and 0x34.
    CEventRPNorNRPN* p = Parameter(99, 256, 0x1234);
    EXPECT_EQ(
        (std::vector<Message>{{0xB2, 99, 2}, {0xB2, 98, 0}, {0xB2, 6, 0x24}, {0xB2, 38, 0x34}}),
        Play(p));
    CaptureMidiFile file;
    p->WriteMidi(&file, 1);
    EXPECT_EQ(
        (std::vector<BYTE>{0, 0xB1, 99, 2, 0, 0xB1, 98, 0, 0, 0xB1, 6, 0x24, 0, 0xB1, 38, 0x34}),
        file.bytes);
    // With a low half of 0 the value needs just controller 6, so no message for 38 is written. The
    // number keeps both of its messages even though both are 0.
    CEventRPNorNRPN* pWhole = Parameter(101, 0, 2 * 128);
    CaptureMidiFile file2;
    pWhole->WriteMidi(&file2, 0);
    EXPECT_EQ((std::vector<BYTE>{0, 0xB0, 101, 0, 0, 0xB0, 100, 0, 0, 0xB0, 6, 2}), file2.bytes);
    EXPECT_TRUE(p->IsControlChange());
}

TEST_F(ContinuousTest, ParameterListTexts) {
    // Column 4 is the type, 5 the parameter's name, 6 its number, 7 a label for the value and 8
    // the value. Pitch bend sensitivity packs semitones into the high half and cents into the low
    // seven bits, so 12 * 128 + 50 reads "12,50", or "Ch,32h" in hexadecimal. Other parameters
    // show the value as one number. Registered numbers without a known name, such as 7, get a
    // general text.
    struct Case {
        int nController;
        int nNumber;
        int nValue;
        int nMode;
        int nColumn;
        const char* text;
    } const cases[] = {
        {101, 0, 256, 0, 4, "RPN"},
        {101, 0, 256, 0, 5, "Pitch Bend Sensitivity (0) "},
        {101, 0, 256, 1, 5, "Pitch Bend Sensitivity (0h) "},
        {101, 0, 256, 0, 6, "0"},
        {101, 0, 256, 0, 7, "Semitones, cents"},
        {101, 0, 12 * 128 + 50, 0, 8, "12,50"},
        {101, 0, 12 * 128 + 50, 1, 8, "Ch,32h"},
        {101, 1, -100, 0, 5, "Fine Tuning (1) "},
        {101, 1, -100, 0, 7, "1/8192 semitone (+/-) "},
        {101, 1, -100, 0, 8, "-100"},
        {101, 2, 5, 0, 7, "cents (+/-) "},
        {101, 3, 5, 0, 7, "Tuning program # "},
        {101, 4, 5, 0, 5, "Tuning Bank Select (4) "},
        {101, 4, 5, 0, 7, "Tuning bank # "},
        {101, 7, 5, 0, 5, "RPN param 7 (7) "},
        {101, 7, 5, 0, 7, "Undef RPN value "},
        {99, 300, 5, 0, 4, "NRPN"},
        {99, 300, 5, 0, 5, "NRPN param (300) "},
        {99, 300, 5, 1, 5, "NRPN param (12Ch) "},
        {99, 300, 5, 1, 6, "12Ch"},
        {99, 300, 5, 0, 7, "Param value "},
        {99, 0, 300, 1, 8, "12Ch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CEventRPNorNRPN* p = Parameter(c.nController, c.nNumber, c.nValue);
        EXPECT_EQ(c.text, Text(p, c.nColumn, c.nMode));
        p->Delete(nullptr);
    }
    std::string list;
    // The list holds the five registered parameters with a name. Non-registered numbers have no
    // common meaning, so they offer no choices.
    EXPECT_TRUE(Parameter(101, 0, 0)->GetChoiceList(5, 0, list));
    EXPECT_EQ("Pitch Bend Sensitivity (0)\nFine Tuning (1)\nCoarse Tuning (2)\nTuning Program "
              "Select (3)\nTuning Bank Select (4)",
              list);
    EXPECT_FALSE(Parameter(99, 0, 0)->HasChoiceList());
}

TEST_F(ContinuousTest, ParameterEditsAndRefusals) {
    // Each row starts from the value 256, which is 2 * 128, a sensitivity of two semitones.
    // Changing the number keeps that value, even where the new parameter reads it differently.
    // Registered numbers are limited to 0 to 4, so 5 is refused, while a non-registered 300 is
    // fine. Sensitivity needs both parts, no negative semitones and fewer than 100 cents, so "1",
    // "-1,0" and "1,100" fail.
    struct Case {
        int nController;
        int nNumber;
        int nColumn;
        int nMode;
        const char* text;
        bool bAccepted;
        const char* error;
        const char* command;
        int nNewNumber;
        int nNewValue;
    } const cases[] = {
        {101, 0, 5, 0, "Fine Tuning (1)", true, "", "Set RPN Param Type", 1, 256},
        {101, 0, 5, 0, "Bogus", false, "Expecting RPN parameter type selected from list.", "", 0,
         256},
        {101, 0, 5, 0, "", true, "", nullptr, 0, 256},
        {101, 0, 6, 0, "3", true, "", "Set RPN Type", 3, 256},
        {101, 0, 6, 1, "4h", true, "", "Set RPN Type", 4, 256},
        {101, 0, 6, 0, "5", false, "Expecting an RPN (registered parameter number) value 0 to 4.",
         "", 0, 256},
        {101, 0, 8, 0, "12,50", true, "", "Set RPN Pitch Sensitivity", 0, 12 * 128 + 50},
        {101, 0, 8, 1, "Ch,0h", true, "", "Set RPN Pitch Sensitivity", 0, 12 * 128},
        {101, 0, 8, 0, "1", false, "Expecting pitch sensitivity as 'semitones,cents' where", "", 0,
         256},
        {101, 0, 8, 0, "-1,0", false, "Expecting pitch sensitivity as 'semitones,cents' where", "",
         0, 256},
        {101, 0, 8, 0, "1,100", false,
         "Expecting pitch sensitivity as semitones and cents (1/100th of semitone)", "", 0, 256},
        {101, 1, 8, 0, "9000", false, "Expecting fine tuning value in range -8192 to 8191.", "", 1,
         256},
        {101, 1, 8, 0, "-8192", true, "", "Set Fine Tuning", 1, -8192},
        {101, 1, 8, 0, "x", false, "", "", 1, 256},
        {99, 7, 5, 0, "Fine Tuning (1)", false, "", "", 7, 256},
        {99, 7, 6, 0, "x", false, "Expecting an NRPN registered parameter number", "", 7, 256},
        {99, 7, 6, 0, "300", true, "", "Set NRPN Type", 300, 256},
        {99, 7, 8, 1, "7Fh", true, "", "Set NRPN param", 7, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nColumn) + ": " + c.text);
        CEventRPNorNRPN* p = Parameter(c.nController, c.nNumber, 256);
        Edit(p, c.nColumn, c.nMode, c.text, c.bAccepted, c.error, c.command);
        EXPECT_EQ(c.nNewNumber, p->GetParameter());
        EXPECT_EQ(c.nNewValue, p->GetParameterValue());
        p->Delete(nullptr);
    }
}

TEST_F(ContinuousTest, ParameterDefaultsAndComparison) {
    // The default sensitivity is 256, two semitones and no cents, which in cents is 2 * 100 + 0 =
    // 200. Pitch bend texts use the same range when no parameter sets another.
    CEventRPNorNRPN* pSensitivity = Parameter(101, 0, 5);
    pSensitivity->SetDefaultValue(nullptr);
    EXPECT_EQ(256, pSensitivity->GetParameterValue());
    EXPECT_EQ(200, pSensitivity->GetSensitivityCents());
    // For a non-registered parameter the default resets the number to 0 and leaves the value 5
    // alone.
    CEventRPNorNRPN* pOther = Parameter(99, 300, 5);
    pOther->SetDefaultValue(nullptr);
    EXPECT_EQ(0, pOther->GetParameter());
    EXPECT_EQ(5, pOther->GetParameterValue());

    // Equality covers the type, the number and the value. The plain controller 99 with value 3
    // checks that the class is compared first, since it has no parameter value to compare.
    CEventRPNorNRPN* pA = Parameter(99, 3, 4);
    EXPECT_TRUE(pA->IsSameAs(Parameter(99, 3, 4)));
    EXPECT_FALSE(pA->IsSameAs(Parameter(99, 3, 5)));
    EXPECT_FALSE(pA->IsSameAs(Parameter(101, 3, 4)));
    EXPECT_FALSE(pA->IsSameAs(Controller(99, 3)));
    // A copy without a stream has no owner, so the test deletes it itself.
    auto* pCopy = static_cast<CEventRPNorNRPN*>(pA->Clone(nullptr, nullptr, 0));
    EXPECT_TRUE(pCopy->IsSameAs(pA));
    EXPECT_FALSE(pCopy->IsPending());
    delete pCopy;
}

// ---- Pitch bend

TEST_F(ContinuousTest, PitchBendValueAndTexts) {
    auto* p = new CEventPitchBend(nullptr, track->GetEventStream(), 0, 0, 64, true);
    // The value is signed around the centre but kept as two bytes: -1 + 8192 = 8191 = 63 * 128 +
    // 127. A negative value is the case where a wrong split would show.
    p->SetValue(nullptr, -1);
    EXPECT_EQ(63, p->GetMsb());
    EXPECT_EQ(127, p->GetLsb());
    EXPECT_EQ(-1, p->GetValue());
    p->SetDefaultValue(nullptr);
    EXPECT_EQ(0, p->GetValue());
    EXPECT_EQ(64, p->GetMsb());

    // Mode 2 scales by the sensitivity, 200 cents for 8192 steps: 1000 * 200 / 8192 is about 24,
    // so "0,24", and -4096 is -100 cents, so "-1,0". The top value 8191 comes to 199.98 cents and
    // is rounded to "2,0". Columns 7 to 10 describe the sensitivity in force and where it was set;
    // no parameter event precedes, so the default applies.
    struct Case {
        int nValue;
        int nMode;
        int nColumn;
        const char* text;
    } const cases[] = {
        {0, 0, 4, "Pitch Bend"},
        {0, 0, 5, "(-8192 to 8191)"},
        {0, 1, 5, "(0 to 3FFFh)"},
        {0, 2, 5, "semitones, cents "},
        {0, 0, 6, "0"},
        {0, 1, 6, "2000h"},
        {0, 2, 6, "0,0"},
        {8191, 2, 6, "2,0"},
        {-8192, 2, 6, "-2,0"},
        {-4096, 2, 6, "-1,0"},
        {1000, 2, 6, "0,24"},
        {-1, 1, 6, "1FFFh"},
        {0, 0, 7, "Sensitivity (semitones,cents)"},
        {0, 0, 8, "2,0"},
        {0, 1, 8, "2h,0h"},
        {0, 0, 9, "Sensitivity location "},
        {0, 0, 10, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p->SetValue(nullptr, c.nValue);
        EXPECT_EQ(c.text, Text(p, c.nColumn, c.nMode));
    }
    // Pitch bend sends the low byte before the high one, the reverse of the order in which
    // controller halves go out.
    p->SetValue(nullptr, -1);
    EXPECT_EQ((std::vector<Message>{{0xE2, 127, 63}}), Play(p));
    CaptureMidiFile file;
    p->WriteMidi(&file, 4);
    EXPECT_EQ((std::vector<BYTE>{0, 0xE4, 127, 63}), file.bytes);
    // Another bend with a different value and tick still sets the same state, so the later one
    // replaces the earlier.
    EXPECT_TRUE(
        p->IsSameStateAs(new CEventPitchBend(nullptr, track->GetEventStream(), 9, 0, 0, true)));
}

TEST_F(ContinuousTest, PitchBendEditsAndRefusals) {
    // Full messages, line breaks included, because this test compares the whole text and not just
    // its start.
    const std::string note = "The full pitch bend range normally is two semi-tones down\nto two "
                             "semi-tones up; but the pitch bend range can be\nspecified in a "
                             "preceding RPN Pitch Sensitivy event.";
    const std::string decimal = "Expecting pitch bend value -8192 to 8191.\n\n" + note;
    const std::string hex = "Expecting pitch bend value 0 to 3FFFh.\n\n" + note;
    // Semitones and cents are turned back into steps: "1,0" is 100 * 8192 / 200 = 4096. "2,0"
    // gives 8192, one above the maximum, and is refused, although 8191 is shown as "2,0".
    // Hexadecimal counts from the bottom, so "0" is -8192, 3FFFh is 8191 and 4000h is one too
    // many.
    struct Case {
        int nMode;
        const char* text;
        bool bAccepted;
        std::string error;
        int nValue;
    } const cases[] = {
        {2, "1,0", true, "", 4096},
        {2, "-2,0", true, "", -8192},
        {2, "0,50", true, "", 2048},
        {2, "2,0", false, "Pitch bend value is out of range.", 0},
        {2, "x", false,
         "Expecting pitch bend as semitones and cents (1/100th of semitone), separated by a comma.",
         0},
        {0, "-1", true, "", -1},
        {0, "8191", true, "", 8191},
        {0, "9000", false, decimal, 0},
        {0, "abc", false, decimal, 0},
        {1, "3FFFh", true, "", 8191},
        {1, "0", true, "", -8192},
        {1, "4000", false, hex, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* p = new CEventPitchBend(nullptr, track->GetEventStream(), 0, 0, 64, true);
        // Includes the new event, which was made without recording. Undo must return to this state
        // and not remove the event, since the test still deletes it at the end of the row.
        const Bytes before = Current();
        std::string error;
        EXPECT_EQ(c.bAccepted,
                  p->SetFromListText(song.get(), Undo(), 6, c.nMode, 0, c.text, error));
        EXPECT_EQ(c.nValue, p->GetValue());
        if (c.bAccepted) {
            EXPECT_EQ("Set Pitch Bend", UndoName(undo));
            ASSERT_TRUE(undo.Undo());
        } else {
            EXPECT_EQ(c.error, error);
        }
        // Shared by both outcomes: an accepted edit has been undone by now, and a refused one must
        // not have touched the song.
        EXPECT_TRUE(SameBytes(before, Current()));
        p->Delete(nullptr);
    }
}

// ---- Pressure

TEST_F(ContinuousTest, PressureTextsAndPlayback) {
    auto* pKey = new CEventPressure(nullptr, track->GetEventStream(), 0, 0, 60, 100, true);
    auto* pChannel = new CEventPressure(nullptr, track->GetEventStream(), 0, 1, 0, 100, true);
    // Taken from the engine, so the test does not depend on how it names octaves.
    const std::string c5 = GetPitchName(60, false);
    // The pitch cells have a content just for key pressure, as channel pressure has no pitch. In
    // hexadecimal the pitch is in small letters without an h, "3c", while the pressure reads
    // "64h".
    struct Case {
        const CEventPressure* p;
        int nMode;
        int nColumn;
        std::string text;
    } const cases[] = {
        {pKey, 0, 4, "Key Pressure"},
        {pChannel, 0, 4, "Channel Pressure"},
        {pKey, 1, 5, "Pressure (0-FFh)"},
        {pKey, 2, 5, "Pressure (0-127)"},
        {pKey, 1, 6, "64h"},
        {pKey, 0, 6, "100"},
        {pKey, 0, 7, "Pitch"},
        {pChannel, 0, 7, ""},
        {pKey, 0, 8, "60 (" + c5 + ")"},
        {pKey, 1, 8, "3c (" + c5 + ")"},
        {pChannel, 1, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, Text(c.p, c.nColumn, c.nMode));
    }
    // Key pressure sends the pitch and then the pressure. Channel pressure has one data byte, so
    // the pressure comes first and the second byte is 0.
    EXPECT_EQ((std::vector<Message>{{0xA2, 60, 100}}), Play(pKey));
    EXPECT_EQ((std::vector<Message>{{0xD2, 100, 0}}), Play(pChannel));
    // Key pressure is played but adds no bytes to a MIDI file.
    CaptureMidiFile file;
    pKey->WriteMidi(&file, 0);
    EXPECT_TRUE(file.bytes.empty());

    // The third field of the graph kind is a pitch. It must match for key pressure, where each key
    // has its own curve, and is ignored for channel pressure, where 61 still matches.
    EXPECT_TRUE(pKey->MatchesGraphKind({RUNTIME_CLASS(CEventPressure), 0, 60}));
    EXPECT_FALSE(pKey->MatchesGraphKind({RUNTIME_CLASS(CEventPressure), 0, 61}));
    EXPECT_TRUE(pChannel->MatchesGraphKind({RUNTIME_CLASS(CEventPressure), 1, 61}));
    // Same kind and pressure with just the pitch changed: key events differ by it, while channel
    // events at pitch 0 and 61 count as equal. Without a stream this one can live on the stack.
    const CEventPressure otherPitch(nullptr, nullptr, 0, 0, 61, 100, false);
    EXPECT_FALSE(pKey->IsSameAs(&otherPitch));
    EXPECT_TRUE(pChannel->IsSameAs(
        new CEventPressure(nullptr, track->GetEventStream(), 0, 1, 61, 100, true)));
}

TEST_F(ContinuousTest, PressureEditsAndRefusals) {
    // Column 6 edits the pressure and column 8 the pitch, and an edit of one must leave the other
    // as it was. A pitch for channel pressure is refused, and so is a mode outside 0 to 2.
    struct Case {
        int nKind;
        int nColumn;
        int nMode;
        const char* text;
        bool bAccepted;
        const char* error;
        const char* command;
        int nPitch;
        int nPressure;
    } const cases[] = {
        {0, 6, 0, "127", true, "", "Set After-touch Pressure", 60, 127},
        {0, 6, 1, "7F", true, "", "Set After-touch Pressure", 60, 127},
        {0, 6, 0, "128", false, "Pressure must be 0 to 127", "", 60, 100},
        {0, 6, 0, "x", false, "Expecting after-touch pressure number 0 to 127", "", 60, 100},
        {0, 6, 1, "x", false, "Expecting after-touch pressure number 0 to FFh.\n\n", "", 60, 100},
        {0, 8, 0, "61", true, "", "Set After-touch Pitch", 61, 100},
        {0, 8, 2, "200", false, "After-touch pitch must be 0 to 127", "", 60, 100},
        {0, 8, 1, "q", false, "Expecting pitch value 0 to FFh.\n\n", "", 60, 100},
        {0, 8, 0, "q", false, "Expecting pitch value 0 to 127", "", 60, 100},
        {1, 8, 0, "61", false, "", "", 60, 100},
        {0, 6, 3, "5", false, "", "", 60, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* p = new CEventPressure(nullptr, track->GetEventStream(), 0, c.nKind, 60, 100, true);
        Edit(p, c.nColumn, c.nMode, c.text, c.bAccepted, c.error, c.command);
        EXPECT_EQ(c.nPitch, p->GetPitch());
        EXPECT_EQ(c.nPressure, p->GetPressure());
        p->Delete(nullptr);
    }
}

// ---- Tempo

TEST_F(ContinuousTest, TempoValueTextsAndEdits) {
    auto* p = new CEventTempo(nullptr, conductor->GetEventStream(), 480, 600000, true);
    EXPECT_EQ(100, p->GetValue());
    // Tempo has one form, so the mode must not change its texts.
    for (int nMode : {0, 1, 2}) {
        EXPECT_EQ("Tempo", Text(p, 4, nMode));
        EXPECT_EQ("qtr notes per minute ", Text(p, 5, nMode));
        EXPECT_EQ("100", Text(p, 6, nMode));
    }
    const char* refusal = "Expecting tempo value (qtr notes per minuteond) > 0.";
    // The last text is a valid number but too fast: 60,000,000 / 100,000,000 is below one
    // microsecond per quarter note, which cannot be stored.
    for (const char* text : {"0", "-5", "abc", "100000000"}) {
        SCOPED_TRACE(text);
        Edit(p, 6, 1, text, false, refusal, "");
    }
    // Given in mode 1 on purpose: the text is still read as decimal, so 120 gives 500,000
    // microseconds. Read as hexadecimal it would be 288 beats per minute.
    Edit(p, 6, 1, "120", true, "", "Set Tempo");
    EXPECT_EQ(500000, p->GetMicroseconds());

    std::string error;
    // ValidateContinuousEventValue reports a bad value by its result and a message, so a caller
    // can ask before SetValue, which throws for 0.
    EXPECT_FALSE(p->ValidateContinuousEventValue(0, error));
    EXPECT_EQ("Tempo value must be more than 0 (qtr notes per minuteond).", error);
    EXPECT_TRUE(p->ValidateContinuousEventValue(1, error));
    // The division drops the fraction: 60,000,000 / 90 = 666,666.67 is kept as 666,666.
    p->SetValue(nullptr, 90);
    EXPECT_EQ(666666, p->GetMicroseconds());
    // The default is 60 beats per minute, unlike the midpoint that GetValueKindInfo gives for
    // drawing.
    p->SetDefaultValue(nullptr);
    EXPECT_EQ(1000000, p->GetMicroseconds());
    // Zero is refused by both ways in: as beats per minute it would divide by zero, and as
    // microseconds it is no tempo.
    EXPECT_THROW(p->SetValue(nullptr, 0), CNotationException);
    EXPECT_THROW(CEventTempo(nullptr, nullptr, 0, 0, false), CNotationException);

    // The event stands at tick 480, written as a variable-length delta time: 3 * 128 + 96 gives
    // 0x83 0x60. Then come the tempo meta event FF 51 with length 3 and 1,000,000 = 0x0F4240 in
    // three bytes, highest first.
    CaptureMidiFile file;
    p->WriteMidi(&file, 0);
    EXPECT_EQ((std::vector<BYTE>{0x83, 0x60, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40}), file.bytes);
    // A tempo puts no message into the playback queue, since it has no MIDI channel message to
    // send.
    CPlaybackContext context;
    p->AddToPlaybackQueue(conductor, 0, &context, 0);
    EXPECT_TRUE(context.GetEntries().empty());
}

TEST_F(ContinuousTest, StretchingTimeKeepsTheDuration) {
    // Twice the ticks at half the microseconds per quarter note last equally long: 480 ticks at
    // 500,000 take as much time as 960 at 250,000. Both fields change in one call, and one undo
    // must restore both.
    auto* p = new CEventTempo(nullptr, conductor->GetEventStream(), 480, 500000, true);
    const Bytes before = Current();
    song->BeginTransaction("Stretch", 0);
    // The ratio is given as old to new, so 1 and 2 double the time.
    p->StretchTime(Undo(), 1, 2);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(960, p->GetTime());
    EXPECT_EQ(250000, p->GetMicroseconds());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // A stretch cannot bring a tempo below one microsecond.
    p->StretchTime(nullptr, 1, 1000000);
    // The undo above put the tempo back to 500,000, and 500,000 / 1,000,000 = 0.5 would be stored
    // as 0 without the lower limit.
    EXPECT_EQ(1, p->GetMicroseconds());
}

TEST_F(ContinuousTest, AdjustedTempoIsSaved) {
    CEventStream* pStream = conductor->GetEventStream();
    // A factor of 1 changes nothing, so it must not add a tempo event to a conductor that has
    // none.
    ApplyTempoFactor(nullptr, conductor, 1.0);
    EXPECT_EQ(nullptr, pStream->FindFirstEventOfClass(RUNTIME_CLASS(CEventTempo)));

    const Bytes before = Current();
    song->BeginTransaction("Save Adjusted Tempo", 0);
    // Without a tempo event there is nothing to scale, so one is made at tick 0 from the usual 120
    // beats per minute: 500,000 / 2.0 = 250,000. A larger factor means faster, hence fewer
    // microseconds.
    ApplyTempoFactor(Undo(), conductor, 2.0);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    auto* pFirst =
        static_cast<CEventTempo*>(pStream->FindFirstEventOfClass(RUNTIME_CLASS(CEventTempo)));
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(0, pFirst->GetTime());
    EXPECT_EQ(250000, pFirst->GetMicroseconds());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));

    // With a tempo already at tick 0 the existing events are scaled in place: 600,000 / 1.25 =
    // 480,000 and 400,000 / 1.25 = 320,000. The count of 2 shows that no event was added.
    auto* pA = new CEventTempo(nullptr, pStream, 0, 600000, true);
    auto* pB = new CEventTempo(nullptr, pStream, 1920, 400000, true);
    ApplyTempoFactor(nullptr, conductor, 1.25);
    EXPECT_EQ(480000, pA->GetMicroseconds());
    EXPECT_EQ(320000, pB->GetMicroseconds());
    EXPECT_EQ(2, pStream->GetCount());
}

} // namespace
} // namespace QV::test
