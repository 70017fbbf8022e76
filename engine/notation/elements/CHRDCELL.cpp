/*
 * Keeps the chords and rests that one staff measure has at one moment and answers for them as a
 * group: which chord stands for a voice, how far they reach up and down, and how much horizontal
 * room they need. Chords enter through AddChord, called by the CChord constructor, and the cell
 * deletes those still listed when it goes. The list runs newest first, so questions about voices
 * go by voice number, not by place in the list. The spacing methods extend the CCell results, and
 * the note iterator walks a voice table filled once by GetChordsByVoice.
 */
#include "engine/notation/elements/CHRDCELL.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CChordCell, CCell)

CChordCell::CChordCell(int nMeasure, CSystem* pSystem, const TIMEVALUE& time, CMeasure* pMeasure)
    : CCell(pSystem, nMeasure, time, pMeasure) {
    // One chord cell per slice and staff measure.
    if (CVerticalSlice* pSlice = GetSlice()) {
        // The walk exempts the new cell itself, which may already be linked into the slice by the
        // time this body runs. Chord cells of other staff measures share the slice freely.
        for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
            QV_ASSERT(p == this || !p->IsChordCell() ||
                      static_cast<CCell*>(p)->GetMeasure() != pMeasure);
        }
    }
    JoinRow();
}

CChordCell::~CChordCell() {
    // The list is emptied before the chords go. A chord's destructor looks itself up in the cell's
    // list and removes itself when found, which would change the vector under this loop.
    const std::vector<CChord*> chords = std::move(m_chords);
    m_chords.clear();
    for (CChord* p : chords) {
        delete p;
    }
}

BOOL CChordCell::ListDescendents(CListDescendentInfo* pInfo) {
    QV_ASSERT(pInfo != nullptr);
    // The walk runs over a copy, because a visitor that deletes a chord makes it leave m_chords.
    const std::vector<CChord*> chords = m_chords;
    for (CChord* p : chords) {
        // A rest's own walk does not reach its articulation (a fermata). Taken before the
        // visit: a deleting walk deletes the rest.
        CArticulation* pRestMark = p->IsRest() ? p->m_pArticulation : nullptr;
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
        if (pRestMark != nullptr && !pInfo->Visit(pRestMark)) {
            return FALSE;
        }
    }
    return TRUE;
}

void CChordCell::Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                        BOOL bNotify) {
    // A cell whose staff measure went before it (its staff left the system) leaves only its
    // slice.
    if (bDeleteChildren) {
        // The chords are taken out of the list first and told not to remove themselves from their
        // parent; RemoveChord would assert on a chord that is no longer listed.
        const std::vector<CChord*> chords = std::move(m_chords);
        m_chords.clear();
        for (CChord* p : chords) {
            p->Delete(FALSE, TRUE, bKeepReused, bNotify);
        }
    }
    CCell::Delete(bRemoveFromParent, bDeleteChildren, bKeepReused, bNotify);
}

RECT CChordCell::GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const {
    RECT r = CVerticalObject::GetLocalRect(pDC, bExtended);
    // A whole-measure rest stays out of the outlines the cell's bounds come from, but the
    // cell covers it: a walk that passes over what lies outside its clip still reaches it.
    for (const CChord* p : m_chords) {
        const auto* pRest = dynamic_cast<const CRest*>(p);
        if (pRest == nullptr || pRest->m_bWholeMeasure == 0) {
            continue;
        }
        RECT rest = pRest->GetLocalRect(pDC, bExtended);
        if (IsRectEmpty(&rest)) {
            continue;
        }
        // The rest's rectangle is relative to the rest, so it is moved by the rest's offset into
        // the cell's coordinates before the two are joined.
        const POINT offset = pRest->GetOffset();
        OffsetRect(&rest, offset.x, offset.y);
        if (IsRectEmpty(&r)) {
            r = rest;
        } else {
            UnionRect(&r, &r, &rest);
        }
    }
    return r;
}

void CChordCell::AddChord(CChord* pChord) {
    m_chords.insert(m_chords.begin(), pChord);
}

void CChordCell::RemoveChord(CChord* pChord) {
    auto it = std::find(m_chords.begin(), m_chords.end(), pChord);
    // The chord must be in the list. Removal does not delete it, so the caller decides what
    // becomes of it.
    QV_ASSERT(it != m_chords.end());
    m_chords.erase(it);
}

// Voice 3 matches whatever stands first in the list, rests included. Null means that the cell is
// empty or the voice is absent.
CChord* CChordCell::GetChord(int nVoice) const {
    for (CChord* p : m_chords) {
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CChord)));
        if (nVoice == 3 || p->GetVoice() == nVoice) {
            return p;
        }
    }
    return nullptr;
}

// Unlike GetChord, this takes the number literally: 3 is no wildcard here.
CChord* CChordCell::FindChordOfVoice(int nVoice) const {
    for (CChord* p : m_chords) {
        if (p->GetVoice() == nVoice) {
            return p;
        }
    }
    return nullptr;
}

// All three outputs are cleared first, so an absent voice, or one whose rest was left out, comes
// back as null. Were two chords to share a voice, the one later in the list, the older, would win
// here, while FindChordOfVoice returns the newer.
void CChordCell::GetChordsByVoice(CChord** ppVoice0, CChord** ppVoice1, CChord** ppVoice2,
                                  BOOL bIncludeRests) const {
    *ppVoice0 = *ppVoice1 = *ppVoice2 = nullptr;
    CChord** slots[3] = {ppVoice0, ppVoice1, ppVoice2};
    for (CChord* p : m_chords) {
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CChord)));
        const int v = p->GetVoice();
        QV_ASSERT(v >= 0 && v <= 2);
        if (!bIncludeRests && p->IsRest()) {
            continue;
        }
        *slots[v] = p;
    }
}

int CChordCell::GetMaxTieRightExtent(CDurevaDC* pDC) const {
    int n = 0;
    for (const CChord* p : m_chords) {
        n = std::max(n, p->GetTieRightExtent(pDC));
    }
    return n;
}

// With bUntiedOnly the first head, the highest of its chord, decides alone whether the chord
// counts as tied into.
BOOL CChordCell::HasNoteHeadsInVoices(BOOL bUntiedOnly, BOOL bVoice0, BOOL bVoice1,
                                      BOOL bVoice2) const {
    const BOOL wanted[3] = {bVoice0, bVoice1, bVoice2};
    for (const CChord* p : m_chords) {
        const int v = p->GetVoice();
        if (v < 0 || v > 2 || !wanted[v]) {
            continue;
        }
        const CNoteHead* pFirst = p->GetFirstNoteHead();
        if (pFirst != nullptr && (!bUntiedOnly || pFirst->GetIncomingTie() == nullptr)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CChordCell::GetVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, int* pTop,
                                   int* pBottom) const {
    CChord* v0 = nullptr;
    CChord* v1 = nullptr;
    CChord* v2 = nullptr;
    GetChordsByVoice(&v0, &v1, &v2, FALSE);
    // A chord of voice 0 gives both limits. Otherwise voice 1 gives the top and voice 2 the
    // bottom, and each stands in for the other: with voice 2 alone, both limits come from it.
    CChord* pUpper = v0 != nullptr ? v0 : (v1 != nullptr ? v1 : v2);
    CChord* pLower = v0 != nullptr ? v0 : (v2 != nullptr ? v2 : v1);
    // Without a sounding chord the extent is the staff itself when clamped, else a single height
    // at staff position 4, so top equals bottom.
    if (pUpper == nullptr) {
        if (bClampToStaff) {
            *pTop = 0;
            *pBottom = pDC->Metrics().staffHeightLog;
        } else {
            *pTop = *pBottom = pDC->GetStaffLineY(4, TRUE);
        }
        return;
    }
    int a = 0;
    int b = 0;
    int nUnused = 0;
    pUpper->GetVerticalExtent(pDC, bClampToStaff, TRUE, TRUE, pTop, &nUnused, &a, &b);
    pLower->GetVerticalExtent(pDC, bClampToStaff, TRUE, TRUE, &nUnused, pBottom, &a, &b);
}

CNoteHead* CChordCell::GetTopNoteHead() const {
    // A chord of voice 0 settles the answer without a look at the other voices. Between voices 1
    // and 2 the higher pitch wins, and equal pitches give the head of voice 1.
    if (const CChord* p = FindChordOfVoice(0)) {
        return p->GetFirstNoteHead();
    }
    const CChord* p1 = FindChordOfVoice(1);
    const CChord* p2 = FindChordOfVoice(2);
    CNoteHead* h1 = p1 != nullptr ? p1->GetFirstNoteHead() : nullptr;
    CNoteHead* h2 = p2 != nullptr ? p2->GetFirstNoteHead() : nullptr;
    if (h1 != nullptr && h2 != nullptr) {
        return h2->GetPitch() > h1->GetPitch() ? h2 : h1;
    }
    return h1 != nullptr ? h1 : h2;
}

CNoteHead* CChordCell::FindNoteHeadAtPosition(int nPosition) const {
    for (const CChord* p : m_chords) {
        for (CNoteHead* h : p->GetNoteHeads()) {
            // Heads run from high to low, so their staff steps grow along the list. With steps 1,
            // 4 and 6 and position 3 wanted, the walk stops at 4 and goes on to the next chord.
            if (h->m_nStaffStep >= nPosition) {
                if (h->m_nStaffStep == nPosition) {
                    return h;
                }
                break;
            }
        }
    }
    return nullptr;
}

CLyric* CChordCell::GetLyric() const {
    // Lyrics are cells of the slice, found by their run-time class.
    static const CRuntimeClass* const pClass = CRuntimeClass::FromName("CLyric");
    const CVerticalSlice* pSlice = GetSlice();
    if (pClass == nullptr || pSlice == nullptr) {
        return nullptr;
    }
    for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        if (p->IsKindOf(pClass) && static_cast<CCell*>(p)->GetMeasure() == GetMeasure()) {
            // The header only declares CLyric by name, so the cast cannot adjust the pointer. It
            // counts on the CVerticalObject part lying at the start of a CLyric.
            return reinterpret_cast<CLyric*>(p);
        }
    }
    return nullptr;
}

// ---- The note iterator

CNoteHead* CChordCellNoteIterator::First(const CChordCell* pCell, BOOL bSkipTied) {
    m_bSkipTied = bSkipTied;
    pCell->GetChordsByVoice(&m_chords[0], &m_chords[1], &m_chords[2], FALSE);
    m_pCurrent = nullptr;
    // Starts at the first voice that has heads; an empty cell, or one with rests only, ends here
    // with null.
    for (m_nVoiceIndex = 0; m_nVoiceIndex < 3; ++m_nVoiceIndex) {
        if (m_chords[m_nVoiceIndex] != nullptr && m_chords[m_nVoiceIndex]->HasNoteHeads()) {
            break;
        }
    }
    if (m_nVoiceIndex == 3) {
        m_nVoiceIndex = 0;
        return nullptr;
    }
    m_nHeadIndex = 0;
    m_pCurrent = m_chords[m_nVoiceIndex]->GetFirstNoteHead();
    if (m_bSkipTied && m_pCurrent->GetIncomingTie() != nullptr) {
        // Next moves on from head 0 of this same voice, so the tied first head is passed over and
        // the rest of the chord is still seen.
        return Next();
    }
    return m_pCurrent;
}

// Needs a current head: once First or Next has returned null, another call fails the assertion.
// With two heads in voice 1 and one in voice 2, the calls after First give the second head, the
// head of voice 2, then null.
CNoteHead* CChordCellNoteIterator::Next() {
    QV_ASSERT(m_pCurrent != nullptr);
    for (;;) {
        const std::vector<CNoteHead*>& heads = m_chords[m_nVoiceIndex]->GetNoteHeads();
        ++m_nHeadIndex;
        if (m_nHeadIndex < static_cast<int>(heads.size())) {
            m_pCurrent = heads[m_nHeadIndex];
        } else if (m_nVoiceIndex == 0 || m_nVoiceIndex == 2) {
            m_pCurrent = nullptr;
            return nullptr;
        } else {
            QV_ASSERT(m_nVoiceIndex == 1);
            m_nVoiceIndex = 2;
            m_nHeadIndex = 0;
            if (m_chords[2] == nullptr || !m_chords[2]->HasNoteHeads()) {
                m_pCurrent = nullptr;
                return nullptr;
            }
            m_pCurrent = m_chords[2]->GetFirstNoteHead();
        }
        if (!m_bSkipTied || m_pCurrent->GetIncomingTie() == nullptr) {
            return m_pCurrent;
        }
    }
}

// ---- The cell's reach in the horizontal collision profiles

int CChordCell::GetRequiredX(CDurevaDC* pDC, const CBlockRegion& profile) const {
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    const CChord* pFirst = m_chords.empty() ? nullptr : m_chords.front();
    if (pFirst != nullptr && pFirst->IsRest() &&
        static_cast<const CRest*>(pFirst)->m_bWholeMeasure && pColumn != nullptr &&
        pColumn->m_bPopulated) {
        // The rest is placed level with the farthest reach so far, which asks for no extra room.
        return profile.GetMaxHeight();
    }
    int nX = CCell::GetRequiredX(pDC, profile);
    // A tie that comes in over the clef, key or meter the measure starts with ends before
    // this chord: its piece gets room between them and the chord's left edge.
    const CMeasure* pMeasure = GetMeasure();
    if (pMeasure == nullptr ||
        (pMeasure->FindStartClef() == nullptr && pMeasure->FindKeySigCell() == nullptr &&
         pMeasure->FindMeterCell() == nullptr)) {
        return nX;
    }
    for (const CChord* pChord : m_chords) {
        for (const CNoteHead* pHead : pChord->GetNoteHeads()) {
            const CTie* pTie = pHead->GetIncomingTie();
            // A tie drawn in pieces is followed to its first piece, since that one knows the head
            // where the tie really starts.
            const CTie* pFirst = pTie != nullptr && pTie->GetFirstTiePart() != nullptr
                                     ? pTie->GetFirstTiePart()
                                     : pTie;
            const CNoteHead* pFrom = pFirst != nullptr ? pFirst->GetFromNoteHead() : nullptr;
            const CChord* pFromChord = pFrom != nullptr ? pFrom->GetChord() : nullptr;
            if (pFromChord == nullptr || pFromChord->GetMeasure() == pMeasure) {
                continue;
            }
            // Without a drawing context CChord returns its stored rectangle unmeasured, so only an
            // explicitly set left edge counts here.
            const int nLeft = pChord->GetOffset().x + pChord->GetLocalRect(nullptr, FALSE).left;
            // The chord's left edge must clear the profile by both allowances. With a reach of
            // 100, allowances of 30 together and a left edge at -5, nX becomes at least 135, which
            // puts the edge at 130.
            nX = std::max(nX, profile.GetMaxHeight() + TieGeometry::kSignClearance +
                                  TieGeometry::kSecondPieceRoom - nLeft);
            // One tie is enough: the room asked for depends on the chord's left edge and not on
            // the head.
            break;
        }
    }
    return nX;
}

void CChordCell::AddRightReach(CDurevaDC* pDC, CBlockRegion& profile) const {
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    const CChord* pFirst = m_chords.empty() ? nullptr : m_chords.front();
    if (pFirst != nullptr && pFirst->IsRest() &&
        static_cast<const CRest*>(pFirst)->m_bWholeMeasure && pColumn != nullptr &&
        pColumn->m_bPopulated) {
        // The counterpart of the exemption in GetRequiredX: the rest leaves no reach behind
        // either, so the next object is not pushed away by it.
        return;
    }
    CCell::AddRightReach(pDC, profile);
    // The ties that leave the cell reach on past the heads they start at, at those heads'
    // height: what follows stands clear of the tie's least length there.
    CBlockRegion ties;
    // The reaches are gathered relative to the cell and joined to the profile in one step, which
    // adds the slice's x.
    for (const CChord* pChord : m_chords) {
        const POINT at = pChord->GetPositionInAncestor(this);
        pChord->AddTieReaches(pDC, ties, at.x, at.y + GetBandBase());
    }
    profile.UnionWithRaised(&ties, GetSliceX());
}

} // namespace QV
