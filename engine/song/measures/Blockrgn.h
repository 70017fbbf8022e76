// A one-dimensional height profile (a skyline): a list of segments, each an x range with
// a height. Layout keeps one profile per side of a staff, a system or an object, asks how
// high a new object must stand to clear what is there (GetStackedHeight) and then adds the
// object's own profile (UnionWith).
//
// The axis is whatever the caller makes it: vertical layout runs segments along x with
// heights as vertical reaches; horizontal spacing runs them along y with heights as
// horizontal reaches.
//
// The list is sorted by x and its segments do not overlap: each segment has left <= right
// and ends at or before the next one begins. Neighbours may share an end point, and a
// segment may be a single point (left == right). Heights may be zero or negative.
//
// Ranges are closed for the height queries (GetHeightAt, GetMaxHeightInRange) and open for
// stacking: segments that only touch do not pile up.
//
// Used on the user-interface thread only.
#pragma once

struct RECT;

namespace QV {

struct CBlockRegionSegment {
    CBlockRegionSegment(int left, int right, int height)
        : m_nLeft(left), m_nRight(right), m_nHeight(height) {}

    int m_nLeft;
    int m_nRight;
    int m_nHeight;
    CBlockRegionSegment* m_pNext = nullptr;
};

class CBlockRegion {
public:
    // The ends of the profile that covers every x (see GetFullWidth).
    static constexpr int kFullWidthLeft = -0x3fffffff;
    static constexpr int kFullWidthRight = 0x3fffffff;

    // Empty.
    CBlockRegion() = default;
    // One segment.
    CBlockRegion(int left, int right, int height);
    CBlockRegion(const CBlockRegion& other);
    CBlockRegion(CBlockRegion&& other) noexcept;
    ~CBlockRegion();

    // Empties the region, then copies the other's segments (assigning a region to itself
    // keeps it).
    CBlockRegion& operator=(const CBlockRegion& other);
    CBlockRegion& operator=(CBlockRegion&& other) noexcept;

    // One segment from left to right at the height, held for the whole program: a profile
    // over every x at height 1.
    static const CBlockRegion& GetFullWidth();

    // Content.
    // Empties the region, then gives it one segment.
    void Set(int left, int right, int height);
    void RemoveAll();
    // The destination must exist and be empty; it receives segments of the same values in
    // the same order.
    void CopyTo(CBlockRegion* pDestination) const;
    // As CopyTo, with every height raised by delta; unless delta is 0, only the segments
    // whose raised height is above 0 are copied.
    void CopyToRaised(CBlockRegion* pDestination, int delta) const;
    // Appends n segments of (0, 0, 0), to be filled in through GetFirst.
    void AllocateSegments(int n);

    // The segments in x order (null when empty).
    const CBlockRegionSegment* GetFirst() const { return m_pHead; }
    CBlockRegionSegment* GetFirst() { return m_pHead; }

    // Queries.
    // Same segments in the same order.
    bool operator==(const CBlockRegion& other) const;
    int GetCount() const;
    // The largest height; 0 when empty, and never below 0.
    int GetMaxHeight() const;
    // The largest height of the segments that reach into [from, to] (end points
    // included); 0 when none, and never below 0.
    int GetMaxHeightInRange(int from, int to) const;
    // The height of the segment that holds x (end points included; the first one where two
    // touch); 0 when none does.
    int GetHeightAt(int x) const;
    // The left of the first and the right of the last segment with a positive height;
    // false (outputs untouched) when there is none.
    bool GetExtent(int& left, int& right) const;
    // The height that the pile reaches when the other profile is set on top of this one:
    // where segments of the two overlap (more than an end point) their heights add up,
    // elsewhere each segment counts alone. At least 0. The other must exist.
    int GetStackedHeight(const CBlockRegion* pOther) const;
    // The union of one rectangle per segment from (left, 0) to (right, height), with left
    // and right taken modulo 100000 (the place within a band of a layered coordinate).
    // Segments without width or without positive height add nothing; all zero when no
    // segment adds anything.
    void GetBoundingRect(RECT& rect) const;

    // Changes.
    // Adds delta to every height.
    void OffsetHeights(int delta);
    // Moves every segment by delta along the axis.
    void OffsetX(int delta);
    // The same as OffsetX.
    void OffsetLeft(int delta) { OffsetX(delta); }
    // The upper envelope: at every x the larger height of the two profiles. Pieces keep the
    // segment they came from, so a segment is split only where the other one rises above
    // it; touching segments are not joined, even at equal heights (the envelope is the
    // same). Where both are equally high this region's segment stays. The other must
    // exist.
    void UnionWith(const CBlockRegion* pOther);
    // UnionWith of the other raised by delta (CopyToRaised: a raised height of 0 or less
    // drops the segment, unless delta is 0).
    void UnionWithRaised(const CBlockRegion* pOther, int delta);
    // Puts a on top of b: offset = b's largest height; this region becomes a raised by the
    // offset, united with b. Either argument may be this region.
    void StackAbove(const CBlockRegion* pA, const CBlockRegion* pB, int& offset);
    // Puts b on top of a: offset = a's largest height; this region becomes b raised by the
    // offset, united with a.
    void StackBelow(const CBlockRegion* pA, const CBlockRegion* pB, int& offset);

private:
    CBlockRegionSegment* m_pHead = nullptr;
};

} // namespace QV
