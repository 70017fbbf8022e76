// Free-tempo takes of the generated corpus: every piece played without its tempo map, its
// tempo drifting and its onsets jittered, comes through the whole transcription with every
// note; a plain melody played steadily keeps its tempo.
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/FreeTempo.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

#include <string>

namespace QV::test {
namespace {

using namespace QV::corpus;

int NoteOns(CSong& song) {
    int n = 0;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        for (const CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            n += e->IsNoteOn() ? 1 : 0;
        }
    }
    return n;
}

TEST(FreeTempoTakes, EveryGeneratedPieceComesThroughWithItsNotesAndTempo) {
    for (const SPiece& piece : GeneratedPieces()) {
        for (const auto& [drift, jitter] :
             {std::pair{0.0, 0.0}, std::pair{0.25, 10.0}, std::pair{-0.25, 10.0}}) {
            const std::string what = piece.name + " drift " + std::to_string(drift);
            const STake take = MakeFreeTempoTake(piece, drift, jitter);
            std::unique_ptr<CSong> song;
            ASSERT_NO_THROW(song = TranscribeTake(take, nullptr, nullptr)) << what;
            EXPECT_EQ(int(take.notes.size()), NoteOns(*song)) << what;
            const SBeatQuality q = MeasureBeats(piece, take, *song);
            // Played steadily, the tempo found is the written one.
            if (drift == 0 && piece.name == "plain") {
                EXPECT_LT(q.MedianTempoError(), 0.02) << what;
            }
        }
    }
}

} // namespace
} // namespace QV::test
