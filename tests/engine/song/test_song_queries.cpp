// The song's queries and copies over its measures, slices and arrangements, the tracks'
// note search and lyrics, and the arrangement's melody track.
#include "MeasureFixture.h"

#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/music/Notedefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QV::test {
namespace {

// Adds builders and text dumps to MeasureFixture. Meters() and LyricTexts() turn a song's state
// into one string, so that a whole result can be compared in a single check.
class SongQueriesTest : public MeasureFixture {
public:
    // A second song of the given meters, one measure each, as a clipboard would hold.
    std::unique_ptr<CSong> MeterSong(const std::vector<METER>& meters,
                                     const std::vector<METER>& groupings = {}) {
        auto other = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 1, false);
        for (size_t i = 0; i < meters.size(); ++i) {
            // A measure beyond the end of groupings gets no grouping of its own: nullptr is passed
            // below, and the copy made here goes unused.
            const METER grouping = i < groupings.size() ? groupings[i] : meters[i];
            other->GetConductor()->AppendMeasures(nullptr, 1, false, &meters[i],
                                                  i < groupings.size() ? &grouping : nullptr);
        }
        return other;
    }

    // Lists the measure lengths in ticks: 4/4 gives 1920 and 3/4 gives 1440. A 6/8 measure also
    // gives 1440, so this text cannot tell it from 3/4, and callers that care must compare the
    // METER values.
    std::string Meters() const {
        std::string text;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            METER meter;
            conductor->GetMeter(meter, i);
            text += (text.empty() ? "" : " ") + std::to_string(meter.GetLengthTicks());
        }
        return text;
    }

    // The constructor puts the event into the track's stream, so callers may ignore the result
    // unless they want to delete the lyric later.
    CEventLyric* Lyric(CTrack* pTrack, int nTime, const char* text) {
        return new CEventLyric(nullptr, pTrack->GetEventStream(), nTime, text, false);
    }

    // Walks the whole stream and picks the lyrics in stream order, leaving out notes and other
    // events.
    std::string LyricTexts(const CTrack* pTrack) const {
        std::string text;
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsLyric()) {
                text += (text.empty() ? "" : " ") + static_cast<CEventLyric*>(p)->GetText();
            }
        }
        return text;
    }

    // The sync gives the new track its staff in the arrangements. Tests that go on to call
    // FindStaffOfTrack depend on it.
    CTrack* AddTrack(const char* name) {
        CTrack* p = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        p->SetName(nullptr, name);
        song->SyncStaffArrangements(nullptr);
        return p;
    }
};

const METER k44("4", 4, false);
const METER k34("3", 4, false);
const METER k68("6", 8, false);

TEST_F(SongQueriesTest, MarginUnitsConvertTheArrangementsInOtherUnits) {
    CStaffArrangement* pFirst = song->GetStaffArrangement();
    // Two arrangements in different units are needed to tell a conversion of one from a conversion
    // of all: the first stays in unit 1 and the copy goes to unit 0.
    CStaffArrangement* pSecond = pFirst->CreateCopy(nullptr, song->GetArrangementList());
    pSecond->SetMarginUnits(nullptr, 0);
    // Returns the unit followed by the first five margins. The array has six entries because
    // GetPageMargins fills that many.
    const auto margins = [](const CStaffArrangement* p) {
        int nUnits = 0;
        int values[6];
        BOOL bOdd = FALSE;
        p->GetPageMargins(nUnits, values, bOdd);
        return std::vector<int>{nUnits, values[0], values[1], values[2], values[3], values[4]};
    };
    const std::vector<int> first = margins(pFirst);
    const std::vector<int> second = margins(pSecond);
    ASSERT_EQ(1, first[0]);

    // One given arrangement: only it changes.
    ExpectExactUndo([&] { song->SetMarginUnits(Undo(), 0, pFirst); }, "one", true);
    EXPECT_EQ(0, margins(pFirst)[0]);
    // The expected margin is computed from the value read before the command, so the check does
    // not depend on the fixture's page layout.
    EXPECT_EQ(ConvertLengthUnits(1, first[1], 0), margins(pFirst)[1]);
    EXPECT_EQ(second, margins(pSecond));

    // All of them.
    ExpectExactUndo([&] { song->SetMarginUnits(Undo(), 1, nullptr); }, "all", true);
    EXPECT_EQ(1, margins(pFirst)[0]);
    EXPECT_EQ(1, margins(pSecond)[0]);
    // The second arrangement was untouched until now, so its old values in unit 0 are the source
    // of the conversion.
    EXPECT_EQ(ConvertLengthUnits(0, second[1], 1), margins(pSecond)[1]);
}

TEST_F(SongQueriesTest, MarkedSlicesAreThoseWithARestMark) {
    // Measure 1: a rest mark of voice 0; measure 2: a voice-2 object without a mark;
    // measure 3: a rest mark of voice 2.
    Slice(1, 480)->SetRestMark(0, 1);
    // This object in measure 2 carries no mark. It makes sure that the query looks at the mark and
    // not merely at whether a voice is present.
    Slice(2, 0)->GetOrCreateSliceVoice(2, nullptr, true);
    Slice(3, 960)->GetOrCreateSliceVoice(2, nullptr, true)->SetRestMark(1);
    // The conductor's measures do not count.
    conductor->GetMeasure(0, nullptr, false)
        ->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, false)
        ->GetOrCreateSliceVoice(0, nullptr, true)
        ->SetRestMark(1);

    // The song has measures 0 to 3. The ranges 4..9 and -3..0 reach outside it and must not fail,
    // 2..1 is empty, and 0..0 stays unmarked although the conductor has a mark in that measure.
    const struct {
        int nFirst, nLast;
        bool bMarked;
    } ranges[] = {{0, 0, false}, {1, 1, true},  {2, 2, false},  {3, 3, true}, {0, 3, true},
                  {2, 2, false}, {4, 9, false}, {-3, 0, false}, {2, 1, false}};
    for (const auto& c : ranges) {
        EXPECT_EQ(c.bMarked, song->RangeHasMarkedSlices(c.nFirst, c.nLast))
            << c.nFirst << ".." << c.nLast;
    }

    // The search returns the last marked measure that is not below nLowest. When there is none it
    // returns nLowest - 1, so 4 gives 3 and 9 gives 8. A result below the argument therefore means
    // that nothing was found.
    const struct { int nLowest, nFound; } searches[] = {{0, 3}, {3, 3}, {4, 3}, {9, 8}};
    for (const auto& c : searches) {
        EXPECT_EQ(c.nFound, song->FindLastMeasureWithMarkedSlice(c.nLowest)) << c.nLowest;
    }
    // With the mark of measure 3 gone, measure 1 is the last one. Starting from 2 also gives 1,
    // but there it is the answer for nothing found, 2 - 1.
    Slice(3, 960)->GetVoice2()->SetRestMark(0);
    EXPECT_EQ(1, song->FindLastMeasureWithMarkedSlice(0));
    EXPECT_EQ(1, song->FindLastMeasureWithMarkedSlice(2));
    EXPECT_EQ(1, song->FindLastMeasureWithMarkedSlice(1));
}

TEST_F(SongQueriesTest, MetersMatchMeasureByMeasure) {
    // Measure nFirst + k of this song is compared with measure k of the other. For the range 2..3
    // against mixed, 3/4 meets 3/4 and then 4/4 meets 4/4.
    const auto here = MeterSong({k44, k34, k34, k44});
    // A song without measures is refused before the range is considered. That is why the empty
    // range 2..1 fails here but matches against threes.
    const auto empty = MeterSong({});
    const auto threes = MeterSong({k34, k34});
    const auto mixed = MeterSong({k34, k44});
    // For the range 3..5 only measure 3 exists. Its 4/4 also stands for 4 and 5, so three measures
    // of 4/4 match.
    const auto fours = MeterSong({k44, k44, k44});

    const struct {
        int nFirst, nLast;
        const CSong* pOther;
        bool bMatch;
        const char* what;
    } cases[] = {
        {1, 2, threes.get(), true, "same meters"},
        {1, 1, threes.get(), true, "a shorter range"},
        {0, 1, threes.get(), false, "another first meter"},
        {2, 3, mixed.get(), true, "a change of meter"},
        {1, 3, threes.get(), false, "a range longer than the other song"},
        {3, 5, fours.get(), true, "past the end the last meter counts"},
        {1, 2, empty.get(), false, "an empty song never matches"},
        {2, 1, empty.get(), false, "not even an empty range"},
        {2, 1, threes.get(), true, "an empty range"},
        {1, 2, nullptr, false, "no song"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bMatch, here->MetersMatch(c.nFirst, c.nLast, c.pOther)) << c.what;
    }
}

TEST_F(SongQueriesTest, CopyMetersReplacesTheRangeByTheOtherSongsMeasures) {
    // A note in the last measure follows its measure.
    CEventNoteOn* pLate = track->AddNote(nullptr, 3 * 1920 + 480, 67, 80, 3 * 1920 + 960, 64);
    // This grouping has the length of 3/4, so the tick lengths would not show its loss. Only the
    // comparison of beam groupings below does.
    METER twoPlusOne("2+1", 4, false);
    const auto other = MeterSong({k34, k34, k34, k68}, {k34, k34, twoPlusOne, k68});

    // The checks follow undo and redo: the song is left as after the command.
    RunCommand([&] { song->CopyMetersFrom(1, 2, other.get()); }, nullptr, "copy meters");
    // Two measures are replaced by four, so the song grows from 4 to 4 - 2 + 4 = 6 measures.
    EXPECT_EQ("1920 1440 1440 1440 1440 1920", Meters());
    for (int k = 0; k < 4; ++k) {
        METER grouping;
        METER expected;
        // Measure k of the other song lands at 1 + k, as the replaced range began at measure 1.
        conductor->GetBeamGrouping(grouping, 1 + k);
        other->GetConductor()->GetBeamGrouping(expected, k);
        EXPECT_TRUE(grouping == expected) << k;
    }
    // The note was in measure 3 at offset 480 and is now in measure 5: 1920 + 5760 + 480 = 8160
    // ticks, where it used to be 6240.
    EXPECT_EQ(1920 + 4 * 1440 + 480, pLate->GetTime());
    // The track's own measures have to grow with the conductor's, or the two would no longer line
    // up.
    EXPECT_EQ(6, track->GetMeasureCount());

    // A song without measures changes nothing; nor does a missing one.
    const Bytes before = Current();
    const auto empty = MeterSong({});
    song->BeginTransaction("Command", 0);
    song->CopyMetersFrom(0, 3, empty.get());
    song->CopyMetersFrom(0, 3, nullptr);
    song->EndTransaction(0, TRUE);
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(SongQueriesTest, CopyMetersAtAndPastTheEnd) {
    // Each step below works on the result of the one before, so their order matters: 4 measures
    // become 5, then 7, then 2.
    const auto other = MeterSong({k34, k68});
    // The last measure replaced: the song ends with the other song's measures.
    RunCommand([&] { song->CopyMetersFrom(3, 3, other.get()); }, nullptr, "last");
    EXPECT_EQ("1920 1920 1920 1440 1440", Meters());
    // Past the end: nothing to delete, the measures are appended.
    RunCommand([&] { song->CopyMetersFrom(7, 9, other.get()); }, nullptr, "appended");
    EXPECT_EQ("1920 1920 1920 1440 1440 1440 1440", Meters());
    // The whole song.
    RunCommand([&] { song->CopyMetersFrom(0, 99, other.get()); }, nullptr, "whole song");
    // The end of the range, 99, lies far past the seven measures. All of them go, and only the two
    // copied ones remain.
    EXPECT_EQ("1440 1440", Meters());
}

TEST_F(SongQueriesTest, FindNoteAtLooksOnlyAtAnExistingSlice) {
    // Both notes share one slice but differ in pitch and voice. Asking for pitch 60 in voice 1
    // must therefore fail, although the slice holds that pitch in voice 2.
    Note(1, 480, 64, 480, 1);
    Note(1, 480, 60, 480, 2);
    const struct {
        CLocation location;
        int nPitch, nVoice;
        bool bFound;
        const char* what;
    } cases[] = {
        {CLocation(1, 480), 64, 1, true, "pitch and voice"},
        {CLocation(1, 480), 60, 3, true, "any voice"},
        {CLocation(1, 480), 60, 1, false, "another voice"},
        {CLocation(1, 480), 62, 3, false, "another pitch"},
        {CLocation(1, 0), 64, 3, false, "no slice there"},
        {CLocation(7, 0), 64, 3, false, "past the measures"},
    };
    const Bytes before = Current();
    for (const auto& c : cases) {
        CEngraveNote* p = track->FindNoteAt(c.location, c.nPitch, c.nVoice);
        EXPECT_EQ(c.bFound, p != nullptr) << c.what;
        if (p != nullptr) {
            EXPECT_EQ(c.nPitch, p->GetPitch()) << c.what;
        }
    }
    EXPECT_TRUE(SameBytes(before, Current()));
    // The third argument, false, makes this a plain search. It finds nothing, so the failed lookup
    // at offset 0 has not left an empty slice behind.
    EXPECT_EQ(nullptr, Measure(1)->FindOrCreateSlice(TIMEVALUE(0), nullptr, false, false));
}

TEST_F(SongQueriesTest, LyricQueries) {
    EXPECT_FALSE(track->HasLyrics());
    // A track without lyrics also answers true, so callers that need a lyric at the start have to
    // ask HasLyrics as well.
    EXPECT_TRUE(track->AreAllLyricsAtStart());
    Lyric(track, 0, "Words");
    EXPECT_TRUE(track->HasLyrics());
    EXPECT_TRUE(track->AreAllLyricsAtStart());
    CEventLyric* pLater = Lyric(track, 480, "la");
    EXPECT_FALSE(track->AreAllLyricsAtStart());
    EXPECT_EQ(2, track->CountLyrics());
    // Deleting the lyric at 480 leaves only the one at time 0, so the answer must turn back to
    // true.
    pLater->Delete(nullptr);
    EXPECT_TRUE(track->AreAllLyricsAtStart());
}

TEST_F(SongQueriesTest, LeadingLyricsMoveToTheSongsOtherInformation) {
    Lyric(track, 0, "Words by A");
    Lyric(track, 0, "Music by B");
    Lyric(track, 480, "la-");
    song->SetOtherInformation(nullptr, "Flute");

    RunCommand([&] { track->MoveLeadingLyricsToSongText(Undo()); }, nullptr, "move");
    // Each lyric at time 0 is appended on a new line in stream order and leaves the track. The
    // lyric at 480 is sung text and stays.
    EXPECT_EQ("Flute\r\nWords by A\r\nMusic by B", song->GetOtherInformation());
    EXPECT_EQ("la-", LyricTexts(track));

    // Nothing at the start: nothing changes. An empty text takes no line break first.
    const Bytes before = Current();
    track->MoveLeadingLyricsToSongText(nullptr);
    EXPECT_TRUE(SameBytes(before, Current()));
    CTrack* pInfo = AddTrack("Info");
    // An empty text is the special case: the first lyric moved becomes the whole text, with no
    // line break in front.
    song->SetOtherInformation(nullptr, "");
    Lyric(pInfo, 0, "Title");
    pInfo->MoveLeadingLyricsToSongText(nullptr);
    EXPECT_EQ("Title", song->GetOtherInformation());
    EXPECT_FALSE(pInfo->HasLyrics());
}

TEST_F(SongQueriesTest, TrackWithMostLyrics) {
    CTrackList* pList = song->GetTrackList();
    EXPECT_EQ(nullptr, pList->FindTrackWithMostLyrics());
    // The conductor's lyrics do not count.
    Lyric(conductor, 0, "a");
    Lyric(conductor, 10, "b");
    EXPECT_EQ(nullptr, pList->FindTrackWithMostLyrics());
    CTrack* pSecond = AddTrack("Voice");
    Lyric(pSecond, 0, "la");
    EXPECT_EQ(pSecond, pList->FindTrackWithMostLyrics());
    // Ties go to the first track.
    Lyric(track, 0, "lo");
    // Both tracks now have one lyric, and the flute comes first in the list. One more lyric on the
    // other track is enough to reverse the result.
    EXPECT_EQ(track, pList->FindTrackWithMostLyrics());
    Lyric(pSecond, 480, "li");
    EXPECT_EQ(pSecond, pList->FindTrackWithMostLyrics());
}

TEST_F(SongQueriesTest, MelodyTrackByNameThenByNoteWeight) {
    CStaffArrangement* pPart = song->GetStaffArrangement();
    // The fixture's track: notes of 480 at velocity 100 and 480 at 90.
    CTrack* pLong = AddTrack("Strings");
    // This is a single soft note that is longer than the others together. Taken as length times
    // velocity it weighs 1920 * 50 = 96000, against 480 * 100 + 480 * 90 = 91200 for the fixture's
    // track.
    pLong->AddNote(nullptr, 0, 48, 50, 1920, 64);
    EXPECT_EQ(pLong, pPart->FindMelodyTrack());

    // A silent staff does not count.
    pPart->FindStaffOfTrack(pLong)->SetPlay(nullptr, false);
    EXPECT_EQ(track, pPart->FindMelodyTrack());

    // On equal weights a non-drum track replaces a drum track, not the other way round.
    pPart->FindStaffOfTrack(pLong)->SetPlay(nullptr, true);
    CTrack* pDrums = AddTrack("Drums");
    // The same length and velocity as in Strings, so the two weights are equal and only the
    // percussion setting can decide.
    pDrums->AddNote(nullptr, 0, 36, 50, 1920, 64);
    pDrums->SetPercussionOptions(nullptr, true, 5, true, 60);
    EXPECT_EQ(pLong, pPart->FindMelodyTrack());
    // The roles are swapped: the earlier track is now the drum track, and the later one of equal
    // weight may replace it.
    pLong->SetPercussionOptions(nullptr, true, 5, true, 60);
    pDrums->SetPercussionOptions(nullptr, false, 5, true, 60);
    EXPECT_EQ(pDrums, pPart->FindMelodyTrack());

    // A track named for the melody wins in any case, even hidden and silent.
    CTrack* pVocal = AddTrack("vOCAL");
    pPart->FindStaffOfTrack(pVocal)->SetHidden(nullptr, true);
    pPart->FindStaffOfTrack(pVocal)->SetPlay(nullptr, false);
    EXPECT_EQ(pVocal, pPart->FindMelodyTrack());
    CTrack* pMelody = AddTrack("Melody");
    pPart->MoveStaff(nullptr, pPart->FindStaffOfTrack(pMelody), false,
                     pPart->FindStaffOfTrack(pVocal));
    EXPECT_EQ(pMelody, pPart->FindMelodyTrack());
    // The whole name has to match. "Melody 2" and "Vocals" no longer count, so the choice falls
    // back to the note weights and to Drums.
    pMelody->SetName(nullptr, "Melody 2");
    pVocal->SetName(nullptr, "Vocals");
    EXPECT_EQ(pDrums, pPart->FindMelodyTrack());
}

TEST_F(SongQueriesTest, NoMelodyTrackWithoutAPlayingStaff) {
    CStaffArrangement* pPart = song->GetStaffArrangement();
    // This silences the only track besides the conductor, and the conductor's staff must not step
    // in for it.
    pPart->FindStaffOfTrack(track)->SetPlay(nullptr, false);
    EXPECT_EQ(nullptr, pPart->FindMelodyTrack());
    // A playing staff without notes still qualifies.
    CTrack* pEmpty = AddTrack("Empty");
    EXPECT_EQ(pEmpty, pPart->FindMelodyTrack());
}

} // namespace
} // namespace QV::test
