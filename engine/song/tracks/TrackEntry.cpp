// A track's note entry for the editing tools.

#include "engine/song/tracks/Track.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

// Adds one note through AddNoteWithEngraving, then applies the notation-only flag and, if asked, a
// doubled written length to the piece it returns.
CEngraveNote* CTrack::CreateNote(const CLocation& location, int nDuration, int nTuplet, int nVoice,
                                 int nPitch, int nVelocity, bool bNotationOnly,
                                 bool bDoubleRelease, CScore* pScore) {
    CEngraveNote* pNote = AddNoteWithEngraving(location, nDuration, nTuplet, 0, nVoice, true,
                                               nPitch, nVelocity, 64, kTicksFromLocation,
                                               kTicksFromLocation, pScore != nullptr, pScore);
    if (pNote == nullptr) {
        return nullptr;
    }
    // The "Add Note" transaction has ended by now, so the changes below are recorded after that
    // one, not within it.
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    pNote->SetNotationOnly(pUndo, bNotationOnly);
    if (bDoubleRelease) {
        const CConductor* pConductor = GetConductor();
        QV_ASSERT(pConductor != nullptr);
        // With nDuration 480 the location passed here lies 960 ticks after the start, whereas the
        // note was added to end 480 ticks after it.
        pNote->SetAsDurevadTimes(pUndo, pConductor->AddTicksToLocation(location, 2 * nDuration),
                                 true);
    }
    return pNote;
}

} // namespace QV
