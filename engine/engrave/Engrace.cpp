/*
 * Implements the grace-note ornament, which adds one value to its base class, the appoggiatura
 * flag, and stores it behind the base record.
 */
#include "engine/engrave/Engrace.h"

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

IMPLEMENT_SERIAL(CEngraveGraceNoteGroup, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveGraceNoteGroup::CEngraveGraceNoteGroup(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                               const CLocation& start, const CLocation& end,
                                               bool bAppoggiatura)
    : CEngraveOrnament(pUndo, pSlice, start, end), m_bAppoggiatura(bAppoggiatura ? 1 : 0) {}

// Reports the end as inclusive, so a caller has to count a note exactly at m_end as part of the
// range.
void CEngraveGraceNoteGroup::GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const {
    start = m_start;
    end = m_end;
    bIncludesEnd = TRUE;
}

void CEngraveGraceNoteGroup::Serialize(CArchive& ar) {
    // The base record comes first in both directions; the flag byte must stay behind it, or stored
    // songs would be read out of step.
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bAppoggiatura);
    } else {
        BYTE b = 0;
        ar >> b;
        // Any nonzero byte counts as set.
        m_bAppoggiatura = b;
    }
}

} // namespace QV
