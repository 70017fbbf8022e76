/*
 * Holds one system of a page: its staves from top to bottom, one measure column per measure, its
 * brackets and its spanning objects, and deletes them with itself. Columns are found by measure
 * number minus m_nFirstMeasure, and each staff must hold one measure per column, so the calls that
 * add or drop measures at either end have to keep these in step. Layout computes the system's
 * outlines from those of the staves, then PlaceStaves stacks the staves and sets their y relative
 * to the system; ResetOutlines has to run before outlines are computed again. Spacing overrides
 * live in the conductor measures rather than here, are read back by majority and are written by
 * the two drag handles. Drawing and hit testing reach the children through ListDescendents.
 */
#include "engine/notation/tree/System.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace QV {

IMPLEMENT_DYNAMIC(CSystem, CNotation)

CSystem::CSystem() = default;

CSystem::CSystem(CPage* pPage, int nFirstMeasure, CStaffArrangement* pArrangement)
    : m_pPage(pPage), m_pArrangement(pArrangement), m_nFirstMeasure(nFirstMeasure) {}

// Deletes whatever children are still linked. Delete empties the lists before it ends in delete
// this, so after that path the loops here find nothing left and no child is deleted twice.
CSystem::~CSystem() {
    // The columns first: their cells leave the staff measures' rows.
    for (CVerticalMeasure* p : m_columns) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
    for (CStaff* p : m_staves) {
        // The staff's link back is cleared before its deletion, so that it no longer refers to a
        // system that is itself being destroyed.
        p->SetSystem(nullptr);
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
    delete m_pBrackets;
    for (CSpanningObject* p : m_spanning) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

CNotation* CSystem::GetParent() const {
    return m_pPage;
}

// A system made without an arrangement of its own falls back to the one GetStaffArrangement gives,
// so the per-measure overrides have a key in both cases.
CStaffArrangement* CSystem::GetArrangement() const {
    return m_pArrangement != nullptr ? m_pArrangement : GetStaffArrangement();
}

CStaffArrangement* CSystem::GetKey() const {
    return GetArrangement();
}

BOOL CSystem::IsPageView() const {
    CScore* pScore = GetScore();
    return pScore != nullptr && pScore->IsPageView();
}

// The gap override is added on reading and is not part of m_offset, so code that works with
// m_offset.y directly, such as PlaceStaves and DragHandle, sees the position without it. In page
// view each call goes through the conductor measures of the whole system, which makes it costly in
// a tight loop.
POINT CSystem::GetOffset() const {
    POINT p = m_offset;
    if (IsPageView()) {
        p.y += GetSystemGapOverride();
    }
    return p;
}

RECT CSystem::GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const {
    // The y origin is the reference line of the staves, not the top of the rectangle. With a top
    // height of 300 and a height of 2000 the rectangle runs from -300 to 1700.
    RECT r{0, -m_nTopHeight, m_size.cx, m_size.cy - m_nTopHeight};
    if (bExtended) {
        for (int i = 0; i < GetBracketCount(); ++i) {
            RECT b = GetBracket(i)->GetLocalRect(pDC, FALSE);
            if (b.right <= b.left || b.bottom <= b.top) {
                continue;
            }
            // Only the bracket's x offset is applied; its rectangle is taken vertically as it
            // stands.
            OffsetRect(&b, GetBracket(i)->GetOffset().x, 0);
            UnionRect(&r, &r, &b);
        }
    }
    return r;
}

BOOL CSystem::IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                             POINT parentOrigin) const {
    CScore* pScore = GetScore();
    // While layout handles are shown, the system itself is hit by its two handles alone, so a
    // rectangle that lies over the staves but misses both handles gives FALSE.
    if (pScore == nullptr || !pScore->ShowsLayoutHandles()) {
        return CNotation::IntersectsRect(pDC, bExtended, rect, parentOrigin);
    }
    for (int i = 0; i < 2; ++i) {
        RECT h;
        if (!GetHandleRect(pDC, i, &h)) {
            continue;
        }
        const POINT a = GetAbsolutePosition();
        // The handle rectangle is relative to the system, whereas the tested rectangle is
        // absolute, so it is moved before the two are compared.
        OffsetRect(&h, a.x, a.y);
        RECT out;
        if (IntersectRect(&out, &h, &rect)) {
            return TRUE;
        }
    }
    return FALSE;
}

// Visits the children in drawing order, or from the top of that order down when m_bForward is off,
// and stops with FALSE as soon as a visit refuses to go on.
BOOL CSystem::ListDescendents(CListDescendentInfo* pInfo) {
    // The walk runs over copies of the lists, since a visit that adds or removes children would
    // otherwise invalidate the iterators of the loops below.
    const std::vector<CStaff*> staves = m_staves;
    const std::vector<CVerticalMeasure*> columns(m_columns.begin(), m_columns.end());
    const std::vector<CSpanningObject*> spanning = m_spanning;
    std::vector<CBracket*> brackets;
    if (m_pBrackets != nullptr) {
        brackets = m_pBrackets->m_brackets;
    }
    if (pInfo->m_bForward) {
        if (!pInfo->m_bSkipAttached) {
            for (CBracket* p : brackets) {
                if (!pInfo->Visit(p)) {
                    return FALSE;
                }
            }
        }
        if (pInfo->m_nKind == CListDescendentInfo::kDraw && !pInfo->m_bSkipAttached) {
            // The cast holds only because the kind was tested for kDraw just before; other walks
            // are not of this class. The lanes are drawn ahead of the staves, so the notation
            // comes out on top of them.
            auto* pWalk = static_cast<CDrawObjectAndDescendents*>(pInfo);
            if (pWalk->m_pEventClass != nullptr) {
                for (CStaff* p : ShownMusicStaves()) {
                    p->DrawEventLane(pWalk->m_pDC, pWalk);
                    // Tempo belongs to the whole system, so its lane is drawn once, at the first
                    // shown music staff, while other event kinds get a lane at each shown music
                    // staff.
                    if (pWalk->m_pEventClass == RUNTIME_CLASS(CEventTempo)) {
                        break;
                    }
                }
            }
        }
        for (CStaff* p : staves) {
            if (!pInfo->Visit(p)) {
                return FALSE;
            }
        }
        for (CVerticalMeasure* p : columns) {
            if (!pInfo->Visit(p)) {
                return FALSE;
            }
        }
        for (CSpanningObject* p : spanning) {
            if (!pInfo->Visit(p)) {
                return FALSE;
            }
        }
        return TRUE;
    }
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        if (!pInfo->Visit(*it)) {
            return FALSE;
        }
    }
    for (auto it = staves.rbegin(); it != staves.rend(); ++it) {
        if (!pInfo->Visit(*it)) {
            return FALSE;
        }
    }
    // The spanning objects are walked in list order in both directions, unlike the other children,
    // which are reversed here.
    for (CSpanningObject* p : spanning) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    for (auto it = brackets.rbegin(); it != brackets.rend(); ++it) {
        if (!pInfo->Visit(*it)) {
            return FALSE;
        }
    }
    return TRUE;
}

// Ends in delete this, so the pointer must not be used afterwards, except when the system is
// marked as reused and the caller keeps reused objects: then it returns at once, with the page
// link and all children untouched.
void CSystem::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    if (bKeepReused && m_bReused) {
        return;
    }
    if (bRemoveFromParent) {
        QV_ASSERT(m_pPage != nullptr);
        CPage* pPage = m_pPage;
        // The page link is cleared before the page is called, so while RemoveSystem runs the
        // system no longer counts as belonging to a page. RemoveStaff makes use of the same kind
        // of signal for staves.
        m_pPage = nullptr;
        pPage->RemoveSystem(this, bKeepReused);
    }
    if (bDeleteChildren) {
        // The columns first: their cells leave the staff measures' rows. Columns kept for
        // the next layout stay, like the staff measures.
        const std::deque<CVerticalMeasure*> columns = std::exchange(m_columns, {});
        // With bKeepReused the columns are only unlinked, so whoever keeps them for the next
        // layout must hold its own pointers to them before this call.
        if (!bKeepReused) {
            for (CVerticalMeasure* p : columns) {
                p->Delete(FALSE, TRUE, FALSE, TRUE);
            }
        }
        // Each list is emptied into a local before its members are deleted, so a child that calls
        // back into the system during its deletion finds no half-deleted siblings, and the
        // destructor has nothing left to delete.
        const std::vector<CStaff*> staves = std::exchange(m_staves, {});
        for (CStaff* p : staves) {
            p->SetSystem(nullptr);
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
        if (m_pBrackets != nullptr) {
            const std::vector<CBracket*> brackets = std::exchange(m_pBrackets->m_brackets, {});
            for (CBracket* p : brackets) {
                p->Delete(FALSE, TRUE, bKeepReused, bNotify);
            }
            delete m_pBrackets;
            m_pBrackets = nullptr;
        }
        const std::vector<CSpanningObject*> spanning = std::exchange(m_spanning, {});
        for (CSpanningObject* p : spanning) {
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
    } else {
        // The children survive in this case. Their links have to go before delete this, because
        // the destructor deletes everything that is still linked.
        ClearChildLinks();
    }
    delete this;
}

void CSystem::ClearChildLinks() {
    m_staves.clear();
    m_columns.clear();
    m_spanning.clear();
    if (m_pBrackets != nullptr) {
        m_pBrackets->m_brackets.clear();
    }
}

// The number is asked of the first staff, so a system without staves gives -1 even when it has
// columns.
int CSystem::GetMeasureNumber() const {
    if (m_staves.empty()) {
        return -1;
    }
    return m_staves.front()->GetFirstMeasure(FALSE);
}

CSystem* CSystem::GetNextSystem(BOOL bAcrossPages) const {
    return m_pPage != nullptr ? m_pPage->GetNextSystem(this, bAcrossPages) : nullptr;
}

CSystem* CSystem::GetPreviousSystem(BOOL bAcrossPages) const {
    return m_pPage != nullptr ? m_pPage->GetPreviousSystem(this, bAcrossPages) : nullptr;
}

BOOL CSystem::IsFirstOnPage() const {
    return m_pPage != nullptr && m_pPage->GetFirstSystem() == this;
}

// Drops the first n measures from the columns and from each staff alike, without deleting them.
// The caller must already hold the pointers it wants to keep. Spanning objects that begin in the
// dropped measures are deleted, unless they have lost their parent.
void CSystem::RemoveLeadingMeasures(int n) {
    n = std::min(n, GetMeasureCount());
    // With a first measure of 5 and n of 2 this is 7, so spanning objects that start in measure 5
    // or 6 leave and one that starts in 7 stays.
    const int nEnd = m_nFirstMeasure + n;
    m_columns.erase(m_columns.begin(), m_columns.begin() + n);
    // Collected first and removed afterwards, because RemoveSpanningObject erases from m_spanning
    // and would break a loop running over it.
    std::vector<CSpanningObject*> leaving;
    for (CSpanningObject* p : m_spanning) {
        if (p->GetMeasureNumber() < nEnd) {
            leaving.push_back(p);
        }
    }
    for (CSpanningObject* p : leaving) {
        RemoveSpanningObject(p);
    }
    for (CStaff* p : m_staves) {
        p->RemoveLeadingMeasures(n);
    }
    m_nFirstMeasure += n;
}

// ---- Measure columns

CVerticalMeasure* CSystem::AddVerticalMeasure(int nMeasure, CVerticalMeasure* pColumn) {
    // An empty system takes its first measure from the first column added, so no filler columns
    // are made in front of it.
    if (m_columns.empty()) {
        m_nFirstMeasure = nMeasure;
    }
    // Fills a gap with new columns, since a column's place in the list is its measure number less
    // the first. With measures 5 and 6 present and 9 asked for, columns 7 and 8 are made first.
    // For the same reason nMeasure must not lie before the end of the columns already there.
    while (m_nFirstMeasure + GetMeasureCount() < nMeasure) {
        m_columns.push_back(new CVerticalMeasure(this, m_nFirstMeasure + GetMeasureCount()));
    }
    if (pColumn == nullptr) {
        pColumn = new CVerticalMeasure(this, nMeasure);
    } else {
        // A column from another layout is tied to this system and renumbered, and from here on the
        // system deletes it with its other columns.
        pColumn->SetSystem(this, nMeasure);
    }
    m_columns.push_back(pColumn);
    return pColumn;
}

CVerticalMeasure* CSystem::AddVerticalMeasure() {
    auto* p = new CVerticalMeasure(this, m_nFirstMeasure + GetMeasureCount());
    m_columns.push_back(p);
    return p;
}

// Unlinks the last column and the last measure of each staff without deleting them; an empty
// system is left as it is. Both sides shrink together, which keeps one staff measure per column.
void CSystem::DropLastMeasure() {
    if (m_columns.empty()) {
        return;
    }
    m_columns.pop_back();
    for (CStaff* p : m_staves) {
        p->RemoveLastMeasure();
    }
}

void CSystem::PrependMeasure(CVerticalMeasure* pColumn,
                             const std::vector<std::pair<CTrack*, CMeasure*>>& staffMeasures) {
    // The measure given back becomes the one before the present first, so the first measure number
    // moves down by one and the numbers of the existing columns stay right. A system starting at 9
    // starts at 8 afterwards.
    const int m = m_nFirstMeasure - 1;
    m_nFirstMeasure = m;
    pColumn->SetSystem(this, m);
    m_columns.insert(m_columns.begin(), pColumn);
    for (const auto& [pTrack, pMeasure] : staffMeasures) {
        if (pMeasure == nullptr) {
            continue;
        }
        if (CStaff* pStaff = FindStaffForTrack(pTrack)) {
            pStaff->PrependMeasure(pMeasure);
        } else {
            // No staff of this system shows the track, so nobody would own the measure; it is
            // deleted here.
            pMeasure->Delete(FALSE, TRUE, FALSE, TRUE);
        }
    }
    // A staff without a measure given back gets a new one, so that every staff keeps one
    // measure per column.
    for (CStaff* pStaff : m_staves) {
        // The column has been inserted already, so a staff that received nothing is exactly the
        // one whose count is behind. This also covers tracks whose entry in the list was null.
        if (pStaff->GetMeasureCount() < GetMeasureCount()) {
            pStaff->PrependMeasure(new CMeasure(pStaff, m));
        }
    }
}

CVerticalMeasure* CSystem::GetVerticalMeasureAt(int nIndex) const {
    QV_ASSERT(nIndex >= 0 && nIndex < GetMeasureCount());
    return m_columns[static_cast<size_t>(nIndex)];
}

// Gives null for a measure outside the system, which callers rely on to test neighbours such as
// the measure before the first.
CVerticalMeasure* CSystem::GetVerticalMeasure(int nMeasure) const {
    if (!HoldsMeasure(nMeasure)) {
        return nullptr;
    }
    return m_columns[static_cast<size_t>(nMeasure - m_nFirstMeasure)];
}

// Gives the left and right x relative to the system. When the measure is not in this system the
// result is null and neither output is written, so callers must set them beforehand or test the
// result.
CVerticalMeasure* CSystem::GetMeasureXRange(int nMeasure, int& nLeft, int& nRight) const {
    CVerticalMeasure* p = GetVerticalMeasure(nMeasure);
    if (p == nullptr) {
        return nullptr;
    }
    nRight = p->GetRightX();
    CVerticalMeasure* pPrev = GetVerticalMeasure(nMeasure - 1);
    // A column begins where the one before it ends; the first one begins at 0.
    nLeft = pPrev != nullptr ? pPrev->GetRightX() : 0;
    return p;
}

// Gives an x relative to the system. A location before the first measure counts as the start of
// that measure, and one past the last gives the justified right edge.
int CSystem::GetXOfLocation(const CLocation& locationIn, CDurevaDC*) const {
    CLocation location = locationIn;
    if (location.m_nMeasure < m_nFirstMeasure) {
        location = CLocation(m_nFirstMeasure, TIMEVALUE(0));
    }
    if (location.m_nMeasure > GetLastMeasure()) {
        return m_nJustifiedWidth;
    }
    const CVerticalMeasure* pColumn = GetVerticalMeasure(location.m_nMeasure);
    if (pColumn == nullptr) {
        return 0;
    }
    const TIMEVALUE& time = location.m_offset;
    if (CVerticalSlice* p = pColumn->FindSlice(time)) {
        return pColumn->GetLeftX() + p->m_nX;
    }
    // Without a slice at exactly this time, the x comes from the nearest slices around it. The
    // bounds start as the whole column, from x 0 at time 0 to its width at the meter length, and
    // the loop narrows them. With slices at x 40 for time 0 and x 240 for time 1/2, a time of 1/4
    // is interpolated between 40 and 240.
    int x0 = 0;
    TIMEVALUE t0(0);
    int x1 = pColumn->m_nWidth;
    TIMEVALUE t1 = pColumn->GetMeterLength();
    for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
        const CVerticalSlice* p = pColumn->GetSlice(i);
        // Slices without an ordinary time have no place on the time axis and cannot serve as
        // bounds.
        if (!p->HasOrdinaryTime()) {
            continue;
        }
        if (p->GetTime() < time) {
            x0 = p->m_nX;
            t0 = p->GetTime();
        } else {
            x1 = p->m_nX;
            t1 = p->GetTime();
            break;
        }
    }
    int x = x0;
    // Interpolating needs a real interval in both time and x. If the bounds coincide or are
    // reversed, or the time is not an ordinary one, the left bound is used as it is.
    if (t0 < t1 && x0 < x1 && time.IsOrdinary()) {
        x = time.Interpolate(x0, t0, x1, t1);
    }
    return pColumn->GetLeftX() + x;
}

// Unlike GetXOfLocation this gives an absolute x. Ticks past the last measure give the right edge
// of the last column, and ticks before the first give its slice at time 0, or the system's own x
// if there is none.
int CSystem::GetXOfTicks(CDurevaDC* pDC, int nTicks) const {
    CScore* pScore = GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    CLocation location;
    if (pConductor != nullptr) {
        pConductor->TicksToLocation(nTicks, location);
    }
    if (const CVerticalMeasure* p = GetVerticalMeasure(location.m_nMeasure)) {
        return p->GetXForTime(pDC, nTicks, nullptr, nullptr);
    }
    if (location.m_nMeasure > GetLastMeasure() && !m_columns.empty()) {
        return m_columns.back()->CalcAbsoluteRect(pDC).right;
    }
    if (!m_columns.empty()) {
        if (CVerticalSlice* p = m_columns.front()->FindSlice(TIMEVALUE(0))) {
            return p->GetAbsolutePosition().x;
        }
    }
    return GetAbsolutePosition().x;
}

// Gives the absolute rectangle of one measure from the top of the first staff in the list to the
// bottom of the last, whether they are hidden or not. It is all zero when the measure is not here
// or there are no staves.
void CSystem::GetMeasureRect(RECT& out, CDurevaDC* pDC, int nMeasure) const {
    int nLeft = 0;
    int nRight = 0;
    out = RECT{0, 0, 0, 0};
    if (GetMeasureXRange(nMeasure, nLeft, nRight) == nullptr || m_staves.empty()) {
        return;
    }
    const POINT a = GetAbsolutePosition();
    const CStaff* pTop = m_staves.front();
    const CStaff* pBottom = m_staves.back();
    out = RECT{a.x + nLeft, a.y + pTop->GetY(), a.x + nRight, a.y + pBottom->GetBottomY(pDC)};
}

// ---- Staves

void CSystem::AppendStaffNode(CStaff* pStaff) {
    m_staves.push_back(pStaff);
}

void CSystem::InsertStaffBefore(CStaff* pStaff, CStaff* pBefore) {
    auto it = std::find(m_staves.begin(), m_staves.end(), pBefore);
    m_staves.insert(it, pStaff);
}

// Unlinks the staff and deletes it only if it still names this system. A staff whose system link
// has been cleared beforehand is only taken out of the list, so its deletion stays with whoever
// cleared the link.
void CSystem::RemoveStaff(CStaff* pStaff, BOOL bKeepReused) {
    auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    QV_ASSERT(it != m_staves.end());
    m_staves.erase(it);
    if (pStaff->GetSystem() == this) {
        pStaff->SetSystem(nullptr);
        pStaff->Delete(FALSE, TRUE, bKeepReused, FALSE);
    }
}

CStaff* CSystem::FindStaffForTrack(CTrack* pTrack) const {
    for (CStaff* p : m_staves) {
        if (p->GetTrack() == pTrack) {
            return p;
        }
    }
    return nullptr;
}

CMeasure* CSystem::GetStaffMeasure(CTrack* pTrack, int nMeasure) const {
    CStaff* pStaff = FindStaffForTrack(pTrack);
    return pStaff != nullptr ? pStaff->GetMeasure(nMeasure) : nullptr;
}

// Staves that are neither hidden nor the conductor's, from top to bottom. The sharing of extra
// spacing, the spread handle and the event lanes all count by this list, so they agree on which
// staff is which.
std::vector<CStaff*> CSystem::ShownMusicStaves() const {
    std::vector<CStaff*> out;
    for (CStaff* p : m_staves) {
        if (!p->IsHidden() && !p->IsConductorStaff()) {
            out.push_back(p);
        }
    }
    return out;
}

int CSystem::CountShownMusicStaves() const {
    return static_cast<int>(ShownMusicStaves().size());
}

int CSystem::CountStaves(BOOL bAllLessConductor, BOOL bWithConductor) const {
    // This mode counts hidden staves too and ignores the second flag. It looks for the conductor
    // staff only at the front of the list. With a conductor staff and four music staves, one of
    // them hidden, it gives 4, while the other mode gives 3, or 4 with a shown conductor staff.
    if (bAllLessConductor) {
        const int n = GetStaffCount();
        return !m_staves.empty() && m_staves.front()->IsConductorStaff() ? n - 1 : n;
    }
    int n = 0;
    for (const CStaff* p : m_staves) {
        if (!p->IsHidden() && (bWithConductor || !p->IsConductorStaff())) {
            ++n;
        }
    }
    return n;
}

// The index counts shown music staves only, so it can differ from GetStaffIndex, which counts all.
// The count is written even when the staff is not among them, but the index is not.
BOOL CSystem::GetVisibleStaffIndex(const CStaff* pStaff, int& nIndex, int& nCount) const {
    const std::vector<CStaff*> shown = ShownMusicStaves();
    nCount = static_cast<int>(shown.size());
    auto it = std::find(shown.begin(), shown.end(), pStaff);
    if (it == shown.end()) {
        return FALSE;
    }
    nIndex = static_cast<int>(it - shown.begin());
    return TRUE;
}

CStaff* CSystem::GetFirstVisibleStaff() const {
    for (CStaff* p : m_staves) {
        if (!p->IsHidden() && !p->IsConductorStaff()) {
            return p;
        }
    }
    return nullptr;
}

// The conductor staff is not skipped here. A system that shows nothing else gives it as the last
// staff while GetFirstVisibleStaff gives null, so callers that need a span test both results.
CStaff* CSystem::GetLastVisibleStaff() const {
    for (auto it = m_staves.rbegin(); it != m_staves.rend(); ++it) {
        if (!(*it)->IsHidden()) {
            return *it;
        }
    }
    return nullptr;
}

CStaff* CSystem::FindConductorStaff() const {
    for (CStaff* p : m_staves) {
        if (p->IsConductorStaff()) {
            return p;
        }
    }
    return nullptr;
}

CStaff* CSystem::GetFirstMusicStaff() const {
    for (CStaff* p : m_staves) {
        if (!p->IsConductorStaff()) {
            return p;
        }
    }
    QV_ASSERT(FALSE);
    return nullptr;
}

// The conductor staff, if present, stands first, so the top music staff is the first or the second
// in the list. A system holding only the conductor staff gives that staff or null, as the flag
// says. Hidden staves are not skipped.
CStaff* CSystem::GetTopStaff(BOOL bAllowConductor) const {
    if (m_staves.empty()) {
        return nullptr;
    }
    CStaff* pFirst = m_staves.front();
    if (!pFirst->IsConductorStaff()) {
        return pFirst;
    }
    if (m_staves.size() == 1) {
        return bAllowConductor ? pFirst : nullptr;
    }
    QV_ASSERT(!m_staves[1]->IsConductorStaff());
    return m_staves[1];
}

CStaff* CSystem::GetBottomStaff() const {
    QV_ASSERT(!m_staves.empty());
    return m_staves.back();
}

// The staff must be in this system. The neighbour may be hidden; GetNextVisibleStaff skips those.
CStaff* CSystem::GetStaffAfter(const CStaff* pStaff) const {
    auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    QV_ASSERT(it != m_staves.end());
    return it + 1 == m_staves.end() ? nullptr : *(it + 1);
}

CStaff* CSystem::GetStaffBefore(const CStaff* pStaff) const {
    auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    QV_ASSERT(it != m_staves.end());
    return it == m_staves.begin() ? nullptr : *(it - 1);
}

CStaff* CSystem::GetNextVisibleStaff(const CStaff* pStaff) const {
    auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    QV_ASSERT(it != m_staves.end());
    for (++it; it != m_staves.end(); ++it) {
        if (!(*it)->IsHidden() && !(*it)->IsConductorStaff()) {
            return *it;
        }
    }
    return nullptr;
}

int CSystem::GetStaffIndex(const CStaff* pStaff) const {
    auto it = std::find(m_staves.begin(), m_staves.end(), pStaff);
    QV_ASSERT(it != m_staves.end());
    return static_cast<int>(it - m_staves.begin());
}

// ---- Brackets and spanning objects

void CSystem::AddBracket(CBracket* pBracket) {
    if (m_pBrackets == nullptr) {
        m_pBrackets = new CBracketList();
    }
    m_pBrackets->m_brackets.push_back(pBracket);
}

// Only unlinks the bracket and does not delete it. At least one bracket must have been added
// before, since the list is made by the first AddBracket.
void CSystem::RemoveBracket(CBracket* pBracket) {
    QV_ASSERT(m_pBrackets != nullptr);
    auto& v = m_pBrackets->m_brackets;
    v.erase(std::remove(v.begin(), v.end(), pBracket), v.end());
}

int CSystem::GetBracketCount() const {
    return m_pBrackets != nullptr ? static_cast<int>(m_pBrackets->m_brackets.size()) : 0;
}

// The index must be below GetBracketCount, which is 0 while no list exists and so keeps callers'
// loops away from the null pointer.
CBracket* CSystem::GetBracket(int i) const {
    return m_pBrackets->m_brackets[static_cast<size_t>(i)];
}

// New segments go to the front, so the list runs from the latest added to the earliest.
void CSystem::AddSpanningObject(CSpanningObject* pSegment) {
    m_spanning.insert(m_spanning.begin(), pSegment);
}

void CSystem::RemoveSpanningObject(CSpanningObject* pSegment) {
    auto it = std::find(m_spanning.begin(), m_spanning.end(), pSegment);
    QV_ASSERT(it != m_spanning.end());
    m_spanning.erase(it);
    // A segment without a parent is only unlinked. Otherwise it is deleted without asking it to
    // leave its parent, as it is out of the list by now.
    if (pSegment->GetParent() != nullptr) {
        pSegment->Delete(FALSE, TRUE, FALSE, TRUE);
    }
}

// ---- Geometry

RECT CSystem::GetRect() const {
    return m_rect;
}

void CSystem::SetRect(int left, int top, int right, int bottom) {
    m_rect = RECT{left, top, right, bottom};
    m_offset.x = left;
    m_size = SIZE{right - left, bottom - top};
}

int CSystem::GetStaffSpan(CDurevaDC* pDC) const {
    const CStaff* pFirst = GetFirstVisibleStaff();
    const CStaff* pLast = GetLastVisibleStaff();
    if (pFirst == nullptr || pLast == nullptr) {
        return 0;
    }
    return pLast->GetBottomY(pDC) - pFirst->GetY();
}

// ---- Layout

void CSystem::PlaceStaves(CDurevaDC*, int left, int top, int right, int bottom, int nStaffGap,
                          const CBlockRegion* pCursor) {
    // 1. The rectangle; the staves start right of the indent and the brackets.
    SetRect(left, top, right, bottom);
    // This has to follow SetRect, which puts the offset back to the plain left edge.
    m_offset.x = left + m_nIndent + m_nBracketWidth;
    m_rect.left = m_offset.x;
    // 2. The extra spacing of an override, shared over the shown music staves.
    const int E = GetExtraStaffSpacing();
    const int n = CountShownMusicStaves();
    // 3. The working outline.
    CBlockRegion working;
    // The outline of what already stands above on the page. Without one, stacking starts from an
    // empty outline.
    if (pCursor != nullptr) {
        working = *pCursor;
    }
    // 4. Each shown staff.
    int i = 0;
    for (CStaff* pStaff : m_staves) {
        if (pStaff->IsHidden()) {
            continue;
        }
        // The height at which this staff's top outline fits against the bottom outline of the
        // staff above, or of the cursor for the first one. It is measured in the cursor's
        // coordinates, not the system's.
        const int h = working.GetStackedHeight(&pStaff->m_topOutline);
        const BOOL bMusic = !pStaff->IsConductorStaff();
        int nShare = 0;
        if (bMusic) {
            if (n >= 2) {
                // The share grows from nothing at the first music staff to all of E at the last,
                // so the extra is spread evenly over the gaps. With E of 100 and three staves the
                // shares are 0, 50 and 100. The product is formed in 64 bits so that it cannot
                // overflow.
                nShare = static_cast<int>(static_cast<long long>(i) * E / (n - 1));
            }
            ++i;
        }
        // Subtracting m_offset.y turns the height into a y relative to the system, so the caller
        // must have set that offset before placing the staves.
        pStaff->SetY(pStaff->GetSpacingAbove() + nShare + h - m_offset.y);
        CBlockRegion next;
        // The next staff stacks on this one's bottom outline at its natural height. The share is
        // left out because it is already a running total and would otherwise be counted again
        // further down. No staff gap follows the conductor staff.
        pStaff->m_bottomOutline.CopyToRaised(&next, h + (bMusic ? nStaffGap : 0));
        working = next;
    }
}

void CSystem::PlaceStavesFixed(CStaffArrangement*, int left, int top, int right, int bottom) {
    SetRect(left, top, right, bottom);
    m_offset.x = left + m_nIndent + m_nBracketWidth;
    m_rect.left = m_offset.x;
    // The staff descriptions keep no fixed offsets of their own: the first staff stands
    // at the rectangle's top, each further one below the fixed heights above it.
    m_offset.y = top;
    m_nTopHeight = 0;
    int y = 0;
    for (CStaff* pStaff : m_staves) {
        if (pStaff->IsHidden()) {
            continue;
        }
        pStaff->SetY(y);
        const CStaffDescription* pDescription = pStaff->GetDescription();
        // A staff without a description takes 640. Three such staves stand at 0, 640 and 1280, and
        // hidden ones take no room.
        y += pDescription != nullptr ? pDescription->GetStaffHeight() : 640;
    }
}

void CSystem::ComputeOutlines(CDurevaDC* pDC) {
    // The outlines must be empty on entry, so ResetOutlines comes before a second computation. At
    // least one staff must be shown.
    QV_ASSERT(m_topOutline.GetFirst() == nullptr && m_bottomOutline.GetFirst() == nullptr);
    CStaff* pFirst = nullptr;
    for (CStaff* p : m_staves) {
        if (!p->IsHidden()) {
            pFirst = p;
            break;
        }
    }
    QV_ASSERT(pFirst != nullptr);
    m_topOutline = pFirst->m_topOutline;
    // Starts with the height of one staff and grows by the distances from staff to staff, giving
    // the span from the top of the first music staff to the bottom of the last. With a staff
    // height of 256 and two distances of 500 it is 1256. GetExtraStaffSpacing measures the
    // override against it.
    m_nNaturalHeight = pDC != nullptr ? pDC->Metrics().staffHeightLog : 256;
    int nTotal = 0;
    CStaff* pPrev = pFirst;
    for (CStaff* p : m_staves) {
        if (p->IsHidden() || p == pFirst) {
            continue;
        }
        const int d = pPrev->m_bottomOutline.GetStackedHeight(&p->m_topOutline);
        nTotal += d;
        // The distance below the conductor staff counts in the total for the outline but not in
        // the natural height, which covers the music staves alone.
        if (!pPrev->IsConductorStaff()) {
            m_nNaturalHeight += d;
        }
        pPrev = p;
    }
    const int nOverride = GetStaffSpacingOverride();
    m_bottomOutline.RemoveAll();
    pPrev->m_bottomOutline.CopyToRaised(&m_bottomOutline, nOverride != 0 ? nOverride : nTotal);
    if (m_nIndent != 0) {
        // The indent is applied last. The system's outlines are copies of the staves' and would be
        // shifted twice if the staves were moved before the copying. The distances above do not
        // depend on it, as all staves move by the same amount.
        m_topOutline.OffsetX(m_nIndent);
        m_bottomOutline.OffsetX(m_nIndent);
        for (CStaff* p : m_staves) {
            p->m_topOutline.OffsetX(m_nIndent);
            p->m_bottomOutline.OffsetX(m_nIndent);
        }
    }
}

void CSystem::ResetOutlines() {
    m_topOutline.RemoveAll();
    m_bottomOutline.RemoveAll();
    for (CStaff* p : m_staves) {
        p->m_topOutline.RemoveAll();
        p->m_contentOutline.RemoveAll();
        p->m_bottomOutline.RemoveAll();
    }
}

// ---- Per-measure overrides

std::vector<CConductorMeasure*> CSystem::GetConductorMeasures() const {
    std::vector<CConductorMeasure*> out;
    CScore* pScore = GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        // One entry per column, null where there is no conductor measure, so the majority is taken
        // over the full number of measures and a missing one counts as no override.
        out.push_back(pConductor != nullptr ? pConductor->GetConductorMeasure(m_nFirstMeasure + i)
                                            : nullptr);
    }
    return out;
}

// A system can hold measures whose stored values differ, for instance after measures have moved
// between systems, so the value most of them share is taken for the whole. No values at all give
// 0.
int CSystem::MajorityValue(const std::vector<int>& values) {
    // Distinct values in order of first appearance, with their counts; no bound.
    std::vector<std::pair<int, int>> tally;
    for (int v : values) {
        auto it =
            std::find_if(tally.begin(), tally.end(), [v](const auto& e) { return e.first == v; });
        if (it == tally.end()) {
            tally.emplace_back(v, 1);
        } else {
            ++it->second;
        }
    }
    int nBest = 0;
    int nBestCount = 0;
    for (const auto& e : tally) {
        // The strict comparison lets the value that appears first win a tie: 0, 40, 40, 0 gives 0,
        // while 40, 0, 0, 40 gives 40.
        if (e.second > nBestCount) {
            nBest = e.first;
            nBestCount = e.second;
        }
    }
    return nBest;
}

int CSystem::GetStaffSpacingOverride() const {
    if (!IsPageView()) {
        return 0;
    }
    std::vector<int> values;
    for (CConductorMeasure* p : GetConductorMeasures()) {
        values.push_back(p != nullptr ? p->GetSystemValue1(GetKey()) : 0);
    }
    return MajorityValue(values);
}

// The override is a wanted total span, so the natural height is taken off it: 1400 against 1256
// leaves 144 to share out. The result is negative when the override is the smaller, which draws
// the staves together. It needs m_nNaturalHeight from ComputeOutlines.
int CSystem::GetExtraStaffSpacing() const {
    const int n = GetStaffSpacingOverride();
    return n != 0 ? n - m_nNaturalHeight : 0;
}

// Writes the value into every conductor measure of the system, so that the majority reading
// returns it whatever the measures held before. The changes are made through the undo manager, and
// each measure's layout is marked as out of date.
void CSystem::SetStaffSpacingOverride(int nValue) {
    CUndoManager* pUndo = GetUndoManager();
    for (CConductorMeasure* p : GetConductorMeasures()) {
        if (p != nullptr) {
            p->SetSystemValue1(pUndo, GetKey(), nValue);
            p->InvalidateLayout(pUndo);
        }
    }
}

int CSystem::GetSystemGapOverride() const {
    if (!IsPageView()) {
        return 0;
    }
    std::vector<int> values;
    for (CConductorMeasure* p : GetConductorMeasures()) {
        values.push_back(p != nullptr ? p->GetSystemValue2(GetKey()) : 0);
    }
    return MajorityValue(values);
}

void CSystem::SetSystemGapOverride(int nValue) {
    CUndoManager* pUndo = GetUndoManager();
    for (CConductorMeasure* p : GetConductorMeasures()) {
        if (p != nullptr) {
            p->SetSystemValue2(pUndo, GetKey(), nValue);
            p->InvalidateLayout(pUndo);
        }
    }
}

BOOL CSystem::HasKeepOnPageMeasure() const {
    if (!IsPageView()) {
        return FALSE;
    }
    // One marked measure is enough here; unlike the spacing values this is not decided by
    // majority.
    for (CConductorMeasure* p : GetConductorMeasures()) {
        if (p != nullptr && p->IsLayoutBreakCSet()) {
            return TRUE;
        }
    }
    return FALSE;
}

// A single measure with a value is enough for FALSE, even if the majority reads as 0, and the view
// mode does not matter. Leftover values that have no visible effect are therefore found too.
BOOL CSystem::HasNoSpacingOverrides() const {
    for (CConductorMeasure* p : GetConductorMeasures()) {
        if (p != nullptr &&
            (p->GetSystemValue1(GetKey()) != 0 || p->GetSystemValue2(GetKey()) != 0)) {
            return FALSE;
        }
    }
    return TRUE;
}

// Sets both values to 0 but does not mark the layouts as out of date, which the two setters do.
void CSystem::ClearSpacingOverrides() {
    CUndoManager* pUndo = GetUndoManager();
    for (CConductorMeasure* p : GetConductorMeasures()) {
        if (p != nullptr) {
            p->SetSystemValue1(pUndo, GetKey(), 0);
            p->SetSystemValue2(pUndo, GetKey(), 0);
        }
    }
}

void CSystem::InvalidateMeasureLayouts() {
    CScore* pScore = GetScore();
    // An empty system has no first and last measure to pass on, so it is left out.
    if (pScore != nullptr && pScore->GetConductor() != nullptr && GetMeasureCount() > 0) {
        pScore->GetConductor()->InvalidateMeasureLayouts(GetUndoManager(), m_nFirstMeasure,
                                                         GetLastMeasure());
    }
}

void CSystem::ClearMeasureLayoutState() {
    for (CConductorMeasure* p : GetConductorMeasures()) {
        if (p != nullptr) {
            p->ClearLayoutState();
        }
    }
}

namespace {

// Whether the conductor measure of one of the system's measures passes the test, asked
// measure by measure up to the first that does: a system of the old layout may hold the
// rest of the song.
template <class Test> BOOL AnyConductorMeasure(const CSystem* pSystem, Test test) {
    CScore* pScore = pSystem->GetScore();
    const CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    if (pConductor == nullptr) {
        return FALSE;
    }
    const int nFirst = pSystem->GetFirstMeasure();
    for (int i = 0; i < pSystem->GetMeasureCount(); ++i) {
        const CConductorMeasure* p = pConductor->GetConductorMeasure(nFirst + i);
        if (p != nullptr && test(*p)) {
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

BOOL CSystem::HasMeasureNeedingLayout() const {
    return AnyConductorMeasure(this,
                               [](const CConductorMeasure& m) { return m.GetLayoutState() == 1; });
}

// State 1 is not counted here but by HasMeasureNeedingLayout. A system can answer yes to both
// through different measures.
BOOL CSystem::HasMeasureNeedingRespacing() const {
    return AnyConductorMeasure(this, [](const CConductorMeasure& m) {
        return m.GetLayoutState() == 2 || m.GetLayoutState() == 3;
    });
}

// ---- Staff measures and staff extents

void CSystem::UpdateStartClefs(CScore* pScore, int nMeasure, BOOL bAtSystemStart) {
    // Hidden staves and the conductor staff are passed over, as is a staff that does not hold the
    // measure.
    for (CStaff* pStaff : ShownMusicStaves()) {
        if (CMeasure* p = pStaff->GetMeasure(nMeasure)) {
            p->UpdateStartClef(pScore, this, bAtSystemStart);
        }
    }
}

void CSystem::UpdateKeySignatures(CScore* pScore, int nMeasure, BOOL bAtSystemStart) {
    for (CStaff* pStaff : ShownMusicStaves()) {
        if (CMeasure* p = pStaff->GetMeasure(nMeasure)) {
            p->UpdateKeySignature(pScore, this, bAtSystemStart);
        }
    }
}

void CSystem::PrepareMeasures(CDurevaDC* pDC) {
    // Hidden staves are included, unlike in most steps of the layout.
    for (CStaff* pStaff : m_staves) {
        for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
            pStaff->GetMeasureAt(i)->LayoutBeams(pDC);
        }
    }
}

void CSystem::LayoutStaffExtents(CDurevaDC* pDC) {
    for (CStaff* pStaff : m_staves) {
        if (pStaff->IsHidden()) {
            continue;
        }
        CTrack* pTrack = pStaff->GetTrack();
        for (CSpanningObject* pSegment : m_spanning) {
            // Only segments of cell row 0 that start and end on this staff's track widen its
            // outlines. One that runs between two tracks belongs to neither staff and would push
            // both apart.
            if (pSegment->GetCellRow() != 0 || pSegment->GetStartTrack() != pTrack ||
                pSegment->GetEndTrack() != pTrack) {
                continue;
            }
            CBlockRegion top;
            CBlockRegion bottom;
            const POINT o = pSegment->GetOffset();
            // A segment's offset is relative to the system and the outlines are relative to the
            // staff, so the staff's y is taken off. The staves' present y must therefore match the
            // one the segments were placed with.
            pSegment->GetDescendentsVerticalExtent(pDC, &top, &bottom, o.x, o.y - pStaff->GetY());
            pStaff->m_topOutline.UnionWith(&top);
            pStaff->m_bottomOutline.UnionWith(&bottom);
        }
    }
}

void CSystem::UpdateAdjustmentBarlineOffsets(CDurevaDC* pDC) {
    for (CVerticalMeasure* pColumn : m_columns) {
        if (pColumn->GetAdjustmentBarlines().empty()) {
            continue;
        }
        const int nColumnX = pColumn->GetAbsolutePosition().x;
        for (CAdjustmentBarline* p : pColumn->GetAdjustmentBarlines()) {
            // The interpolated x is absolute and the barline keeps its x relative to the column.
            // The offset has to be renewed whenever the slices around the barline's time move.
            p->m_nX =
                pColumn->InterpolateX(pDC, p->GetTime(), nullptr, nullptr, nullptr) - nColumnX;
        }
    }
}

// ---- Handles

BOOL CSystem::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const {
    CScore* pScore = GetScore();
    if (pScore == nullptr || !pScore->ShowsLayoutHandles()) {
        return FALSE;
    }
    const CStaff* pFirst = GetFirstVisibleStaff();
    if (pFirst == nullptr) {
        return FALSE;
    }
    const SIZE e = GetHandleExtent(pDC);
    // The move handle is centred across the system on the top line of the first shown music staff.
    // The flag reports whether an override is in force, which Draw passes on as the active state.
    if (nIndex == kMoveHandle) {
        const RECT r = GetLocalRect(pDC, FALSE);
        *pPoint = POINT{r.left + (r.right - r.left) / 2 - e.cx / 2, pFirst->GetY() - e.cy / 2};
        if (pFlag != nullptr) {
            *pFlag = GetSystemGapOverride() != 0;
        }
        return TRUE;
    }
    // The spread handle exists only with two or more shown music staves, since there is no gap to
    // change otherwise. It hangs below the last staff, three head widths left of the staves.
    if (nIndex == kSpreadHandle && CountShownMusicStaves() >= 2) {
        const CStaff* pLast = GetLastVisibleStaff();
        *pPoint = POINT{-3 * pDC->Metrics().headWidthLog - e.cx / 2, pLast->GetBottomY(pDC)};
        if (pFlag != nullptr) {
            *pFlag = GetStaffSpacingOverride() != 0;
        }
        return TRUE;
    }
    return FALSE;
}

BOOL CSystem::DragHandle(CDurevaDC*, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int, int) {
    const POINT now{x - pInfo->grabOffset.x, y - pInfo->grabOffset.y};
    // Each call moves by the difference from the last one, so pInfo->last has to be renewed at the
    // end or the movement would add up twice.
    const int dy = now.y - pInfo->last.y;
    if (pInfo->nHandle == kMoveHandle) {
        m_offset.y += dy;
    } else {
        const std::vector<CStaff*> shown = ShownMusicStaves();
        const int n = static_cast<int>(shown.size());
        if (n >= 2) {
            for (int i = 0; i < n; ++i) {
                // The first staff stays and the last follows the mouse fully, with those between
                // in proportion: a dy of 60 moves three staves by 0, 30 and 60. This matches the
                // way PlaceStaves shares out the override.
                shown[static_cast<size_t>(i)]->SetY(shown[static_cast<size_t>(i)]->GetY() +
                                                    i * dy / (n - 1));
            }
        }
    }
    pInfo->last = now;
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

void CSystem::OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo) {
    // The whole distance from where the drag began, unlike the single steps in DragHandle.
    const int nTotal = pInfo->last.y - pInfo->start.y;
    if (pInfo->nHandle == kMoveHandle) {
        // Added to the value in force, so repeated drags accumulate. It goes into the conductor
        // measures and so outlasts this system object.
        SetSystemGapOverride(GetSystemGapOverride() + nTotal);
        return;
    }
    // The drag has moved the staves already: the span they had before it is the base.
    const int nCurrent = GetStaffSpacingOverride();
    // Without an override, a span of 800 dragged by 60 now measures 860; less 60 it gives the base
    // of 800, and the new override is 860. With an override of 900 the result is 960, whatever the
    // staves measure.
    SetStaffSpacingOverride((nCurrent != 0 ? nCurrent : GetStaffSpan(pDC) - nTotal) + nTotal);
}

// ---- Drawing

void CSystem::Draw(CDurevaDC* pDC) {
    // The spacing marker and the handles are editing feedback of the screen: the paper
    // never shows them.
    CScore* pScore = GetScore();
    if (pScore == nullptr || !pScore->ShowsLayoutHandles() || pDC->GetDC()->IsPrinting()) {
        return;
    }
    DrawSpacingMarker(pDC);
    for (int i = 0; i < 2; ++i) {
        POINT p;
        BOOL bActive = FALSE;
        if (GetHandlePoint(pDC, i, &p, &bActive)) {
            DrawHandles(pDC, p.x, p.y, bActive, (m_dwFlags & kNotationSelected) != 0);
        }
    }
}

void CSystem::DrawSpacingMarker(CDurevaDC* pDC) {
    CDC* pDevice = pDC->GetDC();
    if (pDevice->IsPrinting()) {
        return;
    }
    const CStaff* pFirst = GetFirstVisibleStaff();
    const CStaff* pLast = GetLastVisibleStaff();
    // The marker shows the distance between staves, so it needs two different ones.
    if (pFirst == nullptr || pLast == nullptr || pFirst == pLast) {
        return;
    }
    // 1. Mode and pen.
    pDC->SetMode(4);
    CPen pen(PS_SOLID, 1, (m_dwFlags & kNotationSelected) != 0 ? RGB(0, 0, 255) : RGB(255, 0, 0));
    // The saved state is restored on every way out below, which also takes the pen out of the
    // device before the local pen object is destroyed.
    const int nSaved = pDevice->SaveDC();
    pDevice->SelectObject(&pen);
    // 2. The span.
    const int top = pFirst->GetY();
    const int bottom = pLast->GetBottomY(pDC);
    const int nOverride = GetStaffSpacingOverride();
    const int height = nOverride != 0 ? nOverride : bottom - top;
    const int step = pDC->Metrics().staffHeightLog / 2;
    // 3. The coil.
    const int w = pDC->Metrics().headWidthLog;
    const int x = -3 * w;
    // At least one step stays free at both ends together with the remainder. With a height of 1000
    // and a step of 128 there are (1000 - 256) / 128 = 5 turns; a span too short for one turn
    // draws nothing.
    const int cycles = step > 0 ? (height - 2 * step) / step : 0;
    if (cycles <= 0) {
        pDevice->RestoreDC(nSaved);
        return;
    }
    // The lowest turn starts so that the free length is halved: 1000 less 5 turns of 128 leaves
    // 360, so the coil begins 180 above the bottom.
    const int y0 = bottom - (height - cycles * step) / 2;
    std::vector<POINT> points;
    for (int j = 0; j < cycles; ++j) {
        const int y = y0 - j * step;
        // Each turn climbs 14/8 of a step and then falls back to the start of the next, one step
        // up, which makes the loops overlap. With a step of 128 it climbs 224 and comes back by
        // 96.
        const int up = 14 * step / 8;
        points.push_back(POINT{x, y});
        points.push_back(POINT{x - 2 * w, y});
        points.push_back(POINT{x - 2 * w, y - up});
        points.push_back(POINT{x, y - up});
        // The link to the next turn is left out after the last one. That gives 6 * cycles - 2
        // points, for five turns 28, which is one start point and nine groups of three, the count
        // PolyBezier requires.
        if (j + 1 < cycles) {
            points.push_back(POINT{x + 2 * w, y - up});
            points.push_back(POINT{x + 2 * w, y - 7 * step / 8});
        }
    }
    pDevice->BeginPath();
    pDevice->PolyBezier(points.data(), static_cast<int>(points.size()));
    pDevice->EndPath();
    pDevice->StrokePath();
    // 4. The straight lines.
    pDevice->MoveTo(x, top);
    // The last point is the upper end of the coil, so this line closes the gap between it and the
    // top staff. The one further down does the same from the bottom to the first turn.
    pDevice->LineTo(x, points.back().y);
    pDevice->MoveTo(x, top);
    pDevice->LineTo(0, top);
    pDevice->MoveTo(x, bottom);
    pDevice->LineTo(x, y0);
    pDevice->RestoreDC(nSaved);
}

BOOL CSystem::DrawMeasureRange(CDurevaDC* pDC, int, RECT clip, BOOL bTestClip) {
    if (m_pPage == nullptr) {
        return FALSE;
    }
    // The mark is a local that lasts until the walk has returned, so it must stay ahead of the
    // visit in this scope.
    CPageDrawingMark mark(m_pPage);
    CDrawObjectAndDescendents walk;
    walk.m_pDC = pDC;
    walk.m_clip = clip;
    walk.m_bTestClip = bTestClip;
    // The walk begins at the system itself, so it is given the origin of the parent and not the
    // system's own position.
    walk.m_origin = GetParentOrigin();
    return walk.Visit(this);
}

// ---- Locator

CNotationPtr* CSystem::CreateNotationPtr() {
    return new CSystemPtr(this);
}

// Keeps the first measure number and not the system's address, so the locator can find a system
// again after a new layout has replaced the objects.
CSystemPtr::CSystemPtr(const CSystem* pSystem)
    : CNotationPtr(pSystem), m_nFirstMeasure(pSystem->GetFirstMeasure()) {}

BOOL CSystemPtr::IsEqual(const CNotationPtr* pOther) const {
    // The classes are compared first, since the cast is valid only when the other locator is also
    // one of a system.
    return pOther->GetTargetClass() == GetTargetClass() &&
           static_cast<const CSystemPtr*>(pOther)->m_nFirstMeasure == m_nFirstMeasure;
}

const CRuntimeClass* CSystemPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CSystem);
}

CNotation* CSystemPtr::Find() const {
    // Gives the system that now holds the measure, which after a new layout need not begin with
    // it.
    return m_pScore->FindSystemForMeasure(m_nFirstMeasure);
}

} // namespace QV
