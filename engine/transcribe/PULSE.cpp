// Pulse weights: how much each onset cluster of a performance sounds like a beat, from how
// long it rings, how loud and how low it is against its neighbours, and how many notes it
// holds. Each cue is scaled to 0..50.
#include "engine/song/events/Evntnote.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/NoteClusters.h"

#include <algorithm>
#include <cstdint>

namespace QV {

namespace {

constexpr int kWeightScale = 50;
// Neighbours count within this window, falling off with the square of their distance.
constexpr int kVelocityWindowMs = 4000;
constexpr int kLowNoteWindowMs = 4000;

// The places of the cues in a cluster's weights.
enum { kRingWeight, kLowNoteWeight, kVelocityWeight, kNoteCountWeight };

int Scaled(std::int64_t nValue, std::int64_t nMaximum) {
    return nValue > 0 ? static_cast<int>(kWeightScale * nValue / nMaximum) : 0;
}

// Calls visit(j, distance) for the neighbours of cluster i inside the window: the earlier
// ones back to the window's edge and, only when that reaches the first cluster, the later
// ones inside the part of the window that the start of the performance cut off.
template <typename Visit>
void VisitNeighbours(const CNoteClusterArray& a, int i, int nWindow, Visit visit) {
    const int t = a.GetAt(i)->m_nTimeMs;
    int j = i - 1;
    for (; j >= 0 && t - a.GetAt(j)->m_nTimeMs < nWindow; --j) {
        visit(j, t - a.GetAt(j)->m_nTimeMs);
    }
    if (j >= 0) {
        return;
    }
    const int nForward = nWindow - (t - a.GetAt(0)->m_nTimeMs);
    for (int k = i + 1; k < a.GetSize() && a.GetAt(k)->m_nTimeMs - t < nForward; ++k) {
        visit(k, a.GetAt(k)->m_nTimeMs - t);
    }
}

// The value scaled by the squared falloff of the distance inside the window.
std::int64_t Falloff(std::int64_t nValue, int nDistance, int nWindow) {
    const std::int64_t r = nWindow - nDistance;
    return nValue * r * r / (static_cast<std::int64_t>(nWindow) * nWindow);
}

} // namespace

void CNoteClusterArray::ComputePulseWeights() {
    const int n = GetSize();
    QV_ASSERT(n >= 2);
    for (CNoteCluster* p : m_clusters) {
        p->ClearPulseWeights();
        p->m_nRingLength = 0;
        int nVelocity = 0;
        int nLowest = 128;
        for (int k = 0; k < p->m_nNoteCount; ++k) {
            if (CEventNoteOn* pOn = m_notes.GetAt(p->m_nFirstNote + k)) {
                p->m_nRingLength =
                    std::max(p->m_nRingLength, pOn->GetWorkEndMs() - pOn->GetWorkStartMs());
                nVelocity = std::max(nVelocity, pOn->GetVelocity());
                nLowest = std::min(nLowest, pOn->GetPitch());
            }
        }
        p->m_nHighestVelocity = nVelocity;
        p->m_nLowestPitch = nLowest;
    }

    // Ring length: the last cluster keeps 0.
    int nMaxRise = 0;
    for (int i = 0; i + 1 < n; ++i) {
        CNoteCluster* p = m_clusters[i];
        p->m_nRingLength = std::max(p->m_nRingLength, m_clusters[i + 1]->m_nTimeMs - p->m_nTimeMs);
        if (i > 0) {
            nMaxRise = std::max(nMaxRise, p->m_nRingLength - m_clusters[i - 1]->m_nRingLength);
        }
    }
    m_clusters[n - 1]->m_nRingLength = 0;
    // The first cluster rises from silence, capped at the largest rise.
    int nPrev = m_clusters[0]->m_nRingLength - std::min(nMaxRise, m_clusters[0]->m_nRingLength);
    for (int i = 0; i + 1 < n; ++i) {
        CNoteCluster* p = m_clusters[i];
        p->m_nWeights[kRingWeight] = Scaled(p->m_nRingLength - nPrev, nMaxRise);
        nPrev = p->m_nRingLength;
    }

    // Velocity: how far the cluster stands above the loudest neighbour, faded by distance.
    int nMaxVelocity = 0;
    for (int i = 0; i < n; ++i) {
        std::int64_t nLoudest = 0;
        VisitNeighbours(*this, i, kVelocityWindowMs, [&](int j, int nDistance) {
            nLoudest = std::max(
                nLoudest, Falloff(m_clusters[j]->m_nHighestVelocity, nDistance, kVelocityWindowMs));
        });
        CNoteCluster* p = m_clusters[i];
        p->m_nVelocityProminence =
            static_cast<int>(std::max<std::int64_t>(0, p->m_nHighestVelocity - nLoudest));
        nMaxVelocity = std::max(nMaxVelocity, p->m_nVelocityProminence);
    }
    for (CNoteCluster* p : m_clusters) {
        p->m_nWeights[kVelocityWeight] = Scaled(p->m_nVelocityProminence, nMaxVelocity);
    }

    // Low note: how far the lowest pitch lies below the neighbours' against how far above.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/transcribe/LOWNOTE.cpp"
    int nMaxLow = 0;
    for (int i = 0; i < n; ++i) {
        CNoteCluster* p = m_clusters[i];
        QV_ASSERT(p->m_nNoteCount > 0 && p->m_nLowestPitch < 128);
        std::int64_t nAbove = 0;
        std::int64_t nBelow = 0;
        VisitNeighbours(*this, i, kLowNoteWindowMs, [&](int j, int nDistance) {
            const std::int64_t nDiff = Falloff(m_clusters[j]->m_nLowestPitch - p->m_nLowestPitch,
                                               nDistance, kLowNoteWindowMs);
            nAbove = std::max(nAbove, nDiff);
            nBelow = std::max(nBelow, -nDiff);
        });
        p->m_nLowNoteProminence = static_cast<int>(std::max<std::int64_t>(0, nAbove - nBelow));
        nMaxLow = std::max(nMaxLow, p->m_nLowNoteProminence);
    }
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
    for (CNoteCluster* p : m_clusters) {
        p->m_nWeights[kLowNoteWeight] = Scaled(p->m_nLowNoteProminence, nMaxLow);
    }

    // Note count: above the average, against the fullest cluster.
    int nTotal = 0;
    int nMaxCount = 0;
    for (const CNoteCluster* p : m_clusters) {
        nTotal += p->m_nNoteCount;
        nMaxCount = std::max(nMaxCount, p->m_nNoteCount);
    }
    const int nAverage = nTotal / n;
    for (CNoteCluster* p : m_clusters) {
        if (p->m_nNoteCount > nAverage) {
            p->m_nWeights[kNoteCountWeight] = Scaled(p->m_nNoteCount - nAverage, nMaxCount);
        }
        p->SumPulseWeights();
    }
}

} // namespace QV
