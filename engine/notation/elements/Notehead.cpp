/*
 * Implements the note heads of a chord: their link to the note record, their ties, pitch edits and
 * drawing. One note may be written as several heads joined by ties, and a head without a record of
 * its own looks back along the chain for one. Getters for note data therefore go through
 * GetEngraveNote and need a fallback or an assertion for a head that finds no record. Setters for
 * note data pass the change to the record together with the undo manager, not to fields of the
 * head. Drawing reads the layout fields of the head and its chord, and adds a performance bar and
 * a velocity stalk when the drawing context asks for them. A CScore search at the end finds a head
 * by where its note ends.
 */
#include "engine/notation/elements/Notehead.h"

#include "Undo/src/Undotrns.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CNoteHead, CNotationLinkedToEngrave)

namespace {
// The letter of staff position 0 (0 'A' .. 6 'G') for the clefs that name notes.
int TopLineLetter(int nClef) {
    // The result counts letters from 'A', so 5 means 'F' for the treble clefs. The default of -1
    // marks a clef without a base letter, which NoteLetterOfPosition asserts against.
    switch (nClef) {
    case CLEF_BASS:
        return 0;
    case CLEF_TENOR:
        return 4;
    case CLEF_ALTO:
        return 6;
    case CLEF_TREBLE:
    case CLEF_TREBLE_8VA:
    case CLEF_TREBLE_8VB:
        return 5;
    default:
        return -1;
    }
}
} // namespace

// Positions count downwards, so a larger position gives an earlier letter. A space means that the
// clef names no notes, and callers must test for it before using the letter.
char NoteLetterOfPosition(int nClef, int nStaffPosition) {
    if (nClef == CLEF_PERCUSSION || nClef == CLEF_NONE) {
        return ' ';
    }
    const int nBase = TopLineLetter(nClef);
    QV_ASSERT(nBase >= 0);
    // 700 is a multiple of 7, so it leaves the letter alone but keeps the dividend positive, as %
    // would give a negative result for a negative one. Treble position 2 gives (5 - 2 + 700) % 7 =
    // 3, 'D'; position -1 gives 706 % 7 = 6, 'G'.
    return static_cast<char>((nBase - nStaffPosition + 700) % 7 + 'A');
}

// Builds a head without a note record, so GetPitch answers from m_nPitch until a record is linked
// or a tie leads back to one.
CNoteHead::CNoteHead(CChord* pChord, int nPitch) : m_pChord(pChord), m_nPitch(nPitch) {
    if (pChord != nullptr) {
        pChord->InsertNoteHead(this, nPitch);
    }
}

CNoteHead::CNoteHead(CChord* pChord, int nStaffPosition, int nPitch, CEngraveNote* pEngrave)
    : m_pChord(pChord), m_nStaffStep(nStaffPosition), m_nPitch(nPitch) {
    // The record is linked before the head joins the chord, so a query made during the insertion
    // already finds it.
    if (pEngrave != nullptr) {
        LinkEngrave(pEngrave);
        QV_ASSERT(m_pEngrave == pEngrave);
    }
    if (pChord != nullptr) {
        pChord->InsertNoteHead(this, nPitch);
    }
}

CNoteHead::~CNoteHead() {
    // The record must not keep pointing at a note head that is gone.
    UnlinkEngrave(FALSE);
    DetachTies();
    // No assertion from a destructor: a head that never joined its chord just goes.
    if (m_pChord != nullptr) {
        const std::vector<CNoteHead*>& heads = m_pChord->GetNoteHeads();
        if (std::find(heads.begin(), heads.end(), this) != heads.end()) {
            m_pChord->RemoveNoteHead(this);
        }
    }
}

// ---- Notation slots

CNotationPtr* CNoteHead::CreateNotationPtr() {
    // A locator names the first note of a tie chain.
    return new CNoteHeadPtr(GetFirstOfTieChain());
}

CNotation* CNoteHead::GetParent() const {
    return m_pChord;
}

// Stores the pointer and nothing else. The static_cast relies on the assertion that the record is
// a note; null is accepted and clears the link.
void CNoteHead::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsNote());
    m_pEngrave = static_cast<CEngraveNote*>(pEngrave);
}

// Returns the nearest record going back along the ties, starting with the head itself. A
// continuation head without a record so answers with the data of the note it prolongs.
CEngrave* CNoteHead::GetEngrave() const {
    for (const CNoteHead* p = this; p != nullptr; p = p->GetTiedFromNoteHead()) {
        if (p->m_pEngrave != nullptr) {
            return p->m_pEngrave;
        }
        // Stops when the next step back would reach the starting head again, so a chain closed
        // into a ring cannot loop for ever.
        if (p->GetTiedFromNoteHead() == this) {
            break;
        }
    }
    return nullptr;
}

CEngraveNote* CNoteHead::GetEngraveNote() const {
    return static_cast<CEngraveNote*>(GetEngrave());
}

RECT CNoteHead::GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const {
    // A stored rectangle wins over both calculations below. Without a drawing context nothing can
    // be measured, so the stored one is returned even when it is empty.
    if (!IsRectEmpty(&m_rect) || pDC == nullptr) {
        return m_rect;
    }
    // This branch measures the head glyph alone, without descendants or performance bar.
    // GetVelocityStalk depends on that to find the middle of the head.
    if (bExtended) {
        RECT r;
        const BOOL bGrace = m_pChord != nullptr && m_pChord->IsGrace();
        pDC->GetNoteHeadRect(GetHeadGlyph(), bGrace, m_nStaffStep,
                             m_pChord != nullptr ? m_pChord->m_nNoteHeadX : 0,
                             m_pChord != nullptr && m_pChord->IsStemUp(), m_bLeftColumn, r);
        return r;
    }
    RECT r = const_cast<CNoteHead*>(this)->GetDescendentsBounds(pDC, TRUE, 15);
    RECT bar;
    // The bar can reach far beyond the head, so it has to be part of the bounds whenever the
    // display state makes Draw paint it.
    if (GetDisplayState(pDC) != 0 && GetPerformanceRect(pDC, &bar)) {
        UnionRect(&r, &r, &bar);
    }
    return r;
}

// Destroys the object, so it must have been allocated with new and the caller must not touch it
// afterwards. If bRemoveFromParent is false, the chord's list is left as it is and the caller has
// to take care of the entry.
void CNoteHead::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    // The staff measures own the ties and delete them; a tie only forgets the head.
    DetachTies();
    if (bRemoveFromParent && m_pChord != nullptr) {
        m_pChord->RemoveNoteHead(this);
    }
    // With the chord cleared, the destructor does not try to remove the head a second time.
    m_pChord = nullptr;
    delete this;
}

// Each pointer is cleared before the tie is called, so a call back into this head finds nothing
// left to detach. The tie is changed only if it still names this head, because it may already have
// been moved to another one.
void CNoteHead::DetachTies() {
    if (CTie* p = m_pOutgoingTie) {
        m_pOutgoingTie = nullptr;
        if (p->GetStartNoteHead() == this) {
            p->DetachFromNoteHead();
        }
    }
    if (CTie* p = m_pIncomingTie) {
        m_pIncomingTie = nullptr;
        if (p->GetEndNoteHead() == this) {
            p->SetEndNoteHead(nullptr);
        }
    }
}

void CNoteHead::OnUnlink() {
    // Tests the head's own record and not the one found through the chain, so a continuation
    // without a record takes the plain path and does not delete the whole note.
    if (m_pEngrave == nullptr) {
        // A head built without a note (a placeholder) has nothing in the song to delete.
        CNotation::OnUnlink();
        return;
    }
    // The event is fetched first and deleted last, so marking the record and dropping the
    // selection happen while the note still exists.
    CEventNoteOn* pNoteOn = m_pEngrave->GetNoteOn();
    m_pEngrave->SetNeedsEngraving();
    if (CScore* pScore = GetScore()) {
        pScore->Deselect(this);
    }
    if (pNoteOn != nullptr) {
        pNoteOn->Delete(GetUndoManager());
    }
}

CEventNoteOn* CNoteHead::GetPerformanceEvent() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr ? p->GetNoteOn() : nullptr;
}

// Marks the heads of the chain but not the ties or chords; SetHighlightWithTies covers those. Both
// walks stop at a null neighbour or on coming back to this head.
BOOL CNoteHead::HighlightTieChain(const TIEHIGHLIGHTINFO& info) {
    auto apply = [&](CNoteHead* p) {
        p->ModifyFlags(info.dwMask, info.bClear);
        if (info.bInvalidate) {
            InvalidateObject(p, info.pDC, info.pWnd);
        }
    };
    apply(this);
    for (CNoteHead* p = GetTiedFromNoteHead(); p != nullptr && p != this;
         p = p->GetTiedFromNoteHead()) {
        apply(p);
    }
    for (CNoteHead* p = GetTiedToNoteHead(); p != nullptr && p != this;
         p = p->GetTiedToNoteHead()) {
        apply(p);
    }
    return TRUE;
}

// ---- Accessors

int CNoteHead::GetPitch() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr ? p->GetPitch() : m_nPitch;
}

// There is no fallback for the velocities, so callers must know that a record can be reached. Draw
// tests GetEngraveNote before it asks for the stalk.
int CNoteHead::GetVelocity() const {
    const CEngraveNote* p = GetEngraveNote();
    QV_ASSERT(p != nullptr);
    return p->GetVelocity();
}

void CNoteHead::SetVelocity(int nVelocity) {
    CEngraveNote* p = GetEngraveNote();
    QV_ASSERT(p != nullptr);
    p->SetVelocity(GetUndoManager(), nVelocity);
}

int CNoteHead::GetReleaseVelocity() const {
    const CEngraveNote* p = GetEngraveNote();
    QV_ASSERT(p != nullptr);
    return p->GetReleaseVelocity();
}

void CNoteHead::SetReleaseVelocity(int nVelocity) {
    CEngraveNote* p = GetEngraveNote();
    QV_ASSERT(p != nullptr);
    p->SetReleaseVelocity(GetUndoManager(), nVelocity);
}

// A result of 0 can also mean that no record was found, not just an attack at tick 0.
int CNoteHead::GetAttackTime() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr ? p->GetAttackTick() : 0;
}

int CNoteHead::GetReleaseTime() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr ? p->GetReleaseTick() : 0;
}

int CNoteHead::GetVoice() const {
    const CEngraveNote* p = GetEngraveNote();
    if (p != nullptr) {
        return p->GetVoice();
    }
    return m_pChord != nullptr ? m_pChord->GetVoice() : 0;
}

// Looks for the record along the chain, so a continuation head gives the release of the note's
// record. GetEndLocation asks the head's own record alone and otherwise returns m_endLocation, so
// the two can differ within a chain.
CLocation CNoteHead::GetEngraveLocation() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr ? p->GetRelease() : m_endLocation;
}

CLocation CNoteHead::GetEndLocation() const {
    return m_pEngrave != nullptr ? m_pEngrave->GetRelease() : m_endLocation;
}

// The performed-edit mark is the note record's notation-only flag: set, the note keeps its
// played times when its written times move.
BOOL CNoteHead::IsPerformedEdited() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr && p->IsNotationOnly();
}

// Does nothing for a head that reaches no record.
void CNoteHead::SetPerformedEditedMark(CUndoManager* pUndo, BOOL bMark) {
    if (CEngraveNote* p = GetEngraveNote()) {
        p->SetNotationOnly(pUndo, bMark != 0);
    }
}

// Returns an ornament only if this note is its principal. Another note of the same chord, at the
// same location but with another pitch, gets null.
CEngraveOrnament* CNoteHead::FindOrnamentCoveringNote() const {
    const CEngraveNote* pNote = GetEngraveNote();
    CTrack* pTrack = GetStaffContext();
    if (pNote == nullptr || pTrack == nullptr) {
        return nullptr;
    }
    // The ornament shows its principal through the note's first piece.
    const CLocation at = pNote->GetFirstEngraving()->GetLocation();
    CEngraveOrnament* p = pTrack->FindOrnamentCovering(at, FALSE, nullptr);
    // A grace-note group's notes are plain notes of their own.
    if (p == nullptr || p->IsKindOf(RUNTIME_CLASS(CEngraveGraceNoteGroup))) {
        return nullptr;
    }
    return p->IsPrincipalAt(at, pNote->GetPitch()) ? p : nullptr;
}

// Sounding pitch plus octave shift, less the track's transposition when the score has an
// arrangement value set. With pitch 60, no shift and a transposition of -2, the written pitch is
// 60 + 2 = 62.
int CNoteHead::GetWrittenPitch() const {
    int nPitch = static_cast<BYTE>(GetPitch() + m_nOctaveShift);
    const CScore* pScore = GetScore();
    const CTrack* pTrack = GetStaffContext();
    if (pScore != nullptr && pTrack != nullptr && pScore->GetArrangementValue() != 0) {
        nPitch -= pTrack->GetTransposition();
    }
    // Clamped after the transposition: a low note of a transposing track must not wrap.
    return std::clamp(nPitch, 0, 127);
}

void CNoteHead::GetNoteName(char* pLetter, int* pAccidental) const {
    QV_ASSERT(m_pChord != nullptr);
    const int nClef = m_pChord->m_nClef;
    *pLetter = NoteLetterOfPosition(nClef, m_nStaffStep);
    if (*pLetter == ' ') {
        *pAccidental = kAccNone;
        return;
    }
    // A natural stored under any code other than the plain kAccNatural is reported as no
    // accidental, and so is kind 0. Other codes are reduced to their kind, so a cautionary form
    // gives the same answer as the plain one.
    const int nKind = GetAccidentalKind(m_nAccidental);
    *pAccidental = nKind == kAccNatural && m_nAccidental != kAccNatural ? kAccNone
                   : nKind == 0                                         ? kAccNone
                                                                        : nKind;
}

// The usual column is the left one for a stem up and the right one for a stem down; a head in the
// opposite column is displaced. A head without a chord is treated as stem down.
BOOL CNoteHead::IsDisplacedInSecond() const {
    const BOOL bUp = m_pChord != nullptr && m_pChord->IsStemUp();
    return bUp ? m_bLeftColumn == 0 : m_bLeftColumn == 1;
}

// The top head is taken from the whole cell, not from this chord, so where several chords share a
// cell at most one head qualifies. Voice 2 is ruled out beforehand.
BOOL CNoteHead::IsMelodyNote() const {
    if (GetVoice() == 2 || m_pChord == nullptr || m_pChord->GetCell() == nullptr) {
        return FALSE;
    }
    return m_pChord->GetCell()->GetTopNoteHead() == this;
}

void CNoteHead::GetLocation(CLocation* pLocation) const {
    if (m_pChord == nullptr) {
        *pLocation = CLocation();
        return;
    }
    m_pChord->GetLocation(pLocation, m_pChord->GetMeasureNumber());
}

CLocation CNoteHead::GetLocationByValue() const {
    CLocation l;
    GetLocation(&l);
    return l;
}

CLocation CNoteHead::GetShiftedLocation() const {
    return m_pChord != nullptr ? m_pChord->GetShiftedLocation() : CLocation();
}

// Taken from the chord of the last head, so it is the end as written. GetEngraveLocation gives the
// end held by the record.
CLocation CNoteHead::GetTieChainEndLocation() const {
    const CNoteHead* pLast = GetLastOfTieChain();
    const CChord* pChord = pLast->GetChord();
    return pChord != nullptr ? pChord->GetOffsetLocation() : CLocation();
}

// A shape set on the note overrides the kind that the chord gives its heads; kShapeNotSet lets the
// chord decide.
int CNoteHead::GetHeadShape() const {
    const CEngraveNote* p = GetEngraveNote();
    const int nShape = p != nullptr ? p->GetNoteHeadShape() : kShapeNotSet;
    if (nShape != kShapeNotSet) {
        return nShape;
    }
    return m_pChord != nullptr ? m_pChord->m_nNoteHeadKind : CChord::kDefaultNoteHeadKind;
}

void CNoteHead::SetHeadShape(int nShape) {
    if (CEngraveNote* p = GetEngraveNote()) {
        p->SetNoteHeadShape(GetUndoManager(), nShape);
    }
}

BYTE CNoteHead::GetHeadGlyph() const {
    const int nShape = GetHeadShape();
    // Shapes 1 to 4 are indexes into consecutive glyphs from kGlyphBreve, so shape 3 gives
    // kGlyphBreve + 2. Any other value is already a glyph code and passes through.
    if (nShape >= 1 && nShape <= 4) {
        return static_cast<BYTE>(kGlyphBreve + nShape - 1);
    }
    return static_cast<BYTE>(nShape);
}

BOOL CNoteHead::IsCautionaryAccidental() const {
    const CEngraveNote* p = GetEngraveNote();
    return p != nullptr && p->HasCourtesyAccidental();
}

void CNoteHead::SetCautionaryAccidental(BOOL bOn) {
    if (CEngraveNote* p = GetEngraveNote()) {
        p->SetCourtesyAccidental(GetUndoManager(), bOn != 0);
    }
}

void CNoteHead::ApplyCautionaryAccidental() {
    const int nKind = GetAccidentalKind(m_nAccidental);
    // Codes from kAccNone upwards are left alone, so a head that shows no accidental does not gain
    // one here.
    if (IsCautionaryAccidental() && m_nAccidental < kAccNone && nKind >= 1 && nKind <= 5) {
        m_nAccidental = nKind + kAccCautionary;
    }
}

int CNoteHead::GetDisplayState(CDurevaDC* pDC) const {
    const int nState = pDC->GetDisplayState();
    // State 4 turns into 3 for a note with the performed-edit mark, which makes DrawPerformanceBar
    // pick its white fill and pale outline in place of yellow and red.
    if (nState == 4 && IsPerformedEdited()) {
        return 3;
    }
    return nState;
}

// Gives the bar from attack to release, with x relative to the chord. On FALSE the rectangle is
// all zero and no bar belongs to this head. A chain that crosses staves gets one bar piece per
// staff, so the edges depend on where its neighbours lie.
BOOL CNoteHead::GetPerformanceRect(CDurevaDC* pDC, RECT* pRect) const {
    *pRect = RECT{0, 0, 0, 0};
    const CEngraveNote* pNote = GetEngraveNote();
    const CMeasure* pMeasure = m_pChord != nullptr ? m_pChord->GetMeasure() : nullptr;
    const CStaff* pStaff = m_pChord != nullptr ? m_pChord->GetStaff() : nullptr;
    if (pNote == nullptr || pMeasure == nullptr || pStaff == nullptr) {
        return FALSE;
    }
    // The first note of a chain on this staff carries the bar.
    const CNoteHead* pFrom = GetTiedFromNoteHead();
    if (pFrom != nullptr && pFrom->GetChord() != nullptr &&
        pFrom->GetChord()->GetStaff() == pStaff) {
        return FALSE;
    }
    const POINT staffAt = pStaff->GetAbsolutePosition();
    int nBefore = 0;
    int nAfter = 0;
    int nLeft = 0;
    // A predecessor at this point lies on another staff, so the bar continues from there and
    // starts at this staff's left edge.
    if (pFrom != nullptr) {
        nLeft = staffAt.x;
    } else {
        nLeft = pMeasure->GetXOfTicks(pDC, pNote->GetAttackTick(), &nBefore, &nAfter);
        // A nonzero nBefore limits the bar to kBarMargin left of the measure's start, so that an
        // early attack does not run into the music before it.
        if (nBefore != 0) {
            nLeft =
                std::max(nLeft, pMeasure->GetStartX() + pMeasure->GetParentOrigin().x - kBarMargin);
        }
    }
    int nRight = 0;
    const CNoteHead* pLast = GetLastOfTieChain();
    // The chain ends on another staff, so the bar runs 128 units past this staff's width to show
    // that it goes on.
    if (m_pOutgoingTie != nullptr && pLast->GetChord() != nullptr &&
        pLast->GetChord()->GetStaff() != pStaff) {
        nRight = staffAt.x + pStaff->m_nWidth + 128;
    } else {
        // A release at offset zero belongs to the end of the measure before: one at measure 5,
        // offset zero, is measured in measure 4. Otherwise the bar would extend to the start of
        // the next measure.
        const CLocation release = pNote->GetRelease();
        const int nReleaseMeasure =
            release.m_offset.IsZero() ? release.m_nMeasure - 1 : release.m_nMeasure;
        const CScore* pScore = GetScore();
        const CMeasure* pEnd = pScore != nullptr
                                   ? pScore->GetStaffMeasure(GetStaffContext(), nReleaseMeasure)
                                   : nullptr;
        // Without a measure for the release, the head's own measure supplies the scale.
        if (pEnd == nullptr) {
            pEnd = pMeasure;
        }
        nRight = pEnd->GetXOfTicks(pDC, pNote->GetReleaseTick(), &nBefore, &nAfter);
        if (nAfter != 0) {
            nRight = std::min(nRight, pEnd->GetEndX() + pEnd->GetParentOrigin().x + kBarMargin);
        }
    }
    const int nChordX = m_pChord->GetAbsolutePosition().x;
    // The bar is 32 units high and centred on the y returned for m_nStaffStep - 1.
    const int nTop = pDC->GetStaffLineY(m_nStaffStep - 1, FALSE) - 16;
    *pRect = RECT{nLeft - nChordX, nTop, nRight - nChordX, nTop + 32};
    return TRUE;
}

void CNoteHead::DrawPerformanceBar(CDurevaDC* pDC, const RECT& bar, int nState, BOOL bFill) {
    pDC->SetMode(4);
    CDC* pDevice = pDC->GetDC();
    if (bFill) {
        // The order sets the priority: flag 64 beats the selection, and both beat the colour of
        // the display state.
        const DWORD color = (m_dwFlags & 64) != 0                  ? kBarLightGreen
                            : (m_dwFlags & kNotationSelected) != 0 ? kBarLightBlue
                            : nState == 3                          ? kBarWhite
                                                                   : kBarYellow;
        CBrush brush(color);
        pDevice->FillRect(&bar, &brush);
        return;
    }
    const DWORD color = m_dwFlags != 0 ? pDC->GetColorForFlags(&m_dwFlags)
                        : nState == 3  ? kBarPaleOutline
                                       : kBarRed;
    CPen pen(PS_SOLID, 1, color);
    CPen* pOldPen = pDevice->SelectObject(&pen);
    // The null brush keeps Rectangle from painting over the head and the fill inside the outline.
    CGdiObject* pOldBrush = pDevice->SelectStockObject(NULL_BRUSH);
    pDevice->Rectangle(&bar);
    // The old pen must be back in the device before the local pen is destroyed at the end of the
    // function.
    pDevice->SelectObject(pOldPen);
    if (pOldBrush != nullptr) {
        pDevice->SelectObject(static_cast<CBrush*>(pOldBrush));
    }
}

void CNoteHead::FormatDescription(std::string* pText) const {
    std::string where;
    GetLocationByValue().Format(where, true);
    const CTrack* pTrack = GetStaffContext();
    *pText = "pitch " + std::to_string(GetPitch()) + " at " + where + " in track " +
             (pTrack != nullptr ? pTrack->GetName() : std::string());
}

// Gives the length of this head and, where asked, the sums of the heads tied before and after it.
// For spans 480, 240 and 120, the middle head gives own 240, before 480 and after 120. pBefore and
// pAfter may be null, pOwn may not; a head without a chord counts as 0.
void CNoteHead::GetTiedDuration(BOOL bAsDurevad, int* pOwn, int* pBefore, int* pAfter) const {
    auto lengthOf = [&](const CNoteHead* p) {
        const CChord* c = p->GetChord();
        if (c == nullptr) {
            return 0;
        }
        return bAsDurevad ? c->GetDurevadDuration() : c->GetSpan();
    };
    *pOwn = lengthOf(this);
    if (pBefore != nullptr) {
        *pBefore = 0;
        for (const CNoteHead* p = GetTiedFromNoteHead(); p != nullptr && p != this;
             p = p->GetTiedFromNoteHead()) {
            *pBefore += lengthOf(p);
        }
    }
    if (pAfter != nullptr) {
        *pAfter = 0;
        for (const CNoteHead* p = GetTiedToNoteHead(); p != nullptr && p != this;
             p = p->GetTiedToNoteHead()) {
            *pAfter += lengthOf(p);
        }
    }
}

// ---- Pitch edits

BOOL CNoteHead::ChangePitch(int nPitch, BOOL bWrittenPitch) {
    CUndoManager* pUndo = GetUndoManager();
    QV_ASSERT(pUndo != nullptr);
    pUndo->BeginTransaction("Change Pitch", 0);
    if (!SetPitchInTransaction(pUndo, nPitch, bWrittenPitch)) {
        pUndo->UndoAndDiscardLastTransaction();
        return FALSE;
    }
    pUndo->EndTransaction();
    return TRUE;
}

BOOL CNoteHead::SetPitchInTransaction(CUndoManager* pUndo, int nPitch, BOOL bWrittenPitch) {
    // A written pitch becomes a sounding one by adding the transposition: written 62 with -2 gives
    // 60. This comes before the range check because the sounding value is the one stored.
    if (bWrittenPitch) {
        if (const CTrack* pTrack = GetStaffContext()) {
            nPitch += pTrack->GetTransposition();
        }
    }
    // A note number above 127 would be stored as a status byte.
    if (nPitch < 0 || nPitch > 127) {
        SetLastError(CChord::kErrorPitchRange, "The pitch lies outside the MIDI note range.");
        return FALSE;
    }
    CEngraveNote* p = GetEngraveNote();
    if (p == nullptr) {
        return FALSE;
    }
    const int nOldPitch = p->GetPitch();
    // Built while the note still has its old pitch, since the selection's locator also names the
    // old one and has to be matched below.
    CNoteHeadPtr locator(GetFirstOfTieChain());
    if (CEngraveOrnament* pOrnament = FindOrnamentCoveringNote()) {
        // The ornament moves its own notes with the principal.
        CSong* pSong = GetSong();
        pOrnament->TransposeNotes(pSong != nullptr ? pSong->GetUndoManager() : nullptr, 0,
                                  nOldPitch, nPitch);
    } else {
        p->SetPitch(pUndo, nPitch);
    }
    // The selection keeps pointing at the note.
    if (CScore* pScore = GetScore(); pScore != nullptr && pScore->GetSelection() != nullptr) {
        if (CNotationPtr* pSelected = pScore->GetSelection()->FindPtr(&locator)) {
            static_cast<CNoteHeadPtr*>(pSelected)->m_nPitch = nPitch;
        }
    }
    // Marks the measures from this head to the note's release. std::max keeps the range from
    // running backwards when the release lies in an earlier measure than the head.
    if (CTrack* pTrack = GetStaffContext()) {
        const CLocation release = GetEngraveLocation();
        pTrack->SetMeasuresModified(GetLocationByValue().m_nMeasure,
                                    std::max(GetLocationByValue().m_nMeasure, release.m_nMeasure));
    }
    return TRUE;
}

// ---- Ties

CNoteHead* CNoteHead::GetTiedFromNoteHead() const {
    return m_pIncomingTie != nullptr ? m_pIncomingTie->GetStartNoteHead() : nullptr;
}

CNoteHead* CNoteHead::GetTiedToNoteHead() const {
    return m_pOutgoingTie != nullptr ? m_pOutgoingTie->GetEndNoteHead() : nullptr;
}

// Never returns null: a head without an incoming tie is its own first. In a ring the walk ends at
// the head just before coming round to this one.
CNoteHead* CNoteHead::GetFirstOfTieChain() const {
    const CNoteHead* p = this;
    while (CNoteHead* q = p->GetTiedFromNoteHead()) {
        if (q == this) {
            break;
        }
        p = q;
    }
    return const_cast<CNoteHead*>(p);
}

CNoteHead* CNoteHead::GetLastOfTieChain() const {
    const CNoteHead* p = this;
    while (CNoteHead* q = p->GetTiedToNoteHead()) {
        if (q == this) {
            break;
        }
        p = q;
    }
    return const_cast<CNoteHead*>(p);
}

// The answer depends on the side the search starts from. With heads at the starts of measures 1 to
// 4 and a location at measure 3, a search from head 1 stops at 2, the last before it, while one
// from head 4 stops at 3, the earliest not before it.
CNoteHead* CNoteHead::FindTieChainNoteAt(const CLocation& location) const {
    const CNoteHead* p = this;
    if (GetLocationByValue() < location) {
        for (CNoteHead* q = p->GetTiedToNoteHead();
             q != nullptr && q->GetLocationByValue() < location; q = q->GetTiedToNoteHead()) {
            p = q;
        }
        return const_cast<CNoteHead*>(p);
    }
    for (CNoteHead* q = p->GetTiedFromNoteHead();
         q != nullptr && q->GetLocationByValue() >= location; q = q->GetTiedFromNoteHead()) {
        p = q;
    }
    return const_cast<CNoteHead*>(p);
}

// Searches forward from this head and returns the first tie whose end lies strictly after the
// location. With heads in measures 1, 2 and 3 and a location at head 2, the tie from 2 to 3 is
// found.
CTie* CNoteHead::FindTieEndingAfter(const CLocation& location) const {
    for (const CNoteHead* p = this; p->m_pOutgoingTie != nullptr;) {
        CNoteHead* pEnd = p->GetTiedToNoteHead();
        if (pEnd == nullptr) {
            return nullptr;
        }
        if (pEnd->GetLocationByValue() > location) {
            return p->m_pOutgoingTie;
        }
        p = pEnd;
    }
    return nullptr;
}

// Starts at the first head, so the result is the same whichever head of the chain is asked. The
// context and the window are needed only with bInvalidate.
void CNoteHead::SetHighlightWithTies(DWORD mask, BOOL bClear, CDurevaDC* pDC, CNotationWindow* pWnd,
                                     BOOL bInvalidate, BOOL bAlsoChord) {
    QV_ASSERT(!bInvalidate || (pDC != nullptr && pWnd != nullptr));
    auto apply = [&](CNotation* p) {
        p->ModifyFlags(mask, bClear);
        if (bInvalidate) {
            InvalidateObject(p, pDC, pWnd);
        }
    };
    CNoteHead* pFirst = GetFirstOfTieChain();
    for (CNoteHead* p = pFirst; p != nullptr;) {
        apply(p);
        if (bAlsoChord && p->m_pChord != nullptr) {
            apply(p->m_pChord);
        }
        CNoteHead* pNext = p->GetTiedToNoteHead();
        // The walk ends before a tie that leads back to the first head, or has no end head, is
        // marked.
        if (pNext == nullptr || pNext == pFirst) {
            break;
        }
        if (p->m_pOutgoingTie != nullptr) {
            apply(p->m_pOutgoingTie);
        }
        p = pNext;
    }
}

void CNoteHead::UnlinkEngraveNote() {
    UnlinkEngrave(FALSE);
}

// pOther is the earlier note and this head the later one. Nothing happens unless both reach a
// record.
void CNoteHead::AddTieTo(CNoteHead* pOther, BOOL bFlag) {
    CEngraveNote* pThis = GetEngraveNote();
    CEngraveNote* pEarlier = pOther != nullptr ? pOther->GetEngraveNote() : nullptr;
    if (pThis == nullptr || pEarlier == nullptr) {
        return;
    }
    // The other note's chain, from its last piece, goes on into this note.
    pThis->GetFirstEngraving()->JoinToPrevious(GetUndoManager(), pEarlier->GetLastPiece(),
                                               bFlag != 0);
    CScore* pScore = GetScore();
    if (pScore == nullptr || pScore->GetSelection() == nullptr) {
        return;
    }
    const CLocation at = GetLocationByValue();
    CTiePtr tie(pScore, GetStaffContext(), at.m_nMeasure, at.m_offset, GetPitch(), GetVoice());
    // The new tie replaces the two heads in the selection, but only if the selection accepts ties;
    // otherwise the heads stay selected.
    if (pScore->GetSelection()->IsClassAllowed(tie.GetTargetClass())) {
        pScore->SelectPtr(&tie, TRUE);
        pScore->Deselect(this);
        pScore->Deselect(pOther);
    }
}

// Walks the whole chain but draws just the heads and tie parts on pPage. Heads on other pages are
// stepped over, not taken as the end, because the chain may come to this page later.
void CNoteHead::DrawTieChainOnPage(CDurevaDC* pDC, CPage* pPage, BOOL bWithChord) {
    auto onPage = [&](CNotation* p) { return p->FindAncestor(RUNTIME_CLASS(CPage)) == pPage; };
    CNoteHead* pFirst = GetFirstOfTieChain();
    for (CNoteHead* p = pFirst; p != nullptr;) {
        QV_ASSERT(p->m_pChord != nullptr && p->m_pChord->GetMeasure() != nullptr);
        if (onPage(p)) {
            if (bWithChord) {
                p->m_pChord->DrawAll(pDC);
            } else {
                p->DrawAll(pDC);
            }
        }
        CTie* pTie = p->m_pOutgoingTie;
        CNoteHead* pNext = p->GetTiedToNoteHead();
        if (pTie == nullptr || pNext == nullptr || pNext == pFirst) {
            break;
        }
        QV_ASSERT(pNext->m_pChord != nullptr && pNext->m_pChord->GetMeasure() != nullptr);
        // A tie may be drawn in two parts in different measures, so the page is tested for each
        // part and not once for the tie.
        for (CTie* pPart : {pTie, pTie->GetSecondTiePart()}) {
            if (pPart != nullptr && pPart->GetMeasure() != nullptr && onPage(pPart->GetMeasure())) {
                pPart->DrawAll(pDC);
            }
        }
        p = pNext;
    }
}

// ---- Drawing and outline

BOOL CNoteHead::AccumulateSide(CAccumulateSide* pInfo) {
    // A stored rectangle is left to the base class. Otherwise the outline is built from the head,
    // accidental and dots, using the same head measurement as GetLocalRect.
    if (!IsRectEmpty(&m_rect) || m_pChord == nullptr) {
        return CNotation::AccumulateSide(pInfo);
    }
    CDurevaDC* pDC = pInfo->m_pDC;
    const BOOL bGrace = m_pChord->IsGrace();
    const BOOL bUp = m_pChord->IsStemUp();
    const int x = m_pChord->m_nNoteHeadX;
    RECT r;
    pDC->GetNoteHeadRect(GetHeadGlyph(), bGrace, m_nStaffStep, x, bUp, m_bLeftColumn, r);
    pInfo->AddRect(r);
    if (IsAccidental(m_nAccidental) && m_nAccidentalX < 0) {
        const int nKind = GetAccidentalKind(m_nAccidental);
        // Codes from 9 upwards use the parenthesised glyphs, and the kind counts from 1 within
        // either run: kind 2 is the glyph after kGlyphSharp or after kGlyphSharpParen.
        const BYTE glyph = static_cast<BYTE>(m_nAccidental >= 9 ? kGlyphSharpParen + nKind - 1
                                                                : kGlyphSharp + nKind - 1);
        pDC->GetGlyphRect(glyph, bGrace, m_nStaffStep, 0, m_nAccidentalX, r);
        pInfo->AddRect(r);
    }
    if (m_pChord->m_nDots > 0) {
        pDC->GetDotsRect(m_pChord->m_nDots, m_nStaffStep, bUp, m_bLeftColumn, m_nDotX, m_nDotY, r);
        // The margin of 6 units on every side keeps neighbours from touching the dots.
        InflateRect(&r, 6, 6);
        pInfo->AddRect(r);
    }
    return TRUE;
}

// Paints in layers, so the order matters: filled bar, head, accidental, dots, bar outline and last
// the velocity stalk. In state 2 the fill comes after the head instead of before it.
void CNoteHead::Draw(CDurevaDC* pDC) {
    if (m_bHiddenHead != 0 || m_pChord == nullptr) {
        return;
    }
    const int nState = GetDisplayState(pDC);
    // In state 2 a head with no flags is drawn with the print selection flag; flags already set
    // are kept. The change stays in the local copy.
    DWORD dwFlags = nState == 2 && m_dwFlags == 0 ? DWORD{kNotationPrintSelection} : m_dwFlags;
    const BOOL bGrace = m_pChord->IsGrace();
    const BOOL bUp = m_pChord->IsStemUp();
    RECT bar;
    // The display state is tested first, so bar stays unset in state 0; it may be read only when
    // bHasBar is true.
    const BOOL bHasBar = nState != 0 && GetPerformanceRect(pDC, &bar);
    if (bHasBar && (nState == 1 || nState == 3 || nState == 4)) {
        DrawPerformanceBar(pDC, bar, nState, TRUE);
    }
    if (bGrace) {
        pDC->BeginGraceSize(FALSE);
    }
    const int nShape = GetHeadShape();
    const BYTE glyph = GetHeadGlyph();
    char letter = 0;
    // The letter is printed in the head just for the two letter shapes, and not on grace notes or
    // tied continuations.
    if ((nShape == kGlyphLetterHeadOpen || nShape == kGlyphLetterHeadFilled) &&
        m_pIncomingTie == nullptr && !bGrace) {
        const int nStep =
            static_cast<BYTE>(GetStaffPositionForClef(m_nStaffStep, m_pChord->m_nClef)) % 7;
        // Steps 0 to 4 give 'C' to 'G'. The character '<' lies five places before 'A', so steps 5
        // and 6 give 'A' and 'B'.
        letter = static_cast<char>(nStep <= 4 ? 'C' + nStep : '<' + nStep);
    }
    // The bar drawing above leaves the context in mode 4, so the mode has to be set again before
    // the glyphs.
    pDC->SetMode(1);
    pDC->DrawNoteHead(glyph, bGrace, m_nStaffStep, m_pChord->GetZoomedHeadX(pDC), bUp,
                      m_bLeftColumn, letter, &dwFlags);
    if (IsAccidental(m_nAccidental)) {
        pDC->DrawGlyph(m_nAccidental, bGrace, m_nStaffStep, bUp, m_nAccidentalX, &dwFlags);
    }
    if (m_pChord->m_nDots > 0) {
        pDC->DrawDots(m_pChord->m_nDots, m_nStaffStep, bUp, m_bLeftColumn, m_nDotX, m_nDotY,
                      &dwFlags);
    }
    if (bHasBar) {
        if (nState == 2) {
            DrawPerformanceBar(pDC, bar, nState, TRUE);
        }
        DrawPerformanceBar(pDC, bar, nState, FALSE);
    }
    if (ShowsVelocities(pDC) && m_pIncomingTie == nullptr && GetEngraveNote() != nullptr) {
        DrawVelocityStalk(pDC);
    }
    // Must match BeginGraceSize above; a return added between the two would leave the context at
    // grace size.
    if (bGrace) {
        pDC->EndGraceSize();
    }
}

BOOL CNoteHead::ShowsVelocities(const CDurevaDC* pDC) {
    // The view sets its second flag on the context while it shows velocities.
    return pDC->GetSecondViewFlag() != 0;
}

// The stalk rises to the right at 45 degrees from the middle of the head; y grows downwards, hence
// the subtraction. Velocity 64 gives half of kStalkReach, and 127 stays just below the full reach.
void CNoteHead::GetVelocityStalk(CDurevaDC* pDC, POINT* pFrom, POINT* pTo) const {
    const RECT head = GetLocalRect(pDC, TRUE);
    const int nLength = GetVelocity() * kStalkReach / 128;
    pFrom->x = head.left + pDC->Metrics().headWidthLog / 2;
    pFrom->y = (head.top + head.bottom) / 2;
    pTo->x = pFrom->x + nLength;
    pTo->y = pFrom->y - nLength;
}

void CNoteHead::DrawVelocityStalk(CDurevaDC* pDC) {
    pDC->SetMode(4);
    POINT from;
    POINT to;
    GetVelocityStalk(pDC, &from, &to);
    CDC* pDevice = pDC->GetDC();
    CPen pen(PS_SOLID, pDC->Metrics().headWidthLog / 5, kBarRed);
    CPen* pOldPen = pDevice->SelectObject(&pen);
    pDevice->MoveTo(from.x, from.y);
    pDevice->LineTo(to.x, to.y);
    pDevice->SelectObject(pOldPen);
}

} // namespace QV

namespace QV {

// Finds the first match in slice order. A pitch of 0 accepts any pitch and a voice of 3 any voice.
// Returns null if the column is missing or nothing matches.
CNoteHead* CScore::FindNoteHeadEndingAt(CTrack* pTrack, const CLocation& location, int nPitch,
                                        int nVoice) const {
    // A note that ends at a measure's start lies in the measure before.
    const int m = location.m_offset.IsZero() ? location.m_nMeasure - 1 : location.m_nMeasure;
    const CVerticalMeasure* pColumn = FindVerticalMeasure(m);
    if (pColumn == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
        for (CVerticalObject* p = pColumn->GetSlice(i)->GetFirstObject(); p != nullptr;
             p = p->m_pNextInSlice) {
            // The cell test has to come first, as the casts here and below are valid only for
            // chord cells.
            if (!p->IsChordCell() || static_cast<CCell*>(p)->GetStaffContext() != pTrack) {
                continue;
            }
            for (const CChord* pChord : static_cast<CChordCell*>(p)->GetChords()) {
                for (CNoteHead* pHead : pChord->GetNoteHeads()) {
                    const CEngraveNote* pNote = pHead->GetEngraveNote();
                    if (pNote != nullptr && (nPitch == 0 || pHead->GetPitch() == nPitch) &&
                        pNote->GetRelease() == location &&
                        (nVoice == 3 || pHead->GetVoice() == nVoice)) {
                        // A head early in the chain can match through its note's record, but the
                        // one that stands at the end is the last of the chain.
                        return pHead->GetLastOfTieChain();
                    }
                }
            }
        }
    }
    return nullptr;
}

} // namespace QV
