// Track measures: dividing one measure's content between it and the measure after it, and
// joining the content of two measures into the first.
//
// The conductor runs these while it changes the measure structure. When a measure is
// split, the new measure after it has already been inserted: the later measures were
// renumbered, and the releases and ornament places of the earlier measures that reached
// past the split measure's end moved with them. What the insertion left is a place at the
// split measure's old barline (the start of the new, still empty, measure) and the places
// inside the split measure from the time on. When two measures are joined, the second one
// and those after it still stand where they were; the conductor removes the emptied second
// measure afterwards, and that moves back the places reaching past it. Here only the
// places inside the second measure change. The releases of the pieces this code owns are
// rewritten in one step, from the measures as they were to the new ones.
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"

#include <functional>

// Part of the track measure: its assertions report Trckmeas.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/Trckmeas.cpp"

namespace QV {

namespace {

using LocationMap = std::function<CLocation(const CLocation&)>;

// Whether the time belongs to the part from the split time on. Grace offsets do not
// count: grace notes and clef changes at the time go with it. The end position goes, the
// start positions stay.
bool IsAtOrAfter(const TIMEVALUE& time, const TIMEVALUE& at) {
    if (!time.IsOrdinary()) {
        return time.IsMeasureEndSentinel();
    }
    return time.IsSameTime(at) || time > at;
}

// The time moved by the delta; the sentinels stand where they are.
TIMEVALUE Moved(const TIMEVALUE& time, const TIMEVALUE& delta, bool bForward) {
    if (!time.IsOrdinary()) {
        return time;
    }
    TIMEVALUE moved = time;
    if (bForward) {
        moved += delta;
    } else {
        moved -= delta;
    }
    return moved;
}

int MeasureOf(const CEngraveNote* pNote) {
    return pNote->GetLocation().m_nMeasure;
}

// The releases of the pieces in the measures, and of the earlier pieces of their notes,
// and the locations of the ornaments of the measures' slices, through the map.
void RemapLocations(CUndoManager* pUndo, CTrackMeasure* const* pMeasures, int nCount,
                    const LocationMap& map) {
    const int nFirst = pMeasures[0]->GetMeasureIndex();
    for (int i = 0; i < nCount; ++i) {
        for (CTrackMeasureSlice* s = pMeasures[i]->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                const CLocation release = map(n->m_release);
                for (CEngraveNote* p = n->GetPreviousPiece(); p != nullptr && MeasureOf(p) < nFirst;
                     p = p->GetPreviousPiece()) {
                    p->SetRelease(pUndo, release);
                }
                n->SetRelease(pUndo, release);
            }
            for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
                 p = p->m_pNextOrnament) {
                p->SetPlaces(pUndo, map(p->m_start), map(p->m_end));
            }
        }
    }
}

// Moves the slice into the measure at the new time.
void MoveSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, CTrackMeasure* pFrom,
               CTrackMeasure* pTo, const TIMEVALUE& time) {
    pFrom->RemoveSlice(pUndo, pSlice);
    pSlice->SaveUndoState(pUndo);
    pSlice->m_pEarlier = nullptr;
    pSlice->m_pLater = nullptr;
    pSlice->m_pParent = pTo;
    pSlice->m_time = time;
    pTo->AddSlice(pUndo, pSlice);
}

void MoveZone(CUndoManager* pUndo, CTrackMeasureZone* pZone, CTrackMeasure* pFrom,
              CTrackMeasure* pTo, const TIMEVALUE& start) {
    pFrom->RemoveZone(pUndo, pZone);
    pZone->SaveUndoState(pUndo);
    pZone->m_pPrev = nullptr;
    pZone->m_pNext = nullptr;
    pZone->m_pParent = pTo;
    pZone->m_start = start;
    pTo->InsertZone(pUndo, pZone);
}

void MoveClefChange(CUndoManager* pUndo, CTrackMidMeasureClef* pChange, CTrackMeasure* pFrom,
                    CTrackMeasure* pTo, const TIMEVALUE& time) {
    pFrom->RemoveMidMeasureClef(pUndo, pChange);
    pChange->SaveUndoState(pUndo);
    pChange->m_pPrev = nullptr;
    pChange->m_pNext = nullptr;
    pChange->m_pParent = pTo;
    pChange->m_time = time;
    pTo->AddMidMeasureClef(pUndo, pChange);
}

// Moves the free texts the test picks into the measure, their times moved by the delta.
// The texts keep their order (the list is newest first).
void MoveFreeTexts(CUndoManager* pUndo, CTrackMeasure* pFrom, CTrackMeasure* pTo,
                   const TIMEVALUE& delta, bool bForward,
                   const std::function<bool(const CEngraveFreeText*)>& picks) {
    CEngraveFreeText* pOldest = pFrom->GetFirstFreeText();
    while (pOldest != nullptr && pOldest->m_pNextText != nullptr) {
        pOldest = pOldest->m_pNextText;
    }
    for (CEngraveFreeText* p = pOldest; p != nullptr;) {
        CEngraveFreeText* pNewer = p->m_pPrevText;
        if (picks(p)) {
            pFrom->RemoveEngraving(pUndo, p);
            p->SaveUndoState(pUndo);
            p->m_pNextText = nullptr;
            p->m_pPrevText = nullptr;
            p->m_pOwner = pTo;
            p->m_time = Moved(p->m_time, delta, bForward);
            pTo->AddEngraving(pUndo, p);
        }
        p = pNewer;
    }
}

} // namespace

void CTrackMeasure::SplitContentAt(CUndoManager* pUndo, const TIMEVALUE& time, bool bRemoveTuplets,
                                   CTrackMeasure* pTarget) {
    QV_ASSERT(pTarget != nullptr && pTarget != this);
    const TIMEVALUE at = time.WithoutGrace();
    const int nMeasure = m_nMeasureIndex;
    const int nTarget = pTarget->GetMeasureIndex();

    // A tuplet running across the time cannot be divided: with bRemoveTuplets it goes
    // first, its notes snapped to a plain grid.
    if (bRemoveTuplets) {
        for (int nKind = 0; nKind < 3; ++nKind) {
            CTrackMeasureZone* pZones[3] = {nullptr, nullptr, nullptr};
            GetZonesAt(at, pZones[0], pZones[1], pZones[2]);
            CTrackMeasureZone* pZone = pZones[nKind];
            if (pZone != nullptr && pZone->HasTuplet() && pZone->GetStart() != at) {
                pZone->RemoveTupletAndMerge(pUndo, true);
            }
        }
    }

    // The notes sounding across the time continue in a piece there, in every voice.
    CTrackMeasureSlice* pCut = FindOrCreateSlice(at, pUndo, false, false);
    const bool bNewCut = pCut == nullptr;
    if (bNewCut) {
        pCut = FindOrCreateSlice(at, pUndo, true, false);
    }
    pCut->SplitSustainedNotes(pUndo);
    if (bNewCut && pCut->IsEmpty()) {
        pCut->Delete(pUndo, true);
    }

    // The zones holding the time divide there.
    CTrackMeasureZone* pHolding[3] = {nullptr, nullptr, nullptr};
    GetZonesAt(at, pHolding[0], pHolding[1], pHolding[2]);
    for (CTrackMeasureZone* pZone : pHolding) {
        if (pZone != nullptr && pZone->GetStart() < at) {
            SplitZoneAt(pZone, pUndo, at);
        }
    }

    // The releases and ornament locations, from the old measures to the new ones. The old
    // barline is now the start of the target: a place there is the end of the target.
    CTrackMeasure* const pSelf = this;
    RemapLocations(pUndo, &pSelf, 1, [&](const CLocation& location) {
        if (location.m_nMeasure == nTarget) {
            return CLocation(nTarget + 1, location.m_offset);
        }
        if (location.m_nMeasure == nMeasure && IsAtOrAfter(location.m_offset, at)) {
            return CLocation(nTarget, Moved(location.m_offset, at, false));
        }
        return location;
    });

    // The slices from the time on.
    CTrackMeasureSlice* pSlice = m_pLatestSlice;
    while (pSlice != nullptr && pSlice->m_pEarlier != nullptr &&
           IsAtOrAfter(pSlice->m_pEarlier->m_time, at)) {
        pSlice = pSlice->m_pEarlier;
    }
    if (pSlice != nullptr && !IsAtOrAfter(pSlice->m_time, at)) {
        pSlice = nullptr;
    }
    while (pSlice != nullptr) {
        CTrackMeasureSlice* pLater = pSlice->m_pLater;
        MoveSlice(pUndo, pSlice, this, pTarget, Moved(pSlice->m_time, at, false));
        pSlice = pLater;
    }

    // The zones from the time on replace the target's.
    CTrackMeasureZone* pFirstMoved = m_pFirstZone;
    while (pFirstMoved != nullptr && pFirstMoved->m_start < at) {
        pFirstMoved = pFirstMoved->m_pNext;
    }
    if (pFirstMoved != nullptr) {
        while (CTrackMeasureZone* pOld = pTarget->GetFirstZone()) {
            pOld->Delete(pUndo, true);
        }
        for (CTrackMeasureZone* pZone = pFirstMoved; pZone != nullptr;) {
            CTrackMeasureZone* pNext = pZone->m_pNext;
            MoveZone(pUndo, pZone, this, pTarget, Moved(pZone->m_start, at, false));
            pZone = pNext;
        }
    }

    // The target starts with the keys and with the clef in effect at the time; a change at
    // the time itself becomes that clef, the later ones move.
    int nClefAtTime = m_nClef;
    for (CTrackMidMeasureClef* p = m_pFirstClefChange; p != nullptr; p = p->m_pNext) {
        if (p->m_time.IsSameTime(at) || p->m_time < at) {
            nClefAtTime = p->m_nClef;
        }
    }
    pTarget->CopyClefAndKeys(pUndo, this);
    for (CTrackMidMeasureClef* p = m_pFirstClefChange; p != nullptr;) {
        CTrackMidMeasureClef* pNext = p->m_pNext;
        if (p->m_time.IsSameTime(at)) {
            p->Delete(pUndo, true);
        } else if (IsAtOrAfter(p->m_time, at)) {
            MoveClefChange(pUndo, p, this, pTarget, Moved(p->m_time, at, false));
        }
        p = pNext;
    }
    pTarget->SetClef(pUndo, nClefAtTime);

    MoveFreeTexts(pUndo, this, pTarget, at, false,
                  [&](const CEngraveFreeText* p) { return IsAtOrAfter(p->m_time, at); });

    SetNeedsEngraving(true, true);
    pTarget->SetNeedsEngraving(true, true);
}

void CTrackMeasure::AppendContentFrom(CUndoManager* pUndo, CTrackMeasure* pSource,
                                      const TIMEVALUE& offset) {
    QV_ASSERT(pSource != nullptr && pSource != this);
    const TIMEVALUE at = offset.WithoutGrace();
    const int nMeasure = m_nMeasureIndex;
    const int nSource = pSource->GetMeasureIndex();

    // The releases and ornament locations, from the old measures to the new ones: the
    // source's places come after this measure's content. The places after the source move
    // up when the conductor removes the emptied source.
    CTrackMeasure* const pBoth[2] = {this, pSource};
    RemapLocations(pUndo, pBoth, 2, [&](const CLocation& location) {
        if (location.m_nMeasure == nSource) {
            const TIMEVALUE start =
                location.m_offset.IsMeasureStartSentinel() ? g_tvZero : location.m_offset;
            return CLocation(nMeasure, Moved(start, at, true));
        }
        return location;
    });

    // The source's clef, where it differs from this measure's last one, becomes a change.
    const int nEndClef = GetClefAtEnd();
    const int nSourceClef = pSource->GetClef();
    for (CTrackMidMeasureClef* p = pSource->GetFirstClefChange(); p != nullptr;) {
        CTrackMidMeasureClef* pNext = p->m_pNext;
        MoveClefChange(pUndo, p, pSource, this, Moved(p->m_time, at, true));
        p = pNext;
    }
    if (nSourceClef != nEndClef) {
        new CTrackMidMeasureClef(pUndo, at, nSourceClef, this);
    }

    for (CTrackMeasureSlice* pSlice = pSource->GetEarliestSlice(); pSlice != nullptr;) {
        CTrackMeasureSlice* pLater = pSlice->m_pLater;
        MoveSlice(pUndo, pSlice, pSource, this, Moved(pSlice->m_time, at, true));
        pSlice = pLater;
    }
    for (CTrackMeasureZone* pZone = pSource->GetFirstZone(); pZone != nullptr;) {
        CTrackMeasureZone* pNext = pZone->m_pNext;
        MoveZone(pUndo, pZone, pSource, this, Moved(pZone->m_start, at, true));
        pZone = pNext;
    }
    MergeRedundantZones(pUndo);
    MoveFreeTexts(pUndo, pSource, this, at, true, [](const CEngraveFreeText*) { return true; });

    SetNeedsEngraving(true, true);
    pSource->SetNeedsEngraving(true, true);
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
