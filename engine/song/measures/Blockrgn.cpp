/*
 * Keeps height profiles as singly linked lists of segments in x order, each region owning its
 * nodes. Set, CopyTo and CopyToRaised fill a region, the queries walk the list from its head, and
 * UnionWith merges two lists in one sweep. The sweep reads both lists through cursors and collects
 * its pieces in a separate builder, so the old nodes are freed only after the last one has been
 * read. Stacking combines these parts: measure one profile, raise a copy of the other by that
 * height, unite the two. The walks rely on sorted segments that do not overlap, so code that fills
 * segments through GetFirst has to keep that order.
 */
#include "engine/song/measures/Blockrgn.h"

#include "engine/song/runtime/Engine.h"
#include "platform/core/Types.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace QV {

namespace {

// Coordinates of a layered axis repeat every this many units; a bounding rectangle is
// taken within one layer.
constexpr int kBandModulus = 100000;

// Builds a list at its tail. A piece that continues the previous piece of the same source
// segment extends it instead of starting a new segment.
class CSegmentListBuilder {
public:
    // Pieces must arrive in x order, because only the tail is compared. Joining goes by the
    // address of the source segment, not by height: source [0,10] handed over as [0,4] and [4,10]
    // becomes one segment again, while equal heights from two sources stay apart.
    void Add(const CBlockRegionSegment* pSource, int left, int right) {
        if (m_pTail != nullptr && m_pLastSource == pSource && m_pTail->m_nRight == left) {
            m_pTail->m_nRight = right;
            return;
        }
        auto* pSegment = new CBlockRegionSegment(left, right, pSource->m_nHeight);
        if (m_pTail == nullptr) {
            m_pHead = pSegment;
        } else {
            m_pTail->m_pNext = pSegment;
        }
        m_pTail = pSegment;
        m_pLastSource = pSource;
    }

    // Passes ownership to the caller. Clearing the head keeps the destructor from deleting the
    // nodes just handed over.
    CBlockRegionSegment* Release() {
        CBlockRegionSegment* pHead = m_pHead;
        m_pHead = m_pTail = nullptr;
        return pHead;
    }

    // Frees pieces that were not released, as when an allocation throws in the middle of a union.
    ~CSegmentListBuilder() {
        while (m_pHead != nullptr) {
            CBlockRegionSegment* pNext = m_pHead->m_pNext;
            delete m_pHead;
            m_pHead = pNext;
        }
    }

private:
    CBlockRegionSegment* m_pHead = nullptr;
    CBlockRegionSegment* m_pTail = nullptr;
    // Compared by address only. It points into a list being read and is not owned.
    const CBlockRegionSegment* m_pLastSource = nullptr;
};

// One side of the union sweep: the current segment and where its unconsumed part begins.
struct CSweepCursor {
    // An empty list gives a null m_pSegment; Right, Height and Advance may be called only while it
    // is not null.
    explicit CSweepCursor(const CBlockRegionSegment* pFirst) : m_pSegment(pFirst) {
        if (m_pSegment != nullptr) {
            QV_ASSERT(m_pSegment->m_nLeft <= m_pSegment->m_nRight);
            m_nLeft = m_pSegment->m_nLeft;
        }
    }

    // The assertions check the list order that the sweep depends on. At the end of the list
    // m_nLeft keeps its old value, so m_pSegment has to be tested first.
    void Advance() {
        const CBlockRegionSegment* pNext = m_pSegment->m_pNext;
        if (pNext != nullptr) {
            QV_ASSERT(pNext->m_nLeft >= m_pSegment->m_nRight);
            QV_ASSERT(pNext->m_nLeft <= pNext->m_nRight);
            m_nLeft = pNext->m_nLeft;
        }
        m_pSegment = pNext;
    }

    int Right() const { return m_pSegment->m_nRight; }
    int Height() const { return m_pSegment->m_nHeight; }

    const CBlockRegionSegment* m_pSegment;
    // Moves right as the sweep consumes the segment; the segment itself is not changed.
    int m_nLeft = 0;
};

// Starts at the cursor's m_nLeft, not at the segment's own left, so the part of a segment that the
// sweep has already used is not added twice.
void AddRest(CSegmentListBuilder& builder, CSweepCursor& cursor) {
    while (cursor.m_pSegment != nullptr) {
        builder.Add(cursor.m_pSegment, cursor.m_nLeft, cursor.Right());
        cursor.Advance();
    }
}

} // namespace

CBlockRegion::CBlockRegion(int left, int right, int height)
    : m_pHead(new CBlockRegionSegment(left, right, height)) {}

CBlockRegion::CBlockRegion(const CBlockRegion& other) {
    other.CopyTo(this);
}

CBlockRegion::CBlockRegion(CBlockRegion&& other) noexcept
    : m_pHead(std::exchange(other.m_pHead, nullptr)) {}

CBlockRegion::~CBlockRegion() {
    RemoveAll();
}

CBlockRegion& CBlockRegion::operator=(const CBlockRegion& other) {
    // Without this test RemoveAll would free the very nodes that CopyTo is about to read.
    if (&other != this) {
        RemoveAll();
        other.CopyTo(this);
    }
    return *this;
}

CBlockRegion& CBlockRegion::operator=(CBlockRegion&& other) noexcept {
    if (&other != this) {
        RemoveAll();
        m_pHead = std::exchange(other.m_pHead, nullptr);
    }
    return *this;
}

// With ends at -0x3fffffff and 0x3fffffff the width is 0x7ffffffe, which still fits a 32-bit int.
const CBlockRegion& CBlockRegion::GetFullWidth() {
    static const CBlockRegion fullWidth(kFullWidthLeft, kFullWidthRight, 1);
    return fullWidth;
}

void CBlockRegion::Set(int left, int right, int height) {
    RemoveAll();
    m_pHead = new CBlockRegionSegment(left, right, height);
}

void CBlockRegion::RemoveAll() {
    while (m_pHead != nullptr) {
        CBlockRegionSegment* pNext = m_pHead->m_pNext;
        delete m_pHead;
        m_pHead = pNext;
    }
}

void CBlockRegion::CopyTo(CBlockRegion* pDestination) const {
    QV_ASSERT(pDestination != nullptr);
    QV_ASSERT(pDestination->m_pHead == nullptr);
    const int count = GetCount();
    // All nodes are made first and then filled pair by pair, so pTarget is valid as long as
    // pSource is. AllocateSegments appends, which is why the destination must start empty: a
    // leftover segment would shift the pairs.
    pDestination->AllocateSegments(count);
    CBlockRegionSegment* pTarget = pDestination->m_pHead;
    for (const CBlockRegionSegment* pSource = m_pHead; pSource != nullptr;
         pSource = pSource->m_pNext, pTarget = pTarget->m_pNext) {
        pTarget->m_nLeft = pSource->m_nLeft;
        pTarget->m_nRight = pSource->m_nRight;
        pTarget->m_nHeight = pSource->m_nHeight;
    }
    QV_ASSERT(pDestination->GetCount() == count);
}

// Heights 5, -2 and 3 with a delta of -3 become 2, -5 and 0, so only the first segment is copied.
void CBlockRegion::CopyToRaised(CBlockRegion* pDestination, int delta) const {
    if (delta == 0) {
        CopyTo(pDestination);
        return;
    }
    QV_ASSERT(pDestination != nullptr);
    QV_ASSERT(pDestination->m_pHead == nullptr);
    // Points at the link to fill next. The first node needs no special case, and a dropped segment
    // leaves no gap in the list.
    CBlockRegionSegment** ppLink = &pDestination->m_pHead;
    for (const CBlockRegionSegment* pSource = m_pHead; pSource != nullptr;
         pSource = pSource->m_pNext) {
        const int height = pSource->m_nHeight + delta;
        if (height > 0) {
            *ppLink = new CBlockRegionSegment(pSource->m_nLeft, pSource->m_nRight, height);
            ppLink = &(*ppLink)->m_pNext;
        }
    }
}

void CBlockRegion::AllocateSegments(int n) {
    CBlockRegionSegment** ppLink = &m_pHead;
    while (*ppLink != nullptr) {
        ppLink = &(*ppLink)->m_pNext;
    }
    for (int i = 0; i < n; ++i) {
        *ppLink = new CBlockRegionSegment(0, 0, 0);
        ppLink = &(*ppLink)->m_pNext;
    }
}

// Compares segments, not shapes: [0,10] at height 2 differs from [0,5] and [5,10] both at height
// 2.
bool CBlockRegion::operator==(const CBlockRegion& other) const {
    const CBlockRegionSegment* pA = m_pHead;
    const CBlockRegionSegment* pB = other.m_pHead;
    for (; pA != nullptr && pB != nullptr; pA = pA->m_pNext, pB = pB->m_pNext) {
        if (pA->m_nLeft != pB->m_nLeft || pA->m_nRight != pB->m_nRight ||
            pA->m_nHeight != pB->m_nHeight) {
            return false;
        }
    }
    return pA == nullptr && pB == nullptr;
}

int CBlockRegion::GetCount() const {
    int count = 0;
    for (const CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        ++count;
    }
    return count;
}

int CBlockRegion::GetMaxHeight() const {
    int maxHeight = 0;
    for (const CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        maxHeight = std::max(maxHeight, p->m_nHeight);
    }
    return maxHeight;
}

// The order by x lets the walk stop at the first segment that starts beyond the range.
int CBlockRegion::GetMaxHeightInRange(int from, int to) const {
    int maxHeight = 0;
    for (const CBlockRegionSegment* p = m_pHead; p != nullptr && p->m_nLeft <= to; p = p->m_pNext) {
        if (p->m_nRight >= from) {
            maxHeight = std::max(maxHeight, p->m_nHeight);
        }
    }
    return maxHeight;
}

// Stops as soon as a segment starts to the right of x, since x then lies in a gap or before the
// list.
int CBlockRegion::GetHeightAt(int x) const {
    for (const CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        if (x < p->m_nLeft) {
            return 0;
        }
        if (x <= p->m_nRight) {
            return p->m_nHeight;
        }
    }
    return 0;
}

// With [0,2] at 0, [3,5] at 4 and [8,9] at -1 the result is 3 and 5. The last positive segment
// also has the largest right end, because the list is sorted.
bool CBlockRegion::GetExtent(int& left, int& right) const {
    const CBlockRegionSegment* pFirst = nullptr;
    const CBlockRegionSegment* pLast = nullptr;
    for (const CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        if (p->m_nHeight > 0) {
            if (pFirst == nullptr) {
                pFirst = p;
            }
            pLast = p;
        }
    }
    if (pFirst == nullptr) {
        return false;
    }
    left = pFirst->m_nLeft;
    right = pLast->m_nRight;
    return true;
}

// Walks both lists together. With [0,10] at 5 here and [5,15] at 3 and [20,30] at 9 in the other,
// the overlap gives 8 and the lone segment 9, so the result is 9. Sums are kept in 64 bits and
// capped at the largest int.
int CBlockRegion::GetStackedHeight(const CBlockRegion* pOther) const {
    QV_ASSERT(pOther != nullptr);
    if (m_pHead == nullptr) {
        return pOther->GetMaxHeight();
    }
    if (pOther->m_pHead == nullptr) {
        return GetMaxHeight();
    }
    // Both lists in x order. A segment of either side that overlaps none of the other
    // side's segments counts with its own height.
    std::int64_t best = 0;
    const CBlockRegionSegment* pS = m_pHead;
    const CBlockRegionSegment* pT = pOther->m_pHead;
    // The current pT may meet several pS before it is passed, so the flag remembers whether any
    // overlapped it. This matters for negative heights: -4 below 6 over the same range gives 2,
    // and counting the 6 alone would hide that.
    bool bTOverlapped = false;
    auto passT = [&]() {
        if (!bTOverlapped) {
            best = std::max<std::int64_t>(best, pT->m_nHeight);
        }
        pT = pT->m_pNext;
        bTOverlapped = false;
    };
    while (pS != nullptr && pT != nullptr) {
        const bool bOverlap = pS->m_nRight > pT->m_nLeft && pS->m_nLeft < pT->m_nRight;
        std::int64_t candidate = pS->m_nHeight;
        if (bOverlap) {
            candidate += pT->m_nHeight;
            bTOverlapped = true;
        }
        best = std::max(best, candidate);
        // The segment that ends first is passed, because the other may still overlap its
        // successor. On equal ends both go.
        if (pS->m_nRight > pT->m_nRight) {
            passT();
        } else if (pS->m_nRight == pT->m_nRight) {
            pS = pS->m_pNext;
            passT();
        } else {
            pS = pS->m_pNext;
        }
    }
    for (; pS != nullptr; pS = pS->m_pNext) {
        best = std::max<std::int64_t>(best, pS->m_nHeight);
    }
    for (; pT != nullptr; pT = pT->m_pNext) {
        best = std::max<std::int64_t>(best, pT->m_nHeight);
    }
    return static_cast<int>(std::min<std::int64_t>(best, std::numeric_limits<int>::max()));
}

// Each end is reduced on its own: 100250 to 100400 becomes 250 to 400. The remainder keeps its
// sign, so a left of -5 stays -5. UnionRect ignores empty rectangles.
void CBlockRegion::GetBoundingRect(RECT& rect) const {
    SetRectEmpty(&rect);
    for (const CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        const RECT segment{p->m_nLeft % kBandModulus, 0, p->m_nRight % kBandModulus, p->m_nHeight};
        const RECT sum = rect;
        UnionRect(&rect, &sum, &segment);
    }
}

// Unlike CopyToRaised, this keeps segments whose height falls to 0 or below.
void CBlockRegion::OffsetHeights(int delta) {
    for (CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        p->m_nHeight += delta;
    }
}

void CBlockRegion::OffsetX(int delta) {
    for (CBlockRegionSegment* p = m_pHead; p != nullptr; p = p->m_pNext) {
        p->m_nLeft += delta;
        p->m_nRight += delta;
    }
}

// With [0,10] at 2 here and [4,6] at 5 in the other, the sweep yields [0,4] at 2, [4,6] at 5 and
// [6,10] at 2. Were the other at 1, all three pieces would come from the same segment and the
// builder would join them to [0,10] again.
void CBlockRegion::UnionWith(const CBlockRegion* pOther) {
    QV_ASSERT(pOther != nullptr);
    if (pOther == this || pOther->m_pHead == nullptr) {
        return;
    }
    if (m_pHead == nullptr) {
        pOther->CopyTo(this);
        return;
    }
    CSegmentListBuilder builder;
    CSweepCursor a(m_pHead);
    CSweepCursor b(pOther->m_pHead);
    while (a.m_pSegment != nullptr && b.m_pSegment != nullptr) {
        // What is left of one segment ends where the other's begins: it stands alone.
        if (a.Right() <= b.m_nLeft) {
            builder.Add(a.m_pSegment, a.m_nLeft, a.Right());
            a.Advance();
            continue;
        }
        if (b.Right() <= a.m_nLeft) {
            builder.Add(b.m_pSegment, b.m_nLeft, b.Right());
            b.Advance();
            continue;
        }
        // They overlap: the part before the later start stands alone, then the higher one
        // takes the common part up to the earlier end.
        if (a.m_nLeft < b.m_nLeft) {
            builder.Add(a.m_pSegment, a.m_nLeft, b.m_nLeft);
            a.m_nLeft = b.m_nLeft;
        } else if (b.m_nLeft < a.m_nLeft) {
            builder.Add(b.m_pSegment, b.m_nLeft, a.m_nLeft);
            b.m_nLeft = a.m_nLeft;
        }
        const int end = std::min(a.Right(), b.Right());
        const CBlockRegionSegment* pHigher = b.Height() > a.Height() ? b.m_pSegment : a.m_pSegment;
        builder.Add(pHigher, a.m_nLeft, end);
        a.m_nLeft = end;
        b.m_nLeft = end;
        // When both segments end here both cursors must move on; one left behind with an empty
        // remainder could yield a zero-width piece.
        const bool bAEnds = a.Right() == end;
        const bool bBEnds = b.Right() == end;
        if (bAEnds) {
            a.Advance();
        }
        if (bBEnds) {
            b.Advance();
        }
    }
    AddRest(builder, a);
    AddRest(builder, b);
    // Must wait until the sweep is over, since cursor a reads this region's own nodes.
    RemoveAll();
    m_pHead = builder.Release();
}

void CBlockRegion::UnionWithRaised(const CBlockRegion* pOther, int delta) {
    QV_ASSERT(pOther != nullptr);
    if (delta == 0) {
        UnionWith(pOther);
        return;
    }
    // Raising goes into a separate region, so pOther keeps its heights and may even be this
    // region.
    CBlockRegion raised;
    pOther->CopyToRaised(&raised, delta);
    UnionWith(&raised);
}

// One offset serves the whole of a: if b reaches 6 in one place and 2 in another, a segment of a
// at height 3 ends at 9 over both. The result is built apart, because the arguments may be this
// region.
void CBlockRegion::StackAbove(const CBlockRegion* pA, const CBlockRegion* pB, int& offset) {
    QV_ASSERT(pA != nullptr);
    QV_ASSERT(pB != nullptr);
    offset = pB->GetMaxHeight();
    CBlockRegion result;
    pA->CopyToRaised(&result, offset);
    result.UnionWith(pB);
    *this = std::move(result);
}

// The mirror of StackAbove: a keeps its heights and b moves up. If a's largest height is 0, b is
// copied whole, including segments at or below 0.
void CBlockRegion::StackBelow(const CBlockRegion* pA, const CBlockRegion* pB, int& offset) {
    QV_ASSERT(pA != nullptr);
    QV_ASSERT(pB != nullptr);
    offset = pA->GetMaxHeight();
    CBlockRegion result;
    pB->CopyToRaised(&result, offset);
    result.UnionWith(pA);
    *this = std::move(result);
}

} // namespace QV
