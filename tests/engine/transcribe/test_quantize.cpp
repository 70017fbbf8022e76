#include "TranscribeFixture.h"

#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Splithnd.h"
#include "engine/transcribe/Transcription.h"

#include <memory>
#include <vector>

namespace QV::test {
namespace {

class RhythmQuantiser : public TranscribeFixture {
public:
    // Clusters at the ticks, quantised in the style: each as "m:t", with "/kind.place.span"
    // for a cluster in a tuplet.
    std::string Quantise(const METER& meter, const std::vector<int>& ticks, const char* style) {
        MakeSong(meter, 3, false);
        CNoteClusterArray clusters(conductor);
        for (int t : ticks) {
            auto* p = new CNoteCluster;
            p->m_nIndex = clusters.GetSize();
            p->m_nTick = t;
            p->m_nNoteCount = 1;
            clusters.Add(p);
        }
        options.SetRhythmStyle(style);
        clusters.QuantizeRhythm(&options, conductor);
        std::string text;
        for (int i = 0; i < clusters.GetSize(); ++i) {
            const CNoteCluster* p = clusters.GetAt(i);
            text += (i > 0 ? " " : "") + At(p->m_location);
            if (p->m_nTupletKind != 0) {
                text += '/' + std::to_string(p->m_nTupletKind) + '.' +
                        std::to_string(p->m_nTupletPlace) + '.' + std::to_string(p->m_nTupletSpan);
            }
        }
        return text;
    }
};

// Notes 5 ticks apart up to the middle of the fourth measure, at the slowest tempo a file
// can give (16.8 s a quarter, so the notes stand 175 ms apart and form clusters of their
// own): the clusters' grid pushes each one on from the one before, until the clusters
// that would stand too far after their notes sound with the one before. The rhythm still
// ends in the measure of the last note, and so does a split into hands, which transcribes
// each hand.
TEST_F(RhythmQuantiser, DenseClustersAtTheSlowestTempoMakeNoMeasureBeyondTheNotes) {
    for (const bool bSplit : {false, true}) {
        SCOPED_TRACE(bSplit ? "split into hands" : "transcription");
        MakeSong(k4over4, 4, false);
        new CEventTempo(nullptr, conductor->GetEventStream(), 0, 0xFFFFFF, false);
        for (int t = 0; t < 3 * 1920 + 960; t += 5) {
            Note(t, 48 + (t / 5) % 36, t + 5);
        }
        if (bSplit) {
            ASSERT_TRUE(TranscribeTrack(nullptr, nullptr, track));
            CTrack* pRight = nullptr;
            CTrack* pLeft = nullptr;
            ASSERT_EQ(1, SplitTrackIntoHands(track, nullptr, nullptr, &pRight, &pLeft));
        } else {
            const std::unique_ptr<CNoteClusterArray> clusters = Transcribe(nullptr);
            // Every note keeps a cluster; the last stands within the notes' last measure.
            int nNotes = 0;
            for (int i = 0; i < clusters->GetSize(); ++i) {
                nNotes += clusters->GetAt(i)->m_nNoteCount;
            }
            EXPECT_EQ(clusters->GetNoteArray().GetSize(), nNotes);
            EXPECT_LT(clusters->GetAt(clusters->GetSize() - 1)->m_nTick, 4 * 1920);
        }
        EXPECT_EQ(4, conductor->GetMeasureCount());
    }
}

TEST_F(RhythmQuantiser, PlacesClustersByTheStyleTables) {
    const METER k6over8 = METER::FromGroups(6, 0, 0, 0, 8);
    struct Case {
        const char* what;
        METER meter;
        std::vector<int> ticks;
        const char* style;
        const char* expected;
    };
    const Case cases[] = {
        {"quarters", k4over4, {0, 480, 960, 1440, 1920}, "Standard", "0:0 0:480 0:960 0:1440 1:0"},
        // The cluster at 800 ends an eighth triplet that the cluster at 480 starts.
        {"triplet on beat two",
         k4over4,
         {0, 480, 800, 960, 1440, 1920},
         "Standard",
         "0:0 0:480/3.0.480 0:800/3.480.480 0:960 0:1440 1:0"},
        {"the same in Swing",
         k4over4,
         {0, 480, 800, 960, 1440, 1920},
         "Swing",
         "0:0 0:480 0:720 0:960 0:1440 1:0"},
        {"eighth triplet",
         k4over4,
         {0, 480, 640, 800, 960, 1920},
         "Standard",
         "0:0 0:480/3.0.480 0:640/3.240.480 0:800/3.480.480 0:960 1:0"},
        // The search window of 78 ticks holds at tick 0, not the 32-tick rule.
        {"first cluster at 50", k4over4, {50, 960, 1920}, "Standard", "0:0 0:960 1:0"},
        // No cluster near tick 0: the interior clusters are found by search.
        {"nothing at 0", k4over4, {200, 480, 1920}, "Standard", "0:240 0:480 1:0"},
        // A lone cluster in a whole-measure block is placed in a block halved to 480.
        {"lone cluster", k4over4, {0, 1300, 1920}, "Standard", "0:0 0:1320 1:0"},
        // Blocks of 240 without boundary clusters: only Syncopated weighs their inner places.
        {"off the beat", k4over4, {0, 1040, 1300, 1920}, "Standard", "0:0 0:960 0:1200 1:0"},
        {"off the beat, syncopated",
         k4over4,
         {0, 1040, 1300, 1920},
         "Syncopated",
         "0:0 0:1020 0:1320 1:0"},
        {"6/8 eighths", k6over8, {0, 240, 480, 720, 1440}, "Standard", "0:0 0:240 0:480 0:720 1:0"},
        {"6/8 sixteenth", k6over8, {0, 100, 240, 1440}, "Standard", "0:0 0:120 0:240 1:0"},
        // Notes exactly on a sixteenth of the grid with nothing on the beats stay there.
        {"lone sixteenths", k4over4, {120, 360, 1920}, "Standard", "0:120 0:360 1:0"},
        {"off-beat sixteenths",
         k4over4,
         {120, 360, 600, 840, 1080, 1320, 1560, 1800, 1920},
         "Standard",
         "0:120 0:360 0:600 0:840 0:1080 0:1320 0:1560 0:1800 1:0"},
        {"a sixteenth after the beat",
         k4over4,
         {0, 600, 840, 1440, 1920},
         "Standard",
         "0:0 0:600 0:840 0:1440 1:0"},
        {"second measure",
         k3over4,
         {0, 1440, 1700, 1920, 2880},
         "Standard",
         "0:0 1:0 1:240 1:480 2:0"},
        // The cluster at 861 ends its block at 960, where no cluster was found; the next
        // block's first cluster goes after it, not onto it (the two notes became one).
        {"a block's end taken",
         k3over4,
         {0, 600, 861, 1065, 1300, 1440},
         "Standard",
         "0:0 0:600 0:960 0:1080 0:1320 1:0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Quantise(c.meter, c.ticks, c.style)) << c.what;
    }
}

TEST_F(RhythmQuantiser, BoundarySearchWindowAndReach) {
    MakeSong(k4over4, 2, false);
    CNoteClusterArray clusters(conductor);
    for (int t : {0, 980, 1000, 1100}) {
        auto* p = new CNoteCluster;
        p->m_nTick = t;
        clusters.Add(p);
    }
    clusters.QuantizeRhythm(&options, conductor);
    struct Case {
        int target, start;
        bool bAnyInWindow;
        int expected;
    };
    const Case cases[] = {
        {960, 0, false, 1},   // 20 after the target: a boundary
        {1040, 0, false, -1}, // the nearest, 1000, lies 40 before it: too far
        {1040, 0, true, 2},   // but inside the window of 78
        {960, 2, false, -1},  // the search starts at index 2
        {1178, 0, true, 3},   // 78 away: still in the window
        {1179, 0, true, -1},  // 79 away
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, clusters.FindBoundaryCluster(c.target, c.start, c.bAnyInWindow))
            << c.target;
    }
    // A higher free-tempo score wins over nearness.
    clusters.GetAt(2)->m_nScore = 5;
    EXPECT_EQ(2, clusters.FindBoundaryCluster(990, 0, true));
}

} // namespace
} // namespace QV::test
