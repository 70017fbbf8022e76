// The rhythm steps of transcription over every MIDI file of the corpus, all tracks of a file
// in one command: no engine assertion, the end of the command accepts the measures, every note
// keeps its events or joins a note of its pitch, and undo gives back the exact bytes.
#include "tests/corpus/MidiCorpus.h"
#include "tests/engine/song/SmfBuild.h"
#include "tests/engine/song/SongBytes.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/transcribe/NoteClusters.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace QV::test {
namespace {

// The rhythm steps of one track, in the order the per-track pipeline runs them.
void RhythmSteps(CUndoManager* pUndo, CTrack* pTrack, CTranscriptionOptions& options) {
    CNoteClusterArray clusters(pTrack->GetConductor());
    clusters.FillFromTrack(pTrack, true);
    clusters.BuildClusters();
    clusters.AssignClusterTicks();
    // A track that yields no clusters is left before the first step that gets the undo manager.
    if (clusters.GetSize() == 0) {
        return;
    }
    // Neither this step nor those before it take the undo manager; from PlaceNotes on each step
    // gets it, so that its changes belong to the open command.
    clusters.QuantizeRhythm(&options, pTrack->GetConductor());
    clusters.PlaceNotes(pUndo, pTrack);
    clusters.MakeTupletZones(pUndo, pTrack);
    clusters.TranscribeDurations(pUndo, pTrack);
    // GetMeasure may give null, and that measure is skipped. Empty notes go before the voices are
    // rebuilt over the measure's whole length, and overlaps of one pitch are cut last.
    for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, pUndo, false)) {
            pMeasure->RemoveEmptyNotes(pUndo);
            pMeasure->RebuildVoices(pUndo, g_tvZero, pMeasure->GetLength());
            CutSamePitchOverlaps(pMeasure, pUndo);
        }
    }
    // A second pass of its own, so that retiming starts only when every measure of the track has
    // been through the clean-up above.
    for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, pUndo, false)) {
            pMeasure->RetimeZoneNotes(pUndo);
        }
    }
}

TEST(TranscribeCorpus, RhythmStepsRunOnEveryTrackAndUndoExactly) {
    const std::vector<std::string> files = QV::test::MidiCorpusFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no corpus: install openttd-openmsx and mma (scripts/setup)";
    }
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CommandLog log;
        CUndoManager undo;
        CSong song(CountBefore, CountAfter, &log, &undo, 0, true);
        // The import runs with undo off, so that the command below is what undo has to take back.
        song.EnableUndo(FALSE);
        smf::ImportBytes(song, file);
        song.EnableUndo(TRUE);
        CTranscriptionOptions options;
        std::vector<CTrack*> tracks;
        POSITION pos = nullptr;
        for (CTrack* p = song.GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song.GetTrackList()->GetNextTrack(pos)) {
            if (!p->IsConductor()) {
                tracks.push_back(p);
            }
        }
        const Bytes before = SongBytes(song);
        song.BeginTransaction("Transcribe", 0);
        // Carries a failure out of the track loop: break leaves only that loop, and the flag then
        // makes the file's transaction abort and the next file start.
        bool bThrown = false;
        for (CTrack* pTrack : tracks) {
            try {
                RhythmSteps(song.GetRecordingManager(), pTrack, options);
            } catch (const CNotationException&) {
                ADD_FAILURE() << pTrack->GetName() << ": " << LastErrorText();
                bThrown = true;
                break;
            }
        }
        if (bThrown) {
            song.AbortTransaction(0);
            continue;
        }
        // An answer of 1 means the end of the command accepted the measures; anything else ends
        // the whole test, not just this file.
        ASSERT_EQ(1, song.EndTransaction(0, TRUE)) << LastErrorText();
        for (const CTrack* pTrack : tracks) {
            for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr;
                 p = p->GetNext()) {
                if (p->IsNoteOn()) {
                    // A note that joined another of its pitch must still lead to an engraved note,
                    // so null here means the event lost its note.
                    EXPECT_NE(nullptr, static_cast<const CEventNoteOn*>(p)->GetEngraveNote())
                        << pTrack->GetName() << " at " << p->GetTime();
                }
            }
        }
        const Bytes after = SongBytes(song);
        // Undo and redo are checked only where the command changed bytes; otherwise the two states
        // could not be told apart.
        if (!SameBytes(before, after)) {
            ExpectUndoAndRedo(undo, song, before, after);
        }
    }
}

} // namespace
} // namespace QV::test
