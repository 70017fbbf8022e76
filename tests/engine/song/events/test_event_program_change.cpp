/*
 * Checks how program changes and instrument sound changes are played, written to MIDI files,
 * compared, copied and stored in records, and how sound changes are shown and edited in the event
 * list. The fixture gives a track one device whose bank-select mode a test can change, and the
 * events are mostly made directly in that track's stream. The device mode decides both the
 * messages sent for a bank and the texts of the list. Tests of edits and deletions compare the
 * song's bytes before and after, so undo has to restore the whole song and not just the event.
 */
#include "DeviceSetup.h"
#include "EventTestHelpers.h"

#include "engine/engrave/EnSnd.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/music/Utility.h"
#include "platform/gdi/GdiTypes.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

using events::CaptureMidiFile;
using events::Message;
using events::Messages;
using events::Record;
using events::RoundTrip;
using events::UndoName;

using Kind = CEventInstrumentSoundChange;

// A sound-change engraving whose slice holds notes from the given tick.
class EngravingWithNotes : public CEngraveInstrumentSoundChange {
public:
    explicit EngravingWithNotes(int nEarliest) : m_nEarliest(nEarliest) {}
    bool GetEarliestNoteStart(int& nTick) const override {
        // A negative tick stands for a slice without notes: the method answers false and leaves
        // nTick as it was.
        if (m_nEarliest < 0) {
            return false;
        }
        nTick = m_nEarliest;
        return true;
    }
    // Public so that a test can take the notes away after the engraving has been tied to its
    // event.
    int m_nEarliest;
};

// Every test starts with the track on channel 4, counted from 0, which is why the MIDI file bytes
// below carry statuses such as 0xB4 and 0xC4. The device exists from the start, but tests that
// need it on the track call UseDevice.
class SoundChangeTest : public SongFixture {
protected:
    SoundChangeTest() {
        pDevice = devices.AddDevice("Synth");
        track->SetChannel(nullptr, 4);
    }
    // With a device of the bank-select mode (-1: no device).
    void UseDevice(int nMode) {
        // Resolving against no configuration leaves the track without a device. The device itself
        // stays in the setup, so a later call can bring it back.
        if (nMode < 0) {
            track->ResolveDevice(nullptr, false);
            return;
        }
        // The mode is changed on the shared device, then the track is resolved again, since an
        // earlier call with -1 may have left it without one.
        pDevice->m_nBankSelectMode = nMode;
        track->ResolveDevice(devices.config, false);
    }
    // The meaning of nValue follows the kind: a bank such as 300, a key such as 36, or a channel
    // counted from 0. The event is made without undo, and tests that compare song bytes or loop
    // over cases delete it themselves.
    Kind* SoundChange(int nKind, int nValue, int nProgram, int nTime = 0) {
        return new Kind(nullptr, track->GetEventStream(), nTime, nKind, nValue, nProgram, nullptr,
                        nullptr);
    }
    // Expects GetListText to report success, even for columns whose text is empty, and passes null
    // for the colour because only the text is wanted.
    std::string Text(const CEvent* p, int nColumn, int nMode) {
        std::string text;
        EXPECT_TRUE(p->GetListText(nColumn, false, nMode, 0, 0, text, nullptr)) << nColumn;
        return text;
    }

    CTestDeviceSetup devices;
    // Points to the device added to the setup above; UseDevice alters its mode through this
    // pointer.
    CMidiDevice* pDevice = nullptr;
};

// ---- Program changes

TEST_F(SoundChangeTest, ProgramChanges) {
    auto* p = new CEventProgramChange(nullptr, track->GetEventStream(), 480, 5, true);
    EXPECT_EQ(5, p->GetProgram());
    CPlaybackContext context;
    // The event's tick 480 and the offset 10 give 490. Of the channel argument 18 the low four
    // bits are 2, hence status 0xC2; the track's own channel 4 is not used here.
    p->AddToPlaybackQueue(track, 10, &context, 18);
    EXPECT_EQ((std::vector<Message>{{0xC2, 5, 0}}), Messages(context));
    EXPECT_EQ(490, context.GetEntries()[0]->m_nTick);
    EXPECT_EQ(3u, context.GetEntries()[0]->GetSelector());
    CaptureMidiFile file;
    p->WriteMidi(&file, 3);
    // The first two bytes are the delta time 480 as a MIDI variable-length number: 3 * 128 + 96,
    // with the high bit set on the first byte. The status takes the channel passed in, 3.
    EXPECT_EQ((std::vector<BYTE>{0x83, 0x60, 0xC3, 5}), file.bytes);
    EXPECT_EQ("CEventProgramChange", Text(p, 4, 0));

    const CEventProgramChange same(nullptr, nullptr, 0, 5, false);
    const CEventProgramChange other(nullptr, nullptr, 0, 6, false);
    EXPECT_TRUE(p->IsSameAs(&same));
    EXPECT_FALSE(p->IsSameAs(&other));
    // Sameness compares the program, while being the same state asks only for the same sort of
    // state, so programs 5 and 6 differ in the first and agree in the second.
    EXPECT_TRUE(p->IsSameStateAs(&other));
    EXPECT_TRUE(p->IsStateEvent());
    EXPECT_TRUE(p->IsChasedOnPlay(nullptr));
    EXPECT_EQ(5, RoundTrip(same)->GetProgram());

    // Program changes and sound changes answer to one filter flag.
    Kind* pSound = SoundChange(Kind::kBankProgram, 0, 0);
    CEventListFilter filter;
    EXPECT_TRUE(p->IsShownByFilter(filter));
    EXPECT_TRUE(pSound->IsShownByFilter(filter));
    filter.Set(CEventListFilter::kProgram, false);
    EXPECT_FALSE(p->IsShownByFilter(filter));
    EXPECT_FALSE(pSound->IsShownByFilter(filter));
}

// ---- Sound changes: playback

TEST_F(SoundChangeTest, BankSelectInEveryDeviceMode) {
    // Bank 300 is 2 * 128 + 44, so the normal mode sends 2 on controller 0 and 44 on controller
    // 32. The modes with a single controller send only the low seven bits, 44. The program mode
    // sends the bank as a program of its own if it lies in 100 to 127, as 101 does; 5 and 128 fall
    // outside and become 100. In each mode the event's own program 7 comes last, since a bank
    // select takes effect with the program change after it.
    struct Case {
        int nMode; // -1: no device
        int nBank;
        std::vector<Message> messages;
    } const cases[] = {
        {CMidiDevice::kBankNormal, 300, {{0xB2, 0, 2}, {0xB2, 32, 44}, {0xC2, 7, 0}}},
        // Controller 32 goes out whenever the bank is not 0, as the MIDI file has it.
        {CMidiDevice::kBankNormal, 5, {{0xB2, 0, 0}, {0xB2, 32, 5}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankNormal, 128, {{0xB2, 0, 1}, {0xB2, 32, 0}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankNormal, 0, {{0xB2, 0, 0}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankController0, 300, {{0xB2, 0, 44}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankController32, 300, {{0xB2, 32, 44}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankProgram, 101, {{0xC2, 101, 0}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankProgram, 5, {{0xC2, 100, 0}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankProgram, 128, {{0xC2, 100, 0}, {0xC2, 7, 0}}},
        {CMidiDevice::kBankNone, 300, {{0xC2, 7, 0}}},
        {-1, 300, {{0xC2, 7, 0}}},
    };
    // One event serves all cases; its bank is set anew in each, and a new context per case keeps
    // the queues apart.
    Kind* p = SoundChange(Kind::kBankProgram, 0, 7, 960);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMode) + "/" + std::to_string(c.nBank));
        UseDevice(c.nMode);
        p->SetBankProgram(nullptr, c.nBank, 7);
        CPlaybackContext context;
        p->AddToPlaybackQueue(track, 10, &context, 18);
        EXPECT_EQ(c.messages, Messages(context));
        for (const auto& entry : context.GetEntries()) {
            // Bank and program messages share one tick, 960 + 10, so their order in the queue is
            // what puts the bank first.
            EXPECT_EQ(970, entry->m_nTick);
            EXPECT_EQ(3u, entry->GetSelector());
        }
    }
}

// These two kinds are queued as entries of kind 5 and 6 that carry the key or channel as their
// value, not as MIDI messages.
TEST_F(SoundChangeTest, KeyAndChannelSwitchesPlayAsTheirEntries) {
    CPlaybackContext context;
    SoundChange(Kind::kKeySwitch, 36, 0, 480)->AddToPlaybackQueue(track, 0, &context, 2);
    SoundChange(Kind::kChannelSwitch, 9, 0, 960)->AddToPlaybackQueue(track, 0, &context, 2);
    // Without a track nothing is queued, so this third call must leave the count at two.
    SoundChange(Kind::kBankProgram, 0, 1)->AddToPlaybackQueue(nullptr, 0, &context, 2);
    ASSERT_EQ(2u, context.GetEntries().size());
    EXPECT_EQ(5, context.GetEntries()[0]->m_nKind);
    EXPECT_EQ(36, context.GetEntries()[0]->GetValue());
    EXPECT_EQ(480, context.GetEntries()[0]->m_nTick);
    EXPECT_EQ(6, context.GetEntries()[1]->m_nKind);
    EXPECT_EQ(9, context.GetEntries()[1]->GetValue());
    EXPECT_EQ(960, context.GetEntries()[1]->m_nTick);
}

// An engraved sound change is played just ahead of the notes of its slice. With the earliest note
// at 955 it moves to 954, which is an offset of 954 - 960 = -6 from its stored tick.
TEST_F(SoundChangeTest, PlaysOneTickBeforeTheEarliestNote) {
    Kind* p = SoundChange(Kind::kBankProgram, 0, 7, 960);
    EXPECT_EQ(960, p->GetTime());
    auto* pEngrave = new EngravingWithNotes(955);
    // The event and the engraving point to each other, and both sides have to be set: the event
    // asks the engraving for the earliest note, and deletion follows the same tie.
    p->SetEngraving(nullptr, pEngrave);
    pEngrave->SetEvent(nullptr, p);
    EXPECT_EQ(-6, p->GetPlaybackOffset());
    EXPECT_EQ(954, p->GetTime());
    CPlaybackContext context;
    p->AddToPlaybackQueue(track, 0, &context, 0);
    EXPECT_EQ(954, context.GetEntries().back()->m_nTick);
    // The time is worked out at each call and not stored, so taking the notes away brings back 960
    // at once.
    pEngrave->m_nEarliest = -1; // a slice without notes
    EXPECT_EQ(960, p->GetTime());
    EXPECT_EQ(nullptr, p->GetNotationObject());
    p->Delete(nullptr);
}

TEST_F(SoundChangeTest, DeletingDeletesTheEngraving) {
    Kind* p = SoundChange(Kind::kBankProgram, 0, 7, 960);
    auto* pEngrave = new EngravingWithNotes(-1);
    p->SetEngraving(nullptr, pEngrave);
    pEngrave->SetEvent(nullptr, p);
    // Taken after both pointers are set, so that undo has to bring back the tied pair.
    const Bytes before = Current();
    song->BeginTransaction("Delete", 0);
    p->Delete(Undo());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(nullptr, track->GetEventStream()->FindFirstEventOfClass(RUNTIME_CLASS(Kind)));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // The same two objects must be tied again after undo, not copies of them, so a deletion made
    // with undo has to keep both alive.
    EXPECT_EQ(pEngrave, p->GetEngraving());
    EXPECT_EQ(p, pEngrave->GetEvent());

    song->BeginTransaction("Detach", 0);
    // Detaching clears the pointers on both sides but leaves the event in its stream; undo must
    // restore both.
    p->DetachEngravings(Undo());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(nullptr, p->GetEngraving());
    EXPECT_EQ(nullptr, pEngrave->GetEvent());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    p->Delete(nullptr);
}

// ---- Sound changes: list texts and edits

TEST_F(SoundChangeTest, ListTexts) {
    // Asked from the same function that names pitches elsewhere, so the expected text follows its
    // spelling of key 60.
    const std::string c5 = GetPitchName(60, false);
    // Display mode 1 shows numbers in hexadecimal with an h behind them: 300 is 12Ch, and its
    // halves 2 and 44 are 2h and 2Ch. Programs and channels are stored from 0 and shown from 1, so
    // program 7 reads 8 and channel 9 reads 10 or Ah. Only device mode 0 splits the bank in two;
    // the other modes, and a track without a device, show it whole.
    struct Case {
        int nKind;
        int nValue;
        int nDeviceMode;
        int nDisplayMode;
        int nColumn;
        std::string text;
    } const cases[] = {
        {0, 300, 0, 0, 4, "Bank / Program"},
        {0, 300, 0, 0, 5, "Ctl 0 / Ctl 32 values "},
        {0, 300, 0, 0, 6, "2 / 44"},
        {0, 300, 0, 1, 6, "2h / 2Ch"},
        {0, 300, 0, 0, 7, "MIDI Program"},
        {0, 300, 0, 0, 8, "8"},
        {0, 300, 0, 1, 8, "8h"},
        {0, 300, 0, 0, 9, ""},
        {0, 300, 0, 0, 10, ""},
        {0, 300, 1, 0, 5, "Ctl 0 value "},
        {0, 300, 1, 0, 6, "300"},
        {0, 300, 1, 1, 6, "12Ch"},
        {0, 300, 2, 0, 5, "ctl 32 value "},
        {0, 300, 3, 0, 5, "Program select (100-127) "},
        {0, 300, 4, 0, 5, "Bank number "},
        {0, 300, -1, 2, 5, "Bank number "},
        {0, 300, -1, 2, 6, "300"},
        {1, 60, 0, 0, 4, "Key Switch"},
        {1, 60, 0, 0, 5, "KS Pitch"},
        {1, 60, 0, 0, 6, "60 (" + c5 + ")"},
        {1, 60, 0, 1, 6, "3Ch (" + c5 + ")"},
        {1, 60, 0, 0, 7, ""},
        {1, 60, 0, 0, 8, ""},
        {2, 9, 0, 0, 4, "Channel Switch"},
        {2, 9, 0, 0, 5, "Channel"},
        {2, 9, 0, 0, 6, "10"},
        {2, 9, 0, 1, 6, "Ah"},
        {2, 9, 0, 0, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UseDevice(c.nDeviceMode);
        // Program 7 is passed for each kind, so the empty texts in column 8 show that key and
        // channel switches do not display a program.
        Kind* p = SoundChange(c.nKind, c.nValue, 7);
        EXPECT_EQ(c.text, Text(p, c.nColumn, c.nDisplayMode));
        p->Delete(nullptr);
    }
    Kind* p = SoundChange(0, 0, 0);
    for (int nColumn = 1; nColumn <= 10; ++nColumn) {
        std::string text;
        // The two calls expect different colours, so the second cannot pass on what the first one
        // left behind.
        COLORREF colour = 0;
        p->GetListText(nColumn, false, 0, 0, 0, text, &colour);
        EXPECT_EQ(RGB(224, 224, 255), colour) << nColumn;
        p->GetListText(nColumn, true, 0, 0, 0, text, &colour);
        EXPECT_EQ(RGB(196, 196, 255), colour) << nColumn;
    }
}

TEST_F(SoundChangeTest, EditsAndRefusals) {
    const char* const kNotHere = "The playback location of a %s is always one tick before the "
                                 "earliest of any notes at the same score location.  To change "
                                 "the location of the %s, select it in the score, and type Shift "
                                 "+ RightArrow or Shift + LeftArrow.";
    auto notHere = [&](const char* kind) {
        std::string text = kNotHere;
        for (int i = 0; i < 2; ++i) {
            // Each pass replaces the first placeholder still left, so two passes fill in both
            // places of the message.
            text.replace(text.find("%s"), 2, kind);
        }
        return text;
    };
    // Each row gives the typed text and the value and program expected afterwards. In device mode
    // 0 the bank is typed as two halves: 1/2 becomes 1 * 128 + 2 = 130, and Ah/Bh in hexadecimal
    // becomes 10 * 128 + 11 = 1291. Programs and channels are typed from 1 and stored from 0, so 5
    // becomes 4, 80h becomes 127 and channel 16 becomes 15. Column 3, the location, is refused for
    // every kind, and column 8 of a key switch is refused without a message.
    struct Case {
        int nKind;
        int nValue;
        int nDeviceMode;
        int nColumn;
        int nDisplayMode;
        const char* text;
        bool bAccepted;
        std::string error;
        const char* command;
        int nNewValue;
        int nNewProgram;
    } const cases[] = {
        {0, 300, 0, 6, 0, "0/128", false,
         "The bank selection controller #0 and controller #32 values must be between 0 and 127.",
         "", 300, 7},
        {0, 300, 0, 6, 0, "1/2", true, "", "Set MIDI Bank Change", 130, 7},
        {0, 300, 0, 6, 0, " 1 / 2 ", true, "", "Set MIDI Bank Change", 130, 7},
        {0, 300, 0, 6, 1, "Ah/Bh", true, "", "Set MIDI Bank Change", 10 * 128 + 11, 7},
        {0, 300, 0, 6, 0, "5", false,
         "Expecting bank selection values for controller 0 and controller 32, separated by a "
         "slash (/)",
         "", 300, 7},
        {0, 300, 4, 6, 0, "16383", true, "", "Set MIDI Bank Change", 16383, 7},
        {0, 300, -1, 6, 0, "16384", false,
         "The bank number must be between 0 and 16383, or perhaps less than 16383, depending on "
         "the MIDI device.",
         "", 300, 7},
        {0, 300, 1, 6, 0, "x", false, "Expecting bank number.", "", 300, 7},
        {0, 300, 0, 8, 0, "5", true, "", "Set MIDI Program", 300, 4},
        {0, 300, 0, 8, 1, "80h", true, "", "Set MIDI Program", 300, 127},
        {0, 300, 0, 8, 0, "0", false, "The program number must be between 1 and 128.", "", 300, 7},
        {0, 300, 0, 8, 0, "129", false, "The program number must be between 1 and 128.", "", 300,
         7},
        {0, 300, 0, 8, 0, "x", false, "Expecting bank and program number, separated by slash (/).",
         "", 300, 7},
        {0, 300, 0, 3, 0, "1/1/0", false, notHere("Bank / Program"), "", 300, 7},
        {2, 3, 0, 6, 0, "0", false, "Expecting channel number 1 to 16.", "", 3, 7},
        {2, 3, 0, 6, 0, "17", false, "Expecting channel number 1 to 16.", "", 3, 7},
        {2, 3, 0, 6, 0, "16", true, "", "Set Channel Switch", 15, 7},
        {2, 3, 0, 6, 1, "Ah", true, "", "Set Channel Switch", 9, 7},
        {2, 3, 0, 3, 0, "1/1/0", false, notHere("Channel Switch"), "", 3, 7},
        {1, 60, 0, 6, 0, "62", true, "", "Set Key Switch", 62, 7},
        {1, 60, 0, 6, 0, "(D5)", true, "", "Set Key Switch", 62, 7},
        {1, 60, 0, 6, 0, "300", false, "The pitch must be between 1 and 127.", "", 60, 7},
        {1, 60, 0, 3, 0, "1/1/0", false, notHere("Key Switch"), "", 60, 7},
        {1, 60, 0, 8, 0, "5", false, "", "", 60, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nColumn) + ": " + c.text);
        UseDevice(c.nDeviceMode);
        Kind* p = SoundChange(c.nKind, c.nValue, 7);
        // Taken once the event is in the song, so undoing the edit must come back to the unedited
        // event and not to a song without it.
        const Bytes before = Current();
        std::string error;
        EXPECT_EQ(c.bAccepted, p->SetFromListText(song.get(), Undo(), c.nColumn, c.nDisplayMode, 0,
                                                  c.text, error));
        EXPECT_EQ(c.nKind, p->GetKind());
        // A channel switch keeps its channel where a bank change keeps its bank, so GetBank serves
        // both; only the key has its own getter.
        EXPECT_EQ(c.nNewValue, c.nKind == Kind::kKeySwitch ? p->GetKey() : p->GetBank());
        EXPECT_EQ(c.nNewProgram, p->GetProgram());
        if (c.bAccepted) {
            EXPECT_EQ(c.command, UndoName(undo));
            // The state after the edit is kept as well, because redo has to reach it again.
            const Bytes after = Current();
            ExpectUndoAndRedo(undo, *song, before, after);
        } else {
            EXPECT_EQ(c.error, error);
            // A refused edit must leave no trace in the song, even if part of the text could be
            // read, as with 0/128.
            EXPECT_TRUE(SameBytes(before, Current()));
        }
        p->Delete(nullptr);
    }
}

// ---- Sound changes: comparison, copies, records, MIDI files

TEST_F(SoundChangeTest, SamenessAndCopies) {
    Kind* pBank = SoundChange(Kind::kBankProgram, 300, 7);
    pBank->SetName(nullptr, "Strings");
    const Kind sameBank(nullptr, nullptr, 0, Kind::kBankProgram, 300, 7, nullptr, nullptr);
    const Kind otherProgram(nullptr, nullptr, 0, Kind::kBankProgram, 300, 8, nullptr, nullptr);
    EXPECT_TRUE(pBank->IsSameAs(&sameBank)); // names do not matter for kind 0
    EXPECT_FALSE(pBank->IsSameAs(&otherProgram));
    Kind* pKey = SoundChange(Kind::kKeySwitch, 36, 0);
    pKey->SetName(nullptr, "Legato");
    // Made with program 5 where pKey has 0. The two become equal once their names agree, so the
    // program does not count for key switches but the name does.
    Kind* pKey2 = SoundChange(Kind::kKeySwitch, 36, 5);
    EXPECT_FALSE(pKey->IsSameAs(pKey2));
    pKey2->SetName(nullptr, "Legato");
    EXPECT_TRUE(pKey->IsSameAs(pKey2));
    EXPECT_FALSE(pKey->IsSameAs(pBank));
    EXPECT_TRUE(pKey->IsSameStateAs(pBank));
    EXPECT_TRUE(pKey->IsInstrumentSoundChange());
    EXPECT_TRUE(pKey->IsChasedOnPlay(nullptr));

    // The copy takes the bank, the program and the new tick, but neither the name Strings nor an
    // engraving.
    auto* pCopy = static_cast<Kind*>(pBank->Clone(nullptr, track->GetEventStream(), 1920));
    EXPECT_EQ(1920, pCopy->GetTime());
    EXPECT_EQ(300, pCopy->GetBank());
    EXPECT_EQ(7, pCopy->GetProgram());
    EXPECT_EQ("", pCopy->GetName());
    EXPECT_EQ(nullptr, pCopy->GetEngraving());

    // A key is a byte.
    EXPECT_EQ(0x34, SoundChange(Kind::kKeySwitch, 0x1234, 0)->GetKey());
}

// Runs each kind through a written and reread record, then reads two records built by hand in
// different versions of the form.
TEST(SoundChangeRecords, EveryKindAndTheOldForm) {
    for (int nKind : {Kind::kBankProgram, Kind::kKeySwitch, Kind::kChannelSwitch}) {
        Kind event(nullptr, nullptr, 77, nKind, nKind == Kind::kBankProgram ? 300 : 9, 7, nullptr,
                   nullptr);
        event.SetName(nullptr, "Pads");
        auto p = RoundTrip(event);
        EXPECT_EQ(77, p->GetTime());
        EXPECT_EQ(nKind, p->GetKind());
        EXPECT_EQ("Pads", p->GetName());
        EXPECT_TRUE(p->IsSameAs(&event));
        // The program survives only for the bank kind. The other kinds come back with 0 although 7
        // was given, and still count as the same as the event that was written.
        EXPECT_EQ(nKind == Kind::kBankProgram ? 7 : 0, p->GetProgram()) << nKind;
    }
    // A record of version 500 holds no kind and no name: the program byte comes directly before
    // the bank word. Such a record must read as a bank change with an empty name.
    Record old("CEventInstrumentSoundChange", 500);
    old.EventBase(5).Byte(7).Word(300).Word(0);
    auto pOld = ReadRecord<Kind>(old.bytes);
    EXPECT_EQ(Kind::kBankProgram, pOld->GetKind());
    EXPECT_EQ(7, pOld->GetProgram());
    EXPECT_EQ(300, pOld->GetBank());
    EXPECT_EQ("", pOld->GetName());

    // Version 501 puts the kind first, and the value after it is read accordingly, for a key
    // switch as one byte. The name comes at the end.
    Record key("CEventInstrumentSoundChange", 501);
    key.EventBase(5).Word(Kind::kKeySwitch).Byte(60).Word(0).Text("Legato");
    auto pKey = ReadRecord<Kind>(key.bytes);
    EXPECT_EQ(60, pKey->GetKey());
    EXPECT_EQ("Legato", pKey->GetName());
}

// Writing an event depends on what was written to the track before it: the last bank, and the
// channel set by a channel switch. The steps below build on each other, so their order matters.
TEST_F(SoundChangeTest, MidiOutputFollowsTheTracksWritingState) {
    Kind* pBank = SoundChange(Kind::kBankProgram, 300, 7, 0);
    Kind* pSwitch = SoundChange(Kind::kChannelSwitch, 9, 0, 0);
    Kind* pKey = SoundChange(Kind::kKeySwitch, 36, 0, 0);
    CaptureMidiFile none;
    // Without a device nothing is written, not even the program, unlike playback, which still
    // sends the program in that case.
    pBank->WriteMidi(&none, 0);
    EXPECT_TRUE(none.bytes.empty()); // no device

    UseDevice(CMidiDevice::kBankNormal);
    // Forgets what was last sent, so that the first write has to include the bank.
    track->ResetPlaybackState();
    CaptureMidiFile file;
    pBank->WriteMidi(&file, 0);
    // Each message is a delta time of 0 followed by a full status byte. The channel is the track's
    // 4, not the 0 passed in.
    EXPECT_EQ((std::vector<BYTE>{0, 0xB4, 0, 2, 0, 0xB4, 32, 44, 0, 0xC4, 7}), file.bytes);
    EXPECT_EQ(300, track->GetPlayState().nLastBankSent);
    EXPECT_EQ(7, track->GetPlayState().nLastProgramSent);
    // The same bank again: only the program.
    file.bytes.clear();
    pBank->WriteMidi(&file, 0);
    EXPECT_EQ((std::vector<BYTE>{0, 0xC4, 7}), file.bytes);

    file.bytes.clear();
    // Key and channel switches write no bytes; they only change the track's state. The channel
    // switch sets an override of 9, and the next program change therefore goes out with status
    // 0xC9.
    pSwitch->WriteMidi(&file, 0);
    pKey->WriteMidi(&file, 0);
    EXPECT_TRUE(file.bytes.empty());
    EXPECT_EQ(9, track->GetChannelOverride());
    EXPECT_EQ(36, track->GetPlayState().nKeySwitch);
    pBank->WriteMidi(&file, 0);
    EXPECT_EQ((std::vector<BYTE>{0, 0xC9, 7}), file.bytes);

    // A track without a channel writes on the writer's channel.
    track->ResetPlaybackState();
    // The override comes before the track's own channel, so both have to be cleared before the
    // writer's channel, 2, is used.
    track->SetChannelOverride(-1);
    track->SetChannel(nullptr, kNoChannel);
    file.bytes.clear();
    // Bank 0 straight after a reset writes no bank select, so the bytes hold the program change
    // alone.
    pBank->SetBankProgram(nullptr, 0, 1);
    pBank->WriteMidi(&file, 2);
    EXPECT_EQ((std::vector<BYTE>{0, 0xC2, 1}), file.bytes);
}

} // namespace
} // namespace QV::test
