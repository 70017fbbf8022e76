// The measure's clean-ups after a transcription: notes that end where they start go, and
// the zones fit their notes to their grids and tuplets.
#include "engine/song/measures/Trckmeas.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/TUPLETS.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"

#include <algorithm>
#include <vector>

namespace QV {

// Collects the note-ons first and deletes them after the walk, so the loops over slices and notes
// never follow links that a deletion may change.
void CTrackMeasure::RemoveEmptyNotes(CUndoManager* pUndo) {
    std::vector<CEventNoteOn*> empty;
    for (CTrackMeasureSlice* s = m_pEarliestSlice; s != nullptr; s = s->GetLater()) {
        for (CEngraveNote* p = s->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
            // A note whose release offset is still undefined is left alone. The negated comparison
            // takes a release equal to the start as well as an earlier one, and the search keeps a
            // note-on shared by several engraved notes from being deleted twice.
            if (p->GetRelease().m_offset.IsDefined() && !(p->GetRelease() > p->GetLocation()) &&
                std::find(empty.begin(), empty.end(), p->GetNoteOn()) == empty.end()) {
                empty.push_back(p->GetNoteOn());
            }
        }
    }
    for (CEventNoteOn* pOn : empty) {
        pOn->Delete(pUndo);
    }
}

void CTrackMeasure::ApplyToZonesOfKind(CUndoManager* pUndo, const TIMEVALUE& from,
                                       const TIMEVALUE& to, int nKind) {
    // Zones are picked by kind alone; the range is only handed on to each zone's fitting.
    for (CTrackMeasureZone* z = m_pFirstZone; z != nullptr; z = z->GetNextZone()) {
        if (nKind == 3 || z->GetKind() == nKind) {
            z->FitNoteEndsToZone(pUndo, from, to);
        }
    }
}

void CTrackMeasure::RetimeZoneNotes(CUndoManager* pUndo) {
    for (CTrackMeasureZone* z = m_pFirstZone; z != nullptr; z = z->GetNextZone()) {
        z->RetimeNotes(pUndo, kTupletCheckSubdivision);
    }
}

} // namespace QV
