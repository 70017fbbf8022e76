/*
 * Decides which way the stems of one measure point and where they end, and dispatches the
 * engraving run's passes over a measure. Tables by position and by flag count feed StemLength, the
 * two reach functions turn that length into a distance from the middle line, and the direction
 * choosers compare the distances. SetStemEnds uses the same reaches again, so the directions must
 * be chosen before it runs. The results are kept in the chords and beams themselves, and
 * RunMeasurePass maps a pass value to the functions that do its work.
 */
#include "engine/layout/Stems.h"

#include "engine/engrave/GraceNoteGroup.h"
#include "engine/layout/Accidntl.h"
#include "engine/layout/DOTS.h"
#include "engine/layout/Layout.h"
#include "engine/layout/NOTEHD.h"
#include "engine/layout/Restpos.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Song.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <climits>

namespace QV {

// Bounds must rise from band to band, since BandLength takes the first match: position 4 fails 4 <
// 3 and meets 4 < 5, which gives 6. Of the four tables this one alone has a finite last bound;
// from position 12 on, StemLength computes the length.
const StemLengthBand g_upStemLengths[3] = {{3, 5}, {5, 6}, {12, 7}};
const StemLengthBand g_graceUpStemLengths[3] = {{3, 3}, {5, 4}, {INT_MAX, 5}};
const StemLengthBand g_downStemLengths[3] = {{4, 7}, {6, 6}, {INT_MAX, 5}};
const StemLengthBand g_graceDownStemLengths[3] = {{4, 5}, {6, 4}, {INT_MAX, 3}};
const StemFlagLengths g_stemFlagLengths = {5, 7, 2, 3};
const StemFlagLengths g_graceStemFlagLengths = {3, 5, 2, 2};

namespace {

constexpr int kMiddleLine = 4;

// The length of the first band that holds the position, or -1 past the last band.
int BandLength(const StemLengthBand (&bands)[3], int nPosition) {
    for (const StemLengthBand& b : bands) {
        if (nPosition < b.nBelow) {
            return b.nLength;
        }
    }
    return -1;
}

int FlagLength(const StemFlagLengths& lengths, int nFlags) {
    if (nFlags < 1) {
        return lengths.nNoFlag;
    }
    if (nFlags <= 2) {
        return lengths.nOneOrTwoFlags;
    }
    return lengths.nPerFlag * nFlags + lengths.nExtra;
}

bool HasTremolo(const CChord* pChord) {
    return pChord->m_nTremoloKind == CChord::kTremoloStrokes ||
           pChord->m_nTremoloKind == CChord::kTremoloBetween;
}

// The standard length of a stem from the note at the position, by the position and the
// chord's flags and tremolo; *pbFromPosition when a two-chord tremolo of a long note
// takes its reach from the position alone.
int StemLength(const CChord* pChord, int nPosition, bool bUp, bool* pbFromPosition) {
    const bool bGrace = pChord->IsGrace() != FALSE;
    int nByPosition = 0;
    if (bUp) {
        nByPosition = BandLength(bGrace ? g_graceUpStemLengths : g_upStemLengths, nPosition);
        if (nByPosition < 0) {
            // An up stem this low is stretched to the middle line: position 13 gives 13 - 4 = 9, a
            // reach of 0 unless flags or tremolo ask for more.
            nByPosition = nPosition - kMiddleLine;
        }
    } else if (!bGrace && nPosition < kDownStemToMiddleLineAbove) {
        // The same stretch for a note far above the staff: position -5 gives 4 + 5 = 9 and a down
        // reach of 0. The test must come before the table, whose first band would take such a
        // position and give 7.
        nByPosition = kMiddleLine - nPosition;
    } else {
        nByPosition = BandLength(bGrace ? g_graceDownStemLengths : g_downStemLengths, nPosition);
    }
    const int nFlags = pChord->GetFlagCount(TRUE);
    // The longer demand wins: an up stem at position 4 needs 6 by its place, but with three flags
    // 2 * 3 + 3 = 9.
    int L = std::max(nByPosition,
                     FlagLength(bGrace ? g_graceStemFlagLengths : g_stemFlagLengths, nFlags));
    *pbFromPosition = false;
    if (HasTremolo(pChord)) {
        L = std::max(L, static_cast<int>(pChord->m_nTremoloStrokes) + 7);
        *pbFromPosition =
            pChord->m_nTremoloKind == CChord::kTremoloBetween && pChord->GetNoteValue() < -1;
    }
    return L;
}

// Writes the direction to the beam and its chords together, which leaves them in agreement. Null
// chord slots are passed over.
void SetBeamStemDirection(CBeam* pBeam, int nDirection) {
    pBeam->m_nStemDirection = nDirection;
    for (CChord* pChord : pBeam->GetChords()) {
        if (pChord != nullptr) {
            SetChordStemDirection(pChord, nDirection);
        }
    }
}

CChord* FirstChordOf(const CBeam* pBeam) {
    const CBeamNode* pNode = pBeam->GetFirstNode();
    return pNode != nullptr ? pNode->GetChord() : nullptr;
}

// The chord the group's notes lead to: in the cell at the principal's location, the chord
// of the grace chord's voice, else the first ordinary chord with note heads.
const CChord* FindPrincipalChord(const CChord* pGrace, const CEngraveGraceNoteGroup* pGroup) {
    CLocation principal;
    pGroup->GetEndLocation(principal);
    const CMeasure* pMeasure = pGrace->GetMeasure();
    if (pMeasure == nullptr) {
        return nullptr;
    }
    // The principal can stand in another measure than the grace chord, as when the group closes
    // one measure and leads into the next; the staff then supplies that measure.
    if (principal.m_nMeasure != pMeasure->GetMeasureNumber()) {
        const CStaff* pStaff = pMeasure->GetStaff();
        pMeasure = pStaff != nullptr ? pStaff->GetMeasure(principal.m_nMeasure) : nullptr;
        if (pMeasure == nullptr) {
            return nullptr;
        }
    }
    // WithoutGrace drops the grace part of the end location, so that the search lands on the
    // ordinary cell of that time. Asking for CChordCell is what permits the static_cast below.
    const CCell* pCell = pMeasure->FindCellAtTime(
        CMeasure::kStaffRow, principal.m_offset.WithoutGrace(), RUNTIME_CLASS(CChordCell));
    if (pCell == nullptr) {
        return nullptr;
    }
    const CChord* pFound = nullptr;
    for (const CChord* p : static_cast<const CChordCell*>(pCell)->GetChords()) {
        if (p->IsGrace() || !p->HasNoteHeads()) {
            continue;
        }
        if (p->GetVoice() == pGrace->GetVoice()) {
            return p;
        }
        if (pFound == nullptr) {
            pFound = p;
        }
    }
    return pFound;
}

// Up is the fallback for a chord with no group and for an automatic group whose principal is not
// found. An explicit group setting is returned as stored, without a search for the principal.
int GraceDirection(const CChord* pGrace) {
    const CEngraveGraceNoteGroup* pGroup = pGrace->m_pGraceGroup;
    if (pGroup == nullptr) {
        return kStemUp;
    }
    if (pGroup->GetStemDirection() != kStemAutomatic) {
        return pGroup->GetStemDirection();
    }
    const CChord* pPrincipal = FindPrincipalChord(pGrace, pGroup);
    return pPrincipal != nullptr && pPrincipal->GetVoice() == 2 ? kStemDown : kStemUp;
}

} // namespace

// The chord must have a note head, since the topmost one anchors the stem; the callers here test
// HasNoteHeads first. The result is negative when the stem stops short of the middle line: an
// unflagged grace note at position 12 has length 5 and reach 5 - 12 + 4 = -3.
int GetUpStemReach(const CChord* pChord) {
    const CNoteHead* pTop = pChord->GetFirstNoteHead();
    QV_ASSERT(pTop != nullptr);
    const int p = pTop->GetStaffPosition();
    bool bFromPosition = false;
    const int L = StemLength(pChord, p, true, &bFromPosition);
    if (bFromPosition) {
        return p - pChord->m_nTremoloStrokes;
    }
    // The stem ends at position p - L, which lies 4 - (p - L) steps above the middle line. An
    // unflagged note on the middle line gets 6 - 4 + 4 = 6.
    return L - p + kMiddleLine;
}

// Mirrors GetUpStemReach from the lowest head: the stem ends at p + L and so passes the middle
// line by p + L - 4.
int GetDownStemReach(const CChord* pChord) {
    const CNoteHead* pBottom = pChord->GetLastNoteHead();
    QV_ASSERT(pBottom != nullptr);
    const int p = pBottom->GetStaffPosition();
    bool bFromPosition = false;
    const int L = StemLength(pChord, p, false, &bFromPosition);
    if (bFromPosition) {
        return p - pChord->m_nTremoloStrokes;
    }
    return L + p - kMiddleLine;
}

std::vector<CChordCell*> GetChordCells(const CMeasure* pMeasure) {
    std::vector<CChordCell*> cells;
    for (CCell* p = pMeasure->GetFirstCell(CMeasure::kStaffRow); p != nullptr;
         p = p->m_pNextInRow) {
        if (p->IsChordCell()) {
            cells.push_back(static_cast<CChordCell*>(p));
        }
    }
    return cells;
}

void SetChordStemDirection(CChord* pChord, int nDirection) {
    pChord->m_nStemDirection = nDirection;
}

void ChooseBeamStemDirections(CMeasure* pMeasure, int /*nStaffLines*/) {
    for (CBeam* pBeam : pMeasure->GetBeams()) {
        const CChord* pFirst = FirstChordOf(pBeam);
        if (pFirst == nullptr) {
            continue;
        }
        if (pFirst->GetVoice() == 1 || pFirst->GetVoice() == 2) {
            SetBeamStemDirection(pBeam, pFirst->GetVoice() == 1 ? kStemUp : kStemDown);
            continue;
        }
        long long nUp = 0;
        long long nDown = 0;
        for (const CChord* pChord : pBeam->GetChords()) {
            if (pChord == nullptr || pChord->IsRest() || !pChord->HasNoteHeads()) {
                continue;
            }
            const long long u = GetUpStemReach(pChord);
            const long long d = GetDownStemReach(pChord);
            nUp += u * u;
            nDown += d * d;
        }
        // One-flag notes at positions 3 and 6 have up reaches 8 and 5 and down reaches 6 and 9: 64
        // + 25 = 89 is less than 36 + 81 = 117, so the beam goes up. If no chord counted, both
        // sums are 0 and it goes down.
        SetBeamStemDirection(pBeam, nUp < nDown ? kStemUp : kStemDown);
    }
}

void ChooseStemDirections(CMeasure* pMeasure, int /*nStaffLines*/) {
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        for (CChord* pChord : pCell->GetChords()) {
            if (!pChord->HasNoteHeads() || pChord->GetBeam() != nullptr) {
                continue;
            }
            if (pChord->GetVoice() == 1 || pChord->GetVoice() == 2) {
                SetChordStemDirection(pChord, pChord->GetVoice() == 1 ? kStemUp : kStemDown);
                continue;
            }
            const int nUp = GetUpStemReach(pChord);
            const int nDown = GetDownStemReach(pChord);
            bool bUp = nUp < nDown;
            // Equal reaches are settled by which outer note lies farther from the middle line.
            // Unflagged heads at 3 and 6 both reach 7; the top is 1 step away and the bottom 2, so
            // the stem goes up. A full tie, such as a single note on the middle line, goes down.
            if (nUp == nDown) {
                const int nTop = pChord->GetFirstNoteHead()->GetStaffPosition();
                const int nBottom = pChord->GetLastNoteHead()->GetStaffPosition();
                bUp = kMiddleLine - nTop < nBottom - kMiddleLine;
            }
            SetChordStemDirection(pChord, bUp ? kStemUp : kStemDown);
        }
    }
}

// Must run after the other two choosers, which treat grace chords like ordinary ones and would
// overwrite the group's direction.
void ChooseGraceStemDirections(CMeasure* pMeasure) {
    for (CBeam* pBeam : pMeasure->GetBeams()) {
        const CChord* pFirst = FirstChordOf(pBeam);
        if (pFirst != nullptr && pFirst->IsGrace()) {
            SetBeamStemDirection(pBeam, GraceDirection(pFirst));
        }
    }
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        for (CChord* pChord : pCell->GetChords()) {
            if (pChord->IsGrace() && pChord->GetBeam() == nullptr && pChord->HasNoteHeads()) {
                SetChordStemDirection(pChord, GraceDirection(pChord));
            }
        }
    }
}

void SetStemEnds(CMeasure* pMeasure, CDurevaDC* pDC) {
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        for (CChord* pChord : pCell->GetChords()) {
            QV_ASSERT(pChord->IsKindOf(RUNTIME_CLASS(CChord)));
            if (pChord->IsRest()) {
                // The extent of a rest comes from the drawing context; without one the rest keeps
                // the stem end it had.
                if (pDC != nullptr) {
                    const auto* pRest = static_cast<const CRest*>(pChord);
                    pChord->m_nStemEndY =
                        pDC->GetRestExtremeY(pRest->m_nStaffPosition, pChord->GetStemDirection(),
                                             pChord->GetNoteValue(), 0);
                }
                continue;
            }
            if (!pChord->HasNoteHeads()) {
                continue;
            }
            // Positions grow downward, so an up reach is subtracted and a down reach added. An
            // unflagged note on the middle line with its stem up ends at 4 - 6 = -2, two steps
            // above the top line.
            const int nPosition = pChord->IsStemUp() ? kMiddleLine - GetUpStemReach(pChord)
                                                     : kMiddleLine + GetDownStemReach(pChord);
            pChord->m_nStemEndY = StaffStepsToUnits(nPosition);
        }
    }
}

// ---- The measure passes of the engraving run

void CEngravingPasses::ApplyHiddenRests(CTrackMeasure* pTrackMeasure, CTrack* pTrack, int nMeasure,
                                        CStaff* pStaff, CMeasure* pMeasure,
                                        CEngravingFilter* pFilter) {
    // The QV:: qualifier selects the free function; the bare name would find this member first and
    // call itself without end.
    QV::ApplyHiddenRests(pTrackMeasure, pTrack, nMeasure, pStaff, pMeasure, pFilter);
}

const char* GetMeasurePassName(MeasurePass pass) {
    switch (pass) {
    case MeasurePass::ChooseBeamStemDirections:
        return "ChooseBeamStemDirections";
    case MeasurePass::ChooseStemDirections:
        return "ChooseStemDirections";
    case MeasurePass::ChooseGraceStemDirections:
        return "ChooseGraceStemDirections";
    case MeasurePass::SetNoteHeadKinds:
        return "SetNoteHeadKinds";
    case MeasurePass::SetNoteHeadSides:
        return "SetNoteHeadSides";
    case MeasurePass::PlaceAccidentals:
        return "PlaceAccidentals";
    case MeasurePass::PlaceRests:
        return "PlaceRests";
    case MeasurePass::ResolveVoiceCollisions:
        return "ResolveVoiceCollisions";
    case MeasurePass::SetStemEnds:
        return "SetStemEnds";
    case MeasurePass::SetAccidentalOffsets:
        return "SetAccidentalOffsets";
    case MeasurePass::PlaceDots:
        return "PlaceDots";
    case MeasurePass::PlaceTies:
        return "PlaceTies";
    }
    // Reached just for a value outside the enumerators, such as a cast integer; the caller gets an
    // empty string, not null.
    return "";
}

void CEngravingPasses::RunMeasurePass(MeasurePass pass, CMeasure* pMeasure, CTrack* pTrack,
                                      CDurevaDC* pDC) {
    // Without a track the staff counts as five lines. The two stem choosers accept the number but
    // do not use it.
    const int nStaffLines = pTrack != nullptr ? pTrack->GetStaffType() : 5;
    switch (pass) {
    case MeasurePass::ChooseBeamStemDirections:
        ChooseBeamStemDirections(pMeasure, nStaffLines);
        break;
    case MeasurePass::ChooseStemDirections:
        ChooseStemDirections(pMeasure, nStaffLines);
        break;
    case MeasurePass::ChooseGraceStemDirections:
        ChooseGraceStemDirections(pMeasure);
        break;
    case MeasurePass::SetNoteHeadKinds:
        SetNoteHeadKinds(pMeasure);
        break;
    case MeasurePass::SetNoteHeadSides:
        SetNoteHeadSides(pMeasure);
        break;
    case MeasurePass::PlaceAccidentals:
        PlaceAccidentals(pMeasure);
        break;
    case MeasurePass::PlaceRests:
        PlaceRests(pMeasure, nStaffLines);
        KeepRestsOffTheOtherVoice(pMeasure, pDC);
        break;
    case MeasurePass::ResolveVoiceCollisions:
        ResolveVoiceCollisions(pMeasure, pDC);
        break;
    case MeasurePass::SetStemEnds:
        SetStemEnds(pMeasure, pDC);
        break;
    case MeasurePass::SetAccidentalOffsets:
        SetAccidentalOffsets(pMeasure, pDC);
        break;
    case MeasurePass::PlaceDots:
        PlaceDots(pMeasure, pDC);
        break;
    case MeasurePass::PlaceTies: {
        CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr;
        PlaceTies(pMeasure, pSong != nullptr ? pSong->GetConductor() : nullptr, pDC);
        break;
    }
    }
}

} // namespace QV
