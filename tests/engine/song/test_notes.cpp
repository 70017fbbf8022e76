/*
 * Drives note events through the small song of the fixture: first the links between a note-on and
 * its note-off, then deletion with undo, what playback queues, the event list's texts and edits,
 * cloning, and finally MIDI and archive bytes. Most tests start from the first event of the
 * track's stream and compare either getters or the whole song's bytes before and after. Playback
 * tests gather entries in one playback context and count them by kind and status, so the context
 * and the track's playback state have to be reset between runs whose counts should not add up. The
 * archive test stands apart from the fixture and reads records built by hand.
 */
#include "EventTestHelpers.h"
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/midi/playback/Playback.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"
#include "platform/gdi/GdiTypes.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

class NoteTest : public SongFixture {
protected:
    // The cast is unchecked, so the stream must begin with a note-on. Each call looks the event up
    // again, which lets tests use it after a delete and undo.
    CEventNoteOn* First() const {
        return static_cast<CEventNoteOn*>(track->GetEventStream()->GetFirst());
    }
    // Takes the status without its channel: 0x92 masked with 0xF0 counts as 0x90. Entries of
    // another kind, such as the note head highlights of kind 1, are left out because their
    // contents are not MIDI messages to be compared here.
    int CountQueued(int nStatusHigh) const {
        int n = 0;
        for (const auto& p : context.GetEntries()) {
            if (p->m_nKind == 0 && (p->GetMessage() & 0xF0) == static_cast<DWORD>(nStatusHigh)) {
                ++n;
            }
        }
        return n;
    }
    // Offers every event of the stream, note-offs included, after clearing what an earlier run
    // left in the track. The last argument becomes the channel bits of the messages: 2 gives 0x92
    // and 0x82.
    void Play() {
        track->ResetPlaybackState();
        for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            p->AddToPlaybackQueue(track, 0, &context, 2);
        }
    }

    // Entries pile up here until ClearQueue, so a test that plays more than once must clear it
    // itself.
    CPlaybackContext context;
};

TEST_F(NoteTest, PairingAndTimes) {
    CEventNoteOn* pOn = First();
    ASSERT_NE(nullptr, pOn->GetNoteOff());
    EXPECT_EQ(pOn, pOn->GetNoteOff()->GetNoteOn());
    EXPECT_EQ(480, pOn->GetReleaseTime());
    EXPECT_EQ(480, pOn->GetDuration());
    EXPECT_EQ(pOn->GetNoteOff(), pOn->GetNext());

    // A note-on at tick 100 without a note-off: its release counts as one tick after the start,
    // 101, and its release velocity as 64. GetDuration throws for it, so code that may meet an
    // unpaired note needs GetDurationOrZero.
    CEventNoteOn unpaired(nullptr, nullptr, nullptr, track, 60, 100, 90, false);
    EXPECT_EQ(101, unpaired.GetReleaseTime());
    EXPECT_EQ(64, unpaired.GetReleaseVelocity());
    EXPECT_EQ(0, unpaired.GetDurationOrZero());
    EXPECT_THROW(unpaired.GetDuration(), CNotationException);
    EXPECT_THROW(unpaired.SetReleaseVelocity(nullptr, 1), CNotationException);

    // Sameness here ignores the start time and the pairing: one note starts at 0 with a note-off,
    // the other at 100 without.
    EXPECT_TRUE(pOn->IsSameAs(&unpaired));
    EXPECT_TRUE(pOn->IsNotePairPart());
    EXPECT_TRUE(pOn->GetNoteOff()->IsNotePairPart());
    // The row of the note-on already shows the release, in columns 8 to 10, so the note-off gets
    // no row of its own.
    EXPECT_FALSE(pOn->GetNoteOff()->IsListedSeparately());
    CEventListFilter filter;
    EXPECT_TRUE(pOn->IsShownByFilter(filter));
    filter.Set(CEventListFilter::kNotes, false);
    EXPECT_FALSE(pOn->GetNoteOff()->IsShownByFilter(filter));
}

TEST_F(NoteTest, DeletingANoteOnDeletesItsNoteOffAndUndoBringsBothBack) {
    const Bytes before = Current();
    song->BeginTransaction("Delete Note", 0);
    First()->Delete(Undo());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    // Two events have gone, the note-on and its partner, though Delete was called on the note-on
    // alone.
    EXPECT_EQ(2, track->GetEventStream()->GetCount());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // The link must hold in both directions after the undo, not just the events be back in the
    // stream.
    EXPECT_EQ(First(), First()->GetNoteOff()->GetNoteOn());
}

TEST_F(NoteTest, DeletingTheOnlyEngravingDeletesTheNote) {
    CEngraveNote* pNote = Engrave(First());
    ASSERT_EQ(pNote, First()->GetEngraveNote());
    const Bytes before = Current();
    song->BeginTransaction("Delete Note", 0);
    // The call is on the engraving, yet the note's two events leave the stream with it, in the
    // same transaction.
    pNote->Delete(Undo(), false);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ(2, track->GetEventStream()->GetCount());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // Undo has to link the same engraving object again: pNote is compared by address and then
    // used.
    EXPECT_EQ(pNote, First()->GetEngraveNote());
    EXPECT_EQ(First(), pNote->GetEvent());
}

TEST_F(NoteTest, SilentNotesQueueNothing) {
    First()->SetVelocity(nullptr, 0);
    Play();
    // What remains comes from the other note of the stream; the silent one adds neither an attack
    // nor a release.
    EXPECT_EQ(1, CountQueued(0x90));
    EXPECT_EQ(1, CountQueued(0x80));
}

TEST_F(NoteTest, OfOverlappingNotesOfOnePitchOnlyTheLaterReleaseSounds) {
    // The fixture's own notes would add to the counts below.
    track->GetEventStream()->DeleteAll(nullptr, false);
    track->AddNote(nullptr, 0, 60, 100, 960, 64);
    CEventNoteOn* pInner = track->AddNote(nullptr, 240, 60, 100, 480, 64);
    for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        // The note-offs play by themselves only when their note is engraved.
        if (p->IsNoteOn()) {
            Engrave(static_cast<CEventNoteOn*>(p));
        }
    }
    Play();
    // Both notes attack, but the inner release, due at 240 + 480 = 720, is dropped because it
    // would cut off the outer note that sounds until 960.
    EXPECT_EQ(2, CountQueued(0x90));
    ASSERT_EQ(1, CountQueued(0x80));
    for (const auto& p : context.GetEntries()) {
        if ((p->GetMessage() & 0xF0) == 0x80) {
            EXPECT_EQ(960, p->m_nTick);
            EXPECT_EQ(PackMidiMessage(0x82, 60, 64), p->GetMessage());
            EXPECT_EQ(3u, p->GetSelector());
        } else {
            EXPECT_EQ(0x92u, p->GetMessage() & 0xFF);
        }
    }
    (void)pInner;
}

TEST_F(NoteTest, HighlightsFollowTheNoteHead) {
    CChord chord;
    CNoteHead head;
    // Highlighting reads the tie direction and the ornament through the head's chord, so the chord
    // is linked before anything is queued.
    head.m_pChord = &chord;
    CEngraveNote* pNote = Engrave(First());
    pNote->SetNotationObject(&head);
    // This value comes back as the selector of the queued note-on.
    pNote->m_dwPlaybackWord = 7;

    // A highlighted note queues two entries, one on and one off, normally at its start and
    // release, 0 and 480. An ornament replaces both ticks with its own range, -30 and 600. Tie
    // direction 2 or a track without highlighting leaves no highlights, and the ticks of those
    // rows are then not looked at.
    struct Case {
        const char* what;
        int nTieDirection;
        bool bHighlighting;
        bool bOrnament;
        bool bHoldsRelease;
        int nHighlights;
        int nReleases;
        int nOnTick;
        int nOffTick;
    } const cases[] = {
        {"plain", 0, true, false, false, 2, 1, 0, 480},
        {"explicit tie setting", 2, true, false, false, 0, 1, 0, 0},
        {"highlighting off", 1, false, false, false, 0, 1, 0, 0},
        {"ornament range", 1, true, true, false, 2, 1, -30, 600},
        {"note head holds the release", 0, true, false, true, 2, 0, 0, 480},
    };
    COrnament ornament;
    ornament.m_nPerformanceStart = -30;
    ornament.m_nPerformanceEnd = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chord.m_nTieDirection = c.nTieDirection;
        chord.m_pOrnament = c.bOrnament ? &ornament : nullptr;
        head.m_bHoldsRelease = c.bHoldsRelease ? 1 : 0;
        track->SetHighlighting(c.bHighlighting);
        // Both resets are needed for each case: old entries would add to the counts, and the track
        // keeps state of its own between runs.
        context.ClearQueue();
        track->ResetPlaybackState();
        // The note-off is not asked here, so the release counted below is queued by the note-on
        // itself. When the head holds the release, that entry is missing while the highlights
        // stay.
        First()->AddToPlaybackQueue(track, 0, &context, 0);
        int nHighlights = 0;
        for (const auto& p : context.GetEntries()) {
            if (p->m_nKind == 1) {
                ++nHighlights;
                EXPECT_EQ(reinterpret_cast<DWORD_PTR>(&head), p->GetNotationId());
                EXPECT_EQ(p->IsOn() ? c.nOnTick : c.nOffTick, p->m_nTick);
            } else if ((p->GetMessage() & 0xF0) == 0x90) {
                EXPECT_EQ(7u, p->GetSelector());
            }
        }
        EXPECT_EQ(c.nHighlights, nHighlights);
        EXPECT_EQ(c.nReleases, CountQueued(0x80));
    }
}

TEST_F(NoteTest, ListTexts) {
    CEventNoteOn* pOn = First();
    struct Case {
        int nColumn;
        int nMode;
        const char* text;
    } const cases[] = {
        {1, 0, "Flute"},
        {3, 0, "1 / 1 / 0"},
        {4, 0, "Note"},
        {5, 1, "Pitch (mid-C=3Ch)"},
        {5, 0, "Pitch (mid-C=60) "},
        {7, 1, "Vel On,Off (0-7Fh) "},
        {7, 2, "Vel On,Off (0-127) "},
        {8, 1, "64h, 40h"},
        {8, 0, "100, 64"},
        {9, 0, "Note Off "},
        {10, 0, "1 / 2 / 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nColumn);
        std::string text;
        COLORREF colour = 0;
        // Mode 1 writes numbers in hexadecimal with an h, mode 0 in decimal: velocities 100 and 64
        // become 64h and 40h. Column 10 shows the release at tick 480 as measure 1, beat 2, tick
        // 0, all but the ticks counted from one.
        ASSERT_TRUE(pOn->GetListText(c.nColumn, false, c.nMode, 0, 0, text, &colour));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(RGB(224, 248, 255), colour);
    }
    std::string text;
    COLORREF colour = 0;
    pOn->GetListText(6, true, 1, 0, 0, text, &colour);
    // Checks just the beginning of the text; what stands in the parentheses is left open. The row
    // asked for with true has the darker colour.
    EXPECT_EQ(0u, text.find("3Ch ("));
    EXPECT_EQ(RGB(196, 218, 255), colour);
    pOn->GetListText(6, false, 0, 0, 0, text, &colour);
    EXPECT_EQ(0u, text.find("60 ("));
    EXPECT_FALSE(pOn->GetListText(11, false, 0, 0, 0, text, &colour));
}

// One edit of a list column, with the note's values expected afterwards, whether the edit was
// accepted or refused.
struct EditCase {
    const char* what;
    int nColumn;
    int nMode;
    const char* text;
    bool bAccepted;
    const char* error; // the start of the message when refused
    int nVelocity;
    int nReleaseVelocity;
    int nReleaseTick;
};

TEST_F(NoteTest, ListEditsAndRefusals) {
    // The cases share one song and run in order: "release moved" sets the release to 2 * 480 =
    // 960, and the row after it relies on that. Both oversized velocities are 2 to the power 32
    // plus 64, so a parser that kept just the low 32 bits would take them for a valid 64.
    const EditCase cases[] = {
        {"velocities in decimal", 8, 0, "100,64", true, "", 100, 64, 480},
        {"velocities in hexadecimal", 8, 1, "64h,40h", true, "", 100, 64, 480},
        {"velocity too large", 8, 0, "128,0", false, "Execting: 'velocity,velocity'", 100, 64, 480},
        {"one velocity only", 8, 0, "100", false, "Execting:", 100, 64, 480},
        {"velocity beyond the int range", 8, 0, "64,4294967360", false, "Execting:", 100, 64, 480},
        {"hexadecimal velocity beyond 32 bits", 8, 1, "40h,100000040h", false, "Execting:", 100, 64,
         480},
        {"type column left empty", 4, 0, "", true, "", 100, 64, 480},
        {"another type", 4, 0, "Tempo", false, "The event type of a note cannot be changed.", 100,
         64, 480},
        {"release at the note's start", 10, 0, "1/1/0", false,
         "Cannot move end of note before beginning of note.", 100, 64, 480},
        {"release past the end of the song", 10, 0, "5/1/0", false,
         "Cannot move event past end of song.", 100, 64, 480},
        {"release that is no location", 10, 0, "1/1", false, "Expecting location in format", 100,
         64, 480},
        {"release moved", 10, 0, "1/3/0", true, "", 100, 64, 960},
        {"start past the release", 3, 0, "1/4/0", false,
         "Cannot move start of note past end of note.", 100, 64, 960},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = Current();
        std::string error;
        const bool bAccepted =
            First()->SetFromListText(song.get(), Undo(), c.nColumn, c.nMode, 0, c.text, error);
        EXPECT_EQ(c.bAccepted, bAccepted);
        if (!c.bAccepted) {
            EXPECT_EQ(0u, error.find(c.error)) << error;
            // A refused edit may not leave a partial change anywhere in the song, not just in this
            // note.
            EXPECT_TRUE(SameBytes(before, Current()));
        }
        EXPECT_EQ(c.nVelocity, First()->GetVelocity());
        EXPECT_EQ(c.nReleaseVelocity, First()->GetReleaseVelocity());
        EXPECT_EQ(c.nReleaseTick, First()->GetReleaseTime());
        // No transaction may stay open after an edit, refused or not. This is not the number of
        // undo steps, as it is 0 after accepted edits too.
        EXPECT_EQ(0, undo.GetDepth());
    }
    // The accepted edits are commands of their own.
    char name[64];
    // The refused start edit that came last added no step, so the newest one is still the move of
    // the release.
    undo.GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Move Note-Off", name);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(480, First()->GetReleaseTime());
}

TEST_F(NoteTest, PitchEdits) {
    std::string error;
    // Without an engraving the note takes the pitch itself.
    ASSERT_TRUE(First()->SetFromListText(song.get(), Undo(), 6, 0, 0, "62", error));
    EXPECT_EQ(62, First()->GetPitch());
    CEngraveNote* pNote = Engrave(First());
    // In mode 1 the digits are read as hexadecimal even without an h: 40 is pitch 64. The
    // engraving has to survive the change.
    ASSERT_TRUE(First()->SetFromListText(song.get(), Undo(), 6, 1, 0, "40", error));
    EXPECT_EQ(64, First()->GetPitch());
    EXPECT_EQ(pNote, First()->GetEngraveNote());
    EXPECT_FALSE(First()->SetFromListText(song.get(), Undo(), 6, 0, 0, "0", error));
    EXPECT_FALSE(First()->SetFromListText(song.get(), Undo(), 6, 0, 0, "300", error));
    EXPECT_EQ("The pitch must be between 0 and 127.", error);
    EXPECT_EQ(64, First()->GetPitch());
    // The refused edits left no step, so this takes back the change from 62 to 64.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(62, First()->GetPitch());
}

TEST_F(NoteTest, CloningOntoAPercussionStaffTakesTheDisplayPitch) {
    CTrack* pDrums = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pDrums->SetPercussionOptions(nullptr, true, 1, false, 38);
    // The time given replaces the note's own, and the target staff's pitch 38 replaces 60. A copy
    // is made of one event alone: partner and engraving are not carried over, and whoever copies a
    // whole note has to pair the copies.
    CEvent* pCopy = First()->Clone(nullptr, pDrums->GetEventStream(), 1920);
    ASSERT_TRUE(pCopy->IsNoteOn());
    auto* pOn = static_cast<CEventNoteOn*>(pCopy);
    EXPECT_EQ(38, pOn->GetPitch());
    EXPECT_EQ(1920, pOn->GetTime());
    EXPECT_EQ(pDrums, pOn->GetTrack());
    EXPECT_EQ(nullptr, pOn->GetNoteOff());
    EXPECT_EQ(nullptr, pOn->GetEngraveNote());
    CEvent* pOffCopy = First()->GetNoteOff()->Clone(nullptr, pDrums->GetEventStream(), 0);
    EXPECT_EQ(nullptr, static_cast<CEventNoteOff*>(pOffCopy)->GetNoteOn());
}

TEST_F(NoteTest, WorkNotesAreMadeOnFirstUse) {
    CEventNoteOn* pOn = First();
    pOn->SetWorkStartMs(120);
    pOn->SetTimeMs(480);
    EXPECT_EQ(120, pOn->GetWorkStartMs());
    EXPECT_EQ(480, pOn->GetWorkEndMs());
    EXPECT_EQ(pOn, pOn->GetWorkNote()->m_pNoteOn);
    // Deleting the work note must also clear the note-on's pointer to it, or the next getter would
    // read freed memory. The start then reads as 0 again.
    delete pOn->GetWorkNote();
    EXPECT_EQ(0, pOn->GetWorkStartMs());
}

TEST_F(NoteTest, MidiOutput) {
    events::CaptureMidiFile file;
    First()->WriteMidi(&file, 3);
    First()->GetNoteOff()->WriteMidi(&file, 3);
    CEventNoteOff unpaired(nullptr, nullptr, nullptr, 500, false, 64);
    unpaired.WriteMidi(&file, 3);
    ASSERT_GE(file.bytes.size(), 6u);
    // delta 0, note-on; delta 480 (two bytes), note-off; nothing for the unpaired note-off.
    const std::vector<BYTE> expected{0x00, 0x93, 60, 100, 0x83, 0x60, 0x83, 60, 64};
    // The 3 passed to WriteMidi is the channel, giving 0x93 and 0x83. The delta 480 is 3 * 128 +
    // 96, so its first byte is 3 with the continuation bit, 0x83, and its second 0x60.
    EXPECT_EQ(expected, file.bytes);
}

// A note-on record by hand: files before schema 453 hold two more bytes after the pitch.
Bytes NoteOnRecord(WORD nSchema) {
    Bytes b;
    // Archives store words with the low byte first.
    auto word = [&b](unsigned w) {
        b.push_back(static_cast<BYTE>(w & 0xFF));
        b.push_back(static_cast<BYTE>(w >> 8));
    };
    const std::string name = "CEventNoteOn";
    // The archive's mark for a class seen for the first time; schema, name length and name follow.
    // Further down, a zero word in place of an object stands for a null pointer.
    word(0xFFFF);
    word(nSchema);
    word(static_cast<unsigned>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    word(0);  // stream
    // Times take 32 bits, written as two words with the low one first. The two differ, 10 and 11,
    // so that the test can tell which one was kept.
    word(10); // time
    word(0);
    word(11); // time again: this one is kept
    word(0);
    word(0);         // engraving
    word(0);         // track
    word(0);         // note-off
    b.push_back(61); // pitch
    if (nSchema < 453) {
        // The filler is not zero, so a reader that failed to skip it would show 0xEE as the
        // velocity instead of 99.
        b.push_back(0xEE);
        b.push_back(0xEE);
    }
    b.push_back(99); // velocity
    return b;
}

TEST(NoteRecord, OldRecordsSkipTwoBytes) {
    // 452 and 453 lie on either side of the change of layout; 513 stands for later records.
    for (WORD nSchema : {452, 453, 513}) {
        SCOPED_TRACE(nSchema);
        const Bytes bytes = NoteOnRecord(nSchema);
        CMemFile file(bytes.data(), bytes.size());
        // Declared after the file, the archive is destroyed before the file it reads from.
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CEventNoteOn> pOn(
            static_cast<CEventNoteOn*>(ar.ReadObject(RUNTIME_CLASS(CEventNoteOn))));
        ASSERT_NE(nullptr, pOn);
        // A record read with the wrong layout would leave bytes over or run out of them, so the
        // end position is checked as well as the values.
        EXPECT_EQ(0u, ar.BytesRemaining());
        EXPECT_EQ(11, pOn->GetTime());
        EXPECT_EQ(61, pOn->GetPitch());
        EXPECT_EQ(99, pOn->GetVelocity());
    }
}

} // namespace
} // namespace QV::test
