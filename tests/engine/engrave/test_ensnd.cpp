// Sound-change engravings: attaching and detaching their event, the forwarding setters, the
// transcription step that engraves unengraved sound changes, and the key-switch operations
// of the track, each undone over the song's bytes.
#include "RecordFixture.h"

#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// Sound changes have two sides, an engraving in a slice and an event in the track's stream, and
// the tests check that each points to the other after every operation. The helpers list one kind
// of event in stream order, so a test can count or compare what an operation added.
class SoundChangeTest : public MeasureFixture {
protected:
    // The callback is global to the application, so it is removed even when a test fails before
    // doing so itself. Otherwise later tests would go on filling the list.
    void TearDown() override { SetAppNotifyCallback(nullptr); }

    std::vector<CEventInstrumentSoundChange*> SoundChangeEvents() const {
        std::vector<CEventInstrumentSoundChange*> events;
        for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            // The run-time class check also accepts derived classes and makes the cast below it
            // valid.
            if (p->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
                events.push_back(static_cast<CEventInstrumentSoundChange*>(p));
            }
        }
        return events;
    }

    // (time, pitch) of each note-on of the stream.
    std::vector<std::pair<int, int>> NoteOns() const {
        std::vector<std::pair<int, int>> notes;
        for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsKindOf(RUNTIME_CLASS(CEventNoteOn))) {
                notes.emplace_back(p->GetTime(), static_cast<CEventNoteOn*>(p)->GetPitch());
            }
        }
        return notes;
    }
};

// A global list, because the callback is a plain function pointer and has no argument through
// which a test could pass its own.
std::vector<CObject*> g_soundChangeNotified;

void RecordSoundChangeNotify(int nKind, CObject* pObject, int) {
    if (nKind == kAppNotifyEventCreated) {
        g_soundChangeNotified.push_back(pObject);
    }
}

TEST_F(SoundChangeTest, ANewEngravingMakesItsEventAtTheSliceAndTellsTheApplicationOnce) {
    // The list outlives each test, so leftovers have to go before the count of one can mean
    // anything.
    g_soundChangeNotified.clear();
    CEngraveInstrumentSoundChange* pEngrave = nullptr;
    ExpectExactUndo(
        [&] {
            // The callback is active only while the engraving is made, so that what the helper
            // does afterwards to undo and redo is not counted.
            SetAppNotifyCallback(&RecordSoundChangeNotify);
            // With true as its last argument the call creates a missing engraving together with
            // its event; with false it only looks and may give null. The tests below use the
            // second form to check what a slice holds.
            pEngrave =
                Slice(1, 480, Undo())->GetOrCreateEngraveInstrumentSoundChange(Undo(), true);
            SetAppNotifyCallback(nullptr);
        },
        "make", true);
    ASSERT_NE(nullptr, pEngrave);
    CEventInstrumentSoundChange* pEvent = pEngrave->GetEvent();
    ASSERT_NE(nullptr, pEvent);
    EXPECT_EQ(pEngrave, pEvent->GetEngraving());
    // The event gets its time from the slice, the absolute tick of 1:480.
    EXPECT_EQ(conductor->GetAbsoluteTicks(CLocation(1, 480)), pEvent->GetTime());
    ASSERT_EQ(1u, g_soundChangeNotified.size());
    EXPECT_EQ(pEvent, g_soundChangeNotified[0]);
    EXPECT_EQ(pEngrave, Slice(1, 480)->GetOrCreateEngraveInstrumentSoundChange(nullptr, false));
    // The event's side is the event's own to clear, as when the event leaves.
    ExpectExactUndo(
        [&] {
            pEngrave->DetachEvent(Undo());
            pEvent->SetEngraving(Undo(), nullptr);
        },
        "detach", true);
    EXPECT_EQ(nullptr, pEngrave->GetEvent());
    EXPECT_EQ(nullptr, pEvent->GetEngraving());
}

// The engraving passes these values on to its event. Setting a program, a key switch or a channel
// also changes the kind to match, so the last of the three setters decides what the sound change
// does, until SetKind sets the kind directly.
TEST_F(SoundChangeTest, SettersChangeTheEventAndUndoExactly) {
    CEngraveInstrumentSoundChange* pEngrave =
        Slice(1, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, true);
    ExpectExactUndo([&] { pEngrave->SetProgram(Undo(), 130, 7); }, "program", true);
    int nBank = 0;
    int nProgram = 0;
    pEngrave->GetProgram(nBank, nProgram);
    EXPECT_EQ(130, nBank);
    EXPECT_EQ(7, nProgram);
    EXPECT_EQ(CEventInstrumentSoundChange::kBankProgram, pEngrave->GetKind());
    ExpectExactUndo([&] { pEngrave->SetKeySwitch(Undo(), 36); }, "key", true);
    EXPECT_EQ(36, pEngrave->GetKeySwitch());
    EXPECT_EQ(CEventInstrumentSoundChange::kKeySwitch, pEngrave->GetKind());
    ExpectExactUndo([&] { pEngrave->SetChannel(Undo(), 9); }, "channel", true);
    EXPECT_EQ(9, pEngrave->GetChannel());
    EXPECT_EQ(CEventInstrumentSoundChange::kChannelSwitch, pEngrave->GetKind());
    ExpectExactUndo([&] { pEngrave->SetKind(Undo(), 1); }, "kind", true);
    EXPECT_EQ(1, pEngrave->GetKind());
    ExpectExactUndo([&] { pEngrave->SetName(Undo(), "Pizz"); }, "name", true);
    EXPECT_EQ("Pizz", pEngrave->GetName());
    ExpectExactUndo([&] { pEngrave->SetText(Undo(), "pizz."); }, "text", true);
    EXPECT_EQ("pizz.", pEngrave->GetText());
    const Bytes bytes = Current();
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*SongFromBytes(bytes))));
}

// A clone must not share the source's event, or a change to one would alter both. It gets a new
// event with the same values, linked back to the clone and timed by its new slice at 2:240 instead
// of 1:0.
TEST_F(SoundChangeTest, ACopyGetsItsOwnEventInTheNewSlice) {
    CEngraveInstrumentSoundChange* pSource =
        Slice(1, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, true);
    pSource->SetProgram(nullptr, 2, 11);
    pSource->SetName(nullptr, "Strings");
    // The qualified name picks the base class's version of SetText, whatever the derived class
    // declares under that name.
    pSource->CEngraveTextCell::SetText(nullptr, "arco");
    CEngraveInstrumentSoundChange* pCopy = nullptr;
    ExpectExactUndo(
        [&] {
            // Clone returns a more general type, hence the cast. The target slice is obtained
            // within the same command, so undoing takes back a newly made slice too.
            pCopy = static_cast<CEngraveInstrumentSoundChange*>(
                pSource->Clone(Undo(), Slice(2, 240, Undo())));
        },
        "copy", true);
    ASSERT_NE(nullptr, pCopy->GetEvent());
    EXPECT_NE(pSource->GetEvent(), pCopy->GetEvent());
    EXPECT_EQ(pCopy, pCopy->GetEvent()->GetEngraving());
    EXPECT_EQ(conductor->GetAbsoluteTicks(CLocation(2, 240)), pCopy->GetEvent()->GetTime());
    int nBank = 0;
    int nProgram = 0;
    pCopy->GetProgram(nBank, nProgram);
    EXPECT_EQ(2, nBank);
    EXPECT_EQ(11, nProgram);
    EXPECT_EQ("Strings", pCopy->GetName());
    EXPECT_EQ("arco", pCopy->GetText());
    EXPECT_EQ(pCopy, Slice(2, 240)->GetOrCreateEngraveInstrumentSoundChange(nullptr, false));
}

TEST_F(SoundChangeTest, UnengravedSoundChangesGetAnEngravingAtTheirSlice) {
    const int nTick = conductor->GetAbsoluteTicks(CLocation(2, 240));
    // Put straight into the stream, this event has no engraving, which is the state the
    // transcription step has to find.
    auto* pEvent = new CEventInstrumentSoundChange(nullptr, track->GetEventStream(), nTick, 1, 40,
                                                   0, nullptr, nullptr);
    CEngraveInstrumentSoundChange* pOld =
        Slice(1, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, true);
    ExpectExactUndo([&] { EngraveInstrumentSoundChanges(track, Undo()); }, "engrave", true);
    CEngraveInstrumentSoundChange* pNew =
        Slice(2, 240)->GetOrCreateEngraveInstrumentSoundChange(nullptr, false);
    ASSERT_NE(nullptr, pNew);
    // The engraving takes over the event that is already there. Making a second one would play the
    // change twice, which the count of two at the end rules out.
    EXPECT_EQ(pEvent, pNew->GetEvent());
    EXPECT_EQ(pNew, pEvent->GetEngraving());
    EXPECT_EQ(40, pNew->GetKeySwitch());
    EXPECT_EQ(pOld, pOld->GetEvent()->GetEngraving());
    EXPECT_EQ(2u, SoundChangeEvents().size());
}

TEST_F(SoundChangeTest, ASliceKeepsOneSoundChangeAndADetachedEventForgetsIt) {
    CEngraveInstrumentSoundChange* pShown =
        Slice(1, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, true);
    CEventInstrumentSoundChange* pFirst = pShown->GetEvent();
    ASSERT_NE(nullptr, pFirst);
    const int nTick = conductor->GetAbsoluteTicks(CLocation(1, 0));
    // The second event falls on the same tick as the first, so both would belong in the slice at
    // 1:0. A slice shows one sound change, so this one must stay without an engraving.
    auto* pSecond = new CEventInstrumentSoundChange(nullptr, track->GetEventStream(), nTick, 1, 41,
                                                    0, nullptr, nullptr);
    // Nothing to engrave: the slice shows its sound change already.
    ExpectExactUndo([&] { EngraveInstrumentSoundChanges(track, Undo()); }, "engrave");
    EXPECT_EQ(pShown, Slice(1, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, false));
    EXPECT_EQ(pFirst, pShown->GetEvent());
    EXPECT_EQ(nullptr, pSecond->GetEngraving());

    ExpectExactUndo([&] { pShown->DetachEvent(Undo()); }, "detach", true);
    EXPECT_EQ(nullptr, pFirst->GetEngraving());
    // The engraving goes; the event it left keeps no link to it.
    pShown->Delete(nullptr, true);
    EXPECT_EQ(nullptr, pFirst->GetEngraving());
}

TEST_F(SoundChangeTest, KeySwitchesAreWrittenAsOneTickNotesAtTheirPlaybackTime) {
    const int nStart = conductor->GetAbsoluteTicks(CLocation(1, 0));
    // The note is notated at 1:0 but performed 10 ticks earlier, at nStart - 10. A key switch must
    // come before the note it applies to, so the written place alone is not enough to time it.
    Slice(1, 0)->AddNewNote(nullptr, CLocation(1, 480), 0, 60, nStart - 10, 90, nStart + 400, 64);
    CEngraveInstrumentSoundChange* pKey =
        Slice(1, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, true);
    pKey->SetKeySwitch(nullptr, 30);
    CEngraveInstrumentSoundChange* pProgram =
        Slice(2, 0)->GetOrCreateEngraveInstrumentSoundChange(nullptr, true);
    // A program change is no key switch and must not produce a note, which the single added entry
    // below confirms.
    pProgram->SetProgram(nullptr, 0, 3);
    std::vector<std::pair<int, int>> expected = NoteOns();
    ExpectExactUndo([&] { track->WriteKeySwitchNotes(Undo()); }, "write", true);
    // The time is read through the base class and through the event's own GetTime, and both must
    // give the moved value.
    EXPECT_EQ(nStart - 11, pKey->GetEvent()->CEvent::GetTime());
    EXPECT_EQ(nStart - 11, pKey->GetEvent()->GetTime());
    // One note more: the key switch, one tick before the earliest note of its slice.
    expected.emplace_back(nStart - 11, 30);
    std::vector<std::pair<int, int>> actual = NoteOns();
    // The new entry was appended at the end although it is played earlier, so both lists are
    // sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(expected, actual);
}

// Notes with pitches from 20 to 35 between 1:0 and 3:0 become sound changes. The start counts as
// inside and the end does not: the 25 at 3:0 has a fitting pitch and still stays a note.
TEST_F(SoundChangeTest, KeySwitchNotesInRangeBecomeSoundChanges) {
    struct Case {
        int nMeasure;
        int nTicks;
        int nPitch;
        bool bConverted;
    } cases[] = {
        {1, 0, 24, true},    // in range
        {1, 480, 70, false}, // pitch outside
        {2, 0, 30, true},    // in range, later measure
        {3, 0, 25, false},   // at the end location: not included
    };
    for (const Case& c : cases) {
        Note(c.nMeasure, c.nTicks, c.nPitch, 240);
    }
    ExpectExactUndo(
        [&] { track->ConvertKeySwitchNotes(Undo(), 20, 35, CLocation(1, 0), CLocation(3, 0)); },
        "convert", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPitch);
        CEngraveInstrumentSoundChange* pChange =
            Slice(c.nMeasure, c.nTicks)->GetOrCreateEngraveInstrumentSoundChange(nullptr, false);
        // The conversion replaces the note, so each slice must hold either a note or a sound
        // change, never both and never neither.
        const bool bNoteLeft = Slice(c.nMeasure, c.nTicks)->GetFirstNote() != nullptr;
        EXPECT_EQ(c.bConverted, pChange != nullptr);
        EXPECT_EQ(!c.bConverted, bNoteLeft);
        if (pChange != nullptr) {
            EXPECT_EQ(CEventInstrumentSoundChange::kKeySwitch, pChange->GetKind());
            // The pitch of the note lives on as the key-switch number.
            EXPECT_EQ(c.nPitch, pChange->GetKeySwitch());
        }
    }
}

} // namespace
} // namespace QV::test
