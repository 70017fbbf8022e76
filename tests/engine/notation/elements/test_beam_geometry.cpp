// Where a beam lies (slope limits, clearance of stems and obstacles, grace shift), which
// pitch patterns count as repeated, how the node counts meet at a seam, and which segments
// each level draws.
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

struct LineCase {
    const char* what;
    int nStem;
    BeamStem a, b;
    std::vector<BeamStem> middle; // further stems between the ends
    std::vector<RECT> obstacles;
    bool bRepeated, bGrace;
    int yA, yB; // the beam's y at the end stems
};

TEST(BeamGeometry, LineTable) {
    // clang-format off
    const LineCase cases[] = {
        // 25 % rising toward the right (y grows downward: B lower) is clamped to 15/100 and
        // moved up to clear A.
        {"steep, stems up", 1, {0, -100}, {400, 0}, {}, {}, false, false, -100, -40},
        {"steep falling, stems down", 2, {0, 400}, {400, 300}, {}, {}, false, false, 400, 340},
        {"steep rising, stems down", 2, {0, 300}, {400, 400}, {}, {}, false, false, 340, 400},
        {"10 % keeps its slope", 1, {0, -100}, {400, -60}, {}, {}, false, false, -100, -60},
        {"6 % exactly keeps its slope", 1, {0, -100}, {400, -76}, {}, {}, false, false, -100, -76},
        {"5 % is flat at the highest stem end", 1, {0, -100}, {400, -80}, {{200, -120}}, {},
         false, false, -120, -120},
        {"5 % down is flat at the lowest", 2, {0, 300}, {400, 320}, {{200, 340}}, {}, false,
         false, 340, 340},
        {"one x is flat", 1, {100, -100}, {100, -50}, {}, {}, false, false, -100, -100},
        {"repeated pattern is flat", 1, {0, -100}, {600, -40}, {{200, -40}, {400, -100}}, {}, true,
         false, -100, -100},
        {"a stem above the line lifts it", 1, {0, -100}, {400, -60}, {{200, -120}}, {}, false,
         false, -140, -100},
        // The obstacle's right edge (230) must lie 64 below (stems up) or above the line.
        {"obstacle under a beam above", 1, {0, -100}, {400, -100}, {}, {{150, -80, 230, 60}},
         false, false, -144, -144},
        {"obstacle over a beam below", 2, {0, 300}, {400, 300}, {}, {{150, 0, 230, 260}}, false,
         false, 324, 324},
        {"obstacle already clear", 1, {0, -100}, {400, -100}, {}, {{150, 0, 230, 60}}, false,
         false, -100, -100},
        // A quarter staff space toward the notes for stems up, an eighth for stems down.
        {"grace, stems up", 1, {0, -100}, {400, -100}, {}, {}, false, true, -84, -84},
        {"grace, stems down", 2, {0, 300}, {400, 300}, {}, {}, false, true, 292, 292},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        BeamLineInput in;
        in.nStem = c.nStem;
        in.a = c.a;
        in.b = c.b;
        in.stems.push_back(c.a);
        in.stems.insert(in.stems.end(), c.middle.begin(), c.middle.end());
        in.stems.push_back(c.b);
        for (const RECT& r : c.obstacles) {
            in.obstacles.push_back(BeamObstacle{r});
        }
        in.bRepeatedPattern = c.bRepeated;
        in.bGrace = c.bGrace;
        const BeamLine line = ComputeBeamLine(in);
        EXPECT_EQ(c.yA, line.At(c.a.x)) << c.what;
        EXPECT_EQ(c.yB, line.At(c.b.x)) << c.what;
        // Every stem reaches the beam (a grace beam then moves toward its notes).
        for (const BeamStem& s : c.bGrace ? std::vector<BeamStem>{} : in.stems) {
            EXPECT_TRUE(c.nStem == 1 ? line.At(s.x) <= s.y : line.At(s.x) >= s.y) << c.what;
        }
    }
}

TEST(BeamGeometry, ClampedSlopeIsExactlyFifteenHundredths) {
    BeamLineInput in;
    in.a = {0, -300};
    in.b = {1000, 0};
    in.stems = {in.a, in.b};
    const BeamLine line = ComputeBeamLine(in);
    EXPECT_EQ(15, line.dy);
    EXPECT_EQ(100, line.dx);
    EXPECT_EQ(150, line.At(1000) - line.At(0));
}

TEST(BeamGeometry, RepeatedPitchPatterns) {
    const std::vector<int> C{60}, E{64}, D{62}, CE{64, 60}, G{67};
    struct Case {
        const char* what;
        std::vector<std::vector<int>> pitches;
        bool bRepeated;
    };
    // clang-format off
    const Case cases[] = {
        {"C E C E", {C, E, C, E}, true},
        {"C E C E C E", {C, E, C, E, C, E}, true},
        {"three alternating", {C, E, C}, false},
        {"five alternating", {C, E, C, E, C}, false},
        {"two", {C, E}, false},
        {"C E C D", {C, E, C, D}, false},
        {"chords alternating with a note", {CE, G, CE, G}, true},
        {"a chord against its top note", {CE, G, E, G}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(c.bRepeated, IsRepeatedPitchPattern(c.pitches)) << c.what;
    }
}

// Two chords beamed with the given (left, right) counts as the engraving pass adds them.
struct NodePair {
    CChord a, b;
    CBeam beam{nullptr};
    NodePair(int l1, int r1, int l2, int r2) {
        beam.AddNode(&a, l1, r1);
        beam.AddNode(&b, l2, r2);
    }
    std::vector<BeamLevelNode> Levels(int x1, int x2) const {
        std::vector<BeamLevelNode> out;
        int x[] = {x1, x2};
        int i = 0;
        for (CBeamNode* p = beam.GetFirstNode(); p != nullptr; p = p->GetNext(), ++i) {
            BeamLevelNode n;
            n.x = x[i];
            p->GetBeamCounts(n.nLeftJoined, n.nLeftWanted, n.nRightJoined, n.nRightWanted);
            out.push_back(n);
        }
        return out;
    }
};

TEST(BeamNodes, CountsMeetAtTheSeam) {
    struct Case {
        const char* what;
        int l1, r1, l2, r2;
        int first[4], second[4];
    };
    // clang-format off
    const Case cases[] = {
        {"the first node's left counts are 0", 3, 1, 1, 0, {0, 0, 1, 1}, {1, 1, 0, 0}},
        {"a smaller left count lowers the joined count only", 0, 2, 1, 0, {0, 0, 1, 2},
         {1, 1, 0, 0}},
        {"a larger left count joins the smaller", 0, 1, 2, 0, {0, 0, 1, 1}, {1, 2, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        NodePair pair(c.l1, c.r1, c.l2, c.r2);
        int got[4];
        pair.beam.GetFirstNode()->GetBeamCounts(got[0], got[1], got[2], got[3]);
        EXPECT_EQ(std::vector<int>(c.first, c.first + 4), std::vector<int>(got, got + 4)) << c.what;
        pair.beam.GetLastNode()->GetBeamCounts(got[0], got[1], got[2], got[3]);
        EXPECT_EQ(std::vector<int>(c.second, c.second + 4), std::vector<int>(got, got + 4))
            << c.what;
        EXPECT_EQ(&pair.beam, pair.a.GetBeam());
        EXPECT_EQ(pair.beam.GetFirstNode(), pair.beam.GetLastNode()->GetPrevious());
    }
}

TEST(BeamNodes, ListOperations) {
    CChord a, b, c, d;
    CBeam* pOther = new CBeam(nullptr);
    CBeam beam(nullptr);
    beam.AddNode(&a, 0, 1);
    beam.AddNode(&b, 1, 2);
    pOther->AddNode(&c, 0, 1);
    pOther->AddNode(&d, 1, 0);
    // The seam takes the smaller of the old last node's left joined count (1) and the
    // other's first right joined count (1), on both sides.
    beam.MergeBeam(pOther);
    EXPECT_EQ(4, beam.GetNodeCount());
    EXPECT_EQ((std::vector<CChord*>{&a, &b, &c, &d}), beam.GetChords());
    EXPECT_EQ(&beam, c.GetBeam());
    EXPECT_EQ(1, beam.FindNode(&b)->m_nRightWanted);
    EXPECT_EQ(1, beam.FindNode(&c)->m_nLeftWanted);
    EXPECT_EQ(1, beam.GetMaxBeamCount());
    EXPECT_TRUE(beam.HasTwoNoteChords());

    // A node removed and deleted leaves the chord unbeamed.
    CBeamNode* pNode = beam.FindNode(&b);
    beam.RemoveNode(pNode);
    delete pNode;
    EXPECT_EQ(nullptr, b.GetBeam());
    EXPECT_EQ((std::vector<CChord*>{&a, &c, &d}), beam.GetChords());
    // Deleting a node still in the beam takes it out.
    delete beam.FindNode(&d);
    EXPECT_EQ(beam.FindNode(&c), beam.GetLastNode());
    EXPECT_EQ(nullptr, beam.GetLastNode()->GetNext());

    // A sixteenth put before the beam wants two beams and joins the one the old first
    // chord has on its right.
    CChord sixteenth, quarter;
    sixteenth.m_nNoteValue = 2;
    CBeamNode* pFirst = beam.PrependChord(&sixteenth);
    EXPECT_EQ(pFirst, beam.GetFirstNode());
    int counts[4];
    pFirst->GetBeamCounts(counts[0], counts[1], counts[2], counts[3]);
    EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), std::vector<int>(counts, counts + 4));
    EXPECT_EQ(1, beam.FindNode(&a)->m_nLeftJoined);
    EXPECT_EQ(1, beam.FindNode(&a)->m_nLeftWanted);
    EXPECT_EQ(&a, pFirst->GetNext()->GetChord());
    // A chord without flags cannot be put before a beam.
    EXPECT_THROW(beam.PrependChord(&quarter), CNotationException);
    EXPECT_EQ(nullptr, quarter.GetBeam());
}

TEST(BeamLevels, StubsAndLevels) {
    // Stems at x 0 and 200 (or 30), head width 20, stem thickness 2.
    struct Case {
        const char* what;
        int l1, r1, l2, r2;
        int x2;
        std::vector<BeamSegment> segments;
    };
    // clang-format off
    const Case cases[] = {
        {"(0, 1) (2, 0): a left stub ending at the second stem", 0, 1, 2, 0, 200,
         {{1, 0, 202, false}, {2, 180, 202, false}}},
        {"(0, 2) (1, 0): a right stub starting at the first stem", 0, 2, 1, 0, 200,
         {{1, 0, 202, false}, {2, 0, 20, false}}},
        {"(0, 2) (2, 0): both levels stem to stem", 0, 2, 2, 0, 200,
         {{1, 0, 202, false}, {2, 0, 202, false}}},
        {"a stub is at most half the distance", 0, 2, 1, 0, 30,
         {{1, 0, 32, false}, {2, 0, 15, false}}},
        {"no beams", 0, 0, 0, 0, 200, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        NodePair pair(c.l1, c.r1, c.l2, c.r2);
        EXPECT_EQ(c.segments, PlanBeamSegments(pair.Levels(0, c.x2), 20, 2, 0)) << c.what;
    }
}

TEST(BeamLevels, StubsAtTheEndsOfLongerBeams) {
    // Eighth, dotted-eighth-like sixteenth stub in the middle, eighth: the middle wants 2
    // on its right but joins 1, so its second beam is a right stub of half the distance.
    std::vector<BeamLevelNode> nodes(3);
    nodes[0] = {0, 0, 0, 1, 1};
    nodes[1] = {100, 1, 1, 1, 2};
    nodes[2] = {300, 1, 1, 0, 0};
    const std::vector<BeamSegment> expected = {{1, 0, 302, false}, {2, 100, 120, false}};
    EXPECT_EQ(expected, PlanBeamSegments(nodes, 20, 2, 0));
    // The last node's left stub is a whole head wide when the distance allows.
    nodes[1] = {100, 1, 1, 1, 1};
    nodes[2] = {300, 1, 2, 0, 0};
    const std::vector<BeamSegment> left = {{1, 0, 302, false}, {2, 280, 302, false}};
    EXPECT_EQ(left, PlanBeamSegments(nodes, 20, 2, 0));
}

TEST(BeamLevels, TwoChordTremoloInsetAboveItsBeams) {
    // Chords without beam counts; three strokes, the span's note value has one beam.
    std::vector<BeamLevelNode> nodes(2);
    nodes[0] = {0, 0, 0, 0, 0, false, 3, true};
    nodes[1] = {200, 0, 0, 0, 0, true, 3, false};
    const std::vector<BeamSegment> expected = {
        {1, 0, 202, false}, {2, 0, 202, true}, {3, 0, 202, true}};
    EXPECT_EQ(expected, PlanBeamSegments(nodes, 20, 2, 1));
    // With T = 0 every stroke is inset; with T = 3 none is.
    for (const BeamSegment& s : PlanBeamSegments(nodes, 20, 2, 0)) {
        EXPECT_TRUE(s.bInset) << s.nLevel;
    }
    for (const BeamSegment& s : PlanBeamSegments(nodes, 20, 2, 3)) {
        EXPECT_FALSE(s.bInset) << s.nLevel;
    }
}

} // namespace
} // namespace QV::test
