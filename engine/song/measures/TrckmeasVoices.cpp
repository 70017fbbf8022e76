// Voice and tie maintenance of a track measure: the slices and continuation engravings a
// measure's notes need after its content changed, and the range operations that clear a
// time range, close short rests and mark rest regions.
#include "engine/song/measures/Trckmeas.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/STRONG.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/TUPLETS.h"
#include "engine/song/measures/Zone.h"

#include <vector>

// Part of the track measure: its assertions report Trckmeas.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/Trckmeas.cpp"

namespace QV {

namespace {

// The notes that lengthening into the rest of a voice must not pass: for voice 0 the
// notes of every voice, for voice 1 or 2 those of voice 0 and of the voice itself.
bool HasAttackBlocking(const CTrackMeasureSlice* pSlice, int nVoice) {
    return pSlice->HasEngravingInVoices(true, nVoice != 2, nVoice != 1, true) != FALSE;
}

// One voice's pass of CloseShortRests.
void CloseShortRestsOfVoice(CTrackMeasure* pMeasure, CUndoManager* pUndo, const TIMEVALUE& from,
                            const TIMEVALUE& to, int nVoice, bool bLengthen, bool bCutContinuations,
                            int nThreshold) {
    METER meter;
    pMeasure->GetMeter(meter);
    const int nLength = meter.GetLengthTicks();
    const int nIndex = pMeasure->GetMeasureIndex();
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(from); s != nullptr && s->m_time < to;
         s = s->m_pLater) {
        CTrackMeasureZone* pZones[3] = {nullptr, nullptr, nullptr};
        pMeasure->GetZonesAt(s->m_time, pZones[0], pZones[1], pZones[2]);
        const CTrackMeasureZone* pZone = pZones[nVoice];
        const bool bTuplet = pZone != nullptr && pZone->HasTuplet();
        // Continuations count only inside a tuplet.
        if (!s->HasEngravingInVoice(nVoice, !bTuplet)) {
            continue;
        }
        CLocation here;
        s->GetLocation(here);
        // In a tuplet, a slice between the tuplet's notes (a sound change splits what
        // sounds across it), the attack of another voice or a strong position of the meter
        // can lie off the tuplet's division: no end inside the tuplet is moved there.
        const auto offTuplet = [&](const CLocation& end) {
            return bTuplet && end.m_nMeasure == nIndex && end.m_offset <= pZone->GetEndTime() &&
                   !pZone->IsAlignedToTuplet(end.m_offset, kTupletCheckSubdivision);
        };
        CEngraveNote* pNext = nullptr;
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = pNext) {
            pNext = n->m_pNextNote;
            if (n->m_nVoice != nVoice) {
                continue;
            }
            if (CEngraveNote* pPrevious = n->GetPreviousPiece()) {
                if (bCutContinuations && !offTuplet(here) && !n->IsHeldAcrossTheBarline()) {
                    pPrevious->SetAsDurevadTimes(pUndo, here, false);
                }
                continue;
            }
            // The next attack: the range's end, an attack of the pitch in another note,
            // or an attack of the voice (of any voice for voice 0), whichever comes first.
            CLocation next(nIndex, to);
            if (const CTrackMeasureSlice* p = n->FindLaterSamePitch(to)) {
                p->GetLocation(next);
            }
            for (const CTrackMeasureSlice* p = s->m_pLater;
                 p != nullptr && p->m_time < next.m_offset; p = p->m_pLater) {
                if (HasAttackBlocking(p, nVoice)) {
                    p->GetLocation(next);
                    break;
                }
            }
            const CLocation& release = n->m_release;
            // A note is not lengthened out of its tuplet.
            if (bTuplet && release.m_nMeasure == nIndex &&
                release.m_offset <= pZone->GetEndTime() &&
                (next.m_nMeasure > nIndex || next.m_offset > pZone->GetEndTime())) {
                continue;
            }
            if (!bLengthen || !(release < next)) {
                continue;
            }
            const int e = release.m_offset.GetTicks();
            const int a = next.m_nMeasure > nIndex ? nLength : next.m_offset.GetTicks();
            if (a - e < nThreshold) {
                if (!offTuplet(next)) {
                    n->SetAsDurevadTimes(pUndo, next, false);
                }
                continue;
            }
            // Else only as far as a strong position close to the note's end.
            int p = a;
            for (int i = 0; i < 4; ++i) {
                p = FindStrongestPosition(meter, e - 1, p);
                if (p - e <= nThreshold) {
                    break;
                }
            }
            if (p > e && p - e < nThreshold) {
                const CLocation end = p >= nLength ? CLocation(nIndex + 1, g_tvZero)
                                                   : CLocation(nIndex, TIMEVALUE(p));
                if (!offTuplet(end)) {
                    n->SetAsDurevadTimes(pUndo, end, false);
                }
            }
        }
    }
}

// Clears the rest mark of a voice in a slice, where the slice has that slice voice.
void ClearRestMark(CTrackMeasureSlice* pSlice, CUndoManager* pUndo, int nVoice) {
    if (CTrackMeasureSliceVoice* p = pSlice->GetOrCreateSliceVoice(nVoice, pUndo, false)) {
        p->SetRestMark(0);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Voices and ties

void CTrackMeasure::RebuildVoices(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to) {
    // The rebuild may leave a slice that holds nothing (the start slice, made for notes
    // that do not reach this measure after all): the command's engraving takes it away,
    // which it does only in a measure that needs engraving.
    SetNeedsEngraving(true, true);
    ContinueNotesFromPreviousMeasure(pUndo);
    EnsureZoneSlices(pUndo, false, from, to);
    SplitSustainedNotesInRange(pUndo, true, from, to);
    RebuildVoiceEndMarks(pUndo, from, to);
    DeleteVoiceEngravingsInRange(pUndo, from, to);
}

void CTrackMeasure::ContinueNotesFromPreviousMeasure(CUndoManager* pUndo) {
    CTrackMeasureSlice* pStart = FindOrCreateSlice(g_tvZero, pUndo, true, false);
    if (m_nMeasureIndex > 0 && m_pOwnerArray != nullptr) {
        pStart->ContinueNotesFrom(pUndo, m_nMeasureIndex,
                                  m_pOwnerArray->GetMeasure(m_nMeasureIndex - 1, nullptr, false));
    }
}

void CTrackMeasure::SplitSustainedNotesInRange(CUndoManager* pUndo, bool bSkipTimeZero,
                                               const TIMEVALUE& from, const TIMEVALUE& to) {
    const TIMEVALUE length = GetLength();
    CTrackMeasureSlice* s = m_pEarliestSlice;
    if (bSkipTimeZero && s != nullptr && s->m_time == g_tvZero) {
        s = s->m_pLater;
    }
    for (; s != nullptr; s = s->m_pLater) {
        if (s->m_time < from) {
            continue;
        }
        if (s->m_time > to || s->m_time >= length) {
            break;
        }
        s->SplitSustainedNotes(pUndo);
    }
}

void CTrackMeasure::RebuildVoiceEndMarks(CUndoManager* pUndo, const TIMEVALUE& from,
                                         const TIMEVALUE& to) {
    for (CTrackMeasureSlice* s = FindSliceAtOrAfter(from); s != nullptr && s->m_time <= to;
         s = s->m_pLater) {
        s->m_nVoiceEndMask = 0;
    }
    // The ends are gathered first: the slices made for them split notes, which must not
    // change the chains being walked.
    struct End {
        TIMEVALUE time;
        int nVoice;
    };
    std::vector<End> ends;
    for (CTrackMeasureSlice* s = FindSliceAtOrAfter(from); s != nullptr && s->m_time < to;
         s = s->m_pLater) {
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->GetNextPiece() != nullptr) {
                continue;
            }
            const CLocation& release = n->m_release;
            if (release.m_nMeasure == m_nMeasureIndex && release.m_offset < to &&
                n->m_nVoice >= 0 && n->m_nVoice <= 2) {
                ends.push_back({release.m_offset, n->m_nVoice});
            }
        }
    }
    for (const End& end : ends) {
        FindOrCreateSlice(end.time, pUndo, true, true)->m_nVoiceEndMask |= 1 << end.nVoice;
    }
}

void CTrackMeasure::DeleteVoiceEngravingsInRange(CUndoManager* pUndo, const TIMEVALUE& from,
                                                 const TIMEVALUE& to) {
    for (CTrackMeasureZone* z = m_pFirstZone; z != nullptr && z->m_start < to; z = z->m_pNext) {
        const TIMEVALUE end = z->GetEndTime();
        if (!(end > from)) {
            continue;
        }
        const int nKind = z->m_nKind;
        for (CTrackMeasureSlice* s = FindSliceAtOrAfter(z->m_start);
             s != nullptr && s->m_time < end; s = s->m_pLater) {
            if (s->m_time == z->m_start || (s->m_nVoiceEndMask & (1 << nKind)) != 0) {
                continue;
            }
            bool bKeep = false;
            for (const CEngraveNote* n = s->m_pFirstNote; n != nullptr && !bKeep;
                 n = n->m_pNextNote) {
                const CEngraveNote* pPrevious = n->GetPreviousPiece();
                if (n->m_nVoice == nKind) {
                    bKeep = pPrevious == nullptr || n->IsNoteHeadFlagged() ||
                            ((pPrevious->m_nVoice == 0) != (nKind == 0));
                } else if (nKind != 0 && n->m_nVoice == 3 - nKind) {
                    bKeep = pPrevious != nullptr && pPrevious->m_nVoice == nKind;
                }
            }
            if (bKeep) {
                continue;
            }
            CEngraveNote* pNext = nullptr;
            for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = pNext) {
                pNext = n->m_pNextNote;
                if (n->m_nVoice == nKind) {
                    n->Delete(pUndo, true);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Range operations

void CTrackMeasure::ClearRange(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to) {
    if (!(to > from)) {
        return;
    }
    CTrackMeasureSlice* s = m_pEarliestSlice;
    while (s != nullptr && s->m_time < to) {
        CTrackMeasureSlice* pLater = s->m_pLater;
        if (s->m_time >= from) {
            s->Delete(pUndo, true);
        }
        s = pLater;
    }
    ValidateTuplets(pUndo, false);
    // A tuplet zone keeps a slice at its start.
    const TIMEVALUE length = GetLength();
    for (CTrackMeasureZone* z = m_pFirstZone; z != nullptr; z = z->m_pNext) {
        if (z->m_start < length && z->m_nTupletCount > 0 && z->GetStartSlice() == nullptr) {
            FindOrCreateSlice(z->m_start, pUndo, true, true);
        }
    }
    SetSingleVoiceRegion(pUndo, from, to, false, 1);
    // The free texts are kept newest first, not in time order: every one is looked at.
    CEngraveFreeText* pText = m_pFirstFreeText;
    while (pText != nullptr) {
        CEngraveFreeText* pNext = pText->m_pNextText;
        if (pText->m_time >= from && pText->m_time < to) {
            pText->Delete(pUndo, true);
        }
        pText = pNext;
    }
    CTrackMidMeasureClef* pClef = m_pFirstClefChange;
    while (pClef != nullptr) {
        CTrackMidMeasureClef* pNext = pClef->m_pNext;
        // A change stands before everything else at its time: one at `from` belongs to the
        // range, one at `to` to what follows it.
        const TIMEVALUE at = pClef->m_time.WithoutGrace();
        if (at >= from && at < to) {
            RemoveMidMeasureClef(pUndo, pClef);
            pClef->Delete(pUndo, false);
        }
        pClef = pNext;
    }
    SetNeedsEngraving(true, true);
}

void CTrackMeasure::CloseShortRests(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                                    int nVoice, bool bLengthen, bool bCutContinuations,
                                    int nThreshold) {
    if (nVoice == 3) {
        for (int v = 0; v <= 2; ++v) {
            CloseShortRestsOfVoice(this, pUndo, from, to, v, bLengthen, bCutContinuations,
                                   nThreshold);
        }
        return;
    }
    QV_ASSERT(nVoice >= 0 && nVoice <= 2);
    CloseShortRestsOfVoice(this, pUndo, from, to, nVoice, bLengthen, bCutContinuations, nThreshold);
}

void CTrackMeasure::SetRestRegion(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                                  int nVoice) {
    QV_ASSERT(nVoice >= 0 && nVoice <= 2);
    for (CTrackMeasureSlice* s = FindSliceAtOrAfter(from); s != nullptr && s->m_time < to;
         s = s->m_pLater) {
        if (s->m_time > from) {
            ClearRestMark(s, pUndo, nVoice);
        }
        if (nVoice == 0) {
            ClearRestMark(s, pUndo, 1);
            ClearRestMark(s, pUndo, 2);
        } else {
            ClearRestMark(s, pUndo, 0);
        }
    }
    CTrackMeasureSlice* pStart = FindOrCreateSlice(from, pUndo, true, true);
    pStart->SetRestMark(nVoice, 1);
    for (CTrackMeasureSlice* s = pStart->m_pLater; s != nullptr && s->m_time < to;
         s = s->m_pLater) {
        s->SetRestMark(nVoice, 0);
    }
    if (to < GetLength()) {
        FindOrCreateSlice(to, pUndo, true, true)->SetRestMark(nVoice, 1);
    }
}

// ---------------------------------------------------------------------------------------
// Slices at zone boundaries and tuplet continuations

void CTrackMeasure::EnsureZoneSlices(CUndoManager* pUndo, bool bTupletsOnly, const TIMEVALUE& from,
                                     const TIMEVALUE& to) {
    CTrackMeasureZone* p = m_pFirstZone;
    while (p != nullptr) {
        // A boundary slice can split notes, never zones; the next zone is still the next.
        CTrackMeasureZone* pNext = p->m_pNext;
        if (!(p->GetEndTime() < from)) {
            if (p->m_start > to) {
                break;
            }
            if (!bTupletsOnly || p->HasTuplet()) {
                EnsureZoneBoundarySlices(pUndo, p);
            }
        }
        p = pNext;
    }
}

void CTrackMeasure::EnsureZoneBoundarySlices(CUndoManager* pUndo, CTrackMeasureZone* pZone) {
    const TIMEVALUE start = pZone->m_start;
    const TIMEVALUE end = pZone->GetEndTime();
    if (!start.IsZero()) {
        FindOrCreateSlice(start, pUndo, true, false)->SplitSustainedNotes(pUndo);
    }
    if (end < GetLength()) {
        FindOrCreateSlice(end, pUndo, true, false)->SplitSustainedNotes(pUndo);
    }
}

void CTrackMeasure::TrimTupletContinuations(CUndoManager* pUndo) {
    const TIMEVALUE length = GetLength();
    for (CTrackMeasureSlice* s = m_pEarliestSlice; s != nullptr; s = s->m_pLater) {
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->GetPreviousPiece() != nullptr || n->GetNextPiece() == nullptr) {
                continue;
            }
            const CTrackMeasureZone* pZone = FindZone(n->m_nVoice, s->m_time);
            if (pZone == nullptr || pZone->m_nTupletCount <= 1) {
                continue;
            }
            const TIMEVALUE zoneEnd = pZone->GetEndTime();
            const CLocation next = n->GetNextLocationInOtherVoice();
            if (!(next.m_offset == zoneEnd || (next.m_offset.IsZero() && zoneEnd == length))) {
                continue;
            }
            while (CEngraveNote* pFollowing = n->GetNextPiece()) {
                if (pFollowing->m_nVoice != n->m_nVoice) {
                    break;
                }
                pFollowing->Delete(pUndo, true);
            }
        }
    }
}

void CTrackMeasure::MoveNoteEndsAtBarline(CUndoManager* pUndo) {
    const CLocation barline(m_nMeasureIndex, GetLength());
    const CLocation nextStart(m_nMeasureIndex + 1, g_tvZero);
    for (CTrackMeasureSlice* s = m_pEarliestSlice; s != nullptr; s = s->m_pLater) {
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->GetRelease() == barline) {
                n->SetAsDurevadTimes(pUndo, nextStart, false);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Queries

BOOL CTrackMeasure::FindSliceAtLocation(const TIMEVALUE& time, int nVoice, bool bAttackOnly) const {
    const CTrackMeasureSlice* s = FindSliceAtOrBefore(time);
    if (s == nullptr) {
        return FALSE;
    }
    if (s->m_time == time) {
        return s->HasNotesInVoice(nVoice, bAttackOnly);
    }
    if (bAttackOnly) {
        return FALSE;
    }
    QV_ASSERT(s->m_time < time);
    const CLocation at(m_nMeasureIndex, time);
    for (const CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
        if ((nVoice == 3 || n->m_nVoice == nVoice) && n->m_release > at) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTrackMeasure::HasContinuationAtStart() const {
    const CTrackMeasureSlice* s = FindSliceAtOrBefore(g_tvZero);
    if (s == nullptr || s->m_time != g_tvZero) {
        return FALSE;
    }
    for (const CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
        if (n->GetPreviousPiece() != nullptr) {
            return TRUE;
        }
    }
    return FALSE;
}

void CTrackMeasure::ExpandRangeToTuplets(TIMEVALUE& from, TIMEVALUE& to) const {
    if (const CTrackMeasureZone* z = FindZone(3, from)) {
        if (z->m_nKind != 0) {
            if (const CTrackMeasureZone* p = FindZone(1, from); p != nullptr && p->HasTuplet()) {
                from = p->m_start;
            }
            if (const CTrackMeasureZone* p = FindZone(2, from);
                p != nullptr && p->HasTuplet() && p->m_start < from) {
                from = p->m_start;
            }
        } else if (z->HasTuplet()) {
            from = z->m_start;
        }
    }
    // The end side mirrors the start: a range ending inside a tuplet takes in the rest of
    // it. A range that ends where a tuplet starts stays as it is.
    const auto widen = [&to](const CTrackMeasureZone* p) {
        if (p != nullptr && p->HasTuplet() && p->m_start < to) {
            const TIMEVALUE end = p->GetEndTime();
            if (end > to) {
                to = end;
            }
        }
    };
    if (const CTrackMeasureZone* z = FindZone(3, to)) {
        if (z->m_nKind != 0) {
            widen(FindZone(1, to));
            widen(FindZone(2, to));
        } else {
            widen(z);
        }
    }
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
