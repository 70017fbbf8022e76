/*
 * Exercises tracks and track lists through the song of SongFixture: adding, duplicating and
 * deleting tracks, their settings and initial controllers, applied sounds, device lookup and the
 * stored record. Tests of undo save the song's bytes, make the edit with Undo(), and compare the
 * bytes again after undo and redo. Steps that just prepare a song pass nullptr instead, so they
 * belong to the baseline and not to the history. AddTrack and DeleteTrack can make an undo step by
 * themselves, while the setters under test are wrapped in BeginTransaction and EndTransaction. The
 * record tests build or save bytes and read the tracks back from them.
 */
#include "tests/engine/song/DeviceSetup.h"
#include "tests/engine/song/SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/midi/playback/Playback.h"
#include "engine/song/events/EVNTTMPO.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

// The fixture song holds a conductor track named " " and a track "Flute" with two notes, stored in
// the stream as on, off, on, off. The helpers flatten a list or a stream into a vector, so that
// one comparison covers content, order and count.
class TrackTest : public SongFixture {
protected:
    CTrackList* List() const { return song->GetTrackList(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The position belongs to the walk: GetFirstTrack sets it and GetNextTrack moves it on,
        // until a null track ends the loop. The conductor is part of the list, which is why
        // expected names start with " ".
        POSITION pos = nullptr;
        for (CTrack* p = List()->GetFirstTrack(pos); p != nullptr; p = List()->GetNextTrack(pos)) {
            names.push_back(p->GetName());
        }
        return names;
    }
    static std::vector<int> ControllerValues(const CTrack* pTrack, int nController) {
        std::vector<int> values;
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsControlChange() &&
                static_cast<CEventControlChange*>(p)->GetSubType() == nController) {
                // Time and value are packed into one number: 80 at time 480 reads as 480080, and
                // 96 at time 0 as plain 96. Controller values stay below 128, so they cannot spill
                // into the time part.
                values.push_back(p->GetTime() * 1000 +
                                 static_cast<CEventControlChange*>(p)->GetValue());
            }
        }
        return values;
    }
};

TEST_F(TrackTest, AddTrackIsItsOwnUndoableCommand) {
    const Bytes before = Current();
    // No transaction is open here. With false as the second argument the call makes its own step,
    // the one named "Add Track" below. The track passed as third argument is the neighbour, and
    // the new one lands in front of it.
    CTrack* pNew = List()->AddTrack(Undo(), false, track, true);
    ASSERT_NE(nullptr, pNew);
    EXPECT_EQ((std::vector<std::string>{" ", "Unnamed", "Flute"}), Names());
    EXPECT_TRUE(song->AreTracksChanged());
    // Pan first, then volume, both at the start.
    EXPECT_EQ(std::vector<int>{63}, ControllerValues(pNew, 10));
    EXPECT_EQ(std::vector<int>{96}, ControllerValues(pNew, 7));
    // The new track must be wired both ways, from its stream back to itself and from itself to the
    // song and conductor, since later edits go through these links.
    EXPECT_EQ(pNew, pNew->GetEventStream()->GetTrack());
    EXPECT_EQ(song.get(), pNew->GetSong());
    EXPECT_EQ(conductor, pNew->GetConductor());
    char name[32];
    undo.GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Add Track", name);
    const Bytes after = Current();
    ExpectUndoAndRedo(undo, *song, before, after);
}

TEST_F(TrackTest, AddTrackAfterAStrangerFailsAndLeavesNothing) {
    // A second list with no song behind it supplies a track that the song's list does not contain.
    CTrackList other(nullptr, nullptr, false);
    CTrack* pStranger = other.AddTrack(nullptr, true, nullptr, false);
    const Bytes before = Current();
    // Both forms must refuse the foreign neighbour: the one that records into the given undo
    // object and the one that runs without any. Neither may leave a new track or a step behind.
    EXPECT_EQ(nullptr, List()->AddTrack(Undo(), true, pStranger, false));
    EXPECT_EQ(nullptr, List()->AddTrack(nullptr, false, pStranger, false));
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(0, undo.GetTransactionCount());
    // A list without a conductor at its head has none.
    EXPECT_EQ(nullptr, other.GetConductor());
}

// A trailing "Copy", with or without a number, is cut off together with the spaces before it. It
// has to be a whole word, so "Piano Copyist" stays. The two edge cases differ: "Copy" alone gives
// an empty base, but "Copy 2" is kept as it is.
TEST_F(TrackTest, CopyBaseNames) {
    struct Case {
        const char* name;
        const char* base;
    } const cases[] = {
        {"Flute", "Flute"},
        {"Flute Copy", "Flute"},
        {"Flute Copy 7", "Flute"},
        {"Copy", ""},
        {"Piano Copyist", "Piano Copyist"},
        {"Copy 2", "Copy 2"},
        {"Oboe  Copy", "Oboe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.base, CTrackList::GetCopyBaseName(c.name)) << c.name;
    }
}

TEST_F(TrackTest, DuplicateNames) {
    CTrack* pCopy2 = List()->DuplicateTrack(nullptr, track);
    CTrack* pCopy3 = List()->DuplicateTrack(nullptr, track);
    // Duplicating a copy counts on from the base name: "Flute Copy 2" is reduced to "Flute", and
    // as 2 and 3 are taken the result is "Flute Copy 4", not "Flute Copy 2 Copy 2".
    CTrack* pCopy4 = List()->DuplicateTrack(nullptr, pCopy2);
    EXPECT_EQ("Flute Copy 2", pCopy2->GetName());
    EXPECT_EQ("Flute Copy 3", pCopy3->GetName());
    EXPECT_EQ("Flute Copy 4", pCopy4->GetName());
    track->SetName(nullptr, "Copy");
    // The base of "Copy" is empty, so the new name is just the suffix with its leading space.
    EXPECT_EQ(" Copy 2", List()->DuplicateTrack(nullptr, track)->GetName());
    track->SetName(nullptr, "Piano Copyist");
    EXPECT_EQ("Piano Copyist Copy 2", List()->DuplicateTrack(nullptr, track)->GetName());
    // Each copy stands right after its source, and so does its staff.
    POSITION pos = List()->FindTrack(pCopy2);
    // FindTrack gives the position of pCopy2 itself. This call returns pCopy2 and steps past it,
    // so the next one yields its right-hand neighbour.
    List()->GetNextTrack(pos);
    EXPECT_EQ(pCopy4, List()->GetNextTrack(pos));
}

TEST_F(TrackTest, DuplicateCopiesTheContentAndAddsAVisibleStaff) {
    track->SetChannel(nullptr, 4);
    track->SetProgram(nullptr, nullptr, 1, 42, false);
    track->SetTransposition(nullptr, -2);
    // Taken after the settings above, which were made without undo: undoing the duplication must
    // come back to a track that already has them.
    const Bytes before = Current();
    song->BeginTransaction("Clone Track", 0);
    CTrack* pCopy = List()->DuplicateTrack(Undo(), track);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    ASSERT_NE(nullptr, pCopy);
    // The channel is the setting that is not copied. The source has 4, while the copy starts with
    // no channel; bank, program and transposition come along.
    EXPECT_EQ(kNoChannel, pCopy->GetChannel());
    EXPECT_EQ(42, pCopy->GetProgram());
    EXPECT_EQ(1, pCopy->GetBank());
    EXPECT_EQ(-2, pCopy->GetTransposition());
    EXPECT_FALSE(pCopy->IsHideWhenEmpty());
    EXPECT_EQ(track->GetMeasureCount(), pCopy->GetMeasureCount());
    // Two notes, each an on and an off event.
    ASSERT_EQ(4, pCopy->GetEventStream()->GetCount());
    for (CEvent* p = pCopy->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            ASSERT_NE(nullptr, pOn->GetNoteOff());
            EXPECT_EQ(pCopy, pOn->GetTrack());
            // The on event points to its off event. In a copy that link must lead to the off event
            // in the copy's own stream; a link left on the source would tie the two tracks
            // together.
            EXPECT_EQ(pCopy->GetEventStream(), pOn->GetNoteOff()->GetStream());
        }
    }
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    CStaffDescription* pStaff = pArrangement->FindStaffOfTrack(pCopy);
    ASSERT_NE(nullptr, pStaff);
    EXPECT_FALSE(pStaff->IsHidden());
    POSITION pos = nullptr;
    CStaffDescription* p = pArrangement->GetFirstStaff(pos);
    // When the loop stops at the source's staff, pos already stands behind it, so the next staff
    // fetched is its direct neighbour, which must be the copy's.
    while (p != nullptr && p->GetTrack() != track) {
        p = pArrangement->GetNextStaff(pos);
    }
    EXPECT_EQ(pStaff, pArrangement->GetNextStaff(pos));

    const Bytes after = Current();
    ExpectUndoAndRedo(undo, *song, before, after);
}

TEST_F(TrackTest, DeleteTrackIsUndoable) {
    const Bytes before = Current();
    // DeleteTrack is called without an open transaction and still leaves one step to undo. The
    // count falls from 2 to 1 because the conductor stays.
    EXPECT_EQ(1, List()->DeleteTrack(Undo(), track));
    EXPECT_EQ(1, List()->GetCount());
    EXPECT_TRUE(song->AreTracksChanged());
    EXPECT_TRUE(song->AnyMeasureNeedsLayout());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(2, List()->GetCount());
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(1, List()->GetCount());
    // A track that is not in the list: refused and rolled back.
    const Bytes now = Current();
    CTrackList other(nullptr, nullptr, false);
    // The stranger belongs to the other list. The answer 0 must come with unchanged bytes, so a
    // refused deletion leaves no half-done edit.
    EXPECT_EQ(0, List()->DeleteTrack(Undo(), other.AddTrack(nullptr, true, nullptr, false)));
    EXPECT_TRUE(SameBytes(now, Current()));
}

TEST_F(TrackTest, RemoveAllTracksCanKeepTheConductor) {
    List()->AddTrack(nullptr, true, nullptr, false);
    List()->RemoveAllTracks(nullptr, true);
    EXPECT_EQ((std::vector<std::string>{" "}), Names());
}

TEST_F(TrackTest, DetachedConductorEventsComeBack) {
    // Constructing an event with a stream puts it into that stream, so the pointer need not be
    // kept. The same holds for the controller and sound events further down.
    new CEventTempo(nullptr, conductor->GetEventStream(), 0, 600000, true);
    new CEventTempo(nullptr, conductor->GetEventStream(), 1920, 400000, true);
    const Bytes before = Current();
    CEventStream* pSaved = List()->DetachConductorEvents(nullptr);
    // Detaching does not leave the conductor empty: the two tempo events move to the saved stream
    // and one tempo of 480000 takes their place.
    ASSERT_EQ(1, conductor->GetEventStream()->GetCount());
    EXPECT_EQ(
        480000,
        static_cast<CEventTempo*>(conductor->GetEventStream()->GetFirst())->GetMicroseconds());
    EXPECT_EQ(2, pSaved->GetCount());
    List()->RestoreConductorEvents(nullptr, pSaved);
    EXPECT_TRUE(SameBytes(before, Current()));
}

// ---- Settings

TEST_F(TrackTest, MutingIsNotUndone) {
    song->BeginTransaction("Mute", 0);
    track->SetMuted(Undo(), true);
    // The rename shares the command with the muting, so the undo has something to take back.
    // Afterwards the name is the old one while the mute stays on.
    track->SetName(Undo(), "Muted");
    song->EndTransaction(0, TRUE);
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(track->IsMuted());
    EXPECT_EQ("Flute", track->GetName());
}

TEST_F(TrackTest, TranspositionRewritesWrittenKeysOnlyForOtherThanOctaves) {
    for (int i = 0; i < track->GetMeasureCount(); ++i) {
        // One sharp in every measure, so that a shift of the written key shows.
        track->GetMeasure(i, nullptr, false)->SetKey(nullptr, 1, ACC_SHARP, true);
    }
    song->BeginTransaction("Transpose", 0);
    track->SetTransposition(Undo(), -12);
    song->EndTransaction(0, TRUE);
    // An octave keeps the note names, so the written key stays at one sharp. The notes still move
    // on the staff, which is why the measure needs engraving again.
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), track->GetMeasure(2, nullptr, false)->GetWrittenKey());
    EXPECT_TRUE(track->GetMeasure(2, nullptr, false)->NeedsEngraving());
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(0, track->GetTransposition());

    const Bytes before = Current();
    song->BeginTransaction("Transpose", 0);
    track->SetTransposition(Undo(), -2);
    song->EndTransaction(0, TRUE);
    // Sounding G major, written a tone higher: A major.
    EXPECT_EQ(KEYSIG(3, ACC_SHARP), track->GetMeasure(2, nullptr, false)->GetWrittenKey());
    // The written key went from one sharp to three, since a tone up adds two sharps. The concert
    // key describes the sound and must not follow the transposition setting.
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), track->GetMeasure(2, nullptr, false)->GetConcertKey());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(TrackTest, TransposeMovesTheEngravedNotesAndKeysOfTheRange) {
    CEventNoteOn* pFirst = static_cast<CEventNoteOn*>(track->GetEventStream()->GetFirst());
    // Relies on the stream order on, off, on: the event after the first note's off is the second
    // note's on.
    CEventNoteOn* pSecond = static_cast<CEventNoteOn*>(pFirst->GetNoteOff()->GetNext());
    Engrave(pFirst, CLocation(0, 0));
    Engrave(pSecond, CLocation(2, 0));
    // Two semitones up for measures 1 to 2. The first note is engraved at measure 0 and keeps 60;
    // the second is engraved at measure 2 and goes from 64 to 66.
    track->Transpose(nullptr, 2, 1, 2);
    EXPECT_EQ(60, pFirst->GetPitch());
    EXPECT_EQ(66, pSecond->GetPitch());
    EXPECT_EQ(KEYSIG(2, ACC_SHARP), track->GetMeasure(1, nullptr, false)->GetConcertKey());
    EXPECT_EQ(KEYSIG(2, ACC_SHARP), track->GetMeasure(2, nullptr, false)->GetConcertKey());
    // Measure 3 lies behind the range and keeps its key without accidentals. That now differs from
    // the two sharps before it, and the measure carries a key mark.
    EXPECT_EQ(0, track->GetMeasure(3, nullptr, false)->GetConcertKey().m_nAccidentals);
    EXPECT_EQ(1, track->GetMeasure(3, nullptr, false)->GetKeyMark());
}

TEST_F(TrackTest, PercussionOptionsMoveTheNotesToTheDisplayPitch) {
    // The arguments are drum, staff type, keep pitches and display pitch. With keep pitches off,
    // the notes themselves are rewritten to 38.
    track->SetPercussionOptions(nullptr, true, 1, false, 38);
    EXPECT_EQ(1, track->GetStaffType());
    for (int i = 0; i < track->GetMeasureCount(); ++i) {
        EXPECT_EQ(CLEF_PERCUSSION, track->GetMeasure(i, nullptr, false)->GetClef());
    }
    for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            EXPECT_EQ(38, static_cast<CEventNoteOn*>(p)->GetPitch());
        }
    }
    track->SetPercussionOptions(nullptr, true, 5, true, 42);
    EXPECT_EQ(CLEF_BASS, track->GetMeasure(0, nullptr, false)->GetClef());
    // The reset decides by the channel. Away from channel 9 the track stops being a drum track and
    // its display pitch becomes 128, one above the highest MIDI pitch; on channel 9, counted from
    // 0, it becomes a drum track again.
    track->ResetDrumOptions(nullptr);
    EXPECT_FALSE(track->IsDrum());
    EXPECT_EQ(128, track->GetDisplayPitch());
    track->SetChannel(nullptr, 9);
    track->ResetDrumOptions(nullptr);
    EXPECT_TRUE(track->IsDrum());
}

TEST_F(TrackTest, InitialControllers) {
    // Starts out true, so that the false expected below proves the getter wrote to it.
    bool bExists = true;
    bool bConstant = false;
    EXPECT_EQ(64, track->GetInitialPan(&bExists, &bConstant));
    EXPECT_FALSE(bExists);
    EXPECT_EQ(96, track->GetInitialVolume(&bExists, nullptr));
    new CEventControlChange(nullptr, track->GetEventStream(), 480, 7, 80, true);
    new CEventControlChange(nullptr, track->GetEventStream(), 960, 7, 70, true);
    // The first volume event counts as the initial one even though it comes at 480 and not at 0.
    // The volume is not constant, because 70 follows at 960.
    EXPECT_EQ(80, track->GetInitialVolume(&bExists, &bConstant));
    EXPECT_TRUE(bExists);
    EXPECT_FALSE(bConstant);
    // Adds what is missing at time 0: pan 63, and volume 80, taken from the first volume event and
    // not from the default 96.
    track->AddInitialControllerEvents(nullptr);
    EXPECT_EQ(std::vector<int>{63}, ControllerValues(track, 10));
    EXPECT_EQ((std::vector<int>{80, 480080, 960070}), ControllerValues(track, 7));
    // A second call finds both at the start.
    track->AddInitialControllerEvents(nullptr);
    EXPECT_EQ(1u, ControllerValues(track, 10).size());
    new CEventControlChange(nullptr, track->GetEventStream(), 0, 7, 50, false);
    // Two volume events now stand at time 0, 80 and 50. Setting the initial volume leaves a single
    // one there with 100 and does not touch the later ones.
    track->SetInitialVolume(nullptr, 100);
    EXPECT_EQ((std::vector<int>{100, 480080, 960070}), ControllerValues(track, 7));
    track->SetInitialPan(nullptr, 20);
    EXPECT_EQ(std::vector<int>{20}, ControllerValues(track, 10));
    int nValue = 0;
    // The range runs from 1 to 960 with its end included, so the event at 0 survives and those at
    // 480 and 960 go. The value handed back is 70, from the later of the two.
    EXPECT_TRUE(track->DeleteMatchingEvents(nullptr, RUNTIME_CLASS(CEventControlChange), 7, 1, 960,
                                            &nValue, nullptr, nullptr));
    EXPECT_EQ(70, nValue);
    EXPECT_EQ(std::vector<int>{100}, ControllerValues(track, 7));
}

TEST_F(TrackTest, SettingsCopies) {
    CTrack* pOther = List()->AddTrack(nullptr, true, nullptr, false);
    track->SetShortName(nullptr, "Fl.");
    track->SetChannel(nullptr, 3);
    track->SetDeviceName(nullptr, "Synth");
    // Names are formed differently here than in DuplicateTrack: "Copy of " goes in front of both
    // the long and the short name, and no number is added.
    pOther->CopySettingsFrom(nullptr, track, false);
    EXPECT_EQ("Copy of Flute", pOther->GetName());
    EXPECT_EQ("Copy of Fl.", pOther->GetShortName());
    EXPECT_EQ(3, pOther->GetChannel());
    EXPECT_EQ("Synth", pOther->GetDeviceName());
    // The same source still has channel 3, but with true as the last argument the target ends up
    // without a channel.
    pOther->CopyPlaybackSettingsFrom(nullptr, track, true);
    EXPECT_EQ(kNoChannel, pOther->GetChannel());
}

TEST_F(TrackTest, Devices) {
    CTestDeviceSetup devices;
    CMidiDeviceConfig* config = devices.config;
    CMidiDevice* pDevice = devices.AddDevice("Synth");
    // Two drum channels, 9 and 10, so that UseDrumChannel has a choice to make; it takes 9.
    pDevice->m_bDrumChannels[9] = TRUE;
    pDevice->m_bDrumChannels[10] = TRUE;
    CMidiBank* pBank = pDevice->AddBank(0, "Bank");
    new CMidiProgram(pBank->GetPrograms(), 0, "Piano");
    // The drum kit has number 128, just past the 0 to 127 of ordinary MIDI programs, so it cannot
    // collide with one of them.
    CMidiProgram* pKit = new CMidiProgram(pBank->GetPrograms(), 128, "");
    CDrumNote* pSnare = pKit->GetDrumNotes()->AddDrumNote(nullptr);
    pSnare->m_strName = "Snare";
    pSnare->m_nPlaybackPitch = 38;
    pSnare->m_nSymbol = 224;

    CTrack* pNew = List()->AddTrack(nullptr, true, nullptr, false);
    pNew->SetName(nullptr, "");
    // The empty name is filled from the program, giving "Piano". Assigning stores the device's
    // name but does not resolve it, so GetProgramName fails until ResolveDevice has run.
    pNew->AssignDevice(config, true);
    EXPECT_EQ("Synth", pNew->GetDeviceName());
    EXPECT_EQ("Piano", pNew->GetName());
    std::string program;
    EXPECT_FALSE(pNew->GetProgramName(program));
    ASSERT_TRUE(pNew->ResolveDevice(config, false));
    EXPECT_TRUE(pNew->GetProgramName(program));
    EXPECT_EQ("Piano", program);

    pNew->SetChannel(nullptr, 3);
    pNew->UseDrumChannel(nullptr, config);
    EXPECT_EQ(9, pNew->GetChannel());
    pNew->SetPercussionOptions(nullptr, true, 1, false, 38);
    // The symbol comes from the device's drum note: its playback pitch 38 equals the display pitch
    // just set, and its symbol is 224.
    EXPECT_EQ(224, pNew->GetDrumSymbol());
    EXPECT_TRUE(pNew->PrepareForPlayback(nullptr, config));
    EXPECT_EQ(1, pNew->GetPort());
    EXPECT_EQ(CMidiDevice::kChannelFixed, pDevice->GetChannelState(9));

    auto* pEmpty = new CMidiDeviceConfig(devices.manager.m_pConfigs, "Empty", FALSE);
    // This configuration holds no device named "Synth", so the stored name cannot be resolved and
    // playback cannot be prepared either.
    EXPECT_FALSE(pNew->ResolveDevice(pEmpty, false));
    EXPECT_FALSE(pNew->PrepareForPlayback(nullptr, pEmpty));
}

// ---- Records

struct TrackFields {
    // The values are chosen to differ from what the reader assumes for absent fields, for example
    // 3 against 16 for the second channel. A field that is wrongly skipped or wrongly read
    // therefore shows in the table.
    int muted = 1;
    int hideWhenEmpty = 0;
    std::string device = "Synth";
    int bank = -2;
    int program = 5;
    int transposition = -3;
    std::string name = "Horn";
    std::string shortName = "Hn";
    std::string thirdName = "III";
    int playOnly = 1;
    int channel = 9;
    int second = 3;
    int third = 4;
    int staffType = 5;
    int drum = 0;
    int keepPitches = 1;
    // Beyond the MIDI range of 0 to 127. The table expects 60 even for schemas that store this
    // byte, the same as for those without it.
    int displayPitch = 200;
    int drumSymbol = 221;
    int useDeviceDrumMap = 0;
};

// A track record as a file of that schema stores it, with no stream, list or measures.
Bytes TrackRecord(int nSchema, const TrackFields& f) {
    Bytes b;
    auto byte = [&b](int v) { b.push_back(static_cast<BYTE>(v)); };
    // Low byte first. Negative numbers are stored in two's complement, so -2 becomes FE FF and
    // must come back as -2.
    auto word = [&b](int v) {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    };
    auto text = [&b](const std::string& s) {
        // One byte of length and then the characters, which suits the short strings used here.
        b.push_back(static_cast<BYTE>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    // The header MFC writes for the first object of a class: the new-class tag, the schema, the
    // length of the class name and the name without a terminator.
    word(0xFFFF);
    word(nSchema);
    word(6);
    for (char c : std::string("CTrack")) {
        b.push_back(static_cast<BYTE>(c));
    }
    byte(f.muted);
    // Present just in schemas 431 to 456. The reader has to step over it, or the fields behind it
    // would be read one byte off.
    if (nSchema >= 431 && nSchema <= 456) {
        byte(0x77);
    }
    if (nSchema >= 402) {
        byte(f.hideWhenEmpty);
    }
    text(f.device);
    word(f.bank);
    word(f.program);
    word(f.transposition);
    text(f.name);
    text(f.shortName);
    if (nSchema >= 504) {
        text(f.thirdName);
    }
    byte(f.playOnly);
    word(f.channel);
    if (nSchema >= 502) {
        word(f.second);
        word(f.third);
    }
    word(f.staffType);
    // A zero word is the archive's tag for a null object pointer.
    word(0); // event stream
    word(0); // track list
    word(0); // measures
    // Before 422 the record has no drum flag and the reader goes by the channel: schema 420 gives
    // a drum track on channel 9 and an ordinary one on 3. Schema 440 on channel 9 follows the
    // stored 0.
    if (nSchema >= 422) {
        byte(f.drum);
    }
    if (nSchema >= 503) {
        byte(f.keepPitches);
    }
    if (nSchema >= 454) {
        byte(f.displayPitch);
    }
    if (nSchema >= 455) {
        word(f.drumSymbol);
        byte(f.useDeviceDrumMap);
    }
    if (nSchema >= 480 && nSchema <= 484) {
        byte(0x55);
    }
    return b;
}

// The rows step over schemas at which a field appears. From 454 to 455 the drum symbol changes
// from the default 220 to the stored 221, and from 501 to 502 the second channel changes from 16
// to the stored 3.
TEST(TrackRecord, OldSchemasReadWithTheirDefaults) {
    struct Case {
        int nSchema;
        int nChannel;
        int bDrum;
        int bHideWhenEmpty;
        int nSecond;
        int bKeepPitches;
        int nDisplayPitch;
        int nSymbol;
        int bUseMap;
        const char* third;
    } const cases[] = {
        {401, 3, 0, 1, 16, 0, 60, 220, 1, ""},   {420, 9, 1, 0, 16, 0, 60, 220, 1, ""},
        {420, 3, 0, 0, 16, 0, 60, 220, 1, ""},   {440, 9, 0, 0, 16, 0, 60, 220, 1, ""},
        {454, 9, 0, 0, 16, 0, 60, 220, 1, ""},   {455, 9, 0, 0, 16, 0, 60, 221, 0, ""},
        {482, 9, 0, 0, 16, 0, 60, 221, 0, ""},   {501, 9, 0, 0, 16, 0, 60, 221, 0, ""},
        {502, 9, 0, 0, 3, 0, 60, 221, 0, ""},    {503, 9, 0, 0, 3, 1, 60, 221, 0, ""},
        {504, 9, 0, 0, 3, 1, 60, 221, 0, "III"}, {513, 9, 0, 0, 3, 1, 60, 221, 0, "III"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSchema);
        TrackFields fields;
        fields.channel = c.nChannel;
        const Bytes bytes = TrackRecord(c.nSchema, fields);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CTrack> pTrack(static_cast<CTrack*>(ar.ReadObject(RUNTIME_CLASS(CTrack))));
        ASSERT_NE(nullptr, pTrack);
        // Nothing may be left over: a byte that the reader failed to consume would show here even
        // if the fields happened to look right.
        EXPECT_EQ(0u, ar.BytesRemaining());
        EXPECT_TRUE(pTrack->IsMuted());
        EXPECT_EQ(c.bHideWhenEmpty, pTrack->IsHideWhenEmpty() ? 1 : 0);
        EXPECT_EQ("Synth", pTrack->GetDeviceName());
        EXPECT_EQ(-2, pTrack->GetBank());
        EXPECT_EQ(-3, pTrack->GetTransposition());
        EXPECT_EQ("Horn", pTrack->GetName());
        EXPECT_EQ(c.third, pTrack->GetThirdName());
        EXPECT_EQ(c.nChannel, pTrack->GetChannel(0));
        EXPECT_EQ(c.nSecond, pTrack->GetChannel(1));
        EXPECT_EQ(c.bDrum, pTrack->IsDrum() ? 1 : 0);
        EXPECT_EQ(c.bKeepPitches, pTrack->IsKeepPitches() ? 1 : 0);
        EXPECT_EQ(c.nDisplayPitch, pTrack->GetDisplayPitch());
        EXPECT_EQ(c.nSymbol, pTrack->GetDrumSymbol());
        EXPECT_EQ(c.bUseMap, pTrack->IsUseDeviceDrumMap() ? 1 : 0);
    }
}

// Applying a sound deletes the sound changes that repeat it, up to the first change to
// another sound after the music began; a device without bank select keeps high banks.
TEST_F(TrackTest, ApplyingASoundDropsTheChangesThatRepeatIt) {
    CEventStream* pStream = track->GetEventStream();
    const auto change = [&](int nTime, int nBank, int nProgram) {
        new CEventInstrumentSoundChange(nullptr, pStream, nTime, 0, nBank, nProgram, nullptr,
                                        nullptr);
    };
    // Lists the sound changes as time:bank/program, each followed by a space, so the expected
    // strings end in one too.
    const auto changes = [&] {
        std::string text;
        for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
                const auto* c = static_cast<CEventInstrumentSoundChange*>(p);
                text += std::to_string(c->GetTime()) + ":" + std::to_string(c->GetBank()) + "/" +
                        std::to_string(c->GetProgram()) + " ";
            }
        }
        return text;
    };
    // The fixture's notes start at 0 and 960.
    change(0, 1, 42);
    change(480, 1, 42);
    change(600, 3, 7);
    change(1200, 1, 42);
    // The changes at 0 and 480 repeat 1/42 and go. The one at 600 names another sound after the
    // first note, which ends the search, so the repeat at 1200 stays.
    ExpectExactUndo([&] { track->SetProgram(Undo(), nullptr, 1, 42, true); }, "apply", true);
    EXPECT_EQ("600:3/7 1200:1/42 ", changes());

    CTestDeviceSetup devices;
    CMidiDevice* pDevice = devices.AddDevice("Synth");
    pDevice->m_nBankSelectMode = CMidiDevice::kBankNone;
    change(1300, 200, 9);
    // The change at 1300 repeats the applied sound but stands behind 600:3/7, so it is kept, with
    // bank 200 unaltered.
    track->SetProgram(nullptr, pDevice, 200, 9, true);
    EXPECT_EQ("600:3/7 1200:1/42 1300:200/9 ", changes());
    // With false as the last argument the track's program is set and the stream is left alone.
    track->SetProgram(nullptr, pDevice, 1, 42, false);
    EXPECT_EQ("600:3/7 1200:1/42 1300:200/9 ", changes());
}

TEST_F(TrackTest, TheRecordRoundTrips) {
    track->SetShortName(nullptr, "Fl.");
    track->SetThirdName(nullptr, "third");
    track->SetDeviceName(nullptr, "Synth");
    track->SetChannel(nullptr, 3);
    track->SetSecondaryChannels(nullptr, 4, 5);
    track->SetProgram(nullptr, nullptr, 2, 73, false);
    track->SetTransposition(nullptr, -2);
    track->SetMuted(nullptr, true);
    track->SetPlayOnly(nullptr, true);
    track->SetHideWhenEmpty(nullptr, false);
    track->SetPercussionOptions(nullptr, true, 1, true, 40);
    track->SetDrumSymbol(nullptr, 222);
    track->SetUseDeviceDrumMap(nullptr, false);
    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    ASSERT_NE(nullptr, copy);
    // Equal bytes would not reveal a setting that is neither saved nor loaded, so the getters
    // below check the values one by one.
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    POSITION pos = nullptr;
    // With true the walk starts behind the conductor, so p is the copy of the track set up above.
    const CTrack* p = copy->GetFirstTrackPosition(pos, true);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("Fl.", p->GetShortName());
    EXPECT_EQ("third", p->GetThirdName());
    EXPECT_EQ("Synth", p->GetDeviceName());
    EXPECT_EQ(3, p->GetChannel(0));
    EXPECT_EQ(5, p->GetChannel(2));
    EXPECT_EQ(2, p->GetBank());
    EXPECT_EQ(73, p->GetProgram());
    EXPECT_EQ(-2, p->GetTransposition());
    EXPECT_TRUE(p->IsMuted());
    EXPECT_TRUE(p->IsPlayOnly());
    EXPECT_FALSE(p->IsHideWhenEmpty());
    EXPECT_TRUE(p->IsDrum());
    EXPECT_TRUE(p->IsKeepPitches());
    EXPECT_EQ(40, p->GetDisplayPitch());
    EXPECT_EQ(222, p->GetDrumSymbol());
    EXPECT_FALSE(p->IsUseDeviceDrumMap());
    EXPECT_EQ(4, p->GetMeasureCount());
    // The track's reference to its list must lead to the loaded song's own list.
    EXPECT_EQ(copy->GetTrackList(), p->GetTrackList());
    EXPECT_TRUE(copy->GetConductor()->IsMuted());
}

} // namespace
} // namespace QV::test
