/*
 * Checks a song's defaults, its setters with their undo, its archive record and its chain of
 * locators. Most cases run on SongFixture, which supplies the song, its track and conductor and
 * the undo manager; the plain TEST cases build their own CSong. The main tool is comparing bytes:
 * Current() takes the song's record, a command runs between BeginTransaction and EndTransaction,
 * and undo or redo must bring back the earlier or later record. The view range and the old staff
 * spacing are checked through their getters instead.
 */
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/layout/Engrsong.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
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

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace QV::test {
namespace {

TEST(Song, NewSongHasTheConductorOneCurrentArrangementAndThePlaceholderTitle) {
    CUndoManager undo;
    CSong song(nullptr, nullptr, nullptr, &undo, 0, true);
    CTrackList* pList = song.GetTrackList();
    ASSERT_EQ(1, pList->GetCount());
    CConductor* pConductor = song.GetConductor();
    ASSERT_NE(nullptr, pConductor);
    EXPECT_EQ(pConductor, pList->GetHead());
    EXPECT_STREQ("CConductor", pConductor->GetRuntimeClass()->m_lpszClassName);
    // The default name is a single space, not an empty string.
    EXPECT_EQ(" ", pConductor->GetName());
    EXPECT_EQ(0, pConductor->GetStaffType());
    EXPECT_TRUE(pConductor->IsMuted());
    ASSERT_NE(nullptr, song.GetStaffArrangement());
    EXPECT_EQ(1, song.GetArrangementList()->GetCount());
    // The current arrangement must be a member of the song's own list, not an object beside it.
    EXPECT_EQ(song.GetStaffArrangement(), song.GetArrangementList()->GetFirst());
    EXPECT_EQ("-- Song Title --", song.GetTitle());
    EXPECT_EQ(1, song.GetFirstMeasureNumber());
    EXPECT_TRUE(song.IsHideEmptyStaves());
    EXPECT_TRUE(song.IsShowAdjustmentBarlines());
    song.SetPathName("/tmp/a.vqs", false);
    // The placeholder title does not count as a title here, so the path is returned. It keeps its
    // extension because SetPathName was called with false. Once a real title is set below, the
    // title wins over the path.
    EXPECT_EQ("/tmp/a.vqs", song.GetTitleOrFileName());
    song.SetTitle(nullptr, "Etude");
    EXPECT_EQ("Etude", song.GetTitleOrFileName());
}

TEST(Song, PathNames) {
    struct Case {
        const char* path;
        // True drops the extension, so "a.mid" is stored as "a". The name ".mid" is kept whole
        // although it starts with a dot, and "song", which has no dot, stays as it is.
        bool bDrop;
        const char* stored;
        const char* fileName;
    } const cases[] = {
        {"a.mid", true, "a", "a"},
        {".mid", true, ".mid", ".mid"},
        {"dir/song.vqs", true, "dir/song", "song"},
        {"C:\\music\\song.vqs", false, "C:\\music\\song.vqs", "song.vqs"},
        {"song", true, "song", "song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CSong song(nullptr, nullptr, nullptr, nullptr, 1, false);
        song.SetPathName(c.path, c.bDrop);
        std::string name;
        // With true the whole stored path comes back, with false the part after the last
        // separator. Both kinds of slash separate: "dir/song" gives "song", and the backslash path
        // gives "song.vqs".
        song.GetFileName(name, true);
        EXPECT_EQ(c.stored, name);
        song.GetFileName(name, false);
        EXPECT_EQ(c.fileName, name);
    }
}

class SongTest : public SongFixture {};

// FindFreeChannel returns 1 and writes the lowest free channel to its argument, or returns 0 when
// none is left. The steps build on each other, as the channels set on the tracks stay set.
TEST_F(SongTest, FindFreeChannel) {
    int nChannel = -1;
    // The track has no channel yet: nothing is taken.
    ASSERT_EQ(1, song->FindFreeChannel(nChannel, nullptr));
    EXPECT_EQ(0, nChannel);
    track->SetChannel(nullptr, 0);
    // The value 16 lies outside the channels 0 to 15 and takes none of them. With 0 and 1 in use,
    // 2 is the first free channel.
    track->SetSecondaryChannels(nullptr, 1, 16);
    ASSERT_EQ(1, song->FindFreeChannel(nChannel, nullptr));
    EXPECT_EQ(2, nChannel);
    // Only tracks of the named device count.
    ASSERT_EQ(1, song->FindFreeChannel(nChannel, "Other"));
    EXPECT_EQ(0, nChannel);
    // One new track on each channel from 2 to 15 takes the rest. Together with 0 and 1 that makes
    // sixteen, and the search has to fail.
    for (int c = 2; c < 16; ++c) {
        song->GetTrackList()->AddTrack(nullptr, true, nullptr, false)->SetChannel(nullptr, c);
    }
    EXPECT_EQ(0, song->FindFreeChannel(nChannel, nullptr));
}

TEST_F(SongTest, MeasureNumbersAndTheLastTick) {
    song->SetFirstMeasureNumber(5);
    int nFirst = 0;
    int nLast = 0;
    song->GetMeasureNumberRange(nFirst, nLast);
    EXPECT_EQ(5, nFirst);
    // The fixture's song has four measures, so numbering from 5 ends at 5 + 4 - 1 = 8.
    EXPECT_EQ(8, nLast);
    CLocation last;
    song->GetLastTickLocation(last);
    // The measure of this location follows the first measure number too, rather than counting from
    // 0. The offset is the last tick inside a measure of 1920 ticks, 1920 - 1 = 1919.
    EXPECT_EQ(8, last.m_nMeasure);
    EXPECT_EQ(1919, last.m_offset.GetTicks());
}

TEST_F(SongTest, NotesAndStaves) {
    EXPECT_TRUE(song->HasPlayableTrackWithNotes(true));
    // The track keeps its notes and only becomes play-only. With true such a track is passed over,
    // with false it still counts.
    track->SetPlayOnly(nullptr, true);
    EXPECT_FALSE(song->HasPlayableTrackWithNotes(true));
    EXPECT_TRUE(song->HasPlayableTrackWithNotes(false));

    CTrack* pEmpty = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    // Gives the added track a staff in the arrangement, which the lookups below need.
    song->SyncStaffArrangements(nullptr);
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    ASSERT_NE(nullptr, pArrangement->FindStaffOfTrack(pEmpty));
    song->HideStavesWithoutNotes(nullptr);
    EXPECT_TRUE(pArrangement->FindStaffOfTrack(pEmpty)->IsHidden());
    EXPECT_FALSE(pArrangement->FindStaffOfTrack(track)->IsHidden());
}

// Every setter, run as a command: undo gives the bytes before, redo the bytes after.
TEST_F(SongTest, SettersAreUndoable) {
    // The setter gets the test as an argument, so the table's lambdas capture nothing and reach
    // the song and Undo() through it.
    struct Case {
        const char* name;
        std::function<void(SongTest&)> set;
    };
    // Some setters take the undo object and others, such as SetFirstMeasureNumber, take none. Both
    // kinds must be recorded in the open transaction. Each value has to differ from the one the
    // song starts with, or the check for changed bytes below fails.
    const Case cases[] = {
        {"title", [](SongTest& t) { t.song->SetTitle(t.Undo(), "Sonata"); }},
        {"copyright", [](SongTest& t) { t.song->SetCopyright(t.Undo(), "(c)"); }},
        {"composer", [](SongTest& t) { t.song->SetComposer(t.Undo(), "Anon"); }},
        {"arranger", [](SongTest& t) { t.song->SetArranger(t.Undo(), "Arr"); }},
        {"lyricist", [](SongTest& t) { t.song->SetLyricist(t.Undo(), "Lyr"); }},
        {"copyist", [](SongTest& t) { t.song->SetCopyist(t.Undo(), "Cop"); }},
        {"other information", [](SongTest& t) { t.song->SetOtherInformation(t.Undo(), "x\ny"); }},
        {"measure numbering", [](SongTest& t) { t.song->SetMeasureNumbering(TRUE, 5); }},
        {"first measure number", [](SongTest& t) { t.song->SetFirstMeasureNumber(3); }},
        {"collapse rests", [](SongTest& t) { t.song->SetCollapseMultipleMeasureRests(TRUE); }},
        {"hide empty staves", [](SongTest& t) { t.song->SetHideEmptyStaves(FALSE); }},
        {"adjustment barlines", [](SongTest& t) { t.song->SetShowAdjustmentBarlines(FALSE); }},
        {"page turn", [](SongTest& t) { t.song->SetPageTurnAnticipation(t.Undo(), -2); }},
        {"tempo graph", [](SongTest& t) { t.song->SetTempoGraphRange(30, 200); }},
        {"chord names",
         [](SongTest& t) {
             CChordNameDisplayOptions options;
             options.m_nChoice[2] = 1;
             t.song->SetChordNameDisplayOptions(options);
         }},
        {"current arrangement",
         [](SongTest& t) {
             // The constructor enters the new arrangement in the given list, so this command has
             // two changes to undo: the longer list and the switch of the current arrangement.
             auto* pNew = new CStaffArrangement(t.Undo(), t.song->GetArrangementList());
             t.song->SetStaffArrangement(t.Undo(), pNew);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Current();
        song->BeginTransaction(c.name, 0);
        c.set(*this);
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));
        const Bytes after = Current();
        // Without this check a setter that did nothing would pass, as undo and redo would then
        // compare equal records.
        EXPECT_FALSE(SameBytes(before, after));
        ExpectUndoAndRedo(undo, *song, before, after);
        // ExpectUndoAndRedo ends with the command redone. This last undo takes it back, so the
        // next case starts from the same song.
        ASSERT_TRUE(undo.Undo());
    }
}

TEST_F(SongTest, UnstoredSettersAreUndoneToo) {
    song->BeginTransaction("View", 0);
    song->SetViewRangeFirstMeasure(Undo(), 2);
    song->SetViewRangeLastMeasure(Undo(), 3);
    song->SetOldStaffSpacing(Undo(), 70, 100);
    song->EndTransaction(0, TRUE);
    int nStaff = 0;
    int nSystem = 0;
    song->GetOldStaffSpacing(nStaff, nSystem);
    EXPECT_EQ(70, nStaff);
    EXPECT_EQ(100, nSystem);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(0, song->GetViewRangeFirstMeasure());
    // The upper bound starts at the largest int, so the default range takes in the measures up to
    // the end, however many there are.
    EXPECT_EQ(2147483647, song->GetViewRangeLastMeasure());
    song->GetOldStaffSpacing(nStaff, nSystem);
    EXPECT_EQ(64, nStaff);
    EXPECT_EQ(96, nSystem);
}

TEST_F(SongTest, SettersFollowUpOnTheMeasures) {
    CScore score(song.get());
    // The measures are engraved and their layout flags cleared first. Otherwise the flags could be
    // set from the start, and the checks below would not show which setter raised them.
    EngraveSong(nullptr, FALSE, &score, song.get(), conductor, nullptr, nullptr, nullptr, 0, 3,
                nullptr);
    conductor->ClearLayoutFlags();
    // Hiding staves asks for a new layout only. Collapsing rests, further down, asks for new
    // engraving as well.
    song->SetHideEmptyStaves(FALSE);
    EXPECT_TRUE(song->AnyMeasureNeedsLayout());
    EXPECT_FALSE(song->AnyMeasureNeedsEngraving());
    song->SetCollapseMultipleMeasureRests(TRUE);
    EXPECT_TRUE(song->AnyMeasureNeedsEngraving());
}

TEST_F(SongTest, RecordRoundTripsThroughTheArchive) {
    song->SetTitle(nullptr, "Sonata");
    song->SetComposer(nullptr, "Anon");
    song->SetMeasureNumbering(TRUE, -1);
    song->SetPageTurnAnticipation(nullptr, -3);
    song->GetEventListFilter().Set(CEventListFilter::kSysEx, false);
    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    ASSERT_NE(nullptr, copy);
    // Saving the copy again must give the same bytes, which covers stored fields that have no
    // check of their own below.
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    EXPECT_EQ(514, copy->GetFileSchema());
    EXPECT_EQ("Sonata", copy->GetTitle());
    EXPECT_EQ(-1, copy->GetMeasureNumberInterval());
    EXPECT_EQ(-3, copy->GetPageTurnAnticipation());
    EXPECT_FALSE(copy->GetEventListFilter().Get(CEventListFilter::kSysEx));
    ASSERT_NE(nullptr, copy->GetConductor());
    EXPECT_EQ(copy.get(), copy->GetTrackList()->GetSong());
    // A loaded song's range ends at its last measure, index 3 of four, and not at the 2147483647 a
    // song has before anyone sets it.
    EXPECT_EQ(3, copy->GetViewRangeLastMeasure());
    POSITION pos = nullptr;
    // Passing true steps over the conductor, which heads the track list, so the first track found
    // is the flute.
    CTrack* pTrack = copy->GetFirstTrackPosition(pos, true);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_EQ("Flute", pTrack->GetName());
    EXPECT_EQ(4, pTrack->GetEventStream()->GetCount());
    // The staff must refer to the very track object in the loaded list, not to a second copy of
    // it.
    EXPECT_EQ(copy->GetStaffArrangement()->FindStaffOfTrack(pTrack)->GetTrack(), pTrack);
}

TEST_F(SongTest, ABrokenRecordLoadsNothingAndLeaksNothing) {
    Bytes bytes = Current();
    // The record is cut early, in the middle and one byte before its end. Even the loss of the
    // last byte must make the load return null.
    for (size_t nCut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(nCut);
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(nCut));
        CUndoManager other;
        EXPECT_EQ(nullptr,
                  CSong::LoadFromMemory(cut.data(), cut.size(), nullptr, nullptr, nullptr, &other));
    }
    CUndoManager other;
    CSong* pSong =
        CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, &other);
    ASSERT_NE(nullptr, pSong);
    EXPECT_TRUE(pSong->IsUndoEnabled());
    EXPECT_EQ(&other, pSong->GetUndoManager());
    // The caller owns the song that LoadFromMemory returns. It is deleted here while the undo
    // manager it points to still exists.
    delete pSong;
}

TEST(Song, AnEmptyFileLoadsNoSong) {
    // This has to be a writable array, because mkstemp replaces the X characters with the name it
    // chose. The call also creates the file, so closing the descriptor leaves an existing file of
    // zero bytes.
    char path[] = "/tmp/songXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(nullptr, CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
    std::remove(path);
}

// ---- Locators

TEST_F(SongTest, LocatorsRegisterOnceAndAreDeletedWithTheSong) {
    CScore score(song.get());
    CScore other(song.get());
    // The constructor registers the locator with the song, which is why the explicit calls to
    // RegisterLocator below are refused as duplicates.
    auto* pFirst = new CNotationPtr(song.get(), &score);
    auto* pSecond = new CNotationPtr(song.get(), &other);
    CNoteHead head;
    pFirst->m_pCachedObject = &head;
    pSecond->m_pCachedObject = &head;
    // Drops the cached object only in locators of the given score. The second locator belongs to
    // the other score and keeps its pointer.
    song->ClearScoreFlag(&score);
    EXPECT_EQ(nullptr, pFirst->m_pCachedObject);
    EXPECT_EQ(&head, pSecond->m_pCachedObject);

    EXPECT_THROW(song->RegisterLocator(pFirst), CNotationException);
    EXPECT_THROW(song->RegisterLocator(pSecond), CNotationException);
    std::string text;
    GetLastError(&text);
    // A position of 0 means that the message starts with this text. What follows the colon is left
    // open.
    EXPECT_EQ(0u, text.find("Command is unexpectedly complex (song2:"));

    // The destructor takes the locator out of the song's chain. The one that remains must then be
    // the head and have no predecessor.
    delete pFirst;
    EXPECT_EQ(pSecond, song->GetFirstLocator());
    EXPECT_EQ(nullptr, pSecond->m_pPrevPtr);
    // This deletes the second locator itself, so pSecond must not be used afterwards.
    song->DeleteAllLocators();
    EXPECT_EQ(nullptr, song->GetFirstLocator());
}

TEST_F(SongTest, UnregisteringAStrangerIsAnAssertion) {
    // Keeps the song's chain from being empty, so the stranger is refused because it is not in the
    // chain and not because there is nothing to search.
    CNotationPtr registered(song.get(), nullptr);
    CNotationPtr stranger(nullptr, nullptr);
    EXPECT_THROW(song->UnregisterLocator(&stranger), CNotationException);
}

} // namespace
} // namespace QV::test
