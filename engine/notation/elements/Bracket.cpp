/*
 * Resolves, places, draws and edits the brackets and braces at a system's left edge. A CBracket
 * keeps only its system, its x and a link to the record, so the track range, kind and offsets are
 * read from and written to that record. Geometry runs one way: GetStaves turns the track range
 * into staves, GetEnds turns those into y values, and GetLocalRect and Draw build on them. The x
 * comes from CBracketList::ComputeOffsets, which has to run before GetOffset means anything. A
 * handle drag first shifts an offset in DragHandle, then OnHandleMoved turns the released position
 * into a new track range.
 */
#include "engine/notation/elements/Bracket.h"

#include "engine/engrave/Enbrackt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace QV {

IMPLEMENT_DYNAMIC(CBracket, CNotationLinkedToEngrave)
IMPLEMENT_DYNAMIC(CBracketList, CObject)

CBracket::CBracket(CSystem* pSystem, CEngraveBracket* pRecord) : m_pSystem(pSystem) {
    // LinkEngrave is expected to store the record through the SetEngrave override; the assertion
    // after it checks that this happened.
    LinkEngrave(pRecord);
    QV_ASSERT(m_pRecord == pRecord);
    QV_ASSERT(m_pSystem != nullptr);
}

CBracket::CBracket(CSystem* pSystem, CTrack* pTopTrack, CTrack* pBottomTrack, int nKind,
                   CUndoManager* pUndo)
    : m_pSystem(pSystem) {
    // The bracket joins the system before it has a record, so anything AddBracket reads from it
    // gets kind 0 and null tracks. The getters' null tests cover this stretch.
    pSystem->AddBracket(this);
    CScore* pScore = pSystem->GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    QV_ASSERT(pConductor != nullptr);
    LinkEngrave(CEngraveBracketList::AddBracket(pConductor, pUndo, pTopTrack, pBottomTrack, nKind));
}

CBracket::~CBracket() {
    // Unlinking happens here and not in a base destructor because virtual calls made during it
    // still reach this class's SetEngrave and OnUnlink.
    UnlinkEngrave(FALSE);
}

CBracket* CBracket::CreateBracket(CSystem* pSystem, CTrack* pTopTrack, CTrack* pBottomTrack,
                                  int nKind) {
    CSong* pSong = pSystem->GetSong();
    // Null while undo is switched off, in which case the record is added without an undo manager.
    CUndoManager* pUndo =
        pSong != nullptr && pSong->IsUndoEnabled() ? pSong->GetUndoManager() : nullptr;
    auto* pBracket = new CBracket(pSystem, pTopTrack, pBottomTrack, nKind, pUndo);
    if (CScore* pScore = pSystem->GetScore()) {
        pScore->SelectIfAllowed(pBracket);
    }
    pBracket->InvalidateScoreLayout();
    return pBracket;
}

CNotation* CBracket::GetParent() const {
    return m_pSystem;
}

void CBracket::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    // The list's destructor passes FALSE here, so RemoveBracket does not run while the list is
    // being walked. After a removal the system pointer is cleared, and GetParent then answers null
    // while the object is destroyed.
    if (bRemoveFromParent && m_pSystem != nullptr) {
        m_pSystem->RemoveBracket(this);
        m_pSystem = nullptr;
    }
    delete this;
}

void CBracket::OnUnlink() {
    CNotationLinkedToEngrave::OnUnlink();
    InvalidateScoreLayout();
}

void CBracket::SetEngrave(CEngrave* pEngrave) {
    // The class is checked because the cast below is static; null is accepted and leaves the
    // bracket without a record.
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBracket)));
    m_pRecord = static_cast<CEngraveBracket*>(pEngrave);
}

CEngrave* CBracket::GetEngrave() const {
    QV_ASSERT(m_pRecord == nullptr || m_pRecord->IsKindOf(RUNTIME_CLASS(CEngraveBracket)));
    return m_pRecord;
}

CUndoManager* CBracket::GetSongUndo() const {
    CSong* pSong = GetSong();
    return pSong != nullptr && pSong->IsUndoEnabled() ? pSong->GetUndoManager() : nullptr;
}

void CBracket::InvalidateScoreLayout() const {
    if (CSong* pSong = GetSong()) {
        pSong->InvalidateLayout(GetSongUndo());
    }
}

// ---- The record's fields

void CBracket::SetTopTrack(CTrack* pTrack) {
    // The state is saved before the write, since afterwards the old track would be lost to undo.
    // The setters need a linked record, unlike the getters. The two track setters leave the layout
    // alone; OnHandleMoved follows them with an offset setter, which invalidates it.
    m_pRecord->SaveUndoState(GetSongUndo());
    m_pRecord->m_pFirstTrack = pTrack;
}

CTrack* CBracket::GetTopTrack() const {
    return m_pRecord != nullptr ? m_pRecord->m_pFirstTrack : nullptr;
}

void CBracket::SetBottomTrack(CTrack* pTrack) {
    m_pRecord->SaveUndoState(GetSongUndo());
    m_pRecord->m_pLastTrack = pTrack;
}

CTrack* CBracket::GetBottomTrack() const {
    return m_pRecord != nullptr ? m_pRecord->m_pLastTrack : nullptr;
}

void CBracket::SetKind(int nKind) {
    m_pRecord->SaveUndoState(GetSongUndo());
    m_pRecord->m_nKind = nKind;
    InvalidateScoreLayout();
}

int CBracket::GetKind() const {
    return m_pRecord != nullptr ? m_pRecord->m_nKind : 0;
}

void CBracket::SetFourthValue(int nValue) {
    m_pRecord->SaveUndoState(GetSongUndo());
    m_pRecord->m_nAdjust[0] = nValue;
    InvalidateScoreLayout();
}

int CBracket::GetFourthValue() const {
    return m_pRecord != nullptr ? m_pRecord->m_nAdjust[0] : 0;
}

void CBracket::SetTopOffset(int nValue) {
    m_pRecord->SaveUndoState(GetSongUndo());
    m_pRecord->m_nAdjust[1] = nValue;
    InvalidateScoreLayout();
}

int CBracket::GetTopOffset() const {
    return m_pRecord != nullptr ? m_pRecord->m_nAdjust[1] : 0;
}

void CBracket::SetBottomOffset(int nValue) {
    m_pRecord->SaveUndoState(GetSongUndo());
    m_pRecord->m_nAdjust[2] = nValue;
    InvalidateScoreLayout();
}

int CBracket::GetBottomOffset() const {
    return m_pRecord != nullptr ? m_pRecord->m_nAdjust[2] : 0;
}

// ---- Staves and geometry

BOOL CBracket::GetStaves(CStaff*& pTop, CStaff*& pBottom) const {
    pTop = nullptr;
    pBottom = nullptr;
    if (m_pSystem == nullptr || m_pRecord == nullptr) {
        return FALSE;
    }
    // The tracks of the range, in staff order.
    std::vector<CTrack*> tracks;
    // The arrangement lists tracks even if this system has no staff for them, so such a track can
    // still open or close the range. Without an arrangement only the system's own staves are
    // walked.
    CStaffArrangement* pArrangement = m_pSystem->GetArrangement();
    if (pArrangement != nullptr) {
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            tracks.push_back(p->GetTrack());
        }
    } else {
        for (int i = 0; i < m_pSystem->GetStaffCount(); ++i) {
            tracks.push_back(m_pSystem->GetStaff(i)->GetTrack());
        }
    }
    // With tracks A B C D, a range B to D and B hidden, B still opens the range, pTop becomes C
    // and pBottom becomes D. If no track matches the top, nothing opens and the answer is FALSE.
    BOOL bInside = FALSE;
    for (CTrack* pTrack : tracks) {
        if (pTrack == GetTopTrack()) {
            bInside = TRUE;
        }
        if (bInside) {
            CStaff* pStaff = m_pSystem->FindStaffForTrack(pTrack);
            if (pStaff != nullptr && !pStaff->IsHidden() && !pStaff->IsConductorStaff()) {
                if (pTop == nullptr) {
                    pTop = pStaff;
                }
                pBottom = pStaff;
            }
        }
        // Tested after the staff is taken, so the bottom track is included and a range of one
        // track opens and closes in the same pass. If the bottom track is not met after the top,
        // the range runs to the last track.
        if (pTrack == GetBottomTrack() && bInside) {
            break;
        }
    }
    return pTop != nullptr;
}

BOOL CBracket::GetEnds(CDurevaDC* pDC, int& y0, int& y1) const {
    CStaff* pTop = nullptr;
    CStaff* pBottom = nullptr;
    if (!GetStaves(pTop, pBottom)) {
        return FALSE;
    }
    // Both offsets are added and y grows downward, so a positive top offset shortens the bracket
    // while a positive bottom offset lengthens it.
    y0 = pTop->GetBarlineTop(pDC) + GetTopOffset();
    y1 = pBottom->GetBarlineBottom(pDC) + GetBottomOffset();
    return TRUE;
}

RECT CBracket::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    RECT r{0, 0, 0, 0};
    int y0 = 0;
    int y1 = 0;
    if (pDC == nullptr || !GetEnds(pDC, y0, y1)) {
        return r;
    }
    if (IsSquare()) {
        // The overhang widens both ends: y0 = 100 and y1 = 400 give a bar from 79 to 421. Draw
        // applies the same values, so the two must change together.
        pDC->GetBracketLineRect(y0 - kSquareOverhang, y1 + kSquareOverhang, r);
    } else {
        pDC->GetBraceRect(y0, y1, r);
    }
    return r;
}

void CBracket::Draw(CDurevaDC* pDC) {
    int y0 = 0;
    int y1 = 0;
    if (!GetEnds(pDC, y0, y1)) {
        return;
    }
    if (IsSquare()) {
        pDC->DrawBracketLine(y0 - kSquareOverhang, y1 + kSquareOverhang, &m_dwFlags);
    } else {
        pDC->DrawBrace(y0, y1, &m_dwFlags);
    }
    // Handles are a screen aid for a selected bracket and stay off printed pages.
    if (!pDC->GetDC()->IsPrinting() && (m_dwFlags & kNotationSelected) != 0) {
        for (int i = 0; i < 2; ++i) {
            POINT p;
            BOOL bActive = FALSE;
            if (GetHandlePoint(pDC, i, &p, &bActive)) {
                DrawHandles(pDC, p.x, p.y, bActive, TRUE);
            }
        }
    }
}

// ---- Handles

BOOL CBracket::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const {
    QV_ASSERT(nIndex == 0 || nIndex == 1);
    const RECT r = GetLocalRect(pDC, FALSE);
    const SIZE e = GetHandleExtent(pDC);
    // Centres the handle on the bracket: left -40, right 0 and a handle width of 10 give x = -25.
    // Handle 0 sits just above the top edge, handle 1 just below the bottom edge.
    const int x = r.left + (r.right - r.left - e.cx) / 2;
    *pPoint = nIndex == 0 ? POINT{x, r.top - e.cy} : POINT{x, r.bottom};
    if (pFlag != nullptr) {
        *pFlag = FALSE;
    }
    return TRUE;
}

BOOL CBracket::DragHandle(CDurevaDC*, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int, int) {
    const POINT now{x - pInfo->grabOffset.x, y - pInfo->grabOffset.y};
    // Only the vertical step since the previous call counts. With a grab offset of 3, a last y of
    // 100 and the mouse at 108, now.y is 105 and the offset changes by 5. Storing now in last
    // keeps the same step from being added again on the next call.
    const int dy = now.y - pInfo->last.y;
    if (pInfo->nHandle == 0) {
        SetTopOffset(GetTopOffset() + dy);
    } else {
        SetBottomOffset(GetBottomOffset() + dy);
    }
    pInfo->last = now;
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

void CBracket::OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo) {
    if (m_pSystem == nullptr || m_pSystem->GetStaffCount() == 0) {
        return;
    }
    // The staff whose top line lies nearest to the released end.
    const int y = pInfo->last.y - (pInfo->nHandle == 1 ? pDC->Metrics().staffHeightLog : 0);
    // Staves are compared by their top y, which is why a bottom handle's y was first reduced by
    // one staff height. The system has at least one staff at this point, so the loop finds one.
    CStaff* pNearest = nullptr;
    int nBest = INT_MAX;
    for (int i = 0; i < m_pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = m_pSystem->GetStaff(i);
        const int d = std::abs(pStaff->GetAbsoluteY() - y);
        if (d < nBest) {
            nBest = d;
            pNearest = pStaff;
        }
    }
    // GetStaves skips the conductor staff, so the end moves to the staff after it; if there is
    // none, the range stays as it was.
    if (pNearest->IsConductorStaff()) {
        CStaff* pAfter = m_pSystem->GetStaffAfter(pNearest);
        if (pAfter == nullptr) {
            return;
        }
        pNearest = pAfter;
    }
    // The old ends are read before the setters overwrite the record; the crossing case below needs
    // them.
    CTrack* pNew = pNearest->GetTrack();
    CTrack* pOldTop = GetTopTrack();
    CTrack* pOldBottom = GetBottomTrack();
    if (pInfo->nHandle == 0) {
        SetTopTrack(pNew);
        // The end now belongs to a staff, so the distance dragged is dropped and the bracket snaps
        // to that staff.
        SetTopOffset(0);
    } else {
        SetBottomTrack(pNew);
        SetBottomOffset(0);
    }
    // Equal ends are a valid range of a single track and need no ordering.
    if (GetTopTrack() == GetBottomTrack()) {
        return;
    }
    CStaffArrangement* pArrangement = m_pSystem->GetArrangement();
    if (pArrangement == nullptr || pArrangement->IsTrackAbove(GetTopTrack(), GetBottomTrack())) {
        return;
    }
    // The ends crossed: the range is rebuilt on the far side of the other end.
    if (pInfo->nHandle == 0) {
        // For tracks A to E and a range B to C, dropping the top handle on E makes E the new
        // bottom, and the top is taken from the neighbour of C, the old bottom.
        SetTopTrack(pArrangement->GetAdjacentTrack(pOldBottom, true, true, false));
        SetBottomTrack(pNew);
    } else {
        SetBottomTrack(pArrangement->GetAdjacentTrack(pOldTop, false, true, false));
        SetTopTrack(pNew);
    }
}

// ---- The list

CBracketList::~CBracketList() {
    for (CBracket* p : m_brackets) {
        // Each bracket deletes itself; passing FALSE first leaves m_brackets unchanged during the
        // loop.
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

int CBracketList::GetSquareOffset(CDurevaDC* pDC) {
    const CDurevaMetrics& m = pDC->Metrics();
    return -(m.bracketBarWidthLog + 5 * m.headWidthLog / 10);
}

int CBracketList::GetBraceOffset(CDurevaDC* pDC) {
    const int w = pDC->Metrics().headWidthLog;
    // Each term is truncated on its own: a head width of 75 gives 52 + 37, so -89, where a single
    // 12 * w / 10 would give -90.
    return -(7 * w / 10 + 5 * w / 10);
}

int CBracketList::ComputeOffsets(CStaffArrangement* pArrangement, CDurevaDC* pDC) {
    const int nSquare = GetSquareOffset(pDC);
    const int nBrace = GetBraceOffset(pDC);
    auto offsetOf = [&](const CBracket* p) { return p->IsSquare() ? nSquare : nBrace; };
    std::vector<CBracket*> active;
    // x is the sum of offset minus gap over the active brackets. With a brace at -89 and squares
    // at -57, a brace over staves 1 to 4 gets -89 and a square over 1 and 2 gets -146. A square
    // over 3 and 4 first releases the previous square, back to -89, and then also gets -146, which
    // is the result.
    int x = 0;
    int nSmallest = 0;
    for (CBracket* pB : m_brackets) {
        // 1 and 2. Active ranges that lie wholly above or below this one give back their
        // width.
        for (auto it = active.begin(); it != active.end();) {
            CBracket* pA = *it;
            const bool bAbove = pArrangement->IsTrackAbove(pA->GetBottomTrack(), pB->GetTopTrack());
            const bool bBelow = pArrangement->IsTrackAbove(pB->GetBottomTrack(), pA->GetTopTrack());
            if (bAbove || bBelow) {
                // Exactly undoes what was added when pA opened, so the two expressions must stay
                // mirror images.
                x += kGap - offsetOf(pA);
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        // 3. This one opens further left.
        active.push_back(pB);
        x += offsetOf(pB) - kGap;
        pB->SetX(x);
        nSmallest = std::min(nSmallest, x);
    }
    return nSmallest;
}

// ---- Locator

CNotationPtr* CBracket::CreateNotationPtr() {
    return new CBracketPtr(this);
}

CBracketPtr::CBracketPtr(const CBracket* pBracket)
    : CNotationPtr(pBracket),
      m_nMeasure(pBracket->GetSystem() != nullptr ? pBracket->GetSystem()->GetFirstMeasure() : 0),
      m_pRecord(pBracket->GetRecord()) {}

CNotation* CBracketPtr::Resolve(BOOL) {
    // The search runs on each call whatever the flag says; the cached object is only overwritten,
    // not reused.
    m_pCachedObject = m_pScore != nullptr ? Find() : nullptr;
    return m_pCachedObject;
}

BOOL CBracketPtr::IsEqual(const CNotationPtr* pOther) const {
    // The class has to match before the static cast below.
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CBracketPtr*>(pOther);
    return p->m_pRecord == m_pRecord && p->m_nMeasure == m_nMeasure;
}

const CRuntimeClass* CBracketPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CBracket);
}

CNotation* CBracketPtr::Find() const {
    // Each system shows its own bracket for the same record, so the measure picks the system and
    // the record picks the bracket in it. The record is compared by address only, and null is
    // answered when either search fails.
    const CSystem* pSystem = m_pScore->FindSystemForMeasure(m_nMeasure);
    if (pSystem == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < pSystem->GetBracketCount(); ++i) {
        if (pSystem->GetBracket(i)->GetRecord() == m_pRecord) {
            return pSystem->GetBracket(i);
        }
    }
    return nullptr;
}

} // namespace QV
