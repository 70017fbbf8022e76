/*
 * Settles how the note heads of a staff measure look and stand, by writing flags and offsets into
 * the chords and heads. The head kind follows from note value, track and staff; the side of the
 * stem follows from the neighbouring heads in the chord. Where two voices meet in a cell, the
 * distance between their facing heads decides whether a head is hidden or voice 2 is shifted,
 * while voice 1 stays in place. The code relies on heads being listed from top to bottom, with
 * staff positions growing downward.
 */
#include "engine/layout/NOTEHD.h"

#include "engine/layout/Stems.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <cstddef>
#include <vector>

namespace QV {

namespace {

constexpr int kCollisionGap = 8;
// The limit is exclusive: a chord of 1919 may still share its head, one of 1920 may not.
constexpr int kLongestSharedDuration = 1920;
constexpr int kOneLineStaff = 1;

// Any missing link, from track to song to arrangement to staff, means ordinary heads.
bool ShowsLetterHeads(const CTrack* pTrack) {
    if (pTrack == nullptr || pTrack->GetSong() == nullptr) {
        return false;
    }
    const CStaffArrangement* pArrangement = pTrack->GetSong()->GetStaffArrangement();
    const CStaffDescription* pStaff =
        pArrangement != nullptr ? pArrangement->FindStaffOfTrack(const_cast<CTrack*>(pTrack))
                                : nullptr;
    return pStaff != nullptr && pStaff->GetEasyNotesOption1() != 0;
}

// The chord's profile on one side, measured with its note value at 0 so that its flags
// do not count.
CBlockRegion SideProfile(CChord* pChord, CDurevaDC* pDC, bool bRight) {
    // The note value is not zeroed here; the caller does that before and restores it afterwards.
    CBlockRegion region;
    if (bRight) {
        pChord->GetDescendentsRight(pDC, nullptr, &region, 0, 0);
    } else {
        pChord->GetDescendentsLeft(pDC, nullptr, &region, 0, 0);
    }
    return region;
}

// Voice 2 moves right of voice 1 (bRight) or left of it.
void MoveVoice2(CChord* pVoice1, CChord* pVoice2, CDurevaDC* pDC, bool bRight) {
    if (pDC == nullptr) {
        return; // nothing can be measured
    }
    // The real values are put back at the end. Leaving between the two steps would strand both
    // chords with note value 0 and so with the wrong heads and flags.
    const int nValue1 = pVoice1->GetNoteValue();
    const int nValue2 = pVoice2->GetNoteValue();
    pVoice1->SetNoteValue(0);
    pVoice2->SetNoteValue(0);
    // Facing sides are compared: moving right sets voice 1's right profile against voice 2's left,
    // moving left the reverse.
    const CBlockRegion one = SideProfile(pVoice1, pDC, bRight);
    const CBlockRegion two = SideProfile(pVoice2, pDC, !bRight);
    const int nReach = one.GetStackedHeight(&two);
    // The gap is added away from voice 1: a reach of 20 gives 28 to the right or -28 to the left.
    pVoice2->m_nNoteHeadX = bRight ? nReach + kCollisionGap : -kCollisionGap - nReach;
    pVoice1->SetNoteValue(nValue1);
    pVoice2->SetNoteValue(nValue2);
}

} // namespace

// Letter heads win over the drum style. Negative note values are the longer notes with open heads;
// 0 and above are filled.
int GetNoteHeadKind(int v, bool bLetterHeads, bool bDrum, int s) {
    if (bLetterHeads) {
        return v < 0 ? kHeadKindLetterOpen : kHeadKindLetterFilled;
    }
    if (!bDrum) {
        return v >= 0    ? kHeadKindFilled
               : v == -1 ? kHeadKindHalf
               : v == -2 ? kHeadKindWhole
                         : kHeadKindBreve;
    }
    // A drum style is itself a head kind, used unchanged for filled notes.
    if (v >= 0) {
        return s;
    }
    if (s == kHeadKindFilled) {
        return v == -3 ? kHeadKindBreve : v == -2 ? kHeadKindWhole : kHeadKindHalf;
    }
    // These styles have their open form one number lower: style 224 with note value -1 gives 223.
    if (s == 220 || s == 222 || s == 224 || s == 226 || s == 228) {
        return s - 1;
    }
    return kDrumHeadKindDefault;
}

void SetNoteHeadKinds(CMeasure* pMeasure) {
    const CTrack* pTrack = pMeasure->GetStaffContext();
    const bool bLetters = ShowsLetterHeads(pTrack);
    const bool bDrum = pTrack != nullptr && pTrack->IsDrum();
    const int nStyle = pTrack != nullptr ? pTrack->GetDrumSymbol() : kDrumHeadKindDefault;
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        for (CChord* pChord : pCell->GetChords()) {
            QV_ASSERT(pChord->IsKindOf(RUNTIME_CLASS(CChord)));
            pChord->m_nNoteHeadKind =
                GetNoteHeadKind(pChord->GetNoteValue(), bLetters, bDrum, nStyle);
        }
    }
}

void SetNoteHeadSides(CMeasure* pMeasure) {
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        for (CChord* pChord : pCell->GetChords()) {
            const std::vector<CNoteHead*>& heads = pChord->GetNoteHeads();
            const int nUsual = pChord->IsStemUp() ? 1 : 0;
            // Must run from the top down, because each head in a second reads the flag just set on
            // the head above it.
            for (std::size_t i = 0; i < heads.size(); ++i) {
                const int p = heads[i]->GetStaffPosition();
                const CNoteHead* pAbove = i > 0 ? heads[i - 1] : nullptr;
                const CNoteHead* pBelow = i + 1 < heads.size() ? heads[i + 1] : nullptr;
                const CNoteHead* pAfter = i + 2 < heads.size() ? heads[i + 2] : nullptr;
                int nFlag = nUsual;
                // The lower head of a second takes the opposite column. Positions 4, 5, 6 with the
                // stem up get 1, 0, 1, and with the stem down 0, 1, 0.
                if (pAbove != nullptr && pAbove->GetStaffPosition() >= p - 1) {
                    nFlag = pAbove->m_bLeftColumn != 0 ? 0 : 1;
                } else if (pBelow != nullptr && pBelow->GetStaffPosition() <= p + 1 &&
                           (pAfter == nullptr || pAfter->GetStaffPosition() > p + 2)) {
                    // The top of a lone pair goes right whatever the stem, so that the lower head
                    // goes left: positions 4 and 5 get 0 and 1. With a third head at 6 the top one
                    // keeps its usual side instead.
                    nFlag = 0;
                }
                heads[i]->m_bLeftColumn = nFlag;
            }
        }
    }
}

bool CanShareUnisonHead(const CChord* pVoice1, const CChord* pVoice2, const CTrack* pTrack) {
    if (pVoice1->GetNoteHeadCount() != 1 || pVoice2->GetNoteHeadCount() != 1) {
        return false;
    }
    // On a one-line drum staff different pitches can stand at the same place, so the pitch test is
    // waived there.
    const bool bOneLineDrum =
        pTrack != nullptr && pTrack->IsDrum() && pTrack->GetStaffType() == kOneLineStaff;
    if (pVoice1->GetFirstNoteHead()->GetPitch() != pVoice2->GetFirstNoteHead()->GetPitch() &&
        !bOneLineDrum) {
        return false;
    }
    const int d1 = pVoice1->GetDurevadDuration();
    const int d2 = pVoice2->GetDurevadDuration();
    if (d1 >= kLongestSharedDuration || d2 >= kLongestSharedDuration) {
        return false;
    }
    if (d1 == d2) {
        return true;
    }
    int v1 = 0, dots1 = 0, tuplet1 = 0;
    int v2 = 0, dots2 = 0, tuplet2 = 0;
    // Unequal durations must both convert to written values, with equal dots and tuplets, before
    // one head can serve both.
    if (!DurationToNoteValue(d1, v1, dots1, tuplet1) ||
        !DurationToNoteValue(d2, v2, dots2, tuplet2)) {
        return false;
    }
    if (dots1 != dots2 || tuplet1 != tuplet2) {
        return false;
    }
    // Of the remaining pairs just 0 with -1 is refused, a filled head against a half head; 1 with
    // -1 may share.
    return !((v1 == 0 && v2 == -1) || (v1 == -1 && v2 == 0));
}

void ResolveVoiceCollisions(CMeasure* pMeasure, CDurevaDC* pDC) {
    const CTrack* pTrack = pMeasure->GetStaffContext();
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        CChord* pVoice0 = nullptr;
        CChord* pVoice1 = nullptr;
        CChord* pVoice2 = nullptr;
        pCell->GetChordsByVoice(&pVoice0, &pVoice1, &pVoice2, FALSE);
        if (pVoice1 == nullptr || pVoice2 == nullptr || !pVoice1->HasNoteHeads() ||
            !pVoice2->HasNoteHeads()) {
            continue;
        }
        // Compares voice 1's lowest head with voice 2's highest. 3 against 5 gives -2, which is
        // clear and moves nothing; 4 against 5 gives -1, a second; 6 against 5 gives 1, crossed
        // voices.
        const int d = pVoice1->GetLastNoteHead()->GetStaffPosition() -
                      pVoice2->GetFirstNoteHead()->GetStaffPosition();
        if (d == 0 && CanShareUnisonHead(pVoice1, pVoice2, pTrack)) {
            pVoice2->m_nNoteHeadX = 0;
            // The longer chord's head stays visible, and voice 1's when they are equal: 480 in
            // voice 1 against 960 in voice 2 hides voice 1's head.
            if (pVoice2->GetDurevadDuration() <= pVoice1->GetDurevadDuration()) {
                pVoice2->GetLastNoteHead()->m_bHiddenHead = 1;
            } else {
                pVoice1->GetFirstNoteHead()->m_bHiddenHead = 1;
            }
        } else if (d == 0 || d == -1) {
            MoveVoice2(pVoice1, pVoice2, pDC, true);
        } else if (d >= 1) {
            MoveVoice2(pVoice1, pVoice2, pDC, false);
        }
    }
}

} // namespace QV
