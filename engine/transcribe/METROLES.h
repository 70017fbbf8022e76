// The free-tempo stage: a performance timed in milliseconds only gets beats, a tempo map
// and a meter from itself. Duration chains vote for beat links where one subdivides
// another; the best-supported path of links gives the beats; each link gets a plain or
// triplet length in ticks that keeps the tempo steady; the other onsets fall in between
// in proportion to their times; the meter follows from the weights on the tick grid.
#pragma once

#include <utility>
#include <vector>

namespace QV {

class CDurationChain;
class CNoteCluster;
class CTrackList;

// One beat link ending at a cluster: where it comes from, the chain that carries it and
// how many links of two chains agree on it (at least 1).
class CBeatLink {
public:
    CNoteCluster* m_pFrom = nullptr;
    CDurationChain* m_pChain = nullptr;
    int m_nScore = 0;
    CBeatLink* m_pNext = nullptr;
};

// The length in ticks of every link of a chain, for one run of the link-length
// assignment; walked in the order the chains were first mapped.
class CMapDurationChainToLinkLength {
public:
    bool IsEmpty() const { return m_entries.empty(); }
    // 0 when the chain is not mapped.
    int Lookup(const CDurationChain* pChain) const;
    void SetAt(CDurationChain* pChain, int nTicks);
    const std::vector<std::pair<CDurationChain*, int>>& GetEntries() const { return m_entries; }

    // The ticks of the chain's link from f to g; 0 when no length follows from the chains
    // mapped so far.
    int GetLinkLength(CDurationChain* pChain, CNoteCluster* f, CNoteCluster* g);
    // The ticks of a span from f to g sized against the mapped chains at the tempo in
    // milliseconds per quarter.
    int SizeSpan(const CNoteCluster* f, const CNoteCluster* g, int nTempo) const;

private:
    std::vector<std::pair<CDurationChain*, int>> m_entries;
};

// A plain (15 x 2^k) or triplet (20 x 2^k) length in ticks.
bool IsValidLinkLength(int nTicks);
// How many links of chain A, from the link c to s on, are spanned by the same number of
// links of chain B as the link c to s is; 0 when B does not subdivide that link.
int CountChainAgreement(CDurationChain* pA, CNoteCluster* c, CNoteCluster* s, CDurationChain* pB);
// The length of chain Y's links from chain X, whose link from f to g lasts nTicksX; 0
// when it does not follow.
int DeriveChainLinkLength(CNoteCluster* f, CNoteCluster* g, CDurationChain* pX, int nTicksX,
                          CDurationChain* pY);

// The stage over the song's track list (conductor first): every event of the other tracks
// is re-timed from milliseconds to ticks, and the conductor gets the tempo events and one
// measure of the inferred meter. A take of fewer than two clusters, or one in which no two
// chains agree on a beat, keeps 4/4 at 500000 microseconds per quarter.
void TranscribeFreeTempo(CTrackList* pTrackList);

} // namespace QV
