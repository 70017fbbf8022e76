// Lyric and chord-name events turned into the texts of their slices.
#include "engine/engrave/Entextc.h"
#include "engine/song/Song.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include <string>
#include <vector>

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

void CreateLyricEventsFromEngravings(CTrack* pTrack, CUndoManager* pUndo) {
    const CConductor* pConductor = pTrack->GetConductor();
    CEventStream* pStream = pTrack->GetEventStream();
    if (pConductor == nullptr || pStream == nullptr) {
        return;
    }
    std::string syllable;
    std::vector<std::string> texts;
    const int nCount = pTrack->GetMeasureCount();
    for (int i = 0; i < nCount; ++i) {
        const CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater()) {
            const CEngraveLyric* pLyric = s->GetOrCreateEngraveLyric(nullptr, false);
            if (pLyric == nullptr) {
                continue;
            }
            // The file holds one line of lyrics: the first verse's syllable.
            pLyric->GetVerseText(0, syllable);
            if (syllable.empty()) {
                continue;
            }
            const int nTick = pConductor->GetAbsoluteTicks(CLocation(i, s->GetTime()));
            GetLyricEventTexts(syllable, texts);
            for (const std::string& text : texts) {
                new CEventLyric(pUndo, pStream, nTick, text, false);
            }
        }
    }
}

void TranscribeChordNameEvents(CConductor* pConductor) {
    CTrack* pTrack = pConductor;
    EventsToSliceTexts<CEventChordName>(
        pTrack, &CEvent::IsChordName, [pTrack](const CLocation& at, CUndoManager* pUndo) {
            return pTrack->GetOrCreateEngraveChordName(at.m_nMeasure, at.m_offset, pUndo, true);
        });
}

} // namespace QV
