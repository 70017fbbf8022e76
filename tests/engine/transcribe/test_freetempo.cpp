// The free-tempo stage and its parts over synthetic performances timed in milliseconds:
// duration chains, pulse weights, meter inference, link lengths, and the whole stage on
// a song (its ticks, tempo events and meter, and undo).
#include "TranscribeFixture.h"

#include "engine/song/Trcklist.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/transcribe/DURCHAIN.h"
#include "engine/transcribe/METROLES.h"
#include "engine/transcribe/Transcription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// One played note: onset and length in ms, pitch and velocity.
struct Played {
    int ms;
    int length = 200;
    int pitch = 60;
    int velocity = 100;
};

// A song whose conductor has no measures yet (a take into an empty song) and one track of
// notes timed in milliseconds.
class FreeTempo : public ::testing::Test {
public:
    FreeTempo() { NewSong(); }

    void NewSong() {
        track = nullptr;
        song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
        conductor = song->GetConductor();
        track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    }

    void Play(const std::vector<Played>& notes) {
        for (const Played& p : notes) {
            track->AddNote(nullptr, p.ms, p.pitch, p.velocity, p.ms + p.length, 64);
        }
    }
    // Notes of one pitch every nStep ms, from 0.
    void PlaySteady(int nCount, int nStep, int nLength = 200) {
        for (int i = 0; i < nCount; ++i) {
            track->AddNote(nullptr, i * nStep, 60, 100, i * nStep + nLength, 64);
        }
    }

    std::unique_ptr<CNoteClusterArray> Clusters() {
        auto clusters = std::make_unique<CNoteClusterArray>(conductor);
        clusters->FillFromTrack(track, false);
        clusters->BuildClusters();
        return clusters;
    }

    // The tempo events of the conductor as "tick:us", and whether it holds anything else.
    std::string Tempi(bool* pbOthers = nullptr) const {
        std::string text;
        bool bOthers = false;
        for (const CEvent* p = conductor->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsTempo()) {
                text += (text.empty() ? "" : " ") + std::to_string(p->GetTime()) + ':' +
                        std::to_string(static_cast<const CEventTempo*>(p)->GetMicroseconds());
            } else {
                bOthers = true;
            }
        }
        if (pbOthers != nullptr) {
            *pbOthers = bOthers;
        }
        return text;
    }
    // The note-on ticks of the track.
    std::vector<int> Onsets() const {
        std::vector<int> ticks;
        for (const CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsNoteOn()) {
                ticks.push_back(p->GetTime());
            }
        }
        return ticks;
    }
    std::string Meter() const {
        METER meter;
        conductor->GetMeter(meter, 0);
        return meter.FormatNumerator() + '/' + std::to_string(meter.m_denominator);
    }

    CommandLog log;
    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CConductor* conductor = nullptr;
    CTrack* track = nullptr;
};

// Each chain as the indices of its clusters, "0-1-2 3-4-5".
std::string Chains(const CNoteClusterArray& clusters) {
    std::string text;
    for (int i = 0; i < clusters.GetSize(); ++i) {
        for (const CDurationChain* c : clusters.GetAt(i)->m_startChains) {
            text += text.empty() ? "" : " ";
            for (int k = 0; k < c->GetCount(); ++k) {
                text += (k > 0 ? "-" : "") + std::to_string(c->GetAt(k)->m_nIndex);
            }
        }
    }
    return text;
}

TEST(DurationChainTolerance, FallsFromAQuarterToAnEighthAndIsTruncated) {
    const std::vector<std::pair<int, int>> cases = {
        {100, 25},  {125, 31},  {126, 31},   {200, 48},   {300, 67},
        {500, 101}, {750, 123}, {1000, 125}, {1001, 125}, {3000, 125},
    };
    for (const auto& [ms, tolerance] : cases) {
        EXPECT_EQ(tolerance, DurationChainTolerance(ms)) << ms;
    }
}

TEST_F(FreeTempo, DurationChainsJoinNearlyEqualIntervals) {
    struct Case {
        const char* what;
        std::vector<Played> notes;
        const char* chains;
        int heavy = -1; // a cluster that weighs more than the others
    };
    const Case cases[] = {
        {"two clusters", {{0}, {500}}, ""},
        {"three steady", {{0}, {500}, {1000}}, "0-1-2"},
        {"a fourth extends the chain", {{0}, {500}, {1000}, {1500}}, "0-1-2-3"},
        {"3000 ms apart", {{0}, {3000}, {6000}}, "0-1-2"},
        {"630 after 500 is too far", {{0}, {500}, {1130}}, ""},
        // Both 0 and 50 lie within the window before 500: of equal weights the nearer is
        // linked, else the heavier.
        {"nearer of equal weights", {{0, 100}, {50, 100}, {500, 100}, {940, 100}}, "1-2-3"},
        {"heavier of two", {{0, 100}, {50, 100}, {500, 100}, {940, 100}}, "0-2-3", 0},
        // Two links through one cluster: the second extends the chain the first ended.
        {"links merge",
         {{0, 100}, {500, 100}, {550, 100}, {1000, 100}, {1480, 100}},
         "0-1-3-4 2-3-4"},
        // Eighths under quarters: a chain of each speed, in start-list order.
        {"two speeds", {{0}, {250}, {500}, {750}, {1000}}, "0-1-2-3-4 0-2-4"},
    };
    for (const Case& c : cases) {
        NewSong();
        Play(c.notes);
        auto clusters = Clusters();
        if (c.heavy >= 0) {
            clusters->GetAt(c.heavy)->m_nScore = 10;
        }
        clusters->BuildDurationChains();
        EXPECT_EQ(c.chains, Chains(*clusters)) << c.what;
    }
}

TEST_F(FreeTempo, ChainLookupsAndIndexing) {
    Play({{0}, {250}, {500}, {750}, {1000}});
    auto clusters = Clusters();
    clusters->BuildDurationChains();
    clusters->IndexChainLinks();
    // Cluster 2 has a successor in both chains, ordered by their first clusters; the last
    // cluster in none.
    EXPECT_EQ(2u, clusters->GetAt(2)->m_throughChains.size());
    EXPECT_TRUE(clusters->GetAt(4)->m_throughChains.empty());
    const CDurationChain* pQuarters = clusters->GetAt(0)->m_startChains[1];
    EXPECT_EQ(clusters->GetAt(4), pQuarters->GetSuccessor(clusters->GetAt(2)));
    EXPECT_EQ(nullptr, pQuarters->GetSuccessor(clusters->GetAt(4)));
    // Nearest without the last element; the earlier of equal distances.
    EXPECT_EQ(clusters->GetAt(2), pQuarters->FindNearest(1000, false));
    EXPECT_EQ(clusters->GetAt(4), pQuarters->FindNearest(1000, true));
    EXPECT_EQ(clusters->GetAt(0), pQuarters->FindNearest(250, false));
    EXPECT_TRUE(FailsIn([&] { pQuarters->GetSuccessor(clusters->GetAt(1)); }, "DURCHAIN"));
}

// The weights of one cue for every cluster, "50 0 ...".
std::string Weights(const CNoteClusterArray& clusters, int nCue) {
    std::string text;
    for (int i = 0; i < clusters.GetSize(); ++i) {
        text += (i > 0 ? " " : "") + std::to_string(clusters.GetAt(i)->m_nWeights[nCue]);
    }
    return text;
}

TEST_F(FreeTempo, PulseWeightCues) {
    enum { kRing, kLow, kVelocity, kCount };
    struct Case {
        const char* what;
        std::vector<Played> notes;
        int cue;
        const char* weights;
    };
    const Case cases[] = {
        // Equal velocities stand above their faded neighbours alike.
        {"equally loud", {{0}, {500}, {1000}, {1500}}, kVelocity, "50 50 50 50"},
        {"constant low note", {{0}, {500}, {1000}, {1500}}, kLow, "0 0 0 0"},
        // The first cluster rises from silence; the last keeps 0.
        {"ring after a long gap",
         {{0, 100}, {500, 100}, {1000, 100}, {2000, 100}, {2500, 100}},
         kRing,
         "50 0 50 0 0"},
        {"a held note rings",
         {{0, 100}, {500, 1400}, {1000, 100}, {1500, 100}},
         kRing,
         "27 50 0 0"},
        // 100 against 60 at 500 ms (faded to 45) stands out by 55, the most of all; the
        // third cluster stands 4 above the first one's 100 faded over 1000 ms.
        {"accents",
         {{0, 200, 60, 100},
          {500, 200, 60, 60},
          {1000, 200, 60, 60},
          {1500, 200, 60, 60},
          {2000, 200, 60, 100},
          {2500, 200, 60, 60}},
         kVelocity,
         "50 0 3 0 50 0"},
        // 1000 ms after the start the window looks 3000 ms ahead: 127 at 2999 ms fades to
        // 7 (prominence 93 of 121), at 3001 ms it does not count (100 of 121).
        {"forward window, inside",
         {{0, 200, 60, 1}, {1000, 200, 60, 100}, {3999, 200, 60, 127}},
         kVelocity,
         "0 38 50"},
        {"forward window, outside",
         {{0, 200, 60, 1}, {1000, 200, 60, 100}, {4001, 200, 60, 127}},
         kVelocity,
         "0 41 50"},
        // 5000 ms after the start nothing ahead counts: 50 of 89, not 0 below the 127.
        {"no forward window",
         {{0, 200, 60, 1}, {5000, 200, 60, 50}, {5500, 200, 60, 127}},
         kVelocity,
         "0 28 50"},
        {"a low bass note", {{0, 200, 36}, {500}, {1000}, {1500}}, kLow, "50 0 0 0"},
        {"a chord of three",
         {{0, 200, 60}, {0, 200, 64}, {0, 200, 67}, {500}, {1000}, {1500}},
         kCount,
         "33 0 0 0"},
    };
    for (const Case& c : cases) {
        NewSong();
        Play(c.notes);
        auto clusters = Clusters();
        clusters->ComputePulseWeights();
        EXPECT_EQ(c.weights, Weights(*clusters, c.cue)) << c.what;
        for (int i = 0; i < clusters->GetSize(); ++i) {
            const CNoteCluster* p = clusters->GetAt(i);
            EXPECT_EQ(p->m_nWeights[0] + p->m_nWeights[1] + p->m_nWeights[2] + p->m_nWeights[3],
                      p->m_nScore)
                << c.what;
        }
    }
}

TEST_F(FreeTempo, PulseWeightsNeedTwoClusters) {
    Play({{0}});
    auto clusters = Clusters();
    EXPECT_TRUE(FailsIn([&] { clusters->ComputePulseWeights(); }, "PULSE"));
    EXPECT_TRUE(FailsIn([&] { clusters->BuildDurationChains(); }, "DURCHAIN"));
}

TEST_F(FreeTempo, MeterFromWeightsOnTheTickGrid) {
    struct Case {
        const char* what;
        std::vector<int> ticks;
        std::vector<int> weights; // repeated over the ticks
        const char* meter;
        int firstTick;                       // after the downbeat shift
        std::vector<int> velocities = {100}; // the loudest of each cluster, repeated
        // From this cluster on every tick lies a sixteenth later, as after a link sized a
        // sixteenth long, and each cluster is a beat (0: the ticks as they stand).
        int lateFrom = 0;
    };
    const std::vector<int> quarters = [] {
        std::vector<int> t;
        for (int i = 0; i < 24; ++i) {
            t.push_back(480 * i);
        }
        return t;
    }();
    const Case cases[] = {
        // The denser grid collects more pairs and a later equal phase does not replace
        // phase 0; the first cluster is the downbeat, so the ticks move a whole measure.
        {"steady quarters", quarters, {10}, "2/4", 960},
        // Gaps longer than every period: each level keeps its first size at phase 0, the
        // downbeat is the grid phase (70).
        {"no consecutive grid points", {70, 70 + 3120, 70 + 6480, 70 + 9840}, {10}, "2/4", 960},
        {"accent every third quarter", quarters, {100, 10, 10}, "3/4", 1440},
        // Every other bar's downbeat lighter is still one bar of 3/4, not 6/4: the third
        // level takes its plain sums, so a grid of every bar collects twice the pairs.
        {"alternate downbeats lighter", quarters, {100, 10, 10, 70, 10, 10}, "3/4", 1440},
        {"accent every fourth quarter", quarters, {100, 10, 10, 10}, "4/4", 1920},
        // A lighter third beat: the bar's grid, counted for its fewer points, outweighs
        // the half-note grid (4/4 played with its usual accents).
        {"accents on one and three", quarters, {100, 10, 30, 10}, "4/4", 1920},
        // Equal accents on one and three are two measures of 2/4.
        {"equal accents on one and three", quarters, {100, 10, 100, 10}, "2/4", 960},
        // Heavier every other measure (the harmony changing every two measures of 2/4) but
        // played as loud on every one: 2/4.
        {"one and three played alike", quarters, {100, 10, 60, 10}, "2/4", 960, {90, 78, 89, 78}},
        // The third beat played half as loud again over the others as the first: 4/4.
        {"one louder than three", quarters, {100, 10, 60, 10}, "4/4", 1920, {90, 78, 84, 78}},
        // As loud on one and three on the whole, but too scattered to tell: 4/4.
        {"one and three scattered",
         quarters,
         {100, 10, 60, 10},
         "4/4",
         1920,
         {110, 78, 70, 78, 70, 78, 110, 78}},
        // The strong beats lie one quarter after the first cluster: an upbeat.
        {"upbeat before 3/4", quarters, {10, 100, 10}, "3/4", 960},
        // Sixteen beats a sixteenth late hold most of the downbeats, but the bars are laid
        // over the beats put back onto the eighths: the first cluster is still a downbeat.
        {"beats a sixteenth late", quarters, {100, 10, 30, 10}, "4/4", 1920, {100}, 8},
    };
    for (const Case& c : cases) {
        NewSong();
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            track->AddNote(nullptr, int(i) * 500, 60, 100, int(i) * 500 + 200, 64);
        }
        auto clusters = Clusters();
        const int n = clusters->GetSize();
        for (int i = 0; i < n; ++i) {
            clusters->GetAt(i)->m_nTick =
                c.ticks[i] + (c.lateFrom > 0 && i >= c.lateFrom ? 120 : 0);
            clusters->GetAt(i)->m_nScore = c.weights[i % c.weights.size()];
            clusters->GetAt(i)->m_nHighestVelocity = c.velocities[i % c.velocities.size()];
        }
        for (int i = 0; c.lateFrom > 0 && i + 1 < n; ++i) {
            clusters->GetAt(i)->m_nNextBeat = i + 1;
            clusters->GetAt(i)->m_nLinkTicks =
                clusters->GetAt(i + 1)->m_nTick - clusters->GetAt(i)->m_nTick;
        }
        METER meter;
        clusters->InferMeter(meter, true);
        EXPECT_EQ(c.meter, meter.FormatNumerator() + '/' + std::to_string(meter.m_denominator))
            << c.what;
        EXPECT_FALSE(meter.m_bShowAsSymbol) << c.what;
        EXPECT_EQ(c.firstTick, clusters->GetAt(0)->m_nTick) << c.what;
        EXPECT_EQ(c.ticks[1] - c.ticks[0],
                  clusters->GetAt(1)->m_nTick - clusters->GetAt(0)->m_nTick)
            << c.what;
    }
}

TEST(LinkLengths, PlainAndTripletValuesAreValid) {
    for (int t : {15, 30, 60, 120, 240, 480, 960, 1920, 20, 40, 80, 160, 320, 640, 1280}) {
        EXPECT_TRUE(IsValidLinkLength(t)) << t;
    }
    for (int t : {0, 10, 25, 45, 90, 100, 180, 360, 720, 1440, 600}) {
        EXPECT_FALSE(IsValidLinkLength(t)) << t;
    }
}

TEST(LinkLengths, TheFirstLinkSeedsItsChain) {
    for (const auto& [ms, ticks] : std::vector<std::pair<int, int>>{
             {700, 480}, {730, 960}, {40, 30}, {361, 480}, {720, 480}, {360, 240}}) {
        CNoteCluster f;
        CNoteCluster g;
        g.m_nTimeMs = ms;
        CDurationChain chain;
        CMapDurationChainToLinkLength map;
        EXPECT_EQ(ticks, map.GetLinkLength(&chain, &f, &g)) << ms;
        EXPECT_EQ(ticks, map.Lookup(&chain)) << ms;
    }
}

// Four clusters the given milliseconds apart, linked into the chain in order.
void ChainEvenly(CNoteCluster (&clusters)[4], int nMsApart, CDurationChain& chain) {
    for (int i = 0; i < 4; ++i) {
        clusters[i].m_nIndex = i;
        clusters[i].m_nTimeMs = nMsApart * i;
        chain.AddTail(&clusters[i]);
    }
}

TEST(LinkLengths, SpanSizedFromATripletChainUsesThreeOfItsUnits) {
    // A chain of 200 ms links mapped to 160 ticks (triplet eighths at 600 ms a quarter):
    // the unit becomes 480 ticks over 600 ms, and 1200 ms at that tempo is a half note.
    CNoteCluster c[4];
    CDurationChain chain;
    ChainEvenly(c, 200, chain);
    CNoteCluster f;
    CNoteCluster g;
    g.m_nTimeMs = 1200;
    CMapDurationChainToLinkLength map;
    map.SetAt(&chain, 160);
    EXPECT_EQ(960, map.SizeSpan(&f, &g, 600));
    // Shorter than the unit: a divisor that is itself a plain or triplet value.
    g.m_nTimeMs = 300;
    EXPECT_EQ(240, map.SizeSpan(&f, &g, 600));
}

TEST(LinkLengths, ABeatHeldLongerIsSizedByTheRatioToTheTempo) {
    // A chain of quarters at 500 ms: a span held 40% longer is still one beat (by the
    // difference in milliseconds it would be nearer to two); held 2.2 times as long it
    // is two.
    CNoteCluster c[4];
    CDurationChain chain;
    ChainEvenly(c, 500, chain);
    CMapDurationChainToLinkLength map;
    map.SetAt(&chain, 480);
    for (const auto& [ms, ticks] : std::vector<std::pair<int, int>>{{700, 480}, {1100, 960}}) {
        CNoteCluster f;
        CNoteCluster g;
        f.m_nTimeMs = 1500;
        g.m_nTimeMs = 1500 + ms;
        EXPECT_EQ(ticks, map.SizeSpan(&f, &g, 500)) << ms;
    }
}

TEST_F(FreeTempo, OfEqualPathTotalsTheLinkNearerToHalfASecondWins) {
    Play({{0}, {610}, {1100}});
    for (bool bNearFirst : {true, false}) {
        auto clusters = Clusters();
        CDurationChain a;
        CDurationChain b;
        CNoteCluster* pTo = clusters->GetAt(2);
        if (bNearFirst) {
            pTo->AddIncomingLink(clusters->GetAt(1), &a, 2);
            pTo->AddIncomingLink(clusters->GetAt(0), &b, 2);
        } else {
            pTo->AddIncomingLink(clusters->GetAt(0), &b, 2);
            pTo->AddIncomingLink(clusters->GetAt(1), &a, 2);
        }
        // The same chain again keeps one link with the greater score.
        pTo->AddIncomingLink(clusters->GetAt(1), &a, 1);
        clusters->ScoreBestLinks();
        ASSERT_NE(nullptr, pTo->m_pBestLink);
        EXPECT_EQ(clusters->GetAt(1), pTo->m_pBestLink->m_pFrom) << bNearFirst;
        EXPECT_EQ(2, pTo->m_nPathScore);
        EXPECT_EQ(0, clusters->GetAt(1)->m_nPathScore);
    }
}

TEST_F(FreeTempo, TicksBetweenBeatsDoNotOverflowOnALongLink) {
    Play({{0}, {50000}, {100000}});
    auto clusters = Clusters();
    clusters->GetAt(0)->m_nLinkTicks = 96000;
    clusters->GetAt(0)->m_nNextBeat = 2;
    clusters->AssignTicksFromLinks();
    EXPECT_EQ(48000, clusters->GetAt(1)->m_nTick);
    EXPECT_EQ(96000, clusters->GetAt(2)->m_nTick);
}

TEST_F(FreeTempo, SteadyTakeGetsOneTempoEventAndTheMeter) {
    // 24 quarters at 500 ms: far past the nine beats after which a 32-bit prediction
    // would overflow and write further tempo events.
    // A controller before the first note takes the first cluster's tick.
    new CEventControlChange(nullptr, track->GetEventStream(), 0, 7, 90, false);
    for (int i = 0; i < 24; ++i) {
        track->AddNote(nullptr, 300 + 500 * i, 60, 100, 300 + 500 * i + 200, 64);
    }
    TranscribeFreeTempo(song->GetTrackList());
    bool bOthers = true;
    EXPECT_EQ("960:500000", Tempi(&bOthers));
    EXPECT_FALSE(bOthers);
    EXPECT_EQ("2/4", Meter());
    EXPECT_EQ(1, conductor->GetMeasureCount());
    const std::vector<int> onsets = Onsets();
    ASSERT_EQ(24u, onsets.size());
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(960 + 480 * i, onsets[i]) << i;
    }
    const CEvent* pFirst = track->GetEventStream()->GetFirst();
    ASSERT_FALSE(pFirst->IsNoteOn());
    EXPECT_EQ(960, pFirst->GetTime());
    // The last note-off lies after the last cluster: extrapolated at the same tempo.
    EXPECT_EQ(960 + 480 * 23 + 192, track->GetEventStream()->GetLast()->GetTime());
}

TEST_F(FreeTempo, ATakeWithALongPauseComesThroughAtItsTempo) {
    // Sixteen quarters at 500 ms, two minutes of silence, sixteen more.
    for (int i = 0; i < 32; ++i) {
        const int ms = 500 * i + (i >= 16 ? 120000 : 0);
        track->AddNote(nullptr, ms, i % 4 == 0 ? 48 : 60, i % 4 == 0 ? 110 : 80, ms + 300, 64);
    }
    ASSERT_NO_THROW(TranscribeFreeTempo(song->GetTrackList())) << LastErrorText();
    const std::vector<int> onsets = Onsets();
    ASSERT_EQ(32u, onsets.size());
    for (int i = 1; i < 32; ++i) {
        if (i != 16) {
            EXPECT_EQ(480, onsets[i] - onsets[i - 1]) << i;
        }
    }
    // The pause lasts as many quarters as the tempo gives it.
    EXPECT_NEAR(120500 * 480 / 500, onsets[16] - onsets[15], 480);
}

// The first link's length gives the note values only up to an octave: a slow take keeps
// its beats as quarters, with its measures as played, where the length of its first link
// alone would make them half notes; a fast waltz keeps them too, where a dotted quarter
// would stand for each bar; and a quick 4/4 with an eighth after every beat keeps its
// quarters, where half notes with sixteenths under them would lie nearer a slow beat.
TEST_F(FreeTempo, SlowAndFastTakesKeepTheirBeatsAsQuarters) {
    struct Case {
        int nBeatMs;
        int nBeats; // a loud low note on the first, soft ones after it
        const char* meter;
        bool bEighths; // a soft eighth after every beat
    };
    // 4/4 at 66 a minute; a waltz at 168; 4/4 at 132 in eighths.
    for (const Case& c :
         {Case{900, 4, "4/4", false}, Case{357, 3, "3/4", false}, Case{454, 4, "4/4", true}}) {
        NewSong();
        for (int i = 0; i < 48; ++i) {
            const int ms = c.nBeatMs * i;
            const bool bOne = i % c.nBeats == 0;
            track->AddNote(nullptr, ms, bOne ? 43 : 67, bOne ? 120 : 60,
                           ms + (bOne ? c.nBeatMs * 3 / 2 : c.nBeatMs / 2), 64);
            if (c.bEighths) {
                track->AddNote(nullptr, ms + c.nBeatMs / 2, 72, 50, ms + c.nBeatMs * 3 / 4, 64);
            }
        }
        ASSERT_NO_THROW(TranscribeFreeTempo(song->GetTrackList())) << LastErrorText();
        const std::string tempi = Tempi();
        EXPECT_EQ(std::to_string(c.nBeatMs * 1000), tempi.substr(tempi.find(':') + 1)) << c.meter;
        EXPECT_EQ(c.meter, Meter());
        const std::vector<int> onsets = Onsets();
        const int nPerBeat = c.bEighths ? 2 : 1;
        ASSERT_EQ(size_t(48 * nPerBeat), onsets.size());
        for (size_t i = 1; i < onsets.size(); ++i) {
            EXPECT_EQ(480 / nPerBeat, onsets[i] - onsets[i - 1]) << c.meter << ' ' << i;
        }
        // The first loud note starts a measure.
        EXPECT_EQ(0, onsets[0] % (480 * c.nBeats)) << c.meter;
    }
}

// A slow tune over broken eighths: the eighths divide its quarters, the tune and the bass
// on them, where the eighths alone, at half a second each, would stay quarters.
TEST_F(FreeTempo, RunningEighthsUnderASlowTuneDivideItsBeats) {
    // 4/4 at 60 a minute: a low loud note on one, a tune note on every quarter, a soft
    // eighth between.
    for (int i = 0; i < 64; ++i) {
        const int ms = 500 * i;
        track->AddNote(nullptr, ms, i % 8 == 0 ? 40 : 55, i % 8 == 0 ? 110 : 60, ms + 450, 64);
        if (i % 2 == 0) {
            track->AddNote(nullptr, ms, 72 + i % 5, 90, ms + 950, 64);
        }
    }
    ASSERT_NO_THROW(TranscribeFreeTempo(song->GetTrackList())) << LastErrorText();
    EXPECT_EQ("4/4", Meter());
    const std::vector<int> onsets = Onsets();
    ASSERT_EQ(96u, onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i) {
        EXPECT_EQ(onsets[0] + 240 * int(i / 3 * 2 + (i % 3 == 2 ? 1 : 0)), onsets[i]) << i;
    }
    // Every low note starts a measure.
    for (size_t i = 0; i < onsets.size(); i += 12) {
        EXPECT_EQ(0, onsets[i] % 1920) << i;
    }
}

// A take into a song that already has measures: the meter found governs them, so that
// the accented notes stand on barlines.
TEST_F(FreeTempo, ATakeIntoEmptyMeasuresGetsTheMeterItWasPlayedIn) {
    const METER fourFour = METER::FromGroups(4, 0, 0, 0, 4);
    conductor->AppendMeasures(nullptr, 8, &fourFour);
    track->GetMeasure(7, nullptr, true);
    // A waltz: a loud low note on one, two soft chords.
    for (int i = 0; i < 24; ++i) {
        const int ms = 500 * i;
        const bool bOne = i % 3 == 0;
        track->AddNote(nullptr, ms, bOne ? 43 : 67, bOne ? 120 : 60, ms + (bOne ? 1400 : 200), 64);
    }
    TranscribeFreeTempo(song->GetTrackList());
    ASSERT_EQ(8, conductor->GetMeasureCount());
    for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
        METER meter;
        conductor->GetMeter(meter, m);
        EXPECT_EQ("3/4", meter.FormatNumerator() + '/' + std::to_string(meter.m_denominator)) << m;
    }
    const std::vector<int> onsets = Onsets();
    ASSERT_EQ(24u, onsets.size());
    for (int i = 0; i < 24; i += 3) {
        CLocation at;
        conductor->TicksToLocation(onsets[i], at);
        EXPECT_TRUE(at.m_offset.IsZero()) << i;
    }
}

// A phrase that ends on a beat held twice as long, on its last two beats each held twice
// as long, or on a half note held half as long again (as long as three beats), is barred
// as played: the held notes keep their beats, so that the loud notes after them still
// start their measures.
TEST_F(FreeTempo, BeatsHeldAtAPhrasesEndAddNoBeatToTheirMeasure) {
    struct Case {
        const char* what;
        int nHeldQuarters; // the fourth measure's last quarters that are held
        int nHeldMs;       // how long each is held
        bool bHalfNote;    // the held quarters are one half note, the eighths run up to it
    };
    for (const Case& c :
         {Case{"one beat twice", 1, 1200, false}, Case{"two beats twice", 2, 1200, false},
          Case{"a half note half as long again", 2, 900, true}}) {
        NewSong();
        // Eight measures of 4/4 at 600 ms a quarter, a loud low note on one.
        int ms = 0;
        std::vector<int> eighths; // the eighth each onset starts on, in time order
        for (int i = 0; i < 32; ++i) {
            const bool bHeld = i >= 16 - c.nHeldQuarters && i < 16;
            if (!(c.bHalfNote && bHeld && i != 16 - c.nHeldQuarters)) {
                const bool bOne = i % 4 == 0;
                track->AddNote(nullptr, ms, bOne ? 43 : 67, bOne ? 120 : 60,
                               ms + (bOne ? 1400 : 450), 64);
                eighths.push_back(2 * i);
            }
            if (c.bHalfNote && i >= 12 && i < 16 - c.nHeldQuarters) {
                track->AddNote(nullptr, ms + 300, 64, 50, ms + 550, 64);
                eighths.push_back(2 * i + 1);
            }
            ms += bHeld ? c.nHeldMs : 600;
        }
        ASSERT_NO_THROW(TranscribeFreeTempo(song->GetTrackList())) << LastErrorText();
        EXPECT_EQ("4/4", Meter()) << c.what;
        const std::vector<int> onsets = Onsets();
        ASSERT_EQ(eighths.size(), onsets.size()) << c.what;
        for (size_t i = 1; i < onsets.size(); ++i) {
            EXPECT_EQ(240 * (eighths[i] - eighths[i - 1]), onsets[i] - onsets[i - 1])
                << c.what << ' ' << eighths[i];
        }
        for (size_t i = 0; i < onsets.size(); ++i) {
            CLocation at;
            conductor->TicksToLocation(onsets[i], at);
            EXPECT_EQ(eighths[i] % 8 == 0, at.m_offset.IsZero()) << c.what << ' ' << eighths[i];
        }
    }
}

TEST_F(FreeTempo, TempoChangesFollowTheBeats) {
    // Eight quarters at 500 ms, then eight at 600 ms.
    int ms = 0;
    for (int i = 0; i < 16; ++i) {
        track->AddNote(nullptr, ms, 60, 100, ms + 200, 64);
        ms += i < 8 ? 500 : 600;
    }
    TranscribeFreeTempo(song->GetTrackList());
    const std::vector<int> onsets = Onsets();
    ASSERT_EQ(16u, onsets.size());
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(480, onsets[i] - onsets[i - 1]) << i;
    }
    EXPECT_EQ(std::to_string(onsets[0]) + ":500000 " + std::to_string(onsets[8]) + ":600000",
              Tempi());
}

TEST_F(FreeTempo, WithoutBeatsTheTakeKeepsFourFourAtHalfASecondAQuarter) {
    struct Case {
        const char* what;
        std::vector<Played> notes;
    };
    const Case cases[] = {
        {"one chord", {{1000, 500, 60}, {1000, 500, 64}}},
        {"two notes", {{0}, {500}}},
        {"no two intervals agree", {{0}, {500}, {1130}}},
    };
    for (const Case& c : cases) {
        NewSong();
        Play(c.notes);
        bool bOthers = true;
        ASSERT_NO_THROW(TranscribeFreeTempo(song->GetTrackList())) << c.what;
        EXPECT_EQ("0:500000", Tempi(&bOthers)) << c.what;
        EXPECT_FALSE(bOthers) << c.what;
        EXPECT_EQ("4/4", Meter()) << c.what;
        // 0.96 ticks a millisecond, rounded.
        std::vector<int> expected;
        for (const Played& p : c.notes) {
            expected.push_back((p.ms * 96 + 50) / 100);
        }
        EXPECT_EQ(expected, Onsets()) << c.what;
    }
}

TEST_F(FreeTempo, TheDriverTranscribesATakeWithoutBeatsAndUndoesExactly) {
    Play({{1000, 500, 60}});
    CTranscriptionOptions options;
    const Bytes before = SongBytes(*song);
    song->BeginTransaction("Transcribe", 0);
    ClearLastError();
    ASSERT_EQ(1,
              TranscribeSong(&options, nullptr, false, true, song->GetTrackList(), -1, 0, false));
    EXPECT_FALSE(HasLastError());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    ExpectUndoAndRedo(undo, *song, before, SongBytes(*song));
}

TEST_F(FreeTempo, TheStageUndoesToTheSongsBytes) {
    // Into a song without measures, and into one of empty measures that the stage replaces.
    for (const int nMeasures : {0, 4}) {
        SCOPED_TRACE(nMeasures);
        NewSong();
        const METER fourFour = METER::FromGroups(4, 0, 0, 0, 4);
        if (nMeasures > 0) {
            conductor->AppendMeasures(nullptr, nMeasures, &fourFour);
        }
        int ms = 0;
        for (int i = 0; i < 12; ++i) {
            track->AddNote(nullptr, ms, i % 3 == 0 ? 48 : 60, i % 3 == 0 ? 110 : 70, ms + 300, 64);
            ms += 450 + 10 * i;
        }
        const Bytes before = SongBytes(*song);
        song->BeginTransaction("Transcribe", 0);
        TranscribeFreeTempo(song->GetTrackList());
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));
        const Bytes after = SongBytes(*song);
        EXPECT_FALSE(SameBytes(before, after));
        ExpectUndoAndRedo(undo, *song, before, after);
    }
}

} // namespace
} // namespace QV::test
