/*
 * Implements the drawn parts of lines that span music, such as slurs, crescendos and pedals. The
 * line's ends, offsets and heights live in one engrave object, and a part in a system draws its
 * share of that line. Parts of a line hang on two chains: m_pNextLinked, which starts at the
 * engrave object's notation object, and the m_pPrevious/m_pFollowing pair set at construction.
 * Layout makes the parts, SetSplitFractions stores which stretch of the line's ticks falls in the
 * system, and GetEndpoints turns that stretch into coordinates. Edits go the other way, through
 * the engrave object with the undo manager. The locators at the end find a part again by track,
 * start location and height.
 */
#include "engine/notation/elements/Spanobj.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Cresc.h"
#include "engine/notation/elements/Octave.h"
#include "engine/notation/elements/Pedal.h"
#include "engine/notation/elements/Shape.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/texts/Freetext.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/sync/Sync.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/elements/Spanobj.cpp"

namespace QV {

IMPLEMENT_DYNAMIC(CSpanningObject, CNotationLinkedToEngrave)

namespace {

// The lock the score shares with its worker, when the system is in a score.
CCriticalSection* LockOf(const CSystem* pSystem) {
    // A null at any step gives a null lock, and the callers below then go on without locking.
    const CPage* pPage = pSystem != nullptr ? pSystem->GetPage() : nullptr;
    const CScore* pScore = pPage != nullptr ? pPage->GetPageScore() : nullptr;
    return pScore != nullptr ? pScore->GetLock() : nullptr;
}

// a + (b - a) x n / d without overflow.
int Interpolate(int a, int b, int n, int d) {
    // A zero denominator yields the first value instead of a division fault. Otherwise the result
    // is truncated toward a: from 100 to 200 at 480/1920 it is 100 + 100 x 480 / 1920 = 125.
    if (d == 0) {
        return a;
    }
    return a + static_cast<int>(static_cast<std::int64_t>(b - a) * n / d);
}

} // namespace

// Sets up the previous/following pair and nothing more: the owner's list and the engrave object's
// chain are joined in Attach, which needs the owner and engrave pointers stored here.
CSpanningObject::CSpanningObject(CSystem* pOwner, CSpanningObject* pPrevious,
                                 CEngraveSpanningObject* pEngrave)
    : m_pOwner(pOwner), m_pPrevious(pPrevious), m_pEngrave(pEngrave) {
    // A part has one follower at most, so the old follower must lose its back link before this
    // part takes the place. Otherwise two parts would name the same previous one.
    if (pPrevious != nullptr) {
        // A part of an earlier layout that followed it no longer does.
        if (pPrevious->m_pFollowing != nullptr) {
            pPrevious->m_pFollowing->m_pPrevious = nullptr;
        }
        pPrevious->m_pFollowing = this;
    }
}

// Each neighbour is changed only if it still points back here, since a later part may have taken
// over the link. The two neighbours are not joined to each other: removing a middle part leaves
// two separate chains.
CSpanningObject::~CSpanningObject() {
    if (m_pPrevious != nullptr && m_pPrevious->m_pFollowing == this) {
        m_pPrevious->m_pFollowing = nullptr;
    }
    if (m_pFollowing != nullptr && m_pFollowing->m_pPrevious == this) {
        m_pFollowing->m_pPrevious = nullptr;
    }
    UnlinkEngrave(FALSE);
}

// Enters the part in the system's list first, then at the tail of the engrave object's chain. With
// a null engrave object the second step does nothing.
void CSpanningObject::Attach() {
    QV_ASSERT(m_pOwner != nullptr);
    m_pOwner->AddSpanningObject(this);
    LinkEngrave(m_pEngrave);
}

CNotation* CSpanningObject::GetParent() const {
    return m_pOwner;
}

// Null without an engrave object, which makes FindInSystem pass the part over for a real track.
CTrack* CSpanningObject::GetStaffContext() const {
    return m_pEngrave != nullptr ? GetStartTrack() : nullptr;
}

// The handles can stick out of the line's own rectangle, so their squares are joined to it.
// HasHandles serves as the loop's count, and a handle whose point can't be had is left out.
// Without a device context the handle size is unknown and the bare rectangle is returned.
RECT CSpanningObject::GetAbsoluteRect(CDurevaDC* pDC) const {
    RECT r = CalcAbsoluteRect(pDC);
    if (pDC == nullptr) {
        return r;
    }
    const SIZE h = HandleSize(pDC);
    for (int i = 0; i < HasHandles(); ++i) {
        POINT p{0, 0};
        if (GetAbsoluteHandlePoint(pDC, i, &p)) {
            const RECT square{p.x, p.y, p.x + h.cx, p.y + h.cy};
            UnionRect(&r, &r, &square);
        }
    }
    return r;
}

// Ends with the object destroyed, so a caller must not touch it afterwards. The flag decides
// whether the system's list is told first; without it the caller has to take care of that list.
// The owner is in place again by the time the destructor runs.
void CSpanningObject::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent) {
        QV_ASSERT(m_pOwner != nullptr);
        CSystem* pOwner = m_pOwner;
        m_pOwner = nullptr;
        pOwner->RemoveSpanningObject(this);
        // The system deletes a part that still names it; this one no longer does.
        m_pOwner = pOwner;
    }
    delete this;
}

// Stores the engrave object and puts this part into its chain: as the head when the chain is
// empty, else behind the last part. A null argument just clears the pointer and leaves the chains
// alone.
void CSpanningObject::LinkEngrave(CEngrave* pEngrave) {
    SetEngrave(pEngrave);
    QV_ASSERT(GetEngrave() == pEngrave);
    if (pEngrave == nullptr) {
        return;
    }
    // The chain may hold parts on pages the window already draws.
    CCriticalSection* pLock = LockOf(m_pOwner);
    // An empty unique_lock owns nothing, so a part outside a score passes through unlocked. When
    // there is a lock, it is held to the end of the method, covering both the walk and the append.
    std::unique_lock<CCriticalSection> guard;
    if (pLock != nullptr) {
        guard = std::unique_lock<CCriticalSection>(*pLock);
    }
    CNotation* pHead = pEngrave->GetNotationObject();
    if (pHead == nullptr) {
        pEngrave->SetNotationObject(this);
        QV_ASSERT(pEngrave->GetNotationObject() == this);
        return;
    }
    // The new tail must have no successor of its own. A leftover one would drag foreign parts into
    // this chain or close it into a loop, and the walks over GetNextPart would not end.
    QV_ASSERT(m_pNextLinked == nullptr);
    auto* p = static_cast<CNotationLinkedToEngrave*>(pHead);
    QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CSpanningObject)));
    while (p->GetNextLinked() != nullptr) {
        p = p->GetNextLinked();
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CSpanningObject)));
    }
    static_cast<CSpanningObject*>(p)->m_pNextLinked = this;
    QV_ASSERT(GetLastLinkedPart() == this);
}

// Changes the pointer alone and leaves the chain as it is; LinkEngrave does the rest. The
// assertion is what backs the unchecked cast.
void CSpanningObject::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveSpanningObject)));
    m_pEngrave = static_cast<CEngraveSpanningObject*>(pEngrave);
}

CEngrave* CSpanningObject::GetEngrave() const {
    return m_pEngrave;
}

// The head of the linked chain stands for the whole line. A part without an engrave object, or
// whose engrave object names no part yet, stands for itself, so the result is not null.
CNotation* CSpanningObject::GetOwnerObject() {
    if (m_pEngrave != nullptr && m_pEngrave->GetNotationObject() != nullptr) {
        return m_pEngrave->GetNotationObject();
    }
    return this;
}

CNotation* CSpanningObject::GetNextPart() const {
    return m_pNextLinked;
}

// Goes to the head through GetOwnerObject, then follows the chain to its end: what comes back is
// the part linked last. GetLastLinkedPart relies on this.
CNotation* CSpanningObject::GetFirstPart() {
    CNotation* p = GetOwnerObject();
    while (p->GetNextPart() != nullptr) {
        p = p->GetNextPart();
    }
    return p;
}

// The const_cast is there because GetFirstPart is not const; the walk itself changes nothing.
CSpanningObject* CSpanningObject::GetLastLinkedPart() const {
    CNotation* p = const_cast<CSpanningObject*>(this)->GetFirstPart();
    QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CSpanningObject)));
    return static_cast<CSpanningObject*>(p);
}

// Follows the links set at construction, not the engrave object's chain. Parts built with a null
// previous part, as CreatePart builds them, are their own first part here even when the line has
// others.
CSpanningObject* CSpanningObject::GetFirstPartByPrevious() {
    CSpanningObject* p = this;
    while (p->m_pPrevious != nullptr) {
        p = p->m_pPrevious;
    }
    return p;
}

CSpanningObject* CSpanningObject::GetLastPartByNext() {
    CSpanningObject* p = this;
    while (p->m_pFollowing != nullptr) {
        p = p->m_pFollowing;
    }
    return p;
}

// Applies the change to the whole line, whichever part is asked. The call is qualified with
// CNotation on purpose: a virtual call would come back into this override for each part and
// recurse without end.
void CSpanningObject::ModifyFlags(DWORD mask, BOOL bClear) {
    for (CNotation* p = GetOwnerObject(); p != nullptr; p = p->GetNextPart()) {
        p->CNotation::ModifyFlags(mask, bClear);
    }
}

// Draws the parts that share this part's page; those on other pages are left out, as the device
// context is for this page.
BOOL CSpanningObject::DrawAll(CDurevaDC* pDC) {
    const CNotation* pPage = FindAncestor(RUNTIME_CLASS(CPage));
    QV_ASSERT(pPage != nullptr);
    BOOL bResult = TRUE;
    for (CNotation* p = GetOwnerObject(); p != nullptr; p = p->GetNextPart()) {
        if (p == this || p->FindAncestor(RUNTIME_CLASS(CPage)) == pPage) {
            // The draw call stands left of the &&, so a failure in one part does not keep the
            // following ones from being drawn, yet the result still reports it.
            bResult = p->DrawObjectAndDescendents(pDC, nullptr, FALSE, nullptr, 0, 0,
                                                  kSentinelOrigin.x, kSentinelOrigin.y) &&
                      bResult;
        }
    }
    return bResult;
}

// -1 marks a part with no engrave object, where GetStartLocation would assert.
int CSpanningObject::GetMeasureNumber() const {
    return m_pEngrave != nullptr ? GetStartLocation().m_nMeasure : -1;
}

int CSpanningObject::GetEndMeasureNumber() const {
    return m_pEngrave != nullptr ? m_pEngrave->GetEndMeasureNumber() : GetMeasureNumber();
}

// ---- Anchors

CLocation CSpanningObject::GetStartLocation() const {
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->GetStartLocation();
}

CLocation CSpanningObject::GetEndLocation() const {
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->GetEnd();
}

CTrackMeasure* CSpanningObject::GetStartTrackMeasure() const {
    return m_pEngrave != nullptr ? m_pEngrave->GetTrackMeasure() : nullptr;
}

CTrack* CSpanningObject::GetStartTrack() const {
    CTrackMeasure* p = GetStartTrackMeasure();
    return p != nullptr ? p->GetTrack() : nullptr;
}

// An engrave object without an end track of its own ends on the start track, so null comes back
// only when there is no engrave object or the start track is missing too.
CTrack* CSpanningObject::GetEndTrack() const {
    if (m_pEngrave == nullptr) {
        return nullptr;
    }
    return m_pEngrave->GetEndTrack() != nullptr ? m_pEngrave->GetEndTrack() : GetStartTrack();
}

void CSpanningObject::SetEndTrack(CTrack* pTrack) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetEndTrack(GetUndoManager(), pTrack);
}

CStaff* CSpanningObject::GetStartStaff() const {
    return m_pOwner != nullptr ? m_pOwner->FindStaffForTrack(GetStartTrack()) : nullptr;
}

int CSpanningObject::GetStartXOffset() const {
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->m_nStartOffset;
}

int CSpanningObject::GetEndXOffset() const {
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->m_nEndOffset;
}

// This setter and those below hand the undo manager to the engrave object, while the getters read
// its fields directly. Code that writes the fields itself has to call PrepareChange first, as
// MoveEndToAdjacentMeasure does.
void CSpanningObject::SetStartXOffset(int n) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetStartOffset(GetUndoManager(), n);
}

void CSpanningObject::SetEndXOffset(int n) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetEndOffset(GetUndoManager(), n);
}

void CSpanningObject::SetStartYOffset(int n) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetStartHeight(GetUndoManager(), n);
}

void CSpanningObject::SetEndYOffset(int n) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetEndHeight(GetUndoManager(), n);
}

void CSpanningObject::SetEndLocation(const CLocation& location) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetEnd(GetUndoManager(), location);
}

void CSpanningObject::PrepareEngraveChange() {
    if (m_pEngrave != nullptr) {
        m_pEngrave->PrepareChange(GetUndoManager());
    }
}

int CSpanningObject::GetStartYOffset() const {
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->m_nStartHeight;
}

int CSpanningObject::GetEndYOffset() const {
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->m_nEndHeight;
}

// The last two arguments are ignored in this base version; track and location go straight to the
// engrave object.
void CSpanningObject::SetStart(CTrack* pTrack, const CLocation& location, int, BOOL) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetStart(GetUndoManager(), pTrack, location);
}

// A kind of line that can cross systems must override this, since ContinueFromPreviousSystem calls
// it on the parts it carries over.
CSpanningObject* CSpanningObject::CreateNextPart(CDurevaDC*, CSystem*) {
    QV_ASSERT(false);
    return nullptr;
}

// Moves one end into the neighbouring measure, a beat from the barline it crosses. Returns 0 when
// there is no measure to go to. A 1 says there was one, even if the end stayed put because the
// move would have brought it to or past the other end.
int CSpanningObject::MoveEndToAdjacentMeasure(CUndoManager* pUndo, int, BOOL bStart,
                                              BOOL bEarlier) {
    QV_ASSERT(m_pEngrave != nullptr);
    // Must come before the offsets are written below, because those assignments bypass the
    // undo-aware setters.
    m_pEngrave->PrepareChange(pUndo);
    CConductor* pConductor = m_pEngrave->GetConductor();
    const CLocation start = GetStartLocation();
    const CLocation end = GetEndLocation();
    // The beat is looked up for the target measure, as the meter may differ from one measure to
    // the next.
    auto beat = [&](int nMeasure) {
        METER meter;
        pConductor->GetMeter(meter, nMeasure);
        return meter.GetPulseTicks();
    };
    if (bEarlier) {
        const int nMeasure = (bStart ? start : end).m_nMeasure;
        if (nMeasure == 0) {
            return 0;
        }
        const int nLength = pConductor->GetMeasureLength(nMeasure - 1).GetTicks();
        // The last beat of the measure before: with a length of 1920 ticks and a pulse of 480 the
        // target is offset 1440.
        const CLocation target(nMeasure - 1, nLength - beat(nMeasure - 1));
        // Moving the start earlier takes it away from the end and needs no check. Moving the end
        // earlier could bring it to the start, hence the strict comparison in the other branch.
        if (bStart) {
            m_pEngrave->m_nStartOffset = 0;
            SetStart(GetStartTrack(), target, 0, TRUE);
        } else if (start < target) {
            m_pEngrave->m_nEndOffset = -32;
            m_pEngrave->SetEnd(pUndo, target);
        }
        return 1;
    }
    const int nLast = pConductor->GetMeasureCount() - 1;
    // An end in the last measure has no later one to go to; with either end there nothing is
    // moved.
    if (start.m_nMeasure >= nLast || end.m_nMeasure >= nLast) {
        return 0;
    }
    const int nMeasure = (bStart ? start : end).m_nMeasure + 1;
    // One beat after the barline: a pulse of 480 puts the target at offset 480 of the next
    // measure.
    const CLocation target(nMeasure, beat(nMeasure));
    // Now the roles are reversed: the start is the end that could run into the other, and it moves
    // only while it stays strictly before it.
    if (bStart) {
        if (target < end) {
            m_pEngrave->m_nStartOffset = 32;
            SetStart(GetStartTrack(), target, 0, TRUE);
        }
    } else {
        m_pEngrave->m_nEndOffset = 0;
        m_pEngrave->SetEnd(pUndo, target);
    }
    return 1;
}

// ---- Geometry

int CSpanningObject::GetStartY() const {
    const CStaff* pStaff = GetStartStaff();
    if (pStaff == nullptr && m_pOwner != nullptr) {
        // A hidden start staff: the line keeps its height from the system's first staff.
        pStaff = m_pOwner->GetFirstVisibleStaff();
    }
    // Stored heights count from a staff's top, so the staff's position is added to get a height in
    // the system. With no staff at all the stored height is used as it is.
    return (pStaff != nullptr ? pStaff->GetY() : 0) + GetStartYOffset();
}

int CSpanningObject::GetEndY() const {
    const CStaff* pStaff = m_pOwner != nullptr ? m_pOwner->FindStaffForTrack(GetEndTrack()) : nullptr;
    if (pStaff == nullptr && m_pOwner != nullptr) {
        pStaff = m_pOwner->GetFirstVisibleStaff();
    }
    return (pStaff != nullptr ? pStaff->GetY() : 0) + GetEndYOffset();
}

// Keeps the ends 32 units inside the system. Each end is held on its own side only and the two are
// not compared, so x1 <= x2 is not promised to callers. Without a measure range x2 stays as it
// came.
void CSpanningObject::Clamp(int& x1, int& x2) const {
    x1 = std::max(x1, 32);
    int nLeft = 0;
    int nRight = 0;
    if (m_pOwner != nullptr && m_pOwner->GetMeasureCount() > 0 &&
        m_pOwner->GetMeasureXRange(m_pOwner->GetLastMeasure(), nLeft, nRight) != nullptr) {
        x2 = std::min(x2, nRight - 32);
    }
}

// Gives this part's ends in the owner system. An end that really lies here takes the stored
// location, offset and height; an end cut off by the system break takes the system's edge and a
// height between the line's two real ones.
void CSpanningObject::GetEndpoints(CDurevaDC* pDC, int& x1, int& x2, int& y1, int& y2) const {
    QV_ASSERT(m_pEngrave != nullptr && m_pOwner != nullptr);
    int ys = 0;
    int ye = 0;
    // The full line's heights are fetched only when a cut end has to be interpolated between them.
    const BOOL bPartial = !BeginsLine() || !EndsLine();
    if (bPartial) {
        ys = GetStartY();
        ye = GetEndY();
    }
    if (BeginsLine()) {
        x1 = m_pOwner->GetXOfLocation(GetStartLocation(), pDC) + GetStartXOffset();
        y1 = GetStartY();
    } else {
        x1 = m_pOwner->GetXOfLocation(CLocation(m_pOwner->GetFirstMeasure(), 0), pDC);
        // The same fraction is used where the previous part stops, so the slope carries on across
        // the break. With heights 100 and 200 and a start fraction of 960/3840 this part begins at
        // 125.
        y1 = Interpolate(ys, ye, m_nStartNumerator, m_nStartDenominator);
    }
    if (EndsLine()) {
        x2 = m_pOwner->GetXOfLocation(GetEndLocation(), pDC) + GetEndXOffset();
        y2 = GetEndY();
    } else {
        const int nLast = m_pOwner->GetLastMeasure();
        const CConductor* pConductor = m_pEngrave->GetConductor();
        // The last measure's full length as offset gives the position at its end, not at its last
        // note.
        x2 = m_pOwner->GetXOfLocation(CLocation(nLast, pConductor->GetMeasureLength(nLast)), pDC);
        y2 = Interpolate(ys, ye, m_nEndNumerator, m_nEndDenominator);
    }
    Clamp(x1, x2);
}

// Measures this part's clamped share, not the whole line. Equal extents count as not horizontal.
BOOL CSpanningObject::IsMoreHorizontal(CDurevaDC* pDC) const {
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    return std::abs(x2 - x1) > std::abs(y2 - y1);
}

// Straightens a line by copying from the start to the end: location and x offset for a vertical
// one, track and height for a horizontal one. The start itself stays.
void CSpanningObject::SnapToAxis(BOOL bVertical) {
    QV_ASSERT(m_pEngrave != nullptr);
    CUndoManager* pUndo = GetUndoManager();
    if (bVertical) {
        // On one staff with heights at most 64 apart, a vertical line would shrink to almost a
        // point, so the line is left alone. The horizontal case has the same guard on location and
        // x offset.
        if (!(GetEndTrack() == GetStartTrack() &&
              std::abs(GetStartYOffset() - GetEndYOffset()) <= 64)) {
            m_pEngrave->SetEnd(pUndo, GetStartLocation());
            m_pEngrave->SetEndOffset(pUndo, GetStartXOffset());
        }
        return;
    }
    if (!(GetEndLocation() == GetStartLocation() &&
          std::abs(GetStartXOffset() - GetEndXOffset()) <= 64)) {
        m_pEngrave->SetEndTrack(pUndo, GetStartTrack());
        m_pEngrave->SetEndHeight(pUndo, GetStartYOffset());
    }
}

// True when the part is cut at either side or covers nothing. The cross product compares the two
// fractions in 64 bits without division: 0/1 to 0/1920 and 1920/1920 to 1/1 are empty shares the
// first two tests miss, while 0/1 to 1/1 is the whole line.
BOOL CSpanningObject::IsPartial() const {
    const std::int64_t a = m_nStartNumerator;
    const std::int64_t b = m_nStartDenominator;
    const std::int64_t c = m_nEndNumerator;
    const std::int64_t d = m_nEndDenominator;
    return (a >= 1 && a < b) || (c > 0 && c < d) || a * d == c * b;
}

void CSpanningObject::SetFractions(int a, int b, int c, int d) {
    m_nStartNumerator = a;
    m_nStartDenominator = b;
    m_nEndNumerator = c;
    m_nEndDenominator = d;
}

// Gives the ticks where the line is drawn to begin and end, with the x offsets counted in. This
// needs the measure laid out in a system and a device context; failing that, the plain ticks of
// the location are used and the offset is lost. The result can therefore change as layout goes on.
void CSpanningObject::GetStartEndTicks(int& nStart, int& nEnd, CDurevaDC* pDC,
                                       CScore* pScore) const {
    QV_ASSERT(m_pEngrave != nullptr);
    CConductor* pConductor = m_pEngrave->GetConductor();
    CTrack* pTrack = GetStartTrack();
    auto ticksOf = [&](const CLocation& location, int nXOffset) {
        CMeasure* pMeasure =
            pScore != nullptr ? pScore->GetStaffMeasure(pTrack, location.m_nMeasure) : nullptr;
        if (pMeasure != nullptr && pMeasure->GetSystem() != nullptr && pDC != nullptr) {
            CConductorMeasure* pCM = pConductor->GetConductorMeasure(location.m_nMeasure);
            // GetTicksOfX is given an x within the measure, so the measure's absolute position is
            // taken off before the offset is added.
            const int x = pMeasure->GetXOfTime(pDC, location.m_offset, pCM) -
                          pMeasure->GetAbsolutePosition().x + nXOffset;
            return pMeasure->GetTicksOfX(pDC, x, pConductor);
        }
        return pConductor->GetAbsoluteTicks(location);
    };
    nStart = ticksOf(GetStartLocation(), GetStartXOffset());
    nEnd = ticksOf(GetEndLocation(), GetEndXOffset());
}

// Expresses the system's ticks a to b as fractions of the line's ticks s to e. A line from 960 to
// 4800 in a system from 1920 to 3840 gets 960/3840 and 2880/3840. An end that isn't cut keeps 0/1
// or 1/1.
void CSpanningObject::ComputeSplitFractions(int s, int e, int a, int b, int& n1, int& d1,
                                            int& n2, int& d2) {
    n1 = 0;
    d1 = 1;
    n2 = 1;
    d2 = 1;
    if (e <= s) {
        // A line of no ticks (its drawn ends moved onto one another) is one whole part.
        return;
    }
    const int nTotal = e - s;
    // Clamping handles systems that miss the line: one wholly before it gives 0 for both, one
    // wholly after it gives the total for both. Using nStart as the lower bound for nEnd keeps the
    // share from turning negative.
    const int nStart = std::clamp(a - s, 0, nTotal);
    const int nEnd = std::clamp(std::min(b, e) - s, nStart, nTotal);
    if (nStart != 0) {
        n1 = nStart;
        d1 = nTotal;
    }
    if (nEnd != nTotal) {
        n2 = nEnd;
        d2 = nTotal;
    }
}

// Needs the engrave object's ends to be set already. The system's range runs from its first
// measure to the start of the measure after its last, so the last measure counts in full.
void CSpanningObject::SetSplitFractions(CSystem* pSystem, CDurevaDC* pDC) {
    QV_ASSERT(m_pEngrave != nullptr && pSystem != nullptr);
    int s = 0;
    int e = 0;
    GetStartEndTicks(s, e, pDC, pSystem->GetScore());
    const CConductor* pConductor = m_pEngrave->GetConductor();
    const int a = pConductor->GetAbsoluteTicks(CLocation(pSystem->GetFirstMeasure(), 0));
    const int b = pConductor->GetAbsoluteTicks(CLocation(pSystem->GetLastMeasure() + 1, 0));
    ComputeSplitFractions(s, e, a, b, m_nStartNumerator, m_nStartDenominator, m_nEndNumerator,
                          m_nEndDenominator);
    const int nStart = m_nStartNumerator;
    const int nTotal = m_nStartDenominator;
    // The previous part's fractions may come from a time when fewer measures were laid out, with
    // other ticks for the line's ends. Its end is set to this part's start so that the two pieces
    // meet. A start of 0 means nothing of the line lies before this system, so there is no joint
    // to mend.
    if (m_pPrevious != nullptr && nStart != 0 &&
        (m_pPrevious->m_nEndNumerator != nStart || m_pPrevious->m_nEndDenominator != nTotal)) {
        // The previous part lies on the page being laid out, or on one the window draws.
        CCriticalSection* pLock = LockOf(m_pPrevious->m_pOwner);
        std::unique_lock<CCriticalSection> guard;
        if (pLock != nullptr) {
            guard = std::unique_lock<CCriticalSection>(*pLock);
        }
        m_pPrevious->m_nEndNumerator = nStart;
        m_pPrevious->m_nEndDenominator = nTotal;
    }
}

// Several lines may start at one place on one staff; the height picks the nearest of them, and on
// a tie the first in the system's list. Track and start must match exactly, while the class may be
// a derived one. Null when nothing matches.
CSpanningObject* CSpanningObject::FindInSystem(CSystem* pSystem, CTrack* pTrack,
                                               const CLocation& start, int nYOffset,
                                               const CRuntimeClass* pClass) {
    if (pSystem == nullptr) {
        return nullptr;
    }
    CSpanningObject* pBest = nullptr;
    int nBest = 100000;
    for (CSpanningObject* p : pSystem->GetSpanningObjects()) {
        if (!p->IsKindOf(pClass) || p->m_pEngrave == nullptr || p->GetStaffContext() != pTrack ||
            p->GetStartLocation() != start) {
            continue;
        }
        const int nDistance = std::abs(p->GetStartYOffset() - nYOffset);
        if (nDistance < nBest) {
            nBest = nDistance;
            pBest = p;
        }
    }
    return pBest;
}

// Turns a page point into a location with an x offset and a height in the staff, searching from
// the start staff. On FALSE the three outputs keep their old values.
BOOL CSpanningObject::FindDragLocation(CDurevaDC* pDC, int x, int y, CLocation& location,
                                       int& nXOffset, int& nYInStaff) const {
    CPage* pPage = CPage::GetPageOf(this);
    if (pPage == nullptr) {
        return FALSE;
    }
    CFindLocation find(pPage, x, y, pDC, TRUE, FALSE, FALSE, CFindLocation::kNearestSlice,
                       GetStartStaff(), nullptr, nullptr, 0);
    if (!find.Find() || find.m_pMeasure == nullptr) {
        return FALSE;
    }
    location = CLocation(find.m_nMeasure, find.m_time);
    nXOffset = find.m_nXOffset;
    nYInStaff = find.m_nYInStaff;
    return TRUE;
}

// Locators find a part by its start track and location. A selected part therefore leaves the
// selection while the old start still holds and is selected again under the new one.
void CSpanningObject::MoveStartSelected(CTrack* pTrack, const CLocation& location) {
    CScore* pScore = GetScore();
    const BOOL bSelected = pScore != nullptr && IsSelectedFlag();
    if (bSelected) {
        pScore->Deselect(this);
    }
    m_pEngrave->SetStart(GetUndoManager(), pTrack, location);
    if (bSelected) {
        pScore->SelectIfAllowed(this);
    }
}

// Handle 0 is the start and any other value the end. When the point hits no measure it returns
// FALSE before either end has changed. bWithHeight is for lines whose ends may be dragged up and
// down as well.
BOOL CSpanningObject::DragEndHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y,
                                    BOOL bWithHeight) {
    QV_ASSERT(m_pEngrave != nullptr);
    CUndoManager* pUndo = GetUndoManager();
    m_pEngrave->PrepareChange(pUndo);
    CLocation location;
    int nXOffset = 0;
    int nHeight = 0;
    if (!FindDragLocation(pDC, x, y, location, nXOffset, nHeight)) {
        return FALSE;
    }
    if (pInfo->nHandle == 0) {
        MoveStartSelected(GetStartTrack(), location);
        m_pEngrave->SetStartOffset(pUndo, nXOffset);
        if (bWithHeight) {
            m_pEngrave->SetStartHeight(pUndo, nHeight);
        }
    } else {
        m_pEngrave->SetEnd(pUndo, location);
        m_pEngrave->SetEndOffset(pUndo, nXOffset);
        if (bWithHeight) {
            m_pEngrave->SetEndHeight(pUndo, nHeight);
        }
    }
    // An end dragged past the other swaps them: the drag goes on with the other handle.
    if (m_pEngrave->Normalize(pUndo) != 0) {
        // The flip turns 0 into 1 and 1 into 0, so it holds for lines whose end handle is 1.
        pInfo->nHandle = 1 - pInfo->nHandle;
    }
    pInfo->last = POINT{x, y};
    // Done after Normalize, when both ends have their final places.
    m_pEngrave->MarkMeasuresForEngraving();
    return TRUE;
}

SIZE CSpanningObject::HandleSize(CDurevaDC* pDC) {
    return GetHandleExtent(pDC);
}

// ---- Parts made by the system layout

CSpanningObject* CSpanningObject::CreatePart(CEngraveSpanningObject* pEngrave, CSystem* pSystem,
                                             CDurevaDC* pDC) {
    // Picks the part class that belongs to the engrave object's class; the IsKindOf test is what
    // makes each cast valid. The previous part is null, so SetSplitFractions below adjusts no
    // neighbour. An unknown class gives null.
    CSpanningObject* pPart = nullptr;
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveSlur))) {
        pPart = new CSlur(pSystem, nullptr, static_cast<CEngraveSlur*>(pEngrave));
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveCrescendo))) {
        pPart = new CCrescendo(pSystem, nullptr, static_cast<CEngraveCrescendo*>(pEngrave));
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveOctave))) {
        pPart = new COctave(pSystem, nullptr, static_cast<CEngraveOctave*>(pEngrave));
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngravePedal))) {
        pPart = new CPedal(pSystem, nullptr, static_cast<CEngravePedal*>(pEngrave));
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveShape))) {
        pPart = new CShape(pSystem, nullptr, static_cast<CEngraveShape*>(pEngrave));
    } else {
        return nullptr;
    }
    // The part draws only its system's share: a line that goes on past the system, or one
    // that began before it, takes its fractions now.
    pPart->SetSplitFractions(pSystem, pDC);
    return pPart;
}

// Makes a new line at a location together with its part in that system, and selects it. Null comes
// back when no system holds the measure, when the track has no staff there, when a pedal already
// exists at that time, or for a class not listed.
CSpanningObject* CSpanningObject::CreateLine(CScore* pScore, const CRuntimeClass* pClass,
                                             CTrack* pTrack, const CLocation& location,
                                             int nHeight, int nStartXOffset, CDurevaDC* pDC) {
    CSystem* pSystem = pScore->FindSystemForMeasure(location.m_nMeasure);
    if (pSystem == nullptr || pSystem->FindStaffForTrack(pTrack) == nullptr) {
        return nullptr;
    }
    CUndoManager* pUndo = pScore->GetUndoManager();
    CTrackMeasure* pMeasure = pTrack->GetMeasure(location.m_nMeasure, pUndo, true);
    const TIMEVALUE& time = location.m_offset;
    CEngraveSpanningObject* pEngrave = nullptr;
    if (pClass == RUNTIME_CLASS(CSlur)) {
        pEngrave = CEngraveSlur::Create(pMeasure, pUndo, time, nHeight);
    } else if (pClass == RUNTIME_CLASS(CCrescendo)) {
        pEngrave = CEngraveCrescendo::Create(pMeasure, pUndo, time, nHeight);
    } else if (pClass == RUNTIME_CLASS(COctave)) {
        pEngrave = CEngraveOctave::Create(pMeasure, pUndo, time, nHeight);
    } else if (pClass == RUNTIME_CLASS(CShape)) {
        pEngrave = CEngraveShape::Create(pMeasure, pUndo, time, nHeight);
    } else if (pClass == RUNTIME_CLASS(CPedal)) {
        // The first call, with false, only looks; a hit refuses a second pedal at the same time.
        // The second call, with true, makes it.
        if (CEngravePedal::FindOrCreate(pMeasure, time, pUndo, false) != nullptr) {
            return nullptr;
        }
        pEngrave = CEngravePedal::FindOrCreate(pMeasure, time, pUndo, true);
    } else {
        return nullptr;
    }
    // The end starts at the same height as the start, so a new line is level until it is edited.
    pEngrave->SetStartOffset(pUndo, nStartXOffset);
    pEngrave->SetEndHeight(pUndo, nHeight);
    // The end has to be set before CreatePart, which works out the split fractions from it. A
    // negative height lies above the staff's top, so it also means a slur bowed above.
    if (pClass == RUNTIME_CLASS(CSlur)) {
        // To the last note of the measure after the start (or the next measure's start).
        pEngrave->SetEnd(pUndo, CSlur::DefaultEndFor(pSystem, pTrack, location, nHeight < 0));
        pEngrave->SetEndOffset(pUndo, 0);
    }
    CSpanningObject* pPart = CreatePart(pEngrave, pSystem, pDC);
    // The curve is fitted once the part exists, as FitCurve is a method of the part, over the
    // distance to the end chosen above.
    if (auto* pSlur = dynamic_cast<CSlur*>(pPart)) {
        pSlur->FitCurve(pUndo,
                        pScore->GetHorizontalDistance(location, pEngrave->GetEnd(), false),
                        nHeight < 0, pDC);
    }
    pScore->SelectIfAllowed(pPart);
    return pPart;
}

// Carries lines over from the parts of the system before. A line that ends exactly at the new
// system's first tick still gets a part, since the comparison includes equality. The list is
// walked from back to front.
void CSpanningObject::ContinueFromPreviousSystem(CSystem* pSystem, CDurevaDC* pDC,
                                                 CSystem* pPrevious) {
    const CLocation l(pSystem->GetFirstMeasure(), 0);
    // The previous system's list grows no more; the new parts join the new system's.
    const std::vector<CSpanningObject*> parts = pPrevious->GetSpanningObjects();
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        CSpanningObject* p = *it;
        // A line whose staff the new system does not show (a hidden staff) has no height
        // there: it gets no part in it.
        if (p->m_pEngrave != nullptr && p->GetEndLocation() >= l &&
            pSystem->FindStaffForTrack(p->GetStartTrack()) != nullptr) {
            p->CreateNextPart(pDC, pSystem);
        }
    }
}

// Makes parts for lines that began before this system, working from the engrave objects rather
// than from the parts of an earlier system. At measure 0 nothing can have begun earlier.
void CSpanningObject::CreateContinuingParts(CSystem* pSystem, CDurevaDC* pDC,
                                            CSpanningObjectsCrossing* pCrossing) {
    const int m = pSystem->GetFirstMeasure();
    if (m <= 0) {
        return;
    }
    int nCount = 0;
    const CRuntimeClass* const* classes = CEngraveSpanningObject::GetSpanningClasses(nCount);
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CTrack* pTrack = pSystem->GetStaff(i)->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor() || pSystem->GetStaff(i)->IsHidden()) {
            continue;
        }
        if (pTrack->GetMeasure(m, nullptr, false) == nullptr) {
            break;
        }
        // Measure m - 1 is the one just before the system, so lines crossing out of it are those
        // that reach in. With pCrossing one lookup per staff serves all classes; without it each
        // class is collected separately below.
        const std::vector<CEngraveSpanningObject*>* pAllClasses =
            pCrossing != nullptr ? &pCrossing->Crossing(pTrack, m - 1) : nullptr;
        for (int k = 0; k < nCount; ++k) {
            // Every line of the class that began earlier and reaches this system.
            std::vector<CEngraveSpanningObject*> lines;
            if (pAllClasses != nullptr) {
                for (CEngraveSpanningObject* p : *pAllClasses) {
                    if (p->IsKindOf(classes[k])) {
                        lines.push_back(p);
                    }
                }
            } else {
                CollectSpanningObjectsCrossing(pTrack, m - 1, lines, classes[k]);
            }
            for (CEngraveSpanningObject* p : lines) {
                // IsKindOf also lets derived classes through, so the exact test keeps a line from
                // being made twice under a base and a derived class. Lines that start in measure m
                // itself are left to CreateAttachedObjects.
                if (p->IsExactly(classes[k]) && p->GetTrackMeasure()->GetMeasureIndex() < m) {
                    CreatePart(p, pSystem, pDC);
                }
            }
        }
    }
}

// Makes the free texts and the parts of the lines that start within the system, staff by staff and
// measure by measure. Lines that began earlier are the business of CreateContinuingParts. Hidden
// staves get nothing.
void CSpanningObject::CreateAttachedObjects(CSystem* pSystem, CDurevaDC* pDC) {
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr || pStaff->IsHidden()) {
            continue;
        }
        for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            if (pMeasure == nullptr) {
                continue;
            }
            if (CMeasure* pStaffMeasure = pStaff->GetMeasure(m)) {
                CFreeText::CreateFreeTexts(pStaffMeasure);
            }
            // The measure keeps its lines newest first; they are made in the order they
            // were attached.
            std::vector<CEngraveSpanningObject*> lines;
            for (CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
                 p = p->m_pNextObject) {
                lines.push_back(p);
            }
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                CreatePart(*it, pSystem, pDC);
            }
        }
    }
}

// ---- Locators

CSpanningObjectPtr::CSpanningObjectPtr(const CSpanningObject* pObject, const CRuntimeClass* pClass,
                                       BOOL bWithOffset, BOOL bCached)
    : CNotationPtr(pObject), m_pTrack(pObject->GetStaffContext()),
      m_location(pObject->GetStartLocation()),
      m_nYOffset(bWithOffset ? pObject->GetStartYOffset() : 0), m_pClass(pClass),
      m_bWithOffset(bWithOffset), m_bCached(bCached) {}

// Builds a locator from its key alone, without a part at hand. When the offset isn't wanted the
// height is stored as 0, and Find then prefers the line whose start is nearest the staff's top.
CSpanningObjectPtr::CSpanningObjectPtr(CScore* pScore, CTrack* pTrack, const CLocation& location,
                                       int nYOffset, const CRuntimeClass* pClass,
                                       BOOL bWithOffset, BOOL bCached)
    : CNotationPtr(pScore), m_pTrack(pTrack), m_location(location),
      m_nYOffset(bWithOffset ? nYOffset : 0), m_pClass(pClass), m_bWithOffset(bWithOffset),
      m_bCached(bCached) {}

// The cache is used only if both the caller and this locator allow it.
CNotation* CSpanningObjectPtr::Resolve(BOOL bUseCache) {
    return ResolveBy(bUseCache && m_bCached);
}

// The system is looked up anew from the measure, so the part is found even if layout has moved the
// measure to another system. Without such a system FindInSystem returns null.
CNotation* CSpanningObjectPtr::Find() const {
    CSystem* pSystem = m_pScore->FindSystemForMeasure(m_location.m_nMeasure);
    return CSpanningObject::FindInSystem(pSystem, m_pTrack, m_location, m_nYOffset, m_pClass);
}

// The class is compared first because the cast below depends on it. The height counts only when
// this locator was made with the offset; otherwise equal track and start are enough.
BOOL CSpanningObjectPtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != m_pClass) {
        return FALSE;
    }
    const auto* p = static_cast<const CSpanningObjectPtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_location == m_location &&
           (!m_bWithOffset || p->m_nYOffset == m_nYOffset);
}

} // namespace QV
