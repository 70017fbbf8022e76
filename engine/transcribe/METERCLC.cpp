// Meter inference: the meter and the first downbeat of a performance from the pulse
// weights of the clusters that fall on regular tick grids, at the beat, bar and (for
// duple beats) a third level.
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/NoteClusters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace QV {

namespace {

constexpr int kEighthTicks = 240;
// Of the tempo octaves a take may be written in, the one whose meter's beat lies nearest
// to this length, by ratio, is chosen: 86 beats a minute, so that a steady half second
// stays a quarter note and a slow take of bare quarters at 66 a minute keeps them. A beat
// with onsets between its beats is weighed against a shorter one, 97 a minute: a quick
// 4/4 at 132 with running eighths keeps its quarters as beats, not half notes at 66 with
// the eighths as sixteenths. The dotted beat of 6/8 or 12/8 holds three pulses where a
// plain beat holds two: its length is weighed against one half as long again, so that the
// pulses under either beat come at the same rate (a siciliano's dotted quarters at 48 a
// minute are its beats, not its eighths as quarters of 3/4).
constexpr double kPreferredBeatMs = 700;
constexpr double kPreferredDividedBeatMs = 620;

// One row of the offset tally: a tick offset in an eighth and how many strong clusters
// stand at it.
struct CTickOffsetAndTally {
    int nOffset = 0;
    int nTally = 0;
};

// The meters the three levels give: beat group, bar group, third group (0: the third
// level does not run) and the meter.
struct SMeterLevels {
    int g1;
    int g2;
    int g3;
    int nNumerator;
    int nDenominator;
};
constexpr SMeterLevels kMeterLevels[] = {
    {3, 1, 0, 3, 8}, {2, 4, 0, 4, 4}, {3, 4, 0, 12, 8}, {3, 2, 0, 6, 8}, {3, 3, 0, 9, 8},
    {2, 2, 1, 2, 4}, {2, 2, 2, 2, 2}, {2, 2, 3, 3, 2},  {2, 3, 1, 3, 4}, {2, 3, 2, 6, 4},
};

struct SGrouping {
    int nGroup = 0;
    int nPhase = 0;
};

// The group size and phase whose grid collects the greatest sum of paired weights: the
// clusters on consecutive grid points add the geometric mean of their weights. With
// bPerPoint a grid's sum counts for its fewer points (see below); without, the plain sums
// compare.
SGrouping SearchGrouping(const CNoteClusterArray& a, int nStart, int nUnit, int nLargest,
                         bool bFromTwo, bool bPerPoint) {
    SGrouping best;
    double dBest = -1;
    for (int g = bFromTwo ? 2 : 1; g <= nLargest; ++g) {
        const int nPeriod = g * nUnit;
        for (int p = 0; p < g; ++p) {
            long long nNext = nStart + static_cast<long long>(p) * nUnit;
            const CNoteCluster* pPrevOnGrid = nullptr;
            double dSum = 0;
            for (int i = 0; i < a.GetSize(); ++i) {
                const CNoteCluster* c = a.GetAt(i);
                if (c->m_nTick < nNext) {
                    continue;
                }
                if (c->m_nTick == nNext) {
                    if (pPrevOnGrid != nullptr) {
                        dSum += std::sqrt(static_cast<double>(pPrevOnGrid->m_nScore) *
                                          static_cast<double>(c->m_nScore));
                    }
                } else {
                    nNext += (c->m_nTick - nNext + nPeriod - 1) / nPeriod * nPeriod;
                    pPrevOnGrid = nullptr;
                    if (c->m_nTick != nNext) {
                        continue;
                    }
                }
                pPrevOnGrid = c;
                nNext += nPeriod;
            }
            // A grid of g times the unit has a g-th of the points of the unit's grid: its
            // sum counts as g times as much, so that a coarser grid wins when the weights
            // on its points outweigh those between them, not merely when it collects as
            // many pairs.
            const double dScore = bPerPoint ? dSum * g : dSum;
            if (dScore > dBest) {
                dBest = dScore;
                best = {g, p};
            }
        }
    }
    return best;
}

// A bar of four plain beats is two bars of two when the player accents the third beat
// about as much as the first: when the third beats stand out from the second and fourth,
// in velocity, by more than half as much as the first beats do, with this many standard
// errors to spare (the velocities of a free player scatter too widely to tell), and by at
// least this share of it.
constexpr double kAccentStandardErrors = 2;
constexpr double kSecondDownbeatShare = 0.9;

// Whether the player accents the bars of four beats from nDownbeat (of nBeat ticks each)
// as two bars of two, by the loudest velocities of the clusters on each beat of the bar.
bool AccentsTwoBarsOfTwo(const CNoteClusterArray& a, int nDownbeat, int nBeat) {
    double dSum[4] = {};
    double dSquares[4] = {};
    int nCount[4] = {};
    const int nBar = 4 * nBeat;
    for (int i = 0; i < a.GetSize(); ++i) {
        const CNoteCluster* p = a.GetAt(i);
        const int nInto = ((p->m_nTick - nDownbeat) % nBar + nBar) % nBar;
        if (nInto % nBeat == 0) {
            const double v = p->m_nHighestVelocity;
            dSum[nInto / nBeat] += v;
            dSquares[nInto / nBeat] += v * v;
            ++nCount[nInto / nBeat];
        }
    }
    double dMean[4] = {};
    double dVariance[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (nCount[k] < 2) {
            return false;
        }
        dMean[k] = dSum[k] / nCount[k];
        dVariance[k] = (dSquares[k] - nCount[k] * dMean[k] * dMean[k]) / (nCount[k] - 1);
    }
    const double dOff = (dMean[1] + dMean[3]) / 2;
    const double dFirst = dMean[0] - dOff;
    const double dThird = dMean[2] - dOff;
    const double dError =
        std::sqrt(std::max(0.0, dVariance[0] / nCount[0] + dVariance[2] / nCount[2]));
    return dFirst > 0 && dThird >= kSecondDownbeatShare * dFirst &&
           dFirst - dThird + kAccentStandardErrors * dError < dFirst / 2;
}

// The beat of a meter in ticks: a dotted quarter in eighths, else its note value.
int BeatTicks(const METER& meter) {
    return meter.m_denominator == 8 ? 720 : 1920 / std::max<int>(1, meter.m_denominator);
}

// Of the tempo octaves, a reading in a meter seldom written (a bar of one dotted beat or
// three of them, or two or three bars of 2/4 or 3/4 taken as one) counts as a beat this
// much further off, by the logarithm of the ratio: a waltz at 168 a minute is 3/4 with its
// quarters, not 9/8 with a dotted quarter for each bar.
constexpr double kSeldomMeterDistance = 0.3;

// Of two tempo octaves read in the same meter, the one in which no onset stands on a
// division of the beat counts as a beat this much further off when the other's beats
// outweigh its divisions: the running notes of a take divide its beat, so a nocturne's
// broken eighths at 60 quarters a minute, its tune and bass on the quarters, are not its
// beats. (A steady run of equal notes divides no beat either way.)
constexpr double kUndividedBeatDistance = 0.3;
// The beats outweigh their divisions when their mean pulse weight is this many times the
// divisions'.
constexpr double kBeatOverDivision = 1.5;

// How the onsets stand on the beats of a meter and on their divisions (half a plain beat,
// a third of a dotted one) between them.
struct SBeatDivision {
    bool bDivided = false;       // some onset stands on a division
    bool bBeatsOutweigh = false; // and the beats' weights outweigh the divisions'
};

SBeatDivision DivideBeats(const CNoteClusterArray& a, const METER& meter) {
    const int nBeat = BeatTicks(meter);
    const int nDivision = meter.m_denominator == 8 ? nBeat / 3 : nBeat / 2;
    double dOnBeats = 0;
    double dOnDivisions = 0;
    int nOnBeats = 0;
    int nOnDivisions = 0;
    for (int i = 0; i < a.GetSize() && nDivision > 0; ++i) {
        const CNoteCluster* p = a.GetAt(i);
        if (p->m_nTick % nBeat == 0) {
            dOnBeats += p->m_nScore;
            ++nOnBeats;
        } else if (p->m_nTick % nDivision == 0) {
            dOnDivisions += p->m_nScore;
            ++nOnDivisions;
        }
    }
    SBeatDivision result;
    result.bDivided = nOnDivisions > 0;
    result.bBeatsOutweigh = nOnBeats > 0 && nOnDivisions > 0 &&
                            dOnBeats * nOnDivisions >= kBeatOverDivision * dOnDivisions * nOnBeats;
    return result;
}

bool IsSeldomWritten(const METER& meter) {
    const int nNumerator = meter.GetNumerator();
    switch (meter.m_denominator) {
    case 8:
        return nNumerator == 3 || nNumerator == 9;
    case 4:
        return nNumerator == 6;
    case 2:
        return nNumerator == 2 || nNumerator == 3;
    default:
        return false;
    }
}

// The offset that most of these stand at, tallied in order of first appearance; of equal
// tallies the first (0 when there is none).
int CommonestOffset(const std::vector<int>& offsets) {
    std::vector<CTickOffsetAndTally> tally;
    for (const int nOffset : offsets) {
        auto it = std::find_if(tally.begin(), tally.end(),
                               [nOffset](const auto& row) { return row.nOffset == nOffset; });
        if (it == tally.end()) {
            tally.push_back({nOffset, 1});
        } else {
            ++it->nTally;
        }
    }
    int nCommonest = 0;
    int nBestTally = 0;
    for (const CTickOffsetAndTally& row : tally) {
        if (row.nTally > nBestTally) {
            nBestTally = row.nTally;
            nCommonest = row.nOffset;
        }
    }
    return nCommonest;
}

// A run of this many beats in a row, none on the eighths that most beats lie on, is off
// them by the length of a link sized a sixteenth or a triplet off the played beat
// (a dotted eighth for an eighth held at a phrase's end): a dotted rhythm or a triplet puts
// a beat off the eighths now and then, but the beats after it come back onto them.
constexpr int kOffEighthsRun = 8;

// How far each cluster's tick is to move to put the beats back onto the eighths: from the
// first beat of each run of beats off them, every tick moves by the least amount that
// puts that beat onto an eighth.
std::vector<int> EighthCorrections(const CNoteClusterArray& a) {
    const int n = a.GetSize();
    std::vector<int> beats;
    for (int b = 0; b < n - 1 && a.GetAt(b)->m_nNextBeat > b; b = a.GetAt(b)->m_nNextBeat) {
        beats.push_back(b);
    }
    beats.push_back(n - 1);
    const auto residue = [&a](int i, int nCorrection) {
        return ((a.GetAt(i)->m_nTick + nCorrection) % kEighthTicks + kEighthTicks) % kEighthTicks;
    };
    // The eighths are those that most beats lie on.
    std::vector<int> offsets;
    for (const int b : beats) {
        offsets.push_back(residue(b, 0));
    }
    const int nOnEighths = CommonestOffset(offsets);
    std::vector<int> corrections(static_cast<size_t>(n), 0);
    int nCorrection = 0;
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        if (k < beats.size() && beats[k] == i) {
            const int r = residue(i, nCorrection);
            bool bRunOff = r != nOnEighths && k + kOffEighthsRun <= beats.size();
            for (size_t j = k; bRunOff && j < k + kOffEighthsRun; ++j) {
                bRunOff = residue(beats[j], nCorrection) != nOnEighths;
            }
            if (bRunOff) {
                // The least move; of a sixteenth either way, the one back towards the
                // beats' first place.
                int d = nOnEighths - r;
                if (d > kEighthTicks / 2) {
                    d -= kEighthTicks;
                } else if (d < -kEighthTicks / 2) {
                    d += kEighthTicks;
                }
                if (2 * std::abs(d) == kEighthTicks &&
                    std::abs(nCorrection - d) < std::abs(nCorrection + d)) {
                    d = -d;
                }
                nCorrection += d;
            }
            ++k;
        }
        corrections[static_cast<size_t>(i)] = nCorrection;
    }
    // The first cluster stays where it is.
    const int nFirst = corrections.front();
    for (int& c : corrections) {
        c -= nFirst;
    }
    return corrections;
}

} // namespace

void CNoteClusterArray::ChooseBeatOctave() {
    const int n = GetSize();
    QV_ASSERT(n >= 2);
    std::vector<int> ticks;
    bool bHalves = true;
    for (const CNoteCluster* p : m_clusters) {
        ticks.push_back(p->m_nTick);
        // Halving keeps every link at a whole number of ticks.
        bHalves = bHalves && p->m_nLinkTicks % 2 == 0;
    }
    const int nTicks = ticks.back() - ticks.front();
    const double dMs = m_clusters.back()->m_nTimeMs - m_clusters.front()->m_nTimeMs;
    if (nTicks <= 0 || dMs <= 0) {
        return;
    }
    // The scale in halves: 1 halves every length, 2 keeps it, 4 doubles it.
    struct SReading {
        int nScale;
        METER meter;
        double dDistance;
        SBeatDivision division;
    };
    std::vector<SReading> readings;
    for (const int nScale : {2, 1, 4}) {
        if (nScale == 1 && !bHalves) {
            continue;
        }
        for (int i = 0; i < n; ++i) {
            m_clusters[i]->m_nTick = ticks[i] * nScale / 2;
        }
        METER meter;
        InferMeter(meter);
        const double dBeatMs = dMs * BeatTicks(meter) * 2 / (static_cast<double>(nTicks) * nScale);
        const SBeatDivision division = DivideBeats(*this, meter);
        // A meter seldom written (3/8, 9/8) keeps the plain beat's length: three bars of a
        // waltz do not become one of 9/8.
        const double dPlainMs = division.bDivided ? kPreferredDividedBeatMs : kPreferredBeatMs;
        const double dPreferredMs =
            meter.m_denominator == 8 && !IsSeldomWritten(meter) ? dPlainMs * 3 / 2 : dPlainMs;
        const double dDistance = std::abs(std::log(dBeatMs / dPreferredMs)) +
                                 (IsSeldomWritten(meter) ? kSeldomMeterDistance : 0);
        readings.push_back({nScale, meter, dDistance, division});
    }
    // Of equal distances the found length stays (it is read first).
    int nBest = 2;
    double dBest = 0;
    for (const SReading& r : readings) {
        const bool bDividedOtherwise =
            std::any_of(readings.begin(), readings.end(), [&r](const SReading& other) {
                return other.meter == r.meter && other.division.bBeatsOutweigh;
            });
        const double dDistance =
            r.dDistance + (!r.division.bDivided && bDividedOtherwise ? kUndividedBeatDistance : 0);
        if (r.nScale == 2 || dDistance < dBest) {
            dBest = dDistance;
            nBest = r.nScale;
        }
    }
    for (int i = 0; i < n; ++i) {
        m_clusters[i]->m_nTick = ticks[i] * nBest / 2;
        m_clusters[i]->m_nLinkTicks = m_clusters[i]->m_nLinkTicks * nBest / 2;
    }
}

void CNoteClusterArray::InferMeter(METER& meter, bool bHeedAccents) {
    const int n = GetSize();
    QV_ASSERT(n >= 2);
    // The grids are laid over the beats as sized, each run of them off the eighths put
    // back onto them, so that the grids of the whole take collect the beats after a link
    // sized a sixteenth or a triplet off, not only those before it; the ticks found stay.
    std::vector<int> found;
    const std::vector<int> corrections = EighthCorrections(*this);
    for (int i = 0; i < n; ++i) {
        found.push_back(m_clusters[i]->m_nTick);
        m_clusters[i]->m_nTick += corrections[static_cast<size_t>(i)];
    }
    // Grid phase: the commonest eighth offset among the heaviest quarter of the clusters.
    // Of equal weights the earlier cluster sorts first.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
        return m_clusters[x]->m_nScore < m_clusters[y]->m_nScore;
    });
    std::vector<int> offsets;
    for (int k = 3 * n / 4; k < n; ++k) {
        offsets.push_back(m_clusters[order[k]]->m_nTick % kEighthTicks);
    }
    const int nPhase = CommonestOffset(offsets);

    const SGrouping beat = SearchGrouping(*this, nPhase, kEighthTicks, 3, true, true);
    const int nBeatUnit = beat.nGroup * kEighthTicks;
    int nDownbeat = nPhase + beat.nPhase * kEighthTicks;
    SGrouping bar = SearchGrouping(*this, nDownbeat, nBeatUnit, 4, beat.nGroup == 2, true);
    if (bHeedAccents && beat.nGroup == 2 && bar.nGroup == 4 &&
        AccentsTwoBarsOfTwo(*this, nDownbeat + bar.nPhase * nBeatUnit, nBeatUnit)) {
        // Either half of the bar starts a bar of two; the first one as found.
        bar = {2, bar.nPhase % 2};
    }
    nDownbeat += bar.nPhase * nBeatUnit;
    SGrouping third;
    if (beat.nGroup == 2 && (bar.nGroup == 2 || bar.nGroup == 3)) {
        // Whether bars pair into a longer measure (2/2, 3/2, 6/4) takes the plain sums: the
        // best of two phases of every other bar outweighs every bar, per point, whenever
        // the downbeats differ at all, so counting per point would pair the bars of any
        // 2/4 or 3/4 take.
        const int nBarUnit = nBeatUnit * bar.nGroup;
        third = SearchGrouping(*this, nDownbeat, nBarUnit, bar.nGroup == 2 ? 3 : 2, false, false);
        nDownbeat += third.nPhase * nBarUnit;
    }
    const SMeterLevels* pLevels = nullptr;
    for (const SMeterLevels& row : kMeterLevels) {
        if (row.g1 == beat.nGroup && row.g2 == bar.nGroup && row.g3 == third.nGroup) {
            pLevels = &row;
        }
    }
    QV_ASSERT(pLevels != nullptr);
    meter = METER::FromGroups(static_cast<BYTE>(pLevels->nNumerator), 0, 0, 0,
                              static_cast<BYTE>(pLevels->nDenominator));
    // The first downbeat starts the second measure; a downbeat on the first cluster
    // leaves the first measure empty.
    // The downbeat found on the beats put back onto the eighths, where the ticks found put
    // it: moved back by the correction of the clusters up to it.
    int nCorrection = 0;
    for (int i = 0; i < n && m_clusters[i]->m_nTick <= nDownbeat; ++i) {
        nCorrection = corrections[static_cast<size_t>(i)];
    }
    const int nLength = meter.GetLengthTicks();
    const int nShift = nLength - ((nDownbeat - nCorrection) % nLength + nLength) % nLength;
    QV_ASSERT(nShift >= 1 && nShift <= nLength);
    for (int i = 0; i < n; ++i) {
        m_clusters[i]->m_nTick = found[static_cast<size_t>(i)] + nShift;
    }
}

} // namespace QV
