#include "engine/notation/Chord.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "Undo/src/Undotrns.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace QV {

namespace {

// The voice's notes that begin in [start, end) go with their events; those that begin
// before it and sound into it end at its start.
void SilenceVoice(CTrack* pTrack, CUndoManager* pUndo, const CLocation& start,
                  const CLocation& end, int nVoice) {
    const CConductor* pConductor = pTrack->GetConductor();
    std::vector<CEventNoteOn*> notes;
    const int nLast = end.m_nMeasure - (end.m_offset.IsZero() ? 1 : 0);
    for (int m = start.m_nMeasure; m <= nLast; ++m) {
        const CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                CEventNoteOn* pOn = n->GetNoteOn();
                if (n->GetVoice() == nVoice && pOn != nullptr &&
                    std::find(notes.begin(), notes.end(), pOn) == notes.end()) {
                    notes.push_back(pOn);
                }
            }
        }
    }
    for (CEventNoteOn* pOn : notes) {
        CEngraveNote* pFirst = pOn->GetEngraveNote();
        if (pFirst == nullptr) {
            continue;
        }
        const CLocation attack = pFirst->GetLocation();
        if (attack >= start && attack < end) {
            pFirst->DeleteNote(pUndo);
        } else if (attack < start && pFirst->GetRelease() > start) {
            pFirst->SetAsDurevadTimes(pUndo, start, false);
            pFirst->SetReleaseTime(pUndo, pConductor->GetAbsoluteTicks(start), true);
        }
    }
}

// A silence that would cut into a tuplet of the voice off its grid drops an idle tuplet,
// or is refused.
void CheckTupletAt(CTrackMeasure* pMeasure, CUndoManager* pUndo, const CLocation& location,
                   int nVoice) {
    CTrackMeasureZone* pZone = pMeasure->FindZone(nVoice, location.m_offset);
    if (pZone != nullptr && pZone->HasTuplet() && !pZone->IsAlignedToTuplet(location.m_offset, 4) &&
        !pZone->DropIdleTuplet(pUndo, pMeasure, location.m_nMeasure, false) &&
        !pZone->IsHiddenTuplet()) {
        ThrowNotationError(kTupletDisruptedError, kTupletDisruptedText);
    }
}

} // namespace

BOOL CRest::AddRest(CTrack* pTrack, const CLocation& location, int nDurationTicks, int nVoice) {
    CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr || nVoice < 0 || nVoice > 2 || nDurationTicks <= 0) {
        return FALSE;
    }
    // 1. The span, normalised to the meters.
    CLocation start;
    pConductor->TicksToLocation(pConductor->GetAbsoluteTicks(location), start);
    const CLocation end = pConductor->AddTicksToLocation(start, nDurationTicks);
    // 2. The song's manager, or one of our own for this edit.
    CSong* pSong = pTrack->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    std::unique_ptr<CUndoManager> temporary;
    if (pUndo == nullptr) {
        temporary = std::make_unique<CUndoManager>(TRUE);
        pUndo = temporary.get();
    }
    pUndo->BeginTransaction("Add Rest", 0);
    try {
        // 3. The voice falls silent over the span; the measure is engraved anew.
        SilenceVoice(pTrack, pUndo, start, end, nVoice);
        CTrackMeasure* pMeasure = pTrack->GetMeasure(start.m_nMeasure, pUndo, true);
        CheckTupletAt(pMeasure, pUndo, start, nVoice);
        const TIMEVALUE to = end.m_nMeasure == start.m_nMeasure ? end.m_offset : pMeasure->GetLength();
        pMeasure->SetRestRegion(pUndo, start.m_offset, to, nVoice);
        pMeasure->MergeRedundantZones(pUndo);
        pMeasure->DeleteVoiceEngravingsInRange(pUndo, TIMEVALUE(0), pMeasure->GetLength());
        pMeasure->SetModified();
    } catch (const CNotationException&) {
        pUndo->UndoAndDiscardLastTransaction();
        return FALSE;
    }
    // 4. Into a running command.
    pUndo->EndTransaction();
    return TRUE;
}

} // namespace QV
