/*
 * Groups onset clusters into runs whose time steps are nearly equal, and answers lookups on those
 * runs. Building takes each inner cluster as the middle of a triple, pairs an earlier with a later
 * cluster at about the same distance, and lets the triple lengthen a waiting run or start a new
 * one. The clusters hold the shared state: a run is owned by its first cluster and waits for more
 * at its last but one. Building must precede indexing, since it empties the lists that indexing
 * fills.
 */
#include "engine/transcribe/DURCHAIN.h"

#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/NoteClusters.h"

#include <algorithm>
#include <cstdlib>

namespace QV {

namespace {

// The search around a cluster stops once the shorter of its two intervals passes this.
constexpr int kLongestPairIntervalMs = 2500;
// Tolerance ratios in 128ths: fixed at and below the short limit, falling linearly to the
// long ratio at the long limit, and fixed in milliseconds above it.
constexpr int kShortIntervalLimitMs = 125;
constexpr int kShortRatio = 32;
constexpr int kLongIntervalLimitMs = 1000;
constexpr int kLongRatio = 16;

} // namespace

int DurationChainTolerance(int d) {
    if (d <= kShortIntervalLimitMs) {
        return (kShortRatio * d) >> 7;
    }
    if (d <= kLongIntervalLimitMs) {
        // The numerator is negative, so the division truncates towards zero and the ratio rounds
        // up: 500 ms gives -6 + 32 = 26, a tolerance of 26 * 500 / 128 = 101 ms.
        const int nRatio = (kLongRatio - kShortRatio) * (d - kShortIntervalLimitMs) /
                               (kLongIntervalLimitMs - kShortIntervalLimitMs) +
                           kShortRatio;
        return (nRatio * d) >> 7;
    }
    return (kLongRatio * kLongIntervalLimitMs) >> 7;
}

// ---- CDurationChain

CNoteCluster* CDurationChain::GetHead() const {
    QV_ASSERT(!m_elements.empty());
    return m_elements.front();
}

CNoteCluster* CDurationChain::GetTail() const {
    QV_ASSERT(!m_elements.empty());
    return m_elements.back();
}

int CDurationChain::Find(const CNoteCluster* pCluster) const {
    // The elements stand in index order.
    const auto it = std::lower_bound(
        m_elements.begin(), m_elements.end(), pCluster,
        [](const CNoteCluster* a, const CNoteCluster* b) { return a->m_nIndex < b->m_nIndex; });
    // The search yields the first element whose index is not lower, so the pointer comparison is
    // what detects an absent cluster.
    return it != m_elements.end() && *it == pCluster ? static_cast<int>(it - m_elements.begin())
                                                     : -1;
}

CNoteCluster* CDurationChain::FindNearest(int nMs, bool bIncludeLast) const {
    QV_ASSERT(!m_elements.empty());
    // Leaving out the last element guarantees that the result has a successor, which SizeSpan
    // relies on.
    const int nCount = bIncludeLast ? GetCount() : GetCount() - 1;
    CNoteCluster* pBest = nullptr;
    int nBest = 0;
    for (int i = 0; i < nCount; ++i) {
        const int nDistance = std::abs(m_elements[i]->m_nTimeMs - nMs);
        if (pBest == nullptr || nDistance < nBest) {
            pBest = m_elements[i];
            nBest = nDistance;
        }
    }
    return pBest;
}

CNoteCluster* CDurationChain::GetSuccessor(const CNoteCluster* pCluster) const {
    const int i = Find(pCluster);
    QV_ASSERT(i >= 0);
    return i + 1 < GetCount() ? m_elements[i + 1] : nullptr;
}

// ---- Building the chains

void CNoteClusterArray::ClearDurationChains() {
    // Each chain stands in exactly one m_startChains, so deleting through that list frees it once;
    // the other two lists only borrow it.
    for (CNoteCluster* p : m_clusters) {
        for (CDurationChain* pChain : p->m_startChains) {
            delete pChain;
        }
        p->m_startChains.clear();
        p->m_openChains.clear();
        p->m_throughChains.clear();
    }
}

void CNoteClusterArray::AddChainLink(int nPrevious, int nMiddle, int nNext) {
    CNoteCluster* p = m_clusters[nPrevious];
    CNoteCluster* m = m_clusters[nMiddle];
    CNoteCluster* q = m_clusters[nNext];
    CDurationChain* pChain = nullptr;
    // A chain waits in the open list of its last but one element, so one that ends in p, m is
    // found here by its tail. Taking it off the list means a second link from the same pair starts
    // a chain of its own.
    for (auto it = p->m_openChains.begin(); it != p->m_openChains.end(); ++it) {
        if ((*it)->GetTail() == m) {
            pChain = *it;
            pChain->AddTail(q);
            p->m_openChains.erase(it);
            break;
        }
    }
    if (pChain == nullptr) {
        pChain = new CDurationChain;
        pChain->AddTail(p);
        pChain->AddTail(m);
        pChain->AddTail(q);
        p->m_startChains.push_back(pChain);
    }
    // The chain now ends in m, q and waits at m for a link whose middle is q; this needs the
    // middles to come in ascending order.
    m->m_openChains.push_back(pChain);
}

void CNoteClusterArray::BuildDurationChains() {
    const int n = GetSize();
    QV_ASSERT(n >= 2);
    ClearDurationChains();
    const auto t = [this](int i) { return m_clusters[i]->m_nTimeMs; };
    const auto w = [this](int i) { return m_clusters[i]->m_nScore; };
    // With onsets at 0, 500, 1000 and 1500 ms, middle 1 starts the chain 0, 1, 2 and middle 2
    // extends it to cluster 3.
    for (int i = 1; i <= n - 2; ++i) {
        int nPrev = i - 1;
        int nNext = i + 1;
        for (bool bFirstPair = true;; bFirstPair = false) {
            const int d = std::min(t(i) - t(nPrev), t(nNext) - t(i));
            // The nearest pair is exempt, so slow passages can still form chains.
            if (!bFirstPair && d > kLongestPairIntervalMs) {
                break;
            }
            const int nTolerance = DurationChainTolerance(d);
            const int lo = d - nTolerance;
            const int hi = d + nTolerance;
            // The heaviest matching cluster of a scan, the nearest on equal weights.
            bool bBackTooClose = false;
            int nBack = -1;
            for (int j = nPrev; j >= 0 && t(i) - t(j) <= hi; --j) {
                if (t(i) - t(j) > lo) {
                    if (nBack < 0 || w(j) > w(nBack)) {
                        nBack = j;
                    }
                } else {
                    bBackTooClose = true;
                }
            }
            if (nBack >= 0) {
                bool bForwardTooClose = false;
                int nForward = -1;
                for (int k = nNext; k < n && t(k) - t(i) <= hi; ++k) {
                    if (t(k) - t(i) > lo) {
                        if (nForward < 0 || w(k) > w(nForward)) {
                            nForward = k;
                        }
                    } else {
                        bForwardTooClose = true;
                    }
                }
                if (nForward >= 0) {
                    AddChainLink(nBack, i, nForward);
                    // Only the side with the shorter interval moves past its match; the other
                    // match may pair again with a cluster further out.
                    if (t(nForward) - t(i) < t(i) - t(nBack)) {
                        nPrev = nBack;
                        nNext = nForward + 1;
                    } else {
                        nPrev = nBack - 1;
                        nNext = nForward;
                    }
                } else if (bForwardTooClose) {
                    ++nNext;
                } else {
                    // Even the nearest later cluster lies beyond hi, so d came from the earlier
                    // side, which must widen.
                    --nPrev;
                }
            } else if (bBackTooClose) {
                --nPrev;
            } else {
                ++nNext;
            }
            if (nPrev < 0 || nNext > n - 1) {
                break;
            }
        }
    }
}

void CNoteClusterArray::IndexChainLinks() {
    for (CNoteCluster* p : m_clusters) {
        for (CDurationChain* pChain : p->m_startChains) {
            // The last element is left out, so GetSuccessor is never null for a chain taken from
            // m_throughChains.
            for (int i = 0; i + 1 < pChain->GetCount(); ++i) {
                pChain->GetAt(i)->m_throughChains.push_back(pChain);
            }
        }
    }
}

} // namespace QV
