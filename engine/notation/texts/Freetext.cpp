/*
 * Shows blocks of text and single music symbols on a staff measure, each object a view of a record
 * that belongs to the track measure. Text, time, offsets and font index live in the record and
 * change there under an undo manager, while the object keeps its owner measure and the link.
 * Creation at a location makes the record first and the object after it; CreateFreeTexts brings a
 * measure's objects back in line with the records. Drawing, measuring and moving start from the
 * same anchor, the x of the record's time plus the offsets. The locator finds an object again
 * through track, measure number and record, not through the object's address.
 */
#include "engine/notation/texts/Freetext.h"

#include "engine/engrave/Enfreetx.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/texts/Freetext.cpp"

namespace QV {

IMPLEMENT_DYNAMIC(CFreeText, CNotationLinkedToEngrave)
IMPLEMENT_DYNAMIC(CSymbol, CFreeText)

CFreeText::CFreeText(CMeasure* pOwner, CEngraveFreeText* pEngrave) : m_pOwner(pOwner) {
    LinkEngrave(pEngrave);
    QV_ASSERT(GetEngrave() == pEngrave);
    // The measure's list takes the object here, which is why CreateFreeTexts can ignore the result
    // of new.
    pOwner->AddFreeText(this);
}

CFreeText::~CFreeText() {
    UnlinkEngrave(FALSE);
}

CNotationPtr* CFreeText::CreateNotationPtr() {
    return new CFreeTextPtr(this);
}

CNotation* CFreeText::GetParent() const {
    return m_pOwner;
}

// Null is accepted and leaves the text without a record. Any other engraving must be a
// CEngraveFreeText, as the cast below does no check of its own.
void CFreeText::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveFreeText)));
    m_pEngrave = static_cast<CEngraveFreeText*>(pEngrave);
}

CEngrave* CFreeText::GetEngrave() const {
    return m_pEngrave;
}

// Only the first flag has an effect. The object must come from new, and nothing may touch it after
// the call.
void CFreeText::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent && m_pOwner != nullptr) {
        m_pOwner->RemoveFreeText(this);
    }
    // The record's back pointer is cleared only while it names this object, so a record already
    // linked to another object keeps that link.
    if (m_pEngrave != nullptr && m_pEngrave->GetNotationObject() == this) {
        m_pEngrave->SetNotationObject(nullptr);
    }
    delete this;
}

// ---- The text

const char* CFreeText::GetTextPointer() const {
    // The pointer leads into the record's own string, so it holds only until the text changes or
    // the record goes.
    QV_ASSERT(m_pEngrave != nullptr);
    return m_pEngrave->m_text.c_str();
}

void CFreeText::SetText(const std::string& text) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetText(GetUndoManager(), text);
}

void CFreeText::SetFontIndex(int nIndex) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetFontIndex(GetUndoManager(), nIndex);
}

// The stored index (0 without a record) is resolved together with the class's default slot, so the
// result need not equal the number in the record.
int CFreeText::GetFontIndex() const {
    return ResolveTextFontIndex(this, m_pEngrave != nullptr ? m_pEngrave->m_nFontIndex : 0,
                                GetDefaultFontSlot());
}

const CFontDescription* CFreeText::GetFontDescription() const {
    return GetTextFontDescription(this, GetFontIndex());
}

void CFreeText::SetFontDescription(const CFontDescription* pDescription) {
    const int nIndex = FindOrAddTextFont(this, pDescription, GetUndoManager());
    // A negative index means there is no font to use; the record then keeps the one it has.
    if (nIndex >= 0) {
        SetFontIndex(nIndex);
    }
}

void CSymbol::SetFontDescription(const CFontDescription* pDescription) {
    if (pDescription == nullptr) {
        return;
    }
    // A copy is changed, so the caller's description stays as it was. Everything but the face
    // name, such as the size, carries over from the chosen font.
    CFontDescription music(*pDescription);
    music.SetFaceName(CDurevaDC::kMusicFontFace);
    CFreeText::SetFontDescription(&music);
}

int CSymbol::GetSymbol() const {
    const char* psz = GetTextPointer();
    // Skips the backslash and reads decimal digits: "\065" gives 65, the leading zero meaning
    // nothing. Empty text is caught first, because psz + 1 would lie past its terminator.
    return psz[0] != '\0' ? std::atoi(psz + 1) : 0;
}

int CFreeText::GetAlignment() const {
    return m_pEngrave != nullptr && m_pEngrave->m_time.m_nNumerator == 30002 ? 2 : 1;
}

// InterpolateX answers in the coordinates of the column's absolute position, so that position is
// taken off again: a time at x 1500 in a column at 1200 with an offset of 40 gives 340. Without an
// owner or column the offsets alone remain.
POINT CFreeText::GetAnchor(CDurevaDC* pDC) const {
    QV_ASSERT(m_pEngrave != nullptr);
    int x = m_pEngrave->m_nOffsetX;
    if (CVerticalMeasure* pColumn = m_pOwner != nullptr ? m_pOwner->GetVerticalMeasure() : nullptr) {
        x += pColumn->InterpolateX(pDC, m_pEngrave->m_time, nullptr, nullptr, nullptr) -
             pColumn->GetAbsolutePosition().x;
    }
    return POINT{x, m_pEngrave->m_nOffsetY};
}

void CFreeText::GetTextOrigin(POINT* pOut, CDurevaDC* pDC) const {
    const POINT a = GetAnchor(pDC);
    const POINT o = m_pOwner != nullptr ? m_pOwner->GetAbsolutePosition() : POINT{0, 0};
    *pOut = POINT{a.x + o.x, a.y + o.y};
}

// Zero is still a frame, drawn tight around the text; only negative values mean none.
int CFreeText::GetFrameMargin() const {
    return m_pEngrave != nullptr ? m_pEngrave->m_nOption : -1;
}

// The rectangle is relative to the owner measure, like the anchor. It is empty when there is no
// record, device context, staff arrangement or font.
RECT CFreeText::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (m_pEngrave == nullptr || pDC == nullptr || GetStaffArrangement() == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    const int nFont = GetGdiFont();
    if (nFont < 0) {
        return RECT{0, 0, 0, 0};
    }
    const POINT a = GetAnchor(pDC);
    RECT r{0, 0, 0, 0};
    pDC->GetMultiLineTextRect(r, a.x, a.y, m_pEngrave->m_text, nFont, pDC->GetMusicFontSize());
    // The lines are drawn with their top at the anchor.
    OffsetRect(&r, 0, a.y - r.top);
    const int nMargin = GetFrameMargin();
    if (nMargin >= 0) {
        InflateRect(&r, nMargin, nMargin);
    }
    return r;
}

// Paints from back to front: the dotted anchor line, the frame with its filled ground, the text,
// then the handles.
void CFreeText::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr) {
        return;
    }
    const int nFont = GetGdiFont();
    if (nFont < 0) {
        return;
    }
    CDC* pDevice = pDC->GetDC();
    const POINT a = GetAnchor(pDC);
    if ((m_dwFlags & kNotationSelected) != 0) {
        // Where the text is anchored: from its offset point to the x of its time.
        pDC->SetMode(4);
        CPen pen(PS_DOT, 1, pDC->GetColorForFlagBits(1));
        // Restoring the saved state takes the pen out of the device context before the pen is
        // destroyed at the end of the block.
        const int nSaved = pDevice->SaveDC();
        pDevice->SelectObject(&pen);
        pDevice->MoveTo(a.x, a.y);
        // Taking the offset off again gives the x of the time itself: with the anchor at 340 and
        // an offset of 40 the line ends at 300, at height 0 of the measure.
        pDevice->LineTo(a.x - m_pEngrave->m_nOffsetX, 0);
        pDevice->RestoreDC(nSaved);
    }
    const int nMargin = GetFrameMargin();
    if (nMargin >= 0) {
        RECT r = GetLocalRect(pDC, FALSE);
        // GetLocalRect has already added the margin, and half of it is added once more: a margin
        // of 10 puts the frame 15 away from the text.
        InflateRect(&r, nMargin / 2, nMargin / 2);
        pDC->SetMode(4);
        const int nSaved = pDevice->SaveDC();
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        pDevice->SelectObject(&pen);
        // The white brush covers what lies behind the frame, so the text has to be drawn after the
        // rectangle.
        pDevice->SelectStockObject(WHITE_BRUSH);
        pDevice->Rectangle(r.left, r.top, r.right, r.bottom);
        pDevice->RestoreDC(nSaved);
    }
    DWORD flags = GetFlags();
    // On paper a selected text is drawn like an unselected one, and the handles further down are
    // left out too.
    if ((flags & kNotationSelected) != 0 && pDevice->IsPrinting()) {
        flags &= ~static_cast<DWORD>(kNotationSelected);
    }
    pDC->DrawMultiLineText(a.x, a.y, m_pEngrave->m_text, nFont, pDC->GetMusicFontSize(), flags);
    if ((GetFlags() & kNotationSelected) != 0 && !pDevice->IsPrinting()) {
        POINT p{0, 0};
        BOOL bFlag = FALSE;
        if (GetHandlePoint(pDC, 0, &p, &bFlag)) {
            DrawHandles(pDC, p.x, p.y, TRUE, TRUE);
        }
    }
}

void CFreeText::MoveBy(int dx, int dy, CDurevaDC* pDC, int, int) {
    QV_ASSERT(m_pEngrave != nullptr);
    CUndoManager* pUndo = GetUndoManager();
    CPage* pPage = CPage::GetPageOf(this);
    POINT anchor{0, 0};
    if (pPage != nullptr && pDC != nullptr && m_pOwner != nullptr) {
        // The search works on page coordinates, so the anchor is taken with the owner's position
        // added, and the move is applied to that point.
        GetTextOrigin(&anchor, pDC);
        // On the staves of the text's track, in any system of the page.
        CFindLocation find(pPage, anchor.x + dx, anchor.y + dy, pDC, TRUE, FALSE, FALSE,
                           CFindLocation::kNearestSlice, nullptr, GetStaffContext(), nullptr, 0);
        if (find.Find() && find.m_pMeasure != nullptr && find.m_pTrack != nullptr) {
            const int nOld = m_pOwner->GetMeasureNumber();
            CTrack* pTrack = GetStaffContext();
            // Within the same track and measure the owner stays, and only time and offsets change
            // below.
            if (find.m_pTrack != pTrack || find.m_nMeasure != nOld) {
                // Into another measure: the engraving moves there, the object with it.
                CTrackMeasure* pTarget = find.m_pTrack->GetMeasure(find.m_nMeasure, pUndo, true);
                m_pEngrave->MoveToOwner(pUndo, pTarget);
                // The object must leave the old owner's list before m_pOwner is overwritten, since
                // the removal goes through that pointer.
                m_pOwner->RemoveFreeText(this);
                m_pOwner = find.m_pMeasure;
                m_pOwner->AddFreeText(this);
                if (CConductor* pConductor = find.m_pTrack->GetConductor()) {
                    // The range runs from the lower to the higher number, whichever way the text
                    // moved: from measure 5 to 3 it covers 3, 4 and 5.
                    pConductor->SetMeasuresNeedEngravingInAllTracks(
                        std::min(nOld, find.m_nMeasure), std::max(nOld, find.m_nMeasure));
                }
            }
            m_pEngrave->SetTime(pUndo, find.m_time);
            m_pEngrave->SetOffset(pUndo, find.m_nXOffset, find.m_nYInStaff);
            // The offsets found already contain the move; going on would add dx and dy a second
            // time.
            return;
        }
    }
    // Off every staff: only the offsets move.
    m_pEngrave->SetOffset(pUndo, m_pEngrave->m_nOffsetX + dx, m_pEngrave->m_nOffsetY + dy);
}

namespace {

// The engraving and the object of a new free text or symbol at the location.
CFreeText* CreateFreeTextOf(CScore* pScore, CTrack* pTrack, const CLocation& location,
                            bool bSymbol) {
    if (pScore == nullptr || pTrack == nullptr) {
        return nullptr;
    }
    CSystem* pSystem = pScore->FindSystemForMeasure(location.m_nMeasure);
    CMeasure* pMeasure =
        pSystem != nullptr ? pSystem->GetStaffMeasure(pTrack, location.m_nMeasure) : nullptr;
    // Nothing is made where the score shows no measure.
    if (pMeasure == nullptr) {
        return nullptr;
    }
    CUndoManager* pUndo = pScore->GetUndoManager();
    CTrackMeasure* pTrackMeasure = pTrack->GetMeasure(location.m_nMeasure, pUndo, true);
    if (pTrackMeasure == nullptr) {
        return nullptr;
    }
    // By now both the shown measure and the track measure are known to exist, so no record is left
    // behind without an object.
    auto* pEngrave = new CEngraveFreeText(pUndo, pTrackMeasure, location.m_offset);
    CFreeText* pText = nullptr;
    if (bSymbol) {
        // The music font's slot; the first symbol of the font.
        pEngrave->SetSymbol(pUndo, 1);
        pEngrave->SetFontIndex(pUndo, 1);
        pText = new CSymbol(pMeasure, pEngrave);
    } else {
        pText = new CFreeText(pMeasure, pEngrave);
    }
    // An undo takes the engraving away: the measure is laid out again then.
    if (CSong* pSong = pScore->GetSong()) {
        pSong->SetLayoutChangedFrom(location.m_nMeasure);
    }
    pScore->SelectIfAllowed(pText);
    return pText;
}

} // namespace

CFreeText* CFreeText::CreateFreeText(CScore* pScore, CTrack* pTrack, const CLocation& location) {
    return CreateFreeTextOf(pScore, pTrack, location, false);
}

CSymbol* CSymbol::CreateSymbol(CScore* pScore, CTrack* pTrack, const CLocation& location) {
    // The cast holds because the flag true makes a CSymbol; null passes through unchanged.
    return static_cast<CSymbol*>(CreateFreeTextOf(pScore, pTrack, location, true));
}

// Works in two passes, first removing objects without a record, then making the ones that are
// absent. Objects that still match are left alone, so calling it again with nothing changed makes
// nothing.
void CFreeText::CreateFreeTexts(CMeasure* pMeasure) {
    CTrackMeasure* pTrackMeasure = pMeasure->GetTrackMeasure();
    // The staff measure outlives its engraving: a text whose record left the measure (deleted,
    // or taken away by an undo) goes with it. (The layout has cleared the locators' cached
    // objects before it comes here.)
    std::vector<CNotation*> stale;
    for (CNotation* p : pMeasure->GetFreeTexts()) {
        bool bKept = false;
        for (CEngraveFreeText* e = pTrackMeasure != nullptr ? pTrackMeasure->GetFirstFreeText() : nullptr;
             e != nullptr && !bKept; e = e->m_pNextText) {
            bKept = p->GetEngrave() == e;
        }
        if (!bKept) {
            stale.push_back(p);
        }
    }
    // Deleting takes the object out of the measure's list, so it waits until the loop over that
    // list has ended.
    for (CNotation* p : stale) {
        p->Delete(TRUE, TRUE, FALSE, FALSE);
    }
    // This test comes after the removal on purpose: without a track measure every text counts as
    // stale and has to go first.
    if (pTrackMeasure == nullptr) {
        return;
    }
    std::vector<CEngraveFreeText*> texts;
    for (CEngraveFreeText* p = pTrackMeasure->GetFirstFreeText(); p != nullptr; p = p->m_pNextText) {
        if (pMeasure->FindFreeTextOfEngrave(p) == nullptr) {
            texts.push_back(p);
        }
    }
    // Oldest first, as they were placed.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        // The list is walked backwards: records linked as C, B, A become objects in the order A,
        // B, C. The record decides the class, so a symbol comes back as a symbol.
        if ((*it)->IsSymbol()) {
            new CSymbol(pMeasure, *it);
        } else {
            new CFreeText(pMeasure, *it);
        }
    }
}

// ---- Locator

CFreeTextPtr::CFreeTextPtr(const CFreeText* pText)
    : CNotationPtr(pText), m_pTrack(pText->GetStaffContext()),
      m_nMeasure(pText->GetOwner() != nullptr ? pText->GetOwner()->GetMeasureNumber() : 0),
      m_pEngrave(pText->GetFreeTextEngrave()), m_pClass(pText->GetRuntimeClass()) {}

BOOL CFreeTextPtr::IsEqual(const CNotationPtr* pOther) const {
    // Comparing the class first makes the cast below valid, and keeps a text's locator from
    // equalling a symbol's.
    if (pOther->GetTargetClass() != m_pClass) {
        return FALSE;
    }
    const auto* p = static_cast<const CFreeTextPtr*>(pOther);
    return p->m_pTrack == m_pTrack && p->m_nMeasure == m_nMeasure && p->m_pEngrave == m_pEngrave;
}

// The record's address is only compared with those of the measure's texts. Null when the score
// shows no such measure or no object there has this record.
CNotation* CFreeTextPtr::Find() const {
    CMeasure* pMeasure = m_pScore->GetStaffMeasure(m_pTrack, m_nMeasure);
    return pMeasure != nullptr ? pMeasure->FindFreeTextOfEngrave(m_pEngrave) : nullptr;
}

} // namespace QV
