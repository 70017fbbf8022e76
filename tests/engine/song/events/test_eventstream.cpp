/*
 * Checks how a track's event stream orders, moves, copies, searches and reloads its doubly linked
 * events. The fixture adds a track whose stream starts empty, while the song's own track serves as
 * a source of two paired notes. Tests put events into a stream, edit them with or without an undo
 * manager, and mostly read the result back as a string of one-letter names, walked in both link
 * directions. The record tests need no song: they load a hand-built byte record through an
 * archive, whole or cut short.
 */
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

// Events are named by a letter kept in their value (controllers) or pitch (notes).
class StreamTest : public SongFixture {
protected:
    StreamTest() {
        pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pStream = pTrack->GetEventStream();
    }

    // The third argument is null because this note gets no note-off; tests that need pairs use
    // AddNote or the fixture's track. The constructor links the event into pStream, and bAppend
    // false is what the cases below call forward-inserted.
    CEventNoteOn* Note(char name, int nTime, bool bAppend, CUndoManager* pUndo = nullptr) {
        return new CEventNoteOn(pUndo, pStream, nullptr, pTrack, name, nTime, 64, bAppend);
    }
    CEventControlChange* Control(char name, int nTime, bool bAppend,
                                 CUndoManager* pUndo = nullptr) {
        return new CEventControlChange(pUndo, pStream, nTime, 1, name, bAppend);
    }
    // The static casts check nothing themselves, so the kind is tested first. An unnamed kind,
    // such as a note-off, gives '?' and shows up in the compared string.
    static char NameOf(const CEvent* p) {
        if (p->IsNoteOn()) {
            return static_cast<char>(static_cast<const CEventNoteOn*>(p)->GetPitch());
        }
        if (p->IsControlChange()) {
            return static_cast<char>(static_cast<const CEventControlChange*>(p)->GetValue());
        }
        return '?';
    }
    // The names in stream order; the backward links must give the same order.
    std::string Order() const {
        std::string forward;
        for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            forward += NameOf(p);
        }
        std::string backward;
        for (const CEvent* p = pStream->GetLast(); p != nullptr; p = p->GetPrev()) {
            backward.insert(backward.begin(), NameOf(p));
        }
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function returning a string.
        EXPECT_EQ(forward, backward);
        return forward;
    }

    CTrack* pTrack = nullptr;
    CEventStream* pStream = nullptr;
};

// The place within a tick depends on the kind and on bAppend. Appended, a controller goes behind
// the tick's controllers but before its notes, and a note goes behind the controllers but before
// the other notes. Inserted forward, a controller goes ahead of the whole tick and a note behind
// it. In the first case A stands alone, C goes before it, then B between them, giving CBA.
TEST_F(StreamTest, EqualTimeRule) {
    struct Step {
        bool bNote;
        char name;
        int nTime;
        bool bAppend;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* order;
    } const cases[] = {
        {"appending a note, a controller and a note at one tick",
         {{true, 'A', 0, true}, {false, 'C', 0, true}, {true, 'B', 0, true}},
         "CBA"},
        {"a forward-inserted controller goes before the notes of its tick",
         {{true, 'A', 0, true},
          {true, 'B', 100, true},
          {true, 'D', 100, true},
          {false, 'C', 100, false}},
         "ACDB"},
        {"a forward-inserted note goes after every event of its tick",
         {{true, 'A', 0, true},
          {false, 'C', 100, true},
          {true, 'B', 100, true},
          {true, 'D', 100, false}},
         "ACBD"},
        {"a forward-inserted controller goes before the other controllers of its tick",
         {{true, 'A', 0, true}, {false, 'C', 100, true}, {false, 'D', 100, false}},
         "ADC"},
        {"an appended controller goes after the other controllers of its tick",
         {{false, 'C', 100, true}, {true, 'B', 100, true}, {false, 'D', 100, true}},
         "CDB"},
        {"an earlier event appended goes before later ones",
         {{true, 'A', 100, true}, {false, 'C', 50, true}, {true, 'B', 0, true}},
         "BCA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pStream->DeleteAll(nullptr, false);
        for (const Step& s : c.steps) {
            if (s.bNote) {
                Note(s.name, s.nTime, s.bAppend);
            } else {
                Control(s.name, s.nTime, s.bAppend);
            }
        }
        EXPECT_EQ(c.order, Order());
    }
}

// The two calls differ on ties. SetTime relinks the event only when the new time no longer fits
// between its neighbours; Reposition inserts it afresh, so the equal-time rule applies even if the
// time stays the same.
TEST_F(StreamTest, SetTimeKeepsItsPlaceAndRepositionInsertsAgain) {
    CEvent* pA = Note('A', 0, true);
    Note('B', 100, true);
    Note('C', 100, true); // appended: before B
    ASSERT_EQ("ACB", Order());
    // Later than its next event: it moves, and walks forward past the notes of its tick.
    pA->SetTime(nullptr, 200, true);
    EXPECT_EQ("CBA", Order());

    pStream->DeleteAll(nullptr, false);
    CEvent* pN = Note('N', 0, true);
    Control('K', 100, true);
    // Its neighbours still bracket the new time: it keeps its place, before the controller.
    pN->SetTime(nullptr, 100, true);
    EXPECT_EQ("NK", Order());
    // Reposition to the same time inserts it again: a note after the controller.
    pN->Reposition(nullptr, 100);
    EXPECT_EQ("KN", Order());
}

TEST_F(StreamTest, RemovingTheOnlyEventEmptiesTheStream) {
    CEvent* pA = Control('A', 0, true);
    pStream->Remove(nullptr, pA);
    EXPECT_EQ(nullptr, pStream->GetFirst());
    EXPECT_EQ(nullptr, pStream->GetLast());
    EXPECT_EQ(nullptr, pA->GetStream());
    // An event of another stream is refused.
    CEvent* pOther = track->GetEventStream()->GetFirst();
    EXPECT_THROW(pStream->Remove(nullptr, pOther), CNotationException);
    // No undo manager took part in the removal, so the test holds the event and frees it.
    delete pA;
}

TEST_F(StreamTest, EditsAreUndone) {
    Note('A', 0, true);
    Control('C', 480, true);
    Note('B', 960, true);
    const Bytes before = Current();
    song->BeginTransaction("Edit", 0);
    CEvent* pFirst = pStream->GetFirst();
    // A moves to 1000, D goes in at 0, the last event is deleted, and what lies from 400 on moves
    // 960 later, leaving D 0, C 1440, B 1920. The order of the steps matters: GetLast finds A only
    // because A was moved behind B first.
    pFirst->Reposition(Undo(), 1000);
    Control('D', 0, false, Undo());
    pStream->GetLast()->Delete(Undo());
    pStream->ShiftTimes(Undo(), 400, 960, false);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    const Bytes after = Current();
    const std::string order = Order();
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ("ACB", Order());
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(SameBytes(after, Current()));
    EXPECT_EQ(order, Order());
}

TEST_F(StreamTest, DeleteAllIsUndone) {
    const Bytes before = Current();
    song->BeginTransaction("Clear", 0);
    // This stream holds two paired notes, so undo must also restore the links between note-on and
    // note-off, not just the events.
    track->GetEventStream()->DeleteAll(Undo(), false);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    EXPECT_TRUE(track->GetEventStream()->IsEmpty());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(4, track->GetEventStream()->GetCount());
}

// CopyRange takes events from 960 up to but not including 1920 and moves them by 3840 - 960 =
// 2880. A note that begins before the range (900) or ends after it (1921) is left out. One ending
// exactly at 1920 is copied without its note-off, since that event lies on the excluded end.
TEST_F(StreamTest, CopyRangeCopiesWholeNotesAndPairsTheirCopies) {
    CEventStream* pSource = track->GetEventStream();
    pSource->DeleteAll(nullptr, false);
    struct NoteSpec {
        int on;
        int off;
    } const notes[] = {{960, 1900}, {900, 1000}, {1000, 1921}, {1000, 1920}};
    for (const NoteSpec& n : notes) {
        track->AddNote(nullptr, n.on, 60 + n.off % 7, 64, n.off, 64);
    }
    // The two controllers straddle the end: 1919 is copied to 1919 + 2880 = 4799, and 1920 is not
    // copied.
    new CEventControlChange(nullptr, pSource, 1919, 7, 1, true);
    new CEventControlChange(nullptr, pSource, 1920, 7, 2, true);

    CEventMap map;
    pStream->CopyRange(nullptr, pSource, false, 960, 1920, 3840, &map);
    int nPaired = 0;
    int nUnpaired = 0;
    int nControls = 0;
    for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            if (pOn->GetNoteOff() != nullptr) {
                ++nPaired;
                EXPECT_EQ(3840, pOn->GetTime());
                EXPECT_EQ(3840 + 940, pOn->GetNoteOffTime());
                EXPECT_EQ(pOn, pOn->GetNoteOff()->GetNoteOn());
            } else {
                ++nUnpaired;
                EXPECT_EQ(3880, pOn->GetTime()); // the note from 1000 to 1920
            }
        } else if (p->IsControlChange()) {
            ++nControls;
            EXPECT_EQ(3840 + 959, p->GetTime());
        }
    }
    EXPECT_EQ(1, nPaired);
    EXPECT_EQ(1, nUnpaired);
    EXPECT_EQ(1, nControls);
    // Two note-ons, one note-off and one controller. The loop passes over note-offs, so this count
    // is what catches a stray one, such as the release at 1000 of the note begun at 900.
    EXPECT_EQ(4, pStream->GetCount());
    // The source stays as it was.
    EXPECT_EQ(10, pSource->GetCount());
}

TEST_F(StreamTest, CopyFromPairsTheCopiesAndSkipsNotesWhenAsked) {
    // Put in first to show that CopyFrom replaces the contents: the count below is 4, not 5.
    Control('X', 0, true);
    CEventMap map;
    pStream->CopyFrom(nullptr, track->GetEventStream(), false, &map);
    ASSERT_EQ(4, pStream->GetCount());
    for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        ASSERT_TRUE(p->IsNoteOn() || p->IsNoteOff());
        // Whichever half p is, its partner must be the copy in this stream and not the source's
        // event.
        const CEvent* pPartner =
            p->IsNoteOn()
                ? static_cast<const CEvent*>(static_cast<const CEventNoteOn*>(p)->GetNoteOff())
                : static_cast<const CEventNoteOff*>(p)->GetNoteOn();
        ASSERT_NE(nullptr, pPartner);
        EXPECT_EQ(pStream, pPartner->GetStream());
    }
    Control('X', 0, true);
    pStream->CopyFrom(nullptr, track->GetEventStream(), true, nullptr);
    EXPECT_EQ(0, pStream->GetCount());
}

TEST_F(StreamTest, ShiftTimesKeepsTheOrder) {
    for (int i = 0; i < 4; ++i) {
        Control(static_cast<char>('A' + i), 100 * i, true);
    }
    Note('N', 200, true);
    // B, C, N and D move as a block to 1100, 1200, 1200 and 1300, while A, before tick 100, stays
    // at 0.
    pStream->ShiftTimes(nullptr, 100, 1000, false);
    EXPECT_EQ("ABCND", Order());
    EXPECT_EQ(1100, pStream->GetFirst()->GetNext()->GetTime());
    // C and D return to 200 and 300, ahead of B at 1100, so they must be relinked past it.
    pStream->ShiftTimes(nullptr, 1200, -1000, true); // the note stays
    EXPECT_EQ("ACDBN", Order());
    EXPECT_EQ(1200, pStream->GetLast()->GetTime());
    pStream->ShiftTimes(nullptr, 0, 0, false);
    EXPECT_EQ("ACDBN", Order());
}

TEST_F(StreamTest, TimeArithmeticTruncatesTowardZeroWithoutOverflow) {
    CEvent* p = Control('A', 481, true);
    // The time is multiplied by the last argument and divided by the one before it: 481 * 2 / 3 =
    // 320.67 becomes 320. Below zero the result is -320, where rounding down would give -321.
    p->StretchTime(nullptr, 3, 2);
    EXPECT_EQ(320, p->GetTime());
    p->SetTime(nullptr, -481, false);
    p->StretchTime(nullptr, 3, 2);
    EXPECT_EQ(-320, p->GetTime());
    p->SetTime(nullptr, 3000000, false);
    // The product 3003000000 exceeds the 32-bit signed limit of 2147483647, so it needs a wider
    // type before the division.
    p->StretchTime(nullptr, 1000, 1001);
    EXPECT_EQ(3003000, p->GetTime());

    const std::vector<int> from{0, 100, 200};
    const std::vector<int> to{0, 50, 150};
    int nCursor = 0;
    // Times between two table points are interpolated: 50 is halfway to 100 and becomes 25, 150
    // becomes 50 + 50 = 100. Past the last point, 300 lies 100 beyond 200 and gives 150 + 100 =
    // 250.
    EXPECT_EQ(25, CEventStream::MapTimePiecewise(50, from, to, nCursor));
    EXPECT_EQ(100, CEventStream::MapTimePiecewise(150, from, to, nCursor));
    EXPECT_EQ(250, CEventStream::MapTimePiecewise(300, from, to, nCursor));
    const std::vector<int> longFrom{0, 4000000};
    const std::vector<int> longTo{0, 8000000};
    nCursor = 0;
    EXPECT_EQ(6000000, CEventStream::MapTimePiecewise(3000000, longFrom, longTo, nCursor));
}

TEST_F(StreamTest, CopyRemappedMovesEachEventByTheMap) {
    // The map halves times up to 960 and stretches the next 960 ticks to 1440. So 480 lands on
    // 240, 960 on 480, and 1440 on 480 + 480 * 1440 / 960 = 1200.
    pStream->CopyRemapped(nullptr, track->GetEventStream(), {0, 960, 1920}, {0, 480, 1920});
    ASSERT_EQ(4, pStream->GetCount());
    const auto* pOn = static_cast<const CEventNoteOn*>(pStream->GetFirst());
    EXPECT_EQ(0, pOn->GetTime());
    EXPECT_EQ(240, pOn->GetNoteOffTime());
    const auto* pSecond = static_cast<const CEventNoteOn*>(pOn->GetNoteOff()->GetNext());
    EXPECT_EQ(480, pSecond->GetTime());
    EXPECT_EQ(1200, pSecond->GetNoteOffTime());
}

TEST_F(StreamTest, Finding) {
    Control('A', 0, true);
    Note('N', 100, true);
    Control('B', 200, true);
    // The search is given the base class, so a match includes derived classes.
    EXPECT_EQ('A', NameOf(pStream->FindFirstEventOfClass(RUNTIME_CLASS(CEventContinuous))));
    EXPECT_EQ('B', NameOf(pStream->FindEventOfClassAtOrAfter(RUNTIME_CLASS(CEventControlChange), 1,
                                                             nullptr)));
    EXPECT_EQ(nullptr,
              pStream->FindEventOfClassAtOrAfter(RUNTIME_CLASS(CEventControlChange), 201, nullptr));
    // The number 1 narrows the class to one controller. B at 200 comes too late for the limit 199,
    // and controller 7 matches nothing.
    EXPECT_EQ('A', NameOf(pStream->FindLastEventOfKindBefore(RUNTIME_CLASS(CEventControlChange), 1,
                                                             199)));
    EXPECT_EQ(nullptr,
              pStream->FindLastEventOfKindBefore(RUNTIME_CLASS(CEventControlChange), 7, 199));
    const CEvent* pN = pStream->GetFirst()->GetNext();
    EXPECT_EQ('B', NameOf(pN->FindNextEventOfClass(RUNTIME_CLASS(CEventControlChange))));
    EXPECT_EQ('A', NameOf(pN->FindPrevEventOfClass(RUNTIME_CLASS(CEventControlChange))));
    EXPECT_TRUE(pStream->GetFirst()->IsBefore(pN));
    EXPECT_FALSE(pN->IsBefore(pStream->GetFirst()));
}

TEST_F(StreamTest, BaseListTextsAndEdits) {
    // A marker shows only the base's columns.
    auto* pMarker = new CEventMarker(nullptr, conductor->GetEventStream(), 480, "A", true);
    std::string text;
    ASSERT_TRUE(pMarker->GetListText(1, false, 0, 0, 0, text, nullptr));
    EXPECT_EQ("Conductor", text);
    ASSERT_TRUE(pMarker->GetListText(2, false, 0, 0, 0, text, nullptr));
    EXPECT_EQ("", text);
    ASSERT_TRUE(pMarker->GetListText(3, false, 0, 0, 0, text, nullptr));
    // A beat is 480 ticks and a measure 1920. Measures and beats count from 1 and ticks from 0, so
    // 480 is measure 1, beat 2, tick 0.
    EXPECT_EQ("1 / 2 / 0", text);
    ASSERT_TRUE(pMarker->GetListText(4, false, 0, 0, 0, text, nullptr));
    EXPECT_EQ("CEventMarker", text);
    EXPECT_FALSE(pMarker->GetListText(5, false, 0, 0, 0, text, nullptr));

    std::string error;
    EXPECT_FALSE(pMarker->SetFromListText(song.get(), Undo(), 4, 0, 0, "", error));
    // Measure 9 would begin at 8 * 1920 = 15360, past the end of the song. Refused edits open no
    // transaction, as the count below shows.
    EXPECT_FALSE(pMarker->SetFromListText(song.get(), Undo(), 3, 0, 0, "9/1/0", error));
    EXPECT_EQ("Cannot move event past end of song.", error);
    EXPECT_FALSE(pMarker->SetFromListText(song.get(), Undo(), 3, 0, 0, "0/1/0", error));
    EXPECT_EQ(0u, error.find("Expecting location in format 'measure/beat/tick'."));
    EXPECT_EQ(0, undo.GetTransactionCount());
    // The parser accepts blanks and separators other than the slash. One measure, two beats and
    // ten ticks make 2890.
    ASSERT_TRUE(pMarker->SetFromListText(song.get(), Undo(), 3, 0, 0, " 2 : 3 \\ 10", error));
    EXPECT_EQ(1920 + 960 + 10, pMarker->GetTime());
    char name[32];
    undo.GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Move Event", name);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(480, pMarker->GetTime());
}

// ---- Records

// A stream record built by hand: two note-offs at 5 and 7, stored first 7, then 5.
Bytes StreamRecord(WORD nSchema) {
    Bytes b;
    auto word = [&b](unsigned w) {
        b.push_back(static_cast<BYTE>(w & 0xFF));
        b.push_back(static_cast<BYTE>(w >> 8));
    };
    auto dword = [&](unsigned d) {
        word(d & 0xFFFF);
        word(d >> 16);
    };
    auto className = [&](unsigned schema, const char* name) {
        // 0xFFFF announces a class not met before; its schema, name length and unterminated name
        // follow.
        word(0xFFFF);
        word(schema);
        word(static_cast<unsigned>(std::string(name).size()));
        for (const char* p = name; *p != '\0'; ++p) {
            b.push_back(static_cast<BYTE>(*p));
        }
    };
    className(nSchema, "CEventStream"); // class 1, stream 2
    word(0);                            // no track
    className(513, "CEventNoteOff");    // class 3, first: object 4
    word(2);                            // its stream
    dword(7);                           // time
    word(0);                            // no note-on
    b.push_back(64);                    // velocity
    // The high bit marks a class already introduced and the rest is its number, so the name is not
    // repeated.
    word(0x8003);                       // last: object 5 of class 3
    word(2);
    dword(5);
    word(0);
    b.push_back(64);
    dword(2); // count
    // Both events were written in full above, so the list refers to them by object number, in
    // stream order.
    word(4);
    word(5);
    return b;
}

TEST(EventStreamRecord, OldSchemasAreRefusedAndLinksFollowTheStoredOrder) {
    {
        const Bytes bytes = StreamRecord(400);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        try {
            ar.ReadObject(RUNTIME_CLASS(CEventStream));
            FAIL() << "schema 400 loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(CArchiveException::badSchema, e.m_cause);
        }
    }
    const Bytes bytes = StreamRecord(401);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CEventStream> pStream(
        static_cast<CEventStream*>(ar.ReadObject(RUNTIME_CLASS(CEventStream))));
    ASSERT_NE(nullptr, pStream);
    EXPECT_EQ(0u, ar.BytesRemaining());
    ASSERT_EQ(2, pStream->GetCount());
    // Loading links the events as stored and does not sort them, so 7 stays ahead of 5.
    EXPECT_EQ(7, pStream->GetFirst()->GetTime());
    EXPECT_EQ(5, pStream->GetLast()->GetTime());
    EXPECT_EQ(pStream->GetFirst(), pStream->GetLast()->GetPrev());
    EXPECT_EQ(nullptr, pStream->GetFirst()->GetPrev());
    EXPECT_EQ(pStream.get(), pStream->GetLast()->GetStream());
}

TEST(EventStreamRecord, ACutRecordFreesWhatWasRead) {
    const Bytes bytes = StreamRecord(401);
    // Tries each length from one byte to one short of the full record, so the cut falls in class
    // names, events and the closing list in turn. Only the throw is asserted; a leak would take a
    // leak checker to show.
    for (size_t n = 1; n < bytes.size(); ++n) {
        CMemFile file(bytes.data(), n);
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CEventStream)), CArchiveException) << n;
    }
}

} // namespace
} // namespace QV::test
