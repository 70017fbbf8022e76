// Text cells: lyric verses from each line-break form, verse replacement and copying, the
// chord name's kept flag, undo over the song's bytes and the record's line-feed gate.
#include "RecordFixture.h"

#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/events/EventProgramChange.h"

namespace QV::test {
namespace {

// Edits lyrics, chord names, sound changes and tempos through the slices, tracks and conductor of
// a song built by the base fixture, then reads them back through the same getters. Setup edits
// pass a null undo manager, while the edits under test run inside ExpectExactUndo. That helper
// returns with the change still in place, so the later lines of a test build on it and keep using
// the same engraving pointers. Two tests need no song: verse splitting works on a bare lyric, and
// the record test reads hand-built bytes at chosen schema numbers.
class TextCellTest : public MeasureFixture {};

// A mixed pair in either order counts as one break, while a repeated character counts as two. The
// verse count is the number of breaks plus one, so "la\r\r" has two breaks and three verses, the
// last of them empty.
TEST(LyricVerses, EveryLineBreakFormEndsOneVerse) {
    struct Case {
        const char* text;
        int nVerses;
        const char* last;
    } cases[] = {
        {"la", 1, "la"},     {"la\r\nli", 2, "li"}, {"la\n\rli", 2, "li"}, {"la\rli", 2, "li"},
        {"la\nli", 2, "li"}, {"la\r\r", 3, ""},     {"la\n\nli", 3, "li"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CEngraveLyric lyric;
        lyric.m_text = c.text;
        EXPECT_EQ(c.nVerses, lyric.GetVerseCount());
        std::string text;
        // Verse indexes start at zero, so the last verse is the count less one.
        lyric.GetVerseText(c.nVerses - 1, text);
        EXPECT_EQ(c.last, text);
    }
}

TEST_F(TextCellTest, SettingAndCopyingVersesUndoExactly) {
    CEngraveLyric* pLyric = nullptr;
    ExpectExactUndo(
        [&] {
            pLyric = Slice(1, 0, Undo())->GetOrCreateEngraveLyric(Undo(), true);
            pLyric->SetText(Undo(), "la");
        },
        "make", true);
    // Setting a verse past the end fills the gap with empty verses. Verse 0 is "la", verses 1 and
    // 2 become empty and verse 3 is "lo", which gives three line feeds in a row.
    ExpectExactUndo([&] { pLyric->SetVerseText(Undo(), 3, "lo"); }, "verse 3", true);
    EXPECT_EQ("la\n\n\nlo", pLyric->m_text);
    // Replacing a verse in the middle must leave its neighbours and the number of breaks alone, so
    // verse 3 is still "lo" afterwards.
    ExpectExactUndo([&] { pLyric->SetVerseText(Undo(), 1, "le"); }, "verse 1", true);
    EXPECT_EQ("la\nle\n\nlo", pLyric->m_text);
    CEngraveLyric* pOther = Slice(2, 0)->GetOrCreateEngraveLyric(nullptr, true);
    // The source verse comes before the target verse: verse 3 of the text, "lo", lands in verse 0
    // of an empty lyric. Swapped arguments would give three breaks followed by "la".
    ExpectExactUndo([&] { pOther->CopyVerseText(Undo(), pLyric->m_text, 3, 0); }, "copy", true);
    EXPECT_EQ("lo", pOther->m_text);
    EXPECT_EQ(pOther, Slice(2, 0)->GetOrCreateEngraveLyric(nullptr, false));
    // Spaces and line ends alone count as blank, even though the text is not empty and holds two
    // verses.
    pOther->SetText(nullptr, " \r\n");
    ExpectExactUndo([&] { EXPECT_TRUE(pOther->DeleteIfBlank(Undo())); }, "blank", true);
    EXPECT_EQ(nullptr, Slice(2, 0)->GetOrCreateEngraveLyric(nullptr, false));
    // The four-verse lyric is still in measure 1 here, so reading the song and writing it again
    // also covers text with empty verses inside it.
    const Bytes bytes = Current();
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*SongFromBytes(bytes))));
}

// The two ways of making a chord name start with different flags: one made through its slice has
// 0, a default-constructed one has 1. A change to the constructor's default must not leak into
// GetOrCreateEngraveChordName.
TEST_F(TextCellTest, ChordNamesAreKeptWhenLoadedAndNotWhenNew) {
    CEngraveChordName* pChord = Slice(1, 480)->GetOrCreateEngraveChordName(nullptr, true);
    EXPECT_EQ(0, pChord->m_nKept);
    ExpectExactUndo([&] { pChord->SetValue(Undo(), 1); }, "keep", false);
    EXPECT_EQ(1, CEngraveChordName().m_nKept);
}

TEST_F(TextCellTest, SoundChangesPlayBeforeTheirNotesAndGoWithTheirEvent) {
    // Two notes at measure 1's start, performed 12 and 5 ticks early.
    const int nStart = conductor->GetAbsoluteTicks(CLocation(1, 0));
    CLocation release(1, 480);
    Slice(1, 0)->AddNewNote(nullptr, release, 0, 60, nStart - 12, 90, nStart + 400, 64);
    Slice(1, 0)->AddNewNote(nullptr, release, 0, 64, nStart - 5, 90, nStart + 400, 64);
    auto* pEngrave = new CEngraveInstrumentSoundChange();
    pEngrave->m_pOwner = Slice(1, 0);
    Slice(1, 0)->AddEngraving(nullptr, pEngrave);
    // The event is constructed at nStart but must report an earlier time once it is linked to the
    // engraving, because the notes of the slice are performed ahead of the beat.
    auto* pEvent = new CEventInstrumentSoundChange(nullptr, track->GetEventStream(), nStart, 0, 0,
                                                   5, nullptr, nullptr);
    // The link is made from both sides. The engraving needs its event so that deleting the
    // engraving can also take the event out of the stream.
    pEvent->SetEngraving(nullptr, pEngrave);
    pEngrave->SetEvent(nullptr, pEvent);
    int nTick = 0;
    ASSERT_TRUE(pEngrave->GetEarliestNoteStart(nTick));
    EXPECT_EQ(nStart - 12, nTick);
    // The sound change falls one tick before the earliest note: the notes start at nStart - 12 and
    // nStart - 5, the smaller is nStart - 12, and one less is nStart - 13.
    EXPECT_EQ(nStart - 13, pEvent->GetTime());
    const int nEvents = track->GetEventStream()->GetCount();
    ExpectExactUndo([&] { pEngrave->Delete(Undo(), true); }, "delete", true);
    EXPECT_EQ(nEvents - 1, track->GetEventStream()->GetCount());
}

TEST(TextCellRecords, LineFeedsOfOldFilesBecomeLineEnds) {
    // 477 and 478 lie on either side of the gate, and 513 shows that later records keep the plain
    // line feed too.
    for (int nSchema : {477, 478, 513}) {
        SCOPED_TRACE(nSchema);
        RecordBytes r;
        // The byte 5 is the length of the text that follows, two letters, a line feed and two
        // letters, so it must change along with the string.
        r.NewClass("CEngraveLyric", nSchema).Ref(0).Byte(5);
        for (char ch : std::string("la\nli")) {
            r.Byte(ch);
        }
        // The 16-bit word 0xFFFF is read as signed, which gives the font index -1 checked below.
        r.Word(0xFFFF);
        auto p = ReadAndRewrite<CEngraveLyric>(r, nSchema);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(nSchema < 478 ? "la\r\nli" : "la\nli", p->m_text);
        EXPECT_EQ(-1, p->m_nFontIndex);
        // Both forms of the text split into two verses, so the conversion does not change what is
        // sung.
        EXPECT_EQ(2, p->GetVerseCount());
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Both parts of a name move and the suffix stays, as in "F#/C#m7". A lower-case bass is read and
// written back in upper case. A slash followed by a digit belongs to the suffix, so "E7/9" has no
// bass. If the bass cannot be read, as in "Ab/X", the whole name stays, root included. The chord
// in measure 3 lies outside the range.
TEST_F(TextCellTest, TransposingTheSongMovesTheRootAndBassOfChordNamesInTheRange) {
    struct Chord {
        int nMeasure;
        const char* text;
        const char* transposed; // up two semitones, into D major
    } const chords[] = {
        {0, "C", "D"},           {0, "F#/C#m7", "G#/D#m7"}, {1, "Bb/dmaj7", "C/Emaj7"},
        {1, "[ __ ]", "[ __ ]"}, {1, "Ab/X", "Ab/X"},       {1, "E7/9", "F#7/9"}, {3, "C", "C"},
    };
    std::vector<CEngraveChordName*> engravings;
    int nTicks = 0;
    for (const Chord& c : chords) {
        CTrackMeasure* pMeasure = conductor->GetMeasure(c.nMeasure, nullptr, false);
        // The tick grows by 120 for each chord and does not restart with the measure, so no two
        // chords share a slice and none overwrites another.
        CTrackMeasureSlice* pSlice =
            pMeasure->FindOrCreateSlice(TIMEVALUE(nTicks += 120), nullptr, true, false);
        engravings.push_back(pSlice->GetOrCreateEngraveChordName(nullptr, true));
        engravings.back()->SetText(nullptr, c.text);
    }
    ExpectExactUndo([&] { conductor->Transpose(Undo(), 2, 0, 2); }, "transpose", true);
    for (size_t i = 0; i < engravings.size(); ++i) {
        EXPECT_EQ(chords[i].transposed, engravings[i]->GetText()) << chords[i].text;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST_F(TextCellTest, TrackAndSliceHelpersFindOrMakeOneEngravingOfEachKind) {
    // A whole note across measure 1: only the slices of sound changes, chord names and
    // tempos split it.
    Note(1, 0, 60, 1920);
    struct Case {
        const char* what;
        std::function<CEngrave*(int nTicks, CUndoManager* pUndo, bool bCreate)> get;
        bool bSplits;
    } const cases[] = {
        {"lyric", [&](int t, CUndoManager* u, bool b) -> CEngrave* {
             return track->GetOrCreateEngraveLyric(1, TIMEVALUE(t), u, b);
         }, false},
        {"spelling", [&](int t, CUndoManager* u, bool b) -> CEngrave* {
             return track->GetOrCreateEngraveSpelling(1, TIMEVALUE(t), u, b);
         }, false},
        {"sound change", [&](int t, CUndoManager* u, bool b) -> CEngrave* {
             return track->GetOrCreateEngraveInstrumentSoundChange(1, TIMEVALUE(t), u, b);
         }, true},
        {"chord name", [&](int t, CUndoManager* u, bool b) -> CEngrave* {
             return track->GetOrCreateEngraveChordName(1, TIMEVALUE(t), u, b);
         }, true},
        {"tempo", [&](int t, CUndoManager* u, bool b) -> CEngrave* {
             return track->GetOrCreateEngraveTempo(1, TIMEVALUE(t), u, b);
         }, true},
    };
    int nTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each kind gets its own tick, 240 to 1200, inside the 1920-tick note. On a shared tick,
        // the slice made for an earlier kind would break the check that no slice exists yet.
        nTicks += 240;
        EXPECT_EQ(nullptr, c.get(nTicks, nullptr, false));
        // A lookup that may not create must not leave an empty slice behind either.
        EXPECT_EQ(nullptr, track->GetSliceAt(1, TIMEVALUE(nTicks), nullptr, false, false));
        CEngrave* pMade = nullptr;
        ExpectExactUndo([&] { pMade = c.get(nTicks, Undo(), true); }, c.what, true);
        ASSERT_NE(nullptr, pMade);
        EXPECT_EQ(pMade, c.get(nTicks, nullptr, false));
        // Asking again with creation allowed returns the existing engraving, not a second one.
        EXPECT_EQ(pMade, c.get(nTicks, nullptr, true));
        CTrackMeasureSlice* pSlice = track->GetSliceAt(1, TIMEVALUE(nTicks), nullptr, false, false);
        ASSERT_NE(nullptr, pSlice);
        // The pitch is found in the new slice only if the whole note was cut there, so this tells
        // a split from a slice that merely lies under a sounding note.
        EXPECT_EQ(c.bSplits, pSlice->FindNote(60, 3) != nullptr);
    }
    // The voice marks of the note's slice.
    EXPECT_EQ(nullptr, track->GetEngraveArticulation(1, TIMEVALUE(0), 0, nullptr, false));
    EXPECT_EQ(nullptr, track->GetEngraveBeamGroup(2, TIMEVALUE(0), 0, nullptr, false));
    CEngrave* pArticulation = nullptr;
    CEngrave* pBeam = nullptr;
    ExpectExactUndo(
        [&] {
            pArticulation = track->GetEngraveArticulation(1, TIMEVALUE(0), 0, Undo(), true);
            pBeam = track->GetEngraveBeamGroup(1, TIMEVALUE(0), 0, Undo(), true);
        },
        "voice marks", true);
    // Both marks belong to voice 0 of the slice, so they are read back from the voice itself, with
    // creation off, to show where the track's helpers stored them.
    CTrackMeasureSliceVoice* pVoice = Slice(1, 0)->GetOrCreateSliceVoice(0, nullptr, false);
    ASSERT_NE(nullptr, pVoice);
    EXPECT_EQ(pArticulation, pVoice->GetEngraveArticulation(nullptr, false));
    EXPECT_EQ(pBeam, pVoice->GetBeamGroup());
}

TEST_F(TextCellTest, AVerseIsCopiedFromAnotherLyric) {
    CEngraveLyric* pSource = Slice(1, 0)->GetOrCreateEngraveLyric(nullptr, true);
    pSource->SetText(nullptr, "la\r\nlu\r\nlo");
    CEngraveLyric* pTarget = Slice(2, 0)->GetOrCreateEngraveLyric(nullptr, true);
    pTarget->SetText(nullptr, "li");
    // Verse 1 of the source, "lu", goes to verse 2 of the target, and the missing verse 1 is
    // filled in empty. The source's "\r\n" breaks do not come along.
    ExpectExactUndo([&] { pTarget->CopyVerseFrom(Undo(), pSource, 1, 2); }, "copy", true);
    EXPECT_EQ("li\n\nlu", pTarget->GetText());
    // Source and target may be the same lyric: the verse has to be read before the text is
    // rewritten.
    ExpectExactUndo([&] { pTarget->CopyVerseFrom(Undo(), pTarget, 2, 0); }, "itself", true);
    EXPECT_EQ("lu\n\nlu", pTarget->GetText());
}

TEST_F(TextCellTest, TheToolsNoteEntrySetsItsFlagAndCanWriteTheReleaseLater) {
    struct Case {
        const char* what;
        int nMeasure;
        bool bNotationOnly;
        bool bDoubleRelease;
        // This is the written release. With bDoubleRelease a length of 480 is written up to tick
        // 960, while the performed release checked below stays at the attack plus 480 in both
        // cases.
        CLocation release;
    } const cases[] = {
        {"a plain note", 2, true, false, CLocation(2, TIMEVALUE(480))},
        {"written twice as long, performance free", 3, false, true, CLocation(3, TIMEVALUE(960))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEngraveNote* pNote = nullptr;
        ExpectExactUndo(
            [&] {
                pNote = track->CreateNote(CLocation(c.nMeasure, TIMEVALUE(0)), 480, 0, 0, 62, 90,
                                          c.bNotationOnly, c.bDoubleRelease, nullptr);
            },
            c.what, true);
        ASSERT_NE(nullptr, pNote);
        EXPECT_EQ(c.release, pNote->GetRelease());
        EXPECT_EQ(c.bNotationOnly, pNote->IsNotationOnly());
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(c.nMeasure, TIMEVALUE(0)));
        EXPECT_EQ(nAttack + 480, pNote->GetNoteOn()->GetReleaseTime());
        EXPECT_EQ(90, pNote->GetNoteOn()->GetVelocity());
    }
}

} // namespace
} // namespace QV::test
