// The track's key-switch operations: writing key switches as notes for export, and turning
// key-switch notes back into sound changes.
#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include <utility>
#include <vector>

namespace QV {

// Converts between instrument sound changes and notes in both directions. One method writes
// key-switch changes of the event stream as notes one tick long; the other replaces notes within a
// pitch range by key-switch changes in the same slices. Both collect what they need in a first
// pass and edit in a second, so that the edits do not alter the chain being walked.
void CTrack::WriteKeySwitchNotes(CUndoManager* pUndo) {
    std::vector<CEventInstrumentSoundChange*> changes;
    for (CEvent* p = GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
            changes.push_back(static_cast<CEventInstrumentSoundChange*>(p));
        }
    }
    for (CEventInstrumentSoundChange* pChange : changes) {
        const int nTime = pChange->GetTime();
        // The qualified call reads the time the base class gives. Where it differs from the
        // class's own, the event is set to the latter, whatever its kind.
        if (nTime != pChange->CEvent::GetTime()) {
            pChange->SetTime(pUndo, nTime, true);
        }
        if (pChange->GetKind() == CEventInstrumentSoundChange::kKeySwitch) {
            // A key switch at tick 960 becomes a note from 960 to 961.
            AddNote(pUndo, nTime, pChange->GetKey(), 64, nTime + 1, 64);
        }
    }
}

void CTrack::ConvertKeySwitchNotes(CUndoManager* pUndo, int nLowPitch, int nHighPitch,
                                   const CLocation& from, const CLocation& to) {
    std::vector<std::pair<CTrackMeasureSlice*, std::vector<CEngraveNote*>>> found;
    for (CTrackMeasureSlice* pSlice = GetSliceAtOrAfter(from); pSlice != nullptr;
         pSlice = GetNextSlice(pSlice)) {
        CLocation location;
        pSlice->GetLocation(location);
        if (!(location < to)) {
            break;
        }
        std::vector<CEngraveNote*> notes;
        for (CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
            // Tie continuations are skipped, so a note is collected once, at its first piece. Both
            // pitch bounds are inclusive.
            if (p->GetPreviousPiece() == nullptr && p->GetPitch() >= nLowPitch &&
                p->GetPitch() <= nHighPitch) {
                notes.push_back(p);
            }
        }
        if (!notes.empty()) {
            found.emplace_back(pSlice, std::move(notes));
        }
    }
    for (auto& [pSlice, notes] : found) {
        for (CEngraveNote* pNote : notes) {
            // The sound change is made first so that the slice stays occupied.
            const int nPitch = pNote->GetPitch();
            CEngraveInstrumentSoundChange* pChange =
                pSlice->GetOrCreateEngraveInstrumentSoundChange(pUndo, true);
            // The pitch was read beforehand because pNote must not be used after this call.
            pNote->DeleteNote(pUndo);
            pChange->SetKeySwitch(pUndo, nPitch);
        }
    }
}

} // namespace QV
