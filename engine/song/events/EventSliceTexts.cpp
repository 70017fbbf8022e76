// Lyric and chord-name events turned into the texts of their slices.
#include "engine/engrave/Entextc.h"
#include "engine/song/Song.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

namespace QV {

namespace {

// Each event the predicate takes is placed at the slice of its location (made when
// missing), its text written into the cell that cellAt gives, and deleted; with the song's
// undo manager while the song records.
template <class TEvent, class TCellAt>
void EventsToSliceTexts(CTrack* pTrack, bool (CEvent::*isKind)() const, TCellAt cellAt) {
    CSong* pSong = pTrack->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    const CConductor* pConductor = pTrack->GetConductor();
    CEvent* pNext = nullptr;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = pNext) {
        pNext = p->GetNext();
        if (!(p->*isKind)()) {
            continue;
        }
        CLocation location;
        pConductor->TicksToLocation(p->GetTime(), location);
        cellAt(location, pUndo)->SetText(pUndo, static_cast<TEvent*>(p)->GetText());
        p->Delete(pUndo);
    }
}

} // namespace

void TranscribeLyricEvents(CTrack* pTrack) {
    EventsToSliceTexts<CEventLyric>(
        pTrack, &CEvent::IsLyric, [pTrack](const CLocation& at, CUndoManager* pUndo) {
            return pTrack->GetOrCreateEngraveLyric(at.m_nMeasure, at.m_offset, pUndo, true);
        });
}

void TranscribeChordNameEvents(CConductor* pConductor) {
    CTrack* pTrack = pConductor;
    EventsToSliceTexts<CEventChordName>(
        pTrack, &CEvent::IsChordName, [pTrack](const CLocation& at, CUndoManager* pUndo) {
            return pTrack->GetOrCreateEngraveChordName(at.m_nMeasure, at.m_offset, pUndo, true);
        });
}

} // namespace QV
