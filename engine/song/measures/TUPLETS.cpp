// Tuplet validation of a track measure: run by the engraving driver before its passes, by
// the transcription and by voice edits. Tuplets that nothing needs any more are dropped,
// and each zone's no-attack and hidden-tuplet flags are brought up to date.
#include "engine/song/measures/TUPLETS.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"

namespace QV {

// A dropped tuplet ends in MergeRedundantZones, which may remove zones around p, so its next link
// can't be followed afterwards. Each restart follows a drop that set one zone's tuplet count to 0.
void CTrackMeasure::ValidateTuplets(CUndoManager* pUndo, bool bStrict) {
    bool bRestart = true;
    while (bRestart) {
        bRestart = false;
        for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
            p->UpdateNoAttackFlag(pUndo);
            if (p->HasTuplet() && p->CheckTuplet(pUndo, this, m_nMeasureIndex, bStrict)) {
                // Dropping merged zones: walk the list again from its head.
                bRestart = true;
                break;
            }
        }
    }
    // The new zone links itself to the measure in its constructor, which is why the pointer is not
    // kept.
    if (m_pFirstZone == nullptr) {
        new CTrackMeasureZone(pUndo, this, g_tvZero, 0, 0);
    }
}

// Looks in the half-open span from the zone's start to its end for a note of the zone's voice
// without a previous piece. A zone holding just the continuation of a tied note therefore gets the
// flag. The state is saved on a change alone.
void CTrackMeasureZone::UpdateNoAttackFlag(CUndoManager* pUndo) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    const TIMEVALUE end = GetEndTime();
    bool bAttack = false;
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(m_start);
         s != nullptr && s->m_time < end && !bAttack; s = s->m_pLater) {
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->m_nVoice == m_nKind && n->GetPreviousPiece() == nullptr) {
                bAttack = true;
                break;
            }
        }
    }
    const int bNoAttack = bAttack ? 0 : 1;
    if (bNoAttack != m_bNoAttack) {
        SaveUndoState(pUndo);
        m_bNoAttack = bNoAttack;
    }
}

bool CTrackMeasureZone::CheckTuplet(CUndoManager* pUndo, CTrackMeasure* pMeasure, int nMeasureIndex,
                                    bool bStrict) {
    if (DropIdleTuplet(pUndo, pMeasure, nMeasureIndex, bStrict)) {
        return true;
    }
    UpdateHiddenTupletFlag(pUndo, pMeasure, nMeasureIndex);
    return false;
}

// Keeps the tuplet at the first thing that falls inside it: a rest mark, an attack after the
// start, or a release strictly between start and end. With a zone from 0 to 1/4, a note from 0 to
// 1/4 gives no reason to keep it, while a release at 1/12 does.
bool CTrackMeasureZone::DropIdleTuplet(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                                       int nMeasureIndex, bool bStrict) {
    QV_ASSERT(GetTrackMeasure() == pMeasure && pMeasure->GetMeasureIndex() == nMeasureIndex);
    const TIMEVALUE end = GetEndTime();
    const CLocation endLocation(nMeasureIndex, end);
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(m_start);
         s != nullptr && s->m_time < end; s = s->m_pLater) {
        const int nRestMark = s->GetRestMark(m_nKind);
        // When not strict, a rest mark at 1/8 (16/128) does not hold the tuplet, but one at 1/12
        // does, being no whole number of 128ths.
        if (nRestMark != 0 && (bStrict || !s->m_time.IsWhole128ths())) {
            return false;
        }
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->m_nVoice != m_nKind) {
                continue;
            }
            const CEngraveNote* pPrevious = n->GetPreviousPiece();
            // A piece tied from another voice counts as an attack here, unlike in
            // UpdateNoAttackFlag, which wants no previous piece at all.
            const bool bAttack = pPrevious == nullptr || pPrevious->m_nVoice != m_nKind;
            if (bAttack && s->m_time > m_start) {
                return false;
            }
            const CLocation& release = n->m_release;
            if (release < endLocation && release.m_offset > m_start && release.m_offset < end) {
                return false;
            }
        }
    }
    SaveUndoState(pUndo);
    m_nTupletCount = 0;
    m_bHiddenTuplet = 0;
    pMeasure->MergeRedundantZones(pUndo);
    return true;
}

// The flag becomes 1 when the zone has no rest mark and each note starting in its voice is covered
// by an ornament; one uncovered start is enough to clear it.
void CTrackMeasureZone::UpdateHiddenTupletFlag(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                                               int nMeasureIndex) {
    const TIMEVALUE end = GetEndTime();
    const CLocation measureStart(nMeasureIndex, g_tvZero);
    bool bFound = false;
    const CEngraveOrnament* pCurrent = nullptr;
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(m_start);
         s != nullptr && s->m_time < end && !bFound; s = s->m_pLater) {
        if (s->GetRestMark(m_nKind) != 0) {
            bFound = true;
            break;
        }
        // An ornament that ends at this measure's start gives way to one found later.
        if (pCurrent == nullptr || pCurrent->m_end == measureStart) {
            if (const CEngraveOrnament* p = pMeasure->FindOrnamentAt(s->m_time, false, nullptr)) {
                pCurrent = p;
            }
        }
        CLocation at;
        s->GetLocation(at);
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->m_nVoice != m_nKind) {
                continue;
            }
            const CEngraveNote* pPrevious = n->GetPreviousPiece();
            if (pPrevious != nullptr && pPrevious->m_nVoice == m_nKind) {
                continue;
            }
            if (pCurrent == nullptr) {
                bFound = true;
                break;
            }
            const CLocation& ornamentEnd = pCurrent->m_end;
            // An ornament ending in this measure at 1/4 covers a start at 1/8 but not one at 1/4;
            // one ending in another measure covers the start whatever its offset.
            if (!(ornamentEnd.m_nMeasure == nMeasureIndex && ornamentEnd.m_offset <= s->m_time)) {
                continue;
            }
            // For this code a start exactly at the ornament's end does not show the tuplet. The
            // break leaves this slice's notes, and the slice walk goes on.
            if (pCurrent->GetOrnamentCode() == 13 && at == ornamentEnd) {
                break;
            }
            bFound = true;
            break;
        }
    }
    const int bHidden = bFound ? 0 : 1;
    if (bHidden != m_bHiddenTuplet) {
        SaveUndoState(pUndo);
        m_bHiddenTuplet = bHidden;
    }
}

} // namespace QV
