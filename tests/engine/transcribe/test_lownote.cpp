// The spelling candidates of pitch-class sets: chord-table rows, single classes and the
// completion by affinity.
#include "engine/song/music/LOWNOTE.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace QV;

namespace {

const char* const kNames[SPELLING_COUNT] = {"B#", "C",  "C#", "Db", "D",  "D#", "Eb",
                                            "E",  "Fb", "E#", "F",  "F#", "Gb", "G",
                                            "G#", "Ab", "A",  "A#", "Bb", "B",  "Cb"};

int MaskOf(std::initializer_list<int> pitchClasses) {
    int n = 0;
    for (const int pc : pitchClasses) {
        n |= 1 << pc;
    }
    return n;
}

std::string Names(int nSpellings) {
    std::string s;
    for (int i = 0; i < SPELLING_COUNT; ++i) {
        if ((nSpellings & (1 << i)) != 0) {
            s += (s.empty() ? "" : " ") + std::string(kNames[i]);
        }
    }
    return s;
}

std::vector<std::string> Alternatives(const PITCHSETSPELLING& r) {
    std::vector<std::string> out;
    for (int i = 0; i < r.m_nAlternativeCount; ++i) {
        out.push_back(Names(r.m_nAlternatives[i]));
    }
    return out;
}

PITCHSETSPELLING RecordOf(std::initializer_list<int> pitchClasses) {
    PITCHSETSPELLING r;
    r.m_nPitchClasses = MaskOf(pitchClasses);
    r.m_nCount = static_cast<int>(pitchClasses.size());
    return r;
}

} // namespace

TEST(PitchSetSpelling, SetsOfThreeOrMoreTakeTheFirstRowTheyHoldAndCompleteTheRest) {
    struct Case {
        std::initializer_list<int> pitchClasses;
        bool bRow;
        int nKind;
        std::initializer_list<int> resolved;
        std::vector<std::string> alternatives;
    } cases[] = {
        {{0, 4, 7}, true, 3, {0, 4, 7}, {"C E G"}},
        {{0, 3, 8}, true, 3, {0, 3, 8}, {"C Eb Ab", "B# D# G#"}},
        // Row 16 (E G# B) comes before row 31 (D G# B): D is completed.
        {{2, 4, 8, 11}, true, 3, {4, 8, 11}, {"D E G# B", "D Fb Ab Cb"}},
        // The fourth class by the affinity to each alternative's spellings.
        {{0, 4, 7, 10}, true, 3, {0, 4, 7}, {"C E G Bb"}},
        {{0, 1, 3, 8}, true, 3, {0, 3, 8}, {"C Db Eb Ab", "B# C# D# G#"}},
        // Equal sums (19 and 19) keep the first spelling.
        {{0, 4, 7, 8}, true, 3, {0, 4, 7}, {"C E G G#"}},
        // No row: D and C, the first two in the single-class order, then the rest.
        {{0, 1, 2, 3}, false, 2, {0, 2}, {"B# C# D D#", "C C# D Eb"}},
    };
    for (const Case& c : cases) {
        PITCHSETSPELLING r = RecordOf(c.pitchClasses);
        EXPECT_EQ(c.bRow, SpellPitchSet(r));
        EXPECT_EQ(c.nKind, r.m_nKind);
        EXPECT_EQ(MaskOf(c.resolved), r.m_nResolved);
        if (r.m_nResolved != r.m_nPitchClasses) {
            CompletePitchSetSpelling(r);
        }
        EXPECT_EQ(c.alternatives, Alternatives(r)) << Names(r.m_nAlternatives[0]);
    }
}

TEST(PitchSetSpelling, OneOrTwoClassesCombineTheirSpellings) {
    struct Case {
        std::initializer_list<int> pitchClasses;
        std::vector<std::string> alternatives;
    } cases[] = {
        {{7}, {"G"}},
        {{1}, {"C#", "Db"}},
        // Both with two spellings: both firsts, second of the higher with first of the
        // lower, first of the higher with second of the lower, both seconds.
        {{1, 3}, {"C# D#", "C# Eb", "Db D#", "Db Eb"}},
        // Names in index order: "B# A" is A with B sharp.
        {{0, 9}, {"B# A", "C A"}},   // only the lower has a second
        {{2, 10}, {"D A#", "D Bb"}}, // only the higher
        {{2, 7}, {"D G"}},
    };
    for (const Case& c : cases) {
        PITCHSETSPELLING r = RecordOf(c.pitchClasses);
        SpellPitchClasses(r, r.m_nPitchClasses);
        EXPECT_EQ(c.alternatives, Alternatives(r));
    }
}

TEST(PitchSetSpelling, TablesHoldOneSpellingOfEachOfTheirPitchClasses) {
    // Every row's spellings sound its pitch classes in order, first and second alike.
    static constexpr int kSemitones[SPELLING_COUNT] = {0, 0, 1, 1, 2, 3, 3,  4,  4,  5, 5,
                                                       6, 6, 7, 8, 8, 9, 10, 10, 11, 11};
    for (const SpellingTemplate& row : g_spellingTemplates) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row.nPitchClasses[i], kSemitones[row.nFirst[i]]);
            if (row.nSecond[0] != SP_END) {
                EXPECT_EQ(row.nPitchClasses[i], kSemitones[row.nSecond[i]]);
            }
        }
    }
    for (int pc = 0; pc < 12; ++pc) {
        const PitchClassSpellings& s = g_pitchClassSpellings[pc];
        EXPECT_EQ(pc, kSemitones[s.nFirst]);
        if (s.nSecond != SP_END) {
            EXPECT_EQ(s.nFirst + 1, s.nSecond);
        }
    }
    // Values of the tables as they stand (corners, the row 14 spellings, the order).
    EXPECT_EQ(5, g_spellingAffinity[SP_BS][SP_BS]);
    EXPECT_EQ(7, g_spellingAffinity[SP_BS][SP_B]);
    EXPECT_EQ(10, g_spellingAffinity[SP_CB][SP_CB]);
    EXPECT_EQ(4, g_spellingAffinity[SP_BB][SP_B]);
    EXPECT_EQ(0, g_spellingAffinity[SP_B][SP_CB]);
    const SpellingTemplate& row14 = g_spellingTemplates[13];
    EXPECT_EQ(SP_AB, row14.nFirst[2]);
    EXPECT_EQ(SP_GS, row14.nSecond[2]);
    EXPECT_EQ(2, g_singlePitchClassOrder[0]);
    EXPECT_EQ(11, g_singlePitchClassOrder[11]);
}
