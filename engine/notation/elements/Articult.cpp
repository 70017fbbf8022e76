/*
 * Places, measures and draws the marks of a chord, and edits the engraving record that holds their
 * kinds, side flag and offset. The getters read that record at each call, so a changed record
 * shows at the next measuring or drawing with no cached geometry to refresh. GetPosition turns the
 * record, the chord's extent, the staff and a possible tie into one point, which both GetLocalRect
 * and Draw use, so the rectangle and the drawn marks agree. The CChord methods at the end find the
 * record by place and voice and change it without touching a CArticulation.
 */
#include "engine/notation/elements/Articult.h"

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/engrave.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CArticulation, CNotationLinkedToEngrave)

CArticulation::CArticulation(CChord* pChord) : m_pChord(pChord) {
    if (pChord != nullptr) {
        pChord->SetArticulation(this);
    }
}

CArticulation::CArticulation(CChord* pChord, CEngraveArticulation* pRecord) : m_pChord(pChord) {
    // m_pEngrave is private, so the base class can only fill it through the SetEngrave override.
    // That works here because the virtual call already reaches this class inside its constructor
    // body.
    LinkEngrave(pRecord);
    QV_ASSERT(m_pEngrave == pRecord);
    if (pChord != nullptr) {
        pChord->AddArticulation(this);
    }
}

CArticulation::~CArticulation() {
    // Must happen in this destructor: by the time the base destructor runs, GetEngrave and
    // SetEngrave no longer reach this class.
    UnlinkEngrave(FALSE);
}

CArticulation* CArticulation::CreateForRecord(CChord* pChord, CEngraveArticulation* pRecord,
                                              CUndoManager* pUndo) {
    // A record whose first code is none gets no object, even if its second code is set.
    if (pChord == nullptr || pRecord == nullptr || pRecord->m_nFirstCode == kNoArticulation) {
        return nullptr;
    }
    if (pChord->IsRest()) {
        if (pRecord->m_nFirstCode != kFermata) {
            pRecord->Delete(pUndo, true);
            return nullptr;
        }
        if (pRecord->m_nSecondCode != kNoArticulation) {
            // PrepareChange comes before the write so that undo gets the old second code.
            pRecord->PrepareChange(pUndo);
            pRecord->m_nSecondCode = kNoArticulation;
        }
    }
    return new CArticulation(pChord, pRecord);
}

CNotation* CArticulation::GetParent() const {
    return m_pChord;
}

CNotationPtr* CArticulation::CreateNotationPtr() {
    return new CArticulationPtr(this);
}

void CArticulation::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveArticulation)));
    m_pEngrave = pEngrave;
}

CEngraveArticulation* CArticulation::GetRecord() const {
    // The cast is unchecked and relies on the type assertion in SetEngrave.
    return static_cast<CEngraveArticulation*>(m_pEngrave);
}

int CArticulation::GetFirstKind() const {
    return GetRecord() != nullptr ? GetRecord()->m_nFirstCode : kNoArticulation;
}

int CArticulation::GetSecondKind() const {
    return GetRecord() != nullptr ? GetRecord()->m_nSecondCode : kNoArticulation;
}

int CArticulation::GetPlacementFlag() const {
    return GetRecord() != nullptr ? GetRecord()->m_nPlacement : 0;
}

POINT CArticulation::GetRecordOffset() const {
    const CEngraveArticulation* p = GetRecord();
    return p != nullptr ? POINT{p->m_nOffsetX, p->m_nOffsetY} : POINT{0, 0};
}

// Stores the code as given. The caller keeps the larger code first, since neither kind setter
// reorders the pair.
void CArticulation::SetFirstKind(int nKind) {
    if (CEngraveArticulation* p = GetRecord()) {
        p->PrepareChange(GetUndoManager());
        p->m_nFirstCode = nKind;
    }
}

void CArticulation::SetSecondKind(int nKind) {
    if (CEngraveArticulation* p = GetRecord()) {
        p->PrepareChange(GetUndoManager());
        p->m_nSecondCode = nKind;
    }
}

void CArticulation::SetPlacementFlag(int nFlag) {
    if (CEngraveArticulation* p = GetRecord()) {
        p->SetPlacement(GetUndoManager(), nFlag);
    }
}

void CArticulation::SetRecordOffset(int x, int y) {
    if (CEngraveArticulation* p = GetRecord()) {
        p->SetOffset(GetUndoManager(), POINT{x, y});
    }
}

// Fermatas go by voice alone: below for voice 2, else above. Other marks are fixed by voices 1 and
// 2, and only for the remaining voices does a nonzero flag flip the side that the stem direction
// gives.
BOOL CArticulation::IsAbove() const {
    const int nVoice = m_pChord != nullptr ? m_pChord->GetVoice() : 0;
    const int nFirst = GetFirstKind();
    if (nFirst == kFermata || nFirst == kSquareFermata) {
        return nVoice != 2;
    }
    if (nVoice == 1) {
        return TRUE;
    }
    if (nVoice == 2) {
        return FALSE;
    }
    const BOOL bFlag = GetPlacementFlag() != 0;
    const bool bStemUp = m_pChord != nullptr && m_pChord->GetStemDirection() == 1;
    return bStemUp ? !bFlag : bFlag;
}

namespace {

// The glyph is chosen by kind and side, so the height has to be asked for the side on which the
// mark will stand.
int GlyphHeight(CDurevaDC* pDC, int nKind, BOOL bAbove) {
    const RECT& b = pDC->Metrics().glyphBoxes[CDurevaDC::GetArticulationGlyph(nKind, bAbove)];
    return b.bottom - b.top;
}

} // namespace

// Needs a chord, which GetLocalRect and Draw check beforehand. The steps build on each other: the
// tie test needs the offset already in y, and the fermata limit must come last to hold against all
// earlier moves.
void CArticulation::GetPosition(CDurevaDC* pDC, POINT* pPoint) const {
    const int nFirst = GetFirstKind();
    const int nSecond = GetSecondKind();
    const bool bFermata = nFirst == kFermata || nFirst == kSquareFermata;
    const BOOL bAbove = IsAbove();
    // 1.
    int nTop = 0;
    int nBottom = 0;
    int a = 0;
    int b = 0;
    m_pChord->GetVerticalExtent(pDC, FALSE, FALSE, FALSE, &nTop, &nBottom, &a, &b);
    // 2. 3.
    const int h = bFermata ? 64 : 32;
    int y = 0;
    if (bAbove) {
        y = nTop - GlyphHeight(pDC, nFirst, bAbove) - h;
        if (nSecond != kNoArticulation) {
            // y is the top of the whole stack, so above the chord a second mark lifts it further.
            // With nTop 0, heights 20 and 12 and a gap of 8, y goes from -52 to -72. Below, the
            // stack starts at y and needs no such step.
            y -= GlyphHeight(pDC, nSecond, bAbove) + pDC->Metrics().articulationGapLog;
        }
    } else {
        y = nBottom + h;
    }
    // 4. Centred over the chord's heads.
    const POINT offset = GetRecordOffset();
    const int x = m_pChord->m_nNoteHeadX + pDC->Metrics().headWidthLog / 2 + offset.x;
    y += offset.y;
    // 5. Inside the staff, between its lines.
    const int nStaffHeight = pDC->Metrics().staffHeightLog;
    // A vertical offset in the record turns snapping off, so a mark moved by hand stays where it
    // was put.
    if (offset.y == 0 && y > -32 && y < nStaffHeight + 32) {
        y = CDurevaDC::SnapToSpaceCentre(y, bAbove);
    }
    // 6. Off the tie of the outer note on the mark's side.
    RECT tie{0, 0, 0, 0};
    if (GetTieRect(pDC, bAbove, &tie)) {
        if (bAbove) {
            if (tie.top < nTop) {
                // Moves up by as much as the tie rises over the chord: nTop 40 and tie.top 28 give
                // 12.
                y -= nTop - tie.top;
            }
        } else if (tie.bottom > y - h) {
            // Here y is set anew from the tie, dropping the snap and the offset. With h 32 and y
            // 132, a tie bottom of 110 lies past 100, so y becomes 142.
            y = tie.bottom + h;
        }
    }
    // 7.
    if (bFermata) {
        // Keeps a fermata out of the staff even when the notes lie deep in it: a y of 96 above
        // becomes -32.
        y = bAbove ? std::min(y, -32) : std::max(y, nStaffHeight + 32);
    }
    *pPoint = POINT{x, y};
}

// pOut is written only on success.
BOOL CArticulation::GetTieRect(CDurevaDC* pDC, BOOL bAbove, RECT* pOut) const {
    const CNoteHead* pHead =
        bAbove ? m_pChord->GetFirstNoteHead() : m_pChord->GetLastNoteHead();
    if (pHead == nullptr) {
        return FALSE;
    }
    const CTie* pTie = pHead->GetIncomingTie() != nullptr ? pHead->GetIncomingTie()
                                                          : pHead->GetOutgoingTie();
    if (pTie == nullptr) {
        return FALSE;
    }
    // The part that draws the curve at this note: an arc within one system is drawn by its
    // first part, in the from head's measure.
    RECT r = pTie->GetLocalRect(pDC, FALSE);
    if (IsRectEmpty(&r) && pTie->GetFirstTiePart() != nullptr) {
        pTie = pTie->GetFirstTiePart();
        r = pTie->GetLocalRect(pDC, FALSE);
    }
    // Read after the possible switch to the first part, so the measure belongs to the tie whose
    // rectangle is used.
    const CNotation* pMeasure = pTie->GetParent();
    if (IsRectEmpty(&r) || pMeasure == nullptr) {
        return FALSE;
    }
    // From the tie's measure to the chord.
    const POINT from = pMeasure->GetAbsolutePosition();
    const POINT to = m_pChord->GetAbsolutePosition();
    // A tie measure at x 1000 and a chord at 1240 shift the rectangle by -240.
    OffsetRect(&r, from.x - to.x, from.y - to.y);
    *pOut = r;
    return TRUE;
}

RECT CArticulation::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    // Has to precede the kind test: without a record the kind reads as none, and m_rect would
    // never be returned.
    if (GetRecord() == nullptr || m_pChord == nullptr || pDC == nullptr) {
        return m_rect;
    }
    if (GetFirstKind() == kNoArticulation || IsHidden()) {
        return RECT{0, 0, 0, 0};
    }
    POINT p{0, 0};
    GetPosition(pDC, &p);
    RECT r{0, 0, 0, 0};
    pDC->GetArticulationRect(GetFirstKind(), GetSecondKind(), IsAbove(), p.x, p.y, r);
    return r;
}

BOOL CArticulation::AccumulateSide(CAccumulateSide* pInfo) {
    RECT r = GetLocalRect(pInfo->m_pDC, FALSE);
    if (IsRectEmpty(&r)) {
        return TRUE;
    }
    // The rectangle is in this object's own coordinates, so m_offset is added unless the object is
    // itself the reference.
    if (pInfo->m_pReference != this) {
        OffsetRect(&r, m_offset.x, m_offset.y);
    }
    pInfo->AddRect(r);
    return TRUE;
}

void CArticulation::Draw(CDurevaDC* pDC) {
    if (GetRecord() == nullptr || m_pChord == nullptr || GetFirstKind() == kNoArticulation) {
        return;
    }
    POINT p{0, 0};
    GetPosition(pDC, &p);
    pDC->DrawArticulation(GetFirstKind(), GetSecondKind(), IsAbove(), p.x, p.y, &m_dwFlags);
}

// ---- The chord's marks

namespace {

// The record is found by measure, offset and voice, not through the chord's CArticulation. Returns
// null when the chord has no staff context.
CEngraveArticulation* RecordOfChord(const CChord* pChord, CUndoManager* pUndo, bool bCreate) {
    CTrack* pTrack = pChord->GetStaffContext();
    if (pTrack == nullptr) {
        return nullptr;
    }
    const CLocation at = pChord->GetLocation();
    return pTrack->GetEngraveArticulation(at.m_nMeasure, at.m_offset, pChord->GetVoice(), pUndo,
                                          bCreate);
}

} // namespace

void CChord::SetArticulation(int nKind, int nPlacementFlag) {
    CUndoManager* pUndo = GetUndoManager();
    if (CEngraveArticulation* p = RecordOfChord(this, pUndo, true)) {
        p->AddArticulation(pUndo, nKind, nPlacementFlag);
    }
}

void CChord::RemoveArticulationKind(int nKind) {
    CUndoManager* pUndo = GetUndoManager();
    // Looks up without creating, so removing a mark from a bare chord leaves no new record behind.
    if (CEngraveArticulation* p = RecordOfChord(this, pUndo, false)) {
        p->RemoveArticulation(pUndo, nKind);
    }
}

void CChord::ReplaceArticulation(int nKind, int nPlacementFlag) {
    CUndoManager* pUndo = GetUndoManager();
    CEngraveArticulation* p = RecordOfChord(this, pUndo, false);
    if (p == nullptr) {
        // With no record to replace, this falls back to the overload that creates one.
        SetArticulation(nKind, nPlacementFlag);
        return;
    }
    p->SetArticulation(pUndo, nKind, nPlacementFlag);
}

} // namespace QV
