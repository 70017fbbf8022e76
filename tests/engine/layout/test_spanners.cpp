// Lines of the music: the share of a line each system draws, the widths of a hairpin at
// its split points, the control points a slur is fitted with, and the pedal marks made
// from the sustain controller of a performance.
#include "SongBytes.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Cresc.h"
#include "engine/notation/elements/Octave.h"
#include "engine/notation/elements/Pedal.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QV::test {
namespace {

std::string Fraction(int n, int d) {
    return std::to_string(n) + "/" + std::to_string(d);
}

// A line drawn from tick s to tick e over one to three systems (a whole note is 1920).
TEST(SpannerNumbers, SplitFractionsOverOneToThreeSystems) {
    struct Case {
        const char* what;
        int s, e, a, b;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"one system", 0, 1920, 0, 3840, "0/1", "1/1"},
        {"first of two, split at a third", 0, 5760, 0, 1920, "0/1", "1920/5760"},
        {"second of two", 0, 5760, 1920, 7680, "1920/5760", "1/1"},
        {"first of three", 960, 6720, 0, 1920, "0/1", "960/5760"},
        {"middle of three", 960, 6720, 1920, 3840, "960/5760", "2880/5760"},
        {"last of three", 960, 6720, 3840, 7680, "2880/5760", "1/1"},
        {"ending on the next system's first beat", 0, 1920, 1920, 3840, "1920/1920", "1/1"},
        {"no ticks: one whole part", 1920, 1920, 0, 3840, "0/1", "1/1"},
        {"drawn end before the start", 1920, 1800, 0, 3840, "0/1", "1/1"},
    };
    for (const Case& c : cases) {
        int n1 = -1;
        int d1 = -1;
        int n2 = -1;
        int d2 = -1;
        CSpanningObject::ComputeSplitFractions(c.s, c.e, c.a, c.b, n1, d1, n2, d2);
        EXPECT_EQ(c.start, Fraction(n1, d1)) << c.what;
        EXPECT_EQ(c.end, Fraction(n2, d2)) << c.what;
    }
}

// The widths of a hairpin of opening 120 at a part's two ends.
TEST(SpannerNumbers, HairpinWidthsAtTheSplitPoints) {
    struct Case {
        const char* what;
        BOOL bDecrescendo;
        int a, b, c, d;
        int w1, w2;
    };
    const Case cases[] = {
        {"crescendo in one system", FALSE, 0, 1, 1, 1, 0, 120},
        {"decrescendo in one system", TRUE, 0, 1, 1, 1, 120, 0},
        {"crescendo, first third", FALSE, 0, 1, 1, 3, 0, 40},
        {"crescendo, the rest", FALSE, 1, 3, 1, 1, 40, 120},
        {"decrescendo, first third", TRUE, 0, 1, 1, 3, 120, 80},
        {"decrescendo, the rest", TRUE, 1, 3, 1, 1, 80, 0},
        {"crescendo, middle of three in ticks", FALSE, 960, 5760, 2880, 5760, 20, 60},
    };
    for (const Case& c : cases) {
        int w1 = -1;
        int w2 = -1;
        CCrescendo::GetWidths(c.bDecrescendo, c.a, c.b, c.c, c.d, 120, w1, w2);
        EXPECT_EQ(c.w1, w1) << c.what;
        EXPECT_EQ(c.w2, w2) << c.what;
    }
}

// Distance between the locations, the x offsets, the heights and the side; the control
// points (x from their end, height).
TEST(SpannerNumbers, FitCurve) {
    struct Case {
        int nDistance, xs, xe, y1, y2;
        BOOL bAbove;
        CSlurControls expected;
    };
    const Case cases[] = {
        {100, 0, 0, -40, -40, TRUE, {23, -95, -23, -95}},
        {200, 0, 0, -100, -100, TRUE, {46, -211, -46, -211}},
        // Long slurs keep their arms within 144 units of height.
        {1000, 0, 0, -100, -100, TRUE, {59, -244, -59, -244}},
        {4000, 0, 0, -100, -100, TRUE, {59, -244, -59, -244}},
        {1000, 0, 0, 300, 300, FALSE, {59, 444, -59, 444}},
        // Sloped: the ends tilt by a quarter of the slope between them.
        {160, 0, 0, 300, 260, FALSE, {42, 386, -31, 350}},
        {600, 0, -64, -50, -150, TRUE, {52, -194, -67, -294}},
        {600, 32, -48, 200, 100, FALSE, {67, 344, -51, 244}},
        // No span: the control points lie on the ends.
        {0, 0, 0, -80, -80, TRUE, {0, -80, 0, -80}},
    };
    for (const Case& c : cases) {
        const CSlurControls r =
            CSlur::ComputeControls(c.nDistance, c.xs, c.xe, c.y1, c.y2, c.bAbove);
        const std::string what = std::to_string(c.nDistance) + " " + std::to_string(c.y1) + " " +
                                 std::to_string(c.y2);
        EXPECT_EQ(c.expected.nStartX, r.nStartX) << what;
        EXPECT_EQ(c.expected.nStartY, r.nStartY) << what;
        EXPECT_EQ(c.expected.nEndX, r.nEndX) << what;
        EXPECT_EQ(c.expected.nEndY, r.nEndY) << what;
    }
}

// The side of a slur between two chords. k1 and k2 are the chords' kinds (3 a grace note
// after its principal, 4 one before it): only a slur from a grace note before, or to one
// after, weighs the distances; the others follow the stems. The heights are chord 1's top
// and bottom and chord 2's anchor heights for the codes 0 to 2.
TEST(SpannerNumbers, SlurSideBetweenTwoChords) {
    struct Case {
        const char* what;
        int nPlacement;
        BOOL bUp1, bUp2;
        int k1, k2;
        int nTop1, nBottom1;
        int code2[3];
        BOOL bAbove;
    };
    const Case cases[] = {
        {"asked above", 1, FALSE, FALSE, 0, 0, 0, 100, {0, 0, 100}, TRUE},
        {"asked below", 2, TRUE, TRUE, 0, 0, 0, 100, {0, 0, 100}, FALSE},
        {"stems up, plain chords", 3, TRUE, TRUE, 0, 0, 0, 100, {0, 0, 100}, TRUE},
        {"stems down, plain chords", 3, FALSE, FALSE, 0, 0, 0, 100, {0, 0, 100}, FALSE},
        {"down then up, plain chords", 3, FALSE, TRUE, 0, 0, 0, 100, {0, 0, 100}, FALSE},
        {"grace before, stems up, equal distances: below", 3, TRUE, TRUE, 4, 0, 0, 100,
         {-50, -50, 150}, FALSE},
        {"grace before, stems up, 64 closer above: above", 3, TRUE, TRUE, 4, 0, 0, 100,
         {-50, -50, 214}, TRUE},
        {"to a grace after, stem up then down", 3, TRUE, FALSE, 0, 3, 0, 100, {-10, -80, 200},
         TRUE},
        {"grace before, down then up, nearer below", 3, FALSE, TRUE, 4, 0, 0, 100,
         {-100, -100, 120}, FALSE},
        {"grace before, down then up, nearer above", 3, FALSE, TRUE, 4, 0, 0, 100,
         {-10, -10, 300}, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bAbove, CSlur::ChooseAbove(c.nPlacement, c.bUp1, c.bUp2, c.k1, c.k2, c.nTop1,
                                               c.nBottom1, c.code2))
            << c.what;
    }
}

TEST(SpannerNumbers, SlurAnchorCodes) {
    struct Case {
        BOOL bUp1, bUp2;
        int k1, k2;
        int nRow;
        int above[2];
        int below[2];
    };
    const Case cases[] = {
        {TRUE, TRUE, 0, 0, 0, {1, 1}, {2, 2}},   {TRUE, FALSE, 0, 0, 1, {1, 0}, {2, 2}},
        {TRUE, FALSE, 0, 3, 3, {1, 0}, {2, 3}},  {FALSE, TRUE, 0, 0, 4, {0, 0}, {2, 2}},
        {FALSE, FALSE, 0, 0, 5, {0, 0}, {3, 3}}, {TRUE, TRUE, 4, 0, 8, {1, 1}, {2, 2}},
        {TRUE, TRUE, 4, 3, 10, {4, 4}, {4, 4}},  {FALSE, TRUE, 4, 0, 12, {0, 0}, {3, 2}},
        {FALSE, FALSE, 4, 3, 15, {4, 4}, {4, 4}},
    };
    for (const Case& c : cases) {
        const int nRow = CSlur::GetAnchorRow(c.bUp1, c.bUp2, c.k1, c.k2);
        EXPECT_EQ(c.nRow, nRow);
        int s = -1;
        int e = -1;
        CSlur::GetAnchorCodes(nRow, TRUE, s, e);
        EXPECT_EQ(c.above[0], s) << nRow;
        EXPECT_EQ(c.above[1], e) << nRow;
        CSlur::GetAnchorCodes(nRow, FALSE, s, e);
        EXPECT_EQ(c.below[0], s) << nRow;
        EXPECT_EQ(c.below[1], e) << nRow;
    }
}

TEST(SpannerNumbers, OctaveLabelsRowsAndHeights) {
    struct Case {
        int nKind;
        const char* pszLong;
        const char* pszShort;
        int nHeight;
    };
    const Case cases[] = {
        {0, "8va", "8", -64}, {1, "8va bassa", "8", 64}, {2, "15ma", "15", -64}, {7, "8va", "8", -64}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.pszLong, COctave::GetLabel(c.nKind, TRUE)) << c.nKind;
        EXPECT_STREQ(c.pszShort, COctave::GetLabel(c.nKind, FALSE)) << c.nKind;
        EXPECT_EQ(c.nHeight, COctave::GetLineHeight(c.nKind)) << c.nKind;
    }
}

class PedalConversionTest : public SongFixture {
protected:
    // A new track of four measures with the sustain events (tick, value).
    CTrack* TrackWith(const std::vector<std::pair<int, int>>& events) {
        CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pTrack->GetMeasure(3, nullptr, true);
        for (const auto& [nTick, nValue] : events) {
            new CEventControlChange(nullptr, pTrack->GetEventStream(), nTick, 64, nValue, false,
                                    false);
        }
        return pTrack;
    }
    // The pedal marks of the track as "start-end" in ticks.
    std::string Marks(CTrack* pTrack) const {
        std::string text;
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            std::vector<CEngraveSpanningObject*> lines;
            for (CEngraveSpanningObject* p =
                     pMeasure != nullptr ? pMeasure->GetFirstSpanningObject() : nullptr;
                 p != nullptr; p = p->m_pNextObject) {
                lines.insert(lines.begin(), p);
            }
            for (CEngraveSpanningObject* p : lines) {
                if (p->IsKindOf(RUNTIME_CLASS(CEngravePedal))) {
                    text += (text.empty() ? "" : " ") +
                            std::to_string(conductor->GetAbsoluteTicks(p->GetStartLocation())) +
                            "-" + std::to_string(conductor->GetAbsoluteTicks(p->GetEnd()));
                }
            }
        }
        return text;
    }
};

// The 120-tick rule and the threshold of 63: a press of 120 ticks or less makes no mark, a
// value of 63 presses and 62 releases. The range is measures 0 to 3 (ticks 0 to 7680).
TEST_F(PedalConversionTest, PressesLongerThan120TicksBecomeMarks) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> events;
        const char* marks;
    };
    const std::vector<Case> cases = {
        {"121 ticks", {{480, 127}, {601, 0}}, "480-601"},
        {"exactly 120 ticks", {{480, 127}, {600, 0}}, ""},
        {"63 presses, 62 releases", {{0, 63}, {960, 62}}, "0-960"},
        {"62 is no press", {{0, 62}, {960, 0}}, ""},
        {"a later press replaces the pending one", {{0, 127}, {480, 127}, {1440, 0}}, "480-1440"},
        {"a release without a press", {{480, 0}, {960, 127}, {1200, 0}}, "960-1200"},
        {"no release before the range end", {{2000, 127}}, ""},
        {"two marks, one across a barline", {{0, 127}, {900, 0}, {960, 100}, {2400, 10}},
         "0-900 960-2400"},
        {"a release at the range end makes none", {{6000, 127}, {7680, 0}}, ""},
        {"a press before the range start is not taken", {{0, 127}, {2400, 0}}, ""},
    };
    for (const Case& c : cases) {
        CTrack* pTrack = TrackWith(c.events);
        const CLocation from(std::string(c.what) == "a press before the range start is not taken"
                                 ? 1
                                 : 0,
                             0);
        const int nMarks = CPedal::ConvertPerformanceToMarks(pTrack, nullptr, from, CLocation(4, 0));
        EXPECT_EQ(c.marks, Marks(pTrack)) << c.what;
        EXPECT_EQ(std::string(c.marks).empty() ? 0 : 1 + (std::string(c.marks).find(' ') !=
                                                              std::string::npos),
                  nMarks)
            << c.what;
    }
}

} // namespace
} // namespace QV::test
