/*
 * Places, measures and draws the trill, mordent, turn and arpeggio signs of a chord, and builds
 * the chords and note heads that ornament records ask the score for. A sign reads its code,
 * accidentals and range from the linked ornament record when asked, and falls back to neutral
 * answers without one. For trills, mordents and turns, GetSymbolPosition finds a place above the
 * chord and GlyphBaseline converts it for text output; measuring and drawing use the same two
 * steps, so they have to be changed together. The record side enters through two engine hooks
 * installed during static initialization, which find the chord, set its kind and add the head,
 * sign or tie.
 */
#include "engine/notation/elements/Ornament.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace QV {

IMPLEMENT_DYNAMIC(COrnament, CNotationLinkedToEngrave)
IMPLEMENT_DYNAMIC(CTrill, COrnament)
IMPLEMENT_DYNAMIC(CMordent, COrnament)
IMPLEMENT_DYNAMIC(CTurn, COrnament)
IMPLEMENT_DYNAMIC(CArpeggio, COrnament)

namespace {

// The same value as kAccNone of the note heads, so a code can be compared with either.
constexpr int kNoOrnamentAccidental = 16;

// The glyph number is cut to a byte first, so the index stays within 0 to 255 even if the number
// came from a signed character.
const RECT& OrnamentGlyphBox(CDurevaDC* pDC, int nGlyph) {
    return pDC->Metrics().glyphBoxes[static_cast<BYTE>(nGlyph)];
}

// Both glyph runs begin with the sharp, which is kind 1, hence the minus 1: a flat, kind 4, is the
// fourth glyph of its run. Codes 9 to 13 are kinds 1 to 5 with the cautionary 8 added and take the
// run in parentheses.
BYTE ArpeggioAccidentalGlyph(int nCode) {
    const int nKind = GetAccidentalKind(nCode);
    return static_cast<BYTE>(nCode >= 9 && nCode <= 13 ? kGlyphSharpParen + nKind - 1
                                                       : kGlyphSharp + nKind - 1);
}

} // namespace

// ---- COrnament

COrnament::COrnament(CChord* pChord, CEngraveOrnament* pEngrave) : m_pChord(pChord) {
    if (pEngrave != nullptr) {
        LinkEngrave(pEngrave);
        QV_ASSERT(m_pEngrave == pEngrave);
    }
    // The chord receives the sign after the record is linked, so whatever it asks of the sign at
    // that moment can be answered. Derived parts of the object are not constructed yet.
    if (pChord != nullptr) {
        pChord->SetOrnament(this, FALSE);
    }
}

COrnament::~COrnament() {
    UnlinkEngrave(FALSE);
}

CNotation* COrnament::GetParent() const {
    return m_pChord;
}

void COrnament::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveOrnament)));
    m_pEngrave = pEngrave;
}

void COrnament::OnUnlink() {
    // Deselected before the base class unlinks, so that the score's selection does not go on
    // holding a sign that is leaving the tree.
    if (CScore* pScore = GetScore()) {
        pScore->Deselect(this);
    }
    CNotationLinkedToEngrave::OnUnlink();
}

CNotationPtr* COrnament::CreateNotationPtr() {
    // The pointer identifies a sign by its chord's place, so a sign without a chord cannot have
    // one.
    return m_pChord != nullptr ? new COrnamentPtr(this) : nullptr;
}

COrnamentPtr::COrnamentPtr(const COrnament* pOrnament)
    : CChordPtr(pOrnament->GetChord()), m_pClass(pOrnament->GetRuntimeClass()) {}

// Looks the sign up again by track, measure, time and voice rather than by address, so it can find
// a sign made anew at the same place. The class must match exactly: if a mordent now stands where
// the trill was, the answer is null.
CNotation* COrnamentPtr::Find() const {
    CChord* pChord = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, m_nVoice);
    COrnament* pOrnament = pChord != nullptr ? pChord->GetOrnament() : nullptr;
    return pOrnament != nullptr && pOrnament->IsExactly(m_pClass) ? pOrnament : nullptr;
}

RECT COrnament::GetLocalRect(CDurevaDC*, BOOL) const {
    return RECT{0, 0, 0, 0};
}

CEngraveOrnament* COrnament::GetOrnamentEngrave() const {
    // The cast rests on SetEngrave, which asserts that the record is an ornament's. Null passes
    // through, and the callers test for it.
    return static_cast<CEngraveOrnament*>(m_pEngrave);
}

int COrnament::GetOrnamentCode() const {
    return GetOrnamentEngrave() != nullptr ? GetOrnamentEngrave()->GetOrnamentCode() : 0;
}

BOOL COrnament::GetOrnamentAccidentals(BOOL& bShownAbove, BOOL& bShownBelow, int& nUpper,
                                       int& nLower) const {
    // All four outputs are set before the record is asked, so a caller that ignores the FALSE of a
    // sign without a record still reads defined values.
    bShownAbove = FALSE;
    bShownBelow = FALSE;
    nUpper = kNoOrnamentAccidental;
    nLower = kNoOrnamentAccidental;
    const CEngraveOrnament* p = GetOrnamentEngrave();
    return p != nullptr ? p->GetOrnamentAccidentals(bShownAbove, bShownBelow, nUpper, nLower)
                        : FALSE;
}

void COrnament::SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower,
                                       BOOL bRebuild) {
    if (CEngraveOrnament* p = GetOrnamentEngrave()) {
        p->SetOrnamentAccidentals(pUndo, nUpper, nLower, bRebuild);
    }
}

// Without a record the location stays as the caller passed it, which is why the trill tests for
// the record before calling this.
void COrnament::GetStartLocation(CLocation& location) const {
    if (const CEngraveOrnament* p = GetOrnamentEngrave()) {
        p->GetStartLocation(location);
    }
}

void COrnament::GetEndLocation(CLocation& location, BOOL& bIncluded) const {
    bIncluded = FALSE;
    if (const CEngraveOrnament* p = GetOrnamentEngrave()) {
        p->GetEndLocation(location, bIncluded);
    }
}

void COrnament::GetPerformanceRange(int& nStart, int& nEnd) const {
    const CEngraveOrnament* p = GetOrnamentEngrave();
    const CConductor* pConductor = p != nullptr ? p->GetConductor() : nullptr;
    if (pConductor == nullptr) {
        // A sign placed by hand: its own range.
        nStart = m_nPerformanceStart;
        nEnd = m_nPerformanceEnd;
        return;
    }
    // The earliest attack of the first slice's notes and the latest release of the last
    // slice's (voice 2 is not the ornament's); without notes the range's own ticks.
    nStart = pConductor->GetAbsoluteTicks(p->m_start);
    // These ticks stand if the range has no slices, or if the slice concerned holds nothing but
    // voice 2 notes.
    nEnd = pConductor->GetAbsoluteTicks(p->m_end);
    const std::vector<CTrackMeasureSlice*> slices =
        ornament::SlicesInRange(p->GetTrack(), p->m_start, p->m_end, p->IncludesEnd() != FALSE);
    // The flag is false for the first note that counts, so that note's tick replaces the range's
    // tick instead of being compared with it. With a range starting at 480 and attacks at 490 and
    // 485, the start becomes 485, not 480.
    auto notesOf = [](const CTrackMeasureSlice* s, auto each) {
        bool bAny = false;
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (n->GetVoice() != 2) {
                each(n, bAny);
                bAny = true;
            }
        }
    };
    // With a single slice, front and back are the same one, and its notes give both ends.
    if (!slices.empty()) {
        notesOf(slices.front(), [&](const CEngraveNote* n, bool bAny) {
            nStart = bAny ? std::min(nStart, n->GetAttackTick()) : n->GetAttackTick();
        });
        notesOf(slices.back(), [&](const CEngraveNote* n, bool bAny) {
            nEnd = bAny ? std::max(nEnd, n->GetReleaseTick()) : n->GetReleaseTick();
        });
    }
}

void COrnament::AddPlaybackHighlights(CPlaybackQueue* pQueue, CTrack* pTrack, int nTickOffset) {
    if (pQueue == nullptr) {
        return;
    }
    int nStart = 0;
    int nEnd = 0;
    GetPerformanceRange(nStart, nEnd);
    // Keeps the switching off from being queued at an earlier tick than the switching on, should
    // the performed release precede the attack.
    nEnd = std::max(nEnd, nStart);
    pQueue->AddHighlight(nStart + nTickOffset, pTrack, this, true);
    pQueue->AddHighlight(nEnd + nTickOffset, pTrack, this, false);
    // The chord's first head lights up over the same span as the sign, unless the chord is in
    // voice 2, which the range leaves out as well.
    CNoteHead* pHead =
        m_pChord != nullptr && m_pChord->GetVoice() != 2 ? m_pChord->GetFirstNoteHead() : nullptr;
    if (pHead != nullptr) {
        pQueue->AddHighlight(nStart + nTickOffset, pTrack, pHead, true);
        pQueue->AddHighlight(nEnd + nTickOffset, pTrack, pHead, false);
    }
}

void COrnament::DeleteWithPerformance(CUndoManager* pUndo) {
    // Kept in a local because the sign's own link is gone by the time the record is asked to
    // convert itself.
    CEngraveOrnament* p = GetOrnamentEngrave();
    if (p == nullptr) {
        return;
    }
    if (CScore* pScore = GetScore()) {
        pScore->Deselect(this);
    }
    // The sign lets go first: without an undo manager the record is freed by its removal.
    // Each kind of record removes its own performance (an arpeggio writes its first chord
    // at the start again).
    UnlinkEngrave(TRUE);
    p->ConvertToNormalNotes(pUndo);
}

// The result is relative to the chord, with y growing downward, so a smaller y is a higher place.
// A sign without a chord, or a call without a drawing context, gets the origin.
POINT COrnament::GetSymbolPosition(CDurevaDC* pDC) const {
    if (m_pChord == nullptr || pDC == nullptr) {
        return POINT{0, 0};
    }
    int nTop = 0;
    int nBottom = 0;
    int a = 0;
    int b = 0;
    m_pChord->GetVerticalExtent(pDC, FALSE, FALSE, FALSE, &nTop, &nBottom, &a, &b);
    const RECT& box = OrnamentGlyphBox(pDC, GetSymbolGlyph());
    const int g = box.bottom - box.top;
    // The higher of two places: half a staff space above the chord's origin, or clear of the
    // chord's top by the sign's height and gap. With a staff space of 64, a glyph 50 high and a
    // gap of 10, a top at -100 gives -160, while a top at 200 gives -32.
    int y = std::min(-(pDC->Metrics().staffSpaceLog / 2), nTop - g - GetSymbolGap());
    // A tie on the first note arcs over the chord: the sign goes above the arc.
    if (const CNoteHead* pHead = m_pChord->GetFirstNoteHead()) {
        // The tie ending at the first head is preferred; the one leaving it is looked at if there
        // is none.
        const CTie* pTie = pHead->GetIncomingTie() != nullptr ? pHead->GetIncomingTie()
                                                              : pHead->GetOutgoingTie();
        if (pTie != nullptr) {
            RECT r = pTie->GetLocalRect(pDC, FALSE);
            // A tie with an empty rectangle of its own may still have a first part with a shape,
            // so that part is measured instead, together with its own parent below.
            if (IsRectEmpty(&r) && pTie->GetFirstTiePart() != nullptr) {
                pTie = pTie->GetFirstTiePart();
                r = pTie->GetLocalRect(pDC, FALSE);
            }
            const CNotation* pTieParent = pTie->GetParent();
            if (!IsRectEmpty(&r) && pTieParent != nullptr) {
                // The tie's rectangle is relative to the tie's parent, so it is carried over to
                // the chord's coordinates through the absolute positions before the two tops are
                // compared.
                const int nTieTop =
                    r.top + pTieParent->GetAbsolutePosition().y - m_pChord->GetAbsolutePosition().y;
                if (nTieTop < nTop) {
                    // The sign rises by as much as the arc stands above the chord: with the
                    // chord's top at -100 and the arc's at -130, by 30.
                    y -= nTop - nTieTop;
                }
            }
        }
    }
    return POINT{0, y};
}

// Turns the wanted top edge of a glyph into the baseline to draw it from. With y at -160, a box
// top of 40 and an ascent of 200 the baseline is 0, and the box top then lies at 0 - 200 + 40,
// which is -160 again.
int COrnament::GlyphBaseline(CDurevaDC* pDC, int nGlyph, int y) const {
    // The glyph boxes are measured from the character cell's top, which lies the ascent
    // above the baseline the text is drawn from.
    return y - OrnamentGlyphBox(pDC, nGlyph).top + pDC->Metrics().ascentLog;
}

// ---- CTrill

CTrill::CTrill(CChord* pChord, CEngraveOrnament* pEngrave) : COrnament(pChord, pEngrave) {
    QV_ASSERT(pEngrave == nullptr || GetEngrave() == pEngrave);
}

const char* CTrill::GetTypeName() const {
    return HasWavyLine() ? "Trill (tr~~~)" : "Trill";
}

BOOL CTrill::HasWavyLine() const {
    // The cast gives null both for a missing record and for one that is not a trill's, so either
    // case answers FALSE.
    const auto* p = dynamic_cast<const CEngraveTrill*>(GetOrnamentEngrave());
    return p != nullptr && p->m_bExtension != 0 ? TRUE : FALSE;
}

void CTrill::SetWavyLine(CUndoManager* pUndo, BOOL bWavy) {
    if (auto* p = dynamic_cast<CEngraveTrill*>(GetOrnamentEngrave())) {
        p->SetExtension(pUndo, bWavy);
    }
}

// A trill shows its upper neighbour's accidental; the lower one is fetched because the query
// returns both, and is dropped.
int CTrill::UpperAccidental() const {
    BOOL bAbove = FALSE;
    BOOL bBelow = FALSE;
    int nUpper = kNoOrnamentAccidental;
    int nLower = kNoOrnamentAccidental;
    if (!GetOrnamentAccidentals(bAbove, bBelow, nUpper, nLower)) {
        return kNoOrnamentAccidental;
    }
    return nUpper;
}

// Whether this sign resumes a trill begun earlier, at the head of a new system. For a trill
// starting in measure 4 and a system beginning with measure 6, a sign on a chord in measure 6 is a
// continuation, while one in measure 5 is not. The measure alone is compared, not the place within
// it.
BOOL CTrill::IsContinuation() const {
    if (m_pChord == nullptr || GetOrnamentEngrave() == nullptr) {
        return FALSE;
    }
    CLocation start;
    GetStartLocation(start);
    const CLocation at = m_pChord->GetLocation();
    if (at == start) {
        return FALSE;
    }
    const CStaff* pStaff = m_pChord->GetStaff();
    const CSystem* pSystem = pStaff != nullptr ? pStaff->GetSystem() : nullptr;
    return pSystem != nullptr && pSystem->GetFirstMeasure() == at.m_nMeasure ? TRUE : FALSE;
}

// TRUE on the chord where the trill starts and on continuations. A TRUE also guarantees that chord
// and record exist, which GetRects and Draw rely on.
BOOL CTrill::IsDrawn() const {
    if (m_pChord == nullptr || GetOrnamentEngrave() == nullptr) {
        return FALSE;
    }
    CLocation start;
    GetStartLocation(start);
    return m_pChord->GetLocation() == start || IsContinuation();
}

int CTrill::GetLength(CDurevaDC* pDC) const {
    const int nMin = pDC->GetTrillMinLength(UpperAccidental(), HasWavyLine());
    if (m_pChord == nullptr) {
        return nMin;
    }
    // GetEndX is an absolute position, so the chord's own is taken off. With an end at 900, a
    // chord at 700 and a minimum of 300, the distance of 200 gives way to 300.
    const int nEnd = m_pChord->GetEndX(pDC, FALSE, FALSE) - m_pChord->GetAbsolutePosition().x;
    return std::max(nMin, nEnd);
}

// Collects the separate rectangles, relative to the chord, that GetLocalRect joins and
// AccumulateSide hands on one by one. The list stays empty for a trill that is not drawn.
void CTrill::GetRects(CDurevaDC* pDC, std::vector<RECT>& rects) const {
    if (pDC == nullptr || !IsDrawn()) {
        return;
    }
    const POINT p = GetSymbolPosition(pDC);
    const int nBaseline = GlyphBaseline(pDC, GetSymbolGlyph(), p.y);
    const int nLength = GetLength(pDC);
    const BOOL bContinuation = IsContinuation();
    if (HasWavyLine()) {
        // The drawing context's wave rectangle runs upward from its top (the template's
        // wave height is negative): ordered here.
        RECT wave;
        pDC->GetWavyLineRect(p.x, nBaseline, nLength, TRUE, wave);
        if (wave.bottom < wave.top) {
            std::swap(wave.top, wave.bottom);
        }
        rects.push_back(wave);
    }
    // A resumed trill shows no sign and no accidental, so the wave, if there is one, is all it
    // occupies.
    if (bContinuation) {
        return;
    }
    RECT sign = OrnamentGlyphBox(pDC, GetSymbolGlyph());
    // The glyph box is measured from the cell's top, so the ascent comes off the baseline again.
    // This undoes GlyphBaseline, and the sign's top lands exactly on p.y.
    OffsetRect(&sign, p.x, nBaseline - pDC->Metrics().ascentLog);
    rects.push_back(sign);
    if (UpperAccidental() != kNoOrnamentAccidental) {
        // The small accidental where the drawing context puts it: the extremes of all the
        // trill's parts.
        CAccumulateSide sides;
        sides.m_pDC = pDC;
        sides.m_bTrackExtremes = TRUE;
        pDC->AccumulateTrillSides(&sides, p.x, nBaseline, UpperAccidental(), nLength,
                                  HasWavyLine());
        // Extremes that are out of order would make a reversed rectangle, so such a result adds
        // nothing.
        if (sides.m_nMinX <= sides.m_nMaxX && sides.m_nMinY <= sides.m_nMaxY) {
            rects.push_back(RECT{sides.m_nMinX, sides.m_nMinY, sides.m_nMaxX, sides.m_nMaxY});
        }
    }
}

RECT CTrill::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    std::vector<RECT> rects;
    GetRects(pDC, rects);
    RECT r{0, 0, 0, 0};
    for (const RECT& part : rects) {
        if (IsRectEmpty(&r)) {
            r = part;
        } else {
            UnionRect(&r, &r, &part);
        }
    }
    return r;
}

BOOL CTrill::AccumulateSide(CAccumulateSide* pInfo) {
    // The sign and the wave each on their own, so that what passes under the wave beside
    // the sign finds room there.
    std::vector<RECT> rects;
    GetRects(pInfo->m_pDC, rects);
    for (const RECT& r : rects) {
        if (!IsRectEmpty(&r)) {
            pInfo->AddRect(r);
        }
    }
    return TRUE;
}

void CTrill::Draw(CDurevaDC* pDC) {
    if (!IsDrawn()) {
        return;
    }
    const POINT p = GetSymbolPosition(pDC);
    // Position, baseline and length come from the same calls as in GetRects; a change on one side
    // alone would part the drawn trill from its measured shape.
    pDC->DrawTrill(p.x, GlyphBaseline(pDC, GetSymbolGlyph(), p.y), UpperAccidental(),
                   GetLength(pDC), HasWavyLine(), IsContinuation(), &m_dwFlags);
}

// ---- CMordent

CMordent::CMordent(CChord* pChord, CEngraveOrnament* pEngrave) : COrnament(pChord, pEngrave) {
    QV_ASSERT(pEngrave == nullptr || GetEngrave() == pEngrave);
}

void CMordent::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    if (CEngraveOrnament* p = GetOrnamentEngrave()) {
        p->SetOrnamentCode(pUndo, nCode);
    }
}

void CMordent::GetShownAccidentals(int& nAbove, int& nBelow) const {
    nAbove = kNoOrnamentAccidental;
    nBelow = kNoOrnamentAccidental;
    BOOL bAbove = FALSE;
    BOOL bBelow = FALSE;
    int nUpper = kNoOrnamentAccidental;
    int nLower = kNoOrnamentAccidental;
    // When the record has no answer, both outputs keep the value for no accidental set at the top.
    if (!GetOrnamentAccidentals(bAbove, bBelow, nUpper, nLower)) {
        return;
    }
    // The mordent's one neighbour: above for the upper mordent, below for the lower.
    const int nAccidental = nUpper != kNoOrnamentAccidental ? nUpper : nLower;
    if (GetOrnamentCode() == kOrnamentMordentUp) {
        nAbove = nAccidental;
    } else {
        nBelow = nAccidental;
    }
}

RECT CMordent::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (pDC == nullptr || m_pChord == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    const POINT p = GetSymbolPosition(pDC);
    int nAbove = 0;
    int nBelow = 0;
    GetShownAccidentals(nAbove, nBelow);
    RECT r{0, 0, 0, 0};
    // These arguments must match those of the drawing call in Draw, or the rectangle no longer
    // covers the visible sign.
    pDC->GetOrnamentRect(p.x, GlyphBaseline(pDC, GetSymbolGlyph(), p.y), GetOrnamentCode(), nAbove,
                         nBelow, r);
    return r;
}

void CMordent::Draw(CDurevaDC* pDC) {
    if (m_pChord == nullptr) {
        return;
    }
    const POINT p = GetSymbolPosition(pDC);
    int nAbove = 0;
    int nBelow = 0;
    GetShownAccidentals(nAbove, nBelow);
    pDC->DrawOrnament(p.x, GlyphBaseline(pDC, GetSymbolGlyph(), p.y), GetOrnamentCode(), nAbove,
                      nBelow, &m_dwFlags);
}

// ---- CTurn

CTurn::CTurn(CChord* pChord, CEngraveOrnament* pEngrave) : COrnament(pChord, pEngrave) {
    QV_ASSERT(pEngrave == nullptr || GetEngrave() == pEngrave);
}

void CTurn::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    if (CEngraveOrnament* p = GetOrnamentEngrave()) {
        p->SetOrnamentCode(pUndo, nCode);
    }
}

void CTurn::GetShownAccidentals(int& nAbove, int& nBelow) const {
    BOOL bAbove = FALSE;
    BOOL bBelow = FALSE;
    // A turn touches both neighbours, so both accidentals are passed on as they come; a failed
    // query resets them.
    if (!GetOrnamentAccidentals(bAbove, bBelow, nAbove, nBelow)) {
        nAbove = kNoOrnamentAccidental;
        nBelow = kNoOrnamentAccidental;
    }
}

// How far a turn after the note moves right of the chord; other turns stay at 0. Room is the
// distance to the chord's end less the glyph's width. With a head 80 wide, a glyph 100 wide and
// the end 300 away, the room is 200: the drawn shift is min(240, 200) = 200, the widest max(240,
// 200) = 240.
int CTurn::GetShift(CDurevaDC* pDC, bool bWidest) const {
    if (GetOrnamentCode() != kOrnamentTurnAfterNote || m_pChord == nullptr) {
        return 0;
    }
    const int w = pDC->Metrics().headWidthLog;
    const RECT& box = OrnamentGlyphBox(pDC, GetSymbolGlyph());
    const int d = m_pChord->GetEndX(pDC, FALSE, FALSE) - m_pChord->GetAbsolutePosition().x;
    const int nRoom = d - (box.right - box.left);
    return bWidest ? std::max(3 * w, nRoom) : std::min(3 * w, nRoom);
}

RECT CTurn::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (pDC == nullptr || m_pChord == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    const POINT p = GetSymbolPosition(pDC);
    int nAbove = 0;
    int nBelow = 0;
    GetShownAccidentals(nAbove, nBelow);
    RECT r{0, 0, 0, 0};
    pDC->GetOrnamentRect(p.x + GetShift(pDC, false), GlyphBaseline(pDC, GetSymbolGlyph(), p.y),
                         GetOrnamentCode(), nAbove, nBelow, r);
    return r;
}

BOOL CTurn::AccumulateSide(CAccumulateSide* pInfo) {
    CDurevaDC* pDC = pInfo->m_pDC;
    if (pDC == nullptr || m_pChord == nullptr) {
        return TRUE;
    }
    const POINT p = GetSymbolPosition(pDC);
    int nAbove = 0;
    int nBelow = 0;
    GetShownAccidentals(nAbove, nBelow);
    const int w = pDC->Metrics().headWidthLog;
    // Spacing uses a different shift from drawing. For side 3 a turn after the note counts at its
    // widest shift; for the other sides it counts at three head widths, without regard to the
    // chord's end.
    const int nShift = GetOrnamentCode() != kOrnamentTurnAfterNote ? 0
                       : pInfo->m_nSide == 3                      ? GetShift(pDC, true)
                                                                  : 3 * w;
    RECT r{0, 0, 0, 0};
    pDC->GetOrnamentRect(p.x + nShift, GlyphBaseline(pDC, GetSymbolGlyph(), p.y),
                         GetOrnamentCode(), nAbove, nBelow, r);
    if (!IsRectEmpty(&r)) {
        pInfo->AddRect(r);
    }
    return TRUE;
}

void CTurn::Draw(CDurevaDC* pDC) {
    if (m_pChord == nullptr) {
        return;
    }
    const POINT p = GetSymbolPosition(pDC);
    int nAbove = 0;
    int nBelow = 0;
    GetShownAccidentals(nAbove, nBelow);
    pDC->DrawOrnament(p.x + GetShift(pDC, false), GlyphBaseline(pDC, GetSymbolGlyph(), p.y),
                      GetOrnamentCode(), nAbove, nBelow, &m_dwFlags);
}

// ---- CArpeggio

CArpeggio::CArpeggio(CChord* pChord, CEngraveOrnament* pEngrave) : COrnament(pChord, pEngrave) {
    QV_ASSERT(pEngrave == nullptr || GetEngrave() == pEngrave);
}

void CArpeggio::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    if (CEngraveOrnament* p = GetOrnamentEngrave()) {
        p->SetOrnamentCode(pUndo, nCode);
    }
}

// The wave's rectangle is derived from the heads: their rectangles and those of the accidentals
// are joined, which gives the height, and a narrow column is then set off from the left edge.
RECT CArpeggio::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (pDC == nullptr || m_pChord == nullptr || !m_pChord->HasNoteHeads()) {
        return RECT{0, 0, 0, 0};
    }
    const BOOL bGrace = m_pChord->IsGrace();
    const BOOL bUp = m_pChord->IsStemUp();
    RECT all{0, 0, 0, 0};
    bool bFirst = true;
    auto add = [&](const RECT& r) {
        if (bFirst) {
            all = r;
            bFirst = false;
        } else {
            UnionRect(&all, &all, &r);
        }
    };
    for (const CNoteHead* pHead : m_pChord->GetNoteHeads()) {
        RECT r;
        // Grace size, stem direction and column all move a head, so they go into the measurement;
        // otherwise the wave could run into a head in the left column.
        pDC->GetNoteHeadRect(pHead->GetHeadGlyph(), bGrace, pHead->GetStaffPosition(),
                             m_pChord->m_nNoteHeadX, bUp, pHead->m_bLeftColumn, r);
        add(r);
        // An accidental widens the chord if it has been put to the left, at a negative offset; one
        // at 0 or more is passed over.
        if (IsAccidental(pHead->GetAccidental()) && pHead->m_nAccidentalX < 0) {
            pDC->GetGlyphRect(ArpeggioAccidentalGlyph(pHead->GetAccidental()), bGrace,
                              pHead->GetStaffPosition(), 0, pHead->m_nAccidentalX, r);
            add(r);
        }
    }
    const int w = pDC->Metrics().headWidthLog;
    const int a = pDC->Metrics().arpeggioWaveWidthLog / 4;
    // The column is a quarter of the wave glyph's width and stands half a head clear of the chord.
    // With a head 80 wide, a wave width of 40 and the chord's left edge at -20, it runs from -70
    // to -60.
    return RECT{all.left - (a + w / 2), all.top, all.left - w / 2, all.bottom};
}

void CArpeggio::Draw(CDurevaDC* pDC) {
    const RECT r = GetLocalRect(pDC, FALSE);
    // Also covers a missing context, a missing chord and a chord without heads, for which
    // GetLocalRect answers with an empty rectangle.
    if (IsRectEmpty(&r)) {
        return;
    }
    pDC->DrawArpeggioLine(r.left, r.top, r.bottom - r.top,
                          GetOrnamentCode() == kOrnamentArpeggioDown ? TRUE : FALSE, &m_dwFlags);
}

// ---- The note heads and signs the ornament records ask the score for

namespace {

// The sign joins the chord inside its constructor, so the caller need not keep the result. A
// record of another kind makes no sign and gives null.
COrnament* MakeOrnamentSign(CChord* pChord, CEngraveOrnament* pOrnament) {
    if (pOrnament->IsKindOf(RUNTIME_CLASS(CEngraveTrill))) {
        return new CTrill(pChord, pOrnament);
    }
    if (pOrnament->IsKindOf(RUNTIME_CLASS(CEngraveMordent))) {
        return new CMordent(pChord, pOrnament);
    }
    if (pOrnament->IsKindOf(RUNTIME_CLASS(CEngraveTurn))) {
        return new CTurn(pChord, pOrnament);
    }
    if (pOrnament->IsKindOf(RUNTIME_CLASS(CEngraveArpeggio))) {
        return new CArpeggio(pChord, pOrnament);
    }
    return nullptr;
}

// OrnamentNoteHead stores the group's role straight into the chord's kind, so the two sets of
// numbers have to agree; a change in one stops the build here.
static_assert(CEngraveGraceNoteGroup::kRolePrincipal == CChord::kKindAfterGrace &&
              CEngraveGraceNoteGroup::kRoleGrace == CChord::kKindGraceAfter &&
              CEngraveGraceNoteGroup::kRoleAppoggiatura == CChord::kKindGraceBefore);

// Makes the head of one ornament note in the chord at drawAt and the note's voice. Null means that
// no head was made: the measure has no system, column or staff measure, there is no chord or it is
// a rest, or the pitch is already there and may not be doubled.
CNoteHead* OrnamentNoteHead(CScore* pScore, CEngraveOrnament* pOrnament, const CLocation& drawAt,
                            CEngraveNote* pNote, int nSign, bool bNoSamePitch) {
    CTrack* pTrack = pOrnament->GetTrack();
    const int m = drawAt.m_nMeasure;
    CSystem* pSystem = pScore->FindSystemForMeasure(m);
    CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(m);
    CMeasure* pMeasure =
        pSystem != nullptr && pTrack != nullptr ? pSystem->GetStaffMeasure(pTrack, m) : nullptr;
    // Tested before FindOrCreateSlice, so a measure that is not laid out does not gain a slice.
    if (pMeasure == nullptr || pColumn == nullptr) {
        return nullptr;
    }
    CVerticalSlice* pSlice = pColumn->FindOrCreateSlice(drawAt.m_offset);
    CChord* pChord =
        pSlice != nullptr ? pSlice->GetChord(m, pSystem, pMeasure, pNote->GetVoice(), TRUE) : nullptr;
    if (pChord == nullptr || pChord->IsRest()) {
        return nullptr;
    }
    if (bNoSamePitch && pChord->FindNoteHeadByPitch(pNote->GetPitch()) != nullptr) {
        return nullptr;
    }
    if (auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(pOrnament)) {
        // The chord's kind is the note's role in the group (principal, grace note before
        // the beat, appoggiatura), and the group gives its slash, stem and beam.
        pChord->m_nKind = pGroup->GetNoteRole(drawAt);
        pChord->m_pGraceGroup = pGroup;
        // Grace groups end here: the tremolo fields and the sign below do not apply to them.
        return new CNoteHead(pChord, 0, pNote->GetPitch(), pNote);
    }
    pChord->m_nKind = CChord::kKindOrdinary;
    const int nCode = pOrnament->GetOrnamentCode();
    pChord->m_nTremoloKind = nCode;
    if (const auto* pTremolo = dynamic_cast<const CEngraveTremelo*>(pOrnament)) {
        // Of the two chords of a paired tremolo, the one away from the ornament's start is the
        // second.
        if (nCode == kOrnamentTremoloPair && !(drawAt == pOrnament->m_start)) {
            pChord->m_nSecondOfTremolo = 1;
        }
        // Set while still 0, so further heads joining the same chord leave the stroke count as it
        // is.
        if (pChord->m_nTremoloStrokes == 0) {
            pChord->m_nTremoloStrokes = static_cast<BYTE>(pTremolo->GetStrokeNoteValue());
        }
    }
    // With 1 a sign is made regardless; with 2 one is made if the chord has none yet, so several
    // heads landing on one chord share a sign; other values make none.
    if (nSign == 1 || (nSign == 2 && pChord->GetOrnament() == nullptr)) {
        MakeOrnamentSign(pChord, pOrnament);
    }
    return new CNoteHead(pChord, 0, pNote->GetPitch(), pNote);
}

// Ties the head to one of the same pitch at the given earlier place. A head that already has an
// incoming tie is left alone, so a repeated call does not add a second.
void OrnamentTieAcrossBarline(CNoteHead* pHead, CScore* pScore, const CLocation& from) {
    CChord* pChord = pHead->GetChord();
    CTrack* pTrack = pChord != nullptr ? pChord->GetStaffContext() : nullptr;
    if (pTrack == nullptr || pHead->GetIncomingTie() != nullptr) {
        return;
    }
    // Voices are tried from 0 to 2, and the first free head of the pitch wins. The head itself is
    // excluded in case the place leads back to its own chord, and a head with an outgoing tie is
    // passed over because it can hold just one.
    for (int nVoice = 0; nVoice <= 2; ++nVoice) {
        CChord* pFrom = pScore->FindChord(pTrack, from.m_nMeasure, from.m_offset, nVoice);
        CNoteHead* pFromHead =
            pFrom != nullptr ? pFrom->FindNoteHeadByPitch(pHead->GetPitch()) : nullptr;
        if (pFromHead != nullptr && pFromHead != pHead && pFromHead->GetOutgoingTie() == nullptr) {
            new CTie(pFromHead, pHead);
            return;
        }
    }
}

// The constant exists so that its initializer runs. The functions have internal linkage, so other
// code reaches them through these pointers; a changed signature has to be matched in EngineHooks.
const bool s_ornamentHooksInstalled = [] {
    EngineHooks& hooks = GetEngineHooks();
    hooks.ornamentNoteHead = OrnamentNoteHead;
    hooks.ornamentTieAcrossBarline = OrnamentTieAcrossBarline;
    return true;
}();

} // namespace

} // namespace QV
