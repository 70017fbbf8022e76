/*
 * Keeps one staff of a system: its row of measures and endings, its vertical geometry, its drag
 * handle, its printed name and the step graph of an event lane. Measures are found by their
 * distance from the system's first measure, so the list and the system have to change together.
 * The spacing above is not held here but in the track's measures under the arrangement key, and is
 * read back from there. GetLaneBounds serves both the drawing of the lane and its hit test, so
 * that a click reads the value drawn at that height.
 */
#include "engine/notation/tree/Staff.h"

#include "engine/notation/elements/Bracket.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace QV {

IMPLEMENT_DYNAMIC(CStaff, CNotation)

namespace {

// The song font slot of the instrument names.
constexpr int kNameFontSlot = 11;

int StartTick(const CConductor* pConductor, int nMeasure) {
    // Without a conductor measures have no start, so positions count from tick 0.
    return pConductor != nullptr ? pConductor->GetConductorMeasures()->GetStartTick(nMeasure) : 0;
}

// The layout's grid of event times.
int SnapToGrid(int nTicks, int nGrid) {
    if (nGrid <= 0) {
        return nTicks;
    }
    // Rounds to the nearest multiple, a half going up: on a grid of 120, tick 179 gives 239 / 120
    // = 1 and so 120, while tick 180 gives 240. The sum must not be negative, because the division
    // truncates toward zero; the caller clamps it first.
    return (nTicks + nGrid / 2) / nGrid * nGrid;
}

} // namespace

CStaff::CStaff() = default;

// The members are set before the loop runs because AddMeasure reads the system for the measure
// number and the track for the track measure.
CStaff::CStaff(CSystem* pSystem, int nMeasures, CStaffDescription* pDescription)
    : m_pSystem(pSystem), m_pDescription(pDescription),
      m_pTrack(pDescription != nullptr ? pDescription->GetTrack() : nullptr) {
    for (int i = 0; i < nMeasures; ++i) {
        AddMeasure();
    }
}

CStaff::CStaff(CSystem* pSystem, CTrack* pTrack, int nMeasures)
    : m_pSystem(pSystem), m_pTrack(pTrack) {
    for (int i = 0; i < nMeasures; ++i) {
        AddMeasure();
    }
}

// Frees what the staff still holds. The children are told not to remove themselves from their
// parent, which would change the lists while these loops walk them.
CStaff::~CStaff() {
    for (CMeasure* p : m_measures) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
    for (CNotation* p : m_endings) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
}

CNotation* CStaff::GetParent() const {
    return m_pSystem;
}

CTrack* CStaff::GetTrack() const {
    // The description's track wins and is asked for at each call, so a change there shows at once;
    // m_pTrack counts only for a staff built without a description.
    return m_pDescription != nullptr ? m_pDescription->GetTrack() : m_pTrack;
}

BOOL CStaff::IsConductorStaff() const {
    const CTrack* pTrack = GetTrack();
    return pTrack != nullptr && pTrack->IsConductor();
}

// Answers 0 to 5 lines: a staff type outside that range is clamped, and a staff without a track
// counts as a five-line one.
int CStaff::GetLineCount() const {
    const CTrack* pTrack = GetTrack();
    if (pTrack == nullptr) {
        return 5;
    }
    return std::clamp(pTrack->GetStaffType(), 0, 5);
}

RECT CStaff::GetLocalRect(CDurevaDC*, BOOL) const {
    // While the staff's own width is 0, the width of the system stands in for it. The top is
    // negative because y grows downward from the top line.
    const int nWidth = m_nWidth != 0 || m_pSystem == nullptr ? m_nWidth : m_pSystem->GetWidth();
    return RECT{0, -m_nTopExtent, nWidth, m_nBottomExtent};
}

// Visits measures and then endings, or the reverse order when walking backward, and stops with
// FALSE as soon as a visit refuses. The loops run over copies of the lists, so a visit may add or
// remove children without breaking the iteration; the copies hold plain pointers and do not keep a
// deleted child alive.
BOOL CStaff::ListDescendents(CListDescendentInfo* pInfo) {
    const std::vector<CMeasure*> measures(m_measures.begin(), m_measures.end());
    const std::vector<CNotation*> endings = m_endings;
    if (pInfo->m_bForward) {
        for (CMeasure* p : measures) {
            if (!pInfo->Visit(p)) {
                return FALSE;
            }
        }
        if (!pInfo->m_bSkipAttached) {
            for (CNotation* p : endings) {
                if (!pInfo->Visit(p)) {
                    return FALSE;
                }
            }
        }
        return TRUE;
    }
    for (auto it = endings.rbegin(); it != endings.rend(); ++it) {
        if (!pInfo->Visit(*it)) {
            return FALSE;
        }
    }
    for (auto it = measures.rbegin(); it != measures.rend(); ++it) {
        if (!pInfo->Visit(*it)) {
            return FALSE;
        }
    }
    return TRUE;
}

// Ends the staff's life in a fixed order: leave the system, delete or let go of the children, then
// delete the object itself. No member may be touched after the call. With bKeepReused the measures
// are only dropped from the list and stay alive for whoever reuses them, while the endings are
// still told to delete themselves with that flag passed on.
void CStaff::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) {
    if (bRemoveFromParent) {
        QV_ASSERT(m_pSystem != nullptr);
        CSystem* pSystem = m_pSystem;
        // The parent is cleared before the system is called, so while RemoveStaff runs the staff
        // already counts as having none; the local copy is needed for the call.
        m_pSystem = nullptr;
        pSystem->RemoveStaff(this, bKeepReused);
    }
    if (bDeleteChildren && !bKeepReused) {
        // The measures' cells live in the system's slices, which may stay (a staff that
        // leaves its system): they go with their measures.
        for (CMeasure* p : m_measures) {
            // The cells have to go first, since the measure that leads to them does not outlive
            // its own Delete.
            p->DeleteNotation();
            p->Delete(FALSE, TRUE, FALSE, bNotify);
        }
    }
    // Emptying both lists keeps the destructor, which runs at the end through delete this, from
    // deleting the same children a second time.
    m_measures.clear();
    if (bDeleteChildren) {
        for (CNotation* p : m_endings) {
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
    }
    m_endings.clear();
    delete this;
}

BOOL CStaff::DrawObjectAndDescendents(CDurevaDC* pDC, const RECT* pClip, BOOL bTestClip,
                                      const CRuntimeClass* pEventClass, int nKey, int nOption,
                                      int originX, int originY) {
    // The staff's own walk alone decides the result; what the columns answer is not used. The
    // columns belong to the system and are not among the staff's descendents, so they are drawn by
    // this separate loop, with the sentinel origin in place of the one passed in.
    const BOOL bResult = CNotation::DrawObjectAndDescendents(pDC, pClip, bTestClip, pEventClass,
                                                             nKey, nOption, originX, originY);
    if (m_pSystem != nullptr) {
        for (int i = 0; i < m_pSystem->GetMeasureCount(); ++i) {
            m_pSystem->GetVerticalMeasureAt(i)->DrawObjectAndDescendents(
                pDC, pClip, bTestClip, pEventClass, nKey, nOption, kSentinelOrigin.x,
                kSentinelOrigin.y);
        }
    }
    return bResult;
}

// ---- Staff measures

CMeasure* CStaff::GetMeasure(int nMeasure, int nFirst) const {
    // A first measure of -1 asks for the system's own. With the system starting at measure 5,
    // measure 7 is at index 2; a number before the start or past the end gives null.
    if (nFirst == -1) {
        nFirst = GetFirstMeasure(FALSE);
    }
    const int i = nMeasure - nFirst;
    return i >= 0 && i < GetMeasureCount() ? m_measures[static_cast<size_t>(i)] : nullptr;
}

CMeasure* CStaff::AddMeasure(CMeasure* pMeasure) {
    // The number follows from the count, so it must be taken before the push: a system starting at
    // 5 with 3 measures gives 8 to the next one.
    const int m = GetFirstMeasure(FALSE) + GetMeasureCount();
    if (CTrack* pTrack = GetTrack()) {
        // The staff measure needs its track measure; a track without one yet gets it now.
        if (pTrack->GetMeasure(m, nullptr, false) == nullptr) {
            CSong* pSong = GetSong();
            CUndoManager* pUndo =
                pSong != nullptr && pSong->IsUndoEnabled() ? pSong->GetUndoManager() : nullptr;
            QV_ASSERT(pTrack->GetMeasure(m, pUndo, true) != nullptr);
        }
    }
    if (pMeasure == nullptr) {
        pMeasure = new CMeasure(this, m);
    } else {
        // A measure handed in is adopted as it is; only its staff pointer changes.
        pMeasure->SetStaff(this);
    }
    m_measures.push_back(pMeasure);
    return pMeasure;
}

CMeasure* CStaff::ReplaceMeasure(CMeasure* pOld) {
    // The old measure must be in this staff. The new one takes over the same place in the list, so
    // the indexes of its neighbours hold.
    auto it = std::find(m_measures.begin(), m_measures.end(), pOld);
    QV_ASSERT(it != m_measures.end());
    // The number has to be read while the old measure still exists.
    const int m = pOld->GetMeasureNumber();
    pOld->Delete(FALSE, TRUE, FALSE, TRUE);
    *it = new CMeasure(this, m);
    return *it;
}

// Lets go of up to n measures at the front without deleting them, so the caller must already hold
// them. GetMeasure counts from the system's first measure, which therefore has to rise by the same
// number.
void CStaff::RemoveLeadingMeasures(int n) {
    n = std::clamp(n, 0, GetMeasureCount());
    m_measures.erase(m_measures.begin(), m_measures.begin() + n);
}

// Drops the pointer without deleting the measure; an empty staff stays as it is.
void CStaff::RemoveLastMeasure() {
    if (!m_measures.empty()) {
        m_measures.pop_back();
    }
}

// Adopts a measure at the front. The later ones shift by one index, so the system's first measure
// has to go down by one to match.
void CStaff::PrependMeasure(CMeasure* pMeasure) {
    pMeasure->SetStaff(this);
    m_measures.insert(m_measures.begin(), pMeasure);
}

void CStaff::DeleteAllMeasures(BOOL bDeleteChildren) {
    // The list is moved out before the first delete, so code that runs during the deletes and asks
    // this staff for its measures finds none rather than a half-deleted row.
    const std::deque<CMeasure*> measures = std::move(m_measures);
    m_measures.clear();
    for (CMeasure* p : measures) {
        p->Delete(FALSE, bDeleteChildren, FALSE, TRUE);
    }
}

// Answers 0 without a system. When asked to look past a collapsed group at the front, it answers
// the number that ends the group: a lead of 5 and a count of 4 give 5 + 4 - 1 = 8. Index
// calculations in this class pass FALSE, because the list starts at the system's plain first
// measure.
int CStaff::GetFirstMeasure(BOOL bPastCollapsedGroup) const {
    if (m_pSystem == nullptr) {
        return 0;
    }
    const int nFirst = m_pSystem->GetFirstMeasure();
    if (bPastCollapsedGroup && m_pSystem->GetMeasureCount() > 0) {
        const CVerticalMeasure* p = m_pSystem->GetVerticalMeasureAt(0);
        int nLead = 0;
        int nCount = 0;
        if (p->GetCollapseInfo(nLead, nCount, GetScore()) && nCount > 0) {
            return nLead + nCount - 1;
        }
    }
    return nFirst;
}

int CStaff::GetSystemLastMeasure() const {
    // A staff outside a system can only answer with its own last measure.
    return m_pSystem != nullptr ? m_pSystem->GetLastMeasure() : GetLastMeasure();
}

// ---- Endings

void CStaff::RemoveEnding(CNotation* pEnding) {
    // The ending must be in the list; it is taken out but not deleted.
    auto it = std::find(m_endings.begin(), m_endings.end(), pEnding);
    QV_ASSERT(it != m_endings.end());
    m_endings.erase(it);
}

// Answers the first ending in list order that starts at the measure, or null when there is none.
CNotation* CStaff::FindEnding(int nFirstMeasure) const {
    for (CNotation* p : m_endings) {
        if (p->GetMeasureNumber() == nFirstMeasure) {
            return p;
        }
    }
    return nullptr;
}

// ---- Vertical positions

int CStaff::GetAbsoluteY() const {
    return (m_pSystem != nullptr ? m_pSystem->GetAbsolutePosition().y : 0) + m_nTop;
}

// Gives the distance from the first line to the last, so a single line has height 0. Five lines
// use the stored staff height directly instead of adding up four spaces, each of which may have
// lost a fraction in the conversion from device to logical units.
int CStaff::GetHeightOfLines(CDurevaDC* pDC, int nLines) {
    const CDurevaMetrics& m = pDC->Metrics();
    if (nLines <= 0) {
        return 0;
    }
    if (nLines == 5) {
        return m.staffHeightLog;
    }
    const int nSpace = m.staffSpaceDev * m.windowExtY / m.viewportExtY;
    return (nLines - 1) * nSpace;
}

int CStaff::GetBottomY(CDurevaDC* pDC) const {
    return m_nTop + GetHeightOfLines(pDC, GetLineCount());
}

int CStaff::GetBarlineBottom(CDurevaDC* pDC) const {
    // One line has no height, so its barline would shrink to a point; it gets 64 units below the
    // line instead.
    return GetLineCount() == 1 ? m_nTop + 64 : GetBottomY(pDC);
}

int CStaff::RoundToStaffPosition(int y) {
    // Floor division: above the top line the nearest position lies further up, not
    // toward the staff.
    const int n = y + 16;
    // Positions lie 32 units apart and 16 is added to round to the nearest: y 15 gives 0 and y 16
    // gives 1. Above the top line, y -16 gives n = 0 and position 0, while y -17 gives n = -1 and
    // -((1 + 31) / 32) = -1.
    return n >= 0 ? n / 32 : -((-n + 31) / 32);
}

// Finds a y for the middle of a text row, even when the row is empty. A filled row answers its own
// middle; an empty one is placed between the nearest filled rows on either side, in proportion to
// the row numbers.
int CStaff::GetRowCentre(int nRow, BOOL bBelow) const {
    auto centreOf = [&](int r, int& c) {
        const CBlockRegion& region = bBelow ? m_rowsBelow[r] : m_rowsAbove[r];
        // A row without content has no middle of its own. In that case c is left untouched, so the
        // defaults set by the caller survive a failed try.
        if (region.GetFirst() == nullptr || region.GetMaxHeight() == 0) {
            return false;
        }
        c = m_rowOffsets[r] + (bBelow ? region.GetMaxHeight() / 2 : -region.GetMaxHeight() / 2);
        return true;
    };
    int c = 0;
    if (centreOf(nRow, c)) {
        return c;
    }
    int above = 0;
    int below = 384;
    int nAbove = -1;
    int nBelow = -1;
    // The search upward stops at row 1; row 0 is not considered as a neighbour.
    for (int r = nRow - 1; r >= 1; --r) {
        if (centreOf(r, above)) {
            nAbove = r;
            break;
        }
    }
    for (int r = nRow + 1; r < kRowCount; ++r) {
        if (centreOf(r, below)) {
            nBelow = r;
            break;
        }
    }
    if (nAbove < 0) {
        // With no filled row before it, the row's own offset is the starting point. The row then
        // also counts as its own neighbour, which makes the interpolation step 0 and the offset
        // the result.
        above = m_rowOffsets[nRow];
        nAbove = nRow;
    }
    if (nBelow < 0) {
        // With no filled row after it, the answer is the default of 384, whatever was found
        // before.
        return below;
    }
    if (nBelow == nAbove) {
        return above;
    }
    // For example, filled middles of 100 at row 2 and 200 at row 6 put row 3 at 100 + 100 * 1 / 4
    // = 125.
    return above + (below - above) * (nRow - nAbove) / (nBelow - nAbove);
}

// ---- Staff-level overrides

CStaffArrangement* CStaff::GetArrangementKey() const {
    // The system's arrangement goes first. Reading and writing of spacing both use this key, so a
    // value is found again under the arrangement it was stored for.
    if (m_pSystem != nullptr && m_pSystem->GetArrangement() != nullptr) {
        return m_pSystem->GetArrangement();
    }
    return GetStaffArrangement();
}

BOOL CStaff::IsPageView() const {
    CScore* pScore = GetScore();
    return pScore != nullptr && pScore->IsPageView();
}

CTrackMeasure* CStaff::GetTrackMeasure(int nMeasure) const {
    CTrack* pTrack = GetTrack();
    // A pure lookup: the last argument keeps the track from creating a measure, so null has to be
    // expected.
    return pTrack != nullptr ? pTrack->GetMeasure(nMeasure, nullptr, false) : nullptr;
}

// Outside page view the stored spacing does not apply and the answer is 0. In page view the
// measures may disagree, for instance after their systems were broken differently, so the majority
// value speaks for the staff; a measure without a track measure votes 0.
int CStaff::GetSpacingAbove() const {
    if (!IsPageView()) {
        return 0;
    }
    std::vector<int> values;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        const CTrackMeasure* p = GetTrackMeasure(GetFirstMeasure(FALSE) + i);
        values.push_back(p != nullptr ? p->GetLayoutItemValue(GetArrangementKey()) : 0);
    }
    return CSystem::MajorityValue(values);
}

// Writes the same value into each track measure of the staff, whatever the view, so that the
// majority taken by GetSpacingAbove is this value.
void CStaff::SetSpacingAbove(int nValue) {
    CUndoManager* pUndo = GetUndoManager();
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (CTrackMeasure* p = GetTrackMeasure(GetFirstMeasure(FALSE) + i)) {
            p->SetLayoutItemValue(pUndo, GetArrangementKey(), nValue);
        }
    }
}

// Looks at the measures one by one and not at the majority: a single value other than 0 makes it
// FALSE, even where GetSpacingAbove answers 0. A staff without measures gives TRUE.
BOOL CStaff::HasNoSpacingAbove() const {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        const CTrackMeasure* p = GetTrackMeasure(GetFirstMeasure(FALSE) + i);
        if (p != nullptr && p->GetLayoutItemValue(GetArrangementKey()) != 0) {
            return FALSE;
        }
    }
    return TRUE;
}

void CStaff::ClearSpacingAbove() {
    CUndoManager* pUndo = GetUndoManager();
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CTrackMeasure* p = GetTrackMeasure(GetFirstMeasure(FALSE) + i);
        if (p == nullptr) {
            continue;
        }
        // The item is looked up without creating it and is removed altogether, rather than being
        // set to 0.
        if (CTrackMeasureLayoutItem* pItem = p->GetLayoutItem(GetArrangementKey(), false, pUndo)) {
            p->DeleteLayoutItem(pUndo, pItem);
        }
    }
}

// Adds to each measure's own adjustment, so differences between the measures are kept, unlike
// SetSpacingAbove, which levels them.
void CStaff::AdjustMeasureValue(int nDelta) {
    CUndoManager* pUndo = GetUndoManager();
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (CTrackMeasure* p = GetTrackMeasure(GetFirstMeasure(FALSE) + i)) {
            p->SetSpacingAdjustment(pUndo, p->GetSpacingAdjustment() + nDelta);
        }
    }
}

int CStaff::GetMaxMeasureValue() const {
    int nMax = 0;
    bool bAny = false;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (const CTrackMeasure* p = GetTrackMeasure(GetFirstMeasure(FALSE) + i)) {
            // The first value found replaces the starting 0, so adjustments of -20 and -10 give
            // -10 and not 0. Zero comes back for a staff without track measures.
            nMax = bAny ? std::max(nMax, p->GetSpacingAdjustment()) : p->GetSpacingAdjustment();
            bAny = true;
        }
    }
    return nMax;
}

// ---- Handle

int CStaff::HasHandles() const {
    CScore* pScore = GetScore();
    if (pScore == nullptr || !pScore->ShowsLayoutHandles() || IsConductorStaff() ||
        m_pSystem == nullptr) {
        return 0;
    }
    // The first visible staff has no staff above it to be spaced from, so it gets no handle; the
    // others have one.
    return m_pSystem->GetFirstVisibleStaff() == this ? 0 : 1;
}

BOOL CStaff::GetHandlePoint(CDurevaDC* pDC, int, POINT* pPoint, BOOL* pFlag) const {
    if (HasHandles() == 0) {
        return FALSE;
    }
    // The point is the handle's top left corner, set back by half its size so that the handle is
    // centred on the staff's origin. The flag tells whether spacing is stored, and Draw passes it
    // on as the active state.
    const SIZE e = GetHandleExtent(pDC);
    *pPoint = POINT{-e.cx / 2, -e.cy / 2};
    if (pFlag != nullptr) {
        *pFlag = GetSpacingAbove() != 0;
    }
    return TRUE;
}

BOOL CStaff::DragHandle(CDurevaDC*, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int, int) {
    const POINT now{x - pInfo->grabOffset.x, y - pInfo->grabOffset.y};
    // Moves the staff by the step since the last call, and so last has to be updated afterwards.
    // Nothing is written to the song until OnHandleMoved.
    m_nTop += now.y - pInfo->last.y;
    pInfo->last = now;
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

void CStaff::OnHandleMoved(CDurevaDC*, HANDLEDRAGINFO* pInfo) {
    // Stores the whole drag, from start to last, on top of the present spacing: 30 units and a
    // drag from y 10 to y 42 give 62. Since SetSpacingAbove writes to the staff's measures alike,
    // values that differed before become equal.
    SetSpacingAbove(GetSpacingAbove() + pInfo->last.y - pInfo->start.y);
}

// While layout handles are shown, only the handle can be hit, so a staff without one is never
// selected this way. The handle's rectangle is relative to the staff and is moved to absolute
// coordinates before it is compared; parentOrigin matters only to the ordinary test.
BOOL CStaff::IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                            POINT parentOrigin) const {
    CScore* pScore = GetScore();
    if (pScore == nullptr || !pScore->ShowsLayoutHandles()) {
        return CNotation::IntersectsRect(pDC, bExtended, rect, parentOrigin);
    }
    RECT h;
    if (!GetHandleRect(pDC, 0, &h)) {
        return FALSE;
    }
    const POINT a = GetAbsolutePosition();
    OffsetRect(&h, a.x, a.y);
    RECT out;
    return IntersectRect(&out, &h, &rect);
}

// ---- Drawing

namespace {

constexpr DWORD kNameStaffHiddenFlags = 4 | 8;
// From the top line to the bottom line of five lines, in logical units.
constexpr int kFiveLinesSpan = 4 * 64;

// The name a staff writes in the system's name mode.
std::string NameOfStaff(const CStaff* pStaff, int nMode) {
    const CTrack* pTrack = pStaff != nullptr ? pStaff->GetTrack() : nullptr;
    if (pTrack == nullptr) {
        return std::string();
    }
    return nMode == CSystem::kLongNames ? pTrack->GetName() : pTrack->GetShortName();
}

// The staves that a brace joins show their one instrument's name once, at the middle of
// the brace, when they all carry the same name (a piano read from two tracks of a file):
// the brace's first shown staff writes it there and the others leave it out. Answers
// whether the staff writes its name, and the y (relative to the staff) it writes it at.
bool PlaceStaffName(const CStaff* pStaff, const CSystem* pSystem, const std::string& name,
                    CDC* pDevice, int& y) {
    y = 0;
    for (int b = 0; b < pSystem->GetBracketCount(); ++b) {
        const CBracket* pBrace = pSystem->GetBracket(b);
        // Only braces join names; square brackets leave each staff its own.
        if (pBrace == nullptr || pBrace->IsSquare()) {
            continue;
        }
        const CStaff* pTop = pSystem->FindStaffForTrack(pBrace->GetTopTrack());
        const CStaff* pBottom = pSystem->FindStaffForTrack(pBrace->GetBottomTrack());
        // The brace must span two different staves of this system in the right order, with the
        // asking staff between them; otherwise the next bracket is tried.
        if (pTop == nullptr || pBottom == nullptr || pTop == pBottom ||
            pBottom->GetY() < pTop->GetY() || pStaff->GetY() < pTop->GetY() ||
            pStaff->GetY() > pBottom->GetY()) {
            continue;
        }
        std::vector<const CStaff*> shown;
        bool bSame = true;
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            const CStaff* p = pSystem->GetStaff(i);
            // Collects the staves from top to bottom of the brace that can carry a name. Hidden
            // staves and the conductor staff are left out, so they neither break the match nor
            // move the middle.
            if (p->GetY() < pTop->GetY() || p->GetY() > pBottom->GetY() ||
                (p->GetFlags() & kNameStaffHiddenFlags) != 0 || p->IsConductorStaff()) {
                continue;
            }
            shown.push_back(p);
            bSame = bSame && NameOfStaff(p, pSystem->m_nNameMode) == name;
        }
        // Differing names, or a single staff left to show, need no shared name. If no other brace
        // fits, the staff writes its own name at y 0.
        if (!bSame || shown.size() < 2) {
            continue;
        }
        // Taking the first and last entries as the outer staves relies on the system listing its
        // staves from top to bottom.
        if (shown.front() != pStaff) {
            return false;
        }
        // For example, a last staff 400 units lower gives a span of 400 + 256 = 656, and a text 40
        // units high goes to 328 - 20 = 308.
        const int nSpan = shown.back()->GetY() - pStaff->GetY() + kFiveLinesSpan;
        y = nSpan / 2 - static_cast<int>(pDevice->GetTextExtent(name).cy) / 2;
        return true;
    }
    return true;
}

} // namespace

// Writes the instrument name to the left of the staff, if the system shows names, and then the
// layout handle. Lines and measures are not drawn here.
void CStaff::Draw(CDurevaDC* pDC) {
    if (m_pSystem != nullptr && m_pSystem->m_nNameMode != CSystem::kNoNames) {
        const CTrack* pTrack = GetTrack();
        const std::string name = pTrack == nullptr ? std::string()
                                                   : (m_pSystem->m_nNameMode == CSystem::kLongNames
                                                          ? pTrack->GetName()
                                                          : pTrack->GetShortName());
        // The slot names a font of the song's table, not of the process-wide one.
        const CScore* pScore = GetScore();
        CSong* pSong = pScore != nullptr ? pScore->GetSong() : nullptr;
        if (!name.empty() && pSong != nullptr && pSong->GetFontManager() != nullptr) {
            const CStaffArrangement* pArrangement = GetArrangementKey();
            // The font must be selected before PlaceStaffName, which measures the height of the
            // text with it.
            pDC->SelectTextFont(
                pSong->GetFontManager()->GetGdiFontForSlot(pArrangement, kNameFontSlot));
            CDC* pDevice = pDC->GetDC();
            int y = 0;
            if (PlaceStaffName(this, m_pSystem, name, pDevice, y)) {
                const COLORREF previous =
                    pDevice->SetTextColor(pDC->GetColorForFlagBits(m_dwFlags));
                pDevice->TextOut(-m_pSystem->m_nNameWidth, y, name);
                // The device is shared with whatever is drawn next, so the text colour is put
                // back.
                pDevice->SetTextColor(previous);
            }
        }
    }
    // The layout handle is editing feedback of the screen: the paper never shows it.
    POINT p;
    BOOL bActive = FALSE;
    if (!pDC->GetDC()->IsPrinting() && GetHandlePoint(pDC, 0, &p, &bActive)) {
        DrawHandles(pDC, p.x, p.y, bActive, (m_dwFlags & kNotationSelected) != 0);
    }
}

// ---- Event lane

void CStaff::GetLaneRange(BOOL bTempo, CDurevaDC* pDC, int& nHeight, int& nMiddle) const {
    const int nLines = GetLineCount();
    // The lane reaches beyond the lines: five lines take the height of seven, and three or fewer
    // take four extra instead of two so that the lane does not get too flat. With 64 units a
    // space, five lines give a height of 384 and a middle of 128.
    nHeight = GetHeightOfLines(pDC, nLines + (nLines <= 3 ? 4 : 2));
    nMiddle = GetHeightOfLines(pDC, nLines) / 2;
    if (bTempo && m_pSystem != nullptr) {
        if (const CStaff* pNext = m_pSystem->GetNextVisibleStaff(this)) {
            // A tempo lane is stretched to the next visible staff. Adding d to the height and half
            // of it to the middle leaves the top in place and moves the bottom down by d.
            const int d = pNext->GetAbsoluteY() - GetAbsoluteY();
            nHeight += d;
            nMiddle += d / 2;
        }
    }
}

// Gives the band relative to the staff's top line: a height of 384 around a middle of 128 runs
// from -64 to 320.
void CStaff::GetLaneBounds(BOOL bTempo, CDurevaDC* pDC, int& nTop, int& nBottom,
                           int& nHeight) const {
    int nMiddle = 0;
    GetLaneRange(bTempo, pDC, nHeight, nMiddle);
    nTop = nMiddle - nHeight / 2;
    nBottom = nMiddle + nHeight / 2;
}

namespace {

// The flag word that follows an event's value: the controller events' low-half mark; the
// other continuous kinds carry none.
int LaneFlagWord(const CEventContinuous* pEvent) {
    if (pEvent->IsKindOf(RUNTIME_CLASS(CEventControlChange))) {
        // The cast relies on the kind test before it.
        return static_cast<const CEventControlChange*>(pEvent)->IsLegacyLowHalf() ? 1 : 0;
    }
    return 0;
}

} // namespace

// Draws the graph of one event kind over the staff, from guide lines to a stepped line through the
// events. The last event drawn is left in the track, where the next system picks it up, so systems
// have to be drawn in reading order for the line to carry on correctly.
void CStaff::DrawEventLane(CDurevaDC* pDC, const CDrawObjectAndDescendents* pWalk) {
    if (IsConductorStaff() || IsHidden() || m_pSystem == nullptr ||
        pWalk->m_pEventClass == nullptr) {
        return;
    }
    const BOOL bTempo = pWalk->m_pEventClass == RUNTIME_CLASS(CEventTempo);
    CScore* pScore = GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    CValueKindInfo info;
    if (!CEventContinuous::GetValueKindInfo(pWalk->m_pEventClass, pWalk->m_nEventKey, pConductor,
                                            info) ||
        info.nMax <= info.nMin) {
        return;
    }
    int nTop = 0;
    int nBottom = 0;
    int nHeight = 0;
    GetLaneBounds(bTempo, pDC, nTop, nBottom, nHeight);
    // The system's drawing walk draws the lanes at the system's origin: the band stands at
    // the staff's place within the system.
    const POINT a = m_pSystem->GetAbsolutePosition();
    nTop += GetAbsoluteY() - a.y;
    nBottom += GetAbsoluteY() - a.y;
    CDC* pDevice = pDC->GetDC();
    const int nSaved = pDevice->SaveDC();
    // Guide lines over each measure.
    CPen guide(PS_DOT, 1, RGB(0xFF, 0x80, 0x80));
    pDevice->SelectObject(&guide);
    for (int i = 0; i < m_pSystem->GetMeasureCount(); ++i) {
        const CVerticalMeasure* pColumn = m_pSystem->GetVerticalMeasureAt(i);
        // The guide starts at the slice of time 0, past any room kept at the start of the measure,
        // and falls back to the column's edge if there is no such slice.
        const CVerticalSlice* pStart = pColumn->FindSlice(TIMEVALUE(0));
        const int x0 =
            pStart != nullptr ? pStart->GetAbsolutePosition().x : pColumn->GetAbsolutePosition().x;
        const int x1 =
            pColumn->InterpolateX(pDC, pColumn->GetMeterLength(), nullptr, nullptr, nullptr);
        for (int y : {nTop, nBottom}) {
            pDevice->MoveTo(x0 - a.x, y);
            pDevice->LineTo(x1 - a.x, y);
        }
    }
    // The step graph of the events in the staff's measures.
    CTrack* pTrack = bTempo ? static_cast<CTrack*>(pConductor) : GetTrack();
    CEventStream* pStream = pTrack != nullptr ? pTrack->GetEventStream() : nullptr;
    // Two device pixels in logical units plus 3, with the divisor kept from being 0.
    const int nWidth = pDC->Metrics().windowExtX * 2 / std::max(1, pDC->Metrics().viewportExtX) + 3;
    CPen red(PS_SOLID, nWidth, RGB(0xFF, 0, 0));
    CPen blue(PS_SOLID, nWidth, RGB(0, 0, 0xFF));
    pDevice->SelectObject(&red);
    const int nRange = info.nMax - info.nMin;
    auto yOf = [&](int v) {
        // Larger values lie higher. With values 0 to 127, a bottom of 320 and a height of 384, 127
        // gives -64 and 64 gives 320 - 193 = 127. The product is taken in 64 bits because a wide
        // range times the height could overflow an int.
        return nBottom - static_cast<int>(static_cast<long long>(v - info.nMin) * nHeight / nRange);
    };
    // The graph goes on from the event the track holds recorded (the page's walk records the
    // one before the page; each lane leaves its own last one for the next system).
    int x = 0;
    const BOOL bRecorded = pTrack != nullptr && pTrack->m_pLaneEvent != nullptr;
    // With nothing recorded the line starts at the kind's default value. Clamping keeps a stored
    // value outside the range from leaving the band.
    int y = yOf(std::clamp(bRecorded ? pTrack->m_nLaneValue : info.nDefault, info.nMin, info.nMax));
    pDevice->MoveTo(x, y);
    if (pStream != nullptr && pConductor != nullptr && GetMeasureCount() > 0) {
        const int nFrom = StartTick(pConductor, GetFirstMeasure(FALSE));
        // The range is half open: an event exactly on the start of the following measure belongs
        // to the next system.
        const int nTo = StartTick(pConductor, GetLastMeasure() + 1);
        for (CEvent* e = pStream->GetFirst(); e != nullptr; e = e->GetNext()) {
            // The class must match exactly; an event of a derived class is not drawn.
            if (e->GetRuntimeClass() != pWalk->m_pEventClass || e->GetTime() < nFrom ||
                e->GetTime() >= nTo) {
                continue;
            }
            const auto* pEvent = static_cast<const CEventContinuous*>(e);
            if (!bTempo && pEvent->GetSubType() != pWalk->m_nEventKey) {
                continue;
            }
            // Key pressure is one note's: the walk's option names the pitch.
            if (!bTempo &&
                !pEvent->MatchesGraphKind(
                    CGraphKind{pWalk->m_pEventClass, pWalk->m_nEventKey, pWalk->m_nEventOption})) {
                continue;
            }
            CLocation location;
            pConductor->TicksToLocation(e->GetTime(), location);
            const CVerticalMeasure* pColumn = m_pSystem->GetVerticalMeasure(location.m_nMeasure);
            // A measure without a column here has no x, so its events are neither drawn nor
            // recorded.
            if (pColumn == nullptr) {
                continue;
            }
            const int ex =
                pColumn->InterpolateX(pDC, location.m_offset, nullptr, nullptr, nullptr) - a.x;
            const int ey = yOf(std::clamp(pEvent->GetValue(), info.nMin, info.nMax));
            // Blue while the events carry a flag word, red otherwise.
            pDevice->SelectObject(LaneFlagWord(pEvent) != 0 ? &blue : &red);
            // The old value is held flat up to the event and then jumps: going from 64 at x 100 to
            // 90 at x 300 draws a level line to 300 and an upright one there.
            pDevice->LineTo(ex, y);
            pDevice->LineTo(ex, ey);
            x = ex;
            y = ey;
            // The value is recorded unclamped; the clamp is applied again when it is drawn.
            pTrack->m_pLaneEvent = e;
            pTrack->m_nLaneValue = pEvent->GetValue();
        }
    }
    // The last value holds to the end of the system.
    pDevice->LineTo(m_pSystem->GetWidth(), y);
    // Has to run before the pens go out of scope, since it takes them out of the device.
    pDevice->RestoreDC(nSaved);
}

// Turns a point into a value and a tick of the given event kind, the reverse of DrawEventLane. The
// point is in absolute coordinates. FALSE means there is no measure to hit; a point above or below
// the lane is still accepted and takes the end of the range.
BOOL CStaff::HitTestEventLane(const CRuntimeClass* pEventClass, int nKey, int x, int y,
                              CDurevaDC* pDC, int& nValue, int& nTicks) const {
    if (m_pSystem == nullptr || m_pSystem->GetMeasureCount() == 0) {
        return FALSE;
    }
    // 1. The kind's range and grid; the lane.
    CScore* pScore = GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    CValueKindInfo info;
    CEventContinuous::GetValueKindInfo(pEventClass, nKey, pConductor, info);
    const BOOL bTempo = pEventClass == RUNTIME_CLASS(CEventTempo);
    int nTop = 0;
    int nBottom = 0;
    int nHeight = 0;
    GetLaneBounds(bTempo, pDC, nTop, nBottom, nHeight);
    // 2. The measure: the column before the first one (from the second on) that starts at
    // or right of x.
    const int nCount = m_pSystem->GetMeasureCount();
    // The last column is the answer unless a later start is met. With columns at 0, 400 and 800, x
    // 500 falls in the second; x 400 still counts to the first, and so does a point left of the
    // system.
    int nIndex = nCount - 1;
    for (int i = 1; i < nCount; ++i) {
        if (m_pSystem->GetVerticalMeasureAt(i)->GetAbsolutePosition().x >= x) {
            nIndex = i - 1;
            break;
        }
    }
    const CVerticalMeasure* pColumn = m_pSystem->GetVerticalMeasureAt(nIndex);
    const CMeasure* pMeasure = GetMeasure(pColumn->GetMeasureNumber());
    if (pMeasure == nullptr) {
        return FALSE;
    }
    // 3. The tick of x: the inverse of the column's x of a time, between the ordinary
    // slices around x (or the column's ends at time 0 and at the meter's length).
    int x0 = pColumn->GetAbsolutePosition().x;
    int t0 = 0;
    int x1 = x0 + pColumn->m_nWidth;
    int t1 = pColumn->GetMeterLength().GetTicks();
    for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
        const CVerticalSlice* p = pColumn->GetSlice(i);
        // Slices at start-of-measure times have no tick to measure from and are passed over.
        if (!p->HasOrdinaryTime()) {
            continue;
        }
        const int sx = p->GetAbsolutePosition().x;
        // Slices are taken from left to right: the last one at or before x gives the left end, the
        // first one after it the right end, and the search stops there.
        if (sx <= x) {
            x0 = sx;
            t0 = p->GetTime().GetTicks();
        } else {
            x1 = sx;
            t1 = p->GetTime().GetTicks();
            break;
        }
    }
    int nInMeasure = t0;
    // Two ends at the same x would divide by zero, so the left tick stands. Otherwise, between
    // tick 0 at x 100 and tick 480 at x 300, x 150 gives 50 * 480 / 200 = 120.
    if (x1 > x0) {
        nInMeasure = t0 + static_cast<int>(static_cast<long long>(x - x0) * (t1 - t0) / (x1 - x0));
    }
    // A point right of the last column must not run past the end of its measure.
    nInMeasure = std::min(nInMeasure, pColumn->GetMeterLength().GetTicks());
    const int nStart = StartTick(pConductor, pColumn->GetMeasureNumber());
    // Snapping comes after the measure's start is added, so the grid counts from the start of the
    // song and not from the barline.
    nTicks = std::max(0, SnapToGrid(std::max(0, nStart + nInMeasure), info.nFixed));
    // 4. The value.
    const int r = y - GetAbsoluteY();
    if (r >= nBottom) {
        nValue = info.nMin;
    } else if (r <= nTop) {
        nValue = info.nMax;
    } else {
        // The inverse of the drawing's scale: with a bottom of 320, a height of 384 and values 0
        // to 127, r 128 gives 192 * 127 / 384 = 63.
        nValue = info.nMin + static_cast<int>(static_cast<long long>(nBottom - r) *
                                              (info.nMax - info.nMin) / std::max(1, nHeight));
    }
    if (info.bSwitch) {
        // A switch knows two states, so the lower half becomes 0 and 64 upward becomes 127.
        nValue = nValue > 63 ? 127 : 0;
    }
    return TRUE;
}

// ---- Locator

CNotationPtr* CStaff::CreateNotationPtr() {
    return new CStaffPtr(this);
}

// Remembers the track and the first measure instead of the staff's address, so the place can be
// looked up again after the staff has been deleted and rebuilt. The track itself has to stay
// alive.
CStaffPtr::CStaffPtr(const CStaff* pStaff)
    : CNotationPtr(pStaff), m_pTrack(pStaff->GetTrack()),
      m_nMeasure(pStaff->GetFirstMeasure(FALSE)) {}

BOOL CStaffPtr::IsEqual(const CNotationPtr* pOther) const {
    // Comparing the target classes first is what makes the cast below valid.
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CStaffPtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure;
}

const CRuntimeClass* CStaffPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CStaff);
}

CNotation* CStaffPtr::Find() const {
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    // Asks the score for the staff that now shows the track at this measure. The result starts as
    // null and stays so if the score sets none; the measure found along with it is not used.
    m_pScore->FindStaffAndMeasure(m_pTrack, m_nMeasure, &pStaff, &pMeasure);
    return pStaff;
}

} // namespace QV
