/*
 * These tests drive a song's conductor, which keeps the measures, meters, tempos and repeats that
 * the tracks follow, and compare the results with literal ticks at 480 per quarter note. The first
 * groups build small songs from a list of meters and check conversions between ticks, locations
 * and text. The later ones use fixtures: a test changes the measures or tempos, reads the events
 * back as plain lists, and often checks that undo returns the same bytes. Where a command is
 * recorded, its bytes before and after are kept in the fixture, so undo and redo have to be
 * checked before the next command replaces them.
 */
#include "SongBytes.h"

#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/TieRecon.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventPassThrough.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// Six eighths of 240 ticks make 1440, the same length as 3/4, so a mix of the two tells apart code
// that looks at the meter from code that looks only at the length.
constexpr METER k6over8 = METER::FromGroups(6, 0, 0, 0, 8);
constexpr METER k2over4 = METER::FromGroups(2, 0, 0, 0, 4);

// Takes a TIMEVALUE instead of plain ticks, so that a location can hold the marker offsets
// g_tvMeasureStart and g_tvMeasureEnd or an offset with a grace part.
CLocation At(int nMeasure, const TIMEVALUE& offset) {
    CLocation location;
    location.m_nMeasure = nMeasure;
    location.m_offset = offset;
    return location;
}

// A song whose conductor has the meters given, without undo.
std::unique_ptr<CSong> SongWithMeters(const std::vector<METER>& meters) {
    auto song = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
    for (const METER& m : meters) {
        // One measure is appended per meter, so the index in the list is also the measure index;
        // an empty list leaves a conductor without measures.
        song->GetConductor()->AppendMeasures(nullptr, 1, &m);
    }
    return song;
}

TEST(ConductorTicks, LocationsAndTicksRoundTripAcrossMeterChanges) {
    // 4/4 at 0, 3/4 at 1920 and 3360, 6/8 at 4800, 4/4 at 6240 (ends at 8160).
    auto song = SongWithMeters({k4over4, k3over4, k3over4, k6over8, k4over4});
    const CConductor* c = song->GetConductor();
    // Beyond the last measure its meter goes on: 12005 is 8160 + 2 * 1920 + 5, so measure 7,
    // offset 5. Before the song, a negative offset stays in measure 0 until it amounts to a whole
    // measure: -1919 stays there, while -2000 becomes measure -1 with -80 left over.
    struct Case {
        int nTick;
        int nMeasure;
        int nOffset;
    } const cases[] = {
        {0, 0, 0},      {1919, 0, 1919}, {1920, 1, 0},      {3359, 1, 1439},  {3360, 2, 0},
        {5000, 3, 200}, {6239, 3, 1439}, {6240, 4, 0},      {8159, 4, 1919},  {8160, 5, 0},
        {12005, 7, 5},  {-100, 0, -100}, {-1919, 0, -1919}, {-2000, -1, -80},
    };
    for (const Case& t : cases) {
        CLocation location;
        c->TicksToLocation(t.nTick, location);
        EXPECT_EQ(CLocation(t.nMeasure, t.nOffset), location) << t.nTick;
        // The way back is checked from measure 0 on. That includes the negative offsets in measure
        // 0, but not the row that lands in measure -1.
        if (t.nMeasure >= 0) {
            EXPECT_EQ(t.nTick, c->GetAbsoluteTicks(location)) << t.nTick;
        }
    }
    // Each answer is where the next search starts: asked backwards, and alternately from
    // the two ends, the answers are the same.
    const int nCases = static_cast<int>(std::size(cases));
    std::vector<int> order;
    for (int i = nCases - 1; i >= 0; --i) {
        order.push_back(i);
    }
    for (int i = 0; i < nCases; ++i) {
        // Gives 0, 13, 1, 12 and so on for the 14 cases, so that successive searches jump from one
        // end of the song to the other.
        order.push_back(i % 2 == 0 ? i / 2 : nCases - 1 - i / 2);
    }
    for (const int i : order) {
        const Case& t = cases[i];
        CLocation location;
        c->TicksToLocation(t.nTick, location);
        EXPECT_EQ(CLocation(t.nMeasure, t.nOffset), location) << t.nTick;
    }
    // The end position is the next measure's start, past the end too; the start position
    // is offset 0.
    EXPECT_EQ(c->GetAbsoluteTicks(CLocation(4, 0)), c->GetAbsoluteTicks(At(3, g_tvMeasureEnd)));
    // Measure 5 starts at 8160 and the added measures have 1920 ticks, so measure 9 starts at 8160
    // + 4 * 1920 = 15840, which is also the end of measure 8.
    EXPECT_EQ(c->GetAbsoluteTicks(CLocation(9, 0)), c->GetAbsoluteTicks(At(8, g_tvMeasureEnd)));
    EXPECT_EQ(3360, c->GetAbsoluteTicks(At(2, g_tvMeasureStart)));
    EXPECT_EQ(8160, c->GetTotalTicks());
    EXPECT_EQ(8160, c->GetEndTick());

    // After a last measure of 3/4, measures of 1440 follow; without measures, of 1920.
    auto short34 = SongWithMeters({k4over4, k3over4});
    CLocation location;
    // The two real measures end at 1920 + 1440 = 3360. Measure 2 then runs to 4800, and 5000 lies
    // 200 ticks into measure 3.
    short34->GetConductor()->TicksToLocation(5000, location);
    EXPECT_EQ(CLocation(3, 200), location);
    EXPECT_EQ(7680, short34->GetConductor()->GetAbsoluteTicks(CLocation(5, 0)));
    auto empty = SongWithMeters({});
    EXPECT_EQ(5760, empty->GetConductor()->GetAbsoluteTicks(CLocation(3, 0)));
    EXPECT_EQ(0, empty->GetConductor()->GetTotalTicks());
}

TEST(ConductorTicks, TimeArithmeticCarriesWholeMeasures) {
    auto song = SongWithMeters({k4over4, k3over4, k4over4});
    const CConductor* c = song->GetConductor();
    // 1440 + 960 = 2400, which is 480 past the end of the 1920-tick measure. In the next line the
    // sum is exactly the length of the 3/4 measure and gives offset 0 of the following one, not
    // the end of the same one.
    EXPECT_EQ(CLocation(1, 480), c->AddTime(CLocation(0, 1440), TIMEVALUE(960)));
    EXPECT_EQ(CLocation(2, 0), c->AddTime(CLocation(1, 0), TIMEVALUE(1440)));
    // Past the end the last meter repeats.
    EXPECT_EQ(CLocation(4, 100), c->AddTime(CLocation(2, 0), TIMEVALUE(3940)));
    // 360 - 480 is 120 short, which is taken from the end of the 4/4 measure before: 1920 - 120 =
    // 1800. With no measure before, as in the next line, the subtraction throws instead of
    // stopping at the start.
    EXPECT_EQ(CLocation(0, 1800), c->SubtractTime(CLocation(1, 360), TIMEVALUE(480)));
    EXPECT_THROW(c->SubtractTime(CLocation(0, 100), TIMEVALUE(200)), CNotationException);
    // The 960 ticks left of measure 0 plus the 1440 of measure 1. The times must be given in
    // order; the reversed pair two lines down throws.
    EXPECT_EQ(TIMEVALUE(2400), c->GetTimeBetween(CLocation(0, 960), CLocation(2, 0)));
    EXPECT_EQ(TIMEVALUE(20), c->GetTimeBetween(CLocation(1, 10), CLocation(1, 30)));
    EXPECT_THROW(c->GetTimeBetween(CLocation(2, 0), CLocation(1, 0)), CNotationException);
    EXPECT_EQ(2400, c->GetTicksBetween(CLocation(0, 960), CLocation(2, 0)));
    // Unlike SubtractTime, going back by ticks stops at the start of the song: 100 - 500 gives
    // measure 0, offset 0, and no exception.
    EXPECT_EQ(CLocation(0, 0), c->AddTicksToLocation(CLocation(0, 100), -500));
    EXPECT_EQ(CLocation(1, 100), c->AddTicksToLocation(CLocation(0, 1900), 120));
    // The result keeps the earlier measure with its full length as offset, rather than the equal
    // tick at offset 0 of the next one. The first measure has no previous one and stays as it is.
    EXPECT_EQ(At(0, TIMEVALUE(1920)), c->ToEndOfPreviousMeasure(CLocation(1, 0)));
    EXPECT_EQ(CLocation(0, 0), c->ToEndOfPreviousMeasure(CLocation(0, 0)));

    // Beats (the meter's counted beats: halves in 4/4, quarters in 3/4): forward to the
    // next one, backward to the current or the previous one.
    EXPECT_EQ(CLocation(0, 960), c->StepBeat(CLocation(0, 100), false));
    EXPECT_EQ(CLocation(1, 0), c->StepBeat(CLocation(0, 1440), false));
    EXPECT_EQ(CLocation(1, 480), c->StepBeat(CLocation(1, 100), false));
    EXPECT_EQ(CLocation(2, 0), c->StepBeat(CLocation(1, 960), false));
    // Going backward from between two beats lands on the beat just passed, 960. From exactly on a
    // beat, as in the next line, it goes one whole beat further, and from a measure's start it
    // goes to the last beat of the measure before.
    EXPECT_EQ(CLocation(0, 960), c->StepBeat(CLocation(0, 1000), true));
    EXPECT_EQ(CLocation(0, 0), c->StepBeat(CLocation(0, 960), true));
    EXPECT_EQ(CLocation(0, 960), c->StepBeat(CLocation(1, 0), true));
    EXPECT_EQ(CLocation(1, 960), c->StepBeat(CLocation(2, 0), true));
    EXPECT_EQ(CLocation(0, 0), c->StepBeat(CLocation(0, 0), true));

    // A grace offset sounds earlier; kept in the measure when asked.
    TIMEVALUE graced(0);
    // The grace part is an amount in ticks added to the offset: 1920 - 30 = 1890, in the measure
    // before. When the result is to stay in the measure, it is cut off at offset 0.
    graced.m_nGrace = -30;
    EXPECT_EQ(CLocation(0, 1890), c->GetSoundingLocation(At(1, graced), false));
    EXPECT_EQ(CLocation(1, 0), c->GetSoundingLocation(At(1, graced), true));
}

TEST(ConductorTexts, MeasureBeatTickOfLocations) {
    auto song = SongWithMeters({k4over4, k3over4, k4over4});
    const CConductor* c = song->GetConductor();
    // Measures and beats count from 1, ticks from 0. The beats here are quarters in 4/4 as well,
    // where StepBeat moves by halves: offset 500 is beat 2, tick 20. A measure's end is shown as
    // its last tick, so 4/4 ends at beat 4, tick 479. The end of the previous measure is used just
    // for an exact measure start; offset 1 is shown as it is, and so is the start of the song.
    struct Case {
        CLocation location;
        bool bAtEndOfPrevious;
        int nMeasure, nBeat, nTick;
    } const cases[] = {
        {CLocation(0, 0), false, 1, 1, 0},
        {CLocation(1, 500), false, 2, 2, 20},
        {At(0, g_tvMeasureEnd), false, 1, 4, 479},
        {At(1, g_tvMeasureStart), false, 2, 1, 0},
        // At the end of the previous measure: every measure after the first.
        {CLocation(2, 0), true, 2, 3, 479},
        {CLocation(1, 0), true, 1, 4, 479},
        {At(2, g_tvMeasureStart), true, 2, 3, 479},
        {CLocation(0, 0), true, 1, 1, 0},
        {CLocation(2, 1), true, 3, 1, 1},
    };
    for (const Case& t : cases) {
        int m = 0;
        int b = 0;
        int k = 0;
        c->LocationToMeasureBeatTick(t.location, m, b, k, t.bAtEndOfPrevious);
        EXPECT_EQ(t.nMeasure, m) << t.location.GetDebugText();
        EXPECT_EQ(t.nBeat, b) << t.location.GetDebugText();
        EXPECT_EQ(t.nTick, k) << t.location.GetDebugText();
    }
    std::string text;
    // 1000 is two quarters and 40 ticks, hence beat 3, tick 40. The three numbers go into the
    // format in the order measure, beat, tick.
    c->FormatLocation(text, CLocation(2, 1000), "measure %i beat %i tick %i");
    EXPECT_EQ("measure 3 beat 3 tick 40", text);
    // The first measure number moves just the number that is shown: measure index 0 now reads as
    // 5, while the location itself still counts from 0.
    song->SetFirstMeasureNumber(5);
    c->FormatLocation(text, CLocation(0, 0), "%i / %i / %i");
    EXPECT_EQ("5 / 1 / 0", text);
}

TEST(ConductorTexts, ParsingLocations) {
    auto song = SongWithMeters({k4over4, k3over4, k4over4});
    const CConductor* c = song->GetConductor();
    // Text counts measures and beats from 1 and gives quarters as beats: "2/2/20" is measure index
    // 1, offset 480 + 20 = 500. "010" is read as octal 8, index 7, which is beyond the three
    // measures and still accepted. A beat that is too large stays in its measure: "2/9/0" stops at
    // 1440, the length of 3/4.
    struct Case {
        const char* text;
        CLocation expected;
    } const valid[] = {
        {"2/1/0", CLocation(1, 0)},
        {"2:1:0", CLocation(1, 0)},
        {"2\\1\\0", CLocation(1, 0)},
        {" 2 / 1 / 0 ", CLocation(1, 0)},
        {"2/2/20", CLocation(1, 500)},
        // The last tick of a measure is the start of the next one.
        {"1/4/479", CLocation(1, 0)},
        {"1/4/478", CLocation(0, 1918)},
        // Beats past the measure are clamped to its end.
        {"2/9/0", CLocation(1, 1440)},
        // "%i" reads hexadecimal and octal too.
        {"0x2/1/0", CLocation(1, 0)},
        {"010/1/0", CLocation(7, 0)},
    };
    for (const Case& t : valid) {
        CLocation location;
        std::string message;
        EXPECT_TRUE(c->ParseLocation(t.text, location, message)) << t.text;
        EXPECT_EQ(t.expected, location) << t.text;
        EXPECT_TRUE(message.empty()) << t.text;
    }
    // Rejected are a missing or an extra part, a measure or beat of seven digits, zero for measure
    // or beat, a negative tick, letters in or after a number, and text without any numbers.
    const char* const invalid[] = {"2/1",    "1234567/1/0", "0/1/0",      "2/0/0",
                                   "2/1/-1", "2/1/0/0",     "a/1/0",      "2/1/5x",
                                   "",       "//",          "2/1234567/0"};
    for (const char* text : invalid) {
        // Starts from a location that none of the texts names, so that a parser which stores the
        // parts it has read before it fails would be noticed.
        CLocation location(9, 9);
        std::string message;
        EXPECT_FALSE(c->ParseLocation(text, location, message)) << text;
        EXPECT_EQ(CLocation(9, 9), location) << text;
        // The same full text is expected for every kind of mistake, so callers can show it without
        // knowing which part was wrong.
        EXPECT_EQ("Expecting location in format 'measure/beat/tick'.\n\nColon ':' or backslash "
                  "(\\) can be used instead of '/'.\n\nSpaces are ignored.\n\nThe measure number "
                  "and beat must be greater than 0.\n\nThe beat is based on the meter of the "
                  "measure.\n\nThe tick is relative to the beat, starting at tick 0.\n\nThere "
                  "are 480 ticks per quarter note.",
                  message)
            << text;
    }
    // Below the song's first measure number there is no measure.
    song->SetFirstMeasureNumber(5);
    CLocation location;
    std::string message;
    EXPECT_FALSE(c->ParseLocation("3/1/0", location, message));
    EXPECT_TRUE(c->ParseLocation("6/1/0", location, message));
    EXPECT_EQ(CLocation(1, 0), location);
}

// Tempo tests start from the fixture's song, which has no tempo event and ends at tick 7680, so
// that a test's list of tempos holds just what the test and the conductor have put there.
class ConductorTempoTest : public SongFixture {
protected:
    CEventStream* Stream() const { return conductor->GetEventStream(); }
    // The constructor puts the event into the stream, which is why the pointer isn't kept; Tempos
    // finds the event again by walking the stream. Nothing is recorded for undo.
    void Tempo(int nTick, int nMicroseconds) {
        new CEventTempo(nullptr, Stream(), nTick, nMicroseconds, false);
    }
    // (tick, microseconds) of every tempo event.
    std::vector<std::pair<int, int>> Tempos() const {
        std::vector<std::pair<int, int>> v;
        for (CEvent* p = Stream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            // The conductor's stream can hold other kinds of events too, so the kind is tested
            // before the cast.
            if (p->IsTempo()) {
                v.emplace_back(p->GetTime(), static_cast<CEventTempo*>(p)->GetMicroseconds());
            }
        }
        return v;
    }
};

TEST_F(ConductorTempoTest, TempoInEffectAndAverages) {
    int nStart = -1;
    int nEnd = -1;
    // Without tempo events the answer is 500000 microseconds per quarter, and the stretch it holds
    // for is the whole song.
    EXPECT_EQ(500000, conductor->FindTempoEvent(100, false, nStart, nEnd));
    EXPECT_EQ(0, nStart);
    EXPECT_EQ(7680, nEnd);
    Tempo(0, 500000);
    Tempo(1920, 400000);
    Tempo(3840, 600000);
    // An event counts from its own tick on, so at 1920 the tempo is already 400000. With bTakeNext
    // the next event after the tick is taken, with its own stretch; after the last event there is
    // none, and the one in effect is given.
    struct Case {
        int nTick;
        bool bTakeNext;
        int nTempo, nStart, nEnd;
    } const cases[] = {
        {1000, false, 500000, 0, 1920},    {1920, false, 400000, 1920, 3840},
        {5000, false, 600000, 3840, 7680}, {1000, true, 400000, 1920, 3840},
        {5000, true, 600000, 3840, 7680},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(t.nTempo, conductor->FindTempoEvent(t.nTick, t.bTakeNext, nStart, nEnd))
            << t.nTick;
        EXPECT_EQ(t.nStart, nStart) << t.nTick;
        EXPECT_EQ(t.nEnd, nEnd) << t.nTick;
    }
    bool bVaries = true;
    EXPECT_EQ(500000, conductor->GetTempoInRange(CLocation(0, 0), CLocation(1, 0), bVaries));
    EXPECT_FALSE(bVaries);
    // Two stretches of equal length, so the plain mean of 500000 and 400000.
    EXPECT_EQ(450000, conductor->GetTempoInRange(CLocation(0, 0), CLocation(2, 0), bVaries));
    EXPECT_TRUE(bVaries);
    // Up to the end of the song, with no event after the range.
    EXPECT_EQ(525000, conductor->GetTempoInRange(CLocation(0, 0), CLocation(4, 0), bVaries));
    EXPECT_TRUE(bVaries);
    // An empty range has no length to weigh by; it gives the tempo in effect at its tick, here
    // 1920 + 80 = 2000, and doesn't vary.
    EXPECT_EQ(400000, conductor->GetTempoInRange(CLocation(1, 80), CLocation(1, 80), bVaries));
    EXPECT_FALSE(bVaries);
}

TEST_F(ConductorTempoTest, ChangeTempoScalesTheRangeAndKeepsTheTempoAfterIt) {
    const Bytes before = Current();
    // The factor applies to the microseconds per quarter, so 2.0 means half the speed. The song
    // has no tempo event yet: the default 500000 is scaled into a new event at 0, and another one
    // at 1920 puts the old tempo back.
    ASSERT_EQ(1, conductor->ChangeTempo(2.0, 0, 1920, 0));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1000000}, {1920, 500000}}), Tempos());
    char name[32];
    undo.GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Change Tempo", name);
    // Undo has to take out both events, the scaled one and the one that ends the range.
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));

    // An event inside the range: the stretch before it is scaled as well.
    Tempo(0, 500000);
    Tempo(960, 400000);
    // No event lies at 480, so one is added with 500000 * 2. The event at 960 is scaled in place
    // to 800000, and 1440 gets the unscaled 400000 that held there before the change.
    ASSERT_EQ(1, conductor->ChangeTempo(2.0, 480, 1440, 0));
    EXPECT_EQ((std::vector<std::pair<int, int>>{
                  {0, 500000}, {480, 1000000}, {960, 800000}, {1440, 400000}}),
              Tempos());

    // An event within the tolerance before the start is the start event and is scaled.
    Stream()->DeleteAll(nullptr, false);
    Tempo(0, 500000);
    Tempo(470, 450000);
    // 470 is within 20 ticks of 480, so that event is doubled where it stands and none is added at
    // 480. Otherwise two tempo events would lie 10 ticks apart.
    ASSERT_EQ(1, conductor->ChangeTempo(2.0, 480, 1440, 20));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 500000}, {470, 900000}, {1440, 450000}}),
              Tempos());

    // Up to the end: no event after the range; an event at the range end stays.
    Stream()->DeleteAll(nullptr, false);
    Tempo(0, 500000);
    Tempo(1920, 300000);
    // The event at 1920 already sets the tempo after the range, so it is neither scaled nor joined
    // by a second one.
    ASSERT_EQ(1, conductor->ChangeTempo(0.5, 0, 1920, 10));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 250000}, {1920, 300000}}), Tempos());
    // With no tick limit the range has no end at which a tempo could be put back: 300000 is halved
    // to 150000 and nothing follows.
    ASSERT_EQ(1, conductor->ChangeTempo(0.5, 1920, kNoTickLimit, 0));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 250000}, {1920, 150000}}), Tempos());
}

TEST_F(ConductorTempoTest, SetTempoRangeAndTheInitialTempo) {
    Tempo(960, 400000);
    // The first tempo of the song is copied to tick 0. The second call finds an event there and
    // adds nothing, so the call can be repeated.
    conductor->EnsureInitialTempo(nullptr);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 400000}, {960, 400000}}), Tempos());
    conductor->EnsureInitialTempo(nullptr);
    EXPECT_EQ(2u, Tempos().size());

    Stream()->DeleteAll(nullptr, false);
    Tempo(0, 500000);
    Tempo(1920, 400000);
    Tempo(3840, 600000);
    // The tempo is set outright, not scaled: the event at 1920 gets 300000, and the one at 3840,
    // where the range ends, keeps its 600000.
    conductor->SetTempoRange(nullptr, 300000, 1920, 3840, 10);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 500000}, {1920, 300000}, {3840, 600000}}),
              Tempos());
    // Reaching the end of the song, nothing is put back after the range.
    conductor->SetTempoRange(nullptr, 700000, 3840, 7680, 10);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 500000}, {1920, 300000}, {3840, 700000}}),
              Tempos());
}

// Measure-structure changes on a song of four 4/4 measures with two tracks and tempos.
class MeasureStructureTest : public SongFixture {
protected:
    // The fixture's track already has notes 60 and 64 at ticks 0 and 960. The events added here
    // lie exactly on measure starts (0, 1920, 3840, 5760), the places where an off-by-one in a
    // measure command shows. Nothing is recorded for undo, so a test's own command is what Undo
    // takes back.
    MeasureStructureTest() {
        second = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        // Asking for measure 3 with creation on makes the measures up to it, so that the second
        // track has four, as many as the conductor.
        second->GetMeasure(3, nullptr, true);
        track->AddNote(nullptr, 1920, 67, 80, 2400, 64);
        track->AddNote(nullptr, 5760, 72, 80, 6240, 64);
        new CEventControlChange(nullptr, second->GetEventStream(), 0, 7, 90, true);
        new CEventControlChange(nullptr, second->GetEventStream(), 3840, 7, 70, true);
        second->AddNote(nullptr, 3840, 48, 80, 4800, 64);
        new CEventTempo(nullptr, conductor->GetEventStream(), 0, 500000, true);
        new CEventTempo(nullptr, conductor->GetEventStream(), 1920, 400000, true);
        conductor->EnsureFinalBarline(nullptr, false, false);
        song->SyncStaffArrangements(nullptr);
    }

    // Each event as its tick and what it is: "n<pitch>", "c<value>", "t<microseconds>".
    static std::vector<std::pair<int, std::string>> Events(const CTrack* pTrack) {
        // Note-offs and other kinds of events are left out, so the lists say nothing about the
        // lengths of notes.
        std::vector<std::pair<int, std::string>> v;
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsNoteOn()) {
                v.emplace_back(p->GetTime(),
                               "n" + std::to_string(static_cast<CEventNoteOn*>(p)->GetPitch()));
            } else if (p->IsControlChange()) {
                v.emplace_back(
                    p->GetTime(),
                    "c" + std::to_string(static_cast<CEventControlChange*>(p)->GetValue()));
            } else if (p->IsTempo()) {
                v.emplace_back(p->GetTime(),
                               "t" +
                                   std::to_string(static_cast<CEventTempo*>(p)->GetMicroseconds()));
            }
        }
        return v;
    }
    // Together with Lengths this shows whether the start ticks were brought up to date after a
    // change: a measure has to start where the one before it ends.
    std::vector<int> Starts() const {
        std::vector<int> v;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            v.push_back(conductor->GetConductorMeasure(i)->GetStartTick());
        }
        return v;
    }
    std::vector<int> Lengths() const {
        std::vector<int> v;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            v.push_back(conductor->GetConductorMeasure(i)->GetLengthTicks());
        }
        return v;
    }
    // Every track measure's index is its place, and it points to the conductor measure of
    // that place.
    void ExpectMeasuresInStep(const CTrack* pTrack) const {
        // Walks just the measures the track has made, which may be fewer than the conductor's. The
        // tests therefore check the number of measures separately.
        CTrackMeasureArray* pArray = pTrack->GetMeasureArray();
        for (int i = 0; i < pArray->GetSize(); ++i) {
            EXPECT_EQ(i, pArray->GetAt(i)->GetMeasureIndex()) << i;
            EXPECT_EQ(conductor->GetConductorMeasure(i), pArray->GetAt(i)->GetConductorMeasure())
                << i;
        }
    }
    // The final barline has the same style as the barline of an end repeat, so a measure marked as
    // an end repeat is passed over. Gives the first measure that fits, or -1 if there is none.
    int FinalBarlineMeasure() const {
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            const CConductorMeasure* m = conductor->GetConductorMeasure(i);
            if (m->m_pBarline != nullptr && m->m_pBarline->GetStyle() == kBarlineEndRepeat &&
                !m->IsEndRepeat()) {
                return i;
            }
        }
        return -1;
    }
    // Runs a command, then checks that undo and redo give back the bytes.
    template <class F> void Command(F f) {
        // The bytes on both sides are only stored here; the test calls ExpectUndoAndRedo itself,
        // after it has looked at the result. A second Command overwrites them, so that call has to
        // come before it.
        before = Current();
        // The transaction makes one undo step of whatever f records, however many tracks it
        // touches. If EndTransaction doesn't give 1, the assertion leaves this function but not
        // the test.
        song->BeginTransaction("Measures", 0);
        f();
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));
        after = Current();
    }
    // The namespace has to be named, since this member hides the free function of the same name.
    void ExpectUndoAndRedo() { test::ExpectUndoAndRedo(undo, *song, before, after); }

    using Events_ = std::vector<std::pair<int, std::string>>;
    // Set in the constructor; the song's track list holds the track.
    CTrack* second = nullptr;
    Bytes before;
    Bytes after;
};

TEST_F(MeasureStructureTest, InsertingMovesEveryTrackTogether) {
    // Two 3/4 measures are 2 * 1440 = 2880 ticks. Whatever starts at 1920 or later moves by that
    // much, including events exactly at the insertion point: note 67 and the tempo go from 1920 to
    // 4800.
    Command([&] {
        conductor->InsertMeasures(Undo(), k3over4, k3over4.GetBeamGrouping(), 1, 2, true, true,
                                  nullptr);
    });
    EXPECT_EQ((std::vector<int>{0, 1920, 3360, 4800, 6720, 8640}), Starts());
    EXPECT_EQ(6, track->GetMeasureCount());
    EXPECT_EQ(6, second->GetMeasureCount());
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(second);
    EXPECT_EQ((Events_{{0, "n60"}, {960, "n64"}, {4800, "n67"}, {8640, "n72"}}), Events(track));
    EXPECT_EQ((Events_{{0, "c90"}, {6720, "c70"}, {6720, "n48"}}), Events(second));
    EXPECT_EQ((Events_{{0, "t500000"}, {4800, "t400000"}}), Events(conductor));
    // Measure 3 was the last and is now measure 5; the final barline has to move along with it.
    EXPECT_EQ(5, FinalBarlineMeasure());
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, NotesMoveWithTheMeasuresTheyAreEngravedIn) {
    // Note 60 is the first event of the track, so the cast to a note-on holds.
    CEventNoteOn* pEarly = static_cast<CEventNoteOn*>(track->GetEventStream()->GetFirst());
    Engrave(pEarly, CLocation(0, 0));
    CEventNoteOn* pLate = track->AddNote(nullptr, 2400, 70, 80, 2880, 64);
    // Written in measure 0 although it sounds later: it stays with measure 0.
    Engrave(pLate, CLocation(0, 1800));
    // Without shifting notes only the other events move.
    conductor->InsertMeasures(nullptr, k4over4, k4over4.GetBeamGrouping(), 1, 1, true, false,
                              nullptr);
    // Here note 67 stays at 1920 although it isn't engraved, since no notes are shifted at all.
    EXPECT_EQ((Events_{{0, "n60"}, {960, "n64"}, {1920, "n67"}, {2400, "n70"}, {5760, "n72"}}),
              Events(track));
    // The controller at 3840 moves by 1920 to 5760, while note 48 stays at 3840 and so now comes
    // before it.
    EXPECT_EQ((Events_{{0, "c90"}, {3840, "n48"}, {5760, "c70"}}), Events(second));
    // Shifting notes: those written from the measure on, and those not written that sound
    // from its start on.
    conductor->InsertMeasures(nullptr, k4over4, k4over4.GetBeamGrouping(), 1, 1, true, true,
                              nullptr);
    // Note 70 sounds at 2400, after the insertion point, and still stays, because it is engraved
    // in measure 0. Note 67 isn't engraved, so its tick decides and it moves to 3840.
    EXPECT_EQ((Events_{{0, "n60"}, {960, "n64"}, {2400, "n70"}, {3840, "n67"}, {7680, "n72"}}),
              Events(track));
}

TEST_F(MeasureStructureTest, InsertingAtTheStartKeepsTheStartStateThere) {
    Command([&] {
        conductor->InsertMeasures(Undo(), k4over4, k4over4.GetBeamGrouping(), 0, 1, true, true,
                                  nullptr);
    });
    // At index 0 the events at tick 0 that set a state, the tempo and the controller, stay, so
    // that the new first measure has them from its start. The note at 0 moves to 1920 with its
    // measure, and later events of all kinds move by 1920.
    EXPECT_EQ((Events_{{0, "t500000"}, {3840, "t400000"}}), Events(conductor));
    EXPECT_EQ((Events_{{0, "c90"}, {5760, "c70"}, {5760, "n48"}}), Events(second));
    EXPECT_EQ((Events_{{1920, "n60"}, {2880, "n64"}, {3840, "n67"}, {7680, "n72"}}), Events(track));
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, AppendingMovesTheFinalBarline) {
    Command([&] {
        // An index equal to the number of measures appends. Two measures of 2/4, 960 ticks each,
        // follow the old ones, and no event has to move.
        conductor->InsertMeasures(Undo(), k2over4, k2over4.GetBeamGrouping(), 4, 2, true, true,
                                  nullptr);
    });
    EXPECT_EQ((std::vector<int>{1920, 1920, 1920, 1920, 960, 960}), Lengths());
    EXPECT_EQ(5, FinalBarlineMeasure());
    ExpectUndoAndRedo();
}

// A command that writes beyond the last measure (a transcription, say) appends measures:
// a viewed range that reached the last measure takes them in, a shorter one stays.
TEST_F(MeasureStructureTest, MeasuresAddedAfterTheViewedLastMeasureAreViewed) {
    // nViewLast is the last viewed measure before the command, nExpected the one after it.
    struct Case {
        const char* what;
        int nViewLast;
        int nExpected;
    } const cases[] = {{"the range reaches the last measure", 3, 5},
                       {"the range ends earlier", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        song->SetViewRangeLastMeasure(nullptr, c.nViewLast);
        // The second case relies on the undo at the end of the first having brought the song back
        // to four measures.
        ASSERT_EQ(4, conductor->GetMeasureCount());
        // Asking for measure 5 creates measures 4 and 5. The change to the view range has to be in
        // the same undo step, as a single Undo below brings both back.
        ExpectExactUndo([&] { conductor->GetConductorMeasure(5, Undo(), true); }, c.what, true);
        EXPECT_EQ(6, conductor->GetMeasureCount());
        EXPECT_EQ(c.nExpected, song->GetViewRangeLastMeasure());
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(c.nViewLast, song->GetViewRangeLastMeasure());
    }
}

TEST_F(MeasureStructureTest, DeletingPullsEveryTrackBack) {
    // The arguments are the first measure and a count, so measures 1 and 2 go, ticks 1920 to 5760.
    // Note 72 moves from 5760 to 1920.
    Command([&] { conductor->DeleteMeasures(Undo(), 1, 2, true); });
    EXPECT_EQ((std::vector<int>{0, 1920}), Starts());
    EXPECT_EQ(2, track->GetMeasureCount());
    EXPECT_EQ(2, second->GetMeasureCount());
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(second);
    // Notes of the block go; the last state of each kind stays at the block's start.
    EXPECT_EQ((Events_{{0, "n60"}, {960, "n64"}, {1920, "n72"}}), Events(track));
    // Note 48 and the controller were both at 3840 inside the block. The note is deleted, but the
    // controller value still holds for what follows, so it moves to 1920, the start of the block.
    EXPECT_EQ((Events_{{0, "c90"}, {1920, "c70"}}), Events(second));
    EXPECT_EQ((Events_{{0, "t500000"}, {1920, "t400000"}}), Events(conductor));
    EXPECT_EQ(1, FinalBarlineMeasure());
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, DeletingTheLastMeasuresMovesTheFinalBarline) {
    ASSERT_EQ(3, FinalBarlineMeasure());
    // The count of five reaches past the end. Just measures 2 and 3 exist there, so two measures
    // are left.
    Command([&] { conductor->DeleteMeasures(Undo(), 2, 5, true); });
    EXPECT_EQ(2, conductor->GetMeasureCount());
    EXPECT_EQ(1, FinalBarlineMeasure());
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, SplittingKeepsTheEventsWhereTheyAre) {
    const Events_ notes = Events(track);
    // Measure 1 is cut 960 ticks after its start, which gives two measures of 2/4. The total
    // length stays the same, so later measures keep their start ticks and no event has to move.
    Command([&] { conductor->SplitMeasure(Undo(), 1, TIMEVALUE(960), true); });
    EXPECT_EQ((std::vector<int>{0, 1920, 2880, 3840, 5760}), Starts());
    EXPECT_EQ((std::vector<int>{1920, 960, 960, 1920, 1920}), Lengths());
    EXPECT_EQ(k2over4, conductor->GetConductorMeasure(1)->GetMeter());
    EXPECT_EQ(k2over4, conductor->GetConductorMeasure(2)->GetMeter());
    EXPECT_EQ(notes, Events(track));
    EXPECT_EQ((Events_{{0, "c90"}, {3840, "c70"}, {3840, "n48"}}), Events(second));
    EXPECT_EQ(5, track->GetMeasureCount());
    EXPECT_EQ(5, second->GetMeasureCount());
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(second);
    EXPECT_EQ(4, FinalBarlineMeasure());
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, SplittingInsideATupletIsRefusedBeforeAnyChange) {
    const Bytes unchanged = Current();
    song->BeginTransaction("Split", 0);
    try {
        // 640 is a third of the 1920 ticks of the measure and so falls on a triplet position. No
        // note of the song starts there; the offset alone is enough for the refusal.
        conductor->SplitMeasure(Undo(), 1, TIMEVALUE(640), true);
        FAIL() << "split at 640";
    } catch (const CNotationException&) {
        std::string text;
        // The exception is caught only by its type. The error number and the message come from
        // GetLastError, which fills in the text passed to it.
        EXPECT_EQ(10821, GetLastError(&text));
        EXPECT_EQ("Cannot split measure in the middle of a triplet or tuplet", text);
    }
    // The transaction was begun before the refusal, so it has to be closed here, and the song must
    // then have the bytes it had at first.
    song->AbortTransaction(0);
    EXPECT_TRUE(SameBytes(unchanged, Current()));
}

TEST_F(MeasureStructureTest, JoiningMakesOneMeasureOfBothLengths) {
    // The repeat ends at the second of the two measures to be joined. Since that measure goes, the
    // joined one has to take the mark over.
    conductor->SetEndRepeat(2, true, true);
    const Events_ notes = Events(track);
    Command([&] { conductor->JoinMeasures(Undo(), 1, k4over4, nullptr); });
    EXPECT_EQ((std::vector<int>{0, 1920, 5760}), Starts());
    EXPECT_EQ((std::vector<int>{1920, 3840, 1920}), Lengths());
    // 1920 + 1920 = 3840 ticks are eight quarters, so the joined measure has the numerator 8
    // instead of two bars of 4.
    EXPECT_EQ(8, conductor->GetConductorMeasure(1)->GetMeter().GetNumerator());
    EXPECT_TRUE(conductor->GetConductorMeasure(1)->IsEndRepeat());
    EXPECT_EQ(notes, Events(track));
    EXPECT_EQ(3, track->GetMeasureCount());
    EXPECT_EQ(3, second->GetMeasureCount());
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(second);
    EXPECT_EQ(2, FinalBarlineMeasure());
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, ReBarringToThreeFourKeepsTheEvents) {
    const Events_ notes = Events(track);
    // Measures 0 to 1, both included, are divided anew. Their 3840 ticks make two measures of 1440
    // and a rest of 960, which becomes a shorter measure of its own, so that the measure after it
    // still starts at 3840 and the events keep their ticks.
    Command([&] { EXPECT_TRUE(conductor->SetMeter(0, 1, k3over4, k3over4, false)); });
    EXPECT_EQ((std::vector<int>{0, 1440, 2880, 3840, 5760}), Starts());
    EXPECT_EQ((std::vector<int>{1440, 1440, 960, 1920, 1920}), Lengths());
    EXPECT_EQ(k3over4, conductor->GetConductorMeasure(0)->GetMeter());
    EXPECT_EQ(k3over4, conductor->GetConductorMeasure(1)->GetMeter());
    EXPECT_EQ(notes, Events(track));
    EXPECT_EQ(5, second->GetMeasureCount());
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(second);
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, BranchesAndBracketsFollowTheMeasures) {
    conductor->SetStartRepeat(1, true, false);
    conductor->SetEndRepeat(2, true, true);
    // The last argument is the kind of the bracket; kind 1 is looked for again after the deletion
    // below.
    conductor->GetEngraveBracketList(2, nullptr, true)->CreateBracket(nullptr, track, second, 1);
    Command([&] {
        conductor->InsertMeasures(Undo(), k4over4, k4over4.GetBeamGrouping(), 1, 1, true, true,
                                  nullptr);
    });
    // The repeat now runs from 2 to 3.
    EXPECT_EQ(2, conductor->GetConductorMeasure(3)->GetBranchChain(kBranchEffective)->GetTarget());
    // Has to be checked here, since the next Command replaces the stored bytes.
    ExpectUndoAndRedo();

    // Deleting measures with brackets hands the latest brackets of the block to the
    // measure after it.
    ASSERT_NE(nullptr, conductor->GetConductorMeasure(3)->m_pBracketList);
    // Measure 2 now has a bracket of kind 5 and measure 3 the one of kind 1. Deleting both must
    // hand on the later list, so kind 1 is expected; kind 5 would mean that the first list was
    // taken.
    conductor->GetEngraveBracketList(2, nullptr, true)->CreateBracket(nullptr, second, second, 5);
    Command([&] { conductor->DeleteMeasures(Undo(), 2, 2, true); });
    const CEngraveBracketList* pList = conductor->GetConductorMeasure(2)->m_pBracketList;
    ASSERT_NE(nullptr, pList);
    ASSERT_EQ(1, pList->GetCount());
    EXPECT_EQ(1, pList->GetFirst()->m_nKind);
    EXPECT_EQ(track, pList->GetFirst()->m_pFirstTrack);
    ExpectUndoAndRedo();
}

TEST_F(MeasureStructureTest, GrowingTheConductorMovesTheFinalBarline) {
    // With creation on, the measures up to index 6 are made, seven in all. With it off, as for
    // index 9 below, the answer is null and no measure is added: the next one appended is measure
    // 7.
    ASSERT_NE(nullptr, conductor->GetMeasure(6, nullptr, true));
    EXPECT_EQ(7, conductor->GetMeasureCount());
    EXPECT_EQ(6, FinalBarlineMeasure());
    EXPECT_EQ(nullptr, conductor->GetMeasure(9, nullptr, false));
    // No beam grouping is given, so the new measure takes the grouping that belongs to its meter.
    conductor->AppendMeasures(nullptr, 1, true, &k6over8, nullptr);
    EXPECT_EQ(k6over8, conductor->GetConductorMeasure(7)->GetMeter());
    EXPECT_EQ(k6over8.GetBeamGrouping(), conductor->GetConductorMeasure(7)->GetBeamGrouping());
    EXPECT_EQ(7, FinalBarlineMeasure());
    bool bChanged = false;
    METER meter;
    conductor->GetMeter(meter, 7, &bChanged);
    EXPECT_TRUE(bChanged);
    // Measures 0 to 6 are in 4/4 and 7 is in 6/8. After the last change the answer is the number
    // of measures, 8, not -1.
    EXPECT_EQ(7, conductor->GetNextMeterChange(2));
    EXPECT_EQ(8, conductor->GetNextMeterChange(7));
}

TEST_F(MeasureStructureTest, DeletingARangeOfEvents) {
    CEventStream* pStream = track->GetEventStream();
    // A note from before the range ending inside it, one ending at the range start.
    CEventNoteOn* pAcross = track->AddNote(nullptr, 1800, 50, 80, 2000, 64);
    CEventNoteOn* pBefore = track->AddNote(nullptr, 1500, 52, 80, 1920, 64);
    // Two values of controller 7 and one of controller 10: the last value is kept for each
    // controller by itself, so 50 and 30 are to stay and 60 is to go.
    new CEventControlChange(nullptr, pStream, 2100, 7, 60, false);
    new CEventControlChange(nullptr, pStream, 2200, 7, 50, false);
    new CEventControlChange(nullptr, pStream, 2300, 10, 30, false);
    const Bytes unchanged = Current();
    song->BeginTransaction("Delete Range", 0);
    pStream->DeleteRange(Undo(), 1920, 3840, false, true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    // The note-off at the start stays with its note; the one inside moves to the start, so
    // its note still ends; of each state the last one stays, at the start.
    EXPECT_NE(nullptr, pBefore->GetNoteOff());
    ASSERT_NE(nullptr, pAcross->GetNoteOff());
    EXPECT_EQ(1920, pAcross->GetNoteOff()->GetTime());
    // Note 67 starts exactly at 1920 and is deleted: the first tick belongs to the range for note
    // starts, though not for the end of an earlier note. Note 72 at 5760 lies after the range and
    // doesn't move, as no time is taken out.
    EXPECT_EQ((Events_{{0, "n60"},
                       {960, "n64"},
                       {1500, "n52"},
                       {1800, "n50"},
                       {1920, "c50"},
                       {1920, "c30"},
                       {5760, "n72"}}),
              Events(track));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(unchanged, Current()));
    EXPECT_NE(nullptr, pAcross->GetNoteOff());
}

TEST_F(MeasureStructureTest, EndingsAreFoundBackToTheirRepeat) {
    conductor->SetStartRepeat(1, true, false);
    // The second argument is the ending number, the third how many measures the ending covers,
    // here 2 and 3. It is therefore found from measure 3 too, but not from measure 1, which lies
    // before it.
    conductor->SetMeasureEnding(2, 1, 2, 0, true);
    EXPECT_EQ(2, conductor->FindPrecedingEnding(3));
    EXPECT_EQ(2, conductor->FindPrecedingEnding(2));
    EXPECT_EQ(-1, conductor->FindPrecedingEnding(1));
    // Cut down to one measure, the ending no longer reaches measure 3, so the search from there
    // finds none.
    conductor->SetMeasureEnding(2, 1, 1, 0, true);
    EXPECT_EQ(-1, conductor->FindPrecedingEnding(3));
    bool bFound = false;
    EXPECT_EQ(1, conductor->FindNextStartRepeat(0, bFound));
    EXPECT_TRUE(bFound);
    // With no start repeat from measure 2 on, the number of measures comes back. bFound tells this
    // apart from a real measure.
    EXPECT_EQ(4, conductor->FindNextStartRepeat(2, bFound));
    EXPECT_FALSE(bFound);
    conductor->SetMeasureEnding(2, 1, 2, 0, true);
    // Clearing at a measure the ending covers clears the ending.
    conductor->ClearEnding(3);
    // Number and span are kept at the measure where the ending starts, so clearing from measure 3
    // has to change measure 2.
    EXPECT_EQ(0, conductor->GetConductorMeasure(2)->GetEndingNumbers());
    EXPECT_EQ(0, conductor->GetConductorMeasure(2)->GetEndingSpan());
}

TEST_F(MeasureStructureTest, NewTracksGetTheMeasuresAndAStaff) {
    // Done without undo and before the bytes are taken, so that the undo below takes back the new
    // track but not these two measures.
    conductor->AppendMeasures(nullptr, 2, nullptr);
    const Bytes unchanged = Current();
    song->BeginTransaction("New Track", 0);
    CTrack* pNew = conductor->CreateTrack(Undo(), true, true, track, true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    ASSERT_NE(nullptr, pNew);
    // The new track has as many measures as the conductor, the two just appended included.
    EXPECT_EQ(6, pNew->GetMeasureCount());
    EXPECT_FALSE(pNew->IsHideWhenEmpty());
    EXPECT_NE(nullptr, song->GetStaffArrangement()->FindStaffOfTrack(pNew));
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(unchanged, Current()));
}

TEST_F(MeasureStructureTest, ClearingTheConductorsEvents) {
    // With these flags the tempos stay; DeleteTempoEvents is what removes them. Neither call
    // touches the measures, whereas Reset below removes them too and leaves the conductor muted.
    conductor->ClearEvents(nullptr, false, true, false);
    EXPECT_EQ((Events_{{0, "t500000"}, {1920, "t400000"}}), Events(conductor));
    conductor->DeleteTempoEvents(nullptr);
    EXPECT_TRUE(conductor->GetEventStream()->IsEmpty());
    EXPECT_EQ(4, conductor->GetMeasureCount());
    conductor->Reset(nullptr, false, false);
    EXPECT_EQ(0, conductor->GetMeasureCount());
    EXPECT_TRUE(conductor->IsMuted());
}

TEST_F(MeasureStructureTest, TransposingMovesKeysAndChordEventsOfTheRange) {
    const BYTE chord[7] = {0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F, 0x00}; // C natural
    // One chord in measure 1 and one in measure 3. The transposition covers measures 0 to 1, so
    // only the first may change.
    new CEventPassThrough(nullptr, conductor->GetEventStream(), 1920, 127, chord, 7, true);
    new CEventPassThrough(nullptr, conductor->GetEventStream(), 5760, 127, chord, 7, true);
    conductor->Transpose(nullptr, 2, 0, 1);
    std::vector<int> roots;
    for (CEvent* p = conductor->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        // The stream also holds the tempos of the fixture, so other classes are passed over before
        // the cast. The roots come out in the order of the stream.
        if (p->IsKindOf(RUNTIME_CLASS(CEventPassThrough))) {
            roots.push_back(static_cast<CEventPassThrough*>(p)->GetData()[3]);
        }
    }
    // D natural in the new key of D major; the chord of measure 3 stays C.
    EXPECT_EQ((std::vector<int>{0x32, 0x31}), roots);
    // Two semitones up from C gives D with two sharps. Measure 3 is outside the range and has to
    // keep its own key, which must not follow the change before it.
    EXPECT_EQ(KEYSIG(2, ACC_SHARP), conductor->GetConductorMeasure(1)->GetConcertKey());
    EXPECT_EQ(KEYSIG(0, ACC_NONE), conductor->GetConductorMeasure(3)->GetConcertKey());
}

TEST(ConductorNoteNames, TransposedAndSpelledInTheKey) {
    // The key decides the spelling: C one semitone up is C# with two sharps but Db with one flat.
    // Steps wrap around the octave: A down ten semitones comes out as B. A small letter is
    // accepted and comes back as a capital, and a letter that isn't a note name, such as H, is
    // left alone.
    struct Case {
        char letter, accidental;
        int nSemitones;
        KEYSIG key;
        char newLetter, newAccidental;
    } const cases[] = {
        {'C', ' ', 2, KEYSIG(0, ACC_NONE), 'D', ' '},
        {'f', '#', 1, KEYSIG(1, ACC_SHARP), 'G', ' '},
        {'B', 'b', 1, KEYSIG(0, ACC_NONE), 'B', ' '},
        {'C', ' ', 1, KEYSIG(2, ACC_SHARP), 'C', '#'},
        {'C', ' ', 1, KEYSIG(1, ACC_FLAT), 'D', 'b'},
        {'A', ' ', -10, KEYSIG(0, ACC_NONE), 'B', ' '},
        {'H', ' ', 3, KEYSIG(0, ACC_NONE), 'H', ' '},
    };
    for (const Case& c : cases) {
        // The name is changed in place, so the test works on copies and the case keeps its values
        // for the messages.
        char letter = c.letter;
        char accidental = c.accidental;
        CConductor::TransposeNoteName(letter, accidental, c.nSemitones, c.key);
        EXPECT_EQ(c.newLetter, letter) << c.letter << c.accidental << c.nSemitones;
        EXPECT_EQ(c.newAccidental, accidental) << c.letter << c.accidental << c.nSemitones;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Without an undo manager a deleted conductor measure is freed at once: deleting the first
// measures of a song whose staff has made its measures leaves the later measures, with the
// staff's clef, and reads no freed measure on the way (as a new song from a template does).
TEST(MeasureDeletionWithoutUndo, TheStaffsMeasuresGoWithTheConductorsAndKeepTheClef) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    CConductor* conductor = song.GetConductor();
    conductor->AppendMeasures(nullptr, 1, nullptr);
    CTrack* track = song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    ASSERT_NE(track, nullptr);
    track->GetMeasure(0, nullptr, true)->SetClef(nullptr, CLEF_BASS);
    conductor->AppendMeasures(nullptr, 4, nullptr);
    // The staff makes its measures when asked, so it now has two while the conductor has five.
    // After the deletion one is left for the staff and four for the conductor.
    ASSERT_NE(track->GetMeasure(1, nullptr, true), nullptr);
    conductor->DeleteMeasures(nullptr, 0, 1, true);
    EXPECT_EQ(conductor->GetMeasureCount(), 4);
    EXPECT_EQ(track->GetMeasureCount(), 1);
    // Read without creating: this is the staff's former measure 1, which must have the bass clef
    // although the measure where it was set is gone.
    EXPECT_EQ(track->GetMeasure(0, nullptr, false)->GetClef(), CLEF_BASS);
    // Measure 3 is made only now and has to take over the bass clef from the measures before it.
    EXPECT_EQ(track->GetMeasure(3, nullptr, true)->GetClef(), CLEF_BASS);
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// A chord name typed on the score moves with the transposition: its root and bass, in the
// new key of its measure; its quality stays.
TEST(ConductorChordNames, TransposingMovesTheRootAndTheBass) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    CConductor* conductor = song.GetConductor();
    conductor->AppendMeasures(nullptr, 2, nullptr);
    song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    // The number typed after the root stays. In the second name both notes move by two semitones,
    // and the bass E becomes F#, spelled for two sharps.
    const std::pair<const char*, const char*> cases[] = {{"G7", "A7"}, {"C/E", "D/F#"}};
    int nMeasure = 0;
    std::vector<CEngraveChordName*> names;
    for (const auto& [before, after] : cases) {
        // One name per measure, at offset 0; creation is on, because the new measures have no
        // slice there yet.
        CTrackMeasureSlice* slice = conductor->GetSliceAt(nMeasure++, TIMEVALUE(0), nullptr, true, false);
        ASSERT_NE(slice, nullptr);
        auto* name = new CEngraveChordName(nullptr, slice);
        name->SetText(nullptr, before);
        names.push_back(name);
    }
    conductor->Transpose(nullptr, 2, 0, 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The names are looked up again through the measures instead of by the stored pointers, so
        // the test sees what the score holds after the transposition. Creation is off, so a lost
        // slice gives null and not a new empty one.
        CTrackMeasureSlice* slice = conductor->GetSliceAt(static_cast<int>(i), TIMEVALUE(0), nullptr, false, false);
        ASSERT_NE(slice, nullptr);
        auto* name = static_cast<CEngraveChordName*>(
            slice->FindEngravingOfClass(RUNTIME_CLASS(CEngraveChordName)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), cases[i].second) << cases[i].first;
    }
}

} // namespace
} // namespace QV::test
