/*
 * Places augmentation dots and picks the side of ties, one chord cell at a time. For dots, the
 * cell's right-hand outline is measured without flags, each dotted head pushes a column rightward
 * past that outline, and the dots of a voice then share one x. For ties, the tied heads are
 * collected first, because their number and voices decide which rule applies; directions then
 * follow in head order, where an earlier tie can settle the later ones. Both rely on heads coming
 * from the top down, smaller staff positions first, and on stem directions being settled
 * beforehand.
 */
#include "engine/layout/DOTS.h"

#include "engine/engrave/EnTie.h"
#include "engine/layout/Accidntl.h"
#include "engine/layout/Stems.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

namespace QV {

namespace {

constexpr int kDotAbove = -32;
constexpr int kDotBelow = 32;
constexpr int kDotClearance = 32;
// Ties of heads above this position (smaller positions) go up when the rules look at the
// position: the middle line and above.
constexpr int kTieUpAbove = 5;

std::vector<CNoteHead*> HeadsOf(const CChordCell* pCell) {
    std::vector<CNoteHead*> heads;
    CChordCellNoteIterator it;
    for (CNoteHead* p = it.First(pCell, FALSE); p != nullptr; p = it.Next()) {
        heads.push_back(p);
    }
    return heads;
}

int VoiceOf(const CNoteHead* pHead) {
    return pHead->GetChord() != nullptr ? pHead->GetChord()->GetVoice() : 0;
}

bool IsTwoVoiceHead(const CNoteHead* pHead) {
    const int v = pHead != nullptr ? VoiceOf(pHead) : 0;
    return v == 1 || v == 2;
}

// The least x a dot may take: half a head, plus the stem's thickness when the stem is up and so
// stands on the right.
int StemColumn(const CDurevaDC* pDC, int nDirection) {
    return pDC->Metrics().headWidthLog / 2 +
           (nDirection == kStemUp ? pDC->Metrics().stemThicknessLog : 0);
}

void PlaceCellDots(CChordCell* pCell, CDurevaDC* pDC) {
    const std::vector<CNoteHead*> heads = HeadsOf(pCell);
    if (heads.empty()) {
        return;
    }
    // 1. What the chords draw on the right, flags left out.
    std::vector<int> values;
    // Note value 0 is a quarter, which has no flag, so flags cannot push the dots outward. The
    // real values are kept by index and must go back before anything else reads them.
    for (CChord* p : pCell->GetChords()) {
        values.push_back(p->GetNoteValue());
        p->SetNoteValue(0);
    }
    CBlockRegion profile;
    pCell->GetDescendentsRight(pDC, nullptr, &profile, 0, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        pCell->GetChords()[i]->SetNoteValue(values[i]);
    }
    // 2.
    int nDirection = heads.front()->GetChord()->GetStemDirection();
    int nColumn = StemColumn(pDC, nDirection);
    // 3.
    int nColumns[3] = {nColumn, nColumn, nColumn};
    // No dot has been placed yet, and this value can never equal p - 1 of a real position.
    int nPreviousDot = INT_MIN;
    for (CNoteHead* pHead : heads) {
        const CChord* pChord = pHead->GetChord();
        if (pChord->m_nDots <= 0) {
            continue;
        }
        // The column only grows, so a change of stem direction never pulls it back to the left.
        if (pChord->GetStemDirection() != nDirection) {
            nDirection = pChord->GetStemDirection();
            nColumn = std::max(nColumn, StemColumn(pDC, nDirection));
        }
        const int p = pHead->GetStaffPosition();
        int nDot = p;
        int y = 0;
        // Even positions are lines, where a dot would be hard to see, so it moves into the space
        // above, or below if the previous dot took that space. Heads at 3 and 4 show this: the
        // first dot stays at 3, the second wants 3, finds it used and goes to 5.
        if (p % 2 == 0) {
            nDot = p - 1;
            y = kDotAbove;
            if (nPreviousDot == p - 1) {
                nDot = p + 1;
                y = kDotBelow;
            }
        }
        pHead->m_nDotY = y;
        RECT r;
        pDC->GetDotsRect(1, p, pChord->IsStemUp(), pHead->m_bLeftColumn, 0, y, r);
        // The dot's rectangle is widened above and below by the clearance, so parts that nearly
        // touch it also count as obstacles.
        const int nWidth = r.right - r.left;
        const int nReach = GetStackedReachOfSegment(r.top - kDotClearance, r.bottom + kDotClearance,
                                                    nWidth, profile) -
                           nWidth;
        nColumn = std::max(nColumn, nReach);
        // The clamp keeps the voice inside the array. As the column never shrinks, the last value
        // stored for a voice covers its earlier dotted heads too.
        nColumns[std::clamp(pChord->GetVoice(), 0, 2)] = nColumn;
        nPreviousDot = nDot;
    }
    // 4.
    for (CNoteHead* pHead : heads) {
        if (pHead->GetChord()->m_nDots > 0) {
            pHead->m_nDotX = nColumns[std::clamp(VoiceOf(pHead), 0, 2)];
        }
    }
}

// The direction of one tie by the rules of its cell; true for up.
struct TieCell {
    // All heads of the cell; the tied list keeps those with an outgoing tie, in the same order.
    std::vector<CNoteHead*> heads;
    std::vector<CNoteHead*> tied;
    // Counts tied heads only. The position kept with it is read only when this count is 1.
    int nDisplaced = 0;
    int q = 0; // the position of the last displaced tied head
};

// Expects a head from the tied list, with k as its index there. The tests run from the most
// specific to the most general, and the first that fits decides.
bool RuleDirection(const TieCell& cell, const CNoteHead* pHead, std::size_t k) {
    const CChord* pChord = pHead->GetChord();
    const int p = pHead->GetStaffPosition();
    const bool bStemUp = pChord->IsStemUp();
    if (cell.tied.size() == 1) {
        // A lone tie on the outer head of a voice-0 chord curves away from the other heads; one on
        // an inner head falls through to the stem test.
        if (VoiceOf(pHead) == 0 && cell.heads.size() > 1) {
            if (pHead == cell.heads.front()) {
                return true;
            }
            if (pHead == cell.heads.back()) {
                return false;
            }
        }
        const CNoteHead* pTo = pHead->GetOutgoingTie()->GetToNoteHead();
        const CChord* pToChord = pTo != nullptr ? pTo->GetChord() : nullptr;
        // A tie without a target head counts as stem direction 0. Where the two stems differ, the
        // staff position decides; where they agree, the tie goes opposite the stem.
        const int nToStem = pToChord != nullptr ? pToChord->GetStemDirection() : 0;
        if (nToStem != pChord->GetStemDirection()) {
            return p < kTieUpAbove;
        }
        return !bStemUp;
    }
    // The two heads of a second get ties that bend apart. With stem up and the displaced head at
    // 3, the tie at 3 goes up and the one at 4 goes down. With stem down, only the head just above
    // the displaced one is settled here.
    if (cell.nDisplaced == 1) {
        if (p == cell.q && bStemUp) {
            return true;
        }
        if ((p == cell.q + 1 && bStemUp) || (p == cell.q - 1 && !bStemUp)) {
            return !bStemUp;
        }
    }
    if (k == 0) {
        return true;
    }
    if (k + 1 == cell.tied.size()) {
        return false;
    }
    return p < kTieUpAbove;
}

void PlaceCellTies(CChordCell* pCell, CDurevaDC* pDC) {
    TieCell cell;
    cell.heads = HeadsOf(pCell);
    // One head in voice 1 or 2, in this cell or at the far end of a tie, switches the whole cell
    // to the voice rule.
    bool bVoiceMode = false;
    for (CNoteHead* pHead : cell.heads) {
        bVoiceMode = bVoiceMode || IsTwoVoiceHead(pHead);
        CTie* pTie = pHead->GetOutgoingTie();
        if (pTie == nullptr) {
            continue;
        }
        cell.tied.push_back(pHead);
        bVoiceMode = bVoiceMode || IsTwoVoiceHead(pTie->GetToNoteHead());
        if (pHead->IsDisplacedInSecond()) {
            ++cell.nDisplaced;
            cell.q = pHead->GetStaffPosition();
        }
    }
    bool bWentDown = false;
    CTie* pPrevious = nullptr;
    for (std::size_t k = 0; k < cell.tied.size(); ++k) {
        CNoteHead* pHead = cell.tied[k];
        CTie* pTie = pHead->GetOutgoingTie();
        bool bUserUp = false;
        const bool bUser = GetTieArcDirectionOfNote(pHead->GetEngraveNote(), bUserUp);
        bool bUp = false;
        // A direction set by the user wins over everything, even after an earlier tie went down.
        if (bUser) {
            bUp = bUserUp;
        } else if (bWentDown) {
            bUp = false;
        } else if (bVoiceMode) {
            bUp = VoiceOf(pHead) == 1;
        } else {
            bUp = RuleDirection(cell, pHead, k);
        }
        // Once a tie goes down, by the user's choice or by rule, later ties without a user
        // direction go down as well.
        bWentDown = bWentDown || !bUp;
        pTie->SetDirection(bUp ? kTieHeightUp : kTieHeightDown);
        // Without a device context the direction is still set and only the shape is left out.
        // Shapes are built in head order, since each one is given the tie before it.
        if (pDC != nullptr) {
            pTie->ComputeShape(pDC, pPrevious);
        }
        pPrevious = pTie;
    }
}

} // namespace

void PlaceDots(CMeasure* pMeasure, CDurevaDC* pDC) {
    if (pDC == nullptr) {
        return;
    }
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        const std::vector<CChord*>& chords = pCell->GetChords();
        // Chords without note heads, such as rests, do not count here, so a cell whose only dots
        // belong to them is left alone.
        if (std::any_of(chords.begin(), chords.end(),
                        [](const CChord* p) { return p->m_nDots > 0 && p->HasNoteHeads(); })) {
            PlaceCellDots(pCell, pDC);
        }
    }
}

void PlaceTies(CMeasure* pMeasure, CConductor* /*pConductor*/, CDurevaDC* pDC) {
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        PlaceCellTies(pCell, pDC);
    }
}

} // namespace QV
