/*
 * Holds the span of an ornament and its link in the slice's chain, with storage and undo for both.
 * The constructor sets the span and gives the ornament to its slice; later moves go through
 * ShiftMeasures or SetPlaces, which record the old state before they assign.
 */
#include "engine/engrave/EnOrnmnt.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/services/NotationServices.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

// ---------------------------------------------------------------------------------------
// CEngraveOrnament

IMPLEMENT_SERIAL(CEngraveOrnament, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveOrnament::CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                   const CLocation& start, const CLocation& end)
    : CEngrave(pUndo), m_start(start), m_end(end) {
    m_pOwner = pSlice;
    pSlice->AddEngraving(pUndo, this);
}

void CEngraveOrnament::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pNextOrnament;
        ar << static_cast<WORD>(m_nKindWord);
        ar << m_start << m_end;
    } else {
        ar >> m_pNextOrnament;
        WORD w = 0;
        ar >> w;
        // Read through an unsigned WORD, so the kind word comes back as 0 to 65535, never
        // negative.
        m_nKindWord = w;
        ar >> m_start >> m_end;
    }
}

BOOL CEngraveOrnament::IncludesEnd() const {
    return FALSE;
}

int CEngraveOrnament::GetOrnamentCode() const {
    return 0;
}

void CEngraveOrnament::GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const {
    start = m_start;
    end = m_end;
    // Set here without asking IncludesEnd, so a subclass that includes its end has to override
    // both methods.
    bIncludesEnd = FALSE;
}

void CEngraveOrnament::ShiftMeasures(CUndoManager* pUndo, int nDelta) {
    SaveUndoState(pUndo);
    // Only the measure numbers move: a span from measure 4 to 6 shifted by 2 runs from 6 to 8,
    // with the places inside the measures unchanged.
    m_start.m_nMeasure += nDelta;
    m_end.m_nMeasure += nDelta;
}

void CEngraveOrnament::SetPlaces(CUndoManager* pUndo, const CLocation& start,
                                 const CLocation& end) {
    if (start != m_start || end != m_end) {
        SaveUndoState(pUndo);
        m_start = start;
        m_end = end;
    }
}

CUndoSnapshot* CEngraveOrnament::CreateUndoSnapshot() {
    // ExchangeUndoData casts to this type unchecked, so the two must change together.
    return new CEngraveOrnamentSnapshot;
}

void CEngraveOrnament::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveOrnamentSnapshot*>(pData);
    if (bSave) {
        // The chain link is part of the state, so undo also restores the ornament's successor.
        p->m_pNextOrnament = m_pNextOrnament;
        p->m_nKindWord = m_nKindWord;
        p->m_start = m_start;
        p->m_end = m_end;
    } else {
        m_pNextOrnament = p->m_pNextOrnament;
        m_nKindWord = p->m_nKindWord;
        m_start = p->m_start;
        m_end = p->m_end;
    }
}

} // namespace QV
