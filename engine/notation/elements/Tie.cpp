/*
 * Ties two note heads together, then shapes, draws and hit tests the arc. A tie whose heads stand
 * in different measures is two linked objects, one listed in each measure; the first part holds
 * the shape and deletes the second part along with itself. Since callers may hold either part,
 * many methods go to the first part before they read or change anything. ComputeShape stores
 * offsets relative to the two chords, on the side given by the sign of m_nHeight, and GetPiece
 * later turns them into measure coordinates for the rectangle, the drawing and the hit tests. A
 * direction chosen by the user lives in a record at the to note, so setting or clearing it only
 * marks the from head's measure for engraving.
 */
#include "engine/notation/elements/Tie.h"

#include "engine/engrave/EnTie.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

namespace {

using G = TieGeometry;

// Null when the head, its chord or its cell is missing, so callers can compare measures without
// checking each link of the chain first.
CMeasure* MeasureOf(const CNoteHead* pHead) {
    const CChord* pChord = pHead != nullptr ? pHead->GetChord() : nullptr;
    const CChordCell* pCell = pChord != nullptr ? pChord->GetCell() : nullptr;
    return pCell != nullptr ? pCell->GetMeasure() : nullptr;
}

// The greatest reach of the profile over the band [from, to].
int ReachInBand(const CBlockRegion& profile, int from, int to) {
    // The ends are sorted because an arc above has a negative height, which makes the band's first
    // end the greater or the smaller one depending on the side.
    return profile.GetMaxHeightInRange(std::min(from, to), std::max(from, to));
}

// The right edge, from the measure's x, of the clef, key and meter the measure starts
// with; 0 without them.
int StartSignsRight(const CMeasure* pMeasure, CDurevaDC* pDC) {
    // Starts at 0, so signs that end left of the measure's x do not count.
    int nRight = 0;
    const int nMeasureX = pMeasure->GetAbsolutePosition().x;
    const CVerticalObject* signs[] = {pMeasure->FindStartClef(), pMeasure->FindKeySigCell(),
                                      pMeasure->FindMeterCell()};
    for (const CVerticalObject* pSign : signs) {
        if (pSign == nullptr || pSign->IsHidden()) {
            continue;
        }
        const RECT r = pSign->GetDrawingRect(pDC);
        // An empty rectangle has no meaningful right edge and is passed over. A filled one is
        // moved from the sign's own coordinates to the measure's: right edge 80, sign at x 1120
        // and measure at x 1000 give 200.
        if (r.right > r.left) {
            nRight = std::max(nRight, r.right + pSign->GetAbsolutePosition().x - nMeasureX);
        }
    }
    return nRight;
}

} // namespace

IMPLEMENT_DYNAMIC(CTie, CNotation)

CTie::CTie(CNoteHead* pFrom, CNoteHead* pTo) : m_pFrom(pFrom), m_pTo(pTo) {
    // A from head is required, while the to head may be null; such a tie has no second part and is
    // nobody's incoming tie.
    QV_ASSERT(pFrom != nullptr);
    pFrom->SetOutgoingTie(this);
    CMeasure* pMeasure = MeasureOf(pFrom);
    if (pMeasure != nullptr) {
        pMeasure->AddTie(this);
    }
    if (pTo == nullptr) {
        return;
    }
    if (MeasureOf(pTo) == pMeasure) {
        QV_ASSERT(pTo->GetIncomingTie() == nullptr);
        pTo->SetIncomingTie(this);
    } else {
        // Across a barline the to head's incoming tie is the second part, not this object. The new
        // part's constructor lists it in the to measure and links it here, but leaves the head's
        // pointer to the caller.
        pTo->SetIncomingTie(new CTie(this));
    }
}

// Both parts hold the same two heads. Only valid when these stand in different measures; the
// height set here is a starting value, and GetPiece reads the first part's height instead.
CTie::CTie(CTie* pFirstPart)
    : m_pFrom(pFirstPart->m_pFrom), m_pTo(pFirstPart->m_pTo), m_pFirstPart(pFirstPart) {
    CMeasure* pMeasure = MeasureOf(m_pTo);
    QV_ASSERT(pMeasure != MeasureOf(m_pFrom));
    if (pMeasure != nullptr) {
        pMeasure->AddTie(this);
    }
    pFirstPart->m_pSecondPart = this;
    m_nHeight = G::kSecondPartHeight;
}

CTie::~CTie() {
    Unlink();
}

// Takes the tie out of its heads and its other part. Each back pointer is cleared only if it still
// points here, so a head that has meanwhile received another tie keeps it. The measure's list is
// not touched for this part, so whoever deletes it must have removed it there.
void CTie::Unlink() {
    if (m_pFrom != nullptr && m_pFrom->GetOutgoingTie() == this) {
        m_pFrom->SetOutgoingTie(nullptr);
    }
    if (m_pTo != nullptr && m_pTo->GetIncomingTie() == this) {
        m_pTo->SetIncomingTie(nullptr);
    }
    if (m_pFirstPart != nullptr && m_pFirstPart->m_pSecondPart == this) {
        m_pFirstPart->m_pSecondPart = nullptr;
        // A first part without its second part no longer reaches the to head.
        m_pFirstPart->m_pTo = nullptr;
    }
    // The second part is remembered before both links are cleared, as it is still to be deleted
    // below.
    CTie* pSecond =
        m_pSecondPart != nullptr && m_pSecondPart->m_pFirstPart == this ? m_pSecondPart : nullptr;
    m_pFirstPart = nullptr;
    m_pSecondPart = nullptr;
    if (pSecond != nullptr) {
        // The second part goes with its first: its measure would keep a tie that no head
        // begins, and the next engraving of the first's measure makes a new second part.
        pSecond->m_pFirstPart = nullptr;
        // With both back links gone, the destructor of the second part cannot write into this
        // half-dismantled tie; it still clears the to head's incoming pointer, because its m_pTo
        // is kept.
        pSecond->m_pFrom = nullptr;
        // Uses m_pListedIn rather than GetMeasure, which would go through the to head and find
        // nothing once that head has been detached.
        if (CMeasure* pMeasure = pSecond->m_pListedIn) {
            pMeasure->RemoveTie(pSecond);
        }
        delete pSecond;
    }
}

// Forgets a head in both parts, whichever one is called, so that a later Unlink does not reach
// through a pointer to it. The head's own tie pointers are left as they are, and the tie stays in
// its measure.
void CTie::DetachFromNoteHead(const CNoteHead* pHead) {
    if (pHead == nullptr) {
        return;
    }
    CTie* pFirst = m_pFirstPart != nullptr ? m_pFirstPart : this;
    for (CTie* p : {pFirst, pFirst->m_pSecondPart}) {
        if (p == nullptr) {
            continue;
        }
        if (p->m_pFrom == pHead) {
            p->m_pFrom = nullptr;
        }
        if (p->m_pTo == pHead) {
            p->m_pTo = nullptr;
        }
    }
}

// A second part belongs to the to head's measure, any other tie to the from head's. The answer is
// derived from the heads, so it changes as soon as m_pFrom or m_pTo does; list removal has to come
// before such a change.
CMeasure* CTie::GetMeasure() const {
    return MeasureOf(m_pFirstPart != nullptr ? m_pTo : m_pFrom);
}

CNotation* CTie::GetParent() const {
    return GetMeasure();
}

CNotationPtr* CTie::CreateNotationPtr() {
    return new CTiePtr(GetShapedPart());
}

// ---- Edits of the tie's links

void CTie::Delete(BOOL bRemoveFromMeasure, BOOL, BOOL, BOOL) {
    // Both parts are looked up once, up front: this may be either of them, and no member may be
    // read after the deletes below.
    CTie* pFirst = m_pFirstPart != nullptr ? m_pFirstPart : this;
    CTie* pSecond = pFirst->m_pSecondPart;
    QV_ASSERT(pFirst->m_pFrom != nullptr && pFirst->m_pTo != nullptr);
    QV_ASSERT(pFirst->m_pFrom->GetOutgoingTie() == pFirst);
    CMeasure* pFromMeasure = MeasureOf(pFirst->m_pFrom);
    CMeasure* pToMeasure = MeasureOf(pFirst->m_pTo);
    QV_ASSERT(pFromMeasure != nullptr && pToMeasure != nullptr);
    if (pFromMeasure == pToMeasure) {
        QV_ASSERT(pSecond == nullptr);
    } else {
        QV_ASSERT(pSecond != nullptr && pSecond->m_pFirstPart == pFirst);
    }
    CTie* pOther = this == pFirst ? pSecond : pFirst;
    // The flag governs only the part the call was made on; the other part is taken out of its
    // measure's list in either case. Both removals precede the deletes, as GetMeasure needs the
    // heads still linked.
    if (bRemoveFromMeasure) {
        if (CMeasure* p = GetMeasure()) {
            p->RemoveTie(this);
        }
    }
    if (pOther != nullptr) {
        if (CMeasure* p = pOther->GetMeasure()) {
            p->RemoveTie(pOther);
        }
    }
    // The second part first: a first part would take a second part left with it.
    if (pSecond != nullptr) {
        delete pSecond;
    }
    delete pFirst;
}

void CTie::OnUnlink() {
    const CTie* pFirst = GetShapedPart();
    CNoteHead* pTo = pFirst->m_pTo;
    QV_ASSERT(pTo != nullptr);
    auto* pEngrave = static_cast<CEngraveNote*>(pTo->GetEngrave());
    QV_ASSERT(pEngrave != nullptr);
    // The engraving is searched from its first piece, since a performed note that is tied over is
    // split into several pieces and the one starting the chain need not be the one at this
    // location.
    const CLocation location = pTo->GetLocation();
    // The piece of the performed note that stands at the to note.
    CEngraveNote* pPiece = pEngrave->GetFirstEngraving()->FindEngravingAt(location);
    CTrack* pTrack = pTo->GetStaffContext();
    const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    // A tie inside an ornament belongs to the ornament, whose performed notes a new attack
    // would cut: the ornament keeps it and nothing changes.
    if (pTrack != nullptr && pPiece != nullptr) {
        // A grace note group does not hold the tie back; any other ornament found here does if it
        // contains the piece, and then the base class is not called either.
        CEngraveOrnament* pOrnament = pTrack->FindOrnamentCovering(location, FALSE, nullptr);
        if (pOrnament != nullptr && !pOrnament->IsKindOf(RUNTIME_CLASS(CEngraveGraceNoteGroup)) &&
            pOrnament->IsNoteInOrnament(pPiece)) {
            return;
        }
    }
    // Without a previous piece the note already begins here, so there is nothing to cut. With the
    // to note at tick 480 the cut is made at 479.
    if (pPiece != nullptr && pPiece->GetPreviousPiece() != nullptr && pConductor != nullptr) {
        // A new attack there; the earlier part ends one tick before it.
        pPiece->UntieAt(GetUndoManager(), pConductor->GetAbsoluteTicks(location) - 1);
    }
    CNotation::OnUnlink();
}

void CTie::SetHighlightAndInvalidate(DWORD mask, BOOL bClear, CDurevaDC* pDC,
                                     CNotationWindow* pWnd) {
    CTie* pFirst = m_pFirstPart != nullptr ? m_pFirstPart : this;
    for (CTie* p : {pFirst, pFirst->m_pSecondPart}) {
        if (p == nullptr) {
            continue;
        }
        // The qualified call bypasses the override in this class, which would walk both parts
        // again for each part.
        p->CNotation::ModifyFlags(mask, bClear);
        if (pDC != nullptr && pWnd != nullptr) {
            InvalidateObject(p, pDC, pWnd);
        }
    }
}

namespace {
// The tie-direction record of the slice at the to note, made when asked.
CEngraveTie* DirectionRecordOf(const CNoteHead* pTo, CUndoManager* pUndo, bool bCreate) {
    // The record is found by the to head's measure and offset; callers pick the tie within it by
    // pitch. Null without a to head or its track, so a record in hand also proves that the to head
    // exists.
    CTrack* pTrack = pTo != nullptr ? pTo->GetStaffContext() : nullptr;
    if (pTrack == nullptr) {
        return nullptr;
    }
    const CLocation at = pTo->GetLocationByValue();
    return CEngraveTie::FindOrCreate(pTrack, at.m_nMeasure, at.m_offset, pUndo, bCreate);
}

void MarkForEngraving(const CNoteHead* pFrom) {
    CTrack* pTrack = pFrom != nullptr ? pFrom->GetStaffContext() : nullptr;
    if (pTrack == nullptr) {
        return;
    }
    if (CTrackMeasure* pMeasure =
            pTrack->GetMeasure(pFrom->GetLocationByValue().m_nMeasure, nullptr, false)) {
        pMeasure->SetNeedsEngraving(true, true);
    }
}
} // namespace

// Leaves m_nHeight alone: the arc does not turn over here, the from measure is only marked for
// engraving. FALSE means that no record could be had and nothing was changed.
BOOL CTie::SetUserDirection(BOOL bUp) {
    const CTie* pFirst = GetShapedPart();
    CUndoManager* pUndo = GetUndoManager();
    CEngraveTie* pRecord = DirectionRecordOf(pFirst->m_pTo, pUndo, true);
    if (pRecord == nullptr) {
        return FALSE;
    }
    pRecord->PrepareChange(pUndo);
    pRecord->SetArcDirection(pUndo, pFirst->m_pTo->GetPitch(), bUp != 0);
    MarkForEngraving(pFirst->m_pFrom);
    return TRUE;
}

void CTie::ClearUserDirection() {
    const CTie* pFirst = GetShapedPart();
    CUndoManager* pUndo = GetUndoManager();
    // Asks without creating, so clearing a direction that was never set makes no empty record. The
    // measure is marked for engraving in both cases.
    if (CEngraveTie* pRecord = DirectionRecordOf(pFirst->m_pTo, pUndo, false)) {
        pRecord->ClearArcDirection(pUndo, pFirst->m_pTo->GetPitch(), true);
    }
    MarkForEngraving(pFirst->m_pFrom);
}

BOOL CTie::GetUserDirection(BOOL* pUp) const {
    const CTie* pFirst = GetShapedPart();
    const CEngraveTie* pRecord = DirectionRecordOf(pFirst->m_pTo, nullptr, false);
    bool bUp = false;
    // On FALSE the caller's *pUp keeps its old value.
    if (pRecord == nullptr || !pRecord->GetArcDirection(pFirst->m_pTo->GetPitch(), bUp)) {
        return FALSE;
    }
    *pUp = bUp ? TRUE : FALSE;
    return TRUE;
}

// Only the sign decides the side: zero or less puts the arc above, more than zero below.
// ComputeShape replaces the amount but keeps the side.
void CTie::SetDirection(int nHeight) {
    CTie* pFirst = m_pFirstPart != nullptr ? m_pFirstPart : this;
    pFirst->m_nHeight = nHeight;
    if (pFirst->m_pSecondPart != nullptr) {
        pFirst->m_pSecondPart->m_nHeight = nHeight;
    }
}

// Turns the tie A to C into two around the head B: this object becomes B to C, and the returned
// new tie is A to B. It must be called on the first part, with B strictly between the ends in
// time.
CTie* CTie::SplitAtNoteHead(CNoteHead* pHead) {
    QV_ASSERT(m_pFirstPart == nullptr && m_pFrom != nullptr && m_pTo != nullptr);
    QV_ASSERT(m_pFrom->GetLocation() < pHead->GetLocation());
    QV_ASSERT(pHead->GetLocation() < m_pTo->GetLocation());
    CNoteHead* pA = m_pFrom;
    CNoteHead* pC = m_pTo;
    // This tie (both parts) now runs from B to C, in B's measure.
    if (CMeasure* p = GetMeasure()) {
        p->RemoveTie(this);
    }
    CTie* pSecond = m_pSecondPart;
    if (pSecond != nullptr) {
        if (CMeasure* p = pSecond->GetMeasure()) {
            p->RemoveTie(pSecond);
        }
        pC->SetIncomingTie(nullptr);
        // The links are cut before the delete; otherwise the second part's Unlink would set this
        // tie's m_pTo to null.
        pSecond->m_pFirstPart = nullptr;
        m_pSecondPart = nullptr;
        delete pSecond;
    } else {
        pC->SetIncomingTie(nullptr);
    }
    // A must be free and this tie already moved to B before the last line creates the new tie,
    // whose constructor makes itself A's outgoing and, through B's measure, B's incoming tie.
    pA->SetOutgoingTie(nullptr);
    m_pFrom = pHead;
    pHead->SetOutgoingTie(this);
    CMeasure* pMeasure = MeasureOf(pHead);
    if (pMeasure != nullptr) {
        pMeasure->AddTie(this);
    }
    if (MeasureOf(pC) == pMeasure) {
        pC->SetIncomingTie(this);
    } else {
        pC->SetIncomingTie(new CTie(this));
    }
    return new CTie(pA, pHead);
}

// ---- Shape

BOOL CTie::IsDrawnInTwoPieces() const {
    const CTie* pFirst = GetShapedPart();
    const CMeasure* pFrom = MeasureOf(pFirst->m_pFrom);
    const CMeasure* pTo = MeasureOf(pFirst->m_pTo);
    if (pTo == nullptr || pFrom == pTo) {
        return FALSE;
    }
    return pFrom == nullptr || pTo->GetStaff() != pFrom->GetStaff() ||
           pTo->FindStartClef() != nullptr || pTo->FindKeySigCell() != nullptr ||
           pTo->FindMeterCell() != nullptr;
}

int CTie::GetMinimumLength() const {
    const CTie* pFirst = GetShapedPart();
    const CChord* pChord = pFirst->m_pFrom != nullptr ? pFirst->m_pFrom->GetChord() : nullptr;
    return pChord != nullptr && pChord->IsGrace() ? G::kGraceMinimumRoom : G::kMinimumRoom;
}

// Shapes the first part only; a missing to chord just leaves the left side empty. The height
// passed in gives the side by its sign and the depth of the band tested in step 5, and is then
// replaced.
void CTie::ComputeShape(CDurevaDC* pDC, CTie* pPrevious) {
    QV_ASSERT(m_pFirstPart == nullptr && m_pFrom != nullptr);
    CChord* pFromChord = m_pFrom->GetChord();
    CChord* pToChord = m_pTo != nullptr ? m_pTo->GetChord() : nullptr;
    // 1. What stands right of the from chord and left of the to chord.
    CBlockRegion right;
    CBlockRegion left;
    if (CChordCell* pCell = pFromChord->GetCell()) {
        pCell->GetDescendentsRight(pDC, nullptr, &right, 0, 0);
    }
    if (CChordCell* pCell = pToChord != nullptr ? pToChord->GetCell() : nullptr) {
        pCell->GetDescendentsLeft(pDC, nullptr, &left, 0, 0);
    }
    // 2. The start: the stem of a flagged chord, else the middle of the head.
    const BOOL bGrace = pFromChord->IsGrace();
    int x0 = 0;
    // The stem's x is made relative to the chord's slice, the same origin that the reach of the
    // right side is compared with below.
    if (pFromChord->GetFlagCount(FALSE) > 0) {
        x0 = pFromChord->GetStemX(pDC) - pFromChord->GetCell()->GetSliceX();
    } else {
        x0 = pDC->Metrics().headWidthLog / 2;
    }
    // 3 and 4. The first offset from the note.
    const int p = m_pFrom->m_nStaffStep;
    const int y = pDC->GetStaffLineY(p, FALSE);
    const BOOL bAbove = m_nHeight <= 0;
    if (bAbove) {
        m_nYOffset = p > 0 && p % 2 != 0 ? G::kOffsetAboveOdd : G::kOffsetAbove;
        if (bGrace) {
            m_nYOffset += G::kGraceShift;
        }
    } else {
        QV_ASSERT(m_nHeight > 0);
        // Only the odd steps 1, 3, 5 and 7 take the special offset: step 9 or -1 falls back to
        // kOffsetBelow. Above the notes, odd steps beyond 7 count too.
        m_nYOffset = p > 0 && p % 2 != 0 && p <= 7 ? G::kOffsetBelowOddLow : G::kOffsetBelow;
        if (bGrace) {
            m_nYOffset -= G::kGraceShift;
        }
    }
    // 5. The band of the arc must be free beside both chords.
    int t = y + m_nYOffset;
    // The band runs from the arc's ends at t to its bulge at t + m_nHeight. On the right, things
    // may reach as far as x0, since the arc starts beyond that anyway.
    const int nRightReach = ReachInBand(right, t + m_nHeight, t);
    if ((nRightReach == 0 || nRightReach <= x0) && ReachInBand(left, t + m_nHeight, t) <= 0) {
        m_nXStart = G::kStartClearance + x0;
        m_nXEnd = left.GetHeightAt(t);
    } else {
        // 6. The fallback, closer to the note, clear of the sides.
        m_nYOffset = bAbove ? G::kFallbackAbove : G::kFallbackBelow;
        t = y + m_nYOffset;
        // The reach is measured again, as the new offset has moved the band. The end is negative
        // because it counts leftwards from the to chord: a reach of 30 gives -(30 +
        // kSideClearance).
        m_nXStart = ReachInBand(right, t + m_nHeight, t) + G::kSideClearance;
        m_nXEnd = -(ReachInBand(left, t + m_nHeight, t) + G::kSideClearance);
    }
    // 7. The bulge.
    if (bGrace) {
        m_nXStart -= pDC->Metrics().graceXCorrectionLog;
        // From here on the height has a fixed amount with the side's sign, so a height of 0 on
        // entry becomes a proper arc above.
        m_nHeight = bAbove ? -G::kGraceHeight : G::kGraceHeight;
    } else {
        m_nHeight = bAbove ? -G::kHeight : G::kHeight;
    }
    // 8. Off the previous tie of the chord.
    if (pPrevious != nullptr && pPrevious->m_pFrom != nullptr) {
        const int yPrevious = pDC->GetStaffLineY(pPrevious->m_pFrom->m_nStaffStep, FALSE);
        if (yPrevious + pPrevious->m_nYOffset + pPrevious->m_nHeight >
            y + m_nYOffset + m_nHeight - G::kNeighbourClearance) {
            if (!bAbove) {
                pPrevious->m_nYOffset += G::kNeighbourShift;
            } else {
                m_nYOffset -= G::kNeighbourShift;
            }
        }
    }
    // 9. Away from the notes.
    m_nHeight += bAbove ? -G::kHeightGrowth : G::kHeightGrowth;
}

// ---- Drawing and hit tests

BOOL CTie::GetPiece(int& x1, int& x2, int& nPosition, int& nHeight, int& nYOffset,
                    CDurevaDC* pDC) const {
    const CTie* pFirst = GetShapedPart();
    const CNoteHead* pFrom = pFirst->m_pFrom;
    const CNoteHead* pTo = pFirst->m_pTo;
    if (pFrom == nullptr || pFrom->GetChord() == nullptr) {
        return FALSE;
    }
    const CMeasure* pFromMeasure = MeasureOf(pFrom);
    if (pFromMeasure == nullptr) {
        return FALSE;
    }
    nHeight = pFirst->m_nHeight;
    nYOffset = pFirst->m_nYOffset;
    const int nFromMeasureX = pFromMeasure->GetAbsolutePosition().x;
    const int nFromChordX = pFrom->GetChord()->GetAbsolutePosition().x;
    if (!IsDrawnInTwoPieces()) {
        // One arc, drawn by the first part.
        if (m_pFirstPart != nullptr || pTo == nullptr || pTo->GetChord() == nullptr) {
            return FALSE;
        }
        // With the from measure at x 1000, its chord at 1300 and m_nXStart 40, x1 is 340. A to
        // chord at 2100 with m_nXEnd -30 gives x2 1070, still counted from the from measure even
        // if the chord stands in the next one.
        x1 = pFirst->m_nXStart + (nFromChordX - nFromMeasureX);
        x2 = pFirst->m_nXEnd + (pTo->GetChord()->GetAbsolutePosition().x - nFromMeasureX);
        nPosition = pFrom->m_nStaffStep;
        return TRUE;
    }
    if (m_pFirstPart == nullptr) {
        // The first piece runs to just before the from measure's end.
        x1 = pFirst->m_nXStart + (nFromChordX - nFromMeasureX);
        x2 = (pFromMeasure->GetEndX() - pFromMeasure->GetStartX()) - G::kFirstPieceEnd;
        nPosition = pFrom->m_nStaffStep;
        return TRUE;
    }
    // The second piece ends at the to chord's left edge.
    const CMeasure* pToMeasure = MeasureOf(pTo);
    if (pToMeasure == nullptr || pTo->GetChord() == nullptr) {
        return FALSE;
    }
    const int d = pTo->GetChord()->GetAbsolutePosition().x - pToMeasure->GetAbsolutePosition().x;
    const int l = pTo->GetChord()->GetLocalRect(nullptr, FALSE).left;
    x1 = d - G::kSecondPieceLength + l;
    x2 = d + l;
    if (pDC != nullptr) {
        const int nAfterSigns = StartSignsRight(pToMeasure, pDC) + G::kSignClearance;
        // The start moves right to clear the signs, but never so far that less than
        // kShortestSecondPiece remains, and never left of the normal start. Without a device
        // context the signs cannot be measured and the full length stands.
        const int nFrom = std::max(x1, std::min(nAfterSigns, x2 - G::kShortestSecondPiece));
        // A shorter piece bulges less, so that it still reads as the end of a tie.
        nHeight = nHeight * (x2 - nFrom) / G::kSecondPieceLength;
        x1 = nFrom;
    }
    nPosition = pTo->m_nStaffStep;
    return TRUE;
}

RECT CTie::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    RECT r{0, 0, 0, 0};
    int x1 = 0;
    int x2 = 0;
    int nPosition = 0;
    int nHeight = 0;
    int nYOffset = 0;
    // With no context or no piece the rectangle stays all zero, which the hit tests take as
    // nothing to hit.
    if (pDC != nullptr && GetPiece(x1, x2, nPosition, nHeight, nYOffset, pDC)) {
        pDC->GetSlurRect(x1, x2, nPosition, nHeight, nYOffset, 0, r);
    }
    return r;
}

int CTie::GetDrawState(CDurevaDC* pDC) const {
    const CNoteHead* pFrom = GetShapedPart()->m_pFrom;
    return pFrom != nullptr ? pFrom->GetDisplayState(pDC) : 0;
}

void CTie::Draw(CDurevaDC* pDC) {
    int x1 = 0;
    int x2 = 0;
    int nPosition = 0;
    int nHeight = 0;
    int nYOffset = 0;
    if (!GetPiece(x1, x2, nPosition, nHeight, nYOffset, pDC)) {
        return;
    }
    const CTie* pFirst = GetShapedPart();
    // Flags come from the first part, so both pieces look alike. The print selection flag is added
    // only when no other flag is set, and on a local copy, so the tie's own flags stay as they
    // are.
    DWORD dwFlags = pFirst->m_dwFlags;
    if (GetDrawState(pDC) == 2 && dwFlags == 0) {
        dwFlags = kNotationPrintSelection;
    }
    pDC->DrawSlur(x1, x2, nPosition, nHeight, nYOffset, &dwFlags, nullptr);
}

BOOL CTie::HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const {
    RECT r = GetLocalRect(pDC, TRUE);
    if (IsRectEmpty(&r)) {
        return FALSE;
    }
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    OffsetRect(&r, origin.x, origin.y);
    // The extra 1 is there because right and bottom edges are exclusive: at x 100 with dx 0 the
    // probe covers 100 to 101 instead of being empty.
    RECT probe{x - dx, y - dy, x + dx + 1, y + dy + 1};
    return IntersectsRect(pDC, TRUE, probe, origin);
}

BOOL CTie::IntersectsRect(CDurevaDC* pDC, BOOL, const RECT& rect, POINT parentOrigin) const {
    RECT r = GetLocalRect(pDC, TRUE);
    if (IsRectEmpty(&r)) {
        return FALSE;
    }
    const POINT origin = IsSentinelOrigin(parentOrigin) ? GetParentOrigin() : parentOrigin;
    OffsetRect(&r, origin.x, origin.y);
    RECT out;
    // A cheap test against the whole rectangle, before the finer one on its parts.
    if (!::IntersectRect(&out, &r, &rect)) {
        return FALSE;
    }
    // The arc as three rectangles: the two ends and the middle.
    const int w = (r.right - r.left) / 5;
    const int m = (r.top + r.bottom) / 2;
    const BOOL bBelow = GetShapedPart()->m_nHeight > 0;
    const RECT parts[3] = {
        bBelow ? RECT{r.left, r.top, r.left + w, m} : RECT{r.left, m, r.left + w, r.bottom},
        bBelow ? RECT{r.left + w, m, r.right - w, r.bottom}
               : RECT{r.left + w, r.top, r.right - w, m},
        bBelow ? RECT{r.right - w, r.top, r.right, m} : RECT{r.right - w, m, r.right, r.bottom},
    };
    for (const RECT& part : parts) {
        if (::IntersectRect(&out, &part, &rect)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CTie::ModifyFlags(DWORD mask, BOOL bClear) {
    // Both parts show the same state.
    CTie* pFirst = m_pFirstPart != nullptr ? m_pFirstPart : this;
    for (CTie* p : {pFirst, pFirst->m_pSecondPart}) {
        if (p != nullptr) {
            // The base version is named explicitly; a plain call would enter this override again
            // without end.
            p->CNotation::ModifyFlags(mask, bClear);
        }
    }
}

} // namespace QV
