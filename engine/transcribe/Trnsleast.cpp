/*
 * Leaves lyric and chord-name events alone, and re-times a performance from milliseconds to ticks
 * at one steady tempo. The latest tick met then decides how many measures the conductor needs. A
 * second run would scale the ticks again.
 */
#include "engine/transcribe/Trnsleast.h"

#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/TMPOCNTX.h"

#include <algorithm>
#include <cstdint>

namespace QV {

void TranscribeLyricEvents(CTrack*) {}

void AttachLyricsToNearbyNotes(CTrack*, CUndoManager*, int, int) {}

void ConvertChordNameEvents(CConductor*) {}

void TranscribeFreeTempo(CTrackList* pTrackList) {
    CConductor* pConductor = pTrackList->GetConductor();
    CSong* pSong = pTrackList->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    constexpr std::int64_t kTempo = CTempoContext::kDefaultTempo;
    // Milliseconds to ticks at 480 ticks per quarter.
    const auto toTicks = [](int nMs) {
        // 64 bits, since the product passes 32 bits after about 4.5 seconds; 1000 ms gives 960
        // ticks.
        return static_cast<int>((static_cast<std::int64_t>(nMs) * 480 * 1000 + kTempo / 2) /
                                kTempo);
    };
    int nLast = 0;
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        // The order of the stream holds: the ticks grow with the milliseconds.
        for (CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            // Times before 0 become 0, which also keeps the half-tempo rounding right.
            e->SetTime(pUndo, toTicks(std::max(0, e->GetTime())), false);
            nLast = std::max(nLast, e->GetTime());
        }
    }
    // The old tempos go first, or the new one would be deleted with them.
    pConductor->DeleteTempoEvents(pUndo);
    new CEventTempo(pUndo, pConductor->GetEventStream(), 0, static_cast<int>(kTempo), false);
    METER meter;
    pConductor->GetLastMeter(meter);
    // At least 1, so the division below cannot be by zero.
    const int nLength = std::max(1, meter.GetLengthTicks());
    // An event on a barline needs the measure it opens: in 4/4, tick 1919 needs one measure, 1920
    // two.
    const int nNeeded = nLast / nLength + 1;
    if (pConductor->GetMeasureCount() < nNeeded) {
        pConductor->AppendMeasures(pUndo, nNeeded - pConductor->GetMeasureCount(), nullptr);
    }
}

} // namespace QV
