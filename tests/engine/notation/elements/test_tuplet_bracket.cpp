// Whether a tuplet shows its bracket and on which side, and where the bracket's ends and
// line lie above and below the chords.
#include "engine/notation/elements/TUPLET.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

TEST(TupletSide, ShownAndSide) {
    const TupletPrepareValues up{true, 1}, down{true, 2}, upUnbeamed{false, 1};
    struct Case {
        const char* what;
        std::vector<TupletPrepareValues> chords;
        int nVoice, nLeft, nRight;
        bool bShown, bAbove;
    };
    const Case cases[] = {
        {"three eighths beamed exactly together", {up, up, up}, 0, 0, 0, false, true},
        {"the beam runs on into the next beat", {up, up, up}, 0, 0, 1, true, true},
        {"the beam comes from before", {up, up, up}, 0, 1, 0, true, true},
        {"quarters, no beams", {upUnbeamed, upUnbeamed, upUnbeamed}, 0, 0, 0, true, true},
        {"one unbeamed chord", {up, upUnbeamed, up}, 0, 0, 0, true, true},
        {"upper voice with stems down", {down, down, down}, 1, 0, 0, false, true},
        {"lower voice with stems up", {up, up, up}, 2, 0, 0, false, false},
        {"two up, one down", {up, down, up}, 0, 0, 0, false, true},
        {"two down, one up", {down, up, down}, 0, 0, 0, false, false},
        {"as many up as down", {up, down}, 0, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        const TupletSide side = DecideTupletSide(c.chords, c.nVoice, c.nLeft, c.nRight);
        EXPECT_EQ(c.bShown, side.bShown) << c.what;
        EXPECT_EQ(c.bAbove, side.bAbove) << c.what;
    }
}

TEST(TupletBracket, EndsInX) {
    // Stem x 1000, head width 60.
    struct Case {
        const char* what;
        int nStem;
        bool bSecondColumn, bNotSecondColumn, bHeads, bAbove;
        int start, end;
    };
    const Case cases[] = {
        {"stems up, above", 1, false, true, true, true, 970, 1030},
        {"stems up, below", 1, false, true, true, false, 940, 1030},
        {"stems up, below, every head in the second column", 1, true, false, true, false, 940,
         1000},
        {"stems up, below, no heads", 1, false, false, false, false, 940, 1000},
        {"stems down, below", 2, false, true, true, false, 970, 1030},
        {"stems down, above", 2, false, true, true, true, 1000, 1060},
        {"stems down, above, a head in the second column", 2, true, true, true, true, 970, 1060},
    };
    for (const Case& c : cases) {
        TupletChordValues v;
        v.nStemX = 1000;
        v.nStem = c.nStem;
        v.bAnyHeadInSecondColumn = c.bSecondColumn;
        v.bAnyHeadNotInSecondColumn = c.bNotSecondColumn;
        v.bHasHeads = c.bHeads;
        EXPECT_EQ(c.start, TupletBracketStartX(v, c.bAbove, 60)) << c.what;
        EXPECT_EQ(c.end, TupletBracketEndX(v, c.bAbove, 60)) << c.what;
    }
    // Halves truncate toward zero.
    TupletChordValues v;
    v.nStemX = 0;
    EXPECT_EQ(-30, TupletBracketStartX(v, true, 61));
}

// Two chords at stem x 0 and 400, bracket from -10 to 410, half number height 20.
std::vector<TupletChordValues> Pair(int topA, int topB, int stepA, int stepB) {
    std::vector<TupletChordValues> chords(2);
    chords[0].nStemX = 0;
    chords[1].nStemX = 400;
    chords[0].nTop = chords[0].nBottom = topA;
    chords[1].nTop = chords[1].nBottom = topB;
    chords[0].nFirstHeadStep = chords[0].nLastHeadStep = stepA;
    chords[1].nFirstHeadStep = chords[1].nLastHeadStep = stepB;
    return chords;
}

TEST(TupletBracket, Above) {
    struct Case {
        const char* what;
        std::vector<TupletChordValues> chords;
        bool bShown;
        int y1, y2;
    };
    std::vector<TupletChordValues> marked = Pair(-64, -64, 0, 0);
    marked[1].nTop = -164; // an accent above the second chord
    marked[1].nExtraAbove = 100;
    std::vector<TupletChordValues> beamed = Pair(-200, -150, 0, 0);
    int beam = 0;
    beamed[0].pBeam = beamed[1].pBeam = &beam;
    beamed[0].nStemEnd = -200;
    beamed[1].nStemEnd = -180;
    beamed[0].nAbsoluteX = 500;
    beamed[1].nAbsoluteX = 900;
    const Case cases[] = {
        // The number's half height lies between the line and the chord top twice over.
        {"a top 100 below the top line snaps to it with a bracket", Pair(100, 100, 4, 4), true, -40,
         -40},
        {"not with the number alone", Pair(100, 100, 4, 4), false, 60, 60},
        {"a top at the top line stays", Pair(0, 0, 4, 4), true, -40, -40},
        {"160 is outside the band", Pair(160, 160, 8, 8), true, 120, 120},
        // Rising by 8 steps over 420: clamped to 15/100, cleared at the high end.
        {"a steep melodic line", Pair(192, -64, 8, 0), true, -43, -106},
        // One step over 420 units: 32/420 is about 7.6 %, kept.
        {"a gentle line keeps its slope", Pair(0, 32, 1, 2), false, -40, -8},
        // The extras are equalised: the first end is raised by the accent's 100 too.
        {"marks above one end raise both", marked, true, -204, -204},
        // One beam: the stem ends (20 over 400 absolute, 5 %) give a flat line at the lower
        // top, raised to clear the higher.
        {"beamed together: the beam's slope", beamed, true, -240, -240},
    };
    for (const Case& c : cases) {
        const TupletBracketY y = ComputeTupletBracketAbove(c.chords, -10, 410, c.bShown, 20);
        EXPECT_EQ(c.y1, y.y1) << c.what;
        EXPECT_EQ(c.y2, y.y2) << c.what;
    }
}

TEST(TupletBracket, SteepLineSlopesByExactlyFifteenHundredths) {
    for (const bool bAbove : {true, false}) {
        const std::vector<TupletChordValues> chords = Pair(192, -64, 8, 0);
        const TupletBracketY y = bAbove ? ComputeTupletBracketAbove(chords, 0, 1000, true, 20)
                                        : ComputeTupletBracketBelow(chords, 0, 1000, true, 20, 256);
        EXPECT_EQ(-150, y.y2 - y.y1) << bAbove;
    }
}

TEST(TupletBracket, Below) {
    struct Case {
        const char* what;
        std::vector<TupletChordValues> chords;
        bool bShown;
        int y1, y2;
    };
    std::vector<TupletChordValues> beamed = Pair(300, 340, 4, 4);
    int beamA = 0, beamB = 0;
    beamed[0].pBeam = &beamA;
    beamed[1].pBeam = &beamB; // different beams count too below
    beamed[0].nStemEnd = 300;
    beamed[1].nStemEnd = 340;
    beamed[0].nAbsoluteX = 500;
    beamed[1].nAbsoluteX = 900;
    const Case cases[] = {
        {"a bottom 56 above the bottom line snaps to it with a bracket", Pair(200, 200, 4, 4), true,
         296, 296},
        {"not with the number alone", Pair(200, 200, 4, 4), false, 240, 240},
        {"160 above the line is outside the band", Pair(96, 96, 4, 4), true, 136, 136},
        {"a gentle fall keeps its slope", Pair(300, 300, 4, 5), false, 340, 372},
        {"beamed in any beams: the beams' slope", beamed, false, 339, 381},
    };
    for (const Case& c : cases) {
        const TupletBracketY y = ComputeTupletBracketBelow(c.chords, -10, 410, c.bShown, 20, 256);
        EXPECT_EQ(c.y1, y.y1) << c.what;
        EXPECT_EQ(c.y2, y.y2) << c.what;
    }
}

TEST(TupletBracket, OneChordAtOneX) {
    // A bracket of no width is level on both sides (below it hangs 20 lower at its end).
    const std::vector<TupletChordValues> one = Pair(100, 100, 4, 4);
    const std::vector<TupletChordValues> chord(one.begin(), one.begin() + 1);
    const TupletBracketY above = ComputeTupletBracketAbove(chord, 0, 0, false, 20);
    EXPECT_EQ(above.y1, above.y2);
    const TupletBracketY below = ComputeTupletBracketBelow(chord, 0, 0, false, 20, 256);
    EXPECT_EQ(below.y1 + 20, below.y2);
}

} // namespace
} // namespace QV::test
