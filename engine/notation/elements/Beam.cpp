/*
 * Keeps a beam's chords as a linked list of nodes, works out the sloped line their stems end on,
 * and plans and draws the strokes of each level. Nodes are added with their beam counts first;
 * ComputeGeometry then gathers the chords' stem ends into plain values, lets ComputeBeamLine fit a
 * line and stores a stem end in each node. Draw reads those stem ends and counts and passes
 * PlanBeamSegments' result to the device context. The value functions know nothing of chords. The
 * beam tool's edits at the end change the track's engraving records, not the nodes.
 */
#include "engine/notation/elements/Beam.h"

#include "engine/engrave/Enbeam.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstdlib>

namespace QV {

IMPLEMENT_DYNAMIC(CBeamNode, CObject)
IMPLEMENT_DYNAMIC(CBeam, CNotation)

// ---------------------------------------------------------------------------
// Geometry over values

namespace {

// The y at x of the line through (xA, y0) with slope dy/dx. The product is taken in 64 bits so
// that long beams don't overflow, and the division cuts toward zero: y0 100, xA 10, slope -1/4 and
// x 21 give -11/4, cut to -2, so 98. dx must not be 0; x may lie left of xA.
int LineAt(int y0, int xA, int dx, int dy, int x) {
    return y0 + static_cast<int>(static_cast<long long>(x - xA) * dy / dx);
}

} // namespace

int BeamLine::At(int x) const {
    return LineAt(y0, xA, dx, dy, x);
}

// Compares |dy|/dx with the two limits by cross-multiplying, so no precision is lost to integer
// division. dx must be positive: ComputeBeamLine replaces other values before it calls. A slope
// exactly at the upper limit is not steep, and one exactly at the lower limit is natural.
SlopeKind ClassifySlope(int dx, int dy) {
    const long long ady = std::llabs(dy);
    if (ady * SlopeLimits::kMaxDen > static_cast<long long>(SlopeLimits::kMaxNum) * dx) {
        return SlopeKind::Steep;
    }
    if (ady * SlopeLimits::kMinDen >= static_cast<long long>(SlopeLimits::kMinNum) * dx) {
        return SlopeKind::Natural;
    }
    return SlopeKind::Flat;
}

// Coordinates grow downward, so with stems up the line has to end at or above every stem end (a
// smaller y), and with stems down at or below. The slope is settled first and then held; the later
// steps only move the line up or down.
BeamLine ComputeBeamLine(const BeamLineInput& in) {
    const bool bUp = in.nStem == 1;
    const int yA = in.a.y;
    const int yB = in.b.y;
    BeamLine line;
    line.xA = in.a.x;
    // Step 1 and 2: the slope between the end chords, none for a repeated pattern.
    int dx = in.b.x - in.a.x;
    int dy = yB - yA;
    // A beam whose end chords are one and the same has dx 0, which would divide by zero in LineAt;
    // slope 0/1 makes it level. The same pair of values levels a repeated pattern.
    if (dx <= 0 || in.bRepeatedPattern) {
        dx = 1;
        dy = 0;
    }
    // Step 3: the slope limits.
    int y0 = CBeamNode::kUnset;
    switch (ClassifySlope(dx, dy)) {
    case SlopeKind::Steep:
        // The y0 picked in these cases is just the starting height at xA. Step 4 still moves the
        // line wherever a stem end lies beyond it.
        if (bUp) {
            y0 = dy > 0 ? yB - static_cast<int>(static_cast<long long>(yB - yA) * 15 / 100) : yA;
        } else {
            y0 = dy > 0 ? yA : yB + static_cast<int>(static_cast<long long>(yB - yA) * 15 / 100);
        }
        // The slope is cut to the upper limit and keeps the sign of dy. y0 is worked out before
        // this, since it needs the real difference between the end chords.
        dy = dy > 0 ? SlopeLimits::kMaxNum : -SlopeLimits::kMaxNum;
        dx = SlopeLimits::kMaxDen;
        break;
    case SlopeKind::Natural:
        y0 = yA;
        break;
    case SlopeKind::Flat:
        dx = 1;
        dy = 0;
        // A level line starts from the end chord nearer the notes, and step 4 then pushes it out
        // as far as needed. Stems up with ends at 100 and 104 start at 104; the stem at 100 asks
        // for a shift of 4, so the line ends at 100.
        y0 = bUp ? std::max(yA, yB) : std::min(yA, yB);
        break;
    }
    if (bUp) {
        QV_ASSERT(y0 != CBeamNode::kUnset);
    } else {
        QV_ASSERT(y0 != CBeamNode::kUnset);
    }
    // Step 4: clear every stem end.
    int shift = 0;
    // The shift starts at 0 and only grows, so the line can move away from the notes but is not
    // pulled back toward them when it already clears every stem.
    for (const BeamStem& s : in.stems) {
        const int f = LineAt(y0, line.xA, dx, dy, s.x);
        shift = std::max(shift, bUp ? f - s.y : s.y - f);
    }
    // Step 5: clear the obstacles by a staff space.
    for (const BeamObstacle& o : in.obstacles) {
        // An obstacle is tested at its right edge only. With stems up, a line at 100 over an
        // obstacle whose top is 90 needs a shift of 100 - 90 + 64 = 74, which puts it at 26,
        // exactly 64 above that top.
        const int x = std::max(o.rect.left, o.rect.right);
        const int f = LineAt(y0, line.xA, dx, dy, x);
        shift = std::max(shift, bUp ? f - o.rect.top + 64 : o.rect.bottom - f + 64);
    }
    // Step 6 and 7: move the line, and a grace beam toward its notes.
    y0 += bUp ? -shift : shift;
    // This has to follow the clearing steps, or they would undo it. With a staff space of 64 the
    // line comes back 16 for stems up and 8 for stems down.
    if (in.bGrace) {
        y0 += bUp ? in.nStaffSpace / 4 : -(in.nStaffSpace / 8);
    }
    line.y0 = y0;
    line.dx = dx;
    line.dy = dy;
    return line;
}

// True when each chord has the same pitches as the chord two places later, as in C E C E, or when
// all chords are alike. Fewer than four chords, or an odd number, don't count as a pattern.
// Pitches are compared in the order given.
bool IsRepeatedPitchPattern(const std::vector<std::vector<int>>& pitches) {
    const std::size_t n = pitches.size();
    if (n < 4 || n % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (pitches[i] != pitches[i + 2]) {
            return false;
        }
    }
    return true;
}

// Makes one pass over the nodes per level, level 1 first, carrying at most one open segment.
// Joined counts let a segment run on to the next node; wanted counts beyond them become stubs. A
// dotted eighth (right joined 1) and a sixteenth (left joined 1, wanted 2) give a full segment on
// level 1, a left stub at the second stem on level 2, and nothing on level 3, which ends the loop.
std::vector<BeamSegment> PlanBeamSegments(const std::vector<BeamLevelNode>& nodes, int nHeadWidth,
                                          int nStemThickness, int nTremoloBeams) {
    std::vector<BeamSegment> segments;
    const std::size_t n = nodes.size();
    for (int L = 1;; ++L) {
        bool bDrawn = false;
        bool bOpen = false;
        int start = 0;
        auto draw = [&](int xs, int xe, bool bInset) {
            segments.push_back(BeamSegment{L, xs, xe, bInset});
            bDrawn = true;
        };
        for (std::size_t i = 0; i < n; ++i) {
            const BeamLevelNode& node = nodes[i];
            const int x = node.x;
            // A stub is at most a head width and at most half the gap to the neighbour, so two
            // stubs facing each other don't overlap. With a head width of 20 and stems 30 apart it
            // is 15.
            const int rightStub =
                i + 1 < n ? std::min(nHeadWidth, (nodes[i + 1].x - x) / 2) : nHeadWidth;
            const int leftStub =
                i > 0 ? std::min(nHeadWidth, (x - nodes[i - 1].x) / 2) : nHeadWidth;
            const bool bSecondStroke = node.bSecond && node.nStrokes >= L;
            // Levels above the tremolo's own beam count are strokes set in from the stems. With
            // three strokes and a count of 1, level 1 runs from stem to stem and levels 2 and 3
            // are inset.
            const bool bInset = node.bSecond && L > nTremoloBeams;
            if (!bOpen) {
                // No segment is open, so the node to the left did not join at this level and the
                // wanted beam shows as a left stub. If the level also joins to the right, the stub
                // becomes the start of a longer segment.
                if (node.nLeftWanted >= L || bSecondStroke) {
                    start = x - leftStub;
                    if (node.nRightJoined >= L || bSecondStroke) {
                        bOpen = true;
                    } else {
                        draw(start, x + nStemThickness, bInset);
                    }
                } else if (node.nRightJoined >= L) {
                    start = x;
                    bOpen = true;
                } else if (node.bTremoloFirst && node.nStrokes >= L) {
                    start = x;
                    bOpen = true;
                } else if (node.nRightWanted >= L) {
                    draw(x, x + rightStub, false);
                }
            } else if (node.nRightJoined < L) {
                if (node.nRightWanted >= L) {
                    draw(start, x + nStemThickness + rightStub, false);
                } else {
                    draw(start, x + nStemThickness, bInset);
                }
                bOpen = false;
            }
        }
        // Beam counts are filled from level 1 upward, so a level without any segment means that no
        // higher one has any. An empty node list returns here on the first pass.
        if (!bDrawn) {
            return segments;
        }
    }
}

// ---------------------------------------------------------------------------
// Nodes

CBeamNode::CBeamNode(CBeam* pBeam, CChord* pChord) : m_pBeam(pBeam), m_pChord(pChord) {
    // The chord is pointed at its node here, but the node is not yet in the beam's list:
    // AppendNode or PrependChord's own linking does that.
    if (pChord != nullptr) {
        pChord->m_pBeamNode = this;
    }
}

CBeamNode::~CBeamNode() {
    // The node unlinks itself, so deleting one is enough to take it out of its beam. A beam being
    // destroyed clears m_pBeam first to skip this.
    if (m_pBeam != nullptr) {
        m_pBeam->RemoveNode(this);
    }
    // The chord may have been given a newer node in the meantime; that link must stay.
    if (m_pChord != nullptr && m_pChord->m_pBeamNode == this) {
        m_pChord->m_pBeamNode = nullptr;
    }
}

// The list is linked forwards only, so this walks from the first node. It answers null for the
// first node, and the node must be in its beam's list.
CBeamNode* CBeamNode::GetPrevious() const {
    QV_ASSERT(m_pBeam != nullptr);
    CBeamNode* pPrevious = nullptr;
    for (CBeamNode* p = m_pBeam->GetFirstNode(); p != this; p = p->m_pNext) {
        QV_ASSERT(p != nullptr);
        pPrevious = p;
    }
    return pPrevious;
}

// For each side, joined is the number of beams shared with the neighbour and wanted the number the
// chord asks for there. Where wanted is larger, PlanBeamSegments draws the rest as stubs.
void CBeamNode::SetBeamCounts(int nLeftJoined, int nLeftWanted, int nRightJoined,
                              int nRightWanted) {
    m_nLeftJoined = nLeftJoined;
    m_nLeftWanted = nLeftWanted;
    m_nRightJoined = nRightJoined;
    m_nRightWanted = nRightWanted;
}

void CBeamNode::GetBeamCounts(int& nLeftJoined, int& nLeftWanted, int& nRightJoined,
                              int& nRightWanted) const {
    nLeftJoined = m_nLeftJoined;
    nLeftWanted = m_nLeftWanted;
    nRightJoined = m_nRightJoined;
    nRightWanted = m_nRightWanted;
}

int CBeamNode::GetLeftCount() const {
    return std::max(m_nLeftJoined, m_nLeftWanted);
}

int CBeamNode::GetRightCount() const {
    return std::max(m_nRightJoined, m_nRightWanted);
}

// ---------------------------------------------------------------------------
// The beam's node list

CBeam::CBeam(CMeasure* pMeasure) : m_pMeasure(pMeasure) {
    // The beam registers itself with its measure. The destructor doesn't undo this; Delete does,
    // when asked to remove it from the parent.
    if (pMeasure != nullptr) {
        pMeasure->AddBeam(this);
    }
}

CBeam::~CBeam() {
    while (m_pFirstNode != nullptr) {
        CBeamNode* p = m_pFirstNode;
        m_pFirstNode = p->m_pNext;
        // Without a beam pointer the node's destructor doesn't call RemoveNode, which would search
        // a list whose head has already moved past the node.
        p->m_pBeam = nullptr;
        delete p;
    }
    m_pLastNode = nullptr;
}

CNotation* CBeam::GetParent() const {
    return m_pMeasure;
}

CNotationPtr* CBeam::CreateNotationPtr() {
    return new CBeamPtr(this);
}

void CBeam::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent && m_pMeasure != nullptr) {
        m_pMeasure->RemoveBeam(this);
    }
    delete this;
}

// Overwrites the node's beam and next pointer without unlinking it from any former list, so a
// caller that moves nodes has to read m_pNext beforehand and empty the old list itself.
void CBeam::AppendNode(CBeamNode* pNode) {
    QV_ASSERT((m_pFirstNode == nullptr) == (m_pLastNode == nullptr));
    pNode->m_pBeam = this;
    pNode->m_pNext = nullptr;
    if (m_pLastNode == nullptr) {
        m_pFirstNode = pNode;
    } else {
        m_pLastNode->m_pNext = pNode;
    }
    m_pLastNode = pNode;
}

// Adds a chord at the right end and settles how many beams it shares with the one before: the
// smaller of that node's right count and this left count. After a chord with right count 1, a left
// count of 2 gives joined 1 and wanted 2, so one beam and one stub. The new node's right joined
// count stays at nRightCount until another chord follows.
CBeamNode* CBeam::AddNode(CChord* pChord, int nLeftCount, int nRightCount) {
    QV_ASSERT((m_pFirstNode == nullptr) == (m_pLastNode == nullptr));
    auto* pNode = new CBeamNode(this, pChord);
    CBeamNode* pPrevious = m_pLastNode;
    if (pPrevious == nullptr) {
        // The first chord has no neighbour on the left to share beams with or point a stub at.
        nLeftCount = 0;
    }
    pNode->SetBeamCounts(nLeftCount, nLeftCount, nRightCount, nRightCount);
    if (pPrevious != nullptr) {
        pPrevious->m_nRightJoined = std::min(pPrevious->m_nRightJoined, nLeftCount);
        pNode->m_nLeftJoined = pPrevious->m_nRightJoined;
    }
    AppendNode(pNode);
    return pNode;
}

// Unlinks the node without deleting it; the caller owns it afterwards. The node must be in the
// list, and its neighbours keep their beam counts.
void CBeam::RemoveNode(CBeamNode* pNode) {
    QV_ASSERT(m_pFirstNode != nullptr);
    CBeamNode* pPrevious = nullptr;
    CBeamNode* p = m_pFirstNode;
    while (p != nullptr && p != pNode) {
        pPrevious = p;
        p = p->m_pNext;
    }
    QV_ASSERT(p != nullptr);
    (pPrevious != nullptr ? pPrevious->m_pNext : m_pFirstNode) = pNode->m_pNext;
    if (m_pLastNode == pNode) {
        m_pLastNode = pPrevious;
    }
    pNode->m_pNext = nullptr;
    pNode->m_pBeam = nullptr;
}

// Moves all nodes of pOther to the end of this beam and deletes pOther, so the caller must not use
// it again. pOther must not be empty.
void CBeam::MergeBeam(CBeam* pOther) {
    QV_ASSERT(pOther != this);
    QV_ASSERT(pOther->m_pFirstNode != nullptr);
    CBeamNode* pOtherFirst = pOther->m_pFirstNode;
    if (m_pLastNode != nullptr) {
        // At the seam both sides get the same joined and wanted count, so no stubs appear there.
        // If this beam's last node shares 2 beams on its left and the other's first shares 1 on
        // its right, one beam crosses the seam.
        const int c = std::min(m_pLastNode->m_nLeftJoined, pOtherFirst->m_nRightJoined);
        m_pLastNode->m_nRightJoined = c;
        m_pLastNode->m_nRightWanted = c;
        pOtherFirst->m_nLeftJoined = c;
        pOtherFirst->m_nLeftWanted = c;
    }
    for (CBeamNode* p = pOtherFirst; p != nullptr;) {
        // AppendNode clears m_pNext, so the next node is read first.
        CBeamNode* pNext = p->m_pNext;
        AppendNode(p);
        if (p->m_pChord != nullptr) {
            p->m_pChord->m_pBeamNode = p;
        }
        p = pNext;
    }
    // The nodes now belong to this beam. If pOther still pointed at them, its destructor would
    // delete them.
    pOther->m_pFirstNode = nullptr;
    pOther->m_pLastNode = nullptr;
    pOther->Delete(TRUE, TRUE, FALSE, FALSE);
}

int CBeam::GetNodeCount() const {
    int n = 0;
    for (const CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        ++n;
    }
    return n;
}

// Each deleted node calls RemoveNode, which moves m_pFirstNode on and so ends the loop. The beam
// deletes itself last and must not be used after this call.
void CBeam::DeleteWithNodes() {
    while (m_pFirstNode != nullptr) {
        delete m_pFirstNode; // leaves the list through its destructor
    }
    Delete(TRUE, TRUE, FALSE, FALSE);
}

int CBeam::GetMaxBeamCount() const {
    int n = 0;
    for (const CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        n = std::max({n, p->m_nLeftWanted, p->m_nRightWanted});
    }
    return n;
}

BOOL CBeam::HasTwoNoteChords() const {
    int n = 0;
    for (const CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        if (p->m_pChord != nullptr && !p->m_pChord->IsRest() && ++n == 2) {
            return TRUE;
        }
    }
    return FALSE;
}

CBeamNode* CBeam::FindNode(const CChord* pChord) const {
    for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        if (p->m_pChord == pChord) {
            return p;
        }
    }
    return nullptr;
}

// Reads the heads of every node's chord, so each node must still have one. Chords without heads,
// such as rests, add an empty list and are compared like the others.
BOOL CBeam::IsRepeatedPattern() const {
    std::vector<std::vector<int>> pitches;
    for (const CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        std::vector<int>& heads = pitches.emplace_back();
        for (const CNoteHead* pHead : p->m_pChord->GetNoteHeads()) {
            heads.push_back(pHead->GetPitch());
        }
    }
    return IsRepeatedPitchPattern(pitches);
}

// ---------------------------------------------------------------------------
// Geometry and drawing

namespace {

// ---- What the beam reads and writes of its chords
void SetStemDirectionOf(CChord* pChord, int nDirection) {
    pChord->SetStemDirection(nDirection);
}
// The chord's own stem end, not the node's.
int OwnStemEndOf(const CChord* pChord) {
    return pChord->m_nStemEndY;
}
int StemXOf(CChord* pChord, CDurevaDC* pDC) {
    return pChord->GetStemX(pDC);
}
int ZoomedStemXOf(CChord* pChord, CDurevaDC* pDC) {
    return pChord->GetZoomedStemX(pDC);
}
int KindOf(const CChord* pChord) {
    return pChord->m_nKind;
}
int NoteValueOf(const CChord* pChord) {
    return pChord->GetNoteValue();
}
int TremoloKindOf(const CChord* pChord) {
    return pChord->m_nTremoloKind;
}
bool IsSecondOfTremoloOf(const CChord* pChord) {
    return pChord->m_nSecondOfTremolo != 0;
}
int TremoloStrokesOf(const CChord* pChord) {
    return pChord->m_nTremoloStrokes;
}
int DisplayStateOf(CChord* pChord, CDurevaDC* pDC) {
    return pChord->GetDisplayState(pDC);
}
CTrackMeasureSlice* TrackMeasureSliceOf(CChord* pChord) {
    return pChord->GetTrackMeasureSlice();
}
int DurevadDurationOf(const CChord* pChord) {
    return pChord->GetDurevadDuration();
}
const void* TupletOf(const CChord* pChord) {
    return pChord->GetTuplet();
}

bool IsGraceKind(int nKind) {
    return nKind == 3 || nKind == 4;
}

} // namespace

// Adds a chord before the first one; the beam must already have a node, which is why m_pLastNode
// needs no change. The note value v serves as the beam count. With v 2 and an old first node
// joined by 1 on its right, one beam is shared, the new chord gets a right stub for its second,
// and the old node gets no left stub.
CBeamNode* CBeam::PrependChord(CChord* pChord) {
    const int v = NoteValueOf(pChord);
    QV_ASSERT(v >= 1);
    QV_ASSERT(m_pFirstNode != nullptr);
    auto* pNode = new CBeamNode(this, pChord);
    CBeamNode* pOld = m_pFirstNode;
    const int nJoined = std::min(v, pOld->m_nRightJoined);
    pNode->SetBeamCounts(0, 0, nJoined, v);
    pOld->m_nLeftJoined = nJoined;
    pOld->m_nLeftWanted = nJoined;
    pNode->m_pNext = pOld;
    m_pFirstNode = pNode;
    return pNode;
}

void CBeam::ApplyStemDirection() {
    for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        SetStemDirectionOf(p->m_pChord, m_nStemDirection);
    }
}

// Until ComputeGeometry has given the node a stem end, the chord's own one is used. A node with
// neither a stem end nor a chord answers kUnset.
int CBeamNode::GetStemEnd() const {
    return m_nStemEnd != kUnset || m_pChord == nullptr ? m_nStemEnd : OwnStemEndOf(m_pChord);
}

// ---------------------------------------------------------------------------
// Geometry and drawing

POINT CBeam::GetOffset() const {
    // The staff's offset already places the measure at the staff's top: the stems' x and
    // y are the measure's.
    return POINT{0, 0};
}

// Fits the beam line to the chords and stores in each node where its stem meets it. It reads the
// chords' own stem ends, not the nodes', so the result of an earlier call is not fed back in. The
// stem direction and the chords' stem ends must be set beforehand.
void CBeam::ComputeGeometry(CDurevaDC* pDC) {
    if (m_pFirstNode == nullptr) {
        return;
    }
    const bool bUp = m_nStemDirection == 1;
    // The end chords: for stems up the first and last that have note heads.
    CChord* pA = m_pFirstNode->m_pChord;
    CChord* pB = m_pLastNode->m_pChord;
    if (bUp) {
        CChord* pFirstHeads = nullptr;
        CChord* pLastHeads = nullptr;
        for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
            if (p->m_pChord->HasNoteHeads()) {
                pFirstHeads = pFirstHeads != nullptr ? pFirstHeads : p->m_pChord;
                pLastHeads = p->m_pChord;
            }
        }
        // With stems up, rests at the ends don't decide the slope. When fewer than two chords have
        // heads there is no slope to take from them, and the outer nodes are used after all.
        if (pFirstHeads != nullptr && pFirstHeads != pLastHeads) {
            pA = pFirstHeads;
            pB = pLastHeads;
        }
    }
    BeamLineInput in;
    in.nStem = m_nStemDirection;
    in.a = BeamStem{StemXOf(pA, pDC), OwnStemEndOf(pA)};
    in.b = BeamStem{StemXOf(pB, pDC), OwnStemEndOf(pB)};
    for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        // One entry for each node in list order; the last loop relies on this to pair stems[i]
        // with its node.
        in.stems.push_back(BeamStem{StemXOf(p->m_pChord, pDC), OwnStemEndOf(p->m_pChord)});
    }
    // Cells of the staff row that are not chords (mid-measure signatures) strictly between
    // the first and the last chord.
    if (m_pMeasure != nullptr) {
        const TIMEVALUE first = m_pFirstNode->m_pChord->GetLocation().m_offset;
        const TIMEVALUE last = m_pLastNode->m_pChord->GetLocation().m_offset;
        for (CCell* pCell = m_pMeasure->GetFirstCell(CMeasure::kStaffRow); pCell != nullptr;
             pCell = pCell->m_pNextInRow) {
            const TIMEVALUE t = pCell->GetTime();
            // Stopping here relies on the row's cells being in time order. Both ends are left out,
            // so a cell at the time of the first or last chord is no obstacle.
            if (!(t < last)) {
                break;
            }
            if (first < t && !pCell->IsKindOf(RUNTIME_CLASS(CChordCell))) {
                RECT r = pCell->GetLocalRect(pDC, FALSE);
                if (CVerticalSlice* pSlice = pCell->GetSlice()) {
                    const POINT o = pSlice->GetOffset();
                    OffsetRect(&r, o.x, o.y);
                }
                in.obstacles.push_back(BeamObstacle{r});
            }
        }
    }
    in.bRepeatedPattern = IsRepeatedPattern() != FALSE;
    in.bGrace = IsGraceKind(KindOf(pA));
    in.nStaffSpace = pDC->Metrics().staffSpaceLog;
    const BeamLine line = ComputeBeamLine(in);
    std::size_t i = 0;
    for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext, ++i) {
        p->m_nStemEnd = line.At(in.stems[i].x);
    }
}

// Spans the outer stems and the full stack of levels, which grows from the stem ends toward the
// notes: downward for stems up, upward for stems down. With a staff space of 64 and a thickness of
// 32, two levels add 64 + 32 = 96.
RECT CBeam::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (m_pFirstNode == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    int n = 0;
    for (const CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        n = std::max({n, p->m_nLeftJoined, p->m_nLeftWanted, p->m_nRightJoined, p->m_nRightWanted});
    }
    const int s = pDC != nullptr ? pDC->Metrics().staffSpaceLog : 64;
    const int t = pDC != nullptr ? pDC->Metrics().beamThicknessLog : 32;
    const int e = s * (n - 1) + t;
    const int yFirst = m_pFirstNode->GetStemEnd();
    const int yLast = m_pLastNode->GetStemEnd();
    RECT r;
    r.left = StemXOf(m_pFirstNode->m_pChord, pDC);
    r.right = StemXOf(m_pLastNode->m_pChord, pDC);
    if (m_nStemDirection == 1) {
        r.top = std::min(yFirst, yLast);
        r.bottom = std::max(yFirst, yLast) + e;
    } else {
        r.top = std::min(yFirst, yLast) - e;
        r.bottom = std::max(yFirst, yLast);
    }
    return r;
}

// The number of levels that a two-chord tremolo shows as full beams, taken from the note value of
// the tremolo's whole span. Zero means no such tremolo starts this beam, or its span is dotted, a
// tuplet or no plain note value. The first ornament of the right class and code decides; later
// ones are not looked at.
int CBeam::GetTremoloBeamCount() const {
    CChord* pChord = m_pFirstNode->m_pChord;
    if (TremoloKindOf(pChord) != 11 || IsSecondOfTremoloOf(pChord)) {
        return 0;
    }
    CTrackMeasureSlice* pSlice = TrackMeasureSliceOf(pChord);
    CScore* pScore = pChord->GetScore();
    if (pSlice == nullptr || pScore == nullptr || pScore->GetConductor() == nullptr) {
        return 0;
    }
    for (CEngraveOrnament* p = pSlice->GetFirstOrnament(); p != nullptr; p = p->m_pNextOrnament) {
        if (!p->IsKindOf(RUNTIME_CLASS(CEngraveTremelo)) || p->GetOrnamentCode() != 11) {
            continue;
        }
        CLocation start, end;
        p->GetStartLocation(start);
        p->GetEndLocation(end);
        const CConductor* pConductor = pScore->GetConductor();
        const int nSpan = pConductor->GetAbsoluteTicks(end) - pConductor->GetAbsoluteTicks(start);
        int value = 0, dots = 0, tuplet = 0;
        if (!DurationToNoteValue(nSpan, value, dots, tuplet) || dots != 0 || tuplet != 0) {
            return 0;
        }
        return value;
    }
    return 0;
}

void CBeam::Draw(CDurevaDC* pDC) {
    pDC->SetMode(3);
    int nState = pDC->GetDisplayState();
    if (nState == 4) {
        nState = 3;
        for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
            if (p->m_pChord != nullptr && DisplayStateOf(p->m_pChord, pDC) == 1) {
                nState = 1;
                break;
            }
        }
    }
    // The beam's own flags win; 0x200 stands in only in display state 2 when the beam has none.
    const DWORD dwFlags = nState == 2 && m_dwFlags == 0 ? 0x200 : m_dwFlags;
    QV_ASSERT(m_pFirstNode != nullptr);
    QV_ASSERT(m_pLastNode != nullptr);
    CChord* pFirst = m_pFirstNode->m_pChord;
    CChord* pLast = m_pLastNode->m_pChord;
    // From here on everything is in device units: zoomed stem x, scaled y and the metrics' device
    // widths. They must not be mixed with the logical values that ComputeGeometry uses.
    const int x1 = ZoomedStemXOf(pFirst, pDC);
    const int x2 = ZoomedStemXOf(pLast, pDC);
    const int y1 = pDC->ScaleY(m_pFirstNode->GetStemEnd());
    const int y2 = pDC->ScaleY(m_pLastNode->GetStemEnd());
    const BOOL bGrace = IsGraceKind(KindOf(pFirst)) ? TRUE : FALSE;
    std::vector<BeamLevelNode> levels;
    for (CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        BeamLevelNode n;
        n.x = ZoomedStemXOf(p->m_pChord, pDC);
        p->GetBeamCounts(n.nLeftJoined, n.nLeftWanted, n.nRightJoined, n.nRightWanted);
        n.bSecond = IsSecondOfTremoloOf(p->m_pChord);
        n.nStrokes = TremoloStrokesOf(p->m_pChord);
        n.bTremoloFirst = TremoloKindOf(p->m_pChord) == 11 && !n.bSecond;
        levels.push_back(n);
    }
    const CDurevaMetrics& m = pDC->Metrics();
    for (const BeamSegment& seg :
         PlanBeamSegments(levels, m.headWidthDev, m.stemThicknessDev, GetTremoloBeamCount())) {
        // Each segment is passed with the same two end points of the whole beam, plus its own xs
        // and xe, so that all levels follow one slope.
        pDC->DrawBeamSegment(m_nStemDirection, bGrace, seg.nLevel, bGrace,
                             seg.bInset ? TRUE : FALSE, x1, y1, x2, y2, seg.xs, seg.xe, &dwFlags);
    }
    QV_ASSERT(pDC->GetMappingMode() == MM_TEXT);
}

// Does nothing when the chord is not in this beam. The beam itself stays, even when its last node
// goes.
void CBeam::RemoveChord(CChord* pChord) {
    if (CBeamNode* pNode = FindNode(pChord)) {
        pNode->m_pChord = nullptr;
        delete pNode;
    }
}

std::vector<CChord*> CBeam::GetChords() const {
    std::vector<CChord*> chords;
    for (const CBeamNode* p = m_pFirstNode; p != nullptr; p = p->m_pNext) {
        chords.push_back(p->m_pChord);
    }
    return chords;
}

// ---------------------------------------------------------------------------
// Edits of the beam tool

namespace {

CMeasure* MeasureOf(const CChord* pChord) {
    return pChord->GetCell() != nullptr ? pChord->GetCell()->GetMeasure() : nullptr;
}

} // namespace

// Whether pB can be beamed to pA, with pA on the left. Two chords with heads both need a flag;
// when one of the two is a rest, the flag of the other is enough.
BOOL CBeam::CanBeamChords(CChord* pA, CChord* pB) {
    if (pA == nullptr || pB == nullptr) {
        return FALSE;
    }
    const int a = pA->GetFlagCount(FALSE);
    const int b = pB->GetFlagCount(FALSE);
    if (pB->IsRest()) {
        if (a < 1) {
            return FALSE;
        }
    } else if (pA->HasNoteHeads()) {
        if (a < 1 || b < 1) {
            return FALSE;
        }
    } else if (b < 1) {
        return FALSE;
    }
    // A rest on the right is accepted only inside the same tuplet as pA, and its position is not
    // compared.
    if (pB->IsRest()) {
        return TupletOf(pA) != nullptr && TupletOf(pA) == TupletOf(pB) ? TRUE : FALSE;
    }
    CMeasure* pMeasure = MeasureOf(pA);
    if (pMeasure == nullptr) {
        return FALSE;
    }
    // pB must begin exactly where pA ends, so any gap or overlap between the two rules the beam
    // out.
    CLocation end = pA->GetLocation();
    end.AddTicks(DurevadDurationOf(pA), pMeasure->GetMeter());
    return end == pB->GetLocation() ? TRUE : FALSE;
}

namespace {

// Walks the column's slices away from the chord until one holds a chord of the same measure and
// voice. That first chord decides: if it can't be beamed the answer is null, and the search
// doesn't go on past it.
CChord* FindBeamableNeighbour(CChord* pChord, bool bNext) {
    CMeasure* pMeasure = MeasureOf(pChord);
    CVerticalSlice* pSlice = pChord->GetCell() != nullptr ? pChord->GetCell()->GetSlice() : nullptr;
    if (pMeasure == nullptr || pSlice == nullptr) {
        return nullptr;
    }
    CVerticalMeasure* pColumn = pSlice->GetVerticalMeasure();
    const int m = pMeasure->GetMeasureNumber();
    for (CVerticalSlice* p = bNext ? pColumn->GetSliceAfter(pSlice)
                                   : pColumn->GetSliceBefore(pSlice);
         p != nullptr; p = bNext ? pColumn->GetSliceAfter(p) : pColumn->GetSliceBefore(p)) {
        if (CChord* pOther =
                p->GetChord(m, pMeasure->GetSystem(), pMeasure, pChord->GetVoice(), FALSE)) {
            // CanBeamChords expects the earlier chord first, so the pair is swapped when searching
            // backwards.
            CChord* pLeft = bNext ? pChord : pOther;
            CChord* pRight = bNext ? pOther : pChord;
            return CBeam::CanBeamChords(pLeft, pRight) ? pOther : nullptr;
        }
    }
    return nullptr;
}

} // namespace

CChord* CBeam::FindNextBeamableChord(CChord* pChord) {
    return FindBeamableNeighbour(pChord, true);
}

CChord* CBeam::FindPreviousBeamableChord(CChord* pChord) {
    return FindBeamableNeighbour(pChord, false);
}

// Sets the beam kind at pA's place in the track's engraving records and returns 1, or 0 when the
// chords can't be beamed or there is no track or group. pB matters for an existing group only in
// that check; for a new one it also sets the end.
int CBeam::SetBeamKind(CChord* pA, CChord* pB, int nKind) {
    if (!CanBeamChords(pA, pB)) {
        return 0;
    }
    CTrack* pTrack = pA->GetStaffContext();
    if (pTrack == nullptr) {
        return 0;
    }
    CUndoManager* pUndo = pA->GetUndoManager();
    const CLocation a = pA->GetLocation();
    if (CEngraveBeamGroup* pGroup =
            pTrack->GetEngraveBeamGroup(a.m_nMeasure, a.m_offset, pA->GetVoice(), pUndo, false)) {
        // Choosing kind 3 again on a group that already has it adds a level instead of setting the
        // same kind once more.
        if (nKind == 3 && pGroup->m_nKind == 3) {
            pGroup->AddLevel(pUndo);
        } else {
            pGroup->SetKind(pUndo, nKind);
        }
        return 1;
    }
    // A new group: its slice voice takes it and marks the track measure for engraving.
    CEngraveBeamGroup* pGroup =
        pTrack->GetEngraveBeamGroup(a.m_nMeasure, a.m_offset, pA->GetVoice(), pUndo, true);
    if (pGroup == nullptr) {
        return 0;
    }
    pGroup->SetKind(pUndo, nKind);
    const CLocation b = pB->GetLocation();
    pGroup->SetStart(pA->GetStaffContext(), a.m_nMeasure, a.m_offset, pA->GetVoice());
    pGroup->SetEnd(pB->GetStaffContext(), b.m_nMeasure, b.m_offset, pB->GetVoice());
    return 1;
}

// Deletes the beam group recorded at the chord's place, through the undo manager. Answers FALSE
// when there is no chord, track or group, that is, when nothing was changed.
BOOL CBeam::RestoreDefaultBeams(CChord* pChord) {
    CTrack* pTrack = pChord != nullptr ? pChord->GetStaffContext() : nullptr;
    if (pTrack == nullptr) {
        return FALSE;
    }
    const CLocation a = pChord->GetLocation();
    CUndoManager* pUndo = pChord->GetUndoManager();
    CEngraveBeamGroup* pGroup =
        pTrack->GetEngraveBeamGroup(a.m_nMeasure, a.m_offset, pChord->GetVoice(), pUndo, false);
    if (pGroup == nullptr) {
        return FALSE;
    }
    pGroup->Delete(pUndo, true);
    return TRUE;
}

} // namespace QV
