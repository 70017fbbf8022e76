// Duration chains: runs of onset clusters whose successive inter-onset times are nearly
// equal, the stretches of a performance that move in one steady pulse. The free-tempo
// stage lets chains of different speeds vote for beats where one subdivides another.
#pragma once

#include <vector>

namespace QV {

class CNoteCluster;

// The clusters of one chain in increasing time and index order, at least three; not owned.
class CDurationChain {
public:
    CDurationChain() = default;
    virtual ~CDurationChain() = default;
    CDurationChain(const CDurationChain&) = delete;
    CDurationChain& operator=(const CDurationChain&) = delete;

    int GetCount() const { return static_cast<int>(m_elements.size()); }
    CNoteCluster* GetAt(int i) const { return m_elements[i]; }
    CNoteCluster* GetHead() const;
    CNoteCluster* GetTail() const;
    void AddTail(CNoteCluster* pCluster) { m_elements.push_back(pCluster); }
    // The element's place in the chain, -1 when the cluster is not in it.
    int Find(const CNoteCluster* pCluster) const;
    // The element whose onset is nearest to the time (the earlier on equal distances); the
    // last element only with bIncludeLast.
    CNoteCluster* FindNearest(int nMs, bool bIncludeLast) const;
    // The element after the cluster, null for the last; the cluster must be in the chain.
    CNoteCluster* GetSuccessor(const CNoteCluster* pCluster) const;

private:
    std::vector<CNoteCluster*> m_elements;
};

using CDurationChainList = std::vector<CDurationChain*>;

// The tolerance around an interval of nMs milliseconds within which another interval
// counts as the same: a quarter of it up to 125 ms, falling to an eighth at 1000 ms,
// then 125 ms.
int DurationChainTolerance(int nMs);

} // namespace QV
