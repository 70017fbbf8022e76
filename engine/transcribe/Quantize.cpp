// The rhythm quantiser: each measure is cut into blocks, block boundaries snap to nearby
// clusters, and the clusters inside a block go to the candidate positions of the rhythm
// style's tables, or the block is halved. Every choice is the least cost: the distance in
// ticks between a cluster and a candidate position times the candidate's weight.
#include "engine/transcribe/NoteClusters.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace QV {

namespace {

// Table positions are in 480ths of the block.
constexpr int kPositionScale = 480;
// A cluster this close to a boundary's target becomes the boundary.
constexpr int kBoundaryReach = 32;
// Blocks shorter than this are not divided further.
constexpr int kFineBlock = 30;
// A pair placed without a tuplet stands only in a block this short; longer blocks divide.
constexpr int kLongestPlainPairBlock = 120;
// The block step of meters over eighths and finer.
constexpr int kCompoundStep = 240;
constexpr int kShortStep = 120;

// Boundary rules of the single-note table.
constexpr int kNeedsNote = 0;
constexpr int kNeedsNoNote = 1;

int BlockStep(const METER& meter, int nLength) {
    if (meter.m_denominator > 4) {
        return kCompoundStep;
    }
    if (nLength % kCompoundStep != 0) {
        return kShortStep;
    }
    int nStep = kCompoundStep;
    while (nStep * 2 <= nLength && nLength % (nStep * 2) == 0) {
        nStep *= 2;
    }
    return nStep;
}

// Costs add up without passing the largest int (a block without an applicable pair row
// reports it).
int AddCost(int a, int b) {
    const long long n = static_cast<long long>(a) + b;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The ticks into the block of a table position, and the distance of a cluster to it with
// the position stretched to the block's real span.
int PositionTicks(int nPosition, int nStep) {
    return nPosition * nStep / kPositionScale;
}

int Distance(const CNoteClusterArray::BLOCK& block, int nQ, int nClusterTick) {
    const int nExpected = nQ * (block.nRightTick - block.nLeftTick) / block.nStep;
    return std::abs(nExpected - (nClusterTick - block.nLeftTick));
}

} // namespace

int CNoteClusterArray::FindBoundaryCluster(int nTarget, int nStart, bool bAnyInWindow) const {
    const int nWindow = m_pOptions->m_nSearchWindow;
    int i = nStart;
    while (i < GetSize() && m_clusters[i]->m_nTick < nTarget - nWindow) {
        ++i;
    }
    int nBest = -1;
    for (; i < GetSize() && m_clusters[i]->m_nTick <= nTarget + nWindow; ++i) {
        const CNoteCluster* p = m_clusters[i];
        if (nBest < 0 || p->m_nScore > m_clusters[nBest]->m_nScore ||
            (p->m_nScore == m_clusters[nBest]->m_nScore &&
             std::abs(p->m_nTick - nTarget) < std::abs(m_clusters[nBest]->m_nTick - nTarget))) {
            nBest = i;
        }
    }
    if (nBest >= 0 && !bAnyInWindow &&
        std::abs(m_clusters[nBest]->m_nTick - nTarget) > kBoundaryReach) {
        return -1;
    }
    return nBest;
}

int CNoteClusterArray::QuantizeRhythm(CTranscriptionOptions* pOptions, CConductor* pConductor) {
    m_pOptions = pOptions;
    m_pConductor = pConductor;
    for (CNoteCluster* p : m_clusters) {
        p->m_location = CLocation(0, 0);
    }
    if (m_clusters.empty()) {
        return 0;
    }
    // Any cluster in the search window around tick 0 stands at the song's start.
    int nLeftTick = 0;
    int nLeftCluster = FindBoundaryCluster(0, 0, true);
    int nSearchStart = 0;
    if (nLeftCluster >= 0) {
        METER first;
        pConductor->GetMeter(first, 0);
        m_clusters[nLeftCluster]->SetDurevadLocation(0, 0, 0, 0, 0, first);
        nSearchStart = nLeftCluster;
    }
    CLocation last;
    pConductor->TicksToLocation(m_clusters.back()->m_nTick, last);
    const int nMeasures = last.m_nMeasure + 1;
    CSong* pSong = pConductor->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    int nCost = 0;
    // The cluster that the last block placed on its end where no cluster was found, or -1,
    // and whether a later cluster up to a tick stands at its place.
    int nOnStart = -1;
    const auto collidesAfter = [this](int nCluster, int nUpTo) {
        for (int i = nCluster + 1; i < GetSize() && m_clusters[i]->m_nTick <= nUpTo; ++i) {
            if (m_clusters[i]->m_location == m_clusters[nCluster]->m_location) {
                return true;
            }
        }
        return false;
    };
    for (int m = 0; m < nMeasures; ++m) {
        pConductor->GetConductorMeasure(m, pUndo, true);
        METER meter;
        pConductor->GetMeter(meter, m);
        const int nStart = pConductor->GetAbsoluteTicks(CLocation(m, 0));
        const int nLength = meter.GetLengthTicks();
        const int nStep = BlockStep(meter, nLength);
        for (int nOffset = 0; nOffset < nLength; nOffset += nStep) {
            // A measure that is no whole number of steps (a bar of 1/16, 3/16 or 9/16 among
            // the blocks of an eighth's meter) ends with a shorter block: no block crosses
            // the barline, so every cluster is placed in its own measure's meter.
            const int nBlockStep = std::min(nStep, nLength - nOffset);
            const int nTarget = nStart + nOffset + nBlockStep;
            const int nRight = FindBoundaryCluster(nTarget, nSearchStart, false);
            BLOCK block;
            block.nLeftTick = nLeftTick;
            block.nLeftCluster = nLeftCluster;
            block.nRightTick = nRight >= 0 ? m_clusters[nRight]->m_nTick : nTarget;
            block.nRightCluster = nRight;
            block.nMeasure = m;
            block.nOffset = nOffset;
            block.nSubOffset = 0;
            block.nStep = nBlockStep;
            block.nSearchStart = nSearchStart;
            int nBlockCost = QuantizeBlock(block, meter);
            if (nOnStart >= 0 && collidesAfter(nOnStart, block.nRightTick)) {
                // The block put a cluster where the block before placed one on its end,
                // where no cluster was found, and the later notes would be lost to it: the
                // block is placed again with that cluster for its left boundary.
                block.nLeftCluster = nOnStart;
                block.nSearchStart = nOnStart;
                nBlockCost = QuantizeBlock(block, meter);
            }
            nCost = AddCost(nCost, nBlockCost);
            nLeftTick = block.nRightTick;
            nLeftCluster = nRight;
            nOnStart = -1;
            if (nRight >= 0) {
                nSearchStart = nRight;
            } else {
                const CLocation end(m, TIMEVALUE(nOffset + nBlockStep), meter);
                for (int i = nSearchStart;
                     i < GetSize() && m_clusters[i]->m_nTick <= block.nRightTick + nBlockStep;
                     ++i) {
                    if (m_clusters[i]->m_location == end) {
                        nOnStart = i;
                    }
                }
            }
        }
    }
    return nCost;
}

int CNoteClusterArray::QuantizeBlock(const BLOCK& block, METER meter) {
    if (block.nRightCluster >= 0) {
        m_clusters[block.nRightCluster]->SetDurevadLocation(
            block.nMeasure, block.nOffset + block.nSubOffset + block.nStep, 0, 0, 0, meter);
    }
    int found[4] = {-1, -1, -1, -1};
    int nCount = 0;
    const bool bBothKnown = block.nLeftCluster >= 0 && block.nRightCluster >= 0;
    if (bBothKnown) {
        nCount = block.nRightCluster - block.nLeftCluster - 1;
        for (int i = 0; i < nCount && i < 4; ++i) {
            found[i] = block.nLeftCluster + 1 + i;
        }
    } else {
        nCount = FindInteriorClusters(block, found);
    }
    switch (nCount) {
    case 0:
        return 0;
    case 1:
        if (block.nStep <= m_pOptions->m_nLongestSingleNoteBlock) {
            return PlaceOneNote(block, found[0], meter);
        }
        break;
    case 2:
        return PlaceTwoNotes(block, found, meter);
    case 3:
        return PlaceThreeNotes(block, found, SubdivideBlock(block, meter), meter);
    case 4:
        if (bBothKnown) {
            return PlaceFourNotes(block, found, SubdivideBlock(block, meter), meter);
        }
        break;
    default:
        break;
    }
    if (block.nStep >= kFineBlock) {
        return SubdivideBlock(block, meter);
    }
    // Too fine to divide: each cluster goes to the nearest candidate of this block.
    std::vector<int> clusters;
    if (block.nLeftCluster >= 0) {
        for (int i = block.nLeftCluster; i < GetSize(); ++i) {
            if (i == block.nRightCluster || (block.nRightCluster < 0 && i > block.nLeftCluster &&
                                             m_clusters[i]->m_nTick > block.nRightTick)) {
                break;
            }
            clusters.push_back(i);
        }
    } else {
        // Without a left cluster, the clusters the interior search finds.
        int i = block.nSearchStart;
        for (; i < GetSize() && i != block.nRightCluster; ++i) {
            const int nTick = m_clusters[i]->m_nTick;
            if (nTick > block.nRightTick) {
                break;
            }
            if (nTick >= block.nLeftTick) {
                clusters.push_back(i);
            }
        }
    }
    BLOCK fine = block;
    fine.nLeftCluster = fine.nLeftCluster >= 0 ? fine.nLeftCluster : GetSize();
    fine.nRightCluster = fine.nRightCluster >= 0 ? fine.nRightCluster : GetSize();
    for (int i : clusters) {
        PlaceOneNote(fine, i, meter);
    }
    return m_pOptions->m_nFineBlockCost;
}

int CNoteClusterArray::FindInteriorClusters(const BLOCK& block, int* pFound) const {
    int i = block.nSearchStart;
    if (block.nLeftCluster >= 0 && block.nLeftCluster + 1 >= i) {
        i = block.nLeftCluster + 1;
    }
    const int nEnd = block.nRightCluster >= 0 ? block.nRightCluster : GetSize();
    int nCount = 0;
    for (; i < nEnd && nCount < 5; ++i) {
        const int nTick = m_clusters[i]->m_nTick;
        if (nTick < block.nLeftTick) {
            continue;
        }
        if (nTick > block.nRightTick) {
            break;
        }
        if (nCount < 4) {
            pFound[nCount] = i;
        }
        ++nCount;
    }
    return nCount;
}

int CNoteClusterArray::SubdivideBlock(const BLOCK& block, METER meter) {
    const int nMiddle = (block.nLeftTick + block.nRightTick) / 2;
    const int nHalf = block.nStep / 2;
    const int nMiddleCluster = FindBoundaryCluster(nMiddle, block.nSearchStart, false);
    const int nMiddleTick = nMiddleCluster >= 0 ? m_clusters[nMiddleCluster]->m_nTick : nMiddle;

    BLOCK left = block;
    left.nRightTick = nMiddleTick;
    left.nRightCluster = nMiddleCluster;
    left.nStep = nHalf;

    BLOCK right = block;
    right.nLeftTick = nMiddleTick;
    right.nLeftCluster = nMiddleCluster;
    right.nSubOffset = block.nSubOffset + nHalf;
    right.nStep = nHalf;
    if (nMiddleCluster >= 0) {
        right.nSearchStart = nMiddleCluster;
    }
    const int nLeftCost = QuantizeBlock(left, meter);
    return AddCost(nLeftCost, QuantizeBlock(right, meter));
}

namespace {

// A cluster index at or past the array's size stands for a boundary that counts as having
// a cluster but has none to mark.
bool HasCluster(int nCluster) {
    return nCluster >= 0;
}

} // namespace

int CNoteClusterArray::PlaceOneNote(const BLOCK& block, int nCluster, METER meter) {
    const CTranscriptionOptions& o = *m_pOptions;
    const bool bLeft = HasCluster(block.nLeftCluster);
    const bool bRight = HasCluster(block.nRightCluster);
    const auto ruleHolds = [](int nRule, bool bHasCluster) {
        return nRule == kNeedsNote ? bHasCluster : nRule == kNeedsNoNote ? !bHasCluster : true;
    };
    int nBestRow = -1;
    int nBestCost = INT_MAX;
    int nLastPosition = INT_MIN;
    const int nTick = m_clusters[nCluster]->m_nTick;
    for (int r = 0; r < o.m_nSingleNoteRows; ++r) {
        const int* row = o.GetSingleNoteRow(r);
        if (row[0] == nLastPosition || block.nStep < row[1]) {
            continue;
        }
        const int nDistance = Distance(block, PositionTicks(row[0], block.nStep), nTick);
        // The boundary rules steer a note that lies between places; a note exactly on a
        // plain place of the style stays there whatever stands at the boundaries.
        const bool bExact = nDistance == 0 && row[4] == 0;
        if (!bExact && (!ruleHolds(row[2], bLeft) || !ruleHolds(row[3], bRight))) {
            continue;
        }
        nLastPosition = row[0];
        const int nCost = row[5] * nDistance;
        if (nBestRow < 0 || nCost < nBestCost) {
            nBestRow = r;
            nBestCost = nCost;
        }
    }
    QV_ASSERT(nBestRow >= 0);
    const int* row = o.GetSingleNoteRow(nBestRow);
    const int nQ = PositionTicks(row[0], block.nStep);
    const int nKind = row[4];
    const int nAt = nQ + block.nOffset + block.nSubOffset;
    CNoteCluster* p = m_clusters[nCluster];
    if (nKind != 0) {
        p->SetDurevadLocation(block.nMeasure, nAt, nKind, nQ * nKind / TupletNormalCount(nKind),
                              block.nStep, meter);
        if (block.nLeftCluster >= 0 && block.nLeftCluster < GetSize()) {
            m_clusters[block.nLeftCluster]->SetTuplet(nKind, block.nStep);
        }
    } else {
        p->SetDurevadLocation(block.nMeasure, nAt, 0, 0, 0, meter);
    }
    return nBestCost;
}

namespace {

// Places the clusters at the row's positions; with a tuplet kind each gets the tuplet, but
// a position at the block's end gets none, and the left boundary cluster starts it.
void PlaceByRow(CNoteClusterArray& array, const CNoteClusterArray::BLOCK& block,
                const int* pClusters, const int* pPositions, int nCount, int nKind,
                const METER& meter) {
    for (int i = 0; i < nCount; ++i) {
        const int nQ = PositionTicks(pPositions[i], block.nStep);
        const int nAt = nQ + block.nOffset + block.nSubOffset;
        CNoteCluster* p = array.GetAt(pClusters[i]);
        if (nKind != 0 && nQ != block.nStep) {
            p->SetDurevadLocation(block.nMeasure, nAt, nKind, nQ * nKind / TupletNormalCount(nKind),
                                  block.nStep, meter);
        } else {
            p->SetDurevadLocation(block.nMeasure, nAt, 0, 0, 0, meter);
        }
    }
    if (nKind != 0 && block.nLeftCluster >= 0 && block.nLeftCluster < array.GetSize()) {
        array.GetAt(block.nLeftCluster)->SetTuplet(nKind, block.nStep);
    }
}

} // namespace

int CNoteClusterArray::PlaceTwoNotes(const BLOCK& block, const int* pClusters, METER meter) {
    const CTranscriptionOptions& o = *m_pOptions;
    int nBestRow = -1;
    int nBestCost = INT_MAX;
    for (int r = 0; r < o.m_nPairRows; ++r) {
        const int* row = o.GetPairRow(r);
        if (row[2] > block.nStep || row[3] < block.nStep) {
            continue;
        }
        const int nDistance =
            Distance(block, PositionTicks(row[0], block.nStep), m_clusters[pClusters[0]]->m_nTick) +
            Distance(block, PositionTicks(row[1], block.nStep), m_clusters[pClusters[1]]->m_nTick);
        const int nCost = row[5] * nDistance;
        if (nBestRow < 0 || nCost < nBestCost) {
            nBestRow = r;
            nBestCost = nCost;
        }
    }
    if (nBestRow < 0) {
        nBestRow = 0;
        nBestCost = INT_MAX;
    }
    const int* row = o.GetPairRow(nBestRow);
    const int nKind = row[4];
    if (nKind == 0 && block.nStep > kLongestPlainPairBlock) {
        return SubdivideBlock(block, meter);
    }
    PlaceByRow(*this, block, pClusters, row, 2, nKind, meter);
    return nBestCost;
}

int CNoteClusterArray::PlaceThreeNotes(const BLOCK& block, const int* pClusters, int nDivisionCost,
                                       METER meter) {
    const CTranscriptionOptions& o = *m_pOptions;
    int nBestRow = -1;
    long long nBest = static_cast<long long>(nDivisionCost) + 1;
    for (int r = 0; r < o.m_nTripleRows; ++r) {
        const int* row = o.GetTripleRow(r);
        if (row[3] > block.nStep || row[4] < block.nStep) {
            continue;
        }
        int nDistance = 0;
        for (int i = 0; i < 3; ++i) {
            nDistance += Distance(block, PositionTicks(row[i], block.nStep),
                                  m_clusters[pClusters[i]]->m_nTick);
        }
        const long long nCost = static_cast<long long>(row[6]) * nDistance;
        if (nCost < nBest) {
            nBest = nCost;
            nBestRow = r;
        }
    }
    if (nBestRow < 0) {
        return nDivisionCost;
    }
    const int* row = o.GetTripleRow(nBestRow);
    PlaceByRow(*this, block, pClusters, row, 3, row[5], meter);
    return static_cast<int>(nBest);
}

int CNoteClusterArray::PlaceFourNotes(const BLOCK& block, const int* pClusters, int nDivisionCost,
                                      METER meter) {
    const CTranscriptionOptions& o = *m_pOptions;
    int nBestRow = -1;
    long long nBest = static_cast<long long>(nDivisionCost) + 1;
    for (int r = 0; r < o.m_nQuadRows; ++r) {
        const int* row = o.GetQuadRow(r);
        if (row[4] > block.nStep || row[5] < block.nStep) {
            continue;
        }
        int nDistance = 0;
        for (int i = 0; i < 4; ++i) {
            nDistance += Distance(block, PositionTicks(row[i], block.nStep),
                                  m_clusters[pClusters[i]]->m_nTick);
        }
        const long long nCost = static_cast<long long>(row[7]) * nDistance;
        if (nCost < nBest) {
            nBest = nCost;
            nBestRow = r;
        }
    }
    if (nBestRow < 0) {
        return nDivisionCost;
    }
    const int* row = o.GetQuadRow(nBestRow);
    PlaceByRow(*this, block, pClusters, row, 4, row[6], meter);
    return static_cast<int>(nBest);
}

} // namespace QV
