/*
 * Models one chord of one voice: its heads sorted from high to low pitch, its stem, flags and
 * ledger lines, and its links to cell, beam node, articulation and ornament. Measure, staff, slice
 * and time are all asked of the cell, so a chord without one has no place. AccumulateSide outlines
 * for the spacing what Draw later paints, and both choose stem and flags by the same rule, so they
 * must change together. Lengths and grace groups are read from and written to the track's records,
 * reached through GetTrackMeasureSlice. The score searches at the end find chords by track, place
 * and voice.
 */
#include "engine/notation/elements/Chord.h"

#include "Undo/src/Undotrns.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstdlib>

namespace QV {

IMPLEMENT_DYNAMIC(CChord, CNotation)

namespace {
// Staff positions above the staff are -2 and less, below it 10 and more.
constexpr int kFirstLedgerAbove = -2;
constexpr int kFirstLedgerBelow = 10;
// Stands for no head yet. It lies far above every threshold, so the test for a previous head above
// the staff fails on the first head.
constexpr int kNoPreviousPosition = 127;

// Rounded toward zero to an even position.
int LedgerPosition(int nPosition) {
    // Integer division drops the remainder: -3 gives -2 and 11 gives 10, the line a head in the
    // outer space hangs on. -1 gives 0 and 9 gives 8, so a head right next to the staff gets no
    // ledger line.
    return nPosition / 2 * 2;
}
} // namespace

CChord::CChord() {
    InitFields();
}

// InitFields leaves the cell and the voice alone, so both keep what is set here. The chord puts
// itself into the cell's list, and a caller must not add it again.
CChord::CChord(CChordCell* pCell, int nVoice) : m_pCell(pCell), m_nVoice(nVoice) {
    InitFields();
    if (pCell != nullptr) {
        pCell->AddChord(this);
    }
}

void CChord::InitFields() {
    // 0 means that no direction is chosen yet; AccumulateSide and Draw then leave out stem and
    // flags.
    m_nStemDirection = 0;
    m_nNoteHeadX = 0;
    m_nStemEndY = 0;
    m_nNoteHeadKind = kDefaultNoteHeadKind;
    m_nDots = 0;
    m_nNoteValue = 0;
    // Stays at -1 until SetTickOffsetFromDuration gives the chord its length.
    m_nSpan = -1;
    m_nGraceTicksAfter = 0;
    m_nGraceShift = 0;
    m_nKind = kKindNone;
    m_pGraceGroup = nullptr;
    m_nTremoloKind = kNoTremolo;
    m_nBeamTieWord = 0;
    m_nSecondOfTremolo = 0;
    m_nTremoloStrokes = 0;
    m_nClef = kDefaultClef;
}

CChord::~CChord() {
    // A chord that goes alone leaves its cell (no assertion from a destructor).
    if (m_pCell != nullptr) {
        // A cell that is going down has emptied its list already, so the chord is looked up first:
        // RemoveChord asserts on a chord it does not hold.
        const std::vector<CChord*>& chords = m_pCell->GetChords();
        if (std::find(chords.begin(), chords.end(), this) != chords.end()) {
            m_pCell->RemoveChord(this);
        }
    }
    const std::vector<CNoteHead*> heads = std::move(m_heads);
    m_heads.clear();
    for (CNoteHead* p : heads) {
        // The head loses its way back first, so that nothing it does on its way out can reach a
        // chord that is half gone.
        p->m_pChord = nullptr;
        delete p;
    }
    // After Delete these links are null, and deleting null does nothing, so the children are not
    // destroyed twice.
    delete m_pArticulation;
    m_pArticulation = nullptr;
    delete m_pOrnament;
    m_pOrnament = nullptr;
    if (CBeamNode* pNode = m_pBeamNode) {
        // The node forgets the chord first, then goes.
        m_pBeamNode = nullptr;
        pNode->m_pChord = nullptr;
        delete pNode;
    }
}

// ---- Notation slots

CNotationPtr* CChord::CreateNotationPtr() {
    return new CChordPtr(this);
}

CNotation* CChord::GetParent() const {
    return m_pCell;
}

RECT CChord::GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const {
    // A stored rectangle always wins. Without a drawing context nothing can be measured, so the
    // stored one is returned even when it is empty.
    if (!IsRectEmpty(&m_rect) || pDC == nullptr) {
        return m_rect;
    }
    return const_cast<CChord*>(this)->GetDescendentsBounds(pDC, bExtended, 5);
}

RECT CChord::GetAbsoluteRect(CDurevaDC* pDC) const {
    RECT r = CalcAbsoluteRect(pDC);
    // The beam is shared by several chords, so the area takes in the whole beam and can cover
    // neighbouring chords. InvalidateObject relies on this to repaint the beam along with the
    // chord.
    if (const CBeam* pBeam = GetBeam()) {
        const RECT b = pBeam->GetAbsoluteRect(pDC);
        UnionRect(&r, &r, &b);
    }
    return r;
}

BOOL CChord::ListDescendents(CListDescendentInfo* pInfo) {
    QV_ASSERT(pInfo != nullptr);
    // A visitor may delete the head it is given, so the walk uses a copy of the list. The first
    // visitor that returns FALSE ends the walk.
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    // The cell's own walk visits a rest's articulation right after the rest; a visit here as well
    // would hand it out twice.
    if (IsRest()) {
        return TRUE;
    }
    // The marks stay out of the extended outline.
    if (pInfo->m_nKind == CListDescendentInfo::kAccumulate &&
        static_cast<CAccumulateSide*>(pInfo)->m_nOption != 0) {
        return TRUE;
    }
    if (m_pArticulation != nullptr && !pInfo->Visit(m_pArticulation)) {
        return FALSE;
    }
    if (m_pOrnament != nullptr && !pInfo->Visit(m_pOrnament)) {
        return FALSE;
    }
    return TRUE;
}

// Ends with the object deleting itself, so the caller must not touch the chord afterwards. With
// bRemoveFromParent FALSE the caller has to have taken it out of the cell's list, as
// CChordCell::Delete does.
void CChord::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    if (bRemoveFromParent && m_pCell != nullptr) {
        m_pCell->RemoveChord(this);
    }
    // Cleared in either case, so the destructor does not search the cell again.
    m_pCell = nullptr;
    if (bDeleteChildren) {
        const std::vector<CNoteHead*> heads = std::move(m_heads);
        m_heads.clear();
        for (CNoteHead* p : heads) {
            // The list is already empty and the back link null, so the head has no chord to take
            // itself out of.
            p->m_pChord = nullptr;
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
        if (CArticulation* p = m_pArticulation) {
            m_pArticulation = nullptr;
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
        if (COrnament* p = m_pOrnament) {
            m_pOrnament = nullptr;
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
    } else {
        // The children outlive the chord: the links are dropped without deleting, otherwise the
        // destructor would destroy heads and marks that the caller wants to keep.
        ClearChildLinks();
    }
    delete this;
}

void CChord::ClearChildLinks() {
    m_heads.clear();
    m_pArticulation = nullptr;
    m_pOrnament = nullptr;
}

void CChord::OnUnlink() {
    (void)GetUndoManager();
    // Runs over a copy, so the walk stays valid if a head leaves the chord while it is unlinked.
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        p->OnUnlink();
    }
    CNotation::OnUnlink();
}

int CChord::GetMeasureNumber() const {
    const CMeasure* pMeasure = GetMeasure();
    return pMeasure != nullptr ? pMeasure->GetMeasureNumber() : CNotation::GetMeasureNumber();
}

int CChord::GetTieDirection(bool) const {
    return m_nTieDirection;
}

// ---- Location and time

CMeasure* CChord::GetMeasure() const {
    return m_pCell != nullptr ? m_pCell->GetMeasure() : nullptr;
}

CStaff* CChord::GetStaff() const {
    const CMeasure* pMeasure = GetMeasure();
    return pMeasure != nullptr ? pMeasure->GetStaff() : nullptr;
}

CVerticalSlice* CChord::GetSlice() const {
    return m_pCell != nullptr ? m_pCell->GetSlice() : nullptr;
}

CVerticalMeasure* CChord::GetVerticalMeasure() const {
    return m_pCell != nullptr ? m_pCell->GetVerticalMeasure() : nullptr;
}

TIMEVALUE CChord::GetTime() const {
    return m_pCell != nullptr ? m_pCell->GetTime() : TIMEVALUE();
}

void CChord::GetLocation(CLocation* pLocation, int nMeasureNumber) const {
    if (m_pCell == nullptr) {
        *pLocation = CLocation();
        return;
    }
    // -1 asks for the chord's own measure: the number of its column, or the one in the cell's
    // location when there is no column. Another number is taken over unchecked, while the offset
    // is still the chord's own.
    if (nMeasureNumber == -1) {
        const CVerticalMeasure* pColumn = GetVerticalMeasure();
        nMeasureNumber =
            pColumn != nullptr ? pColumn->GetMeasureNumber() : m_pCell->GetLocation().m_nMeasure;
    }
    pLocation->m_nMeasure = nMeasureNumber;
    pLocation->m_offset = GetTime();
}

CLocation CChord::GetLocationByValue() const {
    CLocation l;
    GetLocation(&l);
    return l;
}

TIMEVALUE CChord::GetShiftedTime() const {
    return GetTime() + m_nGraceShift;
}

CLocation CChord::GetShiftedLocation() const {
    CLocation l = GetLocationByValue();
    l.m_offset += TIMEVALUE(m_nGraceShift);
    return l;
}

CLocation CChord::GetOffsetLocation() const {
    CLocation l = GetLocationByValue();
    const CMeasure* pMeasure = GetMeasure();
    const METER meter = pMeasure != nullptr ? pMeasure->GetMeter() : METER();
    // The chord's end, m_nSpan ticks past its start, counted with the meter of its own measure.
    // Without a measure a default METER is used.
    l.AddTicks(m_nSpan, meter);
    return l;
}

CTrackMeasureSlice* CChord::GetTrackMeasureSlice() const {
    CTrack* pTrack = GetStaffContext();
    CSong* pSong = GetSong();
    if (pTrack == nullptr || pSong == nullptr) {
        return nullptr;
    }
    // The track keeps its slices by sounding location, so the notated place is converted before
    // the lookup. Null comes back without a track or song, and callers have to expect it.
    const CLocation sounding =
        pSong->GetConductor()->GetSoundingLocation(GetLocationByValue(), false);
    return pTrack->GetSlice(sounding, nullptr, false, false);
}

// ---- Note heads

void CChord::InsertNoteHead(CNoteHead* pHead, int nPitch) {
    QV_ASSERT(pHead != nullptr);
    // Stops at the first lower pitch, so the list falls from front to back and an equal pitch goes
    // behind those present: 64 put into 67, 64, 60 lands before 60. Stem, extent and ledger line
    // code take front() as the highest head and back() as the lowest.
    auto it = std::find_if(m_heads.begin(), m_heads.end(),
                           [&](const CNoteHead* p) { return p->GetPitch() < nPitch; });
    m_heads.insert(it, pHead);
}

void CChord::AddNoteHead(CNoteHead* pHead) {
    QV_ASSERT(pHead != nullptr);
    InsertNoteHead(pHead, pHead->GetPitch());
}

void CChord::RemoveNoteHead(CNoteHead* pHead) {
    auto it = std::find(m_heads.begin(), m_heads.end(), pHead);
    // The head must belong to this chord. It is only taken out of the list, not deleted.
    QV_ASSERT(it != m_heads.end());
    m_heads.erase(it);
}

CNoteHead* CChord::FindNoteHeadByPitch(int nPitch) const {
    for (CNoteHead* p : m_heads) {
        // The wanted pitch is cut to a byte before comparing, so 316 finds a head of pitch 60.
        if (p->GetPitch() == static_cast<BYTE>(nPitch)) {
            return p;
        }
    }
    return nullptr;
}

BOOL CChord::HasNewAttack() const {
    if (IsRest()) {
        return FALSE;
    }
    // One head without an incoming tie makes the chord a new attack; a chord without heads has
    // none. FindAdjacentChord passes over chords that fail this test.
    return std::any_of(m_heads.begin(), m_heads.end(),
                       [](const CNoteHead* p) { return p->GetIncomingTie() == nullptr; });
}

void CChord::DeleteNoteHeadEngravings() {
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        p->UnlinkEngraveNote();
    }
}

// ---- Links

void CChord::AddArticulation(CArticulation* pArticulation) {
    // Setting the articulation the chord already has changes nothing. A different old one is
    // unlinked first and then deleted, so the chord never points at a deleted object.
    if (m_pArticulation != nullptr && m_pArticulation != pArticulation) {
        CArticulation* pOld = m_pArticulation;
        m_pArticulation = nullptr;
        pOld->Delete(FALSE, TRUE, FALSE, TRUE);
    }
    m_pArticulation = pArticulation;
}

void CChord::SetOrnament(COrnament* pOrnament, BOOL bKeepOld) {
    COrnament* pOld = m_pOrnament;
    m_pOrnament = pOrnament;
    // With bKeepOld the former ornament is only unlinked, and the chord no longer deletes it: the
    // caller must hold a pointer to it.
    if (pOld != nullptr && pOld != pOrnament && !bKeepOld) {
        pOld->Delete(FALSE, TRUE, FALSE, TRUE);
    }
}

// ---- Values

void CChord::SetTickOffsetFromDuration(int nDuration) {
    // Ticks lent to grace notes after the chord shorten the span, and a shifted start lengthens
    // it: 480 with 60 ticks after and a shift of 30 gives 450.
    m_nSpan = nDuration - m_nGraceTicksAfter + m_nGraceShift;
}

CBeam* CChord::GetBeam() const {
    return m_pBeamNode != nullptr ? m_pBeamNode->GetBeam() : nullptr;
}

int CChord::GetStemEnd() const {
    // Once the chord has a beam node, the node's stem end replaces the chord's own value.
    return m_pBeamNode != nullptr ? m_pBeamNode->GetStemEnd() : m_nStemEndY;
}

int CChord::GetBeamReachOfStem() const {
    int nEnd = GetStemEnd();
    const CBeam* pBeam = m_pBeamNode != nullptr ? m_pBeamNode->GetBeam() : nullptr;
    if (pBeam == nullptr) {
        return nEnd;
    }
    // Looks through the whole beam for the stem end farthest out. Heights grow downward, so upward
    // stems take the smallest value: an own end of -10 beside others of -14 and -6 gives -14.
    // Nodes without note heads do not count.
    for (const CBeamNode* p = pBeam->GetFirstNode(); p != nullptr; p = p->GetNext()) {
        const CChord* pChord = p->GetChord();
        if (pChord == nullptr || !pChord->HasNoteHeads()) {
            continue;
        }
        // Both the chord's own stem end and the node's count, so the farther of the two is covered
        // whichever one the beam ends up using.
        for (const int y : {pChord->m_nStemEndY, p->GetStemEnd()}) {
            nEnd = IsStemUp() ? std::min(nEnd, y) : std::max(nEnd, y);
        }
    }
    return nEnd;
}

int CChord::GetFlagCount(BOOL bPerBeam) const {
    // Three sources: the note value for a chord without a beam node, the beam's greatest count
    // when bPerBeam is set, else the larger of the node's two wanted sides, so 1 on the left and 2
    // on the right give 2.
    if (m_pBeamNode == nullptr) {
        return m_nNoteValue;
    }
    if (bPerBeam && m_pBeamNode->GetBeam() != nullptr) {
        return m_pBeamNode->GetBeam()->GetMaxBeamCount();
    }
    return std::max(m_pBeamNode->m_nLeftWanted, m_pBeamNode->m_nRightWanted);
}

int CChord::GetBeamNodeLeftCount() const {
    return m_pBeamNode != nullptr ? m_pBeamNode->GetLeftCount() : 0;
}

int CChord::GetBeamNodeRightCount() const {
    return m_pBeamNode != nullptr ? m_pBeamNode->GetRightCount() : 0;
}

void CChord::SetStemDirection(int nDirection) {
    m_nStemDirection = nDirection;
    // The grace group keeps a direction of its own, so it has to follow, and that change goes
    // through the undo manager. The chord's own field is simply set.
    if (m_pGraceGroup != nullptr) {
        m_pGraceGroup->SetStemDirection(GetUndoManager(), nDirection);
    }
}

int CChord::GetGraceGroupValue() const {
    return m_pGraceGroup != nullptr ? m_pGraceGroup->GetBeamCount() : 0;
}

void CChord::SetGraceGroupValues(int nBeamCount, int nStemDirection) {
    if (m_pGraceGroup == nullptr) {
        return;
    }
    CUndoManager* pUndo = GetUndoManager();
    m_pGraceGroup->UpdateBeamCount(pUndo, nBeamCount);
    m_pGraceGroup->SetStemDirection(pUndo, nStemDirection);
}

namespace {
// The grace-note group record of the slice, or null.
CEngraveGraceNoteGroup* GraceGroupOf(const CTrackMeasureSlice* pSlice) {
    return pSlice != nullptr ? pSlice->GetGraceNoteGroup() : nullptr;
}
} // namespace

CChord* CChord::GetGracePrincipalChord() const {
    const CEngraveGraceNoteGroup* pGroup = GraceGroupOf(GetTrackMeasureSlice());
    CScore* pScore = GetScore();
    if (pGroup == nullptr || pScore == nullptr) {
        return nullptr;
    }
    // Grace notes and appoggiaturas alike have their principal at the group's end.
    const CLocation principal = pGroup->m_end;
    // The search prefers a chord with notes but may end with a rest or null, so the caller has to
    // test the result.
    return pScore->FindNoteChord(GetStaffContext(), principal.m_nMeasure, principal.m_offset,
                                 m_nVoice);
}

BOOL CChord::GetGraceAfterContext(CChord** ppChord, CLocation* pStart, CLocation* pEnd) const {
    *ppChord = nullptr;
    // The outputs for start and end are written only when TRUE is returned; ppChord is set to null
    // in every case.
    if (m_nKind != kKindGraceAfter) {
        return FALSE;
    }
    const CEngraveGraceNoteGroup* pGroup = GraceGroupOf(GetTrackMeasureSlice());
    CTrack* pTrack = GetStaffContext();
    CScore* pScore = GetScore();
    if (pGroup == nullptr || pTrack == nullptr || pScore == nullptr) {
        return FALSE;
    }
    *pStart = pGroup->m_start;
    *pEnd = pGroup->m_end;
    CLocation previous;
    // Searched back to the song's start (the limit lies before it).
    if (pTrack->FindPreviousNoteLocation(previous, pGroup->m_start, false, CLocation(-1, g_tvZero),
                                         3)) {
        // Voice 0 is asked first, then 3, the number the cell's GetChord takes for any voice. If
        // no earlier note is found, the method still returns TRUE and leaves ppChord null.
        CChord* pChord = pScore->FindChord(pTrack, previous.m_nMeasure, previous.m_offset, 0);
        if (pChord == nullptr) {
            pChord = pScore->FindChord(pTrack, previous.m_nMeasure, previous.m_offset, 3);
        }
        *ppChord = pChord;
    }
    return TRUE;
}

BOOL CChord::DrawsGraceSlash() const {
    return m_pGraceGroup != nullptr && IsGrace() && m_pGraceGroup->HasSlash();
}

int CChord::GetDisplayState(CDurevaDC* pDC) const {
    const int nState = pDC->GetDisplayState();
    // State 4 is settled chord by chord: one head that is not performed-edited gives 1, otherwise
    // the result is 3, also for a chord without heads. Other states pass through unchanged.
    if (nState != 4) {
        return nState;
    }
    for (const CNoteHead* p : m_heads) {
        if (!p->IsPerformedEdited()) {
            return 1;
        }
    }
    return 3;
}

int CChord::GetTremoloKind(BOOL bFollowTies) const {
    // Both 0 and kNoTremolo mean that the chord has no kind of its own. Only then are ties
    // followed back.
    if (m_nTremoloKind != 0 && m_nTremoloKind != kNoTremolo) {
        return m_nTremoloKind;
    }
    if (!bFollowTies) {
        return m_nTremoloKind;
    }
    const int nMeasure = GetMeasureNumber();
    for (const CNoteHead* p : m_heads) {
        for (const CNoteHead* q = p->GetTiedFromNoteHead(); q != nullptr;
             q = q->GetTiedFromNoteHead()) {
            const CChord* pChord = q->GetChord();
            // The walk back along the ties stays within the chord's measure; a tremolo in an
            // earlier measure does not carry over the barline.
            if (pChord == nullptr || pChord->GetMeasureNumber() < nMeasure) {
                break;
            }
            const int k = pChord->m_nTremoloKind;
            if (k != 0 && k != kNoTremolo) {
                return k;
            }
        }
    }
    return m_nTremoloKind;
}

void CChord::FormatNoteNames(std::string* pText) const {
    pText->clear();
    // Heads run from high to low, so the names do too, one to a line: C sharp above A gives "C#",
    // a line break, "A". Accidentals outside the four cases add nothing.
    for (const CNoteHead* p : m_heads) {
        if (!pText->empty()) {
            pText->push_back('\n');
        }
        char letter = ' ';
        int nAccidental = kAccNone;
        p->GetNoteName(&letter, &nAccidental);
        pText->push_back(letter);
        switch (nAccidental) {
        case kAccSharp:
            *pText += "#";
            break;
        case kAccDoubleSharp:
            *pText += "##";
            break;
        case kAccFlat:
            *pText += "b";
            break;
        case kAccDoubleFlat:
            *pText += "bb";
            break;
        default:
            break;
        }
    }
}

// ---- Edits

BOOL CChord::TransposeBy(int nSemitones) {
    CUndoManager* pUndo = GetUndoManager();
    QV_ASSERT(pUndo != nullptr);
    pUndo->BeginTransaction("Change Pitch", 0);
    // The list is ordered by pitch, so a head that changes pitch may move within it; the copy
    // keeps the walk steady.
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        if (!p->SetPitchInTransaction(pUndo, p->GetPitch() + nSemitones, FALSE)) {
            // All heads move or none: when one refuses its new pitch, those already changed are
            // taken back with the whole transaction.
            pUndo->UndoAndDiscardLastTransaction();
            return FALSE;
        }
    }
    pUndo->EndTransaction();
    return TRUE;
}

namespace {
// A plain, dotted or double-dotted length: at most three powers of two of 128th notes,
// taken as the highest set bits one after the other.
bool IsRegularLength(int nTicks) {
    // A 128th note is 15 ticks, and a remainder is dropped. 720 gives 48 = 32 + 16, two
    // neighbouring bits, so it is regular. 600 gives 40 = 32 + 8: the bit after 32 is missing, the
    // loop stops with 8 left, and the length is refused.
    int u = nTicks / 15;
    if (u <= 0) {
        return false;
    }
    int nBit = 1;
    while (nBit * 2 <= u) {
        nBit *= 2;
    }
    for (int i = 0; i < 3 && nBit > 0 && (u & nBit) != 0; ++i) {
        u &= ~nBit;
        nBit /= 2;
    }
    return u == 0;
}
} // namespace

int CChord::GetCollapsedTieDuration(CChord** ppTiedChord) const {
    if (ppTiedChord != nullptr) {
        *ppTiedChord = nullptr;
    }
    const CMeasure* pMeasure = GetMeasure();
    CChord* pTarget = nullptr;
    int d = 0;
    for (const CNoteHead* p : m_heads) {
        const CNoteHead* pTo = p->GetTiedToNoteHead();
        // Only ties to a chord in the same measure count. Heads without such a tie are skipped and
        // do not prevent the collapse.
        if (pTo == nullptr || pTo->GetChord() == nullptr ||
            pTo->GetChord()->GetMeasure() != pMeasure) {
            continue;
        }
        CChord* pChord = pTo->GetChord();
        if (pTarget == nullptr) {
            pTarget = pChord;
            d = pChord->GetDurevadDuration();
        } else if (pChord->GetDurevadDuration() != d) {
            // The tied heads must all lead to the same length, since a single value has to replace
            // them. 0 is the answer for no collapse.
            return 0;
        }
    }
    if (pTarget == nullptr || !IsRegularLength(d)) {
        return 0;
    }
    if (ppTiedChord != nullptr) {
        *ppTiedChord = pTarget;
    }
    // The chord's span and the tied length together: 480 tied to 240 gives 720.
    return m_nSpan + d;
}

BOOL CChord::CollapseTie() {
    CChord* pTarget = nullptr;
    const int nDuration = GetCollapsedTieDuration(&pTarget);
    if (nDuration == 0) {
        return FALSE;
    }
    int nValue = 0;
    int nDots = 0;
    int nTuplet = 0;
    // Two regular lengths need not add up to one: 480 and 120 make 600, which no plain or dotted
    // note has. This is the one refusal that also sets an error.
    if (!DurationToNoteValue(nDuration, nValue, nDots, nTuplet)) {
        SetLastError(kErrorIrregularCollapse,
                     "Collapsing the tie would result in irregular note duration.");
        return FALSE;
    }
    CUndoManager* pUndo = GetUndoManager();
    CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    // Tested before anything is written, so a failure leaves the song as it was.
    if (pSlice == nullptr) {
        return FALSE;
    }
    // The record is made when the voice has none, since the new length must be kept somewhere.
    // InvalidateSliceVoice and GetDurationOverride pass false here instead.
    if (CTrackMeasureSliceVoice* pVoice = pSlice->GetOrCreateSliceVoice(m_nVoice, pUndo, true)) {
        pVoice->SetChordValue(nDuration);
    }
    // The tied chord's time is now part of this one, so its notes give up their engravings.
    pTarget->DeleteNoteHeadEngravings();
    return TRUE;
}

void CChord::InvalidateSliceVoice() {
    CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    if (pSlice == nullptr) {
        return;
    }
    if (CTrackMeasureSliceVoice* pVoice = pSlice->GetOrCreateSliceVoice(m_nVoice, nullptr, false)) {
        // 0 stands for no override, the same value GetDurationOverride gives when there is no
        // slice or voice record.
        pVoice->SetChordValue(0);
    }
}

int CChord::GetDurationOverride() const {
    CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    if (pSlice == nullptr) {
        return 0;
    }
    const CTrackMeasureSliceVoice* pVoice = pSlice->GetOrCreateSliceVoice(m_nVoice, nullptr, false);
    return pVoice != nullptr ? pVoice->GetChordValue() : 0;
}

void InvalidateObject(const CNotation* pObject, CDurevaDC* pDC, CNotationWindow* pWnd) {
    if (pDC == nullptr || pWnd == nullptr) {
        return;
    }
    RECT r = pObject->GetAbsoluteRect(pDC);
    // The order matters: scale to device units, move by the origin, then widen by one device unit
    // for rounding at the edges. At double size 10 to 20 becomes 20 to 40, with an origin of 5 it
    // is 25 to 45, and 24 to 46 is repainted.
    pDC->ScaleRect(r);
    OffsetRect(&r, pDC->GetOriginX(), pDC->GetOriginY());
    InflateRect(&r, 1, 1);
    pWnd->InvalidateRect(r, TRUE);
}

void CChord::SetHighlight(DWORD mask, BOOL bClear, CDurevaDC* pDC, CNotationWindow* pWnd,
                          BOOL bInvalidate) {
    ModifyFlags(mask, bClear);
    if (bInvalidate) {
        InvalidateObject(this, pDC, pWnd);
    }
    // The heads pass the change on along their ties, so tied notes in other chords can be marked
    // as well.
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        p->SetHighlightWithTies(mask, bClear, pDC, pWnd, bInvalidate, FALSE);
    }
}

void CChord::GetArticulationRect(RECT* pRect, CDurevaDC* pDC, BOOL bFromRecord) const {
    const CNotation* pArticulation = m_pArticulation;
    if (bFromRecord) {
        // The record of the chord's voice at its place; its rectangle is the one the
        // articulation it shows is placed at.
        pArticulation = nullptr;
        CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
        // The record exists for voices 0 to 2 only, so the voice is checked before it is asked
        // for.
        const CTrackMeasureSliceVoice* pVoice =
            pSlice != nullptr && m_nVoice >= 0 && m_nVoice <= 2
                ? pSlice->GetOrCreateSliceVoice(m_nVoice, nullptr, false)
                : nullptr;
        if (pVoice != nullptr && pVoice->GetArticulation() != nullptr) {
            pArticulation = pVoice->GetArticulation()->GetNotationObject();
        }
    }
    if (pArticulation != nullptr) {
        const RECT r = pArticulation->GetLocalRect(pDC, FALSE);
        // The caller's rectangle is enlarged, not replaced, so it has to hold a valid or empty
        // rectangle on entry. Without an articulation it stays as it was.
        UnionRect(pRect, pRect, &r);
    }
}

std::vector<CChord::TieStart> CChord::GetTieStarts(CDurevaDC* pDC) const {
    std::vector<TieStart> out;
    for (const CNoteHead* p : m_heads) {
        const CTie* pTie = p->GetOutgoingTie();
        // Counts only a tie whose start is this very head, so a head that merely holds a link to a
        // tie starting elsewhere adds no reach.
        if (pTie == nullptr || pTie->GetStartNoteHead() != p) {
            continue;
        }
        // The head's rectangle for the stem direction, size and column.
        TieStart start{};
        pDC->GetNoteHeadRect(p->GetHeadGlyph(), IsGrace(), p->m_nStaffStep, m_nNoteHeadX,
                             IsStemUp(), p->m_bLeftColumn, start.head);
        // The least room a tie needs: with the head's right edge at 12 and a minimum length of 20,
        // the reach is 32.
        start.nReach = static_cast<int>(start.head.right) + pTie->GetMinimumLength();
        out.push_back(start);
    }
    return out;
}

int CChord::GetTieRightExtent(CDurevaDC* pDC) const {
    // 0 also stands for no outgoing tie, which lets the cell take the maximum over its chords.
    int nExtent = 0;
    for (const TieStart& t : GetTieStarts(pDC)) {
        nExtent = std::max(nExtent, t.nReach);
    }
    return nExtent;
}

void CChord::AddTieReaches(CDurevaDC* pDC, CBlockRegion& outline, int dx, int dy) const {
    for (const TieStart& t : GetTieStarts(pDC)) {
        // Each tie becomes a band as high as its head that reaches out to the tie's least end. dx
        // and dy carry it from the chord's coordinates into the caller's.
        const CBlockRegion segment(t.head.top + dy, t.head.bottom + dy, t.nReach + dx);
        outline.UnionWith(&segment);
    }
}

int CChord::GetEndX(CDurevaDC* pDC, BOOL bOwnSpanOnly, BOOL bAnyMeasure) const {
    CSong* pSong = GetSong();
    const CStaff* pStaff = GetStaff();
    if (pSong == nullptr || pStaff == nullptr || pStaff->GetSystem() == nullptr) {
        return 0;
    }
    int nTicks = m_nSpan;
    if (!bOwnSpanOnly) {
        // The longest tie chain of the chord's notes (two tied notes of one chord are one
        // length, not two).
        int nLongest = 0;
        for (const CNoteHead* p : m_heads) {
            int nChain = 0;
            // The test against p ends a chain that leads back to its own start, which would
            // otherwise never finish.
            for (const CNoteHead* q = p->GetTiedToNoteHead(); q != nullptr && q != p;
                 q = q->GetTiedToNoteHead()) {
                nChain += q->GetChord() != nullptr ? q->GetChord()->GetSpan() : 0;
            }
            // Chains are compared, not added: a span of 480 with one head tied on for 240 + 240
            // and another for 360 ends after 960 ticks.
            nLongest = std::max(nLongest, nChain);
        }
        nTicks += nLongest;
    }
    const CConductor* pConductor = pSong->GetConductor();
    CLocation end;
    // Going through absolute ticks lets the end fall in a later measure, whatever the meters on
    // the way.
    pConductor->TicksToLocation(pConductor->GetAbsoluteTicks(GetLocationByValue()) + nTicks, end);
    const CSystem* pSystem = pStaff->GetSystem();
    if (!bAnyMeasure) {
        const int nLast = pSystem->GetLastMeasure();
        // An end beyond the system is held at the end of its last measure.
        if (end.m_nMeasure > nLast) {
            end = CLocation(nLast, g_tvMeasureEnd);
        } else if (end.m_offset.IsZero() && end.m_nMeasure > 0) {
            // An end right on a barline belongs to the measure before it: measure 5 at offset zero
            // becomes the end of measure 4, not the first note of measure 5.
            end = CLocation(end.m_nMeasure - 1, g_tvMeasureEnd);
        }
    }
    if (const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(end.m_nMeasure)) {
        // If something stands at that moment, its left edge is the answer; otherwise the system
        // works out an x for the place.
        if (const CVerticalSlice* pSlice = pColumn->FindSlice(end.m_offset)) {
            return pSlice->GetAbsoluteRect(pDC).left;
        }
    }
    return pSystem->GetAbsolutePosition().x + pSystem->GetXOfLocation(end, pDC);
}

CChord* CChord::GetFollowingRest() const {
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    const CMeasure* pMeasure = GetMeasure();
    const CStaff* pStaff = GetStaff();
    if (pColumn == nullptr || pMeasure == nullptr) {
        return nullptr;
    }
    // Each step asks the column of the slice just reached, so the walk can leave the chord's own
    // measure.
    for (CVerticalSlice* pSlice = pColumn->GetAdjacentSlice(GetSlice(), TRUE, TRUE);
         pSlice != nullptr;
         pSlice = pSlice->GetVerticalMeasure()->GetAdjacentSlice(pSlice, TRUE, TRUE)) {
        for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
            if (!p->IsChordCell() || static_cast<CCell*>(p)->GetStaff() != pStaff) {
                continue;
            }
            const auto* pCell = static_cast<CChordCell*>(p);
            CChord* pNext = pCell->FindChordOfVoice(m_nVoice);
            // A voice that splits off may continue in a single shared voice, so for voices 1 and 2
            // a chord of voice 0 counts as the continuation.
            if (pNext == nullptr && (m_nVoice == 1 || m_nVoice == 2)) {
                pNext = pCell->FindChordOfVoice(0);
            }
            if (pNext != nullptr) {
                // The first chord met decides: if it has notes, no rest follows and the search
                // ends.
                return pNext->IsRest() ? pNext : nullptr;
            }
        }
    }
    return nullptr;
}

void CChord::AppendPitches(std::vector<BYTE>* pList) const {
    for (const CNoteHead* p : m_heads) {
        pList->push_back(static_cast<BYTE>(p->GetPitch()));
    }
}

void CChord::AddChildClasses(CNotationRuntimeClassList* pList) {
    pList->Add(RUNTIME_CLASS(CNoteHead));
    pList->Add(RUNTIME_CLASS(CArticulation));
}

// ---- Geometry

int CChord::GetZoomedHeadX(CDurevaDC* pDC) const {
    return pDC->ScaleX(m_nNoteHeadX);
}

int CChord::GetStemX(CDurevaDC* pDC) const {
    const int nSliceX = m_pCell != nullptr ? m_pCell->GetSliceX() : 0;
    // The context works here with the zoomed head position, so its result is scaled back before
    // the slice's logical x is added.
    return nSliceX + pDC->UnscaleX(pDC->GetStemX(IsStemUp(), IsGrace(), GetZoomedHeadX(pDC)));
}

int CChord::GetZoomedStemX(CDurevaDC* pDC) const {
    const int nSliceX = m_pCell != nullptr ? m_pCell->GetSliceX() : 0;
    const CMeasure* pMeasure = GetMeasure();
    const int nMeasureX = pMeasure != nullptr ? pMeasure->GetOffset().x : 0;
    const int nStemOffset =
        pDC->UnscaleX(pDC->GetStemX(IsStemUp(), IsGrace(), GetZoomedHeadX(pDC)));
    // Scales the slice's place together with the measure's and takes the measure off again, so
    // that rounding falls as it does for things placed from the system. At half size, rounding
    // down, with both at 3: 6 gives 3, less 1 is 2, where 3 scaled alone gives 1.
    return pDC->ScaleX(nStemOffset) + pDC->ScaleX(nMeasureX + nSliceX) - pDC->ScaleX(nMeasureX);
}

CNotation* CChord::FindFingering() const {
    // Fingerings are cells of the chord's row, found by their run-time class.
    static const CRuntimeClass* const pClass = CRuntimeClass::FromName("CFingering");
    const CVerticalSlice* pSlice = GetSlice();
    const CMeasure* pMeasure = GetMeasure();
    if (pClass == nullptr || pSlice == nullptr) {
        return nullptr;
    }
    for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        // Several staves share a slice, so the measure has to match as well as the class.
        if (p->IsKindOf(pClass) && static_cast<CCell*>(p)->GetMeasure() == pMeasure) {
            return p;
        }
    }
    return nullptr;
}

void CChord::GetVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, BOOL bWithArticulation,
                               BOOL bWithFingering, int* pTop, int* pBottom, int* pExtraAbove,
                               int* pExtraBelow) const {
    *pTop = *pBottom = *pExtraAbove = *pExtraBelow = 0;
    if (m_heads.empty()) {
        return;
    }
    int nTop = 0;
    int nBottom = 0;
    // With the stem up it runs from the stem's end down to the lowest head. Otherwise it begins
    // one staff space above the line of the highest head and ends at the stem's end.
    if (m_nStemDirection == 1) {
        nTop = GetStemEnd();
        nBottom = pDC->GetStaffLineY(m_heads.back()->m_nStaffStep, FALSE);
    } else {
        nTop =
            pDC->GetStaffLineY(m_heads.front()->m_nStaffStep, FALSE) - pDC->Metrics().staffSpaceLog;
        nBottom = GetStemEnd();
    }
    // Kept so that the extras can tell how far marks and clamping push beyond heads and stem.
    const int nInitialTop = nTop;
    const int nInitialBottom = nBottom;
    if (bWithArticulation && m_pArticulation != nullptr) {
        const RECT r = m_pArticulation->GetLocalRect(pDC, FALSE);
        nTop = std::min(nTop, static_cast<int>(r.top));
        nBottom = std::max(nBottom, static_cast<int>(r.bottom));
    }
    if (bWithFingering) {
        if (const CNotation* pFingering = FindFingering()) {
            const RECT r = pFingering->GetLocalRect(pDC, FALSE);
            nTop = std::min(nTop, static_cast<int>(r.top));
            nBottom = std::max(nBottom, static_cast<int>(r.bottom));
        }
    }
    // Clamping comes before the extras are taken, so it counts in them: a top of 6 raised to 0
    // gives 6 extra above even without marks.
    if (bClampToStaff) {
        nTop = std::min(nTop, 0);
        nBottom = std::max(nBottom, pDC->Metrics().staffHeightLog);
    }
    *pTop = nTop;
    *pBottom = nBottom;
    *pExtraAbove = std::max(nInitialTop - nTop, 0);
    *pExtraBelow = std::max(nBottom - nInitialBottom, 0);
}

namespace {
// One ledger line: its position and whether it stands on the head's side.
struct LedgerLine {
    int nPosition;
    BOOL bShifted;
};

std::vector<LedgerLine> LedgerLinesOf(const std::vector<CNoteHead*>& heads, BOOL bStemUp) {
    std::vector<LedgerLine> lines;
    int q = kNoPreviousPosition;
    int p = 0;
    for (const CNoteHead* pHead : heads) {
        p = LedgerPosition(pHead->m_nStaffStep);
        if (p <= kFirstLedgerAbove || p >= kFirstLedgerBelow) {
            // The line is shifted when head column and stem disagree: a right-column head with the
            // stem up, or a left-column head with the stem down.
            lines.push_back({p, (pHead->m_bLeftColumn != 0) != (bStemUp != 0)});
        }
        // Fills the gap between two heads above the staff: after a head at -6, one at -2 adds -4
        // and -2 here. The double -2 falls out at the end.
        if (q < -3) {
            for (int r = q + 2; r <= std::min(p, kFirstLedgerAbove); r += 2) {
                lines.push_back({r, FALSE});
            }
        }
        if (p >= kFirstLedgerBelow) {
            // From the first line below the staff, not from a staff line above it.
            const int nFrom =
                q == kNoPreviousPosition ? kFirstLedgerBelow : std::max(q, kFirstLedgerBelow);
            // A single head at 14 needs 10, 12 and 14; after a head at 12 the lines continue from
            // 12.
            for (int r = nFrom; r <= p; r += 2) {
                lines.push_back({r, FALSE});
            }
        }
        q = p;
    }
    // If even the lowest head lies above the staff, the lines from it down to the staff are still
    // missing: a head at -6 gets -4 and -2 here.
    if (!heads.empty() && p <= kFirstLedgerAbove) {
        for (int r = p + 2; r < -1; r += 2) {
            lines.push_back({r, FALSE});
        }
    }
    // A line drawn twice at the same place adds nothing.
    std::vector<LedgerLine> unique;
    for (const LedgerLine& l : lines) {
        // Lines at one position with different shifts both stay, since together they cover heads
        // on both sides of the stem. GetLedgerLinePositions can therefore return a position twice.
        if (std::none_of(unique.begin(), unique.end(), [&](const LedgerLine& u) {
                return u.nPosition == l.nPosition && u.bShifted == l.bShifted;
            })) {
            unique.push_back(l);
        }
    }
    return unique;
}
} // namespace

std::vector<int> CChord::GetLedgerLinePositions() const {
    std::vector<int> positions;
    for (const LedgerLine& l : LedgerLinesOf(m_heads, IsStemUp())) {
        positions.push_back(l.nPosition);
    }
    return positions;
}

void CChord::DrawLedgerLines(CDurevaDC* pDC) {
    const int x = GetZoomedHeadX(pDC);
    for (const LedgerLine& l : LedgerLinesOf(m_heads, IsStemUp())) {
        pDC->DrawLedgerLine(l.nPosition, IsGrace(), x, IsStemUp(), l.bShifted, &m_dwFlags);
    }
}

BOOL CChord::GetLedgerLinesRect(CDurevaDC* pDC, RECT* pRect) const {
    *pRect = RECT{0, 0, 0, 0};
    const std::vector<LedgerLine> lines = LedgerLinesOf(m_heads, IsStemUp());
    for (const LedgerLine& l : lines) {
        RECT r;
        pDC->GetLedgerLineRect(l.nPosition, IsGrace(), m_nNoteHeadX, IsStemUp(), l.bShifted, r);
        UnionRect(pRect, pRect, &r);
    }
    // FALSE tells the caller that there are no ledger lines and that the rectangle is empty.
    return lines.empty() ? FALSE : TRUE;
}

BOOL CChord::AccumulateSide(CAccumulateSide* pInfo) {
    // A stored rectangle, or a chord without heads, is left to the base class; everything below
    // may count on at least one head.
    if (!IsRectEmpty(&m_rect) || m_heads.empty()) {
        return CNotation::AccumulateSide(pInfo);
    }
    CDurevaDC* pDC = pInfo->m_pDC;
    // -2 stands for no stem. The second chord of a tremolo gets a stem but no flags, and otherwise
    // the note value is the flag count, with values below -1 having no stem.
    const int nFlagCount = m_nStemDirection == 0 ? -2 : m_nSecondOfTremolo != 0 ? 0 : m_nNoteValue;
    if (nFlagCount >= -1) {
        // The stem starts at the head farthest from its end: the lowest with the stem up, the
        // highest with it down.
        const int nPosition =
            IsStemUp() ? m_heads.back()->m_nStaffStep : m_heads.front()->m_nStaffStep;
        RECT r;
        pDC->GetStemRect(m_nStemDirection, IsGrace(), m_nNoteHeadX, nPosition, GetStemEnd(), r);
        if (GetBeamNode() != nullptr && nFlagCount >= 1) {
            r.right += pDC->Metrics().headThreeQuartersLog;
        }
        pInfo->AddRect(r);
        // The beam is laid out once the chords stand where the spacing puts them, and the
        // stem then reaches it: to the sides the stem already reaches as far as the beam's
        // most extreme stem, so that nothing beside the next chord stands on it.
        const int nSide = pInfo->m_nSide;
        if (GetBeamNode() != nullptr &&
            (nSide == CAccumulateSide::kLeft || nSide == CAccumulateSide::kRight)) {
            RECT reach;
            pDC->GetStemRect(m_nStemDirection, IsGrace(), m_nNoteHeadX, nPosition,
                             GetBeamReachOfStem(), reach);
            // The reaching stem must not be narrower than the one already added, which may have
            // been widened for the beam.
            reach.right = std::max(reach.right, r.right);
            pInfo->AddRect(reach);
        }
    }
    // Flags belong to a chord without a beam node; in a beam the beam takes their place.
    if (GetBeamNode() == nullptr && nFlagCount >= 1) {
        RECT r;
        pDC->GetFlagsRect(nFlagCount, m_nStemDirection, IsGrace(), m_nNoteHeadX, GetStemEnd(), r);
        pInfo->AddRect(r);
    }
    RECT r;
    if (GetLedgerLinesRect(pDC, &r)) {
        pInfo->AddRect(r);
    }
    int y = 0;
    if (GetTremoloStrokesY(pDC, &y)) {
        pDC->GetTremoloRect(m_nTremoloStrokes, m_nStemDirection, IsGrace(), m_nNoteHeadX, y, r);
        pInfo->AddRect(r);
    }
    AddTupletHook(pInfo);
    return TRUE;
}

// The bracket of a tuplet begins before its first chord's stem and ends after its last
// chord's: beside those chords the bracket's hook is part of what the chord shows, so that
// the spacing keeps a barline or the chord next to it clear of the hook.
void CChord::AddTupletHook(CAccumulateSide* pInfo) const {
    const int nSide = pInfo->m_nSide;
    const CTuplet* pTuplet = GetTuplet();
    // Only the first chord on its left side and the last on its right carry a hook, and only while
    // the bracket is shown.
    if (pTuplet == nullptr || pTuplet->m_bBracketShown == 0 ||
        !((nSide == CAccumulateSide::kLeft && pTuplet->GetFirstChord() == this) ||
          (nSide == CAccumulateSide::kRight && pTuplet->GetLastChord() == this))) {
        return;
    }
    CDurevaDC* pDC = pInfo->m_pDC;
    const int nSliceX = m_pCell != nullptr ? m_pCell->GetSliceX() : 0;
    // GetStemX and the tuplet's ends count from the slice's origin, while the outline is relative
    // to the slice, so the slice's x is taken off both.
    const int nStemX = GetStemX(pDC) - nSliceX;
    const int nEnd =
        (nSide == CAccumulateSide::kLeft ? pTuplet->GetStartX(pDC) : pTuplet->GetEndX(pDC)) -
        nSliceX;
    if (nEnd == nStemX) {
        return;
    }
    // The bracket runs under or over the chords out to its end, and its height follows the
    // stems, which take their last lengths from the beams once the spacing is done: beside
    // the chord it counts from the heads out to the bracket, and a bracket that ends at the
    // chord's own place still keeps what follows from reaching back under it.
    const RECT bracket = pTuplet->GetLocalRect(pDC, FALSE);
    // The head nearest the bracket: the highest for a bracket above, the lowest for one below.
    // AccumulateSide has already turned away chords without heads.
    const int nHeads =
        pDC->GetStaffLineY(pTuplet->m_bAbove != 0 ? m_heads.front()->m_nStaffStep
                                                  : m_heads.back()->m_nStaffStep,
                           FALSE);
    // The hook reaches at least one unit past the chord's place. On the left, an end of 0 and a
    // stem at 4 give -1; on the right the limit is 1.
    const int nLeft = nSide == CAccumulateSide::kLeft ? std::min({nEnd, nStemX, -1})
                                                      : std::min(nEnd, nStemX);
    const int nRight = nSide == CAccumulateSide::kRight ? std::max({nEnd, nStemX, 1})
                                                        : std::max(nEnd, nStemX);
    pInfo->AddRect(RECT{nLeft, std::min<int>(bracket.top, nHeads), nRight,
                        std::max<int>(bracket.bottom, nHeads)});
}

void CChord::Draw(CDurevaDC* pDC) {
    DWORD dwFlags = m_dwFlags;
    if (GetDisplayState(pDC) == 2 && dwFlags == 0) {
        dwFlags = kNotationPrintSelection;
    }
    if (m_heads.empty()) {
        return;
    }
    DWORD saved = m_dwFlags;
    // DrawLedgerLines hands the context the address of the chord's own flags, so the flags for
    // this drawing are put there for the call and the old ones restored right after.
    m_dwFlags = dwFlags;
    DrawLedgerLines(pDC);
    m_dwFlags = saved;
    const int x = GetZoomedHeadX(pDC);
    // Before the stem pass has chosen a direction the chord has no stem.
    const int nFlagCount = m_nStemDirection == 0 ? -2 : m_nSecondOfTremolo != 0 ? 0 : m_nNoteValue;
    if (nFlagCount >= -1) {
        const int nPosition =
            IsStemUp() ? m_heads.back()->m_nStaffStep : m_heads.front()->m_nStaffStep;
        // A beamed stem is told its flag count. Otherwise 0 is passed, because the flags are drawn
        // on their own below.
        pDC->DrawStem(m_nStemDirection, IsGrace(), DrawsGraceSlash(),
                      GetBeamNode() != nullptr ? nFlagCount : 0, x, nPosition, GetStemEnd(),
                      &dwFlags);
    }
    if (GetBeamNode() == nullptr && nFlagCount >= 1) {
        pDC->DrawFlags(nFlagCount, m_nStemDirection, IsGrace(), x, GetStemEnd(), &dwFlags);
    }
    if (m_nTremoloKind == kTremoloStrokes) {
        DrawTremoloStrokes(pDC, &dwFlags);
    }
}

void CChord::DrawTremoloStrokes(CDurevaDC* pDC, const DWORD* pFlags) {
    pDC->SetMode(4);
    int y = 0;
    if (GetTremoloStrokesY(pDC, &y)) {
        pDC->DrawTremolo(m_nTremoloStrokes, m_nStemDirection, IsGrace(), m_nNoteHeadX, y, pFlags);
    }
}

BOOL CChord::GetTremoloStrokesY(CDurevaDC* pDC, int* pY) const {
    if (m_nTremoloKind != kTremoloStrokes || m_heads.empty()) {
        return FALSE;
    }
    CTrack* pTrack = GetStaffContext();
    // The chord's tremolo kind alone is not enough: the track must still hold a tremolo that
    // covers this place, or no strokes are outlined or drawn.
    if (pTrack == nullptr ||
        pTrack->FindOrnamentCovering(GetLocationByValue(), FALSE, RUNTIME_CLASS(CEngraveTremelo)) ==
            nullptr) {
        return FALSE;
    }
    // Halfway between the stem's end and two positions beyond the outer note on the
    // stem's side.
    const int nPosition =
        IsStemUp() ? m_heads.front()->m_nStaffStep - 2 : m_heads.back()->m_nStaffStep + 2;
    // The position is turned into a logical height, like the stem's end, before the two are
    // averaged: 10 and a stem end at -20 give -5. The chord's stored stem end is used here, not
    // the beam node's.
    const int y = pDC->UnscaleY(pDC->StaffPosToDeviceY(nPosition, FALSE));
    *pY = (y + m_nStemEndY) / 2;
    return TRUE;
}

// ---- Score-level searches

CChord* CScore::FindNoteChord(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                              int nVoice) const {
    // Voice 0 comes first whatever voice is asked for, then that voice, then the remaining one: 2
    // tries 0, 2, 1 and 0 tries 0, 1, 2. Rests are passed over except at the last try, whose
    // result is returned as it is.
    CChord* pChord = FindChord(pTrack, nMeasure, time, 0);
    if (pChord != nullptr && !pChord->IsRest()) {
        return pChord;
    }
    const int nTried = nVoice == 0 ? 1 : nVoice;
    pChord = FindChord(pTrack, nMeasure, time, nTried);
    if (pChord != nullptr && !pChord->IsRest()) {
        return pChord;
    }
    return FindChord(pTrack, nMeasure, time, nTried == 1 ? 2 : 1);
}

CChord* CScore::FindNearestChord(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                 int nVoice) const {
    if (CChord* pChord = FindNoteChord(pTrack, nMeasure, time, nVoice)) {
        return pChord;
    }
    const CLocation location(nMeasure, time);
    // Both neighbours are sought in the given voice only, and rests count. If just one side has a
    // chord, that one is taken.
    CChord* pBefore = FindAdjacentChord(location, pTrack, FALSE, nVoice, FALSE, FALSE);
    CChord* pAfter = FindAdjacentChord(location, pTrack, TRUE, nVoice, FALSE, FALSE);
    if (pBefore == nullptr || pAfter == nullptr) {
        return pBefore != nullptr ? pBefore : pAfter;
    }
    const CConductor* pConductor = m_pSong->GetConductor();
    const int nAt = pConductor->GetAbsoluteTicks(location);
    // Distances are in absolute ticks, so they compare across measures. On a tie the earlier chord
    // wins: at 480, with chords at 240 and 720, both are 240 away and the one at 240 is returned.
    const int dBefore = nAt - pConductor->GetAbsoluteTicks(pBefore->GetLocationByValue());
    const int dAfter = nAt - pConductor->GetAbsoluteTicks(pAfter->GetLocationByValue());
    // The later chord lies after the place: its signed difference is negative, so the
    // distances are compared as magnitudes.
    return std::abs(dAfter) >= std::abs(dBefore) ? pBefore : pAfter;
}

namespace {
// The voices tried for a voice, in order.
std::vector<int> VoicesToTry(int nVoice, BOOL bAnyVoice) {
    // Voices 1 and 2 try each other before voice 0; other numbers go through 0, 1, 2.
    if (!bAnyVoice) {
        return {nVoice};
    }
    switch (nVoice) {
    case 1:
        return {1, 2, 0};
    case 2:
        return {2, 1, 0};
    default:
        return {0, 1, 2};
    }
}

CChordCell* TrackCellOf(const CVerticalSlice* pSlice, const CTrack* pTrack) {
    for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        // The slice holds cells of all staves, so the cell's staff context has to be the wanted
        // track.
        if (p->IsChordCell() && static_cast<CCell*>(p)->GetStaffContext() == pTrack) {
            return static_cast<CChordCell*>(p);
        }
    }
    return nullptr;
}
} // namespace

CChord* CScore::FindAdjacentChord(const CLocation& location, CTrack* pTrack, BOOL bForward,
                                  int nVoice, BOOL bAnyVoice, BOOL bSkipRests) const {
    const CVerticalMeasure* pColumn = FindVerticalMeasure(location.m_nMeasure);
    if (pColumn == nullptr) {
        return nullptr;
    }
    CVerticalSlice* pSlice = bForward ? pColumn->FindSliceAfter(location.m_offset, TRUE)
                                      : pColumn->FindSliceBefore(location.m_offset, TRUE);
    const std::vector<int> voices = VoicesToTry(nVoice, bAnyVoice);
    while (pSlice != nullptr) {
        if (const CChordCell* pCell = TrackCellOf(pSlice, pTrack)) {
            CChord* byVoice[3] = {nullptr, nullptr, nullptr};
            // Rests are fetched as well and sorted out below, since only bSkipRests decides
            // whether they count.
            pCell->GetChordsByVoice(&byVoice[0], &byVoice[1], &byVoice[2], TRUE);
            for (int v : voices) {
                CChord* pChord = v >= 0 && v <= 2 ? byVoice[v] : nullptr;
                // A chord whose heads are all tied into is no new event, so it is passed over even
                // where rests are accepted.
                if (pChord == nullptr || (bSkipRests && pChord->IsRest()) ||
                    (!pChord->IsRest() && !pChord->HasNewAttack())) {
                    continue;
                }
                return pChord;
            }
        }
        // The next step goes through the column that owns the slice, so the search runs on across
        // measures until a chord fits or no slice is left.
        const CVerticalMeasure* pOwner = pSlice->GetVerticalMeasure();
        pSlice = bForward ? pOwner->GetAdjacentSlice(pSlice, TRUE, TRUE)
                          : pOwner->GetPreviousAdjacentSlice(pSlice, TRUE, TRUE);
    }
    return nullptr;
}

} // namespace QV
