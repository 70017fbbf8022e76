#include "engine/notation/elements/Chord.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "platform/gdi/DC.h"

#include "Undo/src/Undotrns.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace QV {

namespace {

// The voice's notes that begin in [start, end) go with their events; those that begin
// before it and sound into it end at its start.
void SilenceVoice(CTrack* pTrack, CUndoManager* pUndo, const CLocation& start, const CLocation& end,
                  int nVoice) {
    const CConductor* pConductor = pTrack->GetConductor();
    std::vector<CEventNoteOn*> notes;
    const int nLast = end.m_nMeasure - (end.m_offset.IsZero() ? 1 : 0);
    for (int m = start.m_nMeasure; m <= nLast; ++m) {
        const CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                CEventNoteOn* pOn = n->GetNoteOn();
                if (n->GetVoice() == nVoice && pOn != nullptr &&
                    std::find(notes.begin(), notes.end(), pOn) == notes.end()) {
                    notes.push_back(pOn);
                }
            }
        }
    }
    for (CEventNoteOn* pOn : notes) {
        CEngraveNote* pFirst = pOn->GetEngraveNote();
        if (pFirst == nullptr) {
            continue;
        }
        const CLocation attack = pFirst->GetLocation();
        if (attack >= start && attack < end) {
            pFirst->DeleteNote(pUndo);
        } else if (attack < start && pFirst->GetRelease() > start) {
            pFirst->SetAsDurevadTimes(pUndo, start, false);
            pFirst->SetReleaseTime(pUndo, pConductor->GetAbsoluteTicks(start), true);
        }
    }
}

// The measure's slices that hold nothing go, as its engraving drops them: an edit that
// leaves the measure as it was then leaves the song's bytes as they were.
void DeleteEmptySlices(CTrackMeasure* pMeasure, CUndoManager* pUndo) {
    for (CTrackMeasureSlice* p = pMeasure->GetEarliestSlice(); p != nullptr;) {
        CTrackMeasureSlice* pLater = p->GetLater();
        if (p->IsEmpty()) {
            p->Delete(pUndo, true);
        }
        p = pLater;
    }
}

// A silence that would cut into a tuplet of the voice off its grid drops an idle tuplet,
// or is refused.
void CheckTupletAt(CTrackMeasure* pMeasure, CUndoManager* pUndo, const CLocation& location,
                   int nVoice) {
    CTrackMeasureZone* pZone = pMeasure->FindZone(nVoice, location.m_offset);
    if (pZone != nullptr && pZone->HasTuplet() && !pZone->IsAlignedToTuplet(location.m_offset, 4) &&
        !pZone->DropIdleTuplet(pUndo, pMeasure, location.m_nMeasure, false) &&
        !pZone->IsHiddenTuplet()) {
        ThrowNotationError(kTupletDisruptedError, kTupletDisruptedText);
    }
}

} // namespace

// The start-of-measure positions before the first beat that do not count as content of
// the measure when a whole rest is centred: the spacers' (orders 60 and 10).
const TIMEVALUE g_tvStartOrder60(TIMEVALUE::kStartSentinel, 60, 0, false);
const TIMEVALUE g_tvStartOrder10(TIMEVALUE::kStartSentinel, 10, 0, false);

IMPLEMENT_DYNAMIC(CRest, CChord)

CRest::CRest(CChordCell* pCell, int nVoice) : CChord(pCell, nVoice) {
    const CTrack* pTrack = GetStaffContext();
    m_nStaffPosition = (pTrack != nullptr ? pTrack->GetStaffType() : 5) - 2;
    if (nVoice == 1) {
        m_nStaffPosition -= 3;
    } else if (nVoice == 2) {
        m_nStaffPosition += 3;
    }
}

CNotationPtr* CRest::CreateNotationPtr() {
    return new CRestPtr(this);
}

RECT CRest::GetRestRect(CDurevaDC* pDC, BOOL bWhole) const {
    RECT r{0, 0, 0, 0};
    if (bWhole) {
        pDC->GetRestRect(-2, m_nStaffPosition, 0, r);
    } else {
        pDC->GetRestRect(m_nNoteValue, m_nStaffPosition, m_nDots, r);
    }
    return r;
}

// The slice voice keeps the user's hidden-rest mark in its rest-position byte, which only
// the hidden-rest pass reads: the score file stores it there already, so a hidden rest
// needs no record of its own.
BOOL CRest::SetHidden(BOOL bHidden) {
    CTrack* pTrack = GetStaffContext();
    CSong* pSong = GetSong();
    if (pTrack == nullptr || pSong == nullptr || m_nVoice < 0 || m_nVoice > 2) {
        return FALSE;
    }
    CUndoManager* pUndo = GetUndoManager();
    const CLocation sounding =
        pSong->GetConductor()->GetSoundingLocation(GetLocationByValue(), false);
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(sounding, pUndo, true, false);
    CTrackMeasureSliceVoice* pVoice =
        pSlice != nullptr ? pSlice->GetOrCreateSliceVoice(m_nVoice, pUndo, true) : nullptr;
    if (pVoice == nullptr) {
        return FALSE;
    }
    const int nValue = bHidden ? 1 : 0;
    if (pVoice->GetRestPosition() != nValue) {
        pVoice->SetRestPosition(nValue);
    }
    return TRUE;
}

BOOL CRest::IsHidden() const {
    CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    const CTrackMeasureSliceVoice* pVoice =
        pSlice != nullptr && m_nVoice >= 0 && m_nVoice <= 2
            ? pSlice->GetOrCreateSliceVoice(m_nVoice, nullptr, false)
            : nullptr;
    return pVoice != nullptr && pVoice->GetRestPosition() != 0;
}

RECT CRest::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if ((m_dwFlags & kNotationHiddenMask) != 0 || pDC == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    if (m_bWholeMeasure == 0) {
        return const_cast<CRest*>(this)->GetDescendentsBounds(pDC, TRUE, 15);
    }
    // A whole-measure rest stays out of the outlines, but it is drawn, found and clipped
    // where it stands: centred in its measure, or as the bar of a multi-measure rest with
    // the count above it.
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    if (pColumn != nullptr && pColumn->GetCollapseCount() == -2) {
        int nLeft = 0;
        int nRight = 0;
        const CMeasure* pMeasure = GetCell() != nullptr ? GetCell()->GetMeasure() : nullptr;
        if (pMeasure == nullptr || !GetMultiMeasureRestBar(pDC, nLeft, nRight)) {
            return RECT{0, 0, 0, 0};
        }
        RECT r{nLeft, 64, nRight, 192};
        const std::string text = std::to_string(GetMultiMeasureRestCount());
        SIZE size{0, 0};
        pDC->GetMusicStringSize(size, text.c_str());
        // The count's digits are centred on the baseline at staff position -3.
        RECT digits{(nLeft + nRight) / 2 - size.cx / 2, -64 - size.cy / 2,
                    (nLeft + nRight) / 2 + (size.cx + 1) / 2 + 1, -64 + size.cy / 2};
        UnionRect(&r, &r, &digits);
        const POINT here = GetAbsolutePosition();
        const POINT origin = pMeasure->GetAbsolutePosition();
        OffsetRect(&r, origin.x - here.x, origin.y - here.y);
        return r;
    }
    RECT r = GetRestRect(pDC, TRUE);
    OffsetRect(&r, GetCentredOffset(pDC), 0);
    return r;
}

BOOL CRest::AccumulateSide(CAccumulateSide* pInfo) {
    if ((m_dwFlags & kNotationHiddenMask) != 0 || m_bWholeMeasure != 0 || pInfo->m_pDC == nullptr) {
        return TRUE;
    }
    pInfo->AddRect(GetRestRect(pInfo->m_pDC, FALSE));
    return TRUE;
}

void CRest::GetRestVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, int& nTop,
                                  int& nBottom) const {
    const RECT r = GetRestRect(pDC, FALSE);
    nTop = r.top;
    nBottom = r.bottom;
    if (bClampToStaff) {
        nTop = std::min(nTop, 0);
        nBottom = std::max(nBottom, static_cast<int>(pDC->Metrics().staffHeightLog));
    }
}

void CRest::GetVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, BOOL, BOOL, int* pTop,
                              int* pBottom, int* pExtraAbove, int* pExtraBelow) const {
    GetRestVerticalExtent(pDC, bClampToStaff, *pTop, *pBottom);
    *pExtraAbove = 0;
    *pExtraBelow = 0;
}

CLocation CRest::GetEndLocation() const {
    const CTrack* pTrack = GetStaffContext();
    const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr || GetCell() == nullptr || m_nSpan < 0) {
        return m_endLocation;
    }
    CLocation end;
    pConductor->TicksToLocation(pConductor->GetAbsoluteTicks(GetLocation()) + m_nSpan, end);
    return end;
}

int CRest::GetCentredOffset(CDurevaDC* pDC) const {
    const CMeasure* pMeasure = GetCell() != nullptr ? GetCell()->GetMeasure() : nullptr;
    const CVerticalMeasure* pColumn =
        pMeasure != nullptr ? pMeasure->GetVerticalMeasure() : nullptr;
    if (pColumn == nullptr) {
        return 0;
    }
    const int x0 = GetAbsolutePosition().x;
    const RECT m = pMeasure->CalcAbsoluteRect(pDC);
    const RECT whole = GetRestRect(pDC, TRUE);
    const int w = whole.right - whole.left;
    // Objects before the first beat (a clef change, a key) leave the rest the room from the
    // first beat to the barline.
    if (const CVerticalSlice* pFirstBeat = pColumn->FindSlice(TIMEVALUE(0))) {
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            const CVerticalSlice* pSlice = pColumn->GetSlice(i);
            if (pSlice == pFirstBeat) {
                break;
            }
            const TIMEVALUE t = pSlice->GetTime();
            if (pSlice->GetFirstObject() != nullptr && !(t == g_tvStartOrder60) &&
                !(t == g_tvStartOrder10)) {
                const int a = pFirstBeat->GetAbsolutePosition().x;
                return (a + m.right - w) / 2 - x0;
            }
        }
    }
    return m.left + ((m.right - m.left) - w) / 2 - x0;
}

void CRest::Draw(CDurevaDC* pDC) {
    if ((m_dwFlags & kNotationHiddenMask) != 0) {
        return;
    }
    pDC->SetMode(1);
    if (m_bWholeMeasure == 0) {
        pDC->DrawRest(m_nNoteValue, m_nStaffPosition, m_nDots, &m_dwFlags);
        return;
    }
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    if (pColumn != nullptr && pColumn->GetCollapseCount() == -2) {
        DrawMultiMeasureRest(pDC);
        return;
    }
    CDC* pDevice = pDC->GetDC();
    const POINT previous = pDevice->OffsetViewportOrg(pDC->ScaleX(GetCentredOffset(pDC)), 0);
    pDC->DrawRest(-2, m_nStaffPosition, 0, &m_dwFlags);
    pDevice->SetViewportOrg(previous.x, previous.y);
}

BOOL CRest::GetMultiMeasureRestBar(CDurevaDC* pDC, int& nLeft, int& nRight) const {
    const CMeasure* pMeasure = GetCell() != nullptr ? GetCell()->GetMeasure() : nullptr;
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    if (pMeasure == nullptr || pColumn == nullptr) {
        return FALSE;
    }
    const RECT column = pColumn->CalcAbsoluteRect(pDC);
    const int w = column.right - column.left;
    nLeft = w / 10;
    if (const CVerticalSlice* pFirstBeat = pColumn->FindSlice(TIMEVALUE(0))) {
        nLeft += pFirstBeat->GetAbsolutePosition().x - column.left;
    }
    nRight = w - w / 10;
    if (const CVerticalSlice* pEnd = pColumn->FindSlice(
            TIMEVALUE(TIMEVALUE::kEndSentinel, TIMEVALUE::kEndOrder, 0, false))) {
        for (CVerticalObject* p = pEnd->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
            if (p->IsKindOf(RUNTIME_CLASS(CBarline))) {
                const RECT b = p->GetLocalRect(pDC, FALSE);
                nRight -= b.right - b.left;
                break;
            }
        }
    }
    return TRUE;
}

int CRest::GetMultiMeasureRestCount() const {
    const CVerticalMeasure* pColumn = GetVerticalMeasure();
    const CScore* pScore = GetScore();
    if (const CVerticalMeasure* pLead = pScore != nullptr && pColumn != nullptr
                                            ? pScore->FindVerticalMeasure(pColumn->GetGroupLead())
                                            : nullptr) {
        return pLead->GetCollapseCount();
    }
    return 0;
}

void CRest::DrawMultiMeasureRest(CDurevaDC* pDC) const {
    const CMeasure* pMeasure = GetCell() != nullptr ? GetCell()->GetMeasure() : nullptr;
    int left = 0;
    int right = 0;
    if (pMeasure == nullptr || !GetMultiMeasureRestBar(pDC, left, right)) {
        return;
    }
    // Coordinates from the measure's origin.
    const POINT here = GetAbsolutePosition();
    const POINT origin = pMeasure->GetAbsolutePosition();
    CDC* pDevice = pDC->GetDC();
    const POINT previous =
        pDevice->OffsetViewportOrg(pDC->ScaleX(origin.x - here.x), pDC->ScaleY(origin.y - here.y));
    // The bar, just above the middle line, and a stroke at each end, filled in the colour
    // of the rest's flags (black when it has none).
    const COLORREF color = pDC->GetColorForFlags(&m_dwFlags);
    RECT bar{left, 112, right, 160};
    pDC->ScaleRect(bar);
    pDevice->FillSolidRect(&bar, color);
    const int nStem = pDC->Metrics().stemThicknessLog;
    for (int x : {left, right - nStem}) {
        RECT stroke{x, 64, x + nStem, 192};
        pDC->ScaleRect(stroke);
        pDevice->FillSolidRect(&stroke, color);
    }
    // The group's count above the staff.
    char text[16];
    std::snprintf(text, sizeof text, "%i", GetMultiMeasureRestCount());
    pDC->SetMode(1);
    SIZE size{0, 0};
    pDC->GetMusicStringSize(size, text);
    pDC->DrawMusicStringAt(pDC->ScaleX((left + right) / 2) - pDC->ScaleX(size.cx) / 2, -3, text,
                           &m_dwFlags);
    pDevice->SetViewportOrg(previous.x, previous.y);
}

namespace {

// The latest chord or rest of the voice before the time in the staff measure, else in the
// measures before it on the staff.
CChord* FindPreviousChordOfVoice(const CMeasure* pMeasure, TIMEVALUE before, int nVoice) {
    const CStaff* pStaff = pMeasure->GetStaff();
    int m = pMeasure->GetMeasureNumber();
    while (pMeasure != nullptr) {
        CChord* pFound = nullptr;
        for (CCell* p = pMeasure->GetFirstCell(CMeasure::kStaffRow); p != nullptr;
             p = p->m_pNextInRow) {
            if (!p->IsChordCell() || !(p->GetTime() < before)) {
                continue;
            }
            if (CChord* pChord = static_cast<CChordCell*>(p)->GetChord(nVoice)) {
                pFound = pChord;
            }
        }
        if (pFound != nullptr) {
            return pFound;
        }
        --m;
        pMeasure = pStaff != nullptr && m >= pStaff->GetFirstMeasure(FALSE) ? pStaff->GetMeasure(m)
                                                                            : nullptr;
        before = TIMEVALUE(TIMEVALUE::kEndSentinel, TIMEVALUE::kEndOrder, 0, false);
    }
    return nullptr;
}

} // namespace

// Deleting a rest: the chord before it in its voice sounds on up to where the rest ended.
void CRest::OnUnlink() {
    CScore* pScore = GetScore();
    if (pScore != nullptr) {
        const CMeasure* pMeasure = GetCell() != nullptr ? GetCell()->GetMeasure() : nullptr;
        CChord* pPrevious =
            pMeasure != nullptr
                ? FindPreviousChordOfVoice(pMeasure, GetCell()->GetTime(), GetVoice())
                : nullptr;
        if (pPrevious != nullptr) {
            if (pPrevious->IsExactly(RUNTIME_CLASS(CChord))) {
                CConductor* pConductor = nullptr;
                if (const CTrack* pTrack = GetStaffContext()) {
                    pConductor = pTrack->GetConductor();
                }
                CUndoManager* pUndo = GetUndoManager();
                const int e =
                    pConductor != nullptr ? pConductor->GetAbsoluteTicks(GetEndLocation()) : 0;
                for (CNoteHead* pHead : pPrevious->GetNoteHeads()) {
                    CNoteHead* pFirst = pHead->GetFirstOfTieChain();
                    CEngraveNote* pNote = static_cast<CEngraveNote*>(pFirst->GetEngrave());
                    // A note deleted earlier in the same command (with the rest, from one
                    // selection) is still drawn, and its record stands deleted in its saved
                    // state: it takes no time (a change to it would come back with its undo).
                    if (pConductor == nullptr || pNote == nullptr || pNote->StandsDeleted()) {
                        continue;
                    }
                    const int s = pConductor->GetAbsoluteTicks(pFirst->GetLocation());
                    pNote->ChangeAsDurevadDuration(pUndo, e - s, 1);
                }
            }
        }
    }
    CChord::OnUnlink();
}

BOOL CRest::AddRest(CTrack* pTrack, const CLocation& location, int nDurationTicks, int nVoice,
                    int nTuplet) {
    CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr || nVoice < 0 || nVoice > 2 || nDurationTicks <= 0) {
        return FALSE;
    }
    // 1. The span, normalised to the meters.
    CLocation start;
    pConductor->TicksToLocation(pConductor->GetAbsoluteTicks(location), start);
    const CLocation end = pConductor->AddTicksToLocation(start, nDurationTicks);
    // 2. The song's manager, or one of our own for this edit.
    CSong* pSong = pTrack->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    std::unique_ptr<CUndoManager> temporary;
    if (pUndo == nullptr) {
        temporary = std::make_unique<CUndoManager>(TRUE);
        pUndo = temporary.get();
    }
    pUndo->BeginTransaction("Add Rest", 0);
    try {
        // 3. The voice falls silent over the span; the measure is engraved anew.
        SilenceVoice(pTrack, pUndo, start, end, nVoice);
        CTrackMeasure* pMeasure = pTrack->GetMeasure(start.m_nMeasure, pUndo, true);
        CheckTupletAt(pMeasure, pUndo, start, nVoice);
        pTrack->MakeTupletZoneFor(pUndo, pMeasure, start, nDurationTicks, nTuplet, nVoice);
        const TIMEVALUE to =
            end.m_nMeasure == start.m_nMeasure ? end.m_offset : pMeasure->GetLength();
        pMeasure->SetRestRegion(pUndo, start.m_offset, to, nVoice);
        pMeasure->MergeRedundantZones(pUndo);
        pMeasure->DeleteVoiceEngravingsInRange(pUndo, TIMEVALUE(0), pMeasure->GetLength());
        DeleteEmptySlices(pMeasure, pUndo);
        pMeasure->SetModified();
    } catch (const CNotationException&) {
        pUndo->UndoAndDiscardLastTransaction();
        return FALSE;
    }
    // 4. Into a running command.
    pUndo->EndTransaction();
    return TRUE;
}

} // namespace QV
