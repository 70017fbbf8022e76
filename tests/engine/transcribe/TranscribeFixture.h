// A song for the transcription's tests: a conductor of a few measures of one meter, one
// empty track, and, when asked, a tempo of 480000 microseconds per quarter note, at which
// a tick lasts exactly a millisecond. Helpers run the rhythm steps of a track's
// transcription and show the result as text.
#pragma once

#include "SongBytes.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/transcribe/NoteClusters.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <memory>
#include <string>

namespace QV::test {

constexpr int kTickAsMsTempo = 480000;

class TranscribeFixture : public ::testing::Test {
public:
    void MakeSong(const METER& meter, int nMeasures, bool bTickAsMs) {
        song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
        conductor = song->GetConductor();
        conductor->AppendMeasures(nullptr, nMeasures, &meter);
        if (bTickAsMs) {
            new CEventTempo(nullptr, conductor->GetEventStream(), 0, kTickAsMsTempo, false);
        }
        track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        track->GetMeasure(nMeasures - 1, nullptr, true);
    }

    // Notes must be added in time order.
    CEventNoteOn* Note(int nTick, int nPitch, int nOffTick) {
        return track->AddNote(nullptr, nTick, nPitch, 100, nOffTick, 64);
    }

    // The track's clusters, timed through the tempo map, with their ticks.
    std::unique_ptr<CNoteClusterArray> Clusters(bool bUseTempo = true) {
        auto clusters = std::make_unique<CNoteClusterArray>(conductor);
        clusters->FillFromTrack(track, bUseTempo);
        clusters->BuildClusters();
        clusters->AssignClusterTicks();
        return clusters;
    }

    // The rhythm steps up to the durations, with the song's undo manager when given.
    std::unique_ptr<CNoteClusterArray> Transcribe(CUndoManager* pUndo,
                                                  const char* style = "Standard") {
        auto clusters = Clusters();
        options.SetRhythmStyle(style);
        if (clusters->GetSize() > 0) {
            clusters->QuantizeRhythm(&options, conductor);
            clusters->PlaceNotes(pUndo, track);
            clusters->MakeTupletZones(pUndo, track);
            clusters->TranscribeDurations(pUndo, track);
        }
        return clusters;
    }

    // "measure:time" of a location.
    static std::string At(const CLocation& location) {
        return std::to_string(location.m_nMeasure) + ':' +
               std::to_string(location.m_offset.GetTicks());
    }

    // Each slice with notes as "m:t" and its notes as "pitch-end", a continuation marked
    // with a leading '~'; slices separated by " | ".
    std::string Notes() const {
        std::string text;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CTrackMeasure* pMeasure = track->GetMeasure(m, nullptr, false);
            for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
                 s = s->GetLater()) {
                if (s->GetFirstNote() == nullptr) {
                    continue;
                }
                CLocation at;
                s->GetLocation(at);
                text += (text.empty() ? "" : " | ") + At(at);
                for (const CEngraveNote* p = s->GetFirstNote(); p != nullptr;
                     p = p->GetNextNote()) {
                    text += std::string(" ") + (p->IsTiedFromPrevious() ? "~" : "") +
                            std::to_string(p->GetPitch()) + '-' + At(p->GetRelease());
                }
            }
        }
        return text;
    }

    int NoteOnCount() const {
        int n = 0;
        for (const CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            n += p->IsNoteOn() ? 1 : 0;
        }
        return n;
    }

    CUndoManager* Undo() { return song->GetRecordingManager(); }

    // Runs the command in one transaction: undo must give back the song's bytes before it
    // and redo the bytes after it.
    void ExpectExactUndo(const std::function<void()>& command, const char* what, bool bMustChange) {
        const Bytes before = SongBytes(*song);
        song->BeginTransaction("Command", 0);
        command();
        ASSERT_EQ(1, song->EndTransaction(0, TRUE)) << what;
        const Bytes after = SongBytes(*song);
        EXPECT_EQ(bMustChange, !SameBytes(before, after)) << what;
        ExpectUndoAndRedo(undo, *song, before, after, what);
    }

    CommandLog log;
    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CConductor* conductor = nullptr;
    CTrack* track = nullptr;
    CTranscriptionOptions options;
};

} // namespace QV::test
