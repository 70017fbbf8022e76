#include "engine/transcribe/METROLES.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/DURCHAIN.h"
#include "engine/transcribe/NoteClusters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace QV {

namespace {

constexpr int kQuarterTicks = 480;
// The first link of a performance: this step doubled until it covers the link, two thirds
// of it in ticks.
constexpr int kSeedStepMs = 45;
// Of equal path scores the link nearer to this beat wins.
constexpr int kReferenceBeatMs = 500;
// The longest link a span is sized to: far beyond any pause a take holds, and far inside
// the tick range of a song.
constexpr std::int64_t kLongestLinkTicks = 1 << 26;
// The most held beats in a row that barring a take as played halves together: the last
// beats of a phrase's measure, each held about twice as long.
constexpr int kLongestHeldRun = 4;
// The running tempo while sizing links is the median of the tempi of this many links last
// sized: more than the longest run of held beats twice over, so that no phrase's held end
// moves it and the links on from it are sized at the played beat again.
constexpr int kTempoWindow = 2 * kLongestHeldRun + 1;
// A tempo event is written when a beat lies more than this from where the tempo put it.
constexpr int kTempoThresholdMs = 1;
// The tempo before the first event and the last tempo point: far enough off that the first
// beat writes an event.
constexpr int kFirstTempo = 48000;
constexpr int kFirstTempoTick = -10000;
constexpr int kFirstTempoMs = -1000;

int Ms(const CNoteCluster* p) {
    return p->m_nTimeMs;
}

// a / b rounded to the nearest integer, halves away from zero; b is positive.
std::int64_t RoundedDivide(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    const std::int64_t r = a % b;
    if (2 * std::abs(r) >= b) {
        q += a < 0 ? -1 : 1;
    }
    return q;
}

// The element's successor in the chain, null when the cluster is last or not in it.
CNoteCluster* SuccessorIn(const CDurationChain* pChain, const CNoteCluster* p) {
    const int i = pChain->Find(p);
    return i >= 0 && i + 1 < pChain->GetCount() ? pChain->GetAt(i + 1) : nullptr;
}

// Whether two tempi lie within half as much again of each other.
bool NearTempo(int nTempo, int nOther) {
    return 2 * std::max(nTempo, nOther) < 3 * std::min(nTempo, nOther);
}

// How far a link of nTicks over nSpanMs lies from the tempo (milliseconds a quarter), by
// the logarithm of the ratio.
double TempoDistance(int nSpanMs, int nTicks, int nTempo) {
    return std::abs(std::log(static_cast<double>(nSpanMs) * kQuarterTicks /
                             (static_cast<double>(nTicks) * nTempo)));
}

} // namespace

// ---- Link lengths

bool IsValidLinkLength(int nTicks) {
    const auto powerOfTwo = [](int x) { return x > 0 && (x & (x - 1)) == 0; };
    if (nTicks % 15 == 0) {
        return powerOfTwo(nTicks / 15);
    }
    return nTicks % 20 == 0 && powerOfTwo(nTicks / 20);
}

int CMapDurationChainToLinkLength::Lookup(const CDurationChain* pChain) const {
    for (const auto& entry : m_entries) {
        if (entry.first == pChain) {
            return entry.second;
        }
    }
    return 0;
}

void CMapDurationChainToLinkLength::SetAt(CDurationChain* pChain, int nTicks) {
    for (auto& entry : m_entries) {
        if (entry.first == pChain) {
            entry.second = nTicks;
            return;
        }
    }
    m_entries.emplace_back(pChain, nTicks);
}

int DeriveChainLinkLength(CNoteCluster* f, CNoteCluster* g, CDurationChain* pX, int nTicksX,
                          CDurationChain* pY) {
    CNoteCluster* u = SuccessorIn(pY, f);
    if (u == nullptr) {
        return 0;
    }
    if (u->m_nIndex >= g->m_nIndex) {
        // Y's link spans whole links of X.
        if (u == g || pX->Find(u) < 0) {
            return 0;
        }
        const int nG = pX->Find(g);
        QV_ASSERT(nG >= 0);
        int k = nG;
        while (k < pX->GetCount() && pX->GetAt(k)->m_nIndex < u->m_nIndex) {
            ++k;
        }
        if (k == pX->GetCount() || pX->GetAt(k) != u) {
            return 0;
        }
        const int nF = pX->Find(f);
        QV_ASSERT(nF >= 0);
        return nTicksX * (k - nF);
    }
    // Y divides X's link.
    const int nU = pY->Find(u);
    int k = nU;
    while (k < pY->GetCount() && pY->GetAt(k)->m_nIndex < g->m_nIndex) {
        ++k;
    }
    if (k == pY->GetCount() || pY->GetAt(k) != g) {
        return 0;
    }
    const int m = k - pY->Find(f);
    if (nTicksX % m != 0 || !IsValidLinkLength(nTicksX / m)) {
        return 0;
    }
    return nTicksX / m;
}

int CMapDurationChainToLinkLength::GetLinkLength(CDurationChain* pChain, CNoteCluster* f,
                                                 CNoteCluster* g) {
    if (IsEmpty()) {
        int nStep = kSeedStepMs;
        while (nStep < Ms(g) - Ms(f)) {
            nStep *= 2;
        }
        SetAt(pChain, nStep * 2 / 3);
        return nStep * 2 / 3;
    }
    const int nMapped = Lookup(pChain);
    if (nMapped != 0) {
        return nMapped;
    }
    int nResult = 0;
    for (CDurationChain* y : f->m_throughChains) {
        const int nY = y != pChain ? Lookup(y) : 0;
        if (nY != 0) {
            nResult = DeriveChainLinkLength(f, SuccessorIn(y, f), y, nY, pChain);
            if (nResult >= 1) {
                break;
            }
        }
    }
    if (nResult < 1) {
        // Wider: a chain through f whose length follows from a mapped chain through one of
        // its elements, the one nearest to f.
        CDurationChain* pCandidate = nullptr;
        CNoteCluster* pCandidateAt = nullptr;
        int nCandidateTicks = 0;
        int nBestDistance = 10000000;
        for (CDurationChain* y : f->m_throughChains) {
            for (int e = 0; e < y->GetCount(); ++e) {
                CNoteCluster* pE = y->GetAt(e);
                for (CDurationChain* z : pE->m_throughChains) {
                    const int nZ = Lookup(z);
                    if (nZ == 0) {
                        continue;
                    }
                    if (z == y) {
                        pCandidate = y;
                        pCandidateAt = pE;
                        nCandidateTicks = nZ;
                        nBestDistance = 0;
                        break;
                    }
                    const int nDistance = std::abs(Ms(f) - Ms(z->FindNearest(Ms(f), false)));
                    if (nDistance < nBestDistance) {
                        const int nDerived =
                            DeriveChainLinkLength(pE, SuccessorIn(z, pE), z, nZ, y);
                        if (nDerived != 0) {
                            pCandidate = y;
                            pCandidateAt = pE;
                            nCandidateTicks = nDerived;
                            nBestDistance = nDistance;
                        }
                    }
                }
            }
        }
        if (pCandidate != nullptr) {
            nResult = DeriveChainLinkLength(pCandidateAt, SuccessorIn(pCandidate, pCandidateAt),
                                            pCandidate, nCandidateTicks, pChain);
        }
    }
    if (nResult < 1) {
        return 0;
    }
    for (CDurationChain* w : f->m_throughChains) {
        if (w != pChain) {
            const int nW = DeriveChainLinkLength(f, g, pChain, nResult, w);
            if (nW != 0) {
                SetAt(w, nW);
            }
        }
    }
    return nResult;
}

int CMapDurationChainToLinkLength::SizeSpan(const CNoteCluster* f, const CNoteCluster* g,
                                            int nTempo) const {
    const int nSpan = Ms(g) - Ms(f);
    // Reference: the mapped chain whose link nearest the span's middle, with the span,
    // covers the least time.
    bool bChosen = false;
    bool bChosenValid = false;
    int nBestUnion = 0;
    std::int64_t nUnit = 0;
    std::int64_t nUnitMs = 0;
    for (const auto& [pChain, nTicks] : m_entries) {
        const bool bValid = IsValidLinkLength(nTicks);
        if (bChosenValid && !bValid) {
            continue;
        }
        const CNoteCluster* e = pChain->FindNearest((Ms(f) + Ms(g)) / 2, false);
        const CNoteCluster* pG = pChain->GetSuccessor(e);
        const int nUnion = std::max(Ms(g), Ms(pG)) - std::min(Ms(f), Ms(e));
        if (!bChosen || nUnion < nBestUnion) {
            bChosen = true;
            bChosenValid = bValid;
            nBestUnion = nUnion;
            nUnit = nTicks;
            nUnitMs = Ms(pG) - Ms(e);
        }
    }
    QV_ASSERT(bChosen && nUnit > 0);
    // Reduce to the smallest mapped length that divides the unit.
    std::int64_t nSmallest = nUnit;
    for (const auto& entry : m_entries) {
        if (entry.second > 0 && entry.second < nSmallest && nUnit % entry.second == 0) {
            nSmallest = entry.second;
        }
    }
    nUnitMs /= nUnit / nSmallest;
    nUnit = nSmallest;
    // A triplet unit becomes the plain value of three of them.
    if (nUnit % 9 == 0) {
        nUnit /= 3;
        nUnitMs /= 3;
    }
    if (nUnit % 3 != 0) {
        nUnit *= 3;
        nUnitMs *= 3;
    }
    const std::int64_t s480 = static_cast<std::int64_t>(nSpan) * kQuarterTicks;
    // Without a running tempo the unit's own stands for it.
    const std::int64_t nAgainst =
        nTempo > 0 ? nTempo : std::max<std::int64_t>(1, nUnitMs * kQuarterTicks / nUnit);
    // How far a candidate's tempo lies from the running one, as a ratio: a beat held half
    // as long again is as far from one beat as from two, not nearer to two.
    const auto error = [nAgainst](std::int64_t nNumerator, std::int64_t nDenominator) {
        const double dTempo = static_cast<double>(nNumerator) / static_cast<double>(nDenominator);
        return std::abs(std::log(std::max(dTempo, 1e-9) / static_cast<double>(nAgainst)));
    };
    double nBestError = -1;
    std::int64_t nBestK = 0;
    if (nUnitMs < nSpan) {
        // A multiple of the unit: 1, even counts and odd multiples of 3. A long span (a
        // pause of minutes) takes as many units as the running tempo gives it.
        for (std::int64_t k = 1; k * nUnit <= kLongestLinkTicks; ++k) {
            if (k != 1 && k % 2 != 0 && k % 3 != 0) {
                continue;
            }
            const double nError = error(s480, k * nUnit);
            if (nBestError >= 0 && nError > nBestError) {
                break;
            }
            nBestError = nError;
            nBestK = k;
        }
        return static_cast<int>(std::max<std::int64_t>(1, nBestK) * nUnit);
    }
    // A divisor of the unit that is itself a valid length.
    for (std::int64_t k = 1; k <= nUnit; ++k) {
        if (nUnit % k != 0) {
            continue;
        }
        const double nError = error(k * s480, nUnit);
        if (nBestError >= 0 && nError > nBestError) {
            break;
        }
        if (IsValidLinkLength(static_cast<int>(nUnit / k))) {
            nBestError = nError;
            nBestK = k;
        }
    }
    return static_cast<int>(nUnit / std::max<std::int64_t>(1, nBestK));
}

// ---- Beat links and path scores

void CNoteCluster::AddIncomingLink(CNoteCluster* pFrom, CDurationChain* pChain, int nScore) {
    for (CBeatLink* p = m_pIncomingLinks; p != nullptr; p = p->m_pNext) {
        if (p->m_pChain == pChain) {
            p->m_nScore = std::max(p->m_nScore, nScore);
            return;
        }
    }
    auto* pLink = new CBeatLink;
    pLink->m_pFrom = pFrom;
    pLink->m_pChain = pChain;
    pLink->m_nScore = nScore;
    pLink->m_pNext = m_pIncomingLinks;
    m_pIncomingLinks = pLink;
}

void CNoteCluster::DeleteIncomingLinks() {
    while (m_pIncomingLinks != nullptr) {
        CBeatLink* p = m_pIncomingLinks;
        m_pIncomingLinks = p->m_pNext;
        delete p;
    }
    m_pBestLink = nullptr;
}

int CountChainAgreement(CDurationChain* pA, CNoteCluster* c, CNoteCluster* s, CDurationChain* pB) {
    const int nSB = pB->Find(s);
    if (nSB < 1 || pB->GetAt(nSB - 1)->m_nIndex <= c->m_nIndex) {
        return 0;
    }
    const int nCB = pB->Find(c);
    QV_ASSERT(nCB >= 0);
    const int k = nSB - nCB;
    int nCount = 1;
    // Forward from s, then backward from c.
    for (int a = pA->Find(s), b = nSB;
         a + 1 < pA->GetCount() && b + k < pB->GetCount() && pA->GetAt(a + 1) == pB->GetAt(b + k);
         ++a, b += k) {
        ++nCount;
    }
    for (int a = pA->Find(c), b = nCB; a >= 1 && b - k >= 0 && pA->GetAt(a - 1) == pB->GetAt(b - k);
         --a, b -= k) {
        ++nCount;
    }
    return nCount;
}

void CNoteClusterArray::BuildBeatLinks() {
    for (CNoteCluster* c : m_clusters) {
        for (CDurationChain* a : c->m_throughChains) {
            CNoteCluster* s = a->GetSuccessor(c);
            for (CDurationChain* b : c->m_throughChains) {
                if (b == a) {
                    continue;
                }
                const int nAgreement = CountChainAgreement(a, c, s, b);
                if (nAgreement >= 1) {
                    s->AddIncomingLink(c, a, nAgreement);
                    b->GetSuccessor(c)->AddIncomingLink(c, b, nAgreement);
                }
            }
        }
    }
}

void CNoteClusterArray::ScoreBestLinks() {
    // r(x) = max(x, 500) / min(x, 500), compared by cross-multiplication.
    const auto nearer = [](std::int64_t x, std::int64_t y) {
        const std::int64_t r = kReferenceBeatMs;
        return std::max(x, r) * std::min(y, r) < std::max(y, r) * std::min(x, r);
    };
    for (int i = 1; i < GetSize(); ++i) {
        CNoteCluster* p = m_clusters[i];
        CBeatLink* pBest = nullptr;
        int nBest = 0;
        for (CBeatLink* l = p->m_pIncomingLinks; l != nullptr; l = l->m_pNext) {
            const int nTotal = l->m_pFrom->m_nPathScore + l->m_nScore;
            if (pBest == nullptr || nTotal > nBest ||
                (nTotal == nBest && nearer(Ms(p) - Ms(l->m_pFrom), Ms(p) - Ms(pBest->m_pFrom)))) {
                pBest = l;
                nBest = nTotal;
            }
        }
        p->m_pBestLink = pBest;
        p->m_nPathScore = nBest;
    }
}

void CNoteClusterArray::AssignLinkLengths(CMapDurationChainToLinkLength& map, int nFirst, int nLast,
                                          int nTempo) {
    for (;;) {
        int nBest = -1;
        int nBestScore = 0;
        for (int i = nLast; i >= nFirst + 1; --i) {
            if (m_clusters[i]->m_nPathScore > nBestScore) {
                nBestScore = m_clusters[i]->m_nPathScore;
                nBest = i;
            }
        }
        int nStart = -1;
        // The tempi of the links last sized, the tempo brought in first.
        std::vector<int> recent;
        if (nTempo > 0) {
            recent.push_back(nTempo);
        }
        if (nBest >= 0) {
            CNoteCluster* g = m_clusters[nBest];
            while (g->m_pBestLink != nullptr && g->m_pBestLink->m_pFrom != nullptr &&
                   g->m_pBestLink->m_pFrom->m_nIndex >= nFirst) {
                CNoteCluster* f = g->m_pBestLink->m_pFrom;
                CDurationChain* pChain = g->m_pBestLink->m_pChain;
                int nLength = map.GetLinkLength(pChain, f, g);
                if (nLength == 0) {
                    nLength = map.SizeSpan(f, g, nTempo);
                    QV_ASSERT(nLength >= 1);
                    map.SetAt(pChain, nLength);
                } else if (nTempo > 0) {
                    // A chain's length that would break the tempo by half or more (a
                    // length derived over a held beat), or that keeps it less well than
                    // the length the tempo gives the link (a chain's length carried from
                    // a stretch played faster or slower): the link is sized by the tempo.
                    const int nSized = map.SizeSpan(f, g, nTempo);
                    QV_ASSERT(nSized >= 1);
                    const int nSpan = Ms(g) - Ms(f);
                    if (!NearTempo(nSpan * kQuarterTicks / nLength, nTempo) ||
                        TempoDistance(nSpan, nSized, nTempo) <
                            TempoDistance(nSpan, nLength, nTempo)) {
                        nLength = nSized;
                    }
                }
                f->m_nLinkTicks = nLength;
                f->m_nNextBeat = g->m_nIndex;
                // The median of the last links' tempi: a held beat, sized as a beat,
                // would pull a running mean towards its own tempo for long after it.
                recent.push_back((Ms(g) - Ms(f)) * kQuarterTicks / nLength);
                if (static_cast<int>(recent.size()) > kTempoWindow) {
                    recent.erase(recent.begin());
                }
                std::vector<int> sorted = recent;
                std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
                nTempo = sorted[sorted.size() / 2];
                nStart = f->m_nIndex;
                g = f;
            }
        }
        if (nStart < 0) {
            // The whole range as one link.
            const int nLength = map.SizeSpan(m_clusters[nFirst], m_clusters[nLast], nTempo);
            QV_ASSERT(nLength >= 1);
            m_clusters[nFirst]->m_nLinkTicks = nLength;
            m_clusters[nFirst]->m_nNextBeat = nLast;
            return;
        }
        if (nStart > nFirst) {
            if (nStart >= nLast) {
                return;
            }
            AssignLinkLengths(map, nFirst, nStart, nTempo);
        }
        if (nBest >= nLast || nBest <= nFirst) {
            return;
        }
        nFirst = nBest;
    }
}

void CNoteClusterArray::AssignTicksFromLinks() {
    const int nLast = GetSize() - 1;
    m_clusters[0]->m_nTick = 0;
    for (int a = 0; a < nLast;) {
        CNoteCluster* pA = m_clusters[a];
        QV_ASSERT(pA->m_nLinkTicks >= 1 && pA->m_nNextBeat > a && pA->m_nNextBeat <= nLast);
        const int b = pA->m_nNextBeat;
        const std::int64_t nSpan = Ms(m_clusters[b]) - Ms(pA);
        QV_ASSERT(nSpan > 0);
        for (int j = a + 1; j < b; ++j) {
            QV_ASSERT(m_clusters[j]->m_nLinkTicks == 0);
            const std::int64_t nInto = Ms(m_clusters[j]) - Ms(pA);
            m_clusters[j]->m_nTick =
                pA->m_nTick + static_cast<int>(nInto * pA->m_nLinkTicks / nSpan);
        }
        m_clusters[b]->m_nTick = pA->m_nTick + pA->m_nLinkTicks;
        a = b;
    }
}

void CNoteClusterArray::BarHeldBeats(const METER& meter) {
    const int nMeasure = meter.GetLengthTicks();
    const int nBeat = meter.GetTranscriptionBeatTicks();
    const int n = GetSize();
    QV_ASSERT(nMeasure > 0 && n >= 2);
    const int nShift = m_clusters[0]->m_nTick;
    // The weight on the barlines from cluster b over the two measures that follow it, with
    // every tick from b on nCut earlier.
    const auto onBarlines = [&](int b, int nCut) {
        const int nEnd = m_clusters[b]->m_nTick + 2 * nMeasure;
        int nSum = 0;
        for (int j = b; j < n && m_clusters[j]->m_nTick < nEnd; ++j) {
            if ((m_clusters[j]->m_nTick - nCut) % nMeasure == 0) {
                nSum += m_clusters[j]->m_nScore;
            }
        }
        return nSum;
    };
    // The beat before each beat, -1 for the first.
    std::vector<int> previous(static_cast<size_t>(n), -1);
    for (int a = 0; a < n - 1; a = m_clusters[a]->m_nNextBeat) {
        previous[static_cast<size_t>(m_clusters[a]->m_nNextBeat)] = a;
    }
    // The shortest link of the measure before cluster a; 0 when a is the first beat.
    const auto shortestBefore = [&](int a) {
        int nShortest = 0;
        for (int c = previous[static_cast<size_t>(a)];
             c >= 0 && m_clusters[c]->m_nTick >= m_clusters[a]->m_nTick - nMeasure;
             c = previous[static_cast<size_t>(c)]) {
            const int nLength = m_clusters[c]->m_nLinkTicks;
            nShortest = nShortest == 0 ? nLength : std::min(nShortest, nLength);
        }
        return nShortest;
    };
    // A note value without a triplet: 15 ticks times a power of two.
    const auto isPlainValue = [](int nTicks) {
        return nTicks > 0 && nTicks % 15 == 0 && ((nTicks / 15) & (nTicks / 15 - 1)) == 0;
    };
    // The cut that shortening nCount links from a makes, and the cluster after them: each
    // link loses its nPart-th, a half (a beat held about twice as long), a third (two
    // beats held half as long again, sized as three) or a quarter (three beats held a
    // third as long again, sized as four: the dotted half that ends a phrase of 3/4). Each
    // link is of an eighth at least when shortened, no longer than a measure (a pause is
    // no held beat) once it has lost a quarter or before it loses a half or a third,
    // losing and keeping plain note values when it loses a third, losing one beat when it
    // loses a quarter, and, of a run of several, at least twice as long as the shortest
    // link of the measure before the run (the beats held, not a bar of long notes); a cut
    // of 0 when they are not such links.
    const auto runCut = [&](int a, int nCount, int nPart, int& nAfter) {
        int nCut = 0;
        nAfter = a;
        const int nShortest = nCount > 1 ? shortestBefore(a) : 0;
        if (nCount > 1 && nShortest == 0) {
            return 0;
        }
        for (int k = 0; k < nCount; ++k) {
            if (nAfter >= n - 1) {
                return 0;
            }
            const int nLength = m_clusters[nAfter]->m_nLinkTicks;
            const int nLoss = nLength / nPart;
            const int nKept = nLength - nLoss;
            if (nLength % nPart != 0 || nKept < kQuarterTicks / 2 ||
                (nPart == 4 ? nKept : nLength) > nMeasure || nLength < 2 * nShortest ||
                (nPart == 3 && !(isPlainValue(nLoss) && isPlainValue(nKept))) ||
                (nPart == 4 && nLoss != nBeat)) {
                return 0;
            }
            nCut += nLoss;
            nAfter = m_clusters[nAfter]->m_nNextBeat;
        }
        // Held beats give back a beat at least: a link of one beat halved is no beat held
        // twice as long, but a beat of an evenly played take cut to half of it.
        return nCut >= nBeat ? nCut : 0;
    };
    // The weight on the barlines of the two measures before cluster a and, every tick
    // from b on nCut earlier, of the two measures from b, with the barlines where they
    // bring the most: how well the measures on either side of the links from a to b
    // agree on where the barlines fall.
    const auto acrossBarlines = [&](int a, int b, int nCut) {
        const int nFrom = m_clusters[a]->m_nTick - 2 * nMeasure;
        const int nTo = m_clusters[b]->m_nTick + 2 * nMeasure;
        int nBest = 0;
        for (int nPhase = 0; nPhase < nMeasure; nPhase += nBeat) {
            int nSum = 0;
            for (const CNoteCluster* p : m_clusters) {
                const bool bBefore = p->m_nTick >= nFrom && p->m_nTick < m_clusters[a]->m_nTick;
                const bool bAfter = p->m_nTick >= m_clusters[b]->m_nTick && p->m_nTick < nTo;
                const int nAt = p->m_nTick - (bAfter ? nCut : 0) - nPhase;
                if ((bBefore || bAfter) && (nAt % nMeasure + nMeasure) % nMeasure == 0) {
                    nSum += p->m_nScore;
                }
            }
            nBest = std::max(nBest, nSum);
        }
        return nBest;
    };
    // Whether shortening nCount links from a brings more weight onto the barlines after
    // them, with a measure of the take after them to tell. A link that loses a quarter
    // is held where the barlines were found on either side of it, not after it: it must
    // bring the measures before it and after it to agree on the barlines.
    const auto barsBetterShortened = [&](int a, int nCount, int nPart) {
        int b = 0;
        const int nCut = runCut(a, nCount, nPart, b);
        if (nCut == 0 || m_clusters[n - 1]->m_nTick < m_clusters[b]->m_nTick + nMeasure) {
            return false;
        }
        if (nPart == 4) {
            return acrossBarlines(a, b, nCut) > acrossBarlines(a, b, 0);
        }
        // Several links shortened at once must end on a barline and bring the barlines
        // clearly more weight.
        if (nCount > 1 && (m_clusters[b]->m_nTick - nCut) % nMeasure != 0) {
            return false;
        }
        const int nNow = onBarlines(b, 0);
        return nCount > 1 ? 2 * onBarlines(b, nCut) > 3 * nNow : onBarlines(b, nCut) > nNow;
    };
    // A dotted beat of 6/8 or 12/8 is three eighths long as written: it loses no third
    // and no quarter.
    const bool bCompound = meter.m_denominator == 8;
    for (int a = 0; a < n - 1; a = m_clusters[a]->m_nNextBeat) {
        // The fewest held beats in a row, up to a measure's worth of links, whose halving
        // bars the take better; else one link that bars it better by losing a third, or
        // by losing a quarter.
        int nCount = 1;
        int nPart = 2;
        while (nCount <= kLongestHeldRun && !barsBetterShortened(a, nCount, nPart)) {
            ++nCount;
        }
        if (nCount > kLongestHeldRun) {
            nCount = 1;
            if (bCompound) {
                continue;
            }
            nPart = 3;
            if (!barsBetterShortened(a, nCount, nPart)) {
                nPart = 4;
                if (!barsBetterShortened(a, nCount, nPart)) {
                    continue;
                }
            }
        }
        // The held beats are the ones that end on the barline when shortened, the last of
        // their measure; of the runs that start within a measure from here the first such
        // one is shortened, or this one when there is none.
        int nHeld = a;
        for (int c = a; c < n - 1 && m_clusters[c]->m_nTick < m_clusters[a]->m_nTick + nMeasure;
             c = m_clusters[c]->m_nNextBeat) {
            int nAfter = 0;
            const int nCut = runCut(c, nCount, nPart, nAfter);
            if (barsBetterShortened(c, nCount, nPart) &&
                (m_clusters[nAfter]->m_nTick - nCut) % nMeasure == 0) {
                nHeld = c;
                break;
            }
        }
        int nLast = nHeld;
        for (int k = 0; k < nCount; ++k) {
            m_clusters[nLast]->m_nLinkTicks -= m_clusters[nLast]->m_nLinkTicks / nPart;
            if (k + 1 < nCount) {
                nLast = m_clusters[nLast]->m_nNextBeat;
            }
        }
        AssignTicksFromLinks();
        for (CNoteCluster* p : m_clusters) {
            p->m_nTick += nShift;
        }
        a = nLast;
    }
}

void CNoteClusterArray::AssignBeatTicks() {
    BuildDurationChains();
    IndexChainLinks();
    BuildBeatLinks();
    ScoreBestLinks();
    CMapDurationChainToLinkLength map;
    AssignLinkLengths(map, 0, GetSize() - 1, 0);
    AssignTicksFromLinks();
}

// ---- Re-timing and tempo

void CNoteClusterArray::RetimeEvents(CTrackList* pTrackList) {
    CSong* pSong = pTrackList->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    const int nLast = GetSize() - 1;
    POSITION pos = nullptr;
    for (CTrack* pTrack = pTrackList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTrackList->GetNextTrack(pos)) {
        if (pTrack->IsConductor() || pTrack->GetEventStream() == nullptr) {
            continue;
        }
        int a = 0;
        int b = 0;
        for (CEvent* e = pTrack->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            const int nTime = e->GetTime();
            while (b < nLast && Ms(m_clusters[b]) < nTime) {
                a = b;
                ++b;
            }
            const CNoteCluster* pA = m_clusters[a];
            const CNoteCluster* pB = m_clusters[b];
            std::int64_t nTick = pA->m_nTick;
            if (a != b && nTime > Ms(pA)) {
                nTick += RoundedDivide(static_cast<std::int64_t>(nTime - Ms(pA)) *
                                           (pB->m_nTick - pA->m_nTick),
                                       Ms(pB) - Ms(pA));
            }
            e->SetTime(pUndo, static_cast<int>(nTick), false);
        }
    }
}

void CNoteClusterArray::CreateTempoEvents(CConductor* pConductor) {
    CSong* pSong = pConductor->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    std::int64_t nTempo = kFirstTempo;
    std::int64_t nLastTick = kFirstTempoTick;
    std::int64_t nLastMs = kFirstTempoMs;
    const int nLast = GetSize() - 1;
    for (int a = 0; a < nLast; a = m_clusters[a]->m_nNextBeat) {
        const CNoteCluster* pA = m_clusters[a];
        const CNoteCluster* pB = m_clusters[pA->m_nNextBeat];
        const std::int64_t nPredicted = nLastMs + (pB->m_nTick - nLastTick) * nTempo / 480000;
        if (std::abs(Ms(pB) - nPredicted) > kTempoThresholdMs) {
            nTempo = static_cast<std::int64_t>((Ms(pB) - Ms(pA)) * 480000.0 /
                                               (pB->m_nTick - pA->m_nTick));
            new CEventTempo(pUndo, pConductor->GetEventStream(), pA->m_nTick,
                            static_cast<int>(nTempo), true);
            nLastTick = pA->m_nTick;
            nLastMs = Ms(pA);
        }
    }
}

// ---- The stage

namespace {

// Without beats to go by: every event at 500000 microseconds per quarter (0.96 ticks per
// millisecond, halves away from zero), that tempo at 0 and one measure of 4/4.
void KeepSteadyTempo(CTrackList* pTrackList, CUndoManager* pUndo) {
    constexpr std::int64_t kTempo = CTempoContext::kDefaultTempo;
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor() || p->GetEventStream() == nullptr) {
            continue;
        }
        for (CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            const std::int64_t nMs = std::max(0, e->GetTime());
            e->SetTime(pUndo, static_cast<int>(RoundedDivide(nMs * kQuarterTicks * 1000, kTempo)),
                       false);
        }
    }
    CConductor* pConductor = pTrackList->GetConductor();
    pConductor->ClearEvents(pUndo, true, true, false);
    new CEventTempo(pUndo, pConductor->GetEventStream(), 0, static_cast<int>(kTempo), false);
    const METER meter = METER::FromGroups(4, 0, 0, 0, 4);
    pConductor->AppendMeasures(pUndo, 1, &meter);
}

// Bars the take as played and finds its meter and first downbeat again, now by the
// player's accents too. A take first found in 2/4 is barred in 4/4 first: a phrase's held
// end sized half a bar longer than played puts the bars of four out of step after it,
// where bars of two stay in step; barred as played, the bars of four come back into step,
// and the take keeps 4/4 when its meter is then found in 4/4.
void BarAsPlayed(CNoteClusterArray& clusters, METER& meter) {
    constexpr METER kTwo = METER::FromGroups(2, 0, 0, 0, 4);
    constexpr METER kFour = METER::FromGroups(4, 0, 0, 0, 4);
    if (meter == kTwo) {
        std::vector<std::pair<int, int>> found; // each cluster's link ticks and tick
        for (int i = 0; i < clusters.GetSize(); ++i) {
            found.emplace_back(clusters.GetAt(i)->m_nLinkTicks, clusters.GetAt(i)->m_nTick);
        }
        clusters.BarHeldBeats(kFour);
        clusters.AssignTicksFromLinks();
        METER again;
        clusters.InferMeter(again, true);
        if (again == kFour) {
            meter = again;
            return;
        }
        for (int i = 0; i < clusters.GetSize(); ++i) {
            clusters.GetAt(i)->m_nLinkTicks = found[static_cast<size_t>(i)].first;
            clusters.GetAt(i)->m_nTick = found[static_cast<size_t>(i)].second;
        }
    }
    clusters.BarHeldBeats(meter);
    clusters.AssignTicksFromLinks();
    clusters.InferMeter(meter, true);
}

// Whether some cluster has a beat link coming in.
bool HasBeatLink(const CNoteClusterArray& clusters) {
    for (int i = 0; i < clusters.GetSize(); ++i) {
        if (clusters.GetAt(i)->m_nPathScore > 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void TranscribeFreeTempo(CTrackList* pTrackList) {
    CConductor* pConductor = pTrackList->GetConductor();
    CSong* pSong = pTrackList->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    auto clusters = std::make_unique<CNoteClusterArray>(pConductor);
    clusters->FillFromTrackList(pTrackList, false);
    clusters->BuildClusters();
    if (clusters->GetSize() < 2) {
        KeepSteadyTempo(pTrackList, pUndo);
        return;
    }
    clusters->ComputePulseWeights();
    clusters->BuildDurationChains();
    clusters->IndexChainLinks();
    clusters->BuildBeatLinks();
    clusters->ScoreBestLinks();
    if (!HasBeatLink(*clusters)) {
        KeepSteadyTempo(pTrackList, pUndo);
        return;
    }
    CMapDurationChainToLinkLength map;
    clusters->AssignLinkLengths(map, 0, clusters->GetSize() - 1, 0);
    clusters->AssignTicksFromLinks();
    clusters->ChooseBeatOctave();
    METER meter;
    clusters->InferMeter(meter);
    BarAsPlayed(*clusters, meter);
    clusters->RetimeEvents(pTrackList);
    // The inferred meter governs the take: measures that the song held before it (a take
    // into a song of empty measures) give way to as many measures of that meter, so that
    // the first downbeat found stands on a barline.
    const int nMeasures = std::max(1, pConductor->GetMeasureCount());
    pConductor->ClearEvents(pUndo, true, true, pConductor->GetMeasureCount() > 0);
    clusters->CreateTempoEvents(pConductor);
    pConductor->AppendMeasures(pUndo, nMeasures, &meter);
}

} // namespace QV
