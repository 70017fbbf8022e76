#include "engine/layout/Restpos.h"

#include "engine/engrave/engrave.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Stems.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <vector>

namespace QV {

const int g_fiveLineRestPositions[kRestNoteValueCount] = {3, 3, 3, 3, 3, 3, 5, 7, 7};
const int g_oneLineRestPositions[kRestNoteValueCount] = {2, 2, 2, 2, 2, 3, 5, 5, 6};
const int g_restHeightOffsets[kRestNoteValueCount] = {-1, -1, 2, 2, 4, 6, 8, 10, 12};

namespace {

constexpr int kOneLineRestStaff = 1;
constexpr int kFiveLineStaff = 5;
constexpr int kVoiceRestShift = 4;
constexpr int kVoiceClearance = 3;

int RestTableIndex(int nNoteValue) {
    return std::clamp(nNoteValue - kFirstRestNoteValue, 0, kRestNoteValueCount - 1);
}

// The table's place for the rest's value, raised for the upper voice and lowered for the
// lower one.
int StandardPosition(const CRest* pRest, int nStaffLines) {
    const int i = RestTableIndex(pRest->GetNoteValue());
    int nPosition =
        nStaffLines == kOneLineRestStaff ? g_oneLineRestPositions[i] : g_fiveLineRestPositions[i];
    if (pRest->GetVoice() == 1) {
        nPosition -= kVoiceRestShift;
    } else if (pRest->GetVoice() == 2) {
        nPosition += kVoiceRestShift;
    }
    return nPosition;
}

// The chord of the other voice beside a rest of voice 1 or 2: the one of its cell, or else
// a dotted chord of the other voice still sounding at the rest's time, whose dot stands
// just before the rest.
CChord* OtherVoiceChordBeside(const CRest* pRest) {
    const int nOther = pRest->GetVoice() == 1 ? 2 : 1;
    const CChordCell* pOwnCell = pRest->GetCell();
    if (pOwnCell == nullptr) {
        return nullptr;
    }
    if (CChord* p = pOwnCell->FindChordOfVoice(nOther)) {
        return p;
    }
    if (pOwnCell->GetMeasure() == nullptr) {
        return nullptr;
    }
    const int t = pRest->GetTime().GetTicks();
    CChord* pSounding = nullptr;
    for (CChordCell* pCell : GetChordCells(pOwnCell->GetMeasure())) {
        if (pCell->GetTime().GetTicks() >= t) {
            break;
        }
        CChord* p = pCell->FindChordOfVoice(nOther);
        if (p != nullptr) {
            pSounding = p->GetTime().GetTicks() + p->GetDurevadDuration() > t ? p : nullptr;
        }
    }
    return pSounding != nullptr && pSounding->m_nDots > 0 && pSounding->HasNoteHeads()
               ? pSounding
               : nullptr;
}

// Where the chord's time ends, in ticks from the start of the measure.
int EndTicks(const CChord* pChord, int nMeasure, int nMeasureTicks) {
    const CLocation end = pChord->GetOffsetLocation();
    return (end.m_nMeasure - nMeasure) * nMeasureTicks + end.m_offset.GetTicks();
}

// The edge of a chord that a run of rests of the mode (voice) lines up with.
int BoundaryPosition(const CChord* pChord, int nMode) {
    const bool bBottom = nMode == 1 || (nMode == 0 && pChord->IsStemUp());
    return bBottom ? pChord->GetLastNoteHead()->GetStaffPosition()
                   : pChord->GetFirstNoteHead()->GetStaffPosition();
}

class CRestRuns {
public:
    CRestRuns(CMeasure* pMeasure, int nStaffLines)
        : m_nStaffLines(nStaffLines), m_nMeasure(pMeasure->GetMeasureNumber()),
          m_nMeasureTicks(TIMEVALUE(pMeasure->GetMeter()).GetTicks()) {}

    void Join(int nVoice, CRest* pRest) { m_runs[nVoice].push_back(pRest); }
    CChord* Previous(int nVoice) const { return m_pPrevious[nVoice]; }
    void SetPrevious(int nVoice, CChord* pChord) { m_pPrevious[nVoice] = pChord; }

    // Places the pending run of the voice between its previous chord and the next one
    // (null: none follows) and empties it.
    void Place(int nVoice, const CChord* pNext) {
        std::vector<CRest*> run = std::move(m_runs[nVoice]);
        m_runs[nVoice].clear();
        const CChord* pA = m_pPrevious[nVoice];
        const CChord* pB = pNext;
        for (CRest* pRest : run) {
            if (pA == nullptr && pB == nullptr) {
                // No chord of its own voice to line up with: the standard position, still
                // clear of what the other voice writes over or under it.
                SetStandardRestPosition(pRest, m_nStaffLines);
                int y = pRest->m_nStaffPosition;
                if (nVoice == 1) {
                    y += g_restHeightOffsets[RestTableIndex(pRest->GetNoteValue())];
                }
                if (nVoice != 0) {
                    Finish(pRest, y);
                }
                continue;
            }
            int yA = pA != nullptr ? BoundaryPosition(pA, nVoice) : 0;
            int yB = pB != nullptr ? BoundaryPosition(pB, nVoice) : 0;
            if (pA == nullptr) {
                yA = yB;
            }
            if (pB == nullptr) {
                yB = yA;
            }
            const int tA = pA != nullptr ? EndTicks(pA, m_nMeasure, m_nMeasureTicks) : 0;
            const int tB = pB != nullptr ? EndTicks(pB, m_nMeasure, m_nMeasureTicks) : 0;
            const int t = EndTicks(pRest, m_nMeasure, m_nMeasureTicks);
            int y = yB;
            if (pA != nullptr && pB != nullptr && tB > tA) {
                y = yA + static_cast<int>(static_cast<long long>(t - tA) * (yB - yA) / (tB - tA));
            } else if (pB == nullptr) {
                y = yA;
            }
            Finish(pRest, y);
        }
    }

    void PlaceAll() {
        for (int v = 0; v < 3; ++v) {
            Place(v, nullptr);
        }
    }

private:
    // Clear of the other voice's chord beside it, then onto a space.
    static void Finish(CRest* pRest, int y) {
        const int nVoice = pRest->GetVoice();
        // A rest of the whole measure stands in the middle of the measure: it keeps clear
        // of every chord of the other voice there, not only of the one beside it.
        std::vector<CChord*> others;
        const CChordCell* pOwnCell = pRest->GetCell();
        if (pRest->m_bWholeMeasure != 0 && pOwnCell != nullptr &&
            pOwnCell->GetMeasure() != nullptr) {
            for (CChordCell* pCell : GetChordCells(pOwnCell->GetMeasure())) {
                CChord* p = pCell->FindChordOfVoice(nVoice == 1 ? 2 : 1);
                if (p != nullptr) {
                    others.push_back(p);
                }
            }
        } else if (nVoice != 0) {
            others.push_back(OtherVoiceChordBeside(pRest));
        }
        bool bOther = false;
        int yOther = 0;
        for (const CChord* pOther : others) {
            if (pOther == nullptr || !pOther->HasNoteHeads()) {
                continue;
            }
            if (nVoice == 1) {
                const int yClear = pOther->GetFirstNoteHead()->GetStaffPosition() - kVoiceClearance;
                yOther = bOther ? std::min(yOther, yClear) : yClear;
                bOther = true;
            } else if (nVoice == 2) {
                const int yClear = pOther->GetLastNoteHead()->GetStaffPosition() + kVoiceClearance;
                yOther = bOther ? std::max(yOther, yClear) : yClear;
                bOther = true;
            }
        }
        if (nVoice == 0) {
            pRest->m_nStaffPosition = PositionOnLine(pRest, y);
            return;
        }
        // A rest of one of two voices follows its voice's line towards the staff's middle,
        // but not out beyond its place of the voice (high notes above the staff would leave
        // it floating there): only the other voice's chord moves it farther out.
        const int nStandard = StandardPosition(pRest, kFiveLineStaff);
        int nPosition = PositionOnLine(pRest, y);
        nPosition = nVoice == 1 ? std::max(nPosition, nStandard) : std::min(nPosition, nStandard);
        if (bOther) {
            const int nClear = PositionOnLine(pRest, yOther);
            nPosition = nVoice == 1 ? std::min(nPosition, nClear) : std::max(nPosition, nClear);
        }
        pRest->m_nStaffPosition = nPosition;
    }

    // The rest's position for the edge y of its voice's line: an upper rest (voice 1, or
    // voice 0 with its stem up) hangs its height above it, any other stands below it; on
    // a space either way.
    static int PositionOnLine(const CRest* pRest, int y) {
        const int nVoice = pRest->GetVoice();
        int nPosition = y;
        if (nVoice == 1 || (nVoice == 0 && pRest->IsStemUp())) {
            nPosition = y - g_restHeightOffsets[RestTableIndex(pRest->GetNoteValue())];
            if (nPosition % 2 == 0) {
                nPosition -= 1;
            }
        } else if (nPosition % 2 == 0) {
            nPosition += 1;
        }
        return nPosition;
    }

    int m_nStaffLines;
    int m_nMeasure;
    int m_nMeasureTicks;
    std::vector<CRest*> m_runs[3];
    CChord* m_pPrevious[3] = {};
};

} // namespace

void SetStandardRestPosition(CRest* pRest, int nStaffLines) {
    pRest->m_nStaffPosition = StandardPosition(pRest, nStaffLines);
}

void PlaceRests(CMeasure* pMeasure, int nStaffLines) {
    if (nStaffLines == kOneLineRestStaff) {
        return;
    }
    CRestRuns runs(pMeasure, nStaffLines);
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        CChord* chords[3] = {};
        pCell->GetChordsByVoice(&chords[0], &chords[1], &chords[2], TRUE);
        if (CChord* p = chords[0]) {
            if (p->IsRest()) {
                auto* pRest = static_cast<CRest*>(p);
                if (p->GetBeam() != nullptr) {
                    runs.Join(0, pRest);
                } else {
                    SetStandardRestPosition(pRest, nStaffLines);
                    runs.Place(0, nullptr);
                }
            } else if (p->HasNoteHeads()) {
                runs.Place(0, p);
                runs.SetPrevious(0, p);
            }
            runs.Place(1, nullptr);
            runs.Place(2, nullptr);
        }
        for (int v = 1; v <= 2; ++v) {
            CChord* p = chords[v];
            if (p == nullptr) {
                continue;
            }
            if (p->IsRest()) {
                runs.Join(v, static_cast<CRest*>(p));
                runs.Place(0, nullptr);
            } else if (p->HasNoteHeads()) {
                runs.Place(v, p);
                runs.SetPrevious(v, p);
            }
        }
    }
    runs.PlaceAll();
}

namespace {

constexpr int kMostRestMoves = 8;

// The ink of a chord of the other voice, top and bottom, in the staff's units.
bool InkOfChord(const CChord* pChord, CDurevaDC* pDC, int& nTop, int& nBottom) {
    if (pChord == nullptr || (pChord->GetFlags() & kNotationHiddenMask) != 0) {
        return false;
    }
    if (pChord->IsRest()) {
        const RECT r = static_cast<const CRest*>(pChord)->GetRestRect(
            pDC, static_cast<const CRest*>(pChord)->m_bWholeMeasure != 0);
        nTop = r.top;
        nBottom = r.bottom;
        return r.bottom > r.top;
    }
    if (!pChord->HasNoteHeads()) {
        return false;
    }
    // The heads' glyphs reach a little past the space they stand in; a dot of a head on a
    // line stands in the space beside it.
    const auto headInk = [&](const CNoteHead* pHead) {
        RECT r;
        pDC->GetNoteHeadRect(pHead->GetHeadGlyph(), pChord->IsGrace(), pHead->GetStaffPosition(),
                             pChord->m_nNoteHeadX, pChord->IsStemUp(), pHead->m_bLeftColumn, r);
        return r;
    };
    const int nDotReach = pChord->m_nDots > 0 ? pDC->Metrics().halfStaffSpaceLog : 0;
    nTop = headInk(pChord->GetFirstNoteHead()).top - nDotReach;
    nBottom = headInk(pChord->GetLastNoteHead()).bottom + nDotReach;
    return true;
}

// Moves the rest a space at a time (up for voice 1, down for voice 2) until its glyph
// stands clear of the other voice's ink.
void MoveRestOff(CRest* pRest, int nOtherTop, int nOtherBottom, CDurevaDC* pDC) {
    const bool bUp = pRest->GetVoice() == 1;
    for (int i = 0; i < kMostRestMoves; ++i) {
        const RECT r = pRest->GetRestRect(pDC, pRest->m_bWholeMeasure != 0);
        if (bUp ? r.bottom <= nOtherTop : r.top >= nOtherBottom) {
            return;
        }
        pRest->m_nStaffPosition += bUp ? -2 : 2;
    }
}

} // namespace

void KeepRestsOffTheOtherVoice(CMeasure* pMeasure, CDurevaDC* pDC) {
    if (pDC == nullptr) {
        return;
    }
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        CChord* pVoice0 = nullptr;
        CChord* pVoice1 = nullptr;
        CChord* pVoice2 = nullptr;
        pCell->GetChordsByVoice(&pVoice0, &pVoice1, &pVoice2, TRUE);
        // A rest alone at its time keeps off a dotted chord of the other voice that still
        // sounds.
        for (CChord* pAlone : {pVoice2 == nullptr ? pVoice1 : nullptr,
                               pVoice1 == nullptr ? pVoice2 : nullptr}) {
            if (pAlone == nullptr || !pAlone->IsRest() ||
                (pAlone->GetFlags() & kNotationHiddenMask) != 0) {
                continue;
            }
            auto* pRest = static_cast<CRest*>(pAlone);
            int nTop = 0;
            int nBottom = 0;
            if (InkOfChord(OtherVoiceChordBeside(pRest), pDC, nTop, nBottom)) {
                MoveRestOff(pRest, nTop, nBottom, pDC);
            }
        }
        if (pVoice1 == nullptr || pVoice2 == nullptr) {
            continue;
        }
        auto* pRest1 = pVoice1->IsRest() ? static_cast<CRest*>(pVoice1) : nullptr;
        auto* pRest2 = pVoice2->IsRest() ? static_cast<CRest*>(pVoice2) : nullptr;
        if ((pRest1 != nullptr && (pRest1->GetFlags() & kNotationHiddenMask) != 0) ||
            (pRest2 != nullptr && (pRest2->GetFlags() & kNotationHiddenMask) != 0)) {
            continue;
        }
        int nTop = 0;
        int nBottom = 0;
        if (pRest1 != nullptr && pRest2 != nullptr) {
            // Two rests at one time: the upper voice's above the lower's.
            if (InkOfChord(pRest2, pDC, nTop, nBottom)) {
                MoveRestOff(pRest1, nTop, nBottom, pDC);
            }
        } else if (pRest1 != nullptr) {
            if (InkOfChord(pVoice2, pDC, nTop, nBottom)) {
                MoveRestOff(pRest1, nTop, nBottom, pDC);
            }
        } else if (pRest2 != nullptr) {
            if (InkOfChord(pVoice1, pDC, nTop, nBottom)) {
                MoveRestOff(pRest2, nTop, nBottom, pDC);
            }
        }
    }
}

void ApplyHiddenRests(CTrackMeasure* pTrackMeasure, CTrack* pTrack, int nMeasure, CStaff* pStaff,
                      CMeasure* pMeasure, CEngravingFilter* pFilter) {
    QV_ASSERT(pTrackMeasure->GetTrack() == pTrack);
    QV_ASSERT(pTrackMeasure->GetMeasureIndex() == nMeasure);
    if (pMeasure == nullptr && pStaff != nullptr) {
        pMeasure = pStaff->GetMeasure(nMeasure);
    }
    if (pMeasure == nullptr) {
        return;
    }
    const DWORD dwFlag = pFilter != nullptr && pFilter->m_nSeventhHiddenWord > 0
                             ? DWORD{kNotationLight}
                             : DWORD{kNotationHiddenByEngraving};
    for (CTrackMeasureSlice* pSlice = pTrackMeasure->GetEarliestSlice(); pSlice != nullptr;
         pSlice = pSlice->GetLater()) {
        for (CTrackMeasureSliceVoice* pVoice : {pSlice->GetVoice01(), pSlice->GetVoice2()}) {
            // The user's hide mark is the slice voice's rest-position value.
            if (pVoice == nullptr || pVoice->GetRestPosition() == 0) {
                continue;
            }
            CCell* pCell =
                pMeasure->FindCellAtTime(CMeasure::kStaffRow, pSlice->GetTime(), nullptr);
            if (pCell == nullptr) {
                continue;
            }
            QV_ASSERT(pCell->IsChordCell());
            CChord* pChord = static_cast<CChordCell*>(pCell)->FindChordOfVoice(pVoice->GetVoice());
            if (pChord != nullptr && pChord->IsRest()) {
                QV_ASSERT(pChord->IsKindOf(RUNTIME_CLASS(CRest)));
                pChord->ModifyFlags(dwFlag, FALSE);
            } else {
                pVoice->SetRestPosition(0);
            }
        }
    }
}

} // namespace QV
