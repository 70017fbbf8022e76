/*
 * Tests for the song events that carry text or raw bytes: lyrics, chord names, markers, comments,
 * key signatures, pass-through events and SysEx messages, together with the list of named SysEx
 * batches. Tests built on the fixture put events into the streams of a track and the conductor,
 * change them directly or through the event list's columns, then read back list text, MIDI bytes
 * or the saved song. Undo is checked by taking the song's bytes before a change and comparing them
 * again after undoing it. The plain tests need no song and work on single records or free
 * functions.
 */
#include "EventTestHelpers.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/EventComment.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/EventPassThrough.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

using events::CaptureMidiFile;
using events::Record;
using events::RoundTrip;
using events::UndoName;

using ByteList = std::vector<BYTE>;

// Events built here with a stream and true as the last argument are found later by walking that
// stream. Those built with a null stream and false stand alone, which suits tests that need only
// the event's own output or record.
class TextEventTest : public SongFixture {
protected:
    CEventStream* Stream() const { return track->GetEventStream(); }
    // The check is an EXPECT because the ASSERT macros return without a value and so cannot be
    // used in a function that returns a string. A refused column therefore fails the test, prints
    // its number and still returns whatever the text holds.
    std::string Text(const CEvent* p, int nColumn, int nMode = 0) {
        std::string text;
        EXPECT_TRUE(p->GetListText(nColumn, false, nMode, 0, 0, text, nullptr)) << nColumn;
        return text;
    }
    CEventSysEx* SysEx(const ByteList& bytes, int nTime = 0) {
        return new CEventSysEx(nullptr, Stream(), nTime, bytes.data(),
                               static_cast<int>(bytes.size()), true);
    }
    // A null data pointer stands for no bytes and becomes an empty list, so callers can compare
    // without treating that case apart. For a message in a batch the bytes seen here are those of
    // the batch.
    ByteList DataOf(const CEventSysEx* p) const {
        return p->GetData() != nullptr ? ByteList(p->GetData(), p->GetData() + p->GetLength())
                                       : ByteList();
    }
    // The error is cleared first, so a message left by an earlier edit cannot pass for the result
    // of this one. No transaction is opened here: an accepted edit makes its own undo step, unlike
    // the calls further down that tests wrap in BeginTransaction and EndTransaction.
    bool Edit(CEvent* p, int nColumn, const char* text, std::string& error) {
        error.clear();
        return p->SetFromListText(song.get(), Undo(), nColumn, 0, 0, text, error);
    }
    CNamedSysExList* Batches() const { return song->GetNamedSysExList(); }
};

// ---- Lyrics, chord names, markers

TEST_F(TextEventTest, SamenessAndStates) {
    auto* pLa = new CEventLyric(nullptr, Stream(), 0, "la", true);
    auto* pLa2 = new CEventLyric(nullptr, Stream(), 10, "la", true);
    auto* pLo = new CEventLyric(nullptr, Stream(), 10, "lo", true);
    auto* pChord = new CEventChordName(nullptr, Stream(), 0, "la", true);
    auto* pChord2 = new CEventChordName(nullptr, Stream(), 0, "la", true);
    auto* pMarker = new CEventMarker(nullptr, Stream(), 0, "A", true);
    auto* pMarker2 = new CEventMarker(nullptr, Stream(), 0, "A", true);
    // Sameness of lyrics looks at kind and text but not at time: "la" at 0 equals "la" at 10,
    // while a chord name "la" at the same time as the lyric is a different event.
    EXPECT_TRUE(pLa->IsSameAs(pLa2));
    EXPECT_FALSE(pLa->IsSameAs(pLo));
    EXPECT_FALSE(pLa->IsSameAs(pChord));
    EXPECT_TRUE(pChord->IsSameAs(pChord2));
    EXPECT_FALSE(pMarker->IsSameAs(pMarker2));
    // A marker is not the same even as itself, so IsSameAs must not be taken for an identity test.
    // Markers are matched through IsSameStateAs instead.
    EXPECT_FALSE(pMarker->IsSameAs(pMarker));
    EXPECT_TRUE(pMarker->IsStateEvent());
    EXPECT_TRUE(pMarker->IsSameStateAs(pMarker2));
    EXPECT_FALSE(pLa->IsStateEvent());
    EXPECT_TRUE(pLa->IsLyric());
    EXPECT_TRUE(pChord->IsChordName());
    EXPECT_TRUE(pMarker->IsMarker());

    CEventListFilter filter;
    // A newly made filter hides these three kinds, whereas SysEx messages pass it, as
    // SysExPlaybackOutputAndRecords shows.
    for (const CEvent* p : std::initializer_list<const CEvent*>{pLa, pChord, pMarker}) {
        EXPECT_FALSE(p->IsShownByFilter(filter));
    }
}

TEST_F(TextEventTest, MidiOutputOfTextEvents) {
    CaptureMidiFile file;
    CEventLyric(nullptr, nullptr, 0, "la", false).WriteMidi(&file, 0);
    // The chord name writes nothing and must not move the file's clock either. The marker's delta
    // is therefore counted from the lyric at 0: 480 = 3 * 128 + 96, which as a variable-length
    // number is 0x83 0x60.
    CEventChordName(nullptr, nullptr, 100, "Cm7", false).WriteMidi(&file, 0);
    CEventMarker(nullptr, nullptr, 480, "A", false).WriteMidi(&file, 0);
    EXPECT_EQ((ByteList{0, 0xFF, 5, 2, 'l', 'a', 0x83, 0x60, 0xFF, 6, 1, 'A'}), file.bytes);
}

// These kinds offer the list nothing beyond the track name, the position and the kind's name. Tick
// 480 is one beat into the first measure, hence "1 / 2 / 0", and the mode makes no difference to
// column 4.
TEST_F(TextEventTest, OnlyTheBaseColumns) {
    const std::vector<std::pair<CEvent*, const char*>> events = {
        {new CEventLyric(nullptr, Stream(), 480, "la", true), "CEventLyric"},
        {new CEventChordName(nullptr, Stream(), 480, "C", true), "CEventChordName"},
        {new CEventMarker(nullptr, Stream(), 480, "A", true), "CEventMarker"},
        {new CEventKeySig(nullptr, Stream(), 480, KEYSIG(2, ACC_SHARP), true), "CEventKeySig"},
        {new CEventPassThrough(nullptr, Stream(), 480, 1, nullptr, 0, true), "CEventPassThrough"},
    };
    for (const auto& [p, name] : events) {
        SCOPED_TRACE(name);
        EXPECT_EQ("Flute", Text(p, 1));
        EXPECT_EQ("1 / 2 / 0", Text(p, 3));
        for (int nMode : {0, 1, 2}) {
            EXPECT_EQ(name, Text(p, 4, nMode));
        }
        std::string text;
        // Column 5 has no text, and the call says so by returning false. Text() would turn that
        // into a failure, so GetListText is called directly.
        EXPECT_FALSE(p->GetListText(5, false, 0, 0, 0, text, nullptr));
        std::string error;
        EXPECT_FALSE(Edit(p, 6, "x", error));
    }
}

TEST(TextEventRecords, RoundTrips) {
    CEventMarker marker(nullptr, nullptr, 12, "Verse", false);
    // Three first values and two last ones make the five that GetValue reads by index 0 to 4. 250
    // does not fit a signed byte, so it also shows that the value survives the record unchanged.
    marker.SetFirstValues(nullptr, 1, 2, 3);
    marker.SetLastValues(nullptr, 4, 250);
    auto pMarker = RoundTrip(marker);
    EXPECT_EQ("Verse", pMarker->GetText());
    EXPECT_EQ(12, pMarker->GetTime());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(marker.GetValue(i), pMarker->GetValue(i)) << i;
    }
    EXPECT_EQ("la\r", RoundTrip(CEventLyric(nullptr, nullptr, 0, "la\r", false))->GetText());
    EXPECT_EQ("Dm7", RoundTrip(CEventChordName(nullptr, nullptr, 0, "Dm7", false))->GetText());
    const KEYSIG key =
        RoundTrip(CEventKeySig(nullptr, nullptr, 0, KEYSIG(3, ACC_FLAT), false))->GetKey();
    EXPECT_EQ(KEYSIG(3, ACC_FLAT), key);
    // The zero bytes inside and at the end make sure the data is stored by its length and not cut
    // at the first zero.
    const BYTE data[] = {0x43, 0x7B, 0x01, 0x36, 0x00, 0x7F, 0x00};
    auto pPass = RoundTrip(CEventPassThrough(nullptr, nullptr, 0, 127, data, 7, false));
    EXPECT_EQ(127, pPass->GetType());
    EXPECT_EQ(ByteList(data, data + 7), ByteList(pPass->GetData(), pPass->GetData() + 7));
    // Data of length zero comes back as a null pointer, not as an empty buffer, so readers of
    // GetData must allow for null.
    EXPECT_EQ(nullptr,
              RoundTrip(CEventPassThrough(nullptr, nullptr, 0, 1, nullptr, 0, false))->GetData());

    // The records as they stand in the file.
    Record r("CEventKeySig", 513);
    // After the common event part, whose argument is the time, the key is two words: the number of
    // accidentals, then their kind.
    r.EventBase(7).Word(2).Word(ACC_SHARP);
    EXPECT_EQ(KEYSIG(2, ACC_SHARP), ReadRecord<CEventKeySig>(r.bytes)->GetKey());
    Record m("CEventMarker", 513);
    // The five value bytes follow the text in index order, so index 2 is the third of them, 7.
    m.EventBase(7).Text("B").Byte(9).Byte(8).Byte(7).Byte(6).Byte(5);
    EXPECT_EQ(7, ReadRecord<CEventMarker>(m.bytes)->GetValue(2));
}

// The end of a syllable decides the text. A hyphen is dropped because the word goes on, a slash
// becomes a line feed, a backslash a carriage return, and a plain ending gets a space. Of two
// break characters the last becomes an event of its own ahead of the syllable: "la/\" gives "\r"
// and then "la\n". A lone "/" leaves no syllable to carry and gives the single text "\n".
TEST(LyricExport, SyllableEndingsGiveTheirEvents) {
    struct Case {
        const char* syllable;
        std::vector<std::string> texts;
    } const cases[] = {
        {"la-", {"la"}},
        {"la/", {"la\n"}},
        {"la\\", {"la\r"}},
        {"la\\/", {"\n", "la\r"}},
        {"la//", {"\n", "la\n"}},
        {"la/\\", {"\r", "la\n"}},
        {"la\\\\", {"\r", "la\r"}},
        {"la", {"la "}},
        {"", {" "}},
        {"-", {""}},
        {"/", {"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.syllable);
        // Starting with a leftover entry shows that the function replaces the list's contents
        // instead of adding to them.
        std::vector<std::string> texts{"stale"};
        GetLyricEventTexts(c.syllable, texts);
        EXPECT_EQ(c.texts, texts);
    }
}

// ---- Comments

TEST_F(TextEventTest, CommentTextsEditsAndUndo) {
    auto* pComment = new CEventComment(nullptr, Stream(), 480, true);
    auto* pOther = new CEventComment(nullptr, Stream(), 960, true);
    EXPECT_EQ("Comment", Text(pComment, 4));
    // The six texts of a comment sit in columns 5 to 10, first to last. All are empty in a new
    // comment, yet the columns exist, so the call succeeds with an empty string.
    for (int nColumn = 5; nColumn <= 10; ++nColumn) {
        EXPECT_EQ("", Text(pComment, nColumn));
    }
    const Bytes before = Current();
    std::string error;
    ASSERT_TRUE(Edit(pComment, 5, "first", error));
    ASSERT_TRUE(Edit(pComment, 10, "last", error));
    EXPECT_EQ("first", Text(pComment, 5));
    EXPECT_EQ("last", Text(pComment, 10));
    // Successive edits of one comment are one step.
    EXPECT_EQ(1, undo.GetTransactionCount());
    EXPECT_EQ("Edit Event Comment", UndoName(undo));

    // An edit of another comment is a step of its own.
    ASSERT_TRUE(Edit(pOther, 6, "other", error));
    EXPECT_EQ(2, undo.GetTransactionCount());
    // The undo steps come back in reverse: the first Undo clears only the other comment, the
    // second clears both texts of pComment at once because its two edits were merged.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ("", Text(pOther, 6));
    EXPECT_EQ("first", Text(pComment, 5));
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ("", Text(pComment, 5));
    EXPECT_EQ("", Text(pComment, 10));
    EXPECT_TRUE(SameBytes(before, Current()));

    // Column 4 holds the kind's name and cannot be edited, even with an empty text.
    EXPECT_FALSE(Edit(pComment, 4, "", error));
    CEventListFilter filter;
    // Comments are shown even when the filter has everything turned off, so they cannot be hidden
    // through it. They also add nothing to playback or to a MIDI file.
    filter.ClearAll();
    EXPECT_TRUE(pComment->IsShownByFilter(filter));
    CPlaybackContext context;
    pComment->AddToPlaybackQueue(track, 0, &context, 0);
    EXPECT_TRUE(context.GetEntries().empty());
    CaptureMidiFile file;
    pComment->WriteMidi(&file, 0);
    EXPECT_TRUE(file.bytes.empty());
    EXPECT_FALSE(pComment->IsSameAs(pOther));
}

// The comment's own record is the event alone, as files of every age have it; the song's
// file keeps the texts in its table after the song's record, which readers of older files
// never reach.
TEST_F(TextEventTest, CommentTextsAreClonedAndKeptByTheScoreFile) {
    auto* pComment = new CEventComment(nullptr, Stream(), 480, true);
    const CEventComment::Texts texts{"a", "b", "c", "d", "e", "f"};
    pComment->SetTexts(nullptr, texts);
    new CEventComment(nullptr, Stream(), 960, true); // no texts
    auto* pConductorComment = new CEventComment(nullptr, conductor->GetEventStream(), 0, true);
    pConductorComment->SetTexts(nullptr, {"", "", "", "", "", "tempo"});
    // The clone's last argument is an offset added to the time, 480 + 10 = 490. The copy is
    // deleted again so that it does not turn up in the expected list below.
    auto* pCopy = static_cast<CEventComment*>(pComment->Clone(nullptr, Stream(), 10));
    EXPECT_EQ(texts, pCopy->GetTexts());
    EXPECT_EQ(490, pCopy->GetTime());
    pCopy->Delete(nullptr);

    // Walks the tracks in list order and collects the texts of their comments. The conductor's
    // stream comes first, which is why "tempo" heads the expected list.
    const auto commentsOf = [](const CSong& s) {
        std::vector<CEventComment::Texts> found;
        POSITION pos = nullptr;
        for (CTrack* p = s.GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = s.GetTrackList()->GetNextTrack(pos)) {
            for (CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
                if (e->IsKindOf(RUNTIME_CLASS(CEventComment)))
                    found.push_back(static_cast<CEventComment*>(e)->GetTexts());
            }
        }
        return found;
    };
    const std::vector<CEventComment::Texts> expected{
        {"", "", "", "", "", "tempo"}, texts, CEventComment::Texts{}};
    ASSERT_EQ(expected, commentsOf(*song));

    const Bytes bytes = Current();
    const std::unique_ptr<CSong> loaded = SongFromBytes(bytes);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(514, loaded->GetFileSchema());
    EXPECT_EQ(expected, commentsOf(*loaded));
    // Saving the loaded song must give back the very same bytes, which also covers what the
    // comparison of texts does not look at.
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*loaded)));

    // The same file read as one of schema 513, as an older reader reads it: the table
    // after the song's record is passed over, the comments come without their texts.
    Bytes older = bytes;
    ASSERT_EQ(0x02, older[2]); // schema 514 = 0x0202
    // The schema is stored low byte first, so changing this one byte turns 0x0202 into 0x0201,
    // which is 513. The rest of the file, the table included, stays as it was.
    older[2] = 0x01;
    const std::unique_ptr<CSong> old = SongFromBytes(older);
    ASSERT_NE(nullptr, old);
    // Three comments with six empty texts apiece: the events themselves are still read, only their
    // texts are missing.
    EXPECT_EQ((std::vector<CEventComment::Texts>(3)), commentsOf(*old));

    // A table entry that names no comment (here the song) is refused as damaged. The last
    // entry is the track's comment: its reference, then six texts of one letter.
    Bytes damaged = bytes;
    // A one-letter text takes two bytes, its length and the letter, so the six take 12. The
    // reference before them takes 2 and thus starts 14 bytes from the end. Changing the texts
    // above to other lengths would move this position.
    const size_t nReference = damaged.size() - 6 * 2 - 2;
    damaged[nReference] = 2; // the song's own index
    damaged[nReference + 1] = 0;
    EXPECT_ANY_THROW(SongFromBytes(damaged));

    // The record alone.
    CEventComment unstored(nullptr, nullptr, 0, false);
    unstored.SetTexts(nullptr, texts);
    // A round trip through the single record loses the texts, since only the song's file carries
    // them.
    EXPECT_EQ(CEventComment::Texts{}, RoundTrip(unstored)->GetTexts());
    Record r("CEventComment", 513);
    r.EventBase(5);
    EXPECT_EQ(5, ReadRecord<CEventComment>(r.bytes)->GetTime());
}

// ---- Key signatures

TEST_F(TextEventTest, KeySignatureComparisonAndOutput) {
    const CEventKeySig noSharps(nullptr, nullptr, 0, KEYSIG(0, ACC_SHARP), false);
    const CEventKeySig noFlats(nullptr, nullptr, 0, KEYSIG(0, ACC_FLAT), false);
    const CEventKeySig twoSharps(nullptr, nullptr, 0, KEYSIG(2, ACC_SHARP), false);
    const CEventKeySig twoFlats(nullptr, nullptr, 0, KEYSIG(2, ACC_FLAT), false);
    // With no accidentals the kind does not matter, so zero sharps equals zero flats. With two,
    // the kind counts.
    EXPECT_TRUE(noSharps.IsSameAs(&noFlats));
    EXPECT_FALSE(twoSharps.IsSameAs(&twoFlats));
    // Same state means that both events set the same thing, not that they set it to the same
    // value: two sharps and two flats match here although IsSameAs tells them apart.
    EXPECT_TRUE(twoSharps.IsSameStateAs(&twoFlats));
    EXPECT_TRUE(twoSharps.IsStateEvent());

    auto* pInTrack = new CEventKeySig(nullptr, Stream(), 0, KEYSIG(2, ACC_FLAT), true);
    auto* pInConductor =
        new CEventKeySig(nullptr, conductor->GetEventStream(), 0, KEYSIG(2, ACC_FLAT), true);
    CaptureMidiFile file;
    // A key signature in an ordinary track writes nothing; only the conductor's reaches the MIDI
    // file. Flats are written as a negative count in a signed byte, so two flats are -2, or 0xFE.
    pInTrack->WriteMidi(&file, 0);
    EXPECT_TRUE(file.bytes.empty());
    pInConductor->WriteMidi(&file, 0);
    EXPECT_EQ((ByteList{0, 0xFF, 0x59, 2, 0xFE, 0}), file.bytes);
}

TEST_F(TextEventTest, KeySignatureEventsFollowTheMeasures) {
    // The loop below sets keys on measures 0 to 4, and the appended measure makes room for the
    // last of them.
    conductor->AppendMeasures(nullptr, 1, nullptr);
    const KEYSIG keys[] = {
        {0, ACC_NONE}, {0, ACC_NONE}, {1, ACC_SHARP}, {1, ACC_SHARP}, {1, ACC_FLAT}};
    for (int i = 0; i < 5; ++i) {
        conductor->GetMeasure(i, nullptr, false)
            ->SetKey(nullptr, keys[i].m_nAccidentals, keys[i].m_nKind, true);
    }
    // Taken after the keys are set without undo, so the comparison at the end covers only what
    // BuildKeySignatureEvents did.
    const Bytes before = Current();
    song->BeginTransaction("Internal WriteTrack", 0);
    BuildKeySignatureEvents(Undo(), conductor);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    std::vector<std::pair<int, KEYSIG>> events;
    for (CEvent* p = conductor->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
            events.emplace_back(p->GetTime(), static_cast<CEventKeySig*>(p)->GetKey());
        }
    }
    // An event is made only where the key differs from the measure before. Measures 0 and 1 have
    // no accidentals and give none, measure 3 repeats measure 2, and so events stand at measures 2
    // and 4, with 1920 ticks to a measure.
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(2 * 1920, events[0].first);
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), events[0].second);
    EXPECT_EQ(4 * 1920, events[1].first);
    EXPECT_EQ(KEYSIG(1, ACC_FLAT), events[1].second);
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// ---- Pass-through meta events and XF chords

TEST_F(TextEventTest, PassThroughStatesAndOutput) {
    auto make = [&](int nType, const std::string& data) {
        return new CEventPassThrough(nullptr, Stream(), 0, nType,
                                     reinterpret_cast<const BYTE*>(data.data()),
                                     static_cast<int>(data.size()), true);
    };
    // Two marker events of type 6 share a state whatever their text. For type 127 the first four
    // characters decide: "XFln1" and "XFln2" share "XFln", while "XFhd" and "XFln" do not match
    // and "XFl" is too short to share a state even with its equal. bSame needs equal type and
    // equal data.
    struct Case {
        int nType1;
        const char* data1;
        int nType2;
        const char* data2;
        bool bSameState;
        bool bSame;
    } const cases[] = {
        {6, "A", 6, "B", true, false},          {127, "XFln1", 127, "XFln2", true, false},
        {127, "XFhd", 127, "XFhd", true, true}, {127, "XFhd", 127, "XFln", false, false},
        {127, "XFl", 127, "XFl", false, true},  {1, "x", 1, "x", false, true},
        {1, "x", 2, "x", false, false},         {6, "A", 127, "XFln", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data1) + " / " + c.data2);
        CEventPassThrough* pA = make(c.nType1, c.data1);
        CEventPassThrough* pB = make(c.nType2, c.data2);
        EXPECT_EQ(c.bSameState, pA->IsSameStateAs(pB));
        EXPECT_EQ(c.bSame, pA->IsSameAs(pB));
    }
    // The predicate is narrower than the class name: a type 127 event answers false and one of
    // type 0xF0 answers true.
    EXPECT_FALSE(make(127, "x")->IsPassThrough());
    EXPECT_TRUE(make(0xF0, "x")->IsPassThrough());
    // Being a state event does not mean that two of them match: the type 1 pair in the table above
    // has equal data and still no common state.
    EXPECT_TRUE(make(1, "")->IsStateEvent());

    CaptureMidiFile file;
    make(0x7F, "XFhd")->WriteMidi(&file, 0);
    EXPECT_EQ((ByteList{0, 0xFF, 0x7F, 4, 'X', 'F', 'h', 'd'}), file.bytes);

    // One byte over the limit must throw from the constructor. The same buffer passed with exactly
    // kMaxLength bytes is accepted and survives a round trip, which fixes the limit as inclusive.
    const std::vector<BYTE> tooLong(CEventPassThrough::kMaxLength + 1, 0);
    EXPECT_THROW(CEventPassThrough(nullptr, nullptr, 0, 1, tooLong.data(),
                                   static_cast<int>(tooLong.size()), false),
                 CNotationException);
    const CEventPassThrough longest(nullptr, nullptr, 0, 1, tooLong.data(),
                                    CEventPassThrough::kMaxLength, false);
    EXPECT_EQ(CEventPassThrough::kMaxLength, RoundTrip(longest)->GetLength());
}

TEST(XFChords, RootsTransposeAndTakeTheKeysSpelling) {
    const KEYSIG c{0, ACC_NONE};
    // In a root byte the low digit is the note, 1 to 7 for C to B, and the high digit its
    // accidental: 2 flat, 3 natural, 4 sharp. So 0x31 is C, 0x22 is Db and 0x41 is C#. The
    // interval wraps at the octave in both directions: -13 from D is one semitone down. A key with
    // sharps picks the sharp spelling, otherwise black keys come out as flats. A shift of zero can
    // still respell the root, as the last two cases show.
    struct Case {
        int nRoot;
        int nSemitones;
        KEYSIG key;
        int nExpected;
    } const cases[] = {
        {0x36, 2, c, 0x37},              // A + 2 = B
        {0x31, 1, c, 0x22},              // C + 1 = Db
        {0x31, 1, {1, ACC_SHARP}, 0x41}, // C# with a sharp in the key
        {0x31, 6, c, 0x25},              // Gb
        {0x31, 6, {1, ACC_SHARP}, 0x44}, // F#
        {0x27, 2, c, 0x31},              // Bb + 2 = C
        {0x44, -1, c, 0x34},             // F# - 1 = F
        {0x31, -1, c, 0x37},             // C - 1 = B
        {0x32, 12, c, 0x32},             // an octave
        {0x32, -13, c, 0x22},            // D - 13 = Db
        {0x33, 1, {1, ACC_FLAT}, 0x34},  // E + 1 = F
        {0x36, 1, {1, ACC_FLAT}, 0x27},  // A + 1 = Bb
        {0x31, 3, {4, ACC_SHARP}, 0x42}, // D#
        {0x33, 0, {2, ACC_FLAT}, 0x24},  // E is Fb with two flats
        {0x37, 0, {1, ACC_FLAT}, 0x21},  // B is Cb with a flat
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.nExpected, TransposeXFChordRootByte(k.nRoot, k.nSemitones, k.key))
            << std::hex << k.nRoot << " " << std::dec << k.nSemitones;
    }
}

TEST_F(TextEventTest, XFChordEventsTransposeOnlyTheirRoot) {
    // The root is the fourth byte. The sixth holds the same value on purpose: it must stay 0x36
    // while the root goes from A, 0x36, to B, 0x37.
    const BYTE chord[] = {0x43, 0x7B, 0x01, 0x36, 0x00, 0x36, 0x00};
    auto* pChord =
        new CEventPassThrough(nullptr, conductor->GetEventStream(), 0, 127, chord, 7, true);
    // Differs from the chord only in its third byte, which is enough for it not to count as an XF
    // chord and for the transposition to leave it alone.
    const BYTE other[] = {0x43, 0x7B, 0x02, 0x36, 0x00, 0x36, 0x00};
    auto* pOther =
        new CEventPassThrough(nullptr, conductor->GetEventStream(), 0, 127, other, 7, true);
    EXPECT_TRUE(pChord->IsXFChord());
    EXPECT_FALSE(pOther->IsXFChord());
    const Bytes before = Current();
    song->BeginTransaction("Transpose", 0);
    pChord->TransposeXFChordRoot(Undo(), 2, KEYSIG(0, ACC_NONE));
    pOther->TransposeXFChordRoot(Undo(), 2, KEYSIG(0, ACC_NONE));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_EQ((ByteList{0x43, 0x7B, 0x01, 0x37, 0x00, 0x36, 0x00}),
              ByteList(pChord->GetData(), pChord->GetData() + 7));
    EXPECT_EQ(ByteList(other, other + 7), ByteList(pOther->GetData(), pOther->GetData() + 7));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// ---- System exclusive

TEST_F(TextEventTest, SysExListTexts) {
    CEventSysEx* p = SysEx({0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7});
    // The odd columns 5, 7 and 9 are fixed labels, and the value belonging to each follows in the
    // next column. A message without a batch shows "unnamed".
    const std::pair<int, const char*> columns[] = {
        {4, "CEventSysEx"},       {5, "SysEx Batch Name"}, {6, "unnamed"}, {7, "SysEx Data"},
        {8, "F0 41 10 42 12 F7"}, {9, "Length"},           {10, "6"},
    };
    for (const auto& [nColumn, text] : columns) {
        for (int nMode : {0, 1, 2}) {
            EXPECT_EQ(text, Text(p, nColumn, nMode));
        }
    }
    // The data column stops after 20 bytes, here F0 and nineteen times 11, without any sign that
    // more follows. The length column still gives the full 25.
    ByteList longMessage(25, 0x11);
    longMessage.front() = 0xF0;
    longMessage.back() = 0xF7;
    CEventSysEx* pLong = SysEx(longMessage);
    std::string first20 = "F0";
    for (int i = 0; i < 19; ++i) {
        first20 += " 11";
    }
    EXPECT_EQ(first20, Text(pLong, 8));
    EXPECT_EQ("25", Text(pLong, 10));
}

TEST_F(TextEventTest, SysExDataEdits) {
    CEventSysEx* p = SysEx({0xF0, 0x7E, 0xF7});
    struct Case {
        const char* text;
        bool bAccepted;
        const char* error;
        ByteList data;
    } const cases[] = {
        {"F0 41 10 F7", true, "", {0xF0, 0x41, 0x10, 0xF7}},
        {"41 10 F7",
         false,
         "Expecting first and last hexidecimal bytes to be F0 and FF.",
         {0xF0, 0x7E, 0xF7}},
        {"F0 41 10",
         false,
         "Expecting first and last hexidecimal bytes to be F0 and FF.",
         {0xF0, 0x7E, 0xF7}},
        {"", false, "Missing SysEx data.", {0xF0, 0x7E, 0xF7}},
        {"  ", false, "Missing SysEx data.", {0xF0, 0x7E, 0xF7}},
        {"F0 ZZ F7",
         false,
         "Expecting hexidecimal byte value between 00 (or 0) and FF.",
         {0xF0, 0x7E, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes before = Current();
        std::string error;
        // A refused edit must leave both the message and the saved song untouched. An accepted one
        // is undone, so every case starts from the same three bytes F0 7E F7.
        EXPECT_EQ(c.bAccepted, Edit(p, 8, c.text, error));
        EXPECT_EQ(c.data, DataOf(p));
        if (c.bAccepted) {
            EXPECT_EQ("Set SysEx Data", UndoName(undo));
            ASSERT_TRUE(undo.Undo());
        } else {
            EXPECT_EQ(c.error, error);
        }
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

TEST_F(TextEventTest, NamingAMessageMakesABatch) {
    CEventSysEx* p = SysEx({0xF0, 0x41, 0xF7});
    const Bytes before = Current();
    std::string error;
    // A name not yet in the list creates a batch that takes over the message's bytes. The message
    // then refers to the batch, so its data column reads the same as before.
    ASSERT_TRUE(Edit(p, 6, "Reverb", error));
    EXPECT_EQ("Set SysEx Name", UndoName(undo));
    ASSERT_NE(nullptr, p->GetBatch());
    EXPECT_EQ("Reverb", p->GetBatch()->GetName());
    EXPECT_EQ(p->GetBatch(), Batches()->FindByName("Reverb"));
    EXPECT_EQ((ByteList{0xF0, 0x41, 0xF7}), DataOf(p));
    EXPECT_EQ("Reverb", Text(p, 6));
    EXPECT_EQ("F0 41 F7", Text(p, 8));
    const Bytes named = Current();

    // The bytes of a named message belong to its batch.
    EXPECT_FALSE(Edit(p, 8, "F0 F7", error));
    EXPECT_EQ("The SysEx data for a named SysEx batch can be edited only in the SysEx Batch "
              "editor.  Use the View SysEx Batches command in the View menu.",
              error);

    // "unnamed" is a reserved word here: typing it detaches the message instead of making a batch
    // of that name. The message keeps the bytes, and the batch stays in the list, now unused.
    ASSERT_TRUE(Edit(p, 6, "unnamed", error));
    EXPECT_EQ("Unname SysEx", UndoName(undo));
    EXPECT_EQ(nullptr, p->GetBatch());
    EXPECT_EQ((ByteList{0xF0, 0x41, 0xF7}), DataOf(p));
    EXPECT_EQ(1, Batches()->GetCount());

    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(named, Current()));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // Undoing the naming also takes away the batch it had created, and the redo must bring back
    // both together.
    EXPECT_EQ(0, Batches()->GetCount());
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(SameBytes(named, Current()));
}

TEST_F(TextEventTest, MessagesShareBatches) {
    CEventSysEx* pA = SysEx({0xF0, 0x01, 0xF7});
    CEventSysEx* pB = SysEx({0xF0, 0x02, 0xF7});
    std::string error;
    ASSERT_TRUE(Edit(pA, 6, "A", error));
    ASSERT_TRUE(Edit(pB, 6, "B", error));
    Batches()->AddNew(nullptr); // a batch still called "unnamed"
    std::string list;
    ASSERT_TRUE(pA->GetChoiceList(6, 0, list));
    // The batch added last does not get a line of its own: "unnamed" appears once, as the first
    // choice, and stands for having no batch. Only column 6 offers choices.
    EXPECT_EQ("unnamed\nA\nB", list);
    EXPECT_FALSE(pA->GetChoiceList(5, 0, list));

    // A third message takes the existing batch A.
    CEventSysEx* pC = SysEx({0xF0, 0x03, 0xF7});
    ASSERT_TRUE(Edit(pC, 6, "A", error));
    EXPECT_EQ(pA->GetBatch(), pC->GetBatch());
    EXPECT_EQ(3, Batches()->GetCount());
    // Joining an existing batch gives up the message's own bytes: 0x03 is gone and the 0x01 of
    // batch A is seen. The new batch C and the unnamed message after it both inherit 0x01 from
    // here.
    EXPECT_EQ((ByteList{0xF0, 0x01, 0xF7}), DataOf(pC));
    // Renaming a named message to a new name gives the new batch the bytes it had.
    ASSERT_TRUE(Edit(pC, 6, "C", error));
    EXPECT_EQ((ByteList{0xF0, 0x01, 0xF7}), DataOf(pC));
    EXPECT_EQ(4, Batches()->GetCount());
    // An empty name unnames it, keeping the bytes.
    ASSERT_TRUE(Edit(pC, 6, "", error));
    EXPECT_EQ(nullptr, pC->GetBatch());
    EXPECT_EQ((ByteList{0xF0, 0x01, 0xF7}), DataOf(pC));

    // Same batch, or same bytes.
    CEventSysEx* pD = SysEx({0xF0, 0x01, 0xF7});
    CEventSysEx* pE = SysEx({0xF0, 0x09, 0xF7});
    EXPECT_TRUE(pC->IsSameAs(pD));
    // A message in a batch equals an unnamed one when the bytes agree, so the batch itself need
    // not match.
    EXPECT_TRUE(pA->IsSameAs(pD));
    EXPECT_FALSE(pA->IsSameAs(pB));
    EXPECT_FALSE(pD->IsSameAs(pE));
    // SysEx messages have no state to share, so this is false even for a message and itself.
    EXPECT_FALSE(pA->IsSameStateAs(pA));
}

TEST_F(TextEventTest, SysExPlaybackOutputAndRecords) {
    CEventSysEx* p = SysEx({0xF0, 0x41, 0xF7}, 480);
    CPlaybackContext context;
    p->AddToPlaybackQueue(track, 10, &context, 3);
    ASSERT_EQ(1u, context.GetEntries().size());
    EXPECT_EQ(7, context.GetEntries()[0]->m_nKind);
    // The offset passed to the queue is added to the event's own time: 480 + 10 = 490.
    EXPECT_EQ(490, context.GetEntries()[0]->m_nTick);
    EXPECT_EQ(p, context.GetEntries()[0]->GetEvent());
    EXPECT_TRUE(p->IsChasedOnPlay(nullptr));

    CaptureMidiFile file;
    p->WriteMidi(&file, 0);
    // A message of a single byte writes nothing at all, not even its delta time. In the full
    // message the leading F0 is the status byte and is left out of the length, so 2 counts only 41
    // and F7.
    SysEx({0xF0}, 960)->WriteMidi(&file, 0);
    EXPECT_EQ((ByteList{0x83, 0x60, 0xF0, 2, 0x41, 0xF7}), file.bytes);

    CEventListFilter filter;
    EXPECT_TRUE(p->IsShownByFilter(filter));
    filter.Set(CEventListFilter::kSysEx, false);
    EXPECT_FALSE(p->IsShownByFilter(filter));

    // A named and an unnamed message saved and loaded.
    CEventSysEx* pNamed = SysEx({0xF0, 0x42, 0xF7});
    std::string error;
    ASSERT_TRUE(Edit(pNamed, 6, "Hall", error));
    const Bytes bytes = Current();
    std::unique_ptr<CSong> loaded = SongFromBytes(bytes);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*loaded)));
    CNamedSysEx* pHall = loaded->GetNamedSysExList()->FindByName("Hall");
    ASSERT_NE(nullptr, pHall);
    EXPECT_EQ(3, pHall->GetLength());
    int nNamed = 0;
    POSITION pos = nullptr;
    for (CTrack* pTrack = loaded->GetTrackList()->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = loaded->GetTrackList()->GetNextTrack(pos)) {
        for (CEvent* q = pTrack->GetEventStream()->GetFirst(); q != nullptr; q = q->GetNext()) {
            // Comparing with the loaded song's own batch pointer proves that the reference was
            // restored to the batch in that song's list. The two messages without a name must not
            // refer to it, hence a count of one.
            if (q->IsKindOf(RUNTIME_CLASS(CEventSysEx)) &&
                static_cast<CEventSysEx*>(q)->GetBatch() == pHall) {
                ++nNamed;
            }
        }
    }
    EXPECT_EQ(1, nNamed);

    Record r("CEventSysEx", 513);
    // The word after the common part is the reference to the batch, 0 for none. The message's own
    // length and bytes follow it.
    r.EventBase(3).Word(0).Dword(3).Byte(0xF0).Byte(0x10).Byte(0xF7);
    auto pRead = ReadRecord<CEventSysEx>(r.bytes);
    EXPECT_EQ(3, pRead->GetLength());
    EXPECT_EQ(nullptr, pRead->GetBatch());
}

// ---- Named batches

TEST_F(TextEventTest, BatchesByName) {
    CNamedSysEx* pFirst = Batches()->AddNew(nullptr);
    CNamedSysEx* pSecond = Batches()->AddNew(nullptr);
    EXPECT_EQ("unnamed", pFirst->GetName());
    // The search is case-sensitive and gives the earliest batch added. Names need not be unique:
    // SetName lets both batches be called "Bank", and the first is still the one found.
    EXPECT_EQ(pFirst, Batches()->FindByName("unnamed"));
    EXPECT_EQ(nullptr, Batches()->FindByName("Unnamed"));
    pFirst->SetName(nullptr, "Bank", song.get());
    pSecond->SetName(nullptr, "Bank", song.get());
    EXPECT_EQ(pFirst, Batches()->FindByName("Bank"));
    POSITION pos = nullptr;
    // The position is carried from the tail towards the head, and a null result ends the walk.
    EXPECT_EQ(pSecond, Batches()->GetTailBatch(pos));
    EXPECT_EQ(pFirst, Batches()->GetPrevBatch(pos));
    EXPECT_EQ(nullptr, Batches()->GetPrevBatch(pos));
}

TEST_F(TextEventTest, RemovingABatchDetachesItsMessages) {
    CNamedSysEx* pBatch = Batches()->AddNew(nullptr);
    const BYTE data[] = {0xF0, 0x7F, 0xF7};
    pBatch->SetData(nullptr, data, 3);
    pBatch->SetName(nullptr, "GM On", song.get());
    std::vector<CEventSysEx*> events;
    for (int i = 0; i < 3; ++i) {
        // The messages start without bytes of their own, so whatever they hold after the removal
        // must have come from the batch.
        events.push_back(SysEx({}, i * 10));
        events.back()->SetBatch(nullptr, pBatch);
    }
    // The conductor's messages count too.
    events.push_back(new CEventSysEx(nullptr, conductor->GetEventStream(), 0, nullptr, 0, true));
    events.back()->SetBatch(nullptr, pBatch);
    const Bytes before = Current();
    song->BeginTransaction("Remove Batch", 0);
    int nDetached = 0;
    Batches()->Remove(Undo(), pBatch, song.get(), nDetached);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    // Three messages in the track and one in the conductor make four. Removing the batch detaches
    // them first and leaves each with a copy of its bytes, so nothing still points at it.
    EXPECT_EQ(4, nDetached);
    EXPECT_EQ(0, Batches()->GetCount());
    for (CEventSysEx* p : events) {
        EXPECT_EQ(nullptr, p->GetBatch());
        EXPECT_EQ(ByteList(data, data + 3), DataOf(p));
    }
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    for (CEventSysEx* p : events) {
        // Undo must bring back the very batch object the events referred to, since the pointers
        // are compared and not the contents.
        EXPECT_EQ(pBatch, p->GetBatch());
    }
}

TEST_F(TextEventTest, UnnamingABatchGivesItsMessagesTheirOwnBytes) {
    CNamedSysEx* pBatch = Batches()->AddNew(nullptr);
    const BYTE data[] = {0xF0, 0x7F, 0xF7};
    pBatch->SetData(nullptr, data, 3);
    CEventSysEx* p = SysEx({});
    p->SetBatch(nullptr, pBatch);
    // From "unnamed" to a name: the messages keep their batch.
    pBatch->SetName(nullptr, "Init", song.get());
    EXPECT_EQ(pBatch, p->GetBatch());
    // Detaching returns the number of messages affected and leaves the batch in place, so the
    // message can be attached again below.
    EXPECT_EQ(1, pBatch->DetachEvents(nullptr, song.get()));
    p->SetBatch(nullptr, pBatch);
    // Clears the bytes the message got from the detachment. Without this the last check would pass
    // even if renaming the batch to "unnamed" copied nothing.
    p->SetData(nullptr, nullptr, 0);
    pBatch->SetName(nullptr, "unnamed", song.get());
    EXPECT_EQ(nullptr, p->GetBatch());
    EXPECT_EQ(ByteList(data, data + 3), DataOf(p));
}

TEST_F(TextEventTest, BatchesForADeviceAreWrittenOnce) {
    CNamedSysEx* pA = Batches()->AddNew(nullptr);
    CNamedSysEx* pB = Batches()->AddNew(nullptr);
    CNamedSysEx* pEmpty = Batches()->AddNew(nullptr);
    const BYTE data[] = {0xF0, 0x01, 0xF7};
    for (CNamedSysEx* p : {pA, pB, pEmpty}) {
        p->SetSendToDevice(nullptr, true);
        p->SetDeviceName(nullptr, "Synth");
        if (p != pEmpty) {
            p->SetData(nullptr, data, 3);
        }
    }
    // Device names are compared with case, so "synth" keeps this batch out of what is written for
    // "Synth".
    pB->SetDeviceName(nullptr, "synth");
    Batches()->ClearSentMarks();
    EXPECT_EQ(3, Batches()->CountUnsent());
    CaptureMidiFile file;
    Batches()->WriteBatchesForDevice(&file, "Synth");
    // The second call adds nothing, because the first one marked pA as sent. ClearSentMarks has to
    // come before a new round of output.
    Batches()->WriteBatchesForDevice(&file, "Synth");
    EXPECT_EQ((ByteList{0, 0xF0, 2, 0x01, 0xF7}), file.bytes);
    EXPECT_TRUE(pA->IsSent());
    EXPECT_FALSE(pB->IsSent());
    // The two left are pB, whose device was not asked for, and pEmpty, which has no bytes to write
    // and so is not marked as sent although its device matches.
    EXPECT_EQ(2, Batches()->CountUnsent());

    // A batch of no bytes is stored without data and read back without data.
    const Bytes bytes = Current();
    std::unique_ptr<CSong> loaded = SongFromBytes(bytes);
    ASSERT_NE(nullptr, loaded);
    POSITION pos = nullptr;
    // The batch without bytes was added last, so it is the tail of the loaded list.
    const CNamedSysEx* pLoaded = loaded->GetNamedSysExList()->GetTailBatch(pos);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(nullptr, pLoaded->GetData());
    EXPECT_EQ("Synth", pLoaded->GetDeviceName());
    EXPECT_TRUE(pLoaded->IsSendToDevice());
    EXPECT_FALSE(pLoaded->IsSent());
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*loaded)));
}

} // namespace
} // namespace QV::test
