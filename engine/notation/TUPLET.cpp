/*
 * Turns plain per-chord values into the place of a tuplet's bracket. DecideTupletSide picks the
 * side and whether the bracket is shown; TupletBracketStartX and TupletBracketEndX give the x of
 * its ends, and the above and below functions take such ends and return a y for each. Both lay a
 * trial line between the first and last chord, limit its slope through ClampedStart, then push it
 * outward by the worst overlap with a chord. Y grows downward, and no state is kept between calls.
 */
#include "engine/notation/TUPLET.h"

#include "engine/notation/Beam.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>

namespace QV {

// ---------------------------------------------------------------------------
// Placement over values

namespace {

// The product is taken in 64 bits and the quotient truncates toward zero; dx must not be zero.
int LineY(int y0, int x1, int dx, int dy, int x) {
    return y0 + static_cast<int>(static_cast<long long>(x - x1) * dy / dx);
}

// The start of the line from end a to end b under the slope limits, which may change the
// slope; a flat line starts at the larger y.
int ClampedStart(int a, int b, int& dx, int& dy) {
    switch (ClassifySlope(dx, dy)) {
    case SlopeKind::Steep: {
        // A steep falling line begins 15 per cent short of b, so a = 0 and b = 100 start it at 85;
        // a rising one begins at a. The limited slope goes back through dx and dy, since the
        // callers run the same line past the other chords.
        const int y0 = dy > 0 ? b - static_cast<int>(static_cast<long long>(b - a) * 15 / 100) : a;
        dy = dy > 0 ? SlopeLimits::kMaxNum : -SlopeLimits::kMaxNum;
        dx = SlopeLimits::kMaxDen;
        return y0;
    }
    case SlopeKind::Natural:
        return a;
    case SlopeKind::Flat:
        break;
    }
    dx = 1;
    dy = 0;
    return std::max(a, b);
}

} // namespace

int TupletBracketStartX(const TupletChordValues& first, bool bAbove, int w) {
    const int x = first.nStemX;
    if (first.nStem == 1) {
        return bAbove ? x - w / 2 : x - w;
    }
    if (!bAbove) {
        return x - w / 2;
    }
    return first.bAnyHeadInSecondColumn ? x - w / 2 : x;
}

int TupletBracketEndX(const TupletChordValues& last, bool bAbove, int w) {
    const int x = last.nStemX;
    if (last.nStem == 1) {
        if (bAbove) {
            return x + w / 2;
        }
        return last.bHasHeads && last.bAnyHeadNotInSecondColumn ? x + w / 2 : x;
    }
    return bAbove ? x + w : x + w / 2;
}

TupletBracketY ComputeTupletBracketAbove(const std::vector<TupletChordValues>& chords, int x1,
                                         int x2, bool bShown, int h) {
    QV_ASSERT(!chords.empty());
    const TupletChordValues& first = chords.front();
    const TupletChordValues& last = chords.back();
    // A top just inside the staff rises to the top line under a bracket.
    auto snap = [bShown](int top) { return bShown && top >= 1 && top < 160 ? 0 : top; };
    int tA = snap(first.nTop);
    int tB = snap(last.nTop);
    if (first.nExtraAbove < last.nExtraAbove) {
        tA -= last.nExtraAbove - first.nExtraAbove;
    } else {
        tB -= first.nExtraAbove - last.nExtraAbove;
    }
    int dx = x2 - x1;
    int dy = tB - tA;
    if (first.pBeam != nullptr && first.pBeam == last.pBeam) {
        dy = last.nStemEnd - first.nStemEnd;
        dx = last.nAbsoluteX - first.nAbsoluteX;
    } else if (first.bHasHeads && last.bHasHeads) {
        // The heads set the slope here, 32 units a step. One end moves down to fit it and neither
        // moves up: tops 0 and 40 with equal steps give d = 0, so tA becomes 40.
        const int d = 32 * (last.nFirstHeadStep - first.nFirstHeadStep);
        if (d < dy) {
            tA = tB - d;
        } else {
            tB = tA + d;
        }
        dy = d;
    }
    // Chords at one x give a level bracket (the slope would divide by zero).
    if (dx <= 0) {
        dx = 1;
        dy = 0;
    }
    const int y0 = ClampedStart(tA, tB, dx, dy);
    QV_ASSERT(y0 != CBeamNode::kUnset);
    int c = 0;
    for (const TupletChordValues& v : chords) {
        // c is the most that the line lies below a chord's top less h, and it is never negative.
        // With h = 20 and a level line at 0, a top at -30 gives c = 50 and y1 = -70.
        c = std::max(c, LineY(y0, x1, dx, dy, v.nStemX) - (snap(v.nTop) - h));
    }
    TupletBracketY out;
    out.y1 = y0 - c - h;
    out.y2 = out.y1 + static_cast<int>(static_cast<long long>(dy) * (x2 - x1) / dx);
    return out;
}

TupletBracketY ComputeTupletBracketBelow(const std::vector<TupletChordValues>& chords, int x1,
                                         int x2, bool bShown, int h, int nStaffBottom) {
    QV_ASSERT(!chords.empty());
    const TupletChordValues& first = chords.front();
    const TupletChordValues& last = chords.back();
    const int s = nStaffBottom;
    auto snap = [bShown, s](int bottom) { return bShown && s - 160 < bottom && bottom < s ? s : bottom; };
    int bA = snap(first.nBottom);
    int bB = snap(last.nBottom);
    if (first.nExtraBelow < last.nExtraBelow) {
        bA += last.nExtraBelow - first.nExtraBelow;
    } else {
        bB += first.nExtraBelow - last.nExtraBelow;
    }
    int dx = x2 - x1;
    int dy = bB - bA;
    if (first.pBeam != nullptr && last.pBeam != nullptr) {
        dy = last.nStemEnd - first.nStemEnd;
        dx = last.nAbsoluteX - first.nAbsoluteX;
    } else if (first.bHasHeads && last.bHasHeads) {
        dy = 32 * (last.nLastHeadStep - first.nLastHeadStep);
    }
    const int y0 = ClampedStart(bA, bB, dx, dy);
    QV_ASSERT(y0 != CBeamNode::kUnset);
    int c = 0;
    // LineY divides by dx, so a dx of zero or less after the limits skips the clearance and sets
    // the right end 20 below the left.
    if (dx > 0) {
        for (const TupletChordValues& v : chords) {
            c = std::max(c, snap(v.nBottom) + h - LineY(y0, x1, dx, dy, v.nStemX));
        }
    }
    TupletBracketY out;
    out.y1 = y0 + c + h;
    out.y2 = dx >= 1 ? out.y1 + static_cast<int>(static_cast<long long>(dy) * (x2 - x1) / dx)
                     : out.y1 + 20;
    return out;
}

TupletSide DecideTupletSide(const std::vector<TupletPrepareValues>& chords, int nFirstVoice,
                            int nFirstLeftCount, int nLastRightCount) {
    TupletSide side;
    int s = 0;
    for (const TupletPrepareValues& v : chords) {
        side.bShown = side.bShown || !v.bHasBeam;
        // Stem value 2 counts one up and other values one down, so a tie or an empty list goes
        // above and stems 2, 2, 1 go below, unless voice 1 or 2 decides.
        s += v.nStem == 2 ? 1 : -1;
    }
    // A beam that runs on beyond the tuplet does not show the grouping by itself.
    side.bShown = side.bShown || nFirstLeftCount >= 1 || nLastRightCount >= 1;
    side.bAbove = nFirstVoice == 1 ? true : nFirstVoice == 2 ? false : s < 1;
    return side;
}

} // namespace QV
