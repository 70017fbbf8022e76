// The measure-level step of a track's range copy: one piece of the copied range that lies
// inside one source measure and one destination measure. Free texts, clef changes, zones
// and slices of the source piece are made anew in the destination measure, shifted to
// the destination times.

#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/TrackEdit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace QV {

const char* GetTupletKindName(int nCount) {
    switch (nCount) {
    case 0:
        return "non-tuplet";
    case 3:
        return "triplet";
    case 5:
        return "quintuplet";
    default:
        return "tuplet";
    }
}

namespace {

// time - from + to, the grace offset of time kept.
TIMEVALUE Shifted(const TIMEVALUE& time, const TIMEVALUE& from, const TIMEVALUE& to) {
    TIMEVALUE t = time;
    t -= from;
    t += to;
    return t;
}

} // namespace

void CTrackMeasure::CopyRangeFrom(CUndoManager* pUndo, CTrackMeasure* pSource, bool bCopyFlag,
                                  const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo,
                                  const TIMEVALUE& dstFrom, const TIMEVALUE& dstTo,
                                  int nMeasureOffset, int nTickOffset, CEventMap* pEventMap,
                                  int nVerse) {
    SetNeedsEngraving(true, true);
    SetModified();
    CopyFreeTextsFrom(pUndo, pSource, srcFrom, srcTo, dstFrom);
    CopyMidMeasureClefsFrom(pUndo, pSource, srcFrom, srcTo, dstFrom);
    DeleteZonesInRange(pUndo, dstFrom, dstTo);
    CopyZonesFrom(pUndo, pSource, srcFrom, srcTo, dstFrom, nMeasureOffset);
    CopySlicesFrom(pUndo, pSource, bCopyFlag, srcFrom, srcTo, dstFrom, nTickOffset, pEventMap,
                   nVerse);
    MergeRedundantZones(pUndo);
    // The notes continued into the measure before its zones came follow the zones now.
    if (CTrackMeasureSlice* pStart = FindOrCreateSlice(dstFrom, nullptr, false, false)) {
        pStart->MatchContinuationVoices(pUndo);
    }
    if (pUndo != nullptr) {
        RebuildVoices(pUndo, dstFrom, dstTo);
    }
}

void CTrackMeasure::CopyFreeTextsFrom(CUndoManager* pUndo, const CTrackMeasure* pSource,
                                      const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo,
                                      const TIMEVALUE& dstFrom) {
    // The list is newest first and a new text goes first: copying from the oldest keeps
    // the order.
    const CEngraveFreeText* pOldest = pSource->m_pFirstFreeText;
    while (pOldest != nullptr && pOldest->m_pNextText != nullptr) {
        pOldest = pOldest->m_pNextText;
    }
    for (const CEngraveFreeText* p = pOldest; p != nullptr; p = p->m_pPrevText) {
        if (p->m_time >= srcFrom && p->m_time < srcTo) {
            new CEngraveFreeText(pUndo, *p, this, Shifted(p->m_time, srcFrom, dstFrom));
        }
    }
}

void CTrackMeasure::CopyMidMeasureClefsFrom(CUndoManager* pUndo, const CTrackMeasure* pSource,
                                            const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo,
                                            const TIMEVALUE& dstFrom) {
    for (const CTrackMidMeasureClef* p = pSource->m_pFirstClefChange; p != nullptr;
         p = p->m_pNext) {
        // A change stands before everything at its time: one at srcFrom belongs to the
        // range, one at srcTo to what follows.
        const TIMEVALUE at = p->m_time.WithoutGrace();
        if (at < srcFrom || at >= srcTo) {
            continue;
        }
        const TIMEVALUE time = Shifted(at, srcFrom, dstFrom);
        if (CTrackMidMeasureClef* pHere = FindMidMeasureClef(time, false)) {
            pHere->SaveUndoState(pUndo);
            pHere->m_nClef = p->m_nClef;
        } else {
            new CTrackMidMeasureClef(pUndo, time, p->m_nClef, this);
        }
    }
}

void CTrackMeasure::DeleteZonesInRange(CUndoManager* pUndo, const TIMEVALUE& from,
                                       const TIMEVALUE& to) {
    for (;;) {
        CTrackMeasureZone* pInside = nullptr;
        for (CTrackMeasureZone* z = m_pFirstZone; z != nullptr; z = z->GetNextZone()) {
            if (z->GetStart() >= from && z->GetStart() < to) {
                pInside = z;
                break;
            }
        }
        if (pInside == nullptr) {
            return;
        }
        RemoveZone(pUndo, pInside);
        pInside->Delete(pUndo, false);
    }
}

void CTrackMeasure::CopyZonesFrom(CUndoManager* pUndo, const CTrackMeasure* pSource,
                                  const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo,
                                  const TIMEVALUE& dstFrom, int nMeasureOffset) {
    const TIMEVALUE length = GetLength();
    struct Last {
        CTrackMeasureZone* pZone = nullptr;
        TIMEVALUE end;
    } last[3];
    // The source zones that overlap the range, taken before any is made: within one measure
    // the new zones join the very list being read, and change the ends of the zones before
    // them.
    struct SourceZone {
        TIMEVALUE start;
        TIMEVALUE end;
        int nKind;
        int nTupletCount;
        bool bTuplet;
    };
    std::vector<SourceZone> zones;
    for (const CTrackMeasureZone* z = pSource->m_pFirstZone; z != nullptr; z = z->GetNextZone()) {
        const TIMEVALUE end = z->GetEndTime();
        if (z->GetStart() < srcTo && end > srcFrom) {
            zones.push_back({z->GetStart(), end, z->GetKind(), z->GetTupletCount(),
                             z->HasTuplet()});
        }
    }
    for (const SourceZone& z : zones) {
        TIMEVALUE start = Shifted(z.start, srcFrom, dstFrom);
        TIMEVALUE stop = Shifted(z.end, srcFrom, dstFrom);
        if (start >= length) {
            break;
        }
        if (stop > length) {
            if (z.bTuplet) {
                char text[160];
                std::snprintf(text, sizeof text, kTupletDividedByBarlineText,
                              GetTupletKindName(z.nTupletCount),
                              pSource->GetMeasureIndex() + nMeasureOffset + 1);
                ThrowNotationError(kTupletDividedByBarlineError, text);
            }
            stop = length;
        }
        // A zone that began before the copied range starts with it: the destination's
        // zones before the range stay as they are.
        if (start < dstFrom) {
            start = dstFrom;
        }
        if (!(stop > start)) {
            continue;
        }
        if (!start.IsWhole128ths()) {
            ThrowNotationError(kTupletMisalignedError, kTupletMisalignedText);
        }
        const int nKind = z.nKind;
        last[nKind].pZone = new CTrackMeasureZone(pUndo, this, start, nKind, z.nTupletCount);
        last[nKind].end = stop;
    }
    // A tuplet that ends inside the measure is followed by plain time of its kind.
    for (int nKind = 0; nKind <= 2; ++nKind) {
        const Last& l = last[nKind];
        if (l.pZone == nullptr || !l.pZone->HasTuplet() || !(l.end < length)) {
            continue;
        }
        bool bGiveWay = false;
        if (nKind == 0 || nKind == 1) {
            const Last& other = last[1 - nKind];
            bGiveWay = other.pZone != nullptr && other.end > l.end;
        } else {
            bGiveWay = last[0].pZone != nullptr && last[0].end >= l.end;
        }
        if (bGiveWay) {
            continue;
        }
        bool bExists = false;
        for (const CTrackMeasureZone* z = m_pFirstZone; z != nullptr; z = z->GetNextZone()) {
            if (z->GetKind() == nKind && z->GetStart() == l.end) {
                bExists = true;
                break;
            }
        }
        if (!bExists) {
            new CTrackMeasureZone(pUndo, this, l.end, nKind, 0);
        }
    }
}

void CTrackMeasure::CopySlicesFrom(CUndoManager* pUndo, const CTrackMeasure* pSource,
                                   bool bCopyFlag, const TIMEVALUE& srcFrom,
                                   const TIMEVALUE& srcTo, const TIMEVALUE& dstFrom,
                                   int nTickOffset, CEventMap* pEventMap, int nVerse) {
    int nVerseCount = 0;
    for (const CTrackMeasureSlice* s = pSource->m_pEarliestSlice; s != nullptr; s = s->GetLater()) {
        POSITION pos = nullptr;
        for (const CTrackMeasureSliceEngrave* p = s->GetFirstEngraving(pos); p != nullptr;
             p = s->GetNextEngraving(pos)) {
            if (const auto* pCell = dynamic_cast<const CEngraveLyric*>(p)) {
                nVerseCount = std::max(nVerseCount, pCell->GetVerseCount());
            }
        }
    }
    const CLocation noLimit(0x7FFF, g_tvNoLimit);
    for (const CTrackMeasureSlice* s = pSource->m_pEarliestSlice; s != nullptr; s = s->GetLater()) {
        if (s->GetTime() < srcFrom) {
            continue;
        }
        if (!(s->GetTime() < srcTo)) {
            break;
        }
        CTrackMeasureSlice* pSlice =
            FindOrCreateSlice(Shifted(s->GetTime(), srcFrom, dstFrom), pUndo, true, false);
        pSlice->CopyFrom(pUndo, s, bCopyFlag, nTickOffset, noLimit, pEventMap, 3, false, nVerse,
                         nVerseCount);
        // A piece that continues its note inside the range keeps its tie.
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (!n->IsTiedFromPrevious()) {
                continue;
            }
            CEngraveNote* pCopy = pSlice->FindNote(n->GetPitch(), n->GetVoice());
            if (pCopy != nullptr && pCopy->GetPreviousPiece() != nullptr &&
                !pCopy->IsTiedFromPrevious()) {
                pCopy->SetTiedFromPrevious(pUndo, true);
            }
        }
    }
}

} // namespace QV
