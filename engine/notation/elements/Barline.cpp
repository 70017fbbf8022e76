/*
 * Draws, measures and edits the barlines, adjustment barlines and ending brackets of a system.
 * Both barline types read the system's staves into a list of BarlineStaff, split it into groups
 * and draw one line per group, and each keeps a two-way link with its engrave record. Endings
 * carry no record: BuildEndings throws the old ones away and makes one object per segment computed
 * from the conductor. Adjustment barlines are instead brought in step with their measure's record
 * list by UpdateAdjustmentBarlines. The pointer classes remember a measure, and for barlines a
 * time, so that an object can be looked up again.
 */
#include "engine/notation/elements/Barline.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"

#include <algorithm>

namespace QV {

// The runtime class data behind the IsKindOf checks and the RUNTIME_CLASS comparisons below; the
// pointer classes compare target classes before they cast.
IMPLEMENT_DYNAMIC(CBarline, CVerticalObject)
IMPLEMENT_DYNAMIC(CEnding, CNotation)
IMPLEMENT_DYNAMIC(CAdjustmentBarline, CNotationLinkedToEngrave)

namespace {

// The song font slots of measure numbers and of ending labels.
constexpr int kMeasureNumberSlot = 7;
constexpr int kEndingSlot = 10;

// The process-wide font of a song font slot: the song's font table is not kept yet, so
// the slots use their default faces.
int SlotFontIndex(int nSlot) {
    const CFontDescription base(nullptr, 0, "Times New Roman", 100, 400, FALSE);
    const CFontDescription desc(nullptr, 0, "Times New Roman", nSlot == kEndingSlot ? 100 : 90, 400,
                                nSlot == kMeasureNumberSlot);
    return CGlobalFontArray::Instance().FindOrAdd(base, desc, TRUE);
}

// Walks from score to conductor to measure and gives null as soon as one link is missing, so
// callers must test the result before using it.
CConductorMeasure* ConductorMeasureOf(const CNotation* pObject, int nMeasure) {
    CScore* pScore = pObject->GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    return pConductor != nullptr ? pConductor->GetConductorMeasure(nMeasure) : nullptr;
}

} // namespace

// ---- Barlines

CBarline::CBarline(CSystem* pSystem, int nMeasure, const TIMEVALUE& time, CEngraveBarline* pRecord)
    : CVerticalObject(pSystem, nMeasure, time) {
    // Without a record the barline has no engraved data of its own until SetKind finds or creates
    // one.
    if (pRecord != nullptr) {
        LinkEngrave(pRecord);
        QV_ASSERT(m_pRecord == pRecord);
    }
}

// The back link is cleared only if the record still points here. If another barline has been
// linked to the same record in the meantime, that newer link must survive this destructor.
CBarline::~CBarline() {
    if (m_pRecord != nullptr && m_pRecord->GetNotationObject() == this) {
        m_pRecord->SetNotationObject(nullptr);
    }
}

// The new object is not kept here, so it belongs to the caller.
CNotationPtr* CBarline::CreateNotationPtr() {
    return new CBarlinePtr(this);
}

// Sets both directions of the link and takes the kind over from the record's style, so whatever
// m_nKind held before is lost. A null record gives kind 0.
void CBarline::LinkEngrave(CEngrave* pEngrave) {
    SetEngrave(pEngrave);
    m_nKind = m_pRecord != nullptr ? m_pRecord->GetStyle() : 0;
    if (m_pRecord != nullptr) {
        m_pRecord->SetNotationObject(this);
    }
}

// Sets one direction only: the record does not learn about this barline and m_nKind stays as it
// is. Callers that need the back link set it themselves or go through LinkEngrave.
void CBarline::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBarline)));
    m_pRecord = static_cast<CEngraveBarline*>(pEngrave);
}

CEngrave* CBarline::GetEngrave() const {
    return m_pRecord;
}

// True for the barline at the end sentinel time of the system's last measure. With first measure 8
// and 4 measures that is measure 8 + 4 - 1 = 11.
BOOL CBarline::IsEndOfSystem() const {
    CSystem* pSystem = GetSystem();
    return pSystem != nullptr && GetTime().IsMeasureEndSentinel() &&
           GetMeasureNumber() == pSystem->GetFirstMeasure() + pSystem->GetMeasureCount() - 1;
}

// The kind to draw, as opposed to the kind stored. At the end of a system the start part is
// dropped: kBarStart becomes kBarSingle and kBarEndAndStart becomes kBarEnd, while m_nKind keeps
// its value for when the barline moves back inside a system.
int CBarline::GetEffectiveKind() const {
    if (IsEndOfSystem()) {
        if (m_nKind == kBarStart) {
            return kBarSingle;
        }
        if (m_nKind == kBarEndAndStart) {
            return kBarEnd;
        }
    }
    return m_nKind;
}

// Changes the kind on the object and, with undo, in the record. If there is no record yet, the
// measure's existing one is used before a new one is made; with no conductor measure to hold it,
// only the object changes.
void CBarline::SetKind(int nKind) {
    m_nKind = nKind;
    CUndoManager* pUndo = GetUndoManager();
    if (m_pRecord == nullptr) {
        CConductorMeasure* pCM = ConductorMeasureOf(this, GetMeasureNumber());
        if (pCM == nullptr) {
            return;
        }
        CEngraveBarline* pRecord = pCM->GetEngraveBarline(pUndo, false);
        if (pRecord == nullptr) {
            pRecord = new CEngraveBarline(pUndo, pCM);
        }
        // SetEngrave is used rather than LinkEngrave, which would overwrite the kind just set with
        // the record's present style.
        SetEngrave(pRecord);
        pRecord->SetNotationObject(this);
    }
    m_pRecord->SetStyle(pUndo, nKind);
}

// Gives the number to print at this barline, or -1 for none. Measures count from 0 here, so with a
// first measure number of 1 the barline closing measure 3 belongs to measure 4 and prints 5.
int CBarline::GetShownMeasureNumber() const {
    CSystem* pSystem = GetSystem();
    if (pSystem == nullptr) {
        return -1;
    }
    const int nLastInSystem = pSystem->GetFirstMeasure() + pSystem->GetMeasureCount() - 1;
    int m = GetMeasureNumber();
    const TIMEVALUE time = GetTime();
    if (time == g_tvMeasureStart) {
        CConductorMeasure* pCM = ConductorMeasureOf(this, m);
        CEngraveBarline* pRecord =
            pCM != nullptr ? pCM->GetEngraveBarline(nullptr, false) : nullptr;
        // A barline at the start of a measure stays without a number when that measure's record
        // has a style other than 0.
        if (pRecord != nullptr && pRecord->GetStyle() != 0) {
            return -1;
        }
    } else {
        // The barline closing the last measure of a system would number a measure that stands on
        // the next system, so it shows nothing.
        if (m == nLastInSystem) {
            return -1;
        }
        if (time != g_tvMeasureStart50) {
            ++m; // the barline that closes a measure numbers the next one
        }
    }
    // The very first measure is never numbered, whatever the song's first measure number is.
    if (m == 0) {
        return -1;
    }
    CSong* pSong = GetSong();
    const BOOL bEveryN = pSong != nullptr && pSong->AreMeasureNumbersShown();
    const int n = pSong != nullptr ? pSong->GetMeasureNumberInterval() : 0;
    const int nShown = (pSong != nullptr ? pSong->GetFirstMeasureNumber() : 1) + m;
    if (bEveryN) {
        // The test for 0 must come first, as it keeps the remainder from dividing by zero. With an
        // interval of 4, number 8 is shown and 9 is not.
        return n != 0 && nShown % n == 0 ? nShown : -1;
    }
    // Without an interval only the system's first measure is numbered. A closing barline has
    // already been moved on to the next measure above, so it cannot match here.
    return m == pSystem->GetFirstMeasure() ? nShown : -1;
}

// Draws the number or, with bDraw FALSE, only reports its rectangle through pOut. Both uses share
// the same font and position, so AccumulateSide reserves exactly the space that Draw fills.
// Returns FALSE and leaves pOut alone when there is no number; otherwise GetShownMeasureNumber has
// already made sure that the system exists.
BOOL CBarline::DrawMeasureNumber(CDurevaDC* pDC, BOOL bDraw, RECT* pOut) {
    const int nShown = GetShownMeasureNumber();
    if (nShown < 0) {
        return FALSE;
    }
    CSystem* pSystem = GetSystem();
    // The number sits on the top of the first visible staff that has a track other than the
    // conductor's; if there is none, it stays at 0.
    int nTop = 0;
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        if (!pStaff->IsHidden() && pStaff->GetTrack() != nullptr &&
            !pStaff->GetTrack()->IsConductor()) {
            nTop = pStaff->GetTop();
            break;
        }
    }
    const std::string text = std::to_string(nShown);
    const int nPrevious = pDC->SelectTextFont(SlotFontIndex(kMeasureNumberSlot));
    SIZE size{0, 0};
    pDC->GetDC()->GetTextExtentPoint32(text.c_str(), static_cast<int>(text.size()), &size);
    // At the left edge of the system the number starts at the barline, elsewhere it is centred on
    // it: a text 40 wide starts at -20.
    const int x = GetMeasureNumber() == pSystem->GetFirstMeasure() && GetTime() != g_tvMeasureEnd
                      ? 0
                      : -size.cx / 2;
    if (bDraw) {
        CDC* pCDC = pDC->GetDC();
        const COLORREF old = pCDC->SetTextColor(pDC->GetColorForFlags(&m_dwFlags));
        const int nOldBk = pCDC->SetBkMode(TRANSPARENT);
        pCDC->TextOut(x, nTop - size.cy, text);
        pCDC->SetBkMode(nOldBk);
        pCDC->SetTextColor(old);
    } else if (pOut != nullptr) {
        *pOut = RECT{x, nTop - size.cy, x + size.cx, nTop};
    }
    // SelectTextFont returned the previous mode, so this puts back what was active before the font
    // was chosen.
    pDC->SetMode(nPrevious);
    return TRUE;
}

std::vector<BarlineStaff> CBarline::CollectStaves(CDurevaDC* pDC) const {
    return CollectSystemStaves(GetSystem(), pDC);
}

// Takes a snapshot of the staves in order from top to bottom. It is static so that adjustment
// barlines can use it too, and a null system gives an empty list.
std::vector<BarlineStaff> CBarline::CollectSystemStaves(const CSystem* pSystem, CDurevaDC* pDC) {
    std::vector<BarlineStaff> staves;
    if (pSystem == nullptr) {
        return staves;
    }
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        // Skipped staves leave no entry, so an index into the result, such as those in
        // BarlineGroup, is not a staff index of the system. Hidden staves do get an entry and must
        // be filtered by the users of the list.
        if (pStaff->IsConductorStaff()) {
            continue; // from the first music staff
        }
        BarlineStaff b;
        b.bHidden = pStaff->IsHidden();
        b.bGroupStart = pStaff->m_bGroupStart;
        b.bGroupEnd = pStaff->m_bGroupEnd;
        b.nLines = pStaff->GetLineCount();
        b.nTop = pStaff->GetBarlineTop(pDC);
        b.nBottom = pStaff->GetBarlineBottom(pDC);
        // For five lines this is 32 * 4 = 128 below the top; for a single line it is the top
        // itself.
        b.nMiddleY = pStaff->GetTop() + 32 * (b.nLines - 1);
        staves.push_back(b);
    }
    return staves;
}

// Splits the staves into runs that are joined by one line, as first and last index into the given
// list. With four visible staves and bGroupEnd on the second, the result is {0, 1} and {2, 3}. At
// the start of a measure the group flags are ignored and the line runs through all staves, up to
// kMaxGroupStaves.
std::vector<BarlineGroup> CBarline::GroupStaves(const std::vector<BarlineStaff>& staves,
                                                BOOL bStartTime) {
    std::vector<BarlineGroup> groups;
    int nStart = -1;
    int nLast = -1;
    int nCount = 0;
    // Ends the current run, if there is one. It does nothing when no run is open, so it may be
    // called twice in a row, as happens when a group end is followed by a group start.
    auto close = [&] {
        if (nStart >= 0) {
            groups.push_back(BarlineGroup{nStart, nLast});
        }
        nStart = -1;
        nCount = 0;
    };
    for (int i = 0; i < static_cast<int>(staves.size()); ++i) {
        const BarlineStaff& b = staves[static_cast<size_t>(i)];
        // Hidden staves are passed over before their flags are read, so they neither open nor
        // close a group and do not count towards the limit. They can still lie between nFirst and
        // nLast of a group.
        if (b.bHidden) {
            continue;
        }
        if (!bStartTime && b.bGroupStart) {
            close();
        }
        if (nStart < 0) {
            nStart = i;
        }
        nLast = i;
        ++nCount;
        // The limit counts visible staves only. When it is reached the next visible staff opens a
        // new run, so a tall system is drawn in several pieces.
        if ((!bStartTime && b.bGroupEnd) || nCount == kMaxGroupStaves) {
            close();
        }
    }
    // The last run has no following group start to close it.
    close();
    return groups;
}

// Draws the measure number first and then one line per staff group, in coordinates relative to the
// barline's own position.
void CBarline::Draw(CDurevaDC* pDC) {
    if (IsHidden()) {
        return;
    }
    pDC->SetMode(4);
    DrawMeasureNumber(pDC, TRUE);
    const int nKind = GetEffectiveKind();
    const BOOL bAt50 = GetTime() == g_tvMeasureStart50;
    const BOOL bEndAligned = IsEndOfSystem() || bAt50;
    // A barline at g_tvMeasureStart50 is drawn at the right edge of its own rectangle, the others
    // at 0.
    const int x = bAt50 ? GetDrawingRect(pDC).right : 0;
    const std::vector<BarlineStaff> staves = CollectStaves(pDC);
    for (const BarlineGroup& g : GroupStaves(staves, GetTime() == g_tvMeasureStart)) {
        const BarlineStaff& first = staves[static_cast<size_t>(g.nFirst)];
        const BarlineStaff& last = staves[static_cast<size_t>(g.nLast)];
        int nTop = first.nTop;
        int nBottom = last.nBottom;
        // A one-line staff standing alone gets a line that reaches 96 further up and down. Within
        // a larger group the other staves already give the line its length.
        if (g.nFirst == g.nLast && first.nLines == 1) {
            nTop -= 96;
            nBottom += 96;
        }
        // One middle per visible staff of the group. A hidden staff inside the group must be left
        // out here, as its position is not to be marked on the line. GroupStaves keeps the count
        // at or below kMaxGroupStaves.
        std::vector<int> middles;
        for (int i = g.nFirst; i <= g.nLast; ++i) {
            if (!staves[static_cast<size_t>(i)].bHidden) {
                middles.push_back(staves[static_cast<size_t>(i)].nMiddleY);
            }
        }
        pDC->DrawBarline(x, nTop, nBottom, nKind, m_bDotsAfter, m_bDotsBefore,
                         static_cast<int>(middles.size()), middles.data(), bEndAligned, &m_dwFlags);
    }
}

RECT CBarline::GetDrawingRect(CDurevaDC* pDC) const {
    const std::vector<BarlineStaff> staves = CollectStaves(pDC);
    RECT r{0, 0, 0, 0};
    if (staves.empty()) {
        return r;
    }
    // The bottom is that of the last visible staff; the front staff's value serves only when no
    // staff is visible.
    int nBottom = staves.front().nBottom;
    for (const BarlineStaff& b : staves) {
        if (!b.bHidden) {
            nBottom = b.nBottom;
        }
    }
    pDC->GetBarlineRect(0, staves.front().nTop, nBottom, GetEffectiveKind(), m_bDotsAfter,
                        m_bDotsBefore, r);
    return r;
}

// Reports the space the barline needs to the layout: the line, a margin on its right and the
// measure number if there is one.
BOOL CBarline::AccumulateSide(CAccumulateSide* pInfo) {
    RECT r = GetDrawingRect(pInfo->m_pDC);
    // The margin to the right is 96 for a barline at g_tvMeasureStart50 and 32 for the others.
    r.right += GetTime() == g_tvMeasureStart50 ? 96 : 32;
    RECT number{0, 0, 0, 0};
    if (DrawMeasureNumber(pInfo->m_pDC, FALSE, &number)) {
        UnionRect(&r, &r, &number);
    }
    // The rectangle is relative to this barline. It is moved by the barline's offset unless the
    // barline itself is the reference.
    if (pInfo->m_pReference != this) {
        const POINT o = GetOffset();
        OffsetRect(&r, o.x, o.y);
    }
    pInfo->AddRect(r);
    return TRUE;
}

CBarlinePtr::CBarlinePtr(const CBarline* pBarline)
    : CNotationPtr(pBarline), m_nMeasure(pBarline->GetMeasureNumber()),
      m_time(pBarline->GetTime()) {
    m_pCachedObject = const_cast<CBarline*>(pBarline);
}

// Finds the barline by measure and time. A cached object is returned as it is, without a look at
// the score, so after the tree has been rebuilt a caller must pass FALSE. The result of a lookup
// replaces the cache even when it is null.
CNotation* CBarlinePtr::Resolve(BOOL bUseCache) {
    if (bUseCache && m_pCachedObject != nullptr) {
        return m_pCachedObject;
    }
    CVerticalMeasure* pColumn =
        m_pScore != nullptr ? m_pScore->FindVerticalMeasure(m_nMeasure) : nullptr;
    CNotation* pFound = nullptr;
    if (pColumn != nullptr) {
        if (CVerticalSlice* pSlice = pColumn->FindSlice(m_time)) {
            // The barline is expected as the first object of its slice; if something else stands
            // there, nothing is found.
            pFound = pSlice->GetFirstObject();
            if (pFound != nullptr && !pFound->IsKindOf(RUNTIME_CLASS(CBarline))) {
                pFound = nullptr;
            }
        }
    }
    QV_ASSERT(pFound == nullptr || pFound->IsKindOf(RUNTIME_CLASS(CBarline)));
    m_pCachedObject = pFound;
    return pFound;
}

// The classes are compared first because the cast below is unchecked. Equality rests on measure
// and time, not on the cached objects.
BOOL CBarlinePtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CBarlinePtr*>(pOther);
    return p->m_nMeasure == m_nMeasure && p->m_time == m_time;
}

const CRuntimeClass* CBarlinePtr::GetTargetClass() const {
    return RUNTIME_CLASS(CBarline);
}

// ---- The spacing handle

BOOL CBarline::ShowsHandle() const {
    // The handle appears only while the score shows layout handles, and not on the barline at the
    // start of a measure.
    CScore* pScore = GetScore();
    return pScore != nullptr && pScore->ShowsLayoutHandles() && GetTime() != g_tvMeasureStart;
}

int CBarline::HasHandles() const {
    return ShowsHandle() ? 1 : 0;
}

// There is a single handle, index 0, centred on the line and halfway down the staff span. pFlag
// tells whether the measure's spacing differs from 100 percent.
BOOL CBarline::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const {
    if (nIndex != 0 || !ShowsHandle()) {
        return FALSE;
    }
    const SIZE e = GetHandleExtent(pDC);
    const CSystem* pSystem = GetSystem();
    const int nSpan = pSystem != nullptr ? pSystem->GetStaffSpan(pDC) : 0;
    *pPoint = POINT{-e.cx / 2, (nSpan - e.cy) / 2};
    if (pFlag != nullptr) {
        *pFlag = !IsSpacingDefault();
    }
    return TRUE;
}

// Moves the barline by the distance since the last call, horizontally only. Nothing is stored in
// the song during the drag: m_nXOffset collects the movement until OnHandleMoved turns it into a
// spacing percentage.
BOOL CBarline::DragHandle(CDurevaDC*, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int, int) {
    const POINT now{x - pInfo->grabOffset.x, y - pInfo->grabOffset.y};
    m_nXOffset += now.x - pInfo->last.x;
    pInfo->last = now;
    if (pMoved != nullptr) {
        *pMoved = TRUE;
    }
    return TRUE;
}

namespace {

CStaffArrangement* CurrentArrangement(const CNotation* pObject) {
    CSong* pSong = pObject->GetSong();
    return pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
}

} // namespace

// Ends a drag by scaling the measure's spacing in proportion to the change of its width, under the
// current staff arrangement and with undo.
void CBarline::OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO*) {
    CConductorMeasure* pCM = ConductorMeasureOf(this, GetMeasureNumber());
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    const RECT r = pColumn != nullptr ? pColumn->GetLocalRect(pDC, FALSE) : RECT{0, 0, 0, 0};
    const int nWidth = r.right - r.left;
    // Besides a missing measure this rules out a width of 0, by which the next step would divide.
    if (pCM != nullptr && nWidth > 0) {
        CStaffArrangement* pKey = CurrentArrangement(this);
        // Dragging a measure 400 wide by 100 to the right gives 125 percent, and a stored 120 then
        // becomes 150. Integer division drops fractions, so a move of 1 on that width gives 100
        // and changes nothing.
        const int nPercent = (m_nXOffset + nWidth) * 100 / nWidth;
        pCM->SetSpacingPercent(GetUndoManager(), pKey,
                               pCM->GetSpacingPercent(pKey) * nPercent / 100);
    }
    // The offset is cleared in every case, as the new position must come from the stored spacing
    // and not be added to it.
    m_nXOffset = 0;
}

// While layout handles are shown only the handle can be hit, and a barline without one cannot be
// hit at all. Otherwise the usual test of the base class applies.
BOOL CBarline::IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                              POINT parentOrigin) const {
    CScore* pScore = GetScore();
    if (pScore == nullptr || !pScore->ShowsLayoutHandles()) {
        return CVerticalObject::IntersectsRect(pDC, bExtended, rect, parentOrigin);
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

// A barline without a conductor measure counts as default, since it has no spacing to reset.
BOOL CBarline::IsSpacingDefault() const {
    CConductorMeasure* pCM = ConductorMeasureOf(this, GetMeasureNumber());
    return pCM == nullptr || pCM->GetSpacingPercent(CurrentArrangement(this)) == 100;
}

void CBarline::ResetSpacing() {
    if (CConductorMeasure* pCM = ConductorMeasureOf(this, GetMeasureNumber())) {
        pCM->SetSpacingPercent(GetUndoManager(), CurrentArrangement(this), 100);
    }
}

// ---- Adjustment barlines

CAdjustmentBarline::CAdjustmentBarline(CVerticalMeasure* pOwner, CEngraveAdjustmentBarline* pRecord,
                                       int nNumber)
    : m_pOwner(pOwner), m_nNumber(nNumber) {
    LinkEngrave(pRecord);
    // The new object enters itself in its owner's list, so creating it is enough to make it part
    // of the column.
    if (m_pOwner != nullptr) {
        m_pOwner->AddAdjustmentBarline(this);
    }
}

// As with CBarline, a record that has been linked to another object keeps that link.
CAdjustmentBarline::~CAdjustmentBarline() {
    if (m_pRecord != nullptr && m_pRecord->GetNotationObject() == this) {
        m_pRecord->SetNotationObject(nullptr);
    }
}

CNotation* CAdjustmentBarline::GetParent() const {
    return m_pOwner;
}

// Destroys the object, so it must not be used after the call. With bRemoveFromParent FALSE the
// owner's list is left as it is and the caller has to take care of the entry.
void CAdjustmentBarline::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent && m_pOwner != nullptr) {
        m_pOwner->RemoveAdjustmentBarline(this);
        m_pOwner = nullptr;
    }
    delete this;
}

void CAdjustmentBarline::LinkEngrave(CEngrave* pEngrave) {
    SetEngrave(pEngrave);
    if (m_pRecord != nullptr) {
        m_pRecord->SetNotationObject(this);
    }
}

void CAdjustmentBarline::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveAdjustmentBarline)));
    m_pRecord = static_cast<CEngraveAdjustmentBarline*>(pEngrave);
}

CEngrave* CAdjustmentBarline::GetEngrave() const {
    return m_pRecord;
}

int CAdjustmentBarline::GetMeasureNumber() const {
    return m_pOwner != nullptr ? m_pOwner->GetMeasureNumber() : -1;
}

CNotationPtr* CAdjustmentBarline::CreateNotationPtr() {
    return new CAdjustmentBarlinePtr(this);
}

CAdjustmentBarlinePtr::CAdjustmentBarlinePtr(const CAdjustmentBarline* pBarline)
    : CNotationPtr(pBarline), m_nMeasure(pBarline->GetMeasureNumber()),
      m_time(pBarline->GetTime()) {
    m_pCachedObject = const_cast<CAdjustmentBarline*>(pBarline);
}

// Works like the lookup of CBarlinePtr, but searches the column's own list of adjustment barlines
// by time, since these are not found through the slices.
CNotation* CAdjustmentBarlinePtr::Resolve(BOOL bUseCache) {
    if (bUseCache && m_pCachedObject != nullptr) {
        return m_pCachedObject;
    }
    CVerticalMeasure* pColumn =
        m_pScore != nullptr ? m_pScore->FindVerticalMeasure(m_nMeasure) : nullptr;
    CNotation* pFound = nullptr;
    if (pColumn != nullptr) {
        for (CAdjustmentBarline* p : pColumn->GetAdjustmentBarlines()) {
            if (p->GetTime() == m_time) {
                pFound = p;
                break;
            }
        }
    }
    m_pCachedObject = pFound;
    return pFound;
}

BOOL CAdjustmentBarlinePtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CAdjustmentBarlinePtr*>(pOther);
    return p->m_nMeasure == m_nMeasure && p->m_time == m_time;
}

const CRuntimeClass* CAdjustmentBarlinePtr::GetTargetClass() const {
    return RUNTIME_CLASS(CAdjustmentBarline);
}

// The time lives in the record only; without a record the default time is given.
TIMEVALUE CAdjustmentBarline::GetTime() const {
    return m_pRecord != nullptr ? m_pRecord->GetTime() : TIMEVALUE();
}

// Spans from the first to the last visible staff and is empty when none is visible. The 64 added
// on each side widen the thin line.
RECT CAdjustmentBarline::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    RECT r{0, 0, 0, 0};
    const std::vector<BarlineStaff> staves =
        CBarline::CollectSystemStaves(m_pOwner != nullptr ? m_pOwner->GetSystem() : nullptr, pDC);
    int nTop = 0;
    int nBottom = 0;
    bool bAny = false;
    for (const BarlineStaff& b : staves) {
        if (!b.bHidden) {
            nTop = bAny ? nTop : b.nTop;
            nBottom = b.nBottom;
            bAny = true;
        }
    }
    if (!bAny) {
        return r;
    }
    pDC->GetBarlineRect(0, nTop, nBottom, kBarSingle, FALSE, FALSE, r);
    r.left -= 64;
    r.right += 64;
    return r;
}

void CAdjustmentBarline::Draw(CDurevaDC* pDC) {
    // Nothing is drawn when the service call returns 0.
    if (IsHidden() || CallAppService(kAppServiceAdjustmentBarlinesHidden, nullptr) == 0) {
        return;
    }
    pDC->SetMode(4);
    const CSystem* pSystem = m_pOwner != nullptr ? m_pOwner->GetSystem() : nullptr;
    const TIMEVALUE time = GetTime();
    const BOOL bAt50 = time == g_tvMeasureStart50;
    const BOOL bEndAligned = bAt50 || (time.IsMeasureEndSentinel() && pSystem != nullptr &&
                                       GetMeasureNumber() == pSystem->GetLastMeasure());
    const int x = bAt50 ? GetLocalRect(pDC, FALSE).right : 0;
    const std::vector<BarlineStaff> staves = CBarline::CollectSystemStaves(pSystem, pDC);
    // FALSE makes the group flags count at every time, unlike the start barline of a measure,
    // which joins all staves.
    const std::vector<BarlineGroup> groups = CBarline::GroupStaves(staves, FALSE);
    for (size_t g = 0; g < groups.size(); ++g) {
        const BarlineStaff& first = staves[static_cast<size_t>(groups[g].nFirst)];
        const BarlineStaff& last = staves[static_cast<size_t>(groups[g].nLast)];
        int nTop = first.nTop;
        int nBottom = last.nBottom;
        if (groups[g].nFirst == groups[g].nLast && first.nLines == 1) {
            nTop -= 96;
            nBottom += 96;
        }
        std::vector<int> lines;
        for (int i = groups[g].nFirst; i <= groups[g].nLast; ++i) {
            const BarlineStaff& b = staves[static_cast<size_t>(i)];
            if (!b.bHidden) {
                lines.push_back(b.nMiddleY);
            }
        }
        // Only the last group is drawn as kBarSingle; the groups above it use kBarAdjustment. With
        // three groups, the first two are of the adjustment kind.
        const int nKind = g + 1 < groups.size() ? kBarAdjustment : kBarSingle;
        pDC->DrawBarline(x, nTop, nBottom, nKind, FALSE, FALSE, static_cast<int>(lines.size()),
                         lines.data(), bEndAligned, &m_dwFlags);
    }
    // What follows is red: the meter in effect, the ordinal and the location.
    CDC* pDevice = pDC->GetDC();
    const COLORREF oldColor = pDevice->SetTextColor(RGB(255, 0, 0));
    const int oldBk = pDevice->SetBkMode(TRANSPARENT);
    const DWORD dwTextColour = kNotationTextColor;
    METER meter;
    METER beams;
    // With TRUE the nearest earlier adjustment decides even if it has no meter, so the denominator
    // may come back as 0; the meter is then left out.
    GetEffectiveMeters(meter, beams, TRUE);
    if (meter.m_denominator != 0) {
        const CDurevaMetrics& m = pDC->Metrics();
        // SetViewportOrg returns the previous origin, so this call serves to read it. The meter is
        // then placed one head width to the right and three head heights down, and the origin is
        // put back afterwards.
        const POINT origin = pDevice->SetViewportOrg(0, 0);
        pDevice->SetViewportOrg(origin.x + m.headWidthDev, origin.y + 3 * m.headHeightDev);
        pDC->DrawMeter(meter, 5, &dwTextColour);
        pDevice->SetViewportOrg(origin.x, origin.y);
    }
    // The ordinal in the bold measure-number face.
    const int oldMode = pDC->SelectTextFont(SlotFontIndex(kMeasureNumberSlot));
    pDevice->TextOut(0, 0, std::to_string(m_nNumber));
    pDC->SetMode(oldMode);
    // The location along the barline: measure, beat and tick, in the object font made bold
    // and a third larger.
    CSong* pSong = GetSong();
    const CFontDescription* pFont =
        pSong != nullptr && pSong->GetFontManager() != nullptr
            ? pSong->GetFontManager()->GetObjectFont(pSong->GetStaffArrangement())
            : nullptr;
    // The check for groups is needed because front() and back() are used below and have no value
    // in an empty list.
    if (pFont != nullptr && !groups.empty() && pSong->GetConductor() != nullptr) {
        CFontDescription bold(*pFont);
        bold.m_nWeight = 700;
        // Integer arithmetic: a size of 90 becomes 120, and 100 becomes 133.
        bold.m_nSize = bold.m_nSize * 4 / 3;
        CLocation location(GetMeasureNumber(), time);
        // The end of a measure is shown as the beginning of the next one, since the sentinel is
        // not a real tick position.
        if (time.IsMeasureEndSentinel()) {
            location = CLocation(GetMeasureNumber() + 1, 0);
        }
        std::string text;
        pSong->GetConductor()->FormatLocation(text, location, "%i / %i / %i");
        const int nTop = staves[static_cast<size_t>(groups.front().nFirst)].nTop;
        const int nBottom = staves[static_cast<size_t>(groups.back().nLast)].nBottom;
        // The text is laid along the line in device units.
        const int nPrevious = pDC->SetMode(3);
        pDC->DrawTextAlongLine(pDC->ScaleX(-8), pDC->ScaleY(nBottom), pDC->ScaleX(-8),
                               pDC->ScaleY(nTop), text, bold, &dwTextColour, TRUE);
        pDC->SetMode(nPrevious);
    }
    // The device is shared with the objects drawn next, so the background mode and text colour
    // saved above must be restored.
    pDevice->SetBkMode(oldBk);
    pDevice->SetTextColor(oldColor);
}

// Looks for the meter in three places: this barline's own record, the earlier adjustment barlines
// of the same measure, then the conductor. A denominator of 0 marks a record without a meter. With
// bNearestOnly the first earlier record found ends the search whatever it holds; otherwise the
// search goes back until one has a meter.
void CAdjustmentBarline::GetEffectiveMeters(METER& meter, METER& beams, BOOL bNearestOnly) const {
    const CEngraveAdjustmentBarline* pRecord = m_pRecord;
    if (pRecord != nullptr && pRecord->m_firstMeter.m_denominator != 0) {
        meter = pRecord->m_firstMeter;
        beams = pRecord->m_secondMeter;
        return;
    }
    if (m_pOwner != nullptr) {
        const std::vector<CAdjustmentBarline*>& list = m_pOwner->GetAdjustmentBarlines();
        // Going from the back, the first barline with an earlier time is the nearest one, provided
        // the owner's list is in order of time.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (*it == this || (*it)->GetTime() >= GetTime() || (*it)->m_pRecord == nullptr) {
                continue;
            }
            const CEngraveAdjustmentBarline* pPrevious = (*it)->m_pRecord;
            if (bNearestOnly || pPrevious->m_firstMeter.m_denominator != 0) {
                meter = pPrevious->m_firstMeter;
                beams = pPrevious->m_secondMeter;
                return;
            }
        }
    }
    // The measure's own.
    meter = METER{};
    beams = METER{};
    CSong* pSong = GetSong();
    if (pSong != nullptr && pSong->GetConductor() != nullptr) {
        pSong->GetConductor()->GetMeter(meter, GetMeasureNumber());
        pSong->GetConductor()->GetBeamGrouping(beams, GetMeasureNumber());
    }
}

// ---- Endings

CEnding::CEnding(CStaff* pStaff) : m_pStaff(pStaff) {}

CNotationPtr* CEnding::CreateNotationPtr() {
    return new CEndingPtr(this);
}

// Destroys the object; the staff's list is only updated when bRemoveFromParent is set.
void CEnding::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent && m_pStaff != nullptr) {
        m_pStaff->RemoveEnding(this);
    }
    delete this;
}

// Replaces all endings of a staff with new ones computed for the measures of its system. Pointers
// to the old endings are invalid afterwards; CEndingPtr can find the new ones by their first
// measure when told not to use its cache.
void CEnding::BuildEndings(CStaff* pStaff) {
    // Each Delete takes the ending out of the staff's list, which is what brings the count down
    // and ends the loop.
    while (pStaff->GetEndingCount() > 0) {
        pStaff->GetEnding(pStaff->GetEndingCount() - 1)->Delete(TRUE, TRUE, FALSE, FALSE);
    }
    CTrack* pTrack = pStaff->GetTrack();
    CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr) {
        return;
    }
    for (const EndingSegment& s : ComputeSegments(pConductor, pStaff->GetFirstMeasure(FALSE),
                                                  pStaff->GetSystemLastMeasure())) {
        auto* p = new CEnding(pStaff);
        p->m_segment = s;
        pStaff->AddEnding(p);
    }
}

// Endings are kept on the first staff only, and CEndingPtr::Resolve relies on that when it
// searches staff 0.
void CEnding::BuildSystemEndings(CSystem* pSystem) {
    if (pSystem->GetStaffCount() > 0) {
        BuildEndings(pSystem->GetStaff(0));
    }
}

CEndingPtr::CEndingPtr(const CEnding* pEnding)
    : CNotationPtr(pEnding), m_nFirstMeasure(pEnding->m_segment.nFirst) {
    m_pCachedObject = const_cast<CEnding*>(pEnding);
}

// Finds the system that holds the remembered measure and asks its first staff for the ending that
// starts there. As with the other pointer classes, the cached object is returned unchecked if
// bUseCache is set.
CNotation* CEndingPtr::Resolve(BOOL bUseCache) {
    if (bUseCache && m_pCachedObject != nullptr) {
        return m_pCachedObject;
    }
    CSystem* pSystem =
        m_pScore != nullptr ? m_pScore->FindSystemForMeasure(m_nFirstMeasure) : nullptr;
    CNotation* pFound = pSystem != nullptr && pSystem->GetStaffCount() > 0
                            ? pSystem->GetStaff(0)->FindEnding(m_nFirstMeasure)
                            : nullptr;
    QV_ASSERT(pFound == nullptr || pFound->IsKindOf(RUNTIME_CLASS(CEnding)));
    m_pCachedObject = pFound;
    return pFound;
}

// The first measure alone identifies an ending, which works because ComputeSegments gives no two
// segments of a system the same first measure.
BOOL CEndingPtr::IsEqual(const CNotationPtr* pOther) const {
    return pOther->GetTargetClass() == GetTargetClass() &&
           static_cast<const CEndingPtr*>(pOther)->m_nFirstMeasure == m_nFirstMeasure;
}

const CRuntimeClass* CEndingPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CEnding);
}

CNotation* CEnding::GetParent() const {
    return m_pStaff;
}

POINT CEnding::GetOffset() const {
    return POINT{0, m_pStaff != nullptr ? m_pStaff->GetRowOffset(4) : 0};
}

// Turns a bit set into a label, bit 0 standing for ending 1. The value 5 has bits 0 and 2 set and
// gives "1, 3"; 0 gives an empty label. Bits 0 to 30 are read, so the sign bit plays no part.
std::string CEnding::FormatNumbers(int nNumbers) {
    std::string label;
    for (int n = 0; n < 31; ++n) {
        if ((nNumbers >> n) & 1) {
            if (!label.empty()) {
                label += ", ";
            }
            label += std::to_string(n + 1);
        }
    }
    return label;
}

namespace {

// The x range of a segment relative to its staff: from the left of the first measure to
// the right of the last, less 32.
void SegmentXRange(const CStaff* pStaff, const EndingSegment& s, int& x1, int& x2) {
    x1 = 0;
    x2 = 0;
    CSystem* pSystem = pStaff != nullptr ? pStaff->GetSystem() : nullptr;
    if (pSystem == nullptr) {
        return;
    }
    const CVerticalMeasure* pFirst = pSystem->GetVerticalMeasure(s.nFirst);
    const CVerticalMeasure* pLast = pSystem->GetVerticalMeasure(s.nLast);
    // A column that is not in the system falls back to 0 on the left, and to the left end itself
    // on the right.
    x1 = pFirst != nullptr ? pFirst->GetLeftX() : 0;
    x2 = (pLast != nullptr ? pLast->GetRightX() : x1) - 32;
}

} // namespace

RECT CEnding::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    int x1 = 0;
    int x2 = 0;
    SegmentXRange(m_pStaff, m_segment, x1, x2);
    std::vector<RECT> rects;
    pDC->GetEndingBracketRects(SlotFontIndex(kEndingSlot), 0, x1, x2, m_segment.nNumbers,
                               m_segment.bOpen, rects);
    RECT r{0, 0, 0, 0};
    // UnionRect ignores an empty rectangle, so starting from zeros does not pull the result
    // towards the origin.
    for (const RECT& each : rects) {
        UnionRect(&r, &r, &each);
    }
    return r;
}

void CEnding::Draw(CDurevaDC* pDC) {
    int x1 = 0;
    int x2 = 0;
    SegmentXRange(m_pStaff, m_segment, x1, x2);
    pDC->DrawEndingBracket(SlotFontIndex(kEndingSlot), 0, x1, x2, m_segment.nNumbers,
                           m_segment.bOpen, &m_dwFlags);
}

// Reports the space above and below to the layout. The sides are added one at a time under a
// changed m_nSide, so each rectangle is filed under its own side.
BOOL CEnding::AccumulateSide(CAccumulateSide* pInfo) {
    const int nSide = pInfo->m_nSide;
    // The values 15 and 12 each ask for both sides, top and bottom; any other value than these and
    // the two constants needs nothing from an ending.
    const bool bTop = nSide == 15 || nSide == 12 || nSide == CAccumulateSide::kTop;
    const bool bBottom = nSide == 15 || nSide == 12 || nSide == CAccumulateSide::kBottom;
    if ((!bTop && !bBottom) || m_pStaff == nullptr) {
        return TRUE;
    }
    // The segment has to lie within the staff's measures, and its last measure must already have
    // its closing barline, so barlines are to be built before this is called.
    QV_ASSERT(m_segment.nFirst >= m_pStaff->GetFirstMeasure(FALSE));
    QV_ASSERT(m_segment.nLast <= m_pStaff->GetLastMeasure());
    CSystem* pSystem = m_pStaff->GetSystem();
    const CVerticalMeasure* pLast =
        pSystem != nullptr ? pSystem->GetVerticalMeasure(m_segment.nLast) : nullptr;
    QV_ASSERT(pLast != nullptr && pLast->FindBarlineAt(g_tvMeasureEnd) != nullptr);
    int x1 = 0;
    int x2 = 0;
    SegmentXRange(m_pStaff, m_segment, x1, x2);
    POINT o{0, 0};
    if (pInfo->m_pReference != this) {
        o = GetOffset();
    }
    if (bBottom) {
        std::vector<RECT> rects;
        pInfo->m_pDC->GetEndingBracketRects(SlotFontIndex(kEndingSlot), 0, x1, x2,
                                            m_segment.nNumbers, m_segment.bOpen, rects);
        pInfo->m_nSide = CAccumulateSide::kBottom;
        for (RECT r : rects) {
            // The bracket's rectangles are taken 32 higher than they are drawn.
            OffsetRect(&r, o.x, o.y - 32);
            pInfo->AddRect(r);
        }
    }
    if (bTop) {
        pInfo->m_nSide = CAccumulateSide::kTop;
        // For the top a plain band 32 high over the whole length is enough, whatever the label and
        // the closing hook look like.
        RECT band{x1, -32, x2, 0};
        OffsetRect(&band, o.x, o.y);
        pInfo->AddRect(band);
    }
    // The caller goes on using the same info object and expects the side it asked for.
    pInfo->m_nSide = nSide;
    return TRUE;
}

// Not a pure query: the ending is taken out of the selection before its span in measures is read.
// Gives 0 when there is no conductor measure.
int CEnding::GetEndingLength() {
    CScore* pScore = GetScore();
    if (pScore != nullptr) {
        pScore->Deselect(this);
    }
    CConductorMeasure* pCM = ConductorMeasureOf(this, m_segment.nFirst);
    return pCM != nullptr ? pCM->GetEndingSpan() : 0;
}

// Clears the ending in the conductor after deselecting it. This object itself is not deleted here.
void CEnding::OnUnlink() {
    CScore* pScore = GetScore();
    if (pScore == nullptr || pScore->GetConductor() == nullptr) {
        return;
    }
    pScore->Deselect(this);
    pScore->GetConductor()->ClearEnding(m_segment.nFirst);
}

// Works out the brackets for measures nFirst to nLast. For measures 4 to 7 and an ending that
// began at 2 with a span of 4, a continuation from 4 to 2 + 4 - 1 = 5 is entered first and closed
// when the loop reaches 5. At most one segment is open at a time, and its nLast is provisional
// until it is closed.
std::vector<EndingSegment> CEnding::ComputeSegments(CConductor* pConductor, int nFirst, int nLast) {
    std::vector<EndingSegment> segments;
    int nOpen = -1;  // the segment not yet closed
    int nBegan = -1; // the measure where its ending began
    bool bContinuation = false;
    const int nPreceding = pConductor->FindPrecedingEnding(nFirst);
    if (nPreceding >= 0) {
        const CConductorMeasure* p = pConductor->GetConductorMeasure(nPreceding);
        // A continuation carries no numbers, so the label is not repeated on the later system.
        segments.push_back(EndingSegment{0, nFirst, nPreceding + p->GetEndingSpan() - 1, FALSE});
        nOpen = 0;
        nBegan = nPreceding;
        bContinuation = true;
    }
    for (int m = nFirst; m <= nLast; ++m) {
        const CConductorMeasure* pCM = pConductor->GetConductorMeasure(m);
        if (pCM == nullptr) {
            continue;
        }
        if (pCM->GetEndingNumbers() != 0) {
            if (nOpen >= 0) {
                // A new ending on the first measure leaves the continuation no measure to cover,
                // so it is removed. This also keeps the first measures of the segments distinct.
                if (bContinuation && m == nFirst) {
                    segments.erase(segments.begin() + nOpen);
                } else {
                    // An ending that begins before the previous one has finished cuts it short:
                    // one starting at 6 makes the previous one end at 5, with bOpen FALSE.
                    segments[static_cast<size_t>(nOpen)].nLast = m - 1;
                    segments[static_cast<size_t>(nOpen)].bOpen = FALSE;
                }
            }
            segments.push_back(
                EndingSegment{pCM->GetEndingNumbers(), m, m + pCM->GetEndingSpan() - 1, FALSE});
            nOpen = static_cast<int>(segments.size()) - 1;
            nBegan = m;
            bContinuation = false;
        }
        if (nOpen < 0) {
            continue;
        }
        const CEngraveBarline* pBar =
            const_cast<CConductorMeasure*>(pCM)->GetEngraveBarline(nullptr, false);
        // A barline with this flag ends the bracket early. An ending from 2 to 5 with the flag on
        // measure 3 stops at 3.
        const bool bStop = pBar != nullptr && pBar->m_bSecondFlag != 0;
        // The reference is taken after the push_back above, which may move the elements and would
        // leave an earlier reference dangling.
        EndingSegment& s = segments[static_cast<size_t>(nOpen)];
        if (bStop || m == s.nLast) {
            s.nLast = m;
            const CConductorMeasure* pBegan = pConductor->GetConductorMeasure(nBegan);
            // The option is read from the measure where the ending began, which for a continuation
            // lies before nFirst.
            s.bOpen = pBegan != nullptr && pBegan->GetEndingOption() != 0;
            nOpen = -1;
        }
    }
    // Still open after the last measure: the bracket is cut at the end of the range and left open,
    // as the ending goes on beyond it.
    if (nOpen >= 0) {
        segments[static_cast<size_t>(nOpen)].nLast = nLast;
        segments[static_cast<size_t>(nOpen)].bOpen = TRUE;
    }
    return segments;
}

// Counts the adjustment records in all measures before nMeasure and remembers how far it got.
// Asking for 8 and then for 12 reads only measures 8 to 11 the second time. The records of
// measures already counted must not change between calls with the same object, or the total is out
// of date.
int CAdjustmentBarlineCount::Before(CConductor* pConductor, int nMeasure) {
    // Another conductor or a step backwards makes the stored total useless, so counting starts
    // again from measure 0.
    if (pConductor != m_pConductor || nMeasure < m_nMeasures) {
        m_pConductor = pConductor;
        m_nMeasures = 0;
        m_nCount = 0;
    }
    for (int m = m_nMeasures; pConductor != nullptr && m < nMeasure; ++m) {
        if (CConductorMeasure* p = pConductor->GetConductorMeasure(m)) {
            for (CEngraveAdjustmentBarline* r = p->GetFirstAdjustmentBarline(); r != nullptr;
                 r = r->GetNext()) {
                ++m_nCount;
            }
        }
    }
    m_nMeasures = std::max(m_nMeasures, nMeasure);
    return m_nCount;
}

// Brings the adjustment barlines of each column in step with the records of its measure: objects
// whose record is gone are deleted, and records without an object get one. Passing the same pCount
// for consecutive systems saves counting all earlier measures again for each.
void CAdjustmentBarline::UpdateAdjustmentBarlines(CSystem* pSystem, CDurevaDC* pDC,
                                                  CAdjustmentBarlineCount* pCount) {
    if (pSystem->GetMeasureCount() == 0) {
        return;
    }
    const CPage* pPage = pSystem->GetPage();
    const CScore* pScore = pPage != nullptr ? pPage->GetPageScore() : pSystem->GetScore();
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    // The adjustments of the measures before the system count first.
    CAdjustmentBarlineCount ownCount;
    int nNumber = (pCount != nullptr ? pCount : &ownCount)
                      ->Before(pConductor, pSystem->GetFirstMeasure());
    for (int i = 0; i < pSystem->GetMeasureCount(); ++i) {
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(i);
        CConductorMeasure* pMeasure = pColumn != nullptr ? pColumn->GetConductorMeasure() : nullptr;
        if (pMeasure == nullptr) {
            continue;
        }
        // A barline whose record its measure no longer lists (an undo took the record
        // out) goes before the record can be freed.
        const std::vector<CAdjustmentBarline*> shown = pColumn->GetAdjustmentBarlines();
        // The loop runs over a copy because Delete removes the barline from the column's own list.
        for (CAdjustmentBarline* p : shown) {
            bool bListed = false;
            for (CEngraveAdjustmentBarline* r = pMeasure->GetFirstAdjustmentBarline();
                 r != nullptr && !bListed; r = r->GetNext()) {
                // Only the addresses are compared here, but the destructor reached through Delete
                // still uses the record, which therefore has to exist at this point.
                bListed = r == p->m_pRecord;
            }
            if (!bListed) {
                p->Delete(TRUE, TRUE, FALSE, FALSE);
            }
        }
        for (CEngraveAdjustmentBarline* r = pMeasure->GetFirstAdjustmentBarline(); r != nullptr;
             r = r->GetNext()) {
            // The number advances for every record, also for those that already have an object.
            // With three records before the system, the first one in it is number 4.
            ++nNumber;
            if (pColumn->FindAdjustmentBarlineAt(r->m_time) == nullptr) {
                // The pointer is not lost: the constructor hands the object to the column.
                new CAdjustmentBarline(pColumn, r, nNumber);
            }
        }
    }
    // Without a device context the list is updated but the offsets are not.
    if (pDC != nullptr) {
        pSystem->UpdateAdjustmentBarlineOffsets(pDC);
    }
}

} // namespace QV
