// Barline adjustments: the user's adjustment barlines become the song's barlines; events
// and tempi follow them, every track is transcribed again, and undo gives the song back.
#include "TranscribeFixture.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/transcribe/AdjustmentBarlines.h"
#include "engine/transcribe/Transcription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QV::test {
namespace {

// Place reads a denominator of 0 in the meter as "no meter of its own" and then sets none on the
// barline.
struct Barline {
    int measure;
    int ticks; // -1: the measure-start position
    METER meter = METER();
};

// A test calls Make, then Place, then the analysis or the command, and reads the song back through
// the text helpers. The order matters: Place needs the conductor's measures, and Make replaces the
// whole song, so barlines placed before it would be lost.
class BarlineAdjustments : public TranscribeFixture {
public:
    // A song of four 4/4 measures at 500000 microseconds per quarter, one track with
    // quarter notes at the ticks.
    void Make(const std::vector<int>& onsets, const METER& meter = k4over4, int nMeasures = 4) {
        // MakeSong puts a new song, conductor and track into the fixture, which lets a test call
        // Make once per table row. With false it adds no tempo, so the one created next is the
        // only tempo in the song.
        MakeSong(meter, nMeasures, false);
        new CEventTempo(nullptr, conductor->GetEventStream(), 0, kDefaultTempo, false);
        // Onsets must be given in ascending order, as Note requires. Each note is released 240
        // ticks after its onset.
        for (int t : onsets) {
            Note(t, 60, t + 240);
        }
        track->SetName(nullptr, "Piano");
        ASSERT_TRUE(TranscribeTrack(&options, nullptr, track));
    }

    void Place(const std::vector<Barline>& barlines) {
        for (const Barline& b : barlines) {
            // The measure-start position and tick 0 are different times although both mean the
            // downbeat, so a negative value is needed to ask for the first.
            const TIMEVALUE time = b.ticks < 0 ? g_tvMeasureStart : TIMEVALUE(b.ticks);
            auto* p = new CEngraveAdjustmentBarline(
                nullptr, conductor->GetConductorMeasure(b.measure), time);
            if (b.meter.m_denominator != 0) {
                p->SetMeters(nullptr, b.meter, b.meter.GetBeamGrouping());
            }
        }
    }

    // "start meter" of each conductor measure.
    std::string Measures() const {
        std::string text;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            const CConductorMeasure* p = conductor->GetConductorMeasure(i);
            text += (text.empty() ? "" : " ") + std::to_string(p->GetStartTick()) + ' ' +
                    p->GetMeter().FormatNumerator() + '/' +
                    std::to_string(p->GetMeter().m_denominator);
        }
        return text;
    }

    // "tick=microseconds" of each tempo event.
    std::string Tempi() const {
        std::string text;
        for (const CEvent* p = conductor->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            // Events sharing a tick are each listed, in stream order, so a second tempo at tick 0
            // stays visible as in "0=125000 0=1".
            if (p->IsTempo()) {
                text += (text.empty() ? "" : " ") + std::to_string(p->GetTime()) + '=' +
                        std::to_string(static_cast<const CEventTempo*>(p)->GetMicroseconds());
            }
        }
        return text;
    }

    // The only track but the conductor.
    CTrack* Track() const {
        // Found through the track list rather than the pointer that Make left in the fixture, so
        // the helpers read what the song holds now, whether or not the command kept the same track
        // object.
        POSITION pos = nullptr;
        CTrackList* pList = song->GetTrackList();
        for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
            if (!p->IsConductor()) {
                return p;
            }
        }
        return nullptr;
    }

    // The note-on ticks of the track.
    std::string Onsets() const {
        std::string text;
        for (const CEvent* p = Track()->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsNoteOn()) {
                text += (text.empty() ? "" : " ") + std::to_string(p->GetTime());
            }
        }
        return text;
    }

    // Counts over all conductor measures, since one measure can hold several adjustment barlines
    // in a chain.
    int AdjustmentBarlineCount() const {
        int n = 0;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            for (auto* p = conductor->GetConductorMeasure(i)->GetFirstAdjustmentBarline();
                 p != nullptr; p = p->GetNext()) {
                ++n;
            }
        }
        return n;
    }
};

// The analysis: where each new measure starts in the old ticks and its meter, the last
// entry holding the extrapolated end of the measure the last barline starts.
TEST_F(BarlineAdjustments, AnalysisKeepsTheLastBarlineAndMarksDownbeats) {
    const METER k3over4Meter = k3over4;
    // The extra last entry repeats the length of the span before it: barlines at 480 and 1440 are
    // 960 apart, so the end is 1440 + 960 = 2400. With a lone barline at the downbeat there is no
    // such span, and its meter supplies the length, 1440 for 3/4. In the last row measure 2 starts
    // at 1920 + 1440 = 3360, so its barline stands at 4080, and the end is 4080 + 2160 = 6240.
    struct Case {
        const char* what;
        std::vector<Barline> barlines;
        std::vector<int> oldStarts;
        std::vector<int> lengths; // of the entries' meters
        bool bThreeFourFromMeasure1 = false;
    } cases[] = {
        {"one barline: measure 0 covers 0 to 480", {{0, 480}}, {0, 480, 960}, {1920, 1920, 1920}},
        {"the last barline is kept, the end extrapolated",
         {{0, 480}, {0, 1440}},
         {0, 480, 1440, 2400},
         {1920, 1920, 1920, 1920}},
        {"a barline at tick 0 marks the downbeat",
         {{0, 0}, {0, 960}},
         {0, 960, 1920},
         {1920, 1920, 1920}},
        {"the start position and tick 0 together make no empty measure",
         {{0, -1}, {0, 0}, {1, -1}},
         {0, 1920, 3840},
         {1920, 1920, 1920}},
        {"measures before the first barline stay measures",
         {{2, 480}},
         {0, 1920, 3840, 4320, 4800},
         {1920, 1920, 1920, 1920, 1920}},
        {"a barline's meter starts at it",
         {{0, 960, k3over4Meter}, {1, 0}},
         {0, 960, 1920, 2880},
         {1920, 1440, 1440, 1440}},
        {"a lone barline at the downbeat lasts its meter",
         {{0, 0, k3over4Meter}},
         {0, 1440},
         {1440, 1440}},
        {"without a meter of its own a barline goes on in the song's meter there",
         {{1, 0}, {2, 720}},
         {0, 1920, 4080, 6240},
         {1920, 1440, 1440, 1440},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make({});
        // The meter has to change before Place, because a barline's old tick depends on where its
        // measure starts.
        if (c.bThreeFourFromMeasure1) {
            conductor->SetMeter(1, 3, k3over4, k3over4.GetBeamGrouping(), true);
        }
        Place(c.barlines);
        CAdjustedMeasures a;
        ASSERT_TRUE(AnalyseAdjustmentBarlines(conductor, a));
        EXPECT_EQ(c.oldStarts, a.oldStarts);
        // Meters are compared by length in ticks, 1920 for 4/4 and 1440 for 3/4. There is one for
        // every entry of oldStarts, the extrapolated end included.
        std::vector<int> lengths;
        for (const METER& m : a.meters) {
            lengths.push_back(m.GetLengthTicks());
        }
        EXPECT_EQ(c.lengths, lengths);
        // n leaves out the last barline's start and the extrapolated end: starts 0, 480, 1440 and
        // 2400 give n = 2.
        EXPECT_EQ(static_cast<int>(c.oldStarts.size()) - 2, a.n);
    }
}

TEST_F(BarlineAdjustments, WithoutAdjustmentBarlinesNothingChanges) {
    Make({0, 480});
    CAdjustedMeasures a;
    // False is the answer for "nothing to do", and the command passes it on without touching the
    // song.
    EXPECT_FALSE(AnalyseAdjustmentBarlines(conductor, a));
    const Bytes before = SongBytes(*song);
    EXPECT_FALSE(DoBarlineAdjustments(conductor, Undo(), &options));
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

// Barlines set to the current ones describe the song as it is: applying them changes
// nothing, also across a change of meter.
TEST_F(BarlineAdjustments, BarlinesSetToTheCurrentOnesChangeNothing) {
    for (bool bMeterChange : {false, true}) {
        SCOPED_TRACE(bMeterChange ? "4/4 then 3/4" : "4/4");
        // The last onset, 4000, falls in measure 2 under both meters: 160 ticks into it when it
        // starts at 3840, and 640 ticks into it when 3/4 makes it start at 3360.
        Make({0, 480, 1920, 4000});
        if (bMeterChange) {
            conductor->SetMeter(1, 3, k3over4, k3over4.GetBeamGrouping(), true);
        }
        // Placed before the bytes are taken, so the adjustment barlines belong to the state that
        // must stay the same. When the command returns false it therefore leaves them standing.
        conductor->SetAdjustmentBarlinesToCurrent(nullptr);
        const Bytes before = SongBytes(*song);
        song->BeginTransaction("Do Barline Adjustments", 0);
        EXPECT_FALSE(DoBarlineAdjustments(conductor, Undo(), &options));
        song->EndTransaction(0, TRUE);
        EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    }
}

// The cases the command must meet: events keep their share of their measure, tempi keep
// the real timing, no tempo falls below 1, and the barlines are used up.
TEST_F(BarlineAdjustments, EventsAndTempiFollowTheNewMeasures) {
    // Ticks and tempi scale inversely. In the first row old ticks 0 to 480 fill a measure of 1920,
    // so 240 becomes 960 and 500000 becomes 125000. In the fourth row the spans from 1920 and from
    // 2880 both double: the tempo at 3360 moves to 3840 + 2 * 480 = 4800 and becomes 200000, while
    // the running 500000 is written as 250000 at 1920 and again at 3840. In the fifth row the note
    // at 1920, 480 past the last barline, lands at 3840 + 960 = 4800. In the last row a quarter of
    // 1 is held at 1.
    struct Case {
        const char* what;
        std::vector<int> onsets;
        std::vector<Barline> barlines;
        std::vector<std::pair<int, int>> tempi; // beyond the 500000 at tick 0: tick, value
        const char* measures;
        const char* tempiAfter;
        const char* onsetsAfter;
    } cases[] = {
        {"a first barline at 480: 240 lands at 960, the tempo quartered",
         {0, 240},
         {{0, 480}},
         {},
         "0 4/4 1920 4/4 3840 4/4 5760 4/4",
         "0=125000",
         "0 960"},
        {"halfway through an old measure lands halfway through the new one",
         {0, 480, 1440},
         {{0, 960}, {1, 0}},
         {},
         "0 4/4 1920 4/4 3840 4/4 5760 4/4",
         "0=250000",
         "0 960 2880"},
        {"a new measure twice as long: the tempo there halves",
         {0, 960, 1920},
         {{0, 960}, {1, 0}},
         {{960, 500000}},
         "0 4/4 1920 4/4 3840 4/4 5760 4/4",
         "0=250000 1920=250000",
         "0 1920 3840"},
        {"measures passed between tempo events get the running tempo scaled",
         {0, 1920},
         {{1, 0}, {1, 960}},
         {{1920 + 960 + 480, 400000}},
         "0 4/4 1920 4/4 3840 4/4 5760 4/4",
         "0=500000 1920=250000 3840=250000 4800=200000",
         "0 1920"},
        {"the user's last barline is a barline, the music after it keeps the pace before",
         {0, 480, 1440, 1920},
         {{0, 480}, {0, 1440}},
         {},
         "0 4/4 1920 4/4 3840 4/4 5760 4/4",
         "0=125000",
         "0 1920 3840 4800"},
        {"a tiny tempo never falls below 1",
         {0},
         {{0, 480}},
         {{0, 1}},
         "0 4/4 1920 4/4 3840 4/4 5760 4/4",
         "0=125000 0=1",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.onsets);
        // These join the 500000 from Make in the stream; the one at tick 0 in the last row comes
        // after it and does not replace it.
        for (const auto& [tick, value] : c.tempi) {
            new CEventTempo(nullptr, conductor->GetEventStream(), tick, value, false);
        }
        Place(c.barlines);
        song->EnableUndo(
            false); // the display of adjustment barlines off, and back on by the command
        song->SetShowAdjustmentBarlines(FALSE);
        song->EnableUndo(true);
        // The helper undoes and redoes the command before it returns, so the checks below read the
        // song in its redone state.
        ExpectExactUndo([&] { EXPECT_TRUE(DoBarlineAdjustments(conductor, Undo(), &options)); },
                        c.what, true);
        EXPECT_EQ(c.measures, Measures());
        EXPECT_EQ(c.tempiAfter, Tempi());
        EXPECT_EQ(c.onsetsAfter, Onsets());
        // Barlines that were applied are removed, unlike those of a command that found nothing to
        // change.
        EXPECT_EQ(0, AdjustmentBarlineCount());
        EXPECT_TRUE(song->IsShowAdjustmentBarlines());
    }
}

// The tracks come back transcribed under the new measures, in the track list's order,
// with their settings.
TEST_F(BarlineAdjustments, TracksAreTranscribedAgainInPlace) {
    Make({0, 240, 480});
    // This second track is never transcribed here, so finding it transcribed afterwards shows that
    // the command handles each track, not just those that had notation before.
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pSecond->SetName(nullptr, "Bass");
    pSecond->AddNote(nullptr, 240, 40, 100, 480, 64);
    Place({{0, 480}});
    ASSERT_TRUE(DoBarlineAdjustments(conductor, Undo(), &options));
    std::vector<std::string> names;
    POSITION pos = nullptr;
    for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = song->GetTrackList()->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            names.push_back(p->GetName());
            EXPECT_TRUE(p->IsTranscribed()) << p->GetName();
        }
    }
    EXPECT_EQ((std::vector<std::string>{"Piano", "Bass"}), names);
    // Notes() reads the fixture's pointer, so it is set to the track now in the list first.
    track = Track();
    // Everything is stretched by four: the note from 240 to 480 now runs from 960 to 1920, which
    // is 1:0. The one from 480 to 720 lies after the last barline, takes the same factor from the
    // extrapolated span, and ends at 1:960.
    EXPECT_EQ("0:0 60-0:960 | 0:960 60-1:0 | 1:0 60-1:960", Notes());
}

} // namespace
} // namespace QV::test
