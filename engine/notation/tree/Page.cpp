/*
 * Holds one page of a score as an ordered list of systems plus a separate list of page texts, and
 * deletes both along with itself. Lookups by measure, track or neighbour walk the system list, so
 * its order must follow the measure order. JustifySystems turns the height left on the page into
 * staff and system gaps, and leaves behind the overflow and per-system extra that the size queries
 * read later. HighlightRegion cuts a span of music into one rectangle per system, and
 * ComputeStaffCentres measures the free space between neighbouring staves once they are placed.
 */
#include "engine/notation/tree/Page.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"

#include <algorithm>

namespace QV {

// The runtime class data registered here is what lets GetPageOf search for a CPage and check the
// result with IsKindOf.
IMPLEMENT_DYNAMIC(CPage, CNotation)

CPage::CPage(CScore* pScore, int nFirstMeasure)
    : m_pScore(pScore), m_nFirstMeasure(nFirstMeasure) {}

CPage::CPage(CScore* pScore, int nPageIndex, int nFirstMeasure)
    : m_pScore(pScore), m_nIndex(nPageIndex), m_nFirstMeasure(nFirstMeasure) {}

CPage::~CPage() {
    for (CSystem* p : m_systems) {
        // The page link is cut before the deletion, so the system no longer points at a page that
        // is being destroyed. RemoveSystem relies on the same link to tell a detached system from
        // an attached one.
        p->SetPage(nullptr);
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
    for (CNotation* p : m_pageTexts) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

CNotation* CPage::GetParent() const {
    return m_pScore;
}

POINT CPage::GetOffset() const {
    return POINT{m_content.left, m_content.top};
}

int CPage::GetContentWidth() const {
    if (m_content.right == m_content.left && m_pScore != nullptr) {
        // A page whose content rectangle was never set takes the score's page size.
        return m_pScore->GetPageWidth();
    }
    return m_content.right - m_content.left;
}

// Width and height fall back to the score separately, so a rectangle with a width but no height
// takes only its height from the score.
int CPage::GetContentAreaHeight() const {
    if (m_content.bottom == m_content.top && m_pScore != nullptr) {
        return m_pScore->GetPageHeight();
    }
    return m_content.bottom - m_content.top;
}

RECT CPage::GetLocalRect(CDurevaDC*, BOOL) const {
    // The overflow left by the last JustifySystems is part of the height, so a page that grew
    // outside page view also reports the larger rectangle.
    return RECT{0, 0, GetContentWidth(), GetContentAreaHeight() + m_nOverflow};
}

BOOL CPage::ListDescendents(CListDescendentInfo* pInfo) {
    // The loops run over copies, because a visitor may remove the visited object from the page and
    // that would invalidate iterators or shift indices in the live lists. Direction reverses the
    // order inside each list only: going backward, three systems are visited as 2, 1, 0, but the
    // texts still come after the systems. The first visit that returns FALSE ends the whole walk.
    const std::vector<CSystem*> systems = m_systems;
    const std::vector<CNotation*> texts = m_pageTexts;
    const int n = static_cast<int>(systems.size());
    for (int i = 0; i < n; ++i) {
        if (!pInfo->Visit(systems[static_cast<size_t>(pInfo->m_bForward ? i : n - 1 - i)])) {
            return FALSE;
        }
    }
    const int t = static_cast<int>(texts.size());
    for (int i = 0; i < t; ++i) {
        if (!pInfo->Visit(texts[static_cast<size_t>(pInfo->m_bForward ? i : t - 1 - i)])) {
            return FALSE;
        }
    }
    return TRUE;
}

void CPage::Delete(BOOL, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    if (bDeleteChildren) {
        // Copied because deleting a child can lead back into the page and change the live list
        // while the loop is running.
        const std::vector<CSystem*> systems = m_systems;
        for (CSystem* p : systems) {
            p->SetPage(nullptr);
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
        const std::vector<CNotation*> texts = m_pageTexts;
        for (CNotation* p : texts) {
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
    }
    ClearChildLinks();
    // The object is gone after this line, so neither this method nor its caller may touch the page
    // again.
    delete this;
}

int CPage::GetMeasureNumber() const {
    // An empty page has no first system to ask and answers -1.
    return m_systems.empty() ? -1 : m_systems.front()->GetMeasureNumber();
}

// ---- Systems

CSystem* CPage::CreateSystem(int nFirstMeasure, CStaffArrangement* pArrangement, CSystem* pAfter) {
    auto* pSystem = new CSystem(this, nFirstMeasure, pArrangement);
    // Without pAfter the system goes to the end. With systems A and B, passing A gives A, new, B.
    // A pAfter that is not on this page puts the new system at the front.
    if (pAfter == nullptr) {
        m_systems.push_back(pSystem);
    } else {
        auto it = std::find(m_systems.begin(), m_systems.end(), pAfter);
        m_systems.insert(it == m_systems.end() ? m_systems.begin() : it + 1, pSystem);
    }
    return pSystem;
}

// Sets the first measure but leaves the system's page link as it is, unlike AddSystem, which sets
// the link and leaves the measure alone. A pBefore that is not on this page puts the system at the
// front.
void CPage::InsertSystem(int nFirstMeasure, CSystem* pSystem, CSystem* pBefore) {
    pSystem->SetFirstMeasure(nFirstMeasure);
    if (pBefore == nullptr) {
        m_systems.push_back(pSystem);
        return;
    }
    auto it = std::find(m_systems.begin(), m_systems.end(), pBefore);
    m_systems.insert(it == m_systems.end() ? m_systems.begin() : it, pSystem);
}

void CPage::AddSystem(CSystem* pSystem) {
    pSystem->SetPage(this);
    m_systems.push_back(pSystem);
}

void CPage::RemoveSystem(CSystem* pSystem, BOOL bKeepReused) {
    auto it = std::find(m_systems.begin(), m_systems.end(), pSystem);
    QV_ASSERT(it != m_systems.end());
    m_systems.erase(it);
    if (m_systems.empty()) {
        m_systems.shrink_to_fit();
    }
    // The system is already off the list here. A null page link means it was detached elsewhere,
    // so it is only unlisted; otherwise the link is cut and the system deleted, and the caller's
    // pointer must not be used afterwards.
    if (pSystem->GetPage() != nullptr) {
        pSystem->SetPage(nullptr);
        pSystem->Delete(FALSE, TRUE, bKeepReused, TRUE);
    }
}

CSystem* CPage::GetSystem(int i) const {
    return i >= 0 && i < GetSystemCount() ? m_systems[static_cast<size_t>(i)] : nullptr;
}

int CPage::GetSystemIndex(const CSystem* pSystem) const {
    auto it = std::find(m_systems.begin(), m_systems.end(), pSystem);
    return it == m_systems.end() ? -1 : static_cast<int>(it - m_systems.begin());
}

CSystem* CPage::GetPreviousSystem(const CSystem* pSystem, BOOL bAcrossPages) const {
    const int i = GetSystemIndex(pSystem);
    QV_ASSERT(i >= 0);
    // The system must be on this page. Only the first one needs the score, and then just the page
    // directly before is asked.
    if (i > 0) {
        return m_systems[static_cast<size_t>(i - 1)];
    }
    if (!bAcrossPages || m_pScore == nullptr) {
        return nullptr;
    }
    CPage* pPage = m_nIndex > 0 ? m_pScore->GetPage(m_nIndex - 1) : nullptr;
    return pPage != nullptr ? pPage->GetLastSystem() : nullptr;
}

CSystem* CPage::GetNextSystem(const CSystem* pSystem, BOOL bAcrossPages) const {
    const int i = GetSystemIndex(pSystem);
    QV_ASSERT(i >= 0);
    if (i + 1 < GetSystemCount()) {
        return m_systems[static_cast<size_t>(i + 1)];
    }
    // A negative index means the page has no known place in the score. Without this test an index
    // of -1 would make m_nIndex + 1 equal 0 and return the score's first page as the next one.
    if (!bAcrossPages || m_pScore == nullptr || m_nIndex < 0) {
        return nullptr;
    }
    CPage* pPage =
        m_nIndex + 1 < m_pScore->GetPageCount() ? m_pScore->GetPage(m_nIndex + 1) : nullptr;
    return pPage != nullptr ? pPage->GetFirstSystem() : nullptr;
}

CStaff* CPage::FindStaffForTrack(CTrack* pTrack) const {
    // A track can be hidden in one system and shown in a later one, so a hidden staff does not end
    // the search. The result is the topmost visible staff, or null.
    for (CSystem* pSystem : m_systems) {
        CStaff* pStaff = pSystem->FindStaffForTrack(pTrack);
        if (pStaff != nullptr && !pStaff->IsHidden()) {
            return pStaff;
        }
    }
    return nullptr;
}

// ---- Measures

int CPage::GetMeasureCount() const {
    // The stored count serves only while the page has no systems; after that the sum over the
    // systems decides and m_nMeasureCount is ignored.
    if (m_systems.empty()) {
        return m_nMeasureCount;
    }
    int n = 0;
    for (const CSystem* p : m_systems) {
        n += p->GetMeasureCount();
    }
    return n;
}

// Needs at least one system, and the systems must follow one another without gaps: if the first
// starts at measure 0 and holds 4, the second must start at 4. A measure before or after the page
// gives null.
CSystem* CPage::FindSystemForMeasure(int nMeasure) const {
    QV_ASSERT(!m_systems.empty());
    if (nMeasure < m_systems.front()->GetFirstMeasure()) {
        return nullptr;
    }
    int nNext = m_systems.front()->GetFirstMeasure();
    for (CSystem* p : m_systems) {
        QV_ASSERT(p->GetFirstMeasure() == nNext);
        if (p->HoldsMeasure(nMeasure)) {
            return p;
        }
        nNext = p->GetFirstMeasure() + p->GetMeasureCount();
    }
    return nullptr;
}

// Unlike FindSystemForMeasure, this accepts an empty page and does not check that the systems are
// contiguous.
CMeasure* CPage::GetStaffMeasure(CTrack* pTrack, int nMeasure) const {
    for (CSystem* p : m_systems) {
        if (p->HoldsMeasure(nMeasure)) {
            return p->GetStaffMeasure(pTrack, nMeasure);
        }
    }
    return nullptr;
}

// Drops the first n measures: whole systems while they fit, then the rest from the front of the
// next one. With systems of 4, 3 and 5 measures and n = 6, the first system goes, 2 remain, and
// the second system loses its 2 leading measures.
void CPage::RemoveRepaginatedMeasures(int n) {
    int nLeft = std::min(n, GetMeasureCount());
    while (nLeft > 0 && !m_systems.empty() && m_systems.front()->GetMeasureCount() <= nLeft) {
        CSystem* pSystem = m_systems.front();
        // The count is read before Delete, since the system may no longer exist afterwards.
        nLeft -= pSystem->GetMeasureCount();
        pSystem->Delete(TRUE, TRUE, TRUE, TRUE);
        if (!m_systems.empty() && m_systems.front() == pSystem) {
            // A system kept for reuse does not delete itself: it leaves the page whole.
            m_systems.erase(m_systems.begin());
            pSystem->SetPage(nullptr);
        }
    }
    if (nLeft > 0 && !m_systems.empty()) {
        m_systems.front()->RemoveLeadingMeasures(nLeft);
    }
    // Advances by the full n, not by the number clamped to the page's measures: with 4 measures
    // and n = 6 the first measure still moves by 6.
    m_nFirstMeasure += n;
}

// ---- Geometry

int CPage::GetMaxSqueeze() const {
    // A squeeze is stored as a negative number. Values of -10, 5 and -30 give 30, and a page
    // without negative values gives 0.
    int nMax = 0;
    for (const CSystem* p : m_systems) {
        nMax = std::max(nMax, -p->m_nSqueeze);
    }
    return nMax;
}

int CPage::GetContentHeight() const {
    // This is the height of the tallest system, not the sum of them all. It includes
    // m_nStaffExtra, so the result depends on the last JustifySystems.
    int nMax = 0;
    for (const CSystem* p : m_systems) {
        nMax = std::max(nMax, p->m_nStaffExtra + p->m_topOutline.GetMaxHeight() +
                                  p->m_bottomOutline.GetMaxHeight());
    }
    return nMax;
}

void CPage::GetLocationPoint(POINT& out, CDurevaDC* pDC, CStaff* pStaff, const CLocation& location,
                             int dx, int dy) const {
    // The staff must belong to a system. The x is assembled from a position inside the system, the
    // name column and the left content edge, while the y starts from the staff's absolute position
    // and needs no such additions.
    CSystem* pSystem = pStaff->GetSystem();
    out.x = pSystem->GetXOfLocation(location, pDC) + m_content.left + pSystem->m_nNameWidth + dx;
    out.y = pStaff->GetAbsoluteY() + dy;
}

// ---- Vertical layout

void CPage::JustifySystems(CDurevaDC* pDC) {
    // 1. The space to distribute.
    int E = GetContentAreaHeight() - m_nUsedHeight;
    // 2. Spacing, limits and weights.
    CStaffArrangement* pArrangement = GetStaffArrangement();
    // Without an arrangement the spacings stay 0 and the class limits apply. m_nUsedHeight must be
    // up to date before this method runs, because the space to share is measured against it.
    int nStaffSpacing = 0;
    int nSystemSpacing = 0;
    int nMaxStaff = CStaffArrangement::kMaxStaffSpacing;
    int nMaxSystem = CStaffArrangement::kMaxSystemSpacing;
    if (pArrangement != nullptr) {
        pArrangement->GetStaffAndSystemSpacing(nStaffSpacing, nSystemSpacing);
        pArrangement->GetMaxStaffAndSystemSpacing(nMaxStaff, nMaxSystem);
    }
    int layoutValues[4] = {kSystemGapWeight, kStaffGapWeight, 0, 0};
    if (m_pScore != nullptr) {
        m_pScore->GetLayoutValues(layoutValues);
    }
    const int nSystemWeight = layoutValues[0];
    const int nStaffWeight = layoutValues[1];
    // 3. The stretchable staff gaps; a system of the conductor staff alone has none.
    int G = 0;
    for (const CSystem* p : m_systems) {
        // A system with its own staff spacing gets no share of the staff gaps in step 8, so
        // counting it here would reserve space that nobody uses.
        if (p->GetStaffSpacingOverride() == 0) {
            G += std::max(0, p->CountStaves(FALSE, FALSE) - 1);
        }
    }
    // 4. Systems that do not fit keep their staves at the least distance their notes allow:
    // outside page view the page grows by what they need, on a printed page they run over
    // its bottom margin. A gap that shrank below that distance would lay staves over one
    // another.
    m_nOverflow = 0;
    const BOOL bPageView = m_pScore != nullptr && m_pScore->IsPageView();
    // With an area of 1000 and a used height of 1200, E is -200. Outside page view the overflow
    // becomes 200, in page view it stays 0, and in both cases E = 0 makes the gaps below come out
    // as 0.
    if (E < 0) {
        m_nOverflow = bPageView ? 0 : -E;
        E = 0;
    }
    // 5. The gaps.
    const int S = GetSystemCount();
    // D is the total weight of the gaps. With 3 systems, 4 staff gaps, a system weight of 2 and a
    // staff weight of 1, D is 2*2 + 4*1 = 8. For E = 800 a staff gap is 100 and a system gap 200,
    // and 2*200 + 4*100 uses up the 800. The products are 64-bit so they cannot overflow before
    // the division.
    const long long D =
        static_cast<long long>(S - 1) * nSystemWeight + static_cast<long long>(G) * nStaffWeight;
    int nStaffGap = 0;
    int nSystemGap = 0;
    // D is 0 when, for instance, a single system has no stretchable staff gap; both gaps then stay
    // 0.
    if (D != 0) {
        nStaffGap = static_cast<int>(static_cast<long long>(nStaffWeight) * E / D);
        nSystemGap = static_cast<int>(static_cast<long long>(nSystemWeight) * E / D);
    }
    // 6. Limits.
    if (nStaffGap > nMaxStaff) {
        nSystemGap = static_cast<int>(static_cast<long long>(nSystemGap) * nMaxStaff / nStaffGap);
        nStaffGap = nMaxStaff;
    }
    nSystemGap = std::min(nSystemGap, nMaxSystem);
    // 7. The cursor.
    const int nWidth = GetContentWidth();
    // The cursor is the lower outline of what has been placed so far. Each system is stacked
    // against that shape rather than against a flat line.
    CBlockRegion cursor(0, nWidth, 1);
    // 8. Each system.
    for (CSystem* pSystem : m_systems) {
        const BOOL bOverride = pSystem->GetStaffSpacingOverride() != 0;
        const int nStaffExtra =
            bOverride ? 0 : std::max(0, pSystem->CountStaves(FALSE, FALSE) - 1) * nStaffGap;
        // Kept on the system for GetContentHeight. A system with four counted staves and a gap of
        // 100 gets 300.
        pSystem->m_nStaffExtra = nStaffExtra;
        // The y found here divides the system: its top outline reaches up to y - nTopHeight, and
        // its bottom outline plus the staff extra reaches down from y.
        const int y = cursor.GetStackedHeight(&pSystem->m_topOutline);
        const int nTopHeight = pSystem->m_topOutline.GetMaxHeight();
        pSystem->SetPlacement(y, nTopHeight);
        pSystem->PlaceStaves(pDC, 0, y - nTopHeight, nWidth,
                             y + pSystem->m_bottomOutline.GetMaxHeight() + nStaffExtra,
                             bOverride ? 0 : nStaffGap, &cursor);
        pSystem->ClearMeasureLayoutState();
        CBlockRegion next;
        // The next system is stacked on this one's bottom outline, moved down by its position, its
        // staff extra, the fixed spacing and the shared gap. PlaceStaves receives the old cursor,
        // so the replacement must come after that call.
        pSystem->m_bottomOutline.CopyToRaised(&next, nSystemSpacing + y + nStaffExtra + nSystemGap);
        cursor = next;
    }
}

void CPage::StackSystemsFixed(CDurevaDC*, CStaffArrangement* pArrangement) {
    // Each system gets the same height, whatever its notes need. With a staff height sum of 300
    // and a spacing of 50, the tops lie at 0, 350 and 700. The staff spacing is fetched only
    // because the call returns both values.
    const int h = pArrangement != nullptr ? pArrangement->GetVisibleStaffHeightSum() : 0;
    int nSystemSpacing = 0;
    int nStaffSpacing = 0;
    if (pArrangement != nullptr) {
        pArrangement->GetStaffAndSystemSpacing(nStaffSpacing, nSystemSpacing);
    }
    const int nGap = nSystemSpacing;
    int y = 0;
    for (CSystem* pSystem : m_systems) {
        pSystem->PlaceStavesFixed(pArrangement, 0, y, GetContentWidth(), y + h);
        y += h + nGap;
    }
}

// ---- Page texts

void CPage::RemovePageText(CNotation* pText, BOOL bKeepReused) {
    // The text must be on the page. It leaves the list first and is deleted only if it still has a
    // parent, so a text that is already detached is merely unlisted.
    auto it = std::find(m_pageTexts.begin(), m_pageTexts.end(), pText);
    QV_ASSERT(it != m_pageTexts.end());
    m_pageTexts.erase(it);
    if (pText->GetParent() != nullptr) {
        pText->Delete(FALSE, TRUE, bKeepReused, TRUE);
    }
}

int CPage::GetPageNumber() const {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    // The arrangement supplies the number of the page with index 0: a value of 5 makes the page
    // with index 2 number 7. Without an arrangement numbering starts at 1.
    return (pArrangement != nullptr ? pArrangement->GetPageValue() : 1) + m_nIndex;
}

BOOL CPage::IsEvenPage() const {
    BOOL bEven = GetPageNumber() % 2 == 0;
    if (CStaffArrangement* pArrangement = GetStaffArrangement()) {
        int nUnits = 0;
        int margins[6] = {};
        BOOL bFlag = FALSE;
        pArrangement->GetPageMargins(nUnits, margins, bFlag);
        // The flag from the margin settings swaps the two sides, so page 3 then counts as even.
        if (bFlag) {
            bEven = !bEven;
        }
    }
    return bEven;
}

// ---- Drawing support

void CPage::SetLocked(BOOL bLocked) {
    if (m_pScore == nullptr) {
        m_bLocked = bLocked;
        return;
    }
    // The page flag and the score's drawing state change under one lock, so code holding the same
    // lock cannot see one changed without the other.
    m_pScore->Lock();
    m_bLocked = bLocked;
    m_pScore->SetDrawing(bLocked);
    m_pScore->Unlock();
}

void CPage::SetPrintSelection(BOOL bOn) {
    // The second argument of ModifyFlags asks for clearing, hence the negation.
    ModifyFlags(kNotationPrintSelection, !bOn);
}

void CPage::SetPrintSelection(BOOL bSet, BOOL bWithPageTexts) {
    // Only two FALSE arguments clear the mark, and that reaches the page and its descendants. In
    // the other cases the page itself is marked, even when bSet is FALSE and only the texts are
    // wanted; the texts follow bWithPageTexts, and the systems are not marked here.
    if (!bSet && !bWithPageTexts) {
        HighlightObjectAndDescendents(kNotationPrintSelection, TRUE, TRUE, nullptr, nullptr, FALSE);
        return;
    }
    ModifyFlags(kNotationPrintSelection, FALSE);
    if (bWithPageTexts) {
        for (CNotation* p : m_pageTexts) {
            p->HighlightObjectAndDescendents(kNotationPrintSelection, FALSE, TRUE, nullptr, nullptr,
                                             FALSE);
        }
    }
}

// Returns null for an object that is not inside a page, so callers must test the result.
CPage* CPage::GetPageOf(const CNotation* pObject) {
    CNotation* p = pObject->FindAncestor(RUNTIME_CLASS(CPage));
    QV_ASSERT(p == nullptr || p->IsKindOf(RUNTIME_CLASS(CPage)));
    return static_cast<CPage*>(p);
}

// ---- Region highlighting

namespace {

TIMEVALUE MeterLengthOf(const CScore* pScore, int nMeasure) {
    const CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    const CConductorMeasure* p =
        pConductor != nullptr ? pConductor->GetConductorMeasure(nMeasure) : nullptr;
    // Without a conductor or a measure entry a fixed length of 1920 stands in, so a region end can
    // still be computed.
    return p != nullptr ? p->GetMeter().GetLength() : TIMEVALUE(1920);
}

// The measure decides first and the offset only within the same measure. Equal locations are not
// before each other, so clamping leaves a location that lies exactly on the limit unchanged.
bool IsBefore(const CLocation& a, const CLocation& b) {
    return a.m_nMeasure < b.m_nMeasure || (a.m_nMeasure == b.m_nMeasure && a.m_offset < b.m_offset);
}

// The absolute x of the barline that opens the column's measure: the end barline of the
// system's previous column, or the column's own start barline; the column's x without one.
int OpeningBarlineX(const CSystem* pSystem, const CVerticalMeasure* pColumn) {
    const CVerticalMeasure* pPrevious =
        pSystem->GetVerticalMeasure(pColumn->GetMeasureNumber() - 1);
    // The column's own start barline is tried only when there is no previous column in the system.
    // If the previous column exists but has no usable end barline, the column's x is returned
    // directly.
    const CVerticalSlice* pSlice =
        pPrevious != nullptr
            ? pPrevious->FindSlice(
                  TIMEVALUE(TIMEVALUE::kEndSentinel, TIMEVALUE::kEndOrder, 0, false))
            : pColumn->FindSlice(TIMEVALUE(TIMEVALUE::kStartSentinel, 5, 0, false));
    if (pSlice != nullptr && pSlice->GetFirstObject() != nullptr) {
        return pSlice->GetAbsolutePosition().x;
    }
    return pColumn->GetAbsolutePosition().x;
}

int XOfRegionEnd(CDurevaDC* pDC, const CSystem* pSystem, const CLocation& l, BOOL bRight) {
    const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(l.m_nMeasure);
    QV_ASSERT(pColumn != nullptr);
    // Offset 0 is taken to the opening barline instead of the first note, so a highlight covers
    // the space before that note, and a region ending at offset 0 stops at the barline.
    if (l.m_offset <= TIMEVALUE(0)) {
        return OpeningBarlineX(pSystem, pColumn);
    }
    int left = 0;
    int right = 0;
    pColumn->GetXAtTime(pDC, l.m_offset, &left, &right);
    return bRight ? right : left;
}

} // namespace

// Clamps the region to the page and then to each system. With systems holding measures 0-3, 4-7
// and 8-11, a region from measure 2 to 9 becomes three rectangles: 2-3, 4-7 and 8-9. A region that
// ends before the page passes the first test, but each system is then skipped because it starts
// after the end.
void CPage::HighlightRegion(CDurevaDC* pDC, COLORREF colour, CStaffArrangement* pArrangement,
                            CTrack* pFromTrack, CTrack* pToTrack, const CLocation& fromIn,
                            const CLocation& toIn, CNotationWindow* pWindow, BOOL bNoFill) {
    // 1. A region after the page.
    if (m_systems.empty() || fromIn.m_nMeasure > GetLastMeasure()) {
        return;
    }
    // 2. The mode and the brush.
    pDC->SetMode(4);
    CBrush brush(colour);
    // 3. The region on the page.
    const CLocation pageStart(m_nFirstMeasure, TIMEVALUE(0));
    // The end limit is the full meter length of the last measure, so a region running past the
    // page is painted through that whole measure.
    const CLocation pageEnd(GetLastMeasure(), MeterLengthOf(m_pScore, GetLastMeasure()));
    const CLocation from = IsBefore(fromIn, pageStart) ? pageStart : fromIn;
    const CLocation to = IsBefore(pageEnd, toIn) ? pageEnd : toIn;
    // 4. Each system the region reaches.
    for (CSystem* pSystem : m_systems) {
        if (pSystem->GetFirstMeasure() > to.m_nMeasure ||
            pSystem->GetLastMeasure() < from.m_nMeasure) {
            continue;
        }
        const CLocation sysStart(pSystem->GetFirstMeasure(), TIMEVALUE(0));
        const CLocation sysEnd(pSystem->GetLastMeasure(),
                               MeterLengthOf(m_pScore, pSystem->GetLastMeasure()));
        const CLocation s = IsBefore(from, sysStart) ? sysStart : from;
        const CLocation e = IsBefore(sysEnd, to) ? sysEnd : to;
        // The shown staves from the staff of the first track to that of the last.
        CStaff* pTop = nullptr;
        CStaff* pBottom = nullptr;
        bool bInside = false;
        POSITION pos = nullptr;
        // Walks the staves in arrangement order, so pFromTrack has to come no later than pToTrack.
        // Hidden or absent staves are passed over, which moves the top and bottom inward to the
        // nearest shown staff.
        for (CStaffDescription* p = pArrangement != nullptr ? pArrangement->GetFirstStaff(pos)
                                                            : nullptr;
             p != nullptr; p = pArrangement->GetNextStaff(pos)) {
            if (p->GetTrack() == pFromTrack) {
                bInside = true;
            }
            if (bInside) {
                CStaff* pStaff = pSystem->FindStaffForTrack(p->GetTrack());
                if (pStaff != nullptr && !pStaff->IsHidden()) {
                    if (pTop == nullptr) {
                        pTop = pStaff;
                    }
                    pBottom = pStaff;
                }
            }
            // Tested after the staff has been taken, so the last track is included and a region
            // with the same first and last track still finds its one staff.
            if (bInside && p->GetTrack() == pToTrack) {
                break;
            }
        }
        // Reached when the arrangement is null, the first track is not in it, or none of the
        // staves in range is shown in this system.
        if (pTop == nullptr) {
            continue;
        }
        // 5. The rectangle.
        QV_ASSERT(pSystem->GetVerticalMeasure(s.m_nMeasure) != nullptr);
        QV_ASSERT(pSystem->GetVerticalMeasure(e.m_nMeasure) != nullptr);
        RECT r;
        r.left = XOfRegionEnd(pDC, pSystem, s, FALSE);
        r.right = XOfRegionEnd(pDC, pSystem, e, TRUE);
        const CMeasure* pTopMeasure = pTop->GetMeasure(s.m_nMeasure);
        const CMeasure* pBottomMeasure = pBottom->GetMeasure(e.m_nMeasure);
        r.top =
            pTopMeasure != nullptr ? pTopMeasure->CalcAbsoluteRect(pDC).top : pTop->GetAbsoluteY();
        // Without a measure the bottom comes from the staff: bottom minus Y is its height below
        // its own origin. An absolute y of 500, a bottom of 140 and a Y of 100 give 540.
        r.bottom = pBottomMeasure != nullptr
                       ? pBottomMeasure->CalcAbsoluteRect(pDC).bottom
                       : pBottom->GetAbsoluteY() + pBottom->GetBottomY(pDC) - pBottom->GetY();
        // 6. Paint and invalidate.
        if (!bNoFill) {
            pDC->GetDC()->FillRect(&r, &brush);
        }
        if (pWindow != nullptr) {
            // Works on a copy, since ScaleRect changes its argument. The origin is added after
            // scaling because it is not to be scaled itself. The invalidation also happens with
            // bNoFill, which then only requests a repaint.
            RECT d = r;
            pDC->ScaleRect(d);
            OffsetRect(&d, pDC->GetOriginX(), pDC->GetOriginY());
            pWindow->InvalidateRect(d, FALSE);
        }
    }
}

// ---- The worker's staff centres

void CPage::ComputeStaffCentres(CDurevaDC* pDC) {
    for (CSystem* pSystem : m_systems) {
        // Looks at pairs of neighbouring staves, so the last staff of a system has no partner and
        // its m_nCentreOffset is not written. The staves must already be placed, as their Y values
        // are used.
        for (int i = 0; i + 1 < pSystem->GetStaffCount(); ++i) {
            CStaff* pStaff = pSystem->GetStaff(i);
            const CStaff* pNext = pSystem->GetStaff(i + 1);
            // The staff's content below its top line: the staff row and the rows under it.
            CBlockRegion lower;
            for (int r = CStaff::kStaffRow; r <= 15; ++r) {
                lower.UnionWithRaised(&pStaff->m_rowsBelow[r], pStaff->GetRowOffset(r));
            }
            long long nSum = 0;
            int nCount = 0;
            int nSmallest = 0;
            for (int k = 0; k < pStaff->GetMeasureCount(); ++k) {
                const CMeasure* pMeasure = pStaff->GetMeasureAt(k);
                for (int r = 0; pMeasure != nullptr && r < CMeasure::kRowCount; ++r) {
                    for (CCell* pCell = pMeasure->GetFirstCell(r); pCell != nullptr;
                         pCell = pCell->m_pNextInRow) {
                        const CVerticalSlice* pSlice = pCell->GetSlice();
                        // A cell without a slice has no x position and cannot be measured.
                        if (pSlice == nullptr) {
                            continue;
                        }
                        // Without a device context the cell counts as a single point at its x.
                        RECT rect = pDC != nullptr ? pCell->GetLocalRect(pDC, FALSE) : RECT{};
                        const int x = pSlice->GetXInSystem() + pCell->GetOffset().x;
                        const int nLeft = x + rect.left;
                        const int nRight = x + std::max(rect.left, rect.right);
                        // The free space under this cell, from the staff's lower outline to the
                        // next staff's upper outline. With the next staff at 300 reaching up 40
                        // and this staff at 100 reaching down 90, the gap is 260 - 190 = 70.
                        const int nGap =
                            (pNext->GetY() -
                             pNext->m_contentOutline.GetMaxHeightInRange(nLeft, nRight)) -
                            (pStaff->GetY() + lower.GetMaxHeightInRange(nLeft, nRight));
                        // The first gap is taken as it is; otherwise the initial 0 would win
                        // against all positive gaps.
                        nSmallest = nCount == 0 ? nGap : std::min(nSmallest, nGap);
                        nSum += nGap;
                        ++nCount;
                    }
                }
            }
            int nCentre = 0;
            if (nCount > 0) {
                // Half the average gap, held at least 64 below the smallest gap but never under 0.
                // Gaps of 200 and 100 average 150, so half is 75, and the limit of 100 - 64 lowers
                // it to 36. With a smallest gap of 50 the limit is negative and the result is 0.
                nCentre = static_cast<int>(nSum / nCount / 2);
                nCentre = std::max(0, std::min(nCentre, nSmallest - 64));
            }
            pStaff->m_nCentreOffset = nCentre;
        }
    }
}

} // namespace QV
