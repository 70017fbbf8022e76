/*
 * Works out how far left of the heads the drawn accidentals of a measure stand, in two stages that
 * share the field m_nAccidentalX. PlaceAccidentals first uses it for order numbers: it goes
 * through a cell's heads in three passes, marks candidates with a work value and takes them one by
 * one. SetAccidentalOffsets then sorts by those numbers and overwrites them with negative offsets,
 * stacking each accidental against a profile that grows as it goes. The second stage therefore
 * needs a fresh run of the first on the same measure.
 */
#include "engine/layout/Accidntl.h"

#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/layout/Stems.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Measure.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>

namespace QV {

namespace {

// Counted in staff positions, where an octave is seven steps.
constexpr int kOctave = 7;

// A head without a chord counts as stem down.
bool IsStemUpHead(const CNoteHead* pHead) {
    return pHead->GetChord() != nullptr && pHead->GetChord()->IsStemUp();
}

// The distance d is the last head's staff position minus the candidate's, so it is positive for a
// candidate above.
struct Nearest {
    CNoteHead* pHead = nullptr;
    int d = 0;
};

// The next head of the pass after L was taken.
CNoteHead* ChooseNext(const std::vector<CNoteHead*>& heads, const CNoteHead* pLast) {
    // Far above (d over 7), near above (1 to 6), near below (0 to -6) and far below (under -7).
    // The far slots keep the closest head, near above keeps the farthest, near below the last one
    // met.
    Nearest fa, na, nb, fb;
    int nCandidates = 0;
    const CNoteHead* pTop = nullptr;
    const CNoteHead* pBottom = nullptr;
    for (CNoteHead* c : heads) {
        if (c->m_nAccidentalX != kAccidentalCandidate) {
            continue;
        }
        ++nCandidates;
        if (pTop == nullptr || c->GetStaffPosition() < pTop->GetStaffPosition()) {
            pTop = c;
        }
        if (pBottom == nullptr || c->GetStaffPosition() > pBottom->GetStaffPosition()) {
            pBottom = c;
        }
        // 128 is no multiple of 7, so a clamped distance cannot pass for an octave.
        const int d = std::clamp(pLast->GetStaffPosition() - c->GetStaffPosition(), -128, 128);
        // An octave wins at once: after a head at 3, a candidate at 10 gives -7 and is taken
        // without looking further.
        if (d != 0 && d % kOctave == 0) {
            return c;
        }
        if (d > kOctave) {
            if (fa.pHead == nullptr || d < fa.d) {
                fa = {c, d};
            }
        } else if (d > 0) {
            if (na.pHead == nullptr || d >= na.d) {
                na = {c, d};
            }
        } else if (d > -kOctave) {
            nb = {c, d};
        } else if (fb.pHead == nullptr || d > fb.d) {
            fb = {c, d};
        }
    }
    if (fa.pHead == nullptr && fb.pHead == nullptr) {
        return na.pHead != nullptr ? na.pHead : nb.pHead;
    }
    // With nothing near above, the closer far head is taken and a tie goes to the upper one: 9 and
    // -9 choose the head above.
    if (na.pHead == nullptr) {
        if (fa.pHead != nullptr && (fb.pHead == nullptr || -fb.d >= fa.d)) {
            return fa.pHead;
        }
        QV_ASSERT(fb.pHead != nullptr);
        return fb.pHead;
    }
    if (nCandidates > 2) {
        const int nTop = pTop->GetStaffPosition();
        const int nBottom = pBottom->GetStaffPosition();
        if (fb.pHead != nullptr && nb.pHead != nullptr) {
            // The point an octave below the last head is compared with both ends. After position 4
            // it is 11: with the top at 1 and the bottom at 22, 10 against 11 takes the far head,
            // while a bottom at 20 takes the near one.
            const int x = pLast->GetStaffPosition() + kOctave;
            return x - nTop <= nBottom - x ? fb.pHead : nb.pHead;
        }
        if (fa.pHead != nullptr) {
            const int y = pLast->GetStaffPosition() - kOctave;
            return y - nTop >= nBottom - y ? fa.pHead : na.pHead;
        }
        CNoteHead* p = fb.pHead != nullptr ? fb.pHead : na.pHead != nullptr ? na.pHead : nb.pHead;
        QV_ASSERT(p != nullptr);
        return p;
    }
    // Two candidates are left, one near above and one far; the far one goes first.
    CNoteHead* p = fb.pHead != nullptr ? fb.pHead : fa.pHead;
    QV_ASSERT(p != nullptr);
    return p;
}

bool HasCandidates(const std::vector<CNoteHead*>& heads) {
    return std::any_of(heads.begin(), heads.end(), [](const CNoteHead* p) {
        return p->m_nAccidentalX == kAccidentalCandidate;
    });
}

bool IsArpeggio(const COrnament* pOrnament) {
    const auto* pRecord = pOrnament != nullptr
                              ? dynamic_cast<const CEngraveOrnament*>(pOrnament->GetEngrave())
                              : nullptr;
    return pRecord != nullptr && (pRecord->GetOrnamentCode() == kOrnamentArpeggioUp ||
                                  pRecord->GetOrnamentCode() == kOrnamentArpeggioDown);
}

// Kinds count from 1, and both glyph runs must list the kinds in the same order.
BYTE AccidentalGlyph(int nCode) {
    const int nKind = GetAccidentalKind(nCode);
    return static_cast<BYTE>(IsAccidentalVariant8(nCode) ? kGlyphSharpParen + nKind - 1
                                                         : kGlyphSharp + nKind - 1);
}

} // namespace

// Take [0, 10) with reach 5 against [0, 4) of height 3 and [4, 20) of height 6: the overlaps give
// 8, then 11, and 11 is returned. Sums are made in long long so that large heights cannot
// overflow.
int GetStackedReachOfSegment(int nFrom, int nTo, int nReach, const CBlockRegion& profile) {
    long long nBest = nReach;
    const CBlockRegionSegment* t = profile.GetFirst();
    while (t != nullptr) {
        if (nTo > t->m_nLeft && nFrom < t->m_nRight) {
            nBest = std::max<long long>(nBest, static_cast<long long>(nReach) + t->m_nHeight);
        }
        const bool bDone = nTo <= t->m_nRight;
        // A segment that ends beyond nTo is not stepped over, so the loop below still counts its
        // own height.
        if (nTo >= t->m_nRight) {
            t = t->m_pNext;
        }
        if (bDone) {
            break;
        }
    }
    for (; t != nullptr; t = t->m_pNext) {
        nBest = std::max<long long>(nBest, t->m_nHeight);
    }
    return static_cast<int>(std::max<long long>(nBest, 0));
}

std::vector<CNoteHead*> CollectDrawnAccidentals(const CChordCell* pCell) {
    std::vector<CNoteHead*> heads;
    CChordCellNoteIterator it;
    for (CNoteHead* p = it.First(pCell, FALSE); p != nullptr; p = it.Next()) {
        if (IsAccidental(p->GetAccidental())) {
            heads.push_back(p);
        }
    }
    return heads;
}

// The cases divide the heads completely: each head belongs to exactly one pass.
bool IsInAccidentalPass(const CNoteHead* pHead, int nPass) {
    const bool bUp = IsStemUpHead(pHead);
    const bool bLeft = pHead->m_bLeftColumn != 0;
    switch (nPass) {
    case 0:
        return !bLeft && bUp;
    case 2:
        return bLeft && !bUp;
    default:
        return bLeft == bUp;
    }
}

bool MarkAccidentalPass(std::vector<CNoteHead*>& heads, int nPass) {
    bool bAny = false;
    for (CNoteHead* p : heads) {
        if (IsInAccidentalPass(p, nPass)) {
            p->m_nAccidentalX = kAccidentalCandidate;
            bAny = true;
        }
    }
    return bAny;
}

void TakeAccidental(std::vector<CNoteHead*>& heads, CNoteHead* pHead, int nPass, int& nCounter) {
    auto it = std::find(heads.begin(), heads.end(), pHead);
    QV_ASSERT(it != heads.end());
    pHead->m_nAccidentalX = nCounter++;
    it = heads.erase(it);
    if (pHead->m_bLeftColumn != 0 || it == heads.end()) {
        return;
    }
    CNoteHead* pNext = *it;
    const bool bUp = IsStemUpHead(pHead);
    // In pass 0 this pulls forward a down-stem neighbour that would otherwise wait for pass 1.
    if (pNext->m_bLeftColumn == 0 && pNext->GetStaffPosition() == pHead->GetStaffPosition() - 1 &&
        pNext->m_nAccidentalX != kAccidentalCandidate &&
        ((nPass == 0 && bUp) || (nPass == 1 && !bUp))) {
        pNext->m_nAccidentalX = kAccidentalCandidate;
    }
}

void OrderAccidentals(std::vector<CNoteHead*>& heads, int nPass, int& nCounter) {
    if (!MarkAccidentalPass(heads, nPass)) {
        return;
    }
    CNoteHead* pLast = *std::find_if(heads.begin(), heads.end(), [](const CNoteHead* p) {
        return p->m_nAccidentalX == kAccidentalCandidate;
    });
    TakeAccidental(heads, pLast, nPass, nCounter);
    while (HasCandidates(heads)) {
        CNoteHead* pNext = ChooseNext(heads, pLast);
        QV_ASSERT(pNext != nullptr);
        TakeAccidental(heads, pNext, nPass, nCounter);
        pLast = pNext;
    }
}

void PlaceAccidentals(CMeasure* pMeasure) {
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        std::vector<CNoteHead*> heads = CollectDrawnAccidentals(pCell);
        // Clears numbers or offsets of an earlier run, which could be mistaken for the candidate
        // mark.
        for (CNoteHead* p : heads) {
            p->m_nAccidentalX = 0;
        }
        // The counter runs on through the three passes, so later passes get higher numbers.
        int nCounter = 1;
        for (int nPass = 0; nPass < 3; ++nPass) {
            OrderAccidentals(heads, nPass, nCounter);
        }
    }
}

void SetAccidentalOffsets(CMeasure* pMeasure, CDurevaDC* pDC) {
    if (pDC == nullptr) {
        return;
    }
    const int nGap = pDC->Metrics().accidentalOffsetLog;
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        std::vector<CNoteHead*> heads = CollectDrawnAccidentals(pCell);
        if (heads.empty()) {
            continue;
        }
        std::stable_sort(heads.begin(), heads.end(), [](const CNoteHead* a, const CNoteHead* b) {
            return a->m_nAccidentalX < b->m_nAccidentalX;
        });
        // The arpeggios stand left of the accidentals: they are left out of the profile.
        std::vector<std::pair<CChord*, COrnament*>> arpeggios;
        for (CChord* pChord : pCell->GetChords()) {
            if (IsArpeggio(pChord->GetOrnament())) {
                arpeggios.emplace_back(pChord, pChord->m_pOrnament);
                pChord->m_pOrnament = nullptr;
            }
        }
        CBlockRegion profile;
        pCell->GetDescendentsLeft(pDC, nullptr, &profile, 0, 0);
        // The ornaments must be put back before anything else happens; leaving between the two
        // loops would lose them.
        for (auto& [pChord, pOrnament] : arpeggios) {
            pChord->m_pOrnament = pOrnament;
        }
        for (CNoteHead* pHead : heads) {
            RECT r;
            pDC->GetGlyphRect(AccidentalGlyph(pHead->GetAccidental()), pHead->GetChord()->IsGrace(),
                              pHead->GetStaffPosition(), 0, 0, r);
            const int nNeeded =
                GetStackedReachOfSegment(r.top, r.bottom, r.right - r.left, profile) + nGap;
            // With a glyph 10 wide, an overlapping profile of 12 and a gap of 2, the offset is
            // -24. The sort is done, so the order number may go.
            pHead->m_nAccidentalX = -nNeeded;
            const CBlockRegion segment(r.top, r.bottom, nNeeded);
            // Adding the segment makes the next accidental clear this one too.
            profile.UnionWith(&segment);
        }
    }
}

} // namespace QV
