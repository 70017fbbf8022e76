/*
 * Turns the note-ons of one track into engraved notes by rounding alone. A walk over the event
 * stream places each note in the slice at its rounded attack and remembers, per pitch, where the
 * last one ends. A second walk rebuilds the voices once all notes stand, and only if one was
 * added. The abort callback is asked once, before anything changes. A conductor track, or one
 * without a conductor, returns true without being marked as transcribed.
 */
#include "engine/transcribe/Transcrb.h"

#include "engine/song/music/Notedefs.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <algorithm>
#include <climits>

namespace QV {

bool TranscribeTrack(CTranscriptionOptions*, CTranscriptionAbort pAbort, CTrack* pTrack) {
    if (pAbort != nullptr && pAbort()) {
        return false;
    }
    CConductor* pConductor = pTrack->GetConductor();
    CSong* pSong = pTrack->GetSong();
    if (pConductor == nullptr || pTrack->IsConductor()) {
        return true;
    }
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    int nSounding[128] = {};
    bool bAny = false;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsNoteOn()) {
            continue;
        }
        auto* pOn = static_cast<CEventNoteOn*>(p);
        const int nPitch = pOn->GetPitch();
        if (pOn->GetEngraveNote() != nullptr || pOn->GetNoteOff() == nullptr || nPitch < 0 ||
            nPitch > 127) {
            continue;
        }
        // Written on the grid of 128th notes (15 ticks), at least one long.
        const auto onGrid = [](int nTicks) { return (nTicks + 7) / 15 * 15; };
        // Adding 7 before the integer division rounds to the nearest grid line: tick 22 gives 29 /
        // 15 * 15 = 15, tick 23 gives 30.
        const int nAttack = onGrid(pOn->GetTime());
        const int nRelease = std::max(onGrid(pOn->GetReleaseTime()), nAttack + 15);
        // The array holds rounded releases, so a note struck exactly where the last one of its
        // pitch ends is still engraved.
        if (nAttack < nSounding[nPitch]) {
            continue;
        }
        nSounding[nPitch] = nRelease;
        CLocation at;
        pConductor->TicksToLocation(nAttack, at);
        CLocation release;
        pConductor->TicksToLocation(nRelease, release);
        CTrackMeasureSlice* pSlice = pTrack->GetSlice(at, pUndo, true, false);
        if (pSlice->FindNote(nPitch, 3) != nullptr) {
            continue;
        }
        new CEngraveNote(pUndo, pSlice, release, pOn, 0);
        bAny = true;
    }
    if (bAny) {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            if (CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false)) {
                pMeasure->RebuildVoices(pUndo, g_tvZero, pMeasure->GetLength());
                pMeasure->SetModified();
            }
        }
    }
    pTrack->SetTranscribed(true);
    return true;
}

} // namespace QV
